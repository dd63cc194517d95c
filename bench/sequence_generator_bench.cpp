// Time of the 3D sequence generator on a 256-electrode cable 5 m apart, drawn along a path with
// two bends (so that the arbitrary geometry finds pairs between the legs): dipole-dipole
// "Arbitrary" and bipole-bipole "Parallel" with the window's default filters (MaxK 1000, MinDIP 0,
// MaxDIP 200), and both again with MaxK 100000, which keeps far more measurements and runs the
// ordered duplicate search on a long list. Prints the time and the measurement count.

#include "survey/cable_drawing.h"
#include "survey/sequence_generator.h"

#include <benchmark/benchmark.h>

namespace {

qv::cable benchCable() {
    const qv::arofcomplexM path{{0, 0}, {500, 0}, {500, 300}, {200, 300}};
    return qv::CableFromPoints(qv::PlaceElectrodesAlongPath(path, 256, 5.0), 5.0);
}

void generate(benchmark::State& state, qv::SequencerArray array, int geometry) {
    const qv::cable c = benchCable();
    qv::GeneratorSettings s;
    s.array = array;
    s.geometry = geometry;
    s.maxK = static_cast<double>(state.range(0));
    std::size_t count = 0;
    for (auto _ : state) {
        qv::UnstableRandom random(1);
        const qv::GenerationResult r = qv::GenerateSequence(c, s, random);
        count = r.seq.measurements.size();
        benchmark::DoNotOptimize(count);
    }
    state.counters["measurements"] = static_cast<double>(count);
}

void DipoleDipoleArbitrary(benchmark::State& state) { generate(state, qv::SequencerArray::DipoleDipole, 2); }
void BipoleBipoleParallel(benchmark::State& state) { generate(state, qv::SequencerArray::BipoleBipole, 1); }

} // namespace

BENCHMARK(DipoleDipoleArbitrary)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BipoleBipoleParallel)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK_MAIN();
