// Guards the placement geometry of 2-D lines: the point at a fraction of a polyline (ends, inner
// segments, beyond the end, degenerate polylines), the foot of a perpendicular on an infinite
// line (also beyond the segment and for coinciding points), and the quadrant rules of AzimuthDeg.
#include "import/line_geometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

TEST(PolylinePointAtFraction, Fractions) {
    const arofcomplexM bend{{0, 0}, {10, 0}, {10, 10}};
    struct Case {
        arofcomplexM line;
        double t;
        complex expected; ///< (99, 99) = p left unchanged
    };
    const Case cases[] = {
        {bend, 0.75, {10, 5}},
        {bend, 0.0, {0, 0}},
        {bend, 1.0, {10, 10}},
        {bend, 0.25, {5, 0}},
        {bend, 0.5, {10, 0}},
        {bend, 1.0 + 5e-8, {10, 10.000001}}, // within 1e-7 of the end: extrapolated on the last segment
        {bend, 1.5, {99, 99}},
        {bend, -0.5, {-10, 0}}, // before the start: extrapolated on the first segment
        {{{0, 0}}, 0.5, {99, 99}},
        {{}, 0.5, {99, 99}},
        {{{3, 3}, {3, 3}}, 0.0, {99, 99}}, // no length
    };
    for (const Case& c : cases) {
        complex p{99, 99};
        PolylinePointAtFraction(c.line, p, c.t);
        EXPECT_NEAR(p.re, c.expected.re, 1e-9) << c.t;
        EXPECT_NEAR(p.im, c.expected.im, 1e-9) << c.t;
    }
}

TEST(ProjectPointOnLine, FootOnTheInfiniteLine) {
    struct Case {
        complex a, b, q, foot;
    };
    const Case cases[] = {
        {{0, 0}, {10, 0}, {5, 5}, {5, 0}},
        {{0, 0}, {1, 1}, {5, 5}, {5, 5}},
        {{0, 0}, {1, 1}, {2, 0}, {1, 1}},
        {{0, 0}, {10, 0}, {-7, 3}, {-7, 0}}, // beyond the segment
        {{1000, 2000}, {1003, 2004}, {1000, 2005}, {1002.4, 2003.2}},
        {{4, 4}, {4, 4}, {0, 0}, {4, 4}}, // coinciding points: the foot is a
    };
    for (const Case& c : cases) {
        complex f{};
        ProjectPointOnLine(c.a, c.b, c.q, f);
        EXPECT_NEAR(f.re, c.foot.re, 1e-7);
        EXPECT_NEAR(f.im, c.foot.im, 1e-7);
        complex g{};
        FootOfPerpendicular(c.q, c.a, c.b, g);
        EXPECT_NEAR(g.re, c.foot.re, 1e-7);
        EXPECT_NEAR(g.im, c.foot.im, 1e-7);
    }
}

TEST(AzimuthDeg, Quadrants) {
    const double w = std::atan(0.5) * 180.0 / std::numbers::pi; // 26.565...
    struct Case {
        double dx, dy, deg;
    };
    const Case cases[] = {
        {0, 0, 0},        {1, 0, 0},           {0, 1, 90},          {0, -1, -90},    {-1, 0, 180},
        {1, 1, 45},       {-1, 1, 135},        {-1, -1, -135},      {1, -1, -45},
        {-2, -1, -180 + w}, // west-south-west, near -157.5
        {-2, 1, 180 - w},   // west-north-west, near 157.5
    };
    for (const Case& c : cases) EXPECT_NEAR(AzimuthDeg(c.dx, c.dy), c.deg, 1e-12) << c.dx << " " << c.dy;
}

TEST(LinePlacement, EndFromAngleAndSnappedStart) {
    const complex north = LineEndFromAngle({3, 4}, 100, 90);
    EXPECT_NEAR(north.re, 3, 1e-12);
    EXPECT_NEAR(north.im, 104, 1e-12);
    const complex west = LineEndFromAngle({0, 0}, 10, 180);
    EXPECT_NEAR(west.re, -10, 1e-12);
    EXPECT_NEAR(west.im, 0, 1e-12);

    // Reference (0, 0), lines along y = 10: the start moves to a whole multiple of the step from
    // the foot (0, 10) and stays on its own side of it.
    struct Case {
        complex start;
        double angle;
        double step;
        complex expected;
    };
    const Case cases[] = {
        {{7, 10}, 0, 5, {5, 10}},     {{-7, 10}, 0, 5, {-5, 10}},  {{12.4, 10}, 0, 5, {10, 10}},
        {{7, 10}, 180, 5, {5, 10}},   {{-7, 10}, 180, 5, {-5, 10}}, {{2, 10}, 0, 5, {0, 10}},
        {{0, 10}, 0, 5, {0, 10}},     {{8, 10}, 0, 0.5, {8, 10}},
    };
    for (const Case& c : cases) {
        const complex end = LineEndFromAngle(c.start, 30, c.angle);
        const complex s = SnapLineStart(c.start, end, {0, 0}, c.angle, c.step);
        EXPECT_NEAR(s.re, c.expected.re, 1e-9) << c.start.re << " " << c.angle;
        EXPECT_NEAR(s.im, c.expected.im, 1e-9) << c.start.re << " " << c.angle;
    }
}

} // namespace
} // namespace qv
