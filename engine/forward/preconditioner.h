#pragma once

// The incomplete LDL^T preconditioner of the iterative solver: the stencil pattern widened by four
// fill offsets; couplings outside the matrix's own are dropped onto the two diagonals they join.

#include "engine/frame/engine_state.h"

namespace qv::engine {

/// From the scaled `SystemMatrix` (offset storage): `PreconditionerOffsets`,
/// `PreconditionerDiagonalIndex`, `PreconditionerFactor` and `PreconditionerPivots`.
void BuildPreconditionerType0(EngineState& s);

/// z := M^-1 r (r unchanged); read-only on the state, so workers apply it concurrently.
void ApplyPreconditioner(const EngineState& s, const float* r, float* z);

/// First index of `value` in `list`, -1 when absent.
std::int32_t IndexOfValue(std::int32_t value, const arofintM& list);

} // namespace qv::engine
