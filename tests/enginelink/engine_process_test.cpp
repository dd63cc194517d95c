// Guards the engine's process control: it runs in the private work folder, the processor probe
// reads the right report without hanging, only our own child is stopped, restarted or killed, no
// engine process is left behind after quitting, even a hung one, and the work folder leaves nothing
// behind and survives the sweep of a later start.
#include "enginelink/engine_process.h"
#include "enginelink/work_folder.h"
#include "tests/support/hang_limit.h"
#include "tests/support/process_watch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <string>

#include <memory>

namespace {

using qv::EngineProcess;
using qv::WorkFolder;
using qv::test::processGone;

void ensureCoreApp() {
    static int argc = 1;
    static char name[] = "enginelink_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

class EngineProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApp();
        ASSERT_TRUE(root_.isValid());
        work_ = std::make_unique<WorkFolder>(root_.path());
        ASSERT_TRUE(work_->isValid());
        log_ = root_.filePath("engine.log");
        qputenv("QV_FAKE_ENGINE_LOG", log_.toUtf8());
        quitLog_ = root_.filePath("quit.log");
        qputenv("QV_FAKE_ENGINE_QUIT_LOG", quitLog_.toUtf8());
        setMode("ok");
    }
    void TearDown() override {
        qunsetenv("QV_FAKE_ENGINE");
        qunsetenv("QV_FAKE_ENGINE_LOG");
        qunsetenv("QV_FAKE_ENGINE_QUIT_LOG");
    }
    static void setMode(const char* mode) { qputenv("QV_FAKE_ENGINE", mode); }
    std::unique_ptr<EngineProcess> makeEngine() {
        return std::make_unique<EngineProcess>(QString(QV_FAKE_ENGINE), work_->path());
    }
    /// Lines "<pid> <folder>" written by the fake engines started so far.
    QStringList logLines() const { return qv::test::logLines(log_); }

    QTemporaryDir root_;
    std::unique_ptr<WorkFolder> work_;
    QString log_;
    QString quitLog_; // "<pid>" of every fake that left through the quit file
};

TEST_F(EngineProcessTest, StartsInWorkFolderProbesAndQuitsThroughQuitFile) {
    auto engine = makeEngine();
    ASSERT_TRUE(engine->StartEngine()) << engine->errorText().toStdString();
    EXPECT_EQ(engine->ProbeEngineAvx(), 1);
    EXPECT_TRUE(engine->IsEngineRunning());
    const qint64 pid = engine->processId();
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QString("%1 %2").arg(pid).arg(QFileInfo(work_->path()).canonicalFilePath()));

    // Given all the time it needs, the engine leaves through the quit file by itself (the fake
    // notes that), not through termination.
    engine->QuitEngine(qv::test::kHangLimitMs);
    EXPECT_EQ(qv::test::logLines(quitLog_), QStringList{QString::number(pid)});
    EXPECT_FALSE(engine->IsEngineRunning());
    EXPECT_TRUE(processGone(pid));
    EXPECT_FALSE(QFile::exists(work_->filePath("term.bin")));
}

TEST_F(EngineProcessTest, ProbeResultForEveryKindOfStart) {
    struct Case {
        const char* mode;
        int avx;
        bool runningAfterProbe;
    };
    const Case cases[] = {
        {"ok", 1, true},
        {"no-avx", 2, true},
        {"crash-in-test", 0, false}, // ended after "[[status]AVX"
        {"silent-exit", -1, false},
        {"silent-hang", -1, true}, // no report before the time-out
    };
    for (const Case& c : cases) {
        setMode(c.mode);
        auto engine = makeEngine();
        ASSERT_TRUE(engine->StartEngine()) << c.mode;
        const qint64 pid = engine->processId();
        ASSERT_GT(pid, 0);
        // Only the hanging engine meets the time-out, whatever its length: it never answers. The
        // others answer or end, and are given all the time a loaded machine may need.
        const int timeoutMs = std::string(c.mode) == "silent-hang" ? 500 : qv::test::kHangLimitMs;
        EXPECT_EQ(engine->ProbeEngineAvx(timeoutMs), c.avx) << c.mode;
        EXPECT_EQ(engine->IsEngineRunning(), c.runningAfterProbe) << c.mode;
        engine->QuitEngine(200);
        EXPECT_TRUE(processGone(pid)) << c.mode;
    }
}

TEST_F(EngineProcessTest, EngineIgnoringQuitFileAndTerminationIsKilled) {
    setMode("deaf");
    auto engine = makeEngine();
    ASSERT_TRUE(engine->StartEngine());
    ASSERT_EQ(engine->ProbeEngineAvx(), 1);
    const qint64 pid = engine->processId();
    engine->QuitEngine(200);
    EXPECT_FALSE(engine->IsEngineRunning());
    EXPECT_TRUE(processGone(pid));
    // A new engine must not find a quit file that the old one never took.
    EXPECT_FALSE(QFile::exists(work_->filePath("term.bin")));
}

TEST_F(EngineProcessTest, StartReplacesOurEngineAndRemovesStaleExchangeFiles) {
    auto engine = makeEngine();
    ASSERT_TRUE(engine->StartEngine());
    ASSERT_EQ(engine->ProbeEngineAvx(), 1);
    const qint64 first = engine->processId();

    for (const char* name : {"calc64.bin", "term.bin"}) {
        QFile stale(work_->filePath(name));
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(engine->StartEngine());
    EXPECT_TRUE(processGone(first));
    EXPECT_NE(engine->processId(), first);
    EXPECT_FALSE(QFile::exists(work_->filePath("calc64.bin")));
    EXPECT_EQ(engine->ProbeEngineAvx(), 1);
    EXPECT_TRUE(engine->IsEngineRunning());
    EXPECT_EQ(logLines().size(), 2);
}

TEST_F(EngineProcessTest, RestartKillsOurEngineAndStartsAnother) {
    for (const char* mode : {"ok", "deaf"}) {
        setMode(mode);
        auto engine = makeEngine();
        ASSERT_TRUE(engine->StartEngine());
        ASSERT_EQ(engine->ProbeEngineAvx(), 1);
        const qint64 first = engine->processId();
        engine->RestartEngine();
        EXPECT_TRUE(processGone(first)) << mode;
        EXPECT_TRUE(engine->IsEngineRunning()) << mode;
        EXPECT_NE(engine->processId(), first) << mode;
        // Killing worked, so no stop request is left for the new engine.
        EXPECT_FALSE(QFile::exists(work_->filePath("stop.tmp"))) << mode;
        engine->QuitEngine(200);
    }
}

TEST_F(EngineProcessTest, DestroyingTheLinkEndsTheEngine) {
    qint64 pid = 0;
    {
        auto engine = makeEngine();
        ASSERT_TRUE(engine->StartEngine());
        ASSERT_EQ(engine->ProbeEngineAvx(), 1);
        pid = engine->processId();
    }
    EXPECT_TRUE(processGone(pid));
}

TEST_F(EngineProcessTest, MissingEngineFileFailsToStartAndReportsNoProcessor) {
    EngineProcess engine(root_.filePath("quarvelin64"), work_->path());
    EXPECT_FALSE(engine.EngineFileExists());
    EXPECT_FALSE(engine.StartEngine());
    EXPECT_FALSE(engine.errorText().isEmpty());
    EXPECT_EQ(engine.ProbeEngineAvx(), -1);
    EXPECT_FALSE(engine.IsEngineRunning());
}

TEST(WorkFolder, PrivateFolderUnderRuntimeDirElseTempRemovedAtEnd) {
    ensureCoreApp();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    struct Case {
        QByteArray runtimeDir;
        QString expectedParent;
    };
    const Case cases[] = {
        {runtime.path().toUtf8(), runtime.path()},
        {"", QDir::tempPath()},
        {runtime.filePath("missing").toUtf8(), QDir::tempPath()},
    };
    for (const Case& c : cases) {
        qputenv("XDG_RUNTIME_DIR", c.runtimeDir);
        QString path;
        {
            WorkFolder folder;
            ASSERT_TRUE(folder.isValid()) << folder.errorString().toStdString();
            path = folder.path();
            EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(c.expectedParent).absoluteFilePath()) << c.runtimeDir.data();
            EXPECT_EQ(QFile::permissions(path) & 0x7777,
                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser |
                          QFile::ExeUser);
            QFile inside(folder.filePath("resp64.bin"));
            ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
        }
        EXPECT_FALSE(QFileInfo::exists(path));
    }
    if (saved.isNull())
        qunsetenv("XDG_RUNTIME_DIR");
    else
        qputenv("XDG_RUNTIME_DIR", saved);
}

// A later start's sweep leaves the folder of a run that is alive alone, and a run that ends leaves
// nothing behind in the runtime folder: neither its folder nor its run lock beside it.
TEST(WorkFolder, LiveFolderSurvivesASweepAndLeavesNothingAtItsEnd) {
    ensureCoreApp();
    QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    QString path;
    {
        WorkFolder folder(runtime.path());
        ASSERT_TRUE(folder.isValid()) << folder.errorString().toStdString();
        path = folder.path();
        WorkFolder::RemoveStaleFolders(runtime.path());
        EXPECT_TRUE(QFileInfo(path).isDir());
    }
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(QDir(runtime.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
              QStringList{});
}

} // namespace
