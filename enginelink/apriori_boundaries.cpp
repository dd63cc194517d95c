/*
 * Keeps the a-priori boundary polygons and their cell masks in step with the node grid, one entry
 * of each per node level. A level is reduced to a plan of single nodes, from which the mask of a
 * polygon or the outline of the whole plane is made. An empty mask stands for a level without a
 * boundary.
 */
#include "enginelink/apriori_boundaries.h"

#include "core/number_text.h"
#include "view3d/blanking.h"

#include <cmath>

namespace qv {

// The first node column speaks for the whole grid.
int NodeLevelCount(const arararoffloat3dM& nodes) {
    return nodes.empty() || nodes[0].empty() ? 0 : static_cast<int>(nodes[0][0].size());
}

arararoffloat3dM LevelPlanNodes(const arararoffloat3dM& nodes, int level) {
    if (level < 0 || level >= NodeLevelCount(nodes)) return {};
    arararoffloat3dM out(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out[i].resize(nodes[i].size());
        for (std::size_t j = 0; j < nodes[i].size(); ++j) {
            // One column too short for the level makes the whole plan empty rather than leaving a
            // gap in it.
            if (static_cast<std::size_t>(level) >= nodes[i][j].size()) return {};
            out[i][j] = {nodes[i][j][static_cast<std::size_t>(level)]};
        }
    }
    return out;
}

ararofboolM LevelMask(const arofcomplexM& polygon, const arararoffloat3dM& nodes, int level) {
    ararofboolM mask;
    if (polygon.size() < 3) return mask;
    MarkCellsInside(polygon, LevelPlanNodes(nodes, level), mask);
    return mask;
}

void FitBoundariesToNodes(ararofcomplexM& boundaries, arararofboolM& mask, const arararoffloat3dM& nodes) {
    const std::size_t levels = static_cast<std::size_t>(NodeLevelCount(nodes));
    // A different level count discards all polygons, not just the surplus ones. This must precede
    // the mask loop, which reads one polygon per level.
    if (boundaries.size() != levels) boundaries.assign(levels, {});
    mask.assign(levels, {});
    for (std::size_t k = 0; k < levels; ++k) mask[k] = LevelMask(boundaries[k], nodes, static_cast<int>(k));
}

arofcomplexM WholePlaneOutline(const arararoffloat3dM& nodes, int level) {
    const arararoffloat3dM plan = LevelPlanNodes(nodes, level);
    if (plan.size() < 2 || plan[0].size() < 2) return {};
    const int li = static_cast<int>(plan.size()) - 1, lj = static_cast<int>(plan[0].size()) - 1;
    arofcomplexM out;
    auto add = [&](int i, int j) { out.push_back({plan[i][j][0].x, plan[i][j][0].y}); };
    // Walks round the edge, each loop starting or ending one node short so that no corner appears
    // twice. A plan of 3 x 3 nodes gives 3 + 2 + 2 + 1 = 8 points, and the first is not repeated
    // at the end.
    for (int i = 0; i <= li; ++i) add(i, 0);
    for (int j = 1; j <= lj; ++j) add(li, j);
    for (int i = li - 1; i >= 0; --i) add(i, lj);
    for (int j = lj - 1; j >= 0; --j) add(0, j);
    return out;
}

std::string LevelDepthText(const arararoffloat3dM& nodes, int level) {
    double sum = 0.0;
    int count = 0;
    for (const araroffloat3dM& row : nodes)
        for (const aroffloat3dM& column : row) {
            if (level < 0 || static_cast<std::size_t>(level) >= column.size()) continue;
            // Depth is measured from each column's own top node, so topography does not distort
            // the mean.
            sum += std::fabs(column[static_cast<std::size_t>(level)].z - column.front().z);
            ++count;
        }
    return "depth = " + FloatToTextDigits(count > 0 ? sum / count : 0.0, 0, 1);
}

void DropMasksWithoutPolygon(const ararofcomplexM& boundaries, arararofboolM& mask) {
    // Only the level's contents are cleared; its slot stays, because BoundaryMaskFits compares the
    // number of levels.
    for (std::size_t k = 0; k < mask.size(); ++k)
        if (k >= boundaries.size() || boundaries[k].empty()) mask[k].clear();
}

bool BoundaryMaskFits(const arararofboolM& mask, const arararoffloat3dM& nodes) {
    if (mask.empty()) return true;
    if (static_cast<int>(mask.size()) != NodeLevelCount(nodes) || nodes.size() < 2) return false;
    // Masks count cells, one fewer than nodes each way: 5 x 4 nodes need 4 rows of 3 flags. The
    // level comparison above has already ruled out an empty first row, so the subtraction cannot
    // wrap.
    const std::size_t ni = nodes.size() - 1, nj = nodes[0].size() - 1;
    for (const ararofboolM& level : mask) {
        if (level.empty()) continue;
        if (level.size() != ni) return false;
        for (const arofboolM& row : level)
            if (row.size() != nj) return false;
    }
    return true;
}

} // namespace qv
