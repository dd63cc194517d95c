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

} // namespace qv
