/*
 * Times a round trip of a double array, written to bytes and read back, for 1024 and 1,048,576
 * values.
 */
#include "common/double_stream.h"

#include <benchmark/benchmark.h>

namespace {

void BM_WriteReadArray(benchmark::State& state) {
    const std::vector<double> values(static_cast<std::size_t>(state.range(0)), 1.25);
    for (auto _ : state) {
        qv::DoubleWriter w;
        w.write(values);
        qv::DoubleReader r(w.bytes());
        auto back = r.read<std::vector<double>>();
        benchmark::DoNotOptimize(back.data());
    }
    // Counts each 8-byte value once per round trip, though it is both written and read.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(BM_WriteReadArray)->Arg(1 << 10)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
