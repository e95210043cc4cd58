// The file-system layer: each call asks the fault plan first, and a planned
// fault fails the call with its errno before it changes anything.

#include "platform/FileSystem.h"
#include "platform/FaultPlan.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using platform::FaultPlan;
using platform::FileFault;
using platform::FileOperation;
using platform::FileSystem;
using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

QByteArray contentsOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class FileSystemTest : public ScratchDirTest {
public:
    using ScratchDirTest::path;
};

TEST_F(FileSystemTest, AFaultFailsTheCallBeforeItChangesAnything)
{
    struct Case {
        const char* name;
        FileOperation operation;
        std::function<bool(FileSystemTest&)> call;
        std::function<bool(FileSystemTest&)> unchanged;
    };
    const Case cases[] = {
        {"open", FileOperation::Open,
         [](FileSystemTest& t) {
             const int fd = FileSystem::open(t.path("new"), O_WRONLY | O_CREAT | O_EXCL, 0644);
             if (fd >= 0) ::close(fd);
             return fd >= 0;
         },
         [](FileSystemTest& t) { return !QFileInfo::exists(t.path("new")); }},
        {"rename", FileOperation::Rename,
         [](FileSystemTest& t) { return FileSystem::rename(t.path("f"), t.path("g")); },
         [](FileSystemTest& t) {
             return contentsOf(t.path("f")) == "old" && !QFileInfo::exists(t.path("g"));
         }},
        {"rename without replacing", FileOperation::Rename,
         [](FileSystemTest& t) {
             return FileSystem::renameNoReplace(t.path("f"), t.path("g")) == 0;
         },
         [](FileSystemTest& t) {
             return contentsOf(t.path("f")) == "old" && !QFileInfo::exists(t.path("g"));
         }},
        {"remove", FileOperation::Remove,
         [](FileSystemTest& t) { return FileSystem::remove(t.path("f")); },
         [](FileSystemTest& t) { return contentsOf(t.path("f")) == "old"; }},
        {"remove a folder", FileOperation::Remove,
         [](FileSystemTest& t) { return FileSystem::removeFolder(t.path("dir")); },
         [](FileSystemTest& t) { return QFileInfo(t.path("dir")).isDir(); }},
        {"create a folder", FileOperation::CreateFolder,
         [](FileSystemTest& t) { return FileSystem::createFolder(t.path("newdir")); },
         [](FileSystemTest& t) { return !QFileInfo::exists(t.path("newdir")); }},
        {"take a lock", FileOperation::Lock,
         [](FileSystemTest& t) {
             const int fd = FileSystem::createLock(t.path("f.lock"));
             if (fd >= 0) ::close(fd);
             return fd >= 0;
         },
         [](FileSystemTest& t) { return !QFileInfo::exists(t.path("f.lock")); }},
        {"replace a file", FileOperation::Write,
         [](FileSystemTest& t) { return FileSystem::replaceFile(t.path("f"), "new"); },
         [](FileSystemTest& t) { return contentsOf(t.path("f")) == "old"; }},
        {"append", FileOperation::Write,
         [](FileSystemTest& t) { return FileSystem::appendFile(t.path("f"), "new"); },
         [](FileSystemTest& t) { return contentsOf(t.path("f")) == "old"; }},
        {"set an attribute", FileOperation::Write,
         [](FileSystemTest& t) {
             return FileSystem::setAttribute(t.path("f"), "user.zarotest", "1");
         },
         [](FileSystemTest& t) {
             return ::getxattr(QFile::encodeName(t.path("f")).constData(), "user.zarotest", nullptr,
                               0) < 0;
         }},
    };
    for (const Case& c : cases) {
        for (FileFault fault : {FileFault::NoSpace, FileFault::IOError, FileFault::Crash}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(int(fault)));
            QDir(path()).removeRecursively();
            QDir().mkpath(path("dir"));
            zarotest::writeFile(path("f"), "old");
            platform::ScopedFaultPlan plan;
            plan->failCall(c.operation, 1, fault);
            LogCapture log;
            errno = 0;
            EXPECT_FALSE(c.call(*this));
            EXPECT_TRUE(plan->hasFired());
            if (c.operation != FileOperation::Write || std::string(c.name) == "set an attribute") {
                EXPECT_EQ(errno, FaultPlan::errorNumber(fault));
            } else {
                EXPECT_TRUE(log.contains(path("f"))) << "the file-level calls log";
            }
            EXPECT_TRUE(c.unchanged(*this));
        }
    }
}

TEST_F(FileSystemTest, AShortWriteStoresHalfAndFails)
{
    const QString file = path("f");
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    platform::ScopedFaultPlan plan;
    plan->failCall(FileOperation::Write, 1, FileFault::ShortWrite);
    errno = 0;
    EXPECT_FALSE(FileSystem::write(fd, QByteArray("abcdefgh")));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(FileSystem::write(fd, QByteArray("XY")));
    ::close(fd);
    EXPECT_EQ(contentsOf(file), QByteArray("abcdXY"));
}

TEST_F(FileSystemTest, AfterACrashNothingChanges)
{
    zarotest::writeFile(path("f"), "old");
    platform::ScopedFaultPlan plan;
    plan->failCall(FileOperation::Sync, 1, FileFault::Crash);
    EXPECT_FALSE(FileSystem::replaceFile(path("f"), "new"));
    EXPECT_TRUE(plan->hasCrashed());
    EXPECT_FALSE(FileSystem::createFolder(path("later")));
    EXPECT_FALSE(FileSystem::replaceFile(path("g"), "new"));
    EXPECT_EQ(contentsOf(path("f")), QByteArray("old"));
    EXPECT_FALSE(QFileInfo::exists(path("later")));
    EXPECT_FALSE(QFileInfo::exists(path("g")));
}

TEST_F(FileSystemTest, APendingFileAppearsOnlyWhenCommitted)
{
    const QString target = path("archive");
    zarotest::writeFile(target, "old");
    {
        FileSystem::PendingFile pending(target);
        ASSERT_TRUE(pending.open());
        ASSERT_TRUE(FileSystem::write(pending.handle(), QByteArray("discarded")));
    }
    EXPECT_EQ(contentsOf(target), QByteArray("old"));
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden), QStringList{"archive"});
    FileSystem::PendingFile pending(target);
    ASSERT_TRUE(pending.open());
    ASSERT_TRUE(FileSystem::write(pending.handle(), QByteArray("new")));
    {
        platform::ScopedFaultPlan plan;
        plan->failCall(FileOperation::Rename, 1, FileFault::IOError);
        LogCapture log;
        EXPECT_FALSE(pending.commit());
        EXPECT_TRUE(log.contains(target));
    }
    EXPECT_EQ(contentsOf(target), QByteArray("old"));
    EXPECT_EQ(QDir(path()).entryList(QDir::Files | QDir::Hidden), QStringList{"archive"});
}

} // namespace

namespace {

TEST_F(FileSystemTest, ANewFileIsWrittenWithoutASyncAndNeverOverAnother)
{
    {
        platform::ScopedFaultPlan plan;
        EXPECT_TRUE(FileSystem::writeNewFile(path("new"), "data"));
        EXPECT_EQ(plan->callCount(FileOperation::Sync), 0);
        EXPECT_EQ(contentsOf(path("new")), QByteArray("data"));
        EXPECT_TRUE(FileSystem::writeNewFile(path("empty"), QByteArray("")));
        EXPECT_TRUE(QFileInfo(path("empty")).isFile());
        EXPECT_EQ(QFileInfo(path("empty")).size(), 0);
    }
    // A taken name: refused with EEXIST, the file as it was.
    zarotest::writeFile(path("taken"), "old");
    LogCapture log;
    errno = 0;
    EXPECT_FALSE(FileSystem::writeNewFile(path("taken"), "new"));
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contentsOf(path("taken")), QByteArray("old"));
    EXPECT_TRUE(log.contains(path("taken")));
    // Nor through a link.
    ASSERT_EQ(::symlink(QFile::encodeName(path("elsewhere")).constData(),
                        QFile::encodeName(path("link")).constData()),
              0);
    EXPECT_FALSE(FileSystem::writeNewFile(path("link"), "new"));
    EXPECT_FALSE(QFileInfo::exists(path("elsewhere")));

    // A failed write leaves no file; the errno is the fault's.
    struct Case {
        const char* name;
        FileOperation operation;
        FileFault fault;
    };
    const Case cases[] = {
        {"open", FileOperation::Open, FileFault::NoSpace},
        {"write", FileOperation::Write, FileFault::IOError},
        {"short write", FileOperation::Write, FileFault::ShortWrite},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedFaultPlan plan;
        plan->failCall(c.operation, 1, c.fault);
        errno = 0;
        EXPECT_FALSE(FileSystem::writeNewFile(path("failed"), "abcdefgh"));
        EXPECT_TRUE(plan->hasFired());
        EXPECT_EQ(errno, FaultPlan::errorNumber(c.fault));
        EXPECT_FALSE(QFileInfo::exists(path("failed")));
    }
}

TEST_F(FileSystemTest, SyncingAFileSystem)
{
    zarotest::writeFile(path("f"), "old");
    EXPECT_TRUE(FileSystem::syncFileSystemOf(path("f")));
    EXPECT_TRUE(FileSystem::syncFileSystemOf(path()));
    errno = 0;
    EXPECT_FALSE(FileSystem::syncFileSystemOf(path("missing")));
    EXPECT_EQ(errno, ENOENT);
    for (FileFault fault : {FileFault::NoSpace, FileFault::IOError}) {
        platform::ScopedFaultPlan plan;
        plan->failCall(FileOperation::Sync, 1, fault);
        errno = 0;
        EXPECT_FALSE(FileSystem::syncFileSystemOf(path()));
        EXPECT_EQ(errno, FaultPlan::errorNumber(fault));
        EXPECT_EQ(plan->callCount(FileOperation::Sync), 1);
    }
}

} // namespace
