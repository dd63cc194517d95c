#pragma once

// Where background pictures go in the model views: the section backgrounds of the project (one
// per plane), pictures bent so that their top edge follows the model surface, the corners a plan
// picture is first offered on, and the surface profile under a picture standing on a vertical
// plane.

#include "core/arrays.h"
#include "core/project_settings.h"
#include "layout/pixel_picture.h"

#include <array>
#include <optional>
#include <vector>

namespace qv {

/// Index of the last entry of `list` for plane (dir, row); -1 when there is none.
int PlaneBackgroundIndex(const std::vector<bckg>& list, int dir, int row);
/// `entry` replaces the last entry of its plane or is appended; returns its index.
std::size_t StoreSectionBackground(std::vector<bckg>& list, const bckg& entry);

/// The surface line of a model section: the in-plane coordinate and z of the top node of every
/// column of node plane (dir, row) of `nodes`. Empty without nodes or for an XY plane.
void SectionSurfaceLine(const arararoffloat3dM& nodes, int dir, int row, arofdoubleM& xs, arofdoubleM& zs);
/// |largest - smallest| of `zs`; 0 when empty.
double SurfaceRelief(const arofdoubleM& zs);

/// `WarpSectionPicture`: the picture over the section rectangle (x1, y1)-(x2, y2), whose bottom
/// y2 already includes the relief r of the surface line (xs, zs), bent so that each pixel column
/// starts at the surface depth below y1 at its position: rows above it white, the picture's rows
/// below, rows left over at the foot white. The new height is round(H + r H / |y2 - r - y1|).
/// The picture unchanged when that height is no number (a rectangle of no height) or the line is
/// empty.
PixelPicture WarpSectionPicture(const PixelPicture& picture, double y2, double y1, double x2, double x1,
                                const arofdoubleM& xs, const arofdoubleM& zs);

/// `WarpPictureToProfile`: the picture bent along a surface profile (z at ascending distances):
/// filled with `fill`, each pixel column moved down by its profile z below the smallest, the
/// picture's height standing for |heightSpan - base| in z; the new height is
/// round(H + H |zmax - zmin| / |heightSpan - base|). Unchanged when that span is 0 or the profile
/// is empty.
PixelPicture WarpPictureToProfile(const PixelPicture& picture, const arofdoubleM& distances, std::uint32_t fill,
                                  double heightSpan, double base, double lastDistance, double firstDistance,
                                  const arofdoubleM& z);

/// The corners a plan picture is offered on: from node plane (dir, row) of `nodes` (row reduced
/// to the last valid one), each a node's x, y and its z negated (an elevation). XZ: the top nodes
/// of the row's first and last column, then the bottom nodes of the last and the first; YZ the
/// same along y; XY the level's nodes at (first x, first y), (last x, first y), (last x, last y),
/// (first x, last y). Nothing without nodes or for a direction outside 0..2.
std::optional<std::array<float3d, 4>> ProposePlanCorners(const arararoffloat3dM& nodes, int dir, int row);

/// The surface under a picture standing between two plan corners.
struct SurfaceProfile {
    arofdoubleM distances; ///< from the first corner, ascending
    arofdoubleM z;         ///< surface z (positive down) at each point
};
/// `count` points at equal steps from `from` to `to` (x and y), their z read from the top of
/// `nodes` (GridZAtPoint).
SurfaceProfile PlanSurfaceProfile(const float3d& from, const float3d& to, const arararoffloat3dM& nodes,
                                  int count = 200);
/// The corners of a picture bent to `profile`: corners 0 and 1 at the smallest profile z, 2 and 3
/// at the largest plus the picture's height |z3 - z0|. Returns that height.
double FitCornersToProfile(std::array<float3d, 4>& corners, const SurfaceProfile& profile);

} // namespace qv
