/*
 * Paints a mouse-following cursor over a chart and supplies the small helpers that the tool
 * windows share. The owner sets the overlay's public fields and replots; draw only reads them, in
 * pixels, so the shape keeps its size at any zoom. For the wheel, ToolWheelZoom picks the axis
 * from the held key, passes the value under the mouse to WheelZoomAxis and replots. FitToPoints
 * only sets the ranges and leaves the replot to its caller.
 */
#include "meshui/ui/mouse_overlay.h"

#include "core/number_text.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <QToolButton>
#include <QWheelEvent>

#include <cmath>

namespace qv {

MouseOverlay::MouseOverlay(QCustomPlot* plot) : QCPAbstractItem(plot) {
    setSelectable(false);
    // Clipping also makes clipRect() the axis rectangle, from which draw takes the ends of its
    // lines.
    setClipToAxisRect(true);
}

// From 100 to 200 with a count of 3 the lines fall at 125, 150 and 175. A drag to the left works
// too, as the step is then negative; a count of 0 gives none.
std::vector<int> MouseOverlay::FencePixels(double start, double x, int count) {
    std::vector<int> xs;
    for (int k = 1; k <= count; ++k) xs.push_back(static_cast<int>(std::lround(k * (x - start) / (count + 1) + start)));
    return xs;
}

// A negative distance means "not hit" in QCustomPlot, so the cursor never takes a click from what
// lies under it.
double MouseOverlay::selectTest(const QPointF&, bool, QVariant*) const { return -1; }

void MouseOverlay::draw(QCPPainter* painter) {
    const QRect r = clipRect();
    painter->setBrush(Qt::NoBrush);
    painter->setPen(QPen(Qt::black, 1));
    switch (shape) {
    case Shape::None: return;
    case Shape::Circle: painter->drawEllipse(mouse, radius, radius); return;
    case Shape::HorizontalBand:
        for (const double y : {mouse.y() - radius, mouse.y() + radius}) painter->drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
        return;
    case Shape::VerticalBand:
        for (const double x : {mouse.x() - radius, mouse.x() + radius}) painter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        return;
    case Shape::VerticalLine: painter->drawLine(QPointF(mouse.x(), r.top()), QPointF(mouse.x(), r.bottom())); return;
    case Shape::Fence:
        painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
        for (const double x : {fenceStart, mouse.x()}) painter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        if (!fenceLines) return;
        painter->setPen(QPen(Qt::black, 1));
        for (const int x : FencePixels(fenceStart, mouse.x(), fenceCount)) painter->drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
        return;
    }
}

QToolButton* ToolButton(const char* name, const QString& text, const QString& hint) {
    auto* b = new QToolButton;
    b->setObjectName(name);
    b->setText(text);
    b->setToolTip(hint);
    return b;
}

// The bar owns the labels once they are added; only the third stretches.
QStatusBar* ToolStatusBar(QLabel* (&panels)[3]) {
    auto* status = new QStatusBar;
    status->setObjectName("StatusBar1");
    const int widths[3] = {150, 150, 50};
    for (int k = 0; k < 3; ++k) {
        panels[k] = new QLabel;
        panels[k]->setObjectName(QString("Panel%1").arg(k));
        panels[k]->setMinimumWidth(widths[k]);
        status->addWidget(panels[k], k == 2 ? 1 : 0);
    }
    return status;
}

QString ToolMouseText(const QCustomPlot* chart, const QPointF& pixel) {
    return QString::fromStdString(FloatToTextDigits(chart->xAxis->pixelToCoord(pixel.x()), 0, 1) + " " +
                                  FloatToTextDigits(chart->yAxis->pixelToCoord(pixel.y()), 0, 1));
}

// Alt is tested first, so with both keys held only the y axis zooms.
bool ToolWheelZoom(QCustomPlot* chart, const QWheelEvent* event) {
    const bool up = event->angleDelta().y() > 0;
    const QPointF pixel = event->position();
    if (event->modifiers() & Qt::AltModifier)
        WheelZoomAxis(chart->yAxis, chart->yAxis->pixelToCoord(pixel.y()), up);
    else if (event->modifiers() & Qt::ControlModifier)
        WheelZoomAxis(chart->xAxis, chart->xAxis->pixelToCoord(pixel.x()), up);
    else
        return false;
    chart->replot();
    return true;
}

void FitToPoints(QCustomPlot* chart, QCPAbstractPlottable* series) {
    series->rescaleAxes();
    for (QCPAxis* axis : {chart->xAxis, chart->yAxis}) {
        const QCPRange r = axis->range();
        // A range of 0 to 200 becomes -10 to 210; one of zero size would get no margin, so it gets
        // 1 on each side.
        const double pad = r.size() > 0.0 ? 0.05 * r.size() : 1.0;
        axis->setRange(r.lower - pad, r.upper + pad);
    }
}

double RotationStep(double degrees) {
    return QApplication::keyboardModifiers() & Qt::ControlModifier ? degrees / 10.0 : degrees;
}

// For 0 to 100 with the mouse at 80, down gives 4 to 99, which keeps 80 at the same place on the
// axis; up gives -2.5 to 102.5 wherever the mouse is.
void WheelZoomAxis(QCPAxis* axis, double mouseValue, bool up) {
    const QCPRange r = axis->range();
    double centre = r.center();
    const double half = r.size() / 2.0 * (up ? 1.05 : 0.95);
    if (!up) centre += 0.05 * (mouseValue - centre);
    axis->setRange(centre - half, centre + half);
}

} // namespace qv
