// The model's planes, derived views, stored display settings and "Mesh constructor" driven through
// the main window on the example survey.

#include "app/ui/main_window.h"
#include "charts/ui/model_section_2d.h"
#include "common/no_value.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/hang_limit.h"
#include "view3d/derived_views.h"
#include "view3d/model_planes.h"
#include "view3d/view_settings_store.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>

namespace qv::test {
namespace {


class PlanesGuiTest : public MainWindowTest {
protected:
    static ararofdoubleM shownPlane(TripMainForm& w) {
        const ModelState& m = w.appState().model;
        ararofdoubleM plane;
        GetPlaneDouble(m.PlaneDir, m.PlaneRow, m.ParamModel[m.CurParam], plane);
        return plane;
    }
};

TEST_F(PlanesGuiTest, OpenShowsThePlaneAndEditsStayInIt) {
    auto w = openedWindow(Example);
    TTModelSection2d& section = w->ModelSection2d();
    ModelState& m = w->appState().model;
    ASSERT_FALSE(section.data().Layers.empty());
    EXPECT_EQ(section.data().Layers[0], shownPlane(*w));
    EXPECT_TRUE(section.titleText().starts_with(m.PlaneDir == 0 ? "XZ plane, row: " : "YZ plane, row: "))
        << section.titleText();

    // An edit on the section reaches the model of the plane shown, also after stepping away.
    w->ShowModelPlane(2, 1);
    EXPECT_TRUE(section.titleText().starts_with("XY plane, row: 2, ")) << section.titleText();
    section.data().Layers[0][1][1] = 4321.0;
    section.OnAfterChangingParameter();
    EXPECT_EQ(m.ParamModel[0][1][1][1], 4321.0);
    section.data().Layers[0][2][1] = 1234.0;
    w->ShowModelPlane(2, 2);
    EXPECT_EQ(m.ParamModel[0][2][1][1], 1234.0);
    w->ShowModelPlane(2, 1);
    EXPECT_EQ(section.data().Layers[0][1][1], 4321.0);
}

TEST_F(PlanesGuiTest, SectionOpensOnThePlaneUnderTheFirstLine) {
    // Guards against a section that opens on the outermost padding row, far from every electrode:
    // the shown XZ plane must be the row of cells whose y range holds the first line's electrodes.
    // Wenner arrays on a line of 12 electrodes 2 m apart along x at `y`.
    const auto line = [](double y) {
        QByteArray text = "c1x c2x p1x p2x c1y c2y p1y p2y res\n";
        for (int a = 1; a <= 3; ++a)
            for (int x = 0; x + 3 * a <= 11; ++x) {
                for (int at : {x, x + 3 * a, x + a, x + 2 * a}) text += QByteArray::number(2 * at) + " ";
                text += QByteArray(4, ' ').replace(" ", QByteArray::number(y) + " ") + "5\n";
            }
        return text;
    };
    struct Case {
        const char* what;
        QString file;
        double y; ///< of the first line's electrodes
    };
    const Case cases[] = {
        {"one line at y = 0", writeFile(home_.filePath("line0.w3d"), line(0.0)), 0.0},
        {"one line at y = 37.5", writeFile(home_.filePath("line37.w3d"), line(37.5)), 37.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = openedWindow(c.file);
        const ModelState& m = w->appState().model;
        ASSERT_EQ(m.PlaneDir, 0);
        ASSERT_GE(m.ModelNodes.size(), 2u);
        const auto& column = m.ModelNodes[m.ModelNodes.size() / 2];
        ASSERT_LT(static_cast<std::size_t>(m.PlaneRow) + 1, column.size());
        EXPECT_LE(column[m.PlaneRow][0].y, c.y + 1e-6);
        EXPECT_GE(column[m.PlaneRow + 1][0].y, c.y - 1e-6);
        EXPECT_EQ(w->ModelSection2d().titleText(), "XZ plane, row: " + std::to_string(m.PlaneRow + 1));
        EXPECT_EQ(w->ModelSection2d().data().Layers[0], shownPlane(*w));
        // A new model from the mesh constructor ("New model") opens there too.
        const int row = m.PlaneRow;
        const int shown = meshWindowShown_;
        trigger(*w, "Newmodel2");
        ASSERT_EQ(meshWindowShown_, shown + 1);
        EXPECT_EQ(m.PlaneRow, row);
        EXPECT_EQ(w->ModelSection2d().titleText(), "XZ plane, row: " + std::to_string(row + 1));
    }
}

TEST_F(PlanesGuiTest, ViewSettingsTextsSurviveSaveAndOpen) {
    auto w = openedWindow(Example);
    const ProjectSettings& p = w->appState().project;
    const int k = p.DataQuantityShown, v = p.DataSetShown;
    arofstrM& table = w->appState().project.View3D.settingsLines;
    ASSERT_EQ(table.size(), ViewSettingsTableSize);
    for (std::size_t n = 0; n < table.size(); ++n) table[n] = "text " + std::to_string(n) + " \xc3\xa9\t;";
    // Two slots of the shown combination are empty: the open fills them with defaults.
    const std::size_t plan = ViewSettingsIndex(0, k, v, 4);
    const std::size_t section = ViewSettingsIndex(0, 0, 0, 3);
    table[plan].clear();
    table[section].clear();
    // The save stores what the charts show into the shown combination's slots; the file keeps the
    // table as it is then.
    const QString file = home_.filePath("texts.w3d");
    w->saveDialog = [&](int& filter) {
        filter = 1;
        return file;
    };
    ASSERT_TRUE(w->SpeedButton3Click(1));
    const arofstrM saved = table;
    ASSERT_FALSE(saved[plan].empty());

    auto reopened = openedWindow(file);
    const arofstrM& loaded = reopened->appState().project.View3D.settingsLines;
    EXPECT_EQ(loaded, saved);

    // A table with empty slots: the shown combination's slots get the charts' defaults.
    table.assign(ViewSettingsTableSize, std::string());
    ASSERT_TRUE(w->SpeedButton3Click(1));
    auto third = openedWindow(file);
    const arofstrM& filled = third->appState().project.View3D.settingsLines;
    // The chart's line after its defaults were put there: the default palette, its own levels.
    const std::string defaults = DefaultDataChartText(true, v == 2);
    EXPECT_EQ(filled[plan].substr(0, 60), defaults.substr(0, 60));
    EXPECT_FALSE(filled[ViewSettingsIndex(0, 0, 0, 3)].empty());
    EXPECT_TRUE(filled[ViewSettingsIndex(1, 0, 0, 3)].empty()) << "the other parameter is not shown";
}

TEST_F(PlanesGuiTest, MetalFactorFromTheModelMenu) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    m.ParamPresent[1] = 1;
    for (auto& plane : m.ParamModel[1])
        for (auto& column : plane)
            for (double& v : column) v = 4.0;
    w->ShowParamPlane(1);
    ASSERT_EQ(m.CurParam, 1);
    const ModelState before = m;

    auto* model = w->findChild<QMenu*>("Model1");
    ASSERT_NE(model, nullptr);
    emit model->aboutToShow();
    QAction* mf = w->findChild<QAction*>("MFfactordisplay1");
    EXPECT_TRUE(mf->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>("imelapsesummury1")->isVisible());
    mf->trigger();
    EXPECT_EQ(m.DerivedParam, DerivedMetalFactor);
    EXPECT_DOUBLE_EQ(m.ParamModel[1][0][0][0], 4.0 * 1000.0 / before.ParamModel[0][0][0][0]);
    EXPECT_FALSE(w->findChild<QMenu*>("File1")->menuAction()->isEnabled());
    EXPECT_FALSE(w->findChild<QToolBar*>("dfsToolBar1")->isEnabled());
    EXPECT_TRUE(w->ModelSection2d().data().ReadOnly);
    emit model->aboutToShow();
    EXPECT_TRUE(mf->isChecked());

    mf->trigger();
    EXPECT_EQ(m.DerivedParam, DerivedNone);
    EXPECT_EQ(m.ParamModel, before.ParamModel);
    EXPECT_EQ(m.ParamTitle, before.ParamTitle);
    EXPECT_TRUE(w->findChild<QMenu*>("File1")->menuAction()->isEnabled());
    EXPECT_TRUE(w->findChild<QToolBar*>("dfsToolBar1")->isEnabled());
    EXPECT_FALSE(w->ModelSection2d().data().ReadOnly);
}

TEST_F(PlanesGuiTest, MeshConstructorBuildsANewModel) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    s.model.ParamModel[0][0][0][0] = 777.0;
    datrec& d = s.survey.Sources.at(0).data.at(0);
    d.calcRes = 5.0;
    s.survey.EngineNeedsFullInput = 0;
    const int shown = meshWindowShown_;
    const int row = s.model.PlaneRow; // under the first line since the open
    trigger(*w, "Newmodel2");
    EXPECT_GT(meshWindowShown_, shown);
    EXPECT_EQ(s.model.ParamModel[0][0][0][0], s.model.StartModelValues[0].re);
    EXPECT_EQ(s.survey.Sources[0].data[0].calcRes, NoValue);
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1);
    EXPECT_EQ(s.model.PlaneRow, row) << "the new model shows the plane under the first line too";
    EXPECT_EQ(w->ModelSection2d().data().Layers[0], shownPlane(*w));
}

TEST_F(PlanesGuiTest, SettingsWindowAndContextMenuFromTheThreeDChart) {
    auto w = openedWindow(Example);
    Tfrm3dset& settings = w->frm3dset();
    AppState& s = w->appState();

    // The right button on the 3D chart fills and shows the window; its page picks the mode.
    int seen = 0;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (!settings.isVisible()) return;
        ++seen;
        settings.PageControl1->setCurrentIndex(4);
        settings.abcPicBtn1->click();
    });
    driver.start(10);
    Chart3D& chart = w->View3DChart();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 20), chart.mapToGlobal(QPointF(20, 20)), Qt::RightButton,
                      Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(&chart, &press);
    driver.stop();
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(s.view3d.ViewMode, 4);

    // "3D settings submenu" pops the context menu up; its plane items show planes on the section.
    trigger(*w, "SpeedButton9");
    ASSERT_TRUE(QTest::qWaitFor([&] { return settings.pm1->isVisible(); }, kHangLimitMs));
    settings.pm1->close();
    s.view3d.CutIndex[2] = 1;
    settings.item("XY2")->trigger();
    EXPECT_EQ(s.model.PlaneDir, 2);
    EXPECT_TRUE(w->ModelSection2d().titleText().starts_with("XY plane, row: 2")) << w->ModelSection2d().titleText();
    settings.item("XZ2")->trigger();
    EXPECT_EQ(s.model.PlaneDir, 0);

    // The section's colour bar reaches the shown parameter.
    w->ModelSection2d().data().SetColorRange(3.0, 300.0);
    w->ModelSection2d().OnAfterChangeCB();
    EXPECT_EQ(s.model.ParamRange[0], (complex{3.0, 300.0}));
}

} // namespace
} // namespace qv::test
