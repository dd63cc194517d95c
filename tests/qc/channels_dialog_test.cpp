// The "Channels" table driven by keys: typed values refused by the rule of the value kind, the
// clipboard keys that never add rows and copy only from the focused grid, "Delete unchecked", an
// OK that the reader refuses; and the "Remote electrodes" table read back as edited.
#include "core/number_text.h"
#include "qc/ui/channels_dialog.h"
#include "qc/ui/remote_electrodes_dialog.h"
#include "tests/support/event_settle.h"
#include "tests/support/mutation.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Created on the first call and kept until the process ends. argc and argv are static because
// QApplication goes on referring to them.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "qc_table_windows_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// The middle row is the unchecked one, which tells a list of channels to keep from a list of
// channels to delete.
std::vector<ChannelRow> threeRows() {
    return {{"1", "0.14", "a", true}, {"2", "0.18", "b", false}, {"3", "0.22", "c", true}};
}

class ChannelsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        w.setRows(ChannelValueKind::Time, threeRows());
        w.show();
        ASSERT_TRUE(test::waitForExposed(&w));
    }
    /// Types `text` into the value cell of `row` and presses Enter.
    void type(int row, const QString& text) {
        QTableWidget* g = w.AdvStringGrid1;
        g->setFocus();
        g->setCurrentCell(row, 1);
        // Opens the cell's real editor, so the text passes through the same check as a user's
        // typing; setting the item's text directly would bypass the editor.
        g->editItem(g->item(row, 1));
        // A closed editor is hidden first and deleted later, so one from an earlier call may still
        // be among the children. Only the visible one belongs to this edit.
        QLineEdit* editor = nullptr;
        for (QLineEdit* e : g->findChildren<QLineEdit*>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        // Selecting the old text makes the typed keys replace it rather than extend it.
        editor->selectAll();
        QTest::keyClicks(editor, text);
        QTest::keyClick(editor, Qt::Key_Return);
        // The view commits a finished edit through a queued call.
        QCoreApplication::processEvents();
    }
    QString value(int row) const { return w.AdvStringGrid1->item(row, 1)->text(); }

    // Members are built in the order they are declared, so this one must stay above `w`; SetUp
    // would run too late to create the application.
    struct AppFirst {
        AppFirst() { app(); }
    } appFirst_; // the window below needs the application
    Tchfrm w;
};

TEST_F(ChannelsWindow, FilledRows) {
    QTableWidget* g = w.AdvStringGrid1;
    EXPECT_EQ(w.windowTitle(), "Channels");
    EXPECT_EQ(g->horizontalHeaderItem(1)->text(), "time, s");
    ASSERT_EQ(g->rowCount(), 3);
    EXPECT_EQ(g->item(1, 0)->text(), "2");
    EXPECT_EQ(g->item(1, 3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(g->item(2, 2)->textAlignment(), int(Qt::AlignCenter));
    EXPECT_EQ(w.rows(), threeRows());
}

// A refused entry puts the previous text back, here "0.14", while an accepted one stays as typed,
// so "0,5" keeps its comma in the cell.
TEST_F(ChannelsWindow, TypedTimesFollowTheRule) {
    const struct {
        const char* text;
        bool taken;
    } cases[] = {{"0.0005", false}, {"150", false}, {"0,5", true}, {"100", true}, {"x", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        type(0, c.text);
        EXPECT_EQ(value(0), c.taken ? QString(c.text) : QString("0.14"));
        // Restores the rows so that the next case starts from "0.14" again and a refusal can be
        // recognised by that text.
        w.setRows(ChannelValueKind::Time, threeRows());
    }
    w.setRows(ChannelValueKind::Frequency, threeRows());
    EXPECT_EQ(w.AdvStringGrid1->horizontalHeaderItem(1)->text(), "frq, Hz");
    type(0, "150");
    EXPECT_EQ(value(0), "150") << "frequencies take any positive number";
}

TEST_F(ChannelsWindow, PasteNeverAddsRows) {
    QTableWidget* g = w.AdvStringGrid1;
    QStringList lines;
    for (int i = 0; i < 10; ++i) lines << QString("0.%1\tname%1\tignored").arg(i + 3);
    QApplication::clipboard()->setText(lines.join('\n'));
    g->setFocus();
    // Pasting starts at the current cell, row 1 of three, so only the first two of the ten lines
    // have a row to go to and the other eight are dropped.
    g->setCurrentCell(1, 1);
    QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(g->rowCount(), 3);
    EXPECT_EQ(value(0), "0.14") << "rows above the current one stay";
    EXPECT_EQ(value(1), "0.3");
    EXPECT_EQ(value(2), "0.4");
    EXPECT_EQ(g->item(2, 2)->text(), "name4");
    EXPECT_EQ(g->item(2, 3)->text(), "") << "the check column takes no text";
}

TEST_F(ChannelsWindow, CopyTakesTheSelectionOfTheFocusedGridOnly) {
    QTableWidget* g = w.AdvStringGrid1;
    g->setFocus();
    // The range is given as top, left, bottom, right: the values and names of the first two rows.
    // They are copied with tabs between columns and a line break between rows, with none after the
    // last.
    g->setRangeSelected(QTableWidgetSelectionRange(0, 1, 1, 2), true);
    QTest::keyClick(g, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "0.14\ta\n0.18\tb");

    // A marker text, so that a copy made while the OK button has the focus would be noticed. The
    // selection in the grid is still there, and only the focus has changed.
    QApplication::clipboard()->setText("untouched");
    auto* ok = w.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    ok->setFocus();
    QTest::keyClick(ok, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "untouched");
}

TEST_F(ChannelsWindow, DeleteUncheckedPassesTheCheckStates) {
    arofboolM passed;
    // The window hands over its check states as a list to keep, in row order.
    w.onDeleteUnchecked = [&](const arofboolM& keep) { passed = keep; };
    w.Deleteunchecked1->trigger();
    EXPECT_EQ(passed, (arofboolM{true, false, true}));
    // With nothing unchecked the command still calls back, now with a list that keeps all three
    // rows.
    for (int r = 0; r < 3; ++r) w.AdvStringGrid1->item(r, 3)->setCheckState(Qt::Checked);
    w.Deleteunchecked1->trigger();
    EXPECT_EQ(passed, (arofboolM{true, true, true}));
    EXPECT_TRUE(w.PopupMenu1->actions().contains(w.Deleteunchecked1));
}

TEST_F(ChannelsWindow, RefusedOkKeepsTheWindowOpen) {
    int asked = 0;
    // The callback decides whether OK closes the window: it returns false on the first call and
    // true on the second, so the same accept() is seen both refused and carried out.
    w.onAccept = [&] { return ++asked > 1; };
    w.accept();
    EXPECT_TRUE(w.isVisible());
    w.accept();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(ChannelsWindow, DamagedPastesKeepTheRowsAndNeverReadAsValues) {
    // The twenty windows of a Syscal export (Mdly 120 ms, windows of 40 ms) as the clipboard holds
    // them after a copy of the value and name columns.
    std::vector<timelapsrec> channels;
    std::string text;
    for (int k = 0; k < 20; ++k) {
        timelapsrec c;
        // The values run from 0.14 to 0.90 in steps of 0.04. They are all valid times, so the
        // range check at the end also holds for rows that the paste left alone.
        c.value = 0.14 + 0.04 * k;
        c.kind = ChannelIpWindow;
        c.name = FloatToTextDigits(c.value, 1, 1);
        channels.push_back(c);
        text += FloatToTextDigits(c.value, 2, 0) + "\t" + c.name + "\n";
    }
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const std::vector<ChannelRow> shown = ChannelRows(channels);
    QTableWidget* g = w.AdvStringGrid1;
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        // The damage depends on the seed alone, so a failure can be repeated from the seed shown
        // in the trace.
        const std::vector<std::uint8_t> damaged = test::Mutator(seed).damage(bytes, false);
        w.setRows(ChannelValueKind::Time, shown);
        // The explicit length keeps a zero byte from cutting the text short, and bytes that are
        // not valid UTF-8 become replacement characters, so the paste still receives the rest.
        QApplication::clipboard()->setText(QString::fromUtf8(reinterpret_cast<const char*>(damaged.data()),
                                                             static_cast<qsizetype>(damaged.size())));
        g->setFocus();
        g->setCurrentCell(0, 1);
        QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
        ASSERT_EQ(g->rowCount(), 20);
        // Reads into a fresh copy for this seed, so values taken from one damaged paste cannot
        // leak into the next comparison.
        std::vector<timelapsrec> read = channels;
        const std::string error = ReadChannelRows(read, shown, w.rows());
        // Two outcomes are allowed. Either the reader reports an error and leaves the values as
        // they were, or it accepts the table and each value is finite and between 0.001 and 100.
        for (std::size_t k = 0; k < read.size(); ++k) {
            if (!error.empty()) {
                EXPECT_EQ(read[k].value, channels[k].value) << "a refused table changes nothing";
                continue;
            }
            EXPECT_TRUE(std::isfinite(read[k].value) && read[k].value >= 0.001 && read[k].value <= 100.0) << read[k].value;
        }
    }
}

TEST(RemoteElectrodesWindow, RowsReadBackAsEdited) {
    app();
    Trmtfrm w;
    EXPECT_EQ(w.windowTitle(), "Remote electrodes");
    // Only the two texts of a row are passed in. The window adds the "#" column itself, counting
    // from 1, keeps it read-only and leaves it out of rows(), so an edit in grid column 2 comes
    // back as the second text.
    w.setRows({{"-500.25", "3"}, {"900", "1"}});
    QTableWidget* g = w.AdvStringGrid1;
    ASSERT_EQ(g->rowCount(), 2);
    EXPECT_EQ(g->horizontalHeaderItem(0)->text(), "#");
    EXPECT_EQ(g->item(1, 0)->text(), "2");
    EXPECT_FALSE(g->item(1, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(g->item(1, 2)->flags() & Qt::ItemIsEditable);
    g->item(1, 2)->setText("12.5");
    const std::vector<std::array<std::string, 2>> expected{{"-500.25", "3"}, {"900", "12.5"}};
    EXPECT_EQ(w.rows(), expected);
}

} // namespace
} // namespace qv
