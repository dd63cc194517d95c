// Guards the LGM ".tx0" importer: the real device files read back with the electrode and record
// counts and the readings worked out by hand from them; the chargeabilities derived from the
// phases and the note that names the conversion; negative readings that keep their signs;
// electrode lookup by rounded number; rows whose columns do not reach; missing readings that give
// no value; and the refusals.
#include "import/lgm_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::linesOf;

/// A device file with three electrodes at x 0, 1, 2 (z 0.5 for the second) and the given data lines.
std::string deviceFile(std::initializer_list<std::string_view> data, const char* header = "* num A B M N I U dU phi") {
    std::string text = test::joinLines({"* Data file >x.tx0<", "* Electrode [  1] x y z (m) = 0.000 0.000 0.000",
                                        "* Electrode [  2] x y z (m) = 1.000 0.000 0.500",
                                        "* Electrode [  3] x y z (m) = 2.000 0.000 0.000",
                                        "* Electrode [  4] x y z (m) = 3.000 0.000 0.000", "* Data *********", header,
                                        "*  - - - - mA mV % mrad"});
    for (std::string_view l : data) text.append(l).append("\r\n");
    return text;
}

/// The chargeability the reader derives from a phase of the file: 2.5 times the phase in degrees.
double chargeabilityOfPhase(double mrad) { return 2.5 * (mrad / 1000.0 * 180.0 / std::numbers::pi); }

const std::string PhaseNote = "The chargeabilities (eta_a) are derived from the phases of the column \"phi\": 2.5 "
                              "times the phase in degrees, that is 0.1432 times phi in mrad.";

TEST(LgmImporter, RealDeviceFiles) {
    QV_REQUIRE_REALDATA();
    struct Case {
        const char* file;
        std::size_t electrodes, records;
        double firstR, firstWeight, lastR;
        double firstPhi, lastPhi; // the file's "phi" column, mrad
        std::vector<std::string> ipLeftOut; ///< the note on chargeabilities past 100 %, if any
    };
    // First and last rows: U / I of the file, the weight from dU in per cent. Two rows of the first
    // file give phases of -4808.55 and 1047.15 mrad (dU 128 and 25 %): -689 and 150 %, past any
    // chargeability.
    const Case cases[] = {
        {"lgm_tx0/Lippmann_1.tx0", 40, 808, 1.129717, 0.9998, 0.50280 / 15.0, 0.89, 53.54,
         {"2 IP values are left out: the chargeability from the phase \"phi\" is past any chargeability (100 %) on "
          "lines 658 and 977."}},
        {"lgm_tx0/Lippmann_2.tx0", 64, 651, 12.28550 / 0.1, 0.9998, 33.48634 / 5.0, -3.18, 3.96},
        {"lgm_tx0/Lippmann_ASCII.tx0", 57, 936, 29.19285 / 50.0, 0.99998, 1.591473, 2.747, 1.140},
    };
    // 0.89 mrad is 0.0509932 degrees.
    EXPECT_NEAR(chargeabilityOfPhase(0.89), 0.127483, 1e-6);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = test::realPath(c.file);
        const ImportResult r = ImportLgm(test::fileBytes(path), path);
        ASSERT_TRUE(r.converted()) << r.error;
        EXPECT_EQ(r.records, static_cast<int>(c.records));
        const test::ReadBack back = test::readBack(r.text, "tmp.w3d", true);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        ASSERT_EQ(back.survey.RawRows.size(), c.records);
        EXPECT_NEAR(back.row(0)[rawcol::Res], c.firstR, 1e-6 * c.firstR);
        EXPECT_NEAR(back.row(0)[rawcol::Weight], c.firstWeight, 1e-12);
        EXPECT_NEAR(back.survey.RawRows.back()[rawcol::Res], c.lastR, 1e-6 * c.lastR);
        EXPECT_EQ(test::electrodeCount(back.survey), c.electrodes);
        // The device's phases become chargeabilities, and the note says so once.
        EXPECT_NEAR(back.row(0)[rawcol::Ip], chargeabilityOfPhase(c.firstPhi), 1e-12);
        EXPECT_NEAR(back.survey.RawRows.back()[rawcol::Ip], chargeabilityOfPhase(c.lastPhi), 1e-12);
        std::vector<std::string> notes = c.ipLeftOut;
        notes.push_back(PhaseNote);
        EXPECT_EQ(r.notes, notes);
    }
}

TEST(LgmImporter, SmallDeviceFile) {
    const std::string path = test::fixturePath("lgm_small.tx0");
    const ImportResult r = ImportLgm(test::fileBytes(path), path);
    ASSERT_TRUE(r.converted()) << r.error;
    const auto lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[0], "c1x c2x p1x p2x c1y c2y p1y p2y c1z c2z p1z p2z res weight eta_a ");
    // Row 1: A, B, M, N the electrodes 1, 2, 4, 3 at x 0, 1, 3, 2, z 0.1, 0.2, 0.1, 0 (the device
    // writes a dipole-dipole with M beyond N, its U then positive); I 11 mA, U 23 mV, dU 0.01 %, phi 0.5 mrad.
    const arofdoubleM e = entriesOf(lines[1]);
    ASSERT_EQ(e.size(), 15u);
    const double expected[12] = {0, 1, 3, 2, 0, 0, 0, 0, 0.1, 0.2, 0.1, 0};
    for (int k = 0; k < 12; ++k) EXPECT_NEAR(e[k], expected[k], 1e-12) << k;
    EXPECT_NEAR(e[12], 23.0 / 11.0, 1e-12);
    EXPECT_NEAR(e[13], 1.0 - 0.01 / 100.0, 1e-12);
    EXPECT_NEAR(e[14], chargeabilityOfPhase(0.5), 1e-12);
    EXPECT_EQ(r.notes, std::vector<std::string>{PhaseNote});
}

TEST(LgmImporter, NegativeReadingsKeepTheirSigns) {
    // Guards against a plain "res" column, whose negative readings the survey turns into absolute
    // values without a word, and against counting a negative U / I as suspect: A, B, M, N at x 0, 1,
    // 2, 3 (B 0.5 high) have a negative geometric factor, 1/2 - 1/3 - 1/1.118 + 1/2.062 = -0.243, so
    // a negative U / I is a positive apparent resistivity and only the positive one is negative.
    const ImportResult r = ImportLgm(bytesOf(deviceFile({
                                         "1 1 2 3 4 10 -20 1 5", // U negative
                                         "2 1 2 3 4 -10 30 1 5", // I negative
                                         "3 1 2 3 4 10 40 1 5",
                                         "4 1 2 3 4 0 40 1 5", // no resistance: no reading, left out
                                     })),
                                     "x.tx0");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(linesOf(r.text)[0], "c1x c2x p1x p2x c1y c2y p1y p2y c1z c2z p1z p2z sres weight eta_a ");
    ASSERT_EQ(r.notes.size(), 3u);
    EXPECT_EQ(r.notes[0], "1 reading has no value and is left out: the current \"I\" is 0 on line 12.");
    EXPECT_EQ(r.notes[1], "1 of the 3 readings has a negative apparent resistivity; their signs are kept.");
    EXPECT_EQ(r.notes[2], PhaseNote);
    EXPECT_EQ(r.records, 3);
    const test::ReadBack back = test::readBack(r.text, "tmp.w3d", true);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_TRUE(back.survey.SignedDataAllowed);
    EXPECT_EQ(back.row(0)[rawcol::Res], -2.0);
    EXPECT_EQ(back.row(1)[rawcol::Res], -3.0);
    EXPECT_EQ(back.row(2)[rawcol::Res], 4.0);

    // Without phases there is nothing derived to name; M and N exchanged, the factor is positive
    // (1/3 - 1/2 - 1/2.062 + 1/1.118 = 0.243) and so are the positive readings' apparent resistivities.
    const ImportResult plain =
        ImportLgm(bytesOf(deviceFile({"1 1 2 4 3 10 20 1", "2 1 2 4 3 10 30 1"}, "* num A B M N I U dU")), "x.tx0");
    ASSERT_TRUE(plain.converted()) << plain.error;
    EXPECT_EQ(linesOf(plain.text)[0], "c1x c2x p1x p2x c1y c2y p1y p2y c1z c2z p1z p2z res weight ");
    EXPECT_TRUE(plain.notes.empty());
}

TEST(LgmImporter, RowsAndLookups) {
    const ImportResult r = ImportLgm(bytesOf(deviceFile({
                                         "1 1 2 3 4 10 20 1 5",
                                         "2 1.0 2 2.6 4 10 30 0 *", // 2.6 rounds to electrode 3; dU 0, no phi
                                         "3 1 2 3 4 0 20 1 5",      // zero current
                                         "4 1 2 3 4 10 * 1 *",      // unreadable U and phi
                                         "5 1 2 3 9 10 20 1 5",     // N is no electrode: P1 still places it
                                         "6 1 2 9 8 10 20 1 5",     // no potential electrode: skipped
                                         "7 1 2 3 4 10",            // short of a field: left out, named
                                         "8 1 2 3 4 10 20 1 5 7",   // a field too many: left out, named
                                     })),
                                     "x.tx0");
    ASSERT_TRUE(r.converted()) << r.error;
    // A zero current and an unreadable U give no resistance, and a row of another count of fields
    // than its heading would be read with its fields in the wrong columns: those readings are left
    // out, named.
    EXPECT_EQ(r.records, 3);
    EXPECT_EQ(r.skippedLines, 1);
    EXPECT_EQ(r.leftOutReadings, 4);
    EXPECT_EQ(r.notes.at(0), "2 readings have no value and are left out: the current \"I\" is 0 on line 11; the voltage "
                             "\"U\" is not a number on line 12 (\"*\").");
    EXPECT_EQ(r.notes.at(1), "2 readings are left out: its row does not hold the 9 fields of its heading on lines 15 "
                             "(\"7 1 2 3 4 10\") and 16 (\"8 1 2 3 4 10 20 1 5 7\").");
    const auto lines = linesOf(r.text);
    const arofdoubleM row2 = entriesOf(lines[2]);
    EXPECT_EQ(row2[2], 2.0) << "electrode 3";
    EXPECT_EQ(row2[12], 3.0);
    EXPECT_EQ(row2[13], 1.0) << "with a dU of 0 the weight is 1";
    EXPECT_EQ(row2[14], NoValue);
    EXPECT_EQ(entriesOf(lines[3])[3], NoValue) << "an electrode number without an electrode";
}

TEST(LgmImporter, IColumnBeyondTheLineDropsTheRow) {
    const ImportResult r = ImportLgm(
        bytesOf(deviceFile({"1 1 2 3 4 20 0 0 10", "2 1 2 3 4 20 0", "3 1 2 3 4 20 0 0 10"}, "* num A B M N U x y I")),
        "x.tx0");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2);
    EXPECT_EQ(r.notes.at(0), "1 reading is left out: its row does not hold the 9 fields of its heading on line 10 (\"2 1 "
                             "2 3 4 20 0\").");
}

TEST(LgmImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no data table", test::joinLines({"* Electrode [  1] x y z (m) = 0 0 0", "1 1 2 3 4 5 6"}), "no data table"},
        {"no U column", deviceFile({"1 1 2 3 4 10 20", "2 1 2 3 4 10 20"}, "* num A B M N I V"), "no U"},
        {"no electrodes", test::joinLines({"* Data ***", "* num A B M N I U", "* units", "1 1 2 3 4 5 6"}),
         "no electrode"},
        {"cut last line", deviceFile({"1 1 2 3 4 10 20 1 5", "2 1 2 3 4 10 20 1 5"}) + "3 1 2 3", "cut"},
        // Read by its numbers, the electrode stood at x 1, y 5.
        {"a position split in two",
         test::joinLines({"* Electrode [  1] x y z (m) = 0 0 0", "* Electrode [  2] x y z (m) = 1\t5 0 0", "* Data ***",
                          "* num A B M N I U", "* units", "1 1 2 1 2 5 6", "2 2 1 2 1 5 6"}),
         "line 2 gives electrode 2 4 fields where its x, y and z stand (\"1\\t5 0 0\")"},
    };
    for (const Case& c : cases) {
        test::expectRefusal(ImportLgm(bytesOf(c.text), "/d/profile.tx0"), "profile.tx0", c.reason, c.what);
    }
}

} // namespace
} // namespace qv
