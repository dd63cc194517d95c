// Guards the water layers (node levels between the water surface and the top, zero-thickness
// water above the surface, limits and groups of water cells, stripping of models read back) and the
// whole-model widening (edge cells repeated, exact round trip, grouping table lengthened and cut).
#include "enginelink/water_layers.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

arararoffloat3dM columnGrid(const std::vector<double>& zs) {
    arararoffloat3dM g(2, araroffloat3dM(2, aroffloat3dM(zs.size())));
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j)
            for (std::size_t k = 0; k < zs.size(); ++k) g[i][j][k] = float3d{double(i), double(j), zs[k], 7.0, 99};
    return g;
}

WaterSetup water(double level, double w, int e, bool invert = false, bool iterative = false) {
    return MakeWaterSetup({level, w, double(e)}, invert, iterative);
}

TEST(WaterLayerNodes, LevelsRunFromTheWaterSurfaceToTheTop) {
    // Water level 5 above a flat top at 0, three sublayers, layers 1 m thick below the top.
    const arararoffloat3dM g = WaterLayerNodes(columnGrid({0, 1, 2, 4}), water(-5.0, 20.0, 3));
    ASSERT_EQ(g[1][0].size(), 7u);
    EXPECT_DOUBLE_EQ(g[1][0][0].z, -5.0);
    EXPECT_DOUBLE_EQ(g[1][0][1].z, -5.0 + 5.0 / 3.0);
    // 10/3 below the surface would be -1.67: no higher than one second-layer thickness (1) above the top.
    EXPECT_DOUBLE_EQ(g[1][0][2].z, -1.0);
    EXPECT_EQ(g[1][0][3], (float3d{1.0, 0.0, 0.0, 7.0, 99}));
    EXPECT_EQ(g[1][0][6].z, 4.0);
    EXPECT_EQ(g[1][0][1].x, 1.0);
    EXPECT_EQ(g[1][0][1].w, 0.0);
    EXPECT_EQ(g[1][0][1].node, 0);

    // With thick second layers the last level stays at 10/3 below the surface.
    const arararoffloat3dM thick = WaterLayerNodes(columnGrid({0, 3, 8}), water(-5.0, 20.0, 3));
    EXPECT_DOUBLE_EQ(thick[0][0][2].z, -5.0 + 10.0 / 3.0);
}

TEST(WaterLayerNodes, TopAboveTheWaterGivesZeroThickness) {
    const arararoffloat3dM direct = WaterLayerNodes(columnGrid({-3, 1, 2}), water(-1.0, 20.0, 2));
    EXPECT_EQ(direct[0][0][0].z, -3.0);
    EXPECT_EQ(direct[0][0][1].z, -3.0);
    const arararoffloat3dM iterative = WaterLayerNodes(columnGrid({-3, 1, 2}), water(-1.0, 20.0, 2, false, true));
    EXPECT_DOUBLE_EQ(iterative[0][0][0].z, -3.01);
    EXPECT_DOUBLE_EQ(iterative[0][0][1].z, -3.01 + 0.005);
}

TEST(WaterLayerCells, ModelsLimitsGroupsAndMasks) {
    const arararofdoubleM model(1, ararofdoubleM(1, arofdoubleM{100.0, 200.0}));
    const WaterSetup off = water(-2.0, 30.0, 2);
    const WaterSetup on = water(-2.0, 30.0, 2, true);
    EXPECT_EQ(WaterLayerModel(model, 0, off)[0][0], (arofdoubleM{30.0, 30.0, 100.0, 200.0}));
    EXPECT_EQ(WaterLayerModel(model, 1, off)[0][0], (arofdoubleM{0.0, 0.0, 100.0, 200.0}));

    const arararofcomplexM limits(1, ararofcomplexM(1, arofcomplexM{{1, 2}, {3, 4}}));
    EXPECT_EQ(WaterLayerLimits(limits, 0, off)[0][0][1], (complex{30.0, 30.0}));
    EXPECT_EQ(WaterLayerLimits(limits, 0, on)[0][0][0], (complex{10.0, 90.0}));
    EXPECT_EQ(WaterLayerLimits(limits, 1, on)[0][0][0], (complex{0.0, 0.0}));
    EXPECT_EQ(WaterLayerLimits(limits, 0, on)[0][0][3], (complex{3.0, 4.0}));

    const arararofintM groups(2, ararofintM(1, arofintM{4, 9}));
    EXPECT_EQ(WaterLayerGroups(groups, 0, off)[1][0], (arofintM{-1, -1, 4, 9}));
    EXPECT_EQ(WaterLayerGroups(groups, 0, on)[0][0], (arofintM{9, 9, 4, 9}));
    EXPECT_EQ(WaterLayerGroups(groups, 1, on)[0][0], (arofintM{-1, -1, 4, 9}));

    const arararofboolM mask{ararofboolM{arofboolM{true}}};
    const arararofboolM m = WaterLayerMask(mask, off);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_TRUE(m[0].empty());
    EXPECT_TRUE(m[2][0][0]);

    EXPECT_EQ(StripWaterLayers(WaterLayerModel(model, 0, off), off), model);
    // Not underwater: every step is the identity.
    const WaterSetup dry = MakeWaterSetup({-2.0, 30.0}, true, false);
    EXPECT_EQ(WaterLayerModel(model, 0, dry), model);
    EXPECT_EQ(StripWaterLayers(model, dry), model);
}

TEST(WholeModel, ExpansionRepeatsEdgeCellsAndShrinkingRestoresTheInnerArrays) {
    // Mesh of 7 x 6 x 5 nodes (6 x 5 x 4 cells) around an inner model of 2 x 1 x 2 cells:
    // P = round((6 - 2) / 2) = 2, Q = 4 - 2 = 2.
    arararoffloat3dM mesh(7, araroffloat3dM(6, aroffloat3dM(5)));
    ModelState model;
    model.ParamModel[0] = {{{1.0, 2.0}}, {{3.0, 4.0}}};
    model.ParamCellLimits[0] = {{{{1, 10}, {2, 20}}}, {{{3, 30}, {4, 40}}}};
    const ModelState inner = model;
    arararofboolM mask(5);
    mask[1] = {{true}, {false}};
    const arararofboolM innerMask = mask;
    apoint3 grouping{{2, 3, 0}, {2, 3, 1}};

    const WholeModelPadding pad = ExpandToWholeModel(mesh, model, mask, grouping);
    EXPECT_EQ(pad.P, 2);
    EXPECT_EQ(pad.Q, 2);
    const arararofdoubleM& w = model.ParamModel[0];
    ASSERT_EQ(w.size(), 6u);
    ASSERT_EQ(w[0].size(), 5u);
    ASSERT_EQ(w[0][0].size(), 4u);
    EXPECT_EQ(w[0][0][0], 1.0);
    EXPECT_EQ(w[2][2][1], 2.0);
    EXPECT_EQ(w[3][4][3], 4.0);
    EXPECT_EQ(w[5][0][0], 3.0);
    EXPECT_EQ(model.ParamCellLimits[0][5][4][3], (complex{4, 40}));
    EXPECT_TRUE(model.ParamModel[1].empty());
    EXPECT_TRUE(mask[0].empty());
    ASSERT_EQ(mask[1].size(), 6u);
    EXPECT_TRUE(mask[1][0][4]);
    EXPECT_FALSE(mask[1][3][0]);
    ASSERT_EQ(grouping.size(), 4u);
    EXPECT_EQ(grouping[3], (point3{2, 3, 3}));

    ShrinkFromWholeModel(pad, model, mask, grouping);
    EXPECT_EQ(model.ParamModel, inner.ParamModel);
    EXPECT_EQ(model.ParamCellLimits, inner.ParamCellLimits);
    EXPECT_EQ(mask, innerMask);
    EXPECT_EQ(grouping.size(), 2u);
}

TEST(WholeModel, ModelReadBackIsNarrowed) {
    arararofdoubleM whole(4, ararofdoubleM(3, arofdoubleM(3, 0.0)));
    whole[1][1][0] = 5.0;
    whole[2][1][0] = 6.0;
    const arararofdoubleM inner = ShrinkModelFromWhole(whole, {1, 2});
    ASSERT_EQ(inner.size(), 2u);
    ASSERT_EQ(inner[0].size(), 1u);
    ASSERT_EQ(inner[0][0].size(), 1u);
    EXPECT_EQ(inner[0][0][0], 5.0);
    EXPECT_EQ(inner[1][0][0], 6.0);
    EXPECT_TRUE(ShrinkModelFromWhole(whole, {2, 0}).empty()); // smaller than its padding
}

} // namespace
} // namespace qv
