#pragma once

// The forward and sensitivity pass of an inversion iteration: the system is assembled (and, for
// the direct solver, factorised) once; then electrode group by electrode group the pole fields of
// the group are solved and, when asked, every Jacobian entry that needs only those fields is
// accumulated; last the responses of all data. A joint run repeats the passes for chargeability.

#include "engine/inversion/inversion_state.h"

namespace qv::engine {

/// `ForwardAndSensitivity`: responses of every datum (through the forward solver) and, with
/// `withSensitivities`, the raw `Jacobian` (both kinds in a joint run, DataKind 0 again after
/// it). `SensitivityWanted` holds the argument while it runs and is cleared on return; without
/// sensitivities the Jacobian keeps its values.
void ForwardAndSensitivity(EngineState& s, InversionState& inv, bool withSensitivities);

} // namespace qv::engine
