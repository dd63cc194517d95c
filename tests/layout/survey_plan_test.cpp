// Guards what the "Line settings" window does to its lines and points: a new line takes every
// point, vertices go to the last line with its nodes kept in step, removal of the only line, of
// one of several and of all, inversion, vertex moves counted over all lines, the points measured
// together with a point, typed coordinates (refused unless three numbers) and the plan's texts.
#include "layout/survey_plan.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

SurveyLineWindow windowWithPoints(std::initializer_list<complex> xy)
{
    SurveyLineWindow w;
    for (const complex& c : xy) {
        fdata p;
        p.x = c.re;
        p.y = c.im;
        w.SurveyPoints.push_back(p);
    }
    return w;
}

TEST(SurveyPlan, NewLineTakesEveryPointAndEmptyFirstLineStopsIt)
{
    SurveyLineWindow w = windowWithPoints({{0, 0}, {5, 0}, {10, 1}});
    bool drawing = false;
    EXPECT_TRUE(ToggleLineDrawing(w, drawing));
    EXPECT_TRUE(drawing);
    ASSERT_EQ(w.Lines.size(), 1u);
    EXPECT_EQ(w.Lines[0].name, "1");
    EXPECT_EQ(w.ActiveLineSpin, 1);
    for (const fdata& p : w.SurveyPoints) EXPECT_EQ(p.selected, 1);

    // The first line has no vertex yet: the button only switches.
    EXPECT_FALSE(ToggleLineDrawing(w, drawing));
    EXPECT_FALSE(drawing);
    EXPECT_EQ(w.Lines.size(), 1u);

    AddVertexToLastLine(w, {0, 0});
    AddVertexToLastLine(w, {10, 0});
    EXPECT_TRUE(ToggleLineDrawing(w, drawing));
    ASSERT_EQ(w.Lines.size(), 2u);
    EXPECT_EQ(w.Lines[1].name, "2");
    EXPECT_EQ(w.ActiveLineSpin, 2);
    EXPECT_EQ(w.LineNodes.size(), 2u);
    // Leaving drawing mode keeps the lines and makes the last one active.
    EXPECT_TRUE(ToggleLineDrawing(w, drawing));
    EXPECT_FALSE(drawing);
    EXPECT_EQ(w.Lines.size(), 2u);
}

TEST(SurveyPlan, VerticesGoToTheLastLineAndItsNodes)
{
    SurveyLineWindow w;
    AddVertexToLastLine(w, {1, 2});
    ASSERT_EQ(w.Lines.size(), 1u);
    EXPECT_EQ(w.Lines[0].name, "1");
    AddVertexToLastLine(w, {3, 4});
    EXPECT_EQ(w.LineNodes[0], (arofcomplexM{{1, 2}, {3, 4}}));
    EXPECT_EQ(w.Lines[0].nodes, w.LineNodes[0]);
}

TEST(SurveyPlan, RemovingLines)
{
    SurveyLineWindow w = windowWithPoints({{0, 0}, {10, 0}, {0, 5}, {10, 5}});
    w.Lines.resize(3);
    w.LineNodes = {{{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, {{0, 9}, {10, 9}}};
    w.Lines[0].pointIndices = {0, 1};
    w.Lines[1].pointIndices = {2, 3};
    w.Lines[2].name = "third";
    w.ActiveLineSpin = 3;
    EXPECT_EQ(RemoveLine(w, 5), RemoveLineResult::nothing);
    EXPECT_EQ(RemoveLine(w, -1), RemoveLineResult::nothing);

    // Removing the active last line: the spin is clamped to the lines left, whose points are selected.
    EXPECT_EQ(RemoveLine(w, 2), RemoveLineResult::removed);
    ASSERT_EQ(w.Lines.size(), 2u);
    EXPECT_EQ(w.LineNodes.size(), 2u);
    EXPECT_EQ(w.ActiveLineSpin, 2);
    EXPECT_EQ(w.SurveyPoints[2].selected, 1);
    EXPECT_EQ(w.SurveyPoints[0].selected, 0);

    EXPECT_EQ(RemoveLine(w, 0), RemoveLineResult::removed);
    ASSERT_EQ(w.Lines.size(), 1u);
    EXPECT_EQ(w.LineNodes[0], (arofcomplexM{{0, 5}, {10, 5}})) << "the following line moved down";
    EXPECT_EQ(w.ActiveLineSpin, 1);

    EXPECT_EQ(RemoveLine(w, 0), RemoveLineResult::emptied);
    EXPECT_TRUE(w.Lines.empty());
    EXPECT_TRUE(w.LineNodes.empty());

    w.Lines.resize(2);
    w.LineNodes.resize(2);
    for (fdata& p : w.SurveyPoints) p.selected = 1;
    RemoveAllLines(w);
    EXPECT_TRUE(w.Lines.empty());
    EXPECT_TRUE(w.LineNodes.empty());
    EXPECT_EQ(w.ActiveLineSpin, 0);
    for (const fdata& p : w.SurveyPoints) EXPECT_EQ(p.selected, 0);
}

TEST(SurveyPlan, InvertingAndMovingVertices)
{
    SurveyLineWindow w = windowWithPoints({{2, 1}, {8, -1}});
    w.Lines.resize(2);
    w.LineNodes = {{{0, 0}, {10, 0}}, {{0, 5}, {5, 5}, {10, 5}}};
    w.ActiveLineSpin = 1;
    for (fdata& p : w.SurveyPoints) p.selected = 1;
    EXPECT_FALSE(InvertLine(w, 2));
    ASSERT_TRUE(InvertLine(w, 0));
    EXPECT_EQ(w.LineNodes[0], (arofcomplexM{{10, 0}, {0, 0}}));
    EXPECT_EQ(w.Lines[0].nodes, w.LineNodes[0]);
    // Distances are now measured from (10,0).
    EXPECT_EQ(w.Lines[0].distances, (arofdoubleM{8.0, 2.0}));

    // Vertex 3 over all lines is the second vertex of line 2.
    ASSERT_TRUE(MoveVertex(w, 3, {5, 7}));
    EXPECT_EQ(w.LineNodes[1], (arofcomplexM{{0, 5}, {5, 7}, {10, 5}}));
    EXPECT_EQ(w.Lines[1].nodes, w.LineNodes[1]);
    EXPECT_FALSE(MoveVertex(w, 5, {0, 0}));
}

TEST(SurveyPlan, PointsMeasuredTogether)
{
    std::vector<source> sources(2);
    sources[0].a = 0;
    sources[0].b = -1;
    sources[0].data.resize(2);
    sources[0].data[0].m = 2;
    sources[0].data[0].n = 3;
    sources[0].data[1].m = 4;
    sources[0].data[1].n = 5;
    sources[1].a = 6;
    sources[1].b = 7;
    sources[1].data.resize(1);
    sources[1].data[0].m = 3;
    sources[1].data[0].n = -1;
    EXPECT_EQ(RelatedPoints(sources, 3), (arofintM{0, 2, 3, 6, 7}));
    EXPECT_EQ(RelatedPoints(sources, 4), (arofintM{0, 4, 5}));
    EXPECT_TRUE(RelatedPoints(sources, 9).empty());
    EXPECT_TRUE(RelatedPoints(sources, -1).empty()) << "an absent electrode relates to nothing";
}

TEST(SurveyPlan, TypedCoordinatesNeedThreeNumbers)
{
    const struct {
        const char* answer;
        bool ok;
        double x, y, z;
    } cases[] = {
        {"1 2 3", true, 1, 2, 3},
        {"  1.5\t-2 3e1  ", true, 1.5, -2, 30},
        {"1,5 2 3", true, 1.5, 2, 3},
        {"1 2 3 4", true, 1, 2, 3},
        {"1 2", false, 0, 0, 0},
        {"1 2 z", false, 0, 0, 0},
        {"x 1 2 3", false, 0, 0, 0},
        {"", false, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const auto got = ParseXyzAnswer(c.answer);
        ASSERT_EQ(got.has_value(), c.ok) << c.answer;
        if (!got) continue;
        EXPECT_EQ((*got)[0], c.x) << c.answer;
        EXPECT_EQ((*got)[1], c.y) << c.answer;
        EXPECT_EQ((*got)[2], c.z) << c.answer;
    }
    fdata p;
    p.x = 12.0;
    p.y = -3.0;
    p.z = 0.0;
    EXPECT_EQ(XyzAnswerText(p), "12 -3 0");
    p.name = "E7";
    EXPECT_EQ(MarksTipText(p), "12 -3 E7");
}

TEST(SurveyPlan, LineVerticesCarryNumbersAndEndLabels)
{
    SurveyLineWindow w;
    w.Lines.resize(2);
    w.LineNodes = {{{0, 0}, {5, 0}, {10, 0}}, {{0, 5}, {10, 5}}};
    w.Lines[0].name = "North";
    w.ActiveLineSpin = 2;
    const std::vector<PlanVertex> v = PlanVertices(w);
    ASSERT_EQ(v.size(), 5u);
    const char* labels[] = {"1", "1", "North*", "2", "2*"};
    const bool ends[] = {false, false, true, false, true};
    const bool active[] = {false, false, false, true, true};
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].label, labels[i]) << i;
        EXPECT_EQ(v[i].lineEnd, ends[i]) << i;
        EXPECT_EQ(v[i].activeLine, active[i]) << i;
    }
}

} // namespace
} // namespace qv
