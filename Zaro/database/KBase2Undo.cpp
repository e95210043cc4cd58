// Undo and redo: the database's lists of keyed-data snapshots of records'
// properties words and parent groups, pushing, trimming and applying them.

#include "Zaro/database/KBase2.h"

#include "Zaro/record/KRecord.h"
#include "keyeddata/KeyedData.h"
#include "platform/Localization.h"

#include <QtCore/QtEndian>

#include <vector>

namespace {

// One record entry of a snapshot (the header entries left out).
struct SnapshotEntry {
    // ID of the record the entry belongs to. A parents snapshot can hold several entries with the
    // same key, one for each group.
    quint32 key = 0;
    // The properties word in a properties snapshot, or the ID of one parent group in a parents
    // snapshot.
    quint32 value = 0;
};

// Called for each keyed entry with context pointing at the caller's vector. The tag is checked
// before the value is read, because only an unsigned entry holds the four big-endian bytes decoded
// below.
bool collectEntry(quint32 tag, quint32 key, const char* value, void* context)
{
    // The kind and title entries are never record entries, whatever IDs the
    // kernel hands out.
    if (tag != keyeddata::kUnsignedTag || key == KBase2::kSnapshotKindKey ||
        key == KBase2::kSnapshotTitleKey)
        return false;
    static_cast<std::vector<SnapshotEntry>*>(context)->push_back(
        {key, qFromBigEndian<quint32>(value)});
    return false;
}

// Keeps the entries in the order the handler receives them. Applying a parents snapshot depends on
// that order, since it treats neighbouring entries with equal keys as one record.
std::vector<SnapshotEntry> recordEntries(const QByteArray& snapshot)
{
    std::vector<SnapshotEntry> entries;
    keyeddata::handleKeyedDataUsingHandler(snapshot, collectEntry, &entries);
    return entries;
}

// Null nodes and nodes that are not records are dropped, so the result may be shorter than the
// array.
QList<KRecord*> recordsOf(const kernel::NodeArray& nodes)
{
    QList<KRecord*> records;
    records.reserve(qsizetype(nodes.count()));
    for (kernel::Node* node : nodes)
        if (node && node->isRecord())
            if (auto* record = dynamic_cast<KRecord*>(node)) records << record;
    return records;
}

using AddEntries = void (*)(KRecord* record, QByteArray& snapshot);

// Puts a new snapshot at the front of undo, so index 0 is the newest in both lists. The result is
// the length of the list passed in, counting records skipped below; the callers only test it for
// zero, which means nothing was pushed.
quint32 buildSnapshot(quint32 kind, KBase2* kbase, const QList<KRecord*>& records,
                      const QString& title, QList<QByteArray>* undo, QList<QByteArray>* redo,
                      AddEntries add)
{
    if (!undo || records.isEmpty()) return 0;
    QByteArray snapshot;
    keyeddata::addUnsigned(snapshot, kind, KBase2::kSnapshotKindKey);
    keyeddata::addString(snapshot, title, KBase2::kSnapshotTitleKey);
    for (KRecord* record : records) {
        if (!record) continue;
        // With a kbase given, records of other databases are left out, so one mixed list can be
        // pushed to several databases and each stores only its own. A null kbase turns the filter
        // off.
        if (kbase && KBase2::kbaseOfNode(record) != kbase) continue;
        add(record, snapshot);
    }
    // Inserted even when no record added anything.
    undo->prepend(snapshot);
    // A new change makes the states kept for redo obsolete. Undo and redo themselves pass null
    // here, otherwise one step would throw away the remaining ones.
    if (redo) redo->clear();
    return quint32(records.size());
}

// Builds the title from the newest snapshot: the format "Undo %@" with the title "Move" gives
// "Undo Move" where neither is translated. An empty list or an untitled snapshot gives a null
// string.
QString menuItemTitle(const QList<QByteArray>* list, const char* format)
{
    if (!list || list->isEmpty()) return QString();
    const QString title = keyeddata::stringForKey(list->first(), KBase2::kSnapshotTitleKey);
    if (title.isEmpty()) return QString();
    QString text = platform::localizedString("Undo", QString::fromLatin1(format));
    const QString translated = platform::localizedString("Undo", title);
    const qsizetype at = text.indexOf(QLatin1String("%@"));
    // A translation without the placeholder is shown as it is, without the operation's name.
    if (at < 0) return text;
    return text.replace(at, 2, translated);
}

} // namespace

// ---------------------------------------------------------------- builders

quint32 KBase2::kbasePushPropertiesOfRecords(KBase2* kbase, const QList<KRecord*>& records,
                                             const QString& title, UndoBuffer* undo,
                                             UndoBuffer* redo)
{
    return buildSnapshot(
        kPropertiesSnapshot, kbase, records, title, undo, redo,
        [](KRecord* record, QByteArray& snapshot) { record->addPropertiesToKeyedData(snapshot); });
}

quint32 KBase2::kbasePushParentsOfRecords(KBase2* kbase, const QList<KRecord*>& records,
                                          const QString& title, UndoBuffer* undo, UndoBuffer* redo)
{
    return buildSnapshot(
        kParentsSnapshot, kbase, records, title, undo, redo,
        [](KRecord* record, QByteArray& snapshot) { record->addParentsToKeyedData(snapshot); });
}

// ---------------------------------------------------------------- pushes

bool KBase2::pushPropertiesOfRecords(const QList<KRecord*>& records, const QString& title)
{
    if (!kbasePushPropertiesOfRecords(this, records, title, undoList(), redoList())) return false;
    // Trimming comes after the push, so the new snapshot counts towards the limits.
    optimizeUndoBuffer();
    return true;
}

bool KBase2::pushPropertiesOfRecord(KRecord* record, const QString& title)
{
    if (!record) return false;
    return pushPropertiesOfRecords({record}, title);
}

bool KBase2::pushPropertiesOfDeepRecords(const QList<KRecord*>& records, const QString& title)
{
    // The selection is widened first; the builder then drops whatever belongs to another database.
    return pushPropertiesOfRecords(recordsOf(KRecord::makeDeepSelection(records)), title);
}

bool KBase2::pushPropertiesOfItems(const QList<ManagerItem*>& items, const QString& title)
{
    return pushPropertiesOfRecords(KBaseServices::shared()->recordsOfItems(items), title);
}

bool KBase2::pushParentsOfRecords(const QList<KRecord*>& records, const QString& title)
{
    if (!kbasePushParentsOfRecords(this, records, title, undoList(), redoList())) return false;
    optimizeUndoBuffer();
    return true;
}

bool KBase2::pushParentsOfRecord(KRecord* record, const QString& title)
{
    if (!record) return false;
    return pushParentsOfRecords({record}, title);
}

bool KBase2::pushParentsOfItems(const QList<ManagerItem*>& items, const QString& title)
{
    return pushParentsOfRecords(KBaseServices::shared()->recordsOfItems(items), title);
}

bool KBase2::pushPropertiesOfRecordsInAllKBases(const QList<KRecord*>& records,
                                                const QString& title)
{
    bool pushed = false;
    // The |= evaluates the push for every database, even after one has succeeded; a
    // short-circuiting || would stop at the first.
    if (const QList<KBase2*>* kbases = KBases())
        for (KBase2* kbase : *kbases)
            pushed |= kbase->pushPropertiesOfRecords(records, title);
    return pushed;
}

bool KBase2::pushPropertiesOfDeepRecordsInAllKBases(const QList<KRecord*>& records,
                                                    const QString& title)
{
    bool pushed = false;
    if (const QList<KBase2*>* kbases = KBases())
        for (KBase2* kbase : *kbases)
            pushed |= kbase->pushPropertiesOfDeepRecords(records, title);
    return pushed;
}

bool KBase2::pushParentsOfRecordsInAllKBases(const QList<KRecord*>& records, const QString& title)
{
    bool pushed = false;
    if (const QList<KBase2*>* kbases = KBases())
        for (KBase2* kbase : *kbases)
            pushed |= kbase->pushParentsOfRecords(records, title);
    return pushed;
}

// ---------------------------------------------------------------- appends

bool KBase2::appendParent(KRecord* parent, KRecord* record)
{
    // Adds one parent to the newest snapshot in place, for a move that is already being recorded.
    // No new undo step arises and the redo list is left alone.
    if (!parent || !record || !_undoBuffer || _undoBuffer->isEmpty()) return false;
    QByteArray& newest = _undoBuffer->first();
    // In a properties snapshot the added group ID would later be applied as a properties word, so
    // any other kind is refused.
    if (keyeddata::unsignedForKey(newest, kSnapshotKindKey) != kParentsSnapshot) return false;
    record->addParentToKeyedData(parent, newest);
    return true;
}

bool KBase2::appendParentsOfRecords(const QList<KRecord*>& records)
{
    if (records.isEmpty() || !_undoBuffer || _undoBuffer->isEmpty()) return false;
    QByteArray& newest = _undoBuffer->first();
    if (keyeddata::unsignedForKey(newest, kSnapshotKindKey) != kParentsSnapshot) return false;
    for (KRecord* record : records)
        if (record) record->addParentsToKeyedData(newest);
    return true;
}

bool KBase2::appendParentsOfRecord(KRecord* record)
{
    if (!record) return false;
    return appendParentsOfRecords({record});
}

// ---------------------------------------------------------------- the lists

bool KBase2::pop()
{
    // Drops the newest snapshot without applying it; the redo list is not touched.
    if (!_undoBuffer || _undoBuffer->isEmpty()) return false;
    _undoBuffer->removeFirst();
    return true;
}

bool KBase2::canUndo() const
{
    return _undoBuffer && !_undoBuffer->isEmpty();
}

bool KBase2::canRedo() const
{
    return _redoBuffer && !_redoBuffer->isEmpty();
}

bool KBase2::undo()
{
    // Undo and redo are the same operation with the lists swapped: the inverse of what is taken
    // from one goes to the front of the other.
    return kbase(this, undoList(), redoList());
}

bool KBase2::redo()
{
    return kbase(this, redoList(), undoList());
}

QString KBase2::undoMenuItemTitle() const
{
    return menuItemTitle(undoBuffer(), "Undo %@");
}

QString KBase2::redoMenuItemTitle() const
{
    return menuItemTitle(redoBuffer(), "Redo %@");
}

void KBase2::resetUndoBuffer()
{
    // Empties the lists but keeps them in existence, unlike invalidateUndoBuffer, after which
    // appending and popping fail until createUndoBuffer is called.
    if (_undoBuffer) _undoBuffer->clear();
    if (_redoBuffer) _redoBuffer->clear();
}

void KBase2::invalidateUndoBuffer()
{
    _undoBuffer.reset();
    _redoBuffer.reset();
}

void KBase2::createUndoBuffer()
{
    _undoBuffer.emplace();
    _redoBuffer.emplace();
}

void KBase2::optimizeUndoBuffer()
{
    if (!_undoBuffer || _undoBuffer->size() < 2) return;
    // The newest snapshots are at the front, so cutting the end removes the oldest.
    if (_undoBuffer->size() > kMaximumUndoSnapshots) _undoBuffer->resize(kMaximumUndoSnapshots);
    qsizetype total = 0;
    for (const QByteArray& snapshot : *_undoBuffer)
        total += snapshot.size();
    // The newest snapshot stays, however large.
    while (total > kMaximumUndoBytes && _undoBuffer->size() > 1) {
        // If the byte limit were 100 and the sizes, newest first, 60, 50 and 30, the total of 140
        // would fall to 110 and then 60, leaving only the newest.
        total -= _undoBuffer->last().size();
        _undoBuffer->removeLast();
    }
}

// ---------------------------------------------------------------- applying

bool KBase2::kbase(KBase2* kbase, UndoBuffer* from, UndoBuffer* to)
{
    // Applies the newest snapshot of from. The order matters: read the snapshot, push the present
    // state to the other list, change the records, and only then remove the snapshot.
    if (!kbase || !from || from->isEmpty()) return false;
    const QByteArray snapshot = from->first();
    const quint32 kind = keyeddata::unsignedForKey(snapshot, kSnapshotKindKey);
    const QString title = keyeddata::stringForKey(snapshot, kSnapshotTitleKey);
    const std::vector<SnapshotEntry> entries = recordEntries(snapshot);

    if (kind == kParentsSnapshot) {
        // Moves into and out of the trash change which records link.
        kbase->releaseWikiStrings();
        QList<KRecord*> records;
        quint32 previous = 0;
        // Needed because the first key could equal the initial value of previous and would then be
        // skipped.
        bool first = true;
        for (const SnapshotEntry& entry : entries) {
            if (!first && entry.key == previous) continue;
            first = false;
            previous = entry.key;
            // Records that no longer exist are passed over. If none is left, no inverse is pushed,
            // yet the snapshot still counts as applied.
            if (KRecord* record = kbase->recordWithID(entry.key)) records << record;
        }
        // Must run before the moves, while the records still have the parents to return to. The
        // title is reused so that the opposite menu item names the same operation.
        kbasePushParentsOfRecords(kbase, records, title, to, nullptr);

        kbase->lockBrain();
        KRecord* current = nullptr;
        QList<KRecord*> groups;
        QList<KRecord*> changed;
        quint32 previousKey = 0x7FFFFFFF;
        // Entries (7,3), (7,5), (8,3) collect groups 3 and 5 for record 7, which is moved when key
        // 8 appears; record 8 is moved after the loop. A record's entries must therefore be
        // adjacent, as each run makes its own move.
        for (const SnapshotEntry& entry : entries) {
            if (entry.key != previousKey) {
                if (current) current->moveToGroups(groups, false);
                groups.clear();
                current = kbase->recordWithID(entry.key);
                previousKey = entry.key;
                if (current) changed << current;
            }
            if (!current) continue;
            KRecord* group = kbase->recordWithID(entry.value);
            // A group may have gone or stopped holding children since the snapshot was taken; the
            // record's other groups are still used.
            if (!group || !group->canContainChildren() || !group->childTable()) continue;
            // A group that now lies below the record would make a cycle.
            if (group == current || group->isDescendantOf({current})) continue;
            if (!groups.contains(group)) groups << group;
        }
        // No further key follows the last run, so its move is made here.
        if (current) current->moveToGroups(groups, false);
        kbase->unlockBrainAndCommitImmediately(!changed.isEmpty(), KOperationMove, changed, changed,
                                               false);
    } else if (kind == kPropertiesSnapshot) {
        QList<KRecord*> records;
        for (const SnapshotEntry& entry : entries)
            if (KRecord* record = kbase->recordWithID(entry.key)) records << record;
        // Taken before setProperties, otherwise the inverse would hold the restored words instead
        // of the present ones.
        kbasePushPropertiesOfRecords(kbase, records, title, to, nullptr);

        kbase->lockBrain();
        QList<KRecord*> changed;
        for (const SnapshotEntry& entry : entries)
            if (KRecord* record = kbase->recordWithID(entry.key)) {
                changed << record;
                // The whole word is replaced, not single flags; should a record occur twice, its
                // later entry wins.
                record->setProperties(entry.value);
            }
        kbase->unlockBrainAndCommitRecords(changed, KOperationProperties);
    } else {
        // An unknown kind changes no record, and the snapshot stays at the front of its list.
        return false;
    }
    // The inverse went first into the other list; from is another list, so
    // the applied snapshot is still at its front.
    from->removeFirst();
    return true;
}
