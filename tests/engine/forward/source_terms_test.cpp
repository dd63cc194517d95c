// Guards the secondary scheme's source terms in the engine state: the primary potential of a
// source on the ground and of a buried one against 1/(2 pi sigma r) and (1/r + 1/r')/(4 pi sigma),
// the repair at and around the source node, a zero right-hand side for a homogeneous ground and for
// a source on a vertical contact (whose half-space of the mean conductivity is exact there), the
// right-hand side of a source at the grid's edge, the unchanged terms of an IP run with zero
// chargeability, and the four-source path against four single sources.
#include "engine/forward/source_terms.h"

#include "engine/frame/hex_grid.h"
#include "engine/frame/kernels.h"
#include "engine/frame/setup_steps.h"
#include "tests/engine/frame/grid_fixture.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <numbers>

namespace qv::engine {
namespace {

constexpr double kPi = std::numbers::pi;

// 9 x 7 x 6 nodes `spacing` apart, numbered with depth fastest, 100 ohm m (one cell per element).
EngineState groundGrid(double spacing = 1.0) {
    EngineState s = test::makeGrid(9, 7, 6, [&](int i, int j, int k) {
        return std::array<double, 3>{i * spacing, j * spacing, k * spacing};
    });
    s.FlatSurface = true;
    s.IterativeSolver = false;
    s.SourceCentre = {4 * spacing, 3 * spacing, 0.0};
    BuildElementMatrices(s);
    return s;
}

// An electrode on node (i, j, k) with the ground at depth 0 above it.
std::int32_t electrodeOnNode(EngineState& s, int i, int j, int k) {
    elec e;
    const float3d& p = s.NodeGrid[i][j][k];
    e.NodeWeights = {complex{static_cast<double>(p.node), 1.0}};
    e.PlacementNodes = e.NodeWeights;
    e.X = p.x;
    e.Y = p.y;
    e.Depth = p.z;
    e.SurfaceDepth = 0.0;
    s.EngineElectrodes.push_back(e);
    const auto index = static_cast<std::int32_t>(s.EngineElectrodes.size() - 1);
    MapElectrodeToNodes(s, index);
    return index;
}

double nodeDistance(const EngineState& s, std::int64_t node, double x, double y, double depth) {
    const nopo& p = s.NodePoints[static_cast<std::size_t>(node)];
    return std::sqrt((p.x - x) * (p.x - x) + (p.y - y) * (p.y - y) + (p.depth - depth) * (p.depth - depth));
}

struct Terms {
    fparoffloatM primary, rhs;
};

Terms sourceTerm(EngineState& s, std::int32_t e) {
    ElementConductivities c;
    ComputeElementConductivities(s, c);
    Terms t{fparoffloatM(static_cast<std::size_t>(s.NodeCount)), fparoffloatM(static_cast<std::size_t>(s.NodeCount), 7.0f)};
    ComputeSourceTerm(s, c, e, t.primary.data(), t.rhs.data());
    return t;
}

TEST(SourceTerms, HomogeneousGroundGivesTheHalfSpacePotentialAndNoSecondarySource) {
    EngineState s = groundGrid();
    const std::int32_t e = electrodeOnNode(s, 4, 3, 0);
    const Terms t = sourceTerm(s, e);
    EXPECT_DOUBLE_EQ(s.EngineElectrodes[0].Conductivity0, 0.01);
    EXPECT_EQ(s.EngineElectrodes[0].ImageDepth, 0.0);
    const std::int32_t g = s.NodeGrid[4][3][0].node;
    for (std::int64_t i = 0; i < s.NodeCount; ++i) {
        EXPECT_EQ(t.rhs[i], 0.0f) << i;
        if (i == g) continue;
        const double r = nodeDistance(s, i, 4, 3, 0);
        // The approximate reciprocal square root: relative error up to 1.5 * 2^-12.
        EXPECT_NEAR(t.primary[i] * 0.01 * 2 * kPi * r, 1.0, 4e-4) << i;
    }
    // The source node: 1.2 times the largest regular value around it (the neighbours at distance 1).
    EXPECT_NEAR(t.primary[g] * 0.01 * 2 * kPi, 1.2, 1e-3);
}

TEST(SourceTerms, BuriedSourceAddsItsImageAboveTheGround) {
    EngineState s = groundGrid();
    const std::int32_t e = electrodeOnNode(s, 4, 3, 2);
    ASSERT_TRUE(s.EngineElectrodes[0].Buried);
    const Terms t = sourceTerm(s, e);
    EXPECT_EQ(s.EngineElectrodes[0].ImageDepth, -2.0);
    const std::int32_t g = s.NodeGrid[4][3][2].node;
    for (std::int64_t i = 0; i < s.NodeCount; ++i) {
        EXPECT_EQ(t.rhs[i], 0.0f) << i;
        if (i == g) continue;
        const double want = (1.0 / nodeDistance(s, i, 4, 3, 2) + 1.0 / nodeDistance(s, i, 4, 3, -2)) / (4 * kPi * 0.01);
        EXPECT_NEAR(t.primary[i] / want, 1.0, 4e-4) << i;
    }
}

// Nodes 0.0045 apart: every regular value of the source's elements is above 100 before the
// scaling, so the source node and the nodes within 20 indices of it that are above 100 take
// 1.2 x 0 = 0; nodes farther in index keep their values, however large.
TEST(SourceTerms, RepairStaysWithinTwentyIndicesOfTheSourceNode) {
    EngineState s = groundGrid(0.0045);
    const std::int32_t e = electrodeOnNode(s, 4, 3, 0);
    const Terms t = sourceTerm(s, e);
    ASSERT_DOUBLE_EQ(s.EngineElectrodes[0].Conductivity0, 0.01);
    const std::int32_t g = s.NodeGrid[4][3][0].node;
    int keptAbove100 = 0;
    for (std::int64_t i = 0; i < s.NodeCount; ++i) {
        const double inverse = i == g ? 1e30 : 1.0 / nodeDistance(s, i, 4 * 0.0045, 3 * 0.0045, 0.0);
        if (std::abs(i - g) <= 20 && inverse > 100.0) {
            EXPECT_EQ(t.primary[i], 0.0f) << i;
        } else {
            EXPECT_NEAR(t.primary[i] * 0.01 * 2 * kPi / inverse, 1.0, 4e-4) << i;
            if (inverse > 100.0) ++keptAbove100;
        }
    }
    EXPECT_GT(keptAbove100, 0);
}

// Resistivity 10 ohm m for x below `xc`, 100 beyond (one cell per element, spacing 1).
void addContact(EngineState& s, double xc) {
    auto& rho = s.EngineModels[0];
    for (std::size_t i = 0; i < rho.size(); ++i)
        for (auto& column : rho[i])
            for (double& v : column) v = i + 0.5 < xc ? 10.0 : 100.0;
}

// The largest |v| over the nodes off the grid's outer sides and bottom (the mixed condition
// there gives every contact a right-hand side).
double largestInside(const EngineState& s, const fparoffloatM& v) {
    double m = 0.0;
    for (std::int32_t i = 1; i + 1 < s.NodeCountX; ++i)
        for (std::int32_t j = 1; j + 1 < s.NodeCountY; ++j)
            for (std::int32_t k = 0; k + 1 < s.NodeCountZ; ++k)
                m = std::max(m, static_cast<double>(std::fabs(v[static_cast<std::size_t>(s.NodeGrid[i][j][k].node)])));
    return m;
}

// On a vertical contact a source sees the half-space of the mean conductivity of its two sides, the
// exact potential there: the secondary field is 0. Its right-hand side, integrated from the
// analytic gradient, vanishes inside the grid to the accuracy of the quadrature; sampled at the
// nodes it took the repaired value at the source into every element beside it, and was as large as
// that of a source one cell from the contact.
TEST(SourceTerms, SourceOnAVerticalContactHasNoSecondarySource) {
    EngineState s = groundGrid();
    addContact(s, 4.0);
    const std::int32_t on = electrodeOnNode(s, 4, 3, 0);
    const std::int32_t beside = electrodeOnNode(s, 3, 3, 0);
    const Terms t = sourceTerm(s, on);
    EXPECT_DOUBLE_EQ(s.EngineElectrodes[static_cast<std::size_t>(on)].Conductivity0, 0.055);
    const Terms near = sourceTerm(s, beside);
    EXPECT_GT(largestInside(s, near.rhs), 1e-3);
    EXPECT_LT(largestInside(s, t.rhs), 3e-3 * largestInside(s, near.rhs));
}

// A source on a node of the grid's outermost elements (a far electrode kept inside the mesh), on a
// contact and buried: the outer faces' mixed terms meet the source point, where the potential is
// infinite. The right-hand side stays finite, under the engine's floating-point traps (which end
// the process on anything else).
TEST(SourceTerms, SourceAtTheGridEdgeGivesAFiniteRightHandSide) {
    EngineState s = groundGrid();
    addContact(s, 7.0);
    for (const auto& [i, k] : {std::pair{7, 0}, std::pair{7, 1}, std::pair{8, 0}}) {
        const std::int32_t e = electrodeOnNode(s, i, 3, k);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        const Terms t = sourceTerm(s, e);
        fedisableexcept(FE_ALL_EXCEPT);
        for (float v : t.rhs) ASSERT_TRUE(std::isfinite(v)) << i << " " << k;
    }
}

// A chargeability run with cells of 100 % (no conductivity left) beside the source, some of them
// the source's own: the weights of the contrast stay finite (the engine's traps end the process on
// a 0 / 0).
TEST(SourceTerms, CellsWithoutConductivityGiveAFiniteRightHandSide) {
    EngineState s = groundGrid();
    s.EngineModels[1] = s.EngineModels[0];
    for (auto& plane : s.EngineModels[1])
        for (auto& column : plane)
            for (double& m : column) m = 0.0;
    for (std::size_t i = 3; i < 6; ++i)
        for (std::size_t j = 2; j < 5; ++j) s.EngineModels[1][i][j][0] = 100.0;
    s.DataKind = 1;
    for (const int i : {3, 4, 6}) {
        const std::int32_t e = electrodeOnNode(s, i, 3, 0);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        const Terms t = sourceTerm(s, e);
        fedisableexcept(FE_ALL_EXCEPT);
        for (float v : t.rhs) ASSERT_TRUE(std::isfinite(v)) << i;
    }
}

// A model with a conductive block under one corner of the survey.
void addBlock(EngineState& s) {
    auto& rho = s.EngineModels[0];
    for (std::size_t i = 4; i < 7; ++i)
        for (std::size_t j = 2; j < 5; ++j)
            for (std::size_t k = 1; k < 3; ++k) rho[i][j][k] = 10.0;
}

TEST(SourceTerms, ZeroChargeabilityLeavesTheResistivityTerms) {
    EngineState s = groundGrid();
    addBlock(s);
    const std::int32_t e = electrodeOnNode(s, 3, 3, 0);
    const Terms dc = sourceTerm(s, e);
    for (auto& plane : s.EngineModels[1])
        for (auto& column : plane)
            for (double& m : column) m = 0.0;
    s.DataKind = 1;
    const Terms ip = sourceTerm(s, e);
    EXPECT_EQ(ip.rhs, dc.rhs);
    EXPECT_EQ(ip.primary, dc.primary);
    bool nonzero = false;
    for (float v : dc.rhs) nonzero = nonzero || v != 0.0f;
    EXPECT_TRUE(nonzero);
}

TEST(SourceTerms, FourSourcesAtOnceMatchFourSingleSources) {
    EngineState s = groundGrid();
    addBlock(s);
    const std::array<std::int32_t, 4> e{electrodeOnNode(s, 2, 3, 0), electrodeOnNode(s, 5, 2, 0),
                                        electrodeOnNode(s, 4, 4, 2), electrodeOnNode(s, 7, 3, 1)};
    std::array<Terms, 4> single;
    for (int q = 0; q < 4; ++q) single[q] = sourceTerm(s, e[q]);
    ElementConductivities c;
    ComputeElementConductivities(s, c);
    std::array<Terms, 4> four;
    for (int q = 0; q < 4; ++q) {
        four[q] = {fparoffloatM(static_cast<std::size_t>(s.NodeCount)), fparoffloatM(static_cast<std::size_t>(s.NodeCount), 7.0f)};
        ComputePrimaryPotential(s, c, e[q], four[q].primary.data());
    }
    ComputeSourceTerms4(s, c, e, {four[0].primary.data(), four[1].primary.data(), four[2].primary.data(), four[3].primary.data()},
                        {four[0].rhs.data(), four[1].rhs.data(), four[2].rhs.data(), four[3].rhs.data()});
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(four[q].primary, single[q].primary) << q;
        EXPECT_EQ(four[q].rhs, single[q].rhs) << q;
    }
}

// On flat ground the surface term vanishes: (p - q) . nu = 0 for a source on the ground, and the
// passes of a buried source and its image cancel.
TEST(SourceTerms, SurfaceTermVanishesOnFlatGround) {
    for (const int k : {0, 2}) {
        EngineState s = groundGrid();
        s.FlatSurface = false;
        const std::int32_t e = electrodeOnNode(s, 4, 3, k);
        ComputeSolidAngles(s);
        ASSERT_FALSE(s.SurfaceColumns.empty());
        const Terms t = sourceTerm(s, e);
        double largest = 0.0;
        for (float v : t.primary) largest = std::max(largest, static_cast<double>(v));
        for (float v : t.rhs) EXPECT_LE(std::fabs(v), 1e-6 * largest) << "depth " << k;
    }
}

// A source on a node is at distance 0 from it: both kernel paths give +inf there (and the repair
// replaces it) without a division by zero, which the engine's floating-point traps would end the
// process on.
TEST(SourceTerms, SourceOnANodeUnderFloatingPointTrapsOnBothKernelPaths) {
    const KernelSet* sets[] = {&scalarKernels(), avxFmaAvailable() ? &avxKernels() : &scalarKernels()};
    for (const KernelSet* set : sets) {
        useKernels(*set);
        EngineState s = groundGrid();
        const std::int32_t e = electrodeOnNode(s, 4, 3, 0);
        feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
        const Terms t = sourceTerm(s, e);
        fedisableexcept(FE_ALL_EXCEPT);
        EXPECT_NEAR(t.primary[static_cast<std::size_t>(s.NodeGrid[4][3][0].node)] * 0.01 * 2 * kPi, 1.2, 1e-3);
    }
    useKernels(avxFmaAvailable() ? avxKernels() : scalarKernels());
}

} // namespace
} // namespace qv::engine
