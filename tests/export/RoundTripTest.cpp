// Export, then import of the exported folder: a database with every kind
// of record comes back with the same titles, kinds, contents, labels,
// comments, URLs and group tree — through the reduced walk of the test
// support, and through the import of files and folders itself.

#include "tests/export/ExportTestSupport.h"

#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/import/KBase2Import.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using exporttest::ExportTest;
using exporttest::fileBytes;
using exporttest::walkFolder;

namespace {

struct Kind {
    unsigned type;
    const char* title;
    const char* fileName; // null: the record has no file of its own
    // Written to the source file; for plain text it is also passed as the record's text.
    QByteArray bytes;
};

// Everything a record should bring back, and where it stands.
struct Face {
    QString title;
    unsigned type = 0;
    unsigned label = 0;
    QString comment, URL, parent;
    QByteArray contents;
    // The defaulted comparison covers every member, so a field added here is compared without
    // further work, but it must also be filled in facesBelow.
    friend bool operator==(const Face&, const Face&) = default;
};

// GoogleTest prints faces with this when they differ. Contents appear only as a size, so two faces
// that print alike can still differ in their bytes.
std::ostream& operator<<(std::ostream& os, const Face& f)
{
    return os << f.title.toStdString() << " (type " << f.type << ", label " << f.label
              << ", comment \"" << f.comment.toStdString() << "\", URL \"" << f.URL.toStdString()
              << "\", in \"" << f.parent.toStdString() << "\", " << f.contents.size() << " bytes)";
}

QByteArray contentsOf(KRecord* record)
{
    const QString path = record->existingPath();
    // Records without a file, and those whose path is a folder, count as having no contents, so
    // they are compared by their other fields.
    if (path.isEmpty() || QFileInfo(path).isDir()) return QByteArray();
    return fileBytes(path);
}

// Every record below group by title, with its parent's title.
void facesBelow(KRecord* group, QMap<QString, Face>* faces)
{
    // Titles are the keys, so a second record of the same title would replace the first. All
    // titles used in these tests therefore have to be unique.
    for (kernel::Node* node : group->tableChildren()) {
        auto* record = dynamic_cast<KRecord*>(node);
        if (!record) continue;
        (*faces)[record->title()] = Face{record->title(), record->contentType(), record->label(),
                                         record->comment(),  record->stringURL(),
                                         group->title(),     contentsOf(record)};
        if (record->isGroup()) facesBelow(record, faces);
    }
}

} // namespace

// The parameter says whether both the export and the import run as a rebuild.
class RoundTrip : public ExportTest, public ::testing::WithParamInterface<bool> {
protected:
    QMap<QString, Face> exportEveryKind(bool rebuilding);
    // differing: the titles whose records do not come back alike (yet).
    void expectSame(const QMap<QString, Face>& before, KBase2* copy, const QStringList& differing = {});
};

// The database with every kind of record, exported into out; the faces of
// what was exported.
QMap<QString, Face> RoundTrip::exportEveryKind(bool rebuilding)
{
    QMap<QString, Face> before;

    KRecord* top = group(QStringLiteral("Top"));
    KRecord* nested = group(QStringLiteral("Nested"), top);
    // A fatal assertion needs a function that returns void, so failures here are only noted. The
    // empty map returned next makes the calling test stop.
    EXPECT_TRUE(top && nested);
    if (!top || !nested) return before;

    // The length of the Blob bytes is given explicitly, 3 + 7 = 10, because their first byte is
    // zero and would otherwise end the string at once.
    const QList<Kind> kinds{
        {PlainTextType, "Plain", "plain.txt", "plain text"},
        {RTFType, "Rich", "rich.rtf", "{\\rtf1\\ansi Rich}"},
        {HTMLType, "Page", "page.html", "<html><body>page</body></html>"},
        {WebArchiveType, "Archive", "archive.webarchive",
         createtest::pageArchive(QStringLiteral("<html><body>archived</body></html>"),
                                 QStringLiteral("https://example.org/archived"))
             .data()},
        {XMLType, "Markup", "markup.xml", "<?xml version=\"1.0\"?><a>x</a>"},
        {PropertyListType, "Settings", "settings.plist",
         platform::PropertyList::write(QVariantMap{{"key", "value"}})},
        {PictureType, "Picture", "picture.png",
         createtest::encoded(createtest::picturePixels(16, 8, false), "PNG")},
        {PDFType, "Paper", "paper.pdf", createtest::onePagePDF()},
        {UnknownType, "Blob", "blob.bin", QByteArray("\x00\x01\x02 binary", 10)},
        {ScriptType, "Script", "script.scpt", QByteArray("display dialog")},
        {SheetType, "Sheet", "sheet.csv", QByteArray("a,b\n1,2\n")},
        {QuickTimeType, "Movie", "movie.mov", QByteArray("movie")},
        {BookmarkType, "Bookmark", nullptr, QByteArray()},
    };
    int n = 0;
    for (const Kind& kind : kinds) {
        KBase2::CreateOptions o;
        o.type = kind.type;
        o.name = QString::fromLatin1(kind.title);
        // The bookmark has no source file and is made from its URL through createLinkOfType below.
        if (kind.fileName)
            o.path = zarotest::writeFile(path(QStringLiteral("Sources/") + kind.fileName), kind.bytes);
        if (kind.type == PlainTextType) o.text = QString::fromUtf8(kind.bytes);
        // Kinds alternate between the two groups: Plain goes to top, Rich to nested, and so on.
        // The increment also makes n the 1-based number of the kind for the label below.
        o.group = (n++ % 2) ? nested : top;
        if (kind.type == BookmarkType) o.URL = QStringLiteral("https://example.org/Bookmark");
        KRecord* record = kind.type == BookmarkType ? kbase->createLinkOfType(o)
                                                    : kbase->createContentOfType(o);
        EXPECT_TRUE(record) << kind.title;
        if (!record) continue;
        // Creation could settle on another kind than the one asked for, and the comparison after
        // the import would then test the wrong thing.
        EXPECT_EQ(record->contentType(), kind.type) << kind.title;
        // Labels run from 1 to 7 and then through 0: Plain gets 1, Paper as the eighth gets 0 and
        // Blob starts again at 1. That covers an unlabelled record too.
        record->setLabel(unsigned(n % 8));
        record->setComment(QStringLiteral("about ") + kind.title);
        record->setStringURL(QStringLiteral("https://example.org/") + kind.title);
    }
    KBase2::CreateOptions smartOptions;
    smartOptions.name = QStringLiteral("Smart");
    smartOptions.group = top;
    EXPECT_TRUE(kbase->createSmartGroupNamed(smartOptions));
    nested->setLabel(6);
    nested->setComment(QStringLiteral("a nested group"));

    // Taken before the export, so a change the export made to its source would count as a
    // difference as well.
    facesBelow(root, &before);
    // The tags group stands below root but is not part of the export, so it cannot be expected in
    // the copy.
    before.remove(QStringLiteral("Tags"));

    kbase->setRebuilding(rebuilding);
    QString error;
    const QStringList names = KBase2Export(*kbase).exportRecords({top}, out, false, &error);
    kbase->setRebuilding(false);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    EXPECT_EQ(names.size(), 1);
    // A record that could not be written would only be logged and left out, so an empty log shows
    // that none was skipped.
    EXPECT_TRUE(exportServices.recordLog.isEmpty());

    return before;
}

void RoundTrip::expectSame(const QMap<QString, Face>& before, KBase2* copy, const QStringList& differing)
{
    QMap<QString, Face> after;
    facesBelow(copy->rootGroup(), &after);
    // Comparing the complete sets of titles also catches records that the import made in addition.
    // With known differences only the remaining titles are checked for presence.
    if (differing.isEmpty()) {
        EXPECT_EQ(after.keys(), before.keys());
    }
    QStringList keys = before.keys();
    for (const QString& title : differing) keys.removeAll(title);
    for (const QString& title : keys) EXPECT_TRUE(after.contains(title)) << title.toStdString();
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (differing.contains(it.key())) continue;
        Face expected = *it;
        // Records directly below root carry its title as their parent, and the copy's root may be
        // called something else.
        if (expected.parent == root->title()) expected.parent = copy->rootGroup()->title();
        // For a title that is missing, value() yields an empty Face, so the failure is printed as
        // a difference.
        EXPECT_EQ(after.value(it.key()), expected);
    }
}

TEST_P(RoundTrip, EveryKindOfRecordComesBack)
{
    const bool rebuilding = GetParam();
    const QMap<QString, Face> before = exportEveryKind(rebuilding);
    ASSERT_FALSE(before.isEmpty());
    KBase2* copy = openCreateDatabase(QStringLiteral("Copy.zrBase2"));
    ASSERT_TRUE(copy);
    // In a rebuild the exported top folder is called 000000, so the title Top can come back only
    // from the storage list.
    copy->setRebuilding(rebuilding);
    // One reader serves the whole walk, so a record met in one folder can be recognised in
    // another.
    StorageImport reader(*copy);
    walkFolder(*copy, reader, out, copy->rootGroup());
    copy->setRebuilding(false);
    expectSame(before, copy);
}

TEST_P(RoundTrip, ThroughTheImportOfFilesAndFolders)
{
    // The import of files and folders relies on these services, so they are installed first; the
    // shared import services are taken down again at the end of the test.
    installExchangeServices();
    const bool rebuilding = GetParam();
    const QMap<QString, Face> before = exportEveryKind(rebuilding);
    ASSERT_FALSE(before.isEmpty());
    KBase2* copy = openCreateDatabase(QStringLiteral("Copy.zrBase2"));
    ASSERT_TRUE(copy);
    copy->setRebuilding(rebuilding);
    KBase2Import::OpenFilesOptions options;
    options.group = copy->rootGroup();
    options.select = false;
    // This list describes only the entries directly in out. The lists of the folders below are
    // left for the import to read.
    options.storage = StorageList::storageInDirectory(out);
    QStringList tops;
    for (const QString& name : QDir(out).entryList(QDir::AllEntries | QDir::NoDotAndDotDot))
        if (!StorageList::isReservedName(name)) tops << QDir(out).filePath(name);
    // The optional is checked only after the rebuild flag is cleared, so a failed import does not
    // leave the copy in that state.
    const std::optional<QList<KRecord*>> made = KBase2Import(*copy).openFiles(tops, options);
    copy->setRebuilding(false);
    ASSERT_TRUE(made.has_value());
    expectSame(before, copy);
    ImportServices::setShared(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             // GoogleTest appends this to the test's name, so it must be unique
                             // and made of letters, digits or underscores.
                             return std::string(info.param ? "Rebuilding" : "Importing");
                         });
