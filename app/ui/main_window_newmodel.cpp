// "Mesh constructor" of the Options menu: the constructor shown on the loaded survey; a mesh it
// applies replaces the model (every calculated value and every channel's model is then out of
// date) and the next engine job carries the new mesh.
#include "app/ui/main_window.h"
#include "app/model_results.h"
#include "app/open_pipeline.h"

#include "app/ui/pipeline_ui.h"
#include "core/geometric_factors.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "view3d/model_data.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace qv {

namespace {

// A widget on a tool bar shows and hides through its action there.
void showTool(QWidget* widget, bool visible) {
    if (!widget) return;
    if (auto* bar = qobject_cast<QToolBar*>(widget->parentWidget()))
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == widget) {
                a->setVisible(visible);
                return;
            }
    widget->setVisible(visible);
}

} // namespace

void TripMainForm::createNewModelCommand() {
    Newmodel2 = new QAction("Mesh constructor", Options1);
    Newmodel2->setObjectName("Newmodel2");
    Options1->insertAction(Programsetup1, Newmodel2);
    connect(Newmodel2, &QAction::triggered, this, &TripMainForm::Newmodel2Click);
}

void TripMainForm::Newmodel2Click() {
    if (CalculationRunning()) return;
    AppState& s = appState_;
    // The survey is not turned from here: the data stay where they were measured.
    const std::vector<QWidget*> rotation{mshfrm_->findChild<QToolButton*>("SpeedButton5"),
                                         mshfrm_->findChild<QToolButton*>("SpeedButton6"),
                                         mshfrm_->findChild<QLineEdit*>("Edit10")};
    for (QWidget* w : rotation) showTool(w, false);
    ModelSetupFlags flags{s.form.MeshForMNOnly, s.project.ObservedPresent, s.form.DataDisplayMode};
    PrepareModelMesh(false, s.survey, s.mesh, s.project, *meshConstructor_, flags, pipelineUi_->surveyUi());
    MeshConstructorView& view = *mshfrm_;
    view.drawMesh();
    view.drawElectrodes();
    // The constructor, then a new start model on its mesh, shown on the section.
    const bool applied = NewModelFromMesh(false, false);
    for (QWidget* w : rotation) showTool(w, true);
    if (!applied) return;
    // The new model is shown where the data are, as after an open, not on its outermost padding row.
    ShowModelPlane(s.model.PlaneDir, PlaneUnderFirstLine(s.survey, s.model, s.model.PlaneDir));

    for (timelapsrec& channel : s.survey.Channels) channel.model.clear();
    s.survey.EngineNeedsFullInput = 1;
    PrepareModelAfterLoad(s, flags);
    ComputeGeometricFactors(s.survey, false, pipelineUi_->surveyUi());
    // Nothing was calculated on this mesh, for any step.
    DropResults({});
    Draw3DModel();
    MarkProjectChanged();
}

} // namespace qv
