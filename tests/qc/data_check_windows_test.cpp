// The data checking windows on their own: the histogram's limit lines, the RMS plot's points, the
// filter window's round trip of its boxes and the dragged value line of the charts.

#include "charts/ui/chart_point_series.h"
#include "charts/ui/chart_value_line.h"
#include "charts/ui/gl_format.h"
#include "common/no_value.h"
#include "core/survey_ui.h"
#include "qc/ui/data_filter_dialog.h"
#include "qc/ui/model_histogram_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "tests/qc/qc_ui_app.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace qv {
namespace {

QApplication& app() { return test::qcUiApp(); }

// The application is set up before the test body runs, because the bodies create their windows as
// local objects.
class DataCheckWindows : public ::testing::Test {
protected:
    void SetUp() override { app(); }
};

// Limits start out as NoValue, and then both lines stay hidden. Closing the window must not read
// positions back from hidden lines, or unset limits would turn into numbers.
TEST_F(DataCheckWindows, HistogramWithoutLimitsShowsNoLinesAndKeepsThemUnset) {
    Tdistrfrm f;
    f.ModelValues = {1, 2, 3};
    f.DataValues = {2, 4};
    f.BuildHistogram();
    EXPECT_FALSE(f.ChartTool1->visible());
    EXPECT_FALSE(f.ChartTool2->visible());
    f.done(QDialog::Rejected);
    EXPECT_TRUE(isNoValue(f.LowerLimit));
    EXPECT_TRUE(isNoValue(f.UpperLimit));
}

TEST_F(DataCheckWindows, HistogramLimitsTakeTheOrderOfTheLines) {
    Tdistrfrm f;
    f.ModelValues = {10, 20, 300};
    f.LowerLimit = 15;
    f.UpperLimit = 200;
    f.SetAxis(true, "rho distribution", 1.0);
    f.BuildHistogram();
    ASSERT_TRUE(f.ChartTool1->visible());
    // Three model values still give 50 entries, so the length of the series does not follow the
    // number of values.
    EXPECT_EQ(f.Series1->data()->size(), 50);
    // The lower line dragged past the upper one: the limits are their smaller and larger value.
    f.ChartTool1->setValue(250);
    // Closing the window is what copies the line positions into the limits. The lines stand at 250
    // and 200, and the results are sorted, so the lower limit becomes 200.
    f.done(QDialog::Accepted);
    EXPECT_EQ(f.LowerLimit, 200);
    EXPECT_EQ(f.UpperLimit, 250);
}

TEST_F(DataCheckWindows, ValueLineFollowsTheMouseOnlyWhenDraggable) {
    QCustomPlot plot;
    plot.resize(400, 300);
    plot.xAxis->setRange(0, 100);
    plot.yAxis->setRange(-10, 10);
    auto* line = new ChartValueLine(&plot, plot.yAxis);
    line->setValue(5);
    // Lays out the axes, so that coordToPixel below gives the positions the events need.
    plot.replot();
    QSignalSpy ended(line, &ChartValueLine::dragEnded);
    // Sends an event at the height of `value`, with x fixed in the middle of the plot. As in Qt's
    // own events, a move names no button of its own but reports the left one as held, and a
    // release reports none held.
    const auto send = [&](QEvent::Type type, double value) {
        const QPointF pos(plot.xAxis->coordToPixel(50), plot.yAxis->coordToPixel(value));
        QMouseEvent e(type, pos, plot.mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&plot, &e);
    };
    send(QEvent::MouseButtonPress, 5);
    send(QEvent::MouseMove, 0);
    send(QEvent::MouseButtonRelease, -4);
    ASSERT_EQ(ended.count(), 1);
    // The final position comes from the release at -4, not from the last move at 0. The axis spans
    // 20 units over fewer than 300 pixels, so one pixel is worth more than 0.066 units and the
    // match is only approximate.
    EXPECT_NEAR(line->value(), -4, 0.1);
    EXPECT_EQ(ended.at(0).at(0).toDouble(), line->value());
    line->draggable = false;
    // The press is aimed exactly at the line, so the only thing that can stop the drag is the
    // `draggable` flag.
    const double kept = line->value();
    send(QEvent::MouseButtonPress, kept);
    send(QEvent::MouseButtonRelease, 8);
    EXPECT_EQ(line->value(), kept);
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(DataCheckWindows, ErrorBarsWidenTheAxisTheyLieAlong) {
    QCustomPlot plot;
    auto* s = new ChartPointSeries(plot.xAxis, plot.yAxis);
    s->addPoint(10, 100);
    s->errorBars = true;
    // The lists hold the ends of the bar, not distances from the point: at a value of 100, a lower
    // end of 5 widens the range down to 5, not to 95. Along the key the upper end is likewise 20,
    // not 30, and the value range shrinks back to the point itself.
    s->valueLists["ErrorLower"] = {5};
    s->valueLists["ErrorUpper"] = {20};
    bool found = false;
    EXPECT_EQ(s->getValueRange(found).lower, 5);
    EXPECT_EQ(s->getKeyRange(found).lower, 10);
    s->errorBarsAlongKey = true;
    EXPECT_EQ(s->getKeyRange(found).upper, 20);
    EXPECT_EQ(s->getValueRange(found).upper, 100);
}

TEST_F(DataCheckWindows, RmsPlotPlacesEachMisfitAtItsIteration) {
    QWidget owner;
    Trmsiter r;
    r.AddPoint(1, 12.0, &owner, false);
    EXPECT_FALSE(r.isVisible()) << "hidden without \"Show progress\"";
    // An iteration without a misfit adds no point, so the second point on the plot sits at key 3
    // rather than 2.
    r.AddPoint(2, NoValue, &owner, false);
    r.AddPoint(3, 8.0, &owner, false);
    ASSERT_EQ(r.PointCount(), 2);
    EXPECT_EQ((r.Series1->data()->constBegin() + 1)->key, 3.0);
    EXPECT_EQ(r.LastIteration(), 3);
    r.Clear();
    EXPECT_EQ(r.PointCount(), 0);
}

TEST_F(DataCheckWindows, FilterBoxesRoundTrip) {
    Tfiltf f;
    DataFilterDialog d;
    d.points = {{0, 0}, {3, 4}};
    // Boxes 0 to 7 hold their own number and are enabled; 8 and 9 hold "*" and are disabled, so
    // both states pass through the window.
    for (int i = 0; i < 10; ++i) {
        d.texts[i] = i < 8 ? std::to_string(i) : "*";
        d.enabled[i] = i < 8;
    }
    f.Fill(d);
    EXPECT_EQ(f.Series1->count(), 2);
    EXPECT_FALSE(f.Edits[9]->isEnabled());
    f.Edits[2]->setText("1.5");
    // Two left clicks add corners; the right click adds a third and closes the outline by
    // repeating the first. That makes four points, the last one back at (0, 0).
    f.ChartLeftClick(0, 0);
    f.ChartLeftClick(2, 0);
    f.ChartRightClick(2, 2);
    DataFilterDialog out;
    f.Read(out);
    EXPECT_EQ(out.texts[2], "1.5");
    EXPECT_EQ(out.texts[1], "1");
    ASSERT_EQ(out.polygon.size(), 4u);
    EXPECT_EQ(out.polygon.back().re, 0.0);
    // A fresh fill drops the polygon.
    f.Fill(d);
    EXPECT_TRUE(f.Polygon.empty());
}

} // namespace
} // namespace qv
