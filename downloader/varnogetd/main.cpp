// varnogetd: the downloader helper. Loads web pages off screen for the
// program that started it and serves VarnoDownloader over the helper
// channel.
//
//   varnogetd --socket PATH --parent PID
//
// The token that clients must show comes on standard input (one line, hex).
// PATH must lie in a private folder of this user; the helper refuses to
// start (status 3) when another helper already serves there. It writes
// "ready" on its standard output and serves until told to end (SIGTERM,
// SIGINT, status 0) or until its parent is gone (status 4). Wrong arguments:
// status 2.
//
// Requests are served one at a time; a page load waits in short slices, and
// background snapshot jobs go on loading meanwhile. Their ends are pushed to
// the client as notifications with the page's URL string.

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "downloader/VarnoDownloader.h"
#include "downloader/VarnoDownloaderWire.h"
#include "downloader/capture/CaptureDownloader.h"
#include "downloader/capture/CaptureEngine.h"
#include "downloader/capture/CaptureWebSettings.h"
#include "platform/Log.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QFileInfo>
#include <QtCore/QSocketNotifier>
#include <QtWidgets/QApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
char g_socketFile[helper::kMaxSocketPathLength + 1] = {};
std::atomic<bool> g_ownsSocketFile{false};

// Ends the process as soon as the parent is gone, whatever a request is doing.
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

void closeInheritedDescriptors()
{
    ::close_range(3, ~0U, 0);
}

int fail(int status, const QString& message)
{
    platform::log(
        QStringLiteral("%1: %2").arg(QLatin1String(kVarnoDownloaderRegisteredName), message));
    return status;
}

QByteArray readToken()
{
    char line[512];
    if (!std::fgets(line, sizeof line, stdin)) return QByteArray();
    return QByteArray::fromHex(QByteArray(line).trimmed());
}

// Pages without a display and without the GPU; the engine's sandbox needs a
// user other than root.
void prepareWebEngine()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) flags += (flags.isEmpty() ? "" : " ") + QByteArray("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

int main(int argc, char** argv)
{
    closeInheritedDescriptors();
    prepareWebEngine();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnogetd"));
    app.setQuitOnLastWindowClosed(false);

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
        return fail(2, QStringLiteral("usage: varnogetd --socket PATH --parent PID"));
    bool ok = false;
    const pid_t parent = pid_t(parser.value(parentOption).toLongLong(&ok));
    if (!ok || parent <= 1) return fail(2, QStringLiteral("no parent process given"));
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) return fail(4, QStringLiteral("the parent process is gone"));
    watchParent(parent);

    const QByteArray token = readToken();
    if (token.size() < 16) return fail(2, QStringLiteral("no token on standard input"));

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

    webcapture::CaptureEngine& engine = webcapture::CaptureEngine::shared();
    // Tests shorten the waits; a value that is no positive number is ignored.
    if (const double page = qEnvironmentVariable("ZARO_CAPTURE_PAGE_TIMEOUT").toDouble(); page > 0)
        engine.setPageTimeout(page);
    if (const double job = qEnvironmentVariable("ZARO_CAPTURE_JOB_TIMEOUT").toDouble(); job > 0)
        engine.setJobTimeout(job);
    // Every page follows the web settings the program keeps (the web pane's).
    engine.setPageSettingsProvider(webcapture::currentWebSettings);
    webcapture::CaptureDownloader root(engine);
    helper::HelperServer server(
        token, [&root, &engine](const QString& operation, const QVariantList& arguments) {
            // Counters of the queue, for the program's diagnostics and the tests.
            if (operation == QLatin1String("numberOfQueuedSnapshots") && arguments.isEmpty())
                return helper::HelperResponse::value(engine.numberOfQueuedSnapshots());
            if (operation == QLatin1String("numberOfDownloadingSnapshots") && arguments.isEmpty())
                return helper::HelperResponse::value(engine.numberOfDownloadingSnapshots());
            return downloaderwire::dispatchVarnoDownloader(root, operation, arguments);
        });
    QObject::connect(&engine, &webcapture::CaptureEngine::snapshotNotification, &server,
                     [&server](const QString& name, const QString& url) {
                         server.postNotification(name, url);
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
    engine.clearBackgroundSnapshotQueue();
    server.close();
    return status;
}
