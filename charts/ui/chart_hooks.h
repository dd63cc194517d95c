#pragma once

// Small chart services the section charts rely on beyond QCustomPlot's own: a layerable that
// calls its owner to draw on the chart canvas (after the plot, for colour bars and labels), a
// program-wide switch that holds back repaints while many charts change, and legend hooks
// (switching a series from the legend, asking whether a point lies on the legend).

#include <qcustomplot.h>

#include <functional>

namespace qv {

/// Calls `paint` with the chart's painter on its own layer (created above the legend).
class ChartDrawHook : public QCPLayerable {
    Q_OBJECT
public:
    ChartDrawHook(QCustomPlot* plot, const QString& layerName);
    std::function<void(QCPPainter*)> paint;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;
};

/// The global repaint switch: while suspended, `requestReplot` only remembers the chart; the last
/// `resume` replots every remembered chart that still exists. UI thread only.
class ChartRepaint {
public:
    static void suspend();
    static void resume();
    static bool suspended();
    /// Replots now, or after the switch is released.
    static void requestReplot(QCustomPlot* plot);
};

/// Holds the repaint switch for its lifetime.
class SuspendChartRepaint {
public:
    SuspendChartRepaint() { ChartRepaint::suspend(); }
    ~SuspendChartRepaint() { ChartRepaint::resume(); }
    SuspendChartRepaint(const SuspendChartRepaint&) = delete;
    SuspendChartRepaint& operator=(const SuspendChartRepaint&) = delete;
};

/// A click on a plottable's legend entry switches the plottable on or off and calls `switched`.
void installLegendSwitch(QCustomPlot* plot, std::function<void(QCPAbstractPlottable*, bool visible)> switched);

/// The chart drawn now into an image of its current size.
QImage renderChartImage(QCustomPlot* plot);

/// True when `pixel` lies on the visible legend of the plot.
bool legendHit(QCustomPlot* plot, const QPointF& pixel);

} // namespace qv
