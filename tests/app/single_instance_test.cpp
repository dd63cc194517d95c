// Guards the single-instance guard: a later start hands its file to the first and is told to end,
// a start after a crash takes over the dead one's lock and socket, and the guard's folder in the
// shared temporary folder is private to the user.
#include "app/single_instance.h"

#include "tests/support/hang_limit.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <unistd.h>

namespace {

using qv::SingleInstance;

void ensureCoreApp() {
    static int argc = 1;
    static char name[] = "app_logic_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
}

/// Runs a later start on another thread (it blocks while handing over, and the first start needs
/// this thread's event loop to answer) and returns the file the first start received.
QString handOver(SingleInstance& first, const QString& folder, const QString& file, bool& laterRuns) {
    QString received;
    bool seen = false;
    QObject::connect(&first, &SingleInstance::otherInstanceStarted, [&](const QString& f) {
        received = f;
        seen = true;
    });
    std::thread later([&] {
        SingleInstance second(folder);
        laterRuns = second.EnsureSingleInstance(file);
    });
    QElapsedTimer timer;
    timer.start();
    while (!seen && timer.elapsed() < qv::test::kHangLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    later.join();
    return received;
}

TEST(SingleInstance, LaterStartHandsItsFileToTheFirstAndEnds) {
    ensureCoreApp();
    QTemporaryDir folder;
    SingleInstance first(folder.path());
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    EXPECT_TRUE(first.NoOtherInstance());

    for (const QString& file : {QString("/data/survey one/ü.w3d"), QString()}) {
        bool laterRuns = true;
        EXPECT_EQ(handOver(first, folder.path(), file, laterRuns), file);
        EXPECT_FALSE(laterRuns);
    }
}

TEST(SingleInstance, StartAfterACrashTakesOverTheDeadStartsLockAndSocket) {
    ensureCoreApp();
    QTemporaryDir folder;
    // A crashed start leaves its lock (naming a process that is gone) and its socket file.
    QProcess dead;
    dead.start("true");
    ASSERT_TRUE(dead.waitForStarted());
    const qint64 deadPid = dead.processId();
    ASSERT_TRUE(dead.waitForFinished());
    QFile lock(QDir(folder.path()).filePath("quarvelin.lock"));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QString("%1\nquarvelin\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    QFile socketFile(QDir(folder.path()).filePath("quarvelin.socket"));
    ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
    socketFile.close();

    SingleInstance first(folder.path());
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    bool laterRuns = true;
    EXPECT_EQ(handOver(first, folder.path(), "/x.w3d", laterRuns), "/x.w3d");
    EXPECT_FALSE(laterRuns);
}

TEST(SingleInstance, DefaultFolderIsPrivateToTheUser) {
    ensureCoreApp();
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(SingleInstance::DefaultFolder(), runtime.path());

    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = SingleInstance::DefaultFolder();
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_EQ(QFileInfo(fallback).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(fallback).ownerId(), ::getuid());
    EXPECT_EQ(QFile::permissions(fallback) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

} // namespace
