#pragma once

// The per-project state of the 3D view put back to nothing before data or a project are loaded,
// and a new model built after the mesh constructor made a new mesh.

#include "core/mesh_state.h"
#include "core/project_settings.h"
#include "core/survey_state.h"
#include "view3d/model_data.h"
#include "view3d/plane_display.h"

#include <functional>

namespace qv {

/// Empties the user polygon, the source-receiver lists, the project texts (100 empty), the
/// isosurfaces, the stored model slots, the backgrounds, the blanked cells and the boreholes, and
/// puts the cuts and the plane row to 0. The windows reset their own pictures and caches.
void ResetProjectViewState(SurveyState& survey, ModelState& model, View3DState& view, ProjectSettings& project);

/// What building a new model from the mesh constructor asks of the windows.
struct NewModelHooks {
    /// Shows the mesh constructor modally; true when it was closed with OK.
    std::function<bool()> runMeshConstructor;
    /// Empties the scene's cache of cell centres.
    std::function<void()> resetCellCentres;
    /// Receives the new mesh extent (may be null).
    MeshBoundsListener* meshBounds = nullptr;
};

/// `NewModelFromMesh`: runs the mesh constructor; unless `acceptWithoutOk`, stops with false when
/// it was not left with OK, and always when no XY grid exists then. Otherwise the model nodes are
/// built, both parameter models reset to their start models, the bounds recomputed, the stored
/// model slots, cuts, plane row and backgrounds cleared (the boreholes with `clearBoreholes`), and
/// the current plane of the shown parameter is shown without storing the section. True then.
bool NewModelFromMesh(PlaneDisplay& d, MeshState& mesh, ProjectSettings& project, const NewModelHooks& hooks,
                      bool acceptWithoutOk, bool clearBoreholes);

} // namespace qv
