/*
 * Loads a settings file into a nested map in one pass and writes raw bytes out. A file that can't
 * be opened gives an empty map, the same as an empty file.
 */
#pragma once

// Reads an INI file as plain text, independently of QSettings: section -> key -> value.

#include <QFile>
#include <QMap>
#include <QString>

namespace qv::test {

using IniText = QMap<QString, QMap<QString, QString>>;

inline IniText readIniText(const QString& path) {
    IniText ini;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return ini;
    QString section;
    for (const QString& raw : QString::fromUtf8(file.readAll()).split('\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(';')) continue;
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2);
            // Makes a section without keys appear in the result.
            ini[section];
            continue;
        }
        const int eq = line.indexOf('=');
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c".
        if (eq > 0) ini[section][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return ini;
}

inline void writeText(const QString& path, const QByteArray& text) {
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text);
}

} // namespace qv::test
