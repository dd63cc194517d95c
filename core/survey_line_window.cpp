/*
 * Projects survey points onto polylines and keeps each line's point and distance lists in step
 * with the selection. ProjectOnSegment tries one segment, placeOnLine runs it over a whole
 * polyline and writes the best foot into the point, and the window methods do this for the
 * selected points. SelectLine has to come first, because both the projection and the rebuilding of
 * the lists go by the selected flags. LineNodes holds the working vertices, which
 * AssignPointsToLine copies into the line.
 */
#include "core/survey_line_window.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr double Reach = 100000.0; // how far the end segments of a line reach beyond its ends

double length(complex a, complex b) { return std::hypot(b.re - a.re, b.im - a.im); }

/// Strictly between a and b (in either order).
bool strictlyBetween(double v, double a, double b) { return (a < v && v < b) || (b < v && v < a); }

} // namespace

// Combines p's component along a-b with a's component across it: for a (0, 2), b (10, 2) and p (3,
// 6) the foot is (3, 2). The points a and b must differ, or d2 is zero.
complex FootOfPerpendicular(complex p, complex a, complex b)
{
    const double dx = b.re - a.re, dy = b.im - a.im;
    const double s = dx * p.re + dy * p.im;
    const double t = dy * a.re - dx * a.im;
    const double d2 = dx * dx + dy * dy;
    return {(dx * s + dy * t) / d2, (dy * s - dx * t) / d2};
}

double DistanceToLine(complex p, complex a, complex b)
{
    return std::fabs((p.re - a.re) * (b.im - a.im) - (p.im - a.im) * (b.re - a.re)) / length(a, b);
}

SegmentProjection ProjectOnSegment(complex a, complex b, complex p, std::int32_t segmentIndex, bool isEndSegment,
                                   bool twoVertexLine)
{
    SegmentProjection r;
    const double len = length(a, b);
    if (len == 0.0) return r;
    const complex u{(b.re - a.re) / len, (b.im - a.im) / len};
    // The stretched ends go into copies, because the sign test below still needs the true first
    // vertex.
    complex a2 = a, b2 = b;
    const bool first = isEndSegment && segmentIndex == 0;
    if (first) {
        a2 = {a.re - u.re * Reach, a.im - u.im * Reach};
        if (twoVertexLine) b2 = {b.re + u.re * Reach, b.im + u.im * Reach};
    } else if (isEndSegment) {
        b2 = {b.re + u.re * Reach, b.im + u.im * Reach};
    }
    const complex f = FootOfPerpendicular(p, a2, b2);
    // Along an axis-parallel line one coordinate is constant and the strict test fails, so
    // equality counts as met. With a (0, 0), b (10, 0) and p (-3, 4), backY holds by equality and
    // backX because -3 lies between -100000 and 0, so the sign is -1.
    const bool backX = strictlyBetween(f.re, a.re, a2.re) || (first && a.re == a2.re);
    const bool backY = strictlyBetween(f.im, a.im, a2.im) || (first && a.im == a2.im);
    // The box of an axis-parallel segment has no thickness, so without slack a rounding error in
    // the foot would reject it.
    constexpr double Slack = 1e-7;
    if (std::min(a2.re, b2.re) - Slack <= f.re && f.re <= std::max(a2.re, b2.re) + Slack &&
        std::min(a2.im, b2.im) - Slack <= f.im && f.im <= std::max(a2.im, b2.im) + Slack) {
        r.distance = DistanceToLine(p, a2, b2);
        r.sign = backX && backY ? -1.0 : 1.0;
        r.foot = f;
    }
    return r;
}

namespace {

/// Finds the foot of point `pt` on the polyline `v` (segments first, the nearest vertex when no
/// segment takes it) and stores it in the point. Returns the along-line distance.
double placeOnLine(fdata& pt, const arofcomplexM& v, std::int32_t line, std::int32_t index, bool roundSmall)
{
    const complex p{pt.x, pt.y};
    const std::size_t nv = v.size();
    auto take = [&](double dist, complex foot, double along) {
        pt.best = dist;
        pt.projX = foot.re;
        pt.projY = foot.im;
        pt.line = line;
        pt.index = index;
        pt.along = roundSmall && std::fabs(along) < 1e-6 ? 0.0 : along;
    };
    // Length of the segments before j: a foot 3 units into a segment that starts at 10 gets 13.
    double c = 0.0;
    for (std::size_t j = 0; j + 1 < nv; ++j) {
        const bool end = j == 0 || j + 2 == nv;
        const SegmentProjection s = ProjectOnSegment(v[j], v[j + 1], p, static_cast<std::int32_t>(j), end, nv == 2);
        if (s.distance < pt.best) take(s.distance, s.foot, c + s.sign * length(s.foot, v[j]));
        c += length(v[j], v[j + 1]);
    }
    // A refused segment's 1e99 still beats the caller's starting 1e100, so a value this large
    // means no segment took the point. This happens outside a corner: on (0, 0), (10, 0), (10, 10)
    // the point (12, -3) misses both segments and goes to vertex (10, 0) with along 10.
    if (pt.best > 1e98) {
        double cj = 0.0;
        for (std::size_t j = 0; j < nv; ++j) {
            if (j > 0) cj += length(v[j - 1], v[j]);
            const double dist = length(p, v[j]);
            if (dist < pt.best) take(dist, v[j], cj);
        }
    }
    return pt.along;
}

} // namespace

void SurveyLineWindow::SelectLine(std::int32_t i)
{
    const auto lines = static_cast<std::int32_t>(Lines.size());
    ActiveLineSpin = std::min(lines, i + 1);
    for (fdata& p : SurveyPoints) p.selected = 0;
    if (i < 0 || i >= lines) return;
    for (std::int32_t k : Lines[i].pointIndices)
        if (k >= 0 && static_cast<std::size_t>(k) < SurveyPoints.size()) SurveyPoints[k].selected = 1;
}

void SurveyLineWindow::ProjectPointsOnLine(std::int32_t k)
{
    if (k < 0 || static_cast<std::size_t>(k) >= Lines.size()) return;
    // Unselected points lose their foot but keep their old line value, so a caller that tests line
    // must reset it first.
    for (fdata& p : SurveyPoints) p.projX = NoValue;
    const arofcomplexM& v = static_cast<std::size_t>(k) < LineNodes.size() ? LineNodes[k] : Lines[k].nodes;
    for (std::size_t i = 0; i < SurveyPoints.size(); ++i) {
        fdata& p = SurveyPoints[i];
        if (!p.selected) continue;
        p.best = 1e100;
        p.along = 0.0;
        placeOnLine(p, v, k, static_cast<std::int32_t>(i), true);
    }
}

void SurveyLineWindow::ShowActiveLine()
{
    if (Lines.empty()) return;
    const auto last = static_cast<std::int32_t>(Lines.size()) - 1;
    ProjectPointsOnLine(std::clamp(ActiveLineSpin - 1, 0, last));
}

void SurveyLineWindow::AssignPointsToLine(bool newLine)
{
    if (Lines.empty() && !newLine) return;
    if (Lines.empty() || newLine) {
        tlines3d line;
        line.name = std::to_string(Lines.size() + 1);
        Lines.push_back(std::move(line));
    }
    // A new line gets an empty vertex list here, so its point lists stay empty too.
    LineNodes.resize(Lines.size());
    const auto last = static_cast<std::int32_t>(Lines.size()) - 1;
    std::int32_t r = std::max(newLine ? last : ActiveLineSpin - 1, 0);
    if (r > last) {
        r = 0;
        ActiveLineSpin = 1;
    }
    tlines3d& line = Lines[r];
    line.pointIndices.clear();
    line.distances.clear();
    const arofcomplexM& v = LineNodes[r];
    if (!v.empty()) {
        for (fdata& p : SurveyPoints) p.projX = NoValue;
        for (std::size_t i = 0; i < SurveyPoints.size(); ++i) {
            fdata& p = SurveyPoints[i];
            if (!p.selected) continue;
            p.along = 0.0;
            p.best = 1e100;
            line.pointIndices.push_back(static_cast<std::int32_t>(i));
            line.distances.push_back(placeOnLine(p, v, r, static_cast<std::int32_t>(i), false));
        }
    }
    // Copied even when empty, so the line's own nodes match LineNodes.
    line.nodes = v;
}

void SurveyLineWindow::ShowLines()
{
    ShowActiveLine();
    AssignPointsToLine(false);
}

void SurveyLineWindow::GotoInterpretationMode()
{
    ShowActiveLine();
    AssignPointsToLine(false);
    // A lone line stays, even without points, and keeps its index.
    if (Lines.size() < 2) return;
    LineNodes.resize(Lines.size());
    std::vector<tlines3d> keptLines;
    ararofcomplexM keptNodes;
    for (std::size_t i = 0; i < Lines.size(); ++i) {
        // Skipping the same entry in both arrays keeps the vertices with their line.
        if (Lines[i].pointIndices.empty()) continue;
        keptLines.push_back(std::move(Lines[i]));
        keptNodes.push_back(std::move(LineNodes[i]));
    }
    Lines = std::move(keptLines);
    LineNodes = std::move(keptNodes);
    for (std::size_t i = 0; i < Lines.size(); ++i) Lines[i].index = static_cast<std::int32_t>(i) + 1;
}

} // namespace qv
