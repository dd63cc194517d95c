/*
 * Lets the user enter ten limits as text and draw a closed polygon over the plotted data points.
 * Fill resets the window from a DataFilterDialog, and Read writes the texts and the polygon back
 * into one. While drawing, Series2 holds the placed vertices and Series4 the preview that follows
 * the mouse; a right click closes the outline and copies it to Polygon. A non-empty Polygon means
 * finished: further clicks and moves are ignored until the remove button or Fill empties it.
 */
#include "qc/ui/data_filter_dialog.h"

#include "charts/ui/chart_point_series.h"
#include "core/survey_ui.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <qcustomplot.h>

#include <algorithm>

namespace qv {

namespace {

// The order is shared with Edits and with the texts and enabled arrays of DataFilterDialog, so an
// entry can be moved only together with those.
constexpr const char* Captions[10] = {"Min X",       "Max X",       "Min Y",       "Max Y",       "Min spc",
                                      "Max spc",     "Min app.res", "Max app.res", "Min app.pol", "Max app.pol"};

// Copies the points in drawing order: a curve sorts by its parameter t, and addData(x, y) gives a
// new point the next higher t.
QVector<QCPCurveData> curvePoints(const QCPCurve* c) {
    QVector<QCPCurveData> out;
    for (auto it = c->data()->constBegin(); it != c->data()->constEnd(); ++it) out << *it;
    return out;
}

} // namespace

Tfiltf::Tfiltf(QWidget* parent) : QDialog(parent) {
    setObjectName("Tfiltf");
    setWindowTitle("Data filter");
    resize(520, 440);
    auto* layout = new QVBoxLayout(this);
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    layout->addWidget(PageControl1);

    auto* filters = new QWidget;
    auto* grid = new QGridLayout(filters);
    for (int i = 0; i < 10; ++i) {
        Edits[static_cast<std::size_t>(i)] = new QLineEdit(filters);
        Edits[static_cast<std::size_t>(i)]->setObjectName(QString("Edit%1").arg(i + 1));
        // Two fields per row, each a label and an edit, with minimum left and maximum right: i = 5
        // gives row 2, label column 2 and edit column 3, "Max spc".
        const int row = i / 2, col = (i % 2) * 2;
        grid->addWidget(new QLabel(Captions[i], filters), row, col);
        grid->addWidget(Edits[static_cast<std::size_t>(i)], row, col + 1);
    }
    Button1 = new QPushButton("Apply", filters);
    Button1->setObjectName("Button1");
    grid->addWidget(Button1, 5, 3);
    grid->setRowStretch(6, 1);
    PageControl1->addTab(filters, "Filters");
    connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

    auto* polygonTab = new QWidget;
    auto* polygonLayout = new QVBoxLayout(polygonTab);
    polygonLayout->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QCustomPlot(polygonTab);
    Chart1->setObjectName("Chart1");
    polygonLayout->addWidget(Chart1);
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->setPen(QPen(Qt::black));
    Series1->pointerSize = 2;
    Series2 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series2->setName("Series2");
    Series2->setPen(QPen(Qt::blue, 2));
    Series4 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series4->setName("Series4");
    Series4->setPen(QPen(Qt::red, 1, Qt::DotLine));
    for (QCPCurve* c : {Series2, Series4}) c->removeFromLegend();
    SpeedButton3 = new QToolButton(Chart1);
    SpeedButton3->setObjectName("SpeedButton3");
    SpeedButton3->setText("X");
    SpeedButton3->setToolTip("Remove polygon");
    SpeedButton3->move(4, 4);
    connect(SpeedButton3, &QToolButton::clicked, this, &Tfiltf::SpeedButton3Click);
    PageControl1->addTab(polygonTab, "User polygon");
    // Without tracking, a widget gets move events only while a button is held, but the preview has
    // to follow the mouse between clicks.
    Chart1->setMouseTracking(true);
    connect(Chart1, &QCustomPlot::mousePress, this, &Tfiltf::chartPress);
    connect(Chart1, &QCustomPlot::mouseMove, this, &Tfiltf::chartMove);
}

// Starts with no polygon even if the dialog data holds one. The curves are emptied before the axes
// are rescaled, so an old outline cannot stretch the view.
void Tfiltf::Fill(const DataFilterDialog& dialog) {
    Series1->clear();
    Series2->data()->clear();
    Series4->data()->clear();
    Polygon.clear();
    // Dragging and zooming stay off while drawing, so that the view holds still under the clicks.
    Chart1->setInteractions(QCP::Interactions());
    for (const complex& p : dialog.points) Series1->addPoint(p.re, p.im);
    for (int i = 0; i < 10; ++i) {
        Edits[static_cast<std::size_t>(i)]->setText(QString::fromStdString(dialog.texts[static_cast<std::size_t>(i)]));
        Edits[static_cast<std::size_t>(i)]->setEnabled(dialog.enabled[static_cast<std::size_t>(i)]);
    }
    Chart1->rescaleAxes();
    for (QCPAxis* a : {Chart1->xAxis, Chart1->yAxis}) {
        const QCPRange r = a->range();
        // Adds 5 % on both sides, and at least 0.05 for ranges narrower than 1, so border points
        // do not lie on the axes: 0 to 200 becomes -10 to 210.
        const double pad = std::max(1.0, r.size()) * 0.05;
        a->setRange(r.lower - pad, r.upper + pad);
    }
    PageControl1->setCurrentIndex(0);
    Chart1->replot();
}

void Tfiltf::Read(DataFilterDialog& dialog) const {
    for (int i = 0; i < 10; ++i)
        dialog.texts[static_cast<std::size_t>(i)] = Edits[static_cast<std::size_t>(i)]->text().toStdString();
    // An outline that was not closed by a right click exists only in Series2, so it is read back
    // as an empty polygon.
    dialog.polygon = Polygon;
}

void Tfiltf::ChartLeftClick(double x, double y) {
    if (!Polygon.empty()) return;
    Series2->addData(x, y);
    Chart1->replot();
}

void Tfiltf::ChartRightClick(double x, double y) {
    // Two vertices must already be placed, since the right click adds the last one itself and a
    // triangle is the smallest outline.
    if (!Polygon.empty() || Series2->dataCount() < 2) return;
    Series2->addData(x, y);
    const QCPCurveData first = *Series2->data()->constBegin();
    // Repeats the first vertex to close the outline. Left clicks at (0,0) and (10,0) and a right
    // click at (10,10) store four points, the last being (0,0) again.
    Series2->addData(first.key, first.value);
    for (const QCPCurveData& p : curvePoints(Series2)) Polygon.push_back({p.key, p.value});
    Series4->data()->clear();
    // Clicks no longer add vertices from here on, so the mouse is free to move and zoom the view.
    Chart1->setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    Chart1->replot();
}

// Rebuilds the preview on each move: from the last vertex to the mouse and, once two vertices
// exist, on to the first, which shows the outline a right click would close.
void Tfiltf::ChartMouseMove(double x, double y) {
    if (!Polygon.empty() || Series2->dataCount() == 0) return;
    const QVector<QCPCurveData> drawn = curvePoints(Series2);
    Series4->data()->clear();
    Series4->addData(drawn.last().key, drawn.last().value);
    Series4->addData(x, y);
    if (drawn.size() >= 2) Series4->addData(drawn.first().key, drawn.first().value);
    // A queued replot merges the requests of a rapid run of moves instead of drawing for each one.
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Returns to the state Fill leaves for drawing, but keeps the data points, the limit texts and the
// current view.
void Tfiltf::SpeedButton3Click() {
    Series2->data()->clear();
    Series4->data()->clear();
    Polygon.clear();
    Chart1->setInteractions(QCP::Interactions());
    Chart1->replot();
}

void Tfiltf::chartPress(QMouseEvent* event) {
    // Pixels are converted to axis coordinates at once, so the vertices share the scale of the
    // plotted points and stay in place when the view is moved or zoomed.
    const double x = Chart1->xAxis->pixelToCoord(event->position().x());
    const double y = Chart1->yAxis->pixelToCoord(event->position().y());
    if (event->button() == Qt::LeftButton) ChartLeftClick(x, y);
    else if (event->button() == Qt::RightButton) ChartRightClick(x, y);
}

void Tfiltf::chartMove(QMouseEvent* event) {
    ChartMouseMove(Chart1->xAxis->pixelToCoord(event->position().x()), Chart1->yAxis->pixelToCoord(event->position().y()));
}

} // namespace qv
