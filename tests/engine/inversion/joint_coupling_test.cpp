// Guards the joint coupling against cross-gradient values or derivatives that disagree with finite
// differences (also at grid edges, where a direction has no neighbour, and for grouped cells),
// coupling that does not vanish for parallel models, parameters in the top layers or the padding
// that still couple, a wrong correlation value or derivative, and a wrong scaled gradient B^T c.
#include "engine/inversion/joint_coupling.h"

#include "inversion_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::cellPerParam;
using test::makeModel;

using Dense = std::vector<std::vector<double>>; // [constraint][parameter row]

// The sparse matrix stores one row per parameter, with the constraint number in Index, so this
// transposes it: entry (r, Index) lands in d[Index][r]. Values are added rather than assigned, so
// several entries for the same pair sum up as they would in a matrix product.
Dense denseOf(const SparseRows& B) {
    Dense d(B.indexCount(), std::vector<double>(B.rowCount(), 0.0));
    for (std::size_t r = 0; r < B.rowCount(); ++r)
        for (const SparsePair& q : B.row(r)) d[static_cast<std::size_t>(q.Index)][r] += q.Value;
    return d;
}

class Coupling : public ::testing::Test {
protected:
    // Tests that change settings in f.s, such as padding, top layers or CcCriterion, do so before
    // this call, because the neighbour lists are built from f.s here. P is the size of one half:
    // params holds the x model in 0..P-1 and the y model in P..2P-1.
    void build(int ni, int nj, int nk, const std::function<std::int32_t(int, int, int)>& map) {
        makeModel(f, ni, nj, nk, map);
        f.s.JointRun = true;
        P = static_cast<std::size_t>(f.s.ParameterCount);
        BuildCouplingNeighbours(f.s, f.inv, c);
        params.resize(2 * P);
        // A sine plus a slow ramp gives the two halves different shapes, so cross-gradients and
        // correlation do not vanish by accident. The division is done in double, so the ramp rises
        // from 0 to just under 0.4.
        for (std::size_t p = 0; p < 2 * P; ++p) params[p] = static_cast<float>(std::sin(1.3 * p + 0.4) + 0.2 * p / P);
    }
    std::vector<double> valuesAt(const arofsinglem& v) const {
        arofsinglem out;
        ComputeCouplingGradients(f.s, c, v.data(), out);
        return {out.begin(), out.end()};
    }
    // Central differences of every value by every parameter.
    Dense finiteDifferences(double h) const {
        // The number of values depends on the criterion, three per parameter for the
        // cross-gradient and one for the correlation, so it is taken from a trial evaluation and
        // the helper serves both.
        const std::size_t m = valuesAt(params).size();
        Dense d(m, std::vector<double>(2 * P, 0.0));
        for (std::size_t r = 0; r < 2 * P; ++r) {
            arofsinglem up = params, down = params;
            up[r] += static_cast<float>(h);
            down[r] -= static_cast<float>(h);
            // Parameters are floats, so up and down are rounded and their distance is not exactly
            // 2h. Dividing by the distance really taken keeps that rounding out of the derivative.
            const double step = static_cast<double>(up[r]) - static_cast<double>(down[r]);
            const auto a = valuesAt(up), b = valuesAt(down);
            for (std::size_t k = 0; k < m; ++k) d[k][r] = (a[k] - b[k]) / step;
        }
        return d;
    }
    // Compares the unscaled Jacobian, column by column, with central differences. A cross-gradient
    // value is linear in any single parameter, so a step as large as 1e-2 adds no truncation error
    // and keeps float rounding small; the correlation is not linear and needs a smaller step.
    void expectDerivativesMatch(double h, double tolerance) {
        BuildCrossGradientJacobian(f.s, c, params.data());
        const Dense analytic = denseOf(c.Jacobian);
        const Dense numeric = finiteDifferences(h);
        ASSERT_EQ(analytic.size(), numeric.size());
        for (std::size_t k = 0; k < numeric.size(); ++k)
            for (std::size_t r = 0; r < 2 * P; ++r)
                EXPECT_NEAR(analytic[k][r], numeric[k][r], tolerance) << "value " << k << " parameter " << r;
    }

    ModelFixture f;
    CouplingState c;
    std::size_t P = 0;
    arofsinglem params;
};

TEST_F(Coupling, CrossGradientDerivativesMatchFiniteDifferencesAtEdgesToo) {
    build(3, 3, 3, cellPerParam(3, 3));
    expectDerivativesMatch(1e-2, 2e-4);
}

TEST_F(Coupling, GroupedCellsAverageTheirNeighbours) {
    // The top layer pairs cells along i into one parameter (0..5), the cells below have their own
    // (6..29): a top parameter has two neighbours downwards and meets itself along i.
    build(4, 3, 3, [](int i, int j, int k) { return k == 0 ? (i / 2) * 3 + j : 6 + (i * 3 + j) * 2 + (k - 1); });
    // Parameter 0 covers cells (0,0,0) and (1,0,0). Along i the first cell only meets the second,
    // which is parameter 0 itself and is left out, while the second reaches cell (2,0,0),
    // parameter 3.
    ASSERT_EQ(c.Neighbours[0][0], (arofintM{3}));
    // Both cells reach parameter 1 along j, yet it is listed once.
    ASSERT_EQ(c.Neighbours[0][1], (arofintM{1}));
    // Downwards the cells reach (0,0,1) and (1,0,1), which are 6 and 6 + 3 * 2 = 12.
    ASSERT_EQ(c.Neighbours[0][2], (arofintM{6, 12}));
    expectDerivativesMatch(1e-2, 2e-4);
}

TEST_F(Coupling, CrossGradientValueIsTheCrossProductOfNeighbourDifferences) {
    build(2, 2, 2, cellPerParam(2, 2));
    // Parameter 0 = cell (0, 0, 0): neighbours 4 (i), 2 (j), 1 (k).
    const std::size_t I = 4, J = 2, K = 1;
    const double dx[3] = {params[I] - params[0], params[J] - params[0], params[K] - params[0]};
    const double dy[3] = {params[P + I] - params[P], params[P + J] - params[P], params[P + K] - params[P]};
    const auto v = valuesAt(params);
    // Component comp of parameter p sits at comp * P + p, so the i, j and k components of
    // parameter 0 are at 0, P and 2P.
    EXPECT_NEAR(v[0], dx[1] * dy[2] - dx[2] * dy[1], 1e-6);
    EXPECT_NEAR(v[P], dx[2] * dy[0] - dx[0] * dy[2], 1e-6);
    EXPECT_NEAR(v[2 * P], dx[0] * dy[1] - dx[1] * dy[0], 1e-6);
    // The last cell has no neighbour in any direction.
    EXPECT_EQ(v[P - 1], 0.0);
}

TEST_F(Coupling, ParallelModelsGiveNoCouplingAndNoGradient) {
    build(3, 3, 3, cellPerParam(3, 3));
    // With y = 2x + 3 the constant drops out of every difference and dy = 2 dx, so both products
    // in each component cancel. The tolerances below leave room for the float rounding of y.
    for (std::size_t p = 0; p < P; ++p) params[P + p] = 2.0f * params[p] + 3.0f; // y linear in x
    for (double v : valuesAt(params)) EXPECT_NEAR(v, 0.0, 1e-5);
    f.inv.ParamWeights.assign(2 * P, 0.7f);
    BuildCrossGradientJacobian(f.s, c, params.data());
    ScaleCouplingJacobian(f.inv, c);
    arofsinglem values;
    ComputeCouplingGradients(f.s, c, params.data(), values);
    // The derivatives themselves are not zero for parallel models; B^T c vanishes because the
    // values c do.
    CouplingTransposeProduct(c, values);
    ASSERT_EQ(c.Gradient.size(), 2 * P);
    for (float g : c.Gradient) EXPECT_NEAR(g, 0.0, 1e-5);
}

TEST_F(Coupling, TopLayersAndPaddingDoNotCouple) {
    f.s.Inversion.IndependentUpperLayers = 1;
    f.s.ModelPaddingXY = 1;
    f.s.ModelPaddingZ = 1;
    build(4, 4, 4, cellPerParam(4, 4));
    // Only cells with i, j in 1..2 and k in 1..2 qualify.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) {
                // In a 4 x 4 x 4 model, padding removes i and j at 0 and 3 and the layer k = 3,
                // while the independent upper layer removes k = 0. That leaves 2 x 2 x 2 = 8
                // cells.
                const bool inside = i >= 1 && i <= 2 && j >= 1 && j <= 2 && k >= 1 && k <= 2;
                EXPECT_EQ(c.Qualifies[static_cast<std::size_t>((i * 4 + j) * 4 + k)] != 0, inside) << i << j << k;
            }
    const auto v = valuesAt(params);
    BuildCrossGradientJacobian(f.s, c, params.data());
    const Dense B = denseOf(c.Jacobian);
    for (std::size_t p = 0; p < P; ++p) {
        if (c.Qualifies[p]) continue;
        for (std::size_t comp = 0; comp < 3; ++comp) {
            // A parameter that does not qualify keeps its three places in the value vector, so the
            // comp * P + p numbering stays intact, but they must be exactly zero, as must their
            // derivatives.
            EXPECT_EQ(v[comp * P + p], 0.0);
            for (double b : B[comp * P + p]) EXPECT_EQ(b, 0.0);
        }
    }
    expectDerivativesMatch(1e-2, 2e-4);
}

TEST_F(Coupling, CorrelationValueAndDerivatives) {
    f.s.Inversion.CcCriterion = true;
    build(3, 2, 2, cellPerParam(2, 2));
    // Independent value: 1 - |r| over all (qualifying) parameters.
    double mx = 0, my = 0;
    for (std::size_t p = 0; p < P; ++p) {
        mx += params[p];
        my += params[P + p];
    }
    mx /= P;
    my /= P;
    double sxx = 0, syy = 0, sxy = 0;
    for (std::size_t p = 0; p < P; ++p) {
        sxx += (params[p] - mx) * (params[p] - mx);
        syy += (params[P + p] - my) * (params[P + p] - my);
        sxy += (params[p] - mx) * (params[P + p] - my);
    }
    const auto v = valuesAt(params);
    ASSERT_EQ(v.size(), 1u);
    // The absolute value makes a perfectly opposed pair of models count as fully correlated too,
    // giving 0 just like r = 1.
    EXPECT_NEAR(v[0], 1.0 - std::fabs(sxy / std::sqrt(sxx * syy)), 1e-6);
    // The step is ten times smaller than for the cross-gradient, since the truncation error of
    // central differences grows with h squared for this nonlinear value.
    expectDerivativesMatch(1e-3, 2e-4);
}

TEST_F(Coupling, CorrelationWithConstantChargeabilityIsZeroWithoutDerivatives) {
    f.s.Inversion.CcCriterion = true;
    build(3, 2, 2, cellPerParam(2, 2));
    // A constant half has zero variance, so r would be 0 / 0. The expected result is a value of
    // exactly 0 and rows without entries, not NaN or 1.
    for (std::size_t p = 0; p < P; ++p) params[P + p] = 1.5f;
    EXPECT_EQ(valuesAt(params)[0], 0.0);
    BuildCrossGradientJacobian(f.s, c, params.data());
    for (std::size_t r = 0; r < 2 * P; ++r) EXPECT_TRUE(c.Jacobian.row(r).empty());
}

TEST_F(Coupling, ScaledGradientIsTheTransposeProduct) {
    build(3, 3, 2, cellPerParam(3, 2));
    f.inv.ParamWeights.resize(2 * P);
    // Each row gets its own weight, so a weight applied to the wrong row changes the result.
    for (std::size_t r = 0; r < 2 * P; ++r) f.inv.ParamWeights[r] = static_cast<float>(0.5 + 0.1 * r);
    BuildCrossGradientJacobian(f.s, c, params.data());
    // B is copied before ScaleCouplingJacobian runs, so the expected sum below applies each weight
    // exactly once.
    const Dense B = denseOf(c.Jacobian);
    ScaleCouplingJacobian(f.inv, c);
    arofsinglem values;
    ComputeCouplingGradients(f.s, c, params.data(), values);
    CouplingTransposeProduct(c, values);
    for (std::size_t r = 0; r < 2 * P; ++r) {
        double expected = 0.0;
        for (std::size_t k = 0; k < values.size(); ++k) expected += B[k][r] * f.inv.ParamWeights[r] * values[k];
        EXPECT_NEAR(c.Gradient[r], expected, 1e-5 * (1.0 + std::fabs(expected)));
    }
}

} // namespace
} // namespace qv::engine
