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

namespace {

QString mainMenu(const char* text)
{
    return QCoreApplication::translate("MainMenu", text);
}

} // namespace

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
        if (!m_toolbarDelegate)
            m_toolbarDelegate = new ToolbarDelegate(m_preferences.userDefaults(), this);
        return m_toolbarDelegate->toolbarWithIdentifier(identifier, parent);
    };
    ContentWindow::setToolbarFactory(toolbars);

    // --- The browser window: its configurable toolbar, the commands it
    // hands on, and the shared part of its records' contextual menus.
    ContentsBrowser::setToolbarFactory(toolbars);
    struct BrowserShell : ContentsBrowserShell {
        ZaroDelegate* delegate = nullptr;
        void perform(Command command, QObject* sender, ContentsBrowser* window) override
        {
            if (!delegate) return ContentsBrowserShell::perform(command, sender, window);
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
            ContentsBrowserShell::removeWindowController(window);
            if (delegate) delegate->removeWindowController(window);
        }
    };
    static BrowserShell browserShell;
    browserShell.delegate = this;
    ContentsBrowserShell::setShared(&browserShell);
    struct ContextMenus : RecordContextMenu {
        void prepareContextualMenuWithSelection(QMenu* menu, const QList<KRecord*>& selection,
                                                QMenu* actionMenu, KBase2* kbase) override
        {
            ::prepareContextualMenuWithSelection(menu, selection, actionMenu != nullptr, kbase);
        }
        void prepareContextualMenu(QMenu* menu) override { ::prepareContextualMenu(menu); }
        void completeContextualMenu(QMenu* menu, QMenu* convertMenu) override
        {
            insertCommandPluginsAtIndex(menu, int(menu->actions().size()), true, convertMenu);
            // The templates beside the new records.
            for (QAction* item : menu->actions())
                if (item->menu())
                    for (QAction* inner : item->menu()->actions())
                        if (auto* entry = qobject_cast<ActionItem*>(inner);
                            entry && entry->selector() == QLatin1String("newContent:")) {
                            addTemplatesMenu(item->menu());
                            return;
                        }
        }
    };
    static ContextMenus contextMenus;
    RecordContextMenu::setShared(&contextMenus);
}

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

void ZaroDelegate::addCommandMenus(QMenuBar* bar)
{
    QMenu* data = nullptr;
    for (QAction* action : bar->actions()) {
        if (!action->menu())
            continue;
        if (action->text() == mainMenu("&Data"))
            data = action->menu();
        // The list views' header menus use the column menu.
        for (QAction* inner : action->menu()->actions()) {
            if (inner->menu() && inner->text() == mainMenu("Columns") && !m_columnsMenu)
                m_columnsMenu = inner->menu();
        }
    }
    if (!data)
        data = bar->addMenu(mainMenu("&Data"));
    auto item = [this](QMenu* menu, const QString& title, const char* selector, int tag = 0,
                       const QKeySequence& keys = {}) {
        auto* action = new ActionItem(title, QString::fromLatin1(selector), menu, tag);
        action->setTarget(this);
        if (!keys.isEmpty())
            action->setShortcut(keys);
        menu->addAction(action);
        return action;
    };

    // "Open With" and its permanent key.
    auto* openWith = new ActionItem(mainMenu("Open With"), QString(), data);
    MenuHandler::initOpenExternallyMenuItem(openWith, true);
    data->addAction(openWith);
    ActionItem* openDefault = MenuHandler::defaultApplicationShortcutItem(data);
    openDefault->setTarget(this);
    data->addAction(openDefault);
    data->addSeparator();

    item(data, mainMenu("New Group"), "newGroup:");
    QMenu* newMenu = data->addMenu(mainMenu("New"));
    item(newMenu, mainMenu("Plain Text"), "newContent:", 3);
    item(newMenu, mainMenu("Rich Text"), "newContent:", 4);
    item(newMenu, mainMenu("Bookmark"), "newContent:", 14);
    item(newMenu, mainMenu("Smart Group..."), "newContent:", 2);
    item(newMenu, mainMenu("With Clipboard"), "newContent:", 100);
    data->addSeparator();

    QMenu* label = data->addMenu(QCoreApplication::translate("", "Label"));
    createLabelMenu(label);
    connect(label, &QMenu::aboutToShow, label, [label] { createLabelMenu(label); });
    for (QAction* action : label->actions())
        if (auto* entry = qobject_cast<ActionItem*>(action))
            entry->setTarget(this);
    QMenu* mark = data->addMenu(mainMenu("Mark"));
    createMarkMenuWithKeyEquivalents(mark, true);
    for (QAction* action : mark->actions())
        if (auto* entry = qobject_cast<ActionItem*>(action))
            entry->setTarget(this);
    data->addSeparator();

    // The destinations as they are when the menu opens.
    struct Destination {
        const char* title;
        const char* selector;
    };
    for (const Destination& destination : {Destination{"Move To", "moveTo:"}, Destination{"Duplicate To", "duplicateTo:"},
                                           Destination{"Replicate To", "replicateTo:"}}) {
        QMenu* menu = data->addMenu(mainMenu(destination.title));
        const QString selector = QString::fromLatin1(destination.selector);
        connect(menu, &QMenu::aboutToShow, menu, [this, menu, selector] {
            menu->clear();
            createContainerMenuWithIcons(menu, true, false, selector, this, nullptr);
        });
    }
    item(data, mainMenu("Group"), "group:");
    item(data, mainMenu("Merge"), "mergeContents:");
    item(data, mainMenu("Duplicate"), "duplicateContent:");
    item(data, mainMenu("Replicate"), "replicateContent:");
    data->addSeparator();
    QMenu* highlight = data->addMenu(mainMenu("Highlight"));
    const char* colours[] = {"Red", "Green", "Blue", "Yellow", "Orange", "Purple", "Magenta"};
    for (int tag = 0; tag < 7; ++tag)
        item(highlight, mainMenu(colours[tag]), "setHighlightColor:", tag);
    data->addSeparator();
    item(data, mainMenu("Copy Item Link"), "copyItemLink:");
    item(data, mainMenu("Copy URL"), "copyURL:");

    // Keeping the database sound: check and repair, optimise, rebuild from
    // an export, go back to a backup.
    QMenu* tools = bar->addMenu(mainMenu("&Tools"));
    item(tools, mainMenu("Verify & Repair"), "verify:");
    item(tools, mainMenu("Optimize"), "compress:");
    item(tools, mainMenu("Rebuild Database"), "rebuild:");
    item(tools, mainMenu("Restore Backup..."), "restoreBackup:");

    QMenu* window = bar->addMenu(mainMenu("&Window"));
    item(window, mainMenu("Show Info..."), "orderFrontInfoPanel:");
    item(window, mainMenu("Show Groups"), "orderFrontHierarchyPanel:");
    item(window, mainMenu("Log"), "orderFrontLogPanel:");
    installTrayMenu(window);
}

void ZaroDelegate::executeCommandPlugin(QObject* sender)
{
    if (!m_hooks.executeCommandPlugin) {
        platform::log(QStringLiteral("No plug-in host runs menu commands yet."));
        return;
    }
    m_hooks.executeCommandPlugin(sender);
}
