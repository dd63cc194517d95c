// Guards the start state of a new main window against the start values listed for its creation:
// model parameters, colour ranges and scales, 3D view settings, and nothing left of an earlier state.
#include "app/app_state.h"

#include <gtest/gtest.h>

namespace {

TEST(AppState, StartValuesReplaceAnyEarlierState) {
    qv::AppState state;
    state.mesh.XYGrid.assign(3, qv::arofcomplexM(3));
    state.model.ModelNodes.resize(2);
    state.model.PlaneDir = 2;
    state.model.PlaneRow = 7;
    state.model.ParamRange[0] = {5, 6};
    state.survey.ProjectTexts.assign(3, "old");
    state.project.ForwardDone = true;
    state.view3d.DefaultOpacity = 10;

    qv::SetStartState(state);

    EXPECT_TRUE(state.mesh.XYGrid.empty());
    EXPECT_TRUE(state.model.ModelNodes.empty());
    EXPECT_EQ(state.model.PlaneDir, 0);
    EXPECT_EQ(state.model.PlaneRow, 0);
    EXPECT_EQ(state.model.StartModelValues[0], (qv::complex{10, 10}));
    EXPECT_EQ(state.model.StartModelValues[1], (qv::complex{0, 0}));
    EXPECT_EQ(state.model.ParamRange[0], (qv::complex{1, 1000}));
    EXPECT_EQ(state.model.ParamRange[1], (qv::complex{0, 20}));
    EXPECT_EQ(state.model.ParamIsLog[0], 1);
    EXPECT_EQ(state.model.ParamIsLog[1], 0);
    EXPECT_EQ(state.model.ParamPresent[0], 1);
    EXPECT_EQ(state.model.ParamPresent[1], 1);
    EXPECT_EQ(state.model.ParamBounds[0], (qv::complex{0.1, 100000}));
    EXPECT_EQ(state.model.ParamBounds[1], (qv::complex{0, 50}));
    for (const qv::arofcomplexM& curve : state.model.OpacityCurves)
        EXPECT_EQ(curve, qv::arofcomplexM(20, qv::complex{0, 50}));
    EXPECT_EQ(state.view3d.IsoPercents, (std::array<double, 3>{25, 50, 75}));
    EXPECT_EQ(state.view3d.DefaultOpacity, 50);
    EXPECT_EQ(state.view3d.ViewMode, 0);
    EXPECT_EQ(state.view3d.SmoothColors, 0);
    EXPECT_EQ(state.survey.ProjectTexts, qv::arofstrM(100));
    EXPECT_FALSE(state.project.ForwardDone);
    EXPECT_FALSE(state.project.ObservedPresent);
    EXPECT_FALSE(state.form.ProjectChanged);
    EXPECT_EQ(state.project.LevelWindow, 1);
    EXPECT_EQ(state.project.PlanMapStyle, 1);
}

} // namespace
