#include "layout/borehole_editing.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

carotagedata layers(arofdoubleM depths) {
    carotagedata c;
    c.kind = 2;
    c.depths = depths;
    DepthsToThicknesses(c);
    c.colors.assign(depths.size(), 0);
    c.patterns.assign(depths.size(), 0);
    c.names.assign(depths.size(), "");
    return c;
}

TEST(BoreholeLayers, DepthOfTheMiddleLayer) {
    struct Case {
        double depth;
        bool accepted;
        arofdoubleM thick;
    } cases[] = {{2, false, {2, 3, 4}}, {9, false, {2, 3, 4}}, {7, true, {2, 5, 2}}, {-1, false, {2, 3, 4}}};
    for (const Case& k : cases) {
        carotagedata c = layers({2, 5, 9});
        EXPECT_EQ(SetLayerDepth(c, 1, k.depth), k.accepted) << k.depth;
        EXPECT_EQ(c.thick, k.thick) << k.depth;
    }
    carotagedata c = layers({2, 5, 9});
    EXPECT_TRUE(SetLayerDepth(c, 0, 0.0));
    EXPECT_FALSE(SetLayerDepth(c, 3, 10.0));
}

TEST(BoreholeLayers, AddLayerCopiesTheOneAboveAndDeleteKeepsOne) {
    carotagedata c = layers({2, 5});
    c.names = {"A", "B"};
    c.colors = {255, 65280};
    c.patterns = {4, 9};
    InsertLayer(c, 0);
    EXPECT_EQ(c.thick, (arofdoubleM{2, 0, 3}));
    EXPECT_EQ(c.depths, (arofdoubleM{2, 2, 5}));
    EXPECT_EQ(c.names, (arofstrM{"A", "A", "B"}));
    EXPECT_EQ(c.colors, (arofintM{255, 255, 65280}));
    EXPECT_EQ(c.patterns, (arofintM{4, 4, 9}));
    DeleteLayer(c, 1);
    DeleteLayer(c, 0);
    EXPECT_EQ(c.names, (arofstrM{"B"}));
    EXPECT_EQ(c.depths, (arofdoubleM{3}));
    DeleteLayer(c, 0);
    EXPECT_EQ(c.thick.size(), 1u) << "the last layer stays";
    carotagedata p = layers({1, 2});
    p.kind = 3;
    InsertLayer(p, 0);
    EXPECT_EQ(p.thick.size(), 2u) << "parameter columns are not edited";
}

TEST(BoreholeList, AddRemoveStepAndSort) {
    arcar list;
    EXPECT_EQ(FirstSelectedBorehole(list), -1);
    for (double x : {30.0, 10.0, 20.0}) AddBorehole(list, x);
    EXPECT_EQ(list[0].kind, 2);
    EXPECT_TRUE(list[0].onsection);
    EXPECT_EQ(NextSelectedBorehole(list, 0), 1);
    EXPECT_EQ(NextSelectedBorehole(list, 2), 2);
    EXPECT_EQ(PrevSelectedBorehole(list, 0), 0);
    list[1].caption = "second";
    EXPECT_EQ(RemoveBorehole(list, 0), 0) << "the former second becomes current";
    EXPECT_EQ(list[0].caption, "second");
    EXPECT_EQ(RemoveBorehole(list, 1), 0);
    EXPECT_EQ(RemoveBorehole(list, 0), 0) << "the only borehole stays";
    ASSERT_EQ(list.size(), 1u);

    arcar unsorted;
    for (double x : {30.0, 10.0, 20.0, 10.0}) AddBorehole(unsorted, x);
    unsorted[3].caption = "later";
    SortBoreholes(unsorted);
    EXPECT_EQ(unsorted[0].xsec, 10.0);
    EXPECT_EQ(unsorted[1].caption, "later");
    EXPECT_EQ(unsorted[3].xsec, 30.0);
    for (auto& c : unsorted) c.onsection = false;
    std::swap(unsorted[0], unsorted[3]);
    SortBoreholes(unsorted);
    EXPECT_EQ(unsorted[0].xsec, 30.0) << "nothing flagged: nothing sorted";
}

TEST(PatternPalette, FileOfElevenLines) {
    const std::string text = PatternPaletteText(DefaultPatternPalette());
    std::string expect;
    for (int i = 0; i < 11; ++i) expect += "0 16777215\n";
    EXPECT_EQ(text, expect);
    PatternPalette p = DefaultPatternPalette();
    std::string message;
    ReadPatternPalette("3 255\nrubbish\n9 65280 extra\n", p, &message);
    EXPECT_EQ(p[0], (std::pair<int, int>{3, 255}));
    EXPECT_EQ(p[1], (std::pair<int, int>{0, 16777215}));
    EXPECT_EQ(p[2], (std::pair<int, int>{9, 65280}));
    EXPECT_NE(message.find("2"), std::string::npos);
}

// Regression: numbers beyond int were cast before their range was checked (undefined behaviour);
// such lines, NaN and values just outside the ranges keep their entries and are named.
TEST(PatternPalette, NumbersOutsideTheRangesKeepTheirEntries) {
    PatternPalette p = DefaultPatternPalette();
    std::string message;
    ReadPatternPalette("1.4e74 5\n5 1.4e74\n-1e300 5\nnan 5\n2147483648 5\n5 16777216\n2.5 5\n-1 5\ninf 5\n"
                       "2147483647 16777215\n0 0\n",
                       p, &message);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p[i], (std::pair<int, int>{0, 16777215})) << i;
    EXPECT_EQ(p[9], (std::pair<int, int>{2147483647, 16777215}));
    EXPECT_EQ(p[10], (std::pair<int, int>{0, 0}));
    EXPECT_NE(message.find("1, 2, 3, 4, 5, 6, 7, 8, 9 do not"), std::string::npos) << message;
}

} // namespace
} // namespace qv
