// Guards the "Mesh constructor" window: every control at its default and in its range, edits
// reaching the constructor's settings, the rebuild and "Apply and close" buttons driving the mesh
// generation, number boxes whose text a build cannot use, the close refused until the mesh was
// applied once, a node count typed by hand kept by the rebuild, the XYZ view's electrodes at their
// depths, ranges taken by mouse at the view's scale, and the offer of a coarser mesh when a
// rebuild would exceed the node limit.
#include "meshui/ui/mesh_constructor_window.h"

#include "charts/ui/chart_image_item.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/projection_chart.h"
#include "common/no_value.h"

#include "tests/support/event_settle.h"
#include "tests/support/temp_folder.h"

#include <qcustomplot.h>

#include <QApplication>
#include <QMenu>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <vector>

namespace qv {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "meshui_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

class TmshfrmTest : public ::testing::Test {
protected:
    void gridSurvey(int nx, int ny, double step) {
        for (int i = 0; i < nx; ++i)
            for (int j = 0; j < ny; ++j) {
                datump d;
                d.u = d.x = i * step;
                d.v = d.y = j * step;
                mesh.MeshElectrodes.push_back(d);
            }
        mesh.PaddingBase = (nx - 1) * step;
        logic.BuildTriangulation();
    }
    /// A 6 x 5 grid survey of 2 m in the shown window, its mesh built once by "Rebuild" and kept in
    /// `builtGrid`, `builtNodes`; the window's messages go to `messages`.
    void gridMeshShown(QStringList& messages) {
        gridSurvey(6, 5, 2.0);
        window.showMessage = [&messages](const QString& m) { messages << m; };
        window.show();
        ASSERT_TRUE(test::waitForExposed(&window));
        QSignalSpy changed(&window, &Tmshfrm::meshChanged);
        QTest::mouseMove(child<QToolButton>("SpeedButton1"));
        QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
        ASSERT_EQ(changed.count(), 1);
        builtGrid = mesh.XYGrid;
        builtNodes = mesh.ExtendedMeshNodes;
    }
    /// Two boreholes 0.08 m apart with 12 electrodes each down to 0.24 m (negative depths in the
    /// data), in a shown window.
    void crossHoleShown() {
        for (double x : {0.0, 0.08}) {
            for (int k = 1; k <= 12; ++k) {
                elec e;
                e.x = x;
                e.depth = -0.02 * k;
                e.remote = RemoteOrdinary;
                survey.Electrodes.push_back(e);
            }
            datump d; // the mesh's list keeps one entry per plan position
            d.u = d.x = x;
            d.electrodeIndex = static_cast<std::int32_t>(survey.Electrodes.size() - 1);
            mesh.MeshElectrodes.push_back(d);
        }
        mesh.PaddingBase = 0.08;
        logic.BuildTriangulation();
        window.resize(1200, 900);
        window.show();
        ASSERT_TRUE(qv::test::waitForExposed(&window));
    }
    template <class T> T* child(const char* name) {
        T* w = window.findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    /// "Rebuilds mesh with new settings", clicked.
    void clickRebuild() {
        auto* rebuild = child<QToolButton>("SpeedButton1");
        QTest::mouseMove(rebuild);
        QTest::mouseClick(rebuild, Qt::LeftButton);
    }
    /// "Import topography" as a user reaches it: a right click on the map button opens its menu.
    void importTopographyByMenu() {
        QToolButton* map = child<QToolButton>("SpeedButton4");
        const QPoint middle = map->rect().center();
        QTest::mouseMove(map, middle);
        QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, middle, map->mapToGlobal(middle));
        QApplication::sendEvent(map, &menuEvent);
        auto* menu = child<QMenu>("PopupMenu4");
        ASSERT_TRUE(menu->isVisible());
        const QPoint item = menu->actionGeometry(menu->findChild<QAction*>("Importtopography1")).center();
        QTest::mouseMove(menu, item);
        QTest::mouseClick(menu, Qt::LeftButton, {}, item);
    }

    QApplication& app_ = app(); // before any widget
    ararofcomplexM builtGrid;
    arararoffloat3dM builtNodes;
    MeshState mesh;
    SurveyState survey;
    MeshConstructor logic{mesh, survey};
    Tmshfrm window{logic};
};

TEST_F(TmshfrmTest, OpensWithEveryControlAtItsDefault) {
    EXPECT_EQ(window.windowTitle(), QString("Mesh constructor"));
    const std::pair<const char*, const char*> combos[] = {{"ComboBox1", "Regular"}, {"ComboBox2", "Automatic"},
                                                          {"ComboBox3", "Surface"}};
    for (const auto& [name, text] : combos) EXPECT_EQ(child<QComboBox>(name)->currentText(), QString(text)) << name;
    EXPECT_EQ(child<QComboBox>("ComboBox1")->count(), 3);
    const std::pair<const char*, bool> checks[] = {{"CheckBox1", true},  {"CheckBox2", false}, {"CheckBox3", false},
                                                   {"CheckBox4", false}, {"CheckBox5", false}, {"CheckBox6", false},
                                                   {"CheckBox7", false}, {"CheckBox8", false}, {"CheckBox9", false},
                                                   {"CheckBox10", false}};
    for (const auto& [name, on] : checks) EXPECT_EQ(child<QCheckBox>(name)->isChecked(), on) << name;
    const std::pair<const char*, const char*> edits[] = {{"Edit1", "0.0"}, {"Edit2", "90.0"}, {"Edit3", "0"},
                                                         {"Edit4", "0"},   {"Edit5", "0"},    {"Edit6", "0"},
                                                         {"Edit7", "1"},   {"Edit8", "1.1"},  {"Edit9", "1"},
                                                         {"Edit10", "0"}};
    for (const auto& [name, text] : edits) EXPECT_EQ(child<QLineEdit>(name)->text(), QString(text)) << name;
    struct Spin {
        const char* name;
        int value, lo, hi;
    };
    const Spin spins[] = {{"SpinEdit1", 2, 2, 500}, {"SpinEdit2", 2, 2, 500}, {"SpinEdit3", 1, 0, 10},
                          {"SpinEdit4", 1, 0, 10},  {"SpinEdit5", 12, 3, 500}, {"SpinEdit6", 1, 0, 5},
                          {"SpinEdit7", 0, 0, 100}, {"SpinEdit8", 1, 0, 5},   {"SpinEdit9", 90, 10, 99},
                          {"SpinEdit10", 90, 10, 99}};
    for (const Spin& s : spins) {
        QSpinBox* box = child<QSpinBox>(s.name);
        EXPECT_EQ(box->value(), s.value) << s.name;
        EXPECT_EQ(box->minimum(), s.lo) << s.name;
        EXPECT_EQ(box->maximum(), s.hi) << s.name;
    }
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    EXPECT_FALSE(child<QComboBox>("ComboBox3")->isVisible());
    EXPECT_FALSE(child<QCheckBox>("CheckBox6")->isVisible());
    EXPECT_FALSE(child<QGroupBox>("GroupBox5")->isVisible()) << "ranges only for manual division";
    EXPECT_FALSE(child<QGroupBox>("GroupBox7")->isVisible());
    EXPECT_FALSE(child<QSpinBox>("SpinEdit1")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>("Edit1")->isEnabled());
    EXPECT_TRUE(child<QGroupBox>("GroupBox6")->title().startsWith("Z - axis,  Max depth: "));

    // Switching to manual division shows the ranges and sets both counts by hand.
    child<QComboBox>("ComboBox2")->setCurrentIndex(1);
    EXPECT_TRUE(child<QGroupBox>("GroupBox5")->isVisible());
    EXPECT_TRUE(child<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_FALSE(child<QCheckBox>("CheckBox3")->isEnabled());
    EXPECT_TRUE(child<QSpinBox>("SpinEdit1")->isEnabled());
    EXPECT_EQ(logic.controls.DivideType, dividetype::Manual);
    window.hide();
}

// Moves the keyboard focus from one box to another as Qt does in an active window. Qt sends focus
// events only once the window system has made the window active, and when that happens is up to the
// window system and the machine's load; the test sends them itself, so it needs no activation.
void moveFocus(QWidget* from, QWidget* to) {
    if (from) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(from, &out);
    }
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(to, &in);
}

TEST_F(TmshfrmTest, OrthogonalAnglesFollowTheTypedOne) {
    window.show();
    child<QCheckBox>("CheckBox2")->setChecked(true);
    QLineEdit* x = child<QLineEdit>("Edit1");
    x->selectAll();
    QTest::keyClicks(x, "120");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QString("30.0"));
    EXPECT_EQ(logic.controls.AxisAngleX, "120");
    EXPECT_EQ(logic.controls.AxisAngleY, "30.0");
    x->selectAll();
    QTest::keyClicks(x, "20");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QString("110.0"));
    QTest::keyClicks(x, "0");
    EXPECT_EQ(child<QLineEdit>("Edit2")->text(), QString("110.0")) << "200 is above 180: nothing changes";
    EXPECT_EQ(logic.controls.AxisAngleX, "200");

    // The direction preview: 301 red lines while an angle box has the focus, gone when it leaves.
    x->selectAll();
    QTest::keyClicks(x, "45");
    EXPECT_EQ(window.previewLineCount(), 301);
    moveFocus(x, child<QLineEdit>("Edit7"));
    EXPECT_EQ(window.previewLineCount(), 0);
    moveFocus(child<QLineEdit>("Edit7"), child<QLineEdit>("Edit2"));
    EXPECT_EQ(window.previewLineCount(), 301) << "entering a box shows its direction";
    window.hide();
}

TEST_F(TmshfrmTest, RebuildShowsTheGridAndApplyClosesWithThePaddedMesh) {
    gridSurvey(6, 5, 2.0);
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    // Fresh field data: closing before "Apply and close" is refused.
    window.reject();
    EXPECT_TRUE(window.isVisible());

    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    ASSERT_EQ(mesh.XYGrid.size(), 13u);
    ASSERT_EQ(mesh.XYGrid[0].size(), 11u);
    EXPECT_EQ(window.electrodeSeries()->count(), 30);
    EXPECT_GT(window.Chart1->plottableCount(), 0);
    EXPECT_EQ(child<QLineEdit>("Edit5")->text(), QString("10")) << "the survey extent goes into the range boxes";

    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(mesh.NodeDepths.size(), 13u);
    EXPECT_EQ(mesh.ExtendedMeshNodes.size(), 13u + 2u * static_cast<std::size_t>(mesh.XYPaddingCount));
    EXPECT_EQ(logic.SettingsVector, logic.GetSettingsVector());

    // Once applied, the window may be closed freely.
    window.show();
    window.reject();
    EXPECT_FALSE(window.isVisible());
}

// "Rebuild" of an automatic mesh beyond the node limit asks whether to take a coarser one: Yes
// shows the coarser grid and its division counts, No the fine grid.
TEST_F(TmshfrmTest, RebuildBeyondTheNodeLimitOffersACoarserMesh) {
    gridSurvey(30, 30, 1.0);
    logic.controls.AutomaticNodeLimit = 30000;
    QStringList questions;
    bool answer = false;
    window.askYesNo = [&](const QString& q) {
        questions << q;
        return answer;
    };
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    std::size_t lines[2] = {0, 0};
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        answer = yes;
        questions.clear();
        QTest::mouseMove(child<QToolButton>("SpeedButton1"));
        QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
        ASSERT_EQ(questions.size(), 1);
        EXPECT_TRUE(questions[0].startsWith("The automatic mesh has ")) << questions[0].toStdString();
        EXPECT_TRUE(questions[0].contains("Use the coarser mesh?")) << questions[0].toStdString();
        lines[yes] = mesh.XYGrid.size();
        // Two border lines around the inner lines, whose divisions the count boxes show.
        EXPECT_EQ(child<QSpinBox>("SpinEdit1")->value(), static_cast<int>(mesh.XYGrid.size()) - 3);
        EXPECT_EQ(child<QSpinBox>("SpinEdit2")->value(), static_cast<int>(mesh.XYGrid[0].size()) - 3);
        const auto& n = mesh.ExtendedMeshNodes;
        EXPECT_EQ(n.size() * n[0].size() * n[0][0].size() <= 30000u, yes);
    }
    EXPECT_LT(lines[1], lines[0]);
}

// A number box whose text does not read, or a start height or increment of zero or below,
// refuses "Rebuild" and "Apply and close" with a message naming the box; the mesh stays as it
// was and the window stays open. (Once "abc" as start height built levels up to 2.6e9 m, "0" gave
// all-zero levels and "-1" levels that went up and down.)
TEST_F(TmshfrmTest, NumberBoxesWithBadTextRefuseRebuildAndApply) {
    QStringList messages;
    gridMeshShown(messages);
    if (HasFatalFailure()) return;
    QSignalSpy changed(&window, &Tmshfrm::meshChanged);

    const struct {
        const char* box;
        const char* text;
        const char* named;
    } cases[] = {{"Edit7", "abc", "\"Start height\""}, {"Edit7", "0", "\"Start height\""},
                 {"Edit7", "-1", "\"Start height\""},  {"Edit8", "", "\"Increment\""},
                 {"Edit8", "-0.5", "\"Increment\""},   {"Edit9", "x", "\"Topo coeff\""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " " + c.text);
        QLineEdit* box = child<QLineEdit>(c.box);
        const QString old = box->text();
        box->setFocus();
        box->selectAll();
        if (*c.text)
            QTest::keyClicks(box, c.text);
        else
            QTest::keyClick(box, Qt::Key_Delete);
        for (const char* button : {"SpeedButton1", "Button1"}) {
            messages.clear();
            if (QString(button) == "Button1")
                QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
            else
                QTest::mouseClick(child<QToolButton>(button), Qt::LeftButton);
            ASSERT_EQ(messages.size(), 1) << button;
            EXPECT_TRUE(messages[0].contains(c.named)) << messages[0].toStdString();
            EXPECT_TRUE(window.isVisible()) << button;
            EXPECT_EQ(mesh.XYGrid, builtGrid) << button;
            EXPECT_EQ(mesh.ExtendedMeshNodes, builtNodes) << button;
            EXPECT_TRUE(mesh.NodeDepths.empty()) << button;
        }
        box->selectAll();
        QTest::keyClicks(box, old);
    }
    EXPECT_EQ(changed.count(), 0) << "a refused command changes no mesh";
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(changed.count(), 1);
}

/// Clicks `w` at its centre with the left button, the mouse moved there first.
void clickOn(QWidget* w, QPoint at = {}) {
    if (at.isNull()) at = w->rect().center();
    QTest::mouseMove(w, at);
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
}
/// Clicks a check box on its box: a wide one's centre lies beyond its caption, where it takes no click.
void clickCheck(QCheckBox* box) { clickOn(box, QPoint(box->height() / 2, box->height() / 2)); }

// "Start height" refuses what is no usable first row as it is typed and at "Apply and close": the
// Z caption says what the box takes instead of a depth, the message names the box, and the mesh,
// the window and its panel stay as they were. (Once "abc" showed "Max depth: 2064445532.4", the
// depth of rows 123456789 m thick, until "Apply" refused it, and 1e308 was taken.)
TEST_F(TmshfrmTest, StartHeightRefusesWhatIsNoUsableHeight) {
    QStringList messages;
    gridMeshShown(messages);
    if (HasFatalFailure()) return;
    QSignalSpy changed(&window, &Tmshfrm::meshChanged);
    QGroupBox* z = child<QGroupBox>("GroupBox6");
    const QString depth = z->title();
    ASSERT_TRUE(depth.startsWith("Z - axis,  Max depth: "));
    const QSize size = window.size();
    const int panel = z->width();
    QLineEdit* box = child<QLineEdit>("Edit7");
    const QString rule = "\"Start height\" takes a number of metres above 0 and at most 100000 (100 km)";
    for (const char* text : {"1e308", "100001", "abc", "", "-1", "0", "nan", "inf"}) {
        SCOPED_TRACE(text);
        clickOn(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, text);
        EXPECT_EQ(z->title().toStdString(), "Start height: above 0, to 100 km");
        messages.clear();
        clickOn(child<QPushButton>("Button1"));
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0].toStdString(), (rule + "; \"" + text + "\" is not one").toStdString());
        EXPECT_TRUE(window.isVisible());
        EXPECT_EQ(mesh.XYGrid, builtGrid);
        EXPECT_EQ(mesh.ExtendedMeshNodes, builtNodes);
        EXPECT_TRUE(mesh.NodeDepths.empty());
        EXPECT_EQ(window.size(), size);
        EXPECT_EQ(z->width(), panel);
    }
    EXPECT_EQ(changed.count(), 0) << "a refused command changes no mesh";
    clickOn(box);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box, "1");
    EXPECT_EQ(z->title().toStdString(), depth.toStdString()) << "the depth comes back with the height";
}

// Two boreholes 0.08 m apart with 12 electrodes each down to 0.24 m (negative depths in the data):
// a Y node count ticked and typed by hand survives "Rebuild" in Automatic mode (it went back to 2,
// and a typed number reverted), and the XYZ view shows all 24 electrodes down the holes, not the
// two plan positions at the top face.
TEST_F(TmshfrmTest, CrossHoleKeepsATypedYCountAndShowsTheElectrodesDownTheHoles) {
    crossHoleShown();

    clickCheck(child<QCheckBox>("CheckBox4"));
    QSpinBox* count = child<QSpinBox>("SpinEdit2");
    ASSERT_TRUE(count->isEnabled());
    clickOn(count);
    count->selectAll();
    QTest::keyClicks(count, "6");
    EXPECT_EQ(logic.controls.DivisionsY, 6) << "the typed number is taken";
    clickOn(child<QToolButton>("SpeedButton1"));
    EXPECT_EQ(count->value(), 6);
    EXPECT_EQ(logic.controls.DivisionsY, 6);
    ASSERT_FALSE(mesh.XYGrid.empty());
    std::set<long> ys;
    for (const complex& p : mesh.XYGrid[0]) ys.insert(std::lround(p.im * 1e6));
    EXPECT_GE(ys.size(), 13u) << "six divisions across the holes' plane, each split by the extra division";

    QTabWidget* tabs = window.findChild<QTabWidget*>();
    clickOn(tabs->tabBar(), tabs->tabBar()->tabRect(tabs->indexOf(window.xyzView())).center());
    ASSERT_EQ(tabs->currentWidget(), window.xyzView());
    std::multiset<std::pair<long, long>> drawn, wanted;
    for (const ProjectionChart::Point& p : window.xyzView()->points())
        drawn.insert({std::lround(p.x * 100), std::lround(p.depth * 100)});
    for (long x : {0L, 8L})
        for (long k = 1; k <= 12; ++k) wanted.insert({x, 2 * k});
    EXPECT_EQ(drawn, wanted) << "(x, depth) in cm";
    window.hide();
}

// Ranges taken by an Alt-click in the XY view keep the digits the view's scale shows: on the
// borehole pair a few centimetres apart they once came out as whole metres, "0".
TEST_F(TmshfrmTest, RangeByMouseKeepsTheDigitsOfTheViewsScale) {
    crossHoleShown();
    clickOn(child<QToolButton>("SpeedButton1"));
    child<QComboBox>("ComboBox2")->setCurrentIndex(1); // "Manual"
    ASSERT_TRUE(qv::test::settlePostedEvents());        // the ranges group laid out where it shows
    clickCheck(child<QCheckBox>("CheckBox8"));
    ASSERT_TRUE(logic.controls.OwnAxisRanges);
    QLineEdit* xMin = child<QLineEdit>("Edit3");
    clickOn(xMin);
    moveFocus(nullptr, xMin); // the window system may not have made the window active
    QCustomPlot* chart = window.Chart1;
    const QPoint at(static_cast<int>(chart->xAxis->coordToPixel(0.05)),
                    static_cast<int>(chart->yAxis->coordToPixel(0.01)));
    QTest::mouseMove(chart, at);
    QTest::mouseClick(chart, Qt::LeftButton, Qt::AltModifier, at);
    const double shown = std::max(chart->xAxis->range().size(), chart->yAxis->range().size());
    ASSERT_LT(shown, 1.0);
    EXPECT_NEAR(xMin->text().toDouble(), chart->xAxis->pixelToCoord(at.x()), shown / 500)
        << xMin->text().toStdString();
    QLineEdit* yMin = child<QLineEdit>("Edit4");
    EXPECT_NEAR(yMin->text().toDouble(), chart->yAxis->pixelToCoord(at.y()), shown / 500)
        << yMin->text().toStdString();
    window.hide();
}

TEST_F(TmshfrmTest, NodeCountByStepAsksOnlyForCountsSetByHand) {
    int asked = 0;
    window.askText = [&asked](const QString& title, const QString&) -> std::optional<QString> {
        ++asked;
        EXPECT_EQ(title, QString("Set X axis step, m"));
        return QString("0.25");
    };
    logic.controls.RangeMinX = "0";
    logic.controls.RangeMaxX = "100";
    window.askStep(0);
    EXPECT_EQ(asked, 0);
    logic.controls.OwnDivisionsX = true;
    window.askStep(0);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(child<QSpinBox>("SpinEdit1")->value(), 300);
}

/// The picture's colour at a pixel as (red, green, blue).
QColor pictureColor(const QImage& picture, int x, int y) { return picture.pixelColor(x, y); }

std::string writeTopographyFile(const test::TempFolder& folder, const std::string& name, const std::string& text) {
    const std::string path = folder.file(name);
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The topography commands of `PopupMenu4` and the map of `SpeedButton4`, on a 6 x 5 electrode
// grid 2 m apart: nothing without an XY grid; a file imported through the menu; the map's
// picture (a slope: red at the lowest ground, blue at the highest; flat: white), its points and
// corners; the padded 3-D mesh and the applied node depths following the topography; removal
// switching the map off and flattening the ground.
TEST_F(TmshfrmTest, TopographyImportMapRebuildAndRemove) {
    gridSurvey(6, 5, 2.0);
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    QStringList messages;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    auto* menu = child<QMenu>("PopupMenu4");
    auto action = [menu](const char* name) { return menu->findChild<QAction*>(name); };
    ASSERT_NE(action("Importtopography1"), nullptr);
    EXPECT_EQ(action("Bingtopography1")->text(), QString("Bing topography"));

    // A ground rising 1 m per metre eastwards, 100 m high at x = 0, over more than the survey.
    std::string text;
    for (int i = -2; i <= 14; i += 2)
        for (int j = -2; j <= 12; j += 2) text += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(100 + i) + "\n";
    const test::TempFolder folder;
    const std::string file = writeTopographyFile(folder, "topo.txt", text);
    int chosen = 0;
    window.chooseTopoFile = [&] { ++chosen; return QString::fromStdString(file); };

    // No XY grid yet: the button and the menu do nothing.
    QTest::mouseClick(child<QToolButton>("SpeedButton4"), Qt::LeftButton);
    EXPECT_FALSE(window.topoMapOn());
    action("Importtopography1")->trigger();
    EXPECT_EQ(chosen, 0);

    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    ASSERT_FALSE(mesh.XYGrid.empty());
    action("Importtopography1")->trigger();
    ASSERT_EQ(mesh.TopoPoints.size(), 9u * 8u);
    EXPECT_EQ(mesh.TopoPoints[0].z, -98.0);

    QTest::mouseClick(child<QToolButton>("SpeedButton4"), Qt::LeftButton);
    ASSERT_TRUE(window.topoMapOn());
    EXPECT_TRUE(window.TopoImageTool->visible());
    EXPECT_TRUE(window.Series3->visible());
    EXPECT_EQ(window.Series3->dataCount(), 72);
    EXPECT_EQ(window.lnsrsSeries4->dataCount(), 2);
    const QImage& picture = window.TopoImageTool->bitmap;
    ASSERT_FALSE(picture.isNull()) << "no OpenGL picture";
    EXPECT_EQ(picture.size(), window.TopoImageTool->pixelRect().size());
    const int w = picture.width(), h = picture.height();
    const QColor west = pictureColor(picture, 1, h / 2), east = pictureColor(picture, w - 2, h / 2);
    const QColor middle = pictureColor(picture, w / 2, h / 2);
    EXPECT_GT(west.red(), 240);
    EXPECT_LT(west.blue(), 40) << "the lowest ground is red";
    EXPECT_GT(east.blue(), 240);
    EXPECT_LT(east.red(), 40) << "the highest ground is blue";
    EXPECT_GT(middle.red(), 200);
    EXPECT_GT(middle.blue(), 200);

    // Rebuild and apply: the mesh hangs below the imported ground (unsmoothed: the smoothing passes
    // average over the unevenly spaced node lines).
    child<QSpinBox>("SpinEdit6")->setValue(0);
    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    EXPECT_TRUE(window.topoMapOn()) << "the map stays on over a rebuild";
    QTest::mouseClick(child<QPushButton>("Button1"), Qt::LeftButton);
    ASSERT_EQ(mesh.NodeDepths.size(), mesh.XYGrid.size());
    for (std::size_t i = 0; i < mesh.XYGrid.size(); ++i)
        for (std::size_t j = 0; j < mesh.XYGrid[i].size(); ++j)
            EXPECT_NEAR(mesh.NodeDepths[i][j][0], -(100.0 + mesh.XYGrid[i][j].re), 1e-9) << i << "," << j;
    const auto& top = mesh.ExtendedMeshNodes;
    const std::size_t p = static_cast<std::size_t>(mesh.XYPaddingCount);
    EXPECT_NEAR(top[p][p][0].z, -(100.0 + top[p][p][0].x), 1e-6);

    // Remove: no points, the map off, a flat ground.
    window.show();
    window.SetTopoMap(true);
    action("Removetopography1")->trigger();
    EXPECT_TRUE(mesh.TopoPoints.empty());
    EXPECT_FALSE(window.topoMapOn());
    EXPECT_FALSE(window.TopoImageTool->visible());
    for (const datump& e : mesh.MeshElectrodes) EXPECT_EQ(e.z, 0.0);
    EXPECT_NEAR(top[p][p][0].z, 0.0, 1e-9);
    window.SetTopoMap(true);
    const QImage& flat = window.TopoImageTool->bitmap;
    ASSERT_FALSE(flat.isNull());
    for (const QPoint at : {QPoint(1, 1), QPoint(flat.width() / 2, flat.height() / 2), QPoint(flat.width() - 2, flat.height() - 2)}) {
        const QColor c = flat.pixelColor(at);
        EXPECT_GE(std::min({c.red(), c.green(), c.blue()}), 253) << "flat ground is white";
    }
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
    window.accept();
}

// "Import topography", opened by the right button on the map button, of a GPS track along the
// survey line (a point every 0.5 m of x on y = 2 x + 1, the shared reproducer's pattern, over more
// than the survey) brings the track's profile into the mesh: after "Topo smoothness" 0, Rebuild and
// "Apply and close" every surface node has the track's height at its foot on the line (the end's
// height past an end), as the profile the track was made from gives it.
// Fault guarded: points on one line gave no triangle, and every node took the inverse-distance
// mean of the whole track.
TEST_F(TmshfrmTest, TopographyAlongTheSurveyLineReachesTheMesh) {
    const double root5 = std::sqrt(5.0);
    for (int k = 0; k < 24; ++k) { // electrodes 2 m apart along the line
        datump d;
        d.u = d.x = 10.0 + 2.0 * k / root5;
        d.v = d.y = 2.0 * d.x + 1.0;
        mesh.MeshElectrodes.push_back(d);
    }
    mesh.PaddingBase = 46.0;
    logic.BuildTriangulation();
    QStringList messages;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    window.askYesNo = [](const QString&) { return false; };
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    auto* rebuild = child<QToolButton>("SpeedButton1");
    QTest::mouseMove(rebuild);
    QTest::mouseClick(rebuild, Qt::LeftButton);
    ASSERT_FALSE(mesh.XYGrid.empty());

    // The track's elevation s metres along it from (0, 1): up 0.1 m a metre to x = 40, then down 0.2.
    const double bend = 40.0 * root5, length = 80.0 * root5;
    const auto elevation = [&](double s) {
        s = std::clamp(s, 0.0, length);
        return 50.0 + 0.1 * std::min(s, bend) - 0.2 * std::max(0.0, s - bend);
    };
    std::string text;
    for (int k = 0; k <= 160; ++k) {
        char line[96];
        std::snprintf(line, sizeof line, "%.1f %.1f %.17g\n", 0.5 * k, 1.0 + k, elevation(0.5 * k * root5));
        text += line;
    }
    const test::TempFolder folder;
    const std::string file = writeTopographyFile(folder, "track.txt", text);
    window.chooseTopoFile = [&] { return QString::fromStdString(file); };

    importTopographyByMenu();
    ASSERT_EQ(mesh.TopoPoints.size(), 161u);

    QSpinBox* smoothness = child<QSpinBox>("SpinEdit6");
    smoothness->setFocus();
    smoothness->selectAll();
    QTest::keyClicks(smoothness, "0");
    EXPECT_EQ(smoothness->value(), 0);
    QTest::mouseMove(rebuild);
    QTest::mouseClick(rebuild, Qt::LeftButton);
    auto* apply = child<QPushButton>("Button1");
    QTest::mouseMove(apply);
    QTest::mouseClick(apply, Qt::LeftButton);
    ASSERT_EQ(mesh.NodeDepths.size(), mesh.XYGrid.size());
    int beside = 0;
    for (std::size_t i = 0; i < mesh.XYGrid.size(); ++i)
        for (std::size_t j = 0; j < mesh.XYGrid[i].size(); ++j) {
            const complex node = mesh.XYGrid[i][j];
            double along = (node.re + 2.0 * (node.im - 1.0)) / root5;
            beside += std::fabs(2.0 * node.re - (node.im - 1.0)) / root5 > 1.0;
            for (int k = 0; k <= 160; ++k) // a node within 1 cm of a point takes that point's height
                if (std::hypot(node.re - 0.5 * k, node.im - 1.0 - k) < 0.01) along = 0.5 * k * root5;
            EXPECT_NEAR(mesh.NodeDepths[i][j][0], -elevation(along), 1e-6) << i << "," << j;
        }
    EXPECT_GT(beside, 0) << "the mesh reaches beside the line";
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}

// "Save topography" writes the points; a bad file or a named pipe is refused with a message and the
// points stay; the outlier question goes to the window's Yes/No.
TEST_F(TmshfrmTest, TopographySaveRefusalAndQuestion) {
    gridSurvey(3, 3, 5.0);
    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    QStringList messages, questions;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    window.askYesNo = [&questions](const QString& q) { questions << q; return false; };
    auto* menu = child<QMenu>("PopupMenu4");
    mesh.TopoPoints = {{0, 0, -1, 0, 0}, {1, 0, -2, 0, 0}};
    const test::TempFolder folder;
    const std::string saved = folder.file("saved.txt");
    window.chooseTopoSaveFile = [&] { return QString::fromStdString(saved); };
    menu->findChild<QAction*>("Savetopography1")->trigger();
    std::ifstream in(saved);
    std::string first;
    std::getline(in, first);
    EXPECT_EQ(first, " 0.00000000000000E+0000  0.00000000000000E+0000  1.00000000000000E+0000");

    const std::string bad = writeTopographyFile(folder, "bad.txt", "no numbers here\n");
    window.chooseTopoFile = [&] { return QString::fromStdString(bad); };
    menu->findChild<QAction*>("Importtopography1")->trigger();
    EXPECT_EQ(mesh.TopoPoints.size(), 2u);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("No topography points")) << messages[0].toStdString();
    // A named pipe is refused by its type before any open, which would wait for a writer.
    const std::string pipe = folder.file("pipe.txt");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    window.chooseTopoFile = [&] { return QString::fromStdString(pipe); };
    messages.clear();
    menu->findChild<QAction*>("Importtopography1")->trigger();
    EXPECT_EQ(messages, QStringList{QString::fromStdString("Cannot read " + pipe + ": it is a named pipe, not a file.")});
    EXPECT_EQ(mesh.TopoPoints.size(), 2u);

    // 24 points on a plane and one 50 m above it: the question comes; No keeps it.
    std::string text;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) text += std::to_string(10 * i) + " " + std::to_string(10 * j) + " " + std::to_string(i == 2 && j == 2 ? 150 : 100) + "\n";
    const std::string spike = writeTopographyFile(folder, "spike.txt", text);
    window.chooseTopoFile = [&] { return QString::fromStdString(spike); };
    menu->findChild<QAction*>("Importtopography1")->trigger();
    EXPECT_EQ(questions, QStringList{"1 topography points seems wrong, fix them? "});
    EXPECT_EQ(mesh.TopoPoints[12].z, -150.0);
}

// "Import topography" of a file of four columns whose line 13 spells its elevation as a word, the
// shared reproducer's pattern: the point (20, 20) took the fourth column, 7, as its elevation
// without a word. The line is left out, and the window says so naming it; the other points come in.
TEST_F(TmshfrmTest, TopographyLineThatIsNoPointIsNamed) {
    gridSurvey(3, 3, 5.0);
    QStringList messages;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    clickRebuild();
    ASSERT_FALSE(mesh.XYGrid.empty());
    std::string text;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j)
            text += i == 2 && j == 2 ? "20 20 abc 7\n"
                                     : std::to_string(10 * i) + " " + std::to_string(10 * j) + " " +
                                           std::to_string(100 + i + j) + " 7\n";
    const test::TempFolder folder;
    const std::string file = writeTopographyFile(folder, "topo_word_4columns.txt", text);
    window.chooseTopoFile = [&] { return QString::fromStdString(file); };

    importTopographyByMenu();
    EXPECT_EQ(messages, QStringList{"1 topography point is left out: the elevation is not a number on line 13 (\"abc\")."});
    ASSERT_EQ(mesh.TopoPoints.size(), 24u);
    for (const float3d& p : mesh.TopoPoints) EXPECT_FALSE(p.x == 20.0 && p.y == 20.0) << "elevation " << -p.z;
}

// "Import topography" reads, checks and triangulates the new points on a thread of its own behind
// a modal progress dialog: while the step is held at its start the window's event loop runs (a
// posted event arrives, a timer fires) and the dialog shows its bar and a Cancel inside it; Cancel
// leaves the earlier topography whole (its points and triangulation, no question, no change
// signalled). Let through, the step fills the bar to its end and the question about the points
// that stand out (the raised one and its neighbours) comes after it, in the window.
TEST_F(TmshfrmTest, TopographyImportRunsBesideTheWindowWithProgressAndCancel) {
    gridSurvey(6, 5, 2.0);
    window.show();
    ASSERT_TRUE(qv::test::waitForExposed(&window));
    QStringList messages, questions;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    window.askYesNo = [&questions](const QString& q) {
        questions << q;
        return false;
    };
    QTest::mouseMove(child<QToolButton>("SpeedButton1"));
    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    ASSERT_FALSE(mesh.XYGrid.empty());
    QAction* import = child<QMenu>("PopupMenu4")->findChild<QAction*>("Importtopography1");
    const test::TempFolder folder;

    // The earlier topography: a plane over the survey.
    std::string first;
    for (int i = -2; i <= 14; i += 2)
        for (int j = -2; j <= 12; j += 2) first += std::to_string(i) + " " + std::to_string(j) + " " + std::to_string(100 + i) + "\n";
    const std::string firstFile = writeTopographyFile(folder, "first.txt", first);
    window.chooseTopoFile = [&] { return QString::fromStdString(firstFile); };
    import->trigger();
    ASSERT_EQ(mesh.TopoPoints.size(), 72u);
    EXPECT_GT(mesh.TopoTriCount, 0) << "the step leaves the triangulation made";
    const aroffloat3dM earlierPoints = mesh.TopoPoints;
    const artr earlierTriangles = mesh.TopoTriangles;
    const std::int32_t earlierCount = mesh.TopoTriCount;

    // The next file: a 60 x 50 grid of 0.5 m with one point 30 m above its neighbours.
    std::string next;
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 50; ++j)
            next += std::to_string(0.5 * i - 3) + " " + std::to_string(0.5 * j - 3) + " " +
                    std::to_string(i == 30 && j == 25 ? 140.0 : 100.0 + 0.1 * i) + "\n";
    const std::string nextFile = writeTopographyFile(folder, "next.txt", next);
    window.chooseTopoFile = [&] { return QString::fromStdString(nextFile); };

    for (const bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "Cancel" : "let through");
        questions.clear();
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> held{false};
        window.topographyStepBegins = [&] {
            held = true;
            released.wait();
        };
        bool looked = false, postedArrived = false, timerFired = false;
        std::vector<int> bar;
        QObject receiver;
        // Looks once the step is held: the window's loop must carry a posted call and a timer
        // meanwhile, and the dialog must be there to cancel.
        std::function<void()> look = [&] {
            if (!held) {
                QTimer::singleShot(0, &receiver, look);
                return;
            }
            looked = true;
            QMetaObject::invokeMethod(&receiver, [&] { postedArrived = true; }, Qt::QueuedConnection);
            QTimer::singleShot(0, &receiver, [&] {
                timerFired = true;
                auto* dialog = window.findChild<QProgressDialog*>("TopographyProgress");
                EXPECT_NE(dialog, nullptr);
                if (dialog) {
                    EXPECT_TRUE(dialog->isVisible());
                    EXPECT_TRUE(dialog->isModal());
                    EXPECT_EQ(dialog->labelText(), QString("Reading and checking the topography points"));
                    auto* bars = dialog->findChild<QProgressBar*>();
                    EXPECT_NE(bars, nullptr);
                    if (bars)
                        QObject::connect(bars, &QProgressBar::valueChanged, &receiver, [&bar](int v) { bar.push_back(v); });
                    auto* button = dialog->findChild<QPushButton*>();
                    EXPECT_NE(button, nullptr);
                    if (button) {
                        EXPECT_EQ(button->text(), QString("Cancel"));
                        EXPECT_TRUE(QRect(QPoint(0, 0), dialog->size()).contains(button->geometry()))
                            << "Cancel lies inside the dialog";
                        if (cancel) {
                            QTest::mouseMove(button);
                            QTest::mouseClick(button, Qt::LeftButton);
                        }
                    }
                }
                release.set_value();
            });
        };
        QTimer::singleShot(0, &receiver, look);
        QSignalSpy changed(&window, &Tmshfrm::meshChanged);
        import->trigger();
        EXPECT_TRUE(looked && postedArrived && timerFired) << "the window's loop ran while the step was held";
        window.topographyStepBegins = nullptr;
        auto* dialog = window.findChild<QProgressDialog*>("TopographyProgress");
        EXPECT_TRUE(dialog == nullptr || !dialog->isVisible()) << "the dialog is gone with the step";
        EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
        if (cancel) {
            EXPECT_EQ(mesh.TopoPoints, earlierPoints);
            EXPECT_TRUE(mesh.TopoTriangles == earlierTriangles);
            EXPECT_EQ(mesh.TopoTriCount, earlierCount);
            EXPECT_TRUE(questions.isEmpty());
            EXPECT_EQ(changed.count(), 0);
        } else {
            EXPECT_EQ(mesh.TopoPoints.size(), 3000u);
            ASSERT_EQ(questions.size(), 1);
            EXPECT_TRUE(questions[0].endsWith(" topography points seems wrong, fix them? ")) << questions[0].toStdString();
            EXPECT_EQ(mesh.TopoPoints[30 * 50 + 25].z, -140.0) << "No keeps the point";
            ASSERT_FALSE(bar.empty());
            EXPECT_TRUE(std::is_sorted(bar.begin(), bar.end()));
            EXPECT_EQ(bar.back(), 100);
            EXPECT_EQ(changed.count(), 1);
        }
    }
}

// "Bing topography": every XY node is asked in grid order; the nodes that got an elevation become
// the points; a failed fetch, or one that brought nothing, keeps the points with a message.
TEST_F(TmshfrmTest, BingTopographyTakesTheFetchedNodes) {
    gridSurvey(3, 3, 5.0);
    QTest::mouseClick(child<QToolButton>("SpeedButton1"), Qt::LeftButton);
    QStringList messages;
    window.showMessage = [&messages](const QString& m) { messages << m; };
    auto* bing = child<QMenu>("PopupMenu4")->findChild<QAction*>("Bingtopography1");
    mesh.TopoPoints = {{7, 7, -7, 0, 0}};

    bing->trigger(); // no map service wired
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(mesh.TopoPoints.size(), 1u);

    arofcomplexM asked;
    window.fetchElevations = [&](const arofcomplexM& points, arofdoubleM&, QString& message) {
        asked = points;
        if (points.empty()) return false;
        message = "Cancelled.";
        return false;
    };
    bing->trigger();
    EXPECT_EQ(asked.size(), mesh.XYGrid.size() * mesh.XYGrid[0].size());
    EXPECT_EQ(asked[1].re, mesh.XYGrid[0][1].re);
    EXPECT_EQ(asked[1].im, mesh.XYGrid[0][1].im);
    EXPECT_EQ(mesh.TopoPoints.size(), 1u);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Cancelled.")) << messages[1].toStdString();

    window.fetchElevations = [](const arofcomplexM& points, arofdoubleM& elevations, QString&) {
        elevations.assign(points.size(), NoValue);
        return true;
    };
    bing->trigger();
    EXPECT_EQ(mesh.TopoPoints.size(), 1u);
    EXPECT_EQ(messages.size(), 3);

    window.fetchElevations = [](const arofcomplexM& points, arofdoubleM& elevations, QString&) {
        elevations.assign(points.size(), 250.0);
        elevations[0] = NoValue;
        return true;
    };
    bing->trigger();
    EXPECT_EQ(mesh.TopoPoints.size(), asked.size() - 1);
    EXPECT_EQ(mesh.TopoPoints[0].x, asked[1].re);
    EXPECT_EQ(mesh.TopoPoints[0].z, -250.0);
    EXPECT_EQ(messages.size(), 3);
}

} // namespace
} // namespace qv
