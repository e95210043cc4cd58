// The browser window's menu, toolbar and key actions and the validation of
// their items.
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/record/KRecord.h"
#include "platform/gui/Keys.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/StringTables.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QToolBar>

#include <functional>

namespace {

// Tries the sender as an action item, then as a segmented control, then for a dynamic "tag"
// property. A null or untagged sender yields 0, so callers cannot tell a missing tag from a real
// tag 0.
int senderTag(QObject* sender)
{
    if (auto* item = qobject_cast<platform::ActionItem*>(sender)) return item->tag();
    // A segmented control sends the tag of the segment clicked (a momentary
    // control, such as home and up, keeps none selected), else of the
    // selected one.
    if (auto* control = qobject_cast<SegmentedControl*>(sender)) {
        // A momentary control with no click recorded (a negative segment) falls through to its
        // selected tag below.
        if (control->trackingMode() == SegmentedControl::Momentary &&
            control->clickedSegment() >= 0)
            return control->tagForSegment(control->clickedSegment());
        return control->selectedTag();
    }
    if (sender) {
        const QVariant tag = sender->property("tag");
        if (tag.isValid()) return tag.toInt();
    }
    return 0;
}

using Action = std::function<void(ContentsBrowser&, QObject*)>;

// Maps each selector to the function that carries it out. The table is built on the first call and
// shared by all windows, so entries receive the window as an argument and must not capture one.
// Whether an item is enabled is decided separately, in validateMenuItem() and validateItem(), so a
// new selector may need a rule there too.
const QHash<QString, Action>& actionTable()
{
    static const QHash<QString, Action> table = [] {
        QHash<QString, Action> t;
        using Command = ContentsBrowserShell::Command;
        // Builds an entry that hands a command to the shared shell. With commit set, an edit in
        // progress is ended before the command runs, as for the two commands that create a record.
        // Both values are captured by copy because the entry outlives this call.
        auto forward = [](Command command, bool commit) {
            return [command, commit](ContentsBrowser& w, QObject* sender) {
                if (commit) w.abortEditing(true);
                ContentsBrowserShell::shared().perform(command, sender, &w);
            };
        };
        t.insert(QStringLiteral("go:"), [](ContentsBrowser&, QObject*) {});
        t.insert(QStringLiteral("automaticGroup:"), [](ContentsBrowser&, QObject*) {});
        t.insert(QStringLiteral("newTab:"), [](ContentsBrowser& w, QObject*) {
            // createTab() may return null; only a tab that was really made is selected.
            if (ZaroTab* tab = w.createTab()) w.selectTab(tab);
        });
        t.insert(QStringLiteral("replicateContent:"), forward(Command::ReplicateContent, false));
        t.insert(QStringLiteral("duplicateContent:"), forward(Command::DuplicateContent, false));
        t.insert(QStringLiteral("newGroup:"), forward(Command::NewGroup, true));
        t.insert(QStringLiteral("newContent:"), forward(Command::NewContent, true));
        t.insert(QStringLiteral("synchronize:"), forward(Command::SynchronizeFiles, false));
        t.insert(QStringLiteral("export:"), forward(Command::ExportFiles, false));
        t.insert(QStringLiteral("autoClassify:"), [](ContentsBrowser& w, QObject*) {
            if (KBase2* base = w.kbase()) base->autoClassifyItems(w.selectedItemsForView(nullptr, false, false));
        });
        t.insert(QStringLiteral("ungroup:"), [](ContentsBrowser& w, QObject*) {
            if (KBase2* base = w.kbase()) base->ungroupItems(w.selectedItemsForView(nullptr, true, true));
        });
        t.insert(QStringLiteral("group:"), [](ContentsBrowser& w, QObject*) { w.group(); });
        // Builds the four expansion entries: 0 opens everything, 1 closes everything, 2 opens and
        // 3 closes the selected rows. When the record view is not a list, nothing happens.
        auto expansion = [](int which) {
            return [which](ContentsBrowser& w, QObject*) {
                auto* list = qobject_cast<ListView*>(w.recordView());
                if (!list || !list->selectionModel()) return;
                // Taken as a list of its own before anything opens or closes, so the loops below
                // do not walk a selection that changes under them.
                const QModelIndexList rows = list->selectionModel()->selectedRows();
                switch (which) {
                case 0: list->expandAll(); break;
                case 1: list->collapseAllIncludingChildren(); break;
                case 2: for (const QModelIndex& i : rows) list->expand(i); break;
                default: for (const QModelIndex& i : rows) list->collapse(i); break;
                }
            };
        };
        t.insert(QStringLiteral("expandAll:"), expansion(0));
        t.insert(QStringLiteral("collapseAll:"), expansion(1));
        t.insert(QStringLiteral("expand:"), expansion(2));
        t.insert(QStringLiteral("collapse:"), expansion(3));
        t.insert(QStringLiteral("toggleColumn:"), [](ContentsBrowser& w, QObject* s) { w.toggleColumn(senderTag(s)); });
        // These four share selectDocument(): with false the index is a row, where -1 wraps round
        // to the last one; with true it is a step from the selected row.
        t.insert(QStringLiteral("first:"), [](ContentsBrowser& w, QObject*) { w.selectDocument(0, false); });
        t.insert(QStringLiteral("last:"), [](ContentsBrowser& w, QObject*) { w.selectDocument(-1, false); });
        t.insert(QStringLiteral("forward:"), [](ContentsBrowser& w, QObject*) { w.selectDocument(1, true); });
        t.insert(QStringLiteral("back:"), [](ContentsBrowser& w, QObject*) { w.selectDocument(-1, true); });
        t.insert(QStringLiteral("browserHome:"), [](ContentsBrowser& w, QObject*) { w.browserHome(); });
        t.insert(QStringLiteral("browserUp:"), [](ContentsBrowser& w, QObject*) { w.browserUp(); });
        t.insert(QStringLiteral("browserDown:"), [](ContentsBrowser& w, QObject*) { w.browserDown(); });
        // One control serves both jobs: tag 0 goes home, tag 1 goes up, and other tags do nothing.
        t.insert(QStringLiteral("browserHomeUp:"), [](ContentsBrowser& w, QObject* s) {
            const int tag = senderTag(s);
            if (tag == 0) w.browserHome();
            else if (tag == 1) w.browserUp();
        });
        auto instance = [](bool forward) {
            return [forward](ContentsBrowser& w, QObject*) {
                // goToInstance() returns false when there is nowhere to go, and the beep is the
                // user's only sign of it.
                if (!w.goToInstance(forward)) platform::beep();
            };
        };
        t.insert(QStringLiteral("nextInstance:"), instance(true));
        t.insert(QStringLiteral("previousInstance:"), instance(false));
        // The presence of a sender decides whether the user may be asked: a call with a null
        // sender reverts without a question.
        t.insert(QStringLiteral("revert:"), [](ContentsBrowser& w, QObject* s) { w.revert(s != nullptr); });
        t.insert(QStringLiteral("setSorting:"), [](ContentsBrowser& w, QObject* s) {
            // Each sorting action changes one of mode, direction and umlaut handling and passes
            // the other two on as they are. sortableItem() reads them from the view that
            // sortableView() returns, so the values go back to where they came from.
            const ContentsBrowser::SortState state = w.sortableItem();
            // The item's tag is the sort mode itself, the same number that validateMenuItem()
            // compares to set the mark.
            w.setSorting(unsigned(senderTag(s)), state.reverse, state.ignoreUmlauts, w.sortableView());
        });
        t.insert(QStringLiteral("setAscending:"), [](ContentsBrowser& w, QObject*) {
            const ContentsBrowser::SortState state = w.sortableItem();
            w.setSorting(state.mode, false, state.ignoreUmlauts, w.sortableView());
        });
        t.insert(QStringLiteral("setDescending:"), [](ContentsBrowser& w, QObject*) {
            const ContentsBrowser::SortState state = w.sortableItem();
            w.setSorting(state.mode, true, state.ignoreUmlauts, w.sortableView());
        });
        t.insert(QStringLiteral("setIgnoresUmlauts:"), [](ContentsBrowser& w, QObject*) {
            const ContentsBrowser::SortState state = w.sortableItem();
            // The flipped value goes to the preferences as well as to the view. Both use the state
            // read beforehand, so they get the same value.
            ZaroPreferences::standardPreferences().setSortingIgnoresUmlauts(!state.ignoreUmlauts);
            w.setSorting(state.mode, state.reverse, !state.ignoreUmlauts, w.sortableView());
        });
        t.insert(QStringLiteral("setBrowserView:"), [](ContentsBrowser& w, QObject* s) { w.setBrowserViewAction(s); });
        t.insert(QStringLiteral("toggleWideScreen:"), [](ContentsBrowser& w, QObject*) { w.toggleWideScreen(); });
        t.insert(QStringLiteral("toggleTagsBar:"), [](ContentsBrowser& w, QObject*) { w.toggleTagsBar(); });
        t.insert(QStringLiteral("toggleFlowView:"), [](ContentsBrowser& w, QObject*) { w.toggleFlowView(); });
        t.insert(QStringLiteral("toggleIconView:"),
                 [](ContentsBrowser& w, QObject* s) { w.toggleIconView(s); });
        t.insert(QStringLiteral("toolbarSearch:"),
                 [](ContentsBrowser& w, QObject*) { w.toolbarSearch(); });
        t.insert(QStringLiteral("saveSearch:"),
                 [](ContentsBrowser& w, QObject*) { w.saveSearch(); });
        t.insert(QStringLiteral("setThumbSize:"), [](ContentsBrowser& w, QObject* s) { w.setThumbSize(s); });
        return t;
    }();
    return table;
}

} // namespace

// Says only that an entry exists, not that the action is possible right now; the validation
// methods answer that.
bool ContentsBrowser::respondsToAction(const QString& selector) const { return actionTable().contains(selector); }

void ContentsBrowser::performAction(const QString& selector, QObject* sender)
{
    // An unknown selector is ignored silently. No validation takes place here, which is why
    // actions such as browserHome() and goToInstance() test their own preconditions again.
    if (const auto it = actionTable().find(selector); it != actionTable().end()) it.value()(*this, sender);
}

// --- Switching the view mode ------------------------------------------------------------------------

void ContentsBrowser::setBrowserViewAction(QObject* sender)
{
    // A negative tag counts as mode 0; cast directly, -1 would become a huge unsigned mode number.
    const unsigned requested = unsigned(std::max(0, senderTag(sender)));
    // The mode shown already: nothing is reloaded, nothing written.
    if (requested == _selectedView) return;
    // Created before any view lets go of its items and destroyed when the method returns, so the
    // whole rebuild runs within its scope.
    GenericManagerItem::DeferredDeletion deferred;
    // Read before the switch, because the old view is deselected and emptied further down and the
    // new one must show the same selection.
    const QList<KRecord*> remembered = recordViewSelection();
    // Paired with the unlock at the end of the method. There is no return in between; an early
    // exit added here would have to unlock as well.
    ContentsBrowserShell::shared().lockSelectionObserver();
    abortEditing(true);
    if (QWidget* focus = focusWidget()) focus->clearFocus();

    // The open path of the old view, as records: the expanded groups of a list or the loaded
    // columns of the column view. The new view is opened along it, which is how the user's place
    // carries over between lists and columns.
    QList<KRecord*> hierarchy;
    if (auto* list = qobject_cast<ListView*>(_browserView.data())) {
        // Kept apart from the path, since a switch from one list mode to another can restore the
        // expansion exactly as it was.
        _savedExpansion = list->autosavedExpandedItems();
        hierarchy = list->expandedHierarchy();
    } else if (_browserView == columnView()) {
        hierarchy = columnView()->browser().loadedHierarchy();
    }
    // Must be worked out now: selectBrowserView() replaces _browserView, after which the old mode
    // can no longer be told.
    const bool fromColumns = _browserView == columnView();

    // Comes before the list is deselected and collapsed, while the old view still stands as the
    // user left it.
    saveViewAttributes();
    if (auto* list = qobject_cast<ListView*>(_browserView.data())) {
        list->deselectAll();
        // A counter and not a flag, so that blocks can nest; every increment needs its decrement
        // on the same path.
        ++_blockSetup;
        list->collapseAllIncludingChildren();
        --_blockSetup;
    }
    showSearchResults(false, {}, false);
    // The views of the mode left hold no items of the tree from now on.
    if (_browserView == iconView())
        iconView()->setDataSource(nullptr);
    else if (_browserView == columnView())
        columnView()->setRoot(nullptr);
    invalidateThreePaneDataSource();

    // From here on _browserView is the view of the requested mode, and the tests below ask about
    // the new view, not the old one.
    const bool changed = selectBrowserView(requested, true);
    // Applied only if the new view is a list too, but cleared in either case. Otherwise an
    // expansion saved on the way from a list to icons would turn up at some later switch.
    if (_savedExpansion) {
        if (auto* list = qobject_cast<ListView*>(_browserView.data()))
            list->setAutosavedExpandedItems(*_savedExpansion);
        _savedExpansion.reset();
    }
    updateSplitViewContent();

    ++_blockSetup;
    if (_browserView == iconView()) {
        _iconAdaptor->reloadAll(changed, KOperationAll, {}, {});
        iconView()->setFocus();
        selectTabView();
        // The selection follows the reload, since the records can be selected only once the view
        // has been filled again.
        iconView()->setSelection(remembered, {});
    } else if (_browserView == columnView()) {
        columnView()->setRoot(_dataSource.dataSource().rootItem());
        // Coming from a list, its expanded groups become the columns: with groups A and B open,
        // the path A, B is loaded. With nothing expanded there is no path, and the columns are
        // simply reloaded.
        if (!hierarchy.isEmpty() && !fromColumns) {
            std::vector<ColumnBrowser::PathEntry> path(hierarchy.begin(), hierarchy.end());
            columnView()->browser().loadHierarchy(path);
        } else {
            _columnAdaptor->reloadAll(changed, KOperationAll, {}, {});
        }
        columnView()->setFocus();
        selectTabView();
        columnView()->browser().setSelection(remembered, {});
        columnView()->update();
    } else if (auto* list = qobject_cast<ListView*>(_browserView.data())) {
        selectTabView();
        // Without a path from the columns, one reload is enough and restores the remembered
        // selection itself.
        if (!fromColumns || hierarchy.isEmpty()) {
            list->reloadAll(changed, KOperationAll, {}, remembered);
            list->setFocus();
        } else {
            // With a path from the columns the list is first filled without a selection, then
            // opened along the path, and only then reloaded with one. Records deep in the path
            // have no visible row before their parents are expanded.
            list->reloadAll(changed, KOperationAll, {}, {});
            list->setFocus();
            list->expandParentHierarchy(hierarchy);
            // The record to select when nothing was selected before: the end of the path. last()
            // is allowed because this branch runs only with a non-empty hierarchy.
            KRecord* old = hierarchy.last();
            if (_threePaneListView) {
                // With three panes the fallback is the last node of the path, or its first record
                // if it holds no node. For group A, group B and document D that is B, not D.
                old = hierarchy.first();
                for (KRecord* each : hierarchy)
                    if (each->isNode()) old = each;
            }
            list->reloadAll(false, KOperationAll, remembered.isEmpty() ? QList<KRecord*>{old} : remembered, {});
        }
    }
    --_blockSetup;
    // The selection is handled once, by hand, after the rebuild and before the observer is
    // unlocked.
    selectionDidChangeInView(_browserView.data(), false);
    resetSplitViewContent();
    ContentsBrowserShell::shared().unlockSelectionObserver();
}

void ContentsBrowser::toggleIconView(QObject* sender)
{
    abortEditing(true);
    // Only icons shown by the window itself are switched here; otherwise the base class handles
    // the action. validateMenuItem() makes the same distinction when it sets the item's title.
    if (ThumbnailMatrix* view = visibleIconView()) {
        // The window's own icons: detailed or not, each with its own size.
        const ThumbnailLayout::SettingsOwner owner = view->settings();
        // The flipped flag must be stored before the settings are read back, because the thumbnail
        // size that belongs to the new state comes with that read.
        owner.storeShowInfo(!view->showInfo());
        const ThumbnailLayout::Settings settings = owner.read();
        view->setThumbSize(settings.thumbSize, settings.showInfo);
    } else {
        ZaroWindow::toggleIconView(sender);
    }
    // Needed on both paths, since the switch may have brought another thumbnail size with it.
    updateThumbSizeSlider();
}

void ContentsBrowser::toolbarSearch()
{
    if (!_toolbar) return;
    // Shown first: a field inside a hidden toolbar does not count as visible to the window, and
    // the test below would give up.
    _toolbar->show();
    QWidget* field = toolbarViewForKey(QStringLiteral("search"));
    // A toolbar without the search field, or with the field out of sight, ends here, before the
    // window is raised.
    if (!field || !field->isVisibleTo(this)) return;
    raise();
    activateWindow();
    field->setFocus(Qt::ShortcutFocusReason);
}

// --- Moving through documents ----------------------------------------------------------------------------

void ContentsBrowser::selectDocument(int index, bool relative)
{
    if (!isSplitView()) return;
    // The list that moves is the search results if they are showing, else the list of the three
    // panes, else the main view. A view of another kind leaves count at 0, and nothing moves.
    QObject* view = _searchVisible ? static_cast<QObject*>(searchResults())
                    : _threePaneListView ? static_cast<QObject*>(_threePaneListView.data())
                                         : static_cast<QObject*>(_browserView.data());
    int count = 0;
    // -1 stands for no selection, and the arithmetic below relies on it.
    int selected = -1;
    if (view == searchResults()) {
        count = searchResults()->model() ? searchResults()->model()->rowCount() : 0;
        const QModelIndexList rows = searchResults()->selectionModel() ? searchResults()->selectionModel()->selectedRows()
                                                                         : QModelIndexList();
        if (!rows.isEmpty()) selected = rows.first().row();
    } else if (auto* list = qobject_cast<ListView*>(view)) {
        count = list->numberOfRows();
        selected = list->selectedRow();
    } else if (view == columnView()) {
        ColumnBrowser& browser = columnView()->browser();
        const int column = browser.selectedColumn();
        const ColumnBrowser::Column* c = column >= 0 ? browser.column(column) : nullptr;
        count = c ? c->matrix.total() : 0;
        if (c && !c->matrix.selectedIndexes().isEmpty()) selected = c->matrix.selectedIndexes().first();
    }
    if (count <= 0) return;
    // Both ends wrap. With 5 rows and row 4 selected, a step of 1 gives 5 and becomes 0; from row
    // 0, a step of -1 gives -1 and becomes 4. With nothing selected, forward gives 0 and back
    // gives -2, which becomes 4.
    if (relative) index += selected;
    if (index < 0) index = count - 1;
    if (index >= count) index = 0;
    // Runs before the selection moves, while the tags still belong to the document being left.
    updateTags();
    if (view == searchResults()) {
        searchResults()->selectRow(index);
    } else if (auto* list = qobject_cast<ListView*>(view)) {
        list->selectRow(index);
    } else if (view == columnView()) {
        // The column is valid here: count is above 0 only if a selected column was found.
        columnView()->browser().selectRow(index, columnView()->browser().selectedColumn());
        columnView()->update();
    }
    if (isFullScreenView()) {
        // In full screen the pending notification is dropped and the change handled at once, so it
        // is not handled a second time later.
        cancelSelectionDidChange();
        selectionDidChangeInView(view);
    }
}

// --- Group navigation ----------------------------------------------------------------------------------------

void ContentsBrowser::browserHome()
{
    KBase2* base = kbase();
    if (!canGo() || !base) return;
    // The attributes belong to the group being left, so they are saved before setRecord() changes
    // the current record. browserUp() and browserDown() keep the same order.
    saveViewAttributes();
    setRecord(base->rootGroup());
}

void ContentsBrowser::browserUp()
{
    KRecord* container = record();
    // Null without a current record, and null for one that has no parent; the next line stops in
    // both cases.
    KRecord* parent = container ? container->parentContainer() : nullptr;
    if (!canGo() || !parent) return;
    saveViewAttributes();
    setRecord(parent, QList<KRecord*>{container});
}

void ContentsBrowser::browserDown()
{
    if (!supportsGo()) return;
    const QList<ManagerItem*> items = selectedItemsForView(nullptr, true, false);
    // Going down needs a clear target: exactly one selected item, which has a record and is a
    // node.
    if (items.size() != 1 || !items.first()->record() || !items.first()->record()->isNode()) return;
    saveViewAttributes();
    setRecord(items.first()->record());
}

bool ContentsBrowser::isFullScreenView() const
{
    // Either the whole window or just its current tab can be in full screen, and both count.
    if (isFullScreenWindow()) return true;
    ZaroTab* tab = currentZaroTab();
    return tab && tab->isFullScreenView();
}

// --- Instances ---------------------------------------------------------------------------------------------------

bool ContentsBrowser::canGoToInstance() const
{
    KRecord* container = record();
    return canReveal() && canGo() && container && !container->isSmartGroup();
}

bool ContentsBrowser::goToInstance(bool forward)
{
    // Every failure returns false without having changed anything, so the caller can simply beep.
    if (!canGoToInstance()) return false;
    const QList<ManagerItem*> items = selectedItemsForView(nullptr, true, false);
    if (items.size() != 1 || !items.first()->record()) return false;
    KRecord* recordToShow = items.first()->record();
    // The search starts from the table in which the selected item is shown, not from the record
    // alone, since the same record appears in several. The result is the table that holds the next
    // or previous instance.
    KRecord* next = recordToShow->findNextInstanceInTable(items.first()->parentTable(), forward);
    if (!next) return false;
    KRecord* container = record();
    // If the instance lies in the current group or anywhere below it, the window stays where it
    // is. With A open and the instance in its subgroup B, A is among B's parents and is kept; for
    // a group outside A the window changes to that group.
    bool inside = next == container;
    if (!inside)
        for (KRecord* each : next->parentHierarchy())
            if (each == container) inside = true;
    if (!inside) {
        // The counter is raised only around setRecord(); revealRecord() below must run after it
        // has been lowered again.
        ++_blockView;
        setRecord(next);
        --_blockView;
    }
    // Closes everything first, so that afterwards only the branch leading to the revealed instance
    // is open.
    if (auto* list = qobject_cast<ListView*>(_browserView.data())) list->collapseAllIncludingChildren();
    revealRecord(recordToShow, next, true, {}, 0);
    return true;
}

// --- Grouping ---------------------------------------------------------------------------------------------------

void ContentsBrowser::group()
{
    KBase2* base = kbase();
    if (!base) return;
    const QList<ManagerItem*> items = selectedItemsForView(nullptr, true, true);
    // parent stays null on the path that groups records without items, and the steps after the
    // reload allow for that.
    KRecord* created = nullptr;
    KRecord* parent = nullptr;
    QList<KRecord*> grouped;
    if (!items.isEmpty()) {
        // The new group goes beside the selected items, hence the request for their parent. The
        // root group is allowed as a last resort.
        parent = getCurrentGroup(true, false, true, true, true);
        // The records are collected before groupItems() rearranges the items, because the reload
        // below needs them.
        grouped = ManagerItem::recordsOfItems(items);
        created = base->groupItems(items, parent);
    } else {
        KRecord* container = record();
        if (!container) return;
        // Without selected items the records of the selection are grouped inside the window's own
        // record; without records there is nothing to do.
        grouped = selectedRecordsForView(nullptr, true, true);
        if (grouped.isEmpty()) return;
        created = base->groupRecords(grouped, container, QString());
    }
    if (!created) return;
    // The shared services reload for the whole database. Only when there are none does this window
    // reload its own views. Either way the reload must come first, as the new group has no row to
    // expand or select until then.
    if (KBaseServices* services = KBaseServices::shared())
        services->reloadImmediatelyAfterOperation(*base, KOperationGroup, grouped, {created});
    else
        reloadViewsAfterOperation(KOperationGroup, grouped, {created});
    expandParentAndSelectRecord(parent, created);
    if (auto* list = qobject_cast<ListView*>(_browserView.data())) {
        if (parent) list->expandRecord(parent);
        list->selectRecords({created});
    }
    // Last, because the title of the new group can be edited only once the group is visible and
    // selected.
    editSelectedRecord(created);
}

// --- Columns and reverting ----------------------------------------------------------------------------------------

void ContentsBrowser::toggleColumn(int tag)
{
    // Handles the same views in the same order as the toggleColumn: part of validateMenuItem():
    // search results, column view, then a list. The two must stay in step, or the mark describes a
    // different view from the one that changes.
    if (_searchVisible) {
        // Menu tags are one higher than column tags: the item with tag 13 stands for column 12.
        // Tag 0 is also what senderTag() returns for an untagged sender, and the offset keeps it
        // apart from column 0.
        searchResults()->columnSet().toggleColumnWithTag(tag - 1, false, SortModeTable::Results);
        searchResults()->applyColumns();
        return;
    }
    if (_browserView == columnView()) {
        // The column view has a single setting to toggle and takes no tag.
        columnView()->browser().toggleColumn();
        columnView()->update();
        return;
    }
    ListView* list = _threePaneListView ? _threePaneListView.data()
                                                 : qobject_cast<ListView*>(_browserView.data());
    if (!list) return;
    list->toggleColumnWithTag(tag - 1, !isReadOnly());
    // Column 12 of the three-pane list also affects that pane's column setup, which is therefore
    // brought up to date.
    if (list == _threePaneListView && tag - 1 == 12) updateThreePaneColumns(_selectedView);
}

void ContentsBrowser::revert(bool withSender)
{
    if (_blockRevert) return;
    ZaroTab* tab = currentZaroTab();
    KRecord* document = tab ? tab->content() : nullptr;
    if (!document) return;
    DisplayOptions options;
    // The record to display is the one already on display, so the update has to be forced.
    options.forceUpdate = true;
    // The question comes only for a user action on a changed document; otherwise the revert
    // happens at once, below.
    if (withSender && isModified()) {
        auto* box = new QMessageBox(QMessageBox::Warning,
                                    platform::localizedStringInTable(nullptr, QStringLiteral("Revert to saved version of %@?"))
                                        .replace(QStringLiteral("%@"), document->title()),
                                    platform::localizedStringInTable(nullptr, QStringLiteral("Reverting will lose your current changes.")),
                                    QMessageBox::Ok | QMessageBox::Cancel, this);
        box->setWindowModality(Qt::WindowModal);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // The question stays open while the program runs on, and the record may be gone by the
        // time it is answered. So the IDs are kept instead of the pointer, and the record is
        // looked up again.
        const quint32 id = document->krecordID();
        const quint32 baseID = _containerKBaseID;
        // Passing the window as context object ends the connection with the window, so the answer
        // cannot reach one that was closed.
        connect(box, &QMessageBox::finished, this, [this, id, baseID, options](int result) {
            if (result != QMessageBox::Ok) return;
            KRecord* again = KBase2::recordWithKBaseID(baseID, id);
            if (!again) return;
            setModified(false);
            splitViewShouldDisplayContent(again, options);
            setStatusForRecord(again, _browserView);
        });
        // open() returns immediately, so the actual revert lives in the handler and the method
        // must leave here without reverting.
        box->open();
        return;
    }
    setModified(false);
    splitViewShouldDisplayContent(document, options);
    setStatusForRecord(document, _browserView);
}

// --- Sorting -----------------------------------------------------------------------------------------------------

QObject* ContentsBrowser::sortableView() const
{
    // Picks the view that sorting applies to. With three panes, visible search results come first,
    // then the main list if it has the focus, else the pane's list. Without them, search results
    // count only while they have the focus, and the main view takes the rest.
    QWidget* focus = focusWidget();
    // Focus inside a view counts as focus on it, for example in an editor opened in one of its
    // rows. A null view or no focus at all gives false.
    auto focused = [focus](const QWidget* view) { return view && focus && (focus == view || view->isAncestorOf(focus)); };
    if (_threePaneListView) {
        if (_searchVisible) return searchResults();
        if (focused(_browserView)) return _browserView;
        return _threePaneListView;
    }
    if (_searchVisible && focused(searchResults())) return searchResults();
    return _browserView;
}

ColumnMatrix* ContentsBrowser::sortableColumn() const
{
    ColumnBrowser& browser = columnView()->browser();
    // Without a selection the column index is negative and the first column is used instead. A
    // preview column holds no list to sort and gives null.
    ColumnBrowser::Column* column = browser.column(std::max(0, browser.selectedColumn()));
    return column && !column->isPreview ? &column->matrix : nullptr;
}

ContentsBrowser::SortState ContentsBrowser::sortableItem() const
{
    SortState state;
    QObject* view = sortableView();
    // Each branch reads from the object that setSorting() writes to for the same view, so that the
    // marks in the menu match what the actions change.
    if (view == searchResults()) {
        const DataSource& source = searchResults()->tableModel().dataSource();
        state = {source.sorting(), source.isSortingReverse(), source.sortingIgnoresUmlauts(),
                 source.supportsUnsorted(), true};
    } else if (ColumnMatrix* column = view == columnView() ? sortableColumn() : nullptr;
               column && column->sortableItem()) {
        const ManagerItem* item = column->sortableItem();
        state = {item->sorting(), item->isSortingReverse(), item->sortingIgnoresUmlauts(),
                 item->supportsUnsorted(), true};
    } else if (view == iconView() && iconView()->sortableItem()) {
        const ManagerItem* item = iconView()->sortableItem();
        state = {item->sorting(), item->isSortingReverse(), item->sortingIgnoresUmlauts(),
                 item->supportsUnsorted(), true};
    } else if (_threePaneListView && view == _threePaneListView && _threePaneDataSource) {
        const OutlineDataSource& source = _threePaneDataSource->dataSource();
        state = {source.sorting(), source.isSortingReverse(), source.sortingIgnoresUmlauts(),
                 source.supportsUnsorted(), true};
    } else if (view) {
        // Covers the main lists, and also icons or columns that have no sortable item at the
        // moment. The state counts as valid only if the data source has a root item.
        const OutlineDataSource& source = _dataSource.dataSource();
        state = {source.sorting(), source.isSortingReverse(), source.sortingIgnoresUmlauts(),
                 source.supportsUnsorted(), source.rootItem() != nullptr};
    }
    return state;
}

void ContentsBrowser::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts, QObject* view)
{
    GenericManagerItem::DeferredDeletion deferred;
    if (view == searchResults()) {
        searchResults()->tableModel().setSorting(mode, reverse, ignoreUmlauts);
        searchResults()->updateColumnIndicator();
        return;
    }
    if (view == columnView()) {
        // The group of the column that holds the selection sorts, and keeps
        // its order.
        if (ColumnMatrix* column = sortableColumn())
            column->setSorting(mode, reverse, ignoreUmlauts);
        columnView()->update();
        return;
    }
    // The main view is meant when it is passed in, or when no view is given and there are no three
    // panes. With three panes, a null view goes on to the pane's list below.
    if (view == _browserView.data() || (!view && !_threePaneListView) || !_threePaneListView) {
        // Without three panes, a view that is neither this one nor handled above is left alone.
        if (view != _browserView.data() && view) return;
        BrowserView* records = browserViewOf(_browserView);
        // The selection is read before the sorting changes and handed to the reload, which would
        // otherwise lose it as the rows move.
        const QList<KRecord*> remembered = records ? records->selectedRecordsIncludingNodes(true, false)
                                                   : QList<KRecord*>();
        _dataSource.setSorting(mode, reverse, ignoreUmlauts);
        // With three panes the order of the main list is kept under the view mode; otherwise it is
        // stored with the root item, that is, per group.
        if (_threePaneListView) {
            setSortable3PaneSettings(_selectedView, mode, reverse);
        } else if (ManagerItem* root = _dataSource.dataSource().rootItem()) {
            ManagerItem::storeSortingOfItem(mode, reverse, root);
        }
        if (records) records->reloadAll(false, KOperationAll, {}, remembered);
        updateColumnIndicator();
        return;
    }
    if (_threePaneDataSource) {
        const QList<KRecord*> remembered = _threePaneListView->selectedRecordsIncludingNodes(true, false);
        _threePaneDataSource->setSorting(mode, reverse, ignoreUmlauts);
        // The order in this pane belongs to the group it shows, so it is stored with that group's
        // item.
        if (ManagerItem* root = _threePaneDataSource->dataSource().rootItem())
            ManagerItem::storeSortingOfItem(mode, reverse, root);
        _threePaneListView->reloadAll(false, KOperationAll, {}, remembered);
        updateColumnIndicator();
    }
}

// --- The current group ------------------------------------------------------------------------------------------

KRecord* ContentsBrowser::getCurrentGroup(bool parent, bool newGroup, bool grouping, bool expand, bool root)
{
    // Finds the group that receives something new. parent asks for the group around the selection
    // instead of the selected group itself; newGroup and grouping tell what the target is for;
    // expand opens a selected group that is chosen; root allows the root group as a last resort.
    // Null means there is no suitable group.
    KRecord* container = record();
    KBase2* base = kbase();
    // Used when the selection gives no answer: the window's own record if it can hold others, else
    // the root group if allowed, else null. Without a window record the result is null even when
    // root is set.
    auto fallback = [&]() -> KRecord* {
        if (!container) return nullptr;
        if (container->isContainer()) return container;
        if (root && base) return base->rootGroup();
        return nullptr;
    };
    // While the pane's list has the focus, the group selected in the main list is the one being
    // worked in, so that group itself is the target and not its parent.
    if (_threePaneListView && focusWidget() &&
        (focusWidget() == _threePaneListView || _threePaneListView->isAncestorOf(focusWidget())))
        parent = false;
    // The tag view has no selected row to start from, so the window's group is used unless it is
    // the root. At the root, new or grouped items go to the tags group and other content to the
    // incoming group.
    if (_selectedView == 6) {
        if (!container) return nullptr;
        if (container->isGroup() && !container->isRoot()) return container;
        if (!base) return nullptr;
        return newGroup || grouping ? base->tagsGroup() : base->incomingGroup();
    }
    if (_selectedView == 0 || _selectedView == 3 || _selectedView == 5) {
        auto* list = qobject_cast<ListView*>(_browserView.data());
        const QList<ManagerItem*> items = list ? list->selectedItemsIncludingNodes(true, true) : QList<ManagerItem*>();
        if (items.isEmpty()) return fallback();
        ManagerItem* item = items.first();
        // With several items no single one can be the target, so the group around the first is
        // taken.
        if (items.size() > 1) parent = true;
        // A new group goes inside a selected group only if that group is open; if it is closed,
        // the new one is placed beside it.
        if (newGroup && items.size() == 1 && list && !list->isExpanded(_dataSource.indexForItem(item))) parent = true;
        // Remembers whether the search begins at the selected item itself, because item moves on
        // in the loop.
        const bool start = !parent;
        KRecord* found = nullptr;
        if (parent) item = item->parent();
        // Climbs to the nearest record that can hold others. For a selected document D in group G
        // with parent false, D is passed over and G is found; with parent true the search begins
        // at G.
        for (; item; item = item->parent())
            if (item->record() && item->record()->isContainer()) {
                found = item->record();
                break;
            }
        if (!found) return fallback();
        // Only the selected group itself is opened. One found by climbing already has the selected
        // item showing beneath it.
        if (start && expand && list && found == items.first()->record()) list->expandRecord(found);
        return found;
    }
    if (_selectedView == 2) {
        ColumnBrowser& browser = columnView()->browser();
        KRecord* selected = browser.selectedRecord();
        if (!parent && selected && selected->isContainer()) return selected;
        const int column = browser.selectedColumn();
        // The first column has no item before it to serve as its group, so it is left to the
        // fallback.
        if (column > 0)
            if (const ColumnBrowser::Column* c = browser.column(column); c && c->parent && c->parent->record())
                return c->parent->record();
        return fallback();
    }
    // Reached by the remaining modes, such as icons, where the window's own record decides.
    return fallback();
}

// --- Responders ---------------------------------------------------------------------------------------------------

QWidget* ContentsBrowser::printResponder() const
{
    // The document comes first if its tab offers something to print, then a focused results or
    // pane list, and last the main view.
    if (ZaroTab* tab = currentZaroTab())
        if (QWidget* responder = tab->printResponder()) return responder;
    QWidget* focus = focusWidget();
    if (focus == searchResults() || (_threePaneListView && focus == _threePaneListView)) return focus;
    return _browserView;
}

QWidget* ContentsBrowser::findResponder() const
{
    if (!isSplitView()) return nullptr;
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->findResponder() : nullptr;
}

// --- Keys ----------------------------------------------------------------------------------------------------------

QList<QWidget*> ContentsBrowser::focusCycleViews() const
{
    // The order of this list is the order in which Option-Tab moves the focus: main view, second
    // list, tags, document. Views that cannot take part now are left out so that the focus does
    // not land on something hidden.
    QList<QWidget*> views;
    if (_browserView == columnView()) {
        if (isInWindow(_columnViewContainer)) views << columnView();
    } else if (_browserView == splitListView()) {
        if (isInWindow(splitListView())) views << splitListView();
    } else if (_browserView) {
        views << _browserView;
    }
    // Visible search results stand in for the pane's list, the same precedence as in
    // selectDocument().
    if (_searchVisible)
        views << searchResults();
    else if (_threePaneListView)
        views << _threePaneListView;
    // A read-only tags field is skipped, since nothing could be typed there.
    if (isTagsBarVisible() && tagsField() && !tagsField()->isReadOnly()) views << tagsField();
    if (ZaroTab* tab = currentZaroTab())
        if (QWidget* responder = tab->responderView()) views << responder;
    return views;
}

bool ContentsBrowser::checkKeyEvent(QKeyEvent* event)
{
    if (!event || !isActiveWindow()) return TabWindow::checkKeyEvent(event);
    const quint32 flags = platform::standardModifierFlags(event);
    const char16_t key = platform::pressedKey(event);
    using namespace platform;
    // The modifiers must match exactly, so with Command held as well the key goes on to the base
    // class. The backward direction includes Shift, which is part of typing a back tab.
    const bool optionTab = key == TabCharacter && flags == AlternateKeyMask;
    const bool optionBackTab = key == BackTabCharacter && flags == (AlternateKeyMask | ShiftKeyMask);
    if ((optionTab || optionBackTab) && isSplitView()) {
        const QList<QWidget*> views = focusCycleViews();
        QWidget* next = responderCycleThroughViews(focusWidget(), views, optionTab);
        // If the cycle gives no next view, for example because the focus is outside these views,
        // it starts from the first one, or from the last when going backwards.
        if (!next && !views.isEmpty()) next = optionTab ? views.first() : views.last();
        if (next) {
            makeSelectionResponder(next);
            // Results that receive the focus without a selection get their first row selected, so
            // that the arrow keys have a place to start. An existing selection is kept.
            if (next == searchResults() && searchResults()->model() && searchResults()->model()->rowCount() > 0 &&
                searchResults()->selectionModel()->selectedRows().isEmpty())
                searchResults()->selectRow(0);
        }
        // The key counts as used even if no view could take the focus.
        return true;
    }
    if (key == 'f' && flags == (CommandKeyMask | AlternateKeyMask)) {
        // Unlike the menu action, the shortcut does not bring back a hidden toolbar, but the key
        // is still consumed.
        if (_toolbar && _toolbar->isVisible()) toolbarSearch();
        return true;
    }
    if (key == EscapeCharacter && flags == 0) {
        // Renaming ends, without the new title, in whichever list renames.
        for (ListView* list : {qobject_cast<ListView*>(_browserView.data()), _threePaneListView.data()}) {
            if (list && list->isRenaming()) {
                list->endEditing(false);
                list->setFocus();
                return true;
            }
        }
        // This edit is ended by passing a new Escape press to the editor that has the focus, not
        // by a call as for the lists above. sendEvent() works synchronously, so the event may live
        // on the stack.
        if (searchResults()->isEditing()) {
            searchResults()->setFocus();
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            if (QWidget* editor = QApplication::focusWidget(); editor && editor != searchResults())
                QApplication::sendEvent(editor, &escape);
            return true;
        }
        if (iconView()->isRenaming() && iconView()->renameEditor()) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(iconView()->renameEditor(), &escape);
            return true;
        }
    }
    if (flags == 0 && (key == CarriageReturnCharacter || key == EnterCharacter))
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            // click() does nothing on a disabled button, but the key is consumed all the same.
            button->click();
            return true;
        }
    return TabWindow::checkKeyEvent(event);
}

// --- Validation -----------------------------------------------------------------------------------------------------

bool ContentsBrowser::validateMenuItem(platform::ActionItem* item)
{
    // Returns whether the item is enabled and, on the way, sets its title, mark or image.
    // Selectors without a rule here go on to validateItem() and from there to the base class.
    const QString& selector = item->selector();
    // Comes before the test for a sheet, so the base class decides about these items even while
    // one is open.
    if (platform::isUndoAction(selector) || platform::isToolbarAction(selector))
        return TabWindow::validateMenuItem(item);
    if (hasSheet() || platform::isInterfaceBlocked()) return false;
    const int tag = item->tag();
    if (selector == QLatin1String("toolbarSearch:")) return toolbarViewForKey(QStringLiteral("search")) != nullptr;
    if (selector == QLatin1String("saveSearch:")) return canSaveSearch();
    if (selector == QLatin1String("toggleTagsBar:")) {
        item->setText(platform::localizedStringInTable(platform::kMainMenuTable, isTagsBarVisible()
                                                                                      ? QStringLiteral("Hide Tags")
                                                                                      : QStringLiteral("Show Tags")));
        return isSplitView();
    }
    // The two All: selectors need only a list; the other two also need at least one selected row
    // to act on.
    if (selector == QLatin1String("expand:") || selector == QLatin1String("collapse:") ||
        selector == QLatin1String("expandAll:") || selector == QLatin1String("collapseAll:"))
        return qobject_cast<ListView*>(_browserView.data()) != nullptr &&
               (selector.endsWith(QLatin1String("All:")) || numberOfSelectedItemsForView(_browserView, true) > 0);
    if (selector == QLatin1String("setSorting:")) {
        const SortState state = sortableItem();
        item->setState(state.valid && state.mode == unsigned(tag) ? 1 : 0);
        // Mode 7 is the unsorted order, offered only where the data supports it; the other modes
        // are always available.
        return tag != 7 || state.supportsUnsorted;
    }
    if (selector == QLatin1String("setAscending:") || selector == QLatin1String("setDescending:")) {
        const SortState state = sortableItem();
        // Ascending is marked when the order is not reversed and descending when it is. Without a
        // valid state neither has a mark.
        item->setState(state.valid && state.reverse == (selector == QLatin1String("setDescending:")) ? 1 : 0);
        return true;
    }
    if (selector == QLatin1String("setIgnoresUmlauts:")) {
        item->setState(sortableItem().ignoreUmlauts ? 1 : 0);
        return true;
    }
    if (selector == QLatin1String("toggleWideScreen:")) {
        // Modes 3 and 5 each have a split view of their own to ask. In the other modes there is
        // nothing to turn, so the item is off and unmarked.
        const bool vertical = _selectedView == 3   ? splitView()->isVertical()
                              : _selectedView == 5 ? (_threePaneSplitView && _threePaneSplitView->isVertical())
                                                   : false;
        item->setState(vertical ? 1 : 0);
        return _selectedView == 3 || _selectedView == 5;
    }
    if (selector == QLatin1String("setBrowserView:")) {
        static const QHash<int, QString> images = {
            {0, QStringLiteral("Button View List")},          {1, QStringLiteral("Button View Icons")},
            {2, QStringLiteral("Button View Columns")},       {3, QStringLiteral("Button View Horizontal Split")},
            {5, QStringLiteral("Button View Three Panes")},   {6, QStringLiteral("Button View Tags")}};
        // Sets an image only if the item has none, so one assigned elsewhere stays. A tag without
        // an entry, such as 4, gets none.
        if (item->property("imageName").toString().isEmpty() && images.contains(tag))
            item->setProperty("imageName", images.value(tag));
        // Set before the returns below, so the current mode stays marked even when the item is
        // disabled in full screen.
        item->setState(unsigned(tag) == _selectedView ? 1 : 0);
        if (isFullScreenView()) return false;
        if (tag == 6) {
            KRecord* container = record();
            return container && container->supportsTagView();
        }
        return true;
    }
    if (selector == QLatin1String("toggleColumn:")) {
        if (_searchVisible) {
            // The same offset as in toggleColumn(): the item's tag is one higher than the
            // column's.
            const bool shown = searchResults()->columnSet().visibleColumnWithTag(tag - 1);
            item->setState(shown ? 1 : 0);
            return true;
        }
        if (_browserView == columnView()) {
            // The column view is given the tag without the offset and decides about both the mark
            // and the enabling.
            const DragAndDropMatrix::MenuState state = columnView()->browser().validateToggleColumn(tag);
            item->setState(state.checked ? 1 : 0);
            return state.enabled;
        }
        ListView* list = _threePaneListView ? _threePaneListView.data()
                                                     : qobject_cast<ListView*>(_browserView.data());
        if (!list) {
            item->setState(0);
            return false;
        }
        item->setState(list->showsColumnWithTag(tag - 1) ? 1 : 0);
        return true;
    }
    // The window's own icons (mode 1) before those of the content pane.
    if (selector == QLatin1String("toggleIconView:")) {
        // If the window shows no icons of its own, the item falls through to validateItem() and
        // the base class, just as toggleIconView() passes the action on.
        if (ThumbnailMatrix* icons = visibleIconView()) {
            item->setText(platform::localizedStringInTable(
                platform::kMainMenuTable, icons->showInfo() ? QStringLiteral("Hide Details")
                                                            : QStringLiteral("Show Details")));
            return true;
        }
    }
    if (selector == QLatin1String("previousInstance:") || selector == QLatin1String("nextInstance:")) {
        // A record without a further instance would only lead to a beep, so the item also requires
        // a replicated record.
        const QList<ManagerItem*> items = selectedItemsForView(nullptr, true, false);
        return canGoToInstance() && items.size() == 1 && items.first()->record() &&
               items.first()->record()->isReplicated();
    }
    return validateItem(item);
}

bool ContentsBrowser::validateToolbarItem(platform::ActionItem* item)
{
    // The controls of the toolbar validate with its items (a customised
    // toolbar has new ones).
    updateToolbarControls();
    // Answered here and not by validateMenuItem(), so a toolbar item gets neither the menu's image
    // nor its mark. The conditions for full screen and the tag view are the same and must be kept
    // alike.
    if (item->selector() == QLatin1String("setBrowserView:")) {
        if (isFullScreenView()) return false;
        if (item->tag() == 6) {
            KRecord* container = record();
            return container && container->supportsTagView();
        }
        return true;
    }
    return validateMenuItem(item);
}

bool ContentsBrowser::validateItem(platform::ActionItem* item)
{
    const QString& selector = item->selector();
    if (selector == QLatin1String("back:") || selector == QLatin1String("forward:") ||
        selector == QLatin1String("first:") || selector == QLatin1String("last:")) {
        BrowserView* view = _threePaneListView ? _threePaneListView.data() : browserViewOf(_browserView);
        return isSplitView() && view && view->numberOfBrowserItems() > 0;
    }
    // Grouping moves the records, so it is not enough that something is selected; the selection
    // must be movable as well.
    if (selector == QLatin1String("group:"))
        return !isReadOnly() && hasSelectedRecordsForView(nullptr, true) &&
               KRecord::selectionIsMovable(selectedRecordsForView(nullptr));
    if (selector == QLatin1String("browserHome:")) return canGo() && kbase();
    if (selector == QLatin1String("browserUp:")) {
        KRecord* container = record();
        return canGo() && container && container->parentContainer();
    }
    if (selector == QLatin1String("browserDown:")) {
        const QList<ManagerItem*> items = selectedItemsForView(nullptr, true, false);
        return supportsGo() && items.size() == 1 && items.first()->record() && items.first()->record()->isGroup();
    }
    if (selector == QLatin1String("export:")) return hasSelectedRecordsForView(nullptr, true);
    if (selector == QLatin1String("synchronize:")) return !isReadOnly() && hasSelectedRecordsForView(nullptr, true);
    // Everything else as every document window decides (and, for what it
    // does not know, the application's rule table).
    return item->origin() == platform::ActionOrigin::Toolbar ? ZaroWindow::validateToolbarItem(item)
                                                             : ZaroWindow::validateMenuItem(item);
}
