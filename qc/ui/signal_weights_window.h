// "Set weights": weights from the records' signal levels, opened from "Set user weights" in the "Extra" menu.
#pragma once

// The window "Set weights": every taken record's signal level against the reciprocal of its
// geometric factor on logarithmic axes, each with an error bar of its working weight, and a
// threshold line the user drags; "apply" weighs every record by its level against the line.

#include "qc/signal_weights.h"

#include <QDialog>

#include <array>

class QCustomPlot;
class QToolButton;

namespace qv {

class ChartPointSeries;
class ChartValueLine;

class Tweifrm : public QDialog {
    Q_OBJECT
public:
    explicit Tweifrm(QWidget* parent = nullptr);

    /// Takes the filled table, prepares it and draws it in mode 0.
    void Open(WeightTable table);
    const WeightTable& Table() const { return table_; }
    int WeightMode() const { return mode_; }
    double Threshold(int mode) const { return thresholds_[static_cast<std::size_t>(mode)]; }

    void DrawWeights();
    /// abcToolbarButton1 / abcToolbarButton2: switch to mode 0 / 1.
    void SetMode(int mode);
    /// abcToolbarButton3: weights from the line's value.
    void ApplyThreshold();

    QToolButton* abcToolbarButton1 = nullptr;
    QToolButton* abcToolbarButton2 = nullptr;
    QToolButton* abcToolbarButton3 = nullptr;
    QToolButton* abcToolbarButton4 = nullptr;
    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr;
    ChartValueLine* ChartTool1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    WeightTable table_;
    int mode_ = WeightModeLevel;
    std::array<double, 2> thresholds_{0.0, 0.0};
};

} // namespace qv
