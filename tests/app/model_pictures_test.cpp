// Node values of a plane of cells (geometric and arithmetic means, edges repeating their cells),
// the slide count of each cut direction, the names of picture series and the page places of the
// printout, each against values worked out by hand.
#include "app/model_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qv {
namespace {

// The node indices i and j count rows and columns of nodes, one more each way than the cells, so a
// 2 by 2 plane has nodes 0 to 2 and its only inner node is (1, 1).
struct NodeCase {
    const char* name;
    ararofdoubleM cells;
    bool logarithmic;
    int i, j;        ///< the node checked
    double expected; ///< its value by hand
};

// An inner node averages the four cells around it: geometrically (1 * 100 * 10000 * 1)^(1/4) =
// 10^1.5. The off-diagonal cells differ so that swapped rows and columns show: the top edge gives
// sqrt(1 * 100) = 10, the left edge sqrt(1 * 10000) = 100.
TEST(ModelPictures, NodeValuesFromCells) {
    // Cells (row i, column j): 1 100 / 10000 1.
    const ararofdoubleM square{{1.0, 100.0}, {10000.0, 1.0}};
    const ararofdoubleM strip{{2.0, 4.0, 8.0}};
    const NodeCase cases[] = {
        {"inner node, geometric mean of four", square, true, 1, 1, std::pow(10.0, 1.5)},
        {"inner node, arithmetic mean of four", square, false, 1, 1, (1.0 + 100.0 + 10000.0 + 1.0) / 4},
        {"corner repeats its one cell", square, true, 0, 0, 1.0},
        {"far corner repeats its one cell", square, false, 2, 2, 1.0},
        {"top edge: two cells twice, geometric", square, true, 0, 1, 10.0},
        {"top edge: two cells twice, arithmetic", square, false, 0, 1, 50.5},
        {"left edge down the rows, geometric", square, true, 1, 0, 100.0},
        {"bottom edge, arithmetic", square, false, 2, 1, 5000.5},
        {"one row of three cells, between the first two", strip, false, 0, 1, 3.0},
        {"one row of three cells, below the last", strip, false, 1, 3, 8.0},
        {"one row of three cells, geometric between the last two", strip, true, 1, 2, std::sqrt(32.0)},
    };
    for (const NodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ararofdoubleM nodes = NodeValuesFromCells(c.cells, c.logarithmic);
        // Both sizes are asserted, not just expected, because the indexing below would run out of
        // bounds on a smaller result.
        ASSERT_EQ(nodes.size(), c.cells.size() + 1);
        for (const arofdoubleM& row : nodes) ASSERT_EQ(row.size(), c.cells[0].size() + 1);
        EXPECT_NEAR(nodes[c.i][c.j], c.expected, 1e-12 * std::fabs(c.expected));
    }
}

// No rows, a row without cells and rows of unequal length all give an empty result, which a caller
// can test for.
TEST(ModelPictures, NodeValuesOfNoPlaneAreEmpty) {
    EXPECT_TRUE(NodeValuesFromCells({}, true).empty());
    EXPECT_TRUE(NodeValuesFromCells({{}}, false).empty());
    EXPECT_TRUE(NodeValuesFromCells({{1.0, 2.0}, {3.0}}, false).empty()) << "a ragged plane";
}

// The three node counts differ so that a mixed-up axis shows. Direction 0 gives the intervals
// along y (3 - 1 = 2), direction 1 those along x (4 - 1 = 3) and direction 2 those along z (5 - 1
// = 4); any other direction gives 0.
TEST(ModelPictures, SlideCountPerCutDirection) {
    // 4 node columns in x, 3 node rows in y, 5 node levels in z.
    const arararoffloat3dM nodes(4, std::vector<aroffloat3dM>(3, aroffloat3dM(5)));
    const struct {
        int dir;
        int slides;
    } cases[] = {{0, 2}, {1, 3}, {2, 4}, {3, 0}, {-1, 0}};
    for (const auto& c : cases) EXPECT_EQ(SlideCount(nodes, c.dir), c.slides) << "direction " << c.dir;
    EXPECT_EQ(SlideCount({}, 0), 0);
}

// Only the last extension of the file name goes, and a dot in a folder name is left alone. The
// series name then adds the unpadded index and .bmp, whatever extension was chosen.
TEST(ModelPictures, PictureSeriesNames) {
    const struct {
        const char* chosen;
        const char* base;
    } cases[] = {
        {"/out/s.png", "/out/s"},
        {"/out/s", "/out/s"},
        {"/out/s.bmp", "/out/s"},
        {"/out.d/s", "/out.d/s"},
        {"/out/s.tar.gz", "/out/s.tar"},
        {"s.png", "s"},
    };
    for (const auto& c : cases) EXPECT_EQ(PictureSeriesBase(c.chosen), c.base) << c.chosen;
    EXPECT_EQ(PictureSeriesName("/out/s", 0), "/out/s0.bmp");
    EXPECT_EQ(PictureSeriesName("/out/s", 12), "/out/s12.bmp");
}

TEST(ModelPictures, RotationSteps) {
    // The first picture is taken unrotated, so the last one is turned by one step fewer than there
    // are pictures.
    EXPECT_EQ(RotationPictures * RotationStep - RotationStep, 180.0) << "the last picture 180 degrees on";
    const struct {
        // An angle wraps only once it passes 360: 355 goes to 360 and stays there, while 358 + 5 =
        // 363 becomes 3.
        double before, after;
    } ticks[] = {{0.0, 5.0}, {350.0, 355.0}, {355.0, 360.0}, {358.0, 3.0}, {360.0, 5.0}};
    for (const auto& t : ticks) EXPECT_DOUBLE_EQ(NextVideoRotation(t.before), t.after) << t.before;
}

// On this page the data section spans 100 to 800 downwards and the model section 1200 to 1900, so
// they can't overlap and 100 stays free at the bottom.
TEST(ModelPictures, SectionsOnThePage) {
    const PageRect data = DataSectionOnPage(1000.0, 2000.0);
    EXPECT_DOUBLE_EQ(data.left, 100.0);
    EXPECT_DOUBLE_EQ(data.top, 100.0);
    EXPECT_DOUBLE_EQ(data.width, 800.0);
    EXPECT_DOUBLE_EQ(data.height, 700.0);
    const PageRect model = ModelSectionOnPage(1000.0, 2000.0);
    EXPECT_DOUBLE_EQ(model.left, 100.0);
    EXPECT_DOUBLE_EQ(model.top, 1200.0);
    EXPECT_DOUBLE_EQ(model.width, 800.0);
    EXPECT_DOUBLE_EQ(model.height, 700.0);
}

} // namespace
} // namespace qv
