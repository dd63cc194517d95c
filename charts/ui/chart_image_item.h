#pragma once

// The image of a section chart, stretched over the rectangle of two points in axis coordinates:
// either the vector contour picture (where nothing is drawn the chart shows through) or a bitmap
// whose pixels of the transparent colour RGB(255, 255, 254) are left out, drawn with a
// transparency percentage. It tells its owner before and after drawing and when the rectangle
// it covers on screen changes size.

#include "charts/contour_picture.h"

#include <qcustomplot.h>

#include <functional>

namespace qv {

/// The colour that section pictures leave transparent.
inline const QRgb SectionTransparentColor = qRgb(255, 255, 254);

class ChartImageItem : public QCPAbstractItem {
    Q_OBJECT
public:
    explicit ChartImageItem(QCustomPlot* plot);
    /// An item of the axes' plot whose corners are in the coordinates of the two axes.
    ChartImageItem(QCPAxis* keyAxis, QCPAxis* valueAxis);

    QCPItemPosition* const corner1; ///< drawn at the picture's column 0, row 0
    QCPItemPosition* const corner2; ///< drawn at the picture's far column and row

    /// The vector picture shown when no bitmap is set (borrowed, may be null).
    const ContourPicture* picture = nullptr;
    /// Shown under the picture's lines when not null: covers the rectangle pixel for pixel,
    /// in screen orientation. Pixels of the transparent colour are not drawn.
    QImage bitmap;
    bool showBitmap = false;
    /// 0 opaque .. 100 invisible.
    int transparency = 0;
    /// The bitmap covers one more column and row than the rectangle (and is not clipped there),
    /// so that the far corner's pixel is part of the picture, as cell borders on the far edges need.
    bool inclusive = false;

    std::function<void(QCPPainter*)> beforeDraw;
    std::function<void(QCPPainter*)> afterDraw;
    /// Called during drawing when the covered rectangle differs in size from the last draw.
    std::function<void(const QRect&)> resized;

    /// The covered rectangle in pixels (normalised).
    QRect pixelRect() const;
    /// Where the bitmap is drawn: pixelRect, one pixel larger each way when `inclusive`.
    QRect bitmapRect() const;

    /// Turns every pixel of the transparent colour into a transparent one.
    static QImage withTransparentColor(const QImage& image);

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

    /// Replays the picture with its image coordinates mapped onto the rectangle of p1 (column 0,
    /// row 0) and p2 (the far column and row).
    static void paintPicture(QPainter* painter, const ContourPicture& picture, const QPointF& p1, const QPointF& p2,
                             bool fills, bool lines);

protected:
    void draw(QCPPainter* painter) override;
    QRect clipRect() const override;

private:
    QSize lastSize_;
};

} // namespace qv
