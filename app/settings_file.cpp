#include "app/settings_file.h"

#include "platform/file_names.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // Found as Qt finds it, but by names that are text only: Qt reads a name that is no text as
    // another folder's and would keep the settings there. Without such a name the program keeps no
    // settings rather than keep them in the root folder.
    QString config = environmentFolder("XDG_CONFIG_HOME");
    if (config.isEmpty()) {
        const QString home = environmentFolder("HOME");
        if (home.isEmpty()) return {};
        config = QDir(home).filePath(".config");
    }
    return QDir(config).filePath(QCoreApplication::applicationName() + "/quarvelin.in");
}

SettingsFile::SettingsFile(Access access, const QString& path) : path_(path), access_(access) {
    if (access_ == Access::Write && !path_.isEmpty()) createPrivateFile(path_);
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
