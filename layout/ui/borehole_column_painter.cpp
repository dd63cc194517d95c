#include "layout/ui/borehole_column_painter.h"

#include "layout/borehole_columns.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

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

QImage PaintSectionColumn(const carotagedata& c, int width, int height, complex limits,
                          const SectionColumnColours& colours) {
    width = std::clamp(width, 1, 10000);
    height = std::clamp(height, 1, 10000);
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    const complex span = ColumnDepthSpan(c);
    const int tableCount = static_cast<int>(colours.table.size());
    const bool lithology = c.kind == 2;
    int previousPattern = std::numeric_limits<int>::min();
    for (int y = 0; y < height; ++y) {
        const double d = span.re + (y + 0.5) * (span.im - span.re) / height;
        const int i = CurveSegmentAt(c.curve, d);
        if (i < 0) continue;
        if (!lithology) {
            if (c.shown.size() != c.curve.size()) continue;
            double value = CurveValueAt(c.shown, i, d);
            if (!std::isfinite(value)) continue; // no logarithm there: the row stays white
            int rgb = 0;
            if (c.kind == 3 && colours.ownScale && colours.modelColour) {
                rgb = colours.modelColour(c.tolog ? std::exp(value) : value);
            } else {
                if (tableCount == 0) continue;
                rgb = colours.table[static_cast<std::size_t>(ColourTableIndex(value, limits, tableCount))];
            }
            p.setPen(BoreholeColor(rgb));
            p.drawLine(0, y, width - 1, y);
            continue;
        }
        const auto at = [&](const arofintM& a) {
            if (static_cast<std::size_t>(i) + 1 >= a.size()) return a.empty() ? 0 : a.back();
            const double t = c.curve[i + 1].re > c.curve[i].re ? (d - c.curve[i].re) / (c.curve[i + 1].re - c.curve[i].re) : 0.0;
            return static_cast<int>(std::lround(a[i] + (a[i + 1] - a[i]) * t));
        };
        const int colour = at(c.colors), pattern = at(c.patterns);
        p.fillRect(0, y, width, 1, Qt::white);
        p.fillRect(0, y, width, 1, LayerBrush(pattern, colour));
        if (previousPattern != std::numeric_limits<int>::min() && pattern != previousPattern) {
            p.setPen(Qt::black);
            p.drawLine(0, y, width - 1, y);
        }
        previousPattern = pattern;
    }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    p.drawRect(0, 0, width - 1, height - 1);
    if (!c.caption.empty()) {
        QFont font("Small fonts");
        font.setPointSize(7);
        p.setFont(font);
        const QString text = QString::fromStdString(c.caption);
        const QRect box = QFontMetrics(font).boundingRect(text).translated(1, 1 + QFontMetrics(font).ascent());
        p.fillRect(QRect(1, 1, box.width() + 1, box.height()), Qt::yellow);
        p.setPen(Qt::blue);
        p.drawText(QPoint(1, 1 + QFontMetrics(font).ascent()), text);
    }
    return img;
}

} // namespace qv
