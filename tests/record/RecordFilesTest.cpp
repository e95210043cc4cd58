// The record's file and URL: stored short forms and their expansion, the
// existing file and the files-folder guard, URL objects, file types and the
// inside/outside tests.

#include "tests/record/RecordTreeSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <unistd.h>

using namespace recordtest;

namespace {

class RecordFiles : public RecordTreeTest {
protected:
    KRecord* stored(const QString& storedPath, unsigned type = PlainTextType)
    {
        KRecord* r = doc(nullptr, type);
        A::path(*r) = storedPath;
        return r;
    }
    QString files() const { return base.files; }
};

struct Expansion {
    const char* stored;
    const char* expanded; // "<F>" stands for the files folder, "<H>" for home
};

void PrintTo(const Expansion& c, std::ostream* os)
{
    *os << c.stored;
}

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
    base.files = QStringLiteral("/D/Files.noindex");
    KRecord* r = stored(QString::fromUtf8(GetParam().stored));
    EXPECT_EQ(r->path(), filled(GetParam().expanded, files()));
    EXPECT_EQ(r->normalizedPath(), QString::fromUtf8(GetParam().stored));
}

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
    EXPECT_FALSE(none->path().isNull());
    EXPECT_TRUE(none->existingPath().isNull());
    EXPECT_FALSE(none->pathExists());

    // A "./" path without a files folder is no path relative to the
    // program's working folder.
    base.files = QString();
    KRecord* inside = stored(QStringLiteral("./pdf/0/a.pdf"));
    EXPECT_EQ(inside->path(), QStringLiteral(""));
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
    EXPECT_EQ(r->path(), QDir::cleanPath(path));
}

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
    EXPECT_TRUE(KRecord::storedFormOfPath(QString(), files()).isNull());
}

TEST_F(RecordFiles, SetPathStoresTheShortFormAndDropsTheKind)
{
    KRecord* r = doc();
    A::kind(*r) = QStringLiteral("Text");
    EXPECT_TRUE(r->setPath(QStringLiteral("./txt/0/a.txt")));
    EXPECT_EQ(r->normalizedPath(), QStringLiteral("./txt/0/a.txt"));
    EXPECT_TRUE(A::kind(*r).isNull());
    EXPECT_TRUE(r->isModified());
    A::kind(*r) = QStringLiteral("Text");
    EXPECT_FALSE(r->setPath(QStringLiteral("./txt/0/a.txt")));
    EXPECT_EQ(A::kind(*r), QStringLiteral("Text"));
    EXPECT_TRUE(r->setPath(QString()));
    EXPECT_FALSE(r->hasPath());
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
    EXPECT_EQ(stored(link)->existingPath(), link);
    const QString dangling = path(QStringLiteral("dangling.txt"));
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

TEST_P(FilesFolderGuard, PathsThatLeaveTheFilesFolderAreNotForChanges)
{
    // Every stored path names an existing file, so only the guard decides.
    ASSERT_TRUE(QDir().mkpath(files() + "/pdf/0"));
    zarotest::writeFile(files() + "/pdf/0/a.pdf", "%PDF");
    zarotest::writeFile(path(QStringLiteral("Test.zrBase2/Outside.pdf")), "%PDF");
    zarotest::writeFile(path(QStringLiteral("Elsewhere/b.pdf")), "%PDF");
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("Elsewhere"))).constData(),
                        QFile::encodeName(files() + "/linked").constData()),
              0);
    zarotest::writeFile(path(QStringLiteral("Elsewhere/sub/c.pdf")), "%PDF");

    KRecord* r = stored(QString::fromUtf8(GetParam().stored));
    ASSERT_FALSE(r->existingPath().isNull());
    zarotest::LogCapture log;
    EXPECT_EQ(r->pathLeavesFilesFolder(), GetParam().leaves);
    EXPECT_EQ(r->existingPathForChange().isNull(), GetParam().leaves);
    EXPECT_EQ(log.contains(QStringLiteral("leads out of the files folder")), GetParam().leaves);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilesFolderGuard,
    ::testing::Values(Guard{"./pdf/0/a.pdf", false}, Guard{"./pdf/../pdf/0/a.pdf", false},
                      Guard{"./../Outside.pdf", true}, Guard{"./pdf/0/../../../Outside.pdf", true},
                      // A linked folder inside leads elsewhere.
                      Guard{"./linked/b.pdf", true}, Guard{"./linked/sub/c.pdf", true}),
    zarotest::NumberedParamName());

TEST_F(RecordFiles, OutsidePathsAreTheUsersOwnFiles)
{
    // An indexed file outside the database may be changed as the user asks.
    const QString file = zarotest::writeFile(path(QStringLiteral("Mine/a.txt")), "a");
    KRecord* r = stored(file);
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

TEST_P(LastComponent, OfTheStoredString)
{
    const Component& c = GetParam();
    KRecord* r = stored(c.stored ? QString::fromUtf8(c.stored) : QString());
    EXPECT_EQ(r->lastPathComponent(), QString::fromUtf8(c.last));
    EXPECT_EQ(r->lastPathComponentIsEqualToString(c.asked ? QString::fromUtf8(c.asked) : QString()),
              c.equal);
}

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

TEST_P(FileTypes, ExtensionAndFileType)
{
    const TypeCase& c = GetParam();
    KRecord* r = stored(QString::fromUtf8(c.stored), c.type);
    EXPECT_EQ(r->pathExtension(), QString::fromUtf8(c.extension));
    EXPECT_EQ(r->fileType(), QString::fromUtf8(c.fileType));
}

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

TEST_P(InsideOutside, ByIndexedStateAndPath)
{
    const Placement& c = GetParam();
    KRecord* r = stored(QString::fromUtf8(c.stored), c.type);
    ASSERT_EQ(r->setIndexed(c.indexed), c.indexed);
    EXPECT_EQ(r->external(), c.external);
    EXPECT_EQ(r->externalGroup(), c.externalGroup);
    EXPECT_EQ(r->externalContent(), c.externalContent);
    EXPECT_EQ(r->internal(), c.internal);
    EXPECT_EQ(r->internalContent(), c.internalContent);
}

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
    EXPECT_TRUE(r->addPathTo(&list));
    EXPECT_TRUE(r->addPathTo(&set));
    EXPECT_EQ(list, QStringList{files() + "/pdf/0/a.pdf"});
    EXPECT_EQ(set, QSet<QString>{files() + "/pdf/0/a.pdf"});
    EXPECT_FALSE(r->addPathTo(static_cast<QStringList*>(nullptr)));
    EXPECT_FALSE(doc()->addPathTo(&list));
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

TEST_P(RecordURL, FromTheStoredString)
{
    KRecord* r = doc();
    A::url(*r) = GetParam().stored ? QString::fromUtf8(GetParam().stored) : QString();
    const varno::URLValue url = r->URL();
    if (!GetParam().url) {
        EXPECT_TRUE(url.isNull()) << url.absoluteString().toStdString();
        EXPECT_TRUE(r->WebKitURL().isNull());
        return;
    }
    EXPECT_EQ(url.absoluteString(), QString::fromUtf8(GetParam().url));
}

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
    EXPECT_FALSE(r->setStringURL(QString()));

    EXPECT_TRUE(r->setStringURL(QStringLiteral("feed://example.com/rss")));
    EXPECT_TRUE(r->spotlightFlushNeeded());
    EXPECT_FALSE(r->setStringURL(QStringLiteral("feed://example.com/rss")));
    EXPECT_EQ(r->WebKitURL().absoluteString(), QStringLiteral("http://example.com/rss"));
    EXPECT_EQ(r->baseURL().absoluteString(), QStringLiteral("feed://example.com/rss"));

    // A file URL is stored as its path; others as their formatted text.
    EXPECT_TRUE(r->setURL(varno::URLValue::fileURLWithPath(QStringLiteral("/a/b c.txt"))));
    EXPECT_EQ(r->stringURL(), QStringLiteral("/a/b c.txt"));
    EXPECT_TRUE(r->setURL(varno::URLValue::URLWithString(QStringLiteral("http://example.com/"))));
    EXPECT_EQ(r->stringURL(), QStringLiteral("http://example.com/"));
    EXPECT_TRUE(r->setURL(varno::URLValue()));
    EXPECT_FALSE(r->hasURL());

    // Without a URL the base is the file.
    A::path(*r) = QStringLiteral("./txt/0/a.txt");
    EXPECT_EQ(r->baseURL(), varno::URLValue::fileURLWithPath(files() + "/txt/0/a.txt"));
    EXPECT_TRUE(r->existingFileURL().isNull());
    ASSERT_TRUE(QDir().mkpath(files() + "/txt/0"));
    zarotest::writeFile(files() + "/txt/0/a.txt", "a");
    EXPECT_EQ(r->existingFileURL(), varno::URLValue::fileURLWithPath(files() + "/txt/0/a.txt"));
}

} // namespace
