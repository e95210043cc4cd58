/*
 * Answers HTTP requests on the loopback interface from a table of canned responses and logs each
 * request it has parsed. A new connection is wired so that incoming data reaches serve(), which
 * buffers bytes until the header block is complete, logs path and headers, and then either parks
 * the socket under a held path or hands it to reply(). Releasing a path sends its parked sockets
 * through the same reply(). The work is driven by socket signals, so a test must keep the event
 * loop running, and the answer is looked up when the reply is sent, not when the request arrives.
 */
#pragma once
// A small HTTP server on 127.0.0.1 for the web view tests: canned answers by
// path, every request it saw kept (path and headers).

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

namespace wintest {

class LoopbackServer : public QObject {
public:
    struct Request {
        QByteArray path;
        QHash<QByteArray, QByteArray> headers; // names in lower case
    };
    struct Answer {
        QByteArray mimeType = "text/html; charset=utf-8";
        QByteArray body;
        int status = 200;
    };

    LoopbackServer()
    {
        // One signal can stand for several waiting connections, so the queue is drained until it
        // yields null. The socket is also the context of its readyRead lambda, which ties that
        // connection to the socket's lifetime.
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port; url() reads it back from the server.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    bool isListening() const { return m_server.isListening(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    void answer(const QByteArray& path, const Answer& answer) { m_answers[path] = answer; }
    // Requests for a held path wait unanswered until it is released (a
    // slow part of a page, which keeps the page loading).
    void hold(const QByteArray& path) { m_held[path]; }
    void release(const QByteArray& path)
    {
        // take() ends the hold before replying, so later requests for the path are answered at
        // once. A client that hung up meanwhile has had its socket deleted, which the QPointer
        // shows as null.
        const QList<QPointer<QTcpSocket>> waiting = m_held.take(path);
        for (const QPointer<QTcpSocket>& socket : waiting)
            if (socket) reply(socket, path);
    }
    int hits(const QByteArray& path) const
    {
        int n = 0;
        for (const Request& r : requests)
            if (r.path == path) ++n;
        return n;
    }
    const Request* last(const QByteArray& path) const
    {
        // Searches from the newest request back. The pointer refers into the list, so another
        // request arriving may invalidate it.
        for (qsizetype i = requests.size() - 1; i >= 0; --i)
            if (requests[i].path == path) return &requests[i];
        return nullptr;
    }

    QList<Request> requests;

private:
    void serve(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Headers can arrive in pieces; without the blank line the bytes stay buffered for the
        // next readyRead.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0) return;
        const QList<QByteArray> lines = buffer.left(end).split('\n');
        buffer.remove(0, end + 4);
        Request request;
        // "GET /a?x=1 HTTP/1.1" yields "/a?x=1" as its second part, cut to "/a" below. value()
        // gives an empty array for a malformed line instead of failing.
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        request.path = first.value(1);
        const qsizetype query = request.path.indexOf('?');
        if (query >= 0) request.path.truncate(query);
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
        }
        requests << request;
        if (const auto held = m_held.find(request.path); held != m_held.end()) {
            held->append(socket);
            return;
        }
        reply(socket, request.path);
    }
    void reply(QTcpSocket* socket, const QByteArray& path)
    {
        const auto it = m_answers.constFind(path);
        Answer answer = it != m_answers.constEnd() ? *it : Answer{"text/plain", "not here", 404};
        QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + (answer.status == 200 ? " OK" : " Not Found") +
                           "\r\nContent-Type: " + answer.mimeType + "\r\nContent-Length: " +
                           QByteArray::number(answer.body.size()) +
                           "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n" + answer.body;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, Answer> m_answers;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QHash<QByteArray, QList<QPointer<QTcpSocket>>> m_held;
};

} // namespace wintest
