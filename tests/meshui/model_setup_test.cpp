// Guards the set-up after loading: which electrodes enter the mesh constructor's list (remote,
// current-only, near duplicates, external points), when the borehole question is asked and what
// Yes does, electrodes placed on the mesh surface, the rotation undo and the largest spacing.
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "tests/core/survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// The tests build small surveys in memory, run one set-up function and compare the state it leaves
// behind. The mesh list and borehole tests go through LoadedSurvey, which runs PrepareModelMesh
// with a fake interface that records each question and gives a preset answer. The other tests call
// the elevation, after-load and spacing functions directly on local states. Electrodes come from
// this helper, where a negative depth means buried.
elec electrode(double x, double y, double depth, std::int32_t remote = RemoteOrdinary, std::int32_t role = RoleBoth) {
    elec e;
    e.x = x;
    e.y = y;
    e.depth = depth;
    e.remote = remote;
    e.role = role;
    return e;
}

struct LoadedSurvey {
    SurveyState survey;
    MeshState mesh;
    ProjectSettings settings;
    // Members are constructed in declaration order, so mesh and survey must stay above the window
    // that is built from them.
    MeshConstructor window{mesh, survey};
    ModelSetupFlags flags;
    test::FakeSurveyUi ui;

    void prepare(bool full = true) { PrepareModelMesh(full, survey, mesh, settings, window, flags, ui); }
};

TEST(ModelSetup, MeshElectrodeListSkipsRemoteAndNearDuplicates) {
    LoadedSurvey s;
    // Electrode 1 lies about 0.0007 from electrode 0 and is merged into it, while electrode 2 at
    // 0.002 stays, so the two bracket the tolerance.
    s.survey.Electrodes = {electrode(0, 0, 0), electrode(0.0005, 0.0005, 0), electrode(0.002, 0, 0, RemoteOrdinary, 1),
                           electrode(500, 500, 0, RemoteInfinite), electrode(-40, 7, 0, RemoteMeshMNOnly),
                           electrode(10, 0, 0)};
    float3d outside;
    outside.x = 20;
    outside.y = 0;
    outside.z = -1.5;
    float3d same = outside;
    // This point is 0.0004 from electrode 5 in x but 1.5 away in z. It is still dropped as a
    // duplicate, so the height does not keep two points apart.
    same.x = 10.0004;
    s.survey.ExternalCoords = {outside, same};
    s.prepare();
    const adatump& list = s.mesh.MeshElectrodes;
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].electrodeIndex, 0);
    EXPECT_EQ(list[1].electrodeIndex, 2); // 0.002 apart: its own entry
    EXPECT_EQ(list[1].usage, 1);
    EXPECT_EQ(list[2].electrodeIndex, 5);
    // External points carry index 0 too, so the index alone does not tell this entry from
    // electrode 0.
    EXPECT_EQ(list[3].electrodeIndex, 0); // the external point
    EXPECT_EQ(list[3].z, -1.5);
    EXPECT_EQ(list[3].u, 20.0);
    // The remote electrode does not widen the extent; the flag-2 electrode does.
    EXPECT_EQ(s.mesh.SurveyXMin, -40.0);
    // The external point at x = 20 is in the list but leaves the extent at electrode 5's x = 10.
    EXPECT_EQ(s.mesh.SurveyXMax, 10.0);
    EXPECT_EQ(s.mesh.SurveyYMax, 7.0);
    // No electrode is buried here, and the external point's z of -1.5 does not raise the question.
    EXPECT_TRUE(s.ui.questions.empty());
}

TEST(ModelSetup, BoreholeQuestionAndItsAnswer) {
    struct Case {
        const char* name;
        std::size_t waterParams;
        bool answer;
        bool asked;
        bool borehole;
    };
    // The underwater case presets Yes, so a question asked by mistake would also switch the survey
    // to borehole and fail the later checks.
    for (const Case& c : {Case{"yes", 0, true, true, true}, Case{"no", 0, false, true, false},
                          Case{"underwater", 3, true, false, false}}) {
        LoadedSurvey s;
        // Only the electrode at -3 counts as buried; the one at 0.5 keeps its value in all three
        // cases.
        s.survey.Electrodes = {electrode(0, 0, 0.5), electrode(5, 0, -3), electrode(10, 0, 0)};
        s.survey.WaterParams.assign(c.waterParams, 1.0);
        s.ui.answerYes = c.answer;
        s.prepare();
        EXPECT_EQ(s.ui.questions.size(), c.asked ? 1u : 0u) << c.name;
        if (c.asked) EXPECT_EQ(s.ui.questions[0], BoreholeQuestion);
        EXPECT_EQ(s.mesh.BoreholeSurvey != 0, c.borehole) << c.name;
        EXPECT_EQ(s.settings.SurveyKind, c.borehole ? 2 : 0) << c.name;
        EXPECT_EQ(s.flags.DataDisplayMode, c.borehole ? 2 : 0) << c.name;
        // In a borehole survey buried electrodes enter with z 0; otherwise they keep their z.
        ASSERT_EQ(s.mesh.MeshElectrodes.size(), 3u);
        EXPECT_EQ(s.mesh.MeshElectrodes[0].z, 0.5);
        EXPECT_EQ(s.mesh.MeshElectrodes[1].z, c.borehole ? 0.0 : -3.0) << c.name;
    }
}

TEST(ModelSetup, ElectrodesAreHungFromTheMeshSurface) {
    SurveyState survey;
    survey.Electrodes = {electrode(1, 1, 0), electrode(2, 1, -2), electrode(1, 2, 0)};
    survey.Electrodes[2].positionFlag = 2;
    MeshState mesh;
    // A flat surface at z = -5 (elevation 5) under a 3 x 3 node grid.
    mesh.ExtendedMeshNodes.assign(3, std::vector<aroffloat3dM>(3, aroffloat3dM(2)));
    // The nodes span 0 to 4 in x and y, so every electrode lies inside the grid. Layer k = 0 is
    // the surface at -5 and k = 1 lies below it at -2, as z grows downwards.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 2; ++k) {
                float3d& n = mesh.ExtendedMeshNodes[i][j][k];
                n.x = 2.0 * i;
                n.y = 2.0 * j;
                n.z = -5.0 + 3.0 * k;
            }
    survey.WaterParams = {-8.0, 1.0, 2.0};
    UpdateElectrodeElevations(survey, mesh);
    EXPECT_EQ(survey.Electrodes[0].surface, -5.0);
    EXPECT_EQ(survey.Electrodes[0].z, -5.0);
    EXPECT_EQ(survey.Electrodes[0].positionFlag, 0);
    // The depth is subtracted from the surface: -5 - (-2) = -3.
    EXPECT_EQ(survey.Electrodes[1].z, -3.0); // 2 m below the ground
    EXPECT_EQ(survey.Electrodes[1].positionFlag, -1);
    // On the water surface, which lies above the ground.
    EXPECT_EQ(survey.Electrodes[2].z, -8.0);
    EXPECT_EQ(survey.Electrodes[2].surface, -8.0);
    EXPECT_EQ(survey.Electrodes[2].positionFlag, 2);
}

TEST(ModelSetup, LeftOverRotationIsUndoneOnce) {
    // An angle of 1e-9 counts as none: the coordinates must stay exactly equal, yet the stored
    // angle is still reset.
    for (double undo : {0.0, 1e-9, -90.0}) {
        SurveyState survey;
        survey.Electrodes = {electrode(1, 0, 0)};
        float3d p;
        p.x = 0;
        p.y = 2;
        survey.ExternalCoords = {p};
        MeshState mesh;
        mesh.SurveyRotationUndo = undo;
        // This angle is only cleared; the coordinates turn by the undo angle alone.
        mesh.SurveyRotationAngle = 12;
        ModelState model;
        View3DState view;
        view.CellMask = {{{true}}};
        ProjectSettings settings;
        settings.XYBackground.filename = "plan.png";
        survey.ExtraModels[1] = {{{1.0}}};
        PrepareModelAfterLoad(survey, mesh, model, view, settings, ModelSetupFlags{});
        if (undo == -90.0) {
            // b = 90 deg: x' = x cos b + y sin b, y' = -x sin b + y cos b.
            EXPECT_NEAR(survey.Electrodes[0].x, 0.0, 1e-12);
            EXPECT_NEAR(survey.Electrodes[0].y, -1.0, 1e-12);
            EXPECT_NEAR(survey.ExternalCoords[0].x, 2.0, 1e-12);
            EXPECT_NEAR(survey.ExternalCoords[0].y, 0.0, 1e-12);
        } else {
            EXPECT_EQ(survey.Electrodes[0].x, 1.0);
            EXPECT_EQ(survey.Electrodes[0].y, 0.0);
        }
        // The zeroed angle keeps a later pass from turning the coordinates again.
        EXPECT_EQ(mesh.SurveyRotationUndo, 0.0);
        EXPECT_EQ(mesh.SurveyRotationAngle, 0.0);
        EXPECT_TRUE(view.CellMask.empty());
        EXPECT_TRUE(settings.XYBackground.filename.empty());
        EXPECT_TRUE(survey.ExtraModels[1].empty());
    }
}

TEST(ModelSetup, LargestSpacingIgnoresRemoteElectrodes) {
    SurveyState survey;
    EXPECT_EQ(MaxElectrodeSpacing(survey), 0.0);
    survey.Electrodes = {electrode(0, 0, 0), electrode(3, 0, 0), electrode(3, 4, -12), electrode(1000, 0, 0, RemoteInfinite)};
    // Electrode 3, the remote one, serves as b, so only the distances from a to m and n remain: 3
    // and 13.
    source s;
    s.a = 0;
    s.b = 3;
    datrec d;
    d.m = 1;
    d.n = 2;
    s.data = {d};
    survey.Sources = {s};
    EXPECT_DOUBLE_EQ(MaxElectrodeSpacing(survey), 13.0); // (0,0,0) to (3,4,-12)
    // With both a and b remote nothing is left to measure. The distance of about 12.6 between m
    // and n does not count.
    survey.Sources[0].a = 3;
    EXPECT_EQ(MaxElectrodeSpacing(survey), 0.0);
}

TEST(ModelSetup, LargestSpacingSkipsRemoteAndCandidateFlagsAlike) {
    // RemoteMeshMNOnly widens the survey extent in the mesh list test, but here it is left out
    // just like RemoteInfinite.
    const std::pair<std::int32_t, double> cases[] = {{RemoteOrdinary, 13.0}, {RemoteInfinite, 5.0}, {RemoteMeshMNOnly, 5.0}};
    for (const auto& [flag, expected] : cases) {
        SurveyState survey;
        survey.Electrodes = {electrode(0, 0, 0), electrode(3, 0, 0), electrode(3, 4, -12, flag), electrode(0, 5, 0)};
        source s;
        s.a = 0;
        // An index of -1 means there is no second electrode, and it must not be used to look one
        // up.
        s.b = -1;
        datrec d;
        d.m = 2; // 13 away unless its flag leaves it out
        d.n = 3; // 5 away
        s.data = {d};
        survey.Sources = {s};
        EXPECT_DOUBLE_EQ(MaxElectrodeSpacing(survey), expected) << flag;
    }
}

} // namespace
} // namespace qv
