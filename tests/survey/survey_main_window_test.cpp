// Guards the survey designers as the user reaches them from the main window: "Create survey" that
// does not load the designed survey as synthetic data through the mesh constructor, "Change
// array" offered for field data or without a mesh, an array change that loses the mesh, designer
// settings that do not travel with the project, and the 3D sequencer's "Modelling" that does not
// load its survey as synthetic data or leaves the padding base behind.

#include "app/open_filters.h"
#include "app/ui/main_window.h"
#include "layout/ui/survey_lines_window.h"
#include "meshui/mesh_constructor.h"
#include "meshui/model_setup.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "survey/sequence_generator.h"
#include "survey/sequencer_project.h"
#include "survey/ui/array_designer_window.h"
#include "survey/ui/sequencer_3d_window.h"
#include "tests/app/gui_test_support.h"
#include "tests/survey/sequencer_test_support.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace qv {
namespace {

using test::FakePrompts;
using test::FreshHome;

class SurveyFromMainWindow : public ::testing::Test {
protected:
    void SetUp() override { test::guiApp(); }

    /// A main window whose modal windows are answered as they appear: the designer by
    /// `onDesigner` (then "Create"), the line window of a field survey by "Goto Interpretation
    /// mode", the mesh constructor by "Apply and close".
    std::unique_ptr<TripMainForm> makeWindow() {
        TripMainFormOptions options;
        options.enginePath = QV_FAKE_ENGINE;
        options.prompts = &prompts_;
        auto w = std::make_unique<TripMainForm>(options);
        auto* timer = new QTimer(w.get());
        timer->setInterval(10);
        TripMainForm* raw = w.get();
        QObject::connect(timer, &QTimer::timeout, raw, [this, raw] {
            if (raw->frmsrv3d()->isVisible()) {
                ++sequencerShown_;
                if (onSequencer) onSequencer(*raw->frmsrv3d());
                if (raw->frmsrv3d()->isVisible()) raw->frmsrv3d()->reject();
            } else if (raw->survfrm()->isVisible()) {
                ++designerShown_;
                geometryShown_ = raw->survfrm()->geometryGroupVisible();
                linesShown_ = raw->survfrm()->linesGroupVisible();
                if (onDesigner) onDesigner(*raw->survfrm());
                if (raw->survfrm()->isVisible()) raw->survfrm()->SpeedButton1->click();
            } else if (raw->formsurv()->isVisible()) {
                // The lines of a field survey, as proposed.
                QTest::mouseClick(raw->formsurv()->SpeedButton4, Qt::LeftButton);
            } else if (raw->mshfrm()->isVisible()) {
                ++meshWindowShown_;
                QTest::mouseClick(raw->mshfrm()->findChild<QPushButton*>("Button1"), Qt::LeftButton);
            }
        });
        timer->start();
        return w;
    }
    static QAction* action(TripMainForm& w, const char* name) { return w.findChild<QAction*>(name); }
    /// Opens the "File" menu's state as the user would see it.
    static bool changeArrayOffered(TripMainForm& w) {
        emit w.findChild<QMenu*>("File1")->aboutToShow();
        return action(w, "Changearray1")->isVisible();
    }

    FreshHome home_;
    FakePrompts prompts_;
    std::function<void(Tsurvfrm1&)> onDesigner;
    std::function<void(Tfrmsrv3d&)> onSequencer;
    int designerShown_ = 0;
    int sequencerShown_ = 0;
    int meshWindowShown_ = 0;
    bool geometryShown_ = false;
    bool linesShown_ = false;
};

TEST_F(SurveyFromMainWindow, CreateSurveyLoadsSyntheticDataThroughTheMeshConstructor) {
    auto w = makeWindow();
    EXPECT_FALSE(changeArrayOffered(*w)) << "nothing loaded";
    Tsurvfrm1& designer = *w->survfrm();
    designer.SpinEdit1->setValue(16);
    designer.Edit1->setText("2");
    designer.SpinEdit4->setValue(2);
    designer.Edit2->setText("20");

    action(*w, "Userdata1")->trigger();
    EXPECT_EQ(designerShown_, 1);
    EXPECT_TRUE(geometryShown_) << "\"Array's geometry\" is shown for a new survey";
    EXPECT_EQ(meshWindowShown_, 1);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [Synthetic data]"));
    const AppState& s = w->appState();
    EXPECT_FALSE(s.form.SyntheticData) << "raised only around the load";
    EXPECT_FALSE(s.project.ObservedPresent);
    EXPECT_EQ(s.survey.Electrodes.size(), 32u) << "2 lines of 16 electrodes";
    std::size_t records = 0;
    for (const source& src : s.survey.Sources) records += src.data.size();
    EXPECT_EQ(records, 2 * designer.state().quadrupoles.size());
    EXPECT_FALSE(s.mesh.XYGrid.empty());
    EXPECT_FALSE(QFile::exists(QDir(w->workFolderPath()).filePath("tmp.w3d"))) << "the hand-over file is removed";
    EXPECT_TRUE(changeArrayOffered(*w));
}

TEST_F(SurveyFromMainWindow, CancelledDesignerLoadsNothing) {
    auto w = makeWindow();
    onDesigner = [](Tsurvfrm1& d) { d.reject(); };
    action(*w, "Userdata1")->trigger();
    EXPECT_EQ(designerShown_, 1);
    EXPECT_EQ(meshWindowShown_, 0);
    EXPECT_TRUE(w->appState().survey.Electrodes.empty());
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin"));
}

TEST_F(SurveyFromMainWindow, ChangeArrayKeepsTheMesh) {
    auto w = makeWindow();
    w->survfrm()->SpinEdit1->setValue(16);
    action(*w, "Userdata1")->trigger();
    ASSERT_EQ(meshWindowShown_, 1);
    const AppState& s = w->appState();
    const ararofcomplexM grid = s.mesh.XYGrid;
    const arararoffloat3dM nodes = s.model.ModelNodes;
    for (const source& src : s.survey.Sources) ASSERT_EQ(src.b, -1) << "pole-dipole first";

    onDesigner = [](Tsurvfrm1& d) { d.ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::DipoleDipole)); };
    ASSERT_TRUE(changeArrayOffered(*w));
    action(*w, "Changearray1")->trigger();
    EXPECT_EQ(designerShown_, 2);
    EXPECT_FALSE(geometryShown_) << "only the array choices while the mesh stays";
    EXPECT_FALSE(linesShown_);
    EXPECT_TRUE(w->survfrm()->geometryGroupVisible()) << "shown again afterwards";
    EXPECT_TRUE(w->survfrm()->linesGroupVisible());
    EXPECT_EQ(meshWindowShown_, 1) << "no new mesh";
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(s.mesh.XYGrid, grid);
    EXPECT_EQ(s.model.ModelNodes, nodes);
    std::size_t records = 0;
    for (const source& src : s.survey.Sources) {
        EXPECT_NE(src.b, -1) << "dipole-dipole now";
        records += src.data.size();
    }
    EXPECT_EQ(records, 3 * w->survfrm()->state().quadrupoles.size());
    EXPECT_FALSE(s.form.SyntheticData);
    EXPECT_FALSE(s.project.ObservedPresent);
    EXPECT_TRUE(s.form.ProjectChanged);
}

TEST_F(SurveyFromMainWindow, ChangeArrayIsNotOfferedForFieldData) {
    auto w = makeWindow();
    action(*w, "Userdata1")->trigger();
    ASSERT_TRUE(changeArrayOffered(*w));
    w->appState().project.ObservedPresent = true;
    EXPECT_FALSE(changeArrayOffered(*w));
}

TEST_F(SurveyFromMainWindow, DesignerSettingsTravelWithTheProject) {
    auto w = makeWindow();
    Tsurvfrm1& designer = *w->survfrm();
    designer.SpinEdit1->setValue(20);
    designer.Edit1->setText("2.5");
    designer.SpinEdit2->setValue(6);
    designer.SpinEdit3->setValue(1);
    designer.SpinEdit4->setValue(2);
    designer.Edit2->setText("15");
    action(*w, "Userdata1")->trigger();
    ASSERT_EQ(meshWindowShown_, 1);
    const QString project = home_.filePath("designed.w3d");
    w->saveDialog = [&](int& filter) {
        filter = 1;
        return project;
    };
    ASSERT_TRUE(w->SpeedButton3Click(1));

    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({project}));
    const DesignerSettings a = designer.settings(), b = other->survfrm()->settings();
    EXPECT_EQ(b.electrodeCount, 20);
    EXPECT_EQ(b.spacing, 2.5);
    EXPECT_EQ(b.cableShift, 6);
    EXPECT_EQ(b.shiftCount, 1);
    EXPECT_EQ(b.spinLines, 2);
    EXPECT_EQ(b.lineSeparation, "15");
    EXPECT_EQ(b.minimalSeparation, a.minimalSeparation);
    EXPECT_EQ(other->survfrm()->state().quadrupoles.size(), designer.state().quadrupoles.size());
}

/// A sequencer project of one straight 16-electrode cable with a dipole-dipole sequence, two of
/// its measurements skipped, or every one but the first when `keepOne`; returns the number of
/// measurements kept.
std::size_t writeSequencerProject(const std::string& path, bool keepOne = false) {
    SequencerDesign d;
    cable c = test::straightCable(16, 5.0);
    for (cableelectrode& e : c.electrodes) {
        e.x += 100.0;
        e.y = 20.0;
    }
    GeneratorSettings s;
    s.array = SequencerArray::DipoleDipole;
    s.geometry = 0;
    UnstableRandom random(1);
    GenerationResult r = GenerateSequence(c, s, random);
    EXPECT_EQ(r.outcome, GenerationOutcome::Added);
    if (keepOne)
        for (std::size_t k = 1; k < r.seq.measurements.size(); ++k) r.seq.measurements[k].skip = true;
    else
        r.seq.measurements[0].skip = r.seq.measurements[3].skip = true;
    const std::size_t kept = keepOne ? 1 : r.seq.measurements.size() - 2;
    c.sequences.push_back(r.seq);
    d.Cables.push_back(c);
    d.activeCable = 0;
    d.activeSequence = 0;
    std::string error;
    EXPECT_TRUE(SaveSequenceProject(path, d, error)) << error;
    return kept;
}

TEST_F(SurveyFromMainWindow, SequencerModellingLoadsSyntheticDataThroughTheMeshConstructor) {
    auto w = makeWindow();
    const QString project = home_.filePath("site.swz");
    const std::size_t kept = writeSequencerProject(project.toStdString());
    w->settings().FilterIndex = 2;
    onSequencer = [&](Tfrmsrv3d& s) {
        s.openDialog = [&] { return project; };
        s.SpeedButton6->click();
        s.SpeedButton7->click();
    };
    action(*w, "N3Dsequences1")->trigger();
    EXPECT_EQ(sequencerShown_, 1);
    EXPECT_EQ(meshWindowShown_, 1) << "the mesh constructor opens for the new survey";
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [Synthetic data]"));
    const AppState& s = w->appState();
    EXPECT_FALSE(s.form.SyntheticData) << "raised only around the load";
    EXPECT_FALSE(s.project.ObservedPresent);
    EXPECT_EQ(s.survey.Electrodes.size(), 16u);
    std::size_t records = 0;
    for (const source& src : s.survey.Sources) records += src.data.size();
    EXPECT_EQ(records, kept) << "skipped measurements are not modelled";
    EXPECT_FALSE(s.mesh.XYGrid.empty());
    EXPECT_GT(s.mesh.PaddingBase, 0.0);
    EXPECT_EQ(s.mesh.PaddingBase, MaxElectrodeSpacing(s.survey));
    EXPECT_EQ(w->settings().FilterIndex, 1) << "the open dialog's first file type";
    EXPECT_FALSE(QFile::exists(QDir(w->workFolderPath()).filePath("tmp.w3d"))) << "the hand-over file is removed";
}

TEST_F(SurveyFromMainWindow, ClosedSequencerLoadsNothing) {
    auto w = makeWindow();
    const double padding = w->appState().mesh.PaddingBase;
    action(*w, "N3Dsequences1")->trigger();
    EXPECT_EQ(sequencerShown_, 1);
    EXPECT_EQ(meshWindowShown_, 0);
    EXPECT_TRUE(w->appState().survey.Electrodes.empty());
    EXPECT_EQ(w->appState().mesh.PaddingBase, padding);
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin"));

    // "Modelling" without a measurement stays in the window with a message.
    QStringList said;
    onSequencer = [&](Tfrmsrv3d& s) {
        s.showMessage = [&](const QString& text) { said << text; };
        s.SpeedButton7->click();
    };
    action(*w, "N3Dsequences1")->trigger();
    EXPECT_EQ(said.size(), 1);
    EXPECT_EQ(meshWindowShown_, 0);
}

// A designed survey has no file of the user's, yet the messages of its open named it by the work
// folder's hand-over file "tmp.w3d", or, after an import, by the field file imported before it,
// whose name an import leaves for its own hand-over; a designer that could not write it named the
// hand-over file too. The open names it as the caption does, the designers as the designed survey
// and the folder it goes into; the survey before stays.
TEST_F(SurveyFromMainWindow, EveryMessageOfADesignedSurveyNamesItAsTheUserKnowsIt) {
    const QString project = home_.filePath("one.swz");
    ASSERT_EQ(writeSequencerProject(project.toStdString(), true), 1u);
    const QString field = home_.filePath("field.csv");
    ASSERT_TRUE(QFile::copy(QString(QV_SOURCE_DIR) + "/tests/import/fixtures/syscal_windows.csv", field));
    struct Road {
        const char* name;
        bool importFirst;    ///< a field file is imported before
        const char* command; ///< of the "File" menu
        bool folderInTheWay; ///< a folder stands where the designers write their survey
        const char* message; ///< "%1": the work folder
    };
    const Road roads[] = {
        {"a design of one reading after an import", true, "Userdata1", false,
         "The file Synthetic data holds fewer than two usable data records."},
        {"a sequence of one measurement", false, "N3Dsequences1", false,
         "The file Synthetic data holds fewer than two usable data records."},
        {"a design that cannot be written", true, "Userdata1", true,
         "The designed survey cannot be written into the work folder %1: Is a directory."},
        {"a sequence that cannot be written", false, "N3Dsequences1", true,
         "The designed survey cannot be written into the work folder %1: Is a directory."},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.name);
        auto w = makeWindow();
        w->show();
        ASSERT_TRUE(test::waitForExposed(w.get()));
        if (road.importFirst) {
            w->openDialog = [&](int& filter) {
                filter = openfilter::Syscal;
                return QStringList{field};
            };
            test::chooseMenuItem(*w, "File1", "Openfile1");
            ASSERT_EQ(w->windowTitle(), QString("Quarvelin - [field.csv]"))
                << prompts_.messages.join('|').toStdString();
        }
        const QString title = w->windowTitle();
        const std::size_t electrodes = w->appState().survey.Electrodes.size();
        const QString work = w->workFolderPath();
        if (road.folderInTheWay) {
            ASSERT_TRUE(QDir(work).mkdir("tmp.w3d"));
        }

        QStringList said;
        const auto tell = [&said](const QString& text) { said << text; };
        onDesigner = [&](Tsurvfrm1& d) {
            d.showMessage = tell;
            d.ComboBox1->setCurrentIndex(static_cast<int>(ArrayKind::Wenner));
            d.SpinEdit1->setValue(4);
            d.SpinEdit4->setValue(1);
            EXPECT_EQ(d.state().quadrupoles.size(), 1u);
            test::clickOn(d.SpeedButton1, d.SpeedButton1->rect().center());
            if (d.isVisible()) d.reject();
        };
        onSequencer = [&](Tfrmsrv3d& s) {
            s.showMessage = tell;
            s.openDialog = [&] { return project; };
            test::clickOn(s.SpeedButton6, s.SpeedButton6->rect().center());
            test::clickOn(s.SpeedButton7, s.SpeedButton7->rect().center());
        };
        prompts_.messages.clear();
        // The imported survey is not saved first.
        prompts_.answers = {UserPrompts::Answer::No};
        test::chooseMenuItem(*w, "File1", road.command);
        said += prompts_.messages;
        EXPECT_EQ(said.join('|').toStdString(), QString(road.message).replace("%1", work).toStdString());
        EXPECT_EQ(w->windowTitle(), title);
        EXPECT_EQ(w->appState().survey.Electrodes.size(), electrodes);
        w->MarkProjectSaved();
    }
}

} // namespace
} // namespace qv
