#pragma once

// A ".mod3d" file as the new mesh and model: its surface nodes become the node columns, its z
// levels the mesh levels, padding is added around and below as the mesh constructor adds it, and
// its resistivity and IP blocks become the cell models. No Qt.

#include "core/model_state.h"
#include "core/survey_state.h"
#include "core/view3d_state.h"
#include "export/model_files.h"

#include <string>

namespace qv {

class MeshConstructor;

/// `ImportMod3dNewMesh` up to the model set-up: replaces `ModelNodes`, `XYGrid`, `NodeDepths`,
/// `TopoPoints`, `ZLevels`, `TopoCoeff`, `ExtendedMeshNodes` and the padding, the constructor's
/// rows, start height and topo coefficient (and its stored settings vector), both cell models
/// (10 where the file has no block: a first block named "rho" is resistivity, a second named
/// "eta" IP when the survey has IP) and their limits (0, 0); the cuts, the plane row and the layer
/// grouping go back to their start; `EngineNeedsFullInput` is set. The mesh axes follow x and y.
/// The file's lengths are in metres (the reader applied its unit). A file without a mesh, a
/// value block or two levels, or one the padding cannot be built on, is refused with a message and
/// nothing changes.
bool BuildMeshFromMod3d(const ModelFile& file, MeshConstructor& constructor, ModelState& model, View3DState& view,
                        std::string& message);

} // namespace qv
