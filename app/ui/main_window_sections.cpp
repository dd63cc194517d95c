// What the data pseudo-sections' popup commands ask of the main window: the model view's plane,
// the survey's UTM zone and the map service, the model section's picture, the project's record
// of the plan's background picture and the Surfer settings.
#include "app/ui/main_window.h"

#include "app/ui/user_prompts.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/pseudo_section_commands.h"
#include "layout/utm.h"
#include "layout/ui/utm_zone_dialog.h"
#include "platform/file_names.h"

#include <QFileInfo>
#include <QProcess>

namespace qv {

namespace {

// Answers what the popup commands of the pseudo-sections ask, straight from the main window's live
// state. It holds only a reference to the form and reads the project, model and settings at each
// call, so it needs no refresh when they change. createSectionCommands makes one instance and
// lends it to three charts; calls that alter the project also mark it as changed, while the Surfer
// paths go to the settings without such a mark.
class MainWindowSectionHost : public PseudoSectionHost {
public:
    explicit MainWindowSectionHost(TripMainForm& w) : w_(w) {}

    int planeDirection() const override { return w_.appState().model.PlaneDir; }
    std::int32_t utmZone() const override { return w_.appState().project.UtmZone; }
    complex latLonOf(std::int32_t zone, double northing, double easting) const override {
        return UTMToLatLon(zone, northing, easting);
    }
    // Returns false only when there is no window to ask, and then leaves both outputs as they came
    // in. The confirmed zone is stored in the project, but only a zone that differs from the
    // stored one marks the project changed.
    bool confirmUtmZone(std::int32_t& zone, bool& kilometres) override {
        Tutmfrm* window = w_.utmfrm();
        if (!window) return false;
        zone = window->ConfirmZone(w_.appState().project.UtmZone);
        if (zone != w_.appState().project.UtmZone) {
            w_.appState().project.UtmZone = zone;
            w_.MarkProjectChanged();
        }
        kilometres = window->kilometres();
        return true;
    }
    QImage aerialMap(double widthPx, double heightPx, std::int32_t zone, double x1, double y1, double x2, double y2,
                     QString* why) override {
        return w_.FetchAerialPicture(widthPx, heightPx, zone, x1, y1, x2, y2, why);
    }
    bool modelSectionPicture(QImage& picture, complex& corner1, complex& corner2) override {
        TTModelSection2d& model = w_.ModelSection2d();
        // The extent series must hold two points, since point(0) and point(1) are read below as
        // the picture's corners. On false the outputs are untouched.
        if (!model.ImageTool || model.ImageTool->bitmap.isNull() || model.ExtentSeries->count() < 2) return false;
        // A copy of its own, so later redrawing of the model section does not alter the picture
        // handed out.
        picture = model.ImageTool->bitmap.copy();
        corner1 = {model.ExtentSeries->point(0).x, model.ExtentSeries->point(0).y};
        corner2 = {model.ExtentSeries->point(1).x, model.ExtentSeries->point(1).y};
        return true;
    }
    // Points into the project itself, so an edit through it takes effect at once but unnoticed;
    // sectionBackgroundChanged is what marks the project changed.
    bckg* sectionBackground() override { return &w_.appState().project.PseudoSectionBackground; }
    void sectionBackgroundChanged() override { w_.MarkProjectChanged(); }
    QString projectFolder() const override {
        const std::string& file = w_.appState().form.CurrentDataFile;
        // Without a data file the answer is an empty string; for a file "line1.dat" in the folder
        // "/jobs/north" it is "/jobs/north".
        return file.empty() ? QString() : QFileInfo(fileNameFromNative(file)).absolutePath();
    }
    QString surferPath() const override { return w_.settings().SurferPath; }
    void setSurferPath(const QString& path) override { w_.settings().SurferPath = path; }
    QString surferFolder() const override { return w_.settings().SurferFolder; }
    void setSurferFolder(const QString& folder) override { w_.settings().SurferFolder = folder; }

private:
    TripMainForm& w_;
};

} // namespace

void TripMainForm::createSectionCommands() {
    sectionHost_ = std::make_unique<MainWindowSectionHost>(*this);
    for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2, PseudoSection2d4}) {
        // The charts get a plain pointer; sectionHost_ keeps the ownership, so it has to stay
        // alive as long as their commands can run.
        chart->Commands->host = sectionHost_.get();
        chart->Commands->showMessage = [this](const QString& text) { prompts_->showMessage(text); };
    }
    // A command on one data pane carries its view settings over to the other.
    for (TPseudoSection2d* chart : {PseudoSection2d1, PseudoSection2d2})
        chart->OnPopupCommand = [this, chart](int) { SyncPseudoSections(chart); };
}

void TripMainForm::restoreSectionBackground() { PseudoSection2d4->Commands->LoadBackground(); }

} // namespace qv
