// Typed resources kept in a file's extended attribute.

#include "Classes/files/ResourceForks.h"
#include "platform/ExtendedAttributeNames.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using varno::fourCharCode;
using varno::ResourceFork;
using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

// Reads the store's bytes straight from the attribute, so the tests can check what is on disk
// without relying on ResourceFork's own parser. Any getxattr failure, including a missing
// attribute, gives a null array, while an attribute of length zero gives an empty one that is not
// null. The call fails if the value is larger than the buffer.
QByteArray rawStore(const QString& path)
{
    char buffer[70000];
    const ssize_t n = ::getxattr(QFile::encodeName(path).constData(),
                                 platform::xattr::kResourceData, buffer, sizeof(buffer));
    return n < 0 ? QByteArray() : QByteArray(buffer, qsizetype(n));
}

// Plants arbitrary bytes as the store. The zero flag lets setxattr either create the attribute or
// replace it. ASSERT_EQ returns from the function it stands in, which is why this returns void,
// and a failure here ends only the helper, not the calling test.
void setRawStore(const QString& path, const QByteArray& value)
{
    ASSERT_EQ(::setxattr(QFile::encodeName(path).constData(), platform::xattr::kResourceData,
                         value.constData(), size_t(value.size()), 0),
              0);
}

class ResourceForksTest : public ScratchDirTest {};

TEST_F(ResourceForksTest, ReadingNeedsExistingResources)
{
    const QString plain = writeFixture("plain.txt", "data");
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(plain), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(path("missing")), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(m_dir), nullptr); // a folder
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(QString()), nullptr);
    // Checked after the read attempt above, since opening for reading must not create the file.
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
}

TEST_F(ResourceForksTest, WritingCreatesFileAndEmptyStore)
{
    const QString file = path("new.bin");
    {
        // Opening alone has to create both the file and its store. The inner scope destroys the
        // fork first, so the checks below see only what reached the disk.
        auto fork = ResourceFork::resourceForkForWritingAtPath(file);
        ASSERT_NE(fork, nullptr);
        EXPECT_TRUE(fork->isOpen());
        EXPECT_TRUE(fork->resources().isEmpty());
    }
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(QFileInfo(file).size(), 0);
    // An empty store is still eight bytes: the magic and a zero count. The explicit length is
    // needed because the zero bytes would otherwise end the string at "ZRSC".
    EXPECT_EQ(rawStore(file), QByteArray("ZRSC\0\0\0\0", 8));
    // Now it opens for reading too.
    EXPECT_NE(ResourceFork::resourceForkForReadingAtPath(file), nullptr);
}

TEST_F(ResourceForksTest, WritingRefusesWhatCannotHoldResources)
{
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(path("no/such/folder/f")), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(m_dir), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(QString()), nullptr);
    // A FIFO is refused without waiting for a reader.
    const QString fifo = path("fifo");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(fifo), nullptr);
    EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(fifo), nullptr);
    // A dangling link is not created through.
    const QString target = path("elsewhere");
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(path("dangling")).constData()),
              0);
    // A plain open with O_CREAT would follow the link and create its target, so the test wants
    // both a refusal and no file at the far end.
    EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(path("dangling")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// Type and ID together form the key: 256 is used under both TEXT and "url " without a clash, and
// IDs are signed.
TEST_F(ResourceForksTest, AddReplaceReadRemove)
{
    const QString file = writeFixture("f", "contents");
    ResourceFork fork;
    ASSERT_TRUE(fork.initForWritingAtPath(file));
    const quint32 text = fourCharCode("TEXT");
    const quint32 url = fourCharCode("url ");
    EXPECT_TRUE(fork.addData("one", text, 256));
    EXPECT_TRUE(fork.addData("two", url, 256));
    EXPECT_TRUE(fork.addData("three", text, -1));
    EXPECT_TRUE(fork.addData("ONE", text, 256));       // replaces, moves to the end
    EXPECT_TRUE(fork.addData(QByteArray(""), url, 1)); // empty but not null
    // Null data is refused, so a null result from dataForType can stand for "no such resource"
    // while an empty one is a real, stored value.
    EXPECT_FALSE(fork.addData(QByteArray(), url, 2));

    EXPECT_EQ(fork.dataForType(text, 256), QByteArray("ONE"));
    EXPECT_EQ(fork.dataForType(text, -1), QByteArray("three"));
    EXPECT_TRUE(fork.dataForType(url, 1).isEmpty());
    EXPECT_FALSE(fork.dataForType(url, 1).isNull());
    EXPECT_TRUE(fork.dataForType(url, 2).isNull());
    EXPECT_TRUE(fork.dataForType(fourCharCode("drag"), 256).isNull());

    // Resources come back in store order. Replacing "one" drops the first entry and appends the
    // new one, which leaves "two", "three", "ONE" and then the empty one.
    const QList<ResourceFork::Resource> all = fork.resources();
    ASSERT_EQ(all.size(), 4);
    EXPECT_EQ(all[0].type, url);
    EXPECT_EQ(all[1].ID, -1);
    EXPECT_EQ(all[2].data, QByteArray("ONE"));

    EXPECT_TRUE(fork.removeType(text, -1));
    // Removing something that isn't there counts as success on a writable fork; only the first
    // call changes the count, from 4 to 3.
    EXPECT_TRUE(fork.removeType(text, -1)); // no such resource
    EXPECT_TRUE(fork.dataForType(text, -1).isNull());
    EXPECT_EQ(fork.resources().size(), 3);

    // The file's data is left alone.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("contents"));
}

TEST_F(ResourceForksTest, StoreLayoutIsPinned)
{
    const QString file = writeFixture("f", "");
    {
        ResourceFork fork;
        ASSERT_TRUE(fork.initForWritingAtPath(file));
        ASSERT_TRUE(fork.addData("ab", fourCharCode("TEXT"), 256));
        ASSERT_TRUE(fork.addData("x", fourCharCode("url "), -2));
    }
    // Eight header bytes hold the magic and a big-endian count of 2. Each entry is a 4-byte type,
    // a 2-byte signed ID, a 4-byte length and the data, with no padding: 10 + 2 = 12 and 10 + 1 =
    // 11. ID 256 is 01 00 and -2 is ff fe. The literal is split before "ab" because those letters
    // would otherwise be read as part of the \x02 escape.
    const QByteArray expected("ZRSC\0\0\0\x02"
                              "TEXT\x01\x00\0\0\0\x02"
                              "ab"
                              "url \xff\xfe\0\0\0\x01"
                              "x",
                              8 + 12 + 11);
    EXPECT_EQ(rawStore(file).toHex(), expected.toHex());
}

TEST_F(ResourceForksTest, ReadOnlyForkChangesNothing)
{
    const QString file = writeFixture("f", "");
    {
        ResourceFork writer;
        ASSERT_TRUE(writer.initForWritingAtPath(file));
        ASSERT_TRUE(writer.addData("keep", fourCharCode("TEXT"), 1));
    }
    ResourceFork reader;
    ASSERT_TRUE(reader.initForReadingAtPath(file));
    EXPECT_FALSE(reader.addData("new", fourCharCode("TEXT"), 2));
    EXPECT_FALSE(reader.removeType(fourCharCode("TEXT"), 1));
    // A read-only fork refuses a removal only when there is something to remove, so an absent ID
    // still gives true.
    EXPECT_TRUE(reader.removeType(fourCharCode("TEXT"), 9)); // none to remove
    EXPECT_EQ(reader.dataForType(fourCharCode("TEXT"), 1), QByteArray("keep"));
    EXPECT_TRUE(reader.dataForType(fourCharCode("TEXT"), 2).isNull());
}

TEST_F(ResourceForksTest, ClosedForkAnswersNothing)
{
    ResourceFork fork;
    EXPECT_FALSE(fork.isOpen());
    EXPECT_FALSE(fork.addData("x", 1, 1));
    // Unlike an open fork, a closed one reports failure even though nothing matches.
    EXPECT_FALSE(fork.removeType(1, 1));
    EXPECT_TRUE(fork.dataForType(1, 1).isNull());
    EXPECT_TRUE(fork.resources().isEmpty());
    // A failed open leaves it closed.
    EXPECT_FALSE(fork.initForReadingAtPath(path("missing")));
    EXPECT_FALSE(fork.isOpen());
}

// Both objects open the store while it is empty. If the second wrote from a copy taken at opening,
// its add would wipe out "a"; if the first read from such a copy, it would not find "b".
TEST_F(ResourceForksTest, TwoObjectsSeeEachOthersChanges)
{
    const QString file = writeFixture("f", "");
    ResourceFork first;
    ResourceFork second;
    ASSERT_TRUE(first.initForWritingAtPath(file));
    ASSERT_TRUE(second.initForWritingAtPath(file));
    ASSERT_TRUE(first.addData("a", fourCharCode("TEXT"), 1));
    ASSERT_TRUE(second.addData("b", fourCharCode("TEXT"), 2));
    EXPECT_EQ(first.dataForType(fourCharCode("TEXT"), 2), QByteArray("b"));
    EXPECT_EQ(second.dataForType(fourCharCode("TEXT"), 1), QByteArray("a"));
}

// addString stores one length byte followed by one byte per character, so 255 characters is the
// limit. A longer string is refused, not cut short. An empty string is stored as a single zero
// byte, whereas a null one is refused.
TEST_F(ResourceForksTest, PascalStrings)
{
    struct Case {
        const char* name;
        QString string;
        bool stored;
        QByteArray bytes;
    };
    const QString max(255, QLatin1Char('x'));
    const Case cases[] = {
        {"empty", QStringLiteral(""), true, QByteArray(1, '\0')},
        {"ascii", QStringLiteral("Hello"), true, QByteArray("\x05Hello")},
        {"255 units", max, true, QByteArray(1, char(255)) + max.toLatin1()},
        {"256 units", max + QLatin1Char('x'), false, QByteArray()},
        {"accents lose their marks", QStringLiteral(u"Caf\u00e9 \u00c5"), true,
         QByteArray("\x06"
                    "Cafe A")},
        {"no ASCII base", QStringLiteral(u"\u00df\u4e2d"), true, QByteArray("\x02??")},
        // One "?" for the pair, and the length byte counts it once.
        {"surrogate pair", QStringLiteral(u"a\U0001F600b"), true,
         QByteArray("\x03"
                    "a?b")},
        {"lone surrogate", QString(QChar(0xD800)) + QLatin1Char('z'), true, QByteArray("\x02?z")},
        {"null", QString(), false, QByteArray()},
    };
    const QString file = writeFixture("f", "");
    ResourceFork fork;
    ASSERT_TRUE(fork.initForWritingAtPath(file));
    // Each case gets its own ID, so a refused string can't appear stored because of an earlier
    // case.
    qint16 id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++id;
        EXPECT_EQ(fork.addString(c.string, fourCharCode("STR "), id), c.stored);
        const QByteArray got = fork.dataForType(fourCharCode("STR "), id);
        if (c.stored) {
            EXPECT_EQ(got.toHex(), c.bytes.toHex());
            // The cast matters where char is signed: a length of 255 would read as -1, while the
            // array holds 256 bytes and the check expects 255.
            EXPECT_EQ(uchar(got.at(0)), got.size() - 1);
        } else {
            EXPECT_TRUE(got.isNull());
        }
    }
}

// Damage must block opening for writing as well as reading. Starting over with an empty store
// would destroy whatever might still be recovered, so the bytes must be the same afterwards.
TEST_F(ResourceForksTest, DamagedStoreIsNeitherReadNorOverwritten)
{
    struct Case {
        const char* name;
        QByteArray value;
    };
    // The explicit sizes keep the embedded zeros and set where each value stops. In "truncated
    // entry", 14 bytes are the header plus type and ID, cutting off before the length. In "length
    // beyond data", the entry claims 0xffffffff bytes but only two follow.
    const Case cases[] = {
        {"empty", QByteArray("")},
        {"short header", QByteArray("ZRSC\0\0", 6)},
        {"wrong magic", QByteArray("ZRSX\0\0\0\0", 8)},
        {"count beyond data", QByteArray("ZRSC\0\0\0\x01", 8)},
        {"truncated entry", QByteArray("ZRSC\0\0\0\x01TEXT\0\x01\0\0", 14)},
        {"length beyond data", QByteArray("ZRSC\0\0\0\x01TEXT\0\x01\xff\xff\xff\xff"
                                          "ab",
                                          20)},
        {"trailing bytes", QByteArray("ZRSC\0\0\0\0junk", 12)},
        {"same type and ID twice", QByteArray("ZRSC\0\0\0\x02TEXT\0\x01\0\0\0\x01"
                                              "aTEXT\0\x01\0\0\0\x01"
                                              "b",
                                              30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFixture(QString::fromLatin1(c.name), "data");
        setRawStore(file, c.value);
        // A fresh capture for each case means the message must come from this store, not from an
        // earlier one.
        LogCapture log;
        EXPECT_EQ(ResourceFork::resourceForkForReadingAtPath(file), nullptr);
        EXPECT_EQ(ResourceFork::resourceForkForWritingAtPath(file), nullptr);
        EXPECT_TRUE(log.contains(QStringLiteral("Damaged resources in")));
        EXPECT_EQ(rawStore(file).toHex(), c.value.toHex());
    }
}

TEST_F(ResourceForksTest, StoreDamagedAfterOpeningIsLeftAlone)
{
    const QString file = writeFixture("f", "");
    ResourceFork fork;
    ASSERT_TRUE(fork.initForWritingAtPath(file));
    setRawStore(file, "garbage");
    LogCapture log;
    EXPECT_FALSE(fork.addData("x", fourCharCode("TEXT"), 1));
    // In a sound store, removing an absent resource succeeds; here it fails because the store
    // can't be parsed to tell.
    EXPECT_FALSE(fork.removeType(fourCharCode("TEXT"), 1));
    EXPECT_TRUE(fork.dataForType(fourCharCode("TEXT"), 1).isNull());
    EXPECT_EQ(rawStore(file), QByteArray("garbage"));
    EXPECT_GE(log.count(), 1);
}

TEST_F(ResourceForksTest, TooLargeForTheFileSystem)
{
    const QString file = writeFixture("f", "");
    ResourceFork fork;
    ASSERT_TRUE(fork.initForWritingAtPath(file));
    ASSERT_TRUE(fork.addData("small", fourCharCode("TEXT"), 1));
    // Beyond what one attribute can hold on any file system.
    EXPECT_FALSE(fork.addData(QByteArray(70000, 'x'), fourCharCode("TEXT"), 2));
    // The failed add must leave the previous store whole, with neither the small resource lost nor
    // a partial second entry added.
    EXPECT_EQ(fork.dataForType(fourCharCode("TEXT"), 1), QByteArray("small"));
    EXPECT_EQ(fork.resources().size(), 1);
}

} // namespace
