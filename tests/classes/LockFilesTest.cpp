// Lock files: exclusive creation, and removal only by the holder.

#include "Classes/files/LockFiles.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QVariantMap>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

using namespace varno;
using zarotest::ScratchDirTest;

namespace {

// Looks the name up by the real user ID, not from the environment. Without an account entry the
// answer is null, so a test must check it before comparing with it.
QString currentUser()
{
    const struct passwd* entry = ::getpwuid(::getuid());
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString();
}

// Contents that are not a dictionary become an empty map, whose lookups give invalid values and so
// fail the comparisons.
QVariantMap lockContents(const QString& lockPath)
{
    return platform::PropertyList::readFile(lockPath).toMap();
}

// Plants a lock directly, without lockFileAtPath, so that a test can pretend to be another user or
// process.
bool writeLock(const QString& lockPath, const QVariantMap& lock)
{
    return platform::PropertyList::writeFile(lock, lockPath);
}

// Runs body in a child process and answers its exit status (body's result
// as 0 or 1), or -1 when the child did not end normally.
template <typename Body> int inChildProcess(Body body)
{
    const pid_t child = ::fork();
    // _exit ends the child at once. A normal exit would run the exit handlers and flush the output
    // buffers copied from the parent, and returning would run the remaining tests twice.
    if (child == 0) ::_exit(body() ? 0 : 1);
    int status = 0;
    // The wait is tried only after a successful fork. A child killed by a signal gives -1, which
    // cannot be taken for the results 0 or 1.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

class LockFilesTest : public ScratchDirTest {};

// The db folder does not exist beforehand, so the call must create it as well as the lock.
TEST_F(LockFilesTest, LockHoldsUserAndProcess)
{
    const QString file = path("db/Zaro.zaro");
    const QString lock = lockFileAtPath(file, false);
    ASSERT_EQ(lock, file + QStringLiteral(".lock"));
    EXPECT_TRUE(QFileInfo(lock).isFile()); // missing folders were created
    const QVariantMap contents = lockContents(lock);
    EXPECT_EQ(contents.size(), 2);
    // Fatal, because comparing with an empty name would prove nothing about the stored user.
    ASSERT_FALSE(currentUser().isEmpty());
    EXPECT_EQ(contents.value("userName"), QVariant(currentUser()));
    EXPECT_EQ(contents.value("processNumber").toLongLong(), qint64(::getpid()));
}

TEST_F(LockFilesTest, SecondLockNeedsOverride)
{
    const QString file = path("f");
    const QString lock = lockFileAtPath(file, false);
    ASSERT_FALSE(lock.isNull());
    // Overwrites the lock with a foreign owner, so that a refusal and a takeover can be told apart
    // by the name found in the file afterwards.
    ASSERT_TRUE(writeLock(lock, QVariantMap{{"userName", "someone"}, {"processNumber", 1}}));
    EXPECT_TRUE(lockFileAtPath(file, false).isNull());
    EXPECT_EQ(lockContents(lock).value("userName"), QVariant("someone")); // kept
    // The override replaces the contents, not just the answer: the next line finds the current
    // user where "someone" stood.
    EXPECT_EQ(lockFileAtPath(file, true), lock);
    EXPECT_EQ(lockContents(lock).value("userName"), QVariant(currentUser()));
    EXPECT_EQ(lockFileAtPath(file, true), lock); // overriding one's own lock too
}

TEST_F(LockFilesTest, LockFailures)
{
    EXPECT_TRUE(lockFileAtPath(QString(), false).isNull());
    EXPECT_TRUE(lockFileAtPath(QString(), true).isNull());
    // The folder cannot be created: a file is in the way.
    writeFixture("file", "");
    EXPECT_TRUE(lockFileAtPath(path("file/x"), false).isNull());
    // Override replaces a lock but does not help when the lock's folder cannot exist.
    EXPECT_TRUE(lockFileAtPath(path("file/x"), true).isNull());
}

TEST_F(LockFilesTest, UnlockOnlyOwnLock)
{
    const QString lock = lockFileAtPath(path("f"), false);
    ASSERT_FALSE(lock.isNull());
    EXPECT_TRUE(unlockFileAtPath(lock));
    EXPECT_FALSE(QFileInfo::exists(lock));
    // A second unlock finds no file and must answer false, so a caller can tell that it no longer
    // held the lock.
    EXPECT_FALSE(unlockFileAtPath(lock)); // gone
    EXPECT_FALSE(unlockFileAtPath(QString()));

    struct Case {
        const char* name;
        QByteArray contents; // empty: a property list of lock below
        QVariantMap lock;
        // Expected both as the answer and as the fate of the file.
        bool removed;
    };
    const QString user = currentUser();
    const qint64 pid = ::getpid();
    // Removal needs both keys to match. The process number may also be stored as text, but the
    // user must be text and match in case; the row for that flips the name to whichever case it
    // does not already have.
    const Case cases[] = {
        {"own", {}, {{"userName", user}, {"processNumber", pid}}, true},
        {"process number as text",
         {},
         {{"userName", user}, {"processNumber", QString::number(pid)}},
         true},
        {"other process", {}, {{"userName", user}, {"processNumber", pid + 1}}, false},
        {"other user", {}, {{"userName", user + "x"}, {"processNumber", pid}}, false},
        {"user in other case",
         {},
         {{"userName", user.toUpper() == user ? user.toLower() : user.toUpper()},
          {"processNumber", pid}},
         false},
        {"no user", {}, {{"processNumber", pid}}, false},
        {"no process", {}, {{"userName", user}}, false},
        {"user not text", {}, {{"userName", 7}, {"processNumber", pid}}, false},
        {"process not a number",
         {},
         {{"userName", user}, {"processNumber", QVariantList{}}},
         false},
        {"no property list", "not a plist", {}, false},
        {"array", "<plist><array/></plist>", {}, false},
        {"empty file", "", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString lockPath = path(QString::fromLatin1(c.name) + ".lock");
        // An empty map selects the raw bytes. That is how the last three rows write contents that
        // are no dictionary, including a file of no bytes.
        if (c.lock.isEmpty())
            writeFixture(QString::fromLatin1(c.name) + ".lock", c.contents);
        else
            ASSERT_TRUE(writeLock(lockPath, c.lock));
        EXPECT_EQ(unlockFileAtPath(lockPath), c.removed);
        EXPECT_EQ(QFileInfo::exists(lockPath), !c.removed);
    }
}

// The child runs as the same user, so the process number alone has to stop it.
TEST_F(LockFilesTest, AnotherProcessCannotUnlock)
{
    const QString lock = lockFileAtPath(path("f"), false);
    ASSERT_FALSE(lock.isNull());
    // 1 means that the body answered false; a crashed child would give -1 and fail the test too.
    EXPECT_EQ(inChildProcess([&] { return unlockFileAtPath(lock); }), 1);
    EXPECT_TRUE(QFileInfo::exists(lock));
    // Nor take it without override.
    EXPECT_EQ(inChildProcess([&] { return !lockFileAtPath(path("f"), false).isNull(); }), 1);
    EXPECT_EQ(lockContents(lock).value("processNumber").toLongLong(), qint64(::getpid()));
    EXPECT_TRUE(unlockFileAtPath(lock));
}

TEST_F(LockFilesTest, RacingProcessesGetOneLock)
{
    constexpr int kProcesses = 8;
    constexpr int kRounds = 5;
    // Each round uses a new file name, because the winner's lock is left behind.
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const QString file = path(QStringLiteral("race%1").arg(round));
        // The pipe is a starting gate. Children block reading it until the last write end is
        // closed, which happens only after all of them have been forked.
        int gate[2];
        ASSERT_EQ(::pipe(gate), 0);
        std::vector<pid_t> children;
        for (int i = 0; i < kProcesses; ++i) {
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The child has to close its copy of the write end first; while any copy is open, the
            // read never reports end of file and the children would wait for ever.
            if (child == 0) {
                ::close(gate[1]);
                char byte;
                // All start together once the parent closes its end.
                while (::read(gate[0], &byte, 1) < 0) {
                }
                // The loop above repeats only on a read error such as an interrupting signal; end
                // of file gives 0 and lets the child go on.
                const QString lock = lockFileAtPath(file, false);
                // The winner checks that the lock it holds is its own.
                const bool own =
                    !lock.isNull() &&
                    lockContents(lock).value("processNumber").toLongLong() == qint64(::getpid());
                ::_exit(lock.isNull() ? 1 : own ? 0 : 2);
            }
            children.push_back(child);
        }
        ::close(gate[0]);
        ::close(gate[1]);
        int winners = 0;
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status));
            // 2 means that the child was handed the lock, yet the file carries another process
            // number.
            EXPECT_NE(WEXITSTATUS(status), 2);
            if (WEXITSTATUS(status) == 0) ++winners;
        }
        // No winner is as wrong as two.
        EXPECT_EQ(winners, 1);
    }
}

} // namespace
