// ListView as one of several lists of a window that take turns showing the
// window's one model, and the record-level selection and expansion such a
// window asks for.

#include "Zaro/browser/views/ListView.h"

#include "Zaro/record/KRecord.h"

#include <QtWidgets/QHeaderView>

#include <algorithm>
#include <functional>

void ListView::attachModel()
{
    for (const QMetaObject::Connection& connection : m_modelConnections) disconnect(connection);
    m_modelConnections.clear();
    m_model->setView(this);
    // The old selection model holds indexes of the old model, which may go
    // before the list does: it goes now.
    QItemSelectionModel* old = selectionModel();
    setModel(m_model);
    if (old && old != selectionModel()) delete old;
    invalidateRows();
    m_modelConnections
        << connect(m_model, &QAbstractItemModel::modelReset, this, [this] { invalidateRows(); })
        // The tree view's rows are plain indexes: they are made
        // again at once, while the items the change dropped
        // are still alive (some of Qt's accessibility reads
        // them without laying out first).
        << connect(m_model, &QAbstractItemModel::layoutChanged, this,
                   [this] {
                       invalidateRows();
                       executeDelayedItemsLayout();
                   })
        << connect(m_model, &QAbstractItemModel::rowsInserted, this, [this] { invalidateRows(); })
        << connect(m_model, &QAbstractItemModel::rowsRemoved, this, [this] { invalidateRows(); });
}

void ListView::setItemModel(OutlineItemModel* model)
{
    OutlineItemModel* next = model ? model : &m_ownModel;
    if (next == m_model) return;
    cancelDelayedRename();
    m_model = next;
    attachModel();
    applyColumns();
}

int ListView::numberOfSelectedRows() const
{
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

ManagerItem* ListView::selectedItem() const
{
    if (!selectionModel()) return nullptr;
    const QModelIndex current = selectionModel()->currentIndex();
    if (current.isValid() && selectionModel()->isRowSelected(current.row(), current.parent()))
        return OutlineItemModel::itemForIndex(current.siblingAtColumn(0));
    QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty()) return nullptr;
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        return visualRect(a).top() < visualRect(b).top();
    });
    return OutlineItemModel::itemForIndex(rows.last());
}

int ListView::selectedRow() const
{
    if (!selectionModel()) return -1;
    int best = -1;
    for (const QModelIndex& index : selectionModel()->selectedRows())
        if (!index.parent().isValid() && (best < 0 || index.row() < best)) best = index.row();
    return best;
}

QModelIndex ListView::indexOfRecord(KRecord* record, bool expandParents)
{
    if (!record) return {};
    ManagerItem* root = m_model->dataSource().rootItem();
    if (!root) return {};
    auto find = [&]() -> QModelIndex {
        // Loading the top level makes its items; deeper ones are among
        // those loaded by expanding.
        if (root->numberOfChildren() > 0) root->childAtIndex(0);
        if (auto* item = static_cast<ManagerItem*>(root->itemOfNeuron(record));
            item && item != root)
            return m_model->indexForItem(item);
        return {};
    };
    QModelIndex index = find();
    if (index.isValid() || !expandParents) return index;
    // Open the groups above the record, outermost first, then look again.
    const QList<KRecord*> hierarchy = record->parentHierarchy();
    for (qsizetype i = hierarchy.size() - 1; i >= 1; --i) {
        const QModelIndex parent = indexOfRecord(hierarchy[i], false);
        if (!parent.isValid()) continue;
        expand(parent);
        if (ManagerItem* item = OutlineItemModel::itemForIndex(parent);
            item && item->numberOfChildren() > 0)
            item->childAtIndex(0);
    }
    return find();
}

bool ListView::selectRecords(const QList<KRecord*>& records)
{
    if (!selectionModel()) return false;
    QItemSelection selection;
    QModelIndex first;
    for (KRecord* record : records) {
        const QModelIndex index = indexOfRecord(record, true);
        if (!index.isValid()) continue;
        selection.select(index, index.siblingAtColumn(m_model->columnCount() - 1));
        if (!first.isValid()) first = index;
    }
    if (!first.isValid()) return false;
    selectionModel()->select(selection,
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    scrollTo(first);
    return true;
}

void ListView::expandRecord(KRecord* record)
{
    const QModelIndex index = indexOfRecord(record, true);
    if (index.isValid()) expand(index);
}

void ListView::endEditing(bool commit)
{
    cancelDelayedRename();
    if (!isEditing()) return;
    QWidget* editor = indexWidget(currentIndex());
    if (!editor) editor = focusWidget();
    if (commit && editor && editor != this) commitData(editor);
    if (editor && editor != this)
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    setState(QAbstractItemView::NoState);
}

QStringList ListView::autosavedExpandedItems() const
{
    QStringList uuids;
    // Breadth first: outer groups before the groups inside them.
    QList<QModelIndex> level{QModelIndex()};
    while (!level.isEmpty()) {
        QList<QModelIndex> next;
        for (const QModelIndex& parent : level) {
            const int rows = m_model->rowCount(parent);
            for (int row = 0; row < rows; ++row) {
                const QModelIndex child = m_model->index(row, 0, parent);
                if (!isExpanded(child)) continue;
                if (ManagerItem* item = OutlineItemModel::itemForIndex(child);
                    item && item->record())
                    uuids << item->record()->UUID();
                next << child;
            }
        }
        level = next;
    }
    return uuids;
}

void ListView::setAutosavedExpandedItems(const QStringList& uuids)
{
    for (const QString& uuid : uuids) {
        ManagerItem* root = m_model->dataSource().rootItem();
        if (!root) return;
        // Among the items loaded so far; outer groups come first, so their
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
            expand(m_model->indexForItem(item));
            if (item->numberOfChildren() > 0) item->childAtIndex(0);
        }
    }
}

void ListView::showColumnWithTag(bool show, int tag, bool editable)
{
    if (m_columns.visibleColumnWithTag(tag) == show) return;
    m_columns.visibleWidth = viewport()->width();
    m_columns.showColumnWithTag(show, tag, editable, SortModeTable::Standard);
    applyColumns();
}
