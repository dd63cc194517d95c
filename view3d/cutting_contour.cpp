/*
 * Turns a set of electrode positions into one closed outline by triangulating the points and
 * following the triangle sides that have no neighbour. Triangulate fills the mesh, BuildAdjacency
 * has to run next because the side search reads neighbour and removal marks, and the sides found
 * are then chained end to end. Each stage that yields too little to go on returns an empty
 * polygon.
 */
#include "view3d/cutting_contour.h"

#include "charts/triangulation.h"

#include <algorithm>

namespace qv {

arofcomplexM AutoCuttingPolygon(const arofcomplexM& electrodes) {
    ar3d points(1); // 1-based point list
    for (const complex& e : electrodes) {
        // The search starts past index 0, which holds no electrode. The limit is a squared
        // distance: 0.05 apart gives 0.0025 and is dropped, 0.2 apart gives 0.04 and is kept.
        const bool near = std::any_of(points.begin() + 1, points.end(), [&e](const dVertex3d& p) {
            const double dx = p.X - e.re, dy = p.Y - e.im;
            return dx * dx + dy * dy < 0.01;
        });
        if (near) continue;
        dVertex3d v;
        v.X = v.OrigX = e.re;
        v.Y = v.OrigY = e.im;
        v.Value = 1.0;
        points.push_back(v);
    }
    const int n = static_cast<int>(points.size()) - 1;
    TriangleMesh mesh;
    const int count = Triangulate(points, n, mesh);
    if (count == 0) return {};
    BuildAdjacency(mesh, count, points, HullTrimSettings{});

    // Boundary sides: sides without a neighbour of triangles that are not removed.
    struct Side {
        int from, to;
        bool used;
    };
    std::vector<Side> sides;
    for (int t = 1; t <= count; ++t) {
        const Triangle& tri = mesh.tri(t);
        if (tri.Removed) continue;
        // Side e runs from corner e to the next one, with side 2 wrapping back to corner 0.
        for (int e = 0; e < 3; ++e)
            if (tri.Nb[e] == 0) sides.push_back({tri.P[e], tri.P[(e + 1) % 3], false});
    }
    if (sides.empty()) return {};

    std::vector<int> chain{sides[0].from, sides[0].to};
    sides[0].used = true;
    // Every boundary side is walked at most once, so the walk ends even on a broken outline.
    while (chain.back() != chain.front()) {
        const int last = chain.back();
        auto next = std::find_if(sides.begin(), sides.end(),
                                 [last](const Side& s) { return !s.used && (s.from == last || s.to == last); });
        if (next == sides.end()) break;
        next->used = true;
        chain.push_back(next->from == last ? next->to : next->from);
    }
    // A closed walk ends on its first point again. The repeat is removed so that it is neither
    // counted nor rotated as a corner, and is put back when the polygon is written.
    if (chain.back() == chain.front()) chain.pop_back();
    if (chain.size() < 3) return {};

    const auto start = std::min_element(chain.begin(), chain.end(), [&points](int a, int b) {
        return points[a].X < points[b].X;
    });
    std::rotate(chain.begin(), start, chain.end());

    double area = 0.0;
    for (std::size_t i = 0; i + 2 < chain.size(); ++i) {
        const dVertex3d &a = points[chain[i]], &b = points[chain[i + 1]], &c = points[chain[i + 2]];
        area += ((b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X)) / 2.0;
    }
    if (area > 0) std::reverse(chain.begin(), chain.end());

    arofcomplexM polygon;
    for (int v : chain) polygon.push_back({points[v].X, points[v].Y});
    polygon.push_back(polygon.front());
    return polygon;
}

} // namespace qv
