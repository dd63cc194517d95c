// Boreholes and the plan picture in the main window's 3D view, switched by the items "Boreholes"
// and "Background" of the 3D chart's menu.

#include "tests/app/main_window_fixture.h"
#include "view3d/ui/borehole_overlays.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/tfrm3dset.h"

#include <QAction>
#include <QPainter>

namespace qv::test {
namespace {

const QString Example = QV_SOURCE_DIR "/examples/blocks3d.w3d";

int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

class Boreholes3DGuiTest : public MainWindowTest {
protected:
    static QImage picture(TripMainForm& w) {
        auto* chart = w.findChild<Chart3D*>("Chart3");
        EXPECT_NE(chart, nullptr);
        QString reason;
        const QImage image = chart->renderToImage(400, 300, &reason);
        EXPECT_FALSE(image.isNull()) << reason.toStdString();
        return image.convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(Boreholes3DGuiTest, MenuItemsSwitchBoreholesAndPlanPicture) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    ASSERT_FALSE(s.model.ModelNodes.empty());
    const float3d first = s.model.ModelNodes.front().front().front();
    const float3d last = s.model.ModelNodes.back().back().back();
    const QImage bare = picture(*w);

    // A lithology column through the middle of the model, red over green.
    carotagedata c;
    c.kind = 2;
    c.xplan = (first.x + last.x) / 2;
    c.yplan = first.y;
    c.ztop = first.z;
    c.widthpct = 8.0;
    const double span = std::fabs(last.z - first.z);
    c.curve = {{0.0, 0.0}, {span / 2, 0.0}, {span / 2, 0.0}, {span, 0.0}};
    c.shown = c.curve;
    c.colors = {rgbColor(255, 0, 0), rgbColor(255, 0, 0), rgbColor(0, 255, 0), rgbColor(0, 255, 0)};
    c.patterns = {0, 0, 0, 0};
    s.project.Boreholes.push_back(c);
    Tfrm3dset& settings = w->frm3dset();
    View3DFileSettings& shown = s.project.View3D;
    // Clicks the item as the user does, its check mark first set as when the menu pops up.
    const auto click = [&](const char* name) {
        settings.SyncMenuChecks();
        settings.item(name)->trigger();
    };
    if (!shown.BoreholesShown) click("Boreholes2");
    ASSERT_TRUE(shown.BoreholesShown);
    EXPECT_GT(differing(picture(*w), bare), 100);
    click("Boreholes2");
    EXPECT_FALSE(shown.BoreholesShown);
    EXPECT_EQ(differing(picture(*w), bare), 0);
    click("Boreholes2");
    EXPECT_GT(differing(picture(*w), bare), 100);
    s.project.Boreholes.clear();

    // A plan picture over the model's top; "Background" takes it away.
    QImage plan(64, 64, QImage::Format_RGB32);
    plan.fill(Qt::magenta);
    w->View3DBoreholes().PlanPicture = [&] { return plan; };
    s.project.XYBackground.corners = {float3d{first.x, first.y, first.z}, float3d{last.x, first.y, first.z},
                                      float3d{last.x, last.y, first.z}, float3d{first.x, last.y, first.z}};
    s.project.XYBackground.transparentcolor = -1;
    w->View3DChart().SetElevation(60.0);
    if (shown.BackgroundShown) click("Background1");
    ASSERT_FALSE(shown.BackgroundShown);
    const QImage above = picture(*w);
    click("Background1");
    EXPECT_TRUE(shown.BackgroundShown);
    EXPECT_GT(differing(picture(*w), above), 100);
}

} // namespace
} // namespace qv::test
