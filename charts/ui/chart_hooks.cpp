/*
 * Supplies drawing, repaint and legend services around a plot. Suspensions are counted, so they
 * can nest; while the count is above zero, replot requests collect in one program-wide list, which
 * the last resume empties. The legend switch sends its repaints through the same gate.
 */
#include "charts/ui/chart_hooks.h"

#include <QPointer>
#include <vector>

namespace qv {

ChartDrawHook::ChartDrawHook(QCustomPlot* plot, const QString& layerName) : QCPLayerable(plot) {
    if (!plot->layer(layerName)) plot->addLayer(layerName, plot->layer(QStringLiteral("legend")), QCustomPlot::limAbove);
    setLayer(layerName);
}

void ChartDrawHook::applyDefaultAntialiasingHint(QCPPainter* painter) const { painter->setAntialiasing(false); }

void ChartDrawHook::draw(QCPPainter* painter) {
    if (paint) paint(painter);
}

namespace {
int suspendDepth = 0;
// QPointer turns null when its chart is deleted, so a chart destroyed while waiting is skipped on
// resume.
std::vector<QPointer<QCustomPlot>>& pendingPlots() {
    static std::vector<QPointer<QCustomPlot>> pending;
    return pending;
}
} // namespace

void ChartRepaint::suspend() { ++suspendDepth; }

void ChartRepaint::resume() {
    // At depth 0 an extra call does nothing. With two nested suspensions the depth goes 2, 1, 0,
    // and just the second resume replots.
    if (suspendDepth == 0 || --suspendDepth > 0) return;
    std::vector<QPointer<QCustomPlot>> pending;
    pending.swap(pendingPlots());
    for (const auto& plot : pending)
        if (plot) plot->replot(QCustomPlot::rpQueuedReplot);
}

bool ChartRepaint::suspended() { return suspendDepth > 0; }

void ChartRepaint::requestReplot(QCustomPlot* plot) {
    if (!plot) return;
    if (suspendDepth == 0) {
        plot->replot();
        return;
    }
    auto& pending = pendingPlots();
    // A chart already waiting is not added again, so many requests end in one replot.
    for (const auto& p : pending)
        if (p == plot) return;
    pending.emplace_back(plot);
}

void installLegendSwitch(QCustomPlot* plot, std::function<void(QCPAbstractPlottable*, bool)> switched) {
    // The plot is also the connection's context, so the captured pointer is not used after the
    // plot is gone.
    QObject::connect(plot, &QCustomPlot::legendClick, plot,
                     [plot, switched](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) {
                         // The item is null when the click hits the legend beside its entries; the
                         // cast then gives null too.
                         auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
                         if (!entry) return;
                         QCPAbstractPlottable* series = entry->plottable();
                         series->setVisible(!series->visible());
                         entry->setTextColor(series->visible() ? Qt::black : Qt::gray);
                         if (switched) switched(series, series->visible());
                         ChartRepaint::requestReplot(plot);
                     });
}

QImage renderChartImage(QCustomPlot* plot) {
    // One replot fills the paint buffers; grabbing the widget only copies them.
    plot->replot(QCustomPlot::rpImmediateRefresh);
    return plot->grab().toImage();
}

bool legendHit(QCustomPlot* plot, const QPointF& pixel) {
    return plot->legend && plot->legend->visible() && plot->legend->outerRect().contains(pixel.toPoint());
}

} // namespace qv
