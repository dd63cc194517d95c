// Guards the Skala 48/64 reader on hand-made exports: the column names, electrodes at infinity
// (nines, and 1e15 whose y stays), |U / I|, the weight from the quality, the chargeability in per
// cent, short rows, and the refusals.
#include "import/skala_importer.h"

#include "tests/import/import_test_support.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

using test::bytesOf;
using test::entriesOf;
using test::joinLines;
using test::linesOf;
using test::readBack;

TEST(SkalaImporter, ColumnsAndValues) {
    const std::string text = joinLines({"A,B,M,N,I,U,Q,M[mV/V]", "0,3,1,2,100,-50,2,25", "9999,3,1,2,100,50,2,25",
                                        "0,3,1", "1,4,2,3,0,50,2,25"});
    const ImportResult r = ImportSkala(bytesOf(text), "skala.csv");
    ASSERT_TRUE(r.converted()) << r.error;
    EXPECT_EQ(r.skippedLines, 1) << "a row of 3 words";
    const std::vector<std::string> lines = linesOf(r.text);
    ASSERT_EQ(lines.size(), 4u);
    // m[mv/v] is the chargeability, m is P1.
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 res weight eta_a ");
    test::expectEntries(lines[1], {0, 3, 1, 2, 0.5, DatumWeightFromError(0, 2, -50, 2), 2.5});
    EXPECT_EQ(entriesOf(lines[2])[0], NoValue) << "9999: at infinity";
    EXPECT_EQ(entriesOf(lines[3])[4], NoValue) << "no current, no resistance";
    const test::ReadBack back = readBack(r.text, "tmp.w3d", false);
    ASSERT_TRUE(back.read.ok) << back.read.error;
}

TEST(SkalaImporter, PositionsWithY) {
    const std::string text = joinLines({"Ax,Ay,Bx,By,Mx,My,Nx,Ny,Tx.I,Rx.U",
                                        "1e15,7,3,8,1,9,2,10,100,50",
                                        "9999,7,3,8,1,9,2,10,100,50"});
    const ImportResult r = ImportSkala(bytesOf(text), "skala.csv");
    ASSERT_TRUE(r.converted()) << r.error;
    const std::vector<std::string> lines = linesOf(r.text);
    EXPECT_EQ(lines[0], "c1 c2 p1 p2 c1y c2y p1y p2y res ");
    // 1e15 puts A at infinity but keeps its y; the nines take the y as well.
    test::expectEntries(lines[1], {NoValue, 3, 1, 2, 7, 8, 9, 10, 0.5});
    test::expectEntries(lines[2], {NoValue, 3, 1, 2, NoValue, 8, 9, 10, 0.5});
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
    for (const Case& c : cases) test::expectRefusal(ImportSkala(bytesOf(c.text), "skala.csv"), "skala.csv", c.reason, c.what);
}

} // namespace
} // namespace qv
