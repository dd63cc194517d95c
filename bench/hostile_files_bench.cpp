// Time and peak memory of reading files made to make a reader take memory by counts the file does
// not back: an AGI ".stg" file whose first record names 100,000 IP windows, followed by 100,000
// empty lines (300 KB), and DXF drawings whose SPLINE counts its knots, control points and fit points
// by half the empty lines that follow them (2 MB and 20 MB). Each case runs in a process of its own,
// so its peak is its own; prints the file size, the outcome, the time and the peak resident memory.
//
//   bench_hostile_files [agi | dxf2 | dxf20]   (no argument: every case)
//   bench_hostile_files agi|dxf FILE            (a file of one's own, such as a damaged one found)
#include "charts/ui/dxf_picture.h"
#include "import/agi_importer.h"

#include <QGuiApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

/// Says No to every question: the file's readings keep their signs.
class NoAnswers : public qv::ImporterUi {
public:
    bool askYesNo(const std::string&) override { return false; }
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text) override {
        return text;
    }
};

std::string agiFile(int windows, int emptyLines) {
    std::string text = "Type: 2D\r\n\r\n\r\n1,USER,0,0,5.0,3,81,87.0,S2D,0,0,3,0,1,0,2,0,IP:,1000";
    for (int k = 0; k < windows; ++k) text += ",0";
    text += ",*\n";
    text.append(static_cast<std::size_t>(emptyLines), '\n');
    return text;
}

std::string fileText(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string splineDrawing(std::size_t emptyLines) {
    const std::size_t n = emptyLines / 2;
    std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n3\n0\nSPLINE\n8\n0\n71\n3\n";
    text += "72\n" + std::to_string(n + 4) + "\n73\n" + std::to_string(n + 3) + "\n74\n" + std::to_string(n + 2) + "\n";
    text.append(emptyLines, '\n');
    text += "0\nENDSEC\n0\nEOF\n";
    return text;
}

/// Runs case `name` on the generated file, or on `file` when it is given.
int runCase(const std::string& name, const char* file, int argc, char** argv) {
    Clock::time_point t0;
    std::string outcome;
    std::size_t bytes = 0;
    if (name == "agi") {
        const std::string text = file ? fileText(file) : agiFile(100000, 100000);
        bytes = text.size();
        const std::vector<std::uint8_t> input(text.begin(), text.end());
        NoAnswers ui;
        t0 = Clock::now();
        const qv::ImportResult r = qv::ImportAgi(input, "hostile.stg", std::nullopt, ui);
        outcome = r.converted() ? "converted, " + std::to_string(r.records) + " rows" : "refused: " + r.error;
    } else if (name == "dxf" || name == "dxf2" || name == "dxf20") {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        QGuiApplication app(argc, argv);
        const std::string path =
            (std::filesystem::temp_directory_path() / ("qv_hostile_bench_" + std::to_string(::getpid()) + ".dxf")).string();
        {
            const std::string text = file ? fileText(file) : splineDrawing(name == "dxf20" ? 20000000 : 2000000);
            bytes = text.size();
            std::ofstream(path, std::ios::binary) << text;
        }
        t0 = Clock::now();
        qv::DxfPicture drawing;
        QString error;
        const bool ok = qv::ReadDxfPicture(QString::fromStdString(path), drawing, &error);
        std::filesystem::remove(path);
        outcome = ok ? "read" : "refused: " + error.toStdString();
    } else {
        std::fprintf(stderr, "unknown case %s\n", name.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("%-6s %8.2f MB  read in %6.2f s  peak %7.1f MB  %s\n", name.c_str(), bytes / 1e6, seconds,
                peakMegabytes(), outcome.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1) return runCase(argv[1], argc > 2 ? argv[2] : nullptr, argc, argv);
    for (const char* name : {"agi", "dxf2", "dxf20"}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const int code = runCase(name, nullptr, argc, argv);
            std::fflush(stdout);
            std::_Exit(code);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status)) std::printf("%-6s ended by signal %d\n", name, WTERMSIG(status));
    }
    return 0;
}
