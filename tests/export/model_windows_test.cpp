// The files of "Plot MOD2D model": the ".lay" reader against a hand-written file and damaged
// copies of it, and the section geometry of a ".mod2d" (in km) against hand-worked values.
#include "export/model_windows.h"
#include "tests/support/mutation.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const char* const Layered = "Tarsoke layered model\n"
                            "made by hand\n"
                            "m\n"
                            "2\n"
                            "0 0 50 -3\n"
                            "layer 1\n"
                            "0 10 20\n"
                            "1 0 2\n"
                            "rho 100 120 140\n"
                            "lock 0 0 0\n"
                            "eta 5 6 7\n"
                            "lock 0 0 0\n"
                            "boundary 2\n"
                            "0 10 20\n"
                            "12 14 10\n"
                            "rho 300 310\n"
                            "lock 0 0\n"
                            "vp 1500 1600\n"
                            "lock 0 0\n";

TEST(LayFile, ReadsLayersSlotsAndNames) {
    LayFile f;
    std::string message;
    ASSERT_TRUE(ReadLayFile(Layered, "hand.lay", f, message)) << message;
    EXPECT_EQ(f.bottom, 50.0);
    EXPECT_EQ(f.shift, -3.0);
    ASSERT_EQ(f.layers.size(), 2u);
    // Each point pairs a number of the x line with the one below it in the z line.
    EXPECT_EQ(f.layers[0].Boundary, (arofcomplexM{{0, 1}, {10, 0}, {20, 2}}));
    EXPECT_EQ(f.layers[0].Values[0], (arofdoubleM{100, 120, 140}));
    EXPECT_EQ(f.layers[0].Values[1], (arofdoubleM{5, 6, 7}));
    EXPECT_EQ(f.layers[1].Boundary, (arofcomplexM{{0, 12}, {10, 14}, {20, 10}}));
    EXPECT_EQ(f.layers[1].Values[0], (arofdoubleM{300, 310}));
    // "vp" lands in the slot of "vel" under its own name.
    EXPECT_EQ(f.layers[1].Values[4], (arofdoubleM{1500, 1600}));
    // The names are gathered over all layers: "eta" occurs only in the first and "vp" only in the
    // second. Slots that no layer uses keep an empty name and get no window.
    EXPECT_EQ(f.slotNames, (std::array<std::string, 6>{"rho", "eta", "", "", "vp", ""}));
    // Flags go with boundary points and lock entries with values, so the second layer has three
    // points but two locks.
    EXPECT_EQ(f.layers[0].BoundaryFlags.size(), 3u);
    EXPECT_EQ(f.layers[1].Fixed[4].size(), 2u);

    // rho, eta and vp: three windows, layered, with the slot's values first.
    const std::vector<ModelWindowView> w = LayWindows(f, "hand.lay", 0.5);
    ASSERT_EQ(w.size(), 3u);
    EXPECT_EQ(w[0].name, "rho");
    EXPECT_TRUE(w[0].logScale);
    EXPECT_EQ(w[1].displayFactor, 0.5);
    EXPECT_EQ(w[2].name, "vp");
    // The name from the file is used as it stands, whereas "rho" is captioned with a letter of the
    // symbol font.
    EXPECT_EQ(w[2].caption, "<font name=arial>vp<font name=arial size=-3>m");
    EXPECT_TRUE(w[2].layered);
    EXPECT_EQ(w[2].layers[1].Values[0], (arofdoubleM{1500, 1600}));
    // In the file's layers "eta" sits in slot 1; each window moves its own parameter to slot 0, so
    // a window's values are read from the same place whichever parameter it shows.
    EXPECT_EQ(w[1].layers[0].Values[0], (arofdoubleM{5, 6, 7}));
    EXPECT_EQ(w[0].axisOffset, -3.0);
    // Tops: elevations 3 - z = 2, 3, 1; the highest (3) at 0: column tops 1, 0, 2. Levels 0, half
    // and all of bottom - 3 = 47, the bottom flat at 2 + 47.
    ASSERT_EQ(w[0].nodes.size(), 3u);
    EXPECT_EQ(w[0].nodes[0][0], (complex{0, 1}));
    EXPECT_EQ(w[0].nodes[1][0], (complex{10, 0}));
    EXPECT_EQ(w[0].nodes[2][0], (complex{20, 2}));
    // Index 2 is the deepest of the three levels. It is flat although the tops differ, because it
    // is measured from the lowest top.
    for (const auto& column : w[0].nodes) EXPECT_NEAR(column[2].im, 49.0, 1e-12);
    // The first boundary lies on the top line.
    EXPECT_EQ(w[0].layers[0].Boundary[0], (complex{0, 1}));
}

TEST(LayFile, RefusesWhatItCannotRead) {
    struct Case {
        std::string text;
        std::string reason;
    };
    // Each text breaks one rule of the layout, and the expected reason is the part of the message
    // that names it. The title word is matched in either case: the valid file above has a capital
    // letter and the one below has none.
    const Case cases[] = {
        {"layers\nx\nm\n1\n0 0 5 0\n", "lacks \"tarsoke\""},
        {"tarsoke\nx\nm\nnone\n0 0 5 0\n", "line 4 holds no layer count"},
        {"tarsoke\nx\nm\n1\n0 0\nb\n0 1\n0 0\n", "fewer than three numbers"},
        {"tarsoke\nx\nm\n900\n0 0 5\n", "more layers"},
        {"tarsoke\nx\nm\n1\n0 0 5\nb\n0 1 2\n0 0\n", "different lengths"},
        {"tarsoke\nx\nm\n2\n0 0 5\nb\n0 1\n0 0\n", "layer 2 has no boundary lines"},
    };
    for (const Case& c : cases) {
        LayFile f;
        f.bottom = 77;
        std::string message;
        EXPECT_FALSE(ReadLayFile(c.text, "bad.lay", f, message)) << c.text;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        // The message starts with the name passed in, so the user can tell which file was refused.
        EXPECT_EQ(message.rfind("bad.lay: ", 0), 0u);
        EXPECT_EQ(f.bottom, 77.0) << "left alone";
    }
    // Exactly three numbers on line 5: no shift.
    LayFile f;
    std::string message;
    ASSERT_TRUE(ReadLayFile("tarsoke\nx\nm\n1\n0 0 5\nb\n0 1\n0 0\nrho 1 2\n", "ok.lay", f, message)) << message;
    EXPECT_EQ(f.shift, 0.0);
    EXPECT_EQ(f.bottom, 5.0);
}

TEST(LayFile, DamagedCopiesAreRefusedOrConsistent) {
    const std::string text = Layered;
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The fixed seed starts each run from the same state, so the case number in a failure leads
    // back to the same damaged copy.
    test::Mutator mutator(20261247);
    for (int c = 0; c < 400; ++c) {
        const std::vector<std::uint8_t> damaged = mutator.damage(bytes, false);
        LayFile f;
        std::string message;
        if (!ReadLayFile(std::string_view(reinterpret_cast<const char*>(damaged.data()), damaged.size()), "x", f,
                         message)) {
            // A refusal without a reason would leave the user with nothing to act on.
            EXPECT_FALSE(message.empty()) << c;
            continue;
        }
        // Damage may change the numbers of an accepted file, but the parallel lists must stay
        // equally long, since code that walks one by the index of the other would run past its
        // end.
        for (const layer& l : f.layers) {
            EXPECT_EQ(l.BoundaryFlags.size(), l.Boundary.size()) << c;
            for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(l.Fixed[s].size(), l.Values[s].size()) << c;
        }
        // Accepted copies are also taken through the window geometry, where every column must have
        // its three levels.
        for (const ModelWindowView& w : LayWindows(f, "x", 1.0))
            for (const auto& column : w.nodes) EXPECT_EQ(column.size(), 3u) << c;
    }
}

TEST(Mod2dWindows, KilometresAreShownInMetresWithTheTopLineAndTheOutline) {
    const std::string text = "software: other.\nunits: km\ntopoc: 1\ngeocoord: 0 0 0.02 0\n"
                             "cutting: 0 0.1 0.01 0.105 0.02 0.1\n"
                             "x_grid: \n0 0.01 0.02\nz_grid: \n0 0.002 0.005\ntopo_grid: \n0.001 0 0.002\n"
                             "topo_shift: -0.1\nparamnumb: 2\nparamname 1 : rho\nislog 1 : yes\n"
                             "minmaxCS 1 : 10 1000\nparamname 2 : eta\nislog 2 : no\nminmaxCS 2 : 0 20\n"
                             "paramvalues 1 : \n10 20\n30 40\nparamvalues 2 : \n1 2\n3 4\n";
    ModelFile f;
    std::string message;
    ASSERT_TRUE(ReadModelFile(text, ModelFileKind::Mod2d, "km.mod2d", f, message)) << message;
    const std::vector<ModelWindowView> w = Mod2dWindows(f, "km.mod2d", 0.1);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_TRUE(w[0].logScale);
    EXPECT_FALSE(w[1].logScale);
    EXPECT_EQ(w[1].displayFactor, 0.1);
    // The colour range holds parameter values, so the factor of 1000 from kilometres to metres
    // does not apply to it.
    EXPECT_EQ(w[0].range, (complex{10, 1000}));
    EXPECT_EQ(w[0].caption, "<font name=symbol>r<font name=arial size=-3>m");
    // Each line of "paramvalues" is one column of cells along x, listed from the top down.
    EXPECT_EQ(w[1].cells, (ararofdoubleM{{1, 2}, {3, 4}}));
    // The shift of -0.1 km becomes -100 m. Elevations are this offset with its sign turned, minus
    // the value of "topo_grid".
    EXPECT_NEAR(w[0].axisOffset, -100.0, 1e-9);
    // Elevations 100 - (1, 0, 2) = 99, 100, 98: tops 1, 0, 2 below the highest; levels 0, 2, 5 with
    // topoc 1 make the deepest level flat at 2 + 5.
    ASSERT_EQ(w[0].nodes.size(), 3u);
    // Hand values in metres, with depths growing downwards from the highest point of the surface,
    // which is column 1.
    const double x[] = {0, 10, 20}, top[] = {1, 0, 2};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(w[0].nodes[i][0].re, x[i], 1e-9);
        EXPECT_NEAR(w[0].nodes[i][0].im, top[i], 1e-9);
        EXPECT_NEAR(w[0].nodes[i][2].im, 7.0, 1e-9);
    }
    // Middle level of column 0: min(1 + (1 + (2 - 1) / 5) 2, 2 + 2) = 3.4.
    EXPECT_NEAR(w[0].nodes[0][1].im, 3.4, 1e-9);
    // Outline elevations 100, 105, 100 below the highest elevation 100: 0, -5, 0.
    ASSERT_EQ(w[0].outline.size(), 3u);
    // The outline comes from the x and elevation pairs of "cutting". Its middle point, 0.01 and
    // 0.105 km, lies at 10 m and 105 m, above the highest surface point, so its depth is negative.
    EXPECT_NEAR(w[0].outline[1].re, 10.0, 1e-9);
    EXPECT_NEAR(w[0].outline[1].im, -5.0, 1e-9);
    EXPECT_NEAR(w[0].outline[0].im, 0.0, 1e-9);
}

} // namespace
} // namespace qv
