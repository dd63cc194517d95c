#pragma once

// Padding of the XY node grid: n node lines on each of its four sides, growing outward from a
// first cell near the grid's own edge spacing until every side passes three (Standard) or four
// (Double) times the padding base. The new lines continue the edge lines and straighten toward a
// straight outer boundary.

#include "core/arrays.h"
#include "core/mesh_state.h"

#include <cstdint>

namespace qv {

/// Chooses the first cell and the growth of a fixed count of padding cells: a 31 x 31 grid of
/// growths 1.05..1.25 and first cells 1.1..1.8 times the entry value of `cell`; the acceptable
/// trial (extent + offset > target) with the smallest growth * |extent + offset| / target wins,
/// the first of equals. No acceptable trial: growth 1.25 and the first cell that makes the
/// extent reach the target, at least twice the base cell.
void SearchPaddingStep(double& cell, std::int32_t count, double& growth, double offset, double target);

/// `Tmshfrm.PadXYGrid`: `grid` (at least two lines each way) surrounded by `count` node lines on
/// each side in the frame of `MeshAxisAngle1`/`MeshAxisAngle2`; input node (a, b) lands at
/// (a + count, b + count). Reads `PaddingBase`, `ExtendedMeshSize` and the two angles. Refuses
/// (MeshError) a grid with fewer than two lines in either direction.
ararofcomplexM PadXYGrid(const MeshState& mesh, std::int32_t count, const ararofcomplexM& grid);

} // namespace qv
