// Removal of the thin triangles that a Delaunay triangulation lays along the outline of a point
// cloud with concave parts (the ragged lower edge of a pseudo-section).

#include "charts/triangulation.h"

#include "core/arrays.h"
#include "core/point_in_polygon.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// State per triangle, indexed by triangle number. listed keeps a triangle from entering the work
// list twice, evaluated says that distance and thinness hold results, and isProtected bars it from
// removal in the rounds.
struct Candidate {
    bool evaluated = false;
    bool isProtected = false;
    bool listed = false;
    double distance = 0.0;
    double thinness = 0.0;
};

// Neighbour number 0 means no neighbour, so triangle numbers start at 1. A result of 1 is an
// ordinary outline triangle; 2 or 3 hangs on by a single link or none.
int missingEdges(const Triangle& t) {
    return (t.Nb[0] == 0) + (t.Nb[1] == 0) + (t.Nb[2] == 0);
}

// Cuts the links between triangle j and its neighbours in both directions and flags it removed.
void detach(TriangleMesh& mesh, int j) {
    Triangle& t = mesh.tri(j);
    for (int e = 0; e < 3; ++e) {
        const int k = t.Nb[e];
        if (k == 0) continue;
        // Both sides must be cut: a one-sided link would leave u counting an edge to a removed
        // triangle as covered.
        Triangle& u = mesh.tri(k);
        for (int ek = 0; ek < 3; ++ek)
            if (u.Nb[ek] == j) {
                u.Nb[ek] = 0;
                u.NbEdge[ek] = 255;
            }
        t.Nb[e] = 0;
        t.NbEdge[e] = 255;
    }
    // The triangle keeps its array slot, so the numbers that other triangles hold as neighbours
    // stay valid.
    t.Removed = 1;
}

void refreshBorders(TriangleMesh& mesh) {
    for (int j = 1; j <= mesh.TriangleCount; ++j) {
        Triangle& t = mesh.tri(j);
        for (int e = 0; e < 3; ++e) t.Border[e] = t.Nb[e] == 0 ? 1 : 0;
    }
}

} // namespace

// Peels triangles off the outline in rounds: removing one exposes its neighbours, which are
// measured in the next round against a new threshold. A negative mode returns at once and leaves
// flags and borders as they were.
void TrimHullTriangles(TriangleMesh& mesh, const ar3d& points, const HullTrimSettings& trim) {
    int mode = trim.mode;
    if (mode < 0) return;
    const int count = mesh.TriangleCount;
    // Neither root nor logarithm is used when the y range touches zero or below. This must precede
    // T, which copies mode, and it also selects the factor 5 further down.
    if (std::min(mesh.MinY, mesh.MaxY) <= 0.0) mode = 0;
    auto T = [mode](double y) {
        switch (mode) {
        case 1: return std::copysign(std::sqrt(std::fabs(y)), y);
        case 2: return std::log(y);
        default: return y;
        }
    };
    const double t0 = T(mesh.MinY), t1 = T(mesh.MaxY);
    double plotH = std::fabs(trim.plotHeight), plotW = std::fabs(trim.plotWidth);
    if (plotH < 1.0 || plotW < 1.0) plotH = plotW = 1.0;
    // Brings T(y) to the scale of x as drawn. With RangeX 100, a transformed height of 2 and a
    // plot 200 high and 400 wide, f is 100 / 2 * 200 / 400 = 25.
    double f = mesh.RangeX / (t1 - t0) * plotH / plotW;
    if (mode == 1 || mode == 2) f *= 2.0;
    for (int j = 1; j <= count; ++j) mesh.tri(j).Removed = 0;
    if (!std::isfinite(f) || f == 0.0) {
        refreshBorders(mesh);
        return;
    }

    // Vertex k of triangle j in the plot's aspect: (x, f * T(y)).
    auto vx = [&](int j, int k) { return points[mesh.tri(j).P[k]].X; };
    auto vy = [&](int j, int k) { return f * T(points[mesh.tri(j).P[k]].Y); };

    std::vector<Candidate> info(static_cast<std::size_t>(count) + 1);
    std::vector<int> list;
    for (int j = 1; j <= count; ++j) {
        if (missingEdges(mesh.tri(j)) != 1) continue;
        const double area = ((vx(j, 1) - vx(j, 0)) * (vy(j, 2) - vy(j, 0)) -
                             (vy(j, 1) - vy(j, 0)) * (vx(j, 2) - vx(j, 0))) / 2.0;
        // The triangles run clockwise; one that turns the other way in the plot's scale has
        // been folded over by the y transform and cannot be judged by its shape.
        if (area > 0.0) {
            detach(mesh, j);
            continue;
        }
        info[j].listed = true;
        list.push_back(j);
    }

    // Edge e runs from vertex e to vertex e + 1, so c and d are the ends of the open edge `last`,
    // and b is the vertex facing inwards.
    auto evaluate = [&](int j) {
        const Triangle& t = mesh.tri(j);
        Candidate& c = info[j];
        int last = -1, missing = 0;
        for (int e = 0; e < 3; ++e)
            if (t.Nb[e] == 0) {
                last = e;
                ++missing;
            }
        c.evaluated = true;
        c.distance = 0.0;
        c.thinness = 0.0;
        c.isProtected = missing > 1;
        if (last < 0) return;
        const double cx = vx(j, last), cy = vy(j, last);
        const double dx = vx(j, (last + 1) % 3), dy = vy(j, (last + 1) % 3);
        const double bx = vx(j, (last + 2) % 3), by = vy(j, (last + 2) % 3);
        const double a = std::hypot(bx - cx, by - cy);
        const double b = std::hypot(bx - dx, by - dy);
        const double ce = std::hypot(cx - dx, cy - dy);
        const double s = (a + b + ce) / 2.0;
        if (!(a > 0.0 && b > 0.0 && ce > 0.0)) return;
        // Diameter of the inscribed circle over the outline edge: 2 r / c with r = area / s.
        c.thinness = 2.0 * std::sqrt(std::max(0.0, (s - a) * (s - b) * (s - ce) / s)) / ce;
        double ux = ((cx - bx) / a + (dx - bx) / b) / 2.0;
        double uy = ((cy - by) / a + (dy - by) / b) / 2.0;
        const double ul = std::max(std::hypot(ux, uy), 1e-10);
        ux /= ul;
        uy /= ul;
        // The probe point lies half the longer side from b along the bisector. In an equilateral
        // triangle of side 2 it is 1 away from b, inside the triangle, which is therefore
        // protected. In a flat triangle it shoots out past the outline edge, far from the
        // centroid, so distance grows.
        const double px = bx + ux * std::max(a, b) / 2.0;
        const double py = by + uy * std::max(a, b) / 2.0;
        const double gx = (bx + cx + dx) / 3.0, gy = (by + cy + dy) / 3.0;
        c.distance = std::hypot(gx - px, gy - py);
        if (PointInPolygon({px, py}, {{bx, by}, {cx, cy}, {dx, dy}})) c.isProtected = true;
    };

    const double factor = mode == 0 ? 5.0 : 10.0;
    std::size_t evalFrom = 0;
    arofdoubleM distances;
    for (;;) {
        // Neighbours appended during this round lie beyond evalTo and wait for the next one,
        // because they have no measurements yet.
        const std::size_t evalTo = list.size();
        for (std::size_t i = evalFrom; i < evalTo; ++i)
            if (!mesh.tri(list[i]).Removed) evaluate(list[i]);
        evalFrom = evalTo;

        distances.clear();
        for (int j : list)
            if (!mesh.tri(j).Removed && info[j].evaluated) distances.push_back(info[j].distance);
        if (distances.empty()) break;
        const double threshold = factor * RobustMean(distances);

        bool removedAny = false;
        for (std::size_t i = 0; i < evalTo; ++i) {
            const int j = list[i];
            const Candidate& c = info[j];
            // The comparisons are negated so that a NaN distance, threshold or thinness keeps the
            // triangle.
            if (mesh.tri(j).Removed || c.isProtected || !(c.distance > threshold) || !(c.thinness < 0.15))
                continue;
            // The neighbours are visited before detach, which clears the links this loop reads.
            // The back link is cut here first so that missingEdges(u) already counts the new
            // opening.
            for (int e = 0; e < 3; ++e) {
                const int k = mesh.tri(j).Nb[e];
                if (k == 0) continue;
                Triangle& u = mesh.tri(k);
                bool linksBack = false;
                for (int ek = 0; ek < 3; ++ek)
                    if (u.Nb[ek] == j) {
                        u.Nb[ek] = 0;
                        u.NbEdge[ek] = 255;
                        linksBack = true;
                    }
                if (!linksBack) continue;
                Candidate& nc = info[k];
                if (nc.evaluated) {
                    if (!nc.isProtected && missingEdges(u) != 1) nc.isProtected = true;
                } else if (!nc.listed) {
                    nc.listed = true;
                    list.push_back(k);
                }
            }
            detach(mesh, j);
            removedAny = true;
        }
        for (std::size_t i = 1; i < list.size(); ++i) {
            const int j = list[i];
            if (!mesh.tri(j).Removed && !info[j].isProtected && missingEdges(mesh.tri(j)) != 1)
                info[j].isProtected = true;
        }
        // A further round needs at least one removal in this one, so the loop ends after at most
        // as many rounds as there are triangles, plus one.
        if (!removedAny) break;
    }
    // Refreshed on every way out: a triangle removed before the first round also leaves its
    // neighbours on the outline.
    refreshBorders(mesh);
}

} // namespace qv
