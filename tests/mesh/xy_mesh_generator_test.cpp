// Guards the XY mesh generator and its branches: manual node positions with border lines, node
// line refinement and merging, electrodes a hair apart sharing a node at every survey scale, the
// offer of a coarser mesh beyond the node limit, one node line per electrode of a single line, the
// spreading thresholds of crowded cells, completion of a trapezoidal node set (and refusal of one
// that cannot complete), the same-cell check, "Secondary" cell centres, and the chain from
// settings to the padded 3-D node array for a line, a grid and a turned grid.

#include "mesh/mesh_3d.h"
#include "mesh/mesh_error.h"
#include "mesh/mesh_settings.h"
#include "mesh/same_cell_check.h"
#include "mesh/xy_mesh_build.h"
#include "mesh/xy_mesh_generator.h"
#include "mesh_test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <limits>
#include <set>
#include <string>

namespace qv {
namespace {

using qv::testing::FakeMeshUi;
using qv::testing::setLattice;

class Generator : public ::testing::Test {
protected:
    MeshState mesh;
    SurveyState survey;
    MeshSettings settings;
    FakeMeshUi ui;
    void build() { GenerateXYMesh(mesh, survey, settings, ui); }

    /// Node lines grow along both indices (i with x, j with y after the final orientation).
    void expectMonotone() {
        const ararofcomplexM& g = mesh.XYGrid;
        for (std::size_t i = 1; i < g.size(); ++i)
            for (std::size_t j = 0; j < g[i].size(); ++j)
                ASSERT_GT(g[i][j].re, g[i - 1][j].re) << i << " " << j;
        for (std::size_t i = 0; i < g.size(); ++i)
            for (std::size_t j = 1; j < g[i].size(); ++j)
                ASSERT_GT(g[i][j].im, g[i][j - 1].im) << i << " " << j;
    }
    /// The grid indices of the node nearest to (x, y), and its distance.
    struct NearestNode {
        std::size_t i = 0, j = 0;
        double distance = 1e30;
    };
    NearestNode nearestNode(double x, double y) const {
        NearestNode n;
        for (std::size_t i = 0; i < mesh.XYGrid.size(); ++i)
            for (std::size_t j = 0; j < mesh.XYGrid[i].size(); ++j)
                if (const double d = std::hypot(mesh.XYGrid[i][j].re - x, mesh.XYGrid[i][j].im - y); d < n.distance)
                    n = {i, j, d};
        return n;
    }
    /// Every electrode lies on a node of the grid.
    void expectElectrodesOnNodes(double tolerance) {
        for (const datump& e : mesh.MeshElectrodes) {
            double best = 1e30;
            for (const auto& row : mesh.XYGrid)
                for (const complex& p : row)
                    best = std::min(best, std::hypot(p.re - e.x, p.im - e.y));
            EXPECT_LT(best, tolerance) << e.x << " " << e.y;
        }
    }
};

TEST_F(Generator, ManualDivideGivesEqualStepsAndBorderLines) {
    setLattice(mesh, 11, 5, 10.0, 10.0);
    settings.DivideType = dividetype::Manual;
    settings.DivisionsX = settings.DivisionsY = 10;
    settings.ExtraDivisionsX = 3;         // no effect with Manual
    settings.InsertExtraNodes = true;      // no effect with Manual
    build();
    const ararofcomplexM& g = mesh.XYGrid;
    ASSERT_EQ(g.size(), 13u);
    ASSERT_EQ(g[0].size(), 13u);
    const double x[] = {-12, 0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 112};
    for (int i = 0; i < 13; ++i)
        EXPECT_NEAR(g[i][3].re, x[i], 1e-9);
    EXPECT_NEAR(g[0][0].im, -4.8, 1e-9);
    EXPECT_NEAR(g[0][12].im, 44.8, 1e-9);
    EXPECT_EQ(settings.DivisionsX, 10);
    EXPECT_EQ(settings.DivisionsY, 10);
    EXPECT_EQ(mesh.FreshSurvey, 0);
    EXPECT_EQ(ui.outlierChecks, 1);
}

/// The range boxes a build writes read back as the survey's extent at every scale: with two fixed
/// decimals a lattice a few millimetres wide came back as "0" to "0.01".
TEST_F(Generator, RangeBoxesHoldTheSurveyExtentAtEveryScale) {
    for (const double step : {0.0025, 0.02, 0.3048, 5.0, 250.0}) {
        SCOPED_TRACE(step);
        setLattice(mesh, 5, 4, step, step);
        for (datump& e : mesh.MeshElectrodes) {
            e.x += 7.0 * step / 3.0; // off any round number
            e.u = e.x;
        }
        settings = MeshSettings{};
        build();
        const double x0 = 7.0 * step / 3.0, extent = 4.0 * step;
        EXPECT_NEAR(editValue(settings.RangeMinX), x0, 1e-6 * extent);
        EXPECT_NEAR(editValue(settings.RangeMaxX), x0 + extent, 1e-6 * extent);
        EXPECT_NEAR(editValue(settings.RangeMinY), 0.0, 1e-6 * extent);
        EXPECT_NEAR(editValue(settings.RangeMaxY), 3.0 * step, 1e-6 * extent);
    }
}

TEST(RefineNodeLines, LargestGapIsGraded) {
    arofdoubleM p{0, 1, 2, 12, 13, 14};
    RefineNodeLines(p, 2.0);
    const arofdoubleM expected{0, 1, 2, 4.5, 7, 9.5, 12, 13, 14};
    ASSERT_EQ(p.size(), expected.size());
    for (std::size_t k = 0; k < p.size(); ++k)
        EXPECT_NEAR(p[k], expected[k], 1e-12);
    arofdoubleM two{0, 5};
    RefineNodeLines(two, 2.0);
    EXPECT_EQ(two, (arofdoubleM{0, 5}));
}

TEST(MergeNodeLines, RunsWithinTheToleranceBecomeOneLine) {
    struct Case {
        const char* name;
        arofdoubleM lines;
        double tolerance;
        arofdoubleM merged;
    };
    const Case cases[] = {
        {"lines farther apart stay", {0, 1, 2}, 0.5, {0, 1, 2}},
        {"pairs 3e-5 apart", {0, 3e-5, 5, 5 + 3e-5, 10}, 1e-3, {0, 5 + 1.5e-5, 10}},
        // Each line closer than the tolerance to the next: cut into runs, never drawn into one line.
        {"chain", {0, 0.5, 1, 1.5, 2, 2.5, 3}, 1.0, {0, 1.25, 2.25, 3}},
        {"one run keeps both ends", {0, 0.1, 0.2}, 1.0, {0, 0.2}},
        {"two lines", {0, 1e-6}, 1.0, {0, 1e-6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arofdoubleM lines = c.lines;
        MergeNodeLines(lines, c.tolerance);
        ASSERT_EQ(lines.size(), c.merged.size());
        for (std::size_t k = 0; k < lines.size(); ++k)
            EXPECT_NEAR(lines[k], c.merged[k], 1e-12) << k;
    }
}

// Every lattice electrode gets a twin a hair away. The twins once set the typical spacing, so the
// graded lines stepped by the twins' distance over the lattice's spacing; now electrodes closer
// than the survey's tolerance share one node, while the lattice spacing stays resolved at every
// scale (a 0.1 m survey keeps its 0.02 m spacing apart).
TEST_F(Generator, TwinElectrodesShareANodeAtEveryScale) {
    struct Case {
        const char* name;
        double spacing, twin;
    };
    const Case cases[] = {{"3e-5 m among 5 m", 5.0, 3e-5}, {"kilometre survey", 200.0, 0.01}, {"0.1 m survey", 0.02, 5e-7}};
    constexpr int ni = 6, nj = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh = MeshState{};
        settings = MeshSettings{};
        settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
        setLattice(mesh, ni, nj, c.spacing, c.spacing);
        const double tolerance = NodeLineTolerance((ni - 1) * c.spacing);
        ASSERT_LT(c.twin, tolerance);
        ASSERT_LT(tolerance, c.spacing / 100);
        const std::size_t lattice = mesh.MeshElectrodes.size();
        for (std::size_t k = 0; k < lattice; ++k) {
            datump twin = mesh.MeshElectrodes[k];
            twin.x = twin.u = twin.x + c.twin;
            twin.electrodeIndex = static_cast<std::int32_t>(lattice + k);
            mesh.MeshElectrodes.push_back(twin);
        }
        build();
        expectMonotone();
        ASSERT_EQ(mesh.XYGrid.size(), ni + 2u);
        ASSERT_EQ(mesh.XYGrid[0].size(), nj + 2u);
        std::set<std::pair<std::int32_t, std::int32_t>> lines;
        for (std::size_t k = 0; k < lattice; ++k) {
            const datump& e = mesh.MeshElectrodes[k];
            const datump& twin = mesh.MeshElectrodes[lattice + k];
            const NearestNode a = nearestNode(e.x, e.y), b = nearestNode(twin.x, twin.y);
            // The border line comes first along each index.
            EXPECT_EQ(a.i, k / nj + 1) << k;
            EXPECT_EQ(a.j, k % nj + 1) << k;
            EXPECT_EQ(b.i, a.i) << k;
            EXPECT_EQ(b.j, a.j) << k;
            EXPECT_LE(std::max(a.distance, b.distance), c.twin * (1 + 1e-6)) << k;
            EXPECT_EQ(twin.nodeU, e.nodeU) << k;
            EXPECT_EQ(twin.nodeV, e.nodeV) << k;
            lines.insert({e.nodeU, e.nodeV});
        }
        EXPECT_EQ(lines.size(), lattice) << "electrodes a spacing apart on nodes of their own";
    }
}

// Beyond the node limit an automatic build offers a coarser mesh. Checked against the padded mesh
// each answer builds: the question names the node counts of both, Yes builds the coarser one
// within the limit, No the fine one, and on the coarser mesh electrodes share a node only when
// they lie closer than the tolerance the question names.
TEST_F(Generator, MeshOverTheNodeLimitIsOfferedCoarser) {
    constexpr std::int64_t limit = 30000;
    std::array<std::int64_t, 2> counts{};
    std::array<std::string, 2> questions;
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        mesh = MeshState{};
        settings = MeshSettings{};
        ui = FakeMeshUi{};
        setLattice(mesh, 30, 30, 1.0, 1.0);
        settings.AutomaticNodeLimit = limit;
        ui.coarser = yes;
        build();
        ASSERT_EQ(ui.coarserQuestions.size(), 1u);
        questions[yes] = ui.coarserQuestions[0];
        expectMonotone();
        arararoffloat3dM nodes;
        BuildMesh3D(mesh, settings, ui, mesh.XYPaddingCount, mesh.ZPaddingCount, nodes);
        counts[yes] = static_cast<std::int64_t>(nodes.size() * nodes[0].size() * nodes[0][0].size());
        if (!yes) {
            expectElectrodesOnNodes(1e-6);
            continue;
        }
        const std::string& q = questions[1];
        const std::size_t at = q.find("closer than ");
        ASSERT_NE(at, std::string::npos) << q;
        const double tolerance = std::stod(q.substr(at + 12));
        EXPECT_GT(tolerance, 1.0) << "lattice neighbours now share lines";
        const adatump& e = mesh.MeshElectrodes;
        std::vector<NearestNode> node;
        for (const datump& d : e)
            node.push_back(nearestNode(d.x, d.y));
        for (std::size_t a = 0; a < e.size(); ++a)
            for (std::size_t b = a + 1; b < e.size(); ++b)
                if (node[a].i == node[b].i && node[a].j == node[b].j)
                    ASSERT_LT(std::max(std::fabs(e[a].x - e[b].x), std::fabs(e[a].y - e[b].y)), tolerance) << a << " " << b;
    }
    EXPECT_EQ(questions[0], questions[1]);
    EXPECT_GT(counts[0], limit);
    EXPECT_LE(counts[1], limit);
    auto grouped = [](std::int64_t n) {
        std::string text = std::to_string(n);
        for (int k = static_cast<int>(text.size()) - 3; k > 0; k -= 3)
            text.insert(static_cast<std::size_t>(k), ",");
        return text;
    };
    EXPECT_NE(questions[0].find("The automatic mesh has " + grouped(counts[0]) + " nodes"), std::string::npos)
        << questions[0];
    EXPECT_NE(questions[0].find(" merged into one, has " + grouped(counts[1]) + " nodes"), std::string::npos)
        << questions[0];

    // Within the limit, and with "Manual" divide, nothing is asked.
    for (const std::int32_t divide : {dividetype::Automatic, dividetype::Manual}) {
        mesh = MeshState{};
        settings = MeshSettings{};
        ui = FakeMeshUi{};
        setLattice(mesh, 30, 30, 1.0, 1.0);
        settings.DivideType = divide;
        settings.DivisionsX = settings.DivisionsY = 60;
        settings.AutomaticNodeLimit = divide == dividetype::Automatic ? counts[0] : limit;
        build();
        EXPECT_TRUE(ui.coarserQuestions.empty()) << divide;
    }
}

// Electrodes closer than half the spacing share a node line at their middle, but the outermost
// group must not: a dense chain entering a grid at its edge (0.45 m steps into a 1 m grid) once
// put the first line at the chain's middle, and its first electrodes lay outside every cell.
TEST_F(Generator, TheOutermostElectrodesLieInsideTheGrid) {
    setLattice(mesh, 26, 6, 1.0, 1.0);
    for (datump& e : mesh.MeshElectrodes)
        e.x = e.u = e.x + 5.0;
    // One electrode far out makes the lines follow the electrodes.
    for (int k = 0; k <= 11; ++k) {
        datump e;
        e.x = e.u = k < 11 ? 0.45 * k : 300.0;
        e.y = e.v = 2.0;
        e.electrodeIndex = static_cast<std::int32_t>(mesh.MeshElectrodes.size());
        mesh.MeshElectrodes.push_back(e);
    }
    build();
    expectMonotone();
    const ararofcomplexM& g = mesh.XYGrid;
    for (const datump& e : mesh.MeshElectrodes) {
        EXPECT_GE(e.x, g.front()[0].re) << e.x << " " << e.y;
        EXPECT_LE(e.x, g.back()[0].re) << e.x << " " << e.y;
        EXPECT_GE(e.y, g[0].front().im) << e.x << " " << e.y;
        EXPECT_LE(e.y, g[0].back().im) << e.x << " " << e.y;
    }
}

TEST_F(Generator, RegularGridNodesOnEveryElectrode) {
    setLattice(mesh, 9, 5, 3.0, 4.0);
    settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
    build();
    expectMonotone();
    expectElectrodesOnNodes(1e-6);
    EXPECT_EQ(mesh.XYGrid.size(), 9u + 2);
    EXPECT_EQ(mesh.XYGrid[0].size(), 5u + 2);
    EXPECT_EQ(mesh.MeshElectrodes.size(), 45u);
    for (const datump& e : mesh.MeshElectrodes) {
        EXPECT_EQ(e.u, e.x);
        EXPECT_EQ(e.v, e.y);
    }
}

TEST_F(Generator, ElectrodesFarFromTheOthersGetGradedLinesOrARefusal) {
    // A 6 x 5 grid one foot apart with one electrode 1000 feet away in y. Divided automatically
    // the grid electrodes once shared cells 150 m long (and so one response); now every electrode
    // has its own node line and the lines between grow step by step. Two lines of electrodes 1 m
    // apart and 200 m from each other get the same in place of cells 200 times longer than wide.
    // Two divisions of y set by hand are refused with a message instead of giving such cells.
    struct Case {
        const char* name;
        int ni, nj;
        double dv;
        bool far;
        std::int32_t divide;
        bool refused;
    };
    const Case cases[] = {{"grid alone, automatic", 6, 5, 0.3048, false, dividetype::Automatic, false},
                          {"far electrode, automatic", 6, 5, 0.3048, true, dividetype::Automatic, false},
                          {"two lines far apart, automatic", 20, 2, 200.0, false, dividetype::Automatic, false},
                          {"far electrode, two manual divisions", 6, 5, 0.3048, true, dividetype::Manual, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mesh = MeshState{};
        settings = MeshSettings{};
        settings.DivideType = c.divide;
        settings.DivisionsX = 10;
        settings.DivisionsY = 2;
        setLattice(mesh, c.ni, c.nj, 0.3048, c.dv);
        if (c.far) {
            datump e;
            e.x = e.u = 0.0;
            e.y = e.v = 304.8;
            e.electrodeIndex = 30;
            mesh.MeshElectrodes.push_back(e);
        }
        const ararofcomplexM before = {{{1, 2}, {3, 4}}, {{5, 6}, {7, 8}}};
        mesh.XYGrid = before;
        const std::size_t electrodes = mesh.MeshElectrodes.size();
        if (!c.refused) {
            build();
            expectMonotone();
            expectElectrodesOnNodes(1e-6);
            const arofcomplexM& column = mesh.XYGrid[1];
            for (std::size_t j = 2; j < column.size(); ++j) {
                const double ratio = (column[j].im - column[j - 1].im) / (column[j - 1].im - column[j - 2].im);
                EXPECT_LT(ratio, 1.5 + 1e-9) << j;
                EXPECT_GT(ratio, 1.0 / 1.5 - 1e-9) << j;
            }
            continue;
        }
        try {
            build();
            ADD_FAILURE() << "the mesh was offered";
        } catch (const MeshError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("too long along its Y axis"), std::string::npos) << text;
            EXPECT_NE(text.find("\"Div number\""), std::string::npos) << text;
        }
        EXPECT_EQ(mesh.XYGrid, before) << "the grid shown stays";
        EXPECT_EQ(mesh.MeshElectrodes.size(), electrodes);
    }
}

TEST_F(Generator, ElevenElectrodesOnALineGetOneNodeLineEach) {
    setLattice(mesh, 11, 1, 10.0, 1.0);
    settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
    build();
    EXPECT_EQ(settings.MeshType, meshtype::OneLine);
    EXPECT_EQ(mesh.MeshElectrodes.size(), 11u); // auxiliary electrodes removed again
    expectMonotone();
    expectElectrodesOnNodes(1e-6);
    // One node line per electrode plus the two frame lines.
    EXPECT_EQ(mesh.XYGrid.size(), 13u);
}

TEST_F(Generator, OneLineManualDivideRowsWithHalfStepFrame) {
    setLattice(mesh, 5, 1, 10.0, 1.0); // 0 .. 40 along x
    settings.MeshType = meshtype::OneLine;
    settings.DivideType = dividetype::Manual;
    settings.DivisionsX = settings.DivisionsY = 4;
    build();
    const double x[] = {-15, 0, 10, 20, 30, 40, 55};
    ASSERT_EQ(mesh.XYGrid.size(), 7u);
    for (int i = 0; i < 7; ++i)
        EXPECT_NEAR(mesh.XYGrid[i][0].re, x[i], 1e-9);
    // The cross axis spans two sixteenths of the line length around it.
    EXPECT_NEAR(mesh.XYGrid[3][1].im - mesh.XYGrid[3][0].im, 2 * 40.0 / 16 / 4 * 1.5, 1e-9);
    EXPECT_EQ(mesh.MeshElectrodes.size(), 5u);
}

TEST_F(Generator, FixedAnglesAlongXMakeUTheYAxis) {
    setLattice(mesh, 11, 5, 1.0, 5.0); // 10 divisions along x, 4 along y
    settings.OwnAxisAngles = true;
    settings.AxisAngleX = "0";
    settings.AxisAngleY = "90";
    settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
    build();
    EXPECT_EQ(settings.DivisionsX, 10); // NV: u is not X
    EXPECT_EQ(settings.DivisionsY, 4);
    EXPECT_EQ(settings.AxisAngleX, "0");
    EXPECT_EQ(mesh.MeshAxisAngle1, 0);
    EXPECT_EQ(mesh.MeshAxisAngle2, 900);
    expectMonotone();
    expectElectrodesOnNodes(1e-6);
}

TEST_F(Generator, SecondaryGivesCellCentres) {
    setLattice(mesh, 6, 4, 2.0, 2.0);
    settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
    build();
    const ararofcomplexM primary = mesh.XYGrid;
    settings.SecondaryScheme = true;
    build();
    ASSERT_EQ(mesh.XYGrid.size(), primary.size() - 1);
    ASSERT_EQ(mesh.XYGrid[0].size(), primary[0].size() - 1);
    EXPECT_NEAR(mesh.XYGrid[1][2].re, (primary[1][2].re + primary[2][2].re + primary[1][3].re + primary[2][3].re) / 4,
                1e-12);
}

TEST_F(Generator, OwnAnglesThatAreNotNumbersAreRefusedAndKeepTheElectrodes) {
    setLattice(mesh, 6, 4, 2.0, 2.0);
    settings.OwnAxisAngles = true;
    settings.AxisAngleX = "north";
    EXPECT_THROW(build(), MeshError);
    EXPECT_EQ(mesh.MeshElectrodes.size(), 24u);
}

TEST(SpreadCrowdedCells, OnlyEmptyNeighbourWithinItsThresholds) {
    // Cell (1, 1) holds two electrodes; (0, 1), (1, 0), (1, 2) are taken, (2, 1) is free.
    auto layout = [](double posU) {
        adatump list(6);
        auto set = [&](int k, int i, int j, double pu, double pv) {
            list[k].nodeU = i;
            list[k].nodeV = j;
            list[k].posU = pu;
            list[k].posV = pv;
        };
        set(0, 1, 1, 1.0, 1.0);
        set(1, 1, 1, posU, 1.0);
        set(2, 0, 1, 0.0, 1.0);
        set(3, 1, 0, 1.0, 0.0);
        set(4, 1, 2, 1.0, 2.0);
        set(5, 2, 0, 2.0, 0.0);
        return list;
    };
    for (auto [posU, moves] : {std::pair{1.45, true}, std::pair{1.35, false}, std::pair{1.95, false}}) {
        adatump list = layout(posU); // distance to (2, 1): 0.55, 0.65, 0.05
        SpreadCrowdedCells(list);
        EXPECT_EQ(list[1].nodeU, moves ? 2 : 1) << posU;
    }
    // Toward (i - 1, j) a distance of 0.05 is accepted: free (0, 1) instead of (2, 1).
    adatump list = layout(1.0);
    list[1].posU = 0.05;
    list[2].nodeU = 2;
    list[2].nodeV = 1;
    SpreadCrowdedCells(list);
    EXPECT_EQ(list[1].nodeU, 0);
}

TEST_F(Generator, TrapezoidFromFourCornersOfAThreeByThree) {
    setLattice(mesh, 3, 3, 10.0, 10.0);
    for (auto [i, j] : {std::pair{0, 0}, std::pair{0, 2}, std::pair{2, 0}, std::pair{2, 2}})
        survey.LineGeometry.push_back({10.0 * i, 10.0 * j, 0, i + 10.0, j + 10.0, 0});
    settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
    build();
    EXPECT_EQ(survey.LineGeometry[0][3], 0.0); // indices shifted to start at 0
    const ararofcomplexM& g = mesh.XYGrid;
    ASSERT_EQ(g.size(), 5u);
    ASSERT_EQ(g[0].size(), 5u);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            EXPECT_NEAR(g[i][j].re, 10.0 * (i - 1), 1e-9) << i << " " << j;
            EXPECT_NEAR(g[i][j].im, 10.0 * (j - 1), 1e-9) << i << " " << j;
        }
    EXPECT_EQ(settings.DivisionsX, 5);
}

TEST_F(Generator, TrapezoidInOneRowIsRefused) {
    setLattice(mesh, 3, 1, 10.0, 10.0);
    for (int i = 0; i < 3; ++i)
        survey.LineGeometry.push_back({10.0 * i, 0, 0, 0, static_cast<double>(i), 0});
    EXPECT_THROW(build(), MeshError);
}

// The node grid is sized by the indices of the points: indices that span more node lines than
// the mesh holds (once up to 100000 each way, about 160 GB), or that are not numbers, are refused
// before the grid is allocated; the widest grid the count boxes hold is built.
TEST_F(Generator, TrapezoidIndicesAreBoundedBeforeTheGridIsMade) {
    setLattice(mesh, 3, 3, 10.0, 10.0);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        double lastI, lastJ, x;
        bool ok;
    } cases[] = {
        {"497 x 2", 497, 2, 20, true},        {"498 x 2", 498, 2, 20, false}, {"2 x 100000", 2, 100000, 20, false},
        {"1e300 x 2", 1e300, 2, 20, false},  {"NaN index", nan, 2, 20, false}, {"NaN position", 2, 2, nan, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        survey.LineGeometry = {{0, 0, 0, 0, 0, 0}, {0, 20, 0, 0, c.lastJ, 0}, {c.x, 0, 0, c.lastI, 0, 0},
                               {20, 20, 0, c.lastI, c.lastJ, 0}};
        settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
        if (c.ok) {
            ASSERT_NO_THROW(build());
            EXPECT_EQ(mesh.XYGrid.size() * mesh.XYGrid[0].size(), 500u * 5u);
        } else {
            EXPECT_THROW(build(), MeshError);
        }
    }
}

class SameCell : public ::testing::Test {
protected:
    MeshState mesh;
    SurveyState survey;
    FakeMeshUi ui;
    void SetUp() override {
        // A 4 x 4 node grid of cells 10 wide; electrodes 0, 1 in cell (0, 0), 2 in (1, 1), 3 in (2, 2).
        mesh.XYGrid.assign(4, arofcomplexM(4));
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < 4; ++j)
                mesh.XYGrid[i][j] = {10.0 * i, 10.0 * j};
        const complex at[] = {{2, 2}, {7, 6}, {15, 15}, {25, 25}};
        survey.Electrodes.resize(5); // electrode 4 is remote: no mesh entry
        for (int k = 0; k < 4; ++k) {
            datump e;
            e.x = at[k].re;
            e.y = at[k].im;
            e.electrodeIndex = k;
            mesh.MeshElectrodes.push_back(e);
        }
        source s;
        s.a = 2;
        s.b = 4;
        datrec both;   // M and N in one cell
        both.m = 0;
        both.n = 1;
        both.use = both.useIp = true;
        both.chUse = {true, true};
        datrec apart; // M, N in different cells
        apart.m = 0;
        apart.n = 3;
        apart.use = apart.useIp = true;
        s.data = {both, apart};
        source pole;
        pole.a = 3;
        pole.b = -1;
        datrec single;
        single.m = 2;
        single.n = -1;
        single.use = true;
        pole.data = {single};
        survey.Sources = {s, pole};
    }
};

TEST_F(SameCell, DipoleInOneCellIsMarkedAndRemovedOnYes) {
    const SameCellFindings f = CheckElectrodesInSameCell(mesh, survey, ui);
    EXPECT_EQ(f.count, 2);
    EXPECT_EQ(f.affected, 1);
    EXPECT_EQ(f.marked, (std::vector<bool>{true, true, false, false}));
    EXPECT_EQ(ui.question, "2 spacings in same cell, 1 will be removed from inversion");
    EXPECT_EQ(ui.shownMarks, f.marked);
    const datrec& both = survey.Sources[0].data[0];
    EXPECT_FALSE(both.use);
    EXPECT_FALSE(both.useIp);
    EXPECT_EQ(both.chUse, (arofboolM{false, false}));
    EXPECT_TRUE(survey.Sources[0].data[1].use);
    EXPECT_TRUE(survey.Sources[1].data[0].use);
}

TEST_F(SameCell, NoAnswerChangesNothingAndNoFindingsAskNothing) {
    ui.answer = false;
    CheckElectrodesInSameCell(mesh, survey, ui);
    EXPECT_TRUE(survey.Sources[0].data[0].use);

    ui.question.clear();
    mesh.MeshElectrodes[1].x = 17; // now in cell (1, 0): never with 0 in one cell
    const SameCellFindings f = CheckElectrodesInSameCell(mesh, survey, ui);
    EXPECT_EQ(f.count, 0);
    EXPECT_TRUE(ui.question.empty());
}

// The whole chain: settings -> analysis -> XY grid -> Z levels -> padded 3-D node array.
struct ChainCase {
    const char* name;
    int ni, nj;
    double du, dv, degrees;
};

class Chain : public Generator, public ::testing::WithParamInterface<ChainCase> {};

TEST_P(Chain, SettingsToPaddedNodeArray) {
    const ChainCase c = GetParam();
    setLattice(mesh, c.ni, c.nj, c.du, c.dv, c.degrees);
    mesh.PaddingBase = 30.0;
    settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
    build();
    if (c.degrees == 0.0)
        expectMonotone();
    expectElectrodesOnNodes(1e-6);
    arararoffloat3dM nodes;
    BuildMesh3D(mesh, settings, ui, mesh.XYPaddingCount, mesh.ZPaddingCount, nodes);
    const std::size_t n = mesh.XYPaddingCount;
    ASSERT_EQ(nodes.size(), mesh.XYGrid.size() + 2 * n);
    ASSERT_EQ(nodes[0].size(), mesh.XYGrid[0].size() + 2 * n);
    ASSERT_EQ(nodes[0][0].size(), mesh.ZLevels.size() + mesh.ZPaddingCount);
    // The inner grid sits inside the padding, and the padding reaches 3 x the padding base.
    EXPECT_NEAR(nodes[n][n][0].x, mesh.XYGrid[0][0].re, 1e-9);
    EXPECT_NEAR(nodes[n][n][0].y, mesh.XYGrid[0][0].im, 1e-9);
    const complex centre = mesh.XYGrid[mesh.XYGrid.size() / 2][mesh.XYGrid[0].size() / 2];
    for (const auto& corner : {nodes.front().front(), nodes.front().back(), nodes.back().front(), nodes.back().back()})
        EXPECT_GT(std::hypot(corner[0].x - centre.re, corner[0].y - centre.im), 3 * mesh.PaddingBase);
    EXPECT_GT(nodes[0][0].back().z, 2 * mesh.PaddingBase);
}

INSTANTIATE_TEST_SUITE_P(Surveys, Chain,
                         ::testing::Values(ChainCase{"line", 16, 1, 2.0, 1.0, 0.0},
                                           ChainCase{"grid", 8, 5, 2.0, 3.0, 0.0},
                                           ChainCase{"turnedGrid", 8, 5, 2.0, 3.0, 35.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The chain on the electrode positions of two real surveys.
TEST_F(Generator, RealSurveysGiveMonotoneGridsWithElectrodesOnNodes) {
    if (!std::filesystem::exists(QV_REALDATA_DIR))
        GTEST_SKIP() << "real data folder absent";
    const std::string dir = QV_REALDATA_DIR;
    for (const auto& points : {qv::testing::res2dinvElectrodes(dir + "/res2dinv_2d/data_res2dinv_wenner.dat"),
                               qv::testing::stingElectrodes(dir + "/supersting_stg/sting_3D_noIP.stg")}) {
        ASSERT_FALSE(points.empty());
        mesh = MeshState{};
        settings = MeshSettings{};
        settings.ExtraDivisionsX = settings.ExtraDivisionsY = 0;
        qv::testing::setElectrodes(mesh, points);
        build();
        expectMonotone();
        expectElectrodesOnNodes(1e-6);
        arararoffloat3dM nodes;
        BuildMesh3D(mesh, settings, ui, mesh.XYPaddingCount, mesh.ZPaddingCount, nodes);
        EXPECT_EQ(nodes.size(), mesh.XYGrid.size() + 2 * mesh.XYPaddingCount);
    }
}

} // namespace
} // namespace qv
