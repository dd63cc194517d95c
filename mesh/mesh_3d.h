#pragma once

// The padded 3-D node array of the finite-element mesh: the padded XY grid times the
// topography-following levels and the Z padding below them.

#include "core/arrays.h"
#include "core/mesh_state.h"

#include <cstdint>

namespace qv {

struct MeshSettings;
class MeshUi;

/// `BuildMesh3D`: pads `XYGrid` by `xyPadding` lines per side, builds the Z levels (`ZRowCount`
/// rows from `ZStartHeight`, `ZIncrement`) and the Z padding (count `zPadding` in/out through `ZPaddingCount`,
/// growth through `PaddingFactors[1]`), and writes x, y, z of every node of `nodes`
/// [i][j][k] (k = 0 at the surface). The fourth value and the node number of records that already
/// exist are kept; new records start at zero. Also refreshes `ZLevels` and `TopoCoeff`.
void BuildMesh3D(MeshState& mesh, const MeshSettings& settings, MeshUi& ui, std::int32_t xyPadding,
                 std::int32_t zPadding, arararoffloat3dM& nodes);

/// `CopyNodes3D`: a copy of `nodes` as the builder leaves its own: x, y, z of every node, the fourth
/// value and the node number 0. Refuses (MeshError) a node that is not a number or a column of
/// another length than the first, so no such mesh reaches the engine.
arararoffloat3dM CopyNodes3D(const arararoffloat3dM& nodes);

/// `SmoothNodeEdges3D`: moves every node of the outer vertical edges and of the bottom's border
/// halfway to the mean of a small box of nodes around it; other nodes stay.
void SmoothNodeEdges3D(arararoffloat3dM& nodes);

} // namespace qv
