#pragma once

#include <QString>
#include <QStringList>

namespace qv {

/// The program-wide settings kept in the settings file (sections [common], [path], [news]).
/// Defaults are the values used when the file or a key is missing.
struct AppSettings {
    /// [common] "server": base address of the news, update and download requests.
    QString ServerAddress;
    /// [common] "apikey": key of the map service; a secret, never logged or shown in clear.
    QString MapServiceKey;
    /// [common] "mapserver": base address of the map service (https); empty: no map requests.
    QString MapServerAddress;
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
    /// [path] "surferfolder": the folder the Surfer exchange files and script go to.
    QString SurferFolder;
    /// [path] "exportwindowspath": "Windows path of the export folder", the name a Windows host
    /// reading the export folder over a share knows it by; the scripts name their files by it.
    /// Empty: the folder's own path.
    QString ExportWindowsPath;
    /// [news] "show": check the news at start (written by the news check).
    bool NewsShow = true;

    // Read only: the user or the maker's installation writes them into the file.
    /// [common] "server1" .. "server3": the web servers offered in the "Server" submenu.
    QStringList ServerChoices;
    /// [messaging] "botapi": base address of the chat-bot service of "Send message to us".
    QString ChatApiAddress = "https://api.telegram.org";
    /// [messaging] "bottoken": the chat bot's token; a secret, never logged or shown.
    QString ChatBotToken;
    /// [messaging] "chatid": the chat the messages go to.
    QString ChatId;
};

/// The last entries of the message window "Send message " ([messaging] "ed1" .. "ed3").
struct MessagingEdits {
    QString name;
    QString company;
    QString email = "@";
};

/// Reads the settings; a missing file or an unreadable key keeps the value of `defaults`.
AppSettings ReadAppSettings(const QString& path, const AppSettings& defaults = AppSettings{});

/// Writes the settings the main window owns at close: [path] "voxler", "surfer", "surferfolder",
/// "exportwindowspath", [common] "server",
/// "apikey", "mapserver", "FilterIndex", "Showprogress", "Colorscaleauto". Other keys in the file
/// are kept.
void WriteAppSettings(const QString& path, const AppSettings& settings);

/// [news] "show", written at once when the user switches "Show news".
void WriteNewsShow(const QString& path, bool show);

MessagingEdits ReadMessagingEdits(const QString& path);
void WriteMessagingEdits(const QString& path, const MessagingEdits& edits);

} // namespace qv
