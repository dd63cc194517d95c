#pragma once

// The one inside test of a point against a polygon in the plane, shared by the mesh generation,
// the 3D view's point location and blanking, the triangulated charts and the survey plan.

#include "common/types.h"
#include "core/arrays.h"

namespace qv {

/// Even-odd (crossing-number) test: true when `point` lies inside `polygon` (vertices in order,
/// either orientation, the last joined to the first). An edge counts as crossed when the point's y
/// lies in the half-open span [min(y_a, y_b), max(y_a, y_b)) and the edge meets that y strictly to
/// the right of the point; horizontal edges never count.
///
/// Points on the boundary: a point on a lower or left edge is inside, a point on an upper or right
/// edge outside, and a vertex follows the same rule (of an axis-parallel rectangle only the
/// lower-left corner is inside). The half-open rule is deliberate: a point on the edge shared by two
/// neighbouring polygons (mesh cells, triangles) belongs to exactly one of them, up to rounding,
/// so it is never counted twice or lost. An empty polygon, or one of fewer than three vertices,
/// contains nothing.
bool PointInPolygon(const complex& point, const arofcomplexM& polygon);

} // namespace qv
