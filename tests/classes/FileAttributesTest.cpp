// File attributes, the metadata store on extended attributes, labels and
// comments with their queues, folder sizes and file comparison.

#include "Classes/files/FileAttributes.h"
#include "Classes/files/ExtendedAttributes.h"
#include "platform/Base.h"
#include "platform/DelayedPerform.h"
#include "platform/ExtendedAttributeNames.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>

#include <cerrno>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

// Packs the characters with the first one in the highest byte, so "TEXT" becomes 0x54455854. The
// parameter is a reference to an array of five, which accepts just four characters plus the
// closing zero; a literal of another length does not compile. The step through uchar keeps
// characters above 0x7F from being sign-extended into the other bytes.
constexpr quint32 fourCC(const char (&c)[5])
{
    return (quint32(uchar(c[0])) << 24) | (quint32(uchar(c[1])) << 16) |
           (quint32(uchar(c[2])) << 8) | quint32(uchar(c[3]));
}

// Reads the attribute with the system call itself, so the stored bytes are checked without the
// functions under test. The name needs its full "user." prefix here. A missing attribute gives a
// null array, and so does a value longer than 4096 bytes, because the call then fails.
QByteArray rawAttribute(const QString& path, const char* name)
{
    QByteArray value(4096, '\0');
    const ssize_t n =
        ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    if (n < 0) return QByteArray();
    value.resize(n);
    return value;
}

// Size 0 asks for the length alone, so this works for values of any size. An attribute with an
// empty value returns 0 and counts as present.
bool hasRawAttribute(const QString& path, const char* name)
{
    return ::getxattr(QFile::encodeName(path).constData(), name, nullptr, 0) >= 0;
}

// Creates or replaces, as the flags are 0. It must return void because it uses ASSERT, and a
// failure leaves just this helper: the calling test goes on.
void setRawAttribute(const QString& path, const char* name, const QByteArray& value)
{
    ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), name, value.constData(),
                         size_t(value.size()), 0),
              0)
        << name;
}

// Uses lstat, so a link reports its own mode. The mask drops the file type and keeps the
// permission bits. A path that cannot be read gives 0, the same as a file without permissions.
uint modeOf(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? uint(st.st_mode & 07777) : 0;
}

// chmod sets exactly these bits whatever the umask is, which the comparisons of octal modes rely
// on. It follows links.
void setMode(const QString& path, uint mode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// The target is stored as given, so a relative one such as ".." is resolved from the folder that
// holds the link, not from the working directory.
void makeLink(const QString& target, const QString& link)
{
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()),
              0);
}

// Skips the test where the scratch folder's file system keeps no user
// extended attributes.
class FileAttributeTest : public ScratchDirTest {
protected:
    void SetUp() override
    {
        // Comes first because path() below needs the scratch folder.
        ScratchDirTest::SetUp();
        const QByteArray probe = QFile::encodeName(path());
        // Tries a real write, since support depends on the mounted file system. The two errors
        // below mean that the tests cannot run here and skip them; another error is reported as a
        // failure, so a real problem does not hide behind a skip.
        if (::setxattr(probe.constData(), "user.zarotest.probe", "1", 1, 0) != 0) {
            if (errno == ENOTSUP || errno == EPERM)
                GTEST_SKIP() << "the scratch file system keeps no user extended attributes";
            FAIL() << "setxattr failed: " << std::strerror(errno);
        }
        ::removexattr(probe.constData(), "user.zarotest.probe");
    }
};

// ---------------------------------------------------------------------------
// Text extended attributes

TEST_F(FileAttributeTest, TextAttributeStoresUtf8PlusZeroAndReadsBack)
{
    // Text attributes are named without "user.": the functions add the prefix when writing and
    // take it off again when listing, while the raw helpers need it.
    const QString file = writeFixture("f", "x");
    ASSERT_TRUE(varno::setExtendedAttribute("abc", "com.example.x", file));
    // Three characters plus the closing zero make the 4 stored bytes.
    EXPECT_EQ(rawAttribute(file, "user.com.example.x"), QByteArray("abc\0", 4));
    EXPECT_EQ(varno::extendedAttributeNamed("com.example.x", file), QStringLiteral("abc"));
    EXPECT_EQ(varno::extendedAttributesAtPath(file),
              (QVariantMap{{QStringLiteral("com.example.x"), QStringLiteral("abc")}}));

    // Setting an empty or null text removes the attribute instead of storing an empty value. The
    // return value tells whether there was something to remove.
    EXPECT_TRUE(varno::setExtendedAttribute("", "com.example.x", file));
    EXPECT_FALSE(hasRawAttribute(file, "user.com.example.x"));
    EXPECT_TRUE(varno::extendedAttributeNamed("com.example.x", file).isNull());
    EXPECT_FALSE(varno::setExtendedAttribute(QString(), "com.example.x", file))
        << "a second removal finds nothing to remove";
    EXPECT_TRUE(varno::extendedAttributesAtPath(file).isEmpty());
}

TEST_F(FileAttributeTest, TextAttributeValuesOfEverySize)
{
    const QString file = writeFixture("f", "x");
    // 511 bytes plus the zero still fit the stack buffer; 512 and more do not.
    const QString values[] = {
        QStringLiteral("a"),
        QString(510, QLatin1Char('s')),
        QString(511, QLatin1Char('t')),
        QString(512, QLatin1Char('u')),
        QString(3000, QLatin1Char('v')),
        QStringLiteral("Grüße, 日本語 😀"),
    };
    for (const QString& value : values) {
        SCOPED_TRACE(value.size());
        ASSERT_TRUE(varno::setExtendedAttribute(value, "n", file));
        // The length counts UTF-8 bytes, not characters. The last value has 13 UTF-16 units but 23
        // bytes, so 24 bytes are stored with the zero.
        EXPECT_EQ(rawAttribute(file, "user.n").size(), value.toUtf8().size() + 1);
        EXPECT_EQ(varno::extendedAttributeNamed("n", file), value);
    }
}

TEST_F(FileAttributeTest, ValuesWrittenByOthersReadUpToTheFirstZero)
{
    const QString file = writeFixture("f", "x");
    // Other programs may write no closing zero, more bytes after it, or bytes that are no UTF-8.
    // "ab\0cd" reads as "ab". "\0tail" has no text before its zero and reads as absent, as do the
    // lone lead byte C3 and the invalid FF FE.
    struct Case {
        QByteArray raw;
        QString expected; // null: reads as absent
    } cases[] = {
        {QByteArray("plain"), QStringLiteral("plain")},
        {QByteArray("ab\0cd", 5), QStringLiteral("ab")},
        {QByteArray("\0tail", 5), QString()},
        {QByteArray("\xff\xfe", 2), QString()},
        {QByteArray("\xc3", 1), QString()},
        {QByteArray("\xc3\xa9\0", 3), QStringLiteral("é")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.toHex().constData());
        setRawAttribute(file, "user.other", c.raw);
        const QString read = varno::extendedAttributeNamed("other", file);
        // Compared separately, because a null and an empty QString are equal to operator== and the
        // next line would not notice a mix-up.
        EXPECT_EQ(read.isNull(), c.expected.isNull());
        EXPECT_EQ(read, c.expected);
    }
}

TEST_F(FileAttributeTest, ListingSkipsValuesThatAreNotText)
{
    const QString file = writeFixture("f", "x");
    // FF can start no UTF-8 sequence, so this value cannot be shown as text.
    setRawAttribute(file, "user.binary", QByteArray("\xff\x00\x01", 3));
    EXPECT_TRUE(varno::extendedAttributesAtPath(file).isEmpty()) << "only undecodable values: nil";
    ASSERT_TRUE(varno::setExtendedAttribute("one", "a.b", file));
    ASSERT_TRUE(varno::setExtendedAttribute("two", "c", file));
    // The binary attribute is still on the file but left out, and it does not keep the readable
    // ones from being listed.
    EXPECT_EQ(varno::extendedAttributesAtPath(file),
              (QVariantMap{{QStringLiteral("a.b"), QStringLiteral("one")},
                           {QStringLiteral("c"), QStringLiteral("two")}}));
}

// On Linux a symbolic link cannot carry "user." attributes itself, so reading and writing go
// through to its target. A value set by way of the link must be found under both paths.
TEST_F(FileAttributeTest, TextAttributesFollowLinks)
{
    const QString file = writeFixture("f", "x");
    makeLink(file, path("link"));
    ASSERT_TRUE(varno::setExtendedAttribute("through", "k", path("link")));
    EXPECT_EQ(varno::extendedAttributeNamed("k", file), QStringLiteral("through"));
    EXPECT_EQ(varno::extendedAttributeNamed("k", path("link")), QStringLiteral("through"));
}

// Null and empty names or paths are refused before anything is written, and a missing file fails
// as well. Getters answer with a null string or an empty map, so callers cannot tell bad input
// from an absent attribute.
TEST_F(FileAttributeTest, TextAttributeBadInput)
{
    const QString file = writeFixture("f", "x");
    const QString missing = path("missing");
    EXPECT_FALSE(varno::setExtendedAttribute("v", QString(), file));
    EXPECT_FALSE(varno::setExtendedAttribute("v", "", file));
    EXPECT_FALSE(varno::setExtendedAttribute("v", "n", QString()));
    EXPECT_FALSE(varno::setExtendedAttribute("v", "n", ""));
    EXPECT_FALSE(varno::setExtendedAttribute("v", "n", missing));
    EXPECT_TRUE(varno::extendedAttributeNamed(QString(), file).isNull());
    EXPECT_TRUE(varno::extendedAttributeNamed("n", QString()).isNull());
    EXPECT_TRUE(varno::extendedAttributeNamed("n", missing).isNull());
    EXPECT_TRUE(varno::extendedAttributesAtPath(QString()).isEmpty());
    EXPECT_TRUE(varno::extendedAttributesAtPath(missing).isEmpty());
}

// ---------------------------------------------------------------------------
// Type and creator codes, Finder flags

TEST_F(FileAttributeTest, TypeAndCreatorCodesUseTheFinderInfoLayout)
{
    const QString file = writeFixture("f", "x");
    ASSERT_TRUE(varno::setFileHFSTypeCode(fourCC("TEXT"), file));
    EXPECT_EQ(varno::fileHFSTypeCode(file), fourCC("TEXT"));
    // The creator was never set, so it reads as 0, which stands for no code.
    EXPECT_EQ(varno::fileHFSCreatorCode(file), 0u);
    ASSERT_TRUE(varno::setFileHFSCreatorCode(fourCC("ttxt"), file));
    // Both codes share one attribute: setting one has to read the stored record, change its four
    // bytes and write it back, or the other code would be lost.
    EXPECT_EQ(varno::fileHFSTypeCode(file), fourCC("TEXT"));
    EXPECT_EQ(varno::fileHFSCreatorCode(file), fourCC("ttxt"));

    const QByteArray info = rawAttribute(file, platform::xattr::kFinderInfo);
    // The record always has the full length of 32 bytes: type in bytes 0 to 3, creator in bytes 4
    // to 7, and here 24 zero bytes after them.
    ASSERT_EQ(info.size(), 32);
    EXPECT_EQ(info.left(8), QByteArray("TEXTttxt"));
    EXPECT_EQ(info.mid(8).count('\0'), 24);

    // Takes the creator before the type, the reverse of their order in the stored bytes. Both are
    // plain numbers, so the compiler does not notice if they are swapped.
    ASSERT_TRUE(varno::setFileHFSCreatorCode(fourCC("R*ch"), fourCC("PDF "), file));
    EXPECT_EQ(varno::fileHFSTypeCode(file), fourCC("PDF "));
    EXPECT_EQ(varno::fileHFSCreatorCode(file), fourCC("R*ch"));

    // The attribute map must agree with the single getters; it carries both codes as numbers.
    const QVariantMap attributes = varno::fileAttributesAtPath(file, false);
    EXPECT_EQ(attributes.value(varno::kFileHFSTypeCode).toUInt(), fourCC("PDF "));
    EXPECT_EQ(attributes.value(varno::kFileHFSCreatorCode).toUInt(), fourCC("R*ch"));

    // Nothing left to keep: the attribute goes.
    ASSERT_TRUE(varno::setFileHFSCreatorCode(0, 0, file));
    EXPECT_FALSE(hasRawAttribute(file, platform::xattr::kFinderInfo));
    EXPECT_EQ(varno::fileHFSTypeCode(file), 0u);
}

// Covers the three setters with a null path, then a path that does not exist. Reading a code from
// a missing file gives 0, just like a file without a code.
TEST_F(FileAttributeTest, CodeSettersRefuseEmptyAndMissingPaths)
{
    EXPECT_FALSE(varno::setFileHFSTypeCode(1, QString()));
    EXPECT_FALSE(varno::setFileHFSCreatorCode(1, QString()));
    EXPECT_FALSE(varno::setFileHFSCreatorCode(1, 2, QString()));
    EXPECT_FALSE(varno::setFileHFSTypeCode(1, path("missing")));
    EXPECT_EQ(varno::fileHFSTypeCode(path("missing")), 0u);
}

TEST_F(FileAttributeTest, ExtensionHiddenKeepsTheOtherFlags)
{
    const QString file = writeFixture("f", "x");
    // Builds a record by hand with a type code and the icon flag already in it, so the test can
    // see whether changing one flag bit disturbs its neighbours. The flags are a 16-bit big-endian
    // number at offset 8.
    QByteArray info(32, '\0');
    qToBigEndian<quint32>(fourCC("TEXT"), info.data());
    qToBigEndian<quint16>(platform::xattr::kFinderFlagHasCustomIcon, info.data() + 8);
    setRawAttribute(file, platform::xattr::kFinderInfo, info);

    EXPECT_FALSE(varno::fileExtensionHidden(file));
    ASSERT_TRUE(varno::setFileExtensionHidden(true, file));
    EXPECT_TRUE(varno::fileExtensionHidden(file));
    const QByteArray after = rawAttribute(file, platform::xattr::kFinderInfo);
    // 0x0400 is the icon flag, which CustomIconsOfFiles writes as a number, and 0x0010 is the bit
    // added by hiding the extension; together they give 0x0410. Comparing the whole number also
    // shows that no further bit was set.
    EXPECT_EQ(qFromBigEndian<quint16>(after.constData() + 8), 0x0410);
    EXPECT_EQ(varno::fileHFSTypeCode(file), fourCC("TEXT"));
    EXPECT_TRUE(varno::existsCustomIconForPath(file));

    ASSERT_TRUE(varno::setFileExtensionHidden(false, file));
    EXPECT_FALSE(varno::fileExtensionHidden(file));
    // Clearing the extension bit must leave the icon bit set, so the record is not thrown away
    // while something else in it is in use.
    EXPECT_TRUE(varno::existsCustomIconForPath(file));
}

TEST_F(FileAttributeTest, FileTypeForWorkspace)
{
    const QString file = writeFixture("f", "x");
    // The result is the four characters within single quotes. Folders get 'fldr' from their file
    // type alone, without a stored code.
    EXPECT_EQ(varno::fileTypeForWorkspace(varno::fileAttributesAtPath(path(), false)),
              QStringLiteral("'fldr'"));
    EXPECT_TRUE(varno::fileTypeForWorkspace(varno::fileAttributesAtPath(file, false)).isNull());
    ASSERT_TRUE(varno::setFileHFSTypeCode(fourCC("TEXT"), file));
    EXPECT_EQ(varno::fileTypeForWorkspace(varno::fileAttributesAtPath(file, false)),
              QStringLiteral("'TEXT'"));

    struct Case {
        QVariantMap attributes;
        QString expected;
    } cases[] = {
        {{{varno::kFileType, QString(varno::kFileTypeDirectory)},
          {varno::kFileHFSTypeCode, fourCC("TEXT")}},
         QStringLiteral("'fldr'")},
        {{{varno::kFileType, QString(varno::kFileTypeRegular)}, {varno::kFileHFSTypeCode, 0u}},
         QString()},
        {{{varno::kFileHFSTypeCode, fourCC("????")}}, QString()},
        {{{varno::kFileHFSTypeCode, fourCC("JPEG")}}, QStringLiteral("'JPEG'")},
        {{}, QString()},
    };
    for (const Case& c : cases) {
        const QString type = varno::fileTypeForWorkspace(c.attributes);
        EXPECT_EQ(type, c.expected);
        EXPECT_EQ(type.isNull(), c.expected.isNull());
    }
}

// ---------------------------------------------------------------------------
// Locked and immutable

TEST_F(FileAttributeTest, LockingClearsOwnerWriteAndUnlockingSetsOwnerReadWrite)
{
    // Locking clears the owner's write bit, 0200, and leaves group and others alone: 0755 becomes
    // 0555. Unlocking adds 0600 to whatever is there, so it does not bring back the earlier mode:
    // 0400 and 0000 both end as 0600.
    struct Case {
        uint mode;
        uint lockedMode;
        uint unlockedMode;
    } cases[] = {
        {0644, 0444, 0644}, {0755, 0555, 0755}, {0600, 0400, 0600},
        {0400, 0400, 0600}, {0000, 0000, 0600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::number(c.mode, 8).toStdString());
        // The octal mode becomes part of the name, so each case works on a file of its own and not
        // on one locked by an earlier case.
        const QString file = writeFixture(QStringLiteral("f%1").arg(c.mode, 0, 8), "x");
        setMode(file, c.mode);
        ASSERT_TRUE(varno::setFileLocked(true, file));
        EXPECT_EQ(modeOf(file), c.lockedMode);
        // Locking changes two things, the mode and the immutable mark. The mark is checked by
        // itself, since the mode alone would already make the file count as locked.
        EXPECT_TRUE(varno::isFileImmutableAtPath(file));
        EXPECT_TRUE(varno::isFileLockedAtPath(file));
        EXPECT_TRUE(varno::fileAttributesAtPath(file, false).value(varno::kFileImmutable).toBool());

        ASSERT_TRUE(varno::setFileLocked(false, file));
        EXPECT_EQ(modeOf(file), c.unlockedMode);
        // Unlocking has to clear the mark too; otherwise the file would still count as locked in
        // spite of its new mode.
        EXPECT_FALSE(varno::isFileImmutableAtPath(file));
        EXPECT_FALSE(varno::isFileLockedAtPath(file));
    }
}

TEST_F(FileAttributeTest, AttributesOfAReadOnlyFileTheUserOwnsCanBeSet)
{
    // Setting a "user." attribute needs write permission on Linux: the mode
    // is opened for the change and restored afterwards.
    struct Case {
        const char* name;
        uint mode;
        bool folder;
    } cases[] = {
        {"read-only file", 0444, false},
        {"owner-read-only file", 0400, false},
        {"file without permissions", 0000, false},
        {"read-only folder", 0555, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromLatin1(c.name);
        // Files are made with content, while folders just get a path here and are created below.
        // The mode is restricted after that, because a folder of mode 0555 could not be filled
        // later.
        const QString file = c.folder ? path(name) : writeFixture(name, "x");
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(file));
        }
        setMode(file, c.mode);
        // Four different setters run one after the other on the restricted path, so each has to
        // open the mode and restore it for itself. 0x54455854 below is the code "TEXT".
        EXPECT_TRUE(varno::setFinderComment(QStringLiteral("a comment"), file));
        EXPECT_TRUE(varno::setFinderLabel(3, file));
        EXPECT_TRUE(varno::setFileHFSTypeCode(0x54455854, file));
        EXPECT_TRUE(varno::setFileImmutable(true, file));
        EXPECT_EQ(modeOf(file), c.mode);
        EXPECT_TRUE(varno::isFileImmutableAtPath(file));
        // Checked again after the read: getting the mark from a file without permissions must not
        // leave its mode changed either.
        EXPECT_EQ(modeOf(file), c.mode);
        // Opens the mode by hand, so the values are read back without relying on the getters to
        // cope with a restricted file.
        setMode(file, 0755);
        EXPECT_EQ(varno::finderComment(file), QStringLiteral("a comment"));
        EXPECT_EQ(varno::finderLabel(file), 3u);
        EXPECT_EQ(varno::fileHFSTypeCode(file), 0x54455854u);
        // Restricts the path again before the values are cleared, as removing an attribute needs
        // write permission just as setting one does.
        setMode(file, c.mode);
        EXPECT_TRUE(varno::setFinderComment(QString(), file));
        EXPECT_TRUE(varno::setFinderLabel(0, file));
        EXPECT_TRUE(varno::setFileImmutable(false, file));
        EXPECT_EQ(modeOf(file), c.mode);
        setMode(file, 0755);
        EXPECT_EQ(varno::finderComment(file), QString(""));
        EXPECT_EQ(varno::finderLabel(file), 0u);
        EXPECT_FALSE(varno::isFileImmutableAtPath(file));
    }
}

TEST_F(FileAttributeTest, LockedByPermissionsAlone)
{
    // A file counts as locked as soon as the owner lacks read or write: 0200 and 0400 each miss
    // one of the two bits, while 0600 has both. Rights of the group and of others play no part.
    struct Case {
        uint mode;
        bool locked;
    } cases[] = {{0200, true},  {0400, true},  {0000, true},
                 {0600, false}, {0644, false}, {0700, false}};
    for (const Case& c : cases) {
        const QString file = writeFixture(QStringLiteral("f%1").arg(c.mode, 0, 8), "x");
        setMode(file, c.mode);
        EXPECT_EQ(varno::isFileLockedAtPath(file), c.locked) << std::oct << c.mode;
        // A restrictive mode must not be mistaken for the mark. Locked means the mark or the mode,
        // immutable means the mark alone.
        EXPECT_FALSE(varno::isFileImmutableAtPath(file));
    }
}

TEST_F(FileAttributeTest, ImmutableIsAMarkOnly)
{
    const QString file = writeFixture("f", "x");
    setMode(file, 0644);
    ASSERT_TRUE(varno::setFileImmutable(true, file));
    EXPECT_TRUE(varno::isFileImmutableAtPath(file));
    EXPECT_TRUE(varno::isFileLockedAtPath(file));
    // The mark lives beside the permissions and does not touch them, unlike setFileLocked, which
    // would have left 0444 here. The file counts as locked through the mark only.
    EXPECT_EQ(modeOf(file), 0644u);
    ASSERT_TRUE(varno::setFileImmutable(false, file));
    EXPECT_FALSE(varno::isFileImmutableAtPath(file));
    EXPECT_TRUE(varno::setFileImmutable(false, file)) << "clearing a clear mark";
}

// Both directions fail on a missing path, so unlocking is not treated as already done. A missing
// file is also not reported as locked, although it has no owner permissions to show.
TEST_F(FileAttributeTest, LockingAMissingPathFails)
{
    EXPECT_FALSE(varno::setFileLocked(true, path("missing")));
    EXPECT_FALSE(varno::setFileLocked(false, path("missing")));
    EXPECT_FALSE(varno::isFileLockedAtPath(path("missing")));
    EXPECT_FALSE(varno::setFileImmutable(true, path("missing")));
}

// ---------------------------------------------------------------------------
// Getters

TEST_F(FileAttributeTest, LinksReportThemselvesButCountAsFolders)
{
    // A link to a folder answers yes to both questions: it is a link by itself and a folder
    // through its target. Code that walks a tree must therefore ask for the link first, or it will
    // follow it.
    ASSERT_TRUE(QDir().mkdir(path("d")));
    makeLink(path("d"), path("link"));
    EXPECT_TRUE(varno::isSymbolicLinkAtPath(path("link")));
    EXPECT_TRUE(varno::isDirectoryAtPath(path("link")));
    EXPECT_FALSE(varno::isSymbolicLinkAtPath(path("d")));
    EXPECT_TRUE(varno::isDirectoryAtPath(path("d")));
    EXPECT_EQ(varno::fileType(path("link")), QString(varno::kFileTypeSymbolicLink));
    // The second argument chooses whose attributes are returned: true follows the link to its
    // target, false describes the link. fileType takes the second view.
    EXPECT_EQ(varno::fileAttributesAtPath(path("link"), true).value(varno::kFileType).toString(),
              QString(varno::kFileTypeDirectory));

    // The link itself exists although its target does not. Following it gives an empty map, while
    // asking for the link still gives its attributes.
    makeLink(path("nowhere"), path("dangling"));
    EXPECT_TRUE(varno::isSymbolicLinkAtPath(path("dangling")));
    EXPECT_FALSE(varno::isDirectoryAtPath(path("dangling")));
    EXPECT_TRUE(varno::fileAttributesAtPath(path("dangling"), true).isEmpty());
    EXPECT_FALSE(varno::fileAttributesAtPath(path("dangling"), false).isEmpty());
}

TEST_F(FileAttributeTest, GettersReadTheFileSystem)
{
    const QString file = writeFixture("f", "0123456789");
    setMode(file, 0640);
    struct stat st;
    // The system's own answer serves as the reference for the numbers that cannot be known in
    // advance, such as inode, device and owner.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &st), 0);

    EXPECT_EQ(varno::fileSize(file), 10u);
    EXPECT_EQ(varno::filePosixPermissions(file), 0640u);
    EXPECT_EQ(varno::fileSystemFileNumber(file), quint64(st.st_ino));
    EXPECT_EQ(varno::fileSystemNumber(file), quint64(st.st_dev));
    EXPECT_EQ(varno::fileType(file), QString(varno::kFileTypeRegular));
    EXPECT_EQ(varno::fileType(path()), QString(varno::kFileTypeDirectory));
    // A user id may have no entry in the account database, for example in a container. The name is
    // then not compared.
    if (const struct passwd* pw = ::getpwuid(st.st_uid)) {
        EXPECT_EQ(varno::fileOwnerAccountName(file), QString::fromLocal8Bit(pw->pw_name));
    }
    EXPECT_FALSE(varno::fileGroupOwnerAccountName(file).isEmpty());

    const QVariantMap a = varno::fileAttributesAtPath(file, false);
    EXPECT_EQ(a.value(varno::kFileSize).toULongLong(), 10u);
    EXPECT_EQ(a.value(varno::kFileOwnerAccountID).toUInt(), uint(st.st_uid));
    EXPECT_EQ(a.value(varno::kFileGroupOwnerAccountID).toUInt(), uint(st.st_gid));
    EXPECT_EQ(a.value(varno::kFilePosixPermissions).toUInt(), 0640u);
    // Counts hard links; a newly written file has one name.
    EXPECT_EQ(a.value(varno::kFileReferenceCount).toUInt(), 1u);
    EXPECT_EQ(a.value(varno::kFileModificationDate).toDateTime(),
              varno::fileModificationDate(file));
    // A creation date is offered even though none was set here, so callers can rely on finding a
    // valid one in the map of an existing file.
    EXPECT_TRUE(a.value(varno::kFileCreationDate).toDateTime().isValid());
    EXPECT_FALSE(a.value(varno::kFileExtensionHidden).toBool());
    EXPECT_FALSE(a.value(varno::kFileImmutable).toBool());
}

TEST_F(FileAttributeTest, MissingPathsReadAsNothing)
{
    // Runs a null, an empty and a missing path through the getters. Numbers come back as 0, names
    // as null strings, dates as invalid and flags as false, so a caller that must tell a missing
    // file from an empty one has to look at the attribute map, which is empty only for the former.
    for (const QString& p : {QString(), QString(""), path("missing")}) {
        EXPECT_EQ(varno::fileSize(p), 0u);
        EXPECT_EQ(varno::filePosixPermissions(p), 0u);
        EXPECT_EQ(varno::fileSystemFileNumber(p), 0u);
        EXPECT_EQ(varno::fileSystemNumber(p), 0u);
        EXPECT_TRUE(varno::fileType(p).isNull());
        EXPECT_TRUE(varno::fileOwnerAccountName(p).isNull());
        EXPECT_TRUE(varno::fileGroupOwnerAccountName(p).isNull());
        EXPECT_FALSE(varno::fileModificationDate(p).isValid());
        EXPECT_FALSE(varno::fileCreationDate(p).isValid());
        EXPECT_FALSE(varno::fileExtensionHidden(p));
        EXPECT_FALSE(varno::isFileImmutableAtPath(p));
        EXPECT_FALSE(varno::isSymbolicLinkAtPath(p));
        EXPECT_FALSE(varno::isDirectoryAtPath(p));
        EXPECT_TRUE(varno::fileAttributesAtPath(p, false).isEmpty());
        EXPECT_FALSE(varno::existsCustomIconForPath(p));
    }
}

// ---------------------------------------------------------------------------
// Dates

TEST_F(FileAttributeTest, DatesAreSetAndReadBack)
{
    const QString file = writeFixture("f", "x");
    // Both dates carry milliseconds, so the comparison fails if either is stored or read in whole
    // seconds.
    const QDateTime created = QDateTime::fromString("2004-02-29T12:34:56.789Z", Qt::ISODateWithMs);
    const QDateTime modified = QDateTime::fromString("2019-07-01T08:00:00.250Z", Qt::ISODateWithMs);
    ASSERT_TRUE(created.isValid() && modified.isValid());

    // The creation date comes first and the modification date second. They differ by years here,
    // so swapped arguments would show up.
    ASSERT_TRUE(varno::setFileCreationDate(created, modified, file));
    EXPECT_EQ(varno::fileCreationDate(file), created);
    EXPECT_EQ(varno::fileModificationDate(file), modified);

    const QDateTime later = modified.addDays(3);
    ASSERT_TRUE(varno::setFileModificationDate(later, file));
    EXPECT_EQ(varno::fileModificationDate(file), later);
    // The two dates are kept independently: changing the modification date must leave the creation
    // date as it was.
    EXPECT_EQ(varno::fileCreationDate(file), created);

    ASSERT_TRUE(varno::setFileCreationDate(created.addYears(-1), file));
    EXPECT_EQ(varno::fileCreationDate(file), created.addYears(-1));
}

// The setter for two dates needs both to be valid and must not do half of the work. The last two
// checks confirm that: the modification date is unchanged, and no creation date was stored even
// though one call passed a valid one together with an invalid modification date.
TEST_F(FileAttributeTest, DateSettersNeedDates)
{
    const QString file = writeFixture("f", "x");
    const QDateTime date = QDateTime::currentDateTimeUtc();
    const QDateTime before = varno::fileModificationDate(file);
    EXPECT_FALSE(varno::setFileCreationDate(date, QDateTime(), file));
    EXPECT_FALSE(varno::setFileCreationDate(QDateTime(), date, file));
    EXPECT_FALSE(varno::setFileModificationDate(QDateTime(), file));
    EXPECT_FALSE(varno::setFileCreationDate(QDateTime(), file));
    EXPECT_FALSE(varno::setFileModificationDate(date, path("missing")));
    EXPECT_EQ(varno::fileModificationDate(file), before);
    EXPECT_FALSE(hasRawAttribute(file, platform::xattr::kCreationDate));
}

TEST_F(FileAttributeTest, TouchSetsTheModificationDateToNow)
{
    const QString file = writeFixture("f", "x");
    // Moves the file far into the past first. A file just written would pass the check below even
    // if touchFile did nothing.
    ASSERT_TRUE(varno::setFileModificationDate(
        QDateTime::fromString("2001-01-01T00:00:00Z", Qt::ISODate), file));
    // One second of slack covers file times that are coarser than the clock read here.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    ASSERT_TRUE(varno::touchFile(file));
    EXPECT_GE(varno::fileModificationDate(file), before);
    EXPECT_FALSE(varno::touchFile(path("missing")));
}

// ---------------------------------------------------------------------------
// Permissions for new files

TEST_F(FileAttributeTest, PermissionsForNewFiles)
{
    // Without the executable flag the three execute bits are cleared, as in 0755 to 0644, 0711 to
    // 0600 and 0777 to 0666. With it the mode stays as it is. Read and write bits are passed on
    // unchanged.
    struct Case {
        uint mode;
        bool executable;
        uint expected;
    } cases[] = {
        {0755, false, 0644}, {0755, true, 0755},  {0600, false, 0600},
        {0711, false, 0600}, {0777, false, 0666},
    };
    for (const Case& c : cases) {
        // The flag is part of the name because the mode 0755 occurs twice; the files are called
        // f7550 and f7551.
        const QString file =
            writeFixture(QStringLiteral("f%1%2").arg(c.mode, 0, 8).arg(c.executable), "x");
        setMode(file, c.mode);
        const QVariantMap p = varno::permissionsAtPath(file, c.executable, false);
        EXPECT_EQ(p.value(varno::kFilePosixPermissions).toUInt(), c.expected) << std::oct << c.mode;
        // The map names an owner for a new file, which is the effective user of the process.
        EXPECT_EQ(p.value(varno::kFileOwnerAccountID).toUInt(), uint(::geteuid()));
        EXPECT_TRUE(p.contains(varno::kFileGroupOwnerAccountID));
        // The map is meant to be applied to another path, so facts about the model file such as
        // its size must not be in it.
        EXPECT_FALSE(p.contains(varno::kFileSize));
    }
}

TEST_F(FileAttributeTest, PermissionsThroughLinksAndOfTheParent)
{
    const QString file = writeFixture("f", "x");
    setMode(file, 0755);
    makeLink(file, path("link"));
    // The last argument decides about links. Followed, the target's 0755 becomes 0644; not
    // followed, the link's own 0777 becomes 0666.
    EXPECT_EQ(varno::permissionsAtPath(path("link"), false, true)
                  .value(varno::kFilePosixPermissions)
                  .toUInt(),
              0644u);
    EXPECT_EQ(varno::permissionsAtPath(path("link"), false, false)
                  .value(varno::kFilePosixPermissions)
                  .toUInt(),
              0666u)
        << "a link's own mode is 0777";

    ASSERT_TRUE(QDir().mkdir(path("d")));
    setMode(path("d"), 0750);
    // Only the parent folder is read, so "d/new" need not exist. This is the usual case when the
    // mode for a file about to be created is wanted. The folder's 0750 gives 0640 for a file and
    // 0750 for a subfolder.
    EXPECT_EQ(varno::permissionsAtPathByDeletingLastPathComponent(path("d/new"), false)
                  .value(varno::kFilePosixPermissions)
                  .toUInt(),
              0640u);
    EXPECT_EQ(varno::permissionsAtPathByDeletingLastPathComponent(path("d/new"), true)
                  .value(varno::kFilePosixPermissions)
                  .toUInt(),
              0750u);

    EXPECT_TRUE(varno::permissionsAtPath(QString(), false, false).isEmpty());
    EXPECT_TRUE(varno::permissionsAtPath(path("missing"), false, false).isEmpty());
    EXPECT_TRUE(varno::permissionsAtPathByDeletingLastPathComponent(QString(), false).isEmpty());
    EXPECT_TRUE(
        varno::permissionsAtPathByDeletingLastPathComponent(path("missing/x"), false).isEmpty());
}

TEST_F(FileAttributeTest, PermissionDictionaryCreatesALikeFolder)
{
    ASSERT_TRUE(QDir().mkdir(path("model")));
    setMode(path("model"), 0750);
    ASSERT_TRUE(QDir().mkdir(path("made")));
    // Passes true for executable because a folder without execute bits could not be entered. The
    // map goes straight into changeFileAttributes, which gives the new folder the model's 0750
    // whatever mode mkdir left it with.
    ASSERT_TRUE(varno::changeFileAttributes(varno::permissionsAtPath(path("model"), true, true),
                                            path("made")));
    EXPECT_EQ(modeOf(path("made")), 0750u);
}

// ---------------------------------------------------------------------------
// Custom icons

TEST_F(FileAttributeTest, CustomIconsOfFolders)
{
    ASSERT_TRUE(QDir().mkpath(path("plain/inner")));
    ASSERT_TRUE(QDir().mkpath(path("iconic")));
    // A folder is recognised by a file of this name inside it. The carriage return belongs to the
    // name, and the file may be empty.
    zarotest::writeFile(path("iconic/Icon\r"), QByteArray());
    EXPECT_FALSE(varno::existsCustomIconForPath(path("plain")));
    EXPECT_FALSE(varno::existsCustomIconForPath(path("plain/inner")));
    EXPECT_TRUE(varno::existsCustomIconForPath(path("iconic")));
    EXPECT_FALSE(varno::existsCustomIconForPath(path("plain"), false))
        << "as a file, a folder has no Finder flags";

    // Folders directly in the home folder and in "/" always have one.
    const QString inHome = QDir::homePath() + QStringLiteral("/IconTestFolder");
    // Lies in the home folder and not in the scratch folder, so the test fixture will not clean it
    // up. It is removed below, and the check in between is not fatal, so the removal runs even
    // when it fails.
    ASSERT_TRUE(QDir().mkpath(inHome));
    EXPECT_TRUE(varno::existsCustomIconForPath(inHome));
    QDir(inHome).removeRecursively();
    EXPECT_TRUE(varno::existsCustomIconForPath(QStringLiteral("/usr")));
    EXPECT_TRUE(varno::existsCustomIconForPath(QStringLiteral("/usr"), true));
}

TEST_F(FileAttributeTest, CustomIconsOfFiles)
{
    const QString file = writeFixture("f", "x");
    EXPECT_FALSE(varno::existsCustomIconForPath(file));
    QByteArray info(32, '\0');
    // Writes the icon flag as a number at offset 8 with the rest of the record zero, so the flag
    // alone must be enough. For a file both the default call and the one with false look at these
    // flags.
    qToBigEndian<quint16>(0x0400, info.data() + 8);
    setRawAttribute(file, platform::xattr::kFinderInfo, info);
    EXPECT_TRUE(varno::existsCustomIconForPath(file));
    EXPECT_TRUE(varno::existsCustomIconForPath(file, false));
}

// ---------------------------------------------------------------------------
// Folder size

TEST_F(FileAttributeTest, DirectorySizeAddsFilesAtEveryDepth)
{
    ASSERT_TRUE(QDir().mkpath(path("root/empty")));
    // Folders themselves add nothing, so an empty one has size 0, the same answer as for a missing
    // path.
    EXPECT_EQ(varno::directorySize(path("root/empty")), 0u);
    writeFixture("root/ten", "0123456789");
    writeFixture("root/sub/five", "01234");
    // 10 bytes at the top and 5 one level down; the empty folder beside them does not change the
    // sum.
    EXPECT_EQ(varno::directorySize(path("root")), 15u);
    EXPECT_EQ(varno::directorySize(path("missing")), 0u);
    EXPECT_EQ(varno::directorySize(QString()), 0u);
}

TEST_F(FileAttributeTest, DirectorySizeEndsAtLinkLoops)
{
    writeFixture("root/ten", "0123456789");
    writeFixture("root/sub/five", "01234");
    makeLink(path("root"), path("root/self"));           // the link's own parent
    makeLink(QStringLiteral(".."), path("root/sub/up")); // back to root from below
    // Still 15: links to folders are neither entered nor counted with their own length. If one
    // were entered, the same files would be added again on each round.
    EXPECT_EQ(varno::directorySize(path("root")), 15u);
}

TEST_F(FileAttributeTest, DirectorySizeCountsLinksToFilesAsLinks)
{
    writeFixture("root/ten", "0123456789");
    makeLink(QStringLiteral("ten"), path("root/link")); // a 3-byte link
    // 10 bytes of the file plus 3 for the length of the link's target text "ten". If the link were
    // followed, the sum would be 20.
    EXPECT_EQ(varno::directorySize(path("root")), 13u);
}

// ---------------------------------------------------------------------------
// File comparison

TEST_F(FileAttributeTest, CompareFilesWithoutDifferences)
{
    const QString a = writeFixture("a", "same bytes");
    const QString b = writeFixture("b", "same bytes");
    // Empty files have no byte to compare and must still count as equal.
    const QString e1 = writeFixture("e1", "");
    const QString e2 = writeFixture("e2", "");
    LogCapture log;
    EXPECT_TRUE(varno::compareFileAtPath(a, b));
    EXPECT_TRUE(varno::compareFileAtPath(e1, e2));
    // Equal files leave no trace in the log; a line there always means a difference.
    EXPECT_EQ(log.count(), 0);
}

// False covers two situations, files that differ and paths that cannot be compared. They are told
// apart by the log, which stays empty in the second one. A folder is refused in either position.
TEST_F(FileAttributeTest, CompareFilesRefusesFoldersAndMissingPathsSilently)
{
    const QString a = writeFixture("a", "abc");
    LogCapture log;
    EXPECT_FALSE(varno::compareFileAtPath(a, path()));
    EXPECT_FALSE(varno::compareFileAtPath(path(), a));
    EXPECT_FALSE(varno::compareFileAtPath(a, path("missing")));
    EXPECT_FALSE(varno::compareFileAtPath(QString(), a));
    EXPECT_EQ(log.count(), 0);
}

TEST_F(FileAttributeTest, CompareFilesLogsSizesAndDifferingOffsets)
{
    struct Case {
        QByteArray first, second;
        // The first line gives names and sizes. Offsets follow just for the length both files
        // share: "abc" and "abcde" agree there, so the size line stands alone. In the last case
        // offset 0 differs, offset 1 is Z in both, and the third byte is covered by the sizes.
        QStringList lines;
    } cases[] = {
        {"abc", "abcde", {"a (3 bytes) <> b (5 bytes)"}},
        {"abcd",
         "xbcy",
         {"a (4 bytes) <> b (4 bytes)", "Offset 0: 61 a <> 78 x", "Offset 3: 64 d <> 79 y"}},
        {QByteArray("\x01Z", 2),
         "AZZ",
         {"a (2 bytes) <> b (3 bytes)", QStringLiteral("Offset 0: 01 \x01 <> 41 A")}},
    };
    for (const Case& c : cases) {
        // Each case writes the same two names again, because the names appear in the expected
        // lines.
        const QString a = writeFixture("a", c.first);
        const QString b = writeFixture("b", c.second);
        LogCapture log;
        EXPECT_FALSE(varno::compareFileAtPath(a, b));
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(FileAttributeTest, CompareFilesLogsABoundedNumberOfOffsets)
{
    const QString a = writeFixture("a", QByteArray(100000, 'a'));
    const QString b = writeFixture("b", QByteArray(100000, 'b'));
    LogCapture log;
    EXPECT_FALSE(varno::compareFileAtPath(a, b));
    const QStringList lines = log.lines();
    ASSERT_GE(lines.size(), 3);
    // One hundred thousand differing bytes must not give as many lines; this bound keeps the log
    // readable and the comparison quick.
    EXPECT_LE(lines.size(), 20);
    EXPECT_EQ(lines.first(), QStringLiteral("a (100000 bytes) <> b (100000 bytes)"));
    EXPECT_EQ(lines.at(1), QStringLiteral("Offset 0: 61 a <> 62 b"));
    // One line is the header and one is this closing line, so size minus 2 offsets were listed,
    // and the closing line must name how many remain. With 20 lines that would be 18 listed and
    // 99982 left.
    EXPECT_TRUE(lines.last().contains(QString::number(100000 - (lines.size() - 2))))
        << lines.last().toStdString();
}

// ---------------------------------------------------------------------------
// Labels and comments, now

TEST_F(FileAttributeTest, LabelsAreSetAndRead)
{
    const QString file = writeFixture("f", "x");
    ASSERT_TRUE(QDir().mkdir(path("d")));
    EXPECT_EQ(varno::finderLabel(file), 0u);
    // The value is stored as a plain number and not cut to a small range, so even 12345 comes back
    // unchanged.
    for (unsigned int label : {3u, 7u, 12345u}) {
        ASSERT_TRUE(varno::setFinderLabel(label, file));
        EXPECT_EQ(varno::finderLabel(file), label);
    }
    ASSERT_TRUE(varno::setFinderLabel(2, path("d")));
    EXPECT_EQ(varno::finderLabel(path("d")), 2u);
    // Label 0 means no label and removes the attribute instead of storing a zero, so an unlabelled
    // file looks the same whether or not it once had one.
    ASSERT_TRUE(varno::setFinderLabel(0, file));
    EXPECT_EQ(varno::finderLabel(file), 0u);
    EXPECT_FALSE(hasRawAttribute(file, platform::xattr::kLabel));
    EXPECT_TRUE(varno::setFinderLabel(0, file)) << "no label stays no label";
}

TEST_F(FileAttributeTest, LabelBadInput)
{
    EXPECT_FALSE(varno::setFinderLabel(1, QString()));
    EXPECT_FALSE(varno::setFinderLabel(1, ""));
    // The last argument asks for the queue. A bad path is refused at the time of the request and
    // not at the later flush, where the caller could no longer be told.
    EXPECT_FALSE(varno::setFinderLabel(1, "", true));
    EXPECT_FALSE(varno::setFinderLabel(1, path("missing")));
    // Clearing a label succeeds on a file that has none, but not on a path that does not exist.
    EXPECT_FALSE(varno::setFinderLabel(0, path("missing")));
    EXPECT_EQ(varno::finderLabel(QString()), 0u);
    EXPECT_EQ(varno::finderLabel(path("missing")), 0u);
    const QString file = writeFixture("f", "x");
    // Text that is no number, perhaps from another program, reads as no label.
    setRawAttribute(file, platform::xattr::kLabel, "junk");
    EXPECT_EQ(varno::finderLabel(file), 0u);
}

TEST_F(FileAttributeTest, CommentsAreSetAndRead)
{
    const QString file = writeFixture("f", "x");
    ASSERT_TRUE(QDir().mkdir(path("d")));
    EXPECT_EQ(varno::finderComment(file), QString(""));
    // An existing file without a comment gives an empty string that is not null. Null is kept for
    // a path that cannot be read, as CommentBadInput checks, so callers can tell the two apart.
    EXPECT_FALSE(varno::finderComment(file).isNull());

    ASSERT_TRUE(varno::setFinderComment(QStringLiteral("Steuer 2023 – Belege"), file));
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("Steuer 2023 – Belege"));
    EXPECT_EQ(rawAttribute(file, "user.xdg.comment"),
              QStringLiteral("Steuer 2023 – Belege").toUtf8())
        << "the freedesktop attribute, plain UTF-8";
    ASSERT_TRUE(varno::setFinderComment("folder note", path("d")));
    EXPECT_EQ(varno::finderComment(path("d")), QStringLiteral("folder note"));

    // A null comment clears the stored one and takes the attribute away altogether.
    ASSERT_TRUE(varno::setFinderComment(QString(), file));
    EXPECT_EQ(varno::finderComment(file), QString(""));
    EXPECT_FALSE(hasRawAttribute(file, "user.xdg.comment"));
}

TEST_F(FileAttributeTest, CommentBadInput)
{
    EXPECT_FALSE(varno::setFinderComment("c", QString()));
    EXPECT_FALSE(varno::setFinderComment("c", ""));
    EXPECT_FALSE(varno::setFinderComment("c", path("missing")));
    // A request for a missing path is refused even for the queue, and the last line of this test
    // makes sure that it left no entry there.
    EXPECT_FALSE(varno::setFinderComment("c", path("missing"), true));
    EXPECT_TRUE(varno::finderComment(QString()).isNull());
    EXPECT_TRUE(varno::finderComment(path("missing")).isNull());
    EXPECT_TRUE(varno::fileComments().isEmpty());
}

// ---------------------------------------------------------------------------
// The queues, on a fake clock

class FinderQueueTest : public FileAttributeTest {
protected:
    void SetUp() override
    {
        FileAttributeTest::SetUp();
        // A skip in the base class returns just from that function, so it has to be asked about
        // here before the set-up goes on.
        if (IsSkipped()) return;
        // The queues are shared by the whole process; entries left by an earlier test would change
        // the counts and be written in this one's passes.
        varno::finderLabels().clear();
        varno::containerComments().clear();
        varno::fileComments().clear();
        // From here on delayed calls run when the test advances the clock, so no test has to wait
        // in real time.
        platform::DelayedPerform::shared().setClock(&m_clock);
    }
    void TearDown() override
    {
        // Lets the flushes that are still waiting run while the fake clock is attached, so none is
        // left to fire in a later test. At 0.2 s per pass, 10 s are enough for 50 passes.
        m_clock.advance(10);
        // Must happen before the fixture goes away, because the shared object holds a pointer to
        // m_clock.
        platform::DelayedPerform::shared().setClock(nullptr);
        varno::finderLabels().clear();
        varno::containerComments().clear();
        varno::fileComments().clear();
        FileAttributeTest::TearDown();
    }

    // Numbers the files with three digits, so f002 sorts before f010 and the order in a
    // QVariantMap queue is the order of creation.
    QStringList makeFiles(int count, const QString& prefix)
    {
        QStringList files;
        for (int i = 0; i < count; ++i)
            files.append(writeFixture(
                QStringLiteral("%1%2").arg(prefix).arg(i, 3, 10, QLatin1Char('0')), "x"));
        return files;
    }

    // Reads the labels back from the files and not from the queue, so it counts what has really
    // been written so far.
    static int labelled(const QStringList& files, unsigned int label)
    {
        return int(std::count_if(files.begin(), files.end(), [label](const QString& f) {
            return varno::finderLabel(f) == label;
        }));
    }

    // The same count for comments, used for files and for folders.
    static int commented(const QStringList& paths, const QString& comment)
    {
        return int(std::count_if(paths.begin(), paths.end(), [&comment](const QString& f) {
            return varno::finderComment(f) == comment;
        }));
    }

    // Stands still except when a test calls advance(), which makes the delays exact and
    // repeatable.
    zarotest::FakeClock m_clock;
};

// The 25 waiting labels go out as 10, 10 and 5. Each pass takes its entries out of the queue and
// schedules the next one as long as some are left.
TEST_F(FinderQueueTest, LabelsAreSetInPassesOfTenEveryFifthOfASecond)
{
    const QStringList files = makeFiles(25, "f");
    for (const QString& f : files)
        ASSERT_TRUE(varno::setFinderLabel(4, f, true));
    EXPECT_EQ(varno::finderLabels().size(), 25);
    EXPECT_EQ(labelled(files, 4), 0) << "nothing before the delay";

    int previous = 0;
    for (int pass : {10, 20, 25}) {
        m_clock.advance(0.1);
        EXPECT_EQ(labelled(files, 4), previous) << "not before 0.2 s";
        // Brings the step to 0.21 s, just past the delay of 0.2 s, while the check before it was
        // still short of it. Testing both sides pins the interval, not just the order.
        m_clock.advance(0.11);
        EXPECT_EQ(labelled(files, 4), pass);
        EXPECT_EQ(varno::finderLabels().size(), 25 - pass);
        previous = pass;
    }
    // With the queue empty no further pass may be scheduled, or it would go on running without
    // work.
    EXPECT_FALSE(platform::DelayedPerform::shared().isPending(nullptr, "setFinderLabels:"));
}

// The requests come at 0, 0.1 and 0.2 s, and the checks at 0.1, 0.2 and 0.3 s must find nothing
// written. If the first request kept its own time, labels would appear at 0.2 s. A burst of
// requests is thus collected and written 0.2 s after its last one.
TEST_F(FinderQueueTest, EveryRequestMovesTheLabelFlushBack)
{
    const QStringList files = makeFiles(3, "f");
    for (const QString& f : files) {
        ASSERT_TRUE(varno::setFinderLabel(6, f, true));
        m_clock.advance(0.1);
        EXPECT_EQ(labelled(files, 6), 0);
    }
    m_clock.advance(0.1); // 0.2 s after the third request
    EXPECT_EQ(labelled(files, 6), 3);
    EXPECT_TRUE(varno::finderLabels().isEmpty());
}

TEST_F(FinderQueueTest, ALaterLabelRequestReplacesTheWaitingOne)
{
    const QString file = writeFixture("f", "x");
    ASSERT_TRUE(varno::setFinderLabel(1, file, true));
    ASSERT_TRUE(varno::setFinderLabel(5, file, true));
    // The queue is keyed by path, so a second request overwrites the first and the file is written
    // once, with the last value.
    EXPECT_EQ(varno::finderLabels().size(), 1);
    m_clock.advance(0.2);
    EXPECT_EQ(varno::finderLabel(file), 5u);
}

TEST_F(FinderQueueTest, FileCommentsGoOutInBatchesOfTwentyFive)
{
    const QStringList files = makeFiles(60, "f");
    for (const QString& f : files)
        ASSERT_TRUE(varno::setFinderComment("queued", f, true));
    EXPECT_EQ(varno::fileComments().size(), 60);
    // Comments for files and for folders wait in separate queues, and these paths are all files.
    EXPECT_TRUE(varno::containerComments().isEmpty());
    // Comments go out in larger passes than labels: 25, 25 and 10, leaving 35, 10 and 0 entries in
    // the queue.
    for (int batch : {25, 50, 60}) {
        m_clock.advance(0.2);
        EXPECT_EQ(commented(files, "queued"), batch);
        EXPECT_EQ(varno::fileComments().size(), 60 - batch);
    }
}

TEST_F(FinderQueueTest, FolderAndFileCommentsAreBatchedApart)
{
    const QStringList files = makeFiles(30, "f");
    QStringList folders;
    for (int i = 0; i < 30; ++i) {
        folders.append(path(QStringLiteral("d%1").arg(i)));
        ASSERT_TRUE(QDir().mkdir(folders.last()));
    }
    // The requests are mixed on purpose, so that each one must be sorted into its queue by the
    // kind of path and not by its order.
    for (int i = 0; i < 30; ++i) {
        ASSERT_TRUE(varno::setFinderComment("file", files.at(i), true));
        ASSERT_TRUE(varno::setFinderComment("folder", folders.at(i), true));
    }
    EXPECT_EQ(varno::fileComments().size(), 30);
    EXPECT_EQ(varno::containerComments().size(), 30);
    m_clock.advance(0.2);
    // Both queues write a full batch of 25 in the same pass. If they shared one limit, files and
    // folders together would reach just 25.
    EXPECT_EQ(commented(files, "file"), 25);
    EXPECT_EQ(commented(folders, "folder"), 25);
    m_clock.advance(0.2);
    EXPECT_EQ(commented(files, "file"), 30);
    EXPECT_EQ(commented(folders, "folder"), 30);
}

TEST_F(FinderQueueTest, ASecondCommentForThePathReplacesTheFirst)
{
    const QString file = writeFixture("f", "x");
    ASSERT_TRUE(varno::setFinderComment("first", file, true));
    ASSERT_TRUE(varno::setFinderComment("second", file, true));
    EXPECT_EQ(varno::fileComments().size(), 1);
    m_clock.advance(0.2);
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("second"));

    ASSERT_TRUE(varno::setFinderComment(QString(), file, true));
    // A request to clear a comment is queued as an entry with empty text. It cannot simply be
    // dropped, because the comment written before is still on the file and has to be removed by
    // the flush.
    EXPECT_EQ(varno::fileComments().value(file).toString(), QString(""));
    m_clock.advance(0.2);
    EXPECT_EQ(varno::finderComment(file), QString(""));
}

TEST_F(FinderQueueTest, AQueuedChangeThatCannotBeMadeIsLogged)
{
    const QString file = writeFixture("f", "x");
    const QString gone = writeFixture("gone", "x");
    ASSERT_TRUE(varno::setFinderComment("kept", file, true));
    ASSERT_TRUE(varno::setFinderComment("lost", gone, true));
    ASSERT_TRUE(varno::setFinderLabel(2, gone, true));
    // The file exists when the requests are made, so they are accepted; it is gone by the time
    // they are carried out. That leaves the log as the only place where the failure can show.
    ASSERT_TRUE(QFile::remove(gone));
    LogCapture log;
    m_clock.advance(0.2);
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("kept"));
    // One line for the comment and one for the label. The comment of the other file, in the same
    // batch as the failing one, is still written.
    EXPECT_EQ(log.count(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't set the Finder comment of ") + gone));
    EXPECT_TRUE(log.contains(QStringLiteral("Couldn't set the Finder label of ") + gone));
}

// Direct calls of the flushes with a queue of the caller's.
TEST_F(FinderQueueTest, FlushesWorkOnTheQueueTheyAreGiven)
{
    const QStringList files = makeFiles(12, "f");
    // The flush keeps working on this very map after it returns, since later passes are scheduled
    // for the rest. The map must therefore stay alive until the clock has emptied it, which
    // happens below.
    QVariantMap queue;
    for (const QString& f : files)
        queue.insert(f, 9u);
    varno::setFinderLabels(queue);
    // The first ten are written during the call itself, without the delay that a queued request
    // has, and 12 minus 10 leaves 2 for the next pass.
    EXPECT_EQ(queue.size(), 2);
    EXPECT_EQ(labelled(files, 9), 10);
    m_clock.advance(0.2);
    EXPECT_TRUE(queue.isEmpty());
    EXPECT_EQ(labelled(files, 9), 12);

    QVariantMap comments;
    comments.insert(files.at(0), QStringLiteral("direct"));
    comments.insert(files.at(1), QVariant()); // a missing comment is stored empty
    // Gives the file a comment first, so the empty result at the end shows that the entry without
    // a value cleared it and was not skipped.
    ASSERT_TRUE(varno::setFinderComment("old", files.at(1)));
    varno::_setFinderComments(comments, nullptr, false);
    // Two entries are below the batch size of 25, so one call empties the map and no later pass is
    // needed.
    EXPECT_TRUE(comments.isEmpty());
    EXPECT_EQ(varno::finderComment(files.at(0)), QStringLiteral("direct"));
    EXPECT_EQ(varno::finderComment(files.at(1)), QString(""));
}

} // namespace
