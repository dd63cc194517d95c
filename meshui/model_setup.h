#pragma once

// The model and mesh set-up after a survey was loaded: the survey extent, the borehole question,
// the mesh constructor's electrode list and borehole levels before the mesh is built, and, once it
// is built, the undo of a left-over survey rotation, the electrodes placed on the mesh surface and
// the per-model display state cleared.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/project_settings.h"
#include "core/survey_state.h"
#include "core/survey_ui.h"
#include "core/view3d_state.h"

#include <string>

namespace qv {

class MeshConstructor;

/// The question of the borehole check.
inline constexpr const char* BoreholeQuestion = "Supposedly borehole survey, please confirm";

/// The main window's display state the set-up switches.
struct ModelSetupFlags {
    bool meshForMNOnly = false;  ///< menu "Mesh for MN only" checked
    bool observedPresent = true; ///< measured data (the level search of the Z mesh reads it)
    std::int32_t DataDisplayMode = 0; ///< set to 2 (3D pseudosection) for a confirmed borehole survey
};

/// `TripMainForm.PrepareModelMesh`. With `full`: survey extent over the non-remote electrodes, the
/// borehole question when an electrode is buried and the survey is not under water (Yes:
/// `BoreholeSurvey`, `SurveyKind` 2, display mode 2). Always: `MeshElectrodes` from the electrodes
/// that are neither remote nor current-only (one entry per position within 0.001) and from
/// `ExternalCoords`. With `full` also the borehole levels, `PrepareFromSurvey` and the Z controls
/// from the data; then the electrode triangulation.
void PrepareModelMesh(bool full, SurveyState& survey, MeshState& mesh, ProjectSettings& settings,
                      MeshConstructor& window, ModelSetupFlags& flags, SurveyUi& ui);

/// `TripMainForm.UpdateElectrodeElevations`: every electrode's surface z and mesh column from the
/// top of `ExtendedMeshNodes`, its z from that surface (water electrodes on the water surface when it
/// lies above the ground) and its placement flag from its depth.
void UpdateElectrodeElevations(SurveyState& survey, const MeshState& mesh);

/// `TripMainForm.PrepareModelAfterLoad`: turns external points, survey lines, electrodes and boreholes
/// back by a left-over rotation, removes the marks of "Mesh for MN only", places the electrodes on the
/// mesh, recomputes (or empties) the blanking mask, empties the Cole-Cole models and the rotation.
void PrepareModelAfterLoad(SurveyState& survey, MeshState& mesh, const ModelState& model, View3DState& view,
                           ProjectSettings& settings, const ModelSetupFlags& flags);

/// `UpdatePolygonBlanking` with the rules the settings and the view hold now ("User polygon",
/// "Survey contour", the cut angles) and the data's plotting points: the blanked cells anew.
void UpdateBlanking(const SurveyState& survey, const ModelState& model, View3DState& view,
                    const ProjectSettings& settings);

/// `TripMainForm.MaxElectrodeSpacing`: the largest 3-D distance between a current electrode and a
/// potential electrode of one datum; 0 without data.
double MaxElectrodeSpacing(const SurveyState& survey);

} // namespace qv
