#pragma once

// Automatic grouping of data into 2-D lines for surveys whose data file gives no line numbers.

#include "core/survey_state.h"

namespace qv {

/// Grows lines from collinear data that share electrodes and run in one direction, dissolves
/// lines of at most 12 data and numbers the recorded lines (those along x by mean y first, then
/// those along y by mean x). Writes every datum's `line` and `dirSpread`. Changes nothing when any
/// datum already has a line number.
void GroupDataIntoLines(SurveyState& survey);

} // namespace qv
