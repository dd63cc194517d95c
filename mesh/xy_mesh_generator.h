#pragma once

// The unpadded XY node grid of the 3-D mesh, built from the electrode positions and the mesh
// window's settings by one of four branches: trapezoidal node set (rows of `LineGeometry`),
// "Regular", "General" or "One line".

#include "core/mesh_state.h"
#include "core/survey_state.h"

namespace qv {

struct MeshSettings;
class MeshUi;

/// The distance (m) below which the automatic node lines of a survey `extent` m wide (the larger
/// spread of its electrodes along the two mesh axes) are merged, so that electrodes closer than it
/// share a line: a ten-thousandth of the extent, 0.1 m on a kilometre, 10 micrometres on 0.1 m.
double NodeLineTolerance(double extent);

/// `GenerateXYMesh`: writes `XYGrid` (i growing with x, j with y), the electrodes' mesh fields,
/// both axis angles, the window's range, angle and count boxes as the branches decide, and clears
/// `FreshSurvey`. Refuses (MeshError) a survey without electrodes, angle texts that do not
/// read as angles where they are used, and Regular or General node lines that would hold an
/// electrode in a cell `MaxElectrodeCellAspect` times longer than wide (with "Automatic" divide an
/// axis whose lines leave electrodes unresolved first takes graded lines that follow them); the
/// electrode list keeps its length either way. With "Automatic" divide, Regular and General node
/// lines closer than `NodeLineTolerance` are merged and every electrode's `nodeU`, `nodeV` name its
/// nearest line; when the padded mesh would then hold more than `AutomaticNodeLimit` nodes,
/// `ui.ConfirmCoarserMesh` is asked whether to merge the lines at the smallest tolerance that keeps
/// the mesh within the limit instead.
void GenerateXYMesh(MeshState& mesh, SurveyState& survey, MeshSettings& settings, MeshUi& ui);

} // namespace qv
