#pragma once

// Generated grids for the engine benchmarks: unit cells in the middle, padding cells growing by 1.3
// towards the sides and the bottom, the nodes numbered with depth fastest.

#include "engine/frame/engine_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <sys/resource.h>

namespace qv::engine::bench {

inline double paddedCoordinate(int i, int count) {
    const int pad = std::min(6, count / 5);
    double x = 0;
    for (int t = 1; t <= i; ++t) {
        const int out = std::max(pad - t + 1, t - (count - 1 - pad));
        x += out > 0 ? std::pow(1.3, out) : 1.0;
    }
    return x;
}

/// nx x ny x nz nodes with a 100 ohm-m model of one cell per element.
inline EngineState paddedGrid(int nx, int ny, int nz) {
    EngineState s;
    s.IterativeSolver = false;
    s.NodeGrid.assign(nx, araroffloat3dM(ny, aroffloat3dM(nz)));
    s.EngineNodeDepths.assign(static_cast<std::size_t>(nx) * ny * nz, 0.0f);
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                auto& p = s.NodeGrid[i][j][k];
                p.x = paddedCoordinate(i, nx);
                p.y = paddedCoordinate(j, ny);
                p.z = k == 0 ? 0.0 : std::pow(1.08, k) * k;
                p.node = (i * ny + j) * nz + k;
                s.EngineNodeDepths[static_cast<std::size_t>(p.node)] = static_cast<float>(p.z);
            }
    s.EngineModels[0].assign(nx - 1, ararofdoubleM(ny - 1, arofdoubleM(nz - 1, 100.0)));
    s.CellOffsetXY = 0;
    s.SourceCentre = {paddedCoordinate(nx / 2, nx), paddedCoordinate(ny / 2, ny), 0.0};
    return s;
}

inline double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

} // namespace qv::engine::bench
