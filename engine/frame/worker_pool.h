#pragma once

// The engine's fixed pool of worker threads. The main thread describes a task (code, item count,
// piece rule), wakes the pool and waits; workers claim pieces one at a time in increasing order,
// run the task body for the items of the piece and count the piece as done.
//
// Claims and the task descriptor share one lock, so a worker can never take a piece of a task
// that is still being published or has already closed, and every piece runs exactly once. An
// exception thrown by a task body is caught on the worker, the piece still counts as done, and
// the first such exception is rethrown on the main thread when the task has finished.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

#include <pthread.h>

namespace qv::engine {

/// Codes of the engine's parallel tasks.
enum TaskCode : int {
    TaskSources = 0,       ///< forward solve of a list of source electrodes
    TaskSensitivities = 2, ///< sensitivities, one element per item
    TaskProductData = 3,   ///< data-space product of the sensitivity matrix
    TaskProductModel = 4,  ///< model-space product of its transpose
    TaskBandFactor = 7,    ///< banded factorisation, one piece per worker
    TaskWindows = 8,       ///< electrode window set-up
    TaskParallelFor = 100, ///< the plain parallel-for over an index range
};

/// The items of one piece, as handed to a task body.
struct TaskPiece {
    int code = 0;            ///< the task code
    std::int64_t piece = 0;  ///< piece number (claimed in increasing order)
    std::int64_t first = 0;  ///< first item
    std::int64_t end = 0;    ///< one past the last item (first == end for an empty piece)
    int worker = 0;          ///< `Index` of the executing worker, 0 .. CoreCount-1
};

/// A non-owning reference to a callable; the callable must outlive the call that receives it.
template <class Signature>
class FunctionRef;

template <class R, class... Args>
class FunctionRef<R(Args...)> {
public:
    template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef>>>
    FunctionRef(F&& f) // NOLINT: implicit by design, like std::function
        : object_(const_cast<void*>(static_cast<const void*>(&f))),
          call_([](void* o, Args... args) -> R {
              return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<Args>(args)...);
          }) {}
    R operator()(Args... args) const { return call_(object_, std::forward<Args>(args)...); }

private:
    void* object_;
    R (*call_)(void*, Args...);
};

/// Chunking of a task of n items over P workers: pieces of `chunkSize` items (0 = one item per
/// piece) and their number.
struct PiecePlan {
    std::int64_t chunkSize = 0;
    std::int64_t pieceCount = 0;
};

/// The rule of `RunParallelTask`: chunk size ceil(n / P) when 2P < n (then P pieces, the last
/// ones possibly short or empty), else single-item pieces.
PiecePlan planPieces(std::int64_t n, int workers);

class WorkerPool {
public:
    using Body = FunctionRef<void(const TaskPiece&)>;

    /// `CreateWorkers`: starts `coreCount` workers with 4 MB stacks; `threadStart`, when given,
    /// runs first on every worker with its index (the engine enables its floating-point traps
    /// there). With coreCount <= 0 there are no workers and tasks run on the calling thread.
    explicit WorkerPool(int coreCount, std::function<void(int)> threadStart = {});
    /// `FreeWorkers`: stops and joins the workers (no task may be running).
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /// Number of workers (`CoreCount`).
    int workerCount() const { return static_cast<int>(threads_.size()); }

    /// `RunParallelTask`: runs `body` for every piece of a task of `itemCount` items with the
    /// chunking of `planPieces` and returns when all pieces are done. Main thread only; tasks
    /// never nest. Rethrows the first exception a piece threw.
    void RunParallelTask(int code, std::int64_t itemCount, Body body);

    /// As `RunParallelTask` with an explicit piece rule: pieces of `chunkSize` items (0 = the
    /// piece number is the item) and `pieceCount` pieces. Task 7 starts this way.
    void RunPieces(int code, std::int64_t itemCount, std::int64_t chunkSize,
                   std::int64_t pieceCount, Body body);

    /// True once a piece of the running task has thrown; bodies that wait for each other poll
    /// it so that a failure cannot leave them waiting.
    bool taskFailed() const { return failed_.load(std::memory_order_acquire); }

private:
    struct Task {
        int code = 0;
        std::int64_t itemCount = 0;
        std::int64_t chunkSize = 0;
        std::int64_t pieceCount = 0;
        const Body* body = nullptr;
    };

    static void* threadMain(void* arg);
    void stopWorkers();
    void workerLoop(int index);
    void runPiece(const Task& task, std::int64_t piece, int worker);

    std::vector<pthread_t> threads_;
    std::function<void(int)> threadStart_;

    std::mutex mutex_;
    std::condition_variable wake_;     // workers wait here between tasks
    std::condition_variable finished_; // the main thread waits here during a task
    Task task_;                        // the descriptor; guarded by mutex_
    std::int64_t next_ = 0;            // next piece to hand out; guarded by mutex_
    std::int64_t done_ = 0;            // finished pieces; guarded by mutex_
    bool stop_ = false;                // guarded by mutex_
    std::exception_ptr error_;         // first failure of the running task; guarded by mutex_
    std::atomic<bool> failed_{false};
};

/// The parallel-for: `body(i)` once for every i in 0 .. count-1, concurrently on the pool's
/// workers in any order; returns when all are done. Pieces are small enough to balance uneven
/// items.
void parallelFor(WorkerPool& pool, std::int64_t count, FunctionRef<void(std::int64_t)> body);

} // namespace qv::engine
