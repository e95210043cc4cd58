#pragma once
// Walking a menu bar as a user opening every menu would: each menu is filled
// as it is when it opens, and its items and those of its submenus are
// collected in order.

#include "platform/gui/ActionRouter.h"

#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>

namespace shelltest {

inline void collectItems(QMenu* menu, QList<platform::ActionItem*>* items, QList<QMenu*>* seen)
{
    if (!menu || seen->contains(menu)) return;
    seen->append(menu);
    emit menu->aboutToShow();
    for (QAction* action : menu->actions()) {
        if (auto* item = qobject_cast<platform::ActionItem*>(action)) items->append(item);
        collectItems(action->menu(), items, seen);
    }
}

inline QList<platform::ActionItem*> itemsOf(QMenuBar* bar)
{
    QList<platform::ActionItem*> items;
    QList<QMenu*> seen;
    if (bar)
        for (QAction* action : bar->actions())
            collectItems(action->menu(), &items, &seen);
    return items;
}

} // namespace shelltest
