// Guards the chart features the section charts add to QCustomPlot: axis labels with factor and
// offset, the symmetric-logarithm axis, equal scale, the global repaint switch, the legend switch
// and hit test, point series with colours, hit test and named value lists, and the image item's
// transparent colour.
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_hooks.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "tests/support/event_settle.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

// Builds one chart per test on a shown 600 by 400 plot and checks it at several depths: tick
// labels taken straight from the ticker, axis ranges, replot signals, and the colours of single
// pixels in the drawn picture. app() creates the application object on first use and hands back
// the same one afterwards, so the fixture calls it before it makes a plot. Its argc and argv are
// static because QApplication keeps references to them for its whole life. Several tests replot or
// render before they measure, because pixel positions and legend rectangles come from the last
// layout.
QApplication& app() {
    static int argc = 1;
    static char arg0[] = "chart_features_tests";
    static char* argv[] = {arg0, nullptr};
    static QApplication instance(argc, argv);
    return instance;
}

// googletest builds a new fixture object for each test, so axis settings, series and callbacks
// from one test do not reach the next.
class ChartFeatures : public ::testing::Test {
protected:
    std::unique_ptr<QCustomPlot> plot;
    void SetUp() override {
        // Must come first: a QWidget cannot be constructed before the QApplication exists.
        app();
        plot = std::make_unique<QCustomPlot>();
        plot->resize(600, 400);
        plot->show();
        ASSERT_TRUE(qv::test::waitForExposed(plot.get()));
    }
    QVector<QString> labelsOf(QCPAxis* axis, QVector<double>& ticks) {
        QVector<double> sub;
        QVector<QString> labels;
        axis->ticker()->generate(axis->range(), QLocale::c(), QLatin1Char('g'), 6, ticks, &sub, &labels);
        return labels;
    }
};

TEST_F(ChartFeatures, LabelsShowValuePlusOffsetTimesFactor) {
    ChartAxisTicker& ticker = chartTicker(plot->xAxis);
    // A second call must return the same ticker; a new one would drop the factor and offset set
    // below.
    EXPECT_EQ(&chartTicker(plot->xAxis), &ticker) << "installed once";
    ticker.LabelFactor = 2.0;
    ticker.LabelOffset = 1.0;
    plot->xAxis->setRange(0, 10);
    QVector<double> ticks;
    const QVector<QString> labels = labelsOf(plot->xAxis, ticks);
    ASSERT_FALSE(ticks.isEmpty());
    // The offset is added before the factor: a tick at 4 must read (4 + 1) * 2 = 10, not 4 * 2 + 1
    // = 9.
    for (int i = 0; i < ticks.size(); ++i) EXPECT_EQ(labels[i].toDouble(), (ticks[i] + 1.0) * 2.0) << ticks[i];

    // On a logarithmic axis only the factor applies.
    setAxisTransform(plot->xAxis, {AxisTransform::Kind::Log});
    EXPECT_EQ(plot->xAxis->scaleType(), QCPAxis::stLogarithmic);
    plot->xAxis->setRange(1, 1000);
    const QVector<QString> logLabels = labelsOf(plot->xAxis, ticks);
    // Stops the test here if the tick is absent, since indexOf would then return -1 and index
    // outside the labels.
    ASSERT_TRUE(ticks.contains(100.0));
    // 100 * 2 = 200; with the offset of 1 still applied the label would be 202.
    EXPECT_EQ(logLabels[ticks.indexOf(100.0)], QStringLiteral("200"));
}

TEST_F(ChartFeatures, SymmetricLogAxisTicksAtRoundValuesThroughZero) {
    setAxisTransform(plot->yAxis, {AxisTransform::Kind::SymLog, 1.0});
    // The axis stays linear for QCustomPlot because it holds values that are already transformed;
    // the logarithm lives in axisCoordinate and in the labels.
    EXPECT_EQ(plot->yAxis->scaleType(), QCPAxis::stLinear);
    // The three expected values fit sign(v) * log10(1 + |v|): 99 gives log10(100) = 2, -9 gives
    // -log10(10) = -1, and 0 stays 0.
    EXPECT_DOUBLE_EQ(axisCoordinate(plot->yAxis, 99.0), 2.0);
    EXPECT_DOUBLE_EQ(axisCoordinate(plot->yAxis, -9.0), -1.0);
    EXPECT_DOUBLE_EQ(axisCoordinate(plot->yAxis, 0.0), 0.0);
    // The range is set in transformed coordinates, about -3.0004 to 3.0004, so real values from
    // -1000 to 1000 are in view.
    plot->yAxis->setRange(axisCoordinate(plot->yAxis, -1000), axisCoordinate(plot->yAxis, 1000));
    QVector<double> ticks;
    const QVector<QString> labels = labelsOf(plot->yAxis, ticks);
    ASSERT_TRUE(labels.contains(QStringLiteral("0")));
    for (const QString& label : labels) {
        const double v = std::fabs(label.toDouble());
        // Zero is tested first because log10(0) is minus infinity. For the other labels the
        // logarithm must be a whole number: 100 gives 2 and passes, 50 gives about 1.7 and fails.
        EXPECT_TRUE(v == 0.0 || std::fabs(std::log10(v) - std::round(std::log10(v))) < 1e-9) << label.toStdString();
    }
}

TEST_F(ChartFeatures, EqualScaleWidensTheFinerAxis) {
    plot->xAxis->setRange(0, 100);
    plot->yAxis->setRange(0, 10);
    // Lays the plot out, so that the axis rect has its final pixel size before the scales are
    // compared.
    plot->replot();
    applyEqualScale(plot->xAxis, plot->yAxis);
    // Scale here means axis units per pixel. If the rect were 500 by 300 pixels, x would have 100
    // / 500 = 0.2, so y would have to grow from 10 to 60 units, from -25 to 35 around its old
    // centre 5.
    const double ux = plot->xAxis->range().size() / plot->axisRect()->width();
    const double uy = plot->yAxis->range().size() / plot->axisRect()->height();
    EXPECT_NEAR(ux, uy, 1e-9);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().size(), 100.0) << "the coarser axis keeps its range";
    EXPECT_NEAR(plot->yAxis->range().center(), 5.0, 1e-9);
}

TEST_F(ChartFeatures, RepaintSwitchHoldsReplotsUntilReleased) {
    int replots = 0;
    QObject::connect(plot.get(), &QCustomPlot::afterReplot, [&] { ++replots; });
    {
        SuspendChartRepaint outer;
        {
            SuspendChartRepaint inner;
            ChartRepaint::requestReplot(plot.get());
            ChartRepaint::requestReplot(plot.get());
        }
        // The inner switch has ended but the outer one still holds, so the suspension has to be
        // counted rather than kept as a plain on/off flag.
        EXPECT_TRUE(ChartRepaint::suspended());
        // Lets a replot that was wrongly queued run now, so the zero below means held back and not
        // just late.
        QApplication::processEvents();
        EXPECT_EQ(replots, 0);
    }
    EXPECT_FALSE(ChartRepaint::suspended());
    ASSERT_TRUE(qv::test::settlePostedEvents());
    EXPECT_EQ(replots, 1) << "one replot for all the held requests";
    ChartRepaint::requestReplot(plot.get());
    // No events are processed between the request and this check, so an unsuspended request has to
    // replot within the call.
    EXPECT_EQ(replots, 2);
}

TEST_F(ChartFeatures, LegendClickSwitchesTheSeries) {
    // The constructor registers the series with the plot of its axes, which then owns and deletes
    // it. The same holds for the other series made with new in these tests.
    auto* series = new ChartPointSeries(plot->xAxis, plot->yAxis);
    series->setName(QStringLiteral("curve"));
    series->addPoint(1, 1);
    plot->legend->setVisible(true);
    QCPAbstractPlottable* switched = nullptr;
    // Starts as true, so the false expected later can come only from the callback.
    bool visibleNow = true;
    installLegendSwitch(plot.get(), [&](QCPAbstractPlottable* p, bool visible) {
        switched = p;
        visibleNow = visible;
    });
    // The legend item has no usable rectangle until a layout has run, and the click position is
    // taken from it.
    plot->replot();
    QCPAbstractLegendItem* item = plot->legend->itemWithPlottable(series);
    ASSERT_NE(item, nullptr);
    const QPoint centre = item->rect().center();
    EXPECT_TRUE(legendHit(plot.get(), centre));
    EXPECT_FALSE(legendHit(plot.get(), plot->axisRect()->rect().center()));
    QTest::mouseClick(plot.get(), Qt::LeftButton, Qt::NoModifier, centre);
    EXPECT_EQ(switched, series);
    EXPECT_FALSE(visibleNow);
    EXPECT_FALSE(series->visible());
}

TEST_F(ChartFeatures, PointSeriesColoursHitTestAndValueLists) {
    auto* series = new ChartPointSeries(plot->xAxis, plot->yAxis);
    series->pointer = ChartPointSeries::Pointer::Circle;
    series->filled = true;
    series->pointerSize = 4;
    series->addPoint(2, 2, QStringLiteral("a"), QColor(255, 0, 0));
    series->addPoint(8, 8, QStringLiteral("b"), QColor(0, 0, 255));
    series->valueLists[QStringLiteral("Tag1")] = {7, 9};
    plot->xAxis->setRange(0, 10);
    plot->yAxis->setRange(0, 10);
    // toPixmap draws at the widget's own size, so pixel positions from coordsToPixels can be used
    // directly as positions in the image.
    const QImage image = plot->toPixmap().toImage();
    const QPointF b = series->coordsToPixels(8, 8);
    EXPECT_EQ(image.pixelColor(b.toPoint()), QColor(0, 0, 255));
    // An offset of (2, 1) is about 2.2 pixels from the centre, within the marker of size 4, and
    // must give index 1. The point midway between the markers hits neither and gives -1.
    EXPECT_EQ(series->pointAt(b + QPointF(2, 1)), 1);
    EXPECT_EQ(series->pointAt(series->coordsToPixels(5, 5)), -1);
    EXPECT_EQ(series->valueLists.value(QStringLiteral("Tag1")).at(1), 9.0);
    bool found = false;
    EXPECT_EQ(series->getKeyRange(found), QCPRange(2, 8));
    EXPECT_TRUE(found);
    // Both keys, 2 and 8, are positive, so a search among negative keys must clear the flag and
    // return an empty range.
    EXPECT_EQ(series->getKeyRange(found, QCP::sdNegative), QCPRange());
    EXPECT_FALSE(found);
}

TEST_F(ChartFeatures, PointSeriesShapesPerPointAndLineBreaks) {
    // Two runs of a line, (1,5)-(4,5) and (6,5)-(9,5): nothing is drawn between them.
    auto* line = new ChartPointSeries(plot->xAxis, plot->yAxis);
    line->drawLine = true;
    line->pointer = ChartPointSeries::Pointer::None;
    line->setPen(QPen(QColor(255, 0, 0), 3));
    for (double x : {1.0, 4.0, 6.0, 9.0}) line->addPoint(x, 5);
    // The flag sits on the last point of the first run, x = 4, and drops the segment that leads
    // from it to x = 6.
    line->point(1).lineBreak = true;
    // Filled shapes of their own, in a series of circles.
    auto* marks = new ChartPointSeries(plot->xAxis, plot->yAxis);
    marks->filled = true;
    marks->pointerSize = 6;
    marks->addPoint(2, 2, {}, QColor(0, 0, 255));
    marks->point(0).shape = ChartPointSeries::Pointer::Square;
    marks->addPoint(8, 2, {}, QColor(0, 160, 0));
    marks->point(1).shape = ChartPointSeries::Pointer::DownTriangle;
    plot->xAxis->setRange(0, 10);
    plot->yAxis->setRange(0, 10);
    const QImage image = plot->toPixmap().toImage();
    // Maps through the line series, which shares its axes with the marks, and rounds to the
    // nearest pixel.
    auto colourAt = [&](double x, double y) { return image.pixelColor(line->coordsToPixels(x, y).toPoint()); };
    EXPECT_EQ(colourAt(2.5, 5), QColor(255, 0, 0));
    EXPECT_EQ(colourAt(7.5, 5), QColor(255, 0, 0));
    EXPECT_NE(colourAt(5, 5), QColor(255, 0, 0)) << "no line across the break";
    // The square fills its corner, the down triangle has its point below the centre.
    const QPointF square = marks->coordsToPixels(2, 2), tri = marks->coordsToPixels(8, 2);
    EXPECT_EQ(image.pixelColor((square + QPointF(4, 4)).toPoint()), QColor(0, 0, 255));
    // Pixel y grows downwards, so +4 lies below the centre, towards the triangle's point, and -7
    // lies just above its flat top.
    EXPECT_EQ(image.pixelColor((tri + QPointF(0, 4)).toPoint()), QColor(0, 160, 0));
    EXPECT_NE(image.pixelColor((tri + QPointF(0, -7)).toPoint()), QColor(0, 160, 0));
    EXPECT_NE(image.pixelColor((tri + QPointF(4, 4)).toPoint()), QColor(0, 160, 0)) << "narrow towards its point";
}

TEST_F(ChartFeatures, ImageItemLeavesTheTransparentColourOut) {
    QImage picture(4, 2, QImage::Format_RGB32);
    // The fill differs from white by one step of blue, which shows that the colour is matched
    // exactly and not by nearness.
    picture.fill(QColor(255, 255, 254));
    picture.setPixelColor(1, 0, QColor(255, 255, 255));
    picture.setPixelColor(2, 1, QColor(10, 20, 30));
    const QImage out = ChartImageItem::withTransparentColor(picture);
    EXPECT_EQ(qAlpha(out.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 255) << "white is not the transparent colour";
    EXPECT_EQ(out.pixelColor(2, 1), QColor(10, 20, 30));

    auto* item = new ChartImageItem(plot.get());
    item->corner1->setCoords(2, 2);
    item->corner2->setCoords(6, 8);
    item->bitmap = ChartImageItem::withTransparentColor(picture);
    item->showBitmap = true;
    item->transparency = 50;
    QRect seen;
    int resizes = 0;
    item->resized = [&](const QRect& r) {
        seen = r;
        ++resizes;
    };
    plot->xAxis->setRange(0, 10);
    plot->yAxis->setRange(0, 10);
    plot->replot();
    plot->replot();
    // The first replot gives the item its pixel size and reports it; the second finds the same
    // size and must stay silent.
    EXPECT_EQ(resizes, 1) << "only a new size is reported";
    EXPECT_EQ(seen, item->pixelRect());
    // The corners keep their plot coordinates, but a smaller widget gives them a new pixel size,
    // which must be reported once more.
    plot->resize(500, 300);
    plot->replot();
    EXPECT_EQ(resizes, 2);
}

} // namespace
} // namespace qv
