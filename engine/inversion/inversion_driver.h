#pragma once

// The inversion driver: the Gauss-Newton iterations of a smoothness-constrained inversion job.
// The engine loop calls RunInversion(EngineState&) (engine/frame/calculation.h) for a job of mode
// 1; it prepares the parameterisation, then per iteration runs the forward and sensitivity pass
// (the first one itself, later ones inside the model update), transforms and weights the data,
// builds the regularisation, coupling and layered terms, updates the model, hands a result file
// to the main program ("resp64.bi1" renamed "resp64.bin", then "[[mdupdate]") and lowers the
// smoothing factor, until the iteration limit (M17 with M19) or a stop file "stop.tmp".
//
// A stop seen inside the line search or the model update hands back the model of the iteration
// start with the data computed for it and its misfit, never a half-evaluated candidate.

#include "engine/inversion/inversion_state.h"

namespace qv::engine {

/// One inversion job on `inv` (sized and filled again here). Main thread; the products and the
/// forward passes use the engine's worker pool.
void RunInversion(EngineState& s, InversionState& inv);

} // namespace qv::engine
