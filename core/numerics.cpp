#include "core/numerics.h"

#include "common/no_value.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {

namespace {

constexpr int maxSweeps = 130;

/// NR-style SIGN: |a| with the sign of b (b = 0 counts as positive).
double signOf(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

/// The hypotenuse as the plain root of the squares, as the decomposition has always computed it.
double hypotenuse(double a, double b) { return std::sqrt(a * a + b * b); }

bool isRectangular(const ararofdoubleM& a, std::size_t n) {
    return std::all_of(a.begin(), a.end(), [n](const arofdoubleM& row) { return row.size() == n; });
}

} // namespace

double LinInterp(double x0, double y0, double x1, double y1, double x) {
    if (x1 == x0) return y0;
    return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
}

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
    out[0] = (w * x[0] + x[1]) / (w + 1);
    out[e] = (w * x[e] + x[e - 1]) / (w + 1);
    for (std::size_t i = 1; i < e; ++i) out[i] = (w * x[i] + x[i - 1] + x[i + 1]) / (w + 2);
}

double SymLog(double v, double a) {
    const double s = v >= 0 ? 1.0 : -1.0;
    return s * std::log10(std::fabs(v) / a + 1.0);
}

double SymLogInverse(double v, double a) {
    const double s = v >= 0 ? 1.0 : -1.0;
    return s * a * (std::pow(10.0, std::fabs(v)) - 1.0);
}

SolveStatus SvdDecompose(ararofdoubleM& a, arofdoubleM& w, ararofdoubleM& v) {
    const std::size_t m = a.size();
    const std::size_t n = m == 0 ? 0 : a[0].size();
    if (m < n || !isRectangular(a, n)) return SolveStatus::badShape;
    w.assign(n, 0.0);
    v.assign(n, arofdoubleM(n, 0.0));
    if (n == 0) return SolveStatus::ok;
    arofdoubleM rv1(n, 0.0);
    double g = 0.0, scale = 0.0, anorm = 0.0;
    std::size_t l = 0;

    // Householder reduction to bidiagonal form.
    for (std::size_t i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = 0.0;
        double s = 0.0;
        scale = 0.0;
        for (std::size_t k = i; k < m; ++k) scale += std::fabs(a[k][i]);
        if (scale != 0.0) {
            for (std::size_t k = i; k < m; ++k) {
                a[k][i] /= scale;
                s += a[k][i] * a[k][i];
            }
            double f = a[i][i];
            g = -signOf(std::sqrt(s), f);
            const double h = f * g - s;
            a[i][i] = f - g;
            for (std::size_t j = l; j < n; ++j) {
                s = 0.0;
                for (std::size_t k = i; k < m; ++k) s += a[k][i] * a[k][j];
                f = s / h;
                for (std::size_t k = i; k < m; ++k) a[k][j] += f * a[k][i];
            }
            for (std::size_t k = i; k < m; ++k) a[k][i] *= scale;
        }
        w[i] = scale * g;
        g = 0.0;
        s = 0.0;
        scale = 0.0;
        if (i != n - 1) {
            for (std::size_t k = l; k < n; ++k) scale += std::fabs(a[i][k]);
            if (scale != 0.0) {
                for (std::size_t k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const double f = a[i][l];
                g = -signOf(std::sqrt(s), f);
                const double h = f * g - s;
                a[i][l] = f - g;
                for (std::size_t k = l; k < n; ++k) rv1[k] = a[i][k] / h;
                for (std::size_t j = l; j < m; ++j) {
                    s = 0.0;
                    for (std::size_t k = l; k < n; ++k) s += a[j][k] * a[i][k];
                    for (std::size_t k = l; k < n; ++k) a[j][k] += s * rv1[k];
                }
                for (std::size_t k = l; k < n; ++k) a[i][k] *= scale;
            }
        }
        anorm = std::max(anorm, std::fabs(w[i]) + std::fabs(rv1[i]));
    }

    // Accumulation of the right-hand transformations into v.
    for (std::size_t ii = n; ii-- > 0;) {
        const std::size_t i = ii;
        if (i < n - 1) {
            if (g != 0.0) {
                // Double division avoids a possible underflow.
                for (std::size_t j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (std::size_t j = l; j < n; ++j) {
                    double s = 0.0;
                    for (std::size_t k = l; k < n; ++k) s += a[i][k] * v[k][j];
                    for (std::size_t k = l; k < n; ++k) v[k][j] += s * v[k][i];
                }
            }
            for (std::size_t j = l; j < n; ++j) v[i][j] = v[j][i] = 0.0;
        }
        v[i][i] = 1.0;
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations into a (becoming U).
    for (std::size_t ii = n; ii-- > 0;) {
        const std::size_t i = ii;
        l = i + 1;
        g = w[i];
        for (std::size_t j = l; j < n; ++j) a[i][j] = 0.0;
        if (g != 0.0) {
            g = 1.0 / g;
            for (std::size_t j = l; j < n; ++j) {
                double s = 0.0;
                for (std::size_t k = l; k < m; ++k) s += a[k][i] * a[k][j];
                const double f = (s / a[i][i]) * g;
                for (std::size_t k = i; k < m; ++k) a[k][j] += f * a[k][i];
            }
            for (std::size_t j = i; j < m; ++j) a[j][i] *= g;
        } else {
            for (std::size_t j = i; j < m; ++j) a[j][i] = 0.0;
        }
        a[i][i] += 1.0;
    }

    // Diagonalisation of the bidiagonal form by implicit-shift QR sweeps, last value first.
    SolveStatus status = SolveStatus::ok;
    for (std::size_t kk = n; kk-- > 0;) {
        const std::size_t k = kk;
        bool converged = false;
        for (int sweep = 0; sweep <= maxSweeps; ++sweep) {
            // Find the split point l: a negligible superdiagonal rv1[l] (rv1[0] is always 0), or a
            // negligible w[l-1], in which case rv1[l..k] are cancelled first.
            bool cancel = true;
            std::size_t ls = k;
            for (;; --ls) {
                if (ls == 0 || std::fabs(rv1[ls]) + anorm == anorm) {
                    cancel = false;
                    break;
                }
                if (std::fabs(w[ls - 1]) + anorm == anorm) break;
            }
            l = ls;
            if (cancel) {
                const std::size_t nm = l - 1;
                double c = 0.0, s = 1.0;
                for (std::size_t i = l; i <= k; ++i) {
                    const double f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    double h = hypotenuse(f, g);
                    w[i] = h;
                    h = 1.0 / h;
                    c = g * h;
                    s = -f * h;
                    for (std::size_t j = 0; j < m; ++j) {
                        const double y = a[j][nm];
                        const double z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            double z = w[k];
            if (l == k) {
                if (z < 0.0) {
                    w[k] = -z;
                    for (std::size_t j = 0; j < n; ++j) v[j][k] = -v[j][k];
                }
                converged = true;
                break;
            }
            if (sweep == maxSweeps) break;
            // Shift from the bottom 2 x 2 minor.
            double x = w[l];
            const std::size_t nm = k - 1;
            double y = w[nm];
            g = rv1[nm];
            double h = rv1[k];
            double f = ((y - z) * (y + z) + (g - h) * (g + h)) / (2.0 * h * y);
            g = hypotenuse(f, 1.0);
            f = ((x - z) * (x + z) + h * ((y / (f + signOf(g, f))) - h)) / x;
            // Chase the bulge down with Givens rotations.
            double c = 1.0, s = 1.0;
            for (std::size_t j = l; j <= nm; ++j) {
                const std::size_t i = j + 1;
                g = rv1[i];
                y = w[i];
                h = s * g;
                g = c * g;
                z = hypotenuse(f, h);
                rv1[j] = z;
                c = f / z;
                s = h / z;
                f = x * c + g * s;
                g = g * c - x * s;
                h = y * s;
                y *= c;
                for (std::size_t jj = 0; jj < n; ++jj) {
                    x = v[jj][j];
                    z = v[jj][i];
                    v[jj][j] = x * c + z * s;
                    v[jj][i] = z * c - x * s;
                }
                z = hypotenuse(f, h);
                w[j] = z;
                if (z != 0.0) {
                    z = 1.0 / z;
                    c = f * z;
                    s = h * z;
                }
                f = c * g + s * y;
                x = c * y - s * g;
                for (std::size_t jj = 0; jj < m; ++jj) {
                    y = a[jj][j];
                    z = a[jj][i];
                    a[jj][j] = y * c + z * s;
                    a[jj][i] = z * c - y * s;
                }
            }
            rv1[l] = 0.0;
            rv1[k] = f;
            w[k] = x;
        }
        // As before, an unconverged value stays as it is and the next one follows; the status
        // lets callers see it.
        if (!converged) status = SolveStatus::notConverged;
    }
    return status;
}

SolveStatus SvdSolve(const ararofdoubleM& A, const arofdoubleM& b, arofdoubleM& x, double t) {
    const std::size_t n = A.size();
    if (b.size() < n) return SolveStatus::badShape;
    ararofdoubleM u(n);
    for (std::size_t i = 0; i < n; ++i) {
        if (A[i].size() < n) return SolveStatus::badShape;
        u[i].assign(A[i].begin(), A[i].begin() + static_cast<std::ptrdiff_t>(n));
    }
    arofdoubleM w;
    ararofdoubleM v;
    const SolveStatus status = SvdDecompose(u, w, v);
    double wmax = 0.0;
    for (double wj : w) wmax = std::max(wmax, wj);
    const double bound = wmax * t;
    for (double& wj : w)
        if (wj < bound) wj = 0.0;
    // x = V diag(1/w) U^T b, with 1/0 read as 0.
    arofdoubleM tmp(n, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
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
        if (a[icol][icol] == 0.0) return SolveStatus::singular;
        const double pivinv = 1.0 / a[icol][icol];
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
