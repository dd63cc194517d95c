#pragma once

// The reader of one or several column-header text data files (".w3d", ".w2d", "tmp.w3d") into
// the raw tables of the survey: raw rows, channels, line geometry, external points, water
// parameters and topography. The survey conditioning turns the raw rows into electrodes and
// sources afterwards.

#include "common/types.h"
#include "core/arrays.h"
#include "core/mesh_state.h"
#include "core/survey_state.h"
#include "import/text_data_format.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

/// The fields of the "2D to 3D converter" dialog that the reader fills before showing it and
/// reads back afterwards. Numbers travel as the dialog's edit texts.
struct LinePlacementDialog {
    std::string caption;            ///< the file name
    std::string line1 = "0";        ///< "Line1, m": 2-D distance of the line's start
    std::string line2 = "0";        ///< "Line2, m": 2-D distance of the line's end
    std::string x1 = "0";           ///< "X1, m"
    std::string y1 = "0";           ///< "Y1, m"
    std::string x2 = "0";           ///< "X2, m"
    std::string y2 = "0";           ///< "Y2, m"
    bool keepAsIsVisible = false;   ///< "Keep as is" shown
    bool keepAsIs = false;          ///< "Keep as is" checked: the file keeps its own coordinates
    bool useAngle = false;          ///< the angle box: the end follows from the start and the angle
    bool angleEnabled = false;      ///< the angle edit is enabled
    std::string angle = "0";        ///< "A=": direction in degrees anticlockwise from x
    std::string roundUp = "*";      ///< "RoundUP": spacing to which the start is rounded (0.5 .. 1000)
    complex xRange;                 ///< (smallest, largest) x of the file's electrodes
    int lineNumber = 0;             ///< the file's place in the list, 0 first
    arofdoubleM track;              ///< the file's geometry line x1 y1 x2 y2 ...
    arofcomplexM electrodes;        ///< distinct electrode positions (x, y or 0) for the preview
    bool hasAnchor = false;         ///< a later line: "RoundUP" snaps its start relative to `anchor`
    complex anchor;                 ///< the start of the first line as placed
};

/// The questions and windows the reader needs; the application implements them, tests fake them.
class TextDataReaderUi {
public:
    virtual ~TextDataReaderUi() = default;
    /// The "Multi-files case" window: 0 "Collect survey", 1 "Collect from 2D", 2 "Collect Res",
    /// 3 "Collect IP". The window cannot be closed without a choice.
    virtual MultiFileMode chooseMultiFileMode() = 0;
    /// Shows the "2D to 3D converter" modally; the user edits the fields in place.
    virtual void placeLine(LinePlacementDialog& dialog) = 0;
    /// A one-line input box; nothing when the user cancels.
    virtual std::optional<std::string> inputBox(const std::string& caption, const std::string& prompt,
                                                const std::string& defaultText) = 0;
    /// A plain message box.
    virtual void showMessage(const std::string& text) = 0;
    /// A question with Yes and No; true for Yes. Without a user to answer: No.
    virtual bool askYesNo(const std::string& question) {
        (void)question;
        return false;
    }
    /// Empties the two point series of the "Survey layout" preview window.
    virtual void clearLayoutPreview() {}
    /// Closes the "Survey layout" preview window.
    virtual void closeLayoutPreview() {}
};

/// The largest text data file read. A data row takes under 400 bytes with every IP window, so this
/// holds over half a million such readings; a file of short rows holds many more, and the readings
/// are bounded by MaxSurveyReadings before their rows are made.
inline constexpr std::uintmax_t MaxTextDataFileBytes = std::uintmax_t(256) << 20;
/// The largest file read that an importer converted (a file TextReadOptions::shownNames names by
/// its user's file). Its readings were counted before it was written, so it is bounded by them and
/// not by the size of a data file: the rows of the most readings a survey holds with every slot
/// filled, and the electrode and topography lists an import carries beside them. An import of a
/// million readings with IP windows writes more than a data file may hold.
inline constexpr std::uintmax_t MaxConvertedFileBytes = std::uintmax_t(4) << 30;

struct TextReadOptions {
    bool processRepeats = false;   ///< "Process repeats": equal records are averaged
    bool instrumentImport = false; ///< an instrument importer's "tmp.w3d" is being read
    /// The names messages give the files, in their order: the user's file an importer converted
    /// into each; an entry that is empty or missing: the file's own name.
    std::vector<std::string> shownNames;
};

struct TextReadResult {
    bool ok = false;
    std::string error; ///< why nothing was loaded, when !ok; empty when the user cancelled a question
    bool tooFewRecords = false; ///< !ok only because fewer than two data records were read
    /// What the user is told of readings left out on the way (values that are no number, a
    /// resistance of 0, readings of a later file that join none), and of the columns a way of
    /// combining several files does not read; on a refusal `error` says the readings too.
    std::vector<std::string> notes{};
};

/// Reads `fileNames` into `survey.RawRows`, `Channels`, `LineGeometry`, `ExternalCoords`,
/// `WaterParams`, `SignedDataAllowed`, `WaterElectrodesFlag` and `mesh.TopoPoints` (z as an
/// elevation) and sets `EngineNeedsFullInput`. The files are read into fresh tables that replace
/// the survey's only when at least two rows were read; a file that cannot be opened, a file that
/// ends inside its electrode table, more rows than a survey holds on this computer
/// (SurveyReadingLimit; counted before any is made) or fewer than two rows leave the survey as it
/// was and return the reason; so does a cancelled "Set XY shifts" box, without one.
TextReadResult ReadTextData(const std::vector<std::string>& fileNames, const TextReadOptions& options,
                            TextDataReaderUi& ui, SurveyState& survey, MeshState& mesh);

/// Moves what ReadTextData fills from a survey and mesh it read into (a reading made ahead of its
/// open, in a scratch survey) into `survey` and `mesh`, as ReadTextData would have put it there.
void TakeTextData(SurveyState& read, MeshState& readMesh, SurveyState& survey, MeshState& mesh);

} // namespace qv
