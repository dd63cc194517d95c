// The borehole editor's further commands: a text log (feet) and a LAS file (two curves through the
// column table) read by "Logging mode(graphic)" with its "Settings"; back to a lithology column;
// the brush editor from the "C" cell and from a right click on a column; the exchange commands; the
// palette taking a layer's brush; thicknesses pasted with Ctrl+V; column pictures saved under safe
// names; a section file's picture behind the chart.
#include "layout/ui/borehole_column_painter.h"
#include "layout/ui/brush_editor.h"
#include "layout/ui/section_boreholes.h"
#include "layout/ui/borehole_data_window.h"
#include "layout/ui/log_settings_dialog.h"
#include "layout/ui/las_log_table_dialog.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/color_button.h"
#include "tests/layout/borehole_test_columns.h"
#include "tests/support/event_settle.h"
#include "tests/layout/layout_ui_test_support.h"

#include <qcustomplot.h>

#include <QAction>
#include <QCheckBox>
#include <QStatusBar>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Two red solid clay layers around a hatched green sand.
carotagedata column(double xsec, const std::string& caption) {
    // Colours are integers with red in the lowest byte, so 255 is red and 65280 is green. The
    // outer layers share one brush (pattern 0, red), which lets the exchange test tell matching
    // layers from the sand between them.
    return test::threeLayerColumn(xsec, caption, {255, 65280, 255}, {0, 2, 0}, {"clay", "sand", "clay"});
}

// Runs a shown window whose dialogs are replaced by callbacks: messages are collected, brush
// questions get a prepared answer, and each test sets its own file choice. Dialogs that are really
// opened are answered through whenModal.
class Tbhfrm1Extras : public ::testing::Test {
protected:
    // Declared before the window because members are built in this order and a widget needs an
    // existing QApplication.
    QApplication& app_ = test::layoutApp();
    Tbhfrm1 window;
    QStringList messages;
    QTemporaryDir dir;
    // The pattern and colour passed to each brush question, in order; its size also shows whether
    // the editor was asked at all.
    std::vector<std::pair<int, int>> brushesAsked;
    // What the replaced brush editor returns: pattern 3 and 65535, red plus green. Resetting it
    // plays a cancelled dialog.
    std::optional<std::pair<int, int>> brushAnswer{{3, 65535}};

    void SetUp() override {
        window.showMessage = [this](const QString& m) { messages << m; };
        window.editBrush = [this](int p, int c) {
            brushesAsked.emplace_back(p, c);
            return brushAnswer;
        };
        window.resize(1000, 700);
        window.show();
        // The tests check visibility and click at pixel positions, so the window must really be on
        // screen first.
        ASSERT_TRUE(test::waitForExposed(&window));
        // Column A at 100 is the current one at the start; the layers of both end at depths 2, 5
        // and 9.
        window.setBoreholes({column(100, "A"), column(300, "B")}, 0, 500, 1);
    }
    // Refers into the window's own list, so fetch it again after a command that may replace or
    // extend that list.
    const carotagedata& hole(std::size_t i) { return window.boreholes()[i]; }
    const carotagedata& cur() { return hole(static_cast<std::size_t>(window.current())); }
    // Opening for writing empties a file that already exists, and the file is closed on return, so
    // the window reads complete contents.
    QString write(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
};

TEST_F(Tbhfrm1Extras, TextLogInFeetThenItsSettingsThenLithologyAgain) {
    // The header line and the words after the second number must be skipped, and the third sample
    // has no remark at all. Four samples remain.
    const QString path = write("gamma.txt", "depth value remark\n0 10 top\n100 12 x\n200 15\n300 11 clay\n");
    window.chooseOpenFile = [&](const QString& filter) {
        EXPECT_EQ(filter, QString("Carotage files (*.txt *.dat *.las)"));
        return path;
    };
    // Has to be armed before the click: the dialog is modal, so the click does not return until it
    // is closed. The caption offered is the file name without its extension.
    test::whenModal<Tcrsett>([](Tcrsett& s) {
        EXPECT_EQ(s.windowTitle(), QString("Settings"));
        EXPECT_EQ(s.Edit1->text(), QString("gamma"));
        s.ComboBox2->setCurrentText("ft");
        s.Edit1->setText("GR");
        QTest::mouseClick(s.Button1, Qt::LeftButton);
    });
    QTest::mouseClick(window.SpeedButton13, Qt::LeftButton);
    EXPECT_EQ(cur().kind, 0);
    EXPECT_EQ(cur().caption, "GR");
    ASSERT_EQ(cur().curve.size(), 4u);
    // The second depth of 100 ft is stored in metres: 100 * 0.3048 = 30.48.
    EXPECT_NEAR(cur().curve[1].re, 30.48, 1e-12);
    EXPECT_EQ(cur().curve[3].im, 11);
    EXPECT_EQ(window.editMode(), 1);
    EXPECT_TRUE(window.SpeedButton13->isChecked());
    EXPECT_FALSE(window.AdvStringGrid1->isVisible());
    // The lower limit is the smallest of the values 10, 12, 15 and 11.
    EXPECT_EQ(cur().valueRange.re, 10) << "prepared for drawing";

    // On a log the button opens its settings.
    test::whenModal<Tcrsett>([](Tcrsett& s) {
        EXPECT_EQ(s.Edit1->text(), QString("GR"));
        s.CheckBox1->setChecked(true);
        s.ComboBox1->setCurrentIndex(2);
        QTest::mouseClick(s.Button1, Qt::LeftButton);
    });
    QTest::mouseClick(window.SpeedButton13, Qt::LeftButton);
    EXPECT_TRUE(cur().tolog);
    EXPECT_EQ(cur().norming, 2);
    // The drawn value is the natural logarithm less the log's centre; the first sample is 10,
    // hence log(10) - center.
    EXPECT_NEAR(cur().shown[0].im, std::log(10.0) - cur().center, 1e-12);

    // Going back to lithology does not restore the earlier layers: the column starts again with a
    // single depth of 0.
    QTest::mouseClick(window.SpeedButton12, Qt::LeftButton);
    EXPECT_EQ(cur().kind, 2);
    EXPECT_EQ(cur().depths, (arofdoubleM{0}));
    EXPECT_EQ(window.editMode(), 0);
    EXPECT_TRUE(window.SpeedButton12->isChecked());
    EXPECT_TRUE(window.AdvStringGrid1->isVisible());
}

TEST_F(Tbhfrm1Extras, TooShortTextLogAndCancelledChoiceChangeNothing) {
    // Three samples are too few for a log, while the four of the previous test were accepted.
    const QString path = write("short.dat", "1 2\n2 3\n3 4\n");
    // The empty string stands for a cancelled file dialog. Either way the column must keep its
    // kind, its layers and the edit mode.
    for (const QString& chosen : {path, QString()}) {
        window.chooseOpenFile = [&](const QString&) { return chosen; };
        window.LoggingModeClick();
        EXPECT_EQ(cur().kind, 2) << chosen.toStdString();
        EXPECT_EQ(cur().depths, (arofdoubleM{2, 5, 9}));
        EXPECT_EQ(window.editMode(), 0);
    }
}

TEST_F(Tbhfrm1Extras, LasFileOfTwoCurvesGivesASecondBoreholeInBlue) {
    const QString las = QStringLiteral(QV_REALDATA_DIR "/las/sample_2.0.las");
    if (!QFile::exists(las)) GTEST_SKIP() << "no real LAS files here";
    window.chooseOpenFile = [&](const QString&) { return las; };
    QStringList titles;
    // One settings dialog opens per curve, so the handler arms itself again for the second and
    // then stops. It is a named std::function because a lambda cannot otherwise pass itself on.
    const std::function<void(Tcrsett&)> settings = [&](Tcrsett& s) {
        titles << s.Edit1->text();
        EXPECT_FALSE(s.ComboBox2->isEnabled()) << "the depth unit comes from the table";
        QTest::mouseClick(s.Button1, Qt::LeftButton);
        if (titles.size() < 2) test::whenModal<Tcrsett>(settings);
    };
    // The dialogs come in sequence: the table first, then the settings. The settings handler is
    // therefore armed inside this one, just before the OK click that leads to them.
    test::whenModal<Texpdfrmlog>([&](Texpdfrmlog& t) {
        EXPECT_EQ(t.windowTitle(), QString("Export text data"));
        EXPECT_EQ(t.AdvStringGrid1->item(0, 0)->text(), QString("Type"));
        EXPECT_EQ(t.OkButton->toolTip(), QString("Import data"));
        t.setColumn(0, LogDepth, 0); // DEPT in metres
        t.setColumn(7, LogCurve1, 0); // ILD
        t.setColumn(1, LogCurve2, 1); // DT, shown as a logarithm
        test::whenModal<Tcrsett>(settings);
        QTest::mouseClick(t.OkButton, Qt::LeftButton);
    });
    window.LoggingModeClick();
    EXPECT_EQ(titles, (QStringList{"sample_2.0.0", "sample_2.0.1"}));
    ASSERT_EQ(window.boreholes().size(), 3u);
    // The first curve takes the place of the current borehole; the second is appended after the
    // existing two, at index 2 and the same position along the section.
    const carotagedata& ild = hole(0);
    EXPECT_EQ(ild.kind, 0);
    ASSERT_GE(ild.curve.size(), 3u);
    EXPECT_EQ(ild.curve[0].re, 1670.0);
    // The file runs upwards, from 1670.0 to 1669.75 two samples later, and the samples keep that
    // order.
    EXPECT_EQ(ild.curve[2].re, 1669.75);
    EXPECT_EQ(ild.curve[0].im, 105.6);
    EXPECT_EQ(ild.color, 0);
    const carotagedata& dt = hole(2);
    EXPECT_EQ(dt.kind, 0);
    EXPECT_EQ(dt.xsec, ild.xsec);
    // 16711680 is 0xFF0000, blue, since red is in the lowest byte.
    EXPECT_EQ(dt.color, 16711680);
    EXPECT_TRUE(dt.tolog);
    // The unit box was disabled only for the table import and must be usable again for a text log.
    EXPECT_TRUE(window.settingsWindow()->ComboBox2->isEnabled());

    // Cancelling the table changes nothing.
    window.setBoreholes({column(100, "A")}, 0, 500, 1);
    test::whenModal<Texpdfrmlog>([](Texpdfrmlog& t) { t.reject(); });
    window.LoggingModeClick();
    ASSERT_EQ(window.boreholes().size(), 1u);
    EXPECT_EQ(cur().kind, 2);
}

TEST_F(Tbhfrm1Extras, SecondClickOnTheColourCellEditsTheBrush) {
    // Row 0 is made current so that the first click on row 1 counts as a change of row.
    window.AdvStringGrid1->setCurrentCell(0, 1);
    window.ColourCellClick(1); // another row: only remembered
    EXPECT_TRUE(brushesAsked.empty());
    window.ColourCellClick(1);
    ASSERT_EQ(brushesAsked.size(), 1u);
    EXPECT_EQ(brushesAsked[0], (std::pair<int, int>{2, 65280}));
    EXPECT_EQ(cur().patterns[1], 3);
    EXPECT_EQ(cur().colors[1], 65535);
    brushAnswer.reset(); // cancelled: nothing changes
    window.ColourCellClick(1);
    EXPECT_EQ(cur().patterns[1], 3);

    // The palette cell takes the current layer's brush on a right click.
    window.AdvStringGrid1->setCurrentCell(1, 1);
    // Row 1 now carries the brush set above, so palette cell 4 must receive pattern 3 and colour
    // 65535.
    window.PaletteRightClick(4);
    EXPECT_EQ(window.Palette[4], (std::pair<int, int>{3, 65535}));
}

TEST_F(Tbhfrm1Extras, TheRealBrushEditorGivesPatternAndColour) {
    // BrushEditor::ask is called directly here, so the fixture's prepared answer plays no part.
    // The row in the pattern list is the pattern number: row 9 gives 9.
    test::whenModal<BrushEditor>([](BrushEditor& b) {
        EXPECT_EQ(b.pattern(), 2);
        EXPECT_EQ(b.Patterns->count(), LayerPatternCount());
        b.Patterns->setCurrentRow(9);
        b.Colour->setColor(123);
        b.accept();
    });
    const auto got = BrushEditor::ask(&window, 2, 65280);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (std::pair<int, int>{9, 123}));
}

TEST_F(Tbhfrm1Extras, ExchangeCommandsChangeEveryMatchingLayer) {
    struct Case {
        int command;
        arofintM patterns, colors;
    } cases[] = {
        {0, {3, 2, 3}, {65535, 65280, 65535}}, // pattern and colour of the red solid layers
        {1, {3, 2, 3}, {255, 65280, 255}},     // the pattern of every solid layer
        {2, {0, 2, 0}, {65535, 65280, 65535}}, // the colour of the red solid layers
    };
    for (const Case& k : cases) {
        // Each command alters both boreholes, so they are built afresh for every case.
        window.setBoreholes({column(100, "A"), column(300, "B")}, 0, 500, 1);
        // The right click on row 0 remembers that layer's brush, pattern 0 and colour 255, as the
        // one to look for. The menu actions are then triggered directly.
        window.ColourCellRightClick(0, window.mapToGlobal(QPoint(10, 10)));
        EXPECT_EQ(window.ExchangePattern, 0);
        EXPECT_EQ(window.ExchangeColor, 255);
        window.ExchangeMenu->hide();
        ASSERT_EQ(window.ExchangeMenu->actions().size(), 3);
        window.ExchangeMenu->actions()[k.command]->trigger();
        for (std::size_t h = 0; h < 2; ++h) {
            EXPECT_EQ(hole(h).patterns, k.patterns) << k.command;
            EXPECT_EQ(hole(h).colors, k.colors) << k.command;
        }
        // The remembered brush moves on to the answer after every command, even after the
        // colour-only one, which leaves the layers' own pattern at 0.
        EXPECT_EQ(window.ExchangePattern, 3);
    }
    // A doubled ampersand is how Qt shows a literal one in a menu text; a single one would mark a
    // shortcut key.
    EXPECT_EQ(window.ExchangeMenu->actions()[0]->text(), QString("Exchange P&&C"));
}

TEST_F(Tbhfrm1Extras, RightClickOnAColumnMakesItCurrentAndEditsTheLayerThere) {
    QCustomPlot& chart = *window.Chart1;
    // The axes need a finished layout before coordinates can be turned into pixels.
    chart.replot();
    const QPoint at(static_cast<int>(chart.xAxis->coordToPixel(300)), static_cast<int>(chart.yAxis->coordToPixel(6)));
    QTest::mouseClick(&chart, Qt::RightButton, Qt::NoModifier, at);
    EXPECT_EQ(window.current(), 1);
    EXPECT_EQ(window.AdvStringGrid1->currentRow(), 2) << "6 m lies in the third layer";
    // One right click both selects the column and asks for the brush. The answer goes to this
    // borehole alone; the same layer of the other keeps pattern 0.
    ASSERT_EQ(brushesAsked.size(), 1u);
    EXPECT_EQ(hole(1).patterns[2], 3);
    EXPECT_EQ(hole(0).patterns[2], 0);
    // A left click only selects; a click beside the columns does nothing.
    const QPoint first(static_cast<int>(chart.xAxis->coordToPixel(100)), static_cast<int>(chart.yAxis->coordToPixel(1)));
    QTest::mouseClick(&chart, Qt::LeftButton, Qt::NoModifier, first);
    EXPECT_EQ(window.current(), 0);
    EXPECT_EQ(window.AdvStringGrid1->currentRow(), 0);
    // 200 lies midway between the columns at 100 and 300, so the press is reported as not handled.
    EXPECT_FALSE(window.ColumnMouseDown(Qt::LeftButton, QPointF(chart.xAxis->coordToPixel(200), at.y())));
    EXPECT_EQ(brushesAsked.size(), 1u);
}

TEST_F(Tbhfrm1Extras, PastedThicknessesReplaceTheHColumn) {
    window.AdvStringGrid1->setFocus();
    window.AdvStringGrid1->setCurrentCell(0, 1);
    // Only the field before the tab counts in each line, and the fourth line has no row to go to.
    // The thicknesses become 3, 4 and 0, so the running depths are 3, 7 and 7.
    QApplication::clipboard()->setText("3\t9\n4\nlots\n7\n");
    QTest::keyClick(window.AdvStringGrid1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(cur().thick, (arofdoubleM{3, 4, 0})) << "rows kept; text that is no number is 0";
    EXPECT_EQ(cur().depths, (arofdoubleM{3, 7, 7}));
    EXPECT_EQ(window.AdvStringGrid1->item(2, 1)->text(), QString("0"));
    EXPECT_EQ(cur().names, (arofstrM{"clay", "sand", "clay"}));
}

TEST_F(Tbhfrm1Extras, ColumnPicturesAreSavedUnderSafeNames) {
    arcar list{column(100, "A"), column(300, "B/../C")};
    list[0].sourcename = "../../etc/well one.las";
    window.setBoreholes(list, 0, 500, 1);
    const QString target = dir.filePath("pictures.bmp");
    window.chooseSaveFile = [&](const QString& filter) {
        EXPECT_TRUE(filter.contains("Bitmaps array"));
        return target;
    };
    int asked = 0;
    bool replace = false;
    // Counts the question and then answers with replace, which stays false: existing files must be
    // kept.
    window.askOverwrite = [&](const QString&) { return ++asked, replace; };
    window.SaveClick();
    // The chosen name supplies only the folder. The source name loses its directories and
    // extension and its space becomes an underscore; in the caption "B/../C" the two slashes and
    // two dots become four underscores.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files, QDir::Name), (QStringList{"B____C.bmp", "well_one.bmp"}));
    const QImage saved(dir.filePath("well_one.bmp"));
    ASSERT_FALSE(saved.isNull());
    // Row 2 of the picture lies in the top layer, which is solid red.
    EXPECT_EQ(saved.pixelColor(saved.width() / 2, 2), QColor(255, 0, 0));

    write("well_one.bmp", "keep");
    window.SaveClick();
    // Both pictures exist from the first save, so each is asked about once.
    EXPECT_EQ(asked, 2);
    QFile kept(dir.filePath("well_one.bmp"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("keep"));
}

TEST_F(Tbhfrm1Extras, SectionFilePutsItsPictureBehindTheChart) {
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::cyan);
    ASSERT_TRUE(picture.save(dir.filePath("section.png")));
    // The first line names the picture, found beside the section file; the second gives two
    // opposite corners, here (0, -2) and (400, 30).
    const QString sec = write("line.sec", "section.png\n0 -2 400 30\n");
    window.chooseOpenFile = [&](const QString& filter) {
        EXPECT_TRUE(filter.contains("Section file (*.sec)"));
        return sec;
    };
    window.OpenClick();
    ASSERT_TRUE(window.BackgroundTool->visible());
    EXPECT_EQ(window.BackgroundTool->bitmap.size(), QSize(40, 20));
    EXPECT_EQ(window.BackgroundTool->corner2->coords(), QPointF(400, 30));
    EXPECT_EQ(window.boreholes().size(), 2u) << "the boreholes stay";

    const auto menuItem = [&](const char* name) {
        auto* a = window.findChild<QAction*>(name);
        // ASSERT_NE cannot be used here, because it returns without a value and this lambda
        // returns a pointer.
        EXPECT_NE(a, nullptr) << name;
        return a;
    };
    menuItem("Removebackground1")->trigger();
    EXPECT_FALSE(window.BackgroundTool->visible());
    menuItem("Showbackground1")->trigger();
    EXPECT_TRUE(window.BackgroundTool->visible());

    // Three numbers do not make two corners. The file is refused with a message before the picture
    // already shown is touched.
    const QString bad = write("bad.sec", "section.png\n0 -2 400\n");
    window.chooseOpenFile = [&](const QString&) { return bad; };
    window.OpenClick();
    EXPECT_FALSE(messages.isEmpty());
    EXPECT_EQ(window.BackgroundTool->corner2->coords(), QPointF(400, 30)) << "the old picture stays";
}

TEST_F(Tbhfrm1Extras, MenuColourAndPositionUnderTheMouse) {
    window.findChild<QAction*>("Addborehole1")->trigger();
    EXPECT_EQ(window.boreholes().size(), 3u);
    window.findChild<QAction*>("Sortboreholes1")->trigger();
    // The new borehole stands at 250, the middle of the range 0 to 500, so sorting puts it between
    // those at 100 and 300.
    EXPECT_EQ(hole(1).xsec, 250.0);

    window.ColorButton1->chooseFixed(3);
    const TColor chosen = ColorButton::FixedColors()[3];
    EXPECT_EQ(window.ColorButton1->color(), chosen);
    // The pixel in the chart's corner is plain background, so it shows the colour picked on the
    // button.
    EXPECT_EQ(window.Chart1->toPixmap().toImage().pixelColor(1, 1), BoreholeColor(static_cast<int>(chosen)));

    QCustomPlot& chart = *window.Chart1;
    // The mouse can only stand on whole pixels, so the position read back may differ from 200 and
    // 4 by part of a pixel. The tolerances below are therefore based on the width and height of
    // one pixel in axis units.
    const QPoint at(static_cast<int>(std::lround(chart.xAxis->coordToPixel(200))),
                    static_cast<int>(std::lround(chart.yAxis->coordToPixel(4))));
    test::sendMouse(&chart, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
    // The status bar holds the position along the section and then the depth, parted by one space.
    const QStringList shown = window.StatusBar1->currentMessage().split(' ');
    ASSERT_EQ(shown.size(), 2);
    EXPECT_NEAR(shown[0].toDouble(), 200, std::fabs(chart.xAxis->pixelToCoord(1) - chart.xAxis->pixelToCoord(0)));
    EXPECT_NEAR(shown[1].toDouble(), 4, std::fabs(chart.yAxis->pixelToCoord(1) - chart.yAxis->pixelToCoord(0)) + 0.01);
}

} // namespace
} // namespace qv
