#pragma once

// The electrode coordinate file of the mesh constructor: every electrode's plan position written
// twice (old and new), edited by the user in any editor, and read back to move the electrodes,
// the node rows of the alternative meshes, the mesh constructor's electrode records and, with
// elevations, the topography.

#include "core/mesh_state.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"
#include "export/model_files.h"

#include <string>
#include <string_view>

namespace qv {

struct SurveyLineWindow;

/// The file text: the header "xo yo xn yn z", then per electrode x, y, x, y in the long number
/// form, each followed by a blank.
std::string ElectrodeCoordsText(const SurveyState& survey);
/// `TripMainForm.ExportElectrodeCoords`: the text into `fileName` as it is named.
ModelWriteResult ExportElectrodeCoords(const std::string& fileName, const SurveyState& survey);

/// `TripMainForm.ImportElectrodeCoords` on the file's text. Lines of at least four numbers
/// (blanks, tabs or commas between them) are records xo yo xn yn [z]. Every electrode takes the
/// new position of the first record within 0.01 of its old one; so do the node rows of
/// `LineGeometry` (rows without a record are dropped) and the mesh constructor's electrode records
/// (with -z as their depth when the record has z); more than three records with z replace the
/// topography by (xn, yn, -z). The survey is then processed again (lines, elevations, plotting
/// positions, geometric factors, array codes) through `window` and `ui`.
/// False with `message` ("Not enough records in file", "Records in file doesnt match to
/// electrodes") and nothing changed when the records do not cover the electrodes, or when the
/// line window was cancelled.
bool ImportElectrodeCoords(std::string_view text, SurveyState& survey, MeshState& mesh, SurveyLineWindow& window,
                           SurveyUi& ui, std::string& message);

} // namespace qv
