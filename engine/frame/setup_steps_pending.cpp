// Stand-ins for the grid, window and electrode set-up until their real implementations land with
// the hexahedral grid, electrode and window code; delete this file (and its line in
// CMakeLists.txt) then. They set only the grid sizes and band width that the job reader needs to
// size the solver storage; nothing computes on them before the forward solver exists.

#include "engine/frame/setup_steps.h"

#include "engine/frame/engine_state.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace qv::engine {

void BuildElementMatrices(EngineState& s) {
    s.NodeCountX = static_cast<std::int32_t>(s.NodeGrid.size());
    s.NodeCountY = static_cast<std::int32_t>(s.NodeGrid[0].size());
    s.NodeCountZ = static_cast<std::int32_t>(s.NodeGrid[0][0].size());
    s.NodeCount = s.NodeCountX * s.NodeCountY * s.NodeCountZ;
    s.ElementCount = (s.NodeCountX - 1) * (s.NodeCountY - 1) * (s.NodeCountZ - 1);
    const auto& g = s.NodeGrid;
    const std::array<std::int32_t, 8> nodes{g[0][0][0].node, g[0][0][1].node, g[1][0][1].node, g[1][0][0].node,
                                            g[0][1][0].node, g[0][1][1].node, g[1][1][1].node, g[1][1][0].node};
    std::int32_t widest = 0;
    s.StencilOffsets.clear();
    for (int a = 0; a < 8; ++a) {
        for (int b = 0; b < 8; ++b) {
            const std::int32_t d = nodes[b] - nodes[a];
            widest = std::max(widest, std::abs(d));
            if (std::find(s.StencilOffsets.begin(), s.StencilOffsets.end(), d) == s.StencilOffsets.end())
                s.StencilOffsets.push_back(d);
        }
    }
    std::sort(s.StencilOffsets.begin(), s.StencilOffsets.end());
    s.GridBandwidth = s.IterativeSolver ? static_cast<std::int32_t>(s.StencilOffsets.size()) - 1 : widest;
}

void PrepareElectrodeWindows(EngineState&) {
    throw std::runtime_error("Electrode windows are not available in this engine build");
}

void MapElectrodeToNodes(EngineState& s, int e) {
    elec& el = s.EngineElectrodes[static_cast<std::size_t>(e)];
    el.Buried = el.Depth - el.SurfaceDepth > 0.01;
}

void ComputeSolidAngles(EngineState&) {}

} // namespace qv::engine
