// ZaroHelper: serves VarnoImExport to the program that started it.
//
//   ZaroHelper --socket PATH --parent PID
//
// The token that clients must show comes on standard input (one line, hex).
// PATH must lie in a private folder of this user. The helper registers there
// (exits with status 3 when another helper already serves there), writes
// "ready" on its standard output, and serves until it is told to end
// (SIGTERM, SIGINT) or its parent process is gone, whatever it is doing
// then: a request stuck in a read or in an importer's code never keeps it.
//
// Exit status: 0 when told to end, 2 for wrong arguments, 3 when it cannot
// register, 4 when its parent is gone.
//
// The helper's address space is bounded (ZARO_HELPER_MEMORY_LIMIT, in MiB;
// 4096 by default, 0 for none; never in AddressSanitizer builds, whose
// shadow memory needs far more): a decompression bomb or a runaway importer
// costs a failed allocation in the helper, not the machine's memory.

#include "Classes/images/ImageRepresentations.h"
#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "ZaroHelper/imexport/VarnoImExport.h"
#include "ZaroHelper/imexport/VarnoImExportWire.h"
#include "ZaroHelper/imexport/ZaroHelper.h"
#include "platform/Log.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>
#include <QtGui/QGuiApplication>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};

// The socket file the watchdog removes; set once this helper owns it.
char g_socketFile[helper::kMaxSocketPathLength + 1] = {};
std::atomic<bool> g_ownsSocketFile{false};

// Ends the process as soon as the parent is gone. The parent-death signal
// reaches only the event loop, which a request may hold for ever (a read
// that never ends, an importer that hangs); this thread does not wait for it.
void watchParent(pid_t parent)
{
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
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}

// Descriptors the program left open without close-on-exec are not the
// helper's to hold (nor to hand to what it runs).
void closeInheritedDescriptors()
{
    if (::close_range(3, ~0U, 0) == 0) return;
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

constexpr qint64 kDefaultMemoryLimitMiB = 4096;

void limitMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    return;
#else
    qint64 mebibytes = kDefaultMemoryLimitMiB;
    const QByteArray setting = qgetenv("ZARO_HELPER_MEMORY_LIMIT");
    if (!setting.isEmpty()) {
        bool ok = false;
        const qint64 value = setting.trimmed().toLongLong(&ok);
        if (ok && value >= 0 && value <= (qint64(1) << 30))
            mebibytes = value;
        else
            platform::log(
                QStringLiteral("%1: ZARO_HELPER_MEMORY_LIMIT %2 is no number of MiB; "
                               "the limit stays at %3 MiB.")
                    .arg(QLatin1String(kZaroHelperRegisteredName), QString::fromLocal8Bit(setting))
                    .arg(mebibytes));
    }
    if (mebibytes == 0) return;
    const rlim_t bytes = rlim_t(mebibytes) << 20;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_max != RLIM_INFINITY &&
        limit.rlim_max < bytes)
        return; // already tighter
    limit.rlim_cur = bytes;
    limit.rlim_max = bytes;
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        platform::log(QStringLiteral("%1: its memory cannot be limited: %2")
                          .arg(QLatin1String(kZaroHelperRegisteredName),
                               QString::fromLocal8Bit(std::strerror(errno))));
#endif
}

int fail(int status, const QString& message)
{
    platform::log(QStringLiteral("%1: %2").arg(QLatin1String(kZaroHelperRegisteredName), message));
    return status;
}

QByteArray readToken()
{
    char line[512];
    if (!std::fgets(line, sizeof line, stdin)) return QByteArray();
    return QByteArray::fromHex(QByteArray(line).trimmed());
}

} // namespace

int main(int argc, char** argv)
{
    closeInheritedDescriptors();
    limitMemory();
    // Pictures, fonts and text documents without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ZaroHelper"));

    QCommandLineParser parser;
    const QCommandLineOption socketOption(QStringLiteral("socket"),
                                          QStringLiteral("The socket to serve at."),
                                          QStringLiteral("path"));
    const QCommandLineOption parentOption(QStringLiteral("parent"),
                                          QStringLiteral("The process that started the helper."),
                                          QStringLiteral("pid"));
    parser.addOption(socketOption);
    parser.addOption(parentOption);
    if (!parser.parse(app.arguments()) || !parser.isSet(socketOption) ||
        !parser.isSet(parentOption))
        return fail(2, QStringLiteral("usage: ZaroHelper --socket PATH --parent PID"));
    bool ok = false;
    const pid_t parent = pid_t(parser.value(parentOption).toLongLong(&ok));
    if (!ok || parent <= 1) return fail(2, QStringLiteral("no parent process given"));

    // End with the parent; it may already have gone before this line ran.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return fail(4, QStringLiteral("the parent process is gone"));
    watchParent(parent);

    const QByteArray token = readToken();
    if (token.size() < 16) return fail(2, QStringLiteral("no token on standard input"));

    // A helper killed in a conversion leaves its converter's folder behind.
    varno::removeStaleConversionFolders();

    const QString socketPath = parser.value(socketOption);
    QString why;
    if (!helper::isPrivateFolder(QFileInfo(socketPath).absolutePath(), &why))
        return fail(
            3, QStringLiteral("the socket folder of %1 is not private (%2)").arg(socketPath, why));

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return fail(2, QStringLiteral("no signal pipe"));
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    QSocketNotifier signalNotifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        char c = 0;
        [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &c, 1);
        QCoreApplication::exit(0);
    });

    ZaroHelper root;
    helper::HelperServer server(
        token, [&root](const QString& operation, const QVariantList& arguments) {
            return imexport::dispatchVarnoImExport(root, operation, arguments);
        });
    if (!server.listen(socketPath))
        return fail(3, QStringLiteral("it cannot register at %1").arg(socketPath));
    const QByteArray socketFile = QFile::encodeName(socketPath);
    if (socketFile.size() < qsizetype(sizeof g_socketFile)) {
        std::memcpy(g_socketFile, socketFile.constData(), size_t(socketFile.size()));
        g_ownsSocketFile = true;
    }

    std::fputs(helper::kReadyLine, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);

    const int status = app.exec();
    g_ownsSocketFile = false;
    server.close();
    return status;
}
