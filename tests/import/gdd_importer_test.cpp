// Guards the GDD reader on hand-made exports: the timing line's delay and window widths, the line
// numbers as y, electrodes at infinity marked by nines, the receiver's mark of a missing window
// value, the weights, the resistance with its sign or as its magnitude as the user asks, repeated
// headers and short rows, blank-split headers, and the refusals.
#include "import/gdd_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;

constexpr double Tol = 1e-9;

TEST(GddImporter, ChannelTimes) {
    struct Case {
        const char* line;
        arofdoubleM times;
    };
    const Case cases[] = {
        // The first w + d numbers are never widths: delay 20 ms, windows of 40 and 80 ms.
        {"timing (ms): delay 20 window 20 40 80", {0.04, 0.1}},
        {"timing (ms): window 20 40 80", {0.02, 0.08}},
        {"timing (ms): 20 40", {0.01, 0.04}},
        {"timing (ms): delay window", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const arofdoubleM t = GddChannelTimes(c.line);
        ASSERT_EQ(t.size(), c.times.size());
        for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], c.times[k], Tol);
    }
}

/// The import with the readings taken as absolute values (the sign question answered Yes).
ImportResult importAbsolute(const std::string& text) {
    test::ScriptedUi ui;
    ui.answers = {true};
    return ImportGdd(bytesOf(text), "lines.gdd", ui);
}

const std::string Header = "Tx1\tTx2\tRx1\tRx2\tLineTx\tLineRx\tVp\tIn\tErrVp\tErrM\tIP1\tM2";

TEST(GddImporter, HandMadeExport) {
    const std::string text = joinLines({"GDD Rx-32 export", "Timing (ms): delay 20 window 20 40 80", Header,
                                        "0\t99999\t10\t20\t1\t2\t50\t-100\t0.5\t0.2\t25\t-999.99",
                                        "0\t9998\t10\t20\t1\t2\t50\t100\t0.5\t0.2\t25\t-999.98",
                                        Header,
                                        "0\t30\t10\t20\t1\t2\t50\t100",
                                        "0\t30\t10\t20\t1\t2\t50\t0\t0.5\t0.2\t25\t10"});
    const ImportResult r = importAbsolute(text);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.records, 2) << "a repeated header gives no row, a row of 8 fields and no current no reading";
    EXPECT_EQ(r.notes.at(0), "1 reading has no value and is left out: the current \"In\" is 0 on line 8.");
    EXPECT_EQ(r.notes.at(1), "1 reading is left out: its row does not hold the 12 fields of its heading on line 7 "
                             "(\"0\\t30\\t10\\t20\\t1\\t2\\t50\\t100\").");
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "time_#chann 0.040 0.10");
    EXPECT_EQ(lines[1], "prof c1 c2 p1 p2 c1y c2y p1y p2y res weight weightip ipi1 ipi2 ");
    const double weight = DatumWeightFromError(0, 0, 50, 0.5), weightIp = DatumWeightFromError(1, 0, 100, 0.2);
    // C2 at 99999 lies at infinity: no x and no line; C1 on the transmitter line, P1, P2 on the
    // receiver line; |Vp / In|; IP values in per cent, -999.99 missing.
    test::expectEntries(lines[2], {1, 0, NoValue, 10, 20, 1, NoValue, 2, 2, 0.5, weight, weightIp, 2.5, NoValue});
    const arofdoubleM second = entriesOf(lines[3]);
    EXPECT_EQ(second[2], 9998) << "9998 is a position";
    EXPECT_NEAR(second[13], -99.998, Tol);
    const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
    EXPECT_EQ(back.survey.Channels.size(), 2u);
}

TEST(GddImporter, BlankSplitHeaderAndOneLineColumn) {
    // A header of four tab fields or fewer is split at blanks; with only the receiver line, it
    // gives the y of every electrode.
    const std::string text = joinLines({"C1 C2 P1\tP2 LineRx Vp I", "0 30 10 20 4 50 100 1 1", "0 30 10 20 4 60 100 1 1"});
    const ImportResult r = importAbsolute(text);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 c1y c2y p1y p2y res ");
    EXPECT_EQ(entriesOf(lines[1]), (arofdoubleM{0, 30, 10, 20, 4, 4, 4, 4, 0.5}));
}

TEST(GddImporter, NegativeReadingsKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: Vp / In of every row of the
    // fixture, worked out here from its own fields, read back signed ("sres") when the user keeps
    // the signs and as magnitudes when the user asks for that; the question and the note count the
    // negative ones (a negative Vp over a negative In is a positive reading; no current, no reading).
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("gdd_signed.gdd"));
    const std::vector<std::string> fileLines = linesOf(std::string(bytes.begin(), bytes.end()));
    arofdoubleM truth; // Vp (field 6) over In (field 7); no value without a current
    for (std::size_t k = 3; k < fileLines.size(); ++k) {
        std::vector<double> f;
        std::istringstream fields(fileLines[k]);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(std::atof(field.c_str()));
        truth.push_back(f[7] == 0.0 ? NoValue : f[6] / f[7]);
    }
    ASSERT_EQ(truth.size(), 5u);
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        test::ScriptedUi ui;
        ui.answers = {absolute};
        const ImportResult r = ImportGdd(bytes, "gdd_signed.gdd", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, 2, 4, absolute);
        EXPECT_EQ(linesOf(r.text)[1], std::string("prof c1 c2 p1 p2 c1y c2y p1y p2y ") + (absolute ? "res" : "sres") +
                                          " weight weightip ipi1 ipi2 ");
        test::expectResistancesReadBack(r.text, false, truth, absolute, 1e-14);
    }
}

TEST(GddImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no column header", joinLines({"Timing (ms): 20 40", "0 1 2 3"}), "no line of column names"},
        {"header on the last line", joinLines({"Timing (ms): 20 40", Header}), "no line of column names"},
        {"no potential", joinLines({"Tx1 Tx2 Rx1 Rx2 In x y z w", "0 1 2 3 4 5 6 7 8"}), "Vp"},
        {"a header and no rows", joinLines({Header, "0 1"}), "data rows"},
    };
    for (const Case& c : cases) test::expectRefusal(importAbsolute(c.text), "lines.gdd", c.reason, c.what);
}

} // namespace
} // namespace qv
