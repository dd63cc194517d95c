/*
 * Draws a dashed circle or square outline at the stored position and tests pixels against the same
 * shape, both using one shared half-size. The hit test takes its centre from the caller, so it
 * need not match the drawn position.
 */
#include "charts/ui/chart_cursor_tool.h"

#include <algorithm>
#include <cmath>

namespace qv {

ChartCursorTool::ChartCursorTool(QCustomPlot* plot) : QCPLayerable(plot) {
    const QString name = QStringLiteral("cursorTool");
    // A second tool on the same plot reuses the layer.
    if (!plot->layer(name)) plot->addLayer(name, plot->layer(QStringLiteral("main")), QCustomPlot::limAbove);
    setLayer(name);
}

bool ChartCursorTool::covers(const QPointF& pixel, const QPointF& centre) const {
    const double dx = pixel.x() - centre.x(), dy = pixel.y() - centre.y();
    if (circle) return std::hypot(dx, dy) < size;
    return std::fabs(dx) < size && std::fabs(dy) < size;
}

void ChartCursorTool::wheel(bool up) {
    // Clamped: from 149, a step up gives 150, not 151.
    size = up ? std::min(size + WheelStep, MaxSize) : std::max(size - WheelStep, MinSize);
}

void ChartCursorTool::applyDefaultAntialiasingHint(QCPPainter* painter) const { painter->setAntialiasing(true); }

void ChartCursorTool::draw(QCPPainter* painter) {
    if (!active) return;
    painter->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    painter->setBrush(Qt::NoBrush);
    if (circle)
        painter->drawEllipse(position_, size, size);
    else
        painter->drawRect(QRectF(position_.x() - size, position_.y() - size, 2.0 * size, 2.0 * size));
}

} // namespace qv
