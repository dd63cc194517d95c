// Readers of other programs' and instruments' files on the main window: each reads its file,
// converts it with its importer and opens the result through the work folder; several files of one
// type are each converted, then opened together. The converted text is written only when the
// importer accepted the file, so a refused file changes neither the survey nor the work folder.
#include "app/ui/main_window.h"

#include "app/open_filters.h"
#include "app/open_pipeline.h"
#include "app/reader_choice.h"
#include "app/ui/user_prompts.h"
#include "common/atomic_file.h"
#include "import/smartem_importer.h"
#include "import/sheets/sheet_reader.h"
#include "import/ui/imported_data_window.h"

#include <QScopeGuard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStatusBar>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <stdexcept>

namespace qv {

namespace {

/// The importers' questions as the main window's prompts.
class PromptsImporterUi : public ImporterUi {
public:
    explicit PromptsImporterUi(UserPrompts& prompts) : prompts_(prompts) {}
    bool askYesNo(const std::string& question) override {
        return prompts_.askYesNo(QString::fromStdString(question));
    }
    std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                        const std::string& defaultText) override {
        const auto answer = prompts_.askText(QString::fromStdString(caption), QString::fromStdString(prompt),
                                             QString::fromStdString(defaultText), false);
        if (!answer) return std::nullopt;
        return answer->toStdString();
    }

private:
    UserPrompts& prompts_; // borrowed
};

/// Removes the files a reader's conversion wrote into the work folder (named after their sources).
void removeFiles(const QStringList& files) {
    for (const QString& file : files) {
        std::error_code ignored;
        std::filesystem::remove(nativeFileName(file), ignored);
    }
}

std::string fileNameOf(const QString& file) { return shownBaseName(file).toStdString(); }

/// Runs an importer on a file for the user. An importer is a function of the bytes it is given,
/// so whatever it throws (memory running out on a file whose counts ask for more than it holds, a
/// fault met inside the reader) has changed nothing yet: the file is refused with a message naming
/// it, and the survey open before stays.
template <class Importer>
ImportResult guardedImport(const QString& file, Importer&& import) {
    ImportResult result;
    const std::string why = ReaderFailure([&] { result = import(); });
    return why.empty() ? result : refuseImport(fileNameOf(file), why);
}

/// ", 5 readings without a value left out", or nothing when the importer left none out.
QString leftOutText(const ImportResult& result) {
    if (result.leftOutReadings <= 0) return {};
    return QString(", %1 %2 without a value left out")
        .arg(result.leftOutReadings)
        .arg(result.leftOutReadings == 1 ? "reading" : "readings");
}

/// "name: 924 readings loaded (2 of the 926 data rows left out), 5 readings without a value left
/// out, 3 lines skipped" for the status bar: the survey may leave rows of the converted file out
/// (coinciding electrodes, the data filter), and the count says what the survey holds; the
/// readings the importer left out for want of a value are counted apart, as its note names them.
QString importStatus(const ImportResult& result, const QString& name, std::size_t loaded) {
    QString status = QString::fromStdString(readingsLoadedText(shownFileName(name).toStdString(), loaded));
    const auto rows = static_cast<std::size_t>(std::max(result.records, 0));
    if (rows > loaded) status += QString(" (%1 of the %2 data rows left out)").arg(rows - loaded).arg(rows);
    status += leftOutText(result);
    if (result.skippedLines > 0) status += QString(", %1 lines skipped").arg(result.skippedLines);
    return status;
}

/// "name: 344 data rows converted, 2 lines skipped": a line file converted for the reader, which
/// loads it with the other lines.
QString conversionStatus(const ImportResult& result, const QString& name) {
    QString status = QString("%1: %2 data rows converted").arg(shownFileName(name)).arg(result.records);
    status += leftOutText(result);
    if (result.skippedLines > 0) status += QString(", %1 lines skipped").arg(result.skippedLines);
    return status;
}

} // namespace

bool TripMainForm::inWorkFolder(const QString& path) const {
    const QString folder = workFolderPath();
    if (folder.isEmpty()) return false;
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath() == QFileInfo(folder).canonicalFilePath();
}

bool TripMainForm::showImportRefusal(const QString& message) {
    prompts_->showMessage(message);
    showOpenSurveyStatus();
    return false;
}

bool TripMainForm::writeIntoWorkFolder(const QString& path, const std::string& text, const QString& source) {
    std::string error;
    if (!workFolderPath().isEmpty() && writeTextAtomically(nativeFileName(path), text, &error)) return true;
    // The write's error names the file it wrote, one the user never chose.
    const QString reason = QString::fromStdString(writeErrorReason(error));
    const QString folder = workFolderPath().isEmpty() ? QString() : " " + workFolderPath();
    return showImportRefusal("The data converted from " + shownFileName(QFileInfo(source).fileName()) +
                             " cannot be written into the work folder" + folder +
                             (reason.isEmpty() ? QString(".") : ": " + reason + "."));
}

bool TripMainForm::readImportFile(const QString& file, std::vector<std::uint8_t>& bytes) {
    if (std::string why = ReadImportBytes(nativeFileName(file), bytes); !why.empty())
        return showImportRefusal(QString::fromStdString(why));
    return true;
}

void TripMainForm::showImportNotes(const ImportResult& result, const QString& fileName) {
    QString text;
    for (const std::string& note : result.notes) text += QString::fromStdString(note) + "\n";
    // Of several files read together, each one's notes say whose they are.
    if (!text.isEmpty() && !fileName.isEmpty()) text = shownFileName(fileName) + ":\n" + text;
    if (!text.isEmpty()) prompts_->showMessage(text.trimmed());
}

bool TripMainForm::openImported(const ImportResult& result, const QString& file, bool instrument,
                                const char* instrumentName) {
    if (result.cancelled) return false;
    if (!result.converted()) return showImportRefusal(QString::fromStdString(result.error));
    showImportNotes(result);
    const QString handOver = handOverFilePath();
    if (!writeIntoWorkFolder(handOver, result.text, file)) return false;
    appState_.form.InstrumentImport = instrument;
    // The open's messages name the user's file, not the hand-over.
    appState_.form.OpenedSourceFile = nativeFileName(file);
    const bool loaded = OpenDataFiles({handOver});
    appState_.form.InstrumentImport = false;
    // The pipeline deletes the hand-over file after a load; a failed load leaves nothing behind either.
    QFile::remove(handOver);
    if (!loaded) return false;
    if (instrumentName) appState_.survey.ProjectTexts[6] = instrumentName;
    openSurveyStatus_ = importStatus(result, QFileInfo(file).fileName(), ReadingCount(appState_.survey));
    statusBar()->showMessage(openSurveyStatus_);
    return true;
}

QString TripMainForm::writeConverted(const ImportResult& result, const QString& file, const QString& suffix,
                                     bool nameFileInNotes) {
    if (!result.converted()) {
        if (!result.cancelled) showImportRefusal(QString::fromStdString(result.error));
        return {};
    }
    showImportNotes(result, nameFileInNotes ? QFileInfo(file).fileName() : QString());
    const QDir folder(workFolderPath());
    // The name keeps the source's stem (the reader names channels after it) and the ending of the
    // reader's rules (".w2d" those of 2-D lines); two sources of one stem get two files.
    const QString stem = QFileInfo(file).completeBaseName();
    QString target = folder.filePath(stem + "." + suffix);
    for (int k = 2; fileExists(target); ++k) target = folder.filePath(QString("%1_%2.%3").arg(stem).arg(k).arg(suffix));
    if (!writeIntoWorkFolder(target, result.text, file)) return {};
    statusBar()->showMessage(conversionStatus(result, QFileInfo(file).fileName()));
    return target;
}

std::optional<ImportResult> TripMainForm::convertInstrumentFile(const QString& file, int reader) {
    const std::string name = nativeFileName(file);
    // The file was tried already to find its type, and converted without a question.
    if (chosenReader_)
        if (std::optional<ImportResult> converted = TakeConversion(*chosenReader_, name, reader)) return converted;
    std::vector<std::uint8_t> bytes;
    if (!readImportFile(file, bytes)) return std::nullopt;
    PromptsImporterUi ui(*prompts_);
    return ImportWithReader(reader, bytes, name, ui);
}

bool TripMainForm::importAndOpen(const QString& file, int reader) {
    const std::optional<ImportResult> result = convertInstrumentFile(file, reader);
    if (!result) return false;
    const ConvertedKind kind = ConvertedKindOf(reader);
    return openImported(*result, file, kind.instrument, kind.name);
}

bool TripMainForm::ImportSyscalFile(const QString& file) { return importAndOpen(file, openfilter::Syscal); }
bool TripMainForm::OpenLipman(const QString& file) { return importAndOpen(file, openfilter::Lgm); }
bool TripMainForm::ImportRes3dinvFile(const QString& file) { return importAndOpen(file, openfilter::Res3dinv); }
bool TripMainForm::ImportGeosoftFile(const QString& file) { return importAndOpen(file, openfilter::Geosoft); }
bool TripMainForm::ImportAbemFile(const QString& file) { return importAndOpen(file, openfilter::Abem); }
bool TripMainForm::ImportAgiFile(const QString& file) { return importAndOpen(file, openfilter::Agi); }
bool TripMainForm::ImportGddFile(const QString& file) { return importAndOpen(file, openfilter::Gdd); }
bool TripMainForm::ImportSkalaFile(const QString& file) { return importAndOpen(file, openfilter::Skala); }
bool TripMainForm::ImportErtlabFile(const QString& file) { return importAndOpen(file, openfilter::Ertlab); }
bool TripMainForm::ImportGfInstrumentsFile(const QString& file) { return importAndOpen(file, openfilter::GfInstruments); }

bool TripMainForm::ImportInstrumentFiles(const QStringList& files, int reader) {
    QStringList converted;
    const auto removeConverted = qScopeGuard([this, &converted] {
        removeFiles(converted);
        appState_.form.ConvertedFrom.clear();
    });
    for (const QString& file : files) {
        const std::optional<ImportResult> result = convertInstrumentFile(file, reader);
        // A refused file stops the whole open, as for the line files: half a time-lapse pair or
        // one line missing from a survey is not what was chosen.
        if (!result) return false;
        const QString path = writeConverted(*result, file, "w3d", true);
        if (path.isEmpty()) return false;
        converted << path;
        appState_.form.ConvertedFrom.emplace_back(nativeFileName(path), nativeFileName(file));
    }
    const ConvertedKind kind = ConvertedKindOf(reader);
    appState_.form.InstrumentImport = kind.instrument;
    const bool loaded = OpenDataFiles(converted);
    appState_.form.InstrumentImport = false;
    if (loaded && kind.name) appState_.survey.ProjectTexts[6] = kind.name;
    return loaded;
}

QString TripMainForm::ConvertUrfToW2d(const QString& file) {
    const std::optional<ImportResult> result = convertInstrumentFile(file, openfilter::Res2d);
    return result ? writeConverted(*result, file) : QString();
}

bool TripMainForm::ImportSmartemFiles(const QStringList& files) {
    if (files.isEmpty()) return false;
    std::vector<std::vector<std::uint8_t>> contents(static_cast<std::size_t>(files.size()));
    std::vector<ImportFile> inputs;
    for (qsizetype k = 0; k < files.size(); ++k) {
        auto& bytes = contents[static_cast<std::size_t>(k)];
        if (!readImportFile(files[k], bytes)) return false;
        inputs.push_back({bytes, nativeFileName(files[k])});
    }
    PromptsImporterUi ui(*prompts_);
    const ImportResult result = guardedImport(files.first(), [&] { return ImportSmartem(inputs, ui); });
    return openImported(result, files.first(), true, nullptr);
}

// The 2-D type's importer takes a URF or a Res2dinv file by its ending.
QString TripMainForm::OpenRes2dInvDataFile(const QString& file) { return ConvertUrfToW2d(file); }

bool TripMainForm::Datatextexcel1Click() {
    const QString shown = importTableDialog ? importTableDialog()
                                            : QFileDialog::getOpenFileName(this, "Import text/excel", QString(),
                                                                           "Import files (*.xls *.xlsx *.txt *.dat *.csv)");
    if (shown.isEmpty()) return false;
    const std::optional<QString> named = fileChosenAs(shown, "Import text/excel");
    if (!named) return false;
    const QString& file = *named;
    // Before the work in the window is offered for saving: the table reader refuses it as well.
    if (std::string why = fileReadRefusal(nativeFileName(file), MaxImportFileBytes); !why.empty())
        return showImportRefusal(QString::fromStdString(importRefusal(fileNameOf(file), why)));
    if (!askSaveBeforeOpen()) return false;
    const auto asked = qScopeGuard([this] { saveQuestionAnswered_ = false; });
    TableLoad load;
    const ImportResult failed = guardedImport(file, [&] {
        load = LoadTableFile(nativeFileName(file));
        return ImportResult{};
    });
    if (!failed.error.empty()) return showImportRefusal(QString::fromStdString(failed.error));
    if (!load.loaded()) return showImportRefusal(QString::fromStdString(load.error));
    Texpdfrm form(this);
    form.showMessage = [this](const QString& text) { prompts_->showMessage(text); };
    form.setTable(load.table, nativeFileName(file), load.fieldsShift);
    if (form.exec() != QDialog::Accepted) return false;
    PromptsImporterUi ui(*prompts_);
    const ImportResult result = guardedImport(file, [&] { return form.WriteDataFile(ui); });
    // The caption names the table the survey came from.
    if (result.converted()) appState_.form.OpenedSourceFile = nativeFileName(file);
    return openImported(result, file, false, nullptr);
}

bool TripMainForm::OpenLineFiles(const QStringList& files) {
    QStringList opened;
    QStringList converted;
    // The open's messages name the user's files, not what they were converted into.
    const auto removeConverted = qScopeGuard([this, &converted] {
        removeFiles(converted);
        appState_.form.ConvertedFrom.clear();
    });
    for (const QString& file : files) {
        const QString suffix = QFileInfo(file).suffix().toLower();
        QString path = file;
        if (suffix.contains("urf"))
            path = ConvertUrfToW2d(file);
        else if (suffix.contains("dat"))
            path = OpenRes2dInvDataFile(file);
        if (path.isEmpty()) return false;
        if (path != file) {
            converted << path;
            appState_.form.ConvertedFrom.emplace_back(nativeFileName(path), nativeFileName(file));
        }
        opened << path;
    }
    return OpenDataFiles(opened);
}

} // namespace qv
