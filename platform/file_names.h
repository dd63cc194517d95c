#pragma once

// File names as the system holds them (bytes) carried in QStrings without loss. Qt decodes a name
// as UTF-8 and makes every byte that is no UTF-8 a U+FFFD, which it writes back as the three bytes
// of U+FFFD: "A_\xff.w3d" came back as "A_\xef\xbf\xbd.w3d", another file or none. Names from the
// command line, a later start, the recent files and the file dialogs pass through here instead.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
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

/// The last part of `name` (the file without its folder) as shownFileName shows it.
QString shownBaseName(const QString& name);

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
/// folder listings. Where no file fits, the new files it may name in existing folders that fit (a
/// name typed into a folder shown so); `shown` alone when it holds no U+FFFD or nothing fits.
QStringList filesShownAs(const QString& shown);

/// Asks the user which file is meant: the question and the files as shownFileName shows them;
/// gives the index of the one picked, nothing when the user cancels.
using AskWhichFile = std::function<std::optional<int>(const QString& question, const QStringList& files)>;
/// What a file dialog's answer is for: a file to read may only be one that exists; one to write may
/// also be the new file named as the answer spells it (a U+FFFD typed or pasted into the dialog).
enum class FileUse { Read, Write };
/// The file a file dialog's answer `shown` stands for: the one of filesShownAs, or the one `ask`
/// picks where it fits several (reading or writing one of them for another loses the user's work);
/// nothing when `shown` is empty or the user cancels.
std::optional<QString> fileMeantBy(const QString& shown, const AskWhichFile& ask, FileUse use = FileUse::Read);

/// The folder the environment variable `variable` names: empty when it is unset or not absolute,
/// or when its name holds bytes that are no text, since Qt reads such a name as another folder's
/// (it makes that folder and works in it).
QString environmentFolder(const char* variable);
/// The folder for temporary files: the one TMPDIR names as environmentFolder gives it, else /tmp.
QString temporaryFolder();

} // namespace qv
