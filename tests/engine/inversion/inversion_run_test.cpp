// Runs inversion jobs through the quarvelin64 process on synthetic data computed by the engine's
// own forward jobs on the same grid: guards the inversion driver with everything below it against
// a homogeneous model that moves, data of a conductive and a resistive block that are not fitted
// to their noise level or blocks found in the wrong place, signed readings that invert worse than
// their magnitudes, a joint run that misses a chargeable block, and a stop that leaves an
// inconsistent result (a model whose data are not its own).
#if QV_WITH_ENGINE_LINK
#include "enginelink/inversion_options.h"
#endif
#include "tests/support/engine_runner.h"
#include "tests/support/inversion_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// 8 x 5 electrodes 1 m apart over 0.5 m cells to 3 m depth (the layout's defaults).
const SurveyLayout kLayout;

struct Block {
    double x0, x1, y0, y1, z0, z1, value;
    bool contains(double x, double y, double z) const { return x > x0 && x < x1 && y > y0 && y < y1 && z > z0 && z < z1; }
};

const Block kConductive{1.0, 3.0, 1.0, 3.0, 0.5, 1.5, 10.0};
const Block kResistive{4.5, 6.5, 1.0, 3.0, 0.5, 1.5, 1000.0};

CellModel withBlocks(double background, const std::vector<Block>& blocks) {
    return [=](double x, double y, double z) {
        for (const Block& b : blocks)
            if (b.contains(x, y, z)) return b.value;
        return background;
    };
}

// Deterministic normal deviates (Box-Muller on a fixed linear congruential sequence).
class Noise {
public:
    double next() {
        const double u1 = uniform(), u2 = uniform();
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * 3.141592653589793 * u2);
    }

private:
    double uniform() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return (static_cast<double>(state_ >> 11) + 0.5) / 9007199254740992.0;
    }
    std::uint64_t state_ = 12345;
};

// Root mean square of ln(observed / computed).
double logRms(const std::vector<double>& observed, const std::vector<double>& computed) {
    double sum = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double e = std::log(std::fabs(observed[i]) / std::fabs(computed[i]));
        sum += e * e;
    }
    return std::sqrt(sum / static_cast<double>(observed.size()));
}

// fn(i, j, k, inside) for every inverted (core) cell, inside telling whether its centre lies in b.
template <class Fn> void forCoreCells(const GridAxes& g, const Block& b, Fn&& fn) {
    const auto pad = static_cast<std::size_t>(kLayout.pad);
    for (std::size_t i = pad; i + pad + 1 < g.x.size(); ++i)
        for (std::size_t j = pad; j + pad + 1 < g.y.size(); ++j)
            for (std::size_t k = 0; k + pad + 1 < g.z.size(); ++k)
                fn(i, j, k, b.contains(0.5 * (g.x[i] + g.x[i + 1]), 0.5 * (g.y[j] + g.y[j + 1]), 0.5 * (g.z[k] + g.z[k + 1])));
}

double meanLog(const GridAxes& g, const Cells& model, const Block& b, bool inside) {
    double sum = 0.0;
    int n = 0;
    forCoreCells(g, b, [&](std::size_t i, std::size_t j, std::size_t k, bool in) {
        if (in != inside) return;
        sum += std::log(model[i][j][k]);
        ++n;
    });
    return sum / n;
}

struct Inverted {
    InversionOutcome result;
    std::vector<EngineLine> lines;
    std::vector<int> updates;       // the iterations named by the "[[mdupdate] n" lines
    bool done = false;              // "[[status]inversion done" seen
    std::vector<std::string> steps; // progress values of the "[[step]" lines
};

class InversionRuns : public ::testing::Test {
protected:
    static void SetUpTestSuite() { engine_ = std::make_unique<EngineRunner>(QV_ENGINE_PATH); }
    static void TearDownTestSuite() { engine_.reset(); }

    void SetUp() override { g = kLayout.grid(); }

    std::vector<double> forward(const JobFile& job) { return engine_->run(job).values; }

    JobFile inversionJob(const JobFile& fwd, const std::vector<double>& observed, double start) const {
        return surveyInversionJob(fwd, coreParameters(kLayout, g, 1000), observed, start);
    }

    Inverted invert(const JobFile& job, const std::function<void(const std::string&)>& onLine = {}) {
        const InversionResult r = engine_->runInversion(job, onLine);
        Inverted out;
        out.result = readInversionResult(r.bytes, dataCountOf(job));
        out.lines = r.lines;
        for (const EngineLine& l : r.lines) {
            if (l.text.rfind("[[step] ", 0) == 0) out.steps.push_back(l.text.substr(8));
            if (l.text.rfind("[[mdupdate] ", 0) == 0) out.updates.push_back(std::stoi(l.text.substr(12)));
            out.done = out.done || l.text == "[[status]inversion done";
        }
        EXPECT_EQ(out.result.mode, 1);
        EXPECT_TRUE(out.result.complete);
        return out;
    }

    GridAxes g;
    static std::unique_ptr<EngineRunner> engine_;
};
std::unique_ptr<EngineRunner> InversionRuns::engine_;

TEST_F(InversionRuns, HomogeneousDataFromAHomogeneousStartStayHomogeneous) {
    const JobFile fwd = surveyForwardJob(kLayout, g, withBlocks(100.0, {}));
    const std::vector<double> data = forward(fwd);
    JobFile job = inversionJob(fwd, data, 100.0);
    job.inversion.maxIterations = 2;
    const Inverted r = invert(job);
    EXPECT_EQ(r.updates, (std::vector<int>{1, 2, 2})); // two iterations and the final hand-over
    EXPECT_TRUE(r.done);
    // Five steps planned: the set-up, then two per iteration; the end shows 0 again.
    EXPECT_EQ(r.steps, (std::vector<std::string>{"0 ", "20 ", "40 ", "60 ", "80 ", "100 ", "0 "}));
    for (const auto& plane : r.result.model)
        for (const auto& column : plane)
            for (double v : column) ASSERT_NEAR(v, 100.0, 0.5);
    EXPECT_LT(logRms(data, r.result.values), 1e-3);
}

struct BlockCase {
    const char* name;
    double noise;         // relative standard deviation of the data
    double dampingFactor; // M43: how fast the smoothing factor falls from iteration to iteration
};

// Resistivity only, as the program sends a survey without IP (no chargeability model), under an
// 8 x 8 electrode grid.
class BlockInversion : public InversionRuns, public ::testing::WithParamInterface<BlockCase> {
protected:
    const SurveyLayout square{8, 8};
};

TEST_P(BlockInversion, ReachesTheNoiseLevelAndPlacesTheBlocks) {
    g = square.grid();
    const JobFile fwd = surveyForwardJob(square, g, withBlocks(100.0, {kConductive, kResistive}));
    ASSERT_TRUE(fwd.chargeabilityModel.empty());
    std::vector<double> data = forward(fwd);
    Noise noise;
    for (double& d : data) d *= 1.0 + GetParam().noise * noise.next();
    JobFile job = surveyInversionJob(fwd, coreParameters(square, g, 1000), data, 100.0);
    job.inversion.maxIterations = 8;
    job.inversion.dampingDecrease = GetParam().dampingFactor;
    const Inverted r = invert(job);
    ASSERT_FALSE(r.result.joint);
    const double rms = logRms(data, r.result.values);
    const double background = std::log(100.0);
    std::printf("%s: data rms %.4f after %d iterations; mean ln rho conductive %.2f resistive %.2f elsewhere %.2f\n",
                GetParam().name, rms, static_cast<int>(r.updates.size()) - 1, meanLog(g, r.result.model, kConductive, true),
                meanLog(g, r.result.model, kResistive, true),
                meanLog(g, r.result.model, {1.0, 6.5, 1.0, 3.0, 0.0, 2.0, 0.0}, false));
    // Down to the noise, and not below it: a fit much closer than the noise fits the noise.
    EXPECT_LT(rms, std::max(1.3 * GetParam().noise, 0.01));
    EXPECT_GT(rms, 0.8 * GetParam().noise);
    EXPECT_LT(meanLog(g, r.result.model, kConductive, true), background - 0.5);
    EXPECT_GT(meanLog(g, r.result.model, kResistive, true), background + 0.3);
    // Away from both blocks the model stays near the background.
    EXPECT_NEAR(meanLog(g, r.result.model, {1.0, 6.5, 1.0, 3.0, 0.0, 2.0, 0.0}, false), background, 0.15);
}

INSTANTIATE_TEST_SUITE_P(Data, BlockInversion,
                         // Noisy data are inverted with the smoothing lowered more slowly, as
                         // a user does to stop near the noise.
                         ::testing::Values(BlockCase{"NoiseFree", 0.0, 2.0}, BlockCase{"ThreePercentNoise", 0.03, 1.3}),
                         [](const auto& info) { return std::string(info.param.name); });

#if QV_WITH_ENGINE_LINK
// 100 sqrt(mean(((computed - observed)/observed)^2)): the relative misfit in per cent that the
// program shows for a run.
double relativeRmsPercent(const std::vector<double>& observed, const std::vector<double>& computed) {
    double sum = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double e = (computed[i] - observed[i]) / observed[i];
        sum += e * e;
    }
    return 100.0 * std::sqrt(sum / static_cast<double>(observed.size()));
}

struct SignedCase {
    const char* name;
    double noise;
    KernelPath kernels;
};

// The dipoles of the layout in line with each other see a negative response, those beside each
// other a positive one, and every reading's sign is the one its geometry gives. Kept signed (with
// the norming factor the program chooses for them) they must invert as their magnitudes do, sent
// as the program sends them without signed data: M and N exchanged where the reading is negative.
class SignedData : public ::testing::TestWithParam<SignedCase> {};

TEST_P(SignedData, InvertLikeTheirMagnitudes) {
    EngineRunner engine(QV_ENGINE_PATH, false, GetParam().kernels);
    const GridAxes g = kLayout.grid();
    const JobFile fwd = surveyForwardJob(kLayout, g, withBlocks(100.0, {kConductive}));
    std::vector<double> data = engine.run(fwd).values;
    Noise noise;
    for (double& d : data) d *= 1.0 + GetParam().noise * noise.next();
    std::size_t negative = 0;
    for (double d : data) negative += d < 0.0 ? 1 : 0;
    ASSERT_GT(negative, data.size() / 10);
    ASSERT_LT(negative, data.size() - data.size() / 10);

    JobFile kept = surveyInversionJob(fwd, coreParameters(kLayout, g, 1000), data, 100.0);
    kept.signedData = true;
    SurveyState survey;
    survey.SignedDataAllowed = true;
    survey.Sources.emplace_back();
    for (double d : data) survey.Sources.back().data.emplace_back().obsRes = d;
    AutoNormFactor(survey, 0, 0.0);
    kept.inversion.linLogResistivity = survey.DataNormFactor[0];
    for (JobSource& src : kept.sources)
        for (JobDatum& d : src.data) d.geometricFactor = d.observed < 0.0 ? -1.0 : 1.0;

    JobFile magnitudes = surveyInversionJob(fwd, coreParameters(kLayout, g, 1000), data, 100.0);
    for (JobSource& src : magnitudes.sources)
        for (JobDatum& d : src.data)
            if (d.observed < 0.0) {
                std::swap(d.m, d.n);
                d.observed = -d.observed;
            }
    const InversionResult a = engine.runInversion(kept), b = engine.runInversion(magnitudes);
    const InversionOutcome signedRun = readInversionResult(a.bytes, data.size());
    const InversionOutcome magnitudeRun = readInversionResult(b.bytes, data.size());
    std::vector<double> observedMagnitudes;
    for (const JobSource& src : magnitudes.sources)
        for (const JobDatum& d : src.data) observedMagnitudes.push_back(d.observed);
    const double misfitSigned = relativeRmsPercent(data, signedRun.values);
    const double misfitMagnitudes = relativeRmsPercent(observedMagnitudes, magnitudeRun.values);
    std::printf("%s: c %.4g, misfit signed %.3f %%, magnitudes %.3f %%\n", GetParam().name, kept.inversion.linLogResistivity,
                misfitSigned, misfitMagnitudes);
    EXPECT_NEAR(misfitSigned, misfitMagnitudes, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Runs, SignedData,
                         ::testing::Values(SignedCase{"NoiseFree", 0.0, KernelPath::Vector},
                                           SignedCase{"ThreePercentNoise", 0.03, KernelPath::Vector},
                                           SignedCase{"NoiseFreeScalar", 0.0, KernelPath::Scalar}),
                         [](const auto& info) { return std::string(info.param.name); });
#endif

struct WeightCase {
    const char* name;
    double heaviest;  // weight of the first datum; every other datum weighs 1
    double factor;    // c: the second run has every weight times c and the smoothing factor times c^2
    double tolerance; // largest difference of ln rho between the two models
    bool lineSearch = false;
};

// Weights the engine accepted ended it with "Floating point overflow" in the solve (1e5 on every
// datum, one of 1e8 among weights of 1). The truth they must meet is that weights are relative:
// the objective sum (w e)^2 / N + lambda E, solved as (J^T W^2 J + lambda R) dm = J^T W^2 e - lambda
// grad E / 2, is only multiplied by c^2 when every weight is multiplied by c and the smoothing factor
// by c^2, so both runs must give one model. (A fixed smoothing factor and no robust reweighting:
// the automatic factor comes from unweighted sensitivities and the robust cap does not scale.)
class HeavyWeights : public InversionRuns, public ::testing::WithParamInterface<WeightCase> {};

TEST_P(HeavyWeights, ComputeTheModelOfWeightsScaledDown) {
    const JobFile fwd = surveyForwardJob(kLayout, g, withBlocks(100.0, {kConductive}));
    const std::vector<double> data = forward(fwd);
    JobFile job = inversionJob(fwd, data, 100.0);
    job.inversion.maxIterations = 3;
    job.inversion.lineSearch = GetParam().lineSearch;
    job.sources[0].data[0].weight = GetParam().heaviest;
    JobFile scaled = job;
    scaled.inversion.smoothingFactor *= GetParam().factor * GetParam().factor;
    for (JobSource& src : scaled.sources)
        for (JobDatum& d : src.data) d.weight *= GetParam().factor;

    const Inverted a = invert(job), b = invert(scaled);
    EXPECT_TRUE(a.done);
    EXPECT_TRUE(b.done);
    double largest = 0.0, moved = 0.0;
    for (std::size_t i = 0; i < a.result.model.size(); ++i)
        for (std::size_t j = 0; j < a.result.model[i].size(); ++j)
            for (std::size_t k = 0; k < a.result.model[i][j].size(); ++k) {
                const double ra = a.result.model[i][j][k], rb = b.result.model[i][j][k];
                ASSERT_TRUE(std::isfinite(rb) && rb > 0.0) << i << " " << j << " " << k;
                largest = std::max(largest, std::fabs(std::log(ra / rb)));
                moved = std::max(moved, std::fabs(std::log(rb / 100.0)));
            }
    const double heavyMisfit = std::fabs(std::log(b.result.values[0] / data[0]));
    std::printf("%s: largest difference of ln rho %.3g, largest move from the start %.3g, misfit of the first datum %.3g\n",
                GetParam().name, largest, moved, heavyMisfit);
    EXPECT_LE(largest, GetParam().tolerance);
    // The data computed: the model left its start, and a datum that outweighs all others by 1e8
    // (1e16 in the objective) is fitted.
    EXPECT_GT(moved, 0.02);
    if (GetParam().heaviest > 1.0) EXPECT_LT(heavyMisfit, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Weights, HeavyWeights,
                         // A power of two scales every number of the solve without rounding;
                         // other factors round the single-precision solve differently, which
                         // moves ln rho by about 0.002 where the blocks move it by 2.
                         ::testing::Values(WeightCase{"Every1e5", 1.0, 1e5, 0.01}, WeightCase{"EveryTwoTo17", 1.0, 131072.0, 0.0},
                                           WeightCase{"Every1e12", 1.0, 1e12, 0.01}, WeightCase{"One1e8", 1e8, 1e4, 0.01},
                                           // The line search takes its smoothing factors from the weighted sensitivities.
                                           WeightCase{"LineSearchTwoTo17", 1.0, 131072.0, 0.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Weights below what the single-precision solve holds moved nothing and the run ended with "RMS 0"
// as if it fitted; the engine refuses them as weights of 0.
TEST_F(InversionRuns, WeightsTooSmallToCountAreRefused) {
    const JobFile fwd = surveyForwardJob(kLayout, g, withBlocks(100.0, {}));
    const std::vector<double> data = forward(fwd);
    for (const double w : {1e-300, 4.9e-324}) {
        JobFile job = inversionJob(fwd, data, 100.0);
        for (JobSource& src : job.sources)
            for (JobDatum& d : src.data) d.weight = w;
        std::string errors;
        ASSERT_NO_THROW(errors = engine_->runRefused(job)) << w;
        EXPECT_NE(errors.find("no reading counts"), std::string::npos) << errors;
    }
}

TEST_F(InversionRuns, JointRunRecoversAChargeableBlock) {
    const Block chargeable{2.0, 5.5, 1.0, 3.0, 0.5, 1.5, 10.0};
    const JobFile fwd = surveyForwardJob(kLayout, g, withBlocks(100.0, {}));
    const std::vector<double> dc = forward(fwd);
    JobFile ip = fwd;
    ip.dataKind = 1;
    ip.chargeabilityModel = gridJob(g, withBlocks(0.0, {chargeable}), true, true).resistivityModel;
    std::size_t n = 0;
    for (JobSource& src : ip.sources)
        for (JobDatum& d : src.data) d.response = dc[n++];
    const std::vector<double> charge = forward(ip);

    JobFile job = inversionJob(fwd, dc, 100.0);
    job.inversion.jointRun = true;
    job.inversion.chargeabilityMin = 0.0;
    job.inversion.chargeabilityMax = 20.0;
    job.inversion.otherCellLimits = job.inversion.cellLimits;
    job.chargeabilityModel = filledLike(job.resistivityModel, 1.0);
    n = 0;
    for (JobSource& src : job.sources)
        for (JobDatum& d : src.data) {
            d.observedIp = charge[n++];
            d.useIp = true;
            d.ipWeight = 1.0;
        }
    const Inverted r = invert(job);
    ASSERT_TRUE(r.result.joint);
    double inside = 0.0, outside = 0.0;
    int ni = 0, no = 0;
    forCoreCells(g, chargeable, [&](std::size_t i, std::size_t j, std::size_t k, bool in) {
        (in ? inside : outside) += r.result.otherModel[i][j][k];
        ++(in ? ni : no);
    });
    inside /= ni;
    outside /= no;
    std::printf("chargeability inside %.2f %%, outside %.2f %%\n", inside, outside);
    EXPECT_GT(inside, 3.0);
    EXPECT_GT(inside, 3.0 * outside);
    EXPECT_LT(logRms(dc, r.result.values), 0.02);
}

TEST_F(InversionRuns, StopDuringTheLineSearchHandsBackAConsistentResult) {
    const JobFile fwd = surveyForwardJob(kLayout, g, withBlocks(100.0, {kConductive}));
    const std::vector<double> data = forward(fwd);
    JobFile job = inversionJob(fwd, data, 100.0);
    job.inversion.maxIterations = 30;
    job.inversion.lineSearch = true;
    const std::string stop = engine_->folder() + "/stop.tmp";
    // The stop file appears while the second iteration tries its smoothing factors.
    bool dropped = false;
    const Inverted r = invert(job, [&](const std::string& line) {
        if (!dropped && line.rfind("[[status]Smoothing factor optimization 33.3%  Iter 2", 0) == 0) {
            std::ofstream(stop) << "";
            dropped = true;
        }
    });
    ASSERT_TRUE(dropped);
    EXPECT_FALSE(std::filesystem::exists(stop));
    EXPECT_EQ(r.updates, (std::vector<int>{1, 1})); // iteration 1, then the stopped run's hand-over of it
    EXPECT_TRUE(r.done);
    // The data handed back are those of the model handed back.
    JobFile check = fwd;
    check.resistivityModel = r.result.model;
    const std::vector<double> recomputed = forward(check);
    ASSERT_EQ(recomputed.size(), r.result.values.size());
    for (std::size_t i = 0; i < recomputed.size(); ++i)
        EXPECT_NEAR(r.result.values[i], recomputed[i], 1e-5 * std::fabs(recomputed[i])) << i;
}

} // namespace
} // namespace qv::test
