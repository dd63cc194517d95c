// Time and peak memory of reading files made to make a reader take memory by counts the file does
// not back: an AGI ".stg" file whose first record names 100,000 IP windows, followed by 100,000
// empty lines (300 KB), and DXF drawings whose SPLINE counts its knots, control points and fit points
// by half the empty lines that follow them (2 MB and 20 MB). Each case runs in a process of its own,
// so its peak is its own; prints the file size, the outcome, the time and the peak resident memory.
//
// And files at the size bounds that are mostly line ends after a real file's content: a ".w3d" of
// 256 MiB opened by the text reader, and a Syscal ".csv" of 1 GiB imported (its bytes read whole,
// converted, and the converted text opened by the text reader while the bytes are still held, as
// the program does). For these the growth of the resident memory over the process's own before the
// file is made is printed as well, and its ratio to the file's size: within 4 the bound holds.
//
// And a ".w3d" of 256 MiB of dense valid readings, "a b c d v" rows over 10 electrodes (every
// ordered choice of 4 of them, over and over), about 10 bytes a reading: the file is within the
// size bound, its readings are what would fill the memory.
//
// And a Syscal ".csv" of 400 MiB of dense distinct readings (every other one of a negative apparent
// resistivity), about 85 bytes a reading, imported as the "csv" case is: the file is within the
// size bound of an import, its readings are far more than a survey holds.
//
//   bench_hostile_files [agi | dxf2 | dxf20 | w3d | csv | dense | readings]   (no argument: every case)
//   bench_hostile_files agi|dxf FILE            (a file of one's own, such as a damaged one found)
//   bench_hostile_files w3d|csv FILE [MIB]      (the real file whose content comes first, "-" or by
//                                                default examples/blocks3d.w3d and the Syscal file of
//                                                the shared real data; MIB: a smaller size than the bound)
//   bench_hostile_files dense - [MIB]           (MIB: a smaller size than the bound)
//   bench_hostile_files readings FILE [MIB]     (the real file whose header comes first, "-" or by default
//                                                the Syscal file of the shared real data; MIB: not 400)
#include "charts/ui/dxf_picture.h"
#include "import/agi_importer.h"
#include "import/syscal_importer.h"
#include "import/text_data_reader.h"

#include <QGuiApplication>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double peakMegabytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

/// The resident memory now, in MB.
double residentMegabytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

/// Answers the text reader's questions with their defaults.
class DefaultReaderAnswers : public qv::TextDataReaderUi {
public:
    qv::MultiFileMode chooseMultiFileMode() override { return qv::MultiFileMode::CollectSurvey; }
    void placeLine(qv::LinePlacementDialog&) override {}
    std::optional<std::string> inputBox(const std::string&, const std::string&, const std::string& text)
        override { return text; }
    void showMessage(const std::string&) override {}
};

/// Reads `path` as the program opens a text data file; the outcome.
std::string openTextData(const std::string& path, bool instrument) {
    DefaultReaderAnswers ui;
    qv::SurveyState survey;
    qv::MeshState mesh;
    qv::TextReadOptions options;
    options.instrumentImport = instrument;
    qv::TextReadResult r;
    try {
        r = qv::ReadTextData({path}, options, ui, survey, mesh);
    } catch (const std::bad_alloc&) {
        // As the open says it: under a cap on the address space the rows may not fit.
        return "refused: out of memory";
    }
    return r.ok ? "opened, " + std::to_string(survey.RawRows.size()) + " rows" : "refused: " + r.error;
}

std::string tempPath(const char* extension) {
    return (std::filesystem::temp_directory_path() / ("qv_hostile_bench_" + std::to_string(::getpid()) + extension))
        .string();
}

#ifndef QV_SOURCE_DIR
#define QV_SOURCE_DIR "."
#endif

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

/// Appends `text` to the file `path`.
void out(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::app).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string splineDrawing(std::size_t emptyLines) {
    const std::size_t n = emptyLines / 2;
    std::string text = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n4\n21\n3\n0\nSPLINE\n8\n0\n71\n3\n";
    text += "72\n" + std::to_string(n + 4) + "\n73\n" + std::to_string(n + 3) + "\n74\n" + std::to_string(n + 2) + "\n";
    text.append(emptyLines, '\n');
    text += "0\nENDSEC\n0\nEOF\n";
    return text;
}

/// A Syscal export of `header` (the real file's, whose first columns are the array and the four
/// electrode positions, then Rho, Dev., M, Sp, Vp and In) and distinct readings up to `bytes`: a
/// dipole-dipole line of 0.5 m electrodes, every dipole with every later one of its length, the
/// lengths growing, every other V/I of the sign of the array's geometric factor.
std::vector<std::uint8_t> denseSyscal(const std::string& header, std::size_t bytes) {
    std::vector<std::uint8_t> out(header.begin(), header.end());
    out.reserve(bytes);
    char row[160];
    for (std::size_t k = 0;; ++k) {
        const std::size_t length = 1 + k / 1000000, first = k % 1000, gap = (k / 1000) % 1000 + 1;
        const double a = 0.5 * static_cast<double>(first), b = a + 0.5 * static_cast<double>(length);
        const double m = b + 0.5 * static_cast<double>(gap), n = m + 0.5 * static_cast<double>(length);
        const int written = std::snprintf(row, sizeof row,
                                          ",Mixed / non conventional,%.2f,%.2f,%.2f,%.2f,45.68,0.04,0.00,7.68,%s%zu.061,154.750\n",
                                          a, b, m, n, k % 2 ? "" : "-", 100 + k % 2000);
        if (out.size() + static_cast<std::size_t>(written) > bytes) break;
        out.insert(out.end(), row, row + written);
    }
    return out;
}

/// Runs case `name` on the generated file, or on `file` when it is given; `size`: the bytes of a
/// file made to a bound, 0 for the bound.
int runCase(const std::string& name, const char* file, std::size_t size, int argc, char** argv) {
    Clock::time_point t0;
    std::string outcome;
    std::size_t bytes = 0;
    const double base = residentMegabytes();
    bool growth = false;
    if (name == "w3d") {
        // The file is written in pieces, so the bench holds none of it: what the reader holds is the growth.
        const std::string head = fileText(file ? file : QV_SOURCE_DIR "/examples/blocks3d.w3d");
        const std::string path = tempPath(".w3d");
        {
            std::ofstream out(path, std::ios::binary);
            out << head;
            const std::string piece(1 << 20, '\n');
            bytes = size ? size : qv::MaxTextDataFileBytes;
            for (std::size_t left = bytes - head.size(); left > 0;) {
                const std::size_t n = std::min(left, piece.size());
                out.write(piece.data(), static_cast<std::streamsize>(n));
                left -= n;
            }
        }
        growth = true;
        t0 = Clock::now();
        outcome = openTextData(path, false);
        std::filesystem::remove(path);
    } else if (name == "dense") {
        const std::string path = tempPath(".w3d");
        bytes = size ? size : qv::MaxTextDataFileBytes;
        {
            std::vector<std::string> rows;
            for (int a = 0; a < 10; ++a)
                for (int b = 0; b < 10; ++b)
                    for (int m = 0; m < 10; ++m)
                        for (int n = 0; n < 10; ++n)
                            if (a != b && a != m && a != n && b != m && b != n && m != n)
                                rows.push_back(std::to_string(a) + ' ' + std::to_string(b) + ' ' + std::to_string(m) +
                                               ' ' + std::to_string(n) + ' ' + std::to_string(1 + (a + m) % 9) + '\n');
            std::string text = "c1x c2x p1x p2x ro_a\n";
            std::size_t written = 0;
            for (std::size_t k = 0; written + text.size() + rows[k % rows.size()].size() <= bytes; ++k) {
                text += rows[k % rows.size()];
                if (text.size() >= (1 << 20)) {
                    out(path, text);
                    written += text.size();
                    text.clear();
                }
            }
            out(path, text);
        }
        growth = true;
        t0 = Clock::now();
        outcome = openTextData(path, false);
        std::filesystem::remove(path);
    } else if (name == "csv" || name == "readings") {
        const std::string real = fileText(file ? file : QV_SOURCE_DIR "/../shared/realdata/syscal/dc-2d_syscal.csv");
        growth = true;
        // The file's bytes as the program reads them whole, then its import and the open of the converted text.
        std::vector<std::uint8_t> input;
        if (name == "csv") {
            input.assign(size ? size : qv::MaxImportFileBytes, '\n');
            std::copy(real.begin(), real.end(), input.begin());
        } else {
            input = denseSyscal(real.substr(0, real.find('\n') + 1), size ? size : std::size_t(400) << 20);
        }
        bytes = input.size();
        t0 = Clock::now();
        NoAnswers ui;
        const qv::ImportResult r = qv::ImportSyscal(input, "hostile.csv", ui);
        if (!r.converted()) {
            outcome = "refused: " + r.error;
        } else {
            const std::string path = tempPath(".w3d");
            std::ofstream(path, std::ios::binary) << r.text;
            outcome = std::to_string(r.records) + " rows converted, " + std::to_string(r.skippedLines) +
                      " lines skipped; " + openTextData(path, true);
            std::filesystem::remove(path);
        }
    } else if (name == "agi") {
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
    const double peak = peakMegabytes();
    std::printf("%-6s %8.2f MB  read in %6.2f s  peak %7.1f MB", name.c_str(), bytes / 1e6, seconds, peak);
    if (growth)
        std::printf("  grown %7.1f MB = %.2f x the file", peak - base, (peak - base) * 1048576.0 / static_cast<double>(bytes));
    std::printf("  %s\n", outcome.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1)
        return runCase(argv[1], argc > 2 && std::string(argv[2]) != "-" ? argv[2] : nullptr,
                       argc > 3 ? std::stoull(argv[3]) << 20 : 0, argc, argv);
    for (const char* name : {"agi", "dxf2", "dxf20", "w3d", "csv", "dense", "readings"}) {
        std::fflush(stdout);
        const pid_t child = fork();
        if (child == 0) {
            const int code = runCase(name, nullptr, 0, argc, argv);
            std::fflush(stdout);
            std::_Exit(code);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (!WIFEXITED(status)) std::printf("%-6s ended by signal %d\n", name, WTERMSIG(status));
    }
    return 0;
}
