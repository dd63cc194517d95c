#include "charts/triangulation.h"

#include "common/no_value.h"
#include "core/number_text.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_map>

namespace qv {

namespace {

constexpr double CircleEps = 1e-9;

struct CircleCache {
    bool cached = false;
    double xc = 0.0, yc = 0.0, r2 = 0.0;
    double right = 0.0; ///< xc + r: a point beyond it lies right of the whole circle
};

// True when every point lies on one straight line (within rounding of the coordinates' size),
// which leaves nothing to triangulate.
bool allCollinear(const std::vector<double>& xs, const std::vector<double>& ys,
                  const std::vector<int>& order) {
    // The two points farthest apart along x (or y when x is constant) span the candidate line.
    const int a = order.front();
    int b = order.back();
    double best = -1.0;
    for (int i : order) {
        const double d = std::hypot(xs[i] - xs[a], ys[i] - ys[a]);
        if (d > best) {
            best = d;
            b = i;
        }
    }
    if (best <= 0.0) return true;
    const double dx = xs[b] - xs[a], dy = ys[b] - ys[a];
    for (int i : order) {
        const double cross = dx * (ys[i] - ys[a]) - dy * (xs[i] - xs[a]);
        // |cross| / best is the distance from the line; compare with the spread itself.
        if (std::fabs(cross) > 1e-12 * best * best) return false;
    }
    return true;
}

// Extents of the drawing coordinates of points 1..n.
void setExtents(const ar3d& points, int n, TriangleMesh& mesh) {
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (int i = 1; i <= n; ++i) {
        minX = std::min(minX, points[i].X);
        maxX = std::max(maxX, points[i].X);
        minY = std::min(minY, points[i].Y);
        maxY = std::max(maxY, points[i].Y);
    }
    mesh.MinX = minX;
    mesh.MaxX = maxX;
    mesh.MinY = minY;
    mesh.MaxY = maxY;
    mesh.RangeX = maxX - minX;
    mesh.RangeY = maxY - minY;
}

} // namespace

bool CircumCircle(double xp, double yp, double x1, double y1, double x2, double y2, double x3,
                  double y3, double& xc, double& yc, double& r2) {
    r2 = NoValue;
    if (std::fabs(y1 - y2) < CircleEps && std::fabs(y2 - y3) < CircleEps) return true;
    if (std::fabs(x1 - x2) < CircleEps && std::fabs(x2 - x3) < CircleEps) return true;
    const double mx1 = (x1 + x2) / 2.0, mx2 = (x2 + x3) / 2.0;
    const double my1 = (y1 + y2) / 2.0, my2 = (y2 + y3) / 2.0;
    if (std::fabs(y2 - y1) < CircleEps) {
        const double m2 = -(x3 - x2) / (y3 - y2);
        xc = mx1;
        yc = my2 + m2 * (xc - mx2);
    } else if (std::fabs(y3 - y2) < CircleEps) {
        const double m1 = -(x2 - x1) / (y2 - y1);
        xc = mx2;
        yc = my1 + m1 * (xc - mx1);
    } else {
        const double m1 = -(x2 - x1) / (y2 - y1);
        const double m2 = -(x3 - x2) / (y3 - y2);
        if (m1 != m2) {
            xc = (m1 * mx1 - m2 * mx2 + my2 - my1) / (m1 - m2);
            yc = my1 + m1 * (xc - mx1);
        } else {
            // Parallel bisectors: the vertices are collinear; the centroid stands in.
            xc = (x1 + x2 + x3) / 3.0;
            yc = (y1 + y2 + y3) / 3.0;
        }
    }
    r2 = (x2 - xc) * (x2 - xc) + (y2 - yc) * (y2 - yc);
    return (xp - xc) * (xp - xc) + (yp - yc) * (yp - yc) <= r2;
}

int Triangulate(const ar3d& points, int n, TriangleMesh& mesh) {
    mesh.Triangles.assign(1, Triangle{});
    mesh.TriangleCount = 0;
    if (n < 1 || static_cast<std::size_t>(n) + 1 > points.size()) return 0;

    setExtents(points, n, mesh);
    const double minX = mesh.MinX, maxX = mesh.MaxX, minY = mesh.MinY, maxY = mesh.MaxY;
    if (n < 3 || !(mesh.RangeX > 0.0) || !(mesh.RangeY > 0.0) || !std::isfinite(mesh.RangeX) ||
        !std::isfinite(mesh.RangeY))
        return 0;

    // Insertion order: ascending X, equal X in list order.
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return points[a].X < points[b].X; });

    // Identical coordinates would make zero-length edges: keep only the first copy.
    {
        std::vector<int> byXY = order;
        std::stable_sort(byXY.begin(), byXY.end(), [&](int a, int b) {
            if (points[a].X != points[b].X) return points[a].X < points[b].X;
            return points[a].Y < points[b].Y;
        });
        std::vector<char> duplicate(static_cast<std::size_t>(n) + 1, 0);
        for (std::size_t k = 1; k < byXY.size(); ++k) {
            const auto& p = points[byXY[k]];
            const auto& q = points[byXY[k - 1]];
            if (p.X == q.X && p.Y == q.Y) duplicate[byXY[k]] = 1;
        }
        std::erase_if(order, [&](int i) { return duplicate[i] != 0; });
    }
    if (order.size() < 3) return 0;

    // Working coordinates: 1..n the points with y stretched onto the x range, n+1..n+3 the
    // enclosing triangle. The caller's points stay untouched, so no rounding of a back-mapping
    // creeps into them.
    const std::size_t m = static_cast<std::size_t>(n) + 4;
    std::vector<double> xs(m), ys(m);
    const double rx = mesh.RangeX, ry = mesh.RangeY;
    auto normY = [&](double y) { return minX + rx * (y - minY) / ry; };
    for (int i = 1; i <= n; ++i) {
        xs[i] = points[i].X;
        ys[i] = normY(points[i].Y);
    }
    if (allCollinear(xs, ys, order)) return 0;

    const double xm = (minX + maxX) / 2.0, ym = (minY + maxY) / 2.0;
    xs[n + 1] = xm - 2.0 * rx;
    ys[n + 1] = normY(ym - 2.0 * ry);
    xs[n + 2] = xm;
    ys[n + 2] = normY(ym + 2.0 * ry);
    xs[n + 3] = xm + 2.0 * rx;
    ys[n + 3] = normY(ym - 2.0 * ry);

    // `tv` holds the triangles still open to later points; a triangle whose circumcircle lies wholly
    // left of the sweep can never be touched again and moves to `finished`, so each insertion
    // scans only the triangles near the sweep front instead of the whole list.
    std::vector<std::array<int, 3>> tv, finished;
    std::vector<CircleCache> cache;
    const std::size_t capacity = 2 * static_cast<std::size_t>(n) + 8;
    finished.reserve(capacity);
    tv.push_back({n + 1, n + 2, n + 3});
    cache.push_back({});

    auto dropOpen = [&](std::size_t j) {
        tv[j] = tv.back();
        cache[j] = cache.back();
        tv.pop_back();
        cache.pop_back();
    };
    std::vector<std::array<int, 2>> edges;
    for (int i : order) {
        const double xp = xs[i], yp = ys[i];
        edges.clear();
        for (std::size_t j = 0; j < tv.size();) {
            CircleCache& c = cache[j];
            bool inside;
            bool degenerate = false;
            if (c.cached) {
                inside = (xp - c.xc) * (xp - c.xc) + (yp - c.yc) * (yp - c.yc) <= c.r2;
            } else {
                const auto& t = tv[j];
                double xc = 0.0, yc = 0.0, r2 = 0.0;
                inside = CircumCircle(xp, yp, xs[t[0]], ys[t[0]], xs[t[1]], ys[t[1]], xs[t[2]],
                                      ys[t[2]], xc, yc, r2);
                if (r2 != NoValue) {
                    c = {true, xc, yc, r2, xc + std::sqrt(r2)};
                } else {
                    degenerate = true;
                }
            }
            if (!degenerate && c.right < xp) {
                finished.push_back(tv[j]);
                dropOpen(j);
                continue; // slot j holds another triangle now
            }
            if (inside) {
                const auto t = tv[j];
                edges.push_back({t[0], t[1]});
                edges.push_back({t[1], t[2]});
                edges.push_back({t[2], t[0]});
                dropOpen(j);
                continue;
            }
            ++j;
        }
        // Edges shared by two cavity triangles appear once in each direction: drop both.
        for (std::size_t j = 0; j < edges.size(); ++j) {
            if (edges[j][0] < 0) continue;
            for (std::size_t k = j + 1; k < edges.size(); ++k) {
                if (edges[k][0] < 0) continue;
                if (edges[k][0] == edges[j][1] && edges[k][1] == edges[j][0]) {
                    edges[j] = {-1, -1};
                    edges[k] = {-1, -1};
                    break;
                }
            }
        }
        for (const auto& e : edges) {
            if (e[0] < 0) continue;
            tv.push_back({e[0], e[1], i});
            cache.push_back({});
        }
    }
    finished.insert(finished.end(), tv.begin(), tv.end());
    tv.swap(finished);

    mesh.Triangles.reserve(tv.size() + 1);
    for (const auto& t : tv) {
        if (t[0] > n || t[1] > n || t[2] > n) continue;
        Triangle tri;
        tri.P = {t[0], t[1], t[2]};
        mesh.Triangles.push_back(tri);
    }
    mesh.TriangleCount = static_cast<int>(mesh.Triangles.size()) - 1;
    return mesh.TriangleCount;
}

void BuildAdjacency(TriangleMesh& mesh, int count, const ar3d& points, const HullTrimSettings& trim) {
    count = std::min(count, static_cast<int>(mesh.Triangles.size()) - 1);
    for (int j = 1; j <= count; ++j) {
        Triangle& t = mesh.tri(j);
        t.Nb = {0, 0, 0};
        t.NbEdge = {255, 255, 255};
    }
    // Each inner edge belongs to exactly two triangles; a map from the point pair to its first
    // owner finds the second in one pass instead of comparing triangle pairs.
    std::unordered_map<std::uint64_t, std::pair<int, int>> open;
    open.reserve(static_cast<std::size_t>(count) * 2);
    for (int j = 1; j <= count; ++j) {
        Triangle& t = mesh.tri(j);
        for (int e = 0; e < 3; ++e) {
            const auto a = static_cast<std::uint32_t>(t.P[e]);
            const auto b = static_cast<std::uint32_t>(t.P[(e + 1) % 3]);
            const std::uint64_t key = (static_cast<std::uint64_t>(std::min(a, b)) << 32) | std::max(a, b);
            auto it = open.find(key);
            if (it == open.end()) {
                open.emplace(key, std::make_pair(j, e));
                continue;
            }
            const auto [k, ek] = it->second;
            open.erase(it);
            Triangle& u = mesh.tri(k);
            t.Nb[e] = k;
            t.NbEdge[e] = static_cast<std::uint8_t>(ek);
            u.Nb[ek] = j;
            u.NbEdge[ek] = static_cast<std::uint8_t>(e);
        }
    }
    for (int j = 1; j <= count; ++j) {
        Triangle& t = mesh.tri(j);
        for (int e = 0; e < 3; ++e) t.Border[e] = t.Nb[e] == 0 ? 1 : 0;
        t.Removed = 0;
    }
    TrimHullTriangles(mesh, points, trim);
}

void BuildGridTriangles(const ararofcomplexM& gridNodes, const ararofdoubleM& gridValues,
                        bool retriangulate, ar3d& points, int& pointCount, TriangleMesh& mesh) {
    const int rows = static_cast<int>(gridNodes.size());
    const int cols = rows > 0 ? static_cast<int>(gridNodes[0].size()) : 0;
    bool regular = rows == static_cast<int>(gridValues.size());
    for (int r = 0; regular && r < rows; ++r)
        regular = static_cast<int>(gridNodes[r].size()) == cols &&
                  static_cast<int>(gridValues[r].size()) == cols;
    if (!regular || rows * cols == 0) {
        points.assign(1, dVertex3d{});
        pointCount = 1;
        mesh.Triangles.assign(1, Triangle{});
        mesh.TriangleCount = 0;
        return;
    }
    points.assign(static_cast<std::size_t>(rows * cols + 1), dVertex3d{});
    pointCount = rows * cols + 1;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            dVertex3d& p = points[static_cast<std::size_t>(r * cols + c + 1)];
            p.X = p.OrigX = gridNodes[r][c].re;
            p.Y = p.OrigY = gridNodes[r][c].im;
            p.Value = gridValues[r][c];
            p.Flag = r == 0 || c == 0 || r == rows - 1 || c == cols - 1;
            p.Text = FloatToTextDigits(p.Value, 0, 1);
        }
    setExtents(points, rows * cols, mesh);
    if (!retriangulate) return;
    mesh.Triangles.assign(1, Triangle{});
    mesh.TriangleCount = 0;
    if (rows < 2 || cols < 2) return;
    mesh.Triangles.reserve(static_cast<std::size_t>(2 * (rows - 1) * (cols - 1) + 1));
    auto node = [cols](int r, int c) { return r * cols + c + 1; };
    for (int r = 0; r + 1 < rows; ++r)
        for (int c = 0; c + 1 < cols; ++c) {
            const int p00 = node(r, c), p01 = node(r, c + 1), p10 = node(r + 1, c), p11 = node(r + 1, c + 1);
            Triangle a, b;
            if ((r + c) % 2 == 0) {
                a.P = {p00, p01, p11};
                b.P = {p00, p11, p10};
            } else {
                a.P = {p00, p01, p10};
                b.P = {p01, p10, p11};
            }
            mesh.Triangles.push_back(a);
            mesh.Triangles.push_back(b);
        }
    mesh.TriangleCount = static_cast<int>(mesh.Triangles.size()) - 1;
    // The links of the regular pattern are exactly what the general edge matching finds.
    BuildAdjacency(mesh, mesh.TriangleCount, points, HullTrimSettings{-1, 1.0, 1.0});
}

} // namespace qv
