// "Data misfits": the records' misfits and a threshold, opened from "Remove data with big misfit" in "Extra".
#pragma once

// The window "Data misfits": the records' misfits (or instabilities) as a scatter plot against the
// geometric factor, their distribution and the cross-plot of calculated against observed values,
// with a threshold the user types or drags. The main window removes the records above it on
// "Apply&&exit".

#include "qc/misfit_removal.h"

#include <QDialog>

#include <random>

class QCheckBox;
class QCPBars;
class QCustomPlot;
class QLineEdit;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace qv {

class ChartPointSeries;
class ChartValueLine;

class Trmsfrm : public QDialog {
    Q_OBJECT
public:
    explicit Trmsfrm(QWidget* parent = nullptr);

    /// "Remove data with big misfit": sets every record's `qcValue` and fills the three views with
    /// threshold t0. "with IP" is offered (and checked) when `offerIp`. False when no record has a
    /// misfit (the window is then not to be shown).
    bool OpenMisfit(SurveyState& survey, const MisfitOptions& options, double t0, bool offerIp);
    /// "Remove unstable records": sets every record's `qcValue` to its instability and fills the
    /// scatter plot (threshold 10 %, the other tabs hidden).
    void OpenInstability(SurveyState& survey, std::mt19937_64& rng);

    /// The threshold line's value.
    double Threshold() const;
    /// "with IP" shown and checked.
    bool WithIp() const;

    /// The misfit histogram with 2n bins.
    void BuildDistribution(int n);
    /// The 1:1 line and the two bound lines of the cross-plot at the edit's value.
    void DrawCrossPlotBounds();

    QToolButton* SpeedButton12 = nullptr; ///< "Apply&&exit"
    QLineEdit* Edit1 = nullptr;            ///< threshold
    QCheckBox* CheckBox1 = nullptr;        ///< "with IP"
    QSpinBox* SpinEdit1 = nullptr;         ///< bins per half
    QTabWidget* PageControl1 = nullptr;
    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr;
    ChartValueLine* ChartTool1 = nullptr; ///< threshold
    ChartValueLine* ChartTool2 = nullptr; ///< its mirror
    QCustomPlot* Chart2 = nullptr;
    QCPBars* Series2 = nullptr;
    ChartValueLine* ChartTool3 = nullptr;
    ChartValueLine* ChartTool4 = nullptr;
    QCustomPlot* Chart3 = nullptr;
    ChartPointSeries* PointSeries1 = nullptr;
    ChartPointSeries* Series3 = nullptr;

private:
    void fillScatter(const std::vector<QcPoint>& points);
    void edit1Changed();
    void tool1Dropped(double value);
    void tool2Dropped(double value);
    void tabShown(int index);
    void setTabsShown(bool shown);
    std::vector<complex> cross_;
    bool ip_ = false;
    bool syncing_ = false;
};

} // namespace qv
