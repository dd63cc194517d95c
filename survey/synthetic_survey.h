#pragma once

// The synthetic surveys of the two designers: the file "tmp.w3d" (or a chosen ".w3d") in the
// column-header text data format that the main window loads as a survey without observed values.
// No Qt.

#include "survey/array_designer.h"
#include "survey/sequence_files.h"
#include "survey/sequencer_design.h"

#include <string>

namespace qv {

/// The column header of the 2D designer's survey: line number, x and y of C1, C2, P1, P2,
/// apparent resistivity and chargeability; no z columns.
inline constexpr const char* SyntheticSurveyHeader = "prof c1x c2x p1x p2x c1y c2y p1y p2y ro_a eta_a";

/// The header, then for every line i (0-based), cable position p and quadrupole one row: i, the
/// x of A, B, M, N ((p x cable shift + index) x spacing), their y (i x `lineSeparation`), each
/// in the 23-character form and a blank or "* " for an absent electrode, and "* *".
std::string SyntheticSurveyText(const DesignerState& design, int lines, double lineSeparation);

/// The column header of the 3D sequencer's survey: x, y and z of C1, C2, P1, P2 and the apparent
/// resistivity.
inline constexpr const char* SequencerSurveyHeader = "C1X C1Y C1Z C2x C2Y C2Z P1X P1Y P1Z P2x P2Y P2Z ro_a";

/// The header, then every measurement that is not skipped, cable by cable and sequence by
/// sequence: x, y, z of A, B, M, N, each in the 23-character form and a blank, or "* * * " for an
/// absent electrode, then "100 " (100 ohm-m).
std::string SequenceModelText(const SequencerDesign& design);

/// `SaveSequenceModelFile`: writes SequenceModelText to `path`.
SequenceWriteResult SaveSequenceModelFile(const std::string& path, const SequencerDesign& design);

/// The file in the main window's work folder that "Create" and "Modelling" write their survey to
/// for the main window to open.
inline constexpr const char* DesignedSurveyFileName = "tmp.w3d";
/// `Tsurvfrm1.SaveModelFile` and the sequencer's "Modelling": writes `text`, the survey of a
/// designer (SyntheticSurveyText, SequenceModelText), as DesignedSurveyFileName into `workFolder`. The user chose neither that file nor its name: a
/// failure's error names the designed survey, the folder and the system's reason.
SequenceWriteResult WriteDesignedSurvey(const std::string& workFolder, const std::string& text);

} // namespace qv
