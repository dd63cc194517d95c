/*
 * Plots misfit against iteration number and keeps the curve in the graph's own data container,
 * from which the counts and points are read back. AddPoint extends the curve and may bring the
 * window up, SetPoints swaps in a whole curve, and Clear empties it. The axes are refitted after
 * points go in, before the replot.
 */
#include "qc/ui/rms_per_iteration_window.h"

#include "common/no_value.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace qv {

Trmsiter::Trmsiter(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint) {
    setObjectName("Trmsiter");
    setWindowTitle("RMS vs iteration");
    resize(300, 220);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    layout->addWidget(Chart1);
    Chart1->xAxis->setLabel("#");
    Chart1->xAxis->grid()->setVisible(false);
    Chart1->yAxis->setLabel("RMS");
    Series1 = Chart1->addGraph();
    Series1->setName("Series1");
    Series1->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
}

void Trmsiter::Clear() {
    Series1->data()->clear();
    // The axes of a curve no longer shown would still read as its iterations and misfits.
    Chart1->xAxis->setRange(0.0, 5.0);
    Chart1->yAxis->setRange(0.0, 5.0);
    Chart1->replot();
}

int Trmsiter::PointCount() const { return Series1->data()->size(); }

int Trmsiter::LastIteration() const {
    // The container is sorted by key, so its last element is the highest iteration, even if a
    // lower one was added later.
    return Series1->data()->isEmpty() ? 0 : static_cast<int>((Series1->data()->constEnd() - 1)->key);
}

std::vector<QPointF> Trmsiter::Points() const {
    std::vector<QPointF> points;
    for (auto it = Series1->data()->constBegin(); it != Series1->data()->constEnd(); ++it)
        points.emplace_back(it->key, it->value);
    return points;
}

void Trmsiter::SetPoints(const std::vector<QPointF>& points) {
    Series1->data()->clear();
    for (const QPointF& p : points) Series1->addData(p.x(), p.y());
    // With no points there is nothing to fit, so the axes keep their ranges.
    if (!points.empty()) fitAxes();
    Chart1->replot();
}

void Trmsiter::fitAxes() {
    Chart1->rescaleAxes();
    // Replaces the x range just set by rescaleAxes: last iteration 8 gives 0.5 to 8.5, and a lone
    // first point still gets a width of one.
    Chart1->xAxis->setRange(0.5, LastIteration() + 0.5);
    // Widens about the centre: misfits from 2 to 12 are shown from 1 to 13.
    Chart1->yAxis->scaleRange(1.2);
}

void Trmsiter::AddPoint(int iteration, double rms, const QWidget* owner, bool showProgress, const QRect& keepClear) {
    // This comes before the placement, so a rejected first misfit leaves the plot empty and the
    // next valid one still opens the window.
    if (isNoValue(rms) || !std::isfinite(rms)) return;
    const double x = iteration;
    // Testing for an empty plot means that a window the user closes during a run is not reopened
    // by later points.
    if (Series1->data()->isEmpty() && showProgress && !isVisible() && owner) {
        const QRect main = owner->frameGeometry();
        QRect frame = frameGeometry();
        frame.moveTopRight(QPoint(main.right(), main.top()));
        // The default, null keepClear intersects nothing, so the window then stays level with the
        // owner's top.
        if (frame.intersects(keepClear)) frame.moveTop(keepClear.bottom() + 1);
        move(frame.topLeft());
        show();
    }
    Series1->addData(x, rms);
    fitAxes();
    Chart1->replot();
}

} // namespace qv
