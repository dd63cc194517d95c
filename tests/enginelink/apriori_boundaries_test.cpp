// The a-priori boundaries per node level: masks from polygons, the whole-plane outline, the shape
// after a mesh change and the masks a job may carry.
#include "enginelink/apriori_boundaries.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

/// (ni + 1) x (nj + 1) x levels nodes, 1 m apart in plan, level k at z = -2k (a sheared level 2).
arararoffloat3dM grid(int ni, int nj, int levels) {
    arararoffloat3dM nodes(ni + 1, araroffloat3dM(nj + 1));
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j)
            for (int k = 0; k < levels; ++k)
                nodes[i][j].push_back(float3d{i + (k == 2 ? 0.5 : 0.0), double(j), -2.0 * k, 0, 0});
    return nodes;
}

TEST(AprioriBoundaries, WholePlaneOutlineWalksTheEdgesAndMarksEveryCell) {
    const arararoffloat3dM nodes = grid(3, 2, 4);
    const arofcomplexM outline = WholePlaneOutline(nodes, 1);
    const arofcomplexM expected = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {2, 2},
                                   {1, 2}, {0, 2}, {0, 1}, {0, 0}};
    EXPECT_EQ(outline, expected);
    const ararofboolM mask = LevelMask(outline, nodes, 1);
    ASSERT_EQ(mask.size(), 3u);
    for (const arofboolM& row : mask) EXPECT_EQ(row, arofboolM(2, true));
    EXPECT_TRUE(WholePlaneOutline(nodes, 7).empty());
}

TEST(AprioriBoundaries, LevelMaskUsesThatLevelsNodes) {
    const arararoffloat3dM nodes = grid(4, 2, 3);
    // A polygon over x 0.9..1.6: on level 0 cell 1 (1..2) has 6 of 9 samples inside, cell 0
    // none; on level 2, shifted by 0.5, cell 0 (0.5..1.5) has 6 and cell 1 (1.5..2.5) none.
    const arofcomplexM poly = {{0.9, -1}, {1.6, -1}, {1.6, 3}, {0.9, 3}, {0.9, -1}};
    const ararofboolM top = LevelMask(poly, nodes, 0);
    const ararofboolM shifted = LevelMask(poly, nodes, 2);
    EXPECT_EQ(top[0], arofboolM(2, false));
    EXPECT_EQ(top[1], arofboolM(2, true));
    EXPECT_EQ(shifted[0], arofboolM(2, true));
    EXPECT_EQ(shifted[1], arofboolM(2, false));
    // Fewer than three points mark nothing.
    EXPECT_TRUE(LevelMask({{0, 0}, {1, 1}}, nodes, 0).empty());
}

TEST(AprioriBoundaries, FittingToANewMeshDropsPolygonsOfAnotherLevelCount) {
    const arararoffloat3dM nodes = grid(3, 3, 4);
    ararofcomplexM polygons(4);
    polygons[1] = WholePlaneOutline(nodes, 1);
    arararofboolM mask(2, ararofboolM(1, arofboolM(1, true))); // stale: of another mesh
    FitBoundariesToNodes(polygons, mask, nodes);
    ASSERT_EQ(mask.size(), 4u);
    EXPECT_TRUE(mask[0].empty());
    EXPECT_EQ(mask[1].size(), 3u);
    EXPECT_TRUE(BoundaryMaskFits(mask, nodes));

    ararofcomplexM others(6, polygons[1]);
    FitBoundariesToNodes(others, mask, nodes);
    EXPECT_EQ(others, ararofcomplexM(4));
    for (const ararofboolM& level : mask) EXPECT_TRUE(level.empty());
}

TEST(AprioriBoundaries, MasksWithoutPolygonGoAndShapesAreChecked) {
    const arararoffloat3dM nodes = grid(3, 2, 3);
    ararofcomplexM polygons(3);
    arararofboolM mask(3, ararofboolM(3, arofboolM(2, true)));
    polygons[1] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
    DropMasksWithoutPolygon(polygons, mask);
    EXPECT_TRUE(mask[0].empty());
    EXPECT_FALSE(mask[1].empty());
    EXPECT_TRUE(mask[2].empty());

    struct Case {
        const char* what;
        arararofboolM mask;
        bool fits;
    };
    const std::vector<Case> cases = {
        {"none", {}, true},
        {"one level per node level", mask, true},
        {"another level count", arararofboolM(2), false},
        {"rows of another length", arararofboolM(3, ararofboolM(3, arofboolM(5))), false},
        {"another row count", arararofboolM(3, ararofboolM(4, arofboolM(2))), false},
    };
    for (const Case& c : cases) EXPECT_EQ(BoundaryMaskFits(c.mask, nodes), c.fits) << c.what;
}

TEST(AprioriBoundaries, DepthTextIsTheMeanDepthOfTheLevel) {
    EXPECT_EQ(LevelDepthText(grid(2, 2, 3), 1), "depth = 2");
    EXPECT_EQ(LevelDepthText(grid(2, 2, 3), 0), "depth = 0");
}

} // namespace
} // namespace qv
