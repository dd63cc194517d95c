// Guards the main window's life cycle: settings read at start and written at close (defaults in a
// fresh folder), the save question whenever the project changed, the engine started and probed at
// start with its messages, no engine process or work folder left after the window is gone, a file
// handed over by a later start opened with all its modal windows after that start has gone, and a
// file of an ending several types share read by its content on every road that names no type.
#include "app/app_state.h"
#include "platform/file_names.h"
#include "app/open_filters.h"
#include "app/open_pipeline.h"
#include "app/single_instance.h"
#include "app/ui/file_menu_opens.h"
#include "app/ui/main_window.h"
#include "app/ui/main_window_start.h"
#include "app/ui/program_setup_form.h"
#include "common/no_value.h"
#include "core/project_file.h"
#include "enginelink/engine_process.h"
#include "import/abem_importer.h"
#include "import/syscal_importer.h"
#include "layout/ui/survey_lines_window.h"
#include "layout/ui/utm_zone_dialog.h"
#include "layout/utm.h"
#include "meshui/ui/mesh_constructor_window.h"
#include "tests/app/grid_survey_text.h"
#include "tests/app/gui_test_support.h"
#include "tests/app/ini_text.h"
#include "tests/app/job_read_back.h"
#include "tests/import/text_data_fixtures.h"
#include "tests/layout/layout_ui_test_support.h"
#include "tests/support/event_settle.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/modal_windows.h"
#include "tests/support/process_watch.h"

#include <QAction>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFileInfo>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProcess>
#include <QProgressDialog>
#include <QLabel>
#include <QListView>
#include <QStatusBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <tuple>

#include <sys/stat.h>

namespace {

using qv::TripMainForm;
using qv::UserPrompts;
using qv::test::FakePrompts;
using qv::test::FreshHome;
using qv::test::readIniText;

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override { qv::test::guiApp(); }

    std::unique_ptr<TripMainForm> makeWindow(const QString& commandLineFile = {}) {
        qv::TripMainFormOptions options;
        options.enginePath = QV_FAKE_ENGINE;
        options.prompts = &prompts_;
        options.commandLineFile = commandLineFile;
        options.network = &network_;
        return std::make_unique<TripMainForm>(options);
    }
    /// Makes `guard` the first start's and links it to `w` as the program links them; false when it
    /// is not the first.
    static bool linkGuard(qv::SingleInstance& guard, TripMainForm& w) {
        guard.setCheck([&w](const QString& file, qv::SingleInstance::Verdict verdict) {
            qv::CheckHandOverOf(w, file, std::move(verdict));
        });
        if (!guard.EnsureSingleInstance("")) return false;
        QObject::connect(&guard, &qv::SingleInstance::otherInstanceStarted, &w,
                         [&w](const QString& file) { qv::HandOverToMainWindow(w, file); });
        return true;
    }
    /// Takes the proposed survey lines or mesh where `w` shows their window, as a user does.
    static void acceptLinesOrMesh(TripMainForm& w) {
        QAbstractButton* button = nullptr;
        if (w.formsurv()->isVisible())
            button = w.formsurv()->SpeedButton4;
        else if (w.mshfrm()->isVisible())
            button = w.mshfrm()->findChild<QPushButton*>("Button1");
        if (button == nullptr) return;
        QTest::mouseMove(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    /// A copy of the real instrument file `name` (below ../shared/realdata) in the home's folder
    /// "field data", whose name has a space.
    QString fieldCopy(const char* name) {
        EXPECT_TRUE(QDir(home_.path()).mkpath("field data"));
        const QString copy = home_.filePath("field data/" + QFileInfo(name).fileName());
        EXPECT_TRUE(QFile::copy(QString(QV_REALDATA_DIR) + "/" + name, copy));
        return copy;
    }
    /// A shown window with the first start's guard, linked to it as the program links them (a later
    /// start finds it through the runtime folder and the display it shares with the test), and its
    /// user, who takes the proposed line and mesh when their windows show.
    struct FirstStart {
        std::unique_ptr<TripMainForm> window;
        std::unique_ptr<qv::SingleInstance> guard;
        std::unique_ptr<QTimer> user;
    };
    FirstStart firstStart() {
        FirstStart first{makeWindow(), std::make_unique<qv::SingleInstance>(home_.runtime(), qv::SingleInstance::DisplayName()),
                         std::make_unique<QTimer>()};
        TripMainForm& w = *first.window;
        w.show();
        EXPECT_TRUE(qv::test::waitForExposed(&w));
        EXPECT_TRUE(linkGuard(*first.guard, w));
        first.user->setInterval(10);
        QObject::connect(first.user.get(), &QTimer::timeout, [&w] { acceptLinesOrMesh(w); });
        first.user->start();
        return first;
    }
    /// Starts the real program again with `file`, as from a terminal, and waits for it to end: its
    /// exit status and what it says on its standard error.
    static std::pair<int, QString> laterStart(const QString& file) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        p.start(QV_QUARVELIN, {file});
        EXPECT_TRUE(p.waitForStarted(qv::test::kHangLimitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, qv::test::kHangLimitMs));
        return std::make_pair(p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError()));
    }
    template <class T> static T* child(TripMainForm& w, const char* name) {
        T* found = w.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    FreshHome home_;
    FakePrompts prompts_;
    qv::test::CountingNetwork network_;
};

TEST_F(MainWindowTest, OpensWithCaptionAndCloses) {
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    EXPECT_EQ(window->windowTitle(), QString("Quarvelin"));
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
}

TEST_F(MainWindowTest, FreshStartWritesDefaultSettingsAtClose) {
    auto window = makeWindow();
    EXPECT_EQ(window->settingsPath(), home_.settingsFile());
    EXPECT_TRUE(child<QAction>(*window, "Showprogress1")->isChecked());
    EXPECT_TRUE(child<QAction>(*window, "Colorscaleauto1")->isChecked());
    ASSERT_TRUE(window->close());

    const auto ini = readIniText(home_.settingsFile());
    const QMap<QString, QString> common{{"server", ""},         {"apikey", ""},        {"FilterIndex", "1"},
                                        {"Showprogress", "1"}, {"Colorscaleauto", "1"}, {"mapserver", ""}};
    const QMap<QString, QString> paths{{"voxler", ""}, {"surfer", ""}, {"surferfolder", ""}, {"exportwindowspath", ""}};
    EXPECT_EQ(ini.value("common"), common);
    EXPECT_EQ(ini.value("path"), paths);
    EXPECT_EQ(QFile::permissions(home_.settingsFile()) & 0x0077, QFile::Permissions());
}

TEST_F(MainWindowTest, SettingsOfTheFileReachTheMenusAndGoBackAtClose) {
    QDir().mkpath(QFileInfo(home_.settingsFile()).absolutePath());
    qv::test::writeText(home_.settingsFile(),
                        "[common]\nFilterIndex=3\nShowprogress=0\nColorscaleauto=1\napikey=old\n[path]\nsurfer=/s\n");
    auto window = makeWindow();
    EXPECT_EQ(window->settings().FilterIndex, 3);
    EXPECT_FALSE(child<QAction>(*window, "Showprogress1")->isChecked());

    prompts_.textAnswer = "new-key";
    child<QAction>(*window, "Bingmapsapikey1")->trigger();
    EXPECT_EQ(prompts_.lastTextValue, "old");
    EXPECT_TRUE(prompts_.lastTextSecret);
    prompts_.textAnswer.reset(); // cancelled: the key stays
    child<QAction>(*window, "Bingmapsapikey1")->trigger();
    EXPECT_EQ(window->settings().MapServiceKey, "new-key");

    child<QAction>(*window, "Colorscaleauto1")->trigger();
    ASSERT_TRUE(window->close());
    const auto ini = readIniText(home_.settingsFile());
    EXPECT_EQ(ini["common"]["FilterIndex"], "3");
    EXPECT_EQ(ini["common"]["Showprogress"], "0");
    EXPECT_EQ(ini["common"]["Colorscaleauto"], "0");
    EXPECT_EQ(ini["common"]["apikey"], "new-key");
    EXPECT_EQ(ini["path"]["surfer"], "/s");
}

TEST_F(MainWindowTest, ClosingAsksToSaveWheneverTheProjectChanged) {
    struct Case {
        const char* name;
        bool forwardDone, changed, savedAfter;
        std::deque<UserPrompts::Answer> answers;
        bool asked, closed;
    };
    using A = UserPrompts::Answer;
    const Case cases[] = {
        {"unchanged", false, false, false, {}, false, true},
        {"changed, cancel", false, true, false, {A::Cancel}, true, false},
        {"changed, no", false, true, false, {A::No}, true, true},
        // A forward run is a change until it is saved; once saved it asks nothing more.
        {"forward run, cancel", true, true, false, {A::Cancel}, true, false},
        {"forward run, no", true, true, false, {A::No}, true, true},
        {"forward run, then saved", true, true, true, {}, false, true},
        // Nothing could be saved: the window stays rather than losing the project.
        {"changed, yes without a save", false, true, false, {A::Yes}, true, false},
        {"changed, then saved", false, true, true, {}, false, true},
    };
    for (const Case& c : cases) {
        FreshHome home;
        prompts_ = FakePrompts{};
        prompts_.answers = c.answers;
        auto window = makeWindow();
        window->show();
        window->appState().project.ForwardDone = c.forwardDone;
        if (c.changed) window->MarkProjectChanged();
        if (c.savedAfter) window->MarkProjectSaved();
        EXPECT_EQ(window->close(), c.closed) << c.name;
        EXPECT_EQ(window->isVisible(), !c.closed) << c.name;
        EXPECT_EQ(prompts_.questions, c.asked ? QStringList{"Save changes to project?"} : QStringList{}) << c.name;
        // A refused close writes nothing.
        EXPECT_EQ(QFile::exists(home.settingsFile()), c.closed) << c.name;
        window->state() = qv::MainFormState{};
        window->close();
    }
}

TEST_F(MainWindowTest, EngineStartedAndProbedInTheWorkFolderAndGoneWithTheWindow) {
    auto window = makeWindow();
    ASSERT_NE(window->engine(), nullptr);
    EXPECT_EQ(window->engineAvx(), 1);
    EXPECT_TRUE(window->engine()->IsEngineRunning());
    const qint64 pid = window->engine()->processId();
    const QString work = window->workFolderPath();
    EXPECT_EQ(QFileInfo(work).absolutePath(), home_.runtime());
    const QStringList lines = qv::test::logLines(home_.engineLog());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QString("%1 %2").arg(pid).arg(QFileInfo(work).canonicalFilePath()));

    window->appState().survey.EngineNeedsFullInput = 0; // as after a job
    child<QAction>(*window, "Restartlibrary1")->trigger();
    EXPECT_EQ(window->appState().survey.EngineNeedsFullInput, 1) << "a new engine needs the whole mesh";
    const qint64 restarted = window->engine()->processId();
    EXPECT_NE(restarted, pid);
    EXPECT_TRUE(qv::test::processGone(pid));

    ASSERT_TRUE(window->close());
    window.reset();
    EXPECT_TRUE(qv::test::processGone(restarted));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(prompts_.messages.isEmpty());
}

TEST_F(MainWindowTest, RealEngineIsStartedProbedAndQuitsWithTheWindow) {
#ifndef QV_REAL_ENGINE
    GTEST_SKIP() << "quarvelin64 is not built";
#else
    qv::TripMainFormOptions options;
    options.enginePath = QV_REAL_ENGINE;
    options.prompts = &prompts_;
    auto window = std::make_unique<TripMainForm>(options);
    ASSERT_NE(window->engine(), nullptr);
    EXPECT_EQ(window->engineAvx(), 1);
    ASSERT_TRUE(window->engine()->IsEngineRunning());
    const qint64 pid = window->engine()->processId();
    const QString work = window->workFolderPath();
    ASSERT_TRUE(window->close());
    // Whether the engine leaves through the quit file within the grace time depends on the
    // machine's load; that it takes the quit file is the engine's own test (and the link's, with
    // the fake). Here: closing the program ends its engine and removes the work folder.
    window.reset();
    EXPECT_TRUE(qv::test::processGone(pid));
    EXPECT_FALSE(QFileInfo::exists(work));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
#endif
}

TEST_F(MainWindowTest, EngineProblemsAtStartAreReported) {
    struct Case {
        const char* mode;
        bool missing;
        QStringList messages;
    };
    const Case cases[] = {
        {"ok", true, {"quarvelin64 not found"}},
        {"crash-in-test", false, {"Use another library for processors without AVX2 support"}},
        {"silent-exit", false, {"Check your antivirus settings there are some problems with library run"}},
        {"no-avx", false, {}},
    };
    for (const Case& c : cases) {
        qputenv("QV_FAKE_ENGINE", c.mode);
        prompts_ = FakePrompts{};
        qv::TripMainFormOptions options;
        options.enginePath = c.missing ? home_.filePath("quarvelin64") : QString(QV_FAKE_ENGINE);
        options.prompts = &prompts_;
        TripMainForm window(options);
        EXPECT_EQ(prompts_.messages, c.messages) << c.mode;
    }
}

TEST_F(MainWindowTest, CommandLineProjectIsOpenedAndListedOnceTheWindowRuns) {
    const QString project = home_.touch("survey.w3d");
    auto window = makeWindow(project);
    QMenu* recent = child<QMenu>(*window, "Recent1");
    EXPECT_TRUE(recent->actions().isEmpty()) << "opened only once the window runs";
    ASSERT_TRUE(qv::test::settlePostedEvents());
    ASSERT_EQ(recent->actions().size(), 1);
    EXPECT_EQ(recent->actions()[0]->text(), project);

    // A file that does not open is not listed.
    auto other = makeWindow(home_.touch("notes.txt"));
    ASSERT_TRUE(qv::test::settlePostedEvents());
    EXPECT_EQ(window->FileMenuOpens1().files().Entries().first(), project);
}

TEST_F(MainWindowTest, LaterStartRestoresTheWindowAndOpensItsFile) {
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    window->showMinimized();
    ASSERT_TRUE(qv::test::settlePostedEvents());
    const QString project = home_.touch("later.ww3d");
    window->OnOtherInstanceStarted(project);
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->FileMenuOpens1().files().Entries().first(), project);
    window->close();
}

// A later start hands its file to this window; like every open it first offers the unsaved work
// for saving, and "Cancel" keeps the work and opens nothing.
TEST_F(MainWindowTest, LaterStartAsksBeforeReplacingUnsavedWork) {
    qv::AppState empty;
    qv::SetStartState(empty);
    const std::vector<std::uint8_t> bytes =
        qv::projectBytes({empty.survey, empty.mesh, empty.model, empty.view3d, empty.project}, false);
    const QString project = home_.filePath("later.w3d");
    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    file.close();

    auto window = makeWindow();
    window->MarkProjectChanged();
    prompts_.answers = {qv::UserPrompts::Answer::Cancel};
    window->OnOtherInstanceStarted(project);
    EXPECT_EQ(prompts_.questions, QStringList{"Save changes to project?"});
    EXPECT_FALSE(window->state().ProjectLoaded);
    EXPECT_TRUE(window->state().ProjectChanged);
    EXPECT_EQ(window->windowTitle(), QString("Quarvelin"));

    prompts_.answers = {qv::UserPrompts::Answer::No};
    window->OnOtherInstanceStarted(project);
    EXPECT_EQ(prompts_.questions.size(), 2);
    EXPECT_TRUE(window->state().ProjectLoaded);
    EXPECT_FALSE(window->state().ProjectChanged);
    EXPECT_EQ(window->windowTitle(), QString("Quarvelin - [later.w3d]"));

    // "2D mode" is a setting the project keeps: switching it is a change to save.
    child<QAction>(*window, "N2Dmode1")->trigger();
    EXPECT_TRUE(window->appState().project.TwoDMode);
    EXPECT_TRUE(window->state().ProjectChanged);
}

// Later starts that name junk, one after another: each refusal used to open a modal box of its
// own, to be clicked away one by one, seven for seven. One box says them all while it is on
// screen (the first ones named, the rest counted with the last), the status bar the latest; once
// the user has closed it, the next refusals start a box of their own.
TEST_F(MainWindowTest, RefusedHandOversInARowShareOneBox) {
    // Real message boxes.
    qv::TripMainFormOptions options;
    options.enginePath = QV_FAKE_ENGINE;
    options.network = &network_;
    auto window = std::make_unique<TripMainForm>(options);
    window->resize(1400, 1000);
    window->show();
    ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    QStringList junk;
    for (int k = 1; k <= 9; ++k) {
        if (k % 2 == 0) {
            junk << home_.filePath(QString("gone %1.w3d").arg(k));
            continue;
        }
        junk << home_.filePath(QString("words %1.w3d").arg(k));
        QFile file(junk.back());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no data in here\n");
    }
    const auto refusal = [&](int k) {
        return junk[k] + " was refused: " +
               (k % 2 == 1 ? QString("there is no such file")
                           : "The file " + QFileInfo(junk[k]).fileName() + " holds fewer than two usable data records.");
    };
    // The user reads each box that shows and closes it with its OK button.
    QStringList boxes;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(top);
            if (box == nullptr || !box->isVisible()) continue;
            boxes << box->text();
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            ASSERT_NE(ok, nullptr);
            QTest::mouseMove(ok);
            QTest::mouseClick(ok, Qt::LeftButton);
        }
    });
    user.start();
    const auto noBox = [] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(top) && top->isVisible()) return false;
        return true;
    };

    // Seven in a row, as fast as later starts hand them over.
    for (int k = 0; k < 7; ++k) window->OnOtherInstanceStarted(junk[k]);
    // The box says them; the status bar names no survey, since none is open.
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), "");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty() && noBox(); }, qv::test::kHangLimitMs));
    ASSERT_EQ(boxes.size(), 1) << boxes.join("\n----\n").toStdString();
    QStringList listed;
    for (int k = 0; k < 5; ++k) listed << refusal(k);
    listed << "2 more were refused, the last: " + refusal(6);
    EXPECT_EQ(boxes[0], listed.join("\n\n"));

    // Two more after the box was closed: a box of their own, both in it.
    boxes.clear();
    window->OnOtherInstanceStarted(junk[7]);
    window->OnOtherInstanceStarted(junk[8]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.isEmpty() && noBox(); }, qv::test::kHangLimitMs));
    EXPECT_EQ(boxes, QStringList{refusal(7) + "\n\n" + refusal(8)});
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), "");
    user.stop();
    window->close();
}

/// The readings of a survey as the window holds them: the electrodes, then each reading's resistance.
std::vector<double> surveyReadings(const qv::SurveyState& survey) {
    std::vector<double> out{static_cast<double>(survey.Electrodes.size())};
    for (const qv::source& s : survey.Sources)
        for (const qv::datrec& d : s.data) out.push_back(d.obsRes);
    return out;
}

// Guards against a later start's file being read by the first file type of its ending and refused
// while the later start said it was handed over: an ABEM export ending ".txt", Syscal's ending too,
// opens as "Open data" opens it with the ABEM type, and a ".txt" that no type reads is refused to
// the later start, naming the types tried, with a failing status, and in the window.
TEST_F(MainWindowTest, LaterStartHandsOverAFileOfASharedEndingByItsContent) {
    if (!std::filesystem::exists(QV_REALDATA_DIR)) GTEST_SKIP() << "../shared/realdata is absent";
    const QString abem = fieldCopy("abem_ls_txt/Test1.txt");
    FirstStart first = firstStart();
    auto& window = first.window;

    const auto [code, said] = laterStart(abem);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains(abem + " was handed to its window")) << said.toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Quarvelin - [Test1.txt]"; }, qv::test::kHangLimitMs))
        << window->windowTitle().toStdString() << " " << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(window->appState().survey.ProjectTexts[6], qv::AbemInstrumentName);
    const std::vector<double> handedOver = surveyReadings(window->appState().survey);

    // "Open data" with the ABEM type reads the same survey.
    prompts_.messages.clear();
    prompts_.answers = {UserPrompts::Answer::No};
    window->openDialog = [&](int& filterIndex) {
        filterIndex = qv::openfilter::Abem;
        return QStringList{abem};
    };
    child<QAction>(*window, "SpeedButton2")->trigger();
    EXPECT_EQ(window->appState().survey.ProjectTexts[6], qv::AbemInstrumentName);
    EXPECT_EQ(surveyReadings(window->appState().survey), handedOver);
    EXPECT_EQ(qv::ReadingCount(window->appState().survey), 1860u);

    // A ".txt" that no type reads: the later start hears why, and the window says it too.
    const QString notes = home_.filePath("field data/notes.txt");
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("field book\nline 1 done\n");
    }
    prompts_.messages.clear();
    const auto [refusedCode, refusedSaid] = laterStart(notes);
    EXPECT_EQ(refusedCode, 1);
    EXPECT_TRUE(refusedSaid.contains("its window refused " + notes +
                                     ": Cannot open notes.txt: it was tried as each file type of its ending, and "
                                     "none takes it. "))
        << refusedSaid.toStdString();
    // The type chosen last in "Open data" was tried first.
    EXPECT_TRUE(refusedSaid.contains("none takes it. ABEM text file: ")) << refusedSaid.toStdString();
    EXPECT_TRUE(refusedSaid.contains(". Syscal text file: ")) << refusedSaid.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts_.messages.isEmpty(); }, qv::test::kHangLimitMs));
    EXPECT_TRUE(prompts_.messages.value(0).startsWith(notes + " was refused: Cannot open notes.txt: "))
        << prompts_.messages.join('|').toStdString();
    EXPECT_EQ(surveyReadings(window->appState().survey), handedOver);
    EXPECT_EQ(window->windowTitle(), "Quarvelin - [Test1.txt]");
    first.user->stop();
    window->MarkProjectSaved();
    window->close();
}

// Guards against the roads that choose a file's reader by its ending taking the first type of that
// ending: the command line, "Open data" under "Quarvelin files" (which takes none of these endings)
// and a recent file each open a file of a shared ending by its content, as "Open data" opens it with
// its own type; a file no type reads is refused by each of them, naming the types tried.
TEST_F(MainWindowTest, RoadsThatChooseByTheEndingReadAFileByItsContent) {
    if (!std::filesystem::exists(QV_REALDATA_DIR)) GTEST_SKIP() << "../shared/realdata is absent";
    using A = UserPrompts::Answer;
    const struct {
        QString source;
        int type;
        const char* instrument;
        std::deque<A> answers; ///< the questions its reader puts
    } files[] = {
        {QString(QV_REALDATA_DIR) + "/abem_ls_txt/Test1.txt", qv::openfilter::Abem, qv::AbemInstrumentName, {}},
        {QString(QV_REALDATA_DIR) + "/syscal/syscalpro_txt_data_nor.txt", qv::openfilter::Syscal,
         qv::SyscalInstrumentName, {}},
        // No real Skala or Res3dinv file is at hand: the readers' own fixtures. One Skala reading has a
        // negative apparent resistivity; the Res3dinv file asks for the sign of its phases, then
        // about its one negative reading.
        {QString(QV_SOURCE_DIR) + "/tests/import/fixtures/skala_survey.csv", qv::openfilter::Skala, "", {A::No}},
        {QString(QV_SOURCE_DIR) + "/tests/import/fixtures/res3dinv_general.dat", qv::openfilter::Res3dinv, "",
         {A::Yes, A::No}},
    };
    enum class Road { CommandLine, OpenUnderQuarvelinFiles, Recent };
    const std::pair<Road, const char*> roads[] = {
        {Road::CommandLine, "command line"}, {Road::OpenUnderQuarvelinFiles, "Open data"}, {Road::Recent, "Recent"}};
    ASSERT_TRUE(QDir(home_.path()).mkpath("field data"));
    const auto opened = [](TripMainForm& w) {
        return std::make_tuple(w.windowTitle(), std::string(w.appState().survey.ProjectTexts[6]),
                               surveyReadings(w.appState().survey));
    };
    // Opens `file` on `road` in a new window, the user taking the proposed lines and mesh.
    const auto openOn = [&](Road road, const QString& file, int type, const std::deque<A>& answers) {
        prompts_ = FakePrompts{};
        prompts_.answers = answers;
        auto w = makeWindow(road == Road::CommandLine ? file : QString());
        // The command line's file opens as soon as the window's event loop runs.
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] { acceptLinesOrMesh(*w); });
        user.start();
        w->show();
        EXPECT_TRUE(qv::test::waitForExposed(w.get()));
        switch (road) {
        case Road::CommandLine:
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->windowTitle() != "Quarvelin" || !prompts_.messages.isEmpty(); },
                                        qv::test::kHangLimitMs));
            break;
        case Road::OpenUnderQuarvelinFiles:
            w->openDialog = [&](int& filterIndex) {
                filterIndex = type;
                return QStringList{file};
            };
            child<QAction>(*w, "SpeedButton2")->trigger();
            break;
        case Road::Recent: {
            w->FileMenuOpens1().AddFile(file);
            QAction* item = nullptr;
            for (QAction* a : child<QMenu>(*w, "Recent1")->actions())
                if (a->text() == file) item = a;
            EXPECT_NE(item, nullptr) << "the file is listed under Recent";
            if (item) item->trigger();
            break;
        }
        }
        user.stop();
        EXPECT_TRUE(prompts_.answers.empty()) << "every question was put";
        return w;
    };
    for (const auto& f : files) {
        const QString file = home_.filePath("field data/" + QFileInfo(f.source).fileName());
        QFile::remove(file);
        ASSERT_TRUE(QFile::copy(f.source, file));
        SCOPED_TRACE(file.toStdString());
        auto own = openOn(Road::OpenUnderQuarvelinFiles, file, f.type, f.answers);
        const auto expected = opened(*own);
        ASSERT_EQ(std::get<0>(expected), "Quarvelin - [" + QFileInfo(file).fileName() + "]")
            << prompts_.messages.join('|').toStdString();
        EXPECT_EQ(std::get<1>(expected), f.instrument);
        own->MarkProjectSaved();
        own->close();
        own.reset();
        for (const auto& [road, name] : roads) {
            SCOPED_TRACE(name);
            auto w = openOn(road, file, qv::openfilter::Quarvelin, f.answers);
            EXPECT_TRUE(opened(*w) == expected) << w->windowTitle().toStdString() << " "
                                                << prompts_.messages.join('|').toStdString();
            w->MarkProjectSaved();
            w->close();
        }
    }

    // A ".dat" no type reads, on each road: one message naming the three types tried.
    const QString grid = home_.filePath("field data/grid.dat");
    {
        QFile out(grid);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("x y z\n1 2 3\n");
    }
    for (const auto& [road, name] : roads) {
        SCOPED_TRACE(name);
        auto w = openOn(road, grid, qv::openfilter::Quarvelin, {});
        ASSERT_EQ(prompts_.messages.size(), 1);
        const QString& said = prompts_.messages[0];
        EXPECT_TRUE(said.contains("Cannot open grid.dat: it was tried as each file type of its ending, and none takes it."))
            << said.toStdString();
        for (const char* type : {"\nSorvanta and Res2dinv files: ", "\nGeosoft file: ", "\nRes3dinv file: "})
            EXPECT_TRUE(said.contains(type)) << said.toStdString();
        EXPECT_EQ(w->windowTitle(), "Quarvelin");
        w->close();
    }
}

// A later start hands its file over and ends while the file's open still shows its modal windows:
// "Line settings" and the mesh constructor for a data file, the save question over unsaved work.
// Its connection closes and goes meanwhile; the user works the windows to their end, and the window
// must open the file and live on (opening inside the connection's own signal used to return into the
// deleted connection and crash, losing the work).
TEST_F(MainWindowTest, FileHandedOverOpensThroughItsModalWindowsAfterTheLaterStartHasGone) {
    qv::AppState empty;
    qv::SetStartState(empty);
    const std::vector<std::uint8_t> bytes =
        qv::projectBytes({empty.survey, empty.mesh, empty.model, empty.view3d, empty.project}, false);
    const QString project = home_.filePath("later.w3d");
    QFile projectFile(project);
    ASSERT_TRUE(projectFile.open(QIODevice::WriteOnly));
    projectFile.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    projectFile.close();
    const QString survey = home_.filePath("grid.w3d");
    qv::test::writeText(survey, QByteArray::fromStdString(qv::test::gridSurveyString(6, 5, 2.0)));

    struct Case {
        const char* name;
        QString file;
        bool unsaved;
        QStringList worked; // the modal windows the user answers, in order
        std::size_t electrodes;
    };
    const Case cases[] = {
        {"data file", survey, false, {"Line settings", "Mesh constructor"}, 30},
        {"project over unsaved work", project, true, {"Save changes to project?"}, 0},
    };
    const QString display = "x11:handover";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Real message boxes: the save question must be a modal window of its own.
        qv::TripMainFormOptions options;
        options.enginePath = QV_FAKE_ENGINE;
        options.network = &network_;
        auto window = std::make_unique<TripMainForm>(options);
        window->show();
        ASSERT_TRUE(qv::test::waitForExposed(window.get()));
        if (c.unsaved) window->MarkProjectChanged();
        // The open shows its progress window at its first step, as it does on a slow machine
        // (the test failed under load when it appeared): the user waits through it.
        auto* progress = window->findChild<QProgressDialog*>("openProgress");
        ASSERT_NE(progress, nullptr);
        progress->setMinimumDuration(0);

        // The first start's guard, linked to the window as the program links them.
        QTemporaryDir guardFolder;
        qv::SingleInstance guard(guardFolder.path(), display);
        ASSERT_TRUE(guard.EnsureSingleInstance(""));
        QObject::connect(&guard, &qv::SingleInstance::otherInstanceStarted, window.get(),
                         [&](const QString& file) { qv::HandOverToMainWindow(*window, file); });

        // The user answers each modal window only once the later start has ended and the first
        // start has let its connection go.
        std::atomic<bool> laterEnded = false;
        const auto connectionGone = [&] { return laterEnded && guard.findChildren<QLocalSocket*>().isEmpty(); };
        QStringList worked;
        QTimer user;
        user.setInterval(10);
        QObject::connect(&user, &QTimer::timeout, [&] {
            // An open slowed by a loaded machine shows its progress window first: waited through.
            QWidget* modal = qv::test::ModalWindowToAnswer();
            if (modal == nullptr || !connectionGone()) return;
            QAbstractButton* button = nullptr;
            if (modal == window->formsurv()) {
                worked << "Line settings";
                button = window->formsurv()->SpeedButton4;
            } else if (modal == window->mshfrm()) {
                worked << "Mesh constructor";
                button = window->mshfrm()->findChild<QPushButton*>("Button1");
            } else if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                worked << box->text();
                button = box->button(QMessageBox::No);
            }
            ASSERT_NE(button, nullptr) << modal->windowTitle().toStdString();
            QTest::mouseMove(button);
            QTest::mouseClick(button, Qt::LeftButton);
        });
        user.start();

        bool laterRuns = true;
        bool handedOver = false;
        std::thread later([&] {
            qv::SingleInstance second(guardFolder.path(), display);
            laterRuns = second.EnsureSingleInstance(c.file);
            handedOver = second.HandedOver();
            laterEnded = true;
        });
        const auto joinLater = qScopeGuard([&] { later.join(); });
        const QString title = "Quarvelin - [" + QFileInfo(c.file).fileName() + "]";
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == title; }, qv::test::kHangLimitMs))
            << window->windowTitle().toStdString();
        EXPECT_TRUE(QTest::qWaitFor(connectionGone, qv::test::kHangLimitMs));
        user.stop();
        EXPECT_FALSE(laterRuns);
        EXPECT_TRUE(handedOver);
        EXPECT_EQ(worked, c.worked);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->appState().survey.Electrodes.size(), c.electrodes);
        EXPECT_EQ(window->FileMenuOpens1().files().Entries().value(0), c.file);
    }
}

// A later start of the real program hands its file to this window: a Syscal export from a folder
// whose name has a space opens as "Open data" opens it (the same questions, readings and caption),
// and a file the window cannot open is refused, in the window and by the later start's exit status,
// the survey on screen kept.
TEST_F(MainWindowTest, LaterStartOfTheProgramHandsOverADataFileOrHearsItRefused) {
    if (!std::filesystem::exists(QV_REALDATA_DIR)) GTEST_SKIP() << "../shared/realdata is absent";
    const QString csv = fieldCopy("syscal/ip-2d_syscal.csv");
    FirstStart first = firstStart();
    auto& window = first.window;
    const auto [code, said] = laterStart(csv);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(said.contains(csv + " was handed to its window")) << said.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().contains("ip-2d_syscal.csv"); }, qv::test::kHangLimitMs))
        << window->windowTitle().toStdString();
    const QString title = window->windowTitle();
    const std::size_t electrodes = window->appState().survey.Electrodes.size();
    const std::size_t sources = window->appState().survey.Sources.size();
    const QStringList questions = prompts_.questions;
    const QStringList messages = prompts_.messages;
    EXPECT_GT(electrodes, 0u);

    // "Open data" of `file` as of the type `filter`, answering No to a question to save.
    const auto openData = [&](int filter, const QString& file) {
        prompts_.questions.clear();
        prompts_.messages.clear();
        prompts_.answers = {UserPrompts::Answer::No};
        window->openDialog = [filter, file](int& filterIndex) {
            filterIndex = filter;
            return QStringList{file};
        };
        child<QAction>(*window, "SpeedButton2")->trigger();
    };
    // "Open data" with the file's type, over the survey the hand-over loaded (not saved).
    openData(qv::openfilter::Syscal, csv);
    EXPECT_EQ(prompts_.questions.value(0).toStdString(), "Save changes to project?");
    EXPECT_EQ(prompts_.questions.mid(1).join('|').toStdString(), questions.join('|').toStdString());
    EXPECT_EQ(prompts_.messages.join('|').toStdString(), messages.join('|').toStdString());
    EXPECT_EQ(window->windowTitle().toStdString(), title.toStdString());
    EXPECT_EQ(window->appState().survey.Electrodes.size(), electrodes);
    EXPECT_EQ(window->appState().survey.Sources.size(), sources);

    // What would hold the window in its open (a named pipe nobody writes to) or read without end
    // (a link to /dev/zero, a sparse file of a gigabyte) is refused by its status, never opened.
    const QString pipe = home_.filePath("field data/pipe.w3d");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString zero = home_.filePath("field data/zero.w3d");
    ASSERT_TRUE(QFile::link("/dev/zero", zero));
    const QString huge = home_.touch("field data/huge.w3d");
    std::filesystem::resize_file(huge.toStdString(), std::uintmax_t(1) << 30);
    ASSERT_TRUE(QDir(home_.path()).mkpath("field data/folder.w3d"));
    const QString words = home_.touch("field data/words.w3d");
    {
        QFile file(words);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("no data in here\n");
    }
    const QString garbage = home_.filePath("field data/garbage.w3d");
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        for (int k = 0; k < 4096; ++k) file.putChar(static_cast<char>((k * 131 + 7) % 256));
    }
    // Within the size bound, but of more readings than a survey holds.
    const QString dense = home_.filePath("field data/dense.w3d");
    {
        QFile file(dense);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(qv::denseReadingsText(qv::MaxSurveyReadings + 1)));
    }
    // Each hole, given by depths, also holds two electrodes at or above the surface.
    const QString collars = home_.filePath("field data/two collars.csv");
    {
        QFile file(collars);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("xA(m),zA(m),xB(m),zB(m),xM(m),zM(m),xN(m),zN(m),Rho (Ohm.m),VMN (mV),IAB (mA)\r\n"
                   "0,0.5,0,-1,10,0.5,10,-1,50,1.5,100\r\n"
                   "0,0,0,-2,10,0,10,-2,50,1.4,100\r\n");
    }
    const char* tooMany = "Cannot open file dense.w3d: it holds 1000001 readings, and a survey holds at most 1000000, "
                          "the most an inversion can take.";
    const struct {
        const char* name;
        QString file;
        const char* reason; ///< null: only that it was refused is checked
    } refused[] = {
        {"of no type the program opens", home_.touch("field data/report.pdf"), nullptr},
        {"missing", home_.filePath("field data/gone.csv"), "there is no such file"},
        {"a named pipe", pipe, "it is a named pipe, not a file"},
        {"a link to /dev/zero", zero, "it is a device, not a file"},
        {"a folder", home_.filePath("field data/folder.w3d"), "it is a folder, not a file"},
        {"a gigabyte", huge, "it holds 1024 MB, more than the 512 MB such a file can hold"},
        // Read as the open will read it, before the later start hears back.
        {"empty", home_.touch("field data/empty.w3d"), "The file empty.w3d holds fewer than two usable data records."},
        {"no data", words,
         "The file words.w3d holds fewer than two usable data records."},
        {"garbage", garbage, "The file garbage.w3d holds fewer than two usable data records."},
        {"a million and one readings", dense, tooMany},
        // Converted by the Syscal reader, then read on as the open will read it.
        {"converted, but its electrodes cannot be placed", collars, nullptr},
    };
    // The survey the hand-over loaded is unsaved, and still no refused file asks to save it.
    ASSERT_TRUE(window->state().ProjectChanged);
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        prompts_.messages.clear();
        prompts_.questions.clear();
        const auto [code, said] = laterStart(c.file);
        EXPECT_EQ(code, 1);
        EXPECT_TRUE(said.contains("its window refused " + c.file + ": ")) << said.toStdString();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts_.messages.isEmpty(); }, qv::test::kHangLimitMs));
        EXPECT_TRUE(prompts_.messages.value(0).startsWith(c.file + " was refused: "))
            << prompts_.messages.join('|').toStdString();
        if (c.reason) {
            EXPECT_TRUE(said.contains(c.file + ": " + c.reason)) << said.toStdString();
            EXPECT_EQ(prompts_.messages.value(0), c.file + " was refused: " + c.reason);
        }
        EXPECT_EQ(prompts_.questions, QStringList());
        EXPECT_EQ(window->windowTitle().toStdString(), title.toStdString());
        EXPECT_EQ(window->appState().survey.Electrodes.size(), electrodes);
    }
    // "Open data" refuses the named pipe the same way, before the unsaved survey is offered for
    // saving.
    openData(qv::openfilter::Quarvelin, pipe);
    EXPECT_EQ(prompts_.questions, QStringList());
    EXPECT_EQ(prompts_.messages, QStringList{"Cannot open pipe.w3d: it is a named pipe, not a file."});
    EXPECT_EQ(window->appState().survey.Electrodes.size(), electrodes);
    // "Open data" of the file of too many readings says what the later start heard, after the
    // unsaved survey was offered for saving, and keeps that survey.
    openData(qv::openfilter::Quarvelin, dense);
    EXPECT_EQ(prompts_.questions, QStringList{"Save changes to project?"});
    EXPECT_EQ(prompts_.messages, QStringList{tooMany});
    EXPECT_EQ(window->windowTitle().toStdString(), title.toStdString());
    EXPECT_EQ(window->appState().survey.Electrodes.size(), electrodes);
    window->MarkProjectSaved();
    window->close();
}

// A survey named "A_\xff.w3d" beside a file that is no survey named "A_\xef\xbf\xbd.w3d", the first's
// name as Qt spells it: a later start of the real program, the Recent menu and "Open file" open the
// survey. The later start's name reached the window as the namesake's, which was read and refused;
// the Recent menu kept the namesake's name; Qt's file dialog shows both files as one.
TEST_F(MainWindowTest, NameThatIsNoUtf8OpensItsOwnFileNotItsNamesake) {
    const std::string folder = QFile::encodeName(home_.path()).toStdString();
    const std::string good = folder + "/A_\xff.w3d", namesake = folder + "/A_\xef\xbf\xbd.w3d";
    const auto removeBoth = qScopeGuard([&] {
        for (const std::string& file : {good, namesake}) std::filesystem::remove(file);
    });
    const QByteArray survey = qv::test::gridSurveyText(6, 6, 1.0);
    const auto rows = static_cast<std::size_t>(survey.count('\n') - 1);
    std::ofstream(good, std::ios::binary) << survey.toStdString();
    std::ofstream(namesake, std::ios::binary) << "no survey in here\n";
    const QString name = qv::fileNameFromNative(good);
    const auto opened = [&](TripMainForm& w) {
        return QTest::qWaitFor([&] { return qv::ReadingCount(w.appState().survey) == rows; }, qv::test::kHangLimitMs);
    };
    // The user takes the proposed line and mesh when their windows show.
    const auto userOf = [](TripMainForm& w) {
        auto* user = new QTimer(&w);
        user->setInterval(10);
        QObject::connect(user, &QTimer::timeout, &w, [&w] { acceptLinesOrMesh(w); });
        user->start();
    };
    const auto shownWindow = [&] {
        auto w = makeWindow();
        w->show();
        EXPECT_TRUE(qv::test::waitForExposed(w.get()));
        userOf(*w);
        return w;
    };
    // Clicks `item` of the menu bar or an open menu, the pointer moved there first; a submenu's
    // item is gone into with the keys (a menu takes the mouse's rest there only after several
    // moves, and a click may close it again). A menu it opens is shown before this returns. A Recent
    // item is gone once clicked: the menu is built again after the open.
    const auto click = [](QWidget* in, QAction* item) {
        auto* bar = qobject_cast<QMenuBar*>(in);
        auto* menu = qobject_cast<QMenu*>(in);
        QMenu* opens = item->menu();
        const QPoint at = bar ? bar->actionGeometry(item).center() : menu->actionGeometry(item).center();
        QTest::mouseMove(in, at);
        if (bar || !opens) {
            QTest::mouseClick(in, Qt::LeftButton, {}, at);
        } else {
            for (int k = 0; k < menu->actions().size() && menu->activeAction() != item; ++k)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Right);
        }
        if (opens) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return opens->isVisible(); }, qv::test::kHangLimitMs));
            EXPECT_TRUE(qv::test::waitForExposed(opens)) << opens->title().toStdString();
        }
    };
    {
        SCOPED_TRACE("a later start");
        auto window = shownWindow();
        qv::SingleInstance guard(home_.runtime(), qv::SingleInstance::DisplayName());
        ASSERT_TRUE(linkGuard(guard, *window));
        // Started from a shell with the name's bytes, relative to its current folder (QProcess passes
        // its arguments as text).
        QProcess later;
        later.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        later.setWorkingDirectory(home_.path());
        later.start("/bin/sh", {"-c", "exec \"$0\" \"$(printf 'A_\\377.w3d')\"", QV_QUARVELIN});
        ASSERT_TRUE(later.waitForStarted(qv::test::kHangLimitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, qv::test::kHangLimitMs));
        EXPECT_EQ(later.exitCode(), 0);
        const QByteArray said = later.readAllStandardError();
        EXPECT_TRUE(said.contains(QByteArray::fromStdString(good) + " was handed to its window")) << said.toStdString();
        EXPECT_TRUE(opened(*window)) << prompts_.messages.join('|').toStdString();
        EXPECT_EQ(window->windowTitle(), QString("Quarvelin - [A_\uFFFD.w3d]"));
        EXPECT_EQ(qv::nativeFileName(window->FileMenuOpens1().files().Entries().value(0)), good);
        window->MarkProjectSaved();
    }
    {
        SCOPED_TRACE("the Recent menu of the next window");
        auto window = shownWindow();
        QMenu* recent = child<QMenu>(*window, "Recent1");
        QAction* item = recent->findChild<QAction*>("FileOpen1");
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->text(), home_.path() + "/A_\\xFF.w3d");
        QMenu* file = child<QMenu>(*window, "File1");
        click(window->menuBar(), file->menuAction());
        click(file, recent->menuAction());
        click(recent, item);
        EXPECT_TRUE(opened(*window)) << prompts_.messages.join('|').toStdString();
        window->MarkProjectSaved();
    }
    {
        SCOPED_TRACE("Open file");
        auto window = shownWindow();
        // The user picks the one row the dialog shows for both files, then the survey when asked
        // which of them (after cancelling once).
        QTimer dialogUser;
        dialogUser.setInterval(10);
        QObject::connect(&dialogUser, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || dialog->objectName() != "OpenDialog1" || !dialog->isVisible()) return;
            if (QFileInfo(dialog->directory().absolutePath()) != QFileInfo(home_.path())) dialog->setDirectory(home_.path());
            auto* list = dialog->findChild<QListView*>("listView");
            auto* files = dialog->findChild<QFileSystemModel*>();
            if (!list || !files) return;
            const QModelIndex row = files->index(home_.path() + "/A_\uFFFD.w3d");
            if (!row.isValid() || list->visualRect(row).isEmpty()) return;
            dialogUser.stop();
            qv::test::clickOn(list->viewport(), list->visualRect(row).center());
            QAbstractButton* open = dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            qv::test::clickOn(open, open->rect().center());
        });
        const QString shown = qv::shownFileName(name);
        for (const bool cancel : {true, false}) {
            prompts_.questions.clear();
            prompts_.choose = [&](const QStringList& items) -> std::optional<int> {
                if (cancel) return std::nullopt;
                return static_cast<int>(items.indexOf(shown));
            };
            dialogUser.start();
            QMenu* file = child<QMenu>(*window, "File1");
            click(window->menuBar(), file->menuAction());
            click(file, child<QAction>(*window, "Openfile1"));
            EXPECT_TRUE(QTest::qWaitFor([&] { return !prompts_.questions.isEmpty(); }, qv::test::kHangLimitMs));
            EXPECT_EQ(prompts_.questions.value(0), "Open data");
            EXPECT_EQ(prompts_.lastChoiceLabel,
                      "2 files are shown as A_\uFFFD.w3d: their names differ in bytes that are no text. Which one?");
            QStringList items = prompts_.lastChoiceItems;
            items.sort();
            EXPECT_EQ(items, (QStringList{shown, home_.path() + "/A_\uFFFD.w3d"}));
            if (cancel) {
                EXPECT_EQ(qv::ReadingCount(window->appState().survey), 0u);
            }
        }
        EXPECT_TRUE(opened(*window)) << prompts_.messages.join('|').toStdString();
        window->MarkProjectSaved();
    }
}

// Guards against a survey handed over after a 2D line inheriting the line's cell grouping: the 3D
// example then showed "800 params" in Program setup and sent them to the engine where a new window
// has 3200, and the status bar went on naming the line. The count in Program setup and the job are
// a new window's, and the status bar names the example with the readings its file holds.
TEST_F(MainWindowTest, TheExampleHandedOverAfterA2DLineCountsTheParametersOfANewWindow) {
    const std::string real = std::string(QV_REALDATA_DIR) + "/syscal/ip-2d_syscal.csv";
    if (!std::filesystem::exists(real)) GTEST_SKIP() << "../shared/realdata is absent";
    const QString csv = home_.filePath("ip-2d_syscal.csv");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(real), csv));
    const QString source = QV_SOURCE_DIR "/examples/blocks3d.w3d";
    const QString example = home_.filePath("blocks3d.w3d");
    ASSERT_TRUE(QFile::copy(source, example));

    auto window = makeWindow();
    window->resize(1400, 1000);
    window->show();
    ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    qv::SingleInstance guard(home_.runtime(), qv::SingleInstance::DisplayName());
    ASSERT_TRUE(linkGuard(guard, *window));
    // The user takes the proposed line and mesh in whichever window shows them.
    std::unique_ptr<TripMainForm> fresh;
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] {
        acceptLinesOrMesh(*window);
        if (fresh) acceptLinesOrMesh(*fresh);
    });
    user.start();
    const auto handOver = [&](const QString& file) {
        QProcess later;
        later.start(QV_QUARVELIN, {file});
        EXPECT_TRUE(later.waitForStarted(qv::test::kHangLimitMs));
        EXPECT_TRUE(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, qv::test::kHangLimitMs));
        const QString name = QFileInfo(file).fileName();
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle().contains(name); }, qv::test::kHangLimitMs))
            << window->windowTitle().toStdString();
    };
    handOver(csv);
    ASSERT_TRUE(window->appState().form.CellGrouping) << "the line opens grouped";
    ASSERT_TRUE(window->statusBar()->currentMessage().startsWith("ip-2d_syscal.csv: "));
    // The line is not saved; the example's grouping offer, if any, is declined as in the new window.
    prompts_.answers = {UserPrompts::Answer::No};
    handOver(example);
    qv::AppState& handed = window->appState();
    EXPECT_FALSE(handed.project.TwoDMode);

    // The example's readings: the lines of 16 columns under its header.
    std::size_t readings = 0;
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        file.readLine();
        while (!file.atEnd())
            if (QString::fromLatin1(file.readLine()).split(' ', Qt::SkipEmptyParts).size() == 16) ++readings;
    }
    EXPECT_EQ(window->statusBar()->currentMessage().toStdString(),
              "blocks3d.w3d: " + std::to_string(readings) + " readings loaded");

    prompts_.messages.clear();
    fresh = makeWindow();
    fresh->resize(1400, 1000);
    fresh->show();
    ASSERT_TRUE(qv::test::waitForExposed(fresh.get()));
    ASSERT_TRUE(fresh->OpenDataFiles({source}));
    EXPECT_TRUE(prompts_.messages.isEmpty()) << prompts_.messages.join('|').toStdString();
    // What Program setup counts (the memory the machine has free moves between the readings).
    const auto setupCount = [](TripMainForm& w) {
        QString shown;
        QTimer setup;
        setup.setInterval(10);
        QObject::connect(&setup, &QTimer::timeout, [&] {
            if (!w.setupForm().isVisible()) return;
            setup.stop();
            shown = w.StatusPanel(7)->text();
            QPushButton* cancel = w.setupForm().abcPicBtn2;
            QTest::mouseMove(cancel);
            QTest::mouseClick(cancel, Qt::LeftButton);
        });
        setup.start();
        w.findChild<QAction*>("SpeedButton4")->trigger();
        EXPECT_FALSE(w.setupForm().isVisible());
        return shown.section(" params", 0, 0).toStdString();
    };
    const std::string count = setupCount(*fresh);
    EXPECT_TRUE(QString::fromStdString(count).startsWith(QString::number(readings) + " records,  ")) << count;
    EXPECT_EQ(setupCount(*window), count);
    EXPECT_EQ(handed.form.CellGrouping, fresh->appState().form.CellGrouping);
    EXPECT_TRUE(qv::test::InversionJobBytes(handed) == qv::test::InversionJobBytes(fresh->appState()))
        << "the job differs from a new window's";
}

// A later start of the real program hands over a large survey (a real file followed by line ends
// up to 64 MiB, which took the reader many seconds): the window reads it without holding up, so
// another start is answered meanwhile, the later start waits for the verdict, ends with status 0
// and the file opens.
TEST_F(MainWindowTest, LaterStartWithALargeFileHearsTheVerdictWhileTheWindowAnswers) {
    const QString big = home_.filePath("big survey.w3d");
    {
        QFile example(QStringLiteral(QV_SOURCE_DIR "/examples/blocks3d.w3d"));
        ASSERT_TRUE(example.open(QIODevice::ReadOnly));
        QFile file(big);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(example.readAll());
        const QByteArray lineEnds(1 << 20, '\n');
        while (file.size() < (qint64(64) << 20)) file.write(lineEnds.left(std::min<qint64>(lineEnds.size(), (qint64(64) << 20) - file.size())));
    }
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    qv::SingleInstance guard(home_.runtime(), qv::SingleInstance::DisplayName());
    bool checking = false, verdictGiven = false;
    guard.setCheck([&](const QString& file, qv::SingleInstance::Verdict verdict) {
        checking = true;
        qv::CheckHandOverOf(*window, file, [&, verdict](const QString& refusal) {
            verdictGiven = true;
            verdict(refusal);
        });
    });
    ASSERT_TRUE(guard.EnsureSingleInstance(""));
    QObject::connect(&guard, &qv::SingleInstance::otherInstanceStarted, window.get(),
                     [&](const QString& file) { qv::HandOverToMainWindow(*window, file); });
    // The user takes the proposed line and mesh when their windows show.
    QTimer user;
    user.setInterval(10);
    QObject::connect(&user, &QTimer::timeout, [&] { acceptLinesOrMesh(*window); });
    user.start();

    QProcess later;
    later.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    later.start(QV_QUARVELIN, {big});
    ASSERT_TRUE(later.waitForStarted(qv::test::kHangLimitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return checking; }, qv::test::kHangLimitMs));
    // Another start while the file is read: answered before the verdict on the file.
    std::atomic<bool> pinged = false;
    bool pingHandedOver = false;
    std::thread ping([&] {
        qv::SingleInstance second(home_.runtime(), qv::SingleInstance::DisplayName());
        second.EnsureSingleInstance("");
        pingHandedOver = second.HandedOver();
        pinged = true;
    });
    const auto joinPing = qScopeGuard([&] { ping.join(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return pinged.load(); }, qv::test::kHangLimitMs));
    EXPECT_TRUE(pingHandedOver);
    EXPECT_FALSE(verdictGiven) << "the window answered only once it had read the file";

    ASSERT_TRUE(QTest::qWaitFor([&] { return later.state() == QProcess::NotRunning; }, qv::test::kHangLimitMs));
    const QString said = QString::fromLocal8Bit(later.readAllStandardError());
    EXPECT_EQ(later.exitCode(), 0) << said.toStdString();
    EXPECT_TRUE(said.contains(big + " was handed to its window")) << said.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->windowTitle() == "Quarvelin - [big survey.w3d]"; },
                                qv::test::kHangLimitMs))
        << window->windowTitle().toStdString();
    EXPECT_GT(window->appState().survey.Electrodes.size(), 0u);
    user.stop();
    window->MarkProjectSaved();
    window->close();
}

TEST_F(MainWindowTest, AltAloneLeavesTheMenuBarAlone) {
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(qv::test::waitForExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Alt, Qt::AltModifier);
    ASSERT_TRUE(qv::test::settlePostedEvents());
    EXPECT_EQ(window->menuBar()->activeAction(), nullptr);
    window->close();
}

TEST_F(MainWindowTest, MissingManualIsReported) {
    auto window = makeWindow();
    child<QAction>(*window, "Context1")->trigger();
    EXPECT_EQ(prompts_.messages, QStringList{"File not found - Quarvelin_eng.pdf"});
}

} // namespace

namespace {

// "Bing topography" of the mesh constructor reaches the map service through the main window: with
// the settings' empty defaults nothing is asked (no zone, no request) and a message says what is
// missing; with an address and a key the zone is confirmed in "UTM zone" (a country chosen there
// becomes the project's zone) and every XY node's elevation, asked of a fake server on this
// computer, becomes a topography point.
TEST_F(MainWindowTest, BingTopographyAsksTheZoneThenTheMapServer) {
    qv::test::FakeHttpServer server([](const qv::test::FakeHttpServer::Request& r) {
        // Every point's elevation is its latitude in hundredths of a degree.
        QByteArray xml = "<Response><ElevationData><Elevations>";
        const QList<QByteArray> parts = r.query("points").split(',');
        for (int k = 0; k + 1 < parts.size(); k += 2) xml += "<int>" + QByteArray::number(std::round(parts[k].toDouble() * 100)) + "</int>";
        return qv::test::FakeHttpServer::typed(200, "application/xml", xml + "</Elevations></ElevationData></Response>");
    });
    ASSERT_TRUE(server.listening());
    auto window = makeWindow();
    qv::MeshState& mesh = window->appState().mesh;
    mesh.XYGrid.assign(3, qv::arofcomplexM(3));
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) mesh.XYGrid[i][j] = {300000.0 + 1000.0 * i, 5000000.0 + 1000.0 * j};
    mesh.TopoPoints = {{1, 2, 3, 0, 0}};
    qv::Tmshfrm* mshfrm = window->mshfrm();
    QStringList messages;
    mshfrm->showMessage = [&messages](const QString& m) { messages << m; };
    QAction* bing = mshfrm->findChild<QMenu*>("PopupMenu4")->findChild<QAction*>("Bingtopography1");
    ASSERT_NE(bing, nullptr);

    bing->trigger();
    EXPECT_EQ(network_.count, 0);
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("Bing maps api_key")) << messages[0].toStdString();
    EXPECT_EQ(mesh.TopoPoints.size(), 1u);

    window->settings().MapServerAddress = server.base();
    window->settings().MapServiceKey = "key_1";
    EXPECT_EQ(window->appState().project.UtmZone, 30);
    bool zoneAsked = false;
    qv::test::whenModal<qv::Tutmfrm>([&zoneAsked](qv::Tutmfrm& utm) {
        zoneAsked = true;
        EXPECT_EQ(utm.SpinEdit1->value(), 30);
        const int canada = utm.ComboBox1->findText("Canada");
        utm.ComboBox1->setCurrentIndex(canada);
        emit utm.ComboBox1->activated(canada);
        utm.accept();
    });
    bing->trigger();
    EXPECT_TRUE(zoneAsked);
    EXPECT_EQ(window->appState().project.UtmZone, 18);
    EXPECT_EQ(messages.size(), 1) << messages.join('|').toStdString();
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].query("key"), "key_1");
    ASSERT_EQ(mesh.TopoPoints.size(), 9u);
    for (std::size_t k = 0; k < 9; ++k) {
        const qv::complex node = mesh.XYGrid[k / 3][k % 3];
        const qv::complex ll = qv::UTMToLatLon(18, node.im, node.re);
        EXPECT_EQ(mesh.TopoPoints[k].x, node.re);
        EXPECT_EQ(mesh.TopoPoints[k].y, node.im);
        EXPECT_EQ(mesh.TopoPoints[k].z, -std::round(ll.re * 100)) << k;
    }
    EXPECT_EQ(network_.count, 1);

    // "Geography info" of the project information: the place of the electrodes' centre in the
    // project's zone (the fake server knows only elevations, so the text is the coordinates and
    // the elevation); remote electrodes do not count.
    for (auto [x, y, remote] : {std::tuple{300000.0, 5000000.0, qv::RemoteOrdinary},
                                std::tuple{302000.0, 5002000.0, qv::RemoteOrdinary}, std::tuple{0.0, 0.0, 1}}) {
        qv::elec e;
        e.x = x;
        e.y = y;
        e.remote = remote;
        window->appState().survey.Electrodes.push_back(e);
    }
    const qv::complex centre = qv::UTMToLatLon(18, 5001000.0, 301000.0);
    const QString place = window->SurveyGeographyText();
    EXPECT_TRUE(place.startsWith(" Lat/Lon: " + QString::number(centre.re, 'f', 2))) << place.toStdString();
    EXPECT_TRUE(place.endsWith(" Elev: " + QString::number(std::round(centre.re * 100)))) << place.toStdString();
}

} // namespace
