#include "engine/forward/layered_primary.h"

#include "tests/support/forward_jobs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace qv::engine {
namespace {

// On the surface the two-layer potential is the image series of the layer; below it the two forms
// of the potential meet at the interface, and the table the grid's nodes are sampled from follows
// the series it tabulates.
TEST(LayeredPrimary, FollowsTheImageSeriesAndItsTable) {
    struct Case {
        double rho1, rho2, thickness;
    };
    for (const Case& c : {Case{200.0, 20.0, 0.835525}, Case{20.0, 200.0, 0.835525}, Case{100.0, 20.0, 1.978},
                          Case{10.0, 30.0, 12.5}}) {
        const double s1 = 1.0 / c.rho1, s2 = 1.0 / c.rho2;
        const LayeredGround g = MakeLayeredGround(c.thickness, (s1 - s2) / (s1 + s2));
        ASSERT_GT(g.Terms, 0);
        for (double r : {0.3, 1.0, 2.0, 7.5, 40.0, 300.0}) {
            // Unit current: the potential is (1/(sigma1 2 pi)) times the engine's sum.
            const double engine = c.rho1 / (2.0 * std::numbers::pi) * (1.0 / r + ImageSum(g, r, 0.0));
            EXPECT_NEAR(engine / qv::test::twoLayerPotential(c.rho1, c.rho2, c.thickness, r), 1.0, 1e-6) << r;
            const double h = c.thickness;
            const double above = DirectFactor(g, h) / std::hypot(r, h) + ImageSum(g, r, h);
            const double below = DirectFactor(g, h * (1.0 + 1e-12)) / std::hypot(r, h * (1.0 + 1e-12)) +
                                 ImageSum(g, r, h * (1.0 + 1e-12));
            EXPECT_NEAR(below / above, 1.0, 1e-6) << r;
        }
        const std::vector<double> levels{0.0, 0.25, 0.5275, c.thickness, 1.5 * c.thickness, 4.0 * c.thickness, 60.0};
        ImageTable table;
        table.Build(g, levels.data(), levels.size(), 500.0);
        for (std::size_t l = 0; l < levels.size(); ++l)
            for (double r = 0.0; r <= 500.0; r = r * 1.37 + 0.013) {
                // Against the whole potential there: the direct term is taken exactly beside it.
                const double whole = DirectFactor(g, levels[l]) / std::hypot(r, std::max(levels[l], 0.05)) + ImageSum(g, r, levels[l]);
                EXPECT_NEAR(table.At(l, r), ImageSum(g, r, levels[l]), 1e-5 * std::fabs(whole)) << l << " " << r;
            }
    }
}

// A contrast beyond the series' reach is given the background of the largest reflection factor it
// keeps; no contrast or no layer leaves the ground uniform.
TEST(LayeredPrimary, ClampsTheContrastAndKnowsAUniformGround) {
    EXPECT_DOUBLE_EQ(MakeLayeredGround(1.0, -0.999).Reflection, -kLargestReflection);
    EXPECT_DOUBLE_EQ(MakeLayeredGround(1.0, 0.999).Reflection, kLargestReflection);
    EXPECT_EQ(MakeLayeredGround(0.0, 0.5).Thickness, 0.0);
    EXPECT_EQ(MakeLayeredGround(1.0, 0.0).Thickness, 0.0);
    EXPECT_EQ(ImageSum(MakeLayeredGround(0.0, 0.5), 1.0, 0.0), 0.0);
}

} // namespace
} // namespace qv::engine
