// Guards the inverse bilinear map, the surface elevation under a point
// and the node weights that attach electrodes to the mesh (snapping, layers, points off the mesh).
#include "view3d/point_location.h"

#include "view3d_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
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

} // namespace
} // namespace qv
