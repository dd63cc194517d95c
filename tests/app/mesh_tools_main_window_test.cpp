// Guards the road to the alternative-mesh tools in the running program: a grid survey opened in the
// main window shows the mesh constructor, whose "Set simple  mesh" grid maker (automatic search in
// both directions through "Set search range") and then "Set trapezoidal mesh" editor (automatic
// line search, cross lines by brush) each hand their node table over before "Apply and close"; the
// applied mesh has a node on every electrode.
#include "app/ui/main_window.h"
#include "layout/ui/survey_lines_window.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "meshui/ui/search_range_dialog.h"
#include "meshui/ui/simple_grid_maker_window.h"
#include "meshui/ui/trapezoidal_mesh_window.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/gui_test_support.h"

#include <qcustomplot.h>

#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace qv {
namespace {

template <class T> T* child(QObject* parent, const char* name) {
    T* w = parent->findChild<T*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

class MeshToolsMainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { test::guiApp(); }

    // The user's steps, polled while the modal windows run: lines accepted, the grid maker and the
    // trapezoidal editor used once each from the mesh constructor, then "Apply and close". A timer
    // does not fire again while its own handler waits in a nested window, so each level of windows
    // has its own poll.
    void startPolls(TripMainForm* w) {
        const std::function<void()> levels[] = {[this, w] { driveMain(w); }, [this, w] { driveTools(w); },
                                                [w] {
                                                    Tmmfrm* range = w->mshfrm()->gridMaker()->rangeDialog();
                                                    if (range->isVisible())
                                                        QTest::mouseClick(child<QPushButton>(range, "Button1"), Qt::LeftButton);
                                                }};
        for (const auto& level : levels) {
            auto* timer = new QTimer(w);
            timer->setInterval(10);
            QObject::connect(timer, &QTimer::timeout, w, level);
            timer->start();
        }
    }
    void driveTools(TripMainForm* w) {
        Tmshfrm* mesh = w->mshfrm();
        Tgrdmaker* grid = mesh->gridMaker();
        Trmptrap* trap = mesh->trapezoidalEditor();
        if (grid->isVisible() && !gridBusy_) {
            gridBusy_ = true;
            for (int direction = 0; direction < 2; ++direction) {
                QTest::mouseClick(child<QToolButton>(grid, "SpeedButton3"), Qt::LeftButton);
                if (direction == 0) QTest::mouseClick(child<QToolButton>(grid, "SpeedButton1"), Qt::LeftButton);
            }
            gridLines_ = {grid->maker().FirstLines.size(), grid->maker().SecondLines.size()};
            gridBusy_ = false;
            QTest::mouseClick(child<QToolButton>(grid, "SpeedButton12"), Qt::LeftButton);
            return;
        }
        if (trap->isVisible() && !trapBusy_) {
            trapBusy_ = true;
            TrapEditor& e = trap->editor();
            QTest::mouseClick(child<QToolButton>(trap, "SpeedButton13"), Qt::LeftButton); // lines by x
            QTest::mouseClick(child<QToolButton>(trap, "SpeedButton1"), Qt::LeftButton);
            trap->Chart1->replot();
            for (const double y : {0.0, 8.0}) {
                QTest::mouseClick(child<QToolButton>(trap, "SpeedButton2"), Qt::LeftButton);
                for (std::size_t k = 0; k < e.TrapPoints.size(); ++k)
                    if (e.TrapPoints[k].Y0 == y) {
                        const QPoint at = trap->pointPixel(k).toPoint();
                        QTest::mousePress(trap->Chart1, Qt::LeftButton, {}, at);
                        QTest::mouseRelease(trap->Chart1, Qt::LeftButton, {}, at);
                    }
            }
            trapBusy_ = false;
            QTest::mouseClick(child<QToolButton>(trap, "SpeedButton12"), Qt::LeftButton);
        }
    }
    void driveMain(TripMainForm* w) {
        if (w->formsurv()->isVisible()) {
            QTest::mouseClick(w->formsurv()->SpeedButton4, Qt::LeftButton);
            return;
        }
        Tmshfrm* mesh = w->mshfrm();
        if (!mesh->isVisible() || meshBusy_) return;
        if (step_ == 0) {
            meshBusy_ = true;
            mesh->gridMaker()->draw = SeededNodeSearchDraw(8);
            QTest::mouseClick(child<QToolButton>(mesh, "SpeedButton11"), Qt::LeftButton);
            gridRows_ = w->appState().survey.LineGeometry.size();
            meshBusy_ = false;
            step_ = 1;
        } else if (step_ == 1) {
            meshBusy_ = true;
            mesh->trapezoidalEditor()->draw = SeededNodeSearchDraw(9);
            QTest::mouseClick(child<QToolButton>(mesh, "SpeedButton10"), Qt::LeftButton);
            meshBusy_ = false;
            step_ = 2;
        } else {
            QTest::mouseClick(mesh->findChild<QPushButton*>("Button1"), Qt::LeftButton);
        }
    }

    test::FreshHome home_;
    test::FakePrompts prompts_;
    // Set while a step waits in a nested modal window, so that the poll does not start it again.
    bool meshBusy_ = false;
    bool gridBusy_ = false;
    bool trapBusy_ = false;
    int step_ = 0;
    std::size_t gridRows_ = 0;
    std::pair<std::size_t, std::size_t> gridLines_;
};

TEST_F(MeshToolsMainWindowTest, GridSurveyThroughBothToolsThenApply) {
    TripMainFormOptions options;
    options.enginePath = QV_FAKE_ENGINE;
    options.prompts = &prompts_;
    auto w = std::make_unique<TripMainForm>(options);
    startPolls(w.get());

    const QString path = home_.filePath("grid.w3d");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(test::gridSurveyText(6, 5, 2.0));
    f.close();
    ASSERT_TRUE(w->OpenDataFiles({path})) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(step_, 2);
    EXPECT_EQ(gridLines_, std::make_pair(std::size_t{6}, std::size_t{5}));
    EXPECT_EQ(gridRows_, 30u);

    const AppState& s = w->appState();
    ASSERT_EQ(s.survey.LineGeometry.size(), 30u); // the trapezoidal editor's rows came last
    for (const arofdoubleM& row : s.survey.LineGeometry) {
        EXPECT_EQ(row[3], row[0] / 2.0); // lines by x
        EXPECT_EQ(row[4], row[1] / 2.0); // columns by y
    }
    for (const elec& e : s.survey.Electrodes) {
        bool onNode = false;
        for (const auto& line : s.mesh.XYGrid)
            for (const complex& p : line) onNode = onNode || (std::fabs(p.re - e.x) < 1e-9 && std::fabs(p.im - e.y) < 1e-9);
        EXPECT_TRUE(onNode) << e.x << " " << e.y;
    }
    EXPECT_FALSE(s.mesh.ExtendedMeshNodes.empty());
}

} // namespace
} // namespace qv
