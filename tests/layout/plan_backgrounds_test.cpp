// The picture behind the "Line settings" plan: a ".bmp" over the visible range through the
// vertical axis' label transform, a hand-made ".dxf" over its extents, a ".sec" beside its
// picture, the elevations contoured blue (low) to red (high), the aerial picture of the zoomed
// plan; a right click hides the picture, showing the window again hides it, a new load shows it.
#include "charts/ui/chart_axis_ticker.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/rectangle_dialog.h"
#include "layout/ui/locations_window.h"
#include "layout/ui/survey_lines_window.h"
#include "tests/layout/layout_ui_test_support.h"

#include <qcustomplot.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace qv {
namespace {

// Fixture that drives the real modal window without a user: the file, dialog, message and
// map-service steps are replaced by callbacks, and a test passes its steps to run(), which
// executes them while the window is open.
class PlanBackgroundTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int j = 0; j < 5; ++j)
            for (int i = 0; i < 5; ++i) {
                // Twenty-five points on a 10-unit grid, x 1000 to 1040 and y 5000 to 5040. Height
                // depends on x alone, 0 in the west column and 40 in the east, so a colour can be
                // predicted from x.
                fdata p;
                p.x = 1000.0 + 10.0 * i;
                p.y = 5000.0 + 10.0 * j;
                p.z = 10.0 * i; // rising to the east
                p.name = 'P' + std::to_string(lines.SurveyPoints.size());
                lines.SurveyPoints.push_back(p);
            }
        window.showMessage = [this](const QString& text) { messages << text; };
        // Stands in for the user in the rectangle dialog. The cast is unchecked, so a dialog of
        // another type must not come through here.
        window.execDialog = [this](QDialog& d) {
            auto& form = static_cast<Trectfrm&>(d);
            // Read before editFields runs, so shownFields holds what the window offered, not what
            // the test typed.
            shownFields = {form.Edit1->text(), form.Edit2->text(), form.Edit3->text(), form.Edit4->text()};
            if (editFields) editFields(form);
        };
    }
    // ShowModalOn blocks until the window closes, so the script is queued first and runs inside
    // the modal event loop; the reject afterwards ends that loop. A failed ASSERT in the script
    // returns from the script alone, so the window still closes.
    bool run(const std::function<void()>& script) {
        QTimer::singleShot(0, &window, [this, script] {
            script();
            if (window.isVisible()) window.reject();
        });
        return window.ShowModalOn(lines);
    }
    QString path(const char* name) const { return dir.filePath(name); }
    QString bitmap(const char* name, int w, int h) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        EXPECT_TRUE(image.save(path(name), "BMP"));
        return path(name);
    }
    // Corner 1 for i == 1, corner 2 for any other value, in the position's own coordinates, which
    // the tests compare with plan values.
    QPointF corner(int i) const {
        const QCPItemPosition* p = i == 1 ? window.BackgroundTool->corner1 : window.BackgroundTool->corner2;
        return p->coords();
    }
    /// The plan as drawn, at plan point (x, y).
    QColor drawnAt(double x, double y) {
        const QImage picture = window.Chart1->toPixmap().toImage();
        return picture.pixelColor(window.pixelOf(x, y).toPoint());
    }
    /// The darkest pixel of the plan as drawn within 3 pixels of plan point (x, y).
    int darkestNear(double x, double y) {
        // Searches a 7 x 7 pixel block, because a thin line may land a pixel or so away from the
        // rounded position. 255 is the lightest possible value, so blank white paper returns 255.
        const QImage picture = window.Chart1->toPixmap().toImage();
        const QPoint c = window.pixelOf(x, y).toPoint();
        int darkest = 255;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx) darkest = std::min(darkest, picture.pixelColor(c + QPoint(dx, dy)).lightness());
        return darkest;
    }

    // Members are built in the order declared: the application must exist before any widget, and
    // survey and locations before the window that is constructed from them.
    QApplication& app_ = test::layoutApp();
    QTemporaryDir dir;
    SurveyState survey;
    Tlocfrm locations;
    TFormsurv window{survey, locations};
    SurveyLineWindow lines;
    QStringList messages;
    QStringList shownFields;
    std::function<void(Trectfrm&)> editFields;
};

TEST_F(PlanBackgroundTest, BitmapOverTheVisibleRangeThroughTheAxisTransform) {
    const QString file = bitmap("map.bmp", 30, 20);
    // The filter is checked here because it reaches the test only as this callback's argument.
    window.openFileDialog = [&](const QString& filter) {
        EXPECT_EQ(filter, "Pictures (*.bmp *.sec *.dxf)");
        return file;
    };
    run([&] {
        EXPECT_FALSE(window.PopupMenu1->findChild<QAction*>("Obsdata1")->isVisible());
        // The vertical axis is labelled in kilometres: (value + 0) x 0.001.
        chartTicker(window.Chart1->yAxis).LabelFactor = 0.001;
        // Axis ranges stay in plan units; the factor affects only the labels. The lower end 4990
        // is therefore offered as 4990 x 0.001 = 4.99, while x, with no factor set, shows 990.
        window.Chart1->xAxis->setRange(990, 1050);
        window.Chart1->yAxis->setRange(4990, 5050);
        editFields = [](Trectfrm& f) {
            // The typed values are labels and must be turned back into plan units: 5.01 becomes
            // 5010 and 5.03 becomes 5030. The smaller one is entered first, yet corner 1 is
            // expected at 5030.
            f.Edit2->setText("5.01"); // top, in km as labelled
            f.Edit4->setText("5.03");
        };
        window.findChild<QAction*>("Map1")->trigger();
        EXPECT_EQ(shownFields, (QStringList{"990", "4.99", "1050", "5.05"}));
        ASSERT_NE(window.BackgroundTool, nullptr);
        EXPECT_TRUE(window.BackgroundTool->visible());
        EXPECT_EQ(window.BackgroundTool->bitmap.size(), QSize(30, 20));
        // Upright: the picture's top row at the larger y.
        EXPECT_NEAR(corner(1).x(), 990.0, 1e-9);
        EXPECT_NEAR(corner(1).y(), 5030.0, 1e-6);
        EXPECT_NEAR(corner(2).x(), 1050.0, 1e-9);
        EXPECT_NEAR(corner(2).y(), 5010.0, 1e-6);

        // A right click hides; a field that is no number changes nothing.
        emit window.SpeedButton8->customContextMenuRequested({});
        EXPECT_FALSE(window.BackgroundTool->visible());
        editFields = [](Trectfrm& f) { f.Edit1->setText("left"); };
        window.findChild<QAction*>("Map1")->trigger();
        EXPECT_FALSE(window.BackgroundTool->visible());
        EXPECT_TRUE(messages.value(0).contains("left"));
        // With no edits the offered numbers are accepted as they are, which shows that the refused
        // entry did not block a later load.
        editFields = {};
        window.findChild<QAction*>("Map1")->trigger();
        EXPECT_TRUE(window.BackgroundTool->visible());
    });
    // Shown again, the window starts without its picture.
    run([&] { EXPECT_FALSE(window.BackgroundTool->visible()); });
}

// One script loads several files in turn; the order matters, since the refused files are checked
// against the picture left by scan.sec.
TEST_F(PlanBackgroundTest, DrawingSecFileAndRefusedFiles) {
    // Two lines of a hand-made drawing, from (1000, 5000) to (1040, 5040) and across.
    std::ofstream(path("two.dxf").toStdString())
        << "0\nSECTION\n2\nENTITIES\n"
           "0\nLINE\n8\n0\n10\n1000\n20\n5000\n11\n1040\n21\n5040\n"
           "0\nLINE\n8\n0\n10\n1000\n20\n5040\n11\n1040\n21\n5000\n"
           "0\nENDSEC\n0\nEOF\n";
    // The 8 x 8 size serves as a marker: it tells later whether this picture is the one being
    // shown.
    bitmap("scan.bmp", 8, 8);
    // The path names another folder, so loading succeeds only if the picture is looked for by its
    // file name beside the .sec file. The second line gives the corners: (1000, 5040), then (1040,
    // 5000).
    std::ofstream(path("scan.sec").toStdString()) << "E:\\old\\maps\\scan.bmp\n1000 5040 1040 5000\n";
    // Names a picture that is never written, so the .sec file can be read but its picture cannot
    // be found.
    std::ofstream(path("lost.sec").toStdString()) << "lost.bmp\n1000 5040 1040 5000\n";
    std::ofstream(path("map.emf").toStdString()) << "x";
    // Captured by reference, so each assignment below decides what the next file dialog returns.
    QString chosen;
    window.openFileDialog = [&](const QString&) { return chosen; };
    run([&] {
        chosen = path("two.dxf");
        window.findChild<QAction*>("Map1")->trigger();
        // The offered rectangle is the extent of the two lines, left, top, right, bottom, with the
        // larger y first.
        EXPECT_EQ(shownFields, (QStringList{"1000", "5040", "1040", "5000"}));
        ASSERT_TRUE(window.BackgroundTool->visible());
        EXPECT_FALSE(window.BackgroundTool->bitmap.isNull());
        EXPECT_EQ(corner(1), QPointF(1000, 5040));
        EXPECT_EQ(corner(2), QPointF(1040, 5000));
        // The drawing's diagonal crosses the middle of the plan.
        window.Chart1->xAxis->setRange(990, 1050);
        window.Chart1->yAxis->setRange(4990, 5050);
        // Both lines pass through (1020, 5020), the middle of their extents, so something clearly
        // darker than white must be found there.
        EXPECT_LT(darkestNear(1020, 5020), 200);

        chosen = path("scan.sec");
        window.findChild<QAction*>("Map1")->trigger();
        EXPECT_EQ(window.BackgroundTool->bitmap.size(), QSize(8, 8));
        EXPECT_EQ(corner(1), QPointF(1000, 5040));

        // Each refusal must give exactly one message and leave the earlier picture in place.
        for (const char* bad : {"lost.sec", "map.emf"}) {
            messages.clear();
            chosen = path(bad);
            window.findChild<QAction*>("Map1")->trigger();
            EXPECT_EQ(messages.size(), 1) << bad;
            EXPECT_EQ(window.BackgroundTool->bitmap.size(), QSize(8, 8)) << bad;
        }
        // An empty name is what a cancelled file dialog gives; the load then reports false.
        chosen.clear();
        EXPECT_FALSE(window.LoadBackgroundPicture());
    });
}

TEST_F(PlanBackgroundTest, TopographyContouredBlueLowToRedHigh) {
    run([&] {
        window.findChild<QAction*>("opography1")->trigger();
        ASSERT_TRUE(window.BackgroundTool->visible());
        EXPECT_EQ(window.BackgroundMode, 0);
        // Samples near the west and east edges, where the heights are about 4 and 36 of 40. The
        // margin of 60 between red and blue leaves room for the exact shades to change.
        const QColor low = drawnAt(1004, 5025), high = drawnAt(1036, 5025);
        EXPECT_GT(low.blue(), low.red() + 60) << low.name().toStdString();
        EXPECT_GT(high.red(), high.blue() + 60) << high.name().toStdString();
        emit window.SpeedButton10->customContextMenuRequested({});
        EXPECT_FALSE(window.BackgroundTool->visible());
    });
}

TEST_F(PlanBackgroundTest, AerialPictureOfTheZoomedPlan) {
    struct Request {
        double w, h, x1, y1, x2, y2;
        std::int32_t zone;
    } request{};
    bool kilometres = false;
    // Answers the zone question at once. kilometres is read at each call, so changing it later
    // affects the next click.
    window.confirmUtmZone = [&](std::int32_t& zone, bool& km) {
        zone = 33;
        km = kilometres;
        return true;
    };
    window.aerialMap = [&](double w, double h, std::int32_t zone, double x1, double y1, double x2, double y2, QString*) {
        // The braces follow the struct's field order, where the zone comes last, not the order of
        // the callback's arguments.
        request = {w, h, x1, y1, x2, y2, zone};
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::green);
        return picture;
    };
    run([&] {
        window.Chart1->xAxis->setRange(1010, 1030);
        window.Chart1->yAxis->setRange(5010, 5030);
        window.SpeedButton10->click();
        // The expected corners are worked out from the plot's edge pixels, as the request's are.
        // QRect's right() is the last pixel inside, left + width - 1, so x2 falls slightly short
        // of the range's end.
        const QRect plot = window.Chart1->axisRect()->rect();
        EXPECT_EQ(request.zone, 33);
        EXPECT_EQ(request.w, plot.width());
        EXPECT_NEAR(request.x1, window.Chart1->xAxis->pixelToCoord(plot.left()), 1e-9);
        // Pixel rows count downwards, so the top edge gives the larger y, near 5030.
        EXPECT_NEAR(request.y1, window.Chart1->yAxis->pixelToCoord(plot.top()), 1e-9);
        EXPECT_NEAR(request.x2, window.Chart1->xAxis->pixelToCoord(plot.right()), 1e-9);
        EXPECT_NEAR(request.x1, 1010, 0.5);
        EXPECT_NEAR(request.y1, 5030, 0.5);
        ASSERT_TRUE(window.BackgroundTool->visible());
        EXPECT_EQ(window.BackgroundTool->bitmap.size(), QSize(40, 30));
        // The point lies inside the zoomed range of 1010 to 1030 by 5010 to 5030, so the green
        // picture must cover it.
        const QColor c = drawnAt(1015, 5015);
        EXPECT_GT(c.green(), 200);
        // Plan coordinates in kilometres reach the map service in metres.
        kilometres = true;
        window.SpeedButton10->click();
        // The left edge, near 1010 km, must arrive as about 1010000 m; the tolerance is wider
        // because the numbers are a thousand times larger.
        EXPECT_NEAR(request.x1, 1000 * window.Chart1->xAxis->pixelToCoord(plot.left()), 1e-6);
    });
}

} // namespace
} // namespace qv
