// Guards the cell blanking rules: rule precedence, the 5-of-9 inside test of the cutting polygon,
// cut angles, and the survey-contour depth reach with its gap fill.
#include "view3d/blanking.h"

#include "common/no_value.h"
#include "view3d_fixtures.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::regularNodes;

int countBlanked(const arararofboolM& m) {
    int n = 0;
    for (const auto& p : m)
        for (const auto& c : p)
            for (bool b : c) n += b;
    return n;
}

TEST(Blanking, CellIsInsideWhenFiveOfItsNineSamplesAre) {
    const arararoffloat3dM nodes = regularNodes({0, 4}, {0, 4}, {0, 1});
    // Sample points lie at x = 1, 2, 3. A polygon edge at x = 2.5 keeps 6 of 9 samples (x = 1, 2)...
    ararofboolM inside;
    MarkCellsInside({{-1, -1}, {2.5, -1}, {2.5, 5}, {-1, 5}, {-1, -1}}, nodes, inside);
    EXPECT_TRUE(inside[0][0]);
    // ... at x = 1.5 only 3 of 9; a band that keeps x = 1 and the centre row y = 2 keeps 4 of 9.
    MarkCellsInside({{-1, -1}, {1.5, -1}, {1.5, 5}, {-1, 5}, {-1, -1}}, nodes, inside);
    EXPECT_FALSE(inside[0][0]);
    // Two points mark nothing and keep the previous result.
    inside[0][0] = true;
    MarkCellsInside({{0, 0}, {1, 1}}, nodes, inside);
    EXPECT_TRUE(inside[0][0]);
}

TEST(Blanking, CellWithFourOfNineSamplesInsideIsOutside) {
    const arararoffloat3dM nodes = regularNodes({0, 4}, {0, 4}, {0, 1});
    // An L-shaped polygon holding the samples (1,1), (1,2), (1,3) and (2,1): 4 of 9.
    const arofcomplexM L{{0, 0}, {2.5, 0}, {2.5, 1.5}, {1.5, 1.5}, {1.5, 4}, {0, 4}, {0, 0}};
    ararofboolM inside;
    MarkCellsInside(L, nodes, inside);
    EXPECT_FALSE(inside[0][0]);
    // One more sample, (2,2), makes it 5 of 9.
    const arofcomplexM L5{{0, 0}, {2.5, 0}, {2.5, 2.5}, {1.5, 2.5}, {1.5, 4}, {0, 4}, {0, 0}};
    MarkCellsInside(L5, nodes, inside);
    EXPECT_TRUE(inside[0][0]);
}

TEST(Blanking, RulePrecedenceAndUserPolygon) {
    const arararoffloat3dM nodes = regularNodes({0, 10, 20, 30}, {0, 10}, {0, 5, 10});
    arararofboolM mask;
    BlankingRules rules;
    rules.userPolygonOn = true; // checked but empty: falls through to the cut angles (0: nothing)
    UpdatePolygonBlanking(rules, nodes, {}, mask);
    ASSERT_EQ(mask.size(), 3u);
    EXPECT_EQ(countBlanked(mask), 0);

    rules.userPolygon = {{-1, -1}, {15, -1}, {15, 11}, {-1, 11}, {-1, -1}};
    UpdatePolygonBlanking(rules, nodes, {}, mask);
    // Cell 0 inside; cell 1 (x 10..20, samples at 12.5, 15, 17.5): 3 of 9 -> blanked; cell 2 blanked.
    EXPECT_FALSE(mask[0][0][0]);
    EXPECT_FALSE(mask[0][0][1]);
    EXPECT_TRUE(mask[1][0][0]);
    EXPECT_TRUE(mask[2][0][1]);

}

TEST(Blanking, CutAnglesTrimFromTheSideEdges) {
    // 6 x 1 cells of 10 m, one layer 20 m thick: at 30 degrees the reach is 10 m, the first half
    // spacing 5 m and the second 10 m, so one cell from each end along x is cut.
    const arararoffloat3dM nodes = regularNodes({0, 10, 20, 30, 40, 50, 60}, {0, 100}, {0, 20});
    BlankingRules rules;
    rules.cutAngleX = 30.0;
    arararofboolM mask;
    UpdatePolygonBlanking(rules, nodes, {}, mask);
    EXPECT_TRUE(mask[0][0][0]);
    EXPECT_TRUE(mask[5][0][0]);
    EXPECT_EQ(countBlanked(mask), 2);
    rules.cutAngleX = 0.0;
    UpdatePolygonBlanking(rules, nodes, {}, mask);
    EXPECT_EQ(countBlanked(mask), 0);
}

TEST(Blanking, SurveyContourFollowsTheDepthTheDataReach) {
    // Flat surface at z = 0; layers 0-4, 4-8, 8-12, 12-16: centres 2, 6, 10, 14.
    const arararoffloat3dM nodes = regularNodes({0, 10, 20}, {0, 10, 20}, {0, 4, 8, 12, 16});
    std::vector<DataPlotPoint> data;
    for (double x : {5.0, 15.0})
        for (double y : {5.0, 15.0}) data.push_back({x, y, 10.0});
    data.push_back({5.0, 5.0, NoValue}); // no pseudo-depth: ignored
    arararofboolM mask;
    SurveyContourBlanking(nodes, data, mask);
    for (int a = 0; a < 2; ++a)
        for (int b = 0; b < 2; ++b) {
            EXPECT_FALSE(mask[a][b][0]);
            EXPECT_FALSE(mask[a][b][1]);
            EXPECT_FALSE(mask[a][b][2]); // centre exactly 10 is not deeper than 10
            EXPECT_TRUE(mask[a][b][3]);
        }
}

TEST(Blanking, SurveyContourBlanksColumnsNoDatumReaches) {
    const arararoffloat3dM nodes = regularNodes({0, 10, 20, 30}, {0, 10, 20, 30}, {0, 4, 8});
    arararofboolM mask;
    // Data only in the corner column: every line through another column has data on one side at
    // most, so only the corner column keeps cells.
    SurveyContourBlanking(nodes, {{5, 5, 5.0}}, mask);
    EXPECT_FALSE(mask[0][0][0]);
    EXPECT_TRUE(mask[0][0][1]);
    EXPECT_TRUE(mask[1][1][0]);
    EXPECT_TRUE(mask[2][2][0]);
    EXPECT_EQ(countBlanked(mask), 17);
    SurveyContourBlanking(nodes, {}, mask);
    EXPECT_EQ(countBlanked(mask), 18);
}

TEST(Blanking, GapFillInterpolatesBetweenBothSides) {
    const arararoffloat3dM nodes = regularNodes({0, 10, 20, 30}, {0, 10}, {0, 1});
    const ararofdoubleM G{{4.0}, {-1e30}, {10.0}};
    EXPECT_DOUBLE_EQ(FillAlongLine(G, nodes, 1, 0, 1, 0), 7.0);
    EXPECT_DOUBLE_EQ(FillAlongLine(G, nodes, 0, 0, 1, 0), 4.0); // nothing on the far side
}

} // namespace
} // namespace qv
