// The selection flow of the browser window: selection changes are handled
// after a delay that swallows rapid changes, then decide what the content
// pane shows; the status line, the three-pane list and in-place editing
// follow.
#include "Zaro/browserwindow/ContentsBrowser.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Classes/images/ImageDrawing.h"
#include "platform/DelayedPerform.h"
#include "platform/NotificationCenter.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/StringTables.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>

namespace {
// Both selectionDidChange() and didCollapse() schedule under this one key, so at most one
// selection pass is pending for a window and cancelSelectionDidChange() drops it whichever of them
// asked for it.
const QString kSelectionAction = QStringLiteral("selectionDidChangeInView:");
QString localized(const QString& text) { return platform::localizedStringInTable(nullptr, text); }

// Gives a null pixmap for a null image, which leaves the status line without a picture.
QPixmap smallPicture(const varno::ImagePtr& image)
{
    if (!image) return QPixmap();
    QImage out(QSize(16, 16), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without the fill the parts the picture leaves
    // open would show garbage.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    varno::GraphicsContext context(&painter, true);
    image->drawInRect(context, QRectF(0, 0, 16, 16), QRectF(), 2, 1.0f);
    // Painting has to end before the image is converted, since the painter still holds it until
    // then.
    painter.end();
    return QPixmap::fromImage(out);
}
} // namespace

// The icon and column views are reached through their adaptors, while a ListView is itself a
// BrowserView. The result is null for a null view and for other objects such as the search results
// table, so callers have to check it.
BrowserView* ContentsBrowser::browserViewOf(const QObject* view) const
{
    if (!view) return nullptr;
    if (view == iconView()) return _iconAdaptor.get();
    if (view == columnView()) return _columnAdaptor.get();
    if (auto* list = qobject_cast<ListView*>(const_cast<QObject*>(view))) return list;
    return nullptr;
}

// The search results table does not count as a record view; callers that accept it test for it
// separately.
bool ContentsBrowser::isRecordView(const QObject* view) const
{
    return view && (view == listView() || view == iconView() || view == columnView() ||
                    view == splitListView() || (_threePaneListView && view == _threePaneListView));
}

// Null without a current tab and also when the tab shows no icon view, so a comparison with it
// needs a view that is not null.
QWidget* ContentsBrowser::contentSelectionView() const
{
    ZaroTab* tab = currentZaroTab();
    ZaroIconView* icons = tab ? tab->iconView() : nullptr;
    return icons ? icons->widget() : nullptr;
}

bool ContentsBrowser::isThreePaneInWindow() const
{
    return _threePaneListView && isInWindow(_threePaneListView);
}

// No tab and an empty tab both answer kNoRecordID; splitViewShouldSelect() therefore looks at the
// tab itself as well to tell them apart.
quint32 ContentsBrowser::tabRecordID() const
{
    ZaroTab* tab = currentZaroTab();
    return tab && tab->record() ? tab->record()->krecordID() : kNoRecordID;
}

KBase2* ContentsBrowser::tabKBase() const
{
    ZaroTab* tab = currentZaroTab();
    return tab ? tab->kbase() : nullptr;
}

// Reads the main view, not the three-pane list, and is empty when the main view has no
// BrowserView.
QList<KRecord*> ContentsBrowser::recordViewSelection() const
{
    BrowserView* view = browserViewOf(_browserView);
    return view ? view->selectedRecordsIncludingNodes(true, false) : QList<KRecord*>();
}

// --- Scheduling ------------------------------------------------------------------------------------

void ContentsBrowser::selectionDidChange(QObject* view, bool clicked)
{
    if (!view || _closing) return;
    // A click counts only if it leaves exactly one record selected. With none or three selected it
    // returns before the cancel below, so a pass that is already pending still runs.
    if (clicked && selectionCountForSplitView(view) != 1) return;
    double delay = kFastSelectionDelay;
    if (view == searchResults()) {
        cancelSelectionDidChange();
        // The pending pass is dropped first, even when there is no content pane and the results
        // table therefore schedules nothing new.
        if (!isSplitView()) return;
        delay = kSlowSelectionDelay;
    } else {
        if (!isContentsView(view)) return;
        // These three views wait for the longer delay, as the results table does; the other
        // contents views keep the fast one.
        if (view == splitListView() || view == _threePaneListView || view == columnView())
            delay = kSlowSelectionDelay;
        cancelSelectionDidChange();
    }
    // Has to follow the cancel, which resets the target to null.
    _selectionDidChangeTarget = view;
    // The view may be destroyed before the delay is over; the guarded pointer is then null and the
    // pass does nothing.
    QPointer<QObject> target(view);
    platform::DelayedPerform::shared().schedule(this, kSelectionAction, delay, [this, target] {
        if (target) selectionDidChangeInView(target.data());
    });
}

// The end of the delayed path: it forgets the target and runs the full pass as a change by the
// user, dropping the answer.
void ContentsBrowser::selectionDidChangeInView(QObject* view)
{
    _selectionDidChangeTarget = nullptr;
    selectionDidChangeInView(view, true);
}

void ContentsBrowser::cancelSelectionDidChange()
{
    platform::DelayedPerform::shared().cancel(this, kSelectionAction);
    _selectionDidChangeTarget = nullptr;
}

// --- Handling ---------------------------------------------------------------------------------------

bool ContentsBrowser::selectionDidChangeInView(QObject* given, bool byUser)
{
    // A direct call replaces the pending pass, and does so even if the block below then turns the
    // call away.
    cancelSelectionDidChange();
    // The counter keeps passes from nesting. The first call raises it from 0 to 1 and goes on; a
    // call made meanwhile finds 1, takes its own increment back and answers false. Every path from
    // here on must reach the decrement at the end, or all later selection changes would be
    // ignored.
    if (_blockSetup++ > 0) {
        --_blockSetup;
        return false;
    }
    bool answer = false;
    QObject* view = given ? given : currentView();
    // A widget that is neither the results table, a record view nor the tab's own icon view stands
    // for no selection of its own, so the main view is used instead.
    if (view != searchResults() && !isRecordView(view) && view != contentSelectionView())
        view = _browserView.data();
    KRecord* statusRecord = nullptr;
    bool status = true;

    // A selection inside the content pane only refreshes the status line; it must not change what
    // the pane itself shows.
    if (given && given == contentSelectionView()) {
        statusRecord = nullptr;
    } else if (isSplitView()) {
        // There is an item only for a single selection, so the branch below handles both an empty
        // selection and one of several records.
        ManagerItem* item = selectedItemForSplitView(view);
        bool decide = item != nullptr;
        if (!item) {
            // With a three-pane list even none or several groups selected in the main view have to
            // be decided on, because the list shows their joint contents.
            if (_threePaneListView && view == _browserView) {
                decide = true;
            } else if (differentSplitViewSelection(view)) {
                // Several or no records have no single content to show, so the tab is reset for
                // the count. With three records selected it is given 3 and those records, which
                // the flow view can show together. Only with a three-pane list does the decision
                // below follow.
                BrowserView* records = browserViewOf(view);
                resetCurrentZaroTabViews(selectionCountForSplitView(view),
                                         records ? records->selectedRecordsIncludingNodes(true, false)
                                                 : QList<KRecord*>());
                decide = _threePaneListView != nullptr;
            }
            if (!decide) {
                ZaroTab* tab = currentZaroTab();
                statusRecord = tab ? tab->record() : nullptr;
            }
        }
        if (decide) {
            // While this is set the pane keeps its content, and the status line describes the
            // tab's record instead of the selection.
            if (_blockRevert) {
                ZaroTab* tab = currentZaroTab();
                statusRecord = tab ? tab->record() : nullptr;
            } else {
                KRecord* record = item ? item->record() : nullptr;
                answer = splitViewShouldSelect(record, item, view, given, byUser);
                // Comes after the decision, which may close the search; as long as the search is
                // visible the status line would show its summary instead of the record.
                setStatusForRecord(record, view);
                status = false;
                if (answer) updateThumbSizeSlider();
            }
        }
    } else {
        if (view == searchResults()) {
            // A table view has no selection model until it has a model, which counts as nothing
            // selected.
            const QModelIndexList rows = searchResults()->selectionModel()
                                             ? searchResults()->selectionModel()->selectedRows()
                                             : QModelIndexList();
            statusRecord = rows.size() == 1
                               ? searchResults()->tableModel().dataSource().recordAtIndex(rows.first().row())
                               : nullptr;
        } else if (BrowserView* records = browserViewOf(view)) {
            statusRecord = records->selectedRecord();
        }
    }
    if (status) setStatusForRecord(statusRecord, view);
    // The shell is told whatever the answer was, and before the block is lifted, so a selection
    // pass it starts from here is turned away.
    ContentsBrowserShell::shared().selectionDidChangeInWindow(this);
    --_blockSetup;
    return answer;
}

// Schedules the same delayed pass as a selection change, since collapsing can take selected rows
// out of view. Nothing happens during a progress or while a mouse button is down.
void ContentsBrowser::didCollapse(QObject* view)
{
    if (platform::isProgressStarted() || QGuiApplication::mouseButtons() != Qt::NoButton) return;
    // The three-pane list already shows the groups that are selected now, so there is nothing to
    // refresh.
    if (view == splitListView() && _threePaneDataSource && !differentThreePaneSelection(recordViewSelection()))
        return;
    cancelSelectionDidChange();
    _selectionDidChangeTarget = view;
    QPointer<QObject> target(view);
    platform::DelayedPerform::shared().schedule(this, kSelectionAction, kFastSelectionDelay, [this, target] {
        if (target) selectionDidChangeInView(target.data());
    });
}

// Expanding leaves the selection alone, so only the status line is renewed. Without a content pane
// no record is passed, and the line then gives the counts.
void ContentsBrowser::didExpand(QObject* view)
{
    (void)view;
    if (_blockSetup > 0) return;
    BrowserView* records = browserViewOf(_browserView);
    setStatusForRecord(isSplitView() && records ? records->selectedRecord() : nullptr, _browserView);
}

// --- Helpers -------------------------------------------------------------------------------------------

ManagerItem* ContentsBrowser::selectedItemForSplitView(QObject* view) const
{
    if (view == searchResults()) {
        const QModelIndexList rows = searchResults()->selectionModel()
                                         ? searchResults()->selectionModel()->selectedRows()
                                         : QModelIndexList();
        // The cast is unchecked: the data source of the results may hold nothing but ManagerItem
        // objects.
        return rows.size() == 1 ? static_cast<ManagerItem*>(searchResults()->tableModel().dataSource().itemAtIndex(rows.first().row()))
                                : nullptr;
    }
    // Has to be tested before the column view, because the test for that one looks at the main
    // view and not at the view given, and would answer for the three-pane list too.
    if (_threePaneListView && view == _threePaneListView)
        return _threePaneListView->numberOfSelectedRows() == 1 ? _threePaneListView->selectedItem() : nullptr;
    if (_browserView == columnView()) return columnView()->browser().selectedItem();
    return splitListView()->numberOfSelectedRows() == 1 ? splitListView()->selectedItem() : nullptr;
}

// Tests the views in the same order as selectedItemForSplitView(), so that a count of 1 and the
// item come from the same widget.
int ContentsBrowser::selectionCountForSplitView(QObject* view) const
{
    if (view == searchResults())
        return searchResults()->selectionModel() ? int(searchResults()->selectionModel()->selectedRows().size()) : 0;
    if (_threePaneListView && view == _threePaneListView) return _threePaneListView->numberOfSelectedRows();
    if (_browserView == columnView()) return int(columnView()->browser().numberOfSelectedRecords());
    if (auto* list = qobject_cast<ListView*>(view); list && list == listView())
        return list->numberOfSelectedRows();
    return splitListView()->numberOfSelectedRows();
}

// An unset saved selection means nothing is known and counts as different, unlike a saved empty
// list. The lists are compared in order, so a saved A, B differs from a present B, A.
bool ContentsBrowser::differentSplitViewSelection(QObject* view) const
{
    const std::optional<QList<KRecord*>>& saved =
        _threePaneListView && view == _threePaneListView ? _savedThreePaneSelection : _savedSelection;
    if (!saved) return true;
    BrowserView* records = browserViewOf(view);
    if (!records) return true;
    return records->selectedRecordsIncludingNodes(true, false) != *saved;
}

bool ContentsBrowser::differentThreePaneSelection(const QList<KRecord*>& records) const
{
    if (!_threePaneDataSource) return true;
    const std::optional<QList<KRecord*>> selection = _threePaneDataSource->dataSource().selection();
    QList<KRecord*> wanted = records;
    // An empty selection stands for the shown container, the same rule by which
    // threePaneShouldDisplayAndRemoveSearch() fills the list. Without it, a list showing the
    // container would seem out of date each time nothing is selected.
    if (wanted.isEmpty()) {
        wanted.clear();
        if (KRecord* container = record()) wanted << container;
    }
    return !selection || *selection != wanted;
}

// --- What the content pane shows -------------------------------------------------------------------------

bool ContentsBrowser::splitViewShouldSelect(KRecord* record, ManagerItem* item, QObject* view, QObject* sender,
                                            bool byUser)
{
    (void)item;
    // With a three-pane list the main list chooses groups, so the question is whether the list
    // would change, not whether the tab would.
    if (_threePaneListView && view == splitListView()) {
        if (!differentThreePaneSelection(splitListView()->selectedRecordsIncludingNodes(true, false)))
            return false;
    } else {
        if (!byUser && !differentSplitViewSelection(view)) return false;
        const quint32 id = record ? record->krecordID() : kNoRecordID;
        // Record IDs are compared together with the database, since record 7 of one database is
        // not record 7 of another. Having no record matches any database, but below only a tab
        // that is empty as well.
        const bool sameBase = !record || KBase2::kbaseOfNode(record) == tabKBase();
        if (id == tabRecordID() && sameBase && currentZaroTab() &&
            (record || !currentZaroTab()->record()))
            return false;
    }
    // Sender is null for a refresh asked for by code. The three-pane list is not among these, so
    // selecting a record in it does not refill the list the record was selected in.
    const bool ownSender = !sender || sender == _browserView || sender == searchResults();
    // A user's selection outside the results ends the search; choosing a hit keeps it, so the next
    // hit can be chosen.
    const bool removeSearch = byUser && sender != searchResults();
    if (!record && ownSender) {
        resetCurrentZaroTabViews(0, {});
        resetTitleBar();
        if (_threePaneListView) threePaneShouldDisplayAndRemoveSearch(removeSearch);
        return true;
    }
    DisplayOptions options;
    // A hit may be a group too, so the results table lifts the limit to content records and has
    // the search strings passed on to the tab.
    options.any = options.search = view == searchResults();
    options.reuseTabs = true;
    if (splitViewShouldDisplayContent(record, options)) {
        // A record can be content and node at once. It is then shown in the tab and its children
        // in the three-pane list.
        if (ownSender && _threePaneListView && record && record->isNode()) {
            threePaneShouldDisplayGroups({record}, removeSearch);
            // Filling the list may have scheduled a selection change, which would run once the
            // block is gone and could replace the content just shown.
            cancelSelectionDidChange();
        }
        return true;
    }
    // Reached for groups and other records without content to show: the tab is reset, and the
    // groups go to the three-pane list or, without one, to the tab as a node.
    BrowserView* records = browserViewOf(view);
    resetCurrentZaroTabViews(selectionCountForSplitView(view),
                             records ? records->selectedRecordsIncludingNodes(true, false) : QList<KRecord*>());
    resetTitleBar();
    if (_threePaneListView) {
        if (ownSender) threePaneShouldDisplayAndRemoveSearch(removeSearch);
        return true;
    }
    if (ZaroTab* tab = currentZaroTab(); tab && record)
        tab->setNode(record, _reloadSelection, _selectedView == 6, usesFlowView());
    return true;
}

// Makes the current tab show the record, and answers false, with the tabs untouched, if there is
// no record or it is not content and the options do not allow any kind.
bool ContentsBrowser::splitViewShouldDisplayContent(KRecord* record, const DisplayOptions& options)
{
    if (!record) return false;
    if (!options.any && _threePaneListView && !record->isContent()) return false;
    if (!record->isContent() && !options.any) return false;
    if (options.reuseTabs) {
        // A record that is open in another tab is brought forward there instead of being loaded a
        // second time.
        if (ZaroTab* tab = zaroTabForRecord(record)) {
            if (tab != currentZaroTab()) {
                selectTab(tab);
                return true;
            }
        }
    }
    ZaroTab* tab = currentZaroTab();
    // The tab already shows the record, so it is only refreshed and the shell told; forceUpdate
    // skips this and loads it again.
    if (!options.forceUpdate && tab && tab->record() == record) {
        didUpdateTab(tab);
        ContentsBrowserShell::shared().selectionDidChangeInWindow(this);
        return true;
    }
    if (options.reuseTabs) {
        // An empty tab is preferred to the current one. Otherwise the current tab is saved first,
        // because its record is about to be replaced.
        if (ZaroTab* empty = firstEmptyTab(); empty && empty != tab)
            selectTab(empty);
        else
            saveCurrentZaroTab();
    } else {
        saveCurrentZaroTab();
    }
    ZaroTab::ShowOptions show;
    show.visibleRange = Range{0, 0};
    if (options.search) {
        show.strings = _searchStrings;
        show.comparison = _searchComparison;
        show.where = _searchWhat;
    } else {
        show.strings = _revealStrings;
        show.comparison = _revealComparison;
        show.where = 0xFFFF;
    }
    show.isStatic = false;
    setUpCurrentZaroTabForRecord(record, show);
    setModified(false);
    // The strings to reveal are meant for one display; left in place they would be applied to the
    // next record as well.
    _revealStrings.clear();
    ContentsBrowserShell::shared().selectionDidChangeInWindow(this);
    return true;
}

// --- The three-pane list -----------------------------------------------------------------------------------

bool ContentsBrowser::threePaneShouldDisplayAndRemoveSearch(bool removeSearch)
{
    QList<KRecord*> groups = splitListView()->selectedRecordsIncludingNodes(true, false);
    if (groups.isEmpty())
        if (KRecord* container = record()) groups << container;
    return threePaneShouldDisplayGroups(groups, removeSearch);
}

// Answers true also when the list already shows these groups, in which case it is not reloaded;
// false means there is no list.
bool ContentsBrowser::threePaneShouldDisplayGroups(const QList<KRecord*>& groups, bool removeSearch)
{
    if (!_threePaneListView) return false;
    if (!differentThreePaneSelection(groups)) return true;
    // A single group brings its own sorting, while several groups keep that of the present list.
    // It has to be read here, before the data source is replaced.
    unsigned sorting = 0;
    bool reverse = false;
    if (groups.size() == 1 && groups.first()) {
        sorting = groups.first()->sorting();
        reverse = groups.first()->reverseSorting();
    } else if (_threePaneDataSource) {
        sorting = _threePaneDataSource->dataSource().sorting();
        reverse = _threePaneDataSource->dataSource().isSortingReverse();
    }
    // Selection passes set off by exchanging the model are turned away until the new list is
    // complete.
    ++_blockSetup;
    // The assignment that follows deletes the old model, so the view has to let go of it first.
    _threePaneListView->setItemModel(nullptr);
    _threePaneDataSource = std::make_unique<OutlineItemModel>();
    const int which = _selectedView == 6 ? 3 : 2;
    const bool ignoreUmlauts = ZaroPreferences::standardPreferences().sortingIgnoresUmlauts();
    _threePaneDataSource->changeRoot([&](OutlineDataSource& source) {
        source.setAcceptsDrop(true);
        source.setSelection(groups, _selectedView == 5);
        if (ManagerItem* root = source.rootItem()) root->setWhichChildren(which);
        source.setSorting(sorting, reverse, ignoreUmlauts);
    });
    _threePaneListView->setItemModel(_threePaneDataSource.get());
    _threePaneListView->reloadAll(false, KOperationAll, _reloadSelection, {});
    _threePaneListView->updateColumnIndicator();
    --_blockSetup;
    // The last argument keeps the closing of the search from starting another selection pass.
    if (removeSearch) showSearchResults(false, {}, false);
    if (ZaroTab* tab = currentZaroTab()) {
        if (usesFlowView()) {
            if (groups.size() == 1)
                tab->setFlowViewForNode(groups.first(), _selectedView == 6);
            else if (const auto children = _threePaneDataSource->dataSource().selectionChildren()) {
                // The children may include nodes that are not records; the cast leaves those out.
                QList<KRecord*> records;
                for (kernel::Node* node : *children)
                    if (auto* r = dynamic_cast<KRecord*>(node)) records << r;
                tab->setFlowViewForRecords(records);
            }
        } else if (tab->flowView()) {
            tab->setEmptyView();
        }
    }
    return true;
}

KRecord* ContentsBrowser::threePaneGroup() const
{
    return _threePaneDataSource ? _threePaneDataSource->dataSource().record() : nullptr;
}

// Deselects, detaches and deletes in this order, so that the view never holds a deleted model.
// With the source gone, differentThreePaneSelection() answers true and the next fill loads the
// list anew.
void ContentsBrowser::invalidateThreePaneDataSource()
{
    if (!_threePaneDataSource) return;
    ++_blockSetup;
    if (_threePaneListView) {
        _threePaneListView->deselectAll();
        _threePaneListView->setItemModel(nullptr);
    }
    _threePaneDataSource.reset();
    --_blockSetup;
}

// --- Tabs of the content pane --------------------------------------------------------------------------------

void ContentsBrowser::resetCurrentZaroTabViews(int count, const QList<KRecord*>& records)
{
    ZaroTab* tab = currentZaroTab();
    if (!tab) return;
    // Applies if the tab has a flow view now or the setting asks for one. Several records are
    // shown together, an empty selection shows the group of the three-pane list, and whatever
    // yields no view falls back to the plain reset.
    if (tab->flowView() || usesFlowView()) {
        saveTab(tab);
        bool done = false;
        if (!records.isEmpty() && count > 1) {
            done = tab->setFlowViewForRecords(records) != nullptr;
        } else if (_threePaneListView && count == 0) {
            if (KRecord* group = threePaneGroup()) done = tab->setFlowViewForNode(group, _selectedView == 6) != nullptr;
        }
        if (!done) tab->resetViews(count);
        return;
    }
    saveTab(tab);
    tab->resetViews(count);
}

// Turns a flow view off if the tab has one. Otherwise it tries in turn the selected records, the
// three-pane group and the record of the tab's icon view, and if none applies it only flips the
// setting.
void ContentsBrowser::toggleFlowView()
{
    ZaroTab* tab = currentZaroTab();
    auto post = [this] {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            kContentSelectionDidChangeNotification, currentSelectionView(nullptr));
    };
    if (tab && tab->flowView()) {
        setUseFlowView(false);
        bool shown = false;
        // Without a three-pane list the tab's record returns to its icon view; in other cases, or
        // if that fails, the tab is reset to nothing selected.
        if (!_threePaneListView)
            if (KRecord* group = tab->record())
                shown = tab->setIconViewForNode(group, {}) != nullptr;
        if (!shown) tab->resetViews(0);
        updateThumbSizeSlider();
        post();
        return;
    }
    const bool emptyTab = tab && !tab->record();
    if (isSplitView() && emptyTab) {
        BrowserView* view = _threePaneListView ? _threePaneListView.data() : browserViewOf(_browserView);
        const QList<KRecord*> selected = view ? view->selectedRecordsIncludingNodes(true, false) : QList<KRecord*>();
        if (selected.size() > 1) {
            // The setting changes only if the flow view could be made for the selected records.
            if (tab->setFlowViewForRecords(selected)) {
                setUseFlowView(true);
                updateThumbSizeSlider();
            }
            return;
        }
        if (_threePaneListView) {
            // Open edits are committed before the views change.
            abortEditing(true);
            setUseFlowView(true);
            if (KRecord* group = threePaneGroup())
                tab->setFlowViewForNode(group, _selectedView == 6);
            updateThumbSizeSlider();
            post();
            return;
        }
    }
    if (tab && tab->iconView()) {
        QWidget* icons = tab->iconView()->widget();
        // Asked before the switch, which can take the icon view away along with the focus; the
        // flow view is then given the focus in its place.
        const bool wasFocused = icons && (icons->hasFocus() || icons->isAncestorOf(focusWidget()));
        abortEditing(true);
        setUseFlowView(true);
        QWidget* flow = tab->record() ? tab->setFlowViewForNode(tab->record(), _selectedView == 6) : nullptr;
        updateThumbSizeSlider();
        post();
        if (wasFocused && flow) flow->setFocus();
        return;
    }
    setUseFlowView(!usesFlowView());
}

// With several tabs the current one is left as it is and an empty or new tab comes forward; a
// single tab is saved so that it can be used again.
void ContentsBrowser::updateSplitViewContent()
{
    if (zaroTabs().size() > 1) {
        if (ZaroTab* empty = firstEmptyTab())
            selectTab(empty);
        else if (ZaroTab* created = createTab())
            selectTab(created);
    } else {
        saveCurrentZaroTab();
    }
}

// Acts only once the content pane is gone, and saves the tabs before their views are removed.
void ContentsBrowser::resetSplitViewContent()
{
    if (isSplitView()) return;
    saveTabs();
    removeViews();
    if (ZaroTab* tab = currentZaroTab()) didUpdateTab(tab);
    resetTitleBar();
}

// --- Status line -------------------------------------------------------------------------------------------------

QString ContentsBrowser::documentStatus(KRecord* record, bool local)
{
    if (!record) return QString();
    // The values stand in the order of the placeholders in the text, which a translation therefore
    // has to keep.
    const QString values[] = {local ? record->location() : record->globalLocation(), record->kind(),
                              record->fileSizeString(),
                              QLocale().toString(record->modificationDate(), QLocale::ShortFormat)};
    QString text = localized(QStringLiteral("%@ (%@, Size: %@, Date Modified: %@)"));
    // One placeholder after the other: a value may itself hold "%@".
    qsizetype from = 0;
    // With the location "/A%@" put in at 0, the search goes on at 4 and finds the next placeholder
    // at 6, not the one inside the location. A text with fewer placeholders ends the loop early.
    for (const QString& value : values) {
        const qsizetype at = text.indexOf(QStringLiteral("%@"), from);
        if (at < 0) break;
        text.replace(at, 2, value);
        from = at + value.size();
    }
    return text;
}

QString ContentsBrowser::countStatus(unsigned items, unsigned selected)
{
    QString text = localized(QStringLiteral("%d items, %d selected"));
    const QString count = QString::number(items);
    const qsizetype first = text.indexOf(QStringLiteral("%d"));
    if (first >= 0) text.replace(first, 2, count);
    // Goes on behind the first number: 12 items and 3 selected put "12" at 0, search on from 2 and
    // give "12 items, 3 selected". A text without placeholders is returned unchanged.
    const qsizetype second = text.indexOf(QStringLiteral("%d"), first < 0 ? 0 : first + count.size());
    if (second >= 0) text.replace(second, 2, QString::number(selected));
    return text;
}

// A visible search comes first whatever record is given, then the details of a content record; a
// group or no record gives the counts of the view.
void ContentsBrowser::setStatusForRecord(KRecord* record, QObject* view)
{
    if (_searchVisible) {
        // The search's own summary (hits and time).
        setStatusText(searchResults()->tableModel().dataSource().searchInfo());
        statusImage()->setPixmap(QIcon::fromTheme(QStringLiteral("edit-find")).pixmap(16, 16));
        return;
    }
    if (record && record->isContent()) {
        setStatusText(documentStatus(record, kbase() != nullptr));
        statusImage()->setPixmap(smallPicture(KRecord::iconForSelection(record, 0)));
        return;
    }
    unsigned items = 0, selected = 0;
    if (view == searchResults()) {
        items = unsigned(searchResults()->model() ? searchResults()->model()->rowCount() : 0);
        selected = searchResults()->selectionModel() ? unsigned(searchResults()->selectionModel()->selectedRows().size()) : 0;
    } else if (BrowserView* records = browserViewOf(view ? view : _browserView.data())) {
        items = records->numberOfBrowserItems();
        selected = records->numberOfSelectedRecords();
    }
    setStatusText(countStatus(items, selected));
    statusImage()->setPixmap(smallPicture(KRecord::iconForSelection(record, qsizetype(selected))));
}

// --- In-place editing ----------------------------------------------------------------------------------------------

void ContentsBrowser::abortEditing(bool commit)
{
    // Null in the icon and column modes, where only the three-pane list and the icon view can have
    // an editor open here.
    auto* list = qobject_cast<ListView*>(_browserView.data());
    if (commit) {
        if (_threePaneListView) _threePaneListView->endEditing(true);
        if (list) list->endEditing(true);
    }
    // Runs after a commit as well, to close an editor that is still open.
    if (_threePaneListView) _threePaneListView->endEditing(false);
    if (list) list->endEditing(false);
    if (iconView()->isRenaming() && iconView()->renameEditor()) {
        // Emits the editor's signal by hand, so that whatever is connected to it handles the name
        // as if the user had finished typing.
        if (commit) iconView()->renameEditor()->editingFinished();
    }
}
