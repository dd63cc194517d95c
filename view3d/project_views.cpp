#include "view3d/project_views.h"

namespace qv {

namespace {

void clearBackgrounds(ProjectSettings& project) {
    project.Backgrounds.clear();
    project.XYBackground = bckg{};
}

} // namespace

void ResetProjectViewState(SurveyState& survey, ModelState& model, View3DState& view, ProjectSettings& project) {
    view.UserPolygon.clear();
    project.UserPolygonChecked = false;
    survey.SourceReceiverLists.clear();
    survey.ProjectTexts.assign(100, std::string());
    for (arartpoint3d& surface : view.IsoSurfaces) surface.clear();
    project.ModelSlots = {};
    view.CutIndex = {0, 0, 0};
    model.PlaneRow = 0;
    clearBackgrounds(project);
    view.CellMask.clear();
    project.Boreholes.clear();
}

bool NewModelFromMesh(PlaneDisplay& d, MeshState& mesh, ProjectSettings& project, const NewModelHooks& hooks,
                      bool acceptWithoutOk, bool clearBoreholes) {
    const bool ok = hooks.runMeshConstructor && hooks.runMeshConstructor();
    if (!ok && !acceptWithoutOk) return false;
    if (mesh.XYGrid.empty()) return false;
    ModelState& model = d.model;
    BuildModelNodes(mesh, model);
    if (hooks.resetCellCentres) hooks.resetCellCentres();
    ResetParamModel(model, 0);
    ResetParamModel(model, 1);
    ComputeMeshBounds(model, d.view, hooks.meshBounds);
    project.ModelSlots = {};
    d.view.CutIndex = {0, 0, 0};
    model.PlaneRow = 0;
    clearBackgrounds(project);
    // Boreholes kept are marked again for the plane shown below.
    if (clearBoreholes) project.Boreholes.clear();
    // The section still holds a plane of the old mesh: it must not be stored into the new model.
    const int p = model.CurParam;
    model.CurParam = -1;
    ShowParamPlane(d, p);
    return true;
}

} // namespace qv
