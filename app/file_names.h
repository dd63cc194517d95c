#pragma once

// File names as the system holds them (bytes) carried in QStrings without loss. Qt decodes a name
// as UTF-8 and makes every byte that is no UTF-8 a U+FFFD, which it writes back as the three bytes
// of U+FFFD: "A_\xff.w3d" came back as "A_\xef\xbf\xbd.w3d", another file or none. Names from the
// command line, a later start, the recent files and the file dialogs pass through here instead.

#include <QString>
#include <QStringList>

#include <string>
#include <string_view>

namespace qv {

/// `bytes` as text, each byte that is no part of well-formed UTF-8 as the lone surrogate
/// U+DC80..U+DCFF (its value plus 0xDC00), which no UTF-8 decodes to: valid UTF-8 reads as
/// QString::fromUtf8 reads it, and nativeFileName gives back the same bytes.
QString fileNameFromNative(std::string_view bytes);
/// The bytes of `name`: its text as UTF-8, each lone surrogate U+DC80..U+DCFF as its byte. Every
/// path that leaves the window for a reader, a writer or a check of the file system goes this way,
/// never through QString::toStdString or QFile (both write such a byte as other bytes).
std::string nativeFileName(const QString& name);
/// `name` for captions, menus and lists: each byte that is no text as "\xFF", so that two names
/// that differ only there look different.
QString shownFileName(const QString& name);

/// Whether `name` holds no byte that is no text: only then do programs started with it as an
/// argument (QProcess passes text) reach the file it names.
bool isTextFileName(const QString& name);

/// Whether something exists under `name` (a link is followed).
bool fileExists(const QString& name);
/// Whether anything is named `name`: a link counts whether or not it leads anywhere.
bool nameExists(const QString& name);
/// Whether `name` is a regular file (a link is followed).
bool isRegularFile(const QString& name);

/// `name` made absolute against the current folder, "." and ".." taken out, by its bytes.
QString absoluteFileName(const QString& name);

/// The existing files that Qt's file dialog shows as `shown`: it decodes every name as Qt does, so
/// a U+FFFD in `shown` may stand for any byte that is no text, or for U+FFFD itself, and the dialog
/// shows two such files as one. Their names as fileNameFromNative gives them, in the order of the
/// folder listings; `shown` alone when it holds no U+FFFD or no file fits.
QStringList filesShownAs(const QString& shown);

} // namespace qv
