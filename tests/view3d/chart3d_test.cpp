// Guards the 3D chart widget: the axes take the mesh bounds (an empty mesh gives 0..1), the view values stay in their ranges, the mouse turns (left), moves (middle, on from the
// last move) and zooms (wheel, 2 a notch within 1..300), the picture shows walls, box edges and
// labels, a picture made in the widget's own context equals one made before it had one, and a
// context without the fixed-function calls gives a message instead of a picture.
#include "view3d/ui/chart3d.h"

#include "tests/support/event_settle.h"
#include "tests/support/hang_limit.h"
#include "tests/view3d/gl_test_support.h"

#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv {
namespace {

using test::drag;
using test::wheel;

class Chart3DTest : public ::testing::Test {
protected:
    void SetUp() override { test::glTestApp(); }

};

TEST_F(Chart3DTest, AxesTakeTheMeshBounds) {
    Chart3D chart;
    chart.meshBoundsChanged({0.0, 100.0, -5.0, 50.0, 0.0, 30.0});
    EXPECT_EQ(chart.BottomAxis.minimum, 0.0);
    EXPECT_EQ(chart.BottomAxis.maximum, 100.0);
    EXPECT_EQ(chart.DepthAxis.minimum, -5.0);
    EXPECT_EQ(chart.DepthAxis.maximum, 50.0);
    EXPECT_EQ(chart.LeftAxis.minimum, 0.0);
    EXPECT_EQ(chart.LeftAxis.maximum, 30.0);
    EXPECT_TRUE(chart.LeftAxis.inverted) << "depths grow downwards";

    // A range set by hand stays until the next mesh.
    Chart3D::SetAxisRange(chart.DepthAxis, 7.0, 3.0);
    EXPECT_EQ(chart.DepthAxis.minimum, 3.0);
    EXPECT_EQ(chart.DepthAxis.maximum, 7.0);
    chart.meshBoundsChanged({1.0, 2.0, 1.5, 2.5, 1.0, 2.0});
    EXPECT_EQ(chart.DepthAxis.minimum, 1.5);
    EXPECT_EQ(chart.DepthAxis.maximum, 2.5);

    // The bounds of an empty mesh.
    chart.meshBoundsChanged({1e30, -1e30, 1e30, -1e30, 1e30, -1e30});
    EXPECT_EQ(chart.BottomAxis.minimum, 0.0);
    EXPECT_EQ(chart.BottomAxis.maximum, 1.0);
    EXPECT_EQ(chart.LeftAxis.maximum, 1.0);
}

TEST_F(Chart3DTest, ViewValuesStayInTheirRanges) {
    Chart3D chart;
    struct Case {
        double set, expected;
    };
    for (Case c : {Case{-30, 330}, Case{725, 5}, Case{360, 0}, Case{12.5, 12.5}}) {
        chart.SetRotation(c.set);
        EXPECT_DOUBLE_EQ(chart.Rotation(), c.expected) << c.set;
    }
    for (Case c : {Case{345, -15}, Case{120, 90}, Case{-100, -90}, Case{30, 30}, Case{-375, -15}}) {
        chart.SetElevation(c.set);
        EXPECT_DOUBLE_EQ(chart.Elevation(), c.expected) << c.set;
    }
    chart.SetElevation(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(chart.Elevation(), -15.0) << "NaN changes nothing";
    for (auto [set, expected] : {std::pair{0, 1}, {500, 300}, {77, 77}}) {
        chart.SetZoom(set);
        EXPECT_EQ(chart.Zoom(), expected) << set;
    }
}

TEST_F(Chart3DTest, MouseTurnsMovesAndZooms) {
    Chart3D chart;
    chart.resize(300, 300);
    chart.SetZoom(50);
    drag(chart, Qt::LeftButton, {100, 100}, {140, 80});
    EXPECT_DOUBLE_EQ(chart.Rotation(), 20.0) << "half a degree a pixel";
    EXPECT_DOUBLE_EQ(chart.Elevation(), -10.0);

    drag(chart, Qt::MiddleButton, {100, 100}, {130, 110});
    EXPECT_EQ(chart.HorizOffset(), 30.0);
    EXPECT_EQ(chart.VertOffset(), 10.0);
    drag(chart, Qt::MiddleButton, {50, 50}, {60, 40});
    EXPECT_EQ(chart.HorizOffset(), 40.0) << "a second move goes on from the first";
    EXPECT_EQ(chart.VertOffset(), 0.0);
    EXPECT_DOUBLE_EQ(chart.Rotation(), 20.0) << "moving does not turn";

    wheel(chart, 120);
    EXPECT_EQ(chart.Zoom(), 52);
    wheel(chart, -240);
    EXPECT_EQ(chart.Zoom(), 48);
    for (int n = 0; n < 200; ++n) wheel(chart, 120);
    EXPECT_EQ(chart.Zoom(), 300);
    for (int n = 0; n < 200; ++n) wheel(chart, -120);
    EXPECT_EQ(chart.Zoom(), 1);
}

TEST_F(Chart3DTest, PictureShowsWallsEdgesAndLabels) {
    Chart3D chart;
    chart.meshBoundsChanged({0.0, 100.0, 0.0, 80.0, 0.0, 40.0});
    QString reason;
    const QImage front = chart.renderToImage(400, 300, &reason).convertToFormat(QImage::Format_RGB32);
    ASSERT_FALSE(front.isNull()) << reason.toStdString();
    const Chart3DLayout l = LayoutChart3D(400, 300, chart.Margins, {0, 100}, {0, 40, true}, {0, 80}, false);
    // Seen from the front the back wall fills the box; its edges and the axis lines outline it.
    EXPECT_EQ(front.pixelColor(200, 150), QColor(240, 240, 240));
    auto darkIn = [&](int x0, int x1, int y0, int y1) {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(front.height(), y1); ++y)
            for (int x = std::max(0, x0); x < std::min(front.width(), x1); ++x) n += front.pixelColor(x, y).value() < 128;
        return n;
    };
    EXPECT_GT(darkIn(static_cast<int>(l.left), static_cast<int>(l.right), static_cast<int>(l.bottom) - 1,
                     static_cast<int>(l.bottom) + 2),
              200)
        << "the bottom axis line";
    EXPECT_GT(darkIn(static_cast<int>(l.left), static_cast<int>(l.right), static_cast<int>(l.bottom) + 4, 300), 30)
        << "labels and title under the box";
    EXPECT_GT(darkIn(0, static_cast<int>(l.left) - 3, static_cast<int>(l.top), static_cast<int>(l.bottom)), 30)
        << "labels left of the box";

    // Without axes and walls nothing but the background is left.
    chart.View3DWalls = false;
    chart.BottomAxis.visible = chart.LeftAxis.visible = chart.DepthAxis.visible = 0;
    EXPECT_EQ(test::countDifferent(chart.renderToImage(400, 300).convertToFormat(QImage::Format_RGB32), Qt::white), 0);
}

TEST_F(Chart3DTest, PictureInTheWidgetsContextEqualsThePictureMadeBeforeItHadOne) {
    Chart3D chart;
    chart.resize(320, 240);
    chart.meshBoundsChanged({0.0, 10.0, 0.0, 10.0, 0.0, 5.0});
    chart.SetRotation(35.0);
    chart.SetElevation(20.0);
    chart.SetZoom(60);
    QString reason;
    const QImage before = chart.renderToImage(320, 240, &reason);
    ASSERT_FALSE(before.isNull()) << reason.toStdString();
    chart.show();
    ASSERT_TRUE(test::waitForExposed(&chart));
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart.paintCount() > 0; }, test::kHangLimitMs));
    EXPECT_TRUE(chart.glProblem().isEmpty()) << chart.glProblem().toStdString();
    const QImage after = chart.renderToImage(320, 240, &reason);
    ASSERT_FALSE(after.isNull()) << reason.toStdString();
    EXPECT_EQ(before.convertToFormat(QImage::Format_RGB32), after.convertToFormat(QImage::Format_RGB32));
    EXPECT_TRUE(chart.renderToImage(0, 10, &reason).isNull());
    EXPECT_EQ(reason, QStringLiteral("empty picture"));
}

TEST_F(Chart3DTest, ContextWithoutFixedFunctionCallsGivesTheMessageAndNoPicture) {
    Chart3D chart;
    QSurfaceFormat core = LegacyGlFormat();
    core.setProfile(QSurfaceFormat::CoreProfile);
    core.setOption(QSurfaceFormat::DeprecatedFunctions, false);
    chart.setFormat(core);
    QString reason;
    EXPECT_TRUE(chart.renderToImage(200, 200, &reason).isNull());
    EXPECT_EQ(reason, QString::fromLatin1(LegacyGlNeeded));
    EXPECT_EQ(chart.glProblem(), QString::fromLatin1(LegacyGlNeeded));
}

} // namespace
} // namespace qv
