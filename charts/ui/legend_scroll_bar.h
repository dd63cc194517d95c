#pragma once

// A scroll bar beside a chart's legend for charts with more curves than the legend can show: the
// legend lists the curves from a first one on, as many as fit into the plot's height, and the bar
// (or the owner) moves that first curve. The curves keep their places in the chart's series
// order; those out of view are taken out of the legend and come back when scrolled in.

#include <QObject>
#include <QPointer>

#include <vector>

class QCPAbstractPlottable;
class QCustomPlot;
class QScrollBar;

namespace qv {

class LegendScrollBar : public QObject {
    Q_OBJECT
public:
    /// `plot` is borrowed and must outlive the bar; the bar widget is its child.
    explicit LegendScrollBar(QCustomPlot& plot);

    /// Shown (when the curves do not fit) only while active.
    void setActive(bool active);
    bool active() const { return active_; }
    /// The first curve listed (0-based among the legend's curves).
    int position() const { return first_; }
    /// Lists from curve `first` on (kept within the curves that can scroll) and repaints.
    void setPosition(int first);
    void scrollBy(int steps) { setPosition(first_ + steps); }
    /// How many curves the legend shows at once; the last count of curves.
    int capacity() const { return capacity_; }
    int curveCount() const { return static_cast<int>(members_.size()); }

    QScrollBar* bar() const { return bar_; }

private:
    void arrange();
    void placeBar();

    QCustomPlot& plot_;
    QScrollBar* bar_ = nullptr; // child of plot_
    bool active_ = false;
    bool arranging_ = false;
    int first_ = 0;
    int capacity_ = 1;
    std::vector<QPointer<QCPAbstractPlottable>> members_; // legend curves of the last arrangement
    std::vector<QPointer<QCPAbstractPlottable>> scrolledOut_; // members out of view
};

} // namespace qv
