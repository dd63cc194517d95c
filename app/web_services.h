#pragma once

// The program's three small connections to its maker: the news shown once at start, the update
// check against the newest download, and short messages sent to the maker's chat through a
// chat-bot service. Requests run asynchronously on the user-interface thread's event loop, so
// the window keeps working while one is under way.

#include "app/app_settings.h"

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

namespace qv {

/// What the web services ask of the user. The main window answers with message boxes and the
/// desktop's browser; tests answer with a fake.
class WebServicesUi {
public:
    virtual ~WebServicesUi() = default;
    virtual void showMessage(const QString& text) = 0;
    /// A confirmation with Yes and No; true for Yes.
    virtual bool askYesNo(const QString& question) = 0;
    /// Opens `url` in the desktop's browser.
    virtual void openUrl(const QUrl& url) = 0;
};

/// The address a request may go to: HTTPS with the certificate checked, or plain HTTP to this
/// computer (loopback) only. Nothing, with the reason in `why`, for anything else.
std::optional<QUrl> RequestUrl(const QString& address, QString* why);

/// A base address as requests extend it: without surrounding blanks and trailing "/".
QString BaseAddress(QString address);

/// `ExtractNewsField`: the value after the first `tag` of `text`, up to the next "<<", at most
/// 2000 characters, never including the last character of `text`; empty when the tag is missing.
QString ExtractNewsField(const QString& text, const QString& tag);

/// The e-mail of "Send message " must hold an "@" and a ".".
bool IsEmailAcceptable(const QString& email);

/// The chat lines of one message in the order they are sent: the program's name, the name,
/// company and e-mail that are not empty, then every non-empty line of `text`.
QStringList ChatLinesOfMessage(const QString& programName, const MessagingEdits& edits, const QString& text);

/// Message when "Send message to us" has no chat bot to send through.
extern const char* const ChatNotConfiguredText;
/// Message when a server command has no server address.
extern const char* const ServerNotConfiguredText;
/// Shown once per run when a server cannot be reached.
extern const char* const ConnectionProblemText;

class WebServices : public QObject {
    Q_OBJECT
public:
    /// `settings` gives the addresses and the chat bot (read at each request, so a server chosen in
    /// the menu takes effect at once); `settingsPath` is the settings file of the news keys;
    /// `agent` the User-Agent, "quarvelin/<version>". `settings` and `ui` are borrowed.
    WebServices(const AppSettings& settings, QString settingsPath, QString agent, WebServicesUi& ui,
                QObject* parent = nullptr);
    ~WebServices() override;

    /// The program's file name; the news filter compares products with it.
    QString programName;
    /// Cleared after the first failed connection was reported: that message comes at most once a run.
    bool ReportConnectionProblem = true;
    /// Time-out of one request without progress, in milliseconds.
    int timeoutMs = 20000;

    /// `DownloadToStream`: GET of `address`; `done` gets the body of a 200 answer, or false. An
    /// address ending in a ".dat"-like extension asks for the ".txt" file instead (the server keeps
    /// such files as text). Without `useCache` cached copies are revalidated. A connection that
    /// fails is reported once a run ("Problem with connection to server"); another status than 200
    /// and an answer above 1 MiB fail silently.
    void DownloadToStream(const QString& address, bool useCache, std::function<void(bool, const QByteArray&)> done);

    /// `CheckNews` as of `today`: at most one news request in three days; a new announcement (its
    /// number above the stored one, addressed to every product or to this one) is shown once and
    /// its number stored. Emits newsChecked. Does nothing without a server address.
    void CheckNews(const QDate& today);

    /// `CheckForUpdates`: the Last-Modified date of `address` against the date of the program file.
    /// A newer download asks "Would you like to download lastest version?" and on Yes opens the
    /// address in the browser; otherwise the date of the server's file is shown. No usable answer
    /// shows nothing. Emits updateChecked (1 newer, 0 otherwise).
    void CheckForUpdates(const QString& address, const QDateTime& programDate);

    /// `SendChatLine`: one line to the maker's chat. `done` gets whether the chat service answered
    /// 200, and otherwise why not (never the token).
    void SendChatLine(const QString& text, std::function<void(bool, const QString&)> done);

    /// Sends `lines` one after the other, in order; the first failure stops the rest and is
    /// reported. Emits messageSent.
    void SendChatLines(const QStringList& lines);

    /// The chat bot has its token and chat id.
    bool chatConfigured() const;

signals:
    void newsChecked(bool shown);
    void updateChecked(int result);
    void messageSent(bool ok);

private:
    QNetworkRequest request(const QUrl& url, bool useCache) const;
    /// Runs `reply` to its end and calls `done` with its HTTP status: 0 when no server answered,
    /// -1 when the answer grew beyond its limit.
    void collect(QNetworkReply* reply, std::function<void(int status, QNetworkReply& reply)> done);
    void reportConnectionProblem(const QString& text);
    void sendNext(QStringList lines);

    const AppSettings& settings_; // borrowed
    QString settingsPath_;
    QString agent_;
    WebServicesUi& ui_;            // borrowed
    QNetworkAccessManager* manager_ = nullptr; // child
};

} // namespace qv
