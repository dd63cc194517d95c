#pragma once

// The Golub-Reinsch singular value decomposition for any floating type: the double solvers of
// numerics.h and the extended-precision transform filter share this one implementation.
// Internal to the numeric libraries; callers use SvdDecompose or SvdDecomposeExt.

#include "core/numerics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace qv::svd_detail {

inline constexpr int maxSweeps = 130;

/// |a| with the sign of b (b = 0 counts as positive).
template <typename Real> Real signOf(Real a, Real b) { return b >= Real(0) ? std::fabs(a) : -std::fabs(a); }

/// The hypotenuse as the plain root of the squares, as the decomposition has always computed it.
template <typename Real> Real hypotenuse(Real a, Real b) { return std::sqrt(a * a + b * b); }

/// A = U diag(w) V^T of an m x n matrix (m >= n); `a` becomes U. The work vector `rv1` is sized
/// from the matrix, so there is no column limit; w, v and rv1 keep their storage when it is large
/// enough, so repeated decompositions of one size take no memory. See SvdDecompose for the
/// statuses.
template <typename Real>
SolveStatus GolubReinsch(std::vector<std::vector<Real>>& a, std::vector<Real>& w, std::vector<std::vector<Real>>& v,
                         std::vector<Real>& rv1) {
    const std::size_t m = a.size();
    const std::size_t n = m == 0 ? 0 : a[0].size();
    if (m < n || !std::all_of(a.begin(), a.end(), [n](const std::vector<Real>& row) { return row.size() == n; })) return SolveStatus::badShape;
    w.assign(n, Real(0));
    v.resize(n);
    for (std::vector<Real>& row : v) row.assign(n, Real(0));
    if (n == 0) return SolveStatus::ok;
    rv1.assign(n, Real(0));
    Real g = Real(0), scale = Real(0), anorm = Real(0);
    std::size_t l = 0;

    // Householder reduction to bidiagonal form.
    for (std::size_t i = 0; i < n; ++i) {
        l = i + 1;
        rv1[i] = scale * g;
        g = Real(0);
        Real s = Real(0);
        scale = Real(0);
        for (std::size_t k = i; k < m; ++k) scale += std::fabs(a[k][i]);
        if (scale != Real(0)) {
            for (std::size_t k = i; k < m; ++k) {
                a[k][i] /= scale;
                s += a[k][i] * a[k][i];
            }
            Real f = a[i][i];
            g = -signOf(std::sqrt(s), f);
            const Real h = f * g - s;
            a[i][i] = f - g;
            for (std::size_t j = l; j < n; ++j) {
                s = Real(0);
                for (std::size_t k = i; k < m; ++k) s += a[k][i] * a[k][j];
                f = s / h;
                for (std::size_t k = i; k < m; ++k) a[k][j] += f * a[k][i];
            }
            for (std::size_t k = i; k < m; ++k) a[k][i] *= scale;
        }
        w[i] = scale * g;
        g = Real(0);
        s = Real(0);
        scale = Real(0);
        if (i != n - 1) {
            for (std::size_t k = l; k < n; ++k) scale += std::fabs(a[i][k]);
            if (scale != Real(0)) {
                for (std::size_t k = l; k < n; ++k) {
                    a[i][k] /= scale;
                    s += a[i][k] * a[i][k];
                }
                const Real f = a[i][l];
                g = -signOf(std::sqrt(s), f);
                const Real h = f * g - s;
                a[i][l] = f - g;
                for (std::size_t k = l; k < n; ++k) rv1[k] = a[i][k] / h;
                for (std::size_t j = l; j < m; ++j) {
                    s = Real(0);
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
            if (g != Real(0)) {
                // Double division avoids a possible underflow.
                for (std::size_t j = l; j < n; ++j) v[j][i] = (a[i][j] / a[i][l]) / g;
                for (std::size_t j = l; j < n; ++j) {
                    Real s = Real(0);
                    for (std::size_t k = l; k < n; ++k) s += a[i][k] * v[k][j];
                    for (std::size_t k = l; k < n; ++k) v[k][j] += s * v[k][i];
                }
            }
            for (std::size_t j = l; j < n; ++j) v[i][j] = v[j][i] = Real(0);
        }
        v[i][i] = Real(1);
        g = rv1[i];
        l = i;
    }

    // Accumulation of the left-hand transformations into a (becoming U).
    for (std::size_t ii = n; ii-- > 0;) {
        const std::size_t i = ii;
        l = i + 1;
        g = w[i];
        for (std::size_t j = l; j < n; ++j) a[i][j] = Real(0);
        if (g != Real(0)) {
            g = Real(1) / g;
            for (std::size_t j = l; j < n; ++j) {
                Real s = Real(0);
                for (std::size_t k = l; k < m; ++k) s += a[k][i] * a[k][j];
                const Real f = (s / a[i][i]) * g;
                for (std::size_t k = i; k < m; ++k) a[k][j] += f * a[k][i];
            }
            for (std::size_t j = i; j < m; ++j) a[j][i] *= g;
        } else {
            for (std::size_t j = i; j < m; ++j) a[j][i] = Real(0);
        }
        a[i][i] += Real(1);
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
                Real c = Real(0), s = Real(1);
                for (std::size_t i = l; i <= k; ++i) {
                    const Real f = s * rv1[i];
                    rv1[i] = c * rv1[i];
                    if (std::fabs(f) + anorm == anorm) break;
                    g = w[i];
                    Real h = hypotenuse(f, g);
                    w[i] = h;
                    h = Real(1) / h;
                    c = g * h;
                    s = -f * h;
                    for (std::size_t j = 0; j < m; ++j) {
                        const Real y = a[j][nm];
                        const Real z = a[j][i];
                        a[j][nm] = y * c + z * s;
                        a[j][i] = z * c - y * s;
                    }
                }
            }
            Real z = w[k];
            if (l == k) {
                if (z < Real(0)) {
                    w[k] = -z;
                    for (std::size_t j = 0; j < n; ++j) v[j][k] = -v[j][k];
                }
                converged = true;
                break;
            }
            if (sweep == maxSweeps) break;
            // Shift from the bottom 2 x 2 minor.
            Real x = w[l];
            const std::size_t nm = k - 1;
            Real y = w[nm];
            g = rv1[nm];
            Real h = rv1[k];
            Real f = ((y - z) * (y + z) + (g - h) * (g + h)) / (Real(2) * h * y);
            g = hypotenuse(f, Real(1));
            f = ((x - z) * (x + z) + h * ((y / (f + signOf(g, f))) - h)) / x;
            // Chase the bulge down with Givens rotations.
            Real c = Real(1), s = Real(1);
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
                if (z != Real(0)) {
                    z = Real(1) / z;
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
            rv1[l] = Real(0);
            rv1[k] = f;
            w[k] = x;
        }
        // As before, an unconverged value stays as it is and the next one follows; the status
        // lets callers see it.
        if (!converged) status = SolveStatus::notConverged;
    }
    return status;
}

/// As above with a work vector of its own.
template <typename Real>
SolveStatus GolubReinsch(std::vector<std::vector<Real>>& a, std::vector<Real>& w, std::vector<std::vector<Real>>& v) {
    std::vector<Real> rv1;
    return GolubReinsch(a, w, v, rv1);
}

} // namespace qv::svd_detail
