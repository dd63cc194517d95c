// Time of "Create lines auto" (three runs of neighbour searches over every pair of points, chain
// merging with refits) and of the corridor selection, for grids of parallel cables: `lines`
// cables of 48 electrodes 1 m apart, 4 m apart, slightly wavy so that no fit is exact. (With more
// cables than electrodes per cable the columns would score lower and be chosen.)

#include "layout/auto_lines.h"
#include "layout/line_corridor.h"
#include "layout/survey_plan.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

std::vector<qv::fdata> cables(int lines)
{
    std::vector<qv::fdata> points;
    for (int l = 0; l < lines; ++l)
        for (int i = 0; i < 48; ++i) {
            qv::fdata p;
            p.x = i;
            p.y = 4.0 * l + 0.05 * std::sin(0.7 * i + l);
            points.push_back(p);
        }
    return points;
}

void BM_CreateLinesAuto(benchmark::State& state)
{
    const std::vector<qv::fdata> points = cables(static_cast<int>(state.range(0)));
    std::size_t found = 0;
    for (auto _ : state) {
        const qv::AutoLines r = qv::CreateLinesAuto(points);
        found = r.lines.size();
        benchmark::DoNotOptimize(r.lines.data());
    }
    state.counters["points"] = static_cast<double>(points.size());
    state.counters["lines"] = static_cast<double>(found);
}
BENCHMARK(BM_CreateLinesAuto)->Arg(4)->Arg(16)->Arg(40)->Unit(benchmark::kMillisecond);

void BM_CorridorSelection(benchmark::State& state)
{
    qv::SurveyLineWindow w;
    w.SurveyPoints = cables(static_cast<int>(state.range(0)));
    const qv::arofcomplexM corridor = qv::BuildLineCorridor({{0, 8}, {20, 8.5}, {47, 8}}, 1.0);
    for (auto _ : state) benchmark::DoNotOptimize(qv::SelectPointsInPolygon(w, corridor));
    state.counters["points"] = static_cast<double>(w.SurveyPoints.size());
}
BENCHMARK(BM_CorridorSelection)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
