// Record attribute operations: the setters of labels, locking, checked and
// unread state, exclusions, scripts, dates, metadata, comments, thumbnails
// and aliases, each in one brain-lock bracket ending in a commit, and their
// class forms.

#include "Zaro/database/KBase2.h"

#include "Classes/text/StringComparison.h"
#include "Zaro/record/KRecord.h"
#include "platform/Dates.h"
#include "platform/UserDefaults.h"

// ---------------------------------------------------------------- several records

// Every setter on several records: only this database's records change (a
// record of another database is left to its own database, which alone can
// mark itself dirty and flush it).
template <class Setter>
bool KBase2::changeOwnRecords(const QList<KRecord*>& records, quint32 operation, Setter setter)
{
    // Both refusals come before the lock, so there is no bracket to close on this path.
    if (_readOnly || records.isEmpty()) return false;
    lockBrain();
    bool changed = false;
    // The |= runs the setter for each own record even after one has already reported a change; a
    // short-circuiting || would stop at the first. Null entries are passed over.
    for (KRecord* record : records)
        if (record && kbaseOfNode(record) == this) changed |= setter(record);
    return unlockBrainAndCommit(changed, operation, records);
}

// The list form answers with what the commit returns for the changed flag, unlike the one-record
// form further down, which answers true as soon as the change is permitted.
bool KBase2::setLabel(unsigned label, const QList<KRecord*>& records)
{
    return changeOwnRecords(records, KOperationLabel,
                            [label](KRecord* r) { return r->setLabel(label); });
}

bool KBase2::setLocking(bool locked, const QList<KRecord*>& records)
{
    return changeOwnRecords(records, KOperationLocking,
                            [locked](KRecord* r) { return r->setLocked(locked); });
}

bool KBase2::setDeepChecked(bool checked, const QList<KRecord*>& records)
{
    return changeOwnRecords(records, KOperationState,
                            [checked](KRecord* r) { return r->setDeepChecked(checked); });
}

// This does not go through changeOwnRecords because the change runs down into the records'
// contents: the commit has to receive the records that were reached, not the ones passed in. A
// single list gathers them over all own records.
bool KBase2::setDeepUnread(bool unread, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    lockBrain();
    bool changed = false;
    QList<KRecord*> reached;
    for (KRecord* record : records)
        if (record && kbaseOfNode(record) == this)
            changed |= record->setDeepUnread(unread, &reached);
    // Marking read shows at once; marking unread may wait for the delay.
    if (!unread) return unlockBrainAndCommitImmediately(changed, KOperationUnread, reached);
    return unlockBrainAndCommit(changed, KOperationUnread, reached);
}

// The result of changeOwnRecords is dropped on purpose of the return value: true means the request
// was admissible, even if no record changed, and false means a read-only database or an empty
// list. The check is repeated here because changeOwnRecords would fold both cases into its own
// false.
bool KBase2::setExcludeFromTagging(bool exclude, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    changeOwnRecords(records, KOperationExcludeFromTagging,
                     [exclude](KRecord* r) { return r->setExcludeFromTagging(exclude); });
    return true;
}

bool KBase2::setExcludeFromSearch(bool exclude, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    changeOwnRecords(records, KOperationExcludeFromSearch,
                     [exclude](KRecord* r) { return r->setExcludeFromSearch(exclude); });
    return true;
}

// Same return rule as for tagging and search, but the commit runs under KOperationAll instead of
// an operation of its own.
bool KBase2::setExcludeFromSeeAlso(bool exclude, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    changeOwnRecords(records, KOperationAll,
                     [exclude](KRecord* r) { return r->setExcludeFromSeeAlso(exclude); });
    return true;
}

bool KBase2::setExcludeFromClassification(bool exclude, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    changeOwnRecords(records, KOperationAll,
                     [exclude](KRecord* r) { return r->setExcludeFromClassification(exclude); });
    return true;
}

// The script is captured by reference, which holds because the setter runs before changeOwnRecords
// returns. As with the exclusions, true does not say that a script changed.
bool KBase2::setScript(const QString& script, const QList<KRecord*>& records)
{
    if (_readOnly || records.isEmpty()) return false;
    changeOwnRecords(records, KOperationScript,
                     [&script](KRecord* r) { return r->setScript(script); });
    return true;
}

// ---------------------------------------------------------------- one record

bool KBase2::mayChangeRecord(const KRecord* record) const
{
    // The order of the tests matters: the null check has to precede kbaseOfNode, which is then
    // asked only about a real record.
    return !_readOnly && record && kbaseOfNode(record) == this;
}

// Runs one setter inside a lock and commit bracket. The setter's answer goes only to the commit as
// its changed flag; the caller gets true whenever the record may be changed, so setting a label
// the record already has still returns true.
template <class Setter> bool KBase2::changeRecord(KRecord* record, quint32 operation, Setter setter)
{
    if (!mayChangeRecord(record)) return false;
    lockBrain();
    const bool changed = setter(record);
    unlockBrainAndCommit(changed, operation, {record});
    return true;
}

bool KBase2::setLabel(unsigned label, KRecord* record)
{
    return changeRecord(record, KOperationLabel,
                        [label](KRecord* r) { return r->setLabel(label); });
}

bool KBase2::toggleLockingOfRecord(KRecord* record)
{
    // The setter's own result is ignored and true returned, so a toggle reaches the commit as a
    // change each time.
    return changeRecord(record, KOperationLocking, [](KRecord* r) {
        r->setLocked(!r->locked());
        return true;
    });
}

bool KBase2::toggleStateOfRecord(KRecord* record)
{
    if (!mayChangeRecord(record)) return false;
    // The push runs before the lock and before setDeepChecked, while the record still has its old
    // state. Moved below the change, it would find the new one.
    pushPropertiesOfDeepRecords({record}, QStringLiteral("State"));
    lockBrain();
    // The list starts with the record itself, so the commit names it even if setDeepChecked adds
    // nothing.
    QList<KRecord*> reached{record};
    // State 1 turns to unchecked, and every other value turns to checked: 0 and 2 both give true
    // here.
    record->setDeepChecked(record->state() != 1, &reached);
    unlockBrainAndCommit(true, KOperationState, reached);
    return true;
}

bool KBase2::setUnread(bool unread, KRecord* record)
{
    return changeRecord(record, KOperationUnread,
                        [unread](KRecord* r) { return r->setUnread(unread); });
}

bool KBase2::setDate(const QDateTime& date, KRecord* record)
{
    return changeRecord(record, KOperationDates, [&date](KRecord* r) {
        // Both setters run before their results are combined. Written as one || expression, a
        // changed creation date would keep the modification date from being set.
        const bool creation = r->setCreationDate(date);
        const bool modification = r->setModificationDate(date);
        return creation || modification;
    });
}

bool KBase2::setCreation(const QDateTime& date, KRecord* record)
{
    return changeRecord(record, KOperationDates,
                        [&date](KRecord* r) { return r->setCreationDate(date); });
}

bool KBase2::setModification(const QDateTime& date, KRecord* record)
{
    return changeRecord(record, KOperationDates,
                        [&date](KRecord* r) { return r->setModificationDate(date); });
}

bool KBase2::setMetaData(const QVariantMap& metaData, KRecord* record)
{
    // The lock is taken before the checks here, so the failing path must release it; it does so
    // without a commit. Unlike the setters built on changeRecord, this one returns false when the
    // record reports no change.
    lockBrain();
    if (!mayChangeRecord(record) || !record->setMetaData(metaData)) {
        unlockBrain();
        return false;
    }
    unlockBrainAndCommit(true, KOperationMetaData, {record});
    return true;
}

bool KBase2::setComment(const QString& comment, KRecord* record)
{
    lockBrain();
    // The comment is normalized once, and this same form goes to the record and to the indexed
    // string, so the two cannot differ.
    const QString composed = varno::normalizedString(comment);
    if (!mayChangeRecord(record) || !record->setComment(composed)) {
        unlockBrain();
        return false;
    }
    // Reached only after the record has accepted the comment; a refused or unchanged one leaves
    // the indexed string and the comment at the path as they were.
    record->setIndexedString(composed, 5);
    record->setCommentAtPath();
    unlockBrainAndCommit(true, KOperationComment, {record});
    return true;
}

bool KBase2::setThumbnail(const varno::ImagePtr& image, KRecord* record)
{
    // The lambda needs this because the work is done by the database's setThumbnailForImage and
    // not by a setter of the record.
    return changeRecord(record, KOperationThumbnail, [this, &image](KRecord* r) {
        return setThumbnailForImage(image, false, r);
    });
}

// Changes the aliases in three ordered steps: take the old names out of the wiki strings, set the
// new aliases, put the new names in. A false answer comes only from mayChangeRecord.
bool KBase2::setAliases(const QString& aliases, KRecord* record)
{
    lockBrain();
    if (!mayChangeRecord(record)) {
        unlockBrain();
        return false;
    }
    // The set, when it is built, holds the names of the settings it was
    // built with.
    QSet<QString>* wikiStrings = this->wikiStrings();
    // Only records that take part in wiki links have their names there.
    const bool linked = !record->isInTrash() && (!_dontLinkToGroups || record->isContent());
    const bool withName = !_onlyMashedWords;
    // This must precede setAliases: afterwards the record no longer carries the old aliases, and
    // their entries would stay behind in the set.
    if (linked) record->removeAliasesAndName(withName, wikiStrings);
    record->setAliases(aliases);
    if (linked) {
        record->addAliasesAndName(withName, wikiStrings);
        // The time stamp moves only if the set exists; without one there is nothing whose
        // modification could be noted.
        if (wikiStrings) _wikiStringsModification = platform::referenceSecondsNow();
    }
    // The bracket ends with a delayed flush and not with a commit, and it does so whether or not
    // the new aliases differ from the old.
    unlockBrainAndFlushAfterDelay();
    return true;
}

// ---------------------------------------------------------------- class forms

namespace {

template <class Operation> bool inEveryKBase(const QList<KRecord*>& records, Operation operation)
{
    const QList<KBase2*>* kbases = KBase2::KBases();
    if (records.isEmpty() || !kbases || kbases->isEmpty()) return false;
    // Each database is asked, even after one has answered true, because |= does not short-circuit.
    // One success is enough for a true result.
    bool any = false;
    for (KBase2* kbase : *kbases)
        any |= operation(*kbase);
    return any;
}

// A null record gives a null database, which the one-record class forms below turn into false
// through their && test.
KBase2* kbaseOf(const KRecord* record)
{
    return record ? KBase2::kbaseOfNode(record) : nullptr;
}

} // namespace

// The whole list goes to each database, and each changes only its own records. With three records,
// two in one database and one in another, the first call changes two and the second one.
bool KBase2::setLabelInAllKBases(unsigned label, const QList<KRecord*>& records)
{
    return inEveryKBase(records, [&](KBase2& k) { return k.setLabel(label, records); });
}

bool KBase2::setLockingInAllKBases(bool locked, const QList<KRecord*>& records)
{
    return inEveryKBase(records, [&](KBase2& k) { return k.setLocking(locked, records); });
}

bool KBase2::setDeepCheckedInAllKBases(bool checked, const QList<KRecord*>& records)
{
    return inEveryKBase(records, [&](KBase2& k) { return k.setDeepChecked(checked, records); });
}

bool KBase2::setDeepUnreadInAllKBases(bool unread, const QList<KRecord*>& records)
{
    return inEveryKBase(records, [&](KBase2& k) { return k.setDeepUnread(unread, records); });
}

// The record picks the database, so the caller need not know it. A record without one gives false.
bool KBase2::setLabelInKBaseOfRecord(unsigned label, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setLabel(label, record);
}

bool KBase2::setUnreadInKBaseOfRecord(bool unread, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setUnread(unread, record);
}

bool KBase2::setDateInKBaseOfRecord(const QDateTime& date, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setDate(date, record);
}

bool KBase2::setCreationInKBaseOfRecord(const QDateTime& date, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setCreation(date, record);
}

bool KBase2::setModificationInKBaseOfRecord(const QDateTime& date, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setModification(date, record);
}

bool KBase2::setMetaDataInKBaseOfRecord(const QVariantMap& metaData, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setMetaData(metaData, record);
}

bool KBase2::setCommentInKBaseOfRecord(const QString& comment, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setComment(comment, record);
}

bool KBase2::setAliasesInKBaseOfRecord(const QString& aliases, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setAliases(aliases, record);
}

bool KBase2::setThumbnailInKBaseOfRecord(const varno::ImagePtr& image, KRecord* record)
{
    KBase2* kbase = kbaseOf(record);
    return kbase && kbase->setThumbnail(image, record);
}

bool KBase2::setFrameInKBaseOfRecord(const KRecordRect& frame, KRecord* record)
{
    // The database serves only as a precondition; the frame itself goes straight to the record.
    if (!kbaseOf(record)) return false;
    record->setFrame(frame);
    return true;
}

bool KBase2::setSortingInKBaseOfRecord(int sorting, bool reverse, KRecord* record)
{
    // A null record is a valid argument: it stores the sorting in the standard user defaults
    // instead of in a record.
    if (record)
        record->setSorting(unsigned(sorting), reverse);
    else
        setSorting(platform::UserDefaults::standardUserDefaults(), sorting, reverse);
    return true;
}

bool KBase2::setSortingInKBaseOfItem(int sorting, bool reverse, ManagerItem* item)
{
    KBaseServices* services = KBaseServices::shared();
    // Smart group items are tried first. If the services decline the item, the sorting goes to its
    // record; with no item, or an item that yields no record, it ends up in the user defaults.
    if (item && services->setSortingOfSmartGroupItem(item, sorting, reverse)) return true;
    return setSortingInKBaseOfRecord(sorting, reverse,
                                     item ? services->recordOfItem(item) : nullptr);
}
