/*
 * Finds measurements whose electrodes crowd into one cell of the mesh grid.
 * FindElectrodesInSameCell gathers each mesh electrode's partners from the data, finds its cell
 * and marks the partners lying in it, then counts the data with two or more marked slots.
 * CheckElectrodesInSameCell runs that search, puts the numbers to the user and, on consent, clears
 * use flags by the same two-mark test. Data hold survey electrode indices but marks go by mesh
 * electrode, so both steps translate through the map from meshMap.
 */
#include "mesh/same_cell_check.h"

#include "core/arrays.h"
#include "core/point_in_polygon.h"
#include "mesh/mesh_ui.h"

#include <array>
#include <string>

namespace qv {

namespace {

std::array<std::int32_t, 4> slots(const source& s, const datrec& d) { return {s.a, s.b, d.m, d.n}; }

/// The mesh electrode of an electrode slot, -1 for an empty slot or an electrode without one.
std::int32_t meshIndex(const arofintM& map, std::int32_t electrode) {
    return electrode >= 0 && electrode < static_cast<std::int32_t>(map.size()) ? map[electrode] : -1;
}

int markedSlots(const arofintM& map, const std::vector<bool>& marked, const source& s, const datrec& d) {
    int n = 0;
    for (std::int32_t e : slots(s, d)) {
        const std::int32_t k = meshIndex(map, e);
        if (k >= 0 && marked[k])
            ++n;
    }
    return n;
}

arofintM meshMap(const MeshState& mesh, const SurveyState& survey) {
    // Entries stay -1 for survey electrodes without a mesh electrode; if two mesh electrodes name
    // the same one, the later wins.
    arofintM map(survey.Electrodes.size(), -1);
    for (std::size_t k = 0; k < mesh.MeshElectrodes.size(); ++k) {
        const std::int32_t e = mesh.MeshElectrodes[k].electrodeIndex;
        if (e >= 0 && e < static_cast<std::int32_t>(map.size()))
            map[e] = static_cast<std::int32_t>(k);
    }
    return map;
}

} // namespace

SameCellFindings FindElectrodesInSameCell(const MeshState& mesh, const SurveyState& survey) {
    SameCellFindings f;
    const adatump& electrodes = mesh.MeshElectrodes;
    f.marked.assign(electrodes.size(), false);
    const arofintM map = meshMap(mesh, survey);
    const ararofcomplexM& grid = mesh.XYGrid;
    // An empty grid gives -1 here, so the cell search below never runs.
    const int I = static_cast<int>(grid.size()) - 1;
    const int J = I >= 0 ? static_cast<int>(grid[0].size()) - 1 : -1;
    auto cellPolygon = [&](int i, int j) {
        // The corners run round the cell's edge; taken row by row, the outline would cross itself.
        return arofcomplexM{grid[i][j], grid[i + 1][j], grid[i + 1][j + 1], grid[i][j + 1]};
    };
    for (std::int32_t s = 0; s < static_cast<std::int32_t>(electrodes.size()); ++s) {
        arofintM partners;
        for (const source& src : survey.Sources)
            for (const datrec& d : src.data) {
                const auto all = slots(src, d);
                bool uses = false;
                for (std::int32_t e : all)
                    uses = uses || (e != -1 && meshIndex(map, e) == s);
                if (!uses)
                    continue;
                for (std::int32_t e : all) {
                    const std::int32_t k = meshIndex(map, e);
                    if (e != -1 && k != s && k != -1)
                        AddUniqueInt(partners, k);
                }
            }
        const complex at{electrodes[s].x, electrodes[s].y};
        arofcomplexM cell;
        // The break leaves only the inner loop; the test on `cell` ends the outer one, so the
        // first matching cell is kept.
        for (int i = 0; i < I && cell.empty(); ++i)
            for (int j = 0; j < J; ++j)
                if (PointInPolygon(at, cellPolygon(i, j))) {
                    cell = cellPolygon(i, j);
                    break;
                }
        if (cell.empty())
            continue;
        for (int k : partners)
            if (PointInPolygon({electrodes[k].x, electrodes[k].y}, cell)) {
                // Pairs are met from both sides: with 3 and 5 inside one cell and used by one
                // datum, s = 3 marks 5 and s = 5 marks 3, adding 2.
                ++f.count;
                f.marked[k] = true;
            }
    }
    // This needs the finished marks, since any later s may still mark another electrode of a
    // datum.
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            if (markedSlots(map, f.marked, src, d) >= 2)
                ++f.affected;
    return f;
}

SameCellFindings CheckElectrodesInSameCell(const MeshState& mesh, SurveyState& survey, MeshUi& ui) {
    SameCellFindings f = FindElectrodesInSameCell(mesh, survey);
    if (f.count == 0)
        return f;
    const std::string question = std::to_string(f.count) + " spacings in same cell, " + std::to_string(f.affected) +
                                 " will be removed from inversion";
    // Declining leaves the survey's use flags as they were, and the findings are still returned.
    if (!ui.ConfirmSameCell(question, f.marked))
        return f;
    const arofintM map = meshMap(mesh, survey);
    for (source& src : survey.Sources)
        for (datrec& d : src.data)
            if (markedSlots(map, f.marked, src, d) >= 2) {
                d.use = false;
                d.useIp = false;
                for (std::size_t c = 0; c < d.chUse.size(); ++c)
                    d.chUse[c] = false;
            }
    return f;
}

} // namespace qv
