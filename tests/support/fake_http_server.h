#pragma once

// A web server on this computer's loopback for the web-service and map-service tests, so that
// nothing in a test comes from the internet. It records every request exactly as it arrives
// (method, target, headers) and answers it through a handler, or else from a queue of scripted
// answers; an answer may also be silence (a server that hangs). It runs on the test's thread: the
// client's local event loop serves it. The query of a request is decoded here by hand,
// independently of Qt's URL classes.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QNetworkAccessManager>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>
#include <functional>

namespace qv::test {

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target; ///< path and query as sent
        QMap<QByteArray, QByteArray> headers; ///< names lower-cased

        QByteArray path() const { return target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?')); }
        /// The value of `key` in the query, percent-decoded.
        QByteArray query(const QByteArray& key) const {
            const int at = target.indexOf('?');
            if (at < 0) return {};
            for (const QByteArray& item : target.mid(at + 1).split('&')) {
                const int eq = item.indexOf('=');
                if (eq >= 0 && item.left(eq) == key) return QByteArray::fromPercentEncoding(item.mid(eq + 1));
            }
            return {};
        }
        /// The same value as text.
        QString text(const QByteArray& key) const { return QString::fromUtf8(query(key)); }
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        bool silent = false; ///< never answer
    };
    using Handler = std::function<Answer(const Request&)>;

    FakeHttpServer() {
        connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
        server_.listen(QHostAddress::LocalHost, 0);
    }
    /// A server whose every answer comes from `handler`.
    explicit FakeHttpServer(Handler handler) : FakeHttpServer() { handler_ = std::move(handler); }

    /// An answer of `status` with `body` of the content type `type`.
    static Answer typed(int status, const QByteArray& type, const QByteArray& body) {
        return {status, body, {{"Content-Type", type}}};
    }

    /// "http://127.0.0.1:<port>".
    QString base() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }
    bool listening() const { return server_.isListening(); }
    /// Stops listening: later requests find no server.
    void close() { server_.close(); }

    QList<Request> requests;
    std::deque<Answer> answers;
    Answer fallback{404, "not here", {}};

signals:
    void answered();

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                const int end = buffer->indexOf("\r\n\r\n");
                if (end < 0) return;
                serve(socket, buffer->left(end));
                buffer->clear();
            });
            connect(socket, &QTcpSocket::disconnected, socket, [socket, buffer] {
                delete buffer;
                socket->deleteLater();
            });
        }
    }

    void serve(QTcpSocket* socket, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        Request r;
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        requests << r;
        Answer a = fallback;
        if (handler_) {
            a = handler_(r);
        } else if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        if (a.silent) return;
        QByteArray out = "HTTP/1.1 " + QByteArray::number(a.status) + " Scripted\r\n";
        out += "Content-Length: " + QByteArray::number(a.body.size()) + "\r\nConnection: close\r\n";
        for (const auto& [name, value] : a.headers) out += name + ": " + value + "\r\n";
        out += "\r\n";
        if (r.method != "HEAD") out += a.body;
        socket->write(out);
        socket->disconnectFromHost();
        emit answered();
    }

    QTcpServer server_;
    Handler handler_;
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
