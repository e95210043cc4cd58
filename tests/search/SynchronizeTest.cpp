// Records in step with their files: the event stream of the files folder
// refreshes copied-in records that other programs edited, and the
// synchronise action refreshes a selection, removes what is gone and
// imports what is new in indexed folders.

#include "tests/search/SearchTestSupport.h"

#include "platform/Dates.h"
#include "platform/FaultPlan.h"
#include "platform/FileEventStream.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using platform::FileEventStream;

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
    QStringList logLines;
    QStringList imported;
    void flushStream(KBase2& kbase) override { kbase.flushStream(); }
    void addPathToLog(const QString& path, const QString& info) override
    {
        logLines << info + u' ' + QFileInfo(path).fileName();
    }
    void addItemToLog(const QString& item, const QString& info) override { logLines << info + u' ' + item; }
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
            recordtest::addChild(group, record);
            made << record;
        }
        return made;
    }
};

class SynchronizeTest : public searchtest::SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        KBaseServices::setShared(&sync);
        files = db->filesPath();
        ASSERT_FALSE(files.isEmpty());
        QDir().mkpath(files);
    }
    // A copied-in text record whose file was stored an hour ago.
    KRecord* internalText(const QString& relative, const QByteArray& text)
    {
        const QString file = QDir(files).filePath(relative);
        zarotest::writeFile(file, text);
        KRecord* record = document(QFileInfo(relative).completeBaseName(), QString::fromUtf8(text));
        A::path(*record) = QStringLiteral("./") + relative;
        age(record, file);
        return record;
    }
    // The record and its file an hour old; editing the file makes it newer.
    static void age(KRecord* record, const QString& file)
    {
        const QDateTime old = QDateTime::currentDateTimeUtc().addSecs(-3600);
        A::modification(*record) = platform::referenceSecondsFromDate(old);
        QFile f(file);
        if (f.open(QIODevice::ReadWrite)) f.setFileTime(old.addSecs(-10), QFileDevice::FileModificationTime);
    }
    static void edit(const QString& file, const QByteArray& text) { zarotest::writeFile(file, text); }
    // The words the database holds for the record's text (case-folded).
    static QString textOf(KRecord* record)
    {
        kernel::Node* text = record->textField();
        return text ? text->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")) : QString();
    }

    SyncServices sync{clock};
    QString files;
};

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
    edit(QDir(files).filePath("sub/heron.txt"), "Grey herons and little egrets");
    db->flushStream();
    EXPECT_EQ(textOf(note), "grey herons and little egrets");
    EXPECT_GT(note->modification(), before);
    ASSERT_FALSE(sync.reloads.empty());
    EXPECT_EQ(sync.reloads.back().operation, quint32(KOperationModified));
    EXPECT_EQ(sync.reloads.back().records, KBase2::IDsOfRecords({note}));

    db->disableStream();
    EXPECT_FALSE(db->streamEnabled());
}

TEST_F(SynchronizeTest, TheDatabasesOwnChangeAndLocksDropABatch)
{
    KRecord* note = internalText("own/egret.txt", "Egrets");
    const QString folder = QDir(files).filePath("own");
    const QList<std::pair<QString, quint32>> batch{{folder, FileEventStream::kItemModified}};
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
    db->setRebuilding(true);
    db->fileEventsDidArrive(batch);
    EXPECT_EQ(textOf(note), "egrets");
    db->setRebuilding(false);
    // The next batch is handled.
    db->fileEventsDidArrive(batch);
    EXPECT_EQ(textOf(note), "egrets fish");
}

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

TEST_F(SynchronizeTest, AFileTouchedWithinASecondOfItsRecordIsNotRefreshed)
{
    KRecord* note = internalText("fresh.txt", "as stored");
    const QString file = QDir(files).filePath("fresh.txt");
    edit(file, "changed");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const QDateTime recordDate = platform::dateFromReferenceSeconds(note->modification());
    ASSERT_TRUE(f.setFileTime(recordDate.addMSecs(500), QFileDevice::FileModificationTime));
    f.close();
    db->fileEventsDidArrive({{files, FileEventStream::kMustScanSubDirs}});
    EXPECT_EQ(textOf(note), "as stored");
}

TEST_F(SynchronizeTest, TheActionRefreshesRemovesAndImportsInIndexedFolders)
{
    const QString folder = path("Indexed");
    for (const char* name : {"kept.txt", "lost.txt", "new1.txt", "new2.txt", "new3.txt", ".DS_Store",
                             "Kelvaro_storage", "old.zrBase2", "edited.txt"})
        zarotest::writeFile(folder + u'/' + QString::fromLatin1(name), "words");
    QDir().mkpath(folder + "/Package.zrBase2");

    KRecord* group = makeGroup(*db);
    setStoredPath(group, folder);
    group->setIndexed(true);
    group->setTitle("Indexed");
    ASSERT_TRUE(addChild(db->rootGroup(), group));
    auto indexed = [&](const char* name, const QByteArray& text) {
        KRecord* record = document(QString::fromLatin1(name), QString::fromUtf8(text), PlainTextType, group);
        setStoredPath(record, folder + u'/' + QString::fromLatin1(name));
        record->setIndexed(true);
        return record;
    };
    KRecord* kept = indexed("kept.txt", "words");
    KRecord* lost = indexed("lost.txt", "words");
    KRecord* edited = indexed("edited.txt", "words");
    A::modification(*kept) = platform::referenceSecondsFromDate(QDateTime::currentDateTimeUtc().addSecs(60));
    age(edited, folder + "/edited.txt");
    edit(folder + "/edited.txt", "words rewritten");
    ASSERT_TRUE(QFile::remove(folder + "/lost.txt"));
    const QString lostTitle = lost->title();

    EXPECT_TRUE(db->synchronizeRecords({group}, false));
    EXPECT_EQ(textOf(edited), "words rewritten");
    EXPECT_TRUE(sync.logLines.contains("Updated edited.txt")) << sync.logLines.join("; ").toStdString();
    EXPECT_TRUE(sync.logLines.contains("Removed " + lostTitle)) << sync.logLines.join("; ").toStdString();
    EXPECT_FALSE(group->childTable()->rows().contains(lost));
    EXPECT_TRUE(group->childTable()->rows().contains(kept));
    QStringList imported = sync.imported;
    imported.sort();
    EXPECT_EQ(imported, (QStringList{"Package.zrBase2", "new1.txt", "new2.txt", "new3.txt"}));
}

TEST_F(SynchronizeTest, TakingAnotherFileKeepsTheOldOneUntilTheNewOneIsInPlace)
{
    KRecord* note = internalText("letter.txt", "first draft");
    const QString own = QDir(files).filePath("letter.txt");
    const QString other = zarotest::writeFile(path("Elsewhere/letter.txt"), "second draft");

    // The rename into place fails: the record's file is as it was.
    platform::FaultPlan plan;
    plan.failCall(platform::FileOperation::Rename, 1, platform::FileFault::IOError);
    platform::FaultPlan::setActive(&plan);
    EXPECT_FALSE(db->synchronizeFile(other, note));
    platform::FaultPlan::setActive(nullptr);
    EXPECT_TRUE(plan.hasFired());
    EXPECT_EQ(contentsOf(own), QByteArray("first draft"));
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
    ASSERT_TRUE(QDir(volume).removeRecursively());

    db->synchronizeRecords({plan}, false);
    EXPECT_TRUE(db->rootGroup()->childTable()->rows().contains(plan));
    EXPECT_FALSE(sync.logLines.contains("Removed plan.txt"));
}

} // namespace
