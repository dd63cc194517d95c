#pragma once

// The banded LDL^T factorisation of the direct solver and its substitutions.
//
// Band storage with half-width w: row (= column, the matrix is symmetric) j holds w + 1 float32
// values from j (w + 1): the entries (j - w .. j - 1, j) and the diagonal last; positions left of
// column 0 are never read. After the factorisation row j holds the multipliers l(j, i) of the unit
// lower factor and, on the diagonal, the reciprocal pivot 1 / d(j) (0 for a pivot of exactly 0).

#include <cstdint>

namespace qv::engine {

class WorkerPool;

/// The band matrix being factorised or solved with (not owned).
struct BandMatrix {
    float* a = nullptr;     ///< n rows of w + 1 values
    std::int64_t n = 0;     ///< rows (nodes)
    std::int64_t w = 0;     ///< half-bandwidth
    /// Band-sweep kernel variant for w >= 16: 0 multiple of 16, 1 16s and 4s, 2 16s, 4s and
    /// singles, 3 16s and singles.
    int sweepVariant = 0;
};

/// Progress report of the factorisation: called with the row j at every multiple of the progress
/// step, once the panel holding it is factorised (in the parallel form on one of the workers).
using FactorProgress = void (*)(void* context, std::int64_t row, std::int64_t step);

/// Columns per panel of the factorisation.
inline constexpr std::int64_t kBandPanel = 64;

/// The banded L D L^T factorisation on the calling thread: right-looking by panels of
/// `kBandPanel` columns, each panel's rows in order, then the rows below it and their trailing
/// update in tiles of 16 rows. `progress` is called after the panel holding each progress row.
void FactorBandSerial(const BandMatrix& m, FactorProgress progress = nullptr, void* context = nullptr);

/// The same factorisation on the workers (worker task 7, one piece per worker): one of them
/// factorises each panel's rows, all share the tiles of the rows below and of the trailing update,
/// and they meet between these steps. Every entry is computed by one tile in a fixed order, so the
/// factor has the bits of `FactorBandSerial` for any number of workers. Main thread only.
void FactorBandParallel(WorkerPool& pool, const BandMatrix& m, FactorProgress progress = nullptr,
                        void* context = nullptr);

/// The factorisation with another panel width (tests: many panels on small matrices), on `pool`
/// when not null.
void FactorBandPanels(WorkerPool* pool, const BandMatrix& m, std::int64_t panel);

/// Solves L D L^T x = b in place. `start` is the first row where b may be nonzero (0 when unknown);
/// rows before it stay 0, and from a start beyond w the forward sweep begins there.
void SolveBand(const BandMatrix& m, float* x, std::int64_t start = 0);

/// The same substitution for four vectors in one pass over the factor (from row 1).
void BandSubstitute4(const BandMatrix& m, float* x1, float* x2, float* x3, float* x4);

} // namespace qv::engine
