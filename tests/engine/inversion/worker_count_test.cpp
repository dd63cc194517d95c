// Guards the engine against results that follow the number of its workers: the data of a forward
// job and the model of an inversion have the same bits on one to eight workers, with every solver
// and on both kernel paths. Conjugate gradients solve up to eight sources in one run, and a source
// solved alone takes its sums in another order: cut one piece per worker, 39 sources left one
// alone on four workers only, and its data moved in their last bits.
#include "engine/frame/calculation.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/forward_finish.h"
#include "engine/frame/job_reader.h"
#include "engine/frame/kernels.h"
#include "engine/frame/worker_pool.h"
#include "engine/inversion/inversion_driver.h"
#include "engine/inversion/inversion_state.h"
#include "tests/support/inversion_jobs.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

namespace qv::engine {
namespace {

using test::GridAxes;
using test::SurveyLayout;

struct SolverCase {
    const char* name;
    bool iterative;
    std::int32_t method; // 0 conjugate gradients, 1 BiCGStab
    bool secondary;
    bool scalar; // the scalar kernels instead of the processor's own
};

// The job read into a fresh engine with a pool of `workers`, as the engine's start-up makes it.
struct Engine {
    WorkerPool pool;
    EngineState s;
    Engine(const JobFile& job, int workers, const std::string& folder = {}) : pool(workers) {
        s.Pool = &pool;
        s.CoreCount = workers;
        s.SolveWorkspaces.resize(static_cast<std::size_t>(workers));
        s.EngineFolder = folder;
        s.UnreadResultWaitMs = 0; // nobody takes the iterations' results here
        PrepareJob(s, ReadJobItems(s, encodeJob(job)));
    }
};

// The number of entries of a that differ from b (the shapes agree).
template <class T> std::size_t differing(const std::vector<T>& a, const std::vector<T>& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if constexpr (std::is_same_v<T, double>)
            n += a[i] != b[i] ? 1 : 0;
        else
            n += differing(a[i], b[i]);
    }
    return n;
}

std::vector<double> forwardData(const JobFile& job, int workers) {
    Engine e(job, workers);
    AssembleSystem(e.s);
    SolveAllSources(e.s);
    FinishForwardData(e.s);
    std::vector<double> values;
    for (const Source& src : e.s.EngineSources)
        for (const datrec& d : src.Data) values.push_back(d.Response);
    return values;
}

class WorkerCount : public ::testing::TestWithParam<SolverCase> {
protected:
    void SetUp() override { useKernels(GetParam().scalar || !avxFmaAvailable() ? scalarKernels() : avxKernels()); }
    void TearDown() override { useKernels(avxFmaAvailable() ? avxKernels() : scalarKernels()); }

    // A 10 ohm m block under 100 ohm m, on 1 m cells.
    JobFile forwardJob(const SurveyLayout& l) const {
        const GridAxes g = l.grid();
        JobFile job = test::surveyForwardJob(l, g, [](double x, double y, double z) {
            return x > 1.0 && x < 3.0 && y > 1.0 && y < 3.0 && z > 0.5 && z < 1.5 ? 10.0 : 100.0;
        });
        job.iterativeSolver = GetParam().iterative;
        job.iterativeMethod = GetParam().method;
        job.secondaryScheme = GetParam().secondary;
        return job;
    }
    static SurveyLayout layout(int nx, int ny) { return {.nx = nx, .ny = ny, .h = 1.0, .pad = 3}; }
};

// 8 x 5 electrodes: 39 of them carry current.
TEST_P(WorkerCount, ForwardDataHaveTheSameBits) {
    const JobFile job = forwardJob(layout(8, 5));
    const std::vector<double> one = forwardData(job, 1);
    ASSERT_EQ(one.size(), test::dataCountOf(job));
    for (int workers = 2; workers <= 8; ++workers) EXPECT_EQ(differing(forwardData(job, workers), one), 0u) << workers << " workers";
}

// 7 x 5 electrodes in one group: 35 sources, cut into 9, 9, 9 and 8 by four workers, 18 and 17 by
// two. The observed data are fixed; only the inversion's own solves run on the workers.
TEST_P(WorkerCount, InversionModelHasTheSameBits) {
    const SurveyLayout l = layout(7, 5);
    const JobFile fwd = forwardJob(l);
    JobFile job = test::surveyInversionJob(fwd, test::coreParameters(l, l.grid(), 1000), forwardData(fwd, 1), 100.0);
    job.inversion.maxIterations = 2;
    test::TempFolder folder;
    auto model = [&](int workers) {
        Engine e(job, workers, folder.path().string() + "/");
        InversionState inv;
        RunInversion(e.s, inv);
        return e.s.EngineModels[0];
    };
    const arararofdoubleM one = model(1);
    bool moved = false;
    for (const auto& plane : one)
        for (const auto& column : plane)
            for (double v : column) moved = moved || v != 100.0;
    ASSERT_TRUE(moved) << "the inversion left its start";
    for (int workers = 2; workers <= 8; ++workers) EXPECT_EQ(differing(model(workers), one), 0u) << workers << " workers";
}

INSTANTIATE_TEST_SUITE_P(Solvers, WorkerCount,
                         ::testing::Values(SolverCase{"ConjugateGradients", true, 0, false, false},
                                           SolverCase{"ConjugateGradientsScalar", true, 0, false, true},
                                           SolverCase{"ConjugateGradientsSecondary", true, 0, true, false},
                                           SolverCase{"BiCGStab", true, 1, false, false},
                                           // What a user gets without touching a setting.
                                           SolverCase{"DirectSecondary", false, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::engine
