#pragma once

// Plotting positions of the data on the plan and along the survey lines, and the profile
// structures (distinct dipoles and levels) of every line.

#include "core/survey_state.h"

#include <cstdint>

namespace qv {

/// Plan position (`plotPos`) and dipole-length product |AB| |MN| of every datum, by the rules
/// `PointPosition3` (three electrodes) and `PointPosition4` (four electrodes).
void processfielddata_3(SurveyState& survey);

/// Rebuilds `Profiles` (one per line of `LineNumbers`[0], plus one for data without a line) with
/// their sorted potential- and current-pair lists and level lists, and every datum's list indices,
/// array code, position along the line, reference position, separation and dipole lengths.
void processfielddata_profiles(SurveyState& survey);

/// Every electrode's position along line `line` and its current line index (-1 when not on it).
/// An index beyond the line list stands for the data without a line.
void setcprpos(SurveyState& survey, std::int32_t line);

/// Re-applies the point-position rules to the reference positions and positions along the lines
/// (separations, lengths and codes stay), then setcprpos with `activeLine`.
void ApplyPointPositionMode(SurveyState& survey, std::int32_t activeLine);

} // namespace qv
