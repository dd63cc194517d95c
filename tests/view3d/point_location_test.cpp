// Guards the inverse bilinear map, the surface elevation under a point
// and the node weights that attach electrodes to the mesh (snapping, layers, points off the mesh).
#include "view3d/point_location.h"

#include "point_location_reference.h"
#include "view3d_fixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

namespace qv {
namespace {

using test::regularNodes;

TEST(PointLocation, InverseBilinearRecoversParameters) {
    arofcomplexM w;
    const QuadCorners parallelogram{complex{0, 0}, complex{4, 1}, complex{5, 3}, complex{1, 2}};
    const complex centre = InverseBilinear(parallelogram, {2.5, 1.5}, w);
    EXPECT_NEAR(centre.re, 0.5, 1e-12);
    EXPECT_NEAR(centre.im, 0.5, 1e-12);
    for (const complex& wc : w) EXPECT_NEAR(wc.re, 0.25, 1e-12);

    // A general convex quad: map (u, v) forward by the textbook formula, then invert.
    const QuadCorners q{complex{0, 0}, complex{10, 1}, complex{12, 9}, complex{-1, 7}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> uni(0, 1);
    for (int t = 0; t < 50; ++t) {
        const double u = uni(rng), v = uni(rng);
        const double a = (1 - u) * (1 - v), b = u * (1 - v), c = u * v, d = (1 - u) * v;
        const complex p{a * q[0].re + b * q[1].re + c * q[2].re + d * q[3].re,
                        a * q[0].im + b * q[1].im + c * q[2].im + d * q[3].im};
        const complex uv = InverseBilinear(q, p, w);
        EXPECT_NEAR(uv.re, u, 1e-9);
        EXPECT_NEAR(uv.im, v, 1e-9);
        EXPECT_NEAR(w[0].re + w[1].re + w[2].re + w[3].re, 1.0, 1e-12);
    }
}

TEST(PointLocation, GridZAtPointOnNodesInsideQuadsAndOutside) {
    // Surface z = 0.1 x + 0.2 y on a regular grid: bilinear interpolation is exact for it.
    arararoffloat3dM nodes = regularNodes({0, 10, 20}, {0, 5, 10}, {0, 1});
    for (auto& plane : nodes)
        for (auto& col : plane) col[0].z = 0.1 * col[0].x + 0.2 * col[0].y;
    GridHit hit;
    EXPECT_DOUBLE_EQ(GridZAtPoint(nodes, 10, 5, &hit), 2.0);
    EXPECT_EQ(hit.a, 1);
    EXPECT_EQ(hit.b, 1);
    EXPECT_NEAR(GridZAtPoint(nodes, 13, 7, &hit), 1.3 + 1.4, 1e-12);
    EXPECT_EQ(hit.a, 1);
    EXPECT_EQ(hit.b, 1);
    EXPECT_DOUBLE_EQ(GridZAtPoint(nodes, 50, -3, &hit), 2.0); // nearest top node (20, 0)
    EXPECT_EQ(hit.a, 2);
    EXPECT_EQ(hit.b, 0);
    EXPECT_EQ(GridZAtPoint({}, 1, 1), 0.0);
}

double totalWeight(const arofni& e) {
    double s = 0;
    for (const ni& x : e) s += x.weight;
    return s;
}

TEST(PointLocation, LocatePointInMesh) {
    const arararoffloat3dM nodes = regularNodes({0, 10, 20}, {0, 10}, {0, 2, 4, 8});
    arofni out;

    // A surface electrode exactly above a node column.
    ASSERT_TRUE(LocatePointInMesh(0, nodes, out, 10, 0, 0));
    EXPECT_EQ(out, (arofni{{1, 0, 0, 1.0}}));

    // Buried halfway between two layer nodes of a node column.
    ASSERT_TRUE(LocatePointInMesh(1, nodes, out, 10, 0, 3));
    EXPECT_EQ(out, (arofni{{1, 0, 1, 0.5}, {1, 0, 2, 0.5}}));

    // A surface point inside a quad: four corners at layer 0 with the bilinear weights.
    ASSERT_TRUE(LocatePointInMesh(0, nodes, out, 12, 4, 0));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].a, 1);
    EXPECT_NEAR(out[0].weight, 0.8 * 0.6, 1e-12);
    EXPECT_NEAR(out[2].weight, 0.2 * 0.4, 1e-12);
    EXPECT_NEAR(totalWeight(out), 1.0, 1e-12);

    // 3 % of the cell width from a node line: the far line's weight moves onto the near line.
    ASSERT_TRUE(LocatePointInMesh(0, nodes, out, 10.3, 4, 0));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].a, 1);
    EXPECT_EQ(out[1].a, 1);
    EXPECT_NEAR(out[0].weight, 0.6, 1e-12);
    EXPECT_NEAR(out[1].weight, 0.4, 1e-12);

    // Buried inside a quad between layers 1 and 2: eight entries, depth fraction 0.25.
    ASSERT_TRUE(LocatePointInMesh(1, nodes, out, 15, 5, 2.5));
    ASSERT_EQ(out.size(), 8u);
    EXPECT_EQ(out[0].layer, 1);
    EXPECT_NEAR(out[0].weight, 0.25 * 0.75, 1e-12);
    EXPECT_EQ(out[4].layer, 2);
    EXPECT_NEAR(out[4].weight, 0.25 * 0.25, 1e-12);

    // Deeper than the deepest node: the bottom layer with the bilinear weights.
    ASSERT_TRUE(LocatePointInMesh(1, nodes, out, 15, 5, 100));
    ASSERT_EQ(out.size(), 4u);
    for (const ni& e : out) EXPECT_EQ(e.layer, 3);

    // Off the mesh: reported, nothing attached.
    EXPECT_FALSE(LocatePointInMesh(0, nodes, out, 50, 50, 0));
    EXPECT_TRUE(out.empty());
}

TEST(PointLocation, UnderwaterElectrodesPickTheirLayerFromTheWaterSettings) {
    const arararoffloat3dM nodes = regularNodes({0, 10}, {0, 10}, {0, 1, 2, 5});
    // Two water sublayers: the water bottom is layer K = 2 (z = 2).
    const struct {
        double level;
        bool inverted;
        int layer;
    } cases[] = {{10.0, false, 2}, {10.0, true, 0}, {-5.0, false, 0}};
    for (const auto& c : cases) {
        const WaterPlacement water{{c.level, 0.2, 2.0}, c.inverted};
        arofni out;
        ASSERT_TRUE(LocatePointInMesh(2, nodes, out, 0, 0, 0, water));
        EXPECT_EQ(out, (arofni{{0, 0, c.layer, 1.0}})) << c.level << " " << c.inverted;
    }
}

bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

/// Surface grids of 17 x 13 nodes, 3 layers: plain, rotated, jittered, with a collapsed node
/// line (zero-area quads whose edges every neighbour shares), and mirrored with a node that is not
/// a number (its quad then claims points of quads after it in index order).
arararoffloat3dM surfaceOf(int shape) {
    arararoffloat3dM n = regularNodes({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
                                      {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 2, 5});
    std::mt19937 rng(static_cast<std::uint32_t>(shape));
    std::uniform_real_distribution<double> jitter(-0.3, 0.3);
    for (std::size_t a = 0; a < n.size(); ++a)
        for (std::size_t b = 0; b < n[a].size(); ++b) {
            const double x = 5.0 * static_cast<double>(a), y = 5.0 * static_cast<double>(b);
            double px = x, py = y;
            if (shape == 1) px = 0.8 * x - 0.6 * y, py = 0.6 * x + 0.8 * y;
            if (shape == 4) px = -x;
            if (shape == 2) px = x + 5.0 * jitter(rng), py = y + 5.0 * jitter(rng);
            if (shape == 3 && a == 6) px = 25.0; // node lines 5 and 6 coincide
            const double top = 0.01 * px * py - 0.3 * px;
            for (std::size_t k = 0; k < n[a][b].size(); ++k) n[a][b][k] = {px, py, top + n[a][b][k].z, 0.0, 0};
        }
    if (shape == 4) n[3][4][0].x = std::numeric_limits<double>::quiet_NaN();
    return n;
}

/// Points that stress the searches: scattered, clustered, on nodes and a little off them, on edge
/// midpoints and corners shared by up to four quads, outside the grid, and not finite at all.
std::vector<complex> probesOf(const arararoffloat3dM& n) {
    std::vector<complex> p;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> span(-100.0, 100.0);
    std::normal_distribution<double> spread(0.0, 0.5);
    for (int k = 0; k < 300; ++k) p.push_back({span(rng), span(rng)});
    for (int k = 0; k < 100; ++k) p.push_back({30.0 + spread(rng), 30.0 + spread(rng)});
    for (std::size_t a = 0; a < n.size(); ++a)
        for (std::size_t b = 0; b < n[a].size(); ++b) {
            const float3d& c = n[a][b][0];
            for (const double d : {0.0, 5e-5, -9.9e-5, 1e-4, 1.5e-4, 3e-4}) p.push_back({c.x + d, c.y - d});
            if (a + 1 < n.size()) p.push_back({(c.x + n[a + 1][b][0].x) / 2, (c.y + n[a + 1][b][0].y) / 2});
            if (b + 1 < n[a].size()) p.push_back({(c.x + n[a][b + 1][0].x) / 2, (c.y + n[a][b + 1][0].y) / 2});
        }
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    for (const complex c : {complex{nan, 5}, complex{5, nan}, complex{inf, 5}, complex{-inf, -inf}, complex{1e300, 1e300}})
        p.push_back(c);
    return p;
}

TEST(PointLocation, BucketedSearchesAnswerAsAPassOverEveryNode) {
    const WaterPlacement water{{1.0, 0.2, 1.0}, false};
    for (int shape = 0; shape < 5; ++shape) {
        const arararoffloat3dM nodes = surfaceOf(shape);
        const SurfaceGrid surface(nodes);
        int inQuads = 0;
        for (const complex& p : probesOf(nodes)) {
            GridHit hit{-1, -1}, want{-1, -1};
            const double z = surface.zAt(p.re, p.im, &hit);
            const double zWant = reference::GridZAtPoint(nodes, p.re, p.im, &want);
            EXPECT_TRUE(sameBits(z, zWant)) << "shape " << shape << " at " << p.re << "," << p.im;
            EXPECT_EQ(hit.a, want.a) << "shape " << shape << " at " << p.re << "," << p.im;
            EXPECT_EQ(hit.b, want.b) << "shape " << shape << " at " << p.re << "," << p.im;
            EXPECT_TRUE(sameBits(GridZAtPoint(nodes, p.re, p.im), zWant));

            int qa = -1, qb = -1, ra = -1, rb = -1;
            const bool found = surface.findQuad(p.re, p.im, qa, qb);
            ASSERT_EQ(found, reference::findQuad(nodes, p.re, p.im, ra, rb)) << "shape " << shape << " at " << p.re << "," << p.im;
            inQuads += found;
            EXPECT_EQ(qa, ra);
            EXPECT_EQ(qb, rb);

            for (const int mode : {0, 1, 2}) {
                arofni out, outWant;
                const double depth = 1.5 * mode;
                const bool placed = surface.locate(mode, out, p.re, p.im, depth, water);
                EXPECT_EQ(placed, reference::LocatePointInMesh(mode, nodes, outWant, p.re, p.im, depth, water));
                ASSERT_EQ(out.size(), outWant.size()) << "shape " << shape << " mode " << mode << " at " << p.re << "," << p.im;
                for (std::size_t k = 0; k < out.size(); ++k) {
                    EXPECT_EQ(out[k].a, outWant[k].a);
                    EXPECT_EQ(out[k].b, outWant[k].b);
                    EXPECT_EQ(out[k].layer, outWant[k].layer);
                    EXPECT_TRUE(sameBits(out[k].weight, outWant[k].weight));
                }
            }
        }
        EXPECT_GT(inQuads, 1000) << "shape " << shape;
    }
}

} // namespace
} // namespace qv
