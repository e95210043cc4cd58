// Records in step with their files: the event stream of the files folder
// refreshes copied-in records that other programs edited, and the
// synchronise action refreshes a selection, removes what is gone and
// imports what is new in indexed folders.

#include "tests/search/SearchTestSupport.h"

#include "Zaro/database/KBaseInteraction.h"

#include "platform/Dates.h"
#include "platform/FaultPlan.h"
#include "platform/FileEventStream.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using platform::FileEventStream;

// A file that can't be opened and an empty one both give an empty array, so a caller that expects
// words also checks that the file is there.
QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Services that pass the stream's flush to the database, import indexed
// files as plain records and keep the log panel's lines.
class SyncServices : public searchtest::Services {
public:
    using searchtest::Services::Services;
    // One entry per call, built as info, a space and a name: "Updated" with "/tmp/x/edited.txt"
    // becomes "Updated edited.txt". The tests look for whole entries, so a change to this format
    // breaks them.
    QStringList logLines;
    // File names without their folders, in the order the database handed them over.
    QStringList imported;
    // The import also reads each file's words and size, as the real one does.
    bool readsFiles = false;
    void flushStream(KBase2& kbase) override { kbase.flushStream(); }
    void addPathToLog(const QString& path, const QString& info) override
    {
        // Only the last part of the path goes in, so the expected lines don't depend on where the
        // test's folder lies.
        logLines << info + u' ' + QFileInfo(path).fileName();
    }
    void addItemToLog(const QString& item, const QString& info) override { logLines << info + u' ' + item; }
    // The flag and the progress handler are ignored. One record is made for each path, in the
    // order of the paths, and the same list is returned to the caller.
    QList<KRecord*> importIndexedFiles(KBase2& kbase, const QStringList& paths, KRecord* group, bool,
                                       ProgressHandler*) override
    {
        QList<KRecord*> made;
        for (const QString& path : paths) {
            imported << QFileInfo(path).fileName();
            auto* record = dynamic_cast<KRecord*>(kbase.databaseNet()->createRow(QList<kernel::Node*>{}));
            record->setContentType(PlainTextType);
            A::path(*record) = path;
            record->setIndexed(true);
            record->setTitle(QFileInfo(path).fileName());
            if (readsFiles) {
                // Text and size come from the file as it is now. Without readsFiles an imported
                // record has neither, which is enough for tests that only check which names were
                // imported.
                record->setIndexedString(QString::fromUtf8(contentsOf(path)), KTextNetID);
                record->getFileSizeAtPath(path);
            }
            // The record joins the group after its path, type and title are set, so the group
            // never holds a half-made one.
            recordtest::addChild(group, record);
            made << record;
        }
        return made;
    }
};

// The tests rest on dates. internalText() writes a file and a record and dates both about an hour
// back, edit() writes the file again so that it is clearly newer than its record, and textOf()
// shows whether the database took the new words over.
class SynchronizeTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        // Set after the base class's SetUp, so that sync is the shared object when the test body
        // runs.
        KBaseServices::setShared(&sync);
        files = db->filesPath();
        // With an empty path QDir would mean the working directory and the tests would write
        // there. A fatal failure in SetUp keeps GoogleTest from running the test body.
        ASSERT_FALSE(files.isEmpty());
        QDir().mkpath(files);
    }
    // A copied-in text record whose file was stored an hour ago.
    KRecord* internalText(const QString& relative, const QByteArray& text)
    {
        const QString file = QDir(files).filePath(relative);
        zarotest::writeFile(file, text);
        // The title is the file name without its last suffix: "sub/heron.txt" gives "heron".
        KRecord* record = document(QFileInfo(relative).completeBaseName(), QString::fromUtf8(text));
        // The path is stored relative to the files folder, as "./sub/heron.txt", whereas the
        // records of indexed folders below hold absolute paths.
        A::path(*record) = QStringLiteral("./") + relative;
        // This has to come last: writing the file gives it the current time, which would undo the
        // ageing.
        age(record, file);
        return record;
    }
    // The record and its file an hour old; editing the file makes it newer.
    static void age(KRecord* record, const QString& file)
    {
        // One moment serves both dates, so the gap between them is exact however long the calls
        // take.
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
        A::modification(*record) = platform::referenceSecondsFromDate(old);
        QFile f(file);
        // The file ends up ten seconds older than its record, at 3610 against 3600 seconds ago, so
        // an untouched file never looks newer. setFileTime needs an open file, and ReadWrite opens
        // it without emptying it, as WriteOnly would.
        if (f.open(QIODevice::ReadWrite)) f.setFileTime(old.addSecs(-10), QFileDevice::FileModificationTime);
    }
    // Writing sets the file's date to now, about an hour after an aged record's.
    static void edit(const QString& file, const QByteArray& text) { zarotest::writeFile(file, text); }
    // The words the database holds for the record's text (case-folded).
    static QString textOf(KRecord* record)
    {
        kernel::Node* text = record->textField();
        // The words are joined by single spaces, so "Grey herons" reads back as "grey herons". A
        // record without a text field gives an empty string.
        return text ? text->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")) : QString();
    }

    SyncServices sync{clock};
    QString files;
};

// The same edit is made twice. The first arrives through unlockBrain() and is dropped, the second
// through flushStream() and is taken over, so the test shows that the way of arrival decides and
// not the content.
TEST_F(SynchronizeTest, AnEditedCopiedInFileRefreshesItsRecordThroughTheStream)
{
    KRecord* note = internalText("sub/heron.txt", "Grey herons");
    const double before = note->modification();
    db->enableStream();
    ASSERT_TRUE(db->streamEnabled());
    edit(QDir(files).filePath("sub/heron.txt"), "Grey herons and little egrets");
    // While the brain is locked what arrives is the database's own doing:
    // the last release delivers it and it is dropped.
    db->lockBrain();
    db->unlockBrain();
    EXPECT_EQ(textOf(note), "grey herons");
    // The bytes are the same as before, but the write causes a new event; the one from the first
    // write was used up when the lock was released.
    edit(QDir(files).filePath("sub/heron.txt"), "Grey herons and little egrets");
    db->flushStream();
    EXPECT_EQ(textOf(note), "grey herons and little egrets");
    EXPECT_GT(note->modification(), before);
    ASSERT_FALSE(sync.reloads.empty());
    EXPECT_EQ(sync.reloads.back().operation, quint32(KOperationModified));
    // The last reload names this record alone, so a refresh that reported other records as well
    // would fail here.
    EXPECT_EQ(sync.reloads.back().records, KBase2::IDsOfRecords({note}));

    db->disableStream();
    EXPECT_FALSE(db->streamEnabled());
}

// The batch is passed to fileEventsDidArrive() directly, so no stream has to run and nothing
// depends on when the system delivers events.
TEST_F(SynchronizeTest, TheDatabasesOwnChangeAndLocksDropABatch)
{
    KRecord* note = internalText("own/egret.txt", "Egrets");
    const QString folder = QDir(files).filePath("own");
    // The event names the folder and not the file; the database has to find the edited file in it
    // by itself.
    const QList<std::pair<QString, quint32>> batch{{folder, FileEventStream::kItemModified}};
    // One edit serves the whole test. As long as batches are dropped the file stays newer than its
    // record, so the last batch still has something to refresh.
    edit(QDir(files).filePath("own/egret.txt"), "Egrets fish");

    // Right after the database's own change the first batch is its echo.
    db->didChangeFiles();
    db->fileEventsDidArrive(batch);
    EXPECT_EQ(textOf(note), "egrets");
    // Locked: dropped as well.
    db->lockStream();
    db->fileEventsDidArrive(batch);
    EXPECT_EQ(textOf(note), "egrets");
    db->unlockStream();
    // The third reason to drop a batch, tried with the stream unlocked again so that only the
    // rebuilding can be the cause.
    db->setRebuilding(true);
    db->fileEventsDidArrive(batch);
    EXPECT_EQ(textOf(note), "egrets");
    db->setRebuilding(false);
    // The next batch is handled.
    db->fileEventsDidArrive(batch);
    EXPECT_EQ(textOf(note), "egrets fish");
}

// Three edited files lie directly in the reported folder, one level below it and in another
// folder. The first event may reach only the first of them; the second event names the files
// folder and has to reach the other two.
TEST_F(SynchronizeTest, AFolderEventLooksAtItsOwnFilesUnlessEverythingIsToBeCompared)
{
    KRecord* direct = internalText("birds/heron.txt", "old heron");
    KRecord* deeper = internalText("birds/waders/stilt.txt", "old stilt");
    KRecord* elsewhere = internalText("plants/reed.txt", "old reed");
    for (const char* file : {"birds/heron.txt", "birds/waders/stilt.txt", "plants/reed.txt"})
        edit(QDir(files).filePath(QString::fromLatin1(file)), "new");

    db->fileEventsDidArrive({{QDir(files).filePath("birds"), FileEventStream::kItemModified}});
    EXPECT_EQ(textOf(direct), "new");
    EXPECT_EQ(textOf(deeper), "old stilt");
    EXPECT_EQ(textOf(elsewhere), "old reed");

    // The files folder itself changed: everything is compared.
    db->fileEventsDidArrive({{files, FileEventStream::kRootChanged}});
    EXPECT_EQ(textOf(deeper), "new");
    EXPECT_EQ(textOf(elsewhere), "new");
}

// The file's words differ from the record's, so only the comparison of dates can keep the old
// text.
TEST_F(SynchronizeTest, AFileTouchedWithinASecondOfItsRecordIsNotRefreshed)
{
    KRecord* note = internalText("fresh.txt", "as stored");
    const QString file = QDir(files).filePath("fresh.txt");
    edit(file, "changed");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Taken from the value the record holds, not from the clock, so that the half second is
    // measured from the date the database compares with.
    const QDateTime recordDate = platform::dateFromReferenceSeconds(note->modification());
    // 500 ms after the record's date is newer, but by less than the second that is allowed. The
    // date has to be set after edit(), which moved it to now.
    ASSERT_TRUE(f.setFileTime(recordDate.addMSecs(500), QFileDevice::FileModificationTime));
    f.close();
    db->fileEventsDidArrive({{files, FileEventStream::kMustScanSubDirs}});
    EXPECT_EQ(textOf(note), "as stored");
}

// One indexed folder holds every situation at once: a file that is up to date, a vanished one, an
// edited one, three new ones, and names that must not be imported.
TEST_F(SynchronizeTest, TheActionRefreshesRemovesAndImportsInIndexedFolders)
{
    const QString folder = path("Indexed");
    for (const char* name : {"kept.txt", "lost.txt", "new1.txt", "new2.txt", "new3.txt", ".DS_Store",
                             "Kelvaro_storage", "old.zrBase2", "edited.txt"})
        zarotest::writeFile(folder + u'/' + QString::fromLatin1(name), "words");
    // A directory with the same suffix as the plain file old.zrBase2. The directory is expected
    // among the imports, the plain file is not.
    QDir().mkpath(folder + "/Package.zrBase2");

    KRecord* group = makeGroup(*db);
    setStoredPath(group, folder);
    group->setIndexed(true);
    group->setTitle("Indexed");
    ASSERT_TRUE(addChild(db->rootGroup(), group));
    // Makes an indexed record in the group with the file's absolute path, so that the action can
    // match it to the file in the folder.
    auto indexed = [&](const char* name, const QByteArray& text) {
        KRecord* record = document(QString::fromLatin1(name), QString::fromUtf8(text), PlainTextType, group);
        setStoredPath(record, folder + u'/' + QString::fromLatin1(name));
        record->setIndexed(true);
        return record;
    };
    KRecord* kept = indexed("kept.txt", "words");
    KRecord* lost = indexed("lost.txt", "words");
    KRecord* edited = indexed("edited.txt", "words");
    // Dated a minute ahead, so the file just written can't count as newer and the record is left
    // alone.
    A::modification(*kept) = platform::referenceSecondsFromDate(QDateTime::currentDateTimeUtc().addSecs(60));
    // Ageing comes before the edit; the other way round it would set the rewritten file's date
    // back and hide the change.
    age(edited, folder + "/edited.txt");
    edit(folder + "/edited.txt", "words rewritten");
    ASSERT_TRUE(QFile::remove(folder + "/lost.txt"));
    // Read before the action takes the record out of its group.
    const QString lostTitle = lost->title();

    EXPECT_TRUE(db->synchronizeRecords({group}, false));
    EXPECT_EQ(textOf(edited), "words rewritten");
    EXPECT_TRUE(sync.logLines.contains("Updated edited.txt")) << sync.logLines.join("; ").toStdString();
    EXPECT_TRUE(sync.logLines.contains("Removed " + lostTitle)) << sync.logLines.join("; ").toStdString();
    EXPECT_FALSE(group->childTable()->rows().contains(lost));
    EXPECT_TRUE(group->childTable()->rows().contains(kept));
    QStringList imported = sync.imported;
    // The order of import is not part of the test. Sorting goes by character code, so the capital
    // P of "Package.zrBase2" comes before the small n of the new files.
    imported.sort();
    EXPECT_EQ(imported, (QStringList{"Package.zrBase2", "new1.txt", "new2.txt", "new3.txt"}));
}

// Answers every question with one button; counts the questions.
class Answering : public KBaseInteraction {
public:
    // The value returned for every question. In these tests 1 agrees to move the records and 0
    // declines.
    int answer = 0;
    QStringList asked;
    int runCriticalAlert(const QString& title, const QString& message, const QStringList&) override
    {
        asked << title + u':' + message;
        return answer;
    }
};

// An indexed folder of files and its group, each file an indexed record.
struct IndexedFolder {
    QString folder;
    KRecord* group = nullptr;
    // In the order they were made, so records[0] belongs to note1.txt.
    QList<KRecord*> records;
};

// indexedFolder() makes folder, group and records in step with each other. A test then changes the
// disk and synchronises the group, so every difference the database finds is one the test made.
class SynchronizingFolders : public SynchronizeTest {
protected:
    void TearDown() override
    {
        // The answering object is a member and dies with the fixture, so the shared pointer to it
        // must be cleared first or it would dangle in later tests.
        KBaseInteraction::setShared(nullptr);
        SynchronizeTest::TearDown();
    }
    // The name may contain folders: "Papers/Drafts" is created below "Papers", while the group's
    // title is just "Drafts". Without a parent the group goes below the root group.
    IndexedFolder indexedFolder(const QString& name, int files, KRecord* parent = nullptr)
    {
        IndexedFolder made;
        made.folder = path(name);
        QDir().mkpath(made.folder);
        made.group = makeGroup(*db);
        setStoredPath(made.group, made.folder);
        made.group->setIndexed(true);
        made.group->setTitle(QFileInfo(name).fileName());
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that
        // returns void.
        EXPECT_TRUE(addChild(parent ? parent : db->rootGroup(), made.group));
        for (int i = 1; i <= files; ++i)
            made.records << indexedFile(made, QStringLiteral("note%1.txt").arg(i));
        return made;
    }
    KRecord* indexedFile(IndexedFolder& in, const QString& name,
                         const QByteArray& text = QByteArray())
    {
        const QString file = in.folder + u'/' + name;
        // The default words contain the file's name, "words of note1.txt", so no two files of a
        // folder share their content and one can't be taken for another after a rename.
        zarotest::writeFile(file, text.isEmpty() ? ("words of " + name.toUtf8()) : text);
        KRecord* record =
            document(name, QString::fromUtf8(contentsOf(file)), PlainTextType, in.group);
        setStoredPath(record, file);
        record->setIndexed(true);
        // Records start with their file's words and size, the same two things the import reads
        // when readsFiles is on.
        record->getFileSizeAtPath(file);
        // A minute ahead of now, so that no file made here counts as edited and only vanished or
        // new files matter.
        A::modification(*record) =
            platform::referenceSecondsFromDate(QDateTime::currentDateTimeUtc().addSecs(60));
        return record;
    }
    // Counts a record only if the trash is its sole container; one that also stays in another
    // group doesn't count.
    static int inTrash(KBase2& kbase, const QList<KRecord*>& records)
    {
        int count = 0;
        for (KRecord* record : records)
            if (record->parentContainers() == QList<KRecord*>{kbase.trashGroup()}) ++count;
        return count;
    }

    Answering answering;
};

TEST_F(SynchronizingFolders, RecordsOfVanishedFilesGoToTheTrashAndManyOnlyWhenTheUserAgrees)
{
    struct Case {
        const char* name;
        int files, vanished;
        bool anyone; // someone to ask
        int answer;  // 1: move them
        // asked expects exactly one question. trashed expects all the vanished records in the
        // trash; otherwise none may be there.
        bool asked, trashed;
    };
    // The cases sit on both sides of two limits. Two of 4 is exactly half and needs no question, 3
    // of 4 does. 26 of 60 is below half, which would be 30, but above 25, so it is asked too. With
    // nobody to ask, the records stay; the answer of 1 in that row is never read.
    const Case cases[] = {
        {"AQuarter", 4, 1, true, 0, false, true},
        {"Half", 4, 2, true, 0, false, true},
        {"MoreThanHalfDeclined", 4, 3, true, 0, true, false},
        {"MoreThanHalfAgreed", 4, 3, true, 1, true, true},
        {"MoreThan25", 60, 26, true, 0, true, false},
        {"MoreThanHalfAndNobodyToAsk", 4, 4, false, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One object answers for all cases, so the questions of the case before have to go.
        answering.asked.clear();
        answering.answer = c.answer;
        KBaseInteraction::setShared(c.anyone ? &answering : nullptr);
        // Each case gets a folder and group of its own, since the groups of earlier cases are
        // still in the database.
        IndexedFolder in = indexedFolder(QStringLiteral("Folder-%1").arg(c.name), c.files);
        const QList<KRecord*> gone = in.records.mid(0, c.vanished);
        for (KRecord* record : gone) {
            record->setLabel(3);
            setComment(record, QStringLiteral("kept with its record"));
            ASSERT_TRUE(QFile::remove(record->path()));
        }
        db->synchronizeRecords({in.group}, false);
        EXPECT_EQ(answering.asked.size(), c.asked ? 1 : 0);
        EXPECT_EQ(inTrash(*db, gone), c.trashed ? c.vanished : 0);
        for (KRecord* record : gone) {
            // Never destroyed: the label and comment are still there.
            ASSERT_TRUE(db->recordWithID(record->krecordID()));
            EXPECT_EQ(record->label(), 3u);
            EXPECT_EQ(record->comment(), QStringLiteral("kept with its record"));
            EXPECT_EQ(record->parentContainers().contains(in.group), !c.trashed);
        }
        // The records whose files still exist stay out of the trash, whatever happened to the
        // others.
        EXPECT_EQ(inTrash(*db, in.records.mid(c.vanished)), 0);
        // The lock must be released on every way out, including the declined one.
        EXPECT_FALSE(db->locked());
    }
}

// Each record meets a different fate: note1 gets a new name in the same folder, note2 keeps its
// name but changes folder, and note3 is replaced by a file with another name and other words. The
// first two keep their record, the third doesn't.
TEST_F(SynchronizingFolders, AFileRenamedOrMovedOnDiskKeepsItsRecord)
{
    sync.readsFiles = true;
    IndexedFolder top = indexedFolder(QStringLiteral("Papers"), 3);
    // The folder lies inside the first one and its group below the first group, so synchronising
    // the top group covers both places.
    IndexedFolder sub = indexedFolder(QStringLiteral("Papers/Drafts"), 1, top.group);
    KRecord* renamed = top.records[0];
    KRecord* moved = top.records[1];
    KRecord* rewritten = top.records[2];
    for (KRecord* record : {renamed, moved}) {
        record->setLabel(5);
        setComment(record, QStringLiteral("my notes"));
    }
    // Kept from before the action, so that the checks can tell the same record from a new one with
    // equal content.
    const quint32 renamedID = renamed->krecordID(), movedID = moved->krecordID();
    const QString renamedUUID = renamed->UUID();
    ASSERT_TRUE(QFile::rename(renamed->path(), top.folder + "/note1 final.txt"));
    ASSERT_TRUE(QFile::rename(moved->path(), sub.folder + "/note2.txt"));
    // Another name and other words: another file.
    ASSERT_TRUE(QFile::remove(rewritten->path()));
    zarotest::writeFile(top.folder + "/note3 new.txt", "quite other words");

    // All three files of the top folder are missing at their old paths. Once two are matched to
    // their new places only one is left as vanished, which is less than half, so it can be moved
    // without a question.
    db->synchronizeRecords({top.group}, false);
    EXPECT_EQ(renamed->krecordID(), renamedID);
    EXPECT_EQ(renamed->path(), top.folder + "/note1 final.txt");
    EXPECT_EQ(renamed->UUID(), renamedUUID);
    EXPECT_EQ(renamed->label(), 5u);
    EXPECT_EQ(renamed->comment(), QStringLiteral("my notes"));
    EXPECT_EQ(renamed->parentContainers(), QList<KRecord*>{top.group});
    EXPECT_EQ(db->recordWithID(movedID), moved);
    EXPECT_EQ(moved->path(), sub.folder + "/note2.txt");
    // The group follows the folder on disk: the record leaves the top group and lies only in that
    // of the subfolder.
    EXPECT_EQ(moved->parentContainers(), QList<KRecord*>{sub.group});
    EXPECT_EQ(moved->comment(), QStringLiteral("my notes"));
    // No second record for a file that kept its record.
    for (const QString& file : {top.folder + "/note1 final.txt", sub.folder + "/note2.txt"}) {
        const std::optional<kernel::NodeArray> holders = db->lookupRecordsWithPath(file, nullptr);
        ASSERT_TRUE(holders);
        EXPECT_EQ(holders->count(), 1) << file.toStdString();
    }
    // The log names the file by its new name.
    EXPECT_TRUE(sync.logLines.contains("Moved note1 final.txt"))
        << sync.logLines.join("; ").toStdString();
    // The rewritten one: its record went to the trash, the new file has its own.
    EXPECT_EQ(rewritten->parentContainers(), QList<KRecord*>{db->trashGroup()});
    int newRecords = 0;
    for (kernel::Node* row : top.group->childTable()->rows())
        if (static_cast<KRecord*>(row)->path() == top.folder + "/note3 new.txt") ++newRecords;
    EXPECT_EQ(newRecords, 1);
}

// The failing call comes first and the same call without the fault after it, so the second also
// shows that the failure left nothing that blocks another try.
TEST_F(SynchronizeTest, TakingAnotherFileKeepsTheOldOneUntilTheNewOneIsInPlace)
{
    KRecord* note = internalText("letter.txt", "first draft");
    const QString own = QDir(files).filePath("letter.txt");
    const QString other = zarotest::writeFile(path("Elsewhere/letter.txt"), "second draft");

    // The rename into place fails: the record's file is as it was.
    platform::FaultPlan plan;
    // Only the first rename fails, so the steps before it run as usual.
    plan.failCall(platform::FileOperation::Rename, 1, platform::FileFault::IOError);
    platform::FaultPlan::setActive(&plan);
    EXPECT_FALSE(db->synchronizeFile(other, note));
    // Switched off before the checks and the second call. The plan is a local object, so it
    // mustn't stay active beyond this test.
    platform::FaultPlan::setActive(nullptr);
    // Without this check the call could have failed earlier for another reason, and the rename
    // would not have been tested at all.
    EXPECT_TRUE(plan.hasFired());
    EXPECT_EQ(contentsOf(own), QByteArray("first draft"));
    // The new content is staged under this name beside the record's file; after a failure it must
    // be gone.
    EXPECT_FALSE(QFileInfo::exists(own + ".synchronizing"));
    EXPECT_EQ(textOf(note), "first draft");

    EXPECT_TRUE(db->synchronizeFile(other, note));
    EXPECT_EQ(contentsOf(own), QByteArray("second draft"));
    EXPECT_EQ(textOf(note), "second draft");
}

TEST_F(SynchronizeTest, RecordsOfAPlaceThatIsAwayAreKept)
{
    // The indexed folder is gone altogether, as an unmounted volume is.
    const QString volume = path("Volume");
    zarotest::writeFile(volume + "/Projects/plan.txt", "plan");
    KRecord* plan = document("plan.txt", "plan");
    A::path(*plan) = volume + "/Projects/plan.txt";
    plan->setIndexed(true);
    // The whole volume goes, not just the file. A missing file in a folder that still exists
    // counts as removed, as the folder tests show; here its folder is missing as well.
    ASSERT_TRUE(QDir(volume).removeRecursively());

    db->synchronizeRecords({plan}, false);
    EXPECT_TRUE(db->rootGroup()->childTable()->rows().contains(plan));
    EXPECT_FALSE(sync.logLines.contains("Removed plan.txt"));
}

} // namespace
