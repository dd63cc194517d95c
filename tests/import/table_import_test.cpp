// Guards the table import: the text and delimited loaders, the roles, the data lines, the IP
// units and windows, the remote marks and the topography of the converted table, worked out by
// hand; the resistances with their signs or as their magnitudes as the user asks; a real Syscal
// export read as a table; and the refusals.
#include "import/table_import.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;
using R = TableRole;

TableImportChoice roles(std::vector<TableRole> r) {
    TableImportChoice c;
    c.roles = std::move(r);
    return c;
}

/// The conversion with the signs of negative resistances kept (the sign question answered No).
ImportResult convert(const TextTable& table, const TableImportChoice& choice) {
    test::ScriptedUi ui;
    return WriteTableDataFile(table, choice, "/data/survey.csv", ui);
}

const TextTable Wenner = {{"A", "B", "M", "N", "rho"}, {"0", "3", "1", "2", "57.5"}, {"1", "4", "2", "3", "54"},
                          {"2", "5", "3", "4", "50"}};

TEST(TableImport, ElectrodesAndApparentResistivity) {
    const ImportResult r = convert(Wenner, roles({R::C1x, R::C2x, R::P1x, R::P2x, R::RoA}));
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 4u) << "the heading line is no data; no topography";
    EXPECT_EQ(lines[0], "c1x c2x p1x p2x ro_a ");
    EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{0, 3, 1, 2, 57.5}));
    const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.RawRows.size(), 3u);
}

TEST(TableImport, CellsAreNumbersOrMissing) {
    // An empty cell and a word are missing values, and a coordinate of "*" (the text data format's
    // mark of an electrode at infinity); the columns after them stay in place. Lines without a
    // value or without a potential electrode give no datum; a datum's line without a value is
    // named, where a line without a potential electrode is passed over.
    const TextTable t = {{"a", "b", "m", "n", "line", "res"}, {"0", "*", "1", "2", "L1", "5"}, {"1", "4", "2", "3", "7", "x"},
                         {"2", "5", "3"}, {"3", "*", "*", "5", "", "6"}, {"3", "6", "*", "*", "8", "6"}};
    const ImportResult r = convert(t, roles({R::C1x, R::C2x, R::P1x, R::P2x, R::Line, R::Res}));
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.skippedLines, 1);
    ASSERT_FALSE(r.notes.empty());
    EXPECT_NE(r.notes[0].find("2 readings have no value and are left out: the resistance is not a number on lines 3 "
                              "(\"x\") and 4."),
              std::string::npos)
        << r.notes[0];
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 3u);
    // The second datum has A at 3 and N at 5 alone: its factor is -1/AN, so its V/I of 6 is a
    // negative apparent resistivity, and the unanswered question keeps the signs.
    EXPECT_EQ(lines[0], "prof c1x c2x p1x p2x sres ");
    EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{NoValue, 0, NoValue, 1, 2, 5}));
    EXPECT_EQ(entriesOf(lines[2]), (arofdoubleM{NoValue, 3, NoValue, NoValue, 5, 6}));
}

TEST(TableImport, FirstAndLastLinesAndRemoteElectrodes) {
    TableImportChoice c = roles({R::C1x, R::C2x, R::P1x, R::P2x, R::RoA});
    c.firstLine = 3;
    c.lastLine = 4;
    c.remote = {false, true, false, false};
    const ImportResult r = convert(Wenner, c);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "c1x *c2x p1x p2x ro_a ");
    EXPECT_EQ(entriesOf(lines[1])[0], 1);
    // A last line of -1 is the table's last line; a first line of -1 its first, the heading,
    // which gives no datum.
    c.firstLine = -1;
    c.lastLine = -1;
    const ImportResult all = convert(Wenner, c);
    EXPECT_EQ(all.records, 3);
    EXPECT_EQ(all.skippedLines, 1);
    // A remote P1 and P2 leave no potential electrode in place.
    c.remote = {false, false, true, true};
    EXPECT_NE(convert(Wenner, c).error.find("fewer than two"), std::string::npos);
}

TEST(TableImport, HeightsOfALandSurveyBecomeTopography) {
    // Electrode heights are written as 0 (the electrodes lie on the surface) and the positions
    // farther apart than 0.1 become the topography.
    const TextTable t = {{"a", "b", "m", "n", "za", "zb", "zm", "zn", "rho"},
                         {"0", "3", "1", "2", "10", "13", "11", "12", "50"},
                         {"0.05", "3", "1", "2", "10.5", "13", "11", "*", "60"}};
    TableImportChoice c = roles({R::C1x, R::C2x, R::P1x, R::P2x, R::C1z, R::C2z, R::P1z, R::P2z, R::RoA});
    c.firstLine = 1 + 1;
    for (const TableSurveyKind kind : {TableSurveyKind::Land, TableSurveyKind::Underwater}) {
        c.kind = kind;
        const ImportResult r = convert(t, c);
        ASSERT_TRUE(r.converted()) << r.error;
        const std::vector<std::string> lines = linesOf(r.text);
        ASSERT_EQ(lines.size(), 8u);
        EXPECT_EQ(lines[0], "c1x c2x p1x p2x c1z c2z p1z p2z ro_a ");
        EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{0, 3, 1, 2, 0, 0, 0, 0, 50}));
        EXPECT_EQ(entriesOf(lines[2]), (arofdoubleM{0.05, 3, 1, 2, 0, 0, 0, 0, 60}));
        EXPECT_EQ(lines[3], "topo");
        // A at 0.05 lies within 0.1 of A at 0: one point for both; no N without its height.
        EXPECT_EQ(entriesOf(lines[4]), (arofdoubleM{0, 0, 10}));
        EXPECT_EQ(entriesOf(lines[7]), (arofdoubleM{2, 0, 12}));
        const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
    }
}

TEST(TableImport, BuriedElectrodesOfCrossBoreholes) {
    const TextTable t = {{"a", "b", "m", "n", "za", "zm", "rho"}, {"0", "30", "0", "30", "-12", "2", "50"},
                         {"0", "30", "0", "30", "-14", "3", "50"}};
    TableImportChoice c = roles({R::C1x, R::C2x, R::P1x, R::P2x, R::C1z, R::P1z, R::RoA});
    c.kind = TableSurveyKind::CrossBoreholes;
    const ImportResult r = convert(t, c);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{0, 30, 0, 30, -12, 0, 50}));
    // Only the heights above 0 are topography: one point (0, 0, 2), then (0, 0, 3) at the same
    // place is not kept, so there is no block of two points.
    EXPECT_EQ(lines.size(), 3u);
}

TEST(TableImport, IpUnitsAndWindows) {
    struct Case {
        TableIpUnit unit;
        double value, percent;
    };
    const Case cases[] = {
        {TableIpUnit::Percent, 2.5, 2.5},
        {TableIpUnit::MilliVoltPerVolt, 25, 2.5},
        {TableIpUnit::Degree, 1, -100 * std::tan(std::numbers::pi / 180)},
        {TableIpUnit::Milliradian, 17.4533, -100 * std::tan(0.0174533)},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(tableIpPercent(c.value, c.unit), c.percent);
    EXPECT_NEAR(tableIpPercent(1, TableIpUnit::Degree), -1.7455, 1e-4);

    // IP1, IP2 and IPN at columns 7, 9 and 13: windows at 7, 9, 11 and 13.
    TextTable t = {{"a", "b", "m", "n", "rho", "eta", "w1", "x", "w2", "x", "w3", "x", "w4"},
                   {"0", "3", "1", "2", "50", "25", "10", "0", "20", "0", "", "0", "40"},
                   {"1", "4", "2", "3", "50", "25", "10", "0", "20", "0", "30", "0", "40"}};
    std::vector<TableRole> r(13, R::None);
    r[0] = R::C1x, r[1] = R::C2x, r[2] = R::P1x, r[3] = R::P2x, r[4] = R::RoA, r[5] = R::Ip;
    r[6] = R::Ip1, r[8] = R::Ip2, r[12] = R::IpN;
    const ImportResult out = convert(t, roles(r));
    ASSERT_TRUE(out.converted()) << out.error;
    const std::vector<std::string> lines = linesOf(out.text);
    EXPECT_EQ(lines[0], "time_#chann\t1 2 3 4 ");
    EXPECT_EQ(lines[1], "c1x c2x p1x p2x ro_a eta_a IPI1 IPI2 IPI3 IPI4 ");
    EXPECT_EQ(entriesOf(lines[2]), (arofdoubleM{0, 3, 1, 2, 50, 2.5, 1, 2, NoValue, 4}));
    const test::ReadBack back = readBack(out.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.Channels.size(), 4u);
}

TEST(TableImport, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: the res column of the fixture
    // read back against the file's own fifth field, signed ("sres") when the user keeps the signs
    // and as magnitudes when the user asks for that; the question and the note count the negative
    // ones.
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("table_signed.txt"));
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    arofdoubleM truth;
    for (std::size_t k = 1; k < fileLines.size(); ++k) truth.push_back(entriesOf(fileLines[k])[4]);
    ASSERT_EQ(truth.size(), 4u);
    const TableLoad load = LoadTextTable(bytes, "table_signed.txt");
    ASSERT_TRUE(load.loaded()) << load.error;
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        test::ScriptedUi ui;
        ui.answers = {absolute};
        const ImportResult r = WriteTableDataFile(load.table, roles({R::C1x, R::C2x, R::P1x, R::P2x, R::Res}), "table_signed.txt", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, 2, 4, absolute);
        EXPECT_EQ(linesOf(r.text)[0], absolute ? "c1x c2x p1x p2x res " : "c1x c2x p1x p2x sres ");
        const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
        ASSERT_EQ(back.survey.RawRows.size(), truth.size());
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_EQ(back.row(k)[rawcol::Res], absolute ? std::fabs(truth[k]) : truth[k]) << k;
    }
}

TEST(TableImport, TextAndDelimitedLoaders) {
    struct Case {
        const char* what;
        bool delimited;
        std::string text;
        TextTable table;
    };
    const Case cases[] = {
        {"blanks and tabs; empty lines left out; commas no separators", false, "a b\tc\r\n\r\n1,5 2\r\n",
         {{"a", "b", "c"}, {"1,5", "2"}}},
        {"commas, empty fields kept", true, "a,b,,c\r\n1,,2,3\r\n", {{"a", "b", "", "c"}, {"1", "", "2", "3"}}},
        {"semicolons outnumber the commas", true, "a;b;c,d\r\n1,5;2;3\r\n", {{"a", "b", "c,d"}, {"1,5", "2", "3"}}},
        {"quoted fields", true, "\"x, y\",\"say \"\"hi\"\"\"\r\n1,2\r\n", {{"x, y", "say \"hi\""}, {"1", "2"}}},
        {"tabs", true, "a\tb\r\n\r\n1\t\r\n", {{"a", "b"}, {"1", ""}}},
        {"bars", true, "a|b|c\r\n", {{"a", "b", "c"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TableLoad load = c.delimited ? LoadDelimitedTable(bytesOf(c.text), "t.csv") : LoadTextTable(bytesOf(c.text), "t.txt");
        ASSERT_TRUE(load.loaded()) << load.error;
        EXPECT_EQ(load.table, c.table);
    }
}

TEST(TableImport, RealSyscalExportAsATable) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("syscal/syscal-new-format.csv");
    const TableLoad load = LoadDelimitedTable(test::fileBytes(path), path);
    ASSERT_TRUE(load.loaded()) << load.error;
    const ImportResult r = convert(load.table, roles({R::None, R::C1x, R::C2x, R::P1x, R::P2x, R::RoA}));
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 142);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    ASSERT_EQ(back.survey.RawRows.size(), 142u);
    EXPECT_EQ(back.row(0)[rawcol::A], 0.75);
    EXPECT_EQ(back.row(0)[rawcol::Roa], 57.55);
}

// A coordinate of "nan" or "inf" was read as a missing value: the reading became a pole reading
// with its electrode at infinity, without a word (the ERTLab importer refused the same value). The
// user's remote mark stays the table's only electrode at infinity.
TEST(TableImport, CoordinatesThatAreNotNumbersAreRefusedNamingTheLine) {
    const std::vector<TableRole> electrodes = {R::C1x, R::C2x, R::P1x, R::P2x, R::C1y, R::RoA};
    struct Case {
        const char* what;
        TextTable table;
        const char* message; // empty: converted
    };
    const TextTable heading = {{"a", "b", "m", "n", "ay", "rho"}, {"0", "3", "1", "2", "0", "57.5"}};
    auto with = [&](std::vector<std::string> row) {
        TextTable t = heading;
        t.push_back(std::move(row));
        return t;
    };
    const Case cases[] = {
        {"nan", with({"nan", "4", "2", "3", "0", "54"}), "line 3 gives electrode C1 the x \"nan\", which is not a number"},
        {"inf", with({"1", "inf", "2", "3", "0", "54"}), "line 3 gives electrode C2 the x \"inf\""},
        {"negative infinity", with({"1", "4", "-INF", "3", "0", "54"}), "electrode P1 the x \"-INF\""},
        {"beyond the double range", with({"1", "4", "2", "1e400", "0", "54"}), "electrode P2 the x \"1e400\""},
        // The check read up to the comma where the value was read with it as the point.
        {"a decimal comma beyond the range", with({"1", "4", "2", "1,5e999", "0", "54"}),
         "Cannot import survey.csv: line 3 gives electrode P2 the x \"1,5e999\", which is not a number."},
        {"a decimal comma below minus the range", with({"1", "4", "-1,5e999", "3", "0", "54"}),
         "line 3 gives electrode P1 the x \"-1,5e999\", which is not a number"},
        {"a decimal comma below the range reads as 0", with({"1", "4", "1,5e-999", "3", "0", "54"}), ""},
        {"y", with({"1", "4", "2", "3", "NaN", "54"}), "electrode C1 the y \"NaN\""},
        // A word or an empty cell was a missing value: C2 at infinity, where the table says
        // nothing of the kind. The remote mark and "*" are the table's electrode at infinity.
        {"a word", with({"1", "x", "2", "3", "0", "54"}), "line 3 gives electrode C2 the x \"x\", which is not a number"},
        {"an empty cell", with({"1", "4", "2", "", "0", "54"}), "line 3 gives electrode P2 no x (its field is empty)"},
        {"an empty y", with({"1", "4", "2", "3", "", "54"}), "line 3 gives electrode C1 no y (its field is empty)"},
        {"a star", with({"1", "*", "2", "3", "0", "54"}), ""},
    };
    for (const Case& c : cases) {
        const ImportResult r = convert(c.table, roles(electrodes));
        EXPECT_EQ(r.converted(), *c.message == '\0') << c.what << ": " << r.error;
        if (*c.message != '\0') {
            EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
        }
    }
    // A remote electrode's column is not read.
    TableImportChoice remote = roles(electrodes);
    remote.remote[1] = true;
    EXPECT_TRUE(convert(with({"1", "inf", "2", "3", "0", "54"}), remote).converted());

    const std::string name = "table_nan_coordinate.txt";
    const TableLoad load = LoadTextTable(test::fileBytes(test::fixturePath(name)), name);
    ASSERT_TRUE(load.loaded()) << load.error;
    const ImportResult r = convert(load.table, roles({R::C1x, R::C2x, R::P1x, R::P2x, R::Res}));
    EXPECT_FALSE(r.converted());
    EXPECT_NE(r.error.find("line 4 gives electrode C1 the x \"nan\""), std::string::npos) << r.error;

    const std::string comma = "table_decimal_comma_1e999.txt";
    const TableLoad commaLoad = LoadTextTable(test::fileBytes(test::fixturePath(comma)), comma);
    ASSERT_TRUE(commaLoad.loaded()) << commaLoad.error;
    test::ScriptedUi ui;
    EXPECT_EQ(WriteTableDataFile(commaLoad.table, roles({R::C1x, R::C2x, R::P1x, R::P2x, R::Res}),
                                 test::fixturePath(comma), ui)
                  .error,
              "Cannot import table_decimal_comma_1e999.txt: line 3 gives electrode P1 the x \"1,5e999\", which is "
              "not a number.");
}

TEST(TableImport, Refusals) {
    const std::vector<TableRole> electrodes = {R::C1x, R::C2x, R::P1x, R::P2x, R::RoA};
    TableImportChoice backwards = roles(electrodes);
    backwards.firstLine = 4;
    backwards.lastLine = 3;
    struct Case {
        const char* what;
        TextTable table;
        TableImportChoice choice;
        const char* reason;
    };
    const Case cases[] = {
        {"no ro_a or res column", Wenner, roles({R::C1x, R::C2x, R::P1x, R::P2x, R::Ip}), "no column is ro_a or res"},
        {"no potential electrode column", Wenner, roles({R::C1x, R::C2x, R::None, R::None, R::RoA}), "no column is P1x or P2x"},
        {"an empty table", {}, roles(electrodes), "empty"},
        {"the first line after the last", Wenner, backwards, "first data line (4) stands after its last (3)"},
        {"one data line", {{"a"}, {"1", "2", "3", "4", "5"}}, roles(electrodes), "fewer than two"},
    };
    for (const Case& c : cases) {
        const ImportResult r = convert(c.table, c.choice);
        EXPECT_FALSE(r.converted()) << c.what;
        EXPECT_TRUE(r.text.empty()) << c.what;
        EXPECT_NE(r.error.find("Cannot import survey.csv: "), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << c.what << ": " << r.error;
    }

    const std::string wide(MaxTableCells / 2 + 1, 'x');
    std::string big;
    for (int k = 0; k < 3; ++k) big += std::string(MaxTableCells / 2, ',') + "\n";
    const struct {
        const char* what;
        TableLoad load;
        const char* reason;
    } loads[] = {
        {"only empty lines", LoadTextTable(bytesOf("\r\n  \r\n"), "/data/t.txt"), "no table"},
        {"NUL", LoadDelimitedTable(bytesOf(std::string("a,b\0", 4)), "/data/t.csv"), "NUL"},
        {"over a million cells", LoadDelimitedTable(bytesOf(big), "/data/t.csv"), "more than 1000000 cells"},
    };
    for (const auto& l : loads) {
        EXPECT_FALSE(l.load.loaded()) << l.what;
        EXPECT_TRUE(l.load.table.empty()) << l.what;
        EXPECT_NE(l.load.error.find("t."), std::string::npos) << l.what;
        EXPECT_NE(l.load.error.find(l.reason), std::string::npos) << l.what << ": " << l.load.error;
    }
}

} // namespace
} // namespace qv
