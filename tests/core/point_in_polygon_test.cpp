// Guards the one inside test: the even-odd rule on convex, concave and U-shaped polygons in either
// orientation, the half-open boundary rule (lower and left edges inside, upper and right edges
// outside, vertices by the same rule), and that a point on the edges or corners shared by
// neighbouring cells belongs to exactly one of them.
#include "core/point_in_polygon.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qv {
namespace {

arofcomplexM reversed(arofcomplexM polygon) {
    std::reverse(polygon.begin(), polygon.end());
    return polygon;
}

struct Case {
    const arofcomplexM* polygon;
    complex p;
    bool inside;
};

void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        EXPECT_EQ(PointInPolygon(c.p, *c.polygon), c.inside) << c.p.re << " " << c.p.im;
        EXPECT_EQ(PointInPolygon(c.p, reversed(*c.polygon)), c.inside) << "reversed " << c.p.re << " " << c.p.im;
    }
}

TEST(PointInPolygon, EvenOddRule) {
    const arofcomplexM square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const arofcomplexM concave{{0, 0}, {4, 0}, {4, 4}, {2, 1}, {0, 4}};
    // A U shape: the notch between x = 4 and 6 above y = 2 is outside.
    const arofcomplexM u{{0, 0}, {10, 0}, {10, 10}, {6, 10}, {6, 2}, {4, 2}, {4, 10}, {0, 10}};
    expectCases({
        {&square, {0.5, 0.5}, true},
        {&square, {1.5, 0.5}, false},
        {&square, {-0.5, 0.5}, false},
        {&square, {0.5, 1.5}, false},
        {&concave, {2, 2}, false}, // in the notch
        {&concave, {1, 2}, true},
        {&concave, {3, 2}, true},
        {&u, {2, 5}, true},
        {&u, {5, 5}, false},
        {&u, {5, 1}, true},
        {&u, {8, 9}, true},
        {&u, {11, 5}, false},
        {&u, {5, -1}, false},
    });
    EXPECT_FALSE(PointInPolygon({0, 0}, {}));
    EXPECT_FALSE(PointInPolygon({0, 0}, {{0, 0}}));
    EXPECT_FALSE(PointInPolygon({0, 0}, {{0, 0}, {1, 1}}));
    EXPECT_FALSE(PointInPolygon({0.5, 0.5}, {{0, 0}, {1, 1}}));
}

TEST(PointInPolygon, LowerAndLeftBoundaryInsideUpperAndRightOutside) {
    const arofcomplexM square{{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    const arofcomplexM rect{{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    expectCases({
        {&square, {0.5, 0.0}, true},  // the lower edge belongs to the inside: y in [y_a, y_b)
        {&square, {0.5, 1.0}, false}, // the upper edge does not
        {&square, {0.0, 0.5}, true},  // the left edge counts, the crossing lies at x = 1 > 0
        {&square, {1.0, 0.5}, false},
        {&rect, {1, 0.5}, true},
        {&rect, {0, 0.5}, true},
        {&rect, {1, 0}, true},
        {&rect, {2, 0.5}, false},
        {&rect, {1, 1}, false},
        {&rect, {3, 0.5}, false},
        {&rect, {-1, 0}, false},
        {&rect, {0, 0}, true}, // of the corners only the lower-left one is inside
        {&rect, {2, 0}, false},
        {&rect, {2, 1}, false},
        {&rect, {0, 1}, false},
    });
}

// The reason for the half-open rule: cells that share edges and corners claim each boundary point
// once, so a point on a cell boundary is neither counted twice nor lost.
TEST(PointInPolygon, SharedEdgesAndCornersBelongToOneCell) {
    std::vector<arofcomplexM> cells;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double x = i, y = j;
            cells.push_back({{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}});
        }
    // The triangles of one cell's diagonal share a sloping edge.
    const arofcomplexM lower{{5, 0}, {7, 0}, {7, 2}};
    const arofcomplexM upper{{5, 0}, {7, 2}, {5, 2}};
    for (int a = 1; a < 12; ++a)
        for (int b = 1; b < 12; ++b) {
            // Points on the inner grid lines and corners (multiples of 0.25 inside [0.25, 2.75]).
            const complex p{0.25 * a, 0.25 * b};
            int owners = 0;
            for (const arofcomplexM& cell : cells) owners += PointInPolygon(p, cell) ? 1 : 0;
            EXPECT_EQ(owners, 1) << p.re << " " << p.im;
        }
    for (double t : {0.25, 0.5, 1.0, 1.5}) {
        const complex p{5 + t, t};
        EXPECT_NE(PointInPolygon(p, lower), PointInPolygon(p, upper)) << t;
    }
}

} // namespace
} // namespace qv
