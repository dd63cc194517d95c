// Dense LDL^T solve of kriging-sized systems on the calling thread and on the worker pool.
#include "mesh/ldl_solver.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// The fixed seed gives the same matrix for a size on every run. Off-diagonal entries lie within 1
// of zero and the diagonal within 1 of rows: at 1000 rows it is at least 999 against 999 smaller
// neighbours, which keeps the symmetric matrix positive definite.
qv::ararofdoubleM spdMatrix(int rows) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    qv::ararofdoubleM a(rows, qv::arofdoubleM(rows));
    for (int i = 0; i < rows; ++i)
        for (int j = i; j < rows; ++j)
            a[i][j] = a[j][i] = (i == j ? rows : 0.0) + u(gen);
    return a;
}

void BM_LdlSolve(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    qv::LdlSolver solver(static_cast<unsigned>(state.range(1)));
    solver.StartLdlThreads();
    const qv::ararofdoubleM a0 = spdMatrix(rows);
    const qv::arofdoubleM b(rows, 1.0);
    qv::arofdoubleM x;
    for (auto _ : state) {
        state.PauseTiming();
        // A fresh copy, made with the clock stopped, keeps whatever a solve leaves in a from
        // reaching the next iteration.
        qv::ararofdoubleM a = a0;
        state.ResumeTiming();
        solver.LdlSolve(a, b, x);
        benchmark::DoNotOptimize(x.data());
    }
    // Reported because argument 0 doesn't tell how many workers ran.
    state.counters["workers"] = solver.workerCount();
}
// Processors 1 (serial) and the machine's count (0).
BENCHMARK(BM_LdlSolve)->Args({1000, 1})->Args({1000, 0})->Args({2000, 1})->Args({2000, 0})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
