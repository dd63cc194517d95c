#pragma once

// What the 3D scene needs of the shown model besides OpenGL: colour-texture coordinates and
// opacities of values and of nodes (node values averaged from the cells around them), the depth
// order of projected points, face normals, the front-face test and the area of a quadrilateral.
// No state and no OpenGL; safe from any thread on distinct data.
//
// Canvas space: x grows to the right, y down the screen, z away from the viewer; an OpenGL vertex
// is (x, -y, -z). Window depths lie in 0..1, smaller is nearer.

#include "common/types.h"
#include "core/arrays.h"
#include "core/model_state.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv {

/// Three doubles: a point, a direction or a normal.
struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const Vec3&, const Vec3&) = default;
};

inline Vec3 MakeVec3(double x, double y, double z) { return {x, y, z}; }

/// What colours one drawing: the shown parameter's cells, its colour range and scale, and its
/// opacity curve. Borrowed references; the model must outlive the drawing.
struct SceneColouring {
    const arararofdoubleM* cells = nullptr; ///< [i][j][k]; null or empty: no model
    complex range{0.0, 1.0};                ///< (min, max) of the colour scale
    bool isLog = false;
    const arofcomplexM* opacityCurve = nullptr; ///< (value, opacity %) ascending; null: opaque
};

/// The colouring of `CurParam` (cells null when no parameter is shown).
SceneColouring ColouringOf(const ModelState& model);

/// Colour-texture coordinate of v: 0.99 at the range minimum, 0.01 at its maximum, linear or
/// logarithmic in between (t = (max - v) / (max - min), or ln(max / v) / ln(max / min)), v clamped
/// into the range first. Always finite: a logarithmic range whose minimum is not positive counts as
/// linear, a range of zero width gives 0.5 and NaN counts as the minimum.
double ValueToTexCoord(double v, const complex& range, bool isLog);

/// Value of node (i, j, k): the mean of the eight cells (i-1..i, j-1..j, k-1..k), each index
/// clamped into the model, so border nodes repeat border cells. Geometric mean on a logarithmic
/// scale, unless a cell there is not positive (its logarithm does not exist): then arithmetic.
/// Precondition: a non-empty, rectangular model.
double NodeValue(const arararofdoubleM& cells, int i, int j, int k, bool isLog);

/// Opacity 0..1 of a value: its linear interpolation in the opacity curve (per cent, clamped at
/// both ends of the curve) / 100, kept within 0..1. A missing or empty curve is opaque.
double OpacityOf(const SceneColouring& c, double value);

/// The four (texture coordinate, opacity) pairs of the face of cell-corner nodes starting at node
/// (i, j, k): dir 0 (XZ, j fixed) (i,j,k) (i+1,j,k) (i+1,j,k+1) (i,j,k+1); dir 1 (YZ, i fixed)
/// (i,j,k) (i,j+1,k) (i,j+1,k+1) (i,j,k+1); dir 2 (XY, k fixed) (i,j,k) (i+1,j,k) (i+1,j+1,k)
/// (i,j+1,k). `reverse` hands them back last to first. Another direction sizes out to 4 and fills
/// nothing.
void NodeFaceColors(const SceneColouring& c, int i, int j, int k, arofcomplexM& out, bool reverse, int dir);

/// (texture coordinate, opacity) of node (i, j, k) in out; returns the node value.
double NodeTexCoord(const SceneColouring& c, int i, int j, int k, std::array<double, 2>& out);

/// order := indices of items by ascending fourth value (`w`), equal values in index order.
/// A stable radix sort: O(n) for the window depths of a whole model (the tournament it replaces
/// costs n^(5/3) comparisons). NaN sorts after every number. Allocation-free once the calling
/// thread's scratch has grown to n.
void SortByDepth(const aroffloat3dM& items, arofintM& order);

/// Normal of the triangle P0, P1, P2 for OpenGL: u = P0 - P1, v = P2 - P1, n = u x v, returned as
/// (-n.x, n.y, n.z) / |n| (x negated after normalising), which is the right-hand normal of the
/// vertices (x, -y, -z). Collinear points give (0, 0, 1).
Vec3 TriangleNormal(const float3d& p0, const float3d& p1, const float3d& p2);
/// (TriangleNormal(P0, P1, P2) + TriangleNormal(P2, P3, P0)) / 2, not normalised again.
Vec3 QuadNormal(const float3d& p0, const float3d& p1, const float3d& p2, const float3d& p3);

/// True when the first three window points run counter-clockwise:
/// (P1.x - P0.x)(P2.y - P0.y) - (P0.x - P2.x)(P0.y - P1.y) > 0. Collinear points are not.
/// Precondition: at least three points.
bool IsFrontFacing(const float3d* points);

/// Unit normal of the plane through P1, P2, P3: (P1 - P2) x (P3 - P2) / |...|; collinear points
/// give (0, 0, 1).
Vec3 PlaneUnitNormal(double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                     double z3);

/// Area of the quadrilateral P0 P1 P2 P3: triangle (P0, P1, P2) plus triangle (P2, P3, P0).
double QuadArea(const complex& p0, const complex& p1, const complex& p2, const complex& p3);

} // namespace qv
