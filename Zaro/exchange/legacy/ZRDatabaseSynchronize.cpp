// ZRDatabase(Synchronize): what the synchronisation between databases asks
// of a database proxy.
#include "Zaro/scripting/proxies/ZRDatabase.h"

#include "Zaro/gui/KBase2GUI.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/legacy/SynchronizationClasses.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "frameworks/kernel/Net.h"
#include "frameworks/kernel/Node.h"
#include "platform/Dates.h"
#include "platform/Log.h"

#include <QtCore/QFileInfo>

namespace synchronization {

// The bound is inclusive here and strict in the other two tests, which keeps the classes disjoint.
// With d = 100, a record added at 100 or 120 is in this class alone, whatever its other dates say.
bool addedSince(KRecord* record, double d)
{
    return record->addition() >= d;
}

// For d = 100, a document added at 50 and modified at 130 belongs here. Groups never do, as
// isContent() is required.
bool modifiedSince(KRecord* record, double d)
{
    return record->isContent() && record->modification() >= d && record->addition() < d;
}

// For d = 100, a document added at 50, modified at 60 and changed at 130 belongs here. Had it been
// modified at 110, modifiedSince() would claim it. For a group the modification date is not looked
// at.
bool changedSince(KRecord* record, double d)
{
    return record->changing() >= d && record->addition() < d &&
           (!record->isContent() || record->modification() < d);
}

bool isOwnGroup(KBase2& kbase, KRecord* record)
{
    return record == kbase.rootGroup() || record == kbase.trashGroup() ||
           record == kbase.tagsGroup();
}

// True shields a record from removal in the synchronisation. A null record also gives true, so it
// can never be put up for deletion.
bool isKeptByDestination(KBase2& kbase, KRecord* record)
{
    if (!record || isOwnGroup(kbase, record)) return true;
    if (record->isSmartGroup() || (record->isGroup() && record->isSharedGroup())) return true;
    if (record == kbase.incomingGroup() && record != kbase.rootGroup()) return true;
    KRecord* tags = kbase.tagsGroup();
    // Only groups below the tags group are shielded by this test; a document found there can still
    // be removed when the source lacks it.
    if (tags && record->isGroup() && record->isDescendantOf({tags})) return true;
    KRecord* trash = kbase.trashGroup();
    return trash && record->isDescendantOf({trash});
}

QList<KRecord*> userRecords(KBase2& kbase)
{
    QList<KRecord*> records;
    kernel::Net* net = kbase.databaseNet();
    if (!net) return records;
    // The walk starts at the first row and ends when the nodes run out or one belongs to another
    // net, so rows of other nets are never taken for records.
    for (kernel::Node* node = net->firstNeuronOfType(kernel::RowType); node && node->net() == net;
         node = node->nextNeuron()) {
        // The cast drops nodes that are no KRecord; obsolete containers are left out as well.
        auto* record = dynamic_cast<KRecord*>(node);
        if (record && !record->isObsoleteContainer() && !isOwnGroup(kbase, record))
            records << record;
    }
    return records;
}

} // namespace synchronization

namespace {

// Null proxies and those without a valid container are dropped. The result can be shorter than the
// input or empty, which the callers test for.
QList<KRecord*> liveRecords(const ZRRecordList& proxies)
{
    QList<KRecord*> records;
    for (const ZRRecordPtr& proxy : proxies)
        if (KRecord* record = proxy ? proxy->validContainer() : nullptr) records << record;
    return records;
}

} // namespace

// No value means the database is closed or invalid, an empty set that no record has a UUID. The
// synchronisation deletes nothing in either case.
std::optional<QSet<QString>> ZRDatabase::UUIDs() const
{
    KBase2* base = kbase();
    if (!base || !base->isValid()) return std::nullopt;
    QSet<QString> uuids;
    for (KRecord* record : synchronization::userRecords(*base)) {
        const QString uuid = record->UUID();
        if (!uuid.isEmpty()) uuids.insert(uuid);
    }
    return uuids;
}

// Keeps the order of the given UUIDs and silently skips empty, unknown and obsolete ones, so
// results cannot be paired with the input by index.
ZRRecordList ZRDatabase::recordsForUUIDs(const QStringList& UUIDs) const
{
    KBase2* base = kbase();
    ZRRecordList found;
    if (!base) return found;
    for (const QString& uuid : UUIDs)
        if (KRecord* record = uuid.isEmpty() ? nullptr : base->recordWithUUID(uuid))
            if (!record->isObsoleteContainer()) found << ZRRecord::recordWithKRecord(record);
    return found;
}

// Shared body of the three queries below. The date is converted once, and each user record is then
// tested by the handler, a plain function pointer that can carry no state of its own.
ZRRecordList ZRDatabase::recordsSinceDate(const QDateTime& date,
                                          bool (*handler)(KRecord*, double)) const
{
    KBase2* base = kbase();
    if (!base || !date.isValid() || !handler) return {};
    const double d = platform::referenceSecondsFromDate(date);
    QList<KRecord*> matching;
    for (KRecord* record : synchronization::userRecords(*base))
        if (handler(record, d)) matching << record;
    return recordsFromKRecords(matching, false);
}

ZRRecordList ZRDatabase::recordsAddedSince(const QDateTime& date) const
{
    return recordsSinceDate(date, synchronization::addedSince);
}

ZRRecordList ZRDatabase::recordsModifiedSince(const QDateTime& date) const
{
    return recordsSinceDate(date, synchronization::modifiedSince);
}

ZRRecordList ZRDatabase::recordsChangedSince(const QDateTime& date) const
{
    return recordsSinceDate(date, synchronization::changedSince);
}

std::optional<QStringList> ZRDatabase::UUIDsOfRecordsDeletedSince(const QDateTime&) const
{
    return std::nullopt;
}

// Must be paired with endSynchronization(). The browsers are saved before the GUI is locked, and
// the database lock is taken last.
void ZRDatabase::beginSynchronization() const
{
    KBase2* base = kbase();
    if (!base) return;
    KBase2GUI::shared().saveBrowsers(*base);
    KBase2GUI::shared().lockGUI(*base);
    base->lockBrain();
}

void ZRDatabase::endSynchronization() const
{
    KBase2* base = kbase();
    if (!base) return;
    // Releases in reverse order: the database is unlocked and flushed first, then the GUI, and the
    // windows are invalidated once both are free.
    if (base->locked()) base->unlockBrainAndFlush();
    KBase2GUI::shared().unlockGUI(*base);
    KBaseServices::shared()->invalidateWindows(*base);
}

// Everything is checked before the lock is taken. Null means nothing was added, and the caller
// counts it as a failure.
ZRRecordPtr ZRDatabase::addFile(const QString& path, const ZRRecordList& parents,
                                const QVariantMap& storage) const
{
    KBase2* base = writableKBase();
    const QList<KRecord*> groups = liveRecords(parents);
    if (storage.isEmpty() || !base || groups.isEmpty() || path.isEmpty() ||
        !QFileInfo::exists(path))
        return nullptr;
    base->lockBrain();
    // A storage map without "index" gives false, since a missing value converts to false.
    KRecord* record = KBase2Import(*base).openFileWithStorage(
        path, storage, storage.value(QStringLiteral("index")).toBool());
    if (!record) {
        // The failure path has to release the lock itself, as no guard object does it on return.
        base->unlockBrain();
        platform::log(QStringLiteral("%1 could not be added to %2.").arg(path, base->path()));
        return nullptr;
    }
    // The import chooses its own place for the record, so it is moved only when that differs. The
    // lists are compared in order: the same groups in another sequence also cause a move.
    if (record->parentContainers() != groups) base->moveRecord(record, groups, false);
    base->unlockBrainAndFlushAfterDelay();
    KBaseServices::shared()->reloadAfterOperation(*base, 2, {record}, 0.0);
    return ZRRecord::recordWithKRecord(record);
}

// Takes the same path as addFile(), but an empty parent list is allowed: the group then stays
// where the import created it.
ZRRecordPtr ZRDatabase::addNodeToParents(const ZRRecordList& parents,
                                         const QVariantMap& storage) const
{
    KBase2* base = writableKBase();
    if (storage.isEmpty() || !base) return nullptr;
    const QList<KRecord*> groups = liveRecords(parents);
    base->lockBrain();
    KRecord* group = KBase2Import(*base).createGroupWithStorage(
        storage, storage.value(QStringLiteral("index")).toBool());
    if (!group) {
        base->unlockBrain();
        platform::log(QStringLiteral("The group \"%1\" could not be added to %2.")
                          .arg(storage.value(QStringLiteral("title")).toString(), base->path()));
        return nullptr;
    }
    if (!groups.isEmpty() && group->parentContainers() != groups)
        base->moveRecord(group, groups, false);
    base->unlockBrainAndFlushAfterDelay();
    KBaseServices::shared()->reloadAfterOperation(*base, 2, {group}, 0.0);
    return ZRRecord::recordWithKRecord(group);
}
