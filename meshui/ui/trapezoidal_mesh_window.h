// "Trapezoidal mesh": electrode lines tied into cells, opened by the "Trapezoidal" button of "Mesh constructor".
#pragma once

// The "Trapezoidal mesh" window: the electrodes on a chart, grouped into lines and tied by cross
// lines with a brush, a band, clicks or the automatic line search; "Build and preview mesh" shows
// the trapezoidal cells and "Use created mesh  in mesh constructor" hands them over. The indexing
// itself is the TrapEditor's.

#include "meshui/trap_editor.h"

#include <QDialog>

class QAction;
class QComboBox;
class QCPCurve;
class QCustomPlot;
class QLabel;
class QMenu;
class QMouseEvent;
class QSpinBox;
class QToolButton;
class QWheelEvent;

namespace qv {

class ChartPointSeries;
class MouseOverlay;

class Trmptrap : public QDialog {
    Q_OBJECT
public:
    explicit Trmptrap(QWidget* parent = nullptr);

    TrapEditor& editor() { return editor_; }
    /// The generator of the automatic search; clock-seeded, tests set a fixed one.
    NodeSearchDraw draw;

    /// Editing modes of the radio group.
    enum class Mode { Brush, Click, Band, View, AddRemove };
    Mode mode() const { return mode_; }
    void setMode(Mode mode);

    /// `Trmptrap.ShowPoints`: the points with their colours and marks, the lines and cross
    /// connections in cross-lines mode.
    void ShowPoints();
    /// `Trmptrap.RefreshPointStyles`.
    void RefreshPointStyles();
    /// "Add new line", "Remove current line", "Remove all lines", "Cross lines mode".
    void SpeedButton2Click();
    void SpeedButton4Click();
    void SpeedButton3Click();
    void SpeedButton1Click();
    /// Automatic line search (`SpeedButton13`, left button).
    void SpeedButton13Click();
    /// "Build and preview mesh", "Use created mesh  in mesh constructor".
    void SpeedButton10Click();
    void SpeedButton12Click();
    /// View angle -1 / +1 degree (-0.1 / +0.1 with `fine`), back to 0.
    void rotate(double step);
    void SpeedButton7Click();

    /// Pixel position of point k on the chart.
    QPointF pointPixel(std::size_t k) const;
    /// The three status panels.
    QString statusText(int panel) const;

    QCustomPlot* Chart1 = nullptr;

signals:
    /// The automatic search has finished and its lines are shown.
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
    void brushAt(const QPointF& pixel, bool left);
    void updateCursor();
    void setBox(int value);
    void showCounts();
    void drawLines();
    void drawConnections();
    void applyBuildResult(bool ok);

    TrapEditor editor_;
    Mode mode_ = Mode::Brush;
    bool updating_ = false; // the window writes the line box
    Qt::MouseButton heldButton_ = Qt::NoButton;

    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QToolButton* SpeedButton13 = nullptr;
    QAction* searchAction_ = nullptr; // SpeedButton13 on its tool bar
    QToolButton* abcToolbarButton1 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QComboBox* ComboBox1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
    ChartPointSeries* Series1 = nullptr;
    QCPCurve* Series2 = nullptr;
    QCPCurve* Series3 = nullptr;
    MouseOverlay* ChartTool1 = nullptr;
    QLabel* panels_[3] = {nullptr, nullptr, nullptr};
};

} // namespace qv
