#pragma once
// The program's end of a helper: launches the helper program, connects to it
// and sends it requests, each answered by copy.
//
// Launching: the task makes a fresh random token and starts the program
// (QProcess) with "--socket PATH --parent PID", PATH being the registered
// name and a random suffix of this helper's own ("NAME-1a2b3c4d5e6f") inside
// this user's private runtime folder (HelperChannel.h). The
// token goes to the helper's standard input, never onto its command line.
// The helper answers "ready" on its standard output once it serves; the task
// then connects, checks that the process at the other end is the one it
// started (SO_PEERCRED), and shows the token. The helper's standard error
// (its log) goes to ours.
//
// A time-out, a broken connection or a damaged reply is logged in the
// program's exception format; the task then kills the helper, and the next
// call starts a new one. An exception the helper reports is handed to the
// caller as it is (the connection is still good).
//
// Any thread: the process and the socket belong to a thread of the task's
// own, and a call from any thread hands its request to it and waits for its
// own reply (matched by id), so that several threads may call at once; the
// helper serves them one after another. A call that times out, and
// terminate() from any thread, end the helper and with it every call still
// waiting, which then fail as Disconnected.
//
// The helper may also push notifications (a name and a value) at any time;
// they reach the handler given to setNotificationHandler.

#include "ZaroHelper/channel/HelperChannel.h"

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <QtCore/QMutex>
#include <QtCore/QPointer>

#include <atomic>
#include <functional>
#include <memory>

class QObject;
class QThread;

namespace helper {

// The answer to one call.
struct HelperReply {
    enum class Status {
        Ok,           // value holds the result (invalid for nil)
        Exception,    // the helper reported an exception
        Timeout,      // no reply in time; the helper was killed
        Disconnected, // the connection broke or the reply was damaged; the helper was killed
        NotRunning,   // the helper could not be started or reached
    };
    Status status = Status::NotRunning;
    QVariant value;
    QString exceptionName;
    QString exceptionReason;

    bool isOk() const { return status == Status::Ok; }
};

// Exception names of the failures the channel itself reports.
inline constexpr char kPortTimeoutException[] = "NSPortTimeoutException";
inline constexpr char kPortReceiveException[] = "NSPortReceiveException";
inline constexpr char kInvalidReceivePortException[] = "NSInvalidReceivePortException";

class HelperTask;

// A handle on a running helper with a reply time-out; cheap to copy. A null
// proxy means no connection could be made.
class HelperProxy {
public:
    HelperProxy() = default;
    bool isNull() const { return !m_task; }
    double timeout() const { return m_timeout; }
    HelperTask* task() const { return m_task; }
    // Starts the helper again when it is gone. Any thread.
    HelperReply call(const QString& operation, const QVariantList& arguments = {}) const;

private:
    friend class HelperTask;
    HelperProxy(HelperTask* task, double timeout) : m_task(task), m_timeout(timeout) {}
    HelperTask* m_task = nullptr;
    double m_timeout = 0;
};

class HelperConnection;

class HelperTask {
public:
    // timeout: the default reply time-out in seconds (0 or less: none).
    // logging: log each start and end of the helper.
    HelperTask(const QString& path, const QString& registeredProxyName, double timeout,
               bool logging = false);
    ~HelperTask(); // ends the helper
    HelperTask(const HelperTask&) = delete;
    HelperTask& operator=(const HelperTask&) = delete;

    // The proxy with the default time-out, launching the helper when it is
    // not running; null when no connection can be made.
    HelperProxy proxy();
    HelperProxy proxyUsingTimeout(double seconds);
    // Ends the helper process (it is started again by the next proxy or call);
    // calls waiting for a reply fail as Disconnected.
    void terminate();

    // One request; seconds as for the time-out (0 or less: none). A reply
    // frame longer than maxReplySize bytes, or one whose value would cost more
    // than kDecodedSizeFactor times that once decoded, is damage: the helper
    // is killed and the call fails (Disconnected).
    HelperReply call(const QString& operation, const QVariantList& arguments, double seconds,
                     qint64 maxReplySize = kMaxFrameSize);

    // A notification the helper pushed: its name and its value. With a
    // context the handler runs on the context's thread (queued) and is dropped
    // with it; without, on the task's own thread. One handler; none clears it.
    using NotificationHandler = std::function<void(const QString& name, const QVariant& object)>;
    void setNotificationHandler(NotificationHandler handler, QObject* context = nullptr);

    bool isRunning() const;
    qint64 processId() const;
    QString path() const { return m_path; }
    QString registeredProxyName() const { return m_name; }
    double timeout() const { return m_timeout; }
    QString socketPath() const;
    // How long a start may take before it counts as failed (seconds).
    void setStartTimeout(double seconds);

private:
    friend class HelperConnection;
    void deliverNotification(const QString& name, const QVariant& object);

    QString m_path;
    QString m_name;
    double m_timeout;
    QThread* m_thread = nullptr;
    HelperConnection* m_connection = nullptr; // lives in m_thread

    mutable QMutex m_handlerMutex;
    NotificationHandler m_handler;
    QPointer<QObject> m_handlerContext;
    bool m_handlerHasContext = false;
};

} // namespace helper
