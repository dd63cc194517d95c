// "Data filter": bounds on freshly read data, shown while data load when "Show data filter" is checked.
#pragma once

// The window "Data filter": bounds on the coordinates, spacing, apparent resistivity and
// chargeability of freshly read data, and a polygon drawn on a plan of the electrodes. It only
// holds these inputs; the loading step fills it and applies what the user chose.

#include "common/types.h"
#include "core/arrays.h"

#include <QDialog>

#include <array>

class QCPCurve;
class QCustomPlot;
class QLineEdit;
class QMouseEvent;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace qv {

class ChartPointSeries;
struct DataFilterDialog;

class Tfiltf : public QDialog {
    Q_OBJECT
public:
    explicit Tfiltf(QWidget* parent = nullptr);

    /// The loading step's inputs into the window: electrodes on the plan, the box texts and states;
    /// the polygon is removed.
    void Fill(const DataFilterDialog& dialog);
    /// The user's box texts and polygon back into `dialog`.
    void Read(DataFilterDialog& dialog) const;

    /// The closed polygon (first vertex repeated at the end); empty when none.
    arofcomplexM Polygon;

    // The chart's mouse handling, in axis coordinates.
    void ChartLeftClick(double x, double y);
    void ChartRightClick(double x, double y);
    void ChartMouseMove(double x, double y);
    /// "Remove polygon".
    void SpeedButton3Click();

    QTabWidget* PageControl1 = nullptr;
    std::array<QLineEdit*, 10> Edits{}; ///< Edit1 .. Edit10
    QPushButton* Button1 = nullptr;     ///< "Apply"
    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr; ///< electrodes
    QCPCurve* Series2 = nullptr;         ///< the polygon drawn
    QCPCurve* Series4 = nullptr;         ///< the rubber band
    QToolButton* SpeedButton3 = nullptr;

private:
    void chartPress(QMouseEvent* event);
    void chartMove(QMouseEvent* event);
};

} // namespace qv
