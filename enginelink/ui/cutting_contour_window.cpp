/*
 * Edits a single polygon in plan view and keeps the mask of the cells inside it. A polygon comes
 * either from the editor, when a right click closes the line, or from the electrodes' outline;
 * both ways lead through MarkCellsInside, which computes the mask and passes it to the chart.
 * Starting to draw discards the polygon at once, so abandoning the line leaves none. The caller
 * fills the public arrays and calls the fitting and drawing methods itself, as nothing here runs
 * on showing.
 */
#include "enginelink/ui/cutting_contour_window.h"

#include "enginelink/apriori_boundaries.h"
#include "enginelink/ui/plan_polygon_editor.h"
#include "view3d/blanking.h"
#include "view3d/cutting_contour.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace qv {

namespace {

} // namespace

TFormcont::TFormcont(QWidget* parent) : QDialog(parent) {
    setObjectName("Formcont");
    setWindowTitle("Set contour of cutting ");
    resize(640, 560);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    SpeedButton1 = PlanToolButton(this, "SpeedButton1", "Draw", "Add user defined polygon");
    SpeedButton1->setCheckable(true);
    SpeedButton2 = PlanToolButton(this, "SpeedButton2", "Auto", "Create polygon automatically");
    SpeedButton3 = PlanToolButton(this, "SpeedButton3", "Remove", "Remove polygon");
    SpeedButton4 = PlanToolButton(this, "SpeedButton4", "Apply", "Apply polygon");
    for (QToolButton* b : {SpeedButton1, SpeedButton2, SpeedButton3, SpeedButton4}) bar->addWidget(b);
    bar->addStretch();
    layout->addLayout(bar);
    Chart1 = new PlanPolygonEditor(this);
    Chart1->setObjectName("Chart1");
    layout->addWidget(Chart1, 1);

    connect(SpeedButton1, &QToolButton::clicked, this, &TFormcont::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TFormcont::SpeedButton2Click);
    connect(SpeedButton3, &QToolButton::clicked, this, &TFormcont::SpeedButton3Click);
    connect(SpeedButton4, &QToolButton::clicked, this, &TFormcont::SpeedButton4Click);
    connect(Chart1, &PlanPolygonEditor::polygonClosed, this, &TFormcont::polygonClosed);
    connect(Chart1, &PlanPolygonEditor::drawingChanged, SpeedButton1, &QToolButton::setChecked);
}

// Level 0 supplies the plan, so the cells shown are those of the top nodes.
void TFormcont::FitAxes() {
    Chart1->setPlanNodes(LevelPlanNodes(CuttingNodes, 0));
    Chart1->fitAxes();
}

void TFormcont::DrawElectrodes() { Chart1->setElectrodes(CuttingElectrodes); }

void TFormcont::DrawPolygon() { Chart1->showClosedPolygon(CuttingPolygon, CuttingCellsInside); }

void TFormcont::MarkCellsInside() {
    // The qv:: prefix is needed: without it the name would resolve to this method itself. With
    // fewer than three points an empty mask is shown, whatever the array still holds.
    qv::MarkCellsInside(CuttingPolygon, CuttingNodes, CuttingCellsInside);
    Chart1->setInsideMask(CuttingPolygon.size() >= 3 ? CuttingCellsInside : ararofboolM{});
}

void TFormcont::SpeedButton1Click() {
    const bool on = !Chart1->drawing();
    if (on) CuttingPolygon.clear();
    Chart1->setDrawing(on);
    // Left without closing: the chart shows the polygon there is (none) again.
    on ? Chart1->setInsideMask({}) : DrawPolygon();
}

void TFormcont::SpeedButton2Click() {
    // Leaving drawing mode first drops a half-drawn line and turns zooming and panning back on.
    Chart1->setDrawing(false);
    CuttingPolygon = AutoCuttingPolygon(CuttingElectrodes);
    MarkCellsInside();
    DrawPolygon();
}

void TFormcont::SpeedButton3Click() {
    Chart1->setDrawing(false);
    CuttingPolygon.clear();
    // No polygon shows no inside cells (the mask is recomputed with the next polygon).
    Chart1->setPolygon({});
    Chart1->setInsideMask({});
}

void TFormcont::SpeedButton4Click() {
    // An unfinished line is not taken over. Since drawing began by clearing CuttingPolygon,
    // applying in the middle of it accepts with an empty polygon.
    Chart1->setDrawing(false);
    accept();
}

void TFormcont::polygonClosed(const arofcomplexM& polygon) {
    // The editor already shows the closed line, so just the mask has to follow.
    CuttingPolygon = polygon;
    MarkCellsInside();
}

} // namespace qv
