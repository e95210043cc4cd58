// Zaro: the program. Starts the shell on the default database, or hands
// its arguments to the Zaro already running for this user.

#include "Zaro/app/shell/DesktopEntry.h"
#include "Zaro/app/shell/WindowKinds.h"

#include "Zaro/gui/ShellServices.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/program/ProgramScripting.h"
#include "Zaro/app/program/CaptureWiring.h"
#include "Zaro/app/program/ExchangeWiring.h"
#include "downloader/Downloader.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/app/shell/SingleInstance.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/app/program/ImportWiring.h"
// The older database format: the conversion behind the start-up offer.
#include "Zaro/app/program/LegacyWiring.h"
#include "Zaro/app/program/PreferencesWiring.h"

#include "platform/Log.h"

// Plug-ins.
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/app/shell/ShellPluginHooks.h"
#include "Zaro/app/program/ProgramPluginProxies.h"
// --- The panels (info, properties, groups, history, log) ---
#include "Zaro/app/panels/PanelsWiring.h"
// The downloader helper started with the program.
#include "Zaro/app/program/DownloaderWiring.h"
// --- Scripts, the session bus, background downloads, badge, command URLs ---
#include "Zaro/app/program/BridgeWiring.h"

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

// Files, folders and metadata files go to the import; item links and
// command URLs to the URL handling.
void handOver(ZaroDelegate& delegate, const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(argument);
        if (!argument.startsWith(QLatin1Char('/')) && url.scheme().size() > 1 &&
            url.scheme() != QLatin1String("file")) {
            delegate.getURL(argument);
        } else {
            files.append(url.scheme() == QLatin1String("file") ? url.toLocalFile() : argument);
        }
    }
    if (!files.isEmpty())
        delegate.openFiles(files);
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
    const QCommandLineOption& hidden = options.hidden;

    const QStringList arguments =
        SingleInstance::resolvedArguments(parser.positionalArguments(), QDir::currentPath());
    SingleInstance instance;
    if (instance.forwardToRunning(arguments))
        return 0;
    // --- The bridge: a Zaro on the session bus takes them when its socket is gone.
    if (forwardArgumentsOverBus(arguments))
        return 0;

    ShellServices::install();
    ZaroDelegate delegate(ZaroPreferences::standardPreferences());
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
    const bool startHidden = parser.isSet(hidden);
    delegate.hooks().isApplicationHidden = [startHidden] { return startHidden; };
    registerWindowKinds(delegate);

    // --- Plug-ins: the host behind the delegate's plug-in hooks, the command
    // plug-ins in every menu bar, and the databases' notices to extensions.
    FunctionCommandPluginContext pluginContext;
    pluginContext.selectedRecords = [&delegate](QObject* sender) {
        return delegate.selectedFocusedRecordsForSender(sender);
    };
    pluginContext.kbaseOfSender = [&delegate](QObject* sender) {
        return delegate.getKBaseOfSender(sender);
    };
    static ProgramPluginProxies pluginProxies;
    KBase2Plugins::shared().setProxies(&pluginProxies);
    ShellPluginHooks pluginHooks(KBase2Plugins::shared(), pluginContext, &delegate);
    pluginHooks.install(delegate.hooks().plugins);
    pluginHooks.installPluginCalls(delegate.hooks());
    MenuServices::shared().commandPlugins = [&pluginHooks] { return pluginHooks.commandPluginEntries(); };
    ShellServices::install().setPluginReinitializer([](KBase2& kbase, int reason) {
        KBase2Plugins::shared().reinitialize(kbase, reason);
    });
    ShellServices::install().setMetaDataReader([](const QString& path, QString* plugin) {
        QObject* reader = nullptr;
        std::optional<QVariantMap> metaData = KBase2Plugins::shared().metaDataForFile(path, &reader);
        if (plugin) *plugin = reader ? QString::fromLatin1(reader->metaObject()->className()) : QString();
        return metaData;
    });
    // --- End of plug-ins.

    // Scripts and plug-ins reach the program through these.
    ProgramScripting scripting(delegate);
    // --- The panels: the workspace's panel hooks, the reload pass, the log ---
    panels::install(delegate);
    // --- Import of files and folders, and the text-extraction helper ---------------------
    wireImport(delegate);
    // --- The exchange joined up: storage lists, templates, export, rebuild ---------------
    wireExchange(delegate);
    // --- Capture: drag and drop of records, the clipboard's and the scripts' captures ---
    wireCapture(delegate);
    // --- The older database format: converting an older database at start-up ------------
    wireLegacy(delegate);
    // --- The preferences window and the interval updater --------------------------------
    wirePreferences(delegate);
    {
        // The downloader helper ends with the program too.
        std::function<void()> previous = delegate.hooks().terminateHelpers;
        delegate.hooks().terminateHelpers = [previous] {
            Downloader::killDownloader();
            if (previous) previous();
        };
    }
    // --- The downloader helper: started with the program (DownloaderWiring.cpp) -------
    wireDownloader(delegate);
    // --- End of the downloader helper.
    // --- Scripts, the session bus, background downloads, the badge, command URLs ---
    wireBridge(delegate, [&delegate](const QStringList& handed) {
        if (handed.isEmpty())
            delegate.applicationOpenUntitledFile();
        else
            handOver(delegate, handed);
    });
    // --- End of the bridge.
    delegate.awakeFromNib();
    // Command plug-ins that ask for the Dock menu go into the tray's.
    pluginHooks.setDockMenu(delegate.applicationDockMenu());
    handOver(delegate, arguments);

    QObject::connect(&instance, &SingleInstance::argumentsReceived, &delegate,
                     [&delegate](const QStringList& handed) {
                         if (handed.isEmpty())
                             delegate.applicationOpenUntitledFile();
                         else
                             handOver(delegate, handed);
                     });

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
