#pragma once

// Small model grids for the inversion tests: a model of ni x nj x nk cells with a cell parameter
// map, both models uniform, and the inversion state with its parameter cells.

#include "engine/frame/engine_state.h"
#include "engine/inversion/inversion_state.h"
#include "engine/inversion/model_parameters.h"

#include <cstdint>
#include <functional>

namespace qv::engine::test {

struct ModelFixture {
    EngineState s;
    InversionState inv;
};

/// A model of ni x nj x nk cells (resistivity 100, chargeability 5), the map from `param(i, j, k)`
/// and a node grid one node larger in every direction (so the map has as many layers as the grid
/// has cell layers). ParamCells are built.
inline void makeModel(ModelFixture& f, int ni, int nj, int nk,
                      const std::function<std::int32_t(int, int, int)>& param) {
    EngineState& s = f.s;
    s.JobMode = 1;
    s.JointRun = false;
    s.DataKind = 0;
    s.EngineModels[0].assign(ni, ararofdoubleM(nj, arofdoubleM(nk, 100.0)));
    s.EngineModels[1].assign(ni, ararofdoubleM(nj, arofdoubleM(nk, 5.0)));
    s.ParameterMap.assign(ni, ararofintM(nj, arofintM(nk, -1)));
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j)
            for (int k = 0; k < nk; ++k) s.ParameterMap[i][j][k] = param(i, j, k);
    s.NodeGrid.assign(ni + 1, araroffloat3dM(nj + 1, aroffloat3dM(nk + 1)));
    BuildParamCells(s, f.inv);
}

/// Every cell its own parameter, numbered i outer, k inner.
inline std::function<std::int32_t(int, int, int)> cellPerParam(int nj, int nk) {
    return [=](int i, int j, int k) { return (i * nj + j) * nk + k; };
}

} // namespace qv::engine::test
