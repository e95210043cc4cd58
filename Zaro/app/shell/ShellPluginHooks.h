#pragma once
// Joins the plug-in host to the shell: the hooks the application delegate
// calls (loading, the export and import menus' plug-in classes, the
// databases' notices, quitting) and the command plug-ins in every window's
// menu bar.

#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/shell/ShellHooks.h"
#include "Zaro/scripting/plugins/MenuCommandPlugins.h"

#include <QtCore/QPointer>

#include <functional>
#include <memory>
#include <vector>

class KBase2Plugins;
class QMenuBar;

// The delegate's answers as functions (the program sets them).
class FunctionCommandPluginContext : public CommandPluginContext {
public:
    std::function<QList<KRecord*>(QObject*)> selectedRecords;
    std::function<KBase2*(QObject*)> kbaseOfSender;

    QList<KRecord*> selectedFocusedRecordsForSender(QObject* sender) override
    {
        return selectedRecords ? selectedRecords(sender) : QList<KRecord*>();
    }
    KBase2* getKBaseOfSender(QObject* sender) override
    {
        return kbaseOfSender ? kbaseOfSender(sender) : nullptr;
    }
};

class ShellPluginHooks {
public:
    ShellPluginHooks(KBase2Plugins& host, CommandPluginContext& context, QObject* delegate);
    ~ShellPluginHooks();

    void install(ShellPlugins& hooks);
    // The import and export menus' calls into plug-ins (importWithPlugin,
    // exportWithPlugin), each inside the plug-in boundary; the records
    // travel as the host's proxies.
    void installPluginCalls(ShellHooks& hooks);
    // The menu-command plug-ins as the contextual menus and toolbars see
    // them (each answer asked inside the plug-in boundary).
    QList<CommandPluginEntry> commandPluginEntries() const;
    // The menu bar's host menus, found by their titles ("&File", "&Edit",
    // "&Data" with its "Convert" submenu, "Format", "Tools", "&Window"; the
    // "Import" and "Export" submenus of File), each filled once.
    void placeCommandPlugins(QMenuBar* bar);
    // The Dock's stand-in (the tray menu), when the program has one.
    void setDockMenu(QMenu* menu) { m_dockMenu = menu; }

    MenuCommandPlugins& commands() { return m_commands; }
    // The shell's view of a plug-in class (made once per class), and the
    // class behind such a view (null for another one): what an export or
    // import item's represented object leads to.
    ShellPluginClass* shellClass(QObject* plugin);
    QObject* pluginOfShellClass(const ShellPluginClass* shellClass) const;

private:
    QList<ShellPluginClass*> shellClasses(const QList<QObject*>* plugins);
    void placeInto(CommandPluginHostMenus menus);

    KBase2Plugins& m_host;
    MenuCommandPlugins m_commands;
    std::vector<std::unique_ptr<ShellPluginClass>> m_classes;
    QList<QPointer<QMenuBar>> m_bars;
    QList<QPointer<QMenu>> m_filled;
    QPointer<QMenu> m_dockMenu;
    bool m_ready = false;
};
