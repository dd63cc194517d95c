// "Background 2D" and "Background 3D" of the main window's "Import/Export" menu on an opened
// survey: a picture behind the plane shown through "Set rectangle", a ".sec" description in
// kilometres replacing it, the picture following its plane, unreadable files refused; the plan
// picture on the corners of "Corners"; a saved project moved with its pictures finds them again.

#include "app/ui/picture_corners_dialog.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/rectangle_dialog.h"
#include "layout/ui/view_backgrounds.h"
#include "layout/ui/survey_lines_window.h"
#include "layout/ui/utm_zone_dialog.h"
#include "tests/app/main_window_fixture.h"
#include "tests/layout/layout_ui_test_support.h"
#include "tests/support/fake_http_server.h"
#include "layout/utm.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/view3d_settings_window.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMenu>

#include <QtEndian>

#include <bit>
#include <cstring>
#include <functional>

namespace qv::test {
namespace {


// Tests call onRectangle before the menu command, since the command does not return until its
// modal window closes; rectanglesShown_ then tells whether a window really came up.
class BackgroundMenuGuiTest : public MainWindowTest {
protected:
    /// Runs `fill` on the "Set rectangle" window the next command shows, then closes it.
    void onRectangle(std::function<void(Trectfrm&)> fill) {
        // A zero timer fires once events are processed again, which here happens inside the modal
        // window's own loop. The lambda keeps a copy of `fill`, because onRectangle has long
        // returned by then.
        QTimer::singleShot(0, [this, fill] {
            auto* form = qobject_cast<Trectfrm*>(QApplication::activeModalWidget());
            ASSERT_NE(form, nullptr);
            ++rectanglesShown_;
            fill(*form);
            // Closing lets the waiting command go on; it takes the field texts even though the
            // window was closed rather than accepted.
            form->close();
        });
    }
    // Index 0 is compared with the lower end of the x axis and index 2 with corner2.re in the
    // tests, so the order is first corner, then second corner.
    static QStringList fields(const Trectfrm& f) {
        return {f.Edit1->text(), f.Edit2->text(), f.Edit3->text(), f.Edit4->text()};
    }
    // Expects at least four texts, in the order that fields() returns them.
    static void setFields(Trectfrm& f, const QStringList& v) {
        f.Edit1->setText(v[0]);
        f.Edit2->setText(v[1]);
        f.Edit3->setText(v[2]);
        f.Edit4->setText(v[3]);
    }
    // Returns the path so that a call can stand where the file name is needed. QImage picks the
    // format from the suffix and creates no folders, so the folder has to exist beforehand.
    QString picture(const QString& path, int w, int h, QColor color) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    int rectanglesShown_ = 0;
};

TEST_F(BackgroundMenuGuiTest, SectionPicturesFollowTheirPlanes) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    TTModelSection2d& section = w->ModelSection2d();
    Tfrm3dset& settings = w->frm3dset();
    // The cut index is set before "XZ2" is triggered because the trigger is what moves the section
    // to that row; setting the index alone is not relied on to change the plane.
    s.view3d.CutIndex[0] = 0;
    settings.item("XZ2")->trigger();
    ASSERT_EQ(s.model.PlaneDir, 0);
    QDir(home_.path()).mkpath("pics");
    const QString red = picture(home_.filePath("pics/red.png"), 40, 20, Qt::red);
    QString chosen = red;
    // `chosen` is captured by reference, so assigning it later decides which file the next command
    // gets without replacing the dialog again.
    w->backgroundFileDialog = [&](const QString&, const QString& filter) {
        EXPECT_EQ(filter, "Picture files (*.bmp *.sec *.png *.sgy)");
        return chosen;
    };

    // A PNG over the rectangle typed: the fields start at the axes as shown.
    const QCPRange x = section.xAxis->range();
    onRectangle([&](Trectfrm& f) {
        EXPECT_NEAR(fields(f)[0].toDouble(), x.lower, 0.05);
        EXPECT_TRUE(f.CheckBox2->isVisibleTo(&f));
        setFields(f, {"2", "-1", "30", "12"});
    });
    trigger(*w, "Loadbackground1");
    ASSERT_EQ(rectanglesShown_, 1);
    ASSERT_EQ(s.project.Backgrounds.size(), 1u);
    const bckg& first = s.project.Backgrounds[0];
    EXPECT_EQ(first.dir, 0);
    EXPECT_EQ(first.row, 0);
    EXPECT_EQ(first.filename, red.toStdString());
    EXPECT_FALSE(first.followtopo);
    EXPECT_TRUE(section.BackgroundTool->visible());
    EXPECT_EQ(section.BackgroundTool->bitmap.size(), QSize(40, 20));
    // Transparency goes with the picture: 50 while the plane shows one, 0 on a plane without one,
    // as checked further down.
    EXPECT_EQ(section.data().Transparency, 50);
    EXPECT_TRUE(s.form.ProjectChanged);

    // A ".sec" in kilometres naming a picture on another computer: found beside it, replacing the
    // first picture of the plane; the fields show metres.
    const QString blue = picture(home_.filePath("pics/blue.png"), 10, 30, Qt::blue);
    chosen = home_.filePath("pics/blue.sec");
    // The numbers use decimal commas and the unit is km, so the third one, 0,02, becomes 0.02 *
    // 1000 = 20 m in the third field and in corner2.re. The folder in the first line does not
    // exist here, which leaves only the bare name blue.png to look for beside the ".sec".
    writeFile(chosen, "D:\\survey\\scans\\blue.png\r\n0 0,01 0,02 -0,001 km\r\n");
    onRectangle([&](Trectfrm& f) { EXPECT_EQ(fields(f)[2], "20") << fields(f).join(' ').toStdString(); });
    trigger(*w, "Loadbackground1");
    ASSERT_EQ(s.project.Backgrounds.size(), 1u);
    // The project keeps the path of the picture itself, not that of the ".sec" that described it.
    EXPECT_EQ(s.project.Backgrounds[0].filename, blue.toStdString());
    EXPECT_EQ(s.project.Backgrounds[0].corner2.re, 20.0);
    EXPECT_EQ(section.BackgroundTool->bitmap.size(), QSize(10, 30));

    // Another plane shows no picture; back on the first, the picture returns.
    s.view3d.CutIndex[0] = 1;
    // The picture belongs to direction 0 and row 0, so showing row 1 hides it while its entry
    // stays in Backgrounds, ready for the return to row 0.
    settings.item("XZ2")->trigger();
    ASSERT_EQ(s.model.PlaneRow, 1);
    EXPECT_FALSE(section.BackgroundTool->visible());
    EXPECT_EQ(section.data().Transparency, 0);
    s.view3d.CutIndex[0] = 0;
    settings.item("XZ2")->trigger();
    EXPECT_TRUE(section.BackgroundTool->visible());

    // Unreadable files are named and change nothing; on an XY plane nothing happens at all.
    const int before = rectanglesShown_;
    // The three cases are content that is no picture, a description naming a missing picture, and
    // a file type not on offer. No onRectangle is prepared, so each must be refused before the
    // rectangle window opens; a window shown here would wait for input with nobody to close it.
    for (const QString& bad : {writeFile(home_.filePath("pics/bad.png"), "not a picture"),
                               writeFile(home_.filePath("pics/lost.sec"), "gone.png\n0 0 1 1\n"),
                               writeFile(home_.filePath("pics/map.emf"), "x")}) {
        chosen = bad;
        prompts_.messages.clear();
        trigger(*w, "Loadbackground1");
        ASSERT_EQ(prompts_.messages.size(), 1) << bad.toStdString();
        EXPECT_EQ(s.project.Backgrounds[0].filename, blue.toStdString());
    }
    chosen = red;
    // This refusal comes later than the ones above: the file is readable, so the window opens and
    // counts once, and only the text "abc" stops the command.
    onRectangle([](Trectfrm& f) { setFields(f, {"0", "0", "abc", "1"}); });
    prompts_.messages.clear();
    trigger(*w, "Loadbackground1");
    EXPECT_TRUE(prompts_.messages.value(0).contains("abc"));
    EXPECT_EQ(s.project.Backgrounds[0].filename, blue.toStdString());
    EXPECT_EQ(rectanglesShown_, before + 1);
    // No rectangle is prepared here either; the unchanged count shows that the command ends
    // without opening the window on this plane.
    settings.item("XY2")->trigger();
    trigger(*w, "Loadbackground1");
    EXPECT_EQ(rectanglesShown_, before + 1);

    // A SEG-Y section (4 traces of 3 IEEE samples, big-endian) becomes a grey picture.
    QByteArray segy(3600, '\0');
    // A SEG-Y file starts with a 3200-byte text header and a 400-byte binary header, 3600 bytes
    // together. Its 16-bit numbers are big-endian, so the small values go into the second byte: 3
    // samples per trace at 3220-3221 and format code 5, IEEE float, at 3224-3225.
    segy[3221] = 3;
    segy[3225] = 5;
    for (int trace = 0; trace < 4; ++trace) {
        // Each trace is a 240-byte header followed by 3 samples of 4 bytes, 252 bytes in all.
        QByteArray t(240 + 12, '\0');
        for (int k = 0; k < 3; ++k) {
            const float v = static_cast<float>(trace * 3 + k);
            // The bytes are swapped on the integer image of the float, as a swapped pattern held
            // in a float might not survive being copied. Samples run from 0 in the first trace to
            // 3 * 3 + 2 = 11 in the last.
            const quint32 bits = qToBigEndian(std::bit_cast<quint32>(v));
            std::memcpy(t.data() + 240 + 4 * k, &bits, 4);
        }
        segy += t;
    }
    // Back to a vertical section, since the command does nothing on the XY plane selected above.
    settings.item("XZ2")->trigger();
    chosen = writeFile(home_.filePath("pics/shots.sgy"), segy);
    onRectangle([](Trectfrm& f) { setFields(f, {"0", "0", "10", "10"}); });
    trigger(*w, "Loadbackground1");
    EXPECT_EQ(s.project.Backgrounds[0].filename, chosen.toStdString());
    // Four traces make 3 intervals, 3 * 66 + 1 = 199 pixels across; three samples make 2
    // intervals, 2 * 99 + 1 = 199 pixels down.
    EXPECT_EQ(section.BackgroundTool->bitmap.size(), QSize(199, 199)); // 66 and 99 pixels an interval
    // The lowest sample, 0, sits in the first corner and turns black; the highest, 11, sits in the
    // opposite corner and turns white.
    EXPECT_EQ(section.BackgroundTool->bitmap.pixelColor(0, 0), QColor(0, 0, 0));
    EXPECT_EQ(section.BackgroundTool->bitmap.pixelColor(198, 198), QColor(255, 255, 255));

    // "Remove current" removes every section picture.
    settings.item("XZ2")->trigger();
    trigger(*w, "Removecurrent1");
    EXPECT_TRUE(s.project.Backgrounds.empty());
    EXPECT_FALSE(section.BackgroundTool->visible());
}

TEST_F(BackgroundMenuGuiTest, PlanPictureOnItsCornersAndAMovedProject) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    w->frm3dset().item("XZ2")->trigger();
    QDir(home_.path()).mkpath("a");
    const QString plan = picture(home_.filePath("a/plan.png"), 64, 32, Qt::magenta);
    w->backgroundFileDialog = [&](const QString&, const QString& filter) {
        EXPECT_EQ(filter, "Background files (*.sgy *.bmp *.png)");
        return plan;
    };
    const arararoffloat3dM& n = s.model.ModelNodes;
    // Copies of the first and last top nodes along the first index; the corner window is expected
    // to propose their x values for its first two corners.
    const float3d top0 = n[0][0][0], topLast = n.back()[0][0];
    bool offered = false;
    // Runs while the trigger below is waiting in the corner window, so the locals captured by
    // reference are still alive.
    QTimer::singleShot(0, [&] {
        Txyzrect& corners = *w->xyzrect();
        ASSERT_TRUE(corners.isVisible());
        EXPECT_NEAR(corners.edits[0]->text().toDouble(), top0.x, 0.005);
        // The edits go x, y, z corner by corner, three to a corner, so index 3 is the x of the
        // second corner and index 2 the height of the first.
        EXPECT_NEAR(corners.edits[3]->text().toDouble(), topLast.x, 0.005);
        offered = corners.CheckBox1->isVisibleTo(&corners);
        corners.edits[2]->setText("5"); // an elevation: z = -5
        corners.CheckBox2->setChecked(true);
        corners.setColor(Qt::white);
        corners.accept();
    });
    trigger(*w, "Loadbackground2");
    EXPECT_TRUE(offered);
    const bckg& xy = s.project.XYBackground;
    EXPECT_EQ(xy.filename, plan.toStdString());
    EXPECT_EQ(xy.corners[0].z, -5.0);
    EXPECT_NEAR(xy.corners[1].x, topLast.x, 0.005);
    EXPECT_EQ(xy.transparentcolor, 0xFFFFFF);
    EXPECT_FALSE(xy.warped);
    EXPECT_EQ(w->viewBackgrounds()->planPicture().size(), QSize(64, 32));

    // The 3D view draws the loaded picture from above once "Background" of its menu is on.
    Chart3D& chart = w->View3DChart();
    chart.SetElevation(60.0);
    // Counts pixels that are clearly magenta rather than exactly so, which leaves room for
    // blending and shading in the rendered picture.
    const auto magentaPixels = [&] {
        const QImage image = chart.renderToImage(400, 300).convertToFormat(QImage::Format_RGB32);
        // This count hides the outer `n`, the reference to the model nodes.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb c = image.pixel(x, y);
                n += qRed(c) > 150 && qBlue(c) > 150 && qGreen(c) < 80;
            }
        return n;
    };
    View3DFileSettings& shown = s.project.View3D;
    const auto switchBackground = [&] {
        // The menu checks are brought in line with the settings first, because triggering a
        // checkable item flips whatever state it is in.
        w->frm3dset().SyncMenuChecks();
        w->frm3dset().item("Background1")->trigger();
    };
    // The background is switched off if it was on, so that the first count is a true baseline
    // without the picture.
    if (shown.BackgroundShown) switchBackground();
    const int without = magentaPixels();
    switchBackground();
    ASSERT_TRUE(shown.BackgroundShown);
    // Comparing with the baseline keeps any magenta the scene has of its own out of the result;
    // the margin of 1000 is under one percent of the 400 * 300 = 120000 pixels.
    EXPECT_GT(magentaPixels(), without + 1000);

    // A corner that is no number is refused; the picture stays.
    QTimer::singleShot(0, [&] {
        // Index 7 is 2 * 3 + 1, the y of the third corner.
        w->xyzrect()->edits[7]->setText("north");
        w->xyzrect()->accept();
    });
    prompts_.messages.clear();
    trigger(*w, "Loadbackground2");
    EXPECT_TRUE(prompts_.messages.value(0).contains("north"));
    // The -5 from the first, accepted round is still there, so the refused input did not overwrite
    // the stored corners.
    EXPECT_EQ(s.project.XYBackground.corners[0].z, -5.0);

    // A section picture too, then the project saved beside the pictures and the folder moved.
    w->backgroundFileDialog = [&](const QString&, const QString&) { return plan; };
    onRectangle([](Trectfrm& f) { setFields(f, {"0", "0", "10", "10"}); });
    trigger(*w, "Loadbackground1");
    ASSERT_EQ(s.project.Backgrounds.size(), 1u);
    // The project goes into the same folder as the picture, which is what lets both move together.
    w->saveDialog = [&](int&) { return home_.filePath("a/with.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click(1));
    // After the rename the path a/plan.png no longer exists, so the picture can only be found by
    // way of the project's new place.
    ASSERT_TRUE(QDir(home_.path()).rename("a", "b"));
    // A second window starts without the pictures the first has loaded, so whatever it shows must
    // come from the moved files.
    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("b/with.w3d")}));
    const ProjectSettings& p = other->appState().project;
    // The stored name itself now points to the new folder; the picture is not merely loaded from
    // there.
    EXPECT_EQ(p.XYBackground.filename, home_.filePath("b/plan.png").toStdString());
    EXPECT_EQ(other->viewBackgrounds()->planPicture().size(), QSize(64, 32));
    ASSERT_EQ(p.Backgrounds.size(), 1u);
    EXPECT_EQ(p.Backgrounds[0].filename, home_.filePath("b/plan.png").toStdString());
    EXPECT_EQ(other->viewBackgrounds()->sectionPicture(0).size(), QSize(64, 32));

    // "Remove background" empties the plan picture.
    trigger(*other, "Removebackground1");
    EXPECT_TRUE(other->appState().project.XYBackground.filename.empty());
    EXPECT_TRUE(other->viewBackgrounds()->planPicture().isNull());
}

/// A map server on this computer: its metadata says the picture covers exactly the area asked
/// for, with imagery at every zoom; the picture is green.
FakeHttpServer::Handler greenMapServer(int& pictures) {
    // The counter is held by reference and must outlive the server that uses this handler.
    return [&pictures](const FakeHttpServer::Request& r) {
        if (r.path().startsWith("/REST/V1/Imagery/Metadata/Aerial/"))
            return FakeHttpServer::typed(200, "application/xml",
                                         "<Response><ImageryMetadata><VintageStart>2010-12-01</VintageStart>"
                                         "</ImageryMetadata></Response>");
        // Only requests for the image are counted, so the metadata requests that go with a
        // download do not disturb the expected totals.
        if (r.text("fmt") == "png") {
            ++pictures;
            QImage image(300, 200, QImage::Format_RGB32);
            image.fill(Qt::green);
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return FakeHttpServer::typed(200, "image/png", png);
        }
        // The area arrives as south, west, north, east and is echoed in that order; value() gives
        // an empty text for a missing part instead of failing.
        const QList<QByteArray> area = r.query("mapArea").split(',');
        QByteArray xml = "<Response><ResourceSets><ResourceSet><Resources><StaticMapMetadata><BoundingBox>";
        xml += "<SouthLatitude>" + area.value(0) + "</SouthLatitude><WestLongitude>" + area.value(1) +
               "</WestLongitude><NorthLatitude>" + area.value(2) + "</NorthLatitude><EastLongitude>" + area.value(3) +
               "</EastLongitude></BoundingBox><Zoom>15</Zoom>";
        return FakeHttpServer::typed(200, "application/xml", xml + "</StaticMapMetadata></Resources></ResourceSet></ResourceSets></Response>");
    };
}

TEST_F(BackgroundMenuGuiTest, AerialPicturesBehindTheSurveyPlanAndThe3DView) {
    int pictures = 0;
    FakeHttpServer server(greenMapServer(pictures));
    ASSERT_TRUE(server.listening());
    auto w = makeWindow();
    w->settings().MapServerAddress = server.base();
    w->settings().MapServiceKey = "key_1";
    // Prepares the answer to the zone window and so must be called anew before each command that
    // asks for the zone.
    auto confirmZone = [] { whenModal<Tutmfrm>([](Tutmfrm& utm) { utm.accept(); }); };

    // The survey plan of "Line settings", zoomed: the picture asked for is the zoomed plan.
    SurveyLineWindow lines;
    // A 3 by 3 grid with 100 m spacing: point 5, for instance, has 5 % 3 = 2 and 5 / 3 = 1, so it
    // lies at x = 500200, y = 5000100.
    for (int i = 0; i < 9; ++i) {
        fdata p;
        p.x = 500000.0 + 100.0 * (i % 3);
        p.y = 5000000.0 + 100.0 * (i / 3);
        p.name = 'P' + std::to_string(i);
        lines.SurveyPoints.push_back(p);
    }
    TFormsurv& plan = *w->formsurv();
    // Runs inside the loop of ShowModalOn. The ranges are set before the click because they define
    // the area asked for, and reject() at the end lets ShowModalOn return; the picture stays on
    // the plan, as the checks below need.
    QTimer::singleShot(0, &plan, [&] {
        plan.Chart1->xAxis->setRange(500050, 500150);
        plan.Chart1->yAxis->setRange(5000050, 5000150);
        confirmZone();
        plan.SpeedButton10->click();
        plan.reject();
    });
    plan.ShowModalOn(lines);
    ASSERT_EQ(pictures, 1) << prompts_.messages.join('|').toStdString();
    ASSERT_NE(plan.BackgroundTool, nullptr);
    EXPECT_FALSE(plan.BackgroundTool->bitmap.isNull());
    EXPECT_EQ(plan.BackgroundTool->bitmap.pixelColor(5, 5), QColor(Qt::green));
    const QStringList area = server.requests[0].text("mapArea").split(',');
    // UTMToLatLon takes the zone, then the northing before the easting, and gives the latitude in
    // `re` and the longitude in `im`.
    const complex sw = UTMToLatLon(30, 5000050, 500050), ne = UTMToLatLon(30, 5000150, 500150);
    ASSERT_EQ(area.size(), 4);
    // 2e-5 degrees of latitude is about 2 m, far less than the 50 m between the zoomed range and
    // the outer survey points, so asking for the whole plan would not pass.
    EXPECT_NEAR(area[0].toDouble(), sw.re, 2e-5);
    EXPECT_NEAR(area[1].toDouble(), sw.im, 2e-5);
    EXPECT_NEAR(area[2].toDouble(), ne.re, 2e-5);
    EXPECT_NEAR(area[3].toDouble(), ne.im, 2e-5);

    // "Load bingmap" of the 3D view: the picture of the chart's plan range on four corners.
    Chart3D& chart = *w->findChild<Chart3D*>("Chart3");
    // The ranges come before the command because the corners are built from them: BottomAxis gives
    // x, DepthAxis gives y, and the upper end of LeftAxis, 30, gives the height.
    Chart3D::SetAxisRange(chart.BottomAxis, 500000, 500200);
    Chart3D::SetAxisRange(chart.DepthAxis, 5000000, 5000200);
    Chart3D::SetAxisRange(chart.LeftAxis, 0, 30);
    confirmZone();
    trigger(*w, "Loadbingmap1");
    EXPECT_EQ(pictures, 2) << prompts_.messages.join('|').toStdString();
    const bckg& xy = w->appState().project.XYBackground;
    // A downloaded picture has no file name, so an empty name does not mean that there is no plan
    // picture; planPicture() is what tells.
    EXPECT_TRUE(xy.filename.empty());
    EXPECT_EQ(xy.dir, 2);
    // Corner 0 has the lowest x with the highest y and corner 2 the highest x with the lowest y,
    // so the two are diagonally opposite.
    EXPECT_EQ(xy.corners[0], (float3d{500000, 5000200, 30, 0, 0}));
    EXPECT_EQ(xy.corners[2], (float3d{500200, 5000000, 30, 0, 0}));
    EXPECT_FALSE(w->viewBackgrounds()->planPicture().isNull());
}

} // namespace
} // namespace qv::test
