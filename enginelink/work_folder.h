#pragma once

#include <QString>
#include <QTemporaryDir>

namespace qv {

/// The private folder of one running quarvelin: the engine's current directory and the place of
/// every exchange and temporary file ("calc64.bin", "resp64.bin", "term.bin", "stop.tmp", ...).
/// Created with mode 0700 under XDG_RUNTIME_DIR (else the temporary folder) and removed with its
/// contents when the object is destroyed, so two running programs never share exchange files.
class WorkFolder {
public:
    /// Creates the folder under the per-user runtime folder, or the temporary folder without one.
    WorkFolder();
    /// Creates the folder under `parent`.
    explicit WorkFolder(const QString& parent);

    bool isValid() const { return dir_.isValid(); }
    /// Absolute path without a trailing separator; empty when the folder could not be made.
    QString path() const { return dir_.isValid() ? dir_.path() : QString(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    /// Why the folder could not be made (empty when valid).
    QString errorString() const { return dir_.isValid() ? QString() : dir_.errorString(); }

    /// The folder new work folders go into: XDG_RUNTIME_DIR when it names a writable folder,
    /// else the system's temporary folder.
    static QString defaultParent();

private:
    QTemporaryDir dir_;
};

} // namespace qv
