#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;
class QLockFile;

namespace qv {

/// One main window per user and display: the first start of quarvelin on a display holds a lock
/// file and listens on a local socket, both named after the user and the display, in a folder
/// private to the user; a later start on the same display hands its file argument to the first over
/// that socket, says on its terminal whether the first took it or refused it, and ends. A start on
/// another display (another seat, a remote session) gets its own window, since it could not see the
/// first one. A lock left by a crashed start is taken over (its process is gone).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// `folder`: where the lock and the socket live (see DefaultFolder); empty disables the guard.
    /// `display`: the display this start shows its window on (see DisplayName).
    explicit SingleInstance(QString folder = DefaultFolder(), QString display = DisplayName(),
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    /// XDG_RUNTIME_DIR when it names a writable folder of this user, else a folder
    /// "quarvelin-<uid>" of mode 0700 in the temporary folder; empty when no such folder can be had
    /// safely.
    static QString DefaultFolder();

    /// The display of this start: "wayland:" + WAYLAND_DISPLAY, else "x11:" + DISPLAY without its
    /// screen number (":0" and ":0.1" are one display), else "session:" + XDG_SESSION_ID, else empty.
    static QString DisplayName();

    /// First start: takes the lock, listens for later starts and returns true. Later start: hands
    /// `file` (an absolute path, or empty; as fileNameFromNative holds a name) to the first start, waits briefly for its receipt, writes
    /// a line on standard error saying what became of it, and returns false. The result is the
    /// program's `NoOtherInstance`.
    bool EnsureSingleInstance(const QString& file);

    /// The first start's verdict on a later start's file: empty when the window takes it, else why
    /// not. Called once, on the first start's thread.
    using Verdict = std::function<void(const QString& refusal)>;
    /// First start: finds out whether a later start's file would be opened and calls `verdict`
    /// with the answer, at once or later from the event loop (a file read elsewhere meanwhile);
    /// until then the later start is told every second that the window is reading, and waits.
    /// The reason goes back with the receipt. Without a check every file is taken.
    void setCheck(std::function<void(const QString& file, Verdict verdict)> check) { check_ = std::move(check); }

    bool NoOtherInstance() const { return first_; }
    /// A later start whose file the first start confirmed receiving and did not refuse.
    bool HandedOver() const { return handedOver_; }
    /// A later start whose file the first start refused (see setCheck).
    bool Refused() const { return refused_; }
    /// Full path of the socket.
    QString serverName() const;

    /// First start: how long a later start's connection may stay before it is closed, answered or
    /// not (a few seconds; tests shorten it). Connections that say nothing must not hold places.
    void setIdleTimeout(int ms) { idleTimeoutMs_ = ms; }
    /// Later start: how long it tries to reach a first start that is busy or not listening yet,
    /// and how long it waits for each answer (5 s; tests shorten it).
    void setHandOverTimeout(int ms) { handOverMs_ = ms; }
    /// First start: how many later starts are served at once; one more is told that the window is
    /// busy and closed, so a flood of connections holds no more than these.
    static constexpr int MaxServed = 8;
    /// First start: whether it listens for later starts (again after any failure of its server).
    bool Listening() const;

signals:
    /// A later start has begun; `file` is its file argument (empty when it had none; its bytes as
    /// fileNameFromNative holds them), also one that
    /// was refused, so that the window says why. Emitted from the event loop after the later start
    /// has its receipt, never inside the socket's own signals, so a receiver may show modal windows.
    void otherInstanceStarted(const QString& file);

private:
    void acceptConnections();
    void serve(QLocalSocket* socket);
    /// Answers the later start on `socket` (gone already when null) with the verdict on `file`.
    void answer(QLocalSocket* socket, const QString& file, const QString& refusal);
    /// Later start: one exchange with the first start: its last line ("busy\n" when it had no
    /// place for this start, the receipt, or what came of either when it stopped answering);
    /// nothing when it could not be reached.
    std::optional<QByteArray> handOverOnce(const QByteArray& message) const;
    /// Listens on the socket again once the server stopped (accepting failed: out of file handles).
    void keepListening();

    /// The start of the lock's and the socket's names: the program, the user and the display.
    QString baseName() const;

    QString folder_;
    QString display_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr; // child of this object
    QTimer* watch_ = nullptr;        // child of this object
    int idleTimeoutMs_ = 3000;
    int handOverMs_ = 5000;
    int served_ = 0; ///< connections open now
    std::function<void(const QString&, Verdict)> check_;
    bool first_ = false;
    bool handedOver_ = false;
    bool refused_ = false;
};

/// `text` whole when its UTF-8 form takes at most `maxBytes`, else its sentences that do, whole:
/// a reason is never cut in the middle of what it says.
QString wholeSentences(const QString& text, qsizetype maxBytes);

/// Text from a later start (a file name) as a message shows it: a name longer than any message can
/// carry keeps its first and last characters around "...".
QString shownClientText(const QString& text);

} // namespace qv
