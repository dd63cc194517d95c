// Time of the trapezoidal editor's automatic line search (node counts 5 .. 100, the best layout
// kept) on 1,000 electrodes: 40 wavy cables of 25 electrodes, searched across the cables. Target
// with the defaults: at most 2 s.

#include "meshui/node_line_search.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <set>

namespace {

void BM_SearchLineNodes(benchmark::State& state) {
    qv::arofdoubleM coords;
    for (int cable = 0; cable < 40; ++cable)
        for (int k = 0; k < 25; ++k) coords.push_back(5.0 * cable + 0.2 * std::sin(0.9 * k + cable));
    std::size_t lines = 0;
    std::uint64_t seed = 1;
    for (auto _ : state) {
        const qv::arofintM r = qv::SearchLineNodes(coords, 5, 100, 1, qv::SeededNodeSearchDraw(seed++));
        lines = std::set<std::int32_t>(r.begin(), r.end()).size();
        benchmark::DoNotOptimize(r.data());
    }
    state.counters["electrodes"] = static_cast<double>(coords.size());
    state.counters["lines"] = static_cast<double>(lines);
}

} // namespace

BENCHMARK(BM_SearchLineNodes)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_MAIN();
