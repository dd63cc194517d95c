// Guards the 3D chart's geometry: projection against Mesa's GLU on random matrices, the axes'
// value-to-pixel conversions (ends, rounding, orientation, equal scale), the view's matrices (the
// unturned view keeps canvas pixels, turns go about the box centre, zoom and offsets), the
// analysis of the view direction that the model passes walk by, and the axis ticks.
#include "view3d/chart3d_geometry.h"

#include "tests/view3d/view3d_fixtures.h"

#include <GL/glu.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace qv {
namespace {

// Follows the chart's geometry from axis ranges to window pixels. LayoutChart3D fits the ranges
// into a box and gives each axis its mapping; MakeSceneProjection turns that layout and the view
// options into matrices; ProjectPoint and AnalyseView then work from those matrices. Vertices
// carry negated canvas y and depth, so tests that think in canvas pixels go through the helper
// picture, which applies the signs and flips the window rows back. Projection is compared with
// GLU, the other parts with values worked out by hand.
TEST(Chart3DGeometryTest, ProjectPointMatchesGluProjectOnRandomMatrices) {
    // The fixed seed repeats the same matrices in each run, so a reported trial number can be
    // looked up again.
    std::mt19937 random(2024);
    std::uniform_real_distribution<double> entry(-2.0, 2.0), coordinate(-50.0, 50.0);
    std::uniform_int_distribution<int> origin(-100, 100), size(1, 2000);
    int compared = 0;
    for (int trial = 0; trial < 500; ++trial) {
        SceneProjection s;
        for (double& m : s.modelView) m = entry(random);
        for (double& m : s.projection) m = entry(random);
        s.viewport = {origin(random), origin(random), size(random), size(random)};
        const float3d p{coordinate(random), coordinate(random), coordinate(random), 0.0, 0};
        std::array<double, 3> ours{};
        GLdouble wx, wy, wz;
        const GLint viewport[4] = {s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]};
        const bool theirs = gluProject(p.x, p.y, p.z, s.modelView.data(), s.projection.data(), viewport, &wx, &wy, &wz) ==
                            GL_TRUE;
        // The refusals have to agree too, not just the coordinates. If GLU refuses the point, its
        // outputs are not set and the trial ends here.
        ASSERT_EQ(ProjectPoint(s, p, ours), theirs);
        if (!theirs) continue;
        // Random matrices can bring the clip w close to 0 and send window coordinates very far
        // out, where a fixed tolerance would fail on rounding alone. At 1e6 the allowed error is
        // 1e-3.
        const double scale = std::max({1.0, std::abs(wx), std::abs(wy), std::abs(wz)});
        EXPECT_NEAR(ours[0], wx, 1e-9 * scale) << trial;
        EXPECT_NEAR(ours[1], wy, 1e-9 * scale) << trial;
        EXPECT_NEAR(ours[2], wz, 1e-9 * scale) << trial;
        ++compared;
    }
    // Keeps the test from passing with nearly all trials skipped.
    EXPECT_GT(compared, 490);
}

TEST(Chart3DGeometryTest, PointAtInfinityIsRefusedAndLeavesTheOutput) {
    SceneProjection s;
    s.projection.fill(0.0); // clip w = 0 for every point
    // Recognisable values, so that a partial write before the refusal would show.
    std::array<double, 3> out{7.0, 8.0, 9.0};
    EXPECT_FALSE(ProjectPoint(s, float3d{1, 2, 3, 0, 0}, out));
    EXPECT_EQ(out, (std::array<double, 3>{7.0, 8.0, 9.0}));
    std::array<double, 2> window{5.0, 6.0};
    // The depth version has no success flag: it returns 0 for such a point and leaves the window
    // position as it was.
    EXPECT_EQ(ProjectDepth(s, float3d{1, 2, 3, 0, 0}, window), 0.0);
    EXPECT_EQ(window, (std::array<double, 2>{5.0, 6.0}));
}

TEST(Chart3DGeometryTest, AxisEndsGoToTheirPixelsAndIntegersAreTheRoundedReals) {
    // A plain axis, one whose pixels run backwards, and a narrow range on a large offset, where
    // rounding errors weigh most. On the first, 400 pixels over 100 units give 4 per unit, so
    // value 10 lands on 40 + 30 * 4 = 160.
    const AxisMapping axes[] = {{-20.0, 80.0, 40.0, 440.0}, {0.0, 35.5, 370.0, 30.0}, {1e5, 1e5 + 3.0, 0.0, 777.0}};
    for (const AxisMapping& a : axes) {
        EXPECT_DOUBLE_EQ(a.Position(a.Minimum), a.FirstPixel);
        EXPECT_DOUBLE_EQ(a.Position(a.Maximum), a.LastPixel);
        // Goes a quarter of the range past both ends, so values off the axis are held to the same
        // rounding.
        for (double f = -0.25; f <= 1.25; f += 0.01) {
            const double v = a.Minimum + f * (a.Maximum - a.Minimum);
            // lround takes halves away from zero, -2.5 to -3, whereas a plain cast would cut
            // towards zero and shift pixels left of the origin.
            EXPECT_EQ(a.IntPosition(v), static_cast<int>(std::lround(a.Position(v))));
        }
    }
    const AxisMapping flat{5.0, 5.0, 10.0, 30.0};
    EXPECT_DOUBLE_EQ(flat.Position(5.0), 20.0) << "zero width maps to the middle";
    EXPECT_DOUBLE_EQ(flat.PixelsPerUnit(), 0.0);
}

TEST(Chart3DGeometryTest, LayoutPutsEachAxisAcrossTheBoxInItsDirection) {
    // Order left, top, right, bottom: the box ends at 600 - 30 = 570 and 400 - 40 = 360.
    const Chart3DMargins m{10, 20, 30, 40};
    const Chart3DLayout l = LayoutChart3D(600, 400, m, {0.0, 100.0, false}, {-5.0, 45.0, false}, {10.0, 60.0, false}, false);
    EXPECT_DOUBLE_EQ(l.left, 10.0);
    EXPECT_DOUBLE_EQ(l.right, 570.0);
    EXPECT_DOUBLE_EQ(l.top, 20.0);
    EXPECT_DOUBLE_EQ(l.bottom, 360.0);
    EXPECT_DOUBLE_EQ(l.depth, 560.0) << "as deep as it is wide";
    EXPECT_DOUBLE_EQ(l.axes.Bottom.Position(0.0), l.left);
    EXPECT_DOUBLE_EQ(l.axes.Bottom.Position(100.0), l.right);
    EXPECT_DOUBLE_EQ(l.axes.Left.Position(-5.0), l.bottom) << "minimum at the bottom";
    EXPECT_DOUBLE_EQ(l.axes.Left.Position(45.0), l.top);
    EXPECT_DOUBLE_EQ(l.axes.Depth.Position(10.0), 0.0) << "minimum in front";
    EXPECT_DOUBLE_EQ(l.axes.Depth.Position(60.0), l.depth);
    EXPECT_TRUE(l.hasPlotWidth());

    // Inverted axes and a range given the wrong way round.
    const Chart3DLayout inv = LayoutChart3D(600, 400, m, {100.0, 0.0, true}, {-5.0, 45.0, true}, {10.0, 60.0, true}, false);
    // The range was given as 100 to 0 but comes out sorted; the direction is set by the flag
    // alone, which puts the minimum on the right.
    EXPECT_DOUBLE_EQ(inv.axes.Bottom.Minimum, 0.0);
    EXPECT_DOUBLE_EQ(inv.axes.Bottom.Position(0.0), inv.right);
    EXPECT_DOUBLE_EQ(inv.axes.Left.Position(-5.0), inv.top) << "depths downwards";
    EXPECT_DOUBLE_EQ(inv.axes.Depth.Position(10.0), inv.depth);

    // Margins of 10 and 30 use up all 40 pixels, and a width of zero already counts as no plot.
    EXPECT_FALSE(LayoutChart3D(40, 400, m, {}, {}, {}, false).hasPlotWidth()) << "margins wider than the picture";
}

TEST(Chart3DGeometryTest, EqualScaleGivesEqualPixelsPerMetreOnAllAxes) {
    // These margins leave 800 - 80 = 720 pixels across and 600 - 70 = 530 down; the depth may also
    // take 720.
    const Chart3DMargins m{40, 30, 40, 40};
    struct Ranges {
        AxisRange x, z, y;
    };
    // A different axis limits the scale in each case. First x: 720 / 200 = 3.6 pixels per metre
    // against 17.7 and 6. Then the vertical: 530 / 80 = 6.6 against 36 and 144. Last the depth:
    // 720 / 400 = 1.8 against 14.4 and 10.6.
    const Ranges cases[] = {{{0, 200}, {0, 30}, {0, 120}}, {{-10, 10}, {0, 80}, {0, 5}}, {{0, 50}, {0, 50}, {0, 400}}};
    for (const Ranges& r : cases) {
        const Chart3DLayout l = LayoutChart3D(800, 600, m, r.x, r.z, r.y, true);
        const double sx = std::abs(l.axes.Bottom.PixelsPerUnit()), sz = std::abs(l.axes.Left.PixelsPerUnit()),
                     sy = std::abs(l.axes.Depth.PixelsPerUnit());
        EXPECT_NEAR(sx, sz, 1e-12);
        EXPECT_NEAR(sx, sy, 1e-12);
        // The largest scale that fits: one axis fills its room.
        const bool fills = std::abs(l.right - l.left - 720.0) < 1e-9 || std::abs(l.bottom - l.top - 530.0) < 1e-9 ||
                           std::abs(l.depth - 720.0) < 1e-9;
        EXPECT_TRUE(fills);
        EXPECT_LE(l.right - l.left, 720.0 + 1e-9);
        EXPECT_LE(l.bottom - l.top, 530.0 + 1e-9);
        // Centred in the plot rectangle.
        EXPECT_NEAR((l.left + l.right) / 2, 400.0, 1e-9);
        // The plot rectangle runs from 30 to 560 down the picture, so its middle is 295, not the
        // 300 of the whole picture.
        EXPECT_NEAR((l.top + l.bottom) / 2, 295.0, 1e-9);
    }
}

/// Picture position (y down) and depth of a canvas point.
std::array<double, 3> picture(const SceneProjection& s, double x, double y, double z) {
    std::array<double, 3> w{};
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(ProjectPoint(s, float3d{x, -y, -z, 0, 0}, w));
    // Window rows count from the bottom; taking them from the viewport height gives rows from the
    // top, as on the canvas.
    w[1] = s.viewport[3] - w[1];
    return w;
}

TEST(Chart3DGeometryTest, TheUnturnedViewKeepsCanvasPixelsAndTurnsGoAboutTheBoxCentre) {
    // Without margins the box fills the whole picture, so its centre is (200, 150) and canvas
    // pixels can be compared directly.
    const Chart3DLayout l = LayoutChart3D(400, 300, Chart3DMargins{0, 0, 0, 0}, {}, {}, {}, false);
    const SceneProjection flat = MakeSceneProjection(l, View3DOptions{});
    for (auto [x, y] : {std::pair{0.0, 0.0}, {123.0, 45.0}, {399.0, 299.0}}) {
        const auto w = picture(flat, x, y, 0.0);
        EXPECT_NEAR(w[0], x, 1e-9);
        EXPECT_NEAR(w[1], y, 1e-9);
    }
    // Smaller window depth means nearer, which the later front and back checks rely on.
    EXPECT_LT(picture(flat, 10, 10, 0)[2], picture(flat, 10, 10, 100)[2]) << "farther is deeper";

    View3DOptions turned;
    turned.Rotation = 180.0;
    const SceneProjection back = MakeSceneProjection(l, turned);
    const double cx = 200.0, cy = 150.0, cz = l.depth / 2;
    const auto centre = picture(back, cx, cy, cz);
    EXPECT_NEAR(centre[0], cx, 1e-9);
    EXPECT_NEAR(centre[1], cy, 1e-9);
    const auto left = picture(back, 100.0, cy, cz);
    // The point lies 100 left of the centre at 200, so after half a turn it lies 100 to the right.
    EXPECT_NEAR(left[0], 300.0, 1e-9) << "half a turn mirrors about the centre";
    EXPECT_GT(picture(back, 10, 10, 0)[2], picture(back, 10, 10, 100)[2]) << "the front is now behind";

    View3DOptions above;
    above.Elevation = 90.0;
    const SceneProjection top = MakeSceneProjection(l, above);
    EXPECT_LT(picture(top, cx, cy, l.depth)[1], picture(top, cx, cy, 0.0)[1]) << "the far side goes up";
    EXPECT_LT(picture(top, cx, 0.0, cz)[2], picture(top, cx, 300.0, cz)[2]) << "the top is nearest";

    View3DOptions zoomed;
    zoomed.Zoom = 50;
    zoomed.HorizOffset = 20;
    zoomed.VertOffset = -10;
    const SceneProjection z = MakeSceneProjection(l, zoomed);
    const auto corner = picture(z, 0.0, 0.0, cz);
    // Zoom is a percentage about the centre: the corner 200 left and 150 above it moves to 100 and
    // 75. The offsets are added afterwards in whole pixels, unscaled, giving (120, 65).
    EXPECT_NEAR(corner[0], cx - 100.0 + 20.0, 1e-9);
    EXPECT_NEAR(corner[1], cy - 75.0 - 10.0, 1e-9);
}

TEST(Chart3DGeometryTest, ModelPointsGoToTheirAxesWithTheVertexSigns) {
    const Chart3DLayout l = LayoutChart3D(500, 400, Chart3DMargins{}, {0, 10}, {0, 5, true}, {0, 20}, false);
    // Model y goes to the depth axis and model z to the vertical one. The vertical range is
    // inverted, so z = 0 lies at the top of the box.
    const float3d c = ModelToChartPoint(l.axes, float3d{10.0, 20.0, 0.0, 9.0, 4});
    EXPECT_DOUBLE_EQ(c.x, l.right);
    EXPECT_DOUBLE_EQ(c.y, -l.top);
    EXPECT_DOUBLE_EQ(c.z, -l.depth);
    // The incoming 9 and 4 must not be carried over: the chart point starts with a clean w and
    // node.
    EXPECT_EQ(c.w, 0.0);
    EXPECT_EQ(c.node, 0);
}

TEST(Chart3DGeometryTest, TurningHalfRoundFlipsTheFaceOrderAndTheWalkOfEachHorizontalAxis) {
    const arararoffloat3dM nodes = test::regularNodes({0, 10, 20, 30}, {0, 10, 20}, {0, 5, 10});
    // Equal scale keeps the 30 m side longer than the 20 m side in pixels as well, which the check
    // on the first face needs.
    const Chart3DLayout l = LayoutChart3D(600, 500, Chart3DMargins{}, {0, 30}, {0, 10, true}, {0, 20}, true);
    View3DOptions v;
    v.Elevation = 20.0;
    v.Rotation = 45.0;
    const SceneViewAnalysis a = AnalyseView(nodes, l.axes, MakeSceneProjection(l, v));
    v.Rotation = 225.0;
    const SceneViewAnalysis b = AnalyseView(nodes, l.axes, MakeSceneProjection(l, v));
    for (int axis : {0, 1}) {
        // Half a turn swaps near and far along both horizontal axes, so their walks must reverse.
        EXPECT_EQ(a.step[axis], -b.step[axis]) << axis;
        EXPECT_NE(a.start[axis], b.start[axis]) << axis;
    }
    EXPECT_EQ(a.step[2], b.step[2]) << "the view from above keeps the vertical walk";
    // At 45 degrees the first i and first j faces are near, so both walks start at the last nodes;
    // seen from above the bottom is far, so the vertical walk starts there too.
    EXPECT_EQ(a.start, (std::array<int, 3>{3, 2, 2}));
    EXPECT_EQ(a.step, (std::array<int, 3>{-1, -1, -1}));
    // Start plus step lands on an end cell in either direction. On the first axis, with 4 nodes
    // and 3 cells, 3 - 1 = 2 is the last cell and -1 + 1 = 0 the first.
    EXPECT_EQ(b.start, (std::array<int, 3>{-1, -1, 2}));
    EXPECT_EQ(b.step, (std::array<int, 3>{1, 1, -1}));
    // The nearest of the side faces: first i and first j at 45 degrees, last i and last j at 225.
    auto rank = [](const SceneViewAnalysis& s, int face) {
        // The place in FaceOrder, smaller being nearer. A face missing from the list would get the
        // length of the list and rank behind those present.
        return std::find(s.FaceOrder.begin(), s.FaceOrder.end(), face) - s.FaceOrder.begin();
    };
    // Faces 1 and 3 lie at opposite ends of one horizontal axis, 0 and 2 at the ends of the other,
    // so each pair has to swap when the view turns half round.
    EXPECT_LT(rank(a, 1), rank(a, 3));
    EXPECT_LT(rank(a, 0), rank(a, 2));
    EXPECT_GT(rank(b, 1), rank(b, 3));
    EXPECT_GT(rank(b, 0), rank(b, 2));
    EXPECT_EQ(a.FaceOrder[0], 1) << "the long side turned towards the viewer";
    EXPECT_EQ(b.FaceOrder[0], 3);
}

TEST(Chart3DGeometryTest, TicksAreRoundStepsInsideTheRange) {
    struct TickCase {
        double lo, hi, pixels;
        arofdoubleM expected;
    };
    // With 70 pixels wanted per tick, 500 pixels hold about 7 steps; 100 / 7 = 14 goes up to the
    // round step 20. In the third case 0.48 / 5 = 0.096 becomes 0.1, and the ticks start at 0.2,
    // the first multiple inside the range.
    const TickCase cases[] = {
        {0.0, 100.0, 500.0, {0, 20, 40, 60, 80, 100}},
        {-3.0, 7.0, 700.0, {-3, -2, -1, 0, 1, 2, 3, 4, 5, 6, 7}},
        {0.13, 0.61, 350.0, {0.2, 0.3, 0.4, 0.5, 0.6}},
        {100.0, 0.0, 500.0, {0, 20, 40, 60, 80, 100}},
        {5.0, 5.0, 500.0, {}},
        {0.0, 1e30, 0.0, {}},
    };
    for (const TickCase& c : cases) {
        const arofdoubleM t = AxisTickValues(c.lo, c.hi, c.pixels, 70.0);
        // Fatal on purpose: the loop below indexes the expected list by the size of the result.
        ASSERT_EQ(t.size(), c.expected.size()) << c.lo << ".." << c.hi;
        // Multiples of 0.1 have no exact double, so the values are compared with a tolerance.
        for (std::size_t i = 0; i < t.size(); ++i) EXPECT_NEAR(t[i], c.expected[i], 1e-12);
    }
}

} // namespace
} // namespace qv
