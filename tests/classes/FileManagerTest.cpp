// Creating, writing, removing, listing and updating files and folders.

#include "Classes/files/ExtendedAttributes.h"
#include "Classes/files/FileAttributes.h"
#include "Classes/files/FileManagerExtensions.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/xattr.h>
#include <unistd.h>

using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

// Unlike an empty array, the marker makes a missing or unreadable file fail a comparison with
// empty contents too.
QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// Uses lstat, so a link counts by itself: a dangling link exists here, while QFileInfo::exists
// would follow it and say no. The removal tests depend on that.
bool exists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool isLink(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Permission bits including set-uid, set-gid and sticky, of the link itself if the path is one. A
// missing path gives 0, which is why a test can use "not 0" to mean that something is there.
uint modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? uint(st.st_mode & 07777) : 0;
}

// The target is stored as given and need not exist. A relative target is resolved from the folder
// of the link, not from the current folder.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

// The ASSERT returns from this helper only; the calling test goes on after a failure and reports
// it at the end.
void makeDir(const QString& path)
{
    ASSERT_TRUE(QDir().mkpath(path)) << path.toStdString();
}

// Tries a real attribute and removes it again, since support depends on the file system of the
// scratch folder and not on the platform alone.
bool userAttributesSupported(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    if (::setxattr(p.constData(), "user.zarotest.probe", "1", 1, 0) != 0) return false;
    ::removexattr(p.constData(), "user.zarotest.probe");
    return true;
}

// The entries in the file system's own order, read independently of the
// code under test.
QStringList unsortedEntries(const QString& folder)
{
    // System is needed besides Hidden, because QDir otherwise leaves out dangling links and
    // sockets. Unsorted keeps the order in which the file system returns the names.
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

class FileManagerTest : public ScratchDirTest {};

// ---------------------------------------------------------------------------
// Creating

TEST_F(FileManagerTest, CreatePathMakesEveryMissingFolderWithTheAttributes)
{
    // This folder is there before the call, so the attributes are expected on the two new levels b
    // and c; for "a" the test just asks that it still exists.
    makeDir(path("a"));
    const QVariantMap attributes{{varno::kFilePosixPermissions, 0750u}};
    ASSERT_TRUE(varno::createPath(path("a/b/c"), attributes));
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    EXPECT_EQ(modeOf(path("a/b")), 0750u);
    EXPECT_EQ(modeOf(path("a/b/c")), 0750u);
    EXPECT_NE(modeOf(path("a")), 0u);
}

TEST_F(FileManagerTest, CreatePathCases)
{
    // The setup gives each kind of thing that can stand at a path: a folder, a file, a link to a
    // folder and a link to nothing. The dangling link is expected to fail, since its name is taken
    // though it leads to no folder.
    makeDir(path("existing"));
    ::chmod(QFile::encodeName(path("existing")).constData(), 0711);
    zarotest::writeFile(path("file"), "x");
    makeLink(path("existing"), path("linkdir"));
    makeLink(path("nowhere"), path("dangling"));
    struct Case {
        QString path;
        bool result;
        // Kept apart from the result because the answer alone doesn't show what is on disk, for
        // instance that a plain file in the way stayed a file.
        bool isFolderAfter;
    } cases[] = {
        {path("existing"), true, true},
        {path("linkdir"), true, true},
        {path("linkdir/inner/deeper"), true, true},
        {path("file"), false, false},
        {path("file/below"), false, false},
        {path("dangling"), false, false},
        {path("new/"), true, true},
        {QString(), false, false},
        {QString(""), false, false},
        {QStringLiteral("no-such-top-zaro/child"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(varno::createPath(c.path), c.result);
        // An empty path names nothing that could be looked at afterwards, so only the answer is
        // checked.
        if (!c.path.isEmpty()) {
            EXPECT_EQ(QFileInfo(c.path).isDir(), c.isFolderAfter);
        }
    }
    // 0711 is not a mode a folder gets by default, so finding it again shows that the call didn't
    // reset the permissions.
    EXPECT_EQ(modeOf(path("existing")), 0711u) << "an existing folder is left alone";
    EXPECT_EQ(contents(path("file")), QByteArray("x"));
    // The relative path must be refused before anything is made; otherwise the folder would turn
    // up in the test's current folder.
    EXPECT_FALSE(exists(QStringLiteral("no-such-top-zaro")));
}

TEST_F(FileManagerTest, CreatingFiles)
{
    // createFile doesn't make missing parents, and the failed call must not leave the parent
    // behind either; createPathAndFile makes both.
    EXPECT_FALSE(varno::createFile(path("missing/f")));
    EXPECT_FALSE(exists(path("missing")));
    EXPECT_TRUE(varno::createPathAndFile(path("missing/f")));
    EXPECT_TRUE(QFileInfo(path("missing/f")).isFile());
    EXPECT_EQ(QFileInfo(path("missing/f")).size(), 0);

    zarotest::writeFile(path("kept"), "old");
    // Creating a file that exists counts as success but must not empty it, so callers can use
    // these calls to make sure that a file is there.
    EXPECT_TRUE(varno::createFile(path("kept")));
    EXPECT_TRUE(varno::createPathAndFile(path("kept")));
    EXPECT_EQ(contents(path("kept")), QByteArray("old"));

    // Makes the folders above the last component and stops there; the file itself is left for the
    // caller to write.
    EXPECT_TRUE(varno::createPathToFile(path("p/q/r.txt")));
    EXPECT_TRUE(QFileInfo(path("p/q")).isDir());
    EXPECT_FALSE(exists(path("p/q/r.txt")));

    EXPECT_FALSE(varno::createFile(QString()));
    EXPECT_FALSE(varno::createPathAndFile(QString()));
}

TEST_F(FileManagerTest, CreatePathAndWriteObjectByType)
{
    // The length is given because the data starts with a zero byte: taken as a C string, it would
    // be empty and the test would prove nothing.
    EXPECT_TRUE(varno::createPathAndWriteObject(QByteArray("\x00\x01", 2), path("o/data"), false));
    EXPECT_EQ(contents(path("o/data")), QByteArray("\x00\x01", 2));
    EXPECT_TRUE(varno::createPathAndWriteObject(QStringLiteral("Grüße"), path("o/s/text"), true));
    EXPECT_EQ(contents(path("o/s/text")), QStringLiteral("Grüße").toUtf8());

    const QVariantMap map{{QStringLiteral("key"), QStringLiteral("value")},
                          {QStringLiteral("n"), 3}};
    EXPECT_TRUE(varno::createPathAndWriteObject(map, path("o/m/list.plist"), true));
    // Read back through the property list reader instead of comparing bytes, so the test doesn't
    // depend on how the list is laid out.
    EXPECT_EQ(platform::PropertyList::readFile(path("o/m/list.plist")).toMap(), map);
    EXPECT_TRUE(varno::createPathAndWriteObject(QStringList{"a", "b"}, path("o/l.plist"), false));
    EXPECT_EQ(platform::PropertyList::readFile(path("o/l.plist")).toStringList(),
              (QStringList{"a", "b"}));

    // Neither a null value nor a number has a form to be written in. The folder "o" exists by now,
    // so the refusal is due to the type and not to the path.
    EXPECT_FALSE(varno::createPathAndWriteObject(QVariant(), path("o/none"), true));
    EXPECT_FALSE(varno::createPathAndWriteObject(QVariant(42), path("o/int"), true));
    EXPECT_FALSE(exists(path("o/none")));
    EXPECT_FALSE(exists(path("o/int")));
}

TEST_F(FileManagerTest, CreateWritableTemporaryPathStartsEmpty)
{
    // The folder already holds a tree, which must be gone afterwards: an existing folder is
    // emptied rather than just accepted.
    zarotest::writeFile(path("tmp/old/file"), "x");
    EXPECT_TRUE(varno::createWritableTemporaryPath(path("tmp")));
    EXPECT_TRUE(QFileInfo(path("tmp")).isDir());
    EXPECT_TRUE(varno::directoryContentsAtPath(path("tmp")).isEmpty());
    // A plain file at the path is not an obstacle either; it gives way to the folder.
    zarotest::writeFile(path("plainfile"), "x");
    EXPECT_TRUE(varno::createWritableTemporaryPath(path("plainfile")));
    EXPECT_TRUE(QFileInfo(path("plainfile")).isDir());
    EXPECT_FALSE(varno::createWritableTemporaryPath(QString()));
}

TEST_F(FileManagerTest, CreatePathFromAPreviousFolder)
{
    zarotest::writeFile(path("previous/inside"), "kept");
    // With a second path the call renames the earlier folder, contents included, instead of making
    // an empty one.
    EXPECT_TRUE(varno::createPath(path("renamed"), path("previous")));
    EXPECT_FALSE(exists(path("previous")));
    EXPECT_EQ(contents(path("renamed/inside")), QByteArray("kept"));

    // Without an earlier folder to take over, the call falls back to making a new, empty one.
    EXPECT_TRUE(varno::createPath(path("fresh"), path("no-previous")));
    EXPECT_TRUE(QFileInfo(path("fresh")).isDir());
    EXPECT_TRUE(varno::directoryContentsAtPath(path("fresh")).isEmpty());

    makeDir(path("other"));
    EXPECT_FALSE(varno::createPath(path("renamed"), path("other"))) << "the new path exists";
    EXPECT_TRUE(exists(path("other")));
    // The null QString picks the overload with the previous folder, not the one with attributes.
    // That one makes a single level, so a missing parent is a failure.
    EXPECT_FALSE(varno::createPath(path("missing/child"), QString())) << "one folder only";
    EXPECT_FALSE(varno::createPath(QString(), path("other")));
}

// ---------------------------------------------------------------------------
// Writing

TEST_F(FileManagerTest, WriteDataReplacesOrAppends)
{
    // The old contents are longer than what replaces them, so a write that didn't cut the file
    // short would leave a visible tail.
    const QString file = zarotest::writeFile(path("f"), "a much longer old content");
    ASSERT_TRUE(varno::writeData("new", file, false));
    EXPECT_EQ(contents(file), QByteArray("new"));
    ASSERT_TRUE(varno::writeData(" and more", file, true));
    EXPECT_EQ(contents(file), QByteArray("new and more"));
    // Empty but not null: this is a valid request to empty the file. A null array is refused, as
    // WriteDataBadInput checks.
    ASSERT_TRUE(varno::writeData(QByteArray(""), file, false));
    EXPECT_EQ(QFileInfo(file).size(), 0);

    ASSERT_TRUE(varno::writeData("created", path("new"), false));
    EXPECT_EQ(contents(path("new")), QByteArray("created"));
    // Appending to a file that doesn't exist creates it.
    ASSERT_TRUE(varno::writeData("appended", path("new2"), true));
    EXPECT_EQ(contents(path("new2")), QByteArray("appended"));
}

TEST_F(FileManagerTest, WriteDataBadInput)
{
    // Stays untouched through the refused writes below; its contents are compared at the end.
    const QString file = zarotest::writeFile(path("f"), "old");
    EXPECT_FALSE(varno::writeData(QByteArray(), file, false));
    EXPECT_FALSE(varno::writeData(QByteArray(), file, true));
    EXPECT_FALSE(varno::writeData("x", QString(), false));
    EXPECT_FALSE(varno::writeData("x", path("missing/f"), false));
    EXPECT_FALSE(varno::writeData("x", path("missing/f"), true));
    // path() without a name is the scratch folder itself, so these two ask for a folder to be
    // written like a file.
    EXPECT_FALSE(varno::writeData("x", path(), false)) << "a folder";
    EXPECT_FALSE(varno::writeData("x", path(), true));
    EXPECT_EQ(contents(file), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(FileManagerTest, AFailedWriteAnswersFalse)
{
    // A device that is always full: every write fails, also for root.
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full";
    // Opening the device works and the failure comes from the write itself, so this covers an
    // error that appears after a successful open. Appending and replacing are both tried.
    EXPECT_FALSE(varno::writeData("data", QStringLiteral("/dev/full"), true));
    EXPECT_FALSE(varno::writeData("data", QStringLiteral("/dev/full"), false));
    EXPECT_FALSE(varno::writeString("text", QStringLiteral("/dev/full"), false));
}

TEST_F(FileManagerTest, ReplacingKeepsModeAndAttributesAndWritesThroughLinks)
{
    // Mode, comment and link are set up before the write, because replacing a file with a new one
    // would lose all three unless they are carried over.
    const QString file = zarotest::writeFile(path("f"), "old contents");
    ::chmod(QFile::encodeName(file).constData(), 0640);
    // Asked once up front, so that the rest of the test still runs on a file system without user
    // attributes.
    const bool attributes = userAttributesSupported(file);
    if (attributes) {
        ASSERT_TRUE(varno::setFinderComment("keep me", file));
    }
    makeLink(file, path("link"));

    ASSERT_TRUE(varno::writeData("new", path("link"), false));
    // Writing through the link must change its target and leave the link a link, not put a regular
    // file in its place.
    EXPECT_TRUE(isLink(path("link")));
    EXPECT_EQ(contents(file), QByteArray("new"));
    EXPECT_EQ(modeOf(file), 0640u);
    if (attributes) {
        EXPECT_EQ(varno::finderComment(file), QStringLiteral("keep me"));
    }
    // The two entries are the file and the link; a third would be something the write left behind.
    EXPECT_EQ(unsortedEntries(path()).size(), 2) << "no temporary file left behind";
}

// Makes a folder refuse new entries, or a file refuse writes, also for root
// where the file system allows the immutable flag; false when neither works.
bool makeUnwritable(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    // Permission bits are enough for an ordinary user, but root is not bound by them, so for root
    // the immutable flag is used further down.
    if (::geteuid() != 0) {
        struct stat st;
        return ::stat(p.constData(), &st) == 0 &&
               ::chmod(p.constData(), S_ISDIR(st.st_mode) ? 0555 : 0444) == 0;
    }
    // O_NONBLOCK keeps the open from waiting should the path be something like a pipe.
    const int fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return false;
    int flags = 0;
    // The present flags are read first and the new one is added, since setting replaces the whole
    // set. If reading fails, the && below skips the setting.
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags |= FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
}

// Undoes makeUnwritable in either form, so it can be called whichever way the path was locked, and
// also on a path that was not locked at all.
void makeWritable(const QString& path)
{
    const QByteArray p = QFile::encodeName(path);
    const int fd = ::open(p.constData(), O_RDONLY | O_NONBLOCK);
    struct stat st {};
    if (fd >= 0) {
        int flags = 0;
        // The flag has to go before the chmod at the end, because an immutable file refuses a
        // change of mode as well.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::fstat(fd, &st);
        ::close(fd);
    }
    ::chmod(p.constData(), S_ISDIR(st.st_mode) ? 0755 : 0644);
}

// Temporary files of the writers left in the temporary folder.
QStringList leftoversInTemporaryFolder()
{
    // The folder is shared with other programs, so the tests compare this list before and after a
    // write instead of expecting it to be empty.
    return QDir(QDir::tempPath())
        .entryList({QStringLiteral(".zaro-write-*")}, QDir::Files | QDir::Hidden);
}

TEST_F(FileManagerTest, AFolderThatTakesNoNewFileStillLetsItsFilesBeWritten)
{
    // A file the user may write, in a folder the user may not add to: the
    // file is written where it is. A file that refuses writes keeps its
    // contents and the write answers false.
    struct Case {
        const char* name;
        // Also the expected answer of all three writes: they succeed or fail with the file,
        // whatever the folder allows.
        bool fileWritable;
    } cases[] = {{"writable file", true}, {"unwritable file", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList leftBefore = leftoversInTemporaryFolder();
        const QString folder = path(QString::fromLatin1(c.name));
        const QString file = zarotest::writeFile(folder + "/f", "old contents");
        // The file is locked before its folder. For an ordinary user the folder's 0555 still lets
        // it be entered, so the file stays reachable by path.
        if (!c.fileWritable && !makeUnwritable(file))
            GTEST_SKIP() << "no file refuses root's writes here";
        if (!makeUnwritable(folder))
            GTEST_SKIP() << "running as root on a file system without the immutable flag: "
                            "no folder refuses root's writes here";
        // Starts after the setup, so that the count at the end belongs to the three writes alone.
        LogCapture log;
        // Three ways to write take turns on the same file, each with other contents, so the final
        // contents show that the last one arrived as well.
        EXPECT_EQ(varno::writeData("new", file, false), c.fileWritable);
        EXPECT_EQ(varno::writeString("newer", file, false), c.fileWritable);
        EXPECT_EQ(varno::createPathAndWriteObject(QByteArray("newest"), file, true),
                  c.fileWritable);
        // Unlocked before the checks: a locked folder could not be cleared away with the scratch
        // folder, and an ordinary user or root alike may need to remove its entries.
        makeWritable(folder);
        makeWritable(file);
        EXPECT_EQ(contents(file),
                  c.fileWritable ? QByteArray("newest") : QByteArray("old contents"));
        EXPECT_EQ(unsortedEntries(folder), QStringList{"f"});
        EXPECT_EQ(leftoversInTemporaryFolder(), leftBefore);
        if (!c.fileWritable) {
            // One line for each of the three refused writes; more would mean that one failure was
            // reported twice.
            EXPECT_EQ(log.count(), 3) << log.lines().join('\n').toStdString();
            EXPECT_TRUE(log.contains(file));
        }
    }
}

// Putting a new file in place by renaming would give "f" a new inode and leave "g" with the old
// contents. The test therefore compares the inode number and link count besides the contents.
TEST_F(FileManagerTest, ReplacingAFileWithOtherHardLinksKeepsThemLinked)
{
    const QStringList leftBefore = leftoversInTemporaryFolder();
    const QString file = zarotest::writeFile(path("f"), "old contents");
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(path("g")).constData()),
              0);
    ::chmod(QFile::encodeName(file).constData(), 0640);
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);

    ASSERT_TRUE(varno::writeData("new", file, false));
    EXPECT_EQ(contents(file), QByteArray("new"));
    EXPECT_EQ(contents(path("g")), QByteArray("new")) << "the other name sees the new contents";
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, 2u);
    EXPECT_EQ(modeOf(file), 0640u);
    // Writes through the other name and reads through the first, this time with longer contents,
    // so both directions and both a shrinking and a growing file are covered.
    ASSERT_TRUE(varno::writeData("a longer replacement", path("g"), false));
    EXPECT_EQ(contents(file), QByteArray("a longer replacement"));
    EXPECT_EQ(sorted(unsortedEntries(path())), (QStringList{"f", "g"}));
    EXPECT_EQ(leftoversInTemporaryFolder(), leftBefore);
}

TEST_F(FileManagerTest, WriteStringUsesUtf8)
{
    const QString file = zarotest::writeFile(path("f"), "untouched");
    // Unlike writeData, which accepts empty data, writeString refuses an empty string as well as a
    // null one.
    EXPECT_FALSE(varno::writeString(QString(), file, false));
    EXPECT_FALSE(varno::writeString("", file, true));
    // Half of a surrogate pair has no valid UTF-8 form. The write must be refused, not carried out
    // with a replacement character.
    EXPECT_FALSE(varno::writeString(QString(QChar(0xD800)), file, false)) << "a lone surrogate";
    EXPECT_EQ(contents(file), QByteArray("untouched"));
    ASSERT_TRUE(varno::writeString(QStringLiteral("Ärger"), file, false));
    ASSERT_TRUE(varno::writeString(QStringLiteral(" 日本"), file, true));
    EXPECT_EQ(contents(file), QStringLiteral("Ärger 日本").toUtf8());
}

// ---------------------------------------------------------------------------
// Removing

TEST_F(FileManagerTest, RemovePathCases)
{
    zarotest::writeFile(path("file"), "x");
    zarotest::writeFile(path("tree/a/b/c"), "x");
    zarotest::writeFile(path("target/keep"), "precious");
    // The links cover three situations: a link removed by name, a dangling one, and one met while
    // a tree is being removed. In the first and the last, following it would destroy target/keep.
    makeLink(path("target"), path("linkdir"));
    makeLink(path("nowhere"), path("dangling"));
    makeLink(path("target"), path("tree/a/linkout"));

    LogCapture log;
    // "missing" belongs in the list: removing what isn't there counts as success and, like the
    // others, logs nothing.
    for (const char* name : {"file", "tree", "linkdir", "dangling", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(varno::removePath(path(name)));
        // exists() looks at the link itself, so a dangling link that was left behind would be
        // noticed.
        EXPECT_FALSE(exists(path(name)));
    }
    EXPECT_EQ(log.count(), 0);
    EXPECT_EQ(contents(path("target/keep")), QByteArray("precious"))
        << "links are removed, never what they point to";
    EXPECT_FALSE(varno::removePath(QString()));
    EXPECT_FALSE(varno::removePath(""));
}

TEST_F(FileManagerTest, RemovePathLogsOnceWhenNothingWorks)
{
    QString unremovable = QStringLiteral("/proc/version"); // refused even to root
    if (::geteuid() != 0) {
        // Deleting "f" needs write permission on the folder that holds it, so taking that from
        // "inner" makes the removal fail for an ordinary user.
        zarotest::writeFile(path("locked/inner/f"), "x");
        ::chmod(QFile::encodeName(path("locked/inner")).constData(), 0555);
        unremovable = path("locked/inner");
    } else if (!QFileInfo::exists(unremovable)) {
        GTEST_SKIP() << "running as root without /proc: nothing refuses root's removal";
    }
    LogCapture log;
    EXPECT_FALSE(varno::removePath(unremovable));
    // Comparing the whole list checks the wording and also that there is exactly one line.
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Couldn't remove path ") + unremovable});
    // Gives the permission back so that the scratch folder can be removed after the test.
    if (::geteuid() != 0) ::chmod(QFile::encodeName(path("locked/inner")).constData(), 0755);
}

TEST_F(FileManagerTest, UnlinkAndRmdir)
{
    zarotest::writeFile(path("f"), "x");
    makeDir(path("empty"));
    zarotest::writeFile(path("full/x"), "x");
    // The two calls don't stand in for each other: unlinking refuses a folder, and _rmdir refuses
    // a folder that has contents.
    EXPECT_FALSE(varno::unlinkFileAtPath(path("empty")));
    EXPECT_TRUE(varno::unlinkFileAtPath(path("f")));
    // The second attempt fails because the file is gone. In contrast to removePath, these thin
    // calls don't count a missing path as success.
    EXPECT_FALSE(varno::unlinkFileAtPath(path("f")));
    EXPECT_FALSE(varno::unlinkFileAtPath(QString()));
    EXPECT_FALSE(varno::_rmdir(path("full")));
    EXPECT_TRUE(varno::_rmdir(path("empty")));
    EXPECT_FALSE(varno::_rmdir(path("empty")));
    EXPECT_FALSE(varno::_rmdir(QString()));
}

TEST_F(FileManagerTest, RemoveEmptyDirectoryTakesTheDsStoreWithIt)
{
    // Two folders with a .DS_Store, one of them with a real document besides, show where the line
    // between empty and used is drawn.
    zarotest::writeFile(path("junk/.DS_Store"), "x");
    zarotest::writeFile(path("used/.DS_Store"), "x");
    zarotest::writeFile(path("used/doc"), "x");
    zarotest::writeFile(path("file"), "x");
    EXPECT_TRUE(varno::removeEmptyDirectoryAtPath(path("junk")));
    EXPECT_FALSE(exists(path("junk")));
    EXPECT_FALSE(varno::removeEmptyDirectoryAtPath(path("used")));
    // The .DS_Store is gone even though the folder could not be removed, so a false answer doesn't
    // mean that nothing was changed.
    EXPECT_EQ(unsortedEntries(path("used")), QStringList{"doc"});
    EXPECT_FALSE(varno::removeEmptyDirectoryAtPath(path("file")));
    EXPECT_FALSE(varno::removeEmptyDirectoryAtPath(path("missing")));
}

TEST_F(FileManagerTest, RemoveEmptyDirectoriesUpToTheRoot)
{
    zarotest::writeFile(path("r/a/b/.DS_Store"), "x");
    // Starts at the innermost folder and climbs: "b" goes, which leaves "a" empty, so it goes as
    // well. The root stays even though it is empty by then.
    EXPECT_TRUE(varno::removeEmptyDirectoriesInside(path("r"), path("r/a/b")));
    EXPECT_FALSE(exists(path("r/a")));
    EXPECT_TRUE(QFileInfo(path("r")).isDir());

    zarotest::writeFile(path("r/a/b/.DS_Store"), "x");
    zarotest::writeFile(path("r/a/other"), "x");
    // The root has a trailing slash and the start a "." step, so the paths have to be normalised
    // before they are compared. The climb ends at "a", which still holds "other".
    EXPECT_TRUE(varno::removeEmptyDirectoriesInside(path("r") + "/", path("r/a/./b/")));
    EXPECT_FALSE(exists(path("r/a/b")));
    EXPECT_TRUE(exists(path("r/a/other")));

    zarotest::writeFile(path("r/full/doc"), "x");
    EXPECT_TRUE(varno::removeEmptyDirectoriesInside(path("r"), path("r/full")))
        << "the checks passed, though nothing could be removed";
    EXPECT_TRUE(exists(path("r/full/doc")));
}

// The folders that must be refused are empty, so a start wrongly accepted would make them
// disappear; the checks at the end look for that.
TEST_F(FileManagerTest, RemoveEmptyDirectoriesRefusesStartsOutsideTheRoot)
{
    makeDir(path("r"));
    makeDir(path("r2/x"));
    makeDir(path("x"));
    makeDir(path("r/a"));
    zarotest::writeFile(path("r/file"), "x");
    // "r2/x" begins with the same letters as "r" and would pass a plain text prefix test. The
    // paths with ".." start inside the root as written but lead out of it. The root itself, a
    // missing folder, a file and empty paths are refused too.
    struct Case {
        QString root, start;
    } cases[] = {
        {path("r"), path("r2/x")}, {path("r"), path("r/../x")},    {path("r"), path("r/a/../../x")},
        {path("r"), path("r")},    {path("r"), path("r/missing")}, {path("r"), path("r/file")},
        {QString(), path("r/a")},  {QString(""), path("r/a")},     {path("r"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start.toStdString());
        EXPECT_FALSE(varno::removeEmptyDirectoriesInside(c.root, c.start));
    }
    EXPECT_TRUE(exists(path("r2/x")));
    EXPECT_TRUE(exists(path("x")));
    EXPECT_TRUE(exists(path("r/a")));
}

TEST_F(FileManagerTest, RenameInPlace)
{
    zarotest::writeFile(path("d/old"), "content");
    zarotest::writeFile(path("d/taken"), "other");
    EXPECT_TRUE(varno::renamePath(path("d/old"), "new"));
    EXPECT_EQ(contents(path("d/new")), QByteArray("content"));
    // rename() of the system would replace "taken" without a word, so both files are read
    // afterwards to see that neither was lost.
    EXPECT_FALSE(varno::renamePath(path("d/new"), "taken"));
    EXPECT_EQ(contents(path("d/new")), QByteArray("content"));
    EXPECT_EQ(contents(path("d/taken")), QByteArray("other"));
    // The new name must be a single plain name. "../escaped" would move the file to another
    // folder, which the check for "escaped" below would reveal.
    for (const char* name : {"", "..", ".", "../escaped", "sub/name"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(varno::renamePath(path("d/new"), name));
    }
    EXPECT_FALSE(exists(path("escaped")));
    EXPECT_TRUE(exists(path("d/new")));
    EXPECT_FALSE(varno::renamePath(path("d/missing"), "x"));
}

// ---------------------------------------------------------------------------
// The file manager's own copy, move and remove

TEST_F(FileManagerTest, CopyPathKeepsLinksModesDatesAndAttributes)
{
    zarotest::writeFile(path("src/file"), "data");
    ::chmod(QFile::encodeName(path("src/file")).constData(), 0604);
    // The link is relative, so if it is copied as it stands, the copy points to the file beside it
    // in dst. Had the copy followed it, dst/link would be a regular file.
    makeLink(QStringLiteral("file"), path("src/link"));
    zarotest::writeFile(path("src/sub/deep"), "deep");
    // Far in the past and in whole seconds, so it can't be mistaken for the time of copying and
    // doesn't suffer from a coarse file system clock.
    const QDateTime date = QDateTime::fromString("2010-05-06T07:08:09Z", Qt::ISODate);
    ASSERT_TRUE(varno::setFileModificationDate(date, path("src/file")));
    const bool attributes = userAttributesSupported(path("src/file"));
    if (attributes) {
        ASSERT_TRUE(varno::setExtendedAttribute("v", "k", path("src/file")));
    }

    ASSERT_TRUE(varno::copyPath(path("src"), path("dst")));
    EXPECT_EQ(contents(path("dst/file")), QByteArray("data"));
    EXPECT_EQ(modeOf(path("dst/file")), 0604u);
    EXPECT_EQ(varno::fileModificationDate(path("dst/file")), date);
    EXPECT_TRUE(isLink(path("dst/link")));
    EXPECT_EQ(QFileInfo(path("dst/link")).symLinkTarget(), path("dst/file"));
    EXPECT_EQ(contents(path("dst/sub/deep")), QByteArray("deep"));
    if (attributes) {
        EXPECT_EQ(varno::extendedAttributeNamed("k", path("dst/file")), QStringLiteral("v"));
    }

    // A destination that exists is refused outright; the source is not merged into it.
    EXPECT_FALSE(varno::copyPath(path("src"), path("dst"))) << "the destination exists";
    EXPECT_FALSE(varno::copyPath(path("missing"), path("dst2")));
    EXPECT_FALSE(exists(path("dst2")));
}

TEST_F(FileManagerTest, MovePathNeverReplaces)
{
    zarotest::writeFile(path("a"), "a");
    zarotest::writeFile(path("b"), "b");
    // The destination exists, so the move must fail with both files intact, where a bare rename()
    // would overwrite "b".
    EXPECT_FALSE(varno::movePath(path("a"), path("b")));
    EXPECT_EQ(contents(path("a")), QByteArray("a"));
    EXPECT_EQ(contents(path("b")), QByteArray("b"));
    EXPECT_TRUE(varno::movePath(path("a"), path("c")));
    EXPECT_EQ(contents(path("c")), QByteArray("a"));
    EXPECT_FALSE(exists(path("a")));
}

TEST_F(FileManagerTest, HandlersHearOfEveryPath)
{
    // Notes the paths in the order they are announced. It lives in the test and is handed over by
    // pointer, so it has to outlive the calls below.
    struct Recorder : varno::FileManagerHandler {
        QStringList seen;
        void willProcessPath(const QString& p) override { seen.append(p); }
    } recorder;
    zarotest::writeFile(path("src/x"), "x");
    ASSERT_TRUE(varno::copyPath(path("src"), path("dst"), &recorder));
    // The folder is announced before its contents, with source paths. One entry per folder keeps
    // the order independent of the file system.
    EXPECT_EQ(recorder.seen, (QStringList{path("src"), path("src/x")}));
    recorder.seen.clear();
    ASSERT_TRUE(varno::removeFileAtPath(path("dst"), &recorder));
    // Removal announces the folder first too, although on disk its contents have to go before it.
    EXPECT_EQ(recorder.seen, (QStringList{path("dst"), path("dst/x")}));
}

// ---------------------------------------------------------------------------
// Listing

class FileListingTest : public FileManagerTest {
protected:
    // Builds eight entries: three files with variants of an extension, a hidden file, a folder,
    // and links to a folder, to a file and to nothing. "inner" lies one level down and must not
    // show up in the flat listings.
    void SetUp() override
    {
        FileManagerTest::SetUp();
        m_t = path("t");
        zarotest::writeFile(m_t + "/a.jpg", "1");
        zarotest::writeFile(m_t + "/b.Jpg", "1");
        zarotest::writeFile(m_t + "/c.jpeg", "1");
        zarotest::writeFile(m_t + "/.hidden", "1");
        zarotest::writeFile(m_t + "/d/inner", "1");
        makeLink(m_t + "/d", m_t + "/linkdir");
        makeLink(m_t + "/a.jpg", m_t + "/linkfile");
        makeLink(m_t + "/nowhere", m_t + "/dangling");
    }
    QString m_t;
};

TEST_F(FileListingTest, ContentsComeInTheFileSystemsOrder)
{
    const QStringList expected = unsortedEntries(m_t);
    ASSERT_EQ(expected.size(), 8);
    // The order is part of what is checked, so nothing is sorted here. The short call must give
    // the same as the one with both flags false.
    EXPECT_EQ(varno::directoryContentsAtPath(m_t), expected);
    EXPECT_EQ(varno::directoryContentsAtPath(m_t, false, false), expected);
    QStringList full;
    for (const QString& name : expected)
        full.append(m_t + "/" + name);
    EXPECT_EQ(varno::directoryContentsAtPath(m_t, true, false), full);
    // A trailing slash on the folder must not lead to double slashes in the full paths.
    EXPECT_EQ(varno::directoryContentsAtPath(m_t + "/", true, false), full);
    EXPECT_TRUE(varno::directoryContentsAtPath(path("missing")).isEmpty());
    EXPECT_TRUE(varno::directoryContentsAtPath(m_t + "/a.jpg").isEmpty());
    EXPECT_TRUE(varno::directoryContentsAtPath(QString()).isEmpty());
}

TEST_F(FileListingTest, FilesAndFoldersApart)
{
    // Links are sorted by what they lead to: linkfile is among the files and linkdir among the
    // folders. The dangling link leads to neither and is in neither list.
    EXPECT_EQ(sorted(varno::directoryFilesAtPath(m_t, false, false)),
              (QStringList{".hidden", "a.jpg", "b.Jpg", "c.jpeg", "linkfile"}));
    EXPECT_EQ(sorted(varno::directoryFoldersAtPath(m_t, false, false)),
              (QStringList{"d", "linkdir"}));
    EXPECT_EQ(sorted(varno::directoryFoldersAtPath(m_t, true, false)),
              (QStringList{m_t + "/d", m_t + "/linkdir"}));
    // Resolving gives the targets' full paths, even without fullPath.
    const QString real = QFileInfo(m_t).canonicalFilePath();
    // "d" and "linkdir" resolve to the same folder, which is listed twice: duplicates are not
    // removed.
    EXPECT_EQ(sorted(varno::directoryFoldersAtPath(m_t, false, true)),
              (QStringList{real + "/d", real + "/d"}));
    EXPECT_EQ(sorted(varno::directoryFilesAtPath(m_t, false, true)),
              (QStringList{real + "/.hidden", real + "/a.jpg", real + "/a.jpg", real + "/b.Jpg",
                           real + "/c.jpeg"}));
    // Through a link to the folder itself.
    makeLink(m_t, path("tlink"));
    // The names come from a path that is itself a link, and resolving must still end at the real
    // folder, not at tlink/d.
    EXPECT_EQ(sorted(varno::directoryFoldersAtPath(path("tlink"), false, true)),
              (QStringList{real + "/d", real + "/d"}));
    EXPECT_EQ(varno::_directoryContentsAtPath(m_t, false, false, false, false), QStringList());
}

TEST_F(FileListingTest, MatchingExtensionIgnoresCase)
{
    // The whole extension is compared, without regard to case, so c.jpeg doesn't match "JPG".
    EXPECT_EQ(sorted(varno::directoryContentsAtPathMatchingExtension(m_t, "JPG")),
              (QStringList{"a.jpg", "b.Jpg"}));
    EXPECT_EQ(sorted(varno::directoryContentsAtPathMatchingExtension(m_t, "jpeg", true)),
              (QStringList{m_t + "/c.jpeg"}));
    // A null extension matches nothing, whereas the empty one below asks for the names that have
    // no extension.
    EXPECT_TRUE(varno::directoryContentsAtPathMatchingExtension(m_t, QString()).isEmpty());
    EXPECT_EQ(sorted(varno::directoryContentsAtPathMatchingExtension(m_t, "")),
              (QStringList{".hidden", "d", "dangling", "linkdir", "linkfile"}))
        << "names without an extension; a leading dot starts none";
}

TEST_F(FileListingTest, MatchingWildcardIgnoresCase)
{
    // The pattern must cover the whole name: "d" finds just "d", not "dangling". "*" also finds
    // the hidden file, unlike in a shell. For "*i*e*" an "e" has to follow an "i", which is true
    // of .hidden and linkfile but not of linkdir.
    struct Case {
        QString pattern;
        QStringList expected;
    } cases[] = {
        {"*.JPG", {"a.jpg", "b.Jpg"}},
        {"?.j*", {"a.jpg", "b.Jpg", "c.jpeg"}},
        {"LINK*", {"linkdir", "linkfile"}},
        {"*dir", {"linkdir"}},
        {"*", {".hidden", "a.jpg", "b.Jpg", "c.jpeg", "d", "dangling", "linkdir", "linkfile"}},
        {"d", {"d"}},
        {"*i*e*", {".hidden", "linkfile"}},
        {"", {}},
        {"x*", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(sorted(varno::directoryContentsAtPathMatchingWildcard(m_t, c.pattern)),
                  c.expected);
    }
    // The last argument asks for full paths; the pattern is still matched against the name alone.
    EXPECT_EQ(varno::directoryContentsAtPathMatchingWildcard(m_t, "D", true),
              QStringList{m_t + "/d"});
    EXPECT_TRUE(varno::directoryContentsAtPathMatchingWildcard(m_t, QString()).isEmpty());
}

TEST_F(FileManagerTest, DeepListingIsDepthFirstInTheFileSystemsOrder)
{
    const QString t = path("t");
    zarotest::writeFile(t + "/f", "x");
    zarotest::writeFile(t + "/d/g", "x");
    QStringList expectedFiles;
    // Derives the expected order from the file system: where the top level lists "d", its file d/g
    // takes that place. So the test holds whichever of the two comes first.
    for (const QString& name : unsortedEntries(t))
        expectedFiles.append(name == "f" ? t + "/f" : t + "/d/g");
    EXPECT_EQ(varno::deepDirectoryFilesAtPath(t, false), expectedFiles);
    EXPECT_EQ(varno::deepDirectoryFoldersAtPath(t, false), QStringList{t + "/d"});
    const QStringList all = varno::deepDirectoryContentsAtPath(t, false);
    EXPECT_EQ(sorted(all), (QStringList{t + "/d", t + "/d/g", t + "/f"}));
    EXPECT_LT(all.indexOf(t + "/d"), all.indexOf(t + "/d/g")) << "a folder before its contents";

    // The function adds to the list it is given and doesn't clear it, which is how results from
    // several folders can gather in one list.
    QStringList appended{"before"};
    varno::_deepDirectoryContents(appended, t, false, true, false);
    EXPECT_EQ(appended, QStringList{"before"} + expectedFiles);
    EXPECT_TRUE(varno::deepDirectoryContentsAtPath(path("missing"), false).isEmpty());
}

TEST_F(FileManagerTest, DeepListingEndsAtLinkLoopsAndFollowsOtherLinks)
{
    const QString t = path("t");
    zarotest::writeFile(t + "/d/g", "x");
    // Three ways to get back to a folder already being walked: by absolute path, by relative path
    // and by a link to its own parent folder. Following any of them would not end.
    makeLink(t, t + "/d/loop");      // back to the top
    makeLink("..", t + "/d/up");     // the same, relative
    makeLink(t + "/d", t + "/d/me"); // the folder itself
    zarotest::writeFile(path("elsewhere/x"), "x");
    makeLink(path("elsewhere"), t + "/out");

    EXPECT_EQ(sorted(varno::deepDirectoryFilesAtPath(t, false)),
              (QStringList{t + "/d/g", t + "/out/x"}));
    // The looping links are still listed as folders; they are just not entered. "out" leads
    // elsewhere and is entered, which is why t/out/x is among the files.
    EXPECT_EQ(sorted(varno::deepDirectoryFoldersAtPath(t, false)),
              (QStringList{t + "/d", t + "/d/loop", t + "/d/me", t + "/d/up", t + "/out"}));
    const QString real = QFileInfo(t).canonicalFilePath();
    // Both sides are sorted because the order of the two real paths depends on their names.
    // Resolved, the file behind "out" appears under its real folder.
    EXPECT_EQ(
        sorted(varno::deepDirectoryFilesAtPath(t, true)),
        sorted(QStringList{QFileInfo(path("elsewhere/x")).canonicalFilePath(), real + "/d/g"}));
}

TEST_F(FileManagerTest, DirectoryContainsFiles)
{
    makeDir(path("empty"));
    zarotest::writeFile(path("junk/.DS_Store"), "x");
    makeDir(path("junk/sub/subsub"));
    zarotest::writeFile(path("deep/a/b/c/file.txt"), "x");
    zarotest::writeFile(path("hiddenfolder/.h/file"), "x");
    makeDir(path("loop/sub"));
    makeLink(path("loop"), path("loop/sub/back"));
    zarotest::writeFile(path("target"), "x");
    makeDir(path("linkonly"));
    makeLink(path("target"), path("linkonly/l"));
    makeDir(path("danglingonly"));
    makeLink(path("nowhere"), path("danglingonly/l"));
    // A .DS_Store, or a file inside a hidden folder, counts only when hidden things are let in. A
    // link to a file counts as a file and a dangling one doesn't. The loop has no file at all, so
    // the search must end by itself to answer false.
    struct Case {
        const char* folder;
        bool visibleOnly;
        bool expected;
    } cases[] = {
        {"empty", false, false},   {"junk", true, false},         {"junk", false, true},
        {"deep", true, true},      {"hiddenfolder", true, false}, {"hiddenfolder", false, true},
        {"loop", false, false},    {"linkonly", false, true},     {"danglingonly", false, false},
        {"missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // Asked with the second argument off and then on; the answer must be the same for all
        // these folders.
        EXPECT_EQ(varno::directoryContainsFilesAtPath(path(c.folder), false, c.visibleOnly),
                  c.expected);
        EXPECT_EQ(varno::directoryContainsFilesAtPath(path(c.folder), true, c.visibleOnly),
                  c.expected);
    }
}

// ---------------------------------------------------------------------------
// Updating a tree

void setDate(const QString& path, const char* iso)
{
    // Parses an ISO date such as 2001-01-01T00:00:00Z, where the Z makes it UTC, so the results
    // don't depend on the local time zone.
    ASSERT_TRUE(varno::setFileModificationDate(QDateTime::fromString(iso, Qt::ISODate), path));
}

TEST_F(FileManagerTest, UpdateCopiesWhatIsMissingAndKeepsWhatIsNewer)
{
    zarotest::writeFile(path("src/new"), "new");
    zarotest::writeFile(path("src/tree/leaf"), "leaf");
    zarotest::writeFile(path("src/older"), "source older");
    zarotest::writeFile(path("src/newer"), "source newer");
    makeLink("new", path("src/link"));
    zarotest::writeFile(path("dst/older"), "destination newer");
    zarotest::writeFile(path("dst/newer"), "destination older");
    zarotest::writeFile(path("dst/only"), "kept");
    // Dates are set explicitly and years apart, since files written one after the other might get
    // the same time. "older" and "newer" describe the source: the first must lose against its
    // destination, the second must win.
    setDate(path("src/older"), "2001-01-01T00:00:00Z");
    setDate(path("dst/older"), "2020-01-01T00:00:00Z");
    setDate(path("src/newer"), "2020-01-01T00:00:00Z");
    setDate(path("dst/newer"), "2001-01-01T00:00:00Z");

    EXPECT_TRUE(varno::updatePath(path("src"), path("dst")));
    EXPECT_EQ(contents(path("dst/new")), QByteArray("new"));
    EXPECT_EQ(contents(path("dst/tree/leaf")), QByteArray("leaf"));
    EXPECT_TRUE(isLink(path("dst/link")));
    EXPECT_EQ(contents(path("dst/older")), QByteArray("destination newer"));
    EXPECT_EQ(contents(path("dst/newer")), QByteArray("source newer"));
    EXPECT_EQ(contents(path("dst/only")), QByteArray("kept"));
    // The full list proves two things: "only", which the source lacks, is not deleted, and nothing
    // extra was left by the copying.
    EXPECT_EQ(sorted(unsortedEntries(path("dst"))),
              (QStringList{"link", "new", "newer", "older", "only", "tree"}))
        << "no temporary copies left";

    // The third argument drops the comparison of dates, so now even the older source replaces its
    // destination.
    EXPECT_TRUE(varno::updatePath(path("src"), path("dst"), true));
    EXPECT_EQ(contents(path("dst/older")), QByteArray("source older"));
}

TEST_F(FileManagerTest, UpdateRecursesIntoFoldersAndReplacesFilesByFolders)
{
    // Three clashes: a folder on both sides is merged, a file gives way to a folder, but a folder
    // doesn't give way to a file, even when forced.
    zarotest::writeFile(path("src/sub/a"), "a");
    zarotest::writeFile(path("dst/sub/b"), "b");
    zarotest::writeFile(path("src/was-file/inside"), "inside");
    zarotest::writeFile(path("dst/was-file"), "plain");
    zarotest::writeFile(path("src/faces-folder"), "file");
    makeDir(path("dst/faces-folder"));
    EXPECT_TRUE(varno::updatePath(path("src"), path("dst"), true));
    EXPECT_EQ(contents(path("dst/sub/a")), QByteArray("a"));
    EXPECT_EQ(contents(path("dst/sub/b")), QByteArray("b"));
    EXPECT_EQ(contents(path("dst/was-file/inside")), QByteArray("inside"));
    // The folder stays and stays empty: the source file is neither put in its place nor placed
    // inside it, and the update still answers true.
    EXPECT_TRUE(QFileInfo(path("dst/faces-folder")).isDir());
    EXPECT_TRUE(varno::directoryContentsAtPath(path("dst/faces-folder")).isEmpty());
}

TEST_F(FileManagerTest, UpdateWithMissingFolders)
{
    zarotest::writeFile(path("src/x"), "x");
    // Without a source there is nothing to update, which counts as success. A missing destination
    // is an error and is not created.
    EXPECT_TRUE(varno::updatePath(path("missing"), path("dst-any")));
    EXPECT_FALSE(varno::updatePath(path("src"), path("no-destination")));
    EXPECT_FALSE(exists(path("no-destination")));
}

// A socket cannot be copied: the copy fails after the destination was found.
bool makeSocket(const QString& folder, const char* name)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    char cwd[4096];
    // Binding needs a path that fits into sun_path, about a hundred bytes, which a scratch path
    // may exceed. So the function steps into the folder, binds the short name, and keeps the old
    // folder to go back to.
    if (!::getcwd(cwd, sizeof cwd) || ::chdir(QFile::encodeName(folder).constData()) != 0) {
        ::close(fd);
        return false;
    }
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // One byte less than the field: the address starts out zeroed, so the name stays terminated.
    std::strncpy(address.sun_path, name, sizeof address.sun_path - 1);
    // Binding creates the entry in the folder, and it stays there after the descriptor is closed,
    // so no socket has to be kept open.
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    // Going back comes first in the expression, so the current folder is restored even when the
    // bind failed.
    return ::chdir(cwd) == 0 && ok;
}

TEST_F(FileManagerTest, AFailedUpdateKeepsTheOldDestination)
{
    makeDir(path("src"));
    ASSERT_TRUE(makeSocket(path("src"), "x"));
    zarotest::writeFile(path("dst/x"), "the only copy");
    // Forced, so that the dates of the two entries can't make the update skip the copy that has to
    // fail.
    EXPECT_FALSE(varno::updatePath(path("src"), path("dst"), true));
    EXPECT_EQ(contents(path("dst/x")), QByteArray("the only copy"));
    // Just the old file is there: a half-made copy beside it would show up as a second entry.
    EXPECT_EQ(unsortedEntries(path("dst")), QStringList{"x"});
}

TEST_F(FileManagerTest, UpdateCanHideExtensions)
{
    zarotest::writeFile(path("src/a.txt"), "a");
    zarotest::writeFile(path("src/sub/b.txt"), "b");
    // "sub" exists already, so the update goes into it instead of copying it whole. That is why
    // b.txt gets the mark while the folder itself doesn't.
    makeDir(path("dst/sub"));
    if (!userAttributesSupported(path("dst")))
        GTEST_SKIP() << "the scratch file system keeps no user extended attributes";
    EXPECT_TRUE(varno::updatePath(path("src"), path("dst"), false, true));
    EXPECT_TRUE(varno::fileExtensionHidden(path("dst/a.txt")));
    EXPECT_TRUE(varno::fileExtensionHidden(path("dst/sub/b.txt")));
    EXPECT_FALSE(varno::fileExtensionHidden(path("dst/sub"))) << "an existing folder";
}

} // namespace
