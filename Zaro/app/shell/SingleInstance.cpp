/*
 * Lets a later launch hand its arguments to the program already running, through a local socket
 * whose path is fixed in the constructor from runtimeFolder. forwardToRunning is the sending side:
 * it connects, checks which user listens, writes a length and an encoded payload, and waits for
 * the answer "ok". listen is the receiving side: it collects such a frame, decodes it, answers,
 * and then emits argumentsReceived. With an empty m_path both sides return false at once.
 * gListening records which object of this process listens, so that another object with the same
 * path can recognise its own process.
 */
#include "Zaro/app/shell/SingleInstance.h"

#include "ZaroHelper/channel/HelperChannel.h"
#include "platform/Log.h"

#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Leads the payload in encode and is compared in decode, so bytes from something else are refused
// even when they happen to parse as a list.
constexpr quint32 kMagic = 0x5a61726f; // "Zaro"

// The door this process listens at.
const SingleInstance* gListening = nullptr;

// Decides whether an argument keeps its spelling: "zaro:abc" has a scheme of four letters and
// counts as a URL, while "C:/a" has a scheme of one letter and "/tmp/a" begins with a slash, so
// both are taken as paths.
bool looksLikeURL(const QString& argument)
{
    const QUrl url(argument);
    const QString scheme = url.scheme();
    // One-letter schemes are drive letters elsewhere; here a path never
    // carries a scheme.
    return scheme.size() > 1 && !argument.startsWith(QLatin1Char('/'));
}

} // namespace

QString SingleInstance::runtimeFolder(QString* why)
{
    QString reason;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && helper::isPrivateFolder(runtime, &reason))
        return QDir::cleanPath(runtime);
    // A folder of the user's own beside everyone's temporary files; one made
    // by someone else, or open to others, is never used.
    const QString own =
        QDir(QDir::tempPath())
            .absoluteFilePath(QStringLiteral("zaro-%1").arg(qulonglong(::geteuid())));
    // EEXIST is no failure, since an earlier launch usually made the folder. Whether the folder
    // found there belongs to this user alone is decided by the check in the next branch, so that
    // check must also run after a successful mkdir.
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        reason = QString::fromLocal8Bit(std::strerror(errno));
    } else if (helper::isPrivateFolder(own, &reason)) {
        return own;
    }
    reason = QStringLiteral("%1: %2").arg(own, reason);
    if (why) *why = reason;
    return QString();
}

SingleInstance::SingleInstance(const QString& name, QObject* parent) : QObject(parent)
{
    QString why;
    const QString folder = runtimeFolder(&why);
    if (folder.isEmpty())
        platform::log(QStringLiteral("No private folder for the one-instance door: %1").arg(why));
    else
        m_path = QDir(folder).absoluteFilePath(name);
}

SingleInstance::~SingleInstance()
{
    // Another object may have started listening since, so the pointer is cleared just when it
    // still means this one; left dangling, it would be read by isOwnDoor.
    if (gListening == this) gListening = nullptr;
}

QStringList SingleInstance::resolvedArguments(const QStringList& arguments, const QString& folder)
{
    QStringList result;
    const QDir base(folder);
    for (const QString& argument : arguments) {
        if (argument.isEmpty())
            continue;
        // A relative name means something only against the folder of the launch, and the running
        // program may stand in another. With the folder /home/u, "a/../b.txt" becomes
        // "/home/u/b.txt", while "-x" stays as it is.
        if (argument.startsWith(QLatin1Char('-')) || looksLikeURL(argument))
            result.append(argument);
        else
            result.append(QDir::cleanPath(base.absoluteFilePath(argument)));
    }
    return result;
}

QByteArray SingleInstance::encode(const QStringList& arguments)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    // Both ends must name the same stream version: the two programs may run with different Qt
    // releases, whose default formats can differ.
    out.setVersion(QDataStream::Qt_6_0);
    out << kMagic << arguments;
    return data;
}

QStringList SingleInstance::decode(const QByteArray& data, bool* ok)
{
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0;
    QStringList arguments;
    in >> magic >> arguments;
    // Bytes left over after the list make the data bad too. An empty list with *ok true is a valid
    // message, so callers must look at ok and not at the list's size.
    const bool good = in.status() == QDataStream::Ok && magic == kMagic && in.atEnd();
    if (ok)
        *ok = good;
    return good ? arguments : QStringList();
}

bool SingleInstance::forwardToRunning(const QStringList& arguments, int timeout) const
{
    // The timeout counts for each of the three waits below (connecting, writing, the answer), so a
    // call can take about three times its length.
    if (m_path.isEmpty()) return false;
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(timeout))
        return false;
    // Whoever listens must be this user: another would learn the files and
    // commands handed over.
    helper::PeerCredentials server;
    if (!helper::peerCredentials(socket.socketDescriptor(), &server) || server.uid != ::geteuid()) {
        platform::log(QStringLiteral("The program listening at %1 is not this user's; nothing "
                                     "was handed over to it.")
                          .arg(m_path));
        socket.abort();
        return false;
    }
    const QByteArray payload = encode(arguments);
    // The frame is a big-endian length of four bytes and then the payload: 40 bytes of payload
    // travel as 44, led by 00 00 00 28. The reader in listen relies on this layout.
    QByteArray frame;
    QDataStream out(&frame, QIODevice::WriteOnly);
    out << quint32(payload.size());
    frame.append(payload);
    socket.write(frame);
    if (!socket.waitForBytesWritten(timeout))
        return false;
    // The running program answers once it took the arguments.
    if (!socket.waitForReadyRead(timeout))
        return false;
    return socket.readAll().startsWith("ok");
}

bool SingleInstance::listen()
{
    if (m_server)
        return m_server->isListening();
    if (m_path.isEmpty()) {
        platform::log(QStringLiteral("Later launches cannot reach this program: it has no "
                                     "private folder for its socket."));
        return false;
    }
    {
        // A copy that still runs keeps its door, even when it was too busy
        // to answer this launch.
        QLocalSocket probe;
        // This probe must come before removeServer below, which deletes the socket file and would
        // cut a living program off from later launches.
        probe.connectToServer(m_path);
        if (probe.waitForConnected(200)) {
            probe.abort();
            platform::log(QStringLiteral("Another copy of the program listens at %1; later "
                                         "launches go to it.")
                              .arg(m_path));
            return false;
        }
    }
    m_server = new QLocalServer(this);
    // Has to be set before listen, because the access rights are applied when the socket is made.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket left by a program that crashed answers nobody.
    QLocalServer::removeServer(m_path);
    if (!m_server->listen(m_path)) {
        platform::log(QStringLiteral("Later launches cannot reach this program: %1 (%2)")
                          .arg(m_path, m_server->errorString()));
        return false;
    }
    gListening = this;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (socket->bytesAvailable() < 4)
                    return;
                // Peeking leaves the length in the socket until the whole frame is there, since
                // readyRead may come for a part of it. For a payload of 40 bytes, a signal with 10
                // bytes available returns and one with 44 goes on.
                QDataStream in(socket->peek(4));
                quint32 size = 0;
                in >> size;
                if (size > kMaximumMessage) {
                    platform::log(QStringLiteral("A launch handed over too much; ignored."));
                    socket->abort();
                    return;
                }
                if (socket->bytesAvailable() < 4 + qint64(size))
                    return;
                socket->read(4);
                bool ok = false;
                const QStringList arguments = decode(socket->read(size), &ok);
                if (!ok) {
                    platform::log(QStringLiteral("A launch handed over damaged arguments; ignored."));
                    socket->write("error");
                    socket->disconnectFromServer();
                    return;
                }
                // The answer goes out before the signal is emitted: the receivers may take long
                // over the arguments, and the other launch waits only for its timeout.
                socket->write("ok");
                socket->flush();
                socket->disconnectFromServer();
                emit argumentsReceived(arguments);
            });
        }
    });
    return true;
}

bool SingleInstance::isOwnDoor() const
{
    // Paths are compared, not objects, so an instance made just for forwarding also learns that
    // the listener is in its own process.
    return !m_path.isEmpty() && gListening && gListening->m_path == m_path &&
           gListening->isListening();
}

bool SingleInstance::isListening() const
{
    return m_server && m_server->isListening();
}
