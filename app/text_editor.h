#pragma once

// Which text editor "Edit file" starts, and how: the desktop's default program for plain text,
// else the user's $VISUAL or $EDITOR. The editor is always started directly with its arguments;
// no command line and no file name ever pass through a shell.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace qv {

/// A program and its arguments, each argument one word as the program receives it.
struct ProgramCommand {
    QString program;
    QStringList arguments;
    bool operator==(const ProgramCommand&) const = default;
};

/// The words of `line` as a POSIX shell splits a simple command: blanks separate words, single
/// quotes keep everything up to the next one, double quotes keep everything but a backslash before
/// \ " $ ` and a line break, a backslash outside quotes keeps the next character. Nothing for a line
/// that asks a shell for more than that (expansions, globs, redirections, pipes, lists, comments, an
/// open quote): it is never handed to one, so it could not mean what its author meant.
std::optional<QStringList> SplitCommandWords(const QString& line);

/// How the desktop entry `entryText` (a ".desktop" file) opens the local file `file`: its Exec line
/// unescaped and split, each of %f %F %u %U replaced by `file` inside its own argument, %% by %,
/// other field codes dropped, and `file` appended when the line leaves no place for it. Nothing
/// when the entry has no usable Exec line or runs in a terminal (no terminal would be there).
std::optional<ProgramCommand> DesktopEntryCommand(const QByteArray& entryText, const QString& file);

/// The installed desktop entry (its path) that the user's and the system's "mimeapps.list" files
/// name first as the default program for `mimeType`, the current desktop's own lists before the
/// common ones; empty when there is none.
QString DefaultApplicationEntry(const QString& mimeType);

/// The text editor for `file`: the desktop's default program for "text/plain", else $VISUAL, else
/// $EDITOR. A program named without a folder is looked up on PATH; nothing when none is found.
std::optional<ProgramCommand> TextEditorCommand(const QString& file);

enum class FileKind { Text, Binary, Unreadable };

/// Whether `path` holds text: its first 64 KiB contain no control character but tab, line feed,
/// vertical tab, form feed, carriage return and the old end-of-file mark (a binary or compressed
/// project always does). Unreadable, with the reason in `error`, when it cannot be read or is no
/// regular file (told by its status before any open).
FileKind TextFileKind(const QString& path, QString* error);

} // namespace qv
