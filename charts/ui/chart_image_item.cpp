/*
 * Places a picture or bitmap between two corner positions held in axis coordinates. Each draw
 * converts the corners to pixels again, so the image follows zooming and panning. The owner's
 * callbacks run in a fixed order: resized, beforeDraw, the image itself, afterDraw.
 */
#include "charts/ui/chart_image_item.h"

#include "charts/ui/qt_color.h"

namespace qv {

ChartImageItem::ChartImageItem(QCustomPlot* plot)
    : QCPAbstractItem(plot), corner1(createPosition(QStringLiteral("corner1"))),
      corner2(createPosition(QStringLiteral("corner2"))) {
    setAntialiased(false);
    setSelectable(false);
    setClipToAxisRect(true);
}

ChartImageItem::ChartImageItem(QCPAxis* keyAxis, QCPAxis* valueAxis) : ChartImageItem(keyAxis->parentPlot()) {
    corner1->setAxes(keyAxis, valueAxis);
    corner2->setAxes(keyAxis, valueAxis);
}

QRect ChartImageItem::pixelRect() const {
    const QPointF a = corner1->pixelPosition(), b = corner2->pixelPosition();
    // The corners may come in either order. Rounding goes outwards: x from 10.3 to 20.6 becomes 10
    // to 21, a width of 11.
    return QRectF(a, b).normalized().toAlignedRect();
}

QRect ChartImageItem::bitmapRect() const {
    const QRect r = pixelRect();
    return inclusive ? r.adjusted(0, 0, 1, 1) : r;
}

QRect ChartImageItem::clipRect() const {
    const QRect r = QCPAbstractItem::clipRect();
    return inclusive && clipToAxisRect() ? r.adjusted(0, 0, 1, 1) : r;
}

// A negative result means no hit, so clicks pass through to what lies beneath.
double ChartImageItem::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

QImage ChartImageItem::withTransparentColor(const QImage& image) {
    // The 32-bit format lets each pixel be read and written as one QRgb. The comparison ignores
    // alpha, and a match becomes 0, which is fully transparent.
    QImage out = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x)
            if ((row[x] & 0x00FFFFFF) == (SectionTransparentColor & 0x00FFFFFF)) row[x] = 0;
    }
    return out;
}

void ChartImageItem::paintPicture(QPainter* painter, const ContourPicture& picture, const QPointF& p1,
                                  const QPointF& p2, bool fills, bool lines) {
    painter->save();
    QTransform t;
    t.translate(p1.x(), p1.y());
    // The factors keep their sign: when p2 lies above p1, the vertical one is negative and rows
    // run upwards.
    t.scale((p2.x() - p1.x()) / ContourPicture::ImageWidth, (p2.y() - p1.y()) / ContourPicture::ImageHeight);
    painter->setTransform(t, true);
    QPolygon scratch;
    // Shape k owns the points from starts[k] up to but excluding starts[k + 1], so starts needs an
    // entry past the last shape. Pens of width 0 are cosmetic and stay one pixel wide under the
    // stretching.
    auto replay = [&](const ImageShapes& shapes, bool closed) {
        for (int k = 0; k < shapes.count(); ++k) {
            const std::uint32_t b = shapes.starts[k], e = shapes.starts[k + 1];
            scratch.resize(static_cast<int>(e - b));
            for (std::uint32_t i = b; i < e; ++i) scratch[static_cast<int>(i - b)] = QPoint(shapes.points[i].x, shapes.points[i].y);
            const QColor c = toQColor(shapes.colors[k]);
            // Fills get an outline in their own colour, so that neighbouring polygons leave no gap.
            painter->setPen(QPen(c, 0));
            if (closed) {
                painter->setBrush(c);
                painter->drawPolygon(scratch);
            } else {
                painter->drawPolyline(scratch);
            }
        }
    };
    if (fills) replay(picture.fills, true);
    if (lines) replay(picture.lines, false);
    painter->restore();
}

void ChartImageItem::draw(QCPPainter* painter) {
    const QRect rect = pixelRect();
    // The stored size starts invalid, so the first draw reports too. The call comes before the
    // bitmap is read, so a bitmap replaced in it is used in this same draw.
    if (rect.size() != lastSize_) {
        lastSize_ = rect.size();
        if (resized) resized(rect);
    }
    if (beforeDraw) beforeDraw(painter);
    painter->save();
    // A transparency of 25 gives an opacity of 0.75. The save and restore keep this from the
    // owner's two drawing callbacks.
    painter->setOpacity(1.0 - std::clamp(transparency, 0, 100) / 100.0);
    if (showBitmap && !bitmap.isNull()) painter->drawImage(bitmapRect(), bitmap);
    if (picture && !picture->empty())
        paintPicture(painter, *picture, corner1->pixelPosition(), corner2->pixelPosition(), !showBitmap, true);
    painter->restore();
    if (afterDraw) afterDraw(painter);
}

} // namespace qv
