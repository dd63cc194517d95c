// "Multi-channel plot": one datum's curve over its channels, opened from "Channel plot" in the "Time lapse" menu.
#pragma once

// The "Multi-channel plot" window: the channel curve of one datum (its IP windows, frequencies or
// time-lapse steps) with point editing: drag a point, delete, restore or smooth it, smooth the
// curve or every curve of the survey, wipe the points inside a circle around the mouse, and undo.
// The main window draws the curve into it (ShowCurve) and answers through ChannelPlotHost; the
// edits themselves are qc/decay_edit.

#include "qc/decay_edit.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QCustomPlot;
class QEvent;
class QLabel;
class QMenu;
class QMouseEvent;
class QToolButton;
class QWheelEvent;

namespace qv {

class ChartCursorTool;
class ChartDragPointTool;
class ChartPointSeries;

/// What the window asks of the main window. User-interface thread only.
class ChannelPlotHost {
public:
    virtual ~ChannelPlotHost() = default;
    /// Plots the channel curve of (source, datum) into the window (ShowCurve), keeping an undo
    /// snapshot when `push` is set.
    virtual void plotChannelCurves(int source, int datum, bool push) = 0;
    /// The window stepped to (source, datum): the data views select and mark it and the window
    /// shows its curve.
    virtual void datumStepped(int source, int datum) = 0;
    /// The active channel of the main window, -1 none.
    virtual int activeChannel() const = 0;
    /// Copies the active channel of every datum into the working values again.
    virtual void reloadChannel() = 0;
    /// Redraws the data sections and the data plan.
    virtual void redrawData() = 0;
    /// The survey's values were edited.
    virtual void dataEdited() = 0;
};

/// One datum's curve as the main window hands it over to be drawn.
struct DecayCurvePlot {
    std::string bottomCaption, leftCaption, title, seriesTitle; ///< captions in the font-tag markup
    double leftMultiplier = 1.0; ///< shown value = stored value x multiplier (IP units)
    bool bottomLog = false;      ///< the abscissa's scale while the axes are reset
    bool frequency = false;      ///< frequency channels: the right axis is linear
    bool errorBars = false;
    DecaySnapshot points;
    std::vector<double> lower, upper; ///< error bounds per point (with errorBars)
};

class Tdecfrm : public QDialog {
    Q_OBJECT
public:
    /// Edits `survey` (borrowed, outlives the window) and asks `host` (borrowed, likewise).
    Tdecfrm(SurveyState& survey, ChannelPlotHost& host, QWidget* parent = nullptr);
    ~Tdecfrm() override;

    /// Draws the curve of (source, datum): the four series emptied, the first filled, the value
    /// axis logarithmic only while every value is positive; a snapshot is kept when `push` is set.
    void ShowCurve(const DecayCurvePlot& plot, int source, int datum, bool push);

    void savetobuff();
    void loadfrombuff();
    void copytomain(int source, int datum);
    void Smooth_Curve(ChartPointSeries* series);
    /// Forgets the undo snapshots (a survey was opened) and shows nothing.
    void Reset();

    /// The points of a series with the channels they stand for, in shown order.
    DecaySnapshot snapshotOf(const ChartPointSeries* series) const;
    const DecayUndoBuffer& undoBuffer() const { return buffer_; }
    int removalRadius() const;

    int CurSource = -1;
    int CurDatum = -1;
    bool FirstPlot = true;
    ChartPointSeries* ClickedSeries = nullptr; ///< not owned
    int ClickedIndex = -1;
    bool SavedAxisAuto = true;

    QCustomPlot* Chart1 = nullptr;
    ChartPointSeries* Series1 = nullptr; ///< the curve, left axis
    ChartPointSeries* Series2 = nullptr; ///< line, left axis (stays empty)
    ChartPointSeries* Series3 = nullptr; ///< points, right axis (stays empty)
    ChartPointSeries* Series4 = nullptr; ///< line, right axis (stays empty)
    QToolButton* SpeedButton1 = nullptr; ///< undo
    QToolButton* SpeedButton2 = nullptr; ///< next datum
    QToolButton* SpeedButton3 = nullptr; ///< previous datum
    QToolButton* SpeedButton4 = nullptr; ///< smooth: left button this curve, right button every curve
    QToolButton* SpeedButton5 = nullptr; ///< removing mode
    QMenu* PopupMenu1 = nullptr;
    QAction* Deletepoint1 = nullptr;
    QAction* Smoothpoint1 = nullptr;
    QAction* Originpoint1 = nullptr;
    QAction* Deleteall1 = nullptr;
    QLabel* StatusPanel0 = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildChart();
    void buildButtons();
    void buildPopup();
    void stepTo(DatumKey key);
    void SpeedButton4MouseDown(Qt::MouseButton button);
    void smoothAllCurves();
    void SpeedButton5Click();
    void chartMouseDown(QMouseEvent* e);
    void chartMouseMove(QMouseEvent* e);
    void chartMouseUp();
    bool chartWheel(QWheelEvent* e);
    void clickSeries(ChartPointSeries* series, int index, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                     const QPoint& globalPos);
    void removeInCircle(const QPointF& centre);
    void replot(bool push);
    decpoint pointOf(const ChartPointSeries* series, int index) const;
    bool& axisAuto(const ChartPointSeries* series);

    SurveyState& survey_;
    ChannelPlotHost& host_;
    DecayUndoBuffer buffer_;
    std::unique_ptr<ChartDragPointTool> ChartTool1;
    ChartCursorTool* ChartTool2 = nullptr;    ///< owned by Chart1
    bool leftAxisAuto_ = true;
    bool rightAxisAuto_ = true;
    ChartPointSeries* heldAxisSeries_ = nullptr; ///< whose axis scaling a click holds, not owned
};

} // namespace qv
