/*
 * Carries settings between the settings file and plain structs under "section/key" names. Each
 * function opens its own SettingsFile for the length of the call, with read or write access. The
 * readers start from a struct of defaults and pass each field as its own fallback, so an absent
 * key leaves that field as it was. The writers cover fewer keys than the readers: the server
 * choices and the chat fields are read but not written, and "news/show" has a writer of its own.
 */
#include "app/app_settings.h"

#include "app/settings_file.h"

namespace qv {

AppSettings ReadAppSettings(const QString& path, const AppSettings& defaults) {
    AppSettings s = defaults;
    SettingsFile file(SettingsFile::Access::Read, path);
    QSettings& ini = file.ini();
    s.ServerAddress = ini.value("common/server", s.ServerAddress).toString();
    s.VoxlerPath = ini.value("path/voxler", s.VoxlerPath).toString();
    s.SurferPath = ini.value("path/surfer", s.SurferPath).toString();
    s.SurferFolder = ini.value("path/surferfolder", s.SurferFolder).toString();
    s.ExportWindowsPath = ini.value("path/exportwindowspath", s.ExportWindowsPath).toString();
    s.MapServiceKey = ini.value("common/apikey", s.MapServiceKey).toString();
    s.MapServerAddress = ini.value("common/mapserver", s.MapServerAddress).toString();
    s.FilterIndex = file.readInt("common/FilterIndex", s.FilterIndex);
    s.ShowProgress = file.readBool("common/Showprogress", s.ShowProgress);
    s.ColorScaleAuto = file.readBool("common/Colorscaleauto", s.ColorScaleAuto);
    s.NewsShow = file.readBool("news/show", s.NewsShow);
    // The choices come from the file alone: a list passed in through `defaults` is dropped even
    // when none of the three keys exists.
    s.ServerChoices.clear();
    for (const char* key : {"common/server1", "common/server2", "common/server3"}) {
        const QString address = ini.value(key).toString().trimmed();
        // Blanks and repeats are skipped: "a", "" and " a " give the single choice "a". The order
        // of the keys is kept.
        if (!address.isEmpty() && !s.ServerChoices.contains(address)) s.ServerChoices << address;
    }
    // The default address stands in for an absent key, not for a blank one: a key that is present
    // but blank gives an empty address.
    s.ChatApiAddress = ini.value("messaging/botapi", s.ChatApiAddress).toString().trimmed();
    s.ChatBotToken = ini.value("messaging/bottoken", s.ChatBotToken).toString().trimmed();
    s.ChatId = ini.value("messaging/chatid", s.ChatId).toString().trimmed();
    return s;
}

void WriteAppSettings(const QString& path, const AppSettings& s) {
    SettingsFile file(SettingsFile::Access::Write, path);
    QSettings& ini = file.ini();
    ini.setValue("path/voxler", s.VoxlerPath);
    ini.setValue("path/surfer", s.SurferPath);
    ini.setValue("path/surferfolder", s.SurferFolder);
    ini.setValue("path/exportwindowspath", s.ExportWindowsPath);
    ini.setValue("common/server", s.ServerAddress);
    ini.setValue("common/apikey", s.MapServiceKey);
    ini.setValue("common/mapserver", s.MapServerAddress);
    ini.setValue("common/FilterIndex", s.FilterIndex);
    file.writeBool("common/Showprogress", s.ShowProgress);
    file.writeBool("common/Colorscaleauto", s.ColorScaleAuto);
}

void WriteNewsShow(const QString& path, bool show) {
    SettingsFile file(SettingsFile::Access::Write, path);
    file.writeBool("news/show", show);
}

MessagingEdits ReadMessagingEdits(const QString& path) {
    MessagingEdits e;
    SettingsFile file(SettingsFile::Access::Read, path);
    QSettings& ini = file.ini();
    e.name = ini.value("messaging/ed1", e.name).toString();
    e.company = ini.value("messaging/ed2", e.company).toString();
    e.email = ini.value("messaging/ed3", e.email).toString();
    return e;
}

void WriteMessagingEdits(const QString& path, const MessagingEdits& e) {
    SettingsFile file(SettingsFile::Access::Write, path);
    QSettings& ini = file.ini();
    ini.setValue("messaging/ed1", e.name);
    ini.setValue("messaging/ed2", e.company);
    ini.setValue("messaging/ed3", e.email);
}

} // namespace qv
