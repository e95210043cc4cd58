/*
 * Starts a helper program, keeps a connection to it and turns calls from other threads into
 * request and reply frames. HelperTask hands work to a HelperConnection on a thread of its own
 * through runOn(); the connection launches the process when needed, sends the request and
 * registers a PendingCall. The caller then waits on that call's condition, not on the thread, so
 * the thread stays free to read replies and to send for other callers. Time-outs, damaged frames
 * and broken connections end in stop(), which fails the calls still waiting and kills the process;
 * the next call starts another.
 */
#include "ZaroHelper/channel/HelperTask.h"

#include "ZaroHelper/channel/HelperServer.h"
#include "ZaroHelper/channel/HelperValue.h"
#include "platform/Log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QWaitCondition>
#include <QtNetwork/QLocalSocket>

#include <cmath>
#include <unistd.h>

namespace helper {
namespace {

constexpr char kClassName[] = "HelperTask";
// Frames the helper pushes on its own (notifications) are small.
constexpr qint64 kMaxNotificationFrameSize = 65536;

QDeadlineTimer deadlineIn(double seconds)
{
    // Zero, a negative number and NaN all fail this test and mean no limit. Fractions are rounded
    // up, so 0.0004 s becomes 1 ms and not an expired deadline.
    if (!(seconds > 0)) return QDeadlineTimer(QDeadlineTimer::Forever);
    return QDeadlineTimer(qint64(std::ceil(seconds * 1000.0)));
}

int remaining(const QDeadlineTimer& deadline)
{
    // Qt's wait functions and writeAll() take -1 as no limit, while a deadline that has passed
    // must give 0 and not a negative number.
    if (deadline.isForever()) return -1;
    return int(qMax<qint64>(0, deadline.remainingTime()));
}

QString secondsText(double seconds)
{
    return QString::number(seconds, 'g', 6);
}

HelperReply failure(HelperReply::Status status, const QString& name, const QString& reason)
{
    HelperReply reply;
    reply.status = status;
    reply.exceptionName = name;
    reply.exceptionReason = reason;
    return reply;
}

bool isInteger(const QVariant& v)
{
    // The type is tested because toLongLong() would also turn the text "3" or the number 3.0 into
    // an id.
    return v.typeId() == QMetaType::Int || v.typeId() == QMetaType::LongLong;
}

} // namespace

// One call waiting for its reply; filled on the task's thread, read by the caller.
struct PendingCall {
    // The operation, id and size limit are set before the call is shared and do not change
    // afterwards, so they are read without the lock. The mutex guards finished and reply.
    QString operation;
    qint64 id = 0;
    qint64 maxReplySize = kMaxFrameSize;
    QMutex mutex;
    QWaitCondition finishedCondition;
    bool finished = false;
    HelperReply reply;

    void finish(const HelperReply& r)
    {
        QMutexLocker lock(&mutex);
        // The first outcome stands: a caller that has seen finished set can rely on the reply not
        // changing any more.
        if (finished) return;
        reply = r;
        finished = true;
        finishedCondition.wakeAll();
    }
};

// The process and the socket, on the task's own thread; every member
// function runs there.
class HelperConnection : public QObject {
public:
    // The object gets no parent, because an object with a parent cannot be moved to another
    // thread.
    HelperConnection(HelperTask* task, bool logging) : m_task(task), m_logging(logging) {}
    ~HelperConnection() override { stop(false); }

    bool ensureRunning();
    void stop(bool graceful, const QString& why = QString());
    bool isRunning() const;
    // Sends the request and registers the call; null (and *early) when it
    // could not be sent.
    std::shared_ptr<PendingCall> send(const QString& operation, const QVariantList& arguments,
                                      qint64 maxReplySize, const QDeadlineTimer& deadline,
                                      HelperReply* early);
    // The caller gave up waiting: the call fails as a time-out, the helper goes.
    void abandon(const std::shared_ptr<PendingCall>& call, const QString& reason);

    qint64 processId() const { return m_process ? m_process->processId() : 0; }
    QString socketPath() const { return m_socketPath; }
    void setStartTimeout(double seconds) { m_startTimeout = seconds; }

private:
    bool launch();
    bool readFrame(QByteArray* payload, const QDeadlineTimer& deadline);
    void readAvailable();
    void disconnected();
    void damaged(const QString& reason);
    void failAll(HelperReply::Status status, const QString& name, const QString& reason);
    qint64 replyBound() const;

    HelperTask* m_task;
    bool m_logging;
    double m_startTimeout = 15.0;
    QString m_socketPath;
    std::unique_ptr<QProcess> m_process;
    QLocalSocket* m_socket = nullptr;
    FrameReader m_reader;
    // Counts on when the helper is started again, so an id is not used twice by this object. The
    // first id is 1, which leaves -1 free for no id.
    qint64 m_lastRequestId = 0;
    qint64 m_pid = 0;          // the helper's process, kept for the log once it has ended
    bool m_registered = false; // our helper owns the socket file
    // The calls sent and not yet answered, by id. Each is shared with the caller waiting on it, so
    // it stays alive whichever side lets go first.
    QHash<qint64, std::shared_ptr<PendingCall>> m_pending;
};

bool HelperConnection::ensureRunning()
{
    // A process that ended without stop() leaves m_process set, which is what tells a restart from
    // a first start or a start after stop().
    if (isRunning()) return true;
    if (m_process)
        platform::log(QStringLiteral("%1 (process %2) has ended; it is started again.")
                          .arg(m_task->m_name)
                          .arg(m_pid));
    return launch();
}

bool HelperConnection::isRunning() const
{
    // Both are needed: a helper may still run after its connection broke, and it is then of no use
    // and gets replaced.
    return m_process && m_process->state() != QProcess::NotRunning && m_socket &&
           m_socket->state() == QLocalSocket::ConnectedState;
}

void HelperConnection::stop(bool graceful, const QString& why)
{
    if (m_socket) {
        // Not deleted at once: this may run inside one of the socket's own signals.
        m_socket->disconnect(this);
        // The signals are cut before this, as abort() would otherwise call disconnected(), which
        // calls stop() again.
        m_socket->abort();
        m_socket->deleteLater();
        m_socket = nullptr;
    }
    // Half a frame or the damage mark of the old connection must not carry over to the next one.
    m_reader = FrameReader();
    // The waiting callers are released before the process is waited for, so they do not sit
    // through its end as well.
    failAll(HelperReply::Status::Disconnected, QLatin1String(kPortReceiveException),
            why.isEmpty() ? QStringLiteral("%1 was stopped").arg(m_task->m_name) : why);
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            if (graceful) {
                // A graceful stop asks with SIGTERM and allows 1 s, then kills and allows 2 s
                // more, so this thread is held for up to 3 s here.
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
                platform::log(
                    QStringLiteral("%1 (process %2) ended.").arg(m_task->m_name).arg(m_pid));
        }
        m_process.reset();
    }
    // A killed helper leaves its socket file behind; it was ours, so clear it.
    if (m_registered && !m_socketPath.isEmpty() && !HelperServer::isServing(m_socketPath))
        QFile::remove(m_socketPath);
    m_registered = false;
}

bool HelperConnection::launch()
{
    // Whatever is left of an earlier helper goes first, socket file included, since m_socketPath
    // is about to be overwritten.
    stop(false);
    const QString& name = m_task->m_name;
    // Every failure below leaves through here, so a half-started process or an open socket does
    // not stay behind.
    auto cannot = [&](const QString& why) {
        platform::log(QStringLiteral("%1 cannot be started: %2").arg(name, why));
        stop(false);
        return false;
    };
    const QFileInfo program(m_task->m_path);
    if (!program.isFile() || !program.isExecutable())
        return cannot(QStringLiteral("%1 is no program").arg(m_task->m_path));
    const QString folder = runtimeDirectory();
    if (folder.isEmpty()) return cannot(QStringLiteral("no private folder for its socket"));
    // A name of its own for every helper: one that was left running (an
    // orphan, a helper stuck in a request) never stands in the new one's way.
    m_socketPath = folder + QLatin1Char('/') + name + QLatin1Char('-') +
                   QString::fromLatin1(randomToken().left(6).toHex());
    // The limit is in bytes, so the encoded name is measured. A folder of 30 bytes and a name of
    // 10 give 30 + 1 + 10 + 1 + 12 = 54, the 12 being the hex digits of 6 random bytes.
    if (QFile::encodeName(m_socketPath).size() > kMaxSocketPathLength)
        return cannot(QStringLiteral("the socket path %1 is too long").arg(m_socketPath));

    // One deadline covers all the steps to the welcome: if the helper takes 3 of 15 s to get
    // ready, 12 s are left for connecting and the token.
    const QDeadlineTimer deadline = deadlineIn(m_startTimeout);
    const QByteArray token = randomToken();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(m_task->m_path);
    m_process->setArguments({QStringLiteral("--socket"), m_socketPath, QStringLiteral("--parent"),
                             QString::number(::getpid())});
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(QIODevice::ReadWrite);
    if (!m_process->waitForStarted(remaining(deadline))) return cannot(m_process->errorString());
    m_pid = m_process->processId();
    // The token goes through standard input because other processes can see a program's arguments.
    m_process->write(token.toHex() + '\n');
    m_process->waitForBytesWritten(remaining(deadline));
    m_process->closeWriteChannel();

    QByteArray output;
    // The line may come in pieces, so output is collected until the newline. A helper that ends,
    // or the deadline, breaks the loop, and the comparison below then fails.
    while (!output.contains('\n')) {
        if (!m_process->waitForReadyRead(remaining(deadline))) break;
        output += m_process->readAllStandardOutput();
    }
    if (output.left(output.indexOf('\n')).trimmed() != kReadyLine) {
        // A helper that gave up can close its output just before its exit status is there, so the
        // status is waited for to log it rather than a time-out.
        if (m_process->state() == QProcess::NotRunning ||
            m_process->waitForFinished(qMin(remaining(deadline), 200)))
            return cannot(QStringLiteral("it ended with status %1").arg(m_process->exitCode()));
        return cannot(
            QStringLiteral("it did not get ready within %1 s").arg(secondsText(m_startTimeout)));
    }

    m_socket = new QLocalSocket(this);
    m_socket->connectToServer(m_socketPath);
    if (!m_socket->waitForConnected(remaining(deadline)))
        return cannot(QStringLiteral("no connection: %1").arg(m_socket->errorString()));
    // The token is sent only after this check: the peer must run as this user and be the very
    // process started above, not just one that listens at the path.
    PeerCredentials peer;
    if (!peerCredentials(m_socket->socketDescriptor(), &peer) || peer.uid != ::geteuid() ||
        qint64(peer.pid) != m_process->processId())
        return cannot(QStringLiteral("another process answers at %1").arg(m_socketPath));
    // Set only now that the socket is known to be our helper's, because stop() removes the file on
    // the strength of it.
    m_registered = true;
    m_reader.setMaxFrameSize(kMaxHelloFrameSize);
    if (!writeAll(m_socket, frame(encodeValue(QVariantMap{{QLatin1String(kTokenKey), token}})),
                  remaining(deadline)))
        return cannot(QStringLiteral("the connection broke"));
    // The welcome is read by blocking, and readyRead is connected only afterwards; otherwise
    // readAvailable() could take the welcome away and find it to be a reply to nothing.
    QByteArray payload;
    if (!readFrame(&payload, deadline)) return cannot(QStringLiteral("it did not let us in"));
    bool ok = false;
    if (!decodeValue(payload, &ok, nullptr, decodedRequestBound(payload.size()))
             .toMap()
             .value(QLatin1String(kWelcomeKey))
             .toBool())
        return cannot(QStringLiteral("it did not let us in"));
    connect(m_socket, &QLocalSocket::readyRead, this, &HelperConnection::readAvailable);
    connect(m_socket, &QLocalSocket::disconnected, this, &HelperConnection::disconnected);
    if (m_logging)
        platform::log(QStringLiteral("%1 started (process %2).").arg(name).arg(m_pid));
    // Whatever came right behind the welcome (a notification) is read now.
    if (m_reader.pending() > 0 || m_socket->bytesAvailable() > 0)
        QMetaObject::invokeMethod(this, &HelperConnection::readAvailable, Qt::QueuedConnection);
    return true;
}

bool HelperConnection::readFrame(QByteArray* payload, const QDeadlineTimer& deadline)
{
    for (;;) {
        // Bytes that are already buffered are taken before any wait, as waiting for new ones could
        // time out with the whole frame at hand.
        m_reader.append(m_socket->readAll());
        if (m_reader.next(payload)) return true;
        if (m_reader.isDamaged() || m_socket->state() != QLocalSocket::ConnectedState) return false;
        if (deadline.hasExpired()) return false;
        // A failed wait alone is no reason to give up. It ends the read only when no bytes are
        // there and the connection is gone or the time is up.
        if (!m_socket->waitForReadyRead(remaining(deadline)) && m_socket->bytesAvailable() == 0 &&
            (m_socket->state() != QLocalSocket::ConnectedState || deadline.hasExpired()))
            return false;
    }
}

// Gives back either a registered call to wait for or null with *early filled in, so the caller has
// an outcome in both cases.
std::shared_ptr<PendingCall> HelperConnection::send(const QString& operation,
                                                    const QVariantList& arguments,
                                                    qint64 maxReplySize,
                                                    const QDeadlineTimer& deadline,
                                                    HelperReply* early)
{
    const QString& name = m_task->m_name;
    if (!ensureRunning()) {
        *early = failure(HelperReply::Status::NotRunning,
                         QLatin1String(kInvalidReceivePortException),
                         QStringLiteral("%1 could not be started").arg(name));
        return nullptr;
    }
    // The id is taken before the arguments are encoded, so a request that cannot be sent uses one
    // up. Gaps do no harm, as ids are only compared.
    const qint64 id = ++m_lastRequestId;
    const QByteArray request = requestMessage(operation, arguments, id);
    if (request.isEmpty()) {
        *early = failure(HelperReply::Status::Exception,
                         QStringLiteral("NSInvalidArgumentException"),
                         QStringLiteral("the arguments of %1 cannot be sent").arg(operation));
        return nullptr;
    }
    auto call = std::make_shared<PendingCall>();
    call->operation = operation;
    call->id = id;
    call->maxReplySize = qMin(maxReplySize, kMaxFrameSize);
    // The call is registered before the bytes go out, so that its reply finds it however soon it
    // is read.
    m_pending.insert(id, call);
    if (!writeAll(m_socket, frame(request), remaining(deadline))) {
        // The call is taken out before stop(), since its outcome goes back through *early. The
        // connection cannot be kept: part of the frame may have been sent, and the helper would
        // take the next request for the rest of it.
        m_pending.remove(id);
        *early = deadline.hasExpired()
                     ? failure(HelperReply::Status::Timeout, QLatin1String(kPortTimeoutException),
                               QStringLiteral("%1 gave no reply in time").arg(name))
                     : failure(HelperReply::Status::Disconnected,
                               QLatin1String(kPortReceiveException),
                               QStringLiteral("the connection to %1 broke").arg(name));
        stop(false);
        return nullptr;
    }
    return call;
}

void HelperConnection::abandon(const std::shared_ptr<PendingCall>& call, const QString& reason)
{
    // The reply may have been read between the end of the caller's wait and this moment. The call
    // then keeps that reply and the helper lives on.
    if (m_pending.remove(call->id) == 0) return; // answered or failed meanwhile
    // The call has just left m_pending, so failAll() inside stop() would not reach it and it has
    // to be finished here.
    call->finish(failure(HelperReply::Status::Timeout, QLatin1String(kPortTimeoutException),
                         reason));
    // A helper that is stuck serves nobody: the others fail with it.
    stop(false, QStringLiteral("%1 was stopped after a time-out").arg(m_task->m_name));
}

void HelperConnection::failAll(HelperReply::Status status, const QString& name,
                               const QString& reason)
{
    // The table is emptied before the callers are woken, so the second round, when damaged() or
    // disconnected() goes on to stop(), finds nothing left to fail.
    const auto calls = m_pending.values();
    m_pending.clear();
    for (const auto& call : calls)
        call->finish(failure(status, name, reason));
}

qint64 HelperConnection::replyBound() const
{
    // The next frame may answer any of the waiting calls, so the largest of their limits counts.
    // Calls with limits of 10000 and 1048576 give 1048576; with none waiting, 65536 is left for
    // notifications.
    qint64 bound = kMaxNotificationFrameSize;
    for (const auto& call : m_pending)
        bound = qMax(bound, call->maxReplySize);
    return bound;
}

void HelperConnection::damaged(const QString& reason)
{
    const QString text = QStringLiteral("%1 sent a damaged reply%2")
                             .arg(m_task->m_name,
                                  reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
    failAll(HelperReply::Status::Disconnected, QLatin1String(kPortReceiveException), text);
    // After damage the start of the next frame is unknown, so the connection cannot be used
    // further and the helper goes with it.
    stop(false, text);
}

void HelperConnection::disconnected()
{
    // A helper that ended between calls is noticed by the next one; the
    // calls waiting now fail.
    if (m_pending.isEmpty()) return;
    const QString text = QStringLiteral("the connection to %1 broke").arg(m_task->m_name);
    failAll(HelperReply::Status::Disconnected, QLatin1String(kPortReceiveException), text);
    stop(false, text);
}

void HelperConnection::readAvailable()
{
    // This may have been queued by launch() and run only after stop() has dropped the socket.
    if (!m_socket) return;
    const QString& name = m_task->m_name;
    m_reader.append(m_socket->readAll());
    for (;;) {
        // Worked out again for each frame, because a call answered in the last round no longer
        // counts towards it.
        const qint64 bound = replyBound();
        m_reader.setMaxFrameSize(bound);
        QByteArray payload;
        if (!m_reader.next(&payload)) {
            if (m_reader.isDamaged()) damaged(m_reader.damage());
            return;
        }
        bool ok = false;
        QString error;
        // The decoded size is held to four times the frame limit, which is 4 * 65536 = 262144
        // while no call is waiting.
        const QVariant message = decodeValue(payload, &ok, &error, kDecodedSizeFactor * bound);
        if (!ok || message.typeId() != QMetaType::QVariantMap) {
            damaged(ok ? QString() : error);
            return;
        }
        const QVariantMap map = message.toMap();
        const QVariant replyId = map.value(QLatin1String(kRequestIdKey));
        const QVariant notification = map.value(QLatin1String(kNotificationKey));
        if (!replyId.isValid() && notification.typeId() == QMetaType::QString) {
            m_task->deliverNotification(notification.toString(),
                                        map.value(QLatin1String(kNotificationObjectKey)));
            continue;
        }
        // Anything that is no integer becomes -1, which is never in m_pending, and so ends as
        // damage below.
        const qint64 id = isInteger(replyId) ? replyId.toLongLong() : -1;
        const auto it = m_pending.constFind(id);
        if (it == m_pending.constEnd()) {
            // A reply to an earlier request is never another one's answer.
            if (id > 0 && id <= m_lastRequestId) {
                // With 7 as the last id sent and only 7 waiting, a reply to 5 is skipped here,
                // while a reply to 9 is damage.
                platform::log(
                    QStringLiteral("%1 sent a reply to an earlier request (%2); it is left out.")
                        .arg(name)
                        .arg(id));
                continue;
            }
            damaged(QStringLiteral("a reply to no request of ours"));
            return;
        }
        // A copy of the pointer, since the iterator is of no use once the entry is removed below.
        const std::shared_ptr<PendingCall> call = *it;
        // The reader let the frame through on the largest limit of all, so this call's own is
        // checked here: a reply of 5000 bytes to a call that allows 1000 passes the reader and is
        // stopped at this line.
        if (payload.size() > call->maxReplySize) {
            damaged(QStringLiteral("a frame of %1 bytes, more than %2")
                        .arg(payload.size())
                        .arg(call->maxReplySize));
            return;
        }
        const QVariant exception = map.value(QLatin1String(kExceptionKey));
        HelperReply reply;
        // The id is known to be there, so two entries mean the id and the result and nothing else.
        // A reply with both a result and an exception has three and is damage.
        if (map.contains(QLatin1String(kResultKey)) && map.size() == 2) {
            reply.status = HelperReply::Status::Ok;
            reply.value = map.value(QLatin1String(kResultKey));
        } else if (exception.typeId() == QMetaType::QVariantMap && map.size() == 2) {
            const QVariantMap e = exception.toMap();
            reply.status = HelperReply::Status::Exception;
            reply.exceptionName = e.value(QLatin1String(kExceptionNameKey)).toString();
            reply.exceptionReason = e.value(QLatin1String(kExceptionReasonKey)).toString();
        } else {
            damaged(QString());
            return;
        }
        // The entry goes before the caller wakes, so a second reply with this id is treated as one
        // to an earlier request.
        m_pending.remove(id);
        call->finish(reply);
    }
}

// --- HelperProxy -----------------------------------------------------------

HelperReply HelperProxy::call(const QString& operation, const QVariantList& arguments) const
{
    if (!m_task)
        return failure(HelperReply::Status::NotRunning, QLatin1String(kInvalidReceivePortException),
                       QStringLiteral("no helper"));
    return m_task->call(operation, arguments, m_timeout);
}

// --- HelperTask ------------------------------------------------------------

namespace {

// Runs f on the connection's thread and waits for it.
template <typename F>
void runOn(QThread* thread, QObject* context, F&& f)
{
    // A blocking call queued to the current thread would wait for itself for ever, so on the
    // task's own thread the function is run directly. References captured by f stay valid because
    // the caller waits until it has run.
    if (QThread::currentThread() == thread)
        f();
    else
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

} // namespace

HelperTask::HelperTask(const QString& path, const QString& registeredProxyName, double timeout,
                       bool logging)
    : m_path(path), m_name(registeredProxyName), m_timeout(timeout)
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("HelperTask ") + m_name);
    m_connection = new HelperConnection(this, logging);
    // From here on the connection is touched only through runOn(). No process is started yet; the
    // first proxy or call does that.
    m_connection->moveToThread(m_thread);
    m_thread->start();
}

HelperTask::~HelperTask()
{
    // The stop runs while this object is still whole, because the connection uses m_name for its
    // messages. The thread must still be running its loop for it, hence quit() comes after.
    runOn(m_thread, m_connection, [this] { m_connection->stop(true); });
    // Deleted on its own thread as that thread ends.
    m_connection->deleteLater();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

HelperProxy HelperTask::proxy()
{
    return proxyUsingTimeout(m_timeout);
}

HelperProxy HelperTask::proxyUsingTimeout(double seconds)
{
    bool running = false;
    // The helper is started here if need be, so asking for a proxy can block for as long as the
    // start timeout. The seconds given apply to the calls made through the proxy and not to this
    // start.
    runOn(m_thread, m_connection, [&] { running = m_connection->ensureRunning(); });
    if (!running) return HelperProxy();
    return HelperProxy(this, seconds);
}

void HelperTask::terminate()
{
    // Calls waiting on other threads fail as disconnected with this text. The task stays usable,
    // since the next call or proxy starts a new helper.
    runOn(m_thread, m_connection, [this] {
        m_connection->stop(true, QStringLiteral("%1 was terminated").arg(m_name));
    });
}

bool HelperTask::isRunning() const
{
    bool running = false;
    runOn(m_thread, m_connection, [&] { running = m_connection->isRunning(); });
    return running;
}

qint64 HelperTask::processId() const
{
    qint64 pid = 0;
    runOn(m_thread, m_connection, [&] { pid = m_connection->processId(); });
    return pid;
}

QString HelperTask::socketPath() const
{
    QString path;
    // stop() does not clear the path, so after the helper has ended this is still the last one
    // used.
    runOn(m_thread, m_connection, [&] { path = m_connection->socketPath(); });
    return path;
}

void HelperTask::setStartTimeout(double seconds)
{
    runOn(m_thread, m_connection, [&] { m_connection->setStartTimeout(seconds); });
}

void HelperTask::setNotificationHandler(NotificationHandler handler, QObject* context)
{
    QMutexLocker lock(&m_handlerMutex);
    m_handler = std::move(handler);
    m_handlerContext = context;
    // Kept apart from the pointer, which also becomes null when the context is destroyed;
    // deliverNotification() must then drop the notification and not run the handler without a
    // context.
    m_handlerHasContext = context != nullptr;
}

void HelperTask::deliverNotification(const QString& name, const QVariant& object)
{
    NotificationHandler handler;
    QPointer<QObject> context;
    bool hasContext = false;
    {
        // The handler is copied under the lock and run outside it, so a handler may itself call
        // setNotificationHandler() without a deadlock.
        QMutexLocker lock(&m_handlerMutex);
        handler = m_handler;
        context = m_handlerContext;
        hasContext = m_handlerHasContext;
    }
    if (!handler) return;
    if (!hasContext) {
        // Runs on the connection's thread: no reply is read until it returns, and a call() made
        // from it is refused.
        handler(name, object);
        return;
    }
    if (!context) return; // its receiver is gone
    // The handler runs later on the context's thread with its own copies, and Qt drops the event
    // if the context is destroyed before that.
    QMetaObject::invokeMethod(
        context.data(), [handler, name, object] { handler(name, object); }, Qt::QueuedConnection);
}

HelperReply HelperTask::call(const QString& operation, const QVariantList& arguments,
                             double seconds, qint64 maxReplySize)
{
    if (QThread::currentThread() == m_thread) {
        // The reply would be read by this very thread: it would never come.
        return failure(HelperReply::Status::Exception, QStringLiteral("NSInternalInconsistency"),
                       QStringLiteral("%1 called from its own thread").arg(operation));
    }
    // The clock starts before send(), so the time to start a helper counts against the call,
    // although launch() keeps to a limit of its own.
    const QDeadlineTimer deadline = deadlineIn(seconds);
    const QString timeoutReason =
        QStringLiteral("%1 gave no reply within %2 s").arg(m_name, secondsText(seconds));
    std::shared_ptr<PendingCall> pending;
    HelperReply reply;
    runOn(m_thread, m_connection, [&] {
        pending = m_connection->send(operation, arguments, maxReplySize, deadline, &reply);
    });
    if (pending) {
        bool finished = false;
        {
            QMutexLocker lock(&pending->mutex);
            // A wait may end without the call being finished, so the flag decides, and only a wait
            // that fails at the deadline leaves the loop.
            while (!pending->finished) {
                if (!pending->finishedCondition.wait(&pending->mutex, deadline)) break;
            }
            finished = pending->finished;
        }
        // The lock is released before this, because abandon() finishes the call under the same
        // mutex on the other thread. Afterwards the reply is there in either case, as the time-out
        // or as an answer that just came in.
        if (!finished)
            runOn(m_thread, m_connection,
                  [&] { m_connection->abandon(pending, timeoutReason); });
        QMutexLocker lock(&pending->mutex);
        reply = pending->reply;
    } else if (reply.status == HelperReply::Status::Timeout) {
        // send() does not know the limit in seconds, so its general text is replaced by the one
        // that names it.
        reply.exceptionReason = timeoutReason;
    }
    // Exceptions the helper reports go to the caller without a log line here, and a failed start
    // has been logged by launch().
    if (reply.status == HelperReply::Status::Timeout ||
        reply.status == HelperReply::Status::Disconnected)
        platform::logException(operation, QLatin1String(kClassName), reply.exceptionName,
                               reply.exceptionReason);
    return reply;
}

} // namespace helper
