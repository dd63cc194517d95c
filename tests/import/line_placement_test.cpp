// The placement rule of the "2D to 3D converter", shared by its preview and the text data reader:
// directions, the end from an angle, the rounding of a later line's start, and the switch between
// the line's own track and the straight line, against hand-worked positions.
#include "import/line_geometry.h"
#include "import/line_placement.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(LinePlacement, AzimuthQuadrants) {
    struct Case {
        double dx, dy, degrees;
    };
    const double wsw = -180.0 + std::atan(std::tan(22.5 * M_PI / 180)) * 180 / M_PI;
    const Case cases[] = {{0, 0, 0},         {0, 5, 90},          {0, -5, -90},   {100, 0, 0}, {1, 1, 45},
                          {-1, 0, 180},      {-1, 1, 135},        {-1, -1, -135},
                          // West-south-west and west-north-west.
                          {-std::cos(22.5 * M_PI / 180), -std::sin(22.5 * M_PI / 180), wsw},
                          {-std::cos(22.5 * M_PI / 180), std::sin(22.5 * M_PI / 180), 157.5}};
    for (const Case& c : cases) EXPECT_NEAR(AzimuthDeg(c.dx, c.dy), c.degrees, 1e-9) << c.dx << " " << c.dy;
    EXPECT_NEAR(wsw, -157.5, 1e-9);
}

LinePlacementDialog straight() {
    LinePlacementDialog d;
    d.line1 = "0";
    d.line2 = "100";
    d.x1 = "0";
    d.y1 = "0";
    d.x2 = "100";
    d.y2 = "0";
    d.xRange = {0, 100};
    return d;
}

TEST(LinePlacement, StraightAndAngleModes) {
    LinePlacementDialog d = straight();
    LinePlacement p;
    std::string reason;
    ASSERT_TRUE(ReadLinePlacement(d, p, reason));
    EXPECT_EQ(p.mode, LinePlacement::Mode::Straight);
    EXPECT_EQ(p.place(25, 7), (complex{25, 0}));
    // The angle box with A = 90: the end goes to (0, Line2 - Line1).
    d.useAngle = true;
    d.angle = "90";
    ASSERT_TRUE(ReadLinePlacement(d, p, reason));
    EXPECT_NEAR(p.end.re, 0.0, 1e-12);
    EXPECT_NEAR(p.end.im, 100.0, 1e-12);
    EXPECT_NEAR(p.place(25, 0).im, 25.0, 1e-12);
    // An angle that is no direction is refused, not replaced by the typed end.
    for (const char* angle : {"north", "", "nan", "1e308", "361"}) {
        d.angle = angle;
        EXPECT_FALSE(ReadLinePlacement(d, p, reason)) << angle;
        EXPECT_EQ(reason, "\"A=\" takes a direction in degrees from -360 to 360; \"" + std::string(angle) + "\" is not one");
    }
    d.angle = "-360";
    EXPECT_TRUE(ReadLinePlacement(d, p, reason));
}

TEST(LinePlacement, ALaterLineSnapsItsStartToTheStepFromTheFirstLinesStart) {
    // Anchor (0, 0); the line runs along x at y = 10, the anchor's foot on it is (0, 10); the start
    // at x = 7 lies 7 m past the foot and moves to the nearest multiple of 5 on its side: x = 5.
    LinePlacementDialog d = straight();
    d.useAngle = true;
    d.angle = "0";
    d.roundUp = "5";
    d.x1 = "7";
    d.y1 = "10";
    d.lineNumber = 1;
    d.hasAnchor = true;
    d.anchor = {0, 0};
    LinePlacement p;
    std::string reason;
    ASSERT_TRUE(ReadLinePlacement(d, p, reason));
    EXPECT_NEAR(p.start.re, 5.0, 1e-12);
    EXPECT_NEAR(p.start.im, 10.0, 1e-12);
    EXPECT_NEAR(p.end.re, 105.0, 1e-12);
    // The first line, a step out of range, or no anchor: no snapping.
    for (auto change : {+[](LinePlacementDialog& x) { x.lineNumber = 0; }, +[](LinePlacementDialog& x) { x.roundUp = "0.1"; },
                        +[](LinePlacementDialog& x) { x.hasAnchor = false; }}) {
        LinePlacementDialog e = d;
        change(e);
        ASSERT_TRUE(ReadLinePlacement(e, p, reason));
        EXPECT_EQ(p.start, (complex{7, 10}));
    }
}

TEST(LinePlacement, TheTrackHoldsUntilAFieldDiffersFromIt) {
    LinePlacementDialog d = straight();
    d.track = {0, 0, 30, 0, 30, 10};
    d.xRange = {0, 40};
    d.x1 = "0";
    d.y1 = "0";
    d.x2 = "30";
    d.y2 = "10";
    LinePlacement p;
    std::string reason;
    ASSERT_TRUE(ReadLinePlacement(d, p, reason));
    EXPECT_EQ(p.mode, LinePlacement::Mode::Track);
    // 35 of 0..40 is 7/8 of the track's 40 m: (30, 5); beyond the end distance: the track's end.
    EXPECT_NEAR(p.place(35, 0).re, 30.0, 1e-12);
    EXPECT_NEAR(p.place(35, 0).im, 5.0, 1e-12);
    EXPECT_EQ(p.place(60, 0), (complex{30, 10}));
    // One digit of X1 edited: the straight line from (1, 0) to (30, 10) over Line1..Line2.
    d.x1 = "1";
    ASSERT_TRUE(ReadLinePlacement(d, p, reason));
    EXPECT_EQ(p.mode, LinePlacement::Mode::Straight);
    EXPECT_NEAR(p.place(50, 0).re, 15.5, 1e-12);
    EXPECT_NEAR(p.place(50, 0).im, 5.0, 1e-12);
}

TEST(LinePlacement, FieldsThatCannotPlaceTheLineAreRefused) {
    struct Case {
        void (*change)(LinePlacementDialog&);
        const char* reason;
    };
    const Case cases[] = {
        {[](LinePlacementDialog& d) { d.x2 = "abc"; }, "X2 is not a number"},
        {[](LinePlacementDialog& d) { d.line1 = ""; }, "Line1 is not a number"},
        {[](LinePlacementDialog& d) { d.line2 = "0"; }, "Line1 equals Line2"},
    };
    for (const Case& c : cases) {
        LinePlacementDialog d = straight();
        c.change(d);
        LinePlacement p;
        std::string reason;
        EXPECT_FALSE(ReadLinePlacement(d, p, reason));
        EXPECT_NE(reason.find(c.reason), std::string::npos) << reason;
        // "Keep as is" needs no field.
        d.keepAsIs = true;
        ASSERT_TRUE(ReadLinePlacement(d, p, reason));
        EXPECT_EQ(p.place(3, 4), (complex{3, 4}));
    }
}

} // namespace
} // namespace qv
