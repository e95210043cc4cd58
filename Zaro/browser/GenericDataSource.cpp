/*
 * Serves items to outline and list views and turns records into saved identities and back. The
 * outline source answers from one root item, while the list source holds raw item pointers and
 * deletes them itself. Both inherit a list of dragged records, which holds no items and so does
 * not depend on them being rebuilt. The selection is kept as records for the same reason: save it
 * before a rebuild and restore it after.
 */
#include "Zaro/browser/GenericDataSource.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"

#include <QtCore/QSet>

void PboardRecords::setPboardItems(const QList<GenericManagerItem*>& items)
{
    m_records = GenericManagerItem::neuronsOfItems(items);
}

void PboardRecords::removePboardNeurons()
{
    // A record can be deleted or leave its database while the drag runs.
    m_records.removeIf([](KRecord* record) {
        return !record || record->isObsoleteContainer() || !KBase2::kbaseOfNode(record);
    });
}

GenericOutlineDataSource::~GenericOutlineDataSource() = default;

void GenericOutlineDataSource::setRoot(std::unique_ptr<GenericManagerItem> root)
{
    m_root = std::move(root);
}

void GenericOutlineDataSource::invalidateRoot()
{
    // The root item itself stays, so pointers to it remain valid while its children go.
    if (m_root) m_root->removeAll();
}

void GenericOutlineDataSource::releaseItems()
{
    m_root.reset();
    releasePboard();
}

QList<KRecord*> GenericOutlineDataSource::objects() const
{
    return m_root ? GenericManagerItem::neuronsOfItems(m_root->children()) : QList<KRecord*>();
}

int GenericOutlineDataSource::numberOfChildrenOfItem(GenericManagerItem* item) const
{
    GenericManagerItem* of = item ? item : m_root.get();
    if (!of) return 0;
    // A leaf answers -1, which is no row count; it becomes 0 here.
    return std::max(0, of->numberOfChildren());
}

GenericManagerItem* GenericOutlineDataSource::child(int index, GenericManagerItem* item) const
{
    GenericManagerItem* of = item ? item : m_root.get();
    return of ? of->childAtIndex(index) : nullptr;
}

bool GenericOutlineDataSource::isItemExpandable(GenericManagerItem* item) const
{
    GenericManagerItem* of = item ? item : m_root.get();
    return of && of->isExpandable();
}

bool GenericOutlineDataSource::containsNeuron(const kernel::Node* node) const
{
    return m_root && node && m_root->itemOfNeuron(node);
}

QVariant GenericOutlineDataSource::persistentObjectForNeuron(const kernel::Node* node)
{
    if (!node) return QVariant();
    if (auto* record = dynamic_cast<const KRecord*>(node)) {
        const QString uuid = record->UUID();
        if (!uuid.isEmpty()) return uuid;
    }
    return QVariant::fromValue<quint32>(node->ID());
}

kernel::Node* GenericOutlineDataSource::neuronForPersistentObject(const QVariant& object,
                                                                  kernel::Net* databaseNet)
{
    if (!databaseNet || !object.isValid()) return nullptr;
    // The variant's type tells the identities apart: a string is a UUID, a number an ID that has
    // meaning only within its net.
    if (object.typeId() == QMetaType::QString) {
        KBase2* kbase = KBase2::KBaseForBrain(databaseNet->brain());
        return kbase ? kbase->recordWithUUID(object.toString()) : nullptr;
    }
    bool ok = false;
    const quint32 id = object.toUInt(&ok);
    if (!ok) return nullptr;
    kernel::Node* node = databaseNet->nodeWithID(id);
    // A deleted node can still be found under its ID, so an obsolete one counts as absent.
    return node && !node->isObsoleteContainer() ? node : nullptr;
}

GenericDataSource::~GenericDataSource()
{
    removeAll();
}

void GenericDataSource::addItem(std::unique_ptr<GenericManagerItem> item)
{
    if (item) m_items << item.release();
}

void GenericDataSource::removeAll()
{
    qDeleteAll(std::exchange(m_items, {}));
}

void GenericDataSource::saveSelectionOfView(const ItemSelectionView& view)
{
    m_savedSelection.clear();
    for (qsizetype row : view.selectedRows())
        if (GenericManagerItem* item = itemAtIndex(row); item && item->record())
            m_savedSelection << item->record();
}

void GenericDataSource::restoreSelectionOfView(ItemSelectionView& view)
{
    // Rows are matched by record: one that now shows in two rows gets both selected, one that is
    // gone gets none.
    const QSet<KRecord*> wanted(m_savedSelection.cbegin(), m_savedSelection.cend());
    QList<qsizetype> rows;
    for (qsizetype row = 0; row < m_items.size(); ++row)
        if (wanted.contains(m_items.at(row)->record())) rows << row;
    view.selectRows(rows);
}
