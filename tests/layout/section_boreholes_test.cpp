// Boreholes on the model section as drawn: a lithology column standing on the surface with its
// width from the range shown, its layers in their colours (a clear layer solid, a black line where
// the pattern changes), its hint; parameter columns in the colours of the section's scale; a log
// as a line across its column; columns turned by their inclination; boreholes off the plane or out
// of view not drawn; and the pictures following the chart when it is resized.
#include "layout/ui/section_boreholes.h"

#include "charts/ui/chart_point_series.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/qt_color.h"
#include "layout/borehole_columns.h"
#include "tests/layout/layout_ui_test_support.h"
#include "tests/support/event_settle.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

ararofcomplexM gridNodes(int nc, int nr, double dx, double dz, double z0 = 0) {
    ararofcomplexM nodes(static_cast<std::size_t>(nc + 1), arofcomplexM(static_cast<std::size_t>(nr + 1)));
    for (int i = 0; i <= nc; ++i)
        for (int j = 0; j <= nr; ++j) nodes[i][j] = {i * dx, z0 + j * dz};
    return nodes;
}

carotagedata lithology(double xsec) {
    carotagedata c;
    c.kind = 2;
    c.xsec = xsec;
    c.caption = "";
    c.onsection = true;
    c.widthpct = 2.0;
    c.depths = {10, 25, 45};
    c.thick = {10, 15, 20};
    c.colors = {255, 65280, 16711680}; // red, green, blue
    c.patterns = {0, 1, 0};            // the clear layer is painted solid
    c.names = {"clay", "sand", "granite"};
    ToDisplayLayout(c);
    return c;
}

class SectionBoreholesTest : public ::testing::Test {
protected:
    QApplication& app_ = test::layoutApp();
    TTModelSection2d section;
    arcar list;
    SectionBoreholes holes{section, [this]() -> arcar& { return list; }};

    void SetUp() override {
        section.resize(900, 500);
        ASSERT_TRUE(section.SetMesh(gridNodes(10, 5, 50, 10), 1)); // 0 .. 500 m, 0 .. 50 m deep
        section.show();
        ASSERT_TRUE(test::waitForExposed(&section));
        section.xAxis->setRange(0, 500);
        section.yAxis->setRange(-5, 50);
    }
    void draw() {
        holes.RecreateBoreholeCharts();
        holes.DrawBoreholesOnSection(0, 500);
        section.replot();
    }
    QPoint pixel(double x, double z) const {
        return {static_cast<int>(std::lround(section.xAxis->coordToPixel(x))),
                static_cast<int>(std::lround(section.yAxis->coordToPixel(z)))};
    }
    QColor at(const QImage& image, double x, double z) const { return image.pixelColor(pixel(x, z)); }
};

TEST_F(SectionBoreholesTest, LithologyColumnStandsOnTheSurfaceInItsLayers) {
    list = {lithology(250)};
    draw();
    const BoreholeColumnItem* tool = holes.columnItem(0);
    ASSERT_NE(tool, nullptr);
    ASSERT_TRUE(tool->visible());
    // 2 % of 500 m each side: 240 .. 260 m.
    const double w = section.xAxis->coordToPixel(260) - section.xAxis->coordToPixel(240);
    EXPECT_NEAR(tool->picture().width(), w, 1.0);
    EXPECT_EQ(list[0].colEdges.re, 240);
    EXPECT_EQ(list[0].colEdges.im, 260);

    const QImage image = section.renderToImage();
    EXPECT_EQ(at(image, 250, 5), QColor(Qt::red));
    EXPECT_EQ(at(image, 250, 17), QColor(Qt::green)) << "a clear layer is painted solid";
    EXPECT_EQ(at(image, 250, 35), QColor(Qt::blue));
    // Solid red over clear green is a change of pattern: a black line at 10 m.
    const QPoint boundary = pixel(250, 10);
    bool black = false;
    for (int dy = -1; dy <= 1; ++dy) black = black || image.pixelColor(boundary + QPoint(0, dy)) == QColor(Qt::black);
    EXPECT_TRUE(black);
    // Outside the column the model shows.
    EXPECT_NE(at(image, 230, 17), QColor(Qt::green));

    // The hint names the layer under the mouse with its thickness.
    holes.ShowBoreholeLayerHint(pixel(250, 17));
    EXPECT_EQ(holes.hintText(), QString("sand H = 15"));
}

TEST_F(SectionBoreholesTest, SamePatternKeepsTheBoundaryUnlined) {
    carotagedata c = lithology(250);
    ToEditingLayout(c);
    c.patterns = {0, 0, 0};
    ToDisplayLayout(c);
    const QImage picture =
        PaintSectionColumn(c, 20, 450, {0, 0}, SectionColumnColours{}); // 10 px per metre
    for (int y = 90; y <= 110; ++y) EXPECT_NE(picture.pixelColor(10, y), QColor(Qt::black)) << y;
    c.patterns = {0, 0, 2, 2, 0, 0}; // horizontal hatch in the middle layer
    const QImage hatched = PaintSectionColumn(c, 20, 450, {0, 0}, SectionColumnColours{});
    EXPECT_EQ(hatched.pixelColor(10, 100), QColor(Qt::black));
}

TEST_F(SectionBoreholesTest, ParameterColumnsTakeTheSectionsColours) {
    section.data().SetColorRange(1, 1000);
    carotagedata p;
    p.kind = 1;
    p.xsec = 100;
    p.widthpct = 2;
    p.onsection = true;
    p.curve = {{0, 10}, {20, 10}, {20, 100}, {40, 100}};
    p.shown = p.curve;
    p.valueRange = {10, 100};
    carotagedata m = p;
    m.kind = 3;
    m.xsec = 400;
    m.tolog = true;
    for (complex& s : m.shown) s.im = std::log(s.im);
    m.valueRange = {std::log(10.0), std::log(100.0)};
    list = {p, m};
    holes.isShownParameter = [](int index) { return index == 0; };
    draw();
    const QImage image = section.renderToImage();
    const arofintM& table = section.data().Palette.Table;
    // A parameter column scales its own limits into the table: the top at its low end.
    EXPECT_EQ(at(image, 100, 10), toQColor(static_cast<TColor>(table.back())));
    EXPECT_EQ(at(image, 100, 30), toQColor(static_cast<TColor>(table.front())));
    // The shown parameter's column takes the section's own colour of e^value.
    EXPECT_EQ(at(image, 400, 10), toQColor(section.data().ValueToColor(10)));
    EXPECT_EQ(at(image, 400, 30), toQColor(section.data().ValueToColor(100)));
}

TEST_F(SectionBoreholesTest, LogsAndWhatIsNotDrawn) {
    carotagedata l;
    l.kind = 0;
    l.xsec = 300;
    l.widthpct = 2;
    l.onsection = true;
    l.caption = "GR";
    l.curve = l.shown = {{0, 1}, {10, 3}, {20, 2}};
    l.valueRange = {1, 3};
    carotagedata off = lithology(100);
    off.onsection = false;
    carotagedata outside = lithology(800);
    list = {l, off, outside};
    draw();
    const ChartPointSeries* series = holes.logSeries(0);
    ASSERT_NE(series, nullptr);
    EXPECT_TRUE(series->visible());
    ASSERT_EQ(series->count(), 3);
    EXPECT_DOUBLE_EQ(series->point(0).x, 290);
    EXPECT_DOUBLE_EQ(series->point(1).x, 310);
    EXPECT_DOUBLE_EQ(series->point(1).y, 10);
    EXPECT_EQ(series->point(0).label, QString("GR"));
    EXPECT_FALSE(holes.columnItem(1)->visible()) << "not on the plane";
    EXPECT_FALSE(holes.columnItem(2)->visible()) << "out of view";

    // Inclined by 30 degrees the log is closed back along its axis.
    list[0].angle = 30;
    holes.DrawBoreholesOnSection(0, 500);
    EXPECT_EQ(holes.logSeries(0)->count(), 6);
}

TEST_F(SectionBoreholesTest, InclinedColumnTurnsAboutItsTop) {
    section.xAxis->setRange(0, 100);
    section.yAxis->setRange(-50, 50);
    carotagedata c = lithology(50);
    c.angle = 90; // lies towards smaller x: x = xsec - depth
    list = {c};
    holes.RecreateBoreholeCharts();
    holes.DrawBoreholesOnSection(0, 100);
    section.replot();
    const QImage image = section.renderToImage();
    EXPECT_EQ(at(image, 45, 0), QColor(Qt::red));
    EXPECT_EQ(at(image, 15, 0), QColor(Qt::blue));
    EXPECT_NE(at(image, 50, 20), QColor(Qt::green));
}

TEST_F(SectionBoreholesTest, PicturesFollowTheChartSize) {
    list = {lithology(250)};
    draw();
    const int before = holes.columnItem(0)->picture().height();
    section.resize(900, 800);
    QTRY_VERIFY(holes.columnItem(0)->picture().height() > before + 100);
    EXPECT_NEAR(holes.columnItem(0)->picture().height(), holes.columnItem(0)->pixelSize().height(), 1);

    holes.ClearBoreholes();
    EXPECT_EQ(holes.columnItem(0), nullptr);
}

TEST_F(SectionBoreholesTest, AListReplacedUnderneathGetsItsOwnObjects) {
    list = {lithology(250)};
    draw();
    carotagedata l = lithology(250);
    l.kind = 0;
    l.shown = l.curve;
    list = {l}; // a project read: same count, another kind
    holes.ShowMarkedBoreholes();
    EXPECT_EQ(holes.columnItem(0), nullptr);
    ASSERT_NE(holes.logSeries(0), nullptr);
    EXPECT_TRUE(holes.logSeries(0)->visible());
    list.clear();
    holes.DrawBoreholesOnSection(0, 500);
    EXPECT_EQ(holes.logSeries(0), nullptr);
}

} // namespace
} // namespace qv
