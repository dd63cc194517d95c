// Guards the single-instance guard: a later start hands its file to the first and is told to end,
// the first's receiver may run event loops while the later start ends, a start on another display
// runs beside the first, a start after a crash takes over the dead one's lock and socket, and the
// guard's folder is the user's own and private to the user.
#include "app/single_instance.h"

#include "app/open_pipeline.h"
#include "app/settings_file.h"
#include "enginelink/work_folder.h"
#include "platform/file_names.h"

#include "tests/support/hang_limit.h"
#include "tests/support/scoped_environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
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
QString handOver(SingleInstance& first, const QString& folder, const QString& file, bool& laterRuns,
                 const QString& display = SingleInstance::DisplayName()) {
    QString received;
    bool seen = false;
    // Gone with this call, so that later calls do not write into its finished frame.
    QObject receiver;
    QObject::connect(&first, &SingleInstance::otherInstanceStarted, &receiver, [&](const QString& f) {
        received = f;
        seen = true;
    });
    std::thread later([&] {
        SingleInstance second(folder, display);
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

// A name travels as the bytes the system has: one that is no UTF-8 arrived as its U+FFFD namesake,
// and a line end or a "%" in a name would end or change the message.
TEST(SingleInstance, NamesThatAreNoUtf8OrHoldLineEndsArriveAsTheirBytes) {
    ensureCoreApp();
    QTemporaryDir folder;
    SingleInstance first(folder.path(), "x11::bytes");
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    for (const std::string bytes : {"/data/A_\xff.w3d", "/data/A_\xef\xbf\xbd.w3d", "/d\xe9/caf\xe9 %41%.w3d",
                                     "/data/line\nend.w3d", "/data/\xf0\x90\x82\x80\xff"}) {
        const QString file = qv::fileNameFromNative(bytes);
        bool laterRuns = true;
        EXPECT_EQ(qv::nativeFileName(handOver(first, folder.path(), file, laterRuns, "x11::bytes")), bytes);
        EXPECT_FALSE(laterRuns);
    }
}

// The receiver of a later start's file may run an event loop of its own, as the window's modal
// windows do, in which the later start ends and its connection goes: the guard must not be inside
// that connection's handling then, or it returns into a deleted socket.
TEST(SingleInstance, ReceiverMayRunAnEventLoopInWhichTheLaterStartEnds) {
    ensureCoreApp();
    QTemporaryDir folder;
    SingleInstance first(folder.path(), "x11::0");
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    bool connectionGone = false;
    QObject::connect(&first, &SingleInstance::otherInstanceStarted, [&] {
        QEventLoop modal;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!first.findChildren<QLocalSocket*>().isEmpty()) return;
            connectionGone = true;
            modal.quit();
        });
        poll.start(10);
        QTimer::singleShot(qv::test::kHangLimitMs, &modal, &QEventLoop::quit);
        modal.exec();
    });
    bool laterRuns = true;
    EXPECT_EQ(handOver(first, folder.path(), "/m.w3d", laterRuns, "x11::0"), "/m.w3d");
    EXPECT_FALSE(laterRuns);
    EXPECT_TRUE(connectionGone);
}

/// A later start on `display` hands `file` to `first` and ends.
void expectServed(SingleInstance& first, const QString& folder, const QString& file, const QString& display) {
    bool laterRuns = true;
    EXPECT_EQ(handOver(first, folder, file, laterRuns, display), file);
    EXPECT_FALSE(laterRuns);
}

/// Processes events until `done` holds or the hang limit passes; returns `done()`.
template <class Done>
bool processUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < qv::test::kHangLimitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// A flood of connections that say nothing once ended the hand-over for good (the first start ran
// out of file handles and stopped listening). Now at most MaxServed are served at once, the rest
// are told that the window is busy and closed, and the served ones close when idle: a later
// start afterwards is still served.
TEST(SingleInstance, FloodOfIdleConnectionsLeavesLaterStartsServed) {
    ensureCoreApp();
    QTemporaryDir folder;
    SingleInstance first(folder.path(), "x11::flood");
    // Short, so that the test need not wait the default seconds for the idle places to free.
    first.setIdleTimeout(100);
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    constexpr int floodSize = 300;
    std::vector<std::unique_ptr<QLocalSocket>> flood;
    for (int k = 0; k < floodSize; ++k) {
        flood.push_back(std::make_unique<QLocalSocket>());
        flood.back()->connectToServer(first.serverName());
    }
    // Every connection ends: the busy ones at once with their answer, the served ones when idle.
    // The first start never holds more than its places.
    int busy = 0, mostServed = 0;
    ASSERT_TRUE(processUntil([&] {
        int served = 0;
        for (QLocalSocket* socket : first.findChildren<QLocalSocket*>())
            served += socket->state() == QLocalSocket::ConnectedState;
        mostServed = std::max(mostServed, served);
        for (auto& socket : flood)
            if (socket->state() == QLocalSocket::UnconnectedState && socket->bytesAvailable() > 0) {
                busy += socket->readAll() == "busy\n";
                socket->abort();
            }
        return std::all_of(flood.begin(), flood.end(),
                           [](const auto& socket) { return socket->state() == QLocalSocket::UnconnectedState; });
    }));
    EXPECT_GT(busy, 0);
    EXPECT_LE(busy, floodSize - SingleInstance::MaxServed);
    EXPECT_LE(mostServed, SingleInstance::MaxServed);
    EXPECT_TRUE(first.Listening());

    expectServed(first, folder.path(), "/after the flood.w3d", "x11::flood");
}

// Out of file handles, the server fails to accept a connection and stops listening (its socket
// gone); once handles are free again it listens again, and a later start is served.
TEST(SingleInstance, ServerListensAgainAfterItFailed) {
    ensureCoreApp();
    QTemporaryDir folder;
    SingleInstance first(folder.path(), "x11::failed");
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    // Every handle taken but one, which the connection below takes: the server's accept finds none.
    std::vector<int> held;
    {
        rlimit low = before;
        int highest = 0;
        for (const QString& name : QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries))
            highest = std::max(highest, name.toInt());
        low.rlim_cur = static_cast<rlim_t>(highest + 8);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
    }
    const auto restore = qScopeGuard([&] {
        for (int fd : held) ::close(fd);
        ::setrlimit(RLIMIT_NOFILE, &before);
    });
    for (int fd; (fd = ::dup(0)) >= 0;) held.push_back(fd);
    ASSERT_FALSE(held.empty());
    ::close(held.back());
    held.pop_back();
    QLocalSocket knock;
    knock.connectToServer(first.serverName());
    ASSERT_TRUE(knock.waitForConnected(qv::test::kHangLimitMs));
    EXPECT_TRUE(processUntil([&] { return !first.Listening(); }));
    for (int fd : held) ::close(fd);
    held.clear();
    ::setrlimit(RLIMIT_NOFILE, &before);

    EXPECT_TRUE(processUntil([&] { return first.Listening(); }));
    expectServed(first, folder.path(), "/again.w3d", "x11::failed");
}

// The window may read a later start's file before it knows whether it opens it: meanwhile it
// serves other starts and tells the waiting ones every second that it is reading, and they wait
// past their own time for an answer until the verdict comes, which they then report truly,
// received or refused.
TEST(SingleInstance, LaterStartsWaitWhileTheWindowReadsTheirFilesAndHearTheVerdict) {
    ensureCoreApp();
    QTemporaryDir folder;
    const QString display = "x11::reading";
    SingleInstance first(folder.path(), display);
    std::vector<std::pair<QString, SingleInstance::Verdict>> pending;
    first.setCheck([&](const QString& file, SingleInstance::Verdict verdict) {
        pending.emplace_back(file, std::move(verdict));
    });
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    // A stand-in later start that counts what the first start says while it reads.
    QLocalSocket watcher;
    watcher.connectToServer(first.serverName());
    ASSERT_TRUE(processUntil([&] { return watcher.canReadLine(); }));
    ASSERT_EQ(watcher.readLine(), "ready\n");
    watcher.write("/watched.w3d\n");

    constexpr int answerMs = 1500;
    struct Later {
        QString file;
        QString refusal;
        std::atomic<bool> ended = false;
        bool handedOver = false, refused = false;
    };
    Later laters[] = {{"/big survey.w3d", {}}, {"/garbage.w3d", "it holds no readings"}};
    std::vector<std::thread> threads;
    for (Later& l : laters)
        threads.emplace_back([&] {
            SingleInstance second(folder.path(), display);
            second.setHandOverTimeout(answerMs);
            EXPECT_FALSE(second.EnsureSingleInstance(l.file));
            l.handedOver = second.HandedOver();
            l.refused = second.Refused();
            l.ended = true;
        });
    const auto join = qScopeGuard([&] {
        for (std::thread& t : threads) t.join();
    });
    EXPECT_TRUE(processUntil([&] { return pending.size() == 3; }));
    // The window answers another start meanwhile.
    expectServed(first, folder.path(), "", display);
    // Three notes: two seconds, past the later starts' time for an answer.
    int notes = 0;
    EXPECT_TRUE(processUntil([&] {
        while (watcher.canReadLine()) notes += watcher.readLine() == "reading\n";
        return notes >= 3;
    }));
    for (const Later& l : laters) EXPECT_FALSE(l.ended) << l.file.toStdString();
    QStringList received;
    QObject::connect(&first, &SingleInstance::otherInstanceStarted, [&](const QString& f) { received << f; });
    for (auto& [file, verdict] : pending)
        for (const Later& l : laters)
            if (file == l.file) verdict(l.refusal);
    EXPECT_TRUE(processUntil([&] { return laters[0].ended && laters[1].ended; }));
    for (const Later& l : laters) {
        SCOPED_TRACE(l.file.toStdString());
        EXPECT_EQ(l.handedOver, l.refusal.isEmpty());
        EXPECT_EQ(l.refused, !l.refusal.isEmpty());
    }
    // Both go to the window, the refused one so that it says why.
    EXPECT_TRUE(processUntil([&] { return received.size() == 2; }));
    EXPECT_TRUE(received.contains(laters[1].file));
}

// With every place taken a later start hears "busy" (its own write once failed on the closed
// connection and lost that answer), tries again until its time is up, and then says that the
// window is busy and its file was not handed over.
TEST(SingleInstance, LaterStartHearsBusyAndSaysSoAfterItsRetries) {
    ensureCoreApp();
    QTemporaryDir folder;
    const QString display = "x11::busy";
    SingleInstance first(folder.path(), display);
    first.setIdleTimeout(qv::test::kHangLimitMs);
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    std::vector<std::unique_ptr<QLocalSocket>> held;
    for (int k = 0; k < SingleInstance::MaxServed; ++k) {
        held.push_back(std::make_unique<QLocalSocket>());
        held.back()->connectToServer(first.serverName());
    }
    ASSERT_TRUE(processUntil([&] {
        return static_cast<int>(first.findChildren<QLocalSocket*>().size()) == SingleInstance::MaxServed;
    }));
    testing::internal::CaptureStderr();
    std::atomic<bool> ended = false;
    bool handedOver = true, refused = true;
    std::thread later([&] {
        SingleInstance second(folder.path(), display);
        second.setHandOverTimeout(300);
        EXPECT_FALSE(second.EnsureSingleInstance("/busy.w3d"));
        handedOver = second.HandedOver();
        refused = second.Refused();
        ended = true;
    });
    EXPECT_TRUE(processUntil([&] { return ended.load(); }));
    later.join();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("already running, but it is busy with other starts; /busy.w3d was not handed over"),
              std::string::npos)
        << said;
    EXPECT_FALSE(handedOver);
    EXPECT_FALSE(refused);
}

// A later start whose file the window refuses says the window's reason on its terminal as the
// window gave it: the refusal of electrodes too close together ends with the threshold the user
// needs (it was cut in the middle, after 200 characters, and lost it). A reason longer than the
// answer can carry keeps its whole sentences that fit, never a sentence's start.
TEST(SingleInstance, LaterStartSaysTheWindowsReasonWhole) {
    ensureCoreApp();
    QTemporaryDir folder;
    // The window's own refusal of a data file with two electrodes a tenth of a micrometre apart.
    const QString file = folder.filePath("line 3 of the valley survey, Syscal export of the second day.w3d");
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("c1x c1y c1z c2x c2y c2z p1x p1y p1z p2x p2y p2z ro_a\n"
                  "0 0 0 3 0 0 1 0 0 2 0 0 100\n"
                  "5 0 0 8 0 0 6 0 0 1.0000001 0 0 100\n");
    }
    const QString tooClose = QString::fromStdString(qv::ReadAhead(file.toStdString(), qv::TextReadOptions{}).refusal);
    ASSERT_TRUE(tooClose.contains("closer than 1E-06 m")) << tooClose.toStdString();
    QString sentences;
    for (int k = 1; sentences.toUtf8().size() < 20000; ++k)
        sentences += QString("Reading %1 of the file has no value, its Vp is 0 mV. ").arg(k);
    sentences = sentences.trimmed();

    const struct {
        const char* name;
        QString reason;
    } cases[] = {{"electrodes too close", tooClose}, {"longer than an answer", sentences}};
    const QString display = "x11::reason";
    SingleInstance first(folder.path(), display);
    QString refusal;
    first.setCheck([&](const QString&, SingleInstance::Verdict verdict) { verdict(refusal); });
    ASSERT_TRUE(first.EnsureSingleInstance(""));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        refusal = c.reason;
        testing::internal::CaptureStderr();
        std::atomic<bool> ended = false;
        bool refused = false;
        std::thread later([&] {
            SingleInstance second(folder.path(), display);
            EXPECT_FALSE(second.EnsureSingleInstance(file));
            refused = second.Refused();
            ended = true;
        });
        EXPECT_TRUE(processUntil([&] { return ended.load(); }));
        later.join();
        const QString said = QString::fromStdString(testing::internal::GetCapturedStderr()).trimmed();
        EXPECT_TRUE(refused);
        const QString lead = "quarvelin: already running on this display; its window refused " + file + ": ";
        ASSERT_TRUE(said.startsWith(lead)) << said.toStdString();
        const QString shown = said.mid(lead.size());
        if (c.reason.toUtf8().size() < 4096) {
            EXPECT_EQ(shown.toStdString(), c.reason.toStdString());
            continue;
        }
        // Whole sentences from the start, as many as an answer carries.
        EXPECT_TRUE(c.reason.startsWith(shown)) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("mV.")) << shown.right(80).toStdString();
        EXPECT_EQ(c.reason.mid(shown.size(), 1).toStdString(), " ");
        EXPECT_GT(shown.toUtf8().size(), 4096);
    }
}

TEST(SingleInstance, StartsOnTwoDisplaysRunSideBySide) {
    ensureCoreApp();
    QTemporaryDir folder;
    SingleInstance one(folder.path(), "x11::1");
    ASSERT_TRUE(one.EnsureSingleInstance(""));
    SingleInstance two(folder.path(), "x11::2");
    EXPECT_TRUE(two.EnsureSingleInstance("")) << "the window on the other display could not be seen";

    // A later start finds the window of its own display.
    QString atTwo;
    QObject::connect(&two, &SingleInstance::otherInstanceStarted, [&](const QString& f) { atTwo = f; });
    bool laterRuns = true;
    EXPECT_EQ(handOver(one, folder.path(), "/a.w3d", laterRuns, "x11::1"), "/a.w3d");
    EXPECT_FALSE(laterRuns);
    EXPECT_EQ(handOver(two, folder.path(), "/b.w3d", laterRuns, "x11::2"), "/b.w3d");
    EXPECT_FALSE(laterRuns);
    EXPECT_EQ(atTwo, "/b.w3d");
}

TEST(SingleInstance, DisplayIsTheWaylandOrXDisplayElseTheSession) {
    struct Case {
        const char* wayland;
        const char* x11;
        const char* session;
        QString display;
    };
    const Case cases[] = {
        {"wayland-1", ":0", "3", "wayland:wayland-1"},
        {nullptr, ":0", "3", "x11::0"},
        {nullptr, ":0.1", nullptr, "x11::0"},
        {nullptr, "localhost:10.0", nullptr, "x11:localhost:10"},
        {nullptr, "/tmp/launch-a.b/org.x:0", nullptr, "x11:/tmp/launch-a.b/org.x:0"},
        {nullptr, nullptr, "c7", "session:c7"},
        {nullptr, nullptr, nullptr, ""},
    };
    qv::test::ScopedEnvironment environment{"WAYLAND_DISPLAY", "DISPLAY", "XDG_SESSION_ID"};
    for (const Case& c : cases) {
        qv::test::ScopedEnvironment::set("WAYLAND_DISPLAY", c.wayland);
        qv::test::ScopedEnvironment::set("DISPLAY", c.x11);
        qv::test::ScopedEnvironment::set("XDG_SESSION_ID", c.session);
        EXPECT_EQ(SingleInstance::DisplayName(), c.display) << (c.x11 ? c.x11 : "-");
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
    SingleInstance first(folder.path(), "x11::0");
    const QString socketPath = first.serverName();
    const QString lockPath = socketPath.chopped(QString("socket").size()) + "lock";
    QFile lock(lockPath);
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QString("%1\nquarvelin\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    QFile socketFile(socketPath);
    ASSERT_TRUE(socketFile.open(QIODevice::WriteOnly));
    socketFile.close();

    ASSERT_TRUE(first.EnsureSingleInstance(""));
    bool laterRuns = true;
    EXPECT_EQ(handOver(first, folder.path(), "/x.w3d", laterRuns, "x11::0"), "/x.w3d");
    EXPECT_FALSE(laterRuns);
}

TEST(SingleInstance, DefaultFolderIsPrivateToTheUser) {
    ensureCoreApp();
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    EXPECT_EQ(SingleInstance::DefaultFolder(), runtime.path());

    // Another user's runtime folder (an environment kept through su or sudo) is not this user's.
    // The shared temporary folder, writable by all, stands for it where the test cannot give a
    // folder away.
    QString foreign = runtime.path();
    if (::getuid() == 0)
        ASSERT_EQ(::chown(foreign.toLocal8Bit().constData(), 65534, 65534), 0);
    else
        foreign = "/tmp";
    ASSERT_NE(QFileInfo(foreign).ownerId(), ::getuid());
    ASSERT_TRUE(QFileInfo(foreign).isWritable());
    qputenv("XDG_RUNTIME_DIR", foreign.toUtf8());
    EXPECT_NE(SingleInstance::DefaultFolder(), foreign);

    qunsetenv("XDG_RUNTIME_DIR");
    const QString fallback = SingleInstance::DefaultFolder();
    ASSERT_FALSE(fallback.isEmpty());
    EXPECT_EQ(QFileInfo(fallback).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_EQ(QFileInfo(fallback).ownerId(), ::getuid());
    EXPECT_EQ(QFile::permissions(fallback) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                              QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
}

// A folder of the environment whose name holds a byte that is no text was read as its U+FFFD
// namesake's: the guard of a later start met the namesake (which Qt had made meanwhile) instead of
// the first start's folder and opened a second window, the engine worked there and the settings
// were kept there. Each reader leaves such a name out as it leaves out a name not given, also where
// the namesake exists; a name that spells U+FFFD out is text and is used.
TEST(EnvironmentFolders, NameThatIsNoTextIsLeftOutNotReadAsItsNamesake) {
    ensureCoreApp();
    QCoreApplication::setApplicationName("quarvelin");
    const qv::test::ScopedEnvironment environment{"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CONFIG_HOME", "HOME"};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string base = QFile::encodeName(dir.path()).toStdString();
    const auto removeAll = qScopeGuard([&] { std::filesystem::remove_all(base); });
    const std::string namesake = "\xef\xbf\xbd";
    for (const std::string& folder : std::vector<std::string>{"/run\xff", "/run" + namesake, "/config\xff", "/config" + namesake, "/home",
                                     "/home\xff", "/tmp"})
        ASSERT_EQ(::mkdir((base + folder).c_str(), 0700), 0) << folder;
    qputenv("TMPDIR", QByteArray::fromStdString(base + "/tmp"));
    const QString tmp = QDir(dir.filePath("tmp")).canonicalPath();
    const QString guardInTmp = QDir(tmp).filePath(QString("quarvelin-%1").arg(::getuid()));
    const QString spelled = QString::fromStdString(base + "/run" + namesake);
    const struct {
        const char* name;
        std::string runtime, config, home;
        QString guardFolder, workParent, settings;
    } cases[] = {
        {"runtime and configuration folders named with 0xFF", "/run\xff", "/config\xff", "/home", guardInTmp, tmp,
         dir.filePath("home/.config/quarvelin/quarvelin.in")},
        {"the home too", "/run\xff", "/config\xff", "/home\xff", guardInTmp, tmp, QString()},
        {"U+FFFD spelled out", "/run" + namesake, "/config" + namesake, "/home", spelled, spelled,
         QString::fromStdString(base + "/config" + namesake + "/quarvelin/quarvelin.in")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(base + c.runtime));
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(base + c.config));
        qputenv("HOME", QByteArray::fromStdString(base + c.home));
        EXPECT_EQ(SingleInstance::DefaultFolder(), c.guardFolder);
        EXPECT_EQ(qv::WorkFolder::defaultParent(), c.workParent);
        EXPECT_EQ(qv::SettingsFilePath(), c.settings);
    }
    // Without a runtime folder, a temporary folder named with 0xFF gives way to /tmp.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QByteArray::fromStdString(base + "/run\xff"));
    EXPECT_EQ(qv::WorkFolder::defaultParent(), "/tmp");
}

} // namespace
