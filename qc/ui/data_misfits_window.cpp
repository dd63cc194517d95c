/*
 * Plots the records' misfits or instabilities and lets the user settle a threshold by typing it or
 * dragging a line. OpenMisfit or OpenInstability prepares the charts; Threshold and WithIp then
 * give the outcome. Text and lines drive each other: a dropped line writes Edit1, whose change
 * signal runs edit1Changed, and that moves the lines and redraws the cross-plot bounds. The
 * syncing_ flag holds this chain back while a view is being opened. The histogram takes its values
 * from the scatter series, so that series has to be filled first.
 */
#include "qc/ui/data_misfits_window.h"

#include "charts/ui/chart_point_series.h"
#include "charts/ui/chart_value_line.h"
#include "common/no_value.h"
#include "core/number_text.h"
#include "qc/unstable_records.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <cmath>

namespace qv {

namespace {

// The chart is created without a parent; addTab hands it to the tab widget. The order of the calls
// fixes the page numbers that setTabsShown and tabShown use: 0 scatter plot, 1 distribution, 2
// cross-plot.
QCustomPlot* newChart(QTabWidget* tabs, const char* name, const char* tab) {
    auto* chart = new QCustomPlot;
    chart->setObjectName(name);
    tabs->addTab(chart, tab);
    return chart;
}

// QCustomPlot keeps scale type and ticker apart, so both are switched together; changing the type
// alone would leave the old tick spacing.
void setLog(QCPAxis* axis, bool log) {
    axis->setScaleType(log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (log) axis->setTicker(QSharedPointer<QCPAxisTickerLog>(new QCPAxisTickerLog));
    else axis->setTicker(QSharedPointer<QCPAxisTicker>(new QCPAxisTicker));
}

// Red sits in the lowest byte and blue in the third: 0xFF8040 gives red 64, green 128, blue 255.
QColor rampColor(int colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

QString numberText(double v) { return QString::fromStdString(FloatToTextDigits(v, 2, 1)); }

} // namespace

Trmsfrm::Trmsfrm(QWidget* parent) : QDialog(parent) {
    setObjectName("Trmsfrm");
    setWindowTitle("Data misfits");
    resize(720, 520);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName("ToolBar1");
    layout->addWidget(bar);
    SpeedButton12 = new QToolButton(bar);
    SpeedButton12->setObjectName("SpeedButton12");
    // Qt shows the doubled ampersand as one; a single one would turn the next letter into a
    // shortcut.
    SpeedButton12->setText("Apply&&exit");
    bar->addWidget(SpeedButton12);
    connect(SpeedButton12, &QToolButton::clicked, this, &QDialog::accept);
    auto* panel = new QWidget(bar);
    panel->setObjectName("Panel1");
    auto* row = new QHBoxLayout(panel);
    Edit1 = new QLineEdit("10", panel);
    Edit1->setObjectName("Edit1");
    CheckBox1 = new QCheckBox("with IP", panel);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox1->hide();
    SpinEdit1 = new QSpinBox(panel);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(1, 100);
    SpinEdit1->setValue(50);
    row->addWidget(Edit1);
    row->addWidget(CheckBox1);
    row->addWidget(SpinEdit1);
    bar->addWidget(panel);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);
    Chart1 = newChart(PageControl1, "Chart1", "Scatter plot");
    Chart1->xAxis->setLabel("G");
    Chart1->yAxis->setLabel("misfit");
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->filled = true;
    Series1->pointerSize = 3;
    ChartTool1 = new ChartValueLine(Chart1, Chart1->yAxis);
    ChartTool2 = new ChartValueLine(Chart1, Chart1->yAxis);
    Chart2 = newChart(PageControl1, "Chart2", "Distribution");
    Chart2->xAxis->setLabel("misfit");
    Chart2->yAxis->setLabel("%");
    Series2 = new QCPBars(Chart2->xAxis, Chart2->yAxis);
    Series2->setName("Series2");
    ChartTool3 = new ChartValueLine(Chart2, Chart2->xAxis);
    ChartTool4 = new ChartValueLine(Chart2, Chart2->xAxis);
    Chart3 = newChart(PageControl1, "Chart3", "Cross-plot");
    Chart3->xAxis->setLabel("calc");
    Chart3->yAxis->setLabel("obs");
    PointSeries1 = new ChartPointSeries(Chart3->xAxis, Chart3->yAxis);
    PointSeries1->setName("PointSeries1");
    PointSeries1->pointerSize = 3;
    PointSeries1->setPen(QPen(Qt::gray));
    Series3 = new ChartPointSeries(Chart3->xAxis, Chart3->yAxis);
    Series3->setName("Series3");
    Series3->setPen(QPen(Qt::red));
    Series3->drawLine = true;
    Series3->pointer = ChartPointSeries::Pointer::None;
    for (ChartValueLine* t : {ChartTool1, ChartTool2, ChartTool3, ChartTool4}) t->setPen(QPen(Qt::red, 2));
    for (ChartValueLine* t : {ChartTool3, ChartTool4}) t->draggable = false;

    // Connected last, so that the start values set above do not run the handlers while the window
    // is still being built.
    connect(Edit1, &QLineEdit::textChanged, this, &Trmsfrm::edit1Changed);
    connect(ChartTool1, &ChartValueLine::dragEnded, this, &Trmsfrm::tool1Dropped);
    connect(ChartTool2, &ChartValueLine::dragEnded, this, &Trmsfrm::tool2Dropped);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, &Trmsfrm::BuildDistribution);
    connect(PageControl1, &QTabWidget::currentChanged, this, &Trmsfrm::tabShown);
}

void Trmsfrm::setTabsShown(bool shown) {
    PageControl1->setTabVisible(1, shown);
    PageControl1->setTabVisible(2, shown);
}

// The axes' scale types must be set before this call, because rescaling and widening work
// differently on a logarithmic axis. Each point's color must be a valid index into the ramp.
void Trmsfrm::fillScatter(const std::vector<QcPoint>& points) {
    const arofintM ramp = MisfitRampColors();
    Series1->clear();
    for (const QcPoint& p : points) Series1->addPoint(p.x, p.y, {}, rampColor(ramp[static_cast<std::size_t>(p.color)]));
    Chart1->rescaleAxes();
    Chart1->xAxis->scaleRange(1.1);
    Chart1->yAxis->scaleRange(1.1);
}

bool Trmsfrm::OpenMisfit(SurveyState& survey, const MisfitOptions& options, double t0, bool offerIp) {
    setWindowTitle("Misfit of records");
    setTabsShown(true);
    ip_ = options.param == 1;
    CheckBox1->setVisible(offerIp);
    CheckBox1->setChecked(offerIp);
    // Without the flag the new text would run edit1Changed before the points and the cross-plot
    // are ready.
    syncing_ = true;
    ChartTool1->setValue(t0);
    ChartTool2->setVisible(true);
    ChartTool2->setValue(-t0);
    setLog(Chart1->xAxis, true);
    setLog(Chart1->yAxis, false);
    Edit1->setText(numberText(t0));
    syncing_ = false;
    const std::vector<QcPoint> points = PrepareMisfitScatter(survey, options);
    fillScatter(points);
    if (points.empty()) return false;
    cross_ = CrossPlotPoints(survey, options.param);
    PointSeries1->clear();
    for (const complex& c : cross_) PointSeries1->addPoint(c.re, c.im);
    // Resistivity is compared on logarithmic axes; IP gets linear ones, which can also show zero
    // and negative values.
    setLog(Chart3->xAxis, !ip_);
    setLog(Chart3->yAxis, !ip_);
    Chart3->rescaleAxes();
    DrawCrossPlotBounds();
    BuildDistribution(SpinEdit1->value());
    // Makes up for the signal held back above: it moves the lines to the value as written in
    // Edit1, which may be rounded from t0, and places the two histogram lines.
    edit1Changed();
    PageControl1->setCurrentIndex(0);
    Chart1->replot();
    return true;
}

void Trmsfrm::OpenInstability(SurveyState& survey, std::mt19937_64& rng) {
    setWindowTitle("Unstability of records");
    setTabsShown(false);
    CheckBox1->hide();
    syncing_ = true;
    ChartTool1->setValue(10.0);
    // Hiding the mirror line also makes edit1Changed and tool1Dropped leave out the negative side.
    ChartTool2->setVisible(false);
    setLog(Chart1->xAxis, true);
    setLog(Chart1->yAxis, true);
    Edit1->setText("10");
    syncing_ = false;
    fillScatter(PrepareInstabilityScatter(survey, rng));
    PageControl1->setCurrentIndex(0);
    Chart1->replot();
}

// Taken from the line, not the text: while the text gives no value, the last usable threshold
// stays in force.
double Trmsfrm::Threshold() const { return ChartTool1->value(); }

// isHidden tells whether the box itself was hidden, so the answer still holds once the dialog has
// closed; isVisible would then be false in either case.
bool Trmsfrm::WithIp() const { return !CheckBox1->isHidden() && CheckBox1->isChecked(); }

void Trmsfrm::BuildDistribution(int n) {
    arofdoubleM misfits;
    for (int i = 0; i < Series1->count(); ++i) misfits.push_back(Series1->point(i).y);
    // The qualifier is needed because the member of the same name hides the free function.
    const MisfitDistribution h = qv::BuildDistribution(misfits, n);
    QVector<double> x, y;
    for (std::size_t j = 0; j < h.x.size(); ++j) x << h.x[j], y << h.counts[j];
    Series2->setData(x, y, true);
    Series2->setWidth(h.width);
    Chart2->xAxis->setRange(-h.r, h.r);
    Chart2->yAxis->rescale();
    // Scaling about 0 keeps the foot of the bars in place: a top at 20 moves to 22.
    Chart2->yAxis->scaleRange(1.1, 0.0);
    Chart2->replot();
}

void Trmsfrm::DrawCrossPlotBounds() {
    Series3->clear();
    const double p = TextToFloatChecked(Edit1->text().toStdString(), true, 0.0, 100.0);
    for (const auto& line : CrossPlotBounds(cross_, p, ip_)) {
        for (const complex& c : line) Series3->addPoint(c.re, c.im);
        // Ends the polyline here, so that the separate lines are not joined into one.
        Series3->point(Series3->count() - 1).lineBreak = true;
    }
    Chart3->replot();
}

void Trmsfrm::edit1Changed() {
    if (syncing_) return;
    const double v = TextToFloatChecked(Edit1->text().toStdString(), true, 0.0, 100.0);
    if (isNoValue(v)) return;
    ChartTool1->setValue(v);
    DrawCrossPlotBounds();
    if (ChartTool2->visible()) {
        ChartTool2->setValue(-v);
        ChartTool3->setValue(v);
        ChartTool4->setValue(-v);
        Chart2->replot();
    }
    Chart1->replot();
}

// Setting the text runs edit1Changed, which moves the line on to the rounded value. An unchanged
// text sends no signal, so the mirror and the chart are also updated here.
void Trmsfrm::tool1Dropped(double value) {
    if (ChartTool2->visible()) ChartTool2->setValue(-value);
    Edit1->setText(numberText(value));
    Chart1->replot();
}

// The mirror stands at the negative threshold: dropped at -12, it sets the main line and the text
// to 12.
void Trmsfrm::tool2Dropped(double value) {
    ChartTool1->setValue(-value);
    Edit1->setText(numberText(-value));
    Chart1->replot();
}

void Trmsfrm::tabShown(int index) {
    if (index != 1) return;
    const double v = TextToFloatChecked(Edit1->text().toStdString(), true, 0.0, 100.0);
    if (isNoValue(v)) return;
    ChartTool3->setValue(v);
    ChartTool4->setValue(-v);
    Chart2->replot();
}

} // namespace qv
