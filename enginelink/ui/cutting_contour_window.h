// "Set contour of cutting ": the plan polygon that cuts the model, opened from "User polygon" in "Cutting".
#pragma once

// "Set contour of cutting ": the polygon that cuts the model in plan view, drawn with the mouse on
// the plan of the mesh's top nodes or made automatically as the outline of the electrodes. The
// caller fills the nodes, the electrodes and the polygon, fits the axes, draws, and shows the
// window modally; "Apply polygon" accepts, and the caller takes `CuttingPolygon`.

#include "core/arrays.h"

#include <QDialog>

class QToolButton;

namespace qv {

class PlanPolygonEditor;

class TFormcont : public QDialog {
    Q_OBJECT
public:
    explicit TFormcont(QWidget* parent = nullptr);

    arararoffloat3dM CuttingNodes;   ///< the model node grid; its top nodes are the plan
    arofcomplexM CuttingElectrodes;  ///< electrode (x, y)
    arofcomplexM CuttingPolygon;     ///< closed: the first point repeated at the end
    ararofboolM CuttingCellsInside;  ///< [i][j] plan cell inside the polygon

    void FitAxes();
    void DrawElectrodes();
    void DrawPolygon();
    /// Recomputes `CuttingCellsInside` (a polygon of fewer than 3 points leaves it) and repaints.
    void MarkCellsInside();

    void SpeedButton1Click(); ///< drawing mode on or off
    void SpeedButton2Click(); ///< the electrodes' outline as the polygon
    void SpeedButton3Click(); ///< no polygon
    void SpeedButton4Click(); ///< accept

    PlanPolygonEditor* Chart1 = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;

private:
    void polygonClosed(const arofcomplexM& polygon);
};

} // namespace qv
