#pragma once

// The drawing operations the model view adds to the 3D canvas: projection of point lists through
// the current OpenGL matrices, a box, the faces of a mesh cell (flat or with node colours), flat,
// smooth, textured and tiled quads and a textured polygon. Free functions over a GLCanvas3D in
// canvas coordinates; they keep no state. UI thread, inside the canvas's current context.
//
// Cell corners: 8 canvas points c0 (i, j, k), c1 (i+1, j, k), c2 (i+1, j+1, k), c3 (i, j+1, k),
// c4..c7 the same one node deeper (k+1). Faces and their corners in drawing order:
// 0 (first j) c0 c1 c5 c4, 1 (first i) c0 c4 c7 c3, 2 (last j) c2 c3 c7 c6, 3 (last i) c1 c2 c6 c5,
// 4 (first k) c0 c3 c2 c1, 5 (last k) c4 c5 c6 c7. A face's normal comes from its first three
// corners. Corner values are (colour coordinate 0..1 in the colour texture, opacity 0..1).

#include "view3d/scene_helpers.h"
#include "view3d/ui/gl_canvas3d.h"

#include <array>

namespace qv {

/// Corners of every cell face, in drawing order.
inline constexpr std::array<std::array<int, 4>, 6> CellFaceCorners = {
    {{0, 1, 5, 4}, {0, 4, 7, 3}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 3, 2, 1}, {4, 5, 6, 7}}};

/// The viewport and matrices OpenGL holds now.
SceneProjection ReadSceneProjection();

/// Writes each point's window depth into its fourth value (gluProject through the current matrices).
void ProjectDepthsInPlace(const GLCanvas3D& canvas, aroffloat3dM& points);
/// result[i] = (window x, H - window y, window depth) of point i, H = the canvas height.
void ProjectPointsToScreen(const GLCanvas3D& canvas, const aroffloat3dM& points, aroffloat3dM& result);

/// glVertex3f(x, -y, -z).
void CanvasVertex(GLCanvas3D& canvas, double x, double y, double z);
/// glNormal3f(x, y, -z).
void CanvasNormal(double x, double y, double z);

/// Axis-aligned box (integer canvas pixels; reversed bounds are sorted), faces culled from behind:
/// the faces in the brush colour unless the brush is clear, their outlines with the pen unless the
/// pen is clear. `unused` is kept for callers that pass it.
void DrawBox(GLCanvas3D& canvas, int x0, int x1, int y0, int y1, int z0, int z1, bool unused = false);

/// The faces of a cell in the colour set last, in `faceOrder` (six face numbers) first to last.
void DrawCellFaces(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofintM& faceOrder);
/// The same, last entry of the order first.
void DrawCellFacesReversed(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofintM& faceOrder);
/// Textured faces at order positions 0, 1, 2 (the three nearest), each corner white with its opacity
/// and its colour coordinate; `values` holds 8 pairs in corner order.
void DrawSmoothCellFaces(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofcomplexM& values,
                         const arofintM& faceOrder);
/// The same at order positions 3, 2, 1, 0.
void DrawSmoothCellFacesReversed(GLCanvas3D& canvas, const aroffloat3dM& corners, const arofcomplexM& values,
                                 const arofintM& faceOrder);

/// One quad A B C D: its outline with the pen (normal times sign[0]) unless the pen is clear, then
/// its face in the brush colour unless the brush is clear.
void DrawFlatQuad(GLCanvas3D& canvas, const float3d& a, const float3d& b, const float3d& c, const float3d& d,
                  const std::array<double, 3>& sign);
/// Mode 1: DrawTexturedQuad. Otherwise a Gouraud quad whose pairs hold (RGB colour number,
/// opacity); leaves the shade model flat.
void DrawSmoothQuad(GLCanvas3D& canvas, int mode, const float3d& a, const float3d& b, const float3d& c,
                    const float3d& d, const std::array<double, 3>& sign, const arofcomplexM& values);
/// One quad, each vertex white with its opacity and its 1-D texture coordinate.
void DrawTexturedQuad(GLCanvas3D& canvas, const float3d& a, const float3d& b, const float3d& c, const float3d& d,
                      const arofcomplexM& values);
/// One quad showing tile k of n (n >= 2; otherwise nothing is drawn) of the brush bitmap, whose
/// tiles are h pixels high: with L = |P0 - P1| and W = n L / h, s runs from k W / (n - 1) to
/// (k + 1) W / (n - 1) between P0 and P1, t from 0 at P0, P1 to 1 at P2, P3.
void DrawTiledQuad(GLCanvas3D& canvas, const float3d& p0, const float3d& p1, const float3d& p2, const float3d& p3,
                   double h, int k, int n, const Vec3& normal);
/// One polygon textured with `bitmap` (made the brush bitmap; `transparentColor` is dropped by the
/// alpha test), one (s, t) per point. Nothing without a bitmap; with a clear brush only the brush
/// bitmap is set.
void DrawTexturedPolygon(GLCanvas3D& canvas, const aroffloat3dM& points, const arofcomplexM& texCoords,
                         const Vec3& normal, int unused, const QImage& bitmap, TColor transparentColor = -1);

} // namespace qv
