// Guards the Geosoft importer on a pole-dipole file composed by hand: the channel times of the time
// line, the question on the unit of the windows, the column roles, the dummy of a missing coordinate
// (all nines, not any number holding four nines), readings that give no value, the resistances
// with their signs or as their magnitudes as the user asks, the current unit, the window slots and
// the refusals.
#include "import/geosoft_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::linesOf;
using test::ScriptedUi;

constexpr double NV = NoValue;

ImportResult importText(const std::string& text, ScriptedUi& ui) { return ImportGeosoft(bytesOf(text), "grid.dat", ui); }

TEST(GeosoftImporter, PoleDipoleFile) {
    for (const bool chargeability : {true, false}) {
        ScriptedUi ui;
        ui.answers = {chargeability};
        const std::string path = test::fixturePath("geosoft_pldp.dat");
        const ImportResult r = ImportGeosoft(test::fileBytes(path), path, ui);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(ui.questions, (std::vector<std::string>{GeosoftChargeabilityQuestion}));
        const auto lines = linesOf(r.text);
        // Delay 120 ms, widths 40, 40, 80 ms.
        EXPECT_EQ(lines[0], "time_#chann 0.14 0.18 0.24");
        EXPECT_EQ(lines[1], "prof c1x *c2x p1x p2x c1y c2y p1y p2y res weight weightip eta_a ipi1 ipi2 ipi3 ");
        // The readings without a potential or a current are left out, and the note names their lines.
        ASSERT_EQ(lines.size(), 7u);
        EXPECT_EQ(r.notes.at(0), "2 readings have no value and are left out: the potential \"VP\" is not a number on "
                                 "line 9 (\"*\"); the current \"I\" is 0 on line 10.");
        struct Row {
            double line, c1x, c2x, p2x, res, eta, ip1;
        };
        // Read as ratios of potentials the windows (15 and the like) are 1500 % and more, past any
        // chargeability: left out and named.
        const double w = chargeability ? 0.1 : NV;
        if (!chargeability)
            EXPECT_EQ(r.notes.at(1).rfind("15 IP values are left out: the IP window \"IP1\" is past any chargeability "
                                          "(100 %) on lines 5, 6, 7, 8 and 11; ", 0),
                      0u)
                << r.notes.at(1);
        const Row rows[] = {
            {100, 409999.5, NV, 410020, 150.5 / 250, 1.25, 15 * w}, // 409999.5 is a coordinate
            {100, 409999.5, NV, 410030, 60.2 / 250, 1.05, 14 * w},
            {100, 410010, NV, 410040, 75.25 / 240, 1.1, 13 * w},
            {100, 410010, NV, NV, 40.0 / 240, 0.95, 12 * w}, // P2 at 99999
            {200, 410020, NV, 410040, 120.75 / 245, 1.35, 16 * w},
        };
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE(k);
            const arofdoubleM e = entriesOf(lines[2 + k]);
            ASSERT_EQ(e.size(), 16u);
            const Row& x = rows[k];
            EXPECT_EQ(e[0], x.line);
            EXPECT_EQ(e[1], x.c1x);
            EXPECT_EQ(e[2], x.c2x);
            EXPECT_EQ(e[4], x.p2x);
            if (x.res == NV)
                EXPECT_EQ(e[9], NV);
            else
                EXPECT_NEAR(e[9], x.res, 1e-14);
            EXPECT_NEAR(e[12], x.eta, 1e-14);
            if (chargeability)
                EXPECT_NEAR(e[13], x.ip1, 1e-12);
            else
                EXPECT_EQ(e[13], NV);
        }
        // Weights: of the potential with its error, and 1 / (1 + |error| / 10) of the chargeability.
        const arofdoubleM first = entriesOf(lines[2]);
        EXPECT_NEAR(first[10], DatumWeightFromError(0, 0, 150.5, 2), 1e-15);
        EXPECT_NEAR(first[11], 1.0 / (1.0 + 0.5 / 10.0), 1e-15);

        const test::ReadBack back = test::readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.Channels.size(), 3u);
        EXPECT_EQ(back.row(0)[rawcol::B + rawcol::RemoteMark], 1.0) << "C2 of a pole-dipole file is remote";
    }
}

TEST(GeosoftImporter, NegativeResistancesKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: VP / I of every row of the
    // fixture (currents in milliamperes), worked out here from its own fields, read back signed
    // ("sres") when the user keeps the signs and as magnitudes when the user asks for that; the
    // question and the note count the negative ones (a negative VP over a negative I is positive;
    // no potential, no reading).
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("geosoft_signed.dat"));
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    arofdoubleM truth; // VP (the sixth word of a row) over I (the seventh)
    for (std::size_t k = 2; k < fileLines.size(); ++k) {
        const arofdoubleM w = entriesOf(fileLines[k]);
        truth.push_back(isNoValue(w[5]) ? NoValue : w[5] / w[6]);
    }
    ASSERT_EQ(truth.size(), 5u);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        ScriptedUi ui;
        ui.answers = {absolute};
        const ImportResult r = ImportGeosoft(bytes, "geosoft_signed.dat", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, 2, 4, absolute);
        EXPECT_EQ(linesOf(r.text)[0], std::string("prof c1x c2 p1x p2x ") + (absolute ? "res" : "sres") +
                                          " weight weightip eta_a ");
        test::expectResistancesReadBack(r.text, true, truth, absolute, 1e-15);
    }
}

TEST(GeosoftImporter, CurrentUnitIsDecidedOnce) {
    ScriptedUi ui;
    const std::string text = test::joinLines({"LINE C1X P1X P2X VP I M X Y", "1 0 1 2 100 25 1 0 0", "1 1 2 3 100 100 1 0 0",
                                              "1 2 3 4 100 10 1 0 0"});
    const ImportResult r = importText(text, ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_TRUE(ui.questions.empty());
    const auto lines = linesOf(r.text);
    // The first current is 25: amperes with millivolts, for the whole file.
    EXPECT_NEAR(entriesOf(lines[1])[4], 0.004, 1e-15);
    EXPECT_NEAR(entriesOf(lines[2])[4], 0.001, 1e-15);
    EXPECT_NEAR(entriesOf(lines[3])[4], 0.01, 1e-15);

    const ImportResult milli = importText(test::joinLines({"LINE C1X P1X P2X VP I M X Y", "1 0 1 2 100 100 1 0 0",
                                                           "1 1 2 3 100 10 1 0 0"}),
                                          ui);
    ASSERT_TRUE(milli.converted()) << milli.error;
    EXPECT_NEAR(entriesOf(linesOf(milli.text)[2])[4], 10.0, 1e-15);
}

TEST(GeosoftImporter, ColumnNamesAndWindowSlots) {
    struct Case {
        const char* what;
        std::string header;
        const char* keywords;
    };
    const Case cases[] = {
        {"blanks", "TX1 RX1 RX2 ARES IP1 A B C D", "prof c1x p1x p2x ro_a ipi1 "},
        {"only window 3", "TX1 RX1 RX2 ARES IP3 A B C D", "prof c1x p1x p2x ro_a ipi3 "},
        {"window 0 first", "TX1 RX1 RX2 ARES IP0 IP1 A B C", "prof c1x p1x p2x ro_a ipi1 ipi2 "},
        {"tabs keep blanks inside names", "LINE\tC1X\t C2 \tP1X\tP2X\tAres\tx y\tz\tw", "prof c1x c2 p1x p2x ro_a "},
        {"elevations with their x", "C1X P1X RXELEV1 TXELEV1 TXELEV2 ARES A B C", "prof c1x p1x c1z p1z ro_a "},
        {"second names always win", "C1X P1X TXEAST1 ARES A B C D E", "prof c1x p1x ro_a "},
    };
    for (const Case& c : cases) {
        ScriptedUi ui;
        std::string row = "1\t2\t3\t4\t5\t6\t7\t8\t9";
        if (c.header.find('\t') == std::string::npos) std::replace(row.begin(), row.end(), '\t', ' ');
        const ImportResult r = importText(c.header + "\r\n" + row + "\r\n" + row + "\r\n", ui);
        ASSERT_TRUE(r.converted()) << c.what << ": " << r.error;
        EXPECT_EQ(linesOf(r.text)[0], c.keywords) << c.what;
    }
    // TXEAST1 (column 3) overwrites C1X (column 1).
    ScriptedUi ui;
    const ImportResult east =
        importText("C1X P1X TXEAST1 ARES A B C D E\r\n1 2 3 4 5 6 7 8 9\r\n1 2 3 4 5 6 7 8 9\r\n", ui);
    EXPECT_EQ(entriesOf(linesOf(east.text)[1])[1], 3.0);
}

TEST(GeosoftImporter, HeaderLines) {
    ScriptedUi ui;
    // A time line with only the delay writes no channel line and asks nothing; an array line
    // without "pldp" leaves C2 as it is.
    const ImportResult r = importText(test::joinLines({"ARRAY DPDP", "t=120", "C1X C2X P1X P2X ARES A B C D",
                                                       "0 1 2 3 50 0 0 0 0", "1 2 3 4 50 0 0 0 0"}),
                                      ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(linesOf(r.text)[0], "prof c1x c2 p1x p2x ro_a ");
}

// The line of a reading is the number its name holds ("L100"): a name that holds none stood the
// reading on no line without a word. It is named.
TEST(GeosoftImporter, ALineNameThatHoldsNoNumberIsNamed) {
    ScriptedUi ui;
    const ImportResult r = importText(
        test::joinLines({"LINE C1X P1X ARES A B C D E", "L100 1 2 3 4 5 6 7 8", "abc 2 3 4 5 6 7 8 9"}), ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(entriesOf(linesOf(r.text)[1])[0], 100.0);
    EXPECT_EQ(entriesOf(linesOf(r.text)[2])[0], NoValue);
    EXPECT_EQ(r.notes.at(0), "1 value is read as none (\"*\"): the line \"LINE\" is not a number on line 3 (\"abc\").");
}

TEST(GeosoftImporter, SkippedLinesAndRefusals) {
    ScriptedUi ui;
    const ImportResult r = importText(test::joinLines({"C1X P1X ARES A B C D E F", "1 2 3 4 5 6 7 8 9", "1 2 3 4 5 6 7 8",
                                                       "1 -99999 3 4 5 6 7 8 9", "1 2 3 4 5 6 7 8 9"}),
                                      ui);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.skippedLines, 1) << "P1 at the dummy";
    EXPECT_EQ(r.notes.at(0), "1 reading is left out: its row does not hold the 9 fields of its heading on line 3 (\"1 2 3 "
                             "4 5 6 7 8\").")
        << "eight words";

    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no column names", test::joinLines({"a b c", "1 2 3"}), "no line of column names"},
        {"names on the last line", test::joinLines({"x", "C1X P1X ARES"}), "no data lines"},
        {"no potential electrode", test::joinLines({"C1X C2X P1X_OLD ARES A B C D E", "1 2 3 4 5 6 7 8 9"}),
         "position column"},
        {"potential without current", test::joinLines({"C1X P1X VP A B C D E F", "1 2 3 4 5 6 7 8 9"}), "neither"},
        {"cut last line", test::joinLines({"C1X P1X ARES A B C D E F", "1 2 3 4 5 6 7 8 9", "1 2 3 4 5 6 7 8 9"}) + "1 2 3",
         "cut"},
    };
    for (const Case& c : cases) {
        test::expectRefusal(ImportGeosoft(bytesOf(c.text), "/d/ip lines.dat", ui), "ip lines.dat", c.reason, c.what);
    }
}

} // namespace
} // namespace qv
