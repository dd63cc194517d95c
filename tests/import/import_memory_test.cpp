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

#include <gtest/gtest.h>

#include <malloc.h>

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

} // namespace
} // namespace qv
