// Runs jobs without a mesh through a quarvelin64 process that keeps the mesh of an earlier job, and
// the same jobs with their mesh through a new process: guards what the engine keeps between jobs
// against an earlier job that leaves it computing on stale values (element cells of another model
// shape, a grid rebuilt for another solver from adjusted depths, windows around an electrode's old
// node). A kept mesh must give the answers a new engine gives, and what an inversion alone sends
// must not reach the jobs after it.
#include "tests/support/engine_runner.h"
#include "tests/support/inversion_jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {
namespace {

void expectSameValues(const std::vector<double>& kept, const std::vector<double>& fresh, double tolerance) {
    ASSERT_EQ(kept.size(), fresh.size());
    ASSERT_FALSE(fresh.empty());
    for (std::size_t i = 0; i < fresh.size(); ++i)
        EXPECT_NEAR(kept[i], fresh[i], tolerance * std::fabs(fresh[i])) << "datum " << i;
}

JobFile withoutMesh(JobFile job) {
    job.fullInput = false;
    job.nodeGrid.clear();
    return job;
}

// The program's inner model: the core cells only, the padding given by A12 and A13.
JobCells innerCells(const JobCells& whole, std::size_t pad) {
    JobCells inner;
    for (std::size_t i = pad; i + pad < whole.size(); ++i) {
        auto& plane = inner.emplace_back();
        for (std::size_t j = pad; j + pad < whole[i].size(); ++j)
            plane.emplace_back(whole[i][j].begin(), whole[i][j].end() - static_cast<std::ptrdiff_t>(pad));
    }
    return inner;
}

const SurveyLayout kLayout{5, 4, 1.0, 0.5, 2.0, 3, 1.8, 3.0};
const auto kPad = static_cast<std::size_t>(kLayout.pad);

// A forward job of the small layout over a block, with the whole model and the padding given.
JobFile blockyJob() {
    const CellModel blocky = [](double x, double y, double z) { return x > 1 && x < 3 && y > 1 && z < 1.2 ? 20.0 : 100.0; };
    JobFile job = surveyForwardJob(kLayout, kLayout.grid(), blocky);
    job.lateralPadding = kLayout.pad;
    job.bottomPadding = kLayout.pad;
    return job;
}

// A forward job on the inner model, then a whole-model inversion ("Whole model inv") without the
// mesh: the elements must take their cells from the whole model now, as in a new engine.
TEST(KeptMesh, WholeModelInversionAfterAnInnerModelJob) {
    const SurveyLayout& layout = kLayout;
    const GridAxes g = layout.grid();
    const std::size_t pad = kPad;
    JobFile truth = blockyJob();

    EngineRunner fresh(QV_ENGINE_PATH);
    const std::vector<double> observed = fresh.run(truth).values;
    JobFile whole = surveyInversionJob(truth, coreParameters(layout, g, 1000), observed, 100.0);
    whole.inversion.maxIterations = 2;
    const InversionResult reference = fresh.runInversion(whole);

    EngineRunner kept(QV_ENGINE_PATH);
    JobFile inner = truth;
    inner.resistivityModel = innerCells(truth.resistivityModel, pad);
    (void)kept.run(inner);
    const InversionResult again = kept.runInversion(withoutMesh(whole));

    const std::size_t n = dataCountOf(whole);
    const InversionOutcome a = readInversionResult(again.bytes, n), b = readInversionResult(reference.bytes, n);
    ASSERT_TRUE(a.complete);
    ASSERT_TRUE(b.complete);
    expectSameValues(a.values, b.values, 1e-6);
    for (std::size_t i = 0; i < b.model.size(); ++i)
        for (std::size_t j = 0; j < b.model[i].size(); ++j)
            for (std::size_t k = 0; k < b.model[i][j].size(); ++k)
                ASSERT_NEAR(a.model[i][j][k], b.model[i][j][k], 1e-6 * b.model[i][j][k]) << i << " " << j << " " << k;

    // And back: the inner model on the kept whole-model cells.
    const std::vector<double> innerAgain = kept.run(withoutMesh(inner)).values;
    EngineRunner third(QV_ENGINE_PATH);
    expectSameValues(innerAgain, third.run(inner).values, 1e-6);
}

// A job without a mesh whose model was made for another mesh (one node line more along x) must be
// refused: the kept elements would take the cells their positions clamp to and answer far off.
TEST(KeptMesh, AModelOfAnotherShapeIsRefused) {
    JobFile first = blockyJob();
    first.resistivityModel = innerCells(first.resistivityModel, kPad);

    EngineRunner kept(QV_ENGINE_PATH);
    const std::vector<double> before = kept.run(first).values;
    JobFile other = withoutMesh(first);
    other.resistivityModel.push_back(other.resistivityModel.back());
    const std::string error = kept.runRefused(other);
    EXPECT_NE(error.find("does not fit the kept mesh"), std::string::npos) << error;
    // The engine serves on, and the job with its mesh is answered as before.
    expectSameValues(kept.run(first).values, before, 1e-6);
}

// A grid with a step of 1 m in the ground surface at x = 2.5: the columns beyond it have their top
// node levels stacked at the ground (the air squeezed to nothing), as the mesh builder sends them.
JobFile steppedGroundJob(bool iterative, int windowLevel) {
    const GridAxes g{paddedAxis(0.0, 5.0, 0.5, 3, 1.8), paddedAxis(0.0, 2.0, 0.5, 3, 1.8), depthAxis(3.0, 0.5, 3, 1.8)};
    const auto lowered = [&](std::size_t i) { return g.x[i] > 2.5; };
    JobFile job = gridJob(g, [](double x, double, double z) { return x > 1.5 && x < 3.5 && z < 1.5 ? 30.0 : 100.0; },
                          false, iterative, windowLevel);
    job.flatSurface = false;
    job.iterationLimit = 3000;
    job.solverTolerance = 1e-10;
    for (std::size_t i = 0; i < g.x.size(); ++i)
        for (std::size_t j = 0; j < g.y.size(); ++j)
            for (std::size_t k = 0; k < g.z.size(); ++k)
                if (lowered(i)) job.nodeGrid[i][j][k].z = std::max(g.z[k], 1.0);
    // Electrodes on the ground nodes along y = 1: at depth 0, then on the stacked column's ground
    // node (level 2, depth 1).
    for (int e = 0; e <= 10; ++e) {
        const double x = 0.5 * e;
        const std::size_t i = static_cast<std::size_t>(3 + e), j = 5, k = x > 2.5 ? 2 : 0;
        JobElectrode el;
        el.x = x;
        el.y = 1.0;
        el.depth = g.z[k];
        el.surface = el.depth;
        el.z = -el.depth;
        el.nodeWeights = {complex{static_cast<double>(g.node(i, j, k)), 1.0}};
        job.electrodes.push_back(el);
    }
    for (int a = 0; a + 3 <= 10; ++a) {
        JobSource src;
        src.a = a;
        src.b = a + 1;
        for (int m = a + 2; m + 1 <= 10 && m <= a + 5; ++m) src.data.push_back(datum(m, m + 1));
        job.sources.push_back(src);
    }
    return job;
}

TEST(KeptMesh, SolverChangeOnSteppedGroundGivesTheFreshAnswer) {
    for (const bool iterativeFirst : {false, true}) {
        SCOPED_TRACE(iterativeFirst ? "iterative, then direct" : "direct, then iterative");
        EngineRunner kept(QV_ENGINE_PATH);
        (void)kept.run(steppedGroundJob(iterativeFirst, 0));
        const JobFile changed = steppedGroundJob(!iterativeFirst, 0);
        const std::vector<double> again = kept.run(withoutMesh(changed)).values;
        EngineRunner fresh(QV_ENGINE_PATH);
        expectSameValues(again, fresh.run(changed).values, 1e-6);
    }
}

// Level-3 windows (total scheme): electrodes moved to other nodes in a job without a mesh get their
// windows around the new nodes. (The two move apart along y, so the centre of the current
// electrodes, which the kept boundary terms were built for, stays where it was.)
TEST(KeptMesh, MovedElectrodesTakeTheirWindowsAlong) {
    const JobFile first = steppedGroundJob(false, 3);
    JobFile moved = first;
    const GridAxes g{paddedAxis(0.0, 5.0, 0.5, 3, 1.8), paddedAxis(0.0, 2.0, 0.5, 3, 1.8), depthAxis(3.0, 0.5, 3, 1.8)};
    moved.electrodes[4].y = 1.5; // (2, 1) to the next node along y
    moved.electrodes[4].nodeWeights = {complex{static_cast<double>(g.node(7, 6, 0)), 1.0}};
    moved.electrodes[5].y = 0.5; // (2.5, 1) to the previous one
    moved.electrodes[5].nodeWeights = {complex{static_cast<double>(g.node(8, 4, 0)), 1.0}};
    EngineRunner kept(QV_ENGINE_PATH);
    (void)kept.run(first);
    const std::vector<double> again = kept.run(withoutMesh(moved)).values;
    EngineRunner fresh(QV_ENGINE_PATH);
    expectSameValues(again, fresh.run(moved).values, 1e-6);
}

// A line of eight electrodes 1 m apart on a uniform 100 ohm m ground, Wenner (a = 1, 2) and
// dipole-dipole (n = 1 .. 3) data with geometric factor 1, secondary scheme: the engine removes
// the half-space field analytically, so what it answers is the analytic response.
JobFile uniformLineJob(std::vector<Point>& at) {
    const GridAxes g{paddedAxis(-1.0, 8.0, 0.5, 6, 1.6), paddedAxis(-1.0, 1.0, 0.5, 6, 1.6), depthAxis(4.0, 0.5, 6, 1.6)};
    JobFile job = gridJob(g, [](double, double, double) { return 100.0; }, true, false);
    constexpr int n = 8;
    for (int e = 0; e < n; ++e) {
        at.push_back({static_cast<double>(e), 0.0, 0.0});
        job.electrodes.push_back(electrodeAt(g, e, 0.0, 0.0));
    }
    auto add = [&](int a, int b, int m, int nn) {
        if (std::max({a, b, m, nn}) >= n) return;
        JobSource src;
        src.a = a;
        src.b = b;
        src.data = {datum(m, nn)};
        job.sources.push_back(src);
    };
    for (int i = 0; i < n; ++i) {
        for (int a = 1; a <= 2; ++a) add(i, i + 3 * a, i + a, i + 2 * a);
        for (int k = 1; k <= 3; ++k) add(i, i + 1, i + 1 + k, i + 2 + k);
    }
    return job;
}

// Regression: the electrode groups of an inversion stayed in the engine and were checked in the
// forward job of a smaller survey after it ("electrode group 0: electrode 24 out of range"). After
// an inversion of the 20-electrode layout, the forward job of an eight-electrode line on its own
// mesh is answered, with the apparent resistivity of the uniform ground.
TEST(KeptMesh, AForwardJobOfASmallerSurveyAfterAnInversion) {
    // The scalar kernels take exact inverse distances: the primary field is then the analytic one
    // within float rounding.
    EngineRunner engine(QV_ENGINE_PATH, false, KernelPath::Scalar);
    JobFile truth = blockyJob();
    const std::vector<double> observed = engine.run(truth).values;
    JobFile inversion = surveyInversionJob(truth, coreParameters(kLayout, kLayout.grid(), 1000), observed, 100.0);
    inversion.inversion.maxIterations = 1;
    ASSERT_EQ(inversion.inversion.electrodeGroups[0].size(), 20u);
    const InversionResult inverted = engine.runInversion(inversion);
    ASSERT_TRUE(readInversionResult(inverted.bytes, dataCountOf(inversion)).complete);

    std::vector<Point> at;
    const JobFile line = uniformLineJob(at);
    const std::vector<double> values = engine.run(line).values;
    ASSERT_EQ(values.size(), line.sources.size());
    const auto unit = [](const Point& s, const Point& p) { return halfSpacePotential(1.0, s, p); };
    for (std::size_t i = 0; i < values.size(); ++i) {
        const JobSource& src = line.sources[i];
        const double k = 1.0 / fourPoint(unit, at, src.a, src.b, src.data[0].m, src.data[0].n);
        EXPECT_NEAR(values[i] * k, 100.0, 0.1) << "datum " << i;
    }
}

} // namespace
} // namespace qv::test
