/*
 * Averages cell values onto the surrounding nodes, arithmetically or through logarithms, in two
 * and three dimensions. Each function visits its nodes, gathers the touching cells in a NodeSum
 * and records which nodes got no usable cell; fillMissing then goes over the finished grid again,
 * because the replacement value is known only once the other nodes are computed. Bounds come from
 * the first row, so the cells must be rectangular.
 */
#include "export/node_values.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

namespace {

// Stands in for a node of a logarithmic quantity when the model holds no positive cell at all.
constexpr double SmallestLogValue = 1e-30;

std::size_t clampIndex(std::ptrdiff_t i, std::size_t n) {
    if (i < 0) return 0;
    // n must be at least 1, since n - 1 would wrap around for 0; both callers return early on
    // empty input. With n = 3, index -1 gives 0 and 3 gives 2.
    return std::min(static_cast<std::size_t>(i), n - 1);
}

/// Accumulates the cells of one node; `missing` is set when a logarithmic node saw no positive cell.
struct NodeSum {
    bool logarithmic;
    double sum = 0.0;
    int count = 0;
    void add(double v) {
        if (logarithmic) {
            // Written as a negation so that NaN is passed over along with 0 and negative values.
            if (!(v > 0.0)) return;
            sum += std::log(v);
        } else {
            sum += v;
        }
        ++count;
    }
    double value() const {
        // Only a placeholder: a node with no counted cell is also flagged missing, and fillMissing
        // replaces the 0.
        if (count == 0) return 0.0;
        // Cells 1 and 100 give exp((0 + ln 100) / 2) = 10 in logarithmic mode and 50.5 otherwise.
        return logarithmic ? std::exp(sum / count) : sum / count;
    }
};

// Nodes of a logarithmic quantity that touched no positive cell take the smallest positive node.
template <class Each> void fillMissing(bool logarithmic, Each forEachNode) {
    if (!logarithmic) return;
    double smallest = std::numeric_limits<double>::infinity();
    forEachNode([&](double& v, bool missing) {
        if (!missing && v > 0.0) smallest = std::min(smallest, v);
    });
    if (!std::isfinite(smallest)) smallest = SmallestLogValue;
    forEachNode([&](double& v, bool missing) {
        if (missing) v = smallest;
    });
}

} // namespace

ararofdoubleM NodeMeans2D(const ararofdoubleM& cells, bool logarithmic) {
    ararofdoubleM out;
    if (cells.empty() || cells[0].empty()) return out;
    const std::size_t na = cells.size(), nb = cells[0].size();
    out.assign(na + 1, arofdoubleM(nb + 1, 0.0));
    std::vector<std::vector<bool>> missing(na + 1, std::vector<bool>(nb + 1, false));
    for (std::size_t i = 0; i <= na; ++i)
        for (std::size_t j = 0; j <= nb; ++j) {
            NodeSum s{logarithmic};
            // At corner (0, 0) all four picks clamp to cell [0][0]. With two or more cells along
            // j, node (0, 1) takes [0][0] and [0][1] twice each, which leaves their mean
            // unchanged.
            for (std::ptrdiff_t di = -1; di <= 0; ++di)
                for (std::ptrdiff_t dj = -1; dj <= 0; ++dj) {
                    s.add(cells[clampIndex(static_cast<std::ptrdiff_t>(i) + di, na)]
                               [clampIndex(static_cast<std::ptrdiff_t>(j) + dj, nb)]);
                }
            out[i][j] = s.value();
            missing[i][j] = s.count == 0;
        }
    fillMissing(logarithmic, [&](auto f) {
        for (std::size_t i = 0; i <= na; ++i)
            for (std::size_t j = 0; j <= nb; ++j) f(out[i][j], missing[i][j]);
    });
    return out;
}

arararofdoubleM NodeMeans3D(const arararofdoubleM& cells, bool logarithmic) {
    arararofdoubleM out;
    if (cells.empty() || cells[0].empty() || cells[0][0].empty()) return out;
    const std::size_t ni = cells.size(), nj = cells[0].size(), nk = cells[0][0].size();
    out.assign(ni + 1, ararofdoubleM(nj + 1, arofdoubleM(nk + 1, 0.0)));
    std::vector<bool> missing((ni + 1) * (nj + 1) * (nk + 1), false);
    // Flat index with k running fastest: for nj = 2 and nk = 3, node (1, 0, 2) gets (1 * 3 + 0) *
    // 4 + 2 = 14.
    const auto at = [&](std::size_t i, std::size_t j, std::size_t k) { return (i * (nj + 1) + j) * (nk + 1) + k; };
    for (std::size_t i = 0; i <= ni; ++i)
        for (std::size_t j = 0; j <= nj; ++j)
            for (std::size_t k = 0; k <= nk; ++k) {
                NodeSum s{logarithmic};
                for (std::ptrdiff_t di = -1; di <= 0; ++di)
                    for (std::ptrdiff_t dj = -1; dj <= 0; ++dj)
                        for (std::ptrdiff_t dk = -1; dk <= 0; ++dk)
                            s.add(cells[clampIndex(static_cast<std::ptrdiff_t>(i) + di, ni)]
                                       [clampIndex(static_cast<std::ptrdiff_t>(j) + dj, nj)]
                                       [clampIndex(static_cast<std::ptrdiff_t>(k) + dk, nk)]);
                out[i][j][k] = s.value();
                missing[at(i, j, k)] = s.count == 0;
            }
    fillMissing(logarithmic, [&](auto f) {
        for (std::size_t i = 0; i <= ni; ++i)
            for (std::size_t j = 0; j <= nj; ++j)
                for (std::size_t k = 0; k <= nk; ++k) f(out[i][j][k], missing[at(i, j, k)]);
    });
    return out;
}

} // namespace qv
