/*
 * Serves one client over a local socket, from the accepted connection to the written reply.
 * acceptConnections() checks the peer's user, readClient() checks the token in the first frame and
 * puts later frames in m_queue, and serveNext() takes one request at a time from there through
 * respond() to the handler. m_clients holds the sockets still in use, and a socket missing from it
 * is treated as gone. m_letIn, once set, stays set, even over close() and another listen(). It all
 * depends on a running event loop.
 */
#include "ZaroHelper/channel/HelperServer.h"

#include "ZaroHelper/channel/HelperValue.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cstdlib>
#include <cxxabi.h>
#include <exception>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

namespace helper {
namespace {

QString exceptionClassName(const std::exception& e)
{
    // The reference is to a polymorphic type, so typeid names the class that was really thrown: a
    // std::runtime_error is reported as "std::runtime_error". The demangled name is allocated with
    // malloc and must be freed here; if demangling fails, the raw name is used.
    int status = 0;
    char* name = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
    const QString result = QString::fromLatin1(status == 0 && name ? name : typeid(e).name());
    std::free(name);
    return result;
}

} // namespace

HelperServer::HelperServer(const QByteArray& token, Handler handler, QObject* parent)
    : QObject(parent), m_token(token), m_handler(std::move(handler)), m_allowedUid(::geteuid())
{
}

HelperServer::~HelperServer()
{
    close();
}

bool HelperServer::isServing(const QString& socketPath)
{
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    const bool answered = probe.waitForConnected(1000);
    probe.abort();
    return answered;
}

bool HelperServer::listen(const QString& socketPath)
{
    close();
    if (socketPath.isEmpty() || QFile::encodeName(socketPath).size() > kMaxSocketPathLength) {
        platform::log(QStringLiteral("The helper socket path %1 is too long.").arg(socketPath));
        return false;
    }
    // The probe has to come before removeServer(), which would otherwise take the socket file away
    // from a helper that still answers.
    if (isServing(socketPath)) {
        platform::log(
            QStringLiteral("Another helper is already registered at %1.").arg(socketPath));
        return false;
    }
    QLocalServer::removeServer(socketPath); // a stale file from a helper that was killed
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!m_server->listen(socketPath)) {
        platform::log(QStringLiteral("The helper cannot listen at %1: %2")
                          .arg(socketPath, m_server->errorString()));
        delete m_server;
        m_server = nullptr;
        return false;
    }
    ::chmod(QFile::encodeName(socketPath).constData(), 0600);
    m_path = socketPath;
    connect(m_server, &QLocalServer::newConnection, this, &HelperServer::acceptConnections);
    return true;
}

void HelperServer::close()
{
    if (!m_server) return;
    m_server->close(); // removes the socket file
    // The sockets are copied out and the table emptied first, and each socket is disconnected from
    // this object before abort(), so that the handler for disconnected does not run in the middle
    // of the loop.
    const auto sockets = m_clients.keys();
    m_clients.clear();
    for (QLocalSocket* socket : sockets) {
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_queue.clear();
    delete m_server;
    m_server = nullptr;
    m_path.clear();
}

bool HelperServer::isListening() const
{
    return m_server && m_server->isListening();
}

bool HelperServer::postNotification(const QString& name, const QVariant& object)
{
    const QByteArray message = notificationMessage(name, object);
    if (message.isEmpty()) {
        platform::log(QStringLiteral("The notification %1 cannot be sent.").arg(name));
        return false;
    }
    // At most one client is ever welcomed, so the first one found is the one to write to. write()
    // only buffers, and the event loop sends the bytes.
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        if (!it->welcomed) continue;
        it.key()->write(frame(message));
        return true;
    }
    return false;
}

void HelperServer::acceptConnections()
{
    // m_server is tested in each round because refuse() emits clientRefused, and a slot on that
    // signal may close the server.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket* socket = m_server->nextPendingConnection();
        if (!socket) break;
        if (m_letIn) {
            refuse(socket, QStringLiteral("the helper serves one connection only"));
            continue;
        }
        PeerCredentials peer;
        if (!peerCredentials(socket->socketDescriptor(), &peer)) {
            refuse(socket, QStringLiteral("the peer's user cannot be told"));
            continue;
        }
        if (peer.uid != m_allowedUid) {
            refuse(socket,
                   QStringLiteral("process %1 runs as user %2").arg(peer.pid).arg(peer.uid));
            continue;
        }
        Client client;
        // Until the token is shown this client may send frames of at most 1024 bytes; readClient()
        // raises the limit with the welcome.
        client.reader.setMaxFrameSize(kMaxHelloFrameSize);
        m_clients.insert(socket, client);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readClient(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            m_clients.remove(socket);
            socket->deleteLater();
        });
        // The socket may be deleted before the timer fires, so the timer holds a guarded pointer
        // and does nothing for a client that is gone or welcomed.
        QPointer<QLocalSocket> guard(socket);
        QTimer::singleShot(kHelloTimeoutMsecs, this, [this, guard] {
            if (guard && m_clients.contains(guard) && !m_clients[guard].welcomed)
                refuse(guard, QStringLiteral("no token was shown in time"));
        });
        // Bytes that arrived before readyRead was connected may raise no further signal, so they
        // are read at once.
        if (socket->bytesAvailable() > 0) readClient(socket);
    }
}

void HelperServer::refuse(QLocalSocket* socket, const QString& reason)
{
    platform::log(QStringLiteral("The helper refused a connection: %1.").arg(reason));
    // The entry goes and the signals are cut before abort(), so the disconnected handler does not
    // clean up a second time. After this call the client's iterators are no longer valid, which is
    // why readClient() returns right after it.
    m_clients.remove(socket);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
    emit clientRefused(reason);
}

void HelperServer::readClient(QLocalSocket* socket)
{
    auto it = m_clients.find(socket);
    if (it == m_clients.end()) return;
    it->reader.append(socket->readAll());
    QByteArray payload;
    while (it != m_clients.end() && it->reader.next(&payload)) {
        if (!it->welcomed) {
            bool ok = false;
            // The bound on the decoded size grows with the frame: for 100 bytes it is 4 * 100 +
            // 65536 = 65936.
            const QVariantMap hello =
                decodeValue(payload, &ok, nullptr, decodedRequestBound(payload.size())).toMap();
            const QByteArray token = hello.value(QLatin1String(kTokenKey)).toByteArray();
            if (!ok || !tokensEqual(token, m_token)) {
                refuse(socket, QStringLiteral("wrong token"));
                return;
            }
            // Several connections may have been accepted before one of them showed its token, so
            // the check in acceptConnections() is not enough.
            if (m_letIn) {
                refuse(socket, QStringLiteral("the helper serves one connection only"));
                return;
            }
            m_letIn = true;
            it->welcomed = true;
            // The limit is raised before the loop goes on, because a request may have come in the
            // same read as the hello.
            it->reader.setMaxFrameSize(kMaxFrameSize);
            // Written from the event loop: a client that stops reading never holds the helper.
            socket->write(frame(encodeValue(QVariantMap{{QLatin1String(kWelcomeKey), true}})));
        } else {
            m_queue.append({QPointer<QLocalSocket>(socket), payload});
            scheduleNext();
        }
        it = m_clients.find(socket);
    }
    // next() answers false both for an unfinished frame and for a damaged stream; only the second
    // ends the connection.
    if (it != m_clients.end() && it->reader.isDamaged())
        refuse(socket, QStringLiteral("damaged frame (%1)").arg(it->reader.damage()));
}

void HelperServer::scheduleNext()
{
    // Requests are served from the event loop, never inside another request
    // (an operation that waits for the network spins a loop of its own).
    if (m_scheduled || m_busy || m_queue.isEmpty()) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        serveNext();
    });
}

void HelperServer::serveNext()
{
    if (m_busy) return;
    while (!m_queue.isEmpty()) {
        Pending next = m_queue.takeFirst();
        if (!next.socket || !m_clients.contains(next.socket)) continue;
        // The handler may spin an event loop in which readClient() queues more requests. While
        // m_busy is set scheduleNext() starts no timer for them, so the call at the end of this
        // function picks them up.
        m_busy = true;
        QString operation;
        const QByteArray reply = respond(next.payload, &operation);
        m_busy = false;
        // The client may have gone while the handler ran, so it is looked up again before the
        // reply is written.
        if (next.socket && m_clients.contains(next.socket)) next.socket->write(frame(reply));
        emit requestServed(operation);
        break;
    }
    scheduleNext();
}

QByteArray HelperServer::respond(const QByteArray& payload, QString* operation)
{
    bool ok = false;
    QString error;
    const QVariant message = decodeValue(payload, &ok, &error, decodedRequestBound(payload.size()));
    const QVariantMap request = message.toMap();
    const QVariant op = request.value(QLatin1String(kOperationKey));
    const QVariant args = request.value(QLatin1String(kArgumentsKey));
    const QVariant requestId = request.value(QLatin1String(kRequestIdKey));
    // An id that is missing, no integer or negative becomes -1, which the message helpers leave
    // out: 5 stays 5, -7 becomes -1. It is worked out before the layout check so that even the
    // answer to a damaged request can carry its id.
    const qint64 id =
        requestId.typeId() == QMetaType::Int || requestId.typeId() == QMetaType::LongLong
            ? qMax<qint64>(-1, requestId.toLongLong())
            : -1;
    if (!ok || message.typeId() != QMetaType::QVariantMap || op.typeId() != QMetaType::QString ||
        args.typeId() != QMetaType::QVariantList)
        return exceptionMessage(
            QStringLiteral("NSInvalidArgumentException"),
            QStringLiteral("damaged request: %1").arg(ok ? QStringLiteral("wrong layout") : error),
            id);
    *operation = op.toString();
    HelperResponse response;
    // An exception that got past this point would skip the line in serveNext() that clears m_busy,
    // and no request would be served again.
    try {
        response =
            m_handler
                ? m_handler(*operation, args.toList())
                : HelperResponse::exception(QStringLiteral("NSInvalidArgumentException"),
                                            QStringLiteral("nothing serves %1").arg(*operation));
    } catch (const std::exception& e) {
        response =
            HelperResponse::exception(exceptionClassName(e), QString::fromLocal8Bit(e.what()));
    } catch (...) {
        response = HelperResponse::exception(QStringLiteral("UnknownException"),
                                             QStringLiteral("%1 threw an object that is no "
                                                            "exception")
                                                 .arg(*operation));
    }
    if (response.isException)
        return exceptionMessage(response.exceptionName, response.exceptionReason, id);
    // An empty message means that the result cannot be encoded; the client then gets the encoder's
    // reason as an exception instead of waiting for a reply that never comes.
    QByteArray reply = resultMessage(response.result, &error, id);
    if (reply.isEmpty())
        return exceptionMessage(QStringLiteral("NSInvalidArgumentException"),
                                QStringLiteral("%1: %2").arg(*operation, error), id);
    return reply;
}

} // namespace helper
