// Drives the borehole editor: layer depths and thicknesses through the grid (with the label factor
// of a reversed axis), the buttons that add layers, remove and sort boreholes, the palette file,
// borehole files opened into the window, logs on a logarithmic scale, and the column pictures on
// its chart.
#include "layout/ui/borehole_data_window.h"

#include "common/atomic_file.h"
#include "layout/log_import.h"
#include "layout/ui/borehole_column_painter.h"
#include "layout/ui/section_boreholes.h"
#include "layout/ui/log_settings_dialog.h"
#include "tests/layout/borehole_test_columns.h"
#include "tests/support/event_settle.h"
#include "tests/support/temp_folder.h"
#include "tests/support/unreadable_files.h"
#include "tests/layout/layout_ui_test_support.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

namespace qv {
namespace {

carotagedata column(double xsec, const std::string& caption) { return test::threeLayerColumn(xsec, caption); }

class Tbhfrm1Test : public ::testing::Test {
protected:
    QApplication& app_ = test::layoutApp();
    Tbhfrm1 window;
    QStringList messages;

    void SetUp() override {
        window.showMessage = [this](const QString& m) { messages << m; };
        window.setBoreholes({column(250, "A")}, 0, 500, -1);
    }
    void type(int row, int col, const QString& text) { window.AdvStringGrid1->item(row, col)->setText(text); }
    void press(const char* name) {
        auto* b = window.findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    const carotagedata& cur() { return window.boreholes()[static_cast<std::size_t>(window.current())]; }
};

TEST_F(Tbhfrm1Test, DepthOfTheMiddleLayerIsCheckedAgainstItsNeighbours) {
    EXPECT_EQ(window.windowTitle(), QString("Add borehole data"));
    EXPECT_EQ(window.AdvStringGrid1->rowCount(), 3);
    EXPECT_EQ(window.AdvStringGrid1->item(1, 2)->text(), QString("5"));
    for (const char* refused : {"2", "9", "x", "20000"}) {
        type(1, 2, refused);
        EXPECT_EQ(cur().depths, (arofdoubleM{2, 5, 9})) << refused;
        EXPECT_EQ(window.AdvStringGrid1->item(1, 2)->text(), QString("5")) << refused;
    }
    type(1, 2, "7");
    EXPECT_EQ(cur().thick, (arofdoubleM{2, 5, 2}));
    // Label factor -1: lengths shown and typed as they are stored.
    type(0, 1, "3");
    EXPECT_EQ(cur().thick[0], 3.0);
    EXPECT_EQ(cur().depths, (arofdoubleM{3, 8, 10}));
    EXPECT_EQ(window.AdvStringGrid1->item(0, 1)->text(), QString("3"));
    type(2, 4, "basalt");
    EXPECT_EQ(cur().names[2], "basalt");
}

TEST_F(Tbhfrm1Test, LayerAndBoreholeButtons) {
    window.AdvStringGrid1->setCurrentCell(0, 1);
    press("SpeedButton3"); // "Add layer"
    EXPECT_EQ(cur().thick, (arofdoubleM{2, 0, 3, 4}));
    EXPECT_EQ(cur().names[1], "clay");
    window.AdvStringGrid1->setCurrentCell(1, 1);
    press("SpeedButton4"); // "Delete layer"
    EXPECT_EQ(cur().thick, (arofdoubleM{2, 3, 4}));

    press("SpeedButton1"); // "Add new borehole"
    EXPECT_EQ(window.boreholes().size(), 2u);
    EXPECT_EQ(cur().xsec, 250.0);
    EXPECT_EQ(window.current(), 1);
    window.Edit1->setText("30");
    emit window.Edit1->textEdited("30");
    window.Edit2->setText("B");
    emit window.Edit2->textEdited("B");
    EXPECT_EQ(cur().xsec, 30.0);
    press("SpeedButton7"); // sort
    EXPECT_EQ(window.boreholes()[0].caption, "B");
    EXPECT_EQ(window.boreholes()[1].caption, "A");
    press("SpeedButton5"); // "Prev borehole"
    EXPECT_EQ(window.current(), 0);
    press("SpeedButton2"); // "Remove borehole"
    ASSERT_EQ(window.boreholes().size(), 1u);
    EXPECT_EQ(cur().caption, "A");
    press("SpeedButton2");
    EXPECT_EQ(window.boreholes().size(), 1u) << "the last borehole stays";
}

TEST_F(Tbhfrm1Test, PaletteFileAndWidth) {
    const test::TempFolder folder;
    const QString path = QString::fromStdString(folder.file("tbhfrm1_palette"));
    window.chooseSaveFile = [&](const QString&) { return path; };
    window.SavePaletteClick();
    QFile f(path + ".txt");
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("0 16777215\n").repeated(11));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("9 255\nno numbers\n");
    f.close();
    window.chooseOpenFile = [&](const QString&) { return path + ".txt"; };
    window.LoadPaletteClick();
    EXPECT_EQ(window.Palette[0], (std::pair<int, int>{9, 255}));
    EXPECT_EQ(window.Palette[1], (std::pair<int, int>{0, 16777215}));
    ASSERT_FALSE(messages.isEmpty());
    // A palette cell gives the current layer its pattern and colour.
    window.AdvStringGrid1->setCurrentCell(1, 1);
    emit window.StringGrid1->cellClicked(0, 0);
    EXPECT_EQ(cur().patterns[1], 9);
    EXPECT_EQ(cur().colors[1], 255);

    for (const char* bad : {"0", "-2", "wide"}) {
        window.askText = [bad](const QString&, const QString&) { return std::optional<QString>(bad); };
        window.SetWidthClick();
        EXPECT_EQ(cur().widthpct, 2.0) << bad;
    }
    window.askText = [](const QString& label, const QString& value) {
        EXPECT_EQ(label, QString("Percent"));
        EXPECT_EQ(value, QString("1"));
        return std::optional<QString>("4");
    };
    window.SetWidthClick();
    EXPECT_EQ(cur().widthpct, 4.0);
}

TEST_F(Tbhfrm1Test, BoreholeFileSavedAndOpenedIsDrawnAndEditable) {
    const test::TempFolder folder;
    const QString path = QString::fromStdString(folder.file("tbhfrm1_holes.crt"));
    window.chooseSaveFile = [&](const QString&) { return path; };
    window.SaveClick();
    window.setBoreholes({}, 0, 500, 1);
    window.chooseOpenFile = [&](const QString&) { return path; };
    window.OpenClick();
    ASSERT_EQ(window.boreholes().size(), 1u);
    EXPECT_EQ(window.current(), 0);
    EXPECT_TRUE(cur().onsection);
    EXPECT_EQ(window.AdvStringGrid1->rowCount(), 3);
    EXPECT_EQ(window.Chart1->itemCount(), 3) << "section picture (hidden), column picture and caption";
    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::ReadWrite));
    damaged.resize(900);
    damaged.close();
    window.OpenClick();
    EXPECT_EQ(window.boreholes().size(), 1u);
    EXPECT_EQ(cur().depths, (arofdoubleM{2, 5, 9}));
    EXPECT_FALSE(messages.isEmpty());
}

// The window's files are chosen by the user: a named pipe would hold the window at its open for as
// long as nobody writes to it, a huge file its memory. "Open", the palette and a log are refused
// by their status before any open, with a message naming the file, and nothing changes.
TEST_F(Tbhfrm1Test, FilesAreReadOnlyWhenRegularAndWithinTheirBounds) {
    const test::TempFolder folder;
    QAction* loadPalette = nullptr;
    for (QAction* a : window.findChildren<QAction*>())
        if (a->text() == "Load default palette ") loadPalette = a;
    ASSERT_NE(loadPalette, nullptr);
    const struct Command {
        const char* name;
        std::uintmax_t bound;
        const char* largeReason;
        const char* refusal; ///< the message before the file's name
        std::function<void()> run;
    } commands[] = {
        {"open", MaxReadFileBytes, "it holds 2048 MB, more than the 1024 MB such a file can hold",
         "Cannot open the borehole file ", [&] { press("SpeedButton9"); }},
        {"palette", MaxPaletteFileBytes, "it holds 2 MB, more than the 1 MB such a file can hold", "Cannot read ",
         [&] { loadPalette->trigger(); }},
        {"log", MaxLogFileBytes, "it holds 512 MB, more than the 256 MB such a file can hold", "Cannot read ",
         [&] { press("SpeedButton13"); }},
    };
    const carotagedata before = cur();
    const auto palette = window.Palette;
    for (const Command& c : commands) {
        std::filesystem::create_directory(folder.path() / c.name);
        for (const test::UnreadableFile& f : test::makeUnreadableFiles(folder.path() / c.name, ".txt", c.bound, c.largeReason)) {
            SCOPED_TRACE(f.path);
            messages.clear();
            window.chooseOpenFile = [&](const QString&) { return QString::fromStdString(f.path); };
            c.run();
            EXPECT_EQ(messages, QStringList{QString::fromStdString(c.refusal + f.path + ": " + f.reason + ".")});
            ASSERT_EQ(window.boreholes().size(), 1u);
            EXPECT_EQ(cur().depths, before.depths);
            EXPECT_EQ(cur().curve, before.curve);
            EXPECT_EQ(window.Palette, palette);
        }
    }
}

TEST_F(Tbhfrm1Test, ColumnSpansTwoPercentOfTheRangeEachSide) {
    window.resize(900, 600);
    window.DrawBoreholes();
    EXPECT_EQ(cur().colEdges, (complex{240.0, 260.0}));
    auto* pix = qobject_cast<BoreholeColumnItem*>(window.Chart1->item(1));
    ASSERT_NE(pix, nullptr);
    EXPECT_EQ(pix->axis + pix->left, 240.0);
    EXPECT_EQ(pix->axis + pix->right, 260.0);
    EXPECT_EQ(pix->surface + pix->bottom, 9.0);
}

// Guards "To logarithm" on a log holding a 0: the shared limits became infinite and every log of
// the group was drawn as a straight line down its axis, with nothing said.
TEST_F(Tbhfrm1Test, LogScaleLeavesOutValuesOfZeroAndKeepsTheGroupsLimits) {
    const auto log = [](double xsec, const char* caption, arofdoubleM values, bool tolog) {
        carotagedata c;
        c.kind = 0;
        c.xsec = xsec;
        c.caption = caption;
        c.onsection = true;
        c.widthpct = 2.0;
        c.tolog = tolog;
        for (std::size_t i = 0; i < values.size(); ++i) c.curve.push_back({10.0 * i, values[i]});
        return c;
    };
    arcar list{log(150, "A", {10, 20, 50, 100}, true), log(350, "B", {0, 5, 50, 500}, false)};
    PrepareLogCurves(list);
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(test::waitForExposed(&window));
    window.setBoreholes(list, 0, 500, 1);
    press("SpeedButton6"); // "Next borehole": B
    ASSERT_EQ(cur().caption, "B");
    QString hint;
    test::whenModal<Tcrsett>([&](Tcrsett& s) {
        hint = s.CheckBox1->toolTip();
        s.CheckBox1->setChecked(true);
        QTest::mouseClick(s.Button1, Qt::LeftButton);
    });
    QTest::mouseClick(window.SpeedButton13, Qt::LeftButton);
    ASSERT_TRUE(cur().tolog);
    EXPECT_TRUE(hint.contains("left out")) << hint.toStdString();
    EXPECT_TRUE(hint.contains("1 of the 4")) << hint.toStdString();
    EXPECT_TRUE(std::isfinite(cur().valueRange.re) && std::isfinite(cur().valueRange.im));

    // Each log spans its share of its 20 m column: A from ln 10 to ln 100, B from ln 5 to ln 500.
    std::map<double, QCPRange> drawn; // by the column's axis
    for (int k = 0; k < window.Chart1->plottableCount(); ++k)
        if (auto* curve = qobject_cast<QCPCurve*>(window.Chart1->plottable(k))) {
            bool found = false;
            const QCPRange across = curve->getKeyRange(found);
            ASSERT_TRUE(found);
            drawn[across.center() < 250 ? 150.0 : 350.0] = across;
            EXPECT_EQ(curve->dataCount(), across.center() < 250 ? 4 : 3);
        }
    ASSERT_EQ(drawn.size(), 2u);
    const double lo = std::log(5.0), span = std::log(500.0) - lo;
    EXPECT_NEAR(drawn[150].lower, 140 + 20 * (std::log(10.0) - lo) / span, 1e-6);
    EXPECT_NEAR(drawn[150].upper, 140 + 20 * (std::log(100.0) - lo) / span, 1e-6);
    EXPECT_NEAR(drawn[350].lower, 340, 1e-6);
    EXPECT_NEAR(drawn[350].upper, 360, 1e-6);
}

TEST(BoreholeColumnPainter, PatternChangeDrawsABlackRowAndClearIsSolid) {
    carotagedata c = column(0, "");
    const QImage img = PaintLayerColumn(c, 20, 90, 9.0, Qt::black); // 10 rows a metre
    EXPECT_EQ(img.pixelColor(10, 10), QColor(255, 0, 0)) << "solid red clay";
    EXPECT_EQ(img.pixelColor(10, 20), QColor(Qt::black)) << "the boundary to the hatched sand";
    EXPECT_EQ(img.pixelColor(10, 19), QColor(255, 0, 0));
    EXPECT_EQ(img.pixelColor(10, 50), QColor(Qt::black)) << "the boundary to the clear granite";
    for (int y : {55, 70, 85}) EXPECT_EQ(img.pixelColor(10, y), QColor(0, 0, 255)) << "clear is painted solid";
    EXPECT_EQ(img.pixelColor(0, 40), QColor(Qt::black)) << "outline";
    // Unknown pattern numbers draw the last tile rather than nothing.
    EXPECT_EQ(LayerBrush(1000, 0).textureImage(), LayerBrush(8 + LayerPatternCount() - 9, 0).textureImage());
}

// Guards a parameter column on a logarithmic scale: a value of 0 made its limits infinite and
// every row took the top colour of the table; the rows without a logarithm now stay white.
TEST(BoreholeColumnPainter, ParameterRowsWithoutALogarithmStayWhite) {
    carotagedata c;
    c.kind = 1;
    c.tolog = true;
    c.curve = {{0, 0}, {3, 0}, {3, 10}, {6, 10}, {6, 100}, {9, 100}}; // display layout: three layers
    arcar list{c};
    PrepareLogCurves(list);
    const carotagedata& shown = list[0];
    EXPECT_NEAR(shown.valueRange.re, std::log(10.0), 1e-12);
    EXPECT_NEAR(shown.valueRange.im, std::log(100.0), 1e-12);
    SectionColumnColours colours;
    colours.table = {0x0000FF, 0xFF0000}; // red at the high end, blue at the low one
    const QImage img = PaintSectionColumn(shown, 20, 90, shown.valueRange, colours); // 10 rows a metre
    EXPECT_EQ(img.pixelColor(10, 15), QColor(Qt::white)) << "value 0";
    EXPECT_EQ(img.pixelColor(10, 45), QColor(0, 0, 255)) << "value 10, the low end";
    EXPECT_EQ(img.pixelColor(10, 75), QColor(255, 0, 0)) << "value 100, the high end";
}

} // namespace
} // namespace qv
