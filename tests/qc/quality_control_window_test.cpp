// The QC window on hand-made lines, driven by mouse events sent to its charts: the pseudo-sections
// (split by orientation, a two-point section hidden, stacked records cycled by repeated clicks),
// undo and redo of a smoothing bit for bit, refused weights, the cursor size and the legend wheel,
// and the extra options of "Del&&exit".

#include "charts/ui/chart_cursor_tool.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/color_button.h"
#include "charts/ui/gl_format.h"
#include "charts/ui/multigraph_setup_dialog.h"
#include "charts/ui/pseudo_section_2d.h"
#include "qc/ui/quality_control_window.h"
#include "tests/qc/qc_fixtures.h"
#include "tests/support/event_settle.h"
#include "tests/qc/qc_ui_app.h"

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <QMenu>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QRadioButton>
#include <QLabel>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstring>

namespace qv::test {
namespace {

// Forwards to the application the QC tests share. Qt needs a QApplication before the first widget
// is built, so tests and fixtures call this first.
QApplication& app() { return test::qcUiApp(); }

// Sends the press and its release straight to the widget with sendEvent, so the handlers have run
// by the time this returns and a test can check the result on its next line. The position is in
// the widget's own coordinates. The release carries NoButton as its held buttons, as Qt reports
// once the button is up.
void press(QWidget* w, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent down(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), button, button, modifiers);
    QCoreApplication::sendEvent(w, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, pos, w->mapToGlobal(pos), button, Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(w, &up);
}

// One notch of the wheel: Qt counts 120 units for 15 degrees, positive away from the user. The
// pixel delta stays empty, so a handler has to work from the angle delta.
void wheel(QWidget* w, QPointF pos, bool up) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// Goes through the axes of the series, so the result holds only for the present ranges and widget
// size; take it again after a redraw or a resize.
QPointF pixelOf(const ChartPointSeries* s, int i) { return s->coordsToPixels(s->point(i).x, s->point(i).y); }

// Gives the work table row behind a point, which the series carries in its "Tag" list. Qt's
// value() returns 0 for a missing list or index, so an untagged point would read as row 0.
int tagOf(const ChartPointSeries* s, int i) { return static_cast<int>(s->valueLists.value("Tag").value(i)); }

/// Dipole-dipole records (ABMN) n = 1, 2 on 12 electrodes with pseudo-depths n and G = 4 n, the
/// first measured twice, and two reversed records (MNAB) with G = 50. Rows follow the sources:
/// rows 0, 1 and 2 are the source (0, 1) at n = 1, n = 2 and the repeat.
struct PseudoLine : QcLine {
    // The loops give 9 records for n = 1 (a from 0 to 8) and 8 for n = 2 (a from 0 to 7), 17 in
    // all; the repeat and the two reversed records make 20. The first record has resistance 10 + 0
    // + 1 = 11, a number the tests below rely on.
    PseudoLine() : QcLine(12) {
        for (int n = 1; n <= 2; ++n)
            for (int a = 0; a + n + 2 < 12; ++a) add(a, a + 1, a + 1 + n, a + 2 + n, 3, 10.0 + a + n, 4.0 * n).pseudoDepth = n;
        // Same electrodes and pseudo-depth as the first record but 30 instead of 11, so the two
        // coincide in the section while their values differ.
        add(0, 1, 2, 3, 3, 30.0, 4.0).pseudoDepth = 1; // the repeat of the first
        // The current electrodes lie to the right of the receivers here, which puts these two
        // records in the other orientation.
        add(6, 7, 2, 3, 4, 12.0, 50.0).pseudoDepth = 2;
        add(7, 8, 2, 3, 4, 13.0, 50.0).pseudoDepth = 3;
    }
};

// A point marked in a "vis" list is not drawn, nor the lines into it and out of it; nor can it
// be clicked.
TEST(ChartPointSeriesVis, HiddenPointsAndTheirLinesAreNotDrawn) {
    // This test has no fixture, so it makes the application itself before the plot.
    app();
    QCustomPlot plot;
    plot.resize(200, 200);
    auto* series = new ChartPointSeries(plot.xAxis, plot.yAxis);
    series->drawLine = true;
    series->pointerSize = 4;
    series->filled = true;
    // A wide black pen keeps the sampled pixel dark even though its position is rounded to whole
    // pixels.
    series->setPen(QPen(Qt::black, 3));
    // The points form a peak, so (0.5, 0.5) and (1.5, 0.5) fall midway on the two lines, well
    // clear of the markers.
    for (auto [x, y] : {std::pair{0.0, 0.0}, std::pair{1.0, 1.0}, std::pair{2.0, 0.0}}) series->addPoint(x, y);
    plot.xAxis->setRange(-0.5, 2.5);
    plot.yAxis->setRange(-0.5, 1.5);
    // Replots on each call so that a change to the value lists shows, then looks at the one pixel
    // under the given data coordinates. The pixel is computed after the replot, when the layout is
    // settled.
    auto dark = [&](double x, double y) {
        plot.replot();
        const QImage image = plot.toPixmap().toImage();
        const QPointF p = series->coordsToPixels(x, y);
        return qGray(image.pixel(p.toPoint())) < 128;
    };
    EXPECT_TRUE(dark(1.0, 1.0));
    EXPECT_TRUE(dark(0.5, 0.5));
    EXPECT_EQ(series->pointAt(series->coordsToPixels(1.0, 1.0)), 1);
    // One entry per point, where 1 hides: only the middle point goes.
    series->valueLists.insert("vis1", {0, 1, 0});
    EXPECT_FALSE(dark(1.0, 1.0));
    EXPECT_FALSE(dark(0.5, 0.5)) << "the line into the hidden point";
    EXPECT_FALSE(dark(1.5, 0.5)) << "the line out of it";
    // The neighbour keeps its marker although its only line is gone.
    EXPECT_TRUE(dark(0.0, 0.0));
    EXPECT_EQ(series->pointAt(series->coordsToPixels(1.0, 1.0), 3), -1);
}

/// Makes the application before the window member exists.
struct WithApp {
    WithApp() { app(); }
};

// C++ builds base classes before members, so WithApp has made the application by the time the
// window is constructed. Moving that call into the fixture's own constructor body would be too
// late.
class TqcformTest : public ::testing::Test, WithApp {
protected:
    // Opens with default options at a fixed size and waits until the window is exposed, since the
    // tests work out pixel positions from the laid-out charts.
    void open(SurveyState& survey) {
        form.Open(survey, {});
        form.resize(1000, 700);
        form.show();
        ASSERT_TRUE(test::waitForExposed(&form));
    }
    // GoogleTest builds a new fixture for each test, so selections, undo states and replaced
    // callbacks do not carry over.
    Tqcform form;
};

// Series2 takes the two reversed records and Series3 the other 18. The test checks this split
// first, then clicks on a stacked position of Series3.
TEST_F(TqcformTest, PseudoSectionsSplitHideAndCycleStackedRecords) {
    PseudoLine line;
    open(line.survey);
    // A child widget counts as visible only while its parents are shown, so the tab has to be
    // current before isVisible() and the clicks mean anything.
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    for (int i = 0; i < form.Series2->count(); ++i)
        EXPECT_EQ(form.table().WorkTable[static_cast<std::size_t>(tagOf(form.Series2, i))][qccol::Class], 4.0);
    EXPECT_EQ(form.Series2->count(), 2);
    EXPECT_EQ(form.Series3->count(), 18);
    EXPECT_FALSE(form.PseudoSection2d1->isVisible()) << "two points are too few for a section";
    ASSERT_TRUE(form.PseudoSection2d2->isVisible());
    // Series3 keeps a point for each of its 18 records; the contoured data join the repeat with
    // the first, which leaves 17.
    EXPECT_EQ(form.PseudoSection2d2->data().pointTotal(), 17) << "the repeat merged into one contoured point";
    // The first record uses electrodes 0, 1, 2 and 3, so its midpoint is (0 + 1 + 2 + 3) / 4 =
    // 1.5, and the axis starts there without a margin.
    EXPECT_EQ(form.PseudoSection2d2->xAxis->range().lower, 1.5) << "(A + B + M + N) / 4 of the first record";

    // Rows 0 and 2 stand at one position: each click picks the other one.
    const QPointF stack = pixelOf(form.Series3, 0);
    // The cycling below makes sense only if both points share one pixel, so the test stops here if
    // they do not.
    ASSERT_EQ(pixelOf(form.Series3, 2), stack);
    // Comes before the plain clicks, while row 0 is still unselected and a wrong selection would
    // show.
    press(form.PseudoSection2d2, stack, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_FALSE(RowSelected(form.table(), 0)) << "Shift does nothing";
    std::vector<int> picks;
    for (int k = 0; k < 3; ++k) {
        press(form.PseudoSection2d2, stack, Qt::RightButton);
        picks.push_back(form.lastPicked(1));
    }
    // Either row may come first: 0, 2, 0 and 2, 0, 2 both pass. What counts is that the second
    // click moves on and the third comes back.
    EXPECT_NE(picks[0], picks[1]);
    EXPECT_EQ(picks[0], picks[2]);
    EXPECT_TRUE(picks[0] == 0 || picks[0] == 2);
    EXPECT_TRUE(picks[1] == 0 || picks[1] == 2);
    // Right clicks add to the selection: the third click lands on a row picked before and must not
    // turn it off.
    EXPECT_TRUE(RowSelected(form.table(), 0));
    EXPECT_TRUE(RowSelected(form.table(), 2));
    EXPECT_EQ(form.Series5->count(), 4) << "the picked record's electrodes";
    press(form.PseudoSection2d2, stack, Qt::LeftButton);
    // The two booleans add up to 1 when one row was deselected and the other kept, whichever of
    // them the click reached.
    EXPECT_EQ(RowSelected(form.table(), 0) + RowSelected(form.table(), 2), 1) << "a left click deselects the pick";
}

TEST_F(TqcformTest, UndoAndRedoOfASmoothingRestoreTheTableBitForBit) {
    PseudoLine line;
    open(line.survey);
    // A copy, so later edits of the window's table cannot change it.
    const QcTable opened = form.table().WorkTable;
    // Compares raw memory instead of doubles: == would take -0.0 for 0.0 and would call two equal
    // NaNs different.
    const auto bytes = [](const QcTable& t) {
        return std::vector<char>(reinterpret_cast<const char*>(t.data()), reinterpret_cast<const char*>(t.data() + t.size()));
    };
    press(form.SpeedButton16, QRectF(form.SpeedButton16->rect()).center(), Qt::LeftButton);
    const QcTable smoothed = form.table().WorkTable;
    // Without a real change here the undo check below would pass even if undo did nothing.
    ASSERT_NE(bytes(smoothed), bytes(opened));
    // On this button the left mouse button undoes and the right one redoes.
    press(form.SpeedButton20, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(bytes(form.table().WorkTable), bytes(opened));
    // An undo too many must leave the table alone and also keep the smoothed state, which the redo
    // below still has to find.
    press(form.SpeedButton20, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(bytes(form.table().WorkTable), bytes(opened)) << "nothing before the opened state";
    press(form.SpeedButton20, {5, 5}, Qt::RightButton);
    EXPECT_EQ(bytes(form.table().WorkTable), bytes(smoothed));

    form.reject();
    EXPECT_EQ(line.survey.Sources[0].data[0].obsRes, 10.0 + 0 + 1) << "leaving without the exit buttons keeps the records";
}

TEST_F(TqcformTest, WeightOutsideZeroToOneIsRefusedWithAMessage) {
    PseudoLine line;
    open(line.survey);
    // The message and weight callbacks are replaced by lambdas, so no dialog opens and waits for a
    // user.
    QStringList messages;
    form.showMessage = [&](const QString& m) { messages << m; };
    SetRowSelected(form.table(), 2, true);
    // The undo counter shows whether an edit was recorded: it has to stay put for the refused
    // weight and go up by one for the accepted one.
    const std::int32_t stamp = form.undoRing().counter();
    form.askWeight = [] { return std::optional<QString>("123456789"); };
    form.Setweightsselected1->trigger();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(form.table().WorkTable[2][qccol::Weight], 1.0);
    EXPECT_EQ(form.undoRing().counter(), stamp);
    form.askWeight = [] { return std::optional<QString>("0.3"); };
    form.Setweightsselected1->trigger();
    EXPECT_EQ(form.table().WorkTable[2][qccol::Weight], 0.3);
    EXPECT_EQ(form.undoRing().counter(), stamp + 1);
}

TEST_F(TqcformTest, WheelSizesTheCursorAndScrollsTheLegend) {
    PseudoLine line;
    open(line.survey);
    // With this graph type the curves follow the pseudo-depth levels, which the three curves
    // expected below depend on.
    ASSERT_EQ(form.table().GraphType, qcgraph::IsoPsz);
    press(form.SpeedButton9, QRectF(form.SpeedButton9->rect()).center(), Qt::LeftButton);
    ASSERT_TRUE(form.ChartTool2->active);
    const QPointF inside = form.Chart1->axisRect()->rect().center();
    // The place of the mouse decides what the wheel does: inside the axis rectangle it sizes the
    // cursor, over the legend it moves the active curves.
    wheel(form.Chart1, inside, true);
    EXPECT_EQ(form.ChartTool2->size, 32);
    // Far more notches than the size has steps, to show that it stops at MinSize.
    for (int i = 0; i < 100; ++i) wheel(form.Chart1, inside, false);
    EXPECT_EQ(form.ChartTool2->size, ChartCursorTool::MinSize);

    // Three levels (n = 1, 2 and the reversed pair): the legend wheel moves a run of active curves.
    const auto& curves = form.observedCurves();
    ASSERT_EQ(curves.size(), 3u);
    // Leaves curve 0 as the whole active run. One notch up has nowhere to go; one notch down
    // shifts the run to curve 1.
    curves[1]->setVisible(false);
    curves[2]->setVisible(false);
    const QPointF legend = form.Chart1->legend->outerRect().center();
    wheel(form.Chart1, legend, true);
    EXPECT_TRUE(curves[0]->visible()) << "the first curve is already active: nothing moves up";
    wheel(form.Chart1, legend, false);
    EXPECT_FALSE(curves[0]->visible());
    EXPECT_TRUE(curves[1]->visible());
    // The calculated curves have to follow the observed ones, and ChartTool1 holds the index where
    // the run starts.
    EXPECT_TRUE(form.calculatedCurves()[1]->visible());
    EXPECT_FALSE(form.calculatedCurves()[0]->visible());
    EXPECT_EQ(form.ChartTool1->value(), 1);
}

TEST_F(TqcformTest, MenuSelectionsMarkersTipAndTheGraphTypeOnReturningToTheGraphs) {
    PseudoLine line;
    open(line.survey);
    const auto& curves = form.observedCurves();
    ASSERT_EQ(curves.size(), 3u);
    curves[2]->setVisible(false);
    form.Selectvisible1->trigger();
    // Turns a curve into the table rows behind its points, so the selection can be checked per
    // curve.
    auto rowsOf = [&](const ChartPointSeries* c) {
        std::vector<int> rows;
        for (int i = 0; i < c->count(); ++i) rows.push_back(tagOf(c, i));
        return rows;
    };
    for (int row : rowsOf(curves[0])) EXPECT_TRUE(RowSelected(form.table(), row));
    for (int row : rowsOf(curves[2])) EXPECT_FALSE(RowSelected(form.table(), row));
    // The command replaces the selection: the rows of visible curves, selected just before, must
    // be dropped.
    form.Selectinvisible1->trigger();
    for (int row : rowsOf(curves[0])) EXPECT_FALSE(RowSelected(form.table(), row));
    for (int row : rowsOf(curves[2])) EXPECT_TRUE(RowSelected(form.table(), row));
    form.Deselectall1->trigger();
    for (std::size_t row = 0; row < form.table().WorkTable.size(); ++row) EXPECT_FALSE(RowSelected(form.table(), static_cast<int>(row)));
    curves[2]->setVisible(true);

    // A click on a point marks its electrodes; a click on a marker selects every row using that electrode.
    press(form.Chart1, pixelOf(curves[0], 0), Qt::RightButton);
    ASSERT_EQ(form.Series1->count(), 4);
    const double x = form.Series1->point(0).x; // electrode A of the row
    press(form.Chart1, pixelOf(form.Series1, 0), Qt::RightButton);
    const aelc& el = line.survey.Electrodes;
    // Works out the expected selection from the table itself: a row counts if one of its four
    // electrodes stands at x. A negative index means no electrode and must not be used to look one
    // up. Rows that do not use the electrode are checked too.
    for (std::size_t row = 0; row < form.table().WorkTable.size(); ++row) {
        const QcRow& r = form.table().WorkTable[row];
        bool uses = false;
        for (int c : {qccol::A, qccol::B, qccol::M, qccol::N}) uses = uses || (r[c] >= 0 && el[static_cast<std::size_t>(r[c])].linePos == x);
        EXPECT_EQ(RowSelected(form.table(), static_cast<int>(row)), uses) << row;
    }

    // The marks tip shows the values of the point under the mouse.
    QMouseEvent move(QEvent::MouseMove, pixelOf(curves[1], 1), form.Chart1->mapToGlobal(pixelOf(curves[1], 1)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(form.Chart1, &move);
    // QString::number writes six significant digits by default, so the expected text is built the
    // same way from x and y.
    EXPECT_EQ(form.Chart1->toolTip(), QString::number(curves[1]->point(1).x) + " " + QString::number(curves[1]->point(1).y));
    EXPECT_TRUE(form.StatusBar1->text().startsWith("XY = "));

    // A graph type chosen on "Settings" takes effect when the graphs are shown again.
    form.PageControl1->setCurrentWidget(form.TabSheet2);
    // The click stores the type at once, but the curves are rebuilt only when the graphs tab comes
    // back; after that there is one curve per source key.
    form.GraphButtons[qcgraph::IsoAB]->click();
    EXPECT_EQ(form.table().GraphType, qcgraph::IsoAB);
    EXPECT_EQ(form.observedCurves().size(), 3u) << "nothing drawn yet";
    form.PageControl1->setCurrentWidget(form.TabSheet1);
    EXPECT_EQ(form.observedCurves().size(), form.table().SourceKeys.size());
}

TEST_F(TqcformTest, AltHoldsTheCursorAndFixedAxesStayWhenTheDataTypeChanges) {
    PseudoLine line;
    open(line.survey);
    ASSERT_TRUE(form.SpeedButton11->isChecked());
    // The events go to the window itself, not to a chart, because the window has to switch the
    // cursors of its charts together.
    QKeyEvent alt(QEvent::KeyPress, Qt::Key_X, Qt::AltModifier); // a key with Alt held
    QCoreApplication::sendEvent(&form, &alt);
    EXPECT_TRUE(form.ChartTool2->active);
    EXPECT_TRUE(form.ChartTool4->active);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::AltModifier);
    QCoreApplication::sendEvent(&form, &release);
    EXPECT_FALSE(form.ChartTool2->active);
    EXPECT_FALSE(form.ChartTool5->active);

    press(form.SpeedButton4, QRectF(form.SpeedButton4->rect()).center(), Qt::LeftButton);
    ASSERT_TRUE(form.SpeedButton4->isChecked());
    // While SpeedButton4 is down, a redraw must keep this range exactly, even though the new data
    // type has other values.
    const QCPRange fixed = form.Chart1->yAxis->range();
    form.table().DataType = qcdata::ApparentResistivity;
    form.DrawGraphs();
    EXPECT_EQ(form.Chart1->yAxis->range(), fixed);
    // Releasing the button lets the next draw fit the axis again. Apparent resistivity is G times
    // R, so the values now reach 50 * 13 = 650.
    press(form.SpeedButton4, QRectF(form.SpeedButton4->rect()).center(), Qt::LeftButton);
    form.DrawGraphs();
    EXPECT_NE(form.Chart1->yAxis->range(), fixed) << "automatic again: apparent resistivities are larger";
}

TEST_F(TqcformTest, LineWithoutRecordsLeavesTheGraphsEmpty) {
    PseudoLine line;
    // Adds a second line to the survey but moves no record to it.
    line.survey.LineNumbers[0] = {0, 1};
    line.survey.Profiles.resize(2);
    open(line.survey);
    // Opens the same window again after the first line was shown, so curves and table rows of that
    // line must be cleared away.
    form.Open(line.survey, QcOpenOptions{1, false, false, false, 1.0}); // nothing measured on the second line
    EXPECT_TRUE(form.table().WorkTable.empty());
    EXPECT_TRUE(form.observedCurves().empty());
    form.PageControl1->setCurrentWidget(form.TabSheet3);
    EXPECT_EQ(form.Series2->count() + form.Series3->count(), 0);
    press(form.SpeedButton17, QRectF(form.SpeedButton17->rect()).center(), Qt::LeftButton);
    EXPECT_EQ(line.survey.Sources[0].data[0].obsRes, 11.0);
}

TEST_F(TqcformTest, GraphicsSetupRecoloursTheCurveSet) {
    multigraph set;
    set.InitDefaults();
    MultigraphSetupDialog dialog(set);
    dialog.ModeBox->setCurrentIndex(1);
    dialog.ConstantButton->setColor(rgbColor(10, 20, 30));
    dialog.StepsBox->setValue(7);
    // The count changes after the dialog was built, so apply() has to size the colours from the
    // set as it is now.
    set.Count = 3;
    dialog.apply();
    EXPECT_EQ(set.Mode, 1);
    EXPECT_EQ(set.Steps, 7);
    ASSERT_EQ(set.Colors.size(), 3u);
    EXPECT_EQ(set.SeriesColorsAt(2).line, rgbColor(10, 20, 30)) << "one colour for every curve";
}

TEST_F(TqcformTest, DeleteButtonOffersItsOptionsOnTheRightButton) {
    PseudoLine line;
    line.survey.Channels.resize(1);
    line.survey.Channels[0].kind = ChannelIpWindow;
    // Each datum gets one channel value, to match the single channel declared above.
    for (auto& d : line.survey.Sources[0].data) {
        d.obsIp = 3.0;
        d.chObs = {3.0};
    }
    QcOpenOptions options;
    options.ipPresent = true;
    form.Open(line.survey, options);
    QMenu* shown = nullptr;
    // Catches the menu instead of showing it, as a real popup would wait for input.
    form.popupMenu = [&](QMenu* menu, const QPoint&) { shown = menu; };
    press(form.SpeedButton12, {5, 5}, Qt::RightButton);
    ASSERT_EQ(shown, form.PopupMenu2);
    form.RemoveRhoEta1->trigger();
    form.RemoveAllIpChannels1->trigger();
    SetRowSelected(form.table(), 0, true);
    // The right button offered the options; the left one carries out the deletion with them and
    // closes the window as accepted.
    press(form.SpeedButton12, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    const datrec& d = line.survey.Sources[0].data[0];
    // The record stays in the survey with its values set to NoValue, so the indices of the other
    // records do not shift.
    EXPECT_EQ(d.obsRes, NoValue);
    EXPECT_EQ(d.obsIp, NoValue) << "Remove Rho&Eta";
    EXPECT_EQ(d.chObs[0], NoValue) << "Remove all IP chan";
    // This record belongs to the same source but was not selected, so the options must leave its
    // IP value alone.
    EXPECT_EQ(line.survey.Sources[0].data[1].obsIp, 3.0);
}

} // namespace
} // namespace qv::test
