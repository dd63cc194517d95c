#pragma once

// Building and resetting the 3-D model arrays from the mesh, and the state-level operations on
// planes, bounds and colour ranges that the views, the engine link and the model files share.

#include "core/mesh_state.h"
#include "core/model_state.h"
#include "core/view3d_state.h"

#include <array>

namespace qv {

/// Receives the extent of the node grid for the axes of the 3D chart and of the plan chart.
class MeshBoundsListener {
public:
    virtual ~MeshBoundsListener() = default;
    /// bounds: x min, x max, y min, y max, z min, z max.
    virtual void meshBoundsChanged(const std::array<double, 6>& bounds) = 0;
};

/// Fills `nodes` from XYGrid (x, y) and NodeDepths (z) and resizes both parameter models and cell
/// limits to the cell counts, keeping values in the kept index range (new cells are zero).
/// Does nothing while XYGrid is empty.
void BuildModelNodes(const MeshState& mesh, ModelState& model);

/// Start model of parameter p: a + (b - a) k / (layers - 1) per layer k from StartModelValues[p]
/// = (a, b); a single layer takes a. Every cell limit of p becomes (0, 0), and its origin Start.
void ResetParamModel(ModelState& model, int p);

/// The cells of parameter p take the start model of ResetParamModel; its cell limits and origin
/// stay as they are.
void FillStartModel(ModelState& model, int p);

/// Every cell limit of parameter p becomes (0, 0).
void ClearParamLimits(ModelState& model, int p);

/// p is shown and no derived view replaces it.
bool IsCurrentBaseParam(const ModelState& model, int p);

/// Updates View3DState::ModelBounds from ModelNodes and tells the listener (may be null).
void ComputeMeshBounds(const ModelState& model, View3DState& view, MeshBoundsListener* listener);

/// Automatic colour range of parameter p; nothing happens when the parameter is absent or its
/// model is empty. The minimum is clamped at 0 while the IP parameter is shown.
void AutoColorRange(ModelState& model, int p);
void AutoColorRangeAll(ModelState& model);

/// Value of cell (i, j, k) of the shown parameter, each index lowered to the last valid one.
double CellValueAt(const ModelState& model, int i, int j, int k);

} // namespace qv
