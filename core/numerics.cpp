/*
 * Evaluates piecewise-linear curves, smooths series, maps values onto a signed logarithmic scale
 * and solves dense linear systems. Both table lookups find the bracketing interval by a linear
 * scan and hand it to LinInterp. The SVD path copies the matrix into a workspace, decomposes the
 * copy through svd_detail::GolubReinsch and builds the solution with small singular values left
 * out. GaussJordan instead works in place and overwrites its inputs. Results come back through
 * reference arguments, with a SolveStatus beside them from the solvers.
 */
#include "core/numerics.h"

#include "core/svd_golub_reinsch.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

bool isRectangular(const ararofdoubleM& a, std::size_t n) {
    return std::all_of(a.begin(), a.end(), [n](const arofdoubleM& row) { return row.size() == n; });
}

} // namespace

double LinInterp(double x0, double y0, double x1, double y1, double x) {
    if (x1 == x0) return y0;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

// The scan stops at the first node not below x, so the two nodes given to LinInterp differ in x
// even when the table repeats an x. With nodes (1, 10) and (3, 20), x = 2 gives 15. A NaN x passes
// every node and returns the last value.
double InterpTable(const arofcomplexM& table, double x) {
    if (table.empty()) return NoValue;
    std::size_t i = 0;
    while (i < table.size() && !(x <= table[i].re)) ++i;
    if (i == 0) return table[0].im;
    if (i == table.size()) return table.back().im;
    return LinInterp(table[i - 1].re, table[i - 1].im, table[i].re, table[i].im, x);
}

double InterpXY(const arofdoubleM& xs, const arofdoubleM& ys, double x) {
    if (xs.empty() || ys.size() < xs.size()) return NoValue;
    std::size_t i = 0;
    while (i < xs.size() && !(x <= xs[i])) ++i;
    if (i == 0) return ys[0];
    // ys may be longer than xs, so its own last element need not belong to the last x.
    if (i == xs.size()) return ys[xs.size() - 1];
    return LinInterp(xs[i - 1], ys[i - 1], xs[i], ys[i], x);
}

void Smooth3(const arofdoubleM& values, int a, arofdoubleM& out) {
    if (values.size() <= 3) {
        out = values;
        return;
    }
    const arofdoubleM x = values; // out may be the input itself
    const std::size_t e = x.size() - 1;
    const double w = a;
    out.resize(x.size());
    // With a = 2 the values 0, 4, 0, 0 become 4/3, 2, 1, 0. An end has one neighbour, hence the
    // smaller divisor.
    out[0] = (w * x[0] + x[1]) / (w + 1);
    out[e] = (w * x[e] + x[e - 1]) / (w + 1);
    for (std::size_t i = 1; i < e; ++i) out[i] = (w * x[i] + x[i - 1] + x[i + 1]) / (w + 2);
}

// The 1 added inside the logarithm maps 0 to 0 and joins both signs without a jump. With a = 1, 99
// gives 2 and -99 gives -2.
double SymLog(double v, double a) {
    const double s = v >= 0 ? 1.0 : -1.0;
    return s * std::log10(std::fabs(v) / a + 1.0);
}

double SymLogInverse(double v, double a) {
    const double s = v >= 0 ? 1.0 : -1.0;
    return s * a * (std::pow(10.0, std::fabs(v)) - 1.0);
}

SolveStatus SvdDecompose(ararofdoubleM& a, arofdoubleM& w, ararofdoubleM& v) {
    return svd_detail::GolubReinsch(a, w, v);
}

SolveStatus SvdSolve(const ararofdoubleM& A, const arofdoubleM& b, arofdoubleM& x, double t) {
    SvdWorkspace work;
    return SvdSolve(A, b, x, t, work);
}

SolveStatus SvdSolve(const ararofdoubleM& A, const arofdoubleM& b, arofdoubleM& x, double t, SvdWorkspace& work) {
    const std::size_t n = A.size();
    if (b.size() < n) return SolveStatus::badShape;
    if (work.bySize.size() <= n) work.bySize.resize(n + 1);
    // Taken only after the resize above, which may move the slots and would leave an earlier
    // reference dangling.
    SvdWorkspace::Arrays& arrays = work.bySize[n];
    ararofdoubleM& u = arrays.u;
    u.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (A[i].size() < n) return SolveStatus::badShape;
        // The decomposition overwrites its input, so it gets a copy and A stays intact.
        u[i].assign(A[i].begin(), A[i].begin() + static_cast<std::ptrdiff_t>(n));
    }
    arofdoubleM& w = arrays.w;
    const ararofdoubleM& v = arrays.v;
    const SolveStatus status = svd_detail::GolubReinsch(u, w, arrays.v, arrays.rv1);
    double wmax = 0.0;
    for (double wj : w) wmax = std::max(wmax, wj);
    // The cut-off is relative to the largest value: for w = 10, 1, 0.001 and t = 0.001 it is 0.01,
    // and only the last value is dropped.
    const double bound = wmax * t;
    for (double& wj : w)
        if (wj < bound) wj = 0.0;
    // x = V diag(1/w) U^T b, with 1/0 read as 0.
    arofdoubleM& tmp = arrays.tmp;
    tmp.assign(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        // A dropped direction keeps its 0 in tmp and adds nothing to x, which also avoids the
        // division by zero.
        if (w[j] == 0.0) continue;
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) s += u[i][j] * b[i];
        tmp[j] = s / w[j];
    }
    x.assign(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        double s = 0.0;
        for (std::size_t k = 0; k < n; ++k) s += v[j][k] * tmp[k];
        x[j] = s;
    }
    return status;
}

SolveStatus GaussJordan(ararofdoubleM& a, arofdoubleM& b, arofdoubleM& x) {
    const std::size_t n = a.size();
    if (!isRectangular(a, n) || b.size() != n) return SolveStatus::badShape;
    x.assign(n, 0.0);
    // Elimination overwrites b, but the closing product needs the input. x was zeroed just before,
    // so it must not be the same array as b.
    const arofdoubleM b0 = b;
    // Per column: -1 not yet pivoted, 0 pivoted once; above 0 means pivoted twice (singular).
    std::vector<int> pivotCount(n, -1);
    std::vector<std::pair<std::size_t, std::size_t>> swaps(n); // (pivot row, pivot column)
    for (std::size_t step = 0; step < n; ++step) {
        double big = 0.0;
        bool found = false;
        std::size_t irow = 0, icol = 0;
        for (std::size_t j = 0; j < n; ++j) {
            if (pivotCount[j] == 0) continue;
            for (std::size_t k = 0; k < n; ++k) {
                if (pivotCount[k] == -1) {
                    // ">=": among equal candidates the last one in scan order wins.
                    if (std::fabs(a[j][k]) >= big) {
                        big = std::fabs(a[j][k]);
                        irow = j;
                        icol = k;
                        found = true;
                    }
                } else if (pivotCount[k] > 0) {
                    return SolveStatus::singular;
                }
            }
        }
        // No candidate at all happens only with NaNs in the matrix: nothing can be pivoted.
        if (!found) return SolveStatus::singular;
        ++pivotCount[icol];
        if (irow != icol) {
            std::swap(a[irow], a[icol]);
            std::swap(b[irow], b[icol]);
        }
        swaps[step] = {irow, icol};
        // Because the search accepts equality with 0, a remainder of zeros still yields a pivot,
        // and it is caught here before the division.
        if (a[icol][icol] == 0.0) return SolveStatus::singular;
        const double pivinv = 1.0 / a[icol][icol];
        // The inverse is built in the place of the matrix: the pivot becomes 1 and the scaling
        // turns it into 1/pivot. A 1 x 1 system 4 x = 8 leaves a = 0.25 and b = 2.
        a[icol][icol] = 1.0;
        for (double& e : a[icol]) e *= pivinv;
        b[icol] *= pivinv;
        for (std::size_t r = 0; r < n; ++r) {
            if (r == icol) continue;
            const double dum = a[r][icol];
            a[r][icol] = 0.0;
            for (std::size_t c = 0; c < n; ++c) a[r][c] -= a[icol][c] * dum;
            b[r] -= b[icol] * dum;
        }
    }
    // Undo the column exchanges in reverse order.
    for (std::size_t s = n; s-- > 0;) {
        // For rows (0, 2) and (4, 0) the first pivot 4 swaps the rows, and elimination leaves
        // (0.25, 0) and (0, 0.5). Swapping the columns back gives the inverse (0, 0.25) and (0.5,
        // 0). b needs no such step.
        const auto [r, c] = swaps[s];
        if (r != c)
            for (auto& row : a) std::swap(row[r], row[c]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < n; ++k) s += a[i][k] * b0[k];
        x[i] = s;
    }
    return SolveStatus::ok;
}

} // namespace qv
