// The quality-control window and its entry in the Options menu.
#include "app/ui/main_window.h"
#include "app/model_results.h"

#include "qc/ui/quality_control_window.h"

#include <QAction>
#include <QMenu>

namespace qv {

void TripMainForm::createQcCommands() {
    qcform_ = std::make_unique<Tqcform>(this);
    Qualitycontrolmodule1 = Options1->addAction("Quality control module");
    Qualitycontrolmodule1->setObjectName("Qualitycontrolmodule1");
    // Only measured data can be checked; the menu tells so before it opens.
    connect(Options1, &QMenu::aboutToShow, this,
            [this] { Qualitycontrolmodule1->setEnabled(appState_.project.ObservedPresent); });
    connect(Qualitycontrolmodule1, &QAction::triggered, this, &TripMainForm::Qualitycontrolmodule1Click);
}

void TripMainForm::Qualitycontrolmodule1Click() {
    if (!appState_.project.ObservedPresent || CalculationRunning()) return;
    QcOpenOptions options;
    options.activeLineIndex = appState_.project.ActiveLineIndex;
    options.boreholeSurvey = appState_.mesh.BoreholeSurvey != 0;
    options.ipPresent = appState_.model.ParamPresent[1] != 0;
    options.errorGatesShown = appState_.project.ShowErrorGates;
    options.ipValueScale = appState_.form.IPUnitFactors[1];
    qcform_->Open(appState_.survey, options);
    const std::vector<double> before = ReadingsFitted(appState_.survey);
    if (qcform_->exec() != QDialog::Accepted) return;
    MarkProjectChanged();
    DrawDataSections(true);
    DrawDataSections(false);
    DrawDataPlan();
    // The window writes its table back even when nothing was edited: only readings it changed
    // leave the runs without the readings they fitted.
    if (ReadingsFitted(appState_.survey) != before) DropResults({-1, -1, true});
}

} // namespace qv
