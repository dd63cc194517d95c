#pragma once

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace qv {

/// The list of recently opened files in one section of the settings file: keys "1" .. Numbers,
/// each a full path, "1" the newest; a path that is no text is kept as its bytes. Paths are held
/// as fileNameFromNative gives them. Every change is written to the file at once; the file is
/// opened per use.
class RecentFiles {
public:
    RecentFiles(QString settingsPath, QString section, int numbers = 4);

    const QString& section() const { return section_; }
    int Numbers() const { return numbers_; }

    /// Keys 1 .. Numbers in order; a missing key reads as empty.
    QStringList Entries() const;

    /// Puts an existing file at the top: the others move down by one and the oldest drops off.
    /// A name that is no existing file, or that is listed already (exact text), changes nothing.
    /// Returns whether the list changed.
    bool AddFile(const QString& name);

    /// (key, path) of the listed files to show: not empty, existing on disk, each path once.
    /// Files that no longer exist keep their keys; they are only not shown.
    std::vector<std::pair<int, QString>> ShownFiles() const;

    /// Changes how many files are kept: growing writes the new keys empty, shrinking deletes the
    /// keys beyond the new count.
    void SetNumbers(int numbers);

    /// Writes every key 1 .. Numbers that the section lacks, empty.
    void EnsureKeys() const;

private:
    QString key(int k) const { return section_ + '/' + QString::number(k); }

    QString settingsPath_;
    QString section_;
    int numbers_;
};

} // namespace qv
