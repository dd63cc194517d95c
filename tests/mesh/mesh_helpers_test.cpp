// Guards the pseudo-inverse of singular and regular matrices against hand-computed inverses.
#include "mesh/mesh_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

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
