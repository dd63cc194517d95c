// Guards the smoothing factor against wrong resolution weights, an unbalanced chargeability half,
// a wrong estimate or clamp of lambda, a wrong "damping_factor" line, and a line search that tries
// the wrong candidates, shows the wrong progress, misses the early end of a rising misfit or
// chooses the wrong factor.
#include "engine/inversion/smoothing_factor.h"

#include "linear_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qv::engine {
namespace {

using test::LinearInversion;

struct WeightCase {
    const char* name;
    int resolution; // M10
    float norm;     // squared column norm
    double weight;
};

class ResolutionWeights : public ::testing::TestWithParam<WeightCase> {};

TEST_P(ResolutionWeights, FollowTheColumnNorm) {
    const WeightCase& c = GetParam();
    LinearInversion lin;
    lin.build(1, 1, 1, 3);
    lin.f.s.Inversion.Resolution = c.resolution;
    lin.f.inv.ColumnNorms = {c.norm};
    EstimateSmoothingFactor(*lin.run);
    ASSERT_EQ(lin.f.inv.ParamWeights.size(), 1u);
    EXPECT_NEAR(lin.f.inv.ParamWeights[0], c.weight, 1e-6);
    EXPECT_NEAR(lin.f.inv.ColumnNorms[0], c.weight * c.weight * c.norm, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Cases, ResolutionWeights,
                         ::testing::Values(WeightCase{"None", 0, 16.0f, 1.0}, WeightCase{"FourthRoot", 1, 16.0f, 1.0 / std::sqrt(2.0)},
                                           WeightCase{"ThirdRoot", 2, 16.0f, 1.0 / std::cbrt(4.0)},
                                           WeightCase{"SquareRoot", 3, 16.0f, 0.5}, WeightCase{"Unknown", 7, 16.0f, 1.0},
                                           WeightCase{"ZeroNormCountsAsOne", 3, 0.0f, 1.0}),
                         [](const ::testing::TestParamInfo<WeightCase>& info) { return std::string(info.param.name); });

struct FactorCase {
    const char* name;
    int method;              // M8
    bool automatic;          // M14
    double start;            // M25
    std::vector<float> norms;
    std::vector<double> roughnessWeights; // entries of parameter 0's list
    double expected;         // SmoothingFactor afterwards
    const char* line;        // printed line, "" none
};

class Estimate : public ::testing::TestWithParam<FactorCase> {};

TEST_P(Estimate, ClampsAndAppliesTheFactor) {
    const FactorCase& c = GetParam();
    LinearInversion lin;
    lin.build(static_cast<int>(c.norms.size()), 1, 1, 3);
    InversionState& inv = lin.f.inv;
    lin.f.s.Inversion.Method = c.method;
    lin.f.s.Inversion.Resolution = 0;
    lin.f.s.Inversion.AutoSmoothing = c.automatic;
    lin.f.s.Inversion.LineSearch = false;
    inv.SmoothingFactor = c.start;
    inv.ColumnNorms.assign(c.norms.begin(), c.norms.end());
    inv.RoughnessOperator.assign(c.norms.size(), {});
    for (double w : c.roughnessWeights) inv.RoughnessOperator[0].push_back({w, 1.0, 1, 1});
    ::testing::internal::CaptureStdout();
    EstimateSmoothingFactor(*lin.run);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.line);
    EXPECT_NEAR(inv.SmoothingFactor, c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Estimate,
    ::testing::Values(
        // S = 1e-8, R = ParamCount = 1: b = 1e-4 is raised to 0.001; the factor to at least b/100.
        FactorCase{"SmallEstimateRaisesASmallerFactor", 2, false, 1e-6, {1e-8f}, {}, 1e-5, ""},
        FactorCase{"LargerFactorStays", 2, false, 0.05, {1e-8f}, {}, 0.05, ""},
        // S = 1, R = 1: b = 1 is lowered to 0.5 and replaces the factor with M14.
        FactorCase{"AutomaticFactor", 3, true, 0.05, {1.0f}, {}, 0.5, "damping_factor  5.00000000000000E-0001    \r\n"},
        // R = 2^2 + 2^2 = 8 from the roughness operator, S = 0.125: b = 0.125.
        FactorCase{"RoughnessEnergy", 1, true, 0.05, {0.0625f, 0.0625f}, {2.0, 2.0}, 0.125,
                   "damping_factor  1.25000000000000E-0001    \r\n"},
        FactorCase{"EmptyOperatorTakesTheUpperClamp", 1, true, 0.05, {0.05f, 0.03f}, {}, 0.5,
                   "damping_factor  5.00000000000000E-0001    \r\n"}),
    [](const ::testing::TestParamInfo<FactorCase>& info) { return std::string(info.param.name); });

TEST(EstimateJoint, BalancesTheChargeabilityHalf) {
    LinearInversion lin;
    lin.build(1, 1, 1, 3);
    lin.f.s.JointRun = true;
    lin.f.s.Inversion.Resolution = 0;
    lin.f.s.Inversion.LineSearch = true; // weights only
    lin.f.inv.ColumnNorms = {4.0f, 64.0f};
    EstimateSmoothingFactor(*lin.run);
    ASSERT_EQ(lin.f.inv.ParamWeights.size(), 2u);
    EXPECT_EQ(lin.f.inv.ParamWeights[0], 1.0f);
    EXPECT_NEAR(lin.f.inv.ParamWeights[1], std::pow(4.0 / 64.0, 0.25), 1e-6); // (exp(ln 4)/exp(ln 64))^(1/4)
}

TEST(Scientific, TextOfTheDampingLine) {
    EXPECT_EQ(ScientificText(0.5), " 5.00000000000000E-0001");
    EXPECT_EQ(ScientificText(0.001), " 1.00000000000000E-0003");
    EXPECT_EQ(ScientificText(-1234.5), "-1.23450000000000E+0003");
}

// ---- Line search ----

class LineSearch : public ::testing::Test {
protected:
    // A linear problem whose data come from a shifted model; with `wrongWay` the right-hand side
    // points away from the data, so smaller factors (longer steps) fit worse.
    void build(int iteration, bool wrongWay) {
        lin.build(3, 1, 1, 6);
        EngineState& s = lin.f.s;
        InversionState& inv = lin.f.inv;
        inv.IterationNo = iteration;
        lin.run->MaxIterations = iteration;
        inv.PlannedSteps = 100;
        const std::vector<double> dsigma{1.0 / 150.0 - 0.01, 1.0 / 70.0 - 0.01, 0.0};
        for (std::size_t i = 0; i < 6; ++i) s.EngineSources[0].Data[i].Observed = lin.predicted(i, dsigma);
        inv.DataGradient.assign(3, 0.0f);
        for (std::size_t p = 0; p < 3; ++p)
            for (std::size_t i = 0; i < 6; ++i) {
                const auto& d = s.EngineSources[0].Data[i];
                inv.DataGradient[p] += static_cast<float>(s.Jacobian[p][i] * (std::log(d.Observed) - std::log(d.Response)) *
                                                          (wrongWay ? -1.0 : 1.0));
            }
    }
    std::string search(int n, double& best, std::optional<double>& rms) {
        ::testing::internal::CaptureStdout();
        rms = OptimizeSmoothingFactor(*lin.run, std::log(0.1), std::log(10.0), best, n);
        return ::testing::internal::GetCapturedStdout();
    }
    static std::vector<std::string> linesWith(const std::string& out, const std::string& prefix) {
        std::vector<std::string> lines;
        std::size_t at = 0;
        while ((at = out.find(prefix, at)) != std::string::npos) {
            const std::size_t end = out.find("\r\n", at);
            lines.push_back(out.substr(at, end - at));
            at = end;
        }
        return lines;
    }
    LinearInversion lin;
};

TEST_F(LineSearch, FirstIterationTriesEveryCandidateFromTheLargest) {
    build(1, false);
    lin.run->Rms = 0.25;
    double best = 0.0;
    std::optional<double> rms;
    const std::string out = search(6, best, rms);
    const auto lines = linesWith(out, "[[status]Smoothing factor optimization ");
    ASSERT_EQ(lines.size(), 6u);
    const char* percents[] = {"0", "20", "40", "60", "80", "100"};
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(lines[k], std::string("[[status]Smoothing factor optimization ") + percents[k] + "%  Iter 1 RMS 0.25");
    EXPECT_EQ(linesWith(out, "[[status]Finding solution  1").size(), 1u);
    EXPECT_EQ(lin.run->StepCounter, 7.0); // six candidates and the final solve
    // The data fit better with less smoothing: the smallest factor wins.
    EXPECT_NEAR(best, std::log(0.1), 1e-12);
    ASSERT_TRUE(rms.has_value());
    EXPECT_NEAR(lin.f.inv.CurrentFactor, 0.1, 1e-12);
}

TEST_F(LineSearch, LaterIterationStopsAtTheFirstRiseAndKeepsTheLargerFactor) {
    build(2, true);
    double best = 0.0;
    std::optional<double> rms;
    const std::string out = search(4, best, rms);
    EXPECT_EQ(linesWith(out, "[[status]Smoothing factor optimization ").size(), 2u);
    EXPECT_EQ(lin.run->StepCounter, 5.0); // four candidates counted and the final solve
    EXPECT_NEAR(best, std::log(10.0), 1e-12);
    EXPECT_TRUE(rms.has_value());
}

} // namespace
} // namespace qv::engine
