// Counts and places the faces the display modes draw: the Pie-cut block at its extreme cuts, the
// slice direction and slice count of Multi-slide, the Cross-planes quadrants and panel order, face
// and cell blanking, and the thresholds of the Inside mode.
#include "view3d/mode_faces.h"

#include <gtest/gtest.h>

#include <set>

namespace qv {
namespace {

const CellCounts N{4, 3, 2};

TEST(ModeFacesTest, PieCutWithoutCutsShowsTheSixOuterFaces) {
    std::vector<ModelFace> f;
    PieCutFaces(N, {0, 0, 0}, f);
    EXPECT_EQ(f.size(), 2u * (4 * 3 + 4 * 2 + 3 * 2));
    std::set<std::tuple<int, int, int, int>> distinct;
    for (const ModelFace& face : f) {
        distinct.insert({face.dir, face.i, face.j, face.k});
        // Every face lies on the model's boundary.
        if (face.dir == 0) EXPECT_TRUE(face.j == 0 || face.j == 3);
        if (face.dir == 1) EXPECT_TRUE(face.i == 0 || face.i == 4);
        if (face.dir == 2) EXPECT_TRUE(face.k == 0 || face.k == 2);
        EXPECT_LT(face.ci, 4);
        EXPECT_LT(face.cj, 3);
        EXPECT_LT(face.ck, 2);
    }
    EXPECT_EQ(distinct.size(), f.size());
}

TEST(ModeFacesTest, PieCutAtTheLastNodeLeavesOnlyFarBoundaryFaces) {
    std::vector<ModelFace> f;
    PieCutFaces(N, {0, 3, 0}, f); // j cut at ny: the block is empty along j
    for (const ModelFace& face : f) {
        EXPECT_EQ(face.dir, 0);
        EXPECT_EQ(face.j, 3);
    }
    EXPECT_EQ(f.size(), 2u * 4 * 2); // j = cj and j = ny coincide: drawn twice
    PieCutFaces(N, {4, 3, 2}, f);
    EXPECT_TRUE(f.empty());
}

TEST(ModeFacesTest, CutNodesMapTheCutIndicesToAxesAndClampThem) {
    View3DState v;
    v.CutIndex = {1, 2, 9}; // XZ (j), YZ (i), XY (k)
    EXPECT_EQ(CutNodes(v, N), (std::array<int, 3>{2, 1, 2}));
    v.CutIndex = {-3, 0, 0};
    EXPECT_EQ(CutNodes(v, N), (std::array<int, 3>{0, 0, 0}));
}

struct SlideCase {
    double xy, xz, yz;
    int dir;
};

TEST(ModeFacesTest, SlideDirectionFollowsTheLargestFacePairWithTiesToXYThenXZ) {
    for (const SlideCase& c : {SlideCase{10, 1, 1, 2}, SlideCase{1, 10, 1, 0}, SlideCase{1, 1, 10, 1},
                               SlideCase{5, 5, 5, 2}, SlideCase{1, 5, 5, 0}, SlideCase{5, 1, 5, 2}})
        EXPECT_EQ(ChooseSlideDirection(c.xy, c.xz, c.yz), c.dir) << c.xy << " " << c.xz << " " << c.yz;
}

TEST(ModeFacesTest, MultiSlideDrawsOneMoreSliceWhenSmoothAndGoesFarToNear) {
    std::vector<ModelFace> f;
    MultiSlideFaces(N, 2, {false, false, true}, false, f);
    EXPECT_EQ(f.size(), 4u * 3 * 2);
    EXPECT_EQ(f.front().k, 1); // the far end of k first
    EXPECT_EQ(f.back().k, 0);
    MultiSlideFaces(N, 2, {false, false, true}, true, f);
    EXPECT_EQ(f.size(), 4u * 3 * 3);
    EXPECT_EQ(f.front().k, 2); // the last node plane first
    EXPECT_EQ(f.front().ck, 1);
    MultiSlideFaces(N, 0, {true, false, false}, false, f);
    EXPECT_EQ(f.size(), 3u * 4 * 2);
    EXPECT_EQ(f.front().i, 3);
    for (const ModelFace& face : f) EXPECT_EQ(face.dir, 0);
    MultiSlideFaces(N, 1, {false, false, false}, false, f);
    EXPECT_EQ(f.size(), 4u * 3 * 2);
}

TEST(ModeFacesTest, CrossPlanesQuadrantsCoverEachPlaneOnceAndACutAtZeroEmptiesSome) {
    std::vector<ModelFace> f;
    const std::array<int, 3> cut{2, 1, 1};
    std::size_t total = 0;
    for (int p = 0; p < 12; ++p) {
        CrossPlanePanelFaces(N, cut, p, f);
        total += f.size();
    }
    EXPECT_EQ(total, 4u * 2 + 4 * 3 + 3 * 2);
    // Cut at 0 along i: quadrants with a < 0 (0 and 3 of the XZ and XY planes) are empty.
    for (int p : {0, 3, 4, 7}) {
        CrossPlanePanelFaces(N, {0, 1, 1}, p, f);
        EXPECT_TRUE(f.empty()) << p;
    }
    CrossPlanePanelFaces(N, {0, 1, 1}, 2, f);
    EXPECT_EQ(f.size(), 4u * 1);
}

TEST(ModeFacesTest, CrossPlanePanelsAreDrawnFarthestNearestPointFirst) {
    std::array<double, 12> depths{};
    for (int p = 0; p < 12; ++p) depths[p] = 0.1 * ((p * 5) % 12);
    const std::array<int, 12> order = CrossPlaneDrawOrder(depths);
    for (int q = 1; q < 12; ++q) EXPECT_GE(depths[order[q - 1]], depths[order[q]]);
    const auto points = CrossPlanePoints(N, {2, 1, 1});
    EXPECT_EQ(points[18], (std::array<int, 3>{2, 1, 1}));
    EXPECT_EQ(points[6], (std::array<int, 3>{4, 3, 1}));
}

TEST(ModeFacesTest, BlankingByCellMaskOrByColumns) {
    View3DState v;
    v.CellMask = arararofboolM(4, ararofboolM(3, arofboolM(2, false)));
    v.CellMask[1][1][1] = true;
    const ModelFace face{2, 1, 1, 2, 1, 1, 1};
    EXPECT_FALSE(FaceBlanked(v, face)); // "Blank cells" off
    v.HideBlankedCells = 1;
    EXPECT_TRUE(FaceBlanked(v, face));
    EXPECT_TRUE(CellBlanked(v, 1, 1, 1));
    EXPECT_FALSE(CellBlanked(v, 1, 1, 0));
    v.BlankingMode = 0; // columns: an empty mask blanks nothing
    EXPECT_FALSE(FaceBlanked(v, face));
    v.ColumnMask = ararofboolM(5, arofboolM(4, false));
    v.ColumnMask[1][1] = v.ColumnMask[2][1] = true;
    EXPECT_TRUE(FaceBlanked(v, {0, 1, 1, 0, 1, 1, 0}));  // both columns of an XZ face
    EXPECT_FALSE(FaceBlanked(v, {2, 1, 1, 0, 1, 1, 0})); // an XY face needs all four
    v.ColumnMask[1][2] = v.ColumnMask[2][2] = true;
    EXPECT_TRUE(FaceBlanked(v, {2, 1, 1, 0, 1, 1, 0}));
    EXPECT_TRUE(CellBlanked(v, 1, 1, 0));
}

TEST(ModeFacesTest, InsideThresholdsAndFilter) {
    EXPECT_FALSE(InsideOpaque(0.95)); // the transparent pass
    EXPECT_TRUE(InsideOpaque(0.951));
    EXPECT_TRUE(InsideShrinks(0.95));
    EXPECT_FALSE(InsideShrinks(0.96));

    View3DState v;
    const arofdoubleM layers{100.0, 200.0};
    EXPECT_TRUE(InsideCellShown(v, {0, 0, 0}, 0, 0, 1, 200.0, layers));
    v.HideHalfSpace = 1;
    EXPECT_FALSE(InsideCellShown(v, {0, 0, 0}, 0, 0, 1, 200.0 + 0.9e-5, layers));
    EXPECT_TRUE(InsideCellShown(v, {0, 0, 0}, 0, 0, 1, 200.0 + 1.1e-5, layers));
    // Cutted by planes: only cells at or beyond every cut.
    EXPECT_FALSE(InsideCellShown(v, {1, 0, 0}, 0, 0, 0, 5.0, layers));
    EXPECT_TRUE(InsideCellShown(v, {1, 1, 1}, 1, 1, 1, 5.0, layers));
}

} // namespace
} // namespace qv
