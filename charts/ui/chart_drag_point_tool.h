#pragma once

// A tool that drags one point of a point series vertically: a press on a point takes it, moves
// set its value from the mouse height (in the value axis' scale, linear or logarithmic), the
// release lets it go. The chart forwards its mouse events; the tool does nothing while inactive.

#include <QPointF>

#include <functional>

namespace qv {

class ChartPointSeries;

class ChartDragPointTool {
public:
    bool active = false;
    /// The series whose points are dragged (not owned; cleared by `detach`).
    ChartPointSeries* series = nullptr;
    /// Called after every move with the index of the dragged point and its new value.
    std::function<void(int index, double value)> dragged;

    void attach(ChartPointSeries* s) { series = s; }
    void detach();
    /// Takes the point under `pixel` when the tool is active; true when it took one.
    bool press(const QPointF& pixel);
    /// Moves the taken point to the height of `pixel` and replots; true when a point moved.
    bool move(const QPointF& pixel);
    /// Lets the point go; true when one was taken.
    bool release();
    /// The taken point, -1 none.
    int index() const { return index_; }

private:
    int index_ = -1;
};

} // namespace qv
