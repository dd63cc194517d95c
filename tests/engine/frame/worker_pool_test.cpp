// Guards the worker pool against pieces handed out twice or never (back-to-back tasks, tasks
// being published while workers poll), wrong chunking, errors that leave the main thread
// waiting, and worker stacks smaller than the task bodies expect.
#include "engine/frame/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <vector>

#include <pthread.h>

namespace qv::engine {
namespace {

TEST(WorkerPool, PiecePlanFollowsTheChunkRule) {
    struct Case {
        std::int64_t n;
        int workers;
        std::int64_t chunk, pieces;
    } cases[] = {{0, 4, 0, 0}, {1, 4, 0, 1}, {8, 4, 0, 8}, {9, 4, 3, 4}, {10, 4, 3, 4},
                 {1000000, 4, 250000, 4}, {3, 8, 0, 3}, {17, 8, 3, 8}};
    for (const auto& c : cases) {
        const PiecePlan p = planPieces(c.n, c.workers);
        EXPECT_EQ(p.chunkSize, c.chunk) << c.n;
        EXPECT_EQ(p.pieceCount, c.pieces) << c.n;
    }
}

TEST(WorkerPool, PiecesOfTenItemsOnFourWorkers) {
    WorkerPool pool(4);
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges(4);
    pool.RunParallelTask(TaskProductModel, 10, [&](const TaskPiece& p) {
        ranges[static_cast<std::size_t>(p.piece)] = {p.first, p.end};
    });
    const std::vector<std::pair<std::int64_t, std::int64_t>> want{{0, 3}, {3, 6}, {6, 9}, {9, 10}};
    EXPECT_EQ(ranges, want);
    pool.RunParallelTask(TaskProductModel, 9, [&](const TaskPiece& p) {
        ranges[static_cast<std::size_t>(p.piece)] = {p.first, p.end};
    });
    const std::vector<std::pair<std::int64_t, std::int64_t>> want9{{0, 3}, {3, 6}, {6, 9}, {9, 9}};
    EXPECT_EQ(ranges, want9);
}

// Every item of every task is seen exactly once, over many back-to-back tasks of small and
// large sizes, so that workers still polling one task meet the publication of the next.
class PoolStress : public ::testing::TestWithParam<int> {};

TEST_P(PoolStress, EveryItemExactlyOnce) {
    WorkerPool pool(GetParam());
    const std::int64_t sizes[] = {0, 1, 8, 9, 10};
    constexpr std::int64_t kBig = 1000000;
    std::vector<std::atomic<std::uint8_t>> visits(kBig);
    for (int t = 0; t < 10000; ++t) {
        const std::int64_t n = (t % 2000 == 1999) ? kBig : sizes[t % 5];
        for (std::int64_t i = 0; i < n; ++i) visits[i].store(0, std::memory_order_relaxed);
        pool.RunParallelTask(TaskProductData, n, [&](const TaskPiece& p) {
            ASSERT_GE(p.worker, 0);
            ASSERT_LT(p.worker, std::max(pool.workerCount(), 1));
            for (std::int64_t i = p.first; i < p.end; ++i)
                visits[i].fetch_add(1, std::memory_order_relaxed);
        });
        for (std::int64_t i = 0; i < n; ++i)
            ASSERT_EQ(visits[i].load(std::memory_order_relaxed), 1) << "task " << t << " item " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Workers, PoolStress, ::testing::Values(0, 1, 4, 8));

TEST(WorkerPool, ParallelForVisitsEveryIndexOnce) {
    WorkerPool pool(4);
    for (std::int64_t n : {0, 1, 5, 31, 1000, 77777}) {
        std::vector<std::atomic<int>> seen(static_cast<std::size_t>(n));
        parallelFor(pool, n, [&](std::int64_t i) { seen[static_cast<std::size_t>(i)].fetch_add(1); });
        for (std::int64_t i = 0; i < n; ++i) ASSERT_EQ(seen[static_cast<std::size_t>(i)].load(), 1) << n;
    }
}

TEST(WorkerPool, ErrorInATaskReachesTheMainThread) {
    for (int workers : {0, 4}) {
        WorkerPool pool(workers);
        std::atomic<int> ran{0};
        EXPECT_THROW(pool.RunParallelTask(TaskWindows, 20,
                                          [&](const TaskPiece& p) {
                                              ran.fetch_add(1);
                                              if (p.piece == 2) throw std::runtime_error("bad window");
                                          }),
                     std::runtime_error);
        // The other pieces still ran and the pool takes the next task.
        EXPECT_EQ(ran.load(), workers == 0 ? 20 : 4);
        std::atomic<std::int64_t> sum{0};
        pool.RunParallelTask(TaskWindows, 100, [&](const TaskPiece& p) {
            for (auto i = p.first; i < p.end; ++i) sum.fetch_add(i);
        });
        EXPECT_EQ(sum.load(), 4950);
        EXPECT_FALSE(pool.taskFailed());
    }
}

TEST(WorkerPool, WorkersHaveFourMegabyteStacksAndRunTheStartHook) {
    std::atomic<int> started{0};
    std::atomic<std::size_t> smallest{SIZE_MAX};
    {
        WorkerPool pool(3, [&](int) { started.fetch_add(1); });
        pool.RunParallelTask(TaskSources, 3, [&](const TaskPiece&) {
            pthread_attr_t attr;
            std::size_t size = 0;
            pthread_getattr_np(pthread_self(), &attr);
            pthread_attr_getstacksize(&attr, &size);
            pthread_attr_destroy(&attr);
            std::size_t cur = smallest.load();
            while (size < cur && !smallest.compare_exchange_weak(cur, size)) {
            }
        });
    } // joined: every worker has run its start hook
    EXPECT_GE(smallest.load(), 4194304u);
    EXPECT_EQ(started.load(), 3);
}

} // namespace
} // namespace qv::engine
