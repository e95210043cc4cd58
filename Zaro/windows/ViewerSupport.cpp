/*
 * Answers whether a tab's database may be changed, whether the tab fills the screen and whether
 * the see-also drawer can be used, and pops up the viewers' menus; it keeps no state.
 */
#include "Zaro/windows/ViewerSupport.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/gui/ActionRouter.h"

#include <QtWidgets/QMenu>

namespace viewers {

bool windowIsReadOnly(const ZaroTab* tab)
{
    if (!tab) return true;
    if (tab->isReadOnly()) return true;
    const KBase2* kbase = tab->kbase();
    return !kbase || kbase->readOnly();
}

bool windowIsFullScreen(const ZaroTab* tab)
{
    return tab && tab->isFullScreenView();
}

bool windowCanUseSeeDrawer(const ZaroWindow* window, const ZaroTab* tab)
{
    return window && !windowIsFullScreen(tab) && window->canUseSeeDrawer();
}

void popUpMenu(QMenu* menu, QWidget* view, const QPoint& globalPosition)
{
    if (!menu) return;
    // deleteLater keeps the menu alive until aboutToHide has returned, which a direct delete would
    // not.
    QObject::connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    platform::ActionRouter::shared().popUpContextMenu(menu, view, globalPosition);
}

} // namespace viewers
