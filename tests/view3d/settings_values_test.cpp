// The numbers behind the 3D view settings window and the opacity editor.
#include "view3d/settings_values.h"

#include "tests/view3d/view3d_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::cellModel;

// Scaled multiplies the position t in the range by the number of bins and clips the top: 80 of 90
// gives round(2.67) = 3, which goes into bin 2. Unit multiplies by bins - 1, so the maximum lands
// in the last bin without clipping. Each expected row adds up to 10, as no cell is dropped.
TEST(CellHistogram, BinsAndEdgeCases) {
    const arararofdoubleM ramp = cellModel(10, 1, 1, [](int i, int, int) { return 10.0 * i; }); // 0..90
    struct Case {
        double lo, hi;
        int bins;
        bool log;
        BinRule rule;
        arofintM expected;
    } cases[] = {
        {0.0, 90.0, 3, false, BinRule::Scaled, {2, 3, 5}},   // round(v / 30): 0,0 | 1,1,1 | 2,2,2 + clipped
        {0.0, 90.0, 4, false, BinRule::Unit, {2, 3, 3, 2}},  // round(3 t)
        {50.0, 50.0, 3, false, BinRule::Scaled, {10, 0, 0}}, // zero width: everything in bin 0
        {0.0, 90.0, 3, true, BinRule::Scaled, {2, 3, 5}},    // log with lo <= 0 counts as linear
        {1.0, 100.0, 2, true, BinRule::Unit, {2, 8}},        // 0 has no logarithm and 10 lies halfway: bin 0
    };
    for (const Case& c : cases)
        EXPECT_EQ(CellHistogram(ramp, c.lo, c.hi, c.bins, c.log, c.rule), c.expected) << c.lo << " " << c.hi;
}

TEST(IsoValues, LogarithmicRangeOneToThousand) {
    const complex range{1.0, 1000.0};
    // Halfway on the log scale is 10^1.5, about 31.62; on the linear scale it is 1 + 0.5 * 999 =
    // 500.5.
    EXPECT_NEAR(IsoValueAt(50.0, range, true), 31.6227766, 1e-6);
    EXPECT_DOUBLE_EQ(IsoValueAt(50.0, range, false), 500.5);
    const auto typed = IsoValueFromText("100", 1.0, range, true);
    ASSERT_TRUE(typed);
    // 100 lies at 2 / 3 of the three decades, which rounds to 67 %. The value stays the typed 100;
    // working it out again from 67 % would give about 102.3.
    EXPECT_EQ(typed->percent, 67);
    EXPECT_EQ(typed->value, 100.0);
    EXPECT_FALSE(IsoValueFromText("2000", 1.0, range, true)) << "outside the range";
    EXPECT_FALSE(IsoValueFromText("abc", 1.0, range, true));
    // A unit factor of 10 (mV/V): the shown 50 is the stored 5.
    const auto scaled = IsoValueFromText("50", 10.0, complex{0.0, 10.0}, false);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->percent, 50);
}

TEST(IsoValues, PrepareChangesOnlyTheIsoValuesAndTheHistogram) {
    ModelState model;
    model.ParamModel[0] = cellModel(2, 2, 2, [](int i, int j, int k) { return 1.0 + i + 2 * j + 4 * k; });
    model.ParamIsLog[0] = 0;
    View3DState view;
    view.IsoPercents = {0.0, 50.0, 100.0};
    // The copy is taken before the call. Afterwards the three fields that may change are carried
    // over, and the remaining checks compare settings the call has to leave alone.
    View3DState expected = view;
    PrepareSettingsValues(model, view, 0.0, 10.0);
    EXPECT_EQ(view.IsoRange, (complex{0.0, 10.0}));
    // The range is the one passed in, not the 1..8 of the cells, so on a linear scale 50 % gives
    // 5.
    EXPECT_EQ(view.IsoValues, (std::array<double, 3>{0.0, 5.0, 10.0}));
    EXPECT_EQ(view.ValueHistogram.size(), 50u);
    expected.IsoRange = view.IsoRange;
    expected.IsoValues = view.IsoValues;
    expected.ValueHistogram = view.ValueHistogram;
    EXPECT_EQ(view.CutIndex, expected.CutIndex);
    EXPECT_EQ(view.IsoPercents, expected.IsoPercents);
    EXPECT_EQ(view.ViewMode, expected.ViewMode);
    EXPECT_EQ(view.DefaultOpacity, expected.DefaultOpacity);
}

TEST(HistogramPolyline, SpansTheStripAndLevelsEqualCounts) {
    arofintM counts(50, 0);
    counts[10] = 8;
    const auto line = HistogramPolyline(counts, 0, 100, 100);
    ASSERT_EQ(line.size(), 50u);
    // Point k lies at x = 2k + 1, the middle of its 2-pixel bin. An empty bin sits at y = 98 and
    // the fullest at 48; when all counts are equal the line runs midway, at 73.
    EXPECT_EQ(line[0], (PixelPoint{1, 98}));
    EXPECT_EQ(line[10], (PixelPoint{21, 48}));
    EXPECT_EQ(line[49], (PixelPoint{99, 98}));
    for (const PixelPoint& p : HistogramPolyline(arofintM(20, 3), 0, 100, 100)) EXPECT_EQ(p.y, 73);
    EXPECT_TRUE(HistogramPolyline(arofintM(11, 3), 0, 100, 100).empty());
}

TEST(HalfspaceValue, OneNumberWithinTheBounds) {
    const complex bounds{0.1, 100000.0};
    EXPECT_EQ(ReadHalfspaceValue("250", 1.0, bounds).value, 250.0);
    // A comma is read as the decimal separator, whereas a space splits the text into two numbers
    // and the answer is refused.
    EXPECT_EQ(ReadHalfspaceValue("2,5", 1.0, bounds).value, 2.5);
    EXPECT_FALSE(ReadHalfspaceValue("1 2", 1.0, bounds).oneNumber);
    EXPECT_FALSE(ReadHalfspaceValue("", 1.0, bounds).oneNumber);
    const HalfspaceAnswer outside = ReadHalfspaceValue("0.01", 1.0, bounds);
    // A number outside the bounds is still one number: the value stays empty and the message names
    // the lower bound. Echoing the typed 0.01 would not satisfy the search, as it does not contain
    // 0.1.
    EXPECT_TRUE(outside.oneNumber);
    EXPECT_FALSE(outside.value);
    EXPECT_NE(outside.message.find("0.1"), std::string::npos) << outside.message;
    // Chargeability shown in mV/V: 30 shown is 3 stored.
    EXPECT_EQ(ReadHalfspaceValue("30", 10.0, complex{0.0, 50.0}).value, 3.0);
}

TEST(OpacityCurve, EditorPointsAndEdits) {
    const OpacityPoints log = OpacityEditorPoints(cellModel(1, 1, 1, [](int, int, int) { return 5.0; }), 1.0, 10000.0,
                                                  true);
    ASSERT_EQ(log.values.size(), 20u);
    // The 20 points are evenly spaced in the logarithm, so each is 10^(4/19), about 1.6238, times
    // the one before.
    EXPECT_NEAR(log.values[0], 1.0, 1e-12);
    EXPECT_NEAR(log.values[1], 1.6237767, 1e-6);
    EXPECT_NEAR(log.values[2], 2.6366509, 1e-6);
    EXPECT_NEAR(log.values[19], 10000.0, 1e-8);
    // One value everywhere: one bin.
    const OpacityPoints one = OpacityEditorPoints(cellModel(3, 3, 3, [](int, int, int) { return 7.0; }), 1.0, 10.0,
                                                  false);
    // All 27 cells share one bin, which leaves the other 19 counts at zero.
    EXPECT_EQ(std::count(one.counts.begin(), one.counts.end(), 0), 19);

    arofcomplexM curve(20, complex{0.0, 50.0});
    FlattenOpacity(curve, 30.0);
    for (const complex& p : curve) EXPECT_EQ(p.im, 30.0);
    // With the last argument true, the points from the dragged one to the nearer end follow it:
    // index 2 takes 0..2 along, index 14 takes 14..19.
    DragOpacityPoint(curve, 2, 80.0, true);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(curve[k].im, k <= 2 ? 80.0 : 30.0) << k;
    FlattenOpacity(curve, 30.0);
    DragOpacityPoint(curve, 14, 80.0, true);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(curve[k].im, k >= 14 ? 80.0 : 30.0) << k;
    // With false only the dragged point moves, so point 4 keeps its 30. Opacities are clamped to
    // 0..100 per cent.
    DragOpacityPoint(curve, 5, 130.0, false);
    EXPECT_EQ(curve[5].im, 100.0);
    EXPECT_EQ(curve[4].im, 30.0);
    DragOpacityPoint(curve, 5, -3.0, false);
    EXPECT_EQ(curve[5].im, 0.0);
    // Index -1 names no point and the call must simply return. The flattening after it overwrites
    // every opacity, limited to 100.
    DragOpacityPoint(curve, -1, 50.0, true);
    FlattenOpacity(curve, 140.0);
    EXPECT_EQ(curve[0].im, 100.0);
}

} // namespace
} // namespace qv
