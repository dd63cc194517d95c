#pragma once

// The model mesh of the loaded survey: the unpadded node grid in plan, the Z levels, the padded
// 3-D node array sent to the engine, the topography and the survey extent. Plain data; the mesh
// generation writes and resets it, the others read it. A command that needs a mesh does nothing
// while `XYGrid` is empty.

#include "core/arrays.h"

#include <cstdint>

namespace qv {

struct MeshState {
    ararofcomplexM XYGrid;                 ///< [i][j] = (x, y) of the unpadded nodes; i along x, j along y
    arofdoubleM ZLevels;                   ///< Z levels of the mesh (m)
    arararofdoubleM NodeDepths;            ///< [i][j][k] topography-adjusted depth of every inner node; empty until a mesh is built
    arararoffloat3dM ExtendedMeshNodes;    ///< the padded 3-D mesh sent to the engine
    aroffloat3dM TopoPoints;               ///< topography points (x, y, z)
    arofdoubleM BoreholeDepths;            ///< depth list of a cross-borehole mesh (m)
    double SurveyXMin = 0.0;               ///< survey extent in plan (m)
    double SurveyXMax = 0.0;
    double SurveyYMin = 0.0;
    double SurveyYMax = 0.0;
    double PaddingBase = 0.0;              ///< base extent of the mesh padding (m)
    std::uint8_t BoreholeSurvey = 0;       ///< 1: cross-borehole survey, confirmed by the user in the set-up
};

} // namespace qv
