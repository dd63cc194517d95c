// Guards the forward and sensitivity pass against sensitivities that are not the derivatives of
// the forward responses (checked against finite differences and against the scaling law of a
// homogeneous model, sum_p dlnR/dln rho_p = 1), the two schemes disagreeing, results that change
// with the number of workers, and a joint run that misplaces its chargeability block or leaves the
// data kind switched.
#include "engine/inversion/forward_pass.h"

#include "engine/frame/job_reader.h"
#include "engine/frame/worker_pool.h"
#include "engine/inversion/data_misfit.h"
#include "engine/inversion/model_parameters.h"
#include "tests/support/forward_jobs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace qv::engine {
namespace {

using qv::test::GridAxes;

// Six surface electrodes on nodes at x = 0..5 over a padded grid; two electrode groups, the first
// with more sources than current electrodes (solved per electrode), the second per source.
struct Survey {
    GridAxes g{test::paddedAxis(0.0, 5.0, 1.0, 4, 1.6), test::paddedAxis(-1.0, 1.0, 1.0, 4, 1.6),
               test::depthAxis(3.0, 0.5, 4, 1.6)};
    std::size_t cx() const { return g.x.size() - 1; }
    std::size_t cy() const { return g.y.size() - 1; }
    std::size_t cz() const { return g.z.size() - 1; }

    JobFile job(const std::function<std::int32_t(std::size_t, std::size_t, std::size_t)>& param, bool joint) const {
        JobFile j = test::gridJob(g, [](double, double, double) { return 100.0; }, false, false);
        j.jobMode = 1;
        for (int x = 0; x <= 5; ++x) j.electrodes.push_back(test::electrodeAt(g, x, 0.0, 0.0));
        auto source = [](std::int32_t a, std::int32_t b, std::vector<JobDatum> data) {
            JobSource s;
            s.a = a;
            s.b = b;
            s.data = std::move(data);
            return s;
        };
        j.sources = {source(0, 1, {test::datum(2, 3), test::datum(3, -1)}), source(0, -1, {test::datum(2, 3)}),
                     source(1, -1, {test::datum(3, 2), test::datum(2, -1)}), source(5, 4, {test::datum(3, 2), test::datum(2, -1)})};
        j.inversion.electrodeGroups = {{0, 1, 2, 3}, {4, 5, 2, 3}};
        j.inversion.cellGroups.assign(cx(), std::vector<std::vector<std::int32_t>>(cy(), std::vector<std::int32_t>(cz())));
        for (std::size_t i = 0; i < cx(); ++i)
            for (std::size_t jj = 0; jj < cy(); ++jj)
                for (std::size_t k = 0; k < cz(); ++k) j.inversion.cellGroups[i][jj][k] = param(i, jj, k);
        j.inversion.jointRun = joint;
        j.inversion.linLogChargeability = 1.0;
        if (joint) {
            j.chargeabilityModel = test::filledLike(j.resistivityModel, 5.0);
            for (auto& src : j.sources)
                for (auto& d : src.data) {
                    d.observedIp = 5.0;
                    d.useIp = true;
                    d.ipWeight = 1.0;
                }
        }
        return j;
    }
    std::size_t cellOf(const std::vector<double>& axis, double v) const {
        std::size_t i = 0;
        while (i + 2 < axis.size() && axis[i + 1] <= v) ++i;
        return i;
    }
};

std::int32_t everyCell(const Survey& v, std::size_t i, std::size_t j, std::size_t k) {
    return static_cast<std::int32_t>((i * v.cy() + j) * v.cz() + k);
}

class ForwardPass : public ::testing::Test {
protected:
    void load(const JobFile& job, int workers) {
        pool = std::make_unique<WorkerPool>(workers);
        s = EngineState{};
        inv = InversionState{};
        s.Pool = pool.get();
        s.CoreCount = workers;
        s.SolveWorkspaces.resize(static_cast<std::size_t>(workers));
        PrepareJob(s, ReadJobItems(s, encodeJob(job)));
        BuildParamCells(s, inv);
        ElementParamIndex(s, inv);
        InitDataWeights(s, inv);
    }
    std::vector<double> responses() const {
        std::vector<double> r;
        for (const Source& src : s.EngineSources)
            for (const datrec& d : src.Data) r.push_back(d.Response);
        return r;
    }
    Survey survey;
    std::unique_ptr<WorkerPool> pool;
    EngineState s;
    InversionState inv;
};

TEST_F(ForwardPass, HomogeneousModelScalesWithResistivity) {
    load(survey.job([&](std::size_t i, std::size_t j, std::size_t k) { return everyCell(survey, i, j, k); }, false), 4);
    ForwardAndSensitivity(s, inv, true);
    EXPECT_FALSE(inv.SensitivityWanted);
    inv.IterationNo = 1;
    TransformDataAndJacobian(s, inv); // raw x (1/R) x (-1/rho): dlnR/dln rho_p
    for (std::int32_t d = 0; d < s.DataCount; ++d) {
        double sum = 0.0;
        for (const auto& column : s.Jacobian) sum += column[static_cast<std::size_t>(d)];
        EXPECT_NEAR(sum, 1.0, 1e-4) << "datum " << d; // float32 solves: about 3e-5 here
    }
}

TEST_F(ForwardPass, SensitivityMatchesCentralDifference) {
    // Parameters of one cell under the electrodes (down to 1.5 m), the rest one background block.
    const std::size_t i0 = survey.cellOf(survey.g.x, 0.0), j0 = survey.cellOf(survey.g.y, 0.0);
    auto param = [&](std::size_t i, std::size_t j, std::size_t k) -> std::int32_t {
        const bool near = i >= i0 && i < i0 + 5 && j + 1 >= j0 && j <= j0 && survey.g.z[k] < 1.5;
        return near ? static_cast<std::int32_t>(1 + ((i - i0) * 2 + (j + 1 - j0)) * 3 + k) : 0;
    };
    load(survey.job(param, false), 4);
    ForwardAndSensitivity(s, inv, true);
    const ipararoffloatM J = s.Jacobian;
    auto& model = s.EngineModels[0];
    const double h = 0.01;
    int compared = 0;
    for (std::int32_t p = 1; p < s.ParameterCount; p += 4) {
        auto setCells = [&](double rho) {
            for (const CellIndex& c : inv.ParamCells[static_cast<std::size_t>(p)]) model[c[0]][c[1]][c[2]] = rho;
        };
        setCells(100.0 * (1 + h));
        ForwardAndSensitivity(s, inv, false);
        const auto up = responses();
        setCells(100.0 * (1 - h));
        ForwardAndSensitivity(s, inv, false);
        const auto down = responses();
        setCells(100.0);
        const double dSigma = 1.0 / (100.0 * (1 + h)) - 1.0 / (100.0 * (1 - h));
        for (std::size_t d = 0; d < up.size(); ++d) {
            double largest = 0.0;
            for (const auto& column : J) largest = std::max(largest, std::fabs(double(column[d])));
            const double sensitivity = J[static_cast<std::size_t>(p)][d];
            if (std::fabs(sensitivity) < 0.05 * largest) continue; // small: a difference of noise
            EXPECT_NEAR((up[d] - down[d]) / dSigma / sensitivity, 1.0, 0.02) << "parameter " << p << ", datum " << d;
            ++compared;
        }
    }
    EXPECT_GT(compared, 10);
    EXPECT_EQ(s.Jacobian, J); // passes without sensitivities leave them alone
}

// |a - b| <= tolerance x the largest entry of b's column, entry by entry.
void expectClose(const ipararoffloatM& a, const ipararoffloatM& b, float tolerance) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t p = 0; p < b.size(); ++p) {
        float largest = 0.0f;
        for (float v : b[p]) largest = std::max(largest, std::fabs(v));
        for (std::size_t d = 0; d < b[p].size(); ++d)
            EXPECT_NEAR(a[p][d], b[p][d], tolerance * largest) << "parameter " << p << ", datum " << d;
    }
}

TEST_F(ForwardPass, SchemesAndWorkerCountsAgree) {
    const JobFile job = survey.job([&](std::size_t i, std::size_t j, std::size_t k) { return everyCell(survey, i, j, k); }, false);
    const int all = static_cast<int>(std::max(2u, std::thread::hardware_concurrency()));
    load(job, all);
    ASSERT_FALSE(s.PositionSources[0].empty()); // group 0 is solved per electrode
    ASSERT_TRUE(s.PositionSources[1].empty());
    ForwardAndSensitivity(s, inv, true);
    const ipararoffloatM reference = s.Jacobian;
    const auto responsesAll = responses();

    // Two workers take the groups' four electrodes one per item, as all workers do: same bits.
    load(job, 2);
    ForwardAndSensitivity(s, inv, true);
    EXPECT_EQ(responses(), responsesAll);
    EXPECT_EQ(s.Jacobian, reference);

    // One worker takes four electrodes in one item and solves them together (groups of four of
    // the direct solver), which rounds the fields differently; the sensitivities still agree.
    load(job, 1);
    ForwardAndSensitivity(s, inv, true);
    expectClose(s.Jacobian, reference, 1e-4f);

    // The same group per source: its sources and no per-electrode lists.
    load(job, all);
    s.PositionSources[0].clear();
    s.GroupSolves[0].clear();
    for (std::size_t i = 0; i < s.EngineSources.size(); ++i)
        if (s.EngineSources[i].Group == 0) s.GroupSolves[0].push_back(static_cast<std::int32_t>(i));
    ForwardAndSensitivity(s, inv, true);
    EXPECT_EQ(responses(), responsesAll);
    // Per electrode, K u_A and K u_B meet the receiver fields apart and cancel in float32.
    expectClose(s.Jacobian, reference, 1e-4f);
}

TEST_F(ForwardPass, JointRunAddsTheChargeabilityBlock) {
    load(survey.job([&](std::size_t i, std::size_t j, std::size_t k) { return everyCell(survey, i, j, k); }, true), 2);
    ForwardAndSensitivity(s, inv, true);
    EXPECT_EQ(s.DataKind, 0);
    const auto P = static_cast<std::size_t>(s.ParameterCount), D = static_cast<std::size_t>(s.DataCount);
    ASSERT_EQ(s.Jacobian.size(), 2 * P);
    ASSERT_EQ(s.Jacobian[0].size(), 2 * D);
    // A homogeneous conductivity sigma gives sum_p sigma J_p = -V for each kind's own block; the
    // cross blocks stay empty.
    const double sigmaDc = 1.0 / 100.0, sigmaIp = 0.95 / 100.0;
    std::size_t row = 0;
    for (const Source& src : s.EngineSources)
        for (const datrec& d : src.Data) {
            double dc = 0.0, ip = 0.0, cross = 0.0;
            for (std::size_t p = 0; p < P; ++p) {
                dc += s.Jacobian[p][row];
                ip += s.Jacobian[P + p][D + row];
                cross += std::fabs(s.Jacobian[p][D + row]) + std::fabs(s.Jacobian[P + p][row]);
            }
            EXPECT_NEAR(dc * sigmaDc / -d.Response, 1.0, 2e-4);
            EXPECT_NEAR(ip * sigmaIp / -d.IpResponse, 1.0, 2e-4);
            EXPECT_NEAR(d.Chargeability, 5.0, 1e-3);
            EXPECT_EQ(cross, 0.0);
            ++row;
        }
}

} // namespace
} // namespace qv::engine
