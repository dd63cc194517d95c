/*
 * Checks robust smoothing of decay curves, from the polynomial evaluation and reweighted fit up to
 * the smoothing of whole curves. Inputs are synthetic, so the undisturbed curve is known exactly
 * and can serve as the reference. The helpers build log-spaced abscissae and an unweighted fit,
 * against which the robust result is compared. Points are complex values with the abscissa in re
 * and the reading in im.
 */
#include "ip/decay_smoother.h"

#include "core/numerics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace qv {
namespace {

arofcomplexM curve(const arofdoubleM& x, double (*f)(double)) {
    arofcomplexM out;
    for (double v : x) out.push_back({v, f(v)});
    return out;
}

arofdoubleM logSpaced(int n, double lo, double hi) {
    arofdoubleM x(static_cast<std::size_t>(n));
    // The exponent runs from 0 to 1, so both ends are hit and neighbours differ by a constant
    // factor. It divides by n - 1, so n must be at least 2.
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = lo * std::pow(hi / lo, i / double(n - 1));
    return x;
}

TEST(PolyEval, RisingPowers) {
    const arofdoubleM got = PolyEval({1.0, -2.0, 0.5}, {0.0, 1.0, 2.0, -3.0});
    // Coefficients rise in power: at x = -3, 1 + 6 + 4.5 gives 11.5.
    const arofdoubleM want{1.0, -0.5, -1.0, 11.5};
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_DOUBLE_EQ(got[i], want[i]);
    // With no coefficients the sum is empty, yet there is still one zero per abscissa.
    EXPECT_EQ(PolyEval({}, {1.0, 2.0}), (arofdoubleM{0.0, 0.0}));
}

TEST(SmoothPoints, FitCountFollowsThePointCount) {
    struct Case {
        std::size_t n;
        int fits;
    };
    // Divided by n, the expected counts are 1, 1, 2, 3, 3 and 0 fits per point, so the step up
    // comes at seven and again at eight points.
    for (const Case c : {Case{3, 3}, Case{6, 6}, Case{7, 14}, Case{8, 24}, Case{20, 60}, Case{2, 0}})
        EXPECT_EQ(SmoothingFitCount(c.n, 5), c.fits) << c.n << " points";
}

TEST(RobustPolyFit, OutlierLosesWeightAndWeightsNeverGrow) {
    // A straight line on ten points with one point far off: the robust fit follows the line.
    arofdoubleM x, y;
    for (int k = 0; k < 10; ++k) {
        x.push_back(k * 0.3);
        y.push_back(2.0 - 0.7 * k * 0.3);
    }
    y[4] += 5.0;
    // The call has no degree argument: the size of coef, here 2 for a straight line, is the only
    // thing that tells how many coefficients are wanted.
    arofdoubleM coef(2, 0.0), w;
    RobustPolyFit(x, y, coef, &w);
    EXPECT_NEAR(coef[0], 2.0, 0.05);
    EXPECT_NEAR(coef[1], -0.7, 0.05);
    ASSERT_EQ(w.size(), 10u);
    for (std::size_t k = 0; k < w.size(); ++k) {
        EXPECT_LE(w[k], 1.0);
        // Point 4 is skipped because a strict comparison with its own weight would fail.
        if (k != 4) {
            EXPECT_GT(w[k], w[4]);
        }
    }
}

TEST(RobustPolyFit, ExactlyZeroResidualsKeepTheirWeights) {
    arofdoubleM coef(3, 0.0), w;
    // The fit is exact, so a scale taken from the residuals would be zero. The exact comparisons
    // below also reject NaN, which equals nothing.
    RobustPolyFit({0.1, 0.2, 0.5, 0.9}, {0.0, 0.0, 0.0, 0.0}, coef, &w);
    EXPECT_EQ(coef, (arofdoubleM{0.0, 0.0, 0.0}));
    EXPECT_EQ(w, (arofdoubleM{1.0, 1.0, 1.0, 1.0}));
}

/// Plain least-squares polynomial on ln x, the yardstick of the robust smoother.
arofdoubleM plainFit(const arofcomplexM& pts, int p) {
    // Normal equations in l = ln x: N[i][j] sums l^(i+j) and g[i] sums l^i times the reading.
    // Abscissae must be positive for the logarithm.
    ararofdoubleM N(static_cast<std::size_t>(p), arofdoubleM(static_cast<std::size_t>(p), 0.0));
    arofdoubleM g(static_cast<std::size_t>(p), 0.0), coef, lx;
    for (const complex& pt : pts) {
        const double l = std::log(pt.re);
        lx.push_back(l);
        for (int i = 0; i < p; ++i) {
            g[static_cast<std::size_t>(i)] += std::pow(l, i) * pt.im;
            for (int j = 0; j < p; ++j) N[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] += std::pow(l, i + j);
        }
    }
    SvdSolve(N, g, coef, 1e-14);
    return PolyEval(coef, lx);
}

TEST(SmoothPoints, OneOutlierMovesTheCurveLessThanPlainLeastSquares) {
    const arofdoubleM t = logSpaced(10, 0.1, 2.0);
    auto decay = [](double v) { return 20.0 * std::exp(-v / 0.6); };
    arofcomplexM pts;
    for (double v : t) pts.push_back({v, decay(v)});
    // Index 5 lies at t of about 0.53, where the decay is about 8.3; the outlier lifts it to about
    // 24.9.
    pts[5].im *= 3.0;
    const arofcomplexM smooth = SmoothPoints(pts, true, 5);
    const arofdoubleM plain = plainFit(pts, 5);
    double robustErr = 0.0, plainErr = 0.0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        // The outlier itself is left out, so both sums measure only how far it drags the other
        // nine points.
        if (k == 5) continue;
        EXPECT_EQ(smooth[k].re, t[k]);
        robustErr += std::fabs(smooth[k].im - decay(t[k]));
        plainErr += std::fabs(plain[k] - decay(t[k]));
    }
    EXPECT_LT(robustErr, plainErr);
    // Without the outlier the smoothed decay stays near the curve: the leave-one-out fits
    // extrapolate at the ends, where a study of this curve found up to 6.6 %.
    for (std::size_t k = 0; k < t.size(); ++k) pts[k].im = decay(t[k]);
    const arofcomplexM clean = SmoothPoints(pts, true, 5);
    for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(clean[k].im, decay(t[k]), 0.1 * decay(t[k])) << k;
}

TEST(SmoothPoints, ZeroCurveStaysZeroAndSignsSurvive) {
    const arofdoubleM t = logSpaced(8, 0.05, 1.0);
    arofcomplexM zero;
    for (double v : t) zero.push_back({v, 0.0});
    for (const complex& pt : SmoothPoints(zero, true, 5)) EXPECT_EQ(pt.im, 0.0);

    // A decay that crosses zero: clearly positive early, clearly negative late.
    auto crossing = [](double v) { return 4.0 * std::exp(-v / 0.2) - 1.0; };
    const arofcomplexM pts = curve(t, crossing);
    const arofcomplexM smooth = SmoothPoints(pts, true, 5);
    // Near the crossing the sign is not meaningful. Only index 4 is skipped, at t of about 0.277
    // with a value of about 0.002; its neighbours are about 0.62 and -0.52.
    for (std::size_t k = 0; k < t.size(); ++k)
        if (std::fabs(pts[k].im) > 0.5) {
            EXPECT_EQ(std::signbit(smooth[k].im), std::signbit(pts[k].im)) << k;
        }
}

TEST(SmoothPoints, ShortCurvesAndNonPositiveAbscissaeComeBackUnchanged) {
    const arofcomplexM two{{0.1, 1.0}, {0.2, 3.0}};
    EXPECT_EQ(SmoothPoints(two, true, 5), two);
    const arofcomplexM zeroTime{{0.0, 1.0}, {0.2, 3.0}, {0.3, 2.0}, {0.4, 1.5}};
    // One abscissa without a logarithm is enough for the whole curve to come back as given, its
    // valid points included.
    EXPECT_EQ(SmoothPoints(zeroTime, false, 5), zeroTime);
    const arofcomplexM three{{0.1, 1.0}, {0.2, 3.0}, {0.4, 2.0}};
    const arofcomplexM smooth = SmoothPoints(three, false, 5);
    for (const complex& pt : smooth) EXPECT_TRUE(std::isfinite(pt.im));
}

} // namespace
} // namespace qv
