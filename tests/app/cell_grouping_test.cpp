// The grouping table of the program setup: a layer moved into another layer group closes the gaps
// the move leaves and shares its group's sizes; sizes and groups out of their ranges are refused
// and change nothing.
#include "app/cell_grouping.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

std::vector<int> layerGroups(const apoint3& g) {
    std::vector<int> out;
    for (const point3& p : g) out.push_back(p.layerGroup);
    return out;
}

// Starts from the default table, so every cell size is 1, and writes the groups straight into the
// fields. SetLayerGroup is bypassed, so its checks and renumbering cannot alter a test's starting
// state.
apoint3 withGroups(const std::vector<int>& groups) {
    apoint3 g = DefaultCellGrouping(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i) g[i].layerGroup = groups[i];
    return g;
}

TEST(CellGrouping, DefaultIsOneGroupOfSingleCellsPerLayer) {
    const apoint3 g = DefaultCellGrouping(3);
    ASSERT_EQ(g.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(g[static_cast<std::size_t>(i)], (point3{1, 1, i}));
    EXPECT_TRUE(DefaultCellGrouping(0).empty());
}

// Layers and groups count from 0. In the first case layer 2 drops from group 2 to 0, and layer 3
// below it drops by the same two, from 3 to 1, so no group number is skipped on the way down.
TEST(CellGrouping, LayerGroupChanges) {
    struct Case {
        const char* name;
        std::vector<int> before;
        int layer;
        int group;
        bool taken;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"third layer joins the first group", {0, 1, 2, 3}, 2, 0, true, {0, 1, 0, 1}},
        {"second layer joins the first group", {0, 1, 2, 3}, 1, 0, true, {0, 0, 1, 2}},
        {"the last layer may take any group", {0, 1, 2, 3}, 3, 1, true, {0, 1, 2, 1}},
        {"the last layer joins the group above it", {0, 1, 1, 2}, 3, 1, true, {0, 1, 1, 1}},
        {"the first layer stays in group 0", {0, 1, 2, 3}, 0, 1, false, {0, 1, 2, 3}},
        {"no negative group", {0, 1, 2, 3}, 2, -1, false, {0, 1, 2, 3}},
        {"no group beyond the last layer", {0, 1, 2, 3}, 3, 4, false, {0, 1, 2, 3}},
        {"no group beyond the next layer's", {0, 1, 1, 2}, 1, 2, false, {0, 1, 1, 2}},
        {"no layer beyond the table", {0, 1}, 2, 0, false, {0, 1}},
    };
    for (const Case& k : cases) {
        apoint3 g = withGroups(k.before);
        EXPECT_EQ(SetLayerGroup(g, k.layer, k.group), k.taken) << k.name;
        // For the refused cases `after` repeats `before`, so this also proves that a refusal
        // leaves the groups alone.
        EXPECT_EQ(layerGroups(g), k.after) << k.name;
    }
}

TEST(CellGrouping, SizesAreSharedWithinALayerGroup) {
    apoint3 g = withGroups({0, 0, 1, 2});
    EXPECT_TRUE(SetGroupX(g, 1, 4));
    // 19 is the largest size taken here; the loop below has 20 refused.
    EXPECT_TRUE(SetGroupY(g, 3, 19));
    EXPECT_EQ(g[0].x, 4);
    EXPECT_EQ(g[1].x, 4);
    EXPECT_EQ(g[2].x, 1);
    EXPECT_EQ(g[3].y, 19);
    // Taken after the accepted edits, so the comparison covers sizes as well as groups.
    const apoint3 before = g;
    for (int size : {0, 20, -1}) {
        EXPECT_FALSE(SetGroupX(g, 2, size)) << size;
        EXPECT_FALSE(SetGroupY(g, 2, size)) << size;
    }
    // Four layers end at index 3, so 4 is the first index past the table.
    EXPECT_FALSE(SetGroupX(g, 4, 2));
    EXPECT_EQ(g, before);
    // A layer moved into a group gives that group its own sizes.
    g[2].x = 3;
    // Layer 2 is alone in group 1, so direct writes leave no partner with different sizes. The
    // move must then replace the 4 by 1 of layers 0 and 1 with 3 by 5.
    g[2].y = 5;
    EXPECT_TRUE(SetLayerGroup(g, 2, 0));
    for (int i : {0, 1, 2}) {
        EXPECT_EQ(g[static_cast<std::size_t>(i)].x, 3) << i;
        EXPECT_EQ(g[static_cast<std::size_t>(i)].y, 5) << i;
    }
}

} // namespace
} // namespace qv
