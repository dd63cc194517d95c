// Guards the pieces between the solver and the data: the point-source vector and its start row, the
// potential at a receiver on one node or between nodes (exact for a 1/r field; signed-log average
// for mixed signs), the write-back of a window's solution, and the responses, apparent values and
// chargeabilities formed from the contributions.
#include "engine/forward/electrode_potentials.h"

#include "engine/frame/hex_grid.h"
#include "tests/engine/frame/grid_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::engine {
namespace {

EngineState smallGrid() {
    EngineState s = test::makeGrid(5, 4, 4, test::unitSpacing);
    s.NodeCount = 5 * 4 * 4;
    return s;
}

elec electrodeAt(double x, double y, double depth, arofcomplexM nodes) {
    elec e;
    e.X = x;
    e.Y = y;
    e.Depth = depth;
    e.NodeWeights = std::move(nodes);
    return e;
}

double node(const EngineState& s, int i, int j, int k) { return s.NodeGrid[i][j][k].node; }

TEST(SourceVector, UnitCurrentAtTheNodesAndTheFirstRowThatMayBeNonzero) {
    EngineState s = smallGrid();
    s.EngineElectrodes = {electrodeAt(1.5, 1, 0, {{node(s, 1, 1, 0), 0.5}, {node(s, 2, 1, 0), 0.5}})};
    fparoffloatM field(static_cast<std::size_t>(s.NodeCount), 3.0f);
    s.IterativeSolver = false;
    EXPECT_EQ(BuildSourceVector(s, 0, field.data()), node(s, 1, 1, 0) - 1);
    for (std::int64_t i = 0; i < s.NodeCount; ++i)
        EXPECT_EQ(field[i], i == node(s, 1, 1, 0) || i == node(s, 2, 1, 0) ? 0.5f : 0.0f);
    s.IterativeSolver = true;
    s.DiagonalScale.assign(static_cast<std::size_t>(s.NodeCount), 0.25f);
    EXPECT_EQ(BuildSourceVector(s, 0, field.data()), 10000000);
    EXPECT_EQ(field[static_cast<std::size_t>(node(s, 2, 1, 0))], 0.125f);
}

// A field c / r around the current electrode: r v is the same at every node, so the weighted
// geometric mean gives c / (distance between the electrodes) exactly.
TEST(ElectrodePotential, BetweenNodesFollowsTheOneOverRField) {
    EngineState s = smallGrid();
    s.EngineElectrodes = {electrodeAt(0.2, 0.3, 0.0, {{node(s, 0, 0, 0), 1.0}}),
                          electrodeAt(3.4, 2.5, 0.0,
                                      {{node(s, 3, 2, 0), 0.3}, {node(s, 4, 2, 0), 0.2}, {node(s, 3, 3, 0), 0.3},
                                       {node(s, 4, 3, 0), 0.2}})};
    fparoffloatM field(static_cast<std::size_t>(s.NodeCount));
    for (std::int64_t i = 0; i < s.NodeCount; ++i) field[i] = static_cast<float>(-2.0 / ElectrodeNodeDistance(s, 0, static_cast<std::int32_t>(i)));
    EXPECT_NEAR(ElectrodePotential(s, 0, 1, field.data()), -2.0 / ElectrodeDistance(s, 0, 1), 1e-6);
}

TEST(ElectrodePotential, OneNodeIsTheRawValue) {
    EngineState s = smallGrid();
    s.EngineElectrodes = {electrodeAt(0, 0, 0, {{node(s, 0, 0, 0), 1.0}}), electrodeAt(3, 2, 0, {{node(s, 3, 2, 0), 1.0}})};
    fparoffloatM field(static_cast<std::size_t>(s.NodeCount), 0.0f);
    field[static_cast<std::size_t>(node(s, 3, 2, 0))] = -0.75f;
    EXPECT_EQ(ElectrodePotential(s, 0, 1, field.data()), -0.75);
}

// Mixed signs (or one zero) switch to the signed-log average: with c = M / 2,
// y_k = sign(x_k) log10(1 + |x_k| / c), x_k = r_k v_k, and back with sign(S)(10^|S| - 1) c / d.
TEST(ElectrodePotential, MixedSignsAndZeroUseTheSignedLogAverage) {
    EngineState s = smallGrid();
    s.EngineElectrodes = {electrodeAt(0, 0, 0, {{node(s, 0, 0, 0), 1.0}}),
                          electrodeAt(2.25, 0, 0, {{node(s, 2, 0, 0), 0.75}, {node(s, 3, 0, 0), 0.25}})};
    for (const float second : {-0.1f, 0.0f}) {
        fparoffloatM field(static_cast<std::size_t>(s.NodeCount), 0.0f);
        field[static_cast<std::size_t>(node(s, 2, 0, 0))] = 0.4f;
        field[static_cast<std::size_t>(node(s, 3, 0, 0))] = second;
        const double c = 0.4f / 2.0;
        const double x0 = 2.0 * 0.4f, x1 = 3.0 * second;
        const double S = 0.75 * std::log10(1 + x0 / c) + 0.25 * (x1 < 0 ? -1 : 1) * std::log10(1 + std::fabs(x1) / c);
        EXPECT_NEAR(ElectrodePotential(s, 0, 1, field.data()), (std::pow(10.0, S) - 1) * c / 2.25, 1e-9) << second;
    }
}

TEST(WindowSolution, OnlyFreeNodesWithAGlobalNumberAreWritten) {
    elecdrec w;
    w.WindowNodes = {dpnode{4, 0, 0}, dpnode{5, -1, 1}, dpnode{-1, 1, 0}, dpnode{6, 2, 0}};
    fparoffloatM field(8, 1.0f);
    const float local[3] = {10.0f, 20.0f, 30.0f};
    CopyWindowSolution(w, field.data(), local);
    EXPECT_EQ(field, (fparoffloatM{1, 1, 1, 1, 10, 1, 30, 1}));
}

struct ResponseCase {
    const char* name;
    std::int32_t jobMode;
    bool signedData;
    std::int32_t b;          // B electrode of the source
    double contributionA, contributionB, k;
    double response, apparent;
};

class Responses : public ::testing::TestWithParam<ResponseCase> {};

TEST_P(Responses, FromTheContributions) {
    const ResponseCase& c = GetParam();
    EngineState s;
    s.JobMode = c.jobMode;
    s.SignedData = c.signedData;
    Source src;
    src.A = 0;
    src.B = c.b;
    datrec d;
    d.ContributionA = c.contributionA;
    d.ContributionB = c.contributionB;
    d.GeometricFactor = c.k;
    src.Data = {d};
    s.EngineSources = {src};
    ComputeDataResponses(s);
    EXPECT_DOUBLE_EQ(s.EngineSources[0].Data[0].Response, c.response);
    EXPECT_DOUBLE_EQ(s.EngineSources[0].Data[0].Apparent, c.apparent);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Responses,
    ::testing::Values(ResponseCase{"Dipole", 1, false, 1, 0.3, -0.1, -20.0, 0.2, 4.0},
                      ResponseCase{"PoleSourceIgnoresB", 1, false, -1, 0.3, 99.0, 10.0, 0.3, 3.0},
                      ResponseCase{"ZeroFactorCountsAsAHundredth", 1, false, -1, -2.0, 0.0, 0.0, -2.0, 0.02},
                      ResponseCase{"ZeroResponseOfAnInversion", 1, false, 1, 0.5, -0.5, 10.0, 1e-6, 1e-5},
                      ResponseCase{"ZeroResponseWithSignedData", 1, true, 1, 0.5, -0.5, 10.0, 0.0, 0.0},
                      ResponseCase{"ZeroResponseOfAForwardJob", 0, false, 1, 0.5, -0.5, 10.0, 0.0, 0.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Responses, ChargeabilityFromTheIpAndDcResponses) {
    EngineState s;
    s.DataKind = 1;
    Source src;
    src.A = 0;
    src.B = 1;
    datrec d;
    d.Response = 0.9; // the resistivity pass's response, kept in the datum
    d.ContributionA = 0.6;
    d.ContributionB = 0.4;
    datrec zero = d;
    zero.ContributionB = -0.6;
    src.Data = {d, zero};
    s.EngineSources = {src};
    ComputeDataResponses(s);
    EXPECT_DOUBLE_EQ(s.EngineSources[0].Data[0].IpResponse, 1.0);
    EXPECT_NEAR(s.EngineSources[0].Data[0].Chargeability, 10.0, 1e-12);
    EXPECT_EQ(s.EngineSources[0].Data[1].Chargeability, 0.0);
    EXPECT_EQ(s.EngineSources[0].Data[0].Response, 0.9);
}

} // namespace
} // namespace qv::engine
