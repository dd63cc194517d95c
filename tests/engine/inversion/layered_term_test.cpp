// Guards the extra layered term against wrong term values or order, terms that do not vanish for a
// layered or uniform model, derivatives that disagree with finite differences, cells without a
// parameter being read (they must be skipped), a missing chargeability half in joint runs and an
// operator product that is not S M D^T D M S.
#include "engine/inversion/layered_term.h"

#include "inversion_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::cellPerParam;
using test::makeModel;

class Layered : public ::testing::Test {
protected:
    // The top-layer and window settings have to be in f.s before this call, because SetUpLayerTerm
    // takes them from there and later calls work from t. In a joint run params holds two halves of
    // P values each, otherwise one.
    void build(int ni, int nj, int nk, const std::function<std::int32_t(int, int, int)>& map, bool joint = false) {
        makeModel(f, ni, nj, nk, map);
        f.s.JointRun = joint;
        halves = joint ? 2 : 1;
        P = static_cast<std::size_t>(f.s.ParameterCount);
        SetUpLayerTerm(f.s, t);
        params.resize(halves * P);
        for (std::size_t p = 0; p < params.size(); ++p) params[p] = static_cast<float>(std::sin(0.7 * p + 0.3) * 1.5);
    }

    // The terms written straight from the description, on the parameter map; with `frozen` the
    // centres o are taken from it instead of being computed (and are returned in `centres`).
    std::vector<double> reference(const arofsinglem& v, const std::vector<double>* frozen = nullptr,
                                  std::vector<double>* centres = nullptr) const {
        const auto& map = f.s.ParameterMap;
        const int ni = static_cast<int>(map.size()), nj = static_cast<int>(map[0].size());
        const int nk = static_cast<int>(map[0][0].size());
        const int first = f.s.Inversion.LayeredTopLayersOff, window = f.s.Inversion.LayeredWindowSize;
        std::vector<double> out;
        std::size_t term = 0;
        for (std::size_t half = 0; half < halves; ++half) {
            // Reads a cell through the parameter map, so cells that share a parameter return the
            // same value. It must not be called for a cell whose map entry is negative, which is
            // why the loops check the map first.
            auto value = [&](int i, int j, int k) { return static_cast<double>(v[half * P + map[i][j][k]]); };
            // mu is the mean over cells, not over parameters: a parameter that spans four cells
            // counts four times. Each half has its own mu, and the layers above `first` stay out
            // of it.
            double mu = 0.0;
            int count = 0;
            for (int i = 0; i < ni; ++i)
                for (int j = 0; j < nj; ++j)
                    for (int k = first; k < nk; ++k)
                        if (map[i][j][k] >= 0) {
                            mu += value(i, j, k);
                            ++count;
                        }
            mu = count > 0 ? mu / count : 0.0;
            for (int du = 0; du <= window; ++du)
                for (int dv = 0; dv <= window; ++dv) {
                    if (du == 0 && dv == 0) continue;
                    // term runs on through all shifts and both halves, so it matches the position
                    // in the output: half, then du, dv, i and j. The loop bounds drop columns
                    // whose shifted partner would lie outside the model.
                    for (int i = 0; i + du < ni; ++i)
                        for (int j = 0; j + dv < nj; ++j, ++term) {
                            // A layer counts only when both columns have a parameter there, so
                            // both sums always run over the same layers.
                            auto used = [&](int k) { return map[i][j][k] >= 0 && map[i + du][j + dv][k] >= 0; };
                            double meanA = 0.0;
                            int n = 0;
                            for (int k = first; k < nk; ++k)
                                if (used(k)) {
                                    meanA += value(i, j, k);
                                    ++n;
                                }
                            // The centre lies midway between the mean of column A and the overall
                            // mean. Column B has no say in it, so swapping the two columns can
                            // change the term.
                            double o = n > 0 ? (meanA / n + mu) / 2.0 : 0.0;
                            // Replaces the centre by the one stored for this term, so a changed
                            // parameter affects only the columns and not o.
                            if (frozen != nullptr) o = (*frozen)[term];
                            if (centres != nullptr) centres->push_back(o);
                            double saa = 0, sbb = 0, sab = 0;
                            for (int k = first; k < nk; ++k)
                                if (used(k)) {
                                    const double a = value(i, j, k) - o, b = value(i + du, j + dv, k) - o;
                                    saa += a * a;
                                    sbb += b * b;
                                    sab += a * b;
                                }
                            const double root = std::sqrt(saa * sbb);
                            // The term is one minus the cosine between the two columns measured
                            // from o: 0 for equal columns, up to 2 for opposed ones. When a column
                            // hardly departs from o the cosine is undefined, and the term is set
                            // to 0.
                            out.push_back(root > 1e-7 ? 1.0 - sab / root : 0.0);
                        }
                }
        }
        return out;
    }

    // Sums entries with the same term and row, which matters when one parameter occurs in several
    // cells of a pair of columns.
    std::vector<std::vector<double>> dense() const { // [term][row]
        std::vector<std::vector<double>> d(t.Jacobian.indexCount(), std::vector<double>(t.Jacobian.rowCount(), 0.0));
        for (std::size_t r = 0; r < t.Jacobian.rowCount(); ++r)
            for (const SparsePair& q : t.Jacobian.row(r)) d[static_cast<std::size_t>(q.Index)][r] += q.Value;
        return d;
    }

    ModelFixture f;
    LayerTermState t;
    std::size_t P = 0, halves = 1;
    arofsinglem params;
};

TEST_F(Layered, ValuesFollowTheShiftOrder) {
    f.s.Inversion.LayeredTopLayersOff = 1;
    f.s.Inversion.LayeredWindowSize = 2;
    build(4, 3, 5, cellPerParam(3, 5));
    // Shifts (0,1) (0,2) (1,0) (1,1) (1,2) (2,0) (2,1) (2,2) over 4 x 3 columns.
    EXPECT_EQ(t.TermCount, 4 * 2 + 4 * 1 + 3 * 3 + 3 * 2 + 3 * 1 + 2 * 3 + 2 * 2 + 2 * 1);
    arofsinglem values;
    ComputeLayerTerm(t, params.data(), values);
    const auto expected = reference(params);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) EXPECT_NEAR(values[k], expected[k], 1e-6) << k;
}

TEST_F(Layered, LayeredAndUniformModelsGiveZero) {
    f.s.Inversion.LayeredTopLayersOff = 1;
    f.s.Inversion.LayeredWindowSize = 2;
    build(4, 4, 5, cellPerParam(4, 5));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 5; ++k)
                params[static_cast<std::size_t>((i * 4 + j) * 5 + k)] = k == 0 ? static_cast<float>(i + j) : 1.0f + k * k;
    arofsinglem values;
    ComputeLayerTerm(t, params.data(), values);
    for (float v : values) EXPECT_NEAR(v, 0.0, 1e-6);

    // In a uniform model the centre equals every value and all sums are exactly 0. This takes the
    // guarded branch, so the values must be exactly 0 and the Jacobian must have no entries.
    for (float& p : params) p = 2.5f;
    ComputeLayerTerm(t, params.data(), values);
    for (float v : values) EXPECT_EQ(v, 0.0f);
    BuildLayerJacobian(t, params.data());
    for (std::size_t r = 0; r < t.Jacobian.rowCount(); ++r) EXPECT_TRUE(t.Jacobian.row(r).empty());
}

TEST_F(Layered, ShiftedColumnIsNotSimilarUnlessTheShiftIsZero) {
    f.s.Inversion.LayeredTopLayersOff = 0;
    f.s.Inversion.LayeredWindowSize = 1;
    build(2, 1, 4, cellPerParam(1, 4));
    // Column B = column A + 1: the shared centre is not B's mean, so the term is not 0.
    for (int k = 0; k < 4; ++k) {
        // Column A is 0, 1, 2, 3 and column B is 1, 2, 3, 4. Their overall mean is 2 and A's mean
        // is 1.5, so o = 1.75. The sums are saa = 5.25, sbb = 7.25 and sab = 4.25, which gives a
        // term of about 1 - 4.25 / 6.17 = 0.31.
        params[static_cast<std::size_t>(k)] = static_cast<float>(k);
        params[static_cast<std::size_t>(4 + k)] = static_cast<float>(k + 1);
    }
    arofsinglem values;
    ComputeLayerTerm(t, params.data(), values);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_GT(values[0], 1e-3);
    EXPECT_NEAR(values[0], reference(params)[0], 1e-6);
}

TEST_F(Layered, NoWindowGivesNoTerms) {
    // A window of 0 leaves only the shift (0,0), which would compare a column with itself and is
    // skipped.
    f.s.Inversion.LayeredWindowSize = 0;
    build(3, 3, 3, cellPerParam(3, 3));
    EXPECT_EQ(t.TermCount, 0);
    arofsinglem values;
    ComputeLayerTerm(t, params.data(), values);
    EXPECT_TRUE(values.empty());
}

// Derivatives with the centres held, in single cells and in parameters that span several cells
// of a column and several columns, with cells without a parameter in the used layers, both kinds.
struct DerivativeCase {
    // Becomes the suffix of the test name, so it may hold only letters and digits and must be
    // unique among the cases.
    const char* name;
    bool joint;
    // Returns the parameter number of a cell, or -1 for a cell without one.
    std::function<std::int32_t(int, int, int)> map;
};

class LayeredDerivatives : public Layered, public ::testing::WithParamInterface<DerivativeCase> {};

TEST_P(LayeredDerivatives, MatchFiniteDifferencesWithTheCentresHeld) {
    f.s.Inversion.LayeredTopLayersOff = 1;
    f.s.Inversion.LayeredWindowSize = 2;
    build(4, 3, 5, GetParam().map, GetParam().joint);
    // The values are checked against the reference first; its differences are a fair measure of
    // the Jacobian only if both compute the same function.
    arofsinglem values;
    ComputeLayerTerm(t, params.data(), values);
    const auto expected = reference(params);
    ASSERT_EQ(values.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) ASSERT_NEAR(values[k], expected[k], 1e-6) << k;

    std::vector<double> centres;
    // The centres depend on the parameters, but the Jacobian treats them as constants. They are
    // recorded once at the unchanged model and reused for both shifted models; recomputing them
    // would add the derivative of o to the differences and the two would disagree.
    reference(params, nullptr, &centres);
    BuildLayerJacobian(t, params.data());
    const auto D = dense();
    ASSERT_EQ(D.size(), expected.size());
    const double h = 1e-3;
    for (std::size_t r = 0; r < params.size(); ++r) {
        arofsinglem up = params, down = params;
        up[r] += static_cast<float>(h);
        down[r] -= static_cast<float>(h);
        const double step = static_cast<double>(up[r]) - static_cast<double>(down[r]);
        const auto a = reference(up, &centres), b = reference(down, &centres);
        for (std::size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(D[k][r], (a[k] - b[k]) / step, 2e-4 * (1.0 + std::fabs(D[k][r]))) << "term " << k << " row " << r;
    }
}

// GroupedCells gives layers 3 and 4 of i = 0..1 to parameter 40 and those of i = 2..3 to 41, so
// both columns of a pair can share a parameter and their contributions must add up.
// CellsWithoutParameter leaves out cell (1,1,2) and layer 4 of all columns at i = 3, so some pairs
// use fewer layers.
INSTANTIATE_TEST_SUITE_P(
    Maps, LayeredDerivatives,
    ::testing::Values(
        DerivativeCase{"OneParameterPerCell", false, cellPerParam(3, 5)},
        DerivativeCase{"JointRun", true, cellPerParam(3, 5)},
        DerivativeCase{"GroupedCells", false, [](int i, int j, int k) { return k >= 3 ? 40 + i / 2 : (i * 3 + j) * 3 + k; }},
        DerivativeCase{"CellsWithoutParameter", false,
                       [](int i, int j, int k) { return (i == 1 && j == 1 && k == 2) || (i == 3 && k == 4) ? -1 : (i * 3 + j) * 5 + k; }}),
    [](const ::testing::TestParamInfo<DerivativeCase>& info) { return std::string(info.param.name); });

TEST_F(Layered, GradientAndProductUseTheWeightsAndStepFactors) {
    f.s.Inversion.LayeredTopLayersOff = 1;
    f.s.Inversion.LayeredWindowSize = 1;
    build(3, 3, 4, cellPerParam(3, 4), true);
    const std::size_t n = params.size();
    f.inv.ParamWeights.resize(n);
    arofsinglem mask(n), x(n);
    for (std::size_t p = 0; p < n; ++p) {
        // Weights and step factors differ from row to row, so a factor that is missing, doubled or
        // taken from the wrong row shows up.
        f.inv.ParamWeights[p] = static_cast<float>(0.5 + 0.05 * p);
        mask[p] = static_cast<float>(1.0 - 0.01 * p);
        x[p] = static_cast<float>(std::cos(0.4 * p));
    }
    arofsinglem values;
    ComputeLayerTerm(t, params.data(), values);
    BuildLayerJacobian(t, params.data());
    ComputeLayerGradient(f.inv, t, values);
    // Read after the gradient call, and still expected to hold plain derivatives: the checks below
    // apply the weights themselves.
    const auto D = dense();
    ASSERT_EQ(t.Gradient.size(), n);
    for (std::size_t r = 0; r < n; ++r) {
        double g = 0.0;
        for (std::size_t k = 0; k < D.size(); ++k) g += D[k][r] * values[k];
        // The gradient carries the weights S only; the step factors M enter the operator product
        // but not this.
        EXPECT_NEAR(t.Gradient[r], f.inv.ParamWeights[r] * g, 1e-5);
    }

    // out += w S M D^T D M S x, starting from a non-zero out.
    const double weight = 0.8;
    // Starting from 1 shows whether the product is added to out or overwrites it.
    arofsinglem out(n, 1.0f);
    LayerProduct(f.inv, t, x.data(), mask.data(), weight, out.data());
    // u = D M S x has one entry per term; the loop after it applies D^T, then M and S again. The
    // scalar weight enters once, at the end.
    std::vector<double> u(D.size(), 0.0);
    for (std::size_t k = 0; k < D.size(); ++k)
        for (std::size_t r = 0; r < n; ++r) u[k] += D[k][r] * f.inv.ParamWeights[r] * mask[r] * x[r];
    for (std::size_t r = 0; r < n; ++r) {
        double y = 0.0;
        for (std::size_t k = 0; k < D.size(); ++k) y += D[k][r] * u[k];
        EXPECT_NEAR(out[r], 1.0 + weight * f.inv.ParamWeights[r] * mask[r] * y, 1e-5) << r;
    }
}

} // namespace
} // namespace qv::engine
