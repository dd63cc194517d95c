#pragma once

// The open pipeline every way of loading data ends in (a binary project or text data files, the
// post-load chain with the mesh set-up in the mesh constructor, the model reset and the caption)
// and the save dispatch. Plain logic on the program state; the main window supplies the windows
// through OpenPipelineUi and shows what the outcome says. No Qt.

#include "app/app_state.h"
#include "core/project_file.h"
#include "import/text_data_reader.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qv {

class MeshBoundsListener;
class MeshConstructor;
class SurveyUi;
struct SurveyLineWindow;

/// The name of every importer's hand-over file in the work folder.
inline constexpr const char* HandOverFileName = "tmp.w3d";
/// The question of the cell grouping offer; the factor and " times" follow.
inline constexpr const char* CellGroupingQuestion = "Would you like to group intermediate cells? this reduce Npar in ";

/// Follows the mesh's refusal of long electrode cells when a text survey opens anyway.
inline constexpr const char* LongElectrodeCellsKeptNote =
    "The survey is opened with this mesh, on which the forward calculation near that electrode is not "
    "reliable: build the mesh again in the mesh window before a calculation.";

/// What the pipeline needs of the windows. The project views (ProjectViews) are reset before data
/// are loaded and rebuilt after a project was read.
class OpenPipelineUi : public ProjectViews {
public:
    virtual TextDataReaderUi& readerUi() = 0;
    virtual SurveyUi& surveyUi() = 0;
    virtual SurveyLineWindow& lineWindow() = 0;
    /// Hides the "Multi-channel plot" window and the channel combo box.
    virtual void hideChannelViews() {}
    /// A Yes/No confirmation; true for Yes.
    virtual bool askYesNo(const std::string& question) = 0;
    /// The axes that take the extent of the new model at the end of an open (the 3D view); null:
    /// none.
    virtual MeshBoundsListener* meshBoundsListener() { return nullptr; }
    /// Called as an open passes from one step to the next (`step` names the coming one, `percent`
    /// of the open done). False: the user cancelled; the open stops and leaves the previous state.
    virtual bool openProgress(const std::string& step, int percent) {
        (void)step;
        (void)percent;
        return true;
    }
};

/// What the main window shows after an open.
struct OpenOutcome {
    bool loaded = false;        ///< the survey (and for a project everything) was replaced
    bool project = false;       ///< a binary project was read
    std::string message;        ///< to show in a message box; empty: none
    std::string caption;        ///< the new window caption (when loaded)
    std::string recentFile;     ///< to add to the recent files; empty: none
    bool resIpButtons = false;  ///< "Resistivity mode" and "Chargeability mode" shown
};

/// A text data file read as its open will read it, ahead of the open: a file named to the window
/// is read before the work in the window is offered for saving, and a later start's file off the
/// window's thread while the window goes on answering. The open takes the reading instead of
/// reading the file again.
struct TextReadAhead {
    std::string refusal; ///< why the open would refuse the file; empty: it may go on
    std::string file;
    TextReadOptions options;
    /// The reading may stand for the open's: it was read to the end without a question (one the
    /// open will ask, with a user to answer it, and read again with the answer).
    bool complete = false;
    std::filesystem::file_time_type modified{};      ///< the file as it was read: another one is read again
    std::uintmax_t size = 0;
    TextReadResult result;
    SurveyState survey; ///< the tables ReadTextData fills
    MeshState mesh;
};

/// Whether the refusal of a file named to the window with the reader of file type `reader` needs
/// the file read (ReadAhead): a text data file for the column-header reader. Projects and the
/// importers' files open, or say why not, as they are opened.
bool ReadsAhead(const std::string& path, int reader);

/// Reads the text data file `path` into a scratch survey as an open with `options` will, without
/// a question: a refusal that could depend on an answer (the reader asked something) is not
/// given, the open asks then. Touches no shared state: safe on any thread.
TextReadAhead ReadAhead(const std::string& path, const TextReadOptions& options);

/// `TripMainForm.OpenDataFiles`: a project when the project reader takes the first file, else text
/// data of all `files`, taken from `ahead` (consumed) when it read exactly these files with the
/// options of this open to the end and the file has not changed since. The importer hand-over file
/// is deleted after reading only when it is exactly "tmp.w3d" in `workFolder`. A failed open
/// (reader error, too few records, a refused mesh, a project whose mesh settings are refused or
/// whose mesh cannot be rebuilt, a cancelled line window) leaves the survey, mesh, model, the mesh
/// constructor and the loaded flags as they were; every failure but the cancelled window says why
/// in `message`.
OpenOutcome OpenDataFiles(const std::vector<std::string>& files, AppState& state, MeshConstructor& meshWindow,
                          OpenPipelineUi& ui, const std::string& workFolder, TextReadAhead* ahead = nullptr);

/// `TripMainForm.ReloadAfterArrayChange`: re-reads the survey from text without touching the mesh,
/// the model, the topography sign or the caption. False (nothing changed) when the reading failed.
bool ReloadAfterArrayChange(const std::vector<std::string>& files, AppState& state, OpenPipelineUi& ui);

/// Why `path`, a file of an open, is not read, found by its status before any open (see
/// openFileRefusal). A file an importer converted is named by the user's file it was converted from
/// (convertedFromName), never by its own name in the work folder, and is bounded by what an import
/// writes (MaxConvertedFileBytes), as the import counted its readings. Empty when it may be read.
std::string dataFileRefusal(const MainFormState& form, const std::string& path, const std::string& workFolder);

/// True when `path` names exactly the hand-over file "tmp.w3d" of `workFolder`.
bool isHandOverFile(const std::string& path, const std::string& workFolder);
/// The name of the user's file that `path`, a file of the open, was converted from (its entry in
/// `ConvertedFrom`, or `OpenedSourceFile` for the hand-over file); for the hand-over file of a
/// designed survey (`SyntheticData`), the name the caption gives it; empty for a file opened as it is.
std::string convertedFromName(const MainFormState& form, const std::string& path, const std::string& workFolder);

/// The model plane of direction `dir` (0 XZ, 1 YZ) under the survey's first line, where the section
/// opens: the plane of the cells that hold the line's middle electrode; 0 without a line, for the
/// XY direction or outside the mesh.
std::int32_t PlaneUnderFirstLine(const SurveyState& survey, const ModelState& model, std::int32_t dir);

/// Whether a one-line survey runs along the first node axis of its model: its electrodes spread
/// over more cells along that axis than along the second (a cross-hole pair lies on the plane
/// through both holes); on a tie, whether `grid` (the XY grid) has more nodes along it.
bool LineAlongFirstAxis(const SurveyState& survey, const ModelState& model, const ararofcomplexM& grid);

/// The caption after an open: "Quarvelin - [Synthetic data]" or "Quarvelin - [" + file name + "]",
/// the name of `openedSourceFile` when the file read was the hand-over file.
std::string openCaption(const MainFormState& form, bool handOver);

/// The name the window gives the survey it opened: "Synthetic data", else the file name (without
/// folder) of `OpenedSourceFile` when the file read was converted from it, else of `CurrentDataFile`.
std::string openedSurveyName(const MainFormState& form, bool converted);

/// "name: 344 readings loaded" (one "reading"), what the status bar says after an open.
std::string readingsLoadedText(const std::string& name, std::size_t readings);

/// The readings of every source of `survey`.
std::size_t ReadingCount(const SurveyState& survey);

/// Writers of the Save dialog, by its filter index (1-based).
enum class SaveKind { Project = 1, ProjectWithCalculated = 2, Observed = 3, Calculated = 4, ModelNodes = 5, ShownPlaneNodes = 6 };

struct SaveOutcome {
    bool saved = false;
    std::string writtenPath; ///< the file written
    std::string caption;     ///< the new caption; empty: unchanged
    std::string message;     ///< why nothing was written
};

/// The Save dialog's writer for `kind` on `fileName`. Projects and text data go to the name with the
/// extension ".w3d"; the caption after a plain project save names the file written. The mesh constructor's settings vector goes into the project.
/// A `zipped` project is written compressed under the extension ".ww3d". The model's nodes go to
/// the name with the extension ".dat", the shown plane's to the name as given.
SaveOutcome SaveDataFile(SaveKind kind, const std::string& fileName, AppState& state, const MeshConstructor& meshWindow,
                         bool zipped = false);

} // namespace qv
