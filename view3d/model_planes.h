#pragma once

// Moving values between the 3-D model arrays A[i][j][k] and one plane of them, and the helpers
// that summarise a model (extent, colour range).
//
// Plane directions: 0 XZ (fixed j = row; element (p, q) = A[p][row][q]),
//                   1 YZ (fixed i = row; A[row][p][q]),
//                   2 XY (fixed k = row; A[p][q][row]).

#include "core/arrays.h"

#include <array>
#include <vector>

namespace qv {

template <class T> using Grid3 = std::vector<std::vector<std::vector<T>>>;

/// True when two three-level arrays have the same size at every level (a model and its limits,
/// slots or derived models are only combined when they do).
template <class A, class B> bool SameShape3(const Grid3<A>& a, const Grid3<B>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size()) return false;
        for (std::size_t j = 0; j < a[i].size(); ++j)
            if (a[i][j].size() != b[i][j].size()) return false;
    }
    return true;
}
template <class T> using Grid2 = std::vector<std::vector<T>>;

namespace detail {

/// Copies a plane of A into out. The row is clamped from above to the last index of the fixed
/// axis (not from below: callers pass row >= 0). A direction outside 0..2 leaves out untouched.
/// A must be non-empty and rectangular.
template <class T, class U, class Conv> void getPlane(int dir, int row, const Grid3<T>& A, Grid2<U>& out, Conv conv) {
    if (dir < 0 || dir > 2) return;
    const int ni = static_cast<int>(A.size());
    const int nj = static_cast<int>(A[0].size());
    const int nk = static_cast<int>(A[0][0].size());
    const int fixedLast = dir == 0 ? nj - 1 : dir == 1 ? ni - 1 : nk - 1;
    if (row > fixedLast) row = fixedLast;
    const int np = dir == 1 ? nj : ni;
    const int nq = dir == 2 ? nj : nk;
    out.assign(static_cast<std::size_t>(np), std::vector<U>(static_cast<std::size_t>(nq)));
    for (int p = 0; p < np; ++p)
        for (int q = 0; q < nq; ++q) {
            const T& v = dir == 0 ? A[p][row][q] : dir == 1 ? A[row][p][q] : A[p][q][row];
            out[p][q] = conv(v);
        }
}

template <class T> struct Identity {
    const T& operator()(const T& v) const { return v; }
};

} // namespace detail

/// The two in-plane coordinates of every node of a plane: (x, z) for XZ, (y, z) for YZ, (x, y) for XY.
void GetNodePlane(int dir, int row, const arararoffloat3dM& nodes, ararofcomplexM& out);
void GetPlaneFloat3d(int dir, int row, const arararoffloat3dM& A, std::vector<aroffloat3dM>& out);
void GetPlaneDouble(int dir, int row, const arararofdoubleM& A, ararofdoubleM& out);
/// As the other readers, but an empty A leaves out untouched.
void GetPlaneBool(int dir, int row, const arararofboolM& A, ararofboolM& out);
void GetPlaneInt(int dir, int row, const arararofintM& A, ararofintM& out);
void GetPlaneComplex(int dir, int row, const arararofcomplexM& A, ararofcomplexM& out);

/// Writes a plane back into A when its shape matches A's plane shape and 0 <= row <= last index
/// of the fixed axis; anything else writes nothing. A is never resized.
void SetPlaneDouble(int dir, int row, arararofdoubleM& A, const ararofdoubleM& plane);
void SetPlaneComplex(int dir, int row, arararofcomplexM& A, const ararofcomplexM& plane);

/// Extent of a node grid: x min, x max, y min, y max, z min, z max. An empty grid gives +-1e30.
std::array<double, 6> MeshBoundsOf(const arararoffloat3dM& nodes);

/// Sorts ascending in place by a binary heap (sift-up build, sift-down extraction).
void HeapSortDoubles(arofdoubleM& values);

/// Automatic colour range of a cell model: the 1 % and 99 % order statistics widened by 1.2
/// (min / 1.2, max * 1.2, whatever their signs); equal limits are moved apart by 1; when
/// `clampAtZero` the minimum is raised to 0. The model must hold at least one cell.
complex AutoColorRangeOf(const arararofdoubleM& model, bool clampAtZero);

} // namespace qv
