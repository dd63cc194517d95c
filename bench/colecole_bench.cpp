// Time of the Cole-Cole deconvolution of 40,000 cells (40 x 40 x 25) over 10 time-domain
// channels, three passes, on one worker and on all processors. Target on all processors: under
// 60 s. Every cell holds a different Cole-Cole decay so that no fit stops early by accident.

#include "ip/cole_cole.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <thread>

namespace {

qv::DeconvolutionJob makeJob() {
    qv::SurveyState survey;
    qv::ModelState model;
    const std::size_t ni = 40, nj = 40, nk = 25;
    model.ParamModel[qv::ParamIp] = qv::arararofdoubleM(ni, qv::ararofdoubleM(nj, qv::arofdoubleM(nk, 1.0)));
    for (int ch = 0; ch < 10; ++ch) {
        qv::timelapsrec rec;
        rec.kind = 2;
        rec.value = 0.02 * std::pow(100.0, ch / 9.0);
        rec.model = model.ParamModel[qv::ParamIp];
        for (std::size_t i = 0; i < ni; ++i)
            for (std::size_t j = 0; j < nj; ++j)
                for (std::size_t k = 0; k < nk; ++k) {
                    const double m = 5.0 + 0.2 * double(i), tau = 0.05 + 0.02 * double(j), c = 0.3 + 0.02 * double(k);
                    rec.model[i][j][k] = m * std::exp(-std::pow(rec.value / tau, c));
                }
        survey.Channels.push_back(std::move(rec));
    }
    return qv::PrepareDeconvolution(survey, model);
}

void BM_Deconvolution(benchmark::State& state) {
    const qv::DeconvolutionJob job = makeJob();
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto result = qv::DeconvolveChannelModels(job, qv::ColeColeLimits{0.0, 50.0}, threads, nullptr);
        benchmark::DoNotOptimize(result);
    }
    state.counters["cells"] = 40000;
    state.counters["threads"] = threads > 0 ? threads : static_cast<double>(std::thread::hardware_concurrency());
}

} // namespace

BENCHMARK(BM_Deconvolution)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
