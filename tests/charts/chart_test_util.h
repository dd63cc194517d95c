#pragma once

// Small helpers shared by the chart tests: point lists, polygon areas and model-section meshes.

#include "charts/geometry.h"
#include "charts/model_section_data.h"
#include "charts/triangulation.h"
#include "core/arrays.h"

#include <functional>
#include <random>
#include <set>
#include <utility>

namespace qv::test {

/// A 1-based point list (element 0 unused) with four spare elements, as the charts keep it.
inline ar3d makePoints(const std::vector<DPoint>& xy, const std::function<double(double, double)>& f = {}) {
    ar3d pts(xy.size() + 5);
    for (std::size_t i = 0; i < xy.size(); ++i) {
        dVertex3d& p = pts[i + 1];
        p.X = p.OrigX = xy[i].x;
        p.Y = p.OrigY = xy[i].y;
        p.Value = f ? f(xy[i].x, xy[i].y) : 0.0;
    }
    return pts;
}

/// A jittered grid of nx by ny points over [x0, x1] x [y0, y1]; the jitter keeps the corners and
/// the outline straight so the hull is the rectangle.
inline std::vector<DPoint> jitteredGrid(int nx, int ny, double x0, double x1, double y0, double y1, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    std::vector<DPoint> out;
    const double hx = (x1 - x0) / (nx - 1), hy = (y1 - y0) / (ny - 1);
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const bool edgeX = i == 0 || i == nx - 1, edgeY = j == 0 || j == ny - 1;
            out.push_back({x0 + i * hx + (edgeX ? 0.0 : jitter(rng) * hx), y0 + j * hy + (edgeY ? 0.0 : jitter(rng) * hy)});
        }
    return out;
}

inline double signedArea(const DPolygon& poly) {
    double a = 0.0;
    for (std::size_t i = 0, n = poly.size(); i < n; ++i) {
        const DPoint& p = poly[i];
        const DPoint& q = poly[(i + 1) % n];
        a += p.x * q.y - q.x * p.y;
    }
    return a / 2.0;
}

/// The nodes of a regular model-section mesh of nc x nr cells, `dx` wide and `dz` high, from (0, 0).
inline ararofcomplexM sectionGrid(int nc, int nr, double dx, double dz) {
    ararofcomplexM nodes(static_cast<std::size_t>(nc + 1), arofcomplexM(static_cast<std::size_t>(nr + 1)));
    for (int i = 0; i <= nc; ++i)
        for (int j = 0; j <= nr; ++j)
            nodes[i][j] = {i * dx, j * dz};
    return nodes;
}

/// The selected cells (i, j) of a model section.
inline std::set<std::pair<int, int>> selectedCells(const ModelSectionData& d) {
    std::set<std::pair<int, int>> out;
    for (int i = 0; i <= d.MaxCol; ++i)
        for (int j = 0; j <= d.MaxRow; ++j)
            if (d.Selected[i][j]) out.insert({i, j});
    return out;
}

} // namespace qv::test
