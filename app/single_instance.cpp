#include "app/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace qv {

namespace {

constexpr int HandOverMs = 5000;
constexpr char Receipt[] = "ok\n";
// Followed by the reason and a line end.
constexpr char RefusedReceipt[] = "refused ";
// A file path; anything longer is no message of ours.
constexpr qint64 MaxMessageBytes = 65536;
// Longer display names are hashed: a socket's whole path must stay under about 100 bytes.
constexpr qsizetype MaxDisplayPart = 48;

} // namespace

SingleInstance::SingleInstance(QString folder, QString display, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), display_(std::move(display)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultFolder() {
    // Someone else's runtime folder (an environment kept through su or sudo) would hand this
    // user's files to that user's window.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        if (info.isAbsolute() && info.isDir() && info.isWritable() && info.ownerId() == ::getuid())
            return info.absoluteFilePath();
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

QString SingleInstance::DisplayName() {
    const QString wayland = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (!wayland.isEmpty()) return "wayland:" + wayland;
    QString x11 = qEnvironmentVariable("DISPLAY");
    if (!x11.isEmpty()) {
        const qsizetype colon = x11.lastIndexOf(':');
        const qsizetype dot = x11.indexOf('.', colon + 1);
        if (colon >= 0 && dot > colon) x11.truncate(dot);
        return "x11:" + x11;
    }
    const QString session = qEnvironmentVariable("XDG_SESSION_ID");
    return session.isEmpty() ? QString() : "session:" + session;
}

// The folder already belongs to the user alone; the user's id in the name keeps a folder shared
// after all (the temporary folder's fallback) from mixing users.
QString SingleInstance::baseName() const {
    QString name = QString("quarvelin-%1").arg(::getuid());
    if (display_.isEmpty()) return name;
    QString part = QString::fromLatin1(QUrl::toPercentEncoding(display_));
    if (part.size() > MaxDisplayPart)
        part = QString::fromLatin1(QCryptographicHash::hash(display_.toUtf8(), QCryptographicHash::Sha1).toHex());
    return name + '-' + part;
}

QString SingleInstance::serverName() const { return QDir(folder_).filePath(baseName() + ".socket"); }

bool SingleInstance::EnsureSingleInstance(const QString& file) {
    if (folder_.isEmpty()) return first_ = true;
    lock_ = std::make_unique<QLockFile>(QDir(folder_).filePath(baseName() + ".lock"));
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
    // The receipt tells that the first start read the message (it opens the file once its window
    // is free) or refused the file; without it the file may or may not arrive, and the user must
    // hear which.
    QByteArray answer;
    const QDeadlineTimer answerDeadline(std::max<qint64>(deadline.remainingTime(), 1000));
    while (!answer.contains('\n') && answer.size() <= MaxMessageBytes &&
           socket.waitForReadyRead(static_cast<int>(std::max<qint64>(answerDeadline.remainingTime(), 1))))
        answer += socket.readAll();
    socket.disconnectFromServer();
    const bool receipt = answer.startsWith(Receipt);
    refused_ = answer.startsWith(RefusedReceipt) && answer.endsWith('\n');
    handedOver_ = receipt;
    if (refused_)
        std::fprintf(stderr, "quarvelin: already running on this display; its window refused %s: %s\n",
                     qPrintable(file), answer.mid(sizeof(RefusedReceipt) - 1).chopped(1).constData());
    else if (!receipt)
        std::fprintf(stderr, "quarvelin: already running, but it did not confirm receiving %s\n",
                     file.isEmpty() ? "the request" : qPrintable(file));
    else if (file.isEmpty())
        std::fprintf(stderr, "quarvelin: already running on this display; its window was asked to come to the front\n");
    else
        std::fprintf(stderr, "quarvelin: already running on this display; %s was handed to its window\n",
                     qPrintable(file));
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
            const QString refusal = file.isEmpty() || !refusal_ ? QString() : refusal_(file);
            // One line: the reason must not end the receipt early.
            socket->write(refusal.isEmpty() ? QByteArray(Receipt)
                                            : RefusedReceipt + refusal.simplified().toUtf8() + '\n');
            socket->flush();
            // The window opens the file with its questions and windows, whose event loops see the
            // later start end and delete this socket: that must not happen under the socket's own
            // signal, so the news leaves from the event loop.
            QMetaObject::invokeMethod(
                this, [this, file] { emit otherInstanceStarted(file); }, Qt::QueuedConnection);
        });
    }
}

} // namespace qv
