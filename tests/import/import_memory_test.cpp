// Guards the memory an import or an open takes for a file that is mostly line ends: a reader that
// keeps a list of every line, or sets aside room for a row per line, takes many times the file's
// size (a list of a file of line ends took 16 to 40 bytes a byte). Every allocation of the test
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

#include <atomic>
#include <cstdlib>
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
