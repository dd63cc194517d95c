// Borehole columns on a section: edges from the width in per cent of the range shown, value limits
// shared by logs of one group in view, log points (turned about the top and closed along the axis
// when inclined, against the rotation written out by hand), and what a depth finds in a column.
#include "layout/borehole_columns.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

carotagedata log(double xsec, double vmin, double vmax, int dataindex = 0, int norming = 0) {
    carotagedata c;
    c.kind = 0;
    c.xsec = xsec;
    c.widthpct = 2.0;
    c.valueRange = {vmin, vmax};
    c.dataindex = dataindex;
    c.norming = norming;
    c.onsection = true;
    return c;
}

TEST(BoreholeColumns, TwoPerCentOfFiveHundredMetresIsTenMetresEachSide) {
    carotagedata c = log(120, 0, 1);
    SetColumnEdges(c, -100, 400);
    EXPECT_DOUBLE_EQ(c.colEdges.re, 110);
    EXPECT_DOUBLE_EQ(c.colEdges.im, 130);
    SetColumnEdges(c, 400, -100); // limits in either order
    EXPECT_DOUBLE_EQ(c.colEdges.im, 130);
}

TEST(BoreholeColumns, LimitsAreSharedByLogsOfOneGroupInView) {
    const arcar list{log(10, 1, 5), log(20, 2, 9), log(30, 0, 50, 1), log(900, -7, 70), log(40, 3, 4, 0, 2)};
    struct Case {
        std::size_t j;
        bool sameKind;
        complex want;
    } cases[] = {
        {0, true, {1, 9}},  // the other log of group 0 in view; group 1 and the one outside do not count
        {1, true, {1, 9}},  // the larger maximum is the right edge of both
        {2, true, {0, 50}}, // alone in its group
        {4, true, {3, 4}},  // norming 2 keeps its own range
    };
    for (const Case& k : cases) {
        const complex got = ColumnValueLimits(list, k.j, 0, 100, k.sameKind);
        EXPECT_EQ(got.re, k.want.re) << k.j;
        EXPECT_EQ(got.im, k.want.im) << k.j;
    }
    // In the editor only logs widen the limits, whatever the kind of the borehole drawn.
    arcar mixed{log(10, 1, 5), log(20, -3, 30)};
    mixed[0].kind = 1;
    EXPECT_EQ(ColumnValueLimits(mixed, 0, 0, 100, false).re, -3);
    EXPECT_EQ(ColumnValueLimits(mixed, 0, 0, 100, true).re, 1);
}

TEST(BoreholeColumns, LogPointsSpanTheColumnAndTurnAboutTheTop) {
    carotagedata c = log(100, 0, 10);
    c.shown = {{0, 0}, {5, 10}, {10, 5}};
    SetColumnEdges(c, 0, 500); // 90 .. 110
    const complex limits{0, 10};
    const arofcomplexM upright = LogCurvePoints(c, limits, 3);
    ASSERT_EQ(upright.size(), 3u);
    EXPECT_DOUBLE_EQ(upright[0].re, 90); // low limit on the left edge
    EXPECT_DOUBLE_EQ(upright[1].re, 110);
    EXPECT_DOUBLE_EQ(upright[2].re, 100);
    EXPECT_DOUBLE_EQ(upright[2].im, 13); // depth below the surface

    c.angle = 123456789; // the marker of an angle not given draws upright
    EXPECT_EQ(LogCurvePoints(c, limits, 3).size(), 3u);

    c.angle = 30;
    const arofcomplexM turned = LogCurvePoints(c, limits, 3);
    ASSERT_EQ(turned.size(), 6u) << "three closing points";
    const double t = std::numbers::pi / 6;
    // Sample 1: offset +10 at depth 5.
    EXPECT_NEAR(turned[1].re, 100 + 10 * std::cos(t) - 5 * std::sin(t), 1e-12);
    EXPECT_NEAR(turned[1].im, 3 + 10 * std::sin(t) + 5 * std::cos(t), 1e-12);
    // Back along the axis: last depth, first depth, then the first point again.
    EXPECT_NEAR(turned[3].re, 100 - 10 * std::sin(t), 1e-12);
    EXPECT_NEAR(turned[3].im, 3 + 10 * std::cos(t), 1e-12);
    EXPECT_NEAR(turned[4].re, 100, 1e-12);
    EXPECT_NEAR(turned[4].im, 3, 1e-12);
    EXPECT_EQ(turned[5].re, turned[0].re);
    EXPECT_EQ(turned[5].im, turned[0].im);

    c.shown.resize(1); // a single sample is not closed, and a flat range stands on the axis
    const arofcomplexM one = LogCurvePoints(c, {4, 4}, 0);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_NEAR(one[0].re, 100, 1e-12);
}

TEST(BoreholeColumns, DepthsFindTheirLayerValueAndColour) {
    carotagedata c;
    c.kind = 2;
    c.depths = {2, 5, 9};
    c.thick = {2, 3, 4};
    c.names = {"clay", "sand", "granite"};
    c.colors = {1, 2, 3};
    c.patterns = {0, 0, 0};
    ToDisplayLayout(c); // 0 2 2 5 5 9
    struct Case {
        double d;
        int segment;
        const char* hint;
    } cases[] = {{1, 0, "clay H = 2"}, {2, 0, "clay H = 2"}, {3, 2, "sand H = 3"}, {9, 4, "granite H = 4"},
                 {9.5, -1, ""}, {-1, -1, ""}};
    for (const Case& k : cases) {
        EXPECT_EQ(CurveSegmentAt(c.curve, k.d), k.segment) << k.d;
        EXPECT_EQ(LayerHintText(c, k.segment), k.hint) << k.d;
    }
    EXPECT_EQ(ColumnDepthSpan(c).re, 0);
    EXPECT_EQ(ColumnDepthSpan(c).im, 9);

    const arofcomplexM samples{{0, 10}, {4, 30}};
    EXPECT_DOUBLE_EQ(CurveValueAt(samples, 0, 1), 15);
    // Index 0 is the high end; values beyond the limits are clamped to the table.
    EXPECT_EQ(ColourTableIndex(100, {0, 100}, 1024), 0);
    EXPECT_EQ(ColourTableIndex(0, {0, 100}, 1024), 1023);
    EXPECT_EQ(ColourTableIndex(50, {0, 100}, 1024), 512);
    EXPECT_EQ(ColourTableIndex(-5, {0, 100}, 1024), 1023);
    EXPECT_EQ(ColourTableIndex(7, {3, 3}, 1024), 0);
}

} // namespace
} // namespace qv
