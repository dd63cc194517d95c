// The calculation commands where they refuse or fail, and the "Program setup" window: an inversion
// of data that are not field data says why and starts nothing; a run on an engine that cannot start
// shows the reason and leaves the commands on; the setup window stores only what "Apply" reads in
// range and "Cancel" stores nothing; a new project starts with the secondary scheme, the window
// says what each scheme is for, and a project saved with the other keeps it.
#include "app/ui/program_setup_form.h"
#include "tests/app/calculation_test_support.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDir>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace qv {
namespace {

using CalculationCommandsTest = test::CalculationTest;

TEST_F(CalculationCommandsTest, InversionWithoutFieldDataSaysWhy) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    clickTool(*w, "SpeedButton2");
    ASSERT_FALSE(w->appState().mesh.XYGrid.empty());
    w->appState().project.ObservedPresent = false; // as after "Create survey"
    clickTool(*w, "abcToolbarButton1");
    EXPECT_EQ(w->StatusPanel(7)->text(), "Inversion needs field data: open a data file");
    EXPECT_FALSE(QFile::exists(QDir(w->workFolderPath()).filePath("calc64.bi1"))) << "no job was written";
}

TEST_F(CalculationCommandsTest, CommandsWithoutAMeshDoNothing) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    int setupShown = 0;
    setupScript = [&](TSetupForm& f) {
        ++setupShown;
        f.reject();
    };
    for (const char* name : {"SpeedButton6", "abcToolbarButton1", "SpeedButton4"}) clickTool(*w, name);
    EXPECT_EQ(setupShown, 0);
    EXPECT_TRUE(w->StatusPanel(7)->text().isEmpty());
}

TEST_F(CalculationCommandsTest, RunOnAMissingEngineShowsWhyAndLeavesTheCommandsOn) {
    auto w = makeWindow(home_.filePath("no-such-engine"));
    prompts_.messages.clear();
    clickTool(*w, "SpeedButton2");
    ASSERT_FALSE(w->appState().mesh.XYGrid.empty());
    for (const char* name : {"SpeedButton6", "abcToolbarButton1"}) {
        prompts_.messages.clear();
        clickTool(*w, name);
        ASSERT_EQ(prompts_.messages.size(), 1) << name;
        EXPECT_FALSE(prompts_.messages[0].isEmpty()) << name;
        EXPECT_EQ(w->StatusPanel(7)->text(), prompts_.messages[0]) << name;
        EXPECT_FALSE(w->CalculationRunning());
        EXPECT_TRUE(w->findChild<QAction*>("SpeedButton6")->isEnabled()) << name;
        EXPECT_EQ(w->findChild<QAction*>("abcToolbarButton1")->text(), "Start inversion") << name;
    }
    EXPECT_FALSE(w->appState().project.ForwardDone);
}

TEST_F(CalculationCommandsTest, SetupStoresWhatApplyReadsInRange) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    clickTool(*w, "SpeedButton2");
    CalculationSetup& c = w->appState().calculation;
    struct Case {
        const char* name;
        std::function<void(TSetupForm&)> edit;
        std::function<bool(const CalculationSetup&)> stored;
    };
    const Case cases[] = {
        {"minimum resistivity 0 is below the range", [](TSetupForm& f) { f.ComboBox1->setEditText("0"); },
         [](const CalculationSetup& s) { return s.MinParam[0] == 0.1; }},
        {"decimal comma", [](TSetupForm& f) { f.ComboBox1->setEditText("1,5"); },
         [](const CalculationSetup& s) { return s.MinParam[0] == 1.5; }},
        {"maximum resistivity above the range", [](TSetupForm& f) { f.ComboBox2->setEditText("2000000"); },
         [](const CalculationSetup& s) { return s.MaxParam[0] == 10000.0; }},
        {"smoothing factor", [](TSetupForm& f) { f.ComboBox6->setEditText("0.2"); },
         [](const CalculationSetup& s) { return s.SmoothingFactor == 0.2; }},
        {"unreadable sharpness", [](TSetupForm& f) { f.Edit1->setText("sharp"); },
         [](const CalculationSetup& s) { return s.Sharpness == 0.1; }},
        {"accuracy above the range", [](TSetupForm& f) { f.Edit2->setText("1e-5"); },
         [](const CalculationSetup& s) { return s.SolverAccuracy == 1e-8; }},
        {"biPCGstab takes 60 solver iterations", [](TSetupForm& f) { f.ComboBox7->setCurrentIndex(1); },
         [](const CalculationSetup& s) { return s.IterativeSolverKind == 1 && s.SolverMaxIterations == 60; }},
        {"no iteration limit", [](TSetupForm& f) { f.CheckBox1->setChecked(false); },
         [](const CalculationSetup& s) { return !s.StopAtMaxIterations; }},
    };
    const CalculationSetup start = c;
    for (const Case& k : cases) {
        c = start;
        setupScript = [&](TSetupForm& f) {
            k.edit(f);
            QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
        };
        clickTool(*w, "SpeedButton4");
        EXPECT_EQ(setupScript, nullptr) << k.name;
        EXPECT_TRUE(k.stored(c)) << k.name;
    }
}

TEST_F(CalculationCommandsTest, SetupCancelStoresNothing) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    clickTool(*w, "SpeedButton2");
    AppState& s = w->appState();
    s.survey.EngineNeedsFullInput = 0;
    const CalculationSetup before = s.calculation;
    setupScript = [](TSetupForm& f) {
        f.ComboBox10->setCurrentIndex(4);
        f.ComboBox11->setCurrentIndex(1 - f.ComboBox11->currentIndex());
        f.SpinEdit3->setValue(77);
        f.ComboBox6->setEditText("0.2");
        QTest::mouseClick(f.abcPicBtn2, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr);
    // The window showed the size of the job and the memory it needs.
    const QString status = w->StatusPanel(7)->text();
    EXPECT_TRUE(status.contains(" records,  ") && status.contains("Gb for FP, ")) << status.toStdString();
    EXPECT_EQ(s.calculation.InversionMethod, before.InversionMethod);
    EXPECT_EQ(s.calculation.SecondaryScheme, before.SecondaryScheme);
    EXPECT_EQ(s.calculation.MaxIterations, before.MaxIterations);
    EXPECT_EQ(s.calculation.SmoothingFactor, before.SmoothingFactor);
    EXPECT_EQ(s.inversion.ReferenceModel, 1);
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 0);
    // Shown again, the window shows the stored settings, not the cancelled edits.
    setupScript = [](TSetupForm& f) {
        EXPECT_EQ(f.SpinEdit3->value(), 10);
        EXPECT_EQ(f.ComboBox10->currentIndex(), 1);
        f.reject();
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(setupScript, nullptr);
}

TEST_F(CalculationCommandsTest, SchemeChangeMakesTheNextJobCarryTheFullInput) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    clickTool(*w, "SpeedButton2");
    AppState& s = w->appState();
    s.survey.EngineNeedsFullInput = 0;
    setupScript = [](TSetupForm& f) {
        f.ComboBox11->setCurrentIndex(1 - f.ComboBox11->currentIndex());
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
    };
    clickTool(*w, "SpeedButton4");
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1);
}

// The calculation a new project starts with is the secondary scheme (the total scheme is tens of
// per cent off near the electrodes on the mesh proposed); the window's hint says what each scheme is
// for. "Total" chosen with the mouse and applied travels with the saved project and comes back with
// it, and the project saved again is the same file.
TEST_F(CalculationCommandsTest, NewProjectStartsWithTheSecondarySchemeAndAProjectKeepsItsOwn) {
    auto w = makeWindow(QV_FAKE_ENGINE);
    clickTool(*w, "SpeedButton2");
    AppState& s = w->appState();
    ASSERT_FALSE(s.mesh.XYGrid.empty());
    EXPECT_EQ(s.calculation.SecondaryScheme, 1);
    bool seen = false;
    setupScript = [&](TSetupForm& f) {
        f.PageControl1->setCurrentIndex(f.PageControl1->indexOf(f.ComboBox11->parentWidget()));
        QComboBox* scheme = f.ComboBox11;
        EXPECT_EQ(scheme->currentText(), "Secondary");
        EXPECT_EQ(scheme->toolTip(), QString(SecondarySchemeHint));
        EXPECT_EQ(scheme->itemData(0, Qt::ToolTipRole).toString(), QString(TotalSchemeHint));
        EXPECT_EQ(scheme->itemData(1, Qt::ToolTipRole).toString(), QString(SecondarySchemeHint));
        EXPECT_FALSE(f.SpinEdit2->isEnabled()) << "no singularity window under the secondary scheme";
        EXPECT_TRUE(f.rect().contains(QRect(scheme->mapTo(&f, QPoint(0, 0)), scheme->size())));
        // Open the list and pick "Total" with the mouse.
        QTest::mouseMove(scheme);
        QTest::mouseClick(scheme, Qt::LeftButton);
        QAbstractItemView* list = scheme->view();
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->isVisible(); }));
        const QPoint total = list->visualRect(list->model()->index(0, 0)).center();
        // The pointer's move travels through the X server; the list takes a release only once the
        // pointer has moved off the press that opened it, as a user's hand does. Click when the
        // item under the pointer is lit.
        QTest::mouseMove(list->viewport(), total);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->currentIndex().row() == 0; }));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, total);
        EXPECT_EQ(scheme->currentText(), "Total");
        EXPECT_EQ(scheme->toolTip(), QString(TotalSchemeHint));
        EXPECT_TRUE(f.SpinEdit2->isEnabled());
        QTest::mouseMove(f.abcPicBtn1);
        QTest::mouseClick(f.abcPicBtn1, Qt::LeftButton);
        seen = true;
    };
    clickTool(*w, "SpeedButton4");
    ASSERT_TRUE(seen);
    EXPECT_EQ(s.calculation.SecondaryScheme, 0);

    w->saveDialog = [&](int&) { return home_.filePath("total.w3d"); };
    w->MarkProjectChanged();
    ASSERT_TRUE(w->SpeedButton3Click());
    auto other = makeWindow(QV_FAKE_ENGINE);
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("total.w3d")}));
    EXPECT_EQ(other->appState().calculation.SecondaryScheme, 0) << "the project keeps the scheme it was saved with";
    other->saveDialog = [&](int&) { return home_.filePath("again.w3d"); };
    other->MarkProjectChanged();
    ASSERT_TRUE(other->SpeedButton3Click());
    QFile a(home_.filePath("total.w3d")), b(home_.filePath("again.w3d"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

} // namespace
} // namespace qv
