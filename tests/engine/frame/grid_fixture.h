#pragma once

// Small node grids for the grid, electrode and window tests.

#include "engine/frame/engine_state.h"

#include <array>
#include <cstdint>
#include <functional>

namespace qv::engine::test {

/// Axis order of a node numbering: which axis runs fastest.
enum class Numbering { DepthFastest, XFastest, YFastest };

inline std::int32_t nodeNumber(Numbering order, int i, int j, int k, int nx, int ny, int nz) {
    switch (order) {
    case Numbering::DepthFastest: return (i * ny + j) * nz + k;
    case Numbering::XFastest: return (k * ny + j) * nx + i;
    default: return (i * nz + k) * ny + j;
    }
}

/// A grid of nx x ny x nz nodes at position(i, j, k) = (x, y, depth), numbered in `order`, with a
/// model of one cell per element (so every element has a cell of its own) and the job-side arrays
/// (depths as sent, node points) filled as the job reader would.
inline EngineState makeGrid(int nx, int ny, int nz,
                            const std::function<std::array<double, 3>(int, int, int)>& position,
                            Numbering order = Numbering::DepthFastest) {
    EngineState s;
    s.IterativeSolver = false;
    s.CellOffsetXY = 0;
    s.NodeGrid.assign(nx, araroffloat3dM(ny, aroffloat3dM(nz)));
    s.EngineNodeDepths.assign(static_cast<std::size_t>(nx * ny * nz), 0.0f);
    s.NodePoints.assign(static_cast<std::size_t>(nx * ny * nz), nopo{});
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) {
                const auto p = position(i, j, k);
                float3d& n = s.NodeGrid[i][j][k];
                n.x = p[0];
                n.y = p[1];
                n.z = p[2];
                n.node = nodeNumber(order, i, j, k, nx, ny, nz);
                s.EngineNodeDepths[n.node] = static_cast<float>(p[2]);
                s.NodePoints[n.node] = nopo{static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]), 0.0f};
            }
    s.EngineModels[0].assign(nx - 1, ararofdoubleM(ny - 1, arofdoubleM(nz - 1, 100.0)));
    s.EngineModels[1] = s.EngineModels[0];
    s.SourceCentre = {0.0, 0.0, -1000.0};
    return s;
}

inline std::array<double, 3> unitSpacing(int i, int j, int k) {
    return {double(i), double(j), double(k)};
}

} // namespace qv::engine::test
