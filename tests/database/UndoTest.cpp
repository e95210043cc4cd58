// Undo and redo: the snapshot lists, their limits, and restoring properties
// words and parent groups.
#include "tests/database/DatabaseTestSupport.h"

#include "keyeddata/KeyedData.h"

#include <functional>

using dbtest::DatabaseTest;

namespace {

// Reloads carry record ids rather than pointers, so expected records are converted the same way.
QList<quint32> idsOf(const QList<KRecord*>& records)
{
    return KBase2::IDsOfRecords(records);
}

// Starts every test with the same tree: the root holds groups A, B and C, and the record is in A
// alone. The history is empty at that point, since building the tree pushes nothing.
class DatabaseUndo : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        kbase = openDatabase();
        ASSERT_TRUE(kbase);
        root = kbase->rootGroup();
        groupA = makeGroup(*kbase);
        groupB = makeGroup(*kbase);
        groupC = makeGroup(*kbase);
        record = makeRecord(*kbase);
        ASSERT_TRUE(root && groupA && groupB && groupC && record);
        ASSERT_TRUE(addChild(root, groupA));
        ASSERT_TRUE(addChild(root, groupB));
        ASSERT_TRUE(addChild(root, groupC));
        ASSERT_TRUE(addChild(groupA, record));
    }

    // Both lists keep the newest snapshot first. A missing or empty list gives a null string, so
    // callers need not check for it.
    QString newestTitle(const QList<QByteArray>* list) const
    {
        if (!list || list->isEmpty()) return QString();
        return keyeddata::stringForKey(list->first(), KBase2::kSnapshotTitleKey);
    }

public:
    // Public because some cases reach these through a DatabaseUndo reference. A test body belongs
    // to a derived class, and C++ does not let it use protected members through a reference to the
    // base.
    KBase2* kbase = nullptr;
    KRecord* root = nullptr;
    KRecord* groupA = nullptr;
    KRecord* groupB = nullptr;
    KRecord* groupC = nullptr;
    KRecord* record = nullptr;
    // Null until the test about skipped parents sets it, anew for each of its cases.
    KRecord* subject = nullptr;
};

TEST_F(DatabaseUndo, ListsExistEmptyAfterSetUpAndGoAwayWhenInvalidated)
{
    ASSERT_TRUE(kbase->undoBuffer());
    ASSERT_TRUE(kbase->redoBuffer());
    EXPECT_TRUE(kbase->undoBuffer()->isEmpty());
    EXPECT_FALSE(kbase->canUndo());
    EXPECT_FALSE(kbase->canRedo());
    // With both lists empty, undo, redo and pop answer no and do nothing.
    EXPECT_FALSE(kbase->undo());
    EXPECT_FALSE(kbase->redo());
    EXPECT_FALSE(kbase->pop());

    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    EXPECT_TRUE(kbase->canUndo());
    kbase->resetUndoBuffer();
    // A reset empties the list but keeps it, so pushing goes on working. Invalidating below
    // removes both lists.
    ASSERT_TRUE(kbase->undoBuffer());
    EXPECT_FALSE(kbase->canUndo());

    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    // A snapshot is waiting at this point, so a history that is in use is dropped as well.
    kbase->invalidate();
    EXPECT_FALSE(kbase->undoBuffer());
    EXPECT_FALSE(kbase->redoBuffer());
    // Asking is still allowed when there is no list; the answer is no.
    EXPECT_FALSE(kbase->canUndo());
}

TEST_F(DatabaseUndo, SnapshotBytesAreKindTitleAndOneEntryPerRecordOrParent)
{
    // A second parent, so that the parents snapshot needs two entries for one record.
    ASSERT_TRUE(addChild(groupB, record));
    record->setLabel(3);
    ASSERT_TRUE(kbase->pushPropertiesOfRecords({record, groupA}, "Label"));
    // A copy is needed: the second push puts another snapshot in first place.
    const QByteArray properties = kbase->undoBuffer()->first();
    QByteArray expected;
    // Each entry is a value followed by its key. Key 1 holds the kind and key 2 the title; after
    // them the record id is the key and the properties word the value. The entries follow the
    // order of the records pushed.
    keyeddata::addUnsigned(expected, 0x50525054, 1);
    keyeddata::addString(expected, "Label", 2);
    keyeddata::addUnsigned(expected, record->propertiesWord(), record->krecordID());
    keyeddata::addUnsigned(expected, groupA->propertiesWord(), groupA->krecordID());
    EXPECT_EQ(properties, expected);

    ASSERT_TRUE(kbase->pushParentsOfRecords({record, root}, "Move"));
    expected.clear();
    keyeddata::addUnsigned(expected, 0x50524E54, 1);
    keyeddata::addString(expected, "Move", 2);
    // In a parents snapshot the value is the parent's id and the key the child's. A record in two
    // groups therefore has two entries with the same key.
    keyeddata::addUnsigned(expected, groupA->krecordID(), record->krecordID());
    keyeddata::addUnsigned(expected, groupB->krecordID(), record->krecordID());
    // The root stands in no group: no entry.
    EXPECT_EQ(kbase->undoBuffer()->first(), expected);
    EXPECT_EQ(kbase->undoBuffer()->size(), 2);
}

TEST_F(DatabaseUndo, PushesWithoutRecordsOrOnReadOnlyDatabasesAnswerNo)
{
    // A null record is treated like an empty list: no snapshot is made, as canUndo() confirms
    // below.
    EXPECT_FALSE(kbase->pushPropertiesOfRecords({}, "Label"));
    EXPECT_FALSE(kbase->pushPropertiesOfRecord(nullptr, "Label"));
    EXPECT_FALSE(kbase->pushParentsOfRecords({}, "Move"));
    EXPECT_FALSE(kbase->pushParentsOfRecord(nullptr, "Move"));
    EXPECT_FALSE(kbase->canUndo());

    const QString package = path("Shared.zrBase2");
    // Opened writable first, so that the database exists on disk before it is opened read-only.
    ASSERT_TRUE(openBrain(package));
    KBase2 shared;
    KBase2* readOnly = &shared;
    ASSERT_TRUE(shared.setUpWithBrain(openBrain(package, true), package, QString(), true));
    ASSERT_TRUE(readOnly->readOnly());
    EXPECT_FALSE(readOnly->undoBuffer());
    // A read-only database has no lists to push to, so the push is refused and the questions below
    // get plain negative or null answers.
    EXPECT_FALSE(readOnly->pushPropertiesOfRecord(record, "Label"));
    EXPECT_FALSE(readOnly->canUndo());
    EXPECT_FALSE(readOnly->undo());
    EXPECT_TRUE(readOnly->undoMenuItemTitle().isNull());
    EXPECT_TRUE(readOnly->redoMenuItemTitle().isNull());
}

TEST_F(DatabaseUndo, TheHundredAndTwentyNinthPushDropsTheOldest)
{
    // From 0 to 128 makes 129 pushes, one more than the list holds. Snapshot "0" is dropped, which
    // leaves "128" as the newest and "1" as the oldest.
    for (int i = 0; i <= 128; ++i)
        ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, QString::number(i)));
    const QList<QByteArray>& undo = *kbase->undoBuffer();
    ASSERT_EQ(undo.size(), 128);
    EXPECT_EQ(newestTitle(&undo), "128");
    EXPECT_EQ(keyeddata::stringForKey(undo.last(), 2), "1");
}

TEST_F(DatabaseUndo, TheUndoListKeepsToFourMegabytesButAlwaysTheNewest)
{
    // Snapshot sizes through long titles; the title entry is 16 bytes plus
    // the text.
    struct Case {
        const char* name;
        // The position gives the letter: the first title is all "a", the second all "b", and so
        // on.
        QList<int> titleSizes; // pushed in order
        QStringList kept;      // newest first: the first letter of each title
    };
    const int mb = 1024 * 1024;
    // The fourth case in numbers: the first four snapshots take 4 MB - 200 bytes of text and 4 *
    // 48 bytes of entries, 8 bytes below the limit. The fifth adds 248 and goes over by 240, so
    // the oldest is dropped and "e", "d", "c", "b" remain.
    const QList<Case> cases = {
        {"a single huge snapshot stays", {5 * mb}, {"a"}},
        {"a huge newest one pushes out all older", {mb, mb, 5 * mb}, {"c"}},
        {"two of three megabytes do not fit", {3 * mb, 3 * mb}, {"b"}},
        {"four of one megabyte fit, a fifth does not",
         {mb, mb, mb, mb - 200, 200},
         {"e", "d", "c", "b"}},
        // Each snapshot: the kind, title and record entries (48 bytes) and the
        // title's text.
        {"exactly four megabytes fit", {2 * mb - 48, 2 * mb - 48}, {"b", "a"}},
        {"one byte more does not", {2 * mb - 48, 2 * mb - 47}, {"b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to start from zero bytes, or the snapshots of the case before would count
        // too.
        kbase->resetUndoBuffer();
        for (qsizetype i = 0; i < c.titleSizes.size(); ++i)
            ASSERT_TRUE(kbase->pushPropertiesOfRecord(
                record, QString(c.titleSizes[i], QChar(u'a' + char16_t(i)))));
        QStringList kept;
        // The first letter is enough to identify a snapshot, and spares a failure message
        // megabytes of text.
        for (const QByteArray& snapshot : *kbase->undoBuffer())
            kept << keyeddata::stringForKey(snapshot, 2).left(1);
        EXPECT_EQ(kept, c.kept);
        qsizetype total = 0;
        for (const QByteArray& snapshot : *kbase->undoBuffer())
            total += snapshot.size();
        // A lone snapshot may exceed the limit, because the newest is kept whatever its size. The
        // total is bounded only when there are several.
        if (kept.size() > 1) {
            EXPECT_LE(total, KBase2::kMaximumUndoBytes);
        }
    }
}

TEST_F(DatabaseUndo, UndoThenRedoRestoresEachStateAndANewPushEmptiesRedo)
{
    record->setLabel(2);
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    record->setLabel(6);

    // Undo saves the current state, label 6, for redo under the same title before it puts back
    // label 2. That is how the redo below finds the 6.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->label(), 2u);
    EXPECT_FALSE(kbase->canUndo());
    ASSERT_TRUE(kbase->canRedo());
    EXPECT_EQ(newestTitle(kbase->redoBuffer()), "Label");

    ASSERT_TRUE(kbase->redo());
    EXPECT_EQ(record->label(), 6u);
    EXPECT_TRUE(kbase->canUndo());
    EXPECT_FALSE(kbase->canRedo());

    // Undone once more so that there is something to redo when the new push comes; otherwise its
    // emptying of the list would prove nothing.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->label(), 2u);
    ASSERT_TRUE(kbase->canRedo());
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Locking"));
    EXPECT_FALSE(kbase->canRedo());
    // The redo list itself is still there, only without snapshots.
    EXPECT_EQ(kbase->redoBuffer()->size(), 0);
}

TEST_F(DatabaseUndo, PropertiesUndoRestoresTheWordExactlyAndCommitsProperties)
{
    KRecord* other = makeRecord(*kbase, RTFType);
    ASSERT_TRUE(addChild(groupA, other));
    record->setLabel(4);
    record->setLocked(true);
    other->setChecked(true);
    // The whole word is compared later, so a flag that undo failed to restore, or changed in
    // addition, would show up even if no getter here asks for it.
    const quint32 before = record->propertiesWord();
    const quint32 otherBefore = other->propertiesWord();
    ASSERT_TRUE(kbase->pushPropertiesOfRecords({record, other}, "State"));

    // The changes go both ways, setting some flags and clearing others, so undo has to replace the
    // word and not just add bits to it.
    record->setLabel(1);
    record->setLocked(false);
    record->setChecked(true);
    other->setChecked(false);
    other->setExcludeFromSearch(true);
    ASSERT_NE(record->propertiesWord(), before);
    // Only the reload caused by the undo should be counted.
    services.reloads.clear();

    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->propertiesWord(), before);
    EXPECT_EQ(other->propertiesWord(), otherBefore);
    // Undo must release every lock it takes, or the depth would stay above 0.
    EXPECT_EQ(kbase->lockDepth(), 0);
    // Both records share one reload, so restoring many does not cause one for each.
    ASSERT_EQ(services.reloads.size(), 1u);
    EXPECT_EQ(services.reloads[0].operation, quint32(KOperationProperties));
    EXPECT_EQ(services.reloads[0].records,
              (QList<quint32>{record->krecordID(), other->krecordID()}));
    // Restored properties reload after a short delay, unlike restored parents, which reload at
    // once.
    EXPECT_DOUBLE_EQ(services.reloads[0].delay, 0.1);
    EXPECT_TRUE(kbase->isFlushPending());
}

TEST_F(DatabaseUndo, RestoredFlagsRefreshTheGroupsCachedCounts)
{
    // Marks the record unread before the push, so the saved word has the unread flag set and the
    // checked flag clear.
    record->setUnread(true);
    ASSERT_EQ(groupA->state(), 0);
    ASSERT_EQ(groupA->numberOfUnreadChildren(), 1);
    // The count reaches up the tree: the root includes the unread record inside group A.
    ASSERT_EQ(root->numberOfUnreadChildren(), 1);
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Unread"));
    const quint32 unreadUnchecked = record->propertiesWord();

    // Read and checked now, then undone.
    record->setProperties((unreadUnchecked & ~KRecord::kUnreadBit) | KRecord::kCheckedBit);
    EXPECT_EQ(groupA->numberOfUnreadChildren(), 0);
    EXPECT_EQ(root->numberOfUnreadChildren(), 0);
    EXPECT_EQ(groupA->state(), 1);
    // Undo has to refresh the cached counts as well as the word; otherwise the groups would still
    // report 0 unread and the checked state.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(groupA->numberOfUnreadChildren(), 1);
    EXPECT_EQ(root->numberOfUnreadChildren(), 1);
    EXPECT_EQ(groupA->state(), 0);
    EXPECT_EQ(record->state(), 0);
}

TEST_F(DatabaseUndo, SetPropertiesWithTheSameWordLeavesTheRecordAlone)
{
    // Moves the clock on, so that a new time of change would differ from the old one and be
    // noticed.
    clock.advance(10.0);
    // Writes out what is pending, so that any change found afterwards must come from the call
    // under test.
    ASSERT_TRUE(kbase->forceFlush());
    const double changing = record->changing();
    record->setProperties(record->propertiesWord());
    EXPECT_EQ(record->changing(), changing);
    EXPECT_FALSE(kbase->brain()->hasChanges());
}

TEST_F(DatabaseUndo, ParentsUndoPutsTheRecordBackAndSelectsIt)
{
    // Builds the wiki strings first. Without this, their absence after the undo would show
    // nothing.
    ASSERT_TRUE(kbase->wikiLinksExcludingRecord(record));
    ASSERT_TRUE(kbase->wikiStrings());
    ASSERT_TRUE(kbase->pushParentsOfRecord(record, "Move"));
    ASSERT_TRUE(record->moveToGroups({groupB}, false));
    ASSERT_EQ(record->parentContainers(), QList<KRecord*>{groupB});
    services.reloads.clear();

    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->parentContainers(), QList<KRecord*>{groupA});
    // Which records link may have changed: the wiki strings are built anew.
    EXPECT_FALSE(kbase->wikiStrings());
    ASSERT_EQ(services.reloads.size(), 1u);
    EXPECT_EQ(services.reloads[0].operation, quint32(KOperationMove));
    EXPECT_EQ(services.reloads[0].records, idsOf({record}));
    // The restored record is also the selection, so it can be found in the place it returned to.
    EXPECT_EQ(services.reloads[0].selection, idsOf({record}));
    EXPECT_LT(services.reloads[0].delay, 0.0); // at once
    EXPECT_EQ(newestTitle(kbase->redoBuffer()), "Move");

    // Undo saved group B, the parent at that moment, so redo moves the record there again and a
    // further undo brings it back to A.
    ASSERT_TRUE(kbase->redo());
    EXPECT_EQ(record->parentContainers(), QList<KRecord*>{groupB});
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->parentContainers(), QList<KRecord*>{groupA});
}

TEST_F(DatabaseUndo, ParentsUndoSkipsGroupsThatAreGoneOrWouldMakeACycle)
{
    struct Case {
        const char* name;
        // Run between the push and the undo, to spoil one or more of the saved parents.
        std::function<void(DatabaseUndo&)> afterPush;
        std::function<QList<KRecord*>(DatabaseUndo&)> expected;
    };
    // Each case starts with the record (a group here) in A and B.
    const QList<Case> cases = {
        {"a deleted target group is left out",
         [](DatabaseUndo& t) {
             // Moved to C first, so that a successful restore is visible as a change of parents.
             // Of the saved A and B only A still exists.
             t.subject->moveToGroups({t.groupC}, false);
             t.groupB->destroyRow();
         },
         [](DatabaseUndo& t) { return QList<KRecord*>{t.groupA}; }},
        {"a saved parent that is now below the record is left out",
         [](DatabaseUndo& t) {
             t.subject->moveToGroups({t.groupC}, false);
             // Group A now lies inside the subject. Putting the subject back into A would make
             // each contain the other, so only B is restored.
             t.groupA->moveToGroups({t.subject}, false);
         },
         [](DatabaseUndo& t) { return QList<KRecord*>{t.groupB}; }},
        {"a saved parent that can no longer hold children is left out",
         [](DatabaseUndo& t) {
             t.subject->moveToGroups({t.groupC}, false);
             // The group becomes a plain text record, so it still exists but can no longer be a
             // parent.
             t.groupA->setContentType(PlainTextType);
         },
         [](DatabaseUndo& t) { return QList<KRecord*>{t.groupB}; }},
        {"with every saved parent gone the record stays where it is",
         [](DatabaseUndo& t) {
             // Neither saved parent is left. The subject must not end up without a group, so it
             // keeps C.
             t.subject->moveToGroups({t.groupC}, false);
             t.groupA->destroyRow();
             t.groupB->destroyRow();
         },
         [](DatabaseUndo& t) { return QList<KRecord*>{t.groupC}; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New groups for each case, because the cases destroy or convert A and B. Group C and the
        // root are left intact and are shared by all.
        subject = makeGroup(*kbase);
        groupA = makeGroup(*kbase);
        groupB = makeGroup(*kbase);
        ASSERT_TRUE(addChild(root, groupA) && addChild(root, groupB));
        ASSERT_TRUE(addChild(groupA, subject) && addChild(groupB, subject));
        kbase->resetUndoBuffer();
        ASSERT_TRUE(kbase->pushParentsOfRecord(subject, "Move"));
        c.afterPush(*this);
        services.reloads.clear();

        // Undo answers yes even when saved parents were skipped, including the case in which none
        // was left.
        ASSERT_TRUE(kbase->undo());
        EXPECT_EQ(subject->parentContainers(), c.expected(*this));
        // The record counts as changed all the same.
        ASSERT_EQ(services.reloads.size(), 1u);
        EXPECT_EQ(services.reloads[0].records, idsOf({subject}));
        EXPECT_EQ(services.reloads[0].selection, idsOf({subject}));
        // The skipping paths must release the lock as well.
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
}

TEST_F(DatabaseUndo, ParentsUndoOfADeletedRecordChangesNothingAndConsumesTheSnapshot)
{
    ASSERT_TRUE(kbase->pushParentsOfRecord(record, "Delete"));
    // Destroyed after the push, so the snapshot names an id that no record has any more.
    record->destroyRow();
    services.reloads.clear();
    // The answer is yes although nothing is restored: the snapshot is used up rather than left to
    // block the older ones.
    ASSERT_TRUE(kbase->undo());
    EXPECT_TRUE(services.reloads.empty());
    EXPECT_FALSE(kbase->canUndo());
    // Nothing was left to record for redo.
    EXPECT_FALSE(kbase->canRedo());
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(DatabaseUndo, GroupingAppendsTheNewGroupsWayToTheTrash)
{
    KRecord* trash = kbase->trashGroup();
    KRecord* other = makeRecord(*kbase);
    ASSERT_TRUE(addChild(groupB, other));
    // Pushed before the new group exists, so the snapshot knows only the two records and their old
    // parents.
    ASSERT_TRUE(kbase->pushParentsOfRecords({record, other}, "Group"));
    // Grouping: a new group in the root takes both records.
    KRecord* grouped = makeGroup(*kbase);
    ASSERT_TRUE(addChild(root, grouped));
    ASSERT_TRUE(record->moveToGroups({grouped}, false));
    ASSERT_TRUE(other->moveToGroups({grouped}, false));
    // Adds an entry to the snapshot already pushed, naming the trash as the new group's parent.
    // The group goes there when the grouping is undone, and it takes only one undo for all three.
    ASSERT_TRUE(kbase->appendParent(trash, grouped));

    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->parentContainers(), QList<KRecord*>{groupA});
    EXPECT_EQ(other->parentContainers(), QList<KRecord*>{groupB});
    EXPECT_EQ(grouped->parentContainers(), QList<KRecord*>{trash});
}

TEST_F(DatabaseUndo, AppendsNeedANewestParentsSnapshot)
{
    // An append extends the newest snapshot and does not create one, so it fails on an empty
    // history.
    EXPECT_FALSE(kbase->appendParent(groupB, record)); // no snapshot
    EXPECT_FALSE(kbase->appendParentsOfRecord(record));
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    // The newest snapshot holds properties, where the values are properties words. A parent's id
    // has no place there, so the append is refused.
    EXPECT_FALSE(kbase->appendParent(groupB, record));
    EXPECT_FALSE(kbase->appendParentsOfRecords({record}));
    ASSERT_TRUE(kbase->pushParentsOfRecord(groupA, "Move"));
    // A parents snapshot is now the newest, so these refusals are due to the null and empty
    // arguments alone.
    EXPECT_FALSE(kbase->appendParent(nullptr, record));
    EXPECT_FALSE(kbase->appendParent(groupB, nullptr));
    EXPECT_FALSE(kbase->appendParentsOfRecords({}));
    const QByteArray before = kbase->undoBuffer()->first();
    ASSERT_TRUE(kbase->appendParentsOfRecord(record));
    QByteArray expected = before;
    // The new entry goes to the end and the earlier bytes stay as they were: group A as the value,
    // the record's id as the key.
    keyeddata::addUnsigned(expected, groupA->krecordID(), record->krecordID());
    EXPECT_EQ(kbase->undoBuffer()->first(), expected);
}

TEST_F(DatabaseUndo, PopTakesTheNewestBack)
{
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Locking"));
    // "Locking" is the newest and goes first, which leaves "Label". The second pop empties the
    // list and the third has nothing to take.
    ASSERT_TRUE(kbase->pop());
    EXPECT_EQ(newestTitle(kbase->undoBuffer()), "Label");
    ASSERT_TRUE(kbase->pop());
    EXPECT_FALSE(kbase->pop());
}

TEST_F(DatabaseUndo, ApplyingRefusesMissingListsAndUnknownKinds)
{
    QList<QByteArray> from;
    QList<QByteArray> to;
    // Refused one after the other: a missing list to take from, a list with no snapshot in it, and
    // no database.
    EXPECT_FALSE(KBase2::kbase(kbase, nullptr, &to));
    EXPECT_FALSE(KBase2::kbase(kbase, &from, &to));
    EXPECT_FALSE(KBase2::kbase(nullptr, &from, &to));

    QByteArray odd;
    // A kind that is neither properties nor parents. The rest is well formed and would give the
    // record label data of 5, so only the kind can be the reason for refusing.
    keyeddata::addUnsigned(odd, 0x58585858, 1);
    keyeddata::addString(odd, "Label", 2);
    keyeddata::addUnsigned(odd, 5, record->krecordID());
    from << odd;
    EXPECT_FALSE(KBase2::kbase(kbase, &from, &to));
    // A refused snapshot stays where it was and nothing is passed to the other list, so the two
    // lists remain in step.
    EXPECT_EQ(from, QList<QByteArray>{odd});
    EXPECT_TRUE(to.isEmpty());
    EXPECT_NE(record->label(), 5u);
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(DatabaseUndo, MenuTitlesNameTheNewestSnapshot)
{
    EXPECT_TRUE(kbase->undoMenuItemTitle().isNull());
    EXPECT_TRUE(kbase->redoMenuItemTitle().isNull());
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Locking"));
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, "Label"));
    EXPECT_EQ(kbase->undoMenuItemTitle(), "Undo Label");
    EXPECT_TRUE(kbase->redoMenuItemTitle().isNull());
    // The title moves with the snapshot: "Label" goes to the redo side and "Locking" becomes the
    // newest to undo.
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(kbase->undoMenuItemTitle(), "Undo Locking");
    EXPECT_EQ(kbase->redoMenuItemTitle(), "Redo Label");

    // A snapshot without a title has no menu title.
    ASSERT_TRUE(kbase->pushPropertiesOfRecord(record, QString()));
    // The snapshot was accepted, but its missing title gives a null string and not the word "Undo"
    // alone.
    EXPECT_TRUE(kbase->undoMenuItemTitle().isNull());
}

TEST_F(DatabaseUndo, ClassPushesReachEveryOpenDatabase)
{
    // Pushes over all databases reach those added here, so both have to be added before the first
    // such push.
    KBase2::addKBase(kbase);
    KBase2* second = openDatabase(QStringLiteral("Second.zrBase2"));
    ASSERT_TRUE(second);
    KBase2::addKBase(second);
    KRecord* foreign = makeRecord(*second);
    ASSERT_TRUE(addChild(second->rootGroup(), foreign));
    foreign->setLabel(1);
    record->setLabel(2);

    // Each database saves only its own records: label 2 goes into the history of the first, label
    // 1 into that of the second.
    ASSERT_TRUE(KBase2::pushPropertiesOfRecordsInAllKBases({record, foreign}, "Label"));
    record->setLabel(7);
    foreign->setLabel(7);
    ASSERT_TRUE(kbase->undo());
    EXPECT_EQ(record->label(), 2u);
    // Undoing in one database leaves the other alone, so the second record keeps 7 until its own
    // database is undone.
    EXPECT_EQ(foreign->label(), 7u);
    ASSERT_TRUE(second->undo());
    EXPECT_EQ(foreign->label(), 1u);

    // Records of one database leave an empty snapshot in the other, titled
    // as the change; undoing it there consumes it and commits nothing.
    ASSERT_TRUE(KBase2::pushParentsOfRecordsInAllKBases({record}, "Move"));
    // The undo above had emptied this list, so the one snapshot in it comes from the push just
    // made.
    ASSERT_EQ(second->undoBuffer()->size(), 1);
    QByteArray headerOnly;
    keyeddata::addUnsigned(headerOnly, 0x50524E54, 1);
    keyeddata::addString(headerOnly, "Move", 2);
    // Kind and title are there, but no entry for a record follows.
    EXPECT_EQ(second->undoBuffer()->first(), headerOnly);
    EXPECT_EQ(second->undoMenuItemTitle(), "Undo Move");
    services.reloads.clear();
    ASSERT_TRUE(second->undo());
    EXPECT_FALSE(second->canUndo());
    EXPECT_TRUE(services.reloads.empty());
    EXPECT_EQ(second->lockDepth(), 0);

    EXPECT_FALSE(KBase2::pushPropertiesOfRecordsInAllKBases({}, "Label"));
}

TEST_F(DatabaseUndo, DeepPushesTakeEveryDescendant)
{
    KRecord* inner = makeRecord(*kbase);
    // Group A now has two children, so the deep push has to save three records: the group, the
    // record and this one.
    ASSERT_TRUE(addChild(groupA, inner));
    root->setLabel(1);
    groupA->setLabel(2);
    record->setLabel(3);
    inner->setLabel(4);
    // Only the group is named; its descendants are found from it. The root lies above it and is
    // not saved.
    ASSERT_TRUE(kbase->pushPropertiesOfDeepRecords({groupA}, "Label"));
    // All four get the same label, so each different value after the undo must come from the
    // snapshot.
    for (KRecord* r : {root, groupA, record, inner})
        r->setLabel(7);
    ASSERT_TRUE(kbase->undo());
    // Unchanged by the undo, which shows that a deep push goes down the tree and not up.
    EXPECT_EQ(root->label(), 7u);
    EXPECT_EQ(groupA->label(), 2u);
    EXPECT_EQ(record->label(), 3u);
    EXPECT_EQ(inner->label(), 4u);
}

} // namespace
