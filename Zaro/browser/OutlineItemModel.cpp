/*
 * Presents the data source's tree of ManagerItems to Qt's item views and carries the views'
 * persistent indexes across changes of that tree. Queries turn an index into its item and let the
 * data source answer. New columns and a new root run inside a model reset; other changes of the
 * tree go through changeRows(), which notes each persistent index as a path of nodes, runs the
 * change and looks the paths up again. Nodes serve as the identity because the items themselves
 * may be replaced. Drags and drops travel through a pasteboard that stands between Qt's mime data
 * and the data source.
 */
#include "Zaro/browser/OutlineItemModel.h"

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/RecordDrags.h"
#include "Zaro/record/KRecord.h"
#include "platform/Pasteboard.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtGui/QIcon>


OutlineItemModel::OutlineItemModel(QObject* parent) : QAbstractItemModel(parent) {}

OutlineItemModel::~OutlineItemModel() = default;

void OutlineItemModel::setColumnIdentifiers(const QStringList& identifiers)
{
    beginResetModel();
    // An empty list becomes the single title column, so m_columns has at least one entry at any
    // time.
    m_columns = identifiers.isEmpty() ? QStringList{QStringLiteral("title")} : identifiers;
    endResetModel();
}

void OutlineItemModel::setHeaderTitles(const QStringList& titles)
{
    m_headerTitles = titles;
    // The last section is inclusive, hence the minus one: three columns are announced as 0 to 2.
    if (!m_columns.isEmpty()) emit headerDataChanged(Qt::Horizontal, 0, int(m_columns.size()) - 1);
}

void OutlineItemModel::setColumnAlignments(const QList<Qt::Alignment>& alignments)
{
    m_alignments = alignments;
    const int rows = rowCount();
    // Without rows there is no valid corner index for the range.
    if (rows > 0 && !m_columns.isEmpty())
        emit dataChanged(index(0, 0), index(rows - 1, int(m_columns.size()) - 1),
                         {Qt::TextAlignmentRole});
}

ManagerItem* OutlineItemModel::itemOrRoot(const QModelIndex& index) const
{
    // Qt names the top level by an invalid index, for which itemForIndex() gives null; the root
    // item takes its place here. With no root set the result can still be null, so callers test
    // it.
    return index.isValid() ? itemForIndex(index) : m_dataSource.rootItem();
}

QModelIndex OutlineItemModel::indexForItem(ManagerItem* item, int column) const
{
    // The root item has no index of its own. The invalid index returned for it is what Qt expects
    // as the parent of top-level rows.
    if (!item || item == m_dataSource.rootItem()) return {};
    ManagerItem* above = item->parent();
    if (!above) return {};
    // The row is searched among the siblings as they stand now, at a cost that grows with their
    // number. An item its parent no longer lists gets an invalid index.
    const qsizetype row = above->children().indexOf(item);
    return row < 0 ? QModelIndex() : createIndex(int(row), column, item);
}

// ------------------------------------------------------------------- changes

void OutlineItemModel::changeRoot(const std::function<void(OutlineDataSource&)>& change)
{
    // A reset makes the views drop selection, expansion and current row, so this suits only a
    // change after which the old rows mean nothing.
    beginResetModel();
    change(m_dataSource);
    endResetModel();
}

QList<kernel::Node*> OutlineItemModel::nodePathOfIndex(const QModelIndex& index) const
{
    // Walking upward and prepending gives top-down order without the root: item C inside B inside
    // A yields A, B, C. An invalid index yields an empty path, which indexForNodePath() turns back
    // into an invalid index.
    QList<kernel::Node*> path;
    for (ManagerItem* item = itemForIndex(index); item && item != m_dataSource.rootItem();
         item = item->parent())
        path.prepend(item->neuron());
    return path;
}

QModelIndex OutlineItemModel::indexForNodePath(const QList<kernel::Node*>& path, int column) const
{
    ManagerItem* item = m_dataSource.rootItem();
    if (!item || path.isEmpty()) return {};
    int row = -1;
    for (kernel::Node* node : path) {
        if (!node || item->numberOfChildren() <= 0) return {};
        // Loads and sorts the children, so that the list is the rows' order.
        item->childAtIndex(0);
        row = -1;
        const QList<GenericManagerItem*>& children = item->children();
        // Where a node occurs twice under one parent, the first occurrence wins.
        for (qsizetype i = 0; i < children.size(); ++i)
            if (children.at(i)->neuron() == node) {
                row = int(i);
                break;
            }
        if (row < 0) return {};
        item = static_cast<ManagerItem*>(children.at(row));
    }
    // The loop leaves row and item at the last level of the path, so the two belong together.
    return createIndex(row, column, item);
}

void OutlineItemModel::changeLayout(const std::function<void()>& change)
{
    // Answering true makes every persistent index go through the path lookup, whatever the change
    // did.
    changeRows([&change] {
        change();
        return true;
    });
}

bool OutlineItemModel::changeRows(const std::function<bool()>& change)
{
    // The views hear of the change before any item goes: what they keep of
    // the old rows (the selection's ranges) becomes persistent indexes now,
    // which move with the rest. Items dropped stay alive until the views
    // have their new rows.
    GenericManagerItem::DeferredDeletion deferred;
    emit layoutAboutToBeChanged();
    const QModelIndexList before = persistentIndexList();
    // The paths must be read before the change, while the old items still hang under their old
    // parents.
    QList<QList<kernel::Node*>> paths;
    paths.reserve(before.size());
    for (const QModelIndex& index : before)
        paths << nodePathOfIndex(index);

    const bool rowsChanged = change();
    QModelIndexList after;
    after.reserve(before.size());
    // Both lists must match entry by entry. A path that is no longer found contributes an invalid
    // index, which ends that persistent index.
    for (qsizetype i = 0; i < before.size(); ++i)
        after << (rowsChanged ? indexForNodePath(paths.at(i), before.at(i).column())
                              : before.at(i));
    changePersistentIndexList(before, after);
    // Sent even when no rows changed, since the views have already been told to expect it.
    emit layoutChanged();
    return rowsChanged;
}

unsigned OutlineItemModel::reloadAfterOperation(quint32 operation, const QList<KRecord*>& records)
{
    unsigned bits = 0;
    // The pass may drop rows, which is known only after it ran: the views
    // are told before it runs.
    changeRows([&] {
        bits = m_dataSource.reloadDataAfterOperation(operation, records);
        // Only these two bits mean that rows may have moved; otherwise the persistent indexes are
        // kept as they are, without a lookup.
        return (bits & (KReloadRows | KReloadTree)) != 0;
    });
    if ((bits & KReloadRedraw) && !(bits & (KReloadRows | KReloadTree))) {
        // A range repaints the whole viewport, nested rows included.
        const int rows = rowCount();
        if (rows > 0) emit dataChanged(index(0, 0), index(rows - 1, columnCount() - 1));
    }
    return bits;
}

void OutlineItemModel::reloadAll(bool invalidate)
{
    // Without invalidate the change itself is empty: what remains is the layout signals and the
    // lookup of the persistent indexes.
    changeLayout([this, invalidate] {
        if (invalidate) m_dataSource.invalidate();
    });
}

void OutlineItemModel::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    changeLayout([&] { m_dataSource.setSorting(mode, reverse, ignoreUmlauts); });
}

bool OutlineItemModel::removeRecordsOfKBase(const KBase2* kbase)
{
    // Asked beforehand so that a database without rows here does not put the views through a
    // layout change.
    if (!m_dataSource.containsRecordsOfKBase(kbase)) return false;
    bool removed = false;
    changeLayout([&] { removed = m_dataSource.removeRecordsOfKBase(kbase); });
    return removed;
}

// ---------------------------------------------------------------- structure

QModelIndex OutlineItemModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= m_columns.size()) return {};
    // Only column 0 has children, the usual rule for Qt tree models. rowCount(), columnCount() and
    // hasChildren() apply the same test and must stay in step with it.
    if (parent.isValid() && parent.column() != 0) return {};
    ManagerItem* item = itemOrRoot(parent);
    if (!item || row >= rowCount(parent)) return {};
    ManagerItem* child = item->childAtIndex(row);
    return child ? createIndex(row, column, child) : QModelIndex();
}

QModelIndex OutlineItemModel::parent(const QModelIndex& index) const
{
    ManagerItem* item = itemForIndex(index);
    if (!item) return {};
    // A parent index is given in column 0 whichever column was asked. For a top-level item the
    // parent is the root item, which becomes the invalid index.
    return indexForItem(item->parent(), 0);
}

int OutlineItemModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) return 0;
    ManagerItem* item = itemOrRoot(parent);
    if (!item || item->isLeaf()) return 0;
    // A negative count is treated as no rows.
    return std::max(0, item->numberOfChildren());
}

int OutlineItemModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(m_columns.size());
}

bool OutlineItemModel::hasChildren(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0) return false;
    ManagerItem* item = itemOrRoot(parent);
    if (!item || item->isLeaf()) return false;
    // The count of a group comes from its record, without making items.
    return parent.isValid() ? item->isExpandable() : rowCount(parent) > 0;
}

// --------------------------------------------------------------------- values

QVariant OutlineItemModel::data(const QModelIndex& index, int role) const
{
    ManagerItem* item = itemForIndex(index);
    if (!item) return {};
    // The column must lie below m_columns.size(). index() checks this, while indexForItem() and
    // indexForNodePath() leave it to their callers.
    const QString& identifier = m_columns.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
        const QVariant value = m_dataSource.objectValue(identifier, item, m_view);
        // Editing starts from the item's own title, whereas display shows whatever the data source
        // gives for the column.
        if (role == Qt::EditRole && identifier == QLatin1String("title")) return item->title();
        return value;
    }
    case Qt::ToolTipRole: {
        const QString tip = m_dataSource.toolTip(item, identifier, nullptr, m_view);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        // There may be fewer alignments than columns; the remaining columns keep the view's
        // default. The vertical centring is added because a value returned here replaces that
        // default altogether.
        if (index.column() < m_alignments.size())
            return QVariant::fromValue(m_alignments.at(index.column()) | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool OutlineItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole) return false;
    ManagerItem* item = itemForIndex(index);
    return item && m_dataSource.setObjectValue(value, m_columns.at(index.column()), item);
}

QVariant OutlineItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    if (role == Qt::TextAlignmentRole && section < m_alignments.size())
        return QVariant::fromValue(m_alignments.at(section) | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && m_columns.at(section) == u"flags")
        return QIcon(QStringLiteral(":/badges/File Property Flagged.svg"));
    if (role != Qt::DisplayRole) return {};
    // Titles count only when there is one per column. Four titles for five columns show five
    // identifiers, so titles left from an earlier set of columns are not mixed in when the counts
    // differ.
    return m_headerTitles.size() == m_columns.size() ? m_headerTitles.at(section) : m_columns.at(section);
}

Qt::ItemFlags OutlineItemModel::flags(const QModelIndex& index) const
{
    ManagerItem* item = itemForIndex(index);
    // Views ask for the flags of the invalid index when something is dragged over their empty
    // area, so this decides whether the top level takes drops.
    if (!item) return m_dataSource.acceptsDrop() ? Qt::ItemIsDropEnabled : Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    static const QStringList editable{QStringLiteral("title"), QStringLiteral("url"),
                                      QStringLiteral("path"), QStringLiteral("comment")};
    if (item->record() && editable.contains(m_columns.at(index.column())))
        flags |= Qt::ItemIsEditable;
    if (m_dataSource.acceptsDrop()) flags |= Qt::ItemIsDropEnabled;
    // Agrees with rowCount(), which gives 0 for a leaf, and spares the view from asking for
    // children.
    if (item->isLeaf()) flags |= Qt::ItemNeverHasChildren;
    return flags;
}

// ------------------------------------------------------------------- dragging

QStringList OutlineItemModel::mimeTypes() const
{
    return DragAndDropServices::shared().acceptedMimeTypes();
}

QMimeData* OutlineItemModel::mimeData(const QModelIndexList& indexes) const
{
    QList<ManagerItem*> items;
    // A selected row arrives as one index per column, all sharing one item: two rows in three
    // columns make six indexes but two items.
    for (const QModelIndex& index : indexes)
        if (ManagerItem* item = itemForIndex(index); item && !items.contains(item)) items << item;
    // Named as the drag pasteboard, so the types know a drag from a copy.
    platform::Pasteboard pasteboard(platform::Pasteboard::dragPasteboardName);
    m_dataSource.writeItems(items, pasteboard);
    return RecordDrags::mimeDataForDrag(pasteboard, m_dataSource.pboardRecords());
}

bool OutlineItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                       const QModelIndex& parent) const
{
    if (!data) return false;
    const std::unique_ptr<platform::Pasteboard> pasteboard =
        platform::Pasteboard::pasteboardWithMimeData(data);
    // Qt passes row -1 for a drop onto the parent itself, otherwise the row before which to
    // insert.
    OutlineDataSource::DropTarget target{itemForIndex(parent), row};
    return m_dataSource.validateDrop(*pasteboard, target) != 0;
}

bool OutlineItemModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                    const QModelIndex& parent)
{
    if (!data) return false;
    const std::unique_ptr<platform::Pasteboard> pasteboard =
        platform::Pasteboard::pasteboardWithMimeData(data);
    OutlineDataSource::DropTarget target{itemForIndex(parent), row};
    // The target is validated again at the drop itself, so acceptDrop() is reached only when this
    // very data and position are allowed.
    if (m_dataSource.validateDrop(*pasteboard, target) == 0) return false;
    return m_dataSource.acceptDrop(*pasteboard, target);
}

Qt::DropActions OutlineItemModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions OutlineItemModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
