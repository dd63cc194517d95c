// Guards the simple grid maker's logic: line intersection and parallel directions, the proposed
// second direction, rotation emptying only the active family, the proximity refusal, fences, the
// search range, the node table order, and the whole chain on a real SuperSting 3-D survey: search
// along x, then along y, the node table, and the rebuilt XY grid with a node on every electrode.
#include "meshui/grid_maker.h"
#include "meshui/mesh_constructor.h"
#include "tests/meshui/electrode_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace qv {
namespace {

// Each line is given by two of its points, and the result is empty when the lines have no single
// crossing.
TEST(GridMaker, LineIntersection) {
    const auto p = LineIntersection({0, 0}, {1, 1}, {0, 1}, {1, 0});
    ASSERT_TRUE(p);
    EXPECT_DOUBLE_EQ(p->re, 0.5);
    EXPECT_DOUBLE_EQ(p->im, 0.5);
    // A vertical line x = 2 against a horizontal one y = 3: a formula built on slopes would divide
    // by zero here.
    const auto q = LineIntersection({2, -5}, {2, 5}, {-5, 3}, {5, 3});
    ASSERT_TRUE(q);
    EXPECT_DOUBLE_EQ(q->re, 2);
    EXPECT_DOUBLE_EQ(q->im, 3);
    // Both lines have slope 1, offset by 1 in y, so they never meet.
    EXPECT_FALSE(LineIntersection({0, 0}, {1, 1}, {0, 1}, {2, 3}));
    EXPECT_FALSE(LineIntersection({0, 0}, {0, 0}, {0, 1}, {2, 3})); // a point is no line
}

// Electrodes go in before the reset, and every test here that adds lines or reads the view starts
// from this state.
GridMaker maker(const std::vector<std::pair<double, double>>& xy) {
    GridMaker g;
    g.SetElectrodes(xy);
    g.ResetForShow();
    return g;
}

TEST(GridMaker, SecondDirectionIsProposedAtNinetyDegrees) {
    GridMaker g = maker({{0, 0}, {10, 5}});
    EXPECT_EQ(g.DirectionText(), "First direction mode, angle 0");
    // In first direction mode the view shows the first angle, so both are set together. The
    // proposal is 300 + 90 = 390, wrapped to 30, and the delta text gives |30 - 300| = 270.
    g.firstAngle = g.viewAngle = 300;
    g.SwitchMode();
    EXPECT_EQ(g.secondAngle, 30.0);
    EXPECT_EQ(g.viewAngle, 30.0);
    EXPECT_EQ(g.DirectionText(), "Second direction mode, angle 30, delta 270");
    g.SwitchMode();
    EXPECT_EQ(g.viewAngle, 300.0);
    // The span starts one full height of the two corner points below the lower of them.
    EXPECT_EQ(g.LineSpanMin, std::min(g.GridPoints[0].Y, g.GridPoints[1].Y) - std::fabs(g.GridPoints[0].Y - g.GridPoints[1].Y));
}

TEST(GridMaker, RotatingEmptiesOnlyTheActiveFamily) {
    GridMaker g = maker({{0, 0}, {10, 10}});
    g.AddFence({1, 2, 3});
    g.SwitchMode();
    g.AddFence({4, 5});
    // Back to the first direction, so the rotation below acts on the family of three lines.
    g.SwitchMode();
    g.Rotate(-1);
    // One degree below 0 lands on 360, not 359.
    EXPECT_EQ(g.viewAngle, 360.0);
    EXPECT_EQ(g.firstAngle, 360.0);
    EXPECT_TRUE(g.FirstLines.empty());
    EXPECT_EQ(g.SecondLines.size(), 2u);
}

TEST(GridMaker, SingleLinesKeepATenthOfTheGapAndFencesDeleteBetween) {
    GridMaker g = maker({{0, 0}, {100, 10}});
    EXPECT_TRUE(g.AddLine(0));
    EXPECT_TRUE(g.AddLine(10));
    // The gap from 0 to 10 allows no line closer than 1 to either end: 0.5 is too near 0, and 9.2
    // is 0.8 from 10.
    EXPECT_FALSE(g.AddLine(0.5));
    EXPECT_FALSE(g.AddLine(9.2));
    EXPECT_TRUE(g.AddLine(5));
    EXPECT_TRUE(g.AddLine(-3)); // beyond the first line: no neighbour on that side
    ASSERT_EQ(g.FirstLines.size(), 4u);
    EXPECT_EQ(g.FirstLines[0].U, -3.0);
    // The bounds may come in reverse order. Of -3, 0, 5, 10 the lines at 0 and 5 go, and both
    // bounds stay.
    g.DeleteBetween(10, -3); // strictly between
    ASSERT_EQ(g.FirstLines.size(), 2u);
    EXPECT_EQ(g.FirstLines[1].U, 10.0);
    // 7 is 3 away from the line at 10 and 10 away from the one at -3, so index 1 wins.
    EXPECT_EQ(g.NearestLine(7), 1);
    g.DeleteLine(1);
    EXPECT_EQ(g.FirstLines.size(), 1u);
}

TEST(GridMaker, SearchRangeIsSwappedWhenReversed) {
    GridMaker g;
    g.SetSearchRange(40, 20);
    EXPECT_EQ(g.searchMin, 20);
    EXPECT_EQ(g.searchMax, 40);
}

TEST(GridMaker, AThreeByFourGridGivesTwelveRowsInOrder) {
    GridMaker g = maker({{0, 0}, {30, 30}});
    g.AddFence({0, 10, 20});
    g.SwitchMode(); // 90 degrees: the view's x is the survey's y
    g.AddFence({0, 5, 10, 15});
    std::string error;
    ASSERT_TRUE(g.MakeGrid(error)) << error;
    const ararofdoubleM rows = g.LineGeometryRows();
    ASSERT_EQ(rows.size(), 12u);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            // The first family is the outer loop: with four second lines, node (2, 1) is row 2 * 4
            // + 1 = 9, at x = 20, y = 5.
            const arofdoubleM& r = rows[static_cast<std::size_t>(i * 4 + j)];
            EXPECT_NEAR(r[0], 10.0 * i, 1e-9);
            EXPECT_NEAR(r[1], 5.0 * j, 1e-9);
            EXPECT_EQ(r[2], 0.0);
            EXPECT_EQ(r[3], i);
            EXPECT_EQ(r[4], j);
            EXPECT_EQ(r[5], 0.0);
        }
}

TEST(GridMaker, ParallelDirectionsAndTooFewLinesMakeNoGrid) {
    GridMaker g = maker({{0, 0}, {30, 30}});
    g.AddFence({0, 10});
    std::string error;
    // The second family is still empty; this refusal leaves the error text empty, unlike the
    // parallel case below.
    EXPECT_FALSE(g.MakeGrid(error));
    EXPECT_TRUE(error.empty());
    g.SwitchMode();
    // The turn must come before the fence, since rotating empties the active family. From the
    // proposed 90 it gives exactly 0.
    g.Rotate(-90); // the second direction turned onto the first
    EXPECT_EQ(g.secondAngle, 0.0);
    g.AddFence({3, 7});
    EXPECT_FALSE(g.MakeGrid(error));
    EXPECT_EQ(error, "The two directions are parallel");
}

TEST(GridMaker, RealSurveyThroughBothSearchesGetsANodeOnEveryElectrode) {
    if (!std::filesystem::exists(test::kSting3D)) GTEST_SKIP() << "no real data";
    const auto xy = test::stingElectrodes(test::kSting3D);
    ASSERT_EQ(xy.size(), 112u);
    GridMaker g = maker(xy);
    // A fixed seed keeps the search repeatable, so the line counts below can be exact.
    const NodeSearchDraw draw = SeededNodeSearchDraw(5);
    // Works on whichever direction is active, because the coordinates searched and the family
    // filled both follow the current mode; hence the mode switch between the two calls.
    auto search = [&] {
        const auto layouts = SearchGrids(g.SearchCoordinates(), g.searchMin, g.searchMax, 1, draw);
        ASSERT_EQ(layouts.size(), 1u);
        g.ApplySearchLayout(layouts[0]);
    };
    search();
    EXPECT_EQ(g.FirstLines.size(), 28u);
    g.SwitchMode();
    search();
    EXPECT_EQ(g.SecondLines.size(), 4u);
    std::string error;
    ASSERT_TRUE(g.MakeGrid(error)) << error;

    MeshState mesh;
    SurveyState survey;
    MeshConstructor window{mesh, survey};
    for (const auto& [x, y] : xy) test::addMeshElectrode(mesh, survey, x, y);
    mesh.PaddingBase = 13.5;
    window.BuildTriangulation();
    // The node table must be in the survey before the rebuild click, which lays the XY grid from
    // it. It has 28 * 4 = 112 rows, as many as there are electrodes.
    survey.LineGeometry = g.LineGeometryRows();
    ASSERT_EQ(survey.LineGeometry.size(), 112u);
    window.SpeedButton1Click();
    for (const auto& [x, y] : xy) {
        // Grid order need not match electrode order, so each electrode is looked for among all
        // nodes.
        bool onNode = false;
        for (const auto& line : mesh.XYGrid)
            for (const complex& p : line) onNode = onNode || (std::fabs(p.re - x) <= 1e-9 && std::fabs(p.im - y) <= 1e-9);
        EXPECT_TRUE(onNode) << x << " " << y;
    }
}

} // namespace
} // namespace qv
