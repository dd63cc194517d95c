// Guards the dense LDL^T solver: the factor and solution of a hand-worked system, zero pivots,
// the serial and parallel paths against an independent Gaussian elimination on random SPD systems,
// the head-row split, and a worker pool that starts, stops and restarts without leaving threads.

#include "mesh/ldl_solver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <random>
#include <thread>
#include <vector>

namespace qv {
namespace {

/// Independent reference: Gaussian elimination with partial pivoting in extended precision.
arofdoubleM referenceSolve(const ararofdoubleM& a, const arofdoubleM& b) {
    const std::size_t n = b.size();
    std::vector<std::vector<long double>> m(n, std::vector<long double>(n + 1));
    for (std::size_t i = 0; i < n; ++i) {
        for (std::size_t j = 0; j < n; ++j)
            m[i][j] = a[std::min(i, j)][std::max(i, j)]; // the upper triangle holds the matrix
        m[i][n] = b[i];
    }
    for (std::size_t c = 0; c < n; ++c) {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < n; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c]))
                p = r;
        std::swap(m[c], m[p]);
        for (std::size_t r = c + 1; r < n; ++r) {
            const long double f = m[r][c] / m[c][c];
            for (std::size_t k = c; k <= n; ++k)
                m[r][k] -= f * m[c][k];
        }
    }
    arofdoubleM x(n);
    for (std::size_t i = n; i-- > 0;) {
        long double s = m[i][n];
        for (std::size_t k = i + 1; k < n; ++k)
            s -= m[i][k] * x[k];
        x[i] = static_cast<double>(s / m[i][i]);
    }
    return x;
}

/// A random symmetric positive definite matrix of `rows` rows (full square storage) and a
/// right-hand side.
void randomSystem(int rows, unsigned seed, ararofdoubleM& a, arofdoubleM& b) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    ararofdoubleM m(rows, arofdoubleM(rows));
    for (auto& r : m)
        for (double& v : r)
            v = u(gen);
    a.assign(rows, arofdoubleM(rows, 0.0));
    for (int i = 0; i < rows; ++i)
        for (int j = i; j < rows; ++j) {
            double s = 0.0;
            for (int k = 0; k < rows; ++k)
                s += m[i][k] * m[j][k];
            a[i][j] = a[j][i] = s / rows + (i == j ? 1.0 : 0.0);
        }
    b.resize(rows);
    for (double& v : b)
        v = u(gen);
}

double relativeError(const arofdoubleM& x, const arofdoubleM& ref) {
    double d = 0.0, r = 0.0;
    for (std::size_t k = 0; k < x.size(); ++k) {
        d += (x[k] - ref[k]) * (x[k] - ref[k]);
        r += ref[k] * ref[k];
    }
    return std::sqrt(d / r);
}

TEST(LdlSolve, TwoByTwoByHand) {
    LdlSolver solver(1);
    ararofdoubleM a{{4, 2}, {2, 3}};
    arofdoubleM x;
    solver.LdlSolve(a, {2, 1}, x);
    EXPECT_DOUBLE_EQ(a[1][0], 0.5); // L
    EXPECT_DOUBLE_EQ(a[0][1], 2.0); // upper triangle unchanged
    EXPECT_DOUBLE_EQ(a[1][1], 3.0);
    ASSERT_EQ(x.size(), 2u);
    EXPECT_DOUBLE_EQ(x[0], 0.5);
    EXPECT_DOUBLE_EQ(x[1], 0.0);
}

TEST(LdlSolve, ZeroPivotIsSkippedNotFatal) {
    LdlSolver solver(1);
    ararofdoubleM a{{1, 0}, {0, 0}};
    arofdoubleM x;
    solver.LdlSolve(a, {1, 5}, x);
    EXPECT_DOUBLE_EQ(x[0], 1.0);
    EXPECT_DOUBLE_EQ(x[1], 0.0);
}

TEST(LdlHeadRows, RemainingRowsFormWholeBlocks) {
    EXPECT_EQ(ldlHeadRows(600, 8), 33); // 568 tasks in 71 blocks
    for (int w : {2, 3, 7, 20})
        for (int n : {500, 517, 600, 999})
            EXPECT_EQ((n + 1 - ldlHeadRows(n, w)) % w, 0) << n << " " << w;
}

struct SizeCase {
    int lastIndex;
    unsigned processors;
};

class LdlAgainstReference : public ::testing::TestWithParam<SizeCase> {};

TEST_P(LdlAgainstReference, MatchesGaussianElimination) {
    const SizeCase c = GetParam();
    LdlSolver solver(c.processors);
    solver.StartLdlThreads();
    ararofdoubleM a;
    arofdoubleM b, x;
    randomSystem(c.lastIndex + 1, 17u + c.lastIndex, a, b);
    const arofdoubleM ref = referenceSolve(a, b);
    solver.LdlSolve(a, b, x);
    EXPECT_LT(relativeError(x, ref), 1e-10);
    // The lower triangle now holds L: check one reconstructed entry of A = L D L^T through the
    // solution instead, A x = b on the untouched upper triangle.
    double worst = 0.0;
    for (int i = 0; i <= c.lastIndex; i += 37) {
        double s = 0.0;
        for (int j = 0; j <= c.lastIndex; ++j)
            s += a[std::min(i, j)][std::max(i, j)] * x[j];
        worst = std::max(worst, std::fabs(s - b[i]));
    }
    EXPECT_LT(worst, 1e-10);
}

INSTANTIATE_TEST_SUITE_P(Sizes, LdlAgainstReference,
                         ::testing::Values(SizeCase{499, 4}, SizeCase{500, 4}, SizeCase{600, 4}, SizeCase{600, 8},
                                           SizeCase{600, 1}, SizeCase{520, 2}),
                         [](const auto& info) {
                             return std::string("n") + std::to_string(info.param.lastIndex) + std::string("_p") +
                                    std::to_string(info.param.processors);
                         });

TEST(LdlPool, SerialAndParallelPathsAgree) {
    ararofdoubleM a1, a2;
    arofdoubleM b, x1, x2;
    randomSystem(551, 5u, a1, b);
    a2 = a1;
    LdlSolver serial(1), parallel(6);
    parallel.StartLdlThreads();
    ASSERT_EQ(parallel.workerCount(), 6);
    serial.LdlSolve(a1, b, x1);
    parallel.LdlSolve(a2, b, x2);
    EXPECT_LT(relativeError(x2, x1), 1e-12);
    for (int i = 0; i < 551; i += 50)
        for (int j = 0; j < i; j += 7)
            EXPECT_NEAR(a2[i][j], a1[i][j], 1e-10);
}

TEST(LdlPool, WorkerCountFollowsTheProcessors) {
    for (auto [processors, expected] : {std::pair{1u, 0}, std::pair{2u, 2}, std::pair{8u, 8}, std::pair{64u, 20}}) {
        LdlSolver s(processors);
        s.StartLdlThreads();
        EXPECT_EQ(s.workerCount(), expected) << processors;
    }
}

std::size_t threadsOfThisProcess() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

TEST(LdlPool, HundredStartStopCyclesLeaveNoThread) {
    const std::size_t before = threadsOfThisProcess();
    LdlSolver solver(4);
    ararofdoubleM a0;
    arofdoubleM b, x;
    randomSystem(503, 3u, a0, b);
    const arofdoubleM ref = referenceSolve(a0, b);
    for (int cycle = 0; cycle < 100; ++cycle) {
        solver.StartLdlThreads();
        ASSERT_EQ(solver.workerCount(), 4);
        if (cycle % 25 == 0) {
            ararofdoubleM a = a0;
            solver.LdlSolve(a, b, x);
            ASSERT_LT(relativeError(x, ref), 1e-10);
        }
        solver.StopLdlThreads();
        ASSERT_EQ(solver.workerCount(), 0);
    }
    EXPECT_EQ(threadsOfThisProcess(), before);
    // Stopped: the solver still works, serially.
    ararofdoubleM a = a0;
    solver.LdlSolve(a, b, x);
    EXPECT_LT(relativeError(x, ref), 1e-10);
}

// The pool's numbered tasks: each runs once, on the workers and the calling thread; solves and
// task runs from two threads take turns (a solve in the middle of a task run would hand the
// workers two jobs at once); a run after a solve and a solve after a run still agree with the
// reference.
TEST(LdlPool, TasksRunOnceEachAndTakeTurnsWithSolves) {
    LdlSolver pool(4);
    pool.StartLdlThreads();
    ararofdoubleM a0;
    arofdoubleM b, x;
    randomSystem(560, 9u, a0, b);
    const arofdoubleM ref = referenceSolve(a0, b);
    for (const std::int32_t count : {0, 1, 3, 1000}) {
        std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
        pool.RunTasks(count, [&](std::int32_t t) { runs[static_cast<std::size_t>(t)].fetch_add(1); });
        for (std::int32_t t = 0; t < count; ++t) EXPECT_EQ(runs[static_cast<std::size_t>(t)].load(), 1) << count;
    }
    std::atomic<long> sum{0};
    std::thread other([&] {
        for (int k = 0; k < 20; ++k)
            pool.RunTasks(64, [&](std::int32_t t) { sum.fetch_add(t); });
    });
    for (int k = 0; k < 3; ++k) {
        ararofdoubleM a = a0;
        pool.LdlSolve(a, b, x);
        EXPECT_LT(relativeError(x, ref), 1e-10);
    }
    other.join();
    EXPECT_EQ(sum.load(), 20L * 63 * 64 / 2);
    // Without a pool the tasks run in order on the calling thread.
    std::vector<std::int32_t> order;
    RunTasks(nullptr, 4, [&](std::int32_t t) { order.push_back(t); });
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3}));
}

} // namespace
} // namespace qv
