// Guards the ABEM Terrameter reader: the real exports read back with the record counts, positions,
// resistances, IP values and channel times worked out by hand from the files; tab fields kept in
// their columns when a field is empty; the instrument's log lines skipped and rows short of a field
// named; the column and window rules; and the refusals.
#include "import/abem_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::linesOf;
using test::readBack;

constexpr double Tol = 1e-9;

/// The import with the signs of negative resistances kept (the question answered No).
ImportResult importText(const std::string& text) {
    test::ScriptedUi ui;
    return ImportAbem(bytesOf(text), "survey.txt", ui);
}

ImportResult importFile(const std::string& path) {
    test::ScriptedUi ui;
    return ImportAbem(test::fileBytes(path), path, ui);
}

TEST(AbemImporter, RealExports) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        int records, skipped;
        std::size_t channels;
        double a, b, m, n, resistance;
    };
    const Case cases[] = {
        {"abem_ls_txt/Project2_G7_ABMN_1.txt", 27, 7, 20, 0, 54, 24, 30, 0.235072},
        // Every Rho-a of the file is positive: nothing is asked, and its first R, -0.00501331, comes in
        // as its magnitude.
        {"abem_ls_txt/Project2_DDN6_R_S_1.txt", 134, -1, 0, NoValue, NoValue, NoValue, NoValue, 0.00501331},
        {"abem_ls_txt/Test1.txt", 1862, -1, 0, NoValue, NoValue, NoValue, NoValue, NoValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::realPath(c.file);
        const ImportResult r = importFile(path);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, c.records);
        if (c.skipped >= 0) {
            EXPECT_EQ(r.skippedLines, c.skipped);
        }
        const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.survey.RawRows.size(), static_cast<std::size_t>(c.records));
        EXPECT_EQ(back.survey.Channels.size(), c.channels);
        const arofdoubleM& row = back.row(0);
        if (c.a != NoValue) {
            EXPECT_EQ(row[rawcol::A], c.a);
            EXPECT_EQ(row[rawcol::B], c.b);
            EXPECT_EQ(row[rawcol::M], c.m);
            EXPECT_EQ(row[rawcol::N], c.n);
        }
        if (c.resistance != NoValue) {
            EXPECT_NEAR(row[rawcol::Res], c.resistance, Tol);
        }
    }
}

TEST(AbemImporter, RealIpWindowsAndTimes) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("abem_ls_txt/Project2_G7_ABMN_1.txt");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    // The delay 0.01 s, then 20 widths: the first window is centred at 0.015 s, the last at 1.725 s.
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_TRUE(lines[0].starts_with("time_#chann "));
    const arofdoubleM times = entriesOf(lines[0].substr(12));
    ASSERT_EQ(times.size(), 20u);
    EXPECT_NEAR(times.front(), 0.015, Tol);
    EXPECT_NEAR(times.back(), 1.725, Tol);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    ASSERT_EQ(back.survey.Channels.size(), 20u);
    // Each channel keeps its window from the file's own list: the delay, then the widths in s.
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    const std::string text(bytes.begin(), bytes.end());
    const std::size_t at = text.find("IP_WindowSecList:");
    ASSERT_NE(at, std::string::npos);
    const arofdoubleM list = entriesOf(text.substr(at + 17, text.find_first_of("\r\n", at) - at - 17));
    ASSERT_EQ(list.size(), 21u);
    double start = list[0];
    for (std::size_t k = 0; k < 20; ++k) {
        EXPECT_NEAR(back.survey.Channels[k].width, list[k + 1], 1e-15) << k;
        EXPECT_NEAR(back.survey.Channels[k].value - back.survey.Channels[k].width / 2.0, start, Tol) << k;
        start += list[k + 1];
    }
    // "IP #3(mV/V)" of the first row is 10.0650083699876 mV/V: 1.006501 per cent, all its digits kept.
    EXPECT_NEAR(back.row(0)[rawcol::Channel0 + 2 * 2], 1.00650083699876, 1e-13);
}

TEST(AbemImporter, RealResistivityOnlyExportHasNoChannelLine) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("abem_ls_txt/Project2_DDN6_R_S_1.txt");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_FALSE(r.text.starts_with("time_#chann")) << "the timing line belongs to IP columns";
}

TEST(AbemImporter, RealThreeDimensionalPositions) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("abem_ls_txt/Test1.txt");
    const ImportResult r = importFile(path);
    ASSERT_TRUE(r.converted()) << r.error;
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    const arofdoubleM& row = back.row(0);
    EXPECT_EQ(row[rawcol::A + rawcol::Y], 19.5);
    EXPECT_EQ(row[rawcol::B + rawcol::Y], 28.5);
    EXPECT_EQ(row[rawcol::M + rawcol::Y], 25.5);
    EXPECT_EQ(row[rawcol::N + rawcol::Y], 26.5);
}

/// A header and rows of 17 tab-separated fields: A(x) B(x) M(x) N(x), then `extra` named columns
/// padded with empty "Note" fields.
std::string table(const std::string& timing, const std::vector<std::string>& names,
                  const std::vector<std::vector<std::string>>& rows) {
    auto line = [](const std::vector<std::string>& fields) {
        std::string l;
        for (std::size_t k = 0; k < fields.size(); ++k) l += (k ? "\t" : "") + fields[k];
        for (std::size_t k = fields.size(); k < 17; ++k) l += "\t";
        return l + "\r\n";
    };
    std::string text = "Project name: test\r\n" + timing + line(names);
    for (const auto& r : rows) text += line(r);
    return text;
}

TEST(AbemImporter, ColumnsWindowsAndWeights) {
    const std::string text = table("\t- IP_WindowSecList: 0.01 0.02 0.04\r\n",
                                   {"A(x)", "B(x)", "M(x)", "N(x)", "R(Ohm)", "Var(%)", "App R(Ohm-m)", "IP #2(mV/V)",
                                    "IP #1(mV/V)"},
                                   {{"0", "3", "1", "2", "1.5", "2", "9", "7", "25"},
                                    {"1", "4", "2", "3", "0", "", "9", "8", "26"},
                                    {"2", "5", "3", "4", "2.5", "0.5", "9", "", "27"}});
    const ImportResult r = importText(text);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    // The resistance of 0 is no reading: left out, and the note names its line.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(r.notes.at(0), "1 reading has no value and is left out: the resistance \"R(Ohm)\" is 0 on line 5.");
    // The window list 0.01, 0.02, 0.04: delay 0.01, windows centred at 0.02 and 0.05 s, their
    // widths on the next line.
    const arofdoubleM times = entriesOf(lines[0].substr(12));
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], 0.02, Tol);
    EXPECT_NEAR(times[1], 0.05, Tol);
    EXPECT_EQ(entriesOf(lines[1].substr(12)), (arofdoubleM{0.02, 0.04}));
    // "App R" is no resistance; IP columns in window order, each keyword with a blank either side.
    EXPECT_EQ(lines[2], " c1 c2 p1 p2 res weight  ipi1  ipi2 ");
    const arofdoubleM first = entriesOf(lines[3]);
    ASSERT_EQ(first.size(), 8u);
    EXPECT_EQ(first[4], 1.5);
    EXPECT_NEAR(first[5], DatumWeightFromError(0, 2, 1.5, 2), Tol);
    EXPECT_NEAR(first[6], 2.5, Tol) << "window 1: 25 mV/V is 2.5 per cent";
    EXPECT_NEAR(first[7], 0.7, Tol);
    EXPECT_EQ(entriesOf(lines[4])[7], NoValue) << "an empty IP field keeps its column and gives no value";
    const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.Channels.size(), 2u);
}

TEST(AbemImporter, RowsOfTheLogAreSkippedAndShortRowsNamed) {
    std::string text = table("", {"A(x)", "B(x)", "M(x)", "N(x)", "R(Ohm)"},
                             {{"0", "3", "1", "2", "1.5"}, {"1", "4", "2", "3", "2.5"}, {"x", "y", "z", "w", "v"},
                              {"2", "5", "3", "4", "-"}});
    text += "0\t3\t1\t2\t1.5\t\t\t\t\t\t\t\t\t\t\t\r\n"; // 16 fields
    text += "Log: measurement done\r\n";
    const ImportResult r = importText(text);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.skippedLines, 1) << "the row whose positions are no numbers";
    // A measurement whose resistance is no number is a reading without a value, and a row short of
    // a field (the instrument ends its rows with a tab) could be read with its fields in the wrong
    // columns: both are left out, named.
    EXPECT_EQ(r.leftOutReadings, 2);
    EXPECT_EQ(r.notes, (std::vector<std::string>{"1 reading has no value and is left out: the resistance \"R(Ohm)\" "
                                                 "is not a number on line 6 (\"-\").",
                                                 "1 reading is left out: its row does not hold the 16 fields of its "
                                                 "heading on line 7 (\"0\\t3\\t1\\t2\\t1.5\")."}));
    EXPECT_FALSE(r.text.starts_with("time_#chann"));
}

/// The "R(Ohm)" field of every measurement row of an export, read here apart from the reader: the
/// rows after the line of column names that hold 17 fields or more and whose A(x) and resistance
/// are numbers.
arofdoubleM fileColumn(const std::string& text, const std::string& column = "R(Ohm)") {
    arofdoubleM out;
    int ax = -1, res = -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.ends_with('\r')) line.pop_back();
        std::vector<std::string> f;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            f.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        if (ax < 0) {
            for (int k = 0; k < static_cast<int>(f.size()); ++k) {
                if (f[k] == "A(x)") ax = k;
                if (f[k] == column) res = k;
            }
            continue;
        }
        auto number = [&](int k, double& v) {
            char* end = nullptr;
            v = std::strtod(f[k].c_str(), &end);
            return !f[k].empty() && *end == '\0';
        };
        double a = 0, r = 0;
        if (f.size() >= 17 && number(ax, a) && res >= 0 && number(res, r)) out.push_back(r);
    }
    return out;
}

TEST(AbemImporter, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: every resistance read back
    // against the file's own R(Ohm) field, signed ("sres") when the user keeps the signs and as its
    // magnitude when the user asks for that; the question and the note count the readings of
    // negative apparent resistivity, a negative R with a negative geometric factor being none.
    struct Case {
        std::string name, text;
        int negative; ///< counted by hand (the hand-made table), or -1: the file's own Rho-a column
    };
    std::vector<Case> cases{
        {"hand-made", table("", {"A(x)", "B(x)", "M(x)", "N(x)", "R(Ohm)"},
                            {{"0", "3", "1", "2", "-1.5"}, {"1", "4", "2", "3", "2.25"}, {"2", "5", "3", "4", "-0.125"},
                             {"3", "6", "4", "5", "0"}}),
         // Each row A x, B x + 3, M x + 1, N x + 2: 1/AM - 1/AN - 1/BM + 1/BN = 1 > 0, so a negative
         // R is a negative apparent resistivity.
         2}};
    if (test::realDataPresent()) {
        for (const char* file : {"abem_ls_txt/Project2_DDN6_R_S_1.txt", "abem_ls_txt/Test1.txt",
                                 "abem_ls_txt/Project2_G7_ABMN_1.txt"}) {
            const std::vector<std::uint8_t> bytes = test::fileBytes(test::realPath(file));
            cases.push_back({file, std::string(bytes.begin(), bytes.end()), -1});
        }
    }
    for (Case& c : cases) {
        const arofdoubleM truth = fileColumn(c.text);
        const int readings = static_cast<int>(std::count_if(truth.begin(), truth.end(), [](double v) { return v != 0.0; }));
        if (c.negative < 0) {
            const arofdoubleM rho = fileColumn(c.text, "Rho-a(Ohm-m)");
            ASSERT_EQ(rho.size(), truth.size()) << c.name;
            c.negative = static_cast<int>(std::count_if(rho.begin(), rho.end(), [](double v) { return v < 0.0; }));
        }
        for (const bool absolute : {false, true}) {
            SCOPED_TRACE(c.name + (absolute ? ", absolute values" : ", signs kept"));
            test::ScriptedUi ui;
            ui.answers = {absolute};
            const ImportResult r = ImportAbem(bytesOf(c.text), c.name, ui);
            ASSERT_TRUE(r.converted()) << r.error;
            test::expectSignQuestion(ui, r, c.negative, readings, absolute);
            const bool signs = c.negative > 0 && !absolute;
            const std::vector<std::string> lines = linesOf(r.text);
            const auto header = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with(" c1 "); });
            ASSERT_NE(header, lines.end());
            EXPECT_NE(header->find(signs ? " sres " : " res "), std::string::npos) << *header;
            const test::ReadBack back = readBack(r.text, "tmp.w3d", true);
            ASSERT_TRUE(back.read.ok) << back.read.error;
            EXPECT_EQ(back.survey.SignedDataAllowed, signs);
            // A resistance of 0 is no reading: left out.
            arofdoubleM kept;
            std::copy_if(truth.begin(), truth.end(), std::back_inserter(kept), [](double v) { return v != 0.0; });
            ASSERT_EQ(back.survey.RawRows.size(), kept.size());
            EXPECT_EQ(r.leftOutReadings, static_cast<int>(truth.size() - kept.size()));
            int wrong = 0;
            for (std::size_t k = 0; k < kept.size(); ++k) {
                const double expected = signs ? kept[k] : std::fabs(kept[k]);
                const double got = back.row(k)[rawcol::Res];
                if (std::fabs(got - expected) > 1e-12 * std::fabs(expected) && ++wrong <= 3)
                    ADD_FAILURE() << "row " << k + 1 << ": " << got << ", the file has " << kept[k];
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

TEST(AbemImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no column header", "Project name: x\r\n1\t2\t3\r\n", "no line of column names"},
        {"no resistance", table("", {"A(x)", "B(x)", "M(x)", "N(x)", "App R(Ohm-m)"}, {{"0", "3", "1", "2", "1"}}),
         "R(Ohm)"},
        {"no N(x)", table("", {"A(x)", "B(x)", "M(x)", "R(Ohm)"}, {{"0", "3", "1", "2"}}), "n(x)"},
        {"one row", table("", {"A(x)", "B(x)", "M(x)", "N(x)", "R(Ohm)"}, {{"0", "3", "1", "2", "1"}}), "data"},
        {"cut in its last row",
         table("", {"A(x)", "B(x)", "M(x)", "N(x)", "R(Ohm)"}, {{"0", "3", "1", "2", "1"}, {"0", "3", "1", "2", "1"}}) +
             "0\t3\t1",
         "cut"},
        {"NUL", std::string("A(x)\0", 5), "NUL"},
    };
    for (const Case& c : cases) test::expectRefusal(importText(c.text), "survey.txt", c.reason, c.what);
}

} // namespace
} // namespace qv
