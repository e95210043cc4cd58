// ZRRecord(Synchronize) and ZRRecord(OneWaySynchronize): what the
// synchronisation between databases asks of a record proxy.
#include "Zaro/scripting/proxies/ZRRecord.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/database/KBaseServices.h"
#include "Zaro/exchange/legacy/SynchronizationClasses.h"
#include "Zaro/record/KRecord.h"
#include "platform/Dates.h"

#include <QtCore/QSet>

namespace {

// Applies storage, group membership and a file to the record behind a proxy, and lists that
// record's descendants by UUID or by date. The writing methods take their base from
// writableKBase(), bracket the changes with lockBrain and unlockBrainAndFlushAfterDelay, and move
// the record when its present groups differ from the wanted ones. The reading methods for children
// share one walk over the descendants, which drops obsolete containers and repeats. Proxies that
// are null or have no valid container are left out before groups are compared.
QList<KRecord*> groupsOf(const ZRRecordList& proxies)
{
    QList<KRecord*> groups;
    for (const ZRRecordPtr& proxy : proxies)
        if (KRecord* group = proxy ? proxy->validContainer() : nullptr) groups << group;
    return groups;
}

// Takes copies, so sorting leaves the callers' lists in their order. Order does not matter but
// repeats do: {A, B} equals {B, A}, while {A, A, B} differs from {A, B}.
bool sameGroups(QList<KRecord*> a, QList<KRecord*> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    return a == b;
}

// The descendants, each once.
QList<KRecord*> descendants(KRecord* record)
{
    QList<KRecord*> found;
    const std::optional<kernel::NodeArray> deep = record ? record->deepChildren() : std::nullopt;
    if (!deep) return found;
    QSet<KRecord*> seen;
    for (qsizetype i = 0; i < deep->count(); ++i) {
        auto* child = dynamic_cast<KRecord*>(deep->objectAtIndex(i));
        // The cast gives null for nodes that are not records. A record met again further down is
        // skipped; the set makes that test quick while the list keeps the order of first sight.
        if (child && !child->isObsoleteContainer() && !seen.contains(child)) {
            seen.insert(child);
            found << child;
        }
    }
    return found;
}

} // namespace

QVariantMap ZRRecord::storage() const
{
    KRecord* record = krecord();
    return record ? record->storage() : QVariantMap();
}

std::optional<QStringList> ZRRecord::parentUUIDs() const
{
    KRecord* record = krecord();
    return record ? record->parentUUIDs() : std::nullopt;
}

// Works in a fixed order: storage, groups, file. Empty storage, no valid group or an empty path
// skips its own step. False means that there was no record or no writable base; the results of the
// single steps do not change the answer.
bool ZRRecord::setFile(const QString& path, const QVariantMap& storage,
                       const ZRRecordList& parents) const
{
    KRecord* record = krecord();
    KBase2* base = writableKBase();
    if (!record || !base) return false;
    KBaseServices* services = KBaseServices::shared();
    // The lock covers all three steps. No return lies between here and the unlock, and an early
    // exit added in between would have to unlock first.
    base->lockBrain();
    if (!storage.isEmpty()) {
        if (record->applyStorage(storage, true))
            services->reloadAfterOperation(*base, 17, {record}, 0.0);
        // A key missing from the storage reads as an empty string, so a partial map passes empty
        // texts to these setters instead of skipping them.
        base->setTitle(storage.value(QStringLiteral("title")).toString(), record, false);
        base->setStringURL(storage.value(QStringLiteral("URL")).toString(), record, true);
        base->setComment(storage.value(QStringLiteral("comment")).toString(), record);
    }
    const QList<KRecord*> groups = groupsOf(parents);
    // A record already in these groups is not moved, so synchronising twice with the same parents
    // causes no second move or reload.
    if (!groups.isEmpty() && !sameGroups(record->parentContainers(), groups)) {
        base->moveRecord(record, groups, false);
        services->reloadAfterOperation(*base, 3, {record}, 0.0);
    }
    if (!path.isEmpty()) base->synchronizeFile(path, record);
    base->unlockBrainAndFlushAfterDelay();
    return true;
}

bool ZRRecord::setStorage(const QVariantMap& storage, const ZRRecordList& parents) const
{
    return setFile(QString(), storage, parents);
}

// False covers a record already in the wanted groups as well as a missing record, base or group,
// so it does not by itself mean failure.
bool ZRRecord::moveToParents(const ZRRecordList& parents) const
{
    KRecord* record = krecord();
    KBase2* base = writableKBase();
    const QList<KRecord*> groups = groupsOf(parents);
    if (!record || !base || groups.isEmpty() || sameGroups(record->parentContainers(), groups))
        return false;
    base->lockBrain();
    const bool moved = base->moveRecord(record, groups, false);
    base->unlockBrainAndFlushAfterDelay();
    if (moved) KBaseServices::shared()->reloadAfterOperation(*base, 3, {record}, 0.0);
    return moved;
}

QStringList ZRRecord::childrenUUIDs() const
{
    QStringList uuids;
    for (KRecord* child : descendants(krecord()))
        if (!child->UUID().isEmpty()) uuids << child->UUID();
    return uuids;
}

// Converts the date once to the seconds the handlers take, then keeps the descendants the handler
// accepts. An invalid date or a null handler gives an empty list, not all children.
ZRRecordList ZRRecord::childrenSinceDate(const QDateTime& date,
                                         bool (*handler)(KRecord*, double)) const
{
    if (!date.isValid() || !handler) return {};
    const double d = platform::referenceSecondsFromDate(date);
    QList<KRecord*> matching;
    for (KRecord* child : descendants(krecord()))
        if (handler(child, d)) matching << child;
    return recordsFromKRecords(matching, false);
}

ZRRecordList ZRRecord::childrenAddedSince(const QDateTime& date) const
{
    return childrenSinceDate(date, synchronization::addedSince);
}

ZRRecordList ZRRecord::childrenModifiedSince(const QDateTime& date) const
{
    return childrenSinceDate(date, synchronization::modifiedSince);
}

ZRRecordList ZRRecord::childrenChangedSince(const QDateTime& date) const
{
    return childrenSinceDate(date, synchronization::changedSince);
}
