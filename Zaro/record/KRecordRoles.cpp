// Group roles by child table name, the walks over a record's ancestors, the
// record-side steps of moving between tables, copying a record, and the
// path collections of the files check. The upward walks keep a visited set:
// their steps are tests or idempotent, and a damaged tree with a cycle must
// not walk for ever.

#include "Zaro/record/KRecord.h"

#include "Classes/files/NumberedBackups.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/record/KRecordBase.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <vector>

namespace {

// Tells a group's role from the name of its child table, and answers membership by walking the
// parent links upward. A record is inside the trash or the tags when no way up to a parentless
// node goes around that group; tagging, counting instances and moving build on this test. Moves
// drop the parents' cached values while the old links still stand and report the record as moved
// once it has its new place. Copying gives the new record its own table and file where the source
// has them, and the path methods compare stored paths with other records or a set.
KRecord* asRecord(kernel::Node* node)
{
    return node && node->isRecord() ? dynamic_cast<KRecord*>(node) : nullptr;
}

bool isProtectedTableName(const QString& name)
{
    return name == QLatin1String("Root") || name == QLatin1String("Trash") ||
           name == QLatin1String("Tags") || name == QLatin1String("ComeIn");
}

QList<kernel::Node*> parentNodes(kernel::Node* node)
{
    if (node->isSwappedOut()) ::swapIn(node);
    QList<kernel::Node*> nodes;
    for (const kernel::Synapse& parent : node->parents())
        if (parent.neuron()) nodes << parent.neuron();
    return nodes;
}

// A node reaches the top avoiding the groups when it has no parents, or when
// a parent that is none of them does.
bool reachesTopAvoiding(kernel::Node* start, const KRecord* a, const KRecord* b)
{
    // A start without parents is itself a top. A null a or b excludes nothing, as parentNodes
    // leaves out null parents.
    QSet<kernel::Node*> seen{start};
    std::vector<kernel::Node*> pending{start};
    while (!pending.empty()) {
        kernel::Node* node = pending.back();
        pending.pop_back();
        const QList<kernel::Node*> parents = parentNodes(node);
        if (parents.isEmpty()) return true;
        for (kernel::Node* parent : parents) {
            if (parent == a || parent == b || seen.contains(parent)) continue;
            seen.insert(parent);
            pending.push_back(parent);
        }
    }
    return false;
}

// Every node above start, each once, parents before grandparents.
template <class Step> void forEachAncestor(kernel::Node* start, Step step)
{
    QSet<kernel::Node*> seen{start};
    QList<kernel::Node*> queue{start};
    // An index is used because the queue grows inside the loop, which would invalidate iterators.
    // The start itself is never handed to step, even in a cycle.
    for (qsizetype i = 0; i < queue.size(); ++i)
        for (kernel::Node* parent : parentNodes(queue[i])) {
            if (seen.contains(parent)) continue;
            seen.insert(parent);
            if (!step(parent)) return;
            queue << parent;
        }
}

} // namespace

// ---------------------------------------------------------------- membership

bool KRecord::isInTrash(KRecord* group)
{
    if (!group) return false;
    if (group == this) return true;
    const QList<kernel::Node*> parents = parentNodes(this);
    if (parents.isEmpty()) return false;
    // The record is inside when no parent other than the group offers a way up around it. A record
    // in the trash and also in a folder below the root is not in the trash, because the folder
    // reaches the top.
    for (kernel::Node* parent : parents)
        if (parent != group && reachesTopAvoiding(parent, group, nullptr)) return false;
    return true;
}

bool KRecord::isInTags(KRecord* tags)
{
    return isInTrash(tags);
}

bool KRecord::isInTrash()
{
    KRecordBase* base = recordBase();
    return base && isInTrash(base->trashGroup());
}

bool KRecord::isInTags()
{
    KRecordBase* base = recordBase();
    return base && isInTags(base->tagsGroup());
}

// A tag with some way to the top outside the tags group, as an ordinary group that serves as a
// tag. Without a tags group this holds for any tag.
bool KRecord::isGroupTag()
{
    return isTag() && !isInTags();
}

// ---------------------------------------------------------------- roles

qint32 KRecord::childTablePriority()
{
    // Smart groups are answered before the table is asked for, which is why 3 is missing from the
    // map. No child table gives -1, and a name not listed, such as "Root", gives 0.
    if (isSmartGroup()) return 3;
    kernel::Table* table = childTable();
    if (!table) return -1;
    static const QHash<QString, qint32> priorities{
        {QStringLiteral("Trash"), 1},   {QStringLiteral("Orphans"), 2},
        {QStringLiteral("Feed"), 4},    {QStringLiteral("Thread"), 5},
        {QStringLiteral("Group"), 6},   {QStringLiteral("Archive"), 7},
        {QStringLiteral("iPhone"), 8},  {QStringLiteral("Tags"), 9},
        {QStringLiteral("ComeIn"), 10},
    };
    return priorities.value(table->nameOfTable(), 0);
}

bool KRecord::isRootOrTrash()
{
    if (!isGroup()) return false;
    const QString name = childTableName();
    return name == QLatin1String("Root") || name == QLatin1String("Trash");
}

bool KRecord::isTag()
{
    return isGroup() && !excludeFromTagging() && canBeTag() && !isInTrash();
}

bool KRecord::canBeTagged()
{
    return !(isGroup() && isProtectedTableName(childTableName()));
}

bool KRecord::isUngroupable()
{
    return isGroup() && !locked() && !isProtectedTableName(childTableName());
}

// ---------------------------------------------------------------- ancestor walks

bool KRecord::isDescendantOf(const QList<KRecord*>& groups)
{
    // The record itself does not count among its ancestors, so moveToGroup and moveChildrenToGroup
    // test for equality apart.
    if (groups.isEmpty()) return false;
    const QSet<kernel::Node*> wanted(groups.cbegin(), groups.cend());
    bool found = false;
    forEachAncestor(this, [&](kernel::Node* node) {
        found = wanted.contains(node);
        return !found;
    });
    return found;
}

QList<KRecord*> KRecord::allParentContainers()
{
    // Depth first, a group after its own ancestors.
    struct Frame {
        KRecord* record;
        QList<KRecord*> parents;
        qsizetype next = 0;
    };
    QList<KRecord*> result;
    // Groups are marked on entry, so one that is reached by several ways is listed once. A record
    // in B and C, both in A, gives A, B, C.
    QSet<KRecord*> entered{this};
    std::vector<Frame> stack;
    stack.push_back({this, parentContainers()});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next < frame.parents.size()) {
            KRecord* group = frame.parents[frame.next++];
            if (entered.contains(group)) continue;
            entered.insert(group);
            stack.push_back({group, group->parentContainers()}); // frame is stale now
            continue;
        }
        KRecord* done = frame.record;
        stack.pop_back();
        if (done != this) result << done;
    }
    return result;
}

KRecord* KRecord::tagParentNamed(const QString& name)
{
    if (name.isNull()) return nullptr;
    // Titles are compared exactly below, so the name is first stripped of feeds and outer spaces
    // and normalized.
    QString cleaned = name;
    varno::removeFeeds(cleaned);
    varno::trimWhiteSpaces(cleaned);
    cleaned = varno::normalizedString(cleaned);
    // Preorder: a parent, then its ancestors, then the next parent.
    QSet<KRecord*> seen{this};
    std::vector<KRecord*> pending;
    const QList<KRecord*> first = parentContainers();
    // Pushed in reverse, so that the first parent is popped first. A group may wait in pending
    // twice; it is marked when popped, since marking it earlier would break the preorder.
    for (auto it = first.crbegin(); it != first.crend(); ++it)
        pending.push_back(*it);
    while (!pending.empty()) {
        KRecord* group = pending.back();
        pending.pop_back();
        if (seen.contains(group)) continue;
        seen.insert(group);
        if (!group->_title.isNull() && group->_title == cleaned && group->isTag()) return group;
        const QList<KRecord*> parents = group->parentContainers();
        for (auto it = parents.crbegin(); it != parents.crend(); ++it)
            pending.push_back(*it);
    }
    return nullptr;
}

void KRecord::removeParentTagsFromArray(QList<KRecord*>* array)
{
    if (!array) return;
    // Takes out each record above this one, whether or not it is a tag; the step answers true
    // throughout, so the walk covers the whole tree.
    forEachAncestor(this, [&](kernel::Node* node) {
        if (KRecord* record = asRecord(node)) array->removeAll(record);
        return true;
    });
}

// ---------------------------------------------------------------- moves

bool KRecord::removeFromTable(kernel::Table* table, quint32 position)
{
    // The position is checked against the record, so an outdated one cannot remove some other row.
    if (!table || table->rowAtPos(position) != this) {
        platform::log(
            QStringLiteral("KRecord %1: not at position %2 of the table.").arg(ID()).arg(position));
        return false;
    }
    // The parents are reached through the links, so their cached values are dropped while the
    // record is still in the table.
    invalidateParentsCachedValues();
    changed();
    return table->removeRowAtPos(position, false);
}

void KRecord::removeAllOccurrencesFrom(kernel::Table* table)
{
    // Rows shift with each removal, so the position is looked up anew. A failed removal ends the
    // loop, which would otherwise find the same row for ever.
    for (qint64 pos = table->positionOfRow(this); pos != kNotFound;
         pos = table->positionOfRow(this)) {
        invalidateParentsCachedValues();
        changed();
        if (!table->removeRowAtPos(quint32(pos), false)) return;
    }
}

bool KRecord::removeFromGroupsExceptTags(bool exceptTags, KRecord* group)
{
    KRecordBase* base = recordBase();
    KRecord* tags = base ? base->tagsGroup() : nullptr;
    // Without a tags group there is nothing to spare, so the record leaves its tables altogether,
    // as it does when exceptTags is false. The group parameter is not looked at on this way.
    if (!exceptTags || !tags) {
        invalidateParentsCachedValues();
        removeFromTables();
        changed();
        return true;
    }
    for (KRecord* parent : parentContainers()) {
        // What stays is the given group and the tags inside the tags group; a group outside it
        // that serves as a tag is left like any other.
        if (parent == group || (parent->isTag() && parent->isInTags(tags))) continue;
        if (kernel::Table* table = parent->childTable()) removeAllOccurrencesFrom(table);
    }
    return true;
}

void KRecord::removeFromTagsExcept(const QList<KRecord*>* except)
{
    for (KRecord* parent : parentContainers()) {
        if (!parent->canBeTag() || parent->excludeFromTagging()) continue;
        if (except && except->contains(parent)) continue;
        if (kernel::Table* table = parent->childTable()) removeAllOccurrencesFrom(table);
    }
}

bool KRecord::moveToGroup(KRecord* group, quint32 index, kernel::Table* fromTable, bool touch)
{
    if (!group) return false;
    // Never into itself or its own subtree, and only where children go.
    if (group == this || group->isDescendantOf({this}) || !group->childTable() ||
        group->brain() != brain()) {
        platform::log(
            QStringLiteral("KRecord %1: cannot move into group %2.").arg(ID()).arg(group->ID()));
        return false;
    }
    if (fromTable) {
        // With a table given, one occurrence moves and the others stay. It is looked up before
        // anything is changed, so a record that is not in the table is left untouched.
        const qint64 pos = fromTable->positionOfRow(this);
        if (pos == kNotFound) return false;
        invalidateParentsCachedValues();
        changed();
        fromTable->removeRowAtPos(quint32(pos), false);
    } else {
        // Moving to the trash takes the record out of its tags as well; any other target leaves
        // them.
        removeFromGroupsExceptTags(!group->isTrash(), group);
    }
    if (!group->insertChild(this, index, touch)) return false;
    moved();
    return true;
}

bool KRecord::moveChildrenToGroup(KRecord* group, QList<KRecord*>* records)
{
    kernel::Table* source = childTable();
    kernel::Table* target = group ? group->childTable() : nullptr;
    if (!group || group == this || !source || !target) return false;
    // Moving into one's own subtree would make a cycle.
    if (group->isDescendantOf({this})) {
        platform::log(QStringLiteral("KRecord %1: cannot move its children into group %2 below "
                                     "it.")
                          .arg(ID())
                          .arg(group->ID()));
        return false;
    }
    // Taking row 0 until none is left stays right while the rows shift. Each row is added to the
    // target before it leaves the source, so it is never without a table in between.
    while (source->numberOfRows() > 0) {
        kernel::Node* row = source->rowAtPos(0);
        KRecord* child = asRecord(row);
        if (!target->addRow(row)) {
            // The row stays where it is rather than being lost.
            platform::log(QStringLiteral("KRecord %1: a child could not be moved into group %2.")
                              .arg(ID())
                              .arg(group->ID()));
            group->touch();
            touch();
            return false;
        }
        if (child) {
            // The child is in both tables at this moment, so the parents on both sides can lose
            // their cached values.
            child->invalidateParentsCachedValues();
            child->changed();
        }
        source->removeRowAtPos(0, false);
        if (child) {
            child->moved();
            if (records) records->append(child);
        }
    }
    group->touch();
    touch();
    return true;
}

quint32 KRecord::numberOfCountedInstances()
{
    KRecordBase* base = recordBase();
    KRecord* trash = base ? base->trashGroup() : nullptr;
    KRecord* tags = base ? base->tagsGroup() : nullptr;
    if (isSwappedOut()) ::swapIn(this);
    quint32 count = 0;
    for (const kernel::Synapse& link : parents()) {
        kernel::Node* parent = link.neuron();
        if (!parent) continue;
        // The instance's group is the table's owner: an instance directly
        // in the trash or the tags group counts, one below them does not.
        if (parent->isTable() && parent->firstParent()) parent = parent->firstParent();
        // A parent with nothing above it counts. Otherwise one way up that avoids both the trash
        // and the tags is enough.
        bool counts = parentNodes(parent).isEmpty();
        for (kernel::Node* above : parentNodes(parent)) {
            if (counts) break;
            if (above != trash && above != tags && reachesTopAvoiding(above, trash, tags))
                counts = true;
        }
        if (!trash && !tags) counts = true;
        // A link can stand for several instances: two links with counts 2 and 1 that both qualify
        // give 3.
        if (counts) count += link.count();
    }
    return count;
}

// Answers whether taking the record from the group should trash it: yes when it has no parents or
// at most one counted instance, no while more instances remain or the group lies in the tags. A
// missing group or tags group also gives no.
bool KRecord::moveAllInstancesToTrashFromTable(KRecord* group)
{
    KRecordBase* base = recordBase();
    KRecord* tags = base ? base->tagsGroup() : nullptr;
    if (!group || !tags) return false;
    // Taking away a tag never trashes the record.
    if (group->numberOfParents() > 0 && group->isInTags(tags)) return false;
    if (numberOfParents() == 0) return true;
    return numberOfCountedInstances() <= 1;
}

// ---------------------------------------------------------------- copies and paths

QString KRecord::expandedStoredPath() const
{
    return path();
}

QString KRecord::shortFormOfPath(const QString& path) const
{
    return storedFormOfPath(path);
}

bool KRecord::indexStoredPath()
{
    // Net 3 holds the paths; hasOtherPathReferences looks up the same field to find records that
    // share one.
    return setIndexedString(_path, 3);
}

KRecord* KRecord::copyRecord()
{
    kernel::Net* recordNet = net();
    if (!recordNet || isObsoleteContainer()) return nullptr;
    KRecord* copy = nullptr;
    if (kernel::Table* table = childTable()) {
        QList<kernel::Node*> nodes;
        for (const kernel::Synapse& link : linkedNodes()) {
            kernel::Node* node = link.neuron();
            // The copy gets a new table of the same name; linking the source's table would make
            // both groups share their children.
            if (node == table) node = recordNet->createFreeTableWithName(table->nameOfTable());
            // A link's count is kept by repeating its node: count 3 adds it three times, and 0
            // still adds it once. A null node, as from a table that could not be made, adds
            // nothing.
            for (quint32 i = 0; node && i < qMax<quint32>(1, link.count()); ++i)
                nodes << node;
        }
        copy = asRecord(recordNet->createRow(nodes, 0, false));
    } else {
        copy = asRecord(copyRow());
    }
    if (!copy) {
        platform::log(QStringLiteral("KRecord %1: the copy could not be made.").arg(ID()));
        return nullptr;
    }
    copy->setUUID();
    copy->copyPropertiesFrom(this);
    copy->_title = _title;
    copy->_comment = _comment;
    copy->_url = _url;
    copy->_path = _path;
    copy->_metaData = _metaData;
    copy->_mimeType = _mimeType;
    // The copy's file (its own, or the same outside one) has the source's size.
    copy->_fileSize = _fileSize;
    copy->needsSpotlightFlush();

    if (isContent()) {
        const QString source = expandedStoredPath();
        if (!source.isEmpty() && QFileInfo::exists(source)) {
            // The duplicate goes to a name not yet in use, so that no existing file is replaced.
            const QString target = varno::nonExistingFilenameAtPath(source);
            if (QFile::copy(source, target)) {
                const QString stored = shortFormOfPath(target);
                if (stored != copy->_path) {
                    copy->_path = stored;
                    copy->indexStoredPath();
                    if (KRecordBase* base = recordBase()) base->didChangeFiles(copy);
                }
            } else {
                platform::log(QStringLiteral("KRecord %1: could not copy its file %2 to %3.")
                                  .arg(ID())
                                  .arg(source, target));
            }
        } else if (!copy->indexed()) {
            // The copy would share a missing internal file: it gets none.
            copy->_path = QString();
            // The path field is indexed again so that it follows the emptied path and does not go
            // on naming the missing file.
            copy->indexStoredPath();
            copy->setFileSize(0);
        }
    }
    if (KRecordBase* base = recordBase()) base->addTagsFrom(copy, this, false);
    return copy;
}

bool KRecord::hasOtherPathReferences()
{
    kernel::Node* node = fieldWithNetID(3);
    if (!node || node->numberOfParents() <= 1 || _path.isEmpty()) return false;
    for (const kernel::Synapse& link : node->parents()) {
        KRecord* other = asRecord(link.neuron());
        if (!other || other == this) continue;
        // For a link only other links count, while for the rest any kind of record does. Sharing
        // the node makes a candidate; the stored paths must be equal as well.
        if (isLink() && !other->isLink()) continue;
        if (!other->_path.isNull() && other->_path == _path) return true;
    }
    return false;
}

// The answer tells whether the record has a path, not whether the set held it.
bool KRecord::removePathFrom(QSet<QString>* paths)
{
    if (!paths || _path.isEmpty()) return false;
    paths->remove(expandedStoredPath());
    return true;
}

// Answers true when the record has a path that the set lacks. A path that is found is taken out,
// so that what remains in the set are the files no record has claimed so far.
bool KRecord::checkForMissingPathAndRemoveFrom(QSet<QString>* paths)
{
    if (!paths || _path.isEmpty()) return false;
    const QString path = expandedStoredPath();
    if (!paths->contains(path)) return true;
    paths->remove(path);
    return false;
}
