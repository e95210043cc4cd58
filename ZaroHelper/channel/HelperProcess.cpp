/*
 * Takes a helper program through its life: start() checks the arguments and ties the process to
 * its parent, listen() puts a HelperServer at the socket, exec() runs the event loop until a
 * signal ends it. They must be called in that order, since start() fills in the path and the token
 * that the later steps need. Two file-level globals reach code that has no object at hand: the
 * signal handler writes to g_signalPipe, and the watchdog thread reads g_socketFile once
 * g_ownsSocketFile is set.
 */
#include "ZaroHelper/channel/HelperProcess.h"

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "platform/Log.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QSocketNotifier>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace helper {
namespace {

int g_signalPipe[2] = {-1, -1};

// The socket file the watchdog removes; set once this helper owns it.
char g_socketFile[kMaxSocketPathLength + 1] = {};
std::atomic<bool> g_ownsSocketFile{false};

// Ends the process as soon as the parent is gone. The parent-death signal
// reaches only the event loop, which a request may hold for ever (a read
// that never ends, an importer that hangs); this thread does not wait for it.
void watchParent(pid_t parent)
{
    // The thread polls every 100 ms and leaves with _exit(), which runs no destructors, so the
    // socket file has to be unlinked by hand before it.
    std::thread([parent] {
        const timespec pause{0, 100 * 1000 * 1000};
        while (::getppid() == parent)
            ::nanosleep(&pause, nullptr);
        if (g_ownsSocketFile) ::unlink(g_socketFile);
        ::_exit(4);
    }).detach();
}

void onSignal(int)
{
    // Only a write of one byte happens here, because little else may be called in a signal
    // handler; the notifier made in start() does the rest from the event loop.
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

QByteArray readToken()
{
    // End of input gives an empty token, which start() refuses as shorter than 16 bytes; 32 hex
    // digits are thus the least that passes.
    char line[512];
    if (!std::fgets(line, sizeof line, stdin)) return QByteArray();
    return QByteArray::fromHex(QByteArray(line).trimmed());
}

} // namespace

HelperProcess::HelperProcess(const QString& name) : m_name(name) {}

HelperProcess::~HelperProcess() = default;

void HelperProcess::closeInheritedDescriptors()
{
    if (::close_range(3, ~0U, 0) == 0) return;
    // Without close_range() the descriptors are listed first and closed afterwards, so that the
    // folder does not change while it is read. The folder's own descriptor is left to closedir(),
    // and "." and ".." count as 0 and drop out.
    QList<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > 2 && fd != ::dirfd(folder)) open.append(fd);
        }
        ::closedir(folder);
    }
    for (int fd : open)
        ::close(fd);
}

int HelperProcess::fail(int status, const QString& message) const
{
    platform::log(QStringLiteral("%1: %2").arg(m_name, message));
    return status;
}

int HelperProcess::start(QCoreApplication& app)
{
    QCommandLineParser parser;
    const QCommandLineOption socketOption(QStringLiteral("socket"), QStringLiteral("The socket to serve at."),
                                          QStringLiteral("path"));
    const QCommandLineOption parentOption(QStringLiteral("parent"),
                                          QStringLiteral("The process that started the helper."),
                                          QStringLiteral("pid"));
    parser.addOption(socketOption);
    parser.addOption(parentOption);
    if (!parser.parse(app.arguments()) || !parser.isSet(socketOption) || !parser.isSet(parentOption))
        return fail(2, QStringLiteral("usage: %1 --socket PATH --parent PID").arg(m_name));
    bool ok = false;
    const pid_t parent = pid_t(parser.value(parentOption).toLongLong(&ok));
    // Process 1 usually adopts orphans, so with 1 as the parent a lost parent could not be told
    // from a living one.
    if (!ok || parent <= 1) return fail(2, QStringLiteral("no parent process given"));

    // End with the parent; it may already have gone before this line ran.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return fail(4, QStringLiteral("the parent process is gone"));
    // This comes before the token is read: fgets() may block, and the watchdog then still ends the
    // process when the parent goes.
    watchParent(parent);

    m_token = readToken();
    if (m_token.size() < 16) return fail(2, QStringLiteral("no token on standard input"));

    m_socketPath = parser.value(socketOption);
    QString why;
    if (!isPrivateFolder(QFileInfo(m_socketPath).absolutePath(), &why))
        return fail(3, QStringLiteral("the socket folder of %1 is not private (%2)").arg(m_socketPath, why));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return fail(2, QStringLiteral("no signal pipe"));
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    // A signal that comes before exec() leaves its byte in the socket pair, so it still ends the
    // loop once that runs.
    m_signals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(m_signals.get(), &QSocketNotifier::activated, &app, [] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::exit(0);
    });
    return 0;
}

int HelperProcess::listen(HelperServer& server)
{
    if (!server.listen(m_socketPath)) return fail(3, QStringLiteral("it cannot register at %1").arg(m_socketPath));
    const QByteArray socketFile = QFile::encodeName(m_socketPath);
    // The copy leaves out the terminator and relies on the zeroed array for it. The flag is set
    // last, so the watchdog never sees half a path.
    if (socketFile.size() < qsizetype(sizeof g_socketFile)) {
        std::memcpy(g_socketFile, socketFile.constData(), size_t(socketFile.size()));
        g_ownsSocketFile = true;
    }
    // The line goes out only after the server listens, as the starter connects on reading it, and
    // it is flushed because output to a pipe is buffered.
    std::fputs(kReadyLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    return 0;
}

int HelperProcess::exec(QCoreApplication& app)
{
    const int status = app.exec();
    g_ownsSocketFile = false;
    return status;
}

} // namespace helper
