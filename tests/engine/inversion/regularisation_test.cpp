// Guards the regularisation against an operator product that is not the weighted graph Laplacian
// (norm L1) or not the symmetric sum of class products (norms L2, L0), a gradient that disagrees
// with the operator, wrong entry factors, robust class weights without mean 1 or with unused
// classes not at 1, and wrong energies of each norm.
#include "engine/inversion/regularisation.h"

#include "engine/inversion/roughness_operator.h"
#include "inversion_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::cellPerParam;
using test::makeModel;

using Dense = std::vector<std::vector<double>>;

// Each test calls build first and then overwrites single fields. Loops reuse the same f, so build
// has to reassign whatever it relies on. Neither the flags nor the vectors may keep the size of an
// earlier model.
class Regularisation : public ::testing::Test {
protected:
    // A model of ni x nj x nk cells, one parameter each, no edge factors; parameters, reference
    // and weights of every parameter (both halves when joint).
    void build(int ni, int nj, int nk, int method, int norm, bool diagonal = false, bool joint = false) {
        makeModel(f, ni, nj, nk, cellPerParam(nj, nk));
        EngineState& s = f.s;
        s.JointRun = joint;
        s.Inversion.Method = method;
        s.Inversion.Norm = norm;
        s.Inversion.DiagonalFilter = diagonal;
        s.Inversion.SmoothnessRatio = 0.5;
        // The energy tests repeat these two values as their own l0 (0.01, and 0.001 for method 4),
        // so a change here has to be made there too.
        s.Inversion.BaseDamping = method == 4 ? 0.001 : 0.01;
        s.ModelPaddingXY = 1;
        f.inv.RoughnessOn = method != 2 && method != 3;
        // BuildRoughnessOperator comes after the padding, ratio, norm and flags because it takes
        // the entry weights and codes from them. The flags have one value per parameter and are
        // not doubled in a joint run.
        f.inv.EdgeParamFlags.assign(static_cast<std::size_t>(s.ParameterCount), 0);
        if (f.inv.RoughnessOn) BuildRoughnessOperator(s, f.inv);
        // A joint run doubles the vectors but not the operator: both halves share the same
        // ParameterCount rows, which is why classMatrix shifts its indices by half * P.
        n = static_cast<std::size_t>(s.ParameterCount) * (joint ? 2 : 1);
        f.inv.ParamVector.resize(n);
        f.inv.ReferenceParams.resize(n);
        f.inv.ParamWeights.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            f.inv.ParamVector[i] = static_cast<float>(std::sin(1.7 * i) * 2.0);
            f.inv.ReferenceParams[i] = static_cast<float>(0.3 * std::cos(0.9 * i));
            f.inv.ParamWeights[i] = 1.0f;
        }
        // A copy, not a link: tests that later replace ParamVector leave the start parameters at
        // the sine values.
        f.inv.IterationStartParams = f.inv.ParamVector;
    }
    // The tests call ComputeRegularisationGradient before this, as that step sets the entry
    // factors for the current start parameters.
    std::vector<float> product(const std::vector<float>& v, double lambda) {
        std::vector<float> out(v.size());
        RegularisationProduct(f.s, f.inv, v.data(), v.size(), lambda, out.data());
        return out;
    }
    std::vector<float> testVector(double phase) const {
        std::vector<float> v(n);
        for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(std::cos(phase + 2.3 * i));
        return v;
    }
    // Dense A_k of class k written out from its definition: row j = (sum w + lambda0/nc) e_j - sum w e_nb over the
    // class's entries of row j (zero rows without entries); the norm L1 uses one class with the
    // full diagonal sum w + lambda0 (no transpose).
    Dense classMatrix(int k) const {
        // Built from Weight alone, without Factor or robust class weights, so it can serve as
        // reference just where those have no effect. The tests that use it build with method 0.
        const auto P = static_cast<std::size_t>(f.s.ParameterCount);
        const int nc = RegularisationClassCount(f.s);
        Dense A(n, std::vector<double>(n, 0.0));
        for (std::size_t half = 0; half * P < n; ++half)
            for (std::size_t j = 0; j < P; ++j) {
                const std::size_t J = half * P + j;
                bool has = false;
                for (const RoughnessEntry& e : f.inv.RoughnessOperator[j]) {
                    // With norm L1 the code is ignored and every entry of the row counts, whatever
                    // k is.
                    if (f.s.Inversion.Norm != 0 && e.Code != k) continue;
                    A[J][half * P + e.Neighbour] -= e.Weight;
                    A[J][J] += e.Weight;
                    has = true;
                }
                // Damping is shared out over the classes: 0.01 over three classes adds 0.01 / 3 to
                // a row's diagonal. In norms L2 and L0 a row without entries of class k gets none,
                // so it stays zero.
                if (has || f.s.Inversion.Norm == 0) A[J][J] += f.s.Inversion.BaseDamping / nc;
            }
        return A;
    }
    static std::vector<double> times(const Dense& A, const std::vector<double>& x, bool transpose) {
        std::vector<double> y(x.size(), 0.0);
        for (std::size_t r = 0; r < x.size(); ++r)
            for (std::size_t c = 0; c < x.size(); ++c) y[r] += (transpose ? A[c][r] : A[r][c]) * x[c];
        return y;
    }
    ModelFixture f;
    std::size_t n = 0;
};

TEST_F(Regularisation, WithoutRoughnessGradientZeroAndPlainDamping) {
    for (int method : {2, 3}) {
        build(3, 2, 2, method, 2);
        ComputeRegularisationGradient(f.s, f.inv);
        EXPECT_EQ(f.inv.RegularisationGradient, arofsinglem(n, 0.0f));
        const auto v = testVector(0.4);
        const auto out = product(v, 0.7);
        // BaseDamping must not enter here: the result is 0.7 v, not 0.7 * 0.01 v.
        for (std::size_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(out[i], static_cast<float>(0.7 * v[i]));
    }
}

TEST_F(Regularisation, NormL1ProductIsTheLaplacianPlusDampingOverWeights) {
    for (bool joint : {false, true}) {
        SCOPED_TRACE(joint);
        build(3, 3, 2, 0, 0, true, joint);
        // Weights cycle through 0.5, 0.6, 0.7 and 0.8. With equal weights the multiplication
        // before the operator and the division after it would cancel, and a missing one would go
        // unnoticed.
        for (std::size_t i = 0; i < n; ++i) f.inv.ParamWeights[i] = 0.5f + 0.1f * static_cast<float>(i % 4);
        ComputeRegularisationGradient(f.s, f.inv);
        const auto v = testVector(0.2);
        const auto out = product(v, 1.5);
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = double(v[i]) * f.inv.ParamWeights[i];
        const auto Lx = times(classMatrix(0), x, false);
        // The tolerance grows with the value because the product is returned in single precision
        // while the reference is summed in double.
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(out[i], 1.5 * Lx[i] / f.inv.ParamWeights[i], 1e-5 * (1.0 + std::fabs(out[i]))) << i;
    }
}

TEST_F(Regularisation, NormsL2AndL0ProductIsSymmetricSumOfClassProducts) {
    for (int norm : {1, 2}) {
        for (bool diagonal : {false, true}) {
            SCOPED_TRACE(testing::Message() << norm << " " << diagonal);
            build(3, 2, 3, 0, norm, diagonal, true);
            ComputeRegularisationGradient(f.s, f.inv);
            const auto v = testVector(1.1), w = testVector(2.9);
            const auto Av = product(v, 1.0), Aw = product(w, 1.0);
            std::vector<double> expected(n, 0.0), x(v.begin(), v.end());
            // Class codes start at 1; slot 0 belongs to norm L1. Each class adds its own A^T A, so
            // the classes must not be merged into one matrix before squaring.
            for (int k = 1; k <= RegularisationClassCount(f.s); ++k) {
                const Dense A = classMatrix(k);
                const auto AtAx = times(A, times(A, x, false), true);
                for (std::size_t i = 0; i < n; ++i) expected[i] += AtAx[i];
            }
            // A sum of A^T A terms is symmetric, so v.Aw must equal w.Av. Two different phases are
            // needed, as v = w would pass for any operator. The bound is looser because rounding
            // errors of n products add up.
            double vAw = 0.0, wAv = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                EXPECT_NEAR(Av[i], expected[i], 1e-5 * (1.0 + std::fabs(expected[i]))) << i;
                vAw += double(v[i]) * Aw[i];
                wAv += double(w[i]) * Av[i];
            }
            EXPECT_NEAR(vAw, wAv, 1e-4 * (1.0 + std::fabs(vAw)));
        }
    }
}

TEST_F(Regularisation, GradientIsTheOperatorAppliedToTheDistanceFromReference) {
    for (int norm : {0, 1, 2}) {
        SCOPED_TRACE(norm);
        build(2, 3, 2, 0, norm, true, true);
        ComputeRegularisationGradient(f.s, f.inv);
        std::vector<float> d(n);
        for (std::size_t i = 0; i < n; ++i) d[i] = f.inv.IterationStartParams[i] - f.inv.ReferenceParams[i];
        // Lambda is 1 because the stored gradient carries no smoothing factor. The weights are all
        // 1 here, so they don't affect the comparison.
        const auto Ad = product(d, 1.0);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_NEAR(f.inv.RegularisationGradient[i], Ad[i], 1e-5 * (1.0 + std::fabs(Ad[i]))) << i;
    }
}

TEST_F(Regularisation, ArctangentWeightAndEntryFactors) {
    build(3, 1, 1, 1, 0);
    // atan(x)/x is 0/0 at zero, so its limit 1 has to be returned explicitly.
    EXPECT_EQ(DifferenceWeight(f.s, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(DifferenceWeight(f.s, -2.0), std::atan(2.0) / 2.0);
    ComputeRegularisationGradient(f.s, f.inv);
    auto m = [&](int i) { return double(f.inv.IterationStartParams[i]); };
    auto d = [&](int i) { return m(i) - double(f.inv.ReferenceParams[i]); };
    for (int j = 0; j < 3; ++j)
        for (const RoughnessEntry& e : f.inv.RoughnessOperator[j]) {
            // The start values are about 0, 1.98 and -0.51, so neighbours differ and the divisions
            // by x below are defined.
            const double x = m(e.Neighbour) - m(j);
            const double slope = (x / (1.0 + x * x) - std::atan(x)) / (x * x); // odd, as phi is even
            EXPECT_NEAR(e.Factor, std::atan(std::fabs(x)) / std::fabs(x) + slope * (d(j) - d(e.Neighbour)), 1e-6);
        }
}

TEST_F(Regularisation, RobustClassWeightsTables) {
    // A chain of three parameters along x, joint: class 1 (x) has entries, 2 and 3 none.
    build(3, 1, 1, 0, 1, false, true);
    // Added to g before the inverse root, this keeps the weight finite in rows where g is 0.
    f.s.Inversion.ThresholdResistivity = 0.05;
    f.inv.ReferenceParams.assign(n, 0.0f);
    f.inv.ParamVector = {0.0f, 1.0f, 3.0f, 2.0f, 2.0f, 2.0f};
    ComputeRobustClassWeights(f.s, f.inv);
    const double w = std::sqrt(2.0); // 1/sqrt(r) with r = 0.5
    // g = |sum w (d_j - d_nb)|: row 0: w |0 - 1|, row 1: w |2 - 0 - 3|, row 2: w |3 - 1|.
    const double g[3] = {w, w, 2.0 * w};
    // Dividing by S and multiplying by 3 gives mean 1. Here g + 0.05 is about 1.464, 1.464 and
    // 2.878, the roots are 0.826, 0.826 and 0.589, and the weights come to 1.106, 1.106 and 0.789.
    // The steeper row gets the smaller weight.
    double S = 0.0;
    for (double e : g) S += std::sqrt(1.0 / (e + 0.05));
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(f.inv.RobustClassWeights[1][j], 3.0 * std::sqrt(1.0 / (g[j] + 0.05)) / S, 1e-12);
    // Each half is scaled by its own sum: g is 0 in all three rows here, so equal roots divided by
    // their mean give 1, untouched by the first half.
    for (int j = 3; j < 6; ++j) EXPECT_EQ(f.inv.RobustClassWeights[1][j], 1.0); // flat half: all 1
    for (int k : {0, 2, 3, 4, 15})
        for (int j = 0; j < 6; ++j) EXPECT_EQ(f.inv.RobustClassWeights[k][j], 1.0) << k;

    // The same chain with norm L1, whose weights go to slot 0. All entries lie along x, so g is
    // the same as for class 1 above.
    build(3, 1, 1, 0, 0);
    f.s.Inversion.ThresholdResistivity = 0.05;
    f.inv.ReferenceParams.assign(n, 0.0f);
    f.inv.ParamVector = {0.0f, 1.0f, 3.0f};
    ComputeRobustClassWeights(f.s, f.inv);
    double mean = 0.0;
    for (int j = 0; j < 3; ++j) mean += f.inv.RobustClassWeights[0][j] / 3.0;
    EXPECT_NEAR(mean, 1.0, 1e-12);
    EXPECT_NEAR(f.inv.RobustClassWeights[0][0], 3.0 * std::sqrt(1.0 / (g[0] + 0.05)) / S, 1e-12);
}

struct EnergyCase {
    int norm;
    bool robust;
    double expected;
};

TEST_F(Regularisation, EnergyOfEachNorm) {
    // Two parameters along x (weight sqrt 2 from r = 0.5), d = (1, 3), lambda0 = 0.01.
    const double w = std::sqrt(2.0), l0 = 0.01;
    // Robust weights act at different places: in L1 they multiply the absolute row value, in L0
    // the row before it is squared. The last case has (2.8284 + 0.005) * 3 = 8.500 for row 1,
    // which gives 72.25, and -2.8268 * 0.25 = -0.707 for row 0, which gives 0.50.
    const EnergyCase cases[] = {
        {0, false, std::fabs(w * (1 - 3) + l0) + std::fabs(w * (3 - 1) + 3 * l0)},
        {0, true, std::fabs(w * (1 - 3) + l0) * 0.5 + std::fabs(w * (3 - 1) + 3 * l0) * 2.0},
        // L2: classes 1..3; only class 1 has entries, the others give 0.
        {1, false, std::pow(w * (1 - 3) + l0 / 3, 2) + std::pow(w * (3 - 1) + 3 * l0 / 3, 2)},
        // L0: the own entry of row 1 is class 1, the mirrored one of row 0 class 4.
        {2, false, std::pow(w * (3 - 1) + 3 * l0 / 6, 2) + std::pow(w * (1 - 3) + l0 / 6, 2)},
        {2, true, std::pow((w * (3 - 1) + 3 * l0 / 6) * 3.0, 2) + std::pow((w * (1 - 3) + l0 / 6) * 0.25, 2)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.norm << " " << c.robust);
        build(2, 1, 1, 0, c.norm);
        f.inv.ParamVector = {1.0f, 3.0f};
        f.inv.ReferenceParams = {0.0f, 0.0f};
        f.inv.RobustWeightsOff = !c.robust;
        // The tables are filled in every case, so a run with robust weights off must ignore them.
        // The 7.0 and 9.0 sit in rows without entries of that class under norm L0 and must not
        // show up in the energy.
        for (auto& v : f.inv.RobustClassWeights) v.assign(2, 1.0);
        f.inv.RobustClassWeights[0] = {0.5, 2.0};
        f.inv.RobustClassWeights[1] = {7.0, 3.0};
        f.inv.RobustClassWeights[4] = {0.25, 9.0};
        EXPECT_NEAR(RegularisationEnergy(f.s, f.inv), c.expected, 1e-12);
    }
}

TEST_F(Regularisation, FocusedEnergyAndJointHalves) {
    build(2, 1, 1, 4, 0, false, true);
    f.s.Inversion.ThresholdResistivity = 0.5;
    f.s.Inversion.Sharpness = 0.2;
    // The first half has d = (1, 3); the second has equal parameters and d = (1, 1), so its
    // difference term vanishes and the focusing and damping terms remain.
    f.inv.ParamVector = {1.0f, 3.0f, 2.0f, 2.0f};
    f.inv.ReferenceParams = {0.0f, 0.0f, 1.0f, 1.0f};
    const double w = std::sqrt(2.0), eps = 0.5, l0 = 0.001;
    auto phi = [&](double x) { return eps / (x * x + eps); };
    // The difference is weighted by the step between the parameters themselves, delta, while dj
    // and dnb are distances from the reference. For row(1, 3, 2), phi is 0.5 / 4.5 = 0.111, so the
    // row is -0.3143 + 0.0677 = -0.2466.
    auto row = [&](double dj, double dnb, double delta) {
        return w * phi(delta) * (dj - dnb) + dj * (0.2 * eps / (dj * dj + eps) + l0);
    };
    // Rows are summed as absolute values over both halves: 0.2466 + 0.3488 + 2 * 0.0677, about
    // 0.7308.
    const double expected = std::fabs(row(1, 3, 2)) + std::fabs(row(3, 1, -2)) + 2 * std::fabs(row(1, 1, 0));
    EXPECT_NEAR(RegularisationEnergy(f.s, f.inv), expected, 1e-12);
}

} // namespace
} // namespace qv::engine
