// The data checking windows reached from the main window on examples/blocks3d.w3d with the real
// engine: the data filter while the data load, the model histogram, removal by misfit after a
// forward run, the synthetic replacement, removal of unstable records, the data table, weights from
// the signal level and the RMS plot of a real inversion. The modal windows are driven by a script
// that runs once they show.

#include "charts/ui/chart_point_series.h"
#include "charts/ui/chart_value_line.h"
#include "charts/ui/model_section_2d.h"
#include "common/no_value.h"
#include "core/min_max_dialog.h"
#include "qc/misfit_removal.h"
#include "qc/signal_weights.h"
#include "qc/ui/data_filter_dialog.h"
#include "qc/ui/data_misfits_window.h"
#include "qc/ui/data_table_window.h"
#include "qc/ui/model_histogram_window.h"
#include "qc/ui/rms_per_iteration_window.h"
#include "qc/ui/signal_weights_window.h"
#include "tests/app/calculation_test_support.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

#include <cmath>

namespace qv {
namespace {

// Runs `script` once `window` shows; a window the script leaves open is rejected.
class WhenShown {
public:
    // A modal window keeps its caller inside its own event loop, where timers still fire. So the
    // object is built before the command that opens the window, and polls every 10 ms until the
    // window is visible.
    WhenShown(QDialog* window, std::function<void()> script) {
        timer_.setInterval(10);
        // The slot captures `this`, while `script` usually refers to locals of the test, so this
        // object and those locals must live until the window has closed. An ASSERT_ failing in a
        // script leaves only the script, not the test body.
        QObject::connect(&timer_, &QTimer::timeout, [this, window, script] {
            if (!window->isVisible()) return;
            // Stopped before the script runs: a script may process events itself, and a timer
            // still running could then start it a second time.
            timer_.stop();
            ran = true;
            script();
            // Without this a script that returns early or presses no closing button would leave
            // the modal loop running and the test hanging. Tests also use it as the way to cancel.
            if (window->isVisible()) window->reject();
        });
        timer_.start();
    }
    // Set just before the script starts, so it tells that the window appeared, not that the script
    // reached its end.
    bool ran = false;

private:
    QTimer timer_;
};

void mouse(QWidget* w, QEvent::Type type, QPointF pos, Qt::MouseButton button) {
    // Qt reports the button that caused an event apart from the buttons held after it: a release
    // holds none, a move is caused by none but keeps the dragged button held. Passing NoButton
    // with a move gives a plain hover.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Drags `line` on its chart from where it is to `value`.
void drag(ChartValueLine* line, double value) {
    QCustomPlot* plot = line->parentPlot();
    // Coordinates turn into pixels through the axis rectangle, which is laid out only by a replot;
    // without it the press could miss the line.
    plot->replot();
    const QRect r = plot->axisRect()->rect();
    QCPAxis* axis = line->axis();
    const bool across = axis->orientation() == Qt::Horizontal;
    // Only the pixel along the line's own axis carries the value; the other one is the middle of
    // the plot, so the press lands on the line well inside the axis rectangle.
    const auto at = [&](double v) {
        const double p = axis->coordToPixel(v);
        return across ? QPointF(p, r.center().y()) : QPointF(r.center().x(), p);
    };
    mouse(plot, QEvent::MouseButtonPress, at(line->value()), Qt::LeftButton);
    // A stop halfway, for instance at 155 on the way from 10 to 300, gives the chart a real move
    // between press and release. Pixels limit how exactly the value is reached, so callers read it
    // back or allow a tolerance.
    mouse(plot, QEvent::MouseMove, at(0.5 * (line->value() + value)), Qt::LeftButton);
    mouse(plot, QEvent::MouseButtonRelease, at(value), Qt::LeftButton);
}

class ScriptedInput : public InputDialogUi {
public:
    // Answers in place of a user: overwrites the first field with `answer` and returns true, as if
    // accepted. The caller must pass at least one field.
    bool runInputDialog(const std::string& caption, std::vector<InputDialogField>& fields) override {
        captions.push_back(caption);
        shown = fields[0].text;
        fields[0].text = answer;
        return true;
    }
    std::string answer;
    std::string shown;
    std::vector<std::string> captions;
};

class DataChecksTest : public test::CalculationTest {
protected:
    std::unique_ptr<TripMainForm> opened(bool showFilter = false) {
        auto w = makeWindow(QV_REAL_ENGINE);
        // "Show data filter" is a check item of the File menu; the flag it sets is set here.
        if (auto* item = w->findChild<QAction*>("Showdatafilter1")) item->setChecked(showFilter);
        w->state().ShowDataFilter = showFilter;
        return w;
    }
    // ASSERT_ macros need a function returning void, and a failure leaves only this helper. The
    // collected prompts are printed because they usually tell why no mesh was built.
    void open(TripMainForm& w) {
        clickTool(w, "SpeedButton2");
        ASSERT_FALSE(w.appState().mesh.XYGrid.empty()) << prompts_.messages.join('|').toStdString();
    }
    void forward(TripMainForm& w) {
        clickTool(w, "SpeedButton6");
        ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    }
    // Pointers into the survey itself, in source and then record order. The order is the same on
    // each call, which lets tests compare with values saved by index; reopening a survey or
    // resizing its vectors makes the pointers invalid.
    static std::vector<datrec*> records(TripMainForm& w) {
        std::vector<datrec*> out;
        for (source& s : w.appState().survey.Sources)
            for (datrec& d : s.data) out.push_back(&d);
        return out;
    }
    // Lists an electrode once for each use by a record, so duplicates are normal. A negative index
    // means the array has no such electrode and is skipped.
    static std::vector<const elec*> usedElectrodes(TripMainForm& w) {
        const SurveyState& s = w.appState().survey;
        std::vector<const elec*> out;
        for (const source& src : s.Sources)
            for (const datrec& d : src.data)
                for (int e : {src.a, src.b, d.m, d.n})
                    if (e >= 0) out.push_back(&s.Electrodes[static_cast<std::size_t>(e)]);
        return out;
    }
};

TEST_F(DataChecksTest, FilterOpensWithTheFileRangesAndKeepsTheRecordsInsideThePolygon) {
    auto w = opened(true);
    Tfiltf* f = w->filtf();
    // Must exist before `open`, since the filter shows while the data load and `open` returns only
    // after it is closed.
    WhenShown script(f, [&] {
        const char* expected[] = {"0", "18", "0", "14"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(f->Edits[i]->text().toStdString(), expected[i]) << i;
            EXPECT_TRUE(f->Edits[i]->isEnabled());
        }
        for (int i : {8, 9}) {
            EXPECT_EQ(f->Edits[i]->text(), "*");
            EXPECT_FALSE(f->Edits[i]->isEnabled());
        }
        EXPECT_GT(f->Series1->count(), 0);
        f->PageControl1->setCurrentIndex(1);
        // The chart has just come to the front with its tab; the replot settles its axis rectangle
        // before `px` converts coordinates into pixels.
        f->Chart1->replot();
        const auto px = [&](double x, double y) {
            return QPoint(qRound(f->Chart1->xAxis->coordToPixel(x)), qRound(f->Chart1->yAxis->coordToPixel(y)));
        };
        // A right click before two vertices adds nothing.
        QTest::mouseClick(f->Chart1, Qt::RightButton, {}, px(-1, -1));
        EXPECT_EQ(f->Series2->dataCount(), 0);
        QTest::mouseClick(f->Chart1, Qt::LeftButton, {}, px(-1, -1));
        QTest::mouseClick(f->Chart1, Qt::LeftButton, {}, px(9.5, -1));
        mouse(f->Chart1, QEvent::MouseMove, px(9.5, 15), Qt::NoButton); // delivered at once, unlike a moved cursor
        EXPECT_EQ(f->Series4->dataCount(), 3) << "rubber band back to the first vertex";
        QTest::mouseClick(f->Chart1, Qt::LeftButton, {}, px(9.5, 15));
        QTest::mouseClick(f->Chart1, Qt::RightButton, {}, px(-1, 15));
        // Three left clicks and the closing right click give four corners, and the fifth entry
        // closes the outline.
        ASSERT_EQ(f->Polygon.size(), 5u);
        EXPECT_EQ(f->Series4->dataCount(), 0);
        // Closed: further clicks do nothing.
        QTest::mouseClick(f->Chart1, Qt::LeftButton, {}, px(5, 5));
        EXPECT_EQ(f->Series2->dataCount(), 5);
        f->PageControl1->setCurrentIndex(0);
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    open(*w);
    ASSERT_TRUE(script.ran);
    const auto used = usedElectrodes(*w);
    ASSERT_FALSE(used.empty());
    double left = 1e9, right = -1e9;
    for (const elec* e : used) left = std::min(left, e->x), right = std::max(right, e->x);
    // The polygon spans y from -1 to 15, wider than the data's 0 to 14, so only its side at x =
    // 9.5 can cut records away. The smallest x still being 0 shows that the inside was kept.
    EXPECT_LT(right, 9.5);
    EXPECT_EQ(left, 0.0);
}

TEST_F(DataChecksTest, FilterBoundsOnlyFromChangedBoxesAndRemovePolygon) {
    auto w = opened(true);
    Tfiltf* f = w->filtf();
    WhenShown script(f, [&] {
        f->Edits[3]->setText("10"); // Max Y; Min Y is left at the data's own "0"
        // A tiny triangle. Were it still in force when the filter is accepted, no record reaching
        // x = 18 could survive, which is what the last check of the test relies on.
        f->ChartLeftClick(0, 0);
        f->ChartLeftClick(1, 0);
        f->ChartRightClick(1, 1);
        ASSERT_FALSE(f->Polygon.empty());
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        EXPECT_TRUE(f->Polygon.empty());
        EXPECT_EQ(f->Series2->dataCount(), 0);
        QTest::mouseClick(f->Button1, Qt::LeftButton);
    });
    open(*w);
    ASSERT_TRUE(script.ran);
    double top = -1e9, bottom = 1e9, right = -1e9;
    for (const elec* e : usedElectrodes(*w)) top = std::max(top, e->y), bottom = std::min(bottom, e->y), right = std::max(right, e->x);
    EXPECT_LE(top, 10.0);
    EXPECT_EQ(bottom, 0.0);
    EXPECT_EQ(right, 18.0) << "the polygon was removed";
}

TEST_F(DataChecksTest, HistogramLimitsBecomeTheColourRange) {
    auto w = opened();
    open(*w);
    ModelSectionData& section = w->ModelSection2d().data();
    // Copied before the window opens, because `section` is a reference and the window changes its
    // limits.
    const double oldMin = section.ColorMin, oldMax = section.ColorMax;
    Tdistrfrm* f = w->distrfrm();
    double dragged = 0.0;
    WhenShown script(f, [&] {
        EXPECT_TRUE(f->ChartTool1->visible());
        EXPECT_EQ(f->ChartTool1->value(), oldMin);
        EXPECT_EQ(f->ChartTool2->value(), oldMax);
        EXPECT_EQ(f->Series2->data()->size(), 50);
        double data = 0.0;
        // The bars hang downward with negative heights, so subtracting them gives a positive
        // count. The total equals the number of records only if the extreme values fall into a bin
        // too.
        for (auto it = f->Series2->data()->constBegin(); it != f->Series2->data()->constEnd(); ++it) data -= it->value;
        EXPECT_EQ(data, static_cast<double>(records(*w).size())) << "every observed value, downward";
        // The geometric mean is the middle of the range on a logarithmic axis: limits of 10 and
        // 1000 would give 100. The tolerance of 0.05 below is in decades, about 12 per cent, to
        // allow for pixel rounding.
        const double target = std::sqrt(oldMin * oldMax);
        drag(f->ChartTool1, target);
        dragged = f->ChartTool1->value();
        EXPECT_NEAR(std::log10(dragged), std::log10(target), 0.05);
        // Closing the window is enough to apply the limits; no button is pressed.
        f->close();
    });
    // Triggering an action directly does not open its menu, so the signal that lets the menu
    // prepare its items is sent by hand.
    emit w->findChild<QMenu*>("Options1")->aboutToShow();
    w->findChild<QAction*>("Hipsogram1")->trigger();
    ASSERT_TRUE(script.ran);
    EXPECT_EQ(section.ColorMin, dragged);
    EXPECT_EQ(section.ColorMax, oldMax);
}

TEST_F(DataChecksTest, MisfitWindowAfterForwardRunAndSyntheticReplacement) {
    auto w = opened();
    open(*w);
    // Before any calculation the command says why nothing happens.
    w->findChild<QAction*>("Removedatawithbigmisfit1")->trigger();
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_TRUE(prompts_.messages[0].startsWith("No calculated data"));
    // Cleared because `forward` requires an empty list, and the removal below expects its own
    // message to be the only one.
    prompts_.messages.clear();
    forward(*w);

    Trmsfrm* f = w->rmsfrm();
    // The threshold starts at twice the records' mean |o - c| / (|o| + |c|), the measure the window
    // plots and removes by, not at twice the RMS of the status bar.
    double sum = 0.0;
    // Observed 100 against calculated 110 gives 10 / 210, about 4.76 %. With both values in the
    // denominator the measure cannot exceed 100 %.
    for (const datrec* d : records(*w))
        sum += std::fabs(d->obsRes - d->calcRes) / (std::fabs(d->obsRes) + std::fabs(d->calcRes)) * 100.0;
    const double mean = sum / static_cast<double>(records(*w).size());
    // Stays -1 if the script never gets as far as counting, which the later check for a positive
    // number catches.
    int expected = -1;
    WhenShown script(f, [&] {
        EXPECT_EQ(f->windowTitle(), "Misfit of records");
        EXPECT_NEAR(f->ChartTool1->value(), 2 * mean, 0.01);
        EXPECT_NEAR(f->ChartTool2->value(), -f->ChartTool1->value(), 1e-12);
        EXPECT_NEAR(f->Edit1->text().toDouble(), 2 * mean, 0.01);
        EXPECT_FALSE(f->CheckBox1->isVisibleTo(f)) << "no IP in the example";
        EXPECT_EQ(f->Series1->count(), static_cast<int>(records(*w).size()));
        // Typing moves the line and its mirror; the distribution tab takes them when shown.
        f->Edit1->setText("1.5");
        EXPECT_EQ(f->ChartTool1->value(), 1.5);
        EXPECT_EQ(f->ChartTool2->value(), -1.5);
        f->PageControl1->setCurrentIndex(1);
        EXPECT_EQ(f->ChartTool3->value(), 1.5);
        EXPECT_EQ(f->ChartTool4->value(), -1.5);
        f->PageControl1->setCurrentIndex(0);
        // Dragging the mirror moves the threshold to the mirrored value and updates the edit.
        drag(f->ChartTool2, -1.0);
        const double t = f->ChartTool1->value();
        EXPECT_NEAR(t, 1.0, 0.2);
        EXPECT_NEAR(f->ChartTool2->value(), -t, 1e-12);
        EXPECT_EQ(f->Edit1->text().toDouble(), t);
        // The records above it, by the misfit written out here.
        expected = 0;
        // Counted before the button is pressed, because removal overwrites the observed values
        // this formula needs.
        for (const datrec* d : records(*w)) {
            const double o = std::fabs(d->obsRes), c = std::fabs(d->calcRes);
            if (std::fabs((o - c) / (o + c) * 100.0) > t) ++expected;
        }
        QTest::mouseClick(f->SpeedButton12, Qt::LeftButton);
    });
    w->findChild<QAction*>("Removedatawithbigmisfit1")->trigger();
    ASSERT_TRUE(script.ran);
    ASSERT_GT(expected, 0);
    ASSERT_EQ(prompts_.messages.size(), 1);
    EXPECT_EQ(prompts_.messages[0], QString::number(expected) + " records removed");
    int removed = 0;
    // Removed records stay in the survey with their resistance and apparent resistivity marked as
    // no value, so they are counted by that mark and not by a shorter list.
    for (const datrec* d : records(*w)) removed += isNoValue(d->obsRes) && isNoValue(d->obsRoa);
    EXPECT_EQ(removed, expected);

    // "Get synthetic for big misfit": at 100 the resistivities stay; at 0.5 they become the calculated ones.
    ScriptedInput input;
    w->levelDialog = &input;
    // Includes the no-value marks of the records just removed, so the comparison after level 100
    // also shows that those are not filled in.
    std::vector<double> before;
    for (const datrec* d : records(*w)) before.push_back(d->obsRes);
    input.answer = "100";
    w->findChild<QAction*>("Getsyntheticforbigmisfit1")->trigger();
    ASSERT_EQ(input.captions, std::vector<std::string>{"Set misfit level %"});
    int i = 0;
    for (const datrec* d : records(*w)) EXPECT_EQ(d->obsRes, before[static_cast<std::size_t>(i++)]);
    input.answer = "0.5";
    w->findChild<QAction*>("Getsyntheticforbigmisfit1")->trigger();
    int replaced = 0;
    for (const datrec* d : records(*w))
        if (!isNoValue(d->obsRes)) {
            const double m = std::fabs(d->obsRes - d->calcRes) / (std::fabs(d->obsRes) + std::fabs(d->calcRes)) * 100;
            // A replaced record has a misfit of exactly 0 and an untouched one was already within
            // the level, so no remaining record may exceed 0.5.
            EXPECT_LE(m, 0.5);
            replaced += d->obsRes == d->calcRes;
        }
    EXPECT_GT(replaced, 0);
}

TEST_F(DataChecksTest, UnstableRecordsLeaveOnlyOnOk) {
    auto w = opened();
    open(*w);
    w->instabilitySeed = 3;
    Trmsfrm* f = w->rmsfrm();
    // The script presses nothing, so WhenShown rejects the window when it ends; that is the Cancel
    // tested here.
    WhenShown cancelled(f, [&] {
        EXPECT_EQ(f->windowTitle(), "Unstability of records");
        EXPECT_FALSE(f->PageControl1->isTabVisible(1));
        EXPECT_FALSE(f->PageControl1->isTabVisible(2));
        EXPECT_EQ(f->Edit1->text(), "10");
        EXPECT_EQ(f->ChartTool1->value(), 10.0);
        EXPECT_FALSE(f->ChartTool2->visible());
        for (int i = 0; i < f->Series1->count(); ++i) ASSERT_TRUE(std::isfinite(f->Series1->point(i).y));
    });
    w->findChild<QAction*>("Removeunstablerecords1")->trigger();
    ASSERT_TRUE(cancelled.ran);
    for (const datrec* d : records(*w)) ASSERT_FALSE(isNoValue(d->obsRes)) << "Cancel removes nothing";

    int expected = -1;
    // Built only after the first run is over: both scripts wait for the same window, and two live
    // timers would both act on it.
    WhenShown accepted(f, [&] {
        f->Edit1->setText("2");
        expected = 0;
        // Counted inside the window because the command works out `qcValue` before showing it. The
        // comparison is strict, so a record at exactly 2 stays.
        for (const datrec* d : records(*w)) expected += d->qcValue > 2.0;
        QTest::mouseClick(f->SpeedButton12, Qt::LeftButton);
    });
    w->findChild<QAction*>("Removeunstablerecords1")->trigger();
    ASSERT_TRUE(accepted.ran);
    int removed = 0;
    for (const datrec* d : records(*w)) removed += isNoValue(d->obsRes);
    EXPECT_EQ(removed, expected);
    // `value(0)` gives an empty string when no message came, so a missing message fails the check
    // instead of stopping the program. With nothing to remove, no message is expected at all.
    if (expected > 0) EXPECT_EQ(prompts_.messages.value(0), QString::number(expected) + " records removed");
    else EXPECT_TRUE(prompts_.messages.isEmpty());
}

TEST_F(DataChecksTest, DataTableEditsWeightsAndUse) {
    auto w = opened();
    open(*w);
    clickTool(*w, "SpeedButton1");
    Ttblfrm* t = w->tblfrm();
    ASSERT_TRUE(t->isVisible());
    QTableWidget* grid = t->AdvStringGrid1;
    ASSERT_EQ(grid->rowCount(), 316);
    // Flat ground: the file's z columns are all 0, and no cell may read "-0".
    for (int row = 0; row < grid->rowCount(); ++row)
        for (int c = 10; c <= 13; ++c)
            if (!grid->isColumnHidden(c)) {
                ASSERT_EQ(grid->item(row, c)->text(), "0") << "row " << row << " column " << c;
            }
    const auto [s, r] = t->RecordOfRow(0);
    ASSERT_EQ(s, 0);
    // A reference to the record in the survey, so each edit of a cell can be checked against the
    // data straight away.
    datrec& d = w->appState().survey.Sources[0].data[static_cast<std::size_t>(r)];
    const double weight = d.weight;
    // One value above 1 and one below 0: a weight outside that range leaves the record alone, and
    // the cell goes back to the old weight.
    for (const char* refused : {"1.5", "-0.2"}) {
        grid->item(0, 15)->setText(refused);
        EXPECT_EQ(d.weight, weight) << refused;
        EXPECT_EQ(grid->item(0, 15)->text().toDouble(), weight) << refused;
    }
    grid->item(0, 15)->setText("0.5");
    EXPECT_EQ(d.weight, 0.5);
    // Switched on by hand, so that clearing the check box has an IP flag to clear along with
    // `use`.
    d.useIp = true;
    grid->item(0, 16)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(d.use);
    EXPECT_FALSE(d.useIp);
    // Sorting by a coordinate keeps every row tied to its record; the value column does not sort.
    grid->horizontalHeader()->sectionClicked(2);
    // Steps of 37 sample nine of the 316 rows, from 0 to 296, across the whole sorted table.
    for (int row = 0; row < grid->rowCount(); row += 37) {
        const auto [src, rec] = t->RecordOfRow(row);
        const source& so = w->appState().survey.Sources[static_cast<std::size_t>(src)];
        EXPECT_EQ(grid->item(row, 2)->text().toDouble(), w->appState().survey.Electrodes[so.a].x);
    }
    const QString first = grid->item(0, 0)->text();
    grid->horizontalHeader()->sectionClicked(14);
    // The same reading is still in the first row, so the click on the value column's header left
    // the order by coordinate in place.
    EXPECT_EQ(grid->item(0, 0)->text(), first);
    // Picking a row marks its record on the main window.
    grid->setCurrentCell(5, 3);
    EXPECT_EQ(w->PickedDatum[0], t->RecordOfRow(5).first);
    EXPECT_EQ(w->PickedDatum[1], t->RecordOfRow(5).second);
    t->close();
}

TEST_F(DataChecksTest, WeightsFromTheSignalLevel) {
    auto w = opened();
    open(*w);
    Tweifrm* f = w->weifrm();
    std::vector<double> before;
    for (const datrec* d : records(*w)) before.push_back(d->weight);
    WhenShown cancelled(f, [&] {
        // The threshold is moved and abcToolbarButton3 pressed, but the window is then rejected,
        // so the weights checked below must be the ones from before.
        drag(f->ChartTool1, f->ChartTool1->value() * 10);
        QTest::mouseClick(f->abcToolbarButton3, Qt::LeftButton);
    });
    w->findChild<QAction*>("Setuserweights1")->trigger();
    ASSERT_TRUE(cancelled.ran);
    int i = 0;
    for (const datrec* d : records(*w)) EXPECT_EQ(d->weight, before[static_cast<std::size_t>(i++)]) << "Cancel";

    double t = 0.0;
    WhenShown accepted(f, [&] {
        EXPECT_EQ(f->Series1->count(), static_cast<int>(records(*w).size()));
        drag(f->ChartTool1, f->ChartTool1->value() * 30);
        // Read back after the drag, since the line stops at a pixel and not at exactly 30 times
        // its old value. The expected weights are worked out from this number.
        t = f->ChartTool1->value();
        EXPECT_EQ(f->Threshold(WeightModeLevel), t);
        QTest::mouseClick(f->abcToolbarButton3, Qt::LeftButton);
        QTest::mouseClick(f->abcToolbarButton4, Qt::LeftButton);
    });
    w->findChild<QAction*>("Setuserweights1")->trigger();
    ASSERT_TRUE(accepted.ran);
    int weak = 0;
    for (const datrec* d : records(*w)) {
        // The expected weight comes from the same function the program offers, so this checks that
        // the threshold and each record's absolute resistance reach it, not the formula itself.
        EXPECT_DOUBLE_EQ(d->weight, WeightFromLevel(true, t / 8, std::fabs(d->obsRes)));
        EXPECT_EQ(d->weightIp, d->weight);
        // Makes sure the threshold had an effect: some records must fall below half weight.
        weak += d->weight < 0.5;
    }
    EXPECT_GT(weak, 0);
}

TEST_F(DataChecksTest, RmsWindowFollowsARealInversion) {
    auto w = opened();
    w->resize(1200, 900);
    open(*w);
    w->findChild<QAction*>("Showprogress1")->setChecked(true);
    // Set before the tool button that opens the setup form, since it runs on that form. The 2
    // entered here is the upper bound for the number of points checked below.
    setupScript = [](TSetupForm& f) {
        f.PageControl1->setCurrentIndex(0);
        f.SpinEdit3->setValue(2);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    clickTool(*w, "abcToolbarButton1");
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    Trmsiter* r = w->rmsiter();
    ASSERT_TRUE(r->isVisible());
    const int n = r->PointCount();
    ASSERT_GE(n, 1);
    // A run may end before using up its iterations, so one point is as valid as two.
    ASSERT_LE(n, 2);
    // Iterations are numbered from 1 along the axis, without gaps.
    for (int k = 0; k < n; ++k) EXPECT_EQ((r->Series1->data()->constBegin() + k)->key, k + 1.0);
    // The last point has to agree with the misfit stored in the project, so the plot ends at the
    // run's final result.
    EXPECT_NEAR((r->Series1->data()->constEnd() - 1)->value, w->appState().project.RmsPerParam[0], 1e-12);
    const QRect main = w->frameGeometry(), mine = r->frameGeometry();
    // The right edges coincide: a main window at 100 with width 1200 and a plot 300 wide would put
    // the plot's left edge at 1000. Frame geometry is used so that window borders count.
    EXPECT_EQ(mine.left(), main.left() + main.width() - mine.width());
    // At the top right, but never over the start button, which stops a run while it lasts.
    EXPECT_GE(mine.top(), main.top());
    const QWidget* start = toolButton(*w, "abcToolbarButton1");
    ASSERT_NE(start, nullptr);
    // The button's rectangle is mapped to global coordinates, the same system as the frame
    // geometry of a top-level window; otherwise the two could not be compared.
    EXPECT_FALSE(mine.intersects(QRect(start->mapToGlobal(QPoint(0, 0)), start->size())));
}

} // namespace
} // namespace qv
