// Guards the job writer against items out of order or misencoded, a wrong node numbering, wrong
// electrode node lists (snapping at 0.99), water layers and whole-model widening that do not reach
// the file or stay in the model, a job the engine's reader refuses, and an electrode outside the
// mesh going unnoticed. Every file is read back by the engine's own job reader.
#include "enginelink/job_writer.h"

#include "common/atomic_file.h"
#include "common/job_file.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/job_reader.h"
#include "job_fixture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::JobFixture;
using test::makeJobFixture;

// Items a 3-level array of `scalar`-item elements takes: counts plus elements.
std::size_t arrayItems(std::size_t a, std::size_t b, std::size_t c, std::size_t perElement) {
    return a == 0 ? 1 : 1 + a * (1 + b * (1 + c * perElement));
}

// The item at `index` of the file, for the few items the engine reads past without keeping.
double itemAt(const std::vector<std::uint8_t>& bytes, std::size_t index) {
    double v = 0.0;
    if (8 * index + 8 <= bytes.size()) std::memcpy(&v, bytes.data() + 8 * index, 8); // little-endian host
    return v;
}

// ---- Fixture runs: every job written is read back by the engine's own job reader ----

struct Written {
    JobWriteResult result;
    SentJob sent;
    std::vector<std::uint8_t> bytes;
    engine::JobRequest request;
};

/// Writes the job and reads it into `state` (which keeps the mesh between jobs, as a running
/// engine does) with the engine's reader; a job it refuses fails the test.
Written writeJob(JobFixture& f, int mode, engine::EngineState& state) {
    QTemporaryDir dir;
    Written w;
    const std::string path = dir.filePath("calc64.bi1").toStdString();
    JobInputs in = CalculationInputs(f);
    w.result = WriteCalcJob(path, mode, in, w.sent);
    if (w.result.ok) {
        EXPECT_TRUE(readWholeFile(path, w.bytes));
        try {
            w.request = engine::ReadJobItems(state, w.bytes);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the engine's reader refused the job: " << e.what();
        }
    }
    return w;
}

// The engine's set-up must take the job as well.
void expectEngineAccepts(engine::EngineState& state, const Written& w) {
    try {
        engine::PrepareJob(state, w.request);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "engine refused the job: " << e.what();
    }
}

long nodeNumberIJK(int i, int j, int k, int nj, int nk) { return (static_cast<long>(i) * nj + j) * nk + k; }

TEST(JobWriter, ForwardJobWithFullInputItemByItem) {
    JobFixture f = makeJobFixture(7, 6, 5);
    engine::EngineState e;
    const Written w = writeJob(f, 0, e);
    ASSERT_TRUE(w.result.ok) << w.result.message;

    EXPECT_EQ(e.JobMode, 0);
    EXPECT_TRUE(e.SecondaryScheme); // the start value
    EXPECT_FALSE(w.request.IterativeSolver);
    EXPECT_EQ(e.IterativeMethod, 0);
    EXPECT_EQ(e.IterationLimit, 100);
    EXPECT_EQ(e.SolverTolerance, 1e-8);
    EXPECT_EQ(itemAt(w.bytes, 6), 0.0); // A7
    EXPECT_EQ(e.WindowLevel, 0);
    EXPECT_TRUE(e.FlatSurface);
    EXPECT_EQ(e.DataKind, 0);
    EXPECT_TRUE(e.NewMeshFlag);
    EXPECT_EQ(e.LateralPadding, 1); // (7 - 1 - 4) / 2
    EXPECT_EQ(e.BottomPadding, 1);  // (5 - 1) - 3
    const auto& res = e.EngineModels[0];
    ASSERT_EQ(res.size(), 4u);
    ASSERT_EQ(res[0].size(), 3u);
    ASSERT_EQ(res[0][0].size(), 3u);
    EXPECT_EQ(res[0][0][0], 50.0);
    EXPECT_EQ(res[3][2][2], 200.0);
    EXPECT_EQ(res[1][1][1], 100.0);
    EXPECT_EQ(e.EngineModels[1][2][1][0], 5.0);
    EXPECT_FALSE(e.SignedData);

    ASSERT_EQ(e.EngineSources.size(), 2u);
    EXPECT_EQ(e.EngineSources[0].A, 0);
    EXPECT_EQ(e.EngineSources[0].B, 1);
    ASSERT_EQ(e.EngineSources[0].Data.size(), 2u);
    const engine::datrec& d0 = e.EngineSources[0].Data[0];
    EXPECT_EQ(d0.M, 2);
    EXPECT_EQ(d0.N, 3);
    EXPECT_EQ(d0.Observed, 1.5);
    EXPECT_EQ(d0.Response, 1.25);
    EXPECT_EQ(d0.ObservedIp, 3.0);
    EXPECT_TRUE(d0.UseDc);
    EXPECT_TRUE(d0.UseIp);
    EXPECT_EQ(d0.Weight, 1.0);
    EXPECT_EQ(d0.IpWeight, 0.5);
    EXPECT_EQ(d0.GeometricFactor, 12.5);
    EXPECT_EQ(e.EngineSources[0].Data[1].Response, NoValue); // the marker passes unchanged
    EXPECT_EQ(e.EngineSources[1].A, 2);
    EXPECT_EQ(e.EngineSources[1].B, -1);
    EXPECT_EQ(e.EngineSources[1].Data[0].N, -1);
    EXPECT_EQ(e.EngineSources[1].Data[0].Observed, NoValue);

    // The node grid starts at x = y = 0, so the engine's mesh origin shifts nothing.
    ASSERT_EQ(e.EngineElectrodes.size(), 6u);
    const engine::elec& e0 = e.EngineElectrodes[0];
    EXPECT_EQ(e0.X, 1.0);
    EXPECT_EQ(e0.Y, 1.0);
    EXPECT_EQ(e0.Unused[1], 3);
    EXPECT_EQ(e0.Unused[2], 0);
    EXPECT_EQ(e0.Remote, RemoteOrdinary);
    // On a node: the single pair (number of node (1, 1, 0), 1.0); i, j, k order (i is longest).
    ASSERT_EQ(e0.NodeWeights.size(), 1u);
    EXPECT_EQ(e0.NodeWeights[0].re, nodeNumberIJK(1, 1, 0, 6, 5));
    EXPECT_EQ(e0.NodeWeights[0].im, 1.0);
    EXPECT_EQ(e0.Unused[0], 7); // snapped: keeps its earlier cell
    // Buried at 0.005 below node (2, 2, 0): weight 0.995 snaps to that node. The engine places it
    // by its depth item, which carries the program's z.
    const engine::elec& e4 = e.EngineElectrodes[4];
    EXPECT_EQ(e4.Depth, 0.005);
    EXPECT_EQ(e4.Z, -0.005);
    ASSERT_EQ(e4.NodeWeights.size(), 1u);
    EXPECT_EQ(e4.NodeWeights[0].re, nodeNumberIJK(2, 2, 0, 6, 5));
    EXPECT_EQ(e4.NodeWeights[0].im, 1.0);
    // Buried at 0.01 below node (3, 2, 0): a largest weight of 0.99 keeps both pairs, and the
    // electrode's cell is that of its first node: 3 * Hj * Hk + 2 * Hk + 0 with Hj = 5, Hk = 4.
    const engine::elec& e5 = e.EngineElectrodes[5];
    ASSERT_EQ(e5.NodeWeights.size(), 2u);
    EXPECT_EQ(e5.NodeWeights[0].re, nodeNumberIJK(3, 2, 0, 6, 5));
    EXPECT_DOUBLE_EQ(e5.NodeWeights[0].im, 0.99);
    EXPECT_EQ(e5.NodeWeights[1].re, nodeNumberIJK(3, 2, 1, 6, 5));
    EXPECT_DOUBLE_EQ(e5.NodeWeights[1].im, 0.01);
    EXPECT_EQ(e5.Unused[0], 3 * 5 * 4 + 2 * 4 + 0);
    const arofcomplexM e5Pairs = e5.NodeWeights;

    ASSERT_EQ(e.NodeGrid.size(), 7u);
    ASSERT_EQ(e.NodeGrid[0].size(), 6u);
    ASSERT_EQ(e.NodeGrid[0][0].size(), 5u);
    for (int i = 0; i < 7; ++i)
        for (int jj = 0; jj < 6; ++jj)
            for (int k = 0; k < 5; ++k) {
                const float3d& n = e.NodeGrid[i][jj][k];
                ASSERT_EQ(n.node, nodeNumberIJK(i, jj, k, 6, 5));
                ASSERT_EQ(n.x, i);
                ASSERT_EQ(n.z, k);
            }

    // Total: 13 header items + two models + A16, B, C, E1; no inversion block.
    const std::size_t b = 1 + (3 + 2 * 10) + (3 + 1 * 10);
    std::size_t c = 1;
    for (const engine::elec& el : e.EngineElectrodes) c += 10 + 2 * el.NodeWeights.size();
    const std::size_t total = 13 + 2 * arrayItems(4, 3, 3, 1) + 1 + b + c + arrayItems(7, 6, 5, 5);
    EXPECT_EQ(w.bytes.size(), 8 * total);

    // The electrode lists were renewed in the survey as well.
    EXPECT_EQ(f.survey.Electrodes[5].nodeWeights.size(), 2u);
    EXPECT_TRUE(w.sent.valid);
    EXPECT_EQ(w.sent.dataCount, 3u);
    expectEngineAccepts(e, w);

    // The next job of the resident engine: no grid, the node lists as numbered before.
    f.survey.EngineNeedsFullInput = 0;
    const Written again = writeJob(f, 0, e);
    ASSERT_TRUE(again.result.ok);
    EXPECT_FALSE(e.NewMeshFlag);
    EXPECT_FALSE(again.request.MeshRead);
    EXPECT_EQ(e.EngineElectrodes[5].NodeWeights, e5Pairs);
    EXPECT_EQ(again.bytes.size(), 8 * (total - arrayItems(7, 6, 5, 5)));
    expectEngineAccepts(e, again);
}

// Node numbering: the longest axis outermost with the direct solver; always i, j, k with the
// iterative solver.
struct NumberingCase {
    int nx, ny, nz;
    int solver;
    char order; // 'i': i, j, k; 'j': j, i, k; 'k': k, i, j
};

class JobWriterNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(JobWriterNumbering, NodesAreNumberedInTheLoopOrderOfTheLongestAxis) {
    const NumberingCase c = GetParam();
    JobFixture f = makeJobFixture(c.nx, c.ny, c.nz);
    f.calculation.SolverType = c.solver;
    engine::EngineState e;
    const Written w = writeJob(f, 0, e);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    EXPECT_EQ(w.request.IterativeSolver, c.solver == 1);
    for (int i = 0; i < c.nx; ++i)
        for (int j = 0; j < c.ny; ++j)
            for (int k = 0; k < c.nz; ++k) {
                long expected = 0;
                if (c.order == 'i') expected = (static_cast<long>(i) * c.ny + j) * c.nz + k;
                if (c.order == 'j') expected = (static_cast<long>(j) * c.nx + i) * c.nz + k;
                if (c.order == 'k') expected = (static_cast<long>(k) * c.nx + i) * c.ny + j;
                ASSERT_EQ(e.NodeGrid[i][j][k].node, expected) << i << " " << j << " " << k;
            }
    // Electrode 0 sits on node (1, 1, 0).
    EXPECT_EQ(e.EngineElectrodes[0].NodeWeights[0].re, e.NodeGrid[1][1][0].node);
    expectEngineAccepts(e, w);
}

INSTANTIATE_TEST_SUITE_P(Orders, JobWriterNumbering,
                         ::testing::Values(NumberingCase{7, 6, 5, 0, 'i'}, NumberingCase{6, 7, 5, 0, 'j'},
                                           NumberingCase{6, 6, 5, 0, 'i'}, NumberingCase{5, 5, 8, 0, 'k'},
                                           NumberingCase{6, 7, 5, 1, 'i'}, NumberingCase{5, 5, 8, 1, 'i'}));

// The inversion block with and without the joint inversion.
TEST(JobWriter, InversionJobCarriesTheSettingsInTableOrder) {
    for (const bool joint : {false, true}) {
        SCOPED_TRACE(joint ? "joint" : "single");
        JobFixture f = makeJobFixture(7, 6, 5);
        f.inversion.JointInversion = joint;
        f.inversion.LineSearch = true;
        f.inversion.Norm = 1;
        f.inversion.CrossPushingFactor = 2.5;
        f.inversion.IndependentUpperLayers = 2;
        f.calculation.MaxIterations = 7;
        f.calculation.ConstructFrom = 1;
        f.survey.DataNormFactor = {0.0, 0.0};
        engine::EngineState e;
        const Written w = writeJob(f, 1, e);
        ASSERT_TRUE(w.result.ok) << w.result.message;
        const engine::InversionSettings& m = e.Inversion;
        ASSERT_EQ(e.JobMode, 1);
        // One electrode group over all six electrodes (small groups are merged).
        ASSERT_EQ(e.ElectrodeGroups.size(), 1u);
        EXPECT_EQ(e.ElectrodeGroups[0], (arofintM{0, 1, 2, 3, 4, 5}));
        EXPECT_FALSE(m.LayeredTerm);
        EXPECT_EQ(m.LayeredPushingFactor, 1.0);
        EXPECT_EQ(m.LayeredTopLayersOff, 3);
        EXPECT_EQ(m.LayeredWindowSize, 2);
        EXPECT_EQ(m.Method, 1);
        EXPECT_EQ(m.ReferenceModel, 1);
        EXPECT_EQ(m.Resolution, 1);
        EXPECT_EQ(m.PassedValue, 0.1);
        EXPECT_TRUE(m.PassedFlag);
        EXPECT_EQ(m.MaxIterations, 7);
        EXPECT_EQ(m.ConstructFrom, 1); // both parameters present
        EXPECT_TRUE(m.StopAtMaxIterations);
        EXPECT_TRUE(m.RobustWeighting);
        EXPECT_EQ(m.ResistivityMin, 0.1);
        EXPECT_EQ(m.ResistivityMax, 10000.0);
        EXPECT_EQ(m.ChargeabilityMin, 0.0);
        EXPECT_EQ(m.ChargeabilityMax, 20.0);
        EXPECT_EQ(m.SmoothingFactor, 0.05);
        EXPECT_EQ(m.Sharpness, 0.1);
        EXPECT_EQ(m.SmoothnessRatio, 0.5);
        EXPECT_EQ(m.Norm, 1);
        EXPECT_EQ(m.ThresholdResistivity, 0.01);
        EXPECT_TRUE(e.ModelMask.empty());
        const auto& limits = e.ModelLimits[0];
        ASSERT_EQ(limits.size(), 4u);
        EXPECT_EQ(limits[0][0][0], (complex{1.0, 1000.0}));
        EXPECT_EQ(e.JointRun, joint);
        EXPECT_EQ(!e.ModelLimits[1].empty(), joint);
        if (joint) {
            EXPECT_EQ(e.ModelLimits[1][3][2][2], (complex{0.0, 50.0}));
        }
        EXPECT_EQ(m.CrossPushingFactor, 2.5);
        EXPECT_EQ(m.IndependentUpperLayers, 2);
        EXPECT_TRUE(m.LineSearch);
        EXPECT_FALSE(m.LengthStep);
        EXPECT_EQ(m.LinLogResistivity, 0.0); // resistivity factor only with signed data
        // Chargeability samples 3, 2, 1: lower median 2, factor 10.
        EXPECT_EQ(m.LinLogChargeability, 10.0);
        EXPECT_EQ(m.DampingDecrease, 1.1);
        // Default layer grouping: every cell its own group, numbered layer by layer.
        const auto& groups = e.ParameterMap;
        ASSERT_EQ(groups.size(), 4u);
        EXPECT_EQ(groups[0][0][0], 0);
        EXPECT_EQ(groups[0][1][0], 1);
        EXPECT_EQ(groups[1][0][0], 3);
        EXPECT_EQ(groups[0][0][1], 12);
        EXPECT_EQ(w.sent.joint, joint);

        // M29, which the engine reads past: 0. It is item 29 of the block after M1.
        const std::size_t header = 13 + 2 * arrayItems(4, 3, 3, 1) + 1;
        const std::size_t b = 1 + (3 + 2 * 10) + (3 + 1 * 10);
        std::size_t c = 1;
        for (const engine::elec& el : e.EngineElectrodes) c += 10 + 2 * el.NodeWeights.size();
        const std::size_t m1 = 1 + 1 + 6;
        const std::size_t before = header + b + c + arrayItems(7, 6, 5, 5);
        EXPECT_EQ(itemAt(w.bytes, before + m1 + 27), 0.0);

        std::size_t mItems = m1;
        mItems += 30;                               // M2-M31
        mItems += 1;                                // M32 empty
        mItems += arrayItems(4, 3, 3, 2);           // M33
        mItems += 4;                                // M34-M37
        if (joint) mItems += arrayItems(4, 3, 3, 2); // M38
        mItems += 5;                                // M39-M43
        mItems += arrayItems(4, 3, 3, 1);           // M44
        EXPECT_EQ(w.bytes.size(), 8 * (before + mItems));
        expectEngineAccepts(e, w);
    }
}

TEST(JobWriter, JointOnlyForResistivityWithChargeabilityData) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.inversion.JointInversion = true;
    f.model.CurParam = 1;
    f.survey.Sources[0].data[1].calcRes = 0.6; // every datum has its resistivity response
    engine::EngineState e;
    Written w = writeJob(f, 1, e);
    ASSERT_TRUE(w.result.ok);
    EXPECT_EQ(e.DataKind, 1);
    EXPECT_FALSE(e.JointRun);
    EXPECT_TRUE(f.inversion.JointInversion); // kept for the next resistivity job

    f.model.CurParam = 0;
    f.model.ParamPresent[1] = 0;
    w = writeJob(f, 1, e);
    ASSERT_TRUE(w.result.ok);
    EXPECT_FALSE(e.JointRun);
    EXPECT_EQ(e.Inversion.ConstructFrom, 0);
    EXPECT_FALSE(f.inversion.JointInversion); // switched off for good
}

TEST(JobWriter, UnderwaterJobHasWaterLevelsCellsAndMaskLevelsOnTop) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.survey.WaterParams = {-2.0, 30.0, 3.0}; // water surface 2 m above the flat top at z = 0
    f.inversion.WaterInvert = true;
    f.inversion.BoundaryMask.assign(5, ararofboolM(6, arofboolM(5, false)));
    f.inversion.BoundaryMask[1][2][2] = true;
    engine::EngineState e;
    const Written w = writeJob(f, 1, e);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    const arararoffloat3dM& grid = e.NodeGrid;
    ASSERT_EQ(grid[0][0].size(), 8u);
    EXPECT_DOUBLE_EQ(grid[0][0][0].z, -2.0);
    EXPECT_DOUBLE_EQ(grid[0][0][1].z, -2.0 + 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(grid[0][0][2].z, -2.0 + 4.0 / 3.0);
    EXPECT_EQ(grid[0][0][3].z, 0.0);
    EXPECT_EQ(grid[2][1][0].x, 2.0);
    EXPECT_EQ(grid[2][1][0].w, 0.0);
    const auto& res = e.EngineModels[0];
    ASSERT_EQ(res[0][0].size(), 6u);
    EXPECT_EQ(res[0][0][0], 30.0);
    EXPECT_EQ(res[0][0][2], 30.0);
    EXPECT_EQ(res[0][0][3], 50.0);
    EXPECT_EQ(e.EngineModels[1][0][0][0], 0.0);
    EXPECT_EQ(e.EngineModels[1][0][0][3], 5.0);
    EXPECT_EQ(e.Inversion.LayeredTopLayersOff, 6);
    ASSERT_EQ(e.ModelMask.size(), 8u);
    EXPECT_TRUE(e.ModelMask[0].empty());
    EXPECT_TRUE(e.ModelMask[2].empty());
    EXPECT_EQ(e.ModelMask[4][2][2], 1);
    EXPECT_EQ(e.ModelLimits[0][0][0][0], (complex{10.0, 90.0}));
    EXPECT_EQ(e.ModelLimits[0][0][0][3], (complex{1.0, 1000.0}));
    // Water cells of an inverted water resistivity join the largest group present.
    const auto& groups = e.ParameterMap;
    const std::int32_t largest = groups[3][2][5];
    EXPECT_EQ(groups[0][0][0], largest);
    EXPECT_EQ(groups[1][2][2], largest);
    // A surface electrode sits on the water bottom: node level 3 of its column.
    EXPECT_EQ(e.EngineElectrodes[0].NodeWeights[0].re, grid[1][1][3].node);
    EXPECT_EQ(w.sent.water.e, 3);
    // The stored model keeps its shape.
    EXPECT_EQ(f.model.ParamModel[0][0][0].size(), 3u);
    expectEngineAccepts(e, w);
}

TEST(JobWriter, WholeModelJobCoversTheMeshAndRestoresTheModel) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.inversion.WholeModelInv = true;
    const ModelState before = f.model;
    engine::EngineState e;
    const Written w = writeJob(f, 1, e);
    ASSERT_TRUE(w.result.ok) << w.result.message;
    EXPECT_EQ(e.LateralPadding, 1);
    EXPECT_EQ(e.BottomPadding, 1);
    const auto& res = e.EngineModels[0];
    ASSERT_EQ(res.size(), 6u);
    ASSERT_EQ(res[0].size(), 5u);
    ASSERT_EQ(res[0][0].size(), 4u);
    // Edge cells repeated into the padding.
    EXPECT_EQ(res[0][0][0], 50.0);
    EXPECT_EQ(res[1][1][0], 50.0);
    EXPECT_EQ(res[5][4][3], 200.0);
    EXPECT_EQ(e.ModelLimits[0].size(), 6u);
    EXPECT_EQ(e.ParameterMap.size(), 6u);
    EXPECT_EQ(e.ParameterMap[5][4][3] + 1, 6 * 5 * 4);
    EXPECT_TRUE(w.sent.wholeModel);
    EXPECT_EQ(w.sent.padding.P, 1);
    EXPECT_EQ(w.sent.padding.Q, 1);
    EXPECT_EQ(f.model.ParamModel, before.ParamModel);
    EXPECT_EQ(f.model.ParamCellLimits, before.ParamCellLimits);
    expectEngineAccepts(e, w);

    // Only the smoothness, Occam and focused methods widen the model.
    f.calculation.InversionMethod = 2;
    engine::EngineState other;
    const Written marquardt = writeJob(f, 1, other);
    ASSERT_TRUE(marquardt.result.ok);
    EXPECT_EQ(other.EngineModels[0].size(), 4u);
    EXPECT_FALSE(marquardt.sent.wholeModel);
}

TEST(JobWriter, RefusesElectrodesOutsideTheMeshAndNamesThem) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.survey.Electrodes[2].x = 40.0;
    f.survey.Electrodes[4].y = -9.0;
    engine::EngineState e;
    const Written w = writeJob(f, 0, e);
    EXPECT_FALSE(w.result.ok);
    EXPECT_NE(w.result.message.find("Electrodes 3, 5 lie outside the mesh"), std::string::npos) << w.result.message;
    EXPECT_FALSE(w.sent.valid);

    // A remote electrode far away is not refused.
    f.survey.Electrodes[4].y = 2.0;
    f.survey.Electrodes[2].remote = RemoteInfinite;
    EXPECT_TRUE(writeJob(f, 0, e).result.ok);

    // Nor is an ordinary one far away that no datum uses (one sent to infinity and made finite).
    f.survey.Electrodes.push_back(test::fixtureElectrode(300, 1, 0, 0));
    const Written unused = writeJob(f, 0, e);
    EXPECT_TRUE(unused.result.ok) << unused.result.message;
}

TEST(JobWriter, RefusesJobsWithoutMeshModelOrValidWaterSettings) {
    struct Case {
        const char* name;
        void (*spoil)(JobFixture&);
        const char* message;
    };
    const Case cases[] = {
        {"no mesh", [](JobFixture& f) { f.mesh.ExtendedMeshNodes.clear(); }, "no mesh"},
        {"no model", [](JobFixture& f) { f.model.ParamModel[0].clear(); }, "no resistivity model"},
        {"sublayers", [](JobFixture& f) { f.survey.WaterParams = {-1.0, 30.0, NoValue}; }, "water sublayers"},
        {"negative sublayers", [](JobFixture& f) { f.survey.WaterParams = {-1.0, 30.0, -2.0}; }, "water sublayers"},
        {"water resistivity", [](JobFixture& f) { f.survey.WaterParams = {-1.0, NoValue, 3.0}; }, "water resistivity"},
        // Guards against a chargeability job sending the no-value marker as the resistivity response.
        {"chargeability without a resistivity response", [](JobFixture& f) { f.model.CurParam = 1; }, "Recalculate resistivity forward problem before IP modeling: 1 datum has no resistivity response"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture f = makeJobFixture(7, 6, 5);
        c.spoil(f);
        engine::EngineState e;
        const Written w = writeJob(f, 0, e);
        EXPECT_FALSE(w.result.ok);
        EXPECT_NE(w.result.message.find(c.message), std::string::npos) << w.result.message;
    }
}

// Values that are not numbers, or numbers outside the engine's range, reached the job, where the
// engine refused them in its own terms or ended on a trap; the writer refuses them first, naming
// the datum, electrode, cell or setting, and changes nothing.
TEST(JobWriter, RefusesValuesThatAreNotNumbersOrOutsideTheEnginesRangeAndNamesThem) {
    const double nan = std::nan(""), inf = HUGE_VAL;
    struct Case {
        const char* name;
        int mode;
        std::function<void(JobFixture&)> spoil;
        const char* message;
    };
    const Case cases[] = {
        {"observed resistance", 0, [&](JobFixture& f) { f.survey.Sources[0].data[1].obsRes = nan; },
         "The observed resistance of datum 2 of source 1 is not a number."},
        {"calculated resistance", 0, [&](JobFixture& f) { f.survey.Sources[1].data[0].calcRes = nan; },
         "calculated resistance of datum 1 of source 2"},
        {"infinite geometric factor", 0, [&](JobFixture& f) { f.survey.Sources[1].data[0].g = -inf; },
         "geometric factor of datum 1 of source 2"},
        // Both finite, the reading and its factor made an apparent resistivity of infinity.
        {"infinite apparent resistivity", 0,
         [&](JobFixture& f) { f.survey.Sources[0].data[0].obsRes = 1.5e308; }, // its factor is 12.5 m
         "The apparent resistivity of datum 1 of source 1 is too large."},
        {"chargeability weight", 0, [&](JobFixture& f) { f.survey.Sources[0].data[0].weightIp = nan; },
         "chargeability weight of datum 1 of source 1"},
        {"electrode height", 0, [&](JobFixture& f) { f.survey.Electrodes[3].z = nan; },
         "Electrode 4 has a coordinate that is not a number."},
        {"mesh node", 0, [&](JobFixture& f) { f.mesh.ExtendedMeshNodes[2][3][1].y = nan; },
         "The mesh holds a node that is not a number."},
        {"node weight kept from the last job", 0,
         [&](JobFixture& f) {
             f.survey.EngineNeedsFullInput = 0;
             f.survey.Electrodes[1].nodeWeights = {complex{3.0, nan}};
         },
         "Electrode 2 has a mesh node weight that is not a number."},
        {"resistivity cell", 0, [&](JobFixture& f) { f.model.ParamModel[0][1][2][0] = nan; },
         "The resistivity of model cell (2, 3, 1) is not a number."},
        {"chargeability cell of a chargeability job", 0,
         [&](JobFixture& f) {
             f.model.CurParam = 1;
             for (auto& src : f.survey.Sources)
                 for (auto& d : src.data) d.calcRes = 1.0; // a chargeability job needs the resistivity response
             f.model.ParamModel[1][0][0][2] = inf;
         },
         "The chargeability of model cell (1, 1, 3) is not a number."},
        {"solver accuracy", 0, [&](JobFixture& f) { f.calculation.SolverAccuracy = nan; }, "\"Accuracy\" of the solver"},
        {"smoothing factor", 1, [&](JobFixture& f) { f.calculation.SmoothingFactor = nan; },
         "The setting \"Smoothing factor\" is not a number."},
        {"layered pushing factor", 1, [&](JobFixture& f) { f.inversion.LayeredPushingFactor = inf; },
         "\"Pushing factor\" of the layered term"},
        {"cell limits", 1, [&](JobFixture& f) { f.model.ParamCellLimits[0][0][1][1].im = inf; },
         "The limits of model cell (1, 2, 2) are not numbers."},        // Numbers the engine's single-precision system cannot hold (a project's model, a data
        // file's weights) ended the engine on a floating-point trap.
        {"resistivity 1e300", 0, [&](JobFixture& f) { f.model.ParamModel[0][1][2][0] = 1e300; },
         "The resistivity of model cell (2, 3, 1) (1E+300 ohm m) is outside the 1E-08 .. 1E+08 ohm m"},
        {"resistivity 1e-300", 0, [&](JobFixture& f) { f.model.ParamModel[0][0][0][1] = 1e-300; },
         "model cell (1, 1, 2) (1E-300 ohm m) is outside"},
        {"resistivity denormal", 0, [&](JobFixture& f) { f.model.ParamModel[0][0][0][0] = 4.9e-324; },
         "model cell (1, 1, 1) ("},
        {"negative weight", 0, [&](JobFixture& f) { f.survey.Sources[1].data[0].weight = -1.0; },
         "The weight of datum 1 of source 2 (-1) is outside 0 .. 1E+12."},
        // A chargeability past the primary voltage went to the engine as it stood (the largest
        // double from a data file), where only a number was asked for.
        {"observed chargeability of the largest double", 0,
         [&](JobFixture& f) { f.survey.Sources[1].data[0].obsIp = 1.7976931348623157e308; },
         "The observed chargeability of datum 1 of source 2 (1.7976931348623157E+308 %) is outside -100 .. 100 %."},
        {"observed chargeability past 100 %", 0, [&](JobFixture& f) { f.survey.Sources[0].data[1].obsIp = -100.5; },
         "The observed chargeability of datum 2 of source 1 (-100.5 %) is outside -100 .. 100 %."},
        {"all weights zero", 1,
         [&](JobFixture& f) {
             for (auto& src : f.survey.Sources)
                 for (auto& d : src.data) d.weight = 0.0;
         },
         "No reading counts: every resistivity reading has weight 0 or is switched off."},
        // Weights too small for the engine's single-precision solve: the run reported a perfect fit.
        {"every weight 1e-300", 1,
         [&](JobFixture& f) {
             for (auto& src : f.survey.Sources)
                 for (auto& d : src.data) d.weight = 1e-300;
         },
         "No reading counts: every resistivity reading has weight 0 or is switched off. A weight below 1E-06 counts as 0."},
        {"every weight the smallest denormal", 1,
         [&](JobFixture& f) {
             for (auto& src : f.survey.Sources)
                 for (auto& d : src.data) d.weight = 4.9e-324;
         },
         "No reading counts: every resistivity reading"},
        {"every weight just below the floor", 1,
         [&](JobFixture& f) {
             for (auto& src : f.survey.Sources)
                 for (auto& d : src.data) d.weight = std::nextafter(JobWeightMin, 0.0);
         },
         "No reading counts: every resistivity reading"},
        {"chargeability weights 1e-300 in a joint run", 1,
         [&](JobFixture& f) {
             f.inversion.JointInversion = true;
             for (auto& src : f.survey.Sources)
                 for (auto& d : src.data) d.weightIp = 1e-300;
         },
         "No reading counts: every chargeability reading"},
        {"crossed cell limits", 1, [&](JobFixture& f) { f.model.ParamCellLimits[0][0][1][1] = complex{500.0, 50.0}; },
         "The resistivity limits of model cell (1, 2, 2) are crossed: the lower (500) lies above the upper (50)."},
        {"upper limit beyond the range", 1, [&](JobFixture& f) { f.calculation.MaxParam[0] = 1e30; },
         "The setting \"Max par\" of resistivity (1E+30) is outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        JobFixture f = makeJobFixture(7, 6, 5);
        c.spoil(f);
        const std::vector<complex> weights = f.survey.Electrodes[0].nodeWeights;
        engine::EngineState e;
        const Written w = writeJob(f, c.mode, e);
        EXPECT_FALSE(w.result.ok);
        EXPECT_NE(w.result.message.find(c.message), std::string::npos) << w.result.message;
        EXPECT_FALSE(w.sent.valid);
        EXPECT_EQ(f.survey.Electrodes[0].nodeWeights, weights) << "nothing changes";
    }
    // A chargeability model that no job uses is not looked at.
    JobFixture f = makeJobFixture(7, 6, 5);
    f.model.ParamModel[1][0][0][0] = nan;
    engine::EngineState e;
    EXPECT_TRUE(writeJob(f, 0, e).result.ok);
}

// The ends of the engine's range are written, and the engine's reader takes them.
TEST(JobWriter, WritesValuesAtTheEndsOfTheEnginesRange) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.model.ParamModel[0][0][0][0] = JobResistivityMin;
    f.model.ParamModel[0][1][1][1] = JobResistivityMax;
    f.survey.Sources[0].data[0].weight = JobWeightMax;
    f.survey.Sources[0].data[0].obsIp = 100.0;
    f.survey.Sources[0].data[1].obsIp = -100.0;
    engine::EngineState e;
    const Written w = writeJob(f, 1, e);
    EXPECT_TRUE(w.result.ok) << w.result.message;
    // The smallest weight that counts is enough for a run, for the writer and the engine's reader.
    JobFixture low = makeJobFixture(7, 6, 5);
    for (auto& src : low.survey.Sources)
        for (auto& d : src.data) d.weight = 1e-300;
    low.survey.Sources[0].data[1].weight = JobWeightMin;
    engine::EngineState el;
    const Written wl = writeJob(low, 1, el);
    EXPECT_TRUE(wl.result.ok) << wl.result.message;
}

// "Num top layers off" of -3 or 1000000 (from a project file) went to the engine, which started
// the layered term at the top or compared nothing.
TEST(JobWriter, LayeredTermTopLayersOffOutsideItsRangeIsRefused) {
    struct Case {
        std::int32_t off;
        const char* message; // empty: written
    };
    const Case cases[] = {{-3, "(-3) is outside 0 .. 5"}, {1000000, "(1000000) is outside 0 .. 5"}, {6, "outside 0 .. 5"},
                          {0, ""}, {5, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        JobFixture f = makeJobFixture(7, 6, 9);
        f.inversion.LayeredTerm = true;
        f.inversion.LayeredTopLayersOff = c.off;
        engine::EngineState e;
        const Written w = writeJob(f, 1, e);
        if (*c.message == '\0') {
            ASSERT_TRUE(w.result.ok) << w.result.message;
            EXPECT_EQ(e.Inversion.LayeredTopLayersOff, c.off);
        } else {
            EXPECT_FALSE(w.result.ok);
            EXPECT_NE(w.result.message.find(c.message), std::string::npos) << w.result.message;
        }
    }
    // A model of 3 layers has none left below 3 top layers off.
    JobFixture f = makeJobFixture(7, 6, 5);
    f.inversion.LayeredTerm = true;
    engine::EngineState e;
    const Written w = writeJob(f, 1, e);
    EXPECT_FALSE(w.result.ok);
    EXPECT_NE(w.result.message.find("leaves no layer of the model (3 layers)"), std::string::npos) << w.result.message;
    // Switched off, the setting is not looked at.
    f.inversion.LayeredTerm = false;
    f.inversion.LayeredTopLayersOff = -3;
    EXPECT_TRUE(writeJob(f, 1, e).result.ok);
}

// A model made for another mesh (one rebuilt in the mesh constructor and not applied) went out with
// a padding that fits neither side, and the engine put its cells on the wrong elements.
TEST(JobWriter, RefusesAModelThatDoesNotFitTheMesh) {
    JobFixture f = makeJobFixture(7, 6, 5);
    for (auto& cells : f.model.ParamModel) cells.pop_back();
    engine::EngineState e;
    const Written w = writeJob(f, 0, e);
    EXPECT_FALSE(w.result.ok);
    EXPECT_NE(w.result.message.find("The model does not fit the mesh"), std::string::npos) << w.result.message;
}

TEST(JobWriter, SecondarySchemeChecksTheFlatTop) {
    JobFixture f = makeJobFixture(7, 6, 5);
    f.mesh.ExtendedMeshNodes[3][2][0].z = -0.2;
    engine::EngineState e;
    f.calculation.SecondaryScheme = 0;
    writeJob(f, 0, e);
    EXPECT_FALSE(e.SecondaryScheme);
    EXPECT_TRUE(e.FlatSurface); // "Total": always flat
    f.calculation.SecondaryScheme = 1;
    writeJob(f, 0, e);
    EXPECT_TRUE(e.SecondaryScheme);
    EXPECT_FALSE(e.FlatSurface);
    f.mesh.ExtendedMeshNodes[3][2][0].z = -0.1;
    writeJob(f, 0, e);
    EXPECT_TRUE(e.FlatSurface);
}

TEST(JobWriter, UnwritableFileIsReportedWithItsReason) {
    JobFixture f = makeJobFixture(7, 6, 5);
    SentJob sent;
    JobInputs in = CalculationInputs(f);
    const JobWriteResult r = WriteCalcJob("/nonexistent-folder/calc64.bi1", 0, in, sent);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find("could not be written"), std::string::npos) << r.message;
    EXPECT_FALSE(sent.valid);
}

} // namespace
} // namespace qv
