// Planes of the 3-D model on a model section without a window: headings, store-back, the rows a
// plane display accepts, and the cut sliders.
#include "view3d/plane_display.h"

#include "common/no_value.h"
#include "tests/view3d/fake_model_section.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/model_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::cellModel;
using test::regularNodes;

double cellValue(int i, int j, int k) {
    return 100.0 * i + 10.0 * j + k + 1.0;
}

class PlaneDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 4 x 3 x 3 cells.
        model.ModelNodes = regularNodes({0, 10, 20, 30, 40}, {0, 5, 10, 15}, {0, 2, 5, 9});
        model.ParamModel[0] = cellModel(4, 3, 3, cellValue);
        model.ParamModel[1] = cellModel(4, 3, 3, [](int, int, int) { return 0.0; });
        for (int p : {0, 1})
            model.ParamCellLimits[p] = arararofcomplexM(4, ararofcomplexM(3, arofcomplexM(3)));
        model.PlaneDir = -1;
        model.PlaneRow = 0;
        ComputeMeshBounds(model, view, nullptr);
    }
    PlaneDisplay display() { return PlaneDisplay{model, view, settings, section, events}; }
    void show(int dir, int row) {
        PlaneDisplay d = display();
        ShowModelPlane(d, dir, row);
    }
    /// Types a value into the section's cell (i, j), as the section's editing does.
    void edit(int i, int j, double v) { section.data.Layers[0][i][j] = v; }

    ModelState model;
    View3DState view;
    View3DFileSettings settings;
    test::FakeModelSection section;
    test::CountingPlaneEvents events;
};

// Coordinates grow to the right on every section, unless the section lies under a line that runs
// the other way: it then reads the line's way, as the line's pseudo-sections do.
TEST_F(PlaneDisplayTest, HeadingsByDirection) {
    struct Case {
        int dir, row;
        std::array<bool, 2> backward; ///< the line runs toward the smaller x, y
        const char* title;
        const char* left;
        bool leftInverted, bottomInverted;
        double factor;
    } cases[] = {
        {0, 2, {false, false}, "XZ plane, row: 3", "z", true, false, -1.0},
        {1, 4, {false, false}, "YZ plane, row: 5", "z", true, false, -1.0},
        {2, 0, {false, false}, "XY plane, row: 1,  depth: 0", "y", false, false, 1.0},
        {2, 2, {false, false}, "XY plane, row: 3,  depth: 5", "y", false, false, 1.0},
        {0, 2, {true, false}, "XZ plane, row: 3", "z", true, true, -1.0},
        {1, 4, {true, false}, "YZ plane, row: 5", "z", true, false, -1.0},
        {1, 4, {false, true}, "YZ plane, row: 5", "z", true, true, -1.0},
        {0, 2, {false, true}, "XZ plane, row: 3", "z", true, false, -1.0},
        {2, 2, {true, true}, "XY plane, row: 3,  depth: 5", "y", false, false, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(c.backward[0] ? ", line toward smaller x" : "") +
                     (c.backward[1] ? ", line toward smaller y" : ""));
        events.backward = c.backward;
        show(c.dir, c.row);
        EXPECT_EQ(section.title, c.title);
        EXPECT_EQ(section.heading.leftTitle, c.left);
        EXPECT_EQ(section.heading.leftInverted, c.leftInverted);
        EXPECT_EQ(section.heading.bottomInverted, c.bottomInverted);
        EXPECT_EQ(section.heading.leftLabelFactor, c.factor);
        EXPECT_EQ(model.PlaneDir, c.dir);
        EXPECT_EQ(model.PlaneRow, c.row);
        EXPECT_EQ(section.planeDir, c.dir);
    }
}

TEST(XYDepthText, TenPercentRule) {
    // Depth of node layer 1 below the surface in each of two node columns.
    struct Case {
        double d0, d1;
        const char* text;
    } cases[] = {
        {10.0, 10.0, " depth: 10"},
        {10.0, 10.6, " depth: 10.3"},       // 6 % apart: one mean depth
        {10.0, 11.2, " depth: 10  - 11.2"}, // 11 % apart: both
        {2.0, 30.0, " depth: 2  - 30"},
    };
    for (const Case& c : cases) {
        arararoffloat3dM nodes = test::regularNodes({0, 1}, {0}, {0, 1});
        nodes[0][0][0].z = 5.0;
        nodes[0][0][1].z = 5.0 + c.d0;
        nodes[1][0][0].z = -3.0;
        nodes[1][0][1].z = -3.0 + c.d1;
        EXPECT_EQ(XYDepthText(nodes, 1), c.text) << c.d0 << " " << c.d1;
    }
    EXPECT_EQ(XYDepthText(test::regularNodes({0, 1}, {0}, {0, 1}), 0), " depth: 0");
}

TEST_F(PlaneDisplayTest, ShowsThePlaneOfTheModel) {
    show(0, 1); // XZ, j = 1
    const ModelSectionData& s = section.data;
    ASSERT_EQ(s.MaxCol, 3);
    ASSERT_EQ(s.MaxRow, 2);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(s.Layers[0][i][k], cellValue(i, 1, k));
    EXPECT_EQ(s.BackgroundTop, model.StartModelValues[0].re);
    EXPECT_EQ(s.ColorMin, model.ParamRange[0].re);
    EXPECT_EQ(s.ColorMax, model.ParamRange[0].im);
    EXPECT_EQ(events.planesShown, 1);
    ASSERT_EQ(events.boreholeRanges.size(), 1u);
    EXPECT_EQ(events.boreholeRanges[0][0], 0.0);
    EXPECT_EQ(events.boreholeRanges[0][1], 40.0);
    // "Synchronous cut" (on by default) moves the cut with the plane.
    EXPECT_EQ(view.CutIndex[0], 1);
    EXPECT_EQ(events.draws, 1);
}

TEST_F(PlaneDisplayTest, RowOutsideTheModelChangesNothing) {
    show(0, 1);
    edit(0, 0, 7777.0);
    const ModelState before = model;
    const std::string title = section.title;
    for (auto [dir, row] : {std::pair{0, 4}, {1, 5}, {2, 4}, {0, -1}, {3, 0}}) {
        show(dir, row);
        EXPECT_EQ(section.title, title);
        EXPECT_EQ(model.PlaneRow, 1);
        EXPECT_EQ(model.ParamModel, before.ParamModel) << "nothing stored for " << dir << "," << row;
        EXPECT_EQ(section.data.Layers[0][0][0], 7777.0);
    }
}

TEST_F(PlaneDisplayTest, FirstShowStoresNothing) {
    // The section still holds a plane of the same shape (from an earlier model).
    show(0, 0);
    edit(1, 1, 5555.0);
    model.PlaneDir = -1;
    const arararofdoubleM before = model.ParamModel[0];
    show(0, 2);
    EXPECT_EQ(model.ParamModel[0], before);
}

TEST_F(PlaneDisplayTest, StoreBackOnTheNextPlane) {
    show(2, 1);
    edit(2, 1, 4242.0);
    section.data.ColorMin = 3.0;
    section.data.ColorMax = 300.0;
    show(2, 2);
    EXPECT_EQ(model.ParamModel[0][2][1][1], 4242.0);
    EXPECT_EQ(model.ParamRange[0].re, 3.0);
    EXPECT_EQ(model.ParamRange[0].im, 300.0);
}

TEST_F(PlaneDisplayTest, LastNodePlaneTakesItsEditsBack) {
    // Node plane 3 of the XZ direction shows (and must store into) cell plane 2.
    show(0, 3);
    EXPECT_EQ(section.data.Layers[0][1][1], cellValue(1, 2, 1));
    edit(1, 1, 99.0);
    show(0, 2);
    EXPECT_EQ(model.ParamModel[0][1][2][1], 99.0);
}

TEST_F(PlaneDisplayTest, ShowParamPlaneMinusOneOnlyStores) {
    show(1, 2);
    edit(0, 0, 1234.0);
    const std::string title = section.title;
    const int clears = section.clears;
    PlaneDisplay d = display();
    ShowParamPlane(d, -1);
    EXPECT_EQ(model.ParamModel[0][2][0][0], 1234.0);
    EXPECT_EQ(model.CurParam, 0);
    EXPECT_EQ(section.title, title);
    EXPECT_EQ(section.clears, clears);
}

TEST_F(PlaneDisplayTest, ChargeabilityWithoutRangeGetsZeroToTen) {
    show(0, 0);
    section.data.ScaleMode = 1; // resistivity on its logarithmic scale
    model.ParamRange[1] = complex{0.0, 0.0};
    PlaneDisplay d = display();
    ShowParamPlane(d, 1);
    EXPECT_EQ(model.CurParam, 1);
    EXPECT_EQ(model.ParamRange[1].re, 0.0);
    EXPECT_EQ(model.ParamRange[1].im, 10.0);
    EXPECT_EQ(section.data.ColorMax, 10.0);
    EXPECT_EQ(section.data.ScaleMode, 0);
    EXPECT_EQ(section.data.ColorBarTitle, model.ParamTitle[1] + " %") << "a chargeability names its unit";
    EXPECT_EQ(section.data.AllowedMax, model.ParamBounds[1].im);
    EXPECT_EQ(section.title, "XZ plane, row: 1");
    // Back to resistivity: its logarithmic scale returns.
    ShowParamPlane(d, 0);
    EXPECT_EQ(section.data.ScaleMode, 1);
}

TEST_F(PlaneDisplayTest, ShowParamPlaneBeforeAnyPlaneShowsTheFirst) {
    model.PlaneDir = -1;
    model.PlaneRow = -1;
    PlaneDisplay d = display();
    ShowParamPlane(d, 0);
    EXPECT_EQ(model.PlaneDir, 0);
    EXPECT_EQ(model.PlaneRow, 0);
    EXPECT_EQ(section.data.Layers[0][3][2], cellValue(3, 0, 2));
}

TEST_F(PlaneDisplayTest, AutosizeKeepsTheSectionsExtent) {
    settings.PlaneAutosize = true;
    show(2, 0);
    EXPECT_EQ(section.extent.vMax, 15.0); // the plane's own nodes
    settings.PlaneAutosize = false;
    view.ModelBounds = {-5, 45, -1, 16, 0, 9};
    show(0, 0);
    EXPECT_EQ(section.extent.hMin, -5.0);
    EXPECT_EQ(section.extent.hMax, 45.0);
    EXPECT_EQ(section.extent.vMin, 0.0);
    EXPECT_EQ(section.extent.vMax, 9.0);
    show(1, 0);
    EXPECT_EQ(section.extent.hMin, -1.0);
    EXPECT_EQ(section.extent.hMax, 16.0);
}

TEST_F(PlaneDisplayTest, XYRampFollowsTheLayer) {
    model.StartModelValues[0] = complex{10.0, 30.0};
    show(2, 1);
    EXPECT_DOUBLE_EQ(section.data.BackgroundTop, 20.0);
    EXPECT_DOUBLE_EQ(section.data.BackgroundBottom, 20.0);
    show(0, 0);
    EXPECT_EQ(section.data.BackgroundTop, 10.0);
    EXPECT_EQ(section.data.BackgroundBottom, 30.0);
}

TEST_F(PlaneDisplayTest, OneLayerModelRampTakesTheTopValue) {
    model.ModelNodes = regularNodes({0, 10, 20}, {0, 5, 10}, {0, 4});
    model.ParamModel[0] = cellModel(2, 2, 1, cellValue);
    model.ParamCellLimits[0] = arararofcomplexM(2, ararofcomplexM(2, arofcomplexM(1)));
    model.StartModelValues[0] = complex{10.0, 30.0};
    show(2, 0);
    EXPECT_EQ(section.data.BackgroundTop, 10.0);
    EXPECT_FALSE(std::isnan(section.data.BackgroundBottom));
}

TEST_F(PlaneDisplayTest, BlankedCellsOnlyWhenHidden) {
    view.CellMask = arararofboolM(4, ararofboolM(3, arofboolM(3, false)));
    view.CellMask[1][0][2] = true;
    view.HideBlankedCells = 0;
    show(0, 0);
    EXPECT_TRUE(section.data.PlaneMask.empty());
    view.HideBlankedCells = 1;
    show(0, 0);
    ASSERT_FALSE(section.data.PlaneMask.empty());
    EXPECT_TRUE(section.data.PlaneMask[1][2]);
    EXPECT_TRUE(section.data.PlaneMaskActive);
}

TEST_F(PlaneDisplayTest, EqualScaleMarksFollowTheDirection) {
    section.equalLeft = true;
    show(2, 0);
    EXPECT_TRUE(section.equalBottom);
    show(0, 0);
    EXPECT_TRUE(section.equalLeft);
    EXPECT_FALSE(section.equalBottom);
    section.equalLeft = false;
    show(2, 0);
    EXPECT_FALSE(section.equalBottom);
}

// Regression: with "Synchronous cut" off the slider moved PlaneRow, so the edit of the shown plane
// was written into the plane of the slider.
TEST_F(PlaneDisplayTest, CutSliderWithoutSyncKeepsTheShownPlane) {
    view.SyncCut = 0;
    show(0, 0);
    PlaneDisplay d = display();
    MoveCutSlider(d, 0, 2);
    EXPECT_EQ(view.CutIndex[0], 2);
    EXPECT_EQ(model.PlaneRow, 0);
    edit(3, 1, 8888.0);
    StepSectionPlane(d, +1);
    EXPECT_EQ(model.ParamModel[0][3][0][1], 8888.0);
    EXPECT_EQ(model.ParamModel[0][3][2][1], cellValue(3, 2, 1));
    EXPECT_EQ(model.PlaneRow, 1);
}

TEST_F(PlaneDisplayTest, CutSliderWithSyncMovesTheSection) {
    show(0, 0);
    PlaneDisplay d = display();
    MoveCutSlider(d, 0, 2);
    EXPECT_EQ(model.PlaneRow, 2);
    EXPECT_EQ(section.title, "XZ plane, row: 3");
    // Another direction moves only its cut.
    MoveCutSlider(d, 1, 3);
    EXPECT_EQ(view.CutIndex[1], 3);
    EXPECT_EQ(model.PlaneDir, 0);
    EXPECT_EQ(model.PlaneRow, 2);
    // Nothing while the settings window is being filled.
    view.SettingsLock = 1;
    MoveCutSlider(d, 0, 1);
    EXPECT_EQ(model.PlaneRow, 2);
    EXPECT_EQ(view.CutIndex[0], 2);
}

TEST_F(PlaneDisplayTest, WheelAtTheEndsChangesNothing) {
    show(1, 0);
    PlaneDisplay d = display();
    StepSectionPlane(d, -1);
    EXPECT_EQ(model.PlaneRow, 0);
    show(1, 4);
    StepSectionPlane(d, +1);
    EXPECT_EQ(model.PlaneRow, 4);
    StepSectionPlane(d, -1);
    EXPECT_EQ(model.PlaneRow, 3);
    EXPECT_TRUE(section.data.ClearSelectionOnNewMesh);
}

TEST_F(PlaneDisplayTest, StepKeepsTheSelection) {
    show(0, 0);
    section.data.Selected[1][1] = true;
    PlaneDisplay d = display();
    StepSectionPlane(d, +1);
    EXPECT_TRUE(section.data.Selected[1][1]);
}

TEST_F(PlaneDisplayTest, EditsInTwoDModeGoIntoEveryPlane) {
    show(0, 1);
    edit(2, 0, 77.0);
    PlaneDisplay d = display();
    WriteSectionEdits(d, false);
    EXPECT_EQ(model.ParamModel[0][2][1][0], 77.0);
    EXPECT_EQ(model.ParamModel[0][2][0][0], cellValue(2, 0, 0));
    WriteSectionEdits(d, true);
    for (int j = 0; j < 3; ++j) EXPECT_EQ(model.ParamModel[0][2][j][0], 77.0);
}

TEST_F(PlaneDisplayTest, ColourBarChangeReachesTheParameter) {
    show(0, 0);
    section.data.ColorMin = 2.0;
    section.data.ColorMax = 20.0;
    section.data.ScaleMode = 0;
    section.data.CursorValue = 5.0;
    PlaneDisplay d = display();
    const int draws = events.draws;
    TakeSectionColourScale(d);
    EXPECT_EQ(model.ParamRange[0].re, 2.0);
    EXPECT_EQ(model.ParamRange[0].im, 20.0);
    EXPECT_EQ(model.ParamIsLog[0], 0);
    EXPECT_EQ(model.ParamMarkerValue[0], 5.0);
    EXPECT_EQ(events.draws, draws + 1);
}

// Guards against a cursor value on the colour bar that belongs to another model or parameter: the
// model of a survey just opened shows its own (its stored marker, else the top of its start
// values), and so does a switch to the other parameter; another plane, a redisplay after the model
// was replaced and a parameter shown again keep the value the section has.
TEST_F(PlaneDisplayTest, TheCursorValueIsTheShownModelsAndParameters) {
    model.StartModelValues = {complex{40.0, 60.0}, complex{2.0, 4.0}};
    PlaneDisplay d = display();
    ShowOpenedModel(d);
    EXPECT_EQ(section.data.CursorValue, 40.0) << "the model's start value at the top";

    section.data.CursorValue = 777.0; // the user took a cell's value
    show(0, 1);
    EXPECT_EQ(section.data.CursorValue, 777.0) << "another plane";
    RedisplayPlane(d);
    EXPECT_EQ(section.data.CursorValue, 777.0) << "the plane shown again";
    model.CurParam = -1;
    ShowParamPlane(d, 0);
    EXPECT_EQ(section.data.CursorValue, 777.0) << "the parameter shown again";

    ShowParamPlane(d, 1);
    EXPECT_EQ(section.data.CursorValue, 2.0) << "the chargeability's own start value";
    section.data.CursorValue = 3.5;
    ShowParamPlane(d, 0);
    EXPECT_EQ(section.data.CursorValue, 777.0) << "the resistivity's marker";
    ShowParamPlane(d, 1);
    EXPECT_EQ(section.data.CursorValue, 3.5) << "the chargeability's marker";

    // The next survey's model: its start value, or the marker its project stored.
    ModelState next = model;
    next.StartModelValues = {complex{300.0, 300.0}, complex{0.0, 0.0}};
    next.ParamMarkerValue = {NoValue, NoValue};
    next.CurParam = 0;
    model = next;
    ShowOpenedModel(d);
    EXPECT_EQ(section.data.CursorValue, 300.0);
    next.ParamMarkerValue[0] = 120.0;
    model = next;
    ShowOpenedModel(d);
    EXPECT_EQ(section.data.CursorValue, 120.0);
}

TEST_F(PlaneDisplayTest, RedisplayDoesNotStoreTheSection) {
    show(0, 0);
    edit(0, 0, 3333.0);
    model.ParamModel[0][0][0][0] = 1.5; // replaced under the section, as a result read does
    PlaneDisplay d = display();
    RedisplayPlane(d);
    EXPECT_EQ(model.ParamModel[0][0][0][0], 1.5);
    EXPECT_EQ(section.data.Layers[0][0][0], 1.5);
    EXPECT_EQ(model.PlaneDir, 0);
}

} // namespace
} // namespace qv
