#pragma once

// Small helpers shared by the chart tests: point lists and polygon areas.

#include "charts/geometry.h"
#include "charts/triangulation.h"

#include <functional>
#include <random>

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

} // namespace qv::test
