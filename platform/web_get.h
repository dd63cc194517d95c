#pragma once

// One web GET, synchronous for the caller: the request runs in a local event loop (so the windows
// stay painted and a progress dialog's Cancel reaches `cancel`) and the call returns with the
// whole answer or a failure. Only HTTPS leaves the machine; plain HTTP is allowed to the loopback
// address alone. Answers are never taken from a cache, a redirect is not followed, a status other
// than 200 fails, and an answer larger than the limit or slower than the time-out is cut off.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace qv {

/// Limits of one request.
struct WebGetLimits {
    int timeoutMs = 20000;                 ///< from the request's start to the answer's end
    qint64 maxBytes = 16 * 1024 * 1024;    ///< the answer's body
};

/// True when `url` may be requested: https with a host, or http to a loopback address. Otherwise
/// false with the reason in `why` (if given).
bool WebAddressAllowed(const QUrl& url, QString* why = nullptr);

/// A series of GETs through one network access manager (the "connection" kept open for a series).
/// Not thread-safe; use it on the thread that owns the manager.
class WebSession : public QObject {
    Q_OBJECT
public:
    /// `manager` is borrowed and must outlive the session; null: the session makes its own.
    explicit WebSession(QNetworkAccessManager* manager = nullptr, QObject* parent = nullptr);
    ~WebSession() override;

    /// GETs `url` into `body` (cleared first). False on any failure, with the reason in lastError():
    /// an address not allowed, a network error, a status other than 200, an answer above the size
    /// limit, the time-out, or a cancel.
    bool get(const QUrl& url, QByteArray& body);

    /// Aborts the request running now and fails every later one until `reset`.
    void cancel();
    void reset();
    bool cancelled() const { return cancelled_; }
    /// The last failure was the time-out.
    bool timedOut() const { return timedOut_; }
    const QString& lastError() const { return error_; }

    WebGetLimits limits;

private:
    QNetworkAccessManager* manager_;              // borrowed or own_
    std::unique_ptr<QNetworkAccessManager> own_;
    QNetworkReply* running_ = nullptr;             // the request in flight, owned by the manager
    bool cancelled_ = false;
    bool timedOut_ = false;
    QString error_;
};

/// `WebGetToStream`: one GET of `url` into `stream` through a session of its own. False on failure.
bool WebGetToStream(const QUrl& url, QByteArray& stream, QNetworkAccessManager* manager = nullptr,
                    const WebGetLimits& limits = {});

} // namespace qv
