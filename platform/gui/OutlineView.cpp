/*
 * Shows a tree of caller-owned item pointers on top of the table view. The data source supplies
 * values and drops, the outline adaptor translates between items and model indexes, and the
 * optional delegate is asked about expanding, editing, tool tips and drawing. Expansion is the
 * state that needs care: reloads collect the expanded items first and expand them again
 * afterwards, and with autosave on each change by the user is stored as persistent objects.
 * m_restoring marks the program's own expanding, so that it is not saved.
 */
#include "platform/gui/OutlineView.h"

#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/gui/ItemViewAdaptors.h"
#include "platform/gui/WindowSettings.h"

#include <QtCore/QSet>
#include <QtWidgets/QHeaderView>

StripeOutlineView::StripeOutlineView(QWidget* parent) : TableView(parent)
{
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setStripesEnabled(true);
    setIndentation(16);
    // Shared by both signals. The signal and the notification go out during a restore too; only
    // the saving is held back by m_restoring, since a half-restored tree would otherwise replace
    // the stored list.
    auto changed = [this](const QModelIndex& index, bool expanded) {
        void* item = outlineAdaptor() ? outlineAdaptor()->itemForIndex(index) : nullptr;
        if (expanded)
            emit itemDidExpand(item);
        else
            emit itemDidCollapse(item);
        // The item travels as a number holding its pointer, so a receiver has to convert it back
        // and may use it only while the item lives.
        platform::NotificationCenter::defaultCenter().postNotificationName(
            expanded ? OutlineViewItemDidExpandNotification : OutlineViewItemDidCollapseNotification,
            this, {{QStringLiteral("NSObject"), QVariant::fromValue(quintptr(item))}});
        if (m_autosaveExpanded && !m_restoring) saveExpandedItems();
    };
    connect(this, &QTreeView::expanded, this, [changed](const QModelIndex& i) { changed(i, true); });
    connect(this, &QTreeView::collapsed, this,
            [changed](const QModelIndex& i) { changed(i, false); });
}

StripeOutlineView::~StripeOutlineView() = default;

OutlineAdaptor* StripeOutlineView::outlineAdaptor() const
{
    // Null before an outline data source is set, or when the adaptor is of another kind; callers
    // that can run in that state test for it.
    return qobject_cast<OutlineAdaptor*>(adaptor());
}

void StripeOutlineView::setDataSource(OutlineViewDataSource* dataSource)
{
    // Stored before the adaptor goes in, because valueFor and the other overrides choose between
    // outline and plain table behaviour by this pointer.
    m_outlineDataSource = dataSource;
    setAdaptor(new OutlineAdaptor(this, dataSource));
    // Restoring needs both the adaptor and the data source, so autosave switched on earlier takes
    // effect here.
    if (m_autosaveExpanded) restoreExpandedItems();
}

// Walks depth first and lists each parent before its children, the order in which they can be
// expanded again. It does not go below a collapsed row, so anything expanded beneath one is left
// out. The adaptor must exist.
void StripeOutlineView::collectExpanded(const QModelIndex& parent, QList<void*>& out) const
{
    OutlineAdaptor* a = outlineAdaptor();
    const int n = a->rowCount(parent);
    for (int row = 0; row < n; ++row) {
        const QModelIndex index = a->index(row, 0, parent);
        if (!isExpanded(index)) continue;
        out << a->itemForIndex(index);
        collectExpanded(index, out);
    }
}

QList<void*> StripeOutlineView::expandedItems() const
{
    QList<void*> items;
    if (outlineAdaptor()) collectExpanded(QModelIndex(), items);
    return items;
}

void StripeOutlineView::reloadData()
{
    OutlineAdaptor* a = outlineAdaptor();
    if (!a) {
        TableView::reloadData();
        return;
    }
    // The same items stay expanded (by identity).
    const QList<void*> expanded = expandedItems();
    // Set before the reload, so that neither collapsing caused by it nor the expanding below
    // reaches saveExpandedItems with an incomplete tree.
    m_restoring = true;
    TableView::reloadData();
    for (void* item : expanded) {
        const QModelIndex index = a->indexForItemLoading(item);
        if (index.isValid()) expand(index);
    }
    m_restoring = false;
}

// Unlike reloadData, this survives a data source that replaces its items by new ones: expanded
// items are remembered by persistent object where there is one and looked up again after the
// reload. Items without such an object fall back to their pointer.
void StripeOutlineView::reloadAndExpandData()
{
    OutlineAdaptor* a = outlineAdaptor();
    if (!a || !m_outlineDataSource) {
        reloadData();
        return;
    }
    QVariantList objects;
    QList<void*> pointers;
    for (void* item : expandedItems()) {
        // Has to be asked before the reload, while the old items are still the ones shown.
        const QVariant object = m_outlineDataSource->outlineViewPersistentObjectForItem(this, item);
        if (object.isValid())
            objects << object;
        else
            pointers << item;
    }
    m_restoring = true;
    TableView::reloadData();
    for (const QVariant& object : std::as_const(objects)) {
        // A null answer means the object no longer stands for an item; it is passed over and the
        // rest still expand.
        void* item = m_outlineDataSource->outlineViewItemForPersistentObject(this, object);
        const QModelIndex index = item ? a->indexForItemLoading(item) : QModelIndex();
        if (index.isValid()) expand(index);
    }
    for (void* item : std::as_const(pointers)) {
        const QModelIndex index = a->indexForItemLoading(item);
        if (index.isValid()) expand(index);
    }
    m_restoring = false;
}

// Without children only the item itself is refreshed and expansion is not touched. With children,
// the expanded rows below are gathered first and opened again after the reload; a null item means
// the whole tree.
void StripeOutlineView::reloadItem(void* item, bool reloadChildren)
{
    OutlineAdaptor* a = outlineAdaptor();
    if (!a) return;
    if (!reloadChildren) {
        a->reloadItem(item, false);
        return;
    }
    // Expanded descendants stay expanded when they are still there.
    QList<void*> expanded;
    const QModelIndex index = a->indexForItem(item);
    if (item && index.isValid()) collectExpanded(index, expanded);
    if (!item) expanded = expandedItems();
    // The item's own expansion is kept apart, because collectExpanded lists only what lies below
    // the index it is given.
    const bool wasExpanded = item && index.isValid() && isExpanded(index);
    m_restoring = true;
    a->reloadItem(item, true);
    // The index is looked up anew, since the one taken before the reload may no longer be valid.
    // The item opens before its descendants.
    if (wasExpanded) expand(a->indexForItem(item));
    for (void* child : std::as_const(expanded)) {
        const QModelIndex at = a->indexForItemLoading(child);
        if (at.isValid()) expand(at);
    }
    m_restoring = false;
}

void* StripeOutlineView::itemAtRow(int row) const
{
    OutlineAdaptor* a = outlineAdaptor();
    return a ? a->itemForIndex(indexForRow(row)) : nullptr;
}

int StripeOutlineView::rowForItem(void* item) const
{
    OutlineAdaptor* a = outlineAdaptor();
    return a && item ? rowForIndex(a->indexForItemLoading(item)) : -1;
}

// Counts the steps up to the root: a top-level item gives 0, its grandchild 2, and an item that is
// not found -1.
int StripeOutlineView::levelForItem(void* item) const
{
    OutlineAdaptor* a = outlineAdaptor();
    QModelIndex index = a ? a->indexForItemLoading(item) : QModelIndex();
    if (!index.isValid()) return -1;
    int level = 0;
    while (index.parent().isValid()) {
        index = index.parent();
        ++level;
    }
    return level;
}

int StripeOutlineView::levelForRow(int row) const
{
    return levelForItem(itemAtRow(row));
}

void* StripeOutlineView::parentForItem(void* item) const
{
    OutlineAdaptor* a = outlineAdaptor();
    const QModelIndex index = a ? a->indexForItemLoading(item) : QModelIndex();
    return index.isValid() ? a->itemForIndex(index.parent()) : nullptr;
}

bool StripeOutlineView::isItemExpanded(void* item) const
{
    OutlineAdaptor* a = outlineAdaptor();
    const QModelIndex index = a ? a->indexForItemLoading(item) : QModelIndex();
    return index.isValid() && isExpanded(index);
}

bool StripeOutlineView::isExpandable(void* item) const
{
    return m_outlineDataSource && m_outlineDataSource->outlineViewIsItemExpandable(
                                      const_cast<StripeOutlineView*>(this), item);
}

void StripeOutlineView::expandItem(void* item, bool expandChildren)
{
    OutlineAdaptor* a = outlineAdaptor();
    if (!a || !item) return;
    // The delegate is asked once, for this item only: with expandChildren its descendants open
    // without being asked about. Reloads and restores call expand directly and do not ask at all.
    if (m_outlineDelegate && !m_outlineDelegate->outlineViewShouldExpandItem(this, item)) return;
    const QModelIndex index = a->indexForItemLoading(item);
    if (!index.isValid()) return;
    if (expandChildren)
        expandRecursively(index);
    else
        expand(index);
}

void StripeOutlineView::collapseItem(void* item, bool collapseChildren)
{
    OutlineAdaptor* a = outlineAdaptor();
    const QModelIndex index = a ? a->indexForItemLoading(item) : QModelIndex();
    if (!index.isValid()) return;
    if (collapseChildren) {
        QList<void*> below;
        // Qt remembers the expansion of children under a collapsed parent, so they are collapsed
        // one by one; otherwise they would show open at the next expand. The list runs top-down
        // and is taken backwards: for B holding C below this item, C closes first, then B, then
        // the item.
        collectExpanded(index, below);
        for (auto it = below.crbegin(); it != below.crend(); ++it)
            collapse(a->indexForItem(*it));
    }
    collapse(index);
}

QList<void*> StripeOutlineView::allSelectedItems() const
{
    QList<void*> items;
    const QList<int> rows = selectedRowIndexes();
    for (int row : rows)
        if (void* item = itemAtRow(row)) items << item;
    return items;
}

void* StripeOutlineView::selectedItem() const
{
    return itemAtRow(selectedRow());
}

void StripeOutlineView::selectItems(const QList<void*>& items, bool extend)
{
    QList<int> rows;
    for (void* item : items) {
        // Items without a row give -1 and are dropped, so the selection may hold fewer rows than
        // the items passed in.
        const int row = rowForItem(item);
        if (row >= 0) rows << row;
    }
    selectRowIndexes(rows, extend);
}

int StripeOutlineView::numberOfRows() const
{
    OutlineAdaptor* a = outlineAdaptor();
    if (!a || a->rowCount() == 0) return 0;
    int n = 0;
    // Steps through the rows as laid out, so children of collapsed items do not count: two
    // top-level items, one open with three children, give 5. The cost grows with the number of
    // rows, which matters for callers in a loop.
    for (QModelIndex index = a->index(0, 0); index.isValid(); index = indexBelow(index))
        ++n;
    return n;
}

// --- Expanded items ---------------------------------------------------------------------

void StripeOutlineView::setAutosaveExpandedItems(bool autosave)
{
    m_autosaveExpanded = autosave;
    // Switching on applies the stored list at once; before a data source is set this does nothing,
    // and setDataSource restores later.
    if (autosave) restoreExpandedItems();
}

QVariantList StripeOutlineView::autosavedExpandedItems() const
{
    if (autosaveName().isEmpty()) return QVariantList();
    const QVariant value = platform::UserDefaults::standardUserDefaults().objectForKey(
        platform::expandedItemsKey(autosaveName()));
    // A stored value of any other type counts as nothing saved.
    return value.metaType().id() == QMetaType::QVariantList ? value.toList() : QVariantList();
}

void StripeOutlineView::saveExpandedItems() const
{
    if (autosaveName().isEmpty() || !m_outlineDataSource) return;
    QVariantList objects;
    for (void* item : expandedItems()) {
        const QVariant object = m_outlineDataSource->outlineViewPersistentObjectForItem(
            const_cast<StripeOutlineView*>(this), item);
        // Items without a persistent object are left out, so they come back collapsed at the next
        // restore.
        if (object.isValid()) objects << object;
    }
    platform::UserDefaults::standardUserDefaults().setObject(
        objects, platform::expandedItemsKey(autosaveName()));
}

// Opens the stored items and returns how many were found. Objects that no longer lead to an item
// are skipped, and stay in the defaults until the next save rewrites the list.
int StripeOutlineView::restoreExpandedItems()
{
    OutlineAdaptor* a = outlineAdaptor();
    if (!a || !m_outlineDataSource) return 0;
    int restored = 0;
    // Without this, opening the first of two stored items would save a list holding only that one.
    m_restoring = true;
    // Saved top-down: each parent opens before its children are looked for.
    const QVariantList objects = autosavedExpandedItems();
    for (const QVariant& object : objects) {
        void* item = m_outlineDataSource->outlineViewItemForPersistentObject(this, object);
        const QModelIndex index = item ? a->indexForItemLoading(item) : QModelIndex();
        if (!index.isValid()) continue;
        expand(index);
        ++restored;
    }
    m_restoring = false;
    return restored;
}

// --- Values -------------------------------------------------------------------------------

QVariant StripeOutlineView::valueFor(TableColumn* column, const QModelIndex& index, int role) const
{
    // Every override from here on follows one pattern: without an outline data source the call
    // goes to the plain table behaviour, otherwise the index becomes an item and the question goes
    // to the data source or delegate.
    if (!m_outlineDataSource) return TableView::valueFor(column, index, role);
    auto* self = const_cast<StripeOutlineView*>(this);
    void* item = outlineAdaptor()->itemForIndex(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        // An icon, pixmap or image as value gives no text here; the decoration role below picks it
        // up and draws it.
        const QVariant v = m_outlineDataSource->outlineViewObjectValue(self, column, item);
        const int type = v.metaType().id();
        return type == QMetaType::QIcon || type == QMetaType::QPixmap || type == QMetaType::QImage
                   ? QVariant()
                   : v;
    }
    case Qt::ToolTipRole:
        if (m_outlineDelegate) {
            // A tool tip from the delegate wins; an empty one lets the data source answer.
            const QString tip = m_outlineDelegate->outlineViewToolTip(self, column, item);
            if (!tip.isEmpty()) return tip;
        }
        return m_outlineDataSource->outlineViewData(self, column, item, role);
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column->alignment());
    case Qt::DecorationRole: {
        // A decoration given by the data source comes before an image held in the cell's value.
        // Text values yield no decoration.
        const QVariant v = m_outlineDataSource->outlineViewData(self, column, item, role);
        if (v.isValid()) return v;
        const QVariant value = m_outlineDataSource->outlineViewObjectValue(self, column, item);
        const int type = value.metaType().id();
        return type == QMetaType::QIcon || type == QMetaType::QPixmap || type == QMetaType::QImage
                   ? value
                   : QVariant();
    }
    default:
        return m_outlineDataSource->outlineViewData(self, column, item, role);
    }
}

bool StripeOutlineView::setValueFor(TableColumn* column, const QModelIndex& index,
                                    const QVariant& value)
{
    if (!m_outlineDataSource) return TableView::setValueFor(column, index, value);
    return m_outlineDataSource->outlineViewSetObjectValue(this, value, column,
                                                          outlineAdaptor()->itemForIndex(index));
}

bool StripeOutlineView::canEdit(TableColumn* column, const QModelIndex& index) const
{
    if (!m_outlineDataSource) return TableView::canEdit(column, index);
    auto* self = const_cast<StripeOutlineView*>(this);
    // With a delegate its answer alone decides, and the column's own editable setting counts only
    // without one.
    return m_outlineDelegate ? m_outlineDelegate->outlineViewShouldEditTableColumn(
                                   self, column, outlineAdaptor()->itemForIndex(index))
                             : column->isEditable();
}

void StripeOutlineView::willDisplayCell(QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!m_outlineDataSource || !m_outlineDelegate) {
        TableView::willDisplayCell(option, index);
        return;
    }
    if (TableColumn* column = columnAt(index.column()))
        m_outlineDelegate->outlineViewWillDisplayCell(const_cast<StripeOutlineView*>(this), option,
                                                      column, outlineAdaptor()->itemForIndex(index));
}

QString StripeOutlineView::typeSelectStringForRow(int row) const
{
    return TableView::typeSelectStringForRow(row);
}

void StripeOutlineView::columnHeaderClicked(TableColumn* column)
{
    // A delegate takes the click over completely; the table's own handling of header clicks runs
    // only when there is none.
    if (m_outlineDelegate)
        m_outlineDelegate->outlineViewShouldSelectTableColumn(this, column);
    else
        TableView::columnHeaderClicked(column);
}

// --- Drag and drop ----------------------------------------------------------------------------

bool StripeOutlineView::writeSelectionToPasteboard(platform::Pasteboard& pasteboard)
{
    if (!m_outlineDataSource) return TableView::writeSelectionToPasteboard(pasteboard);
    return m_outlineDataSource->outlineViewWriteItems(this, allSelectedItems(), pasteboard);
}

quint32 StripeOutlineView::sourceOperationMask(bool local)
{
    if (!m_outlineDataSource) return TableView::sourceOperationMask(local);
    return m_outlineDataSource->outlineViewDraggingSourceOperationMask(this, local);
}

// The target can be changed at this step only; acceptDrop receives it as const.
quint32 StripeOutlineView::validateDrop(platform::Pasteboard& pasteboard, TableDropTarget& target,
                                        quint32 sourceMask)
{
    if (!m_outlineDataSource) return TableView::validateDrop(pasteboard, target, sourceMask);
    return m_outlineDataSource->outlineViewValidateDrop(this, pasteboard, target, sourceMask);
}

bool StripeOutlineView::acceptDrop(platform::Pasteboard& pasteboard, const TableDropTarget& target,
                                   quint32 operation)
{
    if (!m_outlineDataSource) return TableView::acceptDrop(pasteboard, target, operation);
    return m_outlineDataSource->outlineViewAcceptDrop(this, pasteboard, target, operation);
}

// Extends the table's row target with the outline's terms: the item that receives the drop and the
// position among its children.
TableDropTarget StripeOutlineView::dropTargetAt(const QPoint& viewportPoint) const
{
    TableDropTarget target = TableView::dropTargetAt(viewportPoint);
    OutlineAdaptor* a = outlineAdaptor();
    if (!a) return target;
    const int rows = numberOfRows();
    if (target.on) {
        target.item = itemAtRow(target.row);
        // -1 stands for a drop on the item itself rather than at a place among its children.
        target.childIndex = -1;
    } else if (target.row >= rows) {
        // Below the last row: the end of the root's children.
        target.item = nullptr;
        target.childIndex = a->rowCount();
    } else {
        // A drop between rows goes in front of the row at target.row, under the same parent. With
        // A open over x and y as rows 0, 1 and 2, row 2 gives item A and childIndex 1, so the drop
        // lands between x and y; row 1 gives A and 0.
        const QModelIndex index = indexForRow(target.row);
        target.item = a->itemForIndex(index.parent());
        target.childIndex = index.row();
    }
    return target;
}
