// Guards the element integrals of the point source's gradient against a brute-force volume
// quadrature of grad N_a . grad (1/r) (an independent sum over many small cells, the singular point
// on a corner of the small cells, extrapolated in their size): a point on
// an element corner, on a face, on an edge, inside, just outside (an image above the ground), and
// far (the Gauss branch), on a box and on a sheared element.
#include "engine/forward/primary_integrals.h"

#include "engine/frame/hex_grid.h"
#include "tests/engine/frame/grid_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace qv::engine {
namespace {

using Vec3 = std::array<double, 3>;

// One element with corners at position(i, j, k), i, j, k in {0, 1}.
EngineState oneElement(const std::function<Vec3(int, int, int)>& position) {
    EngineState s = test::makeGrid(2, 2, 2, position);
    s.GridElements.resize(1);
    element& e = s.GridElements[0];
    e.Position = {0, 0, 0};
    for (int a = 0; a < 8; ++a) e.Nodes[a] = s.NodeGrid[kCornerOffsets[a][0]][kCornerOffsets[a][1]][kCornerOffsets[a][2]].node;
    return s;
}

// The reference: the element's parallelepiped cut into n^3 cells, a 4-point Gauss rule in each.
std::array<double, 8> bruteForce(const ElementFrame& f, const Vec3& p, int n) {
    constexpr double gp[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563, 0.8611363115940526};
    constexpr double gw[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461, 0.3478548451374538};
    std::array<double, 8> g{};
    const double cell = 2.0 / n;
    for (int a = 0; a < n; ++a)
        for (int b = 0; b < n; ++b)
            for (int c = 0; c < n; ++c)
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        for (int k = 0; k < 4; ++k) {
                            const Vec3 xi{-1 + cell * (a + 0.5 + 0.5 * gp[i]), -1 + cell * (b + 0.5 + 0.5 * gp[j]),
                                          -1 + cell * (c + 0.5 + 0.5 * gp[k])};
                            Vec3 x, d;
                            for (int r = 0; r < 3; ++r) {
                                x[r] = f.centre[r] + f.J[r][0] * xi[0] + f.J[r][1] * xi[1] + f.J[r][2] * xi[2];
                                d[r] = x[r] - p[r];
                            }
                            const double r2 = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                            const double w = gw[i] * gw[j] * gw[k] * std::pow(cell / 2, 3) * f.volumeFactor;
                            for (int q = 0; q < 8; ++q) {
                                const Point3 dn = ShapeDerivatives(q, xi[0], xi[1], xi[2]);
                                // grad N . grad(1/r) = dN . J^-1 (-(x - p)/r^3)
                                double v = 0.0;
                                for (int r = 0; r < 3; ++r)
                                    v += dn[r] * (f.inverse[r][0] * d[0] + f.inverse[r][1] * d[1] + f.inverse[r][2] * d[2]);
                                g[q] -= w * v / (r2 * std::sqrt(r2));
                            }
                        }
    return g;
}

struct IntegralCase {
    const char* name;
    bool sheared;
    Vec3 local; // the point in the element's local coordinates, [-1, 1] inside
    int corner; // the element corner it sits on, -1 for none
    double tolerance; // relative to the largest |g_a|
};

class PrimaryIntegrals : public ::testing::TestWithParam<IntegralCase> {};

TEST_P(PrimaryIntegrals, MatchTheVolumeQuadrature) {
    const IntegralCase& c = GetParam();
    const EngineState s = oneElement([&](int i, int j, int k) {
        const double x = 1.0 * i, y = 1.5 * j, z = 0.5 * k;
        return c.sheared ? Vec3{x + 0.3 * z, y, z + 0.2 * x} : Vec3{x, y, z};
    });
    ElementFrame f;
    ASSERT_TRUE(ElementFrameOf(s, s.GridElements[0], f));
    Vec3 p;
    for (int r = 0; r < 3; ++r) p[r] = f.centre[r] + f.J[r][0] * c.local[0] + f.J[r][1] * c.local[1] + f.J[r][2] * c.local[2];
    std::array<double, 8> got{};
    AddPointSourceIntegrals(f, p, c.corner, got);
    // The small cells that touch the point err by a fixed share of their own size, so the sum errs
    // as 1/n: two sums and their extrapolation.
    const std::array<double, 8> coarse = bruteForce(f, p, 16), fine = bruteForce(f, p, 32);
    std::array<double, 8> want;
    for (int a = 0; a < 8; ++a) want[a] = 2.0 * fine[a] - coarse[a];
    double scale = 0.0, sum = 0.0;
    for (int a = 0; a < 8; ++a) {
        scale = std::max(scale, std::fabs(want[a]));
        sum += got[a];
    }
    for (int a = 0; a < 8; ++a) EXPECT_NEAR(got[a], want[a], c.tolerance * scale) << "corner " << a;
    // The shape functions sum to 1, so their gradients' integrals sum to 0.
    EXPECT_NEAR(sum, 0.0, 1e-9 * scale);
}

// The points lie on corners of the reference's small cells (multiples of 1/8 in local coordinates).
const IntegralCase kIntegralCases[] = {
    {"OnACorner", false, {-1, -1, -1}, 0, 2e-3},
    {"OnAFace", false, {0.25, -0.5, -1}, -1, 2e-3},
    {"OnAnEdge", false, {1, -1, 0.25}, -1, 2e-3},
    {"Inside", false, {0.25, -0.5, 0.375}, -1, 2e-3},
    {"ImageJustAbove", false, {0.25, 0.0, -1.25}, -1, 2e-3},
    {"ShearedOnACorner", true, {1, 1, -1}, 7, 2e-3},
    {"ShearedInside", true, {-0.25, 0.5, 0.125}, -1, 2e-3},
    {"JustBeyondTheExactReach", false, {5.5, 1.5, 1.0}, -1, 3e-3},
    {"Far", false, {9.0, 3.0, 7.0}, -1, 1e-3},
    {"ShearedFar", true, {-7.0, 5.0, 9.0}, -1, 1e-3},
};

INSTANTIATE_TEST_SUITE_P(Points, PrimaryIntegrals, ::testing::ValuesIn(kIntegralCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::engine
