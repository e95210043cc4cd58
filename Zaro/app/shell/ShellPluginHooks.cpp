/*
 * Connects the shell's plug-in hooks to the KBase2Plugins host. Plug-in objects are wrapped in
 * adapters that the menu builders see as ShellPluginClass, and the import and export hooks later
 * turn such a pointer back into the plug-in. Command plug-ins take another route: menu bars are
 * remembered as they arrive, and nothing is placed in them until the initCommandPlugins hook has
 * run. The installed lambdas hold a pointer to this object, so it must outlive every use of the
 * hooks.
 */
#include "Zaro/app/shell/ShellPluginHooks.h"

#include "Zaro/scripting/plugins/PluginBoundary.h"
#include "Zaro/scripting/plugins/PluginProxies.h"

#include "Zaro/scripting/plugins/KBase2Plugins.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

#include <stdexcept>

namespace {

// Titles made here match a menu only if that menu was built from the same source text and
// translation context.
QString menuTitle(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

// The delegate's menu builders catch std::exception; whatever else a
// plug-in throws is turned into one.
template <class Body> auto guarded(Body&& body)
{
    try {
        return body();
    } catch (const std::exception&) {
        throw;
    } catch (...) {
        throw std::runtime_error("the plug-in threw an exception not derived from std::exception");
    }
}

// One plug-in class as the delegate's menu builders see it.
class ShellPluginAdapter : public ShellPluginClass {
public:
    explicit ShellPluginAdapter(QObject* plugin) : m_plugin(plugin) {}
    QString className() const override { return KBase2Plugins::classNameOfPlugin(m_plugin); }
    QString formatDescription() const override
    {
        // A plug-in of another kind gives an empty answer, here and in the similar methods below,
        // so callers can ask an adapter without knowing its kind.
        auto* p = qobject_cast<ZaroExportFilePlugin*>(m_plugin);
        return p ? guarded([p] { return p->formatDescription(); }) : QString();
    }
    QString dataDescription() const override
    {
        auto* p = qobject_cast<ZaroExportDataPlugin*>(m_plugin);
        return p ? guarded([p] { return p->dataDescription(); }) : QString();
    }
    QString pathExtension() const override
    {
        auto* p = qobject_cast<ZaroExportFilePlugin*>(m_plugin);
        return p ? guarded([p] { return p->pathExtension(); }) : QString();
    }
    bool isExportDataPlugin() const override
    {
        // A plug-in that implements both interfaces counts as a file exporter, the same precedence
        // that exportWithPlugin uses.
        return !qobject_cast<ZaroExportFilePlugin*>(m_plugin) && qobject_cast<ZaroExportDataPlugin*>(m_plugin);
    }
    QStringList dataDescriptions() const override
    {
        auto* p = qobject_cast<ZaroImportMultipleDataPlugin*>(m_plugin);
        return p ? guarded([p] { return p->dataDescriptions(); }) : QStringList();
    }
    QMenu* pluginMenu() const override
    {
        return guarded([this]() -> QMenu* {
            if (!pluginAnswers(m_plugin, PluginOperation::PluginMenu)) return nullptr;
            return qobject_cast<ZaroPluginClass*>(m_plugin)->pluginMenu();
        });
    }
    QString localizedBundleName() const override { return className(); }
    bool didCreateMenuItem(QAction* item) override
    {
        // YES means only that the plug-in was told, not that it did something with the item.
        return guarded([this, item] {
            if (!pluginAnswers(m_plugin, PluginOperation::DidCreateMenuItem)) return false;
            qobject_cast<ZaroPluginClass*>(m_plugin)->didCreateMenuItem(item);
            return true;
        });
    }
    // Export-file plug-ins' options in the save panel.
    QWidget* accessoryView() const override
    {
        auto* p = qobject_cast<ZaroExportFilePlugin*>(m_plugin);
        if (!p || !pluginAnswers(m_plugin, PluginOperation::AccessoryView)) return nullptr;
        return guarded([p] { return p->accessoryView(); });
    }

    // Not deleted by the adapter. It is also the key by which shellClass finds an existing
    // adapter.
    QObject* m_plugin;
};

} // namespace

ShellPluginHooks::ShellPluginHooks(KBase2Plugins& host, CommandPluginContext& context,
                                   QObject* delegate)
    : m_host(host), m_commands(host, context, delegate)
{
}

ShellPluginHooks::~ShellPluginHooks() = default;

// Keeps one adapter per plug-in: asked twice for the same object, it returns the same pointer.
// Adding further adapters does not move existing ones, since m_classes holds them through
// unique_ptr, so menu code can keep the pointer and hand it back later.
ShellPluginClass* ShellPluginHooks::shellClass(QObject* plugin)
{
    for (const auto& adapter : m_classes)
        if (static_cast<ShellPluginAdapter*>(adapter.get())->m_plugin == plugin)
            return adapter.get();
    m_classes.push_back(std::make_unique<ShellPluginAdapter>(plugin));
    return m_classes.back().get();
}

// Compares addresses and does not read through shellClass, so a null or unknown pointer simply
// yields null.
QObject* ShellPluginHooks::pluginOfShellClass(const ShellPluginClass* shellClass) const
{
    for (const auto& adapter : m_classes)
        if (adapter.get() == shellClass)
            return static_cast<ShellPluginAdapter*>(adapter.get())->m_plugin;
    return nullptr;
}

// A null list from the host becomes an empty one; otherwise the host's order is kept.
QList<ShellPluginClass*> ShellPluginHooks::shellClasses(const QList<QObject*>* plugins)
{
    QList<ShellPluginClass*> result;
    if (plugins)
        for (QObject* plugin : *plugins)
            result.append(shellClass(plugin));
    return result;
}

void ShellPluginHooks::install(ShellPlugins& hooks)
{
    hooks.loadPlugins = [this] { m_host.loadPlugins(); };
    hooks.exportFilePlugins = [this] { return shellClasses(m_host.exportFilePlugins()); };
    hooks.exportDataPlugins = [this] { return shellClasses(m_host.exportDataPlugins()); };
    hooks.importMultipleDataPlugins = [this] {
        return shellClasses(m_host.importMultipleDataPlugins());
    };
    hooks.initCommandPlugins = [this] {
        // Must be set before the loop, because placeCommandPlugins returns early while it is
        // false.
        m_ready = true;
        // Catches up on bars that arrived too early. Bars destroyed since then have become null in
        // their QPointer and are skipped. The others are already in m_bars, so placeCommandPlugins
        // does not append to the list being walked.
        for (const QPointer<QMenuBar>& bar : std::as_const(m_bars))
            if (bar) placeCommandPlugins(bar);
        // The dock menu is not found through a menu bar, so it is placed by itself.
        CommandPluginHostMenus dock;
        dock[CommandPluginHostMenus::kDock] = m_dockMenu;
        placeInto(dock);
    };
    hooks.reinitialize = [this](KBase2& kbase, int reason) { m_host.reinitialize(kbase, reason); };
    hooks.deinitialize = [this] { m_host.deinitialize(); };
    hooks.placeCommandPlugins = [this](QMenuBar* bar) { placeCommandPlugins(bar); };
}

// Takes the menus by value because it clears entries in its own copy. A menu already in m_filled
// is set to null, so calling this again for the same bar passes on only menus not seen before and
// does not offer a filled one a second time.
void ShellPluginHooks::placeInto(CommandPluginHostMenus menus)
{
    for (QPointer<QMenu>& menu : menus.menus) {
        if (!menu) continue;
        if (m_filled.contains(menu))
            menu = nullptr;
        else
            m_filled.append(menu);
    }
    m_commands.initCommandPlugins(menus);
}

void ShellPluginHooks::placeCommandPlugins(QMenuBar* bar)
{
    if (!bar) return;
    // Remembered even when the plug-ins are not ready yet; the initCommandPlugins hook comes back
    // to it.
    if (!m_bars.contains(bar)) m_bars.append(bar);
    if (!m_ready) return;
    CommandPluginHostMenus menus;
    auto submenu = [](QMenu* menu, const QString& title) -> QMenu* {
        if (!menu) return nullptr;
        for (QAction* action : menu->actions())
            if (action->menu() && action->text() == title) return action->menu();
        return nullptr;
    };
    for (QAction* action : bar->actions()) {
        QMenu* menu = action->menu();
        if (!menu) continue;
        // Titles are compared whole, ampersand included, which is why Format, Tools and Window are
        // each tried in two spellings. A menu that matches none of them is passed over.
        const QString title = action->text();
        if (title == menuTitle("&File"))
            menus[CommandPluginHostMenus::kFile] = menu;
        else if (title == menuTitle("&Edit"))
            menus[CommandPluginHostMenus::kEdit] = menu;
        else if (title == menuTitle("&Data"))
            menus[CommandPluginHostMenus::kData] = menu;
        else if (title == menuTitle("F&ormat") || title == menuTitle("Format"))
            menus[CommandPluginHostMenus::kFormat] = menu;
        else if (title == menuTitle("&Tools") || title == menuTitle("Tools"))
            menus[CommandPluginHostMenus::kTools] = menu;
        else if (title == menuTitle("&Window") || title == menuTitle("Window"))
            menus[CommandPluginHostMenus::kWindow] = menu;
    }
    // Looked up after the loop because Convert sits inside Data, and Import and Export inside
    // File. If the parent was not found, submenu gives null and placeInto skips the entry.
    menus[CommandPluginHostMenus::kConvert] =
        submenu(menus[CommandPluginHostMenus::kData], menuTitle("Convert"));
    menus[CommandPluginHostMenus::kImport] =
        submenu(menus[CommandPluginHostMenus::kFile], menuTitle("Import"));
    menus[CommandPluginHostMenus::kExport] =
        submenu(menus[CommandPluginHostMenus::kFile], menuTitle("Export"));
    placeInto(menus);
}

QList<CommandPluginEntry> ShellPluginHooks::commandPluginEntries() const
{
    QList<CommandPluginEntry> entries;
    const QList<QObject*>* plugins = m_host.commandPlugins();
    if (!plugins) return entries;
    for (QObject* plugin : *plugins) {
        auto* command = qobject_cast<ZaroMenuCommandPlugin*>(plugin);
        if (!command) continue;
        CommandPluginEntry entry;
        // The entry is kept only if callLogged reports success, so a plug-in that gives its
        // description but then fails on its preferred menu does not leave a half-filled entry.
        const bool answered = pluginboundary::callLogged(
            QStringLiteral("commandPlugins"), KBase2Plugins::classNameOfPlugin(plugin), [&] {
                const PluginOperations answers = answeredOperationsOfPlugin(plugin);
                entry.pluginClass = QVariant::fromValue<QObject*>(plugin);
                entry.commandDescription = command->commandDescription();
                entry.preferredMenu = int(command->preferredMenu());
                // The optional properties are asked for only when the plug-in says it answers
                // them; the description and preferred menu are asked for regardless.
                if (answers.testFlag(PluginOperation::Identifier)) entry.identifier = command->identifier();
                if (answers.testFlag(PluginOperation::Image))
                    entry.image = QIcon(QPixmap::fromImage(command->image()));
                if (answers.testFlag(PluginOperation::ToolTip)) entry.toolTip = command->toolTip();
                if (answers.testFlag(PluginOperation::PaletteLabel)) entry.paletteLabel = command->paletteLabel();
            });
        if (answered) entries.append(entry);
    }
    return entries;
}

void ShellPluginHooks::installPluginCalls(ShellHooks& hooks)
{
    hooks.executeCommandPlugin = [this](QObject* sender) { m_commands.executeCommandPlugin(sender); };
    hooks.validateCommandPlugin = [this](QAction* item) { return m_commands.validateCommandPlugin(item); };
    hooks.importWithPlugin = [this](KBase2&, void* pluginClass, int index) -> KRecord* {
        // The void pointer must have been made from a ShellPluginClass pointer, because that is
        // the type it is cast back to. The lookup then accepts it only if it is one of the
        // adapters held here.
        QObject* plugin = pluginOfShellClass(static_cast<ShellPluginClass*>(pluginClass));
        auto* importer = qobject_cast<ZaroImportMultipleDataPlugin*>(plugin);
        if (!importer) return nullptr;
        ZRRecordPtr made;
        pluginboundary::callLogged(QStringLiteral("importData:"), KBase2Plugins::classNameOfPlugin(plugin),
                                   [&] { made = importer->importData(qint32(index)); });
        PluginProxies* proxies = m_host.proxies();
        // Null when the plug-in made nothing or the host has no proxies. made is still held during
        // the lookup, so its raw pointer stays valid.
        return made && proxies ? proxies->recordOfProxy(made.get()) : nullptr;
    };
    hooks.exportWithPlugin = [this](KBase2& kbase, void* pluginClass, const QList<KRecord*>& records,
                                    const QString& path) {
        QObject* plugin = pluginOfShellClass(static_cast<ShellPluginClass*>(pluginClass));
        if (!plugin) return false;
        ZRRecordList proxies;
        // Records for which the host gives no proxy are left out, so the export can go ahead with
        // fewer records than were passed in.
        for (KRecord* record : records)
            if (ZRRecordPtr proxy = m_host.proxyOfRecord(record)) proxies.append(proxy);
        const ZRDatabasePtr database = m_host.proxyOfKBase(&kbase);
        // Stays NO if the plug-in is of neither export kind or its call ends without a result.
        bool exported = false;
        const QString className = KBase2Plugins::classNameOfPlugin(plugin);
        if (auto* file = qobject_cast<ZaroExportFilePlugin*>(plugin)) {
            pluginboundary::callLogged(QStringLiteral("exportRecords:database:toPath:"), className,
                                       [&] { exported = file->exportRecords(proxies, database.get(), path); });
        } else if (auto* data = qobject_cast<ZaroExportDataPlugin*>(plugin)) {
            pluginboundary::callLogged(QStringLiteral("exportRecords:database:"), className,
                                       [&] { exported = data->exportRecords(proxies, database.get()); });
        }
        return exported;
    };
}
