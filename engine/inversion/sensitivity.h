#pragma once

// Sensitivities by reciprocity. The forward pass of an electrode group leaves the pole field of
// every electrode of the group (unit current at that electrode alone) in its row of
// `SourceFields`; the sensitivity of a datum with current electrodes A, B and potential
// electrodes M, N to the conductivity of a parameter is then, summed over the parameter's
// elements e with their unit-conductivity matrices K_e,
//   J = -sum_e (u_M - u_N)^T K_e (u_A - u_B),
// the derivative of the datum's voltage for unit currents. The data and model transforms come
// later (TransformDataAndJacobian).

#include "engine/inversion/inversion_state.h"

namespace qv::engine {

/// `AllocSensitivity`: sets the parameter and data offsets of the pass (the chargeability pass
/// of a joint run writes from column ParamCount and, without "Reduced IP", from entry DataCount),
/// reallocates `Jacobian` when its shape differs (single kind ParamCount x DataCount; joint 2
/// ParamCount columns of 2 DataCount entries, or of DataCount with "Reduced IP") and, unless
/// this is the chargeability pass of a joint run, clears it.
void AllocSensitivity(EngineState& s, InversionState& inv);

/// `ComputeSensitivity`: accumulates the Jacobian entries of the running pass (`PassIndex`)
/// from its pole fields, per source (u_A - u_B through K, then against u_M - u_N of each datum),
/// or per electrode when the pass shares current electrodes between sources (`PassSourceLists`
/// built), where the window's own matrix replaces K near an electrode with a window. Runs on the
/// worker pool (when there is one) with each parameter column owned by one item, its elements
/// taken in ascending order: the same bits for any number of workers. Throws InversionError when
/// an electrode of a datum of the pass is missing from its group.
void ComputeSensitivity(EngineState& s, InversionState& inv);

} // namespace qv::engine
