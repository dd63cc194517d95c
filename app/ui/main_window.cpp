#include "app/ui/main_window.h"

#include "platform/file_names.h"
#include "app/hand_over_reads.h"
#include "app/open_filters.h"
#include "app/settings_file.h"
#include "app/web_services.h"
#include "app/ui/file_menu_opens.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/program_setup_form.h"
#include "app/ui/buffer_sections_dialog.h"
#include "app/ui/survey_layout_window.h"
#include "app/ui/help_info_window.h"
#include "app/ui/send_message_dialog.h"
#include "app/ui/project_information_dialog.h"
#include "app/ui/picture_settings_dialog.h"
#include "app/ui/surfer_slices_dialog.h"
#include "app/ui/picture_corners_dialog.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view3d_links.h"
#include "enginelink/engine_process.h"
#include "enginelink/engine_run.h"
#include "enginelink/ui/start_model_window.h"
#include "enginelink/ui/cutting_contour_window.h"
#include "enginelink/ui/apriori_boundaries_window.h"
#include "enginelink/work_folder.h"
#include "export/ui/mod2d_placement_dialog.h"
#include "export/ui/line_to_3d_converter_dialog.h"
#include "export/ui/smooth_raster_model_dialog.h"
#include "layout/ui/survey_lines_window.h"
#include "layout/ui/locations_window.h"
#include "charts/ui/pseudo_section_commands.h"
#include "layout/ui/borehole_data_window.h"
#include "layout/ui/section_boreholes.h"
#include "layout/ui/utm_zone_dialog.h"
#include "layout/ui/view_backgrounds.h"
#include "meshui/mesh_constructor.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "qc/ui/channel_plot_window.h"
#include "qc/ui/channels_dialog.h"
#include "qc/ui/quality_control_window.h"
#include "qc/ui/remote_electrodes_dialog.h"
#include "qc/ui/model_histogram_window.h"
#include "qc/ui/data_filter_dialog.h"
#include "qc/ui/data_misfits_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "qc/ui/data_table_window.h"
#include "qc/ui/signal_weights_window.h"
#include "survey/ui/sequencer_3d_window.h"
#include "survey/ui/array_designer_window.h"
#include "view3d/section_color_source.h"
#include "view3d/ui/model_scene.h"
#include "view3d/ui/borehole_overlays.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/view3d_settings_window.h"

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

std::unique_ptr<QMainWindow> MakeMainWindow(TripMainFormOptions options) {
    return std::make_unique<TripMainForm>(std::move(options));
}

void HandOverToMainWindow(QMainWindow& window, const QString& file) {
    if (auto* main = qobject_cast<TripMainForm*>(&window)) main->OnOtherInstanceStarted(file);
}

void CheckHandOverOf(QMainWindow& window, const QString& file, std::function<void(const QString& refusal)> verdict) {
    if (auto* main = qobject_cast<TripMainForm*>(&window)) return main->checkHandOver(file, std::move(verdict));
    verdict(QString::fromStdString(commandLineRefusal(nativeFileName(file))));
}

QString TripMainForm::workFolderPath() const { return workFolder_ ? workFolder_->path() : QString(); }

// The order of the start-up matters where one step reads what an earlier one set. Steps of
// subsystems that are not part of the program yet are named where they will go.
void TripMainForm::FormCreate() {
    settings_ = ReadAppSettings(settingsPath_);
    handOverReads_ = std::make_unique<HandOverReads>();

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
    createResultsWatch();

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
