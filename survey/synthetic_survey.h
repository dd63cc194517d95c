#pragma once

// The synthetic survey of a design: the file "tmp.w3d" in the column-header text data format that
// the main window loads as a survey without observed values. No Qt.

#include "survey/array_designer.h"
#include "survey/sequence_files.h"

#include <string>

namespace qv {

/// The column header of the 2D designer's survey: line number, x and y of C1, C2, P1, P2,
/// apparent resistivity and chargeability; no z columns.
inline constexpr const char* SyntheticSurveyHeader = "prof c1x c2x p1x p2x c1y c2y p1y p2y ro_a eta_a";

/// The header, then for every line i (0-based), cable position p and quadrupole one row: i, the
/// x of A, B, M, N ((p x cable shift + index) x spacing), their y (i x `lineSeparation`), each
/// in the 23-character form and a blank or "* " for an absent electrode, and "* *".
std::string SyntheticSurveyText(const DesignerState& design, int lines, double lineSeparation);

/// `Tsurvfrm1.SaveModelFile`: writes SyntheticSurveyText to `path`.
SequenceWriteResult SaveModelFile(const std::string& path, const DesignerState& design, int lines,
                                  double lineSeparation);

} // namespace qv
