// The topography spline ("Krigging topo") of 20,000 scattered points on a 120 x 120 node grid:
// control points every 10th point (about 2,000 value rows and 104 slope rows), the dense solve
// on one processor and on the worker pool, then the evaluation at every node. Target: 5 s.
// Also the default linear interpolation over the triangles of 2,000 and 10,000 scattered points
// on a turned 200 x 200 grid reaching beyond them (the margin filled from the neighbours).
#include "mesh/ldl_solver.h"
#include "meshui/topo_interpolation.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>

namespace {

void BM_TopoSpline(benchmark::State& state) {
    qv::MeshState base;
    std::mt19937_64 rng(20000);
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (int k = 0; k < 20000; ++k) {
        const double x = 400000.0 + u(rng), y = 6000000.0 + u(rng);
        base.TopoPoints.push_back({x, y, -(100.0 + 20.0 * std::sin(x / 150.0) * std::cos(y / 200.0)), 0.0, 0});
    }
    qv::ararofcomplexM grid(120, qv::arofcomplexM(120));
    for (int i = 0; i < 120; ++i)
        for (int j = 0; j < 120; ++j) grid[i][j] = {400000.0 + i * 1000.0 / 119, 6000000.0 + j * 1000.0 / 119};
    qv::LdlSolver solver(static_cast<unsigned>(state.range(0)));
    solver.StartLdlThreads();
    for (auto _ : state) {
        qv::MeshState mesh = base; // empty spline cache: build, solve and evaluate every time
        const qv::ararofdoubleM z = qv::InterpolateTopography(mesh, grid, 1, {true, &solver});
        benchmark::DoNotOptimize(z.data());
        state.counters["rows"] = static_cast<double>(mesh.KrigingPoints.size());
    }
    state.counters["workers"] = solver.workerCount();
}
// Processors 1 (serial) and the machine's count (0).
BENCHMARK(BM_TopoSpline)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TopoTriangles(benchmark::State& state) {
    qv::MeshState base;
    std::mt19937_64 rng(static_cast<std::uint64_t>(state.range(0)));
    std::uniform_real_distribution<double> u(0.0, 1000.0);
    for (std::int64_t k = 0; k < state.range(0); ++k) {
        const double x = 400000.0 + u(rng), y = 6000000.0 + u(rng);
        base.TopoPoints.push_back({x, y, -(100.0 + 20.0 * std::sin(x / 150.0) * std::cos(y / 200.0)), 0.0, 0});
    }
    const int n = 200;
    const double c = std::cos(0.35), s = std::sin(0.35), step = 1400.0 / (n - 1);
    qv::ararofcomplexM grid(n, qv::arofcomplexM(n));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            grid[i][j] = {400300.0 + step * (i * c - j * s) - 500.0, 6000000.0 + step * (i * s + j * c) - 500.0};
    for (auto _ : state) {
        qv::MeshState mesh = base; // triangulate every time
        const qv::ararofdoubleM z = qv::InterpolateTopography(mesh, grid, 1);
        benchmark::DoNotOptimize(z.data());
    }
}
BENCHMARK(BM_TopoTriangles)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
