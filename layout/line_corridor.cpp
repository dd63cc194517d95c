#include "layout/line_corridor.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

complex offsetPoint(complex at, complex a, complex b, double s)
{
    const double len = std::hypot(b.re - a.re, b.im - a.im);
    if (len == 0.0) return at;
    const double dx = (b.re - a.re) / len, dy = (b.im - a.im) / len;
    return {at.re + s * dy, at.im - s * dx};
}

/// One side of the corridor at signed distance s: one point per vertex, mitred at the interior ones.
arofcomplexM corridorSide(const arofcomplexM& v, double s)
{
    const std::size_t n = v.size();
    // Offsets of the segment ends: vertex 0, then two per interior vertex, then the last vertex.
    arofcomplexM r;
    r.reserve(2 * n - 2);
    r.push_back(offsetPoint(v[0], v[0], v[1], s));
    for (std::size_t j = 1; j + 1 < n; ++j) {
        r.push_back(offsetPoint(v[j], v[j - 1], v[j], s));
        r.push_back(offsetPoint(v[j], v[j], v[j + 1], s));
    }
    r.push_back(offsetPoint(v[n - 1], v[n - 2], v[n - 1], s));
    arofcomplexM side(n);
    side.front() = r.front();
    side.back() = r.back();
    for (std::size_t j = 1; j + 1 < n; ++j) side[j] = IntersectLines(r[2 * j - 2], r[2 * j - 1], r[2 * j], r[2 * j + 1]);
    return side;
}

} // namespace

complex IntersectLines(complex p1, complex p2, complex p3, complex p4)
{
    const double g = p1.re * p2.im - p1.im * p2.re;
    const double h = p3.re * p4.im - p3.im * p4.re;
    const complex d1{p1.re - p2.re, p1.im - p2.im};
    const complex d2{p3.re - p4.re, p3.im - p4.im};
    const double den = d1.re * d2.im - d1.im * d2.re;
    if (den != 0.0) return {(g * d2.re - h * d1.re) / den, (g * d2.im - h * d1.im) / den};
    if (p2 == p3) return p2;
    if (p3 == p1) return p1;
    if (p2 == p4) return p2;
    // Collinear offsets (|g - h| small) meet anywhere between; offsets of a line that turns back by
    // 180 degrees never meet, and their mean is the vertex they turn around.
    return {(p2.re + p3.re) / 2.0, (p2.im + p3.im) / 2.0};
}

double CorridorHalfWidth(double rangeX, double rangeY, int perMille)
{
    return std::sqrt(rangeX * rangeX + rangeY * rangeY) * perMille / 1000.0;
}

arofcomplexM BuildLineCorridor(const arofcomplexM& vertices, double halfWidth)
{
    if (vertices.size() < 2) return {};
    if (vertices.back() == vertices.front()) return {vertices.front(), vertices.front()};
    arofcomplexM work = vertices;
    const std::size_t n = work.size();
    const complex first = work[0], second = work[1];
    work[0] = {first.re - 0.001 * (second.re - first.re), first.im - 0.001 * (second.im - first.im)};
    const complex last = work[n - 1], beforeLast = work[n - 2];
    work[n - 1] = {last.re + 0.001 * (last.re - beforeLast.re), last.im + 0.001 * (last.im - beforeLast.im)};
    work.erase(std::unique(work.begin(), work.end()), work.end());
    if (work.size() < 2) return {work.front(), work.front()};

    const arofcomplexM right = corridorSide(work, halfWidth);
    const arofcomplexM left = corridorSide(work, -halfWidth);
    arofcomplexM polygon = right;
    polygon.insert(polygon.end(), left.rbegin(), left.rend());
    polygon.push_back(right.front());
    return polygon;
}

void StraightenLines(SurveyLineWindow& window)
{
    window.LineNodes.resize(window.Lines.size());
    const std::vector<fdata>& pts = window.SurveyPoints;
    for (std::size_t i = 0; i < window.Lines.size(); ++i) {
        const arofintM& list = window.Lines[i].pointIndices;
        double best = -1e30;
        complex a, b;
        bool found = false;
        for (std::size_t j = 0; j < list.size(); ++j)
            for (std::size_t k = j + 1; k < list.size(); ++k) {
                if (list[j] < 0 || list[k] < 0 || static_cast<std::size_t>(std::max(list[j], list[k])) >= pts.size())
                    continue;
                const fdata& p = pts[list[j]];
                const fdata& q = pts[list[k]];
                const double d = std::hypot(q.x - p.x, q.y - p.y);
                if (d > best) {
                    best = d;
                    a = {p.x, p.y};
                    b = {q.x, q.y};
                    found = true;
                }
            }
        if (!found) continue;
        if ((b.re - a.re) + (b.im - a.im) < 0.0) std::swap(a, b);
        window.LineNodes[i] = {a, b};
        window.Lines[i].nodes = window.LineNodes[i];
    }
}

} // namespace qv
