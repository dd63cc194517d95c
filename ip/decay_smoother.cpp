/*
 * Smooths a curve by averaging many robust polynomial fits taken on the logarithm of its abscissa.
 * SmoothPoints prepares the logarithms and values, then for each polynomial size and each left-out
 * point hands the remaining points to RobustPolyFit and evaluates the result at the full set with
 * PolyEval. RobustPolyFit itself calls PolyEval after each step to get the residuals that set the
 * next weights. The work structures are scratch space overwritten by each call, so two calls
 * running at once must not share one.
 */
#include "ip/decay_smoother.h"

#include "core/numerics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace qv {

arofdoubleM PolyEval(const arofdoubleM& coef, const arofdoubleM& x) {
    arofdoubleM out;
    PolyEval(coef, x, out);
    return out;
}

// `values` must not be the same array as `coef`, whose entries are read again for each later
// point.
void PolyEval(const arofdoubleM& coef, const arofdoubleM& x, arofdoubleM& values) {
    values.resize(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Horner's rule from the highest power down.
        double v = 0.0;
        // With coef {1, 2, 3} and x = 2, v runs 3, 8, 17. An empty coef gives 0.
        for (std::size_t j = coef.size(); j-- > 0;) v = v * x[i] + coef[j];
        values[i] = v;
    }
}

arofdoubleM& RobustPolyFit(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& coef, arofdoubleM* weights) {
    RobustFitWork work;
    RobustPolyFit(x, y, coef, work);
    if (weights) *weights = work.weights;
    return coef;
}

arofdoubleM& RobustPolyFit(const arofdoubleM& x, const arofdoubleM& y, arofdoubleM& coef, RobustFitWork& work) {
    const std::size_t n = std::min(x.size(), y.size());
    const std::size_t p = coef.size();
    arofdoubleM& w = work.weights;
    w.assign(n, 1.0);
    if (p == 0 || n == 0) return coef;
    arofdoubleM& A = work.fitted;
    arofdoubleM &g = work.g, &delta = work.delta, &a = work.residuals, &powers = work.powers;
    // The resize has to come before the reference N is taken, since it may move the matrices. One
    // matrix per size lets calls with alternating p keep their rows allocated.
    if (work.normalBySize.size() <= p) work.normalBySize.resize(p + 1);
    ararofdoubleM& N = work.normalBySize[p];
    PolyEval(coef, x, A);
    N.resize(p);
    for (auto& row : N) row.resize(p);
    g.resize(p);
    a.resize(n);
    powers.resize(p);
    double lambda = 0.0;
    for (int step = 0; step < 10; ++step) {
        for (auto& row : N) std::fill(row.begin(), row.end(), 0.0);
        std::fill(g.begin(), g.end(), 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            // r already carries one weight and g multiplies by another, so g and N both hold the
            // weight squared.
            const double r = (A[k] - y[k]) * w[k];
            double xp = 1.0;
            for (std::size_t i = 0; i < p; ++i, xp *= x[k]) powers[i] = xp;
            const double w2 = w[k] * w[k];
            for (std::size_t i = 0; i < p; ++i) {
                g[i] += powers[i] * w[k] * r;
                for (std::size_t j = 0; j < p; ++j) N[i][j] += w2 * powers[i] * powers[j];
            }
        }
        if (step == 0) {
            // Geometric mean of the diagonal over a thousand; zero entries add nothing to the sum
            // but the divisor stays p.
            double lnSum = 0.0;
            for (std::size_t i = 0; i < p; ++i)
                if (N[i][i] != 0.0) lnSum += std::log(std::fabs(N[i][i]));
            lambda = std::exp(lnSum / static_cast<double>(p)) / 1000.0;
        }
        for (std::size_t i = 0; i < p; ++i) N[i][i] += lambda;
        // N is rebuilt in each step, so the damping does not pile up: the first step adds lambda,
        // the tenth lambda / 512.
        lambda /= 2.0;
        SvdSolve(N, g, delta, 1e-8, work.svd);
        for (std::size_t i = 0; i < p; ++i) coef[i] -= delta[i];
        PolyEval(coef, x, A);
        double s1 = 0.0, s2 = 0.0;
        for (std::size_t k = 0; k < n; ++k) {
            a[k] = std::fabs(A[k] - y[k]) * w[k];
            s1 += std::sqrt(w[k]) * a[k];
            s2 += std::sqrt(std::sqrt(w[k])) * std::sqrt(a[k]);
        }
        // All residuals zero: the fit is exact and there is nothing to down-weight.
        if (s2 == 0.0) continue;
        // Points whose weighted residual is large against q lose weight. With unit weights and
        // residuals 1, 1, 4: s1 = 6, s2 = 4, q = 1.5, so c is 1.5, 1.5, 0.375 and only the third
        // weight drops.
        const double q = s1 / s2;
        for (std::size_t k = 0; k < n; ++k) {
            if (a[k] == 0.0) continue;
            const double c = std::sqrt(w[k]) / a[k] * q;
            if (c < w[k]) w[k] = c;
        }
    }
    return coef;
}

int SmoothingFitCount(std::size_t n, int maxCoef) {
    if (n < 3) return 0;
    const int nn = static_cast<int>(n);
    // For n = 10 and maxCoef = 5, d is 5 and the count is (5 - 2) * 10 = 30.
    return (std::max(3, std::min(maxCoef, nn - 3)) - 2) * nn;
}

arofcomplexM SmoothPoints(const arofcomplexM& points, bool logValues, int maxCoef) {
    arofcomplexM out;
    SmoothWork work;
    SmoothPoints(points, logValues, maxCoef, out, work);
    return out;
}

void SmoothPoints(const arofcomplexM& points, bool logValues, int maxCoef, arofcomplexM& out, SmoothWork& work) {
    // Copied first, so that the early returns leave the curve unchanged and the abscissae are
    // already in place at the end.
    out = points;
    const std::size_t n = points.size();
    if (n < 3) return;
    for (const complex& pt : points)
        if (!(pt.re > 0.0)) return;
    arofdoubleM &lx = work.lx, &v = work.values;
    lx.resize(n);
    v.resize(n);
    for (std::size_t k = 0; k < n; ++k) lx[k] = std::log(points[k].re);
    double scale = 1.0;
    if (logValues) {
        double lnSum = 0.0;
        int count = 0;
        for (const complex& pt : points)
            if (pt.im != 0.0) {
                lnSum += std::log(std::fabs(pt.im));
                ++count;
            }
        if (count > 0) scale = std::exp(lnSum / count) / 1000.0;
    }
    for (std::size_t k = 0; k < n; ++k) v[k] = logValues ? SymLog(points[k].im, scale) : points[k].im;

    const int nn = static_cast<int>(n);
    const int d = std::max(3, std::min(maxCoef, nn - 3));
    arofdoubleM &sum = work.sum, &xs = work.xs, &ys = work.ys, &coef = work.coef, &fitted = work.fitted;
    sum.assign(n, 0.0);
    xs.resize(n - 1);
    ys.resize(n - 1);
    for (int p = 3; p <= d; ++p) {
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t k = 0, o = 0; k < n; ++k) {
                if (k == j) continue;
                xs[o] = lx[k];
                ys[o] = v[k];
                ++o;
            }
            // Zeroed for each fit; otherwise the result would depend on the fit before it.
            coef.assign(static_cast<std::size_t>(p), 0.0);
            RobustPolyFit(xs, ys, coef, work.fit);
            PolyEval(coef, lx, fitted);
            for (std::size_t k = 0; k < n; ++k) sum[k] += fitted[k];
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        // The divisor must match the number of passes through the loops above. The mean is taken
        // on the transformed values and only then converted back.
        const double mean = sum[k] / SmoothingFitCount(n, maxCoef);
        out[k].im = logValues ? SymLogInverse(mean, scale) : mean;
    }
}

} // namespace qv
