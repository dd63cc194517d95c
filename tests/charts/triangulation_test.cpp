// Guards the triangulation against non-Delaunay triangles, broken neighbour links, NaN geometry
// from degenerate point sets, wrong grid diagonals and hull trimming that removes too much or too little.
#include "charts/triangulation.h"
#include "chart_test_util.h"
#include "core/point_in_polygon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace qv {
namespace {

using test::makePoints;

// Builds small point sets, triangulates them and checks the resulting mesh by its geometry and its
// links. Apart from the grid and circumcircle cases, a test calls Triangulate to fill in the
// corners, then BuildAdjacency to set neighbours, borders and Removed marks; link checks make
// sense only after that. The grid case gets a linked mesh from BuildGridTriangles in one call.
// Points and triangles are numbered from 1, so 0 in Nb means no neighbour. Removed triangles keep
// their numbers, which is why the helpers walk up to TriangleCount and skip them.
int countBorders(const TriangleMesh& mesh) {
    int n = 0;
    for (int j = 1; j <= mesh.TriangleCount; ++j)
        if (!mesh.tri(j).Removed)
            for (int e = 0; e < 3; ++e) n += mesh.tri(j).Border[e];
    return n;
}

// Links are mutual, name the right edge, join the same two points, and borders are missing links.
void expectConsistentLinks(const TriangleMesh& mesh) {
    for (int j = 1; j <= mesh.TriangleCount; ++j) {
        const Triangle& t = mesh.tri(j);
        if (t.Removed) continue;
        for (int e = 0; e < 3; ++e) {
            EXPECT_EQ(t.Border[e], t.Nb[e] == 0 ? 1 : 0) << "triangle " << j << " edge " << e;
            if (t.Nb[e] == 0) continue;
            const Triangle& u = mesh.tri(t.Nb[e]);
            // k indexes the neighbour's three edges below, so a bad value has to stop the helper
            // here; ASSERT returns from this function only, and the calling test goes on.
            ASSERT_LE(t.NbEdge[e], 2);
            const int k = t.NbEdge[e];
            EXPECT_FALSE(u.Removed);
            EXPECT_EQ(u.Nb[k], j);
            EXPECT_EQ(u.NbEdge[k], e);
            // Edge e runs from P[e] to P[(e + 1) % 3], so edge 2 joins P[2] back to P[0]. Sets are
            // compared because two triangles wound the same way pass along their shared edge in
            // opposite directions.
            const std::set<int> mine{t.P[e], t.P[(e + 1) % 3]}, theirs{u.P[k], u.P[(k + 1) % 3]};
            EXPECT_EQ(mine, theirs);
        }
    }
}

// Twice the signed area: negative for clockwise corners with y pointing up, zero for collinear
// ones. For (0,0), (0,1), (1,0) it gives 0 * 0 - 1 * 1 = -1.
double orientation(const ar3d& p, const Triangle& t) {
    const auto& a = p[t.P[0]];
    const auto& b = p[t.P[1]];
    const auto& c = p[t.P[2]];
    return (b.X - a.X) * (c.Y - a.Y) - (b.Y - a.Y) * (c.X - a.X);
}

TEST(Triangulation, SquareGivesTwoTrianglesWithFourBorders) {
    ar3d pts = makePoints({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    TriangleMesh mesh;
    ASSERT_EQ(Triangulate(pts, 4, mesh), 2);
    BuildAdjacency(mesh, mesh.TriangleCount, pts, HullTrimSettings{0, 100, 100});
    EXPECT_EQ(countBorders(mesh), 4);
    EXPECT_FALSE(mesh.tri(1).Removed);
    EXPECT_FALSE(mesh.tri(2).Removed);
    expectConsistentLinks(mesh);
}

TEST(Triangulation, RandomPointsAreDelaunayAndClockwise) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<DPoint> xy;
    for (int i = 0; i < 300; ++i) xy.push_back({u(rng), u(rng)});
    // The corners fix the hull to four points and make both coordinate ranges exactly 1, which the
    // triangle count and the circle test below rely on.
    xy.push_back({0, 0});
    xy.push_back({1, 0});
    xy.push_back({0, 1});
    xy.push_back({1, 1});
    ar3d pts = makePoints(xy);
    const int n = static_cast<int>(xy.size());
    TriangleMesh mesh;
    const int count = Triangulate(pts, n, mesh);
    // A full triangulation of the unit square with 4 hull corners has 2n - 4 - 2 triangles; the
    // finite enclosing triangle may cost a few slivers on the outline, never more.
    EXPECT_LE(count, 2 * n - 6);
    // With n = 304 the full count is 602, so anything from 582 to 602 passes.
    EXPECT_GE(count, 2 * n - 6 - 20);
    // The x and y ranges are both 1, so the stretched frame of the insertion is the plain frame.
    for (int j = 1; j <= count; ++j) {
        const Triangle& t = mesh.tri(j);
        EXPECT_LT(orientation(pts, t), 0.0) << "triangle " << j << " is not clockwise";
        const auto& a = pts[t.P[0]];
        const auto& b = pts[t.P[1]];
        const auto& c = pts[t.P[2]];
        // Circumcentre from the perpendicular-bisector equations (independent of CircumCircle).
        const double d = 2.0 * (a.X * (b.Y - c.Y) + b.X * (c.Y - a.Y) + c.X * (a.Y - b.Y));
        const double a2 = a.X * a.X + a.Y * a.Y, b2 = b.X * b.X + b.Y * b.Y, c2 = c.X * c.X + c.Y * c.Y;
        const double xc = (a2 * (b.Y - c.Y) + b2 * (c.Y - a.Y) + c2 * (a.Y - b.Y)) / d;
        const double yc = (a2 * (c.X - b.X) + b2 * (a.X - c.X) + c2 * (b.X - a.X)) / d;
        const double r = std::hypot(a.X - xc, a.Y - yc);
        for (int i = 1; i <= n; ++i) {
            if (i == t.P[0] || i == t.P[1] || i == t.P[2]) continue;
            EXPECT_GE(std::hypot(pts[i].X - xc, pts[i].Y - yc), r * (1.0 - 1e-9))
                << "point " << i << " inside the circumcircle of triangle " << j;
        }
    }
    BuildAdjacency(mesh, count, pts, HullTrimSettings{});
    expectConsistentLinks(mesh);
}

TEST(Triangulation, DegeneratePointSetsGiveNoTriangles) {
    struct Case {
        const char* name;
        std::vector<DPoint> xy;
    } cases[] = {
        {"none", {}},
        {"one", {{1, 1}}},
        {"two", {{0, 0}, {1, 1}}},
        {"horizontal line", {{0, 2}, {1, 2}, {2, 2}, {5, 2}}},
        {"vertical line", {{3, 0}, {3, 1}, {3, 4}}},
        {"diagonal line", {{0, 0}, {1, 1}, {2, 2}, {3.5, 3.5}, {10, 10}}},
        {"one point repeated", {{1, 2}, {1, 2}, {1, 2}, {1, 2}}},
        {"two points repeated", {{0, 0}, {1, 1}, {0, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        ar3d pts = makePoints(c.xy);
        TriangleMesh mesh;
        EXPECT_EQ(Triangulate(pts, static_cast<int>(c.xy.size()), mesh), 0) << c.name;
        EXPECT_EQ(mesh.TriangleCount, 0) << c.name;
        BuildAdjacency(mesh, mesh.TriangleCount, pts, HullTrimSettings{0, 10, 10});
        EXPECT_EQ(mesh.TriangleCount, 0) << c.name;
    }
}

TEST(Triangulation, DuplicatesAreSkippedWithoutNaN) {
    const std::vector<DPoint> base = {{0, 0}, {2, 0}, {2, 1}, {0, 1}, {1, 0.5}};
    std::vector<DPoint> doubled = base;
    // These become points 6 and 7, copies of points 3 and 5. Corners numbered at most 5 below thus
    // prove that the first occurrence is used and the copy is dropped.
    doubled.push_back({2, 1});
    doubled.push_back({1, 0.5});
    ar3d a = makePoints(base), b = makePoints(doubled);
    TriangleMesh ma, mb;
    const int ca = Triangulate(a, static_cast<int>(base.size()), ma);
    ASSERT_EQ(Triangulate(b, static_cast<int>(doubled.size()), mb), ca);
    BuildAdjacency(mb, mb.TriangleCount, b, HullTrimSettings{0, 100, 100});
    for (int j = 1; j <= mb.TriangleCount; ++j) {
        const Triangle& t = mb.tri(j);
        EXPECT_NE(t.P[0], t.P[1]);
        EXPECT_NE(t.P[1], t.P[2]);
        EXPECT_NE(t.P[0], t.P[2]);
        EXPECT_LE(t.P[0], 5);
        EXPECT_LE(t.P[1], 5);
        EXPECT_LE(t.P[2], 5);
        EXPECT_LT(orientation(b, t), 0.0);
    }
    expectConsistentLinks(mb);
}

TEST(Triangulation, GridOfThreeByThreeNodes) {
    ararofcomplexM nodes(3, arofcomplexM(3));
    ararofdoubleM values(3, arofdoubleM(3));
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            nodes[r][c] = {double(c), double(r)};
            values[r][c] = r * 3 + c;
        }
    ar3d pts;
    int pointCount = 0;
    TriangleMesh mesh;
    BuildGridTriangles(nodes, values, true, pts, pointCount, mesh);
    ASSERT_EQ(mesh.TriangleCount, 8);
    EXPECT_EQ(pointCount, 10);
    EXPECT_EQ(pts[5].Value, 4.0);
    EXPECT_EQ(pts[5].Text, "4");
    EXPECT_FALSE(pts[5].Flag);
    // Point 4 is node (1, 0) on the left edge, point 5 the only interior node; Flag tells them
    // apart.
    EXPECT_TRUE(pts[4].Flag);
    auto has = [](const Triangle& t, int p) { return t.P[0] == p || t.P[1] == p || t.P[2] == p; };
    // Cells in row order; node (r, c) is point 3r + c + 1.
    struct Cell {
        // first is the lower of the cell's two consecutive triangle numbers; both triangles must
        // contain both ends of the diagonal. The four diagonals all meet in the centre node 5, so
        // their direction alternates from cell to cell.
        int first, diagA, diagB;
    } cells[] = {{1, 1, 5}, {3, 3, 5}, {5, 5, 7}, {7, 5, 9}};
    for (const auto& cell : cells)
        for (int k = 0; k < 2; ++k) {
            const Triangle& t = mesh.tri(cell.first + k);
            EXPECT_TRUE(has(t, cell.diagA) && has(t, cell.diagB)) << "triangle " << cell.first + k;
        }
    // Of the 24 triangle sides, 16 belong to the eight inner edges, each counted twice, which
    // leaves the eight on the outline.
    EXPECT_EQ(countBorders(mesh), 8);
    expectConsistentLinks(mesh);
}

// A band of two rows with a ragged lower edge: two lone points far apart at the bottom make the
// triangulation bridge the notch between them with long thin triangles.
std::vector<DPoint> notchedSection() {
    std::vector<DPoint> xy;
    for (int row = 0; row < 2; ++row)
        for (int x = 0; x <= 10; ++x) xy.push_back({double(x), -double(row)});
    xy.push_back({0, -1.5});
    xy.push_back({10, -1.5});
    return xy;
}

bool coveredAt(const TriangleMesh& mesh, const ar3d& pts, double x, double y) {
    for (int j = 1; j <= mesh.TriangleCount; ++j) {
        const Triangle& t = mesh.tri(j);
        if (t.Removed) continue;
        arofcomplexM poly;
        for (int k = 0; k < 3; ++k) poly.push_back({pts[t.P[k]].X, pts[t.P[k]].Y});
        if (PointInPolygon({x, y}, poly)) return true;
    }
    return false;
}

TEST(HullTrimming, RemovesTrianglesBridgingANotchAndKeepsTheRest) {
    const auto xy = notchedSection();
    ar3d pts = makePoints(xy);
    TriangleMesh kept, trimmed;
    const int n = static_cast<int>(xy.size());
    // BuildAdjacency marks triangles in the mesh it is given, so each trim setting needs its own
    // triangulation of the same points.
    Triangulate(pts, n, kept);
    Triangulate(pts, n, trimmed);
    // Ten cells between the two rows account for 20 triangles; more than that means the lone lower
    // points are joined on too.
    ASSERT_GT(kept.TriangleCount, 20);
    // A first setting of -1 removes nothing, as the loop below confirms; 0 lets the trimming run.
    BuildAdjacency(kept, kept.TriangleCount, pts, HullTrimSettings{-1, 400, 100});
    BuildAdjacency(trimmed, trimmed.TriangleCount, pts, HullTrimSettings{0, 400, 100});

    // Without trimming the notch below the middle is bridged; with it the notch is open.
    EXPECT_TRUE(coveredAt(kept, pts, 5.0, -1.3));
    EXPECT_FALSE(coveredAt(trimmed, pts, 5.0, -1.3));
    for (int j = 1; j <= kept.TriangleCount; ++j) EXPECT_FALSE(kept.tri(j).Removed);
    // The rows themselves stay covered everywhere.
    for (double x = 0.25; x < 10; x += 0.5) EXPECT_TRUE(coveredAt(trimmed, pts, x, -0.5)) << x;
    expectConsistentLinks(trimmed);
    int removed = 0;
    for (int j = 1; j <= trimmed.TriangleCount; ++j) removed += trimmed.tri(j).Removed;
    EXPECT_GT(removed, 1) << "the neighbours of the first sliver are examined and removed too";
}

TEST(Triangulation, CircumCircleOfAFlatTriangleContainsEverything) {
    // The 7 is a marker: a flat triangle has no centre to report, and xc still being 7 afterwards
    // shows that it was left untouched.
    double xc = 7, yc = 8, r2 = 0;
    EXPECT_TRUE(CircumCircle(100, 100, 0, 1, 1, 1, 2, 1, xc, yc, r2));
    EXPECT_EQ(r2, 123456789.0);
    EXPECT_EQ(xc, 7);
    // A right triangle has its circumcentre in the middle of the hypotenuse, here (1, 1), with
    // squared radius 1 + 1 = 2. The result r2 is that square, not the radius.
    EXPECT_TRUE(CircumCircle(1, 1, 0, 0, 2, 0, 0, 2, xc, yc, r2));
    EXPECT_DOUBLE_EQ(xc, 1);
    EXPECT_DOUBLE_EQ(yc, 1);
    EXPECT_DOUBLE_EQ(r2, 2);
    EXPECT_TRUE(CircumCircle(2, 2, 0, 0, 2, 0, 0, 2, xc, yc, r2)) << "a point on the circle counts as inside";
    // 1.1 * 1.1 + 1 * 1 = 2.21 exceeds 2, so this point is outside.
    EXPECT_FALSE(CircumCircle(2.1, 2, 0, 0, 2, 0, 0, 2, xc, yc, r2));
}

} // namespace
} // namespace qv
