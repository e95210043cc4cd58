// Entries of the log of failed items and the log's export.

#include "Zaro/gui/LogDatasourceZaro.h"
#include "platform/gui/LogDatasource.h"
#include "tests/database/DatabaseTestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

// Follows reported failures into the shared log and out to a text file: the static
// LogDatasourceZaro calls queue entries, a flush brings them into the log, and exportLog writes
// what the log then holds. The log is one object for the whole process, so the fixture empties it
// before and after a test. Tests must flush before they count or export, since queued entries are
// not yet visible.
class LogEntriesTest : public dbtest::DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        // Flushing first brings leftovers of an earlier test out of the queue, so that clear
        // removes them too. Clearing alone could let them turn up at this test's first flush.
        LogDatasource::sharedDatasource()->flush();
        LogDatasource::sharedDatasource()->clear();
    }
    void TearDown() override
    {
        // The presenter set by a test may refer to that test's local variables, which are gone by
        // now, so it is dropped before anything else.
        LogDatasourceZaro::setLogPresenter({});
        LogDatasource::sharedDatasource()->flush();
        LogDatasource::sharedDatasource()->clear();
        DatabaseTest::TearDown();
    }
    static QString readAll(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    LogDatasource& log = *LogDatasource::sharedDatasource();
};

TEST_F(LogEntriesTest, EntriesOfRecordsItemsAndPaths)
{
    KBase2* kbase = openDatabase();
    ASSERT_TRUE(kbase);
    KRecord* record = makeRecord(*kbase);
    record->setTitle("Annual report");
    const QString home = QDir::homePath();

    LogDatasourceZaro::addRecord(record, "Missing");
    LogDatasourceZaro::addItem("http://example.org/page", "Download failed");
    LogDatasourceZaro::addPath(home + "/Documents/scan.pdf", "Unknown file type");
    LogDatasourceZaro::addPath("/srv/shared/a.txt", "Unknown file type");
    LogDatasourceZaro::addRecord(nullptr, "Missing"); // nothing
    EXPECT_EQ(log.count(), 0); // queued until the flush
    LogDatasourceZaro::flush();
    ASSERT_EQ(log.count(), 4);
    // Keyed by address, so the checks do not depend on the order of the entries. Four keys for
    // four entries also show that no two share an address.
    QHash<QString, LogEntry> byAddress;
    for (const LogEntry& entry : log.entries()) byAddress.insert(entry.address, entry);
    ASSERT_EQ(byAddress.size(), 4);
    EXPECT_EQ(byAddress["/srv/shared/a.txt"].path, QStringLiteral("/srv/shared/a.txt"));
    // Checked first because operator[] on a non-const QHash inserts an empty entry for a missing
    // key.
    ASSERT_TRUE(byAddress.contains("~/Documents/scan.pdf"));
    EXPECT_EQ(byAddress["~/Documents/scan.pdf"].path, home + "/Documents/scan.pdf");
    EXPECT_EQ(byAddress["~/Documents/scan.pdf"].error, QStringLiteral("Unknown file type"));
    ASSERT_TRUE(byAddress.contains("Annual report"));
    // Only entries added by path carry a path; a record is listed by its title and an item by the
    // text it was given.
    EXPECT_TRUE(byAddress["Annual report"].path.isEmpty());
    EXPECT_EQ(byAddress["Annual report"].error, QStringLiteral("Missing"));
    EXPECT_TRUE(byAddress["http://example.org/page"].path.isEmpty());
}

TEST_F(LogEntriesTest, FlushShowsTheLogOnlyWithQueuedEntries)
{
    int shown = 0;
    LogDatasourceZaro::setLogPresenter([&] {
        ++shown;
        // The presenter itself takes the queued entry into the log, which is why the count below
        // is 1 and the next flush finds nothing to show.
        LogDatasource::sharedDatasource()->flush();
    });
    LogDatasourceZaro::flush();
    EXPECT_EQ(shown, 0);
    LogDatasourceZaro::addItemAndFlush("Inbox", "Could not be imported");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(log.count(), 1);
    LogDatasourceZaro::flush();
    EXPECT_EQ(shown, 1);
}

TEST_F(LogEntriesTest, ExportWritesOneLinePerEntry)
{
    LogDatasourceZaro::addItem("Inbox", "Could not be imported");
    LogDatasourceZaro::addPath(QDir::homePath() + "/Résumé.rtf", "Damaged file");
    LogDatasourceZaro::flush();
    const QString file = path("Errors.log");
    QString error;
    ASSERT_TRUE(LogDatasourceZaro::exportLog(file, &error)) << error.toStdString();
    const QStringList lines = readAll(file).split('\n');
    // Each entry ends with a newline, so splitting two entries gives three parts, the last one
    // empty.
    ASSERT_EQ(lines.size(), 3); // two lines and the end
    EXPECT_TRUE(lines[2].isEmpty());
    // In the log's order (by date, then as added).
    const QString date = LogDatasource::formattedDate(log.entries()[0].date);
    EXPECT_EQ(lines[0], date + ": Inbox\tCould not be imported");
    // Uses the second entry's own date, because the two entries were added at different moments.
    EXPECT_EQ(lines[1], LogDatasource::formattedDate(log.entries()[1].date) +
                            QStringLiteral(": ~/Résumé.rtf\tDamaged file"));
}

TEST_F(LogEntriesTest, AnEmptyLogWritesAnEmptyFile)
{
    const QString file = path("Empty.log");
    ASSERT_TRUE(LogDatasourceZaro::exportLog(file));
    ASSERT_TRUE(QFileInfo::exists(file));
    // No entries means no bytes at all, not even a newline, yet the file is still created.
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST_F(LogEntriesTest, AnExportThatCannotBeWrittenLeavesNoFile)
{
    LogDatasourceZaro::addItem("Inbox", "Could not be imported");
    LogDatasourceZaro::flush();
    zarotest::LogCapture capture;
    QString error;
    // Into a missing folder; onto a folder.
    EXPECT_FALSE(LogDatasourceZaro::exportLog(path("missing/Errors.log"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("missing/Errors.log")));
    // A folder already holding the target's name must make the export fail and must still be a
    // folder afterwards.
    QDir().mkpath(path("Folder.log"));
    EXPECT_FALSE(LogDatasourceZaro::exportLog(path("Folder.log")));
    EXPECT_TRUE(QFileInfo(path("Folder.log")).isDir());
    EXPECT_FALSE(LogDatasourceZaro::exportLog(QString(), &error));
    // The capture spans all three failed exports, so this shows that the message was logged, not
    // which of them logged it.
    EXPECT_TRUE(capture.contains("Could not export the log"));
}

} // namespace
