#include "app/app_state.h"

namespace qv {

void SetStartState(AppState& state) {
    // The plain defaults of the state structs are the start values; what they cannot say is set here.
    state = AppState{};
    // Opacity curves: 20 points of opacity 50 per parameter.
    for (arofcomplexM& curve : state.model.OpacityCurves) curve.assign(20, complex{0.0, 50.0});
}

namespace {

/// The user's program-wide choices, which a new survey keeps: the menu switches the readers follow,
/// how values are shown, the program setup's and the "Inversion" menu's calculation settings, the
/// 3D view's and the data views' drawing settings. What describes one survey (its data, mesh,
/// model, cell grouping, 2D mode, model plane, cell limits, a-priori boundaries, start model,
/// water layers, channels, backgrounds, boreholes, misfits) is not among them, nor is the data set
/// the views show: a new survey has nothing calculated yet, and its views start on what it has.
void keepPreferences(const AppState& old, AppState& fresh) {
    // What the caller set for this open, and the menu switches the open itself follows.
    fresh.form.OpenedSourceFile = old.form.OpenedSourceFile;
    fresh.form.ConvertedFrom = old.form.ConvertedFrom;
    fresh.form.SyntheticData = old.form.SyntheticData;
    fresh.form.InstrumentImport = old.form.InstrumentImport;
    fresh.form.ProcessRepeats = old.form.ProcessRepeats;
    fresh.form.MeshForMNOnly = old.form.MeshForMNOnly;
    fresh.form.ShowDataFilter = old.form.ShowDataFilter;
    fresh.form.IPUnitFactors = old.form.IPUnitFactors;
    fresh.form.MisfitInPercents = old.form.MisfitInPercents;
    fresh.form.UserPlanViewMode = old.form.UserPlanViewMode;
    fresh.form.UserIsoPlotMode = old.form.UserIsoPlotMode;
    fresh.survey.PointPosition3 = old.survey.PointPosition3;
    fresh.survey.PointPosition4 = old.survey.PointPosition4;
    fresh.model.ParamIsLog = old.model.ParamIsLog;
    fresh.model.ParamUnitFactor = old.model.ParamUnitFactor;

    // The calculation settings the user chose. The smoothing factor is the engine's last report
    // and its automatic search is cleared by every load; the a-priori boundaries belong to the mesh
    // they were drawn on, the water inversion to the survey's own water layer. The engine's tuning
    // items have no editor: only a project file sets them, for its own survey.
    fresh.calculation = old.calculation;
    fresh.calculation.SmoothingFactor = CalculationSetup{}.SmoothingFactor;
    fresh.calculation.AutoSmoothing = false;
    const InversionOptions start;
    fresh.inversion = old.inversion;
    fresh.inversion.BoundaryMask.clear();
    fresh.inversion.BoundaryPolygons.clear();
    fresh.inversion.WaterInvert = false;
    fresh.inversion.LogNorming = start.LogNorming;
    fresh.inversion.PassedValue = start.PassedValue;
    fresh.inversion.PassedFlag = start.PassedFlag;
    fresh.mesh.ExtendedMeshSize = old.mesh.ExtendedMeshSize;
    // The project's copies of the same settings, which a save writes from them.
    ProjectSettings& p = fresh.project;
    const ProjectSettings& q = old.project;
    p.SecondaryScheme = q.SecondaryScheme;
    p.SolverType = q.SolverType;
    p.IterativeSolverKind = q.IterativeSolverKind;
    p.SolverMaxIterations = q.SolverMaxIterations;
    p.SolverAccuracy = q.SolverAccuracy;
    p.ExtendedMeshSize = q.ExtendedMeshSize;
    p.SingularityWindow = q.SingularityWindow;
    p.LayeredTermOn = q.LayeredTermOn;
    p.RobustInversion = q.RobustInversion;
    p.LayeredTermFactor = q.LayeredTermFactor;
    p.LayeredTermTopLayersOff = q.LayeredTermTopLayersOff;
    p.LayeredTermWindow = q.LayeredTermWindow;
    p.DecFactor = q.DecFactor;
    p.InversionMethod = q.InversionMethod;
    p.ReferenceModel = q.ReferenceModel;
    p.ResolutionFactor = q.ResolutionFactor;
    p.DiagonalFilter = q.DiagonalFilter;
    p.MaxIterations = q.MaxIterations;
    p.ConstructFrom = q.ConstructFrom;
    p.StopAtMaxIterations = q.StopAtMaxIterations;
    p.RobustWeighting = q.RobustWeighting;
    p.MinParam = q.MinParam;
    p.MaxParam = q.MaxParam;
    p.Sharpness = q.Sharpness;
    p.SmoothnessRatio = q.SmoothnessRatio;
    p.NormKind = q.NormKind;
    p.Threshold = q.Threshold;
    p.LineSearch = q.LineSearch;
    p.CellReduction = q.CellReduction;
    p.InversionMenu = q.InversionMenu;

    // How the views draw, which their windows show and keep in step with these fields.
    View3DState& v = fresh.view3d;
    const View3DState& w = old.view3d;
    v.ViewMode = w.ViewMode;
    v.SmoothColors = w.SmoothColors;
    v.CellSizeFactor = w.CellSizeFactor;
    v.HideHalfSpace = w.HideHalfSpace;
    v.AutoSlideDirection = w.AutoSlideDirection;
    v.IsoPercents = w.IsoPercents;
    v.IsoShown = w.IsoShown;
    v.IsoSmoothness = w.IsoSmoothness;
    v.VolumeFog = w.VolumeFog;
    v.DefaultOpacity = w.DefaultOpacity;
    v.SyncCut = w.SyncCut;
    v.ShowCutPlane = w.ShowCutPlane;
    v.ShowElectrodes = w.ShowElectrodes;
    v.HideBlankedCells = w.HideBlankedCells;
    v.BlankingMode = w.BlankingMode;
    p.SurveyContourChecked = q.SurveyContourChecked;
    // Only a mode the user chose: the one an open or a drawing chose goes with its survey.
    if (old.form.UserPlanViewMode >= 0) p.PlanViewMode = old.form.UserPlanViewMode;
    if (old.form.UserIsoPlotMode >= 0) p.IsoPlotMode = old.form.UserIsoPlotMode;
    p.PseudoSection3DPointSize = q.PseudoSection3DPointSize;
    p.MapPointSize = q.MapPointSize;
    p.PseudoSection3DRotation = q.PseudoSection3DRotation;
    p.PseudoSection3DElevation = q.PseudoSection3DElevation;
    p.Model3DRotation = q.Model3DRotation;
    p.Model3DElevation = q.Model3DElevation;
    p.LevelWindow = q.LevelWindow;
    p.DataSection1PointStyle = q.DataSection1PointStyle;
    p.DataSection2PointStyle = q.DataSection2PointStyle;
    p.Model3DAxisStyles = q.Model3DAxisStyles;
    p.PlanAxisStyles = q.PlanAxisStyles;
    p.ModelSectionAxisStyles = q.ModelSectionAxisStyles;
    p.PointSeries1Style = q.PointSeries1Style;
    p.LineSeries1Style = q.LineSeries1Style;
    p.BoreholeDepthStep = q.BoreholeDepthStep;
    p.Designer = q.Designer;
    p.DataSectionMode = q.DataSectionMode;
    p.NormedResistance = q.NormedResistance;
    p.ShowErrorGates = q.ShowErrorGates;
    p.PlanMapStyle = q.PlanMapStyle;
    p.DataQuantityShown = q.DataQuantityShown;
    p.View3DActive = q.View3DActive;
    // The 3D view's stored display settings are the survey's; its switches are the user's.
    const arofstrM lines(p.View3D.settingsLines.size());
    p.View3D = q.View3D;
    p.View3D.settingsLines = lines;
    p.UtmZone = q.UtmZone;
    p.ModelSectionSmooth = q.ModelSectionSmooth;
    p.ModelSectionLeftEqualScale = q.ModelSectionLeftEqualScale;
    p.ModelSectionBottomEqualScale = q.ModelSectionBottomEqualScale;
    p.PlanEqualScale = q.PlanEqualScale;
    p.PlanLeftEqualScale = q.PlanLeftEqualScale;
    p.PlanBottomEqualScale = q.PlanBottomEqualScale;
    p.SpareSetting = q.SpareSetting;
}

} // namespace

void SetNewSurveyState(AppState& state) {
    AppState fresh;
    SetStartState(fresh);
    keepPreferences(state, fresh);
    // Assigned member by member, so the windows that hold a part of the state by reference keep it.
    state = std::move(fresh);
}

JobInputs CalculationInputs(AppState& state) {
    return {state.survey, state.mesh, state.model, state.view3d, state.inversion, state.calculation,
            state.project.TwoDMode};
}

namespace {

// Every pair of a calculation setting and its project item, copied one way or the other.
template <class Copy> void eachCalculationItem(AppState& state, Copy copy) {
    ProjectSettings& p = state.project;
    CalculationSetup& c = state.calculation;
    InversionOptions& o = state.inversion;
    copy(c.SolverType, p.SolverType);
    copy(c.IterativeSolverKind, p.IterativeSolverKind);
    copy(c.SolverMaxIterations, p.SolverMaxIterations);
    copy(c.SolverAccuracy, p.SolverAccuracy);
    copy(c.SingularityWindow, p.SingularityWindow);
    copy(c.InversionMethod, p.InversionMethod);
    copy(c.MaxIterations, p.MaxIterations);
    copy(c.ConstructFrom, p.ConstructFrom);
    copy(c.StopAtMaxIterations, p.StopAtMaxIterations);
    copy(c.RobustWeighting, p.RobustWeighting);
    copy(c.MinParam, p.MinParam);
    copy(c.MaxParam, p.MaxParam);
    copy(c.SmoothingFactor, p.SmoothingFactor);
    copy(c.Sharpness, p.Sharpness);
    copy(c.SmoothnessRatio, p.SmoothnessRatio);
    copy(c.Threshold, p.Threshold);
    copy(o.LayeredTerm, p.LayeredTermOn);
    copy(o.LayeredPushingFactor, p.LayeredTermFactor);
    copy(o.LayeredTopLayersOff, p.LayeredTermTopLayersOff);
    copy(o.LayeredWindowSize, p.LayeredTermWindow);
    copy(o.RobustSmoothness, p.RobustInversion);
    copy(o.WaterInvert, p.InvertWater);
    copy(o.ReferenceModel, p.ReferenceModel);
    copy(o.Resolution, p.ResolutionFactor);
    copy(o.LogNorming, p.LogNorm);
    copy(o.DiagonalFilter, p.DiagonalFilter);
    copy(o.PassedValue, p.EngineTuneValue);
    copy(o.PassedFlag, p.EngineTuneFlag);
    copy(o.Norm, p.NormKind);
    copy(o.LineSearch, p.LineSearch);
    InversionMenuSettings& m = p.InversionMenu;
    copy(o.WholeModelInv, m.WholeModelInv);
    copy(o.LengthStep, m.LengthStep);
    copy(o.LimBasedInv, m.LimBasedInv);
    copy(o.CCCriteria, m.CCCriteria);
    copy(o.JointInversion, m.JointInversion);
    copy(o.ReducedIP, m.ReducedIP);
    copy(o.CrossPushingFactor, m.CrossPushingFactor);
    copy(o.IndependentUpperLayers, m.IndependentUpperLayers);
    copy(o.GroupCutOffCells, m.GroupCutOffCells);
}

} // namespace

void CalculationFromProject(AppState& state) {
    eachCalculationItem(state, [](auto& setting, const auto& item) { setting = item; });
    state.calculation.SecondaryScheme = state.project.SecondaryScheme ? 1 : 0;
    if (state.project.DecFactor >= 1.0 && state.project.DecFactor <= 3.0)
        state.inversion.DampingDecFactor = state.project.DecFactor;
}

void CalculationToProject(AppState& state) {
    eachCalculationItem(state, [](const auto& setting, auto& item) { item = setting; });
    state.project.SecondaryScheme = state.calculation.SecondaryScheme != 0;
    state.project.DecFactor = state.inversion.DampingDecFactor;
}

void PrepareModelAfterLoad(AppState& s, const ModelSetupFlags& flags) {
    PrepareModelAfterLoad(s.survey, s.mesh, s.model, s.view3d, s.project, flags);
    s.inversion.BoundaryPolygons.clear();
    s.inversion.BoundaryMask.clear();
}

} // namespace qv
