/*
 * Answers Qt's item views from a data source that is asked late and remembered until the next
 * reload. The base class sends values, edits and headers through the view's column objects; the
 * flat adaptor adds one cached row count, while the outline adaptor grows a tree of nodes. Node
 * addresses travel inside the indexes, so a node must live as long as indexes to it are in use. A
 * node starts as a bare row number, then gets its item, then its child count; m_nodes leads from
 * items already met back to their nodes.
 */
#include "platform/gui/ItemViewAdaptors.h"

#include "platform/gui/OutlineView.h"
#include "platform/gui/TableView.h"

#include <algorithm>
#include <vector>

// --- ItemViewAdaptor ------------------------------------------------------------

ItemViewAdaptor::ItemViewAdaptor(TableView* view) : QAbstractItemModel(view), m_view(view) {}

void ItemViewAdaptor::reload()
{
    // The base class caches nothing itself, so the reset pair alone makes the view ask again.
    beginResetModel();
    endResetModel();
}

int ItemViewAdaptor::columnCount(const QModelIndex& parent) const
{
    // Children hang on column 0; the other cells of a row have none.
    if (parent.isValid() && parent.column() != 0) return 0;
    return m_view->numberOfColumns();
}

QVariant ItemViewAdaptor::data(const QModelIndex& index, int role) const
{
    // columnAt is called before the index is tested, so it must accept -1, the column of an
    // invalid index.
    TableColumn* column = m_view->columnAt(index.column());
    if (!index.isValid() || !column) return QVariant();
    return m_view->valueFor(column, index, role);
}

bool ItemViewAdaptor::setData(const QModelIndex& index, const QVariant& value, int role)
{
    TableColumn* column = m_view->columnAt(index.column());
    if (!index.isValid() || !column || role != Qt::EditRole) return false;
    const bool ok = m_view->setValueFor(column, index, value);
    if (ok) emit dataChanged(index, index);
    return ok;
}

Qt::ItemFlags ItemViewAdaptor::flags(const QModelIndex& index) const
{
    // The invalid index stands for the area outside the rows: a drop may land there, nothing else.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    Qt::ItemFlags f =
        Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    // Trees ask for flags of every row they lay out: nothing here may ask
    // the data source for more than the one column's editability.
    if (isFlat()) f |= Qt::ItemNeverHasChildren;
    TableColumn* column = m_view->columnAt(index.column());
    // A tree asks whether a cell may be edited when editing starts.
    if (column && (!isFlat() || m_view->canEdit(column, index))) f |= Qt::ItemIsEditable;
    return f;
}

QVariant ItemViewAdaptor::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal) return QVariant();
    TableColumn* column = m_view->columnAt(section);
    if (!column) return QVariant();
    switch (role) {
    case Qt::DisplayRole:
        return column->title();
    case Qt::ToolTipRole:
        // An empty text becomes an invalid value, which Qt reads as no tool tip.
        return column->headerToolTip().isEmpty() ? QVariant() : QVariant(column->headerToolTip());
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column->alignment());
    default:
        return QVariant();
    }
}

Qt::DropActions ItemViewAdaptor::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions ItemViewAdaptor::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

// Moving column 1 to 3 passes 4 to Qt, moving 3 to 1 passes 1. The two must differ, as Qt refuses
// a move onto the same place, and movedColumn has to follow.
void ItemViewAdaptor::movingColumn(int from, int to)
{
    // Qt counts the destination before the move.
    beginMoveColumns(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
}

void ItemViewAdaptor::rowChanged(const QModelIndex& index)
{
    // Without columns the last sibling would be column -1.
    if (!index.isValid() || columnCount() == 0) return;
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(columnCount() - 1));
}

// --- TableAdaptor -----------------------------------------------------------------

TableAdaptor::TableAdaptor(TableView* view, TableViewDataSource* dataSource)
    : ItemViewAdaptor(view), m_dataSource(dataSource)
{
}

void TableAdaptor::reload()
{
    beginResetModel();
    // -1 means not asked; the next rowCount then goes to the data source again.
    m_rows = -1;
    endResetModel();
}

QModelIndex TableAdaptor::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return QModelIndex();
    return createIndex(row, column);
}

QModelIndex TableAdaptor::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int TableAdaptor::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() || !m_dataSource) return 0;
    // A count of 0 is remembered too; a negative answer is stored as 0, or it would pass for not
    // asked.
    if (m_rows < 0) m_rows = std::max(0, m_dataSource->numberOfRowsInTableView(m_view));
    return m_rows;
}

bool TableAdaptor::hasChildren(const QModelIndex& parent) const
{
    return !parent.isValid() && rowCount() > 0;
}

// --- OutlineAdaptor -------------------------------------------------------------------

OutlineAdaptor::OutlineAdaptor(StripeOutlineView* view, OutlineViewDataSource* dataSource)
    : ItemViewAdaptor(view), m_outline(view), m_dataSource(dataSource),
      m_root(std::make_unique<Node>())
{
    // The root has neither item nor parent: marking it resolved ends the recursion in resolve.
    m_root->resolved = true;
}

OutlineAdaptor::~OutlineAdaptor() = default;

void OutlineAdaptor::reload()
{
    beginResetModel();
    // m_nodes holds plain pointers into the tree, so it is emptied together with it.
    m_nodes.clear();
    m_root = std::make_unique<Node>();
    m_root->resolved = true;
    endResetModel();
}

OutlineAdaptor::Node* OutlineAdaptor::nodeFor(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : m_root.get();
}

// Fetches a node's item once. Ancestors come first because the call needs the parent's item: for
// child 2 of top row 0, the item of row 0 is fetched, then its child 2.
OutlineAdaptor::Node* OutlineAdaptor::resolve(Node* node) const
{
    if (node->resolved) return node;
    resolve(node->parent);
    node->resolved = true;
    node->item = m_dataSource->outlineViewChildOfItem(m_outline, node->row, node->parent->item);
    m_nodes.insert(node->item, node);
    return node;
}

// Settles the number of children and makes that many empty slots. The root is counted without
// asking whether it is expandable; another node needs its item for that question, and gets 0 when
// the answer is no.
void OutlineAdaptor::ensureCount(Node* node) const
{
    if (node->count >= 0) return;
    resolve(node);
    if (!m_dataSource || (node != m_root.get() &&
                          !m_dataSource->outlineViewIsItemExpandable(m_outline, node->item))) {
        node->count = 0;
    } else {
        node->count =
            std::max(0, m_dataSource->outlineViewNumberOfChildrenOfItem(m_outline, node->item));
    }
    node->children.resize(size_t(node->count));
}

// Gives the node at a row, or null outside 0 to count - 1. Nodes are held by pointer, so their
// addresses can serve in indexes until forget or reload destroys them.
OutlineAdaptor::Node* OutlineAdaptor::child(Node* node, int row) const
{
    ensureCount(node);
    if (row < 0 || row >= node->count) return nullptr;
    std::unique_ptr<Node>& slot = node->children[size_t(row)];
    if (!slot) {
        slot = std::make_unique<Node>();
        slot->parent = node;
        slot->row = row;
        // The item is asked for when something needs it (most rows the
        // view lays out are never shown).
    }
    return slot.get();
}

QModelIndex OutlineAdaptor::index(int row, int column, const QModelIndex& parent) const
{
    if (column < 0 || column >= columnCount() || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    Node* node = child(nodeFor(parent), row);
    return node ? createIndex(row, column, node) : QModelIndex();
}

QModelIndex OutlineAdaptor::parent(const QModelIndex& index) const
{
    if (!index.isValid()) return QModelIndex();
    Node* node = static_cast<Node*>(index.internalPointer());
    Node* parentNode = node->parent;
    // Top rows report no parent, since the root never gets an index. Other parents are given in
    // column 0, the one column index accepts for them.
    if (!parentNode || parentNode == m_root.get()) return QModelIndex();
    return createIndex(parentNode->row, 0, parentNode);
}

int OutlineAdaptor::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) return 0;
    Node* node = nodeFor(parent);
    ensureCount(node);
    return node->count;
}

bool OutlineAdaptor::hasChildren(const QModelIndex& parent) const
{
    if (!parent.isValid()) return rowCount() > 0;
    if (parent.column() != 0) return false;
    Node* node = resolve(nodeFor(parent));
    // Expandable is enough for the disclosure triangle; the count waits.
    return m_dataSource && m_dataSource->outlineViewIsItemExpandable(m_outline, node->item);
}

void* OutlineAdaptor::itemForIndex(const QModelIndex& index) const
{
    return index.isValid() ? resolve(nodeFor(index))->item : nullptr;
}

// Asks the data source nothing: only resolved nodes are in m_nodes. Of several nodes with the same
// item, the one entered last is found.
QModelIndex OutlineAdaptor::indexForItem(void* item, int column) const
{
    if (!item) return QModelIndex();
    Node* node = m_nodes.value(item);
    return node ? createIndex(node->row, column, node) : QModelIndex();
}

QModelIndex OutlineAdaptor::indexForItemLoading(void* item) const
{
    const QModelIndex known = indexForItem(item);
    if (known.isValid() || !item) return known;
    // Among the children of the root and of every expanded item, asking
    // for what was not asked yet.
    std::vector<QModelIndex> parents{QModelIndex()};
    // Breadth first, and collapsed items are not entered. The list grows inside the loop, so it is
    // walked by position and the parent is copied; a reference could dangle after push_back.
    for (size_t next = 0; next < parents.size(); ++next) {
        const QModelIndex parent = parents[next];
        const int n = rowCount(parent);
        for (int row = 0; row < n; ++row) {
            const QModelIndex index = this->index(row, 0, parent);
            if (itemForIndex(index) == item) return index;
            if (m_outline->isExpanded(index)) parents.push_back(index);
        }
    }
    return QModelIndex();
}

// Drops everything below a node, deepest first, taking resolved children out of m_nodes before
// they are destroyed. Item and node are removed as a pair, so the same item met elsewhere stays
// known.
void OutlineAdaptor::forget(Node* node)
{
    for (auto& c : node->children) {
        if (!c) continue;
        forget(c.get());
        if (c->resolved) m_nodes.remove(c->item, c.get());
    }
    node->children.clear();
    node->count = -1;
}

void OutlineAdaptor::reloadItem(void* item, bool reloadChildren)
{
    Node* node = item ? m_nodes.value(item) : m_root.get();
    // An item not met yet has nothing cached to refresh.
    if (!node) return;
    const QModelIndex index = item ? createIndex(node->row, 0, node) : QModelIndex();
    if (!reloadChildren) {
        if (item) rowChanged(index);
        return;
    }
    // Known rows are taken back before new ones are announced: going from 3 children to 5 removes
    // rows 0 to 2, then inserts 0 to 4. forget leaves the count at -1, and a rowCount call during
    // endRemoveRows would fetch the new number too early.
    if (node->count > 0) {
        beginRemoveRows(index, 0, node->count - 1);
        forget(node);
        node->count = 0; // empty until the new children are inserted
        endRemoveRows();
    } else {
        forget(node);
    }
    const int count = !m_dataSource || (item && !m_dataSource->outlineViewIsItemExpandable(
                                                    m_outline, item))
                          ? 0
                          : std::max(0, m_dataSource->outlineViewNumberOfChildrenOfItem(m_outline,
                                                                                        item));
    if (count > 0) {
        beginInsertRows(index, 0, count - 1);
        node->count = count;
        // The slots are made here because ensureCount returns at once when a count is set, and
        // child would then index an empty vector.
        node->children.resize(size_t(count));
        endInsertRows();
    } else {
        node->count = 0;
    }
    if (item) rowChanged(index);
}
