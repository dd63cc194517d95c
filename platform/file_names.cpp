/*
 * Carries file names between the system's raw bytes and QString without losing bytes that are not
 * UTF-8. fileNameFromNative turns each such byte into a lone low surrogate and nativeFileName
 * turns it back, so the stat-based checks reach the exact file. shownFileName spells those bytes
 * out for people. filesShownAs goes the other way for a name in which Qt has already put U+FFFD
 * for the bytes: it lists folders to find the real names, and fileMeantBy asks when several fit.
 */
#include "platform/file_names.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

namespace qv {

namespace {

// A byte is added to this base: 0xE9 becomes U+DCE9. ASCII bytes are well formed by themselves, so
// escapes start at 0x80.
constexpr char16_t EscapeBase = 0xDC00;
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;
// What Qt's decoder puts in place of bytes it cannot decode; the original byte cannot be recovered
// from it.
constexpr char16_t Replacement = 0xFFFD;
// A name whose every folder holds several files shown alike would branch without end.
constexpr std::size_t MaxShownAlike = 64;

bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

/// The length of the well-formed UTF-8 sequence at the start of `s` (the Unicode standard's table
/// of well-formed byte sequences: no overlong forms, no surrogates, nothing past U+10FFFF); 0 when
/// its first byte starts none.
std::size_t wellFormedLength(std::string_view s) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    // `s` must not be empty.
    const unsigned char lead = at(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the bounds of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        // Without this bound ED B3 A9 would decode to U+DCE9 and be mistaken for the escape of the
        // single byte E9.
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the name counts as malformed too.
    if (s.size() < length || at(1) < low || at(1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!isContinuation(at(k))) return 0;
    return length;
}

/// Whether `name[k]` stands for a byte that is no text: the low half of a pair is a character
/// beyond U+FFFF instead.
bool isEscapeAt(const QString& name, qsizetype k) {
    const char16_t c = name[k].unicode();
    // U+1F4E9 is stored as D83D DCE9; the high half before it shows that DCE9 is no escape here.
    return c >= FirstEscape && c <= LastEscape && !(k > 0 && name[k - 1].isHighSurrogate());
}

bool statOf(const QString& name, struct stat& status) {
    return ::stat(nativeFileName(name).c_str(), &status) == 0;
}

bool isFolder(const std::string& bytes) {
    struct stat status {};
    return ::stat(bytes.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

/// The folder of the file `bytes` names: the current folder for a name without one.
std::string folderOf(const std::string& bytes) {
    const std::size_t slash = bytes.rfind('/');
    // Keeps at least one character, so "/x" gives "/" rather than an empty string; "a/b" gives
    // "a".
    return slash == std::string::npos ? std::string(".") : bytes.substr(0, std::max<std::size_t>(slash, 1));
}

/// The entries of the folder `folder` (bytes; empty: the root) whose names Qt shows as `shown`.
std::vector<std::string> entriesShownAs(const std::string& folder, const QString& shown) {
    std::vector<std::string> found;
    DIR* listing = ::opendir(folder.empty() ? "/" : folder.c_str());
    // A folder that cannot be opened simply has no matches.
    if (!listing) return found;
    // Decodes each entry as Qt does, since the name being looked for came out of that decoding.
    while (const dirent* entry = ::readdir(listing))
        if (QFile::decodeName(QByteArray(entry->d_name)) == shown) found.emplace_back(entry->d_name);
    ::closedir(listing);
    return found;
}

} // namespace

QString fileNameFromNative(std::string_view bytes) {
    // Decoded here, not by Qt: QString::fromUtf8 also drops a byte order mark at the start.
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    for (std::size_t k = 0; k < bytes.size();) {
        const std::size_t length = wellFormedLength(bytes.substr(k));
        const auto lead = static_cast<unsigned char>(bytes[k]);
        if (length == 0) {
            name += QChar(static_cast<char16_t>(EscapeBase + lead));
            // Steps over one byte only, so the next one gets its own chance: C3 28 becomes an
            // escape followed by "(".
            ++k;
            continue;
        }
        // The mask strips the length bits of the lead byte. For C3 A9 it is 0x1F, leaving 3;
        // shifting by 6 and adding 0x29 gives 0xE9.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t j = 1; j < length; ++j) code = (code << 6) | (static_cast<unsigned char>(bytes[k + j]) & 0x3F);
        if (QChar::requiresSurrogates(code)) {
            name += QChar(QChar::highSurrogate(code));
            name += QChar(QChar::lowSurrogate(code));
        } else {
            name += QChar(static_cast<char16_t>(code));
        }
        k += length;
    }
    return name;
}

std::string nativeFileName(const QString& name) {
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(name.size()));
    qsizetype runStart = 0;
    // Text between escapes is converted as a whole run, which keeps surrogate pairs together.
    const auto flush = [&](qsizetype end) { bytes += QStringView(name).mid(runStart, end - runStart).toUtf8().toStdString(); };
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (!isEscapeAt(name, k)) continue;
        // The pending text must go out before the byte to keep the order.
        flush(k);
        bytes += static_cast<char>(name[k].unicode() - EscapeBase);
        runStart = k + 1;
    }
    flush(name.size());
    return bytes;
}

// For display, not for opening files: the escape U+DCE9 becomes the four characters \xE9, which
// nativeFileName would not turn back.
QString shownFileName(const QString& name) {
    QString shown;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (isEscapeAt(name, k))
            shown += "\\x" + QString::number(name[k].unicode() - EscapeBase, 16).toUpper();
        else
            shown += name[k];
    }
    return shown;
}

// Without a slash lastIndexOf gives -1, so the whole name is kept.
QString shownBaseName(const QString& name) { return shownFileName(name.mid(name.lastIndexOf('/') + 1)); }

bool isTextFileName(const QString& name) {
    for (qsizetype k = 0; k < name.size(); ++k)
        if (isEscapeAt(name, k)) return false;
    return true;
}

// Follows links, so a link whose target is gone counts as absent; nameExists looks at the link
// itself and finds it.
bool fileExists(const QString& name) {
    struct stat status {};
    return statOf(name, status);
}

bool nameExists(const QString& name) {
    struct stat status {};
    return ::lstat(nativeFileName(name).c_str(), &status) == 0;
}

bool isRegularFile(const QString& name) {
    struct stat status {};
    return statOf(name, status) && S_ISREG(status.st_mode);
}

QString absoluteFileName(const QString& name) {
    if (name.isEmpty() || name.startsWith('/')) return QDir::cleanPath(name);
    std::error_code error;
    // Read as native bytes, so a current folder with undecodable bytes keeps them as escapes.
    const std::filesystem::path here = std::filesystem::current_path(error);
    if (error) return QDir::cleanPath(name);
    return QDir::cleanPath(fileNameFromNative(here.native()) + '/' + name);
}

QStringList filesShownAs(const QString& shown) {
    // A name without U+FFFD is returned untouched, whether or not it exists.
    if (!shown.contains(QChar(Replacement))) return {shown};
    const QStringList parts = shown.split('/');
    // The folders reached so far, as bytes; a name relative to the current folder starts there.
    std::vector<std::string> reached{parts.first().isEmpty() ? std::string() : std::string(".")};
    for (qsizetype k = parts.first().isEmpty() ? 1 : 0; k < parts.size(); ++k) {
        const QString& part = parts[k];
        std::vector<std::string> next;
        for (const std::string& folder : reached) {
            if (!part.contains(QChar(Replacement))) {
                // Added without a check; a wrong folder drops out when it is listed or at the
                // final test.
                next.push_back(folder + '/' + nativeFileName(part));
                continue;
            }
            for (const std::string& entry : entriesShownAs(folder, part))
                if (next.size() < MaxShownAlike) next.push_back(folder + '/' + entry);
        }
        reached = std::move(next);
        if (reached.empty()) return {shown};
    }
    QStringList files, newFiles;
    for (const std::string& file : reached) {
        // A relative name stays relative.
        const std::string_view bytes = parts.first().isEmpty() ? std::string_view(file) : std::string_view(file).substr(2);
        const QString name = fileNameFromNative(bytes);
        // Existing names win. One that does not exist yet is kept aside if its folder does, as for
        // a new file in a folder shown with U+FFFD.
        if (nameExists(name))
            files << name;
        else if (isFolder(folderOf(file)))
            newFiles << name;
    }
    if (files.isEmpty()) files = newFiles;
    // The result is never empty, which fileMeantBy relies on.
    return files.isEmpty() ? QStringList{shown} : files;
}

std::optional<QString> fileMeantBy(const QString& shown, const AskWhichFile& ask, FileUse use) {
    if (shown.isEmpty()) return std::nullopt;
    QStringList files = filesShownAs(shown);
    // When writing, the literal name is offered as well, so a single look-alike file is not picked
    // without asking.
    if (use == FileUse::Write && !files.contains(shown) && isFolder(folderOf(nativeFileName(shown)))) files << shown;
    if (files.size() == 1) return files.first();
    QStringList items;
    for (const QString& file : files) items << shownFileName(file);
    const std::optional<int> picked = ask(
        QString("%1 files are shown as %2: their names differ in bytes that are no text. Which one?")
            .arg(files.size())
            .arg(shownBaseName(shown)),
        items);
    // The answer is an index into `items`, which runs parallel to `files`; an index out of range
    // counts as no choice.
    if (!picked || *picked < 0 || *picked >= files.size()) return std::nullopt;
    return files[*picked];
}

QString environmentFolder(const char* variable) {
    const char* value = std::getenv(variable);
    // Unset, empty and relative values all give an empty result.
    if (value == nullptr || value[0] != '/') return {};
    const QString folder = fileNameFromNative(value);
    return isTextFileName(folder) ? folder : QString();
}

// QDir::tempPath reads TMPDIR itself, so it is asked only once the variable has passed the checks
// above.
QString temporaryFolder() { return environmentFolder("TMPDIR").isEmpty() ? QString("/tmp") : QDir::tempPath(); }

} // namespace qv
