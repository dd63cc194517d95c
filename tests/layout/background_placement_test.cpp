// Section backgrounds per plane, pictures bent to the model surface, plan corners offered from
// the mesh and the surface profile under a standing picture.
#include "layout/background_placement.h"
#include "view3d/trace_samples.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

/// A picture whose pixel (x, y) holds its own position, so that moved pixels can be traced.
PixelPicture numbered(int w, int h) {
    PixelPicture p(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.at(x, y) = OpaqueRgb(x, y, 7);
    return p;
}

/// Nodes [i][j][k] at x = 10 i, y = 5 j, z = surface(x, y) + 2 k.
arararoffloat3dM meshNodes(int ni, int nj, int nk, double (*surface)(double, double)) {
    arararoffloat3dM n(ni, araroffloat3dM(nj, aroffloat3dM(nk)));
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j)
            for (int k = 0; k < nk; ++k) {
                const double x = 10.0 * i, y = 5.0 * j;
                n[i][j][k] = {x, y, surface(x, y) + 2.0 * k, 0.0, 0};
            }
    return n;
}

TEST(SectionBackgrounds, ASecondPictureReplacesTheFirstOfItsPlaneOnly) {
    std::vector<bckg> list;
    auto entry = [](int dir, int row, const char* name) {
        bckg b;
        b.dir = dir;
        b.row = row;
        b.filename = name;
        return b;
    };
    EXPECT_EQ(StoreSectionBackground(list, entry(0, 3, "a.png")), 0u);
    EXPECT_EQ(StoreSectionBackground(list, entry(1, 3, "b.png")), 1u);
    EXPECT_EQ(StoreSectionBackground(list, entry(0, 4, "c.png")), 2u);
    EXPECT_EQ(StoreSectionBackground(list, entry(0, 3, "d.png")), 0u);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].filename, "d.png");
    EXPECT_EQ(list[1].filename, "b.png");
    EXPECT_EQ(list[2].filename, "c.png");
    EXPECT_EQ(PlaneBackgroundIndex(list, 0, 4), 2);
    EXPECT_EQ(PlaneBackgroundIndex(list, 2, 3), -1);
    // A list read from an older project may hold two entries of a plane: the last one counts.
    list.push_back(entry(1, 3, "e.png"));
    EXPECT_EQ(PlaneBackgroundIndex(list, 1, 3), 3);
}

TEST(SectionWarp, ASurfaceRisingTwentyMetresShiftsEachColumnByItsDepth) {
    // Picture of 100 x 50 pixels over x 0..100 and y 0..100 (2 m a row); the surface rises from
    // z 20 at x 0 to z 0 at x 100, so "Insert topography" made the bottom 120.
    const PixelPicture p = numbered(100, 50);
    const arofdoubleM xs{0.0, 50.0, 100.0}, zs{20.0, 10.0, 0.0};
    ASSERT_EQ(SurfaceRelief(zs), 20.0);
    const PixelPicture bent = WarpSectionPicture(p, 100.0 + 20.0, 0.0, 100.0, 0.0, xs, zs);
    ASSERT_EQ(bent.width, 100);
    ASSERT_EQ(bent.height, 60); // 20 m more at 2 m a row
    for (int i : {0, 1, 37, 50, 99}) {
        const double z = 20.0 - 0.2 * i;
        const int s = static_cast<int>(std::lround(0.5 * z));
        for (int y = 0; y < s; ++y) EXPECT_EQ(bent.at(i, y), 0xFFFFFFFFu) << i << " " << y;
        for (int r = 0; r < 50; ++r) ASSERT_EQ(bent.at(i, s + r), p.at(i, r)) << i << " " << r;
        for (int y = s + 50; y < 60; ++y) EXPECT_EQ(bent.at(i, y), 0xFFFFFFFFu) << i << " " << y;
    }
    // A rectangle of no height cannot be bent: the picture stays as it is.
    EXPECT_EQ(WarpSectionPicture(p, 20.0, 0.0, 100.0, 0.0, xs, zs).pixels, p.pixels);
    EXPECT_EQ(WarpSectionPicture(p, 120.0, 0.0, 100.0, 0.0, {}, {}).pixels, p.pixels);
}

TEST(ProfileWarp, ColumnsFollowTheProfileAndTheRestIsFilled) {
    const PixelPicture p = numbered(10, 40);
    const std::uint32_t fill = OpaqueRgb(253, 253, 3);
    // z from 5 to 15 over distances 0..10; the picture stands for 20 m.
    const PixelPicture bent = WarpPictureToProfile(p, {0.0, 10.0}, fill, 20.0, 0.0, 10.0, 0.0, {5.0, 15.0});
    ASSERT_EQ(bent.width, 10);
    ASSERT_EQ(bent.height, 60);
    for (int i = 0; i < 10; ++i) {
        const int s = 2 * i; // 40 rows for 20 m: 2 rows a metre, z - zmin = i
        for (int y = 0; y < s; ++y) EXPECT_EQ(bent.at(i, y), fill);
        for (int r = 0; r < 40; ++r) ASSERT_EQ(bent.at(i, s + r), p.at(i, r)) << i;
        for (int y = s + 40; y < 60; ++y) EXPECT_EQ(bent.at(i, y), fill);
    }
    EXPECT_EQ(WarpPictureToProfile(p, {0.0, 10.0}, fill, 0.0, 0.0, 10.0, 0.0, {5.0, 15.0}).pixels, p.pixels);
}

TEST(PlanCorners, OfferedFromThePlaneShown) {
    const auto nodes = meshNodes(4, 3, 5, [](double x, double) { return -0.1 * x; });
    struct Case {
        int dir, row;
        std::array<std::array<int, 3>, 4> ijk;
    } cases[] = {
        {0, 1, {{{0, 1, 0}, {3, 1, 0}, {3, 1, 4}, {0, 1, 4}}}},
        {1, 2, {{{2, 0, 0}, {2, 2, 0}, {2, 2, 4}, {2, 0, 4}}}},
        {2, 3, {{{0, 0, 3}, {3, 0, 3}, {3, 2, 3}, {0, 2, 3}}}},
        {2, 99, {{{0, 0, 4}, {3, 0, 4}, {3, 2, 4}, {0, 2, 4}}}}, // reduced to the last level
    };
    for (const Case& c : cases) {
        const auto corners = ProposePlanCorners(nodes, c.dir, c.row);
        ASSERT_TRUE(corners) << c.dir;
        for (int q = 0; q < 4; ++q) {
            const float3d& n = nodes[c.ijk[q][0]][c.ijk[q][1]][c.ijk[q][2]];
            EXPECT_EQ((*corners)[q].x, n.x) << c.dir << " " << q;
            EXPECT_EQ((*corners)[q].y, n.y) << c.dir << " " << q;
            EXPECT_EQ((*corners)[q].z, -n.z) << c.dir << " " << q; // an elevation
        }
    }
    EXPECT_FALSE(ProposePlanCorners({}, 0, 0));
    EXPECT_FALSE(ProposePlanCorners(nodes, 3, 0));
}

TEST(PlanProfile, SurfaceUnderAStandingPictureAndItsCorners) {
    // Top surface z = 0.1 x (the ground falls to the east).
    const auto nodes = meshNodes(5, 3, 2, [](double x, double) { return 0.1 * x; });
    const SurfaceProfile p = PlanSurfaceProfile({0, 5, 0, 0, 0}, {40, 5, 0, 0, 0}, nodes);
    ASSERT_EQ(p.distances.size(), 200u);
    EXPECT_EQ(p.distances.front(), 0.0);
    EXPECT_NEAR(p.distances.back(), 40.0, 1e-12);
    for (std::size_t i = 0; i < 200; i += 13) EXPECT_NEAR(p.z[i], 0.1 * p.distances[i], 1e-9) << i;
    std::array<float3d, 4> corners{float3d{0, 5, 3, 0, 0}, float3d{40, 5, 3, 0, 0}, float3d{40, 5, 13, 0, 0},
                                   float3d{0, 5, 13, 0, 0}};
    EXPECT_EQ(FitCornersToProfile(corners, p), 10.0);
    EXPECT_NEAR(corners[0].z, 0.0, 1e-12);
    EXPECT_NEAR(corners[1].z, 0.0, 1e-12);
    EXPECT_NEAR(corners[2].z, 14.0, 1e-9);
    EXPECT_NEAR(corners[3].z, 14.0, 1e-9);
}

TEST(SectionSurface, TopNodesOfTheColumns) {
    const auto nodes = meshNodes(4, 3, 5, [](double x, double y) { return 0.1 * x + y; });
    arofdoubleM xs, zs;
    SectionSurfaceLine(nodes, 0, 2, xs, zs);
    EXPECT_EQ(xs, (arofdoubleM{0, 10, 20, 30}));
    EXPECT_EQ(zs, (arofdoubleM{10, 11, 12, 13}));
    SectionSurfaceLine(nodes, 1, 1, xs, zs);
    EXPECT_EQ(xs, (arofdoubleM{0, 5, 10}));
    EXPECT_EQ(zs, (arofdoubleM{1, 6, 11}));
    SectionSurfaceLine(nodes, 2, 0, xs, zs);
    EXPECT_TRUE(xs.empty());
}

TEST(TraceSampleHelpers, WordsOfBothFormatsAndOrders) {
    struct Case {
        std::uint32_t in;
        bool swap, ibm;
        std::uint32_t out;
    } cases[] = {
        {0x42640000u, false, true, 0x42C80000u}, // 100.0
        {0xC2640000u, false, true, 0xC2C80000u}, // -100.0
        {0x41100000u, false, true, 0x3F800000u}, // 1.0
        {0x00000000u, false, true, 0x00000000u},
        {0x80000000u, false, true, 0x00000000u}, // zero fraction: +0
        {0x41000000u, false, true, 0x00000000u},
        {0x0000C842u, true, false, 0x42C80000u}, // swapped IEEE 100.0
        {0x00006442u, true, true, 0x42C80000u},  // swapped IBM 100.0
        {0x7FFFFFFFu, false, true, 0x7F800000u}, // beyond the single range: infinity
        {0xFFFFFFFFu, false, true, 0xFF800000u},
        {0x01100000u, false, true, 0x00000000u}, // below it: signed zero
        {0x81100000u, false, true, 0x80000000u},
    };
    for (const Case& c : cases) {
        std::uint32_t w = c.in;
        EXPECT_EQ(IbmToIeeeFloat(w, c.swap, c.ibm), c.out) << std::hex << c.in;
        EXPECT_EQ(w, c.out);
    }
    EXPECT_EQ(FloatFromBits(0x42C80000u), 100.0f);
    std::int16_t v = 258;
    EXPECT_EQ(SwapBytesInt16(v, false), 258);
    EXPECT_EQ(SwapBytesInt16(v, true), 513);
    std::uint16_t u = 0xFF01;
    EXPECT_EQ(SwapBytesWord(u, true), 0x01FF);
    std::uint32_t word = 0x11223344u;
    EXPECT_EQ(ByteSwap32(word), 0x44332211u);
    EXPECT_EQ(word, 0x11223344u);
    EXPECT_EQ(SwapBytes32(word, true), 0x44332211u);
    arofdoubleM values{3, 1, std::nan(""), 2, 1};
    SortDoubles(values);
    EXPECT_EQ((arofdoubleM{values[0], values[1], values[2], values[3]}), (arofdoubleM{1, 1, 2, 3}));
    EXPECT_TRUE(std::isnan(values[4]));
}

} // namespace
} // namespace qv
