/*
 * Turns messages into length-prefixed frames and back for a local socket between processes, and
 * supplies what is needed to set up such a socket: a private folder, random tokens and the
 * identity of the peer. A message is built as a map, encoded to bytes, framed and written; on the
 * other side the reader cuts its buffer back into payloads. Requests, results and exceptions can
 * carry an ID that ties an answer to its request, while notifications have none. The folder used
 * when the runtime folder is unsuitable is state shared by the whole process and is removed at
 * exit.
 */
#include "ZaroHelper/channel/HelperChannel.h"

#include "ZaroHelper/channel/HelperValue.h"
#include "platform/Log.h"

#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QMutex>
#include <QtCore/QRandomGenerator>
#include <QtCore/QtEndian>
#include <QtNetwork/QLocalSocket>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace helper {

// The length is big-endian and does not count its own four bytes. A payload of 5 bytes gives 00 00
// 00 05 and then the payload, 9 bytes in all.
QByteArray frame(const QByteArray& payload)
{
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), out.data());
    out += payload;
    return out;
}

// Takes one whole frame off the buffer, so it is called repeatedly until it returns false. False
// means either that more bytes are needed or that the stream is damaged, and payload is left
// untouched in both cases.
bool FrameReader::next(QByteArray* payload)
{
    if (m_damaged || m_buffer.size() < 4) return false;
    const quint32 length = qFromBigEndian<quint32>(m_buffer.constData());
    // Checked as soon as the header is there, so an absurd length is refused without waiting for
    // that many bytes. Damage is permanent: once a length is wrong, the start of the next frame
    // cannot be found.
    if (length == 0 || qint64(length) > m_maxFrameSize) {
        m_damaged = true;
        m_damage = length == 0 ? QStringLiteral("an empty frame")
                               : QStringLiteral("a frame of %1 bytes, more than %2")
                                     .arg(length)
                                     .arg(m_maxFrameSize);
        return false;
    }
    // Widened to 64 bits before adding the header, as a length near the 32-bit limit would wrap
    // around.
    if (m_buffer.size() < qint64(length) + 4) return false;
    *payload = m_buffer.mid(4, length);
    m_buffer.remove(0, qsizetype(length) + 4);
    return true;
}

bool peerCredentials(qintptr socketDescriptor, PeerCredentials* credentials)
{
    if (socketDescriptor < 0) return false;
    struct ucred cred {};
    socklen_t length = sizeof cred;
    // The kernel supplies these values for the connected peer, so they do not depend on anything
    // the peer sends. On failure credentials is left unchanged.
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0 ||
        length != sizeof cred)
        return false;
    credentials->pid = cred.pid;
    credentials->uid = cred.uid;
    credentials->gid = cred.gid;
    return true;
}

QByteArray randomToken()
{
    QByteArray token(32, Qt::Uninitialized);
    QRandomGenerator* generator = QRandomGenerator::system();
    for (char& c : token)
        c = char(generator->bounded(256));
    return token;
}

// Goes through all bytes without stopping at the first difference, so the time taken does not tell
// where two tokens of equal length differ. Two empty tokens count as unequal, so an unset token
// matches nothing.
bool tokensEqual(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size() || a.isEmpty()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

bool isPrivateFolder(const QString& path, QString* reason)
{
    auto why = [&](const QString& text) {
        if (reason) *reason = text;
        return false;
    };
    if (path.isEmpty() || !QDir::isAbsolutePath(path)) return why(QStringLiteral("not absolute"));
    struct stat st {};
    // lstat does not follow a link, so a symbolic link to a folder is refused as not being a
    // folder.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return why(QStringLiteral("missing"));
    if (!S_ISDIR(st.st_mode)) return why(QStringLiteral("not a folder"));
    if (st.st_uid != ::geteuid()) return why(QStringLiteral("owned by another user"));
    // No permission bit may be set for group or others: 0700 passes, while 0750 leaves 050 and
    // fails.
    if ((st.st_mode & 077) != 0) return why(QStringLiteral("open to other users"));
    return true;
}

namespace {

QString g_fallbackDirectory;
const QString kFallbackPrefix = QStringLiteral("zaro-helper-");

void removeFallbackDirectory()
{
    if (!g_fallbackDirectory.isEmpty()) QDir(g_fallbackDirectory).removeRecursively();
}

// Folders "zaro-helper-PID-XXXXXX" of ours whose process is gone: a program
// that was killed could not remove its own.
void removeStaleFallbackDirectories(const QString& temp)
{
    const QStringList names =
        QDir(temp).entryList({kFallbackPrefix + QStringLiteral("*")}, QDir::Dirs | QDir::System);
    for (const QString& name : names) {
        // A name such as zaro-helper-123-AbCdEf splits into 123 and AbCdEf. Any other number of
        // parts gives process 0 and is skipped.
        const QStringList parts = name.mid(kFallbackPrefix.size()).split(QLatin1Char('-'));
        bool ok = false;
        const qint64 pid = parts.size() == 2 ? parts[0].toLongLong(&ok) : 0;
        if (!ok || pid <= 0 || pid == ::getpid()) continue;
        // Signal 0 sends nothing and just tests whether the process exists. An error such as EPERM
        // still means a living process, so ESRCH alone lets the removal go on.
        if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH) continue; // still there
        const QString path = temp + QLatin1Char('/') + name;
        if (!isPrivateFolder(path)) continue; // not ours
        if (QDir(path).removeRecursively())
            platform::log(QStringLiteral("Removed the helper socket folder %1 of process %2, "
                                         "which is gone.")
                              .arg(path)
                              .arg(pid));
    }
}

} // namespace

// Prefers the user's runtime folder, then the fallback made earlier, and creates a new fallback
// last. Returns an empty string if none can be made, which callers must check. The mutex keeps two
// threads from creating a fallback each.
QString runtimeDirectory()
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    const QString xdg = QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR"));
    QString reason;
    if (!xdg.isEmpty() && isPrivateFolder(xdg, &reason)) return QDir::cleanPath(xdg);
    // Tested on every call, because a temporary folder can be deleted or have its permissions
    // changed while the program runs.
    if (!g_fallbackDirectory.isEmpty() && isPrivateFolder(g_fallbackDirectory))
        return g_fallbackDirectory;
    if (!xdg.isEmpty())
        platform::log(
            QStringLiteral("The runtime folder %1 is not private (%2); helper sockets go to a "
                           "private temporary folder.")
                .arg(xdg, reason));
    if (g_fallbackDirectory.isEmpty()) removeStaleFallbackDirectories(QDir::tempPath());
    // Named after this process, so that a later one can tell when it is stale.
    QByteArray templ = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + kFallbackPrefix +
                                         QString::number(::getpid()) + QStringLiteral("-XXXXXX"));
    // mkdtemp replaces the X characters in place, so templ holds the real path afterwards.
    if (!::mkdtemp(templ.data())) {
        platform::log(QStringLiteral("No private folder for helper sockets could be made in %1.")
                          .arg(QDir::tempPath()));
        return QString();
    }
    ::chmod(templ.constData(), 0700);
    const bool first = g_fallbackDirectory.isEmpty();
    g_fallbackDirectory = QFile::decodeName(templ);
    // Registered once, as the handler reads the path at exit and so removes the latest fallback.
    if (first) std::atexit(removeFallbackDirectory);
    return g_fallbackDirectory;
}

// The time limit covers the whole write, not each wait, and a negative one means no limit. After
// false, part of the bytes may already have been sent, so the stream cannot simply be continued
// with another frame.
bool writeAll(QLocalSocket* socket, const QByteArray& bytes, int msecs)
{
    if (socket->state() != QLocalSocket::ConnectedState) return false;
    QDeadlineTimer deadline(msecs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(msecs));
    if (socket->write(bytes) != bytes.size()) return false;
    while (socket->bytesToWrite() > 0) {
        if (deadline.hasExpired()) return false;
        const qint64 left = deadline.isForever() ? -1 : deadline.remainingTime();
        // A failed wait is ignored if the buffer is empty by then, since everything has been
        // handed over.
        if (!socket->waitForBytesWritten(int(left)) && socket->bytesToWrite() > 0) return false;
    }
    return true;
}

namespace {

QVariantMap withId(QVariantMap message, qint64 id)
{
    // A negative ID means none, and the key is then left out altogether.
    if (id >= 0) message.insert(QLatin1String(kRequestIdKey), id);
    return message;
}

} // namespace

QByteArray requestMessage(const QString& operation, const QVariantList& arguments, qint64 id)
{
    return encodeValue(withId(
        {{QLatin1String(kOperationKey), operation}, {QLatin1String(kArgumentsKey), arguments}},
        id));
}

QByteArray resultMessage(const QVariant& result, QString* error, qint64 id)
{
    // Tested up front so that the error can name the type. The empty array returned marks the
    // failure, and error may be null.
    if (!isEncodableValue(result)) {
        if (error)
            *error = QStringLiteral("a result of type %1 cannot be sent")
                         .arg(QString::fromLatin1(result.metaType().name()));
        return QByteArray();
    }
    return encodeValue(withId({{QLatin1String(kResultKey), result}}, id), error);
}

QByteArray exceptionMessage(const QString& name, const QString& reason, qint64 id)
{
    return encodeValue(withId(
        {{QLatin1String(kExceptionKey), QVariantMap{{QLatin1String(kExceptionNameKey), name},
                                                    {QLatin1String(kExceptionReasonKey), reason}}}},
        id));
}

QByteArray notificationMessage(const QString& name, const QVariant& object)
{
    return encodeValue(QVariantMap{{QLatin1String(kNotificationKey), name},
                                   {QLatin1String(kNotificationObjectKey), object}});
}

} // namespace helper
