// Layered soundings read as borehole columns, from hand-written ".mod1d" files: the parameters
// offered, the staircase columns, km units, skipped soundings, appending a single sounding, and
// seeded damage of the files.
#include "export/sounding_boreholes.h"

#include "tests/support/mutation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace qv {
namespace {

// Reads a sounding file in binary mode, so its line endings reach the reader unchanged. A missing
// file gives an empty string, which is reported as a non-fatal failure, so the calling test still
// runs on with that empty text.
std::string fixture(const char* name) {
    std::ifstream in(std::string(QV_SOURCE_DIR "/tests/export/soundings/") + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    EXPECT_FALSE(s.str().empty()) << name;
    return s.str();
}

using P = SoundingParameter;

// The result follows a fixed order and not the order of the lines: "par_etha", "par_mag", "par_vs"
// in the text come back as Vs, eta, mag. The first case swaps eta and rho in the same way.
TEST(SoundingFileParameters, PresentParametersInOfferOrder) {
    struct Case {
        const char* text;
        std::vector<P> expected;
    } cases[] = {
        {"par_eta 1 2\npar_rho 1 2\n", {P::rho, P::eta}},
        {"PAR_RO 1 2\n", {P::rho}},                 // "par_ro" counts as resistivity
        {"par_etha 1\npar_mag 2\npar_vs 3\n", {P::Vs, P::eta, P::mag}},
        {"par_rho_range 1 10\npar_vp 1\n", {P::Vp}}, // range lines are no value lines
        {"par_grav 1\r\n", {P::grav}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(SoundingFileParameters(c.text), c.expected) << c.text;
    EXPECT_EQ(SoundingFileParameters(fixture("three.mod1d")), (std::vector<P>{P::rho, P::eta}));
    EXPECT_EQ(SoundingFileParameters(fixture("single_km.mod1d")), (std::vector<P>{P::rho}));
    EXPECT_STREQ(SoundingParameterName(P::eta), "eta");
}

TEST(ReadSoundingBoreholes, StaircaseColumnsOfTheChosenParameter) {
    const std::string text = fixture("three.mod1d");
    const SoundingBoreholes rho = ReadSoundingBoreholes(text, P::rho);
    // The third sounding has four values but two thicknesses: skipped.
    ASSERT_EQ(rho.holes.size(), 2u);
    EXPECT_FALSE(rho.append);
    // In a curve point re is the depth and im the value. Each layer gives two points, its top and
    // its bottom with the same value, so three layers make six points.
    const carotagedata& a = rho.holes[0];
    EXPECT_EQ(a.kind, 3);
    EXPECT_EQ(a.dataindex, 0);
    EXPECT_TRUE(a.tolog);
    EXPECT_EQ(a.widthpct, 1.0);
    EXPECT_EQ(a.xplan, 100.0);
    EXPECT_EQ(a.yplan, 200.0);
    // Tops 0, 2, 10; the half-space down to 1.1 x 10.
    EXPECT_EQ(a.curve, (arofcomplexM{{0, 100}, {2, 100}, {2, 20}, {10, 20}, {10, 300}, {11, 300}}));
    // tolog is set, yet the shown curve still holds the plain values 100, 20 and 300, not their
    // logarithms.
    EXPECT_EQ(a.shown, a.curve);
    // One depth per layer, its bottom: thicknesses 2 and 8 give 2 and 10, and 11 is the drawn end
    // of the half-space.
    EXPECT_EQ(a.depths, (arofdoubleM{2, 10, 11}));
    EXPECT_EQ(a.colors.size(), 3u);
    EXPECT_EQ(a.patterns.size(), 3u);
    // Colours and patterns count layers, while names has as many entries as the curve has points.
    EXPECT_EQ(a.names.size(), 6u);
    // "par_ro" of the second sounding read as resistivity.
    EXPECT_EQ(rho.holes[1].curve, (arofcomplexM{{0, 50}, {5, 50}, {5, 500}, {5.5, 500}}));

    const SoundingBoreholes eta = ReadSoundingBoreholes(text, P::eta);
    ASSERT_EQ(eta.holes.size(), 2u);
    EXPECT_EQ(eta.holes[0].kind, 3);
    EXPECT_EQ(eta.holes[0].dataindex, 1);
    EXPECT_FALSE(eta.holes[0].tolog);
    // Point 2 is the top of the second layer, at the depth where the first one ends.
    EXPECT_EQ(eta.holes[0].curve[2], (complex{2, 0.05}));
}

TEST(ReadSoundingBoreholes, KilometresAndASingleSoundingAppended) {
    const SoundingBoreholes r = ReadSoundingBoreholes(fixture("single_km.mod1d"), P::rho);
    ASSERT_EQ(r.holes.size(), 1u);
    EXPECT_TRUE(r.append) << "the only sounding is the file's last block";
    EXPECT_DOUBLE_EQ(r.holes[0].xplan, 100.0);
    EXPECT_DOUBLE_EQ(r.holes[0].yplan, 250.0);
    // Point 1 is the bottom of the first layer and point 3 the end of the half-space, 1.1 x 4 =
    // 4.4. The tolerant comparison allows for rounding in the unit conversion.
    EXPECT_DOUBLE_EQ(r.holes[0].curve[1].re, 4.0);
    EXPECT_DOUBLE_EQ(r.holes[0].curve[3].re, 4.4);
}

TEST(ReadSoundingBoreholes, SoundingsThatCannotBeDrawnAreSkipped) {
    const std::string head = "sounding_number 2\ntitle a\n";
    // Sounding a is complete for resistivity and the text stops after b's title, so each case
    // supplies only the body of b. For rho, two holes mean b was accepted and one means b alone
    // was dropped.
    const std::string good = "a_xyz 1 2\npar_rho 10 20\npar_thick 3\ntitle b\n";
    struct Case {
        const char* name;
        std::string second;
        P p;
        std::size_t holes;
    } cases[] = {
        {"good", "b_xyz 5 6\npar_rho 1 2\npar_thick 3\n", P::rho, 2},
        {"one number on _xyz", "b_xyz 5\npar_rho 1 2\npar_thick 3\n", P::rho, 1},
        {"no position", "par_rho 1 2\npar_thick 3\n", P::rho, 1},
        {"negative thickness", "b_xyz 5 6\npar_rho 1 2\npar_thick -3\n", P::rho, 1},
        {"resistivity not positive", "b_xyz 5 6\npar_rho 0 2\npar_thick 3\n", P::rho, 1},
        {"density: only the second sounding has its line", "b_xyz 5 6\npar_grav 0 2\npar_thick 3\npar_grav 1 1\n", P::grav, 1},
        {"values and thicknesses disagree", "b_xyz 5 6\npar_rho 1 2\npar_thick 3 4\n", P::rho, 1},
    };
    for (const Case& c : cases) {
        const SoundingBoreholes r = ReadSoundingBoreholes(head + good + c.second, c.p);
        EXPECT_EQ(r.holes.size(), c.holes) << c.name;
    }
    // A file without "sounding_number", or whose only sounding has no position: nothing.
    EXPECT_TRUE(ReadSoundingBoreholes("title a\na_xyz 1 2\npar_rho 1\n", P::rho).holes.empty());
    EXPECT_TRUE(ReadSoundingBoreholes("sounding_number 1\ntitle a\npar_rho 1\n", P::rho).holes.empty());
    // A parameter other than resistivity and chargeability gives a value column.
    const SoundingBoreholes vs = ReadSoundingBoreholes(head + "a_xyz 1 2\npar_vs 300 900\npar_thick 4\n", P::Vs);
    // The header announces two soundings but only one follows, and that one is still read.
    ASSERT_EQ(vs.holes.size(), 1u);
    EXPECT_EQ(vs.holes[0].kind, 1);
    EXPECT_EQ(vs.holes[0].dataindex, 2);
}

// Whatever the damage, a column that is returned must keep the staircase shape; returning no
// column is also accepted.
TEST(ReadSoundingBoreholes, DamagedFilesGiveDrawableColumnsOrNone) {
    for (const char* name : {"three.mod1d", "single_km.mod1d"}) {
        const std::string text = fixture(name);
        const std::vector<std::uint8_t> bytes(text.begin(), text.end());
        // A fresh mutator with a fixed seed for each file makes the case number in a failure
        // message reproducible, independent of the other file.
        test::Mutator mutator(51);
        for (int k = 0; k < 400; ++k) {
            const std::vector<std::uint8_t> damaged = mutator.damage(bytes, false);
            const std::string t(damaged.begin(), damaged.end());
            // Only parameters that the damaged text still offers are read, so a text offering none
            // passes without a check.
            for (P p : SoundingFileParameters(t)) {
                const SoundingBoreholes r = ReadSoundingBoreholes(t, p);
                for (const carotagedata& c : r.holes) {
                    ASSERT_TRUE(std::isfinite(c.xplan) && std::isfinite(c.yplan)) << name << " case " << k;
                    ASSERT_EQ(c.curve.size(), 2 * c.depths.size()) << name << " case " << k;
                    // Written as i + 1 < size because size() - 1 would wrap round for an empty
                    // curve.
                    for (std::size_t i = 0; i + 1 < c.curve.size(); ++i) {
                        ASSERT_TRUE(std::isfinite(c.curve[i].re) && std::isfinite(c.curve[i].im)) << name << " case " << k;
                        // Equal depths are allowed, since the bottom of one layer and the top of
                        // the next share a depth.
                        ASSERT_LE(c.curve[i].re, c.curve[i + 1].re) << name << " case " << k;
                    }
                    // A column marked for a logarithmic scale needs values above zero, as zero or
                    // less has no logarithm.
                    if (c.tolog)
                        for (const complex& v : c.curve) ASSERT_GT(v.im, 0.0) << name << " case " << k;
                }
            }
        }
    }
}

} // namespace
} // namespace qv
