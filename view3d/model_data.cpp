/*
 * Keeps the 3-D model arrays in step with the mesh and offers small operations on them.
 * BuildModelNodes has to run first: it makes the node grid and sizes the cell arrays, and the
 * fill, clear, range and lookup functions then work on whatever shape they find. The two
 * parameters are numbered 0 and 1, and functions that take a parameter to change ignore other
 * numbers. ComputeMeshBounds reads the node grid, so it belongs after a rebuild.
 */
#include "view3d/model_data.h"

#include "view3d/model_planes.h"

#include <algorithm>

namespace qv {

namespace {

/// Resizes a 3-D array to ni x nj x nk, keeping the values in the kept index range.
template <class T> void resize3(std::vector<std::vector<std::vector<T>>>& a, std::size_t ni, std::size_t nj, std::size_t nk) {
    a.resize(ni);
    for (auto& plane : a) {
        plane.resize(nj);
        for (auto& column : plane) column.resize(nk);
    }
}

bool validParam(int p) { return p == 0 || p == 1; }

} // namespace

void BuildModelNodes(const MeshState& mesh, ModelState& model) {
    if (mesh.XYGrid.empty() || mesh.XYGrid[0].empty()) return;
    const std::size_t nx = mesh.XYGrid.size(), ny = mesh.XYGrid[0].size();
    // Only the first row and column are measured, so both mesh arrays must be rectangular. A
    // mismatch returns before anything is changed, leaving the old nodes and cells in place.
    if (mesh.NodeDepths.size() != nx || mesh.NodeDepths[0].size() != ny || mesh.NodeDepths[0][0].empty()) return;
    const std::size_t nz = mesh.NodeDepths[0][0].size();
    model.ModelNodes.assign(nx, std::vector<aroffloat3dM>(ny, aroffloat3dM(nz)));
    for (std::size_t i = 0; i < nx; ++i)
        for (std::size_t j = 0; j < ny; ++j)
            for (std::size_t k = 0; k < nz; ++k) {
                float3d& n = model.ModelNodes[i][j][k];
                n.x = mesh.XYGrid[i][j].re;
                n.y = mesh.XYGrid[i][j].im;
                n.z = mesh.NodeDepths[i][j][k];
            }
    for (int p = 0; p < 2; ++p) {
        // There is one cell fewer than nodes per axis. Values survive by index and not by
        // position, so a mesh line inserted in the middle leaves old values at their old indices.
        resize3(model.ParamModel[p], nx - 1, ny - 1, nz - 1);
        resize3(model.ParamCellLimits[p], nx - 1, ny - 1, nz - 1);
    }
}

void ResetParamModel(ModelState& model, int p) {
    if (!validParam(p)) return;
    FillStartModel(model, p);
    ClearParamLimits(model, p);
    model.ParamOrigin[p] = ModelOrigin::Start;
}

void FillStartModel(ModelState& model, int p) {
    if (!validParam(p)) return;
    const double a = model.StartModelValues[p].re, b = model.StartModelValues[p].im;
    auto& cells = model.ParamModel[p];
    for (auto& plane : cells)
        for (auto& column : plane) {
            const std::size_t layers = column.size();
            for (std::size_t k = 0; k < layers; ++k)
                // A single layer has no bottom to ramp to: it takes the top value.
                column[k] = layers > 1 ? a + (b - a) * static_cast<double>(k) / static_cast<double>(layers - 1) : a;
        }
}

void ClearParamLimits(ModelState& model, int p) {
    if (!validParam(p)) return;
    for (auto& plane : model.ParamCellLimits[p])
        for (auto& column : plane) std::fill(column.begin(), column.end(), complex{0.0, 0.0});
}

bool IsCurrentBaseParam(const ModelState& model, int p) { return p == model.CurParam && model.DerivedParam == -1; }

void ComputeMeshBounds(const ModelState& model, View3DState& view, MeshBoundsListener* listener) {
    view.ModelBounds = MeshBoundsOf(model.ModelNodes);
    // The bounds are stored before the call, so a listener that reads the view already sees the
    // new ones.
    if (listener) listener->meshBoundsChanged(view.ModelBounds);
}

void AutoColorRange(ModelState& model, int p) {
    if (!validParam(p) || !model.ParamPresent[p]) return;
    const auto& cells = model.ParamModel[p];
    if (cells.empty() || cells[0].empty() || cells[0][0].empty()) return;
    // The clamp follows the parameter shown, not p.
    model.ParamRange[p] = AutoColorRangeOf(cells, model.CurParam == 1);
}

void AutoColorRangeAll(ModelState& model) {
    AutoColorRange(model, 0);
    AutoColorRange(model, 1);
}

double CellValueAt(const ModelState& model, int i, int j, int k) {
    // With no parameter shown (CurParam -1) the lookup falls back to parameter 0. The indices are
    // limited only from above, so they must not be negative and the model must not be empty.
    const auto& cells = model.ParamModel[std::clamp(model.CurParam, 0, 1)];
    i = std::min(i, static_cast<int>(cells.size()) - 1);
    j = std::min(j, static_cast<int>(cells[i].size()) - 1);
    k = std::min(k, static_cast<int>(cells[i][j].size()) - 1);
    return cells[i][j][k];
}

} // namespace qv
