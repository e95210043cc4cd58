// The handlers that look records up, search, classify, maintain databases,
// export single records, drive the progress panel and the log, ask the user
// and open windows and tabs.

#include "Zaro/scripting/proxies/VarnoApplication.h"

#include "Zaro/gui/LogDatasourceZaro.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/proxies/ScriptingServices.h"
#include "Zaro/scripting/proxies/ZRDatabase.h"
#include "Zaro/scripting/proxies/ZRRecord.h"
#include "Zaro/search/KBase2Find.h"
#include "platform/Log.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

using namespace zrscript;

namespace {

// Flattens a lookup result while keeping its order. A missing array gives the same empty list as
// one without matches, so callers can't tell the two apart.
QList<KRecord*> recordsOf(const std::optional<kernel::NodeArray>& nodes)
{
    QList<KRecord*> records;
    if (!nodes) return records;
    // The array holds plain nodes. Those that aren't a KRecord fail the cast and are dropped, so
    // the list may be shorter than the array but holds no null pointers.
    for (kernel::Node* node : *nodes)
        if (auto* record = dynamic_cast<KRecord*>(node)) records << record;
    return records;
}

// The match is exact and case-sensitive: "Trash" is reserved, "trash" is not.
bool isReservedTableName(const QString& name)
{
    static const QStringList reserved = {
        QStringLiteral("Root"),   QStringLiteral("Group"),   QStringLiteral("Feed"),
        QStringLiteral("Thread"), QStringLiteral("Archive"), QStringLiteral("ComeIn"),
        QStringLiteral("Trash"),  QStringLiteral("Tags"),    QStringLiteral("Orphans")};
    return reserved.contains(name);
}

// A string value; null (logged when of another class) otherwise.
bool stringArgument(const QVariant& value, const char* selector, QString* out)
{
    // Null is refused without a log entry because scripts may leave an argument out. In both
    // refusals *out keeps its old value, so callers must test the result before using it.
    if (isNull(value)) return false;
    if (!isString(value)) {
        logInvalidArgument(value, selector);
        return false;
    }
    *out = value.toString();
    // An empty string counts as success. Handlers that can't work with one, such as
    // getGroupCmdName, test for it themselves.
    return true;
}

// Replaces each signal entry by a proxy carrying its signal as the score.
std::optional<ZRRecordList> proxiesOfSignals(const std::optional<kernel::SignalList>& list)
{
    // Passes "no answer" on as nullopt, so that a script can tell it from an engaged but empty
    // list.
    if (!list) return std::nullopt;
    ZRRecordList proxies;
    for (const kernel::Synapse& entry : *list) {
        // Entries whose record isn't a KRecord are left out, so the result can hold fewer items
        // than the signal list. The rest stay in their given order.
        auto* record = dynamic_cast<KRecord*>(entry.record());
        if (record) proxies << ZRRecord::recordWithKRecord(record, entry.signal());
    }
    return proxies;
}

} // namespace

// Picks the database for handlers where naming one is optional. Without a proxy from
// checkedDatabase the current database is used, but a proxy that no longer yields a KBase2 gives
// null instead of switching to the current one. Callers must therefore still test for null.
KBase2* VarnoApplication::databaseArgument(const QVariant& database, const char* selector)
{
    ZRDatabasePtr proxy = checkedDatabase(database, selector);
    return proxy ? proxy->kbase() : KBase2::currentKBase();
}

// --- Look-ups ------------------------------------------------------------------------

ZRRecordPtr VarnoApplication::getRecordWithUUIDCmd(const QVariant& UUID, bool lookupAllKnownDatabases)
{
    QString uuid;
    if (!stringArgument(UUID, "getRecordWithUUIDCmd:lookupAllKnownDatabases:", &uuid)) return nullptr;
    return ZRRecord::recordWithKRecord(KBase2::recordWithUUIDInKBases(uuid, lookupAllKnownDatabases));
}

// Differs from the handlers built on databaseArgument: leaving the database out doesn't select the
// current one but runs the same search over several databases as getRecordWithUUIDCmd.
ZRRecordPtr VarnoApplication::getRecordWithUUIDCmdInDatabase(const QVariant& UUID,
                                                             const QVariant& inDatabase)
{
    static const char* selector = "getRecordWithUUIDCmd:inDatabase:";
    QString uuid;
    if (!stringArgument(UUID, selector, &uuid)) return nullptr;
    ZRDatabasePtr database = checkedDatabase(inDatabase, selector);
    if (!database) return ZRRecord::recordWithKRecord(KBase2::recordWithUUIDInKBases(uuid));
    KBase2* kbase = database->kbase();
    // A database was named here, so when it yields no KBase2 the answer is null and the search
    // isn't widened to other databases.
    return kbase ? ZRRecord::recordWithKRecord(kbase->recordWithUUID(uuid)) : nullptr;
}

ZRRecordPtr VarnoApplication::getRecordWithIDCmd(quint32 ID, const QVariant& inDatabase)
{
    KBase2* kbase = databaseArgument(inDatabase, "getRecordWithIDCmd:inDatabase:");
    KRecord* record = kbase ? kbase->recordWithID(ID) : nullptr;
    // An obsolete container is treated like an unknown ID, so scripts get no proxy for it.
    return record && !record->isObsoleteContainer() ? ZRRecord::recordWithKRecord(record) : nullptr;
}

ZRRecordPtr VarnoApplication::getRecordAtLocationCmd(const QVariant& location,
                                                     const QVariant& inDatabase)
{
    static const char* selector = "getRecordAtLocationCmd:inDatabase:";
    KBase2* kbase = databaseArgument(inDatabase, selector);
    QString path;
    // The database is settled first and the path second. Failing either gives null before the
    // lookup runs.
    if (!kbase || !stringArgument(location, selector, &path)) return nullptr;
    return ZRRecord::recordWithKRecord(kbase->getRowAtLocation(path, true, nullptr));
}

bool VarnoApplication::existsLocationCmd(const QVariant& location, const QVariant& inDatabase)
{
    // Goes through the full lookup, proxy included, so it chooses the database and checks the path
    // by the same rules as getRecordAtLocationCmd.
    return getRecordAtLocationCmd(location, inDatabase) != nullptr;
}

ZRRecordPtr VarnoApplication::getGroupCmdName(const QVariant& name, const QVariant& inGroup)
{
    static const char* selector = "getGroupCmdName:inGroup:";
    QString title;
    // An empty name is refused before the group is even looked at, so it can't match an untitled
    // container.
    if (!stringArgument(name, selector, &title) || title.isEmpty()) return nullptr;
    ZRRecordPtr group = checkedRecord(inGroup, selector);
    // The group must still yield a valid container. There is no fallback to the top of the
    // database, and the lookup below runs in the group's own database, not the current one.
    KRecord* container = group ? group->validContainer() : nullptr;
    if (!container) return nullptr;
    return ZRRecord::recordWithKRecord(group->kbase()->lookupContainerWithName(title, container));
}

ZRRecordPtr VarnoApplication::getGroupCmdIdentifier(const QVariant& identifier,
                                                    const QVariant& inDatabase)
{
    static const char* selector = "getGroupCmdIdentifier:inDatabase:";
    QString table;
    if (!stringArgument(identifier, selector, &table)) return nullptr;
    // Built-in tables are refused before the lookup: "Trash" gives null here even if the database
    // has such a group, while a name outside the reserved list goes on to
    // sharedGroupWithTableNamed.
    if (table.isEmpty() || isReservedTableName(table)) return nullptr;
    KBase2* kbase = databaseArgument(inDatabase, selector);
    return kbase ? ZRRecord::recordWithKRecord(kbase->sharedGroupWithTableNamed(table)) : nullptr;
}

QVariant VarnoApplication::destinationOfLink(const QVariant& link, const QVariant& named,
                                             const QVariant& inDatabase)
{
    // A link that is already a URL needs no resolving and is returned as it came, whatever the
    // database argument holds.
    if (isURL(link)) return link;
    if (!isString(link)) return {};
    // A value that isn't a database proxy silently selects the current database. A proxy without a
    // KBase2 ends in an empty result at the test below.
    ZRDatabasePtr database = isDatabaseProxy(inDatabase) ? inDatabase.value<ZRDatabasePtr>() : nullptr;
    KBase2* kbase = database ? database->kbase() : KBase2::currentKBase();
    if (!kbase) return {};
    KBase2::DestinationOfLinkOptions options;
    // Anything but a string for the name becomes a null string, so a badly typed name doesn't stop
    // the link from being resolved.
    options.named = isString(named) ? named.toString() : QString();
    return value(ZRRecord::recordWithKRecord(kbase->destinationOfLink(link.toString(), options)));
}

namespace {

// Maps the field to the matching database query. A null group stands for the whole database, as
// existsCmdInDatabase uses it, so callers that mean one group must make sure that it isn't null.
KRecord* existsIn(KBase2* kbase, VarnoApplication::Field field, const QString& text, KRecord* group)
{
    switch (field) {
    case VarnoApplication::Field::Comment: return kbase->existsRecordWithComment(text, group);
    case VarnoApplication::Field::File: return kbase->existsRecordWithFile(text, group);
    case VarnoApplication::Field::Path: return kbase->existsRecordWithPath(text, group);
    case VarnoApplication::Field::URL: return kbase->existsRecordWithStringURL(text, true, group);
    }
    // Reached when the field holds a value outside the enumerators. The switch has no default,
    // which lets compilers warn when a new enumerator isn't handled.
    return nullptr;
}

} // namespace

bool VarnoApplication::existsCmdInGroup(Field field, const QVariant& value, const QVariant& inGroup)
{
    static const char* selector = "existsCmd:inGroup:";
    QString text;
    if (!stringArgument(value, selector, &text)) return false;
    // A missing group means false, not a search of the whole database. That question belongs to
    // existsCmdInDatabase.
    if (isNull(inGroup)) return false;
    ZRRecordPtr group = checkedRecord(inGroup, selector);
    KRecord* container = group ? group->validContainer() : nullptr;
    // The container test must come before existsIn: a null container passed on would widen the
    // question from one group to the whole database.
    return container && existsIn(group->kbase(), field, text, container);
}

bool VarnoApplication::existsCmdInDatabase(Field field, const QVariant& value,
                                           const QVariant& inDatabase)
{
    static const char* selector = "existsCmd:inDatabase:";
    QString text;
    if (!stringArgument(value, selector, &text)) return false;
    KBase2* kbase = databaseArgument(inDatabase, selector);
    // The null group asks for a match anywhere in the database.
    return kbase && existsIn(kbase, field, text, nullptr);
}

ZRRecordList VarnoApplication::lookupCmd(Field field, const QVariant& value, const QVariant& inDatabase)
{
    static const char* selector = "lookupCmd:inDatabase:";
    KBase2* kbase = databaseArgument(inDatabase, selector);
    QString text;
    if (!stringArgument(value, selector, &text) || !kbase) return {};
    // Stays disengaged if the field matches no case, which recordsOf then turns into an empty
    // list.
    std::optional<kernel::NodeArray> found;
    switch (field) {
    case Field::Comment: found = kbase->lookupRecordsWithComment(text, nullptr); break;
    case Field::File: found = kbase->lookupRecordsWithFile(text, nullptr); break;
    case Field::Path: found = kbase->lookupRecordsWithPath(text, nullptr); break;
    case Field::URL: found = kbase->lookupRecordsWithStringURL(text); break;
    }
    return recordsFromKRecords(recordsOf(found), false);
}

ZRRecordList VarnoApplication::lookupURLCmd(const QVariant& URL, const QVariant& inDatabase)
{
    KBase2* kbase = databaseArgument(inDatabase, "lookupURLCmd:inDatabase:");
    if (!kbase) return {};
    // Unlike lookupCmd, a value that isn't a string doesn't end the call here: the lookup runs
    // with a null string.
    const QString url = isString(URL) ? URL.toString() : QString();
    return recordsFromKRecords(recordsOf(kbase->lookupRecordsWithStringURL(url)), false);
}

ZRRecordList VarnoApplication::findTagsCmd(const QVariant& tags, bool any, int sorting,
                                           const QVariant& inDatabase)
{
    static const char* selector = "findTagsCmd:any:sorting:inDatabase:";
    const std::optional<QVariantList> names = checkedArray(tags, selector);
    KBase2* kbase = databaseArgument(inDatabase, selector);
    if (!kbase) return {};
    QStringList list;
    // Entries that aren't strings are skipped without failing the call, so a list of "a", a number
    // and "b" asks for "a" and "b". A missing or refused array leaves the list empty, and the
    // query still runs.
    for (const QVariant& name : names.value_or(QVariantList()))
        if (isString(name)) list << name.toString();
    QList<KRecord*> records = recordsOf(kbase->lookupRecordsWithTags(list, any));
    // Sorting by signal means keeping the order in which the database returned the records. Other
    // codes reorder the list in place.
    if (sorting != ZRSortBySignal) sortRecordsBy(records, sorting);
    return recordsFromKRecords(records, false);
}

// --- Search ----------------------------------------------------------------------------

namespace {

// Copies the settings that the single-database and the multi-database search share. The selection
// and onlyShared are left as constructed, for the callers to set where they apply.
KBase2::FindTermOptions findOptions(const VarnoApplication::FindTermCmd& a)
{
    KBase2::FindTermOptions o;
    o.comparison = quint32(a.comparison);
    o.within = quint32(a.within);
    o.label = a.label;
    o.checked = a.checked;
    o.locked = a.locked;
    o.unread = a.unread;
    o.age = a.age;
    o.strings = a.strings;
    o.signalNeurons = false;
    o.onlyContents = a.onlyContents;
    return o;
}

} // namespace

std::optional<ZRRecordList> VarnoApplication::findTermCmd(const FindTermCmd& a)
{
    static const char* selector =
        "findTermCmd:comparison:within:label:checked:locked:unread:age:inGroup:strings:"
        "onlyContents:sorting:";
    ZRRecordPtr group = checkedRecord(a.inGroup, selector);
    // The group decides which database is searched, and the current one steps in when no group is
    // given. If the group's own database is gone the result is nullopt, not a search elsewhere.
    KBase2* kbase = group ? group->kbase() : KBase2::currentKBase();
    if (!kbase) return std::nullopt;
    const QString term = checkedString(a.term, selector);
    KBase2::FindTermOptions o = findOptions(a);
    // The container is added to the selection when there is one. Without a group, the selection
    // stays as constructed.
    if (KRecord* container = group ? group->validContainer() : nullptr) o.selection << container;
    const KBase2::FindResult result = kbase->findTerm(term, o);
    QList<KRecord*> records = result.krecords();
    // Code 6 keeps the search's own order.
    if (a.sorting != ZRSortBySignal) sortRecordsBy(records, a.sorting);
    return recordsFromKRecords(records, true);
}

namespace {

// Common body of the two searches across databases. It doesn't read inGroup, so a group set by the
// script has no effect here.
std::optional<ZRRecordList> findInDatabases(const VarnoApplication::FindTermCmd& a, bool onlyShared)
{
    const QString term = checkedString(a.term, "findTermInDatabasesCmd:");
    KBase2::FindTermOptions o = findOptions(a);
    o.onlyShared = onlyShared;
    // Despite its name, this call serves both kinds of search. The onlyShared option set just
    // above tells them apart, so it must be set before the call.
    const KBase2::FindResult result = KBase2::findTermOnlyShared(term, o);
    QList<KRecord*> records = result.krecords();
    sortRecordsBy(records, a.sorting);
    return recordsFromKRecords(records, true);
}

} // namespace

std::optional<ZRRecordList> VarnoApplication::findTermInDatabasesCmd(const FindTermCmd& a)
{
    return findInDatabases(a, false);
}

std::optional<ZRRecordList> VarnoApplication::findTermInSharedDatabasesCmd(const FindTermCmd& a)
{
    return findInDatabases(a, true);
}

std::optional<ZRRecordList> VarnoApplication::similarContentsCmd(const QVariant& text,
                                                                 const QVariant& inDatabase)
{
    static const char* selector = "similarContentsCmd:inDatabase:";
    QString string;
    // Nothing to compare gives nullopt, as does a missing database, while a comparison that ran
    // without matches can give an empty list.
    if (!stringArgument(text, selector, &string) || string.isEmpty()) return std::nullopt;
    KBase2* kbase = databaseArgument(inDatabase, selector);
    return kbase ? proxiesOfSignals(kbase->seeAlsoForString(string)) : std::nullopt;
}

std::optional<ZRRecordList> VarnoApplication::similarRecordsCmd(const QVariant& record)
{
    ZRRecordPtr proxy = checkedRecord(record, "similarRecordsCmd:");
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    // The proxy can exist without a record behind it, so the record is fetched and tested first.
    // The comparison then runs in that record's own database and its signals become the scores of
    // the returned proxies.
    return live ? proxiesOfSignals(proxy->kbase()->seeAlsoForRecord(live)) : std::nullopt;
}

std::optional<ZRRecordList> VarnoApplication::classifyRecordCmd(const QVariant& record)
{
    ZRRecordPtr proxy = checkedRecord(record, "classifyRecordCmd:");
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    // Follows the same path as similarRecordsCmd, except that the entries come from
    // classifyRecord.
    return live ? proxiesOfSignals(proxy->kbase()->classifyRecord(live)) : std::nullopt;
}

// --- Maintenance -------------------------------------------------------------------------

quint32 VarnoApplication::verifyDatabaseCmd(const QVariant& database)
{
    // Set by checkedDatabase for an argument of the wrong class. It keeps the message below from
    // adding a second report for the same call.
    bool wrong = false;
    ZRDatabasePtr proxy = checkedDatabase(database, "verifyDatabaseCmd:", &wrong);
    // There is no fallback to the current database here, since a script would then take the count
    // for that of the database it named.
    KBase2* kbase = proxy ? proxy->kbase() : nullptr;
    if (!kbase) {
        // 0 reads as "no problems": say that nothing was checked.
        if (!wrong) platform::log(QStringLiteral("verifyDatabaseCmd: No open database '%1'.")
                                      .arg(describe(database)));
        return 0;
    }
    quint32 errors = 0, CRCs = 0, missing = 0;
    // Lock and unlock are paired by hand, so a return added between them would leave the database
    // locked, and flushDatabaseCmd would then keep refusing it.
    kbase->lockBrain();
    kbase->verifyDatabaseErrors(&errors, &CRCs, &missing, nullptr, nullptr);
    kbase->unlockBrain();
    // The three counts are merged into one: 2 errors, 1 CRC mismatch and 3 missing give 6. A
    // script can't recover the parts.
    return errors + CRCs + missing;
}

bool VarnoApplication::optimizeDatabaseCmd(const QVariant& database)
{
    ZRDatabasePtr proxy = checkedDatabase(database, "optimizeDatabaseCmd:");
    // Optimizing changes the database, so it asks for the writable one and gives up with false if
    // there is none.
    KBase2* kbase = proxy ? proxy->writableKBase() : nullptr;
    if (!kbase) return false;
    kbase->lockBrain();
    // The order matters: the && lets optimizing start only after verification has returned 0. Both
    // steps sit in one lock span so that the check and the rewrite belong together.
    const bool optimized = kbase->verifyDatabaseBeforeOptimizing() == 0 && kbase->optimizeDatabase(nullptr);
    kbase->unlockBrain();
    return optimized;
}

namespace {

// Checks both arguments in one place for compressing and backing up. Null covers a bad path as
// well as a database that isn't available, and the current database is never put in its place.
KBase2* databaseAndPath(const QVariant& database, const QVariant& path, const char* selector,
                        QString* out)
{
    ZRDatabasePtr proxy = checkedDatabase(database, selector);
    if (!stringArgument(path, selector, out)) return nullptr;
    return proxy ? proxy->kbase() : nullptr;
}

} // namespace

bool VarnoApplication::compressDatabaseCmd(const QVariant& database, const QVariant& toPath)
{
    QString path;
    KBase2* kbase = databaseAndPath(database, toPath, "compressDatabaseCmd:toPath:", &path);
    if (!kbase) return false;
    kbase->lockBrain();
    // A relative path is resolved against the working directory of the process: with /tmp as that
    // directory, "copy.zip" becomes /tmp/copy.zip. The database layer thus gets a full path.
    const bool done = kbase->compressToPath(QFileInfo(path).absoluteFilePath());
    kbase->unlockBrain();
    return done;
}

bool VarnoApplication::backupDatabaseCmd(const QVariant& database, const QVariant& toPath,
                                         bool includingFiles)
{
    QString path;
    // Uses the plain database, not the writable one that optimizing and flushing ask for, because
    // the copy goes to another place.
    KBase2* kbase =
        databaseAndPath(database, toPath, "backupDatabaseCmd:toPath:includingFiles:", &path);
    if (!kbase) return false;
    kbase->lockBrain();
    const bool done = kbase->backupToPath(QFileInfo(path).absoluteFilePath(), includingFiles);
    kbase->unlockBrain();
    return done;
}

bool VarnoApplication::flushDatabaseCmd(const QVariant& database)
{
    // Tests the class directly, so null or a foreign value gives a plain false.
    if (!isDatabaseProxy(database)) return false;
    KBase2* kbase = database.value<ZRDatabasePtr>()->writableKBase();
    // A plug-in holding the lock is in the middle of its changes.
    if (!kbase || kbase->locked()) return false;
    kbase->flush();
    // True says that the flush was carried out, not that there was anything to write.
    return true;
}

bool VarnoApplication::synchronizeRecordCmd(const QVariant& record)
{
    ZRRecordPtr proxy = checkedRecord(record, "synchronizeRecordCmd:");
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    // The service takes a list, so the single record is wrapped in one. The && keeps it from being
    // called without a record.
    return live && ScriptingServices::shared().synchronizeRecords(*proxy->kbase(), {live});
}

bool VarnoApplication::synchronizeMetaDataCacheForRecordCmd(const QVariant& record)
{
    ZRRecordPtr proxy = checkedRecord(record, "synchronizeMetaDataCacheForRecordCmd:");
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    // Writes the metadata file for this one record and returns the service's own verdict.
    return live && ScriptingServices::shared().writeMetaDataFile(*proxy->kbase(), live);
}

QString VarnoApplication::exportRecordCmd(const QVariant& record, const QVariant& toPath)
{
    static const char* selector = "exportRecordCmd:toPath:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    QString folder;
    // The path check stands first in the condition, so a path of the wrong class is logged even
    // when the record is missing too.
    if (!stringArgument(toPath, selector, &folder) || folder.isEmpty() || !live) return {};
    folder = QFileInfo(folder).absoluteFilePath();
    // The service returns a name inside the folder, not a full path. An empty name means that the
    // export failed.
    const QString name = ScriptingServices::shared().exportRecord(*proxy->kbase(), live, folder);
    if (name.isEmpty()) return {};
    const QString full = QDir(folder).filePath(name);
    // Checks the disk before answering, so a returned path named an existing item at that moment.
    // With folder /tmp/out and name "a.pdf" the script gets /tmp/out/a.pdf, or an empty string if
    // nothing is there.
    return QFileInfo::exists(full) ? full : QString();
}

bool VarnoApplication::exportRecordCmdToFile(const QVariant& record, const QVariant& toFile)
{
    static const char* selector = "exportRecordCmd:toFile:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    const QString path = checkedString(toFile, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    // Here the path names the target file itself, not a folder as in exportRecordCmd, and the
    // record does the export without going through the scripting service.
    return live && !path.isEmpty() && live->exportToPath(QFileInfo(path).absoluteFilePath());
}

// --- Progress, log, dialogs ----------------------------------------------------------------

QVariant VarnoApplication::showProgressCmdTitle(const QVariant& title, int steps,
                                                bool displayImmediately, bool cancelButton)
{
    static const char* selector = "showProgressCmdTitle:steps:displayImmediately:cancelButton:";
    // A null title is allowed and reaches the panel as an empty string. A title of another class
    // ends the call before the panel is touched.
    if (!isNull(title) && !isString(title)) {
        logInvalidArgument(title, selector);
        return {};
    }
    ZaroProgressHandler* progress = ScriptingServices::shared().progressHandler();
    if (!progress) return {};
    // The handler takes cancelButton before displayImmediately, the reverse of this method's own
    // order. Both are bool, so the compiler wouldn't notice a swap.
    return progress->showProgress(title.toString(), steps, cancelButton, displayImmediately);
}

bool VarnoApplication::stepProgressCmd(const QVariant& text, bool displayImmediately)
{
    ZaroProgressHandler* progress = ScriptingServices::shared().progressHandler();
    // Steps count only between showProgressCmdTitle and hideProgressCmd. Outside that span the
    // call does nothing and returns false.
    if (!progress || !progress->isProgressStarted()) return false;
    const QString info = checkedString(text, "stepProgressCmd:displayImmediately:");
    // The first step, and a step after an empty line, show at once.
    if (!displayImmediately && (progress->progressValue() == 0 || progress->info().isEmpty()))
        displayImmediately = true;
    // Must follow the test above, which looks at the value and line from before this step. At
    // value 3 with the line "Copying", a step that didn't ask for immediate display stays that
    // way, while at value 0 it is forced to show.
    progress->stepProgress(info, displayImmediately);
    return true;
}

bool VarnoApplication::stepProgressCmdRecord(const QVariant& record)
{
    if (isNull(record)) return false;
    if (!isRecordProxy(record)) {
        logInvalidArgument(record, "stepProgressCmdRecord:");
        return false;
    }
    ZRRecordPtr proxy = record.value<ZRRecordPtr>();
    // The record's name becomes the progress line, and a record that is a node is shown at once.
    return stepProgressCmd(proxy->name(), proxy->isNode());
}

bool VarnoApplication::hideProgressCmd()
{
    ZaroProgressHandler* progress = ScriptingServices::shared().progressHandler();
    // Lets a script call this without having started the panel, or twice in a row: nothing is
    // hidden and the result is false.
    if (!progress || !progress->isProgressStarted()) return false;
    progress->hideProgress();
    return true;
}

bool VarnoApplication::shouldStopProgressCmd()
{
    ZaroProgressHandler* progress = ScriptingServices::shared().progressHandler();
    // A stop request counts only while the panel is visible, so a script whose panel is hidden
    // isn't told to stop.
    return progress && progress->shouldStopProgress() && progress->isProgressVisible();
}

bool VarnoApplication::logFileCmd(const QVariant& path, const QVariant& info)
{
    const QString file = checkedString(path, "logFileCmd:info:");
    const QString text = checkedString(info, "logFileCmd:info:");
    // Tests for null, not for empty, so an empty path is still logged.
    if (file.isNull()) return false;
    // Missing info is replaced by an empty string that isn't null, so the entry is written even
    // without it.
    LogDatasourceZaro::addPath(file, text.isNull() ? QStringLiteral("") : text);
    // Adding a path and flushing are separate calls here, whereas logItemCmd uses one call that
    // does both.
    LogDatasourceZaro::flush();
    return true;
}

bool VarnoApplication::logItemCmd(const QVariant& item, const QVariant& info)
{
    const QString text = checkedString(item, "logItemCmd:info:");
    const QString infoText = checkedString(info, "logItemCmd:info:");
    // As in logFileCmd, null is turned away but an empty item is accepted.
    if (text.isNull()) return false;
    LogDatasourceZaro::addItemAndFlush(text, infoText.isNull() ? QStringLiteral("") : infoText);
    return true;
}

bool VarnoApplication::enterUserCmd(QString* user, QString* password, const QVariant& info)
{
    const QString text = checkedString(info, "enterUserCmd:password:info:");
    // The two pointers go straight through to the service, which hands back the input by way of
    // them. They stay the caller's, and the result is the service's own.
    return ScriptingServices::shared().enterUser(user, password, text);
}

QString VarnoApplication::enterNameCmd(const QVariant& name, const QVariant& title,
                                       const QVariant& description)
{
    static const char* selector = "enterNameCmd:title:description:";
    const QString string = checkedString(name, selector);
    QString heading = checkedString(title, selector);
    const QString text = checkedString(description, selector);
    ScriptingServices& services = ScriptingServices::shared();
    // An untitled dialog gets the localized bundle name as its heading, for a null title as well
    // as an empty one.
    if (heading.isEmpty()) heading = services.localizedBundleName();
    // The editor expects description, name and heading, which isn't the order of this method's
    // parameters. All three are strings, so a mix-up would still compile.
    return services.runNameEditor(text, string, heading);
}

// --- Windows and tabs ------------------------------------------------------------------------

QObject* VarnoApplication::openWindowCmd(const QVariant& record)
{
    ZRRecordPtr proxy = checkedRecord(record, "openWindowCmd:");
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    // Null goes back to the script when there is no record to open.
    return live ? ScriptingServices::shared().openRecord(live) : nullptr;
}

namespace {

// Null has two sources here: no window was given, or the value was not a content window and has
// been logged. Callers pass either on in the same way.
QObject* windowArgument(const QVariant& window, const char* selector)
{
    if (isNull(window)) return nullptr;
    QObject* object = window.value<QObject*>();
    // Being a QObject isn't enough, as other objects can reach this point from a script. The
    // service has to recognize it as a content window.
    if (!object || !ScriptingServices::shared().isContentWindow(object)) {
        logInvalidArgument(window, selector);
        return nullptr;
    }
    return object;
}

} // namespace

QObject* VarnoApplication::openTabCmdRecord(const QVariant& record, const QVariant& inWindow)
{
    static const char* selector = "openTabCmdRecord:inWindow:";
    ZRRecordPtr proxy = checkedRecord(record, selector);
    KRecord* live = proxy ? proxy->krecord() : nullptr;
    if (!live) return nullptr;
    // A refused window doesn't cancel the tab: the service is still called, with null for the
    // window.
    return ScriptingServices::shared().openTabForRecord(live, windowArgument(inWindow, selector));
}

QObject* VarnoApplication::openTabCmdURL(const QVariant& URL, const QVariant& referrer,
                                         const QVariant& inWindow)
{
    static const char* selector = "openTabCmdURL:referrer:inWindow:";
    if (isNull(URL)) return nullptr;
    // An address passed as plain text is refused and logged. The value must be of the URL class,
    // since it is unpacked as varno::URLValue below.
    if (!isURL(URL)) {
        logInvalidArgument(URL, selector);
        return nullptr;
    }
    const QString referrerText = checkedString(referrer, selector);
    // The service receives the address as its absolute text. A bad referrer or window doesn't stop
    // the tab from being opened.
    return ScriptingServices::shared().openTabForURL(URL.value<varno::URLValue>().absoluteString(),
                                                     referrerText, windowArgument(inWindow, selector));
}
