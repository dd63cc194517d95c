// Guards the palette dialog and the level editor window: ticks added and removed with the mouse
// and the Delete key, recolouring from the grid, level edits accepted or refused, visibility
// headers, and "Automatic" changing the levels through its Apply button.
#include "charts/ui/level_editor.h"
#include "charts/ui/palette_dialog.h"
#include "tests/support/event_settle.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv {
namespace {

// Drives the two dialogs with simulated mouse and key events and then reads the palette or level
// data they work on, so a check covers the path from the input event to the stored value. Edits
// arrive in that data while the dialog is still open, except for the step count, which is read
// after closing. Where a header click opens a modal dialog, a zero-delay timer is set first,
// because the click does not return until that dialog is closed. The fixtures fill the data before
// the window is shown and wait until it is exposed, since the mouse events need real widget
// positions.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "charts_ui_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// The palette is declared before the dialog that works on it, so it is destroyed after it.
class PaletteDialog : public ::testing::Test {
protected:
    TGradPalette palette;
    std::unique_ptr<Tgradfrmsetup> dialog;
    void SetUp() override {
        app();
        SetPredefinedPalette(palette, 0); // four ticks at 0, 33.3, 66.7, 100
        dialog = std::make_unique<Tgradfrmsetup>(palette);
        dialog->LoadPalette();
        dialog->show();
        ASSERT_TRUE(qv::test::waitForExposed(dialog.get()));
    }
    // Clicks the colour strip at a palette position from 0 to 100, which pixelOf turns into a
    // whole pixel. The tick that results can therefore lie slightly beside the percentage asked
    // for.
    void clickStrip(double percent, Qt::KeyboardModifiers mods) {
        QTest::mouseClick(dialog->image(), Qt::LeftButton, mods, QPoint(dialog->image()->pixelOf(percent), 5));
    }
};

TEST_F(PaletteDialog, CtrlClickAddsAndRemovesTicks) {
    // Taken before the click, while the colour at 50 is still interpolated between the ticks at
    // 33.3 and 66.7.
    const TColor expected = palette.ColorAt(50);
    clickStrip(50, Qt::ControlModifier);
    ASSERT_EQ(palette.Colors.size(), 5u);
    // The new tick goes in between 33.3 and 66.7, so it gets index 2 and the later ticks move up
    // by one. The tolerance covers the rounding to a whole pixel.
    EXPECT_NEAR(palette.Positions[2], 50, 0.5);
    EXPECT_EQ(palette.Colors[2], palette.ColorAt(palette.Positions[2]));
    // The tick may sit up to half a percent away from 50, so its interpolated green may differ by
    // a few steps.
    EXPECT_NEAR(colorGreen(palette.Colors[2]), colorGreen(expected), 3);
    EXPECT_EQ(dialog->ticks().SelectedTick, 2);

    // Clicks at the tick's stored position and not at 50, so that the click meets the tick and
    // removes it.
    clickStrip(palette.Positions[2], Qt::ControlModifier);
    EXPECT_EQ(palette.Colors.size(), 4u);

    // The ends are selected by Ctrl+click, never removed.
    clickStrip(0, Qt::ControlModifier);
    EXPECT_EQ(palette.Colors.size(), 4u);
    EXPECT_EQ(dialog->ticks().SelectedTick, 0);
    // Tick 0 is still selected from the click above, so Delete reaches an end tick and must leave
    // all four in place.
    QTest::keyClick(dialog.get(), Qt::Key_Delete);
    EXPECT_EQ(palette.Colors.size(), 4u);
}

TEST_F(PaletteDialog, DeleteKeyRemovesSelectedInnerTickAndGridRecolours) {
    clickStrip(palette.Positions[1], Qt::NoModifier);
    EXPECT_EQ(dialog->ticks().SelectedTick, 1);
    QTest::mouseRelease(dialog->image(), Qt::LeftButton);
    QTest::keyClick(dialog.get(), Qt::Key_Delete);
    ASSERT_EQ(palette.Colors.size(), 3u);
    // With the tick at 33.3 gone, the yellow one moves from index 2 to 1. The selection keeps its
    // index and so now names the yellow tick.
    EXPECT_EQ(palette.Colors[1], rgbColor(255, 255, 0)) << "the following tick moved up";
    EXPECT_EQ(dialog->ticks().SelectedTick, 1);

    // A click in the colour grid recolours the selected tick.
    QTableWidget* grid = dialog->colorGrid();
    // visualItemRect gives viewport coordinates, so the click below goes to the viewport and not
    // to the table itself. Row 0, column 6 of the grid stands for entry 6 of the colour list.
    const QRect cell = grid->visualItemRect(grid->item(0, 6));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(palette.Colors[1], PaletteColorGrid()[6]);
}

/// The Delete key as the X server delivers it: the main keyboard's key carries the DEL character as
/// its text, the keypad's none.
void pressDelete(QWidget* target, bool keypad = false) {
    // Sends the event with its text set explicitly, since a widget may treat a key that carries
    // text differently from one without. Both forms have to reach the form's own handling.
    QTest::sendKeyEvent(QTest::Click, target, Qt::Key_Delete, keypad ? QString() : QString(QChar(0x7f)),
                        keypad ? Qt::KeypadModifier : Qt::NoModifier);
}

TEST_F(PaletteDialog, DeleteKeyReachesTheFormBeforeTheFocusedListOrGridButNotBeforeTypedText) {
    // The user picks an inner tick with the mouse while the list or the grid keeps the focus.
    for (QWidget* focused : std::initializer_list<QWidget*>{dialog->predefinedList(), dialog->colorGrid()}) {
        SCOPED_TRACE(focused->metaObject()->className());
        // Restores the four ticks, because the pass before this one removed one of them.
        SetPredefinedPalette(palette, 0);
        ASSERT_TRUE(qv::test::waitForFocus(focused));
        const QPoint tick(dialog->image()->pixelOf(palette.Positions[2]), 5);
        QTest::mouseMove(dialog->image(), tick);
        QTest::mouseClick(dialog->image(), Qt::LeftButton, {}, tick);
        ASSERT_EQ(dialog->ticks().SelectedTick, 2);
        // A precondition of the test: if the click on the strip took the focus, the key would no
        // longer pass through the list or the grid.
        ASSERT_EQ(QApplication::focusWidget(), focused);
        pressDelete(focused);
        // Four ticks become three and the selection stays at index 2. That is now the red end
        // tick, so the keypad's Delete that follows must be refused.
        ASSERT_EQ(palette.Colors.size(), 3u) << "the main keyboard's Delete removes the tick";
        EXPECT_EQ(palette.Colors[2], rgbColor(255, 0, 0));
        pressDelete(focused, true);
        EXPECT_EQ(palette.Colors.size(), 3u) << "the last tick is never removed";
    }
    // In the step field the key edits the number being typed.
    QTest::mouseMove(dialog->continuousBox());
    // Switches the palette to stepped, which makes the step field visible so that it can take the
    // focus.
    QTest::mouseClick(dialog->continuousBox(), Qt::LeftButton);
    QSpinBox* steps = dialog->stepEdit();
    ASSERT_TRUE(steps->isVisible());
    steps->setValue(12);
    SetPredefinedPalette(palette, 0);
    // Selects an inner tick on purpose: if the key reached the form, this tick would be removed
    // and the count below would fall to 3.
    dialog->ticks().SelectedTick = 1;
    ASSERT_TRUE(qv::test::waitForFocus(steps));
    // Puts the cursor before the 1 of "12", so that Delete takes that digit and leaves "2".
    QTest::keyClick(steps, Qt::Key_Home);
    pressDelete(steps);
    EXPECT_EQ(steps->text(), QString("2"));
    EXPECT_EQ(palette.Colors.size(), 4u) << "no tick lost while typing";
}

TEST_F(PaletteDialog, PredefinedChoiceAndSteppedOnClose) {
    EXPECT_EQ(dialog->predefinedList()->currentText(), QString("Res2dinv"));
    // setCurrentIndex does not emit activated, so the signal is sent by hand to imitate a choice
    // made by the user.
    emit dialog->predefinedList()->activated(2);
    EXPECT_EQ(palette.Colors, (arofintM{rgbColor(255, 255, 255), 0}));
    QTest::mouseClick(dialog->continuousBox(), Qt::LeftButton);
    EXPECT_TRUE(palette.Stepped);
    EXPECT_TRUE(dialog->stepEdit()->isVisible());
    // The step count is checked after close() below, so a value still in the field has to be
    // carried into the palette on closing.
    dialog->stepEdit()->setValue(7);
    dialog->close();
    EXPECT_TRUE(palette.Stepped);
    EXPECT_EQ(palette.Steps, 7);
}

// Four levels separate five bands, so there is one fill colour more than there are levels, while
// line colours and visibility have one entry per level. The editor holds plain pointers to the two
// palettes, which are declared before the window and so outlive it.
class LevelEditor : public ::testing::Test {
protected:
    TGradPalette fill, line;
    std::unique_ptr<Tcontsetfrm> window;
    void SetUp() override {
        app();
        SetPredefinedPalette(fill, 0);
        SetPredefinedPalette(line, 2);
        window = std::make_unique<Tcontsetfrm>();
        auto& d = window->data;
        d.FillPalette = &fill;
        d.LinePalette = &line;
        d.Levels = {10, 20, 30, 40};
        d.LevelCount = 4;
        d.FillColors = {1, 2, 3, 4, 5};
        d.LineColors = {6, 7, 8, 9};
        d.LineVisible = {true, true, false, true};
        // Copies the data into the table; a change made directly in the data needs another call
        // before the table shows it.
        window->FillGrid();
        window->show();
        ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    }
    // The middle of a column's header in the coordinates of the header's viewport, which is where
    // the mouse events must be sent.
    QPoint headerPoint(int column) const {
        const QHeaderView* h = window->grid()->horizontalHeader();
        return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2);
    }
};

TEST_F(LevelEditor, GridShowsLevelsAndEditsAreAcceptedOrRefused) {
    QTableWidget* grid = window->grid();
    ASSERT_EQ(grid->rowCount(), 4);
    EXPECT_EQ(grid->item(1, Tcontsetfrm::ColLevel)->text(), QString("20"));
    EXPECT_EQ(grid->item(2, Tcontsetfrm::ColVisible)->checkState(), Qt::Unchecked);

    // Setting the item's text signals a change just as typing does. A decimal comma is accepted,
    // so "25,5" is stored as 25.5.
    grid->item(1, Tcontsetfrm::ColLevel)->setText("25,5");
    EXPECT_DOUBLE_EQ(window->data.Levels[1], 25.5);
    EXPECT_TRUE(window->data.LevelsChanged);
    grid->item(2, Tcontsetfrm::ColLevel)->setText("abc");
    EXPECT_DOUBLE_EQ(window->data.Levels[2], 30);
    // A refused edit also puts the old number back in the cell, so the table and the data do not
    // drift apart.
    EXPECT_EQ(grid->item(2, Tcontsetfrm::ColLevel)->text(), QString("30"));

    grid->item(2, Tcontsetfrm::ColVisible)->setCheckState(Qt::Checked);
    EXPECT_TRUE(window->data.LineVisible[2]);
    // On the visibility header the right button hides all lines and the left button shows them
    // all, whatever their state before.
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::RightButton, {}, headerPoint(Tcontsetfrm::ColVisible));
    EXPECT_EQ(window->data.LineVisible, arofboolM(4, false));
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, headerPoint(Tcontsetfrm::ColVisible));
    EXPECT_EQ(window->data.LineVisible, arofboolM(4, true));
}

TEST_F(LevelEditor, FactorScalesShownAndTypedLevels) {
    window->data.Factor = 1000;
    window->data.Levels = {0.001, 0.002, 0.003, 0.004};
    window->FillGrid();
    EXPECT_EQ(window->grid()->item(0, Tcontsetfrm::ColLevel)->text(), QString("1"));
    // The table shows level * Factor, so 0.001 appears as 1, and a typed number is divided again:
    // 5 / 1000 = 0.005.
    window->grid()->item(0, Tcontsetfrm::ColLevel)->setText("5");
    EXPECT_DOUBLE_EQ(window->data.Levels[0], 0.005);
}

TEST_F(LevelEditor, AutomaticApplyChangesTheLevels) {
    bool seen = false;
    // Has to be queued before the click below, which opens the modal dialog. The timer then fires
    // inside the dialog's own event loop, fills in the fields and presses Apply, which also closes
    // the dialog.
    QTimer::singleShot(0, [&] {
        auto* automatic = qobject_cast<Tmimalevfrm*>(QApplication::activeModalWidget());
        ASSERT_NE(automatic, nullptr);
        seen = true;
        EXPECT_EQ(automatic->minEdit->text(), QString("10"));
        EXPECT_EQ(automatic->maxEdit->text(), QString("40"));
        automatic->minEdit->setText("1");
        automatic->maxEdit->setText("1000");
        automatic->logarithmic->setChecked(true);
        QTest::mouseClick(automatic->findChild<QPushButton*>("apply"), Qt::LeftButton);
    });
    QTest::mouseClick(window->grid()->horizontalHeader()->viewport(), Qt::RightButton, {}, headerPoint(Tcontsetfrm::ColLevel));
    // Shows that the timer code ran to its work; without it, a dialog that failed to open would be
    // noticed only through the levels.
    ASSERT_TRUE(seen);
    ASSERT_EQ(window->data.Levels.size(), 4u);
    // Four logarithmic levels from 1 to 1000 leave three equal steps, each a factor of 10.
    const double want[4] = {1, 10, 100, 1000};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(window->data.Levels[i], want[i], 1e-9);
    EXPECT_TRUE(window->data.LevelsChanged);
    EXPECT_EQ(window->grid()->item(3, Tcontsetfrm::ColLevel)->text(), QString("1000"));
    EXPECT_EQ(window->data.FillColors, (arofintM{1, 2, 3, 4, 5})) << "colours stay";
}

TEST_F(LevelEditor, UnusableAutomaticValuesChangeNothing) {
    Tmimalevfrm automatic;
    automatic.minEdit->setText("0");
    automatic.maxEdit->setText("100");
    automatic.logarithmic->setChecked(true);
    window->ApplyAutomatic(automatic);
    // Turned off so that the unreadable minimum is the sole reason left for a refusal; the first
    // attempt failed on the logarithm of 0.
    automatic.logarithmic->setChecked(false);
    automatic.minEdit->setText("x");
    window->ApplyAutomatic(automatic);
    EXPECT_EQ(window->data.Levels, (arofdoubleM{10, 20, 30, 40}));
    EXPECT_FALSE(window->data.LevelsChanged);
}

TEST_F(LevelEditor, FillPaletteHeaderRecoloursTheBands) {
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Tgradfrmsetup*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // Five histogram bins for each of the five bands that four levels make.
        EXPECT_EQ(dialog->PaletteHistogram.size(), 25u);
        emit dialog->predefinedList()->activated(2);
        // Ends the dialog's event loop, so the header click below can return and the new palette
        // is applied to the bands.
        dialog->accept();
    });
    QTest::mouseClick(window->grid()->horizontalHeader()->viewport(), Qt::RightButton, {}, headerPoint(Tcontsetfrm::ColFill));
    ASSERT_EQ(window->data.FillColors.size(), 5u);
    // The chosen palette runs from white to black: the first band takes its start and the last
    // band its end, replacing the placeholder colours 1 and 5.
    EXPECT_EQ(window->data.FillColors.front(), rgbColor(255, 255, 255));
    EXPECT_EQ(window->data.FillColors.back(), 0);
}

} // namespace
} // namespace qv
