// The brain lock, the committing unlocks and the flush, on a fake clock.
#include "tests/database/DatabaseTestSupport.h"

#include "platform/FaultPlan.h"

#include <functional>

using dbtest::DatabaseTest;

namespace {

// Fixture of the lock tests: one open database and one record in it, with the calls to the
// services logged in services.events and services.reloads. The tests move the clock by hand and
// compare counts and times, so a delay of seconds costs no waiting.
class DatabaseLock : public DatabaseTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, ahead of openDatabase() and makeRecord(). A failed ASSERT
        // in here makes GoogleTest skip the test body, which is why the tests use both pointers
        // without checking them.
        DatabaseTest::SetUp();
        kbase = openDatabase();
        ASSERT_TRUE(kbase);
        services.lockWatched = kbase;
        record = makeRecord(*kbase);
        ASSERT_TRUE(record);
        services.events.clear(); // what setting up asked
    }
    // forceFlush reached the brain (the metadata files go first).
    int flushes() const { return int(services.events.count(QStringLiteral("metadata"))); }

    // Plain pointers that this fixture does not delete.
    KBase2* kbase = nullptr;
    KRecord* record = nullptr;
};

TEST_F(DatabaseLock, UnchangedCommitOnlyUnlocks)
{
    kbase->lockBrain();
    EXPECT_FALSE(kbase->unlockBrainAndCommit(false, KOperationTitle, {record}));
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_FALSE(kbase->isFlushPending());
    EXPECT_FALSE(kbase->shouldFlush());
    // Five seconds is well past the one-second delay of a normal commit, so a flush scheduled by
    // mistake would have run by now.
    clock.advance(5.0);
    EXPECT_TRUE(services.reloads.empty());
    EXPECT_EQ(flushes(), 0);
    // The record made in SetUp() is still unwritten. The false passed above therefore speaks for
    // the caller's own bracket only, and the unlock does not look at the brain to decide
    // otherwise.
    EXPECT_TRUE(kbase->brain()->hasChanges());
}

TEST_F(DatabaseLock, CommitsFlushOnceAfterTheLastAndReloadEach)
{
    kbase->lockBrain();
    EXPECT_TRUE(kbase->unlockBrainAndCommit(true, KOperationTitle, {record}));
    EXPECT_TRUE(kbase->shouldFlush());
    // Timeline: the first commit at 0.0 would flush at 1.0, the second at 0.5 moves that to 1.5.
    // The clock then stops at 1.49, with nothing written, and at 1.51, with one flush for both
    // commits.
    clock.advance(0.5);
    kbase->lockBrain();
    EXPECT_TRUE(kbase->unlockBrainAndCommit(true, KOperationComment, {record}));
    clock.advance(0.99);
    EXPECT_EQ(flushes(), 0);
    EXPECT_TRUE(kbase->shouldFlush());
    clock.advance(0.02);
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(kbase->brain()->hasChanges());
    // A timer left over from the first commit would raise the count to 2 here.
    clock.advance(5.0);
    EXPECT_EQ(flushes(), 1);

    // Reloads are not merged as the flushes are: two commits ask for two reloads, each stamped
    // with the time of its commit and carrying its own operation. The ASSERT guards the indexing
    // below.
    ASSERT_EQ(services.reloads.size(), 2u);
    const dbtest::Reload& first = services.reloads[0];
    EXPECT_EQ(first.operation, quint32(KOperationTitle));
    EXPECT_EQ(first.records, QList<quint32>{record->krecordID()});
    EXPECT_DOUBLE_EQ(first.delay, 0.1);
    EXPECT_DOUBLE_EQ(first.at, 0.0);
    EXPECT_EQ(services.reloads[1].operation, quint32(KOperationComment));
    EXPECT_DOUBLE_EQ(services.reloads[1].delay, 0.1);
    EXPECT_DOUBLE_EQ(services.reloads[1].at, 0.5);
}

// Each committing unlock: whether it flushes at once, and the reload it asks.
struct Commit {
    const char* name;
    std::function<bool(KBase2&, KRecord*)> call; // answers the result (YES where none)
    // True when the outermost unlock writes before it returns; false when the write waits for the
    // one-second delay.
    bool flushAtOnce;
    // True when the reload is asked with a negative delay instead of the usual 0.1.
    bool immediateReload;
    // True when the reload carries the record as its selection, false when the selection is empty.
    bool selected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name of a failing parameter
// instead of its raw bytes.
void PrintTo(const Commit& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface only adds GetParam(), so the parameterised tests keep the SetUp() and the
// helpers of DatabaseLock.
class CommittingUnlocks : public DatabaseLock, public ::testing::WithParamInterface<Commit> {};

TEST_P(CommittingUnlocks, FlushAndReloadAsEachVariantPromises)
{
    const Commit& c = GetParam();
    // Two locks, so that the same call runs once as an inner unlock (depth 2 to 1) and once as the
    // outermost one (1 to 0).
    kbase->lockBrain();
    kbase->lockBrain();
    EXPECT_TRUE(c.call(*kbase, record));
    EXPECT_EQ(kbase->lockDepth(), 1);
    // Inside the outer bracket nothing is written yet.
    EXPECT_EQ(flushes(), 0);
    // The inner commit leaves its mark even in the variants that flush at once: the write is put
    // off to the outer bracket, not dropped.
    EXPECT_TRUE(kbase->shouldFlush());
    ASSERT_EQ(services.reloads.size(), 1u);
    EXPECT_EQ(services.reloads[0].operation, quint32(KOperationLabel));
    EXPECT_EQ(services.reloads[0].records, QList<quint32>{record->krecordID()});
    // The reload is asked already by the inner unlock. An immediate one shows as a delay below 0,
    // a normal one as 0.1.
    if (c.immediateReload)
        EXPECT_LT(services.reloads[0].delay, 0.0);
    else
        EXPECT_DOUBLE_EQ(services.reloads[0].delay, 0.1);
    EXPECT_EQ(services.reloads[0].selection,
              c.selected ? QList<quint32>{record->krecordID()} : QList<quint32>());

    // The outer bracket commits the same way, unlocked: now it writes.
    services.reloads.clear();
    EXPECT_TRUE(c.call(*kbase, record));
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_EQ(flushes(), c.flushAtOnce ? 1 : 0);
    // For the delayed variants the second runs out exactly here and brings the count from 0 to 1.
    // For the others it must stay at 1, which shows that no delayed flush was left behind the
    // immediate one.
    clock.advance(1.0);
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(kbase->brain()->hasChanges());
}

INSTANTIATE_TEST_SUITE_P(
    Variants, CommittingUnlocks,
    ::testing::Values(Commit{"Commit",
                             [](KBase2& k, KRecord* r) {
                                 return k.unlockBrainAndCommit(true, KOperationLabel, {r});
                             },
                             false, false, false},
                      Commit{"ImmediatelyFlushNow",
                             [](KBase2& k, KRecord* r) {
                                 // The two lists are the changed records and the selection; the
                                 // last argument asks for the flush at once.
                                 return k.unlockBrainAndCommitImmediately(true, KOperationLabel,
                                                                          {r}, {r}, true);
                             },
                             true, true, true},
                      Commit{"ImmediatelyLater",
                             [](KBase2& k, KRecord* r) {
                                 return k.unlockBrainAndCommitImmediately(true, KOperationLabel,
                                                                          {r}, {}, false);
                             },
                             false, true, false},
                      Commit{"Immediately",
                             [](KBase2& k, KRecord* r) {
                                 // With the last two arguments left out the expectations equal
                                 // those of ImmediatelyLater: no selection and a delayed flush.
                                 return k.unlockBrainAndCommitImmediately(true, KOperationLabel,
                                                                          {r});
                             },
                             false, true, false},
                      Commit{"Records",
                             [](KBase2& k, KRecord* r) {
                                 // This unlock gives no result, so the lambda answers true to fit
                                 // the common signature.
                                 k.unlockBrainAndCommitRecords({r}, KOperationLabel);
                                 return true;
                             },
                             false, false, false},
                      Commit{"RecordSelected",
                             [](KBase2& k, KRecord* r) {
                                 return k.unlockBrainAndCommitRecord(r, KOperationLabel, true);
                             },
                             true, true, true},
                      Commit{"RecordUnselected",
                             [](KBase2& k, KRecord* r) {
                                 return k.unlockBrainAndCommitRecord(r, KOperationLabel, false);
                             },
                             true, true, false},
                      Commit{"RecordDefault",
                             [](KBase2& k, KRecord* r) {
                                 // The omitted argument must act like true, so the expectations
                                 // are those of RecordSelected.
                                 return k.unlockBrainAndCommitRecord(r, KOperationLabel);
                             },
                             true, true, true}),
    zarotest::ParamName());

TEST_F(DatabaseLock, UnchangedOrEmptyCommitsOnlyUnlock)
{
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"Immediately NO",
         [&] {
             // A selection and a flush at once are asked for as well, to show that an unchanged
             // commit overrides both. The 8 is KOperationTitle, and the 2 further down
             // KOperationCreate.
             return kbase->unlockBrainAndCommitImmediately(false, 8, {record}, {record}, true);
         }},
        {"Records empty",
         [&] {
             kbase->unlockBrainAndCommitRecords({}, 8);
             return false;
         }},
        {"Record nil", [&] { return kbase->unlockBrainAndCommitRecord(nullptr, 2, true); }},
    };
    // Each round ends at depth 0 with nothing marked or pending, so the next case starts from the
    // same state. The clock moves only after the last, and one check covers them all.
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        kbase->lockBrain();
        EXPECT_FALSE(call());
        EXPECT_EQ(kbase->lockDepth(), 0);
        EXPECT_FALSE(kbase->isFlushPending());
        EXPECT_FALSE(kbase->shouldFlush());
    }
    clock.advance(2.0);
    EXPECT_TRUE(services.reloads.empty());
    EXPECT_EQ(flushes(), 0);
}

TEST_F(DatabaseLock, CodeAllFlushesWithoutReload)
{
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"Commit", [&] { kbase->unlockBrainAndCommit(true, KOperationAll, {record}); }},
        {"Immediately",
         [&] { kbase->unlockBrainAndCommitImmediately(true, KOperationAll, {record}); }},
        {"Records", [&] { kbase->unlockBrainAndCommitRecords({record}, KOperationAll); }},
        {"Record", [&] { kbase->unlockBrainAndCommitRecord(record, KOperationAll); }},
    };
    int expected = 0;
    for (const auto& [name, call] : cases) {
        SCOPED_TRACE(name);
        // Toggling the flag gives the brain a new change in each round, since the previous round
        // has already written everything.
        record->setUnread(!record->isUnread());
        kbase->lockBrain();
        call();
        // Some variants write inside the call and others wait, so either state is right at this
        // point. After one more second both must have written exactly once.
        EXPECT_TRUE(kbase->shouldFlush() || flushes() == expected + 1);
        clock.advance(1.0);
        EXPECT_EQ(flushes(), ++expected);
        EXPECT_FALSE(kbase->shouldFlush());
    }
    EXPECT_TRUE(services.reloads.empty());
}

TEST_F(DatabaseLock, DelayedFlushInsideABracketWaitsForItsEnd)
{
    kbase->lockBrain();
    kbase->unlockBrainAndCommit(true, KOperationCreate, {record});
    clock.advance(0.5);
    // A look-up takes the lock and is still running when the flush is due.
    kbase->lockBrain();
    // The clock is now at 1.1 and the flush due at 1.0 has met a held lock. It wrote nothing and
    // its timer is used up, but the mark stays, and the mark is what the final unlock goes by.
    clock.advance(0.6);
    EXPECT_EQ(flushes(), 0);
    EXPECT_TRUE(kbase->shouldFlush());
    EXPECT_TRUE(kbase->brain()->hasChanges());
    EXPECT_FALSE(kbase->isFlushPending());
    // It ends with a plain unlock: the flush is scheduled again, not lost.
    kbase->unlockBrain();
    EXPECT_TRUE(kbase->isFlushPending());
    // The new delay counts from the unlock at 1.1, not from the commit. It is due at 2.1, so 2.09
    // is too early and 2.11 is past it.
    clock.advance(0.99);
    EXPECT_EQ(flushes(), 0);
    clock.advance(0.02);
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(kbase->brain()->hasChanges());
}

// The unlock goes by the flush mark and not by the brain's contents: the record from SetUp() is
// still unwritten here, yet nothing is scheduled.
TEST_F(DatabaseLock, PlainUnlockOfACleanDatabaseSchedulesNothing)
{
    kbase->lockBrain();
    kbase->unlockBrain();
    EXPECT_FALSE(kbase->isFlushPending());
    kbase->cancelFlush();
    kbase->lockBrain();
    kbase->unlockBrainAndCommit(true, KOperationCreate, {record});
    // Cancelling drops the mark together with the timer. If the mark stayed, the next plain unlock
    // would schedule the flush again.
    kbase->cancelFlush();
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(kbase->isFlushPending());
    clock.advance(2.0);
    EXPECT_EQ(flushes(), 0);
}

TEST_F(DatabaseLock, ReadOnlyForceFlushWritesNothing)
{
    // A writing brain creates the package and is released at the end of the block, before the same
    // path is opened read-only.
    const QString package = path("Shared.zrBase2");
    {
        auto brain = openBrain(package);
        ASSERT_TRUE(brain);
    }
    KBase2 shared;
    ASSERT_TRUE(shared.setUpWithBrain(openBrain(package, true), package, QString(), true));
    shared.needsFlush();
    // The refused flush must not leave the mark set either, or later unlocks would keep scheduling
    // a write that cannot happen.
    EXPECT_FALSE(shared.forceFlush());
    EXPECT_FALSE(shared.shouldFlush());
    EXPECT_EQ(flushes(), 0);

    KBase2 unopened;
    unopened.needsFlush();
    EXPECT_FALSE(unopened.forceFlush());
    EXPECT_FALSE(unopened.shouldFlush());
}

TEST_F(DatabaseLock, FailedFlushStaysDirtyAndMakesNoBackup)
{
    services.backupDue = true;
    // The brain's files take faults when a plan is active at the open.
    platform::ScopedFaultPlan plan;
    KBase2* faulty = openDatabase(QStringLiteral("Faulty.zrBase2"));
    ASSERT_TRUE(faulty);
    // The fault needs a write to hit, so the new database must hold something unwritten.
    ASSERT_TRUE(faulty->brain()->hasChanges());
    // Resetting after the open starts the count afresh, so that call 1 is the first write of the
    // flush itself.
    plan->reset();
    plan->failCall(platform::FileOperation::Write, 1, platform::FileFault::IOError);
    faulty->lockBrain();
    faulty->unlockBrainAndFlush();
    EXPECT_TRUE(plan->hasFired());
    // The metadata files go before the brain, so this count rises even though the brain's write
    // failed. The mark and hasChanges() tell the real outcome.
    EXPECT_EQ(flushes(), 1);
    EXPECT_TRUE(faulty->shouldFlush());
    EXPECT_TRUE(faulty->brain()->hasChanges());
    EXPECT_FALSE(services.events.contains(QStringLiteral("backup")));
    // The next flush tries again, and a due backup follows a good one.
    plan->reset();
    faulty->flush();
    EXPECT_FALSE(faulty->shouldFlush());
    EXPECT_FALSE(faulty->brain()->hasChanges());
    EXPECT_EQ(services.events.count(QStringLiteral("backup")), 1);
}

TEST_F(DatabaseLock, BackupOnlyWhenDue)
{
    kbase->lockBrain();
    kbase->unlockBrainAndFlush();
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(services.events.contains(QStringLiteral("backup")));
}

TEST_F(DatabaseLock, FlushWritesOnlyWhatWasMarked)
{
    // Clean: flushIfNecessary calls nothing.
    kbase->cancelFlush();
    // The brain still holds the unwritten record from SetUp(), but the mark is gone, and the mark
    // alone decides.
    kbase->lockBrain();
    kbase->unlockBrainAndFlushIfNecessary();
    EXPECT_EQ(flushes(), 0);
    EXPECT_EQ(kbase->lockDepth(), 0);
    // Marked by an earlier change: it writes.
    kbase->needsFlush();
    kbase->lockBrain();
    kbase->unlockBrainAndFlushIfNecessary();
    EXPECT_EQ(flushes(), 1);
    EXPECT_FALSE(kbase->shouldFlush());
}

TEST_F(DatabaseLock, RebuildSkipsTheMetadataFiles)
{
    kbase->setRebuilding(true);
    kbase->needsFlush();
    EXPECT_TRUE(kbase->forceFlush());
    // A count of 0 does not mean that nothing was written: flushes() sees only the metadata step.
    // The brain without changes, checked next, shows that the write took place.
    EXPECT_EQ(flushes(), 0);
    EXPECT_FALSE(kbase->brain()->hasChanges());
}

TEST_F(DatabaseLock, LastUnlockDeliversEventsBeforeTheDepthReachesZero)
{
    kbase->lockBrain();
    kbase->lockBrain();
    kbase->unlockBrain();
    // The inner unlock, from 2 to 1, delivers nothing. Only the one that ends the bracket does,
    // and the @1 in both entries fits a depth not yet lowered.
    EXPECT_TRUE(services.events.isEmpty());
    kbase->unlockBrain();
    EXPECT_EQ(services.events, (QStringList{"stream@1", "log@1"}));
    // Unbalanced releases stop at 0.
    kbase->unlockBrain();
    kbase->unlockBrainAndFlushIfNecessary();
    kbase->decreaseLocking();
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_FALSE(kbase->locked());
    EXPECT_EQ(services.events, (QStringList{"stream@1", "log@1"}));
}

TEST_F(DatabaseLock, UnopenedDatabaseIgnoresTheLock)
{
    KBase2 unopened;
    unopened.lockBrain();
    EXPECT_EQ(unopened.lockDepth(), 0);
    EXPECT_FALSE(unopened.locked());
    // Without a brain lockBrain() does not count, but increaseLocking() does. The depth of 1 made
    // here then shows that none of the unlocks lowers it.
    unopened.increaseLocking();
    unopened.unlockBrain(); // no brain: nothing
    EXPECT_EQ(unopened.lockDepth(), 1);
    unopened.unlockBrainAndFlush();
    unopened.unlockBrainAndFlushAfterDelay();
    EXPECT_EQ(unopened.lockDepth(), 1);
    EXPECT_FALSE(unopened.shouldFlush());
    EXPECT_FALSE(unopened.isFlushPending());
}

TEST_F(DatabaseLock, FlushAfterDelayReplacesThePendingOne)
{
    kbase->lockBrain();
    kbase->unlockBrainAndFlushAfterDelay(3.0);
    // The first flush was due at 3.0. The second call, at 2.0, replaces it with one at 2.5, and
    // the long advance afterwards would reveal the old one if it still ran.
    clock.advance(2.0);
    kbase->lockBrain();
    kbase->unlockBrainAndFlushAfterDelay(0.5);
    clock.advance(0.5);
    EXPECT_EQ(flushes(), 1);
    clock.advance(5.0);
    EXPECT_EQ(flushes(), 1);
    // A delay of 0 flushes at once.
    kbase->lockBrain();
    // Nothing was changed or marked since the last flush, so this unlock asks for the write by
    // itself.
    kbase->unlockBrainAndFlushAfterDelay(0.0);
    EXPECT_EQ(flushes(), 2);
}

TEST_F(DatabaseLock, FilesChangedByTheDatabaseAreStamped)
{
    EXPECT_DOUBLE_EQ(kbase->lastFilesEvent(), 0.0);
    kbase->didChangeFiles(nullptr);
    kbase->didChangeFiles(record); // its file is not inside
    EXPECT_DOUBLE_EQ(kbase->lastFilesEvent(), 0.0);
    // From here on the record counts as having its file inside the database, and the same call
    // that was ignored above sets the stamp.
    services.internals = {record->krecordID()};
    kbase->didChangeFiles(record);
    const double stamp = kbase->lastFilesEvent();
    EXPECT_GT(stamp, 0.0);
    kbase->didChangeFiles();
    // Not a strict comparison, since two calls in a row may read the same time.
    EXPECT_GE(kbase->lastFilesEvent(), stamp);
}

// The codes run without a gap from 0 to 27, with KOperationAll apart at 1000. An enumerator
// inserted in the middle would shift those after it and fail here.
TEST(DatabaseOperationCodes, NumbersAreFixed)
{
    const std::pair<KOperation, quint32> codes[] = {
        {KOperationReloadAll, 0},
        {KOperationSmartGroup, 1},
        {KOperationCreate, 2},
        {KOperationMove, 3},
        {KOperationTrash, 4},
        {KOperationClassify, 5},
        {KOperationReplicate, 6},
        {KOperationDuplicate, 7},
        {KOperationTitle, 8},
        {KOperationGroup, 9},
        {KOperationDelete, 10},
        {KOperationEmptyTrash, 11},
        {KOperationModified, 12},
        {KOperationPath, 13},
        {KOperationURL, 14},
        {KOperationComment, 15},
        {KOperationDates, 16},
        {KOperationProperties, 17},
        {KOperationLocking, 18},
        {KOperationUnread, 19},
        {KOperationState, 20},
        {KOperationLabel, 21},
        {KOperationThumbnail, 22},
        {KOperationScript, 23},
        {KOperationMetaData, 24},
        {KOperationTags, 25},
        {KOperationExcludeFromTagging, 26},
        {KOperationExcludeFromSearch, 27},
        {KOperationAll, 1000},
    };
    for (const auto& [code, number] : codes)
        EXPECT_EQ(quint32(code), number);
}

} // namespace
