#pragma once
// An HTTP server on 127.0.0.1 for the download tests: each route is a
// function that answers one request by writing bytes as it likes (whole
// answers, silence, a trickle, a cut-off body). Every connection is served on
// a thread of its own and closed after one answer. The server keeps every
// request it was sent. Loops are bounded: a route that waits checks stopping().

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QString>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace downloadtest {

struct HttpRequest {
    QByteArray method;
    QByteArray path; // with the query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    // Null when absent; names ignore case.
    QByteArray header(const QByteArray& name) const;
};

class LoopbackServer;

// One connection's writing end.
class HttpConnection {
public:
    // False once the peer is gone or the server stops.
    bool send(const QByteArray& bytes);
    // Waits msecs; false when the server stops meanwhile.
    bool pause(int msecs);
    // A whole answer with Content-Length and "Connection: close".
    bool answer(int status, const QByteArray& body,
                const QList<QPair<QByteArray, QByteArray>>& headers = {});
    bool stopping() const;

private:
    friend class LoopbackServer;
    HttpConnection(int fd, const LoopbackServer* server) : m_fd(fd), m_server(server) {}
    int m_fd;
    const LoopbackServer* m_server;
};

class LoopbackServer {
public:
    using Route = std::function<void(const HttpRequest&, HttpConnection&)>;

    LoopbackServer();
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    // The route for a path (without the query); unknown paths get a 404.
    void route(const QByteArray& path, Route handler);
    int port() const { return m_port; }
    QString url(const QString& path) const;
    QList<HttpRequest> requests() const;
    int hits(const QByteArray& path) const;
    bool stopping() const { return m_stop; }

private:
    void acceptLoop();
    void serve(int fd);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    QMap<QByteArray, Route> m_routes;
    QList<HttpRequest> m_requests;
    std::vector<std::thread> m_workers;
    std::thread m_acceptor;
};

// A port on 127.0.0.1 that nobody listens on.
int closedPort();

} // namespace downloadtest
