// The record tree on the record's side: children, deep children, parents,
// siblings and instances; inserting and removing rows; the cached checked
// state, spreading marks, the unread rule for new content, the marks sent
// after a change and the reload decision for a node.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/KRecordBase.h"
#include "Zaro/record/KRecordServices.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Dates.h"
#include "platform/Log.h"

#include <limits>

namespace {

// Walks and changes the tree of records. A record's child table holds its children, and the tables
// it sits in lead to its parents; since it can sit in several, parents and instances are lists and
// parentContainer is just the first. Queries narrow table rows to records and skip other nodes.
// Inserting, moving and marking drop the counts and states cached further up, and state() computes
// its value again when next asked. Looking up parents first swaps in a record that is swapped out.
KRecord* asRecord(kernel::Node* node)
{
    return node && node->isRecord() ? dynamic_cast<KRecord*>(node) : nullptr;
}

// Limits only the upper end: 3000000000 becomes 2147483647 instead of turning negative. The
// callers pass counts, which do not go below zero.
qint32 clamped(qint64 value)
{
    return qint32(qMin<qint64>(value, std::numeric_limits<qint32>::max()));
}

// No value means there is no table; a table without rows gives an empty array. Callers can tell
// the two apart.
std::optional<kernel::NodeArray> rowsArray(kernel::Table* table)
{
    if (!table) return std::nullopt;
    kernel::NodeArray array(table->numberOfRows());
    for (kernel::Node* row : table->rows())
        array.addObject(row);
    return array;
}

} // namespace

KRecordBase* KRecord::recordBase() const
{
    return KRecordBase::baseOfBrain(brain());
}

// ---------------------------------------------------------------- children

QList<kernel::Node*> KRecord::tableChildren()
{
    kernel::Table* table = childTable();
    return table ? table->rows() : QList<kernel::Node*>();
}

quint32 KRecord::numberOfChildren()
{
    kernel::Table* table = childTable();
    return table ? table->numberOfRows() : 0;
}

std::optional<kernel::NodeArray> KRecord::fastTableChildren()
{
    return rowsArray(childTable());
}

std::optional<kernel::NodeArray> KRecord::joinedTableChildren()
{
    std::optional<kernel::NodeArray> array = fastTableChildren();
    if (array) array->joinNeurons();
    return array;
}

std::optional<kernel::NodeArray> KRecord::nodeChildren()
{
    // A smart group's children are results that the record base supplies, not rows of a table.
    // Without a base there is no value.
    if (isSmartGroup()) {
        KRecordBase* base = recordBase();
        return base ? base->smartGroupChildren(this) : std::nullopt;
    }
    if (canContainChildren()) return fastTableChildren();
    return std::nullopt;
}

QList<KRecord*> KRecord::childrenWhoseTitleIsEqualToString(const QString& title)
{
    QList<KRecord*> result;
    // A null title matches nothing, not even children whose title is null. Other titles must be
    // equal exactly, case included.
    if (title.isNull()) return result;
    for (kernel::Node* row : tableChildren())
        if (KRecord* child = asRecord(row);
            child && !child->_title.isNull() && child->_title == title)
            result << child;
    return result;
}

quint32 KRecord::numberOfChildrenOfType(unsigned type)
{
    quint32 count = 0;
    for (kernel::Node* row : tableChildren())
        if (KRecord* child = asRecord(row); child && child->contentType() == type) ++count;
    return count;
}

bool KRecord::containsChild(KRecord* record)
{
    kernel::Table* table = record ? childTable() : nullptr;
    return table && table->positionOfRow(record) != kNotFound;
}

// ---------------------------------------------------------------- deep children

std::optional<kernel::NodeArray> KRecord::deepChildren()
{
    kernel::Table* table = canContainChildren() ? childTable() : nullptr;
    // Unlike fastTableChildren, an empty table also answers with no value here, so callers need
    // not handle an empty array from this check.
    if (!table || table->numberOfRows() == 0) return std::nullopt;
    return table->fastRecursiveRowsUsingTableFlags();
}

std::optional<kernel::NodeArray> KRecord::joinedDeepChildren()
{
    std::optional<kernel::NodeArray> array = deepChildren();
    if (array) array->joinNeurons();
    return array;
}

// Adds to the caller's array and, unlike deepChildren, does not ask canContainChildren. False for
// a null array, a missing table or a table without rows.
bool KRecord::addDeepChildrenToFastArray(kernel::NodeArray* array)
{
    kernel::Table* table = array ? childTable() : nullptr;
    if (!table || table->numberOfRows() == 0) return false;
    return table->addRecursiveRowsUsingTableFlagsToFastArray(*array);
}

QSet<QString> KRecord::deepChildrenUUIDs()
{
    // A set, so a child that turns up in several groups below is listed once; children without a
    // UUID are left out.
    QSet<QString> uuids;
    if (std::optional<kernel::NodeArray> children = deepChildren())
        for (kernel::Node* node : *children)
            if (KRecord* child = asRecord(node); child && !child->_uuid.isEmpty())
                uuids.insert(child->_uuid);
    return uuids;
}

namespace {

bool isReadRecord(kernel::Node* node, void*)
{
    // A node that is not a record counts as not read.
    const KRecord* record = asRecord(node);
    return record && record->isRead();
}

} // namespace

qint32 KRecord::numberOfReadChildren()
{
    kernel::Table* table = childTable();
    // Counts during the walk through a handler, so no array of all descendants is built.
    return table ? clamped(
                       table->numberOfRecursiveRowsUsingTableFlagsAndHandler(isReadRecord, nullptr))
                 : 0;
}

bool KRecord::hasReadChildren()
{
    kernel::Table* table = childTable();
    return table && table->hasRecursiveRowUsingTableFlagsAndHandler(isReadRecord, nullptr);
}

qint32 KRecord::numberOfTagChildren()
{
    std::optional<kernel::NodeArray> children = joinedDeepChildren();
    if (!children) return 0;
    qint64 count = 0;
    for (kernel::Node* node : *children)
        if (KRecord* child = asRecord(node); child && child->isContent()) ++count;
    return clamped(count);
}

// ---------------------------------------------------------------- parents

QList<KRecord*> KRecord::parentContainers()
{
    // The tables the record sits in are needed to find its parents, so a swapped-out record is
    // brought in first.
    if (isSwappedOut()) ::swapIn(this);
    QList<KRecord*> groups;
    for (kernel::Node* node : tableParents())
        if (KRecord* group = asRecord(node)) groups << group;
    return groups;
}

KRecord* KRecord::parentContainer()
{
    if (isSwappedOut()) ::swapIn(this);
    return asRecord(firstTableParent());
}

std::optional<QStringList> KRecord::parentUUIDs()
{
    // Has to come before tables() is read, because parentContainers swaps the record in. No value
    // means the record is in no table; an empty list means that no parent record has a UUID.
    const QList<KRecord*> groups = parentContainers();
    if (tables().isEmpty()) return std::nullopt;
    QStringList uuids;
    for (KRecord* group : groups)
        if (!group->_uuid.isEmpty()) uuids << group->_uuid;
    return uuids;
}

QList<KRecord*> KRecord::parentHierarchy()
{
    // Ordered from the outermost group down to the record itself: for this in B in A the result is
    // A, B, this. It follows only the first parent at each level, so other places of a replicated
    // record do not appear.
    QList<KRecord*> chain{this};
    QSet<KRecord*> seen{this};
    for (KRecord* group = parentContainer(); group; group = group->parentContainer()) {
        // A damaged tree with a cycle ends the chain where it closes.
        if (seen.contains(group)) break;
        seen.insert(group);
        chain.prepend(group);
    }
    return chain;
}

// ---------------------------------------------------------------- siblings

namespace {

// Steps through the rows from a start index, forwards with 1 or backwards with -1, to the first
// record that isSiblingOf accepts. A start outside the rows gives null, so callers can pass the
// position after the last row or before the first.
KRecord* contentRow(kernel::Table* table, qsizetype from, int step, const KRecord* skip)
{
    if (!table) return nullptr;
    const QList<kernel::Node*> rows = table->rows();
    for (qsizetype i = from; i >= 0 && i < rows.size(); i += step)
        if (KRecord* row = asRecord(rows[i]); row && row->isSiblingOf(const_cast<KRecord*>(skip)))
            return row;
    return nullptr;
}

} // namespace

KRecord* KRecord::firstSibling()
{
    kernel::Table* table = firstTable();
    return table ? contentRow(table, 0, 1, nullptr) : nullptr;
}

KRecord* KRecord::lastSibling()
{
    kernel::Table* table = firstTable();
    // Converted before subtracting: for an empty table the result is -1 and nothing is searched,
    // whereas unsigned 0 - 1 would wrap to a huge index.
    return table ? contentRow(table, qsizetype(table->numberOfRows()) - 1, -1, nullptr) : nullptr;
}

KRecord* KRecord::nextSibling()
{
    kernel::Table* table = firstTable();
    const qint64 pos = table ? table->positionOfRow(this) : kNotFound;
    // Must be checked before the position is used as an index, as kNotFound is no position.
    if (pos == kNotFound) return nullptr;
    return contentRow(table, qsizetype(pos) + 1, 1, this);
}

KRecord* KRecord::previousSibling()
{
    kernel::Table* table = firstTable();
    const qint64 pos = table ? table->positionOfRow(this) : kNotFound;
    if (pos == kNotFound) return nullptr;
    return contentRow(table, qsizetype(pos) - 1, -1, this);
}

bool KRecord::hasSiblings()
{
    kernel::Table* table = firstTable();
    // A single row can only be the record itself, so the search is skipped.
    if (!table || table->numberOfRows() < 2) return false;
    return contentRow(table, 0, 1, this) != nullptr;
}

KRecord* KRecord::findNextInstanceInTable(kernel::Table* table, bool forward)
{
    if (!table) return nullptr;
    // Each table is one place of the record, so with fewer than two there is no other instance to
    // go to.
    const QList<kernel::Table*> all = tables();
    if (all.size() < 2) return nullptr;
    const qsizetype index = all.indexOf(table);
    if (index < 0) return nullptr;
    const qsizetype n = all.size();
    // Wraps round at both ends. With three tables, forward from index 2 gives 0, and backward from
    // 0 gives (0 + 3 - 1) % 3 = 2; adding n keeps the left side from going negative.
    const qsizetype other = forward ? (index + 1) % n : (index + n - 1) % n;
    return asRecord(all[other]->firstParent());
}

// ---------------------------------------------------------------- insertion

bool KRecord::insertChild(KRecord* child, quint32 index, bool touch)
{
    // Refused silently, while the later refusals are logged; the messages below also need a child
    // to name.
    if (!child || child == this) return false;
    kernel::Table* table = childTable();
    // Callers establish these; a broken one is refused without change.
    if (!isRecord() || !child->isRecord() || !isNode() || child->brain() != brain() || !table) {
        platform::log(QStringLiteral("KRecord %1: cannot insert record %2 (not a group of the "
                                     "same database with a child table).")
                          .arg(ID())
                          .arg(child->ID()));
        return false;
    }
    // A group placed below itself would make the tree a cycle.
    if (child->isNode() && isDescendantOf({child})) {
        platform::log(QStringLiteral("KRecord %1: cannot insert its own ancestor %2.")
                          .arg(ID())
                          .arg(child->ID()));
        return false;
    }
    // An index of kNotFound or beyond the last row appends. In a table of three rows, 1 inserts
    // before the second row and 3 adds at the end.
    const bool inserted = index != quint32(kNotFound) && index < table->numberOfRows()
                              ? table->insertRow(child, index)
                              : table->addRow(child);
    // Leaves before the modification date and the caches are touched, so a refused insertion
    // changes neither.
    if (!inserted) return false;
    if (touch) setModification(platform::referenceSecondsNow());
    invalidateCachedValues();
    // Every count above the group includes the new child now.
    invalidateParentsCachedValues();
    return true;
}

bool KRecord::insertReplicant(KRecord* child, quint32 index, bool touch)
{
    if (!insertChild(child, index, touch)) return false;
    replicated();
    return true;
}

bool KRecord::addToGroups(const QList<KRecord*>& groups)
{
    if (groups.isEmpty()) return false;
    // Null entries are skipped. The answer says only that the list was not empty, not that each
    // insertion succeeded; moveToGroups checks its targets beforehand.
    for (KRecord* group : groups)
        if (group) group->addChild(this);
    return true;
}

bool KRecord::replicateToGroups(const QList<KRecord*>& groups)
{
    if (!addToGroups(groups)) return false;
    replicated();
    return true;
}

bool KRecord::moveToGroups(const QList<KRecord*>& groups, bool)
{
    // Going on with an empty list would take the record out of its groups without giving it a new
    // place.
    if (groups.isEmpty()) return false;
    // Every target must take children and must not lie at or below the
    // record: checked before anything is taken out.
    for (KRecord* group : groups) {
        if (!group || !group->childTable() || group->brain() != brain() || group == this ||
            group->isDescendantOf({this})) {
            platform::log(QStringLiteral("KRecord %1: cannot move into group %2.")
                              .arg(ID())
                              .arg(group ? group->ID() : 0));
            // One unsuitable target refuses the whole move, and the record stays where it was.
            return false;
        }
    }
    // Taken out before it is added; in the other order the removal could reach the new places as
    // well.
    removeFromGroupsExceptTags(true, nullptr);
    addToGroups(groups);
    moved();
    return true;
}

bool KRecord::removeFromTable(kernel::Table* table)
{
    const qint64 pos = table ? table->positionOfRow(this) : kNotFound;
    if (pos == kNotFound) {
        platform::log(QStringLiteral("KRecord %1: not in the table to remove it from.").arg(ID()));
        return false;
    }
    // Hands the position found to the overload that removes by position.
    return removeFromTable(table, quint32(pos));
}

// A table may hold the record more than once, so removal repeats until it is no longer found. The
// position is looked up anew each time, because a removal shifts the rows behind it.
void KRecord::removeFromTables()
{
    for (kernel::Table* table : tables())
        while (table->positionOfRow(this) != kNotFound)
            table->removeRowAtPos(quint32(table->positionOfRow(this)), true);
}

// ---------------------------------------------------------------- state and marks

namespace {

struct StateWalk {
    // Starts as not computed, then becomes 0 or 1 from the first record seen, and -1 once records
    // differ. This relies on kStateNotComputed being none of these three values.
    qint32 state = KRecord::kStateNotComputed;
};

// Works through the context alone: it always returns false, and state() ignores the count the walk
// gives back. Checked flags of 1, 1, 0 fold to 1, 1, -1; after that neither 0 nor 1 equals the
// state, so it stays -1.
bool foldState(kernel::Node* node, void* context)
{
    auto& walk = *static_cast<StateWalk*>(context);
    const KRecord* record = asRecord(node);
    if (!record) return false;
    const qint32 bit = record->checked() ? 1 : 0;
    if (walk.state == KRecord::kStateNotComputed)
        walk.state = bit;
    else if (walk.state != bit)
        walk.state = -1;
    return false;
}

} // namespace

qint32 KRecord::state()
{
    // The cached value holds until something sets it back to not computed, so code that changes a
    // checked flag must also invalidate the parents, as setDeepChecked does.
    if (_state != kStateNotComputed) return _state;
    StateWalk walk;
    if (kernel::Table* table = childTable())
        table->numberOfRecursiveRowsUsingTableFlagsAndHandler(foldState, &walk);
    // With no records below, the record's own flag decides. Otherwise the flag of the group itself
    // plays no part.
    _state = walk.state == kStateNotComputed ? (checked() ? 1 : 0) : walk.state;
    return _state;
}

// Marks everything below first and the record last. The list, which may be null, receives just
// those whose mark really changed, and the answer is true if there was at least one.
bool KRecord::setDeepUnread(bool unread, QList<KRecord*>* records)
{
    bool any = false;
    if (std::optional<kernel::NodeArray> children = deepChildren())
        for (kernel::Node* node : *children)
            if (KRecord* child = asRecord(node); child && child->setUnread(unread)) {
                any = true;
                if (records) records->append(child);
            }
    if (setUnread(unread)) {
        any = true;
        if (records) records->append(this);
    }
    return any;
}

bool KRecord::setDeepChecked(bool checked, QList<KRecord*>* records)
{
    bool any = false;
    if (std::optional<kernel::NodeArray> children = deepChildren())
        for (kernel::Node* node : *children)
            if (KRecord* child = asRecord(node); child && child->setChecked(checked)) {
                any = true;
                if (records) records->append(child);
            }
    if (setChecked(checked)) {
        any = true;
        if (records) records->append(this);
    }
    if (any) {
        // The children's states changed below this group too.
        _state = kStateNotComputed;
        // Groups further up may have cached a state that depended on these children.
        invalidateParentsState();
    }
    return any;
}

void KRecord::createdInGroup(KRecord* group)
{
    // Only content records are marked unread; a new group stays as it is.
    if (!group || !isContent()) return;
    KRecordBase* base = recordBase();
    if (group->isFeed() || group->isIncoming() || group->isDownloads() || (base && base->isInbox()))
        setUnread(true);
}

bool KRecord::addedNewNote(bool classify)
{
    // Done before the classify test, so a note is marked unread even if it is not classified.
    setUnread(true);
    if (!classify) return false;
    KRecordBase* base = recordBase();
    const QList<KRecord*> groups = base ? base->autoClassifyRecord(this) : QList<KRecord*>();
    // Without a record base or a suggested group the list is empty, and moveToGroups then leaves
    // the record where it is. The answer is true all the same.
    moveToGroups(groups, true);
    return true;
}

void KRecord::changed()
{
    // Notes the time in _changing only; the modification date is left to touch().
    _changing = platform::referenceSecondsNow();
}

void KRecord::touch()
{
    // Affects this record's own caches only; the groups above are dealt with separately, by
    // touchAllParents for example.
    invalidateCachedValues();
    _kind = QString();
    setModification(platform::referenceSecondsNow());
}

void KRecord::touchAllParents()
{
    // Goes up a single level: each direct parent is touched, their parents are not.
    for (KRecord* group : parentContainers())
        group->touch();
}

KRecord* KRecord::modified()
{
    touch();
    return this;
}

KRecord* KRecord::created()
{
    fieldsNeedFlush();
    return this;
}

KRecord* KRecord::duplicated()
{
    fieldsNeedFlush();
    return this;
}

KRecord* KRecord::moved()
{
    // The counts the record's new ancestors cache include it now.
    invalidateOccurrences();
    needsFlush();
    return this;
}

KRecord* KRecord::replicated()
{
    // As in moved(), ancestors may have cached counts from before the new instance existed.
    invalidateOccurrences();
    needsFlush();
    return this;
}

void KRecord::deleted()
{
    fieldsNeedFlush();
    // Done while the record is still whole, since the services are handed the record itself;
    // destroying the row has to remain the last step.
    KRecordServices::shared()->releaseCachedImage(*this);
    invalidate();
    destroyRow();
}

bool KRecord::shouldReloadNodeAfterOperation(quint32 operation, double lastReload)
{
    if (isSmartGroup()) {
        KRecordBase* base = recordBase();
        // Smart groups leave the decision to the record base, which is given the operation but not
        // the time of the last reload.
        return base && base->smartGroupShouldReloadAfterOperation(this, operation);
    }
    // The modification must be strictly later than the last reload; equal times do not cause
    // another one.
    if (!canContainChildren() || !(_modification > lastReload)) return false;
    // Just the listed operations reload a group; all others, 8 for instance, leave it as shown
    // even if it was modified.
    switch (operation) {
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 9:
    case 10:
    case 11:
    case 25:
        return true;
    default:
        return false;
    }
}
