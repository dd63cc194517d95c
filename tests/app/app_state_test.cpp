// Guards the start state of a new main window against the start values listed for its creation:
// model parameters, colour ranges and scales, 3D view settings, and nothing left of an earlier state.
#include "app/app_state.h"
#include "core/project_file.h"
#include "tests/enginelink/job_fixture.h"

#include <QTemporaryDir>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace {

// The fields set first hold values other than the ones expected later, so the call has to
// overwrite or empty them. Fields checked without being set first, such as LevelWindow, are only
// shown to have the right value after the call.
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
    // Each complex holds a pair of limits, the lower in the first part and the upper in the
    // second. Parameter 0 is flagged logarithmic, so its range and its bounds start above zero, at
    // 1 and 0.1; parameter 1 is not and may start at 0.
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
    // The comparison covers the length as well as the texts: the three "old" entries must give way
    // to exactly 100 default ones.
    EXPECT_EQ(state.survey.ProjectTexts, qv::arofstrM(100));
    EXPECT_FALSE(state.project.ForwardDone);
    EXPECT_FALSE(state.project.ObservedPresent);
    EXPECT_FALSE(state.form.ProjectChanged);
    EXPECT_EQ(state.project.LevelWindow, 1);
    EXPECT_EQ(state.project.PlanMapStyle, 1);
}

} // namespace

namespace {

// A file that cannot be opened gives an empty vector, and two of those compare equal. This is why
// inversionJob checks the write result before it returns the bytes.
std::vector<char> fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The inversion job of `state` on the small job fixture's survey, mesh and model.
std::vector<char> inversionJob(qv::AppState& state, const std::string& path) {
    // Overwrites the caller's survey, mesh and model but leaves its calculation and inversion
    // settings alone, so two jobs made here can differ only through the rest of the state.
    qv::test::JobFixture f = qv::test::makeJobFixture(6, 5, 4);
    state.survey = f.survey;
    state.mesh = f.mesh;
    state.model = f.model;
    qv::JobInputs in = qv::CalculationInputs(state);
    qv::SentJob sent;
    const qv::JobWriteResult r = qv::WriteCalcJob(path, 1, in, sent);
    EXPECT_TRUE(r.ok) << r.message;
    return fileBytes(path);
}

// The job file serves as the yardstick: the edited settings are written as a job, carried through
// project bytes into a new state and written as a job again, and both files must match byte for
// byte.
TEST(AppState, ProjectCarriesEveryInversionSettingIntoTheSameJob) {
    QTemporaryDir dir;
    qv::AppState edited;
    qv::CalculationSetup& c = edited.calculation;
    c.SmoothingFactor = 0.2;
    c.InversionMethod = 4;
    c.ConstructFrom = 1;
    c.RobustWeighting = false;
    c.Threshold = {0.5, 0.25};
    c.Sharpness = 0.3;
    c.StopAtMaxIterations = false;
    c.MaxIterations = 7;
    c.MinParam = {1.0, 0.5};
    c.MaxParam = {5000.0, 40.0};
    c.SmoothnessRatio = 2.0;
    c.SolverType = 1;
    c.SecondaryScheme = 1;
    c.IterativeSolverKind = 1;
    c.SolverMaxIterations = 60;
    c.SolverAccuracy = 1e-9;
    c.SingularityWindow = 3;
    qv::InversionOptions& o = edited.inversion;
    o.LineSearch = true;
    o.DampingDecFactor = 2.5;
    o.LayeredTerm = true;
    o.LayeredPushingFactor = 3.0;
    o.LayeredTopLayersOff = 1;
    o.LayeredWindowSize = 4;
    o.Resolution = 3;
    o.ReferenceModel = 2;
    o.Norm = 1;
    o.DiagonalFilter = true;
    o.RobustSmoothness = true;
    o.LogNorming = true;
    o.PassedValue = 0.3;
    o.PassedFlag = false;
    const std::vector<char> before = inversionJob(edited, dir.filePath("before.bin").toStdString());
    qv::AppState fresh;
    // Without this check, a job writer that ignored the settings would let the final comparison
    // pass. It shows that at least one edit changes the file, not that each one does.
    EXPECT_NE(inversionJob(fresh, dir.filePath("fresh.bin").toStdString()), before) << "the edits reach the job";

    // Has to run before projectBytes, because only edited.project is serialised; the survey, mesh,
    // model and view handed over with it are new, default-made ones.
    qv::CalculationToProject(edited);
    qv::SurveyState survey;
    qv::MeshState mesh;
    qv::ModelState model;
    qv::View3DState view;
    const std::vector<std::uint8_t> bytes = qv::projectBytes({survey, mesh, model, view, edited.project}, false);
    qv::ProjectParts parts;
    qv::ProjectLoadInfo info;
    ASSERT_TRUE(qv::readProjectBytes(bytes, parts, info));
    qv::AppState reopened;
    // Only the settings are taken over, so whatever the reopened state knows of the edits came
    // through the project bytes and CalculationFromProject.
    reopened.project = parts.settings;
    qv::CalculationFromProject(reopened);
    EXPECT_EQ(inversionJob(reopened, dir.filePath("after.bin").toStdString()), before);
    EXPECT_EQ(reopened.inversion.DampingDecFactor, 2.5);
}

// One value above and two below the accepted range leave the 1.7 already in place. The test above
// has 2.5 accepted, so the upper limit lies somewhere from 2.5 to below 3.5; the exact limits are
// not pinned down here.
TEST(AppState, DampingDecayFactorOutsideItsRangeIsNotTakenFromAProject) {
    for (double stored : {0.0, 0.5, 3.5}) {
        qv::AppState s;
        s.inversion.DampingDecFactor = 1.7;
        s.project.DecFactor = stored;
        qv::CalculationFromProject(s);
        EXPECT_EQ(s.inversion.DampingDecFactor, 1.7) << stored;
    }
}

} // namespace
