#include "app/text_editor.h"

#include "common/atomic_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdint>
#include <vector>

namespace qv {

namespace {

// A desktop entry or an association list is a few kilobytes; anything far larger is no such file.
constexpr std::uintmax_t MaxListBytes = 1 << 20;
// Enough of a file to tell text from a binary project.
constexpr qint64 TextProbeBytes = 64 * 1024;

// Characters a shell gives a meaning outside quotes; '#' and '~' only at the start of a word.
const QString ShellSpecial = QStringLiteral("$`;|&<>()*?[");

std::optional<QByteArray> readBounded(const QString& path) {
    std::vector<std::uint8_t> bytes;
    if (!readBoundedFile(QFile::encodeName(path).toStdString(), bytes, MaxListBytes).empty()) return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

/// The value of the first `key` of `group` in a file of the desktop's key files (".desktop",
/// "mimeapps.list"): lines "[group]" and "key=value"; comments and other lines are skipped.
std::optional<QString> keyValue(const QByteArray& text, const QString& group, const QString& key) {
    bool inGroup = false;
    for (const QByteArray& raw : text.split('\n')) {
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[')) {
            inGroup = line == '[' + group + ']';
            continue;
        }
        if (!inGroup || line.startsWith('#')) continue;
        const qsizetype eq = line.indexOf('=');
        if (eq > 0 && line.left(eq).trimmed() == key) return line.mid(eq + 1).trimmed();
    }
    return std::nullopt;
}

/// A key file's string escapes (\s \n \t \r \\); any other backslash stays for the Exec quoting.
QString unescapeValue(const QString& value) {
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == 's') out += ' ';
        else if (next == 'n') out += '\n';
        else if (next == 't') out += '\t';
        else if (next == 'r') out += '\r';
        else if (next == '\\') out += '\\';
        else out += QString('\\') + next;
    }
    return out;
}

/// `word` with its field codes expanded; `placed` is set when the file went into it. Nothing when
/// only dropped codes made up the word (such as "%i", which would stand for an icon option).
std::optional<QString> expandFieldCodes(const QString& word, const QString& file, bool& placed) {
    QString out;
    bool dropped = false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        if (word[i] != '%' || i + 1 == word.size()) {
            out += word[i];
            continue;
        }
        const QChar code = word[++i];
        if (code == '%') {
            out += '%';
        } else if (QStringLiteral("fFuU").contains(code)) {
            out += file;
            placed = true;
        } else {
            dropped = true;
        }
    }
    if (out.isEmpty() && dropped) return std::nullopt;
    return out;
}

/// `command` with its program found: a name without a folder on PATH, a path as an executable
/// file. Nothing when it cannot be run.
std::optional<ProgramCommand> runnable(ProgramCommand command) {
    if (command.program.isEmpty()) return std::nullopt;
    if (command.program.contains('/')) {
        const QFileInfo info(command.program);
        if (!info.isFile() || !info.isExecutable()) return std::nullopt;
        return command;
    }
    command.program = QStandardPaths::findExecutable(command.program);
    if (command.program.isEmpty()) return std::nullopt;
    return command;
}

/// $VISUAL or $EDITOR (`variable`) as a command for `file`, which is added as the last argument.
std::optional<ProgramCommand> editorVariable(const char* variable, const QString& file) {
    const std::optional<QStringList> words = SplitCommandWords(qEnvironmentVariable(variable));
    if (!words || words->isEmpty()) return std::nullopt;
    QStringList arguments = words->mid(1);
    arguments << file;
    return runnable({words->first(), arguments});
}

} // namespace

std::optional<QStringList> SplitCommandWords(const QString& line) {
    enum class Quote { None, Single, Double } quote = Quote::None;
    QStringList words;
    QString word;
    bool inWord = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quote == Quote::Single) {
            if (c == '\'') quote = Quote::None;
            else word += c;
            continue;
        }
        if (quote == Quote::Double) {
            if (c == '"') {
                quote = Quote::None;
            } else if (c == '\\' && i + 1 < line.size() && QStringLiteral("\\\"$`\n").contains(line[i + 1])) {
                if (line[++i] != '\n') word += line[i];
            } else if (c == '$' || c == '`') {
                return std::nullopt;
            } else {
                word += c;
            }
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (inWord) words << word;
            word.clear();
            inWord = false;
            continue;
        }
        if (c == '\\') {
            if (i + 1 == line.size()) return std::nullopt;
            // A backslash before a line break joins the lines.
            if (line[++i] == '\n') continue;
            word += line[i];
            inWord = true;
            continue;
        }
        if (c == '\n' || ShellSpecial.contains(c) || (!inWord && (c == '#' || c == '~'))) return std::nullopt;
        inWord = true;
        if (c == '\'') quote = Quote::Single;
        else if (c == '"') quote = Quote::Double;
        else word += c;
    }
    if (quote != Quote::None) return std::nullopt;
    if (inWord) words << word;
    return words;
}

std::optional<ProgramCommand> DesktopEntryCommand(const QByteArray& entryText, const QString& file) {
    const QString group = QStringLiteral("Desktop Entry");
    if (keyValue(entryText, group, "Terminal").value_or(QString()) == "true") return std::nullopt;
    const std::optional<QString> exec = keyValue(entryText, group, "Exec");
    if (!exec) return std::nullopt;
    const std::optional<QStringList> words = SplitCommandWords(unescapeValue(*exec));
    if (!words) return std::nullopt;
    // The program itself is named plainly; a field code there is no entry of a working program.
    if (words->isEmpty() || words->first().isEmpty() || words->first().contains('%')) return std::nullopt;
    QStringList expanded{words->first()};
    bool placed = false;
    for (const QString& word : words->mid(1))
        if (const std::optional<QString> w = expandFieldCodes(word, file, placed)) expanded << *w;
    if (!placed) expanded << file;
    return ProgramCommand{expanded.first(), expanded.mid(1)};
}

QString DefaultApplicationEntry(const QString& mimeType) {
    QStringList names;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(':', Qt::SkipEmptyParts))
        names << desktop.toLower() + "-mimeapps.list";
    names << "mimeapps.list";
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation) +
                                QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
    for (const QString& folder : folders)
        for (const QString& name : names) {
            const std::optional<QByteArray> list = readBounded(folder + '/' + name);
            if (!list) continue;
            const std::optional<QString> ids = keyValue(*list, "Default Applications", mimeType);
            if (!ids) continue;
            for (const QString& id : ids->split(';', Qt::SkipEmptyParts)) {
                // An id is a file name; one with a folder in it names nothing installed.
                if (id.contains('/')) continue;
                const QString entry = QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id.trimmed());
                if (!entry.isEmpty()) return entry;
            }
        }
    return {};
}

std::optional<ProgramCommand> TextEditorCommand(const QString& file) {
    const QString entry = DefaultApplicationEntry("text/plain");
    if (!entry.isEmpty())
        if (const std::optional<QByteArray> text = readBounded(entry))
            if (const std::optional<ProgramCommand> command = DesktopEntryCommand(*text, file))
                if (const std::optional<ProgramCommand> found = runnable(*command)) return found;
    for (const char* variable : {"VISUAL", "EDITOR"})
        if (const std::optional<ProgramCommand> command = editorVariable(variable, file)) return command;
    return std::nullopt;
}

FileKind TextFileKind(const QString& path, QString* error) {
    // Only the start is read, so any size will do; a named pipe would block the open.
    if (const std::string why = fileReadRefusal(QFile::encodeName(path).toStdString(), UINTMAX_MAX); !why.empty()) {
        if (error) *error = QString::fromStdString(why);
        return FileKind::Unreadable;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = file.errorString();
        return FileKind::Unreadable;
    }
    const QByteArray head = file.read(TextProbeBytes);
    for (const char c : head) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\v' && byte != '\f' && byte != '\r' && byte != 0x1a)
            return FileKind::Binary;
    }
    return FileKind::Text;
}

} // namespace qv
