// The inversion set-up windows driven as a user does, by mouse events sent straight to their
// charts: a cutting polygon drawn and closed, the electrodes' outline, boundaries per node level,
// and the layered start model edited in its grid and on its chart.
#include "charts/ui/gl_format.h"
#include "enginelink/apriori_boundaries.h"
#include "enginelink/ui/apriori_boundaries_window.h"
#include "enginelink/ui/cutting_contour_window.h"
#include "enginelink/ui/plan_polygon_editor.h"
#include "enginelink/ui/start_model_window.h"
#include "tests/support/event_settle.h"
#include "tests/support/mutation.h"
#include "view3d/ui/chart3d.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <qcustomplot.h>

#include <cmath>

namespace qv {
namespace {

QApplication& app() {
    static int argc = 1;
    static char name[] = "setup_windows_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* a = [] {
        QSurfaceFormat::setDefaultFormat(LegacyGlFormat());
        return new QApplication(argc, argv);
    }();
    return *a;
}

/// A regular node grid of (ni + 1) x (nj + 1) x levels nodes, 1 m apart in plan, level k k m deep.
arararoffloat3dM grid(int ni, int nj, int levels) {
    arararoffloat3dM nodes(ni + 1, araroffloat3dM(nj + 1));
    for (int i = 0; i <= ni; ++i)
        for (int j = 0; j <= nj; ++j)
            for (int k = 0; k < levels; ++k) nodes[i][j].push_back(float3d{double(i), double(j), double(k), 0, 0});
    return nodes;
}

void mouse(QWidget* target, QEvent::Type type, QPointF pos, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress || type == QEvent::MouseMove ? Qt::MouseButtons(button)
                                                                                               : Qt::NoButton;
    QMouseEvent e(type, pos, target->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(target, &e);
}

/// The pixel of plan point (x, y) on a chart.
QPointF pixel(const QCustomPlot& chart, double x, double y) {
    return {chart.xAxis->coordToPixel(x), chart.yAxis->coordToPixel(y)};
}

void click(QCustomPlot& chart, double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF p = pixel(chart, x, y);
    mouse(&chart, QEvent::MouseMove, p, Qt::NoButton);
    mouse(&chart, QEvent::MouseButtonPress, p, button);
    mouse(&chart, QEvent::MouseButtonRelease, p, button);
}

class SetupWindows : public ::testing::Test {
protected:
    void SetUp() override { app(); }
    template <class W> void showWindow(W& w) {
        w.show();
        ASSERT_TRUE(test::waitForExposed(&w));
    }
};

TEST_F(SetupWindows, CuttingPolygonIsDrawnByClicksAndMarksTheCellsInside) {
    TFormcont w;
    w.CuttingNodes = grid(6, 4, 3);
    showWindow(w);
    w.FitAxes();
    w.DrawElectrodes();
    w.DrawPolygon();
    PlanPolygonEditor& chart = *w.Chart1;

    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    ASSERT_TRUE(chart.drawing());
    EXPECT_EQ(chart.interactions(), QCP::Interactions()); // no zooming or panning while drawing
    click(chart, 0.2, 0.2);
    // A right click with one vertex does nothing.
    click(chart, 5.8, 0.2, Qt::RightButton);
    EXPECT_TRUE(chart.drawing());
    EXPECT_EQ(chart.linePoints().size(), 1u);
    click(chart, 5.8, 0.2);
    // The rubber band runs from the last vertex to the mouse and back to the first.
    mouse(&chart, QEvent::MouseMove, pixel(chart, 5.8, 3.0), Qt::NoButton);
    EXPECT_EQ(chart.Series4->dataCount(), 3);
    click(chart, 5.8, 3.8, Qt::RightButton);
    EXPECT_FALSE(chart.drawing());
    EXPECT_FALSE(w.SpeedButton1->isChecked());
    EXPECT_NE(chart.interactions(), QCP::Interactions());

    // Drawn at pixel positions: the corners come back within two pixels of where they were put.
    ASSERT_EQ(w.CuttingPolygon.size(), 4u);
    EXPECT_EQ(w.CuttingPolygon.front(), w.CuttingPolygon.back());
    const double tol = 2.0 * 6.0 / chart.xAxis->axisRect()->width();
    EXPECT_NEAR(w.CuttingPolygon[1].re, 5.8, tol);
    EXPECT_NEAR(w.CuttingPolygon[2].im, 3.8, tol);
    // The triangle (0.2, 0.2), (5.8, 0.2), (5.8, 3.8) lies below y = x: cells there are marked,
    // cells above it are not.
    ASSERT_EQ(w.CuttingCellsInside.size(), 6u);
    EXPECT_TRUE(w.CuttingCellsInside[4][1]);
    EXPECT_TRUE(w.CuttingCellsInside[5][0]);
    EXPECT_FALSE(w.CuttingCellsInside[0][3]);
    EXPECT_FALSE(w.CuttingCellsInside[1][2]);

    // "Apply polygon" accepts.
    QTest::mouseClick(w.SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(SetupWindows, ElectrodeGridOutlinesToItsRectangleAndRemoveClears) {
    TFormcont w;
    w.CuttingNodes = grid(12, 10, 2);
    for (int i = 0; i < 10; ++i)
        for (int j = 0; j < 8; ++j) w.CuttingElectrodes.push_back({1.0 + i, 1.0 + j});
    showWindow(w);
    w.FitAxes();
    w.DrawElectrodes();
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    const arofcomplexM& poly = w.CuttingPolygon;
    ASSERT_GE(poly.size(), 5u);
    EXPECT_EQ(poly.front(), poly.back());
    // Every vertex lies on the rectangle 1..10 x 1..8, and its four corners are vertices.
    for (const complex& p : poly)
        EXPECT_TRUE(p.re == 1 || p.re == 10 || p.im == 1 || p.im == 8) << p.re << " " << p.im;
    for (complex corner : {complex{1, 1}, complex{10, 1}, complex{10, 8}, complex{1, 8}})
        EXPECT_NE(std::find(poly.begin(), poly.end(), corner), poly.end());
    // Cells of 1..10 x 1..8 are inside, the ring around them outside.
    EXPECT_TRUE(w.CuttingCellsInside[1][1]);
    EXPECT_TRUE(w.CuttingCellsInside[8][6]);
    EXPECT_FALSE(w.CuttingCellsInside[0][0]);
    EXPECT_FALSE(w.CuttingCellsInside[10][7]);
    EXPECT_EQ(w.Chart1->Series2->dataCount(), static_cast<int>(poly.size()));

    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    EXPECT_TRUE(w.CuttingPolygon.empty());
    EXPECT_EQ(w.Chart1->Series2->dataCount(), 0);
}

TEST_F(SetupWindows, BoundariesPerLevelAreKeptOnlyWhenCopied) {
    TFormcont1 w;
    w.Nodes = grid(5, 4, 5);
    // A polygon left from a mesh of other levels is dropped on opening.
    w.Boundaries.assign(3, arofcomplexM{{0, 0}, {1, 0}, {1, 1}, {0, 0}});
    showWindow(w);
    ASSERT_EQ(w.Boundaries.size(), 5u);
    for (const arofcomplexM& b : w.Boundaries) EXPECT_TRUE(b.empty());
    EXPECT_EQ(w.SpinEdit1->minimum(), 1);
    EXPECT_EQ(w.SpinEdit1->maximum(), 3);
    EXPECT_EQ(w.currentLevel(), 1);
    EXPECT_EQ(w.Label1->text(), "depth = 1");

    // "Add whole plane" marks every plan cell of level 1, and the 3D view shows them.
    const QImage empty = w.Chart3->renderToImage(300, 240);
    ASSERT_FALSE(empty.isNull());
    QTest::mouseClick(w.SpeedButton2, Qt::LeftButton);
    const QImage marked = w.Chart3->renderToImage(300, 240);
    int changed = 0;
    for (int y = 0; y < marked.height(); ++y)
        for (int x = 0; x < marked.width(); ++x) changed += marked.pixel(x, y) != empty.pixel(x, y);
    EXPECT_GT(changed, 300); // a plane of 5 x 4 cells, not a few stray pixels
    // The mouse over the 3D chart gives it the focus.
    mouse(w.Chart3, QEvent::MouseMove, QPointF(20, 20), Qt::NoButton);
    EXPECT_EQ(w.focusWidget(), w.Chart3);
    ASSERT_EQ(w.BoundaryMask[1].size(), 5u);
    for (const arofboolM& row : w.BoundaryMask[1])
        for (bool in : row) EXPECT_TRUE(in);
    EXPECT_EQ(w.Boundaries[1].front(), w.Boundaries[1].back());
    // Drawing mode entered and left without a polygon: the level's boundary shows again.
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w.Chart1->Series2->dataCount(), 0);
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w.Chart1->Series2->dataCount(), static_cast<int>(w.Boundaries[1].size()));

    // Level 2: a rectangle drawn with the mouse around the cells (1..3) x (1..2).
    w.SpinEdit1->setValue(2);
    ASSERT_EQ(w.currentLevel(), 2);
    EXPECT_EQ(w.Label1->text(), "depth = 2");
    PlanPolygonEditor& chart = *w.Chart1;
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    click(chart, 0.9, 0.9);
    click(chart, 4.1, 0.9);
    click(chart, 4.1, 3.1);
    click(chart, 0.9, 3.1, Qt::RightButton);
    ASSERT_EQ(w.Boundaries[2].size(), 5u);
    const ararofboolM& level2 = w.BoundaryMask[2];
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_EQ(level2[i][j], i >= 1 && i <= 3 && j >= 1 && j <= 2) << i << " " << j;

    // Back on level 1, its boundary is removed: after copying, it keeps no mask.
    w.SpinEdit1->setValue(1);
    QTest::mouseClick(w.SpeedButton3, Qt::LeftButton);
    QTest::mouseClick(w.SpeedButton4, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_TRUE(w.BoundaryMask[1].empty());
    EXPECT_EQ(w.BoundaryMask[2], level2);
    EXPECT_TRUE(BoundaryMaskFits(w.BoundaryMask, w.Nodes));
}

TEST_F(SetupWindows, AMeshOfThreeLevelsOffersOnlyLevelOne) {
    TFormcont1 w;
    w.Nodes = grid(3, 3, 3);
    showWindow(w);
    EXPECT_EQ(w.SpinEdit1->minimum(), 1);
    EXPECT_EQ(w.SpinEdit1->maximum(), 1);
    w.Nodes = grid(3, 3, 2);
    w.hide();
    showWindow(w);
    EXPECT_EQ(w.currentLevel(), 0);
    EXPECT_FALSE(w.SpeedButton1->isEnabled());
    QTest::mouseClick(w.SpeedButton4, Qt::LeftButton);
    for (const ararofboolM& level : w.BoundaryMask) EXPECT_TRUE(level.empty());
}

class StartModelWindow : public SetupWindows {
protected:
    void open(Tconstrfrm& w) {
        // Two columns of resistivity: layer 0 both 100, layer 1 10 and 1000.
        w.in.Target = {{{100, 10, 50}}, {{100, 1000, 50}}};
        w.in.Depths = {0, 1, 3, 6};
        w.BuildDepthProfile();
        w.ShowProfile();
        showWindow(w);
    }
    static QString cell(const Tconstrfrm& w, int row, int column) {
        const QTableWidgetItem* item = w.AdvStringGrid1->item(row, column);
        return item ? item->text() : QString();
    }
    static void type(Tconstrfrm& w, int row, int column, const QString& text) {
        w.AdvStringGrid1->item(row, column)->setText(text);
    }
};

TEST_F(StartModelWindow, GridEditsLayersAndApply) {
    Tconstrfrm w;
    open(w);
    // Geometric means 100, 100 and 50: the default value is their geometric mean.
    const double mean = std::cbrt(100.0 * 100.0 * 50.0);
    EXPECT_EQ(w.AdvStringGrid1->rowCount(), 1);
    EXPECT_NEAR(w.profile().model.Values[0], mean, 1e-9);
    EXPECT_EQ(cell(w, 0, 2), "*");
    EXPECT_FALSE(w.AdvStringGrid1->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(w.Label2->text(), "          Set limites +/-, %");

    w.SpinEdit1->setValue(2);
    ASSERT_EQ(w.AdvStringGrid1->rowCount(), 2);
    EXPECT_EQ(cell(w, 1, 1), "3"); // halfway between the first and the deepest level
    type(w, 1, 1, "0.005");       // too close to the top above: the old text comes back
    EXPECT_EQ(cell(w, 1, 1), "3");
    type(w, 1, 1, "0.02");
    EXPECT_DOUBLE_EQ(w.profile().model.Tops[1], 0.02);
    type(w, 0, 2, "1");           // thickness of the first layer
    EXPECT_DOUBLE_EQ(w.profile().model.Tops[1], 1.0);
    type(w, 1, 3, "1000");
    type(w, 1, 4, "500");
    EXPECT_EQ(cell(w, 1, 5), "1000"); // the other limit starts at the value
    type(w, 1, 5, "2000");
    type(w, 0, 3, "2000000");     // above the upper bound
    EXPECT_NEAR(w.profile().model.Values[0], mean, 1e-9);

    // Ctrl+V pastes into the current column only; a refused line keeps its cell.
    QApplication::clipboard()->setText("7\n-1\n");
    w.AdvStringGrid1->setCurrentCell(0, 3);
    w.AdvStringGrid1->setFocus();
    QTest::keyClick(w.AdvStringGrid1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(w.profile().model.Values[0], 7.0);
    EXPECT_DOUBLE_EQ(w.profile().model.Values[1], 1000.0);

    // The staircase of two layers down to the deepest level.
    EXPECT_EQ(w.Series1->dataCount(), 4);

    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w.result(), QDialog::Accepted);
    ASSERT_EQ(w.results.LayerValues.size(), 3u);
    EXPECT_NEAR(w.results.LayerValues[0], 7.0, 1e-9);
    EXPECT_NEAR(w.results.LayerValues[2], 1000.0, 1e-9);
    EXPECT_EQ(w.results.LayerLimits[0], (complex{0, 0}));
    EXPECT_EQ(w.results.LayerLimits[2], (complex{500, 2000}));
    EXPECT_EQ(w.results.Range, (complex{500, 2000}));
}

TEST_F(StartModelWindow, DraggingMovesValuesAndBoundariesWithinTheirLimits) {
    Tconstrfrm w;
    open(w);
    w.SpinEdit1->setValue(2); // boundary at 3 m
    QCustomPlot& chart = *w.Chart1;
    const double v0 = w.profile().model.Values[0];

    // The value segment of layer 0, dragged to 40.
    mouse(&chart, QEvent::MouseButtonPress, pixel(chart, v0, 1.5), Qt::LeftButton);
    mouse(&chart, QEvent::MouseMove, pixel(chart, 40.0, 1.5), Qt::LeftButton);
    mouse(&chart, QEvent::MouseButtonRelease, pixel(chart, 40.0, 1.5), Qt::LeftButton);
    EXPECT_NEAR(w.profile().model.Values[0], 40.0, 40.0 * 0.05);
    EXPECT_NEAR(cell(w, 0, 3).toDouble(), w.profile().model.Values[0], 0.01);

    // The boundary at 3 m, dragged to 2 m; dragging it above the first top is refused.
    const double v = w.profile().model.Values[0];
    const double mid = std::sqrt(v * w.profile().model.Values[1]);
    mouse(&chart, QEvent::MouseButtonPress, pixel(chart, mid, 3.0), Qt::LeftButton);
    mouse(&chart, QEvent::MouseMove, pixel(chart, mid, 2.0), Qt::LeftButton);
    EXPECT_NEAR(w.profile().model.Tops[1], 2.0, 0.1);
    mouse(&chart, QEvent::MouseMove, pixel(chart, mid, -1.0), Qt::LeftButton);
    EXPECT_NEAR(w.profile().model.Tops[1], 2.0, 0.1);
    mouse(&chart, QEvent::MouseButtonRelease, pixel(chart, mid, 2.0), Qt::LeftButton);

    // Nothing is picked away from the segments.
    mouse(&chart, QEvent::MouseButtonPress, pixel(chart, v * 3.0, 1.0), Qt::LeftButton);
    mouse(&chart, QEvent::MouseMove, pixel(chart, v * 5.0, 1.0), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(w.profile().model.Values[0], v);
}

// Pasted and typed texts come from outside: damaged copies of good entries, pasted into every
// column, never leave the layered model out of its rules.
TEST_F(StartModelWindow, DamagedPastesKeepTheModelValid) {
    Tconstrfrm w;
    open(w);
    w.SpinEdit1->setValue(4);
    const std::vector<std::uint8_t> good = {'1', '2', '.', '5', '\n', '3', 'e', '2', '\n', '*', '\n', '0', ',', '7', '\n'};
    test::Mutator mutator(3201);
    const double L = w.in.MinValue, U = w.in.MaxValue;
    for (int round = 0; round < 300; ++round) {
        const std::vector<std::uint8_t> bytes = mutator.damage(good, false);
        QApplication::clipboard()->setText(QString::fromLatin1(reinterpret_cast<const char*>(bytes.data()),
                                                                static_cast<qsizetype>(bytes.size())));
        w.AdvStringGrid1->setCurrentCell(round % 4, 1 + round % 5);
        w.pasteColumn();
        const LayeredModel& m = w.profile().model;
        ASSERT_EQ(m.Tops[0], 0.0) << round;
        for (int r = 0; r < m.count(); ++r) {
            if (r > 0) ASSERT_GT(m.Tops[r], m.Tops[r - 1]) << round;
            ASSERT_GE(m.Values[r], L) << round;
            ASSERT_LE(m.Values[r], U) << round;
            ASSERT_EQ(m.Lower[r] == NoLimit, m.Upper[r] == NoLimit) << round;
            if (m.hasLimits(r)) {
                ASSERT_LE(m.Lower[r], m.Values[r]) << round;
                ASSERT_GE(m.Upper[r], m.Values[r]) << round;
            }
        }
    }
}

} // namespace
} // namespace qv
