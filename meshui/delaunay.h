#pragma once

// Delaunay triangulation of the points that carry elevations: the mesh electrodes with a known z
// and the topography points. Incremental Bowyer-Watson insertion in x order inside a
// super-triangle, each triangle's circumcircle computed once and the triangles left of the current
// point retired, so a point is tested only against the active front. Points along a line or a
// curve (a GPS track, a spiral) make that sweep quadratic; they are triangulated by insertion in a
// spatial order with exact tests instead, and points on one line make no triangle but a line.
// The pseudo-section charts have their own triangulation (which stretches y onto x); this one
// works in plain survey coordinates, hence its own namespace.

#include "core/mesh_state.h"

#include <cstdint>
#include <vector>

namespace qv {
class StepProgress;
}

namespace qv::delaunay {

/// Circle through (x1, y1), (x2, y2), (x3, y3): true when (xp, yp) lies inside or on it. The centre
/// goes to (xc, yc) and the squared radius to r2, which stays at the no-value marker when the three
/// points lie on one horizontal line (within 1e-6) or the two bisectors are parallel (then the
/// answer is false and xc, yc are not changed).
bool CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3, double y3,
                  double& xc, double& yc, double& r2);

/// Delaunay triangulation of vertices 1..n of `vertices`. Appends the super-triangle vertices
/// n + 1 .. n + 3 (the array grows when needed) and replaces `triangles` by entries 1..count (entry 0
/// unused) whose vertex numbers refer to the unsorted input. Returns the triangle count; 0 for
/// n < 3 or when every point with finite coordinates lies on one line, of any direction (exactly).
/// Points with equal x keep their order; a point within 1e-6 in both x and y of one inserted before
/// it is left out (the circle test cannot tell the two apart, and both in the set would break the
/// triangulation).
/// While the sweep costs no more than on a grid (about sqrt(n) circle tests a point) its triangles
/// are those of the plain algorithm, in its order; past that (points nearly on one line, along a
/// curve, or partly on one line) the points are triangulated anew by insertion in a spatial order
/// with exact side and circle tests, in n log n: the Delaunay triangles of the whole convex hull,
/// counter-clockwise, with none of the thin ones the super-triangle takes along the hull.
/// `progress` (may be null) hears the share of points inserted; a Cancel there throws
/// StepCancelled and leaves `triangles` as it was.
std::int32_t Triangulate(std::int32_t n, arver& vertices, artr& triangles, StepProgress* progress = nullptr);

/// Points that make a line rather than triangles: their place along the line's direction.
struct PointsAlongLine {
    double x0 = 0.0, y0 = 0.0;       ///< the point of the line positions are measured from
    double dx = 1.0, dy = 0.0;       ///< the line's unit direction
    std::vector<std::int32_t> order; ///< vertex numbers in order along the line (equal places in vertex order)
    std::vector<double> along;       ///< their positions along the line, (x - x0) dx + (y - y0) dy
};

/// True, with the line in `line`, when the points among vertices 1..n with finite coordinates
/// hold at least two places and lie in a band along their main direction (the axis of greatest
/// spread about their mean) no wider than a thousandth of their length along it: the proportion
/// at which the survey analysis takes a survey for one line. Such a band holds no line of mesh
/// nodes across it, so its triangles, if any, are slivers that reach no node. O(n log n).
bool AlongOneLine(std::int32_t n, const arver& vertices, PointsAlongLine& line);

/// Stores the next vertex of a set: the array grows by 49 entries when it holds fewer than
/// counter + 2, the changed flag is set when the x or y stored at the counter's slot differs, and
/// the counter advances.
void AddVertex(arver& vertices, std::int32_t& counter, bool& changed, double z, double x, double y);
/// `AddVertex` on the electrode set and on the topography set of `mesh`.
void AddElectrodeVertex(MeshState& mesh, double z, double x, double y);
void AddTopoVertex(MeshState& mesh, double z, double x, double y);

/// `Tmshfrm.BuildTriangulation`: the electrode set rebuilt from the mesh electrodes with a known z
/// (in list order, `ElectrodeTriIndex` recording each one's list index), triangulated again only
/// when the vertices changed or no triangles exist; fewer than 3 vertices give no triangles.
void BuildElectrodeTriangulation(MeshState& mesh);

/// The topography set rebuilt from `TopoPoints`, triangulated again when the vertices changed, their
/// number changed or no triangles exist (at least 3 vertices; fewer give no triangles).
/// `progress` as for Triangulate.
void BuildTopoTriangulation(MeshState& mesh, StepProgress* progress = nullptr);

} // namespace qv::delaunay
