// The backup chooser: which backups it lists, what each row shows, and what
// a run of the panel answers.

#include "Zaro/exchange/maintenance/SelectBackup.h"
#include "tests/database/OpenCloseSupport.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QLocale>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QTest>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

namespace {

// The panel and its modal runner are static and outlast a single test, so this fixture resets both
// after each one.
class SelectBackupTest : public dbtest::OpenCloseTest {
protected:
    void TearDown() override
    {
        // The runner may be a lambda that captured a test's local variables by reference, so it
        // must not remain set once that test has ended.
        SelectBackup::setModalRunner(nullptr);
        delete SelectBackup::sharedInstance();
        OpenCloseTest::TearDown();
    }
    // A backup folder holding a first net file of that many bytes.
    void makeBackup(const QString& package, const QString& name, int bytes = 10)
    {
        // A failed ASSERT returns from this helper only, and the calling test carries on.
        ASSERT_TRUE(QDir().mkpath(package + "/" + name));
        zarotest::writeFile(package + "/" + name + "/Zaro-1.zrMeta", QByteArray(bytes, 'x'));
    }
    static QStringList names(const QList<QVariantMap>& rows)
    {
        QStringList out;
        for (const QVariantMap& row : rows)
            out << row.value("name").toString();
        return out;
    }
};

TEST_F(SelectBackupTest, ListsBackupAndItsGenerationsUpToTheFirstGap)
{
    struct Case {
        const char* name;
        QStringList folders;
        QStringList listed;
    };
    // The listing starts at "Backup" and then counts up from .0 until a folder is missing. With
    // "Backup", "Backup.0" and "Backup.2" it stops at the absent .1, so .2 is not shown; without
    // "Backup" itself nothing is listed.
    const Case cases[] = {
        {"none", {}, {}},
        {"only the newest", {"Backup"}, {"Backup"}},
        {"a gap after .0", {"Backup", "Backup.0", "Backup.2"}, {"Backup", "Backup.0"}},
        {"three generations",
         {"Backup", "Backup.0", "Backup.1"},
         {"Backup", "Backup.0", "Backup.1"}},
        {"generations without the newest", {"Backup.0", "Backup.1"}, {}},
        {"other folders", {"Backup", "Backups", "Backup.x", "Rebuild"}, {"Backup"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QStringLiteral("P%1.zrBase2").arg(n++));
        ASSERT_TRUE(QDir().mkpath(package));
        for (const QString& folder : c.folders)
            makeBackup(package, folder);
        const QList<QVariantMap> rows = SelectBackup::backupRows(package);
        EXPECT_EQ(names(rows), c.listed);
        for (const QVariantMap& row : rows)
            EXPECT_EQ(row.value("path").toString(), package + "/" + row.value("name").toString());
    }
    // An empty path and a package that does not exist both give an empty list.
    EXPECT_TRUE(SelectBackup::backupRows(QString()).isEmpty());
    EXPECT_TRUE(SelectBackup::backupRows(path("Missing.zrBase2")).isEmpty());
}

TEST_F(SelectBackupTest, RowsShowTheFirstNetFilesDateAndTheFolderSize)
{
    const QString package = path("Sizes.zrBase2");
    makeBackup(package, "Backup", 3000);
    zarotest::writeFile(package + "/Backup/Zaro-2.zrMeta", QByteArray(2000, 'y'));
    ASSERT_TRUE(QDir().mkpath(package + "/Backup.0/inner"));
    zarotest::writeFile(package + "/Backup.0/inner/other", QByteArray(500, 'z'));

    const QList<QVariantMap> rows = SelectBackup::backupRows(package);
    // "Backup.0" is listed although it has no first net file, so the folder alone earns a row.
    ASSERT_EQ(rows.size(), 2);
    // The expected date is read back from the disk, so the test does not depend on the clock or on
    // the file system's time resolution.
    const QDateTime modified = QFileInfo(package + "/Backup/Zaro-1.zrMeta").lastModified();
    EXPECT_EQ(rows[0].value("date").toString(), QLocale().toString(modified, QLocale::ShortFormat));
    // Both files count: 3000 + 2000 = 5000 bytes. The traditional format divides by 1024, which
    // gives 4.88, shown with one decimal as 4.9 in the locale's notation.
    EXPECT_EQ(rows[0].value("size").toString(),
              QLocale().formattedDataSize(5000, 1, QLocale::DataSizeTraditionalFormat));
    // No first net file: no date; files in subfolders count towards the size.
    EXPECT_TRUE(rows[1].value("date").toString().isEmpty());
    EXPECT_EQ(rows[1].value("size").toString(),
              QLocale().formattedDataSize(500, 1, QLocale::DataSizeTraditionalFormat));
}

TEST_F(SelectBackupTest, TableShowsEachRowUnderItsColumnsIdentifier)
{
    BackupDataSource source;
    // The tester is attached before the rows are added, so it also checks the signals sent for
    // each insertion and removal; in fatal mode a breach of the model rules aborts the run.
    QAbstractItemModelTester tester(&source, QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(BackupDataSource::columnIdentifiers(), QStringList({"name", "date", "size"}));
    source.addObject({{"name", "Backup"}, {"path", "/p/Backup"}, {"date", "d1"}, {"size", "1 KB"}});
    source.addObject(
        {{"name", "Backup.0"}, {"path", "/p/Backup.0"}, {"date", "d2"}, {"size", "2 KB"}});
    ASSERT_EQ(source.count(), 2);
    const QStringList expected[] = {{"Backup", "d1", "1 KB"}, {"Backup.0", "d2", "2 KB"}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(source.index(row, column).data().toString(), expected[row][column]);
    // The path has no column of its own, but it stays in the row's map, where code that needs the
    // folder can find it.
    EXPECT_EQ(source.objectAtIndex(1).value("path").toString(), "/p/Backup.0");
    // A position past the end or below zero gives an empty map, so a caller without a selection
    // needs no range check.
    EXPECT_TRUE(source.objectAtIndex(2).isEmpty());
    EXPECT_TRUE(source.objectAtIndex(-1).isEmpty());
    source.removeAll();
    EXPECT_EQ(source.rowCount(), 0);
}

TEST_F(SelectBackupTest, RestoreIsEnabledOnlyWithRows)
{
    const QString empty = path("Empty.zrBase2");
    ASSERT_TRUE(QDir().mkpath(empty));
    const QString full = path("Full.zrBase2");
    makeBackup(full, "Backup");
    makeBackup(full, "Backup.0");

    SelectBackup panel;
    panel.setPackagePath(empty);
    EXPECT_FALSE(panel.restoreBtn()->isEnabled());
    EXPECT_EQ(panel.dataSource()->count(), 0);
    EXPECT_EQ(panel.windowTitle(), "Select Backup");
    panel.setPackagePath(full);
    EXPECT_TRUE(panel.restoreBtn()->isEnabled());
    EXPECT_EQ(panel.dataSource()->count(), 2);
    // Each fill starts anew.
    panel.setPackagePath(empty);
    EXPECT_EQ(panel.dataSource()->count(), 0);
    EXPECT_FALSE(panel.restoreBtn()->isEnabled());
    // Without rows there is no selection, and the answer is a null string, the same as for a
    // cancelled panel.
    EXPECT_TRUE(panel.selectedBackup().isNull());
}

TEST_F(SelectBackupTest, ChoosingAnswersTheSelectedBackupOnlyOnRestore)
{
    KBase2* kbase = open(path("Chosen.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    ASSERT_TRUE(kbase->brain()->backupCopy(true, "Backup"));
    // The second copy becomes "Backup" and the first moves on to "Backup.0", which gives the two
    // rows the runner expects.
    ASSERT_TRUE(kbase->brain()->backupCopy(true, "Backup", 2));

    struct Case {
        const char* name;
        int select; // -1: no row selected
        bool restore;
        QString answer;
    };
    const Case cases[] = {
        {"restore the newest", 0, true, "Backup"},
        {"restore an older one", 1, true, "Backup.0"},
        {"cancel", 1, false, QString()},
        {"restore without a selection", -1, true, QString()},
    };
    int runs = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The runner replaces the blocking modal loop: it receives the panel, acts as the user
        // would and returns the dialog's result code.
        SelectBackup::setModalRunner([&](SelectBackup& panel) {
            ++runs;
            EXPECT_EQ(panel.dataSource()->count(), 2);
            // The panel selects its first row by itself, so the row with -1 has to clear that to
            // reach Restore with nothing selected.
            panel.tableView()->clearSelection();
            if (c.select >= 0) panel.tableView()->selectRow(c.select);
            // Neither QDialog::Accepted (1) nor Rejected (0), so a click that fails to finish the
            // dialog is not mistaken for either.
            int code = -2;
            QObject::connect(&panel, &QDialog::finished, [&](int result) { code = result; });
            panel.show();
            QTest::mouseClick(c.restore ? panel.restoreBtn() : panel.cancelBtn(), Qt::LeftButton);
            return code;
        });
        // Restore without a selection gives the same null answer as Cancel, so a caller has one
        // case to handle for "nothing chosen".
        EXPECT_EQ(SelectBackup::selectBackup(nullptr, kbase), c.answer);
        EXPECT_FALSE(SelectBackup::sharedInstance()->isVisible());
    }
    // One run for each row of the table; the same number after the call below proves that a null
    // database opens no panel.
    EXPECT_EQ(runs, 4);

    // No database: no panel runs at all.
    EXPECT_TRUE(SelectBackup::selectBackup(nullptr, nullptr).isNull());
    EXPECT_EQ(runs, 4);
}

TEST_F(SelectBackupTest, PanelAsTheUserSeesIt)
{
    KBase2* kbase = open(path("Shown.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    // Three copies with a limit of 3 fill the list with "Backup", "Backup.0" and "Backup.1".
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(kbase->brain()->backupCopy(true, "Backup", 3));
    SelectBackup panel;
    panel.setKBase(kbase);
    panel.show();
    // The window must be on screen before it is grabbed, so that layout and first painting are
    // done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    EXPECT_EQ(panel.dataSource()->count(), 3);
    // The newest backup is selected without a click, so pressing Restore straight away takes that
    // one.
    EXPECT_EQ(panel.selectedBackup(), "Backup");
    zarotest::keepScreenshot("SelectBackup", panel.grab().toImage());
}

} // namespace
