#pragma once

// The roughness operator: per parameter the list of its weighted neighbour pairs over the
// parameter grid, built once per inversion run, and the reference model of every iteration.
//
// Direction codes of a cell (i, j, k) and the weight of the pair before the edge factors, with
// F = 3 when exactly one of the two parameters lies on the edge of the parameter grid (else 1),
// wx = wy = 1/sqrt(r), wz = sqrt(r) from the smoothness ratio r = M27 and G the a-priori boundary
// factor (0.01 across a boundary of the mask M32, else 1):
//   1 (i-1, j, k) F wx       2 (i, j-1, k) F wy            3 (i, j, k-1) F wz G(0, 0)
//   with the diagonal filter (M13):
//   4 (i-1, j-1, k-1) F G(-1, -1)/4   5 (i-1, j-1, k) F/4   6 (i-1, j, k-1) F G(-1, 0)/4
//   7 (i, j-1, k-1) F G(0, -1)/4
// Every pair is mirrored into the neighbour's list, with the code raised by 3 (7 with M13) for
// the norm L0 (M28 = 2); then, without side padding, the weights grow by sqrt(u_p u_h) with u
// = 3 for each of the side faces (i, j) and the bottom face the parameter touches.

#include "engine/inversion/inversion_state.h"

namespace qv::engine {

/// `EdgeParamFlags` (driver set-up): all 0; when the map has another number of layers than the
/// grid has cell layers, every parameter with a cell at i = 0, j = 0, the last i, the last j or
/// the last k is flagged.
void FlagEdgeParameters(const EngineState& s, InversionState& inv);

/// `BuildRoughnessOperator`: fills `RoughnessOperator` from `ParamCells`, `CellParamMap`,
/// `EdgeParamFlags`, M13, M27, M28, the boundary mask and the side padding.
void BuildRoughnessOperator(const EngineState& s, InversionState& inv);

/// `MakeReferenceModel` by M9: 0 zeros, 1 the mean of each half of `ParamVector`, 2
/// `ReferenceParams` unchanged, 3 `PreviousParams`.
arofsinglem MakeReferenceModel(const EngineState& s, const InversionState& inv);

} // namespace qv::engine
