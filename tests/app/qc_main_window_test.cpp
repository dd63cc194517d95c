// The QC window reached from the main window's Options menu on examples/blocks3d.w3d and driven
// by mouse events sent to its chart: the curves of the active line, selection by clicks and by
// the circle cursor, a dragged value, and the three ways out (switch off, remove, cancel) with the
// data views redrawn; and on a real Syscal line with the real engine, a pass without an edit that
// leaves the readings and the run as they were.

#include "app/open_filters.h"
#include "app/ui/program_setup_form.h"
#include "charts/ui/chart_cursor_tool.h"
#include "charts/ui/chart_point_series.h"
#include "charts/ui/pseudo_section_2d.h"
#include "qc/qc_curves.h"
#include "qc/ui/quality_control_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "tests/app/calculation_test_support.h"
#include "tests/app/main_window_fixture.h"
#include "tests/support/event_settle.h"

#include <QAction>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QWheelEvent>

#include <cmath>
#include <cstring>
#include <set>

namespace qv::test {
namespace {


// Mouse events built by hand drive the QC window, and the tests compare its work table, its charts
// and the survey records before and after. A test collects what it expects from the survey, then
// runInQc triggers the menu item and runs the test's script while that call is still in progress.
// Inside the script, pixelOf turns a curve point into a click position and rowOf gives its row in
// the work table. That row is also the record's position among the records of the active line, so
// results can be checked in the survey once the window has closed.
void send(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // Qt separates the button that caused an event from the buttons held after it. A left drag is
    // therefore sent as Left with Left held for the press, NoButton with Left held for the move,
    // and Left with nothing held for the release.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons, modifiers);
    // sendEvent delivers the event before it returns, so the event can live on the stack and the
    // caller can check the effect on its next line.
    QCoreApplication::sendEvent(w, &e);
}
void click(QWidget* w, QPointF pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    send(w, QEvent::MouseButtonPress, pos, button, modifiers);
    send(w, QEvent::MouseButtonRelease, pos, button, modifiers);
}
// The position follows from the axes as they are now. After a redraw that rescales them it has to
// be asked for again, not kept.
QPointF pixelOf(const ChartPointSeries* s, int i) { return s->coordsToPixels(s->point(i).x, s->point(i).y); }
int rowOf(const ChartPointSeries* s, int i) { return static_cast<int>(s->valueLists.value("Tag").value(i)); }

/// Runs `script` in the QC window of `w` once it shows after the menu item was chosen; a window
/// the script leaves open is cancelled.
void runInQc(TripMainForm& w, const std::function<void(Tqcform&)>& script) {
    // Without this flag a window that never opened would let a test pass, as none of the script's
    // checks would have run.
    bool ran = false;
    QTimer timer;
    timer.setInterval(10);
    // The script has to run while trigger() below has not yet returned, so a timer looks for the
    // visible window every 10 ms from inside the event loop.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        Tqcform* form = w.qcform();
        if (!form->isVisible()) return;
        // Stopped before the script starts; otherwise a script that lets events run could be
        // entered a second time by the next tick.
        timer.stop();
        ran = true;
        script(*form);
        // A failed ASSERT in the script only leaves the script's own function, so the window can
        // still be open here. Rejecting it lets the test go on to its end.
        if (form->isVisible()) form->reject();
    });
    timer.start();
    QAction* item = w.findChild<QAction*>("Qualitycontrolmodule1");
    ASSERT_NE(item, nullptr);
    // The item's enabled state is brought up to date on this signal, and trigger() does nothing on
    // a disabled action, so the signal is sent by hand before both.
    emit w.findChild<QMenu*>("Options1")->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    EXPECT_TRUE(ran);
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own window and
// a freshly opened example, and edits do not carry over.
class QcMainWindowTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        w = makeWindow();
        w->resize(1400, 1000);
        w->show();
        // Click positions come from the laid-out widgets, so the window must be on the screen
        // first. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_TRUE(test::waitForExposed(w.get()));
        ASSERT_TRUE(w->OpenDataFiles({Example}));
    }
    // The member hides the free function of the same name, so the call needs its namespace;
    // unqualified it would look only at this member.
    void runInQc(const std::function<void(Tqcform&)>& script) { test::runInQc(*w, script); }
    /// The records of the active line in the work table's order.
    std::vector<datrec*> lineRecords() {
        // The pointers lead into the live survey and own nothing. They show what the window writes
        // back, and hold only as long as the sources' data vectors are not rebuilt.
        std::vector<datrec*> out;
        const std::int32_t line = w->appState().project.ActiveLineIndex;
        for (auto& src : w->appState().survey.Sources)
            for (auto& d : src.data)
                if (d.line == line) out.push_back(&d);
        return out;
    }
    int sectionPoints() { return w->PseudoSection(1)->data().pointTotal(); }

    std::unique_ptr<TripMainForm> w;
};

TEST_F(QcMainWindowTest, OpensOnTheActiveLineWithOneCurvePerLevel) {
    // (|G|, MN) pairs of the line's records, 0.01 apart.
    std::vector<std::pair<double, double>> pairs;
    const std::vector<datrec*> records = lineRecords();
    for (const datrec* d : records) {
        const double g = std::fabs(d->g), mn = d->mnLength;
        // Both differences must be under 0.01 for a pair to count as known: (6.280, 1.0) and
        // (6.285, 1.0) make one pair, (6.280, 1.0) and (6.280, 2.0) make two. The sign of g is
        // dropped beforehand, so it does not split a pair.
        if (std::none_of(pairs.begin(), pairs.end(), [&](const auto& p) {
                return std::fabs(p.first - g) < 0.01 && std::fabs(p.second - mn) < 0.01;
            }))
            pairs.emplace_back(g, mn);
    }
    // With a single pair the comparison of curve counts below would say nothing about the
    // splitting into levels.
    ASSERT_GT(pairs.size(), 1u);
    runInQc([&](Tqcform& f) {
        EXPECT_EQ(f.table().WorkTable.size(), records.size());
        EXPECT_FALSE(f.table().NumberMode);
        ASSERT_EQ(f.table().GraphType, qcgraph::IsoPsz);
        EXPECT_EQ(f.observedCurves().size(), pairs.size());
        std::size_t points = 0;
        for (const ChartPointSeries* c : f.observedCurves()) points += static_cast<std::size_t>(c->count());
        EXPECT_EQ(points, records.size()) << "every record with a value on one curve";
        EXPECT_TRUE(f.PageControl1->isTabVisible(f.PageControl1->indexOf(f.TabSheet3)));
    });
}

TEST_F(QcMainWindowTest, FollowsTheLineChosenOnTheMainWindow) {
    const int lines = static_cast<int>(w->appState().survey.LineNumbers[0].size());
    ASSERT_GT(lines, 1);
    // The last line is taken because, with at least two lines, its index cannot be 0; a window
    // that stayed on the first line would fail below.
    w->ComboBox1Change(lines - 1);
    ASSERT_EQ(w->appState().project.ActiveLineIndex, lines - 1);
    const std::vector<datrec*> records = lineRecords();
    ASSERT_FALSE(records.empty());
    runInQc([&](Tqcform& f) {
        ASSERT_EQ(f.table().WorkTable.size(), records.size());
        for (std::size_t k = 0; k < records.size(); ++k) {
            // Compared row by row and without a tolerance, so a different order of the records
            // fails as well as a changed value.
            EXPECT_EQ(f.table().WorkTable[k][qccol::M], records[k]->m);
            EXPECT_EQ(f.table().WorkTable[k][qccol::Roa], records[k]->obsRoa);
        }
    });
}

TEST_F(QcMainWindowTest, RightClickSelectsAndHidesLeftClickDeselectsShiftDoesNothing) {
    runInQc([&](Tqcform& f) {
        ChartPointSeries* curve = f.observedCurves()[0];
        ASSERT_GT(curve->count(), 3);
        click(f.SpeedButton5, QRectF(f.SpeedButton5->rect()).center(), Qt::LeftButton); // up: selected points are hidden
        ASSERT_FALSE(f.SpeedButton5->isChecked());
        const int row = rowOf(curve, 2);
        // The Shift click comes first, while the row is still unselected; after the plain click a
        // wrong selection by it could not be seen.
        click(f.Chart1, pixelOf(curve, 2), Qt::RightButton, Qt::ShiftModifier);
        EXPECT_FALSE(RowSelected(f.table(), row));
        click(f.Chart1, pixelOf(curve, 2), Qt::RightButton);
        EXPECT_TRUE(RowSelected(f.table(), row));
        EXPECT_TRUE(curve->pointHidden(2));
        EXPECT_FALSE(curve->pointHidden(1));

        click(f.SpeedButton5, QRectF(f.SpeedButton5->rect()).center(), Qt::LeftButton); // down: all points show
        // The curve is fetched again after the button has changed the display, and the next line
        // makes sure that point 2 still stands for the same row.
        curve = f.observedCurves()[0];
        ASSERT_EQ(rowOf(curve, 2), row);
        EXPECT_FALSE(curve->pointHidden(2));
        click(f.Chart1, pixelOf(curve, 2), Qt::LeftButton, Qt::ShiftModifier);
        EXPECT_TRUE(RowSelected(f.table(), row));
        click(f.Chart1, pixelOf(curve, 2), Qt::LeftButton);
        EXPECT_FALSE(RowSelected(f.table(), row));
        EXPECT_TRUE(curve->visible()) << "the solo view ends with the button";
        EXPECT_TRUE(f.observedCurves().back()->visible());
    });
}

TEST_F(QcMainWindowTest, CircleCursorSelectsExactlyThePointsWithinItsRadius) {
    runInQc([&](Tqcform& f) {
        click(f.SpeedButton9, QRectF(f.SpeedButton9->rect()).center(), Qt::LeftButton);
        ASSERT_TRUE(f.ChartTool2->active);
        ASSERT_TRUE(f.ChartTool2->circle);
        // Each event is one ordinary wheel notch, 120 eighths of a degree. After 70 of them the
        // size must be exactly MaxSize, so the growth has to reach the limit and stop there.
        for (int i = 0; i < 70; ++i) {
            QWheelEvent up(QPointF(5, 5), f.Chart1->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                           Qt::NoModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(f.Chart1, &up);
        }
        ASSERT_EQ(f.ChartTool2->size, ChartCursorTool::MaxSize);
        // The centre: the middle between two points with the most points under the cursor.
        std::vector<std::pair<QPointF, int>> pixels;
        for (const ChartPointSeries* c : f.observedCurves())
            for (int i = 0; i < c->count(); ++i) pixels.emplace_back(pixelOf(c, i), rowOf(c, i));
        // Counts the points closer to the centre than the cursor's size and, where sets are given,
        // sorts their rows into them; the search below passes null to get the count alone. The
        // limit itself is outside: with a size of 50, a point 30 across and 40 down lies at
        // distance 50 and is not counted.
        auto under = [&](QPointF centre, std::set<int>* inside, std::set<int>* outside) {
            std::size_t n = 0;
            for (const auto& [p, row] : pixels) {
                const bool in = std::hypot(p.x() - centre.x(), p.y() - centre.y()) < f.ChartTool2->size;
                n += in;
                if (inside && in) inside->insert(row);
                if (outside && !in) outside->insert(row);
            }
            return n;
        };
        // Tries each pair of points, a point with itself included, and keeps the first centre with
        // the highest count. The shift by (3, -2) leaves the exact midpoint, where both points are
        // equally far: for (100, 100) and (140, 100) the centre is (123, 98), at distances of
        // about 23.1 and 17.1.
        QPointF centre;
        std::size_t best = 0;
        for (const auto& [p, r] : pixels)
            for (const auto& [q, s] : pixels)
                if (const std::size_t n = under((p + q) / 2 + QPointF(3, -2), nullptr, nullptr); n > best) {
                    best = n;
                    centre = (p + q) / 2 + QPointF(3, -2);
                }
        std::set<int> inside, outside;
        under(centre, &inside, &outside);


        // Both sets need members, or one of the loops after the click would check nothing.
        ASSERT_GT(inside.size(), 1u);
        ASSERT_FALSE(outside.empty());
        click(f.Chart1, centre, Qt::RightButton);
        for (int row : inside) EXPECT_TRUE(RowSelected(f.table(), row)) << row;
        for (int row : outside) EXPECT_FALSE(RowSelected(f.table(), row)) << row;
        click(f.Chart1, centre, Qt::LeftButton);
        for (int row : inside) EXPECT_FALSE(RowSelected(f.table(), row)) << row;
    });
}

TEST_F(QcMainWindowTest, DragChangesResistanceAndApparentResistivityTogether) {
    runInQc([&](Tqcform& f) {
        click(f.SpeedButton15, QRectF(f.SpeedButton15->rect()).center(), Qt::LeftButton);
        ChartPointSeries* curve = f.observedCurves()[0];
        const int row = rowOf(curve, 3);
        // A copy taken before the drag, needed both for the old value and for the comparison after
        // undo.
        const QcTable before = f.table().WorkTable;
        // Widget y grows downwards, so -40 moves the mouse 40 pixels up, towards larger values on
        // the axis.
        const QPointF start = pixelOf(curve, 3), end = start + QPointF(0, -40);
        send(f.Chart1, QEvent::MouseButtonPress, start, Qt::LeftButton);
        send(f.Chart1, QEvent::MouseMove, end, Qt::LeftButton);
        // The value under the mouse, before the release redraws and rescales the axes.
        const double wanted = f.Chart1->yAxis->pixelToCoord(end.y());
        send(f.Chart1, QEvent::MouseButtonRelease, end, Qt::LeftButton);
        const QcRow& r = f.table().WorkTable[static_cast<std::size_t>(row)];
        EXPECT_GT(wanted, before[static_cast<std::size_t>(row)][qccol::Res] / (r[qccol::MN] * r[qccol::AB]));
        // The tolerance is relative, leaving room for rounding only: for a value of 50 it is
        // 5e-11.
        EXPECT_NEAR(ObservedValue(r, f.table().DataType), wanted, 1e-12 * wanted);
        // The two columns must still agree after the drag: with Res 2 and G -30, Roa has to be 60.
        EXPECT_NEAR(r[qccol::Roa], r[qccol::Res] * std::fabs(r[qccol::G]), 1e-12 * r[qccol::Roa]);
        // Press, move and release together make one undo step, so a single undo click must be
        // enough below.
        EXPECT_EQ(f.undoRing().counter(), 1);
        click(f.SpeedButton20, QRectF(f.SpeedButton20->rect()).center(), Qt::LeftButton);
        // Comparing bytes is stricter than comparing numbers: it tells 0.0 from -0.0, and a NaN
        // left untouched counts as equal, which == would deny.
        EXPECT_EQ(std::memcmp(f.table().WorkTable.data(), before.data(), before.size() * sizeof(QcRow)), 0)
            << "undo gives back the bits";
    });
}

TEST_F(QcMainWindowTest, ApplyAndExitSwitchesTheSelectedRecordsOffAndRedrawsTheSections) {
    const int shownBefore = sectionPoints();
    std::vector<int> rows;
    runInQc([&](Tqcform& f) {
        ChartPointSeries* curve = f.observedCurves()[0];
        for (int i : {0, 2, 4}) {
            rows.push_back(rowOf(curve, i));
            click(f.Chart1, pixelOf(curve, i), Qt::RightButton);
        }
        click(f.SpeedButton17, QRectF(f.SpeedButton17->rect()).center(), Qt::LeftButton);
        // The button closes the window itself, so the reject in runInQc is passed over and the
        // result stays Accepted.
        EXPECT_FALSE(f.isVisible());
    });
    EXPECT_EQ(w->qcform()->result(), QDialog::Accepted);
    const std::vector<datrec*> records = lineRecords();
    std::size_t off = 0;
    for (const datrec* d : records) off += d->use ? 0 : 1;
    // The count covers the whole line, so it matches the three clicked rows only if no other
    // record of the line is off, before or after.
    EXPECT_EQ(off, rows.size());
    for (int row : rows) EXPECT_FALSE(records[static_cast<std::size_t>(row)]->use);
    EXPECT_LT(sectionPoints(), shownBefore) << "the switched-off records left the section";
    // Together with the check above this allows a loss of one to three points: from 200, results
    // of 197 to 199 pass.
    EXPECT_GE(sectionPoints(), shownBefore - 3);
}

TEST_F(QcMainWindowTest, DeleteAndExitRemovesTheSelectedValues) {
    const int shownBefore = sectionPoints();
    // Stays -1 if the script stops before it picks a point, and the check after the window then
    // ends the test before the value is used as an index.
    int row = -1;
    runInQc([&](Tqcform& f) {
        ChartPointSeries* curve = f.observedCurves()[1];
        row = rowOf(curve, 1);
        click(f.Chart1, pixelOf(curve, 1), Qt::RightButton);
        click(f.SpeedButton12, {4, 4}, Qt::LeftButton);
    });
    ASSERT_GE(row, 0);
    // Only the values go, not the record, so the row number still finds it in the line.
    const datrec& d = *lineRecords()[static_cast<std::size_t>(row)];
    EXPECT_EQ(d.obsRoa, NoValue);
    EXPECT_EQ(d.obsRes, NoValue);
    EXPECT_EQ(sectionPoints(), shownBefore - 1);
}

TEST_F(QcMainWindowTest, CancelledWindowChangesNoRecord) {
    const std::vector<std::uint8_t> before = bytesOf(*w);
    runInQc([&](Tqcform& f) {
        ChartPointSeries* curve = f.observedCurves()[0];
        click(f.Chart1, pixelOf(curve, 0), Qt::RightButton);
        click(f.SpeedButton16, QRectF(f.SpeedButton16->rect()).center(), Qt::LeftButton);
        // Written straight into the work table, so that it differs from the survey at the moment
        // of the cancel; a write-back by mistake would then show in the bytes.
        f.table().SetValue(1, qcdata::Resistance, false, 99.0);
        f.reject();
    });
    EXPECT_EQ(w->qcform()->result(), QDialog::Rejected);
    EXPECT_TRUE(bytesOf(*w) == before);
}

TEST_F(QcMainWindowTest, PseudoTabSplitsTheRecordsByOrientation) {
    runInQc([&](Tqcform& f) {
        f.PageControl1->setCurrentWidget(f.TabSheet3);
        int left = 0, right = 0;
        for (int s = 0; s < 2; ++s) {
            ChartPointSeries* series = s == 0 ? f.Series2 : f.Series3;
            for (int i = 0; i < series->count(); ++i) {
                // The class is kept as a number in the table row, found through the point's tag.
                // QcPseudoSide must give 0 for the points of Series2 and 1 for those of Series3.
                const int cls = static_cast<int>(f.table().WorkTable[static_cast<std::size_t>(rowOf(series, i))][qccol::Class]);
                EXPECT_EQ(QcPseudoSide(cls), s) << cls;
                ++(s == 0 ? left : right);
            }
        }
        // The sum shows that no record was dropped or put on both sides, which the side check
        // alone would not notice.
        EXPECT_EQ(static_cast<std::size_t>(left + right), f.table().WorkTable.size());
        EXPECT_GT(f.PseudoSection2d1->data().pointTotal() + f.PseudoSection2d2->data().pointTotal(), 2);
    });
}

TEST_F(QcMainWindowTest, MenuItemNeedsMeasuredData) {
    QAction* item = w->findChild<QAction*>("Qualitycontrolmodule1");
    w->appState().project.ObservedPresent = false;
    emit w->findChild<QMenu*>("Options1")->aboutToShow();
    EXPECT_FALSE(item->isEnabled());
    // Calls the handler directly, past the disabled item, so the handler's own refusal is tested
    // too.
    w->Qualitycontrolmodule1Click();
    EXPECT_TRUE(w->qcform()->table().WorkTable.empty()) << "not opened";
}

// A pass through the QC window on the real engine, with a run to keep.
class QcRunTest : public CalculationTest {};

// What the runs were made on, bit for bit: each reading's values and use flags.
std::vector<double> readingsOf(const SurveyState& survey) {
    // Five numbers for each record, flags as 1 or 0, so one comparison of vectors covers the
    // readings of all lines. A reading that is on for resistivity but off for IP ends in 1, 0.
    std::vector<double> out;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            out.insert(out.end(), {d.obsRoa, d.obsRes, d.obsIp, d.use ? 1.0 : 0.0, d.useIp ? 1.0 : 0.0});
    return out;
}

// Guards against a pass through the QC window without an edit changing the readings: the window
// loads a reading off for resistivity as off for IP too and "Appl&exit" wrote that back, so after
// a point was masked and the data inverted, the next pass that only pressed "Appl&exit" switched
// that point's IP off and the run, its curve and its "after .. iterations" went. The road of a
// user on a real Syscal line: mask a point, "Appl&exit", invert, pass again, "Appl&exit".
TEST_F(QcRunTest, PassWithoutAnEditKeepsTheReadingsAndTheRun) {
    const QString real = QV_REALDATA_DIR "/syscal/ip-2d_syscal.csv";
    if (!QFileInfo::exists(real)) GTEST_SKIP() << "no real data here";
    // Missing data skips the test, but with the data there a missing engine is a failure, so the
    // test cannot drop out unnoticed.
    if (!QFileInfo(QV_REAL_ENGINE).isExecutable()) FAIL() << "the engine quarvelin64 is needed";
    const QString copy = home_.filePath("ip-2d_syscal.csv");
    ASSERT_TRUE(QFile::copy(real, copy));
    auto w = makeWindow(QV_REAL_ENGINE);
    // Takes the place of the file dialog, which would wait for a user: it returns the copied file
    // and sets the filter through the reference.
    w->openDialog = [&](int& filterIndex) {
        filterIndex = openfilter::Syscal;
        return QStringList{copy};
    };
    clickTool(*w, "SpeedButton2");
    SurveyState& survey = w->appState().survey;
    ASSERT_FALSE(w->appState().mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();
    ASSERT_NE(w->appState().model.ParamPresent[1], 0) << "the line holds chargeabilities";
    // Messages from opening the file are dropped, so that the later checks for an empty list speak
    // only of the inversion and the second pass.
    prompts_.messages.clear();
    setupScript = [](TSetupForm& f) {
        f.PageControl1->setCurrentIndex(0);
        // A single iteration keeps the run short and fixes what is checked later: "after 1
        // iteration" in the status and one point on the RMS curve.
        f.SpinEdit3->setValue(1);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    ASSERT_EQ(w->appState().calculation.MaxIterations, 1);

    // The first pass masks one point.
    int row = -1;
    runInQc(*w, [&](Tqcform& f) {
        ASSERT_FALSE(f.observedCurves().empty());
        ChartPointSeries* curve = f.observedCurves()[0];
        ASSERT_GT(curve->count(), 0);
        row = rowOf(curve, 0);
        send(f.Chart1, QEvent::MouseMove, pixelOf(curve, 0), Qt::NoButton);
        click(f.Chart1, pixelOf(curve, 0), Qt::RightButton);
        ASSERT_TRUE(RowSelected(f.table(), row));
        click(f.SpeedButton17, QRectF(f.SpeedButton17->rect()).center(), Qt::LeftButton);
    });
    ASSERT_EQ(w->qcform()->result(), QDialog::Accepted);
    ASSERT_GE(row, 0);
    // Gathered in survey order for the active line only, the order of the work table, so the row
    // noted in the script can serve as index here.
    std::vector<const datrec*> line;
    for (const source& src : survey.Sources)
        for (const datrec& d : src.data)
            if (d.line == w->appState().project.ActiveLineIndex) line.push_back(&d);
    ASSERT_LT(static_cast<std::size_t>(row), line.size());
    EXPECT_FALSE(line[static_cast<std::size_t>(row)]->use);
    EXPECT_FALSE(line[static_cast<std::size_t>(row)]->useIp) << "the mask writes what the next pass reads";

    clickTool(*w, "abcToolbarButton1");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const QString status = w->StatusPanel(6)->text(), took = w->StatusPanel(7)->text();
    ASSERT_TRUE(status.startsWith("RMS ") && status.contains("after 1 iteration")) << status.toStdString();
    ASSERT_TRUE(took.startsWith("Inversion took")) << took.toStdString();
    const int points = w->rmsiter()->PointCount();
    ASSERT_EQ(points, 1);
    // Taken after the mask and the inversion, so a difference later can only come from the second
    // pass.
    const std::vector<double> readings = readingsOf(survey);

    // The second pass changes nothing.
    runInQc(*w, [&](Tqcform& f) {
        // No point is touched before the button is pressed, so whatever differs afterwards was
        // changed by loading and writing back alone.
        click(f.SpeedButton17, QRectF(f.SpeedButton17->rect()).center(), Qt::LeftButton);
    });
    ASSERT_EQ(w->qcform()->result(), QDialog::Accepted);
    EXPECT_TRUE(readingsOf(survey) == readings) << "no reading's values or use flags changed";
    EXPECT_EQ(w->StatusPanel(6)->text().toStdString(), status.toStdString());
    EXPECT_EQ(w->StatusPanel(7)->text().toStdString(), took.toStdString());
    EXPECT_EQ(w->rmsiter()->PointCount(), points) << "the run's curve stays";
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

} // namespace
} // namespace qv::test
