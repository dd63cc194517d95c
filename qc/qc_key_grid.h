#pragma once

// The first of a growing list of 2-D keys that lies within a tolerance of a key on both
// coordinates, found in constant time: the keys are binned in square cells whose side is the
// tolerance, so a match lies in the key's cell or a neighbouring one.

#include "common/types.h"
#include "core/arrays.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv {

class QcKeyGrid {
public:
    explicit QcKeyGrid(double tol) : tol_(tol) {}

    /// FindOrAddPair over `list` (see there), with the grid kept in step with the list: entries
    /// appended to the list by others are binned first; a shorter list rebuilds the grid.
    int findOrAdd(arofcomplexM& list, complex key);

private:
    struct CellHash {
        std::size_t operator()(std::uint64_t c) const { return std::hash<std::uint64_t>()(c * 0x9E3779B97F4A7C15ull); }
    };
    std::int64_t cell(double v) const;
    static std::uint64_t pack(std::int64_t i, std::int64_t j) {
        return (static_cast<std::uint64_t>(i) << 32) ^ static_cast<std::uint64_t>(j & 0xFFFFFFFF);
    }
    void bin(complex key, int index);

    double tol_;
    std::size_t binned_ = 0;
    std::unordered_map<std::uint64_t, std::vector<int>, CellHash> cells_;
};

} // namespace qv
