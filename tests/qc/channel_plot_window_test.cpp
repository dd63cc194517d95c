// The multi-channel plot window on a three-channel survey, driven by mouse and key events sent to
// it, with a stand-in for the main window that draws each datum's curve as the main window does:
// stepping through the survey, the popup commands, the drag and its undo, the removal circle,
// smoothing one curve and every curve, and the value axis of curves of either sign.

#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/gl_format.h"
#include "qc/ui/channel_plot_window.h"
#include "tests/qc/decay_fixtures.h"
#include "tests/support/event_settle.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cmath>

namespace qv::test {
namespace {

// The application is created once for the whole test binary and is never deleted, so later calls
// find it through instance() and return. argc and argv are static because QApplication keeps a
// reference to them for as long as it lives.
void ensureApp() {
    static int argc = 1;
    static char arg0[] = "qc_ui_tests";
    static char* argv[] = {arg0, nullptr};
    if (QApplication::instance()) return;
    // The default surface format has to be in place before the application and its first OpenGL
    // widget exist; a later call would not reach contexts that are already created.
    QSurfaceFormat::setDefaultFormat(LegacyGlFormat());
    new QApplication(argc, argv);
}

// Builds one mouse event and delivers it synchronously, so its effects can be checked on the next
// line. `pos` is in widget coordinates.
void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // The held buttons describe the state after the event: a release leaves none, while a press or
    // a move reports `button` as down. A move with Qt::NoButton is therefore a plain hover, and a
    // move with Qt::LeftButton continues a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, held, modifiers);
    QCoreApplication::sendEvent(w, &e);
}

void click(QWidget* w, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    mouse(w, QEvent::MouseButtonPress, pos, button, modifiers);
    mouse(w, QEvent::MouseButtonRelease, pos, button, modifiers);
}

// One notch of an ordinary wheel, an angle delta of 120 up or down. The pixel delta stays null, so
// a handler has only the angle to go by.
void wheel(QWidget* w, QPointF pos, bool up) {
    QWheelEvent e(pos, w->mapToGlobal(pos), QPoint(), QPoint(0, up ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(w, &e);
}

// The result follows the current axis ranges and chart layout, which is why the tests replot after
// showing a new curve and ask for the pixel again instead of keeping an old one.
QPointF pixelOf(const ChartPointSeries* s, int i) { return s->coordsToPixels(s->point(i).x, s->point(i).y); }

/// The main window's side: draws every channel with a value at its time, as the main window's
/// routine does, and keeps what the window asked for.
class FakeHost : public ChannelPlotHost {
public:
    explicit FakeHost(SurveyState& s) : survey(s) {}
    // A channel without a value adds no point, so a point's index in the series can differ from
    // its channel number. Values {8, NoValue, 2} give two points, and the second carries channel 2
    // in its last field; that field is what ties a click on a point to the right channel.
    void plotChannelCurves(int source, int datum, bool push) override {
        DecayCurvePlot plot;
        plot.leftCaption = "<font name=symbol>h<font name=arial size=-3>a %";
        const datrec& d = survey.Sources[source].data[datum];
        for (std::size_t c = 0; c < d.chObs.size(); ++c)
            if (!isNoValue(d.chObs[c]))
                plot.points.push_back({survey.Channels[c].value, d.chObs[c], source, datum, static_cast<std::int32_t>(c)});
        plot.bottomLog = true;
        // Counts plots from any cause, the one in SetUp included, so a test that plots nothing
        // itself expects 1.
        ++plots;
        window->ShowCurve(plot, source, datum, push);
    }
    // Records the step and then plots with push set, so the window already shows the new datum
    // when the click or key event returns to the test.
    void datumStepped(int source, int datum) override {
        steps.push_back({source, datum});
        plotChannelCurves(source, datum, true);
    }
    int activeChannel() const override { return active; }
    void reloadChannel() override { ++reloads; }
    void redrawData() override { ++redraws; }
    void dataEdited() override { ++edits; }

    SurveyState& survey;
    // Null until SetUp sets it; plotChannelCurves dereferences it, so nothing may be plotted
    // before that.
    Tdecfrm* window = nullptr;
    // Channel 1 is the active one in these tests. That is why edits of point 1 are expected to
    // change obsIp or to ask for a reload, and an edit of channel 0 alone is not.
    int active = 1;
    int plots = 0, reloads = 0, redraws = 0, edits = 0;
    std::vector<DatumKey> steps;
};

// A base class, because bases are constructed before data members: the application must exist
// before the fixture's `form` member, a widget, is built.
struct WithApp {
    WithApp() { ensureApp(); }
};

class TdecfrmTest : public ::testing::Test, WithApp {
protected:
    // The host needs its window before the first plot. That plot pushes datum (0, 0), so a test
    // starts with one snapshot in the undo buffer, and the replot brings the pixel positions up to
    // date for the first click.
    void SetUp() override {
        host.window = &form;
        form.resize(700, 500);
        form.show();
        ASSERT_TRUE(test::waitForExposed(&form));
        host.plotChannelCurves(0, 0, true);
        form.Chart1->replot();
    }
    const arofdoubleM& values(int source, int datum) const { return survey.Sources[source].data[datum].chObs; }
    // The right click records the point in ClickedIndex and opens the menu. The menu is then
    // hidden and the command triggered directly, so the command works from the recorded index. The
    // closing replot lets the next call find its point at the new position. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void popup(int point, QAction* command) {
        click(form.Chart1, pixelOf(form.Series1, point), Qt::RightButton);
        ASSERT_TRUE(form.PopupMenu1->isVisible()) << "the popup opens on a point";
        EXPECT_EQ(form.ClickedIndex, point);
        form.PopupMenu1->hide();
        command->trigger();
        form.Chart1->replot();
    }

    // The order of these members matters: the host holds a reference to the survey, and the form
    // is given both, so the form is built last and destroyed first.
    SurveyState survey = threeChannelSurvey();
    FakeHost host{survey};
    Tdecfrm form{survey, host};
};

TEST_F(TdecfrmTest, StepsStopAtTheSurveysEnds) {
    EXPECT_EQ(form.windowTitle(), "Multi-channel plot");
    // `steps` is still empty here, since SetUp plots without stepping. Reading back() below relies
    // on the window reporting the datum even when it cannot move any further.
    QTest::mouseClick(form.SpeedButton3, Qt::LeftButton);
    EXPECT_EQ(host.steps.back(), (DatumKey{0, 0})) << "previous on the first datum stays";
    QTest::mouseClick(form.SpeedButton2, Qt::LeftButton);
    EXPECT_EQ(host.steps.back(), (DatumKey{0, 1}));
    // Datum (0, 1) is the last one of source 0, and the step passes over source 1 to the first
    // datum of source 2.
    QTest::keyClick(form.Chart1, Qt::Key_Right);
    EXPECT_EQ(host.steps.back(), (DatumKey{2, 0})) << "the next source with data, its first datum";
    EXPECT_EQ(form.CurSource, 2);
    EXPECT_EQ(form.Series1->point(0).y, 7.0);
    QTest::keyClick(&form, Qt::Key_Right);
    EXPECT_EQ(host.steps.back(), (DatumKey{2, 0})) << "next on the last datum stays";
    QTest::keyClick(form.SpeedButton1, Qt::Key_Left);
    EXPECT_EQ(host.steps.back(), (DatumKey{0, 1})) << "the arrow keys reach the window from any control";
}

TEST_F(TdecfrmTest, PopupCommandsWriteTheClickedChannel) {
    popup(1, form.Deletepoint1);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, NoValue, 2}));
    EXPECT_EQ(form.Series1->count(), 2) << "plotted again without the point";
    EXPECT_EQ(host.reloads, 1) << "the channel is loaded again";
    EXPECT_EQ(form.undoBuffer().left.size(), 2u) << "the edit is kept for undo";

    // Point 0 is channel 0, which is not active, so the value returns to 8.5 while the reload
    // count stays at 1.
    popup(0, form.Originpoint1);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8.5, NoValue, 2})) << "the value as loaded";
    EXPECT_EQ(host.reloads, 1);

    // Plotting directly bypasses popup(), so the replot has to be done here before the next point
    // is looked up by pixel.
    host.plotChannelCurves(0, 1, true);
    form.Chart1->replot();
    // Smoothing a single point leaves this three-point curve as it was, unlike the smoothing
    // button, which does change a curve of three points.
    popup(2, form.Smoothpoint1);
    EXPECT_EQ(values(0, 1), (arofdoubleM{9, 5, 3})) << "a curve of three points keeps its values";
    // Clearing the whole curve includes the active channel 1, hence the second reload. With no
    // values left the host passes an empty curve, and the series ends with no points.
    popup(0, form.Deleteall1);
    EXPECT_EQ(values(0, 1), (arofdoubleM{NoValue, NoValue, NoValue}));
    EXPECT_EQ(form.Series1->count(), 0);
    EXPECT_EQ(host.reloads, 2);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8.5, NoValue, 2})) << "the other datum is left alone";
}

// The move and the release use the same position, so the release adds no further shift. Widget y
// grows downwards, so subtracting 40 pixels raises the value.
TEST_F(TdecfrmTest, OneUndoRevertsADrag) {
    const QPointF from = pixelOf(form.Series1, 1);
    mouse(form.Chart1, QEvent::MouseButtonPress, from, Qt::LeftButton);
    mouse(form.Chart1, QEvent::MouseMove, from - QPointF(0, 40), Qt::LeftButton);
    mouse(form.Chart1, QEvent::MouseButtonRelease, from - QPointF(0, 40), Qt::LeftButton);
    const double dragged = form.Series1->point(1).y;
    EXPECT_GT(dragged, 4.0) << "moved up";
    EXPECT_EQ(form.Series1->point(1).x, 0.2) << "moved vertically only";
    EXPECT_EQ(values(0, 0)[1], dragged);
    EXPECT_EQ(survey.Sources[0].data[0].obsIp, dragged) << "the active channel follows";
    EXPECT_EQ(host.plots, 1) << "a drag plots nothing";

    // A single undo is enough because the drag went through no plot and pushed no curve: the
    // latest snapshot is still the one from SetUp, {8, 4, 2}.
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, 4, 2}));
    EXPECT_EQ(survey.Sources[0].data[0].obsIp, 4.0);
    EXPECT_EQ(form.Series1->point(1).y, 4.0);
}

TEST_F(TdecfrmTest, ShiftClickArmsTheDragButOpensNothing) {
    click(form.Chart1, pixelOf(form.Series1, 1), Qt::RightButton, Qt::ShiftModifier);
    EXPECT_FALSE(form.PopupMenu1->isVisible());
    EXPECT_EQ(form.ClickedIndex, -1);
    const QPointF from = pixelOf(form.Series1, 0);
    mouse(form.Chart1, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(form.ClickedIndex, -1);
    // ClickedIndex is still -1 at this point, yet the move changes the value: the drag keeps its
    // own hold on the point. Moving 30 pixels down lowers it from 8.
    mouse(form.Chart1, QEvent::MouseMove, from + QPointF(0, 30), Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_LT(values(0, 0)[0], 8.0) << "the drag tool is armed";
}

TEST_F(TdecfrmTest, RemovalCircleWipesThePointsWithinIt) {
    const QPointF middle = pixelOf(form.Series1, 1);
    wheel(form.Chart1, middle, true);
    EXPECT_EQ(form.removalRadius(), 20) << "mode off: the wheel changes nothing";
    // The press lands 60 pixels above the point, clear of it, so it does not start a drag that
    // would change the value by itself.
    click(form.Chart1, middle - QPointF(0, 60), Qt::LeftButton);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, 4, 2})) << "mode off: a press removes nothing";
    EXPECT_EQ(form.removalRadius(), 20);

    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    // The radius runs from 4 to 200, a span of 196 pixels, so 300 notches reach either end even at
    // one pixel a notch, and the surplus notches show that it stops there.
    for (int i = 0; i < 300; ++i) wheel(form.Chart1, middle, true);
    EXPECT_EQ(form.removalRadius(), 200);
    for (int i = 0; i < 300; ++i) wheel(form.Chart1, middle, false);
    EXPECT_EQ(form.removalRadius(), 4);

    // With the radius at its minimum of 4, a press 3.5 pixels away takes the point and the later
    // one at 4.25 does not. The removed point belongs to the active channel, which explains the
    // single reload.
    click(form.Chart1, middle + QPointF(3.5, 0), Qt::LeftButton);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, NoValue, 2})) << "only the point closer than 4 pixels";
    EXPECT_EQ(host.reloads, 1);
    click(form.Chart1, pixelOf(form.Series1, 0) + QPointF(4.25, 0), Qt::LeftButton);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, NoValue, 2})) << "a point just beyond the radius stays";

    QTest::mouseClick(form.SpeedButton5, Qt::LeftButton);
    click(form.Chart1, pixelOf(form.Series1, 0), Qt::LeftButton);
    EXPECT_EQ(values(0, 0)[0], 8.0) << "mode switched off again";
}

TEST_F(TdecfrmTest, SmoothingOneCurveAndEveryCurve) {
    // Two points: nothing to smooth.
    survey.Sources[0].data[0].chObs[2] = NoValue;
    host.plotChannelCurves(0, 0, true);
    // A bare press is sent because the button acts on the press and tells left from right: left
    // smooths the shown curve, right the whole survey.
    mouse(form.SpeedButton4, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, 4, NoValue}));

    // Written straight into the survey, so the plot that follows is needed for the window to take
    // up the new values and keep them as a snapshot.
    survey.Sources[0].data[0].chObs = {8, 1, 2};
    host.plotChannelCurves(0, 0, true);
    mouse(form.SpeedButton4, QEvent::MouseButtonPress, {5, 5}, Qt::LeftButton);
    const arofdoubleM once = values(0, 0);
    EXPECT_NE(once, (arofdoubleM{8, 1, 2}));
    for (int k = 0; k < 3; ++k) EXPECT_EQ(form.Series1->point(k).y, once[static_cast<std::size_t>(k)]);
    EXPECT_EQ(survey.Sources[0].data[0].obsIp, once[1]) << "the active channel follows";
    // The press on the two-point curve left no entry of its own. The four are SetUp's plot, the
    // two plots made here and the result of the smoothing.
    EXPECT_EQ(form.undoBuffer().left.size(), 4u) << "shown, two points, three points, smoothed";
    EXPECT_EQ(values(0, 1), (arofdoubleM{9, 5, 3})) << "the left button smooths the shown curve only";

    // Smoothing pushes its result, so the newest snapshot equals what is on screen and the first
    // undo appears to change nothing. The drag needs only one undo because it pushes no such
    // result.
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(values(0, 0), once) << "the first undo restores the state on screen";
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(values(0, 0), (arofdoubleM{8, 1, 2})) << "the second the state before the smoothing";

    host.steps.clear();
    mouse(form.SpeedButton4, QEvent::MouseButtonPress, {5, 5}, Qt::RightButton);
    EXPECT_NE(values(0, 1), (arofdoubleM{9, 5, 3}));
    EXPECT_NE(values(2, 0), (arofdoubleM{7, 6, 5}));
    EXPECT_EQ(form.CurSource, 0);
    EXPECT_EQ(form.CurDatum, 0) << "the shown datum is shown again";
    // One redraw covers the whole survey, however many curves were smoothed; the earlier
    // left-button presses asked for none.
    EXPECT_EQ(host.redraws, 1);
}

TEST_F(TdecfrmTest, ValueAxisIsLinearForCurvesOfEitherSign) {
    EXPECT_EQ(form.Chart1->yAxis->scaleType(), QCPAxis::stLogarithmic);
    EXPECT_EQ(form.Chart1->xAxis->scaleType(), QCPAxis::stLogarithmic);
    // A logarithmic axis cannot show zero or negative values, so this curve forces a linear one
    // whose range must still enclose both -1.52 and -0.74. Going back to datum (0, 0), which is
    // positive throughout, must restore the logarithmic scale.
    survey.Sources[0].data[1].chObs = {-1.52, -1.0, -0.74};
    host.plotChannelCurves(0, 1, true);
    EXPECT_EQ(form.Chart1->yAxis->scaleType(), QCPAxis::stLinear);
    EXPECT_LE(form.Chart1->yAxis->range().lower, -1.52);
    EXPECT_GE(form.Chart1->yAxis->range().upper, -0.74);
    host.plotChannelCurves(0, 0, true);
    EXPECT_EQ(form.Chart1->yAxis->scaleType(), QCPAxis::stLogarithmic);

    form.Chart1->replot();
    // A hover with no button held, so the status panel follows the cursor without a drag. It shows
    // the abscissa and the value separated by spaces; the tolerances allow for the rounding of the
    // text.
    mouse(form.Chart1, QEvent::MouseMove, pixelOf(form.Series1, 0), Qt::NoButton);
    const QStringList fields = form.StatusPanel0->text().split(' ', Qt::SkipEmptyParts);
    ASSERT_EQ(fields.size(), 2);
    EXPECT_NEAR(fields[0].toDouble(), 0.1, 0.01);
    EXPECT_NEAR(fields[1].toDouble(), 8.0, 0.5);
}

TEST_F(TdecfrmTest, SnapshotsOfAnotherAbscissaAreNotKeptTwice) {
    ASSERT_EQ(form.undoBuffer().left.size(), 1u);
    DecayCurvePlot plot;
    // The same datum and values as SetUp's snapshot, but placed at 1, 2, 3 instead of the channel
    // values. Even with push set, the changed abscissa alone must not add a second snapshot.
    for (int c = 0; c < 3; ++c) plot.points.push_back({double(c + 1), values(0, 0)[c], 0, 0, c});
    form.ShowCurve(plot, 0, 0, true);
    EXPECT_EQ(form.undoBuffer().left.size(), 1u);
}

} // namespace
} // namespace qv::test
