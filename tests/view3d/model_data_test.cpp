// Guards building the model arrays from the mesh (shapes, kept values, empty mesh) and the start
// model ramp, including a single-layer model that would divide by zero.
#include "view3d/model_data.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Each column of the mesh gets the same depth list, and x depends on i alone and y on j alone. An
// expected node can therefore be worked out by hand: with depths {0, 1, 3}, node (2, 1, 2) lies at
// (20, 5, 3).
MeshState meshOf(int nx, int ny, const arofdoubleM& depths) {
    MeshState m;
    m.XYGrid.assign(nx, arofcomplexM(ny));
    m.NodeDepths.assign(nx, ararofdoubleM(ny, depths));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j) m.XYGrid[i][j] = {10.0 * i, 5.0 * j};
    return m;
}

TEST(ModelData, BuildModelNodesTakesXYFromTheGridAndZFromTheDepths) {
    ModelState model;
    model.ParamModel[0] = {{{7.0}}}; // one existing cell survives the resize
    BuildModelNodes(meshOf(3, 2, {0, 1, 3}), model);
    ASSERT_EQ(model.ModelNodes.size(), 3u);
    ASSERT_EQ(model.ModelNodes[0].size(), 2u);
    ASSERT_EQ(model.ModelNodes[0][0].size(), 3u);
    EXPECT_EQ(model.ModelNodes[2][1][2].x, 20.0);
    EXPECT_EQ(model.ModelNodes[2][1][2].y, 5.0);
    EXPECT_EQ(model.ModelNodes[2][1][2].z, 3.0);
    // Cells number one less than nodes along each axis, so 3 x 2 x 3 nodes give 2 x 1 x 2 cells.
    // Parameter 1 had no cells beforehand and must still come out with this shape.
    for (int p = 0; p < 2; ++p) {
        ASSERT_EQ(model.ParamModel[p].size(), 2u);
        ASSERT_EQ(model.ParamModel[p][0].size(), 1u);
        ASSERT_EQ(model.ParamModel[p][0][0].size(), 2u);
        ASSERT_EQ(model.ParamCellLimits[p][1][0].size(), 2u);
    }
    // The old value keeps its own indices, and cells added by the resize start at zero.
    EXPECT_EQ(model.ParamModel[0][0][0][0], 7.0);
    EXPECT_EQ(model.ParamModel[0][1][0][1], 0.0);
}

TEST(ModelData, BuildModelNodesOnAnEmptyMeshLeavesTheModelUntouched) {
    ModelState model;
    model.ParamModel[0] = {{{7.0}}};
    BuildModelNodes(MeshState{}, model);
    EXPECT_TRUE(model.ModelNodes.empty());
    EXPECT_EQ(model.ParamModel[0], (arararofdoubleM{{{7.0}}}));
}

struct RampCase {
    const char* what;
    complex start;
    int layers;
    double top, bottom;
};

TEST(ModelData, ResetParamModelRampsFromTopToBottomAndClearsLimits) {
    const RampCase cases[] = {{"half-space", {100, 100}, 5, 100, 100},
                              {"ten layers", {10, 100}, 10, 10, 100},
                              {"one layer takes the top value", {10, 100}, 1, 10, 10}};
    for (const RampCase& c : cases) {
        ModelState model;
        // One more depth than layers, since each layer lies between two node levels.
        arofdoubleM depths(c.layers + 1);
        for (int k = 0; k <= c.layers; ++k) depths[k] = k;
        BuildModelNodes(meshOf(2, 3, depths), model);
        // Must come after BuildModelNodes, which gives the limits their shape. The non-zero pair
        // makes the zero check below prove that the reset cleared it.
        model.ParamCellLimits[0][0][1][0] = {1, 2};
        model.StartModelValues[0] = c.start;
        ResetParamModel(model, 0);
        EXPECT_EQ(model.ParamModel[0][0][1][0], c.top) << c.what;
        // With one layer this index is 0, the same layer as the top check, which is why that case
        // expects 10 for both ends.
        EXPECT_EQ(model.ParamModel[0][0][0][c.layers - 1], c.bottom) << c.what;
        EXPECT_EQ(model.ParamCellLimits[0][0][1][0], (complex{0, 0})) << c.what;
    }
}

TEST(ModelData, ColourRangeSkipsAbsentParametersAndEmptyModels) {
    ModelState model;
    // The range {3, 4} cannot come from the values 1 and 2 below, so finding it unchanged shows
    // that nothing was computed.
    model.ParamRange[1] = {3, 4};
    model.ParamPresent[1] = 0;
    model.ParamModel[1] = {{{1.0, 2.0}}};
    AutoColorRange(model, 1);
    EXPECT_EQ(model.ParamRange[1], (complex{3, 4}));
    model.ParamPresent[1] = 1;
    model.ParamModel[1].clear();
    AutoColorRange(model, 1);
    EXPECT_EQ(model.ParamRange[1], (complex{3, 4}));
}

TEST(ModelData, ResistivityMinimumIsClampedWhileIpIsShown) {
    ModelState model;
    model.ParamModel[0] = {{{-3.0, 10.0}}};
    // The clamp depends on which parameter is current, not just on the one being ranged: parameter
    // 0 is clamped while 1 is current, but parameter 1 keeps its negative minimum while 0 is
    // current.
    model.CurParam = 1;
    AutoColorRange(model, 0);
    EXPECT_EQ(model.ParamRange[0].re, 0.0);
    model.ParamModel[1] = {{{-3.0, 10.0}}};
    model.CurParam = 0;
    AutoColorRange(model, 1);
    EXPECT_LT(model.ParamRange[1].re, 0.0);
}

} // namespace
} // namespace qv
