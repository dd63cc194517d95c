/*
 * Picks contour levels for a value range and cuts a triangle mesh with a value at each point into
 * filled colour bands and isolines. ComputeLevels has to run first on the same points: it moves
 * values off the levels, while the crossing tests are strict and the interpolation divides by the
 * difference of two vertex values. Filling and tracing both take their crossings from
 * crossingOnEdge, so bands and lines rest on the same points. Points and triangles are numbered
 * from 1, and neighbour 0 means there is none. Tracing keeps its progress in the Visited marks of
 * the mesh.
 */
#include "charts/contouring.h"

#include "core/number_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// b + (level - vb) (a - b) / (va - vb), on x and y.
DPoint edgeCrossing(double level, double va, const DPoint& a, double vb, const DPoint& b) {
    // The weight t is 1 at a and 0 at b, so va and vb must differ. With level 5, va = 2 and vb =
    // 10, t = -5 / -8 = 0.625, and the crossing lies 0.625 of the way from b to a.
    const double t = (level - vb) / (va - vb);
    return {b.x + t * (a.x - b.x), b.y + t * (a.y - b.y)};
}

// A level equal to an end value is no crossing, so an edge with equal ends is never crossed.
bool levelStrictlyBetween(double level, double a, double b) {
    return std::min(a, b) < level && level < std::max(a, b);
}

DPoint vertexPoint(const ar3d& points, int index) {
    const dVertex3d& p = points[static_cast<std::size_t>(index)];
    return {p.X, p.Y};
}

double vertexValue(const ar3d& points, int index) { return points[static_cast<std::size_t>(index)].Value; }

// Edge e runs from vertex e to vertex (e + 1) % 3; edge 2 leads from P[2] back to P[0], and the
// corner opposite edge e is (e + 2) % 3.
bool edgeCrossed(const ar3d& points, const Triangle& t, int e, double level) {
    return levelStrictlyBetween(level, vertexValue(points, t.P[e]), vertexValue(points, t.P[(e + 1) % 3]));
}

DPoint crossingOnEdge(const ar3d& points, const Triangle& t, int e, double level) {
    // Taken in one fixed direction, so that the two triangles sharing the edge get the same bits
    // (a closed isoline ends exactly on its start; neighbouring bands meet without a seam).
    const int a = std::min(t.P[e], t.P[(e + 1) % 3]), b = std::max(t.P[e], t.P[(e + 1) % 3]);
    return edgeCrossing(level, vertexValue(points, a), vertexPoint(points, a), vertexValue(points, b),
                        vertexPoint(points, b));
}

// Where the level leaves the neighbour across edge e: the first of the neighbour's two other
// edges that it crosses, else the second.
std::optional<DPoint> neighbourCrossing(const TriangleMesh& mesh, const ar3d& points, const Triangle& t, int e,
                                        double level) {
    const int nb = t.Nb[e];
    if (nb == 0 || t.NbEdge[e] > 2) return std::nullopt;
    const Triangle& u = mesh.tri(nb);
    const int k = t.NbEdge[e];
    const int first = k == 0 ? 1 : 0;
    const int second = k == 2 ? 1 : 2;
    // The second edge needs no test: a level that enters through the shared edge and misses the
    // first must leave by the other, provided no vertex lies exactly on the level.
    const int exit = edgeCrossed(points, u, first, level) ? first : second;
    return crossingOnEdge(points, u, exit, level);
}

// C + (A - C)(1 - s)^2 + (E - C) s^2: the quadratic Bezier arc from A to E with control point C.
DPoint bezier(const DPoint& a, const DPoint& c, const DPoint& e, double s) {
    const double p = (1.0 - s) * (1.0 - s), q = s * s;
    return {c.x + (a.x - c.x) * p + (e.x - c.x) * q, c.y + (a.y - c.y) * p + (e.y - c.y) * q};
}

DPoint midpoint(const DPoint& a, const DPoint& b) { return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0}; }

// Level rounded to a multiple of 10^e, written so that negative e divides by an exact power of ten.
double roundToPowerOfTen(double value, double e) {
    if (e >= 0.0) {
        const double step = std::pow(10.0, e);
        return roundHalfEven(value / step) * step;
    }
    // 3.14159 with e = -2 gives inv = 100; 314.159 rounds to 314 and the result is 3.14.
    const double inv = std::pow(10.0, -e);
    return roundHalfEven(value * inv) / inv;
}

} // namespace

void RoundContourLevels(arofdoubleM& levels) {
    // Gaps are measured on this copy; in levels the earlier entries are already rounded, which
    // would distort the gap of the last level.
    const arofdoubleM c = levels;
    const std::size_t n = c.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (c[i] == 0.0) continue;
        double e = std::floor(std::log10(std::fabs(c[i])));
        // A single level has no gap to measure: its own size sets the step.
        if (n > 1) {
            // Levels 12.3 and 15.7 are 3.4 apart. The smaller logarithm is log10 3.4 = 0.53, so e
            // = 0 and 12.3 becomes 12.
            const double g = i + 1 < n ? c[i + 1] - c[i] : c[i] - c[i - 1];
            e = std::floor(std::min(std::log10(std::fabs(c[i])), std::log10(std::fabs(g))));
        }
        // Two equal levels have a gap of 0, whose logarithm is minus infinity; such a level stays
        // as it is.
        if (std::isfinite(e)) levels[i] = roundToPowerOfTen(c[i], e);
    }
    // For -3, -1, 1, 3 the second level becomes 0. The third then has 0 as its lower neighbour,
    // which is not negative, so it stays 1 and only one level is snapped.
    for (std::size_t i = 1; i + 1 < n; ++i)
        if (levels[i - 1] < 0.0 && levels[i + 1] > 0.0) levels[i] = 0.0;
}

void ComputeLevels(ContourLevels& lv, const LevelRange& range, TGradPalette& fillPalette,
                   TGradPalette& linePalette, ar3d& points, int pointCount) {
    const int n = lv.LevelCount;
    if (n <= 0 || pointCount < 2) return;
    // Custom levels only fit the count they were made for. This test must come before the resize
    // below, which would hide the mismatch.
    if (static_cast<int>(lv.Levels.size()) != n) lv.CustomLevels = false;
    const bool logScale = range.LogScale && range.RangeMin > 0.0;
    double lo = range.RangeMin, hi = range.RangeMax;
    if (logScale) {
        lo = std::log(range.RangeMin);
        hi = std::log(range.RangeMax);
    }
    // A range of almost no width would put all levels on one value. On a linear scale 5 to 5
    // widens to 2.5 to 10; on a logarithmic one 10 to 10 widens to 1 to 100.
    if (std::fabs(lo - hi) < 1e-7) {
        if (logScale) {
            hi = std::log(std::exp(hi) * 10.0);
            lo = std::log(std::exp(lo) / 10.0);
        } else {
            hi *= 2.0;
            lo /= 2.0;
        }
        // Doubling and halving leave 0 at 0, so the range 0 to 0 becomes 0 to 1.
        if (lo == hi) hi = 1.0;
        // A negative empty range widens downwards; keep the levels ascending.
        if (hi < lo) std::swap(lo, hi);
    }
    // The resizes keep existing entries, so custom levels and colours survive and only missing
    // entries are filled with 0.
    lv.Levels.resize(static_cast<std::size_t>(n), 0.0);
    lv.FillColors.resize(static_cast<std::size_t>(n) + 1, 0);
    lv.LineColors.resize(static_cast<std::size_t>(n), 0);

    if (!(range.FixedLimits && lv.CustomLevels)) {
        for (int i = 0; i < n; ++i) {
            // Dividing by n + 1 keeps both range ends free of levels: 0 to 10 with 4 levels gives
            // 2, 4, 6 and 8 before rounding.
            lv.Levels[i] = lo + (hi - lo) * (i + 1) / (n + 1);
            if (logScale) lv.Levels[i] = std::exp(lv.Levels[i]);
        }
        RoundContourLevels(lv.Levels);
    }
    if (!lv.CustomLevels) {
        lv.ShowLine.assign(static_cast<std::size_t>(n), true);
        // GetColorTable(N) returns N + 1 colours. There are n + 1 bands but only n lines, hence
        // the arguments n and n - 1.
        lv.FillColors = fillPalette.GetColorTable(n);
        lv.LineColors = linePalette.GetColorTable(n - 1);
        lv.LineColors.resize(static_cast<std::size_t>(n), 0);
    }
    // This changes the caller's points, from index 1 on. A value of 5 on level 5 becomes 5.00005,
    // and the 1e-20 moves even a value of 0 off level 0. It runs after the rounding because the
    // final levels count.
    for (std::size_t i = 1; i < points.size(); ++i)
        for (double level : lv.Levels) {
            double& v = points[i].Value;
            if (std::fabs(v - level) < 1e-10) v = v + (v / 100000.0 + 1e-20);
        }
}

std::vector<DPoint> LevelCurveInTriangle(const TriangleMesh& mesh, const ar3d& points, int triangle, int edgeA,
                                         int edgeB, double level) {
    const Triangle& t = mesh.tri(triangle);
    // Both edges must be crossed by the level, or the interpolation may divide by zero.
    const DPoint q1 = crossingOnEdge(points, t, edgeA, level);
    const DPoint q2 = crossingOnEdge(points, t, edgeB, level);
    const auto q0 = neighbourCrossing(mesh, points, t, edgeA, level);
    const auto q3 = neighbourCrossing(mesh, points, t, edgeB, level);
    // The crossings pull the curve but do not lie on it in general. Each arc belongs half to this
    // triangle and half to the neighbour, which builds the same arc from the same crossings; the
    // halves meet at s = 0.5.
    const DPoint h0 = q0 ? midpoint(*q0, q1) : q1;
    const DPoint h1 = midpoint(q1, q2);
    const DPoint h2 = q3 ? midpoint(q2, *q3) : q2;
    std::vector<DPoint> curve(12);
    for (int i = 0; i < 6; ++i) {
        // The first arc runs from s = 0.5 to 1 and the second from 0 to 0.5, so h1 appears twice,
        // as points 5 and 6.
        curve[i] = bezier(h0, q1, h1, 0.5 + 0.1 * i);
        curve[6 + i] = bezier(h1, q2, h2, 0.1 * i);
    }
    // At the outline there is no second half to meet, and the arc at s = 0.5 would stop short of
    // the edge. The end point is therefore put on the crossing itself.
    if (!q0) curve[0] = q1;
    if (!q3) curve[11] = q2;
    return curve;
}

void FillTriangle(const TriangleMesh& mesh, const ar3d& points, int triangle, const arofdoubleM& levels,
                  std::vector<BandPolygon>& out) {
    const Triangle& t = mesh.tri(triangle);
    const int n = static_cast<int>(levels.size());
    const double v[3] = {vertexValue(points, t.P[0]), vertexValue(points, t.P[1]), vertexValue(points, t.P[2])};
    const DPoint p[3] = {vertexPoint(points, t.P[0]), vertexPoint(points, t.P[1]), vertexPoint(points, t.P[2])};
    auto whole = [&](int band) { out.push_back({band, {p[0], p[1], p[2]}}); };
    if (n == 0) return whole(0);
    if (v[0] < levels[0] && v[1] < levels[0] && v[2] < levels[0]) return whole(0);
    if (v[0] > levels[n - 1] && v[1] > levels[n - 1] && v[2] > levels[n - 1]) return whole(n);
    const double vmin = std::min({v[0], v[1], v[2]}), vmax = std::max({v[0], v[1], v[2]});
    // Band k lies below level k, so the first level not under vmin names the band of the lowest
    // vertex.
    int first = n;
    for (int i = 0; i < n; ++i)
        if (levels[i] >= vmin) {
            first = i;
            break;
        }
    // A flat triangle has no crossings. With all values 5 and levels 2, 4, 6, first is 2, the band
    // between 4 and 6.
    if (v[0] == v[1] && v[1] == v[2]) return whole(first);
    // If no level falls between vmin and vmax, last ends up as first - 1. The loop below is then
    // skipped and the last band covers the whole triangle.
    int last = n - 1;
    while (last > 0 && levels[last] > vmax) --last;

    // The sweep climbs from the lowest vertex m. Levels just above it cross the two edges that
    // meet there and leave the opposite edge, (m + 1) % 3, uncrossed.
    const int m = v[0] <= v[1] && v[0] <= v[2] ? 0 : (v[1] <= v[2] ? 1 : 2);
    static constexpr int opposite[3] = {1, 2, 0};
    int uncrossed = opposite[m];
    std::vector<DPoint> prev{p[m]};
    bool cornerUsed = false;
    int top = -1;
    for (int k = first; k <= last; ++k) {
        const double level = levels[k];
        const bool c0 = edgeCrossed(points, t, 0, level), c1 = edgeCrossed(points, t, 1, level),
                   c2 = edgeCrossed(points, t, 2, level);
        int u = uncrossed;
        if (!c0) u = 0;
        else if (!c1) u = 1;
        else if (!c2) u = 2;
        std::vector<DPoint> cur = LevelCurveInTriangle(mesh, points, triangle, (u + 1) % 3, (u + 2) % 3, level);
        BandPolygon poly{k, prev};
        if (u == uncrossed) {
            // Both curves run between the same two edges in the same direction, so the new one is
            // added backwards to close the ring without crossing itself.
            poly.points.insert(poly.points.end(), cur.rbegin(), cur.rend());
        } else {
            // The middle vertex (corner) lies between the previous level and this one. Ring
            // order by lowest vertex and new uncrossed edge: which of "prev, cur, corner" and
            // "prev, corner, cur" keeps the ring simple.
            int corner;
            bool curFirst;
            // Example m = 0, u = 2: prev runs from edge 2 to edge 0 and cur from edge 0 to edge 1,
            // so cur follows directly and P[2], between edges 1 and 2, closes the ring. With u =
            // 0, cur starts on edge 1, so P[1] has to come between the two curves.
            switch (m * 3 + u) {
            case 0 * 3 + 2: corner = 2; top = 1; curFirst = true; break;
            case 0 * 3 + 0: corner = 1; top = 2; curFirst = false; break;
            case 1 * 3 + 1: corner = 2; top = 0; curFirst = false; break;
            case 1 * 3 + 0: corner = 0; top = 2; curFirst = true; break;
            case 2 * 3 + 1: corner = 1; top = 0; curFirst = true; break;
            default: corner = 0; top = 1; curFirst = false; break; // m = P3, new uncrossed edge 2
            }
            if (curFirst) {
                poly.points.insert(poly.points.end(), cur.begin(), cur.end());
                poly.points.push_back(p[corner]);
            } else {
                poly.points.push_back(p[corner]);
                poly.points.insert(poly.points.end(), cur.begin(), cur.end());
            }
            cornerUsed = true;
            // Once the middle vertex is passed, higher levels cut off only the top vertex, so this
            // branch runs at most once per triangle.
            uncrossed = u;
        }
        out.push_back(std::move(poly));
        prev = std::move(cur);
    }
    // What remains above the last level is closed with the top vertex alone, or with both other
    // vertices if the middle one was not passed yet.
    BandPolygon lastBand{last + 1, std::move(prev)};
    if (cornerUsed) {
        lastBand.points.push_back(p[top]);
    } else {
        lastBand.points.push_back(p[(m + 1) % 3]);
        lastBand.points.push_back(p[(m + 2) % 3]);
    }
    out.push_back(std::move(lastBand));
}

std::vector<BandPolygon> FillAllTriangles(const TriangleMesh& mesh, const ar3d& points, const arofdoubleM& levels) {
    std::vector<BandPolygon> out;
    for (int j = 1; j <= mesh.TriangleCount; ++j)
        if (!mesh.tri(j).Removed) FillTriangle(mesh, points, j, levels, out);
    return out;
}

// A value on an inner level goes to the band below it, but one on the first level to the band
// above. With levels 2, 4, 6 both 2 and 4 give band 1, and 7 gives band 3. A missing colour entry
// yields 0.
TColor BandColorOfValue(double value, const arofdoubleM& levels, const arofintM& fillColors) {
    auto fill = [&](std::size_t k) { return k < fillColors.size() ? fillColors[k] : TColor{0}; };
    const std::size_t n = levels.size();
    if (n == 0) return fill(0);
    if (value < levels[0]) return fill(0);
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (levels[i] <= value && value <= levels[i + 1]) return fill(i + 1);
    return fill(n);
}

namespace {

// One step of a trace: leaves the triangle through the first unvisited crossed edge other than
// the entry edge. Returns false when the line ends (at the outline or at a visited edge).
bool traceIsolineStep(TriangleMesh& mesh, const ar3d& points, int& tri, int& entry, double level,
                      DPolygon& line) {
    Triangle& t = mesh.tri(tri);
    t.Visited[entry] = 1;
    const int candidates[3][2] = {{1, 2}, {0, 2}, {0, 1}};
    int exit = -1;
    for (int e : candidates[entry]) {
        if (t.Visited[e] || !edgeCrossed(points, t, e, level)) {
            t.Visited[e] = 1;
            continue;
        }
        exit = e;
        break;
    }
    if (exit < 0) {
        // A closed line has just come back to its start triangle, where each edge is marked. Its
        // last point, equal to the start, is repeated; SmoothIsoline overwrites that spare entry
        // to wrap around.
        line.push_back(line.back());
        return false;
    }
    line.push_back(crossingOnEdge(points, t, exit, level));
    // Marking the exit keeps an open line from being traced again from its far end. The
    // neighbour's side of the edge is marked when the next step enters there.
    t.Visited[exit] = 1;
    const int nb = t.Nb[exit];
    if (nb == 0 || mesh.tri(nb).Removed) return false;
    entry = t.NbEdge[exit];
    tri = nb;
    return true;
}

} // namespace

std::vector<IsolinePath> TraceIsolines(TriangleMesh& mesh, const ar3d& points, const arofdoubleM& levels,
                                       const arofboolM& showLine) {
    std::vector<IsolinePath> out;
    const int n = static_cast<int>(levels.size());
    // Value range per triangle: a level outside it crosses none of its edges, so most triangles
    // are passed over without touching their vertices.
    std::vector<std::array<double, 2>> span(static_cast<std::size_t>(mesh.TriangleCount) + 1);
    for (int j = 1; j <= mesh.TriangleCount; ++j) {
        const Triangle& t = mesh.tri(j);
        const double a = vertexValue(points, t.P[0]), b = vertexValue(points, t.P[1]), c = vertexValue(points, t.P[2]);
        span[static_cast<std::size_t>(j)] = {std::min({a, b, c}), std::max({a, b, c})};
    }
    for (int k = 0; k < n; ++k) {
        if (static_cast<int>(showLine.size()) == n && !showLine[k]) continue;
        const double level = levels[k];
        // The marks hold for one level only, as another level may cross the same edges.
        for (int j = 1; j <= mesh.TriangleCount; ++j) mesh.tri(j).Visited = {0, 0, 0};
        // Open lines must go first, starting from border edges. A line begun in its middle would
        // yield only one part of itself; what is still unvisited in the second pass is taken as
        // closed.
        for (int pass = 0; pass < 2; ++pass) {
            const bool closed = pass == 1;
            for (int j = 1; j <= mesh.TriangleCount; ++j) {
                const auto& range = span[static_cast<std::size_t>(j)];
                if (mesh.tri(j).Removed || !(range[0] < level && level < range[1])) continue;
                for (int e = 0; e < 3; ++e) {
                    const Triangle& t = mesh.tri(j);
                    if ((t.Border[e] != 0) == closed || t.Visited[e] || !edgeCrossed(points, t, e, level)) continue;
                    IsolinePath path{k, closed, {crossingOnEdge(points, t, e, level)}};
                    mesh.tri(j).Visited[e] = 1;
                    int tri = j, entry = e;
                    // Each step that continues marks a fresh exit edge, so the loop ends.
                    while (traceIsolineStep(mesh, points, tri, entry, level, path.points)) {
                    }
                    out.push_back(std::move(path));
                }
            }
        }
    }
    return out;
}

DPolygon SmoothIsoline(const DPolygon& line, bool closed) {
    DPolygon out;
    const std::size_t n = line.size();
    if (n == 0) return out;
    if (!closed && n < 3) return line;
    DPolygon l = line;
    if (closed) {
        if (n < 3) return line;
        // The traced loop p0, p1, p2, p0, p0 becomes p0, p1, p2, p0, p1, so the first and last
        // midpoints are the same.
        l[n - 1] = l[1]; // wrap once around, so the last arc ends where the first begins
    }
    std::vector<DPoint> mids(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) mids[i] = midpoint(l[i], l[i + 1]);
    if (!closed) out.push_back(l[0]);
    out.reserve(11 * (n - 2) + 2);
    // Each inner point is the control point of one arc, and neighbouring arcs both contain their
    // shared midpoint. An open line of 4 points gives 2 arcs, 22 points, plus its two ends.
    for (std::size_t i = 0; i + 2 < n; ++i)
        for (int s = 0; s <= 10; ++s) out.push_back(bezier(mids[i], l[i + 1], mids[i + 1], 0.1 * s));
    if (!closed) out.push_back(l[n - 1]);
    return out;
}

} // namespace qv
