// Record content conversions: rich text of every kind of record, MIME types,
// the Quick Look test, PDF documents with their read-only flag, type
// identifiers, e-mail files and the extensions of a selection.

#include "tests/record/RecordTreeSupport.h"

#include "platform/AttributedString.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtNetwork/QTcpServer>
#include <QtPdf/QPdfDocument>

#include <stdexcept>

using namespace recordtest;

namespace {

// Encodes a picture of one flat colour in memory, so the tests need no image files on disk. The
// format is the name of a Qt image writer, such as "PNG" or "JPEG". The size matters only to a
// test that measures the result, as the PDF test does with 64 by 48.
QByteArray imageBytes(const char* format, int width = 30, int height = 20)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    QByteArray bytes;
    // The buffer writes into the array through this pointer, so the array is declared first and
    // outlives it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A one-page PDF whose page holds annotations of the subtypes given, or a
// page tree that holds itself.
QByteArray pdfWithAnnotations(const QStringList& subtypes, bool loop = false)
{
    // An object's number is its place in this list plus one: the catalog is 1, the page tree 2,
    // the page 3 and the annotations follow from 4. The references are written out as text, so an
    // object inserted in between would make them point at the wrong ones.
    QList<QByteArray> objects;
    objects << "<< /Type /Catalog /Pages 2 0 R >>";
    // In the loop form object 2 names itself as its only child. Object 3, the page, is still
    // written but the tree no longer leads to it.
    objects << (loop ? QByteArray("<< /Type /Pages /Kids [2 0 R] /Count 1 >>")
                     : QByteArray("<< /Type /Pages /Kids [3 0 R] /Count 1 >>"));
    QByteArray annots;
    // Two subtypes give "4 0 R 5 0 R ", matching the order in which the annotation objects are
    // appended below.
    for (qsizetype i = 0; i < subtypes.size(); ++i)
        annots += QByteArray::number(4 + i) + " 0 R ";
    objects << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [" + annots + "] >>";
    // Annotations differ in nothing but their subtype: each has the same rectangle, quad points,
    // note text and link action. A different read-only flag can therefore only come from the
    // subtype.
    for (const QString& subtype : subtypes)
        objects << "<< /Type /Annot /Subtype /" + subtype.toLatin1() +
                       " /Rect [10 10 40 40] /QuadPoints [10 40 40 40 10 10 40 10] /Contents (Note)"
                       " /A << /S /URI /URI (http://x) >> >>";
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype i = 0; i < objects.size(); ++i) {
        // The offset is taken before the object is appended, so it points at the object's number.
        // The header is 9 bytes long, which makes the first offset 9.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects.at(i) + "\nendobj\n";
    }
    // Taken before the table is added, because startxref has to give the position of the word
    // "xref" itself.
    const qsizetype xref = pdf.size();
    // Entry 0 is the head of the free list and counts as an entry. Without annotations there are
    // three objects, so the section starts with "0 4".
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // A table entry must be exactly 20 bytes: ten digits, a space, five digits, a space, the
    // letter, a space and the line feed. Offset 9 becomes "0000000009 00000 n ". Dropping the
    // space before the line feed would break the fixed width.
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// Behaves like FakeServices except that a conversion throws, which lets a test see how
// copyOfRichTextOfKind deals with an exception from the services.
class ThrowingServices : public FakeServices {
public:
    QVariant convertRecord(KRecord&, int) const override
    {
        throw std::runtime_error("the plug-in broke");
    }
};

} // namespace

class RecordConversions : public RecordTreeTest {
protected:
    // Makes a record under the root and stores the path of a file in the test folder. Null data,
    // the default, writes no file and so gives a record whose file is missing; empty data that is
    // not null would still create one.
    KRecord* withFile(unsigned type, const QString& name, const QByteArray& data = QByteArray())
    {
        KRecord* r = doc(root, type);
        const QString file = path(name);
        if (!data.isNull()) zarotest::writeFile(file, data);
        A::path(*r) = file;
        return r;
    }
};

// Three records without content: a group, a record whose file is missing and a text record that
// was given no path. The last call also shows that the attributes pointer may be null.
TEST_F(RecordConversions, NoRichTextForWhatIsNoContent)
{
    // The stale entry shows that a call which finds nothing still empties the caller's map.
    QVariantMap attributes{{QStringLiteral("stale"), 1}};
    EXPECT_FALSE(group(QStringLiteral("Group"), root)->copyOfRichTextOfKind(&attributes));
    EXPECT_TRUE(attributes.isEmpty());
    // The first call emptied the map, so it needs a new stale entry before the second call can
    // prove anything.
    attributes.insert(QStringLiteral("stale"), 1);
    EXPECT_FALSE(
        withFile(RTFType, QStringLiteral("missing.rtf"))->copyOfRichTextOfKind(&attributes));
    EXPECT_TRUE(attributes.isEmpty());
    EXPECT_FALSE(doc(root, PlainTextType)->copyOfRichTextOfKind(nullptr));
}

TEST_F(RecordConversions, RichTextOfRtfWithItsDocumentAttributes)
{
    KRecord* r = withFile(RTFType, QStringLiteral("report.rtf"),
                          "{\\rtf1\\ansi{\\info{\\title Quarterly Report}{\\author Ann Lee}}"
                          "Hello {\\b world}\\par}");
    QVariantMap attributes;
    std::unique_ptr<QTextDocument> text = r->copyOfRichTextOfKind(&attributes);
    ASSERT_TRUE(text);
    // Only the start is compared, since the closing \par may leave a line end after the words.
    EXPECT_TRUE(platform::plainString(*text).startsWith(QStringLiteral("Hello world")));
    EXPECT_EQ(attributes.value(QStringLiteral("NSTitleDocumentAttribute")).toString(),
              QStringLiteral("Quarterly Report"));
    EXPECT_EQ(attributes.value(QStringLiteral("NSAuthorDocumentAttribute")).toString(),
              QStringLiteral("Ann Lee"));
    // The record's own RTF is made from it.
    EXPECT_TRUE(r->RTFData().contains("Quarterly Report"));

    // A damaged file gives nothing.
    EXPECT_FALSE(withFile(RTFType, QStringLiteral("bad.rtf"), "\x01\x02 not rich")
                     ->copyOfRichTextOfKind(&attributes));
}

TEST_F(RecordConversions, HtmlPicturesComeFromThePagesFolderOnly)
{
    // The picture lies beside the page, so the relative name "pic.png" resolves to it from
    // site/index.html.
    zarotest::writeFile(path(QStringLiteral("site/pic.png")), imageBytes("PNG"));
    const QByteArray page = "<html><head><title>Harbour</title></head><body><p>Boats</p>"
                            "<img src=\"pic.png\"></body></html>";
    // This record has no web address, so the picture is looked up next to the file and ends up as
    // the one attachment.
    KRecord* local = withFile(HTMLType, QStringLiteral("site/index.html"), page);
    QVariantMap attributes;
    std::unique_ptr<QTextDocument> text = local->copyOfRichTextOfKind(&attributes);
    ASSERT_TRUE(text);
    EXPECT_TRUE(platform::plainString(*text).contains(QStringLiteral("Boats")));
    EXPECT_EQ(platform::textAttachments(*text).size(), 1);
    EXPECT_EQ(attributes.value(QStringLiteral("DocumentType")).toString(),
              QStringLiteral("NSHTML"));

    // A page of a web address is read without asking the network for its
    // pictures.
    QTcpServer server;
    // Listening without a port lets the system choose a free one, which is then put into the
    // record's address.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    KRecord* remote = withFile(HTMLType, QStringLiteral("site/remote.html"), page);
    // With this address the same page counts as remote, and "pic.png" would resolve to the server
    // above. Any attempt to fetch it would show up there as a connection.
    A::url(*remote) = QStringLiteral("http://127.0.0.1:%1/index.html").arg(server.serverPort());
    text = remote->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    // The picture is left out even though pic.png also lies in the folder of remote.html.
    EXPECT_TRUE(platform::textAttachments(*text).isEmpty());
    // Lets work already queued in the event loop run first, so a request that was only scheduled
    // has its chance to reach the server before the wait of 200 ms.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.waitForNewConnection(200));
}

TEST_F(RecordConversions, RichTextOfPicturesTextsPdfAndPlugIns)
{
    // The fake is declared before the scope that refers to it, so the scope ends first.
    FakeServices services;
    ServicesScope scope(&services);
    const QByteArray png = imageBytes("PNG");
    KRecord* picture = withFile(PictureType, QStringLiteral("p.png"), png);
    std::unique_ptr<QTextDocument> text = picture->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    const QList<platform::TextAttachment> attachments = platform::textAttachments(*text);
    ASSERT_EQ(attachments.size(), 1);
    // The attachment holds the very bytes of the file; a picture encoded anew could fail this
    // comparison.
    EXPECT_EQ(attachments.first().data, png);

    KRecord* plain = withFile(PlainTextType, QStringLiteral("n.txt"), "line one\nline two\n");
    text = plain->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::plainString(*text), QStringLiteral("line one\nline two\n"));

    // The content is no readable PDF and need not be: the text comes from the fake services, which
    // look it up by path. The word count set next is what sends the record down the text route.
    KRecord* pdf = withFile(PDFType, QStringLiteral("t.pdf"), "%PDF-1.4 stand-in");
    A::words(*pdf) = 3;
    services.pdfTexts.insert(path(QStringLiteral("t.pdf")), QStringLiteral("three words here"));
    text = pdf->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::plainString(*text), QStringLiteral("three words here"));
    // The record still claims three words but the services have no text now. The result is null,
    // with no fall back to the picture route.
    services.pdfTexts.clear();
    EXPECT_FALSE(pdf->copyOfRichTextOfKind(nullptr));
    // Without words a PDF is a picture.
    A::words(*pdf) = 0;
    text = pdf->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::textAttachments(*text).size(), 1);

    // A record of unknown type depends wholly on the services: as long as the fake lists nothing
    // as convertible, there is no rich text.
    KRecord* unknown = withFile(UnknownType, QStringLiteral("a.xyz"), "data");
    EXPECT_FALSE(unknown->copyOfRichTextOfKind(nullptr));
    services.convertible = {1};
    services.converted = QStringLiteral("converted text");
    text = unknown->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    EXPECT_EQ(platform::plainString(*text), QStringLiteral("converted text"));
    // A converted value may be a string, taken as plain text above, or a byte array, read here as
    // RTF. Only the start is compared again.
    services.converted = QByteArray("{\\rtf1 from rtf}");
    text = unknown->copyOfRichTextOfKind(nullptr);
    ASSERT_TRUE(text);
    EXPECT_TRUE(platform::plainString(*text).startsWith(QStringLiteral("from rtf")));
}

TEST_F(RecordConversions, AnExceptionIsLoggedAndGivesNothing)
{
    ThrowingServices services;
    ServicesScope scope(&services);
    KRecord* unknown = withFile(UnknownType, QStringLiteral("a.xyz"), "data");
    // The capture begins after the record and its file are made, so the single entry expected
    // below belongs to the conversion.
    zarotest::LogCapture log;
    QVariantMap attributes{{QStringLiteral("stale"), 1}};
    // The exception must not leave the call. The caller gets null and an emptied map, just as for
    // a record without content.
    EXPECT_FALSE(unknown->copyOfRichTextOfKind(&attributes));
    EXPECT_TRUE(attributes.isEmpty());
    ASSERT_EQ(log.count(), 1);
    // One log entry carries three lines: the place, the type of the exception and its message. The
    // first is compared by its end only, so a prefix before it does no harm.
    const QStringList lines = log.lines().first().split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines.at(0).endsWith(QStringLiteral("copyOfRichTextOfKind (KRecord):")));
    EXPECT_EQ(lines.at(1), QStringLiteral("std::runtime_error"));
    EXPECT_EQ(lines.at(2), QStringLiteral("the plug-in broke"));
}

TEST_F(RecordConversions, ProposedMIMETypes)
{
    // The stored value is the MIME type set on the record and the last field is the expected
    // answer. Scripts take the extension as it is spelled, so "x.JS" gives "text/JS". For plain
    // text "css" and "jscript" become the subtype, while "md" or no extension gives "text/plain".
    // RTFD yields nothing by itself, but the last row shows a stored type being returned.
    const struct {
        unsigned type;
        QString storedPath;
        QString stored;
        QString mime;
    } cases[] = {
        {ScriptType, QStringLiteral("~/x.JS"), QString(), QStringLiteral("text/JS")},
        {PlainTextType, QStringLiteral("~/style.css"), QString(), QStringLiteral("text/css")},
        {PlainTextType, QStringLiteral("~/a.jscript"), QString(), QStringLiteral("text/jscript")},
        {PlainTextType, QStringLiteral("~/README"), QString(), QStringLiteral("text/plain")},
        {PlainTextType, QStringLiteral("~/a.md"), QString(), QStringLiteral("text/plain")},
        {RTFType, QStringLiteral("~/a.rtf"), QString(), QStringLiteral("application/rtf")},
        {RTFDType, QStringLiteral("~/a.rtfd"), QString(), QString()},
        {HTMLType, QStringLiteral("~/a.htm"), QString(), QStringLiteral("text/html")},
        {WebArchiveType, QString(), QString(), QStringLiteral("application/x-webarchive")},
        {XMLType, QString(), QString(), QStringLiteral("text/xml")},
        {PropertyListType, QString(), QString(), QStringLiteral("text/xml")},
        {SheetType, QString(), QString(), QStringLiteral("text/tab-separated-values")},
        {PictureType, QStringLiteral("~/a.png"), QString(), QStringLiteral("image/png")},
        {PDFType, QStringLiteral("~/a.pdf"), QString(), QStringLiteral("application/pdf")},
        {QuickTimeType, QStringLiteral("~/a.mp4"), QString(), QStringLiteral("video/mp4")},
        {UnknownType, QString(), QString(), QString()},
        {GroupType, QString(), QString(), QString()},
        {BookmarkType, QString(), QString(), QString()},
        {FeedType, QString(), QString(), QString()},
        {40, QString(), QString(), QString()},
        {RTFDType, QString(), QStringLiteral("application/x-rtfd"),
         QStringLiteral("application/x-rtfd")},
    };
    for (const auto& c : cases) {
        KRecord* r = doc(root, c.type);
        // The paths are only stored and no file is written, so the answers rest on the record's
        // fields alone.
        A::path(*r) = c.storedPath;
        A::mimeType(*r) = c.stored;
        // A null QString equals an empty one, so the rows without an expected type accept either.
        EXPECT_EQ(r->proposedMIMEType(), c.mime)
            << "type " << c.type << " " << c.storedPath.toStdString();
    }
}

TEST_F(RecordConversions, WhatQuickLookShows)
{
    FakeServices services;
    ServicesScope scope(&services);
    // Gives an empty array when the file can't be opened. The assertions below then stop the test,
    // as missing data would otherwise look like a file that isn't a Word document.
    auto fixture = [](const char* name) {
        QFile file(zarotest::testDataPath(QLatin1String(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray word = fixture("helper/sample.docx");
    // A compound file that holds no Word document.
    const QByteArray compound = fixture("helper/binary.doc");
    ASSERT_FALSE(word.isEmpty());
    ASSERT_FALSE(compound.isEmpty());
    // The sound has a duration but no path, and its row expects true even with Quick Look not
    // allowed.
    KRecord* sound = doc(root, QuickTimeType);
    A::duration(*sound) = 3.5;
    // The two flags are the arguments of isQuickLook in their order, and the last field is the
    // expected answer.
    struct Case {
        const char* name;
        KRecord* record;
        bool allow, highlight;
        bool shown;
    };
    // Kept outside the table because three rows and the check after the loop use the same record.
    KRecord* unknown = withFile(UnknownType, QStringLiteral("a.xyz"), "x");
    // Rich text is shown if its bytes are a Word document, its name isn't .rtf and nothing is to
    // be highlighted: the same bytes pass as w.docx and fail as w.rtf. For the transcript the name
    // is enough, as talk.chat is never written. The extension's case is ignored, as calc.NB shows.
    const Case cases[] = {
        {"a sound", sound, false, true, true},
        {"a Word file kept as rich text", withFile(RTFType, QStringLiteral("w.docx"), word), true,
         false, true},
        {"a Word file under another name", withFile(RTFDType, QStringLiteral("w.bin"), word), true,
         false, true},
        {"the same, to highlight", withFile(RTFType, QStringLiteral("w2.docx"), word), true, true,
         false},
        {"a compound file of another kind", withFile(RTFType, QStringLiteral("c.doc"), compound),
         true, false, false},
        {"an RTF file", withFile(RTFType, QStringLiteral("r.rtf"), "{\\rtf1 x}"), true, false,
         false},
        {"a Word file named as RTF", withFile(RTFType, QStringLiteral("w.rtf"), word), true, false,
         false},
        {"rich text of a missing file", withFile(RTFType, QStringLiteral("gone.doc")), true, false,
         false},
        {"a chat transcript", withFile(RTFDType, QStringLiteral("talk.chat")), true, false, true},
        {"a notebook", withFile(PlainTextType, QStringLiteral("calc.NB"), "x"), true, false, true},
        {"a form", withFile(PlainTextType, QStringLiteral("f.fdf"), "x"), true, false, true},
        {"plain text", withFile(PlainTextType, QStringLiteral("t.txt"), "x"), true, false, false},
        {"a notebook without Quick Look", withFile(PlainTextType, QStringLiteral("c.nb"), "x"),
         false, false, false},
        {"an unknown file", unknown, true, false, true},
        {"an unknown file without Quick Look", unknown, false, false, false},
        {"an unknown file to highlight, no plug-in", unknown, true, true, true},
        {"a picture", withFile(PictureType, QStringLiteral("p.png"), "x"), true, false, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.record->isQuickLook(c.allow, c.highlight), c.shown) << c.name;
    // With a conversion on offer, the call that gave true in the table's highlighting row for this
    // record now gives false.
    services.convertible = {-1};
    EXPECT_FALSE(unknown->isQuickLook(true, true));
    // Checks the default arguments, which the table never uses.
    EXPECT_TRUE(sound->isQuickLook());
}

TEST_F(RecordConversions, PdfDocumentsAndTheirReadOnlyFlag)
{
    // A picture becomes a one-page PDF, always read-only.
    KRecord* picture = withFile(PictureType, QStringLiteral("p.jpg"), imageBytes("JPEG", 64, 48));
    // Starts as false, so the true expected below can only have been set by the call.
    bool readOnly = false;
    std::unique_ptr<QPdfDocument> document =
        picture->initPDFDocumentWithPath(path(QStringLiteral("p.jpg")), &readOnly);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 1);
    // One pixel becomes one point, so the picture of 64 by 48 gives a page of that size.
    EXPECT_EQ(document->pagePointSize(0).toSize(), QSize(64, 48));
    EXPECT_TRUE(readOnly);

    // A note or a highlight makes the document read-only; a link doesn't, although it is an
    // annotation too.
    const struct {
        const char* name;
        QStringList annotations;
        bool readOnly;
    } cases[] = {
        {"no annotations", {}, false},
        {"a note", {QStringLiteral("Text")}, true},
        {"a highlight", {QStringLiteral("Highlight")}, true},
        {"a link only", {QStringLiteral("Link")}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file =
            zarotest::writeFile(path(QStringLiteral("n.pdf")), pdfWithAnnotations(c.annotations));
        // The record is given no path of its own: the argument alone names the file to open. A new
        // record for each pass keeps the cases apart.
        KRecord* pdf = doc(root, PDFType);
        bool flag = false;
        document = pdf->initPDFDocumentWithPath(file, &flag);
        ASSERT_TRUE(document);
        EXPECT_EQ(document->pageCount(), 1);
        EXPECT_EQ(flag, c.readOnly);
        // The flag is optional, and a null pointer must not stop the document from opening.
        EXPECT_TRUE(pdf->initPDFDocumentWithPath(file, nullptr));
    }

    zarotest::LogCapture log;
    KRecord* pdf = doc(root, PDFType);
    // From here on each call must return null: for an empty path, a missing file, a damaged file
    // and a page tree that contains itself.
    EXPECT_FALSE(pdf->initPDFDocumentWithPath(QString(), &readOnly));
    EXPECT_FALSE(pdf->initPDFDocumentWithPath(path(QStringLiteral("nothing.pdf")), &readOnly));
    const QString damaged = zarotest::writeFile(path(QStringLiteral("d.pdf")), "%PDF-1.4 broken");
    EXPECT_FALSE(pdf->initPDFDocumentWithPath(damaged, &readOnly));
    // Following the children of this page tree would never end. The call has to notice the
    // repetition and report it in the log.
    const QString looping =
        zarotest::writeFile(path(QStringLiteral("loop.pdf")), pdfWithAnnotations({}, true));
    EXPECT_FALSE(pdf->initPDFDocumentWithPath(looping, &readOnly));
    EXPECT_TRUE(log.contains(QStringLiteral("contains itself")));
    // A record without a picture has nothing to convert.
    EXPECT_FALSE(withFile(PlainTextType, QStringLiteral("t.txt"), "x")
                     ->initPDFDocumentWithPath(path(QStringLiteral("t.txt")), &readOnly));
}

// Uses plain TEST without the fixture, since the conversion is a static function that needs no
// record tree.
TEST(RecordTypeIdentifiers, ContentTypeOfAnIdentifier)
{
    // The types are written as numbers, so renumbering them fails here as well. The address
    // matters for "public.url", where a feed: address gives 15 and any other, or none, gives 14.
    // Case is ignored, an identifier that isn't recognised gives 0, and an empty or null one gives
    // 63.
    const struct {
        QString uti;
        QString url;
        unsigned type;
    } cases[] = {
        {QStringLiteral("com.apple.rtfd"), QString(), 5},
        {QStringLiteral("com.apple.flat-rtfd"), QString(), 5},
        {QStringLiteral("public.rtf"), QString(), 4},
        {QStringLiteral("PUBLIC.RTF"), QString(), 4},
        {QStringLiteral("com.apple.webarchive"), QString(), 8},
        {QStringLiteral("public.html"), QString(), 7},
        {QStringLiteral("public.xml"), QString(), 9},
        {QStringLiteral("com.apple.xml-property-list"), QString(), 9},
        {QStringLiteral("public.plain-text"), QString(), 3},
        {QStringLiteral("public.utf8-plain-text"), QString(), 3},
        {QStringLiteral("public.shell-script"), QString(), 3},
        {QStringLiteral("com.adobe.pdf"), QString(), 12},
        {QStringLiteral("public.jpeg"), QString(), 11},
        {QStringLiteral("public.image"), QString(), 11},
        {QStringLiteral("com.apple.quicktime-movie"), QString(), 13},
        {QStringLiteral("public.mp3"), QString(), 13},
        {QStringLiteral("public.url"), QStringLiteral("feed://example.org/rss"), 15},
        {QStringLiteral("public.url"), QStringLiteral("https://example.org/"), 14},
        {QStringLiteral("public.url"), QString(), 14},
        {QStringLiteral("public.file-url"), QString(), 14},
        {QStringLiteral("public.folder"), QString(), 1},
        {QStringLiteral("com.apple.package"), QString(), 1},
        {QStringLiteral("public.data"), QString(), 0},
        {QStringLiteral("dyn.ah62d4rv4ge8"), QString(), 0},
        {QStringLiteral("org.example.unknown"), QString(), 0},
        {QStringLiteral(""), QString(), 63},
        {QString(), QString(), 63},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KRecord::convertUTI2Type(c.uti, c.url), c.type) << c.uti.toStdString();
}

TEST_F(RecordConversions, EmailFilesAndTheExtensionsOfASelection)
{
    // Both conditions must hold: the type is unknown and the last extension is eml or emlx in any
    // case. So "a.eml.txt" fails by its name and the plain text record by its type.
    const struct {
        unsigned type;
        QString storedPath;
        bool email;
    } emails[] = {
        {UnknownType, QStringLiteral("~/Mail/a.eml"), true},
        {UnknownType, QStringLiteral("~/Mail/a.EMLX"), true},
        {UnknownType, QStringLiteral("~/Mail/a.eml.txt"), false},
        {PlainTextType, QStringLiteral("~/Mail/a.eml"), false},
        {UnknownType, QString(), false},
    };
    for (const auto& c : emails) {
        KRecord* r = doc(root, c.type);
        A::path(*r) = c.storedPath;
        EXPECT_EQ(r->isEmail(), c.email) << c.storedPath.toStdString();
    }

    auto at = [this](const QString& storedPath, unsigned type = PlainTextType) {
        KRecord* r = doc(root, type);
        A::path(*r) = storedPath;
        return r;
    };
    // The group has a path with an extension too, yet "tgz" must not turn up in the result.
    KRecord* folder = group(QStringLiteral("Group"), root);
    A::path(*folder) = QStringLiteral("~/Projects.tgz");
    // Mixes ordinary files with entries that must add nothing: a null pointer, a group, an empty
    // path, a name without extension and the zrMeta, ZR2 and zrBase2 files.
    const QList<KRecord*> selection = {
        at(QStringLiteral("./a/report.pdf"), PDFType),
        at(QStringLiteral("./b/scan.pdf"), PDFType),
        nullptr,
        folder,
        at(QString()),
        at(QStringLiteral("~/Old.zrMeta")),
        at(QStringLiteral("~/Other.ZR2")),
        at(QStringLiteral("~/Base.zrBase2")),
        at(QStringLiteral("~/notes.txt")),
        at(QStringLiteral("~/noextension")),
        at(QStringLiteral("~/Scan.PDF"), PDFType),
        at(QStringLiteral("~/again.pdf"), PDFType),
    };
    // Extensions come in the order of their first appearance and are compared with their case. The
    // second "pdf" and again.pdf add nothing, while Scan.PDF adds an entry of its own.
    EXPECT_EQ(KRecord::extensionsForSelection(selection),
              (QStringList{QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("PDF")}));
    EXPECT_TRUE(KRecord::extensionsForSelection({}).isEmpty());
    // The extension "lock" is left out as well, so a selection of nothing but skipped entries
    // gives an empty list.
    EXPECT_TRUE(
        KRecord::extensionsForSelection({folder, at(QStringLiteral("~/x.lock"))}).isEmpty());
}

TEST_F(RecordConversions, SheetValuesAreNotKeptInTheRecord)
{
    KRecord* sheet = doc(root, SheetType);
    // The result has to be null and not merely empty, which isNull tells apart for a QString.
    EXPECT_TRUE(sheet->valuesSeparatedBy(QStringLiteral("\t"), true).isNull());
}
