// Guards the plan geometry of the survey lines: the corridor around a line (its width, its ends,
// its mitre joints, a line that turns back, a line closed on its start), the
// feet of points on a polyline and the straightening of lines through their farthest points.
// Every expected value is worked by hand from the figures in the comments.
#include "layout/line_corridor.h"

#include "core/point_in_polygon.h"
#include "layout/survey_plan.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

void expectPolygon(const arofcomplexM& got, const arofcomplexM& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].re, want[i].re, 1e-9) << "vertex " << i;
        EXPECT_NEAR(got[i].im, want[i].im, 1e-9) << "vertex " << i;
    }
}

TEST(LineCorridor, HalfWidthFromTheVisiblePlan)
{
    // A 300 x 400 view has a diagonal of 500; 15 per mille of it is 7.5.
    EXPECT_DOUBLE_EQ(CorridorHalfWidth(300.0, 400.0, 15), 7.5);
    EXPECT_DOUBLE_EQ(CorridorHalfWidth(300.0, 400.0, 100), 50.0);
}

TEST(LineCorridor, TwoVerticesGiveARectangleOfWidthTwoH)
{
    // (0,0)-(100,0): the start moves back by 0.1 % of the segment to -0.1, the end forward by
    // 0.1 % of the lengthened segment (100.1) to 100.1001; the right side lies at y = -h.
    const arofcomplexM polygon = BuildLineCorridor({{0, 0}, {100, 0}}, 7.5);
    expectPolygon(polygon, {{-0.1, -7.5}, {100.1001, -7.5}, {100.1001, 7.5}, {-0.1, 7.5}, {-0.1, -7.5}});
    EXPECT_TRUE(PointInPolygon({50, 7.4}, polygon));
    EXPECT_FALSE(PointInPolygon({50, 7.6}, polygon));
    EXPECT_TRUE(PointInPolygon({-0.05, 0}, polygon)) << "slightly longer than the segment";
    EXPECT_FALSE(PointInPolygon({-0.2, 0}, polygon));
}

TEST(LineCorridor, InteriorVertexGetsMitreJoints)
{
    // L-shaped line (0,0)-(10,0)-(10,10), h = 1: the right side runs along y = -1 and x = 11 and
    // meets at (11,-1); the left side along y = 1 and x = 9, meeting at (9,1).
    const arofcomplexM polygon = BuildLineCorridor({{0, 0}, {10, 0}, {10, 10}}, 1.0);
    expectPolygon(polygon, {{-0.01, -1}, {11, -1}, {11, 10.01}, {9, 10.01}, {9, 1}, {-0.01, 1}, {-0.01, -1}});
    EXPECT_TRUE(PointInPolygon({10.5, -0.5}, polygon)) << "inside the outer corner";
    EXPECT_FALSE(PointInPolygon({8, 8}, polygon));
}

TEST(LineCorridor, LineTurningBackJoinsAtItsVertex)
{
    // (0,0)-(10,0)-(5,0): the offsets of the two segments are parallel on opposite sides; their
    // joint is the vertex (10,0) on both sides.
    const arofcomplexM polygon = BuildLineCorridor({{0, 0}, {10, 0}, {5, 0}}, 1.0);
    ASSERT_EQ(polygon.size(), 7u);
    EXPECT_EQ(polygon[1], (complex{10, 0}));
    EXPECT_EQ(polygon[4], (complex{10, 0}));
    for (const complex& p : polygon) EXPECT_TRUE(std::isfinite(p.re) && std::isfinite(p.im));
}

TEST(LineCorridor, RepeatedVertexIsOneVertex)
{
    const arofcomplexM repeated = BuildLineCorridor({{0, 0}, {5, 0}, {5, 0}, {10, 0}}, 1.0);
    const arofcomplexM plain = BuildLineCorridor({{0, 0}, {5, 0}, {10, 0}}, 1.0);
    expectPolygon(repeated, plain);
    expectPolygon(plain, {{-0.005, -1}, {5, -1}, {10.005, -1}, {10.005, 1}, {5, 1}, {-0.005, 1}, {-0.005, -1}});
}

TEST(LineCorridor, DegenerateLines)
{
    EXPECT_TRUE(BuildLineCorridor({}, 1.0).empty());
    EXPECT_TRUE(BuildLineCorridor({{3, 4}}, 1.0).empty());
    // Closed on its start: no area, so the corridor selects nothing.
    const arofcomplexM closed = BuildLineCorridor({{0, 0}, {10, 0}, {10, 10}, {0, 0}}, 5.0);
    EXPECT_EQ(closed, (arofcomplexM{{0, 0}, {0, 0}}));
    SurveyLineWindow w;
    for (double x : {0.0, 5.0, 10.0}) {
        fdata p;
        p.x = x;
        p.selected = 1;
        w.SurveyPoints.push_back(p);
    }
    EXPECT_EQ(SelectPointsInPolygon(w, closed), 3u);
    for (const fdata& p : w.SurveyPoints) EXPECT_EQ(p.selected, 0);
}

TEST(IntersectLines, CrossingAndParallelCases)
{
    struct Case {
        const char* what;
        complex p1, p2, p3, p4, joint;
    } cases[] = {
        {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, {1, 1}},
        {"p2 equals p3", {0, 0}, {1, 0}, {1, 0}, {2, 0}, {1, 0}},
        {"p3 equals p1", {0, 0}, {1, 0}, {0, 0}, {-1, 0}, {0, 0}},
        {"p2 equals p4", {0, 0}, {1, 0}, {3, 0}, {1, 0}, {1, 0}},
        {"collinear apart", {0, 0}, {1, 0}, {3, 0}, {4, 0}, {2, 0}},
        {"parallel on opposite sides", {0, -1}, {10, -1}, {10, 1}, {5, 1}, {10, 0}},
    };
    for (const Case& c : cases) {
        const complex j = IntersectLines(c.p1, c.p2, c.p3, c.p4);
        EXPECT_NEAR(j.re, c.joint.re, 1e-12) << c.what;
        EXPECT_NEAR(j.im, c.joint.im, 1e-12) << c.what;
    }
}

TEST(LineProjection, FeetAlongAPolyline)
{
    // Line (0,0)-(10,0)-(10,10) of length 20; the first segment reaches back, the last forward.
    struct Case {
        const char* what;
        double x, y;
        double along, footX, footY, best;
    } cases[] = {
        {"before the first vertex", -3, 1, -3, -3, 0, 1},
        {"on the first segment", 4, 2, 4, 4, 0, 2},
        {"outside the interior corner", 12, -2, 10, 10, 0, std::hypot(2.0, 2.0)},
        {"on the second segment", 13, 5, 15, 10, 5, 3},
        {"past the last vertex", 9, 14, 24, 10, 14, 1},
    };
    SurveyLineWindow w;
    w.LineNodes = {{{0, 0}, {10, 0}, {10, 10}}};
    w.Lines.resize(1);
    for (const Case& c : cases) {
        fdata p;
        p.x = c.x;
        p.y = c.y;
        p.selected = 1;
        w.SurveyPoints.push_back(p);
    }
    w.ActiveLineSpin = 1;
    w.AssignPointsToLine(false);
    ASSERT_EQ(w.Lines[0].pointIndices.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const fdata& p = w.SurveyPoints[i];
        EXPECT_NEAR(w.Lines[0].distances[i], c.along, 1e-9) << c.what;
        EXPECT_NEAR(p.projX, c.footX, 1e-9) << c.what;
        EXPECT_NEAR(p.projY, c.footY, 1e-9) << c.what;
        EXPECT_NEAR(p.best, c.best, 1e-9) << c.what;
    }
}

TEST(StraightenLines, FarthestPairFromSmallerToLargerSum)
{
    SurveyLineWindow w;
    const complex pts[] = {{10, 0}, {5, 1}, {0, 0}, {3, -1}, {7, 7}};
    for (const complex& c : pts) {
        fdata p;
        p.x = c.re;
        p.y = c.im;
        w.SurveyPoints.push_back(p);
    }
    w.Lines.resize(3);
    w.LineNodes = {{{1, 1}, {2, 2}, {3, 1}}, {{4, 4}, {5, 5}}, {{0, 0}}};
    w.Lines[0].pointIndices = {0, 1, 2, 3}; // farthest: (10,0) and (0,0), 10 apart; swapped
    w.Lines[1].pointIndices = {};           // keeps its vertices
    w.Lines[2].pointIndices = {4, 2};       // (7,7) then (0,0): swapped to start at (0,0)
    StraightenLines(w);
    EXPECT_EQ(w.LineNodes[0], (arofcomplexM{{0, 0}, {10, 0}}));
    EXPECT_EQ(w.Lines[0].nodes, w.LineNodes[0]);
    EXPECT_EQ(w.LineNodes[1], (arofcomplexM{{4, 4}, {5, 5}}));
    EXPECT_EQ(w.LineNodes[2], (arofcomplexM{{0, 0}, {7, 7}}));
}

} // namespace
} // namespace qv
