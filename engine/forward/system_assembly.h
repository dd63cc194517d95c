#pragma once

// Assembly of the global float32 system from the element matrices and the model: symmetric band
// storage, factorised in place, for the direct solver; storage by the stencil offsets, scaled
// symmetrically and preconditioned, for the iterative solver. `AssembleSystem` itself is declared
// with the other calculation steps (engine/frame/calculation.h).

#include "engine/frame/engine_state.h"

namespace qv::engine {

/// Conductivity of an element's cell: 1 / rho (resistivity jobs) or (1 - m / 100) / rho
/// (chargeability jobs). Throws for a resistivity that is not positive and finite.
double ElementConductivity(const EngineState& s, const element& e);

/// Every entry of `SystemMatrix` := 0.
void ClearSystemMatrix(EngineState& s);

/// The band (direct) or offset (iterative) system, without factorisation or scaling.
void AssembleBand(EngineState& s);
void AssembleOffsets(EngineState& s);

/// Iterative solver: `DiagonalScale` and the symmetric scaling of the offset storage.
void ScaleSystemDiagonal(EngineState& s);

} // namespace qv::engine
