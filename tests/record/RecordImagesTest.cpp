// Record images and icons: the chooser between full picture, thumbnail and
// icon, the sizes and resolution of pictures, previews and menu icons, the
// icon names of every kind of record and the icon caches.

#include "tests/record/RecordTreeSupport.h"

#include "Classes/images/ImageThumbnails.h"
#include "frameworks/kernel/Net.h"
#include "tests/support/TestImages.h"

#include <QtCore/QBuffer>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtPdf/QPdfDocument>

using namespace recordtest;

namespace {

// Equal arguments must give equal bytes, as thumbnailData() is compared with a second call of
// this.
QByteArray pngBytes(int width, int height, QColor color = Qt::darkGreen)
{
    return zarotest::pngBytes(width, height, color);
}

} // namespace

class RecordImages : public RecordTreeTest {
protected:
    // A thumbnail node of a picture of that size, as record creation makes it.
    kernel::Node* thumbnailNode(int width, int height, QColor color = Qt::darkGreen)
    {
        return m_brain->neuralNetAtIndex(8)->createNeuronWithData(pngBytes(width, height, color));
    }
    // Returns the record so that calls can be nested. EXPECT is used because ASSERT leaves a
    // function with a bare return, which one with a result does not allow.
    KRecord* withThumbnail(KRecord* record, int width = 100, int height = 50, bool isIcon = false)
    {
        EXPECT_TRUE(record->setThumbnailField(thumbnailNode(width, height), isIcon));
        return record;
    }
    // A record of the type whose stored path is the file (written when data
    // is given).
    KRecord* withFile(unsigned type, const QString& name, const QByteArray& data = QByteArray())
    {
        KRecord* r = doc(root, type);
        const QString file = path(name);
        // Null and empty differ here: empty data would still write a file of no bytes, while the
        // default leaves the path pointing at a file that does not exist, as the missing-file
        // checks want.
        if (!data.isNull()) zarotest::writeFile(file, data);
        A::path(*r) = file;
        return r;
    }
};

TEST_F(RecordImages, FullPictureThenThumbnailThenNothing)
{
    KRecord* picture = withFile(PictureType, QStringLiteral("sea.png"), pngBytes(30, 20));
    QSizeF actual;
    varno::ImagePtr image = picture->getImageAndActualSize(&actual);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(30, 20));
    EXPECT_EQ(actual, QSizeF(30, 20));
    EXPECT_TRUE(image->scalesWhenResized());

    // The file is gone: the thumbnail stands in, and without one nothing
    // (icons are not asked for).
    QFile::remove(path(QStringLiteral("sea.png")));
    // 12 x 8 differs from the file's 30 x 20, so the size proves that the thumbnail answered.
    withThumbnail(picture, 12, 8);
    image = picture->getImageAndActualSize(&actual);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(12, 8));
    EXPECT_EQ(actual, QSizeF(12, 8));
    ASSERT_TRUE(picture->setThumbnailField(nullptr, false));
    EXPECT_FALSE(picture->getImage());

    // A damaged picture file is no picture either.
    KRecord* damaged = withFile(PictureType, QStringLiteral("bad.png"), "\x89PNG not really");
    EXPECT_FALSE(damaged->getImage());
}

TEST_F(RecordImages, ThumbnailsAreFittedIntoTheSize)
{
    KRecord* text = withThumbnail(withFile(PlainTextType, QStringLiteral("a.txt"), "x"), 100, 50);
    QSizeF actual;
    KRecord::ImageOptions options;
    options.actualSize = &actual;
    // 100 x 50 goes into 40 x 40 at the smaller factor, 40 / 100 = 0.4, which gives 40 x 20. The
    // actual size reports the thumbnail before fitting.
    varno::ImagePtr image = text->imageWithSize(QSizeF(40, 40), options);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(40, 20));
    EXPECT_EQ(actual, QSizeF(100, 50));
    // For a thumbnail, a size of 0 x 0 sets no limit.
    EXPECT_EQ(text->imageWithSize(QSizeF(0, 0))->size(), QSizeF(100, 50));
    EXPECT_EQ(text->thumbnailData(), pngBytes(100, 50));
    EXPECT_TRUE(text->thumbnail()->scalesWhenResized());
}

TEST_F(RecordImages, IconsStandInWithoutThumbnail)
{
    // A text record does not keep the extension bin, so the name falls back to txt.
    KRecord* text = withFile(PlainTextType, QStringLiteral("notes.bin"), "x");
    EXPECT_EQ(text->iconNameWithSize(QSizeF(32, 32)), QStringLiteral("txt"));
    bool isIcon = false;
    // The first size is for a picture, the second for an icon; with no thumbnail it is the second
    // that matters.
    varno::ImagePtr icon = text->imageWithSize(QSizeF(0, 0), QSizeF(512, 512), &isIcon, true);
    ASSERT_TRUE(icon) << "no text icon in the installed icon theme";
    // Content asks for its icon at 128 x 128 at most.
    EXPECT_EQ(icon->size(), QSizeF(128, 128));
    EXPECT_TRUE(isIcon);
    // Each side is limited by itself: 64 x 512 becomes 64 x 128 and is not scaled in proportion.
    EXPECT_EQ(text->imageWithSize(QSizeF(0, 0), QSizeF(64, 512))->size(), QSizeF(64, 128));
    // Groups are not limited; shared groups are, and stand for no icon.
    KRecord* plain = group(QStringLiteral("Group"), root);
    EXPECT_EQ(plain->imageWithSize(QSizeF(0, 0), QSizeF(512, 512))->size(), QSizeF(512, 512));
    KRecord* shared = group(QStringLiteral("Shared-1"), root);
    isIcon = true;
    icon = shared->imageWithSize(QSizeF(0, 0), QSizeF(512, 512), &isIcon, true);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSizeF(128, 128));
    EXPECT_FALSE(isIcon);
    // Without icons asked for, nothing.
    KRecord::ImageOptions none;
    none.icons = false;
    EXPECT_FALSE(text->imageWithSize(QSizeF(0, 0), none));
}

TEST_F(RecordImages, WhetherTheAnswerIsAnIcon)
{
    const struct {
        const char* name;
        unsigned type;
        // What setThumbnailField() is told. A thumbnail that is a file icon makes the answer an
        // icon for pictures and web archives alike; otherwise the type decides, and plain text
        // counts as an icon even with a real thumbnail.
        bool thumbnailIsIcon;
        bool expected;
    } cases[] = {
        {"web archive with a picture of the page", WebArchiveType, false, false},
        {"text with a thumbnail", PlainTextType, false, true},
        {"picture with its thumbnail", PictureType, false, false},
        {"PDF with its thumbnail", PDFType, false, false},
        {"picture whose thumbnail is a file icon", PictureType, true, true},
        {"web archive whose thumbnail is a file icon", WebArchiveType, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* r = withThumbnail(doc(root, c.type), 20, 20, c.thumbnailIsIcon);
        // Starts as the opposite of what is expected, so a flag left untouched fails.
        bool isIcon = !c.expected;
        ASSERT_TRUE(r->imageWithSize(QSizeF(32, 32), &isIcon));
        EXPECT_EQ(isIcon, c.expected);
    }
}

TEST_F(RecordImages, ResolutionAndSizes)
{
    KRecord* r = doc(root, PictureType);
    EXPECT_EQ(r->DPI(), 0.0f);
    // Resolution needs both sizes; with pixels alone it stays 0 and nothing is divided by a
    // missing size.
    r->setPixelSize({720, 360});
    EXPECT_EQ(r->DPI(), 0.0f); // no point size
    // Sizes are in points of 1/72 inch, so the width gives 720 * 72 / 72 = 720 and the height 360
    // * 72 / 36 = 720.
    r->setSize({72, 36});
    EXPECT_FLOAT_EQ(r->DPI(), 720.0f);
    EXPECT_FLOAT_EQ(r->DPIWidth(), 720.0f);
    EXPECT_FLOAT_EQ(r->DPIHeight(), 720.0f);
    // The height now gives 360 * 72 / 72 = 360 while the width stays at 720; DPI() is their mean,
    // (720 + 360) / 2 = 540.
    r->setSize({72, 72});
    EXPECT_FLOAT_EQ(r->DPI(), 540.0f);
    EXPECT_FLOAT_EQ(r->DPIHeight(), 360.0f);

    varno::ImagePtr image = varno::initWithData(pngBytes(40, 30));
    ASSERT_TRUE(image);
    // Changes the size in points and leaves the 40 x 30 pixels, so the two record fields must come
    // out different.
    image->setSize(QSizeF(20, 15));
    r->setSizesOfImage(image);
    EXPECT_EQ(r->size(), (KRecordSize{20, 15}));
    EXPECT_EQ(r->pixelSize(), (KRecordSize{40, 30}));
    r->setSizesOfImage(nullptr);
    EXPECT_EQ(r->size(), KRecordSize());
    EXPECT_EQ(r->pixelSize(), KRecordSize());
}

TEST_F(RecordImages, SizesFromPictureProperties)
{
    // The picture is stored as 100 x 50 in each row. Orientations 5 to 8 turn it a quarter, so the
    // sides swap, and the two resolutions swap with them. The size is pixels * 72 / dpi: in the
    // row with 144 and 72 the turned width is 50 * 72 / 72 = 50 and the height 100 * 72 / 144 =
    // 50. Without a resolution the size equals the pixels.
    const struct {
        const char* name;
        int orientation;
        double dpiWidth, dpiHeight;
        KRecordSize pixels, size;
    } cases[] = {
        {"rotated a quarter, 144 dpi", 6, 144, 144, {50, 100}, {25, 50}},
        {"upright, 144 dpi", 1, 144, 144, {100, 50}, {50, 25}},
        {"mirrored and rotated, its resolutions swapped", 5, 144, 72, {50, 100}, {50, 50}},
        {"rotated half a turn keeps its sides", 3, 72, 72, {100, 50}, {100, 50}},
        {"no resolution", 8, 0, 0, {50, 100}, {50, 100}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KRecord* r = doc(root, PictureType);
        QVariantMap properties{{QStringLiteral("PixelWidth"), 100},
                               {QStringLiteral("PixelHeight"), 50},
                               {QStringLiteral("Orientation"), c.orientation}};
        // A missing resolution is tested as a missing key, not as a 0.
        if (c.dpiWidth > 0) properties.insert(QStringLiteral("DPIWidth"), c.dpiWidth);
        if (c.dpiHeight > 0) properties.insert(QStringLiteral("DPIHeight"), c.dpiHeight);
        r->setImageProperties(properties);
        EXPECT_EQ(r->pixelSize(), c.pixels);
        EXPECT_EQ(r->size(), c.size);
    }

    // The properties' text becomes metadata; no properties clear it all.
    KRecord* r = doc(root, PictureType);
    r->setImageProperties({{QStringLiteral("PixelWidth"), 10},
                           {QStringLiteral("PixelHeight"), 10},
                           {QStringLiteral("{TIFF}"), QVariantMap{{QStringLiteral("Copyright"),
                                                                   QStringLiteral("Example")}}}});
    EXPECT_EQ(r->metaDataForKey(QStringLiteral("kMDItemCopyright")), QStringLiteral("Example"));
    r->setImageProperties({});
    EXPECT_EQ(r->size(), KRecordSize());
    EXPECT_EQ(r->pixelSize(), KRecordSize());
    EXPECT_FALSE(r->hasMetaData());
}

TEST_F(RecordImages, PreviewsAndMenuIcons)
{
    KRecord* picture = withFile(PictureType, QStringLiteral("wide.png"), pngBytes(1000, 500));
    varno::ImagePtr preview = picture->preview();
    ASSERT_TRUE(preview);
    // The longer side is brought to 256, so 1000 x 500 becomes 256 x 128.
    EXPECT_EQ(varno::pixelSize(*preview), QSizeF(256, 128));
    withThumbnail(picture, 60, 30);
    // A thumbnail goes before the file and is not enlarged to 256.
    EXPECT_EQ(picture->preview()->size(), QSizeF(60, 30));

    // Nothing the thumbnailer reads, no file, or a link: no preview.
    EXPECT_FALSE(withFile(RTFType, QStringLiteral("a.rtf"), "{\\rtf1 x}")->preview());
    EXPECT_FALSE(withFile(PictureType, QStringLiteral("gone.png"))->preview());
    KRecord* bookmark = doc(root, BookmarkType);
    A::url(*bookmark) = QStringLiteral("https://example.org");
    EXPECT_FALSE(bookmark->preview());

    // Content shows its own picture, fitted into 16 x 16.
    ASSERT_TRUE(picture->menuIcon());
    // The sides stand 2 to 1, so a square of 16 holds 16 x 8.
    EXPECT_EQ(picture->menuIcon()->size(), QSizeF(16, 8));
    KRecord* plain = group(QStringLiteral("Group"), root);
    varno::ImagePtr folder = plain->menuIcon();
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->size(), QSizeF(16, 16));
}

TEST_F(RecordImages, PdfDocumentOfAPdfRecord)
{
    QByteArray pdf;
    {
        // Painter, writer and buffer live in a block of their own: the painter ends first, then
        // the writer, and the PDF is complete in the byte array once they are gone. Reading it
        // earlier could give an unfinished file.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(100, 100, QStringLiteral("Hello"));
        writer.newPage();
        painter.drawText(100, 100, QStringLiteral("Page two"));
    }
    KRecord* record = withFile(PDFType, QStringLiteral("two.pdf"), pdf);
    std::unique_ptr<QPdfDocument> document = record->initPDFDocument();
    ASSERT_TRUE(document);
    EXPECT_EQ(document->pageCount(), 2);
    // A readable file of the wrong type and a PDF record without its file both give a null
    // pointer.
    EXPECT_FALSE(withFile(PictureType, QStringLiteral("p.png"), pngBytes(4, 4))->initPDFDocument());
    EXPECT_FALSE(withFile(PDFType, QStringLiteral("missing.pdf"))->initPDFDocument());
}

class RecordIcons : public RecordImages {
protected:
    void SetUp() override
    {
        // This override replaces the inherited set-up, so that has to be called, and first, before
        // base is changed.
        RecordImages::SetUp();
        base.files = path(QStringLiteral("Files.noindex"));
    }
    // Unlike withFile() it keeps the path as given and writes no file: the names have to follow
    // from the type and the path's text.
    KRecord* stored(unsigned type, const QString& storedPath)
    {
        KRecord* r = doc(root, type);
        A::path(*r) = storedPath;
        return r;
    }
};

TEST_F(RecordIcons, NamesByKindAndFileType)
{
    // An extension that suits the record's kind is kept (md, log, htm, opml, strings); an
    // unsuitable one, or no path, gives the kind's default, such as html for an HTML record stored
    // as a.txt. Scripts, PDFs, feeds and sheets get a name that differs from the extension, as
    // scpt for applescript or pdf for pdfd.
    const struct {
        // Type 40 is expected to answer just as UnknownType does: with the extension or, without a
        // path, the general name.
        unsigned type;
        QString storedPath;
        QString name;
    } cases[] = {
        {PlainTextType, QStringLiteral("./n/notes.md"), QStringLiteral("md")},
        {PlainTextType, QStringLiteral("./n/notes.log"), QStringLiteral("log")},
        {PlainTextType, QStringLiteral("./n/notes.bin"), QStringLiteral("txt")},
        {PlainTextType, QString(), QStringLiteral("txt")},
        {RTFType, QStringLiteral("./a.rtf"), QStringLiteral("rtf")},
        {RTFDType, QStringLiteral("./a.rtfd"), QStringLiteral("rtfd")},
        {ScriptType, QStringLiteral("./a.applescript"), QStringLiteral("scpt")},
        {HTMLType, QStringLiteral("./a.htm"), QStringLiteral("htm")},
        {HTMLType, QStringLiteral("./a.txt"), QStringLiteral("html")},
        {WebArchiveType, QStringLiteral("./a.webarchive"), QStringLiteral("webarchive")},
        {WebArchiveType, QStringLiteral("./a.zip"), QStringLiteral("webarchive")},
        {XMLType, QStringLiteral("./a.opml"), QStringLiteral("opml")},
        {XMLType, QStringLiteral("./a.txt"), QStringLiteral("xml")},
        {PropertyListType, QStringLiteral("./a.strings"), QStringLiteral("strings")},
        {PropertyListType, QString(), QStringLiteral("plist")},
        {PictureType, QStringLiteral("./a.png"), QStringLiteral("png")},
        {PictureType, QString(), QStringLiteral("Image")},
        {PDFType, QStringLiteral("./a.pdfd"), QStringLiteral("pdf")},
        {QuickTimeType, QStringLiteral("./a.mp4"), QStringLiteral("mp4")},
        {QuickTimeType, QString(), QStringLiteral("mov")},
        {BookmarkType, QStringLiteral("./a.VNCLOC"), QStringLiteral("'ilge'")},
        {BookmarkType, QStringLiteral("./a.webloc"), QStringLiteral("webloc")},
        {BookmarkType, QStringLiteral("~/Documents/report"), QStringLiteral("'ilfi'")},
        {BookmarkType, QString(), QStringLiteral("'ilge'")},
        {FeedType, QStringLiteral("./a.xml"), QStringLiteral("RSS")},
        {SheetType, QStringLiteral("./a.tsv"), QStringLiteral("Document Sheet")},
        {UnknownType, QStringLiteral("./a.eml"), QStringLiteral("eml")},
        {UnknownType, QString(), QStringLiteral("'\?\?\?\?'")},
        {40, QStringLiteral("./a.eml"), QStringLiteral("eml")},
        {40, QString(), QStringLiteral("'\?\?\?\?'")},
    };
    for (const auto& c : cases) {
        KRecord* r = stored(c.type, c.storedPath);
        EXPECT_EQ(r->iconNameWithSize(QSizeF(32, 32)), c.name)
            << "type " << c.type << " path " << c.storedPath.toStdString();
    }

    // Rich text that Quick Look shows takes its file's icon.
    FakeServices services;
    services.quickLook = true;
    ServicesScope scope(&services);
    EXPECT_EQ(stored(RTFType, QStringLiteral("./a.doc"))->iconNameWithSize(QSizeF(16, 16)),
              QStringLiteral("doc"));
}

TEST_F(RecordIcons, GroupsByTheirChildTable)
{
    // Five table names have an icon of their own; the other rows, an empty name included, give the
    // plain folder. Feeds are listed too: a group over a Feed table that is not of the feed type
    // gets the folder.
    const struct {
        QString table;
        QString name;
    } cases[] = {
        {QStringLiteral("Thread"), QStringLiteral("Thread")},
        {QStringLiteral("Tags"), QStringLiteral("Tags Group")},
        {QStringLiteral("Archive"), QStringLiteral("Downloads")},
        {QStringLiteral("iPhone"), QStringLiteral("iPhone Group")},
        {QStringLiteral("ComeIn"), QStringLiteral("Inbox")},
        {QStringLiteral("Group"), QStringLiteral("'fldr'")},
        {QStringLiteral("Feed"), QStringLiteral("'fldr'")},
        {QStringLiteral("Orphans"), QStringLiteral("'fldr'")},
        {QStringLiteral("trash"), QStringLiteral("'fldr'")}, // names compare exactly
        {QStringLiteral(""), QStringLiteral("'fldr'")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(group(c.table, root)->iconNameWithSize(QSizeF(16, 16)), c.name)
            << c.table.toStdString();
    EXPECT_EQ(doc(root, GroupType)->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("'fldr'"));

    EXPECT_EQ(root->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("ZarpenBase2"));
    // The root's name is worked out when asked for, so switching the base to an inbox shows at
    // once.
    base.inbox = true;
    EXPECT_EQ(root->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("Global Inbox"));

    // The trash shows whether it holds anything.
    KRecord* trash = base.trash;
    EXPECT_EQ(trash->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("trashempty"));
    // Filling and emptying the trash must both show at the next call, so the name cannot be
    // remembered from an earlier one.
    KRecord* thrown = doc(trash);
    EXPECT_EQ(trash->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("trashfull"));
    ASSERT_TRUE(thrown->removeFromTable(trash->childTable()));
    EXPECT_EQ(trash->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("trashempty"));
}

TEST_F(RecordIcons, SmartGroupsNameTheirOwnIcon)
{
    KRecord* smart = doc(root, SmartGroupType);
    EXPECT_EQ(smart->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("savedSearch"));
    // Conditions come after the first check: without them a smart group has the savedSearch name,
    // and with them their own icon goes first.
    auto conditions = std::make_shared<FakeSmartGroup>();
    conditions->icon = QStringLiteral("Clock");
    ASSERT_TRUE(smart->setSmartGroup(conditions));
    EXPECT_EQ(smart->iconNameWithSize(QSizeF(16, 16)), QStringLiteral("Clock"));
    // The conditions name no icon at this size.
    EXPECT_EQ(smart->iconNameWithSize(QSizeF(32, 32)), QStringLiteral("savedSearch"));
}

TEST_F(RecordIcons, TheCachesKeepOneScaledCopyPerName)
{
    EXPECT_FALSE(KRecord::iconForFileType(QString(), QSizeF(16, 16)));
    // Here 0 x 0 means the standard 128 x 128, unlike for thumbnails, where it sets no limit.
    varno::ImagePtr first = KRecord::iconForFileType(QStringLiteral("pdf"), QSizeF(0, 0));
    ASSERT_TRUE(first) << "no PDF icon in the installed icon theme";
    EXPECT_EQ(first->size(), QSizeF(128, 128));
    EXPECT_TRUE(first->scalesWhenResized());
    // The same name and size must give back the very copy made before, not an equal new one.
    EXPECT_EQ(KRecord::iconForFileType(QStringLiteral("pdf"), QSizeF(0, 0)), first);
    varno::ImagePtr small = KRecord::iconForFileType(QStringLiteral("pdf"), QSizeF(16, 16));
    EXPECT_NE(small, first);
    EXPECT_EQ(small->size(), QSizeF(16, 16));
    EXPECT_EQ(KRecord::iconForFileType(QStringLiteral("pdf"), QSizeF(16, 16)), small);
    // Asking at the first size again makes a new copy: one is kept per name.
    EXPECT_NE(KRecord::iconForFileType(QStringLiteral("pdf"), QSizeF(0, 0)), first);
}

TEST_F(RecordIcons, EveryNameTheRecordsChooseHasAPicture)
{
    // The order counts: the 15 names up to unread are pictures of the application, those from
    // 'fldr' on are not, and the check at the end of the loop goes by position. A new name has to
    // go into the right part, and one added to the first part moves the limit of 15. The last
    // entry stands for an unknown file type, which must still get a picture.
    const QStringList names = {QStringLiteral("Image"),        QStringLiteral("Internet"),
                               QStringLiteral("Clock"),        QStringLiteral("Tags Group"),
                               QStringLiteral("iPhone Group"), QStringLiteral("Downloads"),
                               QStringLiteral("trashfull"),    QStringLiteral("trashempty"),
                               QStringLiteral("Inbox"),        QStringLiteral("Global Inbox"),
                               QStringLiteral("ZarpenBase2"),  QStringLiteral("Document Sheet"),
                               QStringLiteral("RSS"),          QStringLiteral("Thread"),
                               QStringLiteral("unread"),       QStringLiteral("'fldr'"),
                               QStringLiteral("'\?\?\?\?'"),   QStringLiteral("'ilge'"),
                               QStringLiteral("'ilfi'"),       QStringLiteral("savedSearch"),
                               QStringLiteral("txt"),          QStringLiteral("rtf"),
                               QStringLiteral("rtfd"),         QStringLiteral("scpt"),
                               QStringLiteral("html"),         QStringLiteral("webarchive"),
                               QStringLiteral("xml"),          QStringLiteral("plist"),
                               QStringLiteral("mov"),          QStringLiteral("zzqqxx")};
    for (const QString& name : names) {
        varno::ImagePtr icon = KRecord::iconForFileType(name, QSizeF(32, 32));
        ASSERT_TRUE(icon) << name.toStdString();
        // A handle alone is not enough; the picture behind it must be usable.
        EXPECT_TRUE(varno::isReallyValid(*icon)) << name.toStdString();
        EXPECT_EQ(KRecord::isApplicationPictureName(name), names.indexOf(name) < 15);
    }
    // Names compare exactly: Image is an application picture, image is not.
    EXPECT_FALSE(KRecord::isApplicationPictureName(QStringLiteral("image")));
}
