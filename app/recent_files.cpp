#include "app/recent_files.h"

#include "platform/file_names.h"
#include "app/settings_file.h"

#include <algorithm>

namespace qv {

namespace {

// A name that is no text is kept as its bytes (QSettings writes "@ByteArray(...)" with escapes,
// which no name written as text can be mistaken for): written as text it would come back as
// U+FFFD and name another file. Other names stay text, as the settings file has always held them.
QVariant storedName(const QString& name) {
    if (isTextFileName(name)) return name;
    return QByteArray::fromStdString(nativeFileName(name));
}

QString readName(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QByteArray) return fileNameFromNative(stored.toByteArray().toStdString());
    return stored.toString();
}

} // namespace

RecentFiles::RecentFiles(QString settingsPath, QString section, int numbers)
    : settingsPath_(std::move(settingsPath)), section_(std::move(section)), numbers_(std::max(0, numbers)) {}

QStringList RecentFiles::Entries() const {
    SettingsFile file(SettingsFile::Access::Read, settingsPath_);
    QStringList entries;
    for (int k = 1; k <= numbers_; ++k) entries << readName(file.ini().value(key(k)));
    return entries;
}

bool RecentFiles::AddFile(const QString& name) {
    if (!isRegularFile(name)) return false;
    const QStringList entries = Entries();
    if (entries.contains(name, Qt::CaseSensitive)) return false;
    SettingsFile file(SettingsFile::Access::Write, settingsPath_);
    for (int k = numbers_; k >= 2; --k) file.ini().setValue(key(k), storedName(entries[k - 2]));
    if (numbers_ >= 1) file.ini().setValue(key(1), storedName(name));
    return numbers_ >= 1;
}

std::vector<std::pair<int, QString>> RecentFiles::ShownFiles() const {
    std::vector<std::pair<int, QString>> shown;
    const QStringList entries = Entries();
    for (int k = 1; k <= entries.size(); ++k) {
        const QString& path = entries[k - 1];
        if (path.isEmpty() || !fileExists(path)) continue;
        // A hand-edited file may list a path twice; the menu shows it once.
        if (std::any_of(shown.begin(), shown.end(), [&](const auto& item) { return item.second == path; })) continue;
        shown.emplace_back(k, path);
    }
    return shown;
}

void RecentFiles::SetNumbers(int numbers) {
    numbers = std::max(0, numbers);
    {
        SettingsFile file(SettingsFile::Access::Write, settingsPath_);
        for (int k = numbers_ + 1; k <= numbers; ++k) file.ini().setValue(key(k), QString());
        for (int k = numbers + 1; k <= numbers_; ++k) file.ini().remove(key(k));
    }
    numbers_ = numbers;
}

void RecentFiles::EnsureKeys() const {
    SettingsFile file(SettingsFile::Access::Write, settingsPath_);
    for (int k = 1; k <= numbers_; ++k)
        if (!file.ini().contains(key(k))) file.ini().setValue(key(k), QString());
}

} // namespace qv
