// Guards the scene helpers against the faults that show as wrong colours, wrong transparency order
// or unlit faces: texture coordinates at the ends, middle and outside of linear and logarithmic
// ranges (and finite ones for ranges a log cannot take), node values on corners and on log scales
// with non-positive cells, face corner order and its reversal, the depth order against the
// adjacent-swap sort and a reference stable sort, normals (degenerate ones included), the
// front-face test and the quadrilateral area.
#include "view3d/scene_helpers.h"

#include "tests/view3d/view3d_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

namespace qv {
namespace {

// NaN compares unequal even to itself, so the tests below look for it with isnan or by its
// position in an order, not with an equality check.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// One row of the coordinate table. The range holds its minimum in re and its maximum in im, and
// the name is printed when the row fails.
struct TexCase {
    const char* name;
    double v;
    complex range;
    bool isLog;
    double expected;
};

class ValueToTexCoordTest : public ::testing::TestWithParam<TexCase> {};

TEST_P(ValueToTexCoordTest, GivesTheCoordinateOfTheRange) {
    const TexCase& c = GetParam();
    const double t = ValueToTexCoord(c.v, c.range, c.isLog);
    EXPECT_TRUE(std::isfinite(t));
    EXPECT_NEAR(t, c.expected, 1e-12) << c.name;
}

// Coordinates run backwards: t = 1 - (v - min) / (max - min), clamped to 0.01..0.99. For 75 in
// 0..100 that is exactly 0.25; squeezing the whole range into 0.01..0.99 would give 0.255 instead.
// On the log scale 100 in 10..1000 gives 1 - (2 - 1) / (3 - 1) = 0.5. Tests are named by index
// because gtest does not accept the spaces of the row names in a test name.
INSTANTIATE_TEST_SUITE_P(
    Table, ValueToTexCoordTest,
    ::testing::Values(TexCase{"maximum", 100.0, {0.0, 100.0}, false, 0.01},
                      TexCase{"minimum", 0.0, {0.0, 100.0}, false, 0.99},
                      TexCase{"middle of a linear range", 50.0, {0.0, 100.0}, false, 0.5},
                      TexCase{"quarter", 75.0, {0.0, 100.0}, false, 0.25},
                      TexCase{"above the range", 1e6, {0.0, 100.0}, false, 0.01},
                      TexCase{"below the range", -5.0, {0.0, 100.0}, false, 0.99},
                      TexCase{"log middle is the geometric one", 100.0, {10.0, 1000.0}, true, 0.5},
                      TexCase{"log maximum", 1000.0, {10.0, 1000.0}, true, 0.01},
                      TexCase{"log minimum", 10.0, {10.0, 1000.0}, true, 0.99},
                      TexCase{"log below the range", 1.0, {10.0, 1000.0}, true, 0.99},
                      TexCase{"log range with minimum 0 counts as linear", 50.0, {0.0, 100.0}, true, 0.5},
                      TexCase{"log range with a negative minimum counts as linear", 0.0, {-100.0, 100.0}, true, 0.5},
                      TexCase{"zero width gives the middle", 5.0, {5.0, 5.0}, false, 0.5},
                      TexCase{"zero-width log range gives the middle", 5.0, {5.0, 5.0}, true, 0.5},
                      TexCase{"NaN counts as the minimum", NaN, {0.0, 100.0}, false, 0.99}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Node indices run from 0 to the cell count inclusive. A node takes the cells at index - 1 and
// index in each direction, and an index off the model is moved to the nearest cell, so eight
// values are averaged even on the border.
TEST(SceneHelpersTest, NodeValuesAverageTheCellsAroundTheNode) {
    // 2 x 2 x 2 cells with values 1..8 (all positive).
    const arararofdoubleM cells = test::cellModel(2, 2, 2, [](int i, int j, int k) { return 1.0 + i + 2 * j + 4 * k; });
    // A corner node averages one cell eight times.
    EXPECT_DOUBLE_EQ(NodeValue(cells, 0, 0, 0, false), 1.0);
    // Index 2 lies past the last cell, so all eight picks fall on cell (1, 1, 1) with 1 + 1 + 2 +
    // 4 = 8.
    EXPECT_DOUBLE_EQ(NodeValue(cells, 2, 2, 2, false), 8.0);
    // The log mean goes through log and exp, which may lose the last bits, hence a tolerance
    // rather than EXPECT_DOUBLE_EQ.
    EXPECT_NEAR(NodeValue(cells, 2, 2, 2, true), 8.0, 1e-12);
    // The centre node averages all eight.
    EXPECT_DOUBLE_EQ(NodeValue(cells, 1, 1, 1, false), 4.5);
    // The expected value is the geometric mean of 1..8, about 3.76. It is well apart from the
    // arithmetic 4.5, so a log flag that is ignored fails here.
    double logSum = 0.0;
    for (int v = 1; v <= 8; ++v) logSum += std::log(static_cast<double>(v));
    EXPECT_NEAR(NodeValue(cells, 1, 1, 1, true), std::exp(logSum / 8.0), 1e-12);
    // An edge node (i = 1, j = 0, k = 0): cells (0..1, 0, 0) twice each way.
    EXPECT_DOUBLE_EQ(NodeValue(cells, 1, 0, 0, false), 1.5);
}

// Node 1 sits between the two cells. With one cell in j and k each value counts four times: (4 *
// -2 + 4 * 4) / 8 = 1. The log of -2 would be NaN, so the log flag has to give way to the plain
// mean here.
TEST(SceneHelpersTest, LogNodeValueOverNonPositiveCellsIsTheArithmeticMean) {
    const arararofdoubleM cells = test::cellModel(2, 1, 1, [](int i, int, int) { return i == 0 ? -2.0 : 4.0; });
    const double v = NodeValue(cells, 1, 0, 0, true);
    EXPECT_TRUE(std::isfinite(v));
    EXPECT_DOUBLE_EQ(v, 1.0);
}

// The cell values make the four corners of each tested face differ, so a wrong corner order cannot
// pass unnoticed. Node (1, 1, 1) averages to 5.55 and node (2, 1, 1) to 15.55. With the range
// 0..40, 5.55 gives the texture coordinate 1 - 5.55 / 40 = 0.86125 and the opacity 0.13875.
TEST(SceneHelpersTest, FaceColorsFollowTheDirectionsCornersAndReverse) {
    const arararofdoubleM cells = test::cellModel(3, 3, 3, [](int i, int j, int k) { return 10.0 * i + j + 0.1 * k; });
    const arofcomplexM curve{{0.0, 0.0}, {40.0, 100.0}};
    // The colouring keeps pointers to the cells and the curve, so both must outlive it.
    SceneColouring c{&cells, {0.0, 40.0}, false, &curve};
    struct DirCase {
        int dir;
        std::array<std::array<int, 3>, 4> corners;
    };
    // Direction 0 is the face of constant j, 1 of constant i and 2 of constant k. The corners go
    // round the rim, each differing from the one before in a single index; a diagonal step would
    // give a crossed quad.
    const DirCase dirs[] = {{0, {{{1, 1, 1}, {2, 1, 1}, {2, 1, 2}, {1, 1, 2}}}},
                            {1, {{{1, 1, 1}, {1, 2, 1}, {1, 2, 2}, {1, 1, 2}}}},
                            {2, {{{1, 1, 1}, {2, 1, 1}, {2, 2, 1}, {1, 2, 1}}}}};
    for (const DirCase& d : dirs) {
        arofcomplexM forward, backward;
        NodeFaceColors(c, 1, 1, 1, forward, false, d.dir);
        NodeFaceColors(c, 1, 1, 1, backward, true, d.dir);
        ASSERT_EQ(forward.size(), 4u);
        for (int n = 0; n < 4; ++n) {
            const auto& k = d.corners[n];
            std::array<double, 2> node{};
            // NodeTexCoord returns the averaged value itself and writes the texture coordinate and
            // the opacity into node. That lets the face colours be checked against both the
            // formula and the single-node function.
            const double v = NodeTexCoord(c, k[0], k[1], k[2], node);
            EXPECT_DOUBLE_EQ(forward[n].re, ValueToTexCoord(v, c.range, false)) << d.dir << " " << n;
            EXPECT_DOUBLE_EQ(forward[n].im, std::clamp(v / 40.0, 0.0, 1.0)) << "opacity of the curve";
            EXPECT_EQ(forward[n], (complex{node[0], node[1]}));
            EXPECT_EQ(backward[3 - n], forward[n]) << "reverse: 4th, 3rd, 2nd, 1st";
        }
    }
    // The list starts with one marker entry. It must still grow to four, while the marker shows
    // that no colour was written over it.
    arofcomplexM other{{7.0, 7.0}};
    NodeFaceColors(c, 1, 1, 1, other, false, 3);
    ASSERT_EQ(other.size(), 4u);
    EXPECT_EQ(other[0], (complex{7.0, 7.0})) << "another direction fills nothing";
}

// Curve points pair a value with a percentage. Value 2 lies halfway between 1 and 3, so the
// opacity is (20 + 60) / 2 = 40 %, returned as 0.4. Beyond either end the end point's opacity
// holds. An empty curve and a null pointer both mean fully opaque.
TEST(SceneHelpersTest, OpacityIsTheCurveInPerCentAndOpaqueWithoutOne) {
    const arofcomplexM curve{{1.0, 20.0}, {3.0, 60.0}};
    SceneColouring c;
    c.opacityCurve = &curve;
    EXPECT_DOUBLE_EQ(OpacityOf(c, 2.0), 0.4);
    EXPECT_DOUBLE_EQ(OpacityOf(c, -10.0), 0.2);
    EXPECT_DOUBLE_EQ(OpacityOf(c, 10.0), 0.6);
    const arofcomplexM empty;
    c.opacityCurve = &empty;
    EXPECT_DOUBLE_EQ(OpacityOf(c, 2.0), 1.0);
    c.opacityCurve = nullptr;
    EXPECT_DOUBLE_EQ(OpacityOf(c, 2.0), 1.0);
}

/// The adjacent-swap sort of the depth order as the display has always sorted small face lists.
arofintM adjacentSwapOrder(const aroffloat3dM& items) {
    arofintM order(items.size());
    std::iota(order.begin(), order.end(), 0);
    // Passes repeat until one makes no swap. The cost grows with the square of the length, so this
    // reference serves only short lists.
    for (bool swapped = true; swapped;) {
        swapped = false;
        // Written as i + 1 < size because size() - 1 would wrap round for an empty list.
        for (std::size_t i = 0; i + 1 < order.size(); ++i)
            if (items[order[i]].w > items[order[i + 1]].w) {
                // Only a strictly greater key moves back, so equal keys keep their index order.
                // Swapping equal keys too would never let the loop end.
                std::swap(order[i], order[i + 1]);
                swapped = true;
            }
    }
    return order;
}

// The sort key of an item is its w; the other members play no part in these tests.
aroffloat3dM keysOf(const arofdoubleM& keys) {
    aroffloat3dM items(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) items[i].w = keys[i];
    return items;
}

TEST(SceneHelpersTest, DepthOrderEqualsTheAdjacentSwapSortOn100And101Items) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> level(0, 9); // many ties
    for (int n : {100, 101}) {
        arofdoubleM keys(n);
        for (double& k : keys) k = level(random) / 10.0;
        const aroffloat3dM items = keysOf(keys);
        arofintM order;
        SortByDepth(items, order);
        EXPECT_EQ(order, adjacentSwapOrder(items)) << n;
    }
}

// A third of the keys on average are rounded to steps of 0.02, which leaves at most 51 different
// values and so many ties in the long lists. The others are practically distinct.
TEST(SceneHelpersTest, DepthOrderIsTheStableOrderOfTheKeys) {
    std::mt19937 random(11);
    for (int n : {0, 1, 2, 63, 64, 65, 1000, 100000}) {
        arofdoubleM keys(n);
        std::uniform_real_distribution<double> depth(0.0, 1.0);
        for (double& k : keys) k = random() % 3 == 0 ? std::round(depth(random) * 50.0) / 50.0 : depth(random);
        const aroffloat3dM items = keysOf(keys);
        arofintM reference(n);
        std::iota(reference.begin(), reference.end(), 0);
        std::stable_sort(reference.begin(), reference.end(), [&](int a, int b) { return keys[a] < keys[b]; });
        // The stale entry must be replaced, also for n = 0, where the result has to be empty.
        arofintM order{42};
        SortByDepth(items, order);
        EXPECT_EQ(order, reference) << n;
    }
}

TEST(SceneHelpersTest, DepthOrderPutsNaNLastAndTakesSignedZerosAsEqual) {
    const aroffloat3dM items = keysOf({0.5, NaN, 0.0, -0.0, -1.0, NaN, 0.25});
    arofintM order;
    SortByDepth(items, order);
    // The keys read -1, 0, -0, 0.25, 0.5 and then both NaN. The two zeros tie and stay in index
    // order, 2 before 3, as do the NaN entries 1 and 5.
    EXPECT_EQ(order, (arofintM{4, 2, 3, 6, 0, 1, 5}));
    // The same through the radix passes.
    arofdoubleM many;
    for (int r = 0; r < 20; ++r)
        for (double k : {0.5, NaN, 0.0, -0.0, -1.0}) many.push_back(k);
    SortByDepth(keysOf(many), order);
    for (std::size_t p = 0; p + 1 < order.size(); ++p) {
        const double a = many[order[p]], b = many[order[p + 1]];
        // Once a NaN appears, only NaN may follow. Before that, neighbours must rise, or be equal
        // with rising indices; 0.0 == -0.0 holds, so the zeros are ordered by index alone.
        if (std::isnan(a)) {
            ASSERT_TRUE(std::isnan(b)) << p;
        } else if (!std::isnan(b)) {
            ASSERT_TRUE(a < b || (a == b && order[p] < order[p + 1])) << p;
        }
    }
}

/// Right-hand normal of OpenGL vertices (x, -y, -z) of three canvas points, unit length.
Vec3 openGlNormal(const float3d& a, const float3d& b, const float3d& c) {
    // The edges start at a, with y and z negated as in the vertices. Collinear corners would make
    // the length zero, so those cases are checked against literal values instead.
    const double ux = b.x - a.x, uy = -(b.y - a.y), uz = -(b.z - a.z);
    const double vx = c.x - a.x, vy = -(c.y - a.y), vz = -(c.z - a.z);
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    const double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    return {nx / len, ny / len, nz / len};
}

TEST(SceneHelpersTest, TriangleNormalNegatesXAfterNormalisingAndFacesLikeTheVertexOrder) {
    // u = P0 - P1 = (-3, 0, 0), v = P2 - P1 = (0, 0, 4): n = u x v = (0, 12, 0) -> (0, 1, 0).
    EXPECT_EQ(TriangleNormal({0, 0, 0}, {3, 0, 0}, {3, 0, 4}), (Vec3{0.0, 1.0, 0.0}));
    // n = (4, 0, 3) / 5 before the x component is negated.
    const Vec3 n = TriangleNormal({0, 0, 0}, {0, 3, 0}, {3, 3, -4});
    EXPECT_NEAR(n.x, -0.8, 1e-15);
    EXPECT_NEAR(n.y, 0.0, 1e-15);
    EXPECT_NEAR(n.z, 0.6, 1e-15);
    std::mt19937 random(3);
    std::uniform_real_distribution<double> c(-100.0, 100.0);
    for (int t = 0; t < 100; ++t) {
        const float3d a{c(random), c(random), c(random)}, b{c(random), c(random), c(random)},
            d{c(random), c(random), c(random)};
        // Both routes must agree. TriangleNormal's cross product is the opposite of (b - a) x (d -
        // a), and negating x leaves (nx, -ny, -nz), which is that normal after the flip of y and
        // z.
        const Vec3 got = TriangleNormal(a, b, d), want = openGlNormal(a, b, d);
        EXPECT_NEAR(got.x, want.x, 1e-9);
        EXPECT_NEAR(got.y, want.y, 1e-9);
        EXPECT_NEAR(got.z, want.z, 1e-9);
    }
    // Collinear and coincident corners.
    EXPECT_EQ(TriangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2}), (Vec3{0.0, 0.0, 1.0}));
    // Here both edges are zero, while the rows around it have parallel edges of non-zero length.
    // Either way the cross product vanishes and the fixed normal (0, 0, 1) replaces a division by
    // zero.
    EXPECT_EQ(TriangleNormal({5, 5, 5}, {5, 5, 5}, {5, 5, 5}), (Vec3{0.0, 0.0, 1.0}));
    EXPECT_EQ(PlaneUnitNormal(0, 0, 0, 1, 1, 1, 3, 3, 3), (Vec3{0.0, 0.0, 1.0}));
}

TEST(SceneHelpersTest, QuadNormalIsTheMeanOfItsTwoTriangles) {
    // Corner c is lifted to z = 1, so the quad is not flat and its two triangles have different
    // normals. Their mean is not normalised again: its length here is about 0.95.
    const float3d a{0, 0, 0}, b{2, 0, 0}, c{2, 2, 1}, d{0, 2, 0};
    const Vec3 first = TriangleNormal(a, b, c), second = TriangleNormal(c, d, a), q = QuadNormal(a, b, c, d);
    EXPECT_DOUBLE_EQ(q.x, (first.x + second.x) / 2);
    EXPECT_DOUBLE_EQ(q.y, (first.y + second.y) / 2);
    EXPECT_DOUBLE_EQ(q.z, (first.z + second.z) / 2);
}

TEST(SceneHelpersTest, PlaneUnitNormalIsUnitAndCrossesTheTwoEdges) {
    // (P1 - P2) x (P3 - P2) with P2 the origin: x x y = z.
    const Vec3 n = PlaneUnitNormal(5, 0, 0, 0, 0, 0, 0, 7, 0);
    EXPECT_EQ(n, (Vec3{0.0, 0.0, 1.0}));
    const Vec3 m = PlaneUnitNormal(1, 2, 3, -4, 0, 2, 0.5, 9, -1);
    EXPECT_NEAR(std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), 1.0, 1e-15);
}

// The sign of the area decides, with y pointing up: the first triangle gives +1, the second -1. A
// triangle seen edge-on has area 0 and does not count as front-facing.
TEST(SceneHelpersTest, FrontFacingIsCounterClockwiseInTheWindow) {
    const float3d ccw[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const float3d cw[3] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}};
    const float3d line[3] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}};
    EXPECT_TRUE(IsFrontFacing(ccw));
    EXPECT_FALSE(IsFrontFacing(cw));
    EXPECT_FALSE(IsFrontFacing(line));
}

TEST(SceneHelpersTest, QuadAreaOfTheUnitSquareInEitherWindingIsOne) {
    const complex a{0, 0}, b{1, 0}, c{1, 1}, d{0, 1};
    EXPECT_DOUBLE_EQ(QuadArea(a, b, c, d), 1.0);
    // The reversed order has a signed area of -1, so the result must be the absolute value.
    EXPECT_DOUBLE_EQ(QuadArea(a, d, c, b), 1.0);
    EXPECT_DOUBLE_EQ(QuadArea({0, 0}, {4, 0}, {4, 3}, {0, 3}), 12.0);
}

} // namespace
} // namespace qv
