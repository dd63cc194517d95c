// The set-up windows reached from the main window's menus on the example survey: "Set 1D model"
// fills every column with the layered model, "Set apriori boundaries" hands its masks to the
// inversion job (read back by the engine's own reader), and "Cutting" -> "User polygon" blanks the
// cells outside a polygon drawn with the mouse; "Program setup" refuses a minimum chargeability that
// is not below the maximum and every typed number or spin box text out of its range, and Apply
// without a change writes the same job.
#include "charts/ui/model_section_2d.h"
#include "common/atomic_file.h"
#include "engine/frame/engine_state.h"
#include "engine/frame/job_reader.h"
#include "enginelink/apriori_boundaries.h"
#include "enginelink/job_writer.h"
#include "enginelink/ui/plan_polygon_editor.h"
#include "enginelink/ui/start_model_window.h"
#include "enginelink/ui/cutting_contour_window.h"
#include "enginelink/ui/apriori_boundaries_window.h"
#include "app/cell_grouping.h"
#include "app/ui/program_setup_form.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/job_read_back.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/event_settle.h"
#include "view3d/mode_faces.h"
#include "view3d/ui/chart3d.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cmath>

namespace qv::test {
namespace {


/// Runs `script` once `dialog` is shown (it is shown modally by the command the test triggers).
void whenShown(QWidget* dialog, std::function<void()> script) {
    auto* timer = new QTimer(dialog);
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, dialog, [dialog, timer, script] {
        if (!dialog->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        script();
    });
    timer->start();
}

void mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button) {
    QMouseEvent e(type, pos, target->mapToGlobal(pos), button,
                  type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

/// Selects all of an editable box's text with a click and Ctrl+A and types `text` over it.
void typeOver(QComboBox* box, const QString& text) {
    clickOn(box->lineEdit(), box->lineEdit()->rect().center());
    QTest::keyClick(box->lineEdit(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(box->lineEdit(), text);
}

void clickAt(QCustomPlot& chart, complex p, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF pixel(chart.xAxis->coordToPixel(p.re), chart.yAxis->coordToPixel(p.im));
    mouse(&chart, QEvent::MouseButtonPress, pixel, button);
    mouse(&chart, QEvent::MouseButtonRelease, pixel, button);
}

class SetupWindowsGuiTest : public MainWindowTest {
protected:
    std::unique_ptr<TripMainForm> opened() {
        auto w = makeWindow();
        w->resize(1400, 1000);
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        EXPECT_TRUE(w->OpenDataFiles({Example}));
        return w;
    }
    /// A shown window with a line of resistivity and chargeability readings open.
    std::unique_ptr<TripMainForm> ipLineOpened() {
        auto w = makeWindow();
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        EXPECT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("ip.w3d"), wennerIpLine())}));
        return w;
    }
    /// "Program setup" from the toolbar: `edit` works page `tab`, then "Apply" is clicked, and when
    /// the window stays `refused` looks at it before "Cancel" is clicked. True when Apply closed it.
    static bool setupApplied(TripMainForm& w, int tab, const std::function<void(TSetupForm&)>& edit,
                             const std::function<void(TSetupForm&)>& refused = {}) {
        auto* form = w.findChild<TSetupForm*>("SetupForm");
        EXPECT_NE(form, nullptr);
        bool closed = false;
        whenShown(form, [&] {
            QTabBar* tabs = form->PageControl1->tabBar();
            clickOn(tabs, tabs->tabRect(tab).center());
            edit(*form);
            clickOn(form->abcPicBtn1, form->abcPicBtn1->rect().center());
            closed = !form->isVisible();
            if (closed) return;
            if (refused) refused(*form);
            clickOn(form->abcPicBtn2, form->abcPicBtn2->rect().center());
        });
        w.findChild<QAction*>("SpeedButton4")->trigger();
        return closed;
    }
};

TEST_F(SetupWindowsGuiTest, Set1DModelFillsEveryColumnAndCancelLeavesTheModel) {
    auto w = opened();
    ModelState& m = w->appState().model;
    ASSERT_EQ(m.CurParam, 0);
    const arararofdoubleM before = m.ParamModel[0];
    ASSERT_FALSE(before.empty());
    QAction* set1D = item(*w, "Set1Dmodel1");
    ASSERT_TRUE(w->findChild<QMenu*>("Model1")->actions().contains(set1D));

    // Closed without "Apply": nothing changes.
    whenShown(&w->constrfrm(), [&] { w->constrfrm().reject(); });
    set1D->trigger();
    EXPECT_EQ(m.ParamModel[0], before);

    // One layer: every cell takes the geometric mean of the layers' geometric means.
    double logSum = 0.0;
    const std::size_t layers = before[0][0].size();
    for (std::size_t k = 0; k < layers; ++k) {
        double s = 0.0;
        std::size_t n = 0;
        for (const auto& row : before)
            for (const auto& column : row) {
                s += std::log(column[k]);
                ++n;
            }
        logSum += s / static_cast<double>(n);
    }
    const double expected = std::exp(logSum / layers);
    whenShown(&w->constrfrm(), [&] { QTest::mouseClick(w->constrfrm().SpeedButton1, Qt::LeftButton); });
    set1D->trigger();
    for (const auto& row : m.ParamModel[0])
        for (const auto& column : row) {
            ASSERT_EQ(column.size(), layers);
            for (double v : column) EXPECT_NEAR(v, expected, expected * 1e-9);
        }
    EXPECT_TRUE(w->state().ProjectChanged);
}

// Guards against Enter closing the window: it ends the typing of a value, and the window stays
// until "Apply". The user types a layer value into the table and a limit spread into its box,
// each ended with Enter (the box's Enter went to "Apply", which closed the window at once); "Apply"
// then gives every cell the layer's value.
TEST_F(SetupWindowsGuiTest, Set1DModelEnterEndsATypedValueAndKeepsTheWindow) {
    auto w = opened();
    ModelState& m = w->appState().model;
    ASSERT_EQ(m.CurParam, 0);
    Tconstrfrm& f = w->constrfrm();
    // The keys go where the focus is, as the keyboard's do.
    auto type = [](const char* text) {
        for (const char* c = text; *c; ++c) {
            ASSERT_NE(QApplication::focusWidget(), nullptr);
            QTest::keyClick(QApplication::focusWidget(), *c);
        }
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QCoreApplication::processEvents();
    };
    std::vector<std::string> closedBy;
    whenShown(&f, [&] {
        // The keyboard reaches the window the user works in: the dialog, once it is the active one.
        f.activateWindow();
        ASSERT_TRUE(test::waitForActive(&f));
        QTableWidget* grid = f.AdvStringGrid1;
        const QRect cell = grid->visualItemRect(grid->item(0, 3));
        QTest::mouseMove(grid->viewport(), cell.center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
        ASSERT_EQ(grid->currentColumn(), 3);
        type("250"); // the first key opens the cell's editor
        if (!f.isVisible()) closedBy.push_back("the layer value");
        EXPECT_EQ(grid->item(0, 3)->text().toDouble(), 250.0);
        if (!f.isVisible()) return;
        QTest::mouseMove(f.Edit1);
        QTest::mouseClick(f.Edit1, Qt::LeftButton);
        f.Edit1->selectAll();
        type("20");
        if (!f.isVisible()) return closedBy.push_back("the limit spread");
        QTest::mouseMove(f.SpeedButton1);
        QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
    });
    item(*w, "Set1Dmodel1")->trigger();
    EXPECT_TRUE(closedBy.empty()) << "Enter after " << closedBy.front() << " closed the window";
    if (!closedBy.empty()) return;
    for (const auto& row : m.ParamModel[0])
        for (const auto& column : row)
            for (double v : column) ASSERT_NEAR(v, 250.0, 250.0 * 1e-12);
}

TEST_F(SetupWindowsGuiTest, AprioriBoundariesTravelInTheInversionJob) {
    auto w = opened();
    const arararoffloat3dM& nodes = w->appState().model.ModelNodes;
    QAction* boundaries = item(*w, "Setaprioriboundaries1");
    const QList<QAction*> inversionItems = w->findChild<QMenu*>("Inversion1")->actions();
    ASSERT_GE(inversionItems.size(), 3);
    EXPECT_EQ(inversionItems[0]->text(), "Whole model inv");
    EXPECT_EQ(inversionItems[1], boundaries);
    EXPECT_EQ(inversionItems[2]->text(), "Show progress");

    // "Add whole plane" on level 1, then "Copy boundaries to project and close".
    TFormcont1& f = w->formcont1();
    whenShown(&f, [&] {
        QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    });
    boundaries->trigger();
    const arararofboolM mask = w->appState().inversion.BoundaryMask;
    ASSERT_EQ(static_cast<int>(mask.size()), NodeLevelCount(nodes));
    ASSERT_TRUE(BoundaryMaskFits(mask, nodes));
    EXPECT_TRUE(mask[0].empty());
    ASSERT_FALSE(mask[1].empty());
    for (const arofboolM& row : mask[1])
        for (bool in : row) EXPECT_TRUE(in);

    // Any other close keeps the boundaries of before, also after changing them in the window.
    whenShown(&f, [&] {
        QTest::mouseClick(f.SpeedButton3, Qt::LeftButton);
        f.reject();
    });
    boundaries->trigger();
    EXPECT_EQ(w->appState().inversion.BoundaryMask, mask);

    // The inversion job carries the mask; the engine's reader finds it at its level.
    const engine::EngineState e = InversionJobAsRead(w->appState());
    if (HasFailure()) return;
    ASSERT_EQ(e.ModelMask.size(), mask.size());
    ASSERT_EQ(e.ModelMask[1].size(), mask[1].size());
    for (std::size_t i = 0; i < mask[1].size(); ++i)
        for (std::size_t j = 0; j < mask[1][i].size(); ++j) EXPECT_EQ(e.ModelMask[1][i][j], 1) << i << " " << j;
    EXPECT_TRUE(e.ModelMask[2].empty());

    // A new load empties them: they belong to the mesh they were drawn on.
    w->MarkProjectSaved();
    ASSERT_TRUE(w->OpenDataFiles({Example}));
    EXPECT_TRUE(w->appState().inversion.BoundaryMask.empty());
    EXPECT_TRUE(w->appState().inversion.BoundaryPolygons.empty());

    // So does a new mesh from the "Mesh constructor" command (applied by the fixture).
    whenShown(&f, [&] {
        QTest::mouseClick(f.SpeedButton2, Qt::LeftButton);
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    });
    boundaries->trigger();
    ASSERT_FALSE(w->appState().inversion.BoundaryMask.empty());
    const int meshWindows = meshWindowShown_;
    item(*w, "Newmodel2")->trigger();
    EXPECT_GT(meshWindowShown_, meshWindows);
    EXPECT_TRUE(w->appState().inversion.BoundaryMask.empty());
    EXPECT_TRUE(w->appState().inversion.BoundaryPolygons.empty());
}

TEST_F(SetupWindowsGuiTest, UserPolygonBlanksTheCellsOutside) {
    auto w = opened();
    AppState& s = w->appState();
    const arararoffloat3dM& nodes = s.model.ModelNodes;
    const std::size_t ni = nodes.size() - 1, nj = nodes[0].size() - 1;
    // A rectangle over the middle cells of the plan, drawn with the mouse.
    const complex lo{(nodes[2][2][0].x + nodes[3][3][0].x) / 2, (nodes[2][2][0].y + nodes[3][3][0].y) / 2};
    const complex hi{(nodes[ni - 3][nj - 3][0].x + nodes[ni - 2][nj - 2][0].x) / 2,
                     (nodes[ni - 3][nj - 3][0].y + nodes[ni - 2][nj - 2][0].y) / 2};
    QAction* polygon = item(*w, "Userpolygon1");
    auto* cutting = w->findChild<QMenu*>("Cutting1");
    ASSERT_NE(cutting, nullptr);
    EXPECT_TRUE(w->findChild<QMenu*>("Options1")->actions().contains(cutting->menuAction()));
    ASSERT_TRUE(cutting->actions().contains(polygon));
    ASSERT_FALSE(s.project.UserPolygonChecked);

    // Cancelled: checked, with the polygon it had (none).
    whenShown(&w->formcont(), [&] { w->formcont().reject(); });
    polygon->trigger();
    EXPECT_TRUE(s.project.UserPolygonChecked);
    EXPECT_TRUE(s.view3d.UserPolygon.empty());
    polygon->trigger(); // off again
    EXPECT_FALSE(s.project.UserPolygonChecked);

    TFormcont& f = w->formcont();
    whenShown(&f, [&] {
        QTest::mouseClick(f.SpeedButton1, Qt::LeftButton);
        clickAt(*f.Chart1, lo);
        clickAt(*f.Chart1, {hi.re, lo.im});
        clickAt(*f.Chart1, hi);
        clickAt(*f.Chart1, {lo.re, hi.im}, Qt::RightButton);
        QTest::mouseClick(f.SpeedButton4, Qt::LeftButton);
    });
    s.model.PlaneDir = 0; // the section shows the XZ plane through the middle
    s.model.PlaneRow = static_cast<std::int32_t>(nj / 2);
    const int frames = w->View3DChart().paintCount();
    polygon->trigger();
    // The 3D view is drawn again.
    QTRY_VERIFY(w->View3DChart().paintCount() > frames);
    ASSERT_EQ(s.view3d.UserPolygon.size(), 5u);
    EXPECT_TRUE(s.project.UserPolygonChecked);
    EXPECT_TRUE(polygon->isChecked());
    EXPECT_TRUE(s.project.BlankingCut);
    EXPECT_TRUE(s.view3d.HideBlankedCells);
    // The section leaves out the cells of its plane outside the polygon.
    const ModelSectionData& section = w->ModelSection2d().data();
    EXPECT_TRUE(section.CellHidden(0, 0));
    EXPECT_TRUE(section.CellHidden(static_cast<int>(ni) - 1, 0));
    EXPECT_FALSE(section.CellHidden(static_cast<int>(ni / 2), 0));

    // Cells of the columns inside keep, those outside are blanked on every layer; with "Blank
    // cells" the 3D view leaves them out.
    const arararofboolM& mask = s.view3d.CellMask;
    ASSERT_EQ(mask.size(), ni);
    ASSERT_EQ(s.view3d.BlankingMode, 1);
    for (std::size_t i = 0; i < ni; ++i)
        for (std::size_t j = 0; j < nj; ++j) {
            const bool inside = i >= 3 && i < ni - 3 && j >= 3 && j < nj - 3;
            const bool outside = i < 2 || i >= ni - 2 || j < 2 || j >= nj - 2;
            for (std::size_t k = 0; k < mask[i][j].size(); ++k) {
                if (inside) {
                    EXPECT_FALSE(mask[i][j][k]) << i << " " << j;
                } else if (outside) {
                    EXPECT_TRUE(mask[i][j][k]) << i << " " << j;
                    EXPECT_TRUE(CellBlanked(s.view3d, int(i), int(j), int(k)));
                }
            }
        }

    // Switched off: the cut falls back to the other rules, which blank nothing here.
    polygon->trigger();
    EXPECT_FALSE(s.project.UserPolygonChecked);
    for (const auto& plane : s.view3d.CellMask)
        for (const auto& column : plane)
            for (bool b : column) EXPECT_FALSE(b);
}

// Guards against limits read one by one: a minimum of 40 % with a maximum of 30 % was stored, the
// engine refused the IP inversion later and the Cole-Cole fit reported m at the minimum as a result.
TEST_F(SetupWindowsGuiTest, ApplyRefusesAMinimumChargeabilityAboveTheMaximum) {
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("ip.w3d"), wennerIpLine())}));
    w->SwitchParameterView(ParamIp);
    const CalculationSetup& s = w->appState().calculation;
    const double min0 = s.MinParam[ParamIp], max0 = s.MaxParam[ParamIp];
    ASSERT_LT(min0, 30.0);
    auto* form = w->findChild<TSetupForm*>("SetupForm");
    ASSERT_NE(form, nullptr);
    const auto click = clickOn;
    const auto type = typeOver;
    struct Shown {
        bool openAfterApply = false;
        QString min, max;
    };
    auto runSetup = [&](const QString& typedMin, const QString& typedMax, Shown& shown) {
        whenShown(form, [&, typedMin, typedMax] {
            QTabBar* tabs = form->PageControl1->tabBar();
            click(tabs, tabs->tabRect(1).center()); // "Options"
            type(form->ComboBox1, typedMin);
            type(form->ComboBox2, typedMax);
            click(form->abcPicBtn1, form->abcPicBtn1->rect().center());
            shown.openAfterApply = form->isVisible();
            shown.min = form->ComboBox1->currentText();
            shown.max = form->ComboBox2->currentText();
            if (form->isVisible()) click(form->abcPicBtn2, form->abcPicBtn2->rect().center());
        });
        w->findChild<QAction*>("SpeedButton4")->trigger();
    };

    prompts_.messages.clear();
    Shown refused;
    runSetup("40", "30", refused);
    EXPECT_EQ(prompts_.messages.join('|').toStdString(), "Min chargeability must be less than Max chargeability");
    EXPECT_TRUE(refused.openAfterApply) << "the window stays for the limits to be mended";
    EXPECT_EQ(refused.min, "40");
    EXPECT_EQ(refused.max, "30");
    EXPECT_EQ(s.MinParam[ParamIp], min0);
    EXPECT_EQ(s.MaxParam[ParamIp], max0);

    prompts_.messages.clear();
    w->appState().survey.EngineNeedsFullInput = 0; // as after a forward run: no reminder to make one
    Shown taken;
    runSetup("3", "30", taken);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_FALSE(taken.openAfterApply);
    EXPECT_EQ(s.MinParam[ParamIp], 3.0);
    EXPECT_EQ(s.MaxParam[ParamIp], 30.0);
}

// Guards against the boxes completing a typed number from their items: 10 typed as the maximum
// resistivity became 100 and 1 as the maximum chargeability 10. Each number is typed over one
// box's text and applied; the job the engine reads carries it as typed, and one outside the
// box's range (or a minimum not below the maximum) is refused with its rule, the old value kept;
// a lower bound of 0 is a bound (a sharpness of -3 was taken and the engine refused the run).
TEST_F(SetupWindowsGuiTest, EveryEditableNumberKeepsWhatWasTypedIntoTheJob) {
    struct Case {
        const char* box;
        int tab; // 0 "Inversion", 1 "Options"
        int param;
        const char* typed;
        double engine::InversionSettings::*job;
        const char* refusal; // empty: taken
        bool focused = false; // the focusing parameters are open to the focused method
    };
    using M = engine::InversionSettings;
    const Case cases[] = {
        {"ComboBox6", 0, ParamResistivity, "10", &M::SmoothingFactor, ""},
        {"ComboBox6", 0, ParamResistivity, "1", &M::SmoothingFactor, ""},
        {"ComboBox6", 0, ParamResistivity, "0.5", &M::SmoothingFactor, ""},
        {"ComboBox6", 0, ParamResistivity, "1e5", &M::SmoothingFactor,
         "\"Smoothing factor\" takes a number from 0.0001 to 500; \"1e5\" is not one"},
        {"ComboBox1", 1, ParamResistivity, "10", &M::ResistivityMin, ""},
        {"ComboBox1", 1, ParamResistivity, "1", &M::ResistivityMin, ""},
        {"ComboBox1", 1, ParamResistivity, "0.5", &M::ResistivityMin, ""},
        {"ComboBox1", 1, ParamResistivity, "1e5", &M::ResistivityMin,
         "Min resistivity must be less than Max resistivity"},
        {"ComboBox2", 1, ParamResistivity, "10", &M::ResistivityMax, ""},
        {"ComboBox2", 1, ParamResistivity, "1", &M::ResistivityMax, ""},
        {"ComboBox2", 1, ParamResistivity, "0.5", &M::ResistivityMax, ""},
        {"ComboBox2", 1, ParamResistivity, "1e5", &M::ResistivityMax, ""},
        {"ComboBox4", 1, ParamResistivity, "10", &M::SmoothnessRatio, ""},
        {"ComboBox4", 1, ParamResistivity, "1", &M::SmoothnessRatio, ""},
        {"ComboBox4", 1, ParamResistivity, "0.5", &M::SmoothnessRatio, ""},
        {"ComboBox4", 1, ParamResistivity, "1e5", &M::SmoothnessRatio,
         "\"Smoothness ratio\" takes a number from 0.1 to 10; \"1e5\" is not one"},
        {"ComboBox1", 1, ParamIp, "10", &M::ChargeabilityMin, ""},
        {"ComboBox1", 1, ParamIp, "1", &M::ChargeabilityMin, ""},
        {"ComboBox1", 1, ParamIp, "0.5", &M::ChargeabilityMin, ""},
        {"ComboBox1", 1, ParamIp, "1e5", &M::ChargeabilityMin,
         "\"Min chargeability\" takes a number from -100 to 100; \"1e5\" is not one"},
        {"ComboBox1", 1, ParamIp, "-5", &M::ChargeabilityMin, ""},
        {"ComboBox1", 1, ParamIp, "-200", &M::ChargeabilityMin,
         "\"Min chargeability\" takes a number from -100 to 100; \"-200\" is not one"},
        {"ComboBox2", 1, ParamIp, "10", &M::ChargeabilityMax, ""},
        {"ComboBox2", 1, ParamIp, "1", &M::ChargeabilityMax, ""},
        {"ComboBox2", 1, ParamIp, "0.5", &M::ChargeabilityMax, ""},
        {"ComboBox2", 1, ParamIp, "1e5", &M::ChargeabilityMax,
         "\"Max chargeability\" takes a number from -100 to 100; \"1e5\" is not one"},
        {"Edit1", 0, ParamResistivity, "0.5", &M::Sharpness, "", true},
        {"Edit1", 0, ParamResistivity, "0", &M::Sharpness, "", true},
        {"Edit1", 0, ParamResistivity, "-3", &M::Sharpness,
         "\"Sharpness\" takes a number from 0 to 1; \"-3\" is not one", true},
        {"Edit1", 0, ParamResistivity, "2", &M::Sharpness,
         "\"Sharpness\" takes a number from 0 to 1; \"2\" is not one", true},
    };
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("ip.w3d"), wennerIpLine())}));
    auto* form = w->findChild<TSetupForm*>("SetupForm");
    ASSERT_NE(form, nullptr);
    const CalculationSetup before = w->appState().calculation;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + (c.param == ParamIp ? " (IP) " : " ") + c.typed);
        // The jobs are read in resistivity: they carry the chargeability limits too, and an IP job
        // would first want a resistivity forward run.
        w->appState().calculation = before;
        if (c.focused) w->appState().calculation.InversionMethod = 4;
        w->SwitchParameterView(ParamResistivity);
        const engine::InversionSettings old = InversionJobAsRead(w->appState()).Inversion;
        w->SwitchParameterView(c.param);
        w->appState().survey.EngineNeedsFullInput = 0; // as after a forward run: no reminder to make one
        prompts_.messages.clear();
        bool openAfterApply = false;
        whenShown(form, [&] {
            QTabBar* tabs = form->PageControl1->tabBar();
            clickOn(tabs, tabs->tabRect(c.tab).center());
            if (auto* box = form->findChild<QComboBox*>(c.box)) {
                typeOver(box, c.typed);
                EXPECT_EQ(box->currentText(), c.typed) << "what was typed is what the box shows";
            } else {
                auto* edit = form->findChild<QLineEdit*>(c.box);
                clickOn(edit, edit->rect().center());
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClicks(edit, c.typed);
            }
            clickOn(form->abcPicBtn1, form->abcPicBtn1->rect().center());
            openAfterApply = form->isVisible();
            if (openAfterApply) clickOn(form->abcPicBtn2, form->abcPicBtn2->rect().center());
        });
        w->findChild<QAction*>("SpeedButton4")->trigger();
        w->SwitchParameterView(ParamResistivity);
        w->appState().survey.EngineNeedsFullInput = 1; // the job read alone carries its mesh
        const engine::InversionSettings job = InversionJobAsRead(w->appState()).Inversion;
        if (*c.refusal) {
            EXPECT_EQ(prompts_.messages.join('|').toStdString(), c.refusal);
            EXPECT_TRUE(openAfterApply);
            EXPECT_EQ(job.*c.job, old.*c.job);
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
            EXPECT_FALSE(openAfterApply);
            EXPECT_EQ(job.*c.job, std::stod(c.typed));
        }
    }
}

// Guards against boxes filled with something else than what the next job carries, so that Apply
// without a change altered the job: "Max iterations" of the iterative solver refilled with the
// kind's 100 or 60 over a stored 250, a stored singularity window of 1 stepped over to 0, an
// iteration limit above the box's range cut to it, and numbers shown rounded (a smoothing factor
// the engine reported, the accuracy, a chargeability limit in mV/V) stored as shown.
TEST_F(SetupWindowsGuiTest, ApplyWithoutAChangeWritesTheSameJob) {
    struct Case {
        const char* what;
        int tab; // 0 "Inversion", 1 "Options", 2 "Solver"
        int param;
        std::function<void(AppState&)> stored;
        const char* box; // the box that shows the stored value
        double shown;
    };
    const auto grouped = [](AppState& s, int x) {
        s.form.CellGrouping = true;
        s.view3d.LayerGrouping = DefaultCellGrouping(s.model.ModelNodes[0][0].size() - 1);
        // The first two layers in one group.
        for (std::size_t k = 0; k < s.view3d.LayerGrouping.size(); ++k) {
            s.view3d.LayerGrouping[k].x = x;
            s.view3d.LayerGrouping[k].layerGroup = std::max(0, int(k) - 1);
        }
    };
    // The solver page as a project may hold it: type, iterative kind, its iterations, scheme, window.
    const auto solver = [](int type, int kind, int iterations, int scheme, int window) {
        return [=](AppState& s) {
            CalculationSetup& c = s.calculation;
            c.SolverType = type;
            c.IterativeSolverKind = kind;
            c.SolverMaxIterations = iterations;
            c.SecondaryScheme = scheme;
            c.SingularityWindow = window;
        };
    };
    const Case cases[] = {
        {"start values", 0, ParamResistivity, [](AppState&) {}, "SpinEdit3", 10},
        {"iteration limit above the box's range", 0, ParamResistivity,
         [](AppState& s) { s.calculation.MaxIterations = 2000; }, "SpinEdit3", 2000},
        {"focused with a reported smoothing factor", 0, ParamResistivity,
         [](AppState& s) {
             CalculationSetup& c = s.calculation;
             c.InversionMethod = 4;
             c.ConstructFrom = 1;
             c.SmoothingFactor = 0.0234567;
             c.Threshold = {0.0123, 0.0456};
             c.Sharpness = 0.123456;
             c.StopAtMaxIterations = false;
             c.MaxIterations = 25;
             c.AutoSmoothing = true;
             c.RobustWeighting = false;
         },
         "ComboBox6", 0.0234567},
        {"resistivity limits", 1, ParamResistivity,
         [](AppState& s) {
             s.calculation.MinParam[0] = 0.15;
             s.calculation.MaxParam[0] = 12345.678;
             s.calculation.SmoothnessRatio = 0.333;
         },
         "ComboBox1", 0.15},
        {"chargeability limits in per cent", 1, ParamIp,
         [](AppState& s) {
             s.calculation.MinParam[1] = -2.5;
             s.calculation.MaxParam[1] = 12.345;
         },
         "ComboBox2", 12.345},
        {"chargeability limits in mV/V", 1, ParamIp,
         [](AppState& s) {
             s.form.IPUnitFactors[1] = 10;
             s.calculation.MinParam[1] = 0.37;
             s.calculation.MaxParam[1] = 1.23456789;
         },
         "ComboBox2", 1.23456789 * 10},
        {"cells grouped", 1, ParamResistivity, [&](AppState& s) { grouped(s, 3); }, "GroupCell0_1", 3},
        {"groups wider than the table offers (a 2D line)", 1, ParamResistivity, [&](AppState& s) { grouped(s, 25); },
         "GroupCell1_1", 25},
        {"direct, secondary", 2, ParamResistivity, [](AppState&) {}, "SpinEdit2", 0},
        {"direct, total, window 1", 2, ParamResistivity, solver(0, 0, 100, 0, 1), "SpinEdit2", 1},
        {"direct, total, window 5, double extended mesh", 2, ParamResistivity,
         [&](AppState& s) {
             solver(0, 0, 100, 0, 5)(s);
             s.mesh.ExtendedMeshSize = s.project.ExtendedMeshSize = 1;
         },
         "SpinEdit2", 5},
        {"iterative PCG, 250 iterations", 2, ParamResistivity, solver(1, 0, 250, 1, 0), "SpinEdit1", 250},
        {"iterative biPCGstab, 250 iterations", 2, ParamResistivity, solver(1, 1, 250, 1, 0), "SpinEdit1", 250},
        {"iterative PCG, fine accuracy", 2, ParamResistivity,
         [](AppState& s) {
             s.calculation.SolverType = 1;
             s.calculation.SolverAccuracy = 1.234567891e-8;
         },
         "Edit2", 1.234567891e-8},
    };
    auto w = ipLineOpened();
    AppState& s = w->appState();
    const AppState start = s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.calculation = start.calculation;
        s.form.CellGrouping = start.form.CellGrouping;
        s.form.IPUnitFactors = start.form.IPUnitFactors;
        s.view3d.LayerGrouping = start.view3d.LayerGrouping;
        s.mesh.ExtendedMeshSize = start.mesh.ExtendedMeshSize;
        s.project.ExtendedMeshSize = start.project.ExtendedMeshSize;
        c.stored(s);
        // The jobs are written in resistivity: an IP job would first want a resistivity forward run.
        w->SwitchParameterView(ParamResistivity);
        s.survey.EngineNeedsFullInput = 1;
        const std::vector<std::uint8_t> before = InversionJobBytes(s);
        w->SwitchParameterView(c.param);
        QString shown;
        EXPECT_TRUE(setupApplied(*w, c.tab, [&](TSetupForm& form) {
            auto* box = form.findChild<QWidget*>(c.box);
            if (auto* spin = qobject_cast<QSpinBox*>(box)) shown = spin->text();
            else if (auto* combo = qobject_cast<QComboBox*>(box)) shown = combo->currentText();
            else if (auto* edit = qobject_cast<QLineEdit*>(box)) shown = edit->text();
        }));
        EXPECT_EQ(std::stod(shown.toStdString()), c.shown) << "the box shows " << shown.toStdString();
        w->SwitchParameterView(ParamResistivity);
        EXPECT_TRUE(InversionJobBytes(s) == before) << "Apply without a change altered the job";
    }
}

// Guards against spin boxes that ran their previous value when their text was no value: "0" or
// nothing typed as the iteration limit closed the window and the old limit went into the job; and
// against a box that changed what was typed ("1.5" into a grouping cell became 15). Each
// text is typed into one box as a user does and applied: the job carries a whole number in range,
// anything else is refused naming the box and its range, the typed text left for mending.
TEST_F(SetupWindowsGuiTest, SpinBoxesRefuseWhatIsNoValueInRange) {
    using Value = int (*)(const AppState&, const engine::EngineState&);
    const Value limit = [](const AppState&, const engine::EngineState& e) { return e.Inversion.MaxIterations; };
    const Value solver = [](const AppState&, const engine::EngineState& e) { return e.IterationLimit; };
    const Value window = [](const AppState&, const engine::EngineState& e) { return e.WindowLevel; };
    const Value groupX = [](const AppState& s, const engine::EngineState&) { return s.view3d.LayerGrouping[0].x; };
    const Value groupZ = [](const AppState& s, const engine::EngineState&) {
        return s.view3d.LayerGrouping[2].layerGroup + 1;
    };
    struct Case {
        const char* box;
        int tab;
        const char* typed;
        Value value;
        const char* refusal; // empty: taken
    };
    const Case cases[] = {
        {"SpinEdit3", 0, "25", limit, ""},
        {"SpinEdit3", 0, "1000", limit, ""},
        {"SpinEdit3", 0, "0", limit, "\"Iterations\" takes a whole number from 1 to 1000; \"0\" is not one"},
        {"SpinEdit3", 0, "", limit, "\"Iterations\" takes a whole number from 1 to 1000; the box is empty"},
        {"SpinEdit3", 0, "5000", limit, "\"Iterations\" takes a whole number from 1 to 1000; \"5000\" is not one"},
        {"SpinEdit1", 2, "250", solver, ""},
        {"SpinEdit1", 2, "0", solver, "\"Max iterations\" takes a whole number from 1 to 100000; \"0\" is not one"},
        {"SpinEdit1", 2, "", solver, "\"Max iterations\" takes a whole number from 1 to 100000; the box is empty"},
        {"SpinEdit1", 2, "250000", solver,
         "\"Max iterations\" takes a whole number from 1 to 100000; \"250000\" is not one"},
        {"SpinEdit2", 2, "5", window, ""},
        {"SpinEdit2", 2, "9", window,
         "\"Singularity removal window\" takes a whole number from 0 to 7; \"9\" is not one"},
        {"SpinEdit2", 2, "", window,
         "\"Singularity removal window\" takes a whole number from 0 to 7; the box is empty"},
        {"GroupCell0_1", 1, "3", groupX, ""},
        {"GroupCell0_1", 1, "0", groupX, "\"X\" of layer 1 takes a whole number from 1 to 19; \"0\" is not one"},
        {"GroupCell0_1", 1, "", groupX, "\"X\" of layer 1 takes a whole number from 1 to 19; the box is empty"},
        {"GroupCell0_1", 1, "25", groupX, "\"X\" of layer 1 takes a whole number from 1 to 19; \"25\" is not one"},
        // A decimal is refused as typed, not cut to its digits ("1.5" was taken as 15), nor read
        // with a group separator.
        {"GroupCell0_1", 1, "1.5", groupX, "\"X\" of layer 1 takes a whole number from 1 to 19; \"1.5\" is not one"},
        {"GroupCell0_1", 1, "1,5", groupX, "\"X\" of layer 1 takes a whole number from 1 to 19; \"1,5\" is not one"},
        {"GroupCell0_1", 1, "two", groupX, "\"X\" of layer 1 takes a whole number from 1 to 19; \"two\" is not one"},
        {"SpinEdit1", 2, "2,5", solver, "\"Max iterations\" takes a whole number from 1 to 100000; \"2,5\" is not one"},
        {"GroupCell2_3", 1, "2", groupZ, ""},
        {"GroupCell2_3", 1, "0", groupZ, "\"Z\" of layer 3 takes a whole number from 1 to 10; \"0\" is not one"},
    };
    auto w = ipLineOpened();
    AppState& s = w->appState();
    ASSERT_EQ(s.model.ModelNodes[0][0].size() - 1, 10u) << "the Z rows expect ten layers";
    // Every spin box open to typing: the iterative solver, the total scheme, cells grouped.
    s.calculation.SolverType = 1;
    s.calculation.SecondaryScheme = 0;
    s.form.CellGrouping = true;
    const CalculationSetup start = s.calculation;
    const apoint3 startGrouping = DefaultCellGrouping(10);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.box) + " \"" + c.typed + "\"");
        s.calculation = start;
        s.view3d.LayerGrouping = startGrouping;
        s.survey.EngineNeedsFullInput = 1; // the job read alone carries its mesh
        const int old = c.value(s, InversionJobAsRead(s));
        prompts_.messages.clear();
        QString left;
        const auto editOf = [&](TSetupForm& form) { return form.findChild<QSpinBox*>(c.box)->findChild<QLineEdit*>(); };
        const bool applied = setupApplied(
            *w, c.tab,
            [&](TSetupForm& form) {
                QLineEdit* edit = editOf(form);
                clickOn(edit, edit->rect().center());
                QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
                if (*c.typed) QTest::keyClicks(edit, c.typed);
                else QTest::keyClick(edit, Qt::Key_Delete);
            },
            [&](TSetupForm& form) { left = editOf(form)->text(); });
        s.survey.EngineNeedsFullInput = 1;
        const int now = c.value(s, InversionJobAsRead(s));
        if (*c.refusal) {
            EXPECT_EQ(prompts_.messages.join('|').toStdString(), c.refusal);
            EXPECT_FALSE(applied);
            EXPECT_EQ(left.toStdString(), c.typed) << "the refused text stays in the box";
            EXPECT_EQ(now, old);
        } else {
            EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
            EXPECT_TRUE(applied);
            EXPECT_EQ(now, std::stoi(c.typed));
        }
    }
}

} // namespace
} // namespace qv::test
