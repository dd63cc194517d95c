// Guards the survey-line builder and the projection of points onto lines: line order and names,
// node direction, assignment of data to lines, data outside every line, cancelling, and the
// along-line distances of feet before, beyond and around the corners of a line.

#include "core/survey_line_window.h"
#include "core/survey_lines.h"
#include "survey_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::FakeSurveyUi;

constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

SurveyState survey(std::vector<std::pair<double, double>> xy)
{
    SurveyState s;
    for (auto [x, y] : xy) {
        elec e;
        e.x = x;
        e.y = y;
        e.remote = RemoteOrdinary;
        s.Electrodes.push_back(e);
    }
    return s;
}

void addDatum(SurveyState& s, std::int32_t a, std::int32_t b, std::int32_t m, std::int32_t n, std::int32_t line)
{
    source src;
    src.a = a;
    src.b = b;
    datrec d;
    d.m = m;
    d.n = n;
    d.line = line;
    src.data = {d};
    s.Sources.push_back(src);
}

TEST(SurveyLines, LinesFromDataNumbersAndNodeDirections)
{
    // line 7 along y at x = 0 (electrodes 0..3), line 3 along x at y = 10 (electrodes 4..7)
    SurveyState s = survey({{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 10}, {1, 10}, {2, 10}, {3, 10}});
    addDatum(s, 0, 3, 1, 2, 7);
    addDatum(s, 4, 7, 5, 6, 3);
    addDatum(s, 0, -1, 4, -1, NoLine); // electrodes on two lines: no line
    MeshState mesh;
    SurveyLineWindow window;
    FakeSurveyUi ui;
    std::vector<arofcomplexM> nodesShown;
    ui.editLines = [&](SurveyLineWindow& w) { nodesShown = w.LineNodes; };
    ASSERT_TRUE(BuildSurveyLines(s, mesh, true, window, ui));
    EXPECT_EQ(s.LineNames[0], (arofstrM{"3", "7"}));
    EXPECT_EQ(s.LineNumbers[0], (arofintM{0, 1}));
    ASSERT_EQ(nodesShown.size(), 2u);
    EXPECT_EQ(nodesShown[0], (arofcomplexM{{0, 10}, {3, 10}})); // along x: smaller x first
    // Along y: smaller y first, so that the line's distances grow with y as the section's axis does.
    EXPECT_EQ(nodesShown[1], (arofcomplexM{{0, 0}, {0, 3}}));
    EXPECT_EQ(s.Sources[0].data[0].line, 1);
    EXPECT_EQ(s.Sources[1].data[0].line, 0);
    EXPECT_EQ(s.Sources[2].data[0].line, NoLine);
    // electrodes of the crossing datum also serve data outside every line
    EXPECT_EQ(s.Electrodes[0].lines, (arofintM{1, NoLine}));
    EXPECT_EQ(s.Electrodes[4].lines, (arofintM{0, NoLine}));
    EXPECT_EQ(s.Electrodes[5].lines, (arofintM{0}));
    // positions along the lines: from the first node
    EXPECT_EQ(s.Electrodes[0].linePositions, (arofdoubleM{0.0}));
    EXPECT_EQ(s.Electrodes[3].linePositions, (arofdoubleM{3.0}));
    EXPECT_EQ(s.Electrodes[6].linePositions, (arofdoubleM{2.0}));
    ASSERT_EQ(s.SurveyLines3D.size(), 2u);
    EXPECT_EQ(s.SurveyLines3D[0].nodes, nodesShown[0]);
    EXPECT_TRUE(mesh.TopoPoints.empty());
}

TEST(SurveyLines, PoleDipoleWithRemoteAIsAssignedByMAndN)
{
    SurveyState s = survey({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {50, 50}});
    s.Electrodes[4].remote = RemoteInfinite;
    addDatum(s, 0, 3, 1, 2, 1);
    addDatum(s, 4, -1, 1, 2, 1);
    MeshState mesh;
    SurveyLineWindow window;
    FakeSurveyUi ui;
    ASSERT_TRUE(BuildSurveyLines(s, mesh, true, window, ui));
    EXPECT_EQ(s.Sources[1].data[0].line, 0);
    EXPECT_TRUE(s.Electrodes[4].lines.empty());
}

TEST(SurveyLines, CancelOfStoredLinesChangesNothingButCancelAfterLoadApplies)
{
    SurveyState s = survey({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    addDatum(s, 0, 3, 1, 2, 5);
    MeshState mesh;
    SurveyLineWindow window;
    FakeSurveyUi ui;
    ui.linesOk = false;
    ASSERT_TRUE(BuildSurveyLines(s, mesh, true, window, ui)); // the proposal is applied
    EXPECT_EQ(s.Sources[0].data[0].line, 0);
    const SurveyState before = s;
    ui.editLines = [](SurveyLineWindow& w) { w.Lines.clear(); };
    EXPECT_FALSE(BuildSurveyLines(s, mesh, false, window, ui));
    EXPECT_EQ(s.Sources[0].data[0].line, 0);
    EXPECT_EQ(s.Electrodes[1].lines, before.Electrodes[1].lines);
    EXPECT_EQ(s.SurveyLines3D.size(), 1u);
}

TEST(SurveyLines, StoredLinesAndElevationsFromTheWindow)
{
    SurveyState s = survey({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    addDatum(s, 0, 3, 1, 2, 2);
    MeshState mesh;
    SurveyLineWindow window;
    FakeSurveyUi ui;
    ui.editLines = [](SurveyLineWindow& w) { w.SurveyPoints[2].z = 4.0; };
    ASSERT_TRUE(BuildSurveyLines(s, mesh, true, window, ui));
    ASSERT_EQ(mesh.TopoPoints.size(), 4u);
    EXPECT_EQ(mesh.TopoPoints[2].z, -4.0);
    s.LineNames[0] = {"North"};
    ui.editLines = nullptr;
    ASSERT_TRUE(BuildSurveyLines(s, mesh, false, window, ui));
    EXPECT_EQ(s.LineNames[0], (arofstrM{"North"}));
    EXPECT_EQ(s.Sources[0].data[0].line, 0);
    EXPECT_EQ(s.Electrodes[3].linePositions, (arofdoubleM{3.0}));
}

TEST(SurveyLines, SyntheticLoadDropsEmptyLinesWithoutTheWindow)
{
    SurveyState s = survey({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    s.SyntheticSurveyLoading = true;
    addDatum(s, 0, 3, 1, 2, 4);
    MeshState mesh;
    SurveyLineWindow window;
    FakeSurveyUi ui;
    ASSERT_TRUE(BuildSurveyLines(s, mesh, true, window, ui));
    EXPECT_EQ(ui.lineWindowShown, 0);
    EXPECT_EQ(s.LineNumbers[0], (arofintM{0}));
}

TEST(LineWindow, GotoInterpretationKeepsLinesWithPoints)
{
    SurveyLineWindow w;
    w.SurveyPoints.resize(2);
    w.SurveyPoints[1].x = 5.0;
    w.Lines.resize(3);
    w.LineNodes = {{{0, 0}, {10, 0}}, {{0, 0}, {10, 0}}, {}};
    w.Lines[1].pointIndices = {1};
    w.Lines[1].distances = {5.0};
    w.ActiveLineSpin = 2;
    w.SelectLine(1);
    w.GotoInterpretationMode();
    ASSERT_EQ(w.Lines.size(), 1u);
    EXPECT_EQ(w.Lines[0].index, 1);
    EXPECT_EQ(w.Lines[0].pointIndices, (arofintM{1}));
    EXPECT_EQ(w.LineNodes.size(), 1u);

    SurveyLineWindow single;
    single.Lines.resize(1);
    single.LineNodes.resize(1);
    single.GotoInterpretationMode();
    EXPECT_EQ(single.Lines.size(), 1u);
}

TEST(LineProjection, AlongLineDistancesBeforeBeyondAndAtCorners)
{
    SurveyLineWindow w;
    // an L-shaped line (0,0) -> (10,0) -> (10,10) and a straight one (0,0) -> (10,0)
    w.LineNodes = {{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}}};
    w.Lines.resize(2);
    const std::vector<std::pair<double, double>> pts{{-3, 1}, {4, 2}, {12, -2}, {13, 5}, {15, 0}};
    for (auto [x, y] : pts) {
        fdata p;
        p.x = x;
        p.y = y;
        p.selected = 1;
        w.SurveyPoints.push_back(p);
    }
    w.ProjectPointsOnLine(1);
    EXPECT_DOUBLE_EQ(w.SurveyPoints[0].along, -3.0); // before the first vertex
    EXPECT_DOUBLE_EQ(w.SurveyPoints[1].along, 4.0);
    EXPECT_DOUBLE_EQ(w.SurveyPoints[4].along, 15.0); // beyond the last vertex
    EXPECT_DOUBLE_EQ(w.SurveyPoints[1].best, 2.0);
    EXPECT_EQ(w.SurveyPoints[1].line, 1);
    w.ProjectPointsOnLine(0);
    // (12, -2) lies outside the corner: no segment takes it, the corner vertex does
    EXPECT_DOUBLE_EQ(w.SurveyPoints[2].along, 10.0);
    EXPECT_DOUBLE_EQ(w.SurveyPoints[2].projX, 10.0);
    EXPECT_DOUBLE_EQ(w.SurveyPoints[2].best, std::hypot(2.0, 2.0));
    EXPECT_DOUBLE_EQ(w.SurveyPoints[3].along, 15.0); // on the second segment
    EXPECT_DOUBLE_EQ(w.SurveyPoints[3].projY, 5.0);

    w.ActiveLineSpin = 1;
    w.AssignPointsToLine(false);
    EXPECT_EQ(w.Lines[0].pointIndices, (arofintM{0, 1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(w.Lines[0].distances[3], 15.0);
    EXPECT_EQ(w.Lines[0].nodes, w.LineNodes[0]);
}

TEST(LineProjection, FootAndDistanceOfTheInfiniteLine)
{
    EXPECT_EQ(FootOfPerpendicular({3, 4}, {0, 0}, {10, 0}), (complex{3, 0}));
    const complex f = FootOfPerpendicular({0, 2}, {0, 0}, {2, 2});
    EXPECT_DOUBLE_EQ(f.re, 1.0);
    EXPECT_DOUBLE_EQ(f.im, 1.0);
    EXPECT_DOUBLE_EQ(DistanceToLine({0, 2}, {0, 0}, {2, 2}), std::sqrt(2.0));
    EXPECT_EQ(ProjectOnSegment({1, 1}, {1, 1}, {0, 0}, 0, true, true).distance, 1e99);
}

} // namespace
} // namespace qv
