#pragma once

// The electrode coordinate file of the mesh constructor: every electrode's plan position written
// twice (old and new), edited by the user in any editor, and read back to move the electrodes,
// the node rows of the alternative meshes, the mesh constructor's electrode records and, with
// elevations, the topography.

#include "common/no_value.h"
#include "core/mesh_state.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"
#include "export/model_files.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct SurveyLineWindow;

/// A line of the file: an electrode's old and new plan position, and its elevation or none.
struct CoordRecord {
    double xo = 0.0, yo = 0.0, xn = 0.0, yn = 0.0;
    double z = NoValue;
    bool hasZ() const { return !isNoValue(z); }
};

/// The records of a coordinate file, read by the data row rule: a line of four or five numbers is
/// a record; a line of words (the header) is none; a line of another count, or with a word where
/// a number stands, is left out, named in `notes` (passed over, the word would move an electrode
/// to the next field's value); a number past the range refuses the file, `refusal` naming its line
/// and field (no record is then read).
struct ElectrodeCoordRecords {
    std::vector<CoordRecord> records;
    std::vector<std::string> notes;
    std::string refusal;
};
ElectrodeCoordRecords ReadElectrodeCoordRecords(std::string_view text);

/// The file text: the header "xo yo xn yn z", then per electrode x, y, x, y in the long number
/// form, each followed by a blank.
std::string ElectrodeCoordsText(const SurveyState& survey);
/// `TripMainForm.ExportElectrodeCoords`: the text into `fileName` as it is named.
ModelWriteResult ExportElectrodeCoords(const std::string& fileName, const SurveyState& survey);

/// `TripMainForm.ImportElectrodeCoords` on the file's text, its records read by
/// ReadElectrodeCoordRecords (blanks, tabs or commas between the fields). Every electrode takes the
/// new position of the first record within 0.01 of its old one; so do the node rows of
/// `LineGeometry` (rows without a record are dropped) and the mesh constructor's electrode records
/// (with -z as their depth when the record has z); more than three records with z replace the
/// topography by (xn, yn, -z). The survey is then processed again (lines, elevations, plotting
/// positions, geometric factors, array codes) through `window` and `ui`.
/// False with `message` ("Not enough records in file", "Records in file doesnt match to
/// electrodes", each followed by the notes of the lines left out, or the refusal of a field) and
/// nothing changed when the records do not cover the electrodes, or when the line window was
/// cancelled. True with `message` holding the notes of lines left out, or empty.
bool ImportElectrodeCoords(std::string_view text, SurveyState& survey, MeshState& mesh, SurveyLineWindow& window,
                           SurveyUi& ui, std::string& message);

} // namespace qv
