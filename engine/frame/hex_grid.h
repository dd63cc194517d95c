#pragma once

// The hexahedral grid of the finite-element system: element numbering, the eight corners of each
// element and its 8x8 matrix for unit conductivity (with the mixed boundary term on the outer side
// and bottom faces), the band width or stencil offsets of the global system, and the mapping of a
// node number back to its grid position.
//
// Element index of the element whose lowest corner is node [i][j][k]: e = (i (ny-1) + j)(nz-1) + k.
// Corner order (xi, eta, zeta run along i, j, k):
//   0 [i][j][k]  1 [i][j][k+1]  2 [i+1][j][k+1]  3 [i+1][j][k]
//   4 [i][j+1][k]  5 [i][j+1][k+1]  6 [i+1][j+1][k+1]  7 [i+1][j+1][k]

#include "engine/frame/engine_state.h"
#include "engine/frame/setup_steps.h"

#include <array>
#include <cstdint>

namespace qv::engine {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Point3 = std::array<double, 3>;

/// Local coordinates (xi, eta, zeta) of the eight corners, each -1 or +1.
inline constexpr std::array<std::array<int, 3>, 8> kCornerSigns{{
    {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}}};

/// Grid offsets (di, dj, dk) of the eight corners from the element's lowest node.
inline constexpr std::array<std::array<int, 3>, 8> kCornerOffsets{{
    {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}}};

/// Points and weights of the 4-point Gauss-Legendre rule on [0, 1], as the engine has always used them.
inline constexpr std::array<double, 4> kGaussPoints{0.0694318, 0.3300095, 0.6699905, 0.9305682};
inline constexpr std::array<double, 4> kGaussWeights{0.1739274, 0.3260726, 0.3260726, 0.1739274};

/// Shape function N_a = (1 + xi_a xi)(1 + eta_a eta)(1 + zeta_a zeta) / 8 at a local point.
inline double ShapeValue(int a, double xi, double eta, double zeta) {
    return (1 + kCornerSigns[a][0] * xi) * (1 + kCornerSigns[a][1] * eta) * (1 + kCornerSigns[a][2] * zeta) * 0.125;
}

/// Local derivatives (d/dxi, d/deta, d/dzeta) of N_a.
inline Point3 ShapeDerivatives(int a, double xi, double eta, double zeta) {
    const double sx = kCornerSigns[a][0], sy = kCornerSigns[a][1], sz = kCornerSigns[a][2];
    return {sx * (1 + sy * eta) * (1 + sz * zeta) * 0.125, sy * (1 + sx * xi) * (1 + sz * zeta) * 0.125,
            sz * (1 + sx * xi) * (1 + sy * eta) * 0.125};
}

/// Grid position of a node.
struct GridIndex {
    std::int32_t i = 0, j = 0, k = 0;
    friend bool operator==(const GridIndex&, const GridIndex&) = default;
};

/// Fills element e with lowest corner [i][j][k]: cell, position, nodes, `Size` = 2|det J| and the
/// matrix K_ab = integral of grad N_a . grad N_b (4x4x4 Gauss points, centre Jacobian) + 1e-8 on
/// the diagonal + the mixed face terms; 64 zeros and `Size` 0 for an air element (all four vertical
/// edges below 1e-5 in the depths as received). Writes only element e (safe in parallel).
void ComputeElementMatrix(EngineState& s, std::int32_t e, std::int32_t i, std::int32_t j, std::int32_t k);

/// The mixed-boundary part of the matrix of the element at (i, j, k): the terms of its faces on the
/// outside of the grid, full and symmetric (0 for an element inside the grid). False when the
/// element has no outer face. The element matrix holds these terms already; the secondary scheme's
/// right-hand side needs them apart from the volume integral.
bool OuterFaceMatrix(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k,
                     std::array<std::array<double, 8>, 8>& K);

/// The model cell of the element at (i, j, k): (i - CellOffsetXY, j - CellOffsetXY, k), each
/// clamped into the model of DataKind (padding elements take the edge cells).
std::array<std::int32_t, 3> ElementCell(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k);

/// The body of the element parallel-for: decomposes `index` into (i, j, k) and computes it.
void ElementMatrixTask(EngineState& s, std::int64_t index);

/// Iterative mode: the corner offsets of element 0, the sorted distinct `StencilOffsets`, their
/// positions, the diagonal position and span; `GridBandwidth` := last index of `StencilOffsets`.
void BuildStencilOffsets(EngineState& s);

/// Grid position of node number n; the axis order of the numbering is read from the steps of node
/// [0][0][0]'s three neighbours.
GridIndex NodeGridIndex(const EngineState& s, std::int32_t n);

/// e = i (ny-1)(nz-1) + j (nz-1) + k.
std::int32_t ElementIndexOf(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k);

/// 3x3 inverse by Gauss-Jordan elimination with full pivoting; false when a pivot is exactly 0 or a
/// column would be chosen twice. `det` is the Sarrus determinant of J.
bool InvertJacobian(const Matrix3& J, Matrix3& inverse, double& det);

/// Pseudo-inverse through the singular value decomposition (values below 1e-8 of the largest
/// dropped); `det` is the product of the kept singular values signed by the Sarrus determinant.
void PseudoInvertJacobian(const Matrix3& J, Matrix3& inverse, double& det);

/// The Jacobian used by the element and window matrices: J[r][c] = sum_a (s_a^r / 2)(X_a[c] - X_0[c]),
/// four times the Jacobian of the trilinear map at the element centre.
Matrix3 CornerJacobian(const std::array<Point3, 8>& X);

/// Area of the triangle (p, q, r) by Heron's formula (0 for a degenerate triangle).
double TriangleArea(const Point3& p, const Point3& q, const Point3& r);

/// Appends v unless present.
void AppendUniqueInt(arofintM& list, std::int32_t v);
/// First position of v, -1 when absent.
std::int32_t IndexOfInt(const arofintM& list, std::int32_t v);
/// Ascending, by passes of neighbour exchanges (the lists are short).
void SortIntsAscending(arofintM& list);

/// Position (x, y, depth) of grid node [i][j][k] from `NodeGrid`.
inline Point3 GridPoint(const EngineState& s, std::int32_t i, std::int32_t j, std::int32_t k) {
    const float3d& p = s.NodeGrid[i][j][k];
    return {p.x, p.y, p.z};
}

} // namespace qv::engine
