// The set-up windows of the model and the inversion reached from the Options menu: the layered
// start model ("Set 1D model"), the a-priori boundaries ("Set apriori boundaries") and the cutting
// polygon ("Cutting" -> "User polygon"), which blanks the cells outside it in the views.
#include "app/ui/main_window.h"

#include "app/model_results.h"
#include "app/ui/menu_items.h"
#include "enginelink/ui/apriori_boundaries_window.h"
#include "enginelink/ui/cutting_contour_window.h"
#include "enginelink/ui/start_model_window.h"
#include "meshui/model_setup.h"

#include <QAction>
#include <QMenu>

namespace qv {

void TripMainForm::createSetupWindows() {
    formcont_ = std::make_unique<TFormcont>(this);
    constrfrm_ = std::make_unique<Tconstrfrm>(this);
    formcont1_ = std::make_unique<TFormcont1>(this);

    Set1Dmodel1 = Model1->addAction("Set 1D model");
    Set1Dmodel1->setObjectName("Set1Dmodel1");
    // Between "Whole model inv" and "Show progress".
    Setaprioriboundaries1 = new QAction("Set apriori boundaries", Inversion1);
    Setaprioriboundaries1->setObjectName("Setaprioriboundaries1");
    Inversion1->insertAction(Showprogress1, Setaprioriboundaries1);
    Cutting1 = SubmenuNamed(Options1, "Cutting", "Cutting1");
    Userpolygon1 = Cutting1->addAction("User polygon");
    Userpolygon1->setObjectName("Userpolygon1");
    Userpolygon1->setCheckable(true);

    connect(Set1Dmodel1, &QAction::triggered, this, &TripMainForm::Set1Dmodel1Click);
    connect(Setaprioriboundaries1, &QAction::triggered, this, &TripMainForm::Setaprioriboundaries1Click);
    // The item's check mark is the project's switch; the handler sets it.
    connect(Userpolygon1, &QAction::triggered, this, [this] { Userpolygon1Click(); });
}

void TripMainForm::Set1Dmodel1Click() {
    ModelState& m = appState_.model;
    const int p = m.CurParam;
    if ((p != ParamResistivity && p != ParamIp) || m.ModelNodes.empty() || m.ParamModel[p].empty()) return;
    // Edits of the shown plane belong to the model that is averaged.
    storeModelPlane();
    StartModelInputs in;
    if (p == ParamResistivity) {
        in.MinValue = 0.001;
        in.MaxValue = 1000000.0;
        in.MeanValue = 100.0;
        in.LimitSpread = 100.0;
        in.LogMode = true;
    } else {
        in.MinValue = 0.0;
        in.MaxValue = 100.0;
        in.MeanValue = 0.1;
        in.LimitSpread = 10.0;
        in.LogMode = false;
    }
    in.Target = m.ParamModel[p];
    in.Depths = NodeLevelDepths(m.ModelNodes);
    Tconstrfrm& w = *constrfrm_;
    w.in = std::move(in);
    w.BuildDepthProfile();
    w.ShowProfile();
    if (w.exec() != QDialog::Accepted) return;
    CalculationSetup& c = appState_.calculation;
    if (!ApplyStartModel(w.results, p, m, c.MinParam[p], c.MaxParam[p])) return;
    ReconcileResults();
    showModelPlane();
    Draw3DModel();
    MarkProjectChanged();
}

void TripMainForm::Setaprioriboundaries1Click() {
    const ModelState& m = appState_.model;
    if (m.ModelNodes.empty()) return;
    InversionOptions& o = appState_.inversion;
    TFormcont1& w = *formcont1_;
    w.Nodes = m.ModelNodes;
    // The window edits copies: only "Copy boundaries to project and close" replaces the
    // boundaries, any other close leaves those of before.
    w.Boundaries = o.BoundaryPolygons;
    w.BoundaryMask = o.BoundaryMask;
    if (w.exec() != QDialog::Accepted) return;
    o.BoundaryPolygons = w.Boundaries;
    o.BoundaryMask = w.BoundaryMask;
}

void TripMainForm::Userpolygon1Click() {
    ProjectSettings& p = appState_.project;
    View3DState& view = appState_.view3d;
    const bool on = !p.UserPolygonChecked;
    p.UserPolygonChecked = on;
    Userpolygon1->setChecked(on);
    if (on) {
        p.SurveyContourChecked = false;
        TFormcont& w = *formcont_;
        w.CuttingNodes = appState_.model.ModelNodes;
        // Remote electrodes lie far outside the survey: they are no part of its outline.
        w.CuttingElectrodes.clear();
        for (const elec& e : appState_.survey.Electrodes)
            if (e.remote != RemoteInfinite) w.CuttingElectrodes.push_back({e.x, e.y});
        w.CuttingPolygon = view.UserPolygon;
        w.FitAxes();
        w.DrawElectrodes();
        // The inside mask of another mesh would show wrong cells.
        w.CuttingCellsInside.clear();
        w.MarkCellsInside();
        w.DrawPolygon();
        // Cancelled, the check mark stays on with the polygon of before.
        if (w.exec() == QDialog::Accepted) {
            view.UserPolygon = w.CuttingPolygon;
            UpdateBlanking(appState_.survey, appState_.model, view, p);
            // The blanking cut goes on: one switch with the 3D view's "Blank cells".
            p.BlankingCut = true;
            view.HideBlankedCells = 1;
            showModelPlane();
        }
    } else {
        UpdateBlanking(appState_.survey, appState_.model, view, p);
        showModelPlane();
    }
    // The check mark travels in the project.
    MarkProjectChanged();
    Draw3DModel();
}

} // namespace qv
