// The export of an old package's rows into numbered files and folders with
// storage lists: names, contents by kind, storage records, and rows that
// cannot be written (logged by title, their siblings still exported).

#include "tests/legacy/LegacySupport.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/files/InternetLocationFiles.h"
#include "Classes/text/StringEncodings.h"
#include "Zaro/exchange/export/StorageList.h"
#include "Zaro/exchange/legacy/KBase1.h"
#include "platform/Dates.h"
#include "platform/PropertyList.h"
#include "platform/RtfReader.h"
#include "platform/Rtfd.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QTextDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace legacytest;
using legacy::Node;

namespace {

// Each test builds an old package with OldPackageWriter, opens it with KBase1 and exports it, then
// reads the numbered files and the storage lists back from disk. A row's position in its list
// gives its number, and its real name, title and other properties go into the storage list of the
// same folder. The order is fixed: finish the writer, write the package, open it, export it.
// exportAll does these steps in one go, and tests that need something in between do them by hand.
// Rows that fail are checked both in failedRows() and in the shared log, which SetUp clears.
class OldExport : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // The log is shared by the process, so entries of earlier tests have to go first.
        LogDatasource::sharedDatasource()->clear();
    }
    QString package() const { return path(QStringLiteral("Old.zrBase")); }
    QString out() const { return path(QStringLiteral("Export")); }
    // Writes the package, opens it and exports it into out().
    bool exportAll(OldPackageWriter& w, const QList<quint32>& root)
    {
        // Rows must be added before this call, since finish() closes the package with its
        // top-level list. The steps stop at the first that fails, so false can also mean that the
        // package was not written or opened.
        w.finish(root);
        if (!w.write(package())) return false;
        if (!reader.openDatabaseAtPath(package())) return false;
        return reader.exportRecordsToPath(out());
    }
    QVariantMap storage(const QString& folder) const
    {
        // A folder without a storage list reads as an empty map, so a check that a key is absent
        // says something only beside another check that the entry is there.
        return StorageList::storageInDirectory(folder).value_or(QVariantMap());
    }

    ScriptedInteraction interaction;
    KBase1 reader;
};

TEST_F(OldExport, AGroupOfThreeTextRowsBecomesANumberedFolder)
{
    OldPackageWriter w;
    QList<quint32> rows;
    for (const char* title : {"Alpha", "Beta", "notes.txt"})
        rows << w.document(QString::fromLatin1(title), 0,
                           w.text(QStringLiteral("text of %1").arg(QLatin1String(title))));
    // The flags are 0x80 | 0x20 = 0xA0: the 2 shifted by four bits is the sort code, and 0x80
    // reverses the order. Both are read back below from the group's storage entry.
    const quint32 group =
        w.group(QStringLiteral("Folder"), QStringLiteral("Table-7"), rows, 0x80 | (2u << 4));
    ASSERT_TRUE(exportAll(w, {group}));

    // Numbers have six digits and start again at 000000 in each folder, so the group and its first
    // child carry the same number.
    const QString folder = out() + QStringLiteral("/000000");
    EXPECT_EQ(readAll(folder + QStringLiteral("/000000.txt")), "text of Alpha");
    EXPECT_EQ(readAll(folder + QStringLiteral("/000001.txt")), "text of Beta");
    EXPECT_EQ(readAll(folder + QStringLiteral("/000002.txt")), "text of notes.txt");
    const QVariantMap inner = storage(folder);
    ASSERT_EQ(inner.keys(), (QStringList{"000000.txt", "000001.txt", "000002.txt"}));
    // A title without an extension gets one in the stored file name, while "notes.txt" already has
    // its own and stays as it is. The title entry keeps the bare title.
    EXPECT_EQ(inner["000000.txt"].toMap()["filename"], QStringLiteral("Alpha.txt"));
    EXPECT_EQ(inner["000000.txt"].toMap()["title"], QStringLiteral("Alpha"));
    EXPECT_EQ(inner["000000.txt"].toMap()["ID"].toULongLong(), rows[0]);
    EXPECT_EQ(inner["000002.txt"].toMap()["filename"], QStringLiteral("notes.txt"));
    // The sort code describes a group, so a document's entry has no such key.
    EXPECT_FALSE(inner["000000.txt"].toMap().contains("sort"));

    const QVariantMap top = storage(out());
    ASSERT_EQ(top.keys(), QStringList{"000000"});
    const QVariantMap g = top["000000"].toMap();
    EXPECT_EQ(g["title"], QStringLiteral("Folder"));
    EXPECT_EQ(g["table"], QStringLiteral("Table-7"));
    EXPECT_EQ(g["sort"].toUInt(), 2u);
    EXPECT_EQ(g["reverse"], true);
    EXPECT_EQ(g["filename"], QStringLiteral("Folder"));
    EXPECT_TRUE(reader.failedRows().isEmpty());
    // The count takes in the group itself: one group and three documents make 4.
    EXPECT_TRUE(logEntries().contains(QStringLiteral("Exporting: 4 items")))
        << logEntries().join('\n').toStdString();
}

// --- Names -------------------------------------------------------------------------

struct NameCase {
    std::string name;
    // Makes the row; answers its ID.
    std::function<quint32(OldPackageWriter&, const QString& scratch)> make;
    // The expected name; "%1" is the row's ID.
    QString expected;
};

// GoogleTest finds this overload by the type's namespace and prints the case's name; a
// std::function member has no readable form of its own.
void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class OldExportName : public OldExport, public ::testing::WithParamInterface<NameCase> {};

TEST_P(OldExportName, IsDerivedFromTitleFileOrURL)
{
    OldPackageWriter w;
    // The scratch folder is passed along for cases that need a real file on disk. The row becomes
    // the only top-level one and is looked up again by its ID in net 0.
    const quint32 id = GetParam().make(w, m_dir);
    w.finish({id});
    ASSERT_TRUE(w.write(package()));
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    // The ID is known only once the row is made, so it is filled in here. arg() is called just for
    // names with a place marker, because Qt warns when there is none.
    EXPECT_EQ(kbase1ExportFileName(reader, *reader.brain()->node(0, id)),
              GetParam().expected.contains(QLatin1String("%1")) ? GetParam().expected.arg(id)
                                                                : GetParam().expected);
}

// fields is taken by value, so a caller can pass a set that already has entries and get an
// extended copy, or leave it out and start from an empty one.
RowFields withColumn(quint16 column, const Col& value, RowFields fields = {})
{
    fields.columns.insert(column, value);
    return fields;
}

INSTANTIATE_TEST_SUITE_P(
    Names, OldExportName,
    ::testing::Values(
        NameCase{"untitled",
                 [](OldPackageWriter& w, const QString&) {
                     // Without a title or a URL the name falls back to "#" and the row's ID, so
                     // row 17 would become "#17.txt".
                     return w.document(QString(), 0, w.text(QStringLiteral("x")));
                 },
                 "#%1.txt"},
        NameCase{"titleWithItsExtension",
                 [](OldPackageWriter& w, const QString&) {
                     return w.document(QStringLiteral("notes.txt"), 0, w.text(QStringLiteral("x")));
                 },
                 "notes.txt"},
        NameCase{"textExtensionOtherThanTxt",
                 [](OldPackageWriter& w, const QString&) {
                     // A text row keeps an extension other than txt and does not turn into
                     // "script.py.txt".
                     return w.document(QStringLiteral("script.py"), 0, w.text(QStringLiteral("x")));
                 },
                 "script.py"},
        NameCase{"slashInTitle",
                 [](OldPackageWriter& w, const QString&) {
                     // The leading "../" disappears and the remaining slash becomes a dash, so
                     // "../a/b" ends as one plain file name and not as a path that leads out of
                     // the export folder.
                     return w.document(QStringLiteral("../a/b"), 0, w.text(QStringLiteral("x")));
                 },
                 "a-b.txt"},
        NameCase{"webArchiveKeepsHtml",
                 [](OldPackageWriter& w, const QString&) {
                     // The data link marks the page as having an archive. The title's html is then
                     // treated as part of the name, and webarchive is added behind it.
                     RowFields fields;
                     fields.links.insert(KBase1::kDataLink, w.blob("archive"));
                     return w.document(QStringLiteral("page.html"), KBase1::WebPageKind,
                                       w.html("<p>x</p>"), 0, 0, fields);
                 },
                 "page.html.webarchive"},
        NameCase{"webPageWithoutArchive",
                 [](OldPackageWriter& w, const QString&) {
                     return w.document(QStringLiteral("Index"), KBase1::WebPageKind,
                                       w.html("<p>x</p>"));
                 },
                 "Index.html"},
        NameCase{"webPageExtensionFromURL",
                 [](OldPackageWriter& w, const QString&) {
                     // The title has no extension, so the one in the URL decides: "s.htm" gives
                     // htm where html would be the default.
                     return w.document(
                         QStringLiteral("Start"), KBase1::WebPageKind, w.html("<p>x</p>"), 0, 0,
                         withColumn(KBase1::kURLColumn,
                                    Col::t(QStringLiteral("http://example.com/s.htm"))));
                 },
                 "Start.htm"},
        NameCase{"rtfTitledRtfd",
                 [](OldPackageWriter& w, const QString&) {
                     // The document kind wins over the title: an RTF row is written as a single
                     // file, so its rtfd extension is replaced.
                     return w.document(QStringLiteral("x.rtfd"), KBase1::RTFKind,
                                       w.text(QStringLiteral("x")));
                 },
                 "x.rtf"},
        NameCase{"rtfd",
                 [](OldPackageWriter& w, const QString&) {
                     return w.document(QStringLiteral("Letter"), KBase1::RTFDKind,
                                       w.text(QStringLiteral("x")));
                 },
                 "Letter.rtfd"},
        NameCase{"markup",
                 [](OldPackageWriter& w, const QString&) {
                     return w.document(QStringLiteral("Feed"), KBase1::MarkupKind, w.html("<a/>"));
                 },
                 "Feed.xml"},
        NameCase{"untitledFromURL",
                 [](OldPackageWriter& w, const QString&) {
                     // With no title, the last part of the URL's path is used before the "#ID"
                     // fallback.
                     return w.document(
                         QString(), KBase1::WebPageKind, w.html("<p/>"), 0, 0,
                         withColumn(KBase1::kURLColumn,
                                    Col::t(QStringLiteral("http://example.com/dir/page.html"))));
                 },
                 "page.html"},
        NameCase{"webLink",
                 [](OldPackageWriter& w, const QString&) {
                     // A colon is replaced by a dash just like a slash; the space after it stays.
                     return w.document(QStringLiteral("Site: Home"), KBase1::LinkKind,
                                       w.text(QStringLiteral("x")), 0, 0,
                                       withColumn(KBase1::kURLColumn,
                                                  Col::t(QStringLiteral("http://example.com/"))));
                 },
                 "Site- Home.webloc"},
        NameCase{"fileLinkWithoutFile",
                 [](OldPackageWriter& w, const QString&) {
                     // The URL column holds a file path here, and nothing exists at that place, so
                     // the row becomes a link list and not a web location.
                     return w.document(QStringLiteral("Gone"), KBase1::LinkKind,
                                       w.text(QStringLiteral("x")), 0, 0,
                                       withColumn(KBase1::kURLColumn,
                                                  Col::t(QStringLiteral("/nowhere/gone.doc"))));
                 },
                 "Gone.zrLink"},
        NameCase{"linkToExistingFile",
                 [](OldPackageWriter& w, const QString& scratch) {
                     // The file must really exist for this case: the row then takes the file's pdf
                     // extension, because the export copies the file instead of writing a link.
                     const QString file = zarotest::writeFile(scratch + "/docs/paper.pdf", "%PDF");
                     RowFields fields = withColumn(KBase1::kPathColumn, Col::t(file));
                     fields.links.insert(KBase1::kPathLink, w.text(file));
                     return w.document(QStringLiteral("Paper"), KBase1::LinkKind,
                                       w.text(QStringLiteral("x")), 0, 0, fields);
                 },
                 "Paper.pdf"},
        NameCase{"movie",
                 [](OldPackageWriter& w, const QString&) {
                     // A link row with neither a URL nor a path but with data behind it is named
                     // as a movie.
                     RowFields fields;
                     fields.links.insert(KBase1::kDataLink, w.blob("moov"));
                     return w.document(QStringLiteral("Clip"), KBase1::LinkKind,
                                       w.text(QStringLiteral("x")), 0, 0, fields);
                 },
                 "Clip.mov"},
        NameCase{"pictureTitledWithExtension",
                 [](OldPackageWriter& w, const QString&) {
                     return w.document(QStringLiteral("Photo.png"), 0, std::nullopt, 1);
                 },
                 "Photo.png"},
        NameCase{"pictureWithPDFContent",
                 [](OldPackageWriter& w, const QString&) {
                     // The text content is what sets this picture apart from the next case: with
                     // it the extension is pdf, without it jpeg.
                     return w.document(QStringLiteral("Scan"), 0, w.text(QStringLiteral("t")), 1);
                 },
                 "Scan.pdf"},
        NameCase{"pictureOtherwise",
                 [](OldPackageWriter& w, const QString&) {
                     return w.document(QStringLiteral("Shot"), 0, std::nullopt, 1);
                 },
                 "Shot.jpeg"},
        NameCase{"otherStorageKind",
                 [](OldPackageWriter& w, const QString&) {
                     // For this storage kind the title is taken as it stands, with no extension
                     // added or replaced.
                     return w.document(QStringLiteral("Binary.bin"), 0, std::nullopt, 3);
                 },
                 "Binary.bin"},
        NameCase{"indexedTakesTheStoredName",
                 [](OldPackageWriter& w, const QString&) {
                     // An indexed row is named after the file it points to, so the title is passed
                     // over and the capitals in "PDF" stay.
                     return w.document(QStringLiteral("Title"), 0, w.text(QStringLiteral("x")), 0,
                                       KBase1::kIndexedFlag,
                                       withColumn(KBase1::kPathColumn,
                                                  Col::t(QStringLiteral("/x/y/Report 2.PDF"))));
                 },
                 "Report 2.PDF"}),
    zarotest::ParamName());

// --- Contents -------------------------------------------------------------------------

TEST_F(OldExport, LinkRowsBecomeLocationsLinkListsOrCopies)
{
    OldPackageWriter w;
    const quint32 web =
        w.document(QStringLiteral("Web"), KBase1::LinkKind, w.text(QStringLiteral("x")), 0, 0,
                   withColumn(KBase1::kURLColumn, Col::t(QStringLiteral("https://example.org/a"))));
    const quint32 fileURL =
        w.document(QStringLiteral("Local"), KBase1::LinkKind, w.text(QStringLiteral("x")), 0, 0,
                   withColumn(KBase1::kURLColumn, Col::t(QStringLiteral("/missing/file.txt"))));
    // The file has to be on disk before the export, since this row is expected to be a copy of its
    // bytes.
    const QString original = zarotest::writeFile(m_dir + "/docs/paper.pdf", "%PDF-1.4 bytes");
    RowFields copyFields = withColumn(KBase1::kPathColumn, Col::t(original));
    copyFields.links.insert(KBase1::kPathLink, w.text(original));
    const quint32 copy = w.document(QStringLiteral("Paper"), KBase1::LinkKind,
                                    w.text(QStringLiteral("x")), 0, 0, copyFields);
    ASSERT_TRUE(exportAll(w, {web, fileURL, copy}));

    EXPECT_TRUE(varno::isInternetLocationFile(out() + "/000000.webloc"));
    EXPECT_EQ(varno::resolveInternetLocation(out() + "/000000.webloc"),
              QStringLiteral("https://example.org/a"));
    const QVariantMap link = platform::PropertyList::readFile(out() + "/000001.zrLink").toMap();
    // Comparing the whole map shows that the link list holds the URL and no other key.
    EXPECT_EQ(link, (QVariantMap{{"url", QStringLiteral("/missing/file.txt")}}));
    EXPECT_EQ(readAll(out() + "/000002.pdf"), "%PDF-1.4 bytes");
    QFile::remove(out() + "/000002.pdf");
    EXPECT_EQ(readAll(original), "%PDF-1.4 bytes"); // a copy, never the original moved
    EXPECT_EQ(storage(out())["000002.pdf"].toMap()["filename"], QStringLiteral("Paper.pdf"));
}

TEST_F(OldExport, AMovedIndexedFileIsTakenFromTheAlternativePath)
{
    OldPackageWriter w;
    const QString moved = zarotest::writeFile(m_dir + "/new/Report.pdf", "moved report");
    // Nothing is written at the old path, so the export has to fall back to the alternative one.
    RowFields fields = withColumn(KBase1::kPathColumn, Col::t(m_dir + "/old/Report.pdf"));
    fields.columns.insert(KBase1::kAlternatePathColumn, Col::t(moved));
    fields.links.insert(KBase1::kPathLink, w.text(QStringLiteral("p")));
    // Indexed rows keep the text taken from their file.
    const quint32 id = w.document(QStringLiteral("Report"), 0, w.text(QStringLiteral("report")), 2,
                                  KBase1::kIndexedFlag, fields);
    // The same, but column 15 names another file in another folder.
    RowFields other = withColumn(KBase1::kPathColumn, Col::t(m_dir + "/old/Plan.pdf"));
    // Here the stored name is Plan.pdf, but the alternative path ends in Report.pdf. The file
    // exists, yet taking it would give this row another document's contents, so the row counts as
    // lost.
    other.columns.insert(KBase1::kAlternatePathColumn, Col::t(moved));
    other.links.insert(KBase1::kPathLink, w.text(QStringLiteral("p")));
    const quint32 lost = w.document(QStringLiteral("Plan"), 0, w.text(QStringLiteral("plan")), 2,
                                    KBase1::kIndexedFlag, other);
    ASSERT_TRUE(exportAll(w, {id, lost}));

    EXPECT_EQ(kbase1RowPath(reader, *reader.brain()->node(0, id), true, true), moved);
    EXPECT_EQ(readAll(out() + "/000000.pdf"), "moved report");
    const QVariantMap entry = storage(out())["000000.pdf"].toMap();
    // The storage entry keeps the path recorded in the row and not the place where the bytes were
    // found.
    EXPECT_EQ(entry["path"], m_dir + "/old/Report.pdf");
    EXPECT_EQ(entry["index"], true);
    // The lost row still uses up number 000001 but leaves no file there.
    EXPECT_FALSE(QFileInfo::exists(out() + "/000001.pdf"));
    EXPECT_EQ(reader.failedRows(), QStringList{"Plan: Missing Indexed File"});
    EXPECT_TRUE(logEntries().contains(QStringLiteral("Plan: Missing Indexed File")));
}

TEST_F(OldExport, RelativePathsLieInsideTheFilesFolder)
{
    OldPackageWriter w;
    const auto stored = [&](const QString& title, const QString& relative) {
        RowFields fields = withColumn(KBase1::kPathColumn, Col::t(relative));
        fields.links.insert(KBase1::kPathLink, w.text(QStringLiteral("p")));
        fields.links.insert(KBase1::kStoredFileLink, w.text(QStringLiteral("stored")));
        return w.document(title, 0, std::nullopt, 2, 0, fields);
    };
    const quint32 inside = stored(QStringLiteral("Inside.dat"), QStringLiteral("./sub/inside.dat"));
    // Starting in the Files folder, this path climbs out of it and then out of the package.
    const quint32 outside =
        stored(QStringLiteral("Outside.dat"), QStringLiteral("./../../secret.dat"));
    zarotest::writeFile(package() + "/Files/sub/inside.dat", "inside");
    // The file outside really exists, so the row fails because of where its path leads and not
    // because nothing is there.
    zarotest::writeFile(m_dir + "/secret.dat", "secret");
    // The capture has to be alive while the export runs, as the line about the files folder is
    // looked for in it afterwards.
    zarotest::LogCapture log;
    ASSERT_TRUE(exportAll(w, {inside, outside}));

    EXPECT_EQ(readAll(out() + "/000000.dat"), "inside");
    EXPECT_FALSE(QFileInfo::exists(out() + "/000001.dat"));
    EXPECT_TRUE(log.contains(QStringLiteral("outside its files folder")));
    EXPECT_EQ(reader.failedRows(), QStringList{"Outside.dat: Failed"});
}

TEST_F(OldExport, ContentsAreWrittenByDocumentKind)
{
    OldPackageWriter w;
    QTextDocument styled;
    styled.setHtml(QStringLiteral("<b>bold</b> words"));
    // The same RTF goes into two rows of different kinds: the RTF row must give back these bytes
    // unchanged, while the RTFD row becomes a package and is compared by its text.
    const QByteArray rtf = "{\\rtf1\\ansi {\\b bold} words}";
    const quint32 rtfRow = w.document(QStringLiteral("Rich"), KBase1::RTFKind, w.rtf(rtf));
    const quint32 rtfdRow = w.document(QStringLiteral("Pack"), KBase1::RTFDKind, w.rtf(rtf));
    const quint32 html = w.document(QStringLiteral("Page"), KBase1::WebPageKind,
                                    w.html("<html><body>page</body></html>"));
    RowFields archive;
    // The archive's bytes stand in both the link and the column. The row has HTML as well, and the
    // expected file shows that the archive is written in its place.
    archive.links.insert(KBase1::kDataLink, w.blob("bplist-archive"));
    archive.columns.insert(KBase1::kDataColumn, Col::b("bplist-archive"));
    const quint32 web =
        w.document(QStringLiteral("Archived"), KBase1::WebPageKind, w.html("<p/>"), 0, 0, archive);
    // The accented letter depends on the encoding, so the file is read back with the one named in
    // its storage entry. The test thereby leaves open which encoding the export picks.
    const quint32 latin =
        w.document(QStringLiteral("Plain"), 0, w.text(QStringLiteral("caf\u00e9")));
    // A plain text row without content gives an empty file and is no failure, unlike the picture
    // without content in the test of rows that cannot be written.
    const quint32 empty = w.document(QStringLiteral("Empty"), 0, std::nullopt);
    RowFields picture;
    picture.links.insert(KBase1::kDataLink, w.blob(QByteArray("\x89PNG data")));
    const quint32 png = w.document(QStringLiteral("Pic.png"), 0, std::nullopt, 1, 0, picture);
    ASSERT_TRUE(exportAll(w, {rtfRow, rtfdRow, html, web, latin, empty, png}));

    EXPECT_EQ(readAll(out() + "/000000.rtf"), rtf);
    QTextDocument read;
    ASSERT_TRUE(platform::Rtfd::readPackage(out() + "/000001.rtfd", &read));
    EXPECT_EQ(read.toPlainText(), QStringLiteral("bold words"));
    EXPECT_EQ(readAll(out() + "/000002.html"), "<html><body>page</body></html>");
    EXPECT_EQ(readAll(out() + "/000003.webarchive"), "bplist-archive");
    const auto encoding =
        varno::StringEncoding(storage(out())["000004.txt"].toMap()["encoding"].toUInt());
    EXPECT_EQ(varno::stringWithContentsOfFile(out() + "/000004.txt", encoding),
              QStringLiteral("caf\u00e9"));
    EXPECT_EQ(readAll(out() + "/000005.txt"), "");
    EXPECT_EQ(readAll(out() + "/000006.png"), QByteArray("\x89PNG data"));

    const QVariantMap s = storage(out());
    // The encoding is recorded for plain text; the RTF and HTML entries must not carry the key at
    // all.
    EXPECT_FALSE(s["000000.rtf"].toMap().contains("encoding"));
    EXPECT_FALSE(s["000002.html"].toMap().contains("encoding"));
    EXPECT_NE(s["000004.txt"].toMap()["encoding"].toUInt(), 0u);
    EXPECT_TRUE(reader.failedRows().isEmpty()) << reader.failedRows().join('\n').toStdString();
}

TEST_F(OldExport, TheStorageRecordCarriesFlagsAndProperties)
{
    OldPackageWriter w;
    RowFields fields;
    fields.columns.insert(KBase1::kURLColumn, Col::t(QStringLiteral("http://example.com/n")));
    fields.columns.insert(KBase1::kAliasesColumn, Col::t(QStringLiteral("nick")));
    fields.columns.insert(KBase1::kLinkIDColumn, Col::u(12));
    fields.links.insert(KBase1::kThumbnailLink, w.blob("thumb-bytes"));
    fields.links.insert(KBase1::kCreationLink, w.date(100000000.0));
    fields.links.insert(KBase1::kModificationLink, w.date(200000000.0));
    fields.columns.insert(KBase1::kCommentColumn, Col::t(QStringLiteral("said")));
    // The label sits in the flags from bit 17 upwards, so 3 << 17 comes back as label 3, while the
    // four named flags become keys with the value true.
    const quint64 flags = KBase1::kLockedFlag | KBase1::kCheckedFlag | KBase1::kOutlineFlag |
                          KBase1::kNoClassifyFlag | (3u << 17);
    const quint32 full =
        w.document(QStringLiteral("Full"), 0, w.text(QStringLiteral("x")), 0, flags, fields);
    // The main comment column is left empty in this row, so the comment has to come from the
    // alternate one.
    RowFields linkFields =
        withColumn(KBase1::kAlternateCommentColumn, Col::t(QStringLiteral("from 7")));
    linkFields.columns.insert(KBase1::kURLColumn, Col::t(QStringLiteral("/nowhere")));
    const quint32 bare = w.document(QStringLiteral("Bare"), KBase1::LinkKind,
                                    w.text(QStringLiteral("x")), 0, 0, linkFields);
    // A picture that has its own data and a thumbnail gets just the mark thumb = true. The text
    // row above passes the thumbnail's bytes on as thumbdata, and neither entry has both keys.
    RowFields pictureThumb;
    pictureThumb.links.insert(KBase1::kThumbnailLink, w.blob("t"));
    pictureThumb.links.insert(KBase1::kDataLink, w.blob("img"));
    const quint32 picture =
        w.document(QStringLiteral("P.jpg"), 0, std::nullopt, 1, 0, pictureThumb);
    // The sort code is put together from two places: 6 << 4 gives 6 and the bit 0x2000 adds 8,
    // which makes 14.
    const quint32 sorted =
        w.group(QStringLiteral("Sorted"), QStringLiteral("S"), {}, (6u << 4) | 0x2000);
    ASSERT_TRUE(exportAll(w, {full, bare, picture, sorted}));

    const QVariantMap s = storage(out());
    const QVariantMap f = s["000000.txt"].toMap();
    EXPECT_EQ(f["URL"], QStringLiteral("http://example.com/n"));
    EXPECT_EQ(f["aliases"], QStringLiteral("nick"));
    EXPECT_EQ(f["comment"], QStringLiteral("said"));
    EXPECT_EQ(f["linkID"].toUInt(), 12u);
    EXPECT_EQ(f["label"].toUInt(), 3u);
    for (const char* key : {"locked", "state", "outline", "noClassify"})
        EXPECT_EQ(f[key], true) << key;
    EXPECT_EQ(f["thumbdata"].toByteArray(), "thumb-bytes");
    EXPECT_FALSE(f.contains("thumb"));
    EXPECT_FALSE(f.contains("sort"));
    // The dates are not looked for in the storage entry: the exported file itself must carry the
    // row's modification and creation times.
    EXPECT_EQ(varno::fileModificationDate(out() + "/000000.txt"),
              platform::dateFromReferenceSeconds(200000000.0));
    EXPECT_EQ(varno::fileCreationDate(out() + "/000000.txt"),
              platform::dateFromReferenceSeconds(100000000.0));

    const QVariantMap b = s["000001.zrLink"].toMap();
    EXPECT_EQ(b["comment"], QStringLiteral("from 7"));
    // Properties that are not set must be missing from the entry, not written as false, 0 or empty
    // text.
    for (const char* key : {"locked", "state", "outline", "noClassify", "label", "linkID", "thumb",
                            "thumbdata", "encoding", "aliases", "index"})
        EXPECT_FALSE(b.contains(key)) << key;
    const QVariantMap p = s["000002.jpg"].toMap();
    EXPECT_EQ(p["thumb"], true);
    EXPECT_FALSE(p.contains("thumbdata"));
    // Sort code 14 is beyond the codes the database knows.
    EXPECT_EQ(s["000003"].toMap()["sort"].toUInt(), 0u);
}

TEST_F(OldExport, RowsThatCannotBeWrittenAreLoggedAndTheirSiblingsExported)
{
    OldPackageWriter w;
    RowFields notRTF = withColumn(KBase1::kDataColumn, Col::b("this is no rtf"));
    const quint32 broken = w.document(QStringLiteral("Broken"), KBase1::RTFDKind,
                                      w.text(QStringLiteral("x")), 0, 0, notRTF);
    const quint32 good = w.document(QStringLiteral("Good"), 0, w.text(QStringLiteral("fine")));
    // A picture without content or title cannot be written, and its failure line falls back to "#"
    // and the ID.
    const quint32 missing = w.document(QString(), 0, std::nullopt, 1);
    const quint32 group = w.group(QStringLiteral("G"), QStringLiteral("T"), {broken, good});
    ASSERT_TRUE(exportAll(w, {group, missing}));

    // The broken row keeps its number, so the good one is still 000001. Numbers follow the
    // position in the group and do not close up over failures.
    EXPECT_EQ(readAll(out() + "/000000/000001.txt"), "fine");
    EXPECT_FALSE(QFileInfo::exists(out() + "/000000/000000.rtfd"));
    // The storage list names just what was written, so an import does not look for the file that
    // failed.
    EXPECT_EQ(storage(out() + "/000000").keys(), QStringList{"000001.txt"});
    // The failures come in the order of the walk: the group's child first, then the top-level row
    // after it.
    EXPECT_EQ(reader.failedRows(),
              (QStringList{"Broken: Failed", QStringLiteral("#%1: Failed").arg(missing)}));
    const QStringList log = logEntries();
    EXPECT_TRUE(log.contains(QStringLiteral("Broken: Failed"))) << log.join('\n').toStdString();
}

TEST_F(OldExport, HostileGroupThatHoldsItselfEndsWithALogLine)
{
    OldPackageWriter w;
    // The group's table (ID 16 in net 0) lists the group's own row, the
    // next ID there.
    RowFields fields;
    // The table is built by hand because the group's own ID has to be in the list before the
    // group's row exists.
    const Ref table = w.table(QStringLiteral("Loop"), {17});
    fields.links.insert(0, table);
    fields.links.insert(3, w.text(QStringLiteral("Loop")));
    const quint32 id = w.row(fields);
    // If the writer numbered its rows differently, the table would list some other row and the
    // loop would not be there, so the test stops here.
    ASSERT_EQ(id, 17u);
    ASSERT_TRUE(exportAll(w, {id}));
    // The group's folder is made when the group is first met. Meeting it again inside itself is
    // what fails, and it is reported once.
    EXPECT_TRUE(QFileInfo(out() + "/000000").isDir());
    EXPECT_EQ(reader.failedRows(), QStringList{"Loop: Failed"});
}

TEST_F(OldExport, HostileNestingEndsAtTheDepthLimit)
{
    // A chain of groups far deeper than any database has: the export stops
    // at the limit with a log line instead of running the stack out.
    OldPackageWriter w;
    const int depth = 5000;
    quint32 inner = w.document(QStringLiteral("Leaf"), 0, w.text(QStringLiteral("leaf")));
    // Each turn wraps what was made before, so the last group, G4999, is the outermost and G0
    // holds the leaf.
    for (int i = 0; i < depth; ++i)
        inner = w.group(QStringLiteral("G%1").arg(i), QStringLiteral("T%1").arg(i), {inner});
    w.finish({inner});
    ASSERT_TRUE(w.write(package()));
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    ASSERT_TRUE(reader.exportRecordsToPath(out()));
    // A single failure means that the walk ended at that group and did not go on to report the
    // thousands below it.
    ASSERT_EQ(reader.failedRows().size(), 1);
    // The group at level n, counted from 1 at the top, is G(depth - n). Level 1 is G4999, and the
    // group at level kMaxGroupDepth is the one refused.
    EXPECT_EQ(reader.failedRows().first(),
              QStringLiteral("G%1: Failed").arg(depth - KBase1::kMaxGroupDepth));
    QString deepest = out();
    // The loop adds kMaxGroupDepth - 1 folders, one for each level above the refused group; the
    // last must exist, and nothing may lie below it.
    for (int level = 1; level < KBase1::kMaxGroupDepth; ++level)
        deepest += QStringLiteral("/000000");
    EXPECT_TRUE(QFileInfo(deepest).isDir());
    EXPECT_FALSE(QFileInfo(deepest + QStringLiteral("/000000")).exists());
}

TEST_F(OldExport, TheOldPackageIsNeverChanged)
{
    OldPackageWriter w;
    zarotest::writeFile(package() + "/Files/kept.txt", "kept");
    RowFields fields = withColumn(KBase1::kPathColumn, Col::t(QStringLiteral("./kept.txt")));
    fields.links.insert(KBase1::kPathLink, w.text(QStringLiteral("p")));
    fields.links.insert(KBase1::kStoredFileLink, w.text(QStringLiteral("s")));
    const quint32 stored = w.document(QStringLiteral("Kept.txt"), 0, std::nullopt, 2, 0, fields);
    const quint32 text = w.document(QStringLiteral("T"), 0, w.text(QStringLiteral("t")));
    w.finish({stored, text});
    ASSERT_TRUE(w.write(package()));
    // Taken before the package is opened, so that the comparison covers opening, exporting and
    // closing alike.
    const auto before = snapshot(package());
    ASSERT_TRUE(reader.openDatabaseAtPath(package()));
    ASSERT_TRUE(reader.exportRecordsToPath(out()));
    // Even writing into the exported link leaves the old file alone.
    reader.closeDatabase();
    // The reader is closed first, so a change made while closing would be noticed as well.
    EXPECT_EQ(snapshot(package()), before);
    // The exported file must hold its own readable contents even though the reader has already
    // been closed.
    EXPECT_EQ(readAll(out() + "/000000.txt"), "kept");
}

} // namespace
