// Data, models and pictures handed to outside programs from the Import/Export menu: the active 2D
// line as a ".w2d" file, the 3D view as a bitmap, and the model drawn in Surfer (slices) and in
// Voxler (volume). There is no automation of those programs here: their files and scripts go into
// an export folder the user chooses, and a script runner is started only when the settings name
// one that exists, with an argument list and no shell.
#include "app/ui/main_window.h"

#include "app/data_views.h"
#include "app/ui/menu_items.h"
#include "app/ui/surfer_slices_dialog.h"
#include "app/ui/user_prompts.h"
#include "charts/text_file.h"
#include "charts/ui/input_dialog_window.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/picture_file.h"
#include "core/min_max_dialog.h"
#include "export/line_export.h"
#include "export/surfer_export.h"
#include "export/voxler_export.h"
#include "platform/file_names.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QSpinBox>
#include <QStatusBar>

namespace qv {

namespace {

// Qt keeps paths with forward slashes; the export code gets UTF-8 text with the platform's own
// separators, so on Windows "C:/out" is passed on as "C:\out".
std::string local(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// isFile is asked as well as isExecutable because a directory can carry the execute permission
// too. An empty path, the state of a setting never filled in, gives false.
bool existingProgram(const QString& path) {
    const QFileInfo info(path);
    return !path.isEmpty() && info.isFile() && info.isExecutable();
}

/// Records whether the dialog was left with OK: MinMaxDialogExecute reports only a change, and
/// the preset sizes taken unchanged must still give a picture.
class OkRecorder : public InputDialogUi {
public:
    // The wrapped dialog is held by reference and has to outlive the recorder; in
    // Save3Dimage1Click both are locals and the window is declared first.
    explicit OkRecorder(InputDialogUi& ui) : ui_(ui) {}
    bool runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) override {
        // The fields go through untouched, so the wrapped dialog edits the caller's values in
        // place and just the answer is copied.
        ok = ui_.runInputDialog(caption, fields);
        return ok;
    }
    // Starts as false, so a dialog that was never run counts as cancelled.
    bool ok = false;

private:
    InputDialogUi& ui_;
};

} // namespace

// The folder dialog and the program start are kept as replaceable callables. chooseExportFolder
// and startScriptRunner call them without testing whether they are set, so this has to run before
// any of the commands below can be triggered.
void TripMainForm::createOutsideProgramCommands() {
    exportFolderDialog = [this](const QString& caption, const QString& start) {
        // When fileChosenAs yields no value the result becomes an empty string, which
        // chooseExportFolder takes as "no folder".
        return fileChosenAs(QFileDialog::getExistingDirectory(this, caption, start), caption).value_or(QString());
    };
    startOutsideProgram = [](const QString& program, const QStringList& arguments) {
        // The started program is detached and outlives this window. The result tells whether it
        // could be launched, not whether its script succeeded.
        return QProcess::startDetached(program, arguments);
    };
    connect(AddMenuItem(ImportExport1, "Export line to w2d", "Exportlinetow2d1"), &QAction::triggered, this,
            &TripMainForm::ExportLineToW2d);
    connect(AddMenuItem(ImportExport1, "Save 3D image", "Save3Dimage1"), &QAction::triggered, this,
            &TripMainForm::Save3Dimage1Click);
    connect(AddMenuItem(ImportExport1, "Draw to surfer", "Drawtosurfer1"), &QAction::triggered, this,
            &TripMainForm::Drawtosurfer1Click);
    connect(AddMenuItem(ImportExport1, "Draw to voxler", "Drawtovoxler1"), &QAction::triggered, this,
            &TripMainForm::Drawtovoxler1Click);
    connect(AddMenuItem(ImportExport1, "Windows path of the export folder", "Windowspathoftheexportfolder1"),
            &QAction::triggered, this, &TripMainForm::Windowspathoftheexportfolder1Click);
}

// Writes the active line through the free function of the same name. The questions come before the
// write, so a cancelled file dialog leaves nothing behind.
void TripMainForm::ExportLineToW2d() {
    const SurveyState& survey = appState_.survey;
    const int line = appState_.project.ActiveLineIndex;
    // A borehole survey, or a line that is not structured, ends the command silently before any
    // question is asked.
    if (appState_.mesh.BoreholeSurvey || !IsStructuredLine(survey, line)) return;
    const QString file = modelFileDialog(withShownChannel("Export line to w2d"), "Sorvanta files (*.w2d)");
    if (file.isEmpty()) return;
    LineExportChoice choice;
    // The export wants the line's id, while ActiveLineIndex is a position, so it is translated
    // first.
    choice.lineId = ActiveLineId(survey, line);
    choice.observed = prompts_->askYesNo("Would you like to save observed data?");
    choice.ipPresent = appState_.model.ParamPresent[ParamIp] != 0;
    // The qv:: prefix is needed: inside this method the bare name finds the member function, which
    // takes no arguments, and hides the free one.
    reportWrite(qv::ExportLineToW2d(nativeFileName(file), survey, choice));
}

// Asks for the file first and the size second, renders the view at that size and writes the
// picture. Leaving either dialog without OK ends the command without a message.
void TripMainForm::Save3Dimage1Click() {
    const QString file = modelFileDialog(withShownChannel("Save 3D image"), "Bitmap files (*.bmp)");
    if (file.isEmpty()) return;
    // The view's present size is the preset. The dialog gets pointers to both variables, so they
    // must stay alive until MinMaxDialogExecute has returned.
    std::int32_t width = Chart3->width(), height = Chart3->height();
    std::unique_ptr<InputDialog> dialog;
    MinMaxDialogCreate(dialog, "Image sizes");
    MinMaxDialogAddField(*dialog, "Width", "", 2000, 100, &width, 0);
    MinMaxDialogAddField(*dialog, "Height", "", 2000, 100, &height, 0);
    InputDialogWindow window(this);
    // A dialog set in imageSizeDialog takes the place of the window; either way the recorder sits
    // between it and MinMaxDialogExecute.
    OkRecorder answer(imageSizeDialog ? *imageSizeDialog : window);
    MinMaxDialogExecute(dialog, false, answer);
    // A width or height of zero or less is treated like a cancel, so the renderer is not asked for
    // an empty picture.
    if (!answer.ok || width <= 0 || height <= 0) return;
    // The picture is written in BMP format whatever was typed, so the extension is made to agree:
    // "view.png" becomes "view.bmp".
    const QString path = fileNameFromNative(replaceExtension(nativeFileName(file), ".bmp"));
    QString reason;
    const QImage picture = Chart3->renderScaledImage(width, height, &reason);
    // A null image is the sign of failure; the text in reason then tells the user why.
    if (picture.isNull()) {
        prompts_->showMessage("The 3D view could not be drawn: " + reason);
        return;
    }
    if (!WritePictureFile(picture, path, "BMP", nullptr)) {
        prompts_->showMessage("Cannot write " + shownFileName(path));
        return;
    }
    statusBar()->showMessage("Written " + shownFileName(path));
}

// An empty result stands for both a cancelled dialog and a refused folder, so callers have one
// test and need no message of their own.
QString TripMainForm::chooseExportFolder() {
    // The dialog opens at the folder used last. Surfer and Voxler exports share this one setting.
    const QString folder = exportFolderDialog(withShownChannel("Folder for the exported files"), settings_.SurferFolder);
    if (folder.isEmpty()) return {};
    // The outside programs are given their scripts' names, and the scripts the files', as text.
    if (!isTextFileName(folder)) {
        prompts_->showMessage(shownFileName(folder) + " cannot be given to outside programs: its name holds bytes that are no text");
        return {};
    }
    // Stored after the name check, so a refused folder is not offered as the start of the next
    // dialog.
    settings_.SurferFolder = folder;
    return folder;
}

// Gives the export folder as the scripts have to name it, which can differ from the name this
// program writes to. Empty means a message was shown and the export must stop.
QString TripMainForm::exportScriptFolder(const QString& folder) {
    // Both names are checked even when one of them is going to be used, and the message quotes the
    // one that failed.
    for (const QString& text : {folder, settings_.ExportWindowsPath}) {
        const std::string problem = ScriptFolderProblem(text.toStdString());
        if (!problem.empty()) {
            prompts_->showMessage(QString::fromStdString(problem) + "\n" + text.trimmed());
            return {};
        }
    }
    // With the folder /srv/out and the setting Z:\out the scripts get Z:\out; with an empty
    // setting they get the folder's own path in native form.
    const QString named = settings_.ExportWindowsPath.isEmpty() ? QDir::toNativeSeparators(folder)
                                                                : settings_.ExportWindowsPath;
    // The separator at the end lets callers append a bare file name, as in scriptFolder +
    // "tmp.bas".
    return QString::fromStdString(WithTrailingSeparator(named.toStdString()));
}

// Called once the files are written, so a missing or failing runner costs nothing but the
// automatic start; the user is told where the files are.
void TripMainForm::startScriptRunner(const QString& program, const QString& what, const QString& folder,
                                     const QString& script) {
    if (!existingProgram(program)) {
        // One arg call with four texts replaces all the markers in a single pass, so a folder name
        // that itself contains "%1" is not expanded. The key in the last place is the program's
        // name in lower case, such as "surfer".
        prompts_->showMessage(QString("The files for %1 and the script %2 are in %3. %1 is started on the script "
                                      "when the settings file names its script runner ([path] \"%4\").")
                                  .arg(what, QFileInfo(script).fileName(), QDir::toNativeSeparators(folder),
                                       what.toLower()));
        return;
    }
    // The script path is one element of the list, so spaces in it need no quoting.
    if (!startOutsideProgram(program, {"-x", script}))
        prompts_->showMessage(QString("%1 could not be started; the files are in %2.").arg(program, folder));
}

// Collects slice depths in the dialog, settles the folder and its script name, fills a SurferJob
// from the shown parameter and writes the files. The runner is started last, once the script
// function has reported success.
void TripMainForm::Drawtosurfer1Click() {
    const ModelState& model = appState_.model;
    // CurParam is used below as an index into the per-parameter settings, so -1 (no parameter
    // shown) and values above 1 must stop here.
    if (model.ModelNodes.empty() || model.CurParam < 0 || model.CurParam > 1) return;
    Tsrffrm& dialog = *srffrm_;
    dialog.setWindowTitle("Set depths ");
    // The dialog asks for the range through this callback, which reads the model when called. The
    // flag is inverted because GetModelDepthRange is told whether depths are absolute; the complex
    // result serves as a plain pair of numbers.
    dialog.modelDepthRange = [this](bool fromSurface) {
        const complex r = GetModelDepthRange(appState_.model.ModelNodes, !fromSurface);
        return std::pair(r.re, r.im);
    };
    // The dialog object is kept between uses, so its depths are set anew from the slice count
    // before each showing.
    dialog.SetSliceDepths(dialog.SpinEdit3->value());
    if (dialog.exec() != QDialog::Accepted || dialog.depths().empty()) return;
    const bool threeD = dialog.CheckBox1->isChecked(), fromSurface = dialog.CheckBox2->isChecked();

    const QString folder = chooseExportFolder();
    if (folder.isEmpty()) return;
    const QString scriptFolder = exportScriptFolder(folder);
    if (scriptFolder.isEmpty()) return;
    SurferJob job;
    // The two folder fields name the same place: folder is where this program writes, scriptFolder
    // is how the script refers to it.
    job.folder = local(folder);
    job.scriptFolder = scriptFolder.toStdString();
    job.nx = dialog.SpinEdit1->value();
    job.ny = dialog.SpinEdit2->value();
    job.depths = SurferSliceOrder(dialog.depths(), threeD, fromSurface);
    // Inverted in the same way as in modelDepthRange, so the depths are read against the reference
    // in which the dialog offered them.
    job.absolute = !fromSurface;
    const int p = model.CurParam;
    const ModelSectionData& section = TModelSection2d1->data();
    // Palette and colour limits come from the section on screen, so the Surfer picture follows the
    // colours the user sees; logarithm and unit factor belong to the shown parameter.
    job.levels = MakeSurferLevels(section.Palette, {section.ColorMin, section.ColorMax}, model.ParamLogValues[p] != 0,
                                  model.ParamUnitFactor[p]);
    const SurferScriptResult r = threeD ? ScriptFence3D(job, model) : ScriptSlices2D(job, model);
    if (!r.ok) {
        prompts_->showMessage(QString::fromStdString(r.message));
        return;
    }
    // The runner gets the script under the name from exportScriptFolder, not under the local
    // folder name.
    startScriptRunner(settings_.SurferPath, "Surfer", folder, scriptFolder + "tmp.bas");
}

void TripMainForm::Drawtovoxler1Click() {
    if (appState_.mesh.XYGrid.empty()) return;
    const QString folder = chooseExportFolder();
    if (folder.isEmpty()) return;
    ExportToVoxler(QDir(folder).filePath("voxout.dat"));
}

// The folder is taken from the file name, so this also works for a caller that did not go through
// chooseExportFolder. True means the files were written, even if the runner could not be started.
bool TripMainForm::ExportToVoxler(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    // Settled before the export, so an unusable folder name stops it with nothing written.
    const QString scriptFolder = exportScriptFolder(folder);
    if (scriptFolder.isEmpty()) return false;
    const VoxlerExportResult r =
        qv::ExportToVoxler(local(fileName), scriptFolder.toStdString(), appState_.model, appState_.view3d);
    if (!r.ok) {
        prompts_->showMessage(QString::fromStdString(r.message));
        return false;
    }
    startScriptRunner(settings_.VoxlerPath, "Voxler", folder,
                      scriptFolder + QFileInfo(QString::fromStdString(r.scriptPath)).fileName());
    return true;
}

void TripMainForm::Windowspathoftheexportfolder1Click() {
    const auto answer = prompts_->askText("Windows path of the export folder",
                                          "The export folder as a Windows host reading it over a share names it "
                                          "(empty: the folder itself)",
                                          settings_.ExportWindowsPath, false);
    // No value means cancel and keeps the old setting. An empty answer is a value of its own and
    // clears the setting, so scripts name the folder itself again.
    if (!answer) return;
    const QString path = answer->trimmed();
    const std::string problem = ScriptFolderProblem(path.toStdString());
    if (!problem.empty()) {
        prompts_->showMessage(QString::fromStdString(problem));
        return;
    }
    settings_.ExportWindowsPath = path;
}

} // namespace qv
