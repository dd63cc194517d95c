/*
 * Draws a draggable marker at one axis value by pinning both ends of a straight line to that
 * value. The mouse handlers turn pixels into axis values, move the line through setValue and
 * announce the result by signal. A drag runs from an accepted press to the release, with dragging_
 * linking the three handlers.
 */
#include "charts/ui/chart_value_line.h"

namespace qv {

ChartValueLine::ChartValueLine(QCustomPlot* plot, QCPAxis* axis) : QCPItemStraightLine(plot), axis_(axis) {
    const bool across = axis->orientation() == Qt::Horizontal;
    QCPAxisRect* rect = axis->axisRect();
    QCPAxis* other = rect->axis(across ? QCPAxis::atLeft : QCPAxis::atBottom);
    // The value coordinate follows the axis scale, while the other is a 0 to 1 share of the axis
    // rect, so zooming the other axis leaves the line in place.
    for (QCPItemPosition* p : {point1, point2}) {
        p->setAxisRect(rect);
        if (across) {
            p->setAxes(axis, other);
            p->setTypeX(QCPItemPosition::ptPlotCoords);
            p->setTypeY(QCPItemPosition::ptAxisRectRatio);
        } else {
            p->setAxes(other, axis);
            p->setTypeX(QCPItemPosition::ptAxisRectRatio);
            p->setTypeY(QCPItemPosition::ptPlotCoords);
        }
    }
    setClipToAxisRect(true);
    setSelectable(false);
    setValue(0.0);
}

// Neither emits nor replots; callers do both.
void ChartValueLine::setValue(double value) {
    value_ = value;
    if (axis_->orientation() == Qt::Horizontal) {
        point1->setCoords(value, 0.0);
        point2->setCoords(value, 1.0);
    } else {
        point1->setCoords(0.0, value);
        point2->setCoords(1.0, value);
    }
}

double ChartValueLine::valueAt(const QPointF& pixel) const {
    return axis_->pixelToCoord(axis_->orientation() == Qt::Horizontal ? pixel.x() : pixel.y());
}

void ChartValueLine::mousePressEvent(QMouseEvent* event, const QVariant&) {
    if (!draggable || !visible() || event->button() != Qt::LeftButton) {
        // Ignoring the press lets QCustomPlot offer it to whatever lies beneath.
        event->ignore();
        return;
    }
    dragging_ = true;
    event->accept();
}

void ChartValueLine::mouseMoveEvent(QMouseEvent* event, const QPointF&) {
    if (!dragging_) return;
    setValue(valueAt(event->position()));
    emit dragged(value_);
    // Queued replots merge, so fast moves don't each force a repaint.
    parentPlot()->replot(QCustomPlot::rpQueuedReplot);
}

void ChartValueLine::mouseReleaseEvent(QMouseEvent* event, const QPointF&) {
    if (!dragging_) return;
    dragging_ = false;
    setValue(valueAt(event->position()));
    parentPlot()->replot(QCustomPlot::rpQueuedReplot);
    emit dragEnded(value_);
}

} // namespace qv
