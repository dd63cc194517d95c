// Guards the Res3dinv importer on files composed by hand: the row layout of every array type, the
// IP kinds and weights, topography as a grid of elevations and as a list, point electrodes, the
// nonuniform grid as the electrode block, the questions it asks, the start of the data, and the
// files it refuses.
#include "import/res3dinv_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::linesOf;
using test::ScriptedUi;

constexpr double NV = NoValue;

/// A file whose header lines after the title are `header`, then `data` and `tail`.
std::string res3dinvFile(std::initializer_list<std::string_view> header, const std::vector<std::string>& data,
                         std::initializer_list<std::string_view> tail = {"0"}) {
    std::string text = "test grid\r\n";
    for (std::string_view l : header) text.append(l).append("\r\n");
    for (const std::string& l : data) text += l + "\r\n";
    for (std::string_view l : tail) text.append(l).append("\r\n");
    return text;
}

/// `count` pole-pole lines "x y x+1 y value" with the values 100, 101, ...
std::vector<std::string> polePoleLines(int count, const std::string& extra = "") {
    std::vector<std::string> out;
    for (int k = 0; k < count; ++k)
        out.push_back(std::to_string(k % 4) + " " + std::to_string(k / 4) + " " + std::to_string(k % 4 + 1) + " " +
                      std::to_string(k / 4) + " " + std::to_string(100 + k) + extra);
    return out;
}

std::string textOf(const char* fixture) {
    const std::vector<std::uint8_t> b = test::fileBytes(test::fixturePath(fixture));
    return std::string(b.begin(), b.end());
}

ImportResult importFixture(const char* name, ScriptedUi& ui) {
    const std::string path = test::fixturePath(name);
    return ImportRes3dinv(test::fileBytes(path), path, ui);
}

TEST(Res3dinvImporter, GridTopographyAndChargeability) {
    ScriptedUi ui;
    const ImportResult r = importFixture("res3dinv_grid_topography.dat", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(r.records, 18);
    EXPECT_EQ(r.skippedLines, 0);
    EXPECT_EQ(r.leftOutReadings, 1) << "the line without its IP value";
    const test::ReadBack back = test::readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    // The eleventh row: 15 mV/V.
    EXPECT_EQ(back.row(10)[rawcol::Ip], 1.5);
    EXPECT_EQ(back.row(10)[rawcol::Roa], 125.0);
    // Elevations of a 4 x 2 grid of spacing 1 from the smallest data coordinates (10, 20).
    ASSERT_EQ(back.mesh.TopoPoints.size(), 8u);
    for (int q = 0; q < 8; ++q) {
        EXPECT_EQ(back.mesh.TopoPoints[q].x, 10.0 + q % 4) << q;
        EXPECT_EQ(back.mesh.TopoPoints[q].y, 20.0 + q / 4) << q;
        EXPECT_EQ(back.mesh.TopoPoints[q].z, 100.0 + q) << q;
    }
}

TEST(Res3dinvImporter, GeneralArrayWithErrorsAndPhase) {
    for (const bool negative : {true, false}) {
        ScriptedUi ui;
        ui.answers = {negative};
        const ImportResult r = importFixture("res3dinv_general.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        // No resistance of the file is negative, but one reading's apparent resistivity is: the
        // in-line row C1 0, C2 2, P1 4, P2 6 has the factor 1/4 - 1/6 - 1/2 + 1/4 < 0 against its
        // V/I of 1.25 (the squares' factor, 1 - 2/2.83, and those of the pole rows are positive).
        // The sign question, unanswered, keeps the signs.
        EXPECT_EQ(ui.questions, (std::vector<std::string>{Res3dinvPhaseQuestion, test::signQuestion(1, 19)}));
        EXPECT_EQ(r.records, 19);
        // A line without the IP error the header gives every line, and one of five electrodes, are
        // left out, named.
        EXPECT_EQ(r.leftOutReadings, 2);
        EXPECT_NE(std::find(r.notes.begin(), r.notes.end(),
                            "2 readings are left out: its row does not hold the 11 fields of its array type and the "
                            "file's header on line 33 (\"3 2 0 4 2 6 4 0.8 1 -11\"); its number of electrodes is not 2, "
                            "3 or 4 on line 35 (\"5\")."),
                  r.notes.end())
            << ::testing::PrintToString(r.notes);
        const auto lines = linesOf(r.text);
        EXPECT_EQ(lines[0], "c1x c1y c2x c2y p1x p1y p2x p2y sres weight eta_a weightIP ");
        // First row: value 1.5 with 2 %, phase -10 mrad with 5 %.
        const arofdoubleM first = entriesOf(lines[1]);
        EXPECT_NEAR(first[8], 1.5, 1e-15);
        EXPECT_NEAR(first[9], DatumWeightFromError(0, 2, 1.5, 2), 1e-15);
        EXPECT_NEAR(first[10], (negative ? 1.0 : -1.0) * -100.0 * std::tan(-0.01), 1e-12);
        EXPECT_NEAR(first[11], DatumWeightFromError(1, 2, -10, 5), 1e-15);
        // Two electrodes: C1 and P1; three: C1, P1, P2.
        const arofdoubleM two = entriesOf(lines[17]);
        const double twoExpected[] = {0, 0, NV, NV, 4, 4, NV, NV, 12.3};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(two[k], twoExpected[k]) << k;
        const arofdoubleM three = entriesOf(lines[18]);
        const double threeExpected[] = {0, 0, NV, NV, 2, 2, 4, 4, 0.75};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(three[k], threeExpected[k]) << k;
        // The in-line row of four electrodes after them, with its phase and weight.
        const arofdoubleM inLine = entriesOf(lines[19]);
        const double inLineExpected[] = {0, 0, 2, 0, 4, 0, 6, 0, 1.25};
        for (int k = 0; k < 9; ++k) EXPECT_EQ(inLine[k], inLineExpected[k]) << k;
        EXPECT_NEAR(inLine[10], (negative ? 1.0 : -1.0) * -100.0 * std::tan(-0.026), 1e-12);
        EXPECT_NEAR(inLine[11], DatumWeightFromError(1, 2, -26, 5), 1e-15);
        EXPECT_EQ(lines.size(), 1u + 19u + 1u + 6u) << "the header, 19 rows and the topography list";

        const test::ReadBack back = test::readBack(r.text, "tmp.w3d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.mesh.TopoPoints.size(), 6u) << "the topography list";
    }
}

TEST(Res3dinvImporter, BoreholesOnANonuniformGrid) {
    ScriptedUi ui;
    ui.answers = {true, false}; // use the file's grid; signed resistances
    const ImportResult r = importFixture("res3dinv_borehole.dat", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(ui.questions, (std::vector<std::string>{Res3dinvGridQuestion, test::signQuestion(2, 18)}));
    // The line of three electrodes is read by its own count, though the run of the data holds two.
    EXPECT_EQ(r.records, 18);
    EXPECT_EQ(r.skippedLines, 0);
    EXPECT_EQ(r.leftOutReadings, 0);
    const auto lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "electrodes");
    EXPECT_EQ(lines[13], "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z sres eta_a ");

    const test::ReadBack back = test::readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    // The grid: x 0..3 outer, y 0..2 inner, indices from 1.
    ASSERT_EQ(back.survey.LineGeometry.size(), 12u);
    EXPECT_EQ(back.survey.LineGeometry[4], (arofdoubleM{1, 1, 0, 2, 2, 0}));
    // Depths below the surface whatever their sign in the file; metal factor 4 on 0.5.
    const arofdoubleM& row = back.row(0);
    EXPECT_EQ(row[rawcol::A + rawcol::Depth], -1.0);
    EXPECT_EQ(row[rawcol::M + rawcol::Depth], -2.0);
    EXPECT_EQ(row[rawcol::B], NV);
    EXPECT_NEAR(row[rawcol::Ip], 4 * 0.5 / 10000.0, 1e-18);
    EXPECT_TRUE(back.survey.SignedDataAllowed);
    // The point electrodes are the topography.
    ASSERT_EQ(back.mesh.TopoPoints.size(), 5u);
    EXPECT_EQ(back.mesh.TopoPoints[4].z, 99.0);

    // Without the file's grid nothing of it is written; the point electrodes still give topography.
    ScriptedUi no;
    const ImportResult withoutGrid = importFixture("res3dinv_borehole.dat", no);
    ASSERT_TRUE(withoutGrid.converted()) << withoutGrid.error;
    EXPECT_EQ(withoutGrid.text.find("electrodes"), std::string::npos);
    EXPECT_EQ(linesOf(withoutGrid.text)[0].substr(0, 4), "c1x ");
}

TEST(Res3dinvImporter, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: the resistance of every data
    // line of the borehole fixture read back against the line's own value (the eighth number of a
    // line of two electrodes, the eleventh of three), signed ("sres") when the user keeps the signs
    // and as its magnitude when the user asks for that; the question and the note count the
    // negative ones.
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("res3dinv_borehole.dat"));
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    arofdoubleM truth;
    bool data = false;
    for (const std::string& line : fileLines) {
        const arofdoubleM n = entriesOf(line);
        if (line == "mS/m") data = true;
        if (data && n.size() == 9) truth.push_back(n[7]);
        if (data && n.size() == 12) truth.push_back(n[10]);
    }
    ASSERT_EQ(truth.size(), 18u);
    ASSERT_EQ(std::count_if(truth.begin(), truth.end(), [](double v) { return v < 0.0; }), 2);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        ScriptedUi ui;
        ui.answers = {false, absolute}; // not the file's grid; then the signs
        const ImportResult r = ImportRes3dinv(bytes, "res3dinv_borehole.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(ui.questions.front(), Res3dinvGridQuestion);
        test::expectSignQuestion(ui, r, 2, 18, absolute);
        EXPECT_EQ(linesOf(r.text)[0],
                  std::string("c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ") + (absolute ? "res" : "sres") + " eta_a ");
        const test::ReadBack back = test::readBack(r.text, "tmp.w3d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
        ASSERT_EQ(back.survey.RawRows.size(), truth.size());
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_DOUBLE_EQ(back.row(k)[rawcol::Res], absolute ? std::fabs(truth[k]) : truth[k]) << k;
    }
}

TEST(Res3dinvImporter, HeaderNumbersWhereverTheyStand) {
    // 10, 8, 1.0, 2.0 on one line and the array type on the next.
    ScriptedUi ui;
    const ImportResult r = ImportRes3dinv(bytesOf(res3dinvFile({"10 8 1.0 2.0", "2"}, polePoleLines(16))), "a.dat", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(linesOf(r.text)[0], "c1x c1y p1x p1y ro_a ");
    EXPECT_EQ(r.records, 16);
}

TEST(Res3dinvImporter, RowTypes) {
    struct Case {
        int type;
        const char* line; ///< repeated 16 times
        const char* header;
        std::vector<double> entries;
    };
    const Case cases[] = {
        {6, "0 0 1 0 2 0 55", "c1x c1y p1x p1y p2x p2y ro_a ", {0, 0, 1, 0, 2, 0, 55}},
        {10, "0 0 1 0 2 0 55", "c1x c1y p1x p1y p2x p2y ro_a ", {0, 0, 1, 0, 2, 0, 55}},
        {7, "0 0 3 0 1 0 2 0 60", "c1x c1y c2x c2y p1x p1y p2x p2y ro_a ", {0, 0, 3, 0, 1, 0, 2, 0, 60}},
        {11, "2 0 0 5 0 12.3", "c1x c1y c2x c2y p1x p1y p2x p2y ro_a ", {0, 0, NV, NV, 5, 0, NV, NV, 12.3}},
        {13, "4 0 0 1 1 0 2 2 0 -3 3 0 4 -9.5", "c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z res ",
         {0, 0, -1, 1, 0, -2, 2, 0, -3, 3, 0, -4, 9.5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ScriptedUi ui;
        ui.answers = {true};
        const std::string type = std::to_string(c.type);
        const ImportResult r = ImportRes3dinv(
            bytesOf(res3dinvFile({"4", "4", "1", "1", type.c_str()}, std::vector<std::string>(16, c.line))), "a.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        const auto lines = linesOf(r.text);
        EXPECT_EQ(lines[0], c.header);
        EXPECT_EQ(entriesOf(lines[1]), c.entries);
        // Type 13 holds resistances, here negative ones; but the boreholes' factor (depths 1 to 4,
        // the current electrodes mirrored above the surface) is negative, -0.11, so the apparent
        // resistivity is positive and nothing is asked.
        EXPECT_TRUE(ui.questions.empty()) << ui.questions.front();
    }
}

TEST(Res3dinvImporter, IpKindsOfPolePole) {
    struct Case {
        std::initializer_list<std::string_view> block;
        double ip; ///< of the first row, whose value is 100 and IP 5
    };
    const Case cases[] = {
        {{"IP present", "Chargeability", "mV/V"}, 0.5},
        {{"IP present", "Chargeability", "PFE"}, 5},
        {{"IP present", "Metal factor", "x"}, 5 * 100 / 10000.0},
    };
    for (const Case& c : cases) {
        std::vector<std::string_view> header{"4", "4", "1", "1", "2"};
        header.insert(header.end(), c.block.begin(), c.block.end());
        std::string text = "test grid\r\n";
        for (std::string_view l : header) text.append(l).append("\r\n");
        for (const std::string& l : polePoleLines(16, " 5")) text += l + "\r\n";
        text += "0\r\n";
        ScriptedUi ui;
        const ImportResult r = ImportRes3dinv(bytesOf(text), "a.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_NEAR(entriesOf(linesOf(r.text)[1])[5], c.ip, 1e-15) << *(c.block.begin() + 1);
    }
}

TEST(Res3dinvImporter, DataStart) {
    // A line of five numbers before the data, of another count, does not cost the first data line.
    ScriptedUi ui;
    std::vector<std::string> data = polePoleLines(16);
    data.insert(data.begin(), "1 2 3 4 5 6");
    const ImportResult r = ImportRes3dinv(bytesOf(res3dinvFile({"4", "4", "1", "1", "2"}, data)), "a.dat", ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 16);
    EXPECT_EQ(entriesOf(linesOf(r.text)[1])[4], 100.0);

    // Fifteen data lines, or sixteen that end the file, are no data block.
    for (const auto& [lines, tail] : {std::pair{15, true}, std::pair{16, false}}) {
        const std::string text = tail ? res3dinvFile({"4", "4", "1", "1", "2"}, polePoleLines(lines))
                                      : res3dinvFile({"4", "4", "1", "1", "2"}, polePoleLines(lines), {});
        const ImportResult refused = ImportRes3dinv(bytesOf(text), "short.dat", ui);
        EXPECT_FALSE(refused.converted()) << lines;
        EXPECT_NE(refused.error.find("no block of 16 data lines"), std::string::npos) << refused.error;
    }
}

TEST(Res3dinvImporter, ArrayTypeAskedWhenUnreadable) {
    // The type of geometric factor stands among the grid numbers, the array type nowhere.
    const std::string text =
        res3dinvFile({"4", "4", "Type of geometric factor", "x", "3", "1", "1"}, polePoleLines(16));
    ScriptedUi typed;
    typed.inputAnswer = " 2 ";
    const ImportResult r = ImportRes3dinv(bytesOf(text), "a.dat", typed);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(typed.questions, (std::vector<std::string>{Res3dinvArrayTypeCaption}));
    EXPECT_EQ(typed.inputDefault, "3") << "the geometric factor type is the default answer";
    EXPECT_EQ(linesOf(r.text)[0], "c1x c1y p1x p1y ro_a ");

    ScriptedUi words;
    words.inputAnswer = "two";
    const ImportResult notInteger = ImportRes3dinv(bytesOf(text), "a.dat", words);
    EXPECT_NE(notInteger.error.find("\"two\" is not a whole number"), std::string::npos) << notInteger.error;

    ScriptedUi cancelled;
    const ImportResult none = ImportRes3dinv(bytesOf(text), "a.dat", cancelled);
    EXPECT_TRUE(none.cancelled);
    EXPECT_TRUE(none.error.empty() && none.text.empty());
}

// The lists of points took their numbers in order and passed over a word: "2 abc 0 100.5" made a
// point electrode at x 2 and z 100.5, a word among the elevations of a grid moved every later one
// to its neighbour's place, and a word in a grid position moved the positions after it. Each field
// is read in its place: a point whose coordinate is a word is left out, named (a grid's point keeps
// the places of the others); a grid line or position refuses the file, naming its line.
TEST(Res3dinvImporter, ListsOfPointsReadEachFieldInItsPlace) {
    auto edited = [](const char* fixture, std::size_t line, const std::string& to) {
        std::vector<std::string> lines = linesOf(textOf(fixture));
        lines.at(line - 1) = to;
        std::string text;
        for (const std::string& l : lines) text += l + "\r\n";
        return text;
    };
    auto expectNote = [](const ImportResult& r, const std::string& note) {
        EXPECT_NE(std::find(r.notes.begin(), r.notes.end(), note), r.notes.end()) << ::testing::PrintToString(r.notes);
    };
    auto readBack = [](const ImportResult& r) {
        const test::ReadBack back = test::readBack(r.text, "tmp.w3d", false);
        EXPECT_TRUE(back.read.ok) << back.read.error;
        return back;
    };
    {
        SCOPED_TRACE("a topography list");
        ScriptedUi ui;
        ui.answers = {true};
        const ImportResult r = ImportRes3dinv(bytesOf(edited("res3dinv_general.dat", 39, "2 2 abc 100.5")), "a.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        expectNote(r, "1 topography point is left out: the y is not a number on line 39 (\"abc\").");
        const test::ReadBack back = readBack(r);
        ASSERT_EQ(back.mesh.TopoPoints.size(), 5u);
        EXPECT_EQ(back.mesh.TopoPoints[1].x, 4.0) << "the point after it";
    }
    {
        SCOPED_TRACE("a topography grid");
        ScriptedUi ui;
        const ImportResult r =
            ImportRes3dinv(bytesOf(edited("res3dinv_grid_topography.dat", 35, "104 abc 106 107")), "a.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        expectNote(r, "1 topography point is left out: the elevation is not a number on line 35 (\"abc\").");
        const test::ReadBack back = readBack(r);
        // The 4 x 2 grid from (10, 20) without its sixth point: each elevation at its own place.
        ASSERT_EQ(back.mesh.TopoPoints.size(), 7u);
        for (const float3d& p : back.mesh.TopoPoints) {
            const double q = (p.x - 10.0) + 4.0 * (p.y - 20.0);
            EXPECT_NE(q, 5.0);
            EXPECT_EQ(p.z, 100.0 + q) << p.x << " " << p.y;
        }
    }
    {
        SCOPED_TRACE("a point electrode");
        ScriptedUi ui;
        ui.answers = {false, true};
        const ImportResult r = ImportRes3dinv(bytesOf(edited("res3dinv_borehole.dat", 17, "2 abc 0 100.5")), "a.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        expectNote(r, "1 point electrode is left out: the x is not a number on line 17 (\"abc\").");
        // The four others are fewer than a topography takes from point electrodes.
        EXPECT_TRUE(readBack(r).mesh.TopoPoints.empty());
    }
    {
        SCOPED_TRACE("a position of a nonuniform grid");
        ScriptedUi ui;
        ui.answers = {true, true};
        test::expectRefusal(ImportRes3dinv(bytesOf(edited("res3dinv_borehole.dat", 8, "0 abc 2 3")), "/x/a.dat", ui),
                            "a.dat", "line 8 gives the nonuniform grid the position \"abc\", which is not a number",
                            "a nonuniform grid");
    }
    // A trapezoidal grid of 2 x 2 lines after the grid size: the electrodes block, by row. (The
    // array type is the fifth number after the title, the z of its first line.)
    const std::vector<std::string> grid = {"0 0 2", "1 0 0", "0 1 -0.5", "1 1 0"};
    auto trapezoidal = [&](const std::vector<std::string>& lines) {
        std::string text = "test grid\r\n2\r\n2\r\nTrapezoidal grid\r\n";
        for (const std::string& l : lines) text += l + "\r\n";
        text += "1\r\n1\r\n";
        for (const std::string& l : polePoleLines(16)) text += l + "\r\n";
        return text + "0\r\n";
    };
    {
        SCOPED_TRACE("a trapezoidal grid");
        ScriptedUi ui;
        const ImportResult r = ImportRes3dinv(bytesOf(trapezoidal(grid)), "a.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        const test::ReadBack back = readBack(r);
        ASSERT_EQ(back.survey.LineGeometry.size(), 4u);
        EXPECT_EQ(back.survey.LineGeometry[2], (arofdoubleM{0, 1, -0.5, 2, 1, 0}));
    }
    {
        SCOPED_TRACE("a word in a trapezoidal grid");
        std::vector<std::string> spoilt = grid;
        spoilt[2] = "0 1 abc";
        ScriptedUi ui;
        test::expectRefusal(ImportRes3dinv(bytesOf(trapezoidal(spoilt)), "/x/a.dat", ui), "a.dat",
                            "line 7 gives electrode 3 the z \"abc\", which is not a number", "a trapezoidal grid");
    }
}

TEST(Res3dinvImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"array type 9", res3dinvFile({"4", "4", "1", "1", "9"}, polePoleLines(16)), "array type 9"},
        {"array type 0", res3dinvFile({"4", "4", "1", "1", "0"}, polePoleLines(16)), "array type 0"},
        {"array type 14", res3dinvFile({"4", "4", "1", "1", "14"}, polePoleLines(16)), "array type 14"},
        {"no grid size", res3dinvFile({"4"}, {}), "grid size"},
        {"zero grid size", res3dinvFile({"0", "4", "1", "1", "2"}, polePoleLines(16)), "grid size"},
        {"point electrodes cut", res3dinvFile({"4", "4", "1", "1", "2", "Number of point electrodes", "5", "1 0 0 0"}, {}, {}),
         "declares 5 point electrodes"},
        {"grid topography cut", res3dinvFile({"4", "2", "1", "1", "2"}, polePoleLines(16), {"Topography", "2", "100 101 102"}),
         "3 of 8 elevations"},
        {"cut last data line", res3dinvFile({"4", "4", "1", "1", "2"}, polePoleLines(17), {}).append("1 1 2"),
         "last data line is cut"},
        {"error type missing", res3dinvFile({"4", "4", "1", "1", "2", "Error estimate", "x", "none"}, polePoleLines(16)),
         "error estimates have no type"},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        test::expectRefusal(ImportRes3dinv(bytesOf(c.text), "/x/block B.dat", ui), "block B.dat", c.reason, c.what);
    }
}

} // namespace
} // namespace qv
