// Guards the "Locations" table as the user works it: rows numbered from 1 and sorted by Y then X,
// an edit of a sorted row changing the point that row shows, points typed onto the same x and y
// turning red together and back, check boxes selecting points, Ctrl+C and Ctrl+V as
// tab-separated text where a paste never adds rows and refuses what is no number, and the
// import by name showing the new values at one decimal.
#include "layout/locations.h"
#include "layout/ui/locations_window.h"
#include "tests/layout/layout_ui_test_support.h"

#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace qv {
namespace {

class TlocfrmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Made in this order, shown sorted by y: point 2 (y 0), point 0 (y 5), point 1 (y 9).
        const double xyz[][3] = {{10, 5, 1}, {20, 9, 3}, {30, 0, 2}};
        for (const auto& c : xyz) {
            fdata p;
            p.x = c[0];
            p.y = c[1];
            p.z = c[2];
            points.push_back(p);
        }
        table.showMessage = [this](const QString& text) { messages << text; };
        table.setPoints(&points);
        table.show();
        QApplication::setActiveWindow(&table);
    }
    QString cell(int row, int column) const {
        return table.AdvStringGrid1->model()->index(row, column).data().toString();
    }
    bool red(int row, int column) const {
        return table.AdvStringGrid1->model()->index(row, column).data(Qt::ForegroundRole) == QVariant(QColor(Qt::red));
    }
    void edit(int row, int column, const QString& text) {
        QAbstractItemModel* m = table.AdvStringGrid1->model();
        m->setData(m->index(row, column), text);
    }
    void clickHeader(int column) {
        QHeaderView* h = table.AdvStringGrid1->horizontalHeader();
        QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 5, 5));
    }

    QApplication& app_ = test::layoutApp();
    std::vector<fdata> points;
    Tlocfrm table;
    QStringList messages;
};

TEST_F(TlocfrmTest, SortedRowsEditThePointTheyShow) {
    EXPECT_EQ(table.windowTitle(), QString("Locations"));
    const QStringList headers{"name", "X", "Y", "Z", "v"};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(table.AdvStringGrid1->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    EXPECT_EQ(cell(0, 0), QString("3"));
    EXPECT_EQ(cell(1, 0), QString("1"));
    EXPECT_EQ(cell(0, 1), QString("30"));
    EXPECT_EQ(cell(0, 4), QString());
    EXPECT_EQ(table.AdvStringGrid1->model()->index(0, 4).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));

    // Sorted by Z: point 0 (z 1), point 2 (z 2), point 1 (z 3). An edit of the last row changes
    // point 1, whatever row it was made in.
    clickHeader(3);
    EXPECT_EQ(table.pointOfRow(2), 1);
    edit(2, 2, "12,5");
    EXPECT_EQ(points[1].y, 12.5);
    EXPECT_EQ(points[0].y, 5.0);
    edit(2, 3, "not a number");
    EXPECT_EQ(points[1].z, 3.0) << "a cell that is no number changes nothing";
    EXPECT_EQ(cell(2, 3), QString("3"));
    // The name column and the check box column do not sort.
    clickHeader(0);
    clickHeader(4);
    EXPECT_EQ(table.pointOfRow(2), 1);
    // The check box selects the point its row shows.
    QAbstractItemModel* m = table.AdvStringGrid1->model();
    m->setData(m->index(0, 4), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(points[0].selected, 1);
    m->setData(m->index(0, 4), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_EQ(points[0].selected, 0);
}

TEST_F(TlocfrmTest, TwinsTurnRedTogetherAndBack) {
    for (int r = 0; r < 3; ++r) EXPECT_FALSE(red(r, 1)) << r;
    // Row 1 shows point 0 (10, 5); point 1 in row 2 is typed onto it.
    edit(2, 1, "10");
    edit(2, 2, "5");
    EXPECT_TRUE(red(1, 1));
    EXPECT_TRUE(red(1, 3));
    EXPECT_TRUE(red(2, 2));
    EXPECT_FALSE(red(2, 0)) << "the name column keeps its colour";
    EXPECT_FALSE(red(0, 1));
    edit(2, 2, "5.5");
    EXPECT_FALSE(red(1, 1));
    EXPECT_FALSE(red(2, 1));
}

TEST_F(TlocfrmTest, CopyAndPasteAsTabSeparatedText) {
    QTableView* grid = table.AdvStringGrid1;
    grid->setFocus();
    grid->selectionModel()->select(QItemSelection(grid->model()->index(0, 1), grid->model()->index(1, 3)),
                                   QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QString("30\t0\t2\n10\t5\t1\n"));

    // Three rows pasted at the last row: one row is written, none is added.
    QApplication::clipboard()->setText("7\t8\t9\r\n4\t5\t6\r\n1\t2\t3\r\n");
    grid->selectionModel()->select(grid->model()->index(2, 1), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(points[1].x, 7.0);
    EXPECT_EQ(points[1].y, 8.0);
    EXPECT_EQ(points[1].z, 9.0);
    EXPECT_EQ(cell(2, 1), QString("7"));
    EXPECT_TRUE(messages.isEmpty());

    // A cell that is no number refuses the whole paste with a message.
    QApplication::clipboard()->setText("1\t2\t3\n4\tfive\t6\n");
    grid->selectionModel()->select(grid->model()->index(0, 1), QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(messages.size(), 1);
    EXPECT_EQ(points[2].x, 30.0);
    EXPECT_EQ(points[0].y, 5.0);
}

TEST_F(TlocfrmTest, ImportByNameShowsOneDecimal) {
    points[0].name = "A1";
    points[2].name = "A11";
    QTemporaryDir dir;
    const QString file = dir.filePath("coordinates.txt");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a11 1.2345 2.5 3\r\nA1 -4.75 6\r\n2 50 60 70\r\n");
    f.close();
    table.chooseImportFile = [&] { return file; };
    QTest::mouseClick(table.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(points[2].x, 1.2345);
    EXPECT_EQ(points[0].x, -4.75);
    EXPECT_EQ(points[0].z, 1.0);
    EXPECT_EQ(points[1].x, 50.0) << "a point without name goes by its running number";
    // Rows keep their places until the next sort; values now at one decimal (and, as everywhere,
    // one more for values of 1 and above).
    EXPECT_EQ(table.pointOfRow(0), 2);
    EXPECT_EQ(cell(0, 1), QString("1.23"));
    EXPECT_EQ(cell(1, 1), QString("-4.75"));
    EXPECT_EQ(cell(0, 2), QString("2.50"));

    table.chooseImportFile = [&] { return dir.filePath("missing.txt"); };
    QTest::mouseClick(table.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(messages.size(), 1);
}

} // namespace
} // namespace qv
