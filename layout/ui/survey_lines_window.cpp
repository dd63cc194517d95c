/*
 * Runs the modal plan window in which survey lines are drawn, edited and given their points.
 * ShowModalOn lends it the line data for the length of exec(), and outside that time lines_ is
 * null. Button and mouse handlers change this data and then call DrawSurvey, which rebuilds the
 * series from it. Chart input comes in through eventFilter, where line drawing takes precedence
 * over the brush and the brush over plain clicks. Handlers that may change the number of lines
 * call syncSpin before drawing, because the active line index has to fit the list.
 */
#include "layout/ui/survey_lines_window.h"

#include "charts/contour_picture.h"
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/rectangle_dialog.h"
#include "core/number_text.h"
#include "layout/auto_lines.h"
#include "layout/line_corridor.h"
#include "layout/survey_plan.h"
#include "layout/ui/locations_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSpinBox>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

constexpr int DragThreshold = 3; // pixels a pressed vertex must move before it is dragged
constexpr int VertexTolerance = 5;

QString qs(const std::string& s) { return QString::fromStdString(s); }

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

// Kinds other than 0, 1 and 2, negative ones included, are shown as squares.
ChartPointSeries::Pointer pointerOfKind(std::int32_t kind) {
    switch (kind) {
    case 0: return ChartPointSeries::Pointer::Circle;
    case 1: return ChartPointSeries::Pointer::Triangle;
    case 2: return ChartPointSeries::Pointer::DownTriangle;
    default: return ChartPointSeries::Pointer::Square;
    }
}

} // namespace

TFormsurv::TFormsurv(const SurveyState& survey, Tlocfrm& locations, QWidget* parent)
    : QDialog(parent), survey_(survey), locations_(locations) {
    setObjectName("TFormsurv");
    setWindowTitle("Line settings");
    resize(900, 700);
    buildControls();
    // Questions and messages go through these two members, so they can be replaced without
    // touching the handlers. An empty optional means the dialog was cancelled, which differs from
    // an empty text that was accepted.
    askText = [this](const QString& prompt, const QString& value) -> std::optional<QString> {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, windowTitle(), prompt, QLineEdit::Normal, value, &ok);
        if (!ok) return std::nullopt;
        return answer;
    };
    showMessage = [this](const QString& text) { QMessageBox::information(this, windowTitle(), text); };
}

TFormsurv::~TFormsurv() = default;

void TFormsurv::buildControls() {
    auto* top = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    SpeedButton1 = toolButton(this, "SpeedButton1", "Add new line",
                              "Add new line. Use left mouse button to add line point\r\nand right button to close line.");
    SpeedButton1->setCheckable(true);
    // Makes a right click on the button emit a signal, which is connected below to open
    // PopupMenu2.
    SpeedButton1->setContextMenuPolicy(Qt::CustomContextMenu);
    SpeedButton3 = toolButton(this, "SpeedButton3", "Activate points", "Activate point in selection rectangle");
    SpeedButton7 = toolButton(this, "SpeedButton7", "Remove line", "Remove active line");
    SpeedButton2 = toolButton(this, "SpeedButton2", "Remove all", "Remove all lines");
    SpeedButton6 = toolButton(this, "SpeedButton6", "1:1", "Choose  plot scale 1:1 or for  best fitting");
    SpeedButton6->setCheckable(true);
    SpeedButton6->setChecked(equalScale_);
    SpeedButton9 = toolButton(this, "SpeedButton9", "Table", "Set coordinates in table");
    // Many desktops take Alt with a mouse drag for moving windows; the button holds the brush on.
    BrushButton = toolButton(this, "BrushButton", "Brush",
                             "Brush (or hold Alt): the left button selects and the right button deselects the\r\n"
                             "points under it; the mouse wheel sets its size.");
    BrushButton->setCheckable(true);
    for (QToolButton* b : {SpeedButton1, SpeedButton3, SpeedButton7, SpeedButton2, SpeedButton6, SpeedButton9, BrushButton})
        bar->addWidget(b);
    buildBackgroundControls(bar);
    bar->addSpacing(12);
    bar->addWidget(new QLabel("Active line index", this));
    SpinEdit2 = new QSpinBox(this);
    SpinEdit2->setObjectName("SpinEdit2");
    // Zero stands for no active line; syncSpin opens the range once there are lines.
    SpinEdit2->setRange(0, 0);
    SpinEdit2->setEnabled(false);
    bar->addWidget(SpinEdit2);
    bar->addWidget(new QLabel("Line name", this));
    Edit1 = new QLineEdit(this);
    Edit1->setObjectName("Edit1");
    Edit1->setMaximumWidth(120);
    bar->addWidget(Edit1);
    bar->addWidget(new QLabel("Wideness of selection rectangle,%", this));
    SpinEdit1 = new QSpinBox(this);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(1, 100);
    SpinEdit1->setValue(15);
    bar->addWidget(SpinEdit1);
    bar->addStretch(1);
    SpeedButton4 = toolButton(this, "SpeedButton4", "Goto Interpretation mode",
                              "Takes the lines as they are and goes on to the interpretation: mesh, model and data views");
    bar->addWidget(SpeedButton4);
    top->addLayout(bar);

    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    Chart1->setBackground(Qt::white);
    Chart1->setMouseTracking(true);
    // Only zooming is left to the chart. Dragging its range would compete with moving vertices and
    // with the brush.
    Chart1->setInteractions(QCP::iRangeZoom);
    Chart1->xAxis->setLabel("X, m");
    Chart1->yAxis->setLabel("Y, m");
    // QCustomPlot draws its axes over the series ("axes" lies above "main").
    for (QCPAxis* axis : {Chart1->xAxis, Chart1->yAxis}) {
        chartTicker(axis).MinorTicks = 4;
        axis->grid()->setPen(QPen(QColor(211, 211, 211), 0, Qt::DotLine));
    }
    // Series on one layer are drawn in the order they are created, so the selection corridor made
    // first lies under the points, and the markers made last lie on top.
    auto series = [&](const char* name) {
        auto* s = new ChartPointSeries(Chart1->xAxis, Chart1->yAxis);
        s->setName(name);
        return s;
    };
    Series5 = series("Series5");
    Series5->pointer = ChartPointSeries::Pointer::None;
    Series5->drawLine = true;
    Series5->setPen(QPen(Qt::black, 1));
    Series1 = series("Series1");
    Series1->filled = true;
    Series1->pointerSize = 4;
    Series1->marksVisible = true;
    Series1->marksFont = QFont("Small Fonts", 8);
    Series2 = series("Series2");
    Series2->drawLine = true;
    Series2->pointer = ChartPointSeries::Pointer::Square;
    Series2->filled = true;
    Series2->pointerSize = 2;
    Series2->marksVisible = true;
    Series2->setPen(QPen(Qt::red, 1));
    Series3 = series("Series3");
    Series3->filled = true;
    Series3->pointerSize = 2;
    Series3->setPen(QPen(QColor(0, 255, 0), 0));
    Series4 = series("Series4");
    Series4->pointer = ChartPointSeries::Pointer::None;
    Series4->drawLine = true;
    Series4->setPen(QPen(Qt::red, 1));
    nearestMarker_ = series("NearestMarker");
    nearestMarker_->pointerSize = 6;
    nearestMarker_->setPen(QPen(Qt::red, 1, Qt::DotLine));
    brushMarker_ = series("BrushMarker");
    brushMarker_->setPen(QPen(Qt::darkGray, 1, Qt::DashLine));
    Chart1->installEventFilter(this);
    top->addWidget(Chart1, 1);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName("StatusBar1");
    statusPanel_ = new QLabel(this);
    statusPanel_->setMinimumWidth(200);
    StatusBar1->addWidget(statusPanel_);
    // The window is the first a new survey meets: it says how to go on from here.
    auto* wayOn = new QLabel("Check or draw the survey lines, then press \"Goto Interpretation mode\" to go on", this);
    wayOn->setObjectName("WayOnHint");
    StatusBar1->addPermanentWidget(wayOn);
    top->addWidget(StatusBar1);

    PopupMenu2 = new QMenu(this);
    PopupMenu2->setObjectName("PopupMenu2");
    auto item = [&](const char* caption, const char* name) {
        QAction* a = PopupMenu2->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    Setlinecoordinates1 = item("Set line coordinates", "Setlinecoordinates1");
    Cursortonearpoint1 = item("Cursor to near point", "Cursortonearpoint1");
    Cursortonearpoint1->setCheckable(true);
    Cursortonearpoint1->setChecked(true);
    Invertline1 = item("Invert line ", "Invertline1");
    Createlinesauto1 = item("Create lines auto", "Createlinesauto1");
    // The commands that would do nothing now are shown disabled.
    connect(PopupMenu2, &QMenu::aboutToShow, this, [this] {
        Setlinecoordinates1->setEnabled(drawing_);
        Invertline1->setEnabled(!drawing_ && activeLineIndex() >= 0);
    });

    // Each mouse move restarts this timer, so the tip shows only after the mouse has rested for
    // 300 ms. The position is read when the time is up.
    tipTimer_ = new QTimer(this);
    tipTimer_->setSingleShot(true);
    tipTimer_->setInterval(300);
    connect(tipTimer_, &QTimer::timeout, this, [this] {
        const QString tip = marksTipAt(mousePixel_);
        if (!tip.isEmpty()) QToolTip::showText(Chart1->mapToGlobal(mousePixel_.toPoint()), tip, Chart1);
    });

    connect(SpeedButton1, &QToolButton::clicked, this, &TFormsurv::SpeedButton1Click);
    connect(SpeedButton1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu2->popup(SpeedButton1->mapToGlobal(at)); });
    connect(SpeedButton2, &QToolButton::clicked, this, &TFormsurv::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFormsurv::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFormsurv::SpeedButton4Click);
    connect(SpeedButton6, &QToolButton::clicked, this, &TFormsurv::SpeedButton6Click);
    connect(SpeedButton7, &QToolButton::clicked, this, &TFormsurv::SpeedButton7Click);
    connect(SpeedButton9, &QToolButton::clicked, this, &TFormsurv::SpeedButton9Click);
    connect(BrushButton, &QToolButton::toggled, this, [this] { updateTools(); });
    connect(Setlinecoordinates1, &QAction::triggered, this, &TFormsurv::Setlinecoordinates1Click);
    connect(Invertline1, &QAction::triggered, this, &TFormsurv::Invertline1Click);
    connect(Createlinesauto1, &QAction::triggered, this, &TFormsurv::Createlinesauto1Click);
    // This signal also fires when syncSpin sets the value; settingSpin_ keeps that from being
    // taken for the user's choice.
    connect(SpinEdit2, &QSpinBox::valueChanged, this, &TFormsurv::SpinEdit2Change);
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { DrawSurvey(); });
    // textEdited reports typing only, so the name that DrawSurvey puts into the field is not
    // written back to a line.
    connect(Edit1, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int line = activeLineIndex();
        if (!lines_ || line < 0) return;
        lines_->Lines[static_cast<std::size_t>(line)].name = text.toStdString();
        DrawSurvey();
    });

    // The window sees the keys before its controls (the Alt brush).
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// The lines are borrowed until exec() returns. Drawing, dragging and the Alt brush are reset
// first, as an earlier showing may have ended in the middle of any of them. The result is true
// only when the window was accepted, as SpeedButton4Click does.
bool TFormsurv::ShowModalOn(SurveyLineWindow& lines) {
    lines_ = &lines;
    drawing_ = false;
    dragVertex_ = -1;
    setAltBrush(false);
    SpeedButton1->setChecked(false);
    FormShow();
    const int result = exec();
    lines_ = nullptr;
    return result == QDialog::Accepted;
}

void TFormsurv::FormShow() {
    hideBackground();
    if (lines_->ActiveLineSpin == 0 && lines_->Lines.size() == 1) lines_->ActiveLineSpin = 1;
    // Comes before ShowActiveLine because it may correct the active line index.
    syncSpin();
    autoRange_ = true;
    lines_->ShowActiveLine();
    DrawSurvey();
}

// ActiveLineSpin counts from one, the list from zero. With three lines, 3 gives 2, while 0 and 4
// give -1.
int TFormsurv::activeLineIndex() const {
    if (!lines_) return -1;
    const int i = lines_->ActiveLineSpin - 1;
    return i >= 0 && i < static_cast<int>(lines_->Lines.size()) ? i : -1;
}

// Fits the spin box to the number of lines and takes back the value it settled on. With two lines
// and ActiveLineSpin at 3, the range 1 to 2 turns it into 2; with lines present, 0 becomes 1. An
// empty list leaves 0.
void TFormsurv::syncSpin() {
    const int n = static_cast<int>(lines_->Lines.size());
    settingSpin_ = true;
    SpinEdit2->setEnabled(n > 0);
    SpinEdit2->setRange(n > 0 ? 1 : 0, n);
    SpinEdit2->setValue(lines_->ActiveLineSpin);
    lines_->ActiveLineSpin = SpinEdit2->value();
    settingSpin_ = false;
}

void TFormsurv::SpinEdit2Change(int value) {
    // Stops the call that syncSpin itself causes, and skips the zero that means no line.
    if (settingSpin_ || !lines_ || value <= 0) return;
    lines_->SelectLine(value - 1);
    lines_->ShowActiveLine();
    syncSpin();
    DrawSurvey();
}

// Fits the axes to the survey points and the line vertices together, so a line drawn beyond the
// points stays in view.
void TFormsurv::rescalePlan() {
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    auto take = [&](double x, double y) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    };
    for (const fdata& p : lines_->SurveyPoints) take(p.x, p.y);
    for (const arofcomplexM& line : lines_->LineNodes)
        for (const complex& v : line) take(v.re, v.im);
    // The limits start out reversed and are still so when nothing was taken; the plan then shows
    // the unit square.
    if (x0 > x1) {
        x0 = y0 = 0.0;
        x1 = y1 = 1.0;
    }
    // Five percent on each side: 0 to 200 becomes -10 to 210. The second term keeps the range from
    // collapsing when all points share one coordinate: a single point at 500 gets a margin of
    // 0.501.
    const double mx = std::max((x1 - x0) * 0.05, 1e-3 * (1.0 + std::fabs(x0)));
    const double my = std::max((y1 - y0) * 0.05, 1e-3 * (1.0 + std::fabs(y0)));
    Chart1->xAxis->setRange(x0 - mx, x1 + mx);
    Chart1->yAxis->setRange(y0 - my, y1 + my);
    if (equalScale_) {
        // The axis rectangle gets its size in a replot.
        Chart1->replot();
        applyEqualScale(Chart1->xAxis, Chart1->yAxis);
    }
}

// Rebuilds what the plan shows from the borrowed data. Series1 gets one point for each survey
// point in the same order, which lets the mouse handlers use an index of the series as an index
// into SurveyPoints.
void TFormsurv::DrawSurvey() {
    if (!lines_) return;
    const std::vector<fdata>& pts = lines_->SurveyPoints;
    Series1->clear();
    for (const fdata& p : pts) {
        Series1->addPoint(p.x, p.y, qs(p.name), p.selected ? QColor(Qt::blue) : QColor(Qt::white));
        Series1->point(Series1->count() - 1).shape = pointerOfKind(p.kind);
    }
    Series3->clear();
    for (const fdata& p : pts)
        if (p.selected && p.projX != NoValue && p.line + 1 == lines_->ActiveLineSpin) Series3->addPoint(p.projX, p.projY);
    Series2->clear();
    for (const PlanVertex& v : PlanVertices(*lines_)) {
        Series2->addPoint(v.at.re, v.at.im, qs(v.label), v.activeLine ? QColor(Qt::red) : QColor(Qt::black));
        // All lines share one series; the break after the last vertex of a line keeps it from
        // being joined to the next.
        Series2->point(Series2->count() - 1).lineBreak = v.lineEnd;
    }
    // Has to come before the corridor, whose width is taken from the axis ranges.
    if (autoRange_) rescalePlan();
    Series5->clear();
    const int active = activeLineIndex();
    // LineNodes may be shorter than Lines, so its own size is checked too. A corridor needs at
    // least two vertices.
    if (active >= 0 && static_cast<std::size_t>(active) < lines_->LineNodes.size() &&
        lines_->LineNodes[static_cast<std::size_t>(active)].size() >= 2) {
        const double h = CorridorHalfWidth(Chart1->xAxis->range().size(), Chart1->yAxis->range().size(), SpinEdit1->value());
        for (const complex& c : BuildLineCorridor(lines_->LineNodes[static_cast<std::size_t>(active)], h))
            Series5->addPoint(c.re, c.im);
    }
    const QString name = active >= 0 ? qs(lines_->Lines[static_cast<std::size_t>(active)].name) : QString();
    // Setting a text moves the cursor to its end, which would disturb typing in the middle of a
    // name, so an equal text is left alone.
    if (Edit1->text() != name) Edit1->setText(name);
    if (!drawing_) Series4->clear();
    updateTools();
    Chart1->replot();
}

// Points are assigned to lines before the plan is drawn, because the projections and the active
// line shown depend on that assignment.
void TFormsurv::afterSelectionChange() {
    lines_->AssignPointsToLine(false);
    lines_->ShowActiveLine();
    DrawSurvey();
}

void TFormsurv::SpeedButton1Click() {
    if (!lines_) return;
    ToggleLineDrawing(*lines_, drawing_);
    // The click has already flipped the checkable button; drawing_ decides and the button is made
    // to agree. This also serves SpeedButton7Click, which calls this handler without a click.
    SpeedButton1->setChecked(drawing_);
    syncSpin();
    DrawSurvey();
}

void TFormsurv::SpeedButton2Click() {
    if (!lines_ || drawing_) return;
    RemoveAllLines(*lines_);
    syncSpin();
    DrawSurvey();
}

void TFormsurv::SpeedButton3Click() {
    if (!lines_ || drawing_ || lines_->Lines.empty()) return;
    const int n = static_cast<int>(lines_->Lines.size());
    // Without a valid active line the nearest valid one is used: a spin value of 0 picks the first
    // line.
    const int line = std::clamp(lines_->ActiveLineSpin - 1, 0, n - 1);
    // Gives every line a node list, so the index used below exists even for a line without
    // vertices.
    lines_->LineNodes.resize(lines_->Lines.size());
    // The same width as in DrawSurvey, so the points chosen are those inside the corridor on the
    // screen.
    const double h = CorridorHalfWidth(Chart1->xAxis->range().size(), Chart1->yAxis->range().size(), SpinEdit1->value());
    SelectPointsInPolygon(*lines_, BuildLineCorridor(lines_->LineNodes[static_cast<std::size_t>(line)], h));
    lines_->AssignPointsToLine(false);
    syncSpin();
    DrawSurvey();
}

void TFormsurv::SpeedButton4Click() {
    if (!lines_) return;
    // Done before accept(), which ends exec() and with it the loan of the lines.
    lines_->GotoInterpretationMode();
    accept();
}

void TFormsurv::SpeedButton6Click() {
    equalScale_ = !equalScale_;
    SpeedButton6->setChecked(equalScale_);
    if (!lines_) return;
    // Goes back to fitting the whole plan, so a zoom made by hand is lost when the scale changes.
    autoRange_ = true;
    DrawSurvey();
}

void TFormsurv::SpeedButton7Click() {
    if (!lines_ || drawing_) return;
    switch (RemoveLine(*lines_, lines_->ActiveLineSpin - 1)) {
    case RemoveLineResult::nothing:
        return;
    // Runs the handler of the drawing button. drawing_ is false here, so the user can go straight
    // on to a new line; that handler also redraws.
    case RemoveLineResult::emptied:
        syncSpin();
        SpeedButton1Click();
        return;
    case RemoveLineResult::removed:
        syncSpin();
        SpinEdit2->setFocus();
        DrawSurvey();
        return;
    }
}

void TFormsurv::SpeedButton9Click() {
    if (!lines_) return;
    if (lines_->SurveyPoints.size() >= 2) {
        // The locations window works directly on the survey points. The pointer is withdrawn after
        // exec() so that it does not outlast this use.
        locations_.setPoints(&lines_->SurveyPoints);
        locations_.exec();
        locations_.setPoints(nullptr);
        // Point coordinates may have changed in the table, so the lines are adjusted before the
        // plan is fitted and drawn again.
        StraightenLines(*lines_);
    }
    autoRange_ = true;
    lines_->ShowActiveLine();
    DrawSurvey();
}

void TFormsurv::Setlinecoordinates1Click() {
    if (!lines_ || !drawing_) return;
    Trectfrm rect(this);
    rect.setWindowTitle("Line coordinates");
    // The topography switch means nothing for a line.
    rect.abcSuperLabel2->hide();
    rect.CheckBox2->hide();
    rect.exec();
    const QLineEdit* fields[] = {rect.Edit1, rect.Edit2, rect.Edit3, rect.Edit4};
    const char* names[] = {"Left (X1)", "Top (Y1)", "Right (X2)", "Bottom (Y2)"};
    // All four fields are read before a vertex is added, so a bad one leaves the line as it was.
    // Fields 0, 10, 100 and 50 give the vertices (0, 10) and (100, 50).
    double v[4];
    for (int i = 0; i < 4; ++i) {
        v[i] = TextToFloatChecked(fields[i]->text().toStdString(), false, 0.0, 0.0);
        if (v[i] == NoValue || !std::isfinite(v[i])) {
            showMessage(QString("Line coordinates: %1 is not a number: \"%2\". No vertex was added.")
                            .arg(names[i], fields[i]->text()));
            return;
        }
    }
    AddVertexToLastLine(*lines_, {v[0], v[1]});
    AddVertexToLastLine(*lines_, {v[2], v[3]});
    // Two vertices complete the line, so drawing ends here as it does after a right click on the
    // plan.
    drawing_ = false;
    SpeedButton1->setChecked(false);
    lines_->ShowActiveLine();
    DrawSurvey();
}

void TFormsurv::Invertline1Click() {
    if (!lines_ || drawing_ || lines_->ActiveLineSpin == 0) return;
    if (InvertLine(*lines_, lines_->ActiveLineSpin - 1)) DrawSurvey();
}

void TFormsurv::Createlinesauto1Click() {
    if (!lines_) return;
    // Qt stacks override cursors, so each one set needs its own restore; a return added between
    // the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ApplyAutoLines(*lines_, CreateLinesAuto(lines_->SurveyPoints));
    QApplication::restoreOverrideCursor();
    syncSpin();
    DrawSurvey();
}

bool TFormsurv::brushActive() const { return altBrush_ || BrushButton->isChecked(); }

void TFormsurv::setAltBrush(bool on) {
    // Alt arrives again and again while it is held, and may come through both the event filter and
    // keyPressEvent. Only a real change costs a replot.
    if (altBrush_ == on) return;
    altBrush_ = on;
    updateTools();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

QPointF TFormsurv::pixelOf(double x, double y) const {
    return {Chart1->xAxis->coordToPixel(x), Chart1->yAxis->coordToPixel(y)};
}

// Places the marker under the mouse: the brush circle, or a ring around the nearest point. It does
// not replot, so the caller has to.
void TFormsurv::updateTools() {
    nearestMarker_->clear();
    brushMarker_->clear();
    if (!lines_ || !mouseInside_) return;
    const double x = Chart1->xAxis->pixelToCoord(mousePixel_.x()), y = Chart1->yAxis->pixelToCoord(mousePixel_.y());
    if (brushActive()) {
        // The marker size is in pixels like the radius tested in brushSelect, so the circle shows
        // the brush's reach at any zoom.
        brushMarker_->pointerSize = brushRadius_;
        brushMarker_->addPoint(x, y);
    } else if (!drawing_ && !lines_->SurveyPoints.empty()) {
        // The test for an empty list above is needed because the search returns -1 when there are
        // no points.
        const fdata& p = lines_->SurveyPoints[static_cast<std::size_t>(SnapVertexToNearestPoint(mousePixel_))];
        nearestMarker_->addPoint(p.x, p.y);
    }
}

QString TFormsurv::marksTipAt(const QPointF& pixel) const {
    if (!lines_ || drawing_) return {};
    const int k = Series1->pointAt(pixel);
    // The series shows the points as last drawn, so the index is checked against the present list.
    if (k < 0 || k >= static_cast<int>(lines_->SurveyPoints.size())) return {};
    return qs(MarksTipText(lines_->SurveyPoints[static_cast<std::size_t>(k)]));
}

// Measures in pixels, not metres, so the result is what looks nearest when the axes have different
// scales. At 1 pixel per metre across and 10 upward, a point 8 m to the side (8 pixels) beats one
// 2 m above (20 pixels). Of equally near points the first is kept.
int TFormsurv::SnapVertexToNearestPoint(const QPointF& pixel) const {
    int best = -1;
    double bestDist = 0.0;
    for (std::size_t i = 0; i < lines_->SurveyPoints.size(); ++i) {
        const QPointF c = pixelOf(lines_->SurveyPoints[i].x, lines_->SurveyPoints[i].y);
        const double d = std::hypot(c.x() - pixel.x(), c.y() - pixel.y());
        if (best < 0 || d < bestDist) {
            best = static_cast<int>(i);
            bestDist = d;
        }
    }
    return best;
}

// Adds a vertex at the mouse, or exactly on the nearest survey point when the menu option is on. A
// closing click adds its vertex too and only then ends the drawing.
void TFormsurv::addVertexAt(const QPointF& pixel, bool last) {
    complex v{Chart1->xAxis->pixelToCoord(pixel.x()), Chart1->yAxis->pixelToCoord(pixel.y())};
    if (Cursortonearpoint1->isChecked() && !lines_->SurveyPoints.empty()) {
        const fdata& p = lines_->SurveyPoints[static_cast<std::size_t>(SnapVertexToNearestPoint(pixel))];
        v = {p.x, p.y};
    }
    AddVertexToLastLine(*lines_, v);
    if (last) {
        drawing_ = false;
        SpeedButton1->setChecked(false);
    }
    syncSpin();
    lines_->ShowActiveLine();
    DrawSurvey();
}

// Colours the drawn points only and leaves the selection alone, so the marks last until the points
// are next coloured or redrawn.
void TFormsurv::MarkRelatedPoints(int index) {
    for (std::int32_t e : RelatedPoints(survey_.Sources, index))
        if (e < Series1->count()) Series1->point(e).color = Qt::red;
    Chart1->replot();
}

// Renews the colours without rebuilding the series; stopping at the shorter of the two lists
// covers a plan not yet redrawn.
void TFormsurv::ColorPointsBySelection() {
    for (int i = 0; i < Series1->count() && i < static_cast<int>(lines_->SurveyPoints.size()); ++i)
        Series1->point(i).color = lines_->SurveyPoints[static_cast<std::size_t>(i)].selected ? Qt::blue : Qt::white;
    Chart1->replot();
}

bool TFormsurv::brushSelect(const QPointF& pixel, bool select) {
    bool changed = false;
    for (fdata& p : lines_->SurveyPoints) {
        const QPointF c = pixelOf(p.x, p.y);
        // The edge itself is outside: with a radius of 10, a point 9.9 pixels away is taken and
        // one at 10 is not.
        if (std::hypot(c.x() - pixel.x(), c.y() - pixel.y()) >= brushRadius_) continue;
        const std::uint8_t flag = select ? 1 : 0;
        if (p.selected != flag) changed = true;
        p.selected = flag;
    }
    // Points are reassigned and drawn only when a flag has changed, so brushing over points
    // already selected stays cheap.
    if (changed) afterSelectionChange();
    return changed;
}

void TFormsurv::askPointCoordinates(int index) {
    fdata& p = lines_->SurveyPoints[static_cast<std::size_t>(index)];
    const auto answer = askText("Set XYZ coordinates for " + qs(p.name), qs(XyzAnswerText(p)));
    // Cancelling leaves the point untouched; text that cannot be read does too, but with a
    // message.
    if (!answer) return;
    const auto xyz = ParseXyzAnswer(answer->toStdString());
    if (!xyz) {
        showMessage("Three numbers are needed, x, y and z separated by blanks: \"" + *answer +
                    "\". The point keeps its coordinates.");
        return;
    }
    p.x = (*xyz)[0];
    p.y = (*xyz)[1];
    p.z = (*xyz)[2];
    lines_->ShowActiveLine();
    DrawSurvey();
}

void TFormsurv::togglePointAt(const QPointF& pixel) {
    const int k = Series1->pointAt(pixel);
    if (k < 0) return;
    const ChartPointSeries::Point& shown = Series1->point(k);
    // Looks the point up by its coordinates, so of several points at one place the first in the
    // list is switched, whichever of them was hit.
    const std::int32_t i = FirstPointAt(lines_->SurveyPoints, shown.x, shown.y);
    if (i < 0) return;
    // Flips between 0 and 1, the two values that brushSelect writes as well.
    lines_->SurveyPoints[static_cast<std::size_t>(i)].selected ^= 1;
    afterSelectionChange();
}

// True means the press is used up here and the chart does not see it. The order of the tests sets
// the precedence: while a line is being drawn neither brush nor selection reacts.
bool TFormsurv::chartMousePress(QMouseEvent* event) {
    const QPointF pixel = event->position();
    const Qt::MouseButton button = event->button();
    if (drawing_) {
        // Only the right button closes the line; any other adds a vertex and drawing goes on.
        addVertexAt(pixel, button == Qt::RightButton);
        return true;
    }
    if (brushActive()) {
        if (button == Qt::LeftButton || button == Qt::RightButton) brushSelect(pixel, button == Qt::LeftButton);
        return true;
    }
    if (button == Qt::LeftButton) {
        if (event->modifiers() & Qt::ControlModifier) {
            const int k = Series1->pointAt(pixel);
            if (k >= 0) MarkRelatedPoints(k);
            return true;
        }
        // Returning false hands a Shift press to the chart itself.
        if (event->modifiers() & Qt::ShiftModifier) return false;
        // A vertex usually sits on a point: a press on it drags the vertex once the mouse moves,
        // and stays a click on the point when it does not.
        dragVertex_ = Series2->pointAt(pixel, VertexTolerance);
        pressPixel_ = pixel;
        dragMoved_ = false;
        if (dragVertex_ < 0) togglePointAt(pixel);
        return true;
    }
    if (button == Qt::RightButton) {
        const int k = Series1->pointAt(pixel);
        if (k >= 0) askPointCoordinates(k);
        return true;
    }
    return false;
}

bool TFormsurv::chartMouseRelease(QMouseEvent* event) {
    if (dragVertex_ >= 0 && event->button() == Qt::LeftButton) {
        const int vertex = dragVertex_;
        // The drag is over before anything is redrawn, so its index cannot be used again on the
        // rebuilt series.
        dragVertex_ = -1;
        if (dragMoved_) {
            const QPointF pixel = event->position();
            // The position in Series2 serves as vertex number, as that series is filled in the
            // order of PlanVertices. The vertex lands where the mouse was released and does not
            // snap to a point.
            MoveVertex(*lines_, static_cast<std::size_t>(vertex),
                       {Chart1->xAxis->pixelToCoord(pixel.x()), Chart1->yAxis->pixelToCoord(pixel.y())});
            DrawSurvey();
        } else {
            // The mouse stayed within the threshold, so this was a click; it counts at the place
            // where the button went down.
            togglePointAt(pressPixel_);
        }
        return true;
    }
    if (brushActive()) ColorPointsBySelection();
    return false;
}

void TFormsurv::chartMouseMove(QMouseEvent* event) {
    mousePixel_ = event->position();
    mouseInside_ = true;
    const double x = Chart1->xAxis->pixelToCoord(mousePixel_.x()), y = Chart1->yAxis->pixelToCoord(mousePixel_.y());
    // While the brush is in use and no line is being drawn, the status bar keeps its last position
    // text.
    if ((drawing_ || !brushActive()) && !lines_->SurveyPoints.empty()) statusPanel_->setText(qs(PlanPositionText(x, y)));
    Series4->clear();
    if (drawing_) {
        tipTimer_->stop();
        // The line to the mouse starts at the last vertex drawn, so both the data and the series
        // must already hold one.
        const bool started = !lines_->LineNodes.empty() && !lines_->LineNodes.back().empty() && Series2->count() > 0;
        Chart1->setToolTip(started ? "Add point to line or close line by right click"
                                   : "Use mouse left click to add lines nodes. Use right click to close line");
        if (started) {
            const ChartPointSeries::Point& from = Series2->point(Series2->count() - 1);
            Series4->addPoint(from.x, from.y);
            Series4->addPoint(x, y);
        }
    } else {
        Chart1->setToolTip(QString());
        tipTimer_->start();
    }
    if (dragVertex_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        // Exactly 3 pixels still count as a click. Once the threshold is passed the drag stays on,
        // even if the mouse returns to where it started.
        if (std::hypot(mousePixel_.x() - pressPixel_.x(), mousePixel_.y() - pressPixel_.y()) > DragThreshold)
            dragMoved_ = true;
        if (dragMoved_) {
            // Only the drawn vertex follows the mouse; the line data changes on release. A
            // DrawSurvey in between would put the vertex back.
            Series2->point(dragVertex_).x = x;
            Series2->point(dragVertex_).y = y;
        }
    }
    if (brushActive() && !drawing_ && (event->buttons() & Qt::LeftButton)) brushSelect(mousePixel_, true);
    updateTools();
    // Queued, so that a burst of mouse moves ends in few repaints.
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

bool TFormsurv::chartWheel(QWheelEvent* event) {
    if (!brushActive()) {
        // The chart zooms about the mouse, both axes alike, so a 1:1 plan stays 1:1.
        autoRange_ = false;
        return false;
    }
    const int steps = event->angleDelta().y();
    // Each wheel event changes the radius by one pixel, whatever its size, and the radius stays
    // between 2 and 150.
    if (steps < 0) brushRadius_ = std::max(2, brushRadius_ - 1);
    if (steps > 0) brushRadius_ = std::min(150, brushRadius_ + 1);
    updateTools();
    Chart1->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

// Works in two stages: key events from any watched control switch the Alt brush and are passed on,
// then mouse events of the chart go to their handlers.
bool TFormsurv::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Alt) setAltBrush(true);
        break;
    case QEvent::KeyRelease:
        // Releasing any key ends the Alt brush, not just Alt itself.
        setAltBrush(false);
        break;
    default:
        break;
    }
    // The chart handlers use lines_ without testing it, so nothing may reach them while no lines
    // are lent.
    if (watched != Chart1 || !lines_) return QDialog::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click; treated as a press, it still
    // adds a vertex or switches a point.
    case QEvent::MouseButtonDblClick:
        return chartMousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return chartMouseRelease(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        chartMouseMove(static_cast<QMouseEvent*>(event));
        // False lets the chart process the move as well.
        return false;
    case QEvent::Wheel:
        return chartWheel(static_cast<QWheelEvent*>(event));
    case QEvent::Leave:
        // Makes updateTools clear the markers without placing new ones, so none stays behind at
        // the edge of the chart.
        mouseInside_ = false;
        tipTimer_->stop();
        updateTools();
        Chart1->replot(QCustomPlot::rpQueuedReplot);
        return false;
    default:
        return QDialog::eventFilter(watched, event);
    }
}

// Covers keys that reach the dialog itself, as the event filter is installed only on its child
// widgets.
void TFormsurv::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) setAltBrush(true);
    QDialog::keyPressEvent(event);
}

void TFormsurv::keyReleaseEvent(QKeyEvent* event) {
    setAltBrush(false);
    QDialog::keyReleaseEvent(event);
}

// The plan takes its ranges once the chart has its size on the screen.
void TFormsurv::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (lines_ && autoRange_) DrawSurvey();
}

void TFormsurv::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    if (!lines_) return;
    // A plan still fitted automatically is fitted to the new size. After a zoom by hand the view
    // is kept, and only the 1:1 scale is restored, since a new chart shape changes the ratio of
    // pixels to metres.
    if (autoRange_)
        DrawSurvey();
    else if (equalScale_)
        applyEqualScale(Chart1->xAxis, Chart1->yAxis);
}

} // namespace qv
