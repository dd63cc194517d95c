#include "app/single_instance.h"

#include "platform/file_names.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <unistd.h>

namespace qv {

namespace {

// The first start's first line: the later start may send its file. Nothing is sent before it, so
// that a first start without a place for it (busy) closes no connection that has data in flight:
// the later start's write would fail and take the answer with it.
constexpr char ReadyGreeting[] = "ready\n";
// While the window reads a file to decide whether it opens it, every second: the later start
// keeps waiting.
constexpr char ReadingNote[] = "reading\n";
constexpr int ReadingNoteMs = 1000;
constexpr char Receipt[] = "ok\n";
// Followed by the reason and a line end.
constexpr char RefusedReceipt[] = "refused ";
// Every place for a later start is taken; it may try again.
constexpr char BusyReceipt[] = "busy\n";
// The system takes a path of at most 4096 bytes.
constexpr qint64 MaxPathBytes = 4096;
// A path travels percent-encoded, as the bytes the system has: a name that is no UTF-8 names its
// own file, not the one spelled with U+FFFD, and a line end in a name does not end the message.
// With its line end; anything longer is no message of ours.
constexpr qint64 MaxMessageBytes = 3 * MaxPathBytes + 1;
// An answer: the receipt and a refusal's reason, which names the file.
constexpr qint64 MaxAnswerBytes = 2 * (MaxPathBytes + 1);
// How often the first start looks whether its server still listens.
constexpr int WatchMs = 1000;
// A name shown in a message is cut to this many characters.
constexpr qsizetype MaxShownChars = 200;
// A refusal's reason in the answer: the answer's bound less the receipt's word and line end.
constexpr qsizetype MaxReasonBytes = MaxAnswerBytes - 16;
// Longer display names are hashed: a socket's whole path must stay under about 100 bytes.
constexpr qsizetype MaxDisplayPart = 48;

} // namespace

SingleInstance::SingleInstance(QString folder, QString display, QObject* parent)
    : QObject(parent), folder_(std::move(folder)), display_(std::move(display)) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::DefaultFolder() {
    // Someone else's runtime folder (an environment kept through su or sudo) would hand this
    // user's files to that user's window.
    // A name that is no text would be read as its namesake's, which a later start may find made
    // meanwhile (Qt makes a runtime folder it does not find) and so miss the first start.
    const QString runtime = environmentFolder("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const QFileInfo info(runtime);
        if (info.isDir() && info.isWritable() && info.ownerId() == ::getuid()) return info.absoluteFilePath();
    }
    // /tmp is shared: the folder must be ours and closed to others, or someone could stand in for
    // the first instance.
    const QString folder = QDir(temporaryFolder()).filePath(QString("quarvelin-%1").arg(::getuid()));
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
        // A server whose accept fails (no file handles left) closes and removes its socket without
        // a signal: only a look at it finds that later starts can no longer reach this one.
        watch_ = new QTimer(this);
        watch_->setInterval(WatchMs);
        connect(watch_, &QTimer::timeout, this, &SingleInstance::keepListening);
        watch_->start();
        return true;
    }
    if (lock_->error() != QLockFile::LockFailedError) {
        // The folder is unusable (rights, disk): run without the guard rather than not at all.
        lock_.reset();
        return first_ = true;
    }
    lock_.reset();

    const std::string path = nativeFileName(file);
    if (static_cast<qint64>(path.size()) > MaxPathBytes) {
        std::fprintf(stderr, "quarvelin: the file name is longer than any file name can be: %s\n",
                     nativeFileName(shownClientText(file)).c_str());
        return false;
    }
    const QByteArray message = QByteArray::fromStdString(path).toPercentEncoding("/") + '\n';
    // The first start may still be setting up its socket, or be busy with other starts: try for
    // a while.
    const QDeadlineTimer deadline(handOverMs_);
    std::optional<QByteArray> reply;
    for (;;) {
        reply = handOverOnce(message);
        if (reply && *reply != BusyReceipt) break;
        if (deadline.hasExpired()) {
            if (reply)
                std::fprintf(stderr, "quarvelin: already running, but it is busy with other starts; %s was not handed over\n",
                             file.isEmpty() ? "the request" : path.c_str());
            else
                std::fprintf(stderr, "quarvelin: already running, but it does not answer\n");
            return false;
        }
        QThread::msleep(100);
    }
    const QByteArray& answer = *reply;
    const bool receipt = answer.startsWith(Receipt);
    refused_ = answer.startsWith(RefusedReceipt) && answer.endsWith('\n');
    handedOver_ = receipt;
    // The reason is shown as the window gave it: a threshold or a count at its end is what the
    // user needs to mend the file.
    if (refused_)
        std::fprintf(stderr, "quarvelin: already running on this display; its window refused %s: %s\n", path.c_str(),
                     qPrintable(wholeSentences(QString::fromUtf8(answer.mid(sizeof(RefusedReceipt) - 1).chopped(1)),
                                               MaxReasonBytes)));
    else if (!receipt)
        std::fprintf(stderr, "quarvelin: already running, but it did not confirm receiving %s\n",
                     file.isEmpty() ? "the request" : path.c_str());
    else if (file.isEmpty())
        std::fprintf(stderr, "quarvelin: already running on this display; its window was asked to come to the front\n");
    else
        std::fprintf(stderr, "quarvelin: already running on this display; %s was handed to its window\n", path.c_str());
    return false;
}

std::optional<QByteArray> SingleInstance::handOverOnce(const QByteArray& message) const {
    QLocalSocket socket;
    socket.connectToServer(serverName());
    if (!socket.waitForConnected(500)) return std::nullopt;
    // Each line must come within the hand-over time; what came when none does is returned as it
    // stands and read as no receipt.
    const auto line = [&] {
        const QDeadlineTimer wait(handOverMs_);
        while (!socket.canReadLine() && socket.bytesAvailable() <= MaxAnswerBytes &&
               socket.waitForReadyRead(static_cast<int>(std::max<qint64>(wait.remainingTime(), 1)))) {
        }
        return socket.canReadLine() ? socket.readLine(MaxAnswerBytes + 1) : socket.readAll();
    };
    const QByteArray greeting = line();
    if (greeting != ReadyGreeting) return greeting;
    socket.write(message);
    socket.waitForBytesWritten(handOverMs_);
    // The receipt tells that the first start read the message (it opens the file once its window
    // is free) or refused the file; without it the file may or may not arrive, and the user must
    // hear which.
    QByteArray answer;
    do answer = line();
    while (answer == ReadingNote);
    socket.disconnectFromServer();
    return answer;
}

bool SingleInstance::Listening() const { return server_ && server_->isListening(); }

void SingleInstance::keepListening() {
    if (!server_ || server_->isListening()) return;
    QLocalServer::removeServer(serverName());
    if (!server_->listen(serverName()))
        std::fprintf(stderr, "quarvelin: later starts cannot reach this one: %s\n", qPrintable(server_->errorString()));
}

void SingleInstance::acceptConnections() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        if (served_ >= MaxServed) {
            // Written before the close: the system keeps it for the later start to read.
            socket->write(BusyReceipt);
            socket->flush();
            socket->abort();
            socket->deleteLater();
            continue;
        }
        serve(socket);
    }
    keepListening();
}

void SingleInstance::serve(QLocalSocket* socket) {
    ++served_;
    connect(socket, &QObject::destroyed, this, [this] { --served_; });
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    // A later start sends its line once greeted and waits a few seconds for each answer; a
    // connection still open after that is no later start's, and its place goes to the next.
    auto* idle = new QTimer(socket);
    idle->setObjectName("idle");
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
    idle->start(idleTimeoutMs_);
    socket->write(ReadyGreeting);
    socket->flush();
    connect(socket, &QLocalSocket::readyRead, this, [this, socket, idle] {
        if (!socket->canReadLine()) {
            if (socket->bytesAvailable() > MaxMessageBytes) {
                socket->abort();
                socket->deleteLater();
            }
            return;
        }
        // One line per connection: whatever follows it is no message of ours.
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        connect(socket, &QLocalSocket::readyRead, socket, [socket] { socket->skip(socket->bytesAvailable()); });
        const QString file =
            fileNameFromNative(QByteArray::fromPercentEncoding(socket->readLine().chopped(1)).toStdString());
        if (file.isEmpty() || !check_) return answer(socket, file, {});
        // The window may read the file before it knows: meanwhile the later start hears that it
        // is reading, and the connection is not idle.
        idle->stop();
        auto* reading = new QTimer(socket);
        reading->setObjectName("reading");
        reading->setInterval(ReadingNoteMs);
        connect(reading, &QTimer::timeout, socket, [socket] {
            socket->write(ReadingNote);
            socket->flush();
        });
        auto answered = std::make_shared<bool>(false);
        check_(file, [this, guard = QPointer<SingleInstance>(this), connection = QPointer<QLocalSocket>(socket), file,
                      answered](const QString& refusal) {
            if (*answered || !guard) return;
            *answered = true;
            answer(connection, file, refusal);
        });
        if (*answered || !socket->isOpen()) return;
        socket->write(ReadingNote);
        socket->flush();
        reading->start();
    });
}

void SingleInstance::answer(QLocalSocket* socket, const QString& file, const QString& refusal) {
    if (socket && socket->isOpen()) {
        if (auto* reading = socket->findChild<QTimer*>("reading")) reading->stop();
        // One line: the reason must not end the receipt early.
        socket->write(refusal.isEmpty() ? QByteArray(Receipt)
                                        : RefusedReceipt + wholeSentences(refusal.simplified(), MaxReasonBytes).toUtf8() +
                                              '\n');
        socket->flush();
        if (auto* idle = socket->findChild<QTimer*>("idle")) idle->start(idleTimeoutMs_);
    }
    // The window opens the file with its questions and windows, whose event loops see the later
    // start end and delete this socket: that must not happen under the socket's own signal, so
    // the news leaves from the event loop. It leaves also when the later start is gone: the file
    // was asked for.
    QMetaObject::invokeMethod(
        this, [this, file] { emit otherInstanceStarted(file); }, Qt::QueuedConnection);
}

QString wholeSentences(const QString& text, qsizetype maxBytes) {
    if (text.toUtf8().size() <= maxBytes) return text;
    // Where the last sentence that fits ends, and where the text would be cut with "..." after it.
    qsizetype sentence = 0, fits = 0, bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        bytes += QStringView(text).mid(i, width).toUtf8().size();
        if (bytes > maxBytes) break;
        i += width;
        if (bytes + 3 <= maxBytes) fits = i;
        const QChar last = text[i - 1];
        if ((last == '.' || last == '!' || last == '?') && i < text.size() && text[i].isSpace()) sentence = i;
    }
    // One sentence longer than the bound (no reason of ours is) keeps its start, marked as cut.
    return sentence > 0 ? text.left(sentence) : text.left(fits) + "...";
}

QString shownClientText(const QString& text) {
    if (text.size() <= MaxShownChars) return text;
    const qsizetype half = (MaxShownChars - 3) / 2;
    return text.left(half) + "..." + text.right(half);
}

} // namespace qv
