/*
 * Shows the channel curve of one datum and lets the user step between data and drag, smooth,
 * restore or delete points. ShowCurve fills the series and tags each point with its source, datum
 * and channel; pointOf reads the tags back, so that an edit made on the chart finds its value in
 * the survey. Edits go to the shared survey, and the host is told of them and asked for new
 * curves. CurSource and CurDatum name the curve on show, with -1 for none, and the undo buffer
 * holds snapshots of the series. Mouse and key events arrive through eventFilter.
 */
#include "qc/ui/channel_plot_window.h"

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_cursor_tool.h"
#include "charts/ui/chart_drag_point_tool.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/tagged_text.h"
#include "core/number_text.h"

#include <qcustomplot.h>

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace qv {

namespace {

// Names of the lists that run parallel to a series' points and hold the source, datum and channel
// of each. ShowCurve writes them and pointOf reads them, so both must use the same names.
const QString SourceList = QStringLiteral("TMPINT");
const QString DatumList = QStringLiteral("TMPINT1");
const QString ChannelList = QStringLiteral("TMPINT2");

/// The font-tag markup of the captions as a plain label (Symbol letters turned Greek).
QString plainLabel(const std::string& tagged) {
    QString out;
    for (const TaggedRun& run : ParseTaggedText(QString::fromStdString(tagged), QFont())) out += run.text;
    return out;
}

void setLogarithmic(QCPAxis* axis, bool log) {
    AxisTransform t;
    t.kind = log ? AxisTransform::Kind::Log : AxisTransform::Kind::Linear;
    setAxisTransform(axis, t);
}

bool isLogarithmic(const QCPAxis* axis) { return axis->scaleType() == QCPAxis::stLogarithmic; }

/// The axis fitted to the series' points with a small margin (a log axis only over positive values).
void fitAxis(QCPAxis* axis, const ChartPointSeries* series, bool keyAxis) {
    bool found = false;
    // On a logarithmic axis values of 0 or below cannot be drawn, so they do not take part in the
    // range.
    const QCP::SignDomain domain = isLogarithmic(axis) ? QCP::sdPositive : QCP::sdBoth;
    QCPRange r = keyAxis ? series->getKeyRange(found, domain) : series->getValueRange(found, domain);
    // Without a usable point the axis keeps its present range.
    if (!found) return;
    if (isLogarithmic(axis)) {
        r.lower /= 1.2;
        r.upper *= 1.2;
    } else {
        // A range from 10 to 30 is widened by 1 to 9 and 31. A single value of 50 gets 5 on each
        // side and a single 0 gets 1, so the axis never ends up with no width.
        const double pad = r.size() > 0 ? 0.05 * r.size() : (r.lower != 0.0 ? 0.1 * std::fabs(r.lower) : 1.0);
        r.lower -= pad;
        r.upper += pad;
    }
    axis->setRange(r);
}

ChartPointSeries* makeSeries(QCPAxis* key, QCPAxis* value, const QColor& colour, bool line) {
    auto* s = new ChartPointSeries(key, value);
    s->setPen(QPen(colour));
    s->pointer = line ? ChartPointSeries::Pointer::None : ChartPointSeries::Pointer::Circle;
    s->pointerSize = 4;
    s->drawLine = line;
    // QCustomPlot normally enters a new plottable in the legend by itself. It is taken out here,
    // and ShowCurve enters it again once it has points.
    s->removeFromLegend();
    return s;
}

} // namespace

Tdecfrm::Tdecfrm(SurveyState& survey, ChannelPlotHost& host, QWidget* parent)
    : QDialog(parent), survey_(survey), host_(host), ChartTool1(std::make_unique<ChartDragPointTool>()) {
    setObjectName("Tdecfrm");
    setWindowTitle("Multi-channel plot");
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setModal(false);
    resize(640, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    // The buttons and the chart have to exist before they go into the layouts and before the loop
    // below looks for child widgets.
    buildButtons();
    auto* row = new QHBoxLayout;
    for (QToolButton* b : {SpeedButton3, SpeedButton2, SpeedButton4, SpeedButton1, SpeedButton5}) row->addWidget(b);
    row->addStretch(1);
    layout->addLayout(row);
    buildChart();
    layout->addWidget(Chart1, 1);
    auto* status = new QStatusBar(this);
    status->setObjectName("StatusBar1");
    StatusPanel0 = new QLabel(status);
    StatusPanel0->setObjectName("StatusBar1Panel0");
    status->addWidget(StatusPanel0, 1);
    layout->addWidget(status);
    // The window sees the arrow keys before any of its controls (the popup keeps its own).
    installEventFilter(this);
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
    // Built after the filters are installed: findChildren would otherwise find the menu too, and
    // its arrow keys would step through the data.
    buildPopup();
}

// Defined here, where ChartDragPointTool is a complete type, as the unique_ptr needs to delete it.
Tdecfrm::~Tdecfrm() = default;

void Tdecfrm::buildButtons() {
    auto make = [this](const char* name, const QString& hint) {
        auto* b = new QToolButton(this);
        b->setObjectName(name);
        b->setToolTip(hint);
        // A click on a button leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    SpeedButton3 = make("SpeedButton3", "Previous datum");
    SpeedButton3->setArrowType(Qt::LeftArrow);
    SpeedButton2 = make("SpeedButton2", "Next datum");
    SpeedButton2->setArrowType(Qt::RightArrow);
    // This button has no clicked connection, because its left and right mouse buttons do different
    // things. eventFilter passes its presses to SpeedButton4MouseDown.
    SpeedButton4 = make("SpeedButton4", "Smooth curve");
    SpeedButton4->setText("Smooth");
    SpeedButton1 = make("SpeedButton1", "Undo changings");
    SpeedButton1->setText("Undo");
    SpeedButton5 = make("SpeedButton5", "Removing mode");
    SpeedButton5->setText("X");
    SpeedButton5->setCheckable(true);
    connect(SpeedButton2, &QToolButton::clicked, this, [this] { stepTo(NextDatum(survey_, {CurSource, CurDatum})); });
    connect(SpeedButton3, &QToolButton::clicked, this,
            [this] { stepTo(PreviousDatum(survey_, {CurSource, CurDatum})); });
    connect(SpeedButton1, &QToolButton::clicked, this, &Tdecfrm::loadfrombuff);
    connect(SpeedButton5, &QToolButton::clicked, this, &Tdecfrm::SpeedButton5Click);
}

void Tdecfrm::buildChart() {
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    Chart1->setMinimumSize(300, 200);
    Chart1->setFocusPolicy(Qt::ClickFocus);
    // Without tracking, moves would arrive only while a button is held, and the coordinates in the
    // status bar and the removal circle would not follow the mouse.
    Chart1->setMouseTracking(true);
    Chart1->yAxis2->setVisible(true);
    for (QCPAxis* axis : {Chart1->xAxis, Chart1->yAxis, Chart1->yAxis2}) setLogarithmic(axis, true);
    // The new row pushes the axes down to the second row and leaves the cell at the top free for
    // the title.
    Chart1->plotLayout()->insertRow(0);
    auto* title = new QCPTextElement(Chart1, QString(), QFont(QStringLiteral("DejaVu Sans"), 9));
    title->setObjectName("Chart1Title");
    Chart1->plotLayout()->addElement(0, 0, title);
    Chart1->legend->setVisible(true);
    Chart1->legend->setFont(QFont(QStringLiteral("DejaVu Sans"), 7));

    Series1 = makeSeries(Chart1->xAxis, Chart1->yAxis, Qt::red, false);
    Series2 = makeSeries(Chart1->xAxis, Chart1->yAxis, Qt::red, true);
    Series3 = makeSeries(Chart1->xAxis, Chart1->yAxis2, Qt::blue, false);
    Series4 = makeSeries(Chart1->xAxis, Chart1->yAxis2, Qt::blue, true);
    // Only the two series with point markers can be clicked and edited, so only they get the tag
    // lists.
    for (ChartPointSeries* s : {Series1, Series3})
        for (const QString& list : {SourceList, DatumList, ChannelList}) s->valueLists[list] = {};

    // The tool reports an index and a new value; the tags of that point tell DragPoint which
    // survey value is meant. The curve is not plotted again here, so the series being dragged
    // keeps its points and indices.
    ChartTool1->dragged = [this](int index, double value) {
        if (!ClickedSeries || index == -1) return;
        DragPoint(survey_, pointOf(ClickedSeries, index), value, host_.activeChannel());
        host_.dataEdited();
    };
    ChartTool2 = new ChartCursorTool(Chart1);
    ChartTool2->circle = true;
    ChartTool2->size = RemovalRadiusStart;
    Chart1->installEventFilter(this);
}

void Tdecfrm::buildPopup() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    auto add = [this](const char* caption, const char* name) {
        QAction* a = PopupMenu1->addAction(caption);
        a->setObjectName(name);
        return a;
    };
    Deletepoint1 = add("Delete point", "Deletepoint1");
    Smoothpoint1 = add("Smooth point", "Smoothpoint1");
    Originpoint1 = add("Origin point", "Originpoint1");
    Deleteall1 = add("Delete all", "Deleteall1");
    // The popup opens on a point only, so ClickedSeries and ClickedIndex name one.
    auto clicked = [this] { return pointOf(ClickedSeries, ClickedIndex); };
    connect(Deletepoint1, &QAction::triggered, this, [this, clicked] {
        DeletePoint(survey_, clicked());
        replot(true);
        // Both deletions ask the host to reload the channel as well. Smoothing and restoring a
        // point use copytomain for the working values instead.
        host_.reloadChannel();
        host_.dataEdited();
    });
    // The restored and the smoothed value reach the working values as a drag's do, so that the
    // data views never show a value the curve no longer has.
    connect(Originpoint1, &QAction::triggered, this, [this, clicked] {
        const decpoint p = clicked();
        OriginPoint(survey_, p);
        copytomain(p.source, p.datum);
        replot(true);
        host_.dataEdited();
    });
    connect(Smoothpoint1, &QAction::triggered, this, [this, clicked] {
        const decpoint p = clicked();
        // SmoothPoint is given the whole curve with the index in it, not just the point. The
        // snapshot keeps the order of the series, so ClickedIndex is valid in both.
        SmoothPoint(survey_, snapshotOf(ClickedSeries), ClickedIndex);
        copytomain(p.source, p.datum);
        replot(true);
        host_.dataEdited();
    });
    connect(Deleteall1, &QAction::triggered, this, [this, clicked] {
        const decpoint p = clicked();
        DeleteAllChannels(survey_, p.source, p.datum);
        replot(true);
        host_.reloadChannel();
        host_.dataEdited();
    });
    // The press that opened the popup is not released on the chart.
    connect(PopupMenu1, &QMenu::aboutToHide, this, &Tdecfrm::chartMouseUp);
}

// Replaces all that is on show. With `push` the new curve also goes into the undo buffer; drawings
// that only serve a restore or a run over all curves pass false.
void Tdecfrm::ShowCurve(const DecayCurvePlot& plot, int source, int datum, bool push) {
    for (ChartPointSeries* s : {Series1, Series2, Series3, Series4}) {
        s->clear();
        // The tags are cleared together with the points. Left-over entries would push the new tags
        // back in their lists, and an edit would reach the wrong datum.
        for (auto it = s->valueLists.begin(); it != s->valueLists.end(); ++it) it.value().clear();
    }
    CurSource = source;
    CurDatum = datum;
    // The index and a drag in progress refer to points that no longer exist.
    ClickedIndex = -1;
    ChartTool1->release();

    Chart1->xAxis->setLabel(plainLabel(plot.bottomCaption));
    Chart1->yAxis->setLabel(plainLabel(plot.leftCaption));
    Chart1->yAxis2->setLabel(QString());
    if (auto* title = Chart1->findChild<QCPTextElement*>("Chart1Title")) title->setText(QString::fromStdString(plot.title));
    // Only the first drawing takes the scale from the plot; later ones leave the horizontal axis
    // as it is then set.
    if (FirstPlot) setLogarithmic(Chart1->xAxis, plot.bottomLog);
    // Values of either sign (IP decays of negative chargeability) have no logarithm to show.
    setLogarithmic(Chart1->yAxis, ValueAxisLogarithmic(plot.points));
    if (plot.frequency) setLogarithmic(Chart1->yAxis2, false);
    // The points keep their own units and only the labels are multiplied. The status bar applies
    // the same factor so that it agrees with the labels.
    chartTicker(Chart1->yAxis).LabelFactor = plot.leftMultiplier;

    Series1->errorBars = plot.errorBars;
    for (std::size_t k = 0; k < plot.points.size(); ++k) {
        const decpoint& p = plot.points[k];
        Series1->addPoint(p.x, p.y);
        Series1->valueLists[SourceList].push_back(p.source);
        Series1->valueLists[DatumList].push_back(p.datum);
        Series1->valueLists[ChannelList].push_back(p.channel);
        if (plot.errorBars) {
            // Where a limit is missing the point's own value stands in, giving a bar of no length,
            // so the lists stay as long as the series.
            Series1->valueLists[QStringLiteral("ErrorLower")].push_back(k < plot.lower.size() ? plot.lower[k] : p.y);
            Series1->valueLists[QStringLiteral("ErrorUpper")].push_back(k < plot.upper.size() ? plot.upper[k] : p.y);
        }
    }
    Series1->setName(plainLabel(plot.seriesTitle));
    for (ChartPointSeries* s : {Series1, Series2, Series3, Series4}) {
        if (s->count() > 0)
            s->addToLegend();
        else
            s->removeFromLegend();
    }
    fitAxis(Chart1->xAxis, Series1, true);
    // clickSeries switches this flag off while a point is held, so a redraw in the middle of an
    // edit does not rescale the axis under the mouse.
    if (leftAxisAuto_) fitAxis(Chart1->yAxis, Series1, false);
    FirstPlot = false;
    ChartTool1->attach(Series1);
    ChartRepaint::requestReplot(Chart1);
    // Has to wait until the series is filled, since the snapshot is read from the series and not
    // from `plot`.
    if (push) savetobuff();
}

DecaySnapshot Tdecfrm::snapshotOf(const ChartPointSeries* series) const {
    DecaySnapshot out;
    if (!series) return out;
    for (int i = 0; i < series->count(); ++i) out.push_back(pointOf(series, i));
    return out;
}

// An index outside the series gives a point whose source, datum and channel are all -1.
decpoint Tdecfrm::pointOf(const ChartPointSeries* series, int index) const {
    decpoint p;
    if (!series || index < 0 || index >= series->count()) return {0.0, 0.0, -1, -1, -1};
    p.x = series->point(index).x;
    p.y = series->point(index).y;
    auto tag = [&](const QString& name) {
        const QVector<double> list = series->valueLists.value(name);
        // The lists hold doubles, so the tag is rounded and not cut off. A tag that is missing for
        // this point reads as -1.
        return index < list.size() ? static_cast<std::int32_t>(std::lround(list[index])) : -1;
    };
    p.source = tag(SourceList);
    p.datum = tag(DatumList);
    p.channel = tag(ChannelList);
    return p;
}

// The qv:: prefix is needed: inside the class the member of the same name hides the free function.
// The same holds for loadfrombuff and copytomain below.
void Tdecfrm::savetobuff() { qv::savetobuff(buffer_, CurSource, CurDatum, snapshotOf(Series1), snapshotOf(Series3)); }

void Tdecfrm::loadfrombuff() {
    if (qv::loadfrombuff(buffer_, survey_, CurSource, CurDatum, snapshotOf(Series1), snapshotOf(Series3)) !=
        UndoOutcome::restored)
        return;
    // The restored values reach the working values too, or the data views would keep the edit.
    copytomain(CurSource, CurDatum);
    // Drawn without a push, or the restored curve would enter the undo buffer as a new step.
    replot(false);
    host_.dataEdited();
}

void Tdecfrm::copytomain(int source, int datum) { qv::copytomain(survey_, host_.activeChannel(), source, datum); }

void Tdecfrm::Smooth_Curve(ChartPointSeries* series) {
    const DecaySnapshot curve = snapshotOf(series);
    // A curve of fewer than three points is left alone, and the host is not told of an edit.
    if (curve.size() < 3) return;
    const DecaySnapshot smoothed = SmoothCurve(survey_, curve, host_.activeChannel());
    // Relies on the smoothed curve having the length and order of the snapshot. The y values
    // change in place, so tags, axis ranges and the clicked index remain valid.
    for (int i = 0; i < series->count(); ++i) series->point(i).y = smoothed[static_cast<std::size_t>(i)].y;
    ChartRepaint::requestReplot(Chart1);
    host_.dataEdited();
}

void Tdecfrm::Reset() {
    buffer_ = DecayUndoBuffer{};
    // With CurSource at -1, stepping and the smoothing button do nothing until ShowCurve names a
    // curve again.
    CurSource = CurDatum = -1;
    ClickedSeries = nullptr;
    ClickedIndex = -1;
    ChartTool1->active = false;
    ChartTool1->release();
    for (ChartPointSeries* s : {Series1, Series2, Series3, Series4}) {
        s->clear();
        for (auto it = s->valueLists.begin(); it != s->valueLists.end(); ++it) it.value().clear();
    }
}

int Tdecfrm::removalRadius() const { return ChartTool2->size; }

void Tdecfrm::replot(bool push) { host_.plotChannelCurves(CurSource, CurDatum, push); }

// Only hands the request to the host. CurSource and CurDatum change when ShowCurve is called for
// the new datum.
void Tdecfrm::stepTo(DatumKey key) {
    if (CurSource < 0) return;
    host_.datumStepped(key.source, key.datum);
}

void Tdecfrm::SpeedButton4MouseDown(Qt::MouseButton button) {
    if (CurSource < 0) return;
    if (button == Qt::LeftButton)
        Smooth_Curve(Series1);
    else if (button == Qt::RightButton)
        smoothAllCurves();
    else
        return;
    // Pushed after smoothing, so the buffer receives the smoothed curve. Other mouse buttons have
    // returned before this point.
    savetobuff();
}

void Tdecfrm::smoothAllCurves() {
    // Kept aside because each curve drawn below sets CurSource and CurDatum through ShowCurve, and
    // the curve the user was looking at has to come back at the end.
    const int source = CurSource, datum = CurDatum;
    {
        // Each curve is drawn to be smoothed; only the last drawing needs to reach the screen.
        SuspendChartRepaint hold;
        for (std::size_t s = 0; s < survey_.Sources.size(); ++s)
            for (std::size_t d = 0; d < survey_.Sources[s].data.size(); ++d) {
                // Smooth_Curve works on what Series1 holds, so each datum must be drawn before it
                // can be smoothed. No push here, or the undo buffer would receive every curve of
                // the survey.
                host_.plotChannelCurves(static_cast<int>(s), static_cast<int>(d), false);
                Smooth_Curve(Series1);
            }
        host_.plotChannelCurves(source, datum, true);
    }
    // Outside the block, so the hold on repainting has ended before the host draws its data.
    host_.redrawData();
}

void Tdecfrm::SpeedButton5Click() {
    // The tool's flag controls the circle that follows the mouse, while presses and the wheel look
    // at the button itself, so the two have to change together.
    ChartTool2->active = SpeedButton5->isChecked();
    ChartRepaint::requestReplot(Chart1);
}

bool& Tdecfrm::axisAuto(const ChartPointSeries* series) { return series == Series3 ? rightAxisAuto_ : leftAxisAuto_; }

// Returning true ends the handling of an event, so neither the watched widget nor the chart's own
// mouse handling sees it. Arrow keys are taken whichever watched widget has them; all other keys
// go on to the dialog.
bool Tdecfrm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Left || key == Qt::Key_Right) {
            stepTo(key == Qt::Key_Left ? PreviousDatum(survey_, {CurSource, CurDatum})
                                       : NextDatum(survey_, {CurSource, CurDatum}));
            return true;
        }
    }
    if (watched == SpeedButton4 && event->type() == QEvent::MouseButtonPress) {
        SpeedButton4MouseDown(static_cast<QMouseEvent*>(event)->button());
        return true;
    }
    if (watched == Chart1) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: chartMouseDown(static_cast<QMouseEvent*>(event)); return true;
        case QEvent::MouseMove: chartMouseMove(static_cast<QMouseEvent*>(event)); return true;
        case QEvent::MouseButtonRelease: chartMouseUp(); return true;
        // The wheel is taken only in removal mode; otherwise the chart handles it in its own way.
        case QEvent::Wheel: return chartWheel(static_cast<QWheelEvent*>(event));
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tdecfrm::chartMouseDown(QMouseEvent* e) {
    Chart1->setFocus();
    const QPointF pos = e->position();
    // In removal mode no point can be clicked or dragged and the popup does not open; buttons
    // other than the left one do nothing.
    if (SpeedButton5->isChecked()) {
        if (e->button() == Qt::LeftButton) removeInCircle(pos);
        return;
    }
    // Where points of both series lie under the mouse the first series wins, and only one series
    // is clicked per press.
    for (ChartPointSeries* series : {Series1, Series3}) {
        const int index = series->pointAt(pos);
        if (index == -1) continue;
        clickSeries(series, index, e->button(), e->modifiers(), e->globalPosition().toPoint());
        break;
    }
    // Must follow clickSeries, which attaches the tool to the series that was hit and switches it
    // on or off according to the button.
    ChartTool1->press(pos);
}

void Tdecfrm::clickSeries(ChartPointSeries* series, int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                          const QPoint& globalPos) {
    ClickedIndex = -1;
    ChartTool1->active = false;
    // The value axis holds still while a point is moved or edited through the popup.
    bool& automatic = axisAuto(series);
    // Saved only when no axis is held yet. A second button pressed during a drag would otherwise
    // save the false set by the first press, and the axis would never become automatic again.
    if (!heldAxisSeries_) SavedAxisAuto = automatic;
    automatic = false;
    heldAxisSeries_ = series;
    if (button == Qt::LeftButton) {
        ChartTool1->active = true;
        ChartTool1->attach(series);
    }
    ClickedSeries = series;
    // With Shift held the index stays -1 and no popup opens, though a left press has already made
    // the point draggable.
    if (modifiers & Qt::ShiftModifier) return;
    ClickedIndex = index;
    if (button == Qt::RightButton) PopupMenu1->popup(globalPos);
}

void Tdecfrm::chartMouseMove(QMouseEvent* e) {
    const QPointF pos = e->position();
    // While a point is being dragged the tool takes the move, and neither the circle nor the
    // status text is updated.
    if (ChartTool1->move(pos)) return;
    if (ChartTool2->active) {
        ChartTool2->setPosition(pos);
        // Queued, so a burst of mouse moves leads to one redraw and not to one for each move.
        Chart1->replot(QCustomPlot::rpQueuedReplot);
    }
    auto text = [](double v) { return QString::fromStdString(FloatToTextDigits(v, 0, 1)) + ' '; };
    QString status = text(Chart1->xAxis->pixelToCoord(pos.x()));
    // The pixel is turned into an axis coordinate and then multiplied by the label factor. An axis
    // whose series has no points is left out of the text.
    if (Series1->count() > 0) status += text(Chart1->yAxis->pixelToCoord(pos.y()) * chartTicker(Chart1->yAxis).LabelFactor);
    if (Series3->count() > 0) status += text(Chart1->yAxis2->pixelToCoord(pos.y()) * chartTicker(Chart1->yAxis2).LabelFactor);
    StatusPanel0->setText(status);
}

// Ends the drag and gives the value axis its former setting back. ClickedSeries and ClickedIndex
// are left as they are, so a popup action can still find its point while the menu closes. A second
// call finds no held axis and changes nothing there.
void Tdecfrm::chartMouseUp() {
    ChartTool1->release();
    if (!heldAxisSeries_) return;
    axisAuto(heldAxisSeries_) = SavedAxisAuto;
    heldAxisSeries_ = nullptr;
}

bool Tdecfrm::chartWheel(QWheelEvent* e) {
    if (!SpeedButton5->isChecked()) return false;
    const int dy = e->angleDelta().y();
    // A purely horizontal turn has dy = 0 and leaves the radius alone, but the event still counts
    // as handled.
    if (dy != 0) ChartTool2->size = RemovalRadiusAfterWheel(ChartTool2->size, dy > 0);
    Chart1->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

void Tdecfrm::removeInCircle(const QPointF& centre) {
    for (ChartPointSeries* series : {Series1, Series3})
        for (int i = 0; i < series->count(); ++i) {
            // Compared on the screen, so the circle removes what it visibly covers, whatever the
            // scale of the axes.
            const QPointF pixel = series->coordsToPixels(series->point(i).x, series->point(i).y);
            if (ChartTool2->covers(pixel, centre)) DeletePoint(survey_, pointOf(series, i));
        }
    // Waits until both series have been searched: drawing clears the points and tags that the
    // loops still read.
    replot(true);
    host_.reloadChannel();
    host_.dataEdited();
}

} // namespace qv
