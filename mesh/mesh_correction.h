#pragma once

// Node placement along one mesh axis from the electrode distribution, and the correction that
// moves grid nodes lying very close to an electrode onto it and straightens the lines between.

#include "core/arrays.h"
#include "core/mesh_state.h"

#include <cstdint>

namespace qv {

/// `Tmshfrm.PlaceAxisNodes`: at most |count| ascending node coordinates along the first mesh axis
/// (`alongU`, the electrodes' u) or the second (their v): nodes go to the peaks of a smoothed
/// electrode density (ALGLIB Akima spline), the two ends included, then snap to the robust mean of
/// the electrodes around them. Sets every electrode's pass flag. Precondition: |count| >= 2 and at
/// least one electrode.
arofdoubleM PlaceAxisNodes(adatump& electrodes, bool alongU, std::int32_t count);

/// `Tmshfrm.CorrectMesh`: a grid node closer than 0.1 local cell sizes to an electrode becomes the
/// electrode, and the grid lines between moved nodes are straightened. Mode 0: grid and the
/// electrodes' u, v are in the mesh frame. Mode 1: the grid is in survey coordinates; every
/// electrode's u, v are recomputed from x, y with the axis angles of `mesh`. Nodes whose local
/// cell size is zero are not moved.
void CorrectMesh(MeshState& mesh, ararofcomplexM& grid, int mode);

} // namespace qv
