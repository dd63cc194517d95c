// Guards the pseudo-section's point list (labels, moved flag, growth), its robust value range and
// fixed limits, the settings line in both layouts with unset limits and custom levels, the cursor
// value found from the triangles, the cursor area and the colour bar's label spacing.
#include "charts/color_bar_layout.h"
#include "charts/pseudo_section_data.h"
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

namespace qv {
namespace {

// Slot 0 of PointList stays unused, so a PointCount of 1 means an empty list. Setting it back by
// hand lets a second call on the same object overwrite the earlier points instead of adding to
// them.
void fillValues(PseudoSectionData& d, const std::vector<double>& values) {
    d.PointCount = 1;
    d.PointsMoved = false;
    // The remainder and the integer division lay the points out seven to a row, so that no two
    // coincide: the tenth value, i = 9, lands at (2, 1).
    for (std::size_t i = 0; i < values.size(); ++i)
        d.AddPoint(static_cast<double>(i % 7), static_cast<double>(i / 7), values[i], false, "");
}

TEST(PseudoSectionPoints, EmptyLabelBecomesValueText) {
    PseudoSectionData d;
    d.AddPoint(0, 0, 12.5, false, "");
    d.AddPoint(1, 0, 3.0, true, "");
    d.AddPoint(2, 0, 7.0, false, "A1");
    EXPECT_EQ(d.PointList[1].Text, "12.5");
    EXPECT_EQ(d.PointList[2].Text, "3");
    EXPECT_EQ(d.PointList[3].Text, "A1");
    EXPECT_TRUE(d.PointList[2].Flag);
    // Three points give 4, because the count is also the index of the next free slot.
    EXPECT_EQ(d.PointCount, 4);
}

TEST(PseudoSectionPoints, RefillSetsMovedOnlyWhenAPointMoves) {
    PseudoSectionData d;
    auto refill = [&](double shiftOfThird) {
        d.PointCount = 1;
        d.PointsMoved = false;
        // Only the third point takes the shift, so one changed coordinate among five must be
        // enough to set the flag.
        for (int i = 0; i < 5; ++i) d.AddPoint(i + (i == 2 ? shiftOfThird : 0.0), i * i, i, false, "");
    };
    refill(0.0);
    EXPECT_TRUE(d.PointsMoved); // the fresh list held zeros
    refill(0.0);
    EXPECT_FALSE(d.PointsMoved);
    // Drawing on a logarithmic axis changes X, not the given coordinates.
    d.UpdateDrawingCoordinates({AxisTransform::Kind::Log}, {});
    refill(0.0);
    EXPECT_FALSE(d.PointsMoved);
    // The comparison is with the coordinates the previous refill stored: the third point now comes
    // with x = 2.5 where 2 was kept.
    refill(0.5);
    EXPECT_TRUE(d.PointsMoved);
}

TEST(PseudoSectionPoints, GrowsByThousandAndKeepsFourSpare) {
    PseudoSectionData d;
    for (int i = 1; i <= 2500; ++i) {
        d.AddPoint(i, -i, i * 0.5, false, "");
        ASSERT_GE(d.PointList.size(), static_cast<std::size_t>(d.PointCount) + 4);
        // The size must have the form 1000 k + 4 after each call, not just at the end.
        ASSERT_EQ((d.PointList.size() - 4) % 1000, 0u);
    }
    // Growing the list must carry the stored points over, so each is read back after the last
    // growth.
    for (int i = 1; i <= 2500; ++i) ASSERT_EQ(d.PointList[i].OrigX, i);
    // 2500 points make PointCount 2501, which needs at least 2505 elements; 2004 is too small, so
    // the next step is 3004.
    EXPECT_EQ(d.PointList.size(), 3004u);
}

struct RangeCase {
    int n;
    double min, max; // expected DataMin/DataMax for the values 1..n
};

TEST(PseudoSectionRange, RobustRangeDropsTwoPercentAtEachEnd) {
    // The values are 1..n, so each value is its own rank and a minimum of 3 means that two were
    // dropped. Two percent of 75 is 1.5 and drops two, two percent of 25 is 0.5 and drops none:
    // the two cases pin down how halves are rounded.
    const RangeCase cases[] = {{10, 1, 10}, {25, 1, 25}, {75, 3, 73}, {100, 3, 98}};
    for (const RangeCase& c : cases) {
        std::vector<double> values(static_cast<std::size_t>(c.n));
        std::iota(values.begin(), values.end(), 1.0);
        // The range must not depend on the order in which points arrive. Seeding with n makes a
        // failing order repeatable.
        std::shuffle(values.begin(), values.end(), std::mt19937(c.n));
        PseudoSectionData d;
        fillValues(d, values);
        d.ComputeValueRange();
        EXPECT_EQ(d.DataMin, c.min) << c.n;
        EXPECT_EQ(d.DataMax, c.max) << c.n;
        EXPECT_EQ(d.RangeMin, c.min) << c.n;
        EXPECT_EQ(d.UserMax, c.max) << "the unused limits show the data range";
    }
}

TEST(PseudoSectionRange, EqualValuesWidenAndUnusableLimitsFallBack) {
    PseudoSectionData d;
    fillValues(d, std::vector<double>(30, 5.0));
    d.ComputeValueRange();
    // A constant 5 has no extent of its own, so the range runs from 5 / 100 to 5 * 100.
    EXPECT_DOUBLE_EQ(d.RangeMin, 0.05);
    EXPECT_DOUBLE_EQ(d.RangeMax, 500.0);

    // The same division and multiplication would turn -5 into -0.05 and -500, which is descending,
    // so the ends have to be put in order.
    fillValues(d, std::vector<double>(30, -5.0));
    d.ComputeValueRange();
    EXPECT_LT(d.RangeMin, d.RangeMax) << "a negative constant still gives an ascending range";

    fillValues(d, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    d.FixedLimits = true;
    d.LogScale = true;
    // Zero has no logarithm, so on a logarithmic scale this lower limit cannot be used. The pair
    // is then given up as a whole: the upper limit 50 would do by itself, yet it is replaced by
    // the data maximum 10 as well.
    d.UserMin = 0.0;
    d.UserMax = 50.0;
    d.ComputeValueRange();
    EXPECT_EQ(d.RangeMin, 1.0);
    EXPECT_EQ(d.UserMin, 1.0);
    EXPECT_EQ(d.UserMax, 10.0);

    d.UserMin = 2.0;
    // Both limits are positive and ascending, so they are taken as they are, even though 50 lies
    // far beyond the largest value, 10.
    d.UserMax = 50.0;
    d.ComputeValueRange();
    EXPECT_EQ(d.RangeMin, 2.0);
    EXPECT_EQ(d.RangeMax, 50.0);
}

TEST(PseudoSectionRebuild, FewerThanThreePointsEmptiesTheChart) {
    PseudoSectionData d;
    d.AddPoint(0, 0, 1, false, "");
    d.AddPoint(1, 1, 2, false, "");
    EXPECT_FALSE(d.Rebuild(true));
    EXPECT_EQ(d.TriangleCount, 0);
    // The failed rebuild discards the two points as well, which brings the count back to that of
    // an empty list.
    EXPECT_EQ(d.PointCount, 1);
}

// A chart with ten points, so that ComputeLevels runs when a line is read.
PseudoSectionData chartWithPoints() {
    PseudoSectionData d;
    fillValues(d, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // Ten values fill one row of seven and one of three, so the points are not all on one line and
    // can be triangulated.
    d.Rebuild(true);
    d.ComputeLevels();
    return d;
}

TEST(PseudoSectionSettings, RoundTripRestoresPalettesFlagsAndCustomLevels) {
    PseudoSectionData a = chartWithPoints();
    a.FillPalette.Colors = {0x0000FF, 0x00FF00, 0xFF0000};
    a.FillPalette.Positions = {0, 25, 100};
    a.LinePalette.Colors = {0x101010, 0x202020, 0x303030};
    a.LinePalette.Positions = {0, 50, 100};
    // The level count fixes the length of the lists below: four levels, line flags and line
    // colours, but five fill colours, since n levels separate n + 1 bands.
    a.LevelCount = 4;
    a.Margins = {61, 72, 3, 24};
    a.FixedLimits = true;
    a.ShowIsolines = false;
    a.LogScale = true;
    a.ShowColorBar = false;
    a.PointSeriesActive = false;
    a.UserMin = 1.5;
    a.UserMax = 1000.25;
    a.ShowLabels = true;
    a.CustomLevels = true;
    a.SmoothMode = true;
    // These numbers are exact in binary, so the values read back can be compared with == and not
    // just within a tolerance.
    a.Levels = {1.5, 2.25, 100.125, 1000};
    a.ShowLine = {true, false, true, false};
    a.LineColors = {11, 22, 33, 44};
    a.FillColors = {100, 200, 300, 400, 500};
    const std::string line = a.GetSettingsText();
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test. The prefix is the layout mark -999, the palette size 3, the colours in decimal
    // (0x00FF00 is 65280), their positions, and the size of the second palette.
    ASSERT_EQ(line.rfind("-999 3 255 65280 16711680 0 25 100 3 ", 0), 0u) << line;

    PseudoSectionData b = chartWithPoints();
    ASSERT_TRUE(b.SetSettingsText(line));
    EXPECT_EQ(b.FillPalette.Colors, a.FillPalette.Colors);
    EXPECT_EQ(b.FillPalette.Positions, a.FillPalette.Positions);
    EXPECT_EQ(b.LinePalette.Colors, a.LinePalette.Colors);
    EXPECT_EQ(b.LevelCount, 4);
    EXPECT_EQ(b.Margins.left, 61);
    EXPECT_EQ(b.Margins.bottom, 24);
    EXPECT_TRUE(b.FixedLimits);
    EXPECT_FALSE(b.ShowIsolines);
    EXPECT_TRUE(b.LogScale);
    EXPECT_FALSE(b.ShowColorBar);
    EXPECT_FALSE(b.PointSeriesActive);
    EXPECT_EQ(b.UserMin, 1.5);
    EXPECT_EQ(b.UserMax, 1000.25);
    EXPECT_TRUE(b.ShowLabels);
    EXPECT_TRUE(b.CustomLevels);
    EXPECT_TRUE(b.SmoothMode);
    EXPECT_EQ(b.Levels, a.Levels);
    EXPECT_EQ(b.ShowLine, a.ShowLine);
    EXPECT_EQ(b.LineColors, a.LineColors);
    EXPECT_EQ(b.FillColors, a.FillColors);
    // Writing the line again also covers what has no check of its own above, such as the line
    // palette's positions and the right and top margins.
    EXPECT_EQ(b.GetSettingsText(), line);
}

TEST(PseudoSectionSettings, OlderLayoutTakesSixColoursInItsOrder) {
    PseudoSectionData d = chartWithPoints();
    // fill 1, fill 4, line 1, line 2, fill 2, fill 3, then level count, margins, flags, points,
    // the limits, labels, custom levels.
    ASSERT_TRUE(d.SetSettingsText("1 4 11 12 2 3 8 40 60 2 5 0 1 0 1 1 100 10 0 0"));
    // The six leading numbers 1 4 11 12 2 3 are sorted back into palette order: fill 1 and 4 come
    // first in the line, fill 2 and 3 only after both line colours.
    EXPECT_EQ(d.FillPalette.Colors, (arofintM{1, 2, 3, 4}));
    EXPECT_EQ(d.LinePalette.Colors, (arofintM{11, 12}));
    EXPECT_EQ(d.LevelCount, 8);
    // The custom-levels flag at the end of the line is 0, so the levels are computed anew for the
    // count of 8.
    EXPECT_EQ(d.Levels.size(), 8u);
    EXPECT_EQ(d.Margins.left, 40);
    EXPECT_EQ(d.Margins.right, 60);
    EXPECT_EQ(d.Margins.top, 2);
    EXPECT_EQ(d.Margins.bottom, 5);
    EXPECT_FALSE(d.FixedLimits);
    EXPECT_TRUE(d.ShowIsolines);
    EXPECT_TRUE(d.ShowColorBar);
    // The upper limit precedes the lower one in the line: 100, then 10.
    EXPECT_EQ(d.UserMax, 100.0);
    EXPECT_EQ(d.UserMin, 10.0);
    // ComputeLevels coloured the bands from the four-colour palette: first and last tick.
    EXPECT_EQ(d.FillColors.front(), 1);
    EXPECT_EQ(d.FillColors.back(), 4);
}

TEST(PseudoSectionSettings, UnsetLimitsKeepLaterItemsInPlace) {
    PseudoSectionData a = chartWithPoints();
    a.UserMin = a.UserMax = NoValue;
    a.ShowLabels = true;
    a.CustomLevels = false;
    const std::string line = a.GetSettingsText();
    // Each unset limit is written as a star that holds its place. Without the stars the labels
    // flag, 1, would be read as a limit and the flags after it would shift.
    ASSERT_NE(line.find(" * * 1 0 0"), std::string::npos) << line;
    PseudoSectionData b = chartWithPoints();
    ASSERT_TRUE(b.SetSettingsText(line));
    EXPECT_TRUE(isNoValue(b.UserMin));
    EXPECT_TRUE(isNoValue(b.UserMax));
    EXPECT_TRUE(b.ShowLabels);
    EXPECT_EQ(b.LevelCount, 16);

    // Only the upper limit unset: both become unset.
    std::string half = line;
    // The upper limit comes first, so this leaves it unset and gives the lower one the value 5.
    // Half a pair is not kept.
    half.replace(half.find(" * * "), 5, " * 5 ");
    ASSERT_TRUE(b.SetSettingsText(half));
    EXPECT_TRUE(isNoValue(b.UserMin));
    EXPECT_TRUE(isNoValue(b.UserMax));
}

TEST(PseudoSectionSettings, ShortAndIncompleteLines) {
    PseudoSectionData d = chartWithPoints();
    // Switched on beforehand so that the end of the test can tell "left alone" from "reset to
    // false".
    d.SmoothMode = true;
    const std::string before = d.GetSettingsText();
    // The two palettes fit, with one and four colours, but only the words 13 to 16 are left for
    // the fourteen items that follow them.
    EXPECT_FALSE(d.SetSettingsText("-999 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"));
    EXPECT_FALSE(d.SetSettingsText("-999 900 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18"))
        << "a palette count beyond the line";
    EXPECT_EQ(d.GetSettingsText(), before) << "a rejected line changes nothing";

    // Everything up to the custom-levels flag, but no level groups.
    PseudoSectionData a = chartWithPoints();
    a.CustomLevels = true;
    a.SmoothMode = false;
    std::string line = a.GetSettingsText();
    // Cut after the custom-levels flag: the smooth flag and the groups go.
    arofstrM words = SplitWords(line);
    // The layout mark, then for each palette its size and two numbers per colour, then 14 items:
    // level count, four margins, four flags, the points flag, two limits, the labels flag and the
    // custom-levels flag.
    const std::size_t keep = 1 + 1 + 2 * a.FillPalette.Colors.size() + 1 + 2 * a.LinePalette.Colors.size() + 14;
    std::string shortLine;
    for (std::size_t i = 0; i < keep; ++i) shortLine += (i ? " " : "") + words[i];
    ASSERT_TRUE(d.SetSettingsText(shortLine));
    EXPECT_TRUE(d.SmoothMode) << "an incomplete line leaves the smooth mode";
    // The line itself says 1 here, but without the level groups there are no custom levels to
    // restore, so the flag ends up off.
    EXPECT_FALSE(d.CustomLevels);
}

TEST(PseudoSectionCursor, ValueFromTheTriangleUnderTheCursor) {
    // v = 10 x on a square of two triangles; levels at 2.5 and 5.
    PseudoSectionData d;
    // The values depend on x alone and linearly, so the interpolated value is the same whichever
    // diagonal splits the square.
    d.AddPoint(0, 0, 0, false, "");
    d.AddPoint(1, 0, 10, false, "");
    d.AddPoint(1, 1, 10, false, "");
    d.AddPoint(0, 1, 0, false, "");
    ASSERT_TRUE(d.Rebuild(true));
    d.Levels = {2.5, 5.0};
    d.ShowLine = {true, true};
    // The scale acts on the displayed text only: LocateValue still returns 3 at x = 0.3, while the
    // levels 2.5 and 5 are shown as 7.50 and 15.
    d.ValueScale = 3.0;
    const auto loc = d.LocateValue(0.3, 0.8);
    ASSERT_TRUE(loc.has_value());
    EXPECT_NEAR(loc->value, 3.0, 1e-12);
    EXPECT_NEAR(loc->gradX, 10.0, 1e-12);
    EXPECT_NEAR(loc->gradY, 0.0, 1e-12);
    EXPECT_FALSE(d.LocateValue(1.5, 0.5).has_value());

    const double unit = 0.001; // drawing units per pixel: 0.01 value per pixel
    EXPECT_EQ(d.CursorValueTextAt(0.1, 0.5, unit, unit), "<7.50");
    EXPECT_EQ(d.CursorValueTextAt(0.3, 0.5, unit, unit), "7.50 - 15");
    EXPECT_EQ(d.CursorValueTextAt(0.9, 0.5, unit, unit), ">15");
    // Here the value is 2.504, which is 0.004 above the level; at 0.01 per pixel that is 0.4
    // pixels from the isoline.
    EXPECT_EQ(d.CursorValueTextAt(0.2504, 0.5, unit, unit), "7.50") << "on the isoline of 2.5";
    // Hiding a line removes only the "on the line" answer; its level still bounds the band in the
    // text.
    d.ShowLine = {false, true};
    EXPECT_EQ(d.CursorValueTextAt(0.2504, 0.5, unit, unit), "7.50 - 15") << "a hidden isoline is no line";
    EXPECT_EQ(d.CursorValueTextAt(2.0, 0.5, unit, unit), "");
}

TEST(PseudoSectionCursor, AreaAroundThePlotRectangle) {
    struct Case {
        int x, y;
        int area;
    };
    // Smaller y is area 3 and larger y area 4. A point outside in both directions gets the number
    // passed as the last argument, here 9.
    const Case cases[] = {{50, 50, 0}, {5, 50, 1}, {150, 50, 2}, {50, 5, 3}, {50, 150, 4}, {5, 5, 9}, {150, 150, 9}};
    for (const Case& c : cases) EXPECT_EQ(CursorAreaOf(c.x, c.y, 10, 10, 100, 100, 9), c.area) << c.x << "," << c.y;
}

TEST(ColorBar, SkipsLabelsThatWouldOverlapButDrawsEveryTick) {
    arofdoubleM levels(16);
    for (int i = 0; i < 16; ++i) levels[i] = 10.0 * (i + 1);
    arofintM fill(17), line(16, 0x0000FF);
    // Fill colours 1 to 17 equal the band numbers counted from the lowest, so a colour in the
    // result tells which band it belongs to.
    std::iota(fill.begin(), fill.end(), 1);
    // 17 bands of 10 pixels; labels 14 pixels high fit on every second boundary only.
    const ColorBarLayout bar = LayoutColorBar(100, 20, 170, levels, fill, line, 1.0, 14.0);
    ASSERT_EQ(bar.bands.size(), 17u);
    EXPECT_EQ(bar.bands.front().color, 17) << "highest band on top";
    EXPECT_EQ(bar.bands.back().color, 1);
    ASSERT_EQ(bar.ticks.size(), 16u);
    // The bar starts at 20 and the top band is 10 high, so the first boundary is at 30 and belongs
    // to the highest level, index 15.
    EXPECT_EQ(bar.ticks.front().y, 30);
    EXPECT_EQ(bar.ticks.front().level, 15);
    ASSERT_EQ(bar.labels.size(), 8u);
    EXPECT_EQ(bar.labels[0].text, "160");
    // The label is centred on its tick: 30 - 14 / 2 = 23.
    EXPECT_EQ(bar.labels[0].y, 23);
    EXPECT_EQ(bar.labels[0].x, 121);
    // The label 150 would span 33 to 47 and run into the first one, which ends at 37, so the next
    // label is two ticks down.
    EXPECT_EQ(bar.labels[1].text, "140");
    // Sixteen levels with no line colours at all give an empty bar.
    EXPECT_TRUE(LayoutColorBar(0, 0, 100, levels, fill, {}, 1.0, 10).bands.empty());
}

} // namespace
} // namespace qv
