#include "layout/ui/borehole_column_painter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int TileCount = 6;

// Our own fill tiles, 8 x 8 pixels: dots, bricks, sparse dashes, wavy lines, circles, gravel.
QImage tile(int index, QColor colour) {
    QImage t(8, 8, QImage::Format_RGB32);
    t.fill(Qt::white);
    QPainter p(&t);
    p.setPen(colour);
    switch (index) {
    case 0: p.drawPoint(1, 1), p.drawPoint(5, 5); break;
    case 1: p.drawLine(0, 0, 7, 0), p.drawLine(0, 4, 7, 4), p.drawLine(0, 0, 0, 3), p.drawLine(4, 4, 4, 7); break;
    case 2: p.drawLine(0, 2, 3, 2), p.drawLine(4, 6, 7, 6); break;
    case 3: p.drawLine(0, 3, 1, 2), p.drawLine(2, 2, 3, 3), p.drawLine(4, 4, 5, 5), p.drawLine(6, 5, 7, 4); break;
    case 4: p.drawEllipse(1, 1, 5, 5); break;
    default: p.drawPoint(0, 0), p.drawPoint(3, 2), p.drawPoint(6, 1), p.drawPoint(2, 5), p.drawPoint(5, 6); break;
    }
    return t;
}

} // namespace

QColor BoreholeColor(int rgb) { return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF); }

int LayerPatternCount() { return 8 + TileCount; }

QBrush LayerBrush(int pattern, int rgb) {
    const QColor colour = BoreholeColor(rgb);
    static constexpr Qt::BrushStyle styles[8] = {Qt::SolidPattern,  Qt::SolidPattern,   Qt::HorPattern,
                                                 Qt::VerPattern,    Qt::FDiagPattern,   Qt::BDiagPattern,
                                                 Qt::CrossPattern,  Qt::DiagCrossPattern};
    if (pattern >= 0 && pattern < 8) return QBrush(colour, styles[pattern]);
    const int t = pattern < 0 ? TileCount - 1 : std::min(pattern - 8, TileCount - 1);
    return QBrush(tile(t, colour));
}

QImage PaintLayerColumn(const carotagedata& c, int width, int height, double depthSpan, QColor outline) {
    width = std::clamp(width, 1, 10000);
    height = std::clamp(height, 1, 10000);
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const double scale = depthSpan > 0.0 ? height / depthSpan : 0.0;
    const auto row = [&](double depth) { return static_cast<int>(std::lround(depth * scale)); };
    int previousPattern = -1;
    for (std::size_t r = 0; r < c.depths.size(); ++r) {
        const int top = row(r == 0 ? 0.0 : c.depths[r - 1]);
        const int bottom = row(c.depths[r]);
        const int colour = r < c.colors.size() ? c.colors[r] : 0;
        const int pattern = r < c.patterns.size() ? c.patterns[r] : 0;
        if (bottom > top) {
            // Hatches are drawn over white so the layer keeps its background in every viewer.
            p.fillRect(0, top, width, bottom - top, Qt::white);
            p.fillRect(0, top, width, bottom - top, LayerBrush(pattern, colour));
            if (r > 0 && pattern != previousPattern) {
                p.setPen(Qt::black);
                p.drawLine(0, top, width - 1, top);
            }
        }
        previousPattern = pattern;
    }
    p.setPen(outline);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width - 1, height - 1);
    return img;
}

} // namespace qv
