// Editing of the work table: the undo ring restores states bit for bit, smoothing by runs,
// weights of the selected rows, the sign correction and the selection columns.

#include "qc/qc_curves.h"
#include "qc/qc_editing.h"
#include "tests/qc/qc_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv::test {
namespace {

using namespace qccol;

// Compares raw storage, which is stricter than ==: 0.0 and -0.0 count as different. The empty test
// comes first so that memcmp is not handed the data pointer of an empty table.
bool sameBits(const QcTable& a, const QcTable& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(QcRow)) == 0);
}

QcTable tableWith(double v) {
    QcTable t(3);
    for (std::size_t i = 0; i < t.size(); ++i) t[i][Res] = v + 0.1 * static_cast<double>(i);
    return t;
}

TEST(QcUndoRing, UndoAtOpenDoesNothingAndRedoComesBack) {
    QcUndoRing ring;
    QcTable table = tableWith(1.0);
    const QcTable opened = table;
    // Reset stores the opened table as the first state, so a step back has nowhere to go and must
    // leave the table untouched.
    ring.Reset(table);
    EXPECT_FALSE(ring.Step(-1, table)) << "only the opened state exists";
    EXPECT_TRUE(sameBits(table, opened));

    table[1][Res] = 1.0 / 3.0; // an edit whose bits a rounding copy would lose
    table[2][Selected] = 1.0;
    const QcTable edited = table;
    // States are pushed after the edit, not before it. The ring then holds the opened and the
    // edited table, and one step back lands on the opened one.
    ring.Push(table);
    ASSERT_TRUE(ring.Step(-1, table));
    EXPECT_TRUE(sameBits(table, opened));
    ASSERT_TRUE(ring.Step(+1, table));
    EXPECT_TRUE(sameBits(table, edited));
    EXPECT_FALSE(ring.Step(+1, table));
}

TEST(QcUndoRing, PushAfterUndoDropsTheRedoStates) {
    QcUndoRing ring;
    QcTable table = tableWith(1.0);
    ring.Reset(table);
    ring.Push(tableWith(2.0));
    ring.Push(tableWith(3.0));
    ASSERT_TRUE(ring.Step(-1, table));
    ASSERT_TRUE(ring.Step(-1, table));
    // Two undos stand at state 1, so this push puts 4 directly after it. The following redo finds
    // nothing, and one undo leads back to 1.
    ring.Push(tableWith(4.0));
    EXPECT_FALSE(ring.Step(+1, table)) << "2 and 3 are gone";
    ASSERT_TRUE(ring.Step(-1, table));
    EXPECT_TRUE(sameBits(table, tableWith(1.0)));
}

TEST(QcUndoRing, TheTwentySecondPushOverwritesTheOldest) {
    QcUndoRing ring;
    QcTable table = tableWith(0.0);
    ring.Reset(table); // stamp 0
    for (int i = 1; i <= 21; ++i) ring.Push(tableWith(i)); // stamps 1 .. 21: the 22nd state overwrote stamp 0
    // The current state is 21, so twenty undos walk through 20 down to 1, and the next one is
    // refused.
    for (int i = 20; i >= 1; --i) {
        ASSERT_TRUE(ring.Step(-1, table)) << i;
        EXPECT_TRUE(sameBits(table, tableWith(i)));
    }
    EXPECT_FALSE(ring.Step(-1, table)) << "the opened state was overwritten";
    // The slot of stamp 0 was reused, so no slot may still carry it.
    for (std::int32_t s : ring.stamps()) EXPECT_GE(s, 1);
}

TEST(QcEditing, SmoothingByRunsOfOneClassLeavesSingleRowsAlone) {
    QcWorkTable t;
    t.DataType = qcdata::Resistance;
    // Level 0: class 3 at x 0, 1, 2 with 4, 8, 16; class 5 alone; a row without a value.
    // Level 1: one row.
    const double rows[][5] = {{0, 3, 1, 8}, {0, 3, 0, 4}, {0, 3, 2, 16}, {0, 5, 1, 100}, {0, 3, 3, NoValue}, {1, 3, 0, 7}};
    // The columns are level, class, x and resistance. The rows are deliberately not in x order:
    // the run of class 3 is rows 1, 0, 2.
    for (const auto& v : rows) {
        QcRow r{};
        r[Level] = v[0];
        r[Class] = v[1];
        r[X] = v[2];
        r[Res] = v[3];
        r[G] = 2.0;
        t.WorkTable.push_back(r);
    }
    // Each value counts three times and each neighbour in the run once: 4, 8, 16 become 20 / 4 =
    // 5, 44 / 5 = 8.8 and 56 / 4 = 14. The last one uses the neighbour's old 8, not the smoothed
    // 8.8, so results must not feed back into the run.
    SmoothData(t, false);
    EXPECT_DOUBLE_EQ(t.WorkTable[1][Res], (3 * 4.0 + 8) / 4);
    EXPECT_DOUBLE_EQ(t.WorkTable[0][Res], (3 * 8.0 + 4 + 16) / 5);
    EXPECT_DOUBLE_EQ(t.WorkTable[2][Res], (3 * 16.0 + 8) / 4);
    EXPECT_DOUBLE_EQ(t.WorkTable[0][Roa], t.WorkTable[0][Res] * 2.0) << "stored through SetValue";
    EXPECT_EQ(t.WorkTable[3][Res], 100.0);
    EXPECT_EQ(t.WorkTable[4][Res], NoValue);
    EXPECT_EQ(t.WorkTable[5][Res], 7.0);

    // Only the selected rows: the run is rows 1 and 2.
    for (QcRow& r : t.WorkTable) r[Res] = r[Res] == NoValue ? NoValue : 10.0;
    t.WorkTable[1][Res] = 2.0;
    // Row 0 lies between these two in x but is not selected. It must keep 10; taking part would
    // have given (30 + 2 + 10) / 5 = 8.4.
    t.WorkTable[1][Selected] = t.WorkTable[2][Selected] = 1.0;
    SmoothData(t, true);
    EXPECT_DOUBLE_EQ(t.WorkTable[1][Res], (3 * 2.0 + 10) / 4);
    EXPECT_EQ(t.WorkTable[0][Res], 10.0);
}

TEST(QcEditing, WeightsOfSelectedRowsAreRefusedOutsideZeroToOne) {
    QcWorkTable t;
    t.WorkTable.resize(3);
    for (QcRow& r : t.WorkTable) r[Weight] = r[WeightIp] = 1.0;
    t.WorkTable[1][Selected] = 1.0;
    t.WorkTable[2][SelectedIp] = 1.0;
    // Text that is no number, empty text and values beyond either end are refused as a whole: the
    // call returns false and the selected row keeps its weight.
    for (const char* bad : {"abc", "", "1.5", "-0.1"}) {
        EXPECT_FALSE(SetWeightsSelected(t, bad)) << bad;
        EXPECT_EQ(t.WorkTable[1][Weight], 1.0) << bad;
    }
    // A decimal comma is accepted. Row 2 is marked only for IP, so its resistivity weight must not
    // move.
    EXPECT_TRUE(SetWeightsSelected(t, "0,25"));
    EXPECT_EQ(t.WorkTable[1][Weight], 0.25);
    EXPECT_EQ(t.WorkTable[0][Weight], 1.0);
    EXPECT_EQ(t.WorkTable[2][Weight], 1.0);
    // With chargeability the same call reads the IP selection and writes the IP weight, so row 2
    // changes and row 1 does not. The limit 0 itself is allowed.
    t.DataType = qcdata::Chargeability;
    EXPECT_TRUE(SetWeightsSelected(t, "0"));
    EXPECT_EQ(t.WorkTable[2][WeightIp], 0.0);
    EXPECT_EQ(t.WorkTable[1][WeightIp], 1.0);
}

TEST(QcEditing, SignCorrectionCountsZeroAsASign) {
    QcWorkTable t;
    // Observed and calculated pairs. The sign is -1, 0 or 1, so (2, -1), (0, 3) and (2, 0)
    // disagree and are negated, which makes the count 3; the row without an observed value is left
    // alone.
    const double pairs[][2] = {{2, -1}, {-2, -1}, {0, 3}, {2, 0}, {3, 4}, {NoValue, -1}};
    for (const auto& p : pairs) {
        QcRow r{};
        r[Res] = p[0];
        r[CalcRes] = p[1];
        t.WorkTable.push_back(r);
    }
    EXPECT_EQ(CorrectSignsByCalculated(t), 3);
    const double expected[] = {-2, -2, -0.0, -2, 3, NoValue};
    // The comparison treats -0.0 and 0.0 as equal, so only the count above shows that the zero row
    // was corrected.
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(t.WorkTable[i][Res], expected[i]) << i;
}

TEST(QcEditing, SelectionFollowsTheDataType) {
    QcWorkTable t;
    t.WorkTable.resize(2);
    SetRowSelected(t, 1, true);
    EXPECT_TRUE(RowSelected(t, 1));
    // Switching the type changes which column is read, so the mark just set on row 1 is not
    // visible here.
    t.DataType = qcdata::Chargeability;
    EXPECT_FALSE(RowSelected(t, 1)) << "IP has its own selection";
    t.DataType = qcdata::Normed;
    DeselectAll(t);
    EXPECT_FALSE(RowSelected(t, 1));
    SetRowSelected(t, 7, true); // outside: nothing

}

} // namespace
} // namespace qv::test
