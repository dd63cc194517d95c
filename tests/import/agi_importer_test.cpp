// Guards the AGI SuperSting reader: the real ".stg" files read back with the record counts named
// in their own headers, the electrodes and the resistances of their first and last records; the
// 2-D and 3-D layouts, the IP block's windows, the ".trn" topography, and the records that are
// skipped or refused.
#include "import/agi_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;

constexpr double Tol = 1e-9;

/// Field `column` of every USER record of a ".stg" file, read here apart from the importer (4: V/I,
/// 7: the instrument's apparent resistivity).
arofdoubleM fileField(const std::string& path, std::size_t column = 4) {
    arofdoubleM out;
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    const std::vector<std::string> lines = linesOf(std::string(bytes.begin(), bytes.end()));
    for (std::size_t k = 3; k < lines.size(); ++k) {
        std::vector<std::string> fields;
        std::string field;
        for (char ch : lines[k] + ",") {
            if (ch != ',') {
                field += ch;
                continue;
            }
            fields.push_back(field);
            field.clear();
        }
        if (fields.size() > column && fields[1].find("USER") != std::string::npos) out.push_back(std::stod(fields[column]));
    }
    return out;
}

TEST(AgiImporter, RealFilesKeepTheSignOfEveryResistanceUnlessTheUserDropsIt) {
    // Guards against turning the instrument's negative readings positive without a word: the
    // resistances read back against the file's own column, signed ("sres") when the user keeps the
    // signs, absolute with a note counting the negative ones when the user asks for that.
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        int records;          ///< as the file's "Records:" line says
        std::size_t electrodes;
    };
    const Case cases[] = {
        {"supersting_stg/sting_3D_noIP.stg", 5784, 112},
        {"supersting_stg/sting_2D_noIP.stg", 712, 32},
    };
    for (const Case& c : cases) {
        const std::string path = test::realPath(c.file);
        const arofdoubleM truth = fileField(path);
        ASSERT_EQ(truth.size(), static_cast<std::size_t>(c.records)) << c.file;
        // Counted in the instrument's own apparent resistivities: most negative V/I of the 3-D file
        // (2797) belong to readings of a negative geometric factor.
        const arofdoubleM rho = fileField(path, 7);
        ASSERT_EQ(rho.size(), truth.size()) << c.file;
        const auto negative = std::count_if(rho.begin(), rho.end(), [](double v) { return v < 0.0; });
        ASSERT_GT(negative, 0) << c.file;
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(std::string(c.file) + (absolute ? ", absolute values" : ", signs kept"));
            test::ScriptedUi ui;
            ui.answers = {absolute};
            const ImportResult r = ImportAgi(test::fileBytes(path), path, std::nullopt, ui);
            ASSERT_TRUE(r.converted()) << r.error;
            // The question counts the readings and says what No does; the note says which was done.
            EXPECT_EQ(ui.questions, std::vector<std::string>{std::to_string(negative) + " of " + std::to_string(c.records) +
                                                             " readings have a negative apparent resistivity. Use "
                                                             "absolute values? (No keeps the signs.)"});
            EXPECT_EQ(r.records, c.records);
            EXPECT_EQ(r.skippedLines, 0);
            EXPECT_EQ(linesOf(r.text)[0], std::string(" c1 c2 p1 p2  c1y c2y p1y p2y  c1z c2z p1z p2z ") +
                                              (absolute ? " res " : " sres "));
            ASSERT_EQ(r.notes.size(), 1u);
            const std::string counted = std::to_string(negative) + " of the " + std::to_string(c.records) + " readings";
            EXPECT_EQ(r.notes[0], absolute ? counted + " had a negative apparent resistivity; the readings are imported "
                                                       "as absolute values, as asked."
                                           : counted + " have a negative apparent resistivity; their signs are kept.");
            const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
            ASSERT_TRUE(back.read.ok) << back.read.error;
            EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
            ASSERT_EQ(back.survey.RawRows.size(), static_cast<std::size_t>(c.records));
            EXPECT_TRUE(back.survey.Channels.empty());
            int wrong = 0;
            for (std::size_t k = 0; k < truth.size(); ++k) {
                const double expected = absolute ? std::fabs(truth[k]) : truth[k];
                if (std::fabs(back.row(k)[rawcol::Res] - expected) > Tol && ++wrong <= 3) {
                    ADD_FAILURE() << "record " << k + 1 << ": " << back.row(k)[rawcol::Res] << ", the file has " << truth[k];
                }
            }
            EXPECT_EQ(wrong, 0);
            EXPECT_EQ(test::electrodeCount(back.survey), c.electrodes);
        }
    }
}

TEST(AgiImporter, RealThreeDimensionalPositions) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("supersting_stg/sting_3D_noIP.stg");
    test::ScriptedUi ui;
    const ImportResult r = ImportAgi(test::fileBytes(path), path, std::nullopt, ui);
    ASSERT_TRUE(r.converted()) << r.error;
    // A at (0, 0, 0), N at (1.5, 0, 0): x, y, z of each electrode from its three fields.
    const arofdoubleM first = entriesOf(linesOf(r.text)[1]);
    ASSERT_EQ(first.size(), 13u);
    EXPECT_EQ((arofdoubleM{first[0], first[4], first[8]}), (arofdoubleM{0, 0, 0}));
    EXPECT_EQ((arofdoubleM{first[3], first[7], first[11]}), (arofdoubleM{1.5, 0, 0}));
}

/// A record: resistance, then the coordinates as given, then `tail` fields.
std::string record(int n, const char* kind, double resistance, const std::vector<double>& coordinates,
                   const std::string& tail = "") {
    std::string l = std::to_string(n) + "," + kind + "  ,20200302,09:23:18," + std::to_string(resistance) + ",3,81,87.0,S3D";
    for (double c : coordinates) l += ", " + std::to_string(c);
    return l + tail;
}

std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int k = 0; k < times; ++k) out += text;
    return out;
}

std::string header(const char* type) {
    return joinLines({std::string("Advanced Geosciences, Inc. SuperSting R8-IP. Type: ") + type, "Firmware Records: 3",
                      "Unit: meter"});
}

TEST(AgiImporter, TwoDimensionalLayoutWithIp) {
    // 2-D: x and z of A, B, M, N in fields 9 .. 16; the IP block "IP:" at field 17, a window of
    // 1000 ms, and three numbers from field 22 on: four channels, values from field 20.
    const std::string ip = ",IP:,1000,0,0.1,0.2,0.3,0.4,0.5";
    const std::string text =
        header("2D") + joinLines({record(1, "USER", 5.0, {0, 0, 3, 0, 1, -0.5, 2, 0}, ip),
                                  record(2, "USER", 6.0, {1, 0, 4, 0, 2, 0, 3, 0}, ip),
                                  record(3, "BATT", 7.0, {1, 0, 4, 0, 2, 0, 3, 0}, ip)});
    test::ScriptedUi ui;
    const ImportResult r = ImportAgi(bytesOf(text), "line.stg", std::nullopt, ui);
    EXPECT_TRUE(ui.questions.empty()) << "no negative resistance: no question";
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2) << "a record whose field 1 is not USER is skipped";
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 11), "#chan_time ");
    const arofdoubleM times = entriesOf(lines[0].substr(11));
    EXPECT_EQ(times, (arofdoubleM{0.5, 1.5, 2.5, 3.5}));
    EXPECT_EQ(lines[1].substr(0, 12), "#chan_width ");
    EXPECT_EQ(lines[2], " c1 c2 p1 p2  c1z c2z p1z p2z  res ipi1 ipi2 ipi3 ipi4 ");
    // Values divided by the width in seconds, times 100.
    test::expectEntries(lines[3], {0, 3, 1, 2, 0, 0, -0.5, 0, 5, 10, 20, 30, 40});
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    ASSERT_EQ(back.survey.Channels.size(), 4u);
    // Back-to-back windows of the record's 1000 ms from time 0.
    for (std::size_t k = 0; k < 4; ++k) {
        EXPECT_EQ(back.survey.Channels[k].width, 1.0) << k;
        EXPECT_EQ(back.survey.Channels[k].value - back.survey.Channels[k].width / 2.0, double(k)) << k;
    }
}

TEST(AgiImporter, SurveyType) {
    struct Case {
        const char* type;
        bool threeD;
    };
    for (const Case& c : {Case{"3D", true}, Case{"2D", false}, Case{"unknown", true}}) {
        SCOPED_TRACE(c.type);
        const std::vector<double> xyz(12, 1.0), xz(8, 1.0);
        const std::string text = header(c.type) + joinLines({record(1, "USER", 5.0, c.threeD ? xyz : xz),
                                                             record(2, "USER", 5.0, c.threeD ? xyz : xz)});
        test::ScriptedUi ui;
        const ImportResult r = ImportAgi(bytesOf(text), "s.stg", std::nullopt, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(linesOf(r.text)[0].find("c1y") != std::string::npos, c.threeD);
    }
}

TEST(AgiImporter, Topography) {
    const std::string data = header("3D") + joinLines({record(1, "USER", 5.0, std::vector<double>(12, 1.0)),
                                                       record(2, "USER", 5.0, std::vector<double>(12, 2.0))});
    struct Case {
        const char* what;
        std::string trn;
        std::size_t points;
        const char* note = nullptr; ///< of the points left out
    };
    const Case cases[] = {
        {"four points", joinLines({"0,0,10", "1,0,11", "2 0 12", "3,0,13"}), 0},
        {"five points", joinLines({"0,0,10", "1,0,11", "2 0 12", "3,0,13", "4,0,14"}), 5},
        {"lines of two and four numbers left out", joinLines({"0,0,10", "1,0", "2,0,12,1", "x,y,z", "3,0,13",
                                                              "4,0,14", "5,0,15", "6,0,16"}),
         5,
         "2 topography points of s.trn are left out: its row does not hold the 3 fields of the list's lines on lines "
         "2 (\"1,0\") and 3 (\"2,0,12,1\")."},
        // Read by its numbers, "20,20,abc,7" was the point (20, 20, 7).
        {"a word among the numbers", joinLines({"0,0,10", "1,0,11", "2,0,12", "3,0,13", "4,0,14", "20,20,abc,7", "5,abc,15"}),
         5,
         "2 topography points of s.trn are left out: its row does not hold the 3 fields of the list's lines on line 6 "
         "(\"20,20,abc,7\"); the y is not a number on line 7 (\"abc\")."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint8_t> trn = bytesOf(c.trn);
        test::ScriptedUi ui;
        const ImportResult r = ImportAgi(bytesOf(data), "s.stg", std::span<const std::uint8_t>(trn), ui);
        ASSERT_TRUE(r.converted()) << r.error;
        const std::vector<std::string> lines = linesOf(r.text);
        const auto topo = std::find(lines.begin(), lines.end(), "topo");
        EXPECT_EQ(topo == lines.end() ? 0u : static_cast<std::size_t>(lines.end() - topo - 1), c.points);
        if (c.points == 0) {
            EXPECT_EQ(r.notes.size(), 1u) << "the points left out are named";
        }
        if (c.note) {
            EXPECT_EQ(r.notes, std::vector<std::string>{c.note});
        }
        if (c.points > 0) {
            const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
            ASSERT_TRUE(back.read.ok) << back.read.error;
        }
    }
}

TEST(AgiImporter, ShortRecordsAndRefusals) {
    // A record with fewer fields than most of the file's (the 3-D layout's 21) is short of a
    // field: left out, named.
    const std::string text = header("3D") + joinLines({record(1, "USER", 5.0, std::vector<double>(12, 1.0)),
                                                       record(2, "USER", 5.0, std::vector<double>(5, 1.0)),
                                                       record(3, "USER", 6.0, std::vector<double>(12, 2.0))});
    test::ScriptedUi ui;
    const ImportResult r = ImportAgi(bytesOf(text), "s.stg", std::nullopt, ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.skippedLines, 0);
    EXPECT_TRUE(r.notes.at(0).starts_with(
        "1 reading is left out: its row does not hold the 21 fields of most of the file's records on line 5 (\"2,USER"))
        << r.notes.at(0);

    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no records", header("3D"), "data rows"},
        {"only records of other kinds", header("3D") + joinLines({record(1, "BATT", 5, std::vector<double>(12, 1.0))}),
         "data rows"},
        {"one record, its reading negative",
         header("3D") + joinLines({record(1, "USER", -5, std::vector<double>(12, 1.0))}), "data rows"},
        {"cut in its last record",
         header("3D") + joinLines({record(1, "USER", 5, std::vector<double>(12, 1.0)),
                                   record(2, "USER", 5, std::vector<double>(12, 1.0))}) +
             record(3, "USER", 5, std::vector<double>(6, 1.0)),
         "cut"},
        // The IP layout comes from the fourth line, here no record: its 41 windows are held by none.
        {"more IP windows than any record holds",
         header("2D") + joinLines({record(1, "BATT", 5, std::vector<double>(8, 1.0), ",IP:,1000" + repeated(",0", 43)),
                                   record(2, "USER", 5, std::vector<double>(8, 1.0), ",IP:,1000,0,1,2,3"),
                                   record(3, "USER", 6, std::vector<double>(8, 2.0), ",IP:,1000,0,1,2,3")}),
         "names 41 IP windows, more than any of its records holds"},
    };
    for (const Case& c : cases) {
        test::ScriptedUi refusedUi;
        test::expectRefusal(ImportAgi(bytesOf(c.text), "s.stg", std::nullopt, refusedUi), "s.stg", c.reason, c.what);
        EXPECT_TRUE(refusedUi.questions.empty()) << c.what << ": a refused file asks nothing";
    }
}

/// The address space the process holds now, in bytes.
std::size_t addressSpace() {
    std::ifstream statm("/proc/self/statm");
    std::size_t pages = 0;
    statm >> pages;
    return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

/// Imports `text` as "windows.stg" with the address space allowed to grow by 256 MB only, writes
/// the refusal to standard error and ends the process: 0 when the file was refused, 1 when not.
[[noreturn]] void importWithLittleMemory(const std::string& text) {
    const rlim_t cap = addressSpace() + (rlim_t(256) << 20);
    const rlimit limit{cap, cap};
    ::setrlimit(RLIMIT_AS, &limit);
    test::ScriptedUi ui;
    const ImportResult r = ImportAgi(bytesOf(text), "windows.stg", std::nullopt, ui);
    std::fprintf(stderr, "%s\n", r.error.c_str());
    std::exit(r.converted() ? 1 : 0);
}

// Guards against the window count of the fourth line, times the lines of the file (empty ones
// too), sizing the rows before a record is read: 300 KB of one record with 100,000 IP windows and
// 100,000 empty lines asked for 80 GB and ended the program. The file is read in a process whose
// address space may grow by 256 MB only, so that a size the file does not back fails on any
// machine, whatever its memory and overcommit.
TEST(AgiImporterDeathTest, WindowCountOfOneRecordSizesNothingElse) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string text = "Type: 2D\r\n\r\n\r\n1,USER,0,0,5.0,3,81,87.0,S2D,0,0,3,0,1,0,2,0,IP:,1000" +
                             repeated(",0", 100000) + ",*\n" + std::string(100000, '\n');
    EXPECT_EXIT(importWithLittleMemory(text), ::testing::ExitedWithCode(0),
                "Cannot import windows.stg: it holds fewer than two usable data rows");
}

} // namespace
} // namespace qv
