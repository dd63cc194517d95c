#pragma once

// Small models for the model-file and export tests: the hand-worked model of 3 x 2 x 3 nodes with
// topography, resistivity and chargeability that the golden files were composed from, and a
// regular model of any size.

#include "core/mesh_state.h"
#include "core/model_state.h"

namespace qv::test {

/// Nodes x 0, 10, 20; y 0, 5; levels 0, 1.25, 10/3 below tops -1, 0, 0.5 (y = 0) and -2, -0.5, 1
/// (y = 5); Topo coeff 0.5. rho cells (100, 200) and (50, 400), limits (1, 10000) but (2.5, 5000)
/// in cell (1, 0, 1); eta cells (1.5, 2) and (0.25, 12), limits (0, 100). Shown: XZ plane, row 1.
inline void HandModel(ModelState& m, MeshState& mesh) {
    mesh.ZLevels = {0.0, 1.25, 10.0 / 3.0};
    mesh.TopoCoeff = 0.5;
    const double tops[3][2] = {{-1.0, -2.0}, {0.0, -0.5}, {0.5, 1.0}};
    m.ModelNodes.assign(3, std::vector<aroffloat3dM>(2, aroffloat3dM(3)));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 3; ++k) m.ModelNodes[i][j][k] = {10.0 * i, 5.0 * j, tops[i][j] + mesh.ZLevels[k], 0.0, 0};
    m.ParamModel[0] = {{{100.0, 200.0}}, {{50.0, 400.0}}};
    m.ParamCellLimits[0] = {{{{1, 10000}, {1, 10000}}}, {{{1, 10000}, {2.5, 5000}}}};
    m.ParamModel[1] = {{{1.5, 2.0}}, {{0.25, 12.0}}};
    m.ParamCellLimits[1] = {{{{0, 100}, {0, 100}}}, {{{0, 100}, {0, 100}}}};
    m.ParamRange = {complex{10.0, 1000.0}, complex{0.0, 20.0}};
    m.ParamPresent = {1, 1};
    m.PlaneDir = 0;
    m.PlaneRow = 1;
    m.CurParam = 0;
}

/// A flat model of nx x ny x nz nodes, 10 m apart in plan and 1 m apart in depth; cell (i, j, k) of
/// parameter p holds value(p, i, j, k) and the limits (value / 2, value * 2).
template <class Value> void RegularModel(ModelState& m, MeshState& mesh, int nx, int ny, int nz, Value value) {
    mesh.ZLevels.clear();
    for (int k = 0; k < nz; ++k) mesh.ZLevels.push_back(k);
    m.ModelNodes.assign(nx, std::vector<aroffloat3dM>(ny, aroffloat3dM(nz)));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) m.ModelNodes[i][j][k] = {10.0 * i, 10.0 * j, 1.0 * k, 0.0, 0};
    for (int p = 0; p < 2; ++p) {
        m.ParamModel[p].assign(nx - 1, ararofdoubleM(ny - 1, arofdoubleM(nz - 1)));
        m.ParamCellLimits[p].assign(nx - 1, ararofcomplexM(ny - 1, arofcomplexM(nz - 1)));
        for (int i = 0; i + 1 < nx; ++i)
            for (int j = 0; j + 1 < ny; ++j)
                for (int k = 0; k + 1 < nz; ++k) {
                    const double v = value(p, i, j, k);
                    m.ParamModel[p][i][j][k] = v;
                    m.ParamCellLimits[p][i][j][k] = {v / 2, v * 2};
                }
    }
    m.ParamPresent = {1, 1};
}

} // namespace qv::test
