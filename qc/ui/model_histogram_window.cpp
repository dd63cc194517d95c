/*
 * Draws the model's cell values and the data's as two opposed sets of bars and lets the user drag
 * the limits of the colour scale. The caller sets the values, the limits and the axis, then calls
 * BuildHistogram, which bins both sets alike and places the lines. The dragged positions reach
 * LowerLimit and UpperLimit only in done, when the dialog closes.
 */
#include "qc/ui/model_histogram_window.h"

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_value_line.h"
#include "charts/ui/window_placement.h"
#include "common/no_value.h"
#include "qc/histogram_bins.h"

#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Data bars point downward: their counts are labelled without the minus sign.
class CountTicker : public QCPAxisTicker {
protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override {
        return QCPAxisTicker::getTickLabel(std::fabs(tick), locale, formatChar, precision);
    }
};

} // namespace

Tdistrfrm::Tdistrfrm(QWidget* parent) : QDialog(parent), LowerLimit(NoValue), UpperLimit(NoValue) {
    setObjectName("Tdistrfrm");
    setWindowTitle("Histogram");
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint);
    resize(640, 420);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    layout->addWidget(Chart1);
    // The new row pushes the plot area down and leaves cell (0, 0) to the title, where SetAxis
    // looks for it.
    Chart1->plotLayout()->insertRow(0);
    Chart1->plotLayout()->addElement(0, 0, new QCPTextElement(Chart1, "Model and data distribution"));
    Chart1->yAxis->setTicker(QSharedPointer<QCPAxisTicker>(new CountTicker));
    Chart1->yAxis2->setVisible(true);
    Chart1->yAxis2->setTickLabels(false);
    for (QCPAxis* a : {Chart1->xAxis, Chart1->yAxis}) a->grid()->setVisible(false);
    Series1 = new QCPBars(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->setBrush(QColor(200, 60, 60));
    Series2 = new QCPBars(Chart1->xAxis, Chart1->yAxis);
    Series2->setName("Series2");
    Series2->setPen(QPen(Qt::blue));
    Series2->setBrush(Qt::blue);
    // The width is a share of the plot area, not of the axis values, so the bars look equally wide
    // on a logarithmic axis.
    for (QCPBars* b : {Series1, Series2}) b->setWidthType(QCPBars::wtAxisRectRatio), b->setWidth(0.9 / HistogramBinCount);
    ChartTool1 = new ChartValueLine(Chart1, Chart1->xAxis);
    ChartTool2 = new ChartValueLine(Chart1, Chart1->xAxis);
    for (ChartValueLine* t : {ChartTool1, ChartTool2}) t->setPen(QPen(Qt::red, 2));
    SetParam(0);
}

void Tdistrfrm::SetParam(int param) {
    const QString p = param == 1 ? QString(QChar(0x03B7)) : QString(QChar(0x03C1)); // eta or rho
    Chart1->yAxis2->setLabel(p);
    Chart1->yAxis->setLabel(p + "N");
    Chart1->xAxis->setLabel(p + "aN");
}

// Has to come before BuildHistogram, which uses the flag for the binning and for the range of the
// bottom axis.
void Tdistrfrm::SetAxis(bool logarithmic, const QString& title, double labelFactor) {
    logAxis_ = logarithmic;
    setAxisTransform(Chart1->xAxis, {logarithmic ? AxisTransform::Kind::Log : AxisTransform::Kind::Linear, 1.0});
    chartTicker(Chart1->xAxis).LabelFactor = labelFactor;
    if (auto* t = qobject_cast<QCPTextElement*>(Chart1->plotLayout()->element(0, 0))) t->setText(title);
}

void Tdistrfrm::BuildHistogram() {
    ChartTool1->setVisible(!isNoValue(LowerLimit));
    ChartTool2->setVisible(!isNoValue(UpperLimit));
    if (!isNoValue(LowerLimit)) ChartTool1->setValue(LowerLimit);
    if (!isNoValue(UpperLimit)) ChartTool2->setValue(UpperLimit);
    const HistogramBins h = BuildHistogramBins(ModelValues, DataValues, logAxis_);
    QVector<double> x, up, down;
    for (int i = 0; i < HistogramBinCount; ++i) {
        x << h.x[static_cast<std::size_t>(i)];
        up << h.model[static_cast<std::size_t>(i)];
        // Negated so that the data bars hang below zero: a count of 12 is plotted at -12 and
        // labelled 12.
        down << -h.data[static_cast<std::size_t>(i)];
    }
    Series1->setData(x, up, true);
    Series2->setData(x, down, true);
    double lo = h.min, hi = h.max;
    // The limit lines stay on the axis so that they can be dragged.
    for (double limit : {LowerLimit, UpperLimit})
        if (!isNoValue(limit) && (!logAxis_ || limit > 0.0)) lo = std::min(lo, limit), hi = std::max(hi, limit);
    // A single value has no width, so room is made around it: 5 becomes 4 to 6 on a linear axis
    // and 2.5 to 10 on a logarithmic one.
    if (lo < hi) Chart1->xAxis->setRange(lo, hi);
    else if (lo == hi) Chart1->xAxis->setRange(logAxis_ ? lo / 2 : lo - 1, logAxis_ ? hi * 2 : hi + 1);
    Chart1->yAxis->rescale();
    // Widening about 0 gives both sides the same proportion of room: -30 to 20 becomes -33 to 22.
    Chart1->yAxis->scaleRange(1.1, 0.0);
    Chart1->replot();
}

void Tdistrfrm::showEvent(QShowEvent* event) {
    CentreWindowOn(*this, parentWidget());
    QDialog::showEvent(event);
}

// Runs on cancelling too, so the lines count however the dialog is closed. With both lines shown
// the values are put in order: lines left at 80 and 20 give limits 20 and 80. A hidden line leaves
// its limit as it was. The base call comes last because it announces the result, and listeners may
// then read the limits.
void Tdistrfrm::done(int result) {
    const double a = ChartTool1->value(), b = ChartTool2->value();
    if (ChartTool1->visible()) LowerLimit = ChartTool2->visible() ? std::min(a, b) : a;
    if (ChartTool2->visible()) UpperLimit = ChartTool1->visible() ? std::max(a, b) : b;
    QDialog::done(result);
}

} // namespace qv
