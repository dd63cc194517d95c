// Guards the automatic cutting polygon: a closed clockwise outline of the electrodes, duplicates
// within 0.1 counted once, degenerate layouts giving no polygon.
#include "view3d/cutting_contour.h"

#include "core/point_in_polygon.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

double signedArea(const arofcomplexM& closed) {
    double a = 0;
    for (std::size_t i = 0; i + 1 < closed.size(); ++i)
        a += closed[i].re * closed[i + 1].im - closed[i + 1].re * closed[i].im;
    return a / 2;
}

TEST(CuttingContour, OutlineOfAGridIsItsClosedClockwiseBoundary) {
    arofcomplexM electrodes;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 3; ++j) electrodes.push_back({5.0 * i, 5.0 * j});
    electrodes.push_back({5.05, 5.0}); // within 0.1 of an electrode: ignored
    const arofcomplexM poly = AutoCuttingPolygon(electrodes);
    ASSERT_GE(poly.size(), 5u);
    EXPECT_EQ(poly.front(), poly.back());
    EXPECT_LT(signedArea(poly), 0.0);
    EXPECT_DOUBLE_EQ(-signedArea(poly), 15.0 * 10.0);
    // The boundary holds the 10 outer electrodes at most once each (plus the closing point).
    EXPECT_LE(poly.size(), 11u);
    EXPECT_TRUE(PointInPolygon({5.0, 5.0}, poly));
    EXPECT_FALSE(PointInPolygon({16.0, 5.0}, poly));
}

TEST(CuttingContour, DegenerateLayoutsGiveNoPolygon) {
    EXPECT_TRUE(AutoCuttingPolygon({}).empty());
    EXPECT_TRUE(AutoCuttingPolygon({{0, 0}, {1, 0}}).empty());
    EXPECT_TRUE(AutoCuttingPolygon({{0, 0}, {1, 0}, {2, 0}, {3, 0}}).empty());
    EXPECT_TRUE(AutoCuttingPolygon({{0, 0}, {0.05, 0}, {0, 0.05}}).empty()); // one distinct point
}

} // namespace
} // namespace qv
