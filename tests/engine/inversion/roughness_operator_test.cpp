// Guards the roughness operator against wrong direction weights and codes, pairs that are missing,
// doubled or not mirrored with the same weight, wrong boundary-mask and edge factors, wrongly
// flagged edge parameters, and a wrong reference model.
#include "engine/inversion/roughness_operator.h"

#include "inversion_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qv::engine {
namespace {

using test::ModelFixture;
using test::cellPerParam;
using test::makeModel;

const RoughnessEntry* find(const InversionState& inv, std::int32_t p, std::int32_t h) {
    const auto& list = inv.RoughnessOperator[static_cast<std::size_t>(p)];
    const auto it = std::find_if(list.begin(), list.end(), [h](const RoughnessEntry& e) { return e.Neighbour == h; });
    return it == list.end() ? nullptr : &*it;
}

// Cells (i, j, k) of a 2 x 2 x 2 model, one parameter each: index (2 i + j) 2 + k.
constexpr std::int32_t at(int i, int j, int k) { return (i * 2 + j) * 2 + k; }

class Roughness : public ::testing::Test {
protected:
    void build(int ni, int nj, int nk, const std::function<std::int32_t(int, int, int)>& map, bool edges = false) {
        makeModel(f, ni, nj, nk, map);
        f.s.ModelPaddingXY = edges ? 0 : 2; // with side padding there are no edge factors
        f.inv.EdgeParamFlags.assign(static_cast<std::size_t>(f.s.ParameterCount), 0);
        BuildRoughnessOperator(f.s, f.inv);
    }
    ModelFixture f;
};

TEST_F(Roughness, DirectionWeightsFromTheSmoothnessRatio) {
    f.s.Inversion.SmoothnessRatio = 4.0;
    f.s.Inversion.Norm = 1;
    build(2, 2, 2, cellPerParam(2, 2));
    EXPECT_EQ(find(f.inv, at(1, 0, 0), at(0, 0, 0))->Weight, 0.5);
    EXPECT_EQ(find(f.inv, at(0, 1, 0), at(0, 0, 0))->Weight, 0.5);
    EXPECT_EQ(find(f.inv, at(0, 0, 1), at(0, 0, 0))->Weight, 2.0);
    EXPECT_EQ(find(f.inv, at(0, 0, 1), at(0, 0, 0))->Code, 3);
    EXPECT_EQ(find(f.inv, at(0, 0, 0), at(0, 0, 1))->Weight, 2.0); // mirrored
}

TEST_F(Roughness, OneParameterHasNoPairs) {
    build(3, 2, 2, [](int, int, int) { return 0; });
    ASSERT_EQ(f.inv.RoughnessOperator.size(), 1u);
    EXPECT_TRUE(f.inv.RoughnessOperator[0].empty());
}

TEST_F(Roughness, GridEdgeFindsItselfAndFirstCodeWins) {
    f.s.Inversion.Norm = 2;
    build(2, 2, 2, cellPerParam(2, 2));
    // Cell (0, 0, 1) lies at i = 0 and j = 0: its own entries are only the one in -z; the
    // mirrored ones carry codes raised by 3.
    for (const RoughnessEntry& e : f.inv.RoughnessOperator[at(0, 0, 1)]) EXPECT_NE(e.Code, 1);
    EXPECT_EQ(find(f.inv, at(0, 0, 1), at(0, 0, 0))->Code, 3);
    EXPECT_EQ(find(f.inv, at(0, 0, 1), at(1, 0, 1))->Code, 4);

    // Parameter 1 holds (0, 1), (1, 0) and (1, 1) of one layer: its first cell finds parameter 0
    // in -y, so its second cell's -x look-up at the same neighbour adds nothing.
    ModelFixture g;
    makeModel(g, 2, 2, 1, [](int i, int j, int) { return i == 0 && j == 0 ? 0 : 1; });
    g.s.ModelPaddingXY = 2;
    g.inv.EdgeParamFlags.assign(2, 0);
    BuildRoughnessOperator(g.s, g.inv);
    ASSERT_EQ(g.inv.RoughnessOperator[1].size(), 1u);
    EXPECT_EQ(g.inv.RoughnessOperator[1][0].Code, 2);
    ASSERT_EQ(g.inv.RoughnessOperator[0].size(), 1u);
}

TEST_F(Roughness, DiagonalCodesMirroredByNorm) {
    for (int norm : {1, 2}) {
        SCOPED_TRACE(norm);
        f.s.Inversion.DiagonalFilter = true;
        f.s.Inversion.Norm = norm;
        build(2, 2, 2, cellPerParam(2, 2));
        const std::int32_t own[7] = {at(0, 1, 1), at(1, 0, 1), at(1, 1, 0), at(0, 0, 0), at(0, 0, 1), at(0, 1, 0), at(1, 0, 0)};
        for (int code = 1; code <= 7; ++code) {
            const RoughnessEntry* e = find(f.inv, at(1, 1, 1), own[code - 1]);
            ASSERT_NE(e, nullptr);
            EXPECT_EQ(e->Code, code);
            EXPECT_EQ(find(f.inv, own[code - 1], at(1, 1, 1))->Code, norm == 2 ? code + 7 : code);
        }
        EXPECT_EQ(find(f.inv, at(1, 1, 1), at(0, 0, 0))->Weight, 0.25);
    }
}

TEST_F(Roughness, EveryPairOnceEachWayWithOneWeight) {
    // Parameters numbered against the usual order (higher indices at lower i) and grouped, edge
    // factors and edge flags on: mirrored entries must still pair up one to one.
    f.s.Inversion.DiagonalFilter = true;
    f.s.Inversion.Norm = 2;
    makeModel(f, 4, 3, 3, [](int i, int j, int k) { return ((3 - i) / 2 * 3 + j) * 3 + k; });
    f.s.ModelPaddingXY = 0;
    f.s.NodeGrid.resize(6); // map layers differ from grid cell layers: edge flags set
    f.s.NodeGrid.assign(6, araroffloat3dM(5, aroffloat3dM(6)));
    FlagEdgeParameters(f.s, f.inv);
    BuildRoughnessOperator(f.s, f.inv);
    std::size_t pairs = 0;
    for (std::int32_t p = 0; p < f.s.ParameterCount; ++p)
        for (const RoughnessEntry& e : f.inv.RoughnessOperator[p]) {
            const auto& back = f.inv.RoughnessOperator[e.Neighbour];
            const auto n = std::count_if(back.begin(), back.end(), [&](const RoughnessEntry& b) {
                return b.Neighbour == p && b.Weight == e.Weight && (b.Code == e.Code + 7 || e.Code == b.Code + 7);
            });
            EXPECT_EQ(n, 1) << p << " -> " << e.Neighbour;
            EXPECT_LE(e.Code, 14);
            ++pairs;
        }
    EXPECT_GT(pairs, 0u);
}

TEST_F(Roughness, BoundaryMaskFactors) {
    f.s.Inversion.DiagonalFilter = true;
    f.s.Inversion.SmoothnessRatio = 1.0;
    makeModel(f, 2, 2, 2, cellPerParam(2, 2));
    f.s.ModelPaddingXY = 2;
    f.inv.EdgeParamFlags.assign(8, 0);
    f.s.ModelMask.assign(3, ararofflagM(3, arofflagM(3, 0)));
    f.s.ModelMask[1][1][1] = 1; // set at cell (1, 1, 1) and at (k, i - 1, j - 1)
    f.s.ModelMask[1][0][0] = 1;
    BuildRoughnessOperator(f.s, f.inv);
    EXPECT_NEAR(find(f.inv, at(1, 1, 1), at(0, 0, 0))->Weight, 0.25 * 0.01, 1e-15); // code 4
    EXPECT_NEAR(find(f.inv, at(1, 1, 1), at(1, 1, 0))->Weight, 0.01, 1e-15);        // code 3: G(0, 0)
    EXPECT_EQ(find(f.inv, at(1, 1, 1), at(0, 1, 0))->Weight, 0.25);                 // code 6: not set at (0, 1)
    EXPECT_EQ(find(f.inv, at(1, 1, 1), at(0, 1, 1))->Weight, 1.0);                  // code 1: no mask factor
    EXPECT_EQ(find(f.inv, at(0, 1, 1), at(0, 1, 0))->Weight, 1.0);                  // mask not set at the cell
}

TEST_F(Roughness, EdgeFactorsAndEdgeFlags) {
    // 3 x 3 x 2, one parameter per cell; u = 3 per side face touched and 3 at the bottom.
    auto index = [](int i, int j, int k) { return (i * 3 + j) * 2 + k; };
    makeModel(f, 3, 3, 2, index);
    f.s.ModelPaddingXY = 0;
    f.inv.EdgeParamFlags.assign(18, 0);
    f.inv.EdgeParamFlags[index(1, 1, 1)] = 1; // flags differ across the pair: F = 3
    BuildRoughnessOperator(f.s, f.inv);
    EXPECT_NEAR(find(f.inv, index(1, 1, 1), index(1, 1, 0))->Weight, 3.0 * std::sqrt(3.0 * 1.0) * std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(find(f.inv, index(1, 0, 1), index(0, 0, 1))->Weight, std::sqrt(27.0 * 9.0) / std::sqrt(0.5), 1e-12);

    ModelFixture g;
    makeModel(g, 3, 3, 2, index);
    FlagEdgeParameters(g.s, g.inv); // as many map layers as grid cell layers: nothing flagged
    EXPECT_EQ(std::count(g.inv.EdgeParamFlags.begin(), g.inv.EdgeParamFlags.end(), 1), 0);
    g.s.NodeGrid.assign(4, araroffloat3dM(4, aroffloat3dM(5)));
    FlagEdgeParameters(g.s, g.inv);
    EXPECT_EQ(g.inv.EdgeParamFlags[index(1, 1, 0)], 0); // the top layer flags nothing by itself
    EXPECT_EQ(g.inv.EdgeParamFlags[index(1, 1, 1)], 1);
    EXPECT_EQ(g.inv.EdgeParamFlags[index(0, 1, 0)], 1);
    EXPECT_EQ(g.inv.EdgeParamFlags[index(1, 2, 0)], 1);
}

TEST(ReferenceModel, EveryKind) {
    EngineState s;
    InversionState inv;
    s.ParameterCount = 10;
    for (int p = 0; p < 20; ++p) inv.ParamVector.push_back(p < 10 ? static_cast<float>(p) : 100.0f + 2.0f * p);
    inv.ReferenceParams.assign(20, 7.0f);
    inv.PreviousParams.assign(20, 3.0f);
    s.Inversion.ReferenceModel = 0;
    EXPECT_EQ(MakeReferenceModel(s, inv), arofsinglem(20, 0.0f));
    s.Inversion.ReferenceModel = 1;
    const arofsinglem mean = MakeReferenceModel(s, inv);
    ASSERT_EQ(mean.size(), 20u);
    for (int p = 0; p < 10; ++p) EXPECT_EQ(mean[p], 4.5f);
    for (int p = 10; p < 20; ++p) EXPECT_EQ(mean[p], 129.0f);
    s.Inversion.ReferenceModel = 2;
    EXPECT_EQ(MakeReferenceModel(s, inv), inv.ReferenceParams);
    s.Inversion.ReferenceModel = 3;
    EXPECT_EQ(MakeReferenceModel(s, inv), inv.PreviousParams);
}

} // namespace
} // namespace qv::engine
