#pragma once

// Axis labels as the section charts show them: (value + offset) x factor on linear axes, value x
// factor on logarithmic ones, and the symmetric-logarithm axis, which QCustomPlot lacks: the axis
// stays linear over the transformed coordinate and the ticks are placed and labelled at round
// values of the original one.

#include "charts/axis_transform.h"

#include <qcustomplot.h>

namespace qv {

class ChartAxisTicker : public QCPAxisTicker {
public:
    double LabelFactor = 1.0;
    double LabelOffset = 0.0; ///< added before the factor, on linear axes only
    AxisTransform Transform;
    int MinorTicks = -1; ///< minor ticks between two labelled ones on linear axes; -1 chooses

    /// The shown label value of an axis coordinate (the transformed one on a symlog axis).
    double labelValue(double coordinate) const;

protected:
    int getSubTickCount(double tickStep) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;
};

/// The ticker of `axis` (installing one when the axis has another kind).
ChartAxisTicker& chartTicker(QCPAxis* axis);

/// Sets the axis' scale: QCustomPlot's logarithmic scale for Log, a linear scale over the
/// transformed coordinate for SymLog; the ticker follows.
void setAxisTransform(QCPAxis* axis, const AxisTransform& transform);

/// The axis coordinate QCustomPlot needs for an axis value (the transformed value on a symlog
/// axis, the value itself otherwise).
double axisCoordinate(QCPAxis* axis, double value);

/// The look of a section chart's axis: no grid and no axis line, about six labelled ticks in
/// 7-point labels, one minor tick between two labelled ones.
void applySectionAxisLook(QCPAxis* axis);

/// Makes one drawing unit as long on both axes by widening the range of the axis that needs it,
/// about its centre (the equal-scale option of the chart).
void applyEqualScale(QCPAxis* xAxis, QCPAxis* yAxis);

} // namespace qv
