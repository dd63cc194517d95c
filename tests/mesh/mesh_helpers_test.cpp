// Guards the shared mesh list and geometry helpers: which path EnsureAscendingArray takes and that
// it always ends ascending, the duplicate rules of the two list helpers (tolerance, marker),
// the half-open crossing rule of PointInPolygon, and the pseudo-inverse of singular and regular
// matrices against hand-computed inverses.
#include "mesh/mesh_helpers.h"

#include "common/no_value.h"

#include <gtest/gtest.h>

#include <vector>

namespace qv {
namespace {

TEST(EnsureAscendingArray, ReversesSortsOrLeaves) {
    struct Case {
        arofdoubleM in;
        arofdoubleM out;
    };
    const Case cases[] = {
        {{}, {}},
        {{5}, {5}},
        {{1, 2, 3}, {1, 2, 3}},
        {{3, 2, 1}, {1, 2, 3}},
        {{1, 3, 2}, {1, 2, 3}},
        {{1, 1, 2}, {1, 1, 2}},
        {{2, 2, 1}, {1, 2, 2}},
        {{0.5, -3, 12, 7, 7, -1e9, 4}, {-1e9, -3, 0.5, 4, 7, 7, 12}},
    };
    for (const Case& c : cases) {
        arofdoubleM v = c.in;
        EnsureAscendingArray(v);
        EXPECT_EQ(v, c.out);
    }
}

TEST(AddUniqueInt, AppendsOnlyNewValues) {
    arofintM list{4, 7};
    AddUniqueInt(list, 7);
    EXPECT_EQ(list, (arofintM{4, 7}));
    AddUniqueInt(list, 4);
    EXPECT_EQ(list, (arofintM{4, 7}));
    AddUniqueInt(list, -2);
    EXPECT_EQ(list, (arofintM{4, 7, -2}));
    arofintM empty;
    AddUniqueInt(empty, 0);
    EXPECT_EQ(empty, (arofintM{0}));
}

TEST(AddDistinctValue, ToleranceAndMarker) {
    struct Case {
        double value;
        double tolerance;
        bool appended;
    };
    const Case cases[] = {
        {2.000001, 0.00001, false}, {2.00002, 0.00001, true}, {0.999995, 0.00001, false},
        {NoValue, 0.00001, false},  {3, 0.0, true},           {1, 0.0, true},
    };
    for (const Case& c : cases) {
        arofdoubleM list{1, 2};
        AddDistinctValue(list, c.tolerance, c.value);
        EXPECT_EQ(list.size(), c.appended ? 3u : 2u) << c.value;
        if (c.appended) {
            EXPECT_EQ(list.back(), c.value);
        }
    }
    arofdoubleM list;
    AddDistinctValue(list, 0.00001, NoValue);
    EXPECT_TRUE(list.empty());
}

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
