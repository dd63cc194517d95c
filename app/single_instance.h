#pragma once

#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;
class QLockFile;

namespace qv {

/// One main window per user: the first start of quarvelin holds a lock file and listens on a local
/// socket in a folder private to the user; a later start hands its file argument to the first
/// over that socket and ends. A lock left by a crashed start is taken over (its process is gone).
class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// `folder`: where the lock and the socket live (see DefaultFolder); empty disables the guard.
    explicit SingleInstance(QString folder = DefaultFolder(), QObject* parent = nullptr);
    ~SingleInstance() override;

    /// XDG_RUNTIME_DIR when it names a writable folder, else a folder "quarvelin-<uid>" of mode 0700
    /// in the temporary folder; empty when no such folder can be had safely.
    static QString DefaultFolder();

    /// First start: takes the lock, listens for later starts and returns true. Later start: hands
    /// `file` (an absolute path, or empty) to the first start, waits briefly for its receipt and
    /// returns false. The result is the program's `NoOtherInstance`.
    bool EnsureSingleInstance(const QString& file);

    bool NoOtherInstance() const { return first_; }
    /// Full path of the socket.
    QString serverName() const;

signals:
    /// A later start has begun; `file` is its file argument (empty when it had none).
    void otherInstanceStarted(const QString& file);

private:
    void acceptConnections();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    QLocalServer* server_ = nullptr; // child of this object
    bool first_ = false;
};

} // namespace qv
