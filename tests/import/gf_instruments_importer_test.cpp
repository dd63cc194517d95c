// Guards the GF Instruments reader: the header of a real ARES II export (window widths, column
// names) read as the instrument wrote it; a hand-made ".3dm" file with its spacings, electrodes at
// infinity, cable-numbered electrodes and Wenner-beta rows; the resistance with its sign or as its
// magnitude as the user asks; the rows that are skipped; and the
// refusals, among them the real 2-D export, which names its electrodes "C1[el]" and so gives no
// electrode columns.
#include "import/gf_instruments_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;

constexpr double Tol = 1e-9;

/// The import with the resistances taken as absolute values (the sign question answered Yes).
ImportResult importAbsolute(const std::vector<std::uint8_t>& bytes, const std::string& name) {
    test::ScriptedUi ui;
    ui.answers = {true};
    return ImportGfInstruments(bytes, name, ui);
}

TEST(GfInstrumentsImporter, RealExportHeader) {
    QV_REQUIRE_REALDATA();
    const std::string path = test::realPath("extra_related/ARESII_IP.2dm");
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    ImportLines in;
    std::string error;
    ASSERT_TRUE(splitImportLines(bytes, path, in, error)) << error;
    std::vector<std::string> notes;
    const GfHeader h = ReadGfInstrumentsHeader(in, notes);
    ASSERT_TRUE(h.found);
    EXPECT_EQ(h.line, 29u);
    // "IP windows: 20 20 20 20 20 20 20 20 40 60 60 80 100 120 160 220 ms".
    ASSERT_EQ(h.channelTimes.size(), 16u);
    EXPECT_NEAR(h.channelTimes.front(), 0.01, Tol);
    EXPECT_NEAR(h.channelTimes.back(), 0.89, Tol);
    const GfColumns& c = h.columns;
    EXPECT_EQ(c.current, 8);   // I[mA]
    EXPECT_EQ(c.potential, 9); // U[mV]
    EXPECT_EQ(c.selfPotential, 10);
    EXPECT_EQ(c.apparent, 11);
    EXPECT_EQ(c.deviation, 12);
    for (int n = 0; n < 16; ++n) EXPECT_EQ(c.windows[static_cast<std::size_t>(n)], 13 + 2 * n) << "IP" << n + 1;
    EXPECT_EQ(c.c1x, -1);
    EXPECT_TRUE(notes.empty());

    test::expectRefusal(importAbsolute(bytes, path), "ARESII_IP.2dm", "C1x or C2x (A or B), P1x or P2x (M or N)",
                        "a 2-D export read as .3dm");
}

const std::string Header = " A B M N Type V [mV] I [mA] EP[mV] AppRes St-dev [%] IP1 [%] IP2 [%] IP3 [%]";

std::string file(std::initializer_list<std::string_view> rows, std::string_view spacing = "Distance X: 10 m") {
    std::string text = joinLines({"GF Instruments ARES", "IP windows: 20 40 80 ms", spacing, "Distance Y: 0.5 m", Header});
    for (std::string_view r : rows) text.append(r).append("\r\n");
    return text;
}

TEST(GfInstrumentsImporter, HandMadeFile) {
    const std::string text = file({"1 4 2 3 dd 100 50 1.5 12.3 2 25 12 6",
                                   "inf 4 2 3 pd 100 50 1.5 12.3 2 25 12 6",
                                   "12*3 4 2 3 dd 100 50 1.5 12.3 2 25 12 6",
                                   "x 4 2 3 wb 100 50 1.5 12.3 2 25 12 6",
                                   "x 4 2 3 dd 100 50 1.5 12.3 2 25 12 6",
                                   "1 4 2 3 dd 0 50 1.5 12.3 2 25 12 6",
                                   "1 4 2 3 dd 100 50 1.5 12.3 2 25",
                                   "1 4 2 3 dd 100 0 1.5 12.3 2 25 12 6"});
    const ImportResult r = importAbsolute(bytesOf(text), "survey.3dm");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.skippedLines, 0);
    // A potential or a current of 0 gives no reading, and a row short of a field would read its
    // fields in the wrong columns: left out, the note naming the lines. A current electrode given
    // as a word gives the row no reading, a Wenner-beta row's neither (its electrode at infinity
    // would make it another array): left out, named, where they went without a word.
    EXPECT_EQ(r.notes.at(0), "2 readings have no value and are left out: the potential is 0 on line 11; the current is "
                             "0 on line 13.");
    EXPECT_EQ(r.notes.at(1), "3 readings are left out: the x of electrode C1 is not a number on lines 9 (\"x\") and 10 "
                             "(\"x\"); its row does not hold the 13 fields of its heading on line 12 (\"1 4 2 3 dd 100 50 "
                             "1.5 12.3 2 25\").");
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 5u);
    // Widths 20, 40, 80 ms: windows centred at 0.01, 0.04 and 0.1 s.
    EXPECT_EQ(lines[0], "#chan_time 0.010 0.040 0.10");
    EXPECT_EQ(lines[1], "c1x c2x p1x p2x c1y c2y current selfp res weight ipi1 ipi2 ipi3 ");
    const double weight = DatumWeightFromPercent(false, 100, 2);
    // "A" and "B" give x and y: electrode numbers times 10 and 0.5.
    test::expectEntries(lines[2], {10, 40, 20, 30, 0.5, 2, 50, 1.5, 2, weight, 25, 12, 6});
    EXPECT_EQ(entriesOf(lines[3])[0], NoValue) << "inf: at infinity";
    EXPECT_EQ(entriesOf(lines[3])[4], NoValue) << "inf: no y either";
    EXPECT_EQ(entriesOf(lines[4])[0], 120) << "12*3 is electrode 12";
    EXPECT_EQ(entriesOf(lines[4])[4], 6);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    ASSERT_EQ(back.survey.Channels.size(), 3u);
    EXPECT_NEAR(back.survey.Channels[2].value, 0.1, Tol);
}

TEST(GfInstrumentsImporter, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: V / I of every row of the
    // fixture, worked out here from its own "V [mV]" and "I [mA]" fields, read back signed ("sres")
    // when the user keeps the signs and as magnitudes when the user asks for that; the question and
    // the note count the negative ones (no current, no reading).
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("gf_signed.3dm"));
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    arofdoubleM truth; // V (the sixth word of a row) over I (the seventh)
    for (std::size_t k = 4; k < fileLines.size(); ++k) {
        const arofdoubleM w = entriesOf(fileLines[k]);
        truth.push_back(w[6] == 0.0 ? NoValue : w[5] / w[6]);
    }
    ASSERT_EQ(truth.size(), 5u);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        test::ScriptedUi ui;
        ui.answers = {absolute};
        const ImportResult r = ImportGfInstruments(bytes, "gf_signed.3dm", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, 2, 4, absolute);
        EXPECT_EQ(linesOf(r.text)[1], std::string("c1x c2x p1x p2x c1y c2y current selfp ") + (absolute ? "res" : "sres") +
                                          " weight ipi1 ipi2 ipi3 ");
        test::expectResistancesReadBack(r.text, false, truth, absolute, 1e-14);
    }
}

TEST(GfInstrumentsImporter, Spacings) {
    struct Case {
        const char* line;
        double c1x;
    };
    // Read as every field is read: "1e1" was taken as 1 (the digits and points kept), moving every
    // electrode without a word.
    for (const Case& c : {Case{"Distance X: 10 m", 10}, Case{"Distance X: 0.5 m", 0.5}, Case{"no spacing here", 1},
                          Case{"Distance X: 1e1 m", 10}, Case{"Distance X:10m", 10}, Case{"Distance X: 0,5 m", 0.5},
                          Case{"DISTANCE X: 2.5E-1 M", 0.25}, Case{"Distance X: 1e1", 10}}) {
        SCOPED_TRACE(c.line);
        const ImportResult r =
            importAbsolute(bytesOf(file({"1 4 2 3 dd 100 50 1.5 12.3 2 25 12 6", "2 4 2 3 dd 100 50 1.5 12.3 2 25 12 6"}, c.line)),
                           "s.3dm");
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(entriesOf(linesOf(r.text)[2])[0], c.c1x);
    }
}

// A spacing that is no finite positive number gave the spacing 1 (or the digits of the word)
// without a word: every position and apparent resistivity of the file was wrong. It is refused,
// naming its line.
TEST(GfInstrumentsImporter, ASpacingThatIsNoPositiveNumberIsRefusedNamingItsLine) {
    struct Case {
        const char* spacing;
        const char* refusal;
    };
    const Case cases[] = {
        {"nan", "\"nan\", which is not a number"},
        {"inf", "\"inf\", which is not a number"},
        {"1e999", "\"1e999\", which is not a number"},
        {"1.7976931348623157e308",
         "\"1.7976931348623157e308\", which is too large (a data file holds at most 1.79769313486231E+0308)"},
        {"abc", "\"abc\", which is no positive number"},
        {"0", "\"0\", which is no positive number"},
        {"-10", "\"-10\", which is no positive number"},
        {"1e-320", "\"1e-320\", which is no positive number"},
        // One number and its unit: the first of two was taken.
        {"1\t5", "\"1\\t5\", which is no positive number"},
        {"1 5", "\"1 5\", which is no positive number"},
        {"10 m 5", "\"10 m 5\", which is no positive number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spacing);
        for (const char* axis : {"X", "Y"}) {
            std::string text = file({"1 4 2 3 dd 100 50 1.5 12.3 2 25 12 6", "2 4 2 3 dd 100 50 1.5 12.3 2 25 12 6"});
            const std::string line = std::string("Distance ") + axis + (axis[0] == 'X' ? ": 10 m" : ": 0.5 m");
            text.replace(text.find(line), line.size(), std::string("Distance ") + axis + ": " + c.spacing + " m");
            const ImportResult r = importAbsolute(bytesOf(text), "s.3dm");
            EXPECT_EQ(r.error, std::string("Cannot import s.3dm: line ") + (axis[0] == 'X' ? "3" : "4") +
                                   " gives the electrode spacing \"Distance " + axis + "\" as " + c.refusal + ".");
        }
    }
    for (const char* line : {"Distance X: m", "Distance X:", "Distance X"}) {
        SCOPED_TRACE(line);
        const ImportResult r =
            importAbsolute(bytesOf(file({"1 4 2 3 dd 100 50 1.5 12.3 2 25 12 6", "2 4 2 3 dd 100 50 1.5 12.3 2 25 12 6"}, line)),
                           "s.3dm");
        EXPECT_EQ(r.error, "Cannot import s.3dm: line 3 gives no number for the electrode spacing \"Distance X\".");
    }
    // A spacing a data file holds, times an electrode number, may not.
    const ImportResult far =
        importAbsolute(bytesOf(file({"1 4 2 3 dd 100 50 1.5 12.3 2 25 12 6", "2 40 2 3 dd 100 50 1.5 12.3 2 25 12 6"},
                                    "Distance X: 1e307 m")),
                       "s.3dm");
    EXPECT_EQ(far.error, "Cannot import s.3dm: line 7 puts electrode C2 at the x 40 times 1E+307 m, beyond what a data "
                         "file holds.");
}

// The shared reproducer: every electrode stands at its number (the file's own A, B, M and N fields)
// times 10 m, the spacing "1e1" of its header. Its Wenner-beta row whose C1 is the word "x" is left
// out, named.
TEST(GfInstrumentsImporter, APositionIsTheElectrodeNumberTimesTheSpacingAsWritten) {
    const std::string path = test::fixturePath("gf_distance_1e1.3dm");
    const std::vector<std::uint8_t> bytes = test::fileBytes(path);
    const ImportResult r = importAbsolute(bytes, path);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines[1].substr(0, 16), "c1x c2x p1x p2x ");
    // Rows of plain electrode numbers, and the rows they become.
    EXPECT_EQ(r.notes.at(0), "1 reading is left out: the x of electrode C1 is not a number on line 9 (\"x\").");
    for (const auto& [in, out] : {std::pair{5, 2}, std::pair{9, 5}, std::pair{10, 6}}) {
        SCOPED_TRACE(fileLines[in]);
        const arofdoubleM numbers = entriesOf(fileLines[in]);
        const arofdoubleM written = entriesOf(lines[out]);
        for (std::size_t e = 0; e < 4; ++e) EXPECT_EQ(written[e], numbers[e] * 10.0) << e;
        for (std::size_t e = 0; e < 2; ++e) EXPECT_EQ(written[4 + e], numbers[e] * 0.5) << "y " << e;
    }
}

TEST(GfInstrumentsImporter, WindowNumbersAndChannelLine) {
    // One window width gives no channel line; IP window 30 lies beyond the table and is named.
    const std::string text = joinLines({"IP windows: 20 ms", "C1x P1x P2x U[mV] AppRes IP1[%] IP30[%]",
                                        "1 2 3 10 40 5 6", "2 3 4 10 40 5 6"});
    const ImportResult r = importAbsolute(bytesOf(text), "s.3dm");
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "c1x p1x p2x ro_a ipi1 ");
    ASSERT_EQ(r.notes.size(), 1u);
    EXPECT_NE(r.notes[0].find("ip30[%]"), std::string::npos) << r.notes[0];
}

TEST(GfInstrumentsImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"column header on the last line", joinLines({"Distance X: 1", Header}), "no line of column names"},
        {"no potential", joinLines({"A B M N AppRes", "1 2 3 4 5", "1 2 3 4 5"}), "potential"},
        {"no current and no apparent resistivity", joinLines({"A B M N Result", "1 2 3 4 5", "1 2 3 4 5"}),
         "neither a current"},
        {"every row skipped", file({"x 4 2 3 dd 100 50 1.5 12.3 2 25 12 6"}), "data rows"},
    };
    for (const Case& c : cases) test::expectRefusal(importAbsolute(bytesOf(c.text), "s.3dm"), "s.3dm", c.reason, c.what);
}

} // namespace
} // namespace qv
