/*
 * Lets the user derive weights from signal levels with a draggable line on a logarithmic plot.
 * Open prepares the table and its starting thresholds, one per mode; DrawWeights rebuilds the plot
 * from that table, and ApplyThreshold passes the table and the line's value on for weighting, then
 * redraws. The line shows the current mode's threshold, which is stored when a drag ends or the
 * mode changes. Closing without OK does not restore the table, so the caller must check the dialog
 * result before reading it.
 */
#include "qc/ui/signal_weights_window.h"

#include "charts/ui/chart_point_series.h"
#include "charts/ui/chart_value_line.h"
#include "charts/ui/window_placement.h"

#include <QButtonGroup>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

namespace qv {

Tweifrm::Tweifrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Tweifrm");
    setWindowTitle("Set weights");
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    layout->addWidget(bar);
    const auto button = [bar](const char* name, const QString& text, const QString& hint) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(text);
        b->setToolTip(hint);
        bar->addWidget(b);
        return b;
    };
    abcToolbarButton1 = button("abcToolbarButton1", "V(1/G)", "Signal level against 1/G");
    abcToolbarButton2 = button("abcToolbarButton2", "1/G(V)", "1/G against the signal level");
    abcToolbarButton3 = button("abcToolbarButton3", "Apply", "Weights from the threshold line");
    abcToolbarButton4 = button("abcToolbarButton4", "OK", "Accept the weights");
    // A button group is exclusive by default, so checking one mode button unchecks the other.
    auto* group = new QButtonGroup(this);
    for (QToolButton* b : {abcToolbarButton1, abcToolbarButton2}) {
        b->setCheckable(true);
        group->addButton(b);
    }
    abcToolbarButton1->setChecked(true);
    // The clicked signal comes from user action and not from setChecked, so SetMode can set the
    // buttons without calling itself again.
    connect(abcToolbarButton1, &QToolButton::clicked, this, [this] { SetMode(WeightModeLevel); });
    connect(abcToolbarButton2, &QToolButton::clicked, this, [this] { SetMode(WeightModeFactor); });
    connect(abcToolbarButton3, &QToolButton::clicked, this, &Tweifrm::ApplyThreshold);
    connect(abcToolbarButton4, &QToolButton::clicked, this, &QDialog::accept);

    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    layout->addWidget(Chart1);
    for (QCPAxis* a : {Chart1->xAxis, Chart1->yAxis}) {
        a->setScaleType(QCPAxis::stLogarithmic);
        // The scale type alone would keep linearly spaced ticks; the log ticker puts them at
        // powers of its base.
        a->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    }
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->pointerSize = 3;
    Series1->setPen(QPen(Qt::black));
    Series1->errorBars = true;
    // The line belongs to the vertical axis, so its value is a V in mode 0 and a 1/G in mode 1.
    ChartTool1 = new ChartValueLine(Chart1, Chart1->yAxis);
    ChartTool1->setPen(QPen(Qt::red, 2));
    connect(ChartTool1, &ChartValueLine::dragEnded, this,
            [this](double v) { thresholds_[static_cast<std::size_t>(mode_)] = v; });
}

void Tweifrm::showEvent(QShowEvent* event) {
    CentreWindowOn(*this, parentWidget());
    QDialog::showEvent(event);
}

void Tweifrm::Open(WeightTable table) {
    table_ = std::move(table);
    const WeightRanges r = PrepareWeightTable(table_);
    thresholds_ = r.threshold;
    // The mode is set directly because SetMode would first store the line's old value over a
    // threshold just prepared.
    mode_ = WeightModeLevel;
    abcToolbarButton1->setChecked(true);
    DrawWeights();
}

void Tweifrm::DrawWeights() {
    Series1->clear();
    ChartTool1->setValue(thresholds_[static_cast<std::size_t>(mode_)]);
    Chart1->yAxis->setLabel(mode_ == WeightModeLevel ? "V" : "1/G");
    Chart1->xAxis->setLabel(mode_ == WeightModeLevel ? "1/G" : "V");
    QVector<double> lower, upper;
    for (const WeightEntry& e : table_) {
        const auto [x, y] = WeightPoint(e, mode_);
        Series1->addPoint(x, y);
        // The limits are computed from weight and level whatever the mode, and must be appended in
        // the same order as the points they belong to.
        const auto [lo, hi] = WeightErrorBar(e.weight, e.level);
        lower << lo;
        upper << hi;
    }
    // The bars lie along V in both modes: vertical in mode 0, horizontal in mode 1.
    Series1->errorBarsAlongKey = mode_ == WeightModeFactor;
    Series1->valueLists["ErrorLower"] = lower;
    Series1->valueLists["ErrorUpper"] = upper;
    Chart1->rescaleAxes();
    Chart1->xAxis->scaleRange(1.2);
    Chart1->yAxis->scaleRange(1.2);
    Chart1->replot();
}

void Tweifrm::SetMode(int mode) {
    // Must run before mode_ changes, or the value would land under the wrong mode. Leaving mode 0
    // with the line at 5 stores 5 in thresholds_[0]; DrawWeights then moves the line to
    // thresholds_[1].
    thresholds_[static_cast<std::size_t>(mode_)] = ChartTool1->value();
    mode_ = mode;
    abcToolbarButton1->setChecked(mode == WeightModeLevel);
    abcToolbarButton2->setChecked(mode == WeightModeFactor);
    DrawWeights();
}

void Tweifrm::ApplyThreshold() {
    // Takes the value from the line itself; the redraw then sets the line from thresholds_.
    ApplyWeightThreshold(table_, mode_, ChartTool1->value());
    DrawWeights();
}

} // namespace qv
