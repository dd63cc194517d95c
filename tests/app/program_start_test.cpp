// Guards the program start as a user meets it: quarvelin starts quarvelin64 from beside itself in a
// private work folder, a second start on the same display hands its file to the first, says so on
// its terminal and ends without a window or engine of its own, a start on another display runs a
// window of its own, the engine never outlives the program, even when the program is killed, and a
// start removes the work folders that killed runs left behind, but no live run's.
#include "app/app_state.h"
#include "core/project_file.h"
#include "tests/support/hang_limit.h"
#include "tests/support/process_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

using qv::test::logLines;
using qv::test::processGone;

// Waits for what the programs do (files they write), handling events meanwhile; the limit only
// turns a hang into a failure.
bool waitFor(const std::function<bool()>& condition) {
    return QTest::qWaitFor(condition, qv::test::kHangLimitMs);
}

/// An installed program in a fresh folder: quarvelin with the (fake) engine beside it, and a home
/// of its own for settings and runtime files.
class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        static int argc = 1;
        static char name[] = "app_program_tests";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
        ASSERT_TRUE(dir_.isValid());
        const QDir d(dir_.path());
        d.mkpath("bin");
        d.mkpath("config");
        d.mkpath("run");
        QFile::setPermissions(d.filePath("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(QFile::copy(QV_QUARVELIN, program()));
        ASSERT_TRUE(QFile::copy(QV_FAKE_ENGINE, d.filePath("bin/quarvelin64")));
        QFile::setPermissions(d.filePath("bin/quarvelin64"), QFile::ReadOwner | QFile::ExeOwner);
        env_ = QProcessEnvironment::systemEnvironment();
        env_.insert("XDG_CONFIG_HOME", d.filePath("config"));
        env_.insert("XDG_RUNTIME_DIR", d.filePath("run"));
        env_.insert("QV_FAKE_ENGINE_LOG", log());
        env_.insert("QV_FAKE_ENGINE", "ok");
    }
    void TearDown() override {
        for (QProcess* p : {&first_, &second_, &third_})
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
    }
    QString program() const { return QDir(dir_.path()).filePath("bin/quarvelin"); }
    QString log() const { return QDir(dir_.path()).filePath("engine.log"); }
    void start(QProcess& p, const QStringList& args = {}) {
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(dir_.path());
        // The second start's terminal is read back.
        p.setProcessChannelMode(&p == &second_ ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        p.start(program(), args);
        ASSERT_TRUE(p.waitForStarted(qv::test::kHangLimitMs));
    }
    /// A real (empty) project: a file the program refuses would stop it at its message box.
    static void writeEmptyProject(QFile& project) {
        qv::AppState empty;
        qv::SetStartState(empty);
        const std::vector<std::uint8_t> bytes =
            qv::projectBytes({empty.survey, empty.mesh, empty.model, empty.view3d, empty.project}, false);
        ASSERT_TRUE(project.open(QIODevice::WriteOnly));
        project.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
        project.close();
    }
    /// Starts a second program with a project file (named relative to its own folder) and checks
    /// that it ends at once and that the first program opened the file: it heads the recent files.
    void handOverProject(const QString& name) {
        QFile project(QDir(dir_.path()).filePath(name));
        writeEmptyProject(project);
        start(second_, {name});
        if (onSecondStarted) onSecondStarted();
        ASSERT_TRUE(second_.waitForFinished(qv::test::kHangLimitMs));
        EXPECT_EQ(second_.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second_.exitCode(), 0);
        const QString said = QString::fromLocal8Bit(second_.readAllStandardError());
        EXPECT_TRUE(said.contains(QFileInfo(project.fileName()).absoluteFilePath() + " was handed to its window"))
            << said.toStdString();
        const QString settingsFile = QDir(dir_.path()).filePath("config/quarvelin/quarvelin.in");
        EXPECT_TRUE(waitFor([&] {
            return QSettings(settingsFile, QSettings::IniFormat).value("FileOpen/1").toString() == project.fileName();
        }));
    }
    /// The engine the first start launched: its pid, after checking where it runs.
    qint64 engineOfFirstStart() {
        EXPECT_TRUE(waitFor([&] { return logLines(log()).size() == 1; })) << "the engine was not started";
        const QStringList fields = logLines(log()).value(0).split(' ');
        if (fields.size() != 2) return 0;
        // Its current folder is a private work folder in the user's runtime folder.
        const QFileInfo work(fields[1]);
        EXPECT_EQ(work.absolutePath(), QFileInfo(QDir(dir_.path()).filePath("run")).canonicalFilePath());
        EXPECT_EQ(QFile::permissions(work.filePath()) & 0x0077, QFile::Permissions());
        return fields[0].toLongLong();
    }

    QTemporaryDir dir_;
    QProcessEnvironment env_;
    QProcess first_, second_, third_;
    std::function<void()> onSecondStarted; // runs once the second start's process runs
};

TEST_F(ProgramStartTest, SecondStartHandsItsFileToTheFirstAndEnds) {
    start(first_);
    const qint64 engine = engineOfFirstStart();
    ASSERT_GT(engine, 0);
    handOverProject("survey.w3d");
    EXPECT_EQ(first_.state(), QProcess::Running);
    EXPECT_EQ(logLines(log()).size(), 1) << "the second start must not start an engine";
}

TEST_F(ProgramStartTest, FileOfASecondStartWaitsWhileTheFirstIsStillStarting) {
    // The engine answers only when the test lets it, after the second start runs, so the first
    // start is still probing it when the second knocks (or, should the second be slower still,
    // is done by then: the file must arrive either way).
    const QString go = QDir(dir_.path()).filePath("go");
    env_.insert("QV_FAKE_ENGINE", "slow");
    env_.insert("QV_FAKE_ENGINE_GO", go);
    start(first_);
    ASSERT_GT(engineOfFirstStart(), 0);
    onSecondStarted = [go] {
        QFile file(go);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    handOverProject("early.w3d");
}

// Two sessions of one user on one machine (here told apart by their Wayland displays, with both
// programs drawn through X): each start gets a window of its own and an engine of its own.
TEST_F(ProgramStartTest, StartOnAnotherDisplayRunsAWindowOfItsOwn) {
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("WAYLAND_DISPLAY", "qv-seat-a");
    start(first_);
    ASSERT_GT(engineOfFirstStart(), 0);
    env_.insert("WAYLAND_DISPLAY", "qv-seat-b");
    start(second_);
    EXPECT_TRUE(waitFor([&] { return logLines(log()).size() == 2 || second_.state() == QProcess::NotRunning; }));
    EXPECT_EQ(logLines(log()).size(), 2) << "the second start handed over instead of starting";
    EXPECT_EQ(second_.state(), QProcess::Running);
    EXPECT_EQ(first_.state(), QProcess::Running);
}

TEST_F(ProgramStartTest, EngineEndsWithTheProgramEvenWhenItIsKilled) {
    start(first_);
    const qint64 engine = engineOfFirstStart();
    ASSERT_GT(engine, 0);
    EXPECT_FALSE(processGone(engine, 0));
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(qv::test::kHangLimitMs));
    EXPECT_TRUE(processGone(engine));
}

// A killed run leaves its work folder behind; the next start removes it with all that the run kept
// beside it. It keeps the folder of a run alive on another display, a folder still being made (no run
// has its lock yet), and whatever a link leads to: a link named like a work folder, with copies of
// what the dead run kept beside its folder, to a copy of that folder outside the runtime folder, and
// a link inside the dead run's folder.
TEST_F(ProgramStartTest, StartRemovesTheWorkFoldersOfDeadRunsOnly) {
    const QDir d(dir_.path());
    const auto workFolderOfStart = [&](int n) {
        EXPECT_TRUE(waitFor([&] { return logLines(log()).size() == n; })) << "start " << n << " has no engine";
        return logLines(log()).value(n - 1).section(' ', 1);
    };
    env_.insert("QT_QPA_PLATFORM", "xcb");
    env_.insert("WAYLAND_DISPLAY", "qv-seat-b");
    start(second_);
    const QString live = workFolderOfStart(1);
    env_.insert("WAYLAND_DISPLAY", "qv-seat-a");
    start(first_);
    const QString dead = workFolderOfStart(2);
    ASSERT_FALSE(dead.isEmpty());
    ASSERT_NE(dead, live);
    first_.kill();
    ASSERT_TRUE(first_.waitForFinished(qv::test::kHangLimitMs));
    ASSERT_TRUE(QFileInfo(dead).isDir()) << "a killed run removed its folder";

    const QDir run(QFileInfo(dead).absolutePath());
    const QString deadName = QFileInfo(dead).fileName();
    const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    ASSERT_TRUE(QFile(QDir(dead).filePath("resp64.bin")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(d.mkpath("outside/copy") && d.mkpath("outside/kept"));
    const QStringList deadFiles = QDir(dead).entryList(QDir::Files | QDir::Hidden);
    for (const QString& name : deadFiles)
        ASSERT_TRUE(QFile::copy(QDir(dead).filePath(name), d.filePath("outside/copy/" + name)));
    ASSERT_TRUE(QFile::link(d.filePath("outside/copy"), run.filePath("quarvelin-linked")));
    for (const QString& beside : run.entryList({deadName + "?*"}, all))
        ASSERT_TRUE(QFile::copy(run.filePath(beside), run.filePath("quarvelin-linked" + beside.mid(deadName.size()))));
    ASSERT_TRUE(QFile(d.filePath("outside/kept/data")).open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(d.filePath("outside/kept"), QDir(dead).filePath("link")));
    ASSERT_TRUE(run.mkpath("quarvelin-making"));

    start(third_);
    workFolderOfStart(3);
    EXPECT_FALSE(QFileInfo::exists(dead)) << "the killed run's folder stayed";
    EXPECT_TRUE(run.entryList({deadName + "*"}, all).isEmpty()) << run.entryList({deadName + "*"}, all).join(' ').toStdString();
    EXPECT_TRUE(QFileInfo(live).isDir()) << "the live run's folder was removed";
    EXPECT_EQ(second_.state(), QProcess::Running);
    EXPECT_TRUE(QFileInfo(run.filePath("quarvelin-making")).isDir());
    EXPECT_TRUE(QFileInfo(run.filePath("quarvelin-linked")).isSymLink());
    EXPECT_EQ(QDir(d.filePath("outside/copy")).entryList(QDir::Files | QDir::Hidden), deadFiles);
    EXPECT_TRUE(QFileInfo::exists(d.filePath("outside/kept/data")));
}

/// The environment's folders of one start, below the test's folder (a name given as bytes; none:
/// the variable is not set), and the folder its work folder must be made in.
struct FoldersOfAStart {
    const char* name;
    std::vector<std::pair<const char*, std::optional<std::string>>> folders;
    std::string workParent; // below the test's folder, or absolute
};

void PrintTo(const FoldersOfAStart& folders, std::ostream* out) { *out << folders.name; }

class ProgramStartFolders : public ProgramStartTest, public ::testing::WithParamInterface<FoldersOfAStart> {
protected:
    // QTemporaryDir removes by Qt's names, which miss the folders named by bytes that are no text.
    void TearDown() override {
        ProgramStartTest::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ignored);
    }
    /// Starts `p` through a shell that sets the folders by their bytes (a process environment
    /// passes text only).
    void startWithFolders(QProcess& p, const QStringList& args = {}) {
        const std::string base = QFile::encodeName(dir_.path()).toStdString();
        QString script;
        for (const auto& [variable, folder] : GetParam().folders) {
            if (!folder) {
                script += QString("unset %1; ").arg(variable);
                continue;
            }
            std::filesystem::create_directories(base + *folder);
            ::chmod((base + *folder).c_str(), 0700);
            QString format;
            for (const unsigned char byte : base + *folder)
                format += std::isalnum(byte) || byte == '/' || byte == '_' || byte == '-' || byte == '.'
                              ? QString(QChar(byte))
                              : QString("\\%1").arg(static_cast<uint>(byte), 3, 8, QChar('0'));
            script += QString("export %1=\"$(printf '%2')\"; ").arg(variable, format);
        }
        p.setProcessEnvironment(env_);
        p.setWorkingDirectory(dir_.path());
        p.setProcessChannelMode(&p == &second_ ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
        p.start("/bin/sh", QStringList{"-c", script + "exec \"$0\" \"$@\"", program()} + args);
        ASSERT_TRUE(p.waitForStarted(qv::test::kHangLimitMs));
    }
    /// The names below the test's folder that hold U+FFFD: Qt's reading of a name that is no text.
    std::vector<std::string> namesakes() const {
        std::vector<std::string> found;
        std::error_code error;
        for (auto it = std::filesystem::recursive_directory_iterator(QFile::encodeName(dir_.path()).toStdString(), error);
             !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
            if (it->path().native().find("\xef\xbf\xbd") != std::string::npos) found.push_back(it->path().native());
        return found;
    }
};

// A folder of the environment whose name holds 0xFF was read as its U+FFFD namesake's, which Qt
// made where it could: the engine worked there, and a later start met the namesake of the runtime
// folder instead of the first start's and opened a second window (and engine) instead of handing
// its file over; with no namesake made, the work folder went into the current folder. Each start
// leaves such a folder out as one not given: the later start hands its file over and ends, no
// namesake appears, and the work folder is made where it is without the variable.
TEST_P(ProgramStartFolders, LaterStartHandsItsFileOverAndNoNamesakeIsMade) {
    QFile project(QDir(dir_.path()).filePath("survey.w3d"));
    writeEmptyProject(project);
    startWithFolders(first_);
    ASSERT_TRUE(waitFor([&] { return logLines(log()).size() == 1; })) << "the engine was not started";
    const QString work = logLines(log()).value(0).section(' ', 1);
    const std::string& parent = GetParam().workParent;
    const QString expected = parent.starts_with('/') ? QString::fromStdString(parent) : dir_.filePath(QString::fromStdString(parent));
    EXPECT_EQ(QFileInfo(work).absolutePath(), QFileInfo(expected).canonicalFilePath());

    startWithFolders(second_, {"survey.w3d"});
    ASSERT_TRUE(second_.waitForFinished(qv::test::kHangLimitMs)) << "the later start runs a window of its own";
    EXPECT_EQ(second_.exitCode(), 0);
    const QString said = QString::fromLocal8Bit(second_.readAllStandardError());
    EXPECT_TRUE(said.contains(project.fileName() + " was handed to its window")) << said.toStdString();
    EXPECT_EQ(logLines(log()).size(), 1) << "the later start started an engine";
    EXPECT_EQ(first_.state(), QProcess::Running);
    for (const std::string& name : namesakes()) ADD_FAILURE() << "a namesake was made: " << name;
}

INSTANTIATE_TEST_SUITE_P(
    NamedWith0xFF, ProgramStartFolders,
    ::testing::Values(
        FoldersOfAStart{"runtime", {{"XDG_RUNTIME_DIR", "/run\xff"}, {"TMPDIR", "/tmp"}}, "tmp"},
        FoldersOfAStart{"homeAndRuntimeUnderOne",
                        {{"HOME", "/\xff/home"},
                         {"XDG_RUNTIME_DIR", "/\xff/run"},
                         {"XDG_CONFIG_HOME", std::nullopt},
                         {"XDG_CACHE_HOME", std::nullopt},
                         {"TMPDIR", "/tmp"}},
                        "tmp"},
        FoldersOfAStart{"temporaryWithoutRuntime", {{"XDG_RUNTIME_DIR", std::nullopt}, {"TMPDIR", "/tmp\xff"}}, "/tmp"}),
    [](const ::testing::TestParamInfo<FoldersOfAStart>& info) { return std::string(info.param.name); });

} // namespace
