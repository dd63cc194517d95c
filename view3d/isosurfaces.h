#pragma once

// Surfaces of constant parameter value through the model: node values from the cell values
// (optionally smoothed), every cell cut into six tetrahedra, each tetrahedron crossed by the
// surface giving one polygon of three or four corners. Face and body diagonals of a cell are
// split at their midpoints, which take the mean value of the face or of the cell, so a linear
// field is reproduced exactly and neighbouring cells agree on their shared faces (the surface is
// closed). No Qt, no OpenGL.

#include "core/model_state.h"
#include "core/view3d_state.h"

#include <array>

namespace qv {

/// A corner of a cell for the surface walk: node x, y, z and node value.
struct IsoCorner {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double value = 0.0;
};

/// Which cells the surfaces leave out: those flagged in `cellMask` when `active` is set.
struct IsoBlanking {
    const arararofboolM* cellMask = nullptr;
    bool active = false;
    bool blanked(int i, int j, int k) const;
};

/// The blanking of the view: by the cell mask when BlankingMode is 1 and "Blank cells" is set.
IsoBlanking IsoBlankingOf(const View3DState& view);

/// Writes the node value of every node into the fourth value of `nodes`: the mean of the eight
/// cells around the node (indices clamped into the model), then `passes` smoothing passes, each
/// the mean of a node and its six neighbours (clamped) from the values before the pass. Means are
/// geometric when `logarithmic`, except where a value is not positive (no logarithm): arithmetic
/// there. Nodes and cells must agree in shape (nodes = cells + 1 per axis); otherwise nothing.
void ComputeNodeValues(arararoffloat3dM& nodes, const arararofdoubleM& cells, bool logarithmic, int passes);

/// The polygons of one cell with corners ordered (di, dj, dk) = 000, 001, 101, 100, 010, 011, 111,
/// 110 at value v. Corner values within 1e-10 of v are first moved off it by 1e-4 of themselves.
/// `out` is replaced; a crossed tetrahedron gives one polygon of 3 or 4 points.
void TetraIsoPolygons(std::array<IsoCorner, 8> corners, arartpoint3d& out, double v);

/// The isosurface at v over all cells from the node values in `nodes` (w), cells visited from the
/// last index down; a blanked cell is skipped and takes no sequence number. The first corner of
/// each polygon holds its cell's sequence number in w.
void BuildIsosurface(const arararoffloat3dM& nodes, const IsoBlanking& blanking, arartpoint3d& out, double v);

/// Node values of the shown parameter (IsoSmoothness passes, geometric on a logarithmic colour
/// scale) and then every shown isosurface of `view`; the lists of surfaces not shown keep their
/// contents. Nothing while no parameter or no model is shown.
void BuildIsosurfaces(ModelState& model, View3DState& view);

} // namespace qv
