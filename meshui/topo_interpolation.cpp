#include "meshui/topo_interpolation.h"

#include "common/no_value.h"
#include "core/box_buckets.h"
#include "core/point_in_polygon.h"
#include "mesh/ldl_solver.h"
#include "mesh/mesh_helpers.h"
#include "meshui/delaunay.h"
#include "meshui/inverse_distance_sums.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace qv {

namespace {

/// The grid's nodes filed in position buckets, so that a small box (a triangle's, a point's
/// neighbourhood) meets only the nodes near it instead of every node. Any grid shape works:
/// rotated, deformed, rows of different lengths. Nodes with a coordinate that is not finite cannot
/// be placed and are listed apart.
class NodeCells {
public:
    explicit NodeCells(const ararofcomplexM& grid) : buckets_(placedBox(grid), placedCount(grid)) {
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                const complex p = grid[i][j];
                const std::array<std::int32_t, 2> n{static_cast<std::int32_t>(i), static_cast<std::int32_t>(j)};
                if (!std::isfinite(p.re) || !std::isfinite(p.im)) {
                    unplaced_.push_back(n);
                    continue;
                }
                buckets_.add(static_cast<std::int32_t>(nodes_.size()), p.re, p.re, p.im, p.im);
                nodes_.push_back(n);
            }
        buckets_.finish();
    }

    /// Calls `f({i, j})` for the placed nodes of every bucket that meets [x0, x1] x [y0, y1]
    /// (bounds not NaN), among them every placed node inside the box.
    template <class F>
    void forBox(double x0, double x1, double y0, double y1, F&& f) const {
        buckets_.forEachNear(x0, x1, y0, y1, [&](std::int32_t k) { f(nodes_[static_cast<std::size_t>(k)]); });
    }

    /// The nodes with a coordinate that is NaN or infinite, in no bucket.
    const std::vector<std::array<std::int32_t, 2>>& unplaced() const { return unplaced_; }

private:
    static FiniteBox placedBox(const ararofcomplexM& grid) {
        FiniteBox box;
        for (const auto& row : grid)
            for (const complex& p : row) box.include(p.re, p.im);
        return box;
    }
    static std::size_t placedCount(const ararofcomplexM& grid) {
        std::size_t n = 0;
        for (const auto& row : grid) n += row.size();
        return n;
    }

    BoxBuckets buckets_;
    std::vector<std::array<std::int32_t, 2>> nodes_; ///< bucket item -> (i, j)
    std::vector<std::array<std::int32_t, 2>> unplaced_;
};

/// Linear interpolation over the triangles 1..count: a node inside a triangle (or on its edge; the
/// first triangle to reach it wins) gets w1 z1 + w2 z2 + w3 z3 with its barycentric weights.
void fillFromTriangles(const arver& v, const artr& triangles, std::int32_t count, const ararofcomplexM& grid,
                       const NodeCells& cells, ararofdoubleM& out) {
    arofcomplexM polygon(3);
    for (std::int32_t t = 1; t <= count; ++t) {
        const auto& tri = triangles[static_cast<std::size_t>(t)];
        const TriVertex& a = v[static_cast<std::size_t>(tri[0])];
        const TriVertex& b = v[static_cast<std::size_t>(tri[1])];
        const TriVertex& c = v[static_cast<std::size_t>(tri[2])];
        // The weights solve [x1 x2 x3; y1 y2 y3; 1 1 1] w = (x, y, 1); in coordinates relative to
        // the first vertex the inverse is the 2 x 2 one below, which keeps its digits at survey
        // coordinates of millions of metres. A triangle without area covers no node.
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (det == 0.0) continue;
        const double xmin = std::min({a.x, b.x, c.x}), xmax = std::max({a.x, b.x, c.x});
        const double ymin = std::min({a.y, b.y, c.y}), ymax = std::max({a.y, b.y, c.y});
        polygon[0] = {a.x, a.y};
        polygon[1] = {b.x, b.y};
        polygon[2] = {c.x, c.y};
        const auto visit = [&](std::size_t i, std::size_t j) {
            if (out[i][j] != NoValue) return;
            const complex p = grid[i][j];
            if (p.re < xmin || p.re > xmax || p.im < ymin || p.im > ymax) return;
            const double wb = ((p.re - a.x) * (c.y - a.y) - (c.x - a.x) * (p.im - a.y)) / det;
            const double wc = ((b.x - a.x) * (p.im - a.y) - (p.re - a.x) * (b.y - a.y)) / det;
            const double wa = 1.0 - wb - wc;
            // The crossing test leaves out nodes on some edges; the weights take them back in.
            constexpr double onEdge = -1e-12;
            if (!PointInPolygon(p, polygon) && (wa < onEdge || wb < onEdge || wc < onEdge)) return;
            out[i][j] = wa * a.z + wb * b.z + wc * c.z;
        };
        // A node only ever takes the first triangle that reaches it, so the nodes of one triangle
        // may be visited in any order. A box with a NaN bound lets every node past its test.
        if (std::isnan(xmin) || std::isnan(xmax) || std::isnan(ymin) || std::isnan(ymax)) {
            for (std::size_t i = 0; i < grid.size(); ++i)
                for (std::size_t j = 0; j < grid[i].size(); ++j) visit(i, j);
            continue;
        }
        cells.forBox(xmin, xmax, ymin, ymax, [&](const std::array<std::int32_t, 2>& n) {
            visit(static_cast<std::size_t>(n[0]), static_cast<std::size_t>(n[1]));
        });
        for (const auto& n : cells.unplaced()) visit(static_cast<std::size_t>(n[0]), static_cast<std::size_t>(n[1]));
    }
}

/// Topography points along one line (a GPS track along a survey line) make slivers at best, which
/// reach no node: a node takes the height of the line at its foot on it (its nearest point of the
/// line), linear between the two points on either side of the foot and the end point's height
/// beyond an end. So a node beside the line has the height of the line abreast of it.
void fillFromLine(const arver& v, const delaunay::PointsAlongLine& line, const ararofcomplexM& grid, ararofdoubleM& out) {
    const auto height = [&](std::size_t k) { return v[static_cast<std::size_t>(line.order[k])].z; };
    for (std::size_t i = 0; i < grid.size(); ++i)
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            if (out[i][j] != NoValue) continue;
            const double at = (grid[i][j].re - line.x0) * line.dx + (grid[i][j].im - line.y0) * line.dy;
            if (!std::isfinite(at)) continue; // a node without a place: filled from its neighbours
            const std::size_t k = static_cast<std::size_t>(
                std::lower_bound(line.along.begin(), line.along.end(), at) - line.along.begin());
            if (k == line.along.size()) {
                out[i][j] = height(k - 1);
            } else if (k == 0 || line.along[k] == at) {
                out[i][j] = height(k);
            } else {
                const double t0 = line.along[k - 1], t1 = line.along[k];
                out[i][j] = height(k - 1) + (height(k) - height(k - 1)) * ((at - t0) / (t1 - t0));
            }
        }
}

bool anyValue(const ararofdoubleM& v) {
    for (const auto& row : v)
        for (double x : row)
            if (x != NoValue) return true;
    return false;
}

/// Nodes without a value take the inverse-distance mean of the nearest valued node in each grid
/// direction, those with more such neighbours first: sweeps at 4, 3, 2 and 1 neighbours, a sweep
/// repeated while it fills anything, and the round again from 4 while gaps are left. A sweep sees
/// the values as they were at its start. The nearest valued node per direction is kept for every
/// node and renewed only along the rows and columns where the last sweep filled something, so a
/// sweep costs about the number of gaps left instead of their walks to the next value.
void fillGaps(const ararofcomplexM& grid, ararofdoubleM& v) {
    const std::int32_t ni = static_cast<std::int32_t>(v.size());
    std::vector<std::size_t> rowStart(static_cast<std::size_t>(ni) + 1, 0);
    std::int32_t columns = 0;
    for (std::int32_t i = 0; i < ni; ++i) {
        const std::size_t nj = v[static_cast<std::size_t>(i)].size();
        rowStart[static_cast<std::size_t>(i) + 1] = rowStart[static_cast<std::size_t>(i)] + nj;
        columns = std::max(columns, static_cast<std::int32_t>(nj));
    }
    const auto width = [&](std::int32_t i) { return static_cast<std::int32_t>(v[static_cast<std::size_t>(i)].size()); };
    const auto at = [&](std::int32_t i, std::int32_t j) {
        return rowStart[static_cast<std::size_t>(i)] + static_cast<std::size_t>(j);
    };
    const auto valued = [&](std::int32_t i, std::int32_t j) {
        return v[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] != NoValue;
    };

    // Per node the row of the nearest valued node above (i - 1 ...) and below, the column of the
    // nearest one to the left (j - 1 ...) and right; -1 for none. A column walk stops at a row too
    // short to hold that column.
    const std::size_t n = rowStart.back();
    std::vector<std::int32_t> up(n), down(n), left(n), right(n);
    const auto renewRow = [&](std::int32_t i) {
        std::int32_t last = -1;
        for (std::int32_t j = 0; j < width(i); ++j) {
            left[at(i, j)] = last;
            if (valued(i, j)) last = j;
        }
        last = -1;
        for (std::int32_t j = width(i) - 1; j >= 0; --j) {
            right[at(i, j)] = last;
            if (valued(i, j)) last = j;
        }
    };
    const auto renewColumn = [&](std::int32_t j) {
        std::int32_t last = -1;
        for (std::int32_t i = 0; i < ni; ++i) {
            if (j >= width(i)) {
                last = -1;
                continue;
            }
            up[at(i, j)] = last;
            if (valued(i, j)) last = i;
        }
        last = -1;
        for (std::int32_t i = ni - 1; i >= 0; --i) {
            if (j >= width(i)) {
                last = -1;
                continue;
            }
            down[at(i, j)] = last;
            if (valued(i, j)) last = i;
        }
    };

    struct Gap {
        std::int32_t i, j;
    };
    std::vector<Gap> gaps;
    for (std::int32_t i = 0; i < ni; ++i)
        for (std::int32_t j = 0; j < width(i); ++j)
            if (!valued(i, j)) gaps.push_back({i, j});
    if (gaps.empty()) return;
    std::vector<char> rowChanged(static_cast<std::size_t>(ni), 1), columnChanged(static_cast<std::size_t>(columns), 1);
    std::vector<std::pair<std::size_t, double>> fills; // (index into gaps, value)

    while (!gaps.empty()) {
        int level = 4;
        bool filledAny = false;
        while (level >= 1) {
            for (std::int32_t i = 0; i < ni; ++i)
                if (std::exchange(rowChanged[static_cast<std::size_t>(i)], 0)) renewRow(i);
            for (std::int32_t j = 0; j < columns; ++j)
                if (std::exchange(columnChanged[static_cast<std::size_t>(j)], 0)) renewColumn(j);
            fills.clear();
            for (std::size_t g = 0; g < gaps.size(); ++g) {
                const std::int32_t i = gaps[g].i, j = gaps[g].j;
                const std::size_t k = at(i, j);
                if ((up[k] >= 0) + (down[k] >= 0) + (left[k] >= 0) + (right[k] >= 0) != level) continue;
                // The neighbours in the order up, down, left, right: the sums keep their order.
                const std::int32_t found[4][2] = {{up[k], j}, {down[k], j}, {i, left[k]}, {i, right[k]}};
                const complex here = grid[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
                double sum = 0.0, weights = 0.0;
                for (const auto& f : found) {
                    if (f[0] < 0 || f[1] < 0) continue;
                    const std::size_t a = static_cast<std::size_t>(f[0]), b = static_cast<std::size_t>(f[1]);
                    const double d = std::hypot(grid[a][b].re - here.re, grid[a][b].im - here.im);
                    sum += v[a][b] / (d + 0.1);
                    weights += 1.0 / (d + 0.1);
                }
                fills.push_back({g, sum / weights});
            }
            if (fills.empty()) {
                --level;
                continue;
            }
            filledAny = true;
            for (const auto& [g, value] : fills) {
                v[static_cast<std::size_t>(gaps[g].i)][static_cast<std::size_t>(gaps[g].j)] = value;
                rowChanged[static_cast<std::size_t>(gaps[g].i)] = 1;
                columnChanged[static_cast<std::size_t>(gaps[g].j)] = 1;
            }
            gaps.erase(std::remove_if(gaps.begin(), gaps.end(), [&](const Gap& gap) { return valued(gap.i, gap.j); }),
                       gaps.end());
        }
        if (!filledAny) break; // nothing valued to grow from
    }
}

/// Sum z / d / sum 1 / d over every topography point at (x, y), d the distance; a point at d = 0
/// gives its own z (the first such point).
double plainInverseDistance(const aroffloat3dM& points, double x, double y) {
    double sum = 0.0, weights = 0.0;
    for (const float3d& p : points) {
        const double d = std::hypot(x - p.x, y - p.y);
        if (d == 0.0) return p.z;
        sum += p.z / d;
        weights += 1.0 / d;
    }
    return sum / weights;
}

/// Up to this many node-point pairs the inverse-distance fill sums plainly (a few milliseconds).
constexpr double PlainInverseDistancePairs = 1 << 20;

/// Every node of `grid` gets the inverse-distance mean of all `points` (`plainInverseDistance`).
/// Beyond PlainInverseDistancePairs the far points' sums go through series (InverseDistanceSums),
/// within a billionth of the relief's scale of the plain sums; a node whose bound passes that, or
/// whose coordinates are no finite numbers, is summed plainly.
void fillByInverseDistance(const aroffloat3dM& points, const ararofcomplexM& grid, LdlSolver* pool,
                           ararofdoubleM& out) {
    double nodes = 0.0;
    for (const auto& row : grid) nodes += static_cast<double>(row.size());
    if (nodes * static_cast<double>(points.size()) <= PlainInverseDistancePairs) {
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < grid[i].size(); ++j)
                out[i][j] = plainInverseDistance(points, grid[i][j].re, grid[i][j].im);
        return;
    }
    double lowest = points[0].z, highest = lowest;
    for (const float3d& p : points) lowest = std::min(lowest, p.z), highest = std::max(highest, p.z);
    // Heights less the middle of their range: the bounds scale with the relief.
    const double shift = lowest + (highest - lowest) / 2.0;
    std::vector<SumPoint> sources, places;
    sources.reserve(points.size());
    for (const float3d& p : points) sources.push_back({p.x, p.y, p.z - shift});
    std::vector<std::array<std::size_t, 2>> at;
    for (std::size_t i = 0; i < grid.size(); ++i)
        for (std::size_t j = 0; j < grid[i].size(); ++j) {
            const complex g = grid[i][j];
            if (std::isfinite(g.re) && std::isfinite(g.im)) {
                places.push_back({g.re, g.im, 0.0});
                at.push_back({i, j});
            } else {
                out[i][j] = plainInverseDistance(points, g.re, g.im);
            }
        }
    bool finitePoints = true;
    for (const SumPoint& p : sources) finitePoints = finitePoints && std::isfinite(p.x) && std::isfinite(p.y);
    if (!finitePoints) { // the plain sums know what such points give
        for (const auto& [i, j] : at) out[i][j] = plainInverseDistance(points, grid[i][j].re, grid[i][j].im);
        return;
    }
    InverseDistanceRule rule;
    rule.power = 1;
    rule.relativeBound = 1e-11;
    const std::vector<InverseDistanceSum> sums = InverseDistanceSums(sources, places, rule, pool, nullptr);
    for (std::size_t k = 0; k < places.size(); ++k) {
        const auto [i, j] = at[k];
        const InverseDistanceSum& s = sums[k];
        if (s.onPoint >= 0) {
            out[i][j] = points[static_cast<std::size_t>(s.onPoint)].z;
            continue;
        }
        const double v = s.weighted / s.weights;
        const double bound = MeanBound(s, v);
        out[i][j] = bound <= 1e-9 * (1.0 + std::fabs(v)) ? shift + v
                                                         : plainInverseDistance(points, grid[i][j].re, grid[i][j].im);
    }
}

ararofdoubleM byTriangles(MeshState& mesh, const ararofcomplexM& grid, LdlSolver* pool) {
    ararofdoubleM out(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) out[i].assign(grid[i].size(), NoValue);

    const NodeCells cells(grid);
    const bool topo = !mesh.TopoPoints.empty();
    const arver* vertices;
    const artr* triangles;
    std::int32_t count;
    if (topo) {
        delaunay::BuildTopoTriangulation(mesh);
        vertices = &mesh.TopoTriVertices;
        triangles = &mesh.TopoTriangles;
        count = mesh.TopoTriCount;
        // A node within 0.01 of a point takes its z, of the last such point. Such a node differs
        // from the point by less than 0.03 in x and y even after rounding, and a point or node
        // with a coordinate that is not finite never passes the test.
        for (const float3d& p : mesh.TopoPoints) {
            if (!std::isfinite(p.x) || !std::isfinite(p.y)) continue;
            cells.forBox(p.x - 0.03, p.x + 0.03, p.y - 0.03, p.y + 0.03, [&](const std::array<std::int32_t, 2>& n) {
                const std::size_t i = static_cast<std::size_t>(n[0]), j = static_cast<std::size_t>(n[1]);
                const double dx = grid[i][j].re - p.x, dy = grid[i][j].im - p.y;
                if (dx * dx + dy * dy < 1e-4) out[i][j] = p.z;
            });
        }
        delaunay::PointsAlongLine line;
        if (delaunay::AlongOneLine(mesh.TopoTriNext - 1, mesh.TopoTriVertices, line)) {
            fillFromLine(mesh.TopoTriVertices, line, grid, out);
            count = 0; // the line stands for the triangles
        }
    } else {
        delaunay::BuildElectrodeTriangulation(mesh);
        vertices = &mesh.ElectrodeTriVertices;
        triangles = &mesh.ElectrodeTriangles;
        count = mesh.ElectrodeTriCount;
    }
    fillFromTriangles(*vertices, *triangles, count, grid, cells, out);

    if (!anyValue(out)) {
        if (topo)
            fillByInverseDistance(mesh.TopoPoints, grid, pool, out);
        else
            for (auto& row : out) std::fill(row.begin(), row.end(), 0.0);
    }
    fillGaps(grid, out);
    return out;
}

/// The spline's source: at least two topography points, else the electrodes with a known z.
aroffloat3dM splineSource(const MeshState& mesh) {
    aroffloat3dM source;
    if (mesh.TopoPoints.size() >= 2) {
        for (const float3d& p : mesh.TopoPoints)
            if (p.z != NoValue) source.push_back({p.x, p.y, p.z, 0.0, 0});
    } else {
        for (const datump& e : mesh.MeshElectrodes)
            if (e.z != NoValue) source.push_back({e.x, e.y, e.z, 0.0, 0});
    }
    return source;
}

// phi(r) = r ln r with r = sqrt(d^2 + c^2), c = 0.01 (scaled units: centimetres).
constexpr double KernelC2 = 1e-4;

inline double kernel(double d2) {
    const double r = std::sqrt(d2 + KernelC2);
    return r * std::log(r);
}

/// d phi / d(x_value): (ln r^2 + 2) (delta / 2) / r, delta = value point - slope point.
inline double slopeKernel(double d2, double delta) {
    const double r2 = d2 + KernelC2;
    const double r = std::sqrt(r2);
    return (std::log(r2) + 2.0) * (delta / 2.0) / r;
}

ararofdoubleM bySpline(MeshState& mesh, const ararofcomplexM& grid, LdlSolver* solver) {
    const aroffloat3dM source = splineSource(mesh);
    ararofdoubleM out(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) out[i].assign(grid[i].size(), 0.0);
    if (source.empty()) return out; // no elevation anywhere: a flat ground at 0
    if (mesh.KrigingPoints.empty() || mesh.Kriging.source != source) {
        if (solver) {
            BuildKrigingPoints(mesh, source, *solver);
        } else {
            LdlSolver serial(1);
            BuildKrigingPoints(mesh, source, serial);
        }
    }
    const int ni = static_cast<int>(grid.size());
    const int nj = ni ? static_cast<int>(grid[0].size()) : 0;
    int lo = 0, hiI = ni - 1, hiJ = nj - 1;
    const bool padded = grid.size() > mesh.XYGrid.size() && mesh.XYPaddingCount > 0;
    if (padded) {
        const int p = mesh.XYPaddingCount;
        lo = p - 1;
        hiI = ni - 1 - (p - 1);
        hiJ = nj - 1 - (p - 1);
        if (hiI < lo || hiJ < lo) lo = 0, hiI = ni - 1, hiJ = nj - 1;
    }
    // Each row on its own task: every node sums all control points.
    const auto row = [&](std::int32_t t) {
        const int i = lo + t;
        for (int j = lo; j <= hiJ && j < static_cast<int>(grid[i].size()); ++j)
            out[i][j] = KrigingValue(mesh, grid[i][j].re, grid[i][j].im);
    };
    if (hiI >= lo) RunTasks(solver, hiI - lo + 1, row);
    if (padded)
        for (int i = 0; i < ni; ++i)
            for (int j = 0; j < static_cast<int>(grid[i].size()); ++j)
                out[i][j] = out[std::clamp(i, lo, hiI)][std::clamp(j, lo, hiJ)];
    return out;
}

} // namespace

void BuildKrigingPoints(MeshState& mesh, const aroffloat3dM& source, LdlSolver& solver) {
    KrigingState& k = mesh.Kriging;
    aroffloat3dM& pts = mesh.KrigingPoints;
    pts.clear();
    k = KrigingState{};
    k.source = source;
    const std::size_t n = source.size();
    if (n == 0) return;
    double xmin = source[0].x, xmax = xmin, ymin = source[0].y, ymax = ymin;
    k.zMin = k.zMax = source[0].z;
    for (const float3d& p : source) {
        xmin = std::min(xmin, p.x);
        xmax = std::max(xmax, p.x);
        ymin = std::min(ymin, p.y);
        ymax = std::max(ymax, p.y);
        k.zMin = std::min(k.zMin, p.z);
        k.zMax = std::max(k.zMax, p.z);
    }
    // Every s-th point keeps the dense system below about 2000 value rows.
    const std::size_t s = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround((n - 1) / 2000.0)));
    for (std::size_t q = 0; q < n; q += s) {
        const float3d& p = source[q];
        const bool near = std::any_of(pts.begin(), pts.end(), [&](const float3d& t) {
            const double dx = t.x - p.x, dy = t.y - p.y;
            return dx * dx + dy * dy < 1e-4;
        });
        if (!near) pts.push_back({p.x, p.y, p.z, 0.0, 0});
    }
    double zsum = 0.0;
    for (float3d& p : pts) {
        p.x *= 100.0;
        p.y *= 100.0;
        zsum += p.z;
    }
    k.zMean = zsum / static_cast<double>(pts.size());
    xmin *= 100.0, xmax *= 100.0, ymin *= 100.0, ymax *= 100.0;
    // Zero slopes at a tenth and at a whole extent beyond every side hold the surface level there.
    const double H = ymax - ymin, W = xmax - xmin;
    for (int q = 0; q <= 12; ++q) {
        const double X = xmin + q * (xmax - xmin) / 12.0;
        for (double y : {ymin - 0.1 * H, ymin - H, ymax + 0.1 * H, ymax + H}) pts.push_back({X, y, 0.0, 0.0, 2});
        const double Y = ymin + q * (ymax - ymin) / 12.0;
        for (double x : {xmin - 0.1 * W, xmin - W, xmax + 0.1 * W, xmax + W}) pts.push_back({x, Y, 0.0, 0.0, 1});
    }
    k.x0 = xmin;
    k.y0 = ymin;
    for (float3d& p : pts) {
        p.x -= k.x0;
        p.y -= k.y0;
    }

    const std::size_t m = pts.size();
    ararofdoubleM a(m, arofdoubleM(m, 0.0));
    arofdoubleM b(m, 0.0), x;
    for (std::size_t r = 0; r < m; ++r) {
        const float3d& pr = pts[r];
        if (pr.node == 0) b[r] = pr.z - k.zMean;
        for (std::size_t c = r; c < m; ++c) {
            const float3d& pc = pts[c];
            double v = 0.0;
            const double dx = pr.x - pc.x, dy = pr.y - pc.y, d2 = dx * dx + dy * dy;
            if (pr.node == 0 && pc.node == 0) {
                v = kernel(d2);
            } else if (pr.node == 0 || pc.node == 0) {
                const float3d& value = pr.node == 0 ? pr : pc;
                const float3d& slope = pr.node == 0 ? pc : pr;
                const double delta = slope.node == 1 ? value.x - slope.x : value.y - slope.y;
                v = slopeKernel(d2, delta);
            }
            a[r][c] = v;
            a[c][r] = v;
        }
    }
    solver.LdlSolve(a, b, x);
    for (std::size_t r = 0; r < m; ++r) pts[r].w = x[r];
}

double KrigingValue(const MeshState& mesh, double x, double y) {
    const KrigingState& k = mesh.Kriging;
    const double X = 100.0 * x - k.x0, Y = 100.0 * y - k.y0;
    double z = k.zMean;
    for (const float3d& p : mesh.KrigingPoints) {
        if (p.node != 0) continue;
        const double dx = X - p.x, dy = Y - p.y;
        z += p.w * kernel(dx * dx + dy * dy);
    }
    return std::clamp(z, k.zMin, k.zMax);
}

void SmoothTopography(ararofdoubleM& v, std::int32_t passes) {
    const int ni = static_cast<int>(v.size());
    if (ni == 0) return;
    const int nj = static_cast<int>(v[0].size());
    for (std::int32_t pass = 0; pass < passes; ++pass) {
        const ararofdoubleM c = v;
        for (int i = 0; i < ni; ++i)
            for (int j = 0; j < nj; ++j) {
                const bool iEdge = i == 0 || i == ni - 1, jEdge = j == 0 || j == nj - 1;
                if (iEdge && jEdge) continue;
                if (iEdge)
                    v[i][j] = (c[i][j - 1] + c[i][j + 1] + c[i][j]) / 3.0;
                else if (jEdge)
                    v[i][j] = (c[i - 1][j] + c[i + 1][j] + c[i][j]) / 3.0;
                else
                    v[i][j] = (2.0 * (c[i - 1][j] + c[i + 1][j] + c[i][j - 1] + c[i][j + 1]) / 4.0 + c[i][j]) / 3.0;
            }
    }
}

ararofdoubleM InterpolateTopography(MeshState& mesh, const ararofcomplexM& grid, std::int32_t passes,
                                    TopographyMethod method) {
    ararofdoubleM out = method.spline ? bySpline(mesh, grid, method.solver) : byTriangles(mesh, grid, method.solver);
    SmoothTopography(out, passes);
    return out;
}

} // namespace qv
