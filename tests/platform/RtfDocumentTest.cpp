// Reading documents from files in any format, the HTML import and the
// attachment conventions of AttributedString.h.

#include "platform/AttributedString.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "platform/WebArchive.h"
#include "tests/platform/RtfTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QThread>
#include <QtGui/QFont>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>

using richtest::formatOf;
using zarotest::LogCapture;

// The tests of this group make their files through path() and writeFixture() of the base class.
// writeFixture() hands back the name of the file it wrote, so a test can pass it straight to the
// reader. The empty subclass only gives the group its name.
class RtfDocumentFiles : public zarotest::ScratchDirTest {};

// The reader gets neither an encoding nor options here, so it has to find the encoding from the
// bytes and report it among the document attributes. A byte-order mark is used up and is not part
// of the text.
TEST_F(RtfDocumentFiles, PlainTextInItsEncoding)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QString text;
        // The number expected under kCharacterEncodingDocumentAttribute: 4 for UTF-8 and for plain
        // ASCII or empty files, 10 for UTF-16 in either byte order, 12 for Windows Latin 1.
        int encoding;
    };
    // The UTF-16 cases pass their length, 6 bytes, because a literal alone would end at its first
    // zero byte. The Latin 1 literal is split after \xDF since the compiler would otherwise take
    // the following "e" as another hex digit. Its byte FC cannot occur in UTF-8, so the reader
    // must fall back, and 80 then reads as the euro sign. In the line-end case \r\n counts as one
    // break: "a\r\nb\rc\nd" has four lines, not five.
    const Case cases[] = {
        {"UTF-8", "Grüße €\nzwei", QStringLiteral("Grüße €\nzwei"), 4},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBFhi", QStringLiteral("hi"), 4},
        {"UTF-16 little-endian", QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("hi"), 10},
        {"UTF-16 big-endian", QByteArray("\xFE\xFF\0h\0i", 6), QStringLiteral("hi"), 10},
        {"Windows Latin 1",
         "Gr\xFC\xDF"
         "e \x80",
         QStringLiteral("Grüße €"), 12},
        {"line ends", "a\r\nb\rc\nd", QStringLiteral("a\nb\nc\nd"), 4},
        {"empty", "", QString(), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so a difference in the result can come from the bytes
        // alone.
        const QString file = writeFixture(QStringLiteral("plain.txt"), c.bytes);
        QVariantMap a;
        const std::unique_ptr<QTextDocument> d = platform::readRichTextFile(file, &a);
        // An empty file is still a document, not a failure. The check must stop the test when it
        // fails, as the next line dereferences the pointer.
        ASSERT_TRUE(d);
        EXPECT_EQ(platform::plainString(*d), c.text);
        EXPECT_EQ(a.value(platform::kDocumentTypeDocumentAttribute),
                  platform::kPlainTextDocumentType);
        EXPECT_EQ(a.value(platform::kCharacterEncodingDocumentAttribute).toInt(), c.encoding);
    }
}

// One small document, a bold word followed by a picture, is stored as RTF, flat RTFD, an RTFD
// package and HTML. Each form must come back with the same text, weight and picture bytes, so the
// loop below can use one set of checks and vary just the document type.
TEST_F(RtfDocumentFiles, EveryRichFormatByContent)
{
    const QByteArray png = richtest::pictureBytes();
    QTextDocument sample;
    QTextCursor c(&sample);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("bold"), bold);
    // The cursor stands behind the bold word after insertText(), so the attachment becomes the
    // fifth character of the sample.
    platform::insertTextAttachment(c, QStringLiteral("p.png"), png);

    // A lone RTF file has no folder of attachments beside it, so the writer has to put the picture
    // into the RTF itself for the byte comparison below to hold.
    const QString rtf = writeFixture(QStringLiteral("a.rtf"), platform::RtfWriter::write(sample));
    // The content decides, not the name.
    const QString rtfNamedTxt =
        writeFixture(QStringLiteral("a.txt"), platform::RtfWriter::write(sample));
    const QString flat =
        writeFixture(QStringLiteral("a.rtfd-flat"), platform::Rtfd::flatData(sample));
    // The package is named with path() and not made by writeFixture(), because writePackage()
    // creates it at that place itself.
    const QString package = path(QStringLiteral("a.rtfd"));
    ASSERT_TRUE(platform::Rtfd::writePackage(sample, {}, package));
    const QString html = writeFixture(
        QStringLiteral("page.html"),
        "<html><head><title>Page</title></head><body><b>bold</b><img src=\"p.png\"></body></html>");
    // The page names its picture by the relative address "p.png". No import options are passed
    // below, so the reader must resolve it against the folder of the page, and the picture has to
    // be there before the page is read.
    writeFixture(QStringLiteral("p.png"), png);

    const std::pair<QString, QString> cases[] = {
        {rtf, platform::kRTFTextDocumentType},   {rtfNamedTxt, platform::kRTFTextDocumentType},
        {flat, platform::kRTFDTextDocumentType}, {package, platform::kRTFDTextDocumentType},
        {html, platform::kHTMLTextDocumentType},
    };
    for (const auto& [file, type] : cases) {
        SCOPED_TRACE(file.toStdString());
        QVariantMap a;
        const std::unique_ptr<QTextDocument> d = platform::readRichTextFile(file, &a);
        ASSERT_TRUE(d);
        EXPECT_EQ(a.value(platform::kDocumentTypeDocumentAttribute), type);
        // An attachment shows in the plain string as one U+FFFC, so the whole text is five
        // characters long.
        EXPECT_EQ(platform::plainString(*d), QStringLiteral("bold\uFFFC"));
        EXPECT_GE(formatOf(*d, QStringLiteral("bold")).fontWeight(), int(QFont::Bold));
        const QList<platform::TextAttachment> at = platform::textAttachments(*d);
        // at[0] is read next, so a wrong count has to end the test here.
        ASSERT_EQ(at.size(), 1);
        EXPECT_EQ(at[0].data, png);
    }
    // The title comes from the HTML head, which the other formats of the sample lack, so it is
    // checked in a separate read with a fresh map.
    QVariantMap a;
    ASSERT_TRUE(platform::readRichTextFile(html, &a));
    EXPECT_EQ(a.value(platform::kTitleDocumentAttribute), QStringLiteral("Page"));
}

// A web archive carries a page together with its pictures. The import must take a picture from the
// archive when it is there and turn to the caller only for the rest.
TEST_F(RtfDocumentFiles, WebArchiveWithItsOwnPictures)
{
    const QByteArray png = richtest::pictureBytes();
    platform::WebArchive archive(
        platform::WebResource(QByteArray("<html><body><p>Caf\xE9</p><p><img src=\"img/p.png\"><img "
                                         "src=\"gone.png\"></p></body></html>"),
                              QStringLiteral("http://example.org/page.html"),
                              QStringLiteral("text/html"), QStringLiteral("ISO-8859-1")),
        {platform::WebResource(png, QStringLiteral("http://example.org/img/p.png"),
                               QStringLiteral("image/png"))});
    const QString file = path(QStringLiteral("page.webarchive"));
    ASSERT_TRUE(archive.writeToFile(file));
    QStringList asked;
    platform::HtmlImportOptions options;
    // The filter notes each address it is asked about and refuses it. It holds "asked" by
    // reference, so the list must live as long as the options are in use.
    options.allowResource = [&](const QUrl& url) {
        asked << url.toString();
        return false;
    };
    QVariantMap a;
    const std::unique_ptr<QTextDocument> d = platform::readRichTextFile(file, &a, options);
    ASSERT_TRUE(d);
    EXPECT_EQ(a.value(platform::kDocumentTypeDocumentAttribute),
              platform::kWebArchiveTextDocumentType);
    // The refused picture leaves no placeholder: the second paragraph has two img elements but
    // just one U+FFFC.
    EXPECT_EQ(platform::plainString(*d), QStringLiteral("Café\n\uFFFC"));
    const QList<platform::TextAttachment> at = platform::textAttachments(*d);
    ASSERT_EQ(at.size(), 1);
    EXPECT_EQ(at[0].data, png);
    // The attachment is named after the last part of its address, "img/p.png" giving "p.png".
    EXPECT_EQ(at[0].fileName, QStringLiteral("p.png"));
    // Only what the archive lacks goes to the caller's filter.
    EXPECT_EQ(asked, QStringList{QStringLiteral("http://example.org/gone.png")});
}

// A file that cannot be read must give a null document, an empty attribute map and at least one
// log line, whatever the cause.
TEST_F(RtfDocumentFiles, UnreadableFilesGiveNothingAndALogLine)
{
    // Writing a file inside "folder" makes the directory, which is then passed to the reader as if
    // it were a document.
    writeFixture(QStringLiteral("folder/x.txt"), "x");
    // The four bytes of binary.bin contain a zero, hence the explicit length. The three broken
    // files begin like their formats and then stop, so recognising the start is not enough to
    // succeed. An empty .rtf is refused, though an empty .txt is read as an empty text in the test
    // above.
    const QString cases[] = {
        path(QStringLiteral("absent.txt")),
        QString(),
        path(QStringLiteral("folder")),
        writeFixture(QStringLiteral("binary.bin"), QByteArray("\x01\x02\0\x03", 4)),
        writeFixture(QStringLiteral("letter.docx"), "PK\x03\x04 a zip"),
        writeFixture(QStringLiteral("broken.webarchive"), "bplist00 broken"),
        writeFixture(QStringLiteral("broken.rtfd"), "ZaroRTFD cut"),
        writeFixture(QStringLiteral("empty.rtf"), ""),
    };
    for (const QString& file : cases) {
        SCOPED_TRACE(file.toStdString());
        // A new capture for each file keeps the lines of one case from counting for the next.
        LogCapture log;
        // The map starts with an old entry to prove that the reader empties it on failure too, so
        // a caller cannot mistake earlier attributes for those of this file.
        QVariantMap a{{QStringLiteral("stale"), 1}};
        EXPECT_FALSE(platform::readRichTextFile(file, &a));
        EXPECT_TRUE(a.isEmpty());
        EXPECT_GE(log.count(), 1);
    }
}

// HTML is passed as bytes in this group; the scratch directory is there for the pictures that the
// pages refer to.
class RtfDocumentHtml : public zarotest::ScratchDirTest {};

// QByteArray() is null and QByteArray("") is merely empty. The first means no markup and is
// refused with one log line, the second is a page without content and gives an empty document. The
// log is counted before the second call, so that line belongs to the null input.
TEST_F(RtfDocumentHtml, NoMarkupIsNothing)
{
    LogCapture log;
    EXPECT_FALSE(platform::documentFromHtml(QByteArray()));
    EXPECT_EQ(log.count(), 1);
    const std::unique_ptr<QTextDocument> empty = platform::documentFromHtml(QByteArray(""));
    ASSERT_TRUE(empty);
    EXPECT_EQ(platform::plainString(*empty), QString());
}

// The page has four pictures with a letter around each: a local file, an http address, a data URL
// and a relative name. The letters show in the plain string which of the pictures were left out
// and where.
TEST_F(RtfDocumentHtml, ResourcesGoThroughTheCallersFilter)
{
    // Red stands for the local file, blue for both the data URL and whatever the fetcher returns,
    // so the comparison of bytes also proves the order.
    const QByteArray red = richtest::pictureBytes("PNG", Qt::red);
    const QByteArray blue = richtest::pictureBytes("PNG", Qt::blue);
    const QString local = writeFixture(QStringLiteral("local.png"), red);
    const QByteArray html = "<p>a<img src=\"" + QUrl::fromLocalFile(local).toEncoded() +
                            "\">b<img src=\"http://remote.example/r.png\">c"
                            "<img src=\"data:image/png;base64," +
                            blue.toBase64() + "\">d<img src=\"relative.png\">e</p>";
    struct Case {
        const char* name;
        bool allowRemote;
        QString expected;
        QList<QByteArray> pictures;
    };
    // Refusing the remote picture joins "b" and "c". The relative one, between "d" and "e", is
    // missing in both cases because no base address is given.
    const Case cases[] = {
        {"remote refused", false, QStringLiteral("a\uFFFCbc\uFFFCde"), {red, blue}},
        {"remote allowed", true, QStringLiteral("a\uFFFCb\uFFFCc\uFFFCde"), {red, blue, blue}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList asked;
        QStringList fetched;
        platform::HtmlImportOptions options;
        // The filter sees file and data addresses as well as remote ones, so it must admit those
        // two itself or their pictures would be dropped.
        options.allowResource = [&](const QUrl& url) {
            asked << url.scheme();
            return url.isLocalFile() || url.scheme() == QLatin1String("data") || c.allowRemote;
        };
        // The fetcher is for remote addresses; file and data URLs are loaded without it, as the
        // list "fetched" shows. With the timeout left at its default, the deadline must be a real
        // one, at most 15 seconds away.
        options.fetchResource = [&](const QUrl& url, QDeadlineTimer deadline) {
            fetched << url.toString();
            EXPECT_FALSE(deadline.isForever());
            EXPECT_LE(deadline.remainingTime(), 15000);
            return blue;
        };
        const std::unique_ptr<QTextDocument> d = platform::documentFromHtml(html, options);
        ASSERT_TRUE(d);
        EXPECT_EQ(platform::plainString(*d), c.expected);
        const QList<platform::TextAttachment> at = platform::textAttachments(*d);
        // The loop below indexes both lists with one counter, so their sizes must agree before it
        // runs.
        ASSERT_EQ(at.size(), c.pictures.size());
        for (int i = 0; i < at.size(); ++i)
            EXPECT_EQ(at[i].data, c.pictures[i]) << i;
        // A relative name without a base is never looked for (no file by name).
        EXPECT_EQ(asked.size(), 3);
        // A refused address must never reach the fetcher, which is why the list is empty in the
        // first case and not just the picture missing.
        EXPECT_EQ(fetched, c.allowRemote
                               ? QStringList{QStringLiteral("http://remote.example/r.png")}
                               : QStringList());
    }
}

TEST_F(RtfDocumentHtml, RelativeResourcesResolveAgainstTheBase)
{
    const QByteArray png = richtest::pictureBytes();
    writeFixture(QStringLiteral("site/img/p.png"), png);
    platform::HtmlImportOptions options;
    options.baseUrl = QUrl::fromLocalFile(path(QStringLiteral("site/index.html")));
    const std::unique_ptr<QTextDocument> d =
        platform::documentFromHtml("<img src=\"img/p.png\"><img src=\"img/p.png\">", options);
    ASSERT_TRUE(d);
    const QList<platform::TextAttachment> at = platform::textAttachments(*d);
    // Two uses are two attachments in the text, even though both formats point to one stored
    // resource.
    ASSERT_EQ(at.size(), 2);
    EXPECT_EQ(at[0].data, png);
    EXPECT_EQ(at[0].fileName, QStringLiteral("p.png"));
    // One picture used twice is stored once.
    EXPECT_EQ(richtest::formatAt(*d, 0).toImageFormat().name(),
              richtest::formatAt(*d, 1).toImageFormat().name());
}

TEST_F(RtfDocumentHtml, PicturesKeepTheNamesThePageGivesThem)
{
    const QByteArray red = richtest::pictureBytes("PNG", Qt::red);
    const QByteArray blue = richtest::pictureBytes("PNG", Qt::blue);
    // Two different pictures share the last part of their address. Naming attachments by that part
    // alone would make them collide.
    writeFixture(QStringLiteral("site/pic.png"), red);
    writeFixture(QStringLiteral("site/other/pic.png"), blue);
    platform::HtmlImportOptions options;
    options.baseUrl = QUrl::fromLocalFile(path(QStringLiteral("site/index.html")));
    const std::unique_ptr<QTextDocument> d = platform::documentFromHtml(
        "<img src=\"pic.png\"><img src=\"other/pic.png\"><img src=\"pic.png\">", options);
    ASSERT_TRUE(d);
    const QList<platform::TextAttachment> at = platform::textAttachments(*d);
    ASSERT_EQ(at.size(), 3);
    // The page's own name is no clash; two pictures of one name are numbered in their order.
    EXPECT_EQ(at[0].fileName, QStringLiteral("pic.png"));
    EXPECT_EQ(at[0].data, red);
    EXPECT_EQ(at[1].fileName, QStringLiteral("pic 2.png"));
    EXPECT_EQ(at[1].data, blue);
    // The third img repeats the first address, so it takes over the first picture and its name and
    // does not become "pic 3.png".
    EXPECT_EQ(at[2].fileName, QStringLiteral("pic.png"));
}

// The time limit covers the whole import and not each picture. The first load uses it up, so the
// second address is not tried, and the text still arrives without the pictures.
TEST_F(RtfDocumentHtml, LoadsStopWhenTimeIsUp)
{
    const QByteArray png = richtest::pictureBytes();
    int calls = 0;
    platform::HtmlImportOptions options;
    options.timeout = 0.05;
    // The fetcher blocks until the deadline it was given has passed. It would never return if the
    // import handed it an unlimited one.
    options.fetchResource = [&](const QUrl&, QDeadlineTimer deadline) {
        ++calls;
        while (!deadline.hasExpired())
            QThread::msleep(5); // a server that never answers
        return QByteArray();
    };
    LogCapture log;
    const std::unique_ptr<QTextDocument> d = platform::documentFromHtml(
        "<img src=\"http://a.example/1.png\">x<img src=\"http://a.example/2.png\">", options);
    ASSERT_TRUE(d);
    EXPECT_EQ(platform::plainString(*d), QStringLiteral("x"));
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("time is up")));
}

// Three sources of the charset are tried: a meta element in the markup, the name given by the
// caller, and neither, in which case the bytes are read as UTF-8.
TEST_F(RtfDocumentHtml, CharsetOfTheMarkupOrTheCaller)
{
    const std::unique_ptr<QTextDocument> declared = platform::documentFromHtml(
        "<meta charset=\"windows-1251\"><p>\xCF\xF0\xE8\xE2\xE5\xF2</p>");
    ASSERT_TRUE(declared);
    EXPECT_EQ(platform::plainString(*declared), QStringLiteral("Привет"));
    platform::HtmlImportOptions options;
    // A lone E9 followed by "<" is not valid UTF-8, so "é" can come out only if the name given
    // here is used.
    options.textEncodingName = QStringLiteral("ISO-8859-1");
    const std::unique_ptr<QTextDocument> given =
        platform::documentFromHtml("<p>caf\xE9</p>", options);
    ASSERT_TRUE(given);
    EXPECT_EQ(platform::plainString(*given), QStringLiteral("café"));
    const std::unique_ptr<QTextDocument> utf8 = platform::documentFromHtml("<p>café</p>");
    ASSERT_TRUE(utf8);
    EXPECT_EQ(platform::plainString(*utf8), QStringLiteral("café"));
}

// An inserter takes over the naming for a series of insertions. Its names must be those that
// single calls would give, including for names that stood in the document before it was made.
TEST(RtfDocumentAttachments, AnInserterNamesManyAttachmentsAsOneByOne)
{
    QTextDocument d;
    QTextCursor c(&d);
    platform::insertTextAttachment(c, QStringLiteral("pic 3.png"), "old");
    QStringList names;
    {
        platform::TextAttachmentInserter inserter(d);
        // The fourth "pic.png" finds 2 used and 3 taken by the old attachment, so it becomes "pic
        // 4.png". "dir/pic.png" loses its folder and then counts as one more "pic.png", number 5.
        for (const char* wanted :
             {"pic.png", "pic.png", "TXT.rtf", "pic.png", "dir/pic.png", "other.txt", "pic.png"})
            names << inserter.insert(c, QString::fromLatin1(wanted), "x");
        // No bytes means no attachment, and the empty name returned tells the caller so. The same
        // answer is given below to a cursor that belongs to another document.
        EXPECT_TRUE(inserter.insert(c, QStringLiteral("empty"), QByteArray()).isEmpty());
        QTextDocument elsewhere;
        QTextCursor foreign(&elsewhere);
        EXPECT_TRUE(inserter.insert(foreign, QStringLiteral("pic.png"), "x").isEmpty());
    }
    // "pic 3.png" was in the text already, "TXT.rtf" is the package's own.
    EXPECT_EQ(names, (QStringList{QStringLiteral("pic.png"), QStringLiteral("pic 2.png"),
                                  QStringLiteral("TXT 2.rtf"), QStringLiteral("pic 4.png"),
                                  QStringLiteral("pic 5.png"), QStringLiteral("other.txt"),
                                  QStringLiteral("pic 6.png")}));
    // One attachment from before and seven from the loop; the two refused insertions added none.
    EXPECT_EQ(platform::textAttachments(d).size(), 8);
    // The names given are kept: later attachments do not take them again,
    // even once the text no longer holds them.
    d.clear();
    EXPECT_EQ(platform::uniqueAttachmentName(d, QStringLiteral("pic.png")),
              QStringLiteral("pic 7.png"));
}

TEST(RtfDocumentAttachments, NamesAreUniqueAndSafe)
{
    QTextDocument d;
    QTextCursor c(&d);
    // The data are the digits 1 to 5 in the order of insertion, so the loop below can check each
    // attachment against its index plus one.
    const QString a = platform::insertTextAttachment(c, QStringLiteral("pic.png"), "1");
    const QString b = platform::insertTextAttachment(c, QStringLiteral("pic.png"), "2");
    const QString t = platform::insertTextAttachment(c, QStringLiteral("TXT.rtf"), "3");
    // "#", "?" and ":" have a meaning in a URL. The returned resource name therefore has to differ
    // from the file name, which is kept separately and stays as given.
    const QString odd = platform::insertTextAttachment(c, QStringLiteral("a#b?c:d.txt"), "4");
    // Folder parts are cut off, leaving "passwd", so that a name cannot lead out of the folder an
    // attachment is later saved to.
    const QString up = platform::insertTextAttachment(c, QStringLiteral("../../etc/passwd"), "5");
    EXPECT_TRUE(platform::insertTextAttachment(c, QStringLiteral("empty"), QByteArray()).isEmpty());
    EXPECT_EQ(a, QStringLiteral("pic.png"));
    EXPECT_EQ(b, QStringLiteral("pic 2.png"));
    EXPECT_NE(t, QStringLiteral("TXT.rtf"));
    const QList<platform::TextAttachment> at = platform::textAttachments(d);
    ASSERT_EQ(at.size(), 5);
    EXPECT_EQ(at[3].fileName, QStringLiteral("a#b?c:d.txt")); // kept as given
    EXPECT_EQ(at[4].fileName, QStringLiteral("passwd"));
    for (int i = 0; i < at.size(); ++i)
        EXPECT_EQ(at[i].data, QByteArray::number(i + 1));
    EXPECT_EQ(platform::plainString(d), QString(5, QChar(0xFFFC)));
    EXPECT_EQ(platform::uniqueAttachmentName(d, QStringLiteral("pic.png")),
              QStringLiteral("pic 3.png"));
    // The resource name is one a URL keeps as it is.
    EXPECT_EQ(QUrl(odd).path(), odd);
    EXPECT_EQ(platform::attachmentFileName(richtest::formatAt(d, 3)),
              QStringLiteral("a#b?c:d.txt"));

    // Odd names come back as they were from an RTFD.
    QTextDocument back;
    // The flat form is written and read again in memory. The fourth attachment must return under
    // its odd file name and with its own bytes.
    ASSERT_TRUE(platform::Rtfd::readData(platform::Rtfd::flatData(d), &back));
    const QList<platform::TextAttachment> again = platform::textAttachments(back);
    ASSERT_EQ(again.size(), 5);
    EXPECT_EQ(again[3].fileName, QStringLiteral("a#b?c:d.txt"));
    EXPECT_EQ(again[3].data, QByteArray("4"));
}

TEST(RtfDocumentAttachments, EveryAttachmentIsDrawnAndKeepsItsBytes)
{
    // A picture of 20 by 20 covers 400 pixels. The check below asks for 300 of pure red, which
    // leaves room for softened edges.
    const QByteArray png = richtest::pictureBytes("PNG", Qt::red, QSize(20, 20));
    const QByteArray pdf = "%PDF-1.4 no picture";
    QTextDocument d;
    QTextCursor c(&d);
    platform::insertTextAttachment(c, QStringLiteral("red.png"), png);
    platform::insertTextAttachment(c, QStringLiteral("doc.pdf"), pdf);
    EXPECT_TRUE(platform::hasTextAttachments(d));
    QImage canvas(200, 100, QImage::Format_RGB32);
    canvas.fill(Qt::white);
    QPainter p(&canvas);
    d.drawContents(&p);
    // Painting must be finished before the pixels of the canvas are read.
    p.end();
    int red = 0;
    int grey = 0;
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x) {
            const QColor px = canvas.pixelColor(x, y);
            // Each comparison adds 0 or 1. Grey means three equal channels below 200, so the white
            // ground, with 255 in each, is not counted.
            red += px == QColor(Qt::red);
            grey += px.red() == px.green() && px.green() == px.blue() && px.red() < 200;
        }
    EXPECT_GE(red, 300); // the picture
    EXPECT_GE(grey, 20); // the icon of the file that is no picture
    // Drawing changed no bytes.
    const QList<platform::TextAttachment> at = platform::textAttachments(d);
    ASSERT_EQ(at.size(), 2);
    EXPECT_EQ(at[0].data, png);
    EXPECT_TRUE(at[0].isPicture());
    EXPECT_EQ(at[1].data, pdf);
    EXPECT_FALSE(at[1].isPicture());
    QTextDocument none;
    // The character U+FFFC alone makes no attachment. hasTextAttachments() must go by the format
    // of the character, not by its code.
    platform::setPlainString(none, QStringLiteral("a\uFFFCb"));
    EXPECT_FALSE(platform::hasTextAttachments(none));
}
