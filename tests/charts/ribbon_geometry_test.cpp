// Guards the ribbon geometry and colours against values worked out by hand: the colour table's
// anchor entries, a value crossing the origin, values at the origin, the smoothed normals of a
// straight curve and the texture coordinates of min, origin and max.
#include "charts/ribbon_geometry.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const std::array<TColor, 6> Colors = {rgbColor(0, 0, 255),     rgbColor(0, 128, 0),   rgbColor(255, 255, 255),
                                      rgbColor(250, 250, 250), rgbColor(255, 255, 0), rgbColor(255, 0, 0)};

TEST(RibbonColors, AnchorsAtTheQuarterEntries) {
    const arofintM t = BuildRibbonColors(Colors, {true, true, true, true, true, true});
    ASSERT_EQ(t.size(), 257u);
    EXPECT_EQ(t[0], Colors[0]);
    EXPECT_EQ(t[64], Colors[1]);
    EXPECT_EQ(t[128], Colors[3]) << "the upper middle colour wins the middle entry";
    EXPECT_EQ(t[192], Colors[4]);
    EXPECT_EQ(t[256], Colors[5]);
    // Half way from blue to green: (0, 64, 127.5) with the half rounded to even.
    EXPECT_EQ(t[32], rgbColor(0, 64, 128));

    // Without the 1/2 colour the lower half runs straight from min to the lower middle colour.
    const arofintM u = BuildRibbonColors(Colors, {true, false, true, true, true, true});
    EXPECT_EQ(u[64], rgbColor(128, 128, 255)); // (127.5, 127.5, 255), halves to even
    EXPECT_EQ(u[127], rgbColor(253, 253, 255));
    EXPECT_EQ(u[128], Colors[3]);
}

TEST(RibbonPolygons, ASignChangeGivesTwoTrianglesMeetingAtTheCrossing) {
    // A level curve from (0, 0) to (3, 0) with values 2 and -1 about the origin 0: the crossing
    // lies a third of the way, at x = 2 / 3 * 3 = 2.
    const auto polygons = RibbonPolygons({0, 3}, {0, 0}, {2, -1}, 0.0, 1.0, 1.0, 1.0);
    ASSERT_EQ(polygons.size(), 2u);
    ASSERT_EQ(polygons[0].vertices.size(), 3u);
    ASSERT_EQ(polygons[1].vertices.size(), 3u);
    const RibbonVertex c1 = polygons[0].vertices[1], c2 = polygons[1].vertices[0];
    EXPECT_DOUBLE_EQ(c1.x, 2.0);
    EXPECT_DOUBLE_EQ(c1.y, 0.0);
    EXPECT_DOUBLE_EQ(c2.x, 2.0);
    EXPECT_EQ(c1.value, 0.0);
    // The base edges lie on the curve: (C, point 0) and (C, point 1).
    EXPECT_EQ(polygons[0].base, (std::array<int, 2>{1, 2}));
    EXPECT_EQ(polygons[1].base, (std::array<int, 2>{0, 2}));
    EXPECT_EQ(polygons[0].vertices[2].x, 0.0);
    EXPECT_EQ(polygons[1].vertices[2].x, 3.0);
}

TEST(RibbonPolygons, ValuesAtTheOriginCollapseOntoTheCurve) {
    const auto polygons = RibbonPolygons({0, 1, 2, 3}, {5, 6, 5, 6}, {7, 7, 7, 7}, 7.0, 30.0, 0.1, 0.2);
    ASSERT_FALSE(polygons.empty());
    for (const RibbonPolygon& p : polygons)
        for (const RibbonVertex& v : p.vertices) {
            EXPECT_EQ(v.value, 7.0);
            EXPECT_TRUE((v.x == 0 || v.x == 1 || v.x == 2 || v.x == 3) && (v.y == 5 || v.y == 6)) << v.x << " " << v.y;
        }
}

TEST(RibbonPolygons, SameSideValuesGiveQuadrilateralsOffsetAlongTheNormal) {
    // A horizontal curve: the normal points up (0, 1); three points, so at point 0 the smoothed
    // normal is 1 + 1/2 + 1/3 = 11/6 long. Value 2 over origin 0, scale 3 pixels, 0.5 units per
    // pixel: offset 2 * 3 * 11/6 * 0.5 = 5.5.
    const auto polygons = RibbonPolygons({0, 1, 2}, {0, 0, 0}, {2, 2, 2}, 0.0, 3.0, 0.5, 0.5);
    ASSERT_EQ(polygons.size(), 2u);
    ASSERT_EQ(polygons[0].vertices.size(), 4u);
    EXPECT_DOUBLE_EQ(polygons[0].vertices[0].x, 0.0);
    EXPECT_DOUBLE_EQ(polygons[0].vertices[0].y, 5.5);
    EXPECT_EQ(polygons[0].base, (std::array<int, 2>{2, 3}));
    const std::vector<complex> n = RibbonNormals({0, 1, 2}, {0, 0, 0}, 0.5, 0.5);
    EXPECT_DOUBLE_EQ(n[1].im, 2.0); // 1/2 + 1 + 1/2
    EXPECT_DOUBLE_EQ(n[1].re, 0.0);
}

TEST(RibbonTexture, MinOriginAndMax) {
    EXPECT_EQ(RibbonTexCoord(0.0, 0.0, -4.0, 2.0), 0.5);
    EXPECT_EQ(RibbonTexCoord(2.0, 0.0, -4.0, 2.0), 1.0);
    EXPECT_EQ(RibbonTexCoord(-4.0, 0.0, -4.0, 2.0), 0.0);
    EXPECT_EQ(RibbonTexCoord(-2.0, 0.0, -4.0, 2.0), 0.25);
    EXPECT_TRUE(RibbonValuesUsable(-1, 0, 1));
    EXPECT_FALSE(RibbonValuesUsable(0, 0, 1));
    EXPECT_FALSE(RibbonValuesUsable(-1, 1, 1));
    EXPECT_FALSE(RibbonValuesUsable(1, 0, -1));
}

} // namespace
} // namespace qv
