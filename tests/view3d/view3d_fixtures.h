#pragma once

#include "core/arrays.h"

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

} // namespace qv::test
