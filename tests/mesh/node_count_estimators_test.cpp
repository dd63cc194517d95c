// Guards the node-count estimators: the combination rules with their factor-of-two cases, the
// triangle-edge medians and floors, the spectral and binning estimates on a regular array, and the
// empty cases (no spectral peak, too few triangles) that must not divide by zero.

#include "mesh/node_count_estimators.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

struct CombinationCase {
    const char* name;
    std::int32_t a, c, e;
    bool general;
    double spTimesCount; // expected sp = extent / spTimesCount
    std::int32_t low, high;
};

class Combination : public ::testing::TestWithParam<CombinationCase> {};

TEST_P(Combination, SpacingAndBounds) {
    const CombinationCase& k = GetParam();
    const double extent = 100.0;
    const AxisCombination r = CombineAxisEstimates(k.a, k.c, k.e, extent, k.general);
    EXPECT_NEAR(r.sp, extent / k.spTimesCount, 1e-12) << k.name;
    EXPECT_EQ(r.low, k.low) << k.name;
    EXPECT_EQ(r.high, k.high) << k.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Combination,
    ::testing::Values(
        // All three agree: row 1.
        CombinationCase{"all20", 20, 20, 20, false, 20.0, 20, 20},
        // Spectral and bin scan agree within 5 %: row 3.
        CombinationCase{"C20A40E21", 40, 20, 21, false, 20.0, 19, 22},
        // No pair agrees, E = 2C and A lies nearer C: spacing of C.
        CombinationCase{"C10E20A11", 11, 10, 20, false, 10.0, 10, 20},
        // Triangle and spectral agree: row 2; the bin scan widens the upper bound unless General.
        CombinationCase{"C30A31E40", 31, 30, 40, false, 30.0, 29, 41},
        CombinationCase{"C30A31E40general", 31, 30, 40, true, 30.0, 29, 32},
        // Triangle and bin scan agree: row 4, upper bound from C and E.
        CombinationCase{"A50E51C10", 50, 10, 51, false, 51.0, 49, 52},
        // No triangle estimate: the other two decide; C = 2E and E lies nearer A: 2d / (E + C / 2).
        CombinationCase{"noA_C40E20", -1000, 40, 20, false, 20.0, 20, 40},
        // Nothing agrees and no doubling: the closest pair C, E.
        CombinationCase{"closestCE", 100, 10, 13, false, 11.5, 10, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Combination, BoundsAreClampedTo2And300) {
    const AxisCombination r = CombineAxisEstimates(400, 400, 400, 10.0, false);
    EXPECT_EQ(r.low, 400);
    EXPECT_EQ(r.high, 300);
    const AxisCombination s = CombineAxisEstimates(1, 1, 1, 10.0, false);
    EXPECT_EQ(s.low, 2);
}

/// A regular lattice of nu x nv steps `step`, split into two triangles per cell, as a
/// triangulation with vertex k standing for electrode k - 1.
struct Lattice {
    arofcomplexM uv;
    std::vector<std::array<std::int32_t, 4>> triangles{{0, 0, 0, 0}};
    arofintM vertices;
    FrameRange range;
    Lattice(int nu, int nv, double step) {
        for (int i = 0; i <= nu; ++i)
            for (int j = 0; j <= nv; ++j) {
                vertices.push_back(static_cast<std::int32_t>(uv.size()));
                uv.push_back({i * step, j * step});
            }
        auto vertex = [&](int i, int j) { return i * (nv + 1) + j + 1; };
        for (int i = 0; i < nu; ++i)
            for (int j = 0; j < nv; ++j) {
                triangles.push_back({vertex(i, j), vertex(i + 1, j), vertex(i + 1, j + 1), 0});
                triangles.push_back({vertex(i, j), vertex(i + 1, j + 1), vertex(i, j + 1), 0});
            }
        range = {0.0, nu * step, 0.0, nv * step};
    }
    TriangulationView view() const {
        return {static_cast<std::int32_t>(triangles.size() - 1), &triangles, &vertices};
    }
};

TEST(TriangleEdgeCounts, MedianEdgeAlongEachAxis) {
    const Lattice lattice(20, 10, 5.0);
    std::int32_t A = 0, B = 0;
    TriangleEdgeCounts(A, B, lattice.uv, lattice.view(), lattice.range);
    EXPECT_EQ(A, 20);
    EXPECT_EQ(B, 10);
}

TEST(TriangleEdgeCounts, VMedianIsRaisedTo0_1AndUMedianOnlyTo0_01) {
    const Lattice lattice(20, 20, 0.05);
    std::int32_t A = 0, B = 0;
    TriangleEdgeCounts(A, B, lattice.uv, lattice.view(), lattice.range);
    EXPECT_EQ(A, 20); // 1 / 0.05
    EXPECT_EQ(B, 10); // 1 / 0.1
}

TEST(TriangleEdgeCounts, TooFewTrianglesOrNoSamplesGiveNoEstimate) {
    Lattice lattice(20, 10, 5.0);
    std::int32_t A = 0, B = 0;
    TriangulationView thin = lattice.view();
    thin.count = 10;
    TriangleEdgeCounts(A, B, lattice.uv, thin, lattice.range);
    EXPECT_EQ(A, NoCountEstimate);
    EXPECT_EQ(B, NoCountEstimate);

    // No vertices at all passes the density test but yields no samples.
    const std::vector<std::array<std::int32_t, 4>> none{{0, 0, 0, 0}};
    const arofintM noVertices;
    TriangleEdgeCounts(A, B, lattice.uv, {0, &none, &noVertices}, lattice.range);
    EXPECT_EQ(A, NoCountEstimate);
    EXPECT_EQ(B, NoCountEstimate);
}

TEST(SpectralPeakCount, FlatHistogramHasNoPeak) {
    arofintM list{7};
    EXPECT_EQ(SpectralPeakCount(arofdoubleM(1024, 0.0), list), 1);
    EXPECT_TRUE(list.empty());
}

TEST(SpectralAndBinScan, RegularArrayGivesItsDivisionCount) {
    const Lattice lattice(20, 8, 5.0);
    std::int32_t C = 0, D = 0, E = 0, F = 0;
    arofintM listU, listV;
    SpectralCounts(C, D, listU, listV, lattice.uv, lattice.range);
    EXPECT_EQ(C, 20);
    EXPECT_EQ(D, 8);
    EXPECT_NE(std::find(listU.begin(), listU.end(), 20), listU.end());
    BinScanCounts(E, F, lattice.uv, lattice.range);
    EXPECT_EQ(E, 20);
    EXPECT_EQ(F, 8);
}

TEST(EstimateNodeCounts, RegularGridAgreesOnBothAxes) {
    const Lattice lattice(20, 8, 5.0);
    const NodeCountEstimate r = EstimateNodeCounts(lattice.uv, lattice.view(), lattice.range, false);
    EXPECT_NEAR(r.spU, 5.0, 1e-9);
    EXPECT_NEAR(r.spV, 5.0, 1e-9);
    EXPECT_LE(r.lowU, 20);
    EXPECT_GE(r.highU, 20);
    EXPECT_LE(r.lowV, 8);
    EXPECT_GE(r.highV, 8);
}

TEST(ArgSortAscending, EqualValuesKeepTheirOrder) {
    EXPECT_EQ(ArgSortAscending({3, 1, 2, 1, 3}), (arofintM{1, 3, 2, 0, 4}));
    // Above the bubble-pass size as well.
    arofdoubleM many;
    for (int i = 0; i < 300; ++i)
        many.push_back((i * 37) % 11);
    const arofintM order = ArgSortAscending(many);
    for (std::size_t k = 1; k < order.size(); ++k) {
        ASSERT_LE(many[order[k - 1]], many[order[k]]);
        if (many[order[k - 1]] == many[order[k]]) {
            ASSERT_LT(order[k - 1], order[k]);
        }
    }
}

} // namespace
} // namespace qv
