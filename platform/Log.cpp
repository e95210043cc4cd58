#include "platform/Log.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

#include <cstdio>
#include <deque>

namespace platform {
namespace {

constexpr size_t kMaxKept = 10000;

struct LogState {
    QMutex mutex;
    std::deque<QString> messages;
    qint64 total = 0;
    bool toStderr = true;
};

LogState& state()
{
    static LogState s;
    return s;
}

} // namespace

void log(const QString& message)
{
    LogState& s = state();
    bool toStderr;
    {
        QMutexLocker lock(&s.mutex);
        s.messages.push_back(message);
        if (s.messages.size() > kMaxKept)
            s.messages.pop_front();
        ++s.total;
        toStderr = s.toStderr;
    }
    if (toStderr) {
        const QByteArray line = QDateTime::currentDateTime().toString(Qt::ISODateWithMs).toUtf8() +
                                " Zaro: " + message.toUtf8() + '\n';
        std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    }
    emit LogSink::instance()->messageLogged(message);
}

void logException(const QString& operation, const QString& className,
                  const QString& exceptionName, const QString& reason)
{
    log(QStringLiteral("%1 (%2):\n%3\n%4").arg(operation, className, exceptionName, reason));
}

QStringList logMessages()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return QStringList(s.messages.begin(), s.messages.end());
}

qint64 logMessageCount()
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.total;
}

QStringList logMessagesSince(qint64 count)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    const qint64 first = s.total - qint64(s.messages.size());
    QStringList out;
    for (qint64 i = std::max(count, first); i < s.total; ++i)
        out << s.messages[size_t(i - first)];
    return out;
}

void setLogToStderr(bool on)
{
    LogState& s = state();
    QMutexLocker lock(&s.mutex);
    s.toStderr = on;
}

LogSink* LogSink::instance()
{
    static LogSink* sink = new LogSink;
    return sink;
}

} // namespace platform
