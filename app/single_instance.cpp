#include "app/single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace qv {

namespace {

constexpr int HandOverMs = 5000;
constexpr char Receipt[] = "ok\n";
// A file path; anything longer is no message of ours.
constexpr qint64 MaxMessageBytes = 65536;

} // namespace

SingleInstance::SingleInstance(QString folder, QObject* parent) : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        if (info.isAbsolute() && info.isDir() && info.isWritable()) return info.absoluteFilePath();
    }
    // /tmp is shared: the folder must be ours and closed to others, or someone could stand in for
    // the first instance.
    const QString folder = QDir(QDir::tempPath()).filePath(QString("quarvelin-%1").arg(::getuid()));
    QDir().mkpath(folder);
    const QFileInfo info(folder);
    if (!info.isDir() || info.isSymLink() || info.ownerId() != ::getuid()) return {};
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return folder;
}

QString SingleInstance::serverName() const { return QDir(folder_).filePath("quarvelin.socket"); }

bool SingleInstance::EnsureSingleInstance(const QString& file) {
    if (folder_.isEmpty()) return first_ = true;
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath("quarvelin.lock"));
    // The lock lives as long as the program; only a dead owner makes it stale.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        first_ = true;
        QLocalServer::removeServer(serverName()); // a socket left by a crashed start
        server_ = new QLocalServer(this);
        server_->setSocketOptions(QLocalServer::UserAccessOption);
        connect(server_, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
        if (!server_->listen(serverName()))
            std::fprintf(stderr, "quarvelin: later starts cannot reach this one: %s\n",
                         qPrintable(server_->errorString()));
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // The folder is unusable (rights, disk): run without the guard rather than not at all.
        lock_.reset();
        return first_ = true;
    }
    lock_.reset();

    // The first start may still be setting up its socket: try for a while.
    const QDeadlineTimer deadline(HandOverMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(serverName());
        if (socket.waitForConnected(500)) break;
        if (deadline.hasExpired()) {
            std::fprintf(stderr, "quarvelin: already running, but it does not answer\n");
            return false;
        }
        QThread::msleep(100);
    }
    socket.write(file.toUtf8() + '\n');
    socket.waitForBytesWritten(HandOverMs);
    // The receipt only tells that the first start read the message; the message stays queued for
    // it when it is busy, so ending without the receipt loses nothing.
    socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1000)));
    socket.disconnectFromServer();
    return false;
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > MaxMessageBytes) socket->abort();
                return;
            }
            const QString file = QString::fromUtf8(socket->readLine()).chopped(1);
            socket->write(Receipt);
            socket->flush();
            emit otherInstanceStarted(file);
        });
    }
}

} // namespace qv
