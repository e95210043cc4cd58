#include "ZaroHelper/channel/HelperTask.h"

#include "ZaroHelper/channel/HelperServer.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtNetwork/QLocalSocket>

#include <cmath>
#include <unistd.h>

namespace helper {
namespace {

constexpr char kClassName[] = "HelperTask";

QDeadlineTimer deadlineIn(double seconds)
{
    if (!(seconds > 0)) return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(std::ceil(seconds * 1000.0)));
}

int remaining(const QDeadlineTimer& deadline)
{
    if (deadline.isForever()) return -1;
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'g', 6);
}

} // namespace

HelperReply HelperProxy::call(const QString& operation, const QVariantList& arguments) const
{
    if (!m_task) {
        HelperReply reply;
        reply.exceptionName = QLatin1String(kInvalidReceivePortException);
        reply.exceptionReason = QStringLiteral("no helper");
        return reply;
    }
    return m_task->call(operation, arguments, m_timeout);
}

HelperTask::HelperTask(const QString& path, const QString& registeredProxyName, double timeout,
                       bool logging)
    : m_path(path), m_name(registeredProxyName), m_timeout(timeout), m_logging(logging)
{
}

HelperTask::~HelperTask()
{
    stop(true);
}

HelperProxy HelperTask::proxy()
{
    return proxyUsingTimeout(m_timeout);
}

HelperProxy HelperTask::proxyUsingTimeout(double seconds)
{
    if (!ensureRunning()) return HelperProxy();
    return HelperProxy(this, seconds);
}

bool HelperTask::ensureRunning()
{
    if (isRunning()) return true;
    if (m_process)
        platform::log(QStringLiteral("%1 (process %2) has ended; it is started again.")
                          .arg(m_name)
                          .arg(m_pid));
    return launch();
}

void HelperTask::terminate()
{
    stop(true);
}

bool HelperTask::isRunning() const
{
    if (!m_process || m_process->state() == QProcess::NotRunning || !m_socket ||
        m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    // A helper that ended since the last call has closed its end; notice that
    // here instead of in the middle of the next request.
    if (m_socket->bytesAvailable() == 0) m_socket->waitForReadyRead(0);
    return m_socket->state() == QLocalSocket::ConnectedState && m_socket->bytesAvailable() == 0;
}

qint64 HelperTask::processId() const
{
    return m_process ? m_process->processId() : 0;
}

void HelperTask::stop(bool graceful)
{
    if (m_socket) {
        m_socket->abort();
        m_socket.reset();
    }
    m_reader = FrameReader();
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            if (graceful) {
                m_process->terminate();
                if (!m_process->waitForFinished(1000)) {
                    m_process->kill();
                    m_process->waitForFinished(2000);
                }
            } else {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
            // The process has no id once it has ended: the one it had is logged.
            if (m_logging)
                platform::log(QStringLiteral("%1 (process %2) ended.").arg(m_name).arg(m_pid));
        }
        m_process.reset();
    }
    // A killed helper leaves its socket file behind; it was ours, so clear it.
    if (m_registered && !m_socketPath.isEmpty() && !HelperServer::isServing(m_socketPath))
        QFile::remove(m_socketPath);
    m_registered = false;
}

bool HelperTask::launch()
{
    stop(false);
    auto cannot = [this](const QString& why) {
        platform::log(QStringLiteral("%1 cannot be started: %2").arg(m_name, why));
        stop(false);
        return false;
    };
    const QFileInfo program(m_path);
    if (!program.isFile() || !program.isExecutable())
        return cannot(QStringLiteral("%1 is no program").arg(m_path));
    const QString folder = runtimeDirectory();
    if (folder.isEmpty()) return cannot(QStringLiteral("no private folder for its socket"));
    // A name of its own for every helper: one that was left running (an
    // orphan, a helper stuck in a request) never stands in the new one's way.
    m_socketPath = folder + QLatin1Char('/') + m_name + QLatin1Char('-') +
                   QString::fromLatin1(randomToken().left(6).toHex());
    if (QFile::encodeName(m_socketPath).size() > kMaxSocketPathLength)
        return cannot(QStringLiteral("the socket path %1 is too long").arg(m_socketPath));

    const QDeadlineTimer deadline = deadlineIn(m_startTimeout);
    const QByteArray token = randomToken();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_path);
    m_process->setArguments({QStringLiteral("--socket"), m_socketPath, QStringLiteral("--parent"),
                             QString::number(::getpid())});
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(remaining(deadline))) return cannot(m_process->errorString());
    m_pid = m_process->processId();
    m_process->write(token.toHex() + '\n');
    m_process->waitForBytesWritten(remaining(deadline));
    m_process->closeWriteChannel();

    QByteArray output;
    while (!output.contains('\n')) {
        if (!m_process->waitForReadyRead(remaining(deadline))) break;
        output += m_process->readAllStandardOutput();
    }
    if (output.left(output.indexOf('\n')).trimmed() != kReadyLine) {
        if (m_process->state() == QProcess::NotRunning ||
            m_process->waitForFinished(qMin(remaining(deadline), 200)))
            return cannot(QStringLiteral("it ended with status %1").arg(m_process->exitCode()));
        return cannot(
            QStringLiteral("it did not get ready within %1 s").arg(secondsText(m_startTimeout)));
    }

    m_socket = std::make_unique<QLocalSocket>();
    m_socket->connectToServer(m_socketPath);
    if (!m_socket->waitForConnected(remaining(deadline)))
        return cannot(QStringLiteral("no connection: %1").arg(m_socket->errorString()));
    PeerCredentials peer;
    if (!peerCredentials(m_socket->socketDescriptor(), &peer) || peer.uid != ::geteuid() ||
        qint64(peer.pid) != m_process->processId())
        return cannot(QStringLiteral("another process answers at %1").arg(m_socketPath));
    m_registered = true;
    m_reader.setMaxFrameSize(kMaxHelloFrameSize);
    if (!writeAll(m_socket.get(),
                  frame(encodeValue(QVariantMap{{QLatin1String(kTokenKey), token}})),
                  remaining(deadline)))
        return cannot(QStringLiteral("the connection broke"));
    QByteArray payload;
    bool timedOut = false;
    if (!readFrame(&payload, deadline, &timedOut))
        return cannot(QStringLiteral("it did not let us in"));
    bool ok = false;
    if (!decodeValue(payload, &ok, nullptr, decodedRequestBound(payload.size()))
             .toMap()
             .value(QLatin1String(kWelcomeKey))
             .toBool())
        return cannot(QStringLiteral("it did not let us in"));
    if (m_logging)
        platform::log(
            QStringLiteral("%1 started (process %2).").arg(m_name).arg(m_process->processId()));
    return true;
}

bool HelperTask::readFrame(QByteArray* payload, const QDeadlineTimer& deadline, bool* timedOut)
{
    *timedOut = false;
    for (;;) {
        m_reader.append(m_socket->readAll());
        if (m_reader.next(payload)) return true;
        if (m_reader.isDamaged() || m_socket->state() != QLocalSocket::ConnectedState) return false;
        if (deadline.hasExpired()) {
            *timedOut = true;
            return false;
        }
        if (!m_socket->waitForReadyRead(remaining(deadline))) {
            if (m_socket->bytesAvailable() > 0) continue;
            if (m_socket->state() == QLocalSocket::ConnectedState) {
                *timedOut = deadline.hasExpired();
                if (*timedOut) return false;
            } else {
                return false;
            }
        }
    }
}

HelperReply HelperTask::fail(HelperReply::Status status, const QString& operation,
                             const QString& name, const QString& reason)
{
    platform::logException(operation, QLatin1String(kClassName), name, reason);
    stop(false);
    HelperReply reply;
    reply.status = status;
    reply.exceptionName = name;
    reply.exceptionReason = reason;
    return reply;
}

HelperReply HelperTask::call(const QString& operation, const QVariantList& arguments,
                             double seconds, qint64 maxReplySize)
{
    if (!ensureRunning()) {
        HelperReply reply;
        reply.status = HelperReply::Status::NotRunning;
        reply.exceptionName = QLatin1String(kInvalidReceivePortException);
        reply.exceptionReason = QStringLiteral("%1 could not be started").arg(m_name);
        return reply;
    }
    const qint64 id = ++m_lastRequestId;
    const QByteArray request = requestMessage(operation, arguments, id);
    if (request.isEmpty()) {
        HelperReply reply;
        reply.status = HelperReply::Status::Exception;
        reply.exceptionName = QStringLiteral("NSInvalidArgumentException");
        reply.exceptionReason = QStringLiteral("the arguments of %1 cannot be sent").arg(operation);
        return reply;
    }
    const QDeadlineTimer deadline = deadlineIn(seconds);
    const QString timeoutReason =
        QStringLiteral("%1 gave no reply within %2 s").arg(m_name, secondsText(seconds));
    if (!writeAll(m_socket.get(), frame(request), remaining(deadline))) {
        if (deadline.hasExpired())
            return fail(HelperReply::Status::Timeout, operation,
                        QLatin1String(kPortTimeoutException), timeoutReason);
        return fail(HelperReply::Status::Disconnected, operation,
                    QLatin1String(kPortReceiveException),
                    QStringLiteral("the connection to %1 broke").arg(m_name));
    }
    m_reader.setMaxFrameSize(qMin(maxReplySize, kMaxFrameSize));
    for (;;) {
        QByteArray payload;
        bool timedOut = false;
        if (!readFrame(&payload, deadline, &timedOut)) {
            if (timedOut)
                return fail(HelperReply::Status::Timeout, operation,
                            QLatin1String(kPortTimeoutException), timeoutReason);
            return fail(
                HelperReply::Status::Disconnected, operation, QLatin1String(kPortReceiveException),
                m_reader.isDamaged()
                    ? QStringLiteral("%1 sent a damaged reply: %2").arg(m_name, m_reader.damage())
                    : QStringLiteral("the connection to %1 broke").arg(m_name));
        }
        bool ok = false;
        QString error;
        const QVariant message =
            decodeValue(payload, &ok, &error, kDecodedSizeFactor * m_reader.maxFrameSize());
        const QVariantMap map = message.toMap();
        const QVariant replyId = map.value(QLatin1String(kRequestIdKey));
        const bool hasId =
            replyId.typeId() == QMetaType::Int || replyId.typeId() == QMetaType::LongLong;
        // A reply to an earlier request is never this one's answer.
        if (ok && hasId && replyId.toLongLong() < id) {
            platform::log(QStringLiteral("%1 sent a reply to an earlier request (%2); it is left "
                                         "out.")
                              .arg(m_name)
                              .arg(replyId.toLongLong()));
            continue;
        }
        if (ok && (!hasId || replyId.toLongLong() != id))
            error = QStringLiteral("a reply to no request of ours");
        HelperReply reply;
        if (ok && error.isEmpty() && message.typeId() == QMetaType::QVariantMap &&
            map.contains(QLatin1String(kResultKey)) && map.size() == 2) {
            reply.status = HelperReply::Status::Ok;
            reply.value = map.value(QLatin1String(kResultKey));
            return reply;
        }
        const QVariant exception = map.value(QLatin1String(kExceptionKey));
        if (ok && error.isEmpty() && exception.typeId() == QMetaType::QVariantMap &&
            map.size() == 2) {
            const QVariantMap e = exception.toMap();
            reply.status = HelperReply::Status::Exception;
            reply.exceptionName = e.value(QLatin1String(kExceptionNameKey)).toString();
            reply.exceptionReason = e.value(QLatin1String(kExceptionReasonKey)).toString();
            return reply;
        }
        return fail(HelperReply::Status::Disconnected, operation,
                    QLatin1String(kPortReceiveException),
                    QStringLiteral("%1 sent a damaged reply%2")
                        .arg(m_name, error.isEmpty() ? QString() : QStringLiteral(": ") + error));
    }
}

} // namespace helper
