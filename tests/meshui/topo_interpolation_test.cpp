// Guards the speed-ups of the triangle interpolation and of the gap filling against any change of
// result: the plain all-nodes-per-triangle fill and the walk-from-every-gap fill are kept here as
// the reference, and the fast code must give the same doubles, bit for bit, on scattered,
// lattice, clustered and collinear points, on rotated, scrambled and ragged grids, with
// topography points and with electrodes only; the inverse-distance fill of many points, which
// sums far points through series, within a billionth of the plain sums.
#include "common/no_value.h"
#include "core/point_in_polygon.h"
#include "mesh/ldl_solver.h"
#include "meshui/delaunay.h"
#include "meshui/topo_interpolation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

// ---- the reference: every triangle tests every node, every gap walks to its neighbours ----

void referenceTriangles(const arver& v, const artr& triangles, std::int32_t count, const ararofcomplexM& grid,
                        ararofdoubleM& out) {
    for (std::int32_t t = 1; t <= count; ++t) {
        const auto& tri = triangles[static_cast<std::size_t>(t)];
        const TriVertex& a = v[static_cast<std::size_t>(tri[0])];
        const TriVertex& b = v[static_cast<std::size_t>(tri[1])];
        const TriVertex& c = v[static_cast<std::size_t>(tri[2])];
        const double det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
        if (det == 0.0) continue;
        const double xmin = std::min({a.x, b.x, c.x}), xmax = std::max({a.x, b.x, c.x});
        const double ymin = std::min({a.y, b.y, c.y}), ymax = std::max({a.y, b.y, c.y});
        const arofcomplexM polygon{{a.x, a.y}, {b.x, b.y}, {c.x, c.y}};
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                if (out[i][j] != NoValue) continue;
                const complex p = grid[i][j];
                if (p.re < xmin || p.re > xmax || p.im < ymin || p.im > ymax) continue;
                const double wb = ((p.re - a.x) * (c.y - a.y) - (c.x - a.x) * (p.im - a.y)) / det;
                const double wc = ((b.x - a.x) * (p.im - a.y) - (p.re - a.x) * (b.y - a.y)) / det;
                const double wa = 1.0 - wb - wc;
                constexpr double onEdge = -1e-12;
                if (!PointInPolygon(p, polygon) && (wa < onEdge || wb < onEdge || wc < onEdge)) continue;
                out[i][j] = wa * a.z + wb * b.z + wc * c.z;
            }
    }
}

bool referenceAnyGap(const ararofdoubleM& v) {
    for (const auto& row : v)
        for (double x : row)
            if (x == NoValue) return true;
    return false;
}

void referenceGaps(const ararofcomplexM& grid, ararofdoubleM& v) {
    const int ni = static_cast<int>(v.size());
    while (referenceAnyGap(v)) {
        int level = 4;
        bool filledAny = false;
        while (level >= 1) {
            const ararofdoubleM c = v;
            bool filled = false;
            for (int i = 0; i < ni; ++i) {
                const int nj = static_cast<int>(v[i].size());
                for (int j = 0; j < nj; ++j) {
                    if (c[i][j] != NoValue) continue;
                    double sum = 0.0, weights = 0.0;
                    int found = 0;
                    const int steps[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                    for (const auto& s : steps) {
                        for (int a = i + s[0], b = j + s[1];
                             a >= 0 && a < ni && b >= 0 && b < static_cast<int>(c[a].size()); a += s[0], b += s[1]) {
                            if (c[a][b] == NoValue) continue;
                            const double d = std::hypot(grid[a][b].re - grid[i][j].re, grid[a][b].im - grid[i][j].im);
                            sum += c[a][b] / (d + 0.1);
                            weights += 1.0 / (d + 0.1);
                            ++found;
                            break;
                        }
                    }
                    if (found == level) {
                        v[i][j] = sum / weights;
                        filled = true;
                    }
                }
            }
            if (filled)
                filledAny = true;
            else
                --level;
        }
        if (!filledAny) break;
    }
}

ararofdoubleM referenceInterpolation(MeshState& mesh, const ararofcomplexM& grid) {
    ararofdoubleM out(grid.size());
    for (std::size_t i = 0; i < grid.size(); ++i) out[i].assign(grid[i].size(), NoValue);
    const bool topo = !mesh.TopoPoints.empty();
    if (topo) {
        delaunay::BuildTopoTriangulation(mesh);
        for (const float3d& p : mesh.TopoPoints)
            for (std::size_t i = 0; i < grid.size(); ++i)
                for (std::size_t j = 0; j < grid[i].size(); ++j) {
                    const double dx = grid[i][j].re - p.x, dy = grid[i][j].im - p.y;
                    if (dx * dx + dy * dy < 1e-4) out[i][j] = p.z;
                }
        delaunay::PointsAlongLine line;
        if (delaunay::AlongOneLine(mesh.TopoTriNext - 1, mesh.TopoTriVertices, line)) {
            // Every node takes the height at its foot on the line, from the points either side.
            for (std::size_t i = 0; i < grid.size(); ++i)
                for (std::size_t j = 0; j < grid[i].size(); ++j) {
                    if (out[i][j] != NoValue) continue;
                    const double at = (grid[i][j].re - line.x0) * line.dx + (grid[i][j].im - line.y0) * line.dy;
                    if (!std::isfinite(at)) continue;
                    const auto z = [&](std::size_t k) { return mesh.TopoTriVertices[line.order[k]].z; };
                    std::size_t k = 0;
                    while (k < line.along.size() && line.along[k] < at) ++k;
                    if (k == line.along.size())
                        out[i][j] = z(k - 1);
                    else if (k == 0 || line.along[k] == at)
                        out[i][j] = z(k);
                    else
                        out[i][j] = z(k - 1) + (z(k) - z(k - 1)) * ((at - line.along[k - 1]) / (line.along[k] - line.along[k - 1]));
                }
        } else {
            referenceTriangles(mesh.TopoTriVertices, mesh.TopoTriangles, mesh.TopoTriCount, grid, out);
        }
    } else {
        delaunay::BuildElectrodeTriangulation(mesh);
        referenceTriangles(mesh.ElectrodeTriVertices, mesh.ElectrodeTriangles, mesh.ElectrodeTriCount, grid, out);
    }
    bool any = false;
    for (const auto& row : out)
        for (double x : row) any = any || x != NoValue;
    if (!any)
        for (std::size_t i = 0; i < grid.size(); ++i)
            for (std::size_t j = 0; j < grid[i].size(); ++j) {
                if (!topo) {
                    out[i][j] = 0.0;
                    continue;
                }
                double sum = 0.0, weights = 0.0;
                for (const float3d& p : mesh.TopoPoints) {
                    const double d = std::hypot(grid[i][j].re - p.x, grid[i][j].im - p.y);
                    if (d == 0.0) {
                        sum = p.z;
                        weights = 1.0;
                        break;
                    }
                    sum += p.z / d;
                    weights += 1.0 / d;
                }
                out[i][j] = sum / weights;
            }
    referenceGaps(grid, out);
    return out;
}

// ---- layouts ----

using Points = std::vector<std::array<double, 2>>;

double surface(double x, double y) { return -(20.0 + 7.0 * std::sin(x / 13.0) * std::cos(y / 17.0) + 0.01 * x); }

/// A grid of ni x nj nodes at `step` from (x0, y0), its lines turned by `angle` (radians).
ararofcomplexM turnedGrid(int ni, int nj, double x0, double y0, double step, double angle) {
    ararofcomplexM g(static_cast<std::size_t>(ni), arofcomplexM(static_cast<std::size_t>(nj)));
    const double c = std::cos(angle), s = std::sin(angle);
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j) g[i][j] = {x0 + step * (i * c - j * s), y0 + step * (i * s + j * c)};
    return g;
}

struct Layout {
    std::string name;
    std::function<Points(std::mt19937_64&)> points;
    std::function<ararofcomplexM(std::mt19937_64&)> grid;
};

std::vector<Layout> layouts() {
    auto uniform = [](std::mt19937_64& rng, int n, double x0, double y0, double size) {
        std::uniform_real_distribution<double> u(0.0, size);
        Points p;
        for (int k = 0; k < n; ++k) p.push_back({x0 + u(rng), y0 + u(rng)});
        return p;
    };
    std::vector<Layout> list;
    // Scattered points inside a larger grid: the margins are gaps of every kind.
    list.push_back({"scattered", [=](std::mt19937_64& r) { return uniform(r, 150, 20, 30, 100); },
                    [](std::mt19937_64&) { return turnedGrid(31, 27, 0, 0, 5.0, 0.0); }});
    // Points at survey coordinates of millions of metres, grid turned by 30 degrees.
    list.push_back({"far and turned", [=](std::mt19937_64& r) { return uniform(r, 120, 400000, 5500000, 120); },
                    [](std::mt19937_64&) { return turnedGrid(28, 33, 400060, 5499980, 4.5, 0.5236); }});
    // Points on every third node of the grid: exact hits, and nodes a third of the way along
    // edges shared by two triangles, where the first triangle to reach them must win.
    list.push_back({"lattice", [](std::mt19937_64&) {
                        Points p;
                        for (int a = 0; a <= 10; ++a)
                            for (int b = 0; b <= 8; ++b) p.push_back({10.0 + 10.0 * a, 20.0 + 10.0 * b});
                        return p;
                    },
                    [](std::mt19937_64&) { return turnedGrid(40, 34, 0, 0, 10.0 / 3.0, 0.0); }});
    // Nodes far closer together than 0.01: many of them within reach of one point.
    list.push_back({"fine grid",
                    [=](std::mt19937_64& r) {
                        Points p = uniform(r, 12, 0.01, 0.01, 0.1);
                        for (const auto& c : Points{{-1, -1}, {1, -1}, {-1, 1}, {1, 1}}) p.push_back(c);
                        return p;
                    },
                    [](std::mt19937_64&) { return turnedGrid(31, 31, 0, 0, 0.004, 0.0); }});
    // The same lattice with the nodes a little off the points (within and beyond 0.01).
    list.push_back({"lattice near hits",
                    [](std::mt19937_64& r) {
                        std::uniform_real_distribution<double> off(-0.012, 0.012);
                        Points p;
                        for (int a = 0; a <= 6; ++a)
                            for (int b = 0; b <= 6; ++b) p.push_back({10.0 * a + off(r), 10.0 * b + off(r)});
                        return p;
                    },
                    [](std::mt19937_64&) { return turnedGrid(15, 15, -5, -5, 5.0, 0.0); }});
    // A few tight clusters far apart: long thin triangles between them.
    list.push_back({"clustered",
                    [=](std::mt19937_64& r) {
                        Points p;
                        for (const auto& c : Points{{10, 10}, {140, 25}, {60, 130}, {150, 150}}) {
                            const Points q = uniform(r, 25, c[0], c[1], 3.0);
                            p.insert(p.end(), q.begin(), q.end());
                        }
                        return p;
                    },
                    [](std::mt19937_64&) { return turnedGrid(34, 34, 0, 0, 5.0, 0.1); }});
    // Points on one slanted line: no triangle has area; with topography points every node from the
    // line, with electrodes every node 0.
    list.push_back({"collinear",
                    [](std::mt19937_64&) {
                        Points p;
                        for (int k = 0; k < 40; ++k) p.push_back({5.0 + 2.0 * k, 7.0 + 1.5 * k});
                        return p;
                    },
                    [](std::mt19937_64&) { return turnedGrid(12, 10, 0, 0, 8.0, 0.0); }});
    // A line of points with a few beside it: a thin strip of triangles, nearly all nodes gaps.
    list.push_back({"nearly collinear",
                    [=](std::mt19937_64& r) {
                        Points p;
                        for (int k = 0; k < 60; ++k) p.push_back({3.0 * k, 50.0 + 0.001 * (k % 3)});
                        const Points q = uniform(r, 3, 40, 48, 4);
                        p.insert(p.end(), q.begin(), q.end());
                        return p;
                    },
                    [](std::mt19937_64&) { return turnedGrid(40, 21, -10, 0, 5.0, 0.05); }});
    // Every node at a random place: the valued nodes lie scattered over the index space, so the
    // gap filling meets every count of neighbours and many rounds.
    list.push_back({"scrambled grid", [=](std::mt19937_64& r) { return uniform(r, 60, 50, 50, 100); },
                    [](std::mt19937_64& r) {
                        std::uniform_real_distribution<double> u(0.0, 200.0);
                        ararofcomplexM g(23, arofcomplexM(19));
                        for (auto& row : g)
                            for (complex& p : row) p = {u(r), u(r)};
                        return g;
                    }});
    // Rows of different lengths (a column walk stops at a short row) over a wavy grid.
    list.push_back({"ragged and wavy", [=](std::mt19937_64& r) { return uniform(r, 90, 20, 20, 90); },
                    [](std::mt19937_64& r) {
                        std::uniform_int_distribution<int> len(3, 30);
                        ararofcomplexM g(26);
                        for (std::size_t i = 0; i < g.size(); ++i) {
                            g[i].resize(static_cast<std::size_t>(len(r)));
                            for (std::size_t j = 0; j < g[i].size(); ++j)
                                g[i][j] = {5.0 * i + 12.0 * std::sin(j / 3.0), 5.0 * j + 12.0 * std::cos(i / 4.0)};
                        }
                        return g;
                    }});
    // Nodes without a place (NaN or infinite coordinates) in the margin.
    list.push_back({"nodes without a place", [=](std::mt19937_64& r) { return uniform(r, 50, 30, 30, 60); },
                    [](std::mt19937_64&) {
                        ararofcomplexM g = turnedGrid(25, 25, 0, 0, 5.0, 0.0);
                        g[0][3] = {std::nan(""), std::nan("")}; // passes every box test
                        g[12][0] = {std::nan(""), 10.0};
                        g[20][2] = {50.0, HUGE_VAL};
                        g[24][24] = {-HUGE_VAL, std::nan("")};
                        return g;
                    }});
    return list;
}

void expectSameBits(const ararofdoubleM& fast, const ararofdoubleM& reference, const std::string& what) {
    ASSERT_EQ(fast.size(), reference.size()) << what;
    for (std::size_t i = 0; i < fast.size(); ++i) {
        ASSERT_EQ(fast[i].size(), reference[i].size()) << what;
        for (std::size_t j = 0; j < fast[i].size(); ++j)
            ASSERT_EQ(std::bit_cast<std::uint64_t>(fast[i][j]), std::bit_cast<std::uint64_t>(reference[i][j]))
                << what << " node " << i << "," << j << ": " << fast[i][j] << " vs " << reference[i][j];
    }
}

// Fault guarded: the node cells or the kept neighbours of the gap filling change a single value.
TEST(TopographyInterpolationExact, SameValuesAsTheReference) {
    for (const Layout& layout : layouts())
        for (std::uint64_t seed = 1; seed <= 6; ++seed) {
            std::mt19937_64 rng(seed * 7919);
            const Points points = layout.points(rng);
            const ararofcomplexM grid = layout.grid(rng);
            for (const bool electrodes : {false, true}) {
                MeshState mesh;
                for (const auto& p : points) {
                    const double z = surface(p[0], p[1]);
                    if (electrodes) {
                        datump e;
                        e.x = p[0], e.y = p[1], e.z = z;
                        mesh.MeshElectrodes.push_back(e);
                    } else {
                        mesh.TopoPoints.push_back({p[0], p[1], z, 0, 0});
                    }
                }
                if (electrodes) mesh.MeshElectrodes[3].z = NoValue; // one electrode without a height
                MeshState copy = mesh;
                const std::string what = layout.name + (electrodes ? " electrodes" : " points") + " seed " +
                                         std::to_string(seed);
                expectSameBits(InterpolateTopography(mesh, grid, 0), referenceInterpolation(copy, grid), what);
                if (HasFatalFailure()) return;
            }
        }
}

// With many points and no node in a triangle (points along a strip a metre wide between two node
// lines; points far from the grid, where triangles exist but cover no node) every node takes the
// inverse-distance mean of all
// points through series: within a billionth of the plain sums' value, nodes without a place
// summed plainly, and the same bits on one processor and on four.
// Fault guarded: a far group's series cut short, a node of the fill left out, or the fill's
// result depending on the workers' share.
TEST(TopographyInterpolationExact, InverseDistanceFillOfManyPointsAsThePlainSums) {
    struct Case {
        std::string name;
        aroffloat3dM points;
        ararofcomplexM grid;
    };
    std::vector<Case> cases;
    std::mt19937_64 rng(4242);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    {
        Case c{"strip", {}, turnedGrid(40, 30, -20.0, -40.0, 12.0, 0.0)}; // node lines at y = -4 and 8
        for (int k = 0; k < 6000; ++k) {
            const double x = 0.1 * (k / 2), y = k % 2;
            c.points.push_back({x, y, -(80.0 + 5.0 * std::sin(x / 30.0) + y), 0, 0});
        }
        cases.push_back(c);
    }
    {
        Case c{"far away", {}, turnedGrid(30, 30, 400000.0, 6000000.0, 5.0, 0.0)};
        for (int k = 0; k < 4000; ++k) {
            const double x = 420000.0 + 1000.0 * u(rng), y = 6010000.0 + 1000.0 * u(rng);
            c.points.push_back({x, y, surface(x, y), 0, 0});
        }
        c.grid[3][4] = {std::nan(""), 6000010.0};
        c.grid[7][7] = {HUGE_VAL, 6000010.0};
        cases.push_back(c);
    }
    LdlSolver four(4);
    four.StartLdlThreads();
    for (const Case& c : cases) {
        MeshState mesh;
        mesh.TopoPoints = c.points;
        MeshState copy = mesh, pooled = mesh;
        const ararofdoubleM fast = InterpolateTopography(mesh, c.grid, 0);
        const ararofdoubleM reference = referenceInterpolation(copy, c.grid);
        const ararofdoubleM shared = InterpolateTopography(pooled, c.grid, 0, {false, &four});
        ASSERT_EQ(fast.size(), reference.size());
        for (std::size_t i = 0; i < fast.size(); ++i)
            for (std::size_t j = 0; j < fast[i].size(); ++j) {
                const double r = reference[i][j];
                if (std::isnan(r)) {
                    EXPECT_TRUE(std::isnan(fast[i][j])) << c.name << " node " << i << "," << j;
                } else {
                    EXPECT_NEAR(fast[i][j], r, 1e-9 * (1.0 + std::fabs(r))) << c.name << " node " << i << "," << j;
                }
                EXPECT_EQ(std::bit_cast<std::uint64_t>(shared[i][j]), std::bit_cast<std::uint64_t>(fast[i][j]))
                    << c.name << " node " << i << "," << j;
            }
    }
}

} // namespace
} // namespace qv
