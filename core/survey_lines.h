#pragma once

// The survey lines: which electrodes and data belong to which line, and each electrode's position
// along its lines.

#include "core/mesh_state.h"
#include "core/survey_line_window.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"

namespace qv {

/// Proposes lines from the data's line numbers (`fromData`) or from `SurveyLines3D`, lets the user
/// check them in the line-settings window (not shown while `SyntheticSurveyLoading`) and writes
/// the result back: every electrode's line list and positions along its lines, every datum's line
/// index (the first line that holds all its usable electrodes), `LineNumbers`[0], `LineNames`[0],
/// `SurveyLines3D` and, from data with elevations, `mesh.TopoPoints`. False, with nothing
/// changed, only when the stored lines were edited and the window was cancelled.
bool BuildSurveyLines(SurveyState& survey, MeshState& mesh, bool fromData, SurveyLineWindow& window, SurveyUi& ui);

} // namespace qv
