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
    s.MapServiceKey = ini.value("common/apikey", s.MapServiceKey).toString();
    s.FilterIndex = file.readInt("common/FilterIndex", s.FilterIndex);
    s.ShowProgress = file.readBool("common/Showprogress", s.ShowProgress);
    s.ColorScaleAuto = file.readBool("common/Colorscaleauto", s.ColorScaleAuto);
    s.NewsShow = file.readBool("news/show", s.NewsShow);
    return s;
}

void WriteAppSettings(const QString& path, const AppSettings& s) {
    SettingsFile file(SettingsFile::Access::Write, path);
    QSettings& ini = file.ini();
    ini.setValue("path/voxler", s.VoxlerPath);
    ini.setValue("path/surfer", s.SurferPath);
    ini.setValue("common/server", s.ServerAddress);
    ini.setValue("common/apikey", s.MapServiceKey);
    ini.setValue("common/FilterIndex", s.FilterIndex);
    file.writeBool("common/Showprogress", s.ShowProgress);
    file.writeBool("common/Colorscaleauto", s.ColorScaleAuto);
}

} // namespace qv
