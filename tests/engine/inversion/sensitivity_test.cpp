// Guards the sensitivity step against entries that differ from the reciprocity sum over a
// parameter's elements (wrong fields, signs, pole sources or receivers, skipped or doubled
// elements and sources), the two schemes disagreeing, results that change with the number of
// workers, and Jacobian shapes and offsets of joint runs.
#include "engine/inversion/sensitivity.h"

#include "engine/frame/job_reader.h"
#include "engine/frame/setup_steps.h"
#include "engine/frame/worker_pool.h"
#include "engine/inversion/model_parameters.h"
#include "tests/engine/frame/grid_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qv::engine {
namespace {

// The field of a unit current at electrode e, a smooth made-up function of the node.
float fieldValue(int electrode, int node) {
    return static_cast<float>(std::sin(0.37 * node + 1.3 * electrode) + 0.2 * std::cos(0.11 * node * (electrode + 1)));
}

Source source(std::int32_t a, std::int32_t b, std::vector<std::array<std::int32_t, 2>> receivers) {
    Source src;
    src.A = a;
    src.B = b;
    for (const auto& r : receivers) {
        datrec d;
        d.M = r[0];
        d.N = r[1];
        src.Data.push_back(d);
    }
    return src;
}

class Sensitivity : public ::testing::Test {
protected:
    // A 3 x 3 x 2 element grid; parameters of two or three cells, one cell not inverted, one
    // element of zero size; two electrode groups.
    void SetUp() override {
        s = test::makeGrid(4, 4, 3, test::unitSpacing);
        BuildElementMatrices(s);
        s.GridElements[4].Size = 0.0;
        s.JobMode = 1;
        s.JointRun = false;
        s.ParameterMap.assign(3, ararofintM(3, arofintM(2, -1)));
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                for (int k = 0; k < 2; ++k) s.ParameterMap[i][j][k] = i == 2 && j == 2 && k == 1 ? -1 : (i * 3 + j) / 2;
        BuildParamCells(s, inv);
        ElementParamIndex(s, inv);
        s.EngineElectrodes.resize(5);
        s.ElectrodeGroups = {{0, 1, 2, 3}, {3, 4, 1, 2}};
        s.EngineSources = {source(0, 1, {{2, 3}, {3, -1}}), source(2, -1, {{0, 1}, {1, -1}}),
                           source(4, 3, {{1, 2}, {2, -1}}), source(3, 1, {{2, -1}})};
    }
    // Runs the passes with `workers` workers; WindowLevel 2 makes the job reader choose the
    // per-electrode scheme.
    ipararoffloatM run(int workers, bool perElectrode) {
        WorkerPool pool(workers);
        s.Pool = workers > 0 ? &pool : nullptr;
        s.WindowLevel = perElectrode ? 2 : 0;
        PrepareInversionData(s);
        s.DataCount = 7;
        AllocSensitivity(s, inv);
        s.Solutions.assign(4, fparoffloatM(static_cast<std::size_t>(s.NodeCount)));
        for (std::size_t g = 0; g < s.ElectrodeGroups.size(); ++g) {
            s.CurrentGroup = static_cast<std::int32_t>(g);
            for (std::size_t p = 0; p < s.ElectrodeGroups[g].size(); ++p)
                for (int node = 0; node < s.NodeCount; ++node)
                    s.Solutions[p][static_cast<std::size_t>(node)] = fieldValue(s.ElectrodeGroups[g][p], node);
            ComputeSensitivity(s, inv);
        }
        s.Pool = nullptr;
        return s.Jacobian;
    }
    // -sum over the parameter's elements of (u_M - u_N)^T K (u_A - u_B), in double.
    std::vector<std::vector<double>> expected() const {
        std::vector<std::vector<double>> J(static_cast<std::size_t>(s.ParameterCount), std::vector<double>(7, 0.0));
        for (std::size_t e = 0; e < s.GridElements.size(); ++e) {
            const element& el = s.GridElements[e];
            const std::int32_t p = s.ParameterMap[el.Cell[0]][el.Cell[1]][el.Cell[2]];
            if (p < 0 || el.Size < 1e-6) continue;
            auto u = [&](int electrode, int a) { return electrode < 0 ? 0.0 : double(fieldValue(electrode, el.Nodes[a])); };
            int row = 0;
            for (const Source& src : s.EngineSources)
                for (const datrec& d : src.Data) {
                    double sum = 0.0;
                    for (int r = 0; r < 8; ++r)
                        for (int c = 0; c < 8; ++c)
                            sum += (u(d.M, r) - u(d.N, r)) * el.Matrix[r * 8 + c] * (u(src.A, c) - u(src.B, c));
                    J[p][row++] -= sum;
                }
        }
        return J;
    }
    EngineState s;
    InversionState inv;
};

TEST_F(Sensitivity, BothSchemesGiveTheReciprocitySum) {
    const auto truth = expected();
    for (bool perElectrode : {false, true}) {
        SCOPED_TRACE(perElectrode);
        const ipararoffloatM J = run(3, perElectrode);
        ASSERT_EQ(J.size(), static_cast<std::size_t>(s.ParameterCount));
        for (std::size_t p = 0; p < J.size(); ++p)
            for (std::size_t d = 0; d < 7; ++d)
                EXPECT_NEAR(J[p][d], truth[p][d], 1e-5 * (1.0 + std::fabs(truth[p][d]))) << p << " " << d;
    }
}

TEST_F(Sensitivity, SameBitsForAnyNumberOfWorkers) {
    for (bool perElectrode : {false, true}) {
        const ipararoffloatM one = run(0, perElectrode);
        for (int workers : {1, 2, 8}) EXPECT_EQ(run(workers, perElectrode), one) << workers;
    }
}

TEST_F(Sensitivity, RefusesAGroupWithoutAReceiver) {
    s.ElectrodeGroups = {{0, 1, 2}, {3, 4, 1, 2}}; // source 0 measures at electrode 3 in group 0
    EXPECT_THROW(run(2, false), InversionError);
}

TEST(SensitivityShape, JointRunsBlocksAndOffsets) {
    struct Case {
        bool reduced;
        std::size_t length;
        std::int32_t dataOffset;
    };
    for (const Case& c : {Case{false, 10, 5}, Case{true, 5, 0}}) {
        EngineState s;
        InversionState inv;
        s.JointRun = true;
        s.JointBlocks = c.reduced;
        s.ParameterCount = 3;
        s.DataCount = 5;
        AllocSensitivity(s, inv);
        ASSERT_EQ(s.Jacobian.size(), 6u);
        EXPECT_EQ(s.Jacobian[5].size(), c.length);
        EXPECT_EQ(s.JacobianRowOffset, 0);
        s.Jacobian[0][1] = 4.0f;
        s.DataKind = 1; // the chargeability pass sizes but keeps the resistivity block
        AllocSensitivity(s, inv);
        EXPECT_EQ(s.Jacobian[0][1], 4.0f);
        EXPECT_EQ(s.JacobianRowOffset, 3);
        EXPECT_EQ(s.JacobianColumnOffset, c.dataOffset);
        s.DataKind = 0;
        AllocSensitivity(s, inv); // the resistivity pass clears
        EXPECT_EQ(s.Jacobian[0][1], 0.0f);
    }
}

} // namespace
} // namespace qv::engine
