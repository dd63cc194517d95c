// Boreholes and the plan picture in the main window's 3D view, switched by the items "Boreholes"
// and "Background" of the 3D chart's menu; layered soundings loaded as borehole columns.

#include "app/ui/sounding_parameters_dialog.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/qt_color.h"
#include "core/min_max_dialog.h"
#include "core/number_text.h"
#include "layout/ui/section_boreholes.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/hang_limit.h"
#include "view3d/ui/borehole_overlays.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QTimer>

namespace qv::test {
namespace {


int differing(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

/// The colour-bar range window answered with the two numbers given.
class ScriptedRange : public InputDialogUi {
public:
    bool runInputDialog(const std::string&, std::vector<InputDialogField>& fields) override {
        for (InputDialogField& f : fields) f.text = f.label == "min" ? min : max;
        return true;
    }
    std::string min, max;
};

/// The hue (degrees) of the mean colour of `image` over `points`.
double meanHue(const QImage& image, const std::vector<QPoint>& points) {
    double r = 0, g = 0, b = 0;
    for (const QPoint& p : points) {
        const QColor c = image.pixelColor(p);
        r += c.red(), g += c.green(), b += c.blue();
    }
    const double n = std::max<std::size_t>(1, points.size());
    return QColor(static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)).hsvHueF() * 360.0;
}

double hueDistance(double a, double b) {
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

class Boreholes3DGuiTest : public MainWindowTest {
protected:
    static QImage picture(TripMainForm& w, QSize size = QSize(400, 300)) {
        auto* chart = w.findChild<Chart3D*>("Chart3");
        EXPECT_NE(chart, nullptr);
        QString reason;
        const QImage image = chart->renderToImage(size.width(), size.height(), &reason);
        EXPECT_FALSE(image.isNull()) << reason.toStdString();
        return image.convertToFormat(QImage::Format_RGB32);
    }
    /// The 3D view as the user sees it: at the chart's own size.
    static QImage onScreen(TripMainForm& w) { return picture(w, w.View3DChart().size()); }
    /// Clicks the 3D menu's item as the user does, its check mark first set as when the menu pops up.
    static void click(TripMainForm& w, const char* name) {
        w.frm3dset().SyncMenuChecks();
        w.frm3dset().item(name)->trigger();
    }
    /// The pixels of the boreholes in the 3D view: those that change when "Boreholes" is switched
    /// off; the view is left with them shown.
    static std::vector<QPoint> tubePixels(TripMainForm& w, const QImage& shown) {
        click(w, "Boreholes2");
        EXPECT_FALSE(w.appState().project.View3D.BoreholesShown);
        const QImage bare = onScreen(w);
        click(w, "Boreholes2");
        std::vector<QPoint> out;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (shown.pixel(x, y) != bare.pixel(x, y)) out.emplace_back(x, y);
        return out;
    }
    /// The colour of the section's column of borehole 0, halfway down its first metres.
    static QColor sectionColumnColour(TripMainForm& w) {
        TTModelSection2d& section = w.ModelSection2d();
        const BoreholeColumnItem* tool = w.sectionBoreholes().columnItem(0);
        EXPECT_TRUE(tool && tool->visible());
        if (!tool) return {};
        section.replot();
        const QPointF at(section.xAxis->coordToPixel(tool->axis), section.yAxis->coordToPixel(tool->surface + 1.0));
        return section.renderToImage().pixelColor(at.toPoint());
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

// Guards against borehole columns that keep the colours of an earlier colour scale: a sounding of
// 500 ohm-m takes the section's colour of 500 ohm-m in 3D and on the section after the colour-bar
// maximum and the log scale change, and after the project is saved and opened again.
TEST_F(Boreholes3DGuiTest, ColumnsFollowTheColourScaleOfTheirParameter) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    // "Boreholes" and "Background" of the 3D menu start checked.
    Tfrm3dset& settings = w->frm3dset();
    trigger(*w, "SpeedButton9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.pm1->isVisible(); }, kHangLimitMs));
    EXPECT_TRUE(settings.item("Boreholes2")->isChecked());
    EXPECT_TRUE(settings.item("Background1")->isChecked());
    settings.pm1->close();

    w->ShowModelPlane(0, 0);
    const float3d first = s.model.ModelNodes.front().front().front();
    const float3d last = s.model.ModelNodes.back().back().back();
    QFile f(home_.filePath("one.mod1d"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("sounding_number 1 title\ns_xyz " + QByteArray::number((first.x + last.x) / 2) + " " +
            QByteArray::number(first.y) + "\npar_rho 500 500\npar_thick 4\n");
    f.close();
    w->boreholeFileDialog = [&] { return f.fileName(); };
    trigger(*w, "Loadboreholedata1");
    ASSERT_EQ(s.project.Boreholes.size(), 1u);
    ASSERT_TRUE(s.project.Boreholes[0].onsection);
    TTModelSection2d& section = w->ModelSection2d();
    const auto expected = [&](TripMainForm& window) { return toQColor(window.ModelSection2d().data().ValueToColor(500.0)); };
    const QColor before = expected(*w);
    EXPECT_EQ(sectionColumnColour(*w), before);
    const QImage shownBefore = onScreen(*w);

    // The colour-bar maximum to 3000, as "Set range" of the colour bar's menu takes it.
    ScriptedRange range;
    range.min = FloatToTextShortest(section.data().ColorMin * section.data().DisplayFactor);
    range.max = "3000";
    section.RangeDialog = &range;
    section.barAction(TTModelSection2d::SetRange)->trigger();
    ASSERT_EQ(section.data().ColorMax, 3000.0);
    const QColor after = expected(*w);
    ASSERT_GT(hueDistance(before.hsvHueF() * 360.0, after.hsvHueF() * 360.0), 40.0) << "the test tells the two apart";
    EXPECT_EQ(sectionColumnColour(*w), after) << "the section's column";
    const QImage shownAfter = onScreen(*w);
    const std::vector<QPoint> tube = tubePixels(*w, shownAfter);
    ASSERT_GT(tube.size(), 50u);
    int changed = 0;
    for (const QPoint& p : tube) changed += shownAfter.pixel(p) != shownBefore.pixel(p);
    EXPECT_GT(changed, static_cast<int>(tube.size()) / 2) << "the tube is painted again";
    EXPECT_LT(hueDistance(meanHue(shownAfter, tube), after.hsvHueF() * 360.0), 20.0) << "the tube's colour";

    // The log scale switched: the colour of 500 moves again, in both views.
    section.PrepareColorBarPopup();
    section.barAction(TTModelSection2d::LogScale)->trigger();
    const QColor switched = expected(*w);
    ASSERT_NE(switched, after);
    EXPECT_EQ(sectionColumnColour(*w), switched);
    const QImage shownSwitched = onScreen(*w);
    EXPECT_LT(hueDistance(meanHue(shownSwitched, tubePixels(*w, shownSwitched)), switched.hsvHueF() * 360.0), 20.0);

    // Saved and opened again: both views agree with the section from the start.
    w->saveDialog = [&](int&) { return home_.filePath("columns.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click(1));
    w.reset();
    auto other = openedWindow(home_.filePath("columns.w3d"));
    ASSERT_EQ(other->appState().project.Boreholes.size(), 1u);
    const QColor reopened = expected(*other);
    EXPECT_EQ(other->ModelSection2d().data().ColorMax, 3000.0);
    EXPECT_EQ(sectionColumnColour(*other), reopened);
    const QImage shownReopened = onScreen(*other);
    EXPECT_LT(hueDistance(meanHue(shownReopened, tubePixels(*other, shownReopened)), reopened.hsvHueF() * 360.0), 20.0);
}

// "Load borehole data" with a layered-sounding file: "Parameters" asks which parameter when the
// file holds two, closing it without OK loads nothing, and a file of one sounding adds its column.
TEST_F(Boreholes3DGuiTest, LayeredSoundingsLoadedAsColumns) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    const float3d first = s.model.ModelNodes.front().front().front();
    const float3d last = s.model.ModelNodes.back().back().back();
    const auto write = [&](const char* name, const QByteArray& text) {
        QFile f(home_.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        return f.fileName();
    };
    QByteArray three = "sounding_number 3\n";
    for (int k = 0; k < 3; ++k) {
        const double x = first.x + (last.x - first.x) * (k + 1) / 4.0, y = (first.y + last.y) / 2.0;
        three += "title s\ns_xyz " + QByteArray::number(x) + " " + QByteArray::number(y) +
                 "\npar_rho 10 100 1000\npar_eta 0.01 0.02 0.03\npar_thick 2 3\n";
    }
    const QString threeFile = write("three.mod1d", three);
    const QString oneFile = write("one.mod1d", "sounding_number 1 title\ns_xyz " +
                                                   QByteArray::number((first.x + last.x) / 2) + " " +
                                                   QByteArray::number(first.y) + "\npar_rho 5 50\npar_thick 4\n");
    QString chosenFile;
    w->boreholeFileDialog = [&] { return chosenFile; };
    auto* menu = w->findChild<QMenu*>("Boreholes1");
    ASSERT_NE(menu, nullptr);
    QAction* load = nullptr;
    for (QAction* a : menu->actions())
        if (a->objectName() == "Loadboreholedata1") load = a;
    ASSERT_NE(load, nullptr);

    // The chooser closed without OK: nothing loaded.
    chosenFile = threeFile;
    QStringList offered;
    QTimer::singleShot(0, w.get(), [&] {
        auto* d = w->findChild<SoundingParametersDialog*>();
        ASSERT_NE(d, nullptr);
        for (int i = 0; i < d->ComboBox1->count(); ++i) offered << d->ComboBox1->itemText(i);
        EXPECT_EQ(d->windowTitle(), "Parameters");
        d->reject();
    });
    load->trigger();
    EXPECT_EQ(offered, (QStringList{"rho", "eta"}));
    EXPECT_TRUE(s.project.Boreholes.empty());

    if (!s.project.View3D.BoreholesShown) {
        w->frm3dset().SyncMenuChecks();
        w->frm3dset().item("Boreholes2")->trigger();
    }
    const QImage bare = picture(*w);
    QTimer::singleShot(0, w.get(), [&] {
        auto* d = w->findChild<SoundingParametersDialog*>();
        ASSERT_NE(d, nullptr);
        d->ComboBox1->setCurrentIndex(1);
        d->accept();
    });
    load->trigger();
    ASSERT_EQ(s.project.Boreholes.size(), 3u);
    for (const carotagedata& c : s.project.Boreholes) {
        EXPECT_EQ(c.kind, 3);
        EXPECT_EQ(c.dataindex, 1);
        EXPECT_EQ(c.depths, (arofdoubleM{2, 5, 5.5}));
    }
    EXPECT_TRUE(s.form.ProjectChanged);
    EXPECT_GT(differing(picture(*w), bare), 100) << "the columns stand in the 3D view";

    // One sounding, resistivity only: no question, its column joins the others.
    chosenFile = oneFile;
    load->trigger();
    ASSERT_EQ(s.project.Boreholes.size(), 4u);
    EXPECT_EQ(s.project.Boreholes[3].dataindex, 0);
    EXPECT_TRUE(s.project.Boreholes[3].tolog);
    EXPECT_EQ(w->findChild<SoundingParametersDialog*>(), nullptr);
}

} // namespace
} // namespace qv::test
