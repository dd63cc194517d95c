// Time of the Cole-Cole deconvolution of 40,000 cells (40 x 40 x 25) over 10 time-domain
// channels, three passes, on one worker and on all processors. Target on all processors: under
// 60 s. Every cell holds a different Cole-Cole decay so that no fit stops early by accident.
// Beside it, per decay on the 20 windows of a Syscal export: one evaluation of the model's decay,
// and one fit from the deconvolution's first start over a table of 36 models; argument 0 takes
// every window at its centre, 1 averages the decay over the window.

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

/// The windows of a Syscal export (delay 120 ms, 20 windows of 40 ms), with or without widths.
qv::ColeColeAxes syscalAxes(bool widths) {
    std::vector<qv::timelapsrec> channels(20);
    std::vector<const qv::timelapsrec*> taken;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        channels[k].kind = 2;
        channels[k].value = 0.140 + 0.040 * double(k);
        channels[k].width = widths ? 0.040 : 0.0;
        taken.push_back(&channels[k]);
    }
    qv::ColeColeAxes axes;
    qv::CheckChannelAxis(taken, axes);
    qv::PrepareSpectralAxis(axes);
    return axes;
}

struct Model {
    double m, tau, c;
};

std::vector<Model> modelTable() {
    std::vector<Model> models;
    for (double m : {0.01, 0.1, 0.3})
        for (double tau : {0.01, 0.1, 1.0, 10.0})
            for (double c : {0.3, 0.5, 0.8}) models.push_back({m, tau, c});
    return models;
}

void BM_DecayEvaluation(benchmark::State& state) {
    const qv::ColeColeAxes axes = syscalAxes(state.range(0) != 0);
    const std::vector<Model> models = modelTable();
    std::size_t decays = 0;
    for (auto _ : state)
        for (const Model& p : models) {
            benchmark::DoNotOptimize(qv::ColeColeForward(axes, p.m, p.tau, p.c));
            ++decays;
        }
    state.counters["time_per_decay"] =
        benchmark::Counter(double(decays), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FitPerDecay(benchmark::State& state) {
    const qv::ColeColeAxes axes = syscalAxes(state.range(0) != 0);
    const std::vector<Model> models = modelTable();
    std::vector<qv::arofdoubleM> data;
    for (const Model& p : models) data.push_back(qv::ColeColeForward(axes, p.m, p.tau, p.c));
    qv::ColeColeWork work;
    std::size_t fits = 0;
    for (auto _ : state)
        for (const qv::arofdoubleM& d : data) {
            double m = 0.0, c = 0.5, tau = 0.1;
            qv::FitColeCole(axes, qv::ColeColeLimits{0.0, 50.0}, d, 1.0, m, c, tau, work);
            benchmark::DoNotOptimize(m);
            ++fits;
        }
    state.counters["time_per_fit"] =
        benchmark::Counter(double(fits), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_DecayEvaluation)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FitPerDecay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Deconvolution)->Arg(0)->Arg(1)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK_MAIN();
