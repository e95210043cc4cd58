// The browser window as the database sees it: reloads after operations with
// the selection kept, revealing a record, and which records and items of
// which view are selected.
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

// Rebuilds the window's views after a database operation while keeping their selection, reveals
// given records, and reports what is selected. Plain reloads and revealSelection() both run
// through reloadViewsAfterOperationReveal(), which saves the selection, reloads each view and then
// announces the result. revealRecord() first expands or selects the groups around a record and
// then has it selected by such a reload. The selection queries turn a null view into
// currentView(), which derives a view from the keyboard focus.
bool ContentsBrowser::commitsEditingForOperation(quint32 operation)
{
    if (operation == 0) return true;
    // With the tests around it, operations 0, 2 to 7, 9 and 13 to 27 answer true, while 1, 8, 10
    // to 12 and 28 upwards answer false. The answer is passed to abortEditing().
    if (operation >= 2 && operation <= 7) return true;
    if (operation == 9) return true;
    return operation >= 13 && operation <= 27;
}

// Reduces the combined bits of the views to whether at least one of them reported something.
bool ContentsBrowser::reloadViewsAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                                const QList<KRecord*>& selection)
{
    return reloadViewsAfterOperationReveal(operation, records, selection, false) != 0;
}

// With reveal set, only the browser view and the three-pane list reload, and selection names the
// records to show. Otherwise the window and the search results take part as well. Returns the
// views' result bits combined.
unsigned ContentsBrowser::reloadViewsAfterOperationReveal(quint32 operation, const QList<KRecord*>& records,
                                                          const QList<KRecord*>& selection, bool reveal)
{
    // Items dropped by one view's pass stay alive until the other views have
    // read what they need of theirs (their selections) and rebuilt.
    GenericManagerItem::DeferredDeletion deferred;
    // Remembered so that updates are switched back on at the end only if they were switched off
    // here.
    const bool visible = isVisible();
    if (_containerID && !record()) {
        // The container was deleted: none of its items may stay in the views.
        invalidateThreePaneDataSource();
        iconView()->setDataSource(nullptr);
        columnView()->setRoot(nullptr);
        _dataSource.changeRoot([](OutlineDataSource& source) { source.setRecord(nullptr); });
        _containerKBaseID = _containerID = 0;
    }
    // Only modes 3, 5 and 6 show records as rows of a list whose position can be kept; in other
    // modes this is null.
    ListView* rowList = _selectedView == 3 ? splitListView()
                                 : (_selectedView == 5 || _selectedView == 6) ? _threePaneListView.data()
                                                                               : nullptr;
    int keptRow = -1;
    // The row must be read before the reload removes it. If row 2 of 5 goes, min(2, 3) selects row
    // 2 again, now the following record; if row 4 goes, min(4, 3) selects the new last row.
    if (!reveal && (operation == KOperationTrash || operation == KOperationClassify) && rowList)
        keptRow = rowList->selectedRow();
    if (visible) setUpdatesEnabled(false);

    // Editing has to end before the reload, which may rebuild the very items an open editor
    // belongs to.
    abortEditing(commitsEditingForOperation(operation));

    _reloadSelection = selection;
    // Raised while the views reload and lowered before selectionDidChangeInView() is called. Being
    // a count, it stays balanced if reloads nest.
    ++_blockSetup;
    if (isSplitView()) {
        _savedSelection = recordViewSelection();
        if (_threePaneListView)
            _savedThreePaneSelection = _threePaneListView->selectedRecordsIncludingNodes(true, false);
        else
            _savedThreePaneSelection.reset();
    } else {
        _savedSelection.reset();
        _savedThreePaneSelection.reset();
    }

    unsigned bits = 0;
    BrowserView* view = browserViewOf(_browserView);
    if (reveal) {
        // When revealing, the groups go first, since the group selected there decides what the
        // list beside them holds.
        if (view) bits |= view->reloadViewAfterOperation(operation, records, selection);
        if (_threePaneListView) bits |= _threePaneListView->reloadViewAfterOperation(operation, records, selection);
    } else {
        bits |= ZaroWindow::reloadViewsAfterOperation(operation, records, kbase());
        bits |= searchResults()->reloadViewAfterOperation(operation, records);
        if (_threePaneListView) bits |= _threePaneListView->reloadViewAfterOperation(operation, records, selection);
        if (view) bits |= view->reloadViewAfterOperation(operation, records, selection);
    }

    // The record after a trashed or classified one takes its place.
    if (keptRow >= 0 && rowList && rowList->numberOfRows() > 0 && rowList->numberOfSelectedRows() == 0)
        rowList->selectRow(std::min(keptRow, int(rowList->numberOfRows()) - 1));

    --_blockSetup;
    // The same order applies to the announcements: the browser view's selection first, then that
    // of the list depending on it.
    if (_threePaneListView) {
        selectionDidChangeInView(_browserView.data(), reveal);
        selectionDidChangeInView(_threePaneListView.data(), reveal);
    } else {
        selectionDidChangeInView(reveal ? _browserView.data() : nullptr, reveal);
    }

    // The saved selections serve this one reload. They hold bare record pointers, which a later
    // operation may make stale.
    _reloadSelection.clear();
    _savedSelection.reset();
    _savedThreePaneSelection.reset();
    if (visible) setUpdatesEnabled(true);
    return bits;
}

// The records go in as the selection to restore, not as the changed ones, so a full reload leaves
// them selected.
void ContentsBrowser::revealSelection(const QList<KRecord*>& records)
{
    reloadViewsAfterOperationReveal(KOperationReloadAll, {}, records, true);
}

// Makes the surroundings of the record visible first and selects it afterwards. With the
// three-pane list a group is looked for on the left and other records beside it; without it,
// everything happens in the browser view.
void ContentsBrowser::revealRecord(KRecord* record, KRecord* parent, bool focus, const QStringList& strings,
                                   int comparison)
{
    if (!record) return;
    // Set before the reloads below, so that they are in place by the time the record is shown.
    _revealStrings = strings;
    _revealComparison = comparison;
    KRecord* container = this->record();
    QWidget* focusView = nullptr;
    if (_threePaneListView) {
        focusView = _threePaneListView;
        if (parent && parent != container) splitListView()->expandParentHierarchyForRecord(parent);
        // A group appears in the left list itself. Clearing parent skips the step that would fill
        // the list beside it.
        if (parent && record->isNode()) {
            focusView = splitListView();
            parent = nullptr;
        }
        // The search results take the place of the three-pane list, so they are closed before
        // something is revealed there.
        showSearchResults(false, {}, false);
        if (parent) {
            // The group on the left first, so that the list beside it holds
            // the record when it is revealed there.
            splitListView()->selectRecords({parent});
            threePaneShouldDisplayGroups({parent}, false);
            // The parent is named too, so that the reload keeps the group selected on the left
            // while the record is selected beside it.
            revealSelection({record, parent});
        } else {
            revealSelection({record});
        }
    } else {
        if (parent && parent != container) {
            if (auto* list = qobject_cast<ListView*>(_browserView.data()))
                list->expandParentHierarchyForRecord(record);
            else if (_browserView == columnView())
                columnView()->browser().expandParentHierarchyForRecord(record);
        }
        // Mode 2 alone closes the search results on this path; canReveal() refuses mode 3 while
        // they are visible.
        if (_selectedView == 2) showSearchResults(false, {}, false);
        revealSelection({record});
        focusView = _browserView;
    }
    if (focus && focusView) focusView->setFocus();
}

// Returns whether the record really ended up selected, not merely that the attempt was made.
bool ContentsBrowser::revealRecord(KRecord* record, KRecord* parent, bool focus)
{
    if (!record || !canReveal()) return false;
    revealRecord(record, parent, focus, {}, 0);
    // Three places are checked, because focus may lie elsewhere and the record may be in the
    // current view, the three-pane list or, as a group, the left list.
    const QList<KRecord*> selected = selectedRecordsForView(nullptr, true, false);
    return selected.contains(record) || (_threePaneListView && _threePaneListView->selectedRecord() == record) ||
           splitListView()->selectedRecord() == record;
}

bool ContentsBrowser::canReveal() const
{
    switch (_selectedView) {
    case 0:
    case 2:
    case 5:
        return true;
    case 3:
        // In mode 3 the search results can cover the list, and a record selected behind them
        // wouldn't be seen.
        return !_searchVisible && isInWindow(splitListView());
    default:
        return false;
    }
}

// --- Selection queries ----------------------------------------------------------------------------------

bool ContentsBrowser::hasSelectedRecordsForView(QWidget* view, bool includingNodes) const
{
    return numberOfSelectedRecordsForView(view, includingNodes) > 0;
}

// Counts by building the whole list of records, so asking for the number costs as much as asking
// for the records.
int ContentsBrowser::numberOfSelectedRecordsForView(QWidget* view, bool includingNodes) const
{
    return int(selectedRecordsForView(view, includingNodes, false).size());
}

// A null view means the current one. The search results are read by row through their data source
// and ignore minimumCover; contents views answer for themselves, and other views give an empty
// list.
QList<KRecord*> ContentsBrowser::selectedRecordsForView(QWidget* view, bool includingNodes,
                                                        bool minimumCover) const
{
    if (!view) view = currentView();
    if (view == searchResults()) {
        QList<KRecord*> records;
        // A Qt item view has no selection model until a model has been set.
        if (!searchResults()->selectionModel()) return records;
        for (const QModelIndex& index : searchResults()->selectionModel()->selectedRows())
            if (KRecord* r = searchResults()->tableModel().dataSource().recordAtIndex(index.row()))
                if (includingNodes || r->isContent()) records << r;
        return records;
    }
    if (!isContentsView(view)) return {};
    if (BrowserView* records = browserViewOf(view))
        return records->selectedRecordsIncludingNodes(includingNodes, minimumCover);
    return {};
}

QList<KRecord*> ContentsBrowser::selectedRecordsForView(QWidget* view) const
{
    return selectedRecordsForView(view, true, false);
}

bool ContentsBrowser::hasSelectedItemsForView(QWidget* view, bool includingNodes) const
{
    return numberOfSelectedItemsForView(view, includingNodes) > 0;
}

int ContentsBrowser::numberOfSelectedItemsForView(QWidget* view, bool includingNodes) const
{
    return int(selectedItemsForView(view, includingNodes, false).size());
}

// Returns items instead of records, and has no separate path for the search results as the record
// query does.
QList<ManagerItem*> ContentsBrowser::selectedItemsForView(QWidget* view, bool includingNodes,
                                                          bool minimumCover) const
{
    if (!view) view = currentView();
    if (!isContentsView(view)) return {};
    BrowserView* records = browserViewOf(view);
    return records ? records->selectedItemsIncludingNodes(includingNodes, minimumCover) : QList<ManagerItem*>();
}

// Turns the keyboard focus into the view that commands should act on. The result may still be an
// unrelated widget, so callers test it with isContentsView() or compare it.
QWidget* ContentsBrowser::currentView() const
{
    QWidget* responder = focusWidget();
    // Focus inside the three-pane list is left out, so that it is treated as that list's own
    // further down.
    const bool inContent = responder && contentPane()->isAncestorOf(responder) &&
                           !(_threePaneListView && (_threePaneListView == responder ||
                                                    _threePaneListView->isAncestorOf(responder)));
    // With no focus, or focus in the window, the content or a text field, the choice is the search
    // results if visible, then a filled three-pane list, then the browser view.
    if (!responder || responder == this || inContent || qobject_cast<QLineEdit*>(responder)) {
        if (_searchVisible) return searchResults();
        if (_threePaneListView && _threePaneListView->numberOfRows() > 0 && isThreePaneInWindow())
            return _threePaneListView;
        return _browserView;
    }
    // A child of a view (its viewport, an editor) stands for the view.
    for (QWidget* view : std::initializer_list<QWidget*>{listView(), splitListView(), iconView(), columnView(),
                                                          searchResults(), _threePaneListView.data()}) {
        if (view && (view == responder || view->isAncestorOf(responder))) {
            responder = view;
            break;
        }
    }
    // If focus is in another record view but nothing is selected in the browser view, the filled
    // list beside it stands in.
    if (_threePaneListView && responder != _threePaneListView) {
        BrowserView* records = browserViewOf(_browserView);
        if (records && records->numberOfSelectedRecords() == 0 && _threePaneListView->numberOfRows() > 0 &&
            isThreePaneInWindow() && isRecordView(responder))
            return _threePaneListView;
    }
    if (_threePaneListView && responder == _threePaneListView)
        return isThreePaneInWindow() ? _threePaneListView.data() : _browserView.data();
    return responder;
}

// Narrows the answer to a view that can hold a selection; for other widgets the browser view is
// used.
QWidget* ContentsBrowser::currentSelectionView(QWidget* view) const
{
    if (!view) view = currentView();
    if (view != searchResults() && !isContentsView(view)) return _browserView;
    return view;
}

// view is both input and output: a null pointer is replaced by the current view, which the caller
// can go on using.
bool ContentsBrowser::getResultsView(QWidget*& view) const
{
    if (!view) view = currentView();
    return view == searchResults();
}

bool ContentsBrowser::isContentsView(const QObject* view) const
{
    return view && (isRecordView(view) || view == contentSelectionView());
}

bool ContentsBrowser::isSelectionView(QWidget* view) const
{
    return view && (view == searchResults() || isContentsView(view));
}

bool ContentsBrowser::isTagListFocused() const
{
    return _selectedView == 6 && currentView() == splitListView();
}

// --- Renaming and opening -------------------------------------------------------------------------------

bool ContentsBrowser::editSelectedRecord(KRecord* record)
{
    if (!record) return false;
    // The browser view is asked first; the three-pane list gets its turn only if the record isn't
    // the one selected there.
    BrowserView* view = browserViewOf(_browserView);
    if (view && view->selectedRecord() == record) {
        view->editSelection(this);
        return true;
    }
    if (isSplitView() && _threePaneListView && isThreePaneInWindow() && _threePaneListView->selectedRecord() == record) {
        _threePaneListView->editSelection(this);
        return true;
    }
    return false;
}

void ContentsBrowser::expandParentAndSelectRecord(KRecord* parent, KRecord* record)
{
    if (!parent || !record || !_threePaneListView) return;
    auto* list = qobject_cast<ListView*>(_browserView.data());
    if (!list) return;
    // The parent is opened first so that the record has a visible row to select.
    list->expandRecord(parent);
    list->selectRecords({record});
}

// The sender may carry a record or a view. Returns false when neither yields a record, or when the
// current tab already shows it.
bool ContentsBrowser::openContentInSameWindow(const QVariant& sender)
{
    KRecord* record = recordForSender(sender);
    // A record view stands for its one selected record.
    if (auto* view = qobject_cast<QWidget*>(sender.value<QObject*>()); !record && view) {
        if (auto* icons = qobject_cast<ThumbnailMatrix*>(view)) {
            // The thumbnails name their selected record directly; other views must have exactly
            // one selected, so two or more open nothing.
            record = icons->selectedRecord();
        } else if (const QList<KRecord*> selected = selectedRecordsForView(view, true, false);
                   selected.size() == 1) {
            record = selected.first();
        }
    }
    ZaroTab* tab = currentZaroTab();
    if (!record || (tab && tab->record() == record)) return false;
    DisplayOptions options;
    options.any = true;
    // Tabs may be reused only when the sender carried the record itself, not when it was found
    // through a view's selection.
    options.reuseTabs = sender.value<KRecord*>() == record;
    splitViewShouldDisplayContent(record, options);
    setStatusForRecord(record, _browserView);
    updateThumbSizeSlider();
    return true;
}
