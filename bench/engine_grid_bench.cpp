// Time to build the element matrices of a grid of about a million nodes, with one worker and with
// one per processor, and the peak memory of the process.
#include "bench/engine_grids.h"
#include "engine/frame/hex_grid.h"
#include "engine/frame/worker_pool.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

using namespace qv::engine;
using qv::engine::bench::paddedGrid;
using qv::engine::bench::peakMegabytes;

int main() {
    const int n = 100; // 10^6 nodes
    EngineState s = paddedGrid(n, n, n);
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
