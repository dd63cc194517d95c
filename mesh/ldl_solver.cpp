#include "mesh/ldl_solver.h"

#include <algorithm>

namespace qv {

namespace {

/// Dot product of two runs with an extended-precision accumulator.
double dotExtended(const double* a, const double* b, std::int32_t count) {
    long double s = 0.0L;
    for (std::int32_t k = 0; k < count; ++k)
        s += static_cast<long double>(a[k]) * b[k];
    return static_cast<double>(s);
}

/// Dot product of two long runs: four interleaved double partial sums from the end of the runs,
/// the remainder one by one, then the partial sums combined.
double dotFour(const double* a, const double* b, std::int32_t count) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    std::int32_t k = count;
    for (; k >= 4; k -= 4) {
        s0 += a[k - 1] * b[k - 1];
        s1 += a[k - 2] * b[k - 2];
        s2 += a[k - 3] * b[k - 3];
        s3 += a[k - 4] * b[k - 4];
    }
    double rest = 0.0;
    for (; k > 0; --k)
        rest += a[k - 1] * b[k - 1];
    return (s0 + s1) + (s2 + s3) + rest;
}

/// Scales the finished unscaled row i by the inverse pivots and sets its own inverse pivot:
/// L[i][j] = U[i][j] d^-1[j], d[i] = A[i][i] - sum U[i][j] L[i][j].
void finishRow(ararofdoubleM& a, arofdoubleM& dinv, std::int32_t i) {
    double* row = a[i].data();
    double s = row[i];
    for (std::int32_t j = i - 1; j >= 0; --j) {
        const double t = row[j];
        row[j] = t * dinv[j];
        s -= t * row[j];
    }
    dinv[i] = row[i] != 0.0 && s != 0.0 ? 1.0 / s : 0.0;
}

/// Row elimination of row i when rows 0..i-1 are finished:
/// U[i][j] = A[j][i] - sum_{k<j} U[i][k] L[j][k], then finishRow.
void eliminateRow(ararofdoubleM& a, arofdoubleM& dinv, std::int32_t i) {
    double* row = a[i].data();
    row[0] = a[0][i];
    for (std::int32_t j = 1; j < i; ++j)
        row[j] = a[j][i] - dotExtended(row, a[j].data(), j);
    finishRow(a, dinv, i);
}

void substitute(const ararofdoubleM& a, const arofdoubleM& dinv, const arofdoubleM& b, arofdoubleM& x) {
    const auto n = static_cast<std::int32_t>(b.size()) - 1;
    x.assign(b.size(), 0.0);
    x[0] = b[0];
    for (std::int32_t i = 1; i <= n; ++i)
        x[i] = b[i] - dotExtended(a[i].data(), x.data(), i);
    for (std::int32_t j = n; j >= 0; --j) {
        long double s = 0.0L;
        for (std::int32_t k = j + 1; k <= n; ++k)
            s += static_cast<long double>(a[k][j]) * x[k];
        x[j] = static_cast<double>(x[j] * dinv[j] - s);
    }
}

/// The pool pays only for large systems.
constexpr std::int32_t ParallelFromLastIndex = 500;
constexpr unsigned MaxWorkers = 20;

} // namespace

std::int32_t ldlHeadRows(std::int32_t n, std::int32_t workers) { return n - ((n - 30) / workers) * workers + 1; }

LdlSolver::LdlSolver(unsigned processors)
    : processors_(processors ? processors : std::max(1u, std::thread::hardware_concurrency())) {}

LdlSolver::~LdlSolver() { StopLdlThreads(); }

void LdlSolver::StartLdlThreads() {
    if (!workers_.empty())
        return;
    const unsigned count = std::min(MaxWorkers, processors_);
    if (count < 2)
        return;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
        generation = generation_;
    }
    workerTotal_ = static_cast<std::int32_t>(count);
    workers_.reserve(count);
    // Each worker starts from the generation of now, so a solve issued before it first waits is
    // not missed.
    for (unsigned w = 0; w < count; ++w)
        workers_.emplace_back(&LdlSolver::workerLoop, this, static_cast<std::int32_t>(w), generation);
}

void LdlSolver::StopLdlThreads() {
    if (workers_.empty())
        return;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_)
        t.join();
    workers_.clear();
    workerTotal_ = 0;
}

void LdlSolver::workerLoop(std::int32_t index, std::uint64_t seen) {
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
        }
        const std::int32_t W = workerTotal_;
        if (task_) {
            takeTasks();
        } else {
            // Worker w owns row h + b W + w of every block b.
            for (std::int32_t blockStart = head_; blockStart <= last_; blockStart += W)
                factorRowParallel(blockStart + index, blockStart);
        }
        if (workersDone_.fetch_add(1, std::memory_order_acq_rel) + 1 == W)
            workersDone_.notify_all();
    }
}

void LdlSolver::factorRowParallel(std::int32_t g, std::int32_t blockStart) {
    ararofdoubleM& a = *matrix_;
    double* row = a[g].data();
    row[0] = a[0][g];
    for (std::int32_t k = 1; k < g; ++k) {
        // Rows before the block were finished one block ago; inside the block wait for each
        // row just before reading it.
        if (k >= head_)
            rowDone_[k].wait(0, std::memory_order_acquire);
        // Long leading runs of earlier blocks take the four-sum product, the rows of the own
        // block the extended one.
        const double sum = k < blockStart ? (k >= 4 ? dotFour(row, a[k].data(), k) : dotExtended(row, a[k].data(), k))
                                          : dotExtended(row, a[k].data(), k);
        row[k] = a[k][g] - sum;
    }
    finishRow(a, inversePivots_, g);
    rowDone_[g].store(1, std::memory_order_release);
    rowDone_[g].notify_all();
}

void LdlSolver::takeTasks() {
    for (std::int32_t t = nextTask_.fetch_add(1, std::memory_order_relaxed); t < taskCount_;
         t = nextTask_.fetch_add(1, std::memory_order_relaxed))
        (*task_)(t);
}

void LdlSolver::runWorkers() {
    const std::int32_t W = workerTotal_;
    workersDone_.store(0, std::memory_order_relaxed);
    {
        std::lock_guard lock(mutex_);
        ++generation_;
    }
    wake_.notify_all();
    if (task_)
        takeTasks();
    // Blocking wait: the calling thread sleeps until the last worker has finished its share.
    for (std::int32_t done = workersDone_.load(std::memory_order_acquire); done != W;
         done = workersDone_.load(std::memory_order_acquire))
        workersDone_.wait(done, std::memory_order_acquire);
}

void LdlSolver::RunTasks(std::int32_t count, const std::function<void(std::int32_t)>& task) {
    if (count <= 0)
        return;
    std::lock_guard run(runMutex_);
    if (workerTotal_ <= 1 || count == 1) {
        for (std::int32_t t = 0; t < count; ++t)
            task(t);
        return;
    }
    task_ = &task;
    taskCount_ = count;
    nextTask_.store(0, std::memory_order_relaxed);
    runWorkers();
    task_ = nullptr;
}

void RunTasks(LdlSolver* pool, std::int32_t count, const std::function<void(std::int32_t)>& task) {
    if (pool) {
        pool->RunTasks(count, task);
        return;
    }
    for (std::int32_t t = 0; t < count; ++t)
        task(t);
}

void LdlSolver::LdlSolve(ararofdoubleM& a, const arofdoubleM& b, arofdoubleM& x) {
    const auto n = static_cast<std::int32_t>(b.size()) - 1;
    x.clear();
    if (n < 0)
        return;
    std::lock_guard run(runMutex_);
    inversePivots_.assign(n + 1, 0.0);
    inversePivots_[0] = a[0][0] != 0.0 ? 1.0 / a[0][0] : 0.0;
    const std::int32_t W = workerTotal_;
    if (n < ParallelFromLastIndex || W <= 1) {
        for (std::int32_t i = 1; i <= n; ++i)
            eliminateRow(a, inversePivots_, i);
        substitute(a, inversePivots_, b, x);
        return;
    }
    head_ = ldlHeadRows(n, W);
    last_ = n;
    matrix_ = &a;
    for (std::int32_t i = 1; i < head_; ++i)
        eliminateRow(a, inversePivots_, i);
    rowDone_ = std::make_unique<std::atomic<std::uint8_t>[]>(n + 1);
    for (std::int32_t i = 0; i <= n; ++i)
        rowDone_[i].store(i < head_ ? 1 : 0, std::memory_order_relaxed);
    runWorkers();
    matrix_ = nullptr;
    substitute(a, inversePivots_, b, x);
}

} // namespace qv
