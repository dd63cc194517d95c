#include "app/app_state.h"

namespace qv {

void SetStartState(AppState& state) {
    // The plain defaults of the state structs are the start values; what they cannot say is set here.
    state = AppState{};
    // Opacity curves: 20 points of opacity 50 per parameter.
    for (arofcomplexM& curve : state.model.OpacityCurves) curve.assign(20, complex{0.0, 50.0});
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
