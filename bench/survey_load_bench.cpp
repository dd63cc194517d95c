// Time of turning raw rows into the survey model and of the geometric factors, for parallel
// dipole-dipole lines without line numbers (the grouping into sources above 1001 rows and the
// automatic line grouping are the costly steps).

#include "core/conditioning.h"
#include "core/geometric_factors.h"
#include "core/survey_line_window.h"

#include <benchmark/benchmark.h>

namespace {

class QuietUi : public qv::SurveyUi {
public:
    void prepareForNewData() override {}
    bool runDataFilter(qv::DataFilterDialog&) override { return false; }
    void showMessage(const std::string&) override {}
    bool askYesNo(const std::string&) override { return true; }
    bool showLineSettings(qv::SurveyLineWindow&) override { return true; }
};

/// `lines` parallel lines of `electrodes` electrodes 1 m apart, dipole-dipole a = 1..3, n = 1..6.
qv::ararofdoubleM dipoleDipoleRows(int lines, int electrodes)
{
    qv::ararofdoubleM rows;
    auto put = [](qv::arofdoubleM& row, int base, double x, double y) {
        row[base + qv::rawcol::X] = x;
        row[base + qv::rawcol::Y] = y;
        row[base + qv::rawcol::Depth] = 0.0;
    };
    for (int l = 0; l < lines; ++l)
        for (int a = 1; a <= 3; ++a)
            for (int n = 1; n <= 6; ++n)
                for (int i = 0; i + (n + 2) * a < electrodes; ++i) {
                    qv::arofdoubleM row(qv::RawRowWidth, qv::NoValue);
                    const double y = 5.0 * l;
                    put(row, qv::rawcol::A, i, y);
                    put(row, qv::rawcol::B, i + a, y);
                    put(row, qv::rawcol::M, i + (n + 1) * a, y);
                    put(row, qv::rawcol::N, i + (n + 2) * a, y);
                    row[qv::rawcol::Res] = 1.0;
                    rows.push_back(std::move(row));
                }
    return rows;
}

void BM_ConditionAndFactors(benchmark::State& state)
{
    const qv::ararofdoubleM rows = dipoleDipoleRows(static_cast<int>(state.range(0)), 64);
    QuietUi ui;
    for (auto _ : state) {
        state.PauseTiming();
        qv::SurveyState survey;
        survey.RawRows = rows;
        state.ResumeTiming();
        qv::processfielddata_1(survey, false, true, ui);
        qv::ComputeGeometricFactors(survey, true, ui);
        benchmark::DoNotOptimize(survey.Sources.data());
    }
    state.counters["rows"] = static_cast<double>(rows.size());
}
BENCHMARK(BM_ConditionAndFactors)->Arg(2)->Arg(10)->Arg(40)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
