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
// One thread: a task and its proxies are used by the thread that made the task.

#include "ZaroHelper/channel/HelperChannel.h"

#include <QtCore/QByteArray>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QVariantList>

#include <memory>

class QLocalSocket;
class QProcess;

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
    // Starts the helper again when it is gone.
    HelperReply call(const QString& operation, const QVariantList& arguments = {}) const;

private:
    friend class HelperTask;
    HelperProxy(HelperTask* task, double timeout) : m_task(task), m_timeout(timeout) {}
    HelperTask* m_task = nullptr;
    double m_timeout = 0;
};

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
    // Ends the helper process (it is started again by the next proxy or call).
    void terminate();

    // One request; seconds as for the time-out (0 or less: none). A reply
    // frame longer than maxReplySize bytes, or one whose value would cost more
    // than kDecodedSizeFactor times that once decoded, is damage: the helper
    // is killed and the call fails (Disconnected).
    HelperReply call(const QString& operation, const QVariantList& arguments, double seconds,
                     qint64 maxReplySize = kMaxFrameSize);

    bool isRunning() const;
    qint64 processId() const;
    QString path() const { return m_path; }
    QString registeredProxyName() const { return m_name; }
    double timeout() const { return m_timeout; }
    QString socketPath() const { return m_socketPath; }
    // How long a start may take before it counts as failed (seconds).
    void setStartTimeout(double seconds) { m_startTimeout = seconds; }

private:
    bool launch();
    bool ensureRunning();
    void stop(bool graceful);
    bool readFrame(QByteArray* payload, const QDeadlineTimer& deadline, bool* timedOut);
    HelperReply fail(HelperReply::Status status, const QString& operation, const QString& name,
                     const QString& reason);

    QString m_path;
    QString m_name;
    double m_timeout;
    bool m_logging;
    double m_startTimeout = 15.0;
    QString m_socketPath;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QLocalSocket> m_socket;
    FrameReader m_reader;
    qint64 m_lastRequestId = 0;
    qint64 m_pid = 0;          // the helper's process, kept for the log once it has ended
    bool m_registered = false; // our helper owns the socket file
};

} // namespace helper
