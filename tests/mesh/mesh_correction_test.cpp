// Guards the axis node placement (never more nodes than asked, nodes on clustered electrodes,
// degenerate single-coordinate input) and the mesh correction (snapping threshold in local cell
// sizes, straightening toward the line ends, frame versus survey coordinates), and that both
// answer bit for bit as the plain searches they replaced on scattered, lattice and clustered
// electrodes and on deformed and rotated grids.

#include "mesh/mesh_correction.h"
#include "mesh/spline_value.h"

#include "mesh_correction_reference.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace qv {
namespace {

adatump electrodesAt(const arofdoubleM& u) {
    adatump list;
    for (double c : u) {
        datump e;
        e.u = e.x = c;
        list.push_back(e);
    }
    return list;
}

TEST(PlaceAxisNodes, OneNodePerEvenlySpacedElectrode) {
    adatump electrodes = electrodesAt({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100});
    const arofdoubleM nodes = PlaceAxisNodes(electrodes, true, 11);
    ASSERT_EQ(nodes.size(), 11u);
    for (int k = 0; k <= 10; ++k)
        EXPECT_NEAR(nodes[k], 10.0 * k, 1e-9);
    for (const datump& e : electrodes)
        EXPECT_EQ(e.pass, 1);
}

TEST(PlaceAxisNodes, NeverMoreNodesThanAskedAndAscending) {
    arofdoubleM u;
    for (int k = 0; k < 60; ++k)
        u.push_back(k * 1.7 + (k % 3) * 0.4);
    for (std::int32_t count : {3, 6, 12, 25}) {
        adatump electrodes = electrodesAt(u);
        const arofdoubleM nodes = PlaceAxisNodes(electrodes, true, count);
        EXPECT_LE(static_cast<std::int32_t>(nodes.size()), count);
        EXPECT_GE(nodes.size(), 2u);
        for (std::size_t k = 1; k < nodes.size(); ++k)
            EXPECT_LT(nodes[k - 1], nodes[k]);
    }
}

TEST(PlaceAxisNodes, AllElectrodesAtOneCoordinate) {
    adatump electrodes = electrodesAt({5, 5, 5});
    for (datump& e : electrodes)
        e.v = 5;
    const arofdoubleM nodes = PlaceAxisNodes(electrodes, false, 4);
    EXPECT_LE(nodes.size(), 4u);
    ASSERT_FALSE(nodes.empty());
    EXPECT_NEAR(nodes.front(), 5.0, 1e-9);
}

class Correction : public ::testing::Test {
protected:
    MeshState mesh;
    ararofcomplexM grid;
    void SetUp() override {
        grid.assign(6, arofcomplexM(5));
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 5; ++j)
                grid[i][j] = {2.0 * i, 2.0 * j};
    }
    void addElectrode(double u, double v, double x, double y) {
        datump e;
        e.u = u;
        e.v = v;
        e.x = x;
        e.y = y;
        mesh.MeshElectrodes.push_back(e);
    }
};

TEST_F(Correction, SnapsWithinATenthOfALocalCellOnly) {
    addElectrode(4.1, 4.0, 0, 0);  // 0.05 cells from node (2, 2)
    addElectrode(6.4, 6.0, 0, 0);  // 0.2 cells from node (3, 3)
    CorrectMesh(mesh, grid, 0);
    EXPECT_EQ(grid[2][2], (complex{4.1, 4.0}));
    EXPECT_EQ(grid[3][3], (complex{6.0, 6.0}));
}

TEST_F(Correction, LineStraightensTowardBothEnds) {
    addElectrode(4.0, 4.15, 0, 0); // node (2, 2) moves up by 0.15
    CorrectMesh(mesh, grid, 0);
    EXPECT_DOUBLE_EQ(grid[2][2].im, 4.15);
    // Along i the j = 2 line runs from the end nodes through the moved node.
    EXPECT_NEAR(grid[1][2].im, 4.0 + 0.15 / 2, 1e-12);
    EXPECT_NEAR(grid[3][2].im, 4.0 + 0.15 * 2 / 3, 1e-12);
    EXPECT_NEAR(grid[4][2].im, 4.0 + 0.15 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(grid[0][2].im, 4.0);
    EXPECT_DOUBLE_EQ(grid[5][2].im, 4.0);
    // Other lines stay.
    EXPECT_DOUBLE_EQ(grid[1][1].im, 2.0);
}

TEST_F(Correction, SurveyModeWritesTheSurveyCoordinates) {
    // A1 = 900, A2 = 0: the frame index of the first axis is 1800 (one wrap keeps it), u = -x, v = y.
    mesh.MeshAxisAngle1 = 900;
    mesh.MeshAxisAngle2 = 0;
    addElectrode(99, 99, 6.05, 2.0); // u, v are recomputed from x, y
    CorrectMesh(mesh, grid, 1);
    EXPECT_EQ(grid[3][1], (complex{6.05, 2.0}));
    EXPECT_NEAR(mesh.MeshElectrodes[0].u, -6.05, 1e-12);
    EXPECT_NEAR(mesh.MeshElectrodes[0].v, 2.0, 1e-12);
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

/// Electrode layouts that stress the searches: ties, duplicates, points on and near node lines.
adatump layout(int kind, int n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> uni(0.0, 100.0);
    std::normal_distribution<double> spread(0.0, 1.5);
    adatump list(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        datump& e = list[static_cast<std::size_t>(k)];
        switch (kind) {
        case 0: // scattered
            e.x = uni(rng), e.y = uni(rng);
            break;
        case 1: // lattice of 5 m with every fifth electrode placed twice
            e.x = 5.0 * ((k - k / 5) % 20), e.y = 5.0 * ((k - k / 5) / 20);
            break;
        case 2: { // clusters around four centres, rounded to centimetres
            const double cx = 20.0 + 60.0 * (k % 2), cy = 20.0 + 60.0 * ((k / 2) % 2);
            e.x = std::round((cx + spread(rng)) * 100) / 100, e.y = std::round((cy + spread(rng)) * 100) / 100;
            break;
        }
        default: // on a diagonal line with a little jitter
            e.x = k * 0.7 + spread(rng) * 0.01, e.y = k * 0.5;
            break;
        }
        e.u = e.x, e.v = e.y;
    }
    return list;
}

TEST(PlaceAxisNodes, SameNodesAsThePlainPeakSearch) {
    for (int kind = 0; kind < 4; ++kind)
        for (int n : {7, 60, 250})
            for (std::int32_t count : {3, 12, 25}) {
                const bool alongU = (n + count + kind) % 2 == 0;
                adatump fast = layout(kind, n, static_cast<std::uint32_t>(kind * 1000 + n));
                adatump plain = fast;
                const arofdoubleM got = PlaceAxisNodes(fast, alongU, count);
                const arofdoubleM want = reference::PlaceAxisNodes(plain, alongU, count);
                ASSERT_EQ(got.size(), want.size()) << kind << " " << n << " " << count;
                for (std::size_t k = 0; k < got.size(); ++k)
                    EXPECT_TRUE(sameBits(got[k], want[k])) << kind << " " << n << " " << count << " node " << k;
                for (std::size_t k = 0; k < fast.size(); ++k) EXPECT_EQ(fast[k].pass, plain[k].pass);
            }
}

TEST(SplineValue, SameBitsAsTheLibrary) {
    // Akima splines through rough, smooth and flat data, read on knots, at tenths (and the
    // tenths' neighbours x -+ 0.1), at random points, outside the knots and at non-numbers.
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> value(0.0, 50.0);
    for (int shape = 0; shape < 3; ++shape) {
        const int n = 40 + 37 * shape;
        alglib::real_1d_array xs, ys;
        xs.setlength(n);
        ys.setlength(n);
        for (int k = 0; k < n; ++k) {
            xs[k] = k;
            ys[k] = shape == 0 ? value(rng) : shape == 1 ? std::sin(k * 0.3) * 7 + 10 : (k < n / 2 ? 3.0 : 4.5);
        }
        alglib::spline1dinterpolant s;
        alglib::spline1dbuildakima(xs, ys, s);
        std::vector<double> at{-3.0, -0.05, n - 1.0, n + 2.5, std::numeric_limits<double>::quiet_NaN()};
        for (int step = 0; step <= 10 * n; ++step) {
            const double x = step / 10.0;
            at.insert(at.end(), {x, x - 0.1, x + 0.1});
        }
        std::uniform_real_distribution<double> anywhere(-1.0, n + 1.0);
        for (int k = 0; k < 2000; ++k) at.push_back(anywhere(rng));
        for (const double x : at)
            EXPECT_TRUE(sameBits(SplineValue(s, x), alglib::spline1dcalc(s, x))) << "shape " << shape << " at " << x;
    }
}

/// A grid of (I + 1) x (J + 1) nodes of spacing h: plain, rotated by `turn` radians, or jittered
/// by up to a quarter cell.
ararofcomplexM gridOf(int shape, int I, int J, double h, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.25 * h, 0.25 * h);
    const double turn = 0.3;
    ararofcomplexM g(static_cast<std::size_t>(I + 1), arofcomplexM(static_cast<std::size_t>(J + 1)));
    for (int i = 0; i <= I; ++i)
        for (int j = 0; j <= J; ++j) {
            complex p{h * i, h * j};
            if (shape == 1) p = {p.re * std::cos(turn) - p.im * std::sin(turn), p.re * std::sin(turn) + p.im * std::cos(turn)};
            if (shape == 2) p = {p.re + jitter(rng), p.im + jitter(rng)};
            if (shape == 3 && i == 2) p = g[1][static_cast<std::size_t>(j)]; // coinciding node lines
            g[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = p;
        }
    return g;
}

TEST(CorrectMesh, SameGridAsMeasuringEveryElectrode) {
    for (int shape = 0; shape < 4; ++shape)
        for (int kind = 0; kind < 4; ++kind)
            for (int mode : {0, 1}) {
                MeshState mesh;
                mesh.MeshAxisAngle1 = 300;
                mesh.MeshAxisAngle2 = 1200;
                mesh.MeshElectrodes = layout(kind, 300, static_cast<std::uint32_t>(shape * 10 + kind));
                // Electrodes on nodes, a sixteenth of a cell off them (exact binary fractions, so
                // several lie at the same snap distance) and in list orders that change who wins.
                const ararofcomplexM grid = gridOf(shape, 24, 18, 4.0, static_cast<std::uint32_t>(kind));
                for (int k = 0; k < 60; ++k) {
                    const complex node = grid[static_cast<std::size_t>(k % 25)][static_cast<std::size_t>((k * 7) % 19)];
                    const double off = (k % 3 == 0 ? 0.0 : 0.25) * (k % 2 == 0 ? 1 : -1);
                    for (const complex d : {complex{off, 0}, complex{0, off}, complex{-off, 0}}) {
                        datump e;
                        e.x = e.u = node.re + d.re;
                        e.y = e.v = node.im + d.im;
                        mesh.MeshElectrodes.insert(mesh.MeshElectrodes.begin() + (k * 13) % 50, e);
                    }
                }
                MeshState plainMesh = mesh;
                ararofcomplexM fast = grid, plain = grid;
                CorrectMesh(mesh, fast, mode);
                reference::CorrectMesh(plainMesh, plain, mode);
                int moved = 0;
                for (std::size_t i = 0; i < grid.size(); ++i)
                    for (std::size_t j = 0; j < grid[i].size(); ++j) {
                        EXPECT_TRUE(sameBits(fast[i][j].re, plain[i][j].re) && sameBits(fast[i][j].im, plain[i][j].im))
                            << "shape " << shape << " kind " << kind << " mode " << mode << " node " << i << "," << j;
                        moved += !(plain[i][j] == grid[i][j]);
                    }
                EXPECT_GT(moved, 0) << "the case snaps nothing and checks nothing";
                for (std::size_t k = 0; k < mesh.MeshElectrodes.size(); ++k) {
                    EXPECT_TRUE(sameBits(mesh.MeshElectrodes[k].u, plainMesh.MeshElectrodes[k].u));
                    EXPECT_TRUE(sameBits(mesh.MeshElectrodes[k].v, plainMesh.MeshElectrodes[k].v));
                }
            }
}

TEST(CorrectMesh, ElectrodesThatAreNotNumbersAsThePlainSearch) {
    // A first electrode without a position makes the plain pass snap nothing; a later one is
    // passed over.
    for (int where : {0, 5}) {
        MeshState mesh;
        mesh.MeshElectrodes = layout(1, 40, 1);
        mesh.MeshElectrodes[static_cast<std::size_t>(where)].u = std::nan("");
        mesh.MeshElectrodes[static_cast<std::size_t>(where) + 1].v = HUGE_VAL;
        MeshState plainMesh = mesh;
        ararofcomplexM fast = gridOf(0, 10, 10, 5.0, 0), plain = fast;
        CorrectMesh(mesh, fast, 0);
        reference::CorrectMesh(plainMesh, plain, 0);
        for (std::size_t i = 0; i < fast.size(); ++i)
            for (std::size_t j = 0; j < fast[i].size(); ++j) EXPECT_EQ(fast[i][j], plain[i][j]) << where;
    }
}

} // namespace
} // namespace qv
