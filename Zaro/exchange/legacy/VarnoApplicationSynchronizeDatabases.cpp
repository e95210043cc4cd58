// VarnoApplication(SynchronizeDatabases): the one-way mirror of a source
// database into a destination by UUID, for scripts and plug-ins.
#include "Zaro/scripting/proxies/VarnoApplication.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/exchange/legacy/SynchronizationClasses.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Localization.h"
#include "platform/Log.h"

namespace {

QString localized(const char* text)
{
    return platform::localizedString("Localizable", QString::fromUtf8(text));
}

// The record of that UUID in the database; null when there is none.
ZRRecordPtr recordInDatabase(VarnoApplication& application, const QString& uuid,
                             const ZRDatabasePtr& database)
{
    // A null result steers the passes below: the add passes read it as "not there yet" and create
    // the record, the modified and changed passes skip it. An empty UUID matches nothing.
    if (uuid.isEmpty()) return nullptr;
    ZRRecordPtr found =
        application.getRecordWithUUIDCmdInDatabase(QVariant(uuid), zrscript::value(database));
    // A proxy whose krecord() is null counts as not found, so callers may use krecord() of the
    // result without a test of their own.
    return found && found->krecord() ? found : nullptr;
}

} // namespace

// The dates sit in a function-local static, keyed by the source's UUID. They last as long as the
// process, and the reference lets the caller insert into the same table it reads.
QHash<QString, QDateTime>& VarnoApplication::lastSynchronizationDates()
{
    static QHash<QString, QDateTime> dates;
    return dates;
}

// Picks the starting date and leaves the work to the overload with a date. The stored date moves
// forward only after a run without failures, so a failed run is repeated over the same span by the
// next call.
bool VarnoApplication::synchronizeFromDatabase(const ZRDatabasePtr& source,
                                               const ZRDatabasePtr& destination)
{
    if (!source || !destination) return false;
    const QString key = source->UUID();
    QDateTime since = lastSynchronizationDates().value(key);
    // value() gives an invalid QDateTime for a source not in the table yet; the first run then
    // starts from the time the source was opened.
    if (!since.isValid()) since = source->dateOpened();
    if (!synchronizeFromDatabase(source, destination, since)) return false;
    // A source without a UUID is not remembered, since all such sources would share the empty key;
    // each call for it starts from dateOpened() again.
    if (!key.isEmpty()) lastSynchronizationDates().insert(key, QDateTime::currentDateTimeUtc());
    return true;
}

// Works in a fixed order: new groups, new documents, modified documents, changed records, then
// removals. A record that fails is counted and logged and the rest still goes on, so false can
// mean that nearly everything was carried over.
bool VarnoApplication::synchronizeFromDatabase(const ZRDatabasePtr& source,
                                               const ZRDatabasePtr& destination,
                                               const QDateTime& since)
{
    // Equal dbIDs mean both proxies stand for one database, which has nothing to mirror into
    // itself.
    if (!source || !destination || !since.isValid() || source->dbID() == destination->dbID())
        return false;
    KBase2* from = source->kbase();
    KBase2* to = destination->kbase();
    if (!from || !to) return false;

    // The parents in the destination: the records of the parents' UUIDs,
    // the source's root, trash and tags groups standing for the
    // destination's (each database has its own).
    const auto parentsInDestination = [&](const ZRRecordPtr& record) {
        ZRRecordList parents;
        KRecord* live = record->krecord();
        KBase2* base = destination->kbase();
        if (!live || !base) return parents;
        for (KRecord* parent : live->parentContainers()) {
            // Maps by role before any UUID lookup: a record lying in the source's root gets the
            // destination's root as parent, although the two groups are different records.
            KRecord* own = parent == from->rootGroup()    ? base->rootGroup()
                           : parent == from->trashGroup() ? base->trashGroup()
                           : parent == from->tagsGroup()  ? base->tagsGroup()
                                                          : nullptr;
            if (own) {
                parents << ZRRecord::recordWithKRecord(own);
            } else if (synchronization::isOwnGroup(*from, parent)) {
                continue; // the destination lacks that group
            } else if (ZRRecordPtr mirror = recordInDatabase(*this, parent->UUID(), destination)) {
                // A parent without a counterpart is left out. A record in groups A and B, of which
                // only A exists in the destination, is placed in A alone; with neither there the
                // list comes back empty.
                parents << mirror;
            }
        }
        return parents;
    };
    int failures = 0;
    const auto failed = [&](const ZRRecordPtr& record, const char* what) {
        ++failures;
        platform::log(QStringLiteral("Synchronising %1 into %2: \"%3\" could not be %4.")
                          .arg(from->path(), to->path(), record->name(), QLatin1String(what)));
    };

    // Takes the lock that endSynchronization() at the bottom gives back. There is no return
    // between the two calls, and one added here would leave the destination and its windows
    // locked.
    destination->beginSynchronization();
    const ZRRecordList added = source->recordsAddedSince(since);
    // Groups first, in the source's order, so that later records find them.
    for (const ZRRecordPtr& record : added) {
        KRecord* live = record->krecord();
        // The UUID test keeps a repeated run from adding a group a second time, for instance when
        // an earlier run failed later on and its date was not advanced.
        if (!live || !live->isNode() || recordInDatabase(*this, live->UUID(), destination))
            continue;
        if (!destination->addNodeToParents(parentsInDestination(record), record->storage()))
            failed(record, "added");
    }
    for (const ZRRecordPtr& record : added) {
        KRecord* live = record->krecord();
        if (!live || !live->isContent() || recordInDatabase(*this, live->UUID(), destination))
            continue;
        // Unlike addNodeToParents(), addFile() refuses an empty parent list and a path that does
        // not exist. A new document whose parents all lack a counterpart therefore counts as a
        // failure.
        if (!destination->addFile(live->existingPath(), parentsInDestination(record),
                                  record->storage()))
            failed(record, "added");
    }
    for (const ZRRecordPtr& record : source->recordsModifiedSince(since)) {
        KRecord* live = record->krecord();
        ZRRecordPtr mirror = live ? recordInDatabase(*this, live->UUID(), destination) : nullptr;
        // Replaces file, storage and parents together. A record with no mirror in the destination
        // is passed over without counting as a failure.
        if (mirror &&
            !mirror->setFile(live->existingPath(), record->storage(), parentsInDestination(record)))
            failed(record, "updated");
    }
    for (const ZRRecordPtr& record : source->recordsChangedSince(since)) {
        KRecord* live = record->krecord();
        ZRRecordPtr mirror = live ? recordInDatabase(*this, live->UUID(), destination) : nullptr;
        // Only storage and parents are written here; the file needs no copy, because a document
        // modified since the date belongs to the previous pass.
        if (mirror && !mirror->setStorage(record->storage(), parentsInDestination(record)))
            failed(record, "updated");
    }

    // A source that cannot list its records (closed meanwhile, or empty)
    // would have every destination record deleted: nothing goes then.
    const std::optional<QSet<QString>> kept = source->UUIDs();
    if (!kept || kept->isEmpty()) {
        ++failures;
        platform::log(QStringLiteral("Synchronising %1 into %2: the source lists no records, so "
                                     "none of the destination's was deleted.")
                          .arg(from->path(), to->path()));
    } else if (KBase2* base = destination->kbase()) {
        // What the source lacks goes into the destination's trash, never
        // the destination's own groups, and many only when the user agrees.
        QList<KRecord*> gone;
        // Counts only the records that could be removed at all: with 200 user records, 50 of them
        // kept by the destination, the total is 150. Both the limit and the question below measure
        // against this number.
        qsizetype total = 0;
        for (KRecord* record : synchronization::userRecords(*base)) {
            if (synchronization::isKeptByDestination(*base, record)) continue;
            ++total;
            // A record without a UUID cannot be compared with the source, so it stays, though it
            // is still part of the total.
            if (!record->UUID().isEmpty() && !kept->contains(record->UUID())) gone << record;
        }
        // A record below one that goes goes with it.
        QList<KRecord*> tops;
        // If group G and the two records in it are all missing from the source, gone holds three
        // and tops only G. The move takes tops, while the user is told of all three.
        for (KRecord* record : gone)
            if (!record->isDescendantOf(gone)) tops << record;
        // The tests run from cheap to costly, and the question comes last: nothing to move or a
        // removal within the limit goes ahead without it. The two names are filled in by one arg()
        // call, so a "%4" inside a database name is not replaced.
        const bool agreed =
            tops.isEmpty() || KBase2::mayRemoveWithoutAsking(gone.size(), total) ||
            KBase2::askToRemoveRecords(
                localized("Synchronize"),
                localized("%1 of the %2 records of \"%3\" are no longer in \"%4\". Move them "
                          "to the trash of \"%3\"?")
                    .arg(gone.size())
                    .arg(total)
                    .arg(base->displayName(), from->displayName()));
        // A refusal counts as a failure, so the overload without a date keeps its old date and the
        // next call raises the question again.
        if (!agreed) {
            ++failures;
            platform::log(QStringLiteral("Synchronising %1 into %2: the %3 records the source "
                                         "lacks were kept, as the user asked (or nobody could "
                                         "be asked).")
                              .arg(from->path(), to->path())
                              .arg(gone.size()));
        } else if (!tops.isEmpty() && !base->moveRecordsToTrash(tops)) {
            ++failures;
            platform::log(QStringLiteral("Synchronising %1 into %2: the records the source "
                                         "lacks could not be moved to the trash.")
                              .arg(from->path(), to->path()));
        }
    }
    destination->endSynchronization();
    return failures == 0;
}
