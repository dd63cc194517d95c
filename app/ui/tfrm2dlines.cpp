/*
 * Builds a plan chart with a blue and a red point series, the red one with larger pointers, and
 * fits the axes to their points on request.
 */
#include "app/ui/tfrm2dlines.h"

#include "charts/ui/chart_point_series.h"

#include <QVBoxLayout>

namespace qv {

Tfrm2dlines::Tfrm2dlines(QWidget* parent) : QDialog(parent) {
    setObjectName("Tfrm2dlines");
    setWindowTitle("Survey layout");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setPen(QPen(Qt::blue, 0));
    Series1->pointerSize = 2;
    Series2 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series2->setPen(QPen(Qt::red, 0));
    Series2->pointerSize = 3;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Chart1);
    resize(520, 420);
}

// Rescaling comes first because the replot paints with the ranges the axes hold at that moment.
void Tfrm2dlines::redraw() {
    Chart1->rescaleAxes();
    Chart1->replot();
}

} // namespace qv
