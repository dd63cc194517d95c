// Guards the "Electrodes array settings" window: the grid that follows the array, header clicks
// and step edits, the worksheet of a roll-along design and its counts, point tips and clicks, the
// threshold filling and its range, the six sequence writers behind the save dialog (a file without
// repeated measurements), "Create" with its refusals, and the settings a project stores.

#include "survey_gui_support.h"
#include "survey_test_support.h"

#include "charts/ui/chart_point_series.h"
#include "survey/designer_worksheet.h"
#include "survey/ui/array_designer_window.h"
#include "tests/support/event_settle.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <set>

namespace qv {
namespace {

using test::TempFolder;

// Drives one designer window without modal dialogs: the window's message, question and save-path
// hooks are replaced by lambdas, so a test scripts the user's replies and then reads what the
// window said. SetUp builds a fresh window with default settings for each test and hooks up
// messages and questions; tests that save install the save-path hook themselves. A test changes a
// widget, then compares the grid, the chart and the state behind them, which have to agree after
// each edit. Tests that send real mouse clicks show the window first, because the click position
// comes from the laid-out grid or button.
class DesignerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt widgets need an application object, so this call has to come before the window is
        // constructed.
        test::surveyApp();
        w = std::make_unique<Tsurvfrm1>();
        w->showMessage = [this](const QString& text) { messages << text; };
        // An exhausted queue answers like Cancel, so a question the test did not expect ends
        // instead of blocking. The question is recorded before the reply is chosen, as
        // title|label|default, which lets a test check the wording even of a cancelled prompt.
        w->askText = [this](const QString& title, const QString& label, const QString& value) -> std::optional<QString> {
            questions << title + "|" + label + "|" + value;
            if (answers.empty()) return std::nullopt;
            const std::optional<QString> a = answers.front();
            answers.pop_front();
            return a;
        };
    }

    // A missing item reads as an empty string, so a comparison fails cleanly instead of
    // dereferencing null.
    QString cell(int row, int column) const {
        const QTableWidgetItem* item = w->AdvStringGrid1->item(row, column);
        return item ? item->text() : QString();
    }
    // The headings are ordinary cells in row 0 of the grid, not a Qt header view. Data therefore
    // starts at row 1, and level i of the state stands in row i + 1.
    QStringList headerRow() const {
        QStringList out;
        for (int c = 0; c < w->AdvStringGrid1->columnCount(); ++c) out << cell(0, c);
        return out;
    }
    /// Check states of a check-box column, rows that have a cell only.
    std::vector<bool> checks(int column) const {
        std::vector<bool> out;
        for (int r = 1; r < w->AdvStringGrid1->rowCount(); ++r) {
            const QTableWidgetItem* item = w->AdvStringGrid1->item(r, column);
            // Rows whose cell is absent or not checkable are skipped, so the result can be shorter
            // than the number of levels, and its index is not a row number.
            if (item && (item->flags() & Qt::ItemIsUserCheckable)) out.push_back(item->checkState() == Qt::Checked);
        }
        return out;
    }
    void clickHeader(int column, Qt::MouseButton button) {
        // visualItemRect gives viewport coordinates, which is why the click goes to the viewport
        // and not to the table itself. The heading item must exist and be laid out, so callers
        // show the window first.
        const QRect rect = w->AdvStringGrid1->visualItemRect(w->AdvStringGrid1->item(0, column));
        QTest::mouseClick(w->AdvStringGrid1->viewport(), button, {}, rect.center());
    }

    std::unique_ptr<Tsurvfrm1> w;
    QStringList messages;
    QStringList questions;
    // Replies are used from the front, one per question. An entry without a value stands for
    // Cancel, an entry with an empty string for OK on an empty field.
    std::deque<std::optional<QString>> answers;
};

TEST_F(DesignerWindow, StartsWithPoleDipoleOnFortyEightElectrodes) {
    EXPECT_EQ(w->windowTitle(), QString("Electrodes array settings"));
    EXPECT_EQ(w->ComboBox1->currentText(), QString("Pole-Dipole(A-MN)"));
    EXPECT_EQ(w->ComboBox2->currentText(), QString("Forward A-MN"));
    EXPECT_FALSE(w->geometryGroupVisible()) << "shown by \"Create survey\"";
    EXPECT_EQ(w->Chart1->xAxis->label(), QString("X,m"));
    EXPECT_EQ(w->Chart1->yAxis->label(), QString("sp,m"));
    EXPECT_TRUE(w->Chart1->yAxis->rangeReversed());
    EXPECT_EQ(w->state().electrodeCount, 48);
    EXPECT_EQ(w->SpinEdit4->value(), 3);
    EXPECT_EQ(w->Edit2->text(), QString("10"));
    EXPECT_FALSE(w->state().quadrupoles.empty());
    EXPECT_FALSE(w->Image1->pixmap().isNull()) << "the array's sketch";
}

TEST_F(DesignerWindow, ArrayChangeRebuildsTheGrid) {
    EXPECT_EQ(headerRow().mid(0, 4), (QStringList{"#", "A0", "1 x a", "step [K]"}));
    w->ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::DipoleDipole));
    EXPECT_EQ(w->ComboBox2->count(), 3);
    EXPECT_EQ(w->ComboBox2->itemText(1), QString("Reverse MN-AB"));
    const QStringList header = headerRow();
    EXPECT_EQ(header.mid(0, 6), (QStringList{"#", "00", "1 x a", "step [K]", "3 x a", "step [K]"}));
    // Two leading columns hold the row number and the level's distance; each cell then takes a
    // pair, check box and step. Cell c has its check box in column 2c + 2 and its step in column
    // 2c + 3, and the extra row is the heading.
    EXPECT_EQ(w->AdvStringGrid1->columnCount(), static_cast<int>(2 * w->state().levels[0].cells.size() + 2));
    EXPECT_EQ(w->AdvStringGrid1->rowCount(), static_cast<int>(w->state().levels.size() + 1));
    // Row 1: level 2 (s = 1, v = 1) at a = 5 m; K = 6 pi 5 m = 94.2.
    EXPECT_EQ(cell(1, 0), QString("1"));
    EXPECT_EQ(cell(1, 1), QString("10"));
    EXPECT_EQ(cell(1, 3), QString("1 [94]"));

    w->ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::Wenner));
    // The whole heading row is compared here, not just its start, so this also proves that the
    // columns left from the wider dipole-dipole grid are gone.
    EXPECT_EQ(headerRow(), (QStringList{"#", "AB/2", "1 x a", "step [K]"}));
    w->ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::PolePole));
    EXPECT_EQ(headerRow(), (QStringList{"#", "AM/2", "M", "step [K]"}));
    w->ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::Schlumberger));
    EXPECT_FALSE(w->ComboBox2->isEnabled());
    EXPECT_EQ(w->ComboBox2->count(), 1);
}

TEST_F(DesignerWindow, WennerSubArrayShowsItsOwnFactors) {
    w->ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::Wenner));
    // The factor is copied before the switch, because the same cell holds the beta value
    // afterwards.
    const double alpha = w->state().levels[0].cells[0].K;
    w->ComboBox2->setCurrentIndex(subarray::Beta);
    EXPECT_NEAR(w->state().levels[0].cells[0].K, 3 * alpha, 1e-9) << "beta 6 pi a against alpha 2 pi a";
    // The beta order puts both current electrodes side by side, so B of the first quadrupole is at
    // index 1. In the alpha order A M N B it would come after the two potential electrodes.
    EXPECT_EQ(w->state().quadrupoles.front()[quad::B], 1) << "A B M N";
}

TEST_F(DesignerWindow, HeaderClicksSetAndClearAColumn) {
    w->show();
    ASSERT_TRUE(qv::test::waitForExposed(w.get()));
    const std::vector<bool> before = checks(2);
    ASSERT_FALSE(before.empty());
    clickHeader(2, Qt::RightButton);
    // Column 2 is the check-box column of cell 0, so after the right click no quadrupole may carry
    // cell index 0.
    EXPECT_EQ(checks(2), std::vector<bool>(before.size(), false));
    for (const Quadrupole& q : w->state().quadrupoles) EXPECT_NE(q[quad::Cell], 0) << "column 1 x a cleared";
    clickHeader(2, Qt::LeftButton);
    EXPECT_EQ(checks(2), std::vector<bool>(before.size(), true));
    std::size_t fromColumn = 0, counted = 0;
    for (const Quadrupole& q : w->state().quadrupoles) fromColumn += q[quad::Cell] == 0 ? 1 : 0;
    // Adds up what the grid claims for cell 0 over all levels. Cells that do not exist are left
    // out, and the sum must equal the quadrupoles really built from that column.
    for (const alevel& l : w->state().levels) counted += l.cells[0].exists ? std::size_t(l.cells[0].count) : 0;
    EXPECT_EQ(fromColumn, counted);
    EXPECT_GT(fromColumn, before.size());
    // A click on a step header changes nothing.
    const auto count = w->state().quadrupoles.size();
    // Column 3 is the step column of the same cell. The right button is used because it would
    // empty the column if a step heading were taken for its neighbour, and the quadrupole count
    // would show it.
    clickHeader(3, Qt::RightButton);
    EXPECT_EQ(w->state().quadrupoles.size(), count);
}

TEST_F(DesignerWindow, CheckBoxClickRebuildsTheQuadrupoles) {
    QTableWidgetItem* item = w->AdvStringGrid1->item(1, 2);
    ASSERT_TRUE(item->flags() & Qt::ItemIsUserCheckable);
    ASSERT_EQ(item->checkState(), Qt::Checked);
    // Both counts are taken before the box is cleared; the rebuilt list must be shorter by exactly
    // this one cell's share, leaving the other cells untouched.
    const auto count = w->state().quadrupoles.size();
    const int cellCount = w->state().levels[0].cells[0].count;
    item->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(w->state().levels[0].cells[0].selected);
    EXPECT_EQ(w->state().quadrupoles.size(), count - static_cast<std::size_t>(cellCount));
}

TEST_F(DesignerWindow, StepEditShowsStepAndWholeFactor) {
    w->show();
    ASSERT_TRUE(qv::test::waitForExposed(w.get()));
    // Through the grid's own spin editor: row 1, column 3 (level 1.5, dipole 1).
    QTableWidgetItem* item = w->AdvStringGrid1->item(1, 3);
    w->AdvStringGrid1->setCurrentItem(item);
    w->AdvStringGrid1->editItem(item);
    // The editor exists only while the cell is being edited, so it is looked up after editItem.
    // The viewport is searched first and the whole grid second.
    auto* spin = w->AdvStringGrid1->viewport()->findChild<QSpinBox*>();
    if (!spin) spin = w->AdvStringGrid1->findChild<QSpinBox*>();
    ASSERT_NE(spin, nullptr);
    spin->setValue(3);
    QTest::keyClick(spin, Qt::Key_Return);
    // The view commits the editor through a queued call.
    QCoreApplication::processEvents();
    EXPECT_EQ(item->text(), QString("3 [63]")) << "K = 2 pi 1 x 2 x 5 m = 62.8";
    EXPECT_EQ(w->state().levels[0].cells[0].step, 3);
    const auto& q = w->state().quadrupoles;
    // The first two quadrupoles belong to this cell, so their A electrodes lie one step apart:
    // with step 3 the second A is three electrodes further on.
    EXPECT_EQ(q[1][quad::A] - q[0][quad::A], 3) << "the cell's quadrupoles move by 3";

    // The validator is called directly with texts the spin editor would not let through. Zero, a
    // word and a check-box column are refused and must leave the shown text alone, while 4 is
    // accepted and written into the cell together with the unchanged factor.
    EXPECT_FALSE(w->AdvStringGrid1CellValidate(1, 3, "0"));
    EXPECT_FALSE(w->AdvStringGrid1CellValidate(1, 3, "two"));
    EXPECT_FALSE(w->AdvStringGrid1CellValidate(1, 2, "2")) << "a check-box column";
    EXPECT_EQ(item->text(), QString("3 [63]"));
    EXPECT_TRUE(w->AdvStringGrid1CellValidate(1, 3, "4"));
    EXPECT_EQ(item->text(), QString("4 [63]"));
}

TEST_F(DesignerWindow, RollAlongShowsThreeCopiesAndCounts) {
    // The size of a single set is taken first, since it is the yardstick for the copies: two
    // shifts give the original plus two, hence 3n points.
    const int n = static_cast<int>(w->state().quadrupoles.size());
    w->SpinEdit2->setValue(12);
    w->SpinEdit3->setValue(2);
    EXPECT_EQ(w->Series1->count(), 3 * n);
    EXPECT_EQ(w->statusText(1), QString("Number set datum %1, All data number %2").arg(n).arg(3 * n));
    // The copies follow one another in the series in the same order, so point n is point 0 of the
    // second copy. A shift of 12 electrodes at 5 m moves it 60 m, and the third copy lies 120 m
    // away.
    EXPECT_DOUBLE_EQ(w->Series1->point(n).x - w->Series1->point(0).x, 12 * 5.0);
    EXPECT_DOUBLE_EQ(w->Series1->point(2 * n).x - w->Series1->point(0).x, 24 * 5.0);
    // The colour toggle fills the points.
    EXPECT_FALSE(w->Series1->filled);
    w->abcToolbarButton1->click();
    EXPECT_TRUE(w->Series1->filled);
}

TEST_F(DesignerWindow, SpacingEditFollowsIntoGridAndFactors) {
    const double k = w->state().levels[0].cells[0].K;
    w->Edit1->setText("2.5");
    EXPECT_EQ(w->state().spacing, 2.5);
    // The factor is proportional to the spacing, so going from 5 m to 2.5 m halves it.
    EXPECT_NEAR(w->state().levels[0].cells[0].K, k / 2, 1e-9);
    EXPECT_EQ(cell(1, 1), QString("3.8")) << "1.5 x 2.5 m";
    // Unreadable, too small, too large and empty texts are each typed over the last one. The state
    // has to keep the last good spacing, 2.5, whatever the field shows.
    for (const char* bad : {"abc", "0.001", "2000", ""}) {
        w->Edit1->setText(bad);
        EXPECT_EQ(w->state().spacing, 2.5) << bad;
    }
}

TEST_F(DesignerWindow, PointTipsAndClicks) {
    // The tip numbers electrodes from 1 and shows the factor with two decimals. Pole-dipole names
    // three electrodes only, as the second current electrode is not part of the layout.
    EXPECT_EQ(w->ChartTool1GetText(0), QString("C1 P2 P3 K:62.83"));
    // A point of the last quadrupole selects its level cell and moves the grid cursor there.
    const int last = static_cast<int>(w->state().quadrupoles.size()) - 1;
    const Quadrupole q = w->state().quadrupoles[static_cast<std::size_t>(last)];
    w->Chart1ClickSeries(last);
    EXPECT_EQ(w->state().selectedLevel, q[quad::Level]);
    EXPECT_EQ(w->state().selectedColumn, q[quad::Cell]);
    EXPECT_EQ(w->AdvStringGrid1->currentRow(), static_cast<int>(q[quad::Level]) + 1);
    // The cursor goes to the check-box column of the cell, not to its step column: cell 0 is
    // column 2, cell 1 is column 4.
    EXPECT_EQ(w->AdvStringGrid1->currentColumn(), 2 * static_cast<int>(q[quad::Cell]) + 2);
    // The reverse mapping, from a step column: row 3 is level 2, and column 5 is the step column
    // of cell 1, as 2 x 1 + 3 = 5.
    w->AdvStringGrid1SelectCell(3, 5);
    EXPECT_EQ(w->state().selectedLevel, 2);
    EXPECT_EQ(w->state().selectedColumn, 1);
}

TEST_F(DesignerWindow, ThresholdTakesOnlyTenToTenThousand) {
    const DesignerState before = w->state();
    for (const char* refused : {"5", "10001", "much", ""}) {
        answers = {QString(refused)};
        w->Fillingbymaxcoeff1->trigger();
        // Electrodes are compared rather than counts, because a refused threshold could otherwise
        // swap quadrupoles and keep their number.
        EXPECT_EQ(test::electrodesOf(w->state().quadrupoles), test::electrodesOf(before.quadrupoles)) << refused;
    }
    answers = {std::nullopt};
    w->Fillingbymaxcoefffull1->trigger();
    EXPECT_EQ(questions.back(), QString("Input treshold coeff|10..10000|2000"));
    EXPECT_EQ(w->state().quadrupoles.size(), before.quadrupoles.size()) << "Cancel";

    answers = {QString("2000")};
    w->Fillingbymaxcoefffull1->trigger();
    // The expected result is made on a copy of the starting state with the model functions
    // themselves. Filling has to come before building, since the quadrupoles are derived from the
    // cells that the filling leaves selected.
    DesignerState expected = before;
    FillByMaxK(expected, true, 2000);
    BuildQuadrupoles(expected, ArrayKind::PoleDipole, 0);
    EXPECT_EQ(test::electrodesOf(w->state().quadrupoles), test::electrodesOf(expected.quadrupoles));
    EXPECT_EQ(cell(1, 3), QString("1 [63]"));
}

TEST_F(DesignerWindow, SaveDialogFiltersCallTheirWriters) {
    TempFolder folder;
    struct Case {
        int filter;
        std::vector<std::string> files;
    };
    // With one shift, five of the six filters write a second file beside the first; filter 5 puts
    // everything into a single command file.
    w->SpinEdit3->setValue(1);
    const std::vector<Case> cases = {
        {1, {"s1.txt", "s2_n.txt"}}, {2, {"s1.xml", "s2_n.xml"}},   {3, {"s1.sem", "s2_n_roll.sem"}},
        {4, {"s1.txt", "s2_n.txt"}}, {5, {"s.cmd"}},                {6, {"s1.sem", "s2_n.sem"}},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder, because filters 1 and 4, and likewise 3 and 6, produce
        // files with the same extension that would otherwise hide each other.
        TempFolder out;
        w->saveDialog = [&](int& filter) {
            filter = c.filter;
            // The chosen path ends in .txt for every filter. The filter decides the final name:
            // for filter 2, s.txt becomes s1.xml and s2_n.xml.
            return QString::fromStdString(out.file("s.txt"));
        };
        // Answers a channel question if the writer asks one. Assigning the queue anew drops a
        // reply that the previous case did not use.
        answers = {QString("4")};
        w->SpeedButton2->click();
        std::vector<std::string> expected = c.files;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(out.names(), expected) << "filter " << c.filter;
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
}

// Guards the instrument file against repeated measurements: the gradient "MN-A-MN-B-MN" on 48
// electrodes wrote 3529 Syscal rows of which only 1991 were distinct.
TEST_F(DesignerWindow, SyscalFileOfTheOuterGradientHoldsNoRepeat) {
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    w->ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::Gradient));
    w->ComboBox2->setCurrentIndex(subarray::GradientOutside);
    ASSERT_EQ(w->ComboBox2->currentText(), QString("MN-A-MN-B-MN"));
    TempFolder out;
    w->saveDialog = [&](int& filter) {
        filter = 1; // "Syscal sequence [*.txt]"
        return QString::fromStdString(out.file("s.txt"));
    };
    QTest::mouseMove(w->SpeedButton2);
    QTest::mouseClick(w->SpeedButton2, Qt::LeftButton);
    std::ifstream in(out.file("s1.txt"));
    ASSERT_TRUE(in.good());
    std::string line;
    std::getline(in, line); // "#  A   B   M   N"
    // Swapping A with B or M with N gives the same measurement, so each pair is ordered before it
    // goes into the set. Rows 1 5 2 3 and 5 1 3 2 both become ((1,5),(2,3)) and count as one.
    std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> distinct;
    int rows = 0;
    for (int number, a, b, m, n; in >> number >> a >> b >> m >> n; ++rows)
        distinct.insert({std::minmax(a, b), std::minmax(m, n)});
    // Without this check an empty or unreadable table would pass the comparison below as 0 equal
    // to 0.
    EXPECT_GT(rows, 1000);
    EXPECT_EQ(static_cast<int>(distinct.size()), rows);
}

TEST_F(DesignerWindow, ChannelCountIsAskedUntilItIsANumber) {
    TempFolder out;
    w->saveDialog = [&](int& filter) {
        filter = 2;
        return QString::fromStdString(out.file("abem"));
    };
    // The first two replies each cost a message and a new question; the third is accepted despite
    // its blanks. That makes two messages and three questions.
    answers = {QString("eight"), QString("2.5"), QString(" 25 ")};
    w->SpeedButton2Click();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(questions.size(), 3);
    EXPECT_EQ(questions.front(), QString("Enter channel number|1..20|8"));
    // 25 is clamped to 20: the first transmitter's receivers of the default design fit one measure.
    const std::string text = test::readText(out.path() / "abem1.xml");
    EXPECT_NE(text.find("<Measure>"), std::string::npos);

    // Cancel keeps 8.
    messages.clear();
    answers = {std::nullopt};
    w->SpeedButton2Click();
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(DesignerWindow, FileThatCannotBeWrittenIsNamed) {
    w->saveDialog = [](int& filter) {
        filter = 1;
        return QString("/nonexistent-folder/seq.txt");
    };
    w->SpeedButton2Click();
    ASSERT_EQ(messages.size(), 1);
    // The message has to name the file that was really tried, seq1.txt, not the seq.txt picked in
    // the dialog.
    EXPECT_TRUE(messages[0].contains("/nonexistent-folder/seq1.txt")) << messages[0].toStdString();
}

TEST_F(DesignerWindow, CreateWritesTheSurveyOrRefuses) {
    TempFolder work;
    w->setWorkFolder(QString::fromStdString(work.path().string()));
    w->Edit2->setText("ten");
    w->SpeedButton1Click();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(work.names().empty()) << "nothing written";
    EXPECT_EQ(w->result(), 0);

    w->Edit2->setText("10");
    // A bad spacing text leaves the last good value in the state, so Create must judge the text in
    // the field; going by the state, it would quietly write a survey with 5 m.
    w->Edit1->setText("five");
    w->SpeedButton1Click();
    EXPECT_EQ(messages.size(), 2);
    EXPECT_TRUE(work.names().empty());

    w->Edit1->setText("5");
    w->show();
    w->SpeedButton1Click();
    // The count still includes the two earlier refusals, so 2 means that the successful run added
    // no message.
    EXPECT_EQ(messages.size(), 2);
    EXPECT_EQ(work.names(), (std::vector<std::string>{"tmp.w3d"}));
    EXPECT_EQ(w->result(), QDialog::Accepted);
    const std::string text = test::readText(work.path() / "tmp.w3d");
    // The column names are cut at the first CRLF, so the check also fixes the line ending of the
    // file.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "prof c1x c2x p1x p2x c1y c2y p1y p2y ro_a eta_a");
}

// "Create" refuses a line separation that is no usable length in words and writes nothing; the
// window stays as it was. (Once 1e308 went into the survey as the distance between the lines.)
TEST_F(DesignerWindow, CreateRefusesALineSeparationThatIsNoUsableLength) {
    TempFolder work;
    w->setWorkFolder(QString::fromStdString(work.path().string()));
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    // Size, quadrupole count and status are noted before the first refusal, and every round is
    // compared with them, so a change that builds up over several refusals is caught too.
    const QSize size = w->size();
    const std::size_t quadrupoles = w->state().quadrupoles.size();
    const QString status = w->statusText(1);
    // The list mixes texts that are no number with ones that parse but are unusable: zero,
    // negative, just over the bound, huge, and nan and inf, which a plain conversion to double can
    // accept.
    for (const char* text : {"1e308", "100001", "abc", "", "-1", "0", "nan", "inf"}) {
        SCOPED_TRACE(text);
        messages.clear();
        test::typeInto(w->Edit2, text);
        test::clickOn(w->SpeedButton1);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0],
                  QString("\"Line separation, m\" takes a number of metres above 0 and at most 100000 (100 km); \"") +
                      text + "\" is not one");
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(w->result(), 0);
        EXPECT_TRUE(work.names().empty()) << "nothing written";
        EXPECT_EQ(w->Edit2->text(), QString(text)) << "the typed text stays to be mended";
        EXPECT_EQ(w->size(), size);
        EXPECT_EQ(w->state().quadrupoles.size(), quadrupoles);
        EXPECT_EQ(w->statusText(1), status);
    }
    messages.clear();
    test::typeInto(w->Edit2, "100000");
    test::clickOn(w->SpeedButton1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(work.names(), (std::vector<std::string>{"tmp.w3d"})) << "the bound itself is a separation";
}

TEST_F(DesignerWindow, CreateRefusesAnEmptyDesign) {
    TempFolder work;
    w->setWorkFolder(QString::fromStdString(work.path().string()));
    // Pole-dipole needs three electrodes, so two leave no quadrupole to write. The assertion below
    // makes sure that the design really is empty before Create is tried.
    w->SpinEdit1->setValue(2);
    ASSERT_TRUE(w->state().quadrupoles.empty());
    w->SpeedButton1Click();
    EXPECT_EQ(messages.size(), 1);
    EXPECT_TRUE(work.names().empty());
}

TEST_F(DesignerWindow, ProjectSettingsRoundTrip) {
    w->SpinEdit1->setValue(32);
    w->Edit1->setText("2,5");
    w->SpinEdit2->setValue(16);
    w->SpinEdit3->setValue(3);
    w->SpinEdit4->setValue(5);
    w->Edit2->setText("12.5");
    const DesignerSettings s = w->settings();
    EXPECT_EQ(s.electrodeCount, 32);
    EXPECT_EQ(s.spacing, 2.5) << "a decimal comma reads as a point";
    // The separation is stored as typed, comma included, while the spacing beside it is the parsed
    // number.
    EXPECT_EQ(s.minimalSeparation, "2,5");
    EXPECT_EQ(s.spinLines, 5);

    // A second window starts from the defaults, 48 electrodes at 5 m, so the values checked below
    // can only have come through applySettings.
    Tsurvfrm1 other;
    other.applySettings(s);
    EXPECT_EQ(other.settings().electrodeCount, 32);
    EXPECT_EQ(other.settings().spacing, 2.5);
    EXPECT_EQ(other.settings().shiftCount, 3);
    EXPECT_EQ(other.settings().cableShift, 16);
    EXPECT_EQ(other.SpinEdit4->value(), 5);
    EXPECT_EQ(other.Edit2->text(), QString("12.5"));
    // Equal quadrupoles show that applying the settings also rebuilt the design and did not merely
    // fill the fields.
    EXPECT_EQ(test::electrodesOf(other.state().quadrupoles), test::electrodesOf(w->state().quadrupoles));

    // A project written before the designer's settings were kept holds zeros: the window keeps its own.
    other.applySettings(DesignerSettings{});
    EXPECT_EQ(other.state().electrodeCount, 32);
    EXPECT_EQ(other.state().spacing, 2.5);
    EXPECT_EQ(other.state().cableShift, 16);
}

} // namespace
} // namespace qv
