#pragma once

// Hand edits of the XY node grid in the mesh constructor's XY view: removing and adding whole
// node lines where the user clicks, the box a dragged node may be dropped in, and turning the
// survey plan (electrodes and topography) before a build. Clicks arrive in plot values.

#include "core/mesh_state.h"

#include <array>
#include <cstdint>
#include <vector>
#include <functional>
#include <optional>
#include <utility>

namespace qv {

/// Node lines of constant i ("X- subdiv", 0) or of constant j ("Y- subdiv", 1).
enum class RowDirection : int { Lines = 0, Rows = 1 };

/// `Tmshfrm.RemoveXYRow`: removes the node line (direction 0) or node row (1) nearest to (x, y)
/// when the click lies within a fifth of the neighbouring spacing of it; the first and last are
/// never removed. `angle1`, `angle2`: `MeshAxisAngle1`, `MeshAxisAngle2` (tenths of a degree),
/// which set the frame the distances are measured in. True when the grid changed.
bool RemoveXYRow(ararofcomplexM& grid, std::int32_t angle1, std::int32_t angle2, RowDirection direction, double x,
                 double y);

/// `Tmshfrm.AddXYRow`: inserts a node line (row) between the two lines around (x, y), at the
/// click's fraction of their spacing, node by node between the neighbours; nothing when the click
/// is within a tenth of a spacing of a line or outside the outermost lines. True when it changed.
bool AddXYRow(ararofcomplexM& grid, std::int32_t angle1, std::int32_t angle2, RowDirection direction, double x,
              double y);

/// Where a picked node may be dropped (bounds inclusive; an open side is ±1e30).
struct NodeDropBox {
    double xFrom = -1e30;
    double xTo = 1e30;
    double yFrom = -1e30;
    double yTo = 1e30;
    bool contains(double x, double y) const { return x >= xFrom && x <= xTo && y >= yFrom && y <= yTo; }
};

/// The drop box of node (i, j): from the midpoint with one neighbour to the midpoint with the
/// other, along the grid direction that runs mainly along x, and likewise for y.
NodeDropBox NodeDropBoxOf(const ararofcomplexM& grid, std::size_t i, std::size_t j);

/// `Tmshfrm.PickNode`: the node whose screen position (`toPixel` of its x, y) is nearest to the
/// mouse pixel, when it is at most 2.5 pixels away.
std::optional<std::pair<std::size_t, std::size_t>>
PickNode(const ararofcomplexM& grid, const std::function<std::pair<double, double>(double, double)>& toPixel,
         double mouseX, double mouseY);

/// Turns every mesh electrode (x, y) and every topography point by `degrees`:
/// (x, y) -> (cos b x + sin b y, -sin b x + cos b y).
void RotatePlanPoints(MeshState& mesh, double degrees);

/// The same turn of one point.
complex RotatedPoint(complex p, double degrees);

/// The XYZ view's wire: the outline of every cell of the top and bottom node layers and of the
/// four side faces (first and last node line in each direction), each as its four corners, the
/// first again and a break (NaN); vertices are (x, y, depth of the node). Empty when the depths do
/// not match the grid.
std::vector<std::array<double, 3>> MeshOutline3D(const ararofcomplexM& grid, const arararofdoubleM& depths);

} // namespace qv
