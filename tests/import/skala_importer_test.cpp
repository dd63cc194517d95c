// Guards the Skala 48/64 reader on hand-made exports: the column names, electrodes at infinity
// (nines, and 1e15 whose y stays), U / I with its sign or as its magnitude as the user asks, the
// weight from the quality, the chargeability in per cent, short rows, and the refusals.
#include "import/skala_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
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

/// The import with the readings taken as absolute values (the sign question answered Yes).
ImportResult importSkalaAbsolute(const std::string& text) {
    test::ScriptedUi ui;
    ui.answers = {true};
    return ImportSkala(bytesOf(text), "skala.csv", ui);
}

TEST(SkalaImporter, ColumnsAndValues) {
    const std::string text = joinLines({"A,B,M,N,I,U,Q,M[mV/V]", "0,3,1,2,100,-50,2,25", "9999,3,1,2,100,50,2,25",
                                        "0,3,1", "1,4,2,3,0,50,2,25"});
    const ImportResult r = importSkalaAbsolute(text);
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.skippedLines, 0);
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 3u) << "a row short of its fields, no current: no reading";
    EXPECT_EQ(r.notes.at(0), "1 reading has no value and is left out: the current \"I\" is 0 on line 5.");
    EXPECT_EQ(r.notes.at(1), "1 reading is left out: its row does not hold the 8 fields of its heading on line 4 (\"0,3,1\").");
    // m[mv/v] is the chargeability, m is P1.
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 res weight eta_a ");
    test::expectEntries(lines[1], {0, 3, 1, 2, 0.5, DatumWeightFromError(0, 2, -50, 2), 2.5});
    EXPECT_EQ(entriesOf(lines[2])[0], NoValue) << "9999: at infinity";
    const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
}

TEST(SkalaImporter, PositionsWithY) {
    const std::string text = joinLines({"Ax,Ay,Bx,By,Mx,My,Nx,Ny,Tx.I,Rx.U",
                                        "1e15,7,3,8,1,9,2,10,100,50",
                                        "9999,7,3,8,1,9,2,10,100,50",
                                        "9999,-,3,8,1,9,2,10,100,50"});
    const ImportResult r = importSkalaAbsolute(text);
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 c1y c2y p1y p2y res ");
    // 1e15 puts A at infinity but keeps its y; the nines take the y as well, whatever it holds.
    test::expectEntries(lines[1], {NoValue, 3, 1, 2, 7, 8, 9, 10, 0.5});
    test::expectEntries(lines[2], {NoValue, 3, 1, 2, NoValue, 8, 9, 10, 0.5});
    test::expectEntries(lines[3], {NoValue, 3, 1, 2, NoValue, 8, 9, 10, 0.5});
    // The y of an electrode with a place is refused when it gives none.
    test::expectRefusal(importSkalaAbsolute(joinLines({"Ax,Ay,Bx,By,Mx,My,Nx,Ny,Tx.I,Rx.U", "1,7,3,8,1,9,2,10,100,50",
                                                       "1e15,7,3,8,1,-,2,10,100,50"})),
                        "skala.csv", "line 3 gives electrode P1 the y \"-\", which is not a number", "a word for a y");
}

TEST(SkalaImporter, NegativeReadingsKeepTheirSignsUnlessTheUserDropsThem) {
    // Guards against negative readings made positive without a word: U / I of every row of the
    // fixture, worked out here from its own I and U fields, read back signed ("sres") when the user
    // keeps the signs and as magnitudes when the user asks for that; the question and the note
    // count the negative ones.
    const std::vector<std::uint8_t> bytes = test::fileBytes(test::fixturePath("skala_survey.csv"));
    const std::string text(bytes.begin(), bytes.end());
    // A,B,M,N,I,U,...: the rows of five fields or more, U / I.
    arofdoubleM truth;
    for (const std::string& line : linesOf(text)) {
        std::vector<double> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, ',');) f.push_back(std::atof(field.c_str()));
        if (f.size() >= 5 && line.front() != 'A') truth.push_back(f[5] / f[4]);
    }
    ASSERT_EQ(truth.size(), 4u);
    const int negative = static_cast<int>(std::count_if(truth.begin(), truth.end(), [](double v) { return v < 0.0; }));
    ASSERT_EQ(negative, 1) << "-50 / 100";
    for (const bool absolute : {false, true}) {
        SCOPED_TRACE(absolute ? "absolute values" : "signs kept");
        test::ScriptedUi ui;
        ui.answers = {absolute};
        const ImportResult r = ImportSkala(bytes, "skala_survey.csv", ui);
        ASSERT_TRUE(r.converted()) << r.error;
        test::expectSignQuestion(ui, r, negative, 4, absolute);
        EXPECT_EQ(linesOf(r.text)[0], absolute ? "c1 c2 p1 p2 res weight eta_a " : "c1 c2 p1 p2 sres weight eta_a ");
        const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
        ASSERT_TRUE(back.read.ok) << back.read.error;
        EXPECT_EQ(back.survey.SignedDataAllowed, !absolute);
        ASSERT_EQ(back.survey.RawRows.size(), truth.size());
        for (std::size_t k = 0; k < truth.size(); ++k)
            EXPECT_NEAR(back.row(k)[rawcol::Res], absolute ? std::fabs(truth[k]) : truth[k], 1e-14) << k;
    }
}

TEST(SkalaImporter, Refusals) {
    struct Case {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"no voltage", joinLines({"A,B,M,N,I,Q", "0,3,1,2,100,2", "0,3,1,2,100,2"}), "U"},
        {"no potential electrode", joinLines({"A,B,I,U", "0,3,100,2", "0,3,100,2"}), "M or N"},
        {"only a header", joinLines({"A,B,M,N,I,U"}), "no data lines"},
        {"one row", joinLines({"A,B,M,N,I,U", "0,3,1,2,100,2"}), "data rows"},
        {"cut in its last row", joinLines({"A,B,M,N,I,U", "0,3,1,2,100,2", "0,3,1,2,100,2"}) + "0,3,1", "cut"},
    };
    for (const Case& c : cases) test::expectRefusal(importSkalaAbsolute(c.text), "skala.csv", c.reason, c.what);
}

} // namespace
} // namespace qv
