// The record commands in the menu bar, and what the run-time menus and the
// toolbars ask of the delegate.

#include "Zaro/app/shell/ZaroDelegate.h"

#include "platform/Log.h"

#include "Zaro/app/menus/ManagerItemMenus.h"
#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/menus/ToolbarDelegate.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/windows/ContentWindow.h"

#include <QtCore/QCoreApplication>
#include <QtWidgets/QMenuBar>

using platform::ActionItem;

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
    ContentWindow::setToolbarFactory([this](const QString& identifier, QWidget* parent) -> QToolBar* {
        if (!m_toolbarDelegate)
            m_toolbarDelegate = new ToolbarDelegate(m_preferences.userDefaults(), this);
        return m_toolbarDelegate->toolbarWithIdentifier(identifier, parent);
    });
}

void ZaroDelegate::uninstallCommandServices()
{
    MenuServices& services = MenuServices::shared();
    services.exportMenu = nullptr;
    services.highlightMenu = nullptr;
    services.selectedFocusedRecordsForSender = nullptr;
    ContentWindow::setToolbarFactory(nullptr);
}

void ZaroDelegate::executeCommandPlugin(QObject* sender)
{
    if (!m_hooks.executeCommandPlugin) {
        platform::log(QStringLiteral("No plug-in host runs menu commands yet."));
        return;
    }
    m_hooks.executeCommandPlugin(sender);
}
