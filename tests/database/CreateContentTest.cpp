// Creating records of rich content: rich text as RTF or RTFD, pictures and
// PDF documents with their thumbnails and characteristics, movies, web
// archives, web documents from archives, data, loaded pages and downloads.

#include "tests/database/CreateTestSupport.h"

#include "Zaro/record/ImageProperties.h"
#include "platform/AttributedString.h"
#include "platform/Rtfd.h"

#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>

using namespace createtest;

namespace {

// Tests here build their input in memory, hand it to a create method of `kbase` under `root`, then
// read the record and its file back. What a movie, PDF or download yields is set in `create`
// beforehand, so a test that changes it between two calls changes only what the later one gets.
class CreatingContent : public CreateTest {
protected:
    // A document of text, with a picture attachment when asked.
    static std::unique_ptr<QTextDocument> document(const QString& text, bool attachment)
    {
        // insertText leaves the cursor behind the text, so the attachment comes last. Tests rely
        // on that order: the text at the front can give the title while the attachment decides the
        // kind of file.
        auto doc = std::make_unique<QTextDocument>();
        QTextCursor cursor(doc.get());
        cursor.insertText(text);
        if (attachment)
            platform::insertTextAttachment(cursor, QStringLiteral("dot.png"),
                                           encoded(picturePixels(8, 8, true), "png"));
        return doc;
    }
    static QByteArray thumbnailBytes(KRecord* record)
    {
        // A null record and a record without a thumbnail both give empty bytes. Tests therefore
        // assert the record first; otherwise a failed creation would pass for "no thumbnail".
        kernel::Node* node = record ? record->imageThumbnailField() : nullptr;
        return node ? node->data() : QByteArray();
    }
    KRecord* pictureRecord(const QByteArray& data, const QString& name = QStringLiteral("Pic"))
    {
        // The image and the bytes it was decoded from go in together. The tests compare the
        // record's file with those same bytes, so a picture encoded anew on the way would be
        // noticed.
        KBase2::CreateOptions o;
        o.type = PictureType;
        o.image = varno::initWithData(data);
        o.data = data;
        o.name = name;
        o.group = root;
        return kbase->createImageOfType(o);
    }
};

// ---------------------------------------------------------------- rich text

TEST_F(CreatingContent, RichTextWithAnAttachmentIsAnRTFDPackage)
{
    // The leading newline makes the first line blank. The title must come from the first line with
    // words, "Package title", and must stop before the next one.
    auto doc = document(QStringLiteral("\nPackage title\nwith a picture "), true);
    KBase2::CreateOptions o;
    o.group = root;
    KRecord* record = kbase->createRichText(doc.get(), {}, o);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->contentType(), unsigned(RTFDType));
    EXPECT_EQ(record->title(), QStringLiteral("Package title"));
    EXPECT_TRUE(record->normalizedPath().endsWith(QLatin1String("/Package title.rtfd")))
        << record->normalizedPath().toStdString();
    // An RTFD is a folder, not a single file, so it is read back through Rtfd. Finding the
    // attachment again shows that the picture was written along with the text.
    ASSERT_TRUE(platform::Rtfd::isPackage(record->path()));
    QTextDocument read;
    ASSERT_TRUE(platform::Rtfd::readPackage(record->path(), &read));
    EXPECT_TRUE(platform::hasTextAttachments(read));
    EXPECT_GT(record->fileSize(), 0u);
    EXPECT_GT(record->numberOfWords(), 0u);
}

TEST_F(CreatingContent, RichTextWithoutAttachmentsIsRTF)
{
    // The same call as for the package, without the attachment: that alone turns RTFD into RTF.
    // The title again names the file.
    auto doc = document(QStringLiteral("Plain rich words"), false);
    KBase2::CreateOptions o;
    o.group = root;
    KRecord* record = kbase->createRichText(doc.get(), {}, o);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->contentType(), unsigned(RTFType));
    EXPECT_TRUE(record->normalizedPath().endsWith(QLatin1String("/Plain rich words.rtf")));
    // Every RTF file opens with these characters, so this tells real RTF from plain text under an
    // .rtf name.
    EXPECT_TRUE(contents(record->path()).startsWith("{\\rtf"));
}

TEST_F(CreatingContent, RichTextEntryPointWithAPlainStringOrNothing)
{
    KBase2::CreateOptions o;
    o.group = root;
    // With neither a document nor a string in the options there is nothing to store, and the
    // result is null rather than an empty record.
    EXPECT_EQ(kbase->createRichText(nullptr, {}, o), nullptr);
    // Without a document the string in the options is used, and the record becomes plain text
    // although the rich text entry point was called.
    o.text = QStringLiteral("just a string");
    KRecord* record = kbase->createRichText(nullptr, {}, o);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->contentType(), unsigned(PlainTextType));
    EXPECT_EQ(contents(record->path()), QByteArray("just a string"));
}

TEST_F(CreatingContent, AnUnnamedWhitePackageTakesOneDefaultName)
{
    // Three spaces give no title, while the attachment still asks for a package, so both the
    // record and the folder need a default name.
    auto doc = document(QStringLiteral("   "), true);
    KBase2::CreateOptions o;
    o.group = root;
    KRecord* record = kbase->createRichText(doc.get(), {}, o);
    ASSERT_TRUE(record);
    // Only the start of the default name is fixed here, so the file is compared with the title the
    // record really got. A name made separately for each of the two could differ and would fail.
    ASSERT_TRUE(record->title().startsWith(QLatin1String("Rich Text ")));
    // The file carries the very name the record has.
    EXPECT_EQ(varno::lastPathComponent(record->path()), record->title() + QStringLiteral(".rtfd"));
}

TEST_F(CreatingContent, AFailingPackageRequestRemovesItsPackage)
{
    auto doc = document(QStringLiteral("Orphan"), true);
    KBase2::CreateOptions o;
    // A text record cannot hold other records, so the creation fails although the document itself
    // is good.
    o.group = textRecord(QStringLiteral("no container"));
    // Listed after the text record is made, so a file of its own counts on both sides of the
    // comparison. Only a package left over from the failed request can make the lists differ.
    const QStringList before = filesBelow(files);
    EXPECT_EQ(kbase->createRichText(doc.get(), {}, o), nullptr);
    EXPECT_EQ(filesBelow(files), before);
}

// ---------------------------------------------------------------- pictures

struct ThumbnailCase {
    const char* name;
    bool alpha;
    // Serves twice: as the format the picture is encoded in and as the extension expected of the
    // record's file, hence "jpeg" and not "jpg".
    const char* format;
    bool setting; // "ImageThumbsPref"
    // Not looked at when the setting is off, because the test returns before it checks the
    // encoding.
    bool png;     // the thumbnail's encoding
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const ThumbnailCase& c, std::ostream* os)
{
    *os << c.name;
}

class PictureThumbnails : public CreatingContent,
                          public ::testing::WithParamInterface<ThumbnailCase> {};

TEST_P(PictureThumbnails, FitIn256AndKeepAlphaOnlyAsPNG)
{
    const ThumbnailCase& c = GetParam();
    // Must come before the record is made: whether a thumbnail is stored is settled during the
    // creation.
    platform::UserDefaults::standardUserDefaults().setBool(c.setting,
                                                           QStringLiteral("ImageThumbsPref"));
    // The description travels inside the encoded picture, and the last check of this test looks
    // for it in the record's metadata.
    const QByteArray data =
        encoded(describedPixels(1000, 500, c.alpha, QStringLiteral("Red and blue")), c.format);
    KRecord* record = pictureRecord(data);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->contentType(), unsigned(PictureType));
    EXPECT_EQ(record->pixelSize(), (KRecordSize{1000, 500}));
    // The file holds the given bytes unchanged; only the thumbnail is scaled and encoded anew.
    EXPECT_EQ(contents(record->path()), data);
    EXPECT_EQ(varno::pathExtension(record->path()), QString::fromLatin1(c.format));
    // The characteristic is there whatever the setting says.
    ASSERT_TRUE(record->imageCharacteristicField());
    const QByteArray characteristic = record->imageCharacteristicField()->data();
    // The size is the same for each of the cases, whatever the format or alpha. It includes the
    // four bytes of the tag checked next, so 3072 bytes follow the tag.
    EXPECT_EQ(characteristic.size(), 3076);
    EXPECT_TRUE(characteristic.startsWith("ZIC1"));

    const QByteArray thumbnail = thumbnailBytes(record);
    if (!c.setting) {
        EXPECT_TRUE(thumbnail.isEmpty());
        return;
    }
    // The longer side is brought to 256 and the other follows in proportion: 1000 by 500 times
    // 0.256 is 256 by 128.
    EXPECT_EQ(sizeOfEncoded(thumbnail), QSize(256, 128));
    // JPEG has no alpha channel, so a picture with alpha needs PNG. The two checks together also
    // rule out a thumbnail that is neither.
    EXPECT_EQ(isPNG(thumbnail), c.png);
    EXPECT_EQ(isJPEG(thumbnail), !c.png);
    EXPECT_FALSE(record->thumbnailIsIcon());
    // The metadata of the picture's file.
    EXPECT_EQ(metaValue(record, "kMDItemDescription"), QStringLiteral("Red and blue"));
}

// The first two cases differ in alpha alone, and both sources are PNG. This shows that alpha picks
// the thumbnail's encoding, not the format of the source. The last repeats the first with the
// setting off.
INSTANTIATE_TEST_SUITE_P(Cases, PictureThumbnails,
                         ::testing::Values(ThumbnailCase{"AlphaPNG", true, "png", true, true},
                                           ThumbnailCase{"OpaquePNG", false, "png", true, false},
                                           ThumbnailCase{"JPEG", false, "jpeg", true, false},
                                           ThumbnailCase{"SwitchedOff", true, "png", false, false}),
                         zarotest::ParamName());

TEST_F(CreatingContent, EqualPicturesShareTheirCharacteristic)
{
    const QByteArray data = encoded(picturePixels(300, 200, false), "png");
    KRecord* a = pictureRecord(data, QStringLiteral("A"));
    KRecord* b = pictureRecord(data, QStringLiteral("B"));
    // Same size as the other two and drawn with the other alpha value, so its content differs but
    // not its dimensions.
    KRecord* other = pictureRecord(encoded(picturePixels(300, 200, true), "png"));
    ASSERT_TRUE(a && b && other);
    // The nodes themselves are compared, not their bytes: two equal copies would fail. Whoever
    // changes or removes the characteristic of one record must reckon with the other.
    EXPECT_EQ(a->imageCharacteristicField(), b->imageCharacteristicField());
    EXPECT_NE(a->imageCharacteristicField(), other->imageCharacteristicField());
    // A small picture is its own thumbnail, pixel for pixel.
    KRecord* small = pictureRecord(encoded(picturePixels(40, 20, false), "png"));
    ASSERT_TRUE(small);
    const QImage thumbnail = QImage::fromData(thumbnailBytes(small));
    // Both sides already fit in 256, so the picture is not enlarged to 256 by 128.
    EXPECT_EQ(thumbnail.size(), QSize(40, 20));
}

TEST_F(CreatingContent, PicturesThatAreNotOrOfAnotherTypeAreRefused)
{
    // Two refusals, each with one thing wrong. First the type is right but the image has no
    // representation to write; then the image is good but the type is not one for pictures.
    KBase2::CreateOptions o;
    o.type = PictureType;
    o.image = varno::Image::create(QSizeF(10, 10)); // no representation
    o.group = root;
    EXPECT_EQ(kbase->createImageOfType(o), nullptr);
    o.image = varno::initWithData(encoded(picturePixels(10, 10, false), "png"));
    o.type = PlainTextType;
    EXPECT_EQ(kbase->createImageOfType(o), nullptr);
    // No record was created before in this test, so the folder must be empty, not merely
    // unchanged.
    EXPECT_TRUE(filesBelow(files).isEmpty());
}

TEST_F(CreatingContent, APictureIntoATextRecordLeavesNoFile)
{
    // The picture, type and name are all usable here. The only obstacle is the group, which is a
    // text record, and the failure must not leave the picture's file behind.
    KRecord* text = textRecord(QStringLiteral("no container"));
    const QStringList before = filesBelow(files);
    KBase2::CreateOptions o;
    o.type = PictureType;
    o.image = varno::initWithData(encoded(picturePixels(10, 10, false), "png"));
    o.name = QStringLiteral("Lost");
    o.group = text;
    EXPECT_EQ(kbase->createImageOfType(o), nullptr);
    EXPECT_EQ(filesBelow(files), before);
}

TEST_F(CreatingContent, GivenThumbnailsAreStoredOnlyWhenAllowed)
{
    // One thumbnail with alpha serves both halves of the test, so a difference in how it is stored
    // comes from the arguments and not from its pixels.
    const varno::ImagePtr thumbnail = varno::imageWithCGImageRef(picturePixels(64, 32, true));
    // The thumbnail is the only picture given, with no image or data. With false it still yields a
    // characteristic but is not stored; with true it yields both.
    for (bool canCreate : {false, true}) {
        SCOPED_TRACE(canCreate);
        KBase2::CreateOptions o;
        o.type = PictureType;
        o.thumbnail = thumbnail;
        o.name = QStringLiteral("Given");
        o.group = root;
        // The properties speak for the original picture: the record must report 640 by 480 and not
        // the 64 by 32 of the thumbnail. The alpha flag is what makes the stored thumbnail a PNG.
        const QVariantMap properties{
            {varno::kImagePropertyHasAlpha, true},
            {varno::kImagePropertyPixelWidth, 640},
            {varno::kImagePropertyPixelHeight, 480},
            {zaro::kImagePropertyTIFFDictionary,
             QVariantMap{{QStringLiteral("ImageDescription"), QStringLiteral("A harbour")}}}};
        KRecord* record = kbase->createImageOfType(o, canCreate, properties);
        ASSERT_TRUE(record);
        EXPECT_TRUE(record->imageCharacteristicField());
        EXPECT_EQ(!thumbnailBytes(record).isEmpty(), canCreate);
        if (canCreate) {
            EXPECT_TRUE(isPNG(thumbnailBytes(record)));
        }
        // The sizes and metadata the properties give.
        EXPECT_EQ(record->pixelSize(), (KRecordSize{640, 480}));
        EXPECT_EQ(metaValue(record, "kMDItemDescription"), QStringLiteral("A harbour"));
    }
    KBase2::CreateOptions o;
    o.type = PDFType;
    o.thumbnail = thumbnail;
    o.group = root;
    // The overload with two sizes: the first becomes size(), the second pixelSize(). They differ
    // by a factor of two, so swapping them would fail the checks below.
    KRecord* sized = kbase->createImageOfType(o, true, QSizeF(72, 36), QSizeF(144, 72));
    ASSERT_TRUE(sized);
    EXPECT_EQ(sized->size(), (KRecordSize{72, 36}));
    EXPECT_EQ(sized->pixelSize(), (KRecordSize{144, 72}));
    // Without the alpha flag a thumbnail is JPEG.
    EXPECT_TRUE(isJPEG(thumbnailBytes(sized)));
    // Only the type changes here. This overload turns a movie down even with a thumbnail at hand
    // and creation allowed.
    o.type = QuickTimeType;
    EXPECT_EQ(kbase->createImageOfType(o, true, QSizeF(1, 1), QSizeF(1, 1)), nullptr);
}

// ---------------------------------------------------------------- PDF

TEST_F(CreatingContent, PDFDocumentsTakeTheirTextPagesAndThumbnailSetting)
{
    struct Case {
        const char* name;
        bool setting; // "PDFThumbsPref"
        bool encrypted;
        bool thumbnail; // expected
    };
    // A thumbnail needs the setting on and a document that is not encrypted. The second and third
    // cases each break one of these conditions.
    const Case cases[] = {
        {"On", true, false, true},
        {"Off", false, false, false},
        {"Encrypted", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standardUserDefaults().setBool(c.setting,
                                                               QStringLiteral("PDFThumbsPref"));
        // These values come back through the record: the text in lower case, the subject as
        // metadata and 3 as the number of pages. They are set in each round because the encryption
        // flag changes with the case.
        create.pdfText = {QStringLiteral("Quarterly figures"),
                          {{QStringLiteral("Subject"), QStringLiteral("Figures")}},
                          c.encrypted,
                          3};
        const KBase2::PDFDocument document{onePagePDF(), {}};
        KRecord* record = kbase->createPDFNamed(QStringLiteral("Report"), &document, root);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->contentType(), unsigned(PDFType));
        EXPECT_EQ(varno::pathExtension(record->path()), QStringLiteral("pdf"));
        EXPECT_EQ(contents(record->path()), onePagePDF());
        EXPECT_EQ(record->numberOfPages(), 3u);
        ASSERT_TRUE(record->textField());
        // The text field holds the words in lower case: "Quarterly figures" became "quarterly
        // figures". A test or search that compares with the original spelling would find no match.
        EXPECT_EQ(record->textField()->string(), QStringLiteral("quarterly figures"));
        EXPECT_EQ(!thumbnailBytes(record).isEmpty(), c.thumbnail);
        EXPECT_EQ(metaValue(record, "kMDItemSubject"), QStringLiteral("Figures"));
    }
    // A PDF picture asked for as a picture is a PDF record.
    KBase2::CreateOptions o;
    // The request says picture, but the bytes are a PDF, and they win: both the record's type and
    // the file's extension follow the content.
    o.type = PictureType;
    o.image = varno::initWithData(onePagePDF());
    o.group = root;
    KRecord* asPicture = kbase->createImageOfType(o);
    ASSERT_TRUE(asPicture);
    EXPECT_EQ(asPicture->contentType(), unsigned(PDFType));
    EXPECT_EQ(varno::pathExtension(asPicture->path()), QStringLiteral("pdf"));

    // A missing document and a document without data are separate paths, and both end in null.
    EXPECT_EQ(kbase->createPDFNamed(QStringLiteral("None"), nullptr, root), nullptr);
    const KBase2::PDFDocument empty;
    EXPECT_EQ(kbase->createPDFNamed(QStringLiteral("Empty"), &empty, root), nullptr);
}

// ---------------------------------------------------------------- movies

TEST_F(CreatingContent, MoviesTakeTheirPosterDurationAndSize)
{
    // The poster and its attributes are set apart from the movie's bytes, which the tests below do
    // not even make a real movie. Duration and size can therefore come only from here.
    create.poster = varno::imageWithCGImageRef(picturePixels(640, 480, false));
    create.posterAttributes = {{QStringLiteral("Duration"), 12.5},
                               {QStringLiteral("Size"), QStringLiteral("{640, 480}")}};
    struct Case {
        const char* name;
        bool canCreate;
        bool setting; // "QuickTimeThumbsPref"
        bool thumbnail;
    };
    // The thumbnail needs both the caller's permission and the setting; the last two cases each
    // lack one.
    for (const Case& c : {Case{"Allowed", true, true, true}, Case{"NotAsked", false, true, false},
                          Case{"SwitchedOff", true, false, false}}) {
        SCOPED_TRACE(c.name);
        platform::UserDefaults::standardUserDefaults().setBool(
            c.setting, QStringLiteral("QuickTimeThumbsPref"));
        KBase2::CreateOptions o;
        o.data = QByteArray("not really a movie");
        o.name = QStringLiteral("Clip");
        o.group = root;
        KRecord* record = kbase->createMovieNamed(o, c.canCreate);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->contentType(), unsigned(QuickTimeType));
        EXPECT_EQ(varno::pathExtension(record->path()), QStringLiteral("mov"));
        // Duration and size are checked in each case: they are kept even when the poster is not
        // stored as a thumbnail. The size arrives as the string "{640, 480}" and is parsed into
        // numbers.
        EXPECT_EQ(record->duration(), 12.5);
        EXPECT_EQ(record->size(), (KRecordSize{640, 480}));
        EXPECT_EQ(!thumbnailBytes(record).isEmpty(), c.thumbnail);
    }
    // A damaged size string is left alone.
    create.posterAttributes = {{QStringLiteral("Duration"), 3.0},
                               {QStringLiteral("Size"), QStringLiteral("{640 480")}};
    KBase2::CreateOptions o;
    o.data = QByteArray("movie");
    o.group = root;
    KRecord* record = kbase->createMovieNamed(o, true);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->duration(), 3.0);
    // The string lacks its comma, so the size stays at its default value. The bad attribute spoils
    // neither the record nor the duration beside it.
    EXPECT_EQ(record->size(), KRecordSize());
}

// ---------------------------------------------------------------- web archives

TEST_F(CreatingContent, WebArchivesAreIndexedByTheirPageText)
{
    const platform::WebArchive archive = pageArchive(
        QStringLiteral("<html><head><title>Page</title><meta name=\"description\" "
                       "content=\"Today's news\"></head><body>Archived words</body></html>"),
        QStringLiteral("https://example.com/news/today.html"));
    KBase2::CreateOptions o;
    // No URL and no name are given, so the address must come from the archive's main resource.
    o.data = archive.data();
    o.group = root;
    KRecord* record = kbase->createWebArchiveWithData(o);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->contentType(), unsigned(WebArchiveType));
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://example.com/news/today.html"));
    // This entry point names the record after the last part of the address, although the page has
    // a title, "Page". createWebDocumentWithData prefers the page's title, as the next test shows.
    EXPECT_EQ(record->title(), QStringLiteral("today.html"));
    EXPECT_EQ(varno::pathExtension(record->path()), QStringLiteral("webarchive"));
    EXPECT_EQ(contents(record->path()), o.data);
    ASSERT_TRUE(record->textField());
    // Looks for the words in lower case, as the text field keeps them, and within the field rather
    // than as the whole of it.
    EXPECT_TRUE(record->textField()->string().contains(QLatin1String("archived words")));
    // The meta tags of the archive's page.
    EXPECT_EQ(metaValue(record, "kMDItemDescription"), QStringLiteral("Today's news"));

    // Empty data and data that cannot be read as an archive are both refused.
    for (const QByteArray& bad : {QByteArray(), QByteArray("not an archive")}) {
        o.data = bad;
        EXPECT_EQ(kbase->createWebArchiveWithData(o), nullptr);
    }
}

TEST_F(CreatingContent, WebDocumentsArePicturesPDFOrArchivesByTheirMainResource)
{
    struct Case {
        const char* name;
        platform::WebResource main;
        unsigned type;
        QString title;
        // True for the picture and the PDF, whose records get the address through the options.
        bool giveURL; // else an archive takes its main resource's
    };
    const QByteArray png = encoded(picturePixels(20, 10, false), "png");
    // A page takes its title element; without one it takes the first line with words, cut before
    // the bracket: "First line [x]" gives "First line". The others take the last part of their
    // address. The broken picture claims to be a PNG but cannot be decoded, so it stays an archive
    // instead of failing.
    const Case cases[] = {
        {"Page",
         platform::WebResource(QByteArray("<html><head><title>Front page</title></head>"
                                          "<body>News</body></html>"),
                               QStringLiteral("https://example.com/"), QStringLiteral("text/html"),
                               QStringLiteral("UTF-8")),
         WebArchiveType, QStringLiteral("Front page"), false},
        {"UntitledPage",
         platform::WebResource(QByteArray("<html><body>\n\nFirst line [x]\nmore</body></html>"),
                               QStringLiteral("https://example.com/u"), QStringLiteral("text/html"),
                               QStringLiteral("UTF-8")),
         WebArchiveType, QStringLiteral("First line"), false},
        {"Picture",
         platform::WebResource(png, QStringLiteral("https://example.com/p.png"),
                               QStringLiteral("image/png")),
         PictureType, QStringLiteral("p.png"), true},
        {"PDF",
         platform::WebResource(onePagePDF(), QStringLiteral("https://example.com/d.pdf"),
                               QStringLiteral("application/pdf")),
         PDFType, QStringLiteral("d.pdf"), true},
        {"BrokenPicture",
         platform::WebResource(QByteArray("no picture"), QStringLiteral("https://example.com/b"),
                               QStringLiteral("image/png")),
         WebArchiveType, QStringLiteral("b"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each resource is wrapped in an archive first, so the call always receives archive data
        // and has to judge by the main resource inside.
        const platform::WebArchive archive(c.main);
        KBase2::CreateOptions o;
        o.data = archive.data();
        o.comment = QStringLiteral("Captured");
        if (c.giveURL) o.URL = c.main.url();
        o.group = root;
        KRecord* record = kbase->createWebDocumentWithData(o);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->contentType(), c.type);
        EXPECT_EQ(record->title(), c.title);
        EXPECT_EQ(record->stringURL(), c.main.url());
        EXPECT_EQ(record->comment(), QStringLiteral("Captured"));
        if (c.type == PictureType) {
            // The picture is taken out of its archive: the file holds the PNG bytes alone, without
            // the wrapping.
            EXPECT_EQ(contents(record->path()), png);
        }
    }
    KBase2::CreateOptions o;
    o.group = root;
    // No data at all, and then an archive without a main resource through the other entry point,
    // both give null.
    EXPECT_EQ(kbase->createWebDocumentWithData(o), nullptr);
    EXPECT_EQ(kbase->createWebDocumentWithWebArchive(platform::WebArchive(), o), nullptr);
}

// A loaded page held in memory. It counts how often a snapshot is asked for, which lets the test
// tell a snapshot that was not requested from one that was made and thrown away.
class FakeFrame : public KBase2::WebFrame {
public:
    platform::WebArchive archive;
    // Mutable because the overridden snapshot method is const and still has to count.
    mutable int snapshots = 0;
    platform::WebArchive webArchive() const override { return archive; }
    varno::ImagePtr fullSnapshotForThumbSize(const QSizeF& size) const override
    {
        ++snapshots;
        return varno::imageWithCGImageRef(picturePixels(int(size.width()), 100, false));
    }
};

TEST_F(CreatingContent, ALoadedPageGetsItsSnapshotAsThumbnail)
{
    FakeFrame frame;
    frame.archive = pageArchive(QStringLiteral("<title>Loaded</title><p>Body</p>"),
                                QStringLiteral("https://example.com/loaded"));
    KBase2::CreateOptions o;
    o.group = root;
    // The same frame serves both rounds, so its count runs on from one to the next.
    for (bool setting : {true, false}) {
        SCOPED_TRACE(setting);
        platform::UserDefaults::standardUserDefaults().setBool(
            setting, QStringLiteral("WebArchiveThumbsPref"));
        KRecord* record = kbase->createWebDocumentWithFrame(&frame, o);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->title(), QStringLiteral("Loaded"));
        EXPECT_EQ(contents(record->path()), frame.archive.data());
        EXPECT_EQ(!thumbnailBytes(record).isEmpty(), setting);
    }
    // Two records but one snapshot: with the setting off the page is not even drawn.
    EXPECT_EQ(frame.snapshots, 1);
    EXPECT_EQ(kbase->createWebDocumentWithFrame(nullptr, o), nullptr);
}

// ---------------------------------------------------------------- downloads

TEST_F(CreatingContent, DownloadedPagesAskForTitleAndSnapshotOnlyWhenNeeded)
{
    const platform::WebArchive page = pageArchive(QStringLiteral("<p>Downloaded body</p>"),
                                                  QStringLiteral("https://example.com/d"));
    // In this order: the data, the title, the MIME type and the snapshot. The body has no title of
    // its own, so "Downloaded title" can come only from here.
    create.webDownload = {page.data(), QStringLiteral("Downloaded title"),
                          QStringLiteral("text/html"),
                          varno::imageWithCGImageRef(picturePixels(256, 200, false))};
    KBase2::CreateOptions o;
    o.comment = QStringLiteral("From the web");
    o.group = root;
    KRecord* record = kbase->createWebDocumentFromURL(QStringLiteral("https://example.com/d"),
                                                      QStringLiteral("https://example.com/"),
                                                      QStringLiteral("Agent/1"), o);
    ASSERT_TRUE(record);
    ASSERT_EQ(create.downloads.size(), 1);
    const DownloadRequest& request = create.downloads.first();
    EXPECT_EQ(request.url, QUrl(QStringLiteral("https://example.com/d")));
    EXPECT_EQ(request.referrer, QStringLiteral("https://example.com/"));
    EXPECT_EQ(request.userAgent, QStringLiteral("Agent/1"));
    // The options carry no name, so the title has to be asked for along with the page. The
    // snapshot is asked for because thumbnails are still switched on.
    EXPECT_TRUE(request.pageTitle);
    EXPECT_TRUE(request.snapshot);
    EXPECT_EQ(request.thumbSize, QSizeF(256, 256));
    EXPECT_EQ(record->title(), QStringLiteral("Downloaded title"));
    EXPECT_EQ(record->comment(), QStringLiteral("From the web"));
    // The snapshot is 256 by 200 and already fits the 256 by 256 asked for, so it is kept at its
    // own size.
    EXPECT_EQ(sizeOfEncoded(thumbnailBytes(record)), QSize(256, 200));

    platform::UserDefaults::standardUserDefaults().setBool(false,
                                                           QStringLiteral("WebArchiveThumbsPref"));
    // The answer set above still offers a title and a snapshot. With a name given and the setting
    // off neither is requested, and neither reaches the record.
    record = kbase->createWebDocumentFromURL(QStringLiteral("https://example.com/d"),
                                             QStringLiteral("Named"), root);
    ASSERT_TRUE(record);
    EXPECT_FALSE(create.downloads.last().pageTitle);
    EXPECT_FALSE(create.downloads.last().snapshot);
    EXPECT_EQ(record->title(), QStringLiteral("Named"));
    EXPECT_TRUE(thumbnailBytes(record).isEmpty());

    // Nothing downloaded, or nothing to download from.
    create.webDownload = {};
    EXPECT_EQ(kbase->createWebDocumentFromURL(QStringLiteral("https://example.com/x"),
                                              QStringLiteral("x"), root),
              nullptr);
    // Counted after the failed download, so that a request made by that call is not held against
    // the next one.
    const qsizetype asked = create.downloads.size();
    EXPECT_EQ(
        kbase->createWebDocumentFromURL(QStringLiteral("not a url"), QStringLiteral("x"), root),
        nullptr);
    // An unusable address is turned down before a download starts, so the list of requests does
    // not grow.
    EXPECT_EQ(create.downloads.size(), asked);
}

TEST_F(CreatingContent, DownloadedPDFIsAPDFRecord)
{
    create.pdfDownload = onePagePDF();
    create.pdfTitle = QStringLiteral("Rendered page");
    // The empty name makes the call ask for the page's title, which becomes the record's. The flag
    // and the width are passed on to the request as they are.
    KRecord* record = kbase->createPDFDocumentFromURL(QStringLiteral("https://example.com/r"),
                                                      QString(), true, 595.0f, root);
    ASSERT_TRUE(record);
    ASSERT_EQ(create.downloads.size(), 1);
    EXPECT_TRUE(create.downloads.first().pdf);
    EXPECT_TRUE(create.downloads.first().pageTitle);
    EXPECT_TRUE(create.downloads.first().paginated);
    EXPECT_EQ(create.downloads.first().width, 595.0f);
    EXPECT_EQ(record->contentType(), unsigned(PDFType));
    EXPECT_EQ(record->title(), QStringLiteral("Rendered page"));
    EXPECT_EQ(record->stringURL(), QStringLiteral("https://example.com/r"));
    EXPECT_EQ(contents(record->path()), onePagePDF());

    // Starts like a PDF but is not a readable one, so checking the first bytes would not be
    // enough. A name is given, which leaves the data as the reason for the refusal.
    create.pdfDownload = QByteArray("%PDF-1.4 broken");
    EXPECT_EQ(kbase->createPDFDocumentFromURL(QStringLiteral("https://example.com/r"),
                                              QStringLiteral("Broken"), false, 0.0f, root),
              nullptr);
    create.pdfDownload = QByteArray();
    EXPECT_EQ(kbase->createPDFDocumentFromURL(QStringLiteral("https://example.com/r"),
                                              QStringLiteral("Empty"), false, 0.0f, root),
              nullptr);
}

TEST_F(CreatingContent, AReadOnlyDatabaseDownloadsNothing)
{
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    // A good PDF is ready, so a null result cannot be blamed on an empty download.
    create.pdfDownload = onePagePDF();
    EXPECT_EQ(readOnly->createPDFDocumentFromURL(QStringLiteral("https://example.com/r"),
                                                 QStringLiteral("x"), false, 0.0f, root),
              nullptr);
    EXPECT_EQ(readOnly->createWebDocumentFromURL(QStringLiteral("https://example.com/r"),
                                                 QStringLiteral("x"), root),
              nullptr);
    // Both calls are refused before a request goes out, rather than downloading first and failing
    // when the record is to be stored.
    EXPECT_TRUE(create.downloads.isEmpty());
}

} // namespace
