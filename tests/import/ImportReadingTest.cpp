// Reading one file of each kind into a record, and what a failure leaves.

#include "frameworks/kernel/Node.h"
#include "ImportTestSupport.h"

#include "Zaro/exchange/import/WordPerfectText.h"
#include "platform/PropertyList.h"
#include "platform/WebArchive.h"
#include "tests/helpermedia/MediaFixtures.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace {

using importtest::ImportTest;

// Imports single files of many kinds and checks the record each leads to: its type, text, stored
// encoding, title and URL. The paths that yield no record are covered too, with what must then
// remain: the source in its place, an empty library and a line in the log. Tables pair small
// hand-made byte strings with the expected result, and the shared fixture supplies the database,
// the scratch folder and the captured log. The last test calls the WordPerfect reader directly on
// bytes built in memory.
class ImportReading : public ImportTest {};

TEST_F(ImportReading, TextIsReadInTheGivenOrTheDetectedEncodingWhichIsKept)
{
    struct Case {
        const char* name;
        // The UTF-16 rows pass their length, because a plain literal would end at its first NUL:
        // ten characters of two bytes make 20.
        QByteArray bytes;
        // -1 asks for detection. The first two rows hold the same bytes and differ only here:
        // detection settles on Windows Latin 1, while a given ISO Latin 1 is taken and stored as
        // given.
        int encoding;
        quint32 stored;
    } cases[] = {
        {"latin1.txt", "caf\xe9 cr\xe8me", -1, kStringEncodingWindowsCP1252},
        {"given.txt", "caf\xe9 cr\xe8me", int(kStringEncodingISOLatin1), kStringEncodingISOLatin1},
        {"utf8.txt", "caf\xc3\xa9 cr\xc3\xa8me", -1, kStringEncodingUTF8},
        // UTF-16 without a byte-order mark, either byte order.
        {"utf16le.txt", QByteArray("c\0a\0f\0\xe9\0 \0c\0r\0\xe8\0m\0e\0", 20), -1,
         kStringEncodingUTF16LittleEndian},
        {"utf16be.txt", QByteArray("\0c\0a\0f\0\xe9\0 \0c\0r\0\xe8\0m\0e", 20), -1,
         kStringEncodingUTF16BigEndian},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KBase2Import::SingleFileOptions options;
        options.encoding = c.encoding;
        KRecord* record = importOne(writeFixture(QString::fromUtf8(c.name), c.bytes), options);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->contentType(), unsigned(PlainTextType));
        // The stored encoding is what later reads go by, so it has to be right as well as the
        // text. All rows decode to the same ten characters.
        EXPECT_EQ(record->encoding(), c.stored);
        EXPECT_EQ(record->plainText(), QStringLiteral("café crème"));
    }
}

TEST_F(ImportReading, ScriptSourcesAreReadAndCompiledScriptsAreNot)
{
    struct Case {
        const char* name;
        // The compiled row passes 19 as its length, 16 characters and three bytes, so that its two
        // closing NULs are part of the file.
        QByteArray bytes;
        bool read;
    } cases[] = {
        {"source.applescript", "display dialog \"hi\"", true},
        // As a script record is exported: its source under the compiled
        // script's extension.
        {"exported.scpt", "display dialog \"hi\"", true},
        {"compiled.scpt", QByteArray("FasdUAS 1.101.10\x0e\x00\x00", 19), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = importOne(writeFixture(QString::fromUtf8(c.name), c.bytes), {});
        // Checks both directions: a readable source must give a record, and a compiled script must
        // give none, although it shares its extension with the exported source.
        EXPECT_EQ(record != nullptr, c.read);
        if (record) {
            EXPECT_EQ(record->contentType(), unsigned(ScriptType));
            // Stops before the field is used below, where a missing one would crash the test run.
            ASSERT_TRUE(record->textField());
            EXPECT_EQ(record->textField()->copyOfStringOfChildsWithUserFlags(0x4000, QStringLiteral(" ")),
                      QStringLiteral("display dialog \"hi\""));
        }
    }
}

TEST_F(ImportReading, MarkupIsReadInItsDeclaredCharsetAndOnlyAGivenOneIsKept)
{
    // The literal is split before the "e" because a hex escape takes in every hex digit that
    // follows: "\x9fe" would be read as one character that does not fit a byte.
    const QByteArray plain = "<html><body>Gr\xc3\xbc\xc3\x9f"
                             "e</body></html>";
    const QByteArray declared =
        "<html><head><meta charset=\"utf-8\"></head><body>Gr\xc3\xbc\xc3\x9f"
        "e</body></html>";
    const QByteArray xml = "<note>Gr\xc3\xbc\xc3\x9f"
                           "e</note>";
    struct Case {
        const char* name;
        // A reference to one of the three pages above, so rows share their bytes and differ only
        // in what the caller passes along.
        const QByteArray& page;
        const char* contentType; // a download's, or null
        int encoding;            // the caller's default
        // Read as Latin 1, the bytes C3 BC of "ü" become "Ã¼". The wrongly decoded word stops
        // there because the second byte of "ß" has no printable Latin 1 character.
        const char* word;
        // 0 means that no encoding is kept. That is right where the page declares its own or where
        // the fallback was used, as a later read comes to the same result without help.
        quint32 stored;
    } cases[] = {
        // The page's own declaration is found again by every later read.
        {"declared.html", declared, nullptr, -1, "Grüße", 0},
        {"declared-default.html", declared, nullptr, int(kStringEncodingWindowsCP1252), "Grüße", 0},
        // Without one: the server's charset, else the caller's default, else Latin 1.
        {"served.html", plain, "text/html; charset=utf-8", -1, "Grüße", kStringEncodingUTF8},
        {"unnamed.html", plain, "text/html", -1, "GrÃ¼", 0},
        {"default.html", plain, nullptr, int(kStringEncodingUTF8), "Grüße", kStringEncodingUTF8},
        {"latin.html", plain, nullptr, -1, "GrÃ¼", 0},
        // XML without a declaration is UTF-8.
        {"note.xml", xml, nullptr, -1, "Grüße", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KBase2Import::SingleFileOptions options;
        options.encoding = c.encoding;
        // Only rows with a content type count as downloads. For the others the null pointer
        // becomes a null string on the next line.
        options.download = c.contentType != nullptr;
        options.contentType = QString::fromUtf8(c.contentType);
        KRecord* record = importOne(writeFixture(QString::fromUtf8(c.name), c.page), options);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->encoding(), c.stored);
        // Every later read finds the same text.
        EXPECT_TRUE(record->source().contains(QString::fromUtf8(c.word)))
            << record->source().toStdString();
        // Plain text is compared for HTML records only; the XML row is covered by its source
        // above.
        if (record->contentType() == HTMLType) {
            EXPECT_TRUE(record->plainText().contains(QString::fromUtf8(c.word)));
        }
    }
}

TEST_F(ImportReading, ATextTemplateIsStoredAsANewFileNamedAfterItsTitle)
{
    // The placeholder stands in the file name as well as in the text, since the title has to be
    // filled in too.
    const QString file =
        writeFixture(QStringLiteral("Letter %name%.txt"), "Dear %name%,\nthanks.");
    // Kept for the last check: filling in the placeholders must not write to the template.
    const QByteArray before = contentOf(file);
    KBase2Import::SingleFileOptions options;
    options.isTemplate = true;
    options.placeholders = {{QStringLiteral("%name%"), QStringLiteral("Ada")}};
    KRecord* record = importOne(file, options);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title(), QStringLiteral("Letter Ada.txt"));
    EXPECT_EQ(contentOf(record->path()), QByteArray("Dear Ada,\nthanks."));
    EXPECT_TRUE(record->path().endsWith(QStringLiteral(".txt")));
    // Only the beginning is fixed, which leaves room for an ending that makes the name unique; the
    // extension is checked separately above.
    EXPECT_TRUE(QFileInfo(record->path()).fileName().startsWith(QStringLiteral("Letter Ada")));
    // The filled-in text is a newly written file, and its encoding is recorded as UTF-8.
    EXPECT_EQ(record->encoding(), kStringEncodingUTF8);
    // The template itself is neither copied nor changed.
    EXPECT_EQ(filesInLibrary(), QStringList({record->path()}));
    EXPECT_EQ(contentOf(file), before);
}

TEST_F(ImportReading, LinkFilesBecomeBookmarksAndUnreadableOnesNothing)
{
    const QString good = path(QStringLiteral("site.zrLink"));
    // Writes a property list whose root is a dictionary with a "url" entry, the form that becomes
    // a bookmark. The bad files below each miss a part of it.
    ASSERT_TRUE(platform::PropertyList::writeFile(
        QVariantMap{{QStringLiteral("url"), QStringLiteral("https://example.org/page")}}, good,
        platform::PropertyList::Format::Xml));
    KRecord* bookmark = importOne(good);
    ASSERT_NE(bookmark, nullptr);
    EXPECT_EQ(bookmark->contentType(), unsigned(BookmarkType));
    EXPECT_EQ(bookmark->stringURL(), QStringLiteral("https://example.org/page"));

    // Three ways to fail: no property list at all, a valid one whose root is an array, and an
    // empty file.
    struct Bad {
        const char* name;
        QByteArray bytes;
    } bad[] = {{"text.zrLink", "just text"},
               {"array.zrLink", "<plist><array><string>x</string></array></plist>"},
               {"empty.zrLink", ""}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        const QString file = writeFixture(QString::fromUtf8(b.name), b.bytes);
        EXPECT_EQ(importOne(file), nullptr);
        // The log line carries the path of the source file, so a failure can be traced to it
        // although no record exists.
        EXPECT_TRUE(shell.logged(file, QStringLiteral("Failed")));
    }
}

TEST_F(ImportReading, PDFsAreReadByTheHelperAndTheirTroublesLogged)
{
    // Two texts make two pages, which is the count expected below.
    const QString text = writeFixture(
        QStringLiteral("paper.pdf"),
        mediatest::pdfWithPages({QStringLiteral("Findable words"), QStringLiteral("More")}));
    KRecord* paper = importOne(text);
    ASSERT_NE(paper, nullptr);
    EXPECT_EQ(paper->contentType(), unsigned(PDFType));
    EXPECT_EQ(paper->numberOfPages(), 2u);
    EXPECT_TRUE(paper->path().startsWith(kbase->filesPath()));
    EXPECT_FALSE(shell.logged(text, QStringLiteral("No text")));

    // One page with a null text gives a valid PDF without words. The record is still made and only
    // the log tells of the missing text, whereas the first PDF must not be logged that way.
    const QString blank =
        writeFixture(QStringLiteral("blank.pdf"), mediatest::pdfWithPages({QString()}));
    EXPECT_NE(importOne(blank), nullptr);
    EXPECT_TRUE(shell.logged(blank, QStringLiteral("No text")));
}

TEST_F(ImportReading, OtherFilesTakeTheirMetadataOrAreLoggedAsUnknown)
{
    // Neither the extension nor the two control bytes point to a known kind, so the file becomes a
    // record of unknown type and is logged as such.
    const QString unknown = writeFixture(QStringLiteral("blob.xyz9"), QByteArray("\x01\x02", 2));
    KRecord* plain = importOne(unknown);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->contentType(), unsigned(UnknownType));
    EXPECT_TRUE(shell.logged(unknown, QStringLiteral("Unknown")));

    import.mode = 2;
    import.metadata = QVariantMap{{QStringLiteral("kMDItemTitle"), QStringLiteral("Real title")},
                                  {QStringLiteral("kMDItemComment"), QStringLiteral("<comments>")},
                                  {QStringLiteral("kMDItemURL"), QStringLiteral("https://a.b/c")},
                                  {QStringLiteral("kMDItemTextContent"), QStringLiteral("inside")}};
    // Has the same unknown extension as the first file, so the different outcome is due to the
    // metadata set just above.
    const QString described =
        writeFixture(QStringLiteral("described.xyz9"), QByteArray("\x03\x04", 2));
    KRecord* record = importOne(described);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->title(), QStringLiteral("Real title"));
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://a.b/c"));
    // "<comments>" is a placeholder in angle brackets and not something a user wrote, so it must
    // not become the record's comment.
    EXPECT_TRUE(record->comment().isEmpty());
    // Metadata was found for this file, which is enough to keep it out of the log of unknown
    // files.
    EXPECT_FALSE(shell.logged(described, QStringLiteral("Unknown")));
}

TEST_F(ImportReading, AFailedFileLeavesNoCopyAndAMovedOneGoesBack)
{
    // A script file without any source cannot become a record.
    for (bool move : {false, true}) {
        SCOPED_TRACE(move);
        // The flag becomes 0 or 1 in the name, so the two rounds use separate files,
        // empty0.applescript and empty1.applescript, and log lines of one cannot satisfy the
        // other.
        const QString file = writeFixture(QStringLiteral("empty%1.applescript").arg(move), "");
        KBase2Import::SingleFileOptions options;
        options.deleteFiles = move;
        EXPECT_EQ(importOne(file, options), nullptr);
        // With deleteFiles set the import may take the source away, so on failure it has to be
        // back at its old path; without it, it must simply still be there.
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_TRUE(filesInLibrary().isEmpty());
        EXPECT_TRUE(shell.logged(file, QStringLiteral("Failed")));
    }
}

TEST_F(ImportReading, ATemporaryFileHandedOverForIndexingIsCopied)
{
    // The test's folder lies in the temporary folder.
    const QString file = writeFixture(QStringLiteral("temp.txt"), "short-lived");
    KBase2Import::SingleFileOptions options;
    // Indexing is asked for but not done: a record pointing at a temporary file would lose its
    // content once that is cleaned up. The checks below therefore want a path in the database and
    // exactly one library file.
    options.indexOnly = true;
    KRecord* record = importOne(file, options);
    ASSERT_NE(record, nullptr);
    EXPECT_FALSE(record->indexed());
    EXPECT_TRUE(record->path().startsWith(kbase->filesPath()));
    EXPECT_EQ(filesInLibrary().size(), 1);
}

TEST_F(ImportReading, RichTextWordAndWebArchivesBecomeTheirRecords)
{
    KRecord* rtf = importOne(writeFixture(QStringLiteral("note.rtf"),
                                          "{\\rtf1\\ansi {\\b Bold} words}"));
    ASSERT_NE(rtf, nullptr);
    EXPECT_EQ(rtf->contentType(), unsigned(RTFType));
    EXPECT_TRUE(rtf->plainText().contains(QStringLiteral("Bold words")));

    const QString docx = path(QStringLiteral("sample.docx"));
    ASSERT_TRUE(QFile::copy(zarotest::testDataPath(QStringLiteral("helper/sample.docx")), docx));
    KRecord* word = importOne(docx);
    ASSERT_NE(word, nullptr);
    // Either type is accepted, as it depends on whether the converted document needs a package for
    // attachments.
    EXPECT_TRUE(word->contentType() == RTFType || word->contentType() == RTFDType);
    EXPECT_FALSE(word->plainText().isEmpty());
    // Kept as the rich text it became: no copy of the original is left
    // beside it (one its rich text lacks something of is inside its package).
    for (const QString& kept : filesInLibrary())
        EXPECT_FALSE(kept.endsWith(QStringLiteral(".docx")) &&
                     !kept.contains(QStringLiteral(".rtfd/")))
            << kept.toStdString();

    const QString archive = path(QStringLiteral("saved.webarchive"));
    // The URL belongs to the main resource inside the archive. It has to reach the record from
    // there, as the import call passes none.
    platform::WebArchive page(platform::WebResource(
        "<html><head><title>T</title></head><body><p>Saved words</p></body></html>",
        QStringLiteral("https://example.org/saved"), QStringLiteral("text/html"),
        QStringLiteral("utf-8")));
    // Writing is asserted so that a failure to build the archive is not taken for a failure to
    // import it.
    ASSERT_TRUE(page.writeToFile(archive));
    KRecord* web = importOne(archive);
    ASSERT_NE(web, nullptr);
    EXPECT_EQ(web->contentType(), unsigned(WebArchiveType));
    EXPECT_EQ(web->stringURL(), QStringLiteral("https://example.org/saved"));
}

TEST_F(ImportReading, FilesNamedAsOtherKindsAreReadAsWhatTheyHold)
{
    struct Case {
        const char* name;
        // The UTF-16 row passes 18 as its length, nine characters of two bytes, since its NULs
        // would otherwise cut the literal after the "N".
        QByteArray bytes;
        unsigned type;
        // Null for the drawing, which is checked by its type alone.
        const char* text; // in its plain text, or null
    } cases[] = {
        // A Graphviz graph under a Word template's extension: its text.
        {"graph.dot", "digraph G {\n  a -> b;\n}\n", PlainTextType, "a -> b"},
        // Text called a Word document, in UTF-16 without a mark.
        {"note.doc", QByteArray("N\0o\0t\0e\0 \0t\0e\0x\0t\0", 18), PlainTextType, "Note text"},
        // A drawing is a picture.
        {"drawing.svg",
         "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"40\" height=\"20\">"
         "<rect width=\"40\" height=\"20\" fill=\"blue\"/></svg>",
         PictureType, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* record = importOne(writeFixture(QString::fromUtf8(c.name), c.bytes));
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->contentType(), c.type);
        // The title keeps the extension even where the content turned out to be something else:
        // "note.doc" stays the title of a plain text record.
        EXPECT_EQ(record->title(), QString::fromUtf8(c.name));
        if (c.text) {
            EXPECT_TRUE(record->plainText().contains(QString::fromUtf8(c.text)));
        }
        EXPECT_TRUE(QFileInfo(record->path()).exists());
    }
    // A damaged Word document holds no text: still no record.
    EXPECT_EQ(importOne(writeFixture(QStringLiteral("broken.doc"),
                                     QByteArray("\xD0\xCF\x11\xE0\0\0\0\0", 8))),
              nullptr);
}

TEST(WordPerfectText, TheDocumentAreaIsReadAndCodesSteppedOver)
{
    // A version 5 header: the document area begins at byte 16.
    QByteArray data("\xFFWPC\x10\x00\x00\x00\x01\x0A\x00\x00\x00\x00\x00\x00", 16);
    // The text begins at offset 16, the value stored in bytes 4 to 7 of the header with the low
    // byte first.
    data += "Hello";
    // The three bytes must vanish without leaving a space or cutting the word: "Hello" and "
    // world" join into "Hello world".
    data += QByteArray("\xC3\x0C\xC3", 3);          // bold on, fixed length 3
    data += " world";
    data += QByteArray("\x0A", 1);                 // hard return
    // After the code and its subtype come two length bytes, low byte first: 4, so "ABCD" is
    // skipped with the code and reading goes on at "Next". A wrong step would let those letters
    // into the text.
    data += QByteArray("\xD0\x01\x04\x00", 4) + "ABCD"; // a variable-length code
    data += "Next";
    EXPECT_EQ(wordPerfectTextOfData(data), QStringLiteral("Hello world\nNext"));
    // Damaged: no signature, an area beyond the end, a code cut short.
    EXPECT_TRUE(wordPerfectTextOfData("plain text").isNull());
    QByteArray beyond = data;
    // Moves the start of the document area from 16 to 127, past the end of the 43 bytes built
    // above. The result is null, as it is for data without the signature.
    beyond[4] = char(0x7F);
    EXPECT_TRUE(wordPerfectTextOfData(beyond).isNull());
    // Reuses the valid header, then ends inside a variable-length code before its length bytes.
    // Here the text read so far is kept, so damage at the end costs only what follows it.
    QByteArray cut = data.left(16) + QByteArray("ab\xD0\x01", 4);
    EXPECT_EQ(wordPerfectTextOfData(cut), QStringLiteral("ab"));
}

} // namespace
