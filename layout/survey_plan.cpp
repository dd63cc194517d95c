/*
 * Edits the survey lines of a window and prepares plan points and vertices as text and labels.
 * `Lines` and `LineNodes` run in parallel: an edit changes the node list first and then copies it
 * into the line, so both must have the same length before they are indexed together.
 * `ActiveLineSpin` counts lines from 1, with 0 for none, while the index arguments count from 0.
 * Edits that leave lines in place finish with ShowActiveLine, after the data has settled.
 */
#include "layout/survey_plan.h"

#include "core/number_text.h"
#include "core/point_in_polygon.h"
#include "layout/line_corridor.h"

#include <algorithm>

namespace qv {

namespace {

// `line` must be a valid index in both vectors; callers resize or check first.
void syncNodes(SurveyLineWindow& w, std::size_t line) { w.Lines[line].nodes = w.LineNodes[line]; }

} // namespace

bool ToggleLineDrawing(SurveyLineWindow& window, bool& drawing)
{
    // The flag flips before the check below, so it has changed even when false is returned.
    drawing = !drawing;
    // After this, element 0 exists whenever there is a line.
    window.LineNodes.resize(window.Lines.size());
    if (!window.Lines.empty() && window.LineNodes[0].empty()) return false;
    if (drawing) {
        window.AssignPointsToLine(true);
        for (fdata& p : window.SurveyPoints) p.selected = 1;
    }
    // The last line becomes active because AddVertexToLastLine appends to that one; without lines
    // the value is 0.
    window.ActiveLineSpin = static_cast<std::int32_t>(window.Lines.size());
    window.ShowActiveLine();
    return true;
}

void AddVertexToLastLine(SurveyLineWindow& window, complex vertex)
{
    if (window.Lines.empty()) {
        tlines3d line;
        line.name = "1";
        window.Lines.push_back(std::move(line));
    }
    // A line just added gets its empty node list here, so back() exists and belongs to the last
    // line.
    window.LineNodes.resize(window.Lines.size());
    window.LineNodes.back().push_back(vertex);
    syncNodes(window, window.Lines.size() - 1);
}

RemoveLineResult RemoveLine(SurveyLineWindow& window, std::int32_t index)
{
    const auto n = static_cast<std::int32_t>(window.Lines.size());
    if (n == 0 || index < 0 || index >= n) return RemoveLineResult::nothing;
    // With no line left there is nothing to select, so the spin value goes to 0 directly.
    if (n == 1) {
        window.Lines.clear();
        window.LineNodes.clear();
        window.ActiveLineSpin = 0;
        return RemoveLineResult::emptied;
    }
    // Both vectors need the same length before the erasures, or the second could reach past its
    // end.
    window.LineNodes.resize(window.Lines.size());
    window.Lines.erase(window.Lines.begin() + index);
    window.LineNodes.erase(window.LineNodes.begin() + index);
    const auto left = static_cast<std::int32_t>(window.Lines.size());
    // With three lines and the third active, removing any of them clamps 3 to 2 and selects index
    // 1. The upper bound is at least 1 because the single-line case has already returned.
    window.SelectLine(std::clamp(window.ActiveLineSpin, 1, left) - 1);
    window.ShowActiveLine();
    return RemoveLineResult::removed;
}

void RemoveAllLines(SurveyLineWindow& window)
{
    window.Lines.clear();
    window.LineNodes.clear();
    for (fdata& p : window.SurveyPoints) p.selected = 0;
    window.ActiveLineSpin = 0;
}

bool InvertLine(SurveyLineWindow& window, std::int32_t index)
{
    // The sign is tested first, as a negative index would become a huge unsigned one.
    if (index < 0 || static_cast<std::size_t>(index) >= window.Lines.size()) return false;
    window.LineNodes.resize(window.Lines.size());
    std::reverse(window.LineNodes[index].begin(), window.LineNodes[index].end());
    window.AssignPointsToLine(false);
    syncNodes(window, static_cast<std::size_t>(index));
    window.ShowActiveLine();
    return true;
}

bool MoveVertex(SurveyLineWindow& window, std::size_t flatIndex, complex to)
{
    // `flatIndex` counts vertices through all lines in turn. With lines of 3 and 4 vertices, 5
    // passes the first line, becomes 2 and means the third vertex of the second line.
    for (std::size_t i = 0; i < window.LineNodes.size(); ++i) {
        arofcomplexM& v = window.LineNodes[i];
        if (flatIndex < v.size()) {
            v[flatIndex] = to;
            // Nothing is resized here, so a node list may have no line to copy to.
            if (i < window.Lines.size()) syncNodes(window, i);
            window.ShowActiveLine();
            return true;
        }
        flatIndex -= v.size();
    }
    return false;
}

std::size_t SelectPointsInPolygon(SurveyLineWindow& window, const arofcomplexM& polygon)
{
    std::size_t changed = 0;
    for (fdata& p : window.SurveyPoints) {
        // Points outside are deselected, so the polygon replaces the earlier selection instead of
        // adding to it.
        const std::uint8_t inside = PointInPolygon({p.x, p.y}, polygon) ? 1 : 0;
        if (p.selected != inside) ++changed;
        p.selected = inside;
    }
    return changed;
}

std::int32_t FirstPointAt(const std::vector<fdata>& points, double x, double y)
{
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].x == x && points[i].y == y) return static_cast<std::int32_t>(i);
    return -1;
}

arofintM RelatedPoints(const std::vector<source>& sources, std::int32_t index)
{
    arofintM out;
    // Without this a negative index would match records whose own entries are negative, which are
    // skipped below.
    if (index < 0) return out;
    for (const source& s : sources)
        for (const datrec& d : s.data) {
            // A record counts as related when any of the four equals `index`. With 0, 1, 2 and -1,
            // index 2 yields 0, 1 and 2: itself included, each once, in order of first appearance.
            const std::int32_t four[] = {s.a, s.b, d.m, d.n};
            if (std::find(std::begin(four), std::end(four), index) == std::end(four)) continue;
            for (std::int32_t e : four)
                if (e >= 0 && std::find(out.begin(), out.end(), e) == out.end()) out.push_back(e);
        }
    return out;
}

std::string XyzAnswerText(const fdata& point)
{
    return FloatToTextDigits(point.x, 0, 1) + " " + FloatToTextDigits(point.y, 0, 1) + " " +
           FloatToTextDigits(point.z, 0, 1);
}

std::optional<std::array<double, 3>> ParseXyzAnswer(std::string_view answer)
{
    const arofstrM words = SplitWords(answer);
    std::vector<double> values;
    for (const std::string& w : words) {
        if (w.empty()) continue;
        const double v = TextToFloatChecked(w, false, 0.0, 0.0);
        // One bad word rejects the whole answer, even after three good numbers.
        if (v == NoValue || !std::isfinite(v)) return std::nullopt;
        values.push_back(v);
    }
    // Further numbers are accepted but ignored, so "10 20 30 40" gives 10, 20 and 30.
    if (values.size() < 3) return std::nullopt;
    return std::array<double, 3>{values[0], values[1], values[2]};
}

std::string PlanPositionText(double x, double y) { return FloatToTextDigits(x, 0, 1) + " " + FloatToTextDigits(y, 0, 1); }

std::string MarksTipText(const fdata& point)
{
    std::string text = PlanPositionText(point.x, point.y);
    if (!point.name.empty()) text += " " + point.name;
    return text;
}

std::vector<PlanVertex> PlanVertices(const SurveyLineWindow& window)
{
    std::vector<PlanVertex> out;
    for (std::size_t i = 0; i < window.LineNodes.size(); ++i) {
        const arofcomplexM& v = window.LineNodes[i];
        const std::string number = std::to_string(i + 1);
        const bool active = static_cast<std::int32_t>(i) + 1 == window.ActiveLineSpin;
        for (std::size_t j = 0; j < v.size(); ++j) {
            PlanVertex pv{v[j], number, active, j + 1 == v.size()};
            if (pv.lineEnd) {
                // The conditional yields a temporary string, which the const reference keeps alive
                // to the end of the block. A node list without a line counts as unnamed, so the
                // second one is labelled "2*".
                const std::string& name = i < window.Lines.size() ? window.Lines[i].name : std::string();
                pv.label = (name.empty() ? number : name) + "*";
            }
            out.push_back(std::move(pv));
        }
    }
    return out;
}

} // namespace qv
