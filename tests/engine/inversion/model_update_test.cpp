// Guards the model update against wrong new cell values (transform, clamp of ln rho, global and
// per-cell limits, bounded transform), step factors that do not shrink by the part of the step
// inside a limit, limits left after the update, a step length that is not the best of the
// linearised prediction (or not 1 where it must be), a wrong predicted data change, and a stop
// that still changes the model.
#include "engine/inversion/model_update.h"

#include "engine/inversion/data_misfit.h"
#include "linear_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace qv::engine {
namespace {

using test::LinearInversion;

// ---- New cell values ----

struct ValueCase {
    const char* name;
    int kind;
    double start;       // value of the cell
    double step;        // ParamWeights x ModelUpdate
    bool bounded;       // M11, limits 1 .. 1000 ohm m and 0 .. 20 %
    complex cellLimits; // of the cell
    double unlimited;   // expected before the limits
    double limited;     // expected after them
};

class NewValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(NewValues, FollowTransformClampAndLimits) {
    const ValueCase& c = GetParam();
    test::ModelFixture f;
    test::makeModel(f, 1, 1, 1, [](int, int, int) { return 0; });
    EngineState& s = f.s;
    InversionState& inv = f.inv;
    s.Inversion.LimitBased = c.bounded;
    s.Inversion.ResistivityMin = c.bounded ? 1.0 : 0.1;
    s.Inversion.ResistivityMax = c.bounded ? 1000.0 : 10000.0;
    s.Inversion.ChargeabilityMin = 0.0;
    s.Inversion.ChargeabilityMax = 20.0;
    s.Inversion.LinLogChargeability = 1.0;
    if (c.bounded) SetUpBoundedTransforms(s, inv);
    s.EngineModels[static_cast<std::size_t>(c.kind)][0][0][0] = c.start;
    s.ModelLimits[static_cast<std::size_t>(c.kind)].assign(1, ararofcomplexM(1, arofcomplexM(1, c.cellLimits)));
    inv.ParamWeights = {2.0f};
    inv.ModelUpdate = {static_cast<float>(c.step / 2.0)};
    const double unlimited = c.unlimited >= 0.0 ? c.unlimited : BoundedInverse(20.0, inv.BoundedTransforms[0]);
    EXPECT_NEAR(UpdatedValue(s, inv, c.kind, 0, 0, 1.0, false), unlimited, 1e-4 * unlimited);
    EXPECT_NEAR(UpdatedValue(s, inv, c.kind, 0, 0, 1.0, true), c.limited, 1e-4 * c.limited);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewValues,
    ::testing::Values(
        ValueCase{"ResistivityDoubles", 0, 100.0, std::log(2.0), false, {}, 200.0, 200.0},
        ValueCase{"LogClampedThenUpperLimit", 0, 1e9, 1.0, false, {}, std::exp(20.0), 10000.0},
        ValueCase{"LogClampedBelow", 0, 1e-4, -1.0, false, {}, std::exp(-10.0), 0.1},
        ValueCase{"PerCellLimitsInsideGlobal", 0, 100.0, std::log(10.0), false, {5.0, 50.0}, 1000.0, 50.0},
        ValueCase{"PerCellLowerLimit", 0, 100.0, -std::log(100.0), false, {5.0, 50.0}, 1.0, 5.0},
        ValueCase{"ZeroCellLimitsMeanGlobalOnly", 0, 100.0, std::log(10.0), false, {0.0, 0.0}, 1000.0, 1000.0},
        ValueCase{"ChargeabilityLinLog", 1, 5.0, std::log10(11.0) - std::log10(6.0), false, {}, 10.0, 10.0},
        ValueCase{"ChargeabilityGlobalUpper", 1, 5.0, std::log10(31.0) - std::log10(6.0), false, {}, 30.0, 20.0},
        ValueCase{"BoundedMidPointStays", 0, std::sqrt(1000.0), 0.0, true, {}, std::sqrt(1000.0), std::sqrt(1000.0)},
        // Far beyond the limits the transformed value is clamped to 20 first (unlimited < 0 marks
        // the bounded inverse of 20), then the limit applies.
        ValueCase{"BoundedClampedAtTwenty", 0, std::sqrt(1000.0), 50.0, true, {}, -1.0, 1000.0}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

// ---- Step factors of limit-based inversion ----

class Bounds : public ::testing::Test {
protected:
    void SetUp() override {
        lin.build(3, 1, 1, 4);
        EngineState& s = lin.f.s;
        s.Inversion.LimitBased = true;
        s.Inversion.ResistivityMin = 1.0;
        s.Inversion.ResistivityMax = 1000.0;
        SetUpBoundedTransforms(s, lin.f.inv);
        ModelToParameters(s, lin.f.inv);
        lin.f.inv.IterationStartParams = lin.f.inv.ParamVector;
        lin.f.inv.FreeMask.assign(3, 1.0f);
    }
    LinearInversion lin;
};

TEST_F(Bounds, InsideTheLimitsNothingShrinks) {
    lin.f.inv.ModelUpdate = {0.5f, -0.5f, 0.0f};
    EXPECT_FALSE(ApplyBounds(*lin.run));
    for (float m : lin.f.inv.FreeMask) EXPECT_EQ(m, 1.0f);
}

TEST_F(Bounds, AStepBeyondTheUpperLimitShrinksByThePartInside) {
    const EngineState& s = lin.f.s;
    InversionState& inv = lin.f.inv;
    inv.ModelUpdate = {10.0f, 0.1f, 0.0f};
    // Parameter 0 ends above 1000; q = |T(1000) - T(100)| / |T(c) - T(100)|.
    const BoundedTransform& r = inv.BoundedTransforms[0];
    const double start = inv.IterationStartParams[0];
    ASSERT_LT(start + 10.0, 20.0); // below the clamp of the transformed value
    const double c = BoundedInverse(start + 10.0, r);
    ASSERT_GT(c, 1000.0);
    const double q = std::fabs(BoundedForward(1000.0, r) - start) / std::fabs(BoundedForward(c, r) - start);
    EXPECT_TRUE(ApplyBounds(*lin.run));
    EXPECT_NEAR(inv.FreeMask[0], (1.0 + 2.0 * q) / 3.0, 1e-6);
    EXPECT_EQ(inv.FreeMask[1], 1.0f);
    EXPECT_EQ(inv.FreeMask[2], 1.0f);
    // The check starts from the saved model and writes no cell.
    EXPECT_EQ(s.EngineModels[0], lin.run->SavedModels[0]);
}

TEST_F(Bounds, FindSolutionShrinksTheStepOfAParameterLeavingItsLimits) {
    EngineState& s = lin.f.s;
    InversionState& inv = lin.f.inv;
    // Data of a model with parameter 0 at 0.2 ohm m, below the lower limit of 1.
    std::vector<double> dsigma{1.0 / 0.2 - 1.0 / 100.0, 0.0, 0.0};
    for (std::size_t i = 0; i < 4; ++i) s.EngineSources[0].Data[i].Observed = lin.predicted(i, dsigma);
    for (std::size_t i = 0; i < 4; ++i)
        inv.ResidualVector.push_back(static_cast<float>(std::log(s.EngineSources[0].Data[i].Observed) -
                                                         std::log(s.EngineSources[0].Data[i].Response)));
    inv.DataGradient.assign(3, 0.0f);
    // Right-hand side J^T r of the linear problem.
    for (std::size_t p = 0; p < 3; ++p)
        for (std::size_t i = 0; i < 4; ++i) inv.DataGradient[p] += s.Jacobian[p][i] * inv.ResidualVector[i];
    ::testing::internal::CaptureStdout();
    const auto rms = FindSolution(*lin.run, 1e-4);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(rms.has_value());
    EXPECT_LT(inv.FreeMask[0], 1.0f);
    EXPECT_GE(inv.FreeMask[0], 1.0f / 27.0f);
    const double value = ParamCellValue(s, inv, 0, 0);
    EXPECT_LT(value, 100.0);
    EXPECT_GE(value, 1.0);
}

// ---- Step length ----

struct StepCase {
    const char* name;
    bool lengthStep;   // M40
    int kind;          // DataKind
    bool flat;         // no sensitivity: every step predicts the same data
    double best;       // step whose prediction fits the data exactly (0 = none)
    double expected;
};

class Steps : public ::testing::TestWithParam<StepCase> {};

TEST_P(Steps, BestOfTheLinearPrediction) {
    const StepCase& c = GetParam();
    LinearInversion lin;
    lin.build(2, 2, 1, 6);
    EngineState& s = lin.f.s;
    InversionState& inv = lin.f.inv;
    s.Inversion.LengthStep = c.lengthStep;
    s.DataKind = c.kind;
    inv.DataWeightsF.assign(6, 0.5f);
    inv.ColumnScale.assign(4, 2.0f);
    if (c.flat)
        for (auto& row : lin.raw) std::fill(row.begin(), row.end(), 0.0);
    lin.rescale();
    inv.ModelUpdate = {0.4f, -0.3f, 0.2f, 0.6f};
    if (c.best > 0.0) {
        std::vector<double> dsigma(4);
        for (std::size_t p = 0; p < 4; ++p) dsigma[p] = 1.0 / (100.0 * std::exp(inv.ModelUpdate[p] * c.best)) - 1.0 / 100.0;
        for (std::size_t i = 0; i < 6; ++i) s.EngineSources[0].Data[i].Observed = lin.predicted(i, dsigma);
    }
    EXPECT_NEAR(StepLength(*lin.run), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Cases, Steps,
                         ::testing::Values(StepCase{"OffWithoutLengthStep", false, 0, false, 0.5, 1.0},
                                           StepCase{"ChargeabilityAlwaysOne", true, 1, false, 0.5, 1.0},
                                           StepCase{"HalfStepFitsBest", true, 0, false, 0.5, 0.5},
                                           StepCase{"LongStepFitsBest", true, 0, false, 1.2, 1.2},
                                           StepCase{"ShortStepFitsBest", true, 0, false, 0.2, 0.2},
                                           StepCase{"EqualMisfitsTakeTheFirst", true, 0, true, 0.0, 0.2}),
                         [](const ::testing::TestParamInfo<StepCase>& info) { return std::string(info.param.name); });

// ---- Prediction and evaluation ----

TEST(Prediction, IsTheRawSensitivityTimesTheConductivityChange) {
    LinearInversion lin;
    lin.build(3, 1, 1, 5);
    EngineState& s = lin.f.s;
    InversionState& inv = lin.f.inv;
    inv.DataWeightsF.assign(5, 0.25f);
    inv.ColumnScale = {1.5f, 0.5f, 3.0f};
    lin.rescale();
    s.EngineModels[0][0][0][0] = 150.0;
    s.EngineModels[0][2][0][0] = 40.0;
    ASSERT_TRUE(PredictDataChange(*lin.run));
    const std::vector<double> dsigma{1.0 / 150.0 - 1.0 / 100.0, 0.0, 1.0 / 40.0 - 1.0 / 100.0};
    ASSERT_EQ(inv.PredictedChange.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const double expected = lin.predicted(i, dsigma) - s.EngineSources[0].Data[i].Response;
        EXPECT_NEAR(inv.PredictedChange[i], expected, 1e-5 * std::fabs(expected));
    }
    s.DataKind = 1;
    EXPECT_FALSE(PredictDataChange(*lin.run));
}

TEST(Evaluation, LineSearchCandidateIsPredictedAndItsMisfitIsTheDataTerm) {
    LinearInversion lin;
    lin.build(2, 1, 1, 4);
    EngineState& s = lin.f.s;
    InversionState& inv = lin.f.inv;
    inv.ModelUpdate = {0.3f, -0.2f};
    const double up = 0.3f, down = -0.2f; // as the float32 update holds them
    const std::vector<double> dsigma{1.0 / (100.0 * std::exp(up)) - 0.01, 1.0 / (100.0 * std::exp(down)) - 0.01};
    double expected = 0.0;
    for (std::size_t i = 0; i < 4; ++i) {
        const double e = std::log(s.EngineSources[0].Data[i].Observed) - std::log(lin.predicted(i, dsigma));
        expected += e * e / 4.0;
    }
    const auto rms = UpdateModelAndEvaluate(*lin.run, 0.01);
    ASSERT_TRUE(rms.has_value());
    EXPECT_NEAR(*rms, expected, 1e-4 * expected); // the prediction goes through the float32 Jacobian
    EXPECT_NEAR(ParamCellValue(s, inv, 0, 0), 100.0 * std::exp(up), 1e-4); // ln rho passes through float32
    EXPECT_FALSE(inv.PredictionOn);
    // The responses stay those of the saved model.
    EXPECT_EQ(s.EngineSources[0].Data[0].Response, 0.5);
}

TEST(Evaluation, AStopLeavesTheModelAlone) {
    LinearInversion lin;
    lin.build(2, 1, 1, 4);
    const auto folder = std::filesystem::temp_directory_path() / ("qv_update_stop_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    lin.f.s.EngineFolder = folder.string() + "/";
    std::ofstream(folder / "stop.tmp") << "";
    lin.f.inv.ModelUpdate = {0.3f, -0.2f};
    lin.f.s.EngineModels[0][1][0][0] = 77.0; // a model left by an earlier candidate
    const auto before = lin.f.s.EngineModels;
    EXPECT_FALSE(UpdateModelAndEvaluate(*lin.run, 0.01).has_value());
    EXPECT_EQ(lin.f.s.EngineModels, before);
    EXPECT_TRUE(lin.f.inv.StopSeen);
    std::filesystem::remove_all(folder);
}

} // namespace
} // namespace qv::engine
