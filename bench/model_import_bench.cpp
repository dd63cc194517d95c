// The model import's interpolation: 50,000 points onto the 100,000 nodes of a 50 x 40 x 50 mesh
// (5e9 weights) on one thread and on every processor, and the kernel alone on the vector and the
// scalar path. Target: 5 s on 2 cores.
#include "export/idw_kernel.h"
#include "export/model_import.h"

#include <benchmark/benchmark.h>

#include <random>
#include <thread>

namespace {

qv::ModelState meshOf(int nx, int ny, int nz) {
    qv::ModelState m;
    m.ModelNodes.assign(nx, std::vector<qv::aroffloat3dM>(ny, qv::aroffloat3dM(nz)));
    for (int i = 0; i < nx; ++i)
        for (int j = 0; j < ny; ++j)
            for (int k = 0; k < nz; ++k) m.ModelNodes[i][j][k] = {5.0 * i, 5.0 * j, 1.5 * k, 0.0, 0};
    return m;
}

qv::ModelImportPoints pointsOf(std::size_t n) {
    std::mt19937_64 rng(50000);
    std::uniform_real_distribution<double> x(0.0, 245.0), y(0.0, 195.0), z(0.0, 73.5), v(10.0, 1000.0);
    qv::ModelImportPoints points(n);
    for (qv::float3d& p : points) p = {x(rng), y(rng), z(rng), v(rng), 0};
    return points;
}

void BM_PlaceImportedModel(benchmark::State& state) {
    const qv::ModelImportPoints points = pointsOf(50000);
    qv::ModelState m = meshOf(50, 40, 50);
    const auto threads = static_cast<unsigned>(state.range(0));
    for (auto _ : state) {
        const qv::PlaceResult r = qv::PlaceImportedModel(points, 0, m, threads);
        benchmark::DoNotOptimize(r.placed);
    }
    state.counters["threads"] = threads ? threads : std::thread::hardware_concurrency();
    state.counters["weights"] = 50000.0 * 100000.0;
}
// One thread and one per processor (0).
BENCHMARK(BM_PlaceImportedModel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Kernel(benchmark::State& state) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> u(0.0f, 100.0f);
    std::vector<float> points(4 * 50000), values(50000);
    for (std::size_t n = 0; n < values.size(); ++n) {
        points[4 * n] = u(rng), points[4 * n + 1] = u(rng), points[4 * n + 2] = u(rng), points[4 * n + 3] = 2.5f;
        values[n] = u(rng);
    }
    const float target[4] = {50.0f, 50.0f, 20.0f, 0.0f};
    const auto path = state.range(0) ? qv::KernelPath::Scalar : qv::KernelPath::Vector;
    for (auto _ : state)
        benchmark::DoNotOptimize(qv::InverseDistanceKernel(points.data(), target, values.data(), values.size(), path));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(values.size()));
}
// Vector (0) and scalar (1) path.
BENCHMARK(BM_Kernel)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
