// The record's file and URL: stored short forms and their expansion, the
// existing file and the files-folder guard, URL objects, file types and the
// inside/outside tests.

#include "tests/record/RecordTreeSupport.h"

#include "Classes/files/ExtendedAttributes.h"
#include "Classes/files/FileAttributes.h"
#include "frameworks/foundation/OpenMeta.h"
#include "platform/Dates.h"
#include "platform/ExtendedAttributeNames.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"
#include "platform/Workspace.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QTextDocument>

#include <sys/stat.h>
#include <unistd.h>

using namespace recordtest;

namespace {

// Common base of the file tests. It does not create the files folder: tests on path texts need
// none, and tests that touch files make what they use. Most records come from stored, which plants
// a path as it would be kept in the database.
class RecordFiles : public RecordTreeTest {
protected:
    KRecord* stored(const QString& storedPath, unsigned type = PlainTextType)
    {
        KRecord* r = doc(nullptr, type);
        // Written past setPath on purpose, so that a test can start from a stored text that
        // setPath might shorten or change.
        A::path(*r) = storedPath;
        return r;
    }
    // Reads the base at the time of the call, so a test that replaces base.files gets the new
    // folder from here on.
    QString files() const { return base.files; }
};

struct Expansion {
    const char* stored;
    const char* expanded; // "<F>" stands for the files folder, "<H>" for home
};

// GoogleTest finds this function through the type of its argument, so it has to stay in the
// namespace of the struct. Without it a failing case would be shown as raw bytes. The other
// PrintTo functions below serve the same end.
void PrintTo(const Expansion& c, std::ostream* os)
{
    *os << c.stored;
}

// The home folder differs between machines and the files folder between tests, so the tables hold
// marks that are filled in when a test runs.
QString filled(const char* pattern, const QString& files)
{
    QString s = QString::fromUtf8(pattern);
    s.replace(QLatin1String("<F>"), files);
    s.replace(QLatin1String("<H>"), QDir::homePath());
    return s;
}

class PathExpansion : public RecordFiles, public ::testing::WithParamInterface<Expansion> {};

TEST_P(PathExpansion, StoredFormsExpand)
{
    // A made-up folder that need not exist: expansion works on the text of the path and does not
    // ask the disk.
    base.files = QStringLiteral("/D/Files.noindex");
    KRecord* r = stored(QString::fromUtf8(GetParam().stored));
    EXPECT_EQ(r->path(), filled(GetParam().expanded, files()));
    // The stored text comes back untouched, even where expansion resolves its steps upwards.
    EXPECT_EQ(r->normalizedPath(), QString::fromUtf8(GetParam().stored));
}

// Steps upwards are taken after the files folder is put in front. In the longest row the four
// steps leave 0, pdf, Files.noindex and D one after the other, which ends at the top and gives
// /etc/x. A bare ./ names nothing inside the folder and is left as it is.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathExpansion,
    ::testing::Values(Expansion{"./ab/x.pdf", "<F>/ab/x.pdf"}, Expansion{"./", "./"},
                      Expansion{"./a", "<F>/a"},
                      Expansion{"~/Documents/a.txt", "<H>/Documents/a.txt"}, Expansion{"~", "<H>"},
                      Expansion{"/abs/x.txt", "/abs/x.txt"},
                      // ".." steps are resolved before the path is used.
                      Expansion{"./a/../b.pdf", "<F>/b.pdf"}, Expansion{"./../x", "/D/x"},
                      Expansion{"./pdf/0/../../../../etc/x", "/etc/x"}, Expansion{"", ""}),
    zarotest::NumberedParamName());

TEST_F(RecordFiles, NoStoredPathAndNoFilesFolder)
{
    KRecord* none = doc();
    EXPECT_EQ(none->path(), QStringLiteral(""));
    // Checked on its own, as the comparison above accepts a null string too. A record without a
    // path has an empty path text, but a null existing path.
    EXPECT_FALSE(none->path().isNull());
    EXPECT_TRUE(none->existingPath().isNull());
    EXPECT_FALSE(none->pathExists());

    // A "./" path without a files folder is no path relative to the
    // program's working folder.
    base.files = QString();
    KRecord* inside = stored(QStringLiteral("./pdf/0/a.pdf"));
    EXPECT_EQ(inside->path(), QStringLiteral(""));
    // With no folder to compare with, a path meant to be inside counts as leaving it.
    EXPECT_TRUE(inside->pathLeavesFilesFolder());
    // Outside paths do not need a files folder.
    EXPECT_EQ(stored(QStringLiteral("/x/a.pdf"))->path(), QStringLiteral("/x/a.pdf"));
}

struct ShortForm {
    const char* path;
    const char* stored;
};

void PrintTo(const ShortForm& c, std::ostream* os)
{
    *os << c.path;
}

class PathShortForm : public RecordFiles, public ::testing::WithParamInterface<ShortForm> {};

// Checks the way in and the way back: a full path is shortened, by the static function and by the
// record alike, and the short form is then expanded again.
TEST_P(PathShortForm, PathsAreStoredShort)
{
    base.files = QStringLiteral("/D/Files.noindex");
    const QString path = filled(GetParam().path, files());
    const QString expected = filled(GetParam().stored, files());
    EXPECT_EQ(KRecord::storedFormOfPath(path, files()), expected);
    KRecord* r = doc();
    EXPECT_EQ(r->storedFormOfPath(path), expected);
    // Stored and read back, the path names the same file.
    A::path(*r) = expected;
    // The input may contain doubled slashes or dot steps, which shortening removes, so the way
    // back leads to the cleaned path and not to the exact input.
    EXPECT_EQ(r->path(), QDir::cleanPath(path));
}

// The path is cleaned before it is compared with the files folder, which is why a route through
// the folder and out again ends up as /D/x.pdf. The comparison respects whole names and case: a
// folder whose name merely begins alike, or differs in one capital, is outside and keeps its full
// path.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathShortForm,
    ::testing::Values(ShortForm{"<F>/pdf/3/Report.pdf", "./pdf/3/Report.pdf"},
                      ShortForm{"<F>//pdf/./3/Report.pdf", "./pdf/3/Report.pdf"},
                      ShortForm{"<F>/a", "./a"},
                      // The folder itself and its look-alikes are outside.
                      ShortForm{"<F>", "/D/Files.noindex"},
                      ShortForm{"<F>x/a.pdf", "/D/Files.noindexx/a.pdf"},
                      // Another folder on a case-sensitive file system.
                      ShortForm{"/D/files.noindex/a.pdf", "/D/files.noindex/a.pdf"},
                      // A path that only passes through the folder is outside.
                      ShortForm{"<F>/../x.pdf", "/D/x.pdf"},
                      ShortForm{"<H>/Documents/a.txt", "~/Documents/a.txt"},
                      ShortForm{"/tmp/a.txt", "/tmp/a.txt"}),
    zarotest::NumberedParamName());

TEST_F(RecordFiles, ShortFormKeepsTheFileNameUnits)
{
    // A name in decomposed form is a different name on Linux: it is kept.
    const QString decomposed = QStringLiteral("/x/Cafe\u0301.txt");
    EXPECT_EQ(KRecord::storedFormOfPath(decomposed, files()), decomposed);
    const QString inside = files() + QStringLiteral("/txt/0/Cafe\u0301.txt");
    EXPECT_EQ(KRecord::storedFormOfPath(inside, files()), QStringLiteral("./txt/0/Cafe\u0301.txt"));
    // Null stays null and does not become an empty text.
    EXPECT_TRUE(KRecord::storedFormOfPath(QString(), files()).isNull());
}

TEST_F(RecordFiles, SetPathStoresTheShortFormAndDropsTheKind)
{
    KRecord* r = doc();
    // Planted so that the test can see it go: the kind can depend on the file's extension, so a
    // new path must drop a remembered kind.
    A::kind(*r) = QStringLiteral("Text");
    EXPECT_TRUE(r->setPath(QStringLiteral("./txt/0/a.txt")));
    EXPECT_EQ(r->normalizedPath(), QStringLiteral("./txt/0/a.txt"));
    EXPECT_TRUE(A::kind(*r).isNull());
    EXPECT_TRUE(r->isModified());
    A::kind(*r) = QStringLiteral("Text");
    // The same path again is no change. The call answers false and leaves the kind just planted in
    // place, so nothing is worked out anew.
    EXPECT_FALSE(r->setPath(QStringLiteral("./txt/0/a.txt")));
    EXPECT_EQ(A::kind(*r), QStringLiteral("Text"));
    EXPECT_TRUE(r->setPath(QString()));
    EXPECT_FALSE(r->hasPath());
    // The record has no path any more, so clearing it a second time changes nothing.
    EXPECT_FALSE(r->setPath(QString()));
}

TEST_F(RecordFiles, ExistingPath)
{
    ASSERT_TRUE(QDir().mkpath(files() + "/txt/0"));
    zarotest::writeFile(files() + "/txt/0/a.txt", "a");
    EXPECT_EQ(stored(QStringLiteral("./txt/0/a.txt"))->existingPath(), files() + "/txt/0/a.txt");
    EXPECT_TRUE(stored(QStringLiteral("./txt/0/a.txt"))->pathExists());
    EXPECT_TRUE(stored(QStringLiteral("./txt/0/b.txt"))->existingPath().isNull());

    // A link is a file where its target is one; a dangling link is none.
    const QString link = path(QStringLiteral("link.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(files() + "/txt/0/a.txt").constData(),
                        QFile::encodeName(link).constData()),
              0);
    // The answer is the path of the link itself and not that of the file it leads to.
    EXPECT_EQ(stored(link)->existingPath(), link);
    const QString dangling = path(QStringLiteral("dangling.txt"));
    // The target is made up and must not exist, so the link is there but leads to nothing.
    ASSERT_EQ(::symlink("/nonexistent/zaro", QFile::encodeName(dangling).constData()), 0);
    EXPECT_TRUE(stored(dangling)->existingPath().isNull());
    EXPECT_FALSE(stored(dangling)->pathExists());
}

struct Guard {
    const char* stored;
    bool leaves;
};

void PrintTo(const Guard& c, std::ostream* os)
{
    *os << c.stored;
}

class FilesFolderGuard : public RecordFiles, public ::testing::WithParamInterface<Guard> {};

// Builds a small landscape on disk for every row: a file inside the folder, one beside it, a
// separate folder reached through a link, and two links to files. The row then picks one of them
// by its stored path.
TEST_P(FilesFolderGuard, PathsThatLeaveTheFilesFolderAreNotForChanges)
{
    // Every stored path names an existing file, so only the guard decides.
    ASSERT_TRUE(QDir().mkpath(files() + "/pdf/0"));
    zarotest::writeFile(files() + "/pdf/0/a.pdf", "%PDF");
    // Lies next to the files folder, so that one step upwards from it reaches a file that exists.
    zarotest::writeFile(path(QStringLiteral("Test.zrBase2/Outside.pdf")), "%PDF");
    zarotest::writeFile(path(QStringLiteral("Elsewhere/b.pdf")), "%PDF");
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("Elsewhere"))).constData(),
                        QFile::encodeName(files() + "/linked").constData()),
              0);
    zarotest::writeFile(path(QStringLiteral("Elsewhere/sub/c.pdf")), "%PDF");
    // Files that are links: to a file outside, and to one inside.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("Elsewhere/b.pdf"))).constData(),
                        QFile::encodeName(files() + "/pdf/0/out.pdf").constData()),
              0);
    // A relative target is resolved from the folder the link is in, so this link stays within
    // pdf/0.
    ASSERT_EQ(::symlink("a.pdf", QFile::encodeName(files() + "/pdf/0/in.pdf").constData()), 0);

    KRecord* r = stored(QString::fromUtf8(GetParam().stored));
    // Needed for the checks to mean something: a null answer for changes could otherwise come from
    // a missing file.
    ASSERT_FALSE(r->existingPath().isNull());
    // Set up before the calls, so that a message written by either of them is caught.
    zarotest::LogCapture log;
    EXPECT_EQ(r->pathLeavesFilesFolder(), GetParam().leaves);
    // Reading a file that lies outside remains possible, as existingPath above shows; what is
    // refused is the path handed out for changes. A refusal leaves a line in the log, and an
    // accepted path must leave none.
    EXPECT_EQ(r->existingPathForChange().isNull(), GetParam().leaves);
    EXPECT_EQ(log.contains(QStringLiteral("leads out of the files folder")), GetParam().leaves);
}

// What counts is where a path ends, not how it is written: a step upwards that comes back into the
// folder is fine, while a path without any such step is refused when a link takes it elsewhere.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFolderGuard,
    ::testing::Values(Guard{"./pdf/0/a.pdf", false}, Guard{"./pdf/../pdf/0/a.pdf", false},
                      Guard{"./../Outside.pdf", true}, Guard{"./pdf/0/../../../Outside.pdf", true},
                      // A linked folder inside leads elsewhere.
                      Guard{"./linked/b.pdf", true}, Guard{"./linked/sub/c.pdf", true},
                      Guard{"./pdf/0/out.pdf", true}, Guard{"./pdf/0/in.pdf", false}),
    zarotest::NumberedParamName());

TEST_F(RecordFiles, OutsidePathsAreTheUsersOwnFiles)
{
    // An indexed file outside the database may be changed as the user asks.
    const QString file = zarotest::writeFile(path(QStringLiteral("Mine/a.txt")), "a");
    KRecord* r = stored(file);
    // The guard applies to paths stored relative to the files folder. An absolute path makes no
    // claim to be inside, so there is nothing it could leave.
    EXPECT_FALSE(r->pathLeavesFilesFolder());
    EXPECT_EQ(r->existingPathForChange(), file);
}

struct Component {
    const char* stored;
    const char* last;
    const char* asked;
    bool equal;
};

void PrintTo(const Component& c, std::ostream* os)
{
    *os << c.stored << " " << (c.asked ? c.asked : "(null)");
}

class LastComponent : public RecordFiles, public ::testing::WithParamInterface<Component> {};

// Both calls work on the stored text; no file is created, and the expanded path is not needed for
// the last name.
TEST_P(LastComponent, OfTheStoredString)
{
    const Component& c = GetParam();
    // Null and empty are separate rows, as a record may hold either; both have an empty last name.
    KRecord* r = stored(c.stored ? QString::fromUtf8(c.stored) : QString());
    EXPECT_EQ(r->lastPathComponent(), QString::fromUtf8(c.last));
    EXPECT_EQ(r->lastPathComponentIsEqualToString(c.asked ? QString::fromUtf8(c.asked) : QString()),
              c.equal);
}

// Equality covers the whole last name and its case, so ba.pdf does not match a.pdf although the
// stored text ends with it. A missing name equals nothing, not even an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, LastComponent,
                         ::testing::Values(Component{"./pdf/0/a.pdf", "a.pdf", "a.pdf", true},
                                           Component{"./pdf/0/a.pdf", "a.pdf", "A.pdf", false},
                                           // The end of the string, not of the last name.
                                           Component{"./pdf/0/ba.pdf", "ba.pdf", "a.pdf", false},
                                           Component{"~/x/Notes", "Notes", "Notes", true},
                                           Component{"./pdf/0/a.pdf", "a.pdf", nullptr, false},
                                           Component{nullptr, "", "a.pdf", false},
                                           Component{"", "", "", false}),
                         zarotest::NumberedParamName());

struct TypeCase {
    unsigned type;
    const char* stored;
    const char* extension;
    const char* fileType;
};

void PrintTo(const TypeCase& c, std::ostream* os)
{
    *os << c.type << " " << c.stored;
}

class FileTypes : public RecordFiles, public ::testing::WithParamInterface<TypeCase> {};

// The extension comes from the stored path and the file type from the record's type first: groups,
// smart groups and feeds are folders whatever extension their path has.
TEST_P(FileTypes, ExtensionAndFileType)
{
    const TypeCase& c = GetParam();
    KRecord* r = stored(QString::fromUtf8(c.stored), c.type);
    EXPECT_EQ(r->pathExtension(), QString::fromUtf8(c.extension));
    EXPECT_EQ(r->fileType(), QString::fromUtf8(c.fileType));
}

// The quotes around fldr belong to the answer. Of several extensions the last one counts, and one
// that contains a space is not taken for an extension at all.
INSTANTIATE_TEST_SUITE_P(Cases, FileTypes,
                         ::testing::Values(TypeCase{GroupType, "", "", "'fldr'"},
                                           TypeCase{SmartGroupType, "", "", "'fldr'"},
                                           TypeCase{FeedType, "", "", "'fldr'"},
                                           TypeCase{GroupType, "~/Folder.pdf", "pdf", "'fldr'"},
                                           TypeCase{PDFType, "./pdf/3/a.pdf", "pdf", "pdf"},
                                           TypeCase{PlainTextType, "./txt/0/x.tar.gz", "gz", "gz"},
                                           TypeCase{PlainTextType, "./txt/0/notes", "", ""},
                                           TypeCase{PlainTextType, "./txt/0/a.b c", "", ""},
                                           TypeCase{PlainTextType, "", "", ""}),
                         zarotest::NumberedParamName());

struct Placement {
    unsigned type;
    bool indexed;
    const char* stored;
    bool external, externalGroup, externalContent, internal, internalContent;
};

void PrintTo(const Placement& c, std::ostream* os)
{
    *os << c.type << (c.indexed ? " indexed " : " ") << c.stored;
}

class InsideOutside : public RecordFiles, public ::testing::WithParamInterface<Placement> {};

// Five questions on one record, since the answers are not simple opposites: a record can be
// neither external nor internal.
TEST_P(InsideOutside, ByIndexedStateAndPath)
{
    const Placement& c = GetParam();
    KRecord* r = stored(QString::fromUtf8(c.stored), c.type);
    // Compared with the flag and not just asserted, because setIndexed(false) on a new record
    // answers false.
    ASSERT_EQ(r->setIndexed(c.indexed), c.indexed);
    EXPECT_EQ(r->external(), c.external);
    EXPECT_EQ(r->externalGroup(), c.externalGroup);
    EXPECT_EQ(r->externalContent(), c.externalContent);
    EXPECT_EQ(r->internal(), c.internal);
    EXPECT_EQ(r->internalContent(), c.internalContent);
}

// An indexed record without a path is neither outside nor inside. A group may be external or
// internal but has no content in either case, and an indexed smart group is external without
// counting as an external group.
INSTANTIATE_TEST_SUITE_P(
    Cases, InsideOutside,
    ::testing::Values(Placement{PDFType, true, "~/a.pdf", true, false, true, false, false},
                      Placement{PDFType, true, "", false, false, false, false, false},
                      Placement{PDFType, false, "./pdf/0/a.pdf", false, false, false, true, true},
                      Placement{GroupType, true, "~/Folder", true, true, false, false, false},
                      Placement{SmartGroupType, true, "~/Folder", true, false, false, false, false},
                      Placement{GroupType, false, "", false, false, false, true, false}),
    zarotest::NumberedParamName());

TEST_F(RecordFiles, AddPathTo)
{
    KRecord* r = stored(QStringLiteral("./pdf/0/a.pdf"));
    QStringList list;
    QSet<QString> set;
    // The list and the set receive the expanded path. The file itself is not created, so adding
    // does not depend on its existence.
    EXPECT_TRUE(r->addPathTo(&list));
    EXPECT_TRUE(r->addPathTo(&set));
    EXPECT_EQ(list, QStringList{files() + "/pdf/0/a.pdf"});
    EXPECT_EQ(set, QSet<QString>{files() + "/pdf/0/a.pdf"});
    // The cast chooses between the overloads; a plain nullptr would fit the list and the set
    // equally well and would not compile.
    EXPECT_FALSE(r->addPathTo(static_cast<QStringList*>(nullptr)));
    EXPECT_FALSE(doc()->addPathTo(&list));
    // Neither the null list nor the record without a path has added an entry.
    EXPECT_EQ(list.size(), 1);
}

struct URLCase {
    const char* stored;
    const char* url; // null: no URL
};

void PrintTo(const URLCase& c, std::ostream* os)
{
    *os << c.stored;
}

class RecordURL : public RecordFiles, public ::testing::WithParamInterface<URLCase> {};

// A plain path becomes a file URL and other texts are read as URLs. The raw text is planted
// directly, so no setter has a chance to tidy it.
TEST_P(RecordURL, FromTheStoredString)
{
    KRecord* r = doc();
    A::url(*r) = GetParam().stored ? QString::fromUtf8(GetParam().stored) : QString();
    const varno::URLValue url = r->URL();
    // Where no URL can be made, WebKitURL must be null as well and not some default address.
    if (!GetParam().url) {
        EXPECT_TRUE(url.isNull()) << url.absoluteString().toStdString();
        EXPECT_TRUE(r->WebKitURL().isNull());
        return;
    }
    EXPECT_EQ(url.absoluteString(), QString::fromUtf8(GetParam().url));
}

// Texts that are empty, null or made of white space give no URL. A space inside is escaped as %20,
// and a query is kept as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, RecordURL,
    ::testing::Values(URLCase{"/Users/x/a.txt", "file:///Users/x/a.txt"},
                      URLCase{"/Users/x/a b.txt", "file:///Users/x/a%20b.txt"},
                      URLCase{"  ", nullptr}, URLCase{"\t\n", nullptr}, URLCase{"", nullptr},
                      URLCase{nullptr, nullptr},
                      URLCase{"http://example.com/a?b=1", "http://example.com/a?b=1"},
                      // Not a URL as it stands: escaped once more.
                      URLCase{"http://example.com/a b", "http://example.com/a%20b"},
                      URLCase{"mailto:a@example.com", "mailto:a@example.com"}),
    zarotest::NumberedParamName());

TEST_F(RecordFiles, URLFormsAndSetters)
{
    KRecord* r = doc();
    EXPECT_EQ(r->stringURL(), QStringLiteral(""));
    EXPECT_FALSE(r->stringURL().isNull());
    EXPECT_TRUE(r->baseURL().isNull());
    // There is no URL yet, so setting null changes nothing and answers false.
    EXPECT_FALSE(r->setStringURL(QString()));

    EXPECT_TRUE(r->setStringURL(QStringLiteral("feed://example.com/rss")));
    EXPECT_TRUE(r->spotlightFlushNeeded());
    EXPECT_FALSE(r->setStringURL(QStringLiteral("feed://example.com/rss")));
    // The web view is given the feed address with the scheme http, while the base URL and the
    // stored text keep the original scheme.
    EXPECT_EQ(r->WebKitURL().absoluteString(), QStringLiteral("http://example.com/rss"));
    EXPECT_EQ(r->baseURL().absoluteString(), QStringLiteral("feed://example.com/rss"));

    // A file URL is stored as its path; others as their formatted text.
    EXPECT_TRUE(r->setURL(varno::URLValue::fileURLWithPath(QStringLiteral("/a/b c.txt"))));
    // The stored path holds a real space and not its escaped form.
    EXPECT_EQ(r->stringURL(), QStringLiteral("/a/b c.txt"));
    EXPECT_TRUE(r->setURL(varno::URLValue::URLWithString(QStringLiteral("http://example.com/"))));
    EXPECT_EQ(r->stringURL(), QStringLiteral("http://example.com/"));
    // A null URL clears the stored one, which the last part of the test relies on: the base URL
    // turns to the file when no URL is left.
    EXPECT_TRUE(r->setURL(varno::URLValue()));
    EXPECT_FALSE(r->hasURL());

    // Without a URL the base is the file.
    A::path(*r) = QStringLiteral("./txt/0/a.txt");
    EXPECT_EQ(r->baseURL(), varno::URLValue::fileURLWithPath(files() + "/txt/0/a.txt"));
    // The base URL is made from the path even though no such file exists, but existingFileURL
    // stays null until the file is written below.
    EXPECT_TRUE(r->existingFileURL().isNull());
    ASSERT_TRUE(QDir().mkpath(files() + "/txt/0"));
    zarotest::writeFile(files() + "/txt/0/a.txt", "a");
    EXPECT_EQ(r->existingFileURL(), varno::URLValue::fileURLWithPath(files() + "/txt/0/a.txt"));
}

// ---------------------------------------------------------------- contents and opening

class FakeWorkspace : public platform::Workspace {
public:
    // Each request is kept as one line of text, so a test can compare both what was asked and how
    // often.
    QStringList calls;
    // The result given to each request; setting it to false plays a desktop that refuses to open
    // something.
    bool answer = true;
    bool openURL(const QUrl& url) override
    {
        // Fully encoded, because the default form of QUrl::toString would turn %20 back into a
        // space and hide whether the URL was escaped.
        calls << QStringLiteral("url ") + url.toString(QUrl::FullyEncoded);
        return answer;
    }
    bool openFile(const QString& path) override
    {
        calls << QStringLiteral("open ") + path;
        return answer;
    }
    bool selectFile(const QString& path, const QString& folder) override
    {
        calls << QStringLiteral("select ") + path + QStringLiteral(" in ") + folder;
        return answer;
    }
};

// Services that hand out rich text from a string and note which questions reach them, so a test
// can tell that a form was produced from here and not from a file.
class RichServices : public FakeServices {
public:
    QString text;
    // Mutable because the overridden functions are const and still have to note the call.
    mutable QStringList asked;
    std::unique_ptr<QTextDocument> copyOfRichText(const KRecord&,
                                                  QVariantMap* attributes) const override
    {
        asked << QStringLiteral("rich");
        // A null text plays a record without rich text; an empty but non-null one would still give
        // a document.
        if (text.isNull()) return nullptr;
        if (attributes) attributes->insert(QStringLiteral("Title"), QStringLiteral("T"));
        auto document = std::make_unique<QTextDocument>();
        document->setPlainText(text);
        return document;
    }
    QString valuesSeparatedBy(const KRecord&, const QString& separator,
                              bool humanReadable) const override
    {
        asked << QStringLiteral("values [%1] %2").arg(separator).arg(humanReadable);
        return QStringLiteral("a\tb");
    }
};

class RecordFileUse : public RecordFiles {
protected:
    void SetUp() override
    {
        RecordFiles::SetUp();
        // Installed after the base is ready; from here on launch requests end up in the fake's
        // list and open nothing on the desktop.
        platform::Workspace::setShared(&workspace);
    }
    void TearDown() override
    {
        // The fake is a member of this fixture and goes away with it, so the shared pointer is
        // cleared before that.
        platform::Workspace::setShared(nullptr);
        RecordFiles::TearDown();
    }
    // A record whose file lies in the files folder with these bytes.
    KRecord* withFile(const QString& relative, const QByteArray& bytes,
                      unsigned type = PlainTextType)
    {
        // The file is written first and the record made for it afterwards, with the same relative
        // path behind the mark for the files folder.
        zarotest::writeFile(files() + QLatin1Char('/') + relative, bytes);
        return stored(QStringLiteral("./") + relative, type);
    }
    FakeWorkspace workspace;
};

struct Launch {
    // Also becomes part of the test's name, through ParamName, so it has to be unique in the table
    // and free of spaces.
    const char* name;
    int operation;
    bool url, path, file;
    bool workspaceAnswer;
    bool supported;
    bool answer;
    const char* call; // null: the workspace is not asked
};

void PrintTo(const Launch& c, std::ostream* os)
{
    *os << c.name;
}

class Launching : public RecordFileUse, public ::testing::WithParamInterface<Launch> {};

TEST_P(Launching, OpensTheURLOrTheFile)
{
    const Launch& c = GetParam();
    KRecord* r = doc();
    // Which of URL, path and file exist is set separately, because support depends on the first
    // two and success on the file as well.
    if (c.url) A::url(*r) = QStringLiteral("http://example.com/a b");
    if (c.path) A::path(*r) = QStringLiteral("./txt/0/a.txt");
    if (c.file) zarotest::writeFile(files() + "/txt/0/a.txt", "a");
    workspace.answer = c.workspaceAnswer;
    // Support is decided without looking at the disk: a path to a missing file still counts as
    // supported, and performing the operation then answers false.
    EXPECT_EQ(r->supportsLaunchOperation(c.operation), c.supported);
    EXPECT_EQ(r->performLaunchOperation(c.operation), c.answer);
    QString call = c.call ? QString::fromUtf8(c.call) : QString();
    call.replace(QLatin1String("<F>"), files());
    // One request or none: a missing file must fail before the workspace is asked.
    EXPECT_EQ(workspace.calls, call.isNull() ? QStringList() : QStringList{call});
}

// Operation 0 opens the URL, 1 opens the file, and 2 shows it in its folder, as does the higher
// number 7. A URL does not help operation 1, and a file does not help operation 0. When the
// workspace refuses, its answer is passed on.
INSTANTIATE_TEST_SUITE_P(
    Cases, Launching,
    ::testing::Values(
        Launch{"URL", 0, true, false, false, true, true, true, "url http://example.com/a%20b"},
        Launch{"URLRefused", 0, true, false, false, false, true, false,
               "url http://example.com/a%20b"},
        Launch{"NoURL", 0, false, true, true, true, false, false, nullptr},
        Launch{"File", 1, false, true, true, true, true, true, "open <F>/txt/0/a.txt"},
        Launch{"MissingFile", 1, false, true, false, true, true, false, nullptr},
        Launch{"NoPath", 1, true, false, false, true, false, false, nullptr},
        Launch{"Reveal", 2, false, true, true, true, true, true,
               "select <F>/txt/0/a.txt in <F>/txt/0"},
        Launch{"RevealOther", 7, false, true, true, true, true, true,
               "select <F>/txt/0/a.txt in <F>/txt/0"},
        Launch{"RevealMissing", 2, false, true, false, true, true, false, nullptr}),
    zarotest::ParamName());

TEST_F(RecordFileUse, FileData)
{
    EXPECT_EQ(withFile(QStringLiteral("txt/0/a.txt"), "hello")->fileData(), QByteArray("hello"));
    // An empty file and a missing one give the same null result, so fileData cannot be used to
    // tell them apart.
    EXPECT_TRUE(withFile(QStringLiteral("txt/0/empty.txt"), "")->fileData().isNull());
    EXPECT_TRUE(stored(QStringLiteral("./txt/0/none.txt"))->fileData().isNull());
    EXPECT_TRUE(doc()->fileData().isNull());
}

TEST_F(RecordFileUse, WebArchiveOnlyForWebArchives)
{
    platform::WebResource main;
    main.setData("<html>x</html>");
    main.setUrl(QStringLiteral("http://example.com/"));
    main.setMimeType(QStringLiteral("text/html"));
    const QByteArray data = platform::WebArchive(main).data();
    // Guards the rest of the test: without archive bytes the null results below would prove
    // nothing.
    ASSERT_FALSE(data.isEmpty());
    KRecord* archive = withFile(QStringLiteral("webarchive/0/a.webarchive"), data, WebArchiveType);
    EXPECT_EQ(archive->webArchive().baseUrl(), QStringLiteral("http://example.com/"));
    // The same bytes under another type: the record's type is asked first, and a file that would
    // parse is not enough.
    KRecord* other = withFile(QStringLiteral("webarchive/0/b.webarchive"), data, HTMLType);
    EXPECT_TRUE(other->webArchive().isNull());
    // A damaged file is no archive.
    zarotest::LogCapture log;
    EXPECT_TRUE(withFile(QStringLiteral("webarchive/0/c.webarchive"), "junk", WebArchiveType)
                    ->webArchive()
                    .isNull());
}

TEST_F(RecordFileUse, RichFormsComeFromTheRichText)
{
    RichServices services;
    // Declared after the services, so it is destroyed before them and no record can ask fakes that
    // are gone.
    ServicesScope scope(&services);
    KRecord* r = doc(nullptr, RTFType);
    // No text is planted yet, so each rich form must be null instead of an empty document in its
    // format.
    EXPECT_TRUE(r->RTFData().isNull());
    EXPECT_TRUE(r->RTFDData().isNull());
    EXPECT_FALSE(r->richText());

    services.text = QStringLiteral("Hello");
    const QByteArray rtf = r->RTFData();
    // The start of the data shows that it is RTF, and the search for the word shows that the
    // planted text went into it.
    EXPECT_TRUE(rtf.startsWith("{\\rtf1")) << rtf.left(20).toStdString();
    EXPECT_TRUE(rtf.contains("Hello"));
    EXPECT_TRUE(platform::Rtfd::isFlatData(r->RTFDData()));
    ASSERT_TRUE(r->richText());
    EXPECT_EQ(r->richText()->toPlainText(), QStringLiteral("Hello"));
    EXPECT_EQ(r->textStorage()->toPlainText(), QStringLiteral("Hello"));

    // The calls above have left their own notes in the list, and the check below is about a single
    // question.
    services.asked.clear();
    EXPECT_EQ(r->tabSeparatedValues(), QStringLiteral("a\tb"));
    // The 0 at the end is the flag for human-readable values: this export asks for raw ones,
    // unlike the plain text of a sheet, which asks for readable ones.
    EXPECT_EQ(services.asked, QStringList{QStringLiteral("values [\t] 0")});
}

// ---------------------------------------------------------------- export

class RecordExport : public RecordFileUse {
protected:
    // Two names with the same number are one file on disk, which is how a hard link is told from a
    // copy. The answer is 0 if the file cannot be examined; callers assert that the export worked
    // before they compare.
    static quint64 inode(const QString& path)
    {
        struct stat st;
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
    }
    QString out(const QString& name) const { return path(QStringLiteral("Export/") + name); }
    void SetUp() override
    {
        RecordFileUse::SetUp();
        // Made here so that an export fails or succeeds for its own reasons and not for want of a
        // folder.
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("Export"))));
    }
};

TEST_F(RecordExport, CopyOrLink)
{
    KRecord* r = withFile(QStringLiteral("pdf/0/a.pdf"), "%PDF-1.4", PDFType);
    A::encoding(*r) = 4;
    // A value the test does not expect back, so the check after the export proves that the
    // record's encoding was written here.
    quint32 encoding = 99;
    KRecord::ExportOptions copy;
    copy.usedEncoding = &encoding;
    ASSERT_TRUE(r->exportToPath(out("copy.pdf"), copy));
    EXPECT_EQ(encoding, 4u);
    // A copy has to be a file of its own, as later changes to the export must not reach the file
    // in the database.
    EXPECT_NE(inode(out("copy.pdf")), inode(r->path()));
    QFile copied(out("copy.pdf"));
    ASSERT_TRUE(copied.open(QIODevice::ReadOnly));
    EXPECT_EQ(copied.readAll(), QByteArray("%PDF-1.4"));

    KRecord::ExportOptions link;
    // Rebuilding links instead of copying, so both names lead to the same file and no second set
    // of bytes is written.
    link.rebuilding = true;
    ASSERT_TRUE(r->exportToPath(out("link.pdf"), link));
    EXPECT_EQ(inode(out("link.pdf")), inode(r->path()));
}

TEST_F(RecordExport, FailuresLeaveNothingAndChangeNothing)
{
    KRecord* missing = stored(QStringLiteral("./pdf/0/gone.pdf"), PDFType);
    quint32 encoding = 99;
    KRecord::ExportOptions options;
    options.usedEncoding = &encoding;
    EXPECT_FALSE(missing->exportToPath(out("gone.pdf"), options));
    // A failed export resets the value to 0, so a caller does not go on with an encoding left from
    // before.
    EXPECT_EQ(encoding, 0u);
    EXPECT_FALSE(QFileInfo::exists(out("gone.pdf")));

    // A file already there is the user's: never replaced.
    KRecord* r = withFile(QStringLiteral("pdf/0/a.pdf"), "new", PDFType);
    zarotest::writeFile(out("taken.pdf"), "old");
    // Tried as a copy here and as a link below, because each way has to refuse a name that is
    // taken. The bytes read afterwards show that neither touched the file.
    EXPECT_FALSE(r->exportToPath(out("taken.pdf")));
    options.rebuilding = true;
    EXPECT_FALSE(r->exportToPath(out("taken.pdf"), options));
    QFile taken(out("taken.pdf"));
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), QByteArray("old"));

    // A null and an empty destination are both refused.
    EXPECT_FALSE(r->exportToPath(QString()));
    EXPECT_FALSE(r->exportToPath(QStringLiteral("")));
}

TEST_F(RecordExport, ADummyRecordGivesAnEmptyFileWhenRebuilding)
{
    KRecord* dummy = doc(nullptr, PlainTextType);
    // Makes sure that this new record is one without content; the difference between the two
    // exports below is about such records.
    ASSERT_TRUE(dummy->isDummyContent());
    // In an ordinary export a record without content is a failure and leaves no file behind. When
    // rebuilding, an empty file takes its place.
    EXPECT_FALSE(dummy->exportToPath(out("dummy.txt")));
    EXPECT_FALSE(QFileInfo::exists(out("dummy.txt")));
    KRecord::ExportOptions rebuild;
    rebuild.rebuilding = true;
    ASSERT_TRUE(dummy->exportToPath(out("dummy.txt"), rebuild));
    EXPECT_EQ(QFileInfo(out("dummy.txt")).size(), 0);
    // Not over a file that is there.
    zarotest::writeFile(out("kept.txt"), "kept");
    EXPECT_FALSE(dummy->exportToPath(out("kept.txt"), rebuild));
    // Still the 4 bytes of the old content: being allowed to write an empty file does not include
    // emptying one that exists.
    EXPECT_EQ(QFileInfo(out("kept.txt")).size(), 4);
}

TEST_F(RecordExport, DatesTagsAndComment)
{
    // Comment and tags are kept in extended attributes. Where the file system takes none, the
    // checks would fail for reasons that have nothing to do with the record.
    if (!KRecord::systemSupportsFinderData())
        GTEST_SKIP() << "the file system here takes no user extended attributes";
    KRecord* tag = titled(group(QStringLiteral("Group"), root), QStringLiteral("Red"));
    KRecord* r = withFile(QStringLiteral("txt/0/a.txt"), "a");
    ASSERT_TRUE(addChild(tag, r));
    ASSERT_TRUE(r->setComment(QStringLiteral("Seen in Zürich")));
    // Set after the tag and the comment, so that neither step can move them before the export. The
    // half second in the second date shows whether fractions survive.
    const double created = 300000000.0, changed = 400000000.5;
    r->setCreation(created);
    r->setModification(changed);

    ASSERT_TRUE(r->exportToPath(out("a.txt")));
    // The modification date has to match in full, while the creation date below is compared in
    // whole seconds.
    EXPECT_EQ(varno::fileModificationDate(out("a.txt")),
              platform::dateFromReferenceSeconds(changed));
    EXPECT_EQ(varno::fileCreationDate(out("a.txt")).toSecsSinceEpoch(),
              platform::dateFromReferenceSeconds(created).toSecsSinceEpoch());
    EXPECT_EQ(varno::finderComment(out("a.txt")), QStringLiteral("Seen in Zürich"));
    QByteArray comment;
    // Reads the raw attribute as well, past the function that interprets it. Just the beginning is
    // compared, as other bytes may follow the text.
    ASSERT_EQ(varno::readExtendedAttribute(out("a.txt"), platform::xattr::kComment, true, &comment),
              0);
    EXPECT_TRUE(comment.startsWith(QStringLiteral("Seen in Zürich").toUtf8()));
    EXPECT_EQ(OpenMeta::userTags(out("a.txt")), QStringList{QStringLiteral("Red")});

    // Without metadata only the dates.
    KRecord::ExportOptions plain;
    // Comment and tags are left out with this option; the dates are not part of it and are set all
    // the same.
    plain.metaData = false;
    ASSERT_TRUE(r->exportToPath(out("b.txt"), plain));
    EXPECT_EQ(varno::fileModificationDate(out("b.txt")),
              platform::dateFromReferenceSeconds(changed));
    EXPECT_EQ(varno::finderComment(out("b.txt")), QStringLiteral(""));
    EXPECT_TRUE(OpenMeta::userTags(out("b.txt")).isEmpty());
}

TEST_F(RecordExport, CommentOfTheOwnFileOnlyForOutsideRecords)
{
    KRecord* inside = withFile(QStringLiteral("txt/0/a.txt"), "a");
    inside->setComment(QStringLiteral("c"));
    // A file in the files folder belongs to the database, so neither form of setCommentAtPath
    // writes to it. This part needs no extended attributes and therefore runs before the check
    // that may end the test.
    EXPECT_FALSE(inside->supportsFinderData());
    EXPECT_FALSE(inside->setCommentAtPath());
    EXPECT_FALSE(inside->setCommentAtPath(QString(), false));
    if (!KRecord::systemSupportsFinderData()) return;
    const QString file = zarotest::writeFile(path(QStringLiteral("Mine/b.txt")), "b");
    KRecord* outside = stored(file);
    outside->setIndexed(true);
    outside->setComment(QStringLiteral("mine"));
    EXPECT_TRUE(outside->supportsFinderData());
    // With false the comment is on the file as soon as the call returns, as the next line reads it
    // back from there.
    EXPECT_TRUE(outside->setCommentAtPath(file, false));
    EXPECT_EQ(varno::finderComment(file), QStringLiteral("mine"));
    // The record's own file gets it later, through the comment queue.
    outside->setComment(QStringLiteral("later"));
    EXPECT_TRUE(outside->setCommentAtPath());
    EXPECT_EQ(varno::fileComments().value(file), QVariant(QStringLiteral("later")));
    // The queue is not part of the fixture, so the entry is removed by hand; otherwise it would
    // still be waiting when other tests run.
    varno::fileComments().remove(file);
}

// ---------------------------------------------------------------- file names

struct Proposal {
    const char* name;
    unsigned type;
    const char* title;
    const char* stored;
    const char* url;
    const char* mime;
    bool indexed;
    // The three names may differ for one record: an indexed file is exported under the name it has
    // on disk, and a new script is saved as source but exported as scpt.
    const char* saving;
    const char* exporting;
    const char* renaming;
};

void PrintTo(const Proposal& c, std::ostream* os)
{
    *os << c.name;
}

class FileNames : public RecordFiles, public ::testing::WithParamInterface<Proposal> {};

// The candidates are tried in turn: the title, then the name of the stored file, then the
// identifier. Each row fills in some of them and leaves the rest null.
TEST_P(FileNames, ProposedForSavingExportingAndRenaming)
{
    const Proposal& c = GetParam();
    KRecord* r = stored(c.stored ? QString::fromUtf8(c.stored) : QString(), c.type);
    A::title(*r) = c.title ? QString::fromUtf8(c.title) : QString();
    // A fixed identifier, since it is the last resort for a name and the table has to spell out
    // the result.
    A::uuid(*r) = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000E");
    if (c.url) A::url(*r) = QString::fromUtf8(c.url);
    if (c.mime) A::mimeType(*r) = QString::fromUtf8(c.mime);
    r->setIndexed(c.indexed);
    EXPECT_EQ(r->proposedFilenameForSaving(), QString::fromUtf8(c.saving));
    EXPECT_EQ(r->proposedFilenameForExporting(), QString::fromUtf8(c.exporting));
    EXPECT_EQ(r->proposedFilenameForRenaming(), QString::fromUtf8(c.renaming));
}

// In the DotDotGroup row both title and path name a folder step and not a file, so the identifier
// is used, without an extension because it is a group. Slashes in a title become hyphens, and the
// leading dot steps vanish, so a title cannot lead into another folder.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileNames,
    ::testing::Values(Proposal{"TitledText", PlainTextType, "Notes", nullptr, nullptr, nullptr,
                               false, "Notes.txt", "Notes.txt", "Notes.txt"},
                      // The extension the title has is not doubled.
                      Proposal{"TitleWithExtension", PlainTextType, "Notes.txt", nullptr, nullptr,
                               nullptr, false, "Notes.txt", "Notes.txt", "Notes.txt"},
                      Proposal{"TitleWithOtherCase", PlainTextType, "Notes.TXT", nullptr, nullptr,
                               nullptr, false, "Notes.txt", "Notes.txt", "Notes.TXT"},
                      // A text file keeps an extension that suits text.
                      Proposal{"OwnTextExtension", PlainTextType, "Read me", "./md/0/readme.md",
                               nullptr, nullptr, false, "Read me.md", "Read me.md", "Read me.md"},
                      Proposal{"IndexedKeepsItsName", PDFType, "Other", "~/Docs/original.pdf",
                               nullptr, nullptr, true, "Other.pdf", "original.pdf", "Other.pdf"},
                      Proposal{"NoTitleNoPath", PlainTextType, nullptr, nullptr, nullptr, nullptr,
                               false, "0A1B2C3D-0000-4000-8000-00000000000E.txt",
                               "0A1B2C3D-0000-4000-8000-00000000000E.txt",
                               "0A1B2C3D-0000-4000-8000-00000000000E.txt"},
                      Proposal{"NoTitleButAPath", PDFType, nullptr, "./pdf/0/Scan.pdf", nullptr,
                               nullptr, false, "Scan.pdf", "Scan.pdf", "Scan.pdf"},
                      Proposal{"GroupWithoutExtension", GroupType, "Projects", nullptr, nullptr,
                               nullptr, false, "Projects", "Projects", "Projects"},
                      Proposal{"GroupWithDot", GroupType, "v1.2", nullptr, nullptr, nullptr, false,
                               "v1.2", "v1.2", "v1.2"},
                      // Titles that name no file fall through to the next candidate.
                      Proposal{"DotTitle", PlainTextType, ".", "./txt/0/kept.txt", nullptr, nullptr,
                               false, "kept.txt", "kept.txt", "kept.txt"},
                      Proposal{"DotDotTitle", PlainTextType, "..", nullptr, nullptr, nullptr, false,
                               "0A1B2C3D-0000-4000-8000-00000000000E.txt",
                               "0A1B2C3D-0000-4000-8000-00000000000E.txt",
                               "0A1B2C3D-0000-4000-8000-00000000000E.txt"},
                      Proposal{"DotDotGroup", GroupType, "..", "~/..", nullptr, nullptr, false,
                               "0A1B2C3D-0000-4000-8000-00000000000E",
                               "0A1B2C3D-0000-4000-8000-00000000000E",
                               "0A1B2C3D-0000-4000-8000-00000000000E"},
                      Proposal{"SlashesInTitle", PlainTextType, "../../etc/passwd", nullptr,
                               nullptr, nullptr, false, "etc-passwd.txt", "etc-passwd.txt",
                               "etc-passwd.txt"},
                      Proposal{"JPEGByMIMEType", PictureType, "Photo", nullptr, nullptr,
                               "image/jpeg", false, "Photo.jpeg", "Photo.jpeg", "Photo.jpeg"},
                      Proposal{"PNGByMIMEType", PictureType, "Photo", "./png/0/x.png", nullptr,
                               "image/png", false, "Photo.jpeg", "Photo.png", "Photo.png"},
                      Proposal{"WebBookmark", BookmarkType, "Site", nullptr, "http://example.com/",
                               nullptr, false, "Site.webloc", "Site.webloc", "Site.webloc"},
                      Proposal{"FTPBookmark", BookmarkType, "Files", nullptr, "ftp://example.com/",
                               nullptr, false, "Files.ftploc", "Files.ftploc", "Files.ftploc"},
                      Proposal{"NewScript", ScriptType, "Run", nullptr, nullptr, nullptr, false,
                               "Run.applescript", "Run.scpt", "Run.scpt"},
                      Proposal{"UnknownKeepsItsExtension", UnknownType, "Data", "./bin/0/x.bin",
                               nullptr, nullptr, false, "Data", "Data.bin", "Data.bin"}),
    zarotest::ParamName());

TEST_F(RecordFiles, ALongTitleIsCutWithItsExtension)
{
    KRecord* r = doc(nullptr, PDFType);
    // Two bytes for each character make the length in bytes differ from the length in characters,
    // and the limit is one of bytes.
    A::title(*r) = QString(300, QChar(u'\u00e9')); // 600 bytes in UTF-8
    const QString name = r->proposedFilenameForSaving();
    EXPECT_TRUE(name.endsWith(QLatin1String(".pdf")));
    EXPECT_LE(name.toUtf8().size(), 255);
    // Keeps the cut from being too generous. With 4 bytes for .pdf, 251 remain; 125 whole
    // characters fill 250 of them, which makes 254 in all.
    EXPECT_GE(name.toUtf8().size(), 250);
}

struct Fit {
    unsigned type;
    const char* stored;
    const char* extension;
    bool fits;
};

void PrintTo(const Fit& c, std::ostream* os)
{
    *os << c.type << " " << (c.extension ? c.extension : "(null)");
}

class ExtensionFits : public RecordFiles, public ::testing::WithParamInterface<Fit> {};

// Asks whether an extension suits the type of the record. The stored path matters for unknown
// types, which have no list of their own to go by.
TEST_P(ExtensionFits, ByContentType)
{
    const Fit& c = GetParam();
    KRecord* r = stored(c.stored ? QString::fromUtf8(c.stored) : QString(), c.type);
    EXPECT_EQ(r->isPathExtensionValid(c.extension ? QString::fromUtf8(c.extension) : QString()),
              c.fits);
}

// An unknown type accepts exactly the extension its file has, in the same case, and without a file
// it accepts none. Groups take any extension that is not empty. The mixed-case zrLink must be
// spelled that way.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtensionFits,
    ::testing::Values(
        Fit{UnknownType, nullptr, "bin", false}, Fit{UnknownType, nullptr, "", false},
        Fit{UnknownType, "./bin/0/a.bin", "bin", true},
        Fit{UnknownType, "./bin/0/a.bin", "BIN", false},
        Fit{UnknownType, "./bin/0/a.bin", nullptr, false}, Fit{GroupType, nullptr, "x", true},
        Fit{GroupType, nullptr, "", false}, Fit{SmartGroupType, nullptr, "anything", true},
        Fit{PlainTextType, nullptr, "txt", true}, Fit{PlainTextType, nullptr, "wpd", true},
        Fit{PlainTextType, nullptr, "textClipping", true},
        Fit{PlainTextType, nullptr, "pdf", false}, Fit{PlainTextType, nullptr, nullptr, false},
        Fit{RTFType, nullptr, "rtf", true}, Fit{RTFDType, nullptr, "docx", true},
        Fit{RTFType, nullptr, "png", false}, Fit{ScriptType, nullptr, "scpt", true},
        Fit{ScriptType, nullptr, "txt", false}, Fit{HTMLType, nullptr, "htm", true},
        Fit{WebArchiveType, nullptr, "webarchive", true}, Fit{XMLType, nullptr, "opml", true},
        Fit{PropertyListType, nullptr, "plist", true}, Fit{PictureType, nullptr, "png", true},
        Fit{PictureType, nullptr, "pdfx", false}, Fit{PDFType, nullptr, "pdf", true},
        Fit{PDFType, nullptr, "pdfd", true}, Fit{QuickTimeType, nullptr, "mov", true},
        Fit{BookmarkType, nullptr, "webloc", true}, Fit{BookmarkType, nullptr, "zrLink", true},
        Fit{BookmarkType, nullptr, "zrlink", false}, Fit{SheetType, nullptr, "tsv", true},
        Fit{SheetType, nullptr, "pdf", false}, Fit{FeedType, nullptr, "rss", true}),
    zarotest::NumberedParamName());

TEST_F(RecordFileUse, FileSizeAndChangedFiles)
{
    KRecord* r = withFile(QStringLiteral("txt/0/a.txt"), "12345");
    EXPECT_TRUE(r->getFileSizeAtPath(r->path()));
    EXPECT_EQ(r->fileSize(), 5u);
    // The result tells whether the size changed. It was 5 before and is 5 now, so the second call
    // answers false.
    EXPECT_FALSE(r->getFileSizeAtPath(r->path()));

    // A package counts with its contents; a missing file and a group are 0.
    zarotest::writeFile(files() + "/rtfd/0/b.rtfd/TXT.rtf", "1234");
    zarotest::writeFile(files() + "/rtfd/0/b.rtfd/pic.png", "123456");
    KRecord* package = stored(QStringLiteral("./rtfd/0/b.rtfd"), RTFDType);
    EXPECT_TRUE(package->getFileSizeAtPath(package->path()));
    EXPECT_EQ(package->fileSize(), 10u);
    // Going from 5 to 0 is a change like any other; a missing file is not reported as an error.
    EXPECT_TRUE(r->getFileSizeAtPath(files() + "/txt/0/none.txt"));
    EXPECT_EQ(r->fileSize(), 0u);
    KRecord* g = group();
    // A size that has to disappear: the path passed below names a real file of 5 bytes, but a
    // group takes no size from it.
    A::fileSize(*g) = 77;
    EXPECT_TRUE(g->getFileSizeAtPath(r->path()));
    EXPECT_EQ(g->fileSize(), 0u);

    // A changed outside file: its size, and the record's dates on it again.
    const QString file = zarotest::writeFile(path(QStringLiteral("Mine/c.txt")), "abc");
    KRecord* outside = stored(file);
    outside->setIndexed(true);
    EXPECT_EQ(outside->modifiedPath(file), outside);
    EXPECT_EQ(outside->fileSize(), 3u);
    // The record's modification date is put on the file, so both agree again after the change.
    EXPECT_EQ(varno::fileModificationDate(file),
              platform::dateFromReferenceSeconds(outside->modification()));
    EXPECT_GT(outside->modification(), 0.0);
}

TEST_F(RecordFiles, AdditionAndModificationAgeTexts)
{
    KRecord* r = doc();
    // Taken once for all dates. The texts are made a little later, so the ages keep clear of a
    // unit's edge: 59 minutes may grow by some seconds without becoming an hour.
    const double now = platform::referenceSecondsNow();
    // Each text follows its own date, not the creation date.
    A::creation(*r) = now - 5 * 3600;
    A::addition(*r) = now - 59 * 60;
    A::modification(*r) = now - 40 * 86400;
    EXPECT_EQ(r->localizedAdditionAgeDescription(), QStringLiteral("59 minutes"));
    EXPECT_EQ(r->localizedModificationAgeDescription(), QStringLiteral("1 months"));
    // Ten minutes ahead: a date in the future has no age and gives a dash.
    A::addition(*r) = now + 600;
    EXPECT_EQ(r->localizedAdditionAgeDescription(), QStringLiteral("-"));
    A::modification(*r) = now - 3 * 31536000.0;
    // Three times 365 days, and 40 days before that as one month: ages are rounded down to whole
    // units.
    EXPECT_EQ(r->localizedModificationAgeDescription(), QStringLiteral("3 years"));
}

TEST_F(RecordFiles, UserTagsAttribute)
{
    if (!KRecord::systemSupportsFinderData())
        GTEST_SKIP() << "the file system here takes no user extended attributes";
    const QString file = zarotest::writeFile(path(QStringLiteral("tagged.txt")), "t");
    // The stored form joins the tags with commas. Spaces around a tag are cut off, and repeated
    // and null tags are dropped, so the row with three entries is stored as a single tag.
    struct Case {
        QStringList tags;
        QString stored; // null: no attribute
    };
    for (const Case& c :
         {Case{{QStringLiteral("Red"), QStringLiteral("Blue")}, "Red,Blue"},
          // A comma would split a tag: it becomes a space.
          Case{{QStringLiteral("a,b"), QStringLiteral(" c ")}, "a b,c"},
          Case{{QStringLiteral("Köln"), QStringLiteral("Köln"), QString()}, QStringLiteral("Köln")},
          Case{{}, nullptr}}) {
        // The rows share one file, so each call has to replace the tags of the row before. The
        // last row has none and must remove the attribute that is still there.
        ASSERT_TRUE(OpenMeta::setUserTags(c.tags, file)) << c.tags.join('|').toStdString();
        QByteArray value;
        const int rc = varno::readExtendedAttribute(file, platform::xattr::kTags, true, &value);
        // A null expectation means that reading the attribute must fail; an attribute with an
        // empty value would not be enough.
        if (c.stored.isNull()) {
            EXPECT_NE(rc, 0);
            EXPECT_TRUE(OpenMeta::userTags(file).isEmpty());
            continue;
        }
        ASSERT_EQ(rc, 0);
        EXPECT_EQ(value, c.stored.toUtf8());
        // Reads the tags back through the public function, to show that splitting the stored text
        // yields the tags that were joined.
        EXPECT_EQ(OpenMeta::userTags(file).join(','), QString::fromUtf8(value));
    }
    QString error;
    // This file was not created, so the call must fail and also fill in the message for the
    // caller.
    EXPECT_FALSE(
        OpenMeta::setUserTags({QStringLiteral("x")}, path(QStringLiteral("none.txt")), &error));
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
