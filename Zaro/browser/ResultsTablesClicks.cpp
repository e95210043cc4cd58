/*
 * Turns mouse and menu input on record views into actions on records, keeping no state of its own.
 * An index found by flagsClicked is meant for clickFlags, which changes the record at once,
 * whereas titleClicked only leaves a delayed edit with the caller's DelayedPerform. Trash and open
 * commands go through the action router to the application delegate instead.
 */
#include "Zaro/browser/ResultsTables.h"

#include "Zaro/browser/RecordContextMenu.h"

#include "platform/Log.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/ViewExtensions.h"

#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QMenu>

#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/RecordBadges.h"
#include "platform/DelayedPerform.h"
#include "platform/gui/Keys.h"

#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QAbstractItemView>

namespace RecordViewClicks {

QModelIndex flagsClicked(const QAbstractItemView& view, int flagsColumn, const QMouseEvent& event)
{
    if (flagsColumn < 0 || event.button() != Qt::LeftButton) return {};
    if (platform::selectionOrMenuModifiersPressed(platform::standardModifierFlags(&event)))
        return {};
    // indexAt works in viewport coordinates, so the event has to be one delivered to the viewport.
    const QModelIndex index = view.indexAt(event.position().toPoint());
    if (!index.isValid() || index.column() != flagsColumn) return {};
    return index;
}

bool clickFlags(QAbstractItemView& view, const QModelIndex& index, const QPointF& point)
{
    ManagerItem* item = itemForCellIndex(index);
    if (!item || !item->record()) return false;
    const QRect frame = view.visualRect(index);
    const bool changed = RecordBadges::clickedFlagsAtPoint(point, QRectF(frame), item->record());
    // The cell is drawn on the viewport, so the repaint is requested there, and only when the
    // record really changed.
    if (changed) view.viewport()->update(frame);
    return changed;
}

bool titleClicked(QAbstractItemView& view, const QModelIndex& index, const QPointF& point,
                  const ListCell& cell, platform::DelayedPerform& delays,
                  std::function<void()> edit)
{
    if (!index.isValid() || !view.selectionModel()) return false;
    const QRectF text =
        cell.convertCellFrameToTextFrame(QRectF(view.visualRect(index)), view.font());
    if (!text.contains(point)) return false;
    // selectedRows lists only rows selected across all columns. With rows 3 and 4 selected, a
    // click on 3 gives false; the parent is compared too, since row numbers repeat under different
    // parents.
    const QModelIndexList rows = view.selectionModel()->selectedRows();
    if (rows.size() != 1 || rows.first().row() != index.row() ||
        rows.first().parent() != index.parent())
        return false;
    // The edit runs after the pause, when the view may already be destroyed; the QPointer is then
    // null and the edit is dropped.
    QPointer<QAbstractItemView> guard(&view);
    delays.schedule(&view, kRenameAction, kRenameDelay, [guard, edit = std::move(edit)] {
        if (guard) edit();
    });
    return true;
}

} // namespace RecordViewClicks

void RecordViewClicks::popUpContextMenu(QAbstractItemView& view, QContextMenuEvent* event,
                                        const std::function<void(QMenu*)>& prepare)
{
    // An event left unaccepted travels on to the parent widget.
    event->setAccepted(RecordContextMenu::popUp(&view, event->globalPos(), prepare));
}

namespace {
// Without a delegate the command is dropped silently; a delegate that does not take it leaves a
// log line.
void sendToDelegate(const QString& selector, QObject* view)
{
    platform::ActionRouter& router = platform::ActionRouter::shared();
    if (QObject* delegate = router.applicationDelegate())
        if (!router.sendAction(selector, delegate, view))
            platform::log(QStringLiteral("The application answers no %1").arg(selector));
}
} // namespace

void RecordViewClicks::moveToTrash(QObject* view)
{
    sendToDelegate(QStringLiteral("moveToTrash:"), view);
}

void RecordViewClicks::doubleClickOpen(QObject* view)
{
    sendToDelegate(QStringLiteral("doubleClickOpen:"), view);
}
