// Guards the automatic node-line search: the cost's forward scan, the move and acceptance rules of
// the annealing, the merging of crowding nodes, and (for several fixed seeds) that every kept node
// is some electrode's nearest, that line indices 0..n-1 are all used, that far-apart rows never
// share a line, and that the four electrode rows of a real SuperSting 3-D survey are found.
#include "meshui/node_line_search.h"
#include "tests/meshui/electrode_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <map>
#include <set>

namespace qv {
namespace {

TEST(NodeLineSearch, CostIsNodesMinusOneTimesTheSumOfNearestDistances) {
    struct Case {
        arofdoubleM coords, layout;
        double cost;
    };
    const Case cases[] = {
        {{0, 1, 2, 10}, {0, 10}, 3},
        {{0, 1, 2, 10}, {0, 5, 10}, 2 * (0 + 1 + 2 + 0)},
        {{0, 4, 6, 10}, {0, 5, 10}, 2 * (0 + 1 + 1 + 0)},
        {{3}, {0}, 0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(NodeFitCost(c.coords, c.layout), c.cost);
}

TEST(NodeLineSearch, MoveAndAcceptanceRules) {
    for (double t : {1.0, 0.01, 1e-200}) EXPECT_EQ(AnnealStep(0.5, t), 0.0);
    EXPECT_GT(AnnealStep(0.9, 1.0), 0.0);
    EXPECT_LT(AnnealStep(0.1, 1.0), 0.0);
    EXPECT_NEAR(AnnealStep(1.0, 1.0), 1.0, 1e-15); // the largest move is the whole range
    const double ln10 = std::log(10.0);
    struct Case {
        double delta, t;
        bool accepted;
    };
    const Case cases[] = {{-5, 1, true}, {0, 1, true}, {ln10 * 0.999, 1, true}, {ln10, 1, false},
                          {ln10 * 1.001, 1, false}, {1e-3, 2e-3, true}, {5e-3, 2e-3, false}, {1e9, 1e-300, false}};
    for (const Case& c : cases) EXPECT_EQ(AcceptCandidate(c.delta, c.t), c.accepted) << c.delta << " " << c.t;
}

TEST(NodeLineSearch, DrawsOfOneHalfLeaveTheNodesWhereTheyAre) {
    const NodeSearchDraw half = [] { return 500'000'000; };
    const NodeLayout l = AnnealNodes({0, 1, 2, 3, 4}, 10, 5, 5, 0, 4, half);
    EXPECT_EQ(l.nodes, (arofdoubleM{0, 1, 2, 3, 4}));
    EXPECT_EQ(l.cost, 0.0);
    const NodeLayout e = AnnealEndNodes({0, 1, 2}, 5, 5, 0, 2, {0.5, 1, 1.5}, half);
    EXPECT_EQ(e.nodes, (arofdoubleM{0.5, 1, 1.5}));
}

TEST(NodeLineSearch, EndNodesThatCannotMoveStay) {
    // Coinciding nodes leave no room for the first end node: it stays instead of drawing forever.
    const NodeLayout e = AnnealEndNodes({0, 0, 0}, 3, 3, 0, 0, {0, 0}, SeededNodeSearchDraw(1));
    EXPECT_EQ(e.nodes, (arofdoubleM{0, 0}));
}

TEST(NodeLineSearch, MergesCrowdingNodes) {
    struct Case {
        const char* what;
        arofdoubleM in, out;
    };
    const Case cases[] = {
        {"first gap", {0, 0.1, 5, 10}, {0, 5, 10}},
        {"last gap", {0, 5, 9.9, 10}, {0, 5, 10}},
        {"inner gap merges at its middle", {0, 5, 5.2, 10, 15}, {0, 5.1, 10, 15}},
        {"even spacing stays", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"two nodes always merge", {0, 10}, {0}},
        {"one node", {3}, {3}},
    };
    for (const Case& c : cases) {
        arofdoubleM s = c.in;
        MergeCrowdingNodes(s);
        ASSERT_EQ(s.size(), c.out.size()) << c.what;
        for (std::size_t k = 0; k < s.size(); ++k) EXPECT_NEAR(s[k], c.out[k], 1e-12) << c.what;
    }
    arofdoubleM l{0, 1, 5, 9, 10};
    DropUnusedNodes({0.2, 8.9, 9.6}, l);
    EXPECT_EQ(l, (arofdoubleM{0, 9, 10}));
}

// Three rows of electrodes at 0, 40 and 100 with a small spread, shuffled.
arofdoubleM jitteredRows(std::uint64_t seed) {
    std::mt19937_64 g(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    arofdoubleM c;
    for (double row : {0.0, 40.0, 100.0})
        for (int k = 0; k < 15; ++k) c.push_back(row + jitter(g));
    std::shuffle(c.begin(), c.end(), g);
    return c;
}

TEST(NodeLineSearch, EveryKeptNodeIsSomeElectrodesNearest) {
    for (std::uint64_t seed : {1u, 7u, 42u, 2024u}) {
        const arofdoubleM coords = jitteredRows(seed);
        const auto layouts = SearchGrids(coords, 2, 12, 3, SeededNodeSearchDraw(seed));
        ASSERT_EQ(layouts.size(), 3u);
        for (const arofdoubleM& l : layouts) {
            ASSERT_FALSE(l.empty());
            EXPECT_TRUE(std::is_sorted(l.begin(), l.end()));
            std::set<std::int32_t> nearest;
            for (double t : coords) nearest.insert(NearestNode(l, t));
            EXPECT_EQ(nearest.size(), l.size()) << "seed " << seed;
        }
        const arofintM lines = SearchLineNodes(coords, 5, 20, 1, SeededNodeSearchDraw(seed));
        const std::set<std::int32_t> used(lines.begin(), lines.end());
        ASSERT_FALSE(used.empty());
        EXPECT_EQ(*used.begin(), 0);
        EXPECT_EQ(*used.rbegin(), static_cast<std::int32_t>(used.size()) - 1) << "seed " << seed;
        // Rows far apart compared with their spread never share a line.
        std::set<std::int32_t> rowLines[3];
        for (std::size_t k = 0; k < coords.size(); ++k)
            rowLines[coords[k] < 20 ? 0 : (coords[k] < 70 ? 1 : 2)].insert(lines[k]);
        for (int a = 0; a < 3; ++a)
            for (int b = a + 1; b < 3; ++b)
                for (std::int32_t l : rowLines[a]) EXPECT_FALSE(rowLines[b].count(l)) << "seed " << seed;
    }
    EXPECT_TRUE(SearchGrids({}, 2, 5, 1, SeededNodeSearchDraw(1)).empty());
}

TEST(NodeLineSearch, FindsTheFourRowsOfARealSuperStingSurvey) {
    if (!std::filesystem::exists(test::kSting3D)) GTEST_SKIP() << "no real data";
    const auto xy = test::stingElectrodes(test::kSting3D);
    ASSERT_EQ(xy.size(), 112u);
    arofdoubleM y;
    for (const auto& p : xy) y.push_back(p.second);
    for (std::uint64_t seed : {3u, 99u}) {
        const arofintM lines = SearchLineNodes(y, 5, 100, 1, SeededNodeSearchDraw(seed));
        std::map<std::int32_t, std::set<double>> rows;
        for (std::size_t k = 0; k < xy.size(); ++k) rows[lines[k]].insert(xy[k].second);
        ASSERT_EQ(rows.size(), 4u) << "seed " << seed;
        for (const auto& [line, ys] : rows) {
            EXPECT_EQ(ys.size(), 1u);
            EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 28);
        }
    }
}

} // namespace
} // namespace qv
