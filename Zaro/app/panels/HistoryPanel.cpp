/*
 * Turns the outline view inherited from HierarchyPanel into a database's history window.
 * orderFrontHistoryPanelForKBase finds or creates the window, and setKBase binds a new one in a
 * fixed order: root, frame, columns, reload, title. The sort actions lead to the four-argument
 * setSorting, which changes the model and reloads with the selection kept. validateMenuItem reads
 * the same data source, so check marks follow the sorting in force. Export and synchronize go to
 * two functions shared by every panel.
 */
#include "Zaro/app/panels/HistoryPanel.h"

#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/app/panels/PanelSupport.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "platform/gui/Keys.h"
#include "platform/gui/ViewExtensions.h"

#include <QtWidgets/QMenu>

#include <algorithm>

namespace {
// Shared by all history panels and set together through setFileCommands. While one is empty, its
// action only beeps.
HistoryPanel::FileCommand g_synchronize;
HistoryPanel::FileCommand g_export;
} // namespace

HistoryPanel::HistoryPanel(QWidget* parent) : HierarchyPanel(0, parent)
{
    setObjectName(QStringLiteral("History"));
    setWindowFlags(Qt::Window);
    // Closing deletes the panel, so a pointer from the lookup functions must not be kept past
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(200, 150);
    // QWIDGETSIZE_MAX is Qt's value for no upper limit, so a maximum set before this point is
    // lifted.
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    m_groupView->setGroupsList(false);
    m_groupView->setFlatList(true);
    m_groupView->setResultsList(true);
    m_groupView->setRelativeDates(true);
    m_groupView->setHeaderShown(true);
    m_groupView->setAcceptDrops(false);
    // The shared contextual menu, filled for the selection as it opens.
    m_menu = new QMenu(this);
    platform::setViewMenu(m_groupView, m_menu);
}

HistoryPanel::~HistoryPanel() = default;

QStringList HistoryPanel::defaultColumns()
{
    return {QStringLiteral("flags"), QStringLiteral("modification"), QStringLiteral("size")};
}

void HistoryPanel::setFileCommands(FileCommand synchronize, FileCommand exportFiles)
{
    g_synchronize = std::move(synchronize);
    g_export = std::move(exportFiles);
}

HistoryPanel* HistoryPanel::historyPanelForKBase(KBase2* kbase)
{
    if (!kbase) return nullptr;
    // The cast turns a null result, or a panel of another class, into null.
    return qobject_cast<HistoryPanel*>(
        WindowRegistry::shared().panelForKBase(&staticMetaObject, kbase));
}

HistoryPanel* HistoryPanel::orderFrontHistoryPanelForKBase(KBase2* kbase)
{
    if (!kbase) return nullptr;
    HistoryPanel* panel = historyPanelForKBase(kbase);
    if (!panel) {
        panel = new HistoryPanel;
        // Bound before show(), so the window appears with its saved frame and columns. A panel
        // that already exists is not bound again and keeps its sorting and selection.
        panel->setKBase(kbase);
    }
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

// Must run before setKBase reloads the view, so that the reload starts from the new root. Children
// left under that root are removed here.
void HistoryPanel::setRootForKBase(KBase2* kbase)
{
    m_groupView->itemModel().changeRoot([kbase](OutlineDataSource& source) {
        source.setOutlineMode(3, kbase);
        source.setRelativeDates(true);
        source.setAcceptsDrop(false);
        if (ManagerItem* root = source.rootItem()) {
            root->setWhichChildren(2);
            root->removeAll();
        }
    });
}

void HistoryPanel::setKBase(KBase2* kbase)
{
    // The frame and the columns are both stored under this name, so it has to be set before either
    // is restored. A database with the key "K" gives "HistoryPanelK-2"; another key gets its own
    // layout.
    m_autosaveName = QString::fromLatin1(metaObject()->className()) +
                     (kbase ? kbase->key() : QString()) + QStringLiteral("-2");
    setRootForKBase(kbase);
    if (!panels::restoreFrame(this, m_autosaveName)) resize(kDefaultWidth, kDefaultHeight);
    m_groupView->setColumnsForKey(m_autosaveName, defaultColumns(), false);
    // The results cell shows the title above the location: two lines of
    // the list's font must fit.
    m_groupView->columnSet().rowHeight =
        std::max(kRowHeight, 2 * m_groupView->fontMetrics().height() + 6);
    // Follows the row height set above. A font height of 20 gives max(24, 46) = 46, while a height
    // of 8 gives 22 and kRowHeight wins with 24.
    m_groupView->applyColumns();
    // Switched on only once the stored or default columns are in place.
    m_groupView->setAutosaveColumns(true);
    m_groupView->updateColumnIndicator();
    m_groupView->reloadAll(true, KOperationAll, {}, {});
    setTitleInfo();
    m_groupView->setFocus();
}

void HistoryPanel::setTitleInfo()
{
    WindowRegistry::setTitle(this, panels::localized(QStringLiteral("History")), kbase());
}

void HistoryPanel::synchronize(QObject* sender)
{
    // A null sender is replaced by the panel itself, so the command gets an object in either case.
    if (g_synchronize) g_synchronize(sender ? sender : this, this);
    else platform::beep();
}

void HistoryPanel::exportFiles(QObject* sender)
{
    if (g_export) g_export(sender ? sender : this, this);
    else platform::beep();
}

namespace {
// Gives -1 for a sender that is no menu item; setSortingWithTag ignores negative tags.
int tagOf(QObject* sender)
{
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) return item->tag();
    return -1;
}
} // namespace

bool HistoryPanel::respondsToAction(const QString& selector) const
{
    return selector == QLatin1String("export:");
}

void HistoryPanel::performAction(const QString& selector, QObject* sender)
{
    if (selector == QLatin1String("export:")) exportFiles(sender);
}

void HistoryPanel::setSortingWithTag(int tag)
{
    if (tag < 0) return;
    const OutlineDataSource& source = m_groupView->outlineDataSource();
    // Only the mode changes. Direction and umlaut rule are read back from the data source and
    // passed on as they are.
    setSorting(unsigned(tag), source.isSortingReverse(), source.sortingIgnoresUmlauts(), this);
}

void HistoryPanel::setSorting(QObject* sender) { setSortingWithTag(tagOf(sender)); }

void HistoryPanel::setAscending(QObject*)
{
    const OutlineDataSource& source = m_groupView->outlineDataSource();
    setSorting(source.sorting(), false, source.sortingIgnoresUmlauts(), this);
}

void HistoryPanel::setDescending(QObject*)
{
    const OutlineDataSource& source = m_groupView->outlineDataSource();
    setSorting(source.sorting(), true, source.sortingIgnoresUmlauts(), this);
}

void HistoryPanel::setIgnoresUmlauts(QObject*)
{
    const OutlineDataSource& source = m_groupView->outlineDataSource();
    // The action is a toggle: the new value is the opposite of the current one and goes to the
    // shared preferences as well as to this list.
    const bool ignores = !source.sortingIgnoresUmlauts();
    ZaroPreferences::standardPreferences().setSortingIgnoresUmlauts(ignores);
    setSorting(source.sorting(), source.isSortingReverse(), ignores, this);
}

void HistoryPanel::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts, QObject*)
{
    // Taken before the model is sorted again, then handed to reloadAll as the selection to
    // restore.
    const QList<KRecord*> selection = m_groupView->selectedRecordsIncludingNodes(true, false);
    m_groupView->itemModel().setSorting(mode, reverse, ignoreUmlauts);
    m_groupView->reloadAll(false, KOperationAll, selection, {});
    m_groupView->updateColumnIndicator();
}

bool HistoryPanel::toggleColumnWithTag(int tag)
{
    // The two fixed columns are refused silently. The beep below is for a tag that the view itself
    // turns down.
    if (tag == kFixedOnColumnTag || tag == kFixedOffColumnTag) return false;
    if (!m_groupView->toggleColumnWithTag(tag, !isReadOnly())) {
        platform::beep();
        return false;
    }
    return true;
}

void HistoryPanel::toggleColumn(QObject* sender) { toggleColumnWithTag(tagOf(sender)); }

bool HistoryPanel::validateMenuItem(platform::ActionItem* item)
{
    const QString selector = item->selector();
    const int tag = item->tag();
    // The first matching test decides. Selectors not answered by the panel reach the application
    // delegate, and without a delegate that validates items they stay enabled.
    if (platform::isUndoAction(selector))
        return !ZaroProgressHandler::sharedInstance().isInterfaceBlocked();
    if (platform::isToolbarAction(selector)) return !platform::windowHasSheet(this);
    if (selector == QLatin1String("toggleColumn:")) {
        // Returning false greys the item out, yet its state is still set: tag 2 shows a check
        // mark, tag 14 none.
        if (tag == kFixedOnColumnTag || tag == kFixedOffColumnTag) {
            item->setState(tag == kFixedOnColumnTag ? 1 : 0);
            return false;
        }
        item->setState(m_groupView->showsColumnWithTag(tag) ? 1 : 0);
        return true;
    }
    if (selector == QLatin1String("export:") || selector == QLatin1String("exportFiles:"))
        return hasSelectedRecordsForView(true);
    if (selector == QLatin1String("synchronize:"))
        return hasSelectedRecordsForView(true) && !isReadOnly();
    const OutlineDataSource& source = m_groupView->outlineDataSource();
    if (selector == QLatin1String("setSorting:")) {
        // The tag is the sort mode itself, so with sorting() at 3 the item with tag 3 is checked.
        item->setState(unsigned(tag) == source.sorting() ? 1 : 0);
        return tag != kDisabledSortTag;
    }
    if (selector == QLatin1String("setAscending:")) {
        item->setState(source.isSortingReverse() ? 0 : 1);
        return true;
    }
    if (selector == QLatin1String("setDescending:")) {
        item->setState(source.isSortingReverse() ? 1 : 0);
        return true;
    }
    if (selector == QLatin1String("setIgnoresUmlauts:")) {
        item->setState(source.sortingIgnoresUmlauts() ? 1 : 0);
        return true;
    }
    if (auto* delegate = dynamic_cast<platform::UserInterfaceValidations*>(
            platform::ActionRouter::shared().applicationDelegate()))
        return delegate->validateMenuItem(item);
    return true;
}
