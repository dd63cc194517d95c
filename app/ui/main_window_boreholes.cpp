// The "Boreholes" commands of the main window: the borehole editor on the plane shown, borehole
// files read into the project's list, and the list emptied.

#include "app/ui/trip_main_form.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/model_section_2d.h"
#include "layout/borehole_placement.h"
#include "layout/ui/tbhfrm1.h"
#include "view3d/point_location.h"

#include <QFileDialog>

namespace qv {

void TripMainForm::createBoreholeWindows() {
    bhfrm1_ = std::make_unique<Tbhfrm1>(this);
    bhfrm1_->setModal(true);
    boreholeFileDialog = [this] {
        return QFileDialog::getOpenFileName(this, "Load borehole data", {}, "Borehole files (*.crt)");
    };
}

void TripMainForm::CreateEditboreholedata1Click() {
    ModelState& m = appState_.model;
    if (m.PlaneDir != 0 && m.PlaneDir != 1) {
        prompts_->showMessage("Switch to XZ or YZ plane mode");
        return;
    }
    arcar& boreholes = appState_.project.Boreholes;
    ProjectBoreholes(boreholes, m.ModelNodes);
    ResetBoreholeMarks(boreholes, m.PlaneDir, m.PlaneRow);
    const QCPRange range = TModelSection2d1->xAxis->range();
    bhfrm1_->setBoreholes(EditorListFrom(boreholes), range.lower, range.upper, 1.0);
    bhfrm1_->exec();
    boreholes = BoreholesFromEditor(bhfrm1_->boreholes(), m.PlaneDir, m.PlaneRow, m.ModelNodes,
                                    appState_.mesh.ExtendedMeshNodes);
    PrepareLogCurves(boreholes);
    MarkProjectChanged();
}

void TripMainForm::Loadboreholedata1Click() {
    const QString name = boreholeFileDialog();
    if (name.isEmpty()) return;
    arcar& boreholes = appState_.project.Boreholes;
    std::string message;
    if (LoadCarotageFile(name.toStdString(), boreholes, false, &message) != CarotageLoad::loaded) {
        prompts_->showMessage(QString::fromStdString(message));
        return;
    }
    const ModelState& m = appState_.model;
    ProjectBoreholes(boreholes, m.ModelNodes);
    ResetBoreholeMarks(boreholes, m.PlaneDir, m.PlaneRow);
    for (carotagedata& c : boreholes) c.ztop = GridZAtPoint(appState_.mesh.ExtendedMeshNodes, c.xplan, c.yplan);
    MarkProjectChanged();
}

void TripMainForm::Removeboreholedata1Click() {
    if (appState_.project.Boreholes.empty()) return;
    appState_.project.Boreholes.clear();
    MarkProjectChanged();
}

} // namespace qv
