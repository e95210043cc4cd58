// Numbered backups and numbered free names.

#include "Classes/files/NumberedBackups.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMap>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace varno;
using zarotest::ScratchDirTest;

namespace {

// A file that is missing or cannot be opened gives the same empty array as an empty file, so tests
// that compare contents use non-empty fixtures.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class NumberedBackupsTest : public ScratchDirTest {
protected:
    // Every entry of the folder -> its contents.
    QMap<QString, QByteArray> snapshot() const
    {
        QMap<QString, QByteArray> files;
        // The filter lists files, not subfolders, so a folder does not show up in the snapshot.
        // The map sorts by name, which makes the comparison independent of directory order.
        for (const QString& name : QDir(m_dir).entryList(QDir::Files | QDir::Hidden))
            files.insert(name, contents(path(name)));
        return files;
    }
};

TEST_F(NumberedBackupsTest, Rotation)
{
    using Files = QMap<QString, QByteArray>;
    struct Case {
        const char* name;
        QStringList present; // each holds its own name
        // How many backups may remain, numbered 0 to count - 1. With zero or less, nothing is
        // moved and P itself stays in place.
        int count;
        bool result;
        // Since each file starts out holding its own name, the contents tell where it came from:
        // {"P.1", "P.0"} means that the former P.0 is now P.1. With five files and a count of 3,
        // P.2 and P.3 are dropped, and P.1, P.0 and P each move up one place.
        Files after;
    };
    const Case cases[] = {
        {"only P", {"P"}, 3, true, Files{{"P.0", "P"}}},
        {"P and four backups, keep three",
         {"P", "P.0", "P.1", "P.2", "P.3"},
         3,
         true,
         Files{{"P.0", "P"}, {"P.1", "P.0"}, {"P.2", "P.1"}}},
        {"keep one", {"P", "P.0"}, 1, true, Files{{"P.0", "P"}}},
        {"keep one of many", {"P", "P.0", "P.1", "P.2"}, 1, true, Files{{"P.0", "P"}}},
        {"fewer than allowed",
         {"P", "P.0", "P.1"},
         3,
         true,
         Files{{"P.0", "P"}, {"P.1", "P.0"}, {"P.2", "P.1"}}},
        // Removal stops at the first missing number.
        {"gap above the limit",
         {"P", "P.0", "P.2", "P.3"},
         2,
         true,
         Files{{"P.0", "P"}, {"P.1", "P.0"}, {"P.2", "P.2"}, {"P.3", "P.3"}}},
        {"count 0 changes nothing", {"P", "P.0"}, 0, true, Files{{"P", "P"}, {"P.0", "P.0"}}},
        {"negative count changes nothing", {"P"}, -1, true, Files{{"P", "P"}}},
        {"no file", {"P.0"}, 3, true, Files{{"P.0", "P.0"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each case from an empty folder; backups left by the previous case would otherwise
        // be rotated along and appear in the snapshot.
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        for (const QString& name : c.present)
            writeFixture(name, name.toUtf8());
        EXPECT_EQ(archivePath(path("P"), c.count), c.result);
        EXPECT_EQ(snapshot(), c.after);
    }
}

// The folder moves as a whole, so the file inside it serves as the marker: db becomes db.0 and the
// former db.0 becomes db.1.
TEST_F(NumberedBackupsTest, FolderIsRotatedToo)
{
    writeFixture("db/file", "contents");
    writeFixture("db.0/file", "old");
    ASSERT_TRUE(archivePath(path("db"), 2));
    EXPECT_EQ(contents(path("db.0/file")), QByteArray("contents"));
    EXPECT_EQ(contents(path("db.1/file")), QByteArray("old"));
    EXPECT_FALSE(QFile::exists(path("db")));
}

// Folder entries can no longer be removed: read-only, or immutable for root.
bool setUnwritable(const QString& folder, bool unwritable)
{
    const QByteArray p = QFile::encodeName(folder);
    // Deleting an entry needs write permission on its folder, which 0555 takes away while keeping
    // it readable. Permission bits do not hold back root, so root goes on to the immutable flag.
    if (::geteuid() != 0) return ::chmod(p.constData(), unwritable ? 0555 : 0755) == 0;
    const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    // Changes one bit of the flags just read, so the folder's other attributes survive. If reading
    // failed, the next line skips the write and the function returns false.
    flags = unwritable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

TEST_F(NumberedBackupsTest, FailedStepLosesNothing)
{
    writeFixture("P", "P");
    writeFixture("P.0", "P.0");
    // P.1 cannot be removed: a folder holding a file in an unwritable folder.
    writeFixture("P.1/locked/f", "P.1");
    // On failure the folder would still be deletable and the rotation would succeed, so the test
    // is skipped rather than reported as broken.
    if (!setUnwritable(path("P.1/locked"), true))
        GTEST_SKIP() << "root on a file system without the immutable flag";
    zarotest::LogCapture log;
    // With a count of 2 the old P.1 has to make way before P.0 can take its number. That removal
    // fails, so P.0 and P must not have moved.
    const bool result = archivePath(path("P"), 2);
    // Unlocked before any check runs, so that the folder can be deleted again whatever the
    // outcome.
    setUnwritable(path("P.1/locked"), false);
    EXPECT_FALSE(result);
    EXPECT_EQ(contents(path("P")), QByteArray("P"));
    EXPECT_EQ(contents(path("P.0")), QByteArray("P.0"));
    EXPECT_EQ(contents(path("P.1/locked/f")), QByteArray("P.1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't remove path")));
}

TEST_F(NumberedBackupsTest, ArchivedPaths)
{
    EXPECT_TRUE(archivedPaths(path("P")).isEmpty());
    EXPECT_TRUE(archivedPaths(QString()).isEmpty());
    writeFixture("P", "");
    EXPECT_EQ(archivedPaths(path("P")), QStringList{path("P")});
    writeFixture("P.0", "");
    writeFixture("P.1", "");
    writeFixture("P.3", "");
    // The list starts with the file itself and follows the numbers from 0 up to the first gap: P.3
    // exists but is left out because P.2 is missing.
    EXPECT_EQ(archivedPaths(path("P")), (QStringList{path("P"), path("P.0"), path("P.1")}));
    // Backups without the file itself do not count.
    QFile::remove(path("P"));
    EXPECT_TRUE(archivedPaths(path("P")).isEmpty());
}

// The number goes before the last extension, and the lowest free one from 1 up is taken: with
// a.txt and a-2.txt present the answer is a-1.txt. A leading dot does not start an extension, so
// .profile becomes .profile-1, and a trailing slash is dropped from the result.
TEST_F(NumberedBackupsTest, FreeNames)
{
    struct Case {
        const char* name;
        QStringList taken;
        const char* asked;
        const char* expected;
    };
    const Case cases[] = {
        {"free", {}, "a.txt", "a.txt"},
        {"first number", {"a.txt"}, "a.txt", "a-1.txt"},
        {"second number", {"a.txt", "a-1.txt"}, "a.txt", "a-2.txt"},
        {"gap is used", {"a.txt", "a-2.txt"}, "a.txt", "a-1.txt"},
        {"no extension", {"README"}, "README", "README-1"},
        {"two extensions", {"x.tar.gz"}, "x.tar.gz", "x.tar-1.gz"},
        {"hidden name", {".profile"}, ".profile", ".profile-1"},
        {"folder", {"dir/"}, "dir", "dir-1"},
        {"trailing slash", {"dir/"}, "dir/", "dir-1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(m_dir).removeRecursively();
        QDir().mkpath(m_dir);
        for (const QString& name : c.taken) {
            // A trailing slash in the taken list marks a folder to create; other names become
            // empty files.
            if (name.endsWith(QLatin1Char('/')))
                QDir().mkpath(path(name));
            else
                writeFixture(name, "");
        }
        EXPECT_EQ(nonExistingFilenameAtPath(path(QString::fromLatin1(c.asked))),
                  path(QString::fromLatin1(c.expected)));
    }
    EXPECT_TRUE(nonExistingFilenameAtPath(QString()).isNull());
}

TEST_F(NumberedBackupsTest, DanglingLinkIsNoFreeName)
{
    writeFixture("a.txt", "");
    // A link to a missing target still occupies its name, but an existence test that follows
    // links, such as QFile::exists, reports it as absent. Here a-1.txt is such a link, so the
    // search must go on to a-2.txt.
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere")).constData(),
                        QFile::encodeName(path("a-1.txt")).constData()),
              0);
    EXPECT_EQ(nonExistingFilenameAtPath(path("a.txt")), path("a-2.txt"));
    // The same holds for the requested name itself: b is nothing but a dangling link, yet it
    // counts as taken.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(path("b")).constData()), 0);
    EXPECT_EQ(nonExistingFilenameAtPath(path("b")), path("b-1"));
}

} // namespace
