#pragma once

// A sparse matrix held by parameter row, as the linearised coupling term of a joint run and the
// extra layered term keep their derivatives: per parameter row the list of (value, index) pairs,
// index being the constraint or term the value belongs to. The lists keep their capacity when
// they are rebuilt, so the rebuild of every iteration allocates nothing once the shapes settle.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::engine {

/// One derivative: d value[Index] / d parameter of the row.
struct SparsePair {
    double Value = 0.0;
    std::int32_t Index = 0;
};

class SparseRows {
public:
    /// Empties every row (keeping the lists' memory) and sets the row and index counts.
    void reset(std::size_t rows, std::size_t indexCount) {
        if (rows_.size() != rows) rows_.resize(rows);
        for (auto& row : rows_) row.clear();
        indexCount_ = indexCount;
    }

    /// Adds `value` to the pair of `index` in `row`. A value of exactly 0 is not stored. The
    /// builders add everything of one index in one go, so a pair with that index can only be the
    /// last of the row.
    void add(std::size_t row, std::int32_t index, double value) {
        if (value == 0.0) return;
        auto& list = rows_[row];
        if (!list.empty() && list.back().Index == index) list.back().Value += value;
        else list.push_back({value, index});
    }

    std::size_t rowCount() const { return rows_.size(); }
    std::size_t indexCount() const { return indexCount_; }
    const std::vector<SparsePair>& row(std::size_t r) const { return rows_[r]; }
    std::vector<SparsePair>& row(std::size_t r) { return rows_[r]; }

    /// out[r] := sum over the pairs of row r of value x v[index]  (the transpose product B^T v).
    void transposeProduct(const float* v, float* out) const {
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            double sum = 0.0;
            for (const SparsePair& q : rows_[r]) sum += q.Value * static_cast<double>(v[q.Index]);
            out[r] = static_cast<float>(sum);
        }
    }

    /// out[r] += weight g_r sum_q value_q u[index_q] with u = B (g x) (u[i] = sum over rows r of
    /// value x g_r x_r): the Gauss-Newton operator weight G B^T B G x of a linearised term. g may be
    /// null (all 1). `u` is scratch of indexCount() entries, sized here.
    void addNormalProduct(const float* x, const float* g, double weight, std::vector<double>& u, float* out) const {
        u.assign(indexCount_, 0.0);
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            const double xr = static_cast<double>(x[r]) * (g != nullptr ? static_cast<double>(g[r]) : 1.0);
            if (xr == 0.0) continue;
            for (const SparsePair& q : rows_[r]) u[static_cast<std::size_t>(q.Index)] += q.Value * xr;
        }
        for (std::size_t r = 0; r < rows_.size(); ++r) {
            if (rows_[r].empty()) continue;
            double sum = 0.0;
            for (const SparsePair& q : rows_[r]) sum += q.Value * u[static_cast<std::size_t>(q.Index)];
            const double gr = g != nullptr ? static_cast<double>(g[r]) : 1.0;
            out[r] = static_cast<float>(static_cast<double>(out[r]) + weight * gr * sum);
        }
    }

private:
    std::vector<std::vector<SparsePair>> rows_;
    std::size_t indexCount_ = 0;
};

} // namespace qv::engine
