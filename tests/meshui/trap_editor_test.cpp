// Guards the trapezoidal editor's indexing and editing: columns of rows tied by cross lines, lines
// with fewer nodes matched to a neighbour's positions, lines without a cross point refused, lines
// and cross lines renumbered in plan order, emptied indices closed up, the fraction matching, and
// the editing rules (view-angle wrap, line box, one point per cross line and line, point deletion).
#include "meshui/trap_editor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

void addPoint(TrapEditor& e, double x, double y, std::int32_t line, std::int32_t cross = -1) {
    TrapPoint p;
    p.X = p.X0 = x;
    p.Y = p.Y0 = y;
    p.Line = line;
    p.Cross = cross;
    e.TrapPoints.push_back(p);
}

// A row of `n` points along x at height y, tied to cross lines at its ends.
void row(TrapEditor& e, double y, std::int32_t line, const std::vector<double>& xs, std::int32_t firstCross,
         std::int32_t lastCross) {
    for (std::size_t k = 0; k < xs.size(); ++k)
        addPoint(e, xs[k], y, line, k == 0 ? firstCross : (k + 1 == xs.size() ? lastCross : -1));
}

arofintM columns(const TrapEditor& e) {
    arofintM c;
    for (const TrapPoint& p : e.TrapPoints) c.push_back(p.Column);
    return c;
}

TEST(TrapEditor, TwoRowsTiedAtBothEndsGetColumnsZeroToNMinusOne) {
    TrapEditor e;
    row(e, 10, 1, {4, 3, 2, 1, 0}, 1, 0); // listed backwards
    row(e, 0, 0, {0, 1, 2, 3, 4}, 0, 1);
    bool ok = false;
    ASSERT_TRUE(e.Build(ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(columns(e), (arofintM{4, 3, 2, 1, 0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(e.CrossConnections().size(), 5u); // four quadrilaterals
    const ararofdoubleM rows = e.LineGeometryRows();
    ASSERT_EQ(rows.size(), 10u);
    EXPECT_EQ(rows[0], (arofdoubleM{4, 10, 0, 1, 4, 0}));
    EXPECT_EQ(rows[5], (arofdoubleM{0, 0, 0, 0, 0, 0}));
}

TEST(TrapEditor, FewerNodesTakeTheTemplatesColumnsAndPass) {
    TrapEditor e;
    row(e, 0, 0, {0, 1, 2, 3, 4}, 0, 1);
    row(e, 10, 1, {0, 2.1, 4}, 0, 1);
    bool ok = false;
    ASSERT_TRUE(e.Build(ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(columns(e), (arofintM{0, 1, 2, 3, 4, 0, 2, 4}));
}

TEST(TrapEditor, ALineWithoutACrossPointFails) {
    TrapEditor e;
    row(e, 0, 0, {0, 1, 2, 3}, 0, 1);
    row(e, 10, 1, {0, 1, 2, 3}, 0, 1);
    row(e, 20, 2, {0, 1, 2, 3}, -1, -1);
    bool ok = true;
    ASSERT_TRUE(e.Build(ok));
    EXPECT_FALSE(ok);
    for (std::size_t k = 8; k < 12; ++k) EXPECT_EQ(e.TrapPoints[k].Column, -1);

    TrapEditor none; // no cross line at all: nothing to build
    row(none, 0, 0, {0, 1, 2}, -1, -1);
    EXPECT_FALSE(none.Build(ok));
}

TEST(TrapEditor, LinesAreRenumberedInPlanOrder) {
    struct Case {
        const char* what;
        bool northSouth;
    };
    for (const Case c : {Case{"north-south lines, west to east", true}, Case{"east-west lines, south to north", false}}) {
        TrapEditor e;
        const double at[3] = {20, 0, 10}; // lines 0, 1, 2 lie at these positions
        for (std::int32_t line = 0; line < 3; ++line)
            for (int k = 0; k < 4; ++k) {
                const std::int32_t cross = k == 0 ? 0 : (k == 3 ? 1 : -1);
                if (c.northSouth)
                    addPoint(e, at[line], k, line, cross);
                else
                    addPoint(e, k, at[line], line, cross);
            }
        bool ok = false;
        ASSERT_TRUE(e.Build(ok)) << c.what;
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(e.TrapPoints[0].Line, 2) << c.what; // at 20
        EXPECT_EQ(e.TrapPoints[4].Line, 0) << c.what; // at 0
        EXPECT_EQ(e.TrapPoints[8].Line, 1) << c.what; // at 10
        EXPECT_EQ(e.TrapPoints[0].Column, 0) << c.what;
        EXPECT_EQ(e.TrapPoints[3].Column, 3) << c.what;
    }
}

TEST(TrapEditor, IndicesEmptiedByHandAreClosedUpBeforeABuild) {
    TrapEditor e;
    row(e, 0, 0, {0, 1, 2}, 1, 4);
    row(e, 10, 3, {0, 1, 2}, 1, 4);
    row(e, 20, 7, {0, 1, 2}, 1, 4);
    bool ok = false;
    ASSERT_TRUE(e.Build(ok));
    EXPECT_TRUE(ok);
    for (std::size_t k = 0; k < 9; ++k) {
        EXPECT_EQ(e.TrapPoints[k].Line, static_cast<std::int32_t>(k / 3));
        EXPECT_EQ(e.TrapPoints[k].Column, static_cast<std::int32_t>(k % 3));
    }
    EXPECT_EQ(e.TrapPoints[0].Cross, 0);
    EXPECT_EQ(e.TrapPoints[2].Cross, 1);
    EXPECT_EQ(e.TrapLineOrder.size(), 3u);
}

TEST(TrapEditor, MatchFractionsTable) {
    struct Case {
        const char* what;
        arofdoubleM t, f;
        arofintM expected;
    };
    const Case cases[] = {
        {"one node in the middle", {0.25, 0.5, 0.75}, {0.52}, {1}},
        {"two nodes near the ends", {0.25, 0.5, 0.75}, {0.3, 0.7}, {0, 2}},
        {"more nodes than the template repeat the last pick", {0.5}, {0.4, 0.6}, {0, 0}},
        {"greedy passes disagree: the first rising mixed pass", {0.1, 0.2}, {0.19, 0.21}, {0, 1}},
        {"nothing to match", {0.5}, {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchFractions(c.t, c.f), c.expected) << c.what;
    TrapPointsM pts(4);
    for (int k = 0; k < 4; ++k) pts[k].X = k * k; // 0 1 4 9
    EXPECT_EQ(SegmentFractions(pts, {0, 1, 2, 3}, 0, 3), (arofdoubleM{1.0 / 9.0, 4.0 / 9.0}));
}

TEST(TrapEditor, ViewAngleWrapsWithoutCarryingTheRemainder) {
    const std::tuple<double, double, double> cases[] = {{0.5, -1, 360}, {360, 1, 0}, {359, 1, 360}, {10, -0.1, 9.9}};
    for (const auto& [from, step, to] : cases) {
        TrapEditor e;
        e.viewAngle = from;
        e.RotateView(step);
        EXPECT_NEAR(e.viewAngle, to, 1e-12) << from << " " << step;
    }
}

TEST(TrapEditor, PointsAddedInATurnedViewGetTheirSurveyPosition) {
    TrapEditor e;
    e.SetElectrodes({{10, 0}});
    e.viewAngle = 90;
    e.ResetForShow(); // the kept angle applies to the caller's points
    EXPECT_NEAR(e.TrapPoints[0].X, 0, 1e-12);
    EXPECT_NEAR(e.TrapPoints[0].Y, -10, 1e-12);
    e.AddPoint(0, -20);
    EXPECT_NEAR(e.TrapPoints[1].X0, 20, 1e-12);
    EXPECT_NEAR(e.TrapPoints[1].Y0, 0, 1e-12);
}

TEST(TrapEditor, EditingRules) {
    TrapEditor e;
    e.SetElectrodes({{0, 0}, {1, 0}, {2, 0}, {0, 5}, {1, 5}});
    // With no lines, stepping the box up selects line 1; values beyond fall back.
    EXPECT_EQ(e.SetBoxValue(1), 1);
    EXPECT_EQ(e.currentLine, 0);
    EXPECT_EQ(e.SetBoxValue(5), 1);
    for (std::size_t k : {0u, 1u, 2u}) EXPECT_TRUE(e.AssignPoint(k, true));
    EXPECT_EQ(e.NewLine(), 2);
    for (std::size_t k : {3u, 4u}) EXPECT_TRUE(e.AssignPoint(k, true));
    // Right brush over a point of another line leaves it.
    EXPECT_FALSE(e.AssignPoint(0, false));
    EXPECT_EQ(e.TrapPoints[0].Line, 0);
    EXPECT_EQ(e.Counts().current, 2);
    EXPECT_EQ(e.Counts().assigned, 5);

    ASSERT_TRUE(e.ToggleCrossMode());
    EXPECT_EQ(e.NewLine(), 1);
    EXPECT_TRUE(e.AssignPoint(0, true));
    EXPECT_TRUE(e.AssignPoint(1, true)); // a second point of line 0 on cross line 0
    EXPECT_EQ(e.TrapPoints[0].Cross, -1);
    EXPECT_EQ(e.TrapPoints[1].Cross, 0);
    EXPECT_TRUE(e.AssignPoint(3, true));
    EXPECT_TRUE(e.AssignPoint(3, false)); // right-drag takes it off the cross line, keeps its line
    EXPECT_EQ(e.TrapPoints[3].Cross, -1);
    EXPECT_EQ(e.TrapPoints[3].Line, 1);

    e.DeletePoint(2);
    EXPECT_FALSE(e.crossMode);
    EXPECT_EQ(e.TrapPoints.size(), 4u);
    for (const TrapPoint& p : e.TrapPoints) {
        EXPECT_EQ(p.Cross, -1);
        EXPECT_EQ(p.Column, -1);
        EXPECT_NE(p.Line, -1);
    }
    // Removing the current line moves the ones above down.
    e.currentLine = 0;
    EXPECT_EQ(e.RemoveCurrentLine(), 1);
    EXPECT_EQ(e.TrapPoints[0].Line, -1);
    EXPECT_EQ(e.TrapPoints[2].Line, 0);
    e.currentLine = 0;
    EXPECT_EQ(e.RemoveCurrentLine(), 0); // none left
    EXPECT_EQ(e.currentLine, -1);
    EXPECT_FALSE(e.ToggleCrossMode());
}

} // namespace
} // namespace qv
