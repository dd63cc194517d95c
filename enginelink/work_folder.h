#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qv {

/// The private folder of one running quarvelin: the engine's current directory and the place of
/// every exchange and temporary file ("calc64.bin", "resp64.bin", "term.bin", "stop.tmp", ...).
/// Created with mode 0700 under XDG_RUNTIME_DIR (else the temporary folder) and removed with its
/// contents when the object is destroyed, so two running programs never share exchange files.
/// For as long as the object lives it holds the folder's run lock, a file beside the folder named
/// like it with ".run" added, locked with flock(2): the system lets go of it when the process ends,
/// however it ends, so a folder whose lock nobody holds belongs to a run that is over (see
/// RemoveStaleFolders). The lock stays out of the folder, which holds only the run's own files.
class WorkFolder {
public:
    /// Creates the folder under the per-user runtime folder, or the temporary folder without one.
    WorkFolder();
    /// Creates the folder under `parent`.
    explicit WorkFolder(const QString& parent);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const { return error_.isEmpty(); }
    /// Absolute path without a trailing separator; empty when the folder could not be made.
    QString path() const { return isValid() ? dir_.path() : QString(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    /// Why the folder could not be made (empty when valid).
    QString errorString() const { return error_; }

    /// The folder new work folders go into: XDG_RUNTIME_DIR when it names a writable folder (by a
    /// name that is text: see environmentFolder), else the system's temporary folder.
    static QString defaultParent();

    /// Removes the work folders in `parent` that runs left behind when they ended without removing
    /// them (a crash, a kill): this user's folders whose run lock is this user's and held by nobody,
    /// together with those locks. The folder of a run that is alive, on any display, stays; so does
    /// a folder without a run lock (one being made this moment) and anything that is not a real
    /// folder of this user. Symbolic links are removed as links, never followed, and nothing outside
    /// `parent` is touched. What cannot be removed stays, without a message.
    static void RemoveStaleFolders(const QString& parent);

private:
    QTemporaryDir dir_;
    QString error_;
    QString runLockPath_;
    int runLock_ = -1; // descriptor holding the run lock; -1 when the lock could not be made
};

} // namespace qv
