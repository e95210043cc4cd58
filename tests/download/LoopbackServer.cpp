#include "tests/download/LoopbackServer.h"

#include <QtCore/QDeadlineTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace downloadtest {
namespace {

constexpr int kReadLimit = 8 << 20;

int listenOnLoopback(int* port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 64);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    *port = ntohs(address.sin_port);
    return fd;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0) return h.second;
    return QByteArray();
}

bool HttpConnection::stopping() const
{
    return m_server->stopping();
}

bool HttpConnection::send(const QByteArray& bytes)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        if (stopping()) return false;
        pollfd p{m_fd, POLLOUT, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        const ssize_t n = ::send(m_fd, bytes.constData() + written,
                                 size_t(bytes.size() - written), MSG_NOSIGNAL);
        if (n <= 0) return false;
        written += n;
    }
    return true;
}

bool HttpConnection::pause(int msecs)
{
    QDeadlineTimer deadline(msecs);
    while (!deadline.hasExpired()) {
        if (stopping()) return false;
        ::usleep(10000);
    }
    return !stopping();
}

bool HttpConnection::answer(int status, const QByteArray& body,
                            const QList<QPair<QByteArray, QByteArray>>& headers)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Status\r\n";
    for (const auto& h : headers)
        head += h.first + ": " + h.second + "\r\n";
    head += "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    return send(head + body);
}

LoopbackServer::LoopbackServer()
{
    m_listener = listenOnLoopback(&m_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
}

LoopbackServer::~LoopbackServer()
{
    m_stop = true;
    m_acceptor.join();
    for (std::thread& t : m_workers)
        t.join();
    ::close(m_listener);
}

void LoopbackServer::route(const QByteArray& path, Route handler)
{
    std::lock_guard lock(m_mutex);
    m_routes.insert(path, std::move(handler));
}

QString LoopbackServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

QList<HttpRequest> LoopbackServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

int LoopbackServer::hits(const QByteArray& path) const
{
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const HttpRequest& r : m_requests)
        if (r.path.split('?').value(0) == path) ++n;
    return n;
}

void LoopbackServer::acceptLoop()
{
    while (!m_stop) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(m_mutex);
        m_workers.emplace_back([this, fd] {
            serve(fd);
            ::close(fd);
        });
    }
}

void LoopbackServer::serve(int fd)
{
    QByteArray bytes;
    char buffer[16384];
    qsizetype headerEnd = -1;
    qsizetype bodyLength = 0;
    QDeadlineTimer deadline(10000);
    auto readMore = [&] {
        while (!m_stop && !deadline.hasExpired()) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 20) <= 0) continue;
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) return false;
            bytes.append(buffer, qsizetype(n));
            return bytes.size() < kReadLimit;
        }
        return false;
    };
    while ((headerEnd = bytes.indexOf("\r\n\r\n")) < 0)
        if (!readMore()) return;
    HttpRequest request;
    const QList<QByteArray> lines = bytes.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0) continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }
    bodyLength = request.header("Content-Length").toLongLong();
    while (bytes.size() - headerEnd - 4 < bodyLength)
        if (!readMore()) break;
    request.body = bytes.mid(headerEnd + 4, bodyLength);
    Route handler;
    {
        std::lock_guard lock(m_mutex);
        m_requests.append(request);
        handler = m_routes.value(request.path.split('?').value(0));
    }
    HttpConnection connection(fd, this);
    if (handler)
        handler(request, connection);
    else
        connection.answer(404, "no such page");
}

int closedPort()
{
    int port = 0;
    const int fd = listenOnLoopback(&port);
    ::close(fd);
    return port;
}

} // namespace downloadtest
