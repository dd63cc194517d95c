#pragma once

// The unpadded XY node grid of the 3-D mesh, built from the electrode positions and the mesh
// window's settings by one of four branches: trapezoidal node set (rows of `LineGeometry`),
// "Regular", "General" or "One line".

#include "core/mesh_state.h"
#include "core/survey_state.h"

namespace qv {

struct MeshSettings;
class MeshUi;

/// `GenerateXYMesh`: writes `XYGrid` (i growing with x, j with y), the electrodes' mesh fields,
/// both axis angles, the window's range, angle and count boxes as the branches decide, and clears
/// `FreshSurvey`. Refuses (MeshError) a survey without electrodes, angle texts that do not
/// read as angles where they are used, and Regular or General node lines that would hold an
/// electrode in a cell `MaxElectrodeCellAspect` times longer than wide (with "Automatic" divide an
/// axis whose lines leave electrodes unresolved first takes graded lines that follow them); the
/// electrode list keeps its length either way.
void GenerateXYMesh(MeshState& mesh, SurveyState& survey, MeshSettings& settings, MeshUi& ui);

} // namespace qv
