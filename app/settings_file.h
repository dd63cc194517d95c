#pragma once

#include <QSettings>
#include <QString>

#include <memory>

namespace qv {

/// "quarvelin.in" in the per-user configuration folder (QStandardPaths::AppConfigLocation); empty
/// when XDG_CONFIG_HOME and HOME name no folder by a name that is text (see environmentFolder).
QString SettingsFilePath();

/// One use of the settings file: INI format, opened for a few keys and closed again, never held
/// open between uses. A missing file or key reads as empty, so callers supply their defaults.
/// A file opened for writing is kept private to the user (mode 0600) from its first byte on.
class SettingsFile {
public:
    enum class Access { Read, Write };
    explicit SettingsFile(Access access, const QString& path = SettingsFilePath());
    /// Writes pending changes.
    ~SettingsFile();
    SettingsFile(const SettingsFile&) = delete;
    SettingsFile& operator=(const SettingsFile&) = delete;

    QSettings& ini() { return *settings_; }

    /// A boolean written as "1"/"0" (or "true"/"false" by hand); anything else gives `fallback`.
    bool readBool(const QString& key, bool fallback);
    /// An integer; a missing or malformed value gives `fallback`.
    int readInt(const QString& key, int fallback);
    void writeBool(const QString& key, bool value) { settings_->setValue(key, value ? 1 : 0); }

private:
    QString path_;
    Access access_;
    std::unique_ptr<QSettings> settings_;
};

} // namespace qv
