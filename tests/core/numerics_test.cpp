// Guards the complex helpers' special cases, the clamping interpolators, the smoother, the
// symmetric logarithm, SVD reconstruction and thresholding, Gauss-Jordan against known inverses,
// and the statuses that report a singular matrix or an SVD that did not converge.
#include "core/complex_math.h"
#include "core/numerics.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qv {
namespace {

constexpr double pi = std::numbers::pi;

void expectComplexNear(const complex& got, const complex& want, double tol = 1e-12) {
    EXPECT_NEAR(got.re, want.re, tol);
    EXPECT_NEAR(got.im, want.im, tol);
}

TEST(ComplexMath, PhaseAndSpecialCases) {
    const struct {
        complex z;
        double arg;
    } args[] = {
        {{0, 0}, NoValue}, {{-1, 0}, pi},        {{1, 0}, 0},           {{0, 2}, pi / 2},
        {{0, -2}, -pi / 2}, {{-1, 1}, 3 * pi / 4}, {{-1, -1}, -3 * pi / 4}, {{1, 1}, pi / 4},
    };
    for (const auto& c : args) {
        SCOPED_TRACE(testing::Message() << c.z.re << "," << c.z.im);
        EXPECT_DOUBLE_EQ(ComplexArg(c.z), c.arg);
    }
    expectComplexNear(ComplexLn({-1, 0}), {0, 0}); // a negative real: the log of its modulus
    expectComplexNear(ComplexLn({0, -1}), {0, -pi / 2});
    expectComplexNear(ComplexSqrt({-4, 0}), {2, 0});
    expectComplexNear(ComplexSqrt({0, 2}), {1, 1});
    EXPECT_EQ(ComplexSqrt({0, 0}), (complex{0, 0}));
    EXPECT_EQ(ComplexPowReal({0, 0}, 3), (complex{0, 0}));
    expectComplexNear(ComplexPowReal({0, 1}, 2), {-1, 0});
    expectComplexNear(ComplexPow({0, 1}, {0, 1}), {std::exp(-pi / 2), 0}); // i^i
    expectComplexNear(ComplexRoot({3, 0}, {8, 0}), {2, 0});
    expectComplexNear(ComplexExp({0, pi}), {-1, 0});
    EXPECT_EQ(RealDivComplex({0, 0}, 0), (complex{1, 0}));
    EXPECT_EQ(RealDivComplex({3, 0}, 3), (complex{1, 0}));
    expectComplexNear(RealDivComplex({0, 2}, 4), {0, -2});
    EXPECT_EQ(ComplexDivReal({2, 4}, 2), (complex{1, 2}));
    EXPECT_EQ(ComplexDivReal({0, 0}, 0), (complex{1, 0}));
    EXPECT_EQ(ComplexMul({1, 2}, {3, -1}), (complex{5, 5}));
    EXPECT_EQ(ComplexSqr({1, 1}), (complex{0, 2}));
    EXPECT_EQ(RealSubComplex({1, 2}, 5), (complex{4, -2}));
    EXPECT_EQ(ComplexSub(ComplexAddReal({1, 2}, 1), ComplexNeg({1, 1})), (complex{3, 3}));
    EXPECT_DOUBLE_EQ(ComplexAbs({3, -4}), 5);
}

TEST(Interpolation, ClampsAndInterpolates) {
    const arofcomplexM table{{0, 0}, {10, 100}};
    EXPECT_EQ(InterpTable(table, -5), 0);
    EXPECT_EQ(InterpTable(table, 15), 100);
    EXPECT_EQ(InterpTable(table, 2.5), 25);
    EXPECT_EQ(InterpTable(table, 10), 100);
    EXPECT_EQ(InterpTable({}, 1), NoValue);
    EXPECT_EQ(InterpXY({0, 1, 3}, {5, 7, 3}, 2), 5);
    EXPECT_EQ(InterpXY({0, 1, 3}, {5, 7, 3, 99}, 4), 3); // clamped at the y of the last x
    EXPECT_EQ(LinInterp(1, 4, 1, 8, 3), 4);              // equal x: y0
    EXPECT_EQ(LinInterp(0, 0, 2, 4, 3), 6);              // extrapolates

    arofdoubleM out;
    Smooth3({1, 5, 1, 5}, 1, out);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_DOUBLE_EQ(out[0], 3);
    EXPECT_DOUBLE_EQ(out[1], 7.0 / 3);
    EXPECT_DOUBLE_EQ(out[2], 11.0 / 3);
    EXPECT_DOUBLE_EQ(out[3], 3);
    Smooth3({1, 2, 3}, 1, out);
    EXPECT_EQ(out, (arofdoubleM{1, 2, 3}));
    arofdoubleM inPlace{0, 4, 0, 4, 0};
    Smooth3(inPlace, 2, inPlace); // every value from the unsmoothed input
    EXPECT_EQ(inPlace, (arofdoubleM{4.0 / 3, 2, 2, 2, 4.0 / 3}));

    EXPECT_DOUBLE_EQ(SymLog(-9, 1), -1);
    EXPECT_DOUBLE_EQ(SymLog(0, 1), 0);
    EXPECT_DOUBLE_EQ(SymLogInverse(2, 0.5), 49.5);
    EXPECT_DOUBLE_EQ(SymLogInverse(SymLog(-123.4, 3), 3), -123.4);
}

/// A = U diag(w) V^T within rounding, w >= 0, and U, V with orthonormal columns.
void checkDecomposition(const ararofdoubleM& A) {
    ararofdoubleM u = A, v;
    arofdoubleM w;
    ASSERT_EQ(SvdDecompose(u, w, v), SolveStatus::ok);
    const std::size_t m = A.size(), n = A[0].size();
    double scale = 1;
    for (const auto& row : A)
        for (double e : row) scale = std::max(scale, std::fabs(e));
    ASSERT_EQ(u.size(), m);
    ASSERT_EQ(w.size(), n);
    for (std::size_t i = 0; i < m; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            double s = 0;
            for (std::size_t k = 0; k < n; ++k) s += u[i][k] * w[k] * v[j][k];
            EXPECT_NEAR(s, A[i][j], 1e-13 * scale) << i << "," << j;
        }
    for (std::size_t a = 0; a < n; ++a) {
        EXPECT_GE(w[a], 0.0);
        for (std::size_t b = 0; b < n; ++b) {
            double uu = 0, vv = 0;
            for (std::size_t i = 0; i < m; ++i) uu += u[i][a] * u[i][b];
            for (std::size_t i = 0; i < n; ++i) vv += v[i][a] * v[i][b];
            // Columns of U for a zero singular value need not be normalised.
            if (w[a] > 0 && w[b] > 0) {
                EXPECT_NEAR(uu, a == b ? 1 : 0, 1e-12);
            }
            EXPECT_NEAR(vv, a == b ? 1 : 0, 1e-12);
        }
    }
}

TEST(Svd, ReconstructsMatrices) {
    const ararofdoubleM cases[] = {
        {{3, 0}, {4, 5}},
        {{1, 2, 3}, {4, 5, 6}, {7, 8, 10}},
        {{1, 2}, {3, 4}, {5, 6}, {7, 8}},           // more rows than columns
        {{1, 2, 3}, {2, 4, 6}, {1, 0, 1}},           // rank 2
        {{0, 0}, {0, 0}},                            // all zero
        {{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}},
        {{1e-8, 1}, {1, 1e8}},
    };
    for (const auto& A : cases) {
        SCOPED_TRACE(A.size());
        checkDecomposition(A);
    }
}

TEST(Svd, KnownSingularValues) {
    // [[3, 0], [4, 5]] has A^T A = [[25, 20], [20, 25]]: singular values sqrt(45) and sqrt(5).
    ararofdoubleM a{{3, 0}, {4, 5}}, v;
    arofdoubleM w;
    ASSERT_EQ(SvdDecompose(a, w, v), SolveStatus::ok);
    std::sort(w.begin(), w.end());
    EXPECT_NEAR(w[0], std::sqrt(5.0), 1e-13);
    EXPECT_NEAR(w[1], std::sqrt(45.0), 1e-13);
    // The second-difference matrix of order 4 has singular values 2 - 2 cos(k pi / 5).
    ararofdoubleM t{{2, -1, 0, 0}, {-1, 2, -1, 0}, {0, -1, 2, -1}, {0, 0, -1, 2}};
    ASSERT_EQ(SvdDecompose(t, w, v), SolveStatus::ok);
    std::sort(w.begin(), w.end());
    for (int k = 1; k <= 4; ++k) EXPECT_NEAR(w[k - 1], 2 - 2 * std::cos(k * pi / 5), 1e-13);
}

TEST(Svd, ReportsShapeAndNonConvergence) {
    ararofdoubleM wide{{1, 2, 3}, {4, 5, 6}}, v;
    arofdoubleM w{7};
    EXPECT_EQ(SvdDecompose(wide, w, v), SolveStatus::badShape);
    EXPECT_EQ(w, arofdoubleM{7}); // nothing changed
    // A NaN defeats every convergence test: the sweeps run out and the status says so, while the
    // numbers left behind keep their sizes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ararofdoubleM bad{{1, nan}, {2, 3}};
    EXPECT_EQ(SvdDecompose(bad, w, v), SolveStatus::notConverged);
    EXPECT_EQ(w.size(), 2u);
    EXPECT_EQ(v.size(), 2u);
    arofdoubleM x;
    EXPECT_EQ(SvdSolve({{1, nan}, {2, 3}}, {1, 1}, x, 1e-8), SolveStatus::notConverged);
    EXPECT_EQ(x.size(), 2u);
}

TEST(Svd, SolveWithThreshold) {
    arofdoubleM x;
    // diag(1, 1e-10) with t = 1e-8: the second singular value counts as 0.
    ASSERT_EQ(SvdSolve({{1, 0}, {0, 1e-10}}, {2, 3}, x, 1e-8), SolveStatus::ok);
    EXPECT_NEAR(x[0], 2, 1e-14);
    EXPECT_EQ(x[1], 0);
    // With a tiny threshold the same system is solved exactly.
    ASSERT_EQ(SvdSolve({{1, 0}, {0, 1e-10}}, {2, 3}, x, 1e-30), SolveStatus::ok);
    EXPECT_NEAR(x[1], 3e10, 1e-3);
    // A full system with a known solution (1, -2, 3); extra row elements beyond n are ignored.
    ASSERT_EQ(SvdSolve({{2, 1, 1, 99}, {1, 3, 2, 99}, {1, 0, 0, 99}}, {3, 1, 1}, x, 1e-8), SolveStatus::ok);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], -2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
    // The rank-deficient system x0 + x1 = 2 (twice) gets the minimum-norm solution (1, 1).
    ASSERT_EQ(SvdSolve({{1, 1}, {1, 1}}, {2, 2}, x, 1e-8), SolveStatus::ok);
    EXPECT_NEAR(x[0], 1, 1e-12);
    EXPECT_NEAR(x[1], 1, 1e-12);
}

TEST(GaussJordan, KnownInversesAndSolutions) {
    // The permutation example: a ends as its own inverse and x = (3, 2).
    ararofdoubleM a{{0, 1}, {1, 0}};
    arofdoubleM b{2, 3}, x;
    ASSERT_EQ(GaussJordan(a, b, x), SolveStatus::ok);
    EXPECT_EQ(a, (ararofdoubleM{{0, 1}, {1, 0}}));
    EXPECT_EQ(x, (arofdoubleM{3, 2}));
    EXPECT_EQ(b, (arofdoubleM{3, 2}));

    // Hilbert matrix of order 4: its inverse has the integer entries below.
    ararofdoubleM h(4, arofdoubleM(4));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) h[i][j] = 1.0 / (i + j + 1);
    const ararofdoubleM inverse{
        {16, -120, 240, -140}, {-120, 1200, -2700, 1680}, {240, -2700, 6480, -4200}, {-140, 1680, -4200, 2800}};
    arofdoubleM rhs{1, 0, 0, 0};
    ASSERT_EQ(GaussJordan(h, rhs, x), SolveStatus::ok);
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(h[i][j], inverse[i][j], 1e-9 * 6480) << i << "," << j;
        EXPECT_NEAR(x[i], inverse[i][0], 1e-9 * 6480);
        EXPECT_NEAR(rhs[i], inverse[i][0], 1e-9 * 6480);
    }

    ararofdoubleM s3{{2, 1, 1}, {1, 3, 2}, {1, 0, 0}};
    arofdoubleM b3{3, 1, 1};
    ASSERT_EQ(GaussJordan(s3, b3, x), SolveStatus::ok);
    EXPECT_NEAR(x[0], 1, 1e-14);
    EXPECT_NEAR(x[1], -2, 1e-14);
    EXPECT_NEAR(x[2], 3, 1e-14);
}

TEST(GaussJordan, SingularStatus) {
    const struct {
        const char* name;
        ararofdoubleM a;
    } cases[] = {
        {"dependent rows", {{1, 2}, {2, 4}}},
        {"zero matrix", {{0, 0}, {0, 0}}},
        {"zero column", {{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}},
        {"NaN", {{std::numeric_limits<double>::quiet_NaN()}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ararofdoubleM a = c.a;
        arofdoubleM b(a.size(), 1.0), x{5};
        EXPECT_EQ(GaussJordan(a, b, x), SolveStatus::singular);
        EXPECT_EQ(x, arofdoubleM(a.size(), 0.0)); // sized and left zero
    }
    ararofdoubleM a{{1, 2}};
    arofdoubleM b{1}, x;
    EXPECT_EQ(GaussJordan(a, b, x), SolveStatus::badShape);
}

} // namespace
} // namespace qv
