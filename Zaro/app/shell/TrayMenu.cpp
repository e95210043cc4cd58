// The tray icon's menu: a new note from the clipboard into a recent
// destination or a group, and the groups panel. Rebuilt each time it opens,
// so it always lists the groups of that moment.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include "platform/Log.h"
#include "platform/gui/Keys.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QSystemTrayIcon>

QMenu* ZaroDelegate::applicationDockMenu()
{
    awakeFromNib();
    if (!m_newWithClipboardMenu) {
        m_newWithClipboardMenu = new QMenu(QCoreApplication::translate("MainMenu", "New With Clipboard"));
        QAction* holder = m_dockMenu->actions().value(0);
        m_dockMenu->insertMenu(holder, m_newWithClipboardMenu);
    }
    // Built aside and shown when complete.
    m_newWithClipboardMenu->clear();
    createContainerMenuWithIcons(m_newWithClipboardMenu, false, true, QStringLiteral("newWithClipboardFromDockMenu:"),
                                 this, nullptr);
    m_newWithClipboardMenu->menuAction()->setEnabled(!m_newWithClipboardMenu->actions().isEmpty());
    return m_dockMenu;
}

bool ZaroDelegate::installTrayMenu(QMenu* windowMenu)
{
    QMenu* menu = applicationDockMenu();
    // Rebuilt each time it opens (connected once: a lambda cannot be a
    // unique connection).
    if (!menu->property("rebuildsOnShow").toBool()) {
        connect(menu, &QMenu::aboutToShow, this, [this] { applicationDockMenu(); });
        menu->setProperty("rebuildsOnShow", true);
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        if (!m_trayIcon) {
            m_trayIcon = new QSystemTrayIcon(QApplication::windowIcon(), this);
            m_trayIcon->setContextMenu(menu);
            m_trayIcon->show();
        }
        return true;
    }
    if (windowMenu) {
        windowMenu->addSeparator();
        QAction* holder = windowMenu->addMenu(menu);
        holder->setText(QCoreApplication::translate("MainMenu", "Zaro"));
    }
    return false;
}

void ZaroDelegate::newWithClipboardFromDockMenu(QObject* sender)
{
    KRecord* group = recordForSender(sender);
    KBase2* kbase = group ? KBase2::kbaseOfNode(group) : nullptr;
    if (!group || !group->isContainer() || !kbase || kbase->readOnly()) {
        platform::beep();
        return;
    }
    group->addToLastDestinations();
    if (!m_hooks.captureGeneralPasteboard) {
        platform::log(QStringLiteral("No one captures the clipboard into %1.").arg(group->title()));
        return;
    }
    m_hooks.captureGeneralPasteboard(*kbase, group, shouldOpenPastedContent(sender));
}

bool ZaroDelegate::shouldOpenPastedContent(QObject* sender) const
{
    if (!m_preferences.shouldOpenPastedContent())
        return false;
    QWidget* window = qobject_cast<QWidget*>(sender);
    if (window)
        window = window->window();
    else
        window = getSelectionWindowOfSender(sender);
    if (!window)
        window = platform::ActionRouter::shared().mainWindow();
    if (!window)
        return true;
    // A split browser shows the new record itself, unless it shows tags.
    if (auto* browser = dynamic_cast<ContentsBrowser*>(window); browser && browser->isSplitView())
        return browser->isTagView();
    return true;
}
