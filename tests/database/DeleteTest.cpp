// Deleting records from groups, emptying the trash (files modes, locked
// records, the progress panel, the undo lists) and moving records and items
// into the trash, over two writable databases.

#include "tests/database/AttributeTestSupport.h"

#include "Classes/files/FileManagerExtensions.h"
#include "frameworks/kernel/Node.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace {

using dbtest::AttributeTest;

// What deleting asks of the program around the database.
class TrashServices : public dbtest::AttributeServices {
public:
    using AttributeServices::AttributeServices;
    // Holds IDs in the order of the calls. The ID is read when the call comes in, so the list can
    // still be compared after the records themselves have been destroyed.
    QList<quint32> metaDataDeleted;
    int selectionInvalidations = 0;
    int undoResets = 0;
    bool recycleFails = false;
    QStringList recycled;
    QList<KRecord*> itemRecords;

    void deleteMetaDataFileOfRecord(KBase2&, KRecord* record) override
    {
        metaDataDeleted << record->krecordID();
    }
    void invalidateSelectionObserver() override { ++selectionInvalidations; }
    void resetUndoBuffer(KBase2&) override { ++undoResets; }
    // Notes the path before the outcome is known, so a refused attempt shows up in recycled too.
    // With recycleFails set, the && stops short: the base class is not called and the file stays
    // on disk.
    bool recycleFile(const QString& path) override
    {
        recycled << path;
        return !recycleFails && KBaseServices::recycleFile(path);
    }
    // Looks only at whether the list is empty. Whatever items come in, and however many, the
    // answer is itemRecords as the test set it, which is why a made-up item pointer will do.
    QList<KRecord*> recordsOfItems(const QList<ManagerItem*>& items) const override
    {
        return items.isEmpty() ? QList<KRecord*>() : itemRecords;
    }
};

class DeletingRecords : public AttributeTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first and this object is installed after it, so trashServices is
        // the shared one when the test body starts and its counters see what the databases ask
        // for.
        AttributeTest::SetUp();
        KBaseServices::setShared(&trashServices);
        trashServices.progress = &progress;
    }

    // The user's Trash of the test process (XDG_DATA_HOME points into the
    // scratch folder).
    static QString trashed(const QString& file)
    {
        // Only the file name survives the move, so a/b/Note.txt is expected at
        // Trash/files/Note.txt. Two trashed files of one name cannot both stand there, so files
        // looked up here need names of their own.
        return qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files/" +
               QFileInfo(file).fileName();
    }
    // A file in the files folder, as the record's indexed path.
    QString insideFile(KRecord* record, const QString& name, const QString& extension = "txt")
    {
        const QString file = kbase->copyData("contents", name, extension);
        EXPECT_FALSE(file.isEmpty());
        setStoredPath(record, file);
        return file;
    }
    // A file (or with folder, an empty folder) of the user's outside the
    // database, as the path of an indexed record.
    QString outsideFile(KRecord* record, const QString& name, bool folder = false)
    {
        const QString file = path("outside/" + name);
        if (folder)
            EXPECT_TRUE(QDir().mkpath(file));
        else
            zarotest::writeFile(file, "user data");
        // The record is marked as indexed before its path is set, because setStoredPath asks this
        // same record for the stored form and must find it in its final state.
        record->setIndexed(true);
        setStoredPath(record, file);
        return file;
    }
    // Puts one and the same text into the record's path and into its indexed string 3. The two
    // have to agree; a record with just one of them set would not look like one that came from the
    // database.
    static void setStoredPath(KRecord* record, const QString& file)
    {
        const QString stored = record->storedFormOfPath(file);
        record->setPath(stored);
        record->setIndexedString(stored, 3);
    }
    // Sees direct children only. A record deeper in the tree is not a row of this table, so it
    // counts as not being in the group.
    static bool isIn(KRecord* group, KRecord* record)
    {
        return group->childTable()->positionOfRow(record) != kNotFound;
    }
    // Asks the database by ID. False means the ID no longer leads to a record, which is how these
    // tests tell a destroyed record from one that was merely unlinked from a group.
    bool alive(quint32 id) const { return kbase->recordWithID(id) != nullptr; }

    TrashServices trashServices{clock};
    dbtest::RecordingProgress progress;
};

TEST_F(DeletingRecords, FromOneOfTwoParentsUnlinksFromTheLastDestroysAndRecyclesTheFile)
{
    KRecord* second = makeGroup(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), second));
    KRecord* note = doc(*kbase, group);
    ASSERT_TRUE(addChild(second, note));
    note->setTitle("Twice");
    const QString file = insideFile(note, "Twice-unique");
    // Taken while the record still exists, because the checks after the second deletion need the
    // ID when the record is gone.
    const quint32 id = note->krecordID();

    // The third argument ignores locking and the fourth asks for the reload at once. With false in
    // the fourth place the reload is delayed by kReloadDelay; the call with true further down
    // gives a negative delay instead.
    ASSERT_TRUE(kbase->deleteRecords({note}, group, false, false));
    EXPECT_FALSE(isIn(group, note));
    EXPECT_TRUE(isIn(second, note));
    EXPECT_TRUE(alive(id));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(trashServices.metaDataDeleted.isEmpty());
    // Unlinking alone is already a change to show, so one reload is posted although no record was
    // destroyed and no file was touched.
    ASSERT_EQ(trashServices.reloads.size(), 1u);
    EXPECT_EQ(trashServices.reloads[0].operation, quint32(KOperationDelete));
    EXPECT_EQ(trashServices.reloads[0].records, QList<quint32>{id});
    EXPECT_DOUBLE_EQ(trashServices.reloads[0].delay, KBase2::kReloadDelay);
    EXPECT_EQ(trashServices.selectionInvalidations, 1);

    // From its last group, at once: the record and its metadata file go;
    // the file waits in the user's Trash once the deletion is written.
    ASSERT_EQ(second->numberOfDeepChildren(), 1);
    ASSERT_TRUE(kbase->deleteRecords({note}, second, false, true));
    EXPECT_FALSE(alive(id));
    EXPECT_EQ(second->numberOfDeepChildren(), 0);
    // The record is gone but its file is still in place, since recycling waits for the flush. If
    // the file went first and the write then failed, the stored record would be left pointing at
    // nothing.
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(trashServices.recycled.isEmpty());
    EXPECT_TRUE(kbase->isFlushPending());
    // Steps the test clock just past the flush delay, so the waiting flush comes due here. This is
    // the moment at which the file is recycled.
    clock.advance(KBase2::kFlushDelay + 0.1);
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(trashed(file))) << trashed(file).toStdString();
    EXPECT_EQ(trashServices.metaDataDeleted, QList<quint32>{id});
    ASSERT_EQ(trashServices.reloads.size(), 2u);
    EXPECT_LT(trashServices.reloads[1].delay, 0.0);
    EXPECT_EQ(kbase->lockDepth(), 0);
    EXPECT_FALSE(kbase->isFlushPending());
}

TEST_F(DeletingRecords, RefusalsAndRecordsThatStay)
{
    KRecord* note = doc(*kbase, group);
    KRecord* elsewhere = makeGroup(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), elsewhere));
    KRecord* theirs = doc(*other, otherGroup);
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    struct Case {
        const char* name;
        KBase2* in;
        QList<KRecord*> records;
        KRecord* group;
        bool answer;
    };
    // False is a refusal; true means the request was carried out even though it changed nothing.
    // The last case passes no group, so it is the record's belonging to another database, not a
    // missing parent, that keeps it alive.
    const Case cases[] = {
        {"read-only", shared, {note}, nullptr, false},
        {"no records", kbase, {}, group, false},
        {"content as the group", kbase, {note}, doc(*kbase, group), false},
        // Carried out, but a record is never destroyed from a group it is
        // not in.
        {"not in that group", kbase, {note}, elsewhere, true},
        {"another database's record", kbase, {theirs}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so that a reload left by an earlier one cannot be taken for this
        // one's.
        trashServices.reloads.clear();
        EXPECT_EQ(c.in->deleteRecords(c.records, c.group, false, false), c.answer);
        EXPECT_TRUE(alive(note->krecordID()));
        EXPECT_TRUE(isIn(group, note));
        EXPECT_TRUE(trashServices.reloads.empty());
        // The lock has to be given back on the refusing paths as well as on those that run
        // through. A depth above 0 would mean a way out that skipped the unlock.
        EXPECT_EQ(c.in->lockDepth(), 0);
    }
    EXPECT_TRUE(isIn(otherGroup, theirs));
    EXPECT_EQ(other->recordWithID(theirs->krecordID()), theirs);
}

TEST_F(DeletingRecords, SpecialGroupsAndTheirContentsStay)
{
    KRecord* tags = makeGroup(*kbase, "Tags");
    ASSERT_TRUE(addChild(kbase->rootGroup(), tags));
    // Hands tags over as the third special group and gives the other three back unchanged. From
    // here on the database has four groups to protect, and the loop below tries each of them.
    kbase->setSpecialGroups(kbase->rootGroup(), kbase->trashGroup(), tags,
                            kbase->incomingGroup());
    KRecord* inTrash = doc(*kbase, kbase->trashGroup());
    KRecord* inIncoming = doc(*kbase, kbase->incomingGroup());
    const QList<KRecord*> specials{kbase->rootGroup(), kbase->trashGroup(), tags,
                                   kbase->incomingGroup()};
    for (KRecord* special : specials) {
        SCOPED_TRACE(special->childTableName().toStdString());
        // Locking is ignored here, so nothing but their special role can keep these groups. Their
        // contents are checked after the loop, because a deletion that spared a group but emptied
        // it would pass the check inside.
        EXPECT_TRUE(kbase->deleteRecords({special}, nullptr, true, false));
        EXPECT_TRUE(alive(special->krecordID()));
    }
    EXPECT_TRUE(alive(inTrash->krecordID()));
    EXPECT_TRUE(alive(inIncoming->krecordID()));
    EXPECT_TRUE(alive(group->krecordID()));
    EXPECT_TRUE(trashServices.reloads.empty());
}

TEST_F(DeletingRecords, AGroupWithALockedDescendantStaysWithIt)
{
    // The tree is group > outer > first, inner, last, replicant, and inner > locked, beside. The
    // records first and last stand on both sides of inner, and beside comes after locked, so
    // stopping early at the locked record would leave one of them alive.
    KRecord* outer = makeGroup(*kbase);
    ASSERT_TRUE(addChild(group, outer));
    KRecord* inner = makeGroup(*kbase);
    ASSERT_TRUE(addChild(outer, inner));
    KRecord* first = doc(*kbase, outer);
    KRecord* locked = doc(*kbase, inner);
    locked->setLocked(true);
    KRecord* beside = doc(*kbase, inner);
    KRecord* last = doc(*kbase, outer);
    // Standing in another group too: only unlinked, it lives on there.
    KRecord* replicant = doc(*kbase, outer);
    ASSERT_TRUE(addChild(group, replicant));

    // A locked record holds its whole chain of parents: inner stays because of locked, and outer
    // because of inner. The unlocked siblings on each level are still deleted.
    ASSERT_TRUE(kbase->deleteRecords({outer}, group, false, false));
    EXPECT_TRUE(alive(replicant->krecordID()));
    EXPECT_TRUE(isIn(group, replicant));
    EXPECT_FALSE(isIn(outer, replicant));
    EXPECT_TRUE(alive(outer->krecordID()));
    EXPECT_TRUE(alive(inner->krecordID()));
    EXPECT_TRUE(alive(locked->krecordID()));
    EXPECT_FALSE(alive(first->krecordID()));
    EXPECT_FALSE(alive(beside->krecordID()));
    EXPECT_FALSE(alive(last->krecordID()));
    EXPECT_TRUE(isIn(group, outer));
    ASSERT_EQ(outer->childTable()->numberOfRows(), 1u);
    EXPECT_EQ(inner->childTable()->rows(), QList<kernel::Node*>{locked});
    ASSERT_EQ(trashServices.reloads.size(), 1u);
    // Four fits the three destroyed records first, beside and last plus the unlinked replicant.
    // The records that stayed where they were, outer, inner and locked, are not counted.
    EXPECT_EQ(trashServices.reloads[0].records.size(), 4);

    // A locked record itself stays; ignoring locking, everything goes.
    EXPECT_TRUE(kbase->deleteRecords({locked}, inner, false, false));
    EXPECT_TRUE(alive(locked->krecordID()));
    EXPECT_TRUE(kbase->deleteRecords({outer}, group, true, false));
    EXPECT_FALSE(alive(outer->krecordID()));
    EXPECT_FALSE(alive(inner->krecordID()));
    EXPECT_FALSE(alive(locked->krecordID()));
    EXPECT_FALSE(isIn(group, outer));
}

TEST_F(DeletingRecords, ASharedFileStaysUntilItsLastRecordGoes)
{
    KRecord* one = doc(*kbase, group);
    KRecord* two = doc(*kbase, group);
    const QString file = insideFile(one, "Shared-unique");
    // Gives the second record the very path of the first, so two records now stand for one file on
    // disk.
    setStoredPath(two, file);

    ASSERT_TRUE(kbase->deleteRecords({one}, group, false, false));
    EXPECT_FALSE(alive(one->krecordID()));
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(trashServices.recycled.isEmpty());
    ASSERT_TRUE(kbase->deleteRecords({two}, group, false, false));
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_FALSE(QFileInfo::exists(file));
    // One entry for two deletions: the first deletion did not ask for recycling at all, and the
    // second did so once, at the flush.
    EXPECT_EQ(trashServices.recycled, QStringList{file});
}

TEST_F(DeletingRecords, AFileThatCannotBeRecycledStaysAndTheRecordGoes)
{
    KRecord* note = doc(*kbase, group);
    const QString file = insideFile(note, "Stuck-unique");
    trashServices.recycleFails = true;
    zarotest::LogCapture log;
    // Still answers true, because the record is deleted now and the file's turn comes with the
    // flush. A failure at that point can no longer bring the record back, so the log line is what
    // reports it.
    ASSERT_TRUE(kbase->deleteRecords({note}, group, false, false));
    EXPECT_FALSE(alive(note->krecordID()));
    ASSERT_TRUE(kbase->forceFlush());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(log.contains("Couldn't move")) << log.lines().join("\n").toStdString();
}

TEST_F(DeletingRecords, AnInsideRecordsFileOutsideTheFilesFolderIsNeverRecycled)
{
    const QString keep = zarotest::writeFile(path("Work.zrBase2/Keep.txt"), "mine");
    const QString foreign = zarotest::writeFile(path("elsewhere/Foreign.txt"), "theirs");
    // The first path climbs one step out of the files folder and ends beside it, still within the
    // package. The second is an absolute path to a place outside the package.
    const QString stored[] = {"./../Keep.txt", foreign};
    for (const QString& s : stored) {
        SCOPED_TRACE(s.toStdString());
        KRecord* note = doc(*kbase, group);
        note->setPath(s);
        // Makes sure the record passes for inside content even with such a path. The decision
        // about the file must therefore come from where the path leads, not from this answer
        // alone.
        ASSERT_FALSE(note->external());
        ASSERT_TRUE(kbase->deleteRecords({note}, group, false, false));
        EXPECT_FALSE(alive(note->krecordID()));
    }
    EXPECT_TRUE(QFileInfo::exists(keep));
    EXPECT_TRUE(QFileInfo::exists(foreign));
    EXPECT_TRUE(trashServices.recycled.isEmpty());
}

// ---------------------------------------------------------------- emptying the trash

TEST_F(DeletingRecords, EmptyingTheTrashByFilesMode)
{
    struct Case {
        unsigned mode;
        bool outsideFileStays;
        bool emptyFolderStays;
    };
    // Each mode adds to the one before: 0 leaves the user's outside files and folders, 1 takes
    // outside files too, and 2 also takes outside folders that are empty. A folder with something
    // in it stays in all three.
    const Case cases[] = {{0, true, true}, {1, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        KRecord* trash = kbase->trashGroup();
        // The passes share one database and one user's Trash, so the mode number goes into the
        // names to keep files of different passes apart.
        const QString tag = QString::number(c.mode);
        KRecord* inside = doc(*kbase, trash);
        const QString insidePath = insideFile(inside, "In" + tag);
        KRecord* outside = doc(*kbase, trash);
        const QString outsidePath = outsideFile(outside, "Out" + tag + ".txt");
        // A package of inside content goes whole, in every mode.
        KRecord* package = doc(*kbase, trash, RTFDType);
        const QString packagePath = kbase->filesPath() + "/rtfd/0/Pack" + tag + ".rtfd";
        zarotest::writeFile(packagePath + "/TXT.rtf", "{\\rtf1 x}");
        setStoredPath(package, packagePath);
        KRecord* folderGroup = makeGroup(*kbase);
        ASSERT_TRUE(addChild(trash, folderGroup));
        const QString folder = outsideFile(folderGroup, "Folder" + tag, true);
        KRecord* fullGroup = makeGroup(*kbase);
        ASSERT_TRUE(addChild(trash, fullGroup));
        const QString fullFolder = outsideFile(fullGroup, "Full" + tag, true);
        zarotest::writeFile(fullFolder + "/kept.txt", "x");
        // Stays behind in the trash in each pass, and carries the undo entry pushed below, without
        // which the clearing of the undo lists could not be seen.
        KRecord* locked = doc(*kbase, trash);
        locked->setLocked(true);
        ASSERT_TRUE(kbase->pushPropertiesOfRecords({locked}, "Label"));
        ASSERT_TRUE(kbase->canUndo());
        // Cleared after the set-up, so that the counts below belong to the emptying alone.
        trashServices.reloads.clear();
        progress.calls.clear();

        ASSERT_TRUE(kbase->emptyTrashAndDeleteOnDisk(c.mode));
        EXPECT_FALSE(QFileInfo::exists(insidePath));
        EXPECT_FALSE(QFileInfo::exists(packagePath));
        EXPECT_TRUE(QFileInfo::exists(trashed(packagePath) + "/TXT.rtf"));
        EXPECT_EQ(QFileInfo::exists(outsidePath), c.outsideFileStays);
        EXPECT_EQ(QFileInfo::exists(folder), c.emptyFolderStays);
        EXPECT_TRUE(QFileInfo::exists(fullFolder + "/kept.txt"));
        EXPECT_EQ(trash->childTable()->rows(), QList<kernel::Node*>{locked});
        EXPECT_FALSE(kbase->canUndo());
        // The buffer itself must survive; it is emptied, not thrown away.
        ASSERT_TRUE(kbase->undoBuffer());
        EXPECT_TRUE(kbase->undoBuffer()->isEmpty());
        ASSERT_EQ(trashServices.reloads.size(), 1u);
        EXPECT_EQ(trashServices.reloads[0].operation, quint32(KOperationEmptyTrash));
        EXPECT_LT(trashServices.reloads[0].delay, 0.0);
        // Five are inside, outside, package, folderGroup and fullGroup. The locked record is left
        // out, here as in the count of 5 that the progress panel is given at its start.
        EXPECT_EQ(trashServices.reloads[0].records.size(), 5);
        ASSERT_FALSE(progress.calls.isEmpty());
        EXPECT_EQ(progress.calls.first(), "begin Emptying Trash 5 1 0 1");
        EXPECT_EQ(progress.calls.last(), "end");
        EXPECT_FALSE(progress.started);
        EXPECT_EQ(kbase->lockDepth(), 0);
        // Unlocks the leftover and empties once more, so the next mode starts from an empty trash.
        // Otherwise its count would be 6 instead of 5, and the rows would hold two locked records.
        locked->setLocked(false);
        ASSERT_TRUE(kbase->emptyTrashAndDeleteOnDisk(0));
    }
    // Three modes with two successful emptyings each, the one under test and the clean-up, make 6
    // resets.
    EXPECT_EQ(trashServices.undoResets, 6);
}

TEST_F(DeletingRecords, EmptyingATrashThatCannotBeEmptiedAnswersNo)
{
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    // Empty: NO.
    EXPECT_FALSE(kbase->emptyTrashAndDeleteOnDisk(0));
    EXPECT_FALSE(shared->emptyTrashAndDeleteOnDisk(0));
    // Only locked records: NO, and nothing changes, the undo lists neither.
    KRecord* locked = doc(*kbase, kbase->trashGroup());
    locked->setLocked(true);
    KRecord* lockedGroup = makeGroup(*kbase);
    ASSERT_TRUE(addChild(kbase->trashGroup(), lockedGroup));
    lockedGroup->setLocked(true);
    // This record is not locked itself. It counts as staying because the group around it is
    // locked, so the trash still has nothing that may be deleted.
    doc(*kbase, lockedGroup);
    ASSERT_TRUE(kbase->pushPropertiesOfRecords({locked}, "Label"));
    EXPECT_FALSE(kbase->emptyTrashAndDeleteOnDisk(2));
    EXPECT_EQ(kbase->trashGroup()->childTable()->numberOfRows(), 2u);
    EXPECT_TRUE(kbase->canUndo());
    EXPECT_TRUE(progress.calls.isEmpty());
    EXPECT_TRUE(trashServices.reloads.empty());
    EXPECT_EQ(trashServices.undoResets, 0);
    // Without a trash group.
    kbase->setSpecialGroups(kbase->rootGroup(), nullptr, nullptr, kbase->incomingGroup());
    EXPECT_FALSE(kbase->emptyTrashAndDeleteOnDisk(0));
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(DeletingRecords, StoppingTheProgressLeavesTheRestOfTheTrash)
{
    KRecord* trash = kbase->trashGroup();
    QList<KRecord*> children;
    for (int i = 0; i < 4; ++i) {
        children << doc(*kbase, trash);
        children.last()->setTitle(QStringLiteral("Child %1").arg(i));
    }
    progress.cancelAfter = 2; // the third step is refused
    // Stopping half-way is not a failure: the answer is true, and what was deleted before the stop
    // stays deleted.
    ASSERT_TRUE(kbase->emptyTrashAndDeleteOnDisk(0));
    EXPECT_FALSE(alive(children[0]->krecordID()));
    EXPECT_FALSE(alive(children[1]->krecordID()));
    EXPECT_EQ(trash->childTable()->rows(),
              (QList<kernel::Node*>{children[2], children[3]}));
    EXPECT_TRUE(progress.calls.contains("step Child 0"));
    // The refused step is that of Child 2, so Child 3 is the first one the progress panel must not
    // hear of.
    EXPECT_FALSE(progress.calls.contains("step Child 3"));
    EXPECT_EQ(progress.calls.last(), "end");
    // The deep count has to follow the rows even when the run was cut short.
    EXPECT_EQ(trash->numberOfDeepChildren(), 2);
}

TEST_F(DeletingRecords, ARunningProgressIsLeftToItsOwner)
{
    KRecord* trash = kbase->trashGroup();
    KRecord* one = doc(*kbase, trash);
    KRecord* two = doc(*kbase, trash);
    // A panel that is already running belongs to someone else. The emptying then neither begins,
    // steps nor ends it, so calls stays empty and started stays true.
    progress.started = true;
    progress.cancelAfter = 0; // would stop at once if it were used
    ASSERT_TRUE(kbase->emptyTrashAndDeleteOnDisk(0));
    EXPECT_FALSE(alive(one->krecordID()));
    EXPECT_FALSE(alive(two->krecordID()));
    EXPECT_TRUE(progress.calls.isEmpty());
    EXPECT_TRUE(progress.started);
}

// ---------------------------------------------------------------- moving to the trash

TEST_F(DeletingRecords, MovingRecordsToTheTrash)
{
    KRecord* note = doc(*kbase, group);
    KRecord* replicated = doc(*kbase, group);
    ASSERT_TRUE(addChild(kbase->rootGroup(), replicated));
    KRecord* theirs = doc(*other, otherGroup);
    // Of these five only note and replicated can move. One belongs to the other database and two
    // are special groups; they are passed over without making the whole request fail.
    const QList<KRecord*> records{note, replicated, theirs, kbase->rootGroup(),
                                  kbase->incomingGroup()};

    ASSERT_TRUE(kbase->moveRecordsToTrash(records));
    KRecord* trash = kbase->trashGroup();
    EXPECT_EQ(trash->childTable()->rows(), (QList<kernel::Node*>{note, replicated}));
    EXPECT_FALSE(isIn(group, note));
    // Moving to the trash also takes away the second link. If it stayed, the record would stand in
    // the trash and at the root at the same time.
    EXPECT_FALSE(isIn(kbase->rootGroup(), replicated));
    EXPECT_TRUE(isIn(otherGroup, theirs));
    EXPECT_TRUE(isIn(kbase->rootGroup(), kbase->incomingGroup()));
    ASSERT_EQ(trashServices.reloads.size(), 1u);
    EXPECT_EQ(trashServices.reloads[0].operation, quint32(KOperationTrash));
    // The reload names all five records as they were passed in, those that did not move included.
    EXPECT_EQ(trashServices.reloads[0].records, KBase2::IDsOfRecords(records));
    EXPECT_LT(trashServices.reloads[0].delay, 0.0);

    // Nothing of this database's to move, read-only, no trash: NO.
    trashServices.reloads.clear();
    EXPECT_FALSE(kbase->moveRecordsToTrash({theirs}));
    EXPECT_FALSE(kbase->moveRecordsToTrash({}));
    KBase2* shared = readOnlyDatabase();
    ASSERT_TRUE(shared);
    EXPECT_FALSE(shared->moveRecordsToTrash({note}));
    KRecord* trashless = doc(*kbase, group);
    kbase->setSpecialGroups(kbase->rootGroup(), nullptr, nullptr, kbase->incomingGroup());
    EXPECT_FALSE(kbase->moveRecordsToTrash({trashless}));
    EXPECT_TRUE(isIn(group, trashless));
    EXPECT_TRUE(trashServices.reloads.empty());
    EXPECT_EQ(kbase->lockDepth(), 0);
}

TEST_F(DeletingRecords, EveryDatabaseMovesItsOwnRecordsToItsTrash)
{
    KRecord* mine = doc(*kbase, group);
    KRecord* theirs = doc(*other, otherGroup);
    // Sorts the list by owning database and lets each one move its own records to its own trash,
    // which is why two reloads are posted for one call.
    ASSERT_TRUE(KBase2::moveRecordsToTrashInAllKBases({mine, theirs}));
    EXPECT_TRUE(isIn(kbase->trashGroup(), mine));
    EXPECT_TRUE(isIn(other->trashGroup(), theirs));
    EXPECT_EQ(trashServices.reloads.size(), 2u);
    EXPECT_FALSE(KBase2::moveRecordsToTrashInAllKBases({kbase->rootGroup()}));
    EXPECT_FALSE(KBase2::moveRecordsToTrashInAllKBases({}));
}

TEST_F(DeletingRecords, MovingItemsToTheTrash)
{
    KRecord* note = doc(*kbase, group);
    trashServices.itemRecords = {note};
    auto* item = reinterpret_cast<ManagerItem*>(0x10); // only counted, never read
    ASSERT_TRUE(kbase->moveItemsToTrash({item}));
    EXPECT_TRUE(isIn(kbase->trashGroup(), note));
    EXPECT_FALSE(isIn(group, note));
    ASSERT_EQ(trashServices.reloads.size(), 1u);
    EXPECT_EQ(trashServices.reloads[0].operation, quint32(KOperationTrash));
    EXPECT_FALSE(kbase->moveItemsToTrash({}));
    // The item now leads to a special group alone. A list that is not empty but holds nothing
    // movable gets the same answer as an empty one.
    trashServices.itemRecords = {kbase->rootGroup()};
    EXPECT_FALSE(kbase->moveItemsToTrash({item}));
}

// The undo actions reach these operations through the services; without an
// implementation of their own the database's answer.
TEST_F(DeletingRecords, TheServiceDefaultsAreTheDatabasesOwn)
{
    // Overrides nothing, so the calls below reach the base class. It is called directly and not
    // installed as the shared services, so trashServices goes on serving the databases.
    struct Defaults : KBaseServices {
    } defaults;
    KRecord* one = doc(*kbase, group);
    KRecord* two = doc(*kbase, group);
    KRecord* theirs = doc(*other, otherGroup);
    EXPECT_TRUE(defaults.moveRecordsToTrash(*kbase, {one}));
    EXPECT_TRUE(isIn(kbase->trashGroup(), one));
    EXPECT_TRUE(defaults.moveRecordsToTrashInAllKBases({two, theirs}));
    EXPECT_TRUE(isIn(kbase->trashGroup(), two));
    EXPECT_TRUE(isIn(other->trashGroup(), theirs));
    // The trash holds two records at this point, so the refusal comes from the mode -1 and not
    // from an empty trash. The records must survive it for the next call to have something to
    // delete.
    EXPECT_FALSE(defaults.emptyTrashAndDeleteOnDisk(*kbase, -1));
    EXPECT_TRUE(defaults.emptyTrashAndDeleteOnDisk(*kbase, 0));
    EXPECT_FALSE(alive(one->krecordID()));
    EXPECT_FALSE(defaults.moveItemsToTrash(*kbase, {}));
}

} // namespace
