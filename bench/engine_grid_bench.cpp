// Time to build the element matrices of a grid of about a million nodes, with one worker and with
// one per processor, and the peak memory of the process.
#include "engine/frame/hex_grid.h"
#include "engine/frame/worker_pool.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include <sys/resource.h>

namespace {

using namespace qv::engine;

// A padded grid: unit cells in the middle, cells growing by 1.3 towards the sides and the bottom.
EngineState paddedGrid(int n) {
    auto coordinate = [](int i, int count) {
        const int pad = count / 5;
        double x = 0;
        for (int t = 1; t <= i; ++t) {
            const int out = std::max(pad - t + 1, t - (count - 1 - pad));
            x += out > 0 ? std::pow(1.3, out) : 1.0;
        }
        return x;
    };
    EngineState s;
    s.IterativeSolver = false;
    s.NodeGrid.assign(n, qv::engine::araroffloat3dM(n, qv::engine::aroffloat3dM(n)));
    s.EngineNodeDepths.assign(static_cast<std::size_t>(n) * n * n, 0.0f);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < n; ++k) {
                auto& p = s.NodeGrid[i][j][k];
                p.x = coordinate(i, n);
                p.y = coordinate(j, n);
                p.z = k == 0 ? 0.0 : std::pow(1.08, k) * k;
                p.node = (i * n + j) * n + k;
                s.EngineNodeDepths[p.node] = static_cast<float>(p.z);
            }
    s.EngineModels[0].assign(n - 1, qv::engine::ararofdoubleM(n - 1, qv::engine::arofdoubleM(n - 1, 100.0)));
    s.CellOffsetXY = 0;
    s.SourceCentre = {coordinate(n / 2, n), coordinate(n / 2, n), 0.0};
    return s;
}

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

} // namespace

int main() {
    const int n = 100; // 10^6 nodes
    EngineState s = paddedGrid(n);
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("element matrices, %d x %d x %d nodes (%d elements)\n", n, n, n, (n - 1) * (n - 1) * (n - 1));
    // The first build of a process also pays for fresh pages from the kernel (slow on some virtual
    // machines); later builds of a new mesh reuse freed memory.
    auto timeBuild = [&](int workers) {
        WorkerPool pool(workers);
        s.Pool = &pool;
        s.GridElements = {}; // a new mesh: the element array is allocated again
        const auto t0 = std::chrono::steady_clock::now();
        BuildElementMatrices(s);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        s.Pool = nullptr;
        return seconds;
    };
    std::printf("  first build in the process, %d workers: %.3f s\n", all, timeBuild(all));
    for (int workers : {1, all}) {
        const double best = std::min(timeBuild(workers), timeBuild(workers));
        std::printf("  %2d worker(s): %.3f s\n", workers, best);
    }
    std::printf("  peak memory: %.0f MB\n", peakMegabytes());
    return 0;
}
