/*
 * Edits the opacity curve of the shown parameter on top of a histogram of its cells. Prepare
 * writes the section's colour range into the model, spreads the curve's points over it and scales
 * the axes, so it has to run before the window is shown for a new range or parameter. From then on
 * the event filter turns mouse input into changes made straight in the ModelState curve, and
 * refillCurve copies that curve to the plot. The owner learns of a change through onRelease.
 */
#include "view3d/ui/opacity_editor_window.h"

#include "charts/ui/chart_hooks.h"
#include "charts/ui/qt_color.h"
#include "view3d/settings_values.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

/// The axes leave the lowest 5 % of the plot for the colour strip: the value 0 sits there.
constexpr double StripShare = 5.0 / 95.0;
// Greatest distance in chart pixels between a press and a curve point that still picks up the
// point.
constexpr double GrabPixels = 6.0;

} // namespace

Tgipstrans::Tgipstrans(ModelState& model, const ModelSectionData& section, QWidget* parent)
    : QDialog(parent), model_(model), section_(section) {
    setObjectName("gipstrans");
    setWindowTitle("Opacity vs parameter value");
    resize(546, 332);
    auto* layout = new QVBoxLayout(this);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    Chart1->setToolTip("Move points to change transparency of parameter");
    Chart1->setBackground(Qt::white);
    layout->addWidget(Chart1);

    Series1 = Chart1->addGraph(Chart1->xAxis, Chart1->yAxis);
    Series1->setName("Series1");
    Series1->setLineStyle(QCPGraph::lsStepCenter);
    Series1->setPen(Qt::NoPen);
    Series1->setBrush(QColor(64, 128, 128, 128));
    // Clicks reach the curve, not the histogram.
    Series1->setSelectable(QCP::stNone);
    Chart1->yAxis2->setVisible(true);
    Series2 = Chart1->addGraph(Chart1->xAxis, Chart1->yAxis2);
    Series2->setName("Series2");
    Series2->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssCircle, 6));
    // With a StripShare of 5/95 the axis runs from about -5.26 to 100, so 0 lies 5.26 / 105.26 = 5
    // % above the bottom.
    Chart1->yAxis2->setRange(-100.0 * StripShare, 100.0);
    auto* strip = new ChartDrawHook(Chart1, QStringLiteral("strip"));
    strip->paint = [this](QCPPainter* p) { drawColourStrip(p); };
    // The filter sees the mouse events before the plot does, which lets the handlers below replace
    // the plot's own mouse behaviour.
    Chart1->installEventFilter(this);
}

void Tgipstrans::Prepare() {
    const int p = curveParam();
    model_.ParamRange[p] = complex{section_.ColorMin, section_.ColorMax};
    model_.ParamIsLog[p] = section_.ScaleMode == 1 ? 1 : 0;
    // A logarithm needs a positive lower limit: a range of 0 to 100 is drawn linearly even when
    // ParamIsLog is set.
    const bool log = model_.ParamIsLog[p] && section_.ColorMin > 0.0;
    const OpacityPoints points = OpacityEditorPoints(model_.ParamModel[p], section_.ColorMin, section_.ColorMax, log);
    arofcomplexM& curve = model_.OpacityCurves[p];
    // Points already present keep their opacity and only added ones start at 50; the loop below
    // changes nothing but the parameter values.
    curve.resize(20, complex{0.0, 50.0});
    for (int k = 0; k < 20; ++k) curve[k].re = points.values[k];

    Chart1->xAxis->setScaleType(log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
    if (log)
        Chart1->xAxis->setTicker(QSharedPointer<QCPAxisTickerLog>::create());
    else
        Chart1->xAxis->setTicker(QSharedPointer<QCPAxisTicker>::create());
    Series1->data()->clear();
    // Starting at 1 keeps the left axis from collapsing when the counts are all zero.
    int most = 1;
    for (int k = 0; k < 20; ++k) {
        Series1->addData(points.values[k], points.counts[k]);
        most = std::max(most, points.counts[k]);
    }
    // Puts the histogram's zero level with that of the right axis: for a highest count of 200 the
    // range is about -11.05 to 210.
    Chart1->yAxis->setRange(-most * 1.05 * StripShare, most * 1.05);
    if (points.values.back() > points.values.front())
        Chart1->xAxis->setRange(points.values.front(), points.values.back());
    refillCurve();
}

void Tgipstrans::refillCurve() {
    Series2->data()->clear();
    for (const complex& point : model_.OpacityCurves[curveParam()]) Series2->addData(point.re, point.im);
    Chart1->replot();
}

QPoint Tgipstrans::pointPixel(int index) const {
    const complex& point = model_.OpacityCurves[curveParam()].at(static_cast<std::size_t>(index));
    return QPoint(static_cast<int>(std::lround(Chart1->xAxis->coordToPixel(point.re))),
                  static_cast<int>(std::lround(Chart1->yAxis2->coordToPixel(point.im))));
}

void Tgipstrans::Chart1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos) {
    pressModifiers_ = modifiers;
    if (button == Qt::RightButton && !(modifiers & Qt::ShiftModifier)) {
        // The height of the click gives the opacity for the whole curve, with no point grabbed.
        FlattenOpacity(model_.OpacityCurves[curveParam()], Chart1->yAxis2->pixelToCoord(pos.y()));
        refillCurve();
        return;
    }
    if (button != Qt::LeftButton) return;
    dragIndex_ = -1;
    double nearest = GrabPixels;
    for (int k = 0; k < static_cast<int>(model_.OpacityCurves[curveParam()].size()); ++k) {
        const QPoint p = pointPixel(k);
        const double d = std::hypot(p.x() - pos.x(), p.y() - pos.y());
        // A point 3 pixels across and 4 down is 5 away and lowers the limit from 6 to 5; at equal
        // distance the later point wins.
        if (d <= nearest) {
            nearest = d;
            dragIndex_ = k;
        }
    }
}

void Tgipstrans::Chart1MouseMove(const QPoint& pos) {
    // The tool moves points vertically only.
    if (dragIndex_ >= 0) ChartTool1DragPoint(dragIndex_, Chart1->yAxis2->pixelToCoord(pos.y()));
}

void Tgipstrans::ChartTool1DragPoint(int index, double y) {
    if (index < 0) return;
    // Ctrl counts as it was at the press, so letting go of it during a drag changes nothing.
    DragOpacityPoint(model_.OpacityCurves[curveParam()], index, y, pressModifiers_ & Qt::ControlModifier);
    refillCurve();
}

void Tgipstrans::Chart1MouseUp() {
    dragIndex_ = -1;
    // Called even when no point was held, which is how a right-click flattening reaches the 3D
    // view.
    if (onRelease) onRelease();
}

bool Tgipstrans::eventFilter(QObject* watched, QEvent* event) {
    if (watched != Chart1) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* e = static_cast<QMouseEvent*>(event);
        Chart1MouseDown(e->button(), e->modifiers(), e->position().toPoint());
        return true;
    }
    case QEvent::MouseMove:
        Chart1MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        // Moves without a held point go on to the plot.
        return dragIndex_ >= 0;
    case QEvent::MouseButtonRelease:
        Chart1MouseUp();
        return true;
    default: return false;
    }
}

void Tgipstrans::drawColourStrip(QCPPainter* painter) {
    const QRect plot = Chart1->axisRect()->rect();
    const int top = static_cast<int>(std::lround(Chart1->yAxis2->coordToPixel(0.0))) + 2;
    // One line per pixel column, coloured through the axis itself, so the strip fits linear and
    // logarithmic scales alike.
    for (int x = plot.left(); x <= plot.right(); ++x) {
        painter->setPen(toQColor(section_.ValueToColor(Chart1->xAxis->pixelToCoord(x))));
        painter->drawLine(QLineF(x, top, x, plot.bottom() - 1));
    }
}

} // namespace qv
