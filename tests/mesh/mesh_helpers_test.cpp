// Guards the shared mesh geometry helpers: the half-open crossing rule of PointInPolygon, and the
// pseudo-inverse of singular and regular matrices against hand-computed inverses.
#include "mesh/mesh_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(PointInPolygon, CrossingNumber) {
    const arofcomplexM square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const arofcomplexM concave{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    struct Case {
        const arofcomplexM* polygon;
        complex p;
        bool inside;
    };
    const Case cases[] = {
        {&square, {0.5, 0.5}, true},
        {&square, {1.5, 0.5}, false},
        {&square, {-0.5, 0.5}, false},
        {&square, {0.5, 1.5}, false},
        {&square, {0.5, 0.0}, true},  // the lower edge belongs to the inside: y in [y_a, y_b)
        {&square, {0.5, 1.0}, false}, // the upper edge does not
        {&square, {0.0, 0.5}, true},  // the left edge counts, the crossing lies at x = 1 > 0
        {&square, {1.0, 0.5}, false},
        {&concave, {2, 2}, false},    // in the notch
        {&concave, {1, 2}, true},
        {&concave, {3, 2}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(PointInPolygon(c.p, *c.polygon), c.inside) << c.p.re << " " << c.p.im;
    EXPECT_FALSE(PointInPolygon({0, 0}, {}));
    EXPECT_FALSE(PointInPolygon({0, 0}, {{0, 0}, {1, 1}}));
}

void expectMatrixNear(const ararofdoubleM& a, const ararofdoubleM& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(a[i].size(), b[i].size());
        for (std::size_t j = 0; j < a[i].size(); ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-12) << i << "," << j;
    }
}

TEST(PseudoInverse, SingularRegularAndEmpty) {
    expectMatrixNear(PseudoInverse({{1, 1}, {1, 1}}), {{0.25, 0.25}, {0.25, 0.25}});
    // [[2, 1], [1, 1]]^-1 = [[1, -1], [-1, 2]]
    expectMatrixNear(PseudoInverse({{2, 1}, {1, 1}}), {{1, -1}, {-1, 2}});
    // diag(4, 0, 0.5): the zero singular value stays zero.
    expectMatrixNear(PseudoInverse({{4, 0, 0}, {0, 0, 0}, {0, 0, 0.5}}), {{0.25, 0, 0}, {0, 0, 0}, {0, 0, 2}});
    // A value below 1e-12 of the largest counts as zero.
    expectMatrixNear(PseudoInverse({{1, 0}, {0, 1e-14}}), {{1, 0}, {0, 0}});
    expectMatrixNear(PseudoInverse({{0, 0}, {0, 0}}), {{0, 0}, {0, 0}});
    EXPECT_TRUE(PseudoInverse({}).empty());
}

} // namespace
} // namespace qv
