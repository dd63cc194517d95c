// Guards the singularity-removal windows: node and element counts, which nodes are fixed (top
// layer, grid edges, windows too large for the grid), which electrodes get a window, the graded
// integration rules and the own element matrices.
#include "engine/frame/electrode_windows.h"

#include "engine/frame/worker_pool.h"
#include "grid_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace qv::engine {
namespace {

struct Counts {
    int nodes = 0, boundary = 0, free = 0, elements = 0, own = 0;
};

// Tallies a finished window so the tests can compare totals. A node counts as fixed when its
// Boundary flag is nonzero and as free otherwise, so the two tallies sum to the node count; a
// negative GlobalElement marks an element that carries its own matrix.
Counts countsOf(const elecdrec& w) {
    Counts c;
    c.nodes = static_cast<int>(w.WindowNodes.size());
    for (const dpnode& n : w.WindowNodes) (n.Boundary ? c.boundary : c.free)++;
    c.elements = static_cast<int>(w.WindowElements.size());
    for (const dpelem& e : w.WindowElements) c.own += e.GlobalElement < 0;
    return c;
}

// Builds one window directly from a grid position, with only the centre node set beforehand. No
// electrode or pool has to be set up, which lets the tests choose any centre and level L.
elecdrec windowAt(const EngineState& s, GridIndex g, int L) {
    elecdrec w;
    w.CentreNode = s.NodeGrid[g.i][g.j][g.k].node;
    SolveElectrodeWindow(s, w, L);
    return w;
}

// Each test gets a fresh 11 x 11 x 11 unit grid, so changes to the state do not carry over. A
// level 3 window around (5, 5, 5) spans indices 2 to 8 and stays clear of every grid edge.
class Windows : public ::testing::Test {
protected:
    void SetUp() override {
        s = test::makeGrid(11, 11, 11, test::unitSpacing);
        BuildElementMatrices(s);
    }
    EngineState s;
};

TEST_F(Windows, CountsOfADeepWindowWithLevelThree) {
    const elecdrec w = windowAt(s, {5, 5, 5}, 3);
    const Counts c = countsOf(w);
    // Level 3 reaches three nodes to each side: 7 x 7 x 7 = 343 nodes and 6 x 6 x 6 = 216
    // elements. The outer shell is fixed, which leaves 5 x 5 x 5 = 125 free and 343 - 125 = 218
    // fixed.
    EXPECT_EQ(c.nodes, 343);
    EXPECT_EQ(c.boundary, 218);
    EXPECT_EQ(c.free, 125);
    EXPECT_EQ(w.LocalSize, 125);
    EXPECT_EQ(c.elements, 216);
    EXPECT_EQ(c.own, 8);
    EXPECT_EQ(w.OwnElements.size(), 8u);
    // The own elements are the eight that touch the centre node: element indices 4 and 5 along
    // each axis.
    EXPECT_EQ(w.OwnLow, (std::array<std::int32_t, 3>{4, 4, 4}));
    EXPECT_EQ(w.OwnHigh, (std::array<std::int32_t, 3>{5, 5, 5}));
    EXPECT_EQ(w.WindowNodes[static_cast<std::size_t>(w.CentrePosition)].Node, s.NodeGrid[5][5][5].node);
    for (const dpelem& e : w.WindowElements) EXPECT_EQ(e.OwnMatrix.size(), e.GlobalElement < 0 ? 64u : 0u);
    // Offsets: every difference of free corners is listed, ascending, with 0 at its position.
    ASSERT_FALSE(w.Offsets.empty());
    EXPECT_TRUE(std::is_sorted(w.Offsets.begin(), w.Offsets.end()));
    EXPECT_EQ(w.MaxOffset, w.Offsets.back());
    EXPECT_EQ(w.Offsets[static_cast<std::size_t>(w.ZeroOffsetPosition)], 0);
    // Two corners of one element differ by -1, 0 or 1 along each axis, hence 3 x 3 x 3 = 27
    // distinct offsets.
    EXPECT_EQ(w.Offsets.size(), 27u); // the free nodes form a regular 5x5x5 block
}

TEST_F(Windows, TopLayerIsFreeOnlyForAnElectrodeInTheSurfaceLayer) {
    const elecdrec top = windowAt(s, {5, 5, 0}, 3);
    Counts c = countsOf(top);
    // The window is cut at the surface and holds layers k = 0 to 3. Only k = 3 is fixed as a
    // layer, so three layers of 5 x 5 nodes stay free.
    EXPECT_EQ(c.nodes, 7 * 7 * 4);
    EXPECT_EQ(c.free, 5 * 5 * 3);
    EXPECT_EQ(top.WindowNodes[static_cast<std::size_t>(top.CentrePosition)].Boundary, 0);
    const elecdrec below = windowAt(s, {5, 5, 1}, 3);
    c = countsOf(below);
    // One node deeper, the window covers k = 0 to 4 and both end layers are fixed, leaving k = 1
    // to 3.
    EXPECT_EQ(c.nodes, 7 * 7 * 5);
    EXPECT_EQ(c.free, 5 * 5 * 3); // k = 0 is fixed as well
}

TEST_F(Windows, WindowClippedByTheGridEdgeKeepsEdgeNodesFixed) {
    const elecdrec w = windowAt(s, {1, 5, 5}, 3);
    // Along i the window would start at -2 but is cut at 0, leaving i = 0 to 4. With i = 0 and i =
    // 4 fixed, three free planes of 5 x 5 remain.
    EXPECT_EQ(countsOf(w).nodes, 5 * 7 * 7);
    for (const dpnode& n : w.WindowNodes) {
        const GridIndex g = NodeGridIndex(s, n.Node);
        if (g.i == 0) {
            EXPECT_EQ(n.Boundary, 1);
        }
    }
    EXPECT_EQ(countsOf(w).free, 3 * 5 * 5);
}

TEST(WindowsSmallGrid, WindowWithOnlyFixedNodesHasAnEmptySystem) {
    // With two nodes per axis every node lies on a grid edge, so nothing is free. The offset list
    // is then empty, -1 stands for the missing zero offset, and even the elements at the centre
    // get no matrix.
    EngineState s = test::makeGrid(2, 2, 2, test::unitSpacing);
    BuildElementMatrices(s);
    const elecdrec w = windowAt(s, {0, 0, 1}, 3);
    EXPECT_EQ(w.LocalSize, 0);
    EXPECT_TRUE(w.Offsets.empty());
    EXPECT_EQ(w.ZeroOffsetPosition, -1);
    for (const dpelem& e : w.WindowElements) EXPECT_TRUE(e.OwnMatrix.empty());
}

TEST_F(Windows, OnlyElectrodesWithAWeightAboveNinetyFivePercentGetOne) {
    WorkerPool pool(4);
    s.Pool = &pool;
    s.WindowLevel = 3;
    const double n1 = s.NodeGrid[5][5][0].node, n2 = s.NodeGrid[6][5][0].node, n3 = s.NodeGrid[2][2][0].node;
    s.EngineElectrodes.resize(3);
    s.EngineElectrodes[0].NodeWeights = {{n1, 0.96}, {n2, 0.04}};
    s.EngineElectrodes[1].NodeWeights = {{n1, 0.9}, {n2, 0.1}};
    s.EngineElectrodes[2].NodeWeights = {{n3, 1.0}};
    PrepareElectrodeWindows(s);
    ASSERT_EQ(s.ElectrodeWindows.size(), 2u);
    // Window indices count only the electrodes that qualify: the second one, at 0.9, is skipped
    // with -1, and the third takes index 1 rather than 2.
    EXPECT_EQ(s.EngineElectrodes[0].Window, 0);
    EXPECT_EQ(s.EngineElectrodes[1].Window, -1);
    EXPECT_EQ(s.EngineElectrodes[2].Window, 1);
    EXPECT_EQ(s.ElectrodeWindows[0].CentreNode, static_cast<std::int32_t>(n1));
    // Built on the pool exactly as on the calling thread.
    const elecdrec serial = windowAt(s, {2, 2, 0}, 3);
    const elecdrec& pooled = s.ElectrodeWindows[1];
    ASSERT_EQ(pooled.WindowElements.size(), serial.WindowElements.size());
    // The matrices are compared for exact equality, so running on the pool may not change even the
    // rounding. The serial window must use the same level as WindowLevel for this to hold.
    for (std::size_t e = 0; e < serial.WindowElements.size(); ++e)
        EXPECT_EQ(pooled.WindowElements[e].OwnMatrix, serial.WindowElements[e].OwnMatrix);
    EXPECT_EQ(pooled.Offsets, serial.Offsets);
}

TEST(GradedRule, PointCountsFollowTheEdgeLength) {
    struct Case {
        double h;
        std::size_t points;
    } cases[] = {{40.0, 12}, {0.5, 4}, {5.0, 8}, {0.0, 4}};
    // Longer edges take more points, and a zero length still yields the smallest rule. The weights
    // sum to 1 because the rule covers the unit interval.
    for (const auto& c : cases) {
        const GradedRule r = SelectGradedRule(c.h, true);
        EXPECT_EQ(r.points.size(), c.points) << c.h;
        EXPECT_NEAR(std::accumulate(r.weights.begin(), r.weights.end(), 0.0), 1.0, 1e-6);
    }
    const GradedRule eight = SelectGradedRule(5.0, true);
    EXPECT_NEAR(eight.points[0], 0.0063119818, 1e-10);
    EXPECT_NEAR(eight.weights[0], 0.015811582, 1e-9);
    const GradedRule flipped = SelectGradedRule(5.0, false);
    // Passing false mirrors the rule, so a point at x moves to 1 - x and the first one lies close
    // to 1 instead of 0.
    EXPECT_NEAR(flipped.points[0], 1.0 - 0.0063119818, 1e-10);
}

// Far from the electrode (a huge regularisation) the trial functions lose their 1/R shape and the
// own matrix becomes the ordinary trilinear Laplace matrix.
TEST(WindowElementMatrix, ReducesToTheLaplaceMatrixFarFromTheSingularity) {
    std::array<Point3, 8> X;
    for (int a = 0; a < 8; ++a) X[a] = {double(kCornerOffsets[a][0]), double(kCornerOffsets[a][1]), double(kCornerOffsets[a][2])};
    const auto K = WindowElementMatrix(X, 0, X[0], 1e12);
    for (int t = 0; t < 8; ++t)
        for (int u = 0; u < 8; ++u) {
            // The expected entry depends only on the number of axes, d, along which the two
            // corners of the unit cube differ. A corner has one partner at d = 0, three at d = 1,
            // three at d = 2 and one at d = 3, so each row sums to 1/3 - 3/12 - 1/12 = 0, as a
            // constant potential requires.
            int d = 0;
            for (int r = 0; r < 3; ++r) d += kCornerSigns[t][r] != kCornerSigns[u][r];
            const double want[4] = {1.0 / 3.0, 0.0, -1.0 / 12.0, -1.0 / 12.0};
            EXPECT_NEAR(K[t][u], want[d], 1e-5) << t << "," << u;
        }
}

} // namespace
} // namespace qv::engine
