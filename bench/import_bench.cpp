// Time of converting large instrument and program files: a Syscal ".csv" export (resistivity only,
// and with twenty IP windows), a Res2dinv general-array file, a Res3dinv general-array file with
// errors and phases, an ABEM Terrameter export with twenty
// IP windows, an ERTLab file whose rows name their electrodes by cable and number, an LGM ".tx0"
// file, a URF file, an AGI SuperSting ".stg" file of a 3-D survey, a GF Instruments export, a GDD
// export and a Geosoft-style column file with three IP windows each, a Skala export, a Smartem24
// receiver file with three IP channels, and a table of the table import, 200,000 data rows each (the table 50,000; the target is under one second per file), with the size of the converted text and the peak memory of
// the process. The converted text is new memory of 24 bytes per number: where first touches of
// memory are slow (virtual machines), writing it is a good part of the time.
#include "import/abem_importer.h"
#include "import/agi_importer.h"
#include "import/ertlab_importer.h"
#include "import/gdd_importer.h"
#include "import/geosoft_importer.h"
#include "import/gf_instruments_importer.h"
#include "import/lgm_importer.h"
#include "import/res2dinv_importer.h"
#include "import/res3dinv_importer.h"
#include "import/skala_importer.h"
#include "import/smartem_importer.h"
#include "import/syscal_importer.h"
#include "import/table_import.h"
#include "import/urf_importer.h"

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

/// A Res3dinv general-array file on a grid of 64 x 4 electrodes: four electrodes a line, each
/// reading with its error in per cent, its phase and the phase's error.
std::vector<std::uint8_t> res3dinvFile(int rows) {
    std::string text = "Long general-array grid\r\n64\r\n4\r\n1.0\r\n1.0\r\n11\r\n"
                       "Type of measurement (0=app. resistivity,1=resistance)\r\n1\r\n"
                       "Error estimate present\r\nType of error estimate (0=same unit as data,1=percent)\r\n1\r\n"
                       "IP present\r\nPhase angle\r\nmrad\r\n";
    char line[160];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 48, n = 1 + r / 48 % 12, y = r / 576 % 4;
        std::snprintf(line, sizeof line, "4 %d %d %d %d %d %d %d %d %.6f 2.5 %.2f 5\r\n", a, y, a + 1, y, a + 1 + n, y,
                      a + 2 + n, y, 12.5 / n, -10.0 - r % 7);
        text += line;
    }
    text += "0\r\n";
    return {text.begin(), text.end()};
}

/// A Terrameter LS export: x, y, z of A, B, M, N, R, Var and twenty IP windows among its 50 tab fields.
std::vector<std::uint8_t> abemExport(int rows) {
    std::string text = "Project name: bench\r\n\t- IP_WindowSecList: 0.01";
    for (int k = 0; k < 20; ++k) text += " 0.02";
    text += "\r\nTime\tMeasID\tA(x)\tA(y)\tA(z)\tB(x)\tB(y)\tB(z)\tM(x)\tM(y)\tM(z)\tN(x)\tN(y)\tN(z)\tNote\tI(mA)"
            "\tR(Ohm)\tVar(%)\tRho-a(Ohm-m)";
    for (int k = 1; k <= 20; ++k) text += "\tIP #" + std::to_string(k) + "(mV/V)";
    text += "\r\n";
    char line[160];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 96, n = 1 + r / 96 % 8;
        std::snprintf(line, sizeof line, "2021-12-03 11:55:01\t%d\t%d\t0\t0\t%d\t0\t0\t%d\t0\t0\t%d\t0\t0\t\t250\t%.6f\t0.4\t88.6",
                      r, a, a + 3 * n, a + n, a + 2 * n, 0.25 / n);
        text += line;
        for (int k = 1; k <= 20; ++k) text += "\t" + std::to_string(20 - k) + ".0650083699876";
        text += "\r\n";
    }
    return {text.begin(), text.end()};
}

/// An ERTLab file of 280 electrodes on 5 cables, its data naming them as "cable,electrode".
std::vector<std::uint8_t> ertlabFile(int rows) {
    std::string text = "#elec_cable_col= 1\r\n#elec_id_col= 2\r\n#elec_x_col= 3\r\n#elec_y_col= 4\r\n#elec_z_col= 5\r\n"
                       "#data_a_cable_col= 2\r\n#data_a_elec_col= 3\r\n#data_b_cable_col= 4\r\n#data_b_elec_col= 5\r\n"
                       "#data_m_cable_col= 6\r\n#data_m_elec_col= 7\r\n#data_n_cable_col= 8\r\n#data_n_elec_col= 9\r\n"
                       "#data_res_col= 10\r\n#elec_start\r\n! Cbl# El# X Y Z\r\n";
    char line[160];
    for (int e = 0; e < 280; ++e) {
        std::snprintf(line, sizeof line, "%03d,%02d %+.4f %+.4f +.0000\r\n", 1 + e / 56, 1 + e % 56, 0.5 * (e % 56), 2.0 * (e / 56));
        text += line;
    }
    text += "#elec_end\r\n#data_start\r\n! ID A B M N V/I\r\n";
    for (int r = 0; r < rows; ++r) {
        const int c = 1 + r % 5, a = 1 + r % 40, n = 1 + r / 5 % 5;
        std::snprintf(line, sizeof line, "%06d %03d,%02d %03d,%02d %03d,%02d %03d,%02d %+.6f\r\n", r, c, a, c, a + 3 * n, c,
                      a + n, c, a + 2 * n, 344.08 / n);
        text += line;
    }
    return {text.begin(), text.end()};
}

/// An LGM device file of 96 electrodes, its rows of the device's usual columns.
std::vector<std::uint8_t> lgmFile(int rows) {
    std::string text = "* Data file >bench.tx0<\r\n";
    char line[200];
    for (int e = 1; e <= 96; ++e) {
        std::snprintf(line, sizeof line, "* Electrode [%3d] x y z (m) = %11.3f %11.3f %11.3f\r\n", e, 2.0 * (e - 1), 0.0,
                      0.05 * (e % 7));
        text += line;
    }
    text += "* Data ****************\r\n* num    A    B    M    N        I         U     dU       rho     phi\r\n"
            "*                               mA        mV      %      Ohmm    mrad\r\n";
    for (int r = 0; r < rows; ++r) {
        const int a = 1 + r % 80, n = 1 + r / 80 % 5;
        std::snprintf(line, sizeof line, "%6d %4d %4d %4d %4d %8.4f %9.5f %6.2f %9.3f %7.2f\r\n", r + 1, a, a + 1, a + 1 + n,
                      a + 2 + n, 15.0, 20.0 / n + 0.001 * (r % 100), 0.01 * (r % 9), 42.5, 0.5 + 0.01 * (r % 50));
        text += line;
    }
    return {text.begin(), text.end()};
}

/// A URF file of 96 electrodes, its measurements with V/I, current, error and chargeability.
std::vector<std::uint8_t> urfFile(int rows) {
    std::string text = "Bench line\r\n:Geometry\r\n";
    char line[160];
    for (int e = 1; e <= 96; ++e) {
        std::snprintf(line, sizeof line, "%d,%.1f,0,%.2f\r\n", e, 2.5 * (e - 1), 0.05 * (e % 7));
        text += line;
    }
    text += ":Measurement\r\n";
    for (int r = 0; r < rows; ++r) {
        const int a = 1 + r % 80, n = 1 + r / 80 % 5;
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.6f,100,%.1f,%.2f\r\n", a, a + 1, a + 1 + n, a + 2 + n,
                      12.5 / n + 0.001 * (r % 100), 0.5 * (r % 5), 2.0 + 0.01 * (r % 90));
        text += line;
    }
    return {text.begin(), text.end()};
}

/// An AGI SuperSting file of a 3-D survey: the instrument's 27 comma fields a record.
std::vector<std::uint8_t> agiFile(int rows) {
    std::string text = "Advanced Geosciences, Inc. SuperSting R8-IP Resistivity meter. Type: 3D\r\n"
                       "Firmware version: 01.33.74E Records: " + std::to_string(rows) + "\r\nUnit: meter\r\n";
    char line[400];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 80, n = 1 + r / 80 % 5;
        std::snprintf(line, sizeof line,
                      "%6d,USER   ,20200302,09:23:18,%12.5E,   3, 81,%12.5E,S3D3     ,%12.5E,%12.5E,%12.5E,%12.5E,%12.5E,"
                      "%12.5E,%12.5E,%12.5E,%12.5E,%12.5E,%12.5E,%12.5E,Cmd=1,HV=400,Cyk=2,MTime=0.8,Gain=1,Ch=1\r\n",
                      r + 1, 9.25 / n, 87.0, 0.5 * a, 0.5 * (r % 7), 0.0, 0.5 * (a + 1), 0.5 * (r % 7), 0.0,
                      0.5 * (a + 1 + n), 0.5 * (r % 7), 0.0, 0.5 * (a + 2 + n), 0.5 * (r % 7), 0.0);
        text += line;
    }
    return {text.begin(), text.end()};
}

/// A GF Instruments ".3dm" export: electrode numbers, potential, current, deviation and three IP
/// windows.
std::vector<std::uint8_t> gfExport(int rows) {
    std::string text = "GF Instruments ARES\r\nIP windows: 20 40 80 ms\r\nDistance X: 2 m\r\nDistance Y: 5 m\r\n"
                       "A B M N Type V [mV] I [mA] EP[mV] AppRes St-dev [%] IP1 [%] IP2 [%] IP3 [%]\r\n";
    char line[160];
    for (int r = 0; r < rows; ++r) {
        const int a = 1 + r % 96, n = 1 + r / 96 % 8;
        std::snprintf(line, sizeof line, "%d %d %d %d dd %.3f %.3f %.1f %.3f %.1f %.2f %.2f %.2f\r\n", a, a + 2 + n, a + 1,
                      a + 1 + n, 2400.0 / n, 154.75, 1.5, 40.0 + r % 50, 0.1 * (r % 7), 25.0 - r % 9, 12.0, 6.0);
        text += line;
    }
    return {text.begin(), text.end()};
}

/// A GDD receiver export: positions along the lines, the line numbers, Vp, In, their errors and
/// three IP windows, parted by tabs.
std::vector<std::uint8_t> gddExport(int rows) {
    std::string text = "GDD Rx-32 export\r\nTiming (ms): delay 20 window 20 40 80\r\n"
                       "Tx1\tTx2\tRx1\tRx2\tLineTx\tLineRx\tVp\tIn\tErrVp\tErrM\tIP1\tIP2\tIP3\r\n";
    char line[160];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 96, n = 1 + r / 96 % 8;
        std::snprintf(line, sizeof line, "%d\t%d\t%d\t%d\t%d\t%d\t%.3f\t%.3f\t%.2f\t%.2f\t%.2f\t%.2f\t%.2f\r\n", 10 * a,
                      10 * (a + 2 + n), 10 * (a + 1), 10 * (a + 1 + n), 1 + r / 768 % 5, 1 + r / 768 % 5, 2400.0 / n,
                      154.75, 0.1 * (r % 7), 0.2, 25.0 - r % 9, 12.0, 6.0);
        text += line;
    }
    return {text.begin(), text.end()};
}

/// A Geosoft-style column file: the line's name, x and y of four electrodes, Vp, I, their errors,
/// the chargeability and three IP windows, parted by blanks.
std::vector<std::uint8_t> geosoftFile(int rows) {
    std::string text = "/ IP windows (ms) T=120,40,40,80\r\nLINE C1X C1Y C2X C2Y P1X P1Y P2X P2Y VP I ERRVP M ERRM IP1 IP2 IP3\r\n";
    char line[200];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 96, n = 1 + r / 96 % 8, y = 6210000 + 50 * (r / 768 % 5);
        std::snprintf(line, sizeof line, "L%d %d %d %d %d %d %d %d %d %.3f %.3f %.2f %.2f %.2f %.2f %.2f %.2f\r\n",
                      100 * (1 + r / 768 % 5), 410000 + 10 * a, y, 410000 + 10 * (a + 2 + n), y, 410000 + 10 * (a + 1), y,
                      410000 + 10 * (a + 1 + n), y, 2400.0 / n, 250.0, 0.1 * (r % 7), 12.5, 0.5, 15.0 - r % 9, 12.0, 9.0);
        text += line;
    }
    return {text.begin(), text.end()};
}

/// A Skala 48/64 export: A, B, M, N, I, U, the quality and the chargeability, parted by commas.
std::vector<std::uint8_t> skalaExport(int rows) {
    std::string text = "A,B,M,N,I,U,Q,M[mV/V]\r\n";
    char line[128];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 64, n = 1 + r / 64 % 8;
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.1f,%.4f,%.1f,%.2f\r\n", a, a + 3 * n, a + n, a + 2 * n,
                      100.0 + r % 20, 250.0 / n, 0.5 + 0.1 * (r % 9), 12.0 + 0.01 * (r % 300));
        text += line;
    }
    return {text.begin(), text.end()};
}

/// A Smartem24 receiver file: x, y and z of the four electrodes, vp, curr and three channels.
std::vector<std::uint8_t> smartemFile(int rows) {
    std::string text = "Smartem24 IP data\r\nTimesStart = 10, 30, 70 ms\r\nTimesEnd = 30, 70, 150\r\n"
                       "config = dipole_dipole\r\nc1e c1n c1z c2e c2n c2z p1e p1n p1z p2e p2n p2z vp curr ch1 ch2 ch3\r\n";
    char line[200];
    for (int r = 0; r < rows; ++r) {
        const int a = r % 96, n = 1 + r / 96 % 8, y = r / 768 % 20;
        std::snprintf(line, sizeof line, "%d %d 100.5 %d %d 100.5 %d %d 100.5 %d %d 100.5 %.3f %.1f %.2f %.2f %.2f\r\n",
                      5 * a, 5 * y, 5 * (a + 1), 5 * y, 5 * (a + 1 + n), 5 * y, 5 * (a + 2 + n), 5 * y, 480.0 / n,
                      2.0 + 0.1 * (r % 10), 10.0 + 0.01 * (r % 100), 20.5, 31.25);
        text += line;
    }
    return {text.begin(), text.end()};
}

void report(benchmark::State& state, const std::vector<std::uint8_t>& input, const qv::ImportResult& r) {
    state.counters["rows"] = r.records;
    state.counters["input MB"] = static_cast<double>(input.size()) / 1e6;
    state.counters["output MB"] = static_cast<double>(r.text.size()) / 1e6;
    state.counters["peak MB"] = peakMegabytes();
}

class NoQuestions : public qv::ImporterUi {
public:
    bool askYesNo(const std::string&) override { return true; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text) override {
        return text;
    }
};

/// Argument 0: resistivity only; 1: with twenty IP windows.
void BM_SyscalExport(benchmark::State& state) {
    const std::vector<std::uint8_t> input = syscalExport(Rows, state.range(0) != 0);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportSyscal(input, "bench.csv", ui);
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

void BM_Res3dinvGeneralArray(benchmark::State& state) {
    const std::vector<std::uint8_t> input = res3dinvFile(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportRes3dinv(input, "bench.dat", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_Res3dinvGeneralArray)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AbemExport(benchmark::State& state) {
    const std::vector<std::uint8_t> input = abemExport(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportAbem(input, "bench.txt", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_AbemExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ErtlabFile(benchmark::State& state) {
    const std::vector<std::uint8_t> input = ertlabFile(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportErtlab(input, "bench.data", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_ErtlabFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LgmFile(benchmark::State& state) {
    const std::vector<std::uint8_t> input = lgmFile(Rows);
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportLgm(input, "bench.tx0");
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_LgmFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_UrfFile(benchmark::State& state) {
    const std::vector<std::uint8_t> input = urfFile(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportUrf(input, "bench.urf", std::nullopt, ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_UrfFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_AgiFile(benchmark::State& state) {
    const std::vector<std::uint8_t> input = agiFile(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportAgi(input, "bench.stg", std::nullopt, ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_AgiFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GfInstrumentsExport(benchmark::State& state) {
    const std::vector<std::uint8_t> input = gfExport(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportGfInstruments(input, "bench.3dm", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_GfInstrumentsExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GddExport(benchmark::State& state) {
    const std::vector<std::uint8_t> input = gddExport(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportGdd(input, "bench.gdd", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_GddExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GeosoftFile(benchmark::State& state) {
    const std::vector<std::uint8_t> input = geosoftFile(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportGeosoft(input, "bench.dat", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_GeosoftFile)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SkalaExport(benchmark::State& state) {
    const std::vector<std::uint8_t> input = skalaExport(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportSkala(input, "bench.csv", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_SkalaExport)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SmartemFile(benchmark::State& state) {
    const std::vector<std::uint8_t> input = smartemFile(Rows);
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        r = qv::ImportSmartem({qv::ImportFile{input, "bench.ip"}}, ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_SmartemFile)->Unit(benchmark::kMillisecond)->Iterations(3);

/// The table of a comma-separated file: loading and converting with heights (the topography of
/// a land survey) and ten IP windows; 50,000 lines of 19 cells, just under the largest table taken.
void BM_TableImport(benchmark::State& state) {
    constexpr int TableRows = 50000;
    std::string text = "a,b,m,n,za,zb,zm,zn,rho,w1,w2,w3,w4,w5,w6,w7,w8,w9,w10\r\n";
    char line[200];
    for (int r = 0; r < TableRows; ++r) {
        const int a = r % 96, n = 1 + r / 96 % 8;
        auto z = [](int x) { return 100.0 + 0.05 * x; };
        std::snprintf(line, sizeof line, "%d,%d,%d,%d,%.2f,%.2f,%.2f,%.2f,%.2f", a, a + 3 * n, a + n, a + 2 * n, z(a),
                      z(a + 3 * n), z(a + n), z(a + 2 * n), 40.0 + r % 50);
        text += line;
        for (int k = 1; k <= 10; ++k) text += "," + std::to_string(30 - k);
        text += "\r\n";
    }
    const std::vector<std::uint8_t> input(text.begin(), text.end());
    using R = qv::TableRole;
    qv::TableImportChoice choice;
    choice.roles = {R::C1x, R::C2x, R::P1x, R::P2x, R::C1z, R::C2z, R::P1z, R::P2z, R::RoA, R::Ip1, R::Ip2};
    choice.roles.resize(19, R::None);
    choice.roles.back() = R::IpN;
    NoQuestions ui;
    qv::ImportResult r;
    for (auto _ : state) {
        const qv::TableLoad load = qv::LoadDelimitedTable(input, "bench.csv");
        if (!load.loaded()) {
            state.SkipWithError(load.error.c_str());
            return;
        }
        r = qv::WriteTableDataFile(load.table, choice, "bench.csv", ui);
        benchmark::DoNotOptimize(r.text.data());
    }
    if (!r.converted()) state.SkipWithError(r.error.c_str());
    report(state, input, r);
}
BENCHMARK(BM_TableImport)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
