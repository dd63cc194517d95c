// The "3D view settings" window and the opacity editor driven as a user does, on a model section
// without a window and a 3D chart of its own.
#include "view3d/ui/view3d_settings_window.h"

#include "tests/support/event_settle.h"
#include "tests/view3d/fake_model_section.h"
#include "tests/view3d/gl_test_support.h"
#include "tests/view3d/view3d_fixtures.h"
#include "view3d/section_color_source.h"
#include "view3d/ui/mode_passes.h"
#include "view3d/ui/model_scene.h"
#include "view3d/ui/opacity_editor_window.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QLabel>
#include <QTabWidget>
#include <QTest>

#include <qcustomplot.h>

#include <gtest/gtest.h>

namespace qv {
namespace {

// Each test gets a fresh chart, model, section and window. The tests drive the window's controls
// and then read view_, model_ and section_ directly, so a change seen there must have come through
// the window's own handlers.
class SettingsWindowTest : public ::testing::Test {
protected:
    // The order matters: the mesh bounds need the nodes and the cell values, the section needs a
    // plane before the window is built, and the window comes last because it is constructed on all
    // the rest.
    void SetUp() override {
        // Five x nodes, four y nodes and three z nodes make 4 x 3 x 2 cells. The uneven counts let
        // a test tell the axes apart by the slider ranges alone.
        chart_ = test::bareChart();
        model_.ModelNodes = test::regularNodes({0, 10, 20, 30, 40}, {0, 10, 20, 30}, {0, 10, 20});
        // Each cell has its own value, from 1 in cell (0,0,0) to 1 + 300 + 20 + 1 = 322 in cell
        // (3,2,1), so one changed cell can be recognised.
        model_.ParamModel[0] = test::cellModel(4, 3, 2, [](int i, int j, int k) { return 1.0 + 100.0 * i + 10 * j + k; });
        model_.ParamModel[1] = test::cellModel(4, 3, 2, [](int, int, int) { return 2.0; });
        for (int p : {0, 1})
            model_.ParamCellLimits[p] = arararofcomplexM(4, ararofcomplexM(3, arofcomplexM(2)));
        // Twenty curve points per parameter, all at opacity 50. The real part is the parameter
        // value and the imaginary part is the opacity in percent.
        model_.OpacityCurves[0].assign(20, complex{0.0, 50.0});
        model_.OpacityCurves[1].assign(20, complex{0.0, 50.0});
        model_.PlaneDir = -1;
        ComputeMeshBounds(model_, view_, chart_.get());
        PlaneDisplay plane{model_, view_, settings_, section_, events_};
        ShowModelPlane(plane, 0, 0);
        // The tests below expect logarithmic steps with this mode and range: half way between 1
        // and 1000 is the square root of 1000, about 31.6.
        section_.data.ScaleMode = 1;
        section_.data.SetColorRange(1.0, 1000.0);
        Frm3dsetHost host;
        host.redraw = [this] { ++redraws_; };
        host.twoDMode = [] { return false; };
        // Stands in for the input dialog: answers are taken from the front of answers_, and an
        // empty list acts as a cancelled dialog, so a command that keeps asking comes to an end.
        host.askText = [this](const QString&, const QString&, const QString&) -> std::optional<QString> {
            if (answers_.isEmpty()) return std::nullopt;
            return answers_.takeFirst();
        };
        host.showMessage = [this](const QString& text) { messages_ << text; };
        window_ = std::make_unique<Tfrm3dset>(plane, settings_, *chart_, host);
    }
    // Typed keys reach a line edit only in an active window, hence the wait for activation after
    // the wait for exposure. ShowSettings fills the controls before the window appears.
    void showWindow() {
        window_->ShowSettings();
        window_->show();
        ASSERT_TRUE(test::waitForExposed(window_.get()));
        ASSERT_TRUE(test::waitForActive(window_.get()));
    }

    // Bound first, because a QApplication has to exist before SetUp creates any widget.
    QApplication& app_ = test::glTestApp();
    std::unique_ptr<Chart3D> chart_;
    ModelState model_;
    View3DState view_;
    View3DFileSettings settings_;
    test::FakeModelSection section_;
    test::CountingPlaneEvents events_;
    // Declared after the chart, model, view, settings and section it is built on. Members are
    // destroyed in reverse order, so the window goes before them.
    std::unique_ptr<Tfrm3dset> window_;
    int redraws_ = 0;
    QStringList answers_, messages_;
};

// Filling the controls from the state could fire their change handlers, which would write rounded
// values back or redraw. The test copies the whole state first and compares it afterwards.
TEST_F(SettingsWindowTest, FillingChangesOnlyTheIsosurfaceValuesAndTheHistogram) {
    view_.ViewMode = 4;
    view_.CutIndex = {2, 1, 1};
    view_.CellSizeFactor = 0.37;
    // 12.4 is deliberately not a whole number. A slider holds whole positions only, so a value
    // written back from it would come out as 12 and fail the comparison.
    view_.IsoPercents = {12.4, 50.0, 80.0};
    view_.IsoSmoothness = 3;
    view_.DefaultOpacity = 35;
    view_.SmoothColors = 1;
    view_.HideHalfSpace = 1;
    const View3DState before = view_;
    const ModelState modelBefore = model_;
    window_->ShowSettings();
    EXPECT_EQ(view_.IsoRange, (complex{1.0, 1000.0}));
    EXPECT_EQ(view_.ValueHistogram.size(), 50u);
    EXPECT_EQ(view_.ViewMode, before.ViewMode);
    EXPECT_EQ(view_.CutIndex, before.CutIndex);
    EXPECT_EQ(view_.CellSizeFactor, before.CellSizeFactor);
    EXPECT_EQ(view_.IsoPercents, before.IsoPercents);
    EXPECT_EQ(view_.IsoShown, before.IsoShown);
    EXPECT_EQ(view_.IsoSmoothness, before.IsoSmoothness);
    EXPECT_EQ(view_.DefaultOpacity, before.DefaultOpacity);
    EXPECT_EQ(view_.SmoothColors, before.SmoothColors);
    EXPECT_EQ(view_.HideHalfSpace, before.HideHalfSpace);
    EXPECT_EQ(view_.AutoSlideDirection, before.AutoSlideDirection);
    EXPECT_EQ(view_.VolumeFog, before.VolumeFog);
    // The lock has to be back at zero after filling, whatever happened in between.
    EXPECT_EQ(view_.SettingsLock, 0);
    EXPECT_EQ(model_.OpacityCurves, modelBefore.OpacityCurves);
    EXPECT_EQ(model_.PlaneRow, modelBefore.PlaneRow);
    EXPECT_EQ(redraws_, 0);
    // The controls show the state.
    EXPECT_EQ(window_->PageControl1->currentIndex(), 4);
    // The first cut slider moves along y: four nodes give positions 0 to 3. The second moves along
    // x, where five nodes give 0 to 4.
    EXPECT_EQ(window_->CrossSliders[0]->value(), 2);
    EXPECT_EQ(window_->CrossSliders[0]->maximum(), 3); // nodes along the second axis - 1
    EXPECT_EQ(window_->PieSliders[1]->maximum(), 4);
    // The slider works in hundredths, so the factor 0.37 stands at 37.
    EXPECT_EQ(window_->TrackBar4->value(), 37);
    EXPECT_EQ(window_->SpinEdit1->value(), 35);
}

TEST_F(SettingsWindowTest, IsosurfaceSliderAndTypedValueOnALogarithmicScale) {
    showWindow();
    window_->PageControl1->setCurrentIndex(3);
    QSlider* slider = window_->IsoSliders[0];
    slider->setValue(50); // as a completed drag
    // Position 50 on the range 1 to 1000 is 10^(3 * 0.5) = 31.6227766. The state keeps the full
    // value while the edit shows three significant digits.
    EXPECT_NEAR(view_.IsoValues[0], 31.6227766, 1e-6);
    EXPECT_EQ(window_->IsoEdits[0]->text(), "31.6");

    QLineEdit* edit = window_->IsoEdits[1];
    // Text set without the focus is not the user's: nothing happens.
    edit->setText("100");
    EXPECT_NE(window_->IsoSliders[1]->value(), 67);
    ASSERT_TRUE(test::waitForFocus(edit));
    edit->selectAll();
    QTest::keyClicks(edit, "100");
    // log10(100) / 3 is 0.6667, so the slider goes to the nearest whole position, 67. The typed
    // value must survive that rounding: recomputed from position 67 it would be about 102.3
    // instead of 100.
    EXPECT_EQ(window_->IsoSliders[1]->value(), 67);
    EXPECT_EQ(view_.IsoValues[1], 100.0);
    EXPECT_EQ(view_.IsoPercents[1], 67.0);
    // A value outside the colour range is marked and changes nothing.
    edit->selectAll();
    // The keys arrive one at a time, so the handler may see "0", "0." and "0.5". All of them lie
    // below the lower bound 1, and the value 100 has to outlast each one.
    QTest::keyClicks(edit, "0.5");
    EXPECT_EQ(view_.IsoValues[1], 100.0);
    EXPECT_FALSE(edit->styleSheet().isEmpty());
}

TEST_F(SettingsWindowTest, SmoothBoxesMirrorEachOther) {
    window_->ShowSettings();
    window_->show();
    ASSERT_TRUE(test::waitForExposed(window_.get()));
    // Each box sits on its own page: the user turns to the page and clicks the box's square.
    for (int clicked = 0; clicked < 3; ++clicked) {
        QCheckBox* target = window_->SmoothBoxes[clicked];
        // A box on a hidden page cannot be clicked, so the page that contains it is found through
        // the widget tree and not by a fixed index.
        for (int page = 0; page < window_->PageControl1->count(); ++page)
            if (window_->PageControl1->widget(page)->isAncestorOf(target)) window_->PageControl1->setCurrentIndex(page);
        ASSERT_TRUE(target->isVisible()) << clicked;
        QStyleOptionButton option;
        option.initFrom(target);
        // The style is asked where it draws the indicator, since the middle of a wide check box
        // may lie outside the part that reacts to a click.
        const QPoint square = target->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, target).center();
        const bool before = target->isChecked();
        const int redrawsBefore = redraws_;
        QTest::mouseMove(target, square);
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, square);
        for (QCheckBox* box : window_->SmoothBoxes) EXPECT_EQ(box->isChecked(), !before) << clicked;
        EXPECT_EQ(view_.SmoothColors, before ? 0 : 1);
        // Setting the two other boxes must not trigger their handlers again: one click gives one
        // redraw, not three.
        EXPECT_EQ(redraws_, redrawsBefore + 1);
    }
}

TEST_F(SettingsWindowTest, CutSlidersFollowTheSynchronousCut) {
    window_->ShowSettings();
    // With synchronous cutting on, the slider moves both the 3D cut and the section plane. Index 2
    // appears in the title as row 3 because rows are shown counted from one.
    window_->PieSliders[0]->setValue(2);
    EXPECT_EQ(view_.CutIndex[0], 2);
    EXPECT_EQ(model_.PlaneRow, 2);
    EXPECT_EQ(section_.title, "XZ plane, row: 3");
    // With it off, only the cut index follows the slider. The section keeps row 2, and moving the
    // slider of another direction does not turn the section to that direction either.
    view_.SyncCut = 0;
    window_->PieSliders[0]->setValue(1);
    EXPECT_EQ(view_.CutIndex[0], 1);
    EXPECT_EQ(model_.PlaneRow, 2);
    window_->PieSliders[1]->setValue(3);
    EXPECT_EQ(view_.CutIndex[1], 3);
    EXPECT_EQ(model_.PlaneDir, 0);
}

TEST_F(SettingsWindowTest, EachCutSliderIsNamedForThePlanesItMoves) {
    // Guards against captions named for the wrong axis: the first slider of a page moves the XZ
    // planes (along y), and was captioned "X cut". Each slider is clicked as a user would with the
    // section showing its direction; the section's caption must start with the slider's own.
    showWindow();
    QTabBar* tabs = window_->PageControl1->tabBar();
    // These are the two pages with cut sliders; each has three, one per direction.
    for (const int page : {0, 4}) {
        const QPoint tab = tabs->tabRect(page).center();
        QTest::mouseMove(tabs, tab);
        QTest::mouseClick(tabs, Qt::LeftButton, Qt::NoModifier, tab);
        ASSERT_EQ(window_->PageControl1->currentIndex(), page);
        const auto& sliders = page == 0 ? window_->PieSliders : window_->CrossSliders;
        for (int d = 0; d < 3; ++d) {
            SCOPED_TRACE(page == 0 ? "Pie-cut" : "Cross-planes");
            PlaneDisplay plane{model_, view_, settings_, section_, events_};
            // Puts the section on the first plane of direction d, and ShowSettings then refills
            // the controls from that state before the slider is clicked.
            ShowModelPlane(plane, d, 0);
            window_->ShowSettings();
            QSlider* s = sliders[d];
            // The caption is looked up by the slider's object name plus "Label", so renaming one
            // of the pair without the other fails at the next assertion.
            const auto* label = window_->findChild<QLabel*>(s->objectName() + "Label");
            ASSERT_NE(label, nullptr);
            EXPECT_TRUE(label->isVisible() && s->isVisible());
            // Three pixels from the right end, so the click raises the value. How far it jumps
            // depends on the style, so the checks ask only for an index above zero and build the
            // expected row from the index reached.
            const QPoint end(s->width() - 3, s->height() / 2);
            QTest::mouseMove(s, end);
            QTest::mouseClick(s, Qt::LeftButton, Qt::NoModifier, end);
            EXPECT_GT(view_.CutIndex[d], 0) << label->text().toStdString();
            EXPECT_EQ(model_.PlaneDir, d);
            // rfind with start position 0 can match only at the beginning, so a result of 0 means
            // that the title starts with this text. Anything after the row number is allowed.
            EXPECT_EQ(section_.title.rfind(label->text().toStdString() + ", row: " + std::to_string(view_.CutIndex[d] + 1), 0),
                      0u)
                << label->text().toStdString() << " moved the section to " << section_.title;
        }
    }
}

TEST_F(SettingsWindowTest, SectionWheelStepsPlanesWithinTheModel) {
    QWidget sectionWidget;
    sectionWidget.resize(100, 100);
    // The wheel is handled through this hook on a plain widget, so no real section window is
    // needed.
    window_->HookViewEvents(&sectionWidget);
    // A delta of 120 is one notch of an ordinary wheel. The events are processed after each turn
    // so that the next turn is not taken for one that queued up.
    auto turn = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), sectionWidget.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(&sectionWidget, &e);
        QCoreApplication::processEvents();
    };
    turn(-120);
    EXPECT_EQ(model_.PlaneRow, 0) << "the first plane";
    turn(120);
    EXPECT_EQ(model_.PlaneRow, 1);
    PlaneDisplay plane{model_, view_, settings_, section_, events_};
    // Direction 0 has four planes, one per y node, so row 3 is the last and a further turn must
    // leave it there.
    ShowModelPlane(plane, 0, 3);
    turn(120);
    EXPECT_EQ(model_.PlaneRow, 3) << "the last plane";
    // Turns that queue up while a plane is being shown are dropped.
    QWheelEvent a(QPointF(5, 5), QPointF(5, 5), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    // Both turns are sent without processing events between them. From row 3 only the first
    // counts, giving row 2; if both counted it would be row 1.
    QApplication::sendEvent(&sectionWidget, &a);
    QApplication::sendEvent(&sectionWidget, &a);
    EXPECT_EQ(model_.PlaneRow, 2);
    // Lets whatever the last turn queued run while sectionWidget still exists.
    QCoreApplication::processEvents();
}

TEST_F(SettingsWindowTest, ContextMenuCommands) {
    QAction* xy = window_->item("XY2");
    ASSERT_NE(xy, nullptr);
    // The command opens the plane stored in the cut index of its direction, so index 1 has to
    // appear as row 1.
    view_.CutIndex[2] = 1;
    xy->trigger();
    EXPECT_EQ(model_.PlaneDir, 2);
    EXPECT_EQ(model_.PlaneRow, 1);

    // "Halfspace value": a refused answer is asked again, a value outside the bounds is named.
    answers_ = {"1 2", "0.001"};
    window_->item("Halfspacevalue1")->trigger();
    EXPECT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_.value(0).contains("0.1")) << messages_.value(0).toStdString();
    EXPECT_EQ(model_.ParamModel[0][0][0][0], 1.0);
    answers_ = {"250"};
    window_->item("Halfspacevalue1")->trigger();
    // An accepted value fills the whole model: the last cell, which started at 322, becomes 250,
    // and the section's own layer data is updated with it.
    EXPECT_EQ(model_.StartModelValues[0], (complex{250.0, 250.0}));
    EXPECT_EQ(model_.ParamModel[0][3][2][1], 250.0);
    EXPECT_EQ(section_.data.Layers[0][0][0], 250.0);

    // A limit is set in one inner cell first, so that the command has something to clear.
    model_.ParamCellLimits[0][1][1][1] = complex{1.0, 5.0};
    window_->item("Clearlimits1")->trigger();
    EXPECT_EQ(model_.ParamCellLimits[0][1][1][1], (complex{0.0, 0.0}));

    // Show marks from the state; the toggles write it back.
    view_.SyncCut = 0;
    window_->SyncMenuChecks();
    EXPECT_FALSE(window_->item("Synchronouscut1")->isChecked());
    window_->item("Synchronouscut1")->trigger();
    EXPECT_EQ(view_.SyncCut, 1);
    window_->item("Cuttingplane1")->trigger();
    EXPECT_EQ(view_.ShowCutPlane, 0);
    // "Blank cells" is checked while blanked cells are hidden.
    view_.HideBlankedCells = 1;
    QMenu* show = window_->pm1->findChild<QMenu*>("Show1");
    // The menu is never opened on screen, so the signal that refreshes its check marks is sent by
    // hand.
    emit show->aboutToShow();
    EXPECT_TRUE(window_->item("Blankcells1")->isChecked());
    window_->item("XYZ1111")->trigger();
    // The command has to reach both the chart on screen and the settings that are stored.
    EXPECT_TRUE(chart_->EqualAxisScale());
    EXPECT_TRUE(settings_.EqualAxisScale3D);
    EXPECT_FALSE(window_->item("Smoothraster1")->isEnabled()) << "placed for the smoothing window";
    EXPECT_TRUE(window_->item("Current1")->isChecked());
}

// ---- the opacity editor ----

class OpacityEditorTest : public SettingsWindowTest {
protected:
    Tgipstrans& editor() { return window_->opacityEditor(); }
    // The replot at the end lays out the axes at the size actually shown. Without it the
    // conversions from opacity to pixel could use an outdated layout.
    void openEditor() {
        window_->prepareOpacityEditor();
        editor().show();
        ASSERT_TRUE(test::waitForExposed(&editor()));
        editor().Chart1->replot();
    }
    /// The chart pixel row of opacity y.
    int rowOf(double y) { return static_cast<int>(std::lround(editor().Chart1->yAxis2->coordToPixel(y))); }
    // Presses without releasing, so that a drag stays open for the moves that follow.
    void press(Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint at) {
        QTest::mousePress(editor().Chart1, b, m, at);
    }
    const arofcomplexM& curve() { return model_.OpacityCurves[0]; }
};

TEST_F(OpacityEditorTest, RightClickFlattensTheCurve) {
    openEditor();
    const QPoint at(editor().Chart1->width() / 2, rowOf(30.0));
    QTest::mouseClick(editor().Chart1, Qt::RightButton, Qt::NoModifier, at);
    // The target row is rounded to a whole pixel, so the opacity read back can be slightly off 30;
    // the tolerance allows for that.
    for (const complex& p : curve()) EXPECT_NEAR(p.im, 30.0, 0.6);
}

TEST_F(OpacityEditorTest, CtrlDragFlattensTheNearEnd) {
    struct Case {
        int index;
        int first, last;
    } cases[] = {{2, 0, 2}, {14, 14, 19}};
    for (const Case& c : cases) {
        openEditor();
        QTest::mouseClick(editor().Chart1, Qt::RightButton, Qt::NoModifier,
                          QPoint(editor().Chart1->width() / 2, rowOf(30.0)));
        // Taken after the flattening click, so the redraws that click causes are not counted with
        // the drag.
        const int releases = redraws_;
        // Read after the curve was flattened, so the press lands on the point where it is now.
        const QPoint from = editor().pointPixel(c.index);
        press(Qt::LeftButton, Qt::ControlModifier, from);
        // Two moves are sent on purpose: a redraw for each move would make the count at the end
        // too high.
        QTest::mouseMove(editor().Chart1, QPoint(from.x(), rowOf(60.0)));
        QTest::mouseMove(editor().Chart1, QPoint(from.x(), rowOf(80.0)));
        QTest::mouseRelease(editor().Chart1, Qt::LeftButton, Qt::ControlModifier, QPoint(from.x(), rowOf(80.0)));
        for (int k = 0; k < 20; ++k) {
            const bool moved = k >= c.first && k <= c.last;
            EXPECT_NEAR(curve()[k].im, moved ? 80.0 : 30.0, 0.6) << "point " << k << " of drag " << c.index;
        }
        EXPECT_EQ(redraws_, releases + 1) << "one redraw per release";
    }
}

TEST_F(OpacityEditorTest, DragAboveTheAxisEndsAtHundred) {
    openEditor();
    const QPoint from = editor().pointPixel(5);
    press(Qt::LeftButton, Qt::NoModifier, from);
    // Pixel row 1 is above the top of the axis. The opacity must stop at exactly 100, so there is
    // no tolerance, and without Ctrl the neighbouring point stays at 50.
    QTest::mouseMove(editor().Chart1, QPoint(from.x(), 1));
    QTest::mouseRelease(editor().Chart1, Qt::LeftButton, Qt::NoModifier, QPoint(from.x(), 1));
    EXPECT_EQ(curve()[5].im, 100.0);
    EXPECT_EQ(curve()[4].im, 50.0);
}

TEST_F(OpacityEditorTest, LogarithmicPointsAndTheColourStrip) {
    // Set before the editor opens, because opening it spreads the points over the current colour
    // range.
    section_.data.SetColorRange(1.0, 10000.0);
    openEditor();
    EXPECT_NEAR(curve()[0].re, 1.0, 1e-12);
    // Twenty points have 19 steps over four decades, so each point is 10^(4/19) = 1.6237767 times
    // the one before, and the third is that factor squared.
    EXPECT_NEAR(curve()[1].re, 1.6237767, 1e-6);
    EXPECT_NEAR(curve()[2].re, 2.6366509, 1e-6);
    EXPECT_EQ(model_.ParamRange[0], (complex{1.0, 10000.0}));
    // The strip below the plot shows the section's colours from the low to the high end.
    const QImage picture = editor().Chart1->toPixmap().toImage();
    const QRect plot = editor().Chart1->axisRect()->rect();
    const int y = plot.bottom() - 2;
    // The expected colour is that of the value under the sampled pixel, not of the range's end,
    // because the sample lies one pixel inside the plot.
    const TColor c = section_.data.ValueToColor(editor().Chart1->xAxis->pixelToCoord(plot.left() + 1));
    EXPECT_LE(test::colourDistance(picture.pixelColor(plot.left() + 1, y), QColor(colorRed(c), colorGreen(c), colorBlue(c))),
              2);
}

TEST_F(OpacityEditorTest, FlatZeroCurveInInsideModeLeavesTheBackground) {
    ModelSectionColorSource colours(section_.data);
    ModelScene3D scene(*chart_, model_, view_, settings_, colours);
    ModelModePasses passes(scene);
    chart_->Margins = Chart3DMargins{60, 60, 60, 60};
    chart_->SetRotation(20.0);
    chart_->SetElevation(15.0);
    view_.ViewMode = ViewModeInside;
    // Electrodes and the cut plane do not follow the opacity curve and would remain visible, so
    // they are switched off and only the model can differ from the background.
    view_.ShowElectrodes = view_.ShowCutPlane = 0;
    view_.HideHalfSpace = 0;
    view_.CellSizeFactor = 0.8;
    openEditor();
    auto flatAt = [&](double y) {
        QTest::mouseClick(editor().Chart1, Qt::RightButton, Qt::NoModifier,
                          QPoint(editor().Chart1->width() / 2, rowOf(y)));
    };
    auto picture = [&] {
        QString reason;
        // Both pictures get the same format without alpha, so their pixels can be compared
        // directly.
        const QImage image = chart_->renderToImage(256, 256, &reason).convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(image.isNull()) << reason.toStdString();
        return image;
    };
    // Beyond the ends of the axis the curve ends at 100 and at 0.
    flatAt(103.0);
    // Checked exactly and with ASSERT, because the picture comparison means nothing unless the
    // curve is completely flat.
    for (const complex& p : curve()) ASSERT_EQ(p.im, 100.0);
    const QImage opaque = picture();
    // A corner pixel stands for the background; the margins keep the model away from it.
    const QColor background = opaque.pixelColor(1, 1);
    EXPECT_GT(test::countDifferent(opaque, background), 1000) << "the model shows at 100 %";
    flatAt(-3.0);
    for (const complex& p : curve()) ASSERT_EQ(p.im, 0.0);
    const QImage clear = picture();
    int model = 0;
    for (int y = 0; y < clear.height(); ++y)
        for (int x = 0; x < clear.width(); ++x)
            if (opaque.pixelColor(x, y) != background) {
                ++model;
                EXPECT_LE(test::colourDistance(clear.pixelColor(x, y), background), 2) << x << "," << y;
                // Stops at the first bad pixel, which would otherwise be followed by thousands of
                // similar messages.
                if (::testing::Test::HasFailure()) return;
            }
    // Proves that the loop really compared a fair number of pixels and did not pass on an empty
    // picture.
    EXPECT_GT(model, 1000);
}

} // namespace
} // namespace qv
