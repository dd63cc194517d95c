// Files of the main window: the command-line project, the recent-files menu, later starts of the
// program handing over their file, the open pipeline with the mesh constructor, and the Open, Save
// and Edit file commands.
#include "app/ui/main_window.h"

#include "platform/file_names.h"
#include "app/hand_over_reads.h"
#include "app/model_results.h"
#include "app/open_filters.h"
#include "app/open_pipeline.h"
#include "app/reader_choice.h"
#include "app/single_instance.h"
#include "app/text_editor.h"
#include "app/ui/file_menu_opens.h"
#include "app/ui/pipeline_ui.h"
#include "app/ui/user_prompts.h"
#include "charts/ui/floating_section_window.h"
#include "core/channels.h"
#include "enginelink/work_folder.h"
#include "meshui/mesh_constructor.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "survey/ui/array_designer_window.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

namespace qv {

namespace {

/// Keeps the last survey's misfit plot out of the way while an open runs: it stays on top of other
/// windows and would cover the open's questions and modal windows (their buttons among them). It
/// comes back unless the open replaced the survey it belongs to.
class MisfitPlotAside {
public:
    explicit MisfitPlotAside(QWidget* plot) : plot_(plot && plot->isVisible() ? plot : nullptr) {
        if (plot_) plot_->hide();
    }
    ~MisfitPlotAside() {
        if (plot_ && !replaced_) plot_->show();
    }
    MisfitPlotAside(const MisfitPlotAside&) = delete;
    MisfitPlotAside& operator=(const MisfitPlotAside&) = delete;
    void surveyReplaced(bool replaced) { replaced_ = replaced; }

private:
    QWidget* plot_;
    bool replaced_ = false;
};

// Filters of the Save dialog, in the order of SaveKind.
const QStringList SaveFilters = {"Project file [*.w3d] (*.w3d)", "Project with calculated [*.w3d] (*.w3d)",
                                 "Observed[*.w3d] (*.w3d)", "Calculated data [*.w3d] (*.w3d)",
                                 "XYZV [*.dat] (*.dat)", "XYZ [*.dat] (*.dat)"};

/// The file types whose reader reads one file (the others read all chosen files themselves).
bool readsOneFile(int reader) {
    return findOpenFilter(reader) && reader != openfilter::Quarvelin && reader != openfilter::Res2d &&
           reader != openfilter::Smartem;
}

// The model's node files are ".dat"; every other type is written as ".w3d".
QString defaultSuffix(const QString& filter) { return filter.endsWith("(*.dat)") ? "dat" : "w3d"; }

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(nativeFileName(s));
    return out;
}

} // namespace

void TripMainForm::createMeshConstructor() {
    meshConstructor_ = std::make_unique<MeshConstructor>(appState_.mesh, appState_.survey);
    mshfrm_ = std::make_unique<Tmshfrm>(*meshConstructor_, this);
    mshfrm_->onMousePosition = [this](const QString& text) { statusBar()->showMessage(text); };
    connect(mshfrm_.get(), &Tmshfrm::meshChanged, this, &TripMainForm::MarkProjectChanged);
    pipelineUi_ = std::make_unique<MainWindowPipelineUi>(*prompts_, this);
    pipelineUi_->onResetProjectViews = [this] { ResetProjectViews(); };
    pipelineUi_->onRebuildAfterLoad = [this](const ProjectLoadInfo&) { afterProjectRead(); };

    openDialog = [this](int& filterIndex) {
        QFileDialog dialog(this, "Open data");
        dialog.setObjectName("OpenDialog1");
        dialog.setFileMode(QFileDialog::ExistingFiles);
        QStringList names;
        for (const OpenFilter& f : OpenFilters()) names << QString::fromStdString(openFilterText(f));
        dialog.setNameFilters(names);
        const OpenFilter* chosen = findOpenFilter(filterIndex);
        dialog.selectNameFilter(QString::fromStdString(openFilterText(chosen ? *chosen : OpenFilters().front())));
        if (dialog.exec() != QDialog::Accepted) return QStringList();
        const qsizetype picked = names.indexOf(dialog.selectedNameFilter());
        filterIndex = OpenFilters()[picked < 0 ? 0 : static_cast<std::size_t>(picked)].index;
        return dialog.selectedFiles();
    };
    saveDialog = [this](int& filterIndex) {
        // A project and the observed data hold every channel; the other types the shown one.
        const QString channel = shownChannelText();
        QFileDialog dialog(this, channel.isEmpty() ? QString("Save data")
                                                   : "Save data - calculated data, XYZV and XYZ hold " + channel);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters(SaveFilters);
        dialog.selectNameFilter(SaveFilters.value(filterIndex - 1, SaveFilters.first()));
        dialog.setDefaultSuffix(defaultSuffix(dialog.selectedNameFilter()));
        connect(&dialog, &QFileDialog::filterSelected, &dialog,
                [&dialog](const QString& filter) { dialog.setDefaultSuffix(defaultSuffix(filter)); });
        SaveDialog1Show(dialog);
        const bool accepted = dialog.exec() == QDialog::Accepted;
        SaveDialog1Close(dialog);
        if (!accepted) return QString();
        filterIndex = SaveFilters.indexOf(dialog.selectedNameFilter()) + 1;
        return dialog.selectedFiles().value(0);
    };
}

// The open pipeline has rebuilt the mesh of an old file before this runs.
void TripMainForm::afterProjectRead() {
    survfrm_->applySettings(appState_.project.Designer);
    apply3DViewSettings();
    restoreSectionBackground();
    reloadViewBackgrounds();
}

void TripMainForm::Timer1Timer() { openCommandLineFile(options_.commandLineFile); }

void TripMainForm::checkHandOver(const QString& file, std::function<void(const QString& refusal)> verdict) {
    const std::string path = nativeFileName(file);
    if (const std::string why = commandLineRefusal(path); !why.empty()) return verdict(QString::fromStdString(why));
    auto told = [verdict = std::move(verdict)](const std::string& refusal) { verdict(QString::fromStdString(refusal)); };
    // An importer's file is tried by the importers of its ending, which find its type or say why
    // none takes it: the later start must not hear that a file was taken that the window refuses.
    if (ChosenByImporters(path))
        return handOverReads_->choose(path, settings_.FilterIndex, appState_.form.ProcessRepeats,
                                      workFolderPath().toStdString(), std::move(told));
    if (!ReadsAhead(path, chooseReader(file).reader)) return told({});
    handOverReads_->read(path, TextReadOptions{appState_.form.ProcessRepeats, appState_.form.InstrumentImport, {}},
                         std::move(told));
}

void TripMainForm::openCommandLineFile(const QString& file) {
    if (file.isEmpty()) return;
    // A project named on the command line heads the recent files even when it did not open, so
    // that it can be tried again from there.
    const QString suffix = QFileInfo(file).suffix().toLower();
    const bool listed = suffix == "w3d" || suffix == "ww3d";
    const auto refuse = [&](const QString& refusal) {
        noteRefusal(QString("%1 was refused: %2").arg(shownClientText(shownFileName(file)), refusal));
    };
    const std::string path = nativeFileName(file);
    // A later start's file was read while it waited; taken whether or not it is still needed.
    std::unique_ptr<TextReadAhead> ahead = handOverReads_->take(path);
    // What is no file to read is not listed either.
    if (const std::string why = commandLineRefusal(path); !why.empty()) return refuse(QString::fromStdString(why));
    // Read (or tried by the importers of its ending) as the open will read it before the work in
    // the window is offered for saving, so that a file that cannot be opened costs no question;
    // the open takes that reading.
    ReaderChoice choice = chooseReader(file);
    if (!ReadsAhead(path, choice.reader))
        ahead.reset();
    else if (!ahead)
        ahead = std::make_unique<TextReadAhead>(
            ReadAhead(path, TextReadOptions{appState_.form.ProcessRepeats, appState_.form.InstrumentImport, {}}));
    if (!choice.refusal.empty()) {
        refuse(QString::fromStdString(choice.refusal));
    } else if (ahead && !ahead->refusal.empty()) {
        refuse(QString::fromStdString(ahead->refusal));
    } else {
        readAhead_ = ahead.get();
        const auto taken = qScopeGuard([this] { readAhead_ = nullptr; });
        openChosen({file}, choice);
    }
    if (listed) fileMenuOpens_->AddFile(file);
}

ReaderChoice TripMainForm::chooseReader(const QString& file) {
    const std::string path = nativeFileName(file);
    // Taken whether or not it still holds.
    std::optional<ReaderChoice> handed = handOverReads_->takeChoice(path);
    if (handed && ChoiceStillHolds(*handed, path)) return std::move(*handed);
    ReaderChoice choice = ChooseReader(path, settings_.FilterIndex);
    CheckConversion(choice, appState_.form.ProcessRepeats, workFolderPath().toStdString());
    return choice;
}

bool TripMainForm::openChosen(const QStringList& files, ReaderChoice& choice) {
    chosenReader_ = &choice;
    const auto taken = qScopeGuard([this] { chosenReader_ = nullptr; });
    return openWithReader(files, choice.reader);
}

// Later starts may name file after file, each refused on its own: a box each would pile up boxes
// to click away (or hide all but the first behind the window), so one box says them all.
void TripMainForm::noteRefusal(const QString& message) {
    constexpr qsizetype MaxListed = 6;
    showOpenSurveyStatus();
    if (!prompts_->noteShown()) refusalsShown_.clear();
    refusalsShown_ << message;
    QStringList listed = refusalsShown_;
    if (listed.size() > MaxListed) {
        listed = refusalsShown_.first(MaxListed - 1);
        listed << QString("%1 more were refused, the last: %2").arg(refusalsShown_.size() - listed.size()).arg(message);
    }
    prompts_->showNote(listed.join("\n\n"));
}

void TripMainForm::OnOtherInstanceStarted(const QString& file) {
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    if (file.isEmpty()) return;
    handedOverFiles_ << file;
    openHandedOverFiles();
}

// A later start knocks whenever it is started, also from inside a question of an open or during a
// calculation, whose event loops deliver its message: opening its file there would take the survey
// from under the work in progress, so the file waits its turn.
bool TripMainForm::FreeForHandOver() const {
    return openDepth_ == 0 && !CalculationRunning() && !timeLapseRunning_ && !QApplication::activeModalWidget();
}

void TripMainForm::openHandedOverFiles() {
    while (!handedOverFiles_.isEmpty()) {
        if (!FreeForHandOver()) {
            if (!handOverTimer_) {
                handOverTimer_ = new QTimer(this);
                handOverTimer_->setInterval(100);
                connect(handOverTimer_, &QTimer::timeout, this, &TripMainForm::openHandedOverFiles);
            }
            handOverTimer_->start();
            return;
        }
        openCommandLineFile(handedOverFiles_.takeFirst());
    }
    if (handOverTimer_) handOverTimer_->stop();
}

// A refused or abandoned open leaves the survey before it open, and the status bar names that one:
// what a refusal says is in its message, which names the refused file.
void TripMainForm::showOpenSurveyStatus() {
    if (openSurveyStatus_.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(openSurveyStatus_);
}

// A recent file is read by the type that reads it, as on the command line.
void TripMainForm::FileMenuOpens1Action(const QString& file) {
    ReaderChoice choice = chooseReader(file);
    if (!choice.refusal.empty()) {
        showImportRefusal(QString::fromStdString(choice.refusal));
        return;
    }
    if (choice.reader == 0) {
        OpenDataFiles({file});
        return;
    }
    openChosen({file}, choice);
}

bool TripMainForm::refuseUnreadable(const QStringList& files, int reader) {
    for (const QString& file : files) {
        const std::string why = openFileRefusal(nativeFileName(file), reader);
        if (why.empty()) continue;
        showImportRefusal(QString::fromStdString(why));
        return true;
    }
    return false;
}

bool TripMainForm::OpenDataFiles(const QStringList& files) {
    // What cannot be read is refused before the work in the window is offered for saving; a file an
    // importer converted goes by the name of the user's file.
    for (const QString& file : files)
        if (const std::string why = dataFileRefusal(appState_.form, nativeFileName(file), workFolderPath().toStdString());
            !why.empty())
            return showImportRefusal(QString::fromStdString(why));
    ++openDepth_;
    const auto openDone = qScopeGuard([this] { --openDepth_; });
    // Every open replaces the work in the window, so unsaved work is offered for saving first
    // (unless the command that led here asked already, before the file's own questions).
    if (!saveQuestionAnswered_ && !AskSaveChanges()) return false;
    MisfitPlotAside plot(rmsiter());
    const OpenOutcome out =
        qv::OpenDataFiles(toStd(files), appState_, *meshConstructor_, *pipelineUi_, workFolderPath().toStdString(), readAhead_);
    pipelineUi_->endProgress();
    const QString message = QString::fromStdString(out.message);
    plot.surveyReplaced(out.loaded);
    if (!out.loaded) {
        if (!message.isEmpty()) return showImportRefusal(message);
        showOpenSurveyStatus();
        return false;
    }
    if (!message.isEmpty()) prompts_->showMessage(message);
    // A file converted into the work folder is named after its source and stays out of Recent.
    const bool converted = !files.isEmpty() && inWorkFolder(files.first());
    setWindowTitle(QString::fromStdString(converted ? openCaption(appState_.form, true) : out.caption));
    // The left of the status bar names the survey now open, not one opened before it; what the open
    // had to say stays there instead.
    openSurveyStatus_ = QString::fromStdString(
        readingsLoadedText(openedSurveyName(appState_.form, converted), ReadingCount(appState_.survey)));
    statusBar()->showMessage(message.isEmpty() ? openSurveyStatus_ : message);
    if (!out.recentFile.empty() && !converted) fileMenuOpens_->AddFile(fileNameFromNative(out.recentFile));
    N2Dmode1->setChecked(appState_.project.TwoDMode);
    Options1->setEnabled(true);
    Buffer1->setEnabled(true);
    RestoreViewSettings();
    showParameterAndPlane();
    Draw3DModel();
    showOpenedData(out.project);
    updateParameterButtons();
    // A project opened is the saved work; a survey read from data files and its new mesh are not
    // saved anywhere yet.
    if (out.project)
        MarkProjectSaved();
    else
        MarkProjectChanged();
    return true;
}

void TripMainForm::SpeedButton2Click() {
    int filterIndex = findOpenFilter(settings_.FilterIndex) ? settings_.FilterIndex : openfilter::Quarvelin;
    QStringList files = openDialog(filterIndex);
    if (files.isEmpty()) return;
    settings_.FilterIndex = filterIndex;
    for (QString& file : files) {
        const std::optional<QString> named = fileChosenAs(file, "Open data");
        if (!named) return;
        file = *named;
    }
    // A named pipe, a device or a folder exists: openWithReader says what it is.
    if (!fileExists(files.first())) {
        prompts_->showMessage("filename contains incorrect symbols");
        return;
    }
    // A project chosen under another file type is opened as the project it is: that type's reader
    // would only say that the bytes are no text. A file of an ending the chosen type does not take
    // (a Syscal export under "Quarvelin files") is read by the type of its ending that reads it, as
    // on the command line: the chosen type's reader would blame the data. A name no type takes is
    // the chosen one's.
    const std::string first = nativeFileName(files.first());
    const std::vector<int> types = openFiltersForFile(first);
    if (std::find(types.begin(), types.end(), filterIndex) != types.end() && !looksLikeProjectFile(first)) {
        openWithReader(files, filterIndex);
        return;
    }
    ReaderChoice choice = chooseReader(files.first());
    if (!choice.refusal.empty()) {
        showImportRefusal(QString::fromStdString(choice.refusal));
        return;
    }
    if (choice.reader == 0) choice.reader = filterIndex;
    openChosen(files, choice);
}

bool TripMainForm::openWithReader(const QStringList& files, int reader) {
    if (refuseUnreadable(files, reader)) return false;
    if (!askSaveBeforeOpen()) return false;
    const auto asked = qScopeGuard([this] { saveQuestionAnswered_ = false; });
    appState_.form.OpenedSourceFile = nativeFileName(files.first());
    // Out of the way already while an importer asks its questions.
    MisfitPlotAside plot(rmsiter());
    bool loaded = false;
    if (readsOneFile(reader)) {
        // Several files are each converted, then read together as several files of this program
        // are: a time-lapse pair or the lines of a 3D survey, as the user answers.
        loaded = files.size() > 1 ? ImportInstrumentFiles(files, reader) : importAndOpen(files.first(), reader);
    } else {
        switch (reader) {
        case openfilter::Res2d: loaded = OpenLineFiles(files); break;
        case openfilter::Smartem: loaded = ImportSmartemFiles(files); break;
        default: loaded = OpenDataFiles(files); break;
        }
    }
    plot.surveyReplaced(loaded);
    appState_.survey.SourceReceiverLists.clear();
    // What the open left in the status bar (the mesh window's pointer, a file converted before
    // another was refused) is no survey's.
    if (!loaded) showOpenSurveyStatus();
    return loaded;
}

bool TripMainForm::SpeedButton3Click(int filterIndex) {
    if (appState_.mesh.XYGrid.empty()) return false;
    if (filterIndex > 0) saveFilterIndex_ = filterIndex;
    int chosen = saveFilterIndex_;
    const QString shown = saveDialog(chosen);
    if (shown.isEmpty()) return false;
    const std::optional<QString> name = fileChosenAs(shown, "Save data", FileUse::Write);
    if (!name) return false;
    if (chosen >= 1 && chosen <= static_cast<int>(SaveFilters.size())) saveFilterIndex_ = chosen;
    // A result no longer standing must not be saved as the model's.
    ReconcileResults();
    if (!appState_.survey.Channels.empty())
        StoreChannel(appState_.survey, appState_.model, appState_.form.CurrentChannel);
    const auto kind = static_cast<SaveKind>(saveFilterIndex_);
    appState_.project.Designer = survfrm_->settings();
    store3DViewSettings();
    storeDataViews();
    SaveViewSettings();
    const SaveOutcome out = SaveDataFile(kind, nativeFileName(*name), appState_, *meshConstructor_, saveZipped_);
    if (!out.saved) {
        prompts_->showMessage(QString::fromStdString(out.message));
        return false;
    }
    if (!out.caption.empty()) setWindowTitle(QString::fromStdString(out.caption));
    // The file pairs line by line with the observed save all the same, but it must not pass for a fit.
    if (kind == SaveKind::Calculated && !LoadedCalculated(appState_.survey))
        prompts_->showMessage(QString("No value is calculated for the model shown: %1 holds every reading with \"*\" in "
                                      "place of its value. Run the forward problem or an inversion first.")
                                  .arg(QFileInfo(QString::fromStdString(out.writtenPath)).fileName()));
    if (kind == SaveKind::Project || kind == SaveKind::ProjectWithCalculated) MarkProjectSaved();
    return true;
}

std::optional<QString> TripMainForm::fileChosenAs(const QString& shown, const QString& title, FileUse use) {
    return fileMeantBy(
        shown, [&](const QString& question, const QStringList& files) { return prompts_->askChoice(title, question, files); },
        use);
}

// A text editor by name, never the desktop's program for the file's type: for a project that is
// this program itself, which would reopen the file instead of showing its text.
void TripMainForm::Editfile1Click() {
    const QString file = absoluteFileName(fileNameFromNative(appState_.form.CurrentDataFile));
    if (!isRegularFile(file)) return;
    const QFileInfo info(file);
    // A program is started with text for its arguments: a byte that is no text would reach it as
    // U+FFFD and the editor would open another file or none.
    if (!isTextFileName(file)) {
        prompts_->showMessage(shownFileName(info.fileName()) +
                              " cannot be given to a text editor: its name holds bytes that are no text");
        return;
    }
    QString error;
    switch (TextFileKind(file, &error)) {
    case FileKind::Unreadable:
        prompts_->showMessage(info.fileName() + " cannot be read: " + error);
        return;
    case FileKind::Binary:
        prompts_->showMessage(info.fileName() + " is not a text file");
        return;
    case FileKind::Text:
        break;
    }
    const std::optional<ProgramCommand> editor = TextEditorCommand(file);
    if (!editor) {
        prompts_->showMessage("No text editor found: choose a default program for plain text or set VISUAL or EDITOR");
        return;
    }
    QProcess process;
    process.setProgram(editor->program);
    process.setArguments(editor->arguments);
    if (!process.startDetached())
        prompts_->showMessage("The text editor " + editor->program + " could not be started");
}

} // namespace qv
