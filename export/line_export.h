#pragma once

// One 2D survey line handed to the 2D program as a ".w2d" file in the column-header text data
// format: the electrodes as positions along the line ("*" for an absent one), the resistance, the
// weight and, with IP, the IP value. Lines end in CR LF.

#include "core/survey_state.h"
#include "export/model_files.h"

#include <cstdint>
#include <string>

namespace qv {

/// What the line file holds.
struct LineExportChoice {
    std::int32_t lineId = 0;  ///< the line number the data of the line carry
    bool observed = true;     ///< observed values, else calculated ones
    bool ipPresent = false;   ///< an "eta_a" column
};

/// The ".w2d" text: the header "c1 c2 p1 p2 sres weight " (signed data) or "c1 c2 p1 p2 res weight
/// ", with "eta_a " after it when IP is present; then per datum of the line, sources in order: A, B,
/// M, N as positions along the line in the 23-character form and a blank, or "* " for an absent
/// or remote electrode; the resistance (signed only with signed data) and the IP value in the short form with
/// one digit, each followed by a blank, and the weight in the 23-character form between them.
std::string LineW2dText(const SurveyState& survey, const LineExportChoice& choice);

/// `ExportLineToW2d`: LineW2dText into `fileName` with its extension replaced by ".w2d".
ModelWriteResult ExportLineToW2d(const std::string& fileName, const SurveyState& survey, const LineExportChoice& choice);

} // namespace qv
