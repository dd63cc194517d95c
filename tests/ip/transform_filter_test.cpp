/*
 * Checks the construction of digital filters for cosine and sine transforms, together with the
 * extended-precision linear algebra and the Gaussian basis functions tested beside it. References
 * come from outside the tested code: closed-form integrals, Simpson quadrature, and matrices whose
 * singular values are known. The decomposition works in place, so tests that need the original
 * matrix afterwards keep or rebuild a copy. The last test applies finished filters to functions
 * with known transforms.
 */
#include "ip/transform_filter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <numbers>

namespace qv {
namespace {

// Hilbert matrices are nearly singular even at small n, which makes them a hard case for the small
// singular values.
araroffloatM hilbert(int n) {
    araroffloatM h(static_cast<std::size_t>(n), aroffloatM(static_cast<std::size_t>(n)));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) h[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] = 1.0L / (i + j + 1);
    return h;
}

/// Largest |U diag(w) V^T - A| over the elements.
long double rebuildError(const araroffloatM& a, const araroffloatM& u, const aroffloatM& w, const araroffloatM& v) {
    long double err = 0.0L;
    for (std::size_t i = 0; i < a.size(); ++i)
        for (std::size_t j = 0; j < a[i].size(); ++j) {
            long double s = 0.0L;
            // v holds V itself, not its transpose, hence v[j][k] with the column index first.
            for (std::size_t k = 0; k < w.size(); ++k) s += u[i][k] * w[k] * v[j][k];
            err = std::max(err, std::fabs(s - a[i][j]));
        }
    return err;
}

TEST(TransformFilter, NodesAreLogSpacedBetweenTheEnds) {
    arofdoubleM nodes;
    BuildTransformFilter(100, 100, {0.1}, false, nodes, 1e-6, 1e6);
    ASSERT_EQ(nodes.size(), 100u);
    EXPECT_DOUBLE_EQ(nodes.front(), 1e-6);
    EXPECT_DOUBLE_EQ(nodes.back(), 1e6);
    // Twelve decades are divided into 99 steps between 100 nodes, a factor of about 1.322 each.
    // The tolerance is scaled by it and so is relative.
    const double ratio = std::pow(10.0, 12.0 / 99.0);
    for (std::size_t i = 1; i < nodes.size(); ++i) EXPECT_NEAR(nodes[i] / nodes[i - 1], ratio, 1e-12 * ratio) << i;
}

TEST(TransformFilter, BasisTransformsMatchTheirIntegrals) {
    const long double a = 1.7L;
    // At t = 0 the cosine is 1, so the transform is the plain area under the even basis function,
    // √π / (2a), about 0.5213 for a = 1.7.
    EXPECT_NEAR(static_cast<double>(GaussBasisTransform(false, 0.0L, a)), std::sqrt(std::numbers::pi) / (2.0 * 1.7),
                1e-15);
    // Simpson quadrature of the cosine and sine integrals as an independent value.
    for (const double t : {0.3, 1.0, 4.0}) {
        // Simpson's rule needs an even number of intervals. The range 0 to 8 stands in for the
        // infinite integral, as the Gaussian has died out long before its end.
        const int n = 20000;
        const double h = 8.0 / n;
        double cosInt = 0.0, sinInt = 0.0;
        for (int i = 0; i <= n; ++i) {
            // Weights run 1, 4, 2, 4, ..., 4, 1; the common factor h / 3 is applied once after the
            // loop.
            const double s = i * h, wgt = (i == 0 || i == n) ? 1.0 : (i % 2 ? 4.0 : 2.0);
            cosInt += wgt * static_cast<double>(GaussBasis(false, s, a)) * std::cos(s * t);
            sinInt += wgt * static_cast<double>(GaussBasis(true, s, a)) * std::sin(s * t);
        }
        EXPECT_NEAR(cosInt * h / 3.0, static_cast<double>(GaussBasisTransform(false, t, a)), 1e-10) << t;
        EXPECT_NEAR(sinInt * h / 3.0, static_cast<double>(GaussBasisTransform(true, t, a)), 1e-10) << t;
    }
}

TEST(SvdDecomposeExt, RebuildsHilbertMatricesAndFindsKnownSingularValues) {
    for (const int n : {4, 8, 10}) {
        araroffloatM u = hilbert(n), v;
        aroffloatM w;
        ASSERT_TRUE(SvdDecomposeExt(u, w, v));
        // The call has overwritten u with U, so the matrix is built afresh for comparison. The
        // bound of 1e-17 is finer than double rounding near 1, about 1e-16, so the work has to be
        // done in a wider type.
        EXPECT_LT(static_cast<double>(rebuildError(hilbert(n), u, w, v)), 1e-17) << n;
        if (n == 10) {
            // Hilbert(10) is symmetric positive definite: extreme singular values 1.7519 and 1.0932e-13.
            const long double wmax = *std::max_element(w.begin(), w.end());
            const long double wmin = *std::min_element(w.begin(), w.end());
            EXPECT_NEAR(static_cast<double>(wmax), 1.75191967, 1e-8);
            // The smallest value is tested as a ratio, because an absolute tolerance like the 1e-8
            // above would accept anything close to zero, including zero.
            EXPECT_NEAR(static_cast<double>(wmin / 1.0931538193e-13L), 1.0, 1e-6);
        }
    }
    // [[1, 1], [0, 1]] has the golden ratio and its inverse as singular values, here in extended
    // precision beyond what a double holds.
    araroffloatM u{{1.0L, 1.0L}, {0.0L, 1.0L}}, v;
    aroffloatM w;
    ASSERT_TRUE(SvdDecomposeExt(u, w, v));
    // Sorting makes the checks independent of the order in which the values are returned: w[0] is
    // then 1/φ and w[1] is φ. It also breaks the match with the columns of u and v, which are not
    // used afterwards.
    std::sort(w.begin(), w.end());
    const long double phi = (1.0L + std::sqrt(5.0L)) / 2.0L;
    // The difference is taken in long double and compared directly, since EXPECT_NEAR would first
    // convert its arguments to double.
    EXPECT_LT(std::fabs(w[1] - phi), 8 * std::numeric_limits<long double>::epsilon());
    EXPECT_LT(std::fabs(w[0] - 1.0L / phi), 8 * std::numeric_limits<long double>::epsilon());
}

TEST(SvdDecomposeExt, HasNoColumnLimit) {
    const std::size_t n = 310;
    araroffloatM a(n, aroffloatM(n, 0.0L));
    // 7 and 310 share no factor, so each column is hit exactly once; row 45, for example, lands in
    // column 315 % 310 = 5. The singular values are therefore 1 to 310.
    for (std::size_t i = 0; i < n; ++i) a[i][(i * 7) % n] = static_cast<long double>(i + 1); // permuted diagonal
    araroffloatM u = a, v;
    aroffloatM w;
    ASSERT_TRUE(SvdDecomposeExt(u, w, v));
    std::sort(w.begin(), w.end());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(static_cast<double>(w[i]), double(i + 1), 1e-12);
    // Two rows and three columns: a matrix with fewer rows than columns is refused through the
    // return value.
    araroffloatM wide(2, aroffloatM(3, 1.0L));
    EXPECT_FALSE(SvdDecomposeExt(wide, w, v));
}

TEST(PseudoInverseExt, InvertsRegularMatricesAndGivesZeroForZero) {
    const araroffloatM a{{4.0L, 1.0L, 0.0L}, {1.0L, 3.0L, 1.0L}, {0.0L, 1.0L, 2.0L}};
    const araroffloatM inv = PseudoInverseExt(a);
    for (std::size_t i = 0; i < 3; ++i)
        for (std::size_t j = 0; j < 3; ++j) {
            long double s = 0.0L;
            for (std::size_t k = 0; k < 3; ++k) s += a[i][k] * inv[k][j];
            EXPECT_NEAR(static_cast<double>(s), i == j ? 1.0 : 0.0, 1e-17);
        }
    // Every singular value is zero here, so taking reciprocals without a cutoff would give
    // infinities instead of the zero matrix.
    const araroffloatM zero(3, aroffloatM(3, 0.0L));
    EXPECT_EQ(PseudoInverseExt(zero), zero);
    // A rank-one matrix: the dropped singular values leave a finite pseudo-inverse with A A+ A = A.
    const araroffloatM rank1{{1.0L, 2.0L}, {2.0L, 4.0L}};
    // The singular values are 5 and 0. Dropping the zero leaves A / 25 as the pseudo-inverse, with
    // 0.04 in the first element.
    const araroffloatM p = PseudoInverseExt(rank1);
    for (std::size_t i = 0; i < 2; ++i)
        for (std::size_t j = 0; j < 2; ++j) {
            long double s = 0.0L;
            for (std::size_t k = 0; k < 2; ++k)
                for (std::size_t l = 0; l < 2; ++l) s += rank1[i][k] * p[k][l] * rank1[l][j];
            EXPECT_NEAR(static_cast<double>(s), static_cast<double>(rank1[i][j]), 1e-15);
        }
}

arofdoubleM logTargets() {
    arofdoubleM t;
    // Gives 31 targets from 0.01 to 10, ten per decade: i = 10 gives 0.1.
    for (int i = 0; i <= 30; ++i) t.push_back(0.01 * std::pow(1000.0, i / 30.0));
    return t;
}

TEST(TransformFilter, EvenAndOddFiltersReproduceKnownTransforms) {
    const arofdoubleM targets = logTargets();
    arofdoubleM nodes;
    const ararofdoubleM even = BuildTransformFilter(100, 100, targets, false, nodes, 1e-6, 1e6);
    // Both calls write the same nodes because count and limits agree, which lets one loop below
    // serve both filters.
    const ararofdoubleM odd = BuildTransformFilter(100, 100, targets, true, nodes, 1e-6, 1e6);
    // int cos(st)/(1+s^2) ds = pi/2 e^-t and int s sin(st)/(1+s^2) ds = pi/2 e^-t, so the even
    // filter gives -e^-t and the odd one e^-t. A study of 100 nodes at t = 0.01 .. 10 found the
    // largest errors 5.5e-8 (even) and 2.4e-4 (odd); the bounds leave room for other processors.
    double worstEven = 0.0, worstOdd = 0.0;
    for (std::size_t r = 0; r < targets.size(); ++r) {
        double e = 0.0, o = 0.0;
        for (std::size_t j = 0; j < nodes.size(); ++j) {
            const double s = nodes[j];
            // Row r belongs to a target and column j to a node, so a transform is the dot product
            // of a row with the function sampled at the nodes.
            e += even[r][j] / (1.0 + s * s);
            o += odd[r][j] * s / (1.0 + s * s);
        }
        const double want = std::exp(-targets[r]);
        // The even filter carries the factor -2/π, so its result is -e^-t and the error is the sum
        // e + want, not a difference.
        worstEven = std::max(worstEven, std::fabs(e + want));
        worstOdd = std::max(worstOdd, std::fabs(o - want));
    }
    RecordProperty("worstEven", std::to_string(worstEven));
    RecordProperty("worstOdd", std::to_string(worstOdd));
    EXPECT_LT(worstEven, 1e-6);
    EXPECT_LT(worstOdd, 2e-3);
}

} // namespace
} // namespace qv
