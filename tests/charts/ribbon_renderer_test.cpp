// Guards the curve renderer on a chart: ribbons drawn into the chart's picture on the side and in
// the colours of their values, the wheel's limits in the point kind, the clicked curve's colour,
// and the "Settings" window, which keeps values that are no numbers or would divide by zero.
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/pseudo_section_commands.h"
#include "charts/ui/ribbon_renderer.h"
#include "tests/charts/chart_gui_util.h"
#include "tests/support/event_settle.h"

#include <QLineEdit>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace qv {
namespace {

class RibbonRendererTest : public ::testing::Test {
protected:
    std::unique_ptr<TPseudoSection2d> chart;
    ChartPointSeries* curve = nullptr;

    void SetUp() override {
        test::chartTestApp();
        chart = std::make_unique<TPseudoSection2d>();
        chart->resize(800, 420);
        chart->show();
        ASSERT_TRUE(qv::test::waitForExposed(chart.get()));
    }
    void enter(int mode) {
        chart->data().DisplayMode = mode;
        chart->ApplyDisplayMode();
        ASSERT_TRUE(chart->Ribbon->attached());
        // A level curve at y = 5 whose values are +1 on its left half and -1 on its right half.
        curve = new ChartPointSeries(chart->xAxis, chart->yAxis);
        curve->setName("line 1");
        QVector<double> v;
        for (int i = 0; i <= 20; ++i) {
            curve->addPoint(i, 5);
            v << (i <= 10 ? 1.0 : -1.0);
        }
        curve->valueLists.insert("Value", v);
        chart->Ribbon->CurveSeries = {curve};
        chart->xAxis->setRange(-1, 21);
        chart->yAxis->setRange(0, 10);
    }
    void wheel(int steps) {
        QWheelEvent e(QPointF(100, 100), chart->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120 * steps),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(chart.get(), &e);
    }
};

TEST_F(RibbonRendererTest, RibbonsLieOnTheSideAndInTheColourOfTheirValues) {
    enter(2);
    setting& r = *chart->Ribbon;
    r.MinValue = -1;
    r.MaxValue = 1;
    r.Origin = 0;
    r.RibbonScale = 20;
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "ribbons.png");
    const int curveY = static_cast<int>(std::lround(chart->yAxis->coordToPixel(5)));
    // Positive values push the ribbon up, towards the max colours (white through yellow to red).
    const QColor above = image.pixelColor(static_cast<int>(chart->xAxis->coordToPixel(5)), curveY - 25);
    EXPECT_GT(above.red(), 200);
    EXPECT_LT(above.blue(), 100);
    // Negative values push it down, towards green and blue.
    const QColor below = image.pixelColor(static_cast<int>(chart->xAxis->coordToPixel(15)), curveY + 25);
    EXPECT_LT(below.red(), 100);
    EXPECT_GT(below.blue() + below.green(), 200);
    // Nothing on the other side.
    EXPECT_EQ(image.pixelColor(static_cast<int>(chart->xAxis->coordToPixel(5)), curveY + 25), QColor(Qt::white));
}

TEST_F(RibbonRendererTest, WheelStopsAtFortyAndTwoInThePointKind) {
    enter(3);
    setting& r = *chart->Ribbon;
    r.PointSize = 38;
    for (int i = 0; i < 5; ++i) wheel(1);
    EXPECT_EQ(r.PointSize, 40);
    EXPECT_EQ(curve->pointerSize, 40);
    for (int i = 0; i < 50; ++i) wheel(-1);
    EXPECT_EQ(r.PointSize, 2);

    chart->data().DisplayMode = 2;
    chart->ApplyDisplayMode();
    enter(2);
    const double scale = r.RibbonScale;
    wheel(1);
    EXPECT_DOUBLE_EQ(r.RibbonScale, scale * 1.2);
}

TEST_F(RibbonRendererTest, ASecondClickReturnsACurveToBlack) {
    enter(3);
    chart->renderToImage();
    const QPoint at(static_cast<int>(chart->xAxis->coordToPixel(4)), static_cast<int>(chart->yAxis->coordToPixel(5)));
    QTest::mouseClick(chart.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(curve->pen().color(), QColor(Qt::red));
    QTest::mouseClick(chart.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(curve->pen().color(), QColor(Qt::black));
}

TEST_F(RibbonRendererTest, SettingsKeepValuesThatCannotBeUsed) {
    enter(2);
    setting& r = *chart->Ribbon;
    r.MinValue = -1;
    r.Origin = 0;
    r.MaxValue = 1;
    r.RibbonScale = 20;
    std::function<void(Tgrsetfr&)> answer;
    int shown = 0;
    r.execWindow = [&](QWidget& w) {
        auto* dialog = qobject_cast<Tgrsetfr*>(&w);
        EXPECT_NE(dialog, nullptr);
        ++shown;
        if (dialog && answer) answer(*dialog);
        return 0;
    };
    struct Case {
        const char *min, *origin, *max, *scale;
        double wantMin, wantOrigin, wantMax, wantScale;
    };
    for (const Case& c : {Case{"abc", "0", "1", "x", -1, 0, 1, 20}, Case{"0", "0", "5", "30", -1, 0, 1, 30},
                          Case{"-2", "1", "3", "30", -2, 1, 3, 30}}) {
        answer = [&](Tgrsetfr& d) {
            d.MinEdit->setText(c.min);
            d.OriginEdit->setText(c.origin);
            d.MaxEdit->setText(c.max);
            d.ScaleEdit->setText(c.scale);
        };
        // "Setup" of the popup opens the renderer's "Settings" in the curve modes.
        chart->PopupCommand(PopupSetup);
        EXPECT_EQ(r.MinValue, c.wantMin) << c.min;
        EXPECT_EQ(r.Origin, c.wantOrigin) << c.origin;
        EXPECT_EQ(r.MaxValue, c.wantMax) << c.max;
        EXPECT_EQ(r.RibbonScale, c.wantScale) << c.scale;
    }
    EXPECT_EQ(shown, 3);
}

} // namespace
} // namespace qv
