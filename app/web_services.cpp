/*
 * Makes the program's web requests through one network manager: the news download, the update
 * check and chat messages sent line by line. An address first passes RequestUrl, which admits
 * https, or plain http to this computer. The reply then goes through collect, which reduces it to
 * one number: the HTTP status, 0 when there is none, or -1 when the answer grew too large. Results
 * arrive later through a callback or signal, but a request refused at the start reports before the
 * call returns. The settings file carries the day of the last news check and the last news number
 * between runs.
 */
#include "app/web_services.h"

#include "app/settings_file.h"
#include "core/project_file.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QUrlQuery>

#include <memory>

namespace qv {

const char* const ChatNotConfiguredText =
    "Sending messages is not configured: the settings file needs [messaging] bottoken and chatid.";
const char* const ServerNotConfiguredText = "No server is configured: the settings file needs [common] server.";
const char* const ConnectionProblemText = "Problem with connection to server";

namespace {

constexpr int NewsFieldLength = 2000;
// 1 << 20 is 1,048,576 bytes; an answer of exactly that size is still accepted, and one byte more
// makes collect abort it.
constexpr qint64 MaxAnswerBytes = 1 << 20;
constexpr qint64 NewsIntervalDays = 2;
constexpr const char* NewsPath = "/wfiles/raznoe/news.txt";

// Knows "localhost" by name and loopback addresses by value. Other names are not looked up, so a
// name that merely resolves to this computer counts as remote: it goes through the system proxy
// and needs https.
bool isLoopback(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// The desktop's proxy for every host but this computer: a proxy would never reach our loopback.
class SystemProxyFactory : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        if (isLoopback(query.peerHostName())) return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

// A chat-bot token goes into the request's path: anything but its own alphabet could change
// which address is asked.
bool isTokenText(const QString& token) {
    static const QRegularExpression form("^[A-Za-z0-9:_-]+$");
    return form.match(token).hasMatch();
}

} // namespace

// With the trailing slashes gone, callers can append a path that begins with a slash without
// doubling it. An address of blanks or slashes alone comes back empty, which CheckNews takes as no
// server.
QString BaseAddress(QString address) {
    address = address.trimmed();
    while (address.endsWith('/')) address.chop(1);
    return address;
}

// Returns the parsed address, or nothing with the reason in `why`, which may be null. Strict
// parsing refuses malformed text instead of repairing it.
std::optional<QUrl> RequestUrl(const QString& address, QString* why) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    auto refuse = [&](const QString& text) -> std::optional<QUrl> {
        if (why) *why = text;
        return std::nullopt;
    };
    if (!url.isValid() || url.host().isEmpty()) return refuse("The address " + address + " is not valid.");
    const QString scheme = url.scheme().toLower();
    if (scheme == "https") return url;
    if (scheme == "http" && isLoopback(url.host())) return url;
    return refuse("Only https:// addresses are used: " + address);
}

// Returns what stands between the first `tag` and the next "<<". In "number>>12<<" the tag ends at
// 8 and the stop is at 10, giving "12". Without a stop the value runs on to 2000 characters or to
// just before the text's last character. A missing tag gives an empty string.
QString ExtractNewsField(const QString& text, const QString& tag) {
    const qsizetype at = text.indexOf(tag);
    if (at < 0) return {};
    const qsizetype start = at + tag.size();
    // The last character of the whole text never belongs to a value.
    qsizetype end = std::min<qsizetype>(start + NewsFieldLength, text.size() - 1);
    const qsizetype stop = text.indexOf("<<", start);
    if (stop >= 0) end = std::min(end, stop);
    return end > start ? text.mid(start, end - start) : QString();
}

bool IsEmailAcceptable(const QString& email) { return email.contains('@') && email.contains('.'); }

// The program name comes first, then the sender fields that are filled in, then the text without
// its blank lines: "Hello\r\n\r\nBye" adds "Hello" and "Bye". SendChatLines sends each entry as a
// message of its own.
QStringList ChatLinesOfMessage(const QString& programName, const MessagingEdits& edits, const QString& text) {
    QStringList lines{programName};
    for (const QString& field : {edits.name, edits.company, edits.email})
        if (!field.isEmpty()) lines << field;
    for (const QString& line : text.split('\n')) {
        QString clean = line;
        if (clean.endsWith('\r')) clean.chop(1);
        if (!clean.isEmpty()) lines << clean;
    }
    return lines;
}

WebServices::WebServices(const AppSettings& settings, QString settingsPath, QString agent, WebServicesUi& ui,
                         QObject* parent)
    : QObject(parent), settings_(settings), settingsPath_(std::move(settingsPath)), agent_(std::move(agent)),
      ui_(ui), manager_(new QNetworkAccessManager(this)) {
    // The manager takes ownership of the factory, so it is not deleted here.
    manager_->setProxyFactory(new SystemProxyFactory);
    programName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// Requests still under way end without calling back: their callers may be going too.
WebServices::~WebServices() {
    for (QNetworkReply* reply : manager_->findChildren<QNetworkReply*>()) {
        // abort() emits finished at once, so the connections must go first; otherwise the
        // callbacks in collect would run during destruction.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        reply->abort();
    }
}

bool WebServices::chatConfigured() const { return !settings_.ChatBotToken.isEmpty() && !settings_.ChatId.isEmpty(); }

QNetworkRequest WebServices::request(const QUrl& url, bool useCache) const {
    QNetworkRequest r(url);
    r.setHeader(QNetworkRequest::UserAgentHeader, agent_);
    r.setTransferTimeout(timeoutMs);
    if (useCache) {
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    } else {
        // Caches between us and the server revalidate their copy too.
        r.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        r.setRawHeader("Cache-Control", "no-cache");
    }
    return r;
}

// Calls `done` once, when the reply finishes. Both handlers share the flag through a shared_ptr
// because they outlive this call. Aborting an oversized answer also ends in finished, where the
// flag outranks the HTTP status, so even a 200 is reported as -1.
void WebServices::collect(QNetworkReply* reply, std::function<void(int, QNetworkReply&)> done) {
    auto tooLarge = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, tooLarge](qint64 received, qint64) {
        if (received <= MaxAnswerBytes) return;
        *tooLarge = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [reply, tooLarge, done = std::move(done)] {
        // Deletion waits for the event loop, so `done` can still read the body and headers from
        // the reply, but must not keep the reference.
        reply->deleteLater();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        done(*tooLarge ? -1 : status.isValid() ? status.toInt() : 0, *reply);
    });
}

// The first problem is shown and clears the flag; later ones stay silent until the flag is set
// again.
void WebServices::reportConnectionProblem(const QString& text) {
    if (ReportConnectionProblem) ui_.showMessage(text);
    ReportConnectionProblem = false;
}

void WebServices::DownloadToStream(const QString& address, bool useCache,
                                   std::function<void(bool, const QByteArray&)> done) {
    QString why;
    std::optional<QUrl> url = RequestUrl(address, &why);
    if (!url) {
        reportConnectionProblem(why);
        done(false, {});
        return;
    }
    QString path = url->path();
    const QString suffix = QFileInfo(path).suffix();
    // A suffix containing "dat" in any case is replaced whole by "txt": "list.dat" and "list.data"
    // both become "list.txt". The change is made to the path alone, so a query in the address is
    // kept.
    if (suffix.toLower().contains("dat")) {
        path.chop(suffix.size());
        url->setPath(path + "txt");
    }
    QNetworkReply* reply = manager_->get(request(*url, useCache));
    collect(reply, [this, done = std::move(done)](int status, QNetworkReply& answer) {
        // A missing HTTP status is the one failure reported here. Error statuses and oversized
        // answers reach `done` as false with an empty body, without a message.
        if (status == 0) reportConnectionProblem(ConnectionProblemText);
        done(status == 200, status == 200 ? answer.readAll() : QByteArray());
    });
}

// Each outcome emits newsChecked once, with true when news was shown. The tests run from cheap to
// costly: server and day, the interval since the last check, the download, the product, and last
// the news number.
void WebServices::CheckNews(const QDate& today) {
    const QString server = BaseAddress(settings_.ServerAddress);
    if (server.isEmpty() || !today.isValid()) {
        emit newsChecked(false);
        return;
    }
    int lastCheck = 0;
    int lastNumber = 0;
    {
        // The block ends the read access before the same file is opened for writing below.
        SettingsFile file(SettingsFile::Access::Read, settingsPath_);
        lastCheck = file.readInt("news/date1", 0);
        lastNumber = file.readInt("news/number", 0);
    }
    // Day numbers are real days. A stored day in the future (a clock set back) does not hold the
    // news back until that day comes.
    const qint64 day = today.toJulianDay();
    const qint64 since = day - lastCheck;
    // With a last check on day 100, days 100 to 102 are skipped and day 103 downloads again. A
    // settings file without a stored day reads 0, far enough back for the check to run.
    if (since >= 0 && since <= NewsIntervalDays) {
        emit newsChecked(false);
        return;
    }
    // Stored before the download, so a failed download also counts as a check.
    {
        SettingsFile file(SettingsFile::Access::Write, settingsPath_);
        file.ini().setValue("news/date1", day);
    }
    DownloadToStream(server + NewsPath, false, [this, lastNumber](bool ok, const QByteArray& body) {
        if (!ok || body.isEmpty()) {
            emit newsChecked(false);
            return;
        }
        // One byte is dropped here, and ExtractNewsField stops short of the last character of the
        // rest. A body ending in "text>>Hi<<" still gives "Hi", since the cut falls within the
        // closing marks.
        const QString text =
            QString::fromStdString(decodeStoredText(body.left(body.size() - 1).toStdString()));
        const QString software = ExtractNewsField(text, "software>>").toLower();
        // News is turned away when its software field contains "vurn" and the program's file name
        // does not contain the whole field. An absent field, or one without "vurn", lets the news
        // through.
        if (software.contains("vurn") && !programName.toLower().contains(software)) {
            emit newsChecked(false); // addressed to another product
            return;
        }
        static const QRegularExpression firstInteger("[-+]?\\d+");
        const QRegularExpressionMatch number = firstInteger.match(ExtractNewsField(text, "number>>"));
        bool isNumber = false;
        const int value = number.hasMatch() ? number.captured().toInt(&isNumber) : 0;
        // A number too large for int fails the conversion and is treated like a missing one. News
        // is shown just when its number exceeds the stored one, so a repeated number stays silent.
        if (!isNumber || value <= lastNumber) {
            emit newsChecked(false);
            return;
        }
        QString news = ExtractNewsField(text, "text>>");
        {
            SettingsFile file(SettingsFile::Access::Write, settingsPath_);
            file.ini().setValue("news/number", value);
        }
        news.replace('|', '\n');
        ui_.showMessage(news);
        emit newsChecked(true);
    });
}

// updateChecked carries 1 for a newer file on the server, and 0 both for a current program and for
// a check that failed. A refused address is explained to the user; a failed request is not.
void WebServices::CheckForUpdates(const QString& address, const QDateTime& programDate) {
    QString why;
    const std::optional<QUrl> url = RequestUrl(address, &why);
    if (!url) {
        ui_.showMessage(why);
        emit updateChecked(0);
        return;
    }
    // Only the header is wanted; the download itself is the browser's.
    collect(manager_->head(request(*url, false)), [this, url = *url, programDate](int status, QNetworkReply& answer) {
        const QDateTime lastModified = answer.header(QNetworkRequest::LastModifiedHeader).toDateTime();
        if (status != 200 || !lastModified.isValid()) {
            emit updateChecked(0);
            return;
        }
        // Whole days on the local calendar: a program built on the server file's day is current.
        const QDate server = lastModified.toLocalTime().date();
        // Times of day do not count: a program built at 9:00 and a file changed at 17:00 that day
        // give 0, while a build from the day before gives 1.
        const int result = programDate.toLocalTime().date() < server ? 1 : 0;
        if (result == 1) {
            if (ui_.askYesNo("Would you like to download lastest version?")) ui_.openUrl(url);
        } else {
            ui_.showMessage(QString("Last version : %1 %2 %3").arg(server.year()).arg(server.month()).arg(server.day()));
        }
        emit updateChecked(result);
    });
}

// Calls `done` once, with an empty text on success or a reason fit to show. The token is checked
// before the address is built, because it becomes part of the path.
void WebServices::SendChatLine(const QString& text, std::function<void(bool, const QString&)> done) {
    if (!chatConfigured()) {
        done(false, ChatNotConfiguredText);
        return;
    }
    if (!isTokenText(settings_.ChatBotToken)) {
        done(false, "The chat-bot token in the settings file is not valid.");
        return;
    }
    QString why;
    std::optional<QUrl> url = RequestUrl(BaseAddress(settings_.ChatApiAddress), &why);
    if (!url) {
        done(false, why);
        return;
    }
    // Any path in the service address is kept in front: "/api" with the token "12:ab" becomes
    // "/api/bot12:ab/sendMessage".
    url->setPath(url->path() + "/bot" + settings_.ChatBotToken + "/sendMessage");
    // Values travel percent-encoded: "&", "=", "+" and "#" in a message stay part of its text.
    QUrlQuery query;
    query.addQueryItem("chat_id", QString::fromLatin1(QUrl::toPercentEncoding(settings_.ChatId)));
    query.addQueryItem("text", QString::fromLatin1(QUrl::toPercentEncoding(text)));
    url->setQuery(query);
    // The reply's own error texts name the address, and with it the token: they are never shown.
    collect(manager_->get(request(*url, false)), [done = std::move(done)](int status, QNetworkReply&) {
        if (status == 200)
            done(true, {});
        else if (status > 0)
            done(false, QString("the chat service answered with status %1").arg(status));
        else
            done(false, "the chat service could not be reached");
    });
}

void WebServices::SendChatLines(const QStringList& lines) { sendNext(lines); }

// Sends the first line and goes on with the rest from its callback, so one request runs at a time
// and the lines keep their order. The first failure stops the chain, though lines already sent
// stay sent. messageSent comes once at the end, and at once with true for an empty list.
void WebServices::sendNext(QStringList lines) {
    if (lines.isEmpty()) {
        emit messageSent(true);
        return;
    }
    const QString line = lines.takeFirst();
    SendChatLine(line, [this, lines](bool ok, const QString& why) {
        if (!ok) {
            ui_.showMessage("The message was not sent: " + why);
            emit messageSent(false);
            return;
        }
        sendNext(lines);
    });
}

} // namespace qv
