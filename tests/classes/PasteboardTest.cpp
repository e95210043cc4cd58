/*
 * Checks an in-memory pasteboard, its bridge to the Qt clipboard and to drag data, and the varno
 * helpers that write and read links, strings, pictures and rich text. The order of calls is the
 * same throughout: types are declared first, values are then written under them or supplied later
 * by a provider callback, and reads come last. Null strings, null byte arrays and null pointers
 * stand for "nothing there", and the tests keep them apart from empty values. Tests on the general
 * pasteboard share the one clipboard of the process, so their fixture empties it before and after
 * each of them.
 */
#include "Classes/files/PasteboardExtensions.h"

#include "platform/AttributedString.h"
#include "platform/PropertyList.h"
#include "platform/RtfWriter.h"
#include "platform/Rtfd.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#include <QtGui/QColor>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using platform::Pasteboard;

// --- The pasteboard layer ---------------------------------------------------

TEST(Pasteboard, DeclaredTypesKeepTheirOrderAndOnlyTheyCanBeWritten)
{
    // A new board has no types, so even a plain string is refused: a write returns false unless
    // its type was declared before.
    Pasteboard board(QStringLiteral("test"));
    EXPECT_TRUE(board.types().isEmpty());
    EXPECT_FALSE(board.setString(QStringLiteral("x"), NSStringPboardType));

    // Five entries go in and three come out. The null name is dropped, and the second
    // NSHTMLPboardType is ignored, so that type keeps its first place.
    const qint64 first = board.declareTypes(
        {NSHTMLPboardType, NSStringPboardType, QString(), NSHTMLPboardType, NSRTFPboardType});
    EXPECT_EQ(board.types(), (QStringList{NSHTMLPboardType, NSStringPboardType, NSRTFPboardType}));
    EXPECT_TRUE(board.setString(QStringLiteral("plain"), NSStringPboardType));
    EXPECT_FALSE(board.setString(QStringLiteral("x"), NSTIFFPboardType));
    // A null byte array is refused even though RTF is declared. An empty but non-null array is a
    // legal value, as the last row of the decoding table in the next test shows.
    EXPECT_FALSE(board.setData(QByteArray(), NSRTFPboardType)) << "null data";
    EXPECT_EQ(board.stringForType(NSStringPboardType), QStringLiteral("plain"));
    // Null, not an empty string, tells a reader that the type was announced but holds nothing.
    EXPECT_TRUE(board.stringForType(NSHTMLPboardType).isNull()) << "declared, never written";
    EXPECT_TRUE(board.dataForType(NSTIFFPboardType).isNull());

    // The order of the argument decides, not that of the declaration. TIFF is skipped because the
    // board lacks it, then the string type wins over HTML, although HTML was declared first.
    EXPECT_EQ(
        board.availableTypeFromArray({NSTIFFPboardType, NSStringPboardType, NSHTMLPboardType}),
        NSStringPboardType);
    EXPECT_TRUE(board.availableTypeFromArray({NSTIFFPboardType}).isNull());
    EXPECT_TRUE(board.availableTypeFromArray({}).isNull());

    // A new declaration replaces everything.
    const qint64 second = board.declareTypes({NSTIFFPboardType});
    // Each declaration or clearing returns a higher change count, so a caller can keep the number
    // and notice later that the contents were replaced.
    EXPECT_GT(second, first);
    EXPECT_EQ(board.types(), QStringList{NSTIFFPboardType});
    // The text written under the first declaration must be gone, not merely hidden by the new type
    // list.
    EXPECT_TRUE(board.stringForType(NSStringPboardType).isNull());
    EXPECT_GT(board.clearContents(), second);
    EXPECT_TRUE(board.types().isEmpty());
}

// Each way of writing a value is paired with a raw read of the bytes, which pins the stored form
// as well as the round trip.
TEST(Pasteboard, ValuesReadInEveryForm)
{
    Pasteboard board;
    const QString list = QStringLiteral("list");
    const QString text = QStringLiteral("text");
    const QString bytes = QStringLiteral("bytes");
    board.declareTypes({list, text, bytes, NSURLPboardType});

    const QVariantList tree{QStringLiteral("a"), qint64(2), QVariantMap{{"k", true}}};
    ASSERT_TRUE(board.setPropertyList(tree, list));
    EXPECT_EQ(board.propertyListForType(list), QVariant(tree));
    // Parsing the raw bytes gives the same tree, so what the board holds is a serialized property
    // list that other readers of dataForType() can use.
    EXPECT_EQ(platform::PropertyList::read(board.dataForType(list)), QVariant(tree));
    // An array has no reading as a string: the result is null, not the serialized text.
    EXPECT_TRUE(board.stringForType(list).isNull());

    ASSERT_TRUE(board.setString(QStringLiteral("Grüße"), text));
    EXPECT_EQ(board.dataForType(text), QStringLiteral("Grüße").toUtf8());

    struct Case {
        // Raw bytes as another program might leave them; `expected` is the text stringForType()
        // must make of them.
        QByteArray data;
        QString expected;
    };
    // Bytes without a mark are read as UTF-8, a UTF-8 mark is dropped, and the two UTF-16 marks
    // select the byte order. The UTF-16 rows pass their length of 6 because their zero bytes would
    // otherwise end the array early. The last row is empty but not null.
    const Case cases[] = {
        {QByteArray("caf\xC3\xA9"), QStringLiteral("café")},
        {QByteArray("\xEF\xBB\xBFx"), QStringLiteral("x")},
        {QByteArray("\xFF\xFEh\0i\0", 6), QStringLiteral("hi")},
        {QByteArray("\xFE\xFF\0h\0i", 6), QStringLiteral("hi")},
        {QByteArray(""), QStringLiteral("")},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(board.setData(c.data, bytes));
        const QString got = board.stringForType(bytes);
        // A null QString compares equal to an empty one, so without this check the empty row would
        // also pass for a read that found nothing.
        EXPECT_FALSE(got.isNull());
        EXPECT_EQ(got, c.expected) << c.data.toHex().toStdString();
    }

    // Links travel as URI lists.
    ASSERT_TRUE(board.setString(QStringLiteral("http://h/a"), NSURLPboardType));
    // setString() on the link type adds the line ending that the text/uri-list format asks for, so
    // the raw bytes differ from the string that was passed in.
    EXPECT_EQ(board.dataForType(NSURLPboardType), QByteArray("http://h/a\r\n"));
    // Reading skips lines that start with # and takes the first link: of the three lines here only
    // the second is returned.
    ASSERT_TRUE(board.setData("# comment\r\nhttp://h/b\r\nhttp://h/c\r\n", NSURLPboardType));
    EXPECT_EQ(board.stringForType(NSURLPboardType), QStringLiteral("http://h/b"));
}

// Bad input shows up at two different moments: a value that cannot be serialized is refused on
// writing, while malformed bytes are accepted and fail only on reading.
TEST(Pasteboard, BadPropertyListsAreRefusedOrReadAsNothing)
{
    Pasteboard board;
    board.declareTypes({QStringLiteral("p")});
    zarotest::LogCapture log;
    // Neither a null variant nor a color has a property list form. Each refusal must also leave a
    // log record, hence at least two below.
    EXPECT_FALSE(board.setPropertyList(QVariant(), QStringLiteral("p")));
    EXPECT_FALSE(board.setPropertyList(QVariant::fromValue(QColor(Qt::red)), QStringLiteral("p")));
    EXPECT_GE(log.count(), 2);
    // The refused writes left nothing behind, so the type still reads as declared but empty.
    EXPECT_TRUE(board.propertyListForType(QStringLiteral("p")).isNull());

    // setData() stores bytes without parsing them, so this truncated list goes in. The log is
    // cleared next, so that the record counted at the end can only come from the failed read.
    ASSERT_TRUE(board.setData("<plist><dict><key>a", QStringLiteral("p")));
    log.clear();
    EXPECT_TRUE(board.propertyListForType(QStringLiteral("p")).isNull());
    EXPECT_GE(log.count(), 1);
}

// A provider is a promise: it runs when a declared type without a value is read, and is expected
// to write that value into the board it is handed.
TEST(Pasteboard, ProvidersFillTypesWhenAskedAndOnlyThen)
{
    Pasteboard board;
    int calls = 0;
    // Records which types the provider was asked for and in which order; the count alone would not
    // show that RTF never reached it.
    QStringList asked;
    board.declareTypes({NSStringPboardType, NSHTMLPboardType},
                       [&](Pasteboard& pb, const QString& type) {
                           ++calls;
                           asked.append(type);
                           EXPECT_EQ(&pb, &board);
                           // Only the string type gets a value. HTML is left out on purpose, to
                           // cover a provider that is asked and writes nothing.
                           if (type == NSStringPboardType)
                               pb.setString(QStringLiteral("made"), type);
                       });
    EXPECT_EQ(calls, 0) << "declaring asks for nothing";
    EXPECT_EQ(board.stringForType(NSStringPboardType), QStringLiteral("made"));
    EXPECT_EQ(board.stringForType(NSStringPboardType), QStringLiteral("made"));
    // Two reads, one call: the first read ran the provider, whose setString() stored the text, and
    // the second found it there.
    EXPECT_EQ(calls, 1) << "written once, kept";
    EXPECT_TRUE(board.stringForType(NSHTMLPboardType).isNull()) << "provider left it empty";
    EXPECT_TRUE(board.stringForType(NSRTFPboardType).isNull()) << "not declared: not asked";
    // HTML was asked for although it stayed empty. RTF was not, because an undeclared type is
    // answered with null before the provider comes in.
    EXPECT_EQ(asked, (QStringList{NSStringPboardType, NSHTMLPboardType}));

    // A provider that reads its own type does not recurse; one that throws is logged.
    Pasteboard other;
    // The inner read asks for the very type being provided. It must return null, since calling the
    // provider again from there would never end. The exception thrown afterwards must stay inside
    // the board, so that the outer read merely returns null.
    other.declareTypes({NSStringPboardType}, [](Pasteboard& pb, const QString& type) {
        EXPECT_TRUE(pb.stringForType(type).isNull());
        throw std::runtime_error("no data today");
    });
    // The capture has to exist before the read, because that is when the provider runs and its
    // exception message is logged.
    zarotest::LogCapture log;
    EXPECT_TRUE(other.stringForType(NSStringPboardType).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("no data today")));

    // addTypes extends the contents with its own provider.
    other.addTypes({NSTIFFPboardType},
                   [](Pasteboard& pb, const QString& type) { pb.setData("II*", type); });
    // Added types go behind the existing ones. TIFF is filled by the provider passed along with
    // it, not by the throwing one from the first declaration.
    EXPECT_EQ(other.types(), (QStringList{NSStringPboardType, NSTIFFPboardType}));
    EXPECT_EQ(other.dataForType(NSTIFFPboardType), QByteArray("II*"));
    Pasteboard empty;
    // A board without any declaration has nothing to extend, so addTypes() returns 0 instead of a
    // change count.
    EXPECT_EQ(empty.addTypes({NSTIFFPboardType}), 0);
}

// Named boards are shared: asking twice for a name gives the same pointer. The callers here do not
// own these boards and must not delete them.
TEST(Pasteboard, NamedPasteboardsAreProcessWide)
{
    Pasteboard* find = Pasteboard::pasteboardWithName(Pasteboard::findPasteboardName);
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find, Pasteboard::pasteboardWithName(Pasteboard::findPasteboardName));
    EXPECT_FALSE(find->isGeneral());
    EXPECT_EQ(Pasteboard::pasteboardWithName(Pasteboard::generalPasteboardName),
              Pasteboard::generalPasteboard());
    EXPECT_TRUE(Pasteboard::generalPasteboard()->isGeneral());
    // A null name gives a null pointer instead of a board, so a caller with an unchecked name has
    // to test the result.
    EXPECT_EQ(Pasteboard::pasteboardWithName(QString()), nullptr);
    // Each call makes a new board under a generated name. The last check shows that it is
    // registered under that name and can be found again by other code.
    Pasteboard* a = Pasteboard::pasteboardWithUniqueName();
    Pasteboard* b = Pasteboard::pasteboardWithUniqueName();
    EXPECT_NE(a, b);
    EXPECT_NE(a->name(), b->name());
    EXPECT_EQ(Pasteboard::pasteboardWithName(a->name()), a);
}

// The table runs in both directions, so no two of its types may share a MIME type: the way back
// would then return the wrong one for one of them.
TEST(Pasteboard, TypesMapToMimeTypesBothWays)
{
    struct Case {
        const QString& type;
        const char* mime;
    };
    const Case cases[] = {
        {NSStringPboardType, "text/plain"},
        {NSHTMLPboardType, "text/html"},
        {NSURLPboardType, "text/uri-list"},
        {ApplePNGPasteboardType, "image/png"},
        {NSRTFPboardType, "text/rtf"},
        {NSTIFFPboardType, "image/tiff"},
        {NSPDFPboardType, "application/pdf"},
        {AppleWebArchivePasteboardType, "application/x-webarchive"},
        {NSRTFDPboardType, "application/x-zaro-rtfd"},
        {WebURLsWithTitlesPboardType, "application/x-zaro-urls-with-titles"},
        {TarnwickPboardType, "application/x-zaro-tarnwick-clipping"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Pasteboard::mimeTypeForType(c.type), QString::fromLatin1(c.mime))
            << c.type.toStdString();
        EXPECT_EQ(Pasteboard::typeForMimeType(QString::fromLatin1(c.mime)), c.type) << c.mime;
    }
    // Parameters after the semicolon and the case of letters are ignored. application/rtf is
    // accepted as a second name for RTF, although the way out always uses text/rtf for it.
    EXPECT_EQ(Pasteboard::typeForMimeType(QStringLiteral("text/plain;charset=utf-8")),
              NSStringPboardType);
    EXPECT_EQ(Pasteboard::typeForMimeType(QStringLiteral("TEXT/HTML")), NSHTMLPboardType);
    EXPECT_EQ(Pasteboard::typeForMimeType(QStringLiteral("application/rtf")), NSRTFPboardType);

    // Other names travel encoded and come back unchanged; MIME types stay themselves.
    for (const QString& name :
         {QStringLiteral("Apple URL pasteboard type"), QStringLiteral("public.url"),
          QStringLiteral("Zaro2RecordPboardType"), QStringLiteral("100% ü; x"),
          QStringLiteral("image/webp")}) {
        // A name without a MIME type of its own is encoded into one, which must contain a slash
        // and no space, and decode to exactly the same name. In "100% ü; x" the percent sign, the
        // semicolon and the non-ASCII letter all need care: an unescaped semicolon would be taken
        // for the start of parameters.
        const QString mime = Pasteboard::mimeTypeForType(name);
        EXPECT_FALSE(mime.contains(u' ')) << mime.toStdString();
        EXPECT_TRUE(mime.contains(u'/')) << mime.toStdString();
        EXPECT_EQ(Pasteboard::typeForMimeType(mime), name) << mime.toStdString();
    }
    // A name that already is a MIME type passes through without the encoding, and a null name
    // stays null in both directions.
    EXPECT_EQ(Pasteboard::mimeTypeForType(QStringLiteral("image/webp")),
              QStringLiteral("image/webp"));
    EXPECT_TRUE(Pasteboard::mimeTypeForType(QString()).isNull());
    EXPECT_TRUE(Pasteboard::typeForMimeType(QString()).isNull());
}

// The real clipboard (in-process under the offscreen platform).
class GeneralPasteboard : public ::testing::Test {
protected:
    // The clipboard belongs to QGuiApplication, so a plain core application is not enough. A
    // failed ASSERT here keeps the test body from running with a null m_board.
    void SetUp() override
    {
        ASSERT_NE(qobject_cast<QGuiApplication*>(QCoreApplication::instance()), nullptr);
        m_board = Pasteboard::generalPasteboard();
        // The clipboard outlives a single test. Clearing it here and in TearDown() keeps one
        // test's contents out of the next.
        QGuiApplication::clipboard()->clear();
    }
    void TearDown() override { QGuiApplication::clipboard()->clear(); }
    // Borrowed from generalPasteboard(), which hands out the same board each time; the fixture
    // must not delete it.
    Pasteboard* m_board = nullptr;
};

// Writes through the board and looks at the result through Qt's clipboard, as another program
// would, then reads it back through the board.
TEST_F(GeneralPasteboard, OurContentsReachTheClipboardInTheirMimeTypes)
{
    int provided = 0;
    const qint64 before = m_board->changeCount();
    const qint64 count = m_board->declareTypes(
        {NSStringPboardType, NSHTMLPboardType, NSURLPboardType, ApplePNGPasteboardType},
        [&](Pasteboard& pb, const QString& type) {
            // Three of the four types are written directly below, so HTML is the only one left for
            // the provider and the counter must end at 1.
            ++provided;
            EXPECT_EQ(&pb, m_board);
            if (type == NSHTMLPboardType) pb.setString(QStringLiteral("<b>late</b>"), type);
        });
    EXPECT_GT(count, before);
    // The number returned by declareTypes() stays current, so a caller can compare it later to see
    // whether the contents are still its own.
    EXPECT_EQ(m_board->changeCount(), count);
    ASSERT_TRUE(m_board->setString(QStringLiteral("Grüße"), NSStringPboardType));
    ASSERT_TRUE(m_board->setString(QStringLiteral("http://h/a%20b"), NSURLPboardType));
    // Unequal sides make a mix-up of width and height visible in the size check further down.
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray png;
    QBuffer buffer(&png);
    // QImage::save() needs a device that is open for writing; the PNG bytes then land in `png`
    // through the buffer.
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    ASSERT_TRUE(m_board->setData(png, ApplePNGPasteboardType));

    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    // The formats come in the order of declaration. HTML is listed although its value does not
    // exist yet, so that a program pasting from the clipboard knows it can ask for it.
    EXPECT_EQ(mime->formats(),
              (QStringList{"text/plain", "text/html", "text/uri-list", "image/png"}));
    EXPECT_EQ(mime->text(), QStringLiteral("Grüße"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Grüße"));
    // Neither listing the formats nor reading the text may wake the provider; html() on the next
    // line is the first read that needs it.
    EXPECT_EQ(provided, 0);
    EXPECT_EQ(mime->html(), QStringLiteral("<b>late</b>"));
    EXPECT_EQ(provided, 1);
    ASSERT_EQ(mime->urls().size(), 1);
    EXPECT_EQ(mime->urls().first(), QUrl(QStringLiteral("http://h/a%20b")));
    // Qt finds the picture by decoding the PNG bytes, since no decoded image was ever put on the
    // clipboard.
    EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(4, 3));

    // Read back through the pasteboard, exactly as written.
    EXPECT_EQ(m_board->types(), (QStringList{NSStringPboardType, NSHTMLPboardType, NSURLPboardType,
                                             ApplePNGPasteboardType}));
    // The link keeps its %20 and the PNG is identical byte for byte, so the way through the
    // clipboard neither decodes links nor encodes pictures again.
    EXPECT_EQ(m_board->stringForType(NSURLPboardType), QStringLiteral("http://h/a%20b"));
    EXPECT_EQ(m_board->dataForType(ApplePNGPasteboardType), png);
}

// Contents set by someone else are seen through the board's type names, but are read-only for it.
TEST_F(GeneralPasteboard, OtherProgramsContentsReadUnderOurTypes)
{
    const qint64 before = m_board->changeCount();
    // setMimeData() takes ownership of the object, which is why it is made with a bare new and not
    // deleted here.
    auto* mime = new QMimeData;
    mime->setHtml(QStringLiteral("<p>Hi</p>"));
    mime->setText(QStringLiteral("Hi"));
    // An encoded name, in the form the board itself uses for types without a MIME type; it must be
    // decoded to public.url below.
    mime->setData(QStringLiteral("application/x-zaro-type.public.url"), "http://h/");
    mime->setData(QStringLiteral("image/webp"), "RIFF");
    QGuiApplication::clipboard()->setMimeData(mime);

    EXPECT_GT(m_board->changeCount(), before) << "a change by anyone counts";
    // The types follow the order in which the formats were set, HTML before text. The encoded name
    // is decoded, while image/webp has no type of its own and keeps its MIME name.
    EXPECT_EQ(m_board->types(),
              (QStringList{NSHTMLPboardType, NSStringPboardType, QStringLiteral("public.url"),
                           QStringLiteral("image/webp")}));
    EXPECT_EQ(m_board->stringForType(NSStringPboardType), QStringLiteral("Hi"));
    EXPECT_EQ(m_board->dataForType(QStringLiteral("image/webp")), QByteArray("RIFF"));
    EXPECT_EQ(varno::stringFromPasteboard(m_board), QStringLiteral("Hi"));
    EXPECT_EQ(varno::URL(m_board), QStringLiteral("http://h/"));
    // Someone else's contents cannot be written into.
    EXPECT_FALSE(m_board->setString(QStringLiteral("x"), NSStringPboardType));
    // As on an undeclared board, 0 says that nothing was added. To write here, a caller has to
    // declare types first and so take the clipboard over.
    EXPECT_EQ(m_board->addTypes({NSRTFPboardType}), 0);

    // A picture Qt holds decoded reads as PNG.
    QImage picture(5, 2, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QGuiApplication::clipboard()->setImage(picture);
    // setImage() stores a QImage and no encoded bytes. The board offers it as PNG only, and the
    // bytes read next are encoded from the picture.
    EXPECT_EQ(m_board->types(), QStringList{ApplePNGPasteboardType});
    const QImage back = QImage::fromData(m_board->dataForType(ApplePNGPasteboardType), "PNG");
    EXPECT_EQ(back.size(), picture.size());

    // The board must follow each change made directly on the clipboard, with no call on m_board in
    // between to refresh it.
    QGuiApplication::clipboard()->setText(QStringLiteral("only text"));
    EXPECT_EQ(m_board->types(), QStringList{NSStringPboardType});
    EXPECT_EQ(varno::stringFromPasteboard(m_board), QStringLiteral("only text"));
    QGuiApplication::clipboard()->clear();
    EXPECT_TRUE(m_board->types().isEmpty());
    EXPECT_TRUE(varno::stringFromPasteboard(m_board).isNull());
}

// Drag contents leave as a QMimeData and come back as a new board. The two halves differ in
// lifetime: a drop from this program still leans on the source's provider, while a foreign one is
// copied at once.
TEST(Pasteboard, DragDataCarriesContentsBothWays)
{
    Pasteboard drag;
    int provided = 0;
    drag.declareTypes({NSStringPboardType, QStringLiteral("Zaro2RecordPboardType")},
                      [&](Pasteboard& pb, const QString& type) {
                          ++provided;
                          // Answers any type with the record list. That is enough, because the
                          // title is written beforehand and so only the record type can get here.
                          pb.setPropertyList(QVariantList{QStringLiteral("uuid-1")}, type);
                      });
    drag.setString(QStringLiteral("title"), NSStringPboardType);
    // The caller owns the returned object; the smart pointer releases it at the end of the test.
    std::unique_ptr<QMimeData> mime(drag.createMimeData());
    ASSERT_TRUE(mime);
    // Both types are announced, the record type through its encoded name, while its provider has
    // still not been called.
    EXPECT_EQ(mime->formats().size(), 2);
    EXPECT_EQ(mime->text(), QStringLiteral("title"));
    EXPECT_EQ(provided, 0);

    // A drop inside the program keeps the promise.
    std::unique_ptr<Pasteboard> dropped = Pasteboard::pasteboardWithMimeData(mime.get());
    EXPECT_EQ(dropped->types(), drag.types());
    // Reading from the dropped board reaches the provider given to `drag`, exactly once. `drag`
    // and `mime` are both still alive at this point.
    EXPECT_EQ(dropped->propertyListForType(QStringLiteral("Zaro2RecordPboardType")),
              QVariant(QVariantList{QStringLiteral("uuid-1")}));
    EXPECT_EQ(provided, 1);

    // A drop from elsewhere is copied, so it outlives the drop's data.
    auto foreign = std::make_unique<QMimeData>();
    foreign->setText(QStringLiteral("dropped"));
    foreign->setUrls({QUrl(QStringLiteral("file:///tmp/a b.txt"))});
    std::unique_ptr<Pasteboard> copy = Pasteboard::pasteboardWithMimeData(foreign.get());
    // The source is destroyed before the first read, so a board that only kept a pointer to it
    // would fail here.
    foreign.reset();
    EXPECT_EQ(copy->types(), (QStringList{NSStringPboardType, NSURLPboardType}));
    EXPECT_EQ(copy->stringForType(NSStringPboardType), QStringLiteral("dropped"));
    // The space in the file name comes back as %20, because the link is stored in its encoded
    // form.
    EXPECT_EQ(copy->stringForType(NSURLPboardType), QStringLiteral("file:///tmp/a%20b.txt"));
    // Null data gives an empty board, not a null pointer, so the result can be used without a
    // check.
    EXPECT_TRUE(Pasteboard::pasteboardWithMimeData(nullptr)->types().isEmpty());
}

// --- Writing links, strings, pictures and rich text -------------------------

TEST(PasteboardSupport, LinkWithTitleGoesUnderFiveTypesInOrder)
{
    // `urlName` is the title trimmed for use as a name, `listTitle` the title as given. Both fall
    // back to the link when there is no title.
    struct Case {
        const char* title; // null: none
        const char* urlName;
        const char* listTitle;
    };
    // The fallback looks at the title before trimming. ".Doc:" gives the name "Doc", while the
    // list keeps ".Doc:". "..." trims down to nothing, and the name then stays empty instead of
    // becoming the link. Null and "" both count as having no title.
    const Case cases[] = {
        {nullptr, "http://h/a", "http://h/a"},
        {"", "http://h/a", "http://h/a"},
        {".Doc:", "Doc", ".Doc:"},
        {"~/A page/~", "A page", "~/A page/~"},
        {"...", "", "..."},
        {"Über uns", "Über uns", "Über uns"},
    };
    for (const Case& c : cases) {
        Pasteboard board;
        const QString url = QStringLiteral("http://h/a");
        varno::copyURLToPasteboard(url, &board, c.title ? QString::fromUtf8(c.title) : QString());
        // The order matters to readers that take the first type they understand: the plain string
        // leads here, whereas the untitled form puts the link type first.
        EXPECT_EQ(board.types(),
                  (QStringList{NSStringPboardType, NSURLPboardType, CorePasteboardFlavorTypeURL,
                               CorePasteboardFlavorTypeURLName, WebURLsWithTitlesPboardType}));
        EXPECT_EQ(board.stringForType(NSStringPboardType), url);
        EXPECT_EQ(board.stringForType(NSURLPboardType), url);
        EXPECT_EQ(board.stringForType(CorePasteboardFlavorTypeURL), url);
        EXPECT_EQ(board.stringForType(CorePasteboardFlavorTypeURLName),
                  QString::fromUtf8(c.urlName))
            << (c.title ? c.title : "nil");
        const QVariantList expected{QVariantList{url},
                                    QVariantList{QString::fromUtf8(c.listTitle)}};
        EXPECT_EQ(board.propertyListForType(WebURLsWithTitlesPboardType), QVariant(expected))
            << (c.title ? c.title : "nil");
        EXPECT_EQ(varno::URL(&board), url);
        EXPECT_EQ(varno::URLName(&board), QString::fromUtf8(c.urlName));
    }
}

TEST(PasteboardSupport, LinkAloneWritesPathForFileLinks)
{
    struct Case {
        const char* url;
        const char* string;
    };
    // A file link is written as a path with its escapes decoded, so a%20b becomes "a b", and the
    // scheme is recognized in either case. Other links keep their escapes: the http row still has
    // its %20.
    const Case cases[] = {
        {"file:///Users/a%20b/c.txt", "/Users/a b/c.txt"},
        {"FILE:///tmp/x", "/tmp/x"},
        {"http://h/a%20b", "http://h/a%20b"},
        {"mailto:a@b.org", "mailto:a@b.org"},
    };
    for (const Case& c : cases) {
        Pasteboard board;
        varno::copyURLToPasteboard(QString::fromUtf8(c.url), &board);
        EXPECT_EQ(board.types(), (QStringList{NSURLPboardType, NSStringPboardType}));
        EXPECT_EQ(board.stringForType(NSStringPboardType), QString::fromUtf8(c.string)) << c.url;
        // The link type holds the link exactly as given, even where the string next to it was
        // turned into a path.
        EXPECT_EQ(board.stringForType(NSURLPboardType), QString::fromUtf8(c.url));
    }
    // The titled form always writes the link itself.
    Pasteboard titled;
    varno::copyURLToPasteboard(QStringLiteral("file:///tmp/x"), &titled, QStringLiteral("x"));
    EXPECT_EQ(titled.stringForType(NSStringPboardType), QStringLiteral("file:///tmp/x"));

    Pasteboard untouched;
    // The HTML declaration serves as a marker: a null link must return before anything is
    // declared, or this type would vanish.
    untouched.declareTypes({NSHTMLPboardType});
    varno::copyURLToPasteboard(QString(), &untouched);
    varno::copyURLToPasteboard(QString(), &untouched, QStringLiteral("t"));
    EXPECT_EQ(untouched.types(), QStringList{NSHTMLPboardType});
    // A null board is accepted by both forms. There is nothing to compare; the calls only have to
    // return.
    varno::copyURLToPasteboard(QStringLiteral("http://h"), nullptr);
    varno::copyURLToPasteboard(QStringLiteral("http://h"), nullptr, QStringLiteral("t"));
}

TEST(PasteboardSupport, StringsAndReadingPreference)
{
    Pasteboard board;
    varno::copyToPasteboard(QStringLiteral("hello"), &board);
    EXPECT_EQ(board.types(), QStringList{NSStringPboardType});
    EXPECT_EQ(varno::stringFromPasteboard(&board), QStringLiteral("hello"));
    // A null string does not even declare the type again, so the earlier text survives.
    varno::copyToPasteboard(QString(), &board);
    EXPECT_EQ(varno::stringFromPasteboard(&board), QStringLiteral("hello"))
        << "null string: nothing";
    varno::copyToPasteboard(QStringLiteral("x"), nullptr);

    struct Case {
        // In `plain` and `tabular` a null means the type is not declared at all. In `html` it
        // means declared but never written, since HTML is declared in each row.
        const char* plain;
        const char* tabular;
        const char* html;
        const char* expected; // null: nil
    };
    // The preference is plain text, then tabular text, then HTML. The first row has all three and
    // gives "plain"; without plain text the tabular value wins, and HTML is returned with its
    // markup when it is the only one left.
    const Case cases[] = {
        {"plain", "a\tb", "<b>h</b>", "plain"}, {nullptr, nullptr, "<b>h</b>", "<b>h</b>"},
        {nullptr, "a\tb", "<b>h</b>", "a\tb"},  {"plain", nullptr, "<b>h</b>", "plain"},
        {nullptr, nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Pasteboard pb;
        // Tabular text goes to the front and plain text to the end, against the order of
        // preference. If the declaration order decided, the first row would give the tabular text.
        QStringList types{NSHTMLPboardType, NSRTFPboardType};
        if (c.tabular) types.prepend(NSTabularTextPboardType);
        if (c.plain) types.append(NSStringPboardType);
        pb.declareTypes(types);
        // RTF holds data in each row, yet the last row must read as null: RTF is not used as a
        // source for plain strings.
        pb.setData("{\\rtf1 r}", NSRTFPboardType);
        if (c.html) pb.setString(QString::fromUtf8(c.html), NSHTMLPboardType);
        if (c.plain) pb.setString(QString::fromUtf8(c.plain), NSStringPboardType);
        if (c.tabular) pb.setString(QString::fromUtf8(c.tabular), NSTabularTextPboardType);
        const QString got = varno::stringFromPasteboard(&pb);
        // The branch is needed because EXPECT_EQ cannot tell a null string from an empty one.
        if (c.expected)
            EXPECT_EQ(got, QString::fromUtf8(c.expected));
        else
            EXPECT_TRUE(got.isNull()) << "HTML declared but empty";
    }
    Pasteboard rtfOnly;
    rtfOnly.declareTypes({NSRTFPboardType});
    rtfOnly.setData("{\\rtf1 r}", NSRTFPboardType);
    EXPECT_TRUE(varno::stringFromPasteboard(&rtfOnly).isNull());
    EXPECT_TRUE(varno::stringFromPasteboard(nullptr).isNull());
}

// The document decides the format: without attachments it goes out as RTF, with one as RTFD.
// Reading has to restore the text, the formatting and the attached bytes.
TEST(PasteboardSupport, RichTextRoundTripsAsRtfOrRtfd)
{
    QTextDocument plainDoc;
    plainDoc.setPlainText(QStringLiteral("Bold words"));
    QTextCursor cursor(&plainDoc);
    // Moving to 4 with the anchor kept at 0 selects "Bold", so the format applies to that word and
    // not to the rest.
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);

    Pasteboard board;
    varno::copyToPasteboard(plainDoc, &board);
    ASSERT_EQ(board.types(), QStringList{NSRTFPboardType});
    EXPECT_TRUE(board.dataForType(NSRTFPboardType).startsWith("{\\rtf"));
    std::unique_ptr<QTextDocument> back = varno::attributedStringFromPasteboard(&board);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toPlainText(), QStringLiteral("Bold words"));
    QTextCursor check(back.get());
    // charFormat() describes the character before the cursor, so position 2 looks inside the bold
    // word.
    check.setPosition(2);
    EXPECT_EQ(check.charFormat().fontWeight(), int(QFont::Bold));

    QTextDocument withPicture;
    QTextCursor at(&withPicture);
    at.insertText(QStringLiteral("See "));
    QImage image(2, 2, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    ASSERT_FALSE(platform::insertTextAttachment(at, QStringLiteral("p.png"), png).isEmpty());
    // The board still holds RTF from above. Seeing RTFD as its only type proves that the copy
    // replaced the old contents instead of adding to them.
    varno::copyToPasteboard(withPicture, &board);
    ASSERT_EQ(board.types(), QStringList{NSRTFDPboardType});
    EXPECT_TRUE(platform::Rtfd::isFlatData(board.dataForType(NSRTFDPboardType)));
    back = varno::attributedStringFromPasteboard(&board);
    ASSERT_TRUE(back);
    const QList<platform::TextAttachment> attachments = platform::textAttachments(*back);
    ASSERT_EQ(attachments.size(), 1);
    // The picture comes back as the same PNG bytes, so it is carried as a file and not drawn and
    // encoded again.
    EXPECT_EQ(attachments.first().data, png);

    // RTFD is preferred over RTF.
    Pasteboard both;
    // The two types hold different documents, so the text read back tells which was used. RTF is
    // declared first to show that the order of declaration has no say.
    both.declareTypes({NSRTFPboardType, NSRTFDPboardType});
    both.setData(platform::RtfWriter::write(plainDoc), NSRTFPboardType);
    both.setData(platform::Rtfd::flatData(withPicture), NSRTFDPboardType);
    back = varno::attributedStringFromPasteboard(&both);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->toPlainText().startsWith(QStringLiteral("See ")));

    // An empty document still makes RTF.
    QTextDocument emptyDoc;
    Pasteboard emptyBoard;
    varno::copyToPasteboard(emptyDoc, &emptyBoard);
    EXPECT_EQ(emptyBoard.types(), QStringList{NSRTFPboardType});
    varno::copyToPasteboard(plainDoc, nullptr);
}

TEST(PasteboardSupport, RichTextReadingGivesNilForMissingOrBadData)
{
    Pasteboard textOnly;
    textOnly.declareTypes({NSStringPboardType, NSHTMLPboardType});
    textOnly.setString(QStringLiteral("text"), NSStringPboardType);
    textOnly.setString(QStringLiteral("<b>x</b>"), NSHTMLPboardType);
    // Plain text and HTML are not converted: a caller that wants them has to ask for the string
    // itself.
    EXPECT_FALSE(varno::attributedStringFromPasteboard(&textOnly));

    Pasteboard declaredOnly;
    declaredOnly.declareTypes({NSRTFPboardType});
    // The type is listed but has no bytes, which must give null instead of an empty document.
    EXPECT_FALSE(varno::attributedStringFromPasteboard(&declaredOnly));

    Pasteboard damaged;
    damaged.declareTypes({NSRTFPboardType, NSRTFDPboardType});
    damaged.setData("not rich text at all", NSRTFPboardType);
    damaged.setData("ZaroRTFD\0\0\0\1garbage", NSRTFDPboardType);
    // The capture starts after the writes, so the records it counts come from the attempt to read.
    zarotest::LogCapture log;
    EXPECT_FALSE(varno::attributedStringFromPasteboard(&damaged));
    EXPECT_GE(log.count(), 1);
    // With RTF declared alone, its damaged text is the only candidate, so this covers the RTF
    // reader by itself.
    damaged.declareTypes({NSRTFPboardType});
    damaged.setData("not rich text at all", NSRTFPboardType);
    EXPECT_FALSE(varno::attributedStringFromPasteboard(&damaged));
    EXPECT_FALSE(varno::attributedStringFromPasteboard(nullptr));
}

// The value of a TIFF's first IFD entry with the tag, or -1.
int tiffTag(const QByteArray& tiff, quint16 tag)
{
    // The header takes 8 bytes; anything shorter has no room for the offset of the first
    // directory.
    if (tiff.size() < 8) return -1;
    // "II" marks little-endian files. Anything else is read as big-endian, so the caller checks
    // the header first.
    const bool little = tiff.startsWith("II");
    auto u16 = [&](qsizetype at) -> quint32 {
        // Reading past the end gives 0 instead of touching foreign memory, so a cut-off file leads
        // to "not found" or 0. In a little-endian file the bytes 03 01 read as 0x0103, which is
        // 259.
        if (at + 2 > tiff.size()) return 0;
        const auto a = uchar(tiff[at]), b = uchar(tiff[at + 1]);
        return little ? quint32(a | b << 8) : quint32(b | a << 8);
    };
    auto u32 = [&](qsizetype at) -> quint32 {
        return little ? (u16(at) | u16(at + 2) << 16) : (u16(at) << 16 | u16(at + 2));
    };
    // Bytes 4 to 7 hold the offset of the first directory, which begins with a two-byte number of
    // entries.
    const quint32 ifd = u32(4);
    const quint32 count = u16(ifd);
    for (quint32 i = 0; i < count; ++i) {
        // Entries are 12 bytes long and follow the two-byte count. With the directory at offset 8,
        // entry 0 starts at 10 and entry 1 at 22.
        const qsizetype entry = ifd + 2 + 12 * i;
        // The value field starts 8 bytes into the entry. A SHORT sits at its front in both byte
        // orders, so two bytes are enough; a wider value would be cut.
        if (u16(entry) == tag) return int(u16(entry + 8)); // a SHORT value
    }
    return -1;
}

TEST(PasteboardSupport, PicturesGoAsLzwTiff)
{
    QImage image(32, 16, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    Pasteboard board;
    varno::copyToPasteboard(image, &board);
    ASSERT_EQ(board.types(), QStringList{NSTIFFPboardType});
    const QByteArray tiff = board.dataForType(NSTIFFPboardType);
    ASSERT_TRUE(tiff.startsWith("II*") || tiff.startsWith("MM"));
    // Tag 259 is Compression in the TIFF format. The check reads the raw bytes because a decoded
    // QImage no longer shows how it was compressed.
    EXPECT_EQ(tiffTag(tiff, 259), 5) << "LZW compression";
    QImage back = QImage::fromData(tiff, "TIFF");
    EXPECT_EQ(back.size(), image.size());
    // LZW loses nothing, so the green value has to be exactly 200.
    EXPECT_EQ(back.pixelColor(3, 3).green(), 200);

    // No TIFF from a null picture: the pasteboard keeps what it had.
    Pasteboard kept;
    varno::copyToPasteboard(QStringLiteral("before"), &kept);
    // Comparing the count and not just the text shows that the null picture is turned away before
    // any declaration.
    const qint64 count = kept.changeCount();
    varno::copyToPasteboard(QImage(), &kept);
    EXPECT_EQ(kept.changeCount(), count);
    EXPECT_EQ(kept.stringForType(NSStringPboardType), QStringLiteral("before"));
    varno::copyToPasteboard(image, nullptr);
}

// --- Reading links ----------------------------------------------------------

TEST(PasteboardSupport, LinksAndTitlesByPreference)
{
    struct Case {
        // Each type holds its own name plus "-value", so the string that comes back shows which
        // type it was taken from.
        QStringList types; // each holds "<type>-value"
        const char* url;   // type whose value URL() gives; null: none
        const char* name;
    };
    // NSURLPboardType and the Apple type both win over public.url, although that is declared
    // first. For names, the core flavor type wins over public.url-name. Link and name are looked
    // up separately, so a board may have one without the other. "PUBLIC.URL" shows that type names
    // are matched with their case.
    const Case cases[] = {
        {{QStringLiteral("public.url"), NSURLPboardType}, "NSURLPboardType", nullptr},
        {{QStringLiteral("public.url"), QStringLiteral("Apple URL pasteboard type")},
         "Apple URL pasteboard type",
         nullptr},
        {{QStringLiteral("public.url"), QStringLiteral("public.url-name")},
         "public.url",
         "public.url-name"},
        {{CorePasteboardFlavorTypeURL, CorePasteboardFlavorTypeURLName,
          QStringLiteral("public.url-name")},
         "CorePasteboardFlavorType 0x75726C20",
         "CorePasteboardFlavorType 0x75726C6E"},
        {{NSStringPboardType, QStringLiteral("PUBLIC.URL")}, nullptr, nullptr},
        {{}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        Pasteboard board;
        board.declareTypes(c.types);
        for (const QString& t : c.types)
            board.setString(t + QStringLiteral("-value"), t);
        const QString url = varno::URL(&board);
        const QString name = varno::URLName(&board);
        if (c.url) {
            EXPECT_EQ(url, QString::fromUtf8(c.url) + QStringLiteral("-value"));
            // _typeForURL() must name the same type that URL() took its value from.
            EXPECT_EQ(varno::_typeForURL(&board), QString::fromUtf8(c.url));
        } else {
            EXPECT_TRUE(url.isNull());
            EXPECT_TRUE(varno::_typeForURL(&board).isNull());
        }
        // The contains functions must agree with the getters in each row, so a caller may test
        // first and then read.
        EXPECT_EQ(varno::containsURL(&board), c.url != nullptr);
        if (c.name)
            EXPECT_EQ(name, QString::fromUtf8(c.name) + QStringLiteral("-value"));
        else
            EXPECT_TRUE(name.isNull());
        EXPECT_EQ(varno::containsURLName(&board), c.name != nullptr);
    }
    EXPECT_TRUE(varno::URL(nullptr).isNull());
    EXPECT_FALSE(varno::containsURL(nullptr));
    EXPECT_TRUE(varno::URLName(nullptr).isNull());
    EXPECT_FALSE(varno::containsURLName(nullptr));
}

TEST(PasteboardSupport, TypeConstantsAndExtensions)
{
    // The constants are compared with literal text because they are looked up by spelling: a
    // changed letter would stop matching contents declared under the old name.
    EXPECT_EQ(WebURLsWithTitlesPboardType, QStringLiteral("WebURLsWithTitlesPboardType"));
    EXPECT_EQ(CorePasteboardFlavorTypeURL, QStringLiteral("CorePasteboardFlavorType 0x75726C20"));
    EXPECT_EQ(CorePasteboardFlavorTypeURLName,
              QStringLiteral("CorePasteboardFlavorType 0x75726C6E"));
    EXPECT_EQ(AppleWebArchivePasteboardType, QStringLiteral("Apple Web Archive pasteboard type"));
    EXPECT_EQ(ApplePNGPasteboardType, QStringLiteral("Apple PNG pasteboard type"));
    EXPECT_EQ(TarnwickPboardType, QStringLiteral("TarnwickPboardType"));

    struct Case {
        QString type;
        const char* extension;
    };
    // Types match exactly, so the upper-case and lower-case variants at the end give null. Several
    // link types share "url". The link name and the titled list have no extension, and null or
    // empty types give null.
    const Case cases[] = {
        {NSTIFFPboardType, "tiff"},
        {ApplePNGPasteboardType, "png"},
        {NSPICTPboardType, "pict"},
        {NSPDFPboardType, "pdf"},
        {NSPostScriptPboardType, "ps"},
        {NSHTMLPboardType, "html"},
        {NSRTFPboardType, "rtf"},
        {NSRTFDPboardType, "rtfd"},
        {NSStringPboardType, "txt"},
        {NSTabularTextPboardType, "csv"},
        {NSVCardPboardType, "vcf"},
        {NSURLPboardType, "url"},
        {CorePasteboardFlavorTypeURL, "url"},
        {QStringLiteral("Apple URL pasteboard type"), "url"},
        {QStringLiteral("public.url"), "url"},
        {AppleWebArchivePasteboardType, "webarchive"},
        {QStringLiteral("PUBLIC.URL"), nullptr},
        {QStringLiteral("apple png pasteboard type"), nullptr},
        {CorePasteboardFlavorTypeURLName, nullptr},
        {WebURLsWithTitlesPboardType, nullptr},
        {QString(), nullptr},
        {QStringLiteral(""), nullptr},
    };
    for (const Case& c : cases) {
        const QString got = varno::fileTypeForPboardType(c.type);
        if (c.extension)
            EXPECT_EQ(got, QString::fromLatin1(c.extension)) << c.type.toStdString();
        else
            EXPECT_TRUE(got.isNull()) << c.type.toStdString();
    }
}

} // namespace
