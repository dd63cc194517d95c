// Guards the solid angles of the ground (flat, valley, peak, the implausible limits, sections
// across an edge), electrodes on the outermost node lines (no reads outside the grid), the
// elements found around an electrode, the buried threshold and the ground-surface table.
#include "engine/frame/electrode_nodes.h"

#include "grid_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv::engine {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(SolidAngle, NodeAnglesOfFlatGroundValleysAndPeaks) {
    const Point3 R{0, 0, 0};
    struct Case {
        double rise; // neighbours this much shallower than the node
        double want; // in units of pi
        double tol;
    } cases[] = {{0.0, 2.0, 1e-5}, {0.2, 2.4931, 1e-4}, {-0.2, 1.5069, 1e-4}, {1.0, 2.0, 0.0}, {-1.0, 2.0, 0.0}};
    for (const auto& c : cases) {
        const double z = -c.rise;
        const double got = NodeSolidAngle({-1, 0, z}, {0, 1, z}, {1, 0, z}, {0, -1, z}, R);
        EXPECT_NEAR(got / kPi, c.want, c.tol) << c.rise;
    }
}

TEST(SolidAngle, EdgeAnglesOfValleyRidgeAndFlatGround) {
    const Point3 R{0, 0, 0};
    EXPECT_NEAR(EdgeSolidAngle({-1, 0, -1}, {1, 0, -1}, R), 3 * kPi, 1e-12);
    EXPECT_NEAR(EdgeSolidAngle({-1, 0, 1}, {1, 0, 1}, R), kPi, 1e-12);
    EXPECT_NEAR(EdgeSolidAngle({-1, 0, 0}, {1, 0, 0}, R), 2 * kPi, 1e-12);
    EXPECT_EQ(EdgeSolidAngle({0, 0, 0}, {1, 0, 0}, R), 2 * kPi); // a neighbour on the electrode
}

// A 5 x 5 x 4 grid whose surface around node (2, 2) forms a valley along i (the nodes i = 1, 3
// are 1 higher at 45 degrees) and is flat along j.
EngineState valleyGrid() {
    EngineState s = test::makeGrid(5, 5, 4, [](int i, int j, int k) {
        const double rise = (i == 1 || i == 3) ? 1.0 : 0.0;
        return std::array<double, 3>{double(i), double(j), k - (k == 0 ? rise : 0.0)};
    });
    BuildElementMatrices(s);
    return s;
}

elec electrodeOn(const EngineState& s, std::initializer_list<std::pair<GridIndex, double>> nodes, double x, double y) {
    elec e;
    for (const auto& [g, w] : nodes) e.PlacementNodes.push_back({double(s.NodeGrid[g.i][g.j][g.k].node), w});
    e.NodeWeights = e.PlacementNodes;
    e.X = x;
    e.Y = y;
    return e;
}

TEST(SolidAngle, ElectrodesBetweenTwoNodesTakeTheSectionAcrossTheEdge) {
    EngineState s = valleyGrid();
    s.EngineElectrodes = {electrodeOn(s, {{{2, 2, 0}, 0.5}, {{2, 3, 0}, 0.5}}, 2.0, 2.5),  // share i: along i
                          electrodeOn(s, {{{2, 2, 0}, 0.5}, {{3, 2, 0}, 0.5}}, 2.5, 2.0),  // share j: along j
                          electrodeOn(s, {{{2, 2, 0}, 0.5}, {{3, 3, 0}, 0.5}}, 2.5, 2.5)}; // neither
    for (int e = 0; e < 3; ++e) MapElectrodeToNodes(s, e);
    ComputeSolidAngles(s);
    // Seen from the electrode, half a spacing off the section, a raised neighbour one step away
    // along the section lies at cos(theta) = -1 / 1.5 from the downward vertical.
    const double raisedSection = 4 * std::acos(-2.0 / 3.0);
    EXPECT_NEAR(s.EngineElectrodes[0].SolidAngle, raisedSection, 1e-9);
    // Along j the node (2, 2) has flat neighbours, the node (3, 2) raised ones.
    EXPECT_NEAR(s.EngineElectrodes[1].SolidAngle, 0.5 * 2 * kPi + 0.5 * raisedSection, 1e-9);
    EXPECT_EQ(s.EngineElectrodes[2].SolidAngle, 2 * kPi);
}

TEST(SolidAngle, ElectrodesOnTheOuterNodeLinesKeepTwoPi) {
    EngineState s = valleyGrid();
    s.EngineElectrodes = {electrodeOn(s, {{{0, 2, 0}, 1.0}}, 0, 2), electrodeOn(s, {{{2, 4, 0}, 1.0}}, 2, 4),
                          electrodeOn(s, {{{4, 0, 0}, 0.6}, {{4, 1, 0}, 0.4}}, 4, 0.4),
                          electrodeOn(s, {{{2, 2, 0}, 1.0}}, 2, 2)};
    for (int e = 0; e < 4; ++e) MapElectrodeToNodes(s, e);
    ComputeSolidAngles(s);
    for (int e = 0; e < 3; ++e) EXPECT_EQ(s.EngineElectrodes[e].SolidAngle, 2 * kPi) << e;
    // The inner one sees the valley along i and flat ground along j.
    EXPECT_GT(s.EngineElectrodes[3].SolidAngle, 2.2 * kPi);
    EXPECT_LT(s.EngineElectrodes[3].SolidAngle, 3 * kPi);
}

TEST(ElectrodeNodes, ElementsAroundNodesAndTheBuriedThreshold) {
    EngineState s = test::makeGrid(4, 4, 4, test::unitSpacing);
    BuildElementMatrices(s);
    s.EngineElectrodes = {electrodeOn(s, {{{1, 1, 1}, 1.0}}, 1, 1),                    // inner node: 8 elements
                          electrodeOn(s, {{{1, 1, 0}, 0.5}, {{2, 1, 0}, 0.5}}, 1.5, 1), // surface edge
                          electrodeOn(s, {{{0, 0, 0}, 1.0}}, 0, 0)};                    // grid corner: 1 element
    s.EngineElectrodes[0].Depth = 1.0;
    s.EngineElectrodes[0].SurfaceDepth = 0.98; // 0.02 below the surface: buried
    s.EngineElectrodes[1].Depth = 0.01;        // 0.01: not buried
    for (int e = 0; e < 3; ++e) MapElectrodeToNodes(s, e);
    EXPECT_TRUE(s.EngineElectrodes[0].Buried);
    EXPECT_FALSE(s.EngineElectrodes[1].Buried);
    EXPECT_EQ(s.EngineElectrodes[0].Elements.size(), 8u);
    // The two surface nodes share the elements (1, 0, 0) and (1, 1, 0).
    EXPECT_EQ(s.EngineElectrodes[1].Elements, (arofintM{ElementIndexOf(s, 1, 0, 0), ElementIndexOf(s, 1, 1, 0)}));
    EXPECT_EQ(s.EngineElectrodes[2].Elements, (arofintM{0}));

    s.EngineElectrodes[1].Depth = 0.0;
    ComputeSolidAngles(s);
    EXPECT_TRUE(s.EngineElectrodes[0].SurfaceCells.empty()); // buried
    const std::int32_t cy = s.NodeCountY - 1;
    EXPECT_EQ(s.EngineElectrodes[1].SurfaceCells, (arofintM{1 * cy + 0, 1 * cy + 1}));
    const bcrec& col = s.SurfaceColumns[0];
    for (double a : col.Areas) EXPECT_NEAR(a, 0.5, 1e-12);
    for (const auto& n : col.Normals) EXPECT_NEAR(n[2], -1.0, 1e-12); // towards decreasing depth
}

TEST(ElectrodeNodes, ColumnWithOnlyItsBottomElementHasNoTop) {
    EngineState s = test::makeGrid(3, 3, 3, test::unitSpacing);
    // Column (0, 0): the top element is air (its nodes were stacked in the job).
    for (int di = 0; di < 2; ++di)
        for (int dj = 0; dj < 2; ++dj)
            s.EngineNodeDepths[s.NodeGrid[di][dj][1].node] = s.EngineNodeDepths[s.NodeGrid[di][dj][0].node];
    BuildElementMatrices(s);
    ComputeSolidAngles(s);
    for (double a : s.SurfaceColumns[0].Areas) EXPECT_EQ(a, 0.0);
    EXPECT_NEAR(s.SurfaceColumns[1].Areas[0], 0.5, 1e-12);
}

} // namespace
} // namespace qv::engine
