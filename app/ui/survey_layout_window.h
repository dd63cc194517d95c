// "Survey layout": the plan of the 2-D lines placed so far, shown while "Collect from 2D" joins line files.
#pragma once

#include <QDialog>

class QCustomPlot;

namespace qv {

class ChartPointSeries;

/// "Survey layout": the electrodes of 2D lines placed on the plan, for the readers and the 2D to 3D
/// converter that place them. Series1 collects the lines placed so far, Series2 shows the line being
/// placed; both keep their points in the order they were added. Stays above the main window.
class Tfrm2dlines : public QDialog {
    Q_OBJECT
public:
    explicit Tfrm2dlines(QWidget* parent = nullptr);

    /// Fits both axes to the points with one scale for both, and redraws.
    void redraw();

    QCustomPlot* Chart1 = nullptr;      // child
    ChartPointSeries* Series1 = nullptr; // owned by Chart1
    ChartPointSeries* Series2 = nullptr; // owned by Chart1

protected:
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace qv
