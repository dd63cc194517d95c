/*
 * Lets the user place two families of lines over a set of points and turn them into a grid. The
 * points, both families and the choice of the active one live in maker_; the handlers change it
 * first and then redraw the curves and status panels from it. What a press, drag or wheel turn on
 * the chart does depends on mode_, with the wheel coming in through the event filter. The
 * automatic search works on a copy of the coordinates in another thread, and its layout is applied
 * after that thread has ended.
 */
#include "meshui/ui/simple_grid_maker_window.h"

#include "charts/ui/chart_point_series.h"
#include "core/number_text.h"
#include "meshui/ui/mouse_overlay.h"
#include "meshui/ui/node_search_runner.h"
#include "meshui/ui/search_range_dialog.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QButtonGroup>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace qv {

Tgrdmaker::Tgrdmaker(QWidget* parent) : QDialog(parent) {
    setObjectName("grdmaker");
    setWindowTitle("Simple grid maker");
    resize(900, 700);
    draw = ClockSeededNodeSearchDraw();
    showMessage = [this](const QString& m) { QMessageBox::information(this, windowTitle(), m); };
    buildControls();
}

void Tgrdmaker::buildControls() {
    auto* top = new QVBoxLayout(this);
    auto* bar = new QToolBar;
    bar->setObjectName("ToolBar1");
    auto* search = ToolButton("SpeedButton3", "Search",
                              "Automatic search for optimal grid.\r\nYou may need several repeats to achieve success.");
    SpeedButton1 = ToolButton("SpeedButton1", "First direction");
    bar->addWidget(search);
    bar->addWidget(SpeedButton1);
    auto* modes = new QButtonGroup(this);
    const std::tuple<const char*, const char*, const char*, Mode> modeButtons[] = {
        {"SpeedButton11", "Lines", "Add remove node", Mode::AddRemove},
        {"abcToolbarButton1", "Fence", "Add fence mode", Mode::Fence},
        {"SpeedButton9", "View", "", Mode::View}};
    for (const auto& [name, text, hint, m] : modeButtons) {
        QToolButton* b = ToolButton(name, text, hint);
        b->setCheckable(true);
        modes->addButton(b);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, [this, m = m] { setMode(m); });
    }
    // setChecked() emits no clicked(), so the mode itself is set by the setMode() call at the end
    // of this method.
    modes->buttons()[0]->setChecked(true);
    auto* left = ToolButton("SpeedButton2", "-1°");
    auto* right = ToolButton("SpeedButton4", "+1°");
    auto* use = ToolButton("SpeedButton12", "Use grid");
    for (QToolButton* b : {left, right, use}) bar->addWidget(b);
    top->addWidget(bar);

    Chart1 = new QCustomPlot;
    Chart1->setObjectName("Chart1");
    // Moves must arrive without a held button too, since the coordinate panel and the vertical
    // line follow the bare pointer.
    Chart1->setMouseTracking(true);
    Series2 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series2->setName("Series2");
    Series2->setPen(QPen(Qt::blue));
    Series3 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series3->setName("Series3");
    Series3->setPen(QPen(Qt::red));
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->filled = true;
    Series1->pointerSize = 3;
    Series1->setPen(QPen(Qt::gray));
    ChartTool1 = new MouseOverlay(Chart1);
    Chart1->installEventFilter(this);
    top->addWidget(Chart1, 1);

    top->addWidget(ToolStatusBar(panels_));
    Tmmfrm1 = new Tmmfrm(this);

    connect(search, &QToolButton::clicked, this, &Tgrdmaker::SpeedButton3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &Tgrdmaker::SpeedButton1Click);
    connect(left, &QToolButton::pressed, this, [this] { rotate(RotationStep(-1.0)); });
    connect(right, &QToolButton::pressed, this, [this] { rotate(RotationStep(1.0)); });
    connect(use, &QToolButton::clicked, this, &Tgrdmaker::SpeedButton12Click);
    connect(Chart1, &QCustomPlot::mousePress, this, &Tgrdmaker::chartPress);
    connect(Chart1, &QCustomPlot::mouseMove, this, &Tgrdmaker::chartMove);
    connect(Chart1, &QCustomPlot::mouseRelease, this, &Tgrdmaker::chartRelease);
    // Comes last because setMode() writes to Chart1 and ChartTool1, which have to exist by then.
    setMode(Mode::AddRemove);
}

// The chart's own dragging and zooming are switched on for View alone; in the other modes a press
// has to reach the line editing without also moving the axes. Entering View refits the axes to the
// points.
void Tgrdmaker::setMode(Mode m) {
    mode_ = m;
    maker_.fenceMode = m == Mode::Fence;
    const bool view = m == Mode::View;
    Chart1->setInteractions(view ? QCP::Interactions(QCP::iRangeDrag | QCP::iRangeZoom) : QCP::Interactions());
    Chart1->axisRect()->setRangeZoom(Qt::Horizontal | Qt::Vertical);
    ChartTool1->shape = view ? MouseOverlay::Shape::None : MouseOverlay::Shape::VerticalLine;
    if (view) FitToPoints(Chart1, Series1);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// The window object can be shown repeatedly, so a drag left open is dropped and the button caption
// is put back along with the maker's state. mode_ is kept from the last time.
void Tgrdmaker::showEvent(QShowEvent* event) {
    maker_.ResetForShow();
    SpeedButton1->setText("First direction");
    dragging_ = false;
    DrawPoints();
    DrawLines();
    FitToPoints(Chart1, Series1);
    Chart1->replot();
    showDirection();
    showCounts();
    QDialog::showEvent(event);
}

void Tgrdmaker::DrawPoints() {
    Series1->clear();
    for (const TrapPoint& p : maker_.GridPoints) Series1->addPoint(p.X, p.Y, {}, Qt::gray);
    // The axes follow the points as the view turns.
    FitToPoints(Chart1, Series1);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Draws a whole family as one curve: a line adds its two ends and a NaN point, at which the curve
// breaks. Two lines give t = 0..5 with breaks at 2 and 5. t is the running index and so already
// rises, which is what the final true tells setData() to let it skip sorting.
void Tgrdmaker::DrawLines() {
    const double gap = std::numeric_limits<double>::quiet_NaN();
    for (const auto& [series, lines] : {std::pair{Series2, &maker_.FirstLines}, std::pair{Series3, &maker_.SecondLines}}) {
        QVector<double> t, x, y;
        for (const GridLine& l : *lines) {
            const auto [a, b] = maker_.InView(l);
            for (const complex& p : {a, b, complex{gap, gap}}) {
                t << t.size();
                x << p.re;
                y << p.im;
            }
        }
        series->setData(t, x, y, true);
    }
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

void Tgrdmaker::showCounts() {
    panels_[1]->setText(QString("nx: %1,ny: %2, npoints: %3")
                            .arg(maker_.FirstLines.size())
                            .arg(maker_.SecondLines.size())
                            .arg(maker_.GridPoints.size()));
}

void Tgrdmaker::showDirection() { panels_[2]->setText(QString::fromStdString(maker_.DirectionText())); }

QString Tgrdmaker::statusText(int panel) const { return panels_[panel]->text(); }

void Tgrdmaker::SpeedButton1Click() {
    maker_.SwitchMode();
    SpeedButton1->setText(maker_.secondMode ? "Second direction" : "First direction");
    DrawPoints();
    DrawLines();
    showDirection();
}

void Tgrdmaker::rotate(double step) {
    maker_.Rotate(step);
    DrawPoints();
    DrawLines();
    showDirection();
    showCounts();
}

// Panel 2 normally shows the direction text and is lent to the search for its progress, hence the
// saved copy put back at the end. lo and hi are copies as well, so leaving the range dialog
// without Search keeps the maker's range.
void Tgrdmaker::SpeedButton3Click() {
    const QString saved = panels_[2]->text();
    int lo = maker_.searchMin, hi = maker_.searchMax;
    if (Tmmfrm1->ask(lo, hi)) {
        maker_.SetSearchRange(lo, hi);
        // Taken before the worker starts. The worker writes layouts, which is read here after
        // RunNodeSearch() has waited for the thread, so no lock is needed.
        const arofdoubleM coords = maker_.SearchCoordinates();
        std::vector<arofdoubleM> layouts;
        RunNodeSearch(this, panels_[2], [&](const NodeSearchProgress& progress) {
            layouts = SearchGrids(coords, maker_.searchMin, maker_.searchMax, 1, draw, progress);
        });
        // With no layout found the present lines stay as they are.
        if (!layouts.empty()) maker_.ApplySearchLayout(layouts.front());
        DrawLines();
    }
    panels_[2]->setText(saved);
    showCounts();
    // Also emitted when the range dialog was left without a search.
    emit searchFinished();
}

// MakeGrid() has three outcomes: success accepts the dialog, a failure with a text shows it and
// keeps the window open, and a failure without one rejects the dialog.
void Tgrdmaker::SpeedButton12Click() {
    std::string error;
    if (maker_.MakeGrid(error)) {
        accept();
        return;
    }
    if (!error.empty()) {
        showMessage(QString::fromStdString(error));
        return; // the window stays open so the directions can be set again
    }
    reject();
}

void Tgrdmaker::chartPress(QMouseEvent* event) {
    const double x = event->position().x();
    if (mode_ == Mode::Fence) {
        // The drag's start and button are kept until chartRelease(), which adds lines for the left
        // button and deletes them for the right. The preview therefore shows lines for a left drag
        // only.
        dragging_ = true;
        dragButton_ = event->button();
        ChartTool1->shape = MouseOverlay::Shape::Fence;
        ChartTool1->fenceStart = x;
        ChartTool1->fenceCount = maker_.fenceCount;
        ChartTool1->fenceLines = dragButton_ == Qt::LeftButton;
        ChartTool1->mouse = event->position();
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    if (mode_ != Mode::AddRemove) return;
    const double u = Chart1->xAxis->pixelToCoord(x);
    if (event->button() == Qt::LeftButton) {
        if (!maker_.AddLine(u)) return;
    } else if (event->button() == Qt::RightButton) {
        const int k = maker_.NearestLine(u);
        // The nearest line is found in chart coordinates but accepted by its distance in pixels,
        // so the reach is the same at every zoom. For a click at pixel 100, a line at 101.5 is
        // deleted and one at 103 is not.
        if (k < 0 || std::fabs(Chart1->xAxis->coordToPixel(maker_.Active()[static_cast<std::size_t>(k)].U) - x) > 2.0) return;
        maker_.DeleteLine(k);
    } else {
        return;
    }
    DrawLines();
    showCounts();
}

void Tgrdmaker::chartMove(QMouseEvent* event) {
    if (!Chart1->hasFocus()) Chart1->setFocus();
    const QPointF p = event->position();
    panels_[0]->setText(ToolMouseText(Chart1, p));
    ChartTool1->mouse = p;
    if (ChartTool1->shape != MouseOverlay::Shape::None) Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// The fence is laid out in pixels and converted to chart coordinates here, so the axes must not
// have changed before this point. After a leftward drag start is greater than end.
void Tgrdmaker::chartRelease(QMouseEvent* event) {
    if (!dragging_) return;
    dragging_ = false;
    ChartTool1->shape = MouseOverlay::Shape::VerticalLine;
    const double start = ChartTool1->fenceStart, end = event->position().x();
    if (dragButton_ == Qt::LeftButton) {
        arofdoubleM us;
        for (const int px : MouseOverlay::FencePixels(start, end, maker_.fenceCount)) us.push_back(Chart1->xAxis->pixelToCoord(px));
        maker_.AddFence(us);
    } else if (dragButton_ == Qt::RightButton) {
        maker_.DeleteBetween(Chart1->xAxis->pixelToCoord(start), Chart1->xAxis->pixelToCoord(end));
    }
    DrawLines();
    showCounts();
}

void Tgrdmaker::chartWheel(QWheelEvent* event) {
    const bool up = event->angleDelta().y() > 0;
    if (dragging_) {
        // The count stays within 1..100, so turning up at 100 changes nothing. The maker keeps it
        // for the next fence; the overlay gets a copy for the preview.
        maker_.fenceCount = std::clamp(maker_.fenceCount + (up ? 1 : -1), 1, 100);
        ChartTool1->fenceCount = maker_.fenceCount;
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return;
    }
    ToolWheelZoom(Chart1, event);
}

// Returning true keeps the wheel from the chart. A drag still open after a switch to View goes on
// using the wheel for its line count.
bool Tgrdmaker::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Chart1 && event->type() == QEvent::Wheel) {
        // In view mode the chart zooms itself; elsewhere its own wheel scrolling stays off.
        if (mode_ == Mode::View && !dragging_) return false;
        chartWheel(static_cast<QWheelEvent*>(event));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qv
