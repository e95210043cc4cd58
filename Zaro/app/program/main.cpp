// Zaro: the program. Starts the shell on the default database, or hands
// its arguments to the Zaro already running for this user.

#include "Zaro/app/program/BridgeWiring.h"
#include "Zaro/app/program/Program.h"
#include "Zaro/app/shell/DesktopEntry.h"
#include "Zaro/app/shell/SingleInstance.h"
#include "Zaro/app/shell/ZaroDelegate.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QDir>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QSessionManager>
#include <QtWidgets/QApplication>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int gSignalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
}

// The options and their help, shared by both ways of running.
struct Options {
    QCommandLineOption hidden{QStringLiteral("hidden"),
                              QStringLiteral("Start without opening any window.")};
    QCommandLineOption install{
        QStringLiteral("install-desktop-entry"),
        QStringLiteral("Register Zaro with the desktop (menu entry, file types, x-zaro and "
                       "x-zaro-item links) for this user, then end.")};

    void addTo(QCommandLineParser& parser) const
    {
        parser.setApplicationDescription(QStringLiteral(
            "Zaro, a document database. Files and folders given are imported into the current "
            "database; x-zaro: and x-zaro-item: URLs are handled. When Zaro already runs, they "
            "go to it."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(hidden);
        parser.addOption(install);
        parser.addPositionalArgument(QStringLiteral("items"),
                                     QStringLiteral("Files, folders or URLs to open."),
                                     QStringLiteral("[items...]"));
    }
};

void setApplicationNames()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zaro"));
    QCoreApplication::setApplicationName(QStringLiteral("Zaro"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
}

// Help, version and the desktop entry need no display.
bool wantsNoWindows(int argc, char* argv[])
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (a == "-h" || a == "--help" || a == "-v" || a == "--version" ||
            a == "--install-desktop-entry" || a == "--help-all")
            return true;
    }
    return false;
}

int runWithoutWindows(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);
    if (parser.isSet(options.install)) {
        QString error;
        if (!installDesktopEntry(QCoreApplication::applicationFilePath(), &error)) {
            std::fprintf(stderr, "Zaro: %s\n", qPrintable(error));
            return 1;
        }
        std::printf("Zaro: registered with the desktop for this user.\n");
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    setApplicationNames();
    if (wantsNoWindows(argc, argv))
        return runWithoutWindows(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication app(argc, argv);

    QCommandLineParser parser;
    Options options;
    options.addTo(parser);
    parser.process(app);

    const QStringList arguments =
        SingleInstance::resolvedArguments(parser.positionalArguments(), QDir::currentPath());
    SingleInstance instance;
    if (instance.forwardToRunning(arguments))
        return 0;
    // --- The bridge: a Zaro on the session bus takes them when its socket is gone.
    if (forwardArgumentsOverBus(arguments))
        return 0;

    Program::Options programOptions;
    programOptions.startHidden = parser.isSet(options.hidden);
    Program program(programOptions);
    ZaroDelegate& delegate = program.delegate();
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gSignalPipe) == 0) {
        auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &delegate, [&delegate, &app] {
            char byte = 0;
            [[maybe_unused]] const ssize_t got = ::read(gSignalPipe[0], &byte, 1);
            delegate.applicationShouldTerminate(&app);
        });
        std::signal(SIGTERM, onTerminationSignal);
        std::signal(SIGINT, onTerminationSignal);
    }

    // Later launches are taken once a quit can be asked for.
    instance.listen();
    Program::handOver(delegate, arguments);

    QObject::connect(
        &instance, &SingleInstance::argumentsReceived, &delegate,
        [&delegate](const QStringList& handed) { Program::receive(delegate, handed); });

    // Quitting, by whatever way it comes, asks the windows first.
    QObject::connect(&app, &QGuiApplication::lastWindowClosed, &delegate, [&delegate, &app] {
        if (!delegate.isTerminating() && delegate.didFinishStartup() &&
            delegate.controllers().isEmpty())
            delegate.applicationShouldTerminate(&app);
    });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &delegate,
                     [&delegate, &app](QSessionManager& manager) {
                         manager.release();
                         delegate.applicationShouldTerminate(&app);
                     });
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    return app.exec();
}
