// Guards the XY padding: the first-cell and growth search against hand-computed extents, the
// placement of the input grid inside the padded one, outward growth on every side whatever the
// grid's orientation, and the refusal of grids too small to pad and of grids and frames no
// padding can grow from.

#include "mesh/mesh_error.h"
#include "mesh/survey_analysis.h"
#include "mesh/xy_padding.h"
#include "mesh/z_levels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

TEST(SearchPaddingStep, WorkedCases) {
    struct Case {
        double base;
        std::int32_t n;
        double target, cell, growth, extent;
    };
    const Case cases[] = {
        {5.0, 8, 300.0, 9.0, 1.05 + 0.2 * 4 / 30, 300.1},
        // No trial reaches 300: growth 1.25 and the first cell that does. Eight steps of growth
        // 1.25 (each at most 1.6 times the one before) from a first cell of 1 reach
        // 1.25 + 1.953125 + 3.125 + 5 + 8 + 12.8 + 20.48 + 32.768 = 85.376125.
        {1.0, 8, 300.0, 300.0 / 85.376125, 1.25, 300.0},
        {1.0, 11, 400.0, 1.1 + 0.7 * 28 / 30, 1.05 + 0.2 * 11 / 30, 400.2},
    };
    for (const Case& c : cases) {
        double cell = c.base, growth = 0.0;
        SearchPaddingStep(cell, c.n, growth, 0.0, c.target);
        EXPECT_NEAR(cell, c.cell, 1e-12 * c.cell) << c.base << " " << c.n;
        EXPECT_NEAR(growth, c.growth, 1e-12) << c.base << " " << c.n;
        EXPECT_NEAR(PaddingExtent(c.n, growth, cell), c.extent, 0.05) << c.base << " " << c.n;
    }
}

ararofcomplexM regularGrid(int n, double step, bool turned = false, bool reversed = false) {
    ararofcomplexM g(n, arofcomplexM(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const double a = (reversed ? n - 1 - i : i) * step, b = j * step;
            g[i][j] = turned ? complex{b, a} : complex{a, b};
        }
    return g;
}

class Padding : public ::testing::Test {
protected:
    MeshState mesh;
    void SetUp() override {
        mesh.MeshAxisAngle1 = 900;
        mesh.MeshAxisAngle2 = 0;
        mesh.PaddingBase = 10.0;
    }
    /// The input grid lies unchanged at an offset of n, and every padding line lies farther out
    /// than the one before, on all four sides.
    void expectPaddedOutward(const ararofcomplexM& grid, const ararofcomplexM& padded, int n) {
        const int size = static_cast<int>(grid.size());
        ASSERT_EQ(static_cast<int>(padded.size()), size + 2 * n);
        ASSERT_EQ(static_cast<int>(padded[0].size()), size + 2 * n);
        for (int i = 0; i < size; ++i)
            for (int j = 0; j < size; ++j) {
                EXPECT_NEAR(padded[i + n][j + n].re, grid[i][j].re, 1e-9);
                EXPECT_NEAR(padded[i + n][j + n].im, grid[i][j].im, 1e-9);
            }
        const complex centre = grid[size / 2][size / 2];
        auto dist = [&](const complex& p) { return std::hypot(p.re - centre.re, p.im - centre.im); };
        const int mid = n + size / 2;
        const int last = size + 2 * n - 1;
        for (int k = 1; k <= n; ++k) {
            EXPECT_GT(dist(padded[n - k][mid]), dist(padded[n - k + 1][mid]));
            EXPECT_GT(dist(padded[last - n + k][mid]), dist(padded[last - n + k - 1][mid]));
            EXPECT_GT(dist(padded[mid][n - k]), dist(padded[mid][n - k + 1]));
            EXPECT_GT(dist(padded[mid][last - n + k]), dist(padded[mid][last - n + k - 1]));
        }
    }
};

TEST_F(Padding, RegularGridGetsEqualSidesAndKeepsItsNodes) {
    const ararofcomplexM grid = regularGrid(10, 1.0);
    const ararofcomplexM padded = PadXYGrid(mesh, 8, grid);
    expectPaddedOutward(grid, padded, 8);
    EXPECT_EQ(padded[8][8], grid[0][0]);
    // Every side got the same first cell and growth: the outer frame is symmetric about the grid.
    const double low = grid[0][0].re - padded[0][12].re;
    const double high = padded[25][12].re - grid[9][0].re;
    EXPECT_NEAR(low, high, 1e-9);
    EXPECT_NEAR(grid[0][0].im - padded[12][0].im, low, 1e-9);
    // Three times the padding base is reached beyond every edge.
    EXPECT_GT(low, 30.0);
    // The corner takes the i-side position and adds the j-side step.
    EXPECT_NEAR(padded[0][0].re, padded[0][12].re, 1e-9);
    EXPECT_NEAR(padded[0][0].im, padded[12][0].im, 1e-9);
    // The outer boundary is straight.
    for (int j = 0; j < 26; ++j)
        EXPECT_NEAR(padded[0][j].re, padded[0][0].re, 1e-9);
}

TEST_F(Padding, DoubleExtendedMeshReachesFourTimesTheBase) {
    mesh.ExtendedMeshSize = 1;
    const ararofcomplexM grid = regularGrid(10, 1.0);
    const ararofcomplexM padded = PadXYGrid(mesh, 11, grid);
    EXPECT_GT(grid[0][0].re - padded[0][15].re, 40.0);
}

TEST_F(Padding, FirstIndexAlongTheOtherAxisOrDecreasing) {
    for (bool turned : {false, true})
        for (bool reversed : {false, true}) {
            const ararofcomplexM grid = regularGrid(6, 2.0, turned, reversed);
            SCOPED_TRACE(testing::Message() << "turned " << turned << " reversed " << reversed);
            expectPaddedOutward(grid, PadXYGrid(mesh, 5, grid), 5);
        }
}

TEST_F(Padding, RotatedFrameKeepsTheNodes) {
    // A grid along directions 30 and 120 degrees with matching mesh angles.
    mesh.MeshAxisAngle1 = 1200;
    mesh.MeshAxisAngle2 = 300;
    const double c = std::cos(M_PI / 6), s = std::sin(M_PI / 6);
    ararofcomplexM grid(7, arofcomplexM(5));
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 5; ++j)
            grid[i][j] = {i * c - j * s, i * s + j * c};
    const ararofcomplexM padded = PadXYGrid(mesh, 4, grid);
    ASSERT_EQ(padded.size(), 15u);
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_NEAR(padded[i + 4][j + 4].re, grid[i][j].re, 1e-9);
            EXPECT_NEAR(padded[i + 4][j + 4].im, grid[i][j].im, 1e-9);
        }
    // The padding continues the grid lines: the low-i line of node j lies on the line through
    // the grid's own nodes of that j.
    const complex a = grid[0][2], b = grid[1][2], p = padded[0][6];
    EXPECT_NEAR((b.re - a.re) * (p.im - a.im) - (b.im - a.im) * (p.re - a.re), 0.0, 1e-6);
}

TEST_F(Padding, GridsWithASingleLineAreRefused) {
    EXPECT_THROW(PadXYGrid(mesh, 8, ararofcomplexM(1, arofcomplexM(5))), MeshError);
    EXPECT_THROW(PadXYGrid(mesh, 8, ararofcomplexM(5, arofcomplexM(1))), MeshError);
}

// Grids and frames the padding cannot grow from are refused with the cause before any search
// runs on them (they used to loop in the robust edge means or overflow the angle arithmetic).
TEST_F(Padding, GridsAndFramesWithoutAPaddingAreRefused) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ararofcomplexM withNaN = regularGrid(5, 1.0);
    withNaN[2][3].re = nan;
    ararofcomplexM infinite = regularGrid(5, 1.0);
    infinite[0][0].im = std::numeric_limits<double>::infinity();
    const ararofcomplexM collapsed(5, arofcomplexM(5, complex{3.0, 3.0}));
    const struct {
        const char* name;
        ararofcomplexM grid;
        std::int32_t angle1, angle2;
        const char* cause;
    } cases[] = {
        {"NaN node", withNaN, 900, 0, "not a number"},
        {"infinite node", infinite, 900, 0, "not a number"},
        {"one position", collapsed, 900, 0, "coincide"},
        {"equal angles", regularGrid(5, 1.0), 300, 300, "parallel"},
        {"half a degree apart", regularGrid(5, 1.0), 300, 2095, "parallel"},
        {"largest integer", regularGrid(5, 1.0), 2147483647, 0, "outside 0 to 180"},
        {"smallest integer", regularGrid(5, 1.0), 900, -2147483647 - 1, "outside 0 to 180"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh.MeshAxisAngle1 = c.angle1;
        mesh.MeshAxisAngle2 = c.angle2;
        try {
            PadXYGrid(mesh, 8, c.grid);
            ADD_FAILURE() << "not refused";
        } catch (const MeshError& e) {
            EXPECT_NE(std::string(e.what()).find(c.cause), std::string::npos) << e.what();
        }
    }
}

TEST(MeshFrame, AnglesOneWrapBringsIntoTheFrame) {
    const struct {
        std::int32_t a1, a2;
        bool ok;
    } cases[] = {{0, 900, true},        {-2700, -1800, true}, {2700, 3600, true},  {-2701, 0, false},
                 {2701, 900, false},   {900, -1801, false},  {900, 3601, false},  {0, 0, false},
                 {100, 1900, false},   {0, 10, true},        {0, 1790, true},     {0, 1795, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a1 << " " << c.a2);
        if (c.ok) {
            const auto f = meshFrameIndices(c.a1, c.a2);
            EXPECT_EQ(f[0], wrapTenths(c.a1 + 900));
            EXPECT_EQ(f[1], wrapTenths(c.a2));
        } else {
            EXPECT_THROW(meshFrameIndices(c.a1, c.a2), MeshError);
        }
    }
}

} // namespace
} // namespace qv
