#pragma once

// Dense symmetric solver A x = b by an LDL^T factorisation, the kriging solver of the topography.
// Small systems are factored on the calling thread; from 501 rows on, a pool of workers factors
// the rows after a short serial head: worker w owns the w-th row of every block of W rows and
// waits only for the rows it reads. The same workers also take numbered tasks of the topography's
// other long sums (`RunTasks`), so the mesh window keeps one pool.

#include "core/arrays.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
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

    /// Runs task(0) .. task(count - 1), each once, on the workers and the calling thread, and
    /// returns when all have ended. Which thread runs a task is left to chance, so a task must
    /// write only what is its own; results then do not depend on the number of workers. Without
    /// workers the tasks run in order on the calling thread. Callers on different threads take
    /// turns with each other and with `LdlSolve`. A task must not throw.
    void RunTasks(std::int32_t count, const std::function<void(std::int32_t)>& task);

private:
    void workerLoop(std::int32_t index, std::uint64_t seen);
    void factorRowParallel(std::int32_t g, std::int32_t blockStart);
    void takeTasks();
    /// Wakes the workers for the run set up in the members and waits until every one is done.
    void runWorkers();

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

    // The task run (`RunTasks`): set instead of a matrix while it lasts.
    const std::function<void(std::int32_t)>* task_ = nullptr;
    std::int32_t taskCount_ = 0;
    std::atomic<std::int32_t> nextTask_{0};
    std::mutex runMutex_; // one solve or task run at a time
};

/// `pool->RunTasks(count, task)`, or the tasks in order on the calling thread without a pool.
void RunTasks(LdlSolver* pool, std::int32_t count, const std::function<void(std::int32_t)>& task);

} // namespace qv
