// The layered start model: statistics per cell layer, grid edits, layer count changes and the
// sampling onto cell layers, each against small models computed by hand.
#include "enginelink/start_model_profile.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

/// A model of columns along i (one j), each column given as its layer values.
arararofdoubleM columns(std::initializer_list<arofdoubleM> cols) {
    arararofdoubleM m;
    for (const arofdoubleM& c : cols) m.push_back({c});
    return m;
}

StartModelInputs linearInputs(arararofdoubleM target, arofdoubleM depths) {
    StartModelInputs in;
    in.MinValue = 0.0;
    in.MaxValue = 100.0;
    in.MeanValue = 0.1;
    in.LimitSpread = 10.0;
    in.LogMode = false;
    in.Target = std::move(target);
    in.Depths = std::move(depths);
    return in;
}

StartModelInputs logInputs(arararofdoubleM target, arofdoubleM depths) {
    StartModelInputs in;
    in.Target = std::move(target);
    in.Depths = std::move(depths);
    return in;
}

TEST(StartModelProfile, ConstantLogModelHasNoSpreadButTheFloor) {
    const StartModelProfile p = BuildDepthProfile(logInputs(columns({{100, 100}, {100, 100}}), {0, 1, 3}), true);
    ASSERT_EQ(p.stats.size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        EXPECT_NEAR(p.stats.Mean[k], 100.0, 1e-9);
        EXPECT_NEAR(p.stats.LowerBand[k], 100.0, 1e-9);
        EXPECT_NEAR(p.stats.UpperBand[k], 100.0, 1e-9);
    }
    EXPECT_EQ(p.spreadText, "10");
    ASSERT_EQ(p.model.count(), 1);
    EXPECT_NEAR(p.model.Values[0], 100.0, 1e-9);
    EXPECT_NEAR(p.model.Lower[0], 100.0 / 1.1, 1e-9);
    EXPECT_NEAR(p.model.Upper[0], 110.0, 1e-9);
}

TEST(StartModelProfile, LinearStatisticsByHand) {
    // Layer 0: 2 and 4 (mean 3, deviation 1); layer 1: 10 and 10.
    const StartModelProfile p =
        BuildDepthProfile(linearInputs(columns({{2, 10}, {4, 10}}), {0, 1, 2}), false);
    ASSERT_EQ(p.stats.size(), 2u);
    EXPECT_DOUBLE_EQ(p.stats.Mean[0], 3.0);
    EXPECT_DOUBLE_EQ(p.stats.Min[0], 2.0);
    EXPECT_DOUBLE_EQ(p.stats.Max[0], 4.0);
    EXPECT_DOUBLE_EQ(p.stats.LowerBand[0], 2.0);
    EXPECT_DOUBLE_EQ(p.stats.UpperBand[0], 4.0);
    EXPECT_DOUBLE_EQ(p.stats.LowerBand[1], 10.0);
    // Default value: the mean of the layer means; spread: mean of (1 + 1)/2 and 0.
    EXPECT_DOUBLE_EQ(p.model.Values[0], 6.5);
    EXPECT_EQ(p.spreadText, "0.5");
    EXPECT_EQ(p.model.Lower[0], NoLimit);
    EXPECT_EQ(p.model.Upper[0], NoLimit);
}

TEST(StartModelProfile, LogStatisticsByHandSkipNonPositiveCells) {
    // Geometric mean of 1 and 100 is 10; mean |ln v - ln 10| = ln 10, so the bands are 1 and 100.
    // The cells -5 and 0 have no logarithm and are left out.
    const StartModelProfile p = BuildDepthProfile(logInputs(columns({{1}, {100}, {-5}, {0}}), {0, 2}), false);
    ASSERT_EQ(p.stats.size(), 1u);
    EXPECT_NEAR(p.stats.Mean[0], 10.0, 1e-9);
    EXPECT_NEAR(p.stats.LowerBand[0], 1.0, 1e-9);
    EXPECT_NEAR(p.stats.UpperBand[0], 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(p.stats.Min[0], 1.0);
    // A = (10/1 + 100/10)/2 = 10: spread 100·(10 - 1).
    EXPECT_EQ(p.spreadText, "900");
    EXPECT_NEAR(p.model.Values[0], 10.0, 1e-9);
}

TEST(StartModelProfile, StatisticsAreBoundedAndWithoutUseMeanKeepTheDefaults) {
    StartModelInputs in = linearInputs(columns({{2}, {10}}), {0, 1});
    in.MaxValue = 5.0;
    StartModelProfile p = BuildDepthProfile(in, false);
    EXPECT_DOUBLE_EQ(p.stats.Mean[0], 5.0);
    EXPECT_DOUBLE_EQ(p.stats.Max[0], 5.0);
    EXPECT_DOUBLE_EQ(p.stats.Min[0], 2.0);
    in.UseMean = false;
    p = BuildDepthProfile(in, true);
    EXPECT_DOUBLE_EQ(p.model.Values[0], 0.1);
    EXPECT_EQ(p.spreadText, "10");
    EXPECT_DOUBLE_EQ(p.model.Lower[0], 0.0); // 0.1 - 10 bounded by L = 0
    EXPECT_DOUBLE_EQ(p.model.Upper[0], 5.0); // 0.1 + 10 bounded by U = 5
}

StartModelProfile threeLayers() {
    StartModelProfile p = BuildDepthProfile(linearInputs({}, {0, 1, 2, 4, 8}), false);
    p.model.Tops = {0, 5, 10};
    p.model.Values = {10, 20, 30};
    p.model.Lower = {5, NoLimit, 25};
    p.model.Upper = {15, NoLimit, 35};
    return p;
}

TEST(StartModelProfile, GridEditsFollowTheirColumnRules) {
    struct Case {
        const char* what;
        std::function<bool(StartModelProfile&)> edit;
        bool accepted;
        arofdoubleM tops;
    };
    const std::vector<Case> cases = {
        {"top 0.005 below the one above", [](auto& p) { return SetLayerTop(p.model, 1, 0.005); }, false, {0, 5, 10}},
        {"top 0.02 below the one above", [](auto& p) { return SetLayerTop(p.model, 1, 0.02); }, true, {0, 0.02, 10}},
        {"top too close to the one below", [](auto& p) { return SetLayerTop(p.model, 1, 9.995); }, false, {0, 5, 10}},
        {"top of the last layer has no limit below", [](auto& p) { return SetLayerTop(p.model, 2, 500); }, true, {0, 5, 500}},
        {"first top stays 0", [](auto& p) { return SetLayerTop(p.model, 0, 1); }, false, {0, 5, 10}},
        {"thickness moves the tops below", [](auto& p) { return SetLayerThickness(p.model, 0, 2); }, true, {0, 2, 7}},
        {"thickness below 0.01", [](auto& p) { return SetLayerThickness(p.model, 0, 0.005); }, false, {0, 5, 10}},
        {"thickness above 10000", [](auto& p) { return SetLayerThickness(p.model, 1, 10001); }, false, {0, 5, 10}},
        {"the half-space has no thickness", [](auto& p) { return SetLayerThickness(p.model, 2, 3); }, false, {0, 5, 10}},
        {"value above U", [](auto& p) { return SetLayerValue(p, p.model, 0, 101); }, false, {0, 5, 10}},
        {"lower limit above the value", [](auto& p) { return SetLayerLower(p, p.model, 0, 11); }, false, {0, 5, 10}},
        {"upper limit below the value", [](auto& p) { return SetLayerUpper(p, p.model, 0, 9); }, false, {0, 5, 10}},
    };
    for (const Case& c : cases) {
        StartModelProfile p = threeLayers();
        EXPECT_EQ(c.edit(p), c.accepted) << c.what;
        EXPECT_EQ(p.model.Tops, c.tops) << c.what;
    }
}

TEST(StartModelProfile, ValueEditsDragLimitsAlongAndNonNumbersClearThem) {
    StartModelProfile p = threeLayers();
    ASSERT_TRUE(SetLayerValue(p, p.model, 0, 18));
    EXPECT_EQ(p.model.Lower[0], 5.0);
    EXPECT_EQ(p.model.Upper[0], 18.0); // an upper limit below the new value moves to it
    ASSERT_TRUE(SetLayerValue(p, p.model, 2, 20));
    EXPECT_EQ(p.model.Lower[2], 20.0);
    ASSERT_TRUE(SetLayerLower(p, p.model, 0, std::nullopt));
    EXPECT_FALSE(p.model.hasLimits(0));
    EXPECT_EQ(p.model.Upper[0], NoLimit);
    // A limit typed into a layer without limits gives it both, the other at the value.
    ASSERT_TRUE(SetLayerUpper(p, p.model, 1, 40));
    EXPECT_EQ(p.model.Lower[1], 20.0);
    EXPECT_EQ(p.model.Upper[1], 40.0);
}

TEST(StartModelProfile, LayerCountChangesPlaceTheNewBoundaries) {
    StartModelProfile p = BuildDepthProfile(linearInputs({}, {0, 1, 2, 4, 8}), false);
    p.model.Values = {7};
    AddLayer(p, 0); // one to two: halfway between the first and the deepest level
    EXPECT_EQ(p.model.Tops, (arofdoubleM{0, 4}));
    AddLayer(p, 1); // new last layer, deepest level below the largest top: halfway to it
    EXPECT_EQ(p.model.Tops, (arofdoubleM{0, 4, 6}));
    AddLayer(p, 0); // inside: halfway between the tops around it
    EXPECT_EQ(p.model.Tops, (arofdoubleM{0, 2, 4, 6}));
    EXPECT_EQ(p.model.Values, (arofdoubleM{7, 7, 7, 7}));
    RemoveLayer(p.model, 1); // the layer below takes its top
    EXPECT_EQ(p.model.Tops, (arofdoubleM{0, 2, 6}));
    RemoveLayer(p.model, 2); // the last: the one above becomes the half-space
    EXPECT_EQ(p.model.Tops, (arofdoubleM{0, 2}));
    p.model.Tops = {0, 10};
    AddLayer(p, 1); // deepest level above the largest top: largest top plus largest thickness
    EXPECT_EQ(p.model.Tops, (arofdoubleM{0, 10, 20}));
    SetLayerCount(p, 0, 1);
    EXPECT_EQ(p.model.count(), 1);
    RemoveLayer(p.model, 0);
    EXPECT_EQ(p.model.count(), 1); // the only layer stays
}

TEST(StartModelProfile, NewLayersTakeLimitsFromTheSpreadWhenLimitsAreOn) {
    StartModelProfile p = BuildDepthProfile(linearInputs({}, {0, 10}), true);
    p.model.Values = {20};
    p.model.Lower = {1};
    p.model.Upper = {99};
    AddLayer(p, 0);
    EXPECT_EQ(p.model.Lower[1], 10.0); // 20 - 10
    EXPECT_EQ(p.model.Upper[1], 30.0);
}

TEST(StartModelProfile, CellLayersSampleThreeDepthsEach) {
    LayeredModel m;
    m.Tops = {0, 3};
    m.Values = {10, 1000};
    m.Lower = {5, NoLimit};
    m.Upper = {20, NoLimit};
    // Cell layer 1 spans 2..4: samples 2.5 (layer 0), 3 (on the boundary: layer 1) and 3.5.
    const CellLayerResults r = ComputeCellLayers(m, {0, 2, 4, 6}, true);
    ASSERT_EQ(r.LayerValues.size(), 3u);
    EXPECT_NEAR(r.LayerValues[0], 10.0, 1e-9);
    EXPECT_NEAR(r.LayerValues[1], std::pow(10.0, 7.0 / 3.0), 1e-9);
    EXPECT_NEAR(r.LayerValues[2], 1000.0, 1e-9);
    EXPECT_EQ(r.LayerLimits[0], (complex{5, 20}));
    EXPECT_EQ(r.LayerLimits[1], (complex{0, 0})); // two samples without limits
    EXPECT_EQ(r.LayerLimits[2], (complex{0, 0}));
    EXPECT_EQ(r.Range, (complex{5, 20}));

    // One sample without limits: the others decide, and the value is kept inside them.
    m.Lower = {5, NoLimit};
    m.Upper = {20, NoLimit};
    m.Tops = {0, 2.5}; // samples 1 and 2 in layer 0, 3 in layer 1
    const CellLayerResults s = ComputeCellLayers(m, {0, 4}, false);
    EXPECT_EQ(s.LayerLimits[0], (complex{5, 20}));
    EXPECT_DOUBLE_EQ(s.LayerValues[0], 20.0); // (10 + 10 + 1000)/3 bounded to 20

    // No layer has limits: the range stays unset.
    LayeredModel one;
    one.Values = {42};
    const CellLayerResults t = ComputeCellLayers(one, {0, 1, 3, 7}, true);
    ASSERT_EQ(t.LayerValues.size(), 3u);
    for (double v : t.LayerValues) EXPECT_NEAR(v, 42.0, 1e-12);
    EXPECT_EQ(t.Range.re, 1e30);
}

TEST(StartModelProfile, ApplyFillsEveryColumnAndWidensTheRanges) {
    ModelState model;
    model.ParamModel[0].assign(2, ararofdoubleM(3, arofdoubleM(2, 1.0)));
    model.ParamRange[0] = {10, 100};
    CellLayerResults r;
    r.LayerValues = {5, 50};
    r.LayerLimits = {{1, 500}, {0, 0}};
    r.Range = {1, 500};
    double lo = 0.1, hi = 10000;
    ASSERT_TRUE(ApplyStartModel(r, 0, model, lo, hi));
    for (const ararofdoubleM& row : model.ParamModel[0])
        for (const arofdoubleM& column : row) EXPECT_EQ(column, r.LayerValues);
    EXPECT_EQ(model.ParamCellLimits[0][1][2], r.LayerLimits);
    EXPECT_EQ(model.ParamRange[0], (complex{1, 500}));
    EXPECT_EQ(lo, 0.1);
    EXPECT_EQ(hi, 10000);
    // Another layer count: nothing changes.
    r.LayerValues = {1, 2, 3};
    EXPECT_FALSE(ApplyStartModel(r, 0, model, lo, hi));
    EXPECT_EQ(model.ParamModel[0][0][0], (arofdoubleM{5, 50}));
}

TEST(StartModelProfile, DepthsAndStaircase) {
    arararoffloat3dM nodes(1, araroffloat3dM(1));
    for (double z : {2.0, 1.0, -1.0}) nodes[0][0].push_back(float3d{0, 0, z, 0, 0});
    EXPECT_EQ(NodeLevelDepths(nodes), (arofdoubleM{0, 1, 3}));
    EXPECT_EQ(StaircasePoints({0, 2}, {1, 3}, 5),
              (arofcomplexM{{1, 0}, {1, 2}, {3, 2}, {3, 5}}));
    // The half-space reaches at least 0.1 below its top.
    EXPECT_EQ(StaircasePoints({0, 2}, {1, 3}, 1).back(), (complex{3, 2.1}));
}

} // namespace
} // namespace qv
