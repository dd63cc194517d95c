#include "app/ui/trip_main_form.h"

#include "app/settings_file.h"
#include "app/web_services.h"
#include "app/ui/file_menu_opens.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/program_setup_form.h"
#include "app/ui/tbufffrm.h"
#include "app/ui/tfrm2dlines.h"
#include "app/ui/thlpfrm.h"
#include "app/ui/tmsjfrm.h"
#include "app/ui/tprjinf.h"
#include "app/ui/tprntset.h"
#include "app/ui/tsrffrm.h"
#include "app/ui/txyzrect.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view3d_links.h"
#include "enginelink/engine_process.h"
#include "enginelink/engine_run.h"
#include "enginelink/ui/tconstrfrm.h"
#include "enginelink/ui/tformcont.h"
#include "enginelink/ui/tformcont1.h"
#include "enginelink/work_folder.h"
#include "export/ui/mod2d_placement_dialog.h"
#include "export/ui/tlineto3d.h"
#include "export/ui/tsmoothfrm.h"
#include "layout/ui/tformsurv.h"
#include "layout/ui/tlocfrm.h"
#include "charts/ui/pseudo_section_commands.h"
#include "layout/ui/tbhfrm1.h"
#include "layout/ui/section_boreholes.h"
#include "layout/ui/tutmfrm.h"
#include "layout/ui/view_backgrounds.h"
#include "meshui/mesh_constructor.h"
#include "meshui/ui/tmshfrm.h"
#include "qc/ui/tdecfrm.h"
#include "qc/ui/tchfrm.h"
#include "qc/ui/tqcform.h"
#include "qc/ui/trmtfrm.h"
#include "qc/ui/tdistrfrm.h"
#include "qc/ui/tfiltf.h"
#include "qc/ui/trmsfrm.h"
#include "qc/ui/trmsiter.h"
#include "qc/ui/ttblfrm.h"
#include "qc/ui/tweifrm.h"
#include "survey/ui/tfrmsrv3d.h"
#include "survey/ui/tsurvfrm1.h"
#include "view3d/section_color_source.h"
#include "view3d/ui/model_scene.h"
#include "view3d/ui/borehole_overlays.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/tfrm3dset.h"

#include <QDate>
#include <QTimer>

namespace qv {

TripMainForm::TripMainForm(TripMainFormOptions options, QWidget* parent)
    : QMainWindow(parent), options_(std::move(options)),
      settingsPath_(options_.settingsPath.isEmpty() ? SettingsFilePath() : options_.settingsPath) {
    setObjectName("TripMainForm");
    setWindowTitle("Quarvelin");
    resize(1200, 800);
    if (!options_.prompts) ownPrompts_ = std::make_unique<MessageBoxPrompts>(this);
    prompts_ = options_.prompts ? options_.prompts : ownPrompts_.get();
    FormCreate();
}

TripMainForm::~TripMainForm() { FormDestroy(); }

QString TripMainForm::workFolderPath() const { return workFolder_ ? workFolder_->path() : QString(); }

// The order of the start-up matters where one step reads what an earlier one set. Steps of
// subsystems that are not part of the program yet are named where they will go.
void TripMainForm::FormCreate() {
    settings_ = ReadAppSettings(settingsPath_);

    // Menus, with the menu tracker that keeps menus open for option items.
    buildMenus();
    // Survey, mesh, model and 3D view in their start values.
    SetStartState(appState_);
    createMeshConstructor();
    createSurveyDesigner();
    createSequencer();
    createSurveyPlanWindows();
    createMapWindows();
    createBoreholeWindows();
    // The model section starts on a logarithmic colour scale.
    createModelSection();
    createView3D();
    // The data charts around it, the line, level and channel selectors and the status bar.
    createDataViews();
    createSectionCommands();
    createPlaneDisplay();
    createCalcCommands();
    createSetupWindows();
    createQcCommands();
    createChannelPlotWindow();
    createSurveyEditingCommands();
    createDataCheckCommands();
    createShellServices();
    createModelFileCommands();
    createOutsideProgramCommands();
    createModelImportCommands();
    createBackgroundCommands();
    createModelDisplayCommands();
    createBufferCommands();
    createCommandSurfaceItems();

    // Chart set-up and the inversion settings come here with their subsystems. The file
    // association is installed with the program (desktop and MIME files), and no desktop-wide
    // setting is touched.

    // The command-line project is opened once the window runs, not inside its creation.
    if (!options_.commandLineFile.isEmpty()) QTimer::singleShot(0, this, &TripMainForm::Timer1Timer);

    startEngine();
    applySettingsToMenus();
    // The news check waits for the window to run, so a slow server never holds up the start.
    if (settings_.NewsShow)
        QTimer::singleShot(0, webServices_, [this] { webServices_->CheckNews(QDate::currentDate()); });
    // Last: every builder has made its items by now.
    arrangeCommandSurface();
}

void TripMainForm::FormDestroy() {
    // Requests under way end here, while the prompts and settings they report to still exist.
    delete webServices_;
    webServices_ = nullptr;
    // The mesh window goes before the constructor it shows.
    mshfrm_.reset();
    survfrm_.reset();
    frmsrv3d_.reset();
    setupForm_.reset();
    // Our engine ends with the window, before its work folder is removed.
    engine_.reset();
    workFolder_.reset();
}

} // namespace qv
