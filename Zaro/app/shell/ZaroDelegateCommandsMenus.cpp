// The record commands in the menu bar, and what the run-time menus and the
// toolbars ask of the delegate.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "platform/Log.h"

#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/menus/ToolbarDelegate.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/windows/ContentWindow.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMenuBar>

using platform::ActionItem;

// Connects the delegate to the shared menus, toolbars and browser windows, and disconnects it
// again. Installing registers lambdas and two static adapters; from then on a request for a
// toolbar, a browser command or a contextual menu comes in through them. The lambdas and the
// browser adapter hold a plain pointer to the delegate, so uninstallCommandServices has to run
// before the delegate goes away. Plug-in commands take a separate path through
// executeCommandPlugin to a hook.
void ZaroDelegate::installCommandServices()
{
    MenuServices& services = MenuServices::shared();
    services.exportMenu = [this] { return exportMenu(); };
    services.highlightMenu = [this] { return highlightMenu(); };
    services.selectedFocusedRecordsForSender = [this](QObject* sender) {
        return selectedFocusedRecordsForSender(sender);
    };
    // Made on first use, once the plug-ins are loaded: their items join the
    // toolbars then.
    ContentWindow::ToolbarFactory toolbars = [this](const QString& identifier,
                                                    QWidget* parent) -> QToolBar* {
        // Content windows and browsers are given this same factory, so whichever asks first
        // creates the toolbar delegate and later requests reuse it.
        if (!m_toolbarDelegate)
            m_toolbarDelegate = new ToolbarDelegate(m_preferences.userDefaults(), this);
        return m_toolbarDelegate->toolbarWithIdentifier(identifier, parent);
    };
    ContentWindow::setToolbarFactory(toolbars);

    // --- The browser window: its configurable toolbar, the commands it
    // hands on, and the shared part of its records' contextual menus.
    ContentsBrowser::setToolbarFactory(toolbars);
    // Passes browser commands on to the delegate. Most handlers find their window through the
    // sender; exporting and synchronizing are given the window explicitly.
    struct BrowserShell : ContentsBrowserShell {
        ZaroDelegate* delegate = nullptr;
        void perform(Command command, QObject* sender, ContentsBrowser* window) override
        {
            // Without a delegate the base class answers instead of a null pointer being used.
            if (!delegate) return ContentsBrowserShell::perform(command, sender, window);
            // There is no default case and no call to the base class after the switch, so a
            // command added later needs its own case here to have an effect.
            switch (command) {
            case Command::ReplicateContent:
                delegate->replicateContent(sender);
                break;
            case Command::DuplicateContent:
                delegate->duplicateContent(sender);
                break;
            case Command::NewGroup:
                delegate->newGroup(sender);
                break;
            case Command::NewContent:
                delegate->newContent(sender);
                break;
            case Command::DoubleClickOpen:
                delegate->doubleClickOpen(sender);
                break;
            // The window's own selection, whatever window is in front.
            case Command::ExportFiles:
                delegate->exportFiles(sender, window);
                break;
            case Command::SynchronizeFiles:
                delegate->synchronizeFiles(sender, window);
                break;
            }
        }
        void removeWindowController(ContentsBrowser* window) override
        {
            // The base behaviour is kept, and the delegate is told in addition.
            ContentsBrowserShell::removeWindowController(window);
            if (delegate) delegate->removeWindowController(window);
        }
    };
    // Static, because the shared pointer set below must stay valid after this method returns. The
    // initialization runs once, so the delegate is assigned separately and a later install
    // replaces it.
    static BrowserShell browserShell;
    browserShell.delegate = this;
    ContentsBrowserShell::setShared(&browserShell);
    struct ContextMenus : RecordContextMenu {
        // The free function just needs to know whether there is an action menu, so the pointer is
        // reduced to a bool.
        void prepareContextualMenuWithSelection(QMenu* menu, const QList<KRecord*>& selection,
                                                QMenu* actionMenu, KBase2* kbase) override
        {
            ::prepareContextualMenuWithSelection(menu, selection, actionMenu != nullptr, kbase);
        }
        // The leading :: selects the free function. Without it the call would find this member of
        // the same name and recurse without end.
        void prepareContextualMenu(QMenu* menu) override { ::prepareContextualMenu(menu); }
        void completeContextualMenu(QMenu* menu, QMenu* convertMenu) override
        {
            // The index is the current number of actions, which appends: in a menu of 12 actions
            // the plug-ins start at index 12, behind the last one.
            insertCommandPluginsAtIndex(menu, int(menu->actions().size()), true, convertMenu);
            // The templates beside the new records.
            for (QAction* item : menu->actions())
                if (item->menu())
                    for (QAction* inner : item->menu()->actions())
                        if (auto* entry = qobject_cast<ActionItem*>(inner);
                            entry && entry->selector() == QLatin1String("newContent:")) {
                            // Returning ends both loops, so the templates go into the first
                            // submenu with a newContent: item and a second match does not get them
                            // again.
                            addTemplatesMenu(item->menu());
                            return;
                        }
        }
    };
    static ContextMenus contextMenus;
    RecordContextMenu::setShared(&contextMenus);
}

// Clears what installCommandServices registered: three services, two toolbar factories and two
// shared adapters. A registration added there needs its counterpart here, or it would keep
// pointing at the delegate.
void ZaroDelegate::uninstallCommandServices()
{
    MenuServices& services = MenuServices::shared();
    services.exportMenu = nullptr;
    services.highlightMenu = nullptr;
    services.selectedFocusedRecordsForSender = nullptr;
    ContentWindow::setToolbarFactory(nullptr);
    ContentsBrowser::setToolbarFactory(nullptr);
    ContentsBrowserShell::setShared(nullptr);
    RecordContextMenu::setShared(nullptr);
}

void ZaroDelegate::executeCommandPlugin(QObject* sender)
{
    // The hook is optional, so an unset one is logged instead of being called.
    if (!m_hooks.executeCommandPlugin) {
        platform::log(QStringLiteral("No plug-in host runs menu commands yet."));
        return;
    }
    m_hooks.executeCommandPlugin(sender);
}
