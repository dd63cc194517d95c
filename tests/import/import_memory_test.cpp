// Guards the memory an import or an open takes for a file that is mostly line ends: a reader that
// keeps a list of every line, or sets aside room for a row per line, takes many times the file's
// size (a list of a file of line ends took 16 to 40 bytes a byte); and for a file of more readings
// than a survey holds, which every reader counts before it makes one. Every allocation of the test
// program is counted, so the growth during one reading is known without timing anything.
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
#include "tests/import/import_test_support.h"
#include "tests/import/text_data_fixtures.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void counted(void* p) {
    const long long now = live += static_cast<long long>(malloc_usable_size(p));
    for (long long was = peak.load(); now > was && !peak.compare_exchange_weak(was, now);) {
    }
}

} // namespace

// Every form that does not take an alignment, so that what one form allocates another may free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (p && counting) counted(p);
    return p;
}
void* operator new(std::size_t n) {
    void* p = operator new(n, std::nothrow);
    if (!p) throw std::bad_alloc();
    return p;
}
void* operator new[](std::size_t n) { return operator new(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return operator new(n, std::nothrow); }

void operator delete(void* p) noexcept {
    if (p && counting) live -= static_cast<long long>(malloc_usable_size(p));
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

namespace qv {
namespace {

/// The most that was allocated at once during `read`, beyond what was allocated before it.
long long peakGrowth(const std::function<void()>& read) {
    live = 0;
    peak = 0;
    counting = true;
    read();
    counting = false;
    return peak;
}

constexpr std::size_t LineEnds = std::size_t(1) << 20;

std::vector<std::uint8_t> padded(const std::string& fixture) {
    std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath(fixture));
    bytes.resize(bytes.size() + LineEnds, '\n');
    return bytes;
}

// Every reader of another program's or instrument's file, given a real-looking file followed by a
// mebibyte of line ends: it converts what it converted without them, and while it does, it holds at
// most three times the file's size beside the file's bytes (four with them, the bound the program
// keeps for any file).
TEST(ImportMemory, LineEndsAfterAFileTakeNoMemoryPerLine) {
    using Import = std::function<ImportResult(std::span<const std::uint8_t>, const std::string&)>;
    struct Case {
        const char* fixture;
        Import import;
    };
    test::ScriptedUi ui;
    const Case cases[] = {
        {"syscal_windows.csv", [&](auto b, auto& n) { return ImportSyscal(b, n, ui); }},
        {"syscal_blanks.txt", [&](auto b, auto& n) { return ImportSyscal(b, n, ui); }},
        {"abem_small.txt", [&](auto b, auto& n) { return ImportAbem(b, n, ui); }},
        {"agi_line_ip.stg", [&](auto b, auto& n) { return ImportAgi(b, n, std::nullopt, ui); }},
        {"ertlab_words.data", [&](auto b, auto& n) { return ImportErtlab(b, n, ui); }},
        {"gdd_lines.gdd", [&](auto b, auto& n) { return ImportGdd(b, n, ui); }},
        {"geosoft_pldp.dat", [&](auto b, auto& n) { return ImportGeosoft(b, n, ui); }},
        {"gf_survey.3dm", [&](auto b, auto& n) { return ImportGfInstruments(b, n, ui); }},
        {"lgm_small.tx0", [&](auto b, auto& n) { return ImportLgm(b, n); }},
        {"res2dinv_multiwindow.dat", [&](auto b, auto& n) { return ImportRes2dinv(b, n); }},
        {"res3dinv_general.dat", [&](auto b, auto& n) { return ImportRes3dinv(b, n, ui); }},
        {"skala_survey.csv", [&](auto b, auto& n) { return ImportSkala(b, n, ui); }},
        {"smartem_a.ip", [&](auto b, auto& n) { return ImportSmartem({{b, n}}, ui); }},
        {"line.urf", [&](auto b, auto& n) { return ImportUrf(b, n, std::nullopt, ui); }},
    };
    for (const Case& c : cases) {
        const std::string name = c.fixture;
        const std::vector<std::uint8_t> plain = test::fileBytes(test::fixturePath(name));
        const ImportResult expected = c.import(plain, name);
        ASSERT_TRUE(expected.converted()) << name << ": " << expected.error;
        const std::vector<std::uint8_t> bytes = padded(name);
        ImportResult r;
        const long long grown = peakGrowth([&] { r = c.import(bytes, name); });
        ASSERT_TRUE(r.converted()) << name << ": " << r.error;
        EXPECT_EQ(r.records, expected.records) << name;
        EXPECT_EQ(r.text, expected.text) << name;
        EXPECT_LE(grown, 3 * static_cast<long long>(bytes.size())) << name << " holds " << grown << " bytes";
    }
}

// The table import keeps the cells of the lines that hold any, never a line's worth of anything else.
TEST(ImportMemory, TableOfLineEndsTakesNoMemoryPerLine) {
    for (const char* fixture : {"table_signed.txt", "skala_survey.csv"}) {
        const std::vector<std::uint8_t> bytes = padded(fixture);
        const bool delimited = std::string_view(fixture).ends_with(".csv");
        TableLoad load;
        const long long grown = peakGrowth(
            [&] { load = delimited ? LoadDelimitedTable(bytes, fixture) : LoadTextTable(bytes, fixture); });
        ASSERT_TRUE(load.loaded()) << load.error;
        EXPECT_LE(grown, 3 * static_cast<long long>(bytes.size())) << fixture << " holds " << grown << " bytes";
    }
}

// The text reader reads the file whole and keeps the rows of the survey, and nothing a line.
TEST(ImportMemory, TextDataFileOfLineEndsTakesNoMemoryPerLine) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qv_import_memory_" + std::to_string(::getpid()) + ".w3d"))
                                 .string();
    {
        std::vector<std::uint8_t> bytes = test::fileBytes(std::string(QV_SOURCE_DIR) + "/examples/blocks3d.w3d");
        bytes.resize(bytes.size() + LineEnds, '\n');
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    const auto size = static_cast<long long>(std::filesystem::file_size(path));
    test::QuietReaderUi ui;
    SurveyState survey;
    MeshState mesh;
    TextReadResult r;
    const long long grown = peakGrowth([&] { r = ReadTextData({path}, {}, ui, survey, mesh); });
    std::filesystem::remove(path);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_GT(survey.RawRows.size(), 100u);
    EXPECT_LE(grown, 4 * size) << "holds " << grown << " bytes";
}

// A file of dense readings ("a b c d v", 10 bytes a reading) within the size bound may hold more
// readings than the memory takes: 27 million under the 256 MB bound, 31 GB in rows of every slot.
// The reader counts the rows before it makes one and refuses more than a survey holds, naming the
// count and the bound, with little beside the file's bytes; the readings of a large survey it
// keeps in rows of the slots their file fills.
TEST(ImportMemory, DenseReadingsAreCountedBeforeTheirRowsAreMade) {
    const std::uint64_t memory = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
    if (SurveyReadingLimit(memory) < MaxSurveyReadings) GTEST_SKIP() << "a computer of too little memory";
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("qv_import_memory_dense_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        std::vector<std::size_t> readings; ///< of each file, read together as "Collect survey"
        const char* refusal;               ///< null: the survey is read
    };
    const Case cases[] = {
        {"a large survey", {100000}, nullptr},
        {"one reading past the bound", {MaxSurveyReadings + 1},
         "Cannot open file dense0.w3d: it holds 1000001 readings, and a survey holds at most 1000000, the most an "
         "inversion can take."},
        {"a second file past the bound", {2, MaxSurveyReadings - 1},
         "Cannot open file dense1.w3d: with the files before it the survey would hold 1000001 readings, and a survey "
         "holds at most 1000000, the most an inversion can take."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> files;
        long long largest = 0;
        for (std::size_t readings : c.readings) {
            files.push_back((dir / ("dense" + std::to_string(files.size()) + ".w3d")).string());
            const std::string text = denseReadingsText(readings);
            std::ofstream(files.back(), std::ios::binary) << text;
            largest = std::max(largest, static_cast<long long>(text.size()));
        }
        test::QuietReaderUi ui;
        SurveyState survey;
        MeshState mesh;
        TextReadResult r;
        const long long grown = peakGrowth([&] { r = ReadTextData(files, {}, ui, survey, mesh); });
        if (c.refusal) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.error, c.refusal);
            EXPECT_TRUE(survey.RawRows.empty());
            // The bytes of the file being read and the lines of the one before: no row of the refused file.
            EXPECT_LE(grown, largest + (1 << 20)) << "holds " << grown << " bytes";
        } else {
            ASSERT_TRUE(r.ok) << r.error;
            EXPECT_EQ(survey.RawRows.size(), c.readings[0]);
            // A row of every slot takes 800 bytes; the slots of a/b/c/d/v and the base weights, under 200.
            const long long perReading = grown / static_cast<long long>(c.readings[0]);
            EXPECT_LE(perReading, 300) << "holds " << grown << " bytes";
        }
    }
    std::filesystem::remove_all(dir);
}

/// A file of some importer's format: its heading, a data row written `readings` times, and what
/// follows the rows; "{n}" in the heading stands for the count of rows (a format that declares it).
struct ReadingsFile {
    const char* name;
    std::string head, row, tail;
    std::function<ImportResult(std::span<const std::uint8_t>, const std::string&, test::ScriptedUi&)> import;

    std::vector<std::uint8_t> bytes(std::size_t readings) const {
        std::string text = head;
        if (const std::size_t at = text.find("{n}"); at != std::string::npos) text.replace(at, 3, std::to_string(readings));
        text.reserve(text.size() + readings * row.size() + tail.size());
        for (std::size_t k = 0; k < readings; ++k) text += row;
        text += tail;
        return {text.begin(), text.end()};
    }
};

/// Every importer, with a file of its format whose every data row is one reading (the same one:
/// an importer converts what a row says, whatever the rows beside it say).
std::vector<ReadingsFile> readingsFiles(bool tables) {
    using B = std::span<const std::uint8_t>;
    using Ui = test::ScriptedUi;
    std::vector<ReadingsFile> files = {
        {"survey.csv", "El-array,xA(m),xB(m),xM(m),xN(m),Rho (Ohm.m),Dev.,M (mV/V),VMN (mV),IAB (mA)\r\n",
         "Mixed,0.00,1.00,2.00,3.00,45.5,0.5,12.0,250.0,100.0\r\n", "",
         [](B b, const std::string& n, Ui& ui) { return ImportSyscal(b, n, ui); }},
        {"survey.txt", "A(x)\tA(y)\tB(x)\tB(y)\tM(x)\tM(y)\tN(x)\tN(y)\tNote\tR(Ohm)\tVar(%)\t\t\t\t\t\t\n",
         "0\t0\t3\t0\t1\t0\t2\t0\t\t1.5\t2\t\t\t\t\t\t\n", "Log: measurement done\n",
         [](B b, const std::string& n, Ui& ui) { return ImportAbem(b, n, ui); }},
        {"survey.stg", "Advanced Geosciences, Inc. SuperSting R8-IP. Type: 2D\r\nFirmware Records: 4\r\nUnit: meter\r\n",
         "1,USER  ,20200302,09:23:18,5.0,3,81,87.0,S2D, 0, 0, 3, 0, 1, 0, 2, 0\r\n", "",
         [](B b, const std::string& n, Ui& ui) { return ImportAgi(b, n, std::nullopt, ui); }},
        {"survey.data",
         "#elec_start\n! cable id x(m) y(m) z(m)\nc1 1 0 0 0\nc1 2 1 0 0\nc1 3 2 0 0\nc1 4 3 0 0\n#elec_end\n"
         "#data_start\n! id cable_a elec_a cable_b elec_b cable_m elec_m cable_n elec_n v/i(ohm)\n",
         "1 c1 1 c1 4 c1 2 c1 3 12.5\n", "#data_end\n",
         [](B b, const std::string& n, Ui& ui) { return ImportErtlab(b, n, ui); }},
        {"survey.gdd", "Tx1\tTx2\tRx1\tRx2\tLineTx\tLineRx\tVp\tIn\tErrVp\n", "0\t30\t10\t20\t1\t1\t50\t100\t0.5\n",
         "Tx1\tTx2\tRx1\tRx2\tLineTx\tLineRx\tVp\tIn\tErrVp\n",
         [](B b, const std::string& n, Ui& ui) { return ImportGdd(b, n, ui); }},
        {"survey.dat", "/ dipole-dipole\nLINE C1X C1Y C2X C2Y P1X P1Y P2X P2Y VP I\n",
         "L100 0 0 30 0 10 0 20 0 150.5 250\n", "",
         [](B b, const std::string& n, Ui& ui) { return ImportGeosoft(b, n, ui); }},
        {"survey.3dm", "GF Instruments ARES\nDistance X: 10 m\nA B M N V [mV] I [mA] AppRes\n", "1 4 2 3 100 50 12.3\n",
         "", [](B b, const std::string& n, Ui& ui) { return ImportGfInstruments(b, n, ui); }},
        {"survey.tx0",
         "* Electrode [  1] x y z (m) =  0.000  0.000  0.000\n* Electrode [  2] x y z (m) =  1.000  0.000  0.000\n"
         "* Electrode [  3] x y z (m) =  2.000  0.000  0.000\n* Electrode [  4] x y z (m) =  3.000  0.000  0.000\n"
         "* Data ****\n* num    A    B    M    N        I         U     dU\n*   mA   mV   %\n",
         "    1    1    4    2    3  11.0000  23.00000   0.01\n", "* end of the data\n",
         [](B b, const std::string& n, Ui&) { return ImportLgm(b, n); }},
        {"line.dat", "Wenner line\n1.0\n1\n{n}\n0\n0\n", "2.0 1.0 100.0\n", "0\n0\n0\n0\n",
         [](B b, const std::string& n, Ui&) { return ImportRes2dinv(b, n); }},
        {"block.dat", "General array\n5\n4\n2.0\n2.0\n11\nType of measurement (0=app. resistivity,1=resistance)\n1\n",
         "4 0 0 2 0 0 2 2 2 1.5\n", "0\n0\n0\n0\n",
         [](B b, const std::string& n, Ui& ui) { return ImportRes3dinv(b, n, ui); }},
        {"survey_skala.csv", "A,B,M,N,I,U,Q\n", "0,3,1,2,100,50,2\n", "",
         [](B b, const std::string& n, Ui& ui) { return ImportSkala(b, n, ui); }},
        {"survey.ip",
         "Smartem24 IP data\nTimesStart = 10, 30 ms\nTimesEnd = 30, 70\nconfig = dipole_dipole\n"
         "c1e c1n c1z c2e c2n c2z p1e p1n p1z p2e p2n p2z vp curr m ch1 ch2\n",
         "0 0 100 30 0 100 10 0 100 20 0 101 50 2 12.5 10 20\n", "",
         [](B b, const std::string& n, Ui& ui) { return ImportSmartem({{b, n}}, ui); }},
        {"line.urf", ":Geometry\n1,0,0,0\n2,2.5,0,0\n3,5,0,0\n4,7.5,0,0\n:Measurement\n", "1,2,3,4,12.5,100,2,5.5\n",
         "", [](B b, const std::string& n, Ui& ui) { return ImportUrf(b, n, std::nullopt, ui); }},
    };
    if (tables) {
        using enum TableRole;
        auto table = [](TableLoad load, const std::string& n, Ui& ui) {
            if (!load.loaded()) return refuseImport(n, load.error);
            TableImportChoice choice;
            choice.roles = {C1x, C2x, P1x, P2x, Res};
            return WriteTableDataFile(load.table, choice, n, ui);
        };
        files.push_back({"table.txt", "A B M N R(V/I)\n", "0 3 1 2 0.75\n", "",
                         [table](B b, const std::string& n, Ui& ui) { return table(LoadTextTable(b, n), n, ui); }});
        files.push_back({"table.csv", "A;B;M;N;R\n", "0;3;1;2;0.75\n", "",
                         [table](B b, const std::string& n, Ui& ui) { return table(LoadDelimitedTable(b, n), n, ui); }});
    }
    return files;
}

// A file of one reading more than a survey holds is refused by every importer, naming the file, its
// readings and the bound, before its readings are made and before any question is put: converted
// in full, a 400 MiB Syscal file took 14 s and 1.7 GB before its converted copy was refused under
// that copy's name. The table import is left out here: a table of a million readings holds more
// than the million cells a table is read up to. One case an importer: each walks a million lines.
class ImporterAtTheReadingBound : public ::testing::TestWithParam<ReadingsFile> {};

TEST_P(ImporterAtTheReadingBound, CountsTheReadingsBeforeItMakesThem) {
    if (SurveyReadingLimit(static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE)) <
        MaxSurveyReadings)
        GTEST_SKIP() << "a computer of too little memory";
    const ReadingsFile& f = GetParam();
    const std::vector<std::uint8_t> bytes = f.bytes(MaxSurveyReadings + 1);
    test::ScriptedUi ui;
    ImportResult r;
    const long long grown = peakGrowth([&] { r = f.import(bytes, f.name, ui); });
    EXPECT_EQ(r.error, std::string("Cannot import ") + f.name +
                           ": it holds 1000001 readings, and a survey holds at most 1000000, the most an inversion "
                           "can take.");
    EXPECT_TRUE(r.text.empty());
    EXPECT_TRUE(ui.questions.empty()) << ui.questions.front();
    // The lines are found again from every 64th line's start: 16 bytes of the file's 60 million
    // for each 64 lines, where a reading's row takes a hundred bytes or more.
    EXPECT_LE(grown, 1 << 20) << "holds " << grown << " bytes";
}

INSTANTIATE_TEST_SUITE_P(EveryImporter, ImporterAtTheReadingBound, ::testing::ValuesIn(readingsFiles(false)),
                         [](const ::testing::TestParamInfo<ReadingsFile>& info) {
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// The bound the memory of a small computer sets: a file of as many readings as it allows is read,
// through its converted copy as the open reads it; one more, or one more in a second file read
// with it, is refused naming the file, the readings and the bound.
TEST(ImportMemory, EveryImporterTakesAFileAtTheReadingBound) {
    constexpr std::size_t Bound = 40;
    const MachineMemoryOverride smallComputer(Bound * SurveyBytesPerReading);
    ASSERT_EQ(surveyReadingBound(), Bound);
    const std::string beyond = ": it holds 41 readings, and the memory of this computer (0.0 GB) holds a survey of at "
                               "most 40.";
    for (const ReadingsFile& f : readingsFiles(true)) {
        SCOPED_TRACE(f.name);
        test::ScriptedUi ui;
        const ImportResult atBound = f.import(f.bytes(Bound), f.name, ui);
        ASSERT_TRUE(atBound.converted()) << atBound.error;
        EXPECT_EQ(atBound.records, static_cast<int>(Bound));
        const test::ReadBack read = test::readBack(atBound.text, "tmp.w3d", true);
        ASSERT_TRUE(read.read.ok) << read.read.error;
        EXPECT_EQ(read.survey.RawRows.size(), Bound);

        test::ScriptedUi quiet;
        const ImportResult past = f.import(f.bytes(Bound + 1), f.name, quiet);
        EXPECT_EQ(past.error, "Cannot import " + std::string(f.name) + beyond);
        EXPECT_TRUE(quiet.questions.empty());
    }
    // Smartem24 files are converted together: the file that takes the survey past the bound is named.
    const std::vector<ReadingsFile> files = readingsFiles(false);
    const auto smartem = std::find_if(files.begin(), files.end(), [](const ReadingsFile& f) {
        return std::string_view(f.name) == "survey.ip";
    });
    ASSERT_NE(smartem, files.end());
    const std::vector<std::uint8_t> first = smartem->bytes(Bound / 2), second = smartem->bytes(Bound / 2 + 1);
    test::ScriptedUi ui;
    EXPECT_EQ(ImportSmartem({{first, "day1.ip"}, {second, "day2.ip"}}, ui).error,
              "Cannot import day2.ip: with the files before it the survey would hold 41 readings, and the memory of "
              "this computer (0.0 GB) holds a survey of at most 40.");
    EXPECT_TRUE(ui.questions.empty());
}

// A topography file beside an AGI or URF file (".trn") is read up to the size of a data file, a
// gigabyte, and its points were converted one by one without a bound: fifty million short lines
// made a converted file of gigabytes and a topography no mesh takes. Each reader counts the points
// of its topography file as it takes them before it makes one, and refuses more than a topography
// file of the mesh window holds in the program's own lines (64 MiB of 72-byte lines: 932,067
// points), naming the data file, its topography file, the points and the bound. Lines that are no
// points (too few numbers) do not count.
TEST(ImportMemory, TopographyBesideADataFileIsCountedBeforeItsPointsAreMade) {
    using Import = std::function<ImportResult(std::span<const std::uint8_t>, const std::string&,
                                              std::span<const std::uint8_t>, test::ScriptedUi&)>;
    struct Reader {
        const char* name;    ///< the data file, of readingsFiles
        const char* point;   ///< a line the reader takes for a point
        const char* noPoint; ///< a line of too few numbers
        const char* heading; ///< the converted file's line before the points
        Import import;
    };
    const Reader readers[] = {
        {"survey.stg", "10,20,30\n", "10,20\n", "topo",
         [](auto b, auto& n, auto t, auto& ui) { return ImportAgi(b, n, t, ui); }},
        {"line.urf", "10 30\n", "10\n", "topo^", [](auto b, auto& n, auto t, auto& ui) { return ImportUrf(b, n, t, ui); }},
    };
    struct Topography {
        const char* name;
        std::size_t points;
        std::size_t noPoints; ///< lines of no point before the points
        const char* refusal;  ///< null: converted with every point
    };
    const Topography topographies[] = {
        {"as many points as the bound after lines of none", MaxTopographyPoints, 1000, nullptr},
        {"one point past the bound", MaxTopographyPoints + 1, 0,
         "its topography file %s holds 932068 points, and a topography takes at most 932067."},
    };
    const std::vector<ReadingsFile> files = readingsFiles(false);
    for (const Reader& reader : readers) {
        const auto file = std::find_if(files.begin(), files.end(), [&](const ReadingsFile& f) {
            return std::string_view(f.name) == reader.name;
        });
        ASSERT_NE(file, files.end());
        const std::vector<std::uint8_t> data = file->bytes(2);
        const std::string trnName = std::filesystem::path(reader.name).replace_extension(".trn").string();
        for (const Topography& t : topographies) {
            SCOPED_TRACE(std::string(reader.name) + ": " + t.name);
            std::string text;
            for (std::size_t k = 0; k < t.noPoints; ++k) text += reader.noPoint;
            text.reserve(text.size() + t.points * std::strlen(reader.point));
            for (std::size_t k = 0; k < t.points; ++k) text += reader.point;
            const std::vector<std::uint8_t> trn(text.begin(), text.end());
            text.clear();
            test::ScriptedUi ui;
            ImportResult r;
            const long long grown = peakGrowth([&] { r = reader.import(data, reader.name, trn, ui); });
            if (t.refusal) {
                std::string refusal = t.refusal;
                refusal.replace(refusal.find("%s"), 2, trnName);
                EXPECT_EQ(r.error, "Cannot import " + std::string(reader.name) + ": " + refusal);
                EXPECT_TRUE(r.text.empty());
                // The lines are found again from every 64th line's start: 16 bytes of the file's 6
                // million for each 64 lines, where a point converted takes some 70 bytes.
                EXPECT_LE(grown, 1 << 20) << "holds " << grown << " bytes";
                continue;
            }
            ASSERT_TRUE(r.converted()) << r.error;
            const std::string heading = "\r\n" + std::string(reader.heading) + "\r\n";
            const std::size_t at = r.text.find(heading);
            ASSERT_NE(at, std::string::npos);
            const auto lines = std::count(r.text.begin() + static_cast<std::ptrdiff_t>(at + heading.size()),
                                          r.text.end(), '\n');
            EXPECT_EQ(static_cast<std::size_t>(lines), t.points);
        }
    }
}

// The bound of the readings comes down on a computer whose memory would not hold a survey of the
// most an inversion takes, and stays where the memory cannot be told.
TEST(ImportMemory, ReadingBoundFollowsASmallMemory) {
    const std::uint64_t full = MaxSurveyReadings * SurveyBytesPerReading;
    EXPECT_EQ(SurveyReadingLimit(0), MaxSurveyReadings);
    EXPECT_EQ(SurveyReadingLimit(std::uint64_t(64) << 30), MaxSurveyReadings);
    EXPECT_EQ(SurveyReadingLimit(full), MaxSurveyReadings);
    EXPECT_EQ(SurveyReadingLimit(full - 1), MaxSurveyReadings - 1);
    EXPECT_EQ(SurveyReadingLimit(std::uint64_t(1) << 30), (std::uint64_t(1) << 30) / SurveyBytesPerReading);
}

} // namespace
} // namespace qv
