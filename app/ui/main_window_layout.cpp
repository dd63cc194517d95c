// The survey lines of the main window: the "Line settings" window and its "Locations" table,
// created with the window and shown whenever lines are built from opened data, and the
// "Set survey lines" command.
#include "app/ui/main_window.h"

#include "app/ui/pipeline_ui.h"
#include "charts/ui/pseudo_section_2d.h"
#include "core/plotting_positions.h"
#include "core/survey_lines.h"
#include "layout/ui/locations_window.h"
#include "layout/ui/survey_lines_window.h"

namespace qv {

void TripMainForm::createSurveyPlanWindows() {
    locfrm_ = std::make_unique<Tlocfrm>(this);
    formsurv_ = std::make_unique<TFormsurv>(appState_.survey, *locfrm_, this);
    pipelineUi_->onShowLineSettings = [this](SurveyLineWindow& lines) { return formsurv_->ShowModalOn(lines); };
}

void TripMainForm::Setsurveylines1Click() {
    SurveyState& survey = appState_.survey;
    formsurv_->setWindowTitle("Line settings");
    if (!BuildSurveyLines(survey, appState_.mesh, false, pipelineUi_->lineWindow(), *pipelineUi_)) return;
    processfielddata_profiles(survey);
    // The line list starts again at its first line.
    setcprpos(survey, 0);
    // The lines travel in the project: closing asks to save them.
    MarkProjectChanged();
    FillLineCombo();
    DrawDataSections(true);
    DrawDataSections(false);
    PseudoSection(4)->data().DisplayMode = -1;
    DrawDataPlan();
    DrawElectrodeLayout();
    Draw3DModel();
}

} // namespace qv
