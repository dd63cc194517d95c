// Guards the isoline labels against wrong captions and label choice, line colours that stay
// equal to a band colour, and placements that overlap or miss their line on a rendered picture.
#include "charts/contouring.h"
#include "charts/isoline_labels.h"
#include "chart_test_util.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(LabelTexts, RoundingCaptionsAndStride) {
    EXPECT_EQ(RoundLabelValues({0.1234, 0.2234, 0.3234}, false, 0.05), (arofdoubleM{0.12, 0.22, 0.32}));
    EXPECT_EQ(RoundLabelValues({10, 20, 30}, false, 0.05), (arofdoubleM{10, 20, 30}));
    EXPECT_EQ(RoundLabelValues({1.2345}, false, 0.05), (arofdoubleM{1.2345}));
    EXPECT_EQ(RoundLabelValues({9.97, 101, 998}, true, 0.05), (arofdoubleM{10, 100, 1000}));

    const auto texts = BuildLabelTexts({10, 20, 30}, {}, false, 1.0, {1, 2, 3});
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].caption, "10");
    EXPECT_EQ(texts[2].caption, "30");
    EXPECT_EQ(texts[1].color, 2);
    // The caption takes as many decimals as the gap between the rounded levels needs.
    EXPECT_EQ(BuildLabelTexts({0.1234, 0.2234, 0.3234}, {}, false, 1.0, {})[1].caption, "0.2");

    const struct {
        int count;
        std::vector<int> labelled;
    } strides[] = {{12, {0, 2, 4, 6, 8, 10}}, {25, {0, 3, 6, 9, 12, 15, 18, 21, 24}}, {10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};
    for (const auto& s : strides) {
        arofdoubleM levels;
        for (int i = 0; i < s.count; ++i) levels.push_back(i + 1);
        std::vector<int> got;
        for (const auto& t : BuildLabelTexts(levels, arofboolM(s.count, true), false, 1.0, {})) got.push_back(t.level);
        EXPECT_EQ(got, s.labelled) << s.count;
    }
}

TEST(LabelColours, LineColoursAreMovedOffBandsAndEachOther) {
    const arofintM fills = {rgbColor(0, 0, 255), rgbColor(255, 255, 255), rgbColor(10, 10, 10)};
    arofintM lines = {rgbColor(10, 10, 10), rgbColor(10, 10, 10), rgbColor(255, 255, 255), rgbColor(50, 60, 70)};
    SeparateLineColors(fills, lines, {});
    for (std::size_t i = 0; i < lines.size(); ++i) {
        for (TColor f : fills) EXPECT_NE(lines[i], f) << i;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(lines[i], lines[j]) << i << " " << j;
    }
    EXPECT_EQ(lines[0], rgbColor(11, 11, 11)) << "a tie between up and down goes up";
    EXPECT_EQ(lines[1], rgbColor(9, 9, 9)) << "the next one avoids the earlier line too: down is nearer now";
    EXPECT_EQ(lines[2], rgbColor(254, 254, 254)) << "white can only move down";
    EXPECT_EQ(lines[3], rgbColor(50, 60, 70)) << "a free colour stays";
    EXPECT_EQ(ShiftColor(rgbColor(0, 128, 255), 1), rgbColor(1, 129, 255));
}

// Renders the isolines of f over the unit square into a W x H picture, one pixel wide, in
// distinct line colours on a white band colour.
struct Picture {
    int width, height;
    std::vector<TColor> pixels;
    std::vector<LabelText> labels;
};

Picture renderIsolines(const std::function<double(double, double)>& f, const arofdoubleM& levels, int width, int height) {
    const auto xy = test::jitteredGrid(15, 15, 0.0, 1.0, 0.0, 1.0, 9);
    ar3d pts = test::makePoints(xy, f);
    TriangleMesh mesh;
    Triangulate(pts, static_cast<int>(xy.size()), mesh);
    BuildAdjacency(mesh, mesh.TriangleCount, pts, HullTrimSettings{});
    arofintM colours;
    for (std::size_t k = 0; k < levels.size(); ++k) colours.push_back(rgbColor(200, 20 * static_cast<int>(k), 0));
    Picture pic{width, height, std::vector<TColor>(static_cast<std::size_t>(width) * height, rgbColor(255, 255, 255)),
                BuildLabelTexts(levels, {}, false, 1.0, colours)};
    auto plot = [&](int x, int y, TColor c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pic.pixels[static_cast<std::size_t>(y) * width + x] = c;
    };
    for (const auto& line : TraceIsolines(mesh, pts, levels, {})) {
        // Pixel positions of the smooth line, thinned to steps of at least 3 pixels so that the
        // rounding of very short pieces makes no stairs.
        std::vector<std::array<int, 2>> path;
        for (const DPoint& p : SmoothIsoline(line.points, line.closed)) {
            const std::array<int, 2> q{static_cast<int>(std::lround(p.x * (width - 1))),
                                       static_cast<int>(std::lround((1.0 - p.y) * (height - 1)))};
            if (path.empty() || std::hypot(q[0] - path.back()[0], q[1] - path.back()[1]) >= 3.0) path.push_back(q);
        }
        for (std::size_t i = 0; i + 1 < path.size(); ++i) {
            // Bresenham between two pixels.
            int x0 = path[i][0], y0 = path[i][1];
            const int x1 = path[i + 1][0], y1 = path[i + 1][1];
            const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0), sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
            for (int err = dx + dy;;) {
                plot(x0, y0, colours[static_cast<std::size_t>(line.level)]);
                if (x0 == x1 && y0 == y1) break;
                const int e2 = 2 * err;
                if (e2 >= dy) {
                    err += dy;
                    x0 += sx;
                }
                if (e2 <= dx) {
                    err += dx;
                    y0 += sy;
                }
            }
        }
    }
    return pic;
}

bool overlap(const tmet& a, const tmet& b, const LabelSize& s) {
    auto extent = [&](const tmet& m, bool alongX) { return (m.Vertical != alongX ? s.w : s.h) / 2.0; };
    return std::fabs(a.LabelX - b.LabelX) < extent(a, true) + extent(b, true) &&
           std::fabs(a.LabelY - b.LabelY) < extent(a, false) + extent(b, false);
}

void expectSpreadLabels(const Picture& pic, const std::vector<tmet>& placed, const LabelSize& size, bool vertical) {
    std::vector<int> perLabel(pic.labels.size(), 0);
    for (const auto& m : placed) {
        EXPECT_EQ(m.Vertical, vertical);
        EXPECT_EQ(pic.pixels[static_cast<std::size_t>(m.LabelY) * pic.width + m.LabelX], m.Color) << "label on its line";
        for (std::size_t i = 0; i < pic.labels.size(); ++i) perLabel[i] += pic.labels[i].color == m.Color;
    }
    for (int n : perLabel) {
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 4);
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(overlap(placed[i], placed[j], size)) << placed[i].Caption << " and " << placed[j].Caption;
}

TEST(LabelPlacement, SlantedLinesGetSpreadLabelsThatDoNotOverlap) {
    // Gently slanted lines across a wide picture; level 0.5 runs through its centre. A second
    // label must lie a fifth of the width and a tenth of the height away from the first.
    const arofdoubleM levels = {0.3, 0.5, 0.7};
    Picture pic = renderIsolines([](double x, double y) { return y + 0.6 * (x - 0.5); }, levels, 1000, 150);
    LabelClassGrid grid = ClassifyLabelPixels(pic.pixels, pic.width, pic.height, pic.labels);
    const LabelSize size{30, 12};
    const auto placed = PlaceLabelsOnGrid(grid, pic.labels, std::vector<LabelSize>(pic.labels.size(), size));
    ASSERT_FALSE(placed.empty());
    expectSpreadLabels(pic, placed, size, false);
    int onMiddle = 0;
    for (const auto& m : placed)
        if (m.Color == pic.labels[1].color && onMiddle++ == 0) {
            // Nearest the centre among the best-scored places (boxes that reach the
            // neighbouring lines score lower).
            EXPECT_NEAR(m.LabelX, pic.width / 2, pic.width / 10);
            EXPECT_NEAR(m.LabelY, pic.height / 2, 10);
        }
    EXPECT_GE(onMiddle, 2) << "a line across the picture gets more than one label";
}

TEST(LabelPlacement, SteepLinesGetVerticalLabels) {
    const arofdoubleM levels = {0.25, 0.5, 0.75};
    Picture pic = renderIsolines([](double x, double y) { return x + 0.02 * y; }, levels, 300, 300);
    LabelClassGrid grid = ClassifyLabelPixels(pic.pixels, pic.width, pic.height, pic.labels);
    const LabelSize size{30, 12};
    const auto placed = PlaceLabelsOnGrid(grid, pic.labels, std::vector<LabelSize>(pic.labels.size(), size));
    ASSERT_FALSE(placed.empty());
    expectSpreadLabels(pic, placed, size, true);
}

TEST(LabelPlacement, TinyPictureGetsNoLabels) {
    LabelClassGrid grid(9, 200);
    EXPECT_TRUE(PlaceLabelsOnGrid(grid, {{0, "1", 5}}, {{6, 6}}).empty());
}

} // namespace
} // namespace qv
