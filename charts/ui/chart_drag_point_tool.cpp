/*
 * Drags one point of a series vertically: a press stores the index of the point hit, moves write
 * values into the series, and the release resets the index to -1.
 */
#include "charts/ui/chart_drag_point_tool.h"

#include "charts/ui/chart_point_series.h"

#include <cmath>

namespace qv {

void ChartDragPointTool::detach() {
    series = nullptr;
    index_ = -1;
}

bool ChartDragPointTool::press(const QPointF& pixel) {
    index_ = active && series ? series->pointAt(pixel) : -1;
    return index_ != -1;
}

bool ChartDragPointTool::move(const QPointF& pixel) {
    // The series may have shrunk since the press, so the index is checked again.
    if (!active || !series || index_ < 0 || index_ >= series->count()) return false;
    const double value = series->valueAxis()->pixelToCoord(pixel.y());
    // Above or below a logarithmic axis' reach there is no value to take.
    if (!std::isfinite(value)) return false;
    series->point(index_).y = value;
    if (series->parentPlot()) series->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
    if (dragged) dragged(index_, value);
    return true;
}

bool ChartDragPointTool::release() {
    const bool had = index_ != -1;
    index_ = -1;
    return had;
}

} // namespace qv
