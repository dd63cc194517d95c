/*
 * Turns a 2-D key into the index of the earliest entry of the caller's list within tolerance, or
 * appends it, holding only list indices in the grid and catching up with the list's length before
 * each search.
 */
#include "qc/qc_key_grid.h"

#include <cmath>
#include <limits>

namespace qv {

std::int64_t QcKeyGrid::cell(double v) const {
    // Values beyond the cell range (or not numbers) share the outermost cells: they are still
    // compared one by one, only more of them at once.
    const double c = std::floor(v / tol_);
    constexpr double Limit = 1e15;
    // The negated test also catches NaN, whose cast to an integer would be undefined.
    if (!(c > -Limit)) return static_cast<std::int64_t>(-Limit);
    if (!(c < Limit)) return static_cast<std::int64_t>(Limit);
    return static_cast<std::int64_t>(c);
}

void QcKeyGrid::bin(complex key, int index) { cells_[pack(cell(key.re), cell(key.im))].push_back(index); }

int QcKeyGrid::findOrAdd(arofcomplexM& list, complex key) {
    // Only the length reveals a change, so entries already binned must not be edited in place.
    if (list.size() < binned_) {
        cells_.clear();
        binned_ = 0;
    }
    for (; binned_ < list.size(); ++binned_) bin(list[binned_], static_cast<int>(binned_));
    const std::int64_t ci = cell(key.re), cj = cell(key.im);
    // Cells are not visited in index order, so the smallest match is kept, as a front-to-back scan
    // would find.
    int best = std::numeric_limits<int>::max();
    for (std::int64_t di = -1; di <= 1; ++di)
        for (std::int64_t dj = -1; dj <= 1; ++dj) {
            const auto it = cells_.find(pack(ci + di, cj + dj));
            if (it == cells_.end()) continue;
            for (int k : it->second)
                if (k < best && std::fabs(list[static_cast<std::size_t>(k)].re - key.re) < tol_ &&
                    std::fabs(list[static_cast<std::size_t>(k)].im - key.im) < tol_)
                    best = k;
        }
    if (best != std::numeric_limits<int>::max()) return best;
    list.push_back(key);
    bin(key, static_cast<int>(binned_++));
    return static_cast<int>(list.size()) - 1;
}

} // namespace qv
