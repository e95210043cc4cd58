// What the record reads of its kernel lists: its field nodes, its child table
// and the roles its table's name gives, and the walk over its ancestors that
// drops their cached values. Every list is read after paging the record in.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"

#include <QtCore/QSet>

#include <vector>

namespace {

const QString& groupTableName()
{
    static const QString name = QStringLiteral("Group");
    return name;
}

bool isPlainGroupTableName(const QString& name)
{
    return name == groupTableName() || name == QLatin1String("Feed") ||
           name == QLatin1String("Thread");
}

} // namespace

kernel::Node* KRecord::fieldWithNetID(quint32 netID)
{
    if (isSwappedOut()) ::swapIn(this);
    for (qsizetype i = 0, n = numberOfLinks(); i < n; ++i) {
        kernel::Node* node = linkAt(i).neuron();
        if (node && node->net() && node->netID() == netID) return node;
    }
    return nullptr;
}

bool KRecord::setField(kernel::Node* field, quint32 netID)
{
    kernel::Node* old = fieldWithNetID(netID);
    if (old == field) return false;
    // The cached picture of the old thumbnail must not be drawn again.
    if (netID == 8 && old) KRecordServices::shared()->releaseCachedImage(*this);
    // The new node is linked before the old one goes, so that a node shared
    // by both never loses its last link in between.
    if (field) {
        field->needsFlush();
        if (!field->connectChildToContainer(this, 1)) {
            platform::log(QStringLiteral("KRecord %1: field %2 of net %3 could not be linked.")
                              .arg(ID())
                              .arg(field->ID())
                              .arg(netID));
            return false;
        }
        if (netID == 8) field->writeTemporaryBlob();
    }
    if (old) {
        old->needsFlush();
        old->removeChildOfContainer(this, true);
    }
    if (netID == 4)
        needsSpotlightFlush();
    else
        needsFlush();
    return true;
}

kernel::Table* KRecord::childTable()
{
    if (!canContainChildren()) return nullptr;
    if (isSwappedOut()) ::swapIn(this);
    for (qsizetype i = 0, n = numberOfLinks(); i < n; ++i) {
        kernel::Node* node = linkAt(i).neuron();
        if (node && node->isTable()) return static_cast<kernel::Table*>(node);
    }
    return nullptr;
}

QString KRecord::childTableName()
{
    kernel::Table* table = childTable();
    return table ? table->nameOfTable() : QString();
}

bool KRecord::childTableNameIsEqualToString(const QString& name)
{
    if (name.isNull()) return false;
    kernel::Table* table = childTable();
    if (!table) return false;
    const QString tableName = table->nameOfTable();
    return !tableName.isNull() && tableName == name;
}

bool KRecord::isRoot()
{
    return isGroup() && childTableNameIsEqualToString(QStringLiteral("Root"));
}

bool KRecord::isTrash()
{
    return isGroup() && childTableNameIsEqualToString(QStringLiteral("Trash"));
}

bool KRecord::isThreadGroup()
{
    return isGroup() && childTableNameIsEqualToString(QStringLiteral("Thread"));
}

bool KRecord::isSharedGroup()
{
    if (!isGroup() || !childTable()) return false;
    const QString name = childTableName();
    return !name.isEmpty() && !isPlainGroupTableName(name);
}

bool KRecord::canBeTag()
{
    if (!isGroup()) return false;
    const QString name = childTableName();
    return name.isEmpty() || isPlainGroupTableName(name);
}

bool KRecord::supportsTagView()
{
    return isNode() && !isSmartGroup() && !isTrash();
}

bool KRecord::hasCustomIcon()
{
    if (thumbnailed() || isSharedGroup() || isThreadGroup()) return true;
    if (SmartGroupPtr group = smartGroup()) return !group->iconNameForSize(16).isEmpty();
    return false;
}

// ---------------------------------------------------------------- ancestors

template <class Step> void KRecord::walkAncestors(Step step)
{
    // Each ancestor once: the steps only reset caches, and a damaged tree
    // with a cycle must not walk for ever.
    QSet<kernel::Node*> seen;
    std::vector<kernel::Node*> pending{this};
    while (!pending.empty()) {
        kernel::Node* node = pending.back();
        pending.pop_back();
        if (node->isSwappedOut()) ::swapIn(node);
        const QList<kernel::Synapse> parents = node->parents();
        // Reversed onto the stack, so that parents are met in list order.
        for (auto it = parents.crbegin(); it != parents.crend(); ++it) {
            kernel::Node* parent = it->neuron();
            if (!parent || seen.contains(parent)) continue;
            seen.insert(parent);
            if (parent->isRecord())
                if (auto* record = dynamic_cast<KRecord*>(parent)) step(record);
            pending.push_back(parent);
        }
    }
}

void KRecord::invalidateParentsDeepFileSize()
{
    _deepFileSize = kNotComputed;
    walkAncestors([](KRecord* r) { r->_deepFileSize = kNotComputed; });
}

void KRecord::invalidateParentsState()
{
    walkAncestors([](KRecord* r) { r->_state = kStateNotComputed; });
}

void KRecord::invalidateParentsNumberOfDeepWords()
{
    walkAncestors([](KRecord* r) { r->_numberOfDeepWords = kNotComputed; });
}

void KRecord::invalidateParentsCachedValues()
{
    walkAncestors([](KRecord* r) { r->invalidateCachedValues(); });
}

void KRecord::invalidateParentsUnreadChildren()
{
    _numberOfUnreadChildren = kNotComputed;
    walkAncestors([](KRecord* r) { r->_numberOfUnreadChildren = kNotComputed; });
}
