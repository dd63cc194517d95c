// Checks the tolerance of the secondary-scheme accuracy tests (tests/support/rsqrt_bound.h) on the
// engine's own forward chain, run in this process: it must hold when every inverse distance errs by
// the full 1.5·2^-12 the processor's approximation may, in any pattern of signs, and it must still
// fail a real fault: a source term of the wrong model. In a uniform ground the data take the
// primary potential in closed form at the receivers, so faults in the sampled inverse distances
// (off by 1e-3, the image term of a buried electrode with the wrong sign) must not reach them at
// all. The processor's own approximation cannot be chosen, so test-only kernels put the errors
// into the inverse distances; everything else is the engine's code. Also the total scheme's first
// guess for conjugate gradients against the half-space.
#include "common/job_file.h"
#include "engine/forward/forward_driver.h"
#include "engine/forward/source_task.h"
#include "engine/forward/source_terms.h"
#include "engine/frame/calculation.h"
#include "engine/frame/forward_finish.h"
#include "engine/frame/job_reader.h"
#include "engine/frame/kernels.h"
#include "engine/frame/worker_pool.h"
#include "tests/engine/forward/accuracy_jobs.h"
#include "tests/support/forward_jobs.h"
#include "tests/support/rsqrt_bound.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

using engine::EngineState;
using engine::KernelSet;

// ---- Inverse distances with a chosen relative error ----

enum class Signs { Plus, Minus, ByValue, Checkerboard };

// The error the test kernels give every inverse distance; set before a run, read by the workers.
struct ErrorModel {
    double size = 0.0;
    Signs signs = Signs::Plus;
    bool imageSignWrong = false; // the image term subtracted instead of added
};
ErrorModel g_error;

// The relative error of the inverse distance of squared distance x from point p. By value: a sign
// that is a fixed but scrambled function of the input's bits, as the processor's table is.
// Checkerboard: opposite signs in neighbouring 2 m cells along the line and across it, so the
// terms of most data (electrodes 2 m apart) err in opposite directions.
double relativeError(float x, const float* p) {
    switch (g_error.signs) {
    case Signs::Plus:
        return g_error.size;
    case Signs::Minus:
        return -g_error.size;
    case Signs::ByValue: {
        std::uint32_t h = std::bit_cast<std::uint32_t>(x);
        h ^= h >> 16;
        h *= 0x85ebca6bu;
        h ^= h >> 13;
        h *= 0xc2b2ae35u;
        h ^= h >> 16;
        return (h & 1u) != 0 ? g_error.size : -g_error.size;
    }
    case Signs::Checkerboard: {
        const long cell =
            std::lround(std::floor(p[0] / 2.0 + 0.25)) + std::lround(std::floor(p[1] / 2.0 + 0.25));
        return cell % 2 == 0 ? g_error.size : -g_error.size;
    }
    }
    return 0.0;
}

float squaredDistance(const float* p, const float* s) {
    float sum = 0.0f;
    for (int c = 0; c < 4; ++c)
        sum += (p[c] - s[c]) * (p[c] - s[c]);
    return sum;
}

float inverseDistance(const float* p, const float* s) {
    const float x = squaredDistance(p, s);
    if (x == 0.0f) return std::numeric_limits<float>::infinity(); // a source on a node
    return static_cast<float>(1.0 / std::sqrt(static_cast<double>(x)) * (1.0 + relativeError(x, p)));
}

void invDistances(std::int64_t n, const float* P, const float* s, float* out) {
    for (std::int64_t i = 0; i < n; ++i)
        out[i] = inverseDistance(P + 4 * i, s);
}

void invDistancesImage(std::int64_t n, const float* P, const float* S, float* out) {
    for (std::int64_t i = 0; i < n; ++i) {
        const float r1 = inverseDistance(P + 4 * i, S);
        const float r2 = inverseDistance(P + 4 * i, S + 4);
        out[i] = (g_error.imageSignWrong ? r1 - r2 : r1 + r2) * S[8 + i % 4];
    }
}

// The scalar kernels with the inverse distances above.
const KernelSet& erringKernels() {
    static const KernelSet set = [] {
        KernelSet k = engine::scalarKernels();
        k.InvDistancesAVX = invDistances;
        k.InvDistancesImageAVX = invDistancesImage;
        return k;
    }();
    return set;
}

// ---- A source term of the wrong model ----

// The engine's steps, except that the source terms see a block 10 % more conductive than the
// model the system was assembled from (a stale or misplaced model in the source term).
class WrongModelSourceTerms : public engine::ForwardSteps {
public:
    explicit WrongModelSourceTerms(EngineState& s) : ForwardSteps(s), state_(s) {
        engine::ComputeElementConductivities(s, wrong_);
        for (std::size_t e = 0; e < s.GridElements.size(); ++e) {
            const auto& p = s.GridElements[e].Position;
            // x from 6 to 12 m, the whole core across the line, the top 2 m (6 padding cells left).
            if (p[0] >= 14 && p[0] < 20 && p[2] < 2) wrong_.sigma[e] *= 1.1;
        }
    }
    void ComputeSourceTerm(const EngineState&, std::int32_t e, float* primary, float* x) override {
        engine::ComputeSourceTerm(state_, wrong_, e, primary, x);
    }
    void ComputeSourceTerms4(const EngineState&, const std::int32_t e[4], float* const primary[4],
                             float* const x[4]) override {
        for (int q = 0; q < 4; ++q)
            engine::ComputePrimaryPotential(state_, wrong_, e[q], primary[q]);
        engine::ComputeSourceTerms4(state_, wrong_, {e[0], e[1], e[2], e[3]},
                                    {primary[0], primary[1], primary[2], primary[3]},
                                    {x[0], x[1], x[2], x[3]});
    }

private:
    EngineState& state_;
    engine::ElementConductivities wrong_;
};

using StepsFactory = std::function<std::unique_ptr<engine::SourceSteps>(EngineState&)>;

StepsFactory engineSteps() {
    return [](EngineState& s) { return std::make_unique<engine::ForwardSteps>(s); };
}

// ---- The forward job in this process ----

// Reads and runs a forward job as quarvelin64 does, with `kernels` and the steps of
// `steps`, and returns every datum's response in job order.
std::vector<double> runForward(const JobFile& job, const KernelSet& kernels, const StepsFactory& steps) {
    struct Restore {
        ~Restore() {
            engine::useKernels(engine::avxFmaAvailable() ? engine::avxKernels() : engine::scalarKernels());
        }
    } restore;
    engine::useKernels(kernels);
    auto s = std::make_unique<EngineState>();
    s->CoreCount = 2;
    s->SolveWorkspaces.resize(2);
    engine::WorkerPool pool(2);
    s->Pool = &pool;
    const engine::JobRequest request = engine::ReadJobItems(*s, encodeJob(job));
    engine::PrepareJob(*s, request);
    engine::AssembleSystem(*s);
    s->SourceList = s->CurrentElectrodes;
    s->ProgressDivisor = 1;
    const std::unique_ptr<engine::SourceSteps> chosen = steps(*s);
    engine::SolveSourceList(*s, *chosen);
    engine::FinishForwardData(*s);
    std::vector<double> out;
    for (const engine::Source& src : s->EngineSources)
        for (const engine::datrec& d : src.Data)
            out.push_back(d.Response);
    s->Pool = nullptr;
    return out;
}

// ---- The jobs of the accuracy tests ----

struct Job {
    JobFile file;
    std::vector<AnalyticDatum> want;
};

// The line of the half-space accuracy test with pole-pole data, in a uniform 100 ohm m ground.
Job lineJob(bool iterative, bool offNodes) {
    const GridAxes g = lineGrid(1.0);
    Job j{gridJob(g, uniform(100.0), true, iterative), {}};
    const Survey s = offNodes ? addLine(g, j.file, 0.3, 0.5, true) : addLine(g, j.file, 0.0, 0.0, true);
    j.want = analyticData(j.file, s.at, halfSpace(100.0));
    return j;
}

// The borehole of the buried-electrode accuracy test, secondary scheme.
Job boreholeJob() {
    const GridAxes g = lineGrid(0.5, 8);
    Survey s;
    Job j{buriedJob(g, true, s), {}};
    j.want = analyticData(j.file, s.at, halfSpace(50.0));
    return j;
}

struct JobCase {
    const char* name;
    std::function<Job()> make;
};

class RsqrtBound : public ::testing::TestWithParam<JobCase> {
protected:
    static void SetUpTestSuite() { jobs_ = std::make_unique<std::vector<std::pair<std::string, Job>>>(); }
    static void TearDownTestSuite() { jobs_.reset(); }

    // The job of this case and its answers on the exact path, made once.
    const Job& job() {
        for (const auto& [name, j] : *jobs_)
            if (name == GetParam().name) return j;
        jobs_->emplace_back(GetParam().name, GetParam().make());
        return jobs_->back().second;
    }
    const std::vector<double>& exact() {
        if (exact_.empty()) {
            g_error = ErrorModel{};
            exact_ = runForward(job().file, engine::scalarKernels(), engineSteps());
        }
        return exact_;
    }
    BoundCheck check(const ErrorModel& e, const StepsFactory& steps = engineSteps()) {
        const std::vector<double>& reference = exact();
        g_error = e;
        const std::vector<double> got = runForward(job().file, erringKernels(), steps);
        g_error = ErrorModel{};
        return checkBound(got, reference, job().want);
    }

    std::vector<double> exact_;
    static std::unique_ptr<std::vector<std::pair<std::string, Job>>> jobs_;
};
std::unique_ptr<std::vector<std::pair<std::string, Job>>> RsqrtBound::jobs_;

const char* signsName(Signs s) {
    switch (s) {
    case Signs::Plus:
        return "all +";
    case Signs::Minus:
        return "all -";
    case Signs::ByValue:
        return "by value";
    case Signs::Checkerboard:
        return "checkerboard";
    }
    return "";
}

// Every inverse distance off by the full bound, with the signs falling in four ways: every datum
// stays within its tolerance.
TEST_P(RsqrtBound, HoldsWhenEveryInverseDistanceHasTheWorstCaseError) {
    EXPECT_LE(exactPathShare(exact(), job().want), 1.0) << "the exact path must stay within kExactPathError";
    for (Signs signs : {Signs::Plus, Signs::Minus, Signs::ByValue, Signs::Checkerboard}) {
        const BoundCheck b = check({kRsqrtError, signs});
        std::printf("%s, worst case %s: rms %.4f%% max %.4f%%, at most %.4f of the tolerance\n",
                    GetParam().name, signsName(signs), 100 * b.rms, 100 * b.max, b.used);
        EXPECT_EQ(b.outside, 0u) << signsName(signs) << ": " << b.firstOutside;
    }
}

// Inverse distances off by 1e-3 (under three times the bound), whether the error is a scale or
// falls with the input, and the image term of a buried electrode subtracted instead of added: the
// sampled primary potential is wrong everywhere, yet in a uniform ground the data do not move from
// their closed form (it is the sampled potential the earlier receivers read, which let these
// faults through by up to three times the tolerance).
TEST_P(RsqrtBound, FaultsInTheSampledPotentialDoNotReachUniformGroundData) {
    EXPECT_LE(exactPathShare(exact(), job().want), 1.0);
    for (const ErrorModel& e : {ErrorModel{1e-3, Signs::Plus}, ErrorModel{1e-3, Signs::Minus},
                                ErrorModel{1e-3, Signs::ByValue}, ErrorModel{1e-3, Signs::Checkerboard},
                                ErrorModel{0.0, Signs::Plus, true}}) {
        g_error = e;
        const std::vector<double> got = runForward(job().file, erringKernels(), engineSteps());
        g_error = ErrorModel{};
        EXPECT_EQ(got, exact()) << signsName(e.signs) << (e.imageSignWrong ? ", image sign wrong" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, RsqrtBound,
                         ::testing::Values(JobCase{"LineDirectOnNodes", [] { return lineJob(false, false); }},
                                           JobCase{"LineIterativeOffNodes",
                                                   [] { return lineJob(true, true); }},
                                           JobCase{"Borehole", boreholeJob}),
                         [](const auto& info) { return std::string(info.param.name); });

// A source term from a model with a block 10 % more conductive than the assembled one: the
// secondary field is no longer 0, and data over the block leave their tolerance.
TEST(RsqrtBoundFaults, FailsASourceTermOfTheWrongModel) {
    for (const bool iterative : {false, true}) {
        const Job j = lineJob(iterative, false);
        const std::vector<double> exact = runForward(j.file, engine::scalarKernels(), engineSteps());
        const std::vector<double> got = runForward(j.file, engine::scalarKernels(), [](EngineState& s) {
            return std::make_unique<WrongModelSourceTerms>(s);
        });
        const BoundCheck b = checkBound(got, exact, j.want);
        std::printf("wrong source term, %s: %zu of %zu data outside, up to %.1f of the tolerance\n",
                    iterative ? "iterative" : "direct", b.outside, b.count, b.used);
        EXPECT_GT(b.outside, 0u);
    }
}

// ---- The first guess of the total scheme's conjugate-gradient solves ----

// A job in the total scheme, read as the engine reads it, must start each solve from the potential
// of a half-space with the resistivity of the ground around the electrode, on the surface and below.
TEST(FirstGuess, TotalSchemeStartsFromTheHalfSpaceOfItsGround) {
    for (const double rho : {100.0, 7.0}) {
        const GridAxes g = lineGrid(1.0);
        JobFile job = gridJob(g, uniform(rho), false, true);
        const Survey line = addLine(g, job);
        auto s = std::make_unique<EngineState>();
        s->CoreCount = 1;
        s->SolveWorkspaces.resize(1);
        engine::PrepareJob(*s, engine::ReadJobItems(*s, encodeJob(job)));
        engine::ForwardSteps steps(*s);
        engine::fparoffloatM guess(static_cast<std::size_t>(s->NodeCount));
        for (const int e : {0, 4}) {
            ASSERT_TRUE(steps.FirstGuess(*s, e, guess.data()));
            // The engine's own frame (it may move the origin), with the electrode where the job put it.
            const engine::elec& el = s->EngineElectrodes[static_cast<std::size_t>(e)];
            const Point source{el.X, el.Y, el.Depth};
            EXPECT_NEAR(distance(source, Point{s->EngineElectrodes[0].X, s->EngineElectrodes[0].Y, s->EngineElectrodes[0].Depth}),
                        distance(line.at[static_cast<std::size_t>(e)], line.at[0]), 1e-9);
            int compared = 0;
            for (std::int32_t n = 0; n < s->NodeCount; ++n) {
                const engine::nopo& q = s->NodePoints[static_cast<std::size_t>(n)];
                const Point at{q.x, q.y, q.depth};
                const double r = distance(source, at);
                if (r < 2.0 || r > 20.0 || q.depth < source.depth) continue;
                const double want = halfSpacePotential(rho, source, at);
                ASSERT_NEAR(guess[static_cast<std::size_t>(n)], want, 2e-3 * want) << rho << " " << e << " " << n;
                ++compared;
            }
            EXPECT_GT(compared, 100);
        }
    }
}

} // namespace
} // namespace qv::test
