// Guards the job reader against misreading items (swaps, weights of missing values, window level,
// origin shift, spreading of stacked top nodes, inversion bookkeeping) and against damaged or
// inconsistent jobs that would otherwise crash the engine or compute on stale values.
#include "engine/frame/job_reader.h"

#include "common/double_stream.h"
#include "common/job_file.h"
#include "common/no_value.h"
#include "small_jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace qv::engine {
namespace {

using qv::test::nodeOf;
using qv::test::smallForwardJob;
using qv::test::smallInversionJob;

void readAndPrepare(EngineState& s, const JobFile& job) {
    const auto bytes = encodeJob(job);
    const JobRequest request = ReadJobItems(s, bytes);
    PrepareJob(s, request);
}

TEST(JobReader, ReadsSourcesDataAndElectrodesWithTheirAdjustments) {
    EngineState s;
    readAndPrepare(s, smallForwardJob());

    ASSERT_EQ(s.EngineSources.size(), 2u);
    EXPECT_EQ(s.EngineSources[0].A, 0);
    EXPECT_EQ(s.EngineSources[0].B, 1);
    // (A = -1, B = 2) is stored as a pole source at 2; (M = -1, N = 3) as a pole receiver at 3.
    EXPECT_EQ(s.EngineSources[1].A, 2);
    EXPECT_EQ(s.EngineSources[1].B, -1);
    const datrec& pole = s.EngineSources[1].Data.at(0);
    EXPECT_EQ(pole.M, 3);
    EXPECT_EQ(pole.N, -1);
    // The missing resistivity value takes no weight; the chargeability keeps its own.
    EXPECT_EQ(pole.Weight, 0.0);
    EXPECT_EQ(pole.InitialWeight, 0.0);
    EXPECT_EQ(pole.IpWeight, 3.0);
    EXPECT_EQ(pole.InitialIpWeight, 3.0);
    EXPECT_EQ(pole.Response, 0.1);
    EXPECT_EQ(pole.GeometricFactor, 50.0);
    // A used chargeability flag without a value gives no IP weight.
    EXPECT_EQ(s.EngineSources[0].Data[0].IpWeight, 0.0);
    EXPECT_EQ(s.EngineSources[0].Data[0].Weight, 1.0);

    // Node [0][0][0] becomes the origin of nodes and electrodes.
    EXPECT_EQ(s.MeshOrigin[0], qv::test::GridX0);
    EXPECT_EQ(s.MeshOrigin[1], qv::test::GridY0);
    EXPECT_EQ(s.NodeGrid[2][1][0].x, 2.0);
    EXPECT_EQ(s.NodeGrid[2][1][0].y, 1.0);
    ASSERT_EQ(s.EngineElectrodes.size(), 4u);
    EXPECT_EQ(s.EngineElectrodes[3].X, 2.0);
    EXPECT_EQ(s.EngineElectrodes[3].Y, 1.0);

    EXPECT_EQ(s.CurrentElectrodes, (arofintM{0, 1, 2}));
    EXPECT_DOUBLE_EQ(s.SourceCentre[0], 1.0); // mean of x = 0, 1, 2
    EXPECT_DOUBLE_EQ(s.SourceCentre[1], 0.0);
}

TEST(JobReader, SizesTheSolverStorageFromTheGrid) {
    EngineState s;
    s.CoreCount = 3;
    readAndPrepare(s, smallForwardJob());
    // Direct solver on the numbering (i*ny + j)*nz + k: half band ny*nz + nz + 1 = 13.
    EXPECT_EQ(s.NodeCount, 27);
    EXPECT_EQ(s.HalfBandwidth, 13);
    EXPECT_EQ(s.RowWidth, 14);
    EXPECT_EQ(s.LastNode, 26);
    EXPECT_EQ(s.SystemMatrix.size(), 27u * 14u);
    EXPECT_EQ(s.SweepVariant, SweepVariantFor(13));
    // The direct solver's workers take a forward job's fields out of their own blocks; the
    // iterative solver keeps one per worker.
    EXPECT_TRUE(s.Solutions.empty());
    JobFile iterative = smallForwardJob();
    iterative.iterativeSolver = true;
    EngineState t;
    t.CoreCount = 3;
    readAndPrepare(t, iterative);
    ASSERT_EQ(t.Solutions.size(), 3u);
    EXPECT_EQ(t.Solutions[0].size(), 27u);
    EXPECT_FALSE(s.JointRun);
    // The model has 2 cells along x against 3 nodes: it covers the mesh.
    EXPECT_EQ(s.CellOffsetXY, 0);
}

TEST(JobReader, SweepVariantFollowsTheBandRemainder) {
    struct Case { std::int32_t band, variant; };
    for (const Case c : {Case{32, 0}, Case{16, 0}, Case{20, 1}, Case{28, 1}, Case{21, 2}, Case{6, 2},
                         Case{17, 3}, Case{3, 3}, Case{13, 2}}) {
        EXPECT_EQ(SweepVariantFor(c.band), c.variant) << c.band;
    }
}

TEST(JobReader, SpreadsStackedTopNodesOverFiveCentimetres) {
    JobFile job = smallForwardJob();
    job.nodeGrid[1][1] = {float3d{1001, 2001, 0.5, 0, nodeOf(1, 1, 0)}, float3d{1001, 2001, 0.5, 0, nodeOf(1, 1, 1)},
                          float3d{1001, 2001, 2.0, 0, nodeOf(1, 1, 2)}};
    job.nodeGrid[2][2] = {float3d{1002, 2002, 1.0, 0, nodeOf(2, 2, 0)}, float3d{1002, 2002, 1.0, 0, nodeOf(2, 2, 1)},
                          float3d{1002, 2002, 1.0, 0, nodeOf(2, 2, 2)}};
    EngineState s;
    readAndPrepare(s, job);
    // First differing pair at k = 1: node 0 moves 0.05 above node 1.
    EXPECT_DOUBLE_EQ(s.NodeGrid[1][1][0].z, 0.45);
    EXPECT_FLOAT_EQ(s.NodePoints[nodeOf(1, 1, 0)].depth, 0.45f);
    EXPECT_FLOAT_EQ(s.EngineNodeDepths[nodeOf(1, 1, 0)], 0.5f); // as sent
    // A column at one depth throughout: the last node stays, the others spread above it.
    EXPECT_DOUBLE_EQ(s.NodeGrid[2][2][0].z, 0.95);
    EXPECT_DOUBLE_EQ(s.NodeGrid[2][2][1].z, 0.975);
    EXPECT_DOUBLE_EQ(s.NodeGrid[2][2][2].z, 1.0);
    // A regular column is untouched.
    EXPECT_DOUBLE_EQ(s.NodeGrid[0][0][0].z, 0.0);
    EXPECT_FLOAT_EQ(s.NodePoints[nodeOf(0, 2, 1)].x, 0.0f);
    EXPECT_FLOAT_EQ(s.NodePoints[nodeOf(0, 2, 1)].y, 2.0f);
    EXPECT_FLOAT_EQ(s.NodePoints[nodeOf(0, 2, 1)].depth, 1.0f);
}

TEST(JobReader, WindowLevelAndRebuildFollowTheRequest) {
    struct Case {
        bool secondary;
        std::int32_t previous, requested;
        bool newMesh;
        std::int32_t level;
        bool needed;
    };
    const Case cases[] = {
        {false, 0, 0, true, 0, false},  {false, 0, 2, false, 3, true},  {false, 3, 2, false, 3, true},
        {false, 3, 3, false, 3, false}, {false, 3, 3, true, 3, true},   {false, 0, 1, false, 3, true},
        {false, 3, 1, false, 3, true},  {true, 0, 4, true, 0, false},   {false, 4, 5, false, 5, true},
    };
    for (const Case& c : cases) {
        JobFile job = smallForwardJob();
        job.secondaryScheme = c.secondary;
        job.windowLevel = c.requested;
        job.fullInput = c.newMesh;
        EngineState s;
        if (!c.newMesh) readAndPrepare(s, smallForwardJob()); // the mesh the job relies on
        s.WindowLevel = c.previous;
        ReadJobItems(s, encodeJob(job));
        EXPECT_EQ(s.WindowLevel, c.level) << c.requested;
        EXPECT_EQ(s.WindowsNeeded, c.needed) << c.requested << " after " << c.previous;
    }
}

// Level 1 runs as level 3; it must build its own windows rather than leave the electrodes with
// those of an earlier job, and level 0 must leave no electrode pointing at a window.
TEST(JobReader, WindowLevelOneBuildsWindowsAndLevelZeroDropsThem) {
    EngineState s;
    JobFile job = smallForwardJob();
    job.windowLevel = 1;
    readAndPrepare(s, job);
    EXPECT_EQ(s.WindowLevel, 3);
    ASSERT_FALSE(s.ElectrodeWindows.empty());
    for (const elec& e : s.EngineElectrodes) {
        ASSERT_GE(e.Window, 0);
        ASSERT_LT(static_cast<std::size_t>(e.Window), s.ElectrodeWindows.size());
        EXPECT_EQ(s.ElectrodeWindows[static_cast<std::size_t>(e.Window)].CentreNode,
                  static_cast<std::int32_t>(e.NodeWeights[0].re));
    }
    job.windowLevel = 0;
    job.fullInput = false;
    readAndPrepare(s, job);
    EXPECT_TRUE(s.ElectrodeWindows.empty());
    for (const elec& e : s.EngineElectrodes) EXPECT_EQ(e.Window, -1);
}

TEST(JobReader, SecondarySchemePlacesElectrodesNearNodes) {
    JobFile job = smallForwardJob();
    job.secondaryScheme = true;
    job.electrodes[0].nodeWeights = {complex{static_cast<double>(nodeOf(0, 0, 0)), 0.005}, complex{static_cast<double>(nodeOf(0, 0, 1)), 0.995}};
    job.electrodes[0].depth = 0.3;
    job.electrodes[0].surface = 0.1;
    job.electrodes[1].nodeWeights = {complex{static_cast<double>(nodeOf(1, 0, 0)), 0.97}, complex{static_cast<double>(nodeOf(1, 1, 0)), 0.03}};
    job.electrodes[1].x = qv::test::GridX0 + 1.02;
    EngineState s;
    readAndPrepare(s, job);

    const elec& moved = s.EngineElectrodes[0];
    ASSERT_EQ(moved.NodeWeights.size(), 1u);
    EXPECT_EQ(moved.NodeWeights[0], (complex{static_cast<double>(nodeOf(0, 0, 1)), 1.0}));
    EXPECT_EQ(moved.PlacementNodes, moved.NodeWeights);
    EXPECT_DOUBLE_EQ(moved.Depth, 1.0);
    EXPECT_DOUBLE_EQ(moved.SurfaceDepth, 0.8); // keeps its 0.2 below the surface
    EXPECT_TRUE(moved.Buried);

    const elec& snapped = s.EngineElectrodes[1];
    EXPECT_EQ(snapped.NodeWeights.size(), 2u);
    ASSERT_EQ(snapped.PlacementNodes.size(), 1u);
    EXPECT_EQ(snapped.PlacementNodes[0], (complex{static_cast<double>(nodeOf(1, 0, 0)), 1.0}));
    EXPECT_NEAR(snapped.X, 1.02, 1e-9);
    EXPECT_EQ(snapped.SolidAngle, 6.283185307179586);
}

TEST(JobReader, InversionSettingsAreStoredAndClamped) {
    struct Case { double smoothnessRatio, stored; };
    for (const Case c : {Case{0.0, static_cast<double>(0.001f)}, Case{5000.0, 1000.0},
                         Case{0.3, static_cast<double>(0.3f)}}) {
        JobFile job = smallInversionJob();
        job.inversion.smoothnessRatio = c.smoothnessRatio;
        job.inversion.linLogChargeability = 0.0;
        job.inversion.method = 4;
        job.inversion.reducedIp = true;
        EngineState s;
        readAndPrepare(s, job);
        EXPECT_EQ(s.Inversion.SmoothnessRatio, c.stored) << c.smoothnessRatio;
        EXPECT_EQ(s.Inversion.LinLogChargeability, 1.0);
        EXPECT_EQ(s.Inversion.BaseDamping, 0.001);
        EXPECT_TRUE(s.JointBlocks);
    }
}

TEST(JobReader, JointLimitsGoToBothKinds) {
    JobFile job = smallInversionJob();
    job.dataKind = 1;
    job.inversion.jointRun = true;
    job.inversion.cellLimits[0][0][0] = complex{1, 2};
    job.inversion.otherCellLimits = job.inversion.cellLimits;
    job.inversion.otherCellLimits[1][1][1] = complex{3, 4};
    EngineState s;
    readAndPrepare(s, job);
    EXPECT_TRUE(s.JointRun);
    EXPECT_EQ(s.ModelLimits[1][0][0][0], (complex{1, 2}));
    EXPECT_EQ(s.ModelLimits[0][1][1][1], (complex{3, 4}));
    // A forward job afterwards ends the joint run.
    readAndPrepare(s, smallForwardJob());
    EXPECT_FALSE(s.JointRun);
}

// Regression: the electrode groups of an inversion stayed and were checked against the electrodes
// of the next forward job ("electrode group 0: electrode 3 out of range"). What only an inversion
// sends, and what is made from it, is gone before the next job is read: a forward job of a smaller
// survey is taken, and a later inversion without a joint run finds no limits of the other kind.
TEST(JobReader, WhatAnInversionSentIsGoneForTheNextJob) {
    JobFile joint = smallInversionJob();
    joint.inversion.jointRun = true;
    joint.inversion.otherCellLimits = joint.inversion.cellLimits;
    joint.inversion.boundaryMask = JobCellFlags(2, std::vector<std::vector<bool>>(2, std::vector<bool>(2, true)));
    joint.inversion.method = 4;
    EngineState s;
    readAndPrepare(s, joint);
    ASSERT_FALSE(s.ModelLimits[1].empty());
    ASSERT_EQ(s.EngineSources[0].Group, 0);

    // Electrodes 0..2 only: the dipole (0, 1) measured at 2.
    JobFile smaller = smallForwardJob();
    smaller.electrodes.pop_back();
    smaller.sources.resize(1);
    smaller.sources[0].data = {JobDatum{2, -1, 0.5, 0.4, NoValue, true, false, 1.0, 0.0, 12.5}};
    readAndPrepare(s, smaller);
    EXPECT_TRUE(s.ElectrodeGroups.empty());
    EXPECT_TRUE(s.GroupSolves.empty());
    EXPECT_TRUE(s.PositionSources.empty());
    EXPECT_TRUE(s.ReceiverElectrodes.empty());
    EXPECT_TRUE(s.ModelMask.empty());
    EXPECT_TRUE(s.ModelLimits[0].empty() && s.ModelLimits[1].empty());
    EXPECT_TRUE(s.ParameterMap.empty());
    EXPECT_FALSE(s.JointRun);
    EXPECT_EQ(s.Inversion.Method, InversionSettings{}.Method);
    EXPECT_EQ(s.EngineSources.at(0).Group, -1);
    EXPECT_TRUE(s.Solutions.empty()); // a forward job on the direct solver

    readAndPrepare(s, joint);
    JobFile single = smallInversionJob();
    readAndPrepare(s, single);
    EXPECT_FALSE(s.JointRun);
    EXPECT_FALSE(s.ModelLimits[0].empty());
    EXPECT_TRUE(s.ModelLimits[1].empty());
}

TEST(JobReader, InversionBookkeepingAssignsGroupsAndPositions) {
    JobFile job = smallInversionJob();
    job.inversion.electrodeGroups = {{0, 1}, {3, 2, 1, 0}};
    JobSource s2; // (0, 2): first group with 2 is group 1
    s2.a = 0;
    s2.b = 2;
    s2.data = {JobDatum{1, 3}};
    job.sources.push_back(s2);
    EngineState s;
    readAndPrepare(s, job);

    EXPECT_EQ(s.MaxGroupSize, 4);
    ASSERT_EQ(s.Solutions.size(), 4u); // one per position of the longest group
    const Source& dipole = s.EngineSources[0];
    EXPECT_EQ(dipole.Group, 0);
    EXPECT_EQ(dipole.PositionA, 0);
    EXPECT_EQ(dipole.PositionB, 1);
    EXPECT_EQ(dipole.Data[0].PositionM, -1); // electrode 2 is not in group 0
    EXPECT_EQ(dipole.Data[1].PositionN, -1);
    const Source& pole = s.EngineSources[1];
    EXPECT_EQ(pole.Group, 1);
    EXPECT_EQ(pole.PositionA, 1);
    EXPECT_EQ(pole.PositionB, -1);
    EXPECT_EQ(pole.Data[0].PositionM, 0);
    EXPECT_EQ(s.EngineSources[2].Group, 1);
    EXPECT_EQ(s.EngineSources[2].PositionA, 3);
    EXPECT_EQ(s.EngineSources[2].PositionB, 1);

    EXPECT_EQ(s.GroupCurrentElectrodes, (ararofintM{{0, 1}, {0, 2}}));
    // Group 1: its two sources use two distinct positions (1 and 3), as many as sources, so it is
    // solved per source.
    EXPECT_EQ(s.GroupSolves, (ararofintM{{0}, {1, 2}}));
    EXPECT_TRUE(s.PositionSources[1].empty());

    EXPECT_EQ(s.EngineSources[0].Data[0].DatumIndex, 0);
    EXPECT_EQ(s.EngineSources[0].Data[1].DatumIndex, 1);
    EXPECT_EQ(s.EngineSources[1].Data[0].DatumIndex, 2);
    EXPECT_EQ(s.EngineSources[2].Data[0].DatumIndex, 3);
    EXPECT_EQ(s.ReceiverElectrodes, (arofintM{3}));
    EXPECT_EQ(s.ElectrodeRoles, (arofintM{1, 1, 1, -1}));
    EXPECT_EQ(s.ElectrodeOrder, (arofintM{0, 1, 2, 3}));
}

TEST(JobReader, GroupWithSharedElectrodesIsSolvedPerElectrode) {
    JobFile job = smallInversionJob();
    job.inversion.electrodeGroups = {{2, 1, 0, 3}};
    JobSource s2;
    s2.a = 0;
    s2.b = 2;
    s2.data = {JobDatum{1, 3}};
    JobSource s3;
    s3.a = 1;
    s3.data = {JobDatum{3, -1}};
    job.sources.push_back(s2);
    job.sources.push_back(s3);
    EngineState s;
    readAndPrepare(s, job);
    // Four sources share three electrode positions.
    EXPECT_EQ(s.GroupSolves, (ararofintM{{0, 1, 2, 3}}));
    ASSERT_EQ(s.PositionSources.size(), 1u);
    // Electrodes 2, 1, 0, 3 in list order, each with the sources using it.
    EXPECT_EQ(s.PositionSources[0], (ararofintM{{1, 2}, {0, 3}, {0, 2}, {}}));
}

TEST(JobReader, KeptMeshServesAJobWithoutOne) {
    EngineState s;
    readAndPrepare(s, smallForwardJob());
    JobFile next = smallForwardJob();
    next.fullInput = false;
    next.nodeGrid.clear();
    next.electrodes[3].x = qv::test::GridX0 + 0.5;
    readAndPrepare(s, next);
    EXPECT_FALSE(s.NewMeshFlag);
    EXPECT_EQ(s.NodeCount, 27);
    EXPECT_EQ(s.EngineElectrodes[3].X, 0.5); // shifted by the kept origin
}

TEST(JobReader, SolverChangeRebuildsTheGrid) {
    EngineState s;
    readAndPrepare(s, smallForwardJob()); // direct solver after the initial iterative one
    EXPECT_TRUE(s.NewMeshFlag);
    JobFile next = smallForwardJob();
    next.fullInput = false;
    next.iterativeSolver = true;
    readAndPrepare(s, next);
    EXPECT_TRUE(s.NewMeshFlag);
    EXPECT_TRUE(s.IterativeSolver);
    EXPECT_EQ(s.HalfBandwidth, 26); // 27 stencil offsets
}

// Every strict prefix of a valid job is refused with a message, whatever byte it ends on.
TEST(JobReader, EveryTruncatedJobIsRefused) {
    for (const JobFile& job : {smallForwardJob(), smallInversionJob()}) {
        const auto bytes = encodeJob(job);
        {
            EngineState s;
            EXPECT_NO_THROW(ReadJobItems(s, bytes));
        }
        for (std::size_t n = 0; n < bytes.size(); ++n) {
            EngineState s;
            EXPECT_THROW(ReadJobItems(s, bytes.data(), n), JobError) << "prefix of " << n << " bytes";
        }
    }
}

struct BadJob {
    const char* name;
    std::function<void(JobFile&)> spoil;
    const char* message; // a part of the refusal text
};

void PrintTo(const BadJob& job, std::ostream* os) { *os << job.name; }

class RefusedJob : public ::testing::TestWithParam<BadJob> {};

TEST_P(RefusedJob, IsRefusedWithAMessage) {
    JobFile job = smallForwardJob();
    GetParam().spoil(job);
    EngineState s;
    try {
        readAndPrepare(s, job);
        FAIL() << "accepted";
    } catch (const JobError& e) {
        EXPECT_NE(std::string(e.what()).find(GetParam().message), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    JobReader, RefusedJob,
    ::testing::Values(
        BadJob{"NodeNumberPastTheGrid", [](JobFile& j) { j.electrodes[2].nodeWeights[0].re = 27; }, "node number 27"},
        BadJob{"NegativeNodeNumber", [](JobFile& j) { j.electrodes[2].nodeWeights[0].re = -1; }, "node number -1"},
        BadJob{"NodeWeightNotANumber", [](JobFile& j) { j.electrodes[0].nodeWeights[0].im = std::nan(""); },
               "weight"},
        BadJob{"ElectrodeAOutOfRange", [](JobFile& j) { j.sources[0].a = 4; }, "electrode A 4"},
        BadJob{"ElectrodeBBelowMinusOne", [](JobFile& j) { j.sources[0].b = -2; }, "electrode B -2"},
        BadJob{"ElectrodeNOutOfRange", [](JobFile& j) { j.sources[0].data[0].n = 7; }, "electrode N 7"},
        BadJob{"DatumWithoutReceiver", [](JobFile& j) { j.sources[0].data[0] = JobDatum{-1, -1}; }, "no receiver"},
        BadJob{"NodeNumberTwice", [](JobFile& j) { j.nodeGrid[0][0][1].node = 0; }, "used twice"},
        BadJob{"NodeNumberPastTheCount", [](JobFile& j) { j.nodeGrid[2][2][2].node = 27; }, "node number 27"},
        BadJob{"RaggedGrid", [](JobFile& j) { j.nodeGrid[1][2].pop_back(); }, "full box"},
        BadJob{"FlatGrid", [](JobFile& j) { j.nodeGrid.resize(1); }, "two nodes"},
        BadJob{"NodeNotANumber", [](JobFile& j) { j.nodeGrid[1][1][1].x = std::nan(""); }, "not a number"},
        BadJob{"IrregularNumbering",
               [](JobFile& j) { std::swap(j.nodeGrid[0][2][0].node, j.nodeGrid[2][0][0].node); }, "not regular"},
        BadJob{"RaggedModel", [](JobFile& j) { j.resistivityModel[1][0].pop_back(); }, "resistivity model"},
        BadJob{"EmptyModel", [](JobFile& j) { j.resistivityModel.clear(); }, "resistivity model"},
        BadJob{"ChargeabilityShape", [](JobFile& j) {
                   j.dataKind = 1;
                   j.chargeabilityModel.pop_back();
               }, "chargeability model"},
        // Guards against a chargeability job dividing by the no-value marker sent for a missing
        // resistivity response.
        BadJob{"ChargeabilityWithoutResistivityResponse", [](JobFile& j) {
                   j.dataKind = 1;
                   j.sources[1].data[0].response = NoValue;
               }, "no resistivity response"},
        BadJob{"ChargeabilityInversionWithoutResistivityResponse", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.dataKind = 1;
                   j.sources[0].data[0].response = NoValue;
               }, "no resistivity response"},
        BadJob{"ResponseNotFinite", [](JobFile& j) {
                   j.dataKind = 1;
                   j.sources[0].data[0].response = HUGE_VAL;
               }, "the response is not a number"},
        BadJob{"DataKindTwo", [](JobFile& j) { j.dataKind = 2; }, "data kind 2"},
        BadJob{"NegativeWindowLevel", [](JobFile& j) { j.windowLevel = -1; }, "window level"},
        BadJob{"NegativePadding", [](JobFile& j) { j.lateralPadding = -1; }, "padding"},
        BadJob{"AllCurrentElectrodesRemote", [](JobFile& j) {
                   for (auto& e : j.electrodes) e.remote = 1;
               }, "no current electrode"},
        BadJob{"NoSource", [](JobFile& j) { j.sources.clear(); }, "no current electrode"},
        BadJob{"NoMeshOnAFreshEngine", [](JobFile& j) { j.fullInput = false; }, "no mesh"},
        BadJob{"GroupElectrodeOutOfRange", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.electrodeGroups = {{0, 1, 2, 9}};
               }, "electrode 9"},
        BadJob{"SourceInNoGroup", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.electrodeGroups = {{0, 1}};
               }, "no electrode group"},
        BadJob{"ParameterMapShape", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.cellGroups.pop_back();
               }, "parameter map"},
        // A model made for another mesh: an element would take the cell its position clamps to.
        BadJob{"ModelOfAnotherShape", [](JobFile& j) {
                   for (auto& plane : j.resistivityModel)
                       for (auto& column : plane) column.pop_back();
               }, "model of 2 x 2 x 1 cells does not fit the mesh of 2 x 2 x 2 elements"},
        BadJob{"LayeredTermFromANegativeLayer", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.layeredTerm = true;
                   j.inversion.layeredWindowSize = 1;
                   j.inversion.layeredTopLayersOff = -3;
               }, "layered term (M5 = -3)"},
        BadJob{"LayeredTermBelowTheModel", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.layeredTerm = true;
                   j.inversion.layeredWindowSize = 1;
                   j.inversion.layeredTopLayersOff = 1000000;
               }, "layered term (M5 = 1000000) is no layer of the model (0 .. 1)"},
        BadJob{"CellLimitsShape", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.cellLimits[0].pop_back();
               }, "cell limits"},
        // Values the single-precision system cannot hold once the job is computed: the engine
        // ended on a floating-point trap (overflow in the assembly, a square root of a negative
        // weight) instead of refusing the job with the cell or datum named.
        BadJob{"ResistivityTooLarge", [](JobFile& j) { j.resistivityModel[1][0][1] = 1e300; },
               "the resistivity of model cell (1, 0, 1) (1e+300) is outside 1e-08 .. 100000000 ohm m"},
        BadJob{"ResistivityTooSmall", [](JobFile& j) { j.resistivityModel[0][1][0] = 1e-300; },
               "model cell (0, 1, 0) (1e-300) is outside"},
        BadJob{"ResistivityDenormal", [](JobFile& j) { j.resistivityModel[0][0][0] = 4.9e-324; },
               "model cell (0, 0, 0) (4.94066e-324) is outside"},
        BadJob{"ChargeabilityThatLeavesTheRange", [](JobFile& j) {
                   j.dataKind = 1;
                   j.chargeabilityModel[1][1][1] = -1e300;
               }, "the chargeability of model cell (1, 1, 1) (-1e+300 %) takes its resistivity of 100 ohm m outside"},
        BadJob{"NegativeWeight", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.sources[0].data[1].weight = -1.0;
               }, "source 0: datum 1: the weight (-1) is outside 0 .. 1e+12"},
        BadJob{"NegativeChargeabilityWeight", [](JobFile& j) {
                   j.sources[0].data[0].useIp = true;
                   j.sources[0].data[0].observedIp = 5.0;
                   j.sources[0].data[0].ipWeight = -0.5;
               }, "source 0: datum 0: the chargeability weight (-0.500) is outside"},
        BadJob{"WeightBeyondTheRowScale", [](JobFile& j) { j.sources[0].data[0].weight = 1e300; },
               "the weight (1e+300) is outside"},
        BadJob{"AllWeightsZero", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   for (auto& src : j.sources)
                       for (auto& d : src.data) d.weight = 0.0;
               }, "no reading counts: every resistivity reading has weight 0 or no value"},
        // Weights the single-precision solve cannot hold: the run reported "RMS 0" as a fit.
        BadJob{"AllWeightsBelowTheFloor", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   for (auto& src : j.sources)
                       for (auto& d : src.data) d.weight = 1e-300;
               }, "no reading counts: every resistivity reading has weight 0 or no value (a weight below 1e-06 counts as 0)"},
        BadJob{"AllWeightsDenormal", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   for (auto& src : j.sources)
                       for (auto& d : src.data) d.weight = 4.9e-324;
               }, "no reading counts: every resistivity reading"},
        BadJob{"CrossedCellLimits", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.cellLimits[1][0][1] = complex{500.0, 50.0};
               }, "the resistivity limits of model cell (1, 0, 1) are crossed: the lower (500) lies above the upper (50)"},
        BadJob{"ResistivityLimitBeyondTheRange", [](JobFile& j) {
                   j = qv::test::smallInversionJob();
                   j.inversion.resistivityMax = 1e30;
               }, "the resistivity upper limit (1e+30) is outside"}),
    [](const ::testing::TestParamInfo<BadJob>& info) { return std::string(info.param.name); });

// A job whose every datum weighs -1 ended the engine on a square root of a weight after its first
// iteration.
TEST(JobReader, NegativeWeightsReproducerIsRefused) {
    std::ifstream in(QV_NEGATIVE_WEIGHTS_JOB, std::ios::binary);
    if (!in) GTEST_SKIP() << "the shared repro file is absent";
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EngineState s;
    try {
        ReadJobItems(s, bytes);
        FAIL() << "accepted";
    } catch (const JobError& e) {
        EXPECT_NE(std::string(e.what()).find("the weight (-1) is outside 0 .. 1e+12"), std::string::npos) << e.what();
    }
}

// Damage below the item level: counts and values that no writer produces.
TEST(JobReader, DamagedItemsAreRefused) {
    const auto good = encodeJob(smallForwardJob());
    auto patched = [&](std::size_t item, double value) {
        auto bytes = good;
        std::memcpy(bytes.data() + item * 8, &value, 8);
        return bytes;
    };
    const std::size_t modelCount = 13; // A14 starts at byte 104
    struct Case { const char* name; std::vector<std::uint8_t> bytes; };
    const Case cases[] = {
        {"huge model count", patched(modelCount, 1e12)},
        {"negative model count", patched(modelCount, -1.0)},
        {"fractional count", patched(modelCount, 1.5)},
        {"count not a number", patched(modelCount, std::nan(""))},
        {"job mode not a number", patched(0, std::nan(""))},
        {"job mode beyond 32 bits", patched(0, 1e10)},
        {"trailing data", [&] {
             auto b = good;
             b.insert(b.end(), 8, 0);
             return b;
         }()},
        {"half a double at the end", [&] {
             auto b = good;
             b.insert(b.end(), 4, 0);
             return b;
         }()},
    };
    for (const Case& c : cases) {
        EngineState s;
        EXPECT_THROW(ReadJobItems(s, c.bytes), JobError) << c.name;
    }
}

} // namespace
} // namespace qv::engine
