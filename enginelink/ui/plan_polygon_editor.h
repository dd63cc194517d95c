#pragma once

// The plan chart on which a polygon is drawn over the cells of one node level of the model mesh:
// every plan cell filled (grey outline, silver, sky blue when inside the current mask), the
// electrodes as points, the polygon as a line. In drawing mode a left click adds a vertex, the
// mouse pulls a rubber band from the last vertex (and on to the first), and a right click with at
// least two vertices adds the last vertex and closes the polygon. Zooming and panning are off while
// drawing. The cutting-contour and the a-priori boundary windows share it.

#include "core/arrays.h"

#include <qcustomplot.h>

class QToolButton;

namespace qv {

class ChartDrawHook;

/// A toolbar button of the polygon windows (30 pixels high, the hint as tool tip).
QToolButton* PlanToolButton(QWidget* parent, const char* name, const QString& text, const QString& hint);

class PlanPolygonEditor : public QCustomPlot {
    Q_OBJECT
public:
    explicit PlanPolygonEditor(QWidget* parent = nullptr);

    /// The plan cells: node (x, y) of the level drawn, [i][j] over a single-level node grid.
    void setPlanNodes(const arararoffloat3dM& levelNodes);
    /// Cells shown inside (sky blue); empty: none.
    void setInsideMask(const ararofboolM& mask);
    /// `Series1`: one point per electrode.
    void setElectrodes(const arofcomplexM& electrodes);
    /// `Series2`: the polygon through its points and back to its first; nothing when empty.
    void setPolygon(const arofcomplexM& polygon);
    /// A closed polygon (first point repeated) and its inside mask, shown as they are stored; a
    /// polygon of fewer than 3 points shows no inside cells.
    void showClosedPolygon(const arofcomplexM& polygon, const ararofboolM& mask);
    /// The axes to the plan nodes' x and y range (nothing without nodes).
    void fitAxes();

    bool drawing() const { return drawing_; }
    /// Entering drawing mode clears the line and the rubber band; leaving it keeps the line.
    void setDrawing(bool on);
    /// The points of the line drawn so far (closed after a right click).
    const arofcomplexM& linePoints() const { return line_; }

    QCPCurve* Series1 = nullptr; ///< electrodes
    QCPCurve* Series2 = nullptr; ///< polygon
    QCPCurve* Series4 = nullptr; ///< rubber band

signals:
    /// A right click closed the polygon (its closing point included); drawing mode is over.
    void polygonClosed(const arofcomplexM& polygon);
    void drawingChanged(bool on);

private:
    void chartMouseDown(QMouseEvent* event);
    void chartMouseMove(QMouseEvent* event);
    complex toPlan(const QPointF& pixel) const;
    void drawCells(QCPPainter* painter);
    static void setCurve(QCPCurve* curve, const arofcomplexM& points);

    arararoffloat3dM nodes_;
    ararofboolM inside_;
    arofcomplexM line_;
    bool drawing_ = false;
    ChartDrawHook* cells_ = nullptr; // child layerable of this chart
};

} // namespace qv
