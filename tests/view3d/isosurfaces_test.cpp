// Checks the isosurfaces against fields whose surfaces are known: a linear field (every vertex on
// its plane), a radial field (a closed sphere of the right radius and area), and the walk's
// edge cases: nudged corner values, corner nodes, blanked cells, values outside the model,
// smoothing and node means on logarithmic scales with non-positive cells.
#include "view3d/isosurfaces.h"

#include "tests/view3d/view3d_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace qv {
namespace {

template <class F> void setNodeValues(arararoffloat3dM& nodes, F f) {
    for (auto& plane : nodes)
        for (auto& column : plane)
            for (float3d& n : column) n.w = f(n.x, n.y, n.z);
}

arofdoubleM evenAxis(int n) {
    arofdoubleM a(n);
    for (int q = 0; q < n; ++q) a[q] = q;
    return a;
}

// Triangles of the surface: each polygon as a fan (0, 1, 2), (2, 3, 0).
std::vector<std::array<tpoint3d, 3>> triangles(const arartpoint3d& surface) {
    std::vector<std::array<tpoint3d, 3>> t;
    for (const artpoint3d& p : surface) {
        EXPECT_TRUE(p.size() == 3 || p.size() == 4) << p.size();
        if (p.size() >= 3) t.push_back({p[0], p[1], p[2]});
        if (p.size() == 4) t.push_back({p[2], p[3], p[0]});
    }
    return t;
}

double triangleArea(const std::array<tpoint3d, 3>& t) {
    const double ux = t[1].x - t[0].x, uy = t[1].y - t[0].y, uz = t[1].z - t[0].z;
    const double vx = t[2].x - t[0].x, vy = t[2].y - t[0].y, vz = t[2].z - t[0].z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return 0.5 * std::sqrt(cx * cx + cy * cy + cz * cz);
}

TEST(IsosurfaceTest, LinearFieldPutsEveryVertexOnItsPlane) {
    arararoffloat3dM nodes = test::regularNodes({0.0, 1.0, 2.5, 3.0, 5.0}, {-2.0, 0.0, 0.5, 4.0},
                                                {0.0, 0.7, 1.5, 3.0, 3.2, 6.0});
    const double a = 0.3, b = -0.7, c = 1.1;
    setNodeValues(nodes, [&](double x, double y, double z) { return a * x + b * y + c * z; });
    for (double v : {0.1, 1.234, 3.0, 5.5}) {
        arartpoint3d surface;
        BuildIsosurface(nodes, {}, surface, v);
        ASSERT_FALSE(surface.empty()) << v;
        for (const artpoint3d& polygon : surface)
            for (const tpoint3d& p : polygon) EXPECT_NEAR(a * p.x + b * p.y + c * p.z, v, 1e-12);
    }
}

TEST(IsosurfaceTest, RadialFieldGivesAClosedSphereOfTheRightSizeAndArea) {
    arararoffloat3dM nodes = test::regularNodes(evenAxis(25), evenAxis(25), evenAxis(25));
    setNodeValues(nodes, [](double x, double y, double z) {
        return std::sqrt((x - 12) * (x - 12) + (y - 12) * (y - 12) + (z - 12) * (z - 12));
    });
    constexpr double R = 8.0;
    arartpoint3d surface;
    BuildIsosurface(nodes, {}, surface, R);
    const auto tris = triangles(surface);
    ASSERT_FALSE(tris.empty());

    double area = 0.0, worst = 0.0;
    using Key = std::tuple<long long, long long, long long>;
    auto key = [](const tpoint3d& p) {
        return Key{std::llround(p.x * 1e9), std::llround(p.y * 1e9), std::llround(p.z * 1e9)};
    };
    std::map<std::pair<Key, Key>, int> edges;
    for (const auto& t : tris) {
        area += triangleArea(t);
        for (int e = 0; e < 3; ++e) {
            const tpoint3d& p = t[e];
            worst = std::max(worst, std::abs(std::hypot(p.x - 12, p.y - 12, p.z - 12) - R));
            Key k0 = key(t[e]), k1 = key(t[(e + 1) % 3]);
            if (k1 < k0) std::swap(k0, k1);
            ++edges[{k0, k1}];
        }
    }
    EXPECT_LT(worst, 0.05);
    EXPECT_NEAR(area, 4.0 * std::numbers::pi * R * R, 0.01 * 4.0 * std::numbers::pi * R * R);
    int open = 0;
    for (const auto& [edge, count] : edges)
        if (count != 2) ++open;
    EXPECT_EQ(open, 0) << "of " << edges.size() << " edges";
}

std::array<IsoCorner, 8> unitCell(const std::array<double, 8>& values) {
    // Corner order (di, dj, dk): 000, 001, 101, 100, 010, 011, 111, 110.
    static constexpr int Offsets[8][3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0},
                                          {0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}};
    std::array<IsoCorner, 8> c;
    for (int q = 0; q < 8; ++q)
        c[q] = {double(Offsets[q][0]), double(Offsets[q][1]), double(Offsets[q][2]), values[q]};
    return c;
}

TEST(IsosurfaceTest, CellPolygonsAndTheirEdgeCases) {
    arartpoint3d out;
    // All corners below, all above: nothing.
    TetraIsoPolygons(unitCell({1, 1, 1, 1, 1, 1, 1, 1}), out, 2.0);
    EXPECT_TRUE(out.empty());
    TetraIsoPolygons(unitCell({3, 3, 3, 3, 3, 3, 3, 3}), out, 2.0);
    EXPECT_TRUE(out.empty());

    // One corner above: at most one polygon per tetrahedron, 3 or 4 points each.
    TetraIsoPolygons(unitCell({5, 1, 1, 1, 1, 1, 1, 1}), out, 2.0);
    ASSERT_FALSE(out.empty());
    EXPECT_LE(out.size(), 6u);
    for (const artpoint3d& p : out) EXPECT_TRUE(p.size() == 3 || p.size() == 4);

    // A corner value equal to v is moved off it: no point on that corner.
    TetraIsoPolygons(unitCell({2, 1, 1, 1, 3, 3, 3, 3}), out, 2.0);
    ASSERT_FALSE(out.empty());
    for (const artpoint3d& p : out)
        for (const tpoint3d& q : p) EXPECT_FALSE(q.x == 0.0 && q.y == 0.0 && q.z == 0.0);
    // ... except a corner of value 0, which stays 0.
    TetraIsoPolygons(unitCell({0, -1, -1, -1, 1, 1, 1, 1}), out, 0.0);
    EXPECT_FALSE(out.empty());
}

TEST(IsosurfaceTest, CellsAreNumberedFromTheLastAndBlankedCellsTakeNoNumber) {
    arararoffloat3dM nodes = test::regularNodes(evenAxis(3), evenAxis(2), evenAxis(2)); // cells 2 x 1 x 1
    setNodeValues(nodes, [](double, double, double z) { return z; });
    arartpoint3d surface;
    BuildIsosurface(nodes, {}, surface, 0.5);
    ASSERT_FALSE(surface.empty());
    // Cell i = 1 is visited first (number 0), then i = 0 (number 1).
    for (const artpoint3d& p : surface) {
        double cx = 0.0;
        for (const tpoint3d& q : p) cx += q.x / p.size();
        EXPECT_EQ(p[0].w, cx > 1.0 ? 0.0 : 1.0);
    }
    arararofboolM mask{{{true}}, {{false}}}; // cell i = 0 blanked
    IsoBlanking blanking{&mask, true};
    BuildIsosurface(nodes, blanking, surface, 0.5);
    ASSERT_FALSE(surface.empty());
    for (const artpoint3d& p : surface)
        for (const tpoint3d& q : p) EXPECT_GE(q.x, 1.0);
    // Blanking off: the mask is ignored.
    blanking.active = false;
    arartpoint3d all;
    BuildIsosurface(nodes, blanking, all, 0.5);
    EXPECT_GT(all.size(), surface.size());
}

TEST(IsosurfaceTest, ValuesOutsideTheModelGiveNoSurface) {
    arararoffloat3dM nodes = test::regularNodes(evenAxis(4), evenAxis(4), evenAxis(4));
    setNodeValues(nodes, [](double x, double y, double z) { return x + y + z; }); // 0 .. 9
    arartpoint3d surface{{tpoint3d{}}};
    BuildIsosurface(nodes, {}, surface, 10.0);
    EXPECT_TRUE(surface.empty());
    BuildIsosurface(nodes, {}, surface, -1.0);
    EXPECT_TRUE(surface.empty());
}

TEST(IsosurfaceTest, NodeValuesAreCellMeansThenSmoothed) {
    arararoffloat3dM nodes = test::regularNodes(evenAxis(3), evenAxis(2), evenAxis(2)); // 2 x 1 x 1 cells
    const arararofdoubleM cells{{{10.0}}, {{1000.0}}};
    ComputeNodeValues(nodes, cells, false, 0);
    EXPECT_DOUBLE_EQ(nodes[0][0][0].w, 10.0);   // a corner node takes its one cell
    EXPECT_DOUBLE_EQ(nodes[2][1][1].w, 1000.0);
    EXPECT_DOUBLE_EQ(nodes[1][0][0].w, 505.0);  // between the two cells
    ComputeNodeValues(nodes, cells, true, 0);
    EXPECT_NEAR(nodes[1][0][0].w, 100.0, 1e-9); // geometric
    // A non-positive cell on a logarithmic scale: the arithmetic mean there, not NaN.
    ComputeNodeValues(nodes, arararofdoubleM{{{-10.0}}, {{30.0}}}, true, 0);
    EXPECT_DOUBLE_EQ(nodes[1][0][0].w, 10.0);
    // One pass: the node and its six clamped neighbours. Node (0,0,0): itself 10, i-1 -> itself
    // (10), i+1 -> 505, j-1, j+1 (clamped to 1: 10), k-1, k+1: 10, 10, 10 and 10.
    ComputeNodeValues(nodes, cells, false, 1);
    EXPECT_NEAR(nodes[0][0][0].w, (6 * 10.0 + 505.0) / 7.0, 1e-12);
    // Shapes that disagree leave the nodes alone.
    nodes[0][0][0].w = -7.0;
    ComputeNodeValues(nodes, arararofdoubleM{{{1.0}}}, false, 0);
    EXPECT_EQ(nodes[0][0][0].w, -7.0);
}

TEST(IsosurfaceTest, BuildIsosurfacesBuildsTheShownSurfacesOnly) {
    ModelState model;
    model.ModelNodes = test::regularNodes(evenAxis(4), evenAxis(4), evenAxis(4));
    model.ParamModel[0] = test::cellModel(3, 3, 3, [](int i, int, int) { return 10.0 + 10.0 * i; });
    model.ParamIsLog[0] = 0;
    model.CurParam = 0;
    View3DState view;
    view.IsoValues = {20.0, 25.0, 1e6};
    view.IsoShown = {1, 0, 1};
    view.IsoSurfaces[1] = {artpoint3d{tpoint3d{}}}; // not shown: kept
    view.IsoSmoothness = 0;
    BuildIsosurfaces(model, view);
    EXPECT_FALSE(view.IsoSurfaces[0].empty());
    EXPECT_EQ(view.IsoSurfaces[1].size(), 1u);
    EXPECT_TRUE(view.IsoSurfaces[2].empty());
}

} // namespace
} // namespace qv
