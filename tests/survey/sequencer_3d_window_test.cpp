// Guards the "Sequencer 3D" window as a user drives it: a cable drawn by clicks on the plan that
// comes out misplaced, geometry edits that are not refused or not coloured, a sequence that the
// worker thread does not deliver (or delivers after Cancel), a progress dialog that comes back over
// the result, skip checks that do not reach the files, a project that does not come back with its
// settings, unreadable filters that generate anyway, the plan's zoom and cable clicks, and the
// pseudo-3D view's wheel.

#include "sequencer_test_support.h"
#include "tests/support/event_settle.h"
#include "survey_gui_support.h"
#include "survey_test_support.h"

#include "survey/sequencer_project.h"
#include "charts/ui/projection_chart.h"
#include "survey/ui/add_cable_dialog.h"
#include "survey/ui/sequencer_3d_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <qcustomplot.h>

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

using test::TempFolder;

class SequencerWindow : public ::testing::Test {
protected:
    void SetUp() override {
        test::surveyApp();
        w = std::make_unique<Tfrmsrv3d>();
        w->showMessage = [this](const QString& text) { messages << text; };
        w->Formcbl->showMessage = [this](const QString& text) { messages << text; };
        w->runCableDialog = [this](TFormcbl& dialog) {
            dialog.Edit1->setText(spacing);
            dialog.SpinEdit1->setValue(count);
            dialog.setResult(QDialog::Rejected);
            dialog.Button1Click();
            return dialog.result() == QDialog::Accepted;
        };
        w->show();
        ASSERT_TRUE(test::waitForExposed(w.get()));
    }

    /// Where the plan shows (x, y): laid out as it is painted, so that a queued repaint between
    /// here and the click cannot move it.
    QPoint pixel(double x, double y) const {
        w->Chart1->replot(QCustomPlot::rpImmediateRefresh);
        return w->planToPixel(x, y).toPoint();
    }
    void click(double x, double y, Qt::MouseButton button = Qt::LeftButton) {
        QTest::mouseClick(w->Chart1, button, {}, pixel(x, y));
    }
    /// A move delivered now: a move through the window system may arrive after the next check, or
    /// not at all when the cursor already stands there.
    void move(double x, double y) {
        const QPointF at = pixel(x, y);
        QMouseEvent event(QEvent::MouseMove, at, w->Chart1->mapToGlobal(at), Qt::NoButton, Qt::NoButton, {});
        QCoreApplication::sendEvent(w->Chart1, &event);
    }
    /// "Add cable", then a cable along x from (x0, y) to (x0 + length, y) by clicks.
    void drawStraightCable(double x0, double y, double length) {
        w->SpeedButton1->click();
        click(x0, y);
        move(x0 + length, y);
        click(x0 + length, y, Qt::RightButton);
    }
    /// "Add sequence" and the wait for the worker.
    void addSequence(SequencerArray array) {
        w->ComboBox3->setCurrentIndex(static_cast<int>(array));
        QSignalSpy finished(w.get(), &Tfrmsrv3d::generationFinished);
        w->SpeedButton3->click();
        ASSERT_TRUE(w->generating());
        ASSERT_TRUE(finished.wait(60000));
        EXPECT_FALSE(w->generating());
    }
    QString geometryCell(int row, int column) const { return w->AdvStringGrid2->item(row, column)->text(); }

    std::unique_ptr<Tfrmsrv3d> w;
    QStringList messages;
    QString spacing = "5";
    int count = 16;
};

TEST_F(SequencerWindow, DrawsACableByClicks) {
    EXPECT_FALSE(w->ComboBox1->isEnabled()) << "no cable yet";
    w->SpeedButton1->click();
    EXPECT_EQ(w->drawing().mode(), DrawingMode::Waiting);
    EXPECT_EQ(w->statusText(1), "Left click to add node to cable, right click to finish editing");
    click(0.3, 0.2);
    EXPECT_EQ(w->drawing().mode(), DrawingMode::Drawing);
    move(30, 0);
    EXPECT_FALSE(w->statusText(0).isEmpty()) << "the mouse position";
    click(30, 0);
    click(30, 40, Qt::RightButton);
    EXPECT_EQ(w->drawing().mode(), DrawingMode::Idle);

    const SequencerDesign& d = w->design();
    ASSERT_EQ(d.Cables.size(), 1u);
    EXPECT_EQ(d.activeCable, 0);
    const cable& c = d.Cables[0];
    ASSERT_EQ(c.electrodes.size(), 16u);
    EXPECT_EQ(c.spacing, 5.0);
    // 30 m east, then north: electrode 10 at 45 m along the path.
    EXPECT_NEAR(c.electrodes[0].x, 0.0, 1e-9);
    EXPECT_NEAR(c.electrodes[6].x, 30.0, 1e-9);
    EXPECT_NEAR(c.electrodes[9].x, 30.0, 1e-9);
    EXPECT_NEAR(c.electrodes[9].y, 15.0, 1e-9);
    EXPECT_NEAR(c.electrodes[15].y, 45.0, 1e-9) << "past the last node, on the extension";
    EXPECT_EQ(w->ComboBox1->currentText(), "Cable 1");
    EXPECT_EQ(w->statusText(1), "16 electrodes, 5 spacing");
    ASSERT_EQ(w->AdvStringGrid2->rowCount(), 16);
    EXPECT_EQ(geometryCell(9, 2), "30");
    EXPECT_EQ(geometryCell(9, 3), "15");
    EXPECT_EQ(geometryCell(15, 1), "16");
}

TEST_F(SequencerWindow, RefusesASpacingThatIsNoNumber) {
    TFormcbl dialog;
    QStringList refused;
    dialog.showMessage = [&](const QString& text) { refused << text; };
    for (const char* text : {"abc", "0", "-5", ""}) {
        dialog.Edit1->setText(text);
        dialog.setResult(QDialog::Rejected);
        dialog.Button1Click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << text;
    }
    EXPECT_EQ(refused.size(), 4);
    dialog.Edit1->setText("2,5");
    dialog.Button1Click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.spacing(), 2.5);
    EXPECT_EQ(dialog.SpinEdit1->minimum(), 16);
    EXPECT_EQ(dialog.SpinEdit1->maximum(), 256);

    spacing = "x";
    w->SpeedButton1->click();
    EXPECT_EQ(w->drawing().mode(), DrawingMode::Idle) << "no drawing without a spacing";
    EXPECT_EQ(messages.size(), 1);
}

// "Create" refuses a spacing that is no usable length in words and changes nothing: once 1e308
// was taken, the status bar printed 309 digits, the window grew to 2,706 px and stayed so, and
// the electrodes of the next cable all fell on one point.
TEST_F(SequencerWindow, CreateRefusesASpacingThatIsNoUsableLength) {
    drawStraightCable(0, 0, 75);
    ASSERT_EQ(w->design().Cables.size(), 1u);
    move(10, 5);
    const arelec electrodes = w->design().Cables[0].electrodes;
    const QSize size = w->size();
    const QString position = w->statusText(0), cableText = w->statusText(1);
    const QCPRange xRange = w->Chart1->xAxis->range(), yRange = w->Chart1->yAxis->range();
    QString typed;
    bool stayedOpen = false;
    w->runCableDialog = [&](TFormcbl& dialog) {
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        dialog.show();
        if (test::waitForExposed(&dialog)) {
            test::typeInto(dialog.Edit1, typed);
            test::clickOn(dialog.Button1);
        }
        stayedOpen = dialog.isVisible();
        dialog.reject();
        return !accepted.isEmpty();
    };
    for (const char* text : {"1e308", "100001", "abc", "", "-1", "0", "nan", "inf"}) {
        SCOPED_TRACE(text);
        typed = text;
        messages.clear();
        test::clickOn(w->SpeedButton1);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_EQ(messages[0], QString("\"Spacing\" takes a number of metres above 0 and at most 100000 (100 km); \"") +
                                   text + "\" is not one");
        EXPECT_TRUE(stayedOpen) << "the dialog waits for a usable spacing";
        EXPECT_EQ(w->drawing().mode(), DrawingMode::Idle);
        move(10, 5);
        EXPECT_EQ(w->statusText(0), position);
        EXPECT_EQ(w->statusText(1), cableText);
        EXPECT_EQ(w->size(), size);
        EXPECT_EQ(w->Chart1->xAxis->range(), xRange);
        EXPECT_EQ(w->Chart1->yAxis->range(), yRange);
        ASSERT_EQ(w->design().Cables.size(), 1u);
        const arelec& now = w->design().Cables[0].electrodes;
        ASSERT_EQ(now.size(), electrodes.size());
        for (std::size_t k = 0; k < now.size(); ++k) {
            EXPECT_EQ(now[k].x, electrodes[k].x) << k;
            EXPECT_EQ(now[k].y, electrodes[k].y) << k;
        }
    }
    // The bound itself is a spacing.
    typed = "100000";
    test::clickOn(w->SpeedButton1);
    EXPECT_EQ(w->drawing().mode(), DrawingMode::Waiting);
}

TEST_F(SequencerWindow, GeometryEditsAreCheckedAndColoured) {
    drawStraightCable(0, 0, 75);
    ASSERT_EQ(w->design().Cables.size(), 1u);
    QTableWidget* g = w->AdvStringGrid2;
    auto red = [&](int row) { return g->item(row, 2)->background().color() == QColor(Qt::red); };
    EXPECT_FALSE(red(3));
    g->item(3, 2)->setText("17"); // 7 m from electrode 3, 3 m from electrode 5
    EXPECT_EQ(w->design().Cables[0].electrodes[3].x, 17.0);
    EXPECT_TRUE(red(3)) << "7 > 1.2 x 5";
    EXPECT_TRUE(g->item(3, 4)->background().color() == QColor(Qt::red)) << "X, Y and Z turn red";
    EXPECT_FALSE(red(4));
    g->item(3, 3)->setText("abc");
    EXPECT_EQ(geometryCell(3, 3), "0") << "refused; the cell shows the stored value";
    EXPECT_EQ(w->design().Cables[0].electrodes[3].y, 0.0);
    g->item(3, 4)->setText("-1,5");
    EXPECT_EQ(w->design().Cables[0].electrodes[3].z, -1.5);
    g->item(3, 1)->setText("2.5");
    EXPECT_EQ(w->design().Cables[0].electrodes[3].number, 4) << "ind takes an integer only";
    g->item(3, 1)->setText("40");
    EXPECT_EQ(w->design().Cables[0].electrodes[3].number, 40);
    g->item(5, 6)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->design().Cables[0].electrodes[5].skp);
    g->item(6, 5)->setCheckState(Qt::Checked);
    EXPECT_TRUE(w->design().Cables[0].electrodes[6].rmt);
}

TEST_F(SequencerWindow, AddsASequenceSkipsARowSavesAndLoads) {
    drawStraightCable(0, 0, 75);
    w->ComboBox3->setCurrentIndex(static_cast<int>(SequencerArray::DipoleDipole));
    EXPECT_EQ(w->ComboBox5->currentText(), "Inline");
    EXPECT_FALSE(w->ComboBox4->isEnabled());
    w->Edit3->setText("12,5");
    w->CheckBox2->setChecked(true);
    addSequence(SequencerArray::DipoleDipole);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(" records has been added")) << messages[0].toStdString();
    const sequence* s = w->design().ActiveSequence();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->name, "dipole-dipole+r");
    EXPECT_EQ(s->maxDip, 12.5);
    EXPECT_EQ(messages[0], QString::number(s->measurements.size()) + " records has been added");
    EXPECT_EQ(w->ComboBox2->currentText(), "dipole-dipole+r");
    QAbstractItemModel* table = w->AdvStringGrid1->model();
    ASSERT_EQ(table->rowCount(), static_cast<int>(s->measurements.size()));
    EXPECT_EQ(table->headerData(5, Qt::Horizontal).toString(), "K");
    const measrec first = s->measurements[0];
    EXPECT_EQ(table->index(0, 1).data().toString(), QString::number(first.a + 1));
    EXPECT_EQ(table->index(0, 5).data().toString(), QString::number(first.k, 'f', 1));

    // Skip the second row; the array window shows a chosen row.
    table->setData(table->index(1, 6), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(w->design().ActiveSequence()->measurements[1].skip);
    EXPECT_FALSE(table->flags(table->index(1, 1)) & Qt::ItemIsEditable);
    w->AdvStringGrid1ClickCell(2);
    EXPECT_EQ(w->shownMeasurement(), 2);
    EXPECT_TRUE(w->ArrayWindow->isVisible());

    TempFolder folder;
    w->saveDialog = [&](int& filter) {
        filter = 1;
        return QString::fromStdString(folder.file("site"));
    };
    w->SpeedButton5->click();
    ASSERT_TRUE(std::filesystem::exists(folder.file("site.swz")));
    const std::size_t measurements = s->measurements.size();

    // Change the page and the design, then load the project back.
    w->ComboBox3->setCurrentIndex(0);
    w->Edit3->setText("200");
    w->CheckBox2->setChecked(false);
    w->SpeedButton2->click();
    EXPECT_TRUE(w->design().Cables.empty());
    EXPECT_EQ(w->AdvStringGrid2->rowCount(), 0);
    w->openDialog = [&] { return QString::fromStdString(folder.file("site.swz")); };
    w->SpeedButton6->click();
    ASSERT_EQ(w->design().Cables.size(), 1u);
    const sequence* back = w->design().ActiveSequence();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->measurements.size(), measurements);
    EXPECT_TRUE(back->measurements[1].skip);
    EXPECT_EQ(w->ComboBox3->currentIndex(), static_cast<int>(SequencerArray::DipoleDipole)) << "settings restored";
    EXPECT_EQ(w->Edit3->text(), "12.5");
    EXPECT_TRUE(w->CheckBox2->isChecked());
    EXPECT_EQ(w->ComboBox2->currentText(), "dipole-dipole+r");
    EXPECT_EQ(w->AdvStringGrid2->rowCount(), 16);

    // The MAE files leave the skipped row out and are listed.
    messages.clear();
    w->saveDialog = [&](int& filter) {
        filter = 3;
        return QString::fromStdString(folder.file("site.swz"));
    };
    w->SpeedButton5->click();
    const std::string mae = folder.file("site_cbl1_dipole-dipole+r.sem");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(QString::fromStdString(mae))) << messages[0].toStdString();
    std::size_t lines = 0;
    for (char ch : test::readText(mae)) lines += ch == '\n';
    EXPECT_EQ(lines, measurements - 1);

    // A damaged project leaves the design as it was.
    messages.clear();
    std::vector<std::uint8_t> bytes = SequenceProjectBytes(w->design());
    bytes.resize(bytes.size() / 2);
    {
        std::ofstream out(folder.file("cut.swz"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    w->openDialog = [&] { return QString::fromStdString(folder.file("cut.swz")); };
    w->SpeedButton6->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("cut.swz"));
    EXPECT_EQ(w->design().Cables.size(), 1u);
    EXPECT_EQ(w->design().ActiveSequence()->measurements.size(), measurements);
}

TEST_F(SequencerWindow, UnreadableFiltersAndEmptyResults) {
    drawStraightCable(0, 0, 75);
    w->Edit1->setText("abc");
    w->SpeedButton3->click();
    EXPECT_FALSE(w->generating());
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("MaxK"));

    messages.clear();
    w->Edit1->setText("1");
    addSequence(SequencerArray::PolePole);
    EXPECT_EQ(messages, QStringList{"No records has been added"});
    EXPECT_TRUE(w->design().Cables[0].sequences.empty());
    EXPECT_FALSE(w->ComboBox2->isEnabled());
}

// Guards the end of a generation: the progress dialog, hidden but not reset, showed itself once its
// minimum duration had passed, over the "records has been added" message and its OK button.
TEST_F(SequencerWindow, ProgressDialogStaysHiddenUnderTheMessage) {
    drawStraightCable(0, 0, 75);
    w->ComboBox3->setCurrentIndex(static_cast<int>(SequencerArray::DipoleDipole));
    bool progressShown = true;
    w->showMessage = [&](const QString& text) {
        messages << text;
        // The message stays open as a message box does, at least until any timer of the dialog
        // that could still show it has fired.
        auto* progress = w->findChild<QProgressDialog*>("GenerationProgress");
        if (progress)
            for (QTimer* timer : progress->findChildren<QTimer*>())
                if (timer->isActive()) {
                    QSignalSpy fired(timer, &QTimer::timeout);
                    EXPECT_TRUE(fired.wait(60000));
                }
        progressShown = progress && progress->isVisible();
    };
    QSignalSpy finished(w.get(), &Tfrmsrv3d::generationFinished);
    QTest::mouseMove(w->SpeedButton3);
    QTest::mouseClick(w->SpeedButton3, Qt::LeftButton);
    ASSERT_TRUE(finished.wait(60000));
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].endsWith(" records has been added")) << messages[0].toStdString();
    EXPECT_FALSE(progressShown);
}

TEST_F(SequencerWindow, CancelLeavesTheSequencesAsTheyWere) {
    count = 256;
    drawStraightCable(0, 0, 500);
    addSequence(SequencerArray::PolePole);
    ASSERT_EQ(w->design().Cables[0].sequences.size(), 1u);
    messages.clear();
    // Bipole-bipole on 256 electrodes runs for seconds; Cancel comes at once.
    w->ComboBox3->setCurrentIndex(static_cast<int>(SequencerArray::BipoleBipole));
    QSignalSpy finished(w.get(), &Tfrmsrv3d::generationFinished);
    w->SpeedButton3->click();
    w->cancelGeneration();
    ASSERT_TRUE(finished.wait(60000));
    EXPECT_TRUE(messages.isEmpty());
    ASSERT_EQ(w->design().Cables[0].sequences.size(), 1u);
    EXPECT_EQ(w->design().activeSequence, 0);
    EXPECT_EQ(w->ComboBox2->currentText(), "pole-pole");
}

TEST_F(SequencerWindow, CablesAreChosenByClicksAndRemoved) {
    drawStraightCable(0, 0, 75);
    drawStraightCable(0, 40, 75);
    ASSERT_EQ(w->design().Cables.size(), 2u);
    EXPECT_EQ(w->design().activeCable, 1);
    click(10, 0); // an electrode of the first cable
    EXPECT_EQ(w->design().activeCable, 0);
    EXPECT_EQ(w->ComboBox1->currentIndex(), 0);
    w->ComboBox1->setCurrentIndex(1);
    EXPECT_EQ(w->design().activeCable, 1);
    w->SpeedButton2->click();
    EXPECT_EQ(w->design().activeCable, 0) << "the previous cable when the last one goes";
    w->SpeedButton2->click();
    EXPECT_EQ(w->design().activeCable, -1);
    EXPECT_FALSE(w->ComboBox1->isEnabled());
    EXPECT_EQ(w->statusText(1), "");
}

TEST_F(SequencerWindow, WheelZoomKeepsEqualRanges) {
    drawStraightCable(0, 0, 75);
    w->Chart1->xAxis->setRange(0, 100);
    w->Chart1->yAxis->setRange(-20, 60);
    w->Chart1MouseWheel(false);
    EXPECT_DOUBLE_EQ(w->Chart1->xAxis->range().lower, -1.0);
    EXPECT_DOUBLE_EQ(w->Chart1->xAxis->range().upper, 101.0);
    EXPECT_DOUBLE_EQ(w->Chart1->yAxis->range().lower, -0.8) << "the horizontal range, widened by 1 % of 80";
    EXPECT_DOUBLE_EQ(w->Chart1->yAxis->range().upper, 100.8);
    w->Chart1MouseWheel(true);
    EXPECT_NEAR(w->Chart1->xAxis->range().lower, -1.0 + 1.02, 1e-12);
    EXPECT_NEAR(w->Chart1->yAxis->range().size(), w->Chart1->xAxis->range().size(), 0.01);
    const QPointF a = w->planToPixel(0, 0), b = w->planToPixel(10, 10);
    EXPECT_NEAR(std::fabs(b.x() - a.x()), std::fabs(b.y() - a.y()), 1.5) << "equal scales on a square plan";
}

TEST_F(SequencerWindow, PseudoViewShowsKeptMeasurementsAndTakesTheWheel) {
    drawStraightCable(0, 0, 75);
    addSequence(SequencerArray::PolePole);
    const sequence& s = *w->design().ActiveSequence();
    std::size_t withDepth = 0;
    for (const measrec& m : s.measurements) withDepth += !isNoValue(m.psdepth);
    EXPECT_EQ(w->Chart7->points().size(), withDepth + 16) << "measurements and electrodes";
    w->AdvStringGrid1->model()->setData(w->AdvStringGrid1->model()->index(0, 6), Qt::Checked, Qt::CheckStateRole);
    EXPECT_EQ(w->Chart7->points().size(), withDepth + 15) << "a skipped measurement is not shown";
    std::size_t red = 0;
    for (const auto& p : w->Chart7->points()) red += p.color == QColor(Qt::red);
    EXPECT_EQ(red, withDepth - 1) << "the active sequence in red";

    for (int i = 0; i < 60; ++i) w->Chart7->wheelStep(true, false);
    EXPECT_EQ(w->Chart7->zoom(), 100);
    w->Chart7->wheelStep(false, false);
    EXPECT_EQ(w->Chart7->zoom(), 98);
    for (int i = 0; i < 20; ++i) w->Chart7->wheelStep(true, true);
    EXPECT_EQ(w->Chart7->pointerSize(), 10);
    for (int i = 0; i < 20; ++i) w->Chart7->wheelStep(false, true);
    EXPECT_EQ(w->Chart7->pointerSize(), 1);
}

} // namespace
} // namespace qv
