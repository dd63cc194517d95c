#pragma once

// A line across a chart at one value of an axis (vertical for a horizontal axis, horizontal for
// a vertical one) that the user may drag along that axis: the threshold and limit lines of the
// data checking windows.

#include <qcustomplot.h>

namespace qv {

class ChartValueLine : public QCPItemStraightLine {
    Q_OBJECT
public:
    /// A line on `axis` of its axis rect (owned by the plot), shown at value 0.
    ChartValueLine(QCustomPlot* plot, QCPAxis* axis);

    void setValue(double value);
    double value() const { return value_; }
    QCPAxis* axis() const { return axis_; }
    /// Whether the mouse may move it.
    bool draggable = true;

signals:
    /// While dragged and once the drag ends, with the new value.
    void dragged(double value);
    void dragEnded(double value);

protected:
    void mousePressEvent(QMouseEvent* event, const QVariant& details) override;
    void mouseMoveEvent(QMouseEvent* event, const QPointF& startPos) override;
    void mouseReleaseEvent(QMouseEvent* event, const QPointF& startPos) override;

private:
    double valueAt(const QPointF& pixel) const;
    QCPAxis* axis_; // owned by the plot
    double value_ = 0.0;
    bool dragging_ = false;
};

} // namespace qv
