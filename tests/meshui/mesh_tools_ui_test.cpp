// Guards the mesh constructor's editing tools as a user drives them: the three exclusive edit
// modes, node lines removed and added by clicks, a node dragged inside and outside its box, the
// axes after each edit, the cursor preview, rotation and its refusal, the XYZ view, triangle
// markers; the trapezoidal editor by brush and cross lines handing rows (X0, Y0, 0, Line, Column,
// 0) to the constructor, every command in sight at its default size, its band, click and
// add/remove modes in a view turned by the kept angle, its line search; the grid
// maker's fence, a 3 x 4 grid, parallel directions and the search-range dialog.
#include "charts/ui/chart_point_series.h"
#include "charts/ui/projection_chart.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "meshui/ui/mouse_overlay.h"
#include "meshui/ui/search_range_dialog.h"
#include "meshui/ui/simple_grid_maker_window.h"
#include "meshui/ui/trapezoidal_mesh_window.h"
#include "meshui/xy_mesh_editing.h"
#include "tests/meshui/electrode_fixtures.h"
#include "tests/support/event_settle.h"

#include <qcustomplot.h>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QSignalSpy>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace qv {
namespace {

// Built on first use and left undeleted, so one application serves all the tests. QApplication
// keeps a reference to argc and the argv pointer, which is why argc, name and argv are static and
// outlive this call.
QApplication& app() {
    static int argc = 1;
    static char name[] = "meshui_tools_ui_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = new QApplication(argc, argv);
    return *a;
}

// The result follows the axis ranges in force at the moment of the call and is rounded to a whole
// pixel. Ask again after an edit or replot, and give a comparison with the exact coordinate a
// tolerance.
QPoint pixelOf(QCustomPlot* chart, double x, double y) {
    return QPointF(chart->xAxis->coordToPixel(x), chart->yAxis->coordToPixel(y)).toPoint();
}

// Delivered at once, not through the window system.
void moveMouse(QWidget* w, QPoint at) {
    // No button is reported, so the widget sees a hover even when the caller has sent a press
    // before it.
    QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Sends one event per notch, with the sign of steps giving the direction; zero sends nothing. The
// left button is reported as held because the callers turn the wheel in the middle of a fence
// drag.
void wheel(QWidget* w, QPoint at, int steps) {
    for (int k = 0; k < std::abs(steps); ++k) {
        // 120 is Qt's angle delta for one notch of an ordinary wheel.
        QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, steps > 0 ? 120 : -120), Qt::LeftButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    }
}

// Each test starts from a fresh survey of 24 electrodes, 6 along x and 4 along y, already
// triangulated and drawn in a shown window.
class MeshToolsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // x is the outer loop, so electrode (i, j) has index 4 * i + j. Tests rely on this: index
        // 4 is i = 1, j = 0, the electrode at (10, 0).
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 4; ++j)
                test::addMeshElectrode(mesh, survey, 10.0 * i, 20.0 * j);
        mesh.PaddingBase = 50;
        logic.BuildTriangulation();
        // Messages and questions go into one list and each question is answered with yes, so a
        // test can check the wording without a dialog waiting for an answer.
        window.showMessage = [this](const QString& m) { messages << m; };
        window.askYesNo = [this](const QString& q) {
            messages << q;
            return true;
        };
        window.resize(1200, 900);
        window.show();
        // The clicks below need real geometry, so the set-up stops here if the window never gets
        // exposed.
        ASSERT_TRUE(test::waitForExposed(&window));
        window.SpeedButton1Click();
        // The replot lays out the axis rectangle, on which the conversions from coordinates to
        // pixels depend.
        window.Chart1->replot();
    }
    // Finds a descendant by object name and type. The check is EXPECT because gtest's ASSERT needs
    // a function returning void; a wrong name is therefore reported, but the null pointer still
    // reaches the caller.
    template <class T> T* child(QObject* parent, const char* name) {
        T* w = parent->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // Press and release fall on the same pixel, so this is never a drag. Tests that drag a node
    // send the two events themselves.
    void click(QWidget* w, QPoint at, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mousePress(w, b, {}, at);
        QTest::mouseRelease(w, b, {}, at);
    }

    // The member order matters. The application must exist before the window is built, and logic
    // takes mesh and survey, so those stand before it; destruction runs in reverse and takes the
    // window down first.
    QApplication& app_ = app();
    MeshState mesh;
    SurveyState survey;
    MeshConstructor logic{mesh, survey};
    Tmshfrm window{logic};
    QStringList messages;
};

// Goes from one mode straight to another without switching the first one off, then presses the
// active button again to get back to no mode.
TEST_F(MeshToolsTest, EditModesAreExclusiveAndStopTheZoom) {
    auto* remove = child<QToolButton>(&window, "SpeedButton2");
    auto* add = child<QToolButton>(&window, "SpeedButton3");
    auto* nodes = child<QToolButton>(&window, "SpeedButton7");
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_EQ(window.editMode(), Tmshfrm::EditMode::RemoveRow);
    // Zooming by wheel or drag has to be off while a mode is active; it must return once the mode
    // is left, as checked further down.
    EXPECT_FALSE(window.Chart1->interactions().testFlag(QCP::iRangeZoom));
    QTest::mouseClick(nodes, Qt::LeftButton);
    EXPECT_EQ(window.editMode(), Tmshfrm::EditMode::MoveNode);
    EXPECT_FALSE(remove->isChecked());
    EXPECT_TRUE(nodes->isChecked());
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_TRUE(add->isChecked());
    EXPECT_FALSE(nodes->isChecked());
    moveMouse(window.Chart1, window.Chart1->rect().center());
    // Adding lines previews a single cursor line, while moving nodes shows a cross of two, as the
    // end of this test checks.
    EXPECT_EQ(window.cursorLineCount(), 1);
    QTest::mouseClick(add, Qt::LeftButton);
    EXPECT_EQ(window.editMode(), Tmshfrm::EditMode::None);
    EXPECT_TRUE(window.Chart1->interactions().testFlag(QCP::iRangeZoom));
    // The preview must vanish with the mode itself; no mouse move is sent in between.
    EXPECT_EQ(window.cursorLineCount(), 0);
    QTest::mouseClick(nodes, Qt::LeftButton);
    moveMouse(window.Chart1, window.Chart1->rect().center() + QPoint(3, 3));
    EXPECT_EQ(window.cursorLineCount(), 2);
}

TEST_F(MeshToolsTest, RowsAreRemovedAndAddedByClicks) {
    ASSERT_GE(mesh.XYGrid.size(), 4u);
    const std::size_t lines = mesh.XYGrid.size(), nodes = mesh.XYGrid[0].size();
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton2"), Qt::LeftButton);
    const complex onLine = mesh.XYGrid[2][1];
    click(window.Chart1, pixelOf(window.Chart1, onLine.re, (mesh.XYGrid[2][1].im + mesh.XYGrid[2][2].im) / 2));
    EXPECT_EQ(mesh.XYGrid.size(), lines - 1);

    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton3"), Qt::LeftButton);
    const complex a = mesh.XYGrid[1][1], b = mesh.XYGrid[2][1];
    const double x = a.re + 0.3 * (b.re - a.re), y = (mesh.XYGrid[1][1].im + mesh.XYGrid[1][2].im) / 2;
    click(window.Chart1, pixelOf(window.Chart1, x, y));
    ASSERT_EQ(mesh.XYGrid.size(), lines);
    // The new line takes index 2, between the two it was placed between. One percent of their
    // distance allows for the click being rounded to a whole pixel.
    EXPECT_NEAR(mesh.XYGrid[2][1].re, x, std::fabs(b.re - a.re) * 0.01);
    // A right click swaps "X- subdiv" for "Y- subdiv": the next click adds a node row.
    click(window.Chart1, pixelOf(window.Chart1, x, y), Qt::RightButton);
    EXPECT_EQ(window.subdivDirection(Tmshfrm::EditMode::AddRow), 1);
    const complex c = mesh.XYGrid[1][1], d = mesh.XYGrid[1][2];
    // Here the x lies midway between two lines and the y at 40 percent between nodes 1 and 2, so
    // the click falls clear of the existing lines in both directions.
    click(window.Chart1, pixelOf(window.Chart1, (mesh.XYGrid[1][1].re + mesh.XYGrid[2][1].re) / 2, c.im + 0.4 * (d.im - c.im)));
    // A node row runs across the lines, so it shows as a longer inner array while the number of
    // lines stays as it was.
    EXPECT_EQ(mesh.XYGrid[0].size(), nodes + 1);
}

// Guards the XY view's axes after an edit: they spread over the cursor lines (1e7 m from the
// mouse) and over the corners of a topography map shown earlier, so the mesh shrank to a dot.
TEST_F(MeshToolsTest, AxesCoverTheMeshAfterEveryEdit) {
    // Takes the bounding box of all nodes and electrodes and demands two things of each axis: it
    // contains the box, and it is at most 1.5 times as long. The second bound catches stray items
    // that stretch the axes.
    const auto expectAxesOnTheMesh = [&](const char* what) {
        window.Chart1->replot();
        // The extremes start inverted, so the first point taken sets all four.
        double xmin = 1e300, xmax = -1e300, ymin = 1e300, ymax = -1e300;
        const auto take = [&](double x, double y) {
            xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        };
        for (const auto& line : mesh.XYGrid)
            for (const complex& p : line) take(p.re, p.im);
        for (const datump& e : mesh.MeshElectrodes) take(e.x, e.y);
        const QCPRange xs = window.Chart1->xAxis->range(), ys = window.Chart1->yAxis->range();
        EXPECT_LE(xs.lower, xmin) << what;
        EXPECT_GE(xs.upper, xmax) << what;
        EXPECT_LE(ys.lower, ymin) << what;
        EXPECT_GE(ys.upper, ymax) << what;
        // For a mesh 100 wide the axis may span up to 150, which leaves room for a margin but none
        // for far-off cursor lines.
        EXPECT_LE(xs.size(), 1.5 * (xmax - xmin)) << what;
        EXPECT_LE(ys.size(), 1.5 * (ymax - ymin)) << what;
    };
    // Puts the cursor lines on the chart and proves they are there, since the edit that follows
    // must fit the axes with them present. The ASSERT leaves only this lambda, not the test.
    const auto hover = [&](QPoint at) {
        moveMouse(window.Chart1, at);
        ASSERT_GE(window.cursorLineCount(), 1);
    };
    const std::size_t lines = mesh.XYGrid.size();
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton2"), Qt::LeftButton);
    const QPoint onLine = pixelOf(window.Chart1, mesh.XYGrid[2][1].re, (mesh.XYGrid[2][1].im + mesh.XYGrid[2][2].im) / 2);
    hover(onLine);
    click(window.Chart1, onLine);
    ASSERT_EQ(mesh.XYGrid.size(), lines - 1);
    expectAxesOnTheMesh("Remove rows");

    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton3"), Qt::LeftButton);
    const complex a = mesh.XYGrid[1][1], b = mesh.XYGrid[2][1];
    const QPoint between = pixelOf(window.Chart1, a.re + 0.4 * (b.re - a.re), (a.im + mesh.XYGrid[1][2].im) / 2);
    hover(between);
    click(window.Chart1, between);
    ASSERT_EQ(mesh.XYGrid.size(), lines);
    expectAxesOnTheMesh("Add rows");

    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton7"), Qt::LeftButton);
    const complex start = mesh.XYGrid[2][2];
    const NodeDropBox box = NodeDropBoxOf(mesh.XYGrid, 2, 2);
    const QPoint from = pixelOf(window.Chart1, start.re, start.im);
    // Halfway from the node to the right edge of its box, hence a drop the editor accepts.
    const QPoint to = pixelOf(window.Chart1, start.re + 0.5 * (box.xTo - start.re), start.im);
    hover(from);
    QTest::mousePress(window.Chart1, Qt::LeftButton, {}, from);
    hover(to);
    QTest::mouseRelease(window.Chart1, Qt::LeftButton, {}, to);
    // Without a real move the axes check below would pass on an unchanged mesh and prove nothing.
    ASSERT_NE(mesh.XYGrid[2][2].re, start.re);
    expectAxesOnTheMesh("Move nodes");
    // A second press on the same button leaves the mode before the map is tried.
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton7"), Qt::LeftButton);

    // A map shown and hidden again leaves its corners behind; a smaller survey then gets its own axes.
    window.SetTopoMap(true);
    window.SetTopoMap(false);
    // Both electrode lists and the padding shrink tenfold together, so the rebuilt mesh is about a
    // tenth of the old one. Corners left over from the map would then exceed the 1.5 limit by far.
    for (datump& e : mesh.MeshElectrodes) e.x *= 0.1, e.y *= 0.1, e.u *= 0.1, e.v *= 0.1;
    for (elec& e : survey.Electrodes) e.x *= 0.1, e.y *= 0.1;
    mesh.PaddingBase = 5;
    logic.BuildTriangulation();
    window.SpeedButton1Click();
    expectAxesOnTheMesh("smaller survey after the map");
}

// Three drags of node (2, 2): one that ends inside its box, one that ends beyond it, and one whose
// press misses the node.
TEST_F(MeshToolsTest, ANodeMovesOnlyWithinItsBox) {
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton7"), Qt::LeftButton);
    const complex start = mesh.XYGrid[2][2];
    // The box is worked out from the grid before the first drag and reused for the second; it sets
    // how far this node may go.
    const NodeDropBox box = NodeDropBoxOf(mesh.XYGrid, 2, 2);
    const double inX = start.re + 0.6 * (box.xTo - start.re), inY = start.im;
    QTest::mousePress(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, start.re, start.im));
    QTest::mouseRelease(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, inX, inY));
    // The drop is rounded to a pixel, so the node may differ from the target by up to 5 percent of
    // the way to the edge.
    EXPECT_NEAR(mesh.XYGrid[2][2].re, inX, std::fabs(box.xTo - start.re) * 0.05);
    const complex moved = mesh.XYGrid[2][2];
    QTest::mousePress(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, moved.re, moved.im));
    // Ends one whole box width to the right of the right edge, so pixel rounding cannot bring it
    // back inside.
    QTest::mouseRelease(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, box.xTo + (box.xTo - box.xFrom), inY));
    // Compared exactly: a refused drop must leave the coordinate untouched, not put it back
    // approximately.
    EXPECT_EQ(mesh.XYGrid[2][2].re, moved.re);
    // A press away from every node picks nothing.
    QTest::mousePress(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, moved.re, moved.im) + QPoint(4, 4));
    QTest::mouseRelease(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, moved.re + 0.1, moved.im));
    EXPECT_EQ(mesh.XYGrid[2][2].re, moved.re);
}

// The engine keeps the mesh of its last job: every edit of the grid, applied or not, makes the next
// job carry the mesh again.
TEST_F(MeshToolsTest, GridEditsMakeTheNextJobCarryTheMesh) {
    ASSERT_GE(mesh.XYGrid.size(), 4u);
    // One way of changing the grid, with the name that a failed check prints through SCOPED_TRACE.
    struct Edit {
        const char* name;
        std::function<void()> run;
    };
    // The edits run in this order on one grid, each starting from what the previous one left. The
    // lambdas therefore read sizes and nodes when they run, and the first three also check that
    // their change took place.
    const Edit edits[] = {
        {"row removed",
         [&] {
             QTest::mouseClick(child<QToolButton>(&window, "SpeedButton2"), Qt::LeftButton);
             const std::size_t lines = mesh.XYGrid.size();
             click(window.Chart1, pixelOf(window.Chart1, mesh.XYGrid[2][1].re, (mesh.XYGrid[2][1].im + mesh.XYGrid[2][2].im) / 2));
             EXPECT_EQ(mesh.XYGrid.size(), lines - 1);
         }},
        {"row added",
         [&] {
             QTest::mouseClick(child<QToolButton>(&window, "SpeedButton3"), Qt::LeftButton);
             const std::size_t lines = mesh.XYGrid.size();
             const complex a = mesh.XYGrid[1][1], b = mesh.XYGrid[2][1];
             click(window.Chart1, pixelOf(window.Chart1, a.re + 0.3 * (b.re - a.re), (a.im + mesh.XYGrid[1][2].im) / 2));
             EXPECT_EQ(mesh.XYGrid.size(), lines + 1);
         }},
        {"node moved",
         [&] {
             QTest::mouseClick(child<QToolButton>(&window, "SpeedButton7"), Qt::LeftButton);
             const complex start = mesh.XYGrid[2][2];
             const NodeDropBox box = NodeDropBoxOf(mesh.XYGrid, 2, 2);
             QTest::mousePress(window.Chart1, Qt::LeftButton, {}, pixelOf(window.Chart1, start.re, start.im));
             QTest::mouseRelease(window.Chart1, Qt::LeftButton, {},
                                 pixelOf(window.Chart1, start.re + 0.6 * (box.xTo - start.re), start.im));
             EXPECT_NE(mesh.XYGrid[2][2].re, start.re);
         }},
        {"Correct mesh", [&] { window.findChild<QAction*>("Correctmesh1")->trigger(); }},
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.name);
        // Cleared before each edit; otherwise the flag raised by the first one would satisfy the
        // check for all the others.
        survey.EngineNeedsFullInput = 0; // as after a job
        e.run();
        EXPECT_EQ(int{survey.EngineNeedsFullInput}, 1);
    }
}

TEST_F(MeshToolsTest, RotationTurnsTheSurveyAndRefusesText) {
    auto* angle = child<QLineEdit>(&window, "Edit10");
    angle->setText("abc");
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton5"), Qt::LeftButton);
    // Text that is not a number gives one message and no rotation, so there is nothing to undo
    // afterwards.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_EQ(mesh.SurveyRotationUndo, 0.0);
    angle->setText("30");
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton5"), Qt::LeftButton);
    EXPECT_EQ(mesh.SurveyRotationAngle, 30.0);
    // An accepted angle is written back to the field with one decimal.
    EXPECT_EQ(angle->text(), QString("30.0"));
    EXPECT_NEAR(mesh.MeshElectrodes[4].x, RotatedPoint({10, 0}, 30).re, 1e-9);
    QTest::mouseClick(child<QToolButton>(&window, "SpeedButton6"), Qt::LeftButton);
    // The undo button has to restore the coordinates and also clear the stored undo angle.
    EXPECT_NEAR(mesh.MeshElectrodes[4].x, 10.0, 1e-9);
    EXPECT_EQ(mesh.SurveyRotationUndo, 0.0);
}

TEST_F(MeshToolsTest, XYZViewShowsTheOutlineAndMarkersFollowTheirKind) {
    mesh.MeshElectrodes[0].usage = 1;
    mesh.MeshElectrodes[1].usage = 2;
    window.drawElectrodes();
    EXPECT_EQ(window.electrodeSeries()->point(0).shape, ChartPointSeries::Pointer::Triangle);
    EXPECT_EQ(window.electrodeSeries()->point(1).shape, ChartPointSeries::Pointer::DownTriangle);
    // An electrode with no special usage carries no shape of its own, so the optional stays empty.
    EXPECT_FALSE(window.electrodeSeries()->point(2).shape.has_value());

    child<QTabWidget>(&window, "PageControl1")->setCurrentIndex(1);
    const std::size_t ni = mesh.XYGrid.size(), nj = mesh.XYGrid[0].size(), nk = mesh.NodeDepths[0][0].size();
    // Counts the cells on the six outer faces: top and bottom, then four sides of nk - 1 layers.
    // With 3 nodes each way this is 2 * 2 * 2 + 2 * 2 * (2 + 2) = 24, four cells on each of six
    // faces.
    const std::size_t cells = 2 * (ni - 1) * (nj - 1) + (nk - 1) * 2 * ((nj - 1) + (ni - 1));
    // The outline takes six polyline points for each surface cell; the point list below holds the
    // 24 electrodes.
    EXPECT_EQ(window.xyzView()->polyline().size(), 6 * cells);
    EXPECT_EQ(window.xyzView()->points().size(), 24u);
}

TEST_F(MeshToolsTest, TrapezoidalEditorByBrushAndCrossLinesHandsItsRows) {
    Trmptrap* trap = window.trapezoidalEditor();
    bool driven = false;
    // SpeedButton10Click returns only after the editor closes, so the steps are queued first and
    // run from the editor's own event loop.
    QTimer::singleShot(0, [&] {
        driven = true;
        trap->Chart1->replot();
        TrapEditor& e = trap->editor();
        // Clicks the point's pixel in the chart as it is now, assigning it to the current line
        // with the left button.
        auto brush = [&](std::size_t k, Qt::MouseButton b = Qt::LeftButton) {
            const QPoint at = trap->pointPixel(k).toPoint();
            QTest::mousePress(trap->Chart1, b, {}, at);
            QTest::mouseRelease(trap->Chart1, b, {}, at);
        };
        // Two lines along x: the electrodes at y = 0 and at y = 20.
        for (int line = 0; line < 2; ++line) {
            QTest::mouseClick(child<QToolButton>(trap, "SpeedButton2"), Qt::LeftButton);
            for (std::size_t k = 0; k < e.TrapPoints.size(); ++k)
                if (e.TrapPoints[k].Y0 == 20.0 * line) brush(k);
        }
        // Six points on the current line, twelve assigned so far, 24 in all.
        EXPECT_EQ(trap->statusText(1), QString("6/12/24"));
        brush(0, Qt::RightButton); // a point of another line stays
        EXPECT_EQ(e.TrapPoints[0].Line, 0);
        // Cross lines at both ends.
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton1"), Qt::LeftButton);
        ASSERT_TRUE(e.crossMode);
        // Only points already on a line are brushed, which makes two per cross line. The columns
        // in between are not touched by hand, yet the rows below must number them too.
        for (const double x : {0.0, 50.0}) {
            QTest::mouseClick(child<QToolButton>(trap, "SpeedButton2"), Qt::LeftButton);
            for (std::size_t k = 0; k < e.TrapPoints.size(); ++k)
                if (e.TrapPoints[k].X0 == x && e.TrapPoints[k].Line != -1) brush(k);
        }
        // The check must pass before the rows are handed over with the next button.
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton10"), Qt::LeftButton);
        EXPECT_EQ(trap->statusText(2), QString("All right"));
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton12"), Qt::LeftButton);
    });
    window.SpeedButton10Click(false);
    // Proves the queued steps ran; without it a dialog that never opened could go unnoticed.
    ASSERT_TRUE(driven);
    ASSERT_EQ(survey.LineGeometry.size(), 12u);
    for (const arofdoubleM& row : survey.LineGeometry) {
        ASSERT_EQ(row.size(), 6u);
        EXPECT_EQ(row[2], 0.0);
        EXPECT_EQ(row[5], 0.0);
        EXPECT_EQ(row[3], row[1] / 20.0);  // line by y
        EXPECT_EQ(row[4], row[0] / 10.0);  // column by x
    }
    // The rebuilt grid has a node on every tied electrode.
    for (const arofdoubleM& row : survey.LineGeometry) {
        // Looks through the whole grid, since the rebuilt mesh may have more lines than the
        // electrodes need.
        bool onNode = false;
        for (const auto& line : mesh.XYGrid)
            for (const complex& p : line) onNode = onNode || (std::fabs(p.re - row[0]) < 1e-9 && std::fabs(p.im - row[1]) < 1e-9);
        EXPECT_TRUE(onNode);
    }
    // Right click: the question, then back to the generated mesh.
    window.SpeedButton10Click(true);
    // The fixture answers yes, so the geometry is dropped at once.
    EXPECT_EQ(messages.last(), QString("Remove trapezoidal mesh?"));
    EXPECT_TRUE(survey.LineGeometry.empty());
}

TEST_F(MeshToolsTest, TrapezoidalBandClickAndAddRemoveModes) {
    Trmptrap* trap = window.trapezoidalEditor();
    // Set before the editor opens, so opening it has to apply the angle to the points it loads.
    trap->editor().viewAngle = 90; // kept from an earlier use
    QTimer::singleShot(0, [&] {
        trap->Chart1->replot();
        TrapEditor& e = trap->editor();
        // At 90 degrees a survey point (x, y) is shown at (y, -x). X and Y hold the turned
        // position, X0 and Y0 the survey one.
        EXPECT_NEAR(e.TrapPoints[4].X, 0.0, 1e-9); // (10, 0) shown turned by the kept angle
        EXPECT_NEAR(e.TrapPoints[4].Y, -10.0, 1e-9);
        // Band: one press takes every point within the band's half-width of the mouse's y.
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton2"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(trap, "abcToolbarButton1"), Qt::LeftButton);
        const QPoint row = trap->pointPixel(4).toPoint(); // survey y = 0 runs along the view's x
        // The first press turned the band on; this second one changes its orientation. The survey
        // row y = 0 is shown at X = 0 with Y from 0 to -50, so a vertical band through point 4
        // takes all six.
        QTest::mouseClick(child<QToolButton>(trap, "abcToolbarButton1"), Qt::LeftButton); // vertical band
        ASSERT_EQ(e.bandOrientation, -1);
        QTest::mousePress(trap->Chart1, Qt::LeftButton, {}, row);
        QTest::mouseRelease(trap->Chart1, Qt::LeftButton, {}, row);
        EXPECT_EQ(trap->statusText(1), QString("6/6/24"));
        // Click: Ctrl+left makes a point's line current, a right click takes a point off.
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton11"), Qt::LeftButton);
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton2"), Qt::LeftButton);
        // The new line is number 1 and still empty, which lets the Ctrl click below show a real
        // change back to 0.
        EXPECT_EQ(e.currentLine, 1);
        QTest::mousePress(trap->Chart1, Qt::LeftButton, Qt::ControlModifier, row);
        EXPECT_EQ(e.currentLine, 0);
        QTest::mousePress(trap->Chart1, Qt::RightButton, {}, row);
        // -1 marks a point that belongs to no line.
        EXPECT_EQ(e.TrapPoints[4].Line, -1);
        // Add/remove: a point where the user clicks, in survey coordinates; right click deletes it.
        QTest::mouseClick(child<QToolButton>(trap, "abcToolbarButton2"), Qt::LeftButton);
        // The view position (30, -25) turned back gives x = 25 and y = 30 in the survey. The half
        // unit allowed below covers rounding to a pixel.
        const QPoint at = QPointF(trap->Chart1->xAxis->coordToPixel(30), trap->Chart1->yAxis->coordToPixel(-25)).toPoint();
        QTest::mousePress(trap->Chart1, Qt::LeftButton, {}, at);
        ASSERT_EQ(e.TrapPoints.size(), 25u);
        EXPECT_NEAR(e.TrapPoints[24].X0, 25.0, 0.5);
        EXPECT_NEAR(e.TrapPoints[24].Y0, 30.0, 0.5);
        QTest::mousePress(trap->Chart1, Qt::RightButton, {}, at);
        EXPECT_EQ(e.TrapPoints.size(), 24u);
        // Closes the editor so that the call that opened it returns.
        trap->reject();
    });
    window.SpeedButton10Click(false);
}

// Guards the trapezoidal editor at its default size: "+1 deg" to "Use" ran past the end of a
// one-row tool bar whose overflow arrow did nothing, and "Search" stayed in cross-lines mode.
TEST_F(MeshToolsTest, TrapezoidalCommandsAreInSightAndUseTakesTheMouse) {
    Trmptrap* trap = window.trapezoidalEditor();
    // A fixed seed makes the line search repeatable from run to run.
    trap->draw = SeededNodeSearchDraw(11);
    bool driven = false;
    QTimer::singleShot(0, [&] {
        driven = true;
        ASSERT_EQ(trap->width(), 900);
        // isVisible stays true for a widget pushed beyond the window's edge, so the rectangle is
        // also mapped to the window and must lie wholly inside it. A failure reports name,
        // position and size.
        const auto inSight = [&](const char* name) {
            auto* w = trap->findChild<QWidget*>(name);
            if (!w) return ::testing::AssertionFailure() << name << " missing";
            const QRect at(w->mapTo(trap, QPoint(0, 0)), w->size());
            if (!w->isVisible() || !trap->rect().contains(at))
                return ::testing::AssertionFailure() << name << " at " << at.x() << "," << at.y() << " size "
                                                     << at.width() << "x" << at.height() << " visible "
                                                     << w->isVisible();
            return ::testing::AssertionSuccess();
        };
        for (const char* name : {"SpeedButton2", "SpeedButton13", "SpeedButton4", "SpeedButton3", "SpeedButton1",
                                 "SpinEdit1", "ComboBox1", "SpeedButton8", "SpeedButton11", "abcToolbarButton1",
                                 "SpeedButton9", "abcToolbarButton2", "SpeedButton5", "SpeedButton6", "SpeedButton7",
                                 "SpeedButton10", "SpeedButton12"})
            EXPECT_TRUE(inSight(name));
        const auto press = [&](const char* name) {
            auto* b = child<QToolButton>(trap, name);
            QTest::mouseMove(b);
            QTest::mouseClick(b, Qt::LeftButton);
        };
        TrapEditor& e = trap->editor();
        e.searchVertical = false; // "Horizontal": lines by y
        // The search puts all 24 points on lines, so the cross lines can be marked straight
        // afterwards.
        press("SpeedButton13");
        press("SpeedButton1");
        ASSERT_TRUE(e.crossMode);
        // The new layout arrives through posted events; checking before they are handled would see
        // the old positions.
        ASSERT_TRUE(test::settlePostedEvents()); // the tool bar lays itself out again
        EXPECT_FALSE(child<QToolButton>(trap, "SpeedButton13")->isVisible());
        // Leaves cross-lines mode to see the search button come back, then enters it again for the
        // rest of the test.
        press("SpeedButton1");
        ASSERT_TRUE(test::settlePostedEvents());
        EXPECT_TRUE(inSight("SpeedButton13"));
        press("SpeedButton1");
        ASSERT_TRUE(e.crossMode);
        // The tool bar's new layout can change the chart's size, so the chart is drawn again
        // before pixels are asked for.
        trap->Chart1->replot();
        for (const double x : {0.0, 50.0}) {
            press("SpeedButton2");
            for (std::size_t k = 0; k < e.TrapPoints.size(); ++k)
                if (e.TrapPoints[k].X0 == x) {
                    const QPoint at = trap->pointPixel(k).toPoint();
                    QTest::mouseMove(trap->Chart1, at);
                    QTest::mousePress(trap->Chart1, Qt::LeftButton, {}, at);
                    QTest::mouseRelease(trap->Chart1, Qt::LeftButton, {}, at);
                }
        }
        press("SpeedButton12");
        // If the editor stayed open, the call below would not return. Closing it here lets the
        // test end with a failed count of rows instead.
        if (trap->isVisible()) trap->reject(); // the check failed: not handed over
    });
    window.SpeedButton10Click(false);
    ASSERT_TRUE(driven);
    // All four lines were tied, so each of the 24 electrodes has a row.
    EXPECT_EQ(survey.LineGeometry.size(), 24u);
}

TEST_F(MeshToolsTest, TrapezoidalSearchAssignsEveryPointALine) {
    Trmptrap* trap = window.trapezoidalEditor();
    trap->draw = SeededNodeSearchDraw(11);
    QTimer::singleShot(0, [&] {
        // The count is read as soon as the click returns, so the search must finish within the
        // click and report it once.
        QSignalSpy done(trap, &Trmptrap::searchFinished);
        trap->editor().searchVertical = false; // "Horizontal": lines by y
        QTest::mouseClick(child<QToolButton>(trap, "SpeedButton13"), Qt::LeftButton);
        EXPECT_EQ(done.count(), 1);
        std::set<std::int32_t> lines;
        for (const TrapPoint& p : trap->editor().TrapPoints) lines.insert(p.Line);
        // One line for each y of the survey: 0, 20, 40 and 60. A point left without a line would
        // add -1 to the set.
        EXPECT_EQ(lines, (std::set<std::int32_t>{0, 1, 2, 3}));
        EXPECT_TRUE(trap->isEnabled());
        trap->reject();
    });
    window.SpeedButton10Click(false);
    EXPECT_TRUE(survey.LineGeometry.empty()); // closed without "Use"
}

TEST_F(MeshToolsTest, GridMakerFenceAndAThreeByFourGrid) {
    Tgrdmaker* grid = window.gridMaker();
    QTimer::singleShot(0, [&] {
        grid->Chart1->replot();
        GridMaker& g = grid->maker();
        EXPECT_EQ(grid->mode(), Tgrdmaker::Mode::AddRemove);
        EXPECT_FALSE(g.fenceMode);
        QTest::mouseClick(child<QToolButton>(grid, "abcToolbarButton1"), Qt::LeftButton);
        const int y = grid->Chart1->axisRect()->center().y();
        QTest::mousePress(grid->Chart1, Qt::LeftButton, {}, QPoint(100, y));
        wheel(grid->Chart1, QPoint(150, y), 2);
        // A fence starts with one line and two notches add two more.
        EXPECT_EQ(grid->fenceCount(), 3);
        QTest::mouseRelease(grid->Chart1, Qt::LeftButton, {}, QPoint(200, y));
        ASSERT_EQ(g.FirstLines.size(), 3u);
        // The lines split the drag evenly and leave its ends free: from 100 to 200 with three
        // lines the step is 100 / 4 = 25, giving pixels 125, 150 and 175.
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(g.FirstLines[static_cast<std::size_t>(k)].U, grid->Chart1->xAxis->pixelToCoord(125 + 25 * k));
        QTest::mouseClick(child<QToolButton>(grid, "SpeedButton1"), Qt::LeftButton);
        EXPECT_EQ(grid->statusText(2), QString("Second direction mode, angle 90, delta 90"));
        QTest::mousePress(grid->Chart1, Qt::LeftButton, {}, QPoint(100, y));
        // The fence keeps its count of three from the first direction, so a single notch makes
        // four.
        wheel(grid->Chart1, QPoint(150, y), 1);
        QTest::mouseRelease(grid->Chart1, Qt::LeftButton, {}, QPoint(300, y));
        EXPECT_EQ(g.SecondLines.size(), 4u);
        // The grid has 3 * 4 = 12 crossings; npoints counts the 24 electrodes.
        EXPECT_EQ(grid->statusText(1), QString("nx: 3,ny: 4, npoints: 24"));
        QTest::mouseClick(child<QToolButton>(grid, "SpeedButton12"), Qt::LeftButton);
    });
    window.SpeedButton11Click(false);
    ASSERT_EQ(survey.LineGeometry.size(), 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(survey.LineGeometry[static_cast<std::size_t>(k)][3], k / 4);
        EXPECT_EQ(survey.LineGeometry[static_cast<std::size_t>(k)][4], k % 4);
    }
    window.SpeedButton11Click(true);
    EXPECT_EQ(messages.last(), QString("Remove grid mesh?"));
    EXPECT_TRUE(survey.LineGeometry.empty());
}

TEST_F(MeshToolsTest, GridMakerRefusesParallelDirectionsAndSearchesTheGivenRange) {
    Tgrdmaker* grid = window.gridMaker();
    grid->draw = SeededNodeSearchDraw(4);
    QStringList gridMessages;
    // The grid maker has its own message callback, so its texts do not reach the fixture's list.
    grid->showMessage = [&](const QString& m) { gridMessages << m; };
    QTimer::singleShot(0, [&] {
        GridMaker& g = grid->maker();
        // The search range dialog takes 40 .. 20 and searches 20 .. 40.
        QTimer::singleShot(0, [&] {
            // Queued before the click below because that click opens the range dialog and returns
            // only when it has closed.
            Tmmfrm* range = grid->rangeDialog();
            range->SpinEdit1->setValue(40);
            range->SpinEdit2->setValue(20);
            QTest::mouseClick(child<QPushButton>(range, "Button1"), Qt::LeftButton);
        });
        QTest::mouseClick(child<QToolButton>(grid, "SpeedButton3"), Qt::LeftButton);
        EXPECT_EQ(g.searchMin, 20);
        EXPECT_EQ(g.searchMax, 40);
        EXPECT_EQ(g.FirstLines.size(), 6u); // the six electrode columns
        EXPECT_EQ(grid->statusText(2), QString("First direction mode, angle 0"));
        QTest::mouseClick(child<QToolButton>(grid, "SpeedButton1"), Qt::LeftButton);
        // The second direction starts at 90 degrees, so ninety steps of -1 bring it to 0, the
        // angle of the first.
        for (int k = 0; k < 90; ++k) grid->rotate(-1.0); // the second direction back onto the first
        // Gives the second direction lines of its own, so the refusal is about the angle and not
        // about an empty direction.
        g.AddFence({1, 5});
        QTest::mouseClick(child<QToolButton>(grid, "SpeedButton12"), Qt::LeftButton);
        EXPECT_EQ(gridMessages, QStringList{"The two directions are parallel"});
        // A refusal leaves the window open for another try, so the test has to close it itself.
        EXPECT_TRUE(grid->isVisible());
        grid->reject();
    });
    window.SpeedButton11Click(false);
    EXPECT_TRUE(survey.LineGeometry.empty());
}

} // namespace
} // namespace qv
