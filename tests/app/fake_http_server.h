#pragma once

// A web server on this computer's loopback for the web-service tests: it records every request
// exactly as it arrives (method, target, headers) and answers from a queue of scripted answers.
// The query of a request is decoded here by hand, independently of Qt's URL classes.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <deque>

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
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };

    FakeHttpServer() {
        connect(&server_, &QTcpServer::newConnection, this, &FakeHttpServer::accept);
        server_.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QString("http://127.0.0.1:%1").arg(server_.serverPort()); }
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
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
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
};

} // namespace qv::test
