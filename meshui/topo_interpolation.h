#pragma once

// The ground surface at every node of a node grid, from the points that carry elevations: linear
// over their Delaunay triangles (the default), or a radial-function spline held flat around the
// survey ("Krigging topo"). Nodes outside the data are filled from their neighbours, and the result
// is smoothed by the number of passes set in "Topo smoothness".

#include "core/mesh_state.h"

#include <cstdint>

namespace qv {

class LdlSolver;

/// How `InterpolateTopography` works.
struct TopographyMethod {
    /// "Krigging topo": the spline (with at least 2 topography points, else the electrodes).
    bool spline = false;
    /// The dense solver of the spline (its workers are used above 500 rows), whose workers also
    /// share out the spline's nodes and the inverse-distance sums; null: a serial solver made for
    /// the call. Borrowed.
    LdlSolver* solver = nullptr;
};

/// `Tmshfrm.InterpolateTopography`: z (down-positive) of the ground at every node of `grid`
/// ([i][j] = (x, y) in survey coordinates), every entry filled, after `passes` smoothing passes.
/// Triangles: over `TopoPoints` (their triangulation kept in `mesh`), or over the mesh electrodes
/// with a known z when there are no topography points; without any elevation every node is 0.
/// Topography points along one line (`delaunay::AlongOneLine`) give every node the height of the
/// line at the node's foot on it, linear between the points around the foot, the end heights
/// beyond the ends.
/// Spline: on a grid with more node lines than `XYGrid` (the padded grid) only the nodes
/// `XYPaddingCount` - 1 lines in from every edge are evaluated and the outer ones copy the nearest
/// of them. The spline's control points are kept in `mesh.KrigingPoints`.
ararofdoubleM InterpolateTopography(MeshState& mesh, const ararofcomplexM& grid, std::int32_t passes,
                                    TopographyMethod method = {});

/// One smoothing pass, `passes` times: an interior node takes (2 * mean of its four neighbours +
/// itself) / 3, an edge node (its two neighbours along the edge + itself) / 3; corners keep theirs.
void SmoothTopography(ararofdoubleM& values, std::int32_t passes);

/// The spline's control points (value points first, then the 104 zero-slope points) and their
/// coefficients, solved from `source` ((x, y, z) points with a known z). Replaces
/// `mesh.KrigingPoints` and `mesh.Kriging`.
void BuildKrigingPoints(MeshState& mesh, const aroffloat3dM& source, LdlSolver& solver);

/// The spline at survey point (x, y), clamped into the source points' z range. Needs
/// `BuildKrigingPoints` first.
double KrigingValue(const MeshState& mesh, double x, double y);

} // namespace qv
