#pragma once

// Dense symmetric solver A x = b by an LDL^T factorisation, the kriging solver of the topography.
// Small systems are factored on the calling thread; from 501 rows on, a pool of workers factors
// the rows after a short serial head: worker w owns the w-th row of every block of W rows and
// waits only for the rows it reads.

#include "core/arrays.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

/// Serial head rows of the parallel path for last row index n and W workers:
/// n - ((n - 30) div W) * W + 1, so that the remaining rows form whole blocks of W.
std::int32_t ldlHeadRows(std::int32_t n, std::int32_t workers);

class LdlSolver {
public:
    /// `processors` = 0 asks the operating system.
    explicit LdlSolver(unsigned processors = 0);
    ~LdlSolver();
    LdlSolver(const LdlSolver&) = delete;
    LdlSolver& operator=(const LdlSolver&) = delete;

    /// Starts min(20, processors) workers; none on a single processor. Does nothing while started.
    void StartLdlThreads();
    /// Wakes, ends and joins the workers. Safe to call when none run.
    void StopLdlThreads();
    /// Number of running workers (0 when the pool is stopped or absent).
    std::int32_t workerCount() const { return workerTotal_; }

    /// `LdlSolve`: solves A x = b. On entry the diagonal and upper triangle of `a` (a full square
    /// array of rows) hold the symmetric matrix; on return its strict lower triangle holds the unit
    /// lower factor L (diagonal and upper triangle unchanged). A zero pivot gets inverse pivot 0:
    /// its unknown is its back-substitution terms only. Uses the pool from 501 rows on; one solve at
    /// a time (not reentrant). Preconditions: `a` square with b.size() rows.
    void LdlSolve(ararofdoubleM& a, const arofdoubleM& b, arofdoubleM& x);

private:
    void workerLoop(std::int32_t index, std::uint64_t seen);
    void factorRowParallel(std::int32_t g, std::int32_t blockStart);

    unsigned processors_;
    std::int32_t workerTotal_ = 0; // W, fixed before the first worker starts
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::uint64_t generation_ = 0; // a new run starts when it changes (guarded by mutex_)
    bool stopping_ = false;

    // The run being solved: written before the generation changes, read by the workers.
    ararofdoubleM* matrix_ = nullptr;
    arofdoubleM inversePivots_;
    std::int32_t last_ = 0;       // last row index n
    std::int32_t head_ = 0;       // rows factored before the workers start
    std::unique_ptr<std::atomic<std::uint8_t>[]> rowDone_;
    std::atomic<std::int32_t> workersDone_{0};
};

} // namespace qv
