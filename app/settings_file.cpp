#include "app/settings_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace qv {

namespace {

constexpr QFile::Permissions PrivateFile = QFile::ReadOwner | QFile::WriteOwner;

// The file is created empty with mode 0600 before QSettings writes it: its save-and-rename keeps the
// mode of the file it replaces, so the contents are never readable by others, not even briefly.
void createPrivateFile(const QString& path) {
    if (QFileInfo::exists(path)) return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly, PrivateFile)) file.close();
}

} // namespace

QString SettingsFilePath() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath("quarvelin.in");
}

SettingsFile::SettingsFile(Access access, const QString& path) : path_(path), access_(access) {
    if (access_ == Access::Write) createPrivateFile(path_);
    settings_ = std::make_unique<QSettings>(path_, QSettings::IniFormat);
}

SettingsFile::~SettingsFile() {
    if (access_ != Access::Write) return;
    settings_->sync();
    QFile::setPermissions(path_, PrivateFile);
}

bool SettingsFile::readBool(const QString& key, bool fallback) {
    const QString text = settings_->value(key).toString().trimmed().toLower();
    if (text == "1" || text == "true") return true;
    if (text == "0" || text == "false") return false;
    return fallback;
}

int SettingsFile::readInt(const QString& key, int fallback) {
    bool ok = false;
    const int value = settings_->value(key).toString().trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace qv
