// Guards the editing steps of the model section without a window: the selection shapes at cell
// centres (inclusive rectangle, inscribed ellipse, free-form outline by its pen and the even-odd
// rule), the magic-wand distance on every scale, moved cells that leave the mesh and come back,
// a new mesh ending a gesture, and the histogram of the setup's palette dialog with its empty
// cases.
#include "charts/model_section_editing.h"

#include "tests/charts/chart_test_util.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace qv {
namespace {

using CellSet = std::set<std::pair<int, int>>;

// A mesh that SetMesh rejects is recorded as a failure but the helper still returns, because the
// fatal ASSERT macros cannot be used in a function that returns a value.
ModelSectionData section(int nc, int nr) {
    ModelSectionData d;
    EXPECT_TRUE(d.SetMesh(test::sectionGrid(nc, nr, 1.0, 1.0), 1));
    return d;
}

using test::selectedCells;

// Both ends are inclusive, so block(0, 3, 0, 3) holds 16 cells; an upper bound below its lower
// bound gives an empty set.
CellSet block(int i0, int i1, int j0, int j1) {
    CellSet out;
    for (int i = i0; i <= i1; ++i)
        for (int j = j0; j <= j1; ++j)
            out.insert({i, j});
    return out;
}

TEST(ModelSectionShapes, RectangleAndEllipseBetweenTwoCorners) {
    struct Case {
        const char* name;
        SelectionShape shape;
        IntPoint anchor, corner;
        CellSet expected;
    };
    // Measured from the centre of the 4 x 4 square, a corner cell is 1.5 off on both axes, and 4.5
    // exceeds the squared radius 4. Its neighbour on the rim gives 2.25 + 0.25 = 2.5 and stays, so
    // just the four corners are erased.
    CellSet ellipse4 = block(0, 3, 0, 3);
    for (auto corner : {std::pair{0, 0}, std::pair{3, 0}, std::pair{0, 3}, std::pair{3, 3}})
        ellipse4.erase(corner);
    const Case cases[] = {
        {"rectangle from its lower right corner", SelectionShape::Rectangle, {5, 2}, {3, 4}, block(3, 5, 2, 4)},
        {"rectangle of one cell", SelectionShape::Rectangle, {2, 2}, {2, 2}, block(2, 2, 2, 2)},
        // Corner centres of a 4 x 4 square lie outside the inscribed circle, those of 3 x 3 inside.
        {"ellipse of 4 x 4", SelectionShape::Ellipse, {3, 3}, {0, 0}, ellipse4},
        {"ellipse of 3 x 3", SelectionShape::Ellipse, {1, 1}, {3, 3}, block(1, 3, 1, 3)},
        {"ellipse one row high", SelectionShape::Ellipse, {1, 4}, {5, 4}, block(1, 5, 4, 4)},
    };
    for (const Case& c : cases) {
        // A fresh section for each case starts with nothing selected, which is what lets the
        // number of redrawn cells equal the size of the expected set.
        ModelSectionData d = section(9, 9);
        // The fixed corner is read from the data, while SelectByShape receives the opposite corner
        // as arguments. The cases put the anchor on either side of it, so the order of the corners
        // must not matter.
        d.AnchorCell = c.anchor;
        EditOutcome out;
        SelectByShape(d, c.corner.x, c.corner.y, c.shape, 0.0, false, out);
        EXPECT_EQ(selectedCells(d), c.expected) << c.name;
        EXPECT_EQ(out.cells.size(), c.expected.size()) << c.name << ": every newly selected cell is redrawn";
    }
}

TEST(ModelSectionShapes, FreeFormOutlineTakesItsPenAndTheEvenOddInside) {
    ModelSectionData d = section(9, 9);
    // A five-pointed star: its middle pentagon is crossed twice, so the even-odd rule leaves it out.
    d.FreeFormPolygon = {{4, 0}, {7, 8}, {0, 3}, {8, 3}, {1, 8}};
    EditOutcome out;
    SelectByShape(d, 1, 8, SelectionShape::Polygon, 0.0, false, out);
    const CellSet s = selectedCells(d);
    // Vertices lie on the outline itself, so the pen has to take them however the inside rule
    // treats a boundary point.
    for (const IntPoint& p : d.FreeFormPolygon)
        EXPECT_TRUE(s.count({p.x, p.y})) << "vertex " << p.x << "," << p.y;
    EXPECT_TRUE(s.count({4, 1})) << "inside the top point";
    EXPECT_TRUE(s.count({2, 3})) << "on the horizontal edge";
    // Along row 4 to the right of column 4, the outline is crossed at 5.5 and 6.6. Two crossings
    // are even, hence outside.
    EXPECT_FALSE(s.count({4, 4})) << "the middle pentagon is outside by the even-odd rule";
    EXPECT_FALSE(s.count({8, 8})) << "outside the star";
    EXPECT_FALSE(s.count({0, 0}));

    // A two-point outline is the line between them.
    d.FreeFormPolygon = {{0, 0}, {3, 3}};
    // The add flag is false, so the star's cells must be gone; the exact comparison below would
    // show any that remained.
    SelectByShape(d, 0, 0, SelectionShape::Polygon, 0.0, false, out);
    EXPECT_EQ(selectedCells(d), (CellSet{{0, 0}, {1, 1}, {2, 2}, {3, 3}}));
}

TEST(ModelSectionShapes, AddingKeepsTheCellsOutsideTheShape) {
    ModelSectionData d = section(6, 6);
    d.Selected[0][0] = true;
    d.AnchorCell = {2, 2};
    EditOutcome out;
    // With the add flag true, the cell selected by hand at (0, 0) survives; the same call with
    // false then drops it.
    SelectByShape(d, 3, 3, SelectionShape::Rectangle, 0.0, true, out);
    EXPECT_EQ(selectedCells(d), (CellSet{{0, 0}, {2, 2}, {2, 3}, {3, 2}, {3, 3}}));
    SelectByShape(d, 3, 3, SelectionShape::Rectangle, 0.0, false, out);
    EXPECT_EQ(selectedCells(d), block(2, 3, 2, 3));
    // Outside the mesh nothing happens.
    SelectByShape(d, 6, 0, SelectionShape::Rectangle, 0.0, false, out);
    // Column 6 is one past the last of a 6 x 6 mesh. Even without the add flag, the earlier
    // selection must not be cleared.
    EXPECT_EQ(selectedCells(d), block(2, 3, 2, 3));
}

TEST(ModelSectionWand, DistanceInPerCentOfTheScale) {
    struct Case {
        int scale;
        double lo, hi, a, b, expected;
    } cases[] = {
        {0, 0.0, 100.0, 40.0, 50.0, 10.0},
        {0, 0.0, 100.0, -50.0, 0.0, 0.0},    // both clamped to ColorMin
        {0, 0.0, 100.0, 50.0, 500.0, 50.0},  // one clamped to ColorMax
        {1, 1.0, 100.0, 10.0, 100.0, 50.0},  // one decade of two
        {1, 1.0, 10000.0, 10.0, 100.0, 25.0},
        {2, -1000.0, 1000.0, -1000.0, 1000.0, 100.0},
        {2, -1000.0, 1000.0, 0.0, 1000.0, 50.0}, // the symmetric scale is odd about 0
    };
    // No mesh is needed, as the distance depends on the scale settings alone. On the logarithmic
    // scale from 1 to 10000, 10 and 100 are one decade apart out of four, giving 25. The symmetric
    // cases hold for any linear constant, since an odd function puts 0 halfway between -1000 and
    // 1000.
    for (const Case& c : cases) {
        ModelSectionData d;
        d.ScaleMode = static_cast<std::uint8_t>(c.scale);
        d.ColorMin = c.lo;
        d.ColorMax = c.hi;
        d.UpdateSymLogConst();
        EXPECT_NEAR(WandDistance(d, c.a, c.b), c.expected, 1e-9) << c.scale << " " << c.a << " " << c.b;
        EXPECT_NEAR(WandDistance(d, c.b, c.a), c.expected, 1e-9) << "symmetric";
    }
}

TEST(ModelSectionWand, JoinsCellsSharingASideOnly) {
    ModelSectionData d = section(5, 5);
    for (auto& column : d.Layers[0])
        std::fill(column.begin(), column.end(), 90.0);
    // A range of 0 to 100 makes a linear distance equal to the plain difference: 52 is 2 per cent
    // from 50 and within the tolerance of 10, while the background of 90 is 40 away.
    d.ColorMin = 0.0;
    d.ColorMax = 100.0;
    d.Layers[0][2][2] = 50.0;
    d.Layers[0][3][3] = 50.0; // touches only at a corner
    d.Layers[0][2][3] = 52.0;
    EditOutcome out;
    SelectByShape(d, 2, 2, SelectionShape::MagicWand, 10.0, false, out);
    EXPECT_EQ(selectedCells(d), (CellSet{{2, 2}, {2, 3}, {3, 3}})) << "(3, 3) joins through (2, 3)";
    // Raising the bridge cell to the background cuts the path, although (3, 3) still has exactly
    // the value of the start cell.
    d.Layers[0][2][3] = 90.0;
    SelectByShape(d, 2, 2, SelectionShape::MagicWand, 10.0, false, out);
    EXPECT_EQ(selectedCells(d), (CellSet{{2, 2}})) << "a corner alone does not join";
}

TEST(ModelSectionMove, CellsPushedOffTheMeshComeBack) {
    ModelSectionData d = section(4, 3);
    d.Layers[0][0][1] = 70.0;
    d.Layers[0][1][1] = 80.0;
    d.Selected[0][1] = d.Selected[1][1] = true;
    d.CursorCol = 1;
    d.CursorRow = 1;
    EditOutcome out;
    StartMove(d, true, out);
    ASSERT_EQ(d.Layers.size(), 2u);
    EXPECT_EQ(d.Layers[0][0][1], d.ColumnParam(1)) << "a cut leaves the background";
    // The shift is the second cell minus the first, here one column to the left. The 80 lands on
    // column 0 and the 70 would land on column -1, so it is hidden but must be kept.
    MoveSelection(d, {1, 1}, {0, 1}, out);
    EXPECT_EQ(d.GetCellValue(0, 1), 80.0);
    EXPECT_EQ(selectedCells(d), (CellSet{{0, 1}}));
    // A zero shift restores both cells, which shows that the shift counts from where the move
    // began and not from the previous step.
    MoveSelection(d, {1, 1}, {1, 1}, out);
    EXPECT_EQ(d.GetCellValue(0, 1), 70.0);
    EXPECT_EQ(d.GetCellValue(1, 1), 80.0);
    EXPECT_EQ(selectedCells(d), (CellSet{{0, 1}, {1, 1}}));
    // Until the merge the moved values sit above the base layer; afterwards layer 0 itself must
    // hold them.
    d.MergeLayers();
    EXPECT_EQ(d.Layers[0][0][1], 70.0);
    EXPECT_EQ(d.Layers[0][1][1], 80.0);
}

TEST(ModelSectionMove, ANewMeshEndsTheGesture) {
    ModelSectionData d = section(4, 3);
    d.Selected[1][1] = true;
    d.CursorCol = d.CursorRow = 1;
    EditOutcome out;
    d.Dragging = true;
    d.Tool = SectionTool::Moving;
    d.RestoreTool = true;
    StartMove(d, true, out);
    // Filled by hand so that the check for an empty outline below cannot pass trivially.
    d.FreeFormPolygon = {{0, 0}};
    // The new mesh has the same size as the old one, so the gesture must end on any SetMesh and
    // not just on a change of dimensions.
    ASSERT_TRUE(d.SetMesh(test::sectionGrid(4, 3, 1.0, 1.0), 1));
    EXPECT_FALSE(d.Dragging);
    EXPECT_FALSE(d.RestoreTool);
    EXPECT_TRUE(d.MovedCells.empty());
    EXPECT_TRUE(d.FreeFormPolygon.empty());
    EXPECT_EQ(d.Layers.size(), 1u);
    // The button release still arrives after the mesh was replaced, and must find no gesture to
    // finish.
    const EditOutcome end = SectionMouseUp(d);
    EXPECT_FALSE(end.parameterChanged) << "nothing left to merge or report";
}

TEST(ModelSectionHistogramOfTheSetup, FiftyBinsOverTheRangeAndEmptyWhereItCannotBeMade) {
    ModelSectionData d = section(7, 2);
    const double values[7] = {0.0, 1.0, 49.9, 50.0, 100.0, 150.0, -5.0};
    // Both rows get the same values, so each value counts twice in the bins.
    for (int i = 0; i < 7; ++i)
        d.Layers[0][i][0] = d.Layers[0][i][1] = values[i];
    d.ColorMin = 0.0;
    d.ColorMax = 100.0;
    arofintM h = ModelSectionHistogram(d);
    ASSERT_EQ(h.size(), 50u);
    // 0, 1 (0.5 rounds to even 0) and -5 in bin 0; 49.9 and 50 in bin 25; 100 and 150 in bin 49.
    EXPECT_EQ(h[0], 6);
    EXPECT_EQ(h[25], 4);
    EXPECT_EQ(h[49], 4);

    d.ScaleMode = 1;
    d.ColorMin = 1.0;
    d.ColorMax = 100.0;
    h = ModelSectionHistogram(d);
    ASSERT_EQ(h.size(), 50u);
    int counted = 0;
    for (int n : h)
        counted += n;
    // Five of the seven values are positive, and two rows of them make 10. The 150 lies above the
    // range but is still counted, in the last bin.
    EXPECT_EQ(counted, 10) << "0 and -5 have no logarithm and are left out";
    EXPECT_EQ(h[0], 2) << "1 at the lower end";
    EXPECT_EQ(h[42], 4) << "49.9 and 50 at 50 ln 50 / ln 100 = 42.47";
    EXPECT_EQ(h[49], 4);

    d.ColorMin = -1.0;
    EXPECT_TRUE(ModelSectionHistogram(d).empty()) << "no logarithm of the lower end";
    // Back on the linear scale, so the empty results below come from the range and not from a
    // missing logarithm.
    d.ScaleMode = 0;
    d.ColorMin = d.ColorMax = 100.0;
    EXPECT_TRUE(ModelSectionHistogram(d).empty()) << "an empty range";
    // ColorMax is still 100 from the step before, so the range now runs from 200 down to 100.
    d.ColorMin = 200.0;
    EXPECT_TRUE(ModelSectionHistogram(d).empty()) << "a reversed range";
}

} // namespace
} // namespace qv
