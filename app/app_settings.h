#pragma once

#include <QString>

namespace qv {

/// The program-wide settings kept in the settings file (sections [common], [path], [news]).
/// Defaults are the values used when the file or a key is missing.
struct AppSettings {
    /// [common] "server": base address of the news, update and download requests.
    QString ServerAddress;
    /// [common] "apikey": key of the map service; a secret, never logged or shown in clear.
    QString MapServiceKey;
    /// [common] "FilterIndex": file type last chosen in the open dialog (1-based).
    int FilterIndex = 1;
    /// [common] "Showprogress": check state of "Show progress".
    bool ShowProgress = true;
    /// [common] "Colorscaleauto": check state of "Colorscale auto".
    bool ColorScaleAuto = true;
    /// [path] "voxler": the volume-rendering program.
    QString VoxlerPath;
    /// [path] "surfer": the contouring program's script runner.
    QString SurferPath;
    /// [news] "show": check the news at start (written by the news check).
    bool NewsShow = true;
};

/// Reads the settings; a missing file or an unreadable key keeps the value of `defaults`.
AppSettings ReadAppSettings(const QString& path, const AppSettings& defaults = AppSettings{});

/// Writes the settings the main window owns at close: [path] "voxler", "surfer", [common] "server",
/// "apikey", "FilterIndex", "Showprogress", "Colorscaleauto". Other keys in the file are kept.
void WriteAppSettings(const QString& path, const AppSettings& settings);

} // namespace qv
