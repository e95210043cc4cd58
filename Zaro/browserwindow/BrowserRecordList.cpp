/*
 * Shows an outline of records as a tree with columns and carries selection, expansion and column
 * widths across reloads. Callers speak in records while the view speaks in model indexes, so
 * indexOfRecord leads from a record to its row and selectedItems leads from selected rows back to
 * items. Deeper children are loaded as their groups open, which is why a lookup may have to expand
 * groups first and why saved expansion lists outer groups before inner ones. The open groups are
 * tracked in m_expanded through the tree's own signals. Columns may be set before the model;
 * setItemModel applies them when it comes.
 */
#include "Zaro/browserwindow/BrowserRecordList.h"

#include "Zaro/record/KRecord.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QHeaderView>

#include <algorithm>
#include <functional>

BrowserRecordList::BrowserRecordList(QWidget* parent) : QTreeView(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt then measures one row and uses that height for all, so rows of differing heights would
    // need this off.
    setUniformRowHeights(true);
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setAllColumnsShowFocus(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    header()->setStretchLastSection(true);
    // Persistent indexes follow their rows when others are inserted or removed, and turn invalid
    // when their own row goes; readers of m_expanded have to check for that.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& index) {
        m_expanded.insert(QPersistentModelIndex(index));
        emit recordExpanded(this);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
        m_expanded.remove(QPersistentModelIndex(index));
        emit recordCollapsed(this);
    });
}

BrowserRecordList::~BrowserRecordList() = default;

// Passing the current model again changes nothing, so expansion and selection survive. Null
// detaches the view. The old model itself is not deleted here, only the selection model that
// belonged to it.
void BrowserRecordList::setItemModel(OutlineItemModel* model)
{
    if (m_model == model) return;
    disconnect(m_selectionConnection);
    // These indexes belong to the old model and would mean nothing in the new one.
    m_expanded.clear();
    m_model = model;
    // The old selection model holds indexes of the old model, which may go
    // before the view does: it goes now.
    QItemSelectionModel* old = selectionModel();
    setModel(model);
    if (old && old != selectionModel()) delete old;
    if (model) {
        model->setView(this);
        applyColumns();
        // setModel makes a new selection model each time, so the connection has to be made anew
        // for every model and the old one dropped above.
        m_selectionConnection = connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                                        [this] { emit recordSelectionChanged(this); });
    }
}

// --- Columns ------------------------------------------------------------------------------------

void BrowserRecordList::setColumnsForKey(const QString& key, const QStringList& defaultSet,
                                         bool editable)
{
    m_columnsKey = key;
    m_columns.setColumnsForKey(key, defaultSet, editable);
    applyColumns();
}

// Brings the model's columns in line with m_columns, with the title moved to the front: kind,
// title, size becomes title, kind, size. The rows are rebuilt only if the list really differs, so
// calling this again is cheap.
void BrowserRecordList::applyColumns()
{
    if (!m_model) return;
    QStringList identifiers = m_columns.identifiers();
    identifiers.removeAll(QStringLiteral("title"));
    // The outline's tree lives in the title column: it always comes first.
    identifiers.prepend(QStringLiteral("title"));
    if (m_model->columnIdentifiers() != identifiers) {
        // New columns rebuild the rows; the selection stays with its records.
        const QList<KRecord*> kept = selectedRecordsIncludingNodes(true, false);
        m_model->setColumnIdentifiers(identifiers);
        if (!kept.isEmpty()) selectRecords(kept);
    }
    // Column 0 is left out because sizeToFit gives the title its width. A stored width of 0 or
    // less leaves the column as it is.
    for (int i = 1; i < identifiers.size(); ++i)
        if (const TableColumn* column = m_columns.column(identifiers[i]); column && column->width > 0)
            setColumnWidth(i, int(column->width));
    sizeToFit();
}

// The guard keeps a column that already has the wanted state from being processed again.
void BrowserRecordList::showColumnWithTag(bool show, int tag, bool editable)
{
    if (m_columns.visibleColumnWithTag(tag) == show) return;
    m_columns.showColumnWithTag(show, tag, editable, SortModeTable::Standard);
    applyColumns();
}

bool BrowserRecordList::toggleColumnWithTag(int tag, bool editable)
{
    const bool changed = m_columns.toggleColumnWithTag(tag, editable, SortModeTable::Standard);
    applyColumns();
    return changed;
}

void BrowserRecordList::sizeToFit()
{
    if (!m_model || m_model->columnCount() == 0) return;
    // The titles whole, but never a title column too narrow to read.
    // A title column alone fills the list instead.
    if (m_model->columnCount() < 2) return;
    // With a single column the stretched last section already fills the list; from two columns on
    // the title needs a width of its own.
    resizeColumnToContents(0);
    if (columnWidth(0) < kMinimumTitleWidth) setColumnWidth(0, kMinimumTitleWidth);
}

void BrowserRecordList::updateColumnIndicator()
{
    if (!m_model) return;
    const OutlineDataSource& source = m_model->dataSource();
    const QString identifier = columnIdentifierForSorting(int(source.sorting()));
    // This is -1 when the list is sorted by something that has no column on show; the arrow is
    // then hidden rather than left on a wrong column.
    const int column = m_model->columnIdentifiers().indexOf(identifier);
    header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        header()->setSortIndicator(column, source.isSortingReverse() ? Qt::DescendingOrder
                                                                     : Qt::AscendingOrder);
}

// --- Selection ------------------------------------------------------------------------------------

int BrowserRecordList::numberOfSelectedRows() const
{
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

// Answers the items from top to bottom as seen, since the selection model keeps no such order. The
// tops are viewport coordinates, so rows scrolled out above are negative and still sort first:
// -40, 0, 20.
QList<ManagerItem*> BrowserRecordList::selectedItems() const
{
    QList<ManagerItem*> items;
    if (!selectionModel()) return items;
    QModelIndexList rows = selectionModel()->selectedRows();
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    for (const QModelIndex& index : rows)
        if (ManagerItem* item = OutlineItemModel::itemForIndex(index)) items << item;
    return items;
}

// Prefers the current row, but only while it is selected, as the current index can rest on a row
// that was just deselected. Otherwise the lowest selected row on screen counts.
ManagerItem* BrowserRecordList::selectedItem() const
{
    if (!selectionModel()) return nullptr;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent()))
        return OutlineItemModel::itemForIndex(current.siblingAtColumn(0));
    const QList<ManagerItem*> items = selectedItems();
    return items.isEmpty() ? nullptr : items.last();
}

// Answers the smallest selected top-level row: with rows 5 and 2 and a nested row selected, the
// result is 2. If only nested rows are selected it is -1.
int BrowserRecordList::selectedRow() const
{
    if (!selectionModel() || !m_model) return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return -1;
    // Rows count among the top level (the lists that keep a row are flat).
    int best = -1;
    for (const QModelIndex& index : rows)
        if (!index.parent().isValid() && (best < 0 || index.row() < best)) best = index.row();
    return best;
}

int BrowserRecordList::numberOfRows() const { return m_model ? m_model->rowCount() : 0; }

// A row out of range leaves the present selection untouched.
void BrowserRecordList::selectRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount()) return;
    const QModelIndex index = m_model->index(row, 0);
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    scrollTo(index);
}

void BrowserRecordList::deselectAll()
{
    // The current index stays where it was, which is why selectedItem checks that its row is
    // selected.
    if (selectionModel()) selectionModel()->clearSelection();
}

// A record already loaded is answered at once, without opening anything. Otherwise, if allowed,
// the groups above it are expanded, and they stay open even if the record is not found in the end.
// The root has no row, so asking for it gives an invalid index.
QModelIndex BrowserRecordList::indexOfRecord(KRecord* record, bool expandParents)
{
    if (!m_model || !record) return {};
    ManagerItem* root = m_model->dataSource().rootItem();
    if (!root) return {};
    auto find = [&]() -> QModelIndex {
        // Loading the top level makes its items; deeper items are found
        // among those loaded by expanding.
        if (root->numberOfChildren() > 0) root->childAtIndex(0);
        if (auto* item = static_cast<ManagerItem*>(root->itemOfNeuron(record)); item && item != root)
            return m_model->indexForItem(item);
        return {};
    };
    QModelIndex index = find();
    if (index.isValid() || !expandParents) return index;
    // Open the groups above the record, outermost first, then look again.
    const QList<KRecord*> hierarchy = record->parentHierarchy();
    // Counts down to 1, so a hierarchy of three opens entry 2, then entry 1, and leaves entry 0
    // alone. Each pass loads the children among which the next one is looked up; the inner call
    // must not expand, or it would recurse through the same groups.
    for (qsizetype i = hierarchy.size() - 1; i >= 1; --i) {
        const QModelIndex parent = indexOfRecord(hierarchy[i], false);
        if (parent.isValid()) {
            expand(parent);
            if (ManagerItem* item = OutlineItemModel::itemForIndex(parent); item && item->numberOfChildren() > 0)
                item->childAtIndex(0);
        }
    }
    return find();
}

// Records without a row are skipped. If none is found the old selection stays and the answer is
// false; groups may have been opened while looking.
bool BrowserRecordList::selectRecords(const QList<KRecord*>& records)
{
    if (!m_model || !selectionModel()) return false;
    QItemSelection selection;
    QModelIndex first;
    for (KRecord* record : records) {
        const QModelIndex index = indexOfRecord(record, true);
        if (!index.isValid()) continue;
        selection.select(index, index.siblingAtColumn(m_model->columnCount() - 1));
        if (!first.isValid()) first = index;
    }
    if (!first.isValid()) return false;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // NoUpdate moves only the current index; any selecting flag here could reduce the selection
    // just made to one row.
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    // Scrolling to a row in QTreeView also opens the closed groups above it.
    scrollTo(first);
    return true;
}

// --- Expansion ------------------------------------------------------------------------------------

QStringList BrowserRecordList::autosavedExpandedItems() const
{
    // Pairs of depth and UUID. Sorting by depth puts a group A before B inside it and C inside B,
    // the order setAutosavedExpandedItems needs to find them.
    QList<QPair<int, QString>> found;
    for (const QPersistentModelIndex& index : m_expanded) {
        if (!index.isValid()) continue;
        ManagerItem* item = OutlineItemModel::itemForIndex(index);
        if (!item || !item->record()) continue;
        int depth = 0;
        for (QModelIndex p = index.parent(); p.isValid(); p = p.parent()) ++depth;
        found.append({depth, item->record()->UUID()});
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList uuids;
    for (const auto& each : found) uuids << each.second;
    return uuids;
}

// Searches the loaded items depth first for each UUID, opens the match and loads its children for
// the next round. UUIDs that are not found are passed over.
void BrowserRecordList::setAutosavedExpandedItems(const QStringList& uuids)
{
    if (!m_model) return;
    for (const QString& uuid : uuids) {
        ManagerItem* root = m_model->dataSource().rootItem();
        if (!root) return;
        // The items loaded so far; outer groups come first, so their
        // children are loaded by the time an inner group is met.
        std::function<ManagerItem*(ManagerItem*)> search = [&](ManagerItem* item) -> ManagerItem* {
            for (GenericManagerItem* child : item->children()) {
                auto* managed = static_cast<ManagerItem*>(child);
                if (managed->record() && managed->record()->UUID() == uuid) return managed;
                if (ManagerItem* found = search(managed)) return found;
            }
            return nullptr;
        };
        if (root->numberOfChildren() > 0) root->childAtIndex(0);
        if (ManagerItem* item = search(root)) {
            const QModelIndex index = m_model->indexForItem(item);
            expand(index);
            if (item->numberOfChildren() > 0) item->childAtIndex(0);
        }
    }
}

// Walks up from the current row and prepends, so the path runs from the outermost group to the
// current record itself.
QList<KRecord*> BrowserRecordList::expandedHierarchy() const
{
    QList<KRecord*> path;
    if (!selectionModel()) return path;
    QModelIndex index = selectionModel()->currentIndex();
    if (!index.isValid()) return path;
    for (; index.isValid(); index = index.parent())
        if (ManagerItem* item = OutlineItemModel::itemForIndex(index.siblingAtColumn(0)); item && item->record())
            path.prepend(item->record());
    return path;
}

void BrowserRecordList::expandParentHierarchy(const QList<KRecord*>& hierarchy)
{
    // The last entry is the target and is not opened: A, B, C opens A and B. A missing group ends
    // the walk, because what lies below it cannot be reached.
    for (qsizetype i = 0; i + 1 < hierarchy.size(); ++i) {
        const QModelIndex index = indexOfRecord(hierarchy[i], false);
        if (!index.isValid()) break;
        expand(index);
        if (ManagerItem* item = OutlineItemModel::itemForIndex(index); item && item->numberOfChildren() > 0)
            item->childAtIndex(0);
    }
}

void BrowserRecordList::expandParentHierarchyForRecord(KRecord* record)
{
    if (record) indexOfRecord(record, true);
}

void BrowserRecordList::expandRecord(KRecord* record)
{
    const QModelIndex index = indexOfRecord(record, true);
    if (index.isValid()) expand(index);
}

// Clearing the set also drops entries whose rows are gone, so nothing is left to autosave.
void BrowserRecordList::collapseAllIncludingChildren()
{
    collapseAll();
    m_expanded.clear();
}

void BrowserRecordList::endEditing(bool commit)
{
    if (!isRenaming()) return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) editor = focusWidget();
    // The text has to be committed before the editor closes; without commit it is dropped.
    if (commit && editor) commitData(editor);
    if (editor) closeEditor(editor, QAbstractItemDelegate::NoHint);
    setState(QAbstractItemView::NoState);
}

// --- BrowserView --------------------------------------------------------------------------------------

KRecord* BrowserRecordList::selectedRecord()
{
    ManagerItem* item = selectedItem();
    return item ? item->record() : nullptr;
}

// Minimum cover leaves out an item when any item above it is selected too. With nodes included, a
// selected group G, its child A and a separate B give G and B, so an operation on G does not meet
// A twice.
QList<ManagerItem*> BrowserRecordList::selectedItemsIncludingNodes(bool includingNodes, bool minimumCover)
{
    const QList<ManagerItem*> all = selectedItems();
    QSet<ManagerItem*> selected(all.begin(), all.end());
    QList<ManagerItem*> items;
    for (ManagerItem* item : all) {
        KRecord* record = item->record();
        if (!record) continue;
        if (!includingNodes && record->isNode()) continue;
        if (minimumCover) {
            bool covered = false;
            for (ManagerItem* p = item->parent(); p && !covered; p = p->parent()) covered = selected.contains(p);
            if (covered) continue;
        }
        items << item;
    }
    return items;
}

QList<KRecord*> BrowserRecordList::selectedRecordsIncludingNodes(bool includingNodes, bool minimumCover)
{
    QList<KRecord*> records;
    // One record can be shown by several items; it is listed once, at its topmost place.
    for (ManagerItem* item : selectedItemsIncludingNodes(includingNodes, minimumCover))
        if (!records.contains(item->record())) records << item->record();
    return records;
}

// Counts rows that can be reached by scrolling: three top rows, one of them open with four
// children, make 7. Callers must make sure there is a model.
int BrowserRecordList::countVisible(const QModelIndex& parent) const
{
    const int rows = m_model->rowCount(parent);
    int count = rows;
    if (m_expanded.isEmpty()) return count;
    for (int row = 0; row < rows; ++row) {
        const QModelIndex child = m_model->index(row, 0, parent);
        if (isExpanded(child)) count += countVisible(child);
    }
    return count;
}

unsigned BrowserRecordList::numberOfBrowserItems()
{
    return m_model ? unsigned(countVisible(QModelIndex())) : 0;
}

unsigned BrowserRecordList::reloadViewAfterOperation(quint32 operation, const QList<KRecord*>& records,
                                                     const QList<KRecord*>& selection)
{
    if (!m_model) return 0;
    unsigned bits = m_model->reloadAfterOperation(operation, records);
    // Operation 0 stands for a full reload here, and the tree bit is added so the caller learns of
    // it. An empty selection asks for no change of selection.
    if (operation == 0) {
        m_model->reloadAll(false);
        bits |= KReloadTree;
    }
    if (!selection.isEmpty()) selectRecords(selection);
    if (bits & KReloadRedraw) viewport()->update();
    return bits;
}

void BrowserRecordList::reloadAll(bool invalidate, quint32 operation, const QList<KRecord*>& selection,
                                  const QList<KRecord*>& oldSelection)
{
    (void)operation;
    if (!m_model) return;
    m_model->reloadAll(invalidate);
    // The old selection is used only when the new one is empty, not when its records cannot be
    // found.
    if (!selection.isEmpty())
        selectRecords(selection);
    else if (!oldSelection.isEmpty())
        selectRecords(oldSelection);
    updateColumnIndicator();
}

PboardRecords* BrowserRecordList::dataSource() { return m_model ? &m_model->dataSource() : nullptr; }

void BrowserRecordList::editSelection(QObject* sender)
{
    (void)sender;
    if (!selectionModel()) return;
    const QModelIndex current = selectionModel()->currentIndex();
    // Editing goes to the title in column 0, whichever column is current.
    if (current.isValid()) edit(current.siblingAtColumn(0));
}

void BrowserRecordList::mouseReleaseEvent(QMouseEvent* event)
{
    // The base class goes first, so listeners to rowClicked see the selection as the click left
    // it. Clicks below the last row are not reported.
    QTreeView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && indexAt(event->position().toPoint()).isValid())
        emit rowClicked(this);
}
