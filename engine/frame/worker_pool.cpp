#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace qv::engine {

namespace {

constexpr std::size_t kWorkerStackBytes = 4194304; // per-item local arrays of the task bodies

struct ThreadStart {
    WorkerPool* pool;
    int index;
};

} // namespace

PiecePlan planPieces(std::int64_t n, int workers) {
    PiecePlan plan;
    if (workers > 0 && 2 * static_cast<std::int64_t>(workers) < n) {
        plan.chunkSize = (n + workers - 1) / workers;
        plan.pieceCount = workers;
    } else {
        plan.pieceCount = std::max<std::int64_t>(n, 0);
    }
    return plan;
}

WorkerPool::WorkerPool(int coreCount, std::function<void(int)> threadStart)
    : threadStart_(std::move(threadStart)) {
    if (coreCount <= 0) return;
    threads_.reserve(static_cast<std::size_t>(coreCount));
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kWorkerStackBytes);
    for (int i = 0; i < coreCount; ++i) {
        pthread_t t;
        auto* start = new ThreadStart{this, i};
        const int rc = pthread_create(&t, &attr, &WorkerPool::threadMain, start);
        if (rc != 0) {
            delete start;
            pthread_attr_destroy(&attr);
            stopWorkers();
            throw std::runtime_error("cannot start worker thread " + std::to_string(i));
        }
        threads_.push_back(t);
    }
    pthread_attr_destroy(&attr);
}

WorkerPool::~WorkerPool() {
    stopWorkers();
}

void WorkerPool::stopWorkers() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (pthread_t t : threads_) pthread_join(t, nullptr);
    threads_.clear();
}

void* WorkerPool::threadMain(void* arg) {
    const ThreadStart start = *static_cast<ThreadStart*>(arg);
    delete static_cast<ThreadStart*>(arg);
    start.pool->workerLoop(start.index);
    return nullptr;
}

void WorkerPool::workerLoop(int index) {
    if (threadStart_) threadStart_(index);
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || next_ < task_.pieceCount; });
        if (stop_) return;
        const std::int64_t piece = next_++;
        const Task task = task_;
        lock.unlock();
        runPiece(task, piece, index);
        lock.lock();
        if (++done_ == task.pieceCount) finished_.notify_one();
    }
}

void WorkerPool::runPiece(const Task& task, std::int64_t piece, int worker) {
    TaskPiece p;
    p.code = task.code;
    p.piece = piece;
    p.worker = worker;
    if (task.chunkSize == 0) {
        p.first = piece;
        p.end = piece + 1;
    } else {
        p.first = std::min(piece * task.chunkSize, task.itemCount);
        p.end = std::min(p.first + task.chunkSize, task.itemCount);
    }
    try {
        (*task.body)(p);
    } catch (...) {
        failed_.store(true, std::memory_order_release);
        std::lock_guard lock(mutex_);
        if (!error_) error_ = std::current_exception();
    }
}

void WorkerPool::RunParallelTask(int code, std::int64_t itemCount, Body body) {
    const PiecePlan plan = planPieces(itemCount, workerCount());
    RunPieces(code, itemCount, plan.chunkSize, plan.pieceCount, body);
}

void WorkerPool::RunPieces(int code, std::int64_t itemCount, std::int64_t chunkSize,
                           std::int64_t pieceCount, Body body) {
    if (pieceCount <= 0) return;
    Task task{code, itemCount, chunkSize, pieceCount, &body};
    failed_.store(false, std::memory_order_relaxed);
    if (threads_.empty()) {
        error_ = nullptr;
        for (std::int64_t p = 0; p < pieceCount; ++p) runPiece(task, p, 0);
    } else {
        {
            std::lock_guard lock(mutex_);
            task_ = task;
            next_ = 0;
            done_ = 0;
            error_ = nullptr;
        }
        wake_.notify_all();
        std::unique_lock lock(mutex_);
        finished_.wait(lock, [&] { return done_ == pieceCount; });
        // Closed: no piece is left to claim until the next task is published.
        task_ = Task{};
        next_ = 0;
    }
    std::exception_ptr error;
    {
        std::lock_guard lock(mutex_);
        std::swap(error, error_);
    }
    if (error) std::rethrow_exception(error);
}

void parallelFor(WorkerPool& pool, std::int64_t count, FunctionRef<void(std::int64_t)> body) {
    if (count <= 0) return;
    // About eight pieces per worker, so that slow items do not leave the others idle.
    const std::int64_t workers = std::max(pool.workerCount(), 1);
    const std::int64_t chunk = std::max<std::int64_t>(1, count / (8 * workers));
    const std::int64_t pieces = (count + chunk - 1) / chunk;
    pool.RunPieces(TaskParallelFor, count, chunk, pieces, [&](const TaskPiece& p) {
        for (std::int64_t i = p.first; i < p.end; ++i) body(i);
    });
}

} // namespace qv::engine
