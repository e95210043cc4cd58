#pragma once
// What every helper program does around serving its channel:
//
//   <helper> --socket PATH --parent PID
//
// The token that clients must show comes on standard input (one line, hex).
// PATH must lie in a private folder of this user. The helper serves until it
// is told to end (SIGTERM, SIGINT: status 0) or its parent is gone (status
// 4), whatever a request is doing then. Wrong arguments: status 2; a folder
// that is not private or a path another helper serves: status 3.

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <memory>

class QCoreApplication;
class QSocketNotifier;

namespace helper {

class HelperServer;

class HelperProcess {
public:
    // name: what its log lines begin with.
    explicit HelperProcess(const QString& name);
    ~HelperProcess();
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;

    // Descriptors the program left open without close-on-exec are not the
    // helper's to hold (nor to hand to what it runs). First thing in main.
    static void closeInheritedDescriptors();

    // Reads the arguments and the token, ties the helper's life to its
    // parent's, checks the socket's folder and takes SIGTERM and SIGINT as
    // the end. 0 when all is well, else the exit status (logged).
    int start(QCoreApplication& app);
    const QString& socketPath() const { return m_socketPath; }
    const QByteArray& token() const { return m_token; }

    // Serves at the socket and says "ready" on standard output; 0, or 3
    // (logged) when the path cannot be taken.
    int listen(HelperServer& server);
    // Runs the event loop; the exit status.
    int exec(QCoreApplication& app);

    // Logs "<name>: message" and answers status.
    int fail(int status, const QString& message) const;

private:
    QString m_name;
    QString m_socketPath;
    QByteArray m_token;
    std::unique_ptr<QSocketNotifier> m_signals;
};

} // namespace helper
