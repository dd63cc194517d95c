// Guards the Delaunay triangulation of electrodes and topography points: the small cases (square,
// collinear points, too few points), the empty-circumcircle property and full coverage of the
// convex hull on seeded random points, growth past the first capacity, and that an unchanged
// electrode set keeps its triangles while a moved electrode rebuilds them.
#include "meshui/delaunay.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

arver vertices(const std::vector<std::array<double, 2>>& xy) {
    arver v(1);
    for (const auto& p : xy) v.push_back({p[0], p[1], 0.0});
    return v;
}

double cross(const TriVertex& o, const TriVertex& a, const TriVertex& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

/// Twice the signed area of (a, b, c), in long double.
long double crossLong(const TriVertex& a, const TriVertex& b, const TriVertex& c) {
    return (static_cast<long double>(b.x) - a.x) * (static_cast<long double>(c.y) - a.y) -
           (static_cast<long double>(b.y) - a.y) * (static_cast<long double>(c.x) - a.x);
}

/// 1 when d lies inside the circle through the counter-clockwise a, b, c by more than the rounding
/// of the long double determinant, 0 otherwise.
int inCircleLong(const TriVertex& a, const TriVertex& b, const TriVertex& c, const TriVertex& d) {
    using L = long double;
    const L adx = L(a.x) - d.x, ady = L(a.y) - d.y, bdx = L(b.x) - d.x, bdy = L(b.y) - d.y, cdx = L(c.x) - d.x,
            cdy = L(c.y) - d.y;
    const L al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy, cl = cdx * cdx + cdy * cdy;
    const L det = al * (bdx * cdy - cdx * bdy) + bl * (cdx * ady - adx * cdy) + cl * (adx * bdy - bdx * ady);
    const L size = al * (std::fabs(bdx * cdy) + std::fabs(cdx * bdy)) + bl * (std::fabs(cdx * ady) + std::fabs(adx * cdy)) +
                   cl * (std::fabs(adx * bdy) + std::fabs(bdx * ady));
    return det > 1e-15L * size ? 1 : 0;
}

/// Area of the convex hull of vertices 1..n (monotone chain; long double, relative to a corner, so
/// that a hull a micrometre wide at survey coordinates keeps its digits).
/// The convex hull of vertices 1..n, closed (the first corner again at the end); with `edgePoints`
/// the points on its sides are corners too.
std::vector<TriVertex> hull(const arver& v, int n, bool edgePoints = false) {
    std::vector<TriVertex> p(v.begin() + 1, v.begin() + 1 + n);
    std::sort(p.begin(), p.end(), [](const TriVertex& a, const TriVertex& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<TriVertex> h(2 * p.size());
    const auto turnsBack = [&](const TriVertex& a, const TriVertex& b, const TriVertex& c) {
        const long double t = crossLong(a, b, c);
        return edgePoints ? t < 0 : t <= 0;
    };
    std::size_t k = 0;
    for (std::size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turnsBack(h[k - 2], h[k - 1], p[i])) --k;
        h[k++] = p[i];
    }
    for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turnsBack(h[k - 2], h[k - 1], p[i - 1])) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k);
    return h;
}

/// Area of the convex hull of vertices 1..n (long double, relative to a corner, so that a hull a
/// micrometre wide at survey coordinates keeps its digits).
double hullArea(const arver& v, int n) {
    const std::vector<TriVertex> h = hull(v, n);
    long double area = 0.0L;
    for (std::size_t i = 1; i + 1 < h.size(); ++i) area += crossLong(h[0], h[i], h[i + 1]);
    return static_cast<double>(std::fabs(area) / 2.0L);
}

TEST(Delaunay, SmallCases) {
    struct Case {
        const char* name;
        std::vector<std::array<double, 2>> points;
        int triangles;
    };
    const Case cases[] = {
        {"square", {{0, 0}, {10, 0}, {10, 10}, {0, 10}}, 2},
        {"collinear, equal y", {{0, 5}, {3, 5}, {9, 5}}, 0},
        {"two points", {{0, 0}, {1, 1}}, 0},
        {"triangle", {{0, 0}, {4, 0}, {1, 3}}, 1},
        {"square and centre", {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {5, 5}}, 4},
    };
    for (const Case& c : cases) {
        arver v = vertices(c.points);
        artr t;
        const int n = static_cast<int>(c.points.size());
        EXPECT_EQ(delaunay::Triangulate(n, v, t), c.triangles) << c.name;
        EXPECT_EQ(static_cast<int>(t.size()) - 1, c.triangles) << c.name;
        for (std::size_t k = 1; k < t.size(); ++k)
            for (int e = 0; e < 3; ++e) {
                EXPECT_GE(t[k][e], 1);
                EXPECT_LE(t[k][e], n);
            }
    }
}

TEST(Delaunay, CircumCircleOfARightTriangle) {
    double xc = 0, yc = 0, r2 = 0;
    EXPECT_TRUE(delaunay::CircumCircle(1, 1, 0, 0, 2, 0, 0, 2, xc, yc, r2));
    EXPECT_DOUBLE_EQ(xc, 1.0);
    EXPECT_DOUBLE_EQ(yc, 1.0);
    EXPECT_DOUBLE_EQ(r2, 2.0);
    EXPECT_TRUE(delaunay::CircumCircle(2, 2, 0, 0, 2, 0, 0, 2, xc, yc, r2)); // on the circle
    EXPECT_FALSE(delaunay::CircumCircle(2.1, 2.1, 0, 0, 2, 0, 0, 2, xc, yc, r2));
    EXPECT_FALSE(delaunay::CircumCircle(1, 1, 0, 3, 2, 3, 5, 3, xc, yc, r2)); // one horizontal line
    EXPECT_EQ(r2, NoValue);
}

// 2,000 points (and 5,000, past the first capacity of the triangle arrays): no point lies inside
// any triangle's circumcircle, no triangle is flat, and the triangles do not overlap and fill the
// convex hull but for thin slivers along it (the super-triangle, two extents out, takes the
// triangles whose circumcircles reach its corners).
TEST(Delaunay, EmptyCircumcirclesOnSeededPoints) {
    for (const int n : {2000, 5000}) {
        std::mt19937_64 rng(36 + n);
        std::uniform_real_distribution<double> u(0.0, 1000.0);
        arver v(1);
        for (int k = 0; k < n; ++k) v.push_back({500000.0 + u(rng), 6000000.0 + u(rng), 0.0});
        const arver input = v;
        artr t;
        const int count = delaunay::Triangulate(n, v, t);
        ASSERT_GT(count, n);
        double area = 0.0;
        int violations = 0;
        for (int k = 1; k <= count; ++k) {
            const TriVertex &a = input[t[k][0]], &b = input[t[k][1]], &c = input[t[k][2]];
            const double signedArea = cross(a, b, c) / 2.0;
            EXPECT_GT(std::fabs(signedArea), 1e-9);
            area += std::fabs(signedArea);
            // Circumcentre relative to a (exact formula, independent of the code's slopes).
            const double bx = b.x - a.x, by = b.y - a.y, cx = c.x - a.x, cy = c.y - a.y;
            const double d = 2.0 * (bx * cy - by * cx);
            const double ux = (cy * (bx * bx + by * by) - by * (cx * cx + cy * cy)) / d;
            const double uy = (bx * (cx * cx + cy * cy) - cx * (bx * bx + by * by)) / d;
            const double r2 = ux * ux + uy * uy;
            for (int p = 1; p <= n; ++p) {
                const double dx = input[p].x - a.x - ux, dy = input[p].y - a.y - uy;
                if (dx * dx + dy * dy < r2 * (1.0 - 1e-9)) ++violations;
            }
        }
        EXPECT_EQ(violations, 0) << n;
        const double hull = hullArea(input, n);
        EXPECT_LE(area, hull * (1.0 + 1e-9)) << n;
        EXPECT_GT(area, 0.98 * hull) << n;
    }
}

/// The triangulation as a plain array does it: every point tests every triangle not yet left
/// behind (circle right of it), a removed triangle replaced by the last, the hole's edges seen
/// once making triangles with the point; the triangles that keep no super-triangle corner, in
/// array order.
artr plainTriangulation(int n, arver v) {
    v.resize(static_cast<std::size_t>(n) + 4);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k + 1;
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return v[a].x < v[b].x; });
    double x0 = v[1].x, x1 = x0, y0 = v[1].y, y1 = y0;
    for (int k = 2; k <= n; ++k) x0 = std::min(x0, v[k].x), x1 = std::max(x1, v[k].x), y0 = std::min(y0, v[k].y), y1 = std::max(y1, v[k].y);
    const double dmax = std::max(x1 - x0, y1 - y0), xm = std::trunc((x1 + x0) / 2.0), ym = std::trunc((y1 + y0) / 2.0);
    v[n + 1] = {xm - 2.0 * dmax, ym - dmax, 0.0};
    v[n + 2] = {xm, ym + 2.0 * dmax, 0.0};
    v[n + 3] = {xm + 2.0 * dmax, ym - dmax, 0.0};
    struct Tri {
        int a, b, c;
        double xc = 0, yc = 0, r2 = NoValue;
        bool known = false, done = false;
    };
    std::vector<Tri> tri{{n + 1, n + 2, n + 3}};
    for (const int p : order) {
        const double xp = v[p].x, yp = v[p].y;
        std::vector<std::array<int, 2>> edges;
        for (std::size_t t = 0; t < tri.size();) {
            Tri& c = tri[t];
            if (c.done) {
                ++t;
                continue;
            }
            bool inside;
            if (!c.known) {
                inside = delaunay::CircumCircle(xp, yp, v[c.a].x, v[c.a].y, v[c.b].x, v[c.b].y, v[c.c].x, v[c.c].y, c.xc,
                                                c.yc, c.r2);
                c.known = c.r2 != NoValue;
            } else {
                inside = (xp - c.xc) * (xp - c.xc) + (yp - c.yc) * (yp - c.yc) <= c.r2;
            }
            if (c.known && c.xc + std::sqrt(c.r2) < xp) {
                c.done = true;
                ++t;
                continue;
            }
            if (!inside) {
                ++t;
                continue;
            }
            edges.push_back({c.a, c.b});
            edges.push_back({c.b, c.c});
            edges.push_back({c.c, c.a});
            tri[t] = tri.back();
            tri.pop_back();
        }
        std::vector<bool> gone(edges.size(), false);
        for (std::size_t j = 0; j < edges.size(); ++j)
            for (std::size_t k = j + 1; k < edges.size(); ++k)
                if (edges[j][0] == edges[k][1] && edges[j][1] == edges[k][0]) gone[j] = gone[k] = true;
        for (std::size_t j = 0; j < edges.size(); ++j)
            if (!gone[j]) tri.push_back({edges[j][0], edges[j][1], p});
    }
    artr out(1, {0, 0, 0, 0});
    for (const Tri& c : tri)
        if (c.a <= n && c.b <= n && c.c <= n) out.push_back({c.a, c.b, c.c, 0});
    return out;
}

// The triangulation is the plain array's to the triangle and to its place in the list (nodes on
// a shared edge take the first triangle): on scattered points, on grids whose every square has
// four points on one circle (lined up with the axes, turned, at 5 cm, at survey coordinates of
// millions of metres, listed row by row and column by column), on points along lines and on
// points with equal x.
// Fault guarded: a circle left untested although a later point lies in it, or the list kept in
// another order, changes a triangle or the value of a node on a shared edge.
TEST(Delaunay, SameTrianglesInTheSameOrderAsThePlainArray) {
    struct Case {
        std::string name;
        std::vector<std::array<double, 2>> points;
    };
    std::vector<Case> cases;
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    const auto grid = [](int ni, int nj, double x0, double y0, double step, double angle, bool rowsFirst) {
        std::vector<std::array<double, 2>> p;
        const double c = std::cos(angle), s = std::sin(angle);
        for (int a = 0; a < ni; ++a)
            for (int b = 0; b < nj; ++b) {
                const int i = rowsFirst ? b : a, j = rowsFirst ? a : b;
                p.push_back({x0 + step * (i * c - j * s), y0 + step * (i * s + j * c)});
            }
        return p;
    };
    {
        Case c{"scattered", {}};
        for (int k = 0; k < 3000; ++k) c.points.push_back({400000.0 + 1000.0 * u(rng), 6000000.0 + 1000.0 * u(rng)});
        cases.push_back(c);
    }
    cases.push_back({"grid by columns", grid(55, 50, 400000.0, 6000000.0, 2.0, 0.0, false)});
    cases.push_back({"grid by rows", grid(50, 55, 0.0, 0.0, 1.0, 0.0, true)});
    cases.push_back({"turned grid", grid(50, 50, 1000.0, 2000.0, 3.0, 0.3, false)});
    cases.push_back({"5 cm grid", grid(45, 45, 0.0, 0.0, 0.05, 0.0, true)});
    {
        Case c{"lines and equal x", {}};
        for (int k = 0; k < 800; ++k) c.points.push_back({2.0 * k, 0.5 * k});
        for (int k = 0; k < 400; ++k) c.points.push_back({300.0, 3.0 * k + 1.0});
        for (int k = 0; k < 400; ++k) c.points.push_back({std::round(100.0 * u(rng)), 1200.0 * u(rng)});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        const arver input = vertices(c.points);
        const int n = static_cast<int>(c.points.size());
        arver v = input;
        artr fast;
        const int count = delaunay::Triangulate(n, v, fast);
        const artr plain = plainTriangulation(n, input);
        EXPECT_GT(count, n) << c.name;
        EXPECT_EQ(count, static_cast<int>(plain.size()) - 1) << c.name;
        EXPECT_TRUE(fast == plain) << c.name;
    }
}

// A place repeated within a micrometre (a point copied with its last digits changed) is left
// out: the grid with such copies appended has the triangles of the grid alone.
// Fault guarded: the circle test took two points 1e-7 apart one above the other for a horizontal
// side: these four copies made 3,884 overlapping triangles of the grid's 3,042 (ten copies in a
// 100 x 100 grid ran on without end).
TEST(Delaunay, PlacesRepeatedWithinAMicrometreAreLeftOut) {
    std::vector<std::array<double, 2>> grid;
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 40; ++j) grid.push_back({400000.0 + i, 6000000.0 + j});
    std::vector<std::array<double, 2>> copies = grid;
    for (const int k : {17, 500, 1234}) copies.push_back({grid[k][0], grid[k][1] + 1e-7});
    copies.push_back({grid[810][0] + 4e-7, grid[810][1] - 6e-7});
    arver alone = vertices(grid), withCopies = vertices(copies);
    artr expected, got;
    const int count = delaunay::Triangulate(static_cast<int>(grid.size()), alone, expected);
    EXPECT_EQ(delaunay::Triangulate(static_cast<int>(copies.size()), withCopies, got), count);
    EXPECT_TRUE(got == expected);
}

// Coordinates far past any survey (a hostile file's) file their places by the value itself: the
// same point twice is still one place, and points a millimetre apart stay two.
TEST(Delaunay, PlacesFarPastAnySurveyAreComparedToo) {
    for (const double far : {5e12, -5e12, 1e18, -1e18}) {
        SCOPED_TRACE(far);
        const double step = std::max(1e-3, std::fabs(far) * 1e-12);
        const std::vector<std::array<double, 2>> square = {
            {far, far}, {far + step, far}, {far, far + step}, {far + step, far + step}};
        std::vector<std::array<double, 2>> copies = square;
        copies.push_back(square[2]);
        arver alone = vertices(square), withCopy = vertices(copies);
        artr expected, got;
        const int count = delaunay::Triangulate(static_cast<int>(square.size()), alone, expected);
        EXPECT_EQ(count, 2);
        EXPECT_EQ(delaunay::Triangulate(static_cast<int>(copies.size()), withCopy, got), count);
    }
}

// Points along a line or a curve: a GPS track of 20,000 points on y = 2 x + 1 with a millimetre
// of scatter across it (and one with a tenth of a micrometre, at survey coordinates of millions of
// metres), a spiral of three turns with its points 100 times closer along the turns than between
// them, and a line with scattered points about it. Their triangles fill the convex hull exactly,
// none flat, every edge locally Delaunay (the point across it outside the circle), every point a
// vertex. Points exactly on one line, in any direction, make none.
// Fault guarded: the sweep took quadratic time on such sets, and its super-triangle, two extents
// out, lay inside the circles of their thinnest triangles, which went with it: 29 % of the
// millimetre track's hull was left uncovered, the micrometre track had no triangle at all, and
// slivers along the spiral's hull and 4 % of the line's hull were missing.
TEST(Delaunay, PointsAlongLinesAndCurvesFillTheirHull) {
    struct Case {
        std::string name;
        std::vector<std::array<double, 2>> points;
        bool flat; ///< exactly on one line: no triangle
    };
    std::vector<Case> cases;
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double root5 = std::sqrt(5.0);
    {
        Case c{"track with a millimetre across", {}, false};
        for (int k = 0; k < 20000; ++k) {
            const double x = 0.5 * k, off = 0.001 * u(rng);
            c.points.push_back({x - 2.0 * off / root5, 2.0 * x + 1.0 + off / root5});
        }
        cases.push_back(c);
    }
    {
        Case c{"track with a tenth of a micrometre across, far out", {}, false};
        for (int k = 0; k < 20000; ++k) c.points.push_back({500000.0 + 0.3 * k, 6000000.0 + 0.4 * k + 1e-7 * u(rng)});
        cases.push_back(c);
    }
    {
        Case c{"spiral of three turns", {}, false};
        const double pi = std::acos(-1.0);
        for (int k = 0; k < 20000; ++k) {
            const double t = 6.0 * pi * k / 20000.0, r = 20.0 + 10.0 * t / (2.0 * pi);
            c.points.push_back({r * std::cos(t), r * std::sin(t)});
        }
        cases.push_back(c);
    }
    {
        Case c{"line with points about it", {}, false};
        for (int k = 0; k < 20000; ++k) {
            if (k % 100 == 0)
                c.points.push_back({500.0 + 500.0 * u(rng), 250.0 + 250.0 * u(rng)});
            else
                c.points.push_back({0.05 * k, 0.025 * k + 3.0});
        }
        cases.push_back(c);
    }
    {
        Case c{"y = 2 x + 1 exactly", {}, true};
        for (int k = 0; k < 20000; ++k) c.points.push_back({0.5 * k, k + 1.0});
        cases.push_back(c);
    }
    {
        Case c{"north-south with a point twice and one without a place", {{7.0, 3.0}}, true};
        for (int k = 0; k < 3000; ++k) c.points.push_back({7.0, 0.25 * ((k * 7919) % 3000)});
        c.points.push_back({std::nan(""), 5.0});
        cases.push_back(c);
    }
    {
        Case c{"37 degrees at millions of metres", {}, true};
        for (int k = 0; k < 5000; ++k) c.points.push_back({512000.0 + 3.0 * k, 6120000.0 + 4.0 * k});
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.points.size());
        const arver input = vertices(c.points);
        arver v = input;
        artr t;
        const int count = delaunay::Triangulate(n, v, t);
        EXPECT_EQ(static_cast<int>(t.size()) - 1, count);
        if (c.flat) {
            EXPECT_EQ(count, 0);
            continue;
        }
        if (count <= 0) {
            ADD_FAILURE() << "no triangle";
            continue;
        }
        using Edge = std::pair<int, int>;
        std::map<Edge, int> across; // directed edge -> the vertex opposite it
        std::vector<char> used(static_cast<std::size_t>(n) + 1, 0);
        long double area = 0.0L;
        int flat = 0;
        for (int k = 1; k <= count; ++k) {
            const auto& tri = t[static_cast<std::size_t>(k)];
            const long double a2 = crossLong(input[tri[0]], input[tri[1]], input[tri[2]]);
            if (a2 == 0.0L) ++flat;
            area += std::fabs(a2) / 2.0L;
            // Counter-clockwise, so that every edge is met once in each direction.
            const int o[3] = {tri[0], a2 > 0 ? tri[1] : tri[2], a2 > 0 ? tri[2] : tri[1]};
            for (int e = 0; e < 3; ++e) {
                across[{o[e], o[(e + 1) % 3]}] = o[(e + 2) % 3];
                used[static_cast<std::size_t>(o[e])] = 1;
            }
        }
        EXPECT_EQ(flat, 0);
        // The area of the hull (to its rounding, a millionth here), and a rim of as many edges as
        // the hull has points on it: no gap along the hull, no overlap.
        const double hullSize = hullArea(input, n);
        EXPECT_NEAR(static_cast<double>(area), hullSize, 1e-6 * hullSize);
        int notDelaunay = 0, rim = 0;
        for (const auto& [edge, c3] : across) {
            const auto other = across.find({edge.second, edge.first});
            if (other == across.end()) {
                ++rim;
                continue;
            }
            if (inCircleLong(input[edge.first], input[edge.second], input[c3], input[other->second]) > 0) ++notDelaunay;
        }
        EXPECT_EQ(rim, static_cast<int>(hull(input, n, true).size()) - 1);
        EXPECT_EQ(notDelaunay, 0);
        EXPECT_EQ(std::count(used.begin() + 1, used.end(), 1), n);
    }
}

// Which points make a line, and its order: the points with finite coordinates lie in a band along
// their main direction no wider than a thousandth of their length (a band of 1/1200 is a line, one
// of 1/800 is not), and come out in order along it, a step apart, whatever the listing order.
// Fault guarded: a band counted a line past the bound (a corridor survey's elevations reduced to
// one profile), or the order along the line lost (heights joined across the track).
TEST(Delaunay, PointsAlongOneLineAreOrderedAlongIt) {
    struct Case {
        std::string name;
        std::vector<std::array<double, 2>> points; ///< listed shuffled; point k is k steps along
        double step;                               ///< metres between neighbours along the line (0: no line)
    };
    std::vector<Case> cases;
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const auto track = [&](int n, double x0, double y0, double dx, double dy, double step, double across) {
        std::vector<std::array<double, 2>> p;
        for (int k = 0; k < n; ++k) {
            const double s = step * k, off = across * (k % 2 ? 0.5 : -0.5); // every other point off to a side
            p.push_back({x0 + s * dx - off * dy, y0 + s * dy + off * dx});
        }
        return p;
    };
    const double r5 = 1.0 / std::sqrt(5.0);
    cases.push_back({"y = 2 x + 1", track(400, 0.0, 1.0, r5, 2.0 * r5, 0.5 / r5, 0.0), 0.5 / r5});
    cases.push_back({"north-south at millions of metres", track(300, 512000.0, 6100000.0, 0.0, 1.0, 1.5, 0.0), 1.5});
    cases.push_back({"band of 1/1200", track(401, 30.0, -20.0, 0.6, 0.8, 0.5, 200.0 / 1200.0), 0.5});
    cases.push_back({"band of 1/800", track(401, 30.0, -20.0, 0.6, 0.8, 0.5, 200.0 / 800.0), 0.0});
    cases.push_back({"two places", {{3.0, 4.0}, {5.0, 4.0}}, 2.0});
    cases.push_back({"one place twice", {{3.0, 4.0}, {3.0, 4.0}}, 0.0});
    {
        Case c{"spiral", {}, 0.0};
        for (int k = 0; k < 2000; ++k) {
            const double t = 0.01 * k, r = 20.0 + t;
            c.points.push_back({r * std::cos(t), r * std::sin(t)});
        }
        cases.push_back(c);
    }
    {
        Case c{"line with a point off it", track(200, 0.0, 0.0, 1.0, 0.0, 1.0, 0.0), 0.0};
        c.points[77][1] = 5.0;
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = static_cast<int>(c.points.size());
        std::vector<int> listed(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) listed[static_cast<std::size_t>(k)] = k;
        std::shuffle(listed.begin(), listed.end(), rng);
        std::vector<std::array<double, 2>> shuffled;
        for (const int k : listed) shuffled.push_back(c.points[static_cast<std::size_t>(k)]);
        shuffled.push_back({std::nan(""), 1.0}); // no place: left out
        delaunay::PointsAlongLine line;
        const bool found = delaunay::AlongOneLine(n + 1, vertices(shuffled), line);
        EXPECT_EQ(found, c.step > 0.0);
        if (!found || c.step == 0.0) continue;
        ASSERT_EQ(static_cast<int>(line.order.size()), n);
        // Vertex k + 1 holds point listed[k]; along the line they run 0, 1, 2 ... or backwards.
        const int first = listed[static_cast<std::size_t>(line.order[0] - 1)];
        const int sign = first == 0 ? 1 : -1;
        for (int k = 0; k < n; ++k) {
            EXPECT_EQ(listed[static_cast<std::size_t>(line.order[static_cast<std::size_t>(k)] - 1)], sign > 0 ? k : n - 1 - k);
            if (k > 0) EXPECT_NEAR(line.along[static_cast<std::size_t>(k)] - line.along[static_cast<std::size_t>(k) - 1], c.step, 1e-9 * c.step * n);
        }
    }
}

TEST(Delaunay, ElectrodeSetIsTriangulatedAgainOnlyWhenItChanges) {
    MeshState mesh;
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{10.0, 0.0}, std::pair{0.0, 10.0}, std::pair{10.0, 10.0}}) {
        datump e;
        e.x = x;
        e.y = y;
        e.z = -1.0;
        mesh.MeshElectrodes.push_back(e);
    }
    datump unknown;
    unknown.x = 5;
    unknown.y = 5;
    unknown.z = NoValue; // no elevation: not a vertex
    mesh.MeshElectrodes.insert(mesh.MeshElectrodes.begin() + 1, unknown);
    delaunay::BuildElectrodeTriangulation(mesh);
    ASSERT_EQ(mesh.ElectrodeTriCount, 2);
    EXPECT_EQ(mesh.ElectrodeTriIndex, (arofintM{0, 2, 3, 4}));
    mesh.ElectrodeTriangles[1][3] = 77; // a mark the triangulation would not leave
    delaunay::BuildElectrodeTriangulation(mesh);
    EXPECT_EQ(mesh.ElectrodeTriangles[1][3], 77);
    mesh.MeshElectrodes[4].x = 12.0;
    delaunay::BuildElectrodeTriangulation(mesh);
    EXPECT_EQ(mesh.ElectrodeTriangles[1][3], 0);
    EXPECT_EQ(mesh.ElectrodeTriCount, 2);
    mesh.MeshElectrodes.resize(3); // two with an elevation left
    delaunay::BuildElectrodeTriangulation(mesh);
    EXPECT_EQ(mesh.ElectrodeTriCount, 0);
}

TEST(Delaunay, VertexArraysGrowInStepsOf49) {
    arver v;
    std::int32_t counter = 1;
    bool changed = false;
    delaunay::AddVertex(v, counter, changed, 1.0, 2.0, 3.0);
    EXPECT_EQ(v.size(), 49u);
    EXPECT_TRUE(changed);
    EXPECT_EQ(counter, 2);
    EXPECT_EQ(v[1].x, 2.0);
    EXPECT_EQ(v[1].z, 1.0);
    counter = 1;
    changed = false;
    delaunay::AddVertex(v, counter, changed, 5.0, 2.0, 3.0); // same place, new height
    EXPECT_FALSE(changed);
    EXPECT_EQ(v[1].z, 5.0);
}

} // namespace
} // namespace qv
