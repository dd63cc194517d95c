/*
 * Lets the user assign points to lines by brush, click or search, connect the lines in cross mode,
 * and build and check a mesh from them. editor_ holds the points, lines and settings; handlers
 * change it and redraw from it, through ShowPoints() when points moved, came or went, and through
 * RefreshPointStyles() when colours and labels are enough. SpinEdit1 shows the current line as
 * CurrentIndex() + 1, with 0 for none. Code sets that box through setBox(), whose updating_ flag
 * tells such changes from the user's own.
 */
#include "meshui/ui/trapezoidal_mesh_window.h"

#include "charts/ui/chart_point_series.h"
#include "core/number_text.h"
#include "meshui/ui/mouse_overlay.h"
#include "meshui/ui/node_search_runner.h"

#include <qcustomplot.h>

#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <limits>

namespace qv {

namespace {

// Indexed by ColorSlot(), which therefore has to stay within 0..4; a negative slot takes kSilver
// instead.
const QColor kPalette[5] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 255, 0), QColor(255, 0, 255),
                            QColor(0, 255, 255)};
const QColor kSilver(192, 192, 192);

} // namespace

Trmptrap::Trmptrap(QWidget* parent) : QDialog(parent) {
    setObjectName("rmptrap");
    setWindowTitle("Trapezoidal mesh");
    resize(900, 700);
    draw = ClockSeededNodeSearchDraw();
    buildControls();
}

void Trmptrap::buildControls() {
    auto* top = new QVBoxLayout(this);
    // Two rows: in one row the commands ran past the window's width, where a dialog's tool bar
    // offers no working overflow menu.
    auto* bar = new QToolBar;
    bar->setObjectName("ToolBar1");
    auto* bar2 = new QToolBar;
    bar2->setObjectName("ToolBar2");
    SpeedButton2 = ToolButton("SpeedButton2", "New line", "Add new line (ctrl+A)");
    SpeedButton13 = ToolButton("SpeedButton13", "Search",
                               "Automatic search for optimal grid\r\nSelect direction for search lines first.\r\n"
                               "You may need several repeats to achieve success.\r\n");
    // A right click then emits customContextMenuRequested, which is connected below to open the
    // menu for the search direction.
    SpeedButton13->setContextMenuPolicy(Qt::CustomContextMenu);
    SpeedButton4 = ToolButton("SpeedButton4", "Remove line", "Remove current line");
    SpeedButton3 = ToolButton("SpeedButton3", "Remove all", "Remove all lines");
    SpeedButton1 = ToolButton("SpeedButton1", "Cross lines", "Cross lines mode");
    SpeedButton1->setCheckable(true);
    SpinEdit1 = new QSpinBox;
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setToolTip("Line index");
    SpinEdit1->setRange(0, 100000);
    ComboBox1 = new QComboBox;
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({"no label", "i1", "i2", "i1&i2"});
    bar->addWidget(SpeedButton2);
    // A widget on a tool bar is shown and hidden through its action.
    searchAction_ = bar->addWidget(SpeedButton13);
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton4, SpeedButton3, SpeedButton1, SpinEdit1, ComboBox1})
        bar->addWidget(w);
    auto* modes = new QButtonGroup(this);
    const std::pair<const char*, Mode> modeButtons[] = {{"SpeedButton8", Mode::Brush},
                                                        {"SpeedButton11", Mode::Click},
                                                        {"abcToolbarButton1", Mode::Band},
                                                        {"SpeedButton9", Mode::View},
                                                        {"abcToolbarButton2", Mode::AddRemove}};
    // n walks this list alongside modeButtons, so both must keep the same order and length.
    const char* captions[] = {"Brush", "Click", "Band", "View", "Add/remove"};
    int n = 0;
    for (const auto& [name, m] : modeButtons) {
        QToolButton* b = ToolButton(name, captions[n++], m == Mode::AddRemove ? "Add/remove node(left/right click)" : "");
        b->setCheckable(true);
        modes->addButton(b);
        bar2->addWidget(b);
        if (m == Mode::Band) abcToolbarButton1 = b;
        connect(b, &QToolButton::clicked, this, [this, m = m] { setMode(m); });
    }
    // This marks the Brush button without emitting clicked(); the mode itself is set at the end of
    // this method.
    modes->buttons()[0]->setChecked(true);
    auto* left = ToolButton("SpeedButton5", "-1°", "Rotate points");
    auto* right = ToolButton("SpeedButton6", "+1°", "Rotate points");
    auto* undo = ToolButton("SpeedButton7", "0°", "Undo rotattion");
    auto* build = ToolButton("SpeedButton10", "Build", "Build and preview mesh");
    auto* use = ToolButton("SpeedButton12", "Use", "Use created mesh  in mesh constructor");
    for (QToolButton* b : {left, right, undo, build, use}) bar2->addWidget(b);
    top->addWidget(bar);
    top->addWidget(bar2);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto* group = new QActionGroup(PopupMenu1);
    for (const char* text : {"Vertical", "Horizontal"}) {
        QAction* a = PopupMenu1->addAction(text);
        a->setCheckable(true);
        group->addAction(a);
    }
    PopupMenu1->actions()[0]->setChecked(true);
    // The order of the two texts above matters: the first action is the one that means
    // searchVertical.
    connect(group, &QActionGroup::triggered, this, [this](QAction* a) { editor_.searchVertical = a == PopupMenu1->actions()[0]; });

    Chart1 = new QCustomPlot;
    Chart1->setObjectName("Chart1");
    Chart1->setMouseTracking(true);
    Series2 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series2->setName("Series2");
    Series2->setPen(QPen(Qt::darkGray));
    Series3 = new QCPCurve(Chart1->xAxis, Chart1->yAxis);
    Series3->setName("Series3");
    Series3->setPen(QPen(QColor(0, 0, 128)));
    Series1 = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->filled = true;
    Series1->pointerSize = 4;
    // Points on the current line get a red frame, but slot 0 is itself filled with red
    // (kPalette[0]), so there the frame is green to stand out. The bounds check covers a repaint
    // while the series still holds more points than the editor.
    Series1->pointerStyle = [this](int k, ChartPointSeries::PointerStyle& style) {
        const auto index = static_cast<std::size_t>(k);
        if (index >= editor_.TrapPoints.size()) return;
        style.frame = editor_.OnCurrent(index) ? (editor_.ColorSlot(index) == 0 ? QColor(0, 255, 0) : QColor(255, 0, 0))
                                               : QColor(Qt::black);
    };
    ChartTool1 = new MouseOverlay(Chart1);
    Chart1->installEventFilter(this);
    top->addWidget(Chart1, 1);

    top->addWidget(ToolStatusBar(panels_));

    connect(SpeedButton2, &QToolButton::clicked, this, &Trmptrap::SpeedButton2Click);
    connect(new QShortcut(QKeySequence("Ctrl+A"), this), &QShortcut::activated, this, &Trmptrap::SpeedButton2Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &Trmptrap::SpeedButton4Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &Trmptrap::SpeedButton3Click);
    connect(SpeedButton1, &QToolButton::clicked, this, &Trmptrap::SpeedButton1Click);
    connect(SpeedButton13, &QToolButton::clicked, this, &Trmptrap::SpeedButton13Click);
    connect(SpeedButton13, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(SpeedButton13->mapToGlobal(at)); });
    connect(left, &QToolButton::pressed, this, [this] { rotate(RotationStep(-1.0)); });
    connect(right, &QToolButton::pressed, this, [this] { rotate(RotationStep(1.0)); });
    connect(undo, &QToolButton::clicked, this, &Trmptrap::SpeedButton7Click);
    connect(build, &QToolButton::clicked, this, &Trmptrap::SpeedButton10Click);
    connect(use, &QToolButton::clicked, this, &Trmptrap::SpeedButton12Click);
    // The box index is cast straight to the enum, so the items added above must keep the order of
    // TrapLabelMode's values.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int index) {
        editor_.labelMode = static_cast<TrapLabelMode>(index);
        RefreshPointStyles();
    });
    // Fires for the user's changes and for those made by setBox(). With updating_ set the editor
    // just follows. Otherwise SetBoxValue() may answer with a different number, which goes back
    // into the box through setBox(); the nested signal then finds updating_ set and does not
    // correct a second time.
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this](int value) {
        if (updating_) {
            editor_.FollowBox(value);
        } else {
            const int corrected = editor_.SetBoxValue(value);
            if (corrected != value) setBox(corrected);
        }
        RefreshPointStyles();
        showCounts();
        updateCursor();
    });
    connect(Chart1, &QCustomPlot::mousePress, this, &Trmptrap::chartPress);
    connect(Chart1, &QCustomPlot::mouseMove, this, &Trmptrap::chartMove);
    connect(Chart1, &QCustomPlot::mouseRelease, this, &Trmptrap::chartRelease);
    // Has to follow the creation of the chart and its overlay, because setMode() and the
    // updateCursor() it calls write to both.
    setMode(Mode::Brush);
}

// FollowBox() is called directly as well, because a spin box emits valueChanged only when its
// value really changes. If the box already shows 3, setBox(3) would otherwise not reach the
// editor. The flag must be set before setValue(), as the signal runs inside that call.
void Trmptrap::setBox(int value) {
    updating_ = true;
    SpinEdit1->setValue(value);
    editor_.FollowBox(value);
    updating_ = false;
}

void Trmptrap::setMode(Mode m) {
    // Pressing the band button again while band mode is on turns the band.
    if (m == Mode::Band && mode_ == Mode::Band) editor_.bandOrientation = -editor_.bandOrientation;
    mode_ = m;
    const bool view = m == Mode::View;
    Chart1->setInteractions(view ? QCP::Interactions(QCP::iRangeDrag) : QCP::Interactions());
    // In the modes without a zoom rectangle, Brush, Band and Click, a drag must not be taken for a
    // zoom.
    Chart1->setSelectionRectMode(view || m == Mode::AddRemove ? QCP::srmZoom : QCP::srmNone);
    if (view) FitToPoints(Chart1, Series1);
    updateCursor();
}

// The overlay shape is also a state that chartWheel() reads: while one is shown the wheel changes
// the radius, otherwise it zooms. No shape is shown without a current line, since there would be
// nothing to assign points to. A positive bandOrientation means a horizontal band here and in
// brushAt(), and the two must agree.
void Trmptrap::updateCursor() {
    MouseOverlay::Shape shape = MouseOverlay::Shape::None;
    if (editor_.CurrentIndex() >= 0) {
        if (mode_ == Mode::Brush) shape = MouseOverlay::Shape::Circle;
        if (mode_ == Mode::Band)
            shape = editor_.bandOrientation > 0 ? MouseOverlay::Shape::HorizontalBand : MouseOverlay::Shape::VerticalBand;
    }
    ChartTool1->shape = shape;
    ChartTool1->radius = editor_.radius;
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Cross mode's button and the hidden Search action are put back by hand to go with the reset
// editor. The box is set to 0 before the points are drawn, so their first colours already go with
// no current line.
void Trmptrap::showEvent(QShowEvent* event) {
    editor_.ResetForShow();
    SpeedButton1->setChecked(false);
    searchAction_->setVisible(true);
    setBox(0);
    ShowPoints();
    FitToPoints(Chart1, Series1);
    Chart1->replot();
    showCounts();
    updateCursor();
    QDialog::showEvent(event);
}

// Points are added in the order of TrapPoints, so a series index from pointAt() or pointerStyle is
// also an index into the editor's list. Adding, deleting or turning points therefore needs this
// full rebuild, not just new styles.
void Trmptrap::ShowPoints() {
    Series1->clear();
    for (std::size_t k = 0; k < editor_.TrapPoints.size(); ++k)
        Series1->addPoint(editor_.TrapPoints[k].X, editor_.TrapPoints[k].Y);
    RefreshPointStyles();
    drawLines();
    drawConnections();
}

void Trmptrap::RefreshPointStyles() {
    Series1->marksVisible = editor_.labelMode != TrapLabelMode::None;
    // setBox() can lead here through the box's signal before ShowPoints() has rebuilt the series,
    // as in showEvent(), so the loop stops at the shorter of the two lists.
    for (int k = 0; k < Series1->count() && k < static_cast<int>(editor_.TrapPoints.size()); ++k) {
        const int slot = editor_.ColorSlot(static_cast<std::size_t>(k));
        Series1->point(k).color = slot < 0 ? kSilver : kPalette[slot];
        Series1->point(k).label = QString::fromStdString(editor_.MarkText(static_cast<std::size_t>(k)));
    }
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Each row of TrapLineOrder becomes a polyline closed by a NaN point, which breaks the curve
// before the next row. Rows of 3 and 2 points give t = 0..6 with breaks at 3 and 6. Outside cross
// mode the vectors stay empty, and setData() with them clears the curve.
void Trmptrap::drawLines() {
    QVector<double> t, x, y;
    if (editor_.crossMode) {
        const double gap = std::numeric_limits<double>::quiet_NaN();
        for (const arofintM& row : editor_.TrapLineOrder) {
            for (const std::int32_t k : row) {
                t << t.size();
                x << editor_.TrapPoints[static_cast<std::size_t>(k)].X;
                y << editor_.TrapPoints[static_cast<std::size_t>(k)].Y;
            }
            t << t.size();
            x << gap;
            y << gap;
        }
    }
    Series2->setData(t, x, y, true);
}

// A connection is drawn as a segment of its own, two points and a break, so 2 connections give 6
// entries. As in drawLines(), empty data wipes the curve outside cross mode.
void Trmptrap::drawConnections() {
    QVector<double> t, x, y;
    if (editor_.crossMode) {
        const double gap = std::numeric_limits<double>::quiet_NaN();
        for (const auto& [a, b] : editor_.CrossConnections()) {
            for (const std::size_t k : {a, b}) {
                t << t.size();
                x << editor_.TrapPoints[k].X;
                y << editor_.TrapPoints[k].Y;
            }
            t << t.size();
            x << gap;
            y << gap;
        }
    }
    Series3->setData(t, x, y, true);
}

void Trmptrap::showCounts() {
    const TrapCounts c = editor_.Counts();
    panels_[1]->setText(QString("%1/%2/%3").arg(c.current).arg(c.assigned).arg(c.all));
}

QString Trmptrap::statusText(int panel) const { return panels_[panel]->text(); }

QPointF Trmptrap::pointPixel(std::size_t k) const {
    const TrapPoint& p = editor_.TrapPoints[k];
    return {Chart1->xAxis->coordToPixel(p.X), Chart1->yAxis->coordToPixel(p.Y)};
}

void Trmptrap::SpeedButton2Click() {
    setBox(editor_.NewLine());
    updateCursor();
    RefreshPointStyles();
    showCounts();
}

// A negative result means that there is nothing to update. In cross mode the order of points is
// worked out again first, because drawLines() reads it from TrapLineOrder.
void Trmptrap::SpeedButton4Click() {
    const int box = editor_.RemoveCurrentLine();
    if (box < 0) return;
    setBox(box);
    if (editor_.crossMode) {
        editor_.OrderLinePoints();
        drawLines();
    }
    updateCursor();
    RefreshPointStyles();
    showCounts();
}

void Trmptrap::SpeedButton3Click() {
    setBox(0);
    editor_.RemoveAllLines();
    if (editor_.crossMode) Series3->data()->clear();
    ShowPoints();
    updateCursor();
    showCounts();
}

void Trmptrap::SpeedButton1Click() {
    // The checkable button has already flipped itself on the click, so when the editor refuses the
    // change its checked state is set back from crossMode.
    if (!editor_.ToggleCrossMode()) {
        SpeedButton1->setChecked(editor_.crossMode);
        return;
    }
    SpeedButton1->setChecked(editor_.crossMode);
    setBox(editor_.CurrentIndex() + 1);
    searchAction_->setVisible(!editor_.crossMode);
    drawLines();
    drawConnections();
    updateCursor();
    RefreshPointStyles();
    showCounts();
}

void Trmptrap::SpeedButton13Click() {
    const arofdoubleM coords = editor_.SearchCoordinates();
    arofintM lines;
    // The coordinates are copied out before the worker starts, and lines is read after it has
    // ended, so the two threads do not share them at the same time. Panel 2 shows the progress and
    // is cleared afterwards.
    RunNodeSearch(this, panels_[2], [&](const NodeSearchProgress& progress) {
        lines = SearchLineNodes(coords, 5, 100, 1, draw, progress);
    });
    panels_[2]->clear();
    editor_.ApplySearchLines(lines);
    setBox(editor_.CurrentIndex() + 1);
    updateCursor();
    RefreshPointStyles();
    showCounts();
    emit searchFinished();
}

void Trmptrap::applyBuildResult(bool ok) {
    panels_[2]->setText(ok ? "All right" : "Not enough connections or bad connections");
    ShowPoints();
}

// Two separate answers: the return value says whether there is a result to show, and ok chooses
// its text. When Build() returns false, the panel and the chart stay as they were.
void Trmptrap::SpeedButton10Click() {
    bool ok = false;
    if (editor_.Build(ok)) applyBuildResult(ok);
}

// Columns are assigned before the check. The points are redrawn whatever the result, so when the
// check fails the window stays open and shows the state that failed.
void Trmptrap::SpeedButton12Click() {
    editor_.AssignColumns();
    const bool ok = editor_.CheckMesh();
    ShowPoints();
    if (ok) accept();
}

void Trmptrap::rotate(double step) {
    editor_.RotateView(step);
    ShowPoints();
    // ShowPoints() merely queues its replot, so the ranges set here are in place by the time the
    // chart is drawn.
    FitToPoints(Chart1, Series1);
}

void Trmptrap::SpeedButton7Click() {
    editor_.ResetView();
    ShowPoints();
    FitToPoints(Chart1, Series1);
}

// Distances are taken in pixels, so the brush covers the same screen area at any zoom. With radius
// 10, a point 6 and 7 pixels away is inside the circle (36 + 49 = 85 < 100), while one 6 and 8
// away is not (100). A band looks at one axis and includes its edge. Styles are refreshed just
// once, and only if some point changed.
void Trmptrap::brushAt(const QPointF& pixel, bool left) {
    if (editor_.CurrentIndex() < 0) return;
    const double r = editor_.radius;
    bool changed = false;
    for (std::size_t k = 0; k < editor_.TrapPoints.size(); ++k) {
        const QPointF d = pointPixel(k) - pixel;
        bool inside = false;
        if (mode_ == Mode::Brush)
            inside = d.x() * d.x() + d.y() * d.y() < r * r;
        else
            inside = std::fabs(editor_.bandOrientation > 0 ? d.y() : d.x()) <= r;
        if (inside && editor_.AssignPoint(k, left)) changed = true;
    }
    if (changed) RefreshPointStyles();
}

void Trmptrap::chartPress(QMouseEvent* event) {
    const QPointF pixel = event->position();
    // Remembered for chartMove(), where a move event does not say which button began the drag.
    heldButton_ = event->button();
    const bool left = event->button() == Qt::LeftButton;
    if (mode_ == Mode::Brush || mode_ == Mode::Band) {
        brushAt(pixel, left);
    } else if (mode_ == Mode::Click) {
        const int k = Series1->pointAt(pixel, 6);
        const bool pick = left && (event->modifiers() & Qt::ControlModifier);
        // Ctrl with the left button picks a line through one of its points and so works with no
        // line current; other clicks need a current line as well as a point within reach.
        if (k < 0 || (editor_.CurrentIndex() < 0 && !pick)) return;
        if (pick) {
            const int box = editor_.PickCurrent(static_cast<std::size_t>(k));
            // A result of 0 or less leaves the box and the current line alone.
            if (box > 0) setBox(box);
        } else if (left) {
            editor_.AssignPoint(static_cast<std::size_t>(k), true);
        } else {
            editor_.ClearPoint(static_cast<std::size_t>(k));
        }
        RefreshPointStyles();
    } else if (mode_ == Mode::AddRemove) {
        if (left) {
            editor_.AddPoint(Chart1->xAxis->pixelToCoord(pixel.x()), Chart1->yAxis->pixelToCoord(pixel.y()));
            ShowPoints();
        } else if (event->button() == Qt::RightButton && !(event->modifiers() & Qt::ShiftModifier)) {
            const int k = Series1->pointAt(pixel, 6);
            if (k < 0) return;
            editor_.DeletePoint(static_cast<std::size_t>(k));
            // After a deletion the controls are set as they are outside cross mode: the button
            // unchecked and Search visible again.
            SpeedButton1->setChecked(false);
            searchAction_->setVisible(true);
            ShowPoints();
        }
    }
    showCounts();
}

void Trmptrap::chartMove(QMouseEvent* event) {
    if (!Chart1->hasFocus()) Chart1->setFocus();
    const QPointF pixel = event->position();
    panels_[0]->setText(ToolMouseText(Chart1, pixel));
    ChartTool1->mouse = pixel;
    // heldButton_ alone is not enough: if the release never reached the chart, buttons() shows
    // that the button is up and the brush stops painting. Band mode assigns on the press only.
    if (mode_ == Mode::Brush && heldButton_ != Qt::NoButton && (event->buttons() & heldButton_))
        brushAt(pixel, heldButton_ == Qt::LeftButton);
    if (ChartTool1->shape != MouseOverlay::Shape::None) Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// Brushing during a drag updates the colours but not the counts, so they are brought up to date
// here.
void Trmptrap::chartRelease(QMouseEvent*) {
    heldButton_ = Qt::NoButton;
    showCounts();
}

void Trmptrap::chartWheel(QWheelEvent* event) {
    const bool up = event->angleDelta().y() > 0;
    if (ChartTool1->shape != MouseOverlay::Shape::None) {
        // Steps of 2 are clamped to 5..150: from 6, one turn down gives 4 and is raised to 5; from
        // 149, one turn up gives 151 and is cut to 150. updateCursor() then hands the new radius
        // to the overlay.
        editor_.radius = std::clamp(editor_.radius + (up ? 2 : -2), 5, 150);
        updateCursor();
        return;
    }
    ToolWheelZoom(Chart1, event);
}

bool Trmptrap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Chart1 && event->type() == QEvent::Wheel) {
        chartWheel(static_cast<QWheelEvent*>(event));
        return true; // the chart's own wheel scrolling stays off
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qv
