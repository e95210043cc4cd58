// Moving, copying, replicating and grouping records and browser items,
// within one database and across databases, and the classify and group
// commands over a selection.

#include "Zaro/database/KBase2.h"

#include "Classes/files/FileManagerExtensions.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringTrimming.h"
#include "Zaro/database/ProgressHandler.h"
#include "Zaro/record/KRecord.h"
#include "frameworks/kernel/Net.h"
#include "platform/Dates.h"
#include "platform/Localization.h"
#include "platform/Log.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// Doubles as the "at the end" index and as the mark of an unknown row. Row lookups are kept in
// qint64 and compared with kNotFound before they are narrowed to quint32.
constexpr quint32 kEnd = quint32(kNotFound);

QString localized(const char* english)
{
    return platform::localizedString("Localizable", QString::fromLatin1(english));
}

bool isProtectedTable(const QString& name)
{
    return name == QLatin1String("Root") || name == QLatin1String("Trash") ||
           name == QLatin1String("Tags") || name == QLatin1String("ComeIn");
}

// The root, trash, tags and incoming groups of any database.
bool isSpecialRecord(KRecord* record)
{
    // Null counts as special, so callers that refuse special records refuse null as well.
    if (!record) return true;
    // The table name catches such a group even when no database is found for it; the comparison
    // below catches the four groups by identity, whatever their tables are called.
    if (record->isGroup() && isProtectedTable(record->childTableName())) return true;
    KBase2* kbase = KBase2::kbaseOfNode(record);
    return kbase && (record == kbase->rootGroup() || record == kbase->trashGroup() ||
                     record == kbase->tagsGroup() || record == kbase->incomingGroup());
}

// The cycle rule: never into itself or below itself.
bool mayPlaceInto(KRecord* record, KRecord* group)
{
    if (!record || !group) return false;
    // With B inside A, moving A into B would cut both off from the root in a ring, so it is
    // refused, as is A into A.
    if (group == record || group->isDescendantOf({record})) {
        platform::log(QStringLiteral("KRecord %1 cannot go into group %2 at or below it.")
                          .arg(record->ID())
                          .arg(group->ID()));
        return false;
    }
    return true;
}

void advance(quint32& index)
{
    // Records inserted one after another from index 3 land at 3, 4 and 5, in the order given. The
    // end mark must not be counted up, or it would turn into an ordinary index.
    if (index != kEnd) ++index;
}

// How many rows of all tables hold the record.
int numberOfInstances(KRecord* record)
{
    // A record standing twice in one table counts twice. moveIntoGroup compares this count before
    // and after to learn whether it removed anything.
    int count = 0;
    for (kernel::Table* table : record->tables())
        for (kernel::Node* row : table->rows())
            if (row == record) ++count;
    return count;
}

// Moves the record into the group (out of its other groups, tags kept
// unless the group is the trash). A record the group holds already stays
// there once: where it stands for the end index, else at the index.
bool moveIntoGroup(KRecord* record, KRecord* group, quint32 index, bool touch = true)
{
    kernel::Table* table = group->childTable();
    const qint64 first = table ? table->positionOfRow(record) : kNotFound;
    // Not in the group yet: moveToGroup does the whole move. The code below handles a record that
    // the group lists already.
    if (first == kNotFound) return record->moveToGroup(group, index, nullptr, touch);
    if (index != kEnd || group->isTrash()) {
        while (true) {
            // Looked up afresh on each pass, since removing a row shifts those after it; the loop
            // ends when the group holds no row of the record.
            const qint64 pos = table->positionOfRow(record);
            if (pos == kNotFound) break;
            if (!record->removeFromTable(table, quint32(pos))) return false;
        }
        return record->moveToGroup(group, index, nullptr, touch);
    }
    const int before = numberOfInstances(record);
    // Out of every other group, but for its tags.
    KRecordBase* base = record->recordBase();
    KRecord* tags = base ? base->tagsGroup() : nullptr;
    for (KRecord* parent : record->parentContainers()) {
        // Tags are recognised through the record base's tags group; without a record base there is
        // none, and tag parents are treated like other groups.
        if (parent == group || (tags && parent->isTag() && parent->isInTags(tags))) continue;
        kernel::Table* other = parent->childTable();
        for (qint64 pos = other ? other->positionOfRow(record) : kNotFound; pos != kNotFound;
             pos = other->positionOfRow(record))
            if (!record->removeFromTable(other, quint32(pos))) break;
    }
    // Drops the record's further rows in the group and keeps the first. Going from the last row
    // upwards, a removal does not shift the rows still to be visited: in a, r, b, r with first at
    // 1, row 3 goes, row 2 is passed over and row 1 is not reached.
    for (qint64 pos = qint64(table->numberOfRows()) - 1; pos > first; --pos)
        if (table->rowAtPos(quint32(pos)) == record) record->removeFromTable(table, quint32(pos));
    // The same count means that the record already stood here once and nowhere else but under its
    // tags. That is no move, and callers then neither advance their index nor report a change.
    if (numberOfInstances(record) == before) return false;
    record->moved();
    return true;
}

// The shared progress panel, begun here only when none is running.
struct Progress {
    ProgressHandler* handler = nullptr;
    // Set only by the instance that opened the panel, so a nested operation leaves the outer one's
    // panel open when it ends.
    bool began = false;
    Progress(const char* title, int steps, bool cancel)
    {
        handler = KBaseServices::shared()->sharedProgressHandler();
        if (handler && !handler->isProgressStarted()) {
            handler->beginProgress(localized(title), steps, cancel, false, true);
            began = true;
        }
    }
    ~Progress()
    {
        if (began) handler->endProgress();
    }
    // NO once the user stopped it.
    bool step(KRecord* record)
    {
        // Without a running panel this answers true, so a loop that stops on false runs to its
        // end.
        return !handler || !handler->isProgressStarted() ||
               handler->stepProgress(record ? record->title() : QString(), false);
    }
    // A copy would carry the began flag along and end the panel twice.
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;
};

} // namespace

// ---------------------------------------------------------------- groups

KRecord* KBase2::plainGroupOrRoot(KRecord* group) const
{
    // Null means the root, but a wrong group gives null rather than the root, so that a mistaken
    // target does not fill the root. The database test matters because the callers go on to change
    // the group's table under this database's lock.
    if (!group) return _rootGroup;
    if (!group->isContainer() || !group->childTable() || kbaseOfNode(group) != this) {
        platform::log(QStringLiteral("Group %1 is no group of database %2.")
                          .arg(group->ID())
                          .arg(displayName()));
        return nullptr;
    }
    return group;
}

QString KBase2::groupedName()
{
    // Shared by all databases and started anew with each run of the program, so the names begin at
    // "Grouped 1". The number is used up even if the group is not created afterwards.
    static int counter = 0;
    return localized("Grouped %d").replace(QLatin1String("%d"), QString::number(++counter));
}

// ---------------------------------------------------------------- replicating and copying

KRecord* KBase2::replicate(const ReplicateOptions& options)
{
    // Serves three cases: listing the same record in a further group, duplicating it inside this
    // database, and copying it in from another one. The last two bring the children along through
    // copyChildren, which calls back here for each child. The caller holds the lock and commits.
    KRecord* record = options.content;
    KRecord* group = options.toGroup;
    if (_readOnly || !_brain || !record || !group) return nullptr;
    KBase2* source = kbaseOfNode(record);

    // A replicant is the record itself in one more group, which is why it must belong to this
    // database and why the record, not a copy, is returned.
    if (options.replicate) {
        if (isSpecialRecord(record) || source != this) return nullptr;
        return group->insertReplicant(record, options.atIndex, options.touch) ? record : nullptr;
    }

    KRecord* copy = nullptr;
    if (source == this) {
        if (isSpecialRecord(record)) return nullptr;
        copy = record->copyRecord();
        if (!copy) return nullptr;
        if (!group->insertChild(copy, options.atIndex, options.touch)) {
            // The copy could not be placed in the group, so it is given up instead of being left
            // without a parent.
            copy->deleted();
            return nullptr;
        }
        copy->duplicated();
    } else {
        // The dictionary maps a source record to the copy already made of it. If R stands in A and
        // B and both are copied, the first visit copies R into the new A and the second lists that
        // same copy in the new B. It is consulted only for records from another database.
        if (options.dictionary) {
            if (KRecord* earlier = options.dictionary->value(record)) {
                return group->insertReplicant(earlier, options.atIndex, options.touch) ? earlier
                                                                                       : nullptr;
            }
        }
        // Declared outside the block because destroyed points to it while the children are copied.
        // It is computed once, for the top record; the children receive the pointer through their
        // options.
        QSet<const KRecord*> own;
        const QSet<const KRecord*>* destroyed = options.destroyed;
        if (options.UUID && !destroyed) {
            own = recordsDestroyedWith(record);
            destroyed = &own;
        }
        // Only a record that leaves the source keeps its UUID there.
        copy = copyRecord(record, options.UUID && destroyed->contains(record), group);
        if (!copy) return nullptr;
        // The creator files the copy at the end.
        if (options.atIndex != kEnd) {
            // The copy is already a row of the table, so numberOfRows counts it. With five rows
            // before, the copy stands at 5 of 6: index 2 takes it out and puts it in at 2, index 5
            // leaves it, and an index of 6 or more leaves it at the end.
            kernel::Table* table = group->childTable();
            const qint64 pos = table ? table->positionOfRow(copy) : kNotFound;
            if (pos != kNotFound && quint32(pos) != options.atIndex &&
                options.atIndex < table->numberOfRows() &&
                copy->removeFromTable(table, quint32(pos)))
                group->insertChild(copy, options.atIndex, false);
        }
        // The creation and the repositioning above both run without touching the group, so this is
        // the one place that does it.
        if (options.touch) group->touch();
        if (options.dictionary) options.dictionary->insert(record, copy);
        if (copy->isNode() && options.UUID) {
            // The options are const, so a changed copy passes the set on. Without it each child
            // would compute its own set, starting from itself, and would take its UUID along even
            // if it also stands in a group that stays behind.
            ReplicateOptions below = options;
            below.destroyed = destroyed;
            copyChildren(record, copy, below);
            return copy;
        }
    }

    // Reached by duplicates within this database and by copies that do not keep UUIDs.
    if (copy->isNode()) copyChildren(record, copy, options);
    return copy;
}

void KBase2::copyChildren(KRecord* record, KRecord* copy, const ReplicateOptions& options)
{
    const QList<kernel::Node*> children = record->tableChildren();
    for (kernel::Node* node : children) {
        // Nodes that are no records are passed over and do not make the copy incomplete.
        auto* child = dynamic_cast<KRecord*>(node);
        if (!child) continue;
        ReplicateOptions below = options;
        // Children are real copies, appended in the order of the source's rows. The groups are not
        // touched for each of them.
        below.replicate = false;
        below.content = child;
        below.toGroup = copy;
        below.atIndex = kEnd;
        below.touch = false;
        if (replicate(below)) continue;
        platform::log(QStringLiteral("Child %1 of record %2 was not copied.")
                          .arg(child->ID())
                          .arg(record->ID()));
        // The same flag is handed down through all levels, so one failure deep in the tree marks
        // the whole copy. It is only ever cleared here; the caller must set it to true first. The
        // remaining children are still copied.
        if (options.complete) *options.complete = false;
    }
}

QSet<const KRecord*> KBase2::recordsDestroyedWith(KRecord* record)
{
    // Example: G holds A and B, and R stands in A and in X outside G. Deleting G takes G, A and B,
    // but not R, because X still lists it. If R stood in A and B instead, it would be in the set
    // too.
    QSet<const KRecord*> destroyed;
    if (!record) return destroyed;
    destroyed.insert(record);
    QList<KRecord*> below;
    if (const std::optional<kernel::NodeArray> deep = record->deepChildren())
        for (kernel::Node* node : *deep)
            if (auto* child = dynamic_cast<KRecord*>(node); child && !below.contains(child))
                below << child;
    // Until nothing changes: a record whose every parent goes, goes too.
    for (bool grew = true; grew;) {
        grew = false;
        for (KRecord* child : std::as_const(below)) {
            if (destroyed.contains(child)) continue;
            const QList<KRecord*> parents = child->parentContainers();
            // The empty case needs its own test: all_of is true for an empty list, and a record
            // without parents would count as destroyed.
            if (parents.isEmpty() ||
                !std::all_of(parents.cbegin(), parents.cend(),
                             [&](KRecord* parent) { return destroyed.contains(parent); }))
                continue;
            destroyed.insert(child);
            // A child may come before its parent in the list, so another pass is needed after any
            // addition. The loop ends because each such pass adds at least one of a fixed number
            // of records.
            grew = true;
        }
    }
    return destroyed;
}

KRecord* KBase2::copyRecord(KRecord* record, bool UUID, KRecord* group)
{
    // Makes the copy of a single record without its children; replicate adds those. The source is
    // left as it is, also when this is part of a move.
    if (_readOnly || !_brain || !record) return nullptr;
    KRecord* target = group ? group : _rootGroup;
    if (!target || !target->canContainChildren() || kbaseOfNode(target) != this || record == target)
        return nullptr;

    // The file: an indexed record or a group keeps its path; another one's
    // file is copied into this files folder. For a move the source's file
    // goes only when the source deletes its record, once that is written.
    QString path;
    // Set only when this call has put a file into the files folder, so undoFile cannot remove the
    // file of an indexed record or of the source.
    QString placed;
    if (record->indexed() || record->isNode()) {
        path = record->path();
    } else {
        const QString sourcePath = record->path();
        // A record whose file is missing is still copied, with an empty path. A file that exists
        // but cannot be copied stops the copy before any record is created.
        if (!sourcePath.isEmpty() && QFileInfo::exists(sourcePath)) {
            placed = copyFileToLibrary(sourcePath, varno::lastPathComponent(sourcePath), QString(),
                                       false, nullptr);
            if (placed.isEmpty()) return nullptr;
            path = placed;
        }
    }
    auto undoFile = [&]() {
        if (!placed.isEmpty()) removeFileFromLibrary(placed);
    };

    CreateOptions o;
    o.type = record->contentType();
    if (o.type == GroupType) {
        const QString table = record->childTableName();
        // The protected names mark a database's own groups; a copied root or trash from another
        // database must arrive as an ordinary group.
        o.table = table.isEmpty() || isProtectedTable(table) ? QStringLiteral("Group") : table;
    }
    if (kernel::Node* text = record->textField())
        o.text = text->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" "));
    o.name = record->title();
    o.path = path;
    o.URL = record->stringURL();
    o.comment = record->comment();
    o.creation = record->creationDate();
    o.modification = record->modificationDate();
    o.MIMEType = record->MIMEType();
    o.group = target;
    o.touch = false;
    o.indexed = record->indexed();
    KRecord* copy = createContentOfType(o);
    if (!copy) {
        // No record refers to the new file, so it is removed again.
        undoFile();
        platform::log(QStringLiteral("Record %1 could not be copied into database %2.")
                          .arg(record->ID())
                          .arg(displayName()));
        return nullptr;
    }

    copy->copyPropertiesFrom(record);
    if (kernel::Node* thumbnail = record->imageThumbnailField()) {
        const QByteArray data = thumbnail->data();
        if (!data.isEmpty()) {
            setThumbnailData(data, record->thumbnailIsIcon(), copy);
            // The characteristic is computed again from the thumbnail's picture, and only if the
            // source record has one.
            if (record->imageCharacteristicField())
                if (varno::ImagePtr image = varno::initWithData(data))
                    copy->setField(imageCharacteristicNodeForImage(image), 7);
        }
    }
    if (const std::optional<QVariantMap> metaData = record->metaData())
        copy->setMetaData(*metaData);
    // Two databases then hold the same UUID until the source is deleted. That is why replicate
    // asks for it only for records that are due to leave.
    if (UUID) copy->setUUID(record->UUID());
    addTagsFrom(copy, record, false);
    return copy;
}

void KBase2::retitleDuplicate(KRecord* copy, const QString& formatter)
{
    // "Letter" becomes "Letter copy" before translation. A formatter without the placeholder is
    // taken as the whole title.
    QString title = formatter.isEmpty() ? localized("%@ copy") : formatter;
    title.replace(QLatin1String("%@"), copy->title());
    // Renamed without the wiki strings, then entered there as creation does.
    renameFileForTitle(copy, title, false);
    // Records in the trash are not entered as link names, nor are groups when linking to groups is
    // turned off.
    if (copy->isInTrash() || (copy->isNode() && _dontLinkToGroups)) return;
    if (QSet<QString>* wikiStrings = KBaseServices::shared()->wikiStrings(*this)) {
        copy->addAliasesAndName(!_onlyMashedWords, wikiStrings);
        _wikiStringsModification = platform::referenceSecondsNow();
    }
}

KRecord* KBase2::copyOneRecord(KRecord* record, const QString& formatter, bool replicate,
                               KRecord* group, quint32 index, CopyDictionary* dictionary,
                               bool retitleAlways)
{
    // The common step of copyRecord, copyRecords and copyItems, which hold the lock around it and
    // flush afterwards.
    if (_readOnly || !record) return nullptr;
    KRecord* target = plainGroupOrRoot(group);
    if (!target || !mayPlaceInto(record, target)) return nullptr;
    // A duplicate that lands beside its original gets a new title to tell them apart; one that
    // goes to another group or database keeps the title unless retitleAlways is set.
    const bool inTarget =
        !replicate && kbaseOfNode(record) == this && record->parentContainer() == target;
    ReplicateOptions o;
    o.replicate = replicate;
    o.content = record;
    o.toGroup = target;
    o.atIndex = index;
    o.touch = true;
    // The source stays, so the copy must not share its UUID.
    o.UUID = false;
    o.dictionary = dictionary;
    KRecord* copy = this->replicate(o);
    if (copy && !replicate && (inTarget || retitleAlways) && copy != record)
        retitleDuplicate(copy, formatter);
    return copy;
}

KRecord* KBase2::copyRecord(KRecord* record, const QString& formatter, bool replicate,
                            KRecord* group, quint32 index)
{
    if (_readOnly || !record) return nullptr;
    lockBrain();
    KRecord* copy = copyOneRecord(record, formatter, replicate, group, index, nullptr, false);
    // Nothing was created, so the lock is released without marking the database as changed.
    if (!copy) {
        unlockBrain();
        return nullptr;
    }
    unlockBrainAndFlushAfterDelay();
    return copy;
}

QList<KRecord*> KBase2::copyRecords(const QList<KRecord*>& records, bool replicate, KRecord* group,
                                    quint32 index)
{
    QList<KRecord*> copies;
    if (_readOnly || records.isEmpty() || !plainGroupOrRoot(group)) return copies;
    lockBrain();
    // One dictionary for the whole selection: a record from another database that stands below two
    // of the copied groups is copied once and replicated the second time.
    CopyDictionary dictionary;
    for (KRecord* record : records) {
        if (KRecord* copy =
                copyOneRecord(record, QString(), replicate, group, index, &dictionary, false)) {
            copies << copy;
            // Advanced only after a success, so a skipped record leaves no gap between the copies.
            advance(index);
        }
    }
    unlockBrainAndFlushAfterDelay();
    return copies;
}

QList<KRecord*> KBase2::copyItems(const QList<ManagerItem*>& items, bool replicate)
{
    QList<KRecord*> copies;
    if (_readOnly || items.isEmpty()) return copies;
    KBaseServices* services = KBaseServices::shared();
    lockBrain();
    CopyDictionary dictionary;
    for (ManagerItem* item : items) {
        const std::optional<KBaseServices::ItemPlace> place = services->placeOfItem(item);
        if (!place || !place->record) continue;
        // A record may stand in several groups. The item's own parent says which one the user sees
        // it in; the record's container is the fallback.
        KRecord* parent =
            place->parentRecord ? place->parentRecord : place->record->parentContainer();
        if (!parent) continue;
        // Here retitleAlways is true: the copy always goes beside the item, but for a replicated
        // record that parent need not be its parentContainer, and the test in copyOneRecord would
        // miss it.
        if (KRecord* copy =
                copyOneRecord(place->record, QString(), replicate, parent, kEnd, &dictionary, true))
            copies << copy;
    }
    unlockBrainAndFlushAfterDelay();
    return copies;
}

// ---------------------------------------------------------------- moving

bool KBase2::moveRecord(KRecord* record, const QList<KRecord*>& groups, bool classifying)
{
    if (_readOnly || !record || !record->isMovableTo(this) || groups.isEmpty()) return false;
    lockBrain();
    const bool moved = record->moveToGroups(groups, classifying);
    unlockBrainAndFlushAfterDelay();
    return moved;
}

bool KBase2::moveRecords(const QList<KRecord*>& records, KRecord* group, quint32 index)
{
    if (_readOnly || records.isEmpty()) return false;
    KRecord* target = plainGroupOrRoot(group);
    if (!target) return false;
    lockBrain();
    bool any = false;
    for (KRecord* record : records) {
        if (!record || !record->isMovableTo(this, target, index)) continue;
        if (moveIntoGroup(record, target, index)) {
            any = true;
            // Only a record that really moved takes up a place.
            advance(index);
        }
    }
    unlockBrainAndFlushAfterDelay();
    return any;
}

std::optional<QList<KRecord*>> KBase2::moveRecords(const QList<KRecord*>& records, KRecord* group,
                                                   quint32 index, quint32 operation, double delay)
{
    if (records.isEmpty() || !group) return std::nullopt;
    // The group decides which database receives the records; the one this is called on plays no
    // part. Records from several databases may be mixed in one call.
    KBase2* destination = kbaseOfNode(group);
    if (!destination || destination->_readOnly || !group->isContainer() || !group->childTable())
        return std::nullopt;
    KBaseServices* services = KBaseServices::shared();

    QList<KRecord*> moved;
    QList<KRecord*> copies;
    // The records of other databases whose copies stand in the destination.
    QList<QPair<KBase2*, KRecord*>> toDelete;
    CopyDictionary dictionary;
    Progress progress("Moving", int(records.size()), false);

    destination->lockBrain();
    for (KRecord* record : records) {
        // The answer is ignored, as this panel is opened without a way to cancel.
        progress.step(record);
        if (!record || !record->isMovable()) continue;
        KBase2* source = kbaseOfNode(record);
        // A read-only database could not delete its record afterwards, so nothing is copied out of
        // it here.
        if (!source || source->_readOnly) continue;
        if (source == destination) {
            if (record->isMovableTo(destination, group, index) &&
                moveIntoGroup(record, group, index)) {
                moved << record;
                advance(index);
            }
            continue;
        }
        // Must start as true, since copyChildren only clears it.
        bool complete = true;
        ReplicateOptions o;
        o.content = record;
        o.toGroup = group;
        o.atIndex = index;
        // The group is touched once after the loop instead of for each copy.
        o.touch = false;
        o.UUID = true;
        o.dictionary = &dictionary;
        o.complete = &complete;
        KRecord* copy = destination->replicate(o);
        // A copy that fails ends the loop. What was moved or copied before it is still committed
        // below.
        if (!copy) break;
        copies << copy;
        // Only what arrived whole leaves its source.
        if (complete)
            toDelete << qMakePair(source, record);
        else
            platform::log(QStringLiteral("Record %1 was not copied whole; it stays in database "
                                         "%2 too.")
                              .arg(record->ID())
                              .arg(source->displayName()));
        advance(index);
    }

    // The copies reach the disk before any source is given up: a crash in
    // between leaves a record twice, never nowhere.
    const bool changed = !moved.isEmpty() || !copies.isEmpty();
    if (changed) group->touch();
    // The lock is still held, and flush would return without writing; forceFlush does not look at
    // the lock depth.
    if (!toDelete.isEmpty() && !destination->forceFlush()) {
        platform::log(QStringLiteral("Database %1 could not be written; the moved records stay "
                                     "in their databases too.")
                          .arg(destination->displayName()));
        // With the list empty no source loses a record. The copies stay in the destination, whose
        // changes are still marked for a later flush.
        toDelete.clear();
    }
    // The deleted records of each source database, in the order met.
    QList<QPair<KBase2*, QList<KRecord*>>> deletedBySource;
    for (const auto& [source, record] : toDelete) {
        QList<KRecord*> deleted;
        source->lockBrain();
        source->_deleteRecord(record, nullptr, true, &deleted, kFilesInsideOnly, nullptr, true);
        source->unlockBrainAndFlushAfterDelay();
        if (deleted.isEmpty()) continue;
        // Collected by database so that each source is reloaded once with all its deleted records.
        auto it = std::find_if(deletedBySource.begin(), deletedBySource.end(),
                               [source](const auto& entry) { return entry.first == source; });
        if (it == deletedBySource.end())
            deletedBySource.push_back({source, deleted});
        else
            it->second << deleted;
    }
    // KOperationAll makes the commit skip its own reload; the reloads below are separate for
    // deleted, copied and moved records. If nothing changed, this only releases the lock.
    destination->unlockBrainAndCommit(changed, KOperationAll, {});

    for (const auto& [source, deleted] : deletedBySource)
        services->reloadAfterOperation(*source, KOperationDelete, deleted, delay);
    if (!copies.isEmpty())
        services->reloadAfterOperation(*destination, KOperationDuplicate, copies, delay);
    if (!moved.isEmpty()) services->reloadAfterOperation(*destination, operation, moved, delay);
    // The records moved within the database come first, then the copies, so the order may differ
    // from that of the input. For a record from another database its copy is returned. An empty
    // list means that nothing could be moved, nullopt that the request itself was refused.
    return moved + copies;
}

KRecord* KBase2::moveRecord(KRecord* record, kernel::Table* from, KRecord* group, quint32 operation)
{
    if (!record || !record->isMovable() || !group) return nullptr;
    KBase2* source = kbaseOfNode(record);
    KBase2* destination = kbaseOfNode(group);
    if (!source || source->_readOnly || !destination || destination->_readOnly ||
        !group->isContainer() || !group->childTable())
        return nullptr;

    if (source != destination) {
        // A table to move out of makes sense only inside one database.
        if (from) return nullptr;
        destination->lockBrain();
        bool complete = true;
        ReplicateOptions o;
        o.content = record;
        o.toGroup = group;
        o.atIndex = kEnd;
        o.touch = true;
        o.UUID = true;
        o.complete = &complete;
        KRecord* copy = destination->replicate(o);
        // When the copy failed, changed is false and the list holding the null pointer is not
        // looked at.
        const bool committed =
            destination->unlockBrainAndCommit(copy != nullptr, KOperationDuplicate, {copy});
        if (!committed) return copy;
        if (!complete) {
            platform::log(QStringLiteral("Record %1 was not copied whole; it stays in database "
                                         "%2 too.")
                              .arg(record->ID())
                              .arg(source->displayName()));
            return copy;
        }
        // Written first, so that the record is never lost between the two.
        if (!destination->forceFlush()) {
            platform::log(QStringLiteral("Database %1 could not be written; record %2 stays in "
                                         "database %3 too.")
                              .arg(destination->displayName())
                              .arg(record->ID())
                              .arg(source->displayName()));
            return copy;
        }
        QList<KRecord*> deleted;
        source->lockBrain();
        source->_deleteRecord(record, nullptr, true, &deleted, kFilesInsideOnly, nullptr, true);
        // Written and reloaded at once, but only if something was deleted; otherwise the lock is
        // just released.
        source->unlockBrainAndCommitImmediately(!deleted.isEmpty(), KOperationDelete, deleted, {},
                                                true);
        // The record passed in may be gone by now, so the caller has to go on with the copy.
        return copy;
    }

    if (from && kbaseOfNode(from) != source) return nullptr;
    source->lockBrain();
    const bool moved = record->moveToGroup(group, kEnd, from, true);
    source->unlockBrainAndCommit(moved, operation, {record});
    return moved ? record : nullptr;
}

bool KBase2::moveItems(const QList<ManagerItem*>& items, KRecord* group, quint32 index)
{
    if (_readOnly || items.isEmpty()) return false;
    KRecord* target = plainGroupOrRoot(group);
    if (!target) return false;

    // Every item's place first; positions are kept true while rows move.
    struct Place {
        KRecord* record;
        // Null when the item's place names no table; such a record goes through moveIntoGroup.
        kernel::Table* table;
        quint32 position;
    };
    QList<Place> places;
    KBaseServices* services = KBaseServices::shared();
    for (ManagerItem* item : items) {
        const std::optional<KBaseServices::ItemPlace> place = services->placeOfItem(item);
        if (place && place->record)
            places.push_back({place->record, place->parentTable, place->position});
    }
    // Corrects the recorded rows of the items still to come after a row was removed (by -1) or
    // inserted (by +1). With items at rows 2 and 5 of one table, removing row 2 turns the 5 into
    // 4.
    auto shift = [&](kernel::Table* table, quint32 from, int by, qsizetype after) {
        for (qsizetype j = after + 1; j < places.size(); ++j)
            if (places[j].table == table && places[j].position != kEnd &&
                places[j].position >= from)
                places[j].position = quint32(qint64(places[j].position) + by);
    };
    // The row the record stands in; the recorded one when it is true.
    auto positionIn = [](kernel::Table* table, KRecord* record, quint32 recorded) -> qint64 {
        // The recorded row is checked first because the record may stand in the table more than
        // once, and the item means one particular row. The lookup is the fallback, for instance
        // after moves that do not report to shift.
        if (recorded != kEnd && table->rowAtPos(recorded) == record) return recorded;
        return table->positionOfRow(record);
    };

    lockBrain();
    kernel::Table* targetTable = target->childTable();
    bool any = false;
    for (qsizetype i = 0; i < places.size(); ++i) {
        const Place place = places[i];
        KRecord* record = place.record;
        if (!record->isMovableTo(this, target, index) || !mayPlaceInto(record, target)) continue;
        // Where the record lands in the target table.
        const quint32 rows = targetTable->numberOfRows();
        bool movedDown = false;
        bool moved = false;
        if (!place.table) {
            moved = moveIntoGroup(record, target, index, false);
        } else if (target == _trashGroup) {
            // Trashing an item must not take the record out of its other groups, so the branch
            // first decides between the whole record and this one row.
            KRecord* from = dynamic_cast<KRecord*>(place.table->firstParent());
            const qint64 pos = positionIn(place.table, record, place.position);
            // A record listed nowhere else goes whole; it never ends in no group.
            const bool whole = (from && record->moveAllInstancesToTrashFromTable(from)) ||
                               record->parentContainers().size() < 2 || pos == kNotFound;
            if (whole) {
                moved = record->moveToGroup(target, index, nullptr, false);
            } else {
                // Another instance lives on: only this one goes.
                moved = record->removeFromTable(place.table, quint32(pos));
                if (moved) shift(place.table, quint32(pos), -1, i);
            }
        } else if (place.table != targetTable) {
            const qint64 pos = positionIn(place.table, record, place.position);
            // Where the insertion will land: with 4 rows, index 2 stays 2, while index 9 or the
            // end mark becomes 4. Later items of the target table from that row on shift by one.
            const quint32 at = index == kEnd || index >= rows ? rows : index;
            if (targetTable->positionOfRow(record) != kNotFound) {
                // Standing in the group already: it leaves the other table
                // only, and stays there once.
                if (pos != kNotFound && record->removeFromTable(place.table, quint32(pos))) {
                    shift(place.table, quint32(pos), -1, i);
                    record->moved();
                    moved = true;
                }
            } else if (target->insertChild(record, index, false)) {
                // Inserted first and removed from the other table afterwards, so the record is in
                // some group at every moment. If the removal fails, it stands in both and still
                // counts as moved.
                shift(targetTable, at, +1, i);
                record->moved();
                if (pos != kNotFound && record->removeFromTable(place.table, quint32(pos)))
                    shift(place.table, quint32(pos), -1, i);
                moved = true;
            }
        } else {
            // Without a target row there is nothing to do for an item that is in the group
            // already; it stays where it is.
            if (index == kEnd) continue;
            const qint64 pos = positionIn(place.table, record, place.position);
            if (pos == kNotFound) continue;
            if (!record->removeFromTable(place.table, quint32(pos))) continue;
            shift(place.table, quint32(pos), -1, i);
            // Removing a row above the index pulls the rows below up by one, so the next item
            // needs the same index. In a, b, c, d, moving a and b to index 2 gives b, c, a, d and
            // then c, a, b, d; advancing to 3 would put b after d.
            movedDown = quint32(pos) < index;
            // After the removal rows - 1 rows are left, which is also the last place an insertion
            // can take.
            const quint32 at = index >= rows - 1 ? rows - 1 : index;
            if (target->insertChild(record, index, false)) {
                shift(targetTable, at, +1, i);
                record->moved();
                moved = true;
            } else {
                // Put back where it stood rather than lose the row.
                target->insertChild(record, quint32(pos), false);
                // Takes back the shift made for the removal.
                shift(place.table, quint32(pos), +1, i);
            }
        }
        if (!moved) continue;
        any = true;
        if (!movedDown) advance(index);
    }
    // The moves above ran without touching the group, so it is touched once for all of them.
    if (any) target->touch();
    unlockBrainAndFlushAfterDelay();
    return any;
}

// ---------------------------------------------------------------- grouping

KRecord* KBase2::groupItems(const QList<ManagerItem*>& items, KRecord* group)
{
    if (_readOnly || items.isEmpty()) return nullptr;
    KRecord* target = plainGroupOrRoot(group);
    if (!target) return nullptr;
    // The lock is a depth count. moveItems takes and releases its own inside this one, and what is
    // held back is delivered when the outermost lock goes.
    lockBrain();
    KRecord* newGroup = createNewGroupNamed(groupedName(), target);
    if (!newGroup) {
        unlockBrain();
        return nullptr;
    }
    // The items' parents have to be recorded before moveItems changes them. The new group is added
    // to that entry, with the trash group as its parent, only if there is an entry.
    if (pushParentsOfItems(items, QStringLiteral("Group")) && _trashGroup)
        appendParent(_trashGroup, newGroup);
    moveItems(items, newGroup, kEnd);
    unlockBrainAndFlushAfterDelay();
    return newGroup;
}

KRecord* KBase2::groupRecords(const QList<KRecord*>& records, KRecord* group, const QString& title)
{
    if (_readOnly) return nullptr;
    KRecord* target = plainGroupOrRoot(group);
    if (!target) return nullptr;
    lockBrain();
    // The counter in groupedName runs on only when no title is given.
    KRecord* newGroup = createNewGroupNamed(title.isEmpty() ? groupedName() : title, target);
    // The parents are not recorded here; autoGroupItems does that before it calls this.
    if (newGroup) moveRecords(records, newGroup, kEnd);
    if (newGroup)
        unlockBrainAndFlushAfterDelay();
    else
        unlockBrain();
    return newGroup;
}

bool KBase2::ungroupItems(const QList<ManagerItem*>& items)
{
    if (_readOnly || items.isEmpty()) return false;
    KBaseServices* services = KBaseServices::shared();
    QList<KRecord*> groups;
    lockBrain();
    for (ManagerItem* item : items) {
        const std::optional<KBaseServices::ItemPlace> place = services->placeOfItem(item);
        KRecord* record = place ? place->record : nullptr;
        if (!record || !record->isUngroupable() || isSpecialRecord(record)) continue;
        // The children go to the group in which the user sees this item, which for a replicated
        // group need not be its parentContainer.
        KRecord* parent = place->parentRecord ? place->parentRecord : record->parentContainer();
        if (!parent) continue;
        QList<KRecord*> children;
        if (const std::optional<kernel::NodeArray> joined = record->joinedTableChildren())
            for (kernel::Node* node : *joined)
                if (auto* child = dynamic_cast<KRecord*>(node)) children << child;
        bool withGroup = false;
        bool pushed = pushParentsOfRecords(children, QStringLiteral("Ungroup"));
        // When no parents could be recorded for the children, the group's own are recorded
        // instead; withGroup then keeps it from being added a second time below.
        if (!pushed) pushed = withGroup = pushParentsOfRecord(record, QStringLiteral("Ungroup"));
        QList<KRecord*> moved;
        if (record->moveChildrenToGroup(parent, &moved)) {
            // Has to come before the move to the trash, which changes the group's parents.
            if (pushed && !withGroup) appendParentsOfRecord(record);
            if (_trashGroup) record->moveToTrashGroup(_trashGroup);
            groups << record;
        } else if (pushed) {
            // The children were not moved, so the entry just made for them is dropped again.
            pop();
        }
    }
    // Without any ungrouped record this only releases the lock.
    unlockBrainAndCommitRecords(groups, KOperationMove);
    return true;
}

bool KBase2::autoClassifyItems(const QList<ManagerItem*>& items)
{
    if (_readOnly) return false;
    KBaseServices* services = KBaseServices::shared();
    const QList<KRecord*> records = services->recordsOfItems(items);
    Progress progress("Classifying", int(records.size()), true);
    lockBrain();
    // One entry for the whole selection, made before the first record moves. Stopping the progress
    // leaves the records classified so far in their new groups.
    pushParentsOfRecords(records, QStringLiteral("Auto Classify"));
    for (KRecord* record : records) {
        if (!progress.step(record)) break;
        if (!record) continue;
        const QList<KRecord*> groups = autoClassifyRecord(record);
        if (groups.isEmpty())
            services->addRecordToLog(record, QStringLiteral("Classify Failed"));
        else
            moveRecord(record, groups, true);
    }
    services->reloadAfterOperation(*this, KOperationClassify, records, kReloadDelay);
    unlockBrainAndFlushAfterDelay();
    return true;
}

bool KBase2::autoGroupItems(const QList<ManagerItem*>& items, KRecord* group)
{
    if (_readOnly) return false;
    KBaseServices* services = KBaseServices::shared();
    Progress progress("Grouping", -1, true);
    lockBrain();
    const QList<KRecord*> records = services->recordsOfItems(items);
    QList<QList<KRecord*>> clusters;
    // Both passes add to the same clusters, and the second runs only if the first succeeded. If
    // either returns false, nothing is grouped, not even the clusters found by then.
    const bool grouped = autoGroupRecords(records, &clusters, true, progress.handler) &&
                         autoGroupRecords(records, &clusters, false, progress.handler);
    if (grouped) {
        QList<KRecord*> touched;
        bool pushed = false;
        for (const QList<KRecord*>& cluster : clusters) {
            if (cluster.isEmpty()) continue;
            // The first cluster opens the entry and the later ones are appended, so the whole
            // command makes one entry. It has to happen before groupRecords moves the cluster.
            if (!pushed)
                pushed = pushParentsOfRecords(cluster, QStringLiteral("Auto Group"));
            else
                appendParentsOfRecords(cluster);
            KRecord* newGroup = groupRecords(cluster, group, nameForAutoGroupedRecords(cluster));
            // Each new group joins the same entry, as in groupItems.
            if (newGroup && pushed && _trashGroup) appendParent(_trashGroup, newGroup);
            touched << cluster;
        }
        services->reloadAfterOperation(*this, KOperationGroup, touched, kReloadDelay);
    }
    unlockBrainAndFlushAfterDelay();
    return true;
}
