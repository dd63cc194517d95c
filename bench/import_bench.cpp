// Time of converting large instrument and program files: a Syscal ".csv" export (resistivity only,
// and with twenty IP windows) and a Res2dinv general-array file of 200,000 data rows each (the
// target is under one second per file), with the size of the converted text and the peak memory of
// the process. The converted text is new memory of 24 bytes per number: where first touches of
// memory are slow (virtual machines), writing it is a good part of the time.
#include "import/res2dinv_importer.h"
#include "import/syscal_importer.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 200000;

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

/// A Syscal Pro export of the usual columns; with `windows`, twenty IP windows and their widths.
std::vector<std::uint8_t> syscalExport(int rows, bool windows) {
    std::string text = ",El-array,Spa.1,Spa.2,Spa.3,Spa.4,Rho ,Dev., M  ,Sp  ,Vp  ,In  ,Time";
    if (windows) {
        for (int k = 1; k <= 20; ++k) text += ",M" + std::to_string(k);
        text += ",Mdly";
        for (int k = 1; k <= 20; ++k) text += ",TM" + std::to_string(k);
    }
    text += ",Date\r\n";
    char line[128];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 96, n = 1 + r / 96 % 8;
        std::snprintf(line, sizeof line, ",Dipole Dipole,%d.00,%d.00,%d.00,%d.00,%.2f,%.2f,%.2f,%.1f,%.3f,%.3f,1000", a,
                      a + 1, a + 1 + n, a + 2 + n, 40.0 + r % 50, 0.1 * (r % 7), 2.0 + 0.01 * (r % 90), -5.5,
                      -2400.0 / n, 154.75);
        text += line;
        if (windows) {
            for (int k = 1; k <= 20; ++k) text += ",-" + std::to_string(k % 10) + ".25";
            text += ",120";
            for (int k = 1; k <= 20; ++k) text += ",40";
        }
        text += ",03/04/2017 13:02:48\r\n";
    }
    return {text.begin(), text.end()};
}

/// A Res2dinv general-array file of four-electrode data on a line of 256 electrodes with heights.
std::vector<std::uint8_t> res2dinvFile(int rows) {
    std::string text = "Long general-array line\r\n1.0\r\n11\r\n0\r\nType of measurement (0=app.resistivity,1=resistance)\r\n"
                       "1\r\n" + std::to_string(rows) + "\r\n2\r\n0\r\n";
    char line[160];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 240, n = 1 + r / 240 % 12;
        auto z = [](int x) { return 100.0 + 0.05 * x; };
        std::snprintf(line, sizeof line, "4 %d %.2f %d %.2f %d %.2f %d %.2f %.6f\r\n", a, z(a), a + 1, z(a + 1),
                      a + 1 + n, z(a + 1 + n), a + 2 + n, z(a + 2 + n), 12.5 / n);
        text += line;
    }
    text += "0\r\n0\r\n0\r\n0\r\n";
    return {text.begin(), text.end()};
}

void report(benchmark::State& state, const std::vector<std::uint8_t>& input, const qv::ImportResult& r) {
    state.counters["rows"] = r.records;
    state.counters["input MB"] = static_cast<double>(input.size()) / 1e6;
    state.counters["output MB"] = static_cast<double>(r.text.size()) / 1e6;
    state.counters["peak MB"] = peakMegabytes();
}

/// Argument 0: resistivity only; 1: with twenty IP windows.
void BM_SyscalExport(benchmark::State& state) {
    const std::vector<std::uint8_t> input = syscalExport(Rows, state.range(0) != 0);
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportSyscal(input, "bench.csv");
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_SyscalExport)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Res2dinvGeneralArray(benchmark::State& state) {
    const std::vector<std::uint8_t> input = res2dinvFile(Rows);
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportRes2dinv(input, "bench.dat");
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_Res2dinvGeneralArray)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
