// "Opacity vs parameter value": the opacity curve, opened by the "..." button beside "Opacity" in 3D settings.
#pragma once

// The opacity editor (`Tgipstrans`, "Opacity vs parameter value"): the histogram of the shown
// parameter's cells over its colour range, and on top of it the parameter's opacity curve of 20
// points whose heights (0..100 %) the user drags. Every release of the mouse asks for a new
// drawing of the 3D view.

#include "charts/model_section_data.h"
#include "core/model_state.h"

#include <QDialog>

#include <functional>

class QCustomPlot;
class QCPGraph;
class QCPPainter;

namespace qv {

class Tgipstrans : public QDialog {
    Q_OBJECT
public:
    /// `model` and `section` are borrowed and must outlive the window.
    Tgipstrans(ModelState& model, const ModelSectionData& section, QWidget* parent = nullptr);

    /// Opening: the shown parameter takes the section's colour range and scale, the curve's points
    /// move to twenty values evenly spaced over the range (their opacities kept), the histogram
    /// counts the cells near each.
    void Prepare();

    QCustomPlot* Chart1 = nullptr;
    QCPGraph* Series1 = nullptr; ///< histogram (left axis)
    QCPGraph* Series2 = nullptr; ///< opacity curve (right axis, 0..100)
    /// After every release of the mouse button on the chart.
    std::function<void()> onRelease;

    // The chart's mouse as the user drives it (public so that tests can drive it).
    void Chart1MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, const QPoint& pos);
    void Chart1MouseMove(const QPoint& pos);
    void Chart1MouseUp();
    /// Point `index` moved to opacity y (the drag-point tool; -1 does nothing).
    void ChartTool1DragPoint(int index, double y);
    /// The chart pixel of curve point `index`.
    QPoint pointPixel(int index) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refillCurve();
    void drawColourStrip(QCPPainter* painter);
    int curveParam() const { return model_.CurParam == 1 ? 1 : 0; }

    ModelState& model_;
    const ModelSectionData& section_;
    Qt::KeyboardModifiers pressModifiers_ = Qt::NoModifier; // kept from the press for the drags
    int dragIndex_ = -1;
};

} // namespace qv
