// Guards the hand edits of the XY grid: which node line a click removes or adds (ratio rules,
// first and last lines kept, clicks outside the lines), the drop box of a dragged node, the pick
// radius, and the survey rotation, which always starts from the unrotated plan and is undone exactly.
#include "mesh/mesh_error.h"
#include "meshui/mesh_constructor.h"
#include "meshui/xy_mesh_editing.h"
#include "tests/meshui/electrode_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Lines i at x = 0, 10, 20, 30, 40; nodes j at y = 0, 10, 20. Axis angles as the generator gives
// for a survey along x (0 and 90 degrees).
ararofcomplexM grid5x3() {
    // The outer index runs over lines and the inner one over rows, so g.size() counts lines and
    // g[0].size() counts rows in the checks below.
    ararofcomplexM g(5, arofcomplexM(3));
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j) g[i][j] = {10.0 * i, 10.0 * j};
    return g;
}

// The angles are in tenths of a degree, so 900 is the 90 degrees of the second axis.
constexpr std::int32_t kA1 = 0, kA2 = 900;

// Lines act on the outer index and Rows on the inner one, so a successful removal lowers just one
// of the two expected sizes.
struct RowCase {
    const char* what;
    RowDirection dir;
    double x, y;
    bool changes;
    std::size_t lines, nodes; // grid shape afterwards
};

// The measure is the distance to a line as a share of the spacing: a click at 22 is 2 of 10 from
// the line at 20, giving 0.2, which still removes it, while 25 gives 0.5 and does not.
TEST(XYMeshEditing, RemovesOnlyALineTheClickIsCloseTo) {
    const RowCase cases[] = {
        {"on a line", RowDirection::Lines, 20, 5, true, 4, 3},
        {"a fifth of the spacing away (inclusive)", RowDirection::Lines, 22, 5, true, 4, 3},
        {"halfway between two lines (ratio 0.5)", RowDirection::Lines, 25, 5, false, 5, 3},
        {"on the first line", RowDirection::Lines, 0.5, 5, false, 5, 3},
        {"on the last line", RowDirection::Lines, 40, 15, false, 5, 3},
        {"beyond the ends of the lines", RowDirection::Lines, 20, 50, false, 5, 3},
        {"a row", RowDirection::Rows, 15, 10, true, 5, 2},
        {"the first row", RowDirection::Rows, 15, 0, false, 5, 3},
    };
    for (const RowCase& c : cases) {
        // The grid is edited in place, so each case needs a fresh one.
        ararofcomplexM g = grid5x3();
        EXPECT_EQ(RemoveXYRow(g, kA1, kA2, c.dir, c.x, c.y), c.changes) << c.what;
        // This must stop the test on a mismatch, because the next check reads g[0].
        ASSERT_EQ(g.size(), c.lines) << c.what;
        EXPECT_EQ(g[0].size(), c.nodes) << c.what;
    }
    ararofcomplexM g = grid5x3();
    ASSERT_TRUE(RemoveXYRow(g, kA1, kA2, RowDirection::Lines, 21, 5));
    EXPECT_EQ(g[2][0].re, 30.0); // the lines above moved down
}

// A click at 13 lies between the lines at 10 and 20 with fraction 0.3, so the new line gets index
// 2 and x = 10 + 0.3 * 10 = 13. At 10.5 the fraction is 0.05, too close to the existing line, and
// nothing is added.
TEST(XYMeshEditing, AddsALineAtTheClicksFractionBetweenItsNeighbours) {
    struct AddCase {
        const char* what;
        RowDirection dir;
        double x, y;
        bool changes;
        double at; // x (lines) or y (rows) of the new line
    };
    const AddCase cases[] = {
        {"30 % above a line", RowDirection::Lines, 13, 5, true, 13},
        {"30 % below a line", RowDirection::Lines, 17, 5, true, 17},
        {"5 % from a line", RowDirection::Lines, 10.5, 5, false, 0},
        {"outside the outermost lines", RowDirection::Lines, -5, 5, false, 0},
        {"a row at 30 %", RowDirection::Rows, 5, 13, true, 13},
    };
    for (const AddCase& c : cases) {
        ararofcomplexM g = grid5x3();
        EXPECT_EQ(AddXYRow(g, kA1, kA2, c.dir, c.x, c.y), c.changes) << c.what;
        // A refused click must leave the nodes untouched, not just the line count; the field at
        // has no meaning here.
        if (!c.changes) {
            EXPECT_EQ(g, grid5x3()) << c.what;
            continue;
        }
        if (c.dir == RowDirection::Lines) {
            ASSERT_EQ(g.size(), 6u);
            for (int j = 0; j < 3; ++j) {
                EXPECT_NEAR(g[2][j].re, c.at, 1e-12) << c.what;
                // The new line takes over the y of its neighbours' nodes, so the rows stay
                // straight across it.
                EXPECT_NEAR(g[2][j].im, 10.0 * j, 1e-12) << c.what;
            }
        } else {
            ASSERT_EQ(g[0].size(), 4u);
            for (int i = 0; i < 5; ++i) EXPECT_NEAR(g[i][2].im, c.at, 1e-12) << c.what;
        }
    }
}

// Node (2, 1) lies at (20, 10) with neighbours at x = 10 and 30 and y = 0 and 20, which gives 15
// to 25 and 5 to 15. On a side without a neighbour the limit is 1e30 in size, in effect unbounded.
TEST(XYMeshEditing, DropBoxReachesHalfwayToEachNeighbour) {
    const ararofcomplexM g = grid5x3();
    struct BoxCase {
        std::size_t i, j;
        NodeDropBox box;
    };
    const BoxCase cases[] = {
        {2, 1, {15, 25, 5, 15}},
        {0, 0, {-1e30, 5, -1e30, 5}},
        {4, 2, {35, 1e30, 15, 1e30}},
    };
    for (const BoxCase& c : cases) {
        const NodeDropBox b = NodeDropBoxOf(g, c.i, c.j);
        EXPECT_EQ(b.xFrom, c.box.xFrom);
        EXPECT_EQ(b.xTo, c.box.xTo);
        EXPECT_EQ(b.yFrom, c.box.yFrom);
        EXPECT_EQ(b.yTo, c.box.yTo);
    }
    // A grid whose i runs along y gets its boxes crossed.
    ararofcomplexM t(3, arofcomplexM(5));
    // Here x follows j and y follows i, so node (1, 2) is again at (20, 10), but its x limits must
    // come from the neighbours in j.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 5; ++j) t[i][j] = {10.0 * j, 10.0 * i};
    const NodeDropBox b = NodeDropBoxOf(t, 1, 2);
    EXPECT_EQ(b.xFrom, 15.0);
    EXPECT_EQ(b.yTo, 15.0);
    // The point is the corner of the box, so both upper limits count as inside.
    EXPECT_TRUE(b.contains(25, 15));
    EXPECT_FALSE(b.contains(25.01, 15));
}

TEST(XYMeshEditing, PicksTheNearestNodeWithinTwoAndAHalfPixels) {
    const ararofcomplexM g = grid5x3();
    // Two pixels per unit with y pointing down, so that the pick distance is measured in pixels
    // and not in survey units.
    auto toPixel = [](double x, double y) { return std::make_pair(2.0 * x, 300 - 2.0 * y); };
    // The click is off by 1.5 and 1 pixels, a distance of about 1.80, within the radius.
    const auto hit = PickNode(g, toPixel, 41.5, 279.0); // node (2, 1) at pixel (40, 280)
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->first, 2u);
    EXPECT_EQ(hit->second, 1u);
    EXPECT_FALSE(PickNode(g, toPixel, 42.0, 278.0)); // 2.83 pixels away
}

struct RotationFixture : ::testing::Test {
    MeshState mesh;
    SurveyState survey;
    // The window works on the two states above, which must be declared first so that they exist
    // when it is built; the tests read its results from mesh directly.
    MeshConstructor window{mesh, survey};
    void SetUp() override {
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j)
                test::addMeshElectrode(mesh, survey, 3.0 * i, 2.0 * j);
        // A topography point has to turn along with the electrodes, and the undo test checks that
        // it comes back.
        mesh.TopoPoints.push_back(float3d{10.0, 1.0, -2.0, 0.0, 0});
        mesh.PaddingBase = 15.0;
        window.BuildTriangulation();
    }
};

// Angles are absolute, not added up: 30 followed by 45 ends at 45, not 75.
TEST_F(RotationFixture, RotatesFromTheStartEveryTimeAndUndoesExactly) {
    const adatump start = mesh.MeshElectrodes;
    window.RotateSurvey("30");
    window.RotateSurvey("45");
    EXPECT_EQ(mesh.SurveyRotationAngle, 45.0);
    // The undo value is the turn that leads back to the start; zero means that no rotation is in
    // force.
    EXPECT_EQ(mesh.SurveyRotationUndo, -45.0);
    EXPECT_EQ(window.controls.SurveyRotation, "45.0");
    for (std::size_t k = 0; k < start.size(); ++k) {
        const complex r = RotatedPoint({start[k].x, start[k].y}, 45.0);
        EXPECT_NEAR(mesh.MeshElectrodes[k].x, r.re, 1e-9);
        EXPECT_NEAR(mesh.MeshElectrodes[k].y, r.im, 1e-9);
    }
    EXPECT_FALSE(mesh.XYGrid.empty()); // rebuilt

    window.UndoRotation();
    EXPECT_EQ(mesh.SurveyRotationUndo, 0.0);
    // Undo clears only the pending turn back, while the last angle entered is kept.
    EXPECT_EQ(mesh.SurveyRotationAngle, 45.0);
    for (std::size_t k = 0; k < start.size(); ++k) {
        EXPECT_NEAR(mesh.MeshElectrodes[k].x, start[k].x, 1e-9);
        EXPECT_NEAR(mesh.MeshElectrodes[k].y, start[k].y, 1e-9);
    }
    EXPECT_NEAR(mesh.TopoPoints[0].x, 10.0, 1e-9);
    EXPECT_NEAR(mesh.TopoPoints[0].y, 1.0, 1e-9);
    EXPECT_FALSE(mesh.ExtendedMeshNodes.empty());
}

TEST_F(RotationFixture, UndoKeepsTheEditedGridTurnedBack) {
    window.RotateSurvey("90");
    // With three lines or more, index 1 is an inner line and at least two lines remain after the
    // erase.
    ASSERT_GE(mesh.XYGrid.size(), 3u);
    mesh.XYGrid.erase(mesh.XYGrid.begin() + 1); // a hand edit
    const ararofcomplexM edited = mesh.XYGrid;
    window.UndoRotation();
    // An undo that generated the grid anew would bring the erased line back; the nodes have to be
    // turned one by one instead.
    ASSERT_EQ(mesh.XYGrid.size(), edited.size());
    for (std::size_t i = 0; i < edited.size(); ++i)
        for (std::size_t j = 0; j < edited[i].size(); ++j) {
            const complex back = RotatedPoint(edited[i][j], -90.0);
            EXPECT_NEAR(mesh.XYGrid[i][j].re, back.re, 1e-9);
            EXPECT_NEAR(mesh.XYGrid[i][j].im, back.im, 1e-9);
        }
}

// The range corners turned back by the undo keep the digits of their own scale: a range of a few
// centimetres once came back as "0.0" or "0.1".
TEST_F(RotationFixture, UndoTurnsTheRangeCornersBackWithTheirDigits) {
    window.RotateSurvey("30");
    const complex lo{0.0123, 0.0456}, hi{0.0789, 0.0912};
    // The texts are set after the turn, so they count as corners in the rotated plan and the undo
    // has to convert them.
    window.controls.RangeMinX = "0.0123";
    window.controls.RangeMinY = "0.0456";
    window.controls.RangeMaxX = "0.0789";
    window.controls.RangeMaxY = "0.0912";
    window.UndoRotation();
    const complex backLo = RotatedPoint(lo, -30.0), backHi = RotatedPoint(hi, -30.0);
    const std::pair<const std::string*, double> texts[] = {{&window.controls.RangeMinX, backLo.re},
                                                           {&window.controls.RangeMinY, backLo.im},
                                                           {&window.controls.RangeMaxX, backHi.re},
                                                           {&window.controls.RangeMaxY, backHi.im}};
    // A text with one decimal may be off by up to 0.05, far more than this tolerance lets through.
    for (const auto& [text, value] : texts) EXPECT_NEAR(editValue(*text), value, 1e-7) << *text;
}

TEST_F(RotationFixture, RefusesAnAngleThatIsNotANumber) {
    const adatump start = mesh.MeshElectrodes;
    // The last text looks like a number but exceeds the range of a double, so it must be refused
    // too.
    for (const char* text : {"abc", "", "1e400"}) {
        EXPECT_THROW(window.RotateSurvey(text), MeshError) << text;
        // The refusal must come before anything is changed, or a failed entry would leave a
        // half-turned survey.
        EXPECT_EQ(mesh.SurveyRotationUndo, 0.0);
        EXPECT_EQ(mesh.MeshElectrodes[3].x, start[3].x);
    }
    window.UndoRotation(); // nothing in force: nothing happens
    EXPECT_EQ(mesh.MeshElectrodes[3].y, start[3].y);
}

} // namespace
} // namespace qv
