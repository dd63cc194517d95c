// Forward solver on generated grids of about 30k, 150k and 500k nodes: assembly, banded
// factorisation and time per right-hand side of the direct and the iterative solver, with one
// worker and with one per processor, and the peak memory. The direct solver is left out where its
// band (N x w floats, N w^2 operations) would not fit a benchmark run.
#include "bench/engine_grids.h"
#include "engine/forward/band_solver.h"
#include "engine/forward/iterative_solvers.h"
#include "engine/forward/system_assembly.h"
#include "engine/frame/calculation.h"
#include "engine/frame/hex_grid.h"
#include "engine/frame/worker_pool.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

using namespace qv::engine;

namespace {

double since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sources at surface nodes spread along the middle line.
void sourceVector(const EngineState& s, int which, fparoffloatM& x) {
    std::fill(x.begin(), x.end(), 0.0f);
    const int i = s.NodeCountX / 4 + which % (s.NodeCountX / 2);
    x[static_cast<std::size_t>(s.NodeGrid[i][s.NodeCountY / 2][0].node)] = 1.0f;
    if (s.IterativeSolver)
        for (std::size_t n = 0; n < x.size(); ++n) x[n] *= s.DiagonalScale[n];
}

void run(int nx, int ny, int nz, bool iterative, int workers) {
    EngineState s = bench::paddedGrid(nx, ny, nz);
    s.IterativeSolver = iterative;
    s.JobMode = 1;
    s.IterationLimit = 1000;
    const char* tolerance = std::getenv("BENCH_TOLERANCE");
    s.SolverTolerance = tolerance != nullptr ? std::atof(tolerance) : 1e-8;
    WorkerPool pool(workers);
    s.Pool = &pool;
    s.CoreCount = workers;
    BuildElementMatrices(s);
    s.HalfBandwidth = s.GridBandwidth;
    const int r = s.HalfBandwidth % 16;
    s.SweepVariant = r == 0 ? 0 : (r < 4 ? 3 : (r % 4 == 0 ? 1 : 2));
    s.SolveWorkspaces.resize(static_cast<std::size_t>(workers));
    const double band = double(s.NodeCount) * s.HalfBandwidth;
    if (!iterative && band * s.HalfBandwidth > 2e12) {
        std::printf("  %-9s %2d worker(s): skipped (N = %d, w = %d: %.1f GB band)\n", "direct", workers, s.NodeCount,
                    s.HalfBandwidth, band * 4e-9);
        return;
    }
    auto t0 = std::chrono::steady_clock::now();
    if (iterative) {
        AssembleSystem(s);
    } else {
        AssembleBand(s);
    }
    const double assembly = since(t0);
    double factor = 0.0;
    if (!iterative) {
        // The factorisation alone, best of three on the same assembled band (the machine may be
        // shared: the best run is the one least disturbed).
        const unfilledaroffloatM assembled = s.SystemMatrix;
        const BandMatrix m{s.SystemMatrix.data(), s.NodeCount, s.HalfBandwidth, s.SweepVariant};
        factor = 1e30;
        for (int run = 0; run < 3; ++run) {
            std::copy(assembled.begin(), assembled.end(), s.SystemMatrix.begin());
            t0 = std::chrono::steady_clock::now();
            if (workers > 1) FactorBandParallel(pool, m);
            else FactorBandSerial(m);
            factor = std::min(factor, since(t0));
        }
    }
    // One right-hand side per worker at once, as the source task runs them.
    s.Solutions.assign(static_cast<std::size_t>(workers), fparoffloatM(static_cast<std::size_t>(s.NodeCount)));
    std::vector<int> iterations(static_cast<std::size_t>(workers), 0);
    t0 = std::chrono::steady_clock::now();
    pool.RunParallelTask(TaskSources, workers, [&](const TaskPiece& p) {
        for (std::int64_t item = p.first; item < p.end; ++item) {
            fparoffloatM& x = s.Solutions[static_cast<std::size_t>(p.worker)];
            sourceVector(s, static_cast<int>(item), x);
            iterations[static_cast<std::size_t>(item)] = SolveIterative(s, x.data(), p.worker, static_cast<int>(item)).iterations;
        }
    });
    const double perRhs = since(t0) / workers;
    std::printf("  %-9s %2d worker(s): assembly %.3f s, factorisation %.3f s", iterative ? "iterative" : "direct", workers,
                assembly, factor);
    if (!iterative) std::printf(" (w = %d, %.1f GFlop/s of N w^2)", s.HalfBandwidth, band * s.HalfBandwidth / factor * 1e-9);
    std::printf(", %.4f s per right-hand side", perRhs);
    if (iterative) std::printf(" (%d iterations, %.2f ms each)", iterations[0], 1e3 * perRhs / std::max(1, iterations[0]));
    if (iterative) {
        // kSolveLanes right-hand sides per worker through one lane run, as the source task runs them.
        std::vector<std::array<fparoffloatM, kSolveLanes>> fields(static_cast<std::size_t>(workers));
        for (auto& f : fields)
            for (auto& v : f) v.assign(static_cast<std::size_t>(s.NodeCount), 0.0f);
        std::vector<SolveOutcome> outcomes(static_cast<std::size_t>(workers) * kSolveLanes);
        t0 = std::chrono::steady_clock::now();
        pool.RunParallelTask(TaskSources, workers, [&](const TaskPiece& p) {
            for (std::int64_t item = p.first; item < p.end; ++item) {
                auto& f = fields[static_cast<std::size_t>(item)];
                float* x[kSolveLanes];
                std::int32_t e[kSolveLanes];
                for (int l = 0; l < kSolveLanes; ++l) {
                    sourceVector(s, static_cast<int>(item) * kSolveLanes + l, f[l]);
                    x[l] = f[l].data();
                    e[l] = l;
                }
                SolveIterativeLanes(s, x, e, kSolveLanes, p.worker, outcomes.data() + item * kSolveLanes);
            }
        });
        const double perLaneRhs = since(t0) / (workers * kSolveLanes);
        std::printf(", %d lanes %.4f s per right-hand side (%d iterations)", kSolveLanes, perLaneRhs, outcomes[0].iterations);
    }
    std::printf(", peak %.0f MB\n", bench::peakMegabytes());
}

} // namespace

int main(int argc, char** argv) {
    // Optional argument: how many of the three grids to run (default all).
    const int count = argc > 1 ? std::max(1, std::min(3, std::atoi(argv[1]))) : 3;
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int grids[3][3] = {{40, 30, 25}, {70, 60, 36}, {110, 100, 46}};
    for (int gi = 0; gi < count; ++gi) {
        const auto& g = grids[gi];
        std::printf("grid %d x %d x %d = %d nodes\n", g[0], g[1], g[2], g[0] * g[1] * g[2]);
        for (bool iterative : {false, true})
            for (int workers : {1, all}) run(g[0], g[1], g[2], iterative, workers);
    }
    return 0;
}
