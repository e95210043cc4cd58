#pragma once
// The one log sink. Every message goes to stderr and into an in-memory list
// that the log panel reads; tests capture it through LogCapture.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

void log(const QString& message);

// The one format of a caught exception:
// "<operation> (<className>):\n<exceptionName>\n<reason>".
void logException(const QString& operation, const QString& className, const QString& exceptionName,
                  const QString& reason);

// All messages logged so far (the oldest are dropped past a bound).
QStringList logMessages();
// The number of messages logged since the process started; never decreases.
qint64 logMessageCount();
// Messages from the given count on (as returned by logMessageCount()).
QStringList logMessagesSince(qint64 count);

// Whether messages also go to stderr (on by default).
void setLogToStderr(bool on);

// Announces every new message, on the thread that logged it.
class LogSink : public QObject {
    Q_OBJECT
public:
    static LogSink* instance();
signals:
    void messageLogged(const QString& message);
};

} // namespace platform
