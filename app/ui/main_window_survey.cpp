// The survey designers on the main window: "Create survey" loads a designed survey as synthetic
// data through the open pipeline; "Change array", offered while a designed survey with its mesh
// is loaded, swaps the array and re-reads the survey without touching the mesh; "3D sequencer"
// opens the survey of its "Modelling" the same way.
#include "app/ui/main_window.h"

#include "app/open_pipeline.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/user_prompts.h"
#include "meshui/model_setup.h"
#include "survey/ui/array_designer_window.h"
#include "survey/ui/sequencer_3d_window.h"

#include <QAction>
#include <QDir>
#include <QMenu>

namespace qv {

namespace {

/// Raises the main window's synthetic-data flag for the lifetime of the object.
class SyntheticDataScope {
public:
    explicit SyntheticDataScope(MainFormState& form) : form_(form) { form_.SyntheticData = true; }
    ~SyntheticDataScope() { form_.SyntheticData = false; }
    SyntheticDataScope(const SyntheticDataScope&) = delete;
    SyntheticDataScope& operator=(const SyntheticDataScope&) = delete;

private:
    MainFormState& form_;
};

} // namespace

void TripMainForm::createSurveyDesigner() {
    survfrm_ = std::make_unique<Tsurvfrm1>(this);

    Userdata1 = new QAction("Create survey", File1);
    Userdata1->setObjectName("Userdata1");
    Changearray1 = new QAction("Change array", File1);
    Changearray1->setObjectName("Changearray1");
    Changearray1->setVisible(false);
    File1->insertActions(Openfile1, {Userdata1, Changearray1});
    connect(Userdata1, &QAction::triggered, this, &TripMainForm::Userdata1Click);
    connect(Changearray1, &QAction::triggered, this, &TripMainForm::Changearray1Click);
    // A designed survey with its mesh can change its array; field data cannot.
    connect(File1, &QMenu::aboutToShow, this, [this] {
        Changearray1->setVisible(!appState_.mesh.XYGrid.empty() && !appState_.project.ObservedPresent);
    });
}

void TripMainForm::createSequencer() {
    frmsrv3d_ = std::make_unique<Tfrmsrv3d>(this);
    N3Dsequences1 = new QAction("3D sequencer", File1);
    N3Dsequences1->setObjectName("N3Dsequences1");
    File1->insertAction(Openfile1, N3Dsequences1);
    connect(N3Dsequences1, &QAction::triggered, this, &TripMainForm::N3Dsequences1Click);
}

QString TripMainForm::handOverFilePath() const { return QDir(workFolderPath()).filePath(HandOverFileName); }

void TripMainForm::Userdata1Click() {
    survfrm_->setWorkFolder(workFolderPath());
    survfrm_->setPointPositionMode(appState_.survey.PointPosition3);
    survfrm_->setGeometryGroupVisible(true);
    if (survfrm_->exec() != QDialog::Accepted) return;
    SyntheticDataScope synthetic(appState_.form);
    OpenDataFiles({handOverFilePath()});
}

void TripMainForm::Changearray1Click() {
    if (appState_.mesh.XYGrid.empty()) return;
    survfrm_->setWorkFolder(workFolderPath());
    survfrm_->setPointPositionMode(appState_.survey.PointPosition3);
    survfrm_->setGeometryGroupVisible(false);
    survfrm_->setLinesGroupVisible(false);
    const bool accepted = survfrm_->exec() == QDialog::Accepted;
    survfrm_->setGeometryGroupVisible(true);
    survfrm_->setLinesGroupVisible(true);
    if (!accepted) return;
    bool reloaded = false;
    {
        SyntheticDataScope synthetic(appState_.form);
        reloaded = ReloadAfterArrayChange({handOverFilePath().toStdString()}, appState_, *pipelineUi_);
    }
    if (!reloaded) {
        prompts_->showMessage("The survey of the changed array could not be loaded; the survey is as it was");
        return;
    }
    // The views show the survey of the new array.
    showOpenedData(false);
    MarkProjectChanged();
}

void TripMainForm::N3Dsequences1Click() {
    frmsrv3d_->setWorkFolder(workFolderPath());
    // The sequencer closes with OK only through "Modelling", which has written the survey.
    if (frmsrv3d_->exec() == QDialog::Accepted) {
        settings_.FilterIndex = 1;
        SyntheticDataScope synthetic(appState_.form);
        OpenDataFiles({handOverFilePath()});
    }
    // Without a survey there is no separation to take; the next load sets the base anyway.
    if (!appState_.survey.Sources.empty()) appState_.mesh.PaddingBase = MaxElectrodeSpacing(appState_.survey);
}

} // namespace qv
