// Guards the contour geometry against wrong automatic levels, band polygons that leave gaps or
// overlaps, isolines that break up or do not close, and the band colour lookup.
#include "charts/contouring.h"
#include "chart_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::jitteredGrid;
using test::makePoints;
using test::signedArea;

// Runs the contour code on small point sets whose right answer can be worked out by hand. The mesh
// tests go one way: sample a field on a jittered grid, triangulate, build the adjacency, then fill
// bands or trace isolines, and smooth the traced lines. Linear and paraboloid fields are used
// because their isolines are known exactly, as straight lines and circles. Points and triangles
// are both counted from 1, while bands and levels are counted from 0. With n levels there are n +
// 1 bands: band 0 lies below the first level and band n above the last.
struct LevelCase {
    const char* name;
    double min, max;
    bool log;
    int count;
    std::vector<double> expected;
};

// The range is cut into count + 1 equal parts and the inner cuts are rounded. For -7..7 with seven
// levels the step is 1.75, so -3.5 becomes -4 and 5.25 becomes 5. With six levels the step is 2,
// and the cut at -1 is replaced by 0 so that zero is among the levels.
TEST(ComputeLevels, AutomaticLevelsTable) {
    const LevelCase cases[] = {
        {"0..100 linear", 0, 100, false, 4, {20, 40, 60, 80}},
        {"1..1000 logarithmic", 1, 1000, true, 2, {10, 100}},
        {"-7..7 six levels, zero rule", -7, 7, false, 6, {-5, -3, 0, 1, 3, 5}},
        {"-7..7 seven levels, half to even", -7, 7, false, 7, {-5, -4, -2, 0, 2, 4, 5}},
        {"empty range 5", 5, 5, false, 2, {5, 8}},          // lo 2.5, hi 10: 5 and 7.5, half to even
        {"empty range 0", 0, 0, false, 3, {0.2, 0.5, 0.8}}, // hi := 1: 0.25, 0.5, 0.75 rounded by the gap
        {"single level from its own size", 0, 130, false, 1, {60}}, // 65 by steps of 10, half to even
    };
    for (const auto& c : cases) {
        ContourLevels lv;
        lv.LevelCount = c.count;
        TGradPalette fill, line;
        SetPredefinedPalette(fill, 0);
        SetPredefinedPalette(line, 2);
        ar3d pts = makePoints({{0, 0}, {1, 0}, {0, 1}});
        ComputeLevels(lv, LevelRange{c.min, c.max, c.log, false}, fill, line, pts, 3);
        ASSERT_EQ(lv.Levels.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) EXPECT_NEAR(lv.Levels[i], c.expected[i], 1e-12) << c.name << " " << i;
        // One fill colour more than levels, because the levels separate the bands; line colours
        // and show flags go one to a level.
        EXPECT_EQ(lv.FillColors.size(), c.expected.size() + 1) << c.name;
        EXPECT_EQ(lv.LineColors.size(), c.expected.size()) << c.name;
        EXPECT_EQ(lv.ShowLine, arofboolM(c.expected.size(), true)) << c.name;
    }
}

TEST(ComputeLevels, KeepsCustomLevelsAndColoursAndNudgesValuesOffLevels) {
    ContourLevels lv;
    lv.LevelCount = 3;
    lv.Levels = {1, 2, 3};
    // Numbers unlike the palette's colours, so that a list overwritten from the palette would show
    // up below.
    lv.FillColors = {11, 12, 13, 14};
    lv.LineColors = {21, 22, 23};
    lv.ShowLine = {true, false, true};
    lv.CustomLevels = true;
    TGradPalette fill, line;
    SetPredefinedPalette(fill, 0);
    SetPredefinedPalette(line, 0);
    ar3d pts = makePoints({{0, 0}, {1, 0}, {0, 1}});
    // Exactly on the middle level, so it must come back slightly larger.
    pts[1].Value = 2.0;
    pts[2].Value = 0.0;
    ComputeLevels(lv, LevelRange{0, 100, false, true}, fill, line, pts, 3);
    EXPECT_EQ(lv.Levels, (arofdoubleM{1, 2, 3}));
    EXPECT_EQ(lv.FillColors, (arofintM{11, 12, 13, 14}));
    EXPECT_EQ(lv.ShowLine, (arofboolM{true, false, true}));
    EXPECT_GT(pts[1].Value, 2.0);
    EXPECT_LT(pts[1].Value, 2.0 + 1e-4);

    // Without fixed limits the levels are recomputed but colours and show flags stay.
    ComputeLevels(lv, LevelRange{0, 100, false, false}, fill, line, pts, 3);
    // The cuts at 25, 50 and 75 are rounded to tens, half to even: 2.5 tens give 20 and 7.5 tens
    // give 80.
    EXPECT_EQ(lv.Levels, (arofdoubleM{20, 50, 80}));
    EXPECT_EQ(lv.LineColors, (arofintM{21, 22, 23}));

    // Levels of another count drop the custom flag and take palette colours.
    lv.LevelCount = 4;
    // The limits are fixed again, so only the mismatch between four wanted and three stored levels
    // can cause the recomputation.
    ComputeLevels(lv, LevelRange{0, 100, false, true}, fill, line, pts, 3);
    EXPECT_FALSE(lv.CustomLevels);
    EXPECT_EQ(lv.FillColors.front(), rgbColor(0, 0, 255));
    EXPECT_EQ(lv.FillColors.back(), rgbColor(255, 0, 0));

    // Fewer than two points: nothing changes.
    ContourLevels untouched;
    ComputeLevels(untouched, LevelRange{0, 100, false, false}, fill, line, pts, 1);
    EXPECT_TRUE(untouched.Levels.empty());
}

// Area of the part of a triangle where lo <= f <= hi for a linear f: clip the triangle by two
// half-planes (Sutherland-Hodgman on the vertex values, exact for a linear field).
double clippedArea(const DPolygon& tri, const std::function<double(DPoint)>& f, double lo, double hi) {
    // Walks the edges in order, keeping corners on the wanted side and adding a point wherever an
    // edge changes sides. An empty polygon gives an empty result, as the loop with its modulo
    // never runs.
    auto clip = [&](const DPolygon& poly, double level, bool keepAbove) {
        DPolygon out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            const DPoint& a = poly[i];
            const DPoint& b = poly[(i + 1) % poly.size()];
            const double fa = f(a) - level, fb = f(b) - level;
            const bool ina = keepAbove ? fa >= 0 : fa <= 0, inb = keepAbove ? fb >= 0 : fb <= 0;
            if (ina) out.push_back(a);
            if (ina != inb) {
                // The ends lie on different sides, so fa and fb differ and the divisor is not
                // zero. With fa = -1 and fb = 3, t is 0.25, a quarter of the way from a to b.
                const double t = fa / (fa - fb);
                out.push_back({a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)});
            }
        }
        return out;
    };
    DPolygon p = clip(tri, lo, true);
    p = clip(p, hi, false);
    return p.size() < 3 ? 0.0 : std::fabs(signedArea(p));
}

TEST(BandPolygons, LinearFieldBandsAreExact) {
    // Runs from 1 at (0, 0) to 6 at (1, 1), so the five levels below all cross the square and none
    // of the six bands is empty.
    auto f = [](double x, double y) { return 3.0 * x + 2.0 * y + 1.0; };
    const auto xy = jitteredGrid(8, 7, 0.0, 1.0, 0.0, 1.0, 3);
    ar3d pts = makePoints(xy, f);
    TriangleMesh mesh;
    ASSERT_GT(Triangulate(pts, static_cast<int>(xy.size()), mesh), 0);
    BuildAdjacency(mesh, mesh.TriangleCount, pts, HullTrimSettings{});
    const arofdoubleM levels = {1.7, 2.55, 3.3, 4.05, 5.2};
    const auto polys = FillAllTriangles(mesh, pts, levels);

    std::vector<double> got(levels.size() + 1, 0.0), want(levels.size() + 1, 0.0);
    for (const auto& p : polys) {
        ASSERT_GE(p.band, 0);
        ASSERT_LE(p.band, static_cast<int>(levels.size()));
        got[p.band] += std::fabs(signedArea(p.points)); // the rings tile the band, in either direction
    }
    auto fp = [&](DPoint p) { return f(p.x, p.y); };
    // The wanted areas are summed over the same triangles but with a separate clipping, so an
    // error in the band filling is not repeated here.
    for (int j = 1; j <= mesh.TriangleCount; ++j) {
        const Triangle& t = mesh.tri(j);
        DPolygon tri;
        for (int k = 0; k < 3; ++k) tri.push_back({pts[t.P[k]].X, pts[t.P[k]].Y});
        for (std::size_t b = 0; b <= levels.size(); ++b) {
            // The outer bands have no limit on one side; 1e30 is far beyond any value of the
            // field.
            const double lo = b == 0 ? -1e30 : levels[b - 1];
            const double hi = b == levels.size() ? 1e30 : levels[b];
            want[b] += clippedArea(tri, fp, lo, hi);
        }
    }
    double total = 0.0;
    for (std::size_t b = 0; b <= levels.size(); ++b) {
        EXPECT_NEAR(got[b], want[b], 1e-12) << "band " << b;
        total += want[b];
    }
    // A hole in the mesh would be missing from both sums and pass the comparison above, so the
    // total is also held against the unit square.
    EXPECT_NEAR(total, 1.0, 1e-12);

    // Every curve point of a band polygon lies on one of the levels (the straight isolines).
    for (const auto& p : polys)
        for (const auto& q : p.points) {
            const double v = f(q.x, q.y);
            bool onLevel = false, isVertex = false;
            for (double l : levels) onLevel = onLevel || std::fabs(v - l) < 1e-12;
            // Exact comparison works because a mesh corner is expected to be copied into the
            // polygon unchanged.
            for (std::size_t i = 1; i <= xy.size(); ++i) isVertex = isVertex || (pts[i].X == q.x && pts[i].Y == q.y);
            EXPECT_TRUE(onLevel || isVertex) << q.x << " " << q.y;
        }
}

TEST(BandPolygons, OneTriangleAcrossThreeLevelsAndAFlatTriangle) {
    // P1 below level 0, P2 between levels 1 and 2, P3 above level 2.
    ar3d pts = makePoints({{0, 0}, {0, 1}, {1, 0}});
    pts[1].Value = 0.0;
    pts[2].Value = 2.5;
    pts[3].Value = 4.0;
    TriangleMesh mesh;
    ASSERT_EQ(Triangulate(pts, 3, mesh), 1);
    BuildAdjacency(mesh, 1, pts, HullTrimSettings{});
    const arofdoubleM levels = {1, 2, 3};
    std::vector<BandPolygon> polys;
    FillTriangle(mesh, pts, 1, levels, polys);
    // The values run from 0 to 4 and cross all three levels, so each band gets one piece, in
    // ascending order.
    ASSERT_EQ(polys.size(), 4u);
    for (int b = 0; b < 4; ++b) EXPECT_EQ(polys[b].band, b);
    const int p2 = mesh.tri(1).P[0] == 2 ? 0 : (mesh.tri(1).P[1] == 2 ? 1 : 2);
    (void)p2;
    auto contains = [](const DPolygon& poly, DPoint p) {
        for (const auto& q : poly)
            if (q == p) return true;
        return false;
    };
    // Each corner must be in the piece of its own band: 0 in band 0, 2.5 in band 2, 4 in band 3.
    // Band 1 holds no corner and is bounded by cuts alone.
    EXPECT_TRUE(contains(polys[0].points, {0, 0}));
    EXPECT_TRUE(contains(polys[2].points, {0, 1}));
    EXPECT_TRUE(contains(polys[3].points, {1, 0}));
    double area = 0.0;
    for (const auto& p : polys) area += std::fabs(signedArea(p.points));
    EXPECT_NEAR(area, 0.5, 1e-12);

    // A flat triangle at 1.5 is crossed by no level and must come out whole, in the band between 1
    // and 2.
    for (int i = 1; i <= 3; ++i) pts[i].Value = 1.5;
    polys.clear();
    FillTriangle(mesh, pts, 1, levels, polys);
    ASSERT_EQ(polys.size(), 1u);
    EXPECT_EQ(polys[0].band, 1);
}

// The isolines are circles of radius sqrt(level), at most about 0.74 here, so they stay inside the
// square and have to close.
TEST(Isolines, ParaboloidGivesClosedRings) {
    auto f = [](double x, double y) { return x * x + y * y; };
    const auto xy = jitteredGrid(21, 21, -1.0, 1.0, -1.0, 1.0, 11);
    ar3d pts = makePoints(xy, f);
    TriangleMesh mesh;
    ASSERT_GT(Triangulate(pts, static_cast<int>(xy.size()), mesh), 0);
    BuildAdjacency(mesh, mesh.TriangleCount, pts, HullTrimSettings{0, 300, 300});
    const arofdoubleM levels = {0.1, 0.3, 0.55};
    const auto lines = TraceIsolines(mesh, pts, levels, arofboolM{});
    ASSERT_EQ(lines.size(), levels.size());
    for (const auto& line : lines) {
        EXPECT_TRUE(line.closed);
        const auto& p = line.points;
        ASSERT_GT(p.size(), 10u);
        // A closed line repeats its first point twice at the end, so the last two entries both
        // equal the first.
        EXPECT_EQ(p.front(), p[p.size() - 2]);
        EXPECT_EQ(p.front(), p.back());
        const double r = std::sqrt(levels[line.level]);
        // Crossings are interpolated linearly along mesh edges while the field is quadratic, so
        // the points lie a little off the true circle.
        for (const auto& q : p) EXPECT_NEAR(std::hypot(q.x, q.y), r, 0.01);
        const DPolygon smooth = SmoothIsoline(p, true);
        ASSERT_FALSE(smooth.empty());
        EXPECT_NEAR(smooth.front().x, smooth.back().x, 1e-12) << "no seam";
        EXPECT_NEAR(smooth.front().y, smooth.back().y, 1e-12);
        // The ring encloses the circle's area (within the interpolation error).
        EXPECT_NEAR(std::fabs(signedArea(smooth)), M_PI * r * r, 0.02);
    }
    // Hiding a level by its flag; a flag list of another length draws everything.
    EXPECT_EQ(TraceIsolines(mesh, pts, levels, arofboolM{true, false, true}).size(), 2u);
    EXPECT_EQ(TraceIsolines(mesh, pts, levels, arofboolM{false}).size(), 3u);
}

TEST(Isolines, LinearFieldGivesOpenLinesWithStraightEnds) {
    // The 0.5 line runs from (0.5, 0) to (0.4, 1), entering and leaving through the border, so it
    // is one open line.
    auto f = [](double x, double y) { return x + 0.2 * y; };
    const auto xy = jitteredGrid(9, 9, 0.0, 1.0, 0.0, 1.0, 5);
    ar3d pts = makePoints(xy, f);
    TriangleMesh mesh;
    Triangulate(pts, static_cast<int>(xy.size()), mesh);
    BuildAdjacency(mesh, mesh.TriangleCount, pts, HullTrimSettings{});
    const auto lines = TraceIsolines(mesh, pts, {0.5}, {});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_FALSE(lines[0].closed);
    const DPolygon smooth = SmoothIsoline(lines[0].points, false);
    // Smoothing must keep the end points exactly, or the line would stop short of the border or
    // run past it.
    EXPECT_EQ(smooth.front(), lines[0].points.front());
    EXPECT_EQ(smooth.back(), lines[0].points.back());
    // Points on a straight line must stay on it when smoothed; any bulge would change the field
    // value.
    for (const auto& q : smooth) EXPECT_NEAR(f(q.x, q.y), 0.5, 1e-12);
}

TEST(BandColor, ValueToBandTable) {
    const arofdoubleM levels = {1, 2, 3};
    const arofintM fills = {10, 11, 12, 13};
    const struct {
        double v;
        TColor want;
    } cases[] = {{0.5, 10}, {1, 11}, {1.5, 11}, {2, 11}, {2.5, 12}, {3, 12}, {3.5, 13}};
    for (const auto& c : cases) EXPECT_EQ(BandColorOfValue(c.v, levels, fills), c.want) << c.v;
    // Without levels there is one band, which takes the first fill colour; without fill colours as
    // well the result is 0.
    EXPECT_EQ(BandColorOfValue(5, {}, fills), 10);
    EXPECT_EQ(BandColorOfValue(5, {}, {}), 0);
}

} // namespace
} // namespace qv
