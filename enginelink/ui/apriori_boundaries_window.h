// "Set apriori boundaries ": a plan polygon per mesh level, opened from "Set apriori boundaries" in "Inversion".
#pragma once

// "Set apriori boundaries ": one plan polygon per node level of the model mesh, drawn level by
// level on the plan of that level's nodes; the plan cells inside form the level's mask, which an
// inversion job carries. A 3D chart beside the plan shows every marked cell in the mesh box. The
// caller fills `Nodes`, `Boundaries` and `BoundaryMask`, shows the window modally and takes the two
// back only when "Copy boundaries to project and close" accepted it.

#include "core/arrays.h"

#include <QDialog>

class QLabel;
class QSpinBox;
class QSplitter;
class QToolButton;

namespace qv {

class Chart3D;
class GLCanvas3D;
class PlanPolygonEditor;

class TFormcont1 : public QDialog {
    Q_OBJECT
public:
    explicit TFormcont1(QWidget* parent = nullptr);

    arararoffloat3dM Nodes;      ///< the model node grid, set before every opening
    ararofcomplexM Boundaries;   ///< one polygon per node level (closed; empty: none)
    arararofboolM BoundaryMask;  ///< per node level, plan cells [i][j] inside its polygon

    /// The level edited (1 .. node levels - 2; 0 while the mesh has fewer than 3 levels).
    int currentLevel() const { return level_; }
    /// The plan axes to the current level's nodes.
    void FitAxes();
    /// The current level's polygon and mask on the plan.
    void DrawBoundary();
    /// What opening does: boundaries fitted to the nodes, level 1 shown, the 3D axes fitted.
    void FormShow();

    void SpeedButton1Click(); ///< drawing mode on or off
    void SpeedButton2Click(); ///< "Add whole plane"
    void SpeedButton3Click(); ///< "Remove current boundary"
    void SpeedButton4Click(); ///< "Copy boundaries to project and close"
    void SpinEdit1Change(int value);

    QToolButton* SpeedButton1 = nullptr;
    QToolButton* SpeedButton2 = nullptr;
    QToolButton* SpeedButton3 = nullptr;
    QToolButton* SpeedButton4 = nullptr;
    QSpinBox* SpinEdit1 = nullptr;
    QLabel* Label1 = nullptr;
    QSplitter* abcBiSplit1 = nullptr;
    PlanPolygonEditor* Chart1 = nullptr;
    Chart3D* Chart3 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    /// The mouse over the 3D chart gives it the focus (its wheel zooms).
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void polygonClosed(const arofcomplexM& polygon);
    /// The current polygon and mask into the current level.
    void storeLevel();
    void loadLevel(int level);
    void Chart3AfterDraw(GLCanvas3D& canvas);

    int level_ = 0;
    arofcomplexM polygon_;
    ararofboolM mask_;
};

} // namespace qv
