// Aliases (symbolic links here), resolving links along paths, and creating links.

#include "Classes/files/Aliases.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

using namespace varno;
using zarotest::ScratchDirTest;

namespace {

// Checks alias detection, link resolving and link creation against real files and symbolic links
// in a scratch folder. The fixture builds a small set of links, direct, chained, relative and
// dangling, and tests compare results with path(), the name as given, or real(), the same name
// below the resolved scratch folder. That difference matters: a result that was resolved starts
// with the real folder, one returned unchanged does not. The helpers call the system directly, so
// the checks do not depend on the functions under test.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

QString readLink(const QString& link)
{
    char buffer[PATH_MAX];
    const ssize_t n = ::readlink(QFile::encodeName(link).constData(), buffer, sizeof(buffer));
    // readlink writes no terminating zero, so the length has to come from n. A failure, such as a
    // path that is no link, gives a null string.
    return n < 0 ? QString() : QFile::decodeName(QByteArray(buffer, n));
}

// Uses lstat, so a symbolic link is described itself and not its target; the S_ISLNK checks depend
// on this.
struct stat statOf(const QString& path)
{
    struct stat st {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

class AliasesTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // The scratch folder may itself lie behind a link.
        char real[PATH_MAX];
        ASSERT_NE(::realpath(QFile::encodeName(m_dir).constData(), real), nullptr);
        m_real = QFile::decodeName(real);
        ASSERT_TRUE(QDir().mkpath(path("folder/inner")));
        m_file = writeFixture("file.txt", "x");
        makeLink(path("folder"), path("toFolder"));
        makeLink(path("file.txt"), path("toFile"));
        // Two hops: chain leads to toFile, which leads to file.txt.
        makeLink(path("toFile"), path("chain"));
        // The target is stored as the bare name and is looked up from the link's own folder, not
        // from the working directory.
        makeLink("file.txt", path("relative"));
        // symlink does not require its target to exist.
        makeLink(path("nowhere"), path("dangling"));
    }
    // Expected value for a resolved path; SetUp must have filled m_real first.
    QString real(const QString& name) const { return m_real + QLatin1Char('/') + name; }

    QString m_real;
    QString m_file;
};

TEST_F(AliasesTest, ResolveAlias)
{
    struct Case {
        const char* name;
        // A null string means the path comes back as given. So "chain" expects m_real +
        // "/file.txt", while "missing" expects path("missing").
        QString expected; // relative to the real scratch folder, or absolute
        bool isDirectory;
    };
    const Case cases[] = {
        {"folder", QString(), true}, // the path itself
        {"file.txt", QString(), false},  {"toFolder", "folder", true},
        {"toFile", "file.txt", false},   {"chain", "file.txt", false},
        {"relative", "file.txt", false}, {"dangling", QString(), false},
        {"missing", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        for (bool noUI : {false, true}) {
            // Starts as the opposite of the expected value, so a call that leaves it untouched
            // fails.
            bool isDirectory = !c.isDirectory;
            EXPECT_EQ(resolveAlias(p, noUI, &isDirectory),
                      c.expected.isNull() ? p : real(c.expected));
            EXPECT_EQ(isDirectory, c.isDirectory);
        }
        // The directory flag is optional: a null pointer must not change the result.
        EXPECT_EQ(resolveAlias(p, true, nullptr), c.expected.isNull() ? p : real(c.expected));
    }
    bool isDirectory = true;
    EXPECT_TRUE(resolveAlias(QString(), true, &isDirectory).isNull());
    EXPECT_FALSE(isDirectory);
}

TEST_F(AliasesTest, IsAliasFile)
{
    struct Case {
        const char* name;
        bool alias;
        bool isDirectory;
    };
    // A link counts as an alias even when dangling, while isDirectory describes what it leads to:
    // true for toFolder, false for dangling.
    const Case cases[] = {
        {"folder", false, true},   {"file.txt", false, false}, {"toFolder", true, true},
        {"toFile", true, false},   {"chain", true, false},     {"dangling", true, false},
        {"missing", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool isDirectory = !c.isDirectory;
        EXPECT_EQ(isAliasFileAtPath(path(QString::fromLatin1(c.name)), &isDirectory), c.alias);
        EXPECT_EQ(isDirectory, c.isDirectory);
        EXPECT_EQ(isAliasFileAtPath(path(QString::fromLatin1(c.name))), c.alias);
    }
    EXPECT_FALSE(isAliasFileAtPath(QString()));
}

TEST_F(AliasesTest, ResolveLink)
{
    EXPECT_EQ(resolveLink(path("toFile")), real("file.txt"));
    EXPECT_EQ(resolveLink(path("chain")), real("file.txt"));
    EXPECT_EQ(resolveLink(path("toFolder")), real("folder"));
    // The link may stand in the middle of the path, not just at its end.
    EXPECT_EQ(resolveLink(path("toFolder/inner")), real("folder/inner"));
    EXPECT_EQ(resolveLink(path("file.txt")), real("file.txt"));
    EXPECT_EQ(resolveLink(path("folder/./inner/..")), real("folder"));
    // Missing and dangling paths come back unchanged.
    EXPECT_EQ(resolveLink(path("missing")), path("missing"));
    // All or nothing: although toFolder could be resolved, the missing last part leaves the whole
    // path as given.
    EXPECT_EQ(resolveLink(path("toFolder/missing")), path("toFolder/missing"));
    EXPECT_EQ(resolveLink(path("dangling")), path("dangling"));
    EXPECT_TRUE(resolveLink(QString()).isNull());
    EXPECT_EQ(resolveLink(QStringLiteral("")), QString(""));
    EXPECT_EQ(stringByResolvingLinkOfPath(path("chain")), real("file.txt"));
    EXPECT_EQ(stringByResolvingLinkOfPath(path("missing")), path("missing"));
}

TEST_F(AliasesTest, TildeIsExpanded)
{
    const QString home = QDir::homePath();
    char realHome[PATH_MAX];
    // The home folder may lie behind a link too, so the expected value is its real path.
    ASSERT_NE(::realpath(QFile::encodeName(home).constData(), realHome), nullptr);
    EXPECT_EQ(resolveLink(QStringLiteral("~")), QFile::decodeName(realHome));
}

TEST_F(AliasesTest, ResolvingEveryLinkOnAPath)
{
    // /A/x is a link to /B: later components are looked up in /B.
    ASSERT_TRUE(QDir().mkpath(path("A")));
    ASSERT_TRUE(QDir().mkpath(path("B/sub")));
    makeLink(path("B"), path("A/x"));
    writeFixture("B/f", "f");
    makeLink(path("B/sub"), path("B/toSub"));

    struct Case {
        const char* path;
        QString expected;
    };
    // Unlike resolveLink, a missing tail does not stop the resolving. In
    // "A/x/toSub/deeper/missing", x leads to B, toSub is then found in B and leads to B/sub, and
    // the rest is appended. In "A/x/missing/../f" the missing part is cancelled by the ".." after
    // it, giving B/f.
    const Case cases[] = {
        {"A/x/f", real("B/f")},
        {"A/x/missing", real("B/missing")},
        {"A/x/toSub/deeper/missing", real("B/sub/deeper/missing")},
        {"A/x/./sub/../f", real("B/f")},
        {"A/x/missing/../f", real("B/f")},
        {"chain", real("file.txt")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(stringByResolvingLinksInPath(path(QString::fromLatin1(c.path))), c.expected);
    }
    // Nothing to resolve: the standardised path.
    EXPECT_EQ(stringByResolvingLinksInPath(QStringLiteral("/no/such/./path/")),
              QStringLiteral("/no/such/path"));
    // The root keeps its slash, though a trailing slash is dropped from other paths.
    EXPECT_EQ(stringByResolvingLinksInPath(QStringLiteral("/")), QStringLiteral("/"));
    EXPECT_TRUE(stringByResolvingLinksInPath(QString()).isNull());
}

TEST_F(AliasesTest, CreateLink)
{
    // A file: a hard link.
    ASSERT_TRUE(createLinkWithPath(m_file, path("hard")));
    // Equal inode numbers mean both names belong to one file, which a symbolic link would not
    // give.
    EXPECT_EQ(statOf(path("hard")).st_ino, statOf(m_file).st_ino);
    // Two names: file.txt and hard. The fixture's symbolic links to the file do not count.
    EXPECT_EQ(statOf(m_file).st_nlink, 2u);

    // A folder cannot be hard-linked: a symbolic link holding the path.
    ASSERT_TRUE(createLinkWithPath(path("folder"), path("soft")));
    EXPECT_TRUE(S_ISLNK(statOf(path("soft")).st_mode));
    // The link holds the path exactly as passed, so this compares with path() and not real().
    EXPECT_EQ(readLink(path("soft")), path("folder"));

    // Nothing to hard-link: the symbolic link is made all the same.
    ASSERT_TRUE(createLinkWithPath(path("absent"), path("toAbsent")));
    EXPECT_EQ(readLink(path("toAbsent")), path("absent"));

    // Never replaces what is there.
    const QString other = writeFixture("other", "keep");
    EXPECT_FALSE(createLinkWithPath(m_file, other));
    // Neither kind of link took its place: it is still no symbolic link, and its count of 1 rules
    // out a hard link.
    EXPECT_FALSE(S_ISLNK(statOf(other).st_mode));
    EXPECT_EQ(statOf(other).st_nlink, 1u);

    EXPECT_FALSE(createLinkWithPath(QString(), path("x")));
    EXPECT_FALSE(createLinkWithPath(m_file, QString()));
    EXPECT_FALSE(createLinkWithPath("", ""));
    // The parent folders do not exist and are not created for the link.
    EXPECT_FALSE(createLinkWithPath(m_file, path("no/folder/x")));
}

TEST_F(AliasesTest, CreateLinkAcrossFileSystems)
{
    // /dev/shm is a memory file system wherever it exists.
    const QString shm = QStringLiteral("/dev/shm");
    struct stat other;
    // A hard link cannot cross file systems, so the test needs a second, writable one with a
    // different device number. The stat comes first because other is filled only when it succeeds.
    if (::stat("/dev/shm", &other) != 0 || other.st_dev == statOf(m_dir).st_dev ||
        ::access("/dev/shm", W_OK) != 0)
        GTEST_SKIP() << "no second writable file system";
    // This lies outside the scratch folder, so the process id keeps parallel runs apart and the
    // test removes the link itself, before and after.
    const QString link = shm + QStringLiteral("/zarotest-link-%1").arg(::getpid());
    ::unlink(QFile::encodeName(link).constData());
    ASSERT_TRUE(createLinkWithPath(m_file, link));
    // The source is an ordinary file, so only the file system boundary explains a symbolic link
    // here.
    EXPECT_TRUE(S_ISLNK(statOf(link).st_mode));
    EXPECT_EQ(readLink(link), m_file);
    ::unlink(QFile::encodeName(link).constData());
}

} // namespace
