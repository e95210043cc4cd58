#include "Zaro/app/program/Program.h"

#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/panels/PanelsWiring.h"
#include "Zaro/app/program/BridgeWiring.h"
#include "Zaro/app/program/CaptureWiring.h"
#include "Zaro/app/program/DownloaderWiring.h"
#include "Zaro/app/program/ExchangeWiring.h"
#include "Zaro/app/program/ImportWiring.h"
#include "Zaro/app/program/LegacyWiring.h"
#include "Zaro/app/program/PreferencesWiring.h"
#include "Zaro/app/program/ProgramPluginProxies.h"
#include "Zaro/app/program/ProgramScripting.h"
#include "Zaro/app/shell/DesktopEntry.h"
#include "Zaro/app/shell/ShellPluginHooks.h"
#include "Zaro/app/shell/WindowKinds.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/gui/ShellServices.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "downloader/Downloader.h"

#include <QtCore/QUrl>
#include <QtGui/QGuiApplication>

struct Program::Parts {
    explicit Parts(const Options& options)
        : delegate((ShellServices::install(), ZaroPreferences::standardPreferences())),
          pluginHooks(KBase2Plugins::shared(), pluginContext, &delegate), scripting(delegate)
    {
        // Every window and the tray show the program's icon.
        QGuiApplication::setWindowIcon(programIcon());
        const bool startHidden = options.startHidden;
        delegate.hooks().isApplicationHidden = [startHidden] { return startHidden; };
        registerWindowKinds(delegate);

        // --- Plug-ins: the host behind the delegate's plug-in hooks, the command
        // plug-ins in every menu bar, and the databases' notices to extensions.
        pluginContext.selectedRecords = [this](QObject* sender) {
            return delegate.selectedFocusedRecordsForSender(sender);
        };
        pluginContext.kbaseOfSender = [this](QObject* sender) {
            return delegate.getKBaseOfSender(sender);
        };
        static ProgramPluginProxies pluginProxies;
        KBase2Plugins& host = KBase2Plugins::shared();
        host.setProxies(&pluginProxies);
        if (!options.pluginsFolder.isEmpty()) host.setBuiltInPluginsPath(options.pluginsFolder);
        pluginHooks.install(delegate.hooks().plugins);
        pluginHooks.installPluginCalls(delegate.hooks());
        MenuServices::shared().commandPlugins = [this] {
            return pluginHooks.commandPluginEntries();
        };
        ShellServices::install().setPluginReinitializer(
            [](KBase2& kbase, int reason) { KBase2Plugins::shared().reinitialize(kbase, reason); });
        ShellServices::install().setMetaDataReader([](const QString& path, QString* plugin) {
            QObject* reader = nullptr;
            std::optional<QVariantMap> metaData =
                KBase2Plugins::shared().metaDataForFile(path, &reader);
            if (plugin)
                *plugin =
                    reader ? QString::fromLatin1(reader->metaObject()->className()) : QString();
            return metaData;
        });

        // --- The panels: the workspace's panel hooks, the reload pass, the log.
        panels::install(delegate);
        // --- Import of files and folders, and the text-extraction helper.
        wireImport(delegate);
        // --- The exchange joined up: storage lists, templates, export, rebuild.
        wireExchange(delegate);
        // --- Capture: drag and drop of records, the clipboard's and the scripts' captures.
        wireCapture(delegate);
        // --- The older database format: converting an older database at start-up.
        wireLegacy(delegate);
        // --- The preferences window and the interval updater.
        wirePreferences(delegate, options.panesFolder.isEmpty() ? QStringList()
                                                                : QStringList{options.panesFolder});
        {
            // The downloader helper ends with the program too.
            std::function<void()> previous = delegate.hooks().terminateHelpers;
            delegate.hooks().terminateHelpers = [previous] {
                Downloader::killDownloader();
                if (previous) previous();
            };
        }
        if (options.startDownloader) wireDownloader(delegate);
        // --- Scripts, the session bus, background downloads, the badge, command URLs.
        wireBridge(delegate, [this](const QStringList& handed) { receive(delegate, handed); });

        delegate.awakeFromNib();
        // Command plug-ins that ask for the Dock menu go into the tray's.
        pluginHooks.setDockMenu(delegate.applicationDockMenu());
    }

    FunctionCommandPluginContext pluginContext;
    ZaroDelegate delegate;
    ShellPluginHooks pluginHooks;
    // Scripts and plug-ins reach the program through these.
    ProgramScripting scripting;
};

Program::Program(const Options& options) : m_parts(std::make_unique<Parts>(options)) {}

Program::~Program() = default;

ZaroDelegate& Program::delegate()
{
    return m_parts->delegate;
}

void Program::handOver(ZaroDelegate& delegate, const QStringList& arguments)
{
    QStringList files;
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1Char('-'))) continue;
        const QUrl url(argument);
        if (!argument.startsWith(QLatin1Char('/')) && url.scheme().size() > 1 &&
            url.scheme() != QLatin1String("file")) {
            delegate.getURL(argument);
        } else {
            files.append(url.scheme() == QLatin1String("file") ? url.toLocalFile() : argument);
        }
    }
    if (!files.isEmpty()) delegate.openFiles(files);
}

void Program::receive(ZaroDelegate& delegate, const QStringList& arguments)
{
    if (arguments.isEmpty())
        delegate.applicationOpenUntitledFile();
    else
        handOver(delegate, arguments);
}
