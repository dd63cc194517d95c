// Guards the pseudo-section chart as drawn: bands and isolines of a known linear field land on
// the right pixels, the colour bar's bands and ticks, the smooth (OpenGL) picture, the cursor
// value from the triangles, the settings line applied to the widget in both layouts, the display
// modes, the popup rule, the empty chart and the logarithmic axis.
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/legend_scroll_bar.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/qt_color.h"
#include "core/number_text.h"
#include "tests/support/event_settle.h"

#include "tests/charts/chart_gui_util.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace qv {
namespace {

// The fixture's field is v = 2 x + 10, so the level l runs along x = (l - 10) / 2.
const arofdoubleM FixtureLevels = {20, 30, 40, 50, 60};
// Five levels bound six bands, so there is one fill more than there are lines. Band 0 lies below
// 20, band 2 between 30 and 40, band 5 above 60.
const arofintM FixtureFills = {rgbColor(0, 0, 200), rgbColor(0, 160, 255), rgbColor(0, 200, 0),
                               rgbColor(255, 255, 0), rgbColor(255, 128, 0), rgbColor(200, 0, 0)};
// The line greys differ from one another and from the fills, so a single pixel tells which isoline
// was hit.
const arofintM FixtureLines = {rgbColor(10, 10, 10), rgbColor(20, 20, 20), rgbColor(30, 30, 30),
                               rgbColor(40, 40, 40), rgbColor(50, 50, 50)};

// Gives each test its own visible chart of 800 by 420 pixels. The application object is made
// before the widget, as Qt requires, and the tests wait until the window is exposed. Tests that
// need the contour picture call loadFixture themselves; the curve tests leave it out.
class PseudoSectionChart : public ::testing::Test {
protected:
    std::unique_ptr<TPseudoSection2d> chart;

    void SetUp() override {
        test::chartTestApp();
        chart = std::make_unique<TPseudoSection2d>();
        chart->resize(800, 420);
        chart->show();
        ASSERT_TRUE(qv::test::waitForExposed(chart.get()));
    }

    // Loads the linear field with levels and colours set by hand. The order matters: points first,
    // then Rebuild for the triangles, ComputeLevels for the levels, and Redraw, which draws from
    // both.
    void loadFixture() {
        ar3d points;
        TPseudoSection2d::ReadPointFile(QStringLiteral(QV_SOURCE_DIR "/tests/charts/data/scattered_section.dat"), points);
        ASSERT_EQ(points.size(), 212u);
        // Points are counted from 1 and PointCount is one past the last, so 1 means an empty list.
        // Loops over PointList therefore run from 1 to PointCount - 1.
        chart->data().PointCount = 1;
        chart->data().PointsMoved = false;
        for (const dVertex3d& p : points) chart->data().AddPoint(p.X, p.Y, p.Value, false, "");
        chart->data().LevelCount = 5;
        chart->data().Levels = FixtureLevels;
        chart->data().ShowLine.assign(5, true);
        chart->data().FillColors = FixtureFills;
        chart->data().LineColors = FixtureLines;
        chart->data().CustomLevels = true;
        // Custom levels together with fixed limits keep ComputeLevels from replacing the levels
        // given above; the tests compare them with FixtureLevels afterwards.
        chart->data().FixedLimits = true;
        chart->data().UserMin = 10;
        chart->data().UserMax = 70;
        chart->data().PointSeriesActive = false;
        // The point marks are hidden because they would cover the band and isoline pixels that the
        // tests sample.
        chart->PointSeries->setVisible(false);
        ASSERT_TRUE(chart->Rebuild(chart->data().PointsMoved));
        chart->data().ComputeLevels();
        chart->Redraw();
    }

    // Takes axis coordinates and gives the nearest widget pixel. The answer depends on the current
    // plot rectangle and ranges, so after a resize or a new scale it must be asked again.
    QPoint pixelOf(double x, double y) const {
        return QPoint(static_cast<int>(std::lround(chart->xAxis->coordToPixel(x))),
                      static_cast<int>(std::lround(chart->yAxis->coordToPixel(y))));
    }
    // Reads one exact pixel without averaging, so sample positions must keep clear of isolines and
    // edges unless the caller allows a tolerance.
    static TColor colorAt(const QImage& image, QPoint p) { return fromQColor(image.pixelColor(p)); }
};

TEST_F(PseudoSectionChart, BandsAndIsolinesOfALinearField) {
    loadFixture();
    ASSERT_GT(chart->data().TriangleCount, 300);
    EXPECT_EQ(chart->data().Levels, FixtureLevels) << "fixed limits with custom levels keep the levels";

    // The polygons are reduced to a set of band numbers, because a band may consist of several
    // polygons. The check is that each band occurs and no number lies outside 0 to 5.
    std::set<int> bands(chart->Image.fills.bands.begin(), chart->Image.fills.bands.end());
    EXPECT_EQ(bands, (std::set<int>{0, 1, 2, 3, 4, 5}));
    std::set<int> lineLevels(chart->Image.lines.bands.begin(), chart->Image.lines.bands.end());
    EXPECT_EQ(lineLevels, (std::set<int>{0, 1, 2, 3, 4}));
    // Each isoline of the linear field crosses the section once, from the top to the bottom edge.
    EXPECT_EQ(chart->Image.lines.count(), 5);

    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "pseudo_section_linear.png");
    // The isolines stand at x = 5, 10, 15, 20 and 25, so each sample falls inside one band: 3.5
    // has the value 17 and band 0, 26.0 has 62 and band 5.
    const double sampleX[] = {3.5, 7.5, 12.5, 17.5, 22.5, 26.0};
    for (int band = 0; band < 6; ++band)
        for (double depth : {1.25, 2.25, 3.25})
            EXPECT_EQ(colorAt(image, pixelOf(sampleX[band], depth)), FixtureFills[band])
                << "band " << band << " at depth " << depth;
    // An isoline pixel: the level 40 runs along x = 15.
    const QPoint onLine = pixelOf(15.0, 2.25);
    // The isoline may be drawn one pixel beside the rounded position, so a hit on either neighbour
    // counts as well.
    bool lineFound = false;
    for (int dx = -1; dx <= 1; ++dx) lineFound |= colorAt(image, onLine + QPoint(dx, 0)) == FixtureLines[2];
    EXPECT_TRUE(lineFound);
    // Outside the trapezoid of points the white chart shows through.
    EXPECT_EQ(image.pixelColor(pixelOf(1.5, 3.6)), QColor(Qt::white));

    // The colour bar right of the plot: six bands, highest on top, a tick per level.
    const QRect plot = chart->axisRect()->rect();
    // The bar starts 10 pixels right of the plot and shares its top and height. The samples at 7
    // and 17 pixels from there fall on the bar and on its ticks.
    const int barX = plot.right() + 10, top = plot.top(), h = plot.height();
    for (int i = 0; i < 6; ++i) {
        // The half aims at the middle of a band, away from its borders. Rows count down while
        // bands count up, so i = 0 is band 5.
        const int row = top + static_cast<int>((i + 0.5) * h / 6.0);
        EXPECT_EQ(colorAt(image, QPoint(barX + 7, row)), FixtureFills[5 - i]) << "bar band " << i;
    }
    for (int i = 1; i <= 5; ++i) {
        // Ticks sit on the borders between bands, at whole sixths of the height. Tick 1 is the
        // highest level, 60, with line colour 4.
        const int row = static_cast<int>(std::nearbyint(top + i * h / 6.0));
        EXPECT_EQ(colorAt(image, QPoint(barX + 17, row)), FixtureLines[5 - i]) << "tick " << i;
    }
}

TEST_F(PseudoSectionChart, CursorValueComesFromTheTriangles) {
    loadFixture();
    // The picture itself is not used. Rendering brings the layout up to date before pixelOf turns
    // section coordinates into mouse positions.
    chart->renderToImage();
    chart->ChartMouseMove(pixelOf(12.5, 2.25));
    // At x = 12.5 the field is 35, which lies between two levels, so the text names both. Below
    // the lowest level it becomes "<20", as x = 3.5 with the value 17 shows.
    EXPECT_EQ(chart->CursorValueText, QStringLiteral("30 - 40"));
    EXPECT_EQ(chart->CursorArea, 0);
    chart->ChartMouseMove(pixelOf(3.5, 2.25));
    EXPECT_EQ(chart->CursorValueText, QStringLiteral("<20"));
    chart->ChartMouseMove(pixelOf(15.0, 2.25));
    EXPECT_EQ(chart->CursorValueText, QStringLiteral("40")) << "on the isoline";
    chart->ChartMouseMove(pixelOf(1.5, 3.6));
    EXPECT_TRUE(chart->CursorValueText.isEmpty()) << "outside the triangles";
    const QRect plot = chart->axisRect()->rect();
    chart->ChartMouseMove(QPoint(plot.right() + 20, plot.center().y()));
    // CursorArea tells the parts of the chart apart: 0 was the plot, 2 is the strip with the
    // colour bar.
    EXPECT_EQ(chart->CursorArea, 2);
}

TEST_F(PseudoSectionChart, SmoothModeInterpolatesColoursAndKeepsIsolines) {
    loadFixture();
    chart->data().SmoothMode = true;
    // Changing SmoothMode alone does not make the picture. The smooth image is rebuilt first, then
    // Redraw drops the band fills and keeps the isolines.
    chart->RebuildSmoothImage();
    chart->Redraw();
    ASSERT_TRUE(chart->Smooth.hasContext()) << chart->Smooth.lastError().toStdString();
    EXPECT_EQ(chart->Image.fills.count(), 0) << "no band fills in smooth mode";
    EXPECT_EQ(chart->Image.lines.count(), 5);
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "pseudo_section_smooth.png");
    // These positions have the values 22, 32, 45 and 56, all away from the isolines, whose own
    // colour would spoil the comparison.
    for (double x : {6.0, 11.0, 17.5, 23.0}) {
        // The expected colour comes straight from the value, while the picture gets it by
        // interpolation across triangles. Agreement shows that both use the same palette and
        // limits.
        const TColor expected = chart->data().SmoothColorOfValue(2 * x + 10);
        const TColor got = colorAt(image, pixelOf(x, 2.25));
        // One texel of 1024 either way.
        EXPECT_NEAR(colorRed(got), colorRed(expected), 6) << x;
        EXPECT_NEAR(colorGreen(got), colorGreen(expected), 6) << x;
        EXPECT_NEAR(colorBlue(got), colorBlue(expected), 6) << x;
    }
    EXPECT_EQ(image.pixelColor(pixelOf(1.5, 3.6)), QColor(Qt::white)) << "the clear colour is transparent";
    // A continuous gradient in the bar: from the palette's last colour at the top to its first.
    const QRect plot = chart->axisRect()->rect();
    // Adds up the differences of the three components and allows 12 in total, because the samples
    // lie one pixel inside the bar's ends, where the gradient has already moved on a little.
    auto near = [](TColor a, TColor b) {
        return std::abs(colorRed(a) - colorRed(b)) + std::abs(colorGreen(a) - colorGreen(b)) +
                   std::abs(colorBlue(a) - colorBlue(b)) <= 12;
    };
    EXPECT_TRUE(near(colorAt(image, QPoint(plot.right() + 17, plot.top() + 1)), chart->data().FillPalette.Table.back()));
    EXPECT_TRUE(near(colorAt(image, QPoint(plot.right() + 17, plot.bottom() - 1)), chart->data().FillPalette.Table.front()));
    std::set<TColor> barColours;
    for (int row = plot.top() + 1; row < plot.bottom(); ++row) barColours.insert(colorAt(image, QPoint(plot.right() + 17, row)));
    EXPECT_GT(barColours.size(), 100u) << "a gradient, not bands";

    chart->resize(600, 300);
    // The bitmap's size is compared after rendering, so the new size must have been picked up by
    // then without a call to RebuildSmoothImage from here.
    const QImage smaller = chart->renderToImage();
    const QRect rect = chart->ImageTool->pixelRect();
    EXPECT_EQ(chart->Smooth.width(), rect.width()) << "the bitmap follows a new size";
    EXPECT_EQ(chart->Smooth.height(), rect.height());
    const TColor after = colorAt(smaller, pixelOf(17.5, 2.25)), expected = chart->data().SmoothColorOfValue(45);
    EXPECT_NEAR(colorRed(after), colorRed(expected), 6) << "same colours after the resize";
    EXPECT_NEAR(colorGreen(after), colorGreen(expected), 6);
}

TEST_F(PseudoSectionChart, SettingsLineReachesTheWidget) {
    loadFixture();
    // Margins holds left, right, top, bottom, whereas QMargins takes left, top, right, bottom.
    // That is why 80, 60, 10, 30 is expected below as 80, 10, 60, 30.
    chart->data().Margins = {80, 60, 10, 30};
    chart->data().SmoothMode = false;
    const std::string line = chart->data().GetSettingsText();

    TPseudoSection2d other;
    for (int i = 1; i < chart->data().PointCount; ++i) {
        const dVertex3d& p = chart->data().PointList[i];
        // The original coordinates are copied, not X and Y, because a logarithmic axis replaces X
        // and Y by drawing coordinates.
        other.data().AddPoint(p.OrigX, p.OrigY, p.Value, false, "");
    }
    // The second chart has its own points and triangles before the line is applied, so levels and
    // colours have a section to act on.
    other.Rebuild(true);
    ASSERT_TRUE(other.SetSettingsText(line));
    EXPECT_EQ(other.axisRect()->margins(), QMargins(80, 10, 60, 30));
    EXPECT_FALSE(other.PointSeries->visible());
    EXPECT_EQ(other.data().Levels, FixtureLevels);
    EXPECT_EQ(other.data().FillColors, FixtureFills);
    EXPECT_EQ(other.data().LineColors, FixtureLines);
    // Writing the line again must give the same text, which also covers settings that have no
    // check of their own here.
    EXPECT_EQ(other.data().GetSettingsText(), line);

    // The older layout: no palette counts, four fill and two line colours.
    ASSERT_TRUE(other.SetSettingsText("1 4 11 12 2 3 8 40 60 2 5 0 1 0 1 1 100 10 0 0"));
    EXPECT_EQ(other.axisRect()->margins(), QMargins(40, 2, 60, 5));
    EXPECT_TRUE(other.PointSeries->visible());
    // The older layout stores the outer fill colours first: 1 and 4, then the line colours 11 and
    // 12, then the inner fills 2 and 3. The reader must put them back in the order 1, 2, 3, 4.
    EXPECT_EQ(other.data().FillPalette.Colors, (arofintM{1, 2, 3, 4}));
    EXPECT_EQ(other.data().Levels.size(), 8u);
}

TEST_F(PseudoSectionChart, DisplayModesSwitchAxesTitlesAndImage) {
    loadFixture();
    struct Mode {
        int mode;
        bool reversed, legend, image;
        const char* xTitle;
        const char* yTitle;
    };
    // Mode 0 comes last on purpose: it has to restore the reversed depth axis, the titles and the
    // image that the modes before it changed or hid.
    const Mode modes[] = {{1, false, false, true, "X", "Y"},  {2, false, true, true, "X", "Y"},
                          {3, false, true, false, "X", "Y"},  {4, false, true, false, "", ""},
                          {0, true, false, true, "dst", "sp"}};
    int ribbonVariant = -1;
    // The callback records its argument, so the checks can tell variant 0 of mode 2 from variant 1
    // of mode 3; -1 would mean it was not called.
    chart->RibbonPrepare = [&](int variant) { ribbonVariant = variant; };
    for (const Mode& m : modes) {
        chart->data().DisplayMode = m.mode;
        chart->ApplyDisplayMode();
        EXPECT_EQ(chart->yAxis->rangeReversed(), m.reversed) << m.mode;
        EXPECT_EQ(chart->legend->visible(), m.legend) << m.mode;
        EXPECT_EQ(chart->ImageTool->visible(), m.image) << m.mode;
        EXPECT_EQ(chart->xAxis->label(), QString::fromLatin1(m.xTitle)) << m.mode;
        EXPECT_EQ(chart->yAxis->label(), QString::fromLatin1(m.yTitle)) << m.mode;
        if (m.mode == 2) { EXPECT_EQ(ribbonVariant, 0); }
        if (m.mode == 3) { EXPECT_EQ(ribbonVariant, 1); }
        if (m.mode >= 2) { EXPECT_EQ(chart->PointSeries->count(), 0) << m.mode; }
    }
    // A curve mode leaves the contour image alone; back in mode 0 it is drawn again.
    chart->data().DisplayMode = 4;
    chart->ApplyDisplayMode();
    // The image is emptied by hand, so that anything found in it after Redraw must have been drawn
    // in the curve mode.
    chart->Image.clear();
    chart->Redraw();
    EXPECT_TRUE(chart->Image.empty());
    chart->data().DisplayMode = 0;
    chart->ApplyDisplayMode();
    chart->Redraw();
    EXPECT_EQ(chart->Image.lines.count(), 5);

    // Plan map coloured by value: the wheel sizes the marks within 2 to 20 pixels.
    chart->data().DisplayMode = 1;
    chart->ApplyDisplayMode();
    chart->data().ColorByValue = true;
    // Thirty notches are more than the 18 pixels between the limits, so the size must come to rest
    // at 20, and then at 2 on the way back. PointSize() has to follow the series.
    for (int i = 0; i < 30; ++i) chart->ChartMouseWheel(1);
    EXPECT_EQ(chart->PointSeries->pointerSize, 20);
    EXPECT_EQ(chart->PointSize(), 20);
    for (int i = 0; i < 30; ++i) chart->ChartMouseWheel(-1);
    EXPECT_EQ(chart->PointSeries->pointerSize, 2);
    EXPECT_EQ(chart->PointSize(), 2);
}

TEST_F(PseudoSectionChart, PopupOnlyOutsideThePlotWithoutShift) {
    loadFixture();
    chart->renderToImage();
    const QRect plot = chart->axisRect()->rect();
    // Each refused call breaks one condition: the cursor is inside the plot, Shift is held, or the
    // left button is used. The fourth call meets them all.
    EXPECT_FALSE(chart->PopupAtCursor(Qt::RightButton, Qt::NoModifier, plot.center()));
    EXPECT_FALSE(chart->PopupAtCursor(Qt::RightButton, Qt::ShiftModifier, QPoint(plot.right() + 30, plot.center().y())));
    EXPECT_FALSE(chart->PopupAtCursor(Qt::LeftButton, Qt::NoModifier, QPoint(plot.right() + 30, plot.center().y())));
    EXPECT_TRUE(chart->PopupAtCursor(Qt::RightButton, Qt::NoModifier, QPoint(plot.right() + 30, plot.center().y())));
    EXPECT_EQ(chart->PopupMenu->actions().size(), 15);
    // Callers find menu entries by position, so the count and the place of this entry are fixed
    // here: index 8 is the ninth action.
    EXPECT_EQ(chart->PopupMenu->actions().at(8)->text(), QStringLiteral("X:Y=1:1"));
    // An open Qt popup grabs mouse and keyboard input, so it is closed before the test ends.
    chart->PopupMenu->close();
}

TEST_F(PseudoSectionChart, TooFewPointsOrTrianglesGiveAnEmptyImage) {
    loadFixture();
    // The image must hold something first; otherwise the empty results below would not show that
    // old contours are removed.
    ASSERT_FALSE(chart->Image.empty());
    struct Case {
        std::vector<DPoint> xy;
    };
    // Two points give no triangle, three give one, and a square gives two. In each case the image
    // must stay empty.
    const Case cases[] = {{{{0, 0}, {1, 1}}}, {{{0, 0}, {1, 0}, {0, 1}}}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}};
    for (const Case& c : cases) {
        chart->data().PointCount = 1;
        chart->data().PointsMoved = false;
        // The values run 25, 35, 45, 55 and so cross the fixture's levels. An empty image is then
        // due to the small point set and not to a field without isolines.
        double v = 15;
        for (const DPoint& p : c.xy) chart->data().AddPoint(p.x, p.y, v += 10, false, "");
        chart->Rebuild(true);
        chart->data().ComputeLevels();
        chart->Redraw();
        EXPECT_TRUE(chart->Image.empty()) << c.xy.size() << " points";
    }
}

TEST_F(PseudoSectionChart, LogarithmicAxisMovesDrawingCoordinatesNotTriangles) {
    loadFixture();
    const int triangles = chart->data().TriangleCount;
    chart->setAxisScale(chart->yAxis, {AxisTransform::Kind::Log});
    // The triangles belong to the original coordinates, so a new scale must not change their
    // number. It rewrites X and Y of the points and the limits such as MinY.
    EXPECT_EQ(chart->data().TriangleCount, triangles);
    EXPECT_DOUBLE_EQ(chart->data().PointList[1].Y, std::log10(chart->data().PointList[1].OrigY));
    EXPECT_DOUBLE_EQ(chart->data().MinY, std::log10(0.5));
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "pseudo_section_log.png");
    // The bands stay vertical strips: the band 30..40 at two depths.
    EXPECT_EQ(colorAt(image, pixelOf(12.5, 1.25)), FixtureFills[2]);
    EXPECT_EQ(colorAt(image, pixelOf(12.5, 3.25)), FixtureFills[2]);

    chart->setAxisScale(chart->yAxis, {AxisTransform::Kind::SymLog, 1.0});
    // The symmetric form is log10(y / c + 1), here with c = 1: a depth of 0.5 becomes log10(1.5),
    // about 0.176. Unlike the plain logarithm it is also defined at zero.
    EXPECT_NEAR(chart->data().PointList[1].Y, std::log10(0.5 / 1.0 + 1.0), 1e-12);
    const QImage symlog = chart->renderToImage();
    // With this scale the axis itself runs in transformed units, so the depth 2.25 is converted by
    // hand. Under the plain logarithm above pixelOf took the depth as it was.
    EXPECT_EQ(colorAt(symlog, pixelOf(12.5, std::log10(2.25 + 1.0))), FixtureFills[2]);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(PseudoSectionChart, IsolineLabelsArePlacedOnceAndReusedUntilResized) {
    loadFixture();
    chart->data().ShowLabels = true;
    chart->Redraw();
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "pseudo_section_labels.png");
    ASSERT_FALSE(chart->Labels.empty());
    // Labels are counted by caption, since one isoline may carry several of them, up to four.
    std::map<std::string, int> perCaption;
    for (const tmet& label : chart->Labels) {
        ++perCaption[label.Caption];
        // The straight isolines of the fixture run down the picture: the labels stand upright.
        EXPECT_TRUE(label.Vertical) << label.Caption;
    }
    for (const auto& [caption, count] : perCaption) {
        EXPECT_TRUE(caption == "20" || caption == "30" || caption == "40" || caption == "50" || caption == "60")
            << caption;
        EXPECT_LE(count, 4);
    }
    // Every shown line colour differs from every fill colour, so a pixel tells what it shows.
    for (TColor line : chart->data().LineColors)
        for (TColor fill : chart->data().FillColors) EXPECT_NE(line, fill);

    // A copy is needed, because chart->Labels may be filled anew by the renderings that follow.
    const std::vector<tmet> placed = chart->Labels;
    chart->renderToImage();
    ASSERT_EQ(chart->Labels.size(), placed.size());
    for (std::size_t i = 0; i < placed.size(); ++i) EXPECT_EQ(chart->Labels[i].LabelY, placed[i].LabelY);
    chart->resize(700, 520);
    chart->renderToImage();
    EXPECT_FALSE(chart->Labels.empty());
    // A different number of labels already counts as moved. The loop runs only while moved is
    // false, that is with equal sizes, so the index i is valid in both lists.
    bool moved = chart->Labels.size() != placed.size();
    for (std::size_t i = 0; !moved && i < placed.size(); ++i)
        moved = chart->Labels[i].LabelX != placed[i].LabelX || chart->Labels[i].LabelY != placed[i].LabelY;
    EXPECT_TRUE(moved) << "a new size places the labels anew";
}

TEST_F(PseudoSectionChart, PointSetBackgroundNeedsSevenPointsAndIsCreatedOnce) {
    loadFixture();
    ar3d points;
    // Six points are one too few for a background. Their depths repeat 0.5, 1.1 and 1.7, so they
    // do not lie on one line and the refusal is due to their number.
    for (int i = 0; i < 6; ++i) {
        dVertex3d p;
        // These points do not pass through AddPoint, so the drawing and the original coordinates
        // are both set here.
        p.X = p.OrigX = 2.0 + 4.0 * i;
        p.Y = p.OrigY = 0.5 + 0.6 * (i % 3);
        p.Value = i;
        points.push_back(p);
    }
    chart->ShowPointsAsBackground(points);
    EXPECT_EQ(chart->BackgroundTool, nullptr);
    dVertex3d extra;
    extra.X = extra.OrigX = 15.0;
    extra.Y = extra.OrigY = 3.5;
    extra.Value = 9.0;
    points.push_back(extra);
    // The background belongs to the plan map, mode 1. Going back to mode 0 below hides it and
    // makes the contours opaque again.
    chart->data().DisplayMode = 1;
    chart->ApplyDisplayMode();
    chart->ShowPointsAsBackground(points);
    ASSERT_NE(chart->BackgroundTool, nullptr);
    EXPECT_FALSE(chart->BackgroundImage.empty());
    EXPECT_EQ(chart->ImageTool->transparency, 50) << "the contours let the background through";
    ChartImageItem* first = chart->BackgroundTool;
    chart->ShowPointsAsBackground(points);
    // The same pointer after a second call shows that the tool is reused; a new one per call would
    // pile up items in the chart.
    EXPECT_EQ(chart->BackgroundTool, first);
    chart->data().DisplayMode = 0;
    chart->ApplyDisplayMode();
    EXPECT_FALSE(chart->BackgroundTool->visible());
    EXPECT_EQ(chart->ImageTool->transparency, 0);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(PseudoSectionChart, CurveModeClicksShowOneCurveAndTheWheelMovesTheVisibleRun) {
    chart->data().DisplayMode = 4;
    chart->ApplyDisplayMode();
    // Two sets of three curves: curve k of one set is the partner of curve k in the other, drawn
    // 0.5 higher.
    for (int set = 0; set < 2; ++set)
        for (int k = 0; k < 3; ++k) {
            // The curve registers itself with the chart that owns the axes, so the test does not
            // delete it. CurveSets holds plain pointers that are emptied when the mode changes.
            auto* curve = new ChartPointSeries(chart->xAxis, chart->yAxis);
            curve->drawLine = true;
            curve->setName(QStringLiteral("curve %1").arg(k));
            for (int i = 0; i < 5; ++i) curve->addPoint(i, k + set * 0.5 + 0.1 * i);
            // Tag1 and Tag2 supply the two keys of a clicked point. The values make each source
            // visible: curve 1, point 2 gives 12 and 101.
            curve->valueLists[QStringLiteral("Tag1")] = {10.0 * k, 10.0 * k + 1, 10.0 * k + 2, 10.0 * k + 3, 10.0 * k + 4};
            curve->valueLists[QStringLiteral("Tag2")] = {100.0 + k, 100.0 + k, 100.0 + k, 100.0 + k, 100.0 + k};
            curve->setVisible(k == 0);
            chart->CurveSets[set].push_back(curve);
        }
    chart->rescaleAxes();
    int clicks = 0, releases = 0, setup = -1;
    chart->OnPointClick = [&] { ++clicks; };
    chart->OnPointRelease = [&] { ++releases; };
    chart->OnCurveSetup = [&](int set) { setup = set; };
    for (auto& set : chart->CurveSets)
        for (ChartPointSeries* c : set) c->setVisible(true);

    chart->ClickSeries(chart->CurveSets[1][1], 2, Qt::LeftButton, Qt::NoModifier);
    EXPECT_EQ(chart->ClickedKey1, 12);
    EXPECT_EQ(chart->ClickedKey2, 101);
    EXPECT_EQ(clicks, 1);
    // While the button is down the pressed curve and its partner stay visible and the others are
    // hidden, in both sets.
    for (auto& set : chart->CurveSets)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(set[k]->visible(), k == 1);
    chart->ChartMouseUp();
    EXPECT_EQ(releases, 1);
    for (auto& set : chart->CurveSets)
        for (ChartPointSeries* c : set) EXPECT_TRUE(c->visible()) << "visibility back after the release";

    // Shift with the right button asks for the setup of the curve's set, here set 0, and must not
    // count as a point click.
    chart->ClickSeries(chart->CurveSets[0][2], 0, Qt::RightButton, Qt::ShiftModifier);
    EXPECT_EQ(setup, 0);
    EXPECT_EQ(clicks, 1) << "the setup is all a shifted right click does";

    // Only the first curve shown; the wheel over the legend moves it on and back.
    for (auto& set : chart->CurveSets)
        for (int k = 0; k < 3; ++k) set[k]->setVisible(k == 0);
    chart->renderToImage();
    // The wheel acts on the place of the last mouse move, so the cursor is put over the legend
    // first.
    chart->ChartMouseMove(chart->legend->outerRect().center());
    EXPECT_TRUE(chart->ChartMouseWheel(-1));
    EXPECT_TRUE(chart->CurveSets[0][1]->visible());
    EXPECT_FALSE(chart->CurveSets[0][0]->visible());
    EXPECT_TRUE(chart->CurveSets[1][1]->visible()) << "the partner curve follows";
    // The first of these two notches reaches curve 2, the last one. The second has nowhere to go
    // and must not hide it.
    chart->ChartMouseWheel(-1);
    chart->ChartMouseWheel(-1);
    EXPECT_TRUE(chart->CurveSets[0][2]->visible()) << "the last curve stops the run";
    chart->ChartMouseWheel(1);
    EXPECT_TRUE(chart->CurveSets[0][1]->visible());
    EXPECT_FALSE(chart->CurveSets[0][2]->visible());

    // Another mode frees the curves.
    chart->data().DisplayMode = 0;
    chart->ApplyDisplayMode();
    EXPECT_TRUE(chart->CurveSets[0].empty());
    // The count shows that the six curves have left the chart itself and not just the two lists.
    EXPECT_EQ(chart->plottableCount(), 4) << "extent, points, stations and marks remain";
}

} // namespace
} // namespace qv

namespace qv {
namespace {

TEST_F(PseudoSectionChart, PointClickKeysTipsAndCursorTextWithLabelFactor) {
    loadFixture();
    chart->data().PointSeriesActive = true;
    chart->PointSeries->setVisible(true);
    chart->data().PointKeys.clear();
    // PointKeys starts at index 0 while the points start at 1, so the keys of point 35 are entry
    // 34. That point gets 35 / 10 = 3 and 35 % 10 = 5.
    for (int i = 1; i < chart->data().PointCount; ++i) chart->data().PointKeys.push_back({i / 10, i % 10});
    chart->data().ValueScale = 0.5;
    chart->renderToImage();
    int clicks = 0, releases = 0;
    chart->OnPointClick = [&] { ++clicks; };
    chart->OnPointRelease = [&] { ++releases; };
    // Point 35 of the file (index 34): the fourth point of the second row.
    const dVertex3d& p = chart->data().PointList[35];
    const QPoint at = pixelOf(p.OrigX, p.OrigY);
    // The simulated click sends a press and a release, so both callbacks are expected once.
    QTest::mouseClick(chart.get(), Qt::LeftButton, Qt::NoModifier, at);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(chart->ClickedKey1, 3);
    EXPECT_EQ(chart->ClickedKey2, 5);
    // The tip shows the original coordinates, and the value multiplied by ValueScale, here half of
    // what is stored.
    EXPECT_EQ(chart->GetTipText(at).toStdString(),
              FloatToTextDigits(p.OrigX, 1, 1) + " " + FloatToTextDigits(p.OrigY, 1, 1) + " " +
                  FloatToTextDigits(p.Value * 0.5, 1, 1));
    EXPECT_TRUE(chart->GetTipText(pixelOf(1.5, 3.6)).isEmpty());

    // Depths shown in metres below a reference: (y + 100) x -1.
    ChartAxisTicker& ticker = chartTicker(chart->yAxis);
    // The offset is added before the factor is applied: (2 + 100) * -1 = -102. The other order
    // would give 98.
    ticker.LabelOffset = 100.0;
    ticker.LabelFactor = -1.0;
    chart->ChartMouseMove(pixelOf(12.0, 2.0));
    const QStringList parts = chart->CursorText.split(QLatin1Char(' '));
    ASSERT_EQ(parts.size(), 2);
    // The position was rounded to a whole pixel and the text to its shown digits, hence the
    // tolerance.
    EXPECT_NEAR(parts[0].toDouble(), 12.0, 0.1);
    EXPECT_NEAR(parts[1].toDouble(), -102.0, 0.1);
}

TEST_F(PseudoSectionChart, LegendOfManyCurvesScrolls) {
    chart->data().DisplayMode = 4;
    chart->ApplyDisplayMode();
    constexpr int n = 40;
    for (int k = 0; k < n; ++k) {
        auto* curve = new ChartPointSeries(chart->xAxis, chart->yAxis);
        curve->setName(QStringLiteral("AB%1").arg(k + 1));
        for (int i = 0; i < 3; ++i) curve->addPoint(i, k + 0.1 * i);
        curve->valueLists[QStringLiteral("Tag1")] = {1, 2, 3};
        curve->valueLists[QStringLiteral("Tag2")] = {1, 2, 3};
        // One visible curve is the starting state that the wheel then moves along the list.
        curve->setVisible(k == 0);
        chart->CurveSets[0].push_back(curve);
    }
    chart->rescaleAxes();
    chart->replot();
    LegendScrollBar& bar = *chart->LegendBar;
    // The capacity depends on the chart's height and the font, so the checks below are written in
    // terms of it and not with fixed numbers.
    const int capacity = bar.capacity();
    ASSERT_LT(capacity, n) << "a chart 420 pixels high cannot list 40 curves";
    EXPECT_EQ(bar.curveCount(), n);
    EXPECT_TRUE(bar.bar()->isVisible());
    // The last position still fills the legend. For example, a capacity of 15 would give 40 - 15 =
    // 25, listing curves 26 to 40.
    EXPECT_EQ(bar.bar()->maximum(), n - capacity);
    EXPECT_TRUE(chart->rect().contains(bar.bar()->geometry())) << "beside the legend, inside the chart";
    // QRect::right() is the last column inside the rectangle, so adding 1 puts the bar directly
    // against the legend.
    EXPECT_EQ(bar.bar()->geometry().left(), chart->legend->outerRect().right() + 1);
    // The legend holds just the listed curves, so item 0 is the top of the scrolled list. An item
    // of another kind gives an empty name and fails the comparison.
    auto firstListed = [&] {
        auto* item = qobject_cast<QCPPlottableLegendItem*>(chart->legend->item(0));
        return item ? item->plottable()->name() : QString();
    };
    EXPECT_EQ(firstListed(), "AB1");

    // The wheel over the legend moves the visible curve on and the legend with it.
    chart->ChartMouseMove(chart->legend->outerRect().center());
    EXPECT_TRUE(chart->ChartMouseWheel(-1));
    // The legend is compared after a replot, which brings its items in line with the new position.
    chart->replot();
    EXPECT_EQ(bar.position(), 1);
    EXPECT_EQ(firstListed(), "AB2");
    EXPECT_EQ(chart->legend->itemCount(), capacity);
    chart->ChartMouseMove(chart->legend->outerRect().center());
    EXPECT_TRUE(chart->ChartMouseWheel(1));
    chart->replot();
    EXPECT_EQ(bar.position(), 0);
    EXPECT_EQ(firstListed(), "AB1");
    // The wheel is still reported as handled at the end of the run, although neither the curve nor
    // the list moves.
    EXPECT_TRUE(chart->ChartMouseWheel(1)) << "the first curve is shown: nothing moves";
    chart->replot();
    EXPECT_EQ(bar.position(), 0);

    // A pressed curve is scrolled to; the bar moves the list and stops at its end.
    chart->ClickSeries(chart->CurveSets[0][7], 0, Qt::LeftButton, Qt::NoModifier);
    chart->ChartMouseUp();
    chart->replot();
    // The pressed curve, index 7, becomes the top of the list unless the last full page starts
    // earlier; then the list stops there.
    EXPECT_EQ(bar.position(), std::min(7, n - capacity));
    bar.bar()->setValue(bar.bar()->maximum());
    chart->replot();
    // Names count from 1 and positions from 0, hence the added 1.
    EXPECT_EQ(firstListed(), QStringLiteral("AB%1").arg(n - capacity + 1));
    // A position beyond the end is limited to the last full page instead of leaving the legend
    // empty.
    bar.setPosition(1000);
    chart->replot();
    EXPECT_EQ(bar.position(), n - capacity);

    // A section mode frees the curves and hides the bar.
    chart->data().DisplayMode = 0;
    chart->ApplyDisplayMode();
    chart->replot();
    // The bar object outlives the curves: it is hidden and set back to 0, so a later set of curves
    // starts at its top.
    EXPECT_FALSE(bar.bar()->isVisible());
    EXPECT_EQ(bar.position(), 0);
}

} // namespace
} // namespace qv
