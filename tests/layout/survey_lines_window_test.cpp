// Guards the "Line settings" window driven as a user drives it: lines drawn by clicks snap to the
// nearest points, typed line ends (refused unless numbers), leaving through "Goto Interpretation
// mode" keeps only lines with points, removing the only line starts line "1", the brush (button
// and Alt) selects strictly inside its radius and its wheel size, clicks that select and mark
// points, typed point coordinates, vertex dragging, the corridor selection, "Create lines auto"
// and the coordinates table opened from the window.
#include "charts/ui/chart_point_series.h"
#include "charts/ui/rectangle_dialog.h"
#include "layout/ui/locations_window.h"
#include "layout/ui/survey_lines_window.h"
#include "tests/layout/layout_ui_test_support.h"

#include <qcustomplot.h>

#include <QAction>
#include <QLineEdit>
#include <QSpinBox>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::click;
using test::sendMouse;
using test::whenModal;

class TFormsurvTest : public ::testing::Test {
protected:
    /// Points on a grid of `nx` x `ny`, `step` apart, named "P<i>".
    void grid(int nx, int ny, double step) {
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                fdata p;
                p.x = i * step;
                p.y = j * step;
                p.name = 'P' + std::to_string(lines.SurveyPoints.size());
                lines.SurveyPoints.push_back(p);
            }
    }
    /// Shows the window on `lines`, runs `script` inside it and closes it when the script did not.
    bool run(const std::function<void()>& script) {
        QTimer::singleShot(0, &window, [this, script] {
            script();
            if (window.isVisible()) window.reject();
        });
        return window.ShowModalOn(lines);
    }
    QPointF at(double x, double y) const { return window.pixelOf(x, y); }
    QPointF at(std::size_t point) const { return at(lines.SurveyPoints[point].x, lines.SurveyPoints[point].y); }

    QApplication& app_ = test::layoutApp();
    SurveyState survey;
    Tlocfrm locations;
    TFormsurv window{survey, locations};
    SurveyLineWindow lines;
    QStringList messages;
    QStringList prompts;
    std::optional<QString> answer;

    void SetUp() override {
        window.showMessage = [this](const QString& text) { messages << text; };
        window.askText = [this](const QString& prompt, const QString& value) {
            prompts << prompt + "|" + value;
            return answer;
        };
    }
};

TEST_F(TFormsurvTest, LineDrawnByClicksSnapsToTheNearestPoints) {
    grid(5, 3, 10.0);
    run([&] {
        EXPECT_EQ(window.windowTitle(), QString("Line settings"));
        QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
        EXPECT_TRUE(window.drawingMode());
        ASSERT_EQ(lines.Lines.size(), 1u);
        // Clicks a few pixels off points (0,0) and (20,10); the right click closes the line.
        click(window.Chart1, at(0.0, 0.0) + QPointF(4, -3));
        sendMouse(window.Chart1, QEvent::MouseMove, at(20.0, 10.0), Qt::NoButton, Qt::NoButton);
        EXPECT_EQ(window.Series4->count(), 2) << "the rubber band follows the mouse";
        EXPECT_EQ(window.Chart1->toolTip(), QString("Add point to line or close line by right click"));
        click(window.Chart1, at(20.0, 10.0) + QPointF(-3, 4), Qt::RightButton);
        EXPECT_FALSE(window.drawingMode());
        EXPECT_FALSE(window.SpeedButton1->isChecked());
        EXPECT_EQ(window.Series2->count(), 2);
    });
    ASSERT_EQ(lines.LineNodes.size(), 1u);
    EXPECT_EQ(lines.LineNodes[0], (arofcomplexM{{0, 0}, {20, 10}}));
    EXPECT_EQ(lines.Lines[0].nodes, lines.LineNodes[0]);
    EXPECT_EQ(lines.Lines[0].name, "1");
}

TEST_F(TFormsurvTest, UnsnappedVerticesAndTypedLineEnds) {
    grid(3, 3, 10.0);
    run([&] {
        QTest::mouseClick(window.SpeedButton1, Qt::LeftButton);
        window.Cursortonearpoint1->trigger();
        EXPECT_FALSE(window.Cursortonearpoint1->isChecked());
        const QPointF pixel = at(4.0, 6.0);
        click(window.Chart1, pixel);
        ASSERT_EQ(lines.LineNodes[0].size(), 1u);
        // The mouse position in plan values: within a pixel of (4, 6).
        const double perPixel = 10.0 / std::fabs(at(10.0, 0.0).x() - at(0.0, 0.0).x());
        EXPECT_NEAR(lines.LineNodes[0][0].re, 4.0, perPixel);
        EXPECT_NEAR(lines.LineNodes[0][0].im, 6.0, perPixel);

        // Typed ends: a field that is no number is refused and nothing is added.
        whenModal<Trectfrm>([](Trectfrm& r) {
            EXPECT_EQ(r.windowTitle(), QString("Line coordinates"));
            EXPECT_EQ(r.Edit1->text(), QString("0"));
            r.Edit3->setText("12,5x");
        });
        window.Setlinecoordinates1->trigger();
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(lines.LineNodes[0].size(), 1u);
        EXPECT_TRUE(window.drawingMode());

        whenModal<Trectfrm>([](Trectfrm& r) {
            r.Edit1->setText("100");
            r.Edit2->setText("-5");
            r.Edit3->setText("112,5");
            r.Edit4->setText("7");
        });
        window.Setlinecoordinates1->trigger();
        EXPECT_FALSE(window.drawingMode());
        ASSERT_EQ(lines.LineNodes[0].size(), 3u);
        EXPECT_EQ(lines.LineNodes[0][1], (complex{100, -5}));
        EXPECT_EQ(lines.LineNodes[0][2], (complex{112.5, 7}));
        EXPECT_EQ(lines.Lines[0].nodes, lines.LineNodes[0]);
        // Outside drawing mode the command does nothing.
        window.Setlinecoordinates1->trigger();
        EXPECT_EQ(lines.LineNodes[0].size(), 3u);
    });
}

TEST_F(TFormsurvTest, GotoInterpretationKeepsOnlyLinesWithPoints) {
    grid(4, 3, 10.0);
    lines.Lines.resize(3);
    lines.LineNodes = {{{0, 0}, {30, 0}}, {{0, 10}, {30, 10}}, {{0, 20}, {30, 20}}};
    for (std::size_t i = 0; i < 3; ++i) lines.Lines[i].nodes = lines.LineNodes[i];
    lines.Lines[1].pointIndices = {4, 5, 6, 7};
    lines.Lines[1].distances = {0, 10, 20, 30};
    lines.SelectLine(1);
    const bool ok = run([&] {
        EXPECT_EQ(window.SpinEdit2->value(), 2);
        EXPECT_EQ(window.SpinEdit2->maximum(), 3);
        QTest::mouseClick(window.SpeedButton4, Qt::LeftButton);
    });
    EXPECT_TRUE(ok);
    ASSERT_EQ(lines.Lines.size(), 1u);
    EXPECT_EQ(lines.Lines[0].index, 1);
    EXPECT_EQ(lines.Lines[0].pointIndices, (arofintM{4, 5, 6, 7}));
    EXPECT_EQ(lines.LineNodes, (ararofcomplexM{{{0, 10}, {30, 10}}}));

    // Closed any other way, the window is cancelled.
    EXPECT_FALSE(run([] {}));
}

TEST_F(TFormsurvTest, RemovingTheOnlyLineStartsLineOne) {
    grid(3, 2, 5.0);
    lines.Lines.resize(1);
    lines.Lines[0].name = "North";
    lines.LineNodes = {{{0, 0}, {10, 0}}};
    lines.SelectLine(0);
    run([&] {
        QTest::mouseClick(window.SpeedButton7, Qt::LeftButton);
        EXPECT_TRUE(window.drawingMode());
        ASSERT_EQ(lines.Lines.size(), 1u);
        EXPECT_EQ(lines.Lines[0].name, "1");
        EXPECT_TRUE(lines.LineNodes[0].empty());
        for (const fdata& p : lines.SurveyPoints) EXPECT_EQ(p.selected, 1) << "a new line takes every point";
        EXPECT_EQ(window.SpinEdit2->value(), 1);
        EXPECT_EQ(window.Edit1->text(), QString("1"));
        // Removal and the corridor do nothing while drawing.
        QTest::mouseClick(window.SpeedButton7, Qt::LeftButton);
        QTest::mouseClick(window.SpeedButton2, Qt::LeftButton);
        EXPECT_EQ(lines.Lines.size(), 1u);
    });
}

TEST_F(TFormsurvTest, RemovingOneOfSeveralAndAllLines) {
    grid(3, 3, 5.0);
    lines.Lines.resize(3);
    lines.LineNodes = {{{0, 0}, {10, 0}}, {{0, 5}, {10, 5}}, {{0, 10}, {10, 10}}};
    lines.Lines[2].pointIndices = {6, 7, 8};
    lines.Lines[0].name = "West";
    lines.SelectLine(1);
    run([&] {
        // Every line's vertices, the last one labelled with its name (or number) and "*" and
        // followed by a gap; the active line red.
        ASSERT_EQ(window.Series2->count(), 6);
        const char* labels[] = {"1", "West*", "2", "2*", "3", "3*"};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(window.Series2->point(i).label, QString(labels[i])) << i;
            EXPECT_EQ(window.Series2->point(i).lineBreak, i % 2 == 1) << i;
            EXPECT_EQ(window.Series2->point(i).color, i / 2 == 1 ? QColor(Qt::red) : QColor(Qt::black)) << i;
        }
        QTest::mouseClick(window.SpeedButton7, Qt::LeftButton);
        ASSERT_EQ(lines.Lines.size(), 2u);
        EXPECT_EQ(window.SpinEdit2->maximum(), 2);
        EXPECT_EQ(window.SpinEdit2->value(), 2);
        EXPECT_EQ(lines.SurveyPoints[7].selected, 1) << "the line that moved into place is active";
        QTest::mouseClick(window.SpeedButton2, Qt::LeftButton);
        EXPECT_TRUE(lines.Lines.empty());
        EXPECT_EQ(window.SpinEdit2->maximum(), 0);
        EXPECT_FALSE(window.SpinEdit2->isEnabled());
        EXPECT_EQ(window.Series2->count(), 0);
    });
}

TEST_F(TFormsurvTest, BrushSelectsStrictlyInsideItsRadius) {
    // 201 points along x, a few pixels apart on the plan: the press lands on point 100, and with
    // a radius of 10 pixels the points whose pixels lie closer than 10 to it are taken.
    for (int i = 0; i <= 200; ++i) {
        fdata p;
        p.x = i;
        lines.SurveyPoints.push_back(p);
    }
    lines.Lines.resize(1);
    lines.LineNodes = {{{0, 0}, {200, 0}}};
    lines.ActiveLineSpin = 1;
    run([&] {
        answer = QString("1 2 3");
        QTest::mouseClick(window.BrushButton, Qt::LeftButton);
        ASSERT_TRUE(window.brushActive());
        EXPECT_EQ(window.brushRadius(), 10);
        const QPointF centre = at(100);
        click(window.Chart1, centre);
        for (std::size_t i = 0; i < lines.SurveyPoints.size(); ++i) {
            const QPointF c = at(i);
            const bool inside = std::hypot(c.x() - centre.x(), c.y() - centre.y()) < 10.0;
            EXPECT_EQ(lines.SurveyPoints[i].selected, inside ? 1 : 0) << i;
        }
        const auto taken = static_cast<std::size_t>(std::count_if(
            lines.SurveyPoints.begin(), lines.SurveyPoints.end(), [](const fdata& p) { return p.selected == 1; }));
        EXPECT_GT(taken, 1u) << "the plan should place several points under the brush";
        EXPECT_LT(taken, 20u);
        EXPECT_EQ(lines.Lines[0].pointIndices.size(), taken) << "the active line takes the brushed points";
        // Dragging with the left button held selects along the way.
        sendMouse(window.Chart1, QEvent::MouseButtonPress, at(0), Qt::LeftButton, Qt::LeftButton);
        sendMouse(window.Chart1, QEvent::MouseMove, at(200), Qt::NoButton, Qt::LeftButton);
        sendMouse(window.Chart1, QEvent::MouseButtonRelease, at(200), Qt::LeftButton, Qt::NoButton);
        EXPECT_EQ(lines.SurveyPoints[0].selected, 1);
        EXPECT_EQ(lines.SurveyPoints[200].selected, 1);
        EXPECT_EQ(lines.SurveyPoints[50].selected, 0);
        // The right button deselects, and never asks for coordinates.
        click(window.Chart1, at(200), Qt::RightButton);
        EXPECT_EQ(lines.SurveyPoints[200].selected, 0);
        EXPECT_TRUE(prompts.isEmpty());
        // The wheel sizes the brush between 2 and 150 pixels.
        for (int i = 0; i < 20; ++i) {
            QWheelEvent wheel(at(100), window.Chart1->mapToGlobal(at(100)), QPoint(), QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window.Chart1, &wheel);
        }
        EXPECT_EQ(window.brushRadius(), 2);
        QWheelEvent up(at(100), window.Chart1->mapToGlobal(at(100)), QPoint(), QPoint(0, 120), Qt::NoButton,
                       Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.Chart1, &up);
        EXPECT_EQ(window.brushRadius(), 3);

        // Alt holds the brush on until any key is released.
        QTest::mouseClick(window.BrushButton, Qt::LeftButton);
        EXPECT_FALSE(window.brushActive());
        QTest::keyPress(window.Chart1, Qt::Key_Alt, Qt::AltModifier);
        EXPECT_TRUE(window.brushActive());
        QTest::keyRelease(window.Chart1, Qt::Key_Alt);
        EXPECT_FALSE(window.brushActive());
    });
}

TEST_F(TFormsurvTest, ClicksOnPointsSelectMarkAndRetype) {
    grid(4, 1, 10.0);
    survey.Sources.resize(1);
    survey.Sources[0].a = 0;
    survey.Sources[0].b = 1;
    survey.Sources[0].data.resize(1);
    survey.Sources[0].data[0].m = 2;
    survey.Sources[0].data[0].n = 3;
    lines.Lines.resize(1);
    lines.LineNodes = {{{0, 0}, {30, 0}}};
    lines.ActiveLineSpin = 1;
    run([&] {
        click(window.Chart1, at(2));
        EXPECT_EQ(lines.SurveyPoints[2].selected, 1);
        EXPECT_EQ(lines.Lines[0].pointIndices, (arofintM{2}));
        EXPECT_EQ(lines.Lines[0].distances, (arofdoubleM{20.0}));
        EXPECT_EQ(window.Series1->point(2).color, QColor(Qt::blue));
        EXPECT_EQ(window.Series3->count(), 1) << "the foot of the selected point";
        click(window.Chart1, at(2));
        EXPECT_EQ(lines.SurveyPoints[2].selected, 0);

        // Ctrl marks the points measured together with the clicked one.
        click(window.Chart1, at(3), Qt::LeftButton, Qt::ControlModifier);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(window.Series1->point(i).color, QColor(Qt::red)) << i;
        EXPECT_EQ(lines.SurveyPoints[3].selected, 0);

        // The right button asks for x, y and z; an answer of fewer numbers is refused.
        answer = QString("5 6");
        click(window.Chart1, at(1), Qt::RightButton);
        ASSERT_EQ(prompts.size(), 1);
        EXPECT_EQ(prompts[0], QString("Set XYZ coordinates for P1|10 0 0"));
        EXPECT_EQ(messages.size(), 1);
        EXPECT_EQ(lines.SurveyPoints[1].x, 10.0);
        answer = QString("15 -4 2.5");
        click(window.Chart1, at(1), Qt::RightButton);
        EXPECT_EQ(lines.SurveyPoints[1].x, 15.0);
        EXPECT_EQ(lines.SurveyPoints[1].y, -4.0);
        EXPECT_EQ(lines.SurveyPoints[1].z, 2.5);
        EXPECT_EQ(window.marksTipAt(at(1)), QString("15 -4 P1"));
    });
}

TEST_F(TFormsurvTest, DraggedVertexMovesAndAClickOnItSelectsItsPoint) {
    grid(3, 3, 10.0);
    lines.Lines.resize(2);
    lines.LineNodes = {{{0, 0}, {20, 0}}, {{0, 20}, {20, 20}}};
    lines.ActiveLineSpin = 2;
    run([&] {
        // The vertex sits on point 6 (0,20): a click without moving selects the point.
        click(window.Chart1, at(0.0, 20.0));
        EXPECT_EQ(lines.SurveyPoints[6].selected, 1);
        // Vertex 3 over all lines, (20,20), dragged to the pixel of (10,10).
        sendMouse(window.Chart1, QEvent::MouseButtonPress, at(20.0, 20.0), Qt::LeftButton, Qt::LeftButton);
        sendMouse(window.Chart1, QEvent::MouseMove, at(10.0, 10.0), Qt::NoButton, Qt::LeftButton);
        sendMouse(window.Chart1, QEvent::MouseButtonRelease, at(10.0, 10.0), Qt::LeftButton, Qt::NoButton);
        const complex moved = lines.LineNodes[1][1];
        const double perPixel = 10.0 / std::fabs(at(10.0, 0.0).x() - at(0.0, 0.0).x());
        EXPECT_NEAR(moved.re, 10.0, perPixel);
        EXPECT_NEAR(moved.im, 10.0, perPixel);
        EXPECT_EQ(lines.Lines[1].nodes, lines.LineNodes[1]);
        EXPECT_EQ(lines.SurveyPoints[8].selected, 0) << "a drag is no click";
    });
}

TEST_F(TFormsurvTest, CorridorSelectsThePointsAlongTheActiveLine) {
    grid(5, 5, 10.0); // a 40 x 40 plan
    lines.Lines.resize(1);
    lines.LineNodes = {{{0, 20}, {40, 20}}};
    lines.ActiveLineSpin = 1;
    run([&] {
        QTest::mouseClick(window.SpeedButton3, Qt::LeftButton);
        for (std::size_t i = 0; i < lines.SurveyPoints.size(); ++i)
            EXPECT_EQ(lines.SurveyPoints[i].selected, lines.SurveyPoints[i].y == 20.0 ? 1 : 0) << i;
        EXPECT_EQ(lines.Lines[0].pointIndices, (arofintM{10, 11, 12, 13, 14}));
        EXPECT_EQ(window.Series5->count(), 5) << "a rectangle, closed";
        // "Invert line " turns the line and its distances round.
        window.Invertline1->trigger();
        EXPECT_EQ(lines.LineNodes[0], (arofcomplexM{{40, 20}, {0, 20}}));
        EXPECT_EQ(lines.Lines[0].distances, (arofdoubleM{40, 30, 20, 10, 0}));
    });
}

TEST_F(TFormsurvTest, CreateLinesAutoAndTheCoordinatesTable) {
    grid(6, 3, 1.0);
    run([&] {
        window.Createlinesauto1->trigger();
        ASSERT_EQ(lines.Lines.size(), 3u);
        EXPECT_EQ(window.SpinEdit2->maximum(), 3);
        EXPECT_EQ(window.SpinEdit2->value(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(lines.Lines[i].pointIndices.size(), 6u) << i;

        // The table edits the window's own points; afterwards each line runs through its
        // farthest points.
        whenModal<Tlocfrm>([&](Tlocfrm& t) {
            EXPECT_EQ(t.AdvStringGrid1->model()->rowCount(), 18);
            int row = -1;
            for (int r = 0; r < 18; ++r)
                if (t.pointOfRow(r) == 5) row = r;
            ASSERT_GE(row, 0);
            t.AdvStringGrid1->model()->setData(t.AdvStringGrid1->model()->index(row, 1), "9");
        });
        QTest::mouseClick(window.SpeedButton9, Qt::LeftButton);
        EXPECT_EQ(lines.SurveyPoints[5].x, 9.0);
        EXPECT_EQ(lines.LineNodes[0], (arofcomplexM{{0, 0}, {9, 0}}));
    });
}

} // namespace
} // namespace qv
