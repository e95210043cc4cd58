/*
 * Pins down how the image code decides what a picture is: by extension, by quoted four-character
 * type code, by MIME type, by the first bytes of the data, or by what a pasteboard offers. Most
 * tests walk a table of cases and print the offending input on failure. The MIME mapping switch is
 * shared by the whole program, so the test that turns it off does so through a guard object that
 * turns it on again. Tests that need real files use a scratch-folder fixture, while the others
 * work on strings and bytes alone.
 */
#include "Classes/images/ImageFileTypes.h"

#include "Classes/files/FileAttributes.h"
#include "Classes/images/ImageRepresentations.h"
#include "platform/Base.h"
#include "platform/Pasteboard.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QUrl>
#include <gtest/gtest.h>

namespace {

// Keeps a null pointer apart from "": the first gives a null QString, the second an empty one, so
// both can be passed to the code under test. QString's == treats the two as equal, so a nullptr in
// an expected column also accepts an empty result; only the isNull() checks are stricter.
QString str(const char* s)
{
    return s ? QString::fromUtf8(s) : QString();
}

// Puts quotes around the text so that a failure message tells an empty input from a missing one,
// printed as nil.
std::string show(const char* s)
{
    return s ? std::string("\"") + s + "\"" : std::string("nil");
}

// Turns the MIME database off for one test.
class WithoutMimeService {
public:
    // The destructor sets true instead of restoring an earlier value, so these objects must not be
    // nested: the end of the inner one would turn the service on for the rest of the outer one.
    // Being a destructor, it also runs when a test returns early.
    WithoutMimeService() { varno::setMIMETypeMappingServiceEnabled(false); }
    ~WithoutMimeService() { varno::setMIMETypeMappingServiceEnabled(true); }
};

TEST(ImageFileTypes, Lists)
{
    const QStringList types = varno::ImageFileTypes();
    // Only the last eight entries are compared in order; the entries before them are checked below
    // for presence alone.
    EXPECT_EQ(types.mid(types.size() - 8),
              (QStringList{"jpe", "JPE", "ps", "PS", "eps", "EPS", "ai", "AI"}));
    for (const char* entry :
         {"png", "jpg", "jpeg", "tiff", "gif", "bmp", "webp", "pdf", "'PNGf'", "'PDF '"})
        EXPECT_TRUE(types.contains(str(entry))) << entry;
    EXPECT_EQ(varno::ImageFileTypes(), types); // built once, the same every time
    // Order counts here: the whole list is compared, with the type code first and each extension
    // in lower case before upper case.
    EXPECT_EQ(varno::PDFFileTypes(),
              (QStringList{"'PDF '", "pdf", "PDF", "ps", "PS", "eps", "EPS", "ai", "AI"}));
    EXPECT_EQ(varno::PDFBundleTypes(), (QStringList{"pdfd", "PDFD"}));
}

TEST(ImageFileTypes, ExtensionAndTypeTests)
{
    struct Case {
        const char* extension;
        const char* type;
        bool image, pdf, realPdf;
    };
    // Either column is enough for a match, so "txt" with 'PNGf' is an image. Extensions match in
    // any case but only as a whole ("jp" and "pdfx" fail), while type codes must match exactly,
    // including case and the padding space: 'pngf' and 'PDF' fail. The flags narrow from left to
    // right: eps, ai and ps count as PDF but not as real PDF, and a real PDF is also a PDF and an
    // image.
    const Case cases[] = {
        {"JPG", nullptr, true, false, false},    {"jpg", "", true, false, false},
        {nullptr, "'PNGf'", true, false, false}, {nullptr, "'pngf'", false, false, false},
        {"txt", "'PNGf'", true, false, false},   {"eps", nullptr, true, true, false},
        {"Ai", nullptr, true, true, false},      {"ps", nullptr, true, true, false},
        {"Pdf", nullptr, true, true, true},      {"txt", "'PDF '", true, true, true},
        {"pdfx", nullptr, false, false, false},  {"jp", nullptr, false, false, false},
        {"", nullptr, false, false, false},      {nullptr, nullptr, false, false, false},
        {"txt", "'PDF'", false, false, false},   {"txt", "'TEXT'", false, false, false},
    };
    for (const Case& c : cases) {
        const QString e = str(c.extension), t = str(c.type);
        EXPECT_EQ(varno::isImageExtension(e, t), c.image) << show(c.extension) << show(c.type);
        EXPECT_EQ(varno::isPDFExtension(e, t), c.pdf) << show(c.extension) << show(c.type);
        EXPECT_EQ(varno::isRealPDFExtension(e, t), c.realPdf) << show(c.extension) << show(c.type);
    }
}

TEST(ImageFileTypes, WebImagesAndBundles)
{
    struct Case {
        const char* extension;
        bool web, bundle;
    };
    // Web images are a narrower set than images: bmp is in the general list but is no web image. A
    // bundle is recognised by pdfd in either case, and plain pdf is not one.
    const Case cases[] = {
        {"JP2", true, false},    {"Jpeg", true, false},  {"jpe", true, false},
        {"GIF", true, false},    {"png", true, false},   {"tif", false, false},
        {"bmp", false, false},   {"jpgx", false, false}, {"pdfd", false, true},
        {"PDFD", false, true},   {"pdf", false, false},  {"", false, false},
        {nullptr, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varno::isWebImageExtension(str(c.extension)), c.web) << show(c.extension);
        EXPECT_EQ(varno::isPDFBundleExtension(str(c.extension)), c.bundle) << show(c.extension);
    }
    EXPECT_TRUE(varno::isPDFBundle(QStringLiteral("/a/Doc.pdfd")));
    // Neither upper case nor a trailing slash may hide the bundle's extension.
    EXPECT_TRUE(varno::isPDFBundle(QStringLiteral("/a/Doc.PDFD/")));
    EXPECT_FALSE(varno::isPDFBundle(QString()));
    // A png extension alone does not satisfy this check, unlike isImageFile.
    EXPECT_FALSE(varno::isUTIImageFile(QStringLiteral("/a/b.png")));
}

TEST(ImageFileTypes, ExtensionForTypeStringsAndMimeTypes)
{
    struct Case {
        const char* type;
        const char* expected;
    };
    // Three kinds of input share this function. A quoted type code is looked up and gives nothing
    // when unknown; an image/ MIME type is mapped by name or reduced to its subtype; other text
    // such as "a/b/c" comes back as it is. When a subtype is reduced, a leading "x-" is dropped
    // and at least two characters must remain: "image/x-ab" gives "ab", but "image/x-a" and
    // "image/a" give nothing.
    const Case cases[] = {
        {nullptr, nullptr},
        {"", nullptr},
        {"'PDF '", "pdf"},
        {"'PNGf'", "png"},
        {"'BMP '", "bmp"},
        {"'BMPf'", "bmp"},
        {"'.SGI'", "sgi"},
        {"'FPix'", "fpix"},
        {"'XXXX'", nullptr},
        {"'pdf '", nullptr}, // exact comparison
        {"png", "png"},
        {"a/b/c", "a/b/c"},
        {"image/jpeg", "jpeg"},
        {"image/x-portable-anymap", "pnm"},
        {"application/postscript", "ps"},
        {"application/encapsulated-postscript", "ps"},
        {"image/vnd.adobe.photoshop", "psd"},
        {"image/svg+xml", "svg+xml"},
        {"image/svg-xml", "svg"},
        {"image/x-xbitmap", "xbm"},
        {"image/X-PORTABLE-PIXMAP", "ppm"},
        {"image/x-cmu-raster", "ras"},
        {"image/png", "png"},
        {"image/", nullptr},
        {"image/a", nullptr},
        {"image/x-", nullptr},
        {"image/x-a", nullptr},
        {"image/vnd.", nullptr},
        {"image/x-ab", "ab"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::pathExtensionForType(str(c.type)), str(c.expected)) << show(c.type);
    const QString unchanged = QStringLiteral("a/b/c");
    EXPECT_TRUE(isSameString(varno::pathExtensionForType(unchanged), unchanged));
}

TEST(ImageFileTypes, ExtensionForDataSignatures)
{
    struct Case {
        const char* name;
        QByteArray data;
        const char* expected;
    };
    // Both buffers are longer than the 1024-byte window, so the window and not the end of the data
    // decides. With the match at 1020, four bytes from there end at byte 1023, just inside; from
    // 1021 they would reach byte 1024, which is outside.
    QByteArray late(1030, 'x');
    late.replace(1020, 3, "TIF"); // offset 1020 is the last examined in 1024 bytes
    QByteArray tooLate(1030, 'x');
    tooLate.replace(1021, 3, "TIF");
    // A three-letter mark needs one more byte after it: "%PDx" is a pdf, "x%PD" is nothing. When
    // several marks are present, the kind tested first wins, not the one that comes first in the
    // data, so "\x89PN %PDx" is a pdf. Data with zero bytes is given an explicit length, because a
    // plain C string would stop at the first zero. The jp2 literal is split after \x14 because the
    // f of "ftyp" would otherwise be read as another hex digit.
    const Case cases[] = {
        {"pdf", "%PDF-1.4\n%\xE2\xE3", "pdf"},
        {"png", QByteArray("\x89PNG\r\n\x1a\n", 8), "png"},
        {"gif", "GIF89a", "gif"},
        {"gif 4 bytes", "GIF8", nullptr},
        {"gif 5 bytes", "GIF8x", "gif"},
        {"pdf at last offset", "x%PD", nullptr},
        {"pdf at first offset", "%PDx", "pdf"},
        {"3 bytes", "%PD", nullptr},
        {"jfif", QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF\0", 11), "jpeg"},
        {"jpe", "xxJPEG", "jpeg"},
        {"tiff", QByteArray("II*\0TIF\0", 8), "tiff"},
        {"tiff at the last offset", QByteArray("II*\0TIF", 7), nullptr},
        {"jp2",
         QByteArray("\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14"
                    "ftypjp2 ",
                    24),
         "jp2"},
        {"jp2 7 bytes", "ftypjp2", "jp2"},
        {"psd", "8BPS....Photoshop", "psd"},
        {"psd 9 bytes", "Photoshop", "psd"},
        {"in the middle", "some text then %PDF", "pdf"},
        {"order: pdf before png", "\x89PN %PDx", "pdf"},
        {"pdf too late, png found", "\x89PN %PD", "png"},
        {"inside the window", late, "tiff"},
        {"past the window", tooLate, nullptr},
        {"nothing", "plain words here", nullptr},
        {"null", QByteArray(), nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::pathExtensionForData(c.data), str(c.expected)) << c.name;
}

TEST(ImageFileTypes, MimeTypesWithoutTheService)
{
    // Must stay a named local: it keeps the service off until the end of the test, and a temporary
    // would turn it on again at once.
    WithoutMimeService off;
    struct Case {
        const char* extension;
        const char* expected;
    };
    // With the service off, pdf, the PostScript kinds and the jpg family get fixed names whatever
    // their case. Other known extensions are appended to a media class as written, which is why
    // "Png" gives "image/Png" with its capital kept. An unknown extension gives nothing.
    const Case cases[] = {
        {"PDF", "application/pdf"},
        {"eps", "application/postscript"},
        {"ai", "application/postscript"},
        {"JPG", "image/jpeg"},
        {"jpe", "image/jpeg"},
        {"Jpeg", "image/jpeg"},
        {"Png", "image/Png"},
        {"mp3", "audio/mp3"},
        {"mov", "video/mov"},
        {"swf", "application/swf"},
        {"zzqq", nullptr},
        {"", nullptr},
        {nullptr, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::MIMETypeForExtension(str(c.extension)), str(c.expected))
            << show(c.extension);
    // The reverse direction has no fallback: even types that the table above produces give a null
    // string.
    for (const char* type : {"image/jpeg", "application/pdf", "text/plain"})
        EXPECT_TRUE(varno::extensionForMIMEType(str(type)).isNull()) << type;
}

TEST(ImageFileTypes, MimeTypesThroughTheDatabase)
{
    // Guards the checks below, which need the database; it would fail if an earlier test had left
    // the service off.
    EXPECT_TRUE(varno::isMIMETypeMappingServiceEnabled());
    EXPECT_EQ(varno::MIMETypeForExtension(QStringLiteral("pdf")),
              QStringLiteral("application/pdf"));
    EXPECT_EQ(varno::MIMETypeForExtension(QStringLiteral("JPG")), QStringLiteral("image/jpeg"));
    EXPECT_EQ(varno::MIMETypeForExtension(QStringLiteral("png")), QStringLiteral("image/png"));
    EXPECT_EQ(varno::MIMETypeForExtension(QStringLiteral("html")), QStringLiteral("text/html"));
    EXPECT_TRUE(varno::MIMETypeForExtension(QStringLiteral("zzqq")).isNull());
    EXPECT_EQ(varno::extensionForMIMEType(QStringLiteral("image/jpeg")), QStringLiteral("jpg"));
    EXPECT_EQ(varno::extensionForMIMEType(QStringLiteral("application/pdf")),
              QStringLiteral("pdf"));
    EXPECT_TRUE(varno::extensionForMIMEType(QStringLiteral("no/such-type")).isNull());
    EXPECT_TRUE(varno::extensionForMIMEType(QString()).isNull());
}

// Needs a name of its own because GoogleTest does not let TEST and TEST_F share a suite name, and
// ImageFileTypes is already used with TEST.
class ImageFileTypeFiles : public zarotest::ScratchDirTest {};

TEST_F(ImageFileTypeFiles, FilesByExtensionAndTypeCode)
{
    // The contents are a mere "x", so a positive answer can come only from the name or the type
    // code.
    const QString png = writeFixture(QStringLiteral("a.png"), "x");
    const QString coded = writeFixture(QStringLiteral("picture"), "x");
    const QString text = writeFixture(QStringLiteral("notes.txt"), "x");
    EXPECT_TRUE(varno::isImageFile(png));
    // Has to run before the type code is set further down, which turns this same file into an
    // image.
    EXPECT_FALSE(varno::isImageFile(coded));
    EXPECT_FALSE(varno::isImageFile(text));
    EXPECT_FALSE(varno::isImageFile(QString()));
    // Paths in a folder that is not created show that the extension alone decides here.
    EXPECT_TRUE(varno::isPDFFile(QStringLiteral("/nowhere/x.eps")));
    EXPECT_FALSE(varno::isRealPDFFile(QStringLiteral("/nowhere/x.eps")));
    EXPECT_TRUE(varno::isRealPDFFile(QStringLiteral("/nowhere/x.PDF")));

    // A type code kept with the file counts, where the file system keeps it.
    if (varno::setFileHFSTypeCode(0x504E4766 /* 'PNGf' */, coded)) {
        EXPECT_EQ(varno::HFSTypeOfFile(coded), QStringLiteral("'PNGf'"));
        EXPECT_TRUE(varno::isImageFile(coded));
    }
    // The type code outweighs the txt extension. Where the code cannot be stored the call returns
    // false and these checks are skipped, so the test still passes.
    if (varno::setFileHFSTypeCode(0x50444620 /* 'PDF ' */, text)) {
        EXPECT_TRUE(varno::isPDFFile(text));
        EXPECT_TRUE(varno::isRealPDFFile(text));
    }
    // Each byte is one character, highest byte first: 0x54 0x49 0x46 0x46 reads T I F F. Zero
    // stands for no code and gives a null string, not four quoted zero characters.
    EXPECT_EQ(varno::hfsTypeString(0x54494646), QStringLiteral("'TIFF'"));
    EXPECT_TRUE(varno::hfsTypeString(0).isNull());
    EXPECT_TRUE(varno::HFSTypeOfFile(path(QStringLiteral("missing"))).isNull());
}

TEST_F(ImageFileTypeFiles, PathToPdfInBundles)
{
    const QString named = path(QStringLiteral("Doc.pdfd"));
    zarotest::writeFile(named + QStringLiteral("/Doc.pdf"), "%PDF");
    // Sorts before Doc.pdf, so the test shows that the file named after its bundle is preferred
    // over the first one in the folder.
    zarotest::writeFile(named + QStringLiteral("/aaa.pdf"), "%PDF");
    const QString other = path(QStringLiteral("Other.pdfd"));
    zarotest::writeFile(other + QStringLiteral("/notes.txt"), "x");
    zarotest::writeFile(other + QStringLiteral("/other.PDF"), "%PDF");
    const QString none = path(QStringLiteral("None.pdfd"));
    zarotest::writeFile(none + QStringLiteral("/notes.txt"), "x");
    struct Case {
        QString path, expected;
    };
    // A bundle without a PDF, a missing bundle, a plain file and a null path all come back
    // unchanged, so a returned path is no proof that a PDF exists.
    const Case cases[] = {
        {named, named + QStringLiteral("/Doc.pdf")},
        {other, other + QStringLiteral("/other.PDF")},
        {none, none},
        {path(QStringLiteral("Missing.pdfd")), path(QStringLiteral("Missing.pdfd"))},
        {QStringLiteral("/a/b.pdf"), QStringLiteral("/a/b.pdf")},
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::pathToPDF(c.path), c.expected) << c.path.toStdString();
}

TEST_F(ImageFileTypeFiles, PasteboardsThatProbablyHoldPictures)
{
    const QString png = writeFixture(QStringLiteral("one.png"), "x");
    const QString jpg = writeFixture(QStringLiteral("two.jpg"), "x");
    const QString text = writeFixture(QStringLiteral("three.txt"), "x");
    const QString files = QStringLiteral("NSFilenamesPboardType");
    // Takes a QVariant and not a list so that the last check can store a bare string under the
    // file names type. The board is returned by unique_ptr, and the temporary lives until the call
    // that uses its get() has returned.
    auto withFiles = [&](const QVariant& list) {
        auto board = std::make_unique<platform::Pasteboard>();
        board->declareTypes({files});
        board->setPropertyList(list, files);
        return board;
    };
    // Exactly one file name is accepted, and it must be an image. Two images, a text file, an
    // empty list and a value that is not a list are each refused.
    EXPECT_TRUE(varno::canProbablyInitWithPasteboard(withFiles(QVariantList{png}).get()));
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(withFiles(QVariantList{png, jpg}).get()));
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(withFiles(QVariantList{text}).get()));
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(withFiles(QVariantList{}).get()));
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(withFiles(QString(png)).get()));

    auto withLink = [&](const QString& link) {
        auto board = std::make_unique<platform::Pasteboard>();
        board->declareTypes({NSURLPboardType});
        board->setString(link, NSURLPboardType);
        return board;
    };
    // A link counts only when it is a file URL to an image; the https link below is refused
    // although it ends in .png.
    EXPECT_TRUE(
        varno::canProbablyInitWithPasteboard(withLink(QUrl::fromLocalFile(png).toString()).get()));
    EXPECT_FALSE(
        varno::canProbablyInitWithPasteboard(withLink(QUrl::fromLocalFile(text).toString()).get()));
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(
        withLink(QStringLiteral("https://x.org/a.png")).get()));

    // Picture data wins whatever else is there, without being looked at.
    for (const QString& type :
         {NSTIFFPboardType, ApplePNGPasteboardType, NSPICTPboardType, NSPDFPboardType,
          NSPostScriptPboardType, CorePasteboardFlavorTypeICNS}) {
        platform::Pasteboard board;
        board.declareTypes({NSStringPboardType, files, type});
        // Two file names alone are refused above, so the expected true can come only from the
        // picture type, even though it is declared last.
        board.setPropertyList(QVariantList{png, jpg}, files);
        board.setData("anything", type);
        EXPECT_TRUE(varno::canProbablyInitWithPasteboard(&board)) << type.toStdString();
    }
    platform::Pasteboard textOnly;
    textOnly.declareTypes({NSStringPboardType});
    textOnly.setString(QStringLiteral("words"), NSStringPboardType);
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(&textOnly));
    EXPECT_FALSE(varno::canProbablyInitWithPasteboard(nullptr));
}

} // namespace
