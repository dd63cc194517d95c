// "Background 2D" and "Background 3D" of the "Import/Export" menu: pictures behind the model
// section's vertical planes and the plan picture of the 3D view, the "Corners" window that places
// it, and the pictures read again after a project was read. The rules are in layout/.

#include "app/ui/main_window.h"
#include "app/ui/menu_items.h"
#include "app/ui/picture_corners_dialog.h"
#include "app/ui/user_prompts.h"
#include "app/ui/view3d_links.h"
#include "charts/ui/model_section_2d.h"
#include "layout/ui/survey_lines_window.h"
#include "layout/ui/utm_zone_dialog.h"
#include "layout/ui/view_backgrounds.h"
#include "platform/file_names.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>

namespace qv {

// Connects the main window's menu, dialogs and project state to ViewBackgrounds through a set of
// callbacks. createBackgroundCommands fills the host struct, moves it into the ViewBackgrounds
// object it creates, and then adds the menu items whose handlers call that object. The plane event
// and reloadViewBackgrounds test the object for null because they can be reached before it exists;
// the menu handlers need no test, being connected after it is made. The zone question and the
// aerial picture callback are shared with the survey window.
void MainWindowPlaneEvents::showPlaneBackground() {
    if (ViewBackgrounds* b = window_.viewBackgrounds()) b->ShowPlaneBackground();
}

// formsurv_, TModelSection2d1 and ImportExport1 are used right here, so they must exist before
// this call. The callbacks reach prompts_, xyzrect_, utmfrm_ and Chart3 only when they run.
void TripMainForm::createBackgroundCommands() {
    backgroundFileDialog = [this](const QString& caption, const QString& filter) {
        return fileChosenAs(QFileDialog::getOpenFileName(this, caption, {}, filter), caption).value_or(QString());
    };
    ViewBackgroundsHost host;
    // Goes through the member on each call instead of copying it, so a function assigned to
    // backgroundFileDialog later is used here too.
    host.openFile = [this](const QString& caption, const QString& filter) { return backgroundFileDialog(caption, filter); };
    host.showMessage = [this](const QString& text) { prompts_->showMessage(text); };
    host.execDialog = [](QDialog& dialog) { dialog.exec(); };
    host.askCorners = [this](PlanCornersDialog& d) {
        Txyzrect& form = *xyzrect_;
        for (int i = 0; i < 12; ++i) form.edits[i]->setText(d.fields[i]);
        form.CheckBox1->setVisible(d.offerTopography);
        // The form is a member used again for each question, so a tick left from the previous
        // picture has to be cleared.
        form.CheckBox1->setChecked(false);
        if (form.exec() != QDialog::Accepted) return false;
        // Reached only on acceptance: a cancelled form leaves the twelve fields and the other
        // answers in d as they were.
        for (int i = 0; i < 12; ++i) d.fields[i] = form.edits[i]->text();
        d.insertTopography = d.offerTopography && form.CheckBox1->isChecked();
        d.transparent = form.CheckBox2->isChecked();
        d.color = form.color();
        return true;
    };
    host.projectFolder = [this] {
        // A project without a file yet gives an empty folder, not the current directory.
        const std::string& file = appState_.form.CurrentDataFile;
        return file.empty() ? QString() : QFileInfo(fileNameFromNative(file)).absolutePath();
    };
    host.redraw3D = [this] { Draw3DModel(); };
    host.projectChanged = [this] { MarkProjectChanged(); };
    // "UTM zone" confirmed; the zone chosen becomes the project's.
    auto confirmZone = [this](std::int32_t& zone, bool& kilometres) {
        zone = utmfrm_->ConfirmZone(appState_.project.UtmZone);
        // Only a different zone is stored and marks the project changed: with 31 in the project,
        // an answer of 32 does both, an answer of 31 does neither.
        if (zone != appState_.project.UtmZone) {
            appState_.project.UtmZone = zone;
            MarkProjectChanged();
        }
        kilometres = utmfrm_->kilometres();
        return true;
    };
    host.confirmUtmZone = [confirmZone](std::int32_t& zone) {
        bool kilometres = false;
        return confirmZone(zone, kilometres);
    };
    host.chartPlanRange = [this] {
        // Read from the chart at each call, so the range and pixel size follow the current view.
        // Plan y comes from the depth axis, and the width is a difference: left 100 and right 700
        // give 600.
        const Chart3DLayout layout = Chart3->layout();
        ChartPlanRange r;
        r.xMin = Chart3->BottomAxis.minimum;
        r.xMax = Chart3->BottomAxis.maximum;
        r.yMin = Chart3->DepthAxis.minimum;
        r.yMax = Chart3->DepthAxis.maximum;
        r.zMax = Chart3->LeftAxis.maximum;
        r.widthPx = layout.right - layout.left;
        r.heightPx = layout.depth;
        return r;
    };
    host.aerialMap = [this](double w, double h, std::int32_t zone, double x1, double y1, double x2, double y2,
                            QString* why) { return FetchAerialPicture(w, h, zone, x1, y1, x2, y2, why); };
    // The survey plan's aerial picture asks the same zone and map service.
    formsurv_->confirmUtmZone = confirmZone;
    // Copied before the next statement moves host away; after that move its callbacks can no
    // longer be relied on.
    formsurv_->aerialMap = host.aerialMap;
    viewBackgrounds_ = std::make_unique<ViewBackgrounds>(appState_.project, appState_.model, appState_.mesh,
                                                         *TModelSection2d1, std::move(host));

    QMenu* twoD = AddSubmenu(ImportExport1, "Background 2D", "Background2D1");
    QMenu* threeD = AddSubmenu(ImportExport1, "Background 3D", "Background3D1");
    connect(AddMenuItem(twoD, "Load background", "Loadbackground1"), &QAction::triggered, this, [this] {
        const QString file = backgroundFileDialog("Load background", "Picture files (*.bmp *.sec *.png *.sgy)");
        if (!file.isEmpty()) viewBackgrounds_->LoadSectionFile(file);
    });
    connect(AddMenuItem(twoD, "Remove current", "Removecurrent1"), &QAction::triggered, this, [this] {
        viewBackgrounds_->ClearBackgrounds();
        // Shown again after clearing, so that the plane on screen is brought up to date with the
        // emptied backgrounds.
        viewBackgrounds_->ShowPlaneBackground();
        MarkProjectChanged();
    });
    connect(AddMenuItem(threeD, "Load background", "Loadbackground2"), &QAction::triggered, this,
            [this] { viewBackgrounds_->OpenBackground(); });
    connect(AddMenuItem(threeD, "Load bingmap", "Loadbingmap1"), &QAction::triggered, this,
            [this] { viewBackgrounds_->LoadAerialMapBackground(); });
    connect(AddMenuItem(threeD, "Remove background", "Removebackground1"), &QAction::triggered, this, [this] {
        viewBackgrounds_->ClearXYBackground();
        MarkProjectChanged();
        Draw3DModel();
    });
}

void TripMainForm::reloadViewBackgrounds() {
    if (!viewBackgrounds_) return;
    // Both pictures are read before the single redraw. The project is not marked changed, since
    // reading its pictures again is not an edit.
    viewBackgrounds_->ReloadBackgrounds();
    viewBackgrounds_->ReloadXYBackground();
    Draw3DModel();
}

} // namespace qv
