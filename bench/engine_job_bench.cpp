// Job file encoding and reading, and result encoding, for a survey of realistic size: a padded
// grid of n x n x 30 nodes, 1000 electrodes, 400 sources with 50 data each.
#include "common/job_file.h"
#include "engine/frame/job_reader.h"
#include "engine/frame/result_file.h"

#include <benchmark/benchmark.h>

namespace {

// Times three steps on one synthetic survey: encoding a job to bytes, reading those bytes into an
// engine state, and encoding a response from a state filled by such a read. The job is built
// before each timed loop, so its construction doesn't count. The benchmark argument is the node
// count along x and along y; the response case is fixed at 40.
qv::JobFile bigJob(int n) {
    qv::JobFile job;
    job.iterativeSolver = false;
    const int nz = 30;
    job.nodeGrid.assign(n, std::vector<std::vector<qv::float3d>>(n, std::vector<qv::float3d>(nz)));
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
            for (int k = 0; k < nz; ++k)
                job.nodeGrid[i][j][k] = qv::float3d{1.0 * i, 1.0 * j, 0.5 * k, 0.0, (i * n + j) * nz + k};
    // Cells lie between nodes, so each direction has one fewer: n = 40 gives 39 x 39 x 29 cells.
    job.resistivityModel = qv::JobCells(n - 1, std::vector<std::vector<double>>(n - 1, std::vector<double>(nz - 1, 100)));
    // No chargeability model, as the main program sends a survey without IP.
    for (int e = 0; e < 1000; ++e) {
        qv::JobElectrode el;
        // Both coordinates stay within 1..n-2, off the side faces. With n = 40, electrode 38 wraps
        // to x = 1, y = 2.
        el.x = e % (n - 2) + 1;
        el.y = (e / (n - 2)) % (n - 2) + 1;
        // Same numbering as the grid above with k = 0, so the electrode sits on a surface node.
        const int node = (static_cast<int>(el.x) * n + static_cast<int>(el.y)) * nz;
        el.nodeWeights = {qv::complex{static_cast<double>(node), 1.0}};
        job.electrodes.push_back(el);
    }
    for (int s = 0; s < 400; ++s) {
        qv::JobSource src;
        src.a = s;
        src.b = s + 1;
        // Pairs start past b, so none shares an electrode with its source: source 0 gets (2,3) to
        // (51,52).
        for (int d = 0; d < 50; ++d) src.data.push_back(qv::JobDatum{(s + d + 2) % 1000, (s + d + 3) % 1000});
        job.sources.push_back(src);
    }
    return job;
}

void BM_EncodeJob(benchmark::State& state) {
    const qv::JobFile job = bigJob(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto encoded = qv::encodeJob(job);
        bytes = encoded.size();
        benchmark::DoNotOptimize(encoded.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_EncodeJob)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_ReadJobItems(benchmark::State& state) {
    const auto bytes = qv::encodeJob(bigJob(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        // A new state each pass, so its construction and destruction are timed too.
        qv::engine::EngineState s;
        benchmark::DoNotOptimize(qv::engine::ReadJobItems(s, bytes));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadJobItems)->Arg(40)->Arg(100)->Unit(benchmark::kMillisecond);

void BM_EncodeResponse(benchmark::State& state) {
    qv::engine::EngineState s;
    qv::engine::ReadJobItems(s, qv::encodeJob(bigJob(40)));
    // No solve has run: the state holds what the read left plus these two settings.
    s.JobMode = 1;
    s.JointRun = true;
    for (auto _ : state) {
        auto encoded = qv::engine::EncodeResponse(s);
        benchmark::DoNotOptimize(encoded.data());
    }
}
BENCHMARK(BM_EncodeResponse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
