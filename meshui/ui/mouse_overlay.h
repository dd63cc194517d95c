#pragma once

// The cursor of the two alternative-mesh tools drawn over their chart and following the mouse: a
// circle (the trapezoidal editor's brush), two parallel lines (its band), a vertical line (the grid
// maker's line cursor) or the grid maker's fence (dotted lines at the drag's ends and solid lines
// evenly between them). All sizes are in chart pixels.

#include <qcustomplot.h>

class QLabel;
class QStatusBar;
class QToolButton;
class QWheelEvent;

#include <vector>

namespace qv {

class MouseOverlay : public QCPAbstractItem {
    Q_OBJECT
public:
    enum class Shape { None, Circle, HorizontalBand, VerticalBand, VerticalLine, Fence };

    explicit MouseOverlay(QCustomPlot* plot);

    Shape shape = Shape::None;
    QPointF mouse;           ///< pixel position of the mouse
    int radius = 10;         ///< circle radius and band half-width
    double fenceStart = 0.0; ///< pixel x where the fence drag began
    int fenceCount = 1;      ///< solid lines between the ends
    bool fenceLines = false; ///< the solid lines are drawn (left-button drags)

    /// Pixel x of the fence's solid lines: round(k (x - start) / (count + 1) + start), k = 1..count.
    static std::vector<int> FencePixels(double start, double x, int count);

    double selectTest(const QPointF& pos, bool onlySelectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;
};

/// A tool button of the tools' toolbars.
QToolButton* ToolButton(const char* name, const QString& text, const QString& hint = {});
/// The tools' status bar of three panels (150, 150 and 50 pixels wide at least), filling `panels`.
QStatusBar* ToolStatusBar(QLabel* (&panels)[3]);
/// The mouse position text of panel 0: x and y joined by a blank.
QString ToolMouseText(const QCustomPlot* chart, const QPointF& pixel);
/// The Alt / Ctrl wheel zoom of the tools' charts; false when neither key is held.
bool ToolWheelZoom(QCustomPlot* chart, const QWheelEvent* event);
/// The tools' automatic axes: both axes fitted to the points of `series` with a margin of 5 % on
/// every side, so that points on the edge stay visible and a turned view shows its points.
void FitToPoints(QCustomPlot* chart, QCPAbstractPlottable* series);
/// Held Ctrl makes the rotation buttons' step a tenth.
double RotationStep(double degrees);

/// Wheel zoom of one axis of the tools' charts: up widens the range by 5 % about its centre, down
/// narrows it to 95 % about a centre moved 5 % of the way toward `mouseValue`.
void WheelZoomAxis(QCPAxis* axis, double mouseValue, bool up);

} // namespace qv
