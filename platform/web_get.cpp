/*
 * Runs one web request at a time in a local event loop and turns its outcome into true or a
 * reason. The timer, the size check and cancel() stop a request the same way: they set a flag and
 * abort the reply, whose finished signal ends the loop in get(), which then reads the flags.
 */
#include "platform/web_get.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace qv {

bool WebAddressAllowed(const QUrl& url, QString* why) {
    auto refuse = [why](const QString& reason) {
        if (why) *why = reason;
        return false;
    };
    if (!url.isValid() || url.host().isEmpty()) return refuse(QStringLiteral("not a web address"));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    if (scheme == QLatin1String("http")) {
        const QString host = url.host();
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback()))
            return true;
        return refuse(QStringLiteral("plain http is allowed only to this computer; use https"));
    }
    return refuse(QStringLiteral("only https addresses are requested"));
}

WebSession::WebSession(QNetworkAccessManager* manager, QObject* parent) : QObject(parent), manager_(manager) {
    if (!manager_) {
        own_ = std::make_unique<QNetworkAccessManager>();
        manager_ = own_.get();
    }
}

WebSession::~WebSession() {
    if (running_) running_->abort();
}

void WebSession::cancel() {
    cancelled_ = true;
    if (running_) running_->abort();
}

void WebSession::reset() {
    cancelled_ = false;
    timedOut_ = false;
    error_.clear();
}

bool WebSession::get(const QUrl& url, QByteArray& body) {
    body.clear();
    error_.clear();
    timedOut_ = false;
    // get() does not clear this flag, so a cancel between two requests of a series also stops the
    // next.
    if (cancelled_) {
        error_ = QStringLiteral("cancelled");
        return false;
    }
    QString why;
    if (!WebAddressAllowed(url, &why)) {
        error_ = why;
        return false;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // A followed redirect could reach an address that WebAddressAllowed has not seen.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const QString agent = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    request.setHeader(QNetworkRequest::UserAgentHeader, agent.isEmpty() ? QStringLiteral("quarvelin") : agent);

    QNetworkReply* reply = manager_->get(request);
    running_ = reply;
    bool tooLarge = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, reply, [&] {
        timedOut_ = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [&] {
        // Tested before reading, so `body` does not grow past the limit; an answer of exactly
        // maxBytes still passes.
        if (body.size() + reply->bytesAvailable() > limits.maxBytes) {
            tooLarge = true;
            reply->abort();
            return;
        }
        body += reply->readAll();
    });
    // A quit before exec() has no effect, hence the isFinished() test before the loop is entered.
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Started once and not again as data comes in, so a slow but steady answer is cut off too.
    timer.start(limits.timeoutMs);
    // User input stays on: the Cancel of a progress dialog must reach `cancel`.
    if (!reply->isFinished()) loop.exec();
    timer.stop();
    running_ = nullptr;

    // Data that came with the end of the answer may not have been read yet; the same limit holds
    // for it.
    if (!tooLarge && reply->error() == QNetworkReply::NoError) {
        if (body.size() + reply->bytesAvailable() > limits.maxBytes)
            tooLarge = true;
        else
            body += reply->readAll();
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    // An abort also sets a network error on the reply, so the three causes that abort are asked
    // for first.
    if (cancelled_)
        error_ = QStringLiteral("cancelled");
    else if (timedOut_)
        error_ = QStringLiteral("no answer within %1 s").arg(limits.timeoutMs / 1000.0);
    else if (tooLarge)
        error_ = QStringLiteral("the answer is larger than %1 bytes").arg(limits.maxBytes);
    else if (reply->error() != QNetworkReply::NoError && status == 0)
        error_ = reply->errorString();
    else if (status != 200)
        error_ = QStringLiteral("the server answered with status %1").arg(status);
    else
        ok = true;
    reply->deleteLater();
    if (!ok) body.clear();
    return ok;
}

bool WebGetToStream(const QUrl& url, QByteArray& stream, QNetworkAccessManager* manager, const WebGetLimits& limits) {
    WebSession session(manager);
    session.limits = limits;
    return session.get(url, stream);
}

} // namespace qv
