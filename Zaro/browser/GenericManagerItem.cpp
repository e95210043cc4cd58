/*
 * Implements the tree item: owning and freeing children, finding the item or the view row of a
 * kernel node, and filtering records for a drop. Children leave through removeAll, which passes
 * them to discard, or through takeChildAt, which gives them to the caller. The row functions look
 * through the rows the view shows and expand ancestors only when that search fails. The freed set,
 * the deferral depth and the parked list are shared by all trees and have no lock.
 */
#include "Zaro/browser/GenericManagerItem.h"

#include "Zaro/browser/ItemOutlineView.h"
#include "Zaro/record/KRecord.h"
#include "platform/Log.h"

#include <QtCore/QSet>

namespace {

QSet<const GenericManagerItem*>& freedItems()
{
    static QSet<const GenericManagerItem*> freed;
    return freed;
}

} // namespace

GenericManagerItem::GenericManagerItem(kernel::Node* neuron, bool isLeaf,
                                       GenericManagerItem* parent)
    : m_neuron(neuron), m_record(dynamic_cast<KRecord*>(neuron)), m_parent(parent), m_leaf(isLeaf)
{
    // A new item can get the address of a freed one; left in the set, it would be refused by
    // handOut.
    if (s_tracksFreedItems) freedItems().remove(this);
}

GenericManagerItem::GenericManagerItem(kernel::Node* neuron, float signal)
    : m_neuron(neuron), m_record(dynamic_cast<KRecord*>(neuron)), m_signal(signal)
{
    if (s_tracksFreedItems) freedItems().remove(this);
}

void GenericManagerItem::setTracksFreedItems(bool on)
{
    s_tracksFreedItems = on;
    // With tracking off, new items no longer remove their address, so the old entries would be
    // wrong once it is turned on again.
    if (!on) freedItems().clear();
}

bool GenericManagerItem::isFreed(const GenericManagerItem* item)
{
    // Compares addresses and never reads the item, so a pointer to a freed one may be passed.
    return s_tracksFreedItems && item && freedItems().contains(item);
}

namespace {

int deferralDepth = 0;
QList<GenericManagerItem*>& parkedItems()
{
    static QList<GenericManagerItem*> parked;
    return parked;
}

} // namespace

GenericManagerItem::DeferredDeletion::DeferredDeletion()
{
    ++deferralDepth;
}

GenericManagerItem::DeferredDeletion::~DeferredDeletion()
{
    // Scopes nest: with two alive, the end of the first takes the depth from 2 to 1 and frees
    // nothing.
    if (--deferralDepth > 0) return;
    // The depth is 0 by now, so the children of a parked item are deleted at once instead of being
    // added to the list being walked.
    const QList<GenericManagerItem*> parked = std::exchange(parkedItems(), {});
    qDeleteAll(parked);
}

void GenericManagerItem::discard(GenericManagerItem* item)
{
    if (!item) return;
    if (deferralDepth > 0)
        parkedItems().append(item);
    else
        delete item;
}

GenericManagerItem::~GenericManagerItem()
{
    // The derived part is already destroyed here, so no override of removeAll can run; a subclass
    // with its own cleanup needs it in its own destructor.
    GenericManagerItem::removeAll();
    if (s_tracksFreedItems) freedItems().insert(this);
}

GenericManagerItem* GenericManagerItem::childAtIndex(qsizetype index)
{
    if (index < 0 || index >= m_children.size()) {
        platform::log(QStringLiteral("Item child index %1 beyond %2 children")
                          .arg(index)
                          .arg(m_children.size()));
        return nullptr;
    }
    return m_children.at(index);
}

kernel::Node* GenericManagerItem::neuronAtIndex(qsizetype index)
{
    GenericManagerItem* child = childAtIndex(index);
    return child ? child->neuron() : nullptr;
}

void GenericManagerItem::removeAll()
{
    // Take the list first: a child's destructor must never see itself here.
    const QList<GenericManagerItem*> children = std::exchange(m_children, {});
    for (GenericManagerItem* child : children) {
        // Cleared before discard, because a parked child can outlive its parent.
        child->m_parent = nullptr;
        discard(child);
    }
}

GenericManagerItem* GenericManagerItem::takeChildAt(qsizetype index)
{
    if (index < 0 || index >= m_children.size()) return nullptr;
    GenericManagerItem* child = m_children.takeAt(index);
    child->m_parent = nullptr;
    return child;
}

GenericManagerItem* GenericManagerItem::itemOfNeuron(const kernel::Node* node)
{
    if (!node) return nullptr;
    // Iterative: trees can be deep.
    QList<GenericManagerItem*> todo{this};
    while (!todo.isEmpty()) {
        GenericManagerItem* item = todo.takeLast();
        if (item->m_neuron == node) return item;
        // Pushed last to first, so that the first child is popped next: with children A and B, all
        // of A's subtree is searched before B.
        for (qsizetype i = item->m_children.size() - 1; i >= 0; --i)
            todo << item->m_children.at(i);
    }
    return nullptr;
}

namespace {

qsizetype findRow(const kernel::Node* node, const ItemOutlineView& view)
{
    for (qsizetype row = 0, n = view.numberOfRows(); row < n; ++row) {
        const GenericManagerItem* item = view.itemAtRow(row);
        if (item && item->neuron() == node) return row;
    }
    return -1;
}

} // namespace

qsizetype GenericManagerItem::rowOfNeuron(const kernel::Node* node, ItemOutlineView& view)
{
    if (!node) return -1;
    qsizetype row = findRow(node, view);
    if (row >= 0) return row;
    auto* record = dynamic_cast<KRecord*>(const_cast<kernel::Node*>(node));
    if (!record) return -1;
    // Open the record's ancestors from the top down, each once it shows.
    QList<KRecord*> ancestors = record->parentHierarchy();
    ancestors.removeAll(record);
    // The order matters, since expanding one ancestor is what gives the next one a row. An
    // ancestor without a row, such as one above the view's root, is passed over.
    for (KRecord* ancestor : ancestors) {
        const qsizetype at = findRow(ancestor, view);
        if (at < 0) continue;
        GenericManagerItem* item = view.itemAtRow(at);
        if (item && item->isNode() && !view.isItemExpanded(item)) view.expandItem(item);
    }
    // Searched again because expanding shifts the rows.
    return findRow(node, view);
}

GenericManagerItem* GenericManagerItem::visibleItemOfNeuron(const kernel::Node* node,
                                                            ItemOutlineView& view)
{
    const qsizetype row = rowOfNeuron(node, view);
    return row < 0 ? nullptr : view.itemAtRow(row);
}

GenericManagerItem* GenericManagerItem::selectItemOfNeuron(const kernel::Node* node,
                                                           ItemOutlineView& view,
                                                           bool extendingSelection)
{
    const qsizetype row = rowOfNeuron(node, view);
    if (row < 0) return nullptr;
    view.selectRow(row, extendingSelection);
    return view.itemAtRow(row);
}

QList<KRecord*> GenericManagerItem::validateNeurons(const QList<KRecord*>& records, KRecord* target)
{
    QList<KRecord*> valid;
    if (!target) return valid;
    // Every group above the target: dropping one of them would put it below
    // itself.
    const QList<KRecord*> above = target->allParentContainers();
    const QSet<KRecord*> forbidden(above.cbegin(), above.cend());
    for (KRecord* record : records) {
        // With target C in group B in group A, the records A, B and C are left out and a record D
        // elsewhere stays. Order and duplicates are kept.
        if (!record || record == target || forbidden.contains(record)) continue;
        valid << record;
    }
    return valid;
}

QList<KRecord*> GenericManagerItem::validateNeuronsOfItems(const QList<GenericManagerItem*>& items,
                                                           KRecord* target)
{
    return validateNeurons(neuronsOfItems(items), target);
}

QList<KRecord*> GenericManagerItem::neuronsOfItems(const QList<GenericManagerItem*>& items)
{
    QList<KRecord*> records;
    records.reserve(items.size());
    for (const GenericManagerItem* item : items)
        if (item && item->record()) records << item->record();
    return records;
}

QVariant GenericManagerItem::persistentObject() const
{
    if (!m_neuron) return QVariant();
    return QVariant::fromValue<quint32>(m_neuron->ID());
}

GenericManagerItem* GenericManagerItem::childForPersistentObject(const QVariant& object)
{
    // Strings are refused before the conversion, because QVariant would turn the text "12" into
    // the number 12 and match a child by chance.
    if (!object.isValid() || object.typeId() == QMetaType::QString) return nullptr;
    bool ok = false;
    const quint32 id = object.toUInt(&ok);
    if (!ok) return nullptr;
    for (GenericManagerItem* child : std::as_const(m_children))
        if (child->m_neuron && child->m_neuron->ID() == id) return child;
    return nullptr;
}
