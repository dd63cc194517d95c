#include "app/ui/survey_layout_window.h"

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"

#include <QVBoxLayout>

#include <algorithm>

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

void Tfrm2dlines::redraw() {
    Chart1->rescaleAxes();
    QCPAxis* x = Chart1->xAxis;
    QCPAxis* y = Chart1->yAxis;
    // A margin keeps the end electrodes off the frame.
    const double pad = 0.05 * std::max(x->range().size(), y->range().size());
    x->setRange(x->range().lower - pad, x->range().upper + pad);
    y->setRange(y->range().lower - pad, y->range().upper + pad);
    // A plan has one scale: a line along one axis must not be stretched across the other. The first
    // replot lays the axes out, so that their lengths in pixels are known.
    Chart1->replot();
    applyEqualScale(x, y);
    Chart1->replot();
}

void Tfrm2dlines::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (Series1->count() + Series2->count() > 0) redraw();
}

} // namespace qv
