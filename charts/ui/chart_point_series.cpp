/*
 * Keeps a list of points and paints it in passes: joining line, error bars, pointers, then text
 * marks. Painting and hit testing both convert coordinates through the current axes, so they agree
 * after a zoom. The named value lists run parallel to the points by index; they supply the
 * error-bar ends and hide points. A hidden point drops out of the line, the bars, the pointers and
 * the hit test, yet still counts in the axis ranges.
 */
#include "charts/ui/chart_point_series.h"

#include <cmath>
#include <limits>

namespace qv {

namespace {

bool inDomain(double v, QCP::SignDomain domain) {
    if (domain == QCP::sdPositive) return v > 0.0;
    if (domain == QCP::sdNegative) return v < 0.0;
    return true;
}

// Starts from an inverted range, so the first accepted value sets both ends, and with none
// accepted lo stays above hi and found becomes false. Values 3, NaN and -1 in the positive domain
// give 3 to 3, which keeps a logarithmic axis clear of values it cannot show.
QCPRange rangeOf(const QVector<ChartPointSeries::Point>& points, bool keys, bool& found, QCP::SignDomain domain) {
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& p : points) {
        const double v = keys ? p.x : p.y;
        if (!std::isfinite(v) || !inDomain(v, domain)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    found = lo <= hi;
    return found ? QCPRange(lo, hi) : QCPRange();
}

} // namespace

ChartPointSeries::ChartPointSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPAbstractPlottable(keyAxis, valueAxis) {
    setPen(QPen(Qt::black, 0));
    setBrush(Qt::NoBrush);
    marksFont = QFont(QStringLiteral("Small Fonts"));
    marksFont.setPixelSize(9);
}

ChartPointSeries* ChartPointSeries::extentSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) {
    auto* series = new ChartPointSeries(keyAxis, valueAxis);
    // Without a pointer nothing is painted by default, but the points still count when the axes
    // are scaled to their contents.
    series->pointer = Pointer::None;
    series->removeFromLegend();
    return series;
}

void ChartPointSeries::clear() {
    points_.clear();
    // The names stay in the hash with empty lists, so owners refill them along with the points.
    for (auto& list : valueLists) list.clear();
}

void ChartPointSeries::addPoint(double x, double y, const QString& label, const QColor& color) {
    Point p;
    p.x = x;
    p.y = y;
    p.color = color;
    p.label = label;
    points_.push_back(std::move(p));
}

bool ChartPointSeries::pointHidden(int i) const {
    // One non-zero entry in one matching list is enough to hide the point. A list shorter than the
    // points leaves those beyond its end visible.
    for (auto it = valueLists.cbegin(); it != valueLists.cend(); ++it)
        if (it.key().startsWith(QLatin1String("vis")) && i < it.value().size() && it.value()[i] != 0.0) return true;
    return false;
}

int ChartPointSeries::pointAt(const QPointF& pixel, double tolerance) const {
    if (!mKeyAxis || !mValueAxis) return -1;
    // A negative tolerance asks for the default: a pointer size of 2 gives a reach of 5 pixels.
    if (tolerance < 0) tolerance = pointerSize + 3.0;
    int best = -1;
    double bestDist = tolerance * tolerance;
    for (int i = 0; i < points_.size(); ++i) {
        if (pointHidden(i)) continue;
        const QPointF c = coordsToPixels(points_[i].x, points_[i].y);
        const double dx = c.x() - pixel.x(), dy = c.y() - pixel.y();
        const double d = dx * dx + dy * dy;
        // Squared distances are compared, which avoids a root per point. On a tie the later point
        // wins, the one whose pointer is painted on top. A NaN distance fails the comparison, so
        // such points are not picked.
        if (d <= bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

double ChartPointSeries::selectTest(const QPointF& pos, bool onlySelectable, QVariant* details) const {
    if (onlySelectable && !mSelectable) return -1;
    const int i = pointAt(pos, mParentPlot ? mParentPlot->selectionTolerance() : 8.0);
    if (i < 0) return -1;
    // The range's end is exclusive, so i to i + 1 selects just point i.
    if (details) details->setValue(QCPDataSelection(QCPDataRange(i, i + 1)));
    const QPointF c = coordsToPixels(points_[i].x, points_[i].y);
    return std::hypot(c.x() - pos.x(), c.y() - pos.y());
}

QCPRange ChartPointSeries::getKeyRange(bool& foundRange, QCP::SignDomain inSignDomain) const {
    QCPRange range = rangeOf(points_, true, foundRange, inSignDomain);
    // Bars widen only the axis they run along; the other axis' range comes from the points alone.
    return errorBarsAlongKey ? withErrorBars(range, foundRange, inSignDomain) : range;
}

// The key range argument is ignored: the result covers the values of all points, not just those
// within the visible keys.
QCPRange ChartPointSeries::getValueRange(bool& foundRange, QCP::SignDomain inSignDomain, const QCPRange&) const {
    QCPRange range = rangeOf(points_, false, foundRange, inSignDomain);
    return errorBarsAlongKey ? range : withErrorBars(range, foundRange, inSignDomain);
}

QCPRange ChartPointSeries::withErrorBars(QCPRange range, bool foundRange, QCP::SignDomain inSignDomain) const {
    // Bars can widen a range but not create one. Ends outside the sign domain are left out, so a
    // lower end of -1 does not reach a logarithmic axis.
    if (!errorBars || !foundRange) return range;
    // The error bars belong to the values shown.
    for (const char* name : {"ErrorLower", "ErrorUpper"})
        for (double v : valueLists.value(QLatin1String(name)))
            if (std::isfinite(v) && (inSignDomain != QCP::sdPositive || v > 0) && (inSignDomain != QCP::sdNegative || v < 0))
                range.expand(v);
    return range;
}

void ChartPointSeries::drawPointer(QCPPainter* painter, const QPointF& c, const QColor& own,
                                   const PointerStyle& style, Pointer shape) const {
    const double r = style.size;
    const QColor color = own.isValid() ? own : mPen.color();
    QPen pen = mPen;
    if (style.frame.isValid()) pen.setColor(style.frame);
    // Closed shapes: filled with a frame, or outlined in the point colour.
    auto outline = [&] {
        // The fill is the point's own colour, else the series brush, else the pen colour. A frame
        // from the style comes before pointerBorder.
        if (filled) {
            // A series set colours its pointers' fill and frame apart from its line.
            painter->setBrush(own.isValid() || mBrush.style() == Qt::NoBrush ? QBrush(color) : mBrush);
            if (!style.frame.isValid() && pointerBorder.isValid()) pen.setColor(pointerBorder);
        } else {
            painter->setBrush(Qt::NoBrush);
            if (!style.frame.isValid()) pen.setColor(color);
        }
        painter->setPen(pen);
    };
    switch (shape) {
    case Pointer::None:
        return;
    case Pointer::Circle:
        outline();
        painter->drawEllipse(c, r, r);
        return;
    case Pointer::Square:
        outline();
        painter->drawRect(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        return;
    case Pointer::Triangle:
    case Pointer::DownTriangle: {
        outline();
        // Pixel y grows downwards, so -r puts the tip on top: with r = 4 and a centre at y = 100,
        // the tip is at 96 and the base at 104.
        const double tip = shape == Pointer::Triangle ? -r : r;
        painter->drawPolygon(QPolygonF{QPointF(c.x(), c.y() + tip), QPointF(c.x() - r, c.y() - tip),
                                       QPointF(c.x() + r, c.y() - tip)});
        return;
    }
    case Pointer::DiagonalCross:
        // Crosses have no area to fill, so they take the point's colour even when the style sets a
        // frame.
        pen.setColor(color);
        painter->setPen(pen);
        painter->drawLine(QPointF(c.x() - r, c.y() - r), QPointF(c.x() + r, c.y() + r));
        painter->drawLine(QPointF(c.x() - r, c.y() + r), QPointF(c.x() + r, c.y() - r));
        return;
    case Pointer::Cross:
        pen.setColor(color);
        painter->setPen(pen);
        painter->drawLine(QPointF(c.x() - r, c.y()), QPointF(c.x() + r, c.y()));
        painter->drawLine(QPointF(c.x(), c.y() - r), QPointF(c.x(), c.y() + r));
        return;
    }
}

void ChartPointSeries::draw(QCPPainter* painter) {
    if (!mKeyAxis || !mValueAxis || points_.isEmpty()) return;
    const QRectF clip = clipRect();
    if (drawLine) {
        applyDefaultAntialiasingHint(painter);
        painter->setPen(mPen);
        QPolygonF line;
        for (int i = 0; i < points_.size(); ++i) {
            const Point& p = points_[i];
            // A hidden point ends the current stretch of line, and the next visible one starts a
            // new stretch.
            if (pointHidden(i)) {
                painter->drawPolyline(line);
                line.clear();
                continue;
            }
            const QPointF c = coordsToPixels(p.x, p.y);
            // A point without a finite position is skipped, not treated as a break: its neighbours
            // are joined directly.
            if (std::isfinite(c.x()) && std::isfinite(c.y())) line << c;
            // Checked after the point is added, so the point still ends its own stretch. With a
            // break at point 1 of 0 to 3, the lines are 0-1 and 2-3.
            if (p.lineBreak) {
                painter->drawPolyline(line);
                line.clear();
            }
        }
        painter->drawPolyline(line);
    }
    const QVector<double> lower = errorBars ? valueLists.value(QStringLiteral("ErrorLower")) : QVector<double>();
    const QVector<double> upper = errorBars ? valueLists.value(QStringLiteral("ErrorUpper")) : QVector<double>();
    // Both lists must have the same length, otherwise no bars are drawn. They may be shorter than
    // the points; the remaining points then have no bar.
    if (!lower.isEmpty() && lower.size() == upper.size()) {
        painter->setPen(mPen);
        for (int i = 0; i < points_.size() && i < lower.size(); ++i) {
            if (pointHidden(i)) continue;
            const QPointF a = errorBarsAlongKey ? coordsToPixels(lower[i], points_[i].y) : coordsToPixels(points_[i].x, lower[i]);
            const QPointF b = errorBarsAlongKey ? coordsToPixels(upper[i], points_[i].y) : coordsToPixels(points_[i].x, upper[i]);
            if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x()) || !std::isfinite(b.y()) || a == b)
                continue;
            // The caps stand across the bar.
            const double cap = pointerSize + 1.0;
            // Equal x means a vertical bar, which gets horizontal caps. A pointer size of 2 makes
            // them reach 3 pixels to each side.
            const QPointF across = a.x() == b.x() ? QPointF(cap, 0) : QPointF(0, cap);
            painter->drawLine(a, b);
            painter->drawLine(a - across, a + across);
            painter->drawLine(b - across, b + across);
        }
    }
    applyScattersAntialiasingHint(painter);
    for (int i = 0; i < points_.size(); ++i) {
        const Point& p = points_[i];
        if (pointHidden(i)) continue;
        const QPointF c = coordsToPixels(p.x, p.y);
        // The margin of 10 pixels keeps pointers whose centre lies just outside the clip rectangle
        // but whose edge may still show.
        if (!std::isfinite(c.x()) || !std::isfinite(c.y()) || !clip.adjusted(-10, -10, 10, 10).contains(c)) continue;
        // Each point starts from a fresh style, so what the callback changes for one does not
        // carry over to the next.
        PointerStyle style{QColor(), pointerSize};
        if (pointerStyle) pointerStyle(i, style);
        drawPointer(painter, c, p.color, style, p.shape.value_or(pointer));
    }
    if (!marksVisible) return;
    painter->setFont(marksFont);
    painter->setPen(Qt::black);
    const QFontMetrics fm(marksFont);
    for (const Point& p : points_) {
        if (p.label.isEmpty()) continue;
        const QPointF c = coordsToPixels(p.x, p.y);
        if (!clip.contains(c)) continue;
        const int w = fm.horizontalAdvance(p.label);
        // Centred above the point: a label 30 pixels wide at x = 100 starts at 85, and with a
        // pointer size of 2 its baseline lies 4 pixels above the centre.
        painter->drawText(QPointF(c.x() - w / 2.0, c.y() - pointerSize - 2), p.label);
    }
}

void ChartPointSeries::drawLegendIcon(QCPPainter* painter, const QRectF& rect) const {
    // The icon stands for the whole series: it passes no point colour and does not ask the
    // per-point style callback.
    drawPointer(painter, rect.center(), QColor(), PointerStyle{QColor(), pointerSize}, pointer);
}

} // namespace qv
