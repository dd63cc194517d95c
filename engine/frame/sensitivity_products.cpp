#include "engine/frame/sensitivity_products.h"

#include "engine/frame/kernels.h"

#include <algorithm>

namespace qv::engine {

namespace {

// The kernels need at least 16 entries; shorter rows (tiny surveys) take the plain loops.
void addScaledRow(std::int64_t n, float* y, const float* x, float s) {
    if (n >= 16) {
        AxpyAnyAVX(n, y, x, s);
    } else {
        for (std::int64_t i = 0; i < n; ++i) y[i] = y[i] + s * x[i];
    }
}

float rowDot(std::int64_t n, const float* a, const float* b) {
    if (n >= 16) return DotAVX(n, a, b);
    float s = 0.0f;
    for (std::int64_t i = 0; i < n; ++i) s = s + a[i] * b[i];
    return s;
}

bool secondBlock(const SensitivityProduct& p, std::int64_t r) {
    return p.jointBlocks && r >= p.parameterCount;
}

// Task 3 cuts its rows into this many pieces whatever the number of workers, so the sum of the
// pieces, taken in piece order, has the same bits for any pool; enough pieces to balance eight or
// more workers, few enough that their partial sums stay small beside the rows.
constexpr std::int64_t kDataProductPieces = 64;

} // namespace

void RunProductData(WorkerPool& pool, const SensitivityProduct& p,
                    std::vector<std::vector<float>>& scratch, std::vector<float>& out) {
    const std::int64_t length = p.jointBlocks ? 2 * p.dataCount : p.dataCount;
    PiecePlan plan;
    plan.pieceCount = std::min(p.rowCount, kDataProductPieces);
    plan.chunkSize = plan.pieceCount > 0 ? (p.rowCount + plan.pieceCount - 1) / plan.pieceCount : 0;
    if (static_cast<std::int64_t>(scratch.size()) < plan.pieceCount)
        scratch.resize(static_cast<std::size_t>(plan.pieceCount));
    pool.RunPieces(TaskProductData, p.rowCount, plan.chunkSize, plan.pieceCount,
                   [&](const TaskPiece& piece) {
                       std::vector<float>& acc = scratch[static_cast<std::size_t>(piece.piece)];
                       acc.assign(static_cast<std::size_t>(length), 0.0f);
                       for (std::int64_t r = piece.first; r < piece.end; ++r) {
                           float* target = acc.data() + (secondBlock(p, r) ? p.dataCount : 0);
                           addScaledRow(p.dataCount, target, p.rows[r], p.productVector[r]);
                       }
                   });
    out.assign(static_cast<std::size_t>(length), 0.0f);
    for (std::int64_t q = 0; q < plan.pieceCount; ++q) {
        const float* acc = scratch[static_cast<std::size_t>(q)].data();
        for (std::int64_t i = 0; i < length; ++i) out[i] += acc[i];
    }
}

void RunProductModel(WorkerPool& pool, const SensitivityProduct& p, float* productResult) {
    pool.RunParallelTask(TaskProductModel, p.rowCount, [&](const TaskPiece& piece) {
        for (std::int64_t r = piece.first; r < piece.end; ++r) {
            const float* v = p.productVector + (secondBlock(p, r) ? p.dataCount : 0);
            productResult[r] = rowDot(p.dataCount, p.rows[r], v);
        }
    });
}

} // namespace qv::engine
