#pragma once

// Interpolation, scales and the two dense solvers of the numeric base library. Matrices are
// ararofdoubleM indexed [row][column]. No state; safe from any thread on distinct data.

#include "core/arrays.h"

namespace qv {

/// What a solver reports. The numbers it leaves are kept in every case, so a caller that ignores
/// the status sees the same arrays as before; one that tests it can refuse a bad result.
enum class SolveStatus {
    ok,
    singular,     ///< Gauss-Jordan met a zero pivot or a column pivoted twice
    notConverged, ///< some singular value did not converge within 130 QR sweeps
    badShape,     ///< the matrix does not have the shape the routine needs; nothing was changed
};

/// y0 + (x - x0)/(x1 - x0) (y1 - y0); y0 when x1 = x0.
double LinInterp(double x0, double y0, double x1, double y1, double x);
/// Linear interpolation in a table of (x, y) sorted by ascending x, clamped at both ends.
/// NoValue for an empty table.
double InterpTable(const arofcomplexM& table, double x);
/// As InterpTable over parallel arrays xs (ascending) and ys (at least as long as xs).
double InterpXY(const arofdoubleM& xs, const arofdoubleM& ys, double x);
/// 3-point smoother with centre weight a: inner values (a x[i] + x[i-1] + x[i+1]) / (a + 2), the
/// ends (a x[e] + neighbour) / (a + 1), all from the unsmoothed input. Up to 3 values are copied
/// unchanged.
void Smooth3(const arofdoubleM& values, int a, arofdoubleM& out);
/// sign(v) log10(|v|/a + 1), sign(0) = +1.
double SymLog(double v, double a);
/// sign(v) a (10^|v| - 1), the inverse of SymLog.
double SymLogInverse(double v, double a);

/// Golub-Reinsch singular value decomposition A = U diag(w) V^T of an m x n matrix (m >= n):
/// `a` is replaced by U (m x n), w (n, >= 0, not sorted) and v (n x n) are written. A singular
/// value that has not converged after 130 implicit-shift QR sweeps is left as it stands and the
/// result is notConverged. badShape (nothing changed) when m < n or the rows differ in length.
SolveStatus SvdDecompose(ararofdoubleM& a, arofdoubleM& w, ararofdoubleM& v);
/// Least-squares solution of A x = b for an n x n A (n = number of rows; row i gives its first n
/// elements) through the SVD; singular values below t * max(w) count as 0. Passes on the
/// decomposition's status; badShape when a row or b is shorter than n.
SolveStatus SvdSolve(const ararofdoubleM& A, const arofdoubleM& b, arofdoubleM& x, double t);
/// The work arrays of SvdSolve. A caller that solves many small systems keeps one (per thread):
/// once a system of each size has been solved, a solve takes no memory. The arrays are kept per
/// size, because a matrix cut down to fewer rows would give its row storage back.
struct SvdWorkspace {
    struct Arrays {
        ararofdoubleM u, v;
        arofdoubleM w, rv1, tmp;
    };
    std::vector<Arrays> bySize;
};
/// SvdSolve with the caller's work arrays; the same numbers as without them.
SolveStatus SvdSolve(const ararofdoubleM& A, const arofdoubleM& b, arofdoubleM& x, double t, SvdWorkspace& work);
/// Gauss-Jordan elimination with full pivoting of the n x n system a x = b: a becomes A^-1, b the
/// solution, and x = A^-1 times the input b. On a singular matrix it stops where it detects it
/// (a and b partly transformed, x all zero) and returns singular.
SolveStatus GaussJordan(ararofdoubleM& a, arofdoubleM& b, arofdoubleM& x);

} // namespace qv
