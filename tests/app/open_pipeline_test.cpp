// Guards the open pipeline and the save dispatch on the main window: a text survey loaded through
// the mesh constructor (survey, mesh, model reset, caption, recent files), a project saved under a
// foreign extension and reopened unchanged without the mesh window, the importer hand-over file
// deleted only in the work folder, a failed open that changes nothing and says why, "Edit file" in a
// text editor, a file handed over by a later start during an open waiting for it to end,
// the save question after a mesh was built, a reopened project that rebuilds the same mesh, and the
// model section after "Open data" of the example survey: the start model's first XZ plane (mesh of
// ModelNodes, cell values, colour range, colours on screen), its popups switching mesh lines and
// colour bar, "Log scale" turning a symmetric scale linear, "Automatic" taking the model's range;
// its edits by mouse and by keys on the window kept in the model and the saved project, "Model
// setup" lining the data panes up, and floating windows closed by the next open; the 3D view after that open (axes on the model's bounds, a new frame, the axis box on the grabbed
// pane, a redraw after a parameter switch) and its view settings through save and reopen.
#include "app/open_filters.h"
#include "app/open_pipeline.h"
#include "app/ui/file_menu_opens.h"
#include "app/ui/main_window.h"
#include "charts/ui/floating_section_window.h"
#include "charts/ui/model_section_2d.h"
#include "charts/ui/model_setup_dialog.h"
#include "charts/ui/projection_chart.h"
#include "charts/ui/pseudo_section_2d.h"
#include "charts/ui/qt_color.h"
#include "core/min_max_dialog.h"
#include "core/number_text.h"
#include "core/project_file.h"
#include "layout/ui/survey_lines_window.h"
#include "meshui/mesh_constructor.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/gui_test_support.h"
#include "tests/support/hang_limit.h"
#include "tests/support/event_settle.h"
#include "tests/support/scoped_environment.h"
#include "tests/view3d/gl_test_support.h"
#include "view3d/ui/chart3d.h"
#include "view3d/ui/model_scene.h"

#include <QAction>
#include <QMenuBar>
#include <QSplitter>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <sys/stat.h>

namespace qv {
namespace {

using test::FakePrompts;
using test::FreshHome;
using test::gridSurveyText;

/// Answers the range dialog with fixed texts.
class ScriptedRange : public InputDialogUi {
public:
    bool runInputDialog(const std::string&, std::vector<InputDialogField>& fields) override {
        for (InputDialogField& f : fields)
            f.text = f.label == "min" ? min : max;
        return true;
    }
    std::string min, max;
};

/// A stand-in text editor: $VISUAL names a script that writes one line per run, its arguments
/// each in brackets, and the desktop's folders are emptied so that no default program of the
/// machine comes first. The environment is put back at the end.
class FakeEditor {
public:
    FakeEditor() {
        record_ = dir_.filePath("record");
        const QString script = dir_.filePath("editor");
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n{ for a in \"$@\"; do printf '[%s]' \"$a\"; done; echo; } >> '" + record_.toUtf8() +
                   "'\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const char* name : {"XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS"})
            qputenv(name, dir_.filePath("empty").toUtf8());
        qunsetenv("EDITOR");
        qputenv("VISUAL", ("'" + script + "'").toUtf8());
    }
    /// The runs whose lines are complete.
    QStringList runs() const {
        QFile file(record_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        lines.removeLast(); // an unfinished line, or the empty rest after the last line end
        return lines;
    }
    /// Waits for the editor's `count` runs (the editor is started and not waited for).
    bool waitForRuns(int count) const {
        return QTest::qWaitFor([&] { return runs().size() >= count; }, test::kHangLimitMs);
    }

private:
    test::ScopedEnvironment environment_{"XDG_CONFIG_DIRS", "XDG_DATA_HOME", "XDG_DATA_DIRS", "VISUAL", "EDITOR"};
    QTemporaryDir dir_;
    QString record_;
};

using OpenPipelineTest = test::MainWindowTest;

TEST_F(OpenPipelineTest, TextSurveyIsLoadedThroughTheMeshConstructor) {
    auto w = makeWindow();
    const QString file = writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0));
    ASSERT_TRUE(w->OpenDataFiles({file})) << prompts_.messages.join('|').toStdString();
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(meshWindowShown_, 1);
    EXPECT_EQ(lineWindowShown_, 1);

    const AppState& s = w->appState();
    EXPECT_EQ(s.survey.Electrodes.size(), 30u);
    EXPECT_FALSE(s.survey.Sources.empty());
    EXPECT_EQ(s.survey.EngineNeedsFullInput, 1);
    EXPECT_DOUBLE_EQ(s.mesh.PaddingBase, 10.0) << "B to N of the widest dipole-dipole datum: 5 spacings";
    // The XY grid runs through every electrode with one node line between electrode lines and
    // one beyond them on every side.
    ASSERT_EQ(s.mesh.XYGrid.size(), 13u);
    ASSERT_EQ(s.mesh.XYGrid[0].size(), 11u);
    EXPECT_NEAR(s.mesh.XYGrid[1][1].re, 0.0, 1e-9);
    EXPECT_NEAR(s.mesh.XYGrid[11][9].re, 10.0, 1e-9);
    EXPECT_NEAR(s.mesh.XYGrid[11][9].im, 8.0, 1e-9);
    EXPECT_EQ(s.mesh.ExtendedMeshNodes.size(), 13u + 16u);
    // The model: one cell per grid cell and Z row, reset to the start value of the data.
    ASSERT_EQ(s.model.ModelNodes.size(), 13u);
    const std::size_t layers = s.model.ModelNodes[0][0].size() - 1;
    ASSERT_EQ(s.model.ParamModel[0].size(), 12u);
    ASSERT_EQ(s.model.ParamModel[0][0].size(), 10u);
    ASSERT_EQ(s.model.ParamModel[0][0][0].size(), layers);
    EXPECT_EQ(s.model.StartModelValues[0], (complex{100.0, 100.0}));
    for (const auto& plane : s.model.ParamModel[0])
        for (const auto& column : plane)
            for (double v : column) ASSERT_EQ(v, 100.0);
    EXPECT_EQ(s.model.CurParam, 0);
    EXPECT_EQ(s.model.ParamPresent[1], 0);
    // Electrodes lie on the flat mesh surface.
    for (const elec& e : s.survey.Electrodes) EXPECT_EQ(e.z, 0.0);
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [grid.w3d]"));
    EXPECT_EQ(w->FileMenuOpens1().files().Entries().value(0), file);
    EXPECT_EQ(s.form.CurrentDataFile, file.toStdString());
    EXPECT_TRUE(s.form.ProjectChanged) << "a survey read from data files and its mesh are not saved yet";
    EXPECT_TRUE(w->meshConstructor().ProjectJustLoaded) << "the window closed once";
}

TEST_F(OpenPipelineTest, ProjectIsSavedUnderTheWrittenNameAndReopensUnchanged) {
    auto w = makeWindow();
    int dialogs = 0;
    w->saveDialog = [&](int& filterIndex) {
        ++dialogs;
        EXPECT_EQ(filterIndex, 1);
        return home_.filePath("saved.txt");
    };
    EXPECT_FALSE(w->SpeedButton3Click()) << "nothing to save without a mesh";
    EXPECT_EQ(dialogs, 0);

    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    w->MarkProjectChanged();
    ASSERT_TRUE(w->SpeedButton3Click());
    EXPECT_EQ(dialogs, 1);
    const QString project = home_.filePath("saved.w3d");
    EXPECT_TRUE(QFile::exists(project));
    EXPECT_FALSE(QFile::exists(home_.filePath("saved.txt")));
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [saved.w3d]")) << "the caption names the file written";
    EXPECT_FALSE(w->state().ProjectChanged);
    const std::vector<std::uint8_t> before = bytesOf(*w);
    const arofdoubleM settings = w->meshConstructor().SettingsVector;

    auto other = makeWindow();
    const int shownBefore = meshWindowShown_;
    ASSERT_TRUE(other->OpenDataFiles({project}));
    EXPECT_EQ(meshWindowShown_, shownBefore) << "a project brings its mesh: no mesh window";
    EXPECT_EQ(other->windowTitle(), QString("Quarvelin - [saved.w3d]"));
    EXPECT_TRUE(other->appState().form.ProjectLoaded);
    EXPECT_EQ(other->meshConstructor().SettingsVector, settings);
    EXPECT_EQ(other->meshConstructor().GetSettingsVector(), settings);
    EXPECT_TRUE(bytesOf(*other) == before) << "the reopened project differs from the saved one";

    // Saved again from the reopened window, the file is the same.
    other->saveDialog = [&](int&) { return home_.filePath("again.w3d"); };
    ASSERT_TRUE(other->SpeedButton3Click());
    QFile a(project), b(home_.filePath("again.w3d"));
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_TRUE(a.readAll() == b.readAll());
}

TEST_F(OpenPipelineTest, HandOverFileIsDeletedOnlyInTheWorkFolder) {
    auto w = makeWindow();
    const QString handOver = QDir(w->workFolderPath()).filePath("tmp.w3d");
    writeFile(handOver, gridSurveyText(5, 4, 1.0));
    w->appState().form.OpenedSourceFile = "/field/day1/survey.stg";
    const QStringList recent = w->FileMenuOpens1().files().Entries();
    ASSERT_TRUE(w->OpenDataFiles({handOver}));
    EXPECT_FALSE(QFile::exists(handOver));
    EXPECT_EQ(w->FileMenuOpens1().files().Entries(), recent);
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [survey.stg]"));

    // "Edit file" after an import has nothing to open.
    FakeEditor editor;
    w->Editfile1Click();
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();

    // A file of that name elsewhere is the user's own: kept and listed. (The imported survey is
    // not kept: "No" to saving it.)
    QDir(home_.path()).mkpath("mine");
    const QString own = writeFile(home_.filePath("mine/tmp.w3d"), gridSurveyText(5, 4, 1.0));
    prompts_.answers = {UserPrompts::Answer::No};
    ASSERT_TRUE(w->OpenDataFiles({own}));
    EXPECT_TRUE(QFile::exists(own));
    EXPECT_EQ(w->FileMenuOpens1().files().Entries().value(0), own);
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [tmp.w3d]"));
    w->Editfile1Click();
    ASSERT_TRUE(editor.waitForRuns(1));
    EXPECT_EQ(editor.runs(), QStringList{"[" + own + "]"}) << "the editor ran for the imported file";
}

// "Edit file" starts a text editor ($VISUAL here) with the file as one argument, whatever its name
// holds, and never the desktop's program for the file's type (for a project that is this program
// itself); a binary project is refused, as no editor could show it.
TEST_F(OpenPipelineTest, EditFileStartsATextEditorAndRefusesAProject) {
    FakeEditor editor;
    auto w = makeWindow();
    QDir(home_.path()).mkpath("field day");
    const QString file = writeFile(home_.filePath("field day/my survey's $(touch x) \"1\"; `2`.w3d"),
                                   gridSurveyText(5, 4, 1.0));
    ASSERT_TRUE(w->OpenDataFiles({file})) << prompts_.messages.join('|').toStdString();
    trigger(*w, "Editfile1");
    ASSERT_TRUE(editor.waitForRuns(1));
    EXPECT_EQ(editor.runs(), QStringList{"[" + file + "]"});
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_FALSE(QFile::exists(home_.filePath("x")));

    w->saveDialog = [&](int&) { return home_.filePath("saved.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click(1));
    for (const bool zipped : {false, true}) {
        const QString project = home_.filePath(zipped ? "saved.ww3d" : "saved.w3d");
        if (zipped) {
            std::string error;
            AppState& s = w->appState();
            ASSERT_TRUE(WriteProject(project.toStdString(), {s.survey, s.mesh, s.model, s.view3d, s.project}, false,
                                     true, &error))
                << error;
        }
        auto other = makeWindow();
        ASSERT_TRUE(other->OpenDataFiles({project})) << prompts_.messages.join('|').toStdString();
        prompts_.messages.clear();
        trigger(*other, "Editfile1");
        EXPECT_EQ(prompts_.messages, QStringList{QFileInfo(project).fileName() + " is not a text file"});
    }
    ASSERT_TRUE(test::settlePostedEvents());
    EXPECT_EQ(editor.runs().size(), 1) << "an editor was started for a project";
}

// A later start hands its file over whenever it is started, and the window's event loops deliver it
// also while an open asks its questions. The open under way is finished first, as the user answers
// it; the handed-over file follows once the window is free, with its own question about the survey
// just read.
TEST_F(OpenPipelineTest, FileHandedOverDuringAnOpenWaitsForTheOpenToEnd) {
    AppState empty;
    SetStartState(empty);
    const std::vector<std::uint8_t> bytes =
        projectBytes({empty.survey, empty.mesh, empty.model, empty.view3d, empty.project}, false);
    const QString project = writeFile(home_.filePath("later.w3d"),
                                      QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
    const QString a = writeFile(home_.filePath("a.w3d"), gridSurveyText(5, 4, 1.0));
    const QString b = writeFile(home_.filePath("b.w3d"), gridSurveyText(5, 4, 1.0));

    for (const bool atMultiFiles : {true, false}) {
        SCOPED_TRACE(atMultiFiles ? "handed over at the Multi-files case question" : "handed over at Line settings");
        auto w = makeWindow();
        w->show();
        ASSERT_TRUE(test::waitForExposed(w.get()));
        prompts_.questions.clear();
        // The two files lie on one place: they are collected as they are; then the survey read is
        // not saved.
        prompts_.answers = {UserPrompts::Answer::No, UserPrompts::Answer::No};
        prompts_.textAnswer = "0 0"; // each file's shift as offered
        const QStringList recent = w->FileMenuOpens1().files().Entries();
        bool handed = false;
        QString titleAfterHandOver;
        QStringList recentAfterHandOver;
        auto handOver = [&] {
            handed = true;
            w->OnOtherInstanceStarted(project);
            ASSERT_TRUE(test::settlePostedEvents());
            titleAfterHandOver = w->windowTitle();
            recentAfterHandOver = w->FileMenuOpens1().files().Entries();
        };
        // The "Multi-files case" question: hand over while it is shown, then answer it.
        test::MultiFilesAnswer multi("Collect survey", [&] {
            if (atMultiFiles) handOver();
        });
        lineScript_ = [&](TFormsurv&) {
            if (!atMultiFiles && !handed) handOver();
        };

        ASSERT_TRUE(w->OpenDataFiles({a, b})) << prompts_.messages.join('|').toStdString();
        lineScript_ = nullptr;
        ASSERT_TRUE(handed);
        EXPECT_EQ(titleAfterHandOver, QString("Quarvelin")) << "the handed-over file was opened inside the open";
        EXPECT_EQ(recentAfterHandOver, recent);
        EXPECT_EQ(w->appState().survey.Electrodes.size(), 20u) << "the open under way did not end as answered";
        const QString saveQuestion = "Save changes to project?";
        EXPECT_EQ(prompts_.questions.count(saveQuestion), 0);

        ASSERT_TRUE(QTest::qWaitFor([&] { return w->windowTitle() == "Quarvelin - [later.w3d]"; }, test::kHangLimitMs));
        EXPECT_EQ(prompts_.questions.count(saveQuestion), 1) << "the survey read was not offered for saving";
        EXPECT_EQ(prompts_.questions.value(prompts_.questions.size() - 1), saveQuestion);
        EXPECT_EQ(w->FileMenuOpens1().files().Entries().value(0), project);
        EXPECT_TRUE(w->FreeForHandOver());
        w->close();
    }
}

TEST_F(OpenPipelineTest, FailedOpenLeavesTheLoadedSurveyMeshAndModel) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    const std::vector<std::uint8_t> before = bytesOf(*w);
    const QString opened = w->statusBar()->currentMessage();
    ASSERT_TRUE(opened.startsWith("grid.w3d: ")) << opened.toStdString();
    const arofdoubleM settings = w->meshConstructor().SettingsVector;
    const QStringList recent = w->FileMenuOpens1().files().Entries();
    const int shown = meshWindowShown_;

    struct Case {
        const char* name;
        QString file;
        bool asked;      ///< the save question comes first: the file is read before it is refused
        QString message; ///< empty: only one message is checked for
    };
    const Case cases[] = {
        {"one record", writeFile(home_.filePath("one.w3d"), gridSurveyText(6, 5, 2.0, 1)), true,
         "The file one.w3d holds fewer than two usable data records."},
        {"missing file", home_.filePath("missing.w3d"), false, "Cannot open missing.w3d: there is no such file."},
        {"cut project", writeFile(home_.filePath("cut.w3d"), QByteArray(reinterpret_cast<const char*>(before.data()), 100)),
         true, "Cannot open cut.w3d: the project file is damaged and was not opened."},
    };
    for (const Case& c : cases) {
        prompts_.messages.clear();
        // The survey read from text is unsaved work: every open of a file that can be read asks
        // first; "No" goes on.
        prompts_.questions.clear();
        prompts_.answers = {UserPrompts::Answer::No};
        EXPECT_FALSE(w->OpenDataFiles({c.file})) << c.name;
        EXPECT_EQ(prompts_.questions, c.asked ? QStringList{"Save changes to project?"} : QStringList()) << c.name;
        EXPECT_EQ(prompts_.messages.size(), 1) << c.name;
        if (!c.message.isEmpty()) {
            EXPECT_EQ(prompts_.messages.value(0), c.message) << c.name;
        }
        // The refusal is said in its message; the status bar names the survey still open.
        EXPECT_EQ(w->statusBar()->currentMessage().toStdString(), opened.toStdString()) << c.name;
        EXPECT_TRUE(w->state().ProjectChanged) << c.name;
        EXPECT_TRUE(bytesOf(*w) == before) << c.name;
        EXPECT_EQ(w->meshConstructor().SettingsVector, settings) << c.name;
        EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [grid.w3d]")) << c.name;
        EXPECT_EQ(w->FileMenuOpens1().files().Entries(), recent) << c.name;
    }
    EXPECT_EQ(meshWindowShown_, shown);
}

// Guards against the status bar naming a file that was refused while the survey before stays open:
// every road of an open (the Open dialog, an importer, a later start's file) says why in its message
// and leaves the left of the status bar on the open survey.
TEST_F(OpenPipelineTest, RefusedOpenLeavesTheStatusBarOnTheOpenSurvey) {
    auto w = openedWindow(writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0)));
    const QString opened = w->statusBar()->currentMessage();
    ASSERT_EQ(opened, QString("grid.w3d: %1 readings loaded").arg(ReadingCount(w->appState().survey)));
    const std::vector<std::uint8_t> before = bytesOf(*w);
    const QString pipe = home_.filePath("pipe.w3d");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);

    // "Open data" of `file` as of the type `filter`, as the user picks it in the dialog.
    const auto openData = [&](int filter, const QString& file) {
        w->openDialog = [filter, file](int& filterIndex) {
            filterIndex = filter;
            return QStringList{file};
        };
        trigger(*w, "SpeedButton2");
    };
    const struct {
        const char* name;
        std::function<void()> open;
        const char* refusal; ///< the start of the one message
    } cases[] = {
        {"no records", [&] { openData(openfilter::Quarvelin, writeFile(home_.filePath("words.w3d"), "no data here\n")); },
         "The file words.w3d holds fewer than two usable data records."},
        {"a named pipe", [&] { openData(openfilter::Quarvelin, pipe); }, "Cannot open pipe.w3d: it is a named pipe"},
        {"refused by its importer",
         [&] { openData(openfilter::Syscal, writeFile(home_.filePath("junk.csv"), "a,b\n1,2\n")); },
         "Cannot import junk.csv: "},
        {"a later start's file", [&] { w->OnOtherInstanceStarted(home_.filePath("gone.w3d")); },
         "gone.w3d was refused: there is no such file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prompts_.messages.clear();
        prompts_.answers = {UserPrompts::Answer::No}; // the survey open is not saved
        c.open();
        ASSERT_EQ(prompts_.messages.size(), 1) << prompts_.messages.join('|').toStdString();
        EXPECT_TRUE(prompts_.messages[0].startsWith(c.refusal) || prompts_.messages[0].endsWith(c.refusal))
            << prompts_.messages[0].toStdString();
        EXPECT_EQ(w->statusBar()->currentMessage().toStdString(), opened.toStdString());
        EXPECT_EQ(w->windowTitle(), "Quarvelin - [grid.w3d]");
        EXPECT_TRUE(bytesOf(*w) == before);
    }
}

// Guards against the cursor readout of the last survey staying in the status bar after another
// survey opened: the place, cell and value the pointer last crossed on its model section are
// gone from the new survey's window, also when a switch of the IP unit refreshes the readout, until
// the pointer crosses the new survey's section.
TEST_F(OpenPipelineTest, CursorReadoutOfTheLastSurveyGoesWhenAnotherOpens) {
    auto w = openedWindow(test::Example);
    TTModelSection2d& section = w->ModelSection2d();
    QTest::mouseMove(&section, section.axisRect()->center());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->StatusPanel(1)->text().contains("cellX:"); }, test::kHangLimitMs));
    ASSERT_TRUE(w->StatusPanel(3)->text().startsWith("Value:")) << w->StatusPanel(3)->text().toStdString();
    // The pointer leaves for the menu bar.
    QTest::mouseMove(w->menuBar());

    prompts_.answers = {UserPrompts::Answer::No}; // the example is not saved
    w->openDialog = [this](int& filterIndex) {
        filterIndex = openfilter::Quarvelin;
        return QStringList{writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))};
    };
    trigger(*w, "SpeedButton2");
    ASSERT_EQ(w->windowTitle(), "Quarvelin - [grid.w3d]");
    EXPECT_EQ(w->StatusPanel(1)->text().toStdString(), "");
    EXPECT_EQ(w->StatusPanel(3)->text().toStdString(), "");
    trigger(*w, "mVV1");
    EXPECT_EQ(w->StatusPanel(1)->text().toStdString(), "");
    EXPECT_EQ(w->StatusPanel(3)->text().toStdString(), "");

    // Its own section's readout once the pointer crosses it.
    QTest::mouseMove(&section, section.axisRect()->center() + QPoint(3, 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->StatusPanel(1)->text().isEmpty(); }, test::kHangLimitMs));
    EXPECT_EQ(w->StatusPanel(1)->text().toStdString(), section.data().PositionText);
    EXPECT_EQ(w->StatusPanel(3)->text().toStdString(), section.data().ValueText);
}

// Opens `file` and clicks Cancel, as a user does, as soon as the progress window shows; returns the
// step the window showed then (empty: it never showed). The open must fail.
QString stepCancelled(TripMainForm& w, QProgressDialog& progress, const QString& file) {
    QString shownStep;
    QTimer::singleShot(0, &progress, [&] {
        if (!progress.isVisible()) return;
        auto* cancel = progress.findChild<QPushButton*>();
        if (cancel == nullptr || !progress.rect().contains(cancel->geometry().center())) return;
        shownStep = progress.labelText();
        QTest::mouseMove(cancel);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    EXPECT_FALSE(w.OpenDataFiles({file}));
    return shownStep;
}

// An open that takes longer than the progress window's delay shows "Opening" with the step under
// way; its Cancel, clicked as a user does, stops the open and leaves the survey opened before,
// without a message, and the window goes away.
TEST_F(OpenPipelineTest, LongOpenShowsProgressWhoseCancelKeepsTheOpenedSurvey) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    const std::vector<std::uint8_t> before = bytesOf(*w);
    auto* progress = w->findChild<QProgressDialog*>("openProgress");
    ASSERT_NE(progress, nullptr);
    EXPECT_FALSE(progress->isVisible()) << "a quick open shows no progress";
    progress->setMinimumDuration(0); // every open now counts as a long one

    prompts_.messages.clear();
    prompts_.answers = {UserPrompts::Answer::No};
    EXPECT_EQ(stepCancelled(*w, *progress, writeFile(home_.filePath("other.w3d"), gridSurveyText(7, 4, 3.0))),
              QString("Reading other.w3d"));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(bytesOf(*w) == before);
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [grid.w3d]"));
}

// Reading a compressed project shows the same progress window, and its Cancel stops the reading:
// the survey opened before stays, without a message.
TEST_F(OpenPipelineTest, CancelWhileReadingAProjectKeepsTheOpenedSurvey) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    const std::vector<std::uint8_t> before = bytesOf(*w);
    auto* progress = w->findChild<QProgressDialog*>("openProgress");
    ASSERT_NE(progress, nullptr);
    progress->setMinimumDuration(0);
    const QString project = home_.filePath("wenner_project.ww3d");
    ASSERT_TRUE(QFile::copy(QStringLiteral(QV_SOURCE_DIR "/tests/core/data/wenner_project.ww3d"), project));

    prompts_.messages.clear();
    prompts_.answers = {UserPrompts::Answer::No};
    EXPECT_EQ(stepCancelled(*w, *progress, project), QString("Reading the project"));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_FALSE(progress->isVisible());
    EXPECT_TRUE(bytesOf(*w) == before);
    EXPECT_EQ(w->windowTitle(), QString("Quarvelin - [grid.w3d]"));
    // Without a cancel the same project opens.
    progress->setMinimumDuration(1000);
    prompts_.answers = {UserPrompts::Answer::No};
    EXPECT_TRUE(w->OpenDataFiles({project})) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(w->appState().survey.Electrodes.size(), 21u);
}

TEST_F(OpenPipelineTest, LineSettingsShowTheOpenedPointsAndTheirEditedLinesReachTheSurvey) {
    auto w = makeWindow();
    lineScript_ = [](TFormsurv& f) {
        EXPECT_EQ(f.lines()->SurveyPoints.size(), 30u);
        EXPECT_TRUE(f.lines()->Lines.empty()) << "3D data carry no line numbers";
        f.Createlinesauto1->trigger();
    };
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    EXPECT_EQ(lineWindowShown_, 1);
    // A 6 x 5 grid 2 apart: its five rows (six points each) are the lines, lowest first.
    const SurveyState& s = w->appState().survey;
    ASSERT_EQ(s.SurveyLines3D.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) {
        const double y = 2.0 * static_cast<double>(i);
        EXPECT_EQ(s.SurveyLines3D[i].nodes, (arofcomplexM{{0, y}, {10, y}})) << i;
        EXPECT_EQ(s.SurveyLines3D[i].pointIndices.size(), 6u) << i;
        EXPECT_EQ(s.LineNames[0][i], std::to_string(i + 1));
    }
    for (const elec& e : s.Electrodes) {
        ASSERT_EQ(e.lines.size(), 2u) << "its row, and the data across the rows";
        EXPECT_EQ(e.lines[0], static_cast<std::int32_t>(e.y / 2.0));
        EXPECT_EQ(e.lines[1], static_cast<std::int32_t>(NoValue));
        EXPECT_DOUBLE_EQ(e.linePositions[0], e.x);
    }
    // Dipole-dipole data along the rows (6 per row) lie on a line, those along the columns not.
    int onLine = 0, offLine = 0;
    for (const source& src : s.Sources)
        for (const datrec& d : src.data) (d.line == static_cast<std::int32_t>(NoValue) ? offLine : onLine)++;
    EXPECT_EQ(onLine, 30);
    EXPECT_EQ(offLine, 18);
}

TEST_F(OpenPipelineTest, SetSurveyLinesCancelledChangesNothingAcceptedRebuildsTheProfiles) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    const SurveyState& s = w->appState().survey;
    ASSERT_TRUE(s.SurveyLines3D.empty());
    // As if the survey had just been saved, so that only the command can mark it changed.
    w->MarkProjectSaved();
    const std::vector<std::uint8_t> before = bytesOf(*w);
    QAction* command = w->findChild<QAction*>("Setsurveylines1");
    ASSERT_NE(command, nullptr);
    ASSERT_TRUE(command->isEnabled());

    lineScript_ = [](TFormsurv& f) {
        EXPECT_EQ(f.windowTitle(), QString("Line settings"));
        f.Createlinesauto1->trigger();
        f.reject();
    };
    command->trigger();
    EXPECT_TRUE(bytesOf(*w) == before);
    EXPECT_FALSE(w->state().ProjectChanged);

    lineScript_ = [](TFormsurv& f) { f.Createlinesauto1->trigger(); };
    command->trigger();
    EXPECT_EQ(lineWindowShown_, 3);
    EXPECT_EQ(s.SurveyLines3D.size(), 5u);
    EXPECT_EQ(s.Profiles.size(), 6u) << "one per line and one for the data outside them";
    EXPECT_TRUE(w->state().ProjectChanged);
}

TEST_F(OpenPipelineTest, OpenDataShowsTheStartModelPlaneInTheModelSection) {
    auto w = makeWindow();
    w->resize(1200, 900);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    auto* section = w->findChild<TTModelSection2d*>("TModelSection2d1");
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(section, &w->ModelSection2d());
    EXPECT_EQ(section->parentWidget()->objectName(), QStringLiteral("abcBiSplit4"));
    EXPECT_FALSE(section->data().hasMesh()) << "nothing shown before a survey is open";
    EXPECT_EQ(section->data().ScaleMode, 1);

    w->openDialog = [](int&) { return QStringList{QStringLiteral(QV_SOURCE_DIR "/examples/blocks3d.w3d")}; };
    w->SpeedButton2Click();
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    const ModelState& m = w->appState().model;
    ASSERT_FALSE(m.ModelNodes.empty());
    ASSERT_EQ(m.PlaneDir, 0);
    // The plane under the first line, whatever row that is.
    const std::size_t row = static_cast<std::size_t>(m.PlaneRow);

    // The XZ plane of that row: node (i, k) is ModelNodes[i][row][k] seen as (x, z).
    const ModelSectionData& d = section->data();
    ASSERT_EQ(d.MaxCol + 2, static_cast<int>(m.ModelNodes.size()));
    ASSERT_EQ(d.MaxRow + 2, static_cast<int>(m.ModelNodes[0][0].size()));
    for (std::size_t i = 0; i < m.ModelNodes.size(); ++i)
        for (std::size_t k = 0; k < m.ModelNodes[i][row].size(); ++k) {
            ASSERT_EQ(d.Nodes[i][k].re, m.ModelNodes[i][row][k].x) << i << "," << k;
            ASSERT_EQ(d.Nodes[i][k].im, m.ModelNodes[i][row][k].z) << i << "," << k;
        }
    for (int i = 0; i <= d.MaxCol; ++i)
        for (int k = 0; k <= d.MaxRow; ++k)
            ASSERT_EQ(d.Layers[0][i][k], m.ParamModel[0][i][row][k]);
    EXPECT_EQ(d.ColorMin, m.ParamRange[0].re);
    EXPECT_EQ(d.ColorMax, m.ParamRange[0].im);
    EXPECT_EQ(d.CellLimits[0][0], m.ParamCellLimits[0][0][row][0]);

    // On screen: a cell of the start model in the colour of its value.
    const QImage image = section->renderToImage();
    const int i = d.MaxCol / 2, k = d.MaxRow / 2;
    const double x = (d.Nodes[i][k].re + d.Nodes[i + 1][k].re) / 2,
                 z = (d.Nodes[i][k].im + d.Nodes[i][k + 1].im) / 2;
    const QPoint at(static_cast<int>(std::lround(section->xAxis->coordToPixel(x))),
                    static_cast<int>(std::lround(section->yAxis->coordToPixel(z))));
    EXPECT_EQ(fromQColor(image.pixelColor(at)), d.ValueToColor(d.Layers[0][i][k]));

    // The chart popup switches the mesh lines and the colour bar.
    section->PrepareChartPopup();
    section->chartAction(TTModelSection2d::DisplayMesh)->trigger();
    EXPECT_FALSE(d.ShowMesh);
    section->chartAction(TTModelSection2d::DisplayColorBar)->trigger();
    EXPECT_FALSE(d.ShowColorBar);
    section->chartAction(TTModelSection2d::DisplayColorBar)->trigger();
    EXPECT_TRUE(d.ShowColorBar);

    // "Set range" keeps the main section's values positive.
    ScriptedRange range;
    range.min = "-10";
    range.max = "1000";
    section->RangeDialog = &range;
    section->barAction(TTModelSection2d::SetRange)->trigger();
    EXPECT_EQ(d.ColorMin, m.ParamRange[0].re);
    EXPECT_EQ(d.ColorMax, 1000.0);

    // A symmetric scale (as stored view settings bring it): "Log scale" goes linear.
    ModelSectionData symmetric;
    symmetric.ScaleMode = 2;
    ASSERT_TRUE(section->SetSettingsText(symmetric.GetSettingsText()));
    ASSERT_EQ(d.ScaleMode, 2);
    section->PrepareColorBarPopup();
    EXPECT_TRUE(section->barAction(TTModelSection2d::LogScale)->isVisible()) << "resistivity offers it";
    EXPECT_TRUE(section->barAction(TTModelSection2d::LogScale)->isChecked());
    section->barAction(TTModelSection2d::LogScale)->trigger();
    EXPECT_EQ(d.ScaleMode, 0);

    // "Automatic": the start model holds one value v everywhere, whose automatic range is
    // v / 1.2 .. v * 1.2.
    const double v = m.StartModelValues[0].re;
    ASSERT_EQ(d.Layers[0][0][0], v);
    section->barAction(TTModelSection2d::Automatic)->trigger();
    EXPECT_DOUBLE_EQ(d.ColorMin, v / 1.2);
    EXPECT_DOUBLE_EQ(d.ColorMax, v * 1.2);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

// Editing on the main window's model section: keys reach the section through the window, mouse
// and key edits go into the model at once (and so into the saved project), "Model setup" on a
// floating window's section lines the two data panes up with it, and opening a project closes
// the floating window.
TEST_F(OpenPipelineTest, ModelSectionEditsReachTheModelAndTheSavedProject) {
    auto w = makeWindow();
    w->resize(1200, 900);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    w->openDialog = [](int&) { return QStringList{QStringLiteral(QV_SOURCE_DIR "/examples/blocks3d.w3d")}; };
    w->SpeedButton2Click();
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    TTModelSection2d& section = w->ModelSection2d();
    ModelSectionData& d = section.data();
    const ModelState& m = w->appState().model;
    ASSERT_TRUE(d.drawable());
    ASSERT_EQ(m.PlaneDir, 0);
    // The plane under the first line, whatever row that is.
    const std::size_t row = static_cast<std::size_t>(m.PlaneRow);
    auto pointOf = [&](int i, int k) {
        const double x = (d.Nodes[i][k].re + d.Nodes[i + 1][k].re) / 2, z = (d.Nodes[i][k].im + d.Nodes[i][k + 1].im) / 2;
        return QPointF(section.xAxis->coordToPixel(x), section.yAxis->coordToPixel(z));
    };
    auto mouse = [&](QEvent::Type type, int i, int k, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent e(type, pointOf(i, k), section.mapToGlobal(pointOf(i, k)), button, held, Qt::NoModifier);
        QApplication::sendEvent(&section, &e);
    };
    const int i = d.MaxCol / 2, k = d.MaxRow / 2;
    w->MarkProjectSaved();

    // A left drag paints two cells with the cursor value; the model has them after the release.
    d.CursorValue = 123.0;
    mouse(QEvent::MouseButtonPress, i, k, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseMove, i + 1, k, Qt::NoButton, Qt::LeftButton);
    EXPECT_NE(m.ParamModel[0][i + 1][row][k], 123.0) << "the model hears of a paint at its release";
    mouse(QEvent::MouseButtonRelease, i + 1, k, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(m.ParamModel[0][i][row][k], 123.0);
    EXPECT_EQ(m.ParamModel[0][i + 1][row][k], 123.0);
    EXPECT_TRUE(w->state().ProjectChanged);

    // Keys pressed on the window: S selects the cell under the mouse, Insert writes the cursor value.
    mouse(QEvent::MouseMove, i, k + 1, Qt::NoButton, Qt::NoButton);
    QTest::keyClick(w.get(), Qt::Key_S);
    EXPECT_TRUE(d.Selected[i][k + 1]);
    d.CursorValue = 321.0;
    QTest::keyClick(w.get(), Qt::Key_Insert);
    EXPECT_EQ(d.Layers[0][i][k + 1], 321.0);
    EXPECT_EQ(m.ParamModel[0][i][row][k + 1], 321.0);

    // "Model setup" of a floating window's section: the data panes take its left and right margins.
    QPointer<TImpform> form = new TImpform(w.get());
    ASSERT_TRUE(form->TModelSection2d1->SetMesh(d.Nodes, 1));
    form->show();
    ASSERT_TRUE(test::waitForExposed(form.data()));
    bool applied = false;
    QTimer::singleShot(0, [&] {
        TSetupfrm& setup = TSetupfrm::Shared();
        ASSERT_TRUE(setup.isVisible());
        setup.PSLeftval->setValue(61);
        setup.PSRightval->setValue(83);
        QTest::mouseClick(setup.abcPicBtn3, Qt::LeftButton);
        QTest::mouseClick(setup.abcPicBtn4, Qt::LeftButton);
        applied = true;
    });
    form->TModelSection2d1->chartAction(TTModelSection2d::Setup)->trigger();
    ASSERT_TRUE(applied);
    for (const char* name : {"PseudoSection2d1", "PseudoSection2d2"}) {
        auto* pane = w->findChild<TPseudoSection2d*>(name);
        ASSERT_NE(pane, nullptr) << name;
        EXPECT_EQ(pane->axisRect()->margins().left(), 61) << name;
        EXPECT_EQ(pane->axisRect()->margins().right(), 83) << name;
    }
    EXPECT_EQ(section.axisRect()->margins().left(), 50) << "the main section keeps its own";

    // The edits are in the saved project; opening it closes the floating window.
    w->saveDialog = [&](int&) { return home_.filePath("edited.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click());
    ASSERT_TRUE(w->OpenDataFiles({home_.filePath("edited.w3d")}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isNull(); }, test::kHangLimitMs)) << "the floating window is gone";
    EXPECT_EQ(m.ParamModel[0][i][row][k], 123.0);
    EXPECT_EQ(m.ParamModel[0][i][row][k + 1], 321.0);
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

// Building a mesh is work: closing after a survey was read and its mesh applied asks to save, and
// "Cancel" keeps the window.
TEST_F(OpenPipelineTest, ClosingAfterBuildingAMeshAsksToSave) {
    auto w = makeWindow();
    w->show();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    ASSERT_EQ(meshWindowShown_, 1);
    prompts_.answers = {UserPrompts::Answer::Cancel};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(prompts_.questions, QStringList{"Save changes to project?"});
    EXPECT_TRUE(w->isVisible());
    prompts_.answers = {UserPrompts::Answer::No};
    EXPECT_TRUE(w->close());
}

// The mesh settings keep every digit through save and reopen, so the reopened project holds the
// same mesh and rebuilds it to the last node (an increment of 1.15 once came back as 1.1 and a
// start height of 0.25 as 0.2).
TEST_F(OpenPipelineTest, ReopenedProjectRebuildsTheSameMesh) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    // The Z rows set by hand and applied, as "Apply and close" does.
    MeshConstructor& mesh = w->meshConstructor();
    mesh.controls.ZStartHeight = "0.25";
    mesh.controls.ZIncrement = "1.15";
    mesh.Button1Click();
    const arararoffloat3dM nodes = w->appState().mesh.ExtendedMeshNodes;
    ASSERT_FALSE(nodes.empty());
    w->saveDialog = [&](int&) { return home_.filePath("kept.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click());

    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("kept.w3d")}));
    EXPECT_EQ(other->meshConstructor().controls.ZStartHeight, "0.25");
    EXPECT_EQ(other->meshConstructor().controls.ZIncrement, "1.15");
    EXPECT_TRUE(other->appState().mesh.ExtendedMeshNodes == nodes);
    other->meshConstructor().RebuildMesh();
    const arararoffloat3dM& rebuilt = other->appState().mesh.ExtendedMeshNodes;
    ASSERT_EQ(rebuilt.size(), nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i)
        for (std::size_t j = 0; j < nodes[i].size(); ++j)
            for (std::size_t k = 0; k < nodes[i][j].size(); ++k) {
                ASSERT_EQ(rebuilt[i][j][k].x, nodes[i][j][k].x) << i << " " << j << " " << k;
                ASSERT_EQ(rebuilt[i][j][k].y, nodes[i][j][k].y) << i << " " << j << " " << k;
                ASSERT_EQ(rebuilt[i][j][k].z, nodes[i][j][k].z) << i << " " << j << " " << k;
            }
}

// The 3D view on the main window: "Open data" of the example survey (its mesh applied in the mesh
// constructor) puts the model's bounds on the chart's axes and draws a new frame, whose axis box is
// where the chart's projection puts the model's corners; the mouse turns, moves and zooms the
// view; a colour-scale change of the model section draws again.
TEST_F(OpenPipelineTest, OpenDataShowsTheModelsAxisBoxInThe3DView) {
    auto w = makeWindow();
    w->resize(1200, 900);
    w->show();
    ASSERT_TRUE(test::waitForExposed(w.get()));
    auto* chart = w->findChild<Chart3D*>("Chart3");
    ASSERT_NE(chart, nullptr);
    EXPECT_EQ(chart, &w->View3DChart());
    EXPECT_EQ(chart->parentWidget()->objectName(), QStringLiteral("abcSplitPane10"));
    // Left column: plan pane above the 3D view; right column: the data and model sections.
    auto* left = chart->parentWidget()->parentWidget();
    EXPECT_EQ(left->objectName(), QStringLiteral("abcBiSplit3"));
    EXPECT_EQ(left->parentWidget()->objectName(), QStringLiteral("abcSplitPane3"));
    EXPECT_EQ(w->centralWidget()->objectName(), QStringLiteral("abcBiSplit2"));
    EXPECT_EQ(w->ModelSection2d().parentWidget()->parentWidget()->objectName(), QStringLiteral("abcSplitPane4"));
    EXPECT_TRUE(w->ModelSection2d().isVisible());
    EXPECT_TRUE(chart->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->paintCount() > 0; }, test::kHangLimitMs));
    ASSERT_TRUE(test::settlePostedEvents());
    EXPECT_TRUE(chart->glProblem().isEmpty()) << chart->glProblem().toStdString();

    // Frames the model drawing passed its entry test with.
    int frames = 0;
    w->View3DScene().setModePass(0, [&](SceneFrame&) { ++frames; });
    chart->SetRotation(30.0);
    chart->SetElevation(25.0);
    ASSERT_TRUE(test::settlePostedEvents());
    const int before = chart->paintCount();
    w->openDialog = [](int&) { return QStringList{QStringLiteral(QV_SOURCE_DIR "/examples/blocks3d.w3d")}; };
    w->SpeedButton2Click();
    ASSERT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(meshWindowShown_, 1) << "the mesh was applied in the mesh constructor";
    const auto& b = w->appState().view3d.ModelBounds;
    ASSERT_LT(b[0], b[1]);
    EXPECT_EQ(chart->BottomAxis.minimum, b[0]);
    EXPECT_EQ(chart->BottomAxis.maximum, b[1]);
    EXPECT_EQ(chart->DepthAxis.minimum, b[2]);
    EXPECT_EQ(chart->DepthAxis.maximum, b[3]);
    EXPECT_EQ(chart->LeftAxis.minimum, b[4]);
    EXPECT_EQ(chart->LeftAxis.maximum, b[5]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return chart->paintCount() > before; }, test::kHangLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > 0; }, test::kHangLimitMs));

    // The grabbed pane: the corners of the model's box lie on the drawn box (walls and edges), the
    // nearest one aside, which no wall reaches; outside the box the picture is empty.
    const QImage pane = chart->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(pane.size(), chart->size());
    const Chart3DLayout l = chart->layout();
    const SceneProjection s = MakeSceneProjection(l, chart->viewOptions());
    struct Corner {
        QPointF at;
        double depth;
    };
    std::vector<Corner> corners;
    for (double x : {l.left, l.right})
        for (double y : {l.top, l.bottom})
            for (double z : {0.0, l.depth}) {
                std::array<double, 3> win{};
                ASSERT_TRUE(ProjectPoint(s, float3d{x, -y, -z, 0.0, 0}, win));
                corners.push_back({QPointF(win[0], pane.height() - win[1]), win[2]});
            }
    std::sort(corners.begin(), corners.end(), [](const Corner& a, const Corner& c) { return a.depth < c.depth; });
    auto drawnNear = [&](QPointF p) {
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx) {
                const QPoint q(static_cast<int>(std::lround(p.x())) + dx, static_cast<int>(std::lround(p.y())) + dy);
                if (pane.rect().contains(q) && pane.pixelColor(q) != QColor(Qt::white)) return true;
            }
        return false;
    };
    for (std::size_t c = 1; c < corners.size(); ++c)
        EXPECT_TRUE(drawnNear(corners[c].at)) << c << " at " << corners[c].at.x() << ", " << corners[c].at.y();
    EXPECT_EQ(pane.pixelColor(3, 3), QColor(Qt::white));

    // By mouse: a left drag turns the box, a middle drag moves it, the wheel zooms; each gives a
    // new picture.
    QImage last = pane;
    auto newPicture = [&] {
        const int painted = chart->paintCount();
        if (!QTest::qWaitFor([&] { return chart->paintCount() > painted; }, test::kHangLimitMs)) return false;
        const QImage now = chart->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        const bool changed = now != last;
        last = now;
        return changed;
    };
    const QPoint middle(chart->width() / 2, chart->height() / 2);
    test::drag(*chart, Qt::LeftButton, middle, middle + QPoint(40, 0));
    EXPECT_DOUBLE_EQ(chart->Rotation(), 50.0);
    EXPECT_TRUE(newPicture());
    test::drag(*chart, Qt::MiddleButton, middle, middle + QPoint(-30, 20));
    EXPECT_EQ(chart->HorizOffset(), -30.0);
    EXPECT_EQ(chart->VertOffset(), 20.0);
    EXPECT_TRUE(newPicture());
    const int zoom = chart->Zoom();
    test::wheel(*chart, -120);
    EXPECT_EQ(chart->Zoom(), zoom - 2);
    EXPECT_TRUE(newPicture());

    // Edits and colour-scale changes of the model section draw the 3D view again.
    const int framesBefore = frames;
    w->ModelSection2d().barAction(TTModelSection2d::LogScale)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames > framesBefore; }, test::kHangLimitMs));
}

// Zoom, rotation, elevation, equal scale and the axis texts of the 3D view travel in the project.
TEST_F(OpenPipelineTest, The3DViewSettingsSurviveSaveAndOpen) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    Chart3D& chart = w->View3DChart();
    chart.SetZoom(77);
    chart.SetRotation(33.5);
    chart.SetElevation(-20.0);
    chart.SetEqualAxisScale(true);
    chart.BottomAxis.title = "East, m";
    chart.LeftAxis.labelsFont.size = 11;
    chart.DepthAxis.inverted = 1;
    w->saveDialog = [&](int&) { return home_.filePath("view.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click());

    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("view.w3d")}));
    const Chart3D& again = other->View3DChart();
    EXPECT_EQ(again.Zoom(), 77);
    EXPECT_EQ(again.Rotation(), 33.5);
    EXPECT_EQ(again.Elevation(), -20.0);
    EXPECT_TRUE(again.EqualAxisScale());
    EXPECT_EQ(again.BottomAxis.title, "East, m");
    EXPECT_EQ(again.LeftAxis.labelsFont.size, 11);
    EXPECT_TRUE(again.LeftAxis.inverted) << "depths still grow downwards";
    EXPECT_EQ(again.DepthAxis.inverted, 1);
    // The ranges are the reopened model's, whatever the texts kept.
    EXPECT_EQ(again.BottomAxis.minimum, other->appState().view3d.ModelBounds[0]);
    EXPECT_EQ(again.LeftAxis.maximum, other->appState().view3d.ModelBounds[5]);
}

// The display mode and its settings travel in the project, and the reopened window's 3D view draws
// the stored mode: the Cross-planes panels colour the picture, which the Isosurface mode without
// surfaces leaves without model colours.
TEST_F(OpenPipelineTest, TheDisplayModeStoredInTheProjectIsDrawnWhenItIsOpened) {
    auto w = makeWindow();
    ASSERT_TRUE(w->OpenDataFiles({QStringLiteral(QV_SOURCE_DIR "/examples/blocks3d.w3d")}));
    View3DState& view = w->appState().view3d;
    view.ViewMode = ViewModeCrossPlanes;
    view.CellSizeFactor = 0.75;
    view.IsoSmoothness = 3;
    view.IsoShown = {0, 1, 0};
    w->saveDialog = [&](int&) { return home_.filePath("mode.w3d"); };
    ASSERT_TRUE(w->SpeedButton3Click());

    auto other = makeWindow();
    ASSERT_TRUE(other->OpenDataFiles({home_.filePath("mode.w3d")}));
    View3DState& again = other->appState().view3d;
    EXPECT_EQ(again.ViewMode, ViewModeCrossPlanes);
    EXPECT_EQ(again.CellSizeFactor, 0.75);
    EXPECT_EQ(again.IsoSmoothness, 3);
    EXPECT_EQ(again.IsoShown, (std::array<std::uint8_t, 3>{0, 1, 0}));

    Chart3D& chart = other->View3DChart();
    chart.SetRotation(30.0);
    chart.SetElevation(25.0);
    auto colouredPixels = [&] {
        QString reason;
        const QImage image = chart.renderToImage(400, 300, &reason).convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(image.isNull()) << reason.toStdString();
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                n += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 40;
            }
        return n;
    };
    const int planes = colouredPixels();
    again.ViewMode = ViewModeIsosurface;
    again.IsoShown = {0, 0, 0};
    const int none = colouredPixels();
    EXPECT_GT(planes, 5000);
    EXPECT_GT(planes, 5 * none);

    // A drawing asked for after a model change brings the shown isosurfaces up to date.
    ModelState& model = other->appState().model;
    const double background = model.ParamModel[0][0][0][0];
    model.ParamModel[0][0][0][0] = background * 10.0;
    again.IsoShown = {1, 0, 0};
    again.IsoValues = {background * 2.0, 0.0, 0.0};
    other->Draw3DModel();
    EXPECT_FALSE(again.IsoSurfaces[0].empty());
}


// What the views show of the survey open, as the user reads it: the plan view mode, the plan
// chart on screen and the "Data" menu's check, and the cursor value under the model colour bar.
std::string shownViews(TripMainForm& w) {
    QMenu* data = w.findChild<QMenu*>("Data1");
    data->popup(QPoint(0, 0)); // the user opens the menu: its checks are refreshed
    data->hide();
    std::string checked;
    for (const char* name : {"N3DpseudosectionON1", "Pointmap1", "N3Dpseudosection1"})
        if (w.findChild<QAction*>(name)->isChecked()) checked += std::string(" ") + name;
    const TPseudoSection2d& plan = *w.PseudoSection(4);
    const std::string chart = !w.PseudoSection3dChart()->isHidden() ? "3D pseudo-section"
                              : plan.isHidden()                     ? "no plan"
                              : plan.data().FillContours            ? "contour map"
                              : plan.data().ColorByValue            ? "point map"
                                                                    : "?";
    ModelSectionData section = w.ModelSection2d().data();
    return "mode " + std::to_string(w.appState().project.PlanViewMode) + ", " + chart + ", checked" + checked +
           ", cursor " + section.CursorMarker(0, 100).text;
}

// Guards against the views keeping what the survey before set: the 3D pseudo-section a line survey
// opens with, and the cursor value under the model colour bar. A survey opened after another shows
// its views as a new window shows them; a plan view mode the user chose in the "Data" menu stays
// for the next survey, also after a line that opened in its own mode.
TEST_F(OpenPipelineTest, ASurveyOpenedAfterAnotherShowsItsViewsAsANewWindowDoes) {
    const QString line = writeFile(home_.filePath("line.w3d"), QByteArray::fromStdString(test::gridSurveyString(24, 1, 1.0, -1, 500)));
    const QString grid = writeFile(home_.filePath("grid.w3d"), QByteArray::fromStdString(test::gridSurveyString(8, 6, 2.0, -1, 50)));
    auto shownWindow = [&] {
        auto w = makeWindow();
        w->resize(1200, 900);
        w->show();
        EXPECT_TRUE(test::waitForExposed(w.get()));
        return w;
    };
    auto open = [&](TripMainForm& w, const QString& file) {
        prompts_.answers = {UserPrompts::Answer::No}; // the survey before is not saved
        EXPECT_TRUE(w.OpenDataFiles({file})) << prompts_.messages.join('|').toStdString();
    };
    auto w = shownWindow();
    open(*w, line);
    EXPECT_EQ(shownViews(*w), "mode 2, 3D pseudo-section, checked N3Dpseudosection1, cursor 500");
    open(*w, grid);
    auto fresh = shownWindow();
    open(*fresh, grid);
    EXPECT_EQ(shownViews(*fresh), "mode 0, contour map, checked N3DpseudosectionON1, cursor 50");
    EXPECT_EQ(shownViews(*w), shownViews(*fresh));

    // The user's choice of the point map stays; the line still opens in its own mode.
    w->findChild<QMenu*>("Data1")->popup(QPoint(0, 0));
    w->findChild<QAction*>("Pointmap1")->trigger();
    w->findChild<QMenu*>("Data1")->hide();
    EXPECT_EQ(shownViews(*w), "mode 1, point map, checked Pointmap1, cursor 50");
    open(*w, line);
    EXPECT_EQ(shownViews(*w), "mode 2, 3D pseudo-section, checked N3Dpseudosection1, cursor 500");
    open(*w, grid);
    EXPECT_EQ(shownViews(*w), "mode 1, point map, checked Pointmap1, cursor 50");
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

// A saved project chosen while the Open dialog shows another file type is opened as the project it
// is, plain or compressed, instead of being refused by that type's text reader.
TEST_F(OpenPipelineTest, ProjectChosenUnderAnotherFileTypeOpensAsTheProject) {
    auto source = makeWindow();
    ASSERT_TRUE(source->OpenDataFiles({writeFile(home_.filePath("grid.w3d"), gridSurveyText(6, 5, 2.0))}));
    const std::size_t electrodes = source->appState().survey.Electrodes.size();
    const QString plain = home_.filePath("plain.w3d");
    ASSERT_TRUE(SaveDataFile(SaveKind::Project, plain.toStdString(), source->appState(), source->meshConstructor()).saved);
    const QString zipped = home_.filePath("packed.ww3d");
    ASSERT_TRUE(SaveDataFile(SaveKind::Project, zipped.toStdString(), source->appState(), source->meshConstructor(), true)
                    .saved);
    struct Case {
        int type;
        QString file;
    };
    for (const Case& c : {Case{openfilter::Abem, plain}, Case{openfilter::Syscal, plain}, Case{openfilter::Agi, zipped},
                          Case{openfilter::Res3dinv, zipped}, Case{openfilter::Geosoft, plain}}) {
        const std::string name = std::to_string(c.type) + " " + c.file.toStdString();
        auto w = makeWindow();
        w->openDialog = [&c](int& filter) {
            filter = c.type;
            return QStringList{c.file};
        };
        prompts_.messages.clear();
        w->findChild<QAction*>("SpeedButton2")->trigger();
        EXPECT_TRUE(prompts_.messages.isEmpty()) << name << ": " << prompts_.messages.join('|').toStdString();
        EXPECT_TRUE(w->appState().form.ProjectLoaded) << name;
        EXPECT_EQ(w->appState().survey.Electrodes.size(), electrodes) << name;
        EXPECT_EQ(w->windowTitle(), "Quarvelin - [" + QFileInfo(c.file).fileName() + "]") << name;
        EXPECT_EQ(w->settings().FilterIndex, c.type) << name << ": the dialog keeps the type the user chose";
    }
}

} // namespace
} // namespace qv

