// Internet-location files in the location form and the ".url" text form.

#include "Classes/files/FileAttributes.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/files/ResourceForks.h"
#include "Classes/urls/URL.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/PropertyList.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

#include <sys/xattr.h>

using namespace varno;
using zarotest::LogCapture;
using zarotest::ScratchDirTest;

namespace {

// Exercises saving a URL to disk, recognising such a file and reading the URL back. The
// InternetLocationTypes tests check lookups from extensions, type codes and URLs without touching
// files. The InternetLocationTest tests write with createInternetLocation or createURL, then
// inspect the stored bytes, type code and resources, or read back through resolveInternetLocation.
// Many tests loop over a table of cases, with SCOPED_TRACE naming the failing row. A null QString
// means no URL was found, which the tests keep apart from an empty one. A LogCapture has to exist
// before the call whose messages it counts.
QByteArray contents(const QString& path)
{
    QFile f(path);
    // The marker text keeps a file that can't be opened from looking like an empty one when a test
    // compares contents.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

QVariant urlValue(const char* text)
{
    // Wrapping the URLValue in a QVariant lets it share a table column with QUrl, strings and
    // values of unsupported types. The text goes through fromLatin1, so a literal passed here
    // should stay within Latin-1.
    return QVariant::fromValue(URLValue::URLWithString(QString::fromLatin1(text)));
}

QString copyFixture(const QString& name, const QString& to)
{
    const QString target = to + QLatin1Char('/') + name;
    // QFile::copy doesn't replace an existing target, so a fixture name can be copied only once
    // into the same folder.
    QFile::copy(zarotest::testDataPath(QStringLiteral("links/") + name), target);
    return target;
}

// Adds nothing to the scratch folder base and serves to name the group. GoogleTest doesn't allow
// TEST and TEST_F under one suite name, which is why the tests that need no folder use
// InternetLocationTypes instead.
class InternetLocationTest : public ScratchDirTest {};

TEST(InternetLocationTypes, TheTwentyInOrder)
{
    // Entries in single quotes are four-character type codes, the others file name extensions. The
    // comparison covers order as well as content, so moving an entry fails the test. Both "url"
    // and "URL" are listed, although extension matching ignores case.
    const QStringList expected{"'ilht'",  "'ilft'",  "'ilfi'",  "'ilma'",  "'ilnw'",
                               "'ilaf'",  "'ilat'",  "'ilns'",  "'ilge'",  "'ilvn'",
                               "webloc",  "mailloc", "newsloc", "fileloc", "ftploc",
                               "inetloc", "vncloc",  "url",     "URL",     "'LINK'"};
    QStringList first = InternetLocationTypes();
    EXPECT_EQ(first, expected);
    first.clear(); // a new list every call
    EXPECT_EQ(InternetLocationTypes(), expected);
}

// Either argument is enough for a match: "txt" with 'LINK' passes on the type, and "vncloc" with
// 'ilvn' passes on the extension alone. Extensions match whole and in any letter case, while types
// need the exact letters and both quotes.
TEST(InternetLocationTypes, ExtensionsAndTypes)
{
    struct Case {
        QString extension;
        QString type;
        bool expected;
    };
    // The ten accepted codes are 'LINK' and the 'il' codes of the full list except 'ilvn', so
    // being in InternetLocationTypes() doesn't by itself make a type count here.
    const Case cases[] = {
        {"webloc", QString(), true},  {"WEBLOC", QString(), true},   {"url", QString(), true},
        {"Url", QString(), true},     {"mailloc", QString(), true},  {"ftploc", QString(), true},
        {"inetloc", QString(), true}, {"newsloc", QString(), true},  {"fileloc", QString(), true},
        {"vncloc", QString(), true},  {"webloc2", QString(), false}, {"weblo", QString(), false},
        {"txt", QString(), false},    {QString(), QString(), false}, {"", "", false},
        {"txt", "'LINK'", true},      {"txt", "'ilaf'", true},       {"txt", "'ilat'", true},
        {"txt", "'ilfi'", true},      {"txt", "'ilft'", true},       {"txt", "'ilge'", true},
        {"txt", "'ilht'", true},      {"txt", "'ilma'", true},       {"txt", "'ilns'", true},
        {QString(), "'ilnw'", true},  {"txt", "'ilvn'", false}, // not among the ten
        {"txt", "'ILHT'", false},                               // codes are exact
        {"txt", "ilht", false},                                 // no type string
        {"txt", "'ilht", false},      {"txt", "'ilht' ", false},     {"txt", "''", false},
        {"vncloc", "'ilvn'", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.extension + QLatin1Char('|') + c.type).toStdString());
        EXPECT_EQ(isInternetLocationExtension(c.extension, c.type), c.expected);
    }
}

TEST(InternetLocationTypes, ExtensionForURL)
{
    struct Case {
        const char* name;
        QVariant url;
        QString expected;
    };
    const Case cases[] = {
        {"file URL", QUrl("file:///tmp/x"), "fileloc"},
        {"http URL", QUrl("http://example.org/"), "webloc"},
        {"HTTPS URL", QUrl("HTTPS://example.org/"), "webloc"},
        {"SFTP URL", QUrl("SFTP://host/x"), "ftploc"},
        {"ftp URL", QUrl("ftp://host/x"), "ftploc"},
        {"mailto URL", QUrl("mailto:a@b.cd"), "mailloc"},
        {"news URL", QUrl("news:comp.lang"), "newsloc"},
        {"nntp URL", QUrl("nntp://host/group"), "newsloc"},
        {"vnc URL", QUrl("vnc://host"), "vncloc"},
        {"gopher URL", QUrl("gopher://host/"), "inetloc"},
        {"URL without scheme", QUrl("just/a/path"), "inetloc"},
        {"URL value", urlValue("https://example.org/"), "webloc"},
        {"URL value SFTP", urlValue("SFTP://host/"), "ftploc"},
        {"URL value mail", urlValue("mailto:a@b.cd"), "mailloc"},
        {"URL value file", urlValue("file:///tmp/x"), "fileloc"},
        {"URL value vnc", urlValue("VNC://host"), "vncloc"},
        {"URL value without scheme", urlValue("a/b"), "inetloc"},
        {"null URL value", QVariant::fromValue(URLValue()), QString()},
        {"file string", QString("/Users/x/file"), "fileloc"},
        {"tilde string", QString("~/file"), "fileloc"},
        {"file scheme string", QString("file:///x"), "fileloc"},
        {"http string", QString("http://example.org/"), "webloc"},
        {"sftp string", QString("sftp://host/x"), "ftploc"},
        {"news string", QString("news://host/group"), "newsloc"},
        {"mail string", QString("mailto:a@b.cd.ef"), "mailloc"},
        {"bare address", QString("someone@example.org"), "mailloc"},
        {"VNC string", QString("VNC://host"), "vncloc"},
        {"other string", QString("gopher://host/"), "inetloc"},
        {"word", QString("x"), "inetloc"},
        {"empty string", QString(""), QString()},
        {"null string", QString(), QString()},
        {"number", QVariant(42), QString()},
        {"bytes", QVariant(QByteArray("http://example.org/")), QString()},
        {"nothing", QVariant(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString got = pathExtensionForInternetLocation(c.url);
        EXPECT_EQ(got, c.expected);
        // QString's == treats null and empty as equal, so the line above would accept "" where
        // null is expected. Comparing isNull() on both sides tells them apart.
        EXPECT_EQ(got.isNull(), c.expected.isNull());
    }
    // Here the URLValue is passed directly, not wrapped in a QVariant, and has to give the same
    // answers as the wrapped rows above.
    EXPECT_EQ(pathExtensionForInternetLocation(URLValue::URLWithString("nntp://h/g")),
              QStringLiteral("newsloc"));
    EXPECT_TRUE(pathExtensionForInternetLocation(URLValue()).isNull());
}

// Pins down all the parts the writer leaves behind: an XML property list in the file's data, a
// type code with a zero creator, and three resources. Other programs read these parts, so a change
// in order, ID or bytes matters even when our own reader still copes.
TEST_F(InternetLocationTest, LocationFormIsWrittenExactly)
{
    const QString file = path("mail.mailloc");
    ASSERT_TRUE(createInternetLocation(QStringLiteral("mailto:a@b.cd"), file));

    // The whole map is compared, so an additional key next to "URL" would fail too.
    EXPECT_EQ(platform::PropertyList::readFile(file),
              QVariant(QVariantMap{{"URL", QStringLiteral("mailto:a@b.cd")}}));
    EXPECT_TRUE(contents(file).startsWith("<?xml"));
    EXPECT_EQ(fileHFSTypeCode(file), fourCharCode("ilma"));
    EXPECT_EQ(fileHFSCreatorCode(file), 0u);

    auto fork = ResourceFork::resourceForkForReadingAtPath(file);
    // An ASSERT, not an EXPECT, because the next line dereferences the pointer. The size check
    // below protects the indexing in the same way.
    ASSERT_NE(fork, nullptr);
    const QList<ResourceFork::Resource> resources = fork->resources();
    ASSERT_EQ(resources.size(), 3);
    EXPECT_EQ(resources[0].type, fourCharCode("TEXT"));
    EXPECT_EQ(resources[0].ID, 256);
    EXPECT_EQ(resources[0].data, QByteArray("mailto:a@b.cd"));
    EXPECT_EQ(resources[1].type, fourCharCode("url "));
    EXPECT_EQ(resources[1].ID, 256);
    EXPECT_EQ(resources[1].data, QByteArray("mailto:a@b.cd"));
    EXPECT_EQ(resources[2].type, fourCharCode("drag"));
    EXPECT_EQ(resources[2].ID, 128);

    // The writer's byte order; the build machines are little-endian.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    // After a 16-byte header come two 16-byte entries, 48 bytes in all. Each entry holds a type
    // code, two zero bytes, a resource ID and eight zero bytes. In little-endian order 'TEXT' is
    // stored as "TXET" and 'url ' as " lru", and the bytes 00 01 are ID 256, matching the two
    // resources checked above. The explicit length is needed because the data contains zero bytes,
    // where a plain C string would end.
    const QByteArray drag("\x01\0\0\0"
                          "\0\0\0\0\0\0\0\0\0\0"
                          "\x02\0"
                          "TXET"
                          "\0\0"
                          "\0\x01"
                          "\0\0\0\0\0\0\0\0"
                          " lru"
                          "\0\0"
                          "\0\x01"
                          "\0\0\0\0\0\0\0\0",
                          48);
    // Compared as hex so that a failure shows readable digits instead of raw control bytes.
    EXPECT_EQ(resources[2].data.toHex(), drag.toHex());
}

TEST_F(InternetLocationTest, TypeCodeByURL)
{
    struct Case {
        const char* name;
        QVariant url;
        quint32 type;
        QString text;
    };
    const Case cases[] = {
        {"mail string", QString("mailto:a@b.cd"), fourCharCode("ilma"), "mailto:a@b.cd"},
        {"gopher URL", QUrl("gopher://host/x"), fourCharCode("ilge"), "gopher://host/x"},
        {"gopher URL value", urlValue("Gopher://Host/x"), fourCharCode("ilge"), "Gopher://Host/x"},
        {"SFTP URL value", urlValue("SFTP://Host/x"), fourCharCode("ilft"), "SFTP://Host/x"},
        {"https URL value", urlValue("HTTPS://h/"), fourCharCode("ilht"), "HTTPS://h/"},
        {"news URL value", urlValue("news:comp.x"), fourCharCode("ilnw"), "news:comp.x"},
        {"mailto URL value", urlValue("MailTo:a@b.cd"), fourCharCode("ilma"), "MailTo:a@b.cd"},
        {"file URL value", urlValue("file:///x"), fourCharCode("ilfi"), "file:///x"},
        {"relative URL value", urlValue("a/b"), fourCharCode("ilge"), "a/b"},
        {"GOPHER string", QString("GOPHER://host"), fourCharCode("ilge"), "GOPHER://host"},
        {"http URL", QUrl("http://example.org/a%20b"), fourCharCode("ilht"),
         "http://example.org/a%20b"},
        {"https string", QString("https://example.org/"), fourCharCode("ilht"),
         "https://example.org/"},
        {"SFTP URL", QUrl("SFTP://host/x"), fourCharCode("ilft"), "sftp://host/x"},
        {"ftp string", QString("ftp://host/x"), fourCharCode("ilft"), "ftp://host/x"},
        {"news URL", QUrl("news:comp.lang"), fourCharCode("ilnw"), "news:comp.lang"},
        {"nntp string", QString("nntp://host/g"), fourCharCode("ilnw"), "nntp://host/g"},
        {"file URL", QUrl("file:///tmp/x"), fourCharCode("ilfi"), "file:///tmp/x"},
        {"path string", QString("/tmp/x"), fourCharCode("ilfi"), "/tmp/x"},
        {"mailto URL", QUrl("mailto:a@b.cd"), fourCharCode("ilma"), "mailto:a@b.cd"},
        {"vnc string", QString("vnc://host"), fourCharCode("ilge"), "vnc://host"},
        {"word", QString("word"), fourCharCode("ilge"), "word"},
        {"non-ASCII string", QString::fromUtf8("http://\xc3\xa9.example/"), fourCharCode("ilht"),
         QString::fromUtf8("http://\xc3\xa9.example/")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counting up gives loc1, loc2 and so on, so each case starts with a new file and can't
        // read resources left by the one before.
        const QString file = path(QStringLiteral("loc%1").arg(++n));
        ASSERT_TRUE(createInternetLocation(c.url, file));
        EXPECT_EQ(fileHFSTypeCode(file), c.type);
        // No extension: the type code alone makes it a location file.
        EXPECT_EQ(resolveInternetLocation(file), c.text);
    }
}

TEST_F(InternetLocationTest, RefusedArguments)
{
    // The calls that should fail on their URL share this path, so one existence check after them
    // shows that none left a file behind.
    const QString file = path("x.webloc");
    EXPECT_FALSE(createInternetLocation(QVariant(), file));
    // A QVariant can turn 42 into the string "42", so refusing it means the stored type is checked
    // instead of relying on conversion.
    EXPECT_FALSE(createInternetLocation(QVariant(42), file));
    EXPECT_FALSE(createInternetLocation(URLValue(), file));
    EXPECT_FALSE(createInternetLocation(QVariant::fromValue(URLValue()), file));
    EXPECT_FALSE(createInternetLocation(QUrl(), file));
    // The location form refuses an empty string, whereas createURL accepts one and writes a bare
    // "URL=" line.
    EXPECT_FALSE(createInternetLocation(QString(""), file));
    EXPECT_FALSE(createInternetLocation(QString(QChar(0xD800)), file)); // no UTF-8 form
    EXPECT_FALSE(createInternetLocation(QStringLiteral("http://x.y/"), QString()));
    EXPECT_FALSE(createInternetLocation(QStringLiteral("http://x.y/"), path("no/folder/x")));
    EXPECT_FALSE(QFileInfo::exists(file));

    EXPECT_FALSE(createURL(QVariant(), file));
    EXPECT_FALSE(createURL(QVariant(3.5), file));
    EXPECT_FALSE(createURL(URLValue(), file));
    // Qt can convert a one-element string list to a QString, which makes this a stricter test of
    // the type check than a longer list would be.
    EXPECT_FALSE(createURL(QVariant(QStringList{"http://x.y/"}), file));
    EXPECT_FALSE(createURL(QStringLiteral("http://x.y/"), QString()));
    EXPECT_FALSE(createURL(QStringLiteral("http://x.y/"), ""));
    EXPECT_FALSE(QFileInfo::exists(file));
}

TEST_F(InternetLocationTest, LocationFormRoundTrip)
{
    const QString file = path("page.webloc");
    ASSERT_TRUE(createInternetLocation(QUrl("https://example.org/a?b=c#d"), file));
    EXPECT_TRUE(isInternetLocationFile(file));
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("https://example.org/a?b=c#d"));
    // Writes over the file from the first step, so the next read also shows that the old URL is
    // gone. "%41" is an escaped "A"; getting it back unchanged shows that the URLValue's text
    // isn't decoded or normalised on the way.
    ASSERT_TRUE(createInternetLocation(URLValue::URLWithString("http://x.y/%41"), file));
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("http://x.y/%41"));
    ASSERT_TRUE(createURL(URLValue::URLWithString("http://x.y/%42"), path("page.url")));
    EXPECT_EQ(resolveInternetLocation(path("page.url")), QStringLiteral("http://x.y/%42"));
}

TEST_F(InternetLocationTest, ReadingPrefersUrlThenTextThenPropertyList)
{
    const QString file = path("x.webloc");
    // Puts the same URL in the property list and in the resources. The steps below change only the
    // resources, so plist.example can later come only from the property list.
    ASSERT_TRUE(createInternetLocation(QStringLiteral("http://plist.example/"), file));
    {
        // The fork object lives in its own block, so it is destroyed before the file is read
        // through resolveInternetLocation.
        ResourceFork fork;
        ASSERT_TRUE(fork.initForWritingAtPath(file));
        ASSERT_TRUE(fork.removeType(fourCharCode("url "), 256));
        ASSERT_TRUE(fork.addData("http://one.example/", fourCharCode("url "), 300));
        // Added second but with the lower ID, 1 against 300. A reader that chose by ID would
        // return two.example.
        ASSERT_TRUE(fork.addData("http://two.example/", fourCharCode("url "), 1));
        // Takes the place of the writer's own 'TEXT' resource with ID 256, as the read after the
        // 'url ' resources are removed shows.
        ASSERT_TRUE(fork.addData("http://text.example/", fourCharCode("TEXT"), 256));
    }
    // The first 'url ' resource by index, whatever its ID.
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("http://one.example/"));
    {
        ResourceFork fork;
        ASSERT_TRUE(fork.initForWritingAtPath(file));
        ASSERT_TRUE(fork.removeType(fourCharCode("url "), 300));
        ASSERT_TRUE(fork.removeType(fourCharCode("url "), 1));
    }
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("http://text.example/"));
    {
        ResourceFork fork;
        ASSERT_TRUE(fork.initForWritingAtPath(file));
        // Undecodable: the property list answers.
        ASSERT_TRUE(fork.addData("\xff\xfe", fourCharCode("TEXT"), 256));
    }
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("http://plist.example/"));
    // Drops the resource store altogether. The property list is in the file's data, not in this
    // attribute, so it still answers.
    ASSERT_EQ(::removexattr(QFile::encodeName(file).constData(), platform::xattr::kResourceData),
              0);
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("http://plist.example/"));
}

TEST_F(InternetLocationTest, PropertyListFiles)
{
    struct Case {
        const char* fixture;
        QString expected;
        bool logs;
    };
    // A property list that parses but has no usable URL gives null quietly. Only one that can't be
    // parsed is logged.
    const Case cases[] = {
        {"Example.webloc", "https://example.org/docs/index.html", false},
        {"NoURLKey.webloc", QString(), false},
        {"NumberURL.webloc", QString(), false},
        {"Damaged.webloc", QString(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString file = copyFixture(QString::fromLatin1(c.fixture), m_dir);
        // Created after the copy, and anew for each case, so it holds just the messages of this
        // one read.
        LogCapture log;
        EXPECT_EQ(resolveInternetLocation(file), c.expected);
        EXPECT_EQ(log.count() > 0, c.logs);
    }
}

TEST_F(InternetLocationTest, DamagedResourcesFallBackToPropertyList)
{
    const QString file = copyFixture(QStringLiteral("Example.webloc"), m_dir);
    // Flags of 0 let setxattr create the attribute or replace it. Four bytes of text are no valid
    // resource store, so the reader has to log that and go on to the property list.
    ASSERT_EQ(::setxattr(QFile::encodeName(file).constData(), platform::xattr::kResourceData,
                         "junk", 4, 0),
              0);
    LogCapture log;
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("https://example.org/docs/index.html"));
    EXPECT_TRUE(log.contains(QStringLiteral("Damaged resources")));
    // Writing over such a file refuses to touch the damaged store.
    EXPECT_FALSE(createInternetLocation(QStringLiteral("http://new.example/"), file));
}

TEST_F(InternetLocationTest, ResourcesTheFileSystemWillNotHoldAreReported)
{
    // The URL is stored twice among the resources; ext4 keeps about 4 KiB
    // of extended attributes per file.
    struct Case {
        const char* name;
        int length;
        bool fits;
    } cases[] = {{"short", 100, true},
                 {"a kilobyte", 1000, true},
                 {"six kilobytes", 6000, false},
                 {"a hundred kilobytes", 100000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix has 20 characters, so the "a kilobyte" URL has 1020 bytes and takes 2040 when
        // stored twice, within about 4 KiB. At 6020 bytes the two copies need 12040 and no longer
        // fit.
        const QString url =
            QStringLiteral("http://long.example/") + QString(c.length, QLatin1Char('x'));
        const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".webloc"));
        LogCapture log;
        const bool created = createInternetLocation(url, file);
        if (c.fits) {
            EXPECT_TRUE(created);
            auto fork = ResourceFork::resourceForkForReadingAtPath(file);
            ASSERT_TRUE(fork);
            EXPECT_EQ(fork->dataForType(fourCharCode("url "), 256), url.toUtf8());
            EXPECT_EQ(log.count(), 0);
            continue;
        }
        // Where the file system holds it all, all of it must be there.
        auto fork = ResourceFork::resourceForkForReadingAtPath(file);
        // Evaluated from what can be read back, not from the return value. The null check comes
        // first because a failed store may leave no fork to open.
        const bool allStored = fork &&
                               fork->dataForType(fourCharCode("url "), 256) == url.toUtf8() &&
                               fork->dataForType(fourCharCode("TEXT"), 256) == url.toUtf8() &&
                               fileHFSTypeCode(file) == fourCharCode("ilht");
        // The result isn't fixed in advance, since some file systems hold larger attributes than
        // ext4. Success must be reported exactly when both copies and the type code are there, so
        // a partly stored file counts as a failure.
        EXPECT_EQ(created, allStored);
        if (!created) {
            EXPECT_TRUE(log.contains(QStringLiteral("Couldn't store the resources of ") + file));
        }
        // Applies after a failed call too: the property list stays in place when the resources
        // can't be stored, so a false result doesn't mean that no file exists.
        EXPECT_EQ(resolveInternetLocation(file), url) << "the property list still holds the URL";
    }
}

TEST_F(InternetLocationTest, TextFormIsWrittenExactly)
{
    struct Case {
        const char* name;
        QVariant url;
        QByteArray expected;
    };
    // The header is compared byte for byte, including the capital C in "ShortCut" and the plain
    // line feeds. A QUrl is written encoded, so a space becomes %20, while a URLValue keeps "%7e"
    // and its capitals and a string's non-ASCII letters go out as raw UTF-8.
    const Case cases[] = {
        {"string", QString("http://example.org/"), "[InternetShortCut]\nURL=http://example.org/\n"},
        {"URL object", QUrl("http://example.org/a b"),
         "[InternetShortCut]\nURL=http://example.org/a%20b\n"},
        {"URL value", urlValue("HTTP://Example.org/%7e"),
         "[InternetShortCut]\nURL=HTTP://Example.org/%7e\n"},
        {"UTF-8", QString::fromUtf8("http://example.org/\xc3\xa9"),
         "[InternetShortCut]\nURL=http://example.org/\xc3\xa9\n"},
        {"empty", QString(""), "[InternetShortCut]\nURL=\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromLatin1(c.name) + QStringLiteral(".url"));
        ASSERT_TRUE(createURL(c.url, file));
        EXPECT_EQ(contents(file), c.expected);
    }
    // Replaced whole.
    const QString file = path("string.url");
    ASSERT_TRUE(createURL(QStringLiteral("x"), file));
    EXPECT_EQ(contents(file), QByteArray("[InternetShortCut]\nURL=x\n"));
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("x"));
}

// The text form has one key per line, so a line break inside the URL would start a second key,
// here IconFile. Both line feed and carriage return are refused, with one log message each, and
// the existing file keeps its contents.
TEST_F(InternetLocationTest, TextFormRefusesLineBreaks)
{
    const QString file = writeFixture("old.url", "[InternetShortCut]\nURL=http://old/\n");
    LogCapture log;
    EXPECT_FALSE(createURL(QStringLiteral("http://x/\nIconFile=\\\\host\\share\\i.ico"), file));
    EXPECT_FALSE(createURL(QStringLiteral("http://x/\rIconFile=y"), file));
    EXPECT_EQ(log.count(), 2);
    EXPECT_EQ(contents(file), QByteArray("[InternetShortCut]\nURL=http://old/\n"));
}

// The reader takes the first line that starts with "URL=" in any letter case, ignores section
// headers and trims the value. A space before the key or before "=" stops the line from matching.
TEST_F(InternetLocationTest, TextFormIsReadLeniently)
{
    struct Case {
        const char* name;
        QByteArray text;
        QString expected;
    };
    // "URL=" with nothing after it gives an empty string, while a file with no such line gives
    // null. Bytes that aren't valid UTF-8 also give null instead of a partly decoded URL.
    const Case cases[] = {
        {"lower case key", "[InternetShortcut]\nurl=x\n", "x"},
        {"spaces around =", "[InternetShortcut]\nURL = x\n", QString()},
        {"first URL= line", "URL=first\nURL=second\n", "first"},
        {"trimmed", "[x]\r\nUrL=  http://a.b/  \t\r\n", "http://a.b/"},
        {"no section needed", "URL=x", "x"},
        {"empty value", "URL=\n", ""},
        {"only other keys", "[InternetShortcut]\nIconIndex=0\n", QString()},
        {"key not at line start", " URL=x\n", QString()},
        {"BOM", "\xef\xbb\xbfURL=x\n", "x"},
        {"empty file", "", QString()},
        {"no UTF-8", "URL=caf\xe9\n", QString()},
        {"NUL bytes", QByteArray("URL=a\0b\n", 8), QString::fromUtf8("a\0b", 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = writeFixture(QString::fromLatin1(c.name) + ".url", c.text);
        const QString got = resolveInternetLocation(file);
        EXPECT_EQ(got, c.expected);
        // Needed for the "empty value" row: == alone would accept a null string there, although
        // the key was found.
        EXPECT_EQ(got.isNull(), c.expected.isNull());
    }
}

TEST_F(InternetLocationTest, TextFormFixtures)
{
    EXPECT_EQ(resolveInternetLocation(copyFixture("Lowercase.url", m_dir)),
              QStringLiteral("https://example.org/path?q=1"));
    EXPECT_TRUE(resolveInternetLocation(copyFixture("Spaced.url", m_dir)).isNull());
    // Starts after the first two fixtures have been read, so the single message counted below
    // belongs to Latin1.url.
    LogCapture log;
    EXPECT_TRUE(resolveInternetLocation(copyFixture("Latin1.url", m_dir)).isNull());
    EXPECT_EQ(log.count(), 1);
}

TEST_F(InternetLocationTest, LinkTypeIsReadAsText)
{
    const QString file = writeFixture("shortcut.bin", "URL=http://link.example/\n");
    // The "URL=" line alone isn't enough. Neither the extension nor a type code marks the file
    // yet, so it isn't recognised or read.
    EXPECT_FALSE(isInternetLocationFile(file));
    EXPECT_TRUE(resolveInternetLocation(file).isNull());
    // Only the type code changes here, not the contents, and 'LINK' selects the text form. The
    // 'ilht' code that createInternetLocation gives the second file selects the location form,
    // though both are named ".bin".
    ASSERT_TRUE(setFileHFSTypeCode(fourCharCode("LINK"), file));
    EXPECT_TRUE(isInternetLocationFile(file));
    EXPECT_EQ(resolveInternetLocation(file), QStringLiteral("http://link.example/"));

    // A location type code without a location extension: the location form.
    const QString other = path("other.bin");
    ASSERT_TRUE(createInternetLocation(QStringLiteral("http://web.example/"), other));
    EXPECT_TRUE(isInternetLocationFile(other));
    EXPECT_EQ(resolveInternetLocation(other), QStringLiteral("http://web.example/"));
}

TEST_F(InternetLocationTest, NotLocationFiles)
{
    // The contents would parse as the text form, so the null result comes from the extension and
    // type check, not from the parser.
    EXPECT_TRUE(resolveInternetLocation(writeFixture("a.txt", "URL=x\n")).isNull());
    EXPECT_TRUE(resolveInternetLocation(path("missing.url")).isNull());
    EXPECT_TRUE(resolveInternetLocation(path("missing.webloc")).isNull());
    EXPECT_TRUE(resolveInternetLocation(QString()).isNull());
    EXPECT_FALSE(isInternetLocationFile(QString()));
    // A folder with a location extension.
    ASSERT_TRUE(QDir().mkpath(path("folder.url")));
    EXPECT_TRUE(resolveInternetLocation(path("folder.url")).isNull());
    ASSERT_TRUE(QDir().mkpath(path("folder.webloc")));
    EXPECT_TRUE(resolveInternetLocation(path("folder.webloc")).isNull());
}

TEST_F(InternetLocationTest, OversizedFilesAreNotRead)
{
    // The first line is a valid entry, so a reader without a size limit would return "x". Null
    // therefore shows that the limit applies before parsing.
    QByteArray big = "URL=x\n";
    // 2 << 20 is 2,097,152, so with the six bytes of the first line the file comes to 2,097,158
    // bytes.
    big.append(QByteArray(2 << 20, 'a'));
    const QString file = writeFixture("big.url", big);
    LogCapture log;
    EXPECT_TRUE(resolveInternetLocation(file).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("too large")));
}

} // namespace
