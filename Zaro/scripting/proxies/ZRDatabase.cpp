/*
 * Turns a stored database ID into the live KBase2 at the start of an access and falls back to a
 * fixed closed value when that lookup gives null, so a proxy may outlive its database. Records
 * leave as ZRRecord proxies, never as raw KRecord pointers, except through getKBase, which hands
 * both raw pointers to creating commands. The class operations work on the list of open databases,
 * and the stream operators carry just the ID. Setters resolve the database first and refresh the
 * properties panel last.
 */
#include "Zaro/scripting/proxies/ZRDatabase.h"

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "platform/Dates.h"
#include "platform/Log.h"

namespace {

// Entries that are not a KRecord are dropped, so the result can be shorter than the node array; a
// missing array gives an empty list.
QList<KRecord*> recordsOf(const std::optional<kernel::NodeArray>& nodes)
{
    QList<KRecord*> records;
    if (!nodes) return records;
    for (kernel::Node* node : *nodes)
        if (auto* record = dynamic_cast<KRecord*>(node)) records << record;
    return records;
}

} // namespace

ZRDatabase::ZRDatabase(quint32 dbID) : _dbID(dbID) {}

ZRDatabase::~ZRDatabase() = default;

ZRDatabasePtr ZRDatabase::databaseWithID(quint32 dbID)
{
    // The ID is not checked against the open databases, and each call makes a new object. Two
    // proxies for one database therefore differ as pointers; compare their dbID() instead.
    return std::make_shared<ZRDatabase>(dbID);
}

ZRDatabasePtr ZRDatabase::databaseWithKBase(KBase2* kbase)
{
    return kbase ? databaseWithID(kbase->kbaseID()) : nullptr;
}

ZRDatabasePtr ZRDatabase::copy() const
{
    return databaseWithID(_dbID);
}

QString ZRDatabase::description() const
{
    return QStringLiteral("Database %1 (%2)").arg(_dbID).arg(name());
}

KBase2* ZRDatabase::kbase() const
{
    // ID 0, the constructor's default, means no database and is answered without a lookup.
    return _dbID ? KBase2::kbaseWithID(_dbID) : nullptr;
}

KBase2* ZRDatabase::writableKBase() const
{
    KBase2* base = kbase();
    // Null covers both a closed and a read-only database, so a caller that must tell them apart
    // needs kbase() as well.
    return base && !base->readOnly() ? base : nullptr;
}

QString ZRDatabase::name() const
{
    KBase2* base = kbase();
    const QString value = base ? base->displayName() : QString();
    // A null string is replaced by an empty one, so callers get a non-null string for closed and
    // unnamed databases alike.
    return value.isNull() ? QStringLiteral("") : value;
}

QString ZRDatabase::path() const
{
    KBase2* base = kbase();
    const QString value = base ? base->resolvedPath() : QString();
    return value.isNull() ? QStringLiteral("") : value;
}

QString ZRDatabase::comment() const
{
    KBase2* base = kbase();
    const QString value = base ? base->comments() : QString();
    return value.isNull() ? QStringLiteral("") : value;
}

QString ZRDatabase::UUID() const
{
    KBase2* base = kbase();
    // Unlike name, path and comment, a missing UUID stays a null string. It is the UUID of the
    // root group, so a database without one has none.
    return base && base->rootGroup() ? base->rootGroup()->UUID() : QString();
}

QDateTime ZRDatabase::dateOpened() const
{
    KBase2* base = kbase();
    // A stored 0.0 means no opening date; without this test it would be converted like a real one.
    return base && base->dateOpened() != 0.0 ? platform::dateFromReferenceSeconds(base->dateOpened())
                                             : QDateTime();
}

bool ZRDatabase::isReadOnly() const
{
    KBase2* base = kbase();
    // A closed database counts as read-only, so a script that checks this first will not try to
    // write. The shared and locked states answer false instead.
    return !base || base->readOnly();
}

bool ZRDatabase::isShared() const
{
    KBase2* base = kbase();
    return base && base->isShared();
}

bool ZRDatabase::isLocked() const
{
    KBase2* base = kbase();
    return base && base->locked();
}

QVariant ZRDatabase::tagStrings() const
{
    KBase2* base = kbase();
    if (!base) return {};
    std::optional<QStringList> strings = base->tagStrings();
    // Keeps two cases apart: an invalid QVariant when there are no tag strings to give, a list,
    // possibly empty, when there are.
    return strings ? QVariant(*strings) : QVariant();
}

ZRRecordPtr ZRDatabase::root() const
{
    KBase2* base = kbase();
    return base ? ZRRecord::recordWithKRecord(base->rootGroup()) : nullptr;
}

ZRRecordPtr ZRDatabase::incomingGroup() const
{
    KBase2* base = kbase();
    return base ? ZRRecord::recordWithKRecord(base->incomingGroup()) : nullptr;
}

ZRRecordPtr ZRDatabase::trashGroup() const
{
    KBase2* base = kbase();
    return base ? ZRRecord::recordWithKRecord(base->trashGroup()) : nullptr;
}

ZRRecordPtr ZRDatabase::tagsGroup() const
{
    KBase2* base = kbase();
    return base ? ZRRecord::recordWithKRecord(base->tagsGroup()) : nullptr;
}

ZRRecordPtr ZRDatabase::currentGroup() const
{
    KBase2* base = kbase();
    if (!base) return nullptr;
    KRecord* group = ScriptingServices::shared().currentGroup(base);
    // The incoming group stands in when the services know no current group for this database.
    return ZRRecord::recordWithKRecord(group ? group : base->incomingGroup());
}

ZRRecordList ZRDatabase::tags() const
{
    KBase2* base = kbase();
    return base ? recordsFromKRecords(recordsOf(base->tags()), false) : ZRRecordList();
}

ZRRecordList ZRDatabase::parents() const
{
    KBase2* base = kbase();
    return base ? recordsFromKRecords(recordsOf(base->nodes()), false) : ZRRecordList();
}

ZRRecordList ZRDatabase::contents() const
{
    KBase2* base = kbase();
    return base ? recordsFromKRecords(recordsOf(base->contents()), false) : ZRRecordList();
}

ZRRecordList ZRDatabase::records() const
{
    KBase2* base = kbase();
    return base ? recordsFromKRecords(base->rootRecords(), false) : ZRRecordList();
}

ZRRecordPtr ZRDatabase::valueInTagsWithUniqueID(int ID) const
{
    KBase2* base = kbase();
    // Scripts pass a signed int, and the cast brings back IDs above 2147483647 that arrive as
    // negative numbers: -1 is looked up as 4294967295.
    return base ? ZRRecord::recordWithKRecord(base->tagWithID(quint32(ID))) : nullptr;
}

ZRRecordPtr ZRDatabase::valueInParentsWithUniqueID(int ID) const
{
    KBase2* base = kbase();
    return base ? ZRRecord::recordWithKRecord(base->nodeWithID(quint32(ID))) : nullptr;
}

ZRRecordPtr ZRDatabase::valueInContentsWithUniqueID(int ID) const
{
    KBase2* base = kbase();
    return base ? ZRRecord::recordWithKRecord(base->contentWithID(quint32(ID))) : nullptr;
}

void ZRDatabase::lock() const
{
    if (KBase2* base = kbase()) base->lockBrain();
}

void ZRDatabase::unlock() const
{
    KBase2* base = kbase();
    // Never below zero: an unbalanced unlock of a script leaves the lock alone.
    if (base && base->locked()) base->unlockBrainAndFlush();
}

bool ZRDatabase::isProtectedSettingsKey(const QString& key)
{
    // Both propertyForKey and setProperty ask this before they touch the settings, so a key added
    // here is closed for reading and writing at once.
    return key == QLatin1String("DatabaseUser") || key == QLatin1String("DatabasePassword") ||
           key == QLatin1String("openedByHost");
}

QVariant ZRDatabase::propertyForKey(const QVariant& key) const
{
    // A null key is ignored silently, while a non-string or protected key is logged. Both tests
    // run before the database is resolved, so a bad key is logged even when the database is
    // closed.
    if (zrscript::isNull(key)) return {};
    if (!zrscript::isString(key) || isProtectedSettingsKey(key.toString())) {
        zrscript::logInvalidArgument(key, "propertyForKey:");
        return {};
    }
    KBase2* base = kbase();
    return base ? base->settings().value(key.toString()) : QVariant();
}

void ZRDatabase::setProperty(const QVariant& value, const QVariant& key) const
{
    if (zrscript::isNull(key)) return;
    if (!zrscript::isString(key) || isProtectedSettingsKey(key.toString())) {
        zrscript::logInvalidArgument(key, "setProperty:forKey:");
        return;
    }
    KBase2* base = kbase();
    if (!base) return;
    // setValue:forKey: with nil removes the entry.
    if (zrscript::isNull(value))
        base->settings().remove(key.toString());
    else
        base->settings().insert(key.toString(), value);
}

void ZRDatabase::setName(const QVariant& value) const
{
    KBase2* base = kbase();
    // The order matters for the log: with a closed database a value of the wrong type is dropped
    // without a message, since the type is only tested afterwards.
    if (!base || zrscript::isNull(value)) return;
    if (!zrscript::isString(value)) return zrscript::logInvalidArgument(value, "setName:");
    base->setName(value.toString());
    // Comes after the change so that the panel picks up the new name.
    ScriptingServices::shared().refreshPropertiesPanel(*base);
}

void ZRDatabase::setComment(const QVariant& value) const
{
    KBase2* base = kbase();
    if (!base || zrscript::isNull(value)) return;
    if (!zrscript::isString(value)) return zrscript::logInvalidArgument(value, "setComment:");
    base->setComments(value.toString());
    ScriptingServices::shared().refreshPropertiesPanel(*base);
}

// --- Class operations ------------------------------------------------------------------

ZRDatabaseList ZRDatabase::databases()
{
    ZRDatabaseList list;
    // KBases() can be null, which counts as no open databases.
    if (const QList<KBase2*>* kbases = KBase2::KBases())
        for (KBase2* base : *kbases)
            list << databaseWithKBase(base);
    return list;
}

ZRDatabaseList ZRDatabase::sharedDatabases()
{
    ZRDatabaseList list;
    // Positions in this list are not those of getDatabaseAtIndex: with A unshared and B shared, B
    // is at 0 here but at 1 there.
    if (const QList<KBase2*>* kbases = KBase2::KBases())
        for (KBase2* base : *kbases)
            if (base->isShared()) list << databaseWithKBase(base);
    return list;
}

ZRDatabasePtr ZRDatabase::currentDatabase()
{
    return databaseWithKBase(KBase2::currentKBase());
}

ZRDatabasePtr ZRDatabase::getDatabaseAtIndex(quint32 index)
{
    const QList<KBase2*>* kbases = KBase2::KBases();
    // The index is unsigned, so one upper bound is enough: with three databases 2 is the last
    // valid index and 3 gives null.
    if (!kbases || index >= quint32(kbases->size())) return nullptr;
    return databaseWithKBase(kbases->at(index));
}

quint32 ZRDatabase::indexOfDatabaseWithID(quint32 dbID)
{
    if (const QList<KBase2*>* kbases = KBase2::KBases())
        for (qsizetype i = 0; i < kbases->size(); ++i)
            if (kbases->at(i)->kbaseID() == dbID) return quint32(i);
    // Test the result against kNotFound, not against zero, because 0 is the index of the first
    // database.
    return kNotFound;
}

bool ZRDatabase::getKBase(KBase2** kbase, KRecord** group, const QVariant& destination,
                          const QString& command)
{
    // Both pointers start null and a group is set only after its database proved writable. A group
    // found thus implies a database, and the single test below covers every failure, including a
    // destination that is neither null nor a record proxy.
    KBase2* base = nullptr;
    KRecord* destinationGroup = nullptr;
    if (zrscript::isNull(destination)) {
        base = KBase2::incomingKBase();
        if (base && !base->readOnly()) destinationGroup = base->incomingGroup();
    } else if (zrscript::isRecordProxy(destination)) {
        const ZRRecordPtr proxy = destination.value<ZRRecordPtr>();
        base = proxy->kbase();
        // The proxy's own validDestination() decides which group is used, and a null from it fails
        // the command.
        if (base && !base->readOnly()) destinationGroup = proxy->validDestination();
    }
    if (!destinationGroup) {
        platform::log(QStringLiteral("%1: Invalid destination '%2'.")
                          .arg(command, zrscript::describe(destination)));
        // Either out pointer may be omitted. They are cleared explicitly because base can already
        // be set here, for instance to a read-only database, and must not reach the caller.
        if (kbase) *kbase = nullptr;
        if (group) *group = nullptr;
        return false;
    }
    if (kbase) *kbase = base;
    if (group) *group = destinationGroup;
    return true;
}

QDataStream& operator<<(QDataStream& stream, const ZRDatabase& database)
{
    // Fixes the byte order on both sides, so ID 1 is written as the bytes 00 00 00 01 on any
    // machine. The setting stays on the stream and also applies to what the caller writes next.
    stream.setByteOrder(QDataStream::BigEndian);
    stream << database.dbID();
    return stream;
}

ZRDatabasePtr readDatabaseProxy(QDataStream& stream)
{
    stream.setByteOrder(QDataStream::BigEndian);
    quint32 dbID = 0;
    stream >> dbID;
    // The status tells a truncated stream from a stored ID of 0. It is sticky in QDataStream, so
    // an earlier read error gives null here too. Success does not mean that the database is open.
    return stream.status() == QDataStream::Ok ? ZRDatabase::databaseWithID(dbID) : nullptr;
}

QVariantList scriptValues(const ZRDatabaseList& databases)
{
    // Keeps the order of the databases; an empty list gives an empty list, not null.
    QVariantList values;
    for (const ZRDatabasePtr& database : databases)
        values << zrscript::value(database);
    return values;
}
