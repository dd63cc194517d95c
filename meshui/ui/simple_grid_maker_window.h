// "Simple grid maker": two families of grid lines, opened by the "Simple grid" button of "Mesh constructor".
#pragma once

// The "Simple grid maker" window: two families of parallel lines placed over the electrode plan
// by clicks, fences or the automatic search, each family in its own turned view; "use the grid"
// hands the crossings to the mesh constructor. The lines themselves are the GridMaker's.

#include "meshui/grid_maker.h"
#include "meshui/node_line_search.h"

#include <QDialog>

#include <functional>

class QCPCurve;
class QCustomPlot;
class QLabel;
class QMouseEvent;
class QToolButton;
class QWheelEvent;

namespace qv {

class ChartPointSeries;
class MouseOverlay;
class Tmmfrm;

class Tgrdmaker : public QDialog {
    Q_OBJECT
public:
    explicit Tgrdmaker(QWidget* parent = nullptr);

    GridMaker& maker() { return maker_; }
    /// The generator of the automatic search; clock-seeded, tests set a fixed one.
    NodeSearchDraw draw;
    /// Shows messages; tests replace it. Default: a message box.
    std::function<void(const QString&)> showMessage;

    enum class Mode { AddRemove, Fence, View };
    Mode mode() const { return mode_; }
    void setMode(Mode mode);

    /// `Tgrdmaker.DrawPoints`.
    void DrawPoints();
    /// `Tgrdmaker.DrawFirstLines`, `Tgrdmaker.DrawSecondLines`.
    void DrawLines();
    /// First- and second-direction mode (`SpeedButton1`).
    void SpeedButton1Click();
    /// Automatic search for the active family (`SpeedButton3`), its range asked in `Tmmfrm`.
    void SpeedButton3Click();
    /// View angle by `step` degrees (`SpeedButton2`, `SpeedButton4`).
    void rotate(double step);
    /// Use the grid (`SpeedButton12`).
    void SpeedButton12Click();
    /// The fence's line count (wheel while dragging).
    int fenceCount() const { return maker_.fenceCount; }
    QString statusText(int panel) const;
    Tmmfrm* rangeDialog() const { return Tmmfrm1; }

    QCustomPlot* Chart1 = nullptr;

signals:
    void searchFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void chartPress(QMouseEvent* event);
    void chartMove(QMouseEvent* event);
    void chartRelease(QMouseEvent* event);
    void chartWheel(QWheelEvent* event);
    void showCounts();
    void showDirection();

    GridMaker maker_;
    Mode mode_ = Mode::AddRemove;
    bool dragging_ = false;
    Qt::MouseButton dragButton_ = Qt::NoButton;

    QToolButton* SpeedButton1 = nullptr;
    ChartPointSeries* Series1 = nullptr;
    QCPCurve* Series2 = nullptr;
    QCPCurve* Series3 = nullptr;
    MouseOverlay* ChartTool1 = nullptr;
    Tmmfrm* Tmmfrm1 = nullptr;
    QLabel* panels_[3] = {nullptr, nullptr, nullptr};
};

} // namespace qv
