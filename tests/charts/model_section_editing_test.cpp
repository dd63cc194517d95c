// Guards editing on the model section as a user does it, with mouse and key events on a section
// of known values: the gesture table (painting, raising and lowering, the selection tools, moving
// and copying, a move released outside the picture or cut short by focus loss, the keys), the
// selection hatch at once, the cell popup with its commands and check marks, the mouse cursors,
// painting inside the parameter's bounds, the cursor value taken from a cell right after its
// paint; the "Cell setup" dialog (limits, display units, the selection boxes, a value that is no
// number); the "Model setup" dialog (the "Inverted" selection colour, the bounds of its numbers,
// "Cancel" after "Apply", the palette dialog's value strip and histogram); and the outline of the
// floating section window.
#include "charts/ui/cell_setup_dialog.h"
#include "charts/ui/chart_image_item.h"
#include "charts/ui/color_button.h"
#include "charts/ui/floating_section_window.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/model_setup_dialog.h"
#include "charts/ui/palette_dialog.h"
#include "charts/ui/qt_color.h"

#include "tests/charts/chart_gui_util.h"
#include "tests/support/event_settle.h"
#include "tests/charts/chart_test_util.h"
#include "tests/support/hang_limit.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace qv {
namespace {

using CellSet = std::set<std::pair<int, int>>;

// Cells are 10 wide and 5 deep, so the mesh spans 0 to 100 in x and 0 to 30 in z, and the last
// cell is (9, 5). pointOf relies on the mesh starting at 0, 0.
constexpr int Cols = 10, Rows = 6;
// Fill stays inside the 0 to 100 colour scale after one 10 % step in either direction: 99 or 81.
constexpr double Dx = 10.0, Dz = 5.0, Fill = 90.0;

// Places of a step that are not cells.
constexpr IntPoint Outside{-1, -1}; // left of the plot
// Negative indices cannot clash with a cell. pointOf must test for these places before its cell
// formula, which would turn {-2, -2} into the coordinates (-15, -7.5).
constexpr IntPoint OverBar{-2, -2}; // on the colour bar

/// One user action of a gesture.
struct Step {
    // The kind decides which of the other fields run reads: a key step uses only key, a focus loss
    // none of them.
    enum Kind { Press, Move, Release, Key, FocusLost } kind;
    IntPoint at{0, 0};
    Qt::MouseButton button = Qt::LeftButton;
    Qt::KeyboardModifiers mods = Qt::NoModifier;
    int key = 0;
};
Step P(IntPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return {Step::Press, at, b, m};
}
// A move carries no button of its own, as Qt expects of a move event. The buttons that are down
// come from the fixture's held, so a drag is simply a move between a press and a release.
Step M(IntPoint at, Qt::KeyboardModifiers m = Qt::NoModifier) { return {Step::Move, at, Qt::NoButton, m}; }
Step R(IntPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = Qt::NoModifier) {
    return {Step::Release, at, b, m};
}
// The key step has no place: it acts where the last move left the pointer, so the key gestures
// begin with a move.
Step K(int key) { return {Step::Key, {}, Qt::NoButton, Qt::NoModifier, key}; }
Step FocusLost() { return {Step::FocusLost}; }

using test::selectedCells;

// Each test starts from a shown section of equal cells. Tests write the data directly, drive the
// chart through run, and then read the data, the report count or the rendered picture.
class SectionEditing : public ::testing::Test {
protected:
    // SetUp replaces the chart, and two tests call it once per table row, so a pointer or
    // reference taken from the old chart must not be used after that.
    std::unique_ptr<TTModelSection2d> chart;
    QStringList messages;
    std::vector<int> eventsAfterStep; ///< OnAfterChangingParameter count after each step
    // Counts on over the whole test. SetUp does not reset it, nor eventsAfterStep or messages, so
    // a test that calls SetUp again cannot expect them to start from zero.
    int events = 0;
    // The buttons down after the current event, which is what Qt reports as buttons(): a press
    // already includes its button, a release no longer does.
    Qt::MouseButtons held;

    // The application object has to exist before the first widget is made. A failed ASSERT here
    // keeps gtest from running the test body, but when a test calls SetUp itself it only ends this
    // function.
    void SetUp() override {
        test::chartTestApp();
        chart = std::make_unique<TTModelSection2d>();
        chart->resize(900, 420);
        chart->ShowMessage = [this](const QString& text) { messages << text; };
        chart->OnAfterChangingParameter = [this] { ++events; };
        chart->show();
        ASSERT_TRUE(test::waitForExposed(chart.get()));
        // Cols x Rows cells, all at Fill, on a linear 0 .. 100 scale.
        ASSERT_TRUE(chart->SetMesh(test::sectionGrid(Cols, Rows, Dx, Dz), 1));
        // Layers are indexed by layer, then column, then row, so each entry of Layers[0] is a
        // column and is filled as a whole.
        for (auto& column : d().Layers[0])
            std::fill(column.begin(), column.end(), Fill);
        // 0 is the linear scale; the palette tests set 1 for the logarithmic one.
        d().ScaleMode = 0;
        // SetColorRange answers with a text that is empty on success, hence the check with
        // empty().
        ASSERT_TRUE(d().SetColorRange(0.0, 100.0).empty());
        // The values went straight into the data, past the chart, so the picture has to be made
        // anew from them. Tests that write cells and then look at pixels do the same.
        chart->ClearImage();
    }

    // Gives the live data, not a copy, so a write takes effect in the section at once.
    ModelSectionData& d() { return chart->data(); }
    double& cell(int i, int j) { return d().Layers[0][i][j]; }

    // Rounds to the nearest pixel; a plain cast would cut 24.6 down to 24 and drift towards the
    // top left.
    QPoint screenOf(double x, double z) const {
        return QPoint(static_cast<int>(std::lround(chart->xAxis->coordToPixel(x))),
                      static_cast<int>(std::lround(chart->yAxis->coordToPixel(z))));
    }
    // Adding one half aims at the middle of a cell: {2, 3} becomes x = 25, z = 17.5. The pixel is
    // worked out anew at each call, so it follows a changed layout.
    QPoint pointOf(IntPoint at) const {
        const QRect plot = chart->axisRect()->rect();
        if (at == Outside) return QPoint(plot.left() - 20, plot.center().y());
        if (at == OverBar) return QPoint(chart->barLeft() + chart->data().ColorBarWidth / 2, plot.center().y());
        return screenOf((at.x + 0.5) * Dx, (at.y + 0.5) * Dz);
    }

    // sendEvent runs the chart's handlers before it returns, so the data and the report count can
    // be read right afterwards. The caller must have updated held first, because the event takes
    // its button state from it.
    void mouse(QEvent::Type type, IntPoint at, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
        const QPointF p = pointOf(at);
        QMouseEvent e(type, p, chart->mapToGlobal(p), button, held, mods);
        QApplication::sendEvent(chart.get(), &e);
    }
    // Plays one step and then notes the report count, so eventsAfterStep has exactly one entry per
    // step.
    void run(const Step& s) {
        switch (s.kind) {
        case Step::Press:
            // Set before the event is built, since the state sent with a press contains the
            // pressed button.
            held |= s.button;
            mouse(QEvent::MouseButtonPress, s.at, s.button, s.mods);
            break;
        case Step::Move:
            mouse(QEvent::MouseMove, s.at, Qt::NoButton, s.mods);
            break;
        case Step::Release:
            // Cleared before the event is built, since the state sent with a release no longer
            // contains the released button.
            held &= ~s.button;
            mouse(QEvent::MouseButtonRelease, s.at, s.button, s.mods);
            break;
        case Step::Key:
            // What the owner forwards.
            chart->KeyDown(s.key);
            break;
        // Only the window state changes here: held keeps its button, so a release that follows is
        // still the release of a button that was down, as when the user lets go after switching
        // windows.
        case Step::FocusLost: {
            QEvent e(QEvent::WindowDeactivate);
            QApplication::sendEvent(chart.get(), &e);
            break;
        }
        }
        // The counts are running totals, not differences: {0, 0, 1, 1} means one report at the
        // third step and none at the fourth.
        eventsAfterStep.push_back(events);
    }
    void run(const std::vector<Step>& steps) {
        for (const Step& s : steps)
            run(s);
    }
};

// ---- the gesture table ----

struct Gesture {
    // Becomes the end of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    // Changes the filled section before the steps; it may be empty, and the test then skips it.
    std::function<void(ModelSectionData&)> prepare;
    std::vector<Step> steps;
    // Gets the data after the last step and the running report counts, one per step. Unlike
    // prepare it must be set, because the test calls it without asking.
    std::function<void(const ModelSectionData&, const std::vector<int>& events)> check;
};

// Adds to the selection and clears nothing, so cells selected earlier stay selected.
void selectCells(ModelSectionData& d, const CellSet& cells) {
    for (const auto& [i, j] : cells)
        d.Selected[i][j] = true;
}

/// The magic-wand field: seed 50 at (1, 1); 55, 41 and 59 join it; 40 and 60 are 10 % off; the
/// 45 at (5, 1) lies behind the 70 at (4, 1).
void wandField(ModelSectionData& d) {
    // Differences count from the seed, not from neighbour to neighbour: 41 lies beside 55, 14
    // away, yet joins because it is 9 from the 50. At 10 away, 40 and 60 stay out, so the limit
    // itself is excluded. The 45 is near enough in value but has only the 70 and cells at 90
    // around it.
    auto set = [&d](int i, int j, double value) { d.Layers[0][i][j] = value; };
    set(1, 1, 50.0);
    set(2, 1, 55.0);
    set(3, 1, 41.0);
    set(1, 2, 59.0);
    set(4, 1, 70.0);
    set(5, 1, 45.0);
    set(1, 3, 40.0);
    set(1, 0, 60.0);
    d.Tool = SectionTool::MagicWand;
}
const CellSet WandRegion = {{1, 1}, {2, 1}, {3, 1}, {1, 2}};

const Qt::KeyboardModifiers Shift = Qt::ShiftModifier, Ctrl = Qt::ControlModifier;
const Qt::MouseButton L = Qt::LeftButton, Rb = Qt::RightButton;

// The checks capture what they need by value, since they are called long after this function has
// returned and its locals are gone.
std::vector<Gesture> gestures() {
    // The two cells get different values, so a move that swaps or doubles them is noticed.
    auto twoSelected = [](ModelSectionData& d) {
        d.Layers[0][1][2] = 70.0;
        d.Layers[0][2][2] = 80.0;
        selectCells(d, {{1, 2}, {2, 2}});
    };
    // A drag from (1, 2) to (3, 2) shifts by two columns, so (1, 2) lands on (3, 2) and (2, 2) on
    // (4, 2), and the selection goes with them. After a cut the places left behind hold the
    // background of row 2; after a copy they keep 70 and 80.
    auto movedTwoColumns = [](const ModelSectionData& d, bool cut) {
        // While they are moved, the cells float in a layer of their own above layer 0; a second
        // layer left over would mean the move never ended.
        EXPECT_EQ(d.Layers.size(), 1u) << "the floating layer is merged";
        EXPECT_EQ(d.Layers[0][3][2], 70.0);
        EXPECT_EQ(d.Layers[0][4][2], 80.0);
        // Despite its name, ColumnParam takes a row index: it gives the background value at that
        // depth.
        EXPECT_EQ(d.Layers[0][1][2], cut ? d.ColumnParam(2) : 70.0);
        EXPECT_EQ(d.Layers[0][2][2], cut ? d.ColumnParam(2) : 80.0);
        EXPECT_EQ(selectedCells(d), (CellSet{{3, 2}, {4, 2}}));
        EXPECT_EQ(d.Tool, SectionTool::Editing) << "the tool before Ctrl returns";
    };
    // Builds the check for a factor. The step is a share of each cell's own value: with 1.1, 100
    // becomes 110 and 50 becomes 55, not 60. One click on any selected cell changes them all once
    // and gives a single report, at the release.
    auto selectionScaled = [](double f) {
        return [f](const ModelSectionData& d, const std::vector<int>& events) {
            EXPECT_DOUBLE_EQ(d.Layers[0][2][2], 100.0 * f);
            EXPECT_DOUBLE_EQ(d.Layers[0][3][2], 50.0 * f);
            EXPECT_EQ(d.Layers[0][4][2], 0.0) << "a zero cannot be scaled";
            EXPECT_EQ(d.Layers[0][5][2], 100.0) << "not selected";
            EXPECT_EQ(events, (std::vector<int>{0, 1}));
        };
    };
    auto scaledSelection = [](ModelSectionData& d) {
        d.Layers[0][2][2] = 100.0;
        d.Layers[0][3][2] = 50.0;
        d.Layers[0][4][2] = 0.0;
        // Holds the same 100 as the selected (2, 2), so only the selection can explain a
        // difference between them afterwards.
        d.Layers[0][5][2] = 100.0;
        selectCells(d, {{2, 2}, {3, 2}, {4, 2}});
    };
    // The cell selected beforehand lies well away from the dragged rectangle, so it shows whether
    // the earlier selection was dropped or kept.
    auto rectangleTool = [](ModelSectionData& d) {
        d.Tool = SectionTool::Rectangle;
        d.Selected[0][0] = true;
    };
    // Nine cells, columns 3 to 5 and rows 2 to 4. The drag runs from (5, 2) to (3, 4), right to
    // left, so the tool has to put its corners in order before it fills between them.
    CellSet rectangle;
    for (int i = 3; i <= 5; ++i)
        for (int j = 2; j <= 4; ++j)
            rectangle.insert({i, j});
    CellSet rectanglePlus = rectangle;
    rectanglePlus.insert({0, 0});
    CellSet wandPlus = WandRegion;
    wandPlus.insert({8, 5});

    return {
        {"LeftDragPaintsFiveCellsReportedOnceAtTheRelease", [](ModelSectionData& d) { d.CursorValue = 77.0; },
         {P({1, 1}), M({2, 1}), M({3, 1}), M({4, 1}), M({5, 1}), R({5, 1})},
         [](const ModelSectionData& d, const std::vector<int>& events) {
             for (int i = 1; i <= 5; ++i)
                 EXPECT_EQ(d.Layers[0][i][1], 77.0) << i;
             // The neighbours at both ends of the stroke show that it painted neither before its
             // first cell nor beyond its last.
             EXPECT_EQ(d.Layers[0][0][1], Fill);
             EXPECT_EQ(d.Layers[0][6][1], Fill);
             EXPECT_EQ(events, (std::vector<int>{0, 0, 0, 0, 0, 1}));
         }},
        {"ShiftLeftRaisesByTheStep", [](ModelSectionData& d) { d.Layers[0][2][2] = 100.0; },
         {P({2, 2}, L, Shift), R({2, 2}, L, Shift)},
         [](const ModelSectionData& d, const std::vector<int>& events) {
             // A press and a release in the same cell make one step: a second one at the release
             // would give 121.
             EXPECT_DOUBLE_EQ(d.Layers[0][2][2], 110.0);
             EXPECT_EQ(events, (std::vector<int>{0, 1}));
         }},
        {"ShiftRightLowersByTheStep", [](ModelSectionData& d) { d.Layers[0][2][2] = 100.0; },
         {P({2, 2}, Rb, Shift), R({2, 2}, Rb, Shift)},
         [](const ModelSectionData& d, const std::vector<int>&) { EXPECT_DOUBLE_EQ(d.Layers[0][2][2], 90.0); }},
        {"ShiftLeftOnASelectionRaisesEverySelectedCell", scaledSelection,
         {P({3, 2}, L, Shift), R({3, 2}, L, Shift)}, selectionScaled(1.1)},
        {"ShiftRightOnASelectionLowersEverySelectedCell", scaledSelection,
         {P({2, 2}, Rb, Shift), R({2, 2}, Rb, Shift)}, selectionScaled(0.9)},
        {"RectangleSelectsBetweenItsCornerCells", rectangleTool, {P({5, 2}), M({4, 3}), M({3, 4}), R({3, 4})},
         [rectangle](const ModelSectionData& d, const std::vector<int>& events) {
             EXPECT_EQ(selectedCells(d), rectangle);
             EXPECT_EQ(events.back(), 0) << "a selection changes no value";
         }},
        {"RectangleWithShiftKeepsTheEarlierSelection", rectangleTool,
         {P({5, 2}, L, Shift), M({4, 3}, Shift), M({3, 4}, Shift), R({3, 4}, L, Shift)},
         [rectanglePlus](const ModelSectionData& d, const std::vector<int>&) {
             EXPECT_EQ(selectedCells(d), rectanglePlus);
         }},
        {"MagicWandTakesTheConnectedCellsWithinTheTolerance", wandField, {P({1, 1}), R({1, 1})},
         [](const ModelSectionData& d, const std::vector<int>&) {
             EXPECT_EQ(selectedCells(d), WandRegion) << "not the 45 behind the 70, not 40 or 60";
         }},
        {"CtrlLeftDragMovesTheSelection", twoSelected,
         {P({1, 2}, L, Ctrl), M({2, 2}, Ctrl), M({3, 2}, Ctrl), R({3, 2}, L, Ctrl)},
         [movedTwoColumns](const ModelSectionData& d, const std::vector<int>& events) {
             movedTwoColumns(d, true);
             // Nothing is reported while the cells float; the count rises only when the release
             // merges them.
             EXPECT_EQ(events, (std::vector<int>{0, 0, 0, 1}));
         }},
        {"CtrlRightDragCopiesTheSelection", twoSelected,
         {P({1, 2}, Rb, Ctrl), M({2, 2}, Ctrl), M({3, 2}, Ctrl), R({3, 2}, Rb, Ctrl)},
         [movedTwoColumns](const ModelSectionData& d, const std::vector<int>& events) {
             movedTwoColumns(d, false);
             EXPECT_EQ(events.back(), 1);
         }},
        {"MoveReleasedOutsideThePictureIsMergedWhereItWas", twoSelected,
         {P({1, 2}, L, Ctrl), M({3, 2}, Ctrl), M(Outside, Ctrl), R(Outside, L, Ctrl)},
         [movedTwoColumns](const ModelSectionData& d, const std::vector<int>& events) {
             // The pointer ends left of the plot, but the result is the same as for a release at
             // (3, 2): the last place inside the picture counts, and the cells are neither lost
             // nor put back.
             movedTwoColumns(d, true);
             EXPECT_EQ(events, (std::vector<int>{0, 0, 0, 1}));
         }},
        {"MoveCutShortByFocusLossIsMergedAndReportedOnce", twoSelected,
         {P({1, 2}, L, Ctrl), M({3, 2}, Ctrl), FocusLost(), R({3, 2}, L, Ctrl)},
         [movedTwoColumns](const ModelSectionData& d, const std::vector<int>& events) {
             movedTwoColumns(d, true);
             // The loss of focus ends the move and reports it at the third step. The release that
             // comes later finds nothing to end and must not report again.
             EXPECT_EQ(events, (std::vector<int>{0, 0, 1, 1}));
         }},
        {"InsertFillsSelectedBackgroundCells",
         [](ModelSectionData& d) {
             for (int i = 1; i <= 3; ++i)
                 for (int j = 1; j <= 2; ++j) {
                     // The cells must hold exactly their row's background, because this row of the
                     // table is about Insert on background cells; the pointer then stands on one
                     // of them, (2, 1).
                     d.Layers[0][i][j] = d.ColumnParam(j);
                     d.Selected[i][j] = true;
                 }
             d.CursorValue = 33.0;
         },
         {M({2, 1}), K(Qt::Key_Insert)},
         [](const ModelSectionData& d, const std::vector<int>& events) {
             for (int i = 1; i <= 3; ++i)
                 for (int j = 1; j <= 2; ++j)
                     EXPECT_EQ(d.Layers[0][i][j], 33.0) << i << "," << j;
             EXPECT_EQ(d.Layers[0][0][1], Fill);
             EXPECT_EQ(events, (std::vector<int>{0, 1}));
         }},
        {"InsertOnAnUnselectedCellSetsThatCell", [](ModelSectionData& d) { d.CursorValue = 33.0; },
         {M({4, 4}), K(Qt::Key_Insert)},
         [](const ModelSectionData& d, const std::vector<int>& events) {
             EXPECT_EQ(d.Layers[0][4][4], 33.0);
             // With no selection Insert stays with the cell under the pointer, and the one beside
             // it keeps its value.
             EXPECT_EQ(d.Layers[0][5][4], Fill);
             EXPECT_EQ(events.back(), 1);
         }},
        {"DeleteWritesTheTopBackgroundAndKeepsTheCursorValue",
         [](ModelSectionData& d) {
             selectCells(d, {{1, 1}, {2, 1}});
             d.CursorValue = 33.0;
         },
         {M({1, 1}), K(Qt::Key_Delete)},
         [](const ModelSectionData& d, const std::vector<int>& events) {
             // Delete writes the same top background in every row; the background a cut leaves and
             // the one the clear command writes follow the row instead.
             EXPECT_EQ(d.Layers[0][1][1], d.BackgroundTop);
             EXPECT_EQ(d.Layers[0][2][1], d.BackgroundTop);
             EXPECT_EQ(d.CursorValue, 33.0);
             EXPECT_EQ(events.back(), 1);
         }},
        {"STogglesTheCursorCell", {}, {M({2, 2}), K(Qt::Key_S), M({3, 3}), K(Qt::Key_S), K(Qt::Key_S)},
         [](const ModelSectionData& d, const std::vector<int>& events) {
             // One press of S selects (2, 2); two presses on (3, 3) select it and take it back.
             // Moving on to another cell leaves the first one selected.
             EXPECT_EQ(selectedCells(d), (CellSet{{2, 2}}));
             EXPECT_EQ(events.back(), 0);
         }},
        {"VRemovesTheSelection", [](ModelSectionData& d) { selectCells(d, {{1, 1}, {7, 4}}); },
         {M({0, 0}), K(Qt::Key_V)},
         [](const ModelSectionData& d, const std::vector<int>&) { EXPECT_TRUE(selectedCells(d).empty()); }},
        {"XAddsTheWandRegion",
         [](ModelSectionData& d) {
             wandField(d);
             // wandField switched to the wand tool; going back to editing shows that X works
             // without it. The far cell (8, 5) shows that the region is added to the selection and
             // does not replace it.
             d.Tool = SectionTool::Editing;
             d.Selected[8][5] = true;
         },
         {M({1, 1}), K(Qt::Key_X)},
         [wandPlus](const ModelSectionData& d, const std::vector<int>&) { EXPECT_EQ(selectedCells(d), wandPlus); }},
        {"ZTakesTheValueUnderTheCursor", [](ModelSectionData& d) { d.Layers[0][6][3] = 42.0; },
         {M({6, 3}), K(Qt::Key_Z)},
         [](const ModelSectionData& d, const std::vector<int>&) { EXPECT_EQ(d.CursorValue, 42.0); }},
        {"ArrowsMoveTheCursorCellInsideTheMesh", [](ModelSectionData& d) { d.Layers[0][8][4] = 12.0; },
         {M({9, 5}), K(Qt::Key_Right), K(Qt::Key_Down), K(Qt::Key_Left), K(Qt::Key_Up)},
         [](const ModelSectionData& d, const std::vector<int>&) {
             // The pointer starts in the last cell, (9, 5), so Right and Down have nowhere to go.
             // Left and Up then lead to (8, 4); had the first two run past the edge, they would
             // only lead back to (9, 5).
             EXPECT_EQ(d.CursorCol, 8);
             EXPECT_EQ(d.CursorRow, 4);
             // The value is read again when a key moves the cursor cell, with no mouse event.
             EXPECT_EQ(d.ValueUnderCursor, 12.0);
         }},
        {"UpAndDownOverTheBarScaleTheCursorValue", [](ModelSectionData& d) { d.CursorValue = 10.0; },
         {M(OverBar), K(Qt::Key_Up), K(Qt::Key_Up), K(Qt::Key_Down)},
         [](const ModelSectionData& d, const std::vector<int>&) {
             // Down takes back exactly one Up: 10, 11, 12.1 and 11 again. Taking 10 % off 12.1
             // would give 10.89, so this differs from lowering a cell, where 100 becomes 90.
             EXPECT_DOUBLE_EQ(d.CursorValue, 11.0);
             // -1 stands for no cell, as the pointer is over the bar.
             EXPECT_EQ(d.CursorCol, -1) << "no cell moved";
         }},
    };
}

// gtest makes a new fixture for each row, so every gesture starts with a fresh chart, no button
// held and a count of zero.
class GestureTable : public SectionEditing, public ::testing::WithParamInterface<Gesture> {};

TEST_P(GestureTable, Gesture) {
    const Gesture& g = GetParam();
    if (g.prepare) g.prepare(d());
    chart->ClearImage();
    run(g.steps);
    g.check(d(), eventsAfterStep);
    // Checked for every row, so also after a focus loss and after a release outside the plot. A
    // drag left open would turn the next plain move into an edit.
    EXPECT_FALSE(d().Dragging) << "every gesture ends";
}

// The generator puts the row's name into the test name, as in
// ModelSection/GestureTable.Gesture/VRemovesTheSelection, so a single gesture can be picked with a
// filter.
INSTANTIATE_TEST_SUITE_P(ModelSection, GestureTable, ::testing::ValuesIn(gestures()),
                         [](const ::testing::TestParamInfo<Gesture>& info) { return std::string(info.param.name); });

// ---- drawing and menus ----

TEST_F(SectionEditing, SKeyShowsTheHatchAtOnce) {
    run({M({2, 2}), M({4, 2})});
    const QPoint centre = pointOf({4, 2});
    const TColor colour = d().ValueToColor(Fill);
    // Counts the pixels that differ from the fill colour in a 7 by 7 square, 49 in all, about the
    // cell's centre. The square is small enough to keep clear of the cell's edges, so mesh lines
    // do not count as hatch.
    auto hatchPixels = [&](const QImage& image) {
        int n = 0;
        for (int dx = -3; dx <= 3; ++dx)
            for (int dy = -3; dy <= 3; ++dy)
                if (fromQColor(image.pixelColor(centre + QPoint(dx, dy))) != colour) ++n;
        return n;
    };
    ASSERT_EQ(hatchPixels(chart->renderToImage()), 0) << "an unselected cell is plain";
    // No move and no ClearImage between the key and the picture: the key alone has to bring the
    // hatch up.
    run(K(Qt::Key_S));
    const QImage image = chart->renderToImage();
    test::saveForInspection(image, "model_section_hatch.png");
    // A loose lower bound, since the exact number depends on where the hatch lines fall in the
    // square.
    EXPECT_GT(hatchPixels(image), 5) << "the hatch in the contrast colour over the cell";
}

// The cursor value is written only inside the shown parameter's bounds: 40 with chargeability
// bounds (0 .. 20 %) paints 20 and the cursor value moves there; resistivity bounds keep 40. A
// click, a drag onto the next cell and Insert all paint so.
TEST_F(SectionEditing, PaintingKeepsTheCursorValueInsideTheParameterBounds) {
    const struct {
        double lower, upper, painted;
    } bounds[] = {{0.0, 20.0, 20.0}, {0.1, 100000.0, 40.0}};
    for (const auto& b : bounds) {
        SCOPED_TRACE(b.upper);
        d().AllowedMin = b.lower;
        d().AllowedMax = b.upper;
        // The drag starts on (2, 2), so the checked cell (3, 2) is painted by the move and not by
        // the press.
        for (const std::vector<Step>& gesture : {std::vector<Step>{M({3, 2}), P({3, 2}), R({3, 2})},
                                                 std::vector<Step>{M({2, 2}), P({2, 2}), M({3, 2}), R({3, 2})},
                                                 std::vector<Step>{M({3, 2}), K(Qt::Key_Insert)}}) {
            // Both are put back for each gesture. Otherwise the cell and the cursor value would
            // still hold the result of the gesture before, and one that did nothing would pass.
            cell(3, 2) = Fill;
            d().CursorValue = 40.0;
            chart->ClearImage();
            run(gesture);
            EXPECT_EQ(cell(3, 2), b.painted);
            EXPECT_EQ(d().CursorValue, b.painted);
            // Reads the picture without another ClearImage, so the gesture itself must have
            // redrawn the cell.
            EXPECT_EQ(fromQColor(chart->renderToImage().pixelColor(pointOf({3, 2}))), d().ValueToColor(b.painted));
        }
    }
}

TEST_F(SectionEditing, CursorShapesFollowTheTool) {
    run(M({2, 2}));
    EXPECT_EQ(chart->cursor().shape(), Qt::CrossCursor);
    // The tool is set in the data without the chart being told, so the next move gives it the
    // occasion to choose the shape.
    d().Tool = SectionTool::Rectangle;
    run(M({3, 2}));
    EXPECT_EQ(chart->cursor().shape(), Qt::PointingHandCursor);
    run({P({3, 2}, L, Ctrl), M({4, 2}, Ctrl)});
    EXPECT_EQ(chart->cursor().shape(), Qt::SizeAllCursor);
    run({R({4, 2}, L, Ctrl), M(Outside)});
    EXPECT_EQ(chart->cursor().shape(), Qt::ArrowCursor);
    // Ctrl switches to moving only for the length of the drag; the rectangle tool is back
    // afterwards.
    EXPECT_EQ(d().Tool, SectionTool::Rectangle);
}

TEST_F(SectionEditing, CellPopupOpensOverTheCellsAndItsCommandsAct) {
    d().Tool = SectionTool::Ellipse;
    run({M({2, 2}), P({2, 2}, Rb), R({2, 2}, Rb)});
    ASSERT_TRUE(chart->CellPopup->isVisible());
    // The check marks must follow a tool that was set in the data and not chosen from this menu.
    EXPECT_TRUE(chart->cellAction(TTModelSection2d::EllipticalSelection)->isChecked());
    EXPECT_FALSE(chart->cellAction(TTModelSection2d::EditMode)->isChecked());
    chart->CellPopup->close();

    // Pins the numbers behind the tools as well as the menu wiring. The numbers do not follow the
    // menu's order, so renumbering the tools or mixing up two items fails here.
    const struct {
        TTModelSection2d::CellItem item;
        std::uint8_t tool;
    } tools[] = {{TTModelSection2d::EditMode, 1},
                 {TTModelSection2d::FreeFormSelection, 2},
                 {TTModelSection2d::RectangularSelection, 5},
                 {TTModelSection2d::EllipticalSelection, 4},
                 {TTModelSection2d::MagicWandSelection, 3}};
    for (const auto& t : tools) {
        chart->cellAction(t.item)->trigger();
        EXPECT_EQ(d().Tool, t.tool);
    }

    cell(2, 2) = 42.0;
    // The 42 was written past the chart while the pointer stood in that cell; leaving it and
    // coming back makes the chart read the value again.
    run(M({2, 3}));
    run(M({2, 2}));
    chart->cellAction(TTModelSection2d::CellToCursor)->trigger();
    EXPECT_EQ(d().CursorValue, 42.0);

    selectCells(d(), {{1, 1}});
    // This limit sits in a cell that is not selected, so the clear command must reset the whole
    // mesh and not only the selection.
    d().CellLimits[3][3] = {2.0, 5.0};
    chart->cellAction(TTModelSection2d::RemoveSelectionItem)->trigger();
    EXPECT_TRUE(selectedCells(d()).empty());
    selectCells(d(), {{1, 1}});
    chart->cellAction(TTModelSection2d::ClearModelItem)->trigger();
    // The only report so far: choosing tools, taking a value and removing the selection change no
    // cell.
    EXPECT_EQ(events, 1);
    for (int i = 0; i < Cols; ++i)
        for (int j = 0; j < Rows; ++j) {
            // ASSERT stops at the first wrong cell, where EXPECT could print up to sixty failures.
            ASSERT_EQ(cell(i, j), d().ColumnParam(j)) << i << "," << j;
            // A pair of zeros means the cell has no limits.
            ASSERT_EQ(d().CellLimits[i][j], complex{});
        }
    EXPECT_TRUE(selectedCells(d()).empty());
    // The picture shows the ramp.
    const QImage image = chart->renderToImage();
    EXPECT_EQ(fromQColor(image.pixelColor(pointOf({5, 0}))), d().ValueToColor(d().ColumnParam(0)));
    EXPECT_EQ(fromQColor(image.pixelColor(pointOf({5, Rows - 1}))), d().ValueToColor(d().ColumnParam(Rows - 1)));
}

TEST_F(SectionEditing, DisplayCellSetupEditsTheCursorCellAndReportsIt) {
    cell(4, 3) = 20.0;
    run(M({4, 3}));
    bool shown = false;
    // Queued before the trigger, because the trigger does not return until the dialog is closed.
    // The lambda runs in the dialog's own event loop, edits the value and clicks the button that
    // lets the trigger return.
    QTimer::singleShot(0, [&] {
        TCellSetup& dialog = TCellSetup::Shared();
        shown = dialog.isVisible();
        EXPECT_EQ(dialog.windowTitle(), QString("Cell setup"));
        EXPECT_EQ(dialog.Edit3->text(), QString("20"));
        dialog.Edit3->setText("64");
        QTest::mouseClick(dialog.abcPicBtn1, Qt::LeftButton);
    });
    chart->cellAction(TTModelSection2d::DisplayCellSetup)->trigger();
    // Proves that the lambda ran with the dialog open; without this its checks could be skipped
    // unnoticed.
    EXPECT_TRUE(shown);
    EXPECT_FALSE(TCellSetup::Shared().isVisible());
    EXPECT_EQ(cell(4, 3), 64.0);
    EXPECT_EQ(events, 1);
}

// Guards against "Cell to cursor value" and the Z key taking the cell's value from before a paint:
// the value under the cursor was taken only when the pointer entered another cell. Each row
// paints the cell under the pointer (90 raised or lowered by the 10 % step) and takes its value
// without the pointer leaving the cell, from the cell popup with the mouse or with Z.
TEST_F(SectionEditing, CursorValueTakenRightAfterAPaintIsTheCellsValueAsItIs) {
    const struct {
        const char* name;
        std::vector<Step> paint;
        bool byKey;
        double painted;
    } cases[] = {
        {"raised, taken from the popup", {P({3, 2}, L, Shift), R({3, 2}, L, Shift)}, false, 99.0},
        {"lowered, taken from the popup", {P({3, 2}, Rb, Shift), R({3, 2}, Rb, Shift)}, false, 81.0},
        {"raised, taken with Z", {P({3, 2}, L, Shift), R({3, 2}, L, Shift)}, true, 99.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new chart for each row, so the cell is back at 90 and no popup or paint is carried
        // over.
        SetUp();
        d().Tool = SectionTool::Editing;
        // Unlike 90, 99 and 81, so the last check tells apart a command that did nothing, one that
        // took the old value and one that took the new.
        d().CursorValue = 20.0;
        run(M({3, 2}));
        run(c.paint);
        ASSERT_EQ(cell(3, 2), c.painted);
        if (c.byKey) {
            run(K(Qt::Key_Z));
        } else {
            // The same button that lowers the cell with Shift opens the popup without it, and
            // leaves the value alone.
            run({P({3, 2}, Rb), R({3, 2}, Rb)});
            ASSERT_TRUE(chart->CellPopup->isVisible());
            QAction* take = chart->cellAction(TTModelSection2d::CellToCursor);
            // Clicks the item where the menu drew it, in the menu's own coordinates, instead of
            // triggering the action, so that the pointer's way through the menu is part of the
            // test.
            const QPoint item = chart->CellPopup->actionGeometry(take).center();
            QTest::mouseMove(chart->CellPopup, item);
            QTest::mouseClick(chart->CellPopup, Qt::LeftButton, {}, item);
            EXPECT_FALSE(chart->CellPopup->isVisible());
        }
        EXPECT_EQ(d().CursorValue, c.painted);
    }
}

TEST_F(SectionEditing, ReadOnlySectionsAreNotEdited) {
    d().ReadOnly = true;
    d().CursorValue = 5.0;
    // Tries painting, dragging, Insert and S. Selecting is refused too, although it would change
    // no value.
    run({P({1, 1}), M({2, 1}), R({2, 1}), M({3, 3}), K(Qt::Key_Insert), K(Qt::Key_S)});
    EXPECT_EQ(cell(1, 1), Fill);
    EXPECT_EQ(cell(3, 3), Fill);
    EXPECT_TRUE(selectedCells(d()).empty());
    EXPECT_EQ(events, 0);
}

// ---- "Cell setup" ----

TEST_F(SectionEditing, CellSetupTable) {
    // For each row the data is set from factor, value, limits and selected, LoadCell fills the
    // dialog, edit plays the user, ApplyCell writes back and check looks at both.
    struct Case {
        const char* name;
        double factor = 1.0;
        double value = 20.0;
        // The real part is the lower limit, the imaginary part the upper one; zeros for both mean
        // none.
        complex limits{};
        bool selected = false;
        std::function<void(TCellSetup&)> edit;
        std::function<void(const ModelSectionData&, const TCellSetup&)> check;
    };
    const Case cases[] = {
        {"no limits show a star and stay", 1.0, 20.0, {}, false,
         [](TCellSetup& c) {
             // Edit2 holds the lower limit, Edit1 the upper one and Edit3 the value.
             EXPECT_EQ(c.Edit2->text(), QString("*"));
             EXPECT_EQ(c.Edit1->text(), QString("*"));
             // The boxes send a row to the selection, so they are of no use while the cell is not
             // selected.
             EXPECT_FALSE(c.CheckBox1->isEnabled());
         },
         [](const ModelSectionData& d, const TCellSetup&) {
             EXPECT_EQ(d.CellLimits[4][3], complex{});
             EXPECT_EQ(d.Layers[0][4][3], 20.0);
         }},
        {"a value beyond the limits goes with the limit raised to it", 1.0, 20.0, {10.0, 50.0}, false,
         [](TCellSetup& c) {
             // 80 is above the old upper limit of 50, but the new limit comes in the same apply.
             // The value has to be judged against the limits as typed, not as stored.
             c.Edit3->setText("80");
             c.Edit1->setText("80");
         },
         [](const ModelSectionData& d, const TCellSetup&) {
             EXPECT_EQ(d.Layers[0][4][3], 80.0);
             EXPECT_EQ(d.CellLimits[4][3], (complex{10.0, 80.0}));
         }},
        {"a value typed as a limit is shown takes the limit", 1.0, 20.0, {10.0 / 3.0, 50.0}, false,
         [](TCellSetup& c) {
             // The limit 10 / 3 is shown rounded. A typed 3.33 lies just below the true 3.3333, so
             // taken as it stands it would fall outside the limits; since it matches the shown
             // text, the cell gets the exact limit.
             EXPECT_EQ(c.Edit2->text(), QString("3.33"));
             c.Edit3->setText("3.33");
         },
         [](const ModelSectionData& d, const TCellSetup&) {
             EXPECT_EQ(d.Layers[0][4][3], 10.0 / 3.0);
             EXPECT_EQ(d.CellLimits[4][3], (complex{10.0 / 3.0, 50.0}));
         }},
        {"a limit that is no number removes both", 1.0, 20.0, {10.0, 50.0}, false,
         [](TCellSetup& c) { c.Edit1->setText("*"); },
         [](const ModelSectionData& d, const TCellSetup&) { EXPECT_EQ(d.CellLimits[4][3], complex{}); }},
        {"display units: untouched texts leave the cell bit for bit", 10.0, 1.23456789, {0.0123456, 7.654321},
         false, {},
         [](const ModelSectionData& d, const TCellSetup& c) {
             // The text is 1.23456789 times 10, rounded. Reading it back would store 1.235, so a
             // text nobody touched must not be written to the cell.
             EXPECT_EQ(c.Edit3->text(), QString("12.35"));
             EXPECT_EQ(d.Layers[0][4][3], 1.23456789);
             EXPECT_EQ(d.CellLimits[4][3], (complex{0.0123456, 7.654321}));
         }},
        {"display units: a typed value is divided", 10.0, 2.0, {}, false,
         [](TCellSetup& c) { c.Edit3->setText("45"); },
         [](const ModelSectionData& d, const TCellSetup&) { EXPECT_EQ(d.Layers[0][4][3], 4.5); }},
        {"a selected cell with the boxes cleared takes the value alone", 1.0, 20.0, {}, true,
         [](TCellSetup& c) {
             EXPECT_TRUE(c.CheckBox1->isChecked() && c.CheckBox4->isChecked() && c.CheckBox5->isChecked());
             for (QCheckBox* b : {c.CheckBox1, c.CheckBox4, c.CheckBox5})
                 b->setChecked(false);
             c.Edit3->setText("66");
             c.Edit2->setText("1");
             c.Edit1->setText("100");
         },
         [](const ModelSectionData& d, const TCellSetup&) {
             // With all three boxes cleared the dialog edits its own cell alone: (4, 3) takes the
             // value and both limits, while the selected (5, 3) stays as it was.
             EXPECT_EQ(d.Layers[0][4][3], 66.0);
             EXPECT_EQ(d.CellLimits[4][3], (complex{1.0, 100.0}));
             EXPECT_EQ(d.Layers[0][5][3], Fill);
             EXPECT_EQ(d.CellLimits[5][3], complex{});
         }},
        {"the checked rows go to every selected cell", 1.0, 20.0, {}, true,
         [](TCellSetup& c) {
             // CheckBox5 belongs to the upper limit. With the other two still checked, the cleared
             // row is left out for every selected cell, the dialog's own included, so the 100
             // typed there reaches neither.
             c.CheckBox5->setChecked(false);
             c.Edit3->setText("66");
             c.Edit2->setText("1");
             c.Edit1->setText("100");
         },
         [](const ModelSectionData& d, const TCellSetup&) {
             for (int i : {4, 5}) {
                 EXPECT_EQ(d.Layers[0][i][3], 66.0) << i;
                 EXPECT_EQ(d.CellLimits[i][3].re, 1.0) << i;
                 EXPECT_EQ(d.CellLimits[i][3].im, 0.0) << i << ": the max box was cleared";
             }
             EXPECT_EQ(d.Layers[0][6][3], Fill) << "not selected";
         }},
    };
    TCellSetup dialog;
    dialog.Section = chart.get();
    dialog.CellCol = 4;
    dialog.CellRow = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // SetUp has destroyed the chart the dialog pointed to, so the pointer must be renewed
        // before LoadCell uses it.
        dialog.Section = chart.get();
        d().DisplayFactor = c.factor;
        cell(4, 3) = c.value;
        d().CellLimits[4][3] = c.limits;
        if (c.selected) selectCells(d(), {{4, 3}, {5, 3}});
        // Comes after all the data is in place, because the texts and the state of the boxes are
        // taken here.
        dialog.LoadCell();
        if (c.edit) c.edit(dialog);
        ASSERT_TRUE(dialog.ApplyCell());
        c.check(d(), dialog);
    }
}

TEST_F(SectionEditing, CellSetupRefusesAValueThatIsNoNumberAndStaysOpen) {
    cell(4, 3) = 20.0;
    d().CellLimits[4][3] = {10.0, 50.0};
    TCellSetup dialog;
    dialog.Section = chart.get();
    dialog.CellCol = 4;
    dialog.CellRow = 3;
    dialog.LoadCell();
    dialog.show();
    dialog.Edit3->setText("abc");
    // A good limit beside the bad value: it must not be written either, so all the texts have to
    // be checked before the first one is stored.
    dialog.Edit2->setText("1");
    QTest::mouseClick(dialog.abcPicBtn1, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("abc"));
    EXPECT_EQ(cell(4, 3), 20.0);
    EXPECT_EQ(d().CellLimits[4][3], (complex{10.0, 50.0})) << "nothing changes";
    // The second button closes the dialog without applying, so the bad text does not hold it open.
    QTest::mouseClick(dialog.abcPicBtn2, Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
}

// ---- "Model setup" ----

TEST_F(SectionEditing, ModelSetupInvertedSelectionIsWhiteAndSetsTheFlag) {
    TSetupfrm setup;
    d().SelectionInverted = false;
    // Colours keep red in the lowest byte, so 0x0000FF is red and not blue.
    d().SelectionColor = 0x0000FF;
    setup.LoadFrom(*chart);
    EXPECT_EQ(setup.dfsColorButton2->color(), 0x0000FF);
    EXPECT_EQ(setup.dfsColorButton2->otherAction()->text(), QString("Inverted"));
    setup.dfsColorButton2->otherAction()->trigger();
    setup.Apply();
    EXPECT_EQ(d().SelectionColor, 0xFFFFFF);
    EXPECT_TRUE(d().SelectionInverted);

    // Choosing an ordinary colour has to clear the flag again; otherwise the selection would stay
    // inverted whatever colour is shown.
    setup.dfsColorButton2->chooseFixed(1); // red
    setup.Apply();
    EXPECT_EQ(d().SelectionColor, 0x0000FF);
    EXPECT_FALSE(d().SelectionInverted);
    setup.dfsColorButton2->chooseFixed(0); // the palette's white draws the same
    setup.Apply();
    EXPECT_TRUE(d().SelectionInverted);
    EXPECT_EQ(ColorButton::FixedColors()[19], 0x9F9F9F);
    EXPECT_EQ(ColorButton::CustomColors()[15], 0xFFFFFF) << "custom colours start white";
}

TEST_F(SectionEditing, ModelSetupNumbersStayInTheirBounds) {
    TSetupfrm setup;
    setup.LoadFrom(*chart);
    setup.show();
    // Types as a user does, replacing the whole text. setValue would test less, since it clamps
    // without the keyboard check.
    auto type = [](QSpinBox* box, const char* text) {
        box->selectAll();
        QTest::keyClicks(box, text);
        return box->value();
    };
    // A digit that would pass the maximum is refused while typing, so 81 may end as 8. The check
    // therefore asks only for a value inside the bound, and the next line shows that 80 itself can
    // be reached.
    EXPECT_LE(type(setup.SpinEdit1, "81"), 80) << "transparency";
    EXPECT_EQ(type(setup.SpinEdit1, "80"), 80);
    for (QSpinBox* margin : {setup.PSLeftval, setup.PStopval, setup.PSRightval, setup.PSBottomval})
        EXPECT_LE(type(margin, "101"), 100) << margin->objectName().toStdString();
    EXPECT_LE(type(setup.SpinEdit6, "201"), 200) << "wand tolerance";
    setup.reject();
}

TEST_F(SectionEditing, ModelSetupCancelAfterApplyKeepsTheAppliedValues) {
    TSetupfrm setup;
    setup.LoadFrom(*chart);
    setup.show();
    setup.SpinEdit1->setValue(40);
    setup.PSLeftval->setValue(80);
    setup.PSRightval->setValue(90);
    setup.SpinEdit6->setValue(25);
    setup.PSMaxContour->chooseFixed(2);
    QTest::mouseClick(setup.abcPicBtn3, Qt::LeftButton);
    EXPECT_TRUE(setup.isVisible()) << "Apply keeps the dialog open";
    // Changes made after Apply; Cancel must drop these and leave the applied 40 and 80 alone.
    setup.SpinEdit1->setValue(10);
    setup.PSLeftval->setValue(5);
    QTest::mouseClick(setup.abcPicBtn4, Qt::LeftButton);
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(d().Transparency, 40);
    EXPECT_EQ(d().Margins.left, 80);
    EXPECT_EQ(d().Margins.right, 90);
    EXPECT_EQ(d().WandTolerance, 25);
    EXPECT_EQ(d().MeshColor, 0x00FF00);
    // The data alone is not enough: the margins must also reach the plot's layout, and the
    // transparency the image tool.
    EXPECT_EQ(chart->axisRect()->margins().left(), 80) << "the plot moved";
    EXPECT_EQ(chart->ImageTool->transparency, 40);
}

TEST_F(SectionEditing, ModelSetupPaletteShowsTheValueStripAndTheHistogram) {
    d().ScaleMode = 1;
    ASSERT_TRUE(d().SetColorRange(1.0, 1000.0).empty());
    // One cell at 10 and the other 59 at Fill give two histogram bars whose places can be worked
    // out by hand.
    cell(0, 0) = 10.0;
    TSetupfrm setup;
    setup.LoadFrom(*chart);
    bool checked = false;
    // The dialog blocks the click that opens it, so the checks are queued first and run inside its
    // event loop. An ASSERT in here ends only the lambda.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<Tgradfrmsetup*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        checked = true;
        QCustomPlot* strip = dialog->valueAxis();
        EXPECT_TRUE(strip->isVisible());
        EXPECT_EQ(strip->xAxis->scaleType(), QCPAxis::stLogarithmic);
        EXPECT_DOUBLE_EQ(strip->xAxis->range().lower, 1.0);
        EXPECT_DOUBLE_EQ(strip->xAxis->range().upper, 1000.0);
        // From 3 % to 97 % of the strip.
        EXPECT_NEAR(strip->xAxis->coordToPixel(1.0), 0.03 * strip->width(), 1.0);
        EXPECT_NEAR(strip->xAxis->coordToPixel(1000.0), 0.97 * strip->width(), 1.0);
        ASSERT_EQ(dialog->PaletteHistogram.size(), 50u);
        // 10 is a third of the way on 1 .. 1000; 90 at 50 ln 90 / ln 1000 = 32.57.
        EXPECT_EQ(dialog->PaletteHistogram[17], 1);
        // Places are rounded, not cut off: 50 / 3 = 16.67 goes to 17 and 32.57 to 33.
        EXPECT_EQ(dialog->PaletteHistogram[33], Cols * Rows - 1);
        // Ends the dialog's event loop; only then does the click below return.
        dialog->reject();
    });
    setup.BitBtn1->click();
    EXPECT_TRUE(checked);
}

/// The value strip as drawn: labels that read as the values at their ticks, ticks at least 50
/// pixels apart, texts that keep clear of each other, and in the picture one separate run of ink
/// per label, centred on its tick.
void expectReadableStrip(QCustomPlot& strip, double lo, double hi, const char* pictureName) {
    // The ticks and their labels are worked out during a replot, so they are read only after one.
    strip.replot();
    QCPAxis& axis = *strip.xAxis;
    const QVector<double> ticks = axis.tickVector();
    const QVector<QString> texts = axis.tickVectorLabels();
    // The loops below index both lists together, so unequal sizes must stop the function here.
    ASSERT_EQ(ticks.size(), texts.size());
    ASSERT_GE(ticks.size(), 3) << "a strip of 344 pixels has room for several labels";
    const QFontMetrics metrics(axis.tickLabelFont());
    std::vector<double> centre;
    for (int i = 0; i < ticks.size(); ++i) {
        bool ok = false;
        // The tolerance is relative, so it suits 0.01 as well as a million. At a tick of 0 it is
        // 0, and the label must read as exactly 0.
        EXPECT_NEAR(texts[i].toDouble(&ok), ticks[i], 1e-9 * std::abs(ticks[i])) << texts[i].toStdString();
        EXPECT_TRUE(ok && ticks[i] >= lo && ticks[i] <= hi) << texts[i].toStdString();
        centre.push_back(axis.coordToPixel(ticks[i]));
        if (i == 0) continue;
        EXPECT_GE(centre[i] - centre[i - 1], 50.0) << texts[i - 1].toStdString() << " and " << texts[i].toStdString();
        // Labels are centred on their ticks, so half of each width counts towards the gap between
        // two neighbours.
        EXPECT_LT(centre[i - 1] + metrics.horizontalAdvance(texts[i - 1]) / 2.0,
                  centre[i] - metrics.horizontalAdvance(texts[i]) / 2.0)
            << texts[i - 1].toStdString() << " and " << texts[i].toStdString();
    }
    // Below the axis line and its ticks only the labels leave ink; glyphs of one label lie closer
    // than three blank columns.
    const QImage image = strip.toPixmap().toImage();
    test::saveForInspection(image, pictureName);
    std::vector<std::pair<int, int>> runs;
    // Starts at a full gap, so the first inked column opens a run even at the left edge and
    // runs.back() is never called on an empty list.
    int blank = 3;
    for (int x = 0; x < image.width(); ++x) {
        bool ink = false;
        // Skips the top five rows with the axis line and the ticks, which would join all the
        // labels into one run. Only pixels darker than 160 count, so the faint edges of smoothed
        // glyphs are left out.
        for (int y = 5; y < image.height() && !ink; ++y) ink = qGray(image.pixel(x, y)) < 160;
        if (!ink) {
            ++blank;
            continue;
        }
        // A gap of one or two blank columns stays within a label; three or more begin the next
        // one.
        if (blank >= 3) runs.push_back({x, x});
        runs.back().second = x;
        blank = 0;
    }
    ASSERT_EQ(runs.size(), centre.size()) << "one run of ink per label: none run together";
    // Four pixels of play, because glyphs do not fill their advance evenly and the ink sits
    // slightly off the centre of the text.
    for (std::size_t i = 0; i < runs.size(); ++i)
        EXPECT_NEAR((runs[i].first + runs[i].second) / 2.0, centre[i], 4.0) << texts[static_cast<int>(i)].toStdString();
}

// The axis takes 94 % of 344 pixels, about 323. Over 0 to 7 that is 46 pixels per unit, and over
// the eight powers of ten from 0.01 to a million about 40 per power. Both are below the 50 asked
// for, so the ticks must be thinned out.
TEST_F(SectionEditing, PaletteValueStripLabelsStandApartOnLogAndLinearRanges) {
    struct Case {
        int scaleMode;
        double lo, hi;
        const char* picture;
    };
    // A logarithmic range shorter than two powers of ten, and a linear one whose plain ticks
    // every unit would stand 46 pixels apart.
    for (const Case& c : {Case{1, 13.3, 420.4, "value_strip_log.png"}, Case{0, 0.0, 7.0, "value_strip_linear.png"},
                         Case{1, 0.01, 1.0e6, "value_strip_wide_log.png"}}) {
        SCOPED_TRACE(c.lo);
        d().ScaleMode = c.scaleMode;
        ASSERT_TRUE(d().SetColorRange(c.lo, c.hi).empty());
        TSetupfrm setup;
        setup.LoadFrom(*chart);
        setup.show();
        ASSERT_TRUE(test::waitForExposed(&setup));
        const QPoint button = setup.BitBtn1->rect().center();
        QTest::mouseMove(setup.BitBtn1, button);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<Tgradfrmsetup*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            checked = true;
            EXPECT_EQ(dialog->valueAxis()->xAxis->scaleType() == QCPAxis::stLogarithmic, c.scaleMode == 1);
            expectReadableStrip(*dialog->valueAxis(), c.lo, c.hi, c.picture);
            dialog->reject(); // also after a failed check: the click below waits for the dialog
        });
        // Does not return before the queued lambda has rejected the palette dialog, so checked is
        // final on the next line.
        QTest::mouseClick(setup.BitBtn1, Qt::LeftButton, {}, button);
        EXPECT_TRUE(checked);
        setup.reject();
    }
}

// ---- floating window ----

TEST_F(SectionEditing, FloatingWindowDrawsItsOutlineWhereTheAxesPutItsPoints) {
    // The window frees itself after closing, so the test must not delete it. The QPointer turns
    // null at that moment and lets the end of the test see it.
    QPointer<TImpform> form = new TImpform;
    TTModelSection2d& s = *form->TModelSection2d1;
    ASSERT_TRUE(s.SetMesh(test::sectionGrid(4, 3, 10.0, 10.0), 1));
    for (auto& column : s.data().Layers[0])
        std::fill(column.begin(), column.end(), 50.0);
    ASSERT_TRUE(s.data().SetColorRange(0.0, 100.0).empty());
    s.data().ScaleMode = 0;
    // The points checked at x = 20 lie on the border between two columns, where a mesh line would
    // hide the fill colour.
    s.data().ShowMesh = false;
    // The outline is given in the axes' coordinates, not in cells or pixels.
    form->OutlinePolygon = {{5.0, 5.0}, {35.0, 5.0}, {35.0, 25.0}};
    form->show();
    ASSERT_TRUE(test::waitForExposed(form.data()));
    EXPECT_EQ(form->size(), QSize(578, 251));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    s.ClearImage();
    const QImage image = s.renderToImage();
    test::saveForInspection(image, "floating_section_outline.png");
    auto at = [&](double x, double z) {
        return fromQColor(image.pixelColor(QPoint(static_cast<int>(std::lround(s.xAxis->coordToPixel(x))),
                                                  static_cast<int>(std::lround(s.yAxis->coordToPixel(z))))));
    };
    const TColor black = 0, fill = s.data().ValueToColor(50.0);
    EXPECT_EQ(at(5.0, 5.0), black);
    EXPECT_EQ(at(20.0, 5.0), black) << "along the first segment";
    EXPECT_EQ(at(35.0, 15.0), black) << "along the second";
    // (20, 15) is the midpoint between the last point (35, 25) and the first (5, 5), so a closing
    // line would run right through it.
    EXPECT_EQ(at(20.0, 15.0), fill) << "the line is open: no closing segment";
    EXPECT_EQ(at(20.0, 25.0), fill);

    TImpform::CloseAll();
    // The window is freed only once the event loop runs again, so the test keeps processing events
    // until the pointer is null or the time limit is reached.
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, test::kHangLimitMs)) << "freed after the close";
}

} // namespace
} // namespace qv
