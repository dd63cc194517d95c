/*
 * Prepends water sublayers to node, cell and mask arrays and, separately, stretches an inner model
 * over a wider mesh by repeating its edge cells, with the cuts that undo both. MakeWaterSetup
 * comes first: its sublayer count has to be the same for nodes, cells, groups and mask, or their
 * levels no longer match, and StripWaterLayers needs it again on the way back. The water functions
 * return new arrays, while ExpandToWholeModel changes its arguments in place and returns the
 * padding that the shrinking functions need to find the inner cells. The templates in the unnamed
 * namespace do most of the copying.
 */
#include "enginelink/water_layers.h"

#include "enginelink/inversion_options.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {

// Each column of `cells` with `e` copies of `top` put before its own cells.
template <class T>
std::vector<std::vector<std::vector<T>>> withTopCells(const std::vector<std::vector<std::vector<T>>>& cells, int e,
                                                      const T& top) {
    std::vector<std::vector<std::vector<T>>> out(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        out[i].resize(cells[i].size());
        for (std::size_t j = 0; j < cells[i].size(); ++j) {
            std::vector<T>& column = out[i][j];
            column.reserve(cells[i][j].size() + static_cast<std::size_t>(e));
            // With e = 2 and top = 0.3 a column {10, 20} becomes {0.3, 0.3, 10, 20}. An empty
            // column comes out holding just the e top cells. e must not be negative, because the
            // cast would turn it into a huge size.
            column.assign(static_cast<std::size_t>(e), top);
            column.insert(column.end(), cells[i][j].begin(), cells[i][j].end());
        }
    }
    return out;
}

// The sign is tested before the cast, since a negative value would become a huge unsigned one. n
// must be at least 1, or n - 1 wraps. For P = 2 and n = 3 the whole indices 0 to 6 give the inner
// ones 0, 0, 0, 1, 2, 2, 2.
std::size_t clampIndex(std::int64_t v, std::size_t n) {
    if (v < 0) return 0;
    return std::min(static_cast<std::size_t>(v), n - 1);
}

// Whole-mesh cells [wi][wj][wk] from inner cells by repeating the edge cells: whole (i, j, k)
// takes inner (clamp(i - P), clamp(j - P), min(k, nk - 1)).
template <class T>
std::vector<std::vector<std::vector<T>>> expandCells(const std::vector<std::vector<std::vector<T>>>& inner,
                                                     std::size_t wi, std::size_t wj, std::size_t wk,
                                                     std::int32_t P) {
    // An empty array has no edge cell to repeat and goes back as it is. The sizes are taken from
    // the first plane, so the others need as many columns, and each column needs at least one
    // cell.
    if (inner.empty() || inner[0].empty() || inner[0][0].empty()) return inner;
    const std::size_t ni = inner.size();
    const std::size_t nj = inner[0].size();
    std::vector<std::vector<std::vector<T>>> out(wi, std::vector<std::vector<T>>(wj));
    for (std::size_t i = 0; i < wi; ++i) {
        const auto& plane = inner[clampIndex(static_cast<std::int64_t>(i) - P, ni)];
        for (std::size_t j = 0; j < wj; ++j) {
            const std::vector<T>& column = plane[clampIndex(static_cast<std::int64_t>(j) - P, nj)];
            std::vector<T>& dst = out[i][j];
            dst.resize(wk);
            // Below the inner model the deepest cell of the same column is repeated, so padding in
            // k is added at the bottom only.
            for (std::size_t k = 0; k < wk; ++k) dst[k] = column[std::min(k, column.size() - 1)];
        }
    }
    return out;
}

template <class T>
std::vector<std::vector<T>> expandPlane(const std::vector<std::vector<T>>& inner, std::size_t wi, std::size_t wj,
                                        std::int32_t P) {
    if (inner.empty() || inner[0].empty()) return inner;
    std::vector<std::vector<T>> out(wi, std::vector<T>(wj));
    for (std::size_t i = 0; i < wi; ++i) {
        const auto& row = inner[clampIndex(static_cast<std::int64_t>(i) - P, inner.size())];
        for (std::size_t j = 0; j < wj; ++j) out[i][j] = row[clampIndex(static_cast<std::int64_t>(j) - P, row.size())];
    }
    return out;
}

// Inner cells (i, j, k) := whole (i + P, j + P, k) for i < wi - 2P, j < wj - 2P, k < wk - Q.
// Empty when the whole array is not larger than the padding.
template <class T>
std::vector<std::vector<std::vector<T>>> shrinkCells(const std::vector<std::vector<std::vector<T>>>& whole,
                                                     const WholeModelPadding& pad) {
    if (whole.empty() || whole[0].empty() || whole[0][0].empty()) return whole;
    // Signed arithmetic lets a model smaller than its padding give a count of zero or less, which
    // the test below catches, instead of wrapping. Seven cells with P = 2 leave 3, the whole
    // indices 2 to 4.
    const std::int64_t ni = static_cast<std::int64_t>(whole.size()) - 2 * pad.P;
    const std::int64_t nj = static_cast<std::int64_t>(whole[0].size()) - 2 * pad.P;
    const std::int64_t nk = static_cast<std::int64_t>(whole[0][0].size()) - pad.Q;
    if (ni <= 0 || nj <= 0 || nk <= 0 || pad.P < 0 || pad.Q < 0) return {};
    std::vector<std::vector<std::vector<T>>> out(static_cast<std::size_t>(ni));
    for (std::int64_t i = 0; i < ni; ++i) {
        out[i].resize(static_cast<std::size_t>(nj));
        for (std::int64_t j = 0; j < nj; ++j) {
            const std::vector<T>& column = whole[static_cast<std::size_t>(i + pad.P)][static_cast<std::size_t>(j + pad.P)];
            // nk comes from the first column; one shorter column discards the whole result, so a
            // caller gets a full block or nothing.
            if (static_cast<std::int64_t>(column.size()) < nk) return {};
            out[i][j].assign(column.begin(), column.begin() + nk);
        }
    }
    return out;
}

template <class T>
std::vector<std::vector<T>> shrinkPlane(const std::vector<std::vector<T>>& whole, std::int32_t P) {
    if (whole.empty() || whole[0].empty()) return whole;
    const std::int64_t ni = static_cast<std::int64_t>(whole.size()) - 2 * P;
    const std::int64_t nj = static_cast<std::int64_t>(whole[0].size()) - 2 * P;
    if (ni <= 0 || nj <= 0) return {};
    std::vector<std::vector<T>> out(static_cast<std::size_t>(ni));
    for (std::int64_t i = 0; i < ni; ++i) {
        const auto& row = whole[static_cast<std::size_t>(i + P)];
        out[i].assign(row.begin() + P, row.begin() + P + nj);
    }
    return out;
}

} // namespace

WaterSetup MakeWaterSetup(const arofdoubleM& waterParams, bool invert, bool iterativeSolver) {
    WaterSetup w;
    w.iterativeSolver = iterativeSolver;
    w.invert = invert;
    // The two flags are already set here, so they are carried even without water, while e stays 0.
    // The parameters are read only after this test.
    if (!IsUnderwater(waterParams)) return w;
    w.underwater = true;
    w.level = waterParams[0];
    w.resistivity = waterParams[1];
    w.e = WaterSublayers(waterParams);
    return w;
}

arararoffloat3dM WaterLayerNodes(const arararoffloat3dM& nodes, const WaterSetup& water) {
    if (!water.underwater || nodes.empty()) return nodes;
    const int e = water.e;
    arararoffloat3dM out(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        out[i].resize(nodes[i].size());
        for (std::size_t j = 0; j < nodes[i].size(); ++j) {
            const aroffloat3dM& column = nodes[i][j];
            aroffloat3dM& dst = out[i][j];
            dst.reserve(column.size() + static_cast<std::size_t>(e));
            // An empty column has no top node to take x, y and depth from, so it stays empty.
            if (column.empty()) continue;
            const float3d& top = column[0];
            const double m = top.z;
            double h = water.level;
            // z grows downward, so m > h means the top node lies under the water surface.
            // Otherwise the levels would run the wrong way: h becomes m and they all coincide with
            // the top node, or with the iterative solver they are spread over 0.01 and stay apart.
            if (!(m > h)) h = water.iterativeSolver ? m - 0.01 : m;
            for (int k = 0; k < e; ++k) {
                float3d p;
                p.x = top.x;
                p.y = top.y;
                // For h = 2, m = 12 and e = 5 the levels are 2, 4, 6, 8 and 10; the old top node
                // at 12 closes the last water cell. The product is a double before the division,
                // so k / e is not cut to an integer.
                p.z = h + std::fabs(h - m) * k / e;
                // The last water cell is made no thicker than the second cell below the top node.
                // With h = 2, e = 2 and a column 12, 13, 14 the last level moves from 7 down to
                // 11. It cannot pass the top node, as the thickness subtracted is never negative.
                if (k == e - 1 && column.size() >= 3)
                    p.z = std::max(p.z, column[0].z - std::fabs(column[1].z - column[2].z));
                dst.push_back(p);
            }
            dst.insert(dst.end(), column.begin(), column.end());
        }
    }
    return out;
}

arararofdoubleM WaterLayerModel(const arararofdoubleM& model, int p, const WaterSetup& water) {
    if (!water.underwater || model.empty()) return model;
    return withTopCells(model, water.e, p == 0 ? water.resistivity : 0.0);
}

arararofcomplexM WaterLayerLimits(const arararofcomplexM& limits, int p, const WaterSetup& water) {
    if (!water.underwater || limits.empty()) return limits;
    const double w = water.resistivity;
    // The real part holds the lower limit and the imaginary part the upper one. With "Invert" w =
    // 0.3 gives about (0.1, 0.9); equal limits leave the water value no room to change.
    complex top{0.0, 0.0};
    if (p == 0) top = water.invert ? complex{w / 3.0, 3.0 * w} : complex{w, w};
    return withTopCells(limits, water.e, top);
}

arararofintM WaterLayerGroups(const arararofintM& groups, int p, const WaterSetup& water) {
    if (!water.underwater || groups.empty()) return groups;
    // The water joins the highest group already in use; it does not open a new one. Groups 1 to 3
    // give 3, and an array without any cells keeps -1.
    int top = -1;
    if (water.invert && p == 0) {
        for (const ararofintM& plane : groups)
            for (const arofintM& column : plane)
                for (int g : column) top = std::max(top, g);
    }
    return withTopCells(groups, water.e, top);
}

arararofboolM WaterLayerMask(const arararofboolM& mask, const WaterSetup& water) {
    if (!water.underwater || mask.empty()) return mask;
    // The level is the outermost index here, so the new levels go in front of the whole array and
    // not into each column. They are empty planes, which the widening and narrowing of the mask
    // skip.
    arararofboolM out(static_cast<std::size_t>(water.e));
    out.insert(out.end(), mask.begin(), mask.end());
    return out;
}

arararofdoubleM StripWaterLayers(const arararofdoubleM& model, const WaterSetup& water) {
    if (!water.underwater || model.empty()) return model;
    const std::size_t e = static_cast<std::size_t>(water.e);
    arararofdoubleM out(model.size());
    for (std::size_t i = 0; i < model.size(); ++i) {
        out[i].resize(model[i].size());
        for (std::size_t j = 0; j < model[i].size(); ++j) {
            const arofdoubleM& column = model[i][j];
            // At least one cell must remain under the water. A single column that is too short
            // empties the whole result, so no partly stripped model is returned.
            if (column.size() <= e) return {};
            out[i][j].assign(column.begin() + static_cast<std::ptrdiff_t>(e), column.end());
        }
    }
    return out;
}

WholeModelPadding ExpandToWholeModel(const arararoffloat3dM& extendedMeshNodes, ModelState& model,
                                     arararofboolM& boundaryMask, apoint3& layerGrouping) {
    WholeModelPadding pad;
    arararofdoubleM& rho = model.ParamModel[0];
    if (extendedMeshNodes.empty() || extendedMeshNodes[0].empty() || extendedMeshNodes[0][0].empty() || rho.empty() ||
        rho[0].empty() || rho[0][0].empty())
        return pad;
    // A mesh has one node more than cells in each direction, hence the - 1.
    const std::size_t wi = extendedMeshNodes.size() - 1;
    const std::size_t wj = extendedMeshNodes[0].size() - 1;
    const std::size_t wk = extendedMeshNodes[0][0].size() - 1;
    // The inner sizes have to be read before rho is widened, because rho refers to the model's own
    // array.
    const std::size_t ni = rho.size();
    const std::size_t nk = rho[0][0].size();
    // P is measured along i but also used along j, so the mesh must be padded alike in both. With
    // 14 node columns and 9 inner cells, (13 - 9) / 2 gives P = 2.
    pad.P = static_cast<std::int32_t>(std::nearbyint((static_cast<double>(wi) - static_cast<double>(ni)) / 2.0));
    pad.Q = static_cast<std::int32_t>(wk) - static_cast<std::int32_t>(nk);

    rho = expandCells(rho, wi, wj, wk, pad.P);
    model.ParamCellLimits[0] = expandCells(model.ParamCellLimits[0], wi, wj, wk, pad.P);
    if (!model.ParamModel[1].empty()) {
        model.ParamModel[1] = expandCells(model.ParamModel[1], wi, wj, wk, pad.P);
        model.ParamCellLimits[1] = expandCells(model.ParamCellLimits[1], wi, wj, wk, pad.P);
    }
    for (ararofboolM& level : boundaryMask)
        if (!level.empty()) level = expandPlane(level, wi, wj, pad.P);
    if (!layerGrouping.empty()) {
        // If the last of 10 layers has group 4 and wk is 12, the two added layers get groups 5 and
        // 6. A grouping that already has wk entries or more is left as it is.
        while (layerGrouping.size() < wk) {
            point3 next = layerGrouping.back();
            next.layerGroup += 1;
            layerGrouping.push_back(next);
        }
    }
    return pad;
}

void ShrinkFromWholeModel(const WholeModelPadding& padding, ModelState& model, arararofboolM& boundaryMask,
                          apoint3& layerGrouping) {
    // The whole layer count must be taken before the resistivity model is cut, since the grouping
    // is shortened from it at the end.
    const std::size_t wk =
        model.ParamModel[0].empty() || model.ParamModel[0][0].empty() ? 0 : model.ParamModel[0][0][0].size();
    model.ParamModel[0] = shrinkCells(model.ParamModel[0], padding);
    model.ParamCellLimits[0] = shrinkCells(model.ParamCellLimits[0], padding);
    if (!model.ParamModel[1].empty()) {
        model.ParamModel[1] = shrinkCells(model.ParamModel[1], padding);
        model.ParamCellLimits[1] = shrinkCells(model.ParamCellLimits[1], padding);
    }
    for (ararofboolM& level : boundaryMask)
        if (!level.empty()) level = shrinkPlane(level, padding.P);
    // The first test keeps the unsigned subtraction from wrapping, and the second makes resize
    // only ever cut. With wk = 12 and Q = 2 the first 10 entries stay, which drops the layers that
    // the widening appended.
    if (wk > static_cast<std::size_t>(padding.Q) && layerGrouping.size() > wk - padding.Q)
        layerGrouping.resize(wk - static_cast<std::size_t>(padding.Q));
}

// Works on a single array and leaves the caller's one unchanged; with zero padding the result is a
// plain copy.
arararofdoubleM ShrinkModelFromWhole(const arararofdoubleM& whole, const WholeModelPadding& padding) {
    return shrinkCells(whole, padding);
}

} // namespace qv
