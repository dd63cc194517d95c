// The model display commands driven through the main window's own menu items
// and toolbar on the example survey: plane stepping that keeps the section's
// selection, the plane directions, cells or smooth picture, the cut angles with
// their prompt and the cut rules they switch off, the blanking cut, "Copy
// colorscale" with a data chart too small to redraw, the paste button's and the
// window's mouse presses, the applied mesh and the cell-group borders of the
// program setup, and the "Cell setup" dialog opened from the section's cell popup.

#include "app/ui/main_window.h"
#include "app/ui/program_setup_form.h"
#include "charts/ui/cell_setup_dialog.h"
#include "charts/grad_palette.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/pseudo_section_2d.h"
#include "enginelink/ui/cutting_contour_window.h"
#include "meshui/mesh_constructor.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/main_window_fixture.h"
#include "view3d/model_planes.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/view3d_settings_window.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLayout>
#include <QSlider>
#include <QSpinBox>
#include <QMenu>
#include <QPushButton>
#include <QPainter>
#include <QStatusBar>
#include <QToolBar>

namespace qv::test {
namespace {


class ModelDisplayGuiTest : public MainWindowTest {
protected:
    /// The toolbar button of `name` (it may sit in the toolbar's overflow, so
    /// events are sent).
    static QWidget* button(TripMainForm& w, const char* name) {
        auto* toolbar = w.findChild<QToolBar*>("dfsToolBar1", Qt::FindDirectChildrenOnly);
        return toolbar ? toolbar->widgetForAction(item(w, name)) : nullptr;
    }
    static void press(QWidget* target, Qt::MouseButton button) {
        const QPointF pos(2, 2);
        QMouseEvent e(QEvent::MouseButtonPress, pos, target->mapToGlobal(pos), button, button, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
        QMouseEvent up(QEvent::MouseButtonRelease, pos, target->mapToGlobal(pos), button, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &up);
    }
};

TEST_F(ModelDisplayGuiTest, SteppingToTheNextPlaneKeepsTheSelectedCells) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    ModelSectionData& section = w->ModelSection2d().data();
    w->ShowModelPlane(0, 1);
    ASSERT_EQ(m.PlaneRow, 1);
    ASSERT_GT(section.MaxCol, 2);
    section.Selected[1][1] = section.Selected[2][1] = true;
    const ararofboolM selected = section.Selected;

    item(*w, "SpeedButton24")->trigger();
    EXPECT_EQ(m.PlaneRow, 2);
    EXPECT_EQ(section.Selected, selected);
    // The section shows the new plane's values.
    ararofdoubleM plane;
    GetPlaneDouble(0, 2, m.ParamModel[m.CurParam], plane);
    EXPECT_EQ(section.Layers[0], plane);
    item(*w, "SpeedButton23")->trigger();
    EXPECT_EQ(m.PlaneRow, 1);
    EXPECT_EQ(section.Selected, selected);
    EXPECT_TRUE(section.ClearSelectionOnNewMesh);

    // Before the first plane nothing happens; a plane chosen otherwise starts
    // unselected.
    w->ShowModelPlane(0, 0);
    item(*w, "SpeedButton23")->trigger();
    EXPECT_EQ(m.PlaneRow, 0);
    EXPECT_FALSE(section.Selected[1][1]);
}

TEST_F(ModelDisplayGuiTest, PlaneDirectionsAndAutosize) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    View3DState& view = w->appState().view3d;
    QMenu* plane = menu(*w, "Plane1");
    ASSERT_TRUE(menu(*w, "Model1")->actions().contains(plane->menuAction()));
    // The row each direction had last.
    w->ShowModelPlane(2, 3);
    w->ShowModelPlane(1, 2);
    ASSERT_EQ(view.CutIndex[2], 3);
    item(*w, "XY1")->trigger();
    EXPECT_EQ(m.PlaneDir, 2);
    EXPECT_EQ(m.PlaneRow, 3);
    emit plane->aboutToShow();
    EXPECT_TRUE(item(*w, "XY1")->isChecked());
    EXPECT_FALSE(item(*w, "XZ1")->isChecked());
    item(*w, "YZ1")->trigger();
    EXPECT_EQ(m.PlaneDir, 1);
    EXPECT_EQ(m.PlaneRow, 2);

    const bool autosize = w->appState().project.View3D.PlaneAutosize;
    item(*w, "Autosize1")->trigger();
    EXPECT_NE(w->appState().project.View3D.PlaneAutosize, autosize);
    EXPECT_EQ(item(*w, "Autosize1")->isChecked(), !autosize);
    EXPECT_EQ(m.PlaneRow, 2);
}

TEST_F(ModelDisplayGuiTest, BlockAndSmoothSection) {
    auto w = openedWindow(Example);
    TTModelSection2d& section = w->ModelSection2d();
    QMenu* model = menu(*w, "Model1");
    emit model->aboutToShow();
    EXPECT_TRUE(item(*w, "Block1")->isChecked());
    EXPECT_FALSE(item(*w, "Smoothsection1")->isChecked());

    item(*w, "Smoothsection1")->trigger();
    // Without OpenGL the cells stay and the user is told why.
    if (section.data().SmoothMode) {
        EXPECT_TRUE(item(*w, "Smoothsection1")->isChecked());
        EXPECT_TRUE(prompts_.messages.isEmpty());
    } else {
        EXPECT_EQ(prompts_.messages.size(), 1);
    }
    item(*w, "Block1")->trigger();
    EXPECT_FALSE(section.data().SmoothMode);
    emit model->aboutToShow();
    EXPECT_TRUE(item(*w, "Block1")->isChecked());
    EXPECT_FALSE(item(*w, "Smoothsection1")->isChecked());
}

TEST_F(ModelDisplayGuiTest, CutAnglesTakeZeroToSixtyAndOnlyXSwitchesThePolygonOff) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    QMenu* cutting = menu(*w, "Cutting1");
    QAction* x = item(*w, "Cutanglex1");
    QAction* y = item(*w, "CutangleY1");
    QAction* polygon = item(*w, "Userpolygon1");
    QAction* contour = item(*w, "Surveycontour1");

    // A refused answer changes nothing; prompt and check name the same range.
    for (const char* refused : {"90", "-10", "60.5", "x"}) {
        prompts_.textAnswer = refused;
        x->trigger();
        EXPECT_EQ(s.view3d.CutAngleX, 0.0) << refused;
    }
    EXPECT_EQ(prompts_.questions.last(), "Set X cutting angle");
    EXPECT_EQ(prompts_.lastTextLabel, "0..60");
    EXPECT_EQ(prompts_.lastTextValue, "0");
    prompts_.textAnswer = "60";
    x->trigger();
    EXPECT_EQ(s.view3d.CutAngleX, 60.0);
    emit cutting->aboutToShow();
    EXPECT_EQ(x->text(), "Cut angle X 60");
    EXPECT_EQ(y->text(), "Cut angle Y 0");
    // The cut reaches the mask: the edge columns lose cells, the middle keeps
    // them.
    const arararofboolM& mask = s.view3d.CellMask;
    ASSERT_FALSE(mask.empty());
    const std::size_t nk = mask[0][0].size();
    EXPECT_TRUE(mask[0][mask[0].size() / 2][nk - 1]);
    EXPECT_FALSE(mask[mask.size() / 2][mask[0].size() / 2][0]);

    // With a polygon and the contour switched on, the Y angle keeps them, the X
    // angle does not.
    s.view3d.UserPolygon = {{0, 0}, {1, 0}, {1, 1}};
    s.project.UserPolygonChecked = true;
    s.project.SurveyContourChecked = true;
    prompts_.textAnswer = "30";
    y->trigger();
    EXPECT_EQ(s.view3d.CutAngleY, 30.0);
    EXPECT_EQ(prompts_.questions.last(), "Set Y cutting angle");
    emit cutting->aboutToShow();
    EXPECT_TRUE(polygon->isChecked());
    EXPECT_TRUE(contour->isChecked());
    EXPECT_EQ(y->text(), "Cut angle Y 30");
    prompts_.textAnswer = "20";
    x->trigger();
    EXPECT_FALSE(s.project.UserPolygonChecked);
    EXPECT_FALSE(s.project.SurveyContourChecked);
    emit cutting->aboutToShow();
    EXPECT_FALSE(polygon->isChecked());
    EXPECT_FALSE(contour->isChecked());

    // "Survey contour" stays on when chosen again and switches the polygon off.
    s.project.UserPolygonChecked = true;
    contour->trigger();
    contour->trigger();
    EXPECT_TRUE(s.project.SurveyContourChecked);
    EXPECT_FALSE(s.project.UserPolygonChecked);
}

TEST_F(ModelDisplayGuiTest, CancelledPolygonKeepsTheOldOne) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    const arofcomplexM old{{0, 0}, {5, 0}, {5, 5}, {0, 5}};
    s.view3d.UserPolygon = old;
    s.project.SurveyContourChecked = true;
    auto* timer = new QTimer(w.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, w.get(), [&w, timer] {
        if (!w->formcont().isVisible()) return;
        timer->stop();
        w->formcont().reject();
    });
    timer->start();
    item(*w, "Userpolygon1")->trigger();
    EXPECT_TRUE(s.project.UserPolygonChecked);
    EXPECT_TRUE(item(*w, "Userpolygon1")->isChecked());
    EXPECT_EQ(s.view3d.UserPolygon.size(), old.size());
    EXPECT_FALSE(s.project.SurveyContourChecked);
}

TEST_F(ModelDisplayGuiTest, BlankingCutHidesTheCutCellsOnTheSection) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    prompts_.textAnswer = "45";
    item(*w, "Cutanglex1")->trigger();
    w->ShowModelPlane(0, 1);
    const ModelSectionData& section = w->ModelSection2d().data();
    EXPECT_FALSE(section.PlaneMaskActive);

    item(*w, "Blankingcut1")->trigger();
    EXPECT_TRUE(s.project.BlankingCut);
    EXPECT_TRUE(s.view3d.HideBlankedCells);
    EXPECT_TRUE(section.PlaneMaskActive);
    EXPECT_TRUE(section.CellHidden(0, section.MaxRow));
    EXPECT_FALSE(section.CellHidden(section.MaxCol / 2, 0));
    emit menu(*w, "Cutting1")->aboutToShow();
    EXPECT_TRUE(item(*w, "Blankingcut1")->isChecked());

    item(*w, "Blankingcut1")->trigger();
    EXPECT_FALSE(s.project.BlankingCut);
    EXPECT_FALSE(s.view3d.HideBlankedCells);
    EXPECT_FALSE(section.PlaneMaskActive);

    item(*w, "Groupsblankcells1")->trigger();
    EXPECT_TRUE(s.inversion.GroupCutOffCells);
}

TEST_F(ModelDisplayGuiTest, BlankingCutTravelsInTheProjectAsTheViewsSwitch) {
    auto w = openedWindow(Example);
    const QString file = home_.filePath("blanked.w3d");
    w->saveDialog = [&](int& filter) {
        filter = 1;
        return file;
    };
    // The 3D view's "Blank cells" is the same switch.
    w->appState().view3d.HideBlankedCells = 1;
    ASSERT_TRUE(w->SpeedButton3Click(1));
    EXPECT_TRUE(w->appState().project.BlankingCut);
    auto reopened = openedWindow(file);
    EXPECT_TRUE(reopened->appState().project.BlankingCut);
    EXPECT_TRUE(reopened->appState().view3d.HideBlankedCells);
    emit menu(*reopened, "Cutting1")->aboutToShow();
    EXPECT_TRUE(item(*reopened, "Blankingcut1")->isChecked());
}

TEST_F(ModelDisplayGuiTest, WaterLayerDrawnBeforeTheSection) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    w->ShowModelPlane(0, 1);
    TTModelSection2d& section = w->ModelSection2d();
    ModelSectionData& d = section.data();
    ASSERT_TRUE(section.OnBeforeDrawSeries);
    // A sea floor half way down the picture under a water level a tenth of the way down.
    const double top = d.ZMin, range = d.ZMax - d.ZMin;
    for (double& z : d.TopZ) z = top + range / 2;
    const double level = top + range / 10;
    const double x = (d.TopX.front() + d.TopX.back()) / 2;
    const auto pixelAt = [&section](double px, double pz) {
        return QPoint(qRound(section.xAxis->coordToPixel(px)), qRound(section.yAxis->coordToPixel(pz)));
    };
    const auto drawn = [&] {
        QImage picture(section.size(), QImage::Format_ARGB32);
        picture.fill(Qt::white);
        QPainter painter(&picture);
        section.OnBeforeDrawSeries(&painter);
        painter.end();
        return picture;
    };

    s.survey.WaterParams = {level, 0.3, 2.0};
    QImage picture = drawn();
    EXPECT_EQ(picture.pixelColor(pixelAt(x, (level + top + range / 2) / 2)), QColor(Qt::blue));
    EXPECT_EQ(picture.pixelColor(pixelAt(x, top + range * 0.75)), QColor(Qt::white));
    EXPECT_EQ(picture.pixelColor(pixelAt(x, top + range / 20)), QColor(Qt::white));
    // The horizontal plane shows no water.
    w->ShowModelPlane(2, 1);
    for (double& z : d.TopZ) z = top + range / 2;
    picture = drawn();
    EXPECT_EQ(picture.pixelColor(pixelAt(x, (level + top + range / 2) / 2)), QColor(Qt::white));
    w->ShowModelPlane(0, 1);
    for (double& z : d.TopZ) z = top + range / 2;

    // Not an underwater survey: no water.
    s.survey.WaterParams.clear();
    picture = drawn();
    EXPECT_EQ(picture.pixelColor(pixelAt(x, (level + top + range / 2) / 2)), QColor(Qt::white));
}

TEST_F(ModelDisplayGuiTest, CopyColorscaleLeavesAChartOfFewTrianglesAlone) {
    auto w = openedWindow(Example);
    TPseudoSection2d& large = *w->PseudoSection(1);
    TPseudoSection2d& small = *w->PseudoSection(2);
    ASSERT_GT(large.data().TriangleCount, 5);
    ASSERT_LE(large.data().DisplayMode, 1);
    // Four points: two triangles.
    PseudoSectionData& few = small.data();
    few.PointCount = 1;
    few.AddPoint(0, 0, 10, false, "");
    few.AddPoint(10, 0, 20, false, "");
    few.AddPoint(10, 10, 30, false, "");
    few.AddPoint(0, 10, 40, false, "");
    small.Rebuild(true);
    ASSERT_GT(few.TriangleCount, 0);
    ASSERT_LE(few.TriangleCount, 5);
    // Ranges no redraw would keep.
    for (TPseudoSection2d* chart : {&large, &small}) chart->xAxis->setRange(-1e6, 1e6);

    TGradPalette& palette = w->ModelSection2d().data().Palette;
    SetPredefinedPalette(palette, 3);
    item(*w, "Setcolorscale1")->trigger();
    EXPECT_EQ(large.data().FillPalette.Colors, palette.Colors);
    EXPECT_EQ(w->PseudoSection(4)->data().FillPalette.Colors, palette.Colors);
    EXPECT_NE(large.xAxis->range().upper, 1e6);
    EXPECT_EQ(small.xAxis->range().lower, -1e6);
    EXPECT_EQ(small.xAxis->range().upper, 1e6);
    EXPECT_EQ(w->appState().view3d.SmoothColors, w->ModelSection2d().data().SmoothMode ? 1 : 0);
}

TEST_F(ModelDisplayGuiTest, PastePressesOnTheButtonAndOnTheWindow) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    w->ShowModelPlane(0, 0);
    m.ParamModel[0][0][0][0] = 777.0;
    item(*w, "abcToolbarButton2")->trigger();
    ararofdoubleM copied;
    GetPlaneDouble(0, 0, m.ParamModel[0], copied);

    QWidget* paste = button(*w, "abcToolbarButton3");
    ASSERT_NE(paste, nullptr);
    m.PlaneRow = 2;
    press(paste, Qt::LeftButton);
    ararofdoubleM pasted;
    GetPlaneDouble(0, 2, m.ParamModel[0], pasted);
    EXPECT_EQ(pasted, copied);

    // The window's free area: the status bar passes the press on to it.
    m.PlaneRow = 3;
    press(w->statusBar(), Qt::LeftButton);
    GetPlaneDouble(0, 3, m.ParamModel[0], pasted);
    EXPECT_EQ(pasted, copied);

    // The right button opens the paste modes.
    QMenu& modes = *w->frm3dset().PopupMenu1;
    press(paste, Qt::RightButton);
    QTRY_VERIFY(modes.isVisible());
    modes.hide();
    press(w->statusBar(), Qt::RightButton);
    QTRY_VERIFY(modes.isVisible());
    modes.hide();
}

TEST_F(ModelDisplayGuiTest, ThreeDViewMouse) {
    auto w = openedWindow(Example);
    Chart3D& chart = w->View3DChart();
    Tfrm3dset& settings = w->frm3dset();
    // The right button opens the settings window, modally, under a title that says what it is and
    // with a caption in front of every slider.
    int shown = 0;
    QString title;
    QStringList uncaptioned;
    auto* timer = new QTimer(w.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, w.get(), [&settings, &shown, &title, &uncaptioned, timer] {
        if (!settings.isVisible()) return;
        ++shown;
        timer->stop();
        title = settings.windowTitle();
        for (QSlider* slider : settings.findChildren<QSlider*>()) {
            QString caption;
            for (QLayout* row : slider->parentWidget()->findChildren<QLayout*>())
                if (const int at = row->indexOf(slider); at > 0) {
                    const QWidget* before = row->itemAt(at - 1)->widget();
                    if (const auto* label = qobject_cast<const QLabel*>(before)) caption = label->text();
                    if (const auto* box = qobject_cast<const QCheckBox*>(before)) caption = box->text();
                }
            if (caption.trimmed().isEmpty()) uncaptioned << slider->objectName();
        }
        settings.reject();
    });
    timer->start();
    press(&chart, Qt::RightButton);
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(settings.isVisible());
    EXPECT_EQ(title, "3D settings");
    EXPECT_TRUE(uncaptioned.isEmpty()) << uncaptioned.join(' ').toStdString();

    // The middle button drags the picture by the mouse's way.
    const double h = chart.HorizOffset(), v = chart.VertOffset();
    const QPointF from(100, 100), to(130, 90);
    QMouseEvent down(QEvent::MouseButtonPress, from, chart.mapToGlobal(from), Qt::MiddleButton, Qt::MiddleButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &down);
    QMouseEvent move(QEvent::MouseMove, to, chart.mapToGlobal(to), Qt::NoButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &move);
    EXPECT_DOUBLE_EQ(chart.HorizOffset(), h + 30);
    EXPECT_DOUBLE_EQ(chart.VertOffset(), v - 10);
}

TEST_F(ModelDisplayGuiTest, AppliedMeshGivesTheEngineTheWholeInput) {
    auto w = openedWindow(Example);
    AppState& s = w->appState();
    s.survey.EngineNeedsFullInput = 0;
    s.view3d.CellMask = {{{true}}};
    w->meshConstructor().MeshAppliedEvent();
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1);
    EXPECT_TRUE(s.view3d.CellMask.empty());
    EXPECT_TRUE(w->ModelSection2d().data().PlaneMask.empty());
}

TEST_F(ModelDisplayGuiTest, CellGroupBordersOnTheShownPlane) {
    auto w = openedWindow(Example);
    ModelState& m = w->appState().model;
    w->ShowModelPlane(0, 1);
    TTModelSection2d& section = w->ModelSection2d();
    const ModelSectionData& d = section.data();
    ASSERT_GT(d.MaxCol, 3);
    const std::size_t layers = m.ParamModel[0][0][0].size();
    apoint3 grouping(layers);
    for (std::size_t k = 0; k < layers; ++k) grouping[k] = {2, 1, static_cast<std::int32_t>(k)};
    // Only while the setup window shows.
    w->ShowCellGroups(grouping, 0);
    EXPECT_EQ(w->CellGroupCount, 0);

    // "Program setup": " Cell grouping" on, then pairs of columns along x in the top layer.
    TSetupForm& setup = w->setupForm();
    QImage picture;
    ararofintM plane;
    auto* timer = new QTimer(w.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, w.get(), [&, timer] {
        if (!setup.isVisible()) return;
        timer->stop();
        auto* grouping = setup.findChild<QCheckBox*>("CheckBox15");
        if (!grouping->isChecked()) grouping->click();
        auto* x = setup.findChild<QSpinBox*>("GroupCell0_1");
        if (x) x->setValue(2);
        picture = section.ImageTool->bitmap.copy();
        GetPlaneInt(0, 1, w->appState().view3d.CellGroups, plane);
        setup.reject();
    });
    timer->start();
    item(*w, "SpeedButton4")->trigger();
    EXPECT_GT(w->CellGroupCount, 0);
    ASSERT_EQ(plane.size(), static_cast<std::size_t>(d.MaxCol + 1));
    ASSERT_FALSE(picture.isNull());

    // The middle of the vertical edge between columns i and i+1 of the top row:
    // black where the groups differ, the mesh's grey where they agree.
    int borders = 0, inner = 0;
    for (int i = 0; i + 1 <= d.MaxCol; ++i) {
        const complex a = d.Nodes[static_cast<std::size_t>(i + 1)][0], b = d.Nodes[static_cast<std::size_t>(i + 1)][1];
        const QPoint mid(section.XToPixel((a.re + b.re) / 2), section.YToPixel((a.im + b.im) / 2));
        const QColor colour = picture.pixelColor(mid);
        if (plane[static_cast<std::size_t>(i)][0] != plane[static_cast<std::size_t>(i + 1)][0]) {
            ++borders;
            EXPECT_EQ(colour, QColor(Qt::black)) << i;
        } else {
            ++inner;
            EXPECT_NE(colour, QColor(Qt::black)) << i;
        }
    }
    EXPECT_GT(borders, 0);
    EXPECT_GT(inner, 0);
}

// Guards against "Cell setup" storing what the model cannot hold or dropping what was typed: a
// Value of "-5" became 0.001 below the smallest resistivity of 0.1, a Min above its Max was
// dropped without a word, and a Value outside the cell's limits (its own, or those typed beside
// it) was taken with the limits moved to it. Each row opens the dialog from the cell popup of the main window's
// section, for either parameter and with the cell alone or in a selection of two, types into it
// and presses "Apply"; a refused row names the field, what was typed and the range the model takes,
// and the dialog stays until "Cancel" with the model's cells as they were.
TEST_F(ModelDisplayGuiTest, CellSetupTakesOnlyValuesTheModelHoldsAndSaysWhy) {
    auto w = openedWindow(writeFile(home_.filePath("ipline.w3d"), wennerIpLine()));
    ModelState& m = w->appState().model;
    TTModelSection2d& section = w->ModelSection2d();
    ModelSectionData& d = section.data();
    const int i = d.MaxCol / 2, k = d.MaxRow / 2;
    ASSERT_GT(d.MaxCol, i + 1);
    const auto centre = [&](int col) {
        const double x = (d.Nodes[col][k].re + d.Nodes[col + 1][k].re) / 2;
        const double z = (d.Nodes[col][k].im + d.Nodes[col][k + 1].im) / 2;
        return QPoint(qRound(section.xAxis->coordToPixel(x)), qRound(section.yAxis->coordToPixel(z)));
    };
    // The pointer over a cell, as the window system reports it.
    const auto hover = [&](int col) {
        const QPoint at = centre(col);
        QTest::mouseMove(&section, at);
        QMouseEvent move(QEvent::MouseMove, at, section.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&section, &move);
    };
    const auto modelValue = [&](int p, int col) { return m.ParamModel[p][col][m.PlaneRow][k]; };
    const auto modelLimits = [&](int p, int col) { return m.ParamCellLimits[p][col][m.PlaneRow][k]; };
    const auto type = [](QLineEdit* edit, const char* text) {
        if (!text) return;
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClicks(edit, QString::fromUtf8(text));
    };

    enum Unit { Ohmm, Percent, MilliVolt };
    struct Row {
        const char* name;
        Unit unit;
        bool selection;                   // the cell and its right neighbour are selected
        const char *value, *min, *max;    // typed; null leaves the field as shown
        int onlyBox;                      // in a selection: 4 only the Min value, 5 only the Max value to all
        const char* refusal;              // what the user is told; null when the dialog takes it
        double value2;                    // the cells' value afterwards, stored units
        complex limits2;                  // the cells' limits afterwards
    };
    // Resistivity cells start at 100 ohm m within (50, 200); chargeability cells at 5 % within (1, 20).
    const complex res{50, 200}, ip{1, 20};
    const Row rows[] = {
        {"a negative resistivity", Ohmm, false, "-5", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.1 to 100000; \"-5\" is not one", 100, res},
        {"a resistivity below the smallest", Ohmm, false, "0.05", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.1 to 100000; \"0.05\" is not one", 100, res},
        {"a resistivity above the largest", Ohmm, false, "200000", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.1 to 100000; \"200000\" is not one", 100, res},
        {"a value that is no number", Ohmm, false, "abc", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.1 to 100000; \"abc\" is not one", 100, res},
        {"the smallest resistivity, with the Min lowered to it", Ohmm, false, "0.1", "0.1", nullptr, 0, nullptr, 0.1,
         {0.1, 200}},
        {"a resistivity below the cell's own Min", Ohmm, false, "40", nullptr, nullptr, 0,
         "\"Value\" takes a number from 50 to 200, within the \"Min value\" and \"Max value\"; \"40\" is not one", 100,
         res},
        {"a resistivity outside the limits typed beside it", Ohmm, false, "40", "100", "200", 0,
         "\"Value\" takes a number from 100 to 200, within the \"Min value\" and \"Max value\"; \"40\" is not one", 100,
         res},
        {"a Min above its Max", Ohmm, false, nullptr, "500", "10", 0,
         "\"Min value\" takes a number from 0.1 to 10, not above the \"Max value\"; \"500\" is not one", 100, res},
        {"a Min below the smallest resistivity", Ohmm, false, nullptr, "-1", nullptr, 0,
         "\"Min value\" takes a number from 0.1 to 100000; \"-1\" is not one", 100, res},
        {"a Max that is no number", Ohmm, false, nullptr, nullptr, "lots", 0,
         "\"Max value\" takes a number from 0.1 to 100000; \"lots\" is not one", 100, res},
        {"a Min typed beside a Max of no limit", Ohmm, false, nullptr, "20", "*", 0,
         "\"Min value\" and \"Max value\" take a number from 0.1 to 100000 each, or \"*\" both for no limits; "
         "\"20\" beside \"*\" is neither",
         100, res},
        {"new limits and value", Ohmm, false, "150", "20", "300", 0, nullptr, 150, {20, 300}},
        {"a star removes both limits", Ohmm, false, nullptr, "*", nullptr, 0, nullptr, 100, {}},
        {"a selection refuses a value for all", Ohmm, true, "-5", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.1 to 100000; \"-5\" is not one", 100, res},
        {"a selection takes a value for all", Ohmm, true, "150", nullptr, nullptr, 0, nullptr, 150, res},
        {"a selection refuses a value for all above the cells' Max", Ohmm, true, "300", nullptr, nullptr, 0,
         "\"Value\" takes a number from 50 to 200, within the \"Min value\" and \"Max value\" of every selected cell; "
         "\"300\" is not one",
         100, res},
        {"a selection takes a value for all with the Max raised to it", Ohmm, true, "300", nullptr, "300", 0, nullptr,
         300, {50, 300}},
        {"a selection refuses a Min above its Max", Ohmm, true, nullptr, "500", "10", 0,
         "\"Min value\" takes a number from 0.1 to 10, not above the \"Max value\"; \"500\" is not one", 100, res},
        {"a selection refuses a Min alone above the cells' Max", Ohmm, true, nullptr, "500", nullptr, 4,
         "\"Min value\" takes a number from 0.1 to 200, not above the \"Max value\" of a selected cell; \"500\" is "
         "not one",
         100, res},
        {"a selection takes a Min alone", Ohmm, true, nullptr, "80", nullptr, 4, nullptr, 100, {80, 200}},
        {"a selection refuses a Max alone below the cells' Min", Ohmm, true, nullptr, nullptr, "20", 5,
         "\"Max value\" takes a number from 50 to 100000, not below the \"Min value\" of a selected cell; \"20\" is "
         "not one",
         100, res},
        {"a selection takes a Max alone", Ohmm, true, nullptr, nullptr, "400", 5, nullptr, 100, {50, 400}},
        {"a negative chargeability", Percent, false, "-5", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.001 to 50; \"-5\" is not one", 5, ip},
        {"a chargeability above the largest", Percent, false, "60", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.001 to 50; \"60\" is not one", 5, ip},
        {"a chargeability Min above its Max", Percent, false, nullptr, "30", "10", 0,
         "\"Min value\" takes a number from 0.001 to 10, not above the \"Max value\"; \"30\" is not one", 5, ip},
        {"a chargeability above the cell's own Max", Percent, false, "45", nullptr, nullptr, 0,
         "\"Value\" takes a number from 1 to 20, within the \"Min value\" and \"Max value\"; \"45\" is not one", 5, ip},
        {"a chargeability", Percent, false, "45", nullptr, "50", 0, nullptr, 45, {1, 50}},
        {"a chargeability above the largest in mV/V", MilliVolt, false, "600", nullptr, nullptr, 0,
         "\"Value\" takes a number from 0.01 to 500; \"600\" is not one", 5, ip},
        {"a chargeability in mV/V", MilliVolt, false, "150", "20", "160", 0, nullptr, 15, {2, 16}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int p = row.unit == Ohmm ? ParamResistivity : ParamIp;
        trigger(*w, p == ParamIp ? "SpeedButton7" : "SpeedButton5");
        trigger(*w, row.unit == MilliVolt ? "mVV1" : "Percent1");
        ASSERT_EQ(m.CurParam, p);
        const double start = p == ParamIp ? 5 : 100;
        for (int col : {i, i + 1}) {
            d.Layers[0][col][k] = start;
            d.CellLimits[col][k] = p == ParamIp ? ip : res;
        }
        // The cells are selected as a user does: the pointer over each, then S.
        for (auto& column : d.Selected) std::fill(column.begin(), column.end(), false);
        if (row.selection)
            for (int col : {i + 1, i}) {
                hover(col);
                QTest::keyClick(w.get(), Qt::Key_S);
            }
        prompts_.messages.clear();

        QString rangeShown;
        bool rangeInside = false, refusedStays = false;
        QTimer script;
        script.setInterval(5);
        QObject::connect(&script, &QTimer::timeout, w.get(), [&] {
            auto* dialog = qobject_cast<TCellSetup*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            script.stop();
            auto* label = dialog->findChild<QLabel*>("RangeLabel");
            if (label) {
                rangeShown = label->text();
                const QRect inDialog(label->mapTo(dialog, QPoint(0, 0)), label->size());
                rangeInside =
                    dialog->rect().contains(inDialog) && label->heightForWidth(label->width()) <= label->height();
            }
            // The boxes of the rows that are not to go to every selected cell are cleared.
            for (QCheckBox* box : {dialog->CheckBox1, dialog->CheckBox4, dialog->CheckBox5})
                if (row.onlyBox != 0 && box != (row.onlyBox == 4 ? dialog->CheckBox4 : dialog->CheckBox5))
                    QTest::mouseClick(box, Qt::LeftButton);
            type(dialog->Edit3, row.value);
            type(dialog->Edit2, row.min);
            type(dialog->Edit1, row.max);
            QTest::mouseClick(dialog->abcPicBtn1, Qt::LeftButton);
            refusedStays = dialog->isVisible();
            if (refusedStays) QTest::mouseClick(dialog->abcPicBtn2, Qt::LeftButton);
        });
        script.start();
        // The right button on the cell opens the cell popup; its first item opens the dialog.
        hover(i);
        const QPoint at = centre(i);
        QMouseEvent press(QEvent::MouseButtonPress, at, section.mapToGlobal(at), Qt::RightButton, Qt::RightButton, {});
        QApplication::sendEvent(&section, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, section.mapToGlobal(at), Qt::RightButton, Qt::NoButton, {});
        QApplication::sendEvent(&section, &release);
        ASSERT_TRUE(section.CellPopup->isVisible());
        QAction* setup = section.cellAction(TTModelSection2d::DisplayCellSetup);
        const QPoint item = section.CellPopup->actionGeometry(setup).center();
        QTest::mouseMove(section.CellPopup, item);
        QTest::mouseClick(section.CellPopup, Qt::LeftButton, {}, item);
        ASSERT_FALSE(script.isActive()) << "no dialog came up";

        const QString range = QString::fromUtf8(row.unit == Ohmm      ? "a number from 0.1 to 100000"
                                                : row.unit == Percent ? "a number from 0.001 to 50"
                                                                      : "a number from 0.01 to 500");
        EXPECT_TRUE(rangeShown.contains(range)) << rangeShown.toStdString();
        EXPECT_TRUE(rangeInside) << "the range is shown whole inside the dialog";
        if (row.refusal) {
            EXPECT_EQ(prompts_.messages, QStringList{QString::fromUtf8(row.refusal)});
            EXPECT_TRUE(refusedStays) << "the dialog stays for a mend";
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
            EXPECT_FALSE(refusedStays);
        }
        // What the model holds: the cell, and its neighbour where the selection takes it along.
        EXPECT_EQ(modelValue(p, i), row.value2);
        EXPECT_EQ(modelLimits(p, i), row.limits2);
        EXPECT_EQ(modelValue(p, i + 1), row.selection ? row.value2 : start);
        EXPECT_EQ(modelLimits(p, i + 1), row.selection ? row.limits2 : (p == ParamIp ? ip : res));
    }
}

} // namespace
} // namespace qv::test
