// New files in the files folder: written without a sync of their own and
// synced all at once before the brain's files are written, so that the brain
// never names a file a crash could take away; a new file that cannot be
// written leaves no record that claims it; many files of one name, and
// folders changed behind the database's back.

#include "tests/database/CreateTestSupport.h"

#include "Classes/text/Paths.h"
#include "platform/FaultPlan.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>

#include <sqlite3.h>
#include <unistd.h>

using namespace createtest;
using platform::FileFault;
using platform::FileOperation;

namespace {

class FilesSync : public CreateTest {
protected:
    static QString absolute(const KRecord* record) { return record->path(); }
    // Closes the database without a flush and opens its package again,
    // read-only, as after a crash.
    KBase2* reopen()
    {
        const QString package = kbase->path();
        kbase->closeAndInvalidateDatabase(false);
        platform::FaultPlan::setActive(nullptr);
        return openCreateDatabase(package, true);
    }
};

TEST_F(FilesSync, NewFilesAreSyncedOnceBeforeTheBrainIsWritten)
{
    kbase->lockBrain();
    kbase->unlockBrainAndFlush();
    platform::ScopedFaultPlan plan;
    kbase->lockBrain();
    const QStringList texts{"Alpha one", "Beta two", "Gamma three"};
    QList<KRecord*> records;
    for (const QString& text : texts)
        records << textRecord(text);
    for (KRecord* record : records)
        ASSERT_NE(record, nullptr);
    // No file was synced on its own.
    EXPECT_EQ(plan->callCount(FileOperation::Sync), 0);
    EXPECT_TRUE(kbase->hasUnsyncedFiles());

    // The sync fails: the flush fails before the brain writes anything.
    plan->reset();
    plan->failCall(FileOperation::Sync, 1, FileFault::IOError);
    zarotest::LogCapture log;
    kbase->unlockBrainAndFlush();
    EXPECT_TRUE(plan->hasFired());
    EXPECT_EQ(plan->callCount(FileOperation::Open), 0);
    EXPECT_EQ(plan->callCount(FileOperation::Write), 0);
    EXPECT_TRUE(kbase->shouldFlush());
    EXPECT_TRUE(kbase->brain()->hasChanges());
    EXPECT_TRUE(kbase->hasUnsyncedFiles());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't sync the files in ")));

    // The next flush syncs them and writes the brain.
    plan->reset();
    kbase->flush();
    EXPECT_FALSE(kbase->shouldFlush());
    EXPECT_FALSE(kbase->brain()->hasChanges());
    EXPECT_FALSE(kbase->hasUnsyncedFiles());
    EXPECT_GE(plan->callCount(FileOperation::Sync), 1);

    QList<quint32> ids;
    for (KRecord* record : records)
        ids << record->krecordID();
    KBase2* again = reopen();
    ASSERT_TRUE(again);
    for (int i = 0; i < ids.size(); ++i) {
        KRecord* record = again->recordWithID(ids[i]);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(contents(record->path()), texts[i].toUtf8());
    }
}

TEST_F(FilesSync, ACrashAtTheSyncLeavesNoRecordOfTheFilesItHeld)
{
    KRecord* kept = textRecord(QStringLiteral("Kept before"));
    ASSERT_NE(kept, nullptr);
    kbase->lockBrain();
    kbase->unlockBrainAndFlush();
    ASSERT_FALSE(kbase->shouldFlush());
    const quint32 keptID = kept->krecordID();

    platform::ScopedFaultPlan plan;
    kbase->lockBrain();
    KRecord* lost = textRecord(QStringLiteral("Lost at the crash"));
    ASSERT_NE(lost, nullptr);
    const quint32 lostID = lost->krecordID();
    plan->failCall(FileOperation::Sync, 1, FileFault::Crash);
    kbase->unlockBrainAndFlush();
    EXPECT_TRUE(plan->hasCrashed());
    EXPECT_TRUE(kbase->shouldFlush());

    KBase2* again = reopen();
    ASSERT_TRUE(again);
    ASSERT_NE(again->recordWithID(keptID), nullptr);
    EXPECT_EQ(again->recordWithID(keptID)->title(), "Kept before");
    const KRecord* ghost = again->recordWithID(lostID);
    EXPECT_TRUE(!ghost || ghost->title() != "Lost at the crash");
}

TEST_F(FilesSync, ABackupSyncsTheNewFilesFirst)
{
    platform::ScopedFaultPlan plan;
    kbase->lockBrain();
    ASSERT_NE(textRecord(QStringLiteral("Before the backup")), nullptr);
    kbase->unlockBrain();
    plan->reset();
    plan->failCall(FileOperation::Sync, 1, FileFault::IOError);
    EXPECT_FALSE(kbase->backupNow());
    EXPECT_TRUE(plan->hasFired());
    EXPECT_EQ(plan->callCount(FileOperation::Write), 0);
    EXPECT_FALSE(kbase->brain()->hasBackupInFolder(QStringLiteral("Backup")));
    plan->reset();
    EXPECT_TRUE(kbase->backupNow());
    EXPECT_FALSE(kbase->hasUnsyncedFiles());
}

// A repair writes the brain's files too: the new files go to the disk first,
// and while they cannot, the repair writes nothing.
TEST_F(FilesSync, ARepairSyncsTheNewFilesFirst)
{
    // The rows of the records' net as stored.
    const QString records = kbase->path() + QStringLiteral("/Zaro-1.zrMeta");
    auto storedRows = [&records] {
        sqlite3* db = nullptr;
        sqlite3_stmt* st = nullptr;
        qint64 rows = -1;
        if (sqlite3_open_v2(QFile::encodeName(records).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr) == SQLITE_OK &&
            sqlite3_prepare_v2(db, "SELECT count(*) FROM node", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            rows = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close_v2(db);
        return rows;
    };
    kbase->lockBrain();
    kbase->unlockBrainAndFlush();
    const qint64 before = storedRows();
    ASSERT_GT(before, 0);
    platform::ScopedFaultPlan plan;
    kbase->lockBrain();
    ASSERT_NE(textRecord(QStringLiteral("Before the repair")), nullptr);
    kbase->unlockBrain();
    plan->reset();
    // Every sync of the files the repair (and what it leads to) tries.
    for (int n = 1; n <= 4; ++n)
        plan->failCall(FileOperation::Sync, n, FileFault::IOError);
    zarotest::LogCapture log;
    kbase->repairDatabaseAndAddOrphanedFiles({}, nullptr);
    EXPECT_TRUE(plan->hasFired());
    EXPECT_EQ(storedRows(), before);
    EXPECT_TRUE(kbase->hasUnsyncedFiles());
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't sync the files in ")));
    plan->reset();
    kbase->repairDatabaseAndAddOrphanedFiles({}, nullptr);
    EXPECT_FALSE(kbase->hasUnsyncedFiles());
    EXPECT_GT(storedRows(), before);
    EXPECT_GE(plan->callCount(FileOperation::Sync), 1);
}

TEST_F(FilesSync, ANewFileThatCannotBeWrittenIsClaimedByNoRecord)
{
    struct Case {
        const char* kind;
        FileOperation operation;
        FileFault fault;
    };
    const Case cases[] = {
        {"text", FileOperation::Open, FileFault::NoSpace},
        {"text", FileOperation::Write, FileFault::IOError},
        {"text", FileOperation::Write, FileFault::ShortWrite},
        {"data", FileOperation::Open, FileFault::IOError},
        {"data", FileOperation::Write, FileFault::ShortWrite},
        {"bookmark", FileOperation::Open, FileFault::NoSpace},
        {"bookmark", FileOperation::Write, FileFault::ShortWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind) + " " + std::to_string(int(c.operation)) + " " +
                     std::to_string(int(c.fault)));
        const QStringList before = filesBelow(files);
        KBase2::CreateOptions o;
        o.group = root;
        o.name = QStringLiteral("Unwritten");
        const std::string kind = c.kind;
        if (kind == "text") {
            o.type = PlainTextType;
            o.text = QStringLiteral("Some text");
        } else if (kind == "data") {
            o.type = XMLType;
            o.text = QStringLiteral("<a/>");
            o.data = "<a/>";
        } else {
            o.type = BookmarkType;
            o.URL = QStringLiteral("https://example.org/page");
        }
        KRecord* record = nullptr;
        {
            platform::ScopedFaultPlan plan;
            plan->failCall(c.operation, 1, c.fault);
            record = kbase->createContentOfType(o);
            EXPECT_TRUE(plan->hasFired());
        }
        // Nothing half-written is left, whatever the kind.
        EXPECT_EQ(filesBelow(files), before);
        if (kind == "bookmark") {
            // A bookmark stands without its location file.
            ASSERT_NE(record, nullptr);
            EXPECT_TRUE(record->path().isEmpty());
            EXPECT_EQ(record->stringURL(), o.URL);
        } else {
            EXPECT_EQ(record, nullptr);
        }
    }
}

TEST_F(FilesSync, ManyFilesOfOneNameAndFreedNames)
{
    // Sixteen of a name fill each folder once; the numbers go on from there.
    auto make = [&](int count) {
        QList<KRecord*> made;
        for (int i = 0; i < count; ++i) {
            KRecord* record = textRecord(QStringLiteral("Same\nbody %1").arg(i));
            EXPECT_NE(record, nullptr);
            if (record) made << record;
        }
        return made;
    };
    const QList<KRecord*> first = make(48);
    QSet<QString> paths;
    QHash<QString, QStringList> byFolder;
    for (KRecord* record : first) {
        paths.insert(record->path());
        EXPECT_TRUE(QFileInfo(absolute(record)).isFile()) << record->path().toStdString();
        byFolder[varno::parentPath(record->path())]
            << varno::lastPathComponent(record->path());
    }
    EXPECT_EQ(paths.size(), 48);
    ASSERT_EQ(byFolder.size(), 16);
    for (auto it = byFolder.begin(); it != byFolder.end(); ++it) {
        QStringList names = it.value();
        names.sort();
        EXPECT_EQ(names, (QStringList{"Same-1.txt", "Same-2.txt", "Same.txt"}))
            << it.key().toStdString();
    }

    // A name freed by the database is given again: the first free one wins.
    const QString freedFolder = varno::parentPath(first[0]->path());
    KRecord* freed = nullptr;
    for (KRecord* record : first)
        if (record->path() == freedFolder + QStringLiteral("/Same-1.txt")) freed = record;
    ASSERT_NE(freed, nullptr);
    kbase->removeFileFromLibrary(absolute(freed));
    for (KRecord* record : make(16)) {
        const QString name = varno::lastPathComponent(record->path());
        if (varno::parentPath(record->path()) == freedFolder)
            EXPECT_EQ(name, "Same-1.txt");
        else
            EXPECT_EQ(name, "Same-3.txt");
    }
}

TEST_F(FilesSync, FoldersChangedBehindTheDatabaseAreMadeAndCheckedAgain)
{
    for (int i = 0; i < 16; ++i)
        ASSERT_NE(textRecord(QStringLiteral("Warm %1").arg(i)), nullptr);

    // Removed: made again.
    ASSERT_TRUE(QDir(files + QStringLiteral("/txt")).removeRecursively());
    for (int i = 0; i < 16; ++i) {
        KRecord* record = textRecord(QStringLiteral("Again %1").arg(i));
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(contents(absolute(record)), QStringLiteral("Again %1").arg(i).toUtf8());
    }

    // Replaced by a link that leads out of the package: refused, nothing
    // written there.
    const QString outside = path(QStringLiteral("Outside"));
    for (int digit = 0; digit < 16; ++digit)
        ASSERT_TRUE(QDir().mkpath(outside + QStringLiteral("/%1").arg(digit, 0, 16)));
    ASSERT_TRUE(QDir(files + QStringLiteral("/txt")).removeRecursively());
    ASSERT_EQ(::symlink(QFile::encodeName(outside).constData(),
                        QFile::encodeName(files + QStringLiteral("/txt")).constData()),
              0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(textRecord(QStringLiteral("Out %1").arg(i)), nullptr) << i;
    EXPECT_TRUE(filesBelow(outside).isEmpty()) << filesBelow(outside).join(' ').toStdString();
}

} // namespace
