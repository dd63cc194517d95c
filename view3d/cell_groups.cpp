/*
 * Assigns a group number to each model cell, either from block sizes per layer or by flood filling
 * equal values, and both ways finish in RenumberCellGroups. BuildCellGroups first hands out
 * provisional numbers that may have gaps, then optionally lets GroupBlankedCells overwrite those
 * of blanked cells, and renumbers last. That order matters, because folding can leave a number
 * without cells and can introduce a new one.
 */
#include "view3d/cell_groups.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

namespace qv {

namespace {

// Dividing as double rounds up for negative numerators too: a single cell along the second axis
// makes the numerator -1 in BuildCellGroups.
int ceilDiv(int num, int den) { return static_cast<int>(std::ceil(static_cast<double>(num) / den)); }
int floorDiv(int num, int den) { return static_cast<int>(std::floor(static_cast<double>(num) / den)); }

} // namespace

int BuildCellGroups(const arararofdoubleM& model, apoint3& layerGrouping, bool twoD, bool foldBlanked,
                    const arararofboolM& cellMask, arararofintM& cellGroups) {
    if (model.empty() || model[0].empty() || model[0][0].empty()) {
        cellGroups.clear();
        return 0;
    }
    const int nI = static_cast<int>(model.size());
    const int nJ = static_cast<int>(model[0].size());
    const int nL = static_cast<int>(model[0][0].size());
    // The caller's table is changed here, so after the call it matches the layer count of the
    // model.
    if (static_cast<int>(layerGrouping.size()) != nL) {
        layerGrouping.assign(static_cast<std::size_t>(nL), point3{});
        for (int m = 0; m < nL; ++m) layerGrouping[m] = {1, 1, m};
    }
    cellGroups.assign(nI, std::vector<std::vector<int>>(nJ, std::vector<int>(nL, -1)));
    const int NX = nI - 1, NY = nJ - 1;

    int d = 0;
    for (int s = 0; s < nL;) {
        // Only adjacent layers with the same layerGroup are merged; the same number further down
        // starts a separate run. The block sizes of the run's first layer hold for the whole run.
        int e = s;
        while (e + 1 < nL && layerGrouping[e + 1].layerGroup == layerGrouping[s].layerGroup) ++e;
        const int X = std::max(1, layerGrouping[s].x);
        const int Y = std::max(1, layerGrouping[s].y);
        // Counts the group columns along the second axis: one for each border plus the interior
        // blocks. With NY = 6 and Y = 2, the interior cells 1 to 5 get gy 1, 1, 2, 2, 3, the
        // borders get 0 and 4, and stride is 5. A smaller stride would let neighbouring gx rows
        // share numbers.
        const int stride = ceilDiv(NY - 1, Y) + 2;
        int lastId = d;
        for (int a = 0; a <= NX; ++a)
            for (int b = 0; b <= NY; ++b) {
                const int gx = a == 0 ? 0 : a == NX ? ceilDiv(NX - 1, X) + 1 : floorDiv(a - 1, X) + 1;
                int gy;
                if (twoD) gy = floorDiv(b, Y);
                else gy = b == 0 ? 0 : b == NY ? ceilDiv(NY - 1, Y) + 1 : floorDiv(b - 1, Y) + 1;
                const int id = d + gx * stride + gy;
                for (int m = s; m <= e; ++m) cellGroups[a][b][m] = id;
                lastId = id;
            }
        // Ids never decrease in this visiting order, so the last one is the largest of the run and
        // the next run starts above it.
        d = lastId + 1;
        s = e + 1;
    }
    if (foldBlanked) GroupBlankedCells(cellMask, cellGroups);
    return RenumberCellGroups(cellGroups);
}

void GroupBlankedCells(const arararofboolM& cellMask, arararofintM& cellGroups) {
    if (cellGroups.empty() || cellGroups[0].empty()) return;
    const int nI = static_cast<int>(cellGroups.size());
    const int nJ = static_cast<int>(cellGroups[0].size());
    const int nL = static_cast<int>(cellGroups[0][0].size());
    if (static_cast<int>(cellMask.size()) != nI || static_cast<int>(cellMask[0].size()) != nJ ||
        static_cast<int>(cellMask[0][0].size()) != nL)
        return; // a mask of another shape belongs to another model
    int largest = -1;
    for (const auto& p : cellGroups)
        for (const auto& c : p)
            for (int g : c) largest = std::max(largest, g);
    const int fresh = largest + 1;
    // Reads only open cells, whose groups never change, so the visiting order does not matter.
    const auto original = cellGroups;
    static constexpr std::array<std::array<int, 2>, 4> dirs{{{-1, 0}, {1, 0}, {0, -1}, {0, 1}}};
    for (int a = 0; a < nI; ++a)
        for (int b = 0; b < nJ; ++b)
            for (int m = 0; m < nL; ++m) {
                if (!cellMask[a][b][m]) continue;
                // An open cell is accepted only when fewer than 1000 steps away; beyond that the
                // blanked cell goes to the shared group.
                int bestDist = 1000, bestGroup = fresh;
                for (const auto& dir : dirs) {
                    int ia = a, ib = b, steps = 0;
                    while (true) {
                        ia += dir[0];
                        ib += dir[1];
                        ++steps;
                        if (ia < 0 || ia >= nI || ib < 0 || ib >= nJ) break;
                        if (!cellMask[ia][ib][m]) {
                            // The strict comparison keeps the earlier direction on a tie. An open
                            // cell two steps along -a loses to one a single step along +b.
                            if (steps < bestDist) {
                                bestDist = steps;
                                bestGroup = original[ia][ib][m];
                            }
                            break;
                        }
                    }
                }
                cellGroups[a][b][m] = bestGroup;
            }
}

int GroupEqualCells(const arararofdoubleM& model, arararofintM& groups) {
    groups.clear();
    if (model.empty() || model[0].empty() || model[0][0].empty()) return 0;
    const int nI = static_cast<int>(model.size());
    const int nJ = static_cast<int>(model[0].size());
    const int nL = static_cast<int>(model[0][0].size());
    groups.assign(nI, std::vector<std::vector<int>>(nJ, std::vector<int>(nL, -1)));
    // Marks cells as soon as they are queued, since groups is filled in only when a cell leaves
    // the queue. Without it, a cell with several equal neighbours would be queued repeatedly.
    std::vector<char> visited(static_cast<std::size_t>(nI) * nJ * nL, 0);
    auto flat = [nJ, nL](int a, int b, int m) { return (static_cast<std::size_t>(a) * nJ + b) * nL + m; };
    static constexpr std::array<std::array<int, 3>, 6> nbr{
        {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};
    std::vector<std::array<int, 3>> list;
    int block = -1;
    for (int a = 0; a < nI; ++a)
        for (int b = 0; b < nJ; ++b)
            for (int m = 0; m < nL; ++m) {
                if (groups[a][b][m] != -1) continue;
                ++block;
                const double v = model[a][b][m];
                list.assign(1, {a, b, m});
                visited[flat(a, b, m)] = 1;
                // The list serves as a queue that grows during the loop, hence the index instead
                // of iterators. The copy of list[pos] stays valid when push_back reallocates.
                for (std::size_t pos = 0; pos < list.size(); ++pos) {
                    const auto c = list[pos];
                    for (const auto& d : nbr) {
                        const int ia = c[0] + d[0], ib = c[1] + d[1], im = c[2] + d[2];
                        if (ia < 0 || ia >= nI || ib < 0 || ib >= nJ || im < 0 || im >= nL) continue;
                        // Values must match exactly, with no tolerance. A NaN equals nothing, not
                        // even itself, so each NaN cell forms its own block.
                        if (groups[ia][ib][im] != -1 || visited[flat(ia, ib, im)] || model[ia][ib][im] != v) continue;
                        visited[flat(ia, ib, im)] = 1;
                        list.push_back({ia, ib, im});
                    }
                    groups[c[0]][c[1]][c[2]] = block;
                }
            }
    // Blocks were numbered with the layer index running fastest; this brings them to the
    // layer-first order that BuildCellGroups also returns.
    return RenumberCellGroups(groups);
}

int RenumberCellGroups(arararofintM& groups) {
    if (groups.empty() || groups[0].empty() || groups[0][0].empty()) return 0;
    const std::size_t nI = groups.size(), nJ = groups[0].size(), nL = groups[0][0].size();
    // A model where every cell is its own group has as many groups as cells: a linear search of
    // the numbers seen so far would be quadratic.
    std::unordered_map<int, int> position;
    for (std::size_t m = 0; m < nL; ++m)
        for (std::size_t a = 0; a < nI; ++a)
            for (std::size_t b = 0; b < nJ; ++b) {
                int& g = groups[a][b][m];
                if (g == -1) continue;
                // The size is read before the insertion, so a new number receives the next free
                // position while a known one keeps its own. The sequence 7, 3, 7, 9 becomes 0, 1,
                // 0, 2.
                g = position.try_emplace(g, static_cast<int>(position.size())).first->second;
            }
    return static_cast<int>(position.size());
}

} // namespace qv
