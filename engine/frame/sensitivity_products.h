#pragma once

// Tasks 3 and 4 of the worker pool: the products of the sensitivity matrix with a model-space
// vector and of its transpose with a data-space vector, on the transposed storage (one float32
// row of `DataCount` entries per model parameter).

#include "engine/frame/worker_pool.h"

#include <cstdint>
#include <vector>

namespace qv::engine {

/// The operands of tasks 3 and 4 (borrowed; none is owned).
struct SensitivityProduct {
    const float* const* rows = nullptr; ///< `Jacobian` rows, `rowCount` of them
    std::int64_t rowCount = 0;
    std::int64_t dataCount = 0;        ///< `DataCount`: entries of one row
    std::int64_t parameterCount = 0;   ///< `ParameterCount`: rows of one parameter block
    bool jointBlocks = false;          ///< `JointBlocks`: rows from `parameterCount` on see the second data block
    const float* productVector = nullptr; ///< `ProductVector`
};

/// Task 3: out := sum_r v_r J_r, the data-space product (rows r >= parameterCount of a joint run
/// with blocks add into the second half, so out then has 2 dataCount entries, else dataCount).
/// The rows are cut into a fixed number of pieces of consecutive rows; each piece adds into its
/// own entry of `scratch` (kept by the caller between calls, sized here) and the pieces are summed
/// in piece order, so any number of workers gives the same bits.
void RunProductData(WorkerPool& pool, const SensitivityProduct& p,
                    std::vector<std::vector<float>>& scratch, std::vector<float>& out);

/// Task 4: `ProductResult`[r] := float32 dot product of row r with the product vector (from entry
/// `dataCount` for rows >= parameterCount of a joint run with blocks).
void RunProductModel(WorkerPool& pool, const SensitivityProduct& p, float* productResult);

} // namespace qv::engine
