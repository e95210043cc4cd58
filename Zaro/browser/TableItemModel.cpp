/*
 * Presents a DataSource to Qt's table views as a flat model with a configurable set of columns.
 * Reads go from an index to the item in that row and on to the value for the column's identifier.
 * Changes that may alter the number of rows run inside a model reset, while pure re-sorting goes
 * through reorder, which carries selections and other persistent indexes along with their records.
 * Drags and drops are converted between Qt's mime data and pasteboards, and the DataSource decides
 * on them.
 */
#include "Zaro/browser/TableItemModel.h"

#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/DragAndDropServices.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/RecordDrags.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "platform/Pasteboard.h"

#include <QtGui/QIcon>

#include <algorithm>

TableItemModel::TableItemModel(QObject* parent) : QAbstractTableModel(parent) {}

TableItemModel::~TableItemModel() = default;

void TableItemModel::setColumns(const QList<ColumnSet::Column>& columns)
{
    beginResetModel();
    m_columns = columns;
    m_identifiers.clear();
    // The identifiers run parallel to the columns, so one section number serves both lists. Both
    // must change inside the same reset.
    for (const ColumnSet::Column& column : columns)
        m_identifiers << column.identifier;
    endResetModel();
}

// Any change to the number of rows from outside has to run in here, so that the views drop their
// old indexes before they read the new list.
void TableItemModel::changeList(const std::function<void(DataSource&)>& change)
{
    beginResetModel();
    change(m_dataSource);
    endResetModel();
}

// Runs a change that moves rows but neither adds nor removes any. A selected record that goes from
// row 3 to row 0 keeps its selection, since its index is mapped to row 0 in the same column.
void TableItemModel::reorder(const std::function<void()>& change)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // The records must be noted before the change, because afterwards the old row numbers point at
    // other records.
    QList<KRecord*> records;
    for (const QModelIndex& index : before)
        records << recordForIndex(index);
    change();
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qsizetype row = m_dataSource.indexOfRecord(records[i]);
        // With a row limit, sorting can push a record out of the visible part. Its index then
        // becomes invalid instead of pointing past the last row.
        after << (row >= 0 && row < m_dataSource.numberOfRows()
                      ? index(int(row), before[i].column())
                      : QModelIndex());
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool TableItemModel::clickColumn(int section)
{
    if (section < 0 || section >= m_identifiers.size() || !m_dataSource.isSortable()) return false;
    bool changed = false;
    reorder([&] { changed = m_dataSource.didClickTableColumn(m_identifiers[section]); });
    // The header is announced as well, because the title of the "titleLocation" column depends on
    // the sort.
    emit headerDataChanged(Qt::Horizontal, 0, int(m_identifiers.size()) - 1);
    return changed;
}

void TableItemModel::setSorting(unsigned mode, bool reverse, bool ignoreUmlauts)
{
    reorder([&] { m_dataSource.setSorting(mode, reverse, ignoreUmlauts); });
    emit headerDataChanged(Qt::Horizontal, 0, std::max(0, int(m_identifiers.size()) - 1));
}

unsigned TableItemModel::reloadAfterOperation(quint32 operation, const QList<KRecord*>& records)
{
    if (m_dataSource.count() == 0) return 0;
    // Only these drop rows: one reset. The others keep the rows, so a
    // re-sort moves them in place and the selection stays with its records.
    if (operation == KOperationSmartGroup || operation == KOperationDelete ||
        operation == KOperationEmptyTrash) {
        // How many rows will go is known only after the call, so the reset has to be opened before
        // it, even if nothing is removed in the end.
        beginResetModel();
        const unsigned bits = m_dataSource.reloadDataAfterOperation(operation, records);
        endResetModel();
        return bits;
    }
    const unsigned bits = m_dataSource.reloadDataAfterOperation(operation, records);
    // The rows are still the same here, so reloading means sorting them again by their changed
    // values.
    if (bits & (KReloadRows | KReloadTree)) {
        reorder([this] { m_dataSource.sort(); });
    } else if ((bits & KReloadRedraw) && rowCount() > 0 && columnCount() > 0) {
        // An empty table has no corner cells to name, hence the checks for rows and columns above.
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
    return bits;
}

bool TableItemModel::removeRecordsOfKBase(KRecordBase* base)
{
    // Checked first because a reset would cost the views their selection and scroll position even
    // when nothing is removed.
    if (!m_dataSource.containsRecordsOfKBase(base)) return false;
    beginResetModel();
    const bool removed = m_dataSource.removeRecordsOfKBase(base);
    endResetModel();
    return removed;
}

KRecord* TableItemModel::recordForIndex(const QModelIndex& index) const
{
    // An index of another model, such as a proxy, has row numbers that mean nothing here.
    return index.isValid() && index.model() == this ? m_dataSource.recordAtIndex(index.row())
                                                    : nullptr;
}

int TableItemModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children; a count under a valid parent would turn the table into a tree.
    return parent.isValid() ? 0 : int(m_dataSource.numberOfRows());
}

int TableItemModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_identifiers.size());
}

QVariant TableItemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    ManagerItem* item = m_dataSource.managerItemAtIndex(index.row());
    if (!item) return {};
    const QString& identifier = m_identifiers.at(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // The relevance goes out as a number and not as text, so whoever draws the cell can choose
        // its form.
        if (identifier == u"signal") return double(item->signal());
        if (identifier == u"titleLocation") return item->title();
        return item->objectValueForIdentifier(identifier, m_view, false);
    case Qt::EditRole:
        // Editing starts with the plain title in every column whose identifier begins with
        // "title"; flags and setData use the same test, and the three have to agree.
        return identifier.startsWith(u"title") ? QVariant(item->title()) : QVariant();
    case Qt::ToolTipRole: {
        const QString tip = item->toolTipForIdentifier(m_view, identifier, nullptr);
        return tip.isEmpty() ? QVariant() : QVariant(tip);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(m_columns.at(index.column()).alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

bool TableItemModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // Only titles are entered in tables; other columns are ignored.
    if (role != Qt::EditRole || !index.isValid()) return false;
    if (!m_identifiers.at(index.column()).startsWith(u"title")) return false;
    KRecord* record = recordForIndex(index);
    const QString title = value.toString();
    if (!record || title.isEmpty()) return false;
    // The title is changed through the record's database. A record without one, or with one of
    // another type, gives null here, and the edit is refused like an empty title.
    KBase2* base = dynamic_cast<KBase2*>(record->recordBase());
    if (!base || !base->setTitle(title, record, true)) return false;
    emit dataChanged(index, index);
    return true;
}

QVariant TableItemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size()) return {};
    const ColumnSet::Column& column = m_columns.at(section);
    if (role == Qt::DisplayRole) {
        if (column.identifier == u"titleLocation") return m_dataSource.titleLocationHeader();
        return column.title;
    }
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.alignment | Qt::AlignVCenter);
    if (role == Qt::DecorationRole && column.headerImage == u"flagged_header")
        return QIcon(QStringLiteral(":/badges/File Property Flagged.svg"));
    return {};
}

Qt::ItemFlags TableItemModel::flags(const QModelIndex& index) const
{
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_dataSource.canDrag()) flags |= Qt::ItemIsDragEnabled;
    KRecord* record = recordForIndex(index);
    if (m_identifiers.at(index.column()).startsWith(u"title") && record)
        flags |= Qt::ItemIsEditable;
    // Only containers accept drops, which matches the test in validateDrop, so the view does not
    // offer a target that would be refused.
    if (record && record->isContainer()) flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList TableItemModel::mimeTypes() const
{
    return DragAndDropServices::shared().acceptedMimeTypes();
}

QMimeData* TableItemModel::mimeData(const QModelIndexList& indexes) const
{
    QList<qsizetype> rows;
    // Qt passes one index for each selected cell. A selected row with four columns comes four
    // times but must be dragged once.
    for (const QModelIndex& index : indexes)
        if (index.isValid() && !rows.contains(index.row())) rows << index.row();
    std::sort(rows.begin(), rows.end());
    // Named as the drag pasteboard, so the types know a drag from a copy.
    platform::Pasteboard pasteboard(platform::Pasteboard::dragPasteboardName);
    // Without mime data Qt starts no drag. This is the case when dragging is switched off, since
    // the pasteboard is not the general one.
    if (!m_dataSource.writeRows(rows, pasteboard)) return nullptr;
    // The records were stored by writeRows just above, so the two calls must stay in this order.
    return RecordDrags::mimeDataForDrag(pasteboard, m_dataSource.pboardRecords());
}

bool TableItemModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const
{
    // Qt drops onto a row with the row as parent and row -1.
    if (!data || !parent.isValid()) return false;
    const std::unique_ptr<platform::Pasteboard> pasteboard =
        platform::Pasteboard::pasteboardWithMimeData(data);
    // A row other than -1 means the drop lies between rows, and the data source refuses it.
    return m_dataSource.validateDrop(*pasteboard, parent.row(), row != -1) != 0;
}

bool TableItemModel::dropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                  const QModelIndex& parent)
{
    if (!data || !parent.isValid()) return false;
    const std::unique_ptr<platform::Pasteboard> pasteboard =
        platform::Pasteboard::pasteboardWithMimeData(data);
    // The drop is validated again inside acceptDrop, so it does not depend on canDropMimeData
    // having been asked first.
    return m_dataSource.acceptDrop(*pasteboard, parent.row(), row != -1);
}

Qt::DropActions TableItemModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}

Qt::DropActions TableItemModel::supportedDropActions() const
{
    return Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
}
