#pragma once

// A web server on 127.0.0.1 for the map-service tests: every request's address is recorded and
// answered by a handler with an answer composed by hand (status, type, body), or not at all
// (`silent`), so that nothing in a test comes from the internet. It runs on the test's thread:
// the client's local event loop serves it.

#include <QByteArray>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <functional>
#include <map>
#include <vector>

namespace qv::test {

struct FakeAnswer {
    int status = 200;
    QByteArray type = "application/xml";
    QByteArray body;
    bool silent = false; ///< never answer (a server that hangs)
};

class FakeHttpServer : public QObject {
public:
    using Handler = std::function<FakeAnswer(const QUrl& url)>;

    explicit FakeHttpServer(Handler handler) : handler_(std::move(handler)) {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                socket->setParent(this);
                QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
            }
        });
    }

    /// "http://127.0.0.1:<port>" (with `path` appended).
    QString baseUrl(const QString& path = {}) const {
        return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()) + path;
    }
    bool listening() const { return server_.isListening(); }
    /// The requests so far: path and query as the server received them.
    std::vector<QUrl> requests;

    /// A value of a request's query, decoded.
    static QString query(const QUrl& url, const QString& key) {
        return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
    }

private:
    void onRead(QTcpSocket* socket) {
        QByteArray& buffer = pending_[socket];
        buffer += socket->readAll();
        const int end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> line = buffer.left(buffer.indexOf("\r\n")).split(' ');
        pending_.erase(socket);
        const QUrl url = QUrl::fromEncoded(line.value(1));
        requests.push_back(url);
        const FakeAnswer a = handler_(url);
        if (a.silent) return;
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Type: " + a.type +
                           "\r\nContent-Length: " + QByteArray::number(a.body.size()) +
                           "\r\nConnection: close\r\n\r\n" + a.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    Handler handler_;
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

/// A network that counts the requests reaching it (none may, while the map service is not set).
class CountingNetwork : public QNetworkAccessManager {
public:
    int count = 0;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request, QIODevice* data) override {
        ++count;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace qv::test
