// Guards the plane copies between 3-D model arrays and sections (direction table, clamping,
// refusal of mismatched writes), the heap sort and the automatic colour range statistics.
#include "view3d/model_planes.h"

#include "common/no_value.h"
#include "view3d_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace qv {
namespace {

using test::cellModel;

// A[i][j][k] = 100 i + 10 j + k identifies each element by its indices.
const arararofdoubleM kA = cellModel(4, 3, 2, [](int i, int j, int k) { return 100.0 * i + 10.0 * j + k; });

// Expected plane size and two opposite corners. The corner values spell out their source indices
// in kA: 311 is A[3][1][1] and 20 is A[0][2][0].
struct PlaneCase {
    int dir, row;
    std::size_t np, nq;
    double first, last; // out[0][0], out[np-1][nq-1]
};

class PlaneRead : public ::testing::TestWithParam<PlaneCase> {};

// The three dimensions of kA differ, so swapping the two plane axes would already fail the size
// checks before a corner is compared.
TEST_P(PlaneRead, FollowsTheDirectionTableAndClampsTheRow) {
    const PlaneCase c = GetParam();
    ararofdoubleM out;
    GetPlaneDouble(c.dir, c.row, kA, out);
    ASSERT_EQ(out.size(), c.np);
    ASSERT_EQ(out[0].size(), c.nq);
    EXPECT_EQ(out[0][0], c.first);
    EXPECT_EQ(out[c.np - 1][c.nq - 1], c.last);
}

INSTANTIATE_TEST_SUITE_P(Directions, PlaneRead,
                         ::testing::Values(PlaneCase{0, 1, 4, 2, 10, 311},  // XZ: A[p][1][q]
                                           PlaneCase{0, 9, 4, 2, 20, 321},  // row beyond the last j: last j
                                           PlaneCase{1, 2, 3, 2, 200, 221}, // YZ: A[2][p][q]
                                           PlaneCase{2, 1, 4, 3, 1, 321},   // XY: A[p][q][1]
                                           PlaneCase{2, 5, 4, 3, 1, 321})); // row beyond the last k

TEST(ModelPlanes, WriteThenReadRoundTripsInEveryDirection) {
    // Row 1 exists in every direction, because the shortest axis of kA has two elements.
    for (int dir = 0; dir < 3; ++dir) {
        arararofdoubleM a = kA;
        ararofdoubleM plane;
        GetPlaneDouble(dir, 1, a, plane);
        // The values of kA are zero or more, so -v - 1 is negative throughout. A write that did
        // nothing would then read back different numbers and fail.
        for (auto& row : plane)
            for (double& v : row) v = -v - 1;
        SetPlaneDouble(dir, 1, a, plane);
        ararofdoubleM back;
        GetPlaneDouble(dir, 1, a, back);
        EXPECT_EQ(back, plane) << "direction " << dir;
        // Row 1 never contains element (0, 0, 0): it stays as it was.
        EXPECT_EQ(a[0][0][0], kA[0][0][0]) << "direction " << dir;
    }
}

// Reading clamps a row past the end, whereas writing refuses it and leaves the array as it was.
TEST(ModelPlanes, MismatchedWritesChangeNothing) {
    ararofdoubleM plane;
    // This plane is 4 x 2, the right shape for direction 0. The cases below break one condition
    // each: a missing line, a row before the first, a row after the last j (2), a direction
    // outside 0 to 2, and direction 1, which needs 3 x 2.
    GetPlaneDouble(0, 0, kA, plane);
    auto shortPlane = plane;
    shortPlane.pop_back();
    for (const auto& [dir, row, p] : {std::tuple{0, 0, shortPlane}, std::tuple{0, -1, plane}, std::tuple{0, 3, plane},
                                      std::tuple{3, 0, plane}, std::tuple{1, 0, plane}}) {
        arararofdoubleM a = kA;
        SetPlaneDouble(dir, row, a, p);
        EXPECT_EQ(a, kA) << "dir " << dir << " row " << row;
    }
}

TEST(ModelPlanes, BoolReaderKeepsOutputForAnEmptyArrayAndNodePlaneTakesInPlaneCoordinates) {
    ararofboolM out{{true}};
    GetPlaneBool(0, 0, {}, out);
    EXPECT_EQ(out, (ararofboolM{{true}}));

    // The coordinate values differ enough to show which axes were taken. The fixed axis is dropped
    // and the other two are kept in x, y, z order, so the XZ plane at y = 7 holds (x, z) pairs
    // such as (1, 2).
    arararoffloat3dM nodes = test::regularNodes({0, 1}, {5, 6, 7}, {0, 2});
    ararofcomplexM xz, yz, xy;
    GetNodePlane(0, 2, nodes, xz);
    GetNodePlane(1, 1, nodes, yz);
    GetNodePlane(2, 1, nodes, xy);
    EXPECT_EQ(xz[1][1], (complex{1, 2}));
    EXPECT_EQ(yz[2][0], (complex{7, 0}));
    EXPECT_EQ(xy[1][2], (complex{1, 7}));
}

TEST(ModelPlanes, HeapSortSortsLikeTheStandardLibrary) {
    // The fixed seed repeats the same sequence on each run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(-5, 5);
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 1000u}) {
        arofdoubleM v(n);
        // Rounding leaves at most eleven distinct values between -5 and 5. It can also yield -0.0,
        // which compares equal to 0.0, so the order of those two does not affect the result.
        for (double& x : v) x = std::round(u(rng)); // many ties
        arofdoubleM expected = v;
        std::sort(expected.begin(), expected.end());
        HeapSortDoubles(v);
        EXPECT_EQ(v, expected) << n;
    }
}

struct RangeCase {
    const char* what;
    arararofdoubleM model;
    bool clamp;
    double lo, hi;
};

TEST(ModelPlanes, AutomaticColourRange) {
    // The limits are the 1 % value divided by 1.2 and the 99 % value times 1.2. In the clamped
    // case -3 and 10 give H = 1 and ranks 0 and 1, so the upper limit is 12 and the lower one,
    // which would be negative, becomes 0. With half the cells lacking a value, 0..49 remain: H =
    // 49, ranks round(0.49) = 0 and round(48.51) = 49.
    const RangeCase cases[] = {
        {"all 5", cellModel(2, 2, 2, [](int, int, int) { return 5.0; }), false, 5.0 / 1.2, 6.0},
        {"all zero: the only constant model whose limits coincide", cellModel(2, 1, 1, [](int, int, int) { return 0.0; }),
         false, -1.0, 1.0},
        {"all -5: minimum above maximum", cellModel(1, 1, 3, [](int, int, int) { return -5.0; }), false, -5.0 / 1.2,
         -6.0},
        {"negative minimum clamped while IP is shown", cellModel(1, 1, 2, [](int, int, int k) { return k ? 10.0 : -3.0; }),
         true, 0.0, 12.0},
        // 100 values 0..99: H = 99, r1 = round(0.99) = 1, r99 = round(98.01) = 98.
        {"1 % and 99 % order statistics", cellModel(10, 10, 1, [](int i, int j, int) { return 99.0 - (10 * i + j); }),
         false, 1.0 / 1.2, 98.0 * 1.2},
        // Cells without a value (unfitted Cole-Cole cells) do not stretch the range to the marker.
        {"half the cells without a value", cellModel(10, 10, 1, [](int i, int j, int) { return i < 5 ? NoValue : 99.0 - (10 * i + j); }),
         false, 0.0, 49.0 * 1.2},
        {"no cell with a value", cellModel(2, 1, 1, [](int, int, int) { return NoValue; }), true, 0.0, 1.0},
    };
    for (const RangeCase& c : cases) {
        const complex r = AutoColorRangeOf(c.model, c.clamp);
        // The comparison allows a few units in the last place, since 1.2 has no exact binary form.
        EXPECT_DOUBLE_EQ(r.re, c.lo) << c.what;
        EXPECT_DOUBLE_EQ(r.im, c.hi) << c.what;
    }
}

TEST(ModelPlanes, MeshBoundsOfEmptyAndRealGrids) {
    // Bounds are minimum and maximum pairs for x, y and z. An empty grid yields each minimum above
    // its maximum, so code using them can't assume an ordered range.
    EXPECT_EQ(MeshBoundsOf({}), (std::array<double, 6>{1e30, -1e30, 1e30, -1e30, 1e30, -1e30}));
    EXPECT_EQ(MeshBoundsOf(test::regularNodes({-1, 4}, {2, 3, 9}, {0, 5})),
              (std::array<double, 6>{-1, 4, 2, 9, 0, 5}));
}

} // namespace
} // namespace qv
