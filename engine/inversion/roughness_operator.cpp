/*
 * Links model parameters to their neighbours and supplies the reference model. FlagEdgeParameters
 * marks parameters on the rim, and BuildRoughnessOperator reads those flags, so it has to run
 * afterwards; an empty flag array counts as no edges. The build looks from each parameter's cells
 * towards lower indices, keeps one link per neighbour found, mirrors the links and, when
 * ModelPaddingXY is 0, strengthens those at the border. ParamCells and ParameterMap must describe
 * the same mesh, since the map is indexed straight from the cells.
 */
#include "engine/inversion/roughness_operator.h"

#include "engine/frame/engine_state.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace qv::engine {

namespace {

struct Direction {
    std::int32_t di, dj, dk;
};

// Neighbour offsets of the codes 1..7.
constexpr std::array<Direction, 7> kDirections{{
    {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {-1, -1, -1}, {-1, -1, 0}, {-1, 0, -1}, {0, -1, -1}}};

// The mask is indexed [k][i][j], unlike the parameter map with [i][j][k]. Positions outside it,
// including missing levels or rows, read as not set.
bool maskSet(const arararofflagM& mask, std::int32_t k, std::int32_t i, std::int32_t j) {
    if (k < 0 || static_cast<std::size_t>(k) >= mask.size()) return false;
    const auto& level = mask[static_cast<std::size_t>(k)];
    if (i < 0 || static_cast<std::size_t>(i) >= level.size()) return false;
    const auto& row = level[static_cast<std::size_t>(i)];
    return j >= 0 && static_cast<std::size_t>(j) < row.size() && row[static_cast<std::size_t>(j)] != 0;
}

// `BoundaryMaskFactor` G(di, dj) of cell (i, j, k): 0.01 when the mask is set both at the cell and
// at (k, i + di, j + dj) (indices below 0 read 0), else 1.
double boundaryMaskFactor(const arararofflagM& mask, std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t di,
                          std::int32_t dj) {
    if (mask.empty() || static_cast<std::size_t>(k) >= mask.size() || mask[static_cast<std::size_t>(k)].empty()) return 1.0;
    if (!maskSet(mask, k, i, j)) return 1.0;
    // At i = 0 or j = 0 the clamp can land on the cell itself, so a set border cell then gets
    // 0.01. Offsets (0, 0) test just the cell.
    return maskSet(mask, k, std::max(i + di, 0), std::max(j + dj, 0)) ? 0.01 : 1.0;
}

std::int32_t lastIndex(std::size_t n) { return static_cast<std::int32_t>(n) - 1; }

} // namespace

void FlagEdgeParameters(const EngineState& s, InversionState& inv) {
    const std::int32_t P = s.ParameterCount;
    inv.EdgeParamFlags.assign(static_cast<std::size_t>(P), 0);
    const arararofintM& map = s.ParameterMap;
    if (map.empty() || map[0].empty()) return;
    const std::int32_t cellLayers = s.NodeGrid.empty() || s.NodeGrid[0].empty() ? 0 : lastIndex(s.NodeGrid[0][0].size());
    // A column has one node more than it has cells, so 11 nodes mean 10 layers. A map as deep as
    // the full grid gets no edge flags at all.
    if (static_cast<std::int32_t>(map[0][0].size()) == cellLayers) return;
    const std::int32_t li = lastIndex(map.size()), lj = lastIndex(map[0].size()), lk = lastIndex(map[0][0].size());
    for (std::int32_t i = 0; i <= li; ++i)
        for (std::int32_t j = 0; j <= lj; ++j)
            for (std::int32_t k = 0; k <= lk; ++k) {
                const std::int32_t p = map[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)][static_cast<std::size_t>(k)];
                // k = 0 does not count as an edge. Cells holding -1 belong to no parameter and
                // have no flag to set.
                if (p != -1 && (i == 0 || j == 0 || i == li || j == lj || k == lk)) inv.EdgeParamFlags[static_cast<std::size_t>(p)] = 1;
            }
}

void BuildRoughnessOperator(const EngineState& s, InversionState& inv) {
    const InversionSettings& m = s.Inversion;
    const std::int32_t P = s.ParameterCount;
    const arararofintM& map = s.ParameterMap;
    const arararofflagM& mask = s.ModelMask;
    // A ratio of 4 gives 0.5 along i and j and 2 along k; it must be positive.
    const double wxy = 1.0 / std::sqrt(m.SmoothnessRatio), wz = std::sqrt(m.SmoothnessRatio);
    const int codes = m.DiagonalFilter ? 7 : 3;
    auto& op = inv.RoughnessOperator;
    op.assign(static_cast<std::size_t>(P), {});
    if (P == 0) return;
    auto flag = [&](std::int32_t p) { return inv.EdgeParamFlags.empty() ? 0 : inv.EdgeParamFlags[static_cast<std::size_t>(p)]; };

    for (std::int32_t p = 0; p < P; ++p) {
        auto& list = op[static_cast<std::size_t>(p)];
        for (const CellIndex& c : inv.ParamCells[static_cast<std::size_t>(p)]) {
            const std::int32_t i = c[0], j = c[1], k = c[2];
            for (int code = 1; code <= codes; ++code) {
                const Direction& d = kDirections[static_cast<std::size_t>(code - 1)];
                // Clamping at 0 makes a border cell meet itself, which h == p skips, or turns a
                // diagonal into a plain neighbour: at i = 0 code 5 lands on (0, j - 1, k), which
                // code 2 has already handled.
                const std::int32_t h = map[static_cast<std::size_t>(std::max(i + d.di, 0))][static_cast<std::size_t>(std::max(j + d.dj, 0))]
                                          [static_cast<std::size_t>(std::max(k + d.dk, 0))];
                if (h == p || h == -1) continue;
                // A parameter of many cells can touch h repeatedly; the first code found decides
                // the weight and the class.
                if (std::any_of(list.begin(), list.end(), [h](const RoughnessEntry& e) { return e.Neighbour == h; })) continue;
                // A link between a flagged and an unflagged parameter weighs three times as much
                // as one between equals.
                const double F = flag(p) == flag(h) ? 1.0 : 3.0;
                double w = 0.0;
                switch (code) {
                case 1: w = wxy; break;
                case 2: w = wxy; break;
                case 3: w = wz * boundaryMaskFactor(mask, i, j, k, 0, 0); break;
                case 4: w = 0.25 * boundaryMaskFactor(mask, i, j, k, -1, -1); break;
                case 5: w = 0.25; break;
                case 6: w = 0.25 * boundaryMaskFactor(mask, i, j, k, -1, 0); break;
                default: w = 0.25 * boundaryMaskFactor(mask, i, j, k, 0, -1); break;
                }
                list.push_back({F * w, 1.0, h, code});
            }
        }
    }

    // Mirror the own pairs only: a mirrored entry mirrored again (possible when a -x, -y or -z
    // neighbour has the higher index) would double the pair and push its code past the classes.
    const std::int32_t raise = m.Norm == 2 ? codes : 0;
    std::vector<std::size_t> own(static_cast<std::size_t>(P));
    for (std::int32_t p = 0; p < P; ++p) own[static_cast<std::size_t>(p)] = op[static_cast<std::size_t>(p)].size();
    for (std::int32_t p = 0; p < P; ++p)
        for (std::size_t t = 0; t < own[static_cast<std::size_t>(p)]; ++t) {
            // With three codes and norm 2, code 2 is mirrored as 5, so the two directions of a
            // pair fall into separate classes; under other norms they share one.
            const RoughnessEntry e = op[static_cast<std::size_t>(p)][t];
            op[static_cast<std::size_t>(e.Neighbour)].push_back({e.Weight, 1.0, p, e.Code + raise});
        }

    if (s.ModelPaddingXY != 0) return;
    const std::int32_t li = lastIndex(map.size()), lj = lastIndex(map[0].size()), lk = lastIndex(map[0][0].size());
    arofdoubleM u(static_cast<std::size_t>(P), 1.0);
    for (std::int32_t p = 0; p < P; ++p) {
        const auto& cells = inv.ParamCells[static_cast<std::size_t>(p)];
        if (cells.empty()) continue;
        CellIndex lo = cells.front(), hi = cells.front();
        for (const CellIndex& c : cells)
            for (int a = 0; a < 3; ++a) {
                lo[static_cast<std::size_t>(a)] = std::min(lo[static_cast<std::size_t>(a)], c[static_cast<std::size_t>(a)]);
                hi[static_cast<std::size_t>(a)] = std::max(hi[static_cast<std::size_t>(a)], c[static_cast<std::size_t>(a)]);
            }
        // Touching a border in i, one in j and the last k gives 27; k = 0 adds nothing.
        double f = 1.0;
        if (lo[0] == 0 || hi[0] == li) f *= 3.0;
        if (lo[1] == 0 || hi[1] == lj) f *= 3.0;
        if (hi[2] == lk) f *= 3.0;
        u[static_cast<std::size_t>(p)] = f;
    }
    // The geometric mean is the same seen from either side, so both entries of a pair stay equal:
    // factors 9 and 1 multiply each by 3.
    for (std::int32_t p = 0; p < P; ++p)
        for (RoughnessEntry& e : op[static_cast<std::size_t>(p)])
            e.Weight *= std::sqrt(u[static_cast<std::size_t>(e.Neighbour)] * u[static_cast<std::size_t>(p)]);
}

// Cases 2 and 3 hand back stored vectors with whatever length they have; the other results are as
// long as ParamVector.
arofsinglem MakeReferenceModel(const EngineState& s, const InversionState& inv) {
    const std::size_t n = inv.ParamVector.size();
    switch (s.Inversion.ReferenceModel) {
    case 0: return arofsinglem(n, 0.0f);
    case 2: return inv.ReferenceParams;
    case 3: return inv.PreviousParams;
    default: break;
    }
    if (s.Inversion.ReferenceModel != 1) return arofsinglem(n, 0.0f);
    const std::size_t P = static_cast<std::size_t>(s.ParameterCount);
    arofsinglem ref(n, 0.0f);
    // The mean is taken per half: with P = 2 the values 1, 3, 5, 9 give 2, 2, 7, 7. Without the P
    // > 0 test a zero step would loop forever.
    for (std::size_t first = 0; P > 0 && first + P <= n; first += P) {
        double sum = 0.0;
        for (std::size_t p = first; p < first + P; ++p) sum += inv.ParamVector[p];
        const auto mean = static_cast<float>(sum / static_cast<double>(P));
        std::fill(ref.begin() + static_cast<std::ptrdiff_t>(first), ref.begin() + static_cast<std::ptrdiff_t>(first + P), mean);
    }
    return ref;
}

} // namespace qv::engine
