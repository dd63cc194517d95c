// Boreholes and the plan picture in the 3D scene: hole axes, shared scales, log points, column
// texture rows, tube corners and the plan picture's texture size.
#include "view3d/borehole_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

// Builds small boreholes by hand and compares the scene geometry derived from them with worked
// numbers. A hole is a collar position plus (depth, value) samples; its axis comes from the sample
// depths and two tilt angles, and log points are laid out along that axis. The shared scale is
// taken over a list of holes, while column rows come from (top, bottom) sample pairs. Tube corners
// and the plan texture size are checked on plain inputs, without a hole.
carotagedata hole(double x, double y, double collar, arofcomplexM curve) {
    carotagedata c;
    c.xplan = x;
    c.yplan = y;
    c.ztop = collar;
    c.curve = curve;
    c.shown = curve;
    return c;
}

// Compares component by component with an absolute tolerance. The default of 1e-12 suits
// coordinates of about 100, where neighbouring doubles lie some 1.4e-14 apart.
void expectNear(const Vec3& a, const Vec3& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

TEST(HoleAxis, VerticalAndInclinedHoles) {
    // Sample depths count from the collar: 3 + 2 = 5 at the top and 3 + 12 = 15 at the bottom.
    const carotagedata vertical = hole(100.0, 50.0, 3.0, {{2.0, 1.0}, {12.0, 5.0}});
    const BoreholeAxis v = HoleAxis(vertical);
    expectNear(v.top, {100.0, 50.0, 5.0});
    expectNear(v.bottom, {100.0, 50.0, 15.0});

    // Tilted 30 degrees towards -x over a 10 m span: 5 m back in x, 10 cos 30 down.
    carotagedata tilted = vertical;
    tilted.anglexz = 30.0;
    const BoreholeAxis t = HoleAxis(tilted);
    expectNear(t.bottom, {95.0, 50.0, 5.0 + 10.0 * std::sqrt(3.0) / 2.0});

    // With both tilts at 90 degrees the 10 m span is taken off x and off y in full, and nothing is
    // left to go down: (100 - 10, 50 - 10, 5).
    carotagedata both = vertical;
    both.anglexz = 90.0;
    both.angleyz = 90.0;
    const BoreholeAxis b = HoleAxis(both);
    expectNear(b.bottom, {90.0, 40.0, 5.0});

    // A hole without samples must still give an axis, of zero length; where it lies is left open
    // here.
    const BoreholeAxis empty = HoleAxis(hole(1.0, 2.0, 3.0, {}));
    expectNear(empty.top, empty.bottom);
}

TEST(SharedHoleScale, GroupAndKindWidenUnlessTheFlagIsTwoOrMore) {
    struct Case {
        int flag;
        int otherGroup;
        int otherKind;
        complex expected;
    } cases[] = {
        {0, 0, 0, {0.0, 20.0}}, {1, 0, 0, {0.0, 20.0}}, {2, 0, 0, {0.0, 10.0}},
        {0, 1, 0, {0.0, 10.0}}, // another group
        {0, 0, 1, {0.0, 10.0}}, // another kind
    };
    // The flag sits on the hole that is asked about. Ranges 0..10 and 5..20 join to 0..20, while
    // flag 2 keeps the hole's own 0..10.
    for (const Case& k : cases) {
        std::vector<carotagedata> list(2);
        list[0].valueRange = {0.0, 10.0};
        list[0].norming = k.flag;
        list[1].valueRange = {5.0, 20.0};
        list[1].dataindex = k.otherGroup;
        list[1].kind = k.otherKind;
        EXPECT_EQ(SharedHoleScale(list, 0), k.expected) << k.flag << " " << k.otherGroup << " " << k.otherKind;
    }
    // Asked from the other side, the second hole's lower end must also move, from 5 down to 0.
    std::vector<carotagedata> pair(2);
    pair[0].valueRange = {0.0, 10.0};
    pair[1].valueRange = {5.0, 20.0};
    EXPECT_EQ(SharedHoleScale(pair, 1), (complex{0.0, 20.0}));
}

TEST(LogPoints3D, MiddleOnTheAxisEndsHalfTheWidthAside) {
    // With a scale of 0..10 and a width of 4, value 0 lies 2 left of the axis, 5 on it and 10 lies
    // 2 right: x = 8, 10, 12.
    const carotagedata c = hole(10.0, 20.0, 0.0, {{0.0, 0.0}, {5.0, 5.0}, {10.0, 10.0}});
    const std::vector<Vec3> p = LogPoints3D(c, {0.0, 10.0}, 4.0);
    ASSERT_EQ(p.size(), 3u);
    expectNear(p[0], {8.0, 20.0, 0.0});
    expectNear(p[1], {10.0, 20.0, 5.0});
    expectNear(p[2], {12.0, 20.0, 10.0});

    // Zero-width scale: on the axis. Zero depth span or one sample: nothing to draw.
    const std::vector<Vec3> flat = LogPoints3D(c, {3.0, 3.0}, 4.0);
    ASSERT_EQ(flat.size(), 3u);
    // Compared exactly: with no scale width there is no offset to compute, and a division by the
    // width would give NaN or infinity.
    for (const Vec3& q : flat) EXPECT_EQ(q.x, 10.0);
    EXPECT_TRUE(LogPoints3D(hole(0, 0, 0, {{4.0, 1.0}, {4.0, 2.0}}), {0.0, 10.0}, 4.0).empty());
    EXPECT_TRUE(LogPoints3D(hole(0, 0, 0, {{4.0, 1.0}}), {0.0, 10.0}, 4.0).empty());
}

TEST(LogPoints3D, FollowsAnInclinedAxis) {
    // The value 5 is the middle of the scale, so no sideways offset mixes with the tilt: the 10 m
    // span goes wholly into -y and the depth stays at the collar's 1.
    carotagedata c = hole(0.0, 0.0, 1.0, {{0.0, 5.0}, {10.0, 5.0}});
    c.angleyz = 90.0;
    const std::vector<Vec3> p = LogPoints3D(c, {0.0, 10.0}, 2.0);
    ASSERT_EQ(p.size(), 2u);
    expectNear(p[1], {0.0, -10.0, 1.0});
}

TEST(ColumnLayerRows, RowsOfEachLayer) {
    // Display layout: (top, bottom) pairs; the second layer has no thickness.
    const carotagedata c = hole(0, 0, 0, {{0.0, 1.0}, {2.5, 1.0}, {2.5, 2.0}, {2.5, 2.0}, {2.5, 3.0}, {10.0, 3.0}});
    // 100 rows over 10 m make 10 rows per metre, so the boundary at 2.5 m falls on row 25.
    const std::vector<LayerRows> rows = ColumnLayerRows(c, 100);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].layer, 0u);
    EXPECT_EQ(rows[0].top, 0);
    EXPECT_EQ(rows[0].bottom, 25);
    // The index counts the layers of the curve, not the entries returned, so the skipped layer
    // leaves a gap from 0 to 2.
    EXPECT_EQ(rows[1].layer, 2u);
    EXPECT_EQ(rows[1].top, 25);
    EXPECT_EQ(rows[1].bottom, 100);
    // Two samples at one depth span no metres, so there is nothing to spread the rows over.
    EXPECT_TRUE(ColumnLayerRows(hole(0, 0, 0, {{3.0, 1.0}, {3.0, 1.0}}), 100).empty());
    EXPECT_TRUE(ColumnLayerRows(hole(0, 0, 0, {}), 100).empty());
}

TEST(TubeCorners, FifteenFacesOnACircle) {
    const Vec3 top{100.0, 50.0, 0.0}, bottom{100.0, 250.0, 0.0};
    const auto quads = TubeCorners(top, bottom, 10.0);
    ASSERT_EQ(quads.size(), 15u);
    // Corners run top, top at the next angle, bottom at the next angle, bottom. The axis lies
    // along y here, so the circle is in x and z, with steps of 24 degrees.
    expectNear(quads[0][0], {110.0, 50.0, 0.0});
    expectNear(quads[0][3], {110.0, 250.0, 0.0});
    const double a = 2.0 * std::numbers::pi / 15.0;
    expectNear(quads[0][1], {100.0 + 10.0 * std::cos(a), 50.0, 10.0 * std::sin(a)});
    expectNear(quads[0][2], {100.0 + 10.0 * std::cos(a), 250.0, 10.0 * std::sin(a)});
    // The last face closes the tube on the first corner.
    expectNear(quads[14][1], quads[0][0], 1e-9);
    for (const auto& q : quads)
        for (const Vec3& p : q) EXPECT_NEAR(std::hypot(p.x - 100.0, p.z), 10.0, 1e-9);
}

TEST(PlanTextureFor, PowerOfTwoSidesCappedAtTheDriverAnd4096) {
    struct Case {
        int w, h, maxTexture;
        int side, width, height;
    } cases[] = {
        {300, 200, 16384, 512, 300, 200},
        {512, 512, 16384, 512, 512, 512},
        {513, 10, 16384, 1024, 513, 10},
        {1, 1, 16384, 1, 1, 1},
        {10000, 5000, 16384, 4096, 4096, 2048}, // our own cap
        {3000, 1500, 2048, 2048, 2048, 1024},   // the driver's limit
        {3000, 1500, 3000, 2048, 2048, 1024},   // a limit that is no power of two
        {300, 200, 0, 512, 300, 200},           // unknown limit: our cap
        {0, 200, 4096, 0, 0, 0},
    };
    // The side is the power of two that holds the longer edge, and a picture too large is shrunk
    // in proportion: 10000 x 5000 at side 4096 becomes 4096 x 2048.
    for (const Case& c : cases) {
        const PlanTextureSize t = PlanTextureFor(c.w, c.h, c.maxTexture);
        EXPECT_EQ(t.side, c.side) << c.w << "x" << c.h;
        EXPECT_EQ(t.width, c.width) << c.w << "x" << c.h;
        EXPECT_EQ(t.height, c.height) << c.w << "x" << c.h;
    }
    // The texture coordinates are the filled part of the square: 300 / 512 = 0.586 and 200 / 512 =
    // 0.391.
    const PlanTextureSize t = PlanTextureFor(300, 200, 16384);
    EXPECT_NEAR(t.u, 0.586, 5e-4);
    EXPECT_NEAR(t.v, 0.391, 5e-4);
}

} // namespace
} // namespace qv
