/*
 * Sorts electrodes and data records into survey lines, either proposed from the line numbers in
 * the data or taken from the stored lines. The lines pass through a SurveyLineWindow, which
 * projects the points and can be shown for editing, and the result is read back from it. Order
 * matters: electrodes get their lines first, the records are then matched against those, and the
 * stored lines are replaced last. SurveyPoints is filled with one entry per electrode, so point
 * indices serve as electrode indices.
 */
#include "core/survey_lines.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

namespace qv {

namespace {

constexpr std::int32_t NoLine = static_cast<std::int32_t>(NoValue);

// The test for -1 must come first, as it keeps the index out of Electrodes.
bool usable(const SurveyState& s, std::int32_t i) { return i != -1 && s.Electrodes[i].remote != RemoteInfinite; }

bool onLine(const elec& e, std::int32_t line) { return std::find(e.lines.begin(), e.lines.end(), line) != e.lines.end(); }

/// Lines proposed from the line numbers of the data.
void proposeFromData(SurveyState& survey, SurveyLineWindow& window)
{
    // The set drops duplicates and sorts, which the binary search below relies on: line numbers 7,
    // 3, 7 give the list 3, 7, and a record with 7 belongs to entry 1.
    std::set<std::int32_t> numbers;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            if (d.line != NoLine) numbers.insert(d.line);
    survey.LineNumbers.resize(std::max<std::size_t>(survey.LineNumbers.size(), 1));
    survey.LineNumbers[0].assign(numbers.begin(), numbers.end());
    const arofintM& list = survey.LineNumbers[0];

    window.Lines.assign(list.size(), tlines3d{});
    for (std::size_t i = 0; i < list.size(); ++i) {
        window.Lines[i].index = static_cast<std::int32_t>(i);
        window.Lines[i].name = std::to_string(list[i]);
    }
    std::vector<std::set<std::int32_t>> members(list.size());
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            if (d.line == NoLine) continue;
            const auto i = static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), d.line) - list.begin());
            for (std::int32_t e : {src.a, src.b, d.m, d.n})
                if (usable(survey, e) && members[i].insert(e).second) {
                    window.Lines[i].pointIndices.push_back(e);
                    window.Lines[i].distances.push_back(0.0);
                }
        }
    // Nodes: the two points farthest apart, from the smaller to the larger x + y, which is from the
    // smaller to the larger value of the coordinate the line mainly runs along: its distances grow
    // as the coordinate the section under it shows.
    for (tlines3d& line : window.Lines) {
        const arofintM& pts = line.pointIndices;
        // Starting below zero lets even two electrodes at the same place form a pair. With fewer
        // than two electrodes first stays -1 and the line gets no nodes.
        double best = -1.0;
        std::int32_t first = -1, second = -1;
        for (std::size_t j = 0; j < pts.size(); ++j)
            for (std::size_t k = j + 1; k < pts.size(); ++k) {
                const elec& a = survey.Electrodes[pts[j]];
                const elec& b = survey.Electrodes[pts[k]];
                const double dist = std::hypot(b.x - a.x, b.y - a.y);
                if (dist > best) {
                    best = dist;
                    first = pts[j];
                    second = pts[k];
                }
            }
        line.nodes.clear();
        if (first < 0) continue;
        complex p0{survey.Electrodes[first].x, survey.Electrodes[first].y};
        complex p1{survey.Electrodes[second].x, survey.Electrodes[second].y};
        // For (10, 0) and (0, 5) the sum is -10 + 5 = -5, so they are swapped and the line runs
        // from (0, 5) to (10, 0).
        if ((p1.re - p0.re) + (p1.im - p0.im) < 0.0) std::swap(p0, p1);
        line.nodes = {p0, p1};
    }
    window.ActiveLineSpin = window.Lines.empty() ? 0 : 1;
}

} // namespace

bool BuildSurveyLines(SurveyState& survey, MeshState& mesh, bool fromData, SurveyLineWindow& window, SurveyUi& ui)
{
    survey.LineNumbers.resize(std::max<std::size_t>(survey.LineNumbers.size(), 1));
    survey.LineNames.resize(std::max<std::size_t>(survey.LineNames.size(), 1));
    if (fromData) {
        proposeFromData(survey, window);
    } else {
        window.Lines = survey.SurveyLines3D;
        for (std::size_t i = 0; i < window.Lines.size(); ++i) {
            const arofintM& numbers = survey.LineNumbers[0];
            const arofstrM& names = survey.LineNames[0];
            window.Lines[i].index = i < numbers.size() ? numbers[i] : static_cast<std::int32_t>(i);
            window.Lines[i].name = i < names.size() ? names[i] : std::to_string(i);
        }
    }
    window.LineNodes.clear();
    for (const tlines3d& line : window.Lines) window.LineNodes.push_back(line.nodes);
    window.SurveyPoints.assign(survey.Electrodes.size(), fdata{});
    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i) {
        const elec& e = survey.Electrodes[i];
        fdata& p = window.SurveyPoints[i];
        p.x = e.x;
        p.y = e.y;
        p.kind = e.role;
        p.z = fromData ? 0.0 : e.surface;
    }
    // ShowLines rebuilds the first line's lists from the selected points, so without this
    // selection they would come out empty.
    if (!window.Lines.empty()) window.SelectLine(0);
    window.ShowLines();

    if (!survey.SyntheticSurveyLoading) {
        // Declining ends the run only for stored lines, before electrodes, records or
        // SurveyLines3D are touched. Lines proposed from the data are used either way.
        if (!ui.showLineSettings(window) && !fromData) return false;
    } else {
        window.GotoInterpretationMode();
    }

    for (std::size_t i = 0; i < survey.Electrodes.size(); ++i) {
        elec& e = survey.Electrodes[i];
        e.lines.clear();
        e.linePositions.clear();
        if (fromData && i < window.SurveyPoints.size()) {
            e.x = window.SurveyPoints[i].x;
            e.y = window.SurveyPoints[i].y;
        }
    }
    // The z values started at 0 in this mode, so a positive one was entered in the window. One is
    // enough to replace the whole topography with all points, z negated: 12 becomes -12.
    if (fromData && std::any_of(window.SurveyPoints.begin(), window.SurveyPoints.end(), [](const fdata& p) { return p.z > 0.0; })) {
        mesh.TopoPoints.clear();
        for (const fdata& p : window.SurveyPoints) mesh.TopoPoints.push_back(float3d{p.x, p.y, -p.z, 0.0, 0});
    }

    const auto lineCount = static_cast<std::int32_t>(window.Lines.size());
    survey.LineNumbers[0].resize(static_cast<std::size_t>(lineCount));
    survey.LineNames[0].resize(static_cast<std::size_t>(lineCount));
    for (std::int32_t i = 0; i < lineCount; ++i) {
        // Lines are renumbered by position, so 3 and 7 become 0 and 1, while the names carry over.
        survey.LineNumbers[0][i] = i;
        survey.LineNames[0][i] = window.Lines[i].name;
    }

    for (std::int32_t i = 0; i < lineCount; ++i) {
        // The projection writes line only for selected points; a value left from an earlier
        // projection could otherwise equal i and put an electrode on a line it does not belong to.
        for (fdata& p : window.SurveyPoints) p.line = -100;
        window.SelectLine(i);
        window.ShowActiveLine();
        for (std::size_t k = 0; k < window.SurveyPoints.size() && k < survey.Electrodes.size(); ++k)
            if (window.SurveyPoints[k].line == i) {
                // An electrode may lie on several lines; both lists grow together so that entry n
                // of one belongs to entry n of the other.
                survey.Electrodes[k].lines.push_back(i);
                survey.Electrodes[k].linePositions.push_back(window.SurveyPoints[k].along);
            }
    }

    for (source& src : survey.Sources)
        for (datrec& d : src.data) d.line = NoLine;
    for (std::int32_t i = 0; i < lineCount; ++i)
        for (source& src : survey.Sources) {
            bool currentsOnLine = true;
            for (std::int32_t c : {src.a, src.b})
                if (usable(survey, c) && !onLine(survey.Electrodes[c], i)) currentsOnLine = false;
            if (!currentsOnLine) continue;
            for (datrec& d : src.data) {
                if (d.line != NoLine) continue;
                if (usable(survey, d.m) && !onLine(survey.Electrodes[d.m], i)) continue;
                if (usable(survey, d.n) && !onLine(survey.Electrodes[d.n], i)) continue;
                d.line = i;
            }
        }
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data) {
            if (d.line != NoLine) continue;
            for (std::int32_t e : {src.a, src.b, d.m, d.n}) {
                if (!usable(survey, e)) continue;
                arofintM& lines = survey.Electrodes[e].lines;
                // NoLine is only ever appended after the real lines, so looking at the last entry
                // is enough to avoid a second one. It gets no entry in linePositions.
                if (lines.empty() || lines.back() != NoLine) lines.push_back(NoLine);
            }
        }

    survey.SurveyLines3D.clear();
    for (std::int32_t i = 0; i < lineCount; ++i) {
        tlines3d line;
        line.pointIndices = window.Lines[i].pointIndices;
        line.distances = window.Lines[i].distances;
        line.nodes = window.Lines[i].nodes;
        line.name = window.Lines[i].name;
        // The position replaces the numbering from 1 that GotoInterpretationMode gives, so index
        // agrees with LineNumbers and the records.
        line.index = i;
        survey.SurveyLines3D.push_back(std::move(line));
    }
    return true;
}

} // namespace qv
