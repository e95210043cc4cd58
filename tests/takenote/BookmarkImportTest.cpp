// The bookmark import plug-in: the readers over fixture stores, and the
// merge into a real database through the plug-in loaded from its bundle.

#include "tests/takenote/TakeNoteTestSupport.h"

#include "Zaro/scripting/proxies/VarnoApplication.h"
#include "platform/PropertyList.h"
#include "platform/gui/Keys.h"
#include "plugins/BookmarkImport/BookmarkReaders.h"

#include <QtCore/QFile>

#include <sqlite3.h>
#include <unistd.h>

using namespace bookmarks;
using namespace takenotetest;

namespace {

// --- Fixture stores -------------------------------------------------------------------

struct Place {
    // Doubles as the key of the bookmark's URL: writePlaces stores that URL in moz_places under id
    // + 1000, so bookmark 11 points at row 1011.
    qint64 id;
    int type; // 1 bookmark, 2 folder, 3 separator
    // The id of the folder that holds the entry; 0 for the topmost root, an id no row has.
    qint64 parent;
    // Orders the entries within one parent. Gaps are allowed: a later test adds an entry at 9
    // where the highest so far is 3.
    int position;
    // An empty title goes into the table as empty text, not as NULL. The roots' stored titles are
    // not what the reader shows: "menu" comes back as "Bookmarks Menu".
    const char* title;
    // nullptr for folders and separators; writePlaces goes by this pointer, not by type, when it
    // decides whether to write a moz_places row.
    const char* url; // bookmarks only
    const char* guid;
};

// The browser's usual roots, and what the tests put below them.
const std::vector<Place> kStandardPlaces = {
    {1, 2, 0, 0, "", nullptr, "root________"},
    {2, 2, 1, 0, "menu", nullptr, "menu________"},
    {3, 2, 1, 1, "toolbar", nullptr, "toolbar_____"},
    {4, 2, 1, 2, "tags", nullptr, "tags________"},
    {5, 2, 1, 3, "unfiled", nullptr, "unfiled_____"},
    {10, 2, 2, 0, "News", nullptr, "news"},
    {11, 1, 10, 0, "Paper", "https://news.example/paper", "b11"},
    {12, 1, 10, 1, "Paper again", "https://news.example/paper", "b12"},
    {13, 2, 10, 2, "", nullptr, "untitled"},
    {14, 1, 13, 0, "Weather", "https://weather.example/", "b14"},
    {15, 3, 10, 3, "", nullptr, "sep"},
    {16, 1, 3, 0, "Paper on the bar", "https://news.example/paper", "b16"},
    {17, 2, 4, 0, "reading", nullptr, "tag1"},
    {18, 1, 17, 0, "", "https://tagged.example/", "b18"},
};

// Runs every statement in sql, separated by semicolons, and stops at the first that fails. The
// error text is not kept, so callers learn only whether it worked.
bool exec(sqlite3* db, const char* sql)
{
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Builds a new store at path with just two tables, holding the columns the fixtures fill. The
// folder must exist already, as SQLite creates the file but no folders; writeFirefoxProfile makes
// it. The function returns void because gtest's ASSERT macros need that.
void writePlaces(const QString& path, const std::vector<Place>& places)
{
    // Some tests write the same store twice. With the old file left in place, CREATE TABLE would
    // fail on the second call.
    QFile::remove(path);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &db), SQLITE_OK);
    ASSERT_TRUE(exec(db, "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url TEXT);"
                         "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, "
                         "fk INTEGER, parent INTEGER, position INTEGER, title TEXT, guid TEXT);"));
    sqlite3_stmt* place = nullptr;
    sqlite3_stmt* mark = nullptr;
    // The statements can be prepared only now: SQLite resolves table and column names while
    // preparing, so both tables must exist.
    sqlite3_prepare_v2(db, "INSERT INTO moz_places (id, url) VALUES (?, ?)", -1, &place, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                       "VALUES (?, ?, ?, ?, ?, ?, ?)",
                       -1, &mark, nullptr);
    for (const Place& p : places) {
        // Each bookmark gets a moz_places row of its own, even for a URL used before: bookmarks
        // 11, 12 and 16 share one address but point at rows 1011, 1012 and 1016.
        if (p.url) {
            sqlite3_bind_int64(place, 1, p.id + 1000);
            // SQLITE_TRANSIENT has SQLite copy the text at once, so the binding does not depend on
            // how long the caller's string lives.
            sqlite3_bind_text(place, 2, p.url, -1, SQLITE_TRANSIENT);
            sqlite3_step(place);
            // A statement must be reset before it can be bound and run again. Reset keeps the old
            // bindings, which is why the loop binds every parameter anew for each row.
            sqlite3_reset(place);
        }
        sqlite3_bind_int64(mark, 1, p.id);
        sqlite3_bind_int(mark, 2, p.type);
        // Folders and separators need an explicit NULL here. Without it, the fk bound for the
        // previous bookmark would stay in place and give them its URL.
        if (p.url)
            sqlite3_bind_int64(mark, 3, p.id + 1000);
        else
            sqlite3_bind_null(mark, 3);
        sqlite3_bind_int64(mark, 4, p.parent);
        sqlite3_bind_int(mark, 5, p.position);
        sqlite3_bind_text(mark, 6, p.title, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(mark, 7, p.guid, -1, SQLITE_TRANSIENT);
        sqlite3_step(mark);
        sqlite3_reset(mark);
    }
    // Finalizing comes before closing, since sqlite3_close refuses with SQLITE_BUSY and leaves the
    // file open while prepared statements remain. No transaction is open, so each insert was
    // committed by its own step.
    sqlite3_finalize(place);
    sqlite3_finalize(mark);
    sqlite3_close(db);
}

// profiles.ini naming one profile folder (relative) as the default; the
// path of its places.sqlite.
QString writeFirefoxProfile(const QString& profileName = QStringLiteral("abcd.default-release"))
{
    // Makes the profile folder and profiles.ini but not places.sqlite. A caller fills the returned
    // path with writePlaces, or leaves it missing to test that case.
    const QString folder = firefoxFolder();
    QDir().mkpath(folder + QLatin1Char('/') + profileName);
    // The section listed first is a profile without Default=1, whose folder is never made. A
    // reader that simply took the first section would find no store there.
    zarotest::writeFile(folder + QStringLiteral("/profiles.ini"),
                        QStringLiteral("[Profile1]\nName=old\nIsRelative=1\nPath=old.profile\n\n"
                                       "[Profile0]\nName=default-release\nIsRelative=1\nPath=%1\n"
                                       "Default=1\n")
                            .arg(profileName)
                            .toUtf8());
    return folder + QLatin1Char('/') + profileName + QStringLiteral("/places.sqlite");
}

// A Safari bookmark keeps its title inside URIDictionary, while folders and the history entry have
// theirs directly under Title. A null url still leaves a URLString key in the map.
QVariantMap safariLeaf(const QString& title, const QString& url)
{
    return {{QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeLeaf")},
            {QStringLiteral("URLString"), url},
            {QStringLiteral("URIDictionary"), QVariantMap{{QStringLiteral("title"), title}}}};
}
// Serves the Safari and the Camino fixtures alike. It sets no WebBookmarkType, so the reader has
// to know a folder without that key; an empty children list still has to give a folder.
QVariantMap plistFolder(const QString& title, const QVariantList& children)
{
    return {{QStringLiteral("Title"), title}, {QStringLiteral("Children"), children}};
}

// The titles and URLs of a node, one line each, indented by depth.
void describe(const BookmarkNode& node, int depth, QStringList* lines)
{
    // Two spaces a level, so a bookmark three folders below the root starts after six spaces.
    const QString indent(depth * 2, QLatin1Char(' '));
    // Folders print in square brackets, followed by their children in stored order, so a
    // comparison of the lines also checks order and nesting. A null URL and an empty one both
    // print as "<>".
    if (node.isFolder) {
        *lines << indent + QStringLiteral("[%1]").arg(node.title);
        for (const BookmarkNode& child : node.children)
            describe(child, depth + 1, lines);
    } else {
        *lines << indent + node.title + QStringLiteral(" <") + node.url + QLatin1Char('>');
    }
}
// The root is printed too, at depth 0, so an untitled root gives "[]" as the first line and its
// children start with two spaces.
QStringList describe(const BookmarkNode& node)
{
    QStringList lines;
    describe(node, 0, &lines);
    return lines;
}

// --- The readers --------------------------------------------------------------------------

class BookmarkStores : public zarotest::ScratchDirTest {
protected:
    // The stores lie below the home folder, not in the test's own folder, so the base class does
    // not remove them. Left behind, they would be found by the next test in the same process, and
    // the test for missing stores would fail.
    void TearDown() override
    {
        QDir(QDir::home().filePath(QStringLiteral(".mozilla"))).removeRecursively();
        QDir(QDir::home().filePath(QStringLiteral("Library"))).removeRecursively();
        zarotest::ScratchDirTest::TearDown();
    }
};

// The reader keeps what the import later drops: the second bookmark with the same URL in News, the
// untitled folder and the empty Other Bookmarks. Gone are the tags root 4 with all below it (17
// and 18) and separator 15.
TEST_F(BookmarkStores, FirefoxTreeFollowsPositionsAndSkipsTagsAndSeparators)
{
    // The inner call runs first: it makes the profile folder and names the path that writePlaces
    // then fills.
    writePlaces(writeFirefoxProfile(), kStandardPlaces);
    const std::optional<BookmarkNode> root = dictionaryWithFirefoxBookmarks();
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(*root),
              (QStringList{
                  QStringLiteral("[]"),
                  QStringLiteral("  [Bookmarks Menu]"),
                  QStringLiteral("    [News]"),
                  QStringLiteral("      Paper <https://news.example/paper>"),
                  QStringLiteral("      Paper again <https://news.example/paper>"),
                  QStringLiteral("      []"),
                  QStringLiteral("        Weather <https://weather.example/>"),
                  QStringLiteral("  [Bookmarks Toolbar]"),
                  QStringLiteral("    Paper on the bar <https://news.example/paper>"),
                  QStringLiteral("  [Other Bookmarks]"),
              }));
}

// None of the profile folders named in these cases exists, so the answer has to come from the text
// of profiles.ini alone, without a look at the disk.
TEST_F(BookmarkStores, DefaultProfileOfProfilesIni)
{
    struct Case {
        const char* name;
        const char* ini;
        const char* expected; // relative to the Firefox folder; "" for none
    };
    // Two rules are easy to miss. A Default in an Install section wins over a profile marked
    // Default=1, so the second case gives c and not b. A Path without IsRelative counts as
    // relative, as b does in the first case.
    const Case cases[] = {
        {"marked default", "[Profile0]\nPath=a\nIsRelative=1\n[Profile1]\nPath=b\nDefault=1\n",
         "b"},
        {"installation's default first",
         "[Install1234]\nDefault=c\n[Profile0]\nPath=b\nDefault=1\n", "c"},
        {"first profile without a default", "[Profile0]\nPath=a\n[Profile1]\nPath=b\n", "a"},
        {"absolute path", "[Profile0]\nPath=/elsewhere/p\nIsRelative=0\nDefault=1\n",
         "/elsewhere/p"},
        {"no profiles", "[General]\nStartWithLastProfile=1\n", ""},
    };
    const QString folder = firefoxFolder();
    QDir().mkpath(folder);
    for (const Case& c : cases) {
        zarotest::writeFile(folder + QStringLiteral("/profiles.ini"), QByteArray(c.ini));
        // Turns the short form into the full answer: "" becomes a null string, "/elsewhere/p"
        // stays as it is, and "b" becomes the Firefox folder plus "/b".
        const QString expected = !*c.expected ? QString()
                                 : c.expected[0] == '/'
                                     ? QString::fromLatin1(c.expected)
                                     : QDir(folder).filePath(QString::fromLatin1(c.expected));
        EXPECT_EQ(defaultFirefoxProfile(folder), expected) << c.name;
    }
    // Without the file the answer must be null. The loop above cannot tell null from empty, since
    // QString's comparison treats them as equal, so isNull is asked here.
    QFile::remove(folder + QStringLiteral("/profiles.ini"));
    EXPECT_TRUE(defaultFirefoxProfile(folder).isNull());
}

// Each reader must answer an empty optional and say in the log which store it missed. This relies
// on TearDown having cleared the stores of earlier tests from the home folder.
TEST_F(BookmarkStores, MissingStoresAnswerNothingWithALogLine)
{
    struct Case {
        const char* name;
        // The four readers share one signature without arguments, as each finds its store by
        // itself, so a plain function pointer is enough for the table.
        std::optional<BookmarkNode> (*reader)();
        const char* logged;
    };
    const Case cases[] = {
        {"Firefox", &dictionaryWithFirefoxBookmarks, "No Firefox bookmarks"},
        {"Safari", &dictionaryWithSafariBookmarks, "Bookmarks.plist does not exist"},
        {"Camino", &dictionaryWithCaminoBookmarks, "bookmarks.plist does not exist"},
        {"OmniWeb", &dictionaryWithOmniWebBookmarks, "Bookmarks.html does not exist"},
    };
    for (const Case& c : cases) {
        // A new capture for each round, so a line logged by the previous reader cannot satisfy
        // this one's check.
        zarotest::LogCapture log;
        EXPECT_FALSE(c.reader()) << c.name;
        EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged))) << c.name;
    }
    // A profile without its store.
    writeFirefoxProfile();
    // Now profiles.ini names a profile, so the reader gets one step further than in the first case
    // of the table and must report the missing places.sqlite instead.
    zarotest::LogCapture log;
    EXPECT_FALSE(dictionaryWithFirefoxBookmarks());
    EXPECT_TRUE(log.contains(QStringLiteral("places.sqlite does not exist")));
}

// Covers three kinds of damage: bytes that are no store at all, a store cut short, and a
// well-formed file with the wrong content. Each must give an empty optional rather than an empty
// tree.
TEST_F(BookmarkStores, DamagedStoresAnswerNothingWithALogLine)
{
    const QString places = writeFirefoxProfile();
    struct Case {
        const char* name;
        // A QByteArray rather than a C string, because some of the contents hold NUL bytes and
        // need an explicit length.
        QByteArray bytes;
    };
    // The length 19 is 15 characters of text, the NUL, two more bytes and the literal's own
    // terminator. Without it, QByteArray would stop at the first NUL and keep 15 bytes.
    const Case sqliteCases[] = {
        {"not a database", QByteArray("this is no database at all, only some text")},
        {"truncated header", QByteArray("SQLite format 3\0\x10\x00", 19)},
    };
    // Calls the reader with the file's path, past the lookup in profiles.ini, so a failure here
    // can only come from reading the store.
    for (const Case& c : sqliteCases) {
        zarotest::writeFile(places, c.bytes);
        zarotest::LogCapture log;
        EXPECT_FALSE(firefoxBookmarksOfPlaces(places)) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("cannot be read"))) << c.name;
    }
    // A database of another program.
    QFile::remove(places);
    // The damaged file had to go first, or SQLite could not create a table in it. The new file is
    // a sound database that merely lacks the bookmark tables, so opening it works and the query is
    // what fails. No log line is asked for here.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(places).constData(), &db), SQLITE_OK);
    exec(db, "CREATE TABLE other (x INTEGER);");
    sqlite3_close(db);
    EXPECT_FALSE(firefoxBookmarksOfPlaces(places));

    const QString plist = safariBookmarksPath();
    QDir().mkpath(QFileInfo(plist).path());
    // The array is a well-formed property list, so it parses and must be turned down for its type.
    // The last case is the eight characters of the binary header plus three bytes, which makes 11,
    // and then the file ends.
    const Case plistCases[] = {
        {"garbage", QByteArray("\x01\x02garbage")},
        {"an array, not a dictionary",
         platform::PropertyList::write(QVariantList{QStringLiteral("x")})},
        {"truncated binary", QByteArray("bplist00\xd1\x01\x02", 11)},
    };
    for (const Case& c : plistCases) {
        zarotest::writeFile(plist, c.bytes);
        zarotest::LogCapture log;
        EXPECT_FALSE(dictionaryWithSafariBookmarks()) << c.name;
        EXPECT_TRUE(log.contains(QStringLiteral("No bookmarks"))) << c.name;
    }
}

TEST_F(BookmarkStores, UnreadableStoreIsSkipped)
{
    // Permission bits do not stop root, so the store would be read after all and the test would
    // fail for no reason, as can happen in a container.
    if (geteuid() == 0) GTEST_SKIP() << "root reads every file";
    const QString places = writeFirefoxProfile();
    writePlaces(places, kStandardPlaces);
    // An empty set of flags takes away all access, the owner's included. The store itself is
    // whole, so permission is the one thing that can stop the reader.
    QFile::setPermissions(places, QFileDevice::Permissions());
    zarotest::LogCapture log;
    EXPECT_FALSE(dictionaryWithFirefoxBookmarks());
    EXPECT_TRUE(log.contains(QStringLiteral("cannot be read")));
    // Gives the owner access again before TearDown clears the folder.
    QFile::setPermissions(places, QFile::ReadOwner | QFile::WriteOwner);
}

// A second connection plays the browser in the middle of a write. The reader must neither fail on
// the lock nor show rows that were never committed.
TEST_F(BookmarkStores, StoreLockedByTheRunningBrowserReadsItsCommittedState)
{
    const QString places = writeFirefoxProfile();
    writePlaces(places, kStandardPlaces);
    sqlite3* browser = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(places).constData(), &browser), SQLITE_OK);
    // In exclusive mode the connection keeps its file locks until it closes. A cache of one page
    // forces changed pages out to the file before any commit.
    ASSERT_TRUE(exec(browser, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA cache_size=1;"));
    // BEGIN EXCLUSIVE takes the lock at once instead of at the first write, so from here on an
    // ordinary read through another connection would find the database locked.
    ASSERT_TRUE(exec(browser, "BEGIN EXCLUSIVE;"));
    // Enough rows to spill the tiny cache into the file: the journal then
    // holds the pages the copy must roll back.
    for (int i = 0; i < 200; ++i) {
        // Adds folders with ids 100 to 299 below the unfiled root (5). If the reader took them for
        // real, they would appear under Other Bookmarks as "Uncommitted 100" and so on. One arg
        // call replaces every %1 in the text.
        const QByteArray sql = QStringLiteral("INSERT INTO moz_bookmarks (id, type, fk, parent, "
                                              "position, title, guid) VALUES (%1, 2, NULL, 5, %1, "
                                              "'Uncommitted %1', 'u%1');")
                                   .arg(100 + i)
                                   .toUtf8();
        ASSERT_TRUE(exec(browser, sql.constData()));
    }
    // The read has to happen here, while the transaction is open and the file holds uncommitted
    // pages.
    const std::optional<BookmarkNode> root = dictionaryWithFirefoxBookmarks();
    // Rolled back and closed before the first ASSERT, which would leave the function on failure
    // and keep the connection open.
    exec(browser, "ROLLBACK;");
    sqlite3_close(browser);
    ASSERT_TRUE(root);
    const QStringList lines = describe(*root);
    // Both checks are needed: the first shows that committed rows came through, the second that
    // the spilled ones were rolled back.
    EXPECT_TRUE(lines.contains(QStringLiteral("      Paper <https://news.example/paper>")));
    EXPECT_FALSE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Uncommitted")));
    // The browser's own files are untouched by the read.
    EXPECT_FALSE(QFileInfo::exists(places + QStringLiteral("-journal")));
}

TEST_F(BookmarkStores, SafariAndCaminoPropertyLists)
{
    // The outer folder has no title, so the root prints as "[]". The proxy entry has neither
    // children nor a URL and comes back as a bookmark, not as a folder.
    const QVariantMap safari = plistFolder(
        QString(),
        {plistFolder(QStringLiteral("BookmarksBar"),
                     {safariLeaf(QStringLiteral("Docs"), QStringLiteral("https://docs.example/")),
                      plistFolder(QStringLiteral("Deeper"), {})}),
         QVariantMap{{QStringLiteral("WebBookmarkType"), QStringLiteral("WebBookmarkTypeProxy")},
                     {QStringLiteral("Title"), QStringLiteral("History")}},
         safariLeaf(QStringLiteral("Top"), QStringLiteral("https://top.example/"))});
    QDir().mkpath(QFileInfo(safariBookmarksPath()).path());
    // Safari's list is written in binary form and Camino's, further down, in writeFile's default
    // format.
    ASSERT_TRUE(platform::PropertyList::writeFile(safari, safariBookmarksPath(),
                                                  platform::PropertyList::Format::Binary));
    std::optional<BookmarkNode> root = dictionaryWithSafariBookmarks();
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(*root), (QStringList{
                                   QStringLiteral("[]"),
                                   QStringLiteral("  [BookmarksBar]"),
                                   QStringLiteral("    Docs <https://docs.example/>"),
                                   QStringLiteral("    [Deeper]"),
                                   QStringLiteral("  History <>"),
                                   QStringLiteral("  Top <https://top.example/>"),
                               }));
    // describe prints a null URL and an empty one alike, so the lines above cannot show which it
    // is. Index 1 is the history entry, after BookmarksBar.
    EXPECT_TRUE(root->children[1].url.isNull()); // the history entry holds no URL

    // Camino keeps Title and URL side by side in the entry, without Safari's URIDictionary. The
    // root has a title here, and the reader keeps it.
    const QVariantMap camino = plistFolder(
        QStringLiteral("Camino"),
        {plistFolder(
            QStringLiteral("Menu"),
            {QVariantMap{{QStringLiteral("Title"), QStringLiteral("Site")},
                         {QStringLiteral("URL"), QStringLiteral("https://site.example/")}}})});
    QDir().mkpath(QFileInfo(caminoBookmarksPath()).path());
    ASSERT_TRUE(platform::PropertyList::writeFile(camino, caminoBookmarksPath()));
    root = dictionaryWithCaminoBookmarks();
    ASSERT_TRUE(root);
    EXPECT_EQ(describe(*root), (QStringList{QStringLiteral("[Camino]"), QStringLiteral("  [Menu]"),
                                            QStringLiteral("    Site <https://site.example/>")}));
}

// Folders beyond the limit are not thrown away with their content: the bookmark at the very bottom
// must turn up in the deepest folder that was kept.
TEST_F(BookmarkStores, DeeplyNestedFoldersMergeBelowTheDepthLimit)
{
    QVariantMap node =
        plistFolder(QStringLiteral("bottom"),
                    {safariLeaf(QStringLiteral("Deep"), QStringLiteral("https://deep.example/"))});
    // Each round wraps the tree in one more folder, so f99 ends up as the root and "bottom" lies
    // 100 steps below it.
    for (int i = 0; i < 100; ++i)
        node = plistFolder(QStringLiteral("f%1").arg(i), {node});
    QDir().mkpath(QFileInfo(safariBookmarksPath()).path());
    ASSERT_TRUE(platform::PropertyList::writeFile(node, safariBookmarksPath(),
                                                  platform::PropertyList::Format::Binary));
    zarotest::LogCapture log;
    const std::optional<BookmarkNode> root = dictionaryWithSafariBookmarks();
    ASSERT_TRUE(root);
    EXPECT_TRUE(log.contains(QStringLiteral("nested too deeply")));
    int depth = 0;
    const BookmarkNode* at = &*root;
    // Follows the first child down for as long as it is a folder, counting the steps. With no
    // limit applied, depth would reach 100.
    while (at->isFolder && !at->children.isEmpty() && at->children.first().isFolder) {
        at = &at->children.first();
        ++depth;
    }
    EXPECT_LE(depth, kMaxFolderDepth);
    // Exactly one child, the bookmark itself: the folders merged away must leave no empty entries
    // behind.
    ASSERT_EQ(at->children.size(), 1);
    EXPECT_EQ(at->children.first().url, QStringLiteral("https://deep.example/"));
}

// --- Bookmark pages -------------------------------------------------------------------------

TEST(HtmlBookmarks, FoldersAndLinksOfABookmarksPage)
{
    // No fixture class is needed, as the parser works on a string and touches no files.
    struct Case {
        const char* name;
        const char* html;
        QStringList expected;
    };
    // Real pages leave out end tags, so the parser cannot rely on them: a new link ends the one
    // before ("one", then "two"), and the end of the text closes whatever is open. Entities are
    // decoded in titles and in addresses, so &amp;y=2 becomes &y=2. Script text is neither a title
    // nor a source of links, even when it contains an A tag.
    const Case cases[] = {
        {"the usual page",
         "<!DOCTYPE NETSCAPE-Bookmark-file-1><TITLE>Bookmarks</TITLE><H1>Bookmarks</H1>\n"
         "<DL><p>\n<DT><H3 FOLDED>Work</H3>\n<DL><p>\n"
         "<DT><A HREF=\"https://a.example/\" ADD_DATE=\"1\">A &amp; B</A>\n</DL><p>\n"
         "<DT><A HREF='https://c.example/?x=1&amp;y=2'>C</A>\n</DL>",
         {"[]", "  [Work]", "    A & B <https://a.example/>", "  C <https://c.example/?x=1&y=2>"}},
        {"lower case, unclosed DT and P",
         "<dl><dt><h3>x</h3><dl><dt><a href=\"u1\">one<dt><a href=\"u2\">two</a></dl></dl>",
         {"[]", "  [x]", "    one <u1>", "    two <u2>"}},
        {"a link without href has no URL",
         "<DL><DT><A NAME=\"x\">anchor</A></DL>",
         {"[]", "  anchor <>"}},
        {"markup inside a title",
         "<DL><DT><A HREF=\"u\"><B>bold</B> title</A></DL>",
         {"[]", "  bold title <u>"}},
        {"script is no title",
         "<DL><DT><A HREF=\"u\">t<script>alert('x')</script></A><script>document.write('<A "
         "HREF=evil>')</script></DL>",
         {"[]", "  t <u>"}},
        {"stray end tags",
         "</DL></DL><DL><DT><A HREF=\"u\">t</A></DL></DL></H3></A>",
         {"[]", "  t <u>"}},
        {"unclosed everything",
         "<DL><DT><H3>open<DL><DT><A HREF=\"u\">never closed",
         {"[]", "  [open]", "    never closed <u>"}},
        {"folder with an empty title",
         "<DL><DT><H3></H3><DL><DT><A HREF=\"u\">t</A></DL></DL>",
         {"[]", "  []", "    t <u>"}},
        {"no lists at all", "just text <A HREF=\"u\">t</A>", {"[]", "  t <u>"}},
        {"empty", "", {"[]"}},
    };
    for (const Case& c : cases) {
        QStringList expected;
        for (const QString& line : c.expected)
            expected << line;
        EXPECT_EQ(describe(htmlBookmarksOfString(QString::fromUtf8(c.html))), expected) << c.name;
    }
}

// With 20000 open lists, a parser or a tree that went one level deeper for each could exhaust the
// stack. The link inside must survive and the link after the lists must not be lost.
TEST(HtmlBookmarks, ThousandsOfNestedListsStayWithinTheDepthLimit)
{
    QString html;
    for (int i = 0; i < 20000; ++i)
        html += QStringLiteral("<DT><H3>f</H3><DL>");
    html += QStringLiteral("<DT><A HREF=\"https://deep.example/\">deep</A>");
    // As many end tags as there were lists, including those merged at the limit, so the parser has
    // to come all the way back up before it meets the last link.
    for (int i = 0; i < 20000; ++i)
        html += QStringLiteral("</DL>");
    html += QStringLiteral("<DT><A HREF=\"https://after.example/\">after</A>");
    const BookmarkNode root = htmlBookmarksOfString(html);
    int depth = 0;
    const BookmarkNode* at = &root;
    // Counts from the root, which is itself no list of the page; the check below therefore allows
    // one step more than kMaxFolderDepth.
    while (!at->children.isEmpty() && at->children.first().isFolder) {
        at = &at->children.first();
        ++depth;
    }
    EXPECT_LE(depth, kMaxFolderDepth + 1);
    ASSERT_FALSE(at->children.isEmpty());
    EXPECT_EQ(at->children.first().url, QStringLiteral("https://deep.example/"));
    // The link after all the lists is back at the top.
    ASSERT_FALSE(root.children.isEmpty());
    EXPECT_EQ(root.children.last().url, QStringLiteral("https://after.example/"));
}

// --- The plug-in on a database ------------------------------------------------------------------

class BookmarkImport : public scripttest::ScriptingTest {
protected:
    // The base class comes first, as its set-up has to be done before the plug-in is used. A
    // failed ASSERT in SetUp makes gtest skip the test's body, so the tests use importer without
    // checking it.
    void SetUp() override
    {
        scripttest::ScriptingTest::SetUp();
        plugin = pluginNamed(builtHost().importMultipleDataPlugins(), "ImportBookmarksPlugin");
        ASSERT_TRUE(plugin);
        importer = qobject_cast<ZaroImportMultipleDataPlugin*>(plugin);
        ASSERT_TRUE(importer);
    }
    // Clears the browsers' stores from the home folder, as in BookmarkStores, so that no later
    // test imports them; the base class finishes last.
    void TearDown() override
    {
        QDir(QDir::home().filePath(QStringLiteral(".mozilla"))).removeRecursively();
        QDir(QDir::home().filePath(QStringLiteral("Library"))).removeRecursively();
        scripttest::ScriptingTest::TearDown();
    }

    // The group's children as "title <url>" / "[title]" lines, recursively.
    QStringList tree(KRecord* group, int depth = 0)
    {
        // Unlike describe, this leaves out the group itself: its children are at depth 0, without
        // indent.
        QStringList lines;
        const QString indent(depth * 2, QLatin1Char(' '));
        for (kernel::Node* node : group->tableChildren()) {
            // The cast is not checked at run time; it relies on all children of a group in these
            // tests being KRecords.
            auto* child = static_cast<KRecord*>(node);
            if (child->isGroup()) {
                lines << indent + QStringLiteral("[%1]").arg(child->title());
                lines << tree(child, depth + 1);
            } else {
                lines << indent + child->title() + QStringLiteral(" <") + child->stringURL() +
                             QLatin1Char('>');
            }
        }
        return lines;
    }
    KRecord* childNamed(KRecord* group, const QString& title)
    {
        // Titles need not be unique, so the first match is taken; nullptr when there is none,
        // which callers assert on.
        const QList<KRecord*> found = group->childrenWhoseTitleIsEqualToString(title);
        return found.isEmpty() ? nullptr : found.first();
    }

    // The same object as importer, kept as a QObject for calls by method name and for casts to
    // other interfaces. The fixture does not delete either pointer.
    QObject* plugin = nullptr;
    ZaroImportMultipleDataPlugin* importer = nullptr;
};

TEST_F(BookmarkImport, DescriptionsAndIndexesOutsideTheTable)
{
    // The position in this list is the index importData takes: 0 Camino, 1 Firefox, 2 OmniWeb, 3
    // Safari. The tests below use these numbers, so a new entry in the middle would shift them.
    EXPECT_EQ(
        importer->dataDescriptions(),
        (QStringList{QStringLiteral("Bookmarks/Camino"), QStringLiteral("Bookmarks/Firefox"),
                     QStringLiteral("Bookmarks/OmniWeb"), QStringLiteral("Bookmarks/Safari")}));
    EXPECT_TRUE(qobject_cast<ZaroExtensionPlugin*>(plugin));
    // 4 is the first index past the end. An index outside the table answers nullptr in silence,
    // unlike a valid index whose store is missing, which beeps.
    for (qint32 index : {4, -1, 100, std::numeric_limits<qint32>::min()}) {
        const quint64 beeps = platform::beepCount();
        EXPECT_EQ(importer->importData(index), nullptr) << index;
        EXPECT_EQ(platform::beepCount(), beeps) << index;
    }
}

TEST_F(BookmarkImport, FirefoxFoldersBecomeGroupsUnderTheBrowsersGroup)
{
    writePlaces(writeFirefoxProfile(), kStandardPlaces);
    // The URL exists elsewhere in the database: still created in its folder.
    VarnoApplication app;
    // Puts a link with Weather's URL outside the Firefox group. A duplicate check over the whole
    // database would then leave Weather out of the import.
    ASSERT_TRUE(app.createLinkCmdName(QStringLiteral("Elsewhere"),
                                      QStringLiteral("https://weather.example/"), QVariant()));
    // The counter only serves for comparison: the test notes it before the import and looks for a
    // difference afterwards.
    const quint64 beeps = platform::beepCount();
    ZRRecordPtr answered = importer->importData(1);
    ASSERT_TRUE(answered);
    EXPECT_EQ(platform::beepCount(), beeps);
    KRecord* firefox = answered->krecord();
    ASSERT_TRUE(firefox);
    EXPECT_EQ(firefox->title(), QStringLiteral("Firefox"));
    EXPECT_EQ(kbase->sharedGroupWithTableNamed(QStringLiteral("Firefox")), firefox);
    // Compared with the reader's tree, "Paper again" is gone, because News already holds that URL,
    // yet "Paper on the bar" stays, as it is in another folder. The untitled folder makes no
    // group, so Weather moves up into News. An empty folder still becomes a group.
    const QStringList expected{
        QStringLiteral("[Bookmarks Menu]"),
        QStringLiteral("  [News]"),
        QStringLiteral("    Paper <https://news.example/paper>"),
        QStringLiteral("    Weather <https://weather.example/>"),
        QStringLiteral("[Bookmarks Toolbar]"),
        QStringLiteral("  Paper on the bar <https://news.example/paper>"),
        QStringLiteral("[Other Bookmarks]"),
    };
    EXPECT_EQ(tree(firefox), expected);
    // Each lock taken on the database during the import must have been released again.
    EXPECT_EQ(kbase->lockDepth(), 0);

    // Again, with one new bookmark: only that one is added.
    std::vector<Place> more = kStandardPlaces;
    // Position 9 puts it last in News (folder 10), after the separator at 3.
    more.push_back({20, 1, 10, 9, "New one", "https://new.example/", "b20"});
    writePlaces(writeFirefoxProfile(), more);
    ZRRecordPtr again = importer->importData(1);
    ASSERT_TRUE(again);
    // The second import must find the group made by the first, not make another one with the same
    // name.
    EXPECT_EQ(again->krecord(), firefox);
    QStringList grown = expected;
    // Index 4 is right after Weather (index 3) and before "[Bookmarks Toolbar]", so the new record
    // is expected at the end of News.
    grown.insert(4, QStringLiteral("    New one <https://new.example/>"));
    EXPECT_EQ(tree(firefox), grown);
}

// A URL counts as known only within its folder. Weather is still in News from the first import,
// and that must not keep it from being added to Other Bookmarks. The test looks only at the new
// folder.
TEST_F(BookmarkImport, BookmarkMovedToAnotherFolderIsAddedThere)
{
    writePlaces(writeFirefoxProfile(), kStandardPlaces);
    ZRRecordPtr first = importer->importData(1);
    ASSERT_TRUE(first);
    std::vector<Place> moved = kStandardPlaces;
    for (Place& p : moved)
        if (p.id == 14) p.parent = 5; // Weather now in Other Bookmarks
    writePlaces(writeFirefoxProfile(), moved);
    ASSERT_TRUE(importer->importData(1));
    // The group exists since the first import, which made it empty, so the second one has to fill
    // it and not create it.
    KRecord* other = childNamed(first->krecord(), QStringLiteral("Other Bookmarks"));
    ASSERT_TRUE(other);
    EXPECT_EQ(tree(other), QStringList{QStringLiteral("Weather <https://weather.example/>")});
}

TEST_F(BookmarkImport, SafariTwiceCreatesNothingTheSecondTime)
{
    // Two of the entries must not become records: "Docs twice" repeats a URL within its folder,
    // and "No URL" has nothing to link to.
    const QVariantMap safari = plistFolder(
        QString(),
        {plistFolder(
             QStringLiteral("BookmarksBar"),
             {safariLeaf(QStringLiteral("Docs"), QStringLiteral("https://docs.example/")),
              safariLeaf(QStringLiteral("Docs twice"), QStringLiteral("https://docs.example/")),
              safariLeaf(QStringLiteral("No URL"), QString())}),
         safariLeaf(QStringLiteral("Top"), QStringLiteral("https://top.example/"))});
    QDir().mkpath(QFileInfo(safariBookmarksPath()).path());
    ASSERT_TRUE(platform::PropertyList::writeFile(safari, safariBookmarksPath()));
    ZRRecordPtr group = importer->importData(3);
    ASSERT_TRUE(group);
    const QStringList expected{QStringLiteral("[BookmarksBar]"),
                               QStringLiteral("  Docs <https://docs.example/>"),
                               QStringLiteral("Top <https://top.example/>")};
    EXPECT_EQ(tree(group->krecord()), expected);
    // Taken over the whole database, so the second import is also caught if it creates something
    // outside the Safari group.
    const QStringList everything = tree(kbase->rootGroup());
    ASSERT_TRUE(importer->importData(3));
    EXPECT_EQ(tree(kbase->rootGroup()), everything);
    EXPECT_EQ(tree(group->krecord()), expected);
}

TEST_F(BookmarkImport, TitledRootAndOmniWebPageGoBelowTheirGroups)
{
    // A root with a title becomes a group of its own inside the browser's group, here "[All]"
    // below Camino. The children of an untitled root, as in the Safari test, go straight into the
    // browser's group.
    const QVariantMap camino = plistFolder(
        QStringLiteral("All"),
        {QVariantMap{{QStringLiteral("Title"), QStringLiteral("Site")},
                     {QStringLiteral("URL"), QStringLiteral("https://site.example/")}}});
    QDir().mkpath(QFileInfo(caminoBookmarksPath()).path());
    ASSERT_TRUE(platform::PropertyList::writeFile(camino, caminoBookmarksPath()));
    ZRRecordPtr group = importer->importData(0);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->krecord()->title(), QStringLiteral("Camino"));
    EXPECT_EQ(
        tree(group->krecord()),
        (QStringList{QStringLiteral("[All]"), QStringLiteral("  Site <https://site.example/>")}));

    QDir().mkpath(QFileInfo(omniWebBookmarksPath()).path());
    // The second folder has an empty title, so it makes no group and its link "Flat" lands beside
    // Favourites instead of below it.
    zarotest::writeFile(
        omniWebBookmarksPath(),
        "<DL><DT><H3>Favourites</H3><DL><DT><A HREF=\"https://fav.example/\">Fav</A>"
        "</DL><DT><H3></H3><DL><DT><A HREF=\"https://flat.example/\">Flat</A></DL></DL>");
    ZRRecordPtr omni = importer->importData(2);
    ASSERT_TRUE(omni);
    EXPECT_EQ(tree(omni->krecord()), (QStringList{QStringLiteral("[Favourites]"),
                                                  QStringLiteral("  Fav <https://fav.example/>"),
                                                  QStringLiteral("Flat <https://flat.example/>")}));
}

TEST_F(BookmarkImport, NothingReadableBeepsAndCreatesNothing)
{
    const QStringList everything = tree(kbase->rootGroup());
    // All four indexes are valid but no store exists. Each call must beep once and answer nullptr.
    for (qint32 index : {0, 1, 2, 3}) {
        const quint64 beeps = platform::beepCount();
        EXPECT_EQ(importer->importData(index), nullptr) << index;
        EXPECT_EQ(platform::beepCount(), beeps + 1) << index;
    }
    EXPECT_EQ(tree(kbase->rootGroup()), everything);
    // The browser's group may be created only once there is something to put in it; a failed
    // import must not leave an empty one.
    EXPECT_EQ(kbase->sharedGroupWithTableNamed(QStringLiteral("Firefox")), nullptr);
}

TEST_F(BookmarkImport, NoDatabaseBeeps)
{
    // The store is whole, so the missing database is the only reason for the import to fail.
    writePlaces(writeFirefoxProfile(), kStandardPlaces);
    KBase2::removeKBase(kbase);
    const quint64 beeps = platform::beepCount();
    EXPECT_EQ(importer->importData(1), nullptr);
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    // Registered again so that TearDown finds the database in place. The checks above are EXPECTs,
    // which do not leave the function, so this line is reached even when they fail.
    KBase2::addKBase(kbase);
}

} // namespace

namespace {

class BookmarkImportInGroup : public BookmarkImport {
protected:
    // Calls the method by name through Qt's meta-object system, as a script would. The call fails
    // if the plug-in has no invokable method with this name and these argument types, and the
    // answer then stays invalid.
    QVariant importInto(const QString& identifier, const QVariant& group)
    {
        QVariant answer;
        EXPECT_TRUE(QMetaObject::invokeMethod(plugin, "importBookmarksForIdentifierInGroup",
                                              Q_RETURN_ARG(QVariant, answer),
                                              Q_ARG(QString, identifier), Q_ARG(QVariant, group)));
        return answer;
    }
    // The type is checked first, because value() gives a default-made ZRRecordPtr for any other
    // type and krecord() would then be called through it.
    static KRecord* recordOf(const QVariant& value)
    {
        return zrscript::isRecordProxy(value) ? value.value<ZRRecordPtr>()->krecord() : nullptr;
    }
};

TEST_F(BookmarkImportInGroup, AGivenGroupReceivesTheBookmarks)
{
    writePlaces(writeFirefoxProfile(), kStandardPlaces);
    KRecord* mine = group(QStringLiteral("Mine"));
    // The group given takes the place of the browser's group: the folders go straight into it, and
    // it is also the answer.
    const QVariant answer = importInto(QStringLiteral("Firefox"), proxy(mine));
    EXPECT_EQ(recordOf(answer), mine);
    // value(0) gives an empty string for an empty list, so a failed import shows up as a failed
    // comparison and not as an access past the end.
    EXPECT_EQ(tree(mine).value(0), QStringLiteral("[Bookmarks Menu]"));
    // No browser group was made.
    EXPECT_EQ(kbase->sharedGroupWithTableNamed(QStringLiteral("Firefox")), nullptr);
}

TEST_F(BookmarkImportInGroup, UnknownBrowsersAndUnreadableStoresLeaveTheGroupAlone)
{
    // With a Firefox store present, "firefox" and "" would import something if identifiers were
    // matched loosely. For Safari the name is known but the store is missing.
    writePlaces(writeFirefoxProfile(), kStandardPlaces);
    KRecord* mine = group(QStringLiteral("Mine"));
    struct Case {
        const char* name;
        const char* identifier;
    };
    const Case cases[] = {
        {"unknown", "Netscape"},
        {"another case", "firefox"},
        {"empty", ""},
        {"a browser without a store", "Safari"},
    };
    for (const Case& c : cases) {
        const quint64 beeps = platform::beepCount();
        const QVariant answer = importInto(QString::fromLatin1(c.identifier), proxy(mine));
        // The group comes back even though nothing was imported, so the answer alone does not tell
        // a caller whether the import worked.
        EXPECT_EQ(recordOf(answer), mine) << c.name;
        EXPECT_TRUE(tree(mine).isEmpty()) << c.name;
        EXPECT_EQ(platform::beepCount(), beeps) << c.name; // only importData beeps
    }
    // With neither a known browser nor a group there is nothing to hand back, so the answer is an
    // invalid QVariant.
    EXPECT_FALSE(importInto(QStringLiteral("Netscape"), QVariant()).isValid());
}

} // namespace
