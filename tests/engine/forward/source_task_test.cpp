// Guards the source task: each source position solved into the right vector (per worker in a
// forward job, per position in an inversion, the block path of the direct solver), the
// primary field added back in the secondary scheme, and the contributions written to the data of
// the sources that use the electrode (the sink sign of B, pole receivers).
#include "engine/forward/source_task.h"

#include "engine/forward/system_assembly.h"
#include "engine/frame/calculation.h"
#include "engine/frame/worker_pool.h"
#include "forward_fixture.h"

#include <gtest/gtest.h>

namespace qv::engine {
namespace {

// Point sources at the electrodes' nodes; potentials read at the nodes; a primary field of 1.
class PointSteps : public SourceSteps {
public:
    std::int32_t node(const EngineState& s, std::int32_t e) const {
        return static_cast<std::int32_t>(s.EngineElectrodes[static_cast<std::size_t>(e)].NodeWeights[0].re);
    }
    void ComputeSourceTerm(const EngineState& s, std::int32_t e, float* primary, float* x) override {
        std::fill(primary, primary + s.NodeCount, 1.0f);
        BuildSourceVector(s, e, x);
    }
    void ComputeSourceTerms4(const EngineState& s, const std::int32_t e[4], float* const primary[4], float* const x[4]) override {
        for (int q = 0; q < 4; ++q) ComputeSourceTerm(s, e[q], primary[q], x[q]);
    }
    std::int64_t BuildSourceVector(const EngineState& s, std::int32_t e, float* x) override {
        std::fill(x, x + s.NodeCount, 0.0f);
        x[node(s, e)] = 1.0f;
        return node(s, e);
    }
    void BuildWindowSystem(const EngineState&, const elecdrec&, const float*, float*, float*) override {}
    void CopyWindowSolution(const EngineState&, const elecdrec&, float*, const float*) override {}
    double ElectrodePotential(const EngineState& s, std::int32_t, std::int32_t m, const float* x) override {
        return x[node(s, m)];
    }
    // The primary field of 1 taken at the receiver, as the secondary scheme does.
    double SecondaryElectrodePotential(const EngineState& s, std::int32_t, std::int32_t m, const float* x) override {
        return 1.0 + x[node(s, m)];
    }
};

EngineState sourceScenario(int jobMode, bool secondary) {
    EngineState s = test::forwardGrid(7, 6, 6, false, 1.3);
    s.JobMode = jobMode;
    s.SecondaryScheme = secondary;
    AssembleSystem(s);
    s.EngineElectrodes.resize(10);
    for (int e = 0; e < 10; ++e)
        s.EngineElectrodes[e].NodeWeights = {{double(s.NodeGrid[1 + e % 5][1 + e / 5][0].node), 1.0}};
    Source a;
    a.A = 0;
    a.B = 1;
    datrec d1;
    d1.M = 2;
    d1.N = 3;
    datrec d2;
    d2.M = 4; // pole receiver
    a.Data = {d1, d2};
    Source b;
    b.A = 5;
    b.Data = {d1};
    s.EngineSources = {a, b};
    s.SourceList = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    s.ElectrodeGroups = {s.SourceList};
    s.CurrentGroup = 0;
    for (Source& src : s.EngineSources) src.Group = 0;
    return s;
}

fparoffloatM directField(EngineState& s, PointSteps& steps, std::int32_t e) {
    fparoffloatM x(static_cast<std::size_t>(s.NodeCount));
    steps.BuildSourceVector(s, e, x.data());
    SolveBand(test::bandOf(s), x.data());
    return x;
}

TEST(SourceTask, ForwardJobWritesTheContributionsOfEverySourceUsingTheElectrode) {
    for (bool secondary : {false, true}) {
        EngineState s = sourceScenario(0, secondary);
        WorkerPool pool(4);
        s.Pool = &pool;
        s.Solutions.assign(4, fparoffloatM(static_cast<std::size_t>(s.NodeCount)));
        PointSteps steps;
        testing::internal::CaptureStdout();
        SolveSourceList(s, steps);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("[[step] "), std::string::npos);
        const float shift = secondary ? 1.0f : 0.0f; // the primary field adds to every potential
        const fparoffloatM fa = directField(s, steps, 0), fb = directField(s, steps, 1), f5 = directField(s, steps, 5);
        auto at = [&](const fparoffloatM& f, int e) { return double(f[steps.node(s, e)]) + shift; };
        const datrec& d1 = s.EngineSources[0].Data[0];
        EXPECT_NEAR(d1.ContributionA, at(fa, 2) - at(fa, 3), 1e-6);
        EXPECT_NEAR(d1.ContributionB, at(fb, 3) - at(fb, 2), 1e-6);
        const datrec& d2 = s.EngineSources[0].Data[1];
        EXPECT_NEAR(d2.ContributionA, at(fa, 4), 1e-6);
        EXPECT_NEAR(d2.ContributionB, -at(fb, 4), 1e-6);
        EXPECT_NEAR(s.EngineSources[1].Data[0].ContributionA, at(f5, 2) - at(f5, 3), 1e-6);
    }
}

TEST(SourceTask, InversionKeepsOneSolutionPerPositionThroughTheBlockPath) {
    for (bool secondary : {false, true}) {
        SCOPED_TRACE(secondary);
        EngineState s = sourceScenario(1, secondary);
        WorkerPool pool(1); // one piece of ten positions: a full block, then one of two
        s.Pool = &pool;
        s.Solutions.assign(10, fparoffloatM(static_cast<std::size_t>(s.NodeCount)));
        PointSteps steps;
        SolveSourceList(s, steps);
        // Under the secondary scheme the position keeps the total field: the primary one (1) added.
        const float shift = secondary ? 1.0f : 0.0f;
        for (std::int32_t p = 0; p < 10; ++p) {
            const fparoffloatM want = directField(s, steps, p);
            double largest = 0;
            for (float v : want) largest = std::max(largest, double(std::fabs(v)));
            for (std::int64_t i = 0; i < s.NodeCount; ++i)
                ASSERT_NEAR(s.Solutions[p][i], want[i] + shift, 1e-6 * (largest + 1)) << p;
        }
        // The data take the secondary field and the primary potential at the receiver once.
        const fparoffloatM fa = directField(s, steps, 0);
        EXPECT_NEAR(s.EngineSources[0].Data[0].ContributionA, double(fa[steps.node(s, 2)]) - fa[steps.node(s, 3)], 1e-6);
        EXPECT_NEAR(s.EngineSources[0].Data[1].ContributionA, double(fa[steps.node(s, 4)]) + shift, 1e-6);
    }
}

} // namespace
} // namespace qv::engine
