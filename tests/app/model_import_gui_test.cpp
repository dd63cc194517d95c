// The model imports reached from the main window's "Import/Export" menu and the 3D settings' popup
// on the example survey: ".mod2d" sections placed by "Set line", ".mod3d" models onto the mesh or
// with a new mesh (then a forward job through the real engine), XYZV lists, the model windows of
// "Plot MOD2D model", "Smooth/raster", and the "2D to 3D converter" of "Collect from 2D" whose
// preview must show where the electrodes are then placed.
#include "tests/app/calculation_test_support.h"
#include "tests/support/event_settle.h"
#include "tests/app/main_window_fixture.h"

#include "app/ui/survey_layout_window.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/floating_section_window.h"
#include "charts/ui/model_section_2d.h"
#include "export/model_files.h"
#include "export/ui/mod2d_placement_dialog.h"
#include "export/ui/line_to_3d_converter_dialog.h"
#include "export/ui/smooth_raster_model_dialog.h"
#include "view3d/model_data.h"
#include "view3d/model_planes.h"
#include "view3d/ui/view3d_settings_window.h"
#include "tests/support/hang_limit.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QSpinBox>

#include <cmath>

namespace qv::test {
namespace {


/// Runs `steps` one after the other, each when `ready` says its window is up.
class WindowDriver : public QObject {
public:
    WindowDriver(std::function<bool()> ready, std::vector<std::function<void()>> steps)
        : ready_(std::move(ready)), steps_(std::move(steps)) {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (next_ < steps_.size() && ready_()) steps_[next_++]();
        });
        timer_.start();
    }
    std::size_t done() const { return next_; }

private:
    std::function<bool()> ready_;
    std::vector<std::function<void()>> steps_;
    std::size_t next_ = 0;
    QTimer timer_;
};

arararofdoubleM filledLike(const arararofdoubleM& m, double v) {
    arararofdoubleM out = m;
    for (auto& row : out)
        for (auto& column : row) std::fill(column.begin(), column.end(), v);
    return out;
}

class ModelImportGuiTest : public MainWindowTest {
protected:
    std::unique_ptr<TripMainForm> opened() { return openedWindow(Example); }
    void chooseFiles(TripMainForm& w, QStringList files, int filter) {
        w.modelOpenDialog = [this, files, filter](const QString& title, const QStringList& filters, bool multiple,
                                                  int& index) {
            titles << title;
            lastFilters = filters;
            lastMultiple = multiple;
            index = filter;
            return files;
        };
    }
    /// The shown plane as the section holds it equals the model's plane.
    static void expectSectionShowsModel(TripMainForm& w) {
        const ModelState& m = w.appState().model;
        ararofdoubleM plane;
        GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[m.CurParam], plane);
        const ModelSectionData& d = w.ModelSection2d().data();
        ASSERT_EQ(d.Layers.size(), 1u);
        for (std::size_t i = 0; i < plane.size() && i < d.Layers[0].size(); ++i)
            for (std::size_t k = 0; k < plane[i].size(); ++k) ASSERT_EQ(d.Layers[0][i][k], plane[i][k]) << i << " " << k;
    }

    /// "Collect from 2D" of two copies ("a.w2d", "b.w2d") of the line file `text` into `w`, the
    /// converter worked by `steps`, one for each file in turn.
    void collectFrom2D(TripMainForm& w, const std::string& text, std::vector<std::function<void()>> steps) {
        const QString a = writeFile(home_.filePath("a.w2d"), QByteArray::fromStdString(text));
        const QString b = writeFile(home_.filePath("b.w2d"), QByteArray::fromStdString(text));
        Tlineto3d& c = w.lineto3d();
        WindowDriver converter([&c] { return c.isVisible(); }, std::move(steps));
        WindowDriver multi([] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
                           {[] {
                               auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                               for (QAbstractButton* button : box->buttons())
                                   if (button->text() == "Collect from 2D") button->click();
                           }});
        ASSERT_TRUE(w.OpenDataFiles({a, b})) << prompts_.messages.join('|').toStdString();
        ASSERT_EQ(converter.done(), 2u);
    }

    QStringList titles, lastFilters;
    bool lastMultiple = false;
};

std::string section(double x0, double y0, double x1, double y1, double value) {
    std::string t = "software: other.\nunits: m\ngeocoord: " + std::to_string(x0) + " " + std::to_string(y0) + " " +
                    std::to_string(x1) + " " + std::to_string(y1) +
                    "\ntopoc: 0\nx_grid: \n0 5 10 15 20\nz_grid: \n0 2 4 8\ntopo_grid: \n0 0 0 0 0\ntopo_shift: 0\n"
                    "paramnumb: 1\nparamname 1 : rho\nislog 1 : yes\nparamvalues 1 : \n";
    for (int c = 0; c < 4; ++c) t += std::to_string(value) + " " + std::to_string(value) + " " + std::to_string(value) + "\n";
    return t;
}

TEST_F(ModelImportGuiTest, BuildInMod2dsPlacesEachSectionThroughSetLine) {
    auto w = opened();
    ModelState& m = w->appState().model;
    // The menu items stand where the table puts them.
    QMenu* menu = w->findChild<QMenu*>("ImportExport1");
    ASSERT_NE(menu, nullptr);
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    EXPECT_LT(captions.indexOf("Build-in mod3d"), captions.indexOf("Export mod3d"));
    EXPECT_LT(captions.indexOf("Build-in mod2d's"), captions.indexOf("Export mod2d"));
    EXPECT_GE(captions.indexOf("Plot MOD2D model"), 0);

    const QString a = writeFile(home_.filePath("a.mod2d"), QByteArray::fromStdString(section(0, 2, 18, 2, 40)));
    const QString b = writeFile(home_.filePath("b.mod2d"), QByteArray::fromStdString(section(0, 10, 18, 10, 40)));
    chooseFiles(*w, {a, b}, 0);
    Mod2dPlacementDialog& dialog = w->mod2dPlacementDialog();
    QStringList shownCaptions, shownX1;
    auto accept = [&] {
        shownCaptions << dialog.windowTitle();
        shownX1 << dialog.Edit3->text();
        EXPECT_TRUE(dialog.CheckBox1->isChecked());
        EXPECT_FALSE(dialog.CheckBox2->isChecked());
        dialog.CheckBox2->setChecked(true);
        dialog.Buttons->button(QDialogButtonBox::Ok)->click();
    };
    WindowDriver driver([&] { return dialog.isVisible(); }, {accept, accept});
    w->findChild<QAction*>("Importmod2d1")->trigger();
    EXPECT_EQ(driver.done(), 2u);
    EXPECT_TRUE(lastMultiple);
    EXPECT_EQ(lastFilters, QStringList{"MOD2D files (*.mod2d)"});
    EXPECT_EQ(shownCaptions, (QStringList{"Set line a.mod2d", "Set line b.mod2d"}));
    EXPECT_EQ(shownX1, (QStringList{"18", "18"}));
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    // Both sections hold 40: the interpolated model is 40 everywhere.
    for (const auto& row : m.ParamModel[0])
        for (const auto& column : row)
            for (double v : column) ASSERT_NEAR(v, 40.0, 40.0 * 1e-6);
    expectSectionShowsModel(*w);
    EXPECT_TRUE(w->appState().form.ProjectChanged);

    // Cancel imports nothing from the file: with one file, nothing at all.
    const arararofdoubleM before = m.ParamModel[0];
    chooseFiles(*w, {a}, 0);
    WindowDriver cancel([&] { return dialog.isVisible(); },
                        {[&] { dialog.Buttons->button(QDialogButtonBox::Cancel)->click(); }});
    w->findChild<QAction*>("Importmod2d1")->trigger();
    EXPECT_EQ(cancel.done(), 1u);
    EXPECT_EQ(m.ParamModel[0], before);

    // A field that does not read keeps OK off.
    dialog.setPlacement("c.mod2d", Mod2dPlacement{{{0, 0}, {1, 1}}, true, false});
    EXPECT_TRUE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
    dialog.Edit2->setText("north");
    EXPECT_FALSE(dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled());
}

TEST_F(ModelImportGuiTest, BuildInMod3dCopiesAFittingModelInterpolatesOtherwiseAndReadsXyzv) {
    auto w = opened();
    AppState& s = w->appState();
    ModelState& m = s.model;
    // The model written with other values, read back as it stands when the user says Yes.
    ModelState other = m;
    other.ParamModel[0] = filledLike(m.ParamModel[0], 1.0);
    other.ParamModel[0][1][2][3] = 77.0;
    const QString file = writeFile(home_.filePath("same.mod3d"), QByteArray::fromStdString(Mod3dText(other, s.mesh)));
    chooseFiles(*w, {file}, 0);
    prompts_.answers = {UserPrompts::Answer::Yes};
    w->findChild<QAction*>("Importmod3d1")->trigger();
    EXPECT_EQ(lastFilters, (QStringList{"MOD3D model files (*.mod3d)", "MOD3D mesh&mod files (*.mod3d)",
                                        "XYZV model files (*)"}));
    EXPECT_EQ(prompts_.questions, QStringList{"Dimensions fits, buid in as is?"});
    EXPECT_EQ(m.ParamModel[0], other.ParamModel[0]);
    expectSectionShowsModel(*w);

    // No: interpolated, so the single high cell spreads and no cell keeps 77 exactly.
    prompts_.answers = {UserPrompts::Answer::No};
    w->findChild<QAction*>("Importmod3d1")->trigger();
    EXPECT_NE(m.ParamModel[0][1][2][3], 77.0);
    EXPECT_GT(m.ParamModel[0][1][2][3], 1.0);
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

    // XYZV: five points are too few; eight of one value give that value everywhere.
    const QString few = writeFile(home_.filePath("few.txt"), "x y z v\n0 0 1 5\n1 0 1 5\n2 0 1 5\n3 0 1 5\n4 0 1 5\n");
    chooseFiles(*w, {few}, 2);
    const arararofdoubleM kept = m.ParamModel[0];
    // Still the colour ranges are recomputed and the plane reloaded from the model: a range set
    // by hand and a cell changed on the section only are both gone, and the model keeps its cells.
    ModelState expected = m;
    AutoColorRangeAll(expected);
    m.ParamRange[0] = {3.0, 4.0};
    ASSERT_FALSE(w->ModelSection2d().data().Layers.empty());
    w->ModelSection2d().data().Layers[0][0][0] = 12345.0;
    s.form.ProjectChanged = false;
    w->findChild<QAction*>("Importmod3d1")->trigger();
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].contains("too few points")) << prompts_.messages[0].toStdString();
    EXPECT_EQ(m.ParamModel[0], kept);
    EXPECT_EQ(m.ParamRange[0].re, expected.ParamRange[0].re);
    EXPECT_EQ(m.ParamRange[0].im, expected.ParamRange[0].im);
    expectSectionShowsModel(*w);
    EXPECT_FALSE(s.form.ProjectChanged) << "nothing was imported";
    QByteArray list;
    for (int n = 0; n < 8; ++n) list += QByteArray::number(2.5 * n) + " " + QByteArray::number(n) + " 2 250\n";
    chooseFiles(*w, {writeFile(home_.filePath("list.txt"), list)}, 2);
    w->findChild<QAction*>("Importmod3d1")->trigger();
    for (const auto& row : m.ParamModel[0])
        for (const auto& column : row)
            for (double v : column) ASSERT_NEAR(v, 250.0, 250.0 * 1e-6);
}

TEST_F(ModelImportGuiTest, PlotMod2dModelOpensOneWindowPerParameterUntilTheNextLoad) {
    auto w = opened();
    const QString km = writeFile(home_.filePath("km.mod2d"),
                                 "units: km\ntopoc: 0\nx_grid: \n0 0.01 0.02\nz_grid: \n0 0.005\n"
                                 "topo_grid: \n0 0 0\ntopo_shift: 0\nparamnumb: 2\nparamname 1 : rho\n"
                                 "islog 1 : yes\nminmaxCS 1 : 10 1000\nparamname 2 : eta\nminmaxCS 2 : 0 20\n"
                                 "paramvalues 1 : \n30\n300\nparamvalues 2 : \n1\n2\n");
    chooseFiles(*w, {km}, 0);
    w->findChild<QAction*>("Load2Dmodel1")->trigger();
    EXPECT_EQ(lastFilters, QStringList{"Import model (*.mod2d *.lay)"});
    QList<QPointer<TImpform>> forms;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TImpform*>(top)) forms << f;
    ASSERT_EQ(forms.size(), 2);
    for (const QPointer<TImpform>& f : forms) {
        EXPECT_TRUE(f->isVisible());
        EXPECT_FALSE(f->isModal());
        EXPECT_EQ(f->windowTitle(), "km.mod2d");
        const ModelSectionData& d = f->TModelSection2d1->data();
        EXPECT_NEAR(d.Nodes[2][1].re, 20.0, 1e-9) << "km shown in metres";
        EXPECT_NEAR(d.Nodes[2][1].im, 5.0, 1e-9);
    }

    const QString lay = writeFile(home_.filePath("three.lay"), "tarsoke\n-\nm\n1\n0 0 20 0\nb\n0 20\n0 0\n"
                                                               "rho 100 100\nlock\neta 4 4\nlock\nvel 1500 1500\nlock\n");
    chooseFiles(*w, {lay}, 0);
    w->findChild<QAction*>("Load2Dmodel1")->trigger();
    QList<QPointer<TImpform>> layeredForms;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TImpform*>(top); f && f->TModelSection2d1->data().LayeredMode) layeredForms << f;
    forms << layeredForms;
    ASSERT_EQ(layeredForms.size(), 3);
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    // Guards against the windows of one file opening on top of each other: cascaded, every title
    // bar stays in sight, and every window inside the screen.
    const int titleBar = layeredForms[0]->style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const QRect screen = layeredForms[0]->screen()->availableGeometry();
    for (int a = 0; a < layeredForms.size(); ++a) {
        const QRect ra = layeredForms[a]->frameGeometry();
        EXPECT_TRUE(screen.contains(ra)) << a;
        for (int b = a + 1; b < layeredForms.size(); ++b) {
            const QRect rb = layeredForms[b]->frameGeometry();
            EXPECT_GE(std::abs(ra.top() - rb.top()), titleBar) << a << " and " << b;
            EXPECT_NE(ra.left(), rb.left()) << a << " and " << b;
        }
    }

    // Loading data frees them all.
    w->ResetProjectViews();
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::all_of(forms.begin(), forms.end(), [](auto& f) { return f.isNull(); }); },
                                kHangLimitMs));
}

TEST_F(ModelImportGuiTest, SmoothRasterRestoresTheModelUnlessApplied) {
    auto w = opened();
    ModelState& m = w->appState().model;
    m.ParamModel[0][2][2][2] = 1000.0; // a spike in the shown parameter, shown without a store-back
    m.CurParam = -1;
    w->ShowParamPlane(0);
    const arararofdoubleM before = m.ParamModel[0];
    const ararofdoubleM sectionBefore = w->ModelSection2d().data().Layers[0];
    QAction* item = w->frm3dset().pm1->findChild<QAction*>("Smoothraster1");
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(item->isEnabled());
    Tsmoothfrm& f = w->smoothfrm();
    bool changedWhileOpen = false;
    WindowDriver tryAndClose([&] { return f.isVisible(); }, {[&] {
                                 EXPECT_EQ(f.windowTitle(), "Smooth/raster model");
                                 EXPECT_EQ(m.ParamModel[0], before) << "opening computes nothing";
                                 f.SpinEdit1->setValue(2);
                                 f.ComboBox1->setCurrentIndex(1);
                                 f.SpinEdit1->setValue(3);
                                 changedWhileOpen = m.ParamModel[0] != before;
                                 f.reject();
                             }});
    item->trigger();
    EXPECT_TRUE(changedWhileOpen);
    EXPECT_EQ(m.ParamModel[0], before);
    EXPECT_EQ(w->ModelSection2d().data().Layers[0], sectionBefore);

    WindowDriver apply([&] { return f.isVisible(); }, {[&] {
                           f.SpinEdit1->setValue(1);
                           f.Button1->click();
                       }});
    item->trigger();
    EXPECT_NE(m.ParamModel[0], before);
    EXPECT_LT(m.ParamModel[0][2][2][2], 1000.0);
    expectSectionShowsModel(*w);
}

std::string w2dLine() {
    std::string t = "c1 c2 p1 p2 res\n";
    for (int a = 0; a <= 30; a += 5)
        for (int n = 1; n <= 3 && a + 10 + 5 * n <= 50; ++n)
            t += std::to_string(a) + " " + std::to_string(a + 5) + " " + std::to_string(a + 5 + 5 * n) + " " +
                 std::to_string(a + 10 + 5 * n) + " " + std::to_string(1.0 / (n * n)) + "\n";
    return t;
}

// Guards against a preview that scales each axis on its own (a line running north then shows an x
// axis of a few 1e-15 m and looks diagonal): one metre is as long across as up, and the line's
// first and last electrodes are drawn where their coordinates lie.
void expectPlanScale(const Tfrm2dlines& preview, const arofcomplexM& points) {
    ASSERT_GE(points.size(), 2u);
    const QCPAxis* x = preview.Chart1->xAxis;
    const QCPAxis* y = preview.Chart1->yAxis;
    const double perPixelX = x->range().size() / x->axisRect()->width();
    const double perPixelY = y->range().size() / y->axisRect()->height();
    EXPECT_NEAR(perPixelX / perPixelY, 1.0, 0.02) << x->range().lower << ".." << x->range().upper;
    for (const complex& p : {points.front(), points.back()}) {
        EXPECT_TRUE(x->range().contains(p.re) && y->range().contains(p.im)) << p.re << " " << p.im;
        EXPECT_TRUE(x->axisRect()->rect().contains(QPoint(static_cast<int>(x->coordToPixel(p.re)),
                                                          static_cast<int>(y->coordToPixel(p.im)))));
    }
    const complex d{points.back().re - points.front().re, points.back().im - points.front().im};
    const double dxPixels = x->coordToPixel(points.back().re) - x->coordToPixel(points.front().re);
    const double dyPixels = y->coordToPixel(points.back().im) - y->coordToPixel(points.front().im);
    // The direction on screen is the direction on the ground (pixel rows run down).
    EXPECT_NEAR(std::atan2(-dyPixels, dxPixels), std::atan2(d.im, d.re), 0.02);
}

TEST_F(ModelImportGuiTest, CollectFrom2DPlacesElectrodesWhereTheConverterPreviewsThem) {
    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    Tlineto3d& c = w->lineto3d();
    arofcomplexM previewed;
    QStringList lengths, angles;
    auto place = [&](const char* x1, const char* y1, bool angle) {
        return [&, x1, y1, angle] {
            EXPECT_EQ(c.Edit1->text(), "0");
            EXPECT_EQ(c.Edit2->text(), "50");
            c.Edit3->setText(x1);
            c.Edit4->setText(y1);
            c.Edit5->setText("0");
            c.Edit6->setText("50");
            lengths << c.Label7->text();
            angles << c.Edit7->text();
            if (angle) {
                c.CheckBox2->setChecked(true);
                c.Edit7->setText("0");
                c.Edit8->setText("5");
            }
            // Line1 = Line2 cannot place the line: OK goes off with the reason, and comes back.
            c.Edit2->setText("0");
            EXPECT_FALSE(c.BitBtn1->isEnabled());
            EXPECT_FALSE(c.Reason->text().isEmpty());
            c.Edit2->setText("50");
            EXPECT_TRUE(c.BitBtn1->isEnabled());
            EXPECT_TRUE(w->frm2dlines()->isVisible());
            EXPECT_EQ(w->frm2dlines()->Series2->count(), static_cast<int>(c.previewPoints().size()));
            expectPlanScale(*w->frm2dlines(), c.previewPoints());
            previewed.insert(previewed.end(), c.previewPoints().begin(), c.previewPoints().end());
            c.BitBtn1->click();
        };
    };
    // The first line runs north from (0, 0); the second, given by angle 0 from (7, 20), is snapped
    // to 5 m steps from the first line's start: it starts at (5, 20).
    collectFrom2D(*w, w2dLine(), {place("0", "0", false), place("7", "20", true)});
    if (HasFatalFailure()) return;
    EXPECT_EQ(lengths, (QStringList{"L= 50m", "L= 30.8m"}));
    EXPECT_EQ(angles, (QStringList{"90", "103.1"}));
    // The preview kept both lines: the points of "Survey layout" are the imported electrodes.
    const Tfrm2dlines& layout = *w->frm2dlines();
    ASSERT_EQ(layout.Series1->count(), static_cast<int>(previewed.size()));
    EXPECT_EQ(previewed.size(), 22u);
    const aelc& electrodes = w->appState().survey.Electrodes;
    ASSERT_EQ(electrodes.size(), previewed.size());
    for (const complex& p : previewed) {
        const bool found = std::any_of(electrodes.begin(), electrodes.end(), [&](const elec& e) {
            return std::fabs(e.x - p.re) < 1e-9 && std::fabs(e.y - p.im) < 1e-9;
        });
        EXPECT_TRUE(found) << p.re << " " << p.im;
    }
    EXPECT_TRUE(std::any_of(previewed.begin(), previewed.end(), [](const complex& p) { return p.re == 5.0 && p.im == 20.0; }));
}

// "A=" refuses what is no direction while the angle box is checked: OK stays off with the reason in
// words, the preview shows no line where it would not go, and a close by the title bar leaves the
// line at its own coordinates with the reason said. (Once "abc" placed the line along X2, Y2
// without a word.)
TEST_F(ModelImportGuiTest, ConverterRefusesAnAngleThatIsNoDirection) {
    auto w = makeWindow();
    w->resize(1400, 1000);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    Tlineto3d& c = w->lineto3d();
    auto clickOn = [](QWidget* widget, QPoint at = {}) {
        QTest::mouseMove(widget, at);
        QTest::mouseClick(widget, Qt::LeftButton, {}, at);
    };
    const std::vector<QString> bad = {"1e308", "361", "abc", "", "nan", "inf"};
    QStringList reasons;
    std::vector<int> stayedOpen, okEnabled, previewed;
    auto endPoints = [&](const char* x) {
        c.Edit3->setText(x);
        c.Edit4->setText("0");
        c.Edit5->setText(x);
        c.Edit6->setText("50");
    };
    // The first line runs north from (0, 0); the second is typed to run north from (100, 0).
    auto first = [&] {
        endPoints("0");
        c.BitBtn1->click();
    };
    auto second = [&] {
        endPoints("100");
        // On its square: the box has no caption to take a click beside it.
        clickOn(c.CheckBox2, QPoint(c.CheckBox2->height() / 2, c.CheckBox2->height() / 2));
        EXPECT_TRUE(c.Edit7->isEnabled());
        for (const QString& text : bad) {
            clickOn(c.Edit7);
            QTest::keyClick(c.Edit7, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(c.Edit7, Qt::Key_Backspace);
            QTest::keyClicks(c.Edit7, text);
            clickOn(c.BitBtn1);
            stayedOpen.push_back(c.isVisible());
            okEnabled.push_back(c.BitBtn1->isEnabled());
            reasons << c.Reason->text();
            previewed.push_back(w->frm2dlines()->Series2->count());
        }
        c.close(); // the title bar's close
    };
    collectFrom2D(*w, w2dLine(), {first, second});
    if (HasFatalFailure()) return;
    ASSERT_EQ(reasons.size(), static_cast<qsizetype>(bad.size()));
    for (std::size_t i = 0; i < bad.size(); ++i) {
        SCOPED_TRACE(bad[i].toStdString());
        EXPECT_EQ(reasons[i], "\"A=\" takes a direction in degrees from -360 to 360; \"" + bad[i] + "\" is not one");
        EXPECT_TRUE(stayedOpen[i]);
        EXPECT_FALSE(okEnabled[i]);
        EXPECT_EQ(previewed[i], 0) << "no line shown where it would not go";
    }
    EXPECT_EQ(prompts_.messages, QStringList{"The line b.w2d keeps its own coordinates: \"A=\" takes a direction in "
                                             "degrees from -360 to 360; \"inf\" is not one."});
    // The first line stands north along x = 0, the second at its own coordinates along y = 0:
    // nothing went to x = 100.
    const aelc& electrodes = w->appState().survey.Electrodes;
    ASSERT_FALSE(electrodes.empty());
    for (const elec& e : electrodes) EXPECT_TRUE(e.x == 0.0 || e.y == 0.0) << e.x << " " << e.y;
    EXPECT_TRUE(std::any_of(electrodes.begin(), electrodes.end(), [](const elec& e) { return e.x == 50.0; }))
        << "the second line's own end";
}

} // namespace
} // namespace qv::test

// The new mesh from a ".mod3d" with the real engine after it.
namespace qv {
namespace {

class NewMeshGuiTest : public test::CalculationTest {};

TEST_F(NewMeshGuiTest, ImportWithNewMeshShowsTheFileInTheConstructorAndAForwardJobRuns) {
    auto w = openedOn(QV_REAL_ENGINE);
    ASSERT_NE(w, nullptr);
    AppState& s = w->appState();

    // 4 x 3 x 5 nodes over the example's electrodes (x 0..18, y 0..14), a gentle slope.
    std::string t = "units: m\ntopoc: 0.5\nxyt_grid: 4 3 5\n";
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 3; ++j)
            t += std::to_string(-3 + 8 * i) + " " + std::to_string(-3 + 10 * j) + " " + std::to_string(-0.1 * i) + " ";
        t += "\n";
    }
    t += "z_grid: \n0 1 3 6 10\nparamnumb: 1\nparamname 1 : rho\nislog 1 : yes\nparamvalues 1 : \n";
    for (int c = 0; c < 6; ++c) t += "100 100 100 100\n";
    QFile f(home_.filePath("mesh.mod3d"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(t));
    f.close();
    w->modelOpenDialog = [&](const QString&, const QStringList&, bool, int& filter) {
        filter = 1;
        return QStringList{f.fileName()};
    };
    w->findChild<QAction*>("Importmod3d1")->trigger();
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(w->mshfrm()->findChild<QSpinBox*>("SpinEdit5")->value(), 4);
    EXPECT_EQ(w->mshfrm()->findChild<QLineEdit*>("Edit7")->text(), "1");
    EXPECT_EQ(w->mshfrm()->findChild<QLineEdit*>("Edit9")->text(), "0.50");
    ASSERT_EQ(s.model.ModelNodes.size(), 4u);
    EXPECT_EQ(s.model.ModelNodes[0][0].size(), 5u);
    EXPECT_EQ(s.mesh.ExtendedMeshNodes.size(), 4u + 2 * static_cast<std::size_t>(s.mesh.XYPaddingCount));
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1);
    EXPECT_EQ(s.model.ParamModel[0][0][0], (arofdoubleM{100, 100, 100, 100}));

    // "Calculates forward problem" on the new mesh: a value for every datum.
    clickTool(*w, "SpeedButton6");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    for (const source& src : s.survey.Sources)
        for (const datrec& d : src.data) ASSERT_FALSE(isNoValue(d.calcRes));
    EXPECT_TRUE(s.project.ForwardDone);
}

} // namespace
} // namespace qv
