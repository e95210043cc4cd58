/*
 * Hands out the one menu preparer and opens a view's menu as a throwaway copy. popUp builds the
 * copy, lets the caller's callback fill it, remembers it in a guarded pointer and passes it to the
 * action router. The default preparer's three hooks are empty, so the copy then keeps just the
 * items it shares with the view's menu.
 */
#include "Zaro/browser/RecordContextMenu.h"

#include "platform/gui/ActionRouter.h"
#include "platform/gui/ViewExtensions.h"

#include <QtCore/QPointer>
#include <QtWidgets/QMenu>

RecordContextMenu::~RecordContextMenu() = default;

void RecordContextMenu::prepareContextualMenuWithSelection(QMenu*, const QList<KRecord*>&, QMenu*,
                                                           KBase2*)
{
}

void RecordContextMenu::prepareContextualMenu(QMenu*) {}

void RecordContextMenu::completeContextualMenu(QMenu*, QMenu*) {}

namespace {
RecordContextMenu*& installed()
{
    static RecordContextMenu* preparer = nullptr;
    return preparer;
}

QPointer<QMenu>& lastCopy()
{
    // QPointer resets itself when the copy is deleted, so lastPopUp answers null rather than a
    // dangling pointer.
    static QPointer<QMenu> copy;
    return copy;
}
} // namespace

RecordContextMenu& RecordContextMenu::shared()
{
    static RecordContextMenu fallback;
    return installed() ? *installed() : fallback;
}

void RecordContextMenu::setShared(RecordContextMenu* preparer) { installed() = preparer; }

bool RecordContextMenu::popUp(QWidget* view, const QPoint& globalPos,
                              const std::function<void(QMenu*)>& prepare)
{
    QMenu* menu = view ? platform::viewMenu(view) : nullptr;
    if (!menu) return false;
    auto* copy = new QMenu(view);
    copy->setObjectName(menu->objectName());
    // QMenu::addActions does not take ownership, so deleting the copy leaves the view's own items
    // alive.
    copy->addActions(menu->actions());
    if (prepare) prepare(copy);
    // The chosen item acts before the copy goes.
    QObject::connect(copy, &QMenu::aboutToHide, copy, &QObject::deleteLater, Qt::QueuedConnection);
    lastCopy() = copy;
    platform::ActionRouter::shared().popUpContextMenu(copy, view, globalPos);
    return true;
}

QMenu* RecordContextMenu::lastPopUp()
{
    return lastCopy();
}
