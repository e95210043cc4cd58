// Record attribute operations of the database: which records change, the
// commit each ends in, and the class forms over every open database.
#include "tests/database/AttributeTestSupport.h"

#include "Classes/files/FileAttributes.h"
#include "platform/UserDefaults.h"

#include <QtCore/QFile>

#include <functional>

using dbtest::AttributeTest;

namespace {

// Keeps the order of the given records, so comparisons with a recorded reload check the sequence
// of the IDs as well as which ones are there.
QList<quint32> ids(const QList<KRecord*>& records)
{
    return KBase2::IDsOfRecords(records);
}

// Adds nothing to the fixture and just gives the tests their suite name. Every test starts with
// two registered databases, an empty group in each, and the recorder of reloads and flushes
// installed as the shared services.
class DatabaseAttributes : public AttributeTest {};

// Hands a mixed list to one database. A record of the other database must be skipped without
// making the call fail, and without leaving its own database with something to flush.
TEST_F(DatabaseAttributes, SettersOnSeveralRecordsChangeOnlyTheirOwnDatabase)
{
    struct Case {
        const char* name;
        std::function<bool(KBase2&, const QList<KRecord*>&)> call;
        std::function<bool(KRecord*)> changed;
        quint32 operation;
        // Label, locking and checked report whether a record changed. The exclusions and the
        // script report YES even when no record did.
        bool answersChanged; // else YES whenever it ran
    };
    // Each row pairs a setter with the getter that proves its effect and the operation its commit
    // must carry, so a new list setter can be covered by adding a row.
    const QList<Case> cases = {
        {"label", [](KBase2& k, auto& r) { return k.setLabel(3, r); },
         [](KRecord* r) { return r->label() == 3; }, KOperationLabel, true},
        {"locking", [](KBase2& k, auto& r) { return k.setLocking(true, r); },
         [](KRecord* r) { return r->locked(); }, KOperationLocking, true},
        {"checked", [](KBase2& k, auto& r) { return k.setDeepChecked(true, r); },
         [](KRecord* r) { return r->checked(); }, KOperationState, true},
        {"exclude from tagging",
         [](KBase2& k, auto& r) { return k.setExcludeFromTagging(true, r); },
         [](KRecord* r) { return r->excludeFromTagging(); }, KOperationExcludeFromTagging, false},
        {"exclude from search", [](KBase2& k, auto& r) { return k.setExcludeFromSearch(true, r); },
         [](KRecord* r) { return r->excludeFromSearch(); }, KOperationExcludeFromSearch, false},
        {"script", [](KBase2& k, auto& r) { return k.setScript("/tmp/s.js", r); },
         [](KRecord* r) { return r->hasScript(); }, KOperationScript, false},
    };
    // Each round makes a fresh pair of groups, so a value set by an earlier row cannot make a
    // later check pass.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Groups, so that tagging can be excluded.
        KRecord* mine = makeGroup(*kbase);
        KRecord* theirs = makeGroup(*other);
        ASSERT_TRUE(addChild(group, mine) && addChild(otherGroup, theirs));
        // Drops whatever the set-up recorded, so that the count below covers this one call.
        attributes.reloads.clear();
        EXPECT_TRUE(c.call(*kbase, {mine, theirs}));
        EXPECT_TRUE(c.changed(mine));
        EXPECT_FALSE(c.changed(theirs));
        ASSERT_EQ(attributes.reloads.size(), 1u);
        EXPECT_EQ(attributes.reloads[0].operation, c.operation);
        // The commit names the records as they were given, including the foreign one that was
        // skipped, rather than just those that changed.
        EXPECT_EQ(attributes.reloads[0].records, ids({mine, theirs}));
        // Zero means that the setter released each lock it took.
        EXPECT_EQ(kbase->lockDepth(), 0);
        EXPECT_FALSE(other->shouldFlush());

        // Nothing left to change: the changed flag answers, or YES.
        attributes.reloads.clear();
        // The second call finds the value already set. For "label" answersChanged is true, so the
        // expected answer is NO; for "script" it is false, so the expected answer is YES. In both
        // cases no reload may follow.
        EXPECT_EQ(c.call(*kbase, {mine}), !c.answersChanged);
        EXPECT_TRUE(attributes.reloads.empty());
        // Only records of another database: nothing changes here.
        EXPECT_EQ(c.call(*kbase, {theirs}), !c.answersChanged);
        EXPECT_FALSE(c.changed(theirs));
        EXPECT_TRUE(attributes.reloads.empty());
    }
}

// Runs every setter twice: with a record on the read-only database, and with nothing on the
// writable one. Both must answer NO and leave no lock, commit or changed value behind.
TEST_F(DatabaseAttributes, EverySetterRefusesReadOnlyDatabasesAndEmptyLists)
{
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared && shared->readOnly());
    // The record belongs to the writable database. That alone would not make setScript or the
    // tagging and search exclusions answer NO, since they answer YES for foreign records, so their
    // NO on the shared database comes from its being read-only.
    KRecord* record = doc(*kbase, group);
    using Call = std::function<bool(KBase2&, const QList<KRecord*>&)>;
    // The one-record setters take r.value(0), which is a null pointer for an empty list. The same
    // table therefore also covers a missing record.
    const QList<Call> calls = {
        [](KBase2& k, auto& r) { return k.setLabel(1, r); },
        [](KBase2& k, auto& r) { return k.setLocking(true, r); },
        [](KBase2& k, auto& r) { return k.setDeepChecked(true, r); },
        [](KBase2& k, auto& r) { return k.setDeepUnread(true, r); },
        [](KBase2& k, auto& r) { return k.setExcludeFromTagging(true, r); },
        [](KBase2& k, auto& r) { return k.setExcludeFromSearch(true, r); },
        [](KBase2& k, auto& r) { return k.setExcludeFromSeeAlso(true, r); },
        [](KBase2& k, auto& r) { return k.setExcludeFromClassification(true, r); },
        [](KBase2& k, auto& r) { return k.setScript("x", r); },
        [](KBase2& k, auto& r) { return k.setLabel(1, r.value(0)); },
        [](KBase2& k, auto& r) { return k.toggleLockingOfRecord(r.value(0)); },
        [](KBase2& k, auto& r) { return k.toggleStateOfRecord(r.value(0)); },
        [](KBase2& k, auto& r) { return k.setUnread(true, r.value(0)); },
        [](KBase2& k, auto& r) { return k.setDate(QDateTime::currentDateTimeUtc(), r.value(0)); },
        [](KBase2& k, auto& r) {
            return k.setCreation(QDateTime::currentDateTimeUtc(), r.value(0));
        },
        [](KBase2& k, auto& r) {
            return k.setModification(QDateTime::currentDateTimeUtc(), r.value(0));
        },
        [](KBase2& k, auto& r) {
            return k.setMetaData({{"kMDItemTitle", "t"}}, r.value(0));
        },
        [](KBase2& k, auto& r) { return k.setComment("c", r.value(0)); },
        [](KBase2& k, auto& r) { return k.setThumbnail(dbtest::pictureOf(8, 8), r.value(0)); },
        [](KBase2& k, auto& r) { return k.setAliases("a", r.value(0)); },
    };
    // Comparing the whole word before and after catches a change to any attribute kept in it. The
    // comment, metadata and thumbnail are checked separately after the loop.
    const quint32 before = record->propertiesWord();
    for (qsizetype i = 0; i < calls.size(); ++i) {
        // The rows have no names, so a failure shows the position counted from 0; for example, 8
        // is setScript.
        SCOPED_TRACE(i);
        EXPECT_FALSE(calls[i](*shared, {record}));
        EXPECT_FALSE(calls[i](*kbase, {}));
        // A refusal must leave the locks balanced too, whether the setter turns back before or
        // after locking.
        EXPECT_EQ(shared->lockDepth(), 0);
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
    EXPECT_EQ(record->propertiesWord(), before);
    EXPECT_TRUE(record->comment().isEmpty());
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_FALSE(record->hasMetaData());
    EXPECT_FALSE(record->thumbnailed());
}

// Unlike the list forms of the exclusions and the script, which answer YES for a foreign record,
// these setters answer NO for one.
TEST_F(DatabaseAttributes, OneRecordSettersRefuseRecordsOfAnotherDatabase)
{
    KRecord* theirs = doc(*other, otherGroup);
    EXPECT_FALSE(kbase->setLabel(2, theirs));
    EXPECT_FALSE(kbase->toggleLockingOfRecord(theirs));
    EXPECT_FALSE(kbase->setUnread(true, theirs));
    EXPECT_FALSE(kbase->setComment("c", theirs));
    EXPECT_FALSE(kbase->setAliases("a", theirs));
    EXPECT_EQ(theirs->label(), 0u);
    EXPECT_FALSE(theirs->locked());
    EXPECT_FALSE(theirs->isUnread());
    EXPECT_FALSE(other->shouldFlush());
    EXPECT_TRUE(attributes.reloads.empty());
    // Through the record's own database they do change.
    EXPECT_TRUE(KBase2::setLabelInKBaseOfRecord(2, theirs));
    EXPECT_EQ(theirs->label(), 2u);
    EXPECT_TRUE(other->shouldFlush());
}

// The class forms hand the records to each registered database, which changes its own and commits
// once. One call can thus span databases, which the instance form cannot.
TEST_F(DatabaseAttributes, TheClassFormsChangeEveryDatabaseEachCommittingOnce)
{
    KRecord* mine = doc(*kbase, group);
    KRecord* theirs = doc(*other, otherGroup);
    // The instance form is tried first with the same label. Its NO shows that the change to this
    // record below comes from the class form.
    EXPECT_FALSE(kbase->setLabel(5, {theirs}));
    ASSERT_TRUE(KBase2::setLabelInAllKBases(5, {mine, theirs}));
    EXPECT_EQ(mine->label(), 5u);
    EXPECT_EQ(theirs->label(), 5u);
    // Two records in two databases give two commits, one for each database.
    ASSERT_EQ(attributes.reloads.size(), 2u);
    EXPECT_TRUE(kbase->shouldFlush());
    EXPECT_TRUE(other->shouldFlush());

    ASSERT_TRUE(KBase2::setLockingInAllKBases(true, {mine, theirs}));
    EXPECT_TRUE(mine->locked() && theirs->locked());
    ASSERT_TRUE(KBase2::setDeepCheckedInAllKBases(true, {mine, theirs}));
    EXPECT_TRUE(mine->checked() && theirs->checked());
    ASSERT_TRUE(KBase2::setDeepUnreadInAllKBases(true, {mine, theirs}));
    EXPECT_TRUE(mine->isUnread() && theirs->isUnread());
    // Nothing left to change, and no records.
    EXPECT_FALSE(KBase2::setLabelInAllKBases(5, {mine, theirs}));
    EXPECT_FALSE(KBase2::setLabelInAllKBases(5, {}));

    // With the registry emptied the class form finds no database to ask, so it answers NO and the
    // label stays at the 5 set above.
    KBase2TestAccess::forgetRegistry();
    EXPECT_FALSE(KBase2::setLabelInAllKBases(1, {mine}));
    EXPECT_EQ(mine->label(), 5u);
}

// These two exclusions skip the reload and merely schedule a flush, which the test watches by
// moving the clock by hand.
TEST_F(DatabaseAttributes, ExcludingFromSeeAlsoFlushesAfterASecondWithoutReload)
{
    KRecord* record = doc(*kbase, group);
    using Setter = std::function<bool(KBase2&, const QList<KRecord*>&)>;
    const QList<Setter> setters = {
        [](KBase2& k, const QList<KRecord*>& r) { return k.setExcludeFromSeeAlso(true, r); },
        [](KBase2& k, const QList<KRecord*>& r) { return k.setExcludeFromClassification(true, r); },
    };
    for (const Setter& setter : setters) {
        // flushes() counts the metadata events recorded so far, so the log must be emptied before
        // each setter for the count to start at 0.
        attributes.events.clear();
        ASSERT_TRUE(setter(*kbase, {record}));
        EXPECT_TRUE(kbase->isFlushPending());
        // The two steps bracket the delay: at 0.99 seconds nothing has been written, and at 1.01
        // the flush has happened.
        clock.advance(0.99);
        EXPECT_EQ(flushes(), 0);
        clock.advance(0.02);
        EXPECT_EQ(flushes(), 1);
        EXPECT_TRUE(attributes.reloads.empty());
    }
    EXPECT_TRUE(record->excludeFromSeeAlso());
    EXPECT_TRUE(record->excludeFromClassification());
}

// Marking unread delays the reload by 0.1 seconds, while marking read asks for it at once, which
// shows as a negative delay.
TEST_F(DatabaseAttributes, MarkingReadReloadsAtOnceAndUnreadAfterTheDelay)
{
    KRecord* inner = makeGroup(*kbase);
    ASSERT_TRUE(addChild(group, inner));
    // This record is added after the inner group. Going depth first therefore reaches b, inside
    // that group, before a, which gives the order b, a expected below.
    KRecord* a = doc(*kbase, group);
    KRecord* b = doc(*kbase, inner);

    ASSERT_TRUE(kbase->setDeepUnread(true, {group}));
    EXPECT_TRUE(a->isUnread() && b->isUnread());
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationUnread));
    EXPECT_DOUBLE_EQ(attributes.reloads[0].delay, 0.1);
    // The records reached (depth first; the groups themselves stay read),
    // not the ones given.
    EXPECT_EQ(attributes.reloads[0].records, ids({b, a}));
    // The count includes records in nested groups: a directly below and b one level down make 2.
    EXPECT_EQ(group->numberOfUnreadChildren(), 2);

    attributes.reloads.clear();
    ASSERT_TRUE(kbase->setDeepUnread(false, {group}));
    EXPECT_FALSE(a->isUnread() || b->isUnread());
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_LT(attributes.reloads[0].delay, 0.0);
    EXPECT_EQ(attributes.reloads[0].records, ids({b, a}));
    EXPECT_EQ(group->numberOfUnreadChildren(), 0);
    // Everything is read by now, so no record changes and the answer is NO.
    EXPECT_FALSE(kbase->setDeepUnread(false, {group}));
}

// The toggle depends on the state of the whole tree: a fully checked group is unchecked, and any
// other state, mixed included, becomes fully checked.
TEST_F(DatabaseAttributes, TogglingTheStateOfAFullyCheckedGroupUnchecksAllBelow)
{
    KRecord* inner = makeGroup(*kbase);
    ASSERT_TRUE(addChild(group, inner));
    KRecord* a = doc(*kbase, group);
    KRecord* b = doc(*kbase, inner);
    ASSERT_TRUE(kbase->setDeepChecked(true, {group}));
    // A state of 1 means that everything below is checked, which is what makes the next toggle
    // uncheck.
    ASSERT_EQ(group->state(), 1);
    attributes.reloads.clear();

    ASSERT_TRUE(kbase->toggleStateOfRecord(group));
    for (KRecord* r : {group, inner, a, b})
        EXPECT_FALSE(r->checked());
    // Four records changed but the buffer holds a single action, so one undo takes back the whole
    // toggle.
    ASSERT_EQ(kbase->undoBuffer()->size(), 1);
    EXPECT_EQ(kbase->undoMenuItemTitle(), "Undo State");
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationState));
    EXPECT_EQ(attributes.reloads[0].records.value(0), group->krecordID());
    // The tree has just four records, so 5 entries mean that the group is listed twice: once as
    // the record given and once among those reached.
    EXPECT_EQ(attributes.reloads[0].records.size(), 5); // the group, then all reached

    // Not fully checked: checks all.
    ASSERT_TRUE(a->setChecked(true));
    // With a checked and b unchecked the group is mixed, so this toggle checks everything instead
    // of clearing it.
    ASSERT_TRUE(kbase->toggleStateOfRecord(group));
    for (KRecord* r : {group, inner, a, b})
        EXPECT_TRUE(r->checked());
    // And undo puts the mixed state back.
    ASSERT_TRUE(kbase->undo());
    // Undo restores the value each record had before. It does not simply reverse the toggle, which
    // would have left a unchecked as well.
    EXPECT_TRUE(a->checked());
    EXPECT_FALSE(b->checked());
    // A state of -1 stands for a mixed group.
    EXPECT_EQ(group->state(), -1);
}

// Runs each one-record setter with a real change and expects exactly one commit, with the right
// operation, that record and the usual delay of 0.1 seconds.
TEST_F(DatabaseAttributes, OneRecordSettersCommitTheirOperation)
{
    struct Case {
        const char* name;
        std::function<bool(KBase2&, KRecord*)> call;
        quint32 operation;
    };
    const QDateTime date = QDateTime(QDate(2020, 5, 6), QTime(7, 8, 9), Qt::UTC);
    // The rows run in order on one record, so each must bring a value it does not hold yet. The
    // date setters use 6, 7 and 8 May for this reason, since an unchanged date would commit
    // nothing.
    const QList<Case> cases = {
        {"label", [](KBase2& k, KRecord* r) { return k.setLabel(4, r); }, KOperationLabel},
        {"toggle locking", [](KBase2& k, KRecord* r) { return k.toggleLockingOfRecord(r); },
         KOperationLocking},
        {"unread", [](KBase2& k, KRecord* r) { return k.setUnread(true, r); }, KOperationUnread},
        {"date", [date](KBase2& k, KRecord* r) { return k.setDate(date, r); }, KOperationDates},
        {"creation", [date](KBase2& k, KRecord* r) { return k.setCreation(date.addDays(1), r); },
         KOperationDates},
        {"modification",
         [date](KBase2& k, KRecord* r) { return k.setModification(date.addDays(2), r); },
         KOperationDates},
        {"metadata",
         [](KBase2& k, KRecord* r) {
             return k.setMetaData({{"kMDItemAuthors", QStringList{"Ann Lee"}}}, r);
         },
         KOperationMetaData},
        {"comment", [](KBase2& k, KRecord* r) { return k.setComment("said", r); },
         KOperationComment},
        {"thumbnail",
         [](KBase2& k, KRecord* r) { return k.setThumbnail(dbtest::pictureOf(20, 10), r); },
         KOperationThumbnail},
    };
    KRecord* record = doc(*kbase, group);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        attributes.reloads.clear();
        EXPECT_TRUE(c.call(*kbase, record));
        ASSERT_EQ(attributes.reloads.size(), 1u);
        EXPECT_EQ(attributes.reloads[0].operation, c.operation);
        EXPECT_EQ(attributes.reloads[0].records, ids({record}));
        EXPECT_DOUBLE_EQ(attributes.reloads[0].delay, 0.1);
        EXPECT_EQ(kbase->lockDepth(), 0);
        // A missing record must be answered with NO rather than be dereferenced.
        EXPECT_FALSE(c.call(*kbase, nullptr));
    }
    EXPECT_EQ(record->label(), 4u);
    EXPECT_TRUE(record->locked());
    EXPECT_TRUE(record->isUnread());
    // The value is the one from the creation row, a day after the date that the earlier row set.
    EXPECT_EQ(record->creationDate(), date.addDays(1));
    EXPECT_EQ(record->modificationDate(), date.addDays(2));
    // The authors go in as a list of strings but are read back as plain text.
    EXPECT_EQ(record->metaDataForKey("kMDItemAuthors"), "Ann Lee");
    EXPECT_TRUE(record->thumbnailed());
    // A picture that was handed over counts as a real thumbnail, not as an icon standing in for
    // one.
    EXPECT_FALSE(record->thumbnailIsIcon());
}

// Setting a value the record already has must not commit. The answer still differs by setter:
// metadata says NO, the others tried here say YES.
TEST_F(DatabaseAttributes, UnchangedValuesCommitNothing)
{
    KRecord* record = doc(*kbase, group);
    // The starting values are set on the record itself, past the database, so they leave no reload
    // that would spoil the check for none below.
    record->setUnread(true);
    const QDateTime date = QDateTime(QDate(2021, 1, 2), QTime(3, 4, 5), Qt::UTC);
    record->setCreationDate(date);
    // Both dates get the same value, so that setDate has nothing to change in either.
    record->setModificationDate(date);
    record->setLabel(2);
    ASSERT_TRUE(record->setMetaData({{"kMDItemAuthors", QStringList{"Ann Lee"}}}));

    // Answered YES, but nothing is committed.
    EXPECT_TRUE(kbase->setUnread(true, record));
    EXPECT_TRUE(kbase->setLabel(2, record));
    EXPECT_TRUE(kbase->setDate(date, record));
    EXPECT_TRUE(kbase->setThumbnail(nullptr, record));
    // Answered NO.
    EXPECT_FALSE(kbase->setMetaData({{"kMDItemAuthors", QStringList{"Ann Lee"}}}, record));
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_EQ(kbase->lockDepth(), 0);

    // Toggling always commits.
    ASSERT_TRUE(kbase->toggleLockingOfRecord(record));
    // A toggle has no unchanged case, because the new value is the opposite of the current one.
    ASSERT_EQ(attributes.reloads.size(), 1u);
}

// Follows one comment to its three places: the record, the index field, and the file outside the
// database. The file is written later than the other two, so the clock has to be moved on before
// it is read.
TEST_F(DatabaseAttributes, ACommentIsComposedIndexedAndWrittenToTheFile)
{
    if (!KRecord::systemSupportsFinderData()) GTEST_SKIP() << "no user attributes here";
    const QString file = path("outside/Note.txt");
    QDir().mkpath(path("outside"));
    {
        // The inner block closes the file, and so writes out its text, before the record is
        // pointed at it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text");
    }
    KRecord* record = doc(*kbase, group);
    record->setPath(record->storedFormOfPath(file));
    record->setIndexed(true);
    // The write to the file is expected because the content lies outside the database, so this has
    // to hold before the comment is set.
    ASSERT_TRUE(record->external());

    // The input spells the last letter as e followed by a combining accent, five characters in
    // all. It must be stored as the composed form of four characters.
    ASSERT_TRUE(kbase->setComment(QStringLiteral("Cafe\u0301"), record));
    EXPECT_EQ(record->comment(), QStringLiteral("Caf\u00E9"));
    ASSERT_TRUE(record->commentField());
    EXPECT_EQ(record->commentField()->string(), QStringLiteral("Caf\u00E9"));
    ASSERT_EQ(attributes.reloads.size(), 1u);
    EXPECT_EQ(attributes.reloads[0].operation, quint32(KOperationComment));
    clock.advance(0.3); // the file's comment is written shortly after
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("Caf\u00E9"));

    // The same comment again: NO, and the file is left alone.
    ASSERT_TRUE(varno::setFinderComment(QStringLiteral("changed outside"), file));
    attributes.reloads.clear();
    EXPECT_FALSE(kbase->setComment(QStringLiteral("Caf\u00E9"), record));
    // The decomposed spelling must also count as unchanged, so the comparison has to be made after
    // composing.
    EXPECT_FALSE(kbase->setComment(QStringLiteral("Cafe\u0301"), record));
    // Waits well beyond the 0.3 seconds that were enough for the first write, so a late one would
    // be seen too.
    clock.advance(1.0);
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("changed outside"));
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_EQ(kbase->lockDepth(), 0);

    // A comment of a record inside the database stays in the database.
    KRecord* inside = doc(*kbase, group);
    ASSERT_TRUE(kbase->setComment(QStringLiteral("inner"), inside));
    EXPECT_EQ(inside->comment(), "inner");
}

// The wiki strings are a set of titles and aliases that is built on demand. Changing aliases must
// update that set in place, and a flush is scheduled without a reload.
TEST_F(DatabaseAttributes, AliasesMoveInTheWikiStringsAndFlushWithoutReload)
{
    KRecord* record = doc(*kbase, group);
    record->setTitle(QStringLiteral("Named Note"));
    record->setAliases(QStringLiteral("Old Alias"));
    KRecord* neighbour = doc(*kbase, group);
    neighbour->setAliases(QStringLiteral("Other"));
    KRecord* trashed = doc(*kbase, kbase->trashGroup());
    trashed->setAliases(QStringLiteral("Gone Alias"));
    // Built from the linkable records: the trash's are not.
    ASSERT_TRUE(kbase->wikiLinksExcludingRecord(neighbour));
    ASSERT_TRUE(kbase->wikiStrings());
    ASSERT_EQ(*kbase->wikiStrings(), (QSet<QString>{"Named Note", "Old Alias", "Other"}));

    ASSERT_TRUE(kbase->setAliases(QStringLiteral("New One; Second"), record));
    EXPECT_EQ(record->aliases(), "New One; Second");
    // The semicolon separates aliases, so "New One; Second" adds two strings. "Old Alias" goes,
    // while the title and the neighbour's alias stay.
    EXPECT_EQ(*kbase->wikiStrings(), (QSet<QString>{"Named Note", "New One", "Second", "Other"}));
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_TRUE(kbase->isFlushPending());
    EXPECT_EQ(kbase->lockDepth(), 0);

    // A record in the trash takes no part in wiki links.
    ASSERT_TRUE(kbase->setAliases(QStringLiteral("Trash Alias"), trashed));
    EXPECT_FALSE(kbase->wikiStrings()->contains("Trash Alias"));
    EXPECT_EQ(trashed->aliases(), "Trash Alias");

    // Without the set the aliases change all the same, and no set is made.
    kbase->releaseWikiStrings();
    ASSERT_TRUE(kbase->setAliases(QString(), record));
    EXPECT_TRUE(record->aliases().isEmpty());
    // The setter updates a set that exists but does not build one, so the set stays absent until
    // links are asked for again.
    EXPECT_FALSE(kbase->wikiStrings());
}

// These forms find the database from the record itself, so the caller need not know which one is
// open. A record without a database, or no record, must give NO.
TEST_F(DatabaseAttributes, ClassFormsThroughTheRecordsDatabase)
{
    KRecord* theirs = doc(*other, otherGroup);
    const QDateTime date = QDateTime(QDate(2019, 3, 4), QTime(5, 6, 7), Qt::UTC);
    EXPECT_TRUE(KBase2::setUnreadInKBaseOfRecord(true, theirs));
    EXPECT_TRUE(KBase2::setDateInKBaseOfRecord(date, theirs));
    EXPECT_TRUE(KBase2::setCreationInKBaseOfRecord(date.addDays(-1), theirs));
    EXPECT_TRUE(KBase2::setModificationInKBaseOfRecord(date, theirs));
    EXPECT_TRUE(
        KBase2::setMetaDataInKBaseOfRecord({{"kMDItemAuthors", QStringList{"Bo Li"}}}, theirs));
    EXPECT_TRUE(KBase2::setCommentInKBaseOfRecord("c", theirs));
    EXPECT_TRUE(KBase2::setAliasesInKBaseOfRecord("a", theirs));
    EXPECT_TRUE(KBase2::setThumbnailInKBaseOfRecord(nullptr, theirs));
    // A path of the test's own that names no file: the title setter below
    // finds nothing to rename.
    const QString nowhere = path("nowhere/x");
    EXPECT_TRUE(KBase2::setPathInKBaseOfRecord(nowhere, theirs));
    EXPECT_TRUE(KBase2::setStringURLInKBaseOfRecord("https://example.org/", theirs));
    EXPECT_TRUE(KBase2::setTitleInKBaseOfRecord("T", theirs));
    // The extra argument asks for the reload at once. The first title call leaves it out, so the
    // last recorded reload belongs to this one.
    EXPECT_TRUE(KBase2::setTitleInKBaseOfRecord("U", theirs, true));
    EXPECT_TRUE(theirs->isUnread());
    EXPECT_EQ(theirs->creationDate(), date.addDays(-1));
    EXPECT_EQ(theirs->comment(), "c");
    EXPECT_EQ(theirs->aliases(), "a");
    EXPECT_EQ(theirs->metaDataForKey("kMDItemAuthors"), "Bo Li");
    // The path, URL and title forms reach the other database's own setters.
    EXPECT_EQ(theirs->path(), nowhere);
    EXPECT_EQ(theirs->stringURL(), "https://example.org/");
    EXPECT_EQ(theirs->title(), "U");
    ASSERT_FALSE(attributes.reloads.empty());
    EXPECT_EQ(attributes.reloads.back().operation, quint32(KOperationTitle));
    EXPECT_LT(attributes.reloads.back().delay, 0.0); // "U" asked for at once
    EXPECT_EQ(other->lockDepth(), 0);

    // A record of a brain no database holds, and none at all.
    QDir().mkpath(path("Loose.zrBase2"));
    // Opens the brain directly, without a KBase2 around it, so its records are real but no
    // database can be found for them.
    std::unique_ptr<kernel::Brain> brain = openBrain(path("Loose.zrBase2"));
    ASSERT_TRUE(brain);
    auto* loose =
        dynamic_cast<KRecord*>(brain->neuralNetAtIndex(0)->createRow(QList<kernel::Node*>{}));
    ASSERT_TRUE(loose);
    ASSERT_EQ(KBase2::kbaseOfNode(loose), nullptr);
    // Both failures share one loop: a record whose database is unknown and a null pointer.
    const QList<KRecord*> none{loose, nullptr};
    for (KRecord* r : none) {
        EXPECT_FALSE(KBase2::setLabelInKBaseOfRecord(1, r));
        EXPECT_FALSE(KBase2::setUnreadInKBaseOfRecord(true, r));
        EXPECT_FALSE(KBase2::setCommentInKBaseOfRecord("c", r));
        EXPECT_FALSE(KBase2::setPathInKBaseOfRecord("/x", r));
        EXPECT_FALSE(KBase2::setStringURLInKBaseOfRecord("https://example.org/", r));
        EXPECT_FALSE(KBase2::setTitleInKBaseOfRecord("x", r));
        EXPECT_FALSE(KBase2::setFrameInKBaseOfRecord({1, 2, 3, 4}, r));
    }
    // The loose record must also be untouched, so a setter may not write first and look for the
    // database afterwards.
    EXPECT_FALSE(loose->hasPath());
    EXPECT_FALSE(loose->hasURL());
    EXPECT_TRUE(loose->title().isEmpty());
}

// Frames and sorting are stored without the commit that the other attributes end in, so neither a
// reload nor a held lock may remain.
TEST_F(DatabaseAttributes, FramesAndSortingWithoutLockOrCommit)
{
    KRecord* record = doc(*kbase, group);
    ASSERT_TRUE(KBase2::setFrameInKBaseOfRecord({10, 20, 300, 400}, record));
    EXPECT_EQ(record->frame(), (KRecordRect{10, 20, 300, 400}));
    ASSERT_TRUE(KBase2::setSortingInKBaseOfRecord(7, true, group));
    EXPECT_EQ(group->sorting(), 7u);
    EXPECT_TRUE(group->reverseSorting());
    EXPECT_TRUE(attributes.reloads.empty());
    EXPECT_EQ(kbase->lockDepth(), 0);

    // Without a record: the application's own sorting.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // A null record is a valid argument here, not a refusal: the sorting then goes to the user
    // defaults.
    ASSERT_TRUE(KBase2::setSortingInKBaseOfRecord(9, true, nullptr));
    EXPECT_EQ(KBase2::sorting(defaults), 9);
    EXPECT_TRUE(KBase2::reverseSorting(defaults));
    // A null item leads to the same defaults. Both values differ from those of the call before, so
    // leftovers cannot pass the check.
    ASSERT_TRUE(KBase2::setSortingInKBaseOfItem(4, false, nullptr));
    EXPECT_EQ(KBase2::sorting(defaults), 4);
    EXPECT_FALSE(KBase2::reverseSorting(defaults));
}

// An item is first offered to the services as a smart group. If they decline, the sorting goes to
// the record behind the item.
TEST_F(DatabaseAttributes, SortingOfAnItemGoesToItsSmartGroupOrRecord)
{
    struct Items : dbtest::AttributeServices {
        using AttributeServices::AttributeServices;
        // The addresses are made up and serve as identities; the overrides below compare them and
        // do not dereference them.
        ManagerItem* smart = reinterpret_cast<ManagerItem*>(0x10);
        ManagerItem* plain = reinterpret_cast<ManagerItem*>(0x20);
        KRecord* record = nullptr;
        QString smartSorting;
        bool setSortingOfSmartGroupItem(ManagerItem* item, int sorting, bool reverse) override
        {
            // Answering NO for other items is what lets the setter go on to the item's record.
            if (item != smart) return false;
            smartSorting = QStringLiteral("%1 %2").arg(sorting).arg(int(reverse));
            return true;
        }
        KRecord* recordOfItem(ManagerItem* item) const override
        {
            return item == plain ? record : nullptr;
        }
    } items(clock);
    KBaseServices::setShared(&items);
    items.record = group;
    ASSERT_TRUE(KBase2::setSortingInKBaseOfItem(3, true, items.smart));
    // "3 1" is sorting 3 with the reverse flag set.
    EXPECT_EQ(items.smartSorting, "3 1");
    // Once the smart group has accepted the sorting, the record must not receive it as well.
    EXPECT_NE(group->sorting(), 3u);
    ASSERT_TRUE(KBase2::setSortingInKBaseOfItem(6, false, items.plain));
    EXPECT_EQ(group->sorting(), 6u);
    EXPECT_FALSE(group->reverseSorting());
    // The local services end with this test, so the shared pointer is moved back to the fixture's
    // own before they are destroyed.
    KBaseServices::setShared(&attributes);
}

} // namespace
