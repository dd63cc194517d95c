// "Histogram": the model's cell values against the data's, opened from "Model histogram" in the "Model" menu.
#pragma once

// The window "Histogram": the distribution of the model's cell values (bars upward) against that
// of the observed apparent values (blue bars downward), with two lines the user drags to set the
// lower and upper limit of the model's colour scale.

#include "core/arrays.h"

#include <QDialog>

class QCustomPlot;
class QCPBars;

namespace qv {

class ChartValueLine;

class Tdistrfrm : public QDialog {
    Q_OBJECT
public:
    explicit Tdistrfrm(QWidget* parent = nullptr);

    arofdoubleM ModelValues;
    arofdoubleM DataValues;
    /// Colour-scale limits; NoValue: no limit (no line).
    double LowerLimit;
    double UpperLimit;

    /// Axis titles by the shown parameter (0 resistivity, 1 IP).
    void SetParam(int param);
    /// The caller's settings before BuildHistogram: logarithmic bottom axis, the title, and the
    /// bottom axis' label factor.
    void SetAxis(bool logarithmic, const QString& title, double labelFactor);
    /// Both series and the limit lines from the values and limits.
    void BuildHistogram();

    QCustomPlot* Chart1 = nullptr;
    QCPBars* Series1 = nullptr; ///< model counts
    QCPBars* Series2 = nullptr; ///< negated data counts
    ChartValueLine* ChartTool1 = nullptr; ///< lower limit
    ChartValueLine* ChartTool2 = nullptr; ///< upper limit

    /// Closing takes the limits from the lines shown.
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool logAxis_ = false;
};

} // namespace qv
