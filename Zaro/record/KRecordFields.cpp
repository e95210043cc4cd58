// What the record reads of its kernel lists: its field nodes, its child table
// and the roles its table's name gives, and the walk over its ancestors that
// drops their cached values. Every list is read after paging the record in.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"

#include <QtCore/QSet>

#include <vector>

namespace {

const QString& groupTableName()
{
    // Built once, on the first call, and handed out by reference from then on.
    static const QString name = QStringLiteral("Group");
    return name;
}

// The match is case-sensitive, and an empty name is not plain, so callers that accept unnamed
// tables must test for that themselves.
bool isPlainGroupTableName(const QString& name)
{
    return name == groupTableName() || name == QLatin1String("Feed") ||
           name == QLatin1String("Thread");
}

} // namespace

// Returns the first linked node in link order whose net matches, so with two fields of one net the
// later one stays hidden. Nodes without a net are skipped, and null means there is no such field.
kernel::Node* KRecord::fieldWithNetID(quint32 netID)
{
    // The links can only be read once the record is paged in, so this must come before
    // numberOfLinks().
    if (isSwappedOut()) ::swapIn(this);
    for (qsizetype i = 0, n = numberOfLinks(); i < n; ++i) {
        kernel::Node* node = linkAt(i).neuron();
        if (node && node->net() && node->netID() == netID) return node;
    }
    return nullptr;
}

// Replaces the record's field of one net; a null field just removes the old one. True means the
// field was changed and a flush requested. False means either that the node was already in place,
// which includes null for null, or that the new node could not be linked.
bool KRecord::setField(kernel::Node* field, quint32 netID)
{
    kernel::Node* old = fieldWithNetID(netID);
    if (old == field) return false;
    // The cached picture of the old thumbnail must not be drawn again.
    if (netID == 8 && old) KRecordServices::shared()->releaseCachedImage(*this);
    // The new node is linked before the old one goes, so that a node shared
    // by both never loses its last link in between.
    if (field) {
        // When linking fails, the old field stays linked and no flush is requested.
        if (!addField(field)) return false;
        if (netID == 8) field->writeTemporaryBlob();
    }
    if (old) removeField(old);
    if (netID == 4)
        needsSpotlightFlush();
    else
        needsFlush();
    return true;
}

// Adds up the link counts of all parent tables. One table holding the record twice gives 2, as do
// two tables holding it once each, and both yield false; a sum of 0 or 1 yields true. The table
// argument is only tested for null, which yields true at once.
bool KRecord::isDestroyableFromTable(kernel::Table* table)
{
    if (!table) return true;
    if (isSwappedOut()) ::swapIn(this);
    quint64 instances = 0;
    for (const kernel::Synapse& parent : parents())
        if (parent.neuron() && parent.neuron()->isTable()) instances += parent.count();
    return instances <= 1;
}

namespace {

// Occurrence counts by net: a record and everything below it (its fields,
// its tables and their rows) count again; image nets keep theirs; any other
// node counts again with the words it links.
void resetOccurrencesByNet(kernel::Node* start)
{
    // Net 0 is the net whose nodes are walked downwards; a start node of any other net is settled
    // here without a walk.
    if (!start) return;
    const quint32 netID = start->netID();
    if (netID == 7 || netID == 8) return;
    if (netID != 0) {
        start->resetOccurrences(true);
        return;
    }
    // Nodes are marked as seen when pushed, not when popped, so a node reachable by several paths
    // is handled once and a cycle ends. The explicit stack keeps deep hierarchies off the call
    // stack.
    QSet<kernel::Node*> seen{start};
    std::vector<kernel::Node*> pending{start};
    while (!pending.empty()) {
        kernel::Node* node = pending.back();
        pending.pop_back();
        // Nodes outside net 0 are leaves of this walk: they are reset, or left alone for nets 7
        // and 8, and nothing below them is followed.
        if (node->netID() != 0) {
            if (node->netID() != 7 && node->netID() != 8) node->resetOccurrences(true);
            continue;
        }
        node->resetOccurrences(false);
        // Rows and links are read just below, so the node has to be paged in first.
        if (node->isSwappedOut()) ::swapIn(node);
        QList<kernel::Node*> below;
        // The table test comes first, so a table is followed through its rows and not through
        // linkedNodes().
        if (auto* table = dynamic_cast<kernel::Table*>(node))
            below = table->rows();
        else if (auto* tree = dynamic_cast<kernel::TreeNode*>(node))
            for (const kernel::Synapse& link : tree->linkedNodes())
                below.append(link.neuron());
        for (kernel::Node* next : std::as_const(below))
            if (next && !seen.contains(next)) {
                seen.insert(next);
                pending.push_back(next);
            }
    }
}

} // namespace

// Resets the node's occurrence counts and marks it for flushing before linking it to this record.
// False means a null field or a refused link; the refusal is logged.
bool KRecord::addField(kernel::Node* field)
{
    if (!field) return false;
    resetOccurrencesByNet(field);
    field->needsFlush();
    if (!field->connectChildToContainer(this, 1)) {
        platform::log(QStringLiteral("KRecord %1: field %2 of net %3 could not be linked.")
                          .arg(ID())
                          .arg(field->ID())
                          .arg(field->netID()));
        return false;
    }
    return true;
}

// Mirrors addField: the same reset and flush request come first, then the link is taken away.
bool KRecord::removeField(kernel::Node* field)
{
    if (!field) return false;
    resetOccurrencesByNet(field);
    field->needsFlush();
    return field->removeChildOfContainer(this, true);
}

// Works in both directions: the ancestors lose their cached values, then this record and what lies
// below it get their occurrences reset.
void KRecord::invalidateOccurrences()
{
    invalidateParentsCachedValues();
    resetOccurrencesByNet(this);
}

// Turns the string into a node of the given net and stores it through setField. An empty string
// leaves the atom null, which removes the existing field.
bool KRecord::setIndexedString(const QString& string, quint32 netID)
{
    kernel::Brain* owner = brain();
    // Net ids serve as indexes here, so an id is valid from 0 to numberOfNets() - 1; a record
    // without a brain has no nets at all.
    kernel::Net* net = owner && netID < quint32(owner->numberOfNets())
                           ? owner->neuralNetAtIndex(int(netID))
                           : nullptr;
    if (!net) {
        platform::log(
            QStringLiteral("setIndexedString: record %1 has no net %2.").arg(ID()).arg(netID));
        return false;
    }
    kernel::Node* atom = nullptr;
    if (!string.isEmpty()) {
        kernel::Net::AtomizeOptions options; // no separators, not kept, 1, 0x4000, 0x4000, 1
        options.wordMode = 0x94;
        options.stringMode = 0x94;
        // Composing first makes equal-looking spellings reach the same atom: "e" followed by
        // U+0301 becomes the single character U+00E9.
        atom = net->atomizeString(string.normalized(QString::NormalizationForm_C), options);
        if (atom && !(atom->userFlags() & kernel::kStringMark)) {
            // The modified flag is set only when the mark is new, so an atom that already carries
            // it is not touched again.
            atom->setUserFlags(quint16(atom->userFlags() | kernel::kStringMark));
            atom->setFlags(quint16(atom->flags() | kernel::kModifiedFlag));
        }
    }
    const bool changed = setField(atom, netID);
    if (netID == 4) {
        // No atom counts as 0 words, a meta node as its number of symbols, any other node as 1.
        // The character count comes from the string as passed in, in UTF-16 units, before
        // normalization.
        const quint32 words = !atom ? 0 : atom->isMeta() ? atom->numberOfSymbols() : 1;
        setNumberOfWords(words, atom ? quint32(string.size()) : 0);
    }
    return changed;
}

// Gives the first table among the links, or null when the record cannot contain children or has no
// table yet. The static_cast relies on isTable() being true.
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

// A null string stands for a missing table.
QString KRecord::childTableName()
{
    kernel::Table* table = childTable();
    return table ? table->nameOfTable() : QString();
}

bool KRecord::childTableNameIsEqualToString(const QString& name)
{
    // Qt treats a null and an empty string as equal, so null is ruled out on both sides to keep a
    // missing name from matching an empty one.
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

// Any non-empty table name other than Group, Feed and Thread qualifies, so Root and Trash do too.
// For groups this is the exact opposite of canBeTag().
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
    // A group without a table gives an empty name here and so can be a tag.
    return name.isEmpty() || isPlainGroupTableName(name);
}

bool KRecord::supportsTagView()
{
    return isNode() && !isSmartGroup() && !isTrash();
}

bool KRecord::hasCustomIcon()
{
    // Thread groups need their own test because isSharedGroup() excludes the name Thread.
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
    // The record itself is the starting point and is not passed to step, unless a cycle leads back
    // to it. Callers that must reset their own value do so separately.
    std::vector<kernel::Node*> pending{this};
    while (!pending.empty()) {
        kernel::Node* node = pending.back();
        pending.pop_back();
        if (node->isSwappedOut()) ::swapIn(node);
        // A copy of the list, so the loop does not depend on the node's own list staying
        // unchanged.
        const QList<kernel::Synapse> parents = node->parents();
        // Reversed onto the stack, so that parents are met in list order.
        for (auto it = parents.crbegin(); it != parents.crend(); ++it) {
            kernel::Node* parent = it->neuron();
            if (!parent || seen.contains(parent)) continue;
            seen.insert(parent);
            if (parent->isRecord())
                if (auto* record = dynamic_cast<KRecord*>(parent)) step(record);
            // Parents that are not records, such as tables, are pushed as well, since the way up
            // to the containing record leads through them.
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
    // Only the ancestors are reset; this record's own state stays as it is.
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
