#pragma once

// A selection cursor on a chart: a circle or a square of a size in pixels drawn at the mouse,
// which tells which pixels it covers. The size changes by wheel steps of 2 between 10 and 150.

#include <qcustomplot.h>

namespace qv {

class ChartCursorTool : public QCPLayerable {
    Q_OBJECT
public:
    static constexpr int MinSize = 10;
    static constexpr int MaxSize = 150;
    static constexpr int WheelStep = 2;

    /// Drawn on its own layer above the plottables of `plot` (owned by the plot).
    explicit ChartCursorTool(QCustomPlot* plot);

    bool active = false;
    bool circle = true;
    int size = 30; ///< radius of the circle, half side of the square (pixels)

    /// Where the cursor is drawn.
    void setPosition(const QPointF& pixel) { position_ = pixel; }
    QPointF position() const { return position_; }
    /// Whether `pixel` lies under the cursor at `centre`: closer than `size` for the circle,
    /// within `size` on both axes for the square.
    bool covers(const QPointF& pixel, const QPointF& centre) const;
    /// One wheel step: up enlarges, down shrinks, within MinSize..MaxSize.
    void wheel(bool up);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QPointF position_;
};

} // namespace qv
