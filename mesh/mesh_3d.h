#pragma once

// The padded 3-D node array of the finite-element mesh: the padded XY grid times the
// topography-following levels and the Z padding below them.

#include "core/arrays.h"
#include "core/mesh_state.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

struct MeshSettings;
class MeshUi;

/// `Tmshfrm.SetPaddingConstants`: the padding counts (8 XY lines, 7 levels) and growth factors (1.2,
/// 1.15) of the Standard extended mesh, or (11, 8) and (1.12, 1.12) of the Double one.
void SetPaddingConstants(MeshState& mesh);

/// The node counts (XY lines of the first and second grid index, levels) of the padded mesh that
/// BuildMesh3D makes from an `nx` x `ny` XY grid after SetPaddingConstants, with the levels of
/// `settings` and the Z padding searched for them (which depends on the levels and `PaddingBase`
/// only). Levels that cannot be made count as the surface rows: the build itself refuses them.
std::array<std::size_t, 3> PaddedMeshShape(const MeshState& mesh, const MeshSettings& settings, std::size_t nx,
                                           std::size_t ny);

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
