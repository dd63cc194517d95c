// Guards the inversion cell grouping: layer grouping table with edge groups and 2D mode, equal-value
// blocks (face neighbours only), folding of blanked cells, and renumbering in first-appearance order.
#include "view3d/cell_groups.h"

#include "view3d_fixtures.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

using test::cellModel;

int distinct(const arararofintM& g) {
    std::set<int> s;
    for (const auto& p : g)
        for (const auto& c : p)
            for (int v : c) s.insert(v);
    return static_cast<int>(s.size());
}

TEST(CellGroups, DefaultGroupingMakesEveryCellItsOwnGroup) {
    const auto model = cellModel(5, 4, 3, [](int, int, int) { return 1.0; });
    apoint3 grouping; // wrong length: replaced by the default
    arararofintM groups;
    EXPECT_EQ(BuildCellGroups(model, grouping, false, false, {}, groups), 60);
    EXPECT_EQ(grouping.size(), 3u);
    EXPECT_EQ(grouping[2], (point3{1, 1, 2}));
    EXPECT_EQ(distinct(groups), 60);
    EXPECT_EQ(groups[0][0][0], 0);
}

TEST(CellGroups, LayerGroupingMergesColumnsRowsAndLayersWithEdgeGroups) {
    const auto model = cellModel(10, 6, 3, [](int, int, int) { return 1.0; });
    apoint3 grouping(3, point3{3, 2, 0});
    arararofintM groups;
    // a: {0}, {1-3}, {4-6}, {7-8}, {9} = 5; b: {0}, {1-2}, {3-4}, {5} = 4; all layers one run.
    EXPECT_EQ(BuildCellGroups(model, grouping, false, false, {}, groups), 20);
    EXPECT_EQ(groups[1][1][0], groups[3][2][2]);
    EXPECT_NE(groups[3][2][0], groups[4][2][0]);
    EXPECT_NE(groups[0][1][0], groups[1][1][0]);
    EXPECT_EQ(groups[7][3][1], groups[8][4][1]);

    // In 2D mode the second axis is grouped from b = 0 without edge groups: {0,1}, {2,3}, {4,5}.
    EXPECT_EQ(BuildCellGroups(model, grouping, true, false, {}, groups), 15);
    EXPECT_EQ(groups[2][0][0], groups[2][1][0]);
}

TEST(CellGroups, EqualValueBlocksConnectThroughFacesOnly) {
    arararofintM groups;
    EXPECT_EQ(GroupEqualCells(cellModel(3, 3, 3, [](int, int, int) { return 4.0; }), groups), 1);
    EXPECT_EQ(GroupEqualCells(cellModel(3, 3, 2, [](int i, int j, int k) { return double((i + j + k) % 2); }), groups),
              18);
    // Two blocks: a lower layer of 1 under an upper layer of 2; numbered in first-appearance order.
    EXPECT_EQ(GroupEqualCells(cellModel(2, 2, 2, [](int, int, int k) { return k ? 1.0 : 2.0; }), groups), 2);
    EXPECT_EQ(groups[0][0][0], 0);
    EXPECT_EQ(groups[1][1][1], 1);
}

TEST(CellGroups, BlankedCellsTakeTheNearestOpenGroupOrOneNewGroup) {
    arararofintM groups{{{0}, {1}, {2}}, {{3}, {4}, {5}}};
    arararofboolM mask{{{false}, {true}, {true}}, {{true}, {true}, {true}}};
    GroupBlankedCells(mask, groups);
    // (0,1): -a none, +a blanked to the edge, -b finds (0,0) at distance 1.
    EXPECT_EQ(groups[0][1][0], 0);
    EXPECT_EQ(groups[1][0][0], 0); // -a finds (0,0)
    EXPECT_EQ(groups[0][2][0], 0); // -b walks to (0,0) at distance 2
    EXPECT_EQ(groups[1][1][0], 6); // no open cell along any direction: the new group
    EXPECT_EQ(groups[1][2][0], 6);
}

TEST(CellGroups, RenumberKeepsFirstAppearanceWithLayersOutermost) {
    arararofintM g{{{7, 3}, {-1, 7}}, {{9, 3}, {9, 9}}};
    EXPECT_EQ(RenumberCellGroups(g), 3);
    EXPECT_EQ(g, (arararofintM{{{0, 2}, {-1, 0}}, {{1, 2}, {1, 1}}}));
    arararofintM empty;
    EXPECT_EQ(RenumberCellGroups(empty), 0);
}

} // namespace
} // namespace qv
