/*
 * Places and labels the ticks of linear, logarithmic and symmetric logarithmic chart axes, and
 * adjusts axis ranges and looks. The transform kept in an axis' ticker steers it all:
 * setAxisTransform stores it, axisCoordinate maps data values with it, and labelValue turns tick
 * positions back into the numbers shown. chartTicker gives an axis such a ticker when it has none,
 * so the other functions need no separate setup.
 */
#include "charts/ui/chart_axis_ticker.h"

#include <cmath>

namespace qv {

double ChartAxisTicker::labelValue(double coordinate) const {
    // The offset counts on linear axes only: with offset 100 and factor 0.001, coordinate 900 is
    // labelled 1. Symmetric logarithmic coordinates are already transformed, so they are inverted
    // before scaling.
    switch (Transform.kind) {
    case AxisTransform::Kind::Linear:
        return (coordinate + LabelOffset) * LabelFactor;
    case AxisTransform::Kind::Log:
        return coordinate * LabelFactor;
    case AxisTransform::Kind::SymLog:
        return Transform.invert(coordinate) * LabelFactor;
    }
    return coordinate;
}

int ChartAxisTicker::getSubTickCount(double tickStep) {
    // Decade ticks get no subticks; on a linear axis a negative MinorTicks leaves the count to the
    // base class.
    if (Transform.kind != AxisTransform::Kind::Linear) return 0;
    return MinorTicks >= 0 ? MinorTicks : QCPAxisTicker::getSubTickCount(tickStep);
}

QString ChartAxisTicker::getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) {
    const double v = labelValue(tick);
    if (Transform.kind != AxisTransform::Kind::Linear) return QLocale::c().toString(v, 'g', 6);
    return QCPAxisTicker::getTickLabel(v, locale, formatChar, precision);
}

QVector<double> ChartAxisTicker::createTickVector(double tickStep, const QCPRange& range) {
    if (Transform.kind == AxisTransform::Kind::Linear) return QCPAxisTicker::createTickVector(tickStep, range);
    QVector<double> ticks;
    if (Transform.kind == AxisTransform::Kind::Log) {
        // A logarithm needs positive limits; the negated tests also reject NaN, and the axis then
        // gets no ticks.
        if (!(range.lower > 0.0) || !(range.upper > range.lower)) return ticks;
        const int k0 = static_cast<int>(std::floor(std::log10(range.lower)));
        const int k1 = static_cast<int>(std::ceil(std::log10(range.upper)));
        // Limits the number of decades: 1 to 1e20 gives 20 / 8 = 2, so every second power is used.
        // Short spans divide to 0, which max raises to 1 so that the loop advances.
        const int stride = std::max(1, (k1 - k0) / 8);
        for (int k = k0; k <= k1; k += stride) {
            const double t = std::pow(10.0, k);
            ticks.push_back(t);
            // Spans of up to two decades would show too few powers of ten, so 2 and 5 times each
            // power are added; for 3 to 40 the list runs from 1 to 500.
            if (k1 - k0 <= 2)
                for (double m : {2.0, 5.0}) ticks.push_back(m * t);
        }
        std::sort(ticks.begin(), ticks.end());
        return ticks;
    }
    // Symmetric logarithm: round original values 0 and +-10^k inside the range.
    const double lo = Transform.invert(range.lower), hi = Transform.invert(range.upper);
    const double bound = std::max(std::fabs(lo), std::fabs(hi));
    if (!(bound > 0.0) || !std::isfinite(bound)) return QCPAxisTicker::createTickVector(tickStep, range);
    const int top = static_cast<int>(std::ceil(std::log10(bound)));
    // Starts one decade below the transform's constant, since powers nearer zero would crowd
    // around it. With constant 1 and limits of -2000 and 2000, k runs from -1 to 4, 10^4 is
    // filtered out, and ten ticks plus zero remain.
    const int bottom = static_cast<int>(std::floor(std::log10(Transform.constant))) - 1;
    for (int k = bottom; k <= top; ++k)
        for (double sign : {-1.0, 1.0}) {
            const double v = sign * std::pow(10.0, k);
            if (v >= lo && v <= hi) ticks.push_back(Transform.apply(v));
        }
    if (lo <= 0.0 && hi >= 0.0) ticks.push_back(0.0);
    std::sort(ticks.begin(), ticks.end());
    // Thin out crowded ticks evenly, keeping zero's position in the pattern.
    while (ticks.size() > 12) {
        QVector<double> thinned;
        for (int i = 0; i < ticks.size(); i += 2) thinned.push_back(ticks[i]);
        ticks = thinned;
    }
    // A range zoomed in between two powers may hold no tick or just one; evenly spaced positions
    // in transformed coordinates replace them.
    if (ticks.size() < 2) return QCPAxisTicker::createTickVector(tickStep, range);
    return ticks;
}

ChartAxisTicker& chartTicker(QCPAxis* axis) {
    auto* existing = dynamic_cast<ChartAxisTicker*>(axis->ticker().data());
    if (existing) return *existing;
    QSharedPointer<ChartAxisTicker> ticker(new ChartAxisTicker);
    // The axis shares ownership of the ticker, so the returned reference stays valid only while
    // the axis keeps this ticker.
    axis->setTicker(ticker);
    return *ticker;
}

void setAxisTransform(QCPAxis* axis, const AxisTransform& transform) {
    ChartAxisTicker& ticker = chartTicker(axis);
    ticker.Transform = transform;
    // Only Log uses the axis' own logarithmic scale. SymLog stays linear because its coordinates
    // arrive already transformed, through axisCoordinate.
    axis->setScaleType(transform.kind == AxisTransform::Kind::Log ? QCPAxis::stLogarithmic : QCPAxis::stLinear);
}

double axisCoordinate(QCPAxis* axis, double value) {
    auto* ticker = dynamic_cast<ChartAxisTicker*>(axis->ticker().data());
    if (ticker && ticker->Transform.kind == AxisTransform::Kind::SymLog) return ticker->Transform.apply(value);
    return value;
}

void applySectionAxisLook(QCPAxis* axis) {
    axis->grid()->setVisible(false);
    axis->setBasePen(Qt::NoPen);
    axis->ticker()->setTickCount(6);
    QFont f = axis->labelFont();
    f.setPointSize(7);
    axis->setLabelFont(f);
    chartTicker(axis).MinorTicks = 1;
}

void applyEqualScale(QCPAxis* xAxis, QCPAxis* yAxis) {
    const double wx = std::fabs(xAxis->axisRect()->width()), hy = std::fabs(yAxis->axisRect()->height());
    // An axis rectangle without a usable size would make the divisions below meaningless.
    if (wx < 1 || hy < 1) return;
    const double ux = xAxis->range().size() / wx, uy = yAxis->range().size() / hy;
    if (!(ux > 0.0) || !(uy > 0.0)) return;
    // Widen the axis with the finer scale so that everything shown stays in view.
    if (ux > uy) {
        // With x at 100 units over 200 pixels (0.5) and y at 10 over 100 (0.1), half becomes 0.5 *
        // 100 / 2 = 25, so y grows to 50 units around its old centre.
        const double c = yAxis->range().center(), half = ux * hy / 2.0;
        yAxis->setRange(c - half, c + half);
    } else {
        const double c = xAxis->range().center(), half = uy * wx / 2.0;
        xAxis->setRange(c - half, c + half);
    }
}

} // namespace qv
