// Files of the main window: the command-line project, the recent-files menu, later starts of the
// program handing over their file, and the open and save entries.
#include "app/ui/trip_main_form.h"

#include "app/ui/file_menu_opens.h"

#include <QFileInfo>

namespace qv {

void TripMainForm::Timer1Timer() { openProjectFile(options_.commandLineFile); }

void TripMainForm::openProjectFile(const QString& file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != "w3d" && suffix != "ww3d") return;
    OpenDataFiles({file});
    fileMenuOpens_->AddFile(file);
}

void TripMainForm::OnOtherInstanceStarted(const QString& file) {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    if (!file.isEmpty()) openProjectFile(file);
}

void TripMainForm::FileMenuOpens1Action(const QString& file) { OpenDataFiles({file}); }

// The reading pipeline (file types, readers, conditioning, views) arrives with the data import;
// until then nothing can be opened.
bool TripMainForm::OpenDataFiles(const QStringList& files) {
    Q_UNUSED(files);
    return false;
}

// The project writer arrives with the project file; until then nothing can be saved.
bool TripMainForm::SpeedButton3Click() { return false; }

} // namespace qv
