#pragma once

#include "core/arrays.h"
#include "core/model_state.h"

namespace qv::test {

/// A node grid with x = xs[i], y = ys[j], z = zs[k] (flat surface at zs[0]).
inline arararoffloat3dM regularNodes(const arofdoubleM& xs, const arofdoubleM& ys, const arofdoubleM& zs) {
    arararoffloat3dM n(xs.size(), std::vector<aroffloat3dM>(ys.size(), aroffloat3dM(zs.size())));
    for (std::size_t i = 0; i < xs.size(); ++i)
        for (std::size_t j = 0; j < ys.size(); ++j)
            for (std::size_t k = 0; k < zs.size(); ++k) n[i][j][k] = {xs[i], ys[j], zs[k], 0.0, 0};
    return n;
}

/// A cell model of ni x nj x nk cells whose value is f(i, j, k).
template <class F> arararofdoubleM cellModel(int ni, int nj, int nk, F f) {
    arararofdoubleM m(ni, ararofdoubleM(nj, arofdoubleM(nk)));
    for (int i = 0; i < ni; ++i)
        for (int j = 0; j < nj; ++j)
            for (int k = 0; k < nk; ++k) m[i][j][k] = f(i, j, k);
    return m;
}

/// The small model the scene tests draw: 3 x 2 x 2 cells over x 0..30, y 0..20, z 0..10, parameter
/// 0 (10 + i + j + k) shown.
inline void smallSceneModel(ModelState& m) {
    m.ModelNodes = regularNodes({0, 10, 20, 30}, {0, 10, 20}, {0, 5, 10});
    m.ParamModel[0] = cellModel(3, 2, 2, [](int i, int j, int k) { return 10.0 + i + j + k; });
    m.CurParam = 0;
}

} // namespace qv::test
