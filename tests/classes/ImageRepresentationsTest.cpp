/*
 * Checks images through the representations they hold: which kind an image counts as, how it is
 * encoded, and how it is made from data, files, downloads and pasteboards. Small factories build
 * one rep of each kind and imageOf puts a chosen list of them into an Image, since the answers
 * depend on the mixture and often on its order. Encoded output is mostly judged by decoding it
 * again, with OpenJPEG for JPEG 2000. The EPS tests point PATH at a scripted gs or at none, and
 * their fixture restores it. The last tests draw through a GraphicsContext and look at painter
 * state and pixels.
 */
#include "Classes/images/ImageRepresentations.h"

#include "Classes/images/ImageThumbnails.h"
#include "platform/Pasteboard.h"
#include "tests/classes/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <openjpeg.h>

namespace {

using namespace imagetest;
using varno::BitmapImageRep;
using varno::CachedImageRep;
using varno::EpsImageRep;
using varno::Image;
using varno::ImagePtr;
using varno::ImageRepPtr;
using varno::PdfImageRep;
using varno::PictImageRep;

// The box gives two corners, (10, 20) and (110, 70), so the picture is 100 by 50. The origin away
// from zero lets tests tell code that keeps the box from code that uses only its size.
const QByteArray kEps = "%!PS-Adobe-3.0 EPSF-3.0\n"
                        "%%BoundingBox: 10 20 110 70\n"
                        "%%EndComments\n"
                        "newpath 10 20 moveto 100 0 rlineto 0 50 rlineto closepath fill\n"
                        "%%EOF\n";

// The length is given because the data starts with zero bytes; read as a C string it would be
// empty, and every startsWith check against it would pass.
const QByteArray kJp2Signature("\0\0\0\x0CjP  \r\n\x87\n", 12);

// JP2 data decoded with OpenJPEG (Qt reads no JPEG 2000): 8-bit RGB or RGBA
// components; null when it cannot be read.
QImage decodeJpeg2000(const QByteArray& data)
{
    // The read cursor shared by the three callbacks. It only borrows the bytes, so both it and
    // data have to outlive the stream.
    struct Input {
        const QByteArray* data;
        OPJ_OFF_T position;
    } input{&data, 0};
    opj_stream_t* stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    // No free function is passed because the cursor lives on this stack frame. The callbacks
    // cannot tell OpenJPEG how long the data is, so the length is set separately.
    opj_stream_set_user_data(stream, &input, nullptr);
    opj_stream_set_user_data_length(stream, OPJ_UINT64(data.size()));
    opj_stream_set_read_function(stream, [](void* out, OPJ_SIZE_T n, void* user) -> OPJ_SIZE_T {
        auto* in = static_cast<Input*>(user);
        const OPJ_OFF_T left = in->data->size() - in->position;
        // OpenJPEG takes this value, all bits set, as the end of the data; a count of 0 would not
        // say that. The test is for zero or less because a skip or seek may have moved the
        // position past the end.
        if (left <= 0) return OPJ_SIZE_T(-1);
        // A request is often larger than what remains: with 100 bytes left and a whole chunk asked
        // for, 100 are copied and reported, and the next call reports the end.
        const OPJ_SIZE_T count = std::min<OPJ_SIZE_T>(n, OPJ_SIZE_T(left));
        memcpy(out, in->data->constData() + in->position, count);
        in->position += OPJ_OFF_T(count);
        return count;
    });
    // The position is moved without a bounds check and the full distance is reported; an overshoot
    // shows up at the next read, which then finds nothing left.
    opj_stream_set_skip_function(stream, [](OPJ_OFF_T n, void* user) -> OPJ_OFF_T {
        static_cast<Input*>(user)->position += n;
        return n;
    });
    opj_stream_set_seek_function(stream, [](OPJ_OFF_T to, void* user) -> OPJ_BOOL {
        static_cast<Input*>(user)->position = to;
        return OPJ_TRUE;
    });
    opj_codec_t* codec = opj_create_decompress(OPJ_CODEC_JP2);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    opj_image_t* decoded = nullptr;
    QImage result;
    // The calls have to run in this order, and && stops at the first that fails, leaving result
    // null. A picture with fewer than three components, such as a gray one, is also given back as
    // null.
    if (opj_setup_decoder(codec, &parameters) && opj_read_header(stream, codec, &decoded) &&
        opj_decode(codec, stream, decoded) && opj_end_decompress(codec, stream) &&
        decoded->numcomps >= 3) {
        // Width and height come from the first component and the same index is used for the
        // others, so this holds only for components of equal size, with no subsampling.
        const int w = int(decoded->comps[0].w), h = int(decoded->comps[0].h);
        const bool alpha = decoded->numcomps >= 4;
        result = QImage(w, h, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Samples lie row by row without padding: in a picture 50 wide, x = 3 and y = 2
                // give index 103.
                const int i = y * w + x;
                result.setPixel(x, y,
                                qRgba(decoded->comps[0].data[i], decoded->comps[1].data[i],
                                      decoded->comps[2].data[i],
                                      alpha ? decoded->comps[3].data[i] : 255));
            }
    }
    // opj_read_header can set decoded before a later step fails, so the picture is released out
    // here and not in the success branch. The codec and stream are released on either path.
    if (decoded) opj_image_destroy(decoded);
    opj_destroy_codec(codec);
    opj_stream_destroy(stream);
    return result;
}

// The opaque form differs in format as well as in colour: RGB32 has no alpha channel at all, while
// ARGB32 with alpha 100 has one and uses it.
ImageRepPtr bitmapRep(int w, int h, bool alpha = false)
{
    return std::make_shared<BitmapImageRep>(
        solid(w, h, alpha ? QColor(0, 0, 255, 100) : QColor(Qt::blue),
              alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32));
}

ImageRepPtr cachedRep(bool alpha)
{
    return std::make_shared<CachedImageRep>(
        solid(4, 4, Qt::green, alpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32),
        QSizeF(4, 4));
}

// The bytes are no readable document. They go to the constructor together with their bounds, not
// through imageRepWithData, so this rep suits checks of kind, order and stored bytes but not
// drawing.
ImageRepPtr pdfRep()
{
    return std::make_shared<PdfImageRep>(QByteArray("%PDF-1.4 test"), QRectF(0, 0, 200, 100));
}

// Unlike the PDF and PICT factories this one goes through the parser, so the rep's box comes from
// kEps and a parser failure would put a null rep into the image.
ImageRepPtr epsRep()
{
    return EpsImageRep::imageRepWithData(kEps);
}

// Twenty zero bytes with bounds stated by hand; as with pdfRep, nothing reads them as a picture
// here, and BestRepresentationByKind looks for their first four.
ImageRepPtr pictRep()
{
    return std::make_shared<PictImageRep>(QByteArray(20, '\0'), QRectF(0, 0, 30, 20));
}

// The size is set apart from the reps and stays 50 by 50 unless the caller gives another. The
// order of reps matters to the callers, since accessors look for the last rep of a kind.
ImagePtr imageOf(const QList<ImageRepPtr>& reps, const QSizeF& size = QSizeF(50, 50))
{
    ImagePtr image = Image::create(size);
    image->addRepresentations(reps);
    return image;
}

// --- Kinds of representation -----------------------------------------------------

TEST(ImageKinds, QueriesByTheKindsOfReps)
{
    struct Case {
        const char* name;
        QList<ImageRepPtr> reps;
        bool alpha, bitmap, pict, eps, pdf, scalable;
    };
    // The flags stand in the order alpha, bitmap, pict, eps, pdf, scalable. The mixtures show the
    // rules: a cache beside a bitmap changes nothing, but a cache alone is no bitmap image. An EPS
    // image counts as PDF too. Adding a bitmap to an EPS rep ends the EPS answer but keeps the PDF
    // and scalable ones, while adding a bitmap to a PDF rep ends both of those.
    const Case cases[] = {
        {"none", {}, false, false, false, false, false, false},
        {"opaque bitmap", {bitmapRep(4, 4)}, false, true, false, false, false, false},
        {"alpha bitmap", {bitmapRep(4, 4, true)}, true, true, false, false, false, false},
        {"bitmap and opaque cache",
         {bitmapRep(4, 4), cachedRep(false)},
         false,
         true,
         false,
         false,
         false,
         false},
        {"cache only", {cachedRep(true)}, true, false, false, false, false, false},
        {"pdf", {pdfRep()}, true, false, false, false, true, true},
        {"pdf and cache", {pdfRep(), cachedRep(false)}, true, false, false, false, true, true},
        {"eps", {epsRep()}, true, false, false, true, true, true},
        {"eps and bitmap", {epsRep(), bitmapRep(4, 4)}, true, false, false, false, true, true},
        {"pict", {pictRep()}, true, false, true, false, false, true},
        {"pdf and bitmap", {pdfRep(), bitmapRep(4, 4)}, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const ImagePtr image = imageOf(c.reps);
        EXPECT_EQ(varno::hasAlpha(*image), c.alpha) << c.name;
        EXPECT_EQ(varno::isBitmapImage(*image), c.bitmap) << c.name;
        EXPECT_EQ(varno::isPICTImage(*image), c.pict) << c.name;
        EXPECT_EQ(varno::isEPSImage(*image), c.eps) << c.name;
        EXPECT_EQ(varno::isPDFImage(*image), c.pdf) << c.name;
        EXPECT_EQ(varno::isScalableImage(*image), c.scalable) << c.name;
    }
}

TEST(ImageKinds, AccessorsFindTheLastRepOfTheirKind)
{
    const ImageRepPtr firstBitmap = bitmapRep(8, 8), lastBitmap = bitmapRep(2, 2);
    const ImageRepPtr pdf = pdfRep(), eps = epsRep(), pict = pictRep(), cached = cachedRep(false);
    // Two bitmaps with another kind between them show that the accessor takes the last one and is
    // not misled by position. The cached rep closes the list for the check on the base class
    // below.
    const ImagePtr image = imageOf({firstBitmap, pdf, lastBitmap, eps, pict, cached});
    EXPECT_EQ(varno::bitmapImageRep(*image), lastBitmap);
    EXPECT_EQ(varno::PDFImageRep(*image), pdf);
    EXPECT_EQ(varno::EPSImageRep(*image), eps);
    EXPECT_EQ(varno::PICTImageRep(*image), pict);
    EXPECT_EQ(varno::cachedImageRep(*image), cached);
    // Every rep is an ImageRep, so asking for the base class simply yields the last rep in the
    // list.
    EXPECT_EQ(varno::imageRepOfClass<varno::ImageRep>(*image), cached);

    // A subclass counts as its class.
    class Special : public BitmapImageRep {
    public:
        Special() : BitmapImageRep(solid(1, 1, Qt::red)) {}
    };
    // Being added last, it must now win over lastBitmap, which an exact comparison of types would
    // still return.
    const auto special = std::make_shared<Special>();
    image->addRepresentation(special);
    EXPECT_EQ(varno::bitmapImageRep(*image), special);

    // Without a PDF rep, the EPS rep's PDF form, which is null until made.
    const ImagePtr epsOnly = imageOf({epsRep()});
    EXPECT_FALSE(varno::PDFImageRep(*epsOnly));
    EXPECT_FALSE(varno::PDFImageRep(*imageOf({bitmapRep(2, 2)})));

    varno::removeAllRepresentations(*image);
    EXPECT_TRUE(image->representations().isEmpty());
    EXPECT_FALSE(varno::bitmapImageRep(*image));
}

TEST(ImageKinds, BestRepresentationPrefersTheLargestBitmap)
{
    const ImageRepPtr small = bitmapRep(4, 4), large = bitmapRep(16, 16), pdf = pdfRep();
    // The PDF rep stands last and the large bitmap in the middle, so the choice follows neither
    // end of the list: 16 by 16 beats 4 by 4, and both bitmaps go before the PDF.
    EXPECT_EQ(imageOf({small, large, pdf})->bestRepresentationForDevice(), large);
    EXPECT_EQ(imageOf({pdf, epsRep()})->bestRepresentationForDevice(), pdf);
    EXPECT_FALSE(Image::create()->bestRepresentationForDevice());
}

// --- Encoded data ------------------------------------------------------------------

TEST(ImageEncoding, BitmapTypesAndTheirExtensions)
{
    const ImagePtr image = imageOf({std::make_shared<BitmapImageRep>(pattern(30, 20))});
    struct Case {
        int type;
        const char* extension;
        QByteArray start; // empty: no encoder
    };
    // The TIFF start carries an explicit length because its fourth byte is zero and would be
    // dropped from a plain literal. The numbers 6 and -1 name no type: they must give a null
    // extension and null data, not fall back to some default format.
    const Case cases[] = {
        {varno::TIFFFileType, "tiff", QByteArray("II*\0", 4)},
        {varno::BMPFileType, "bmp", "BM"},
        {varno::GIFFileType, "gif", "GIF89a"},
        {varno::JPEGFileType, "jpg", "\xFF\xD8\xFF"},
        {varno::PNGFileType, "png", "\x89PNG"},
        {varno::JPEG2000FileType, "jp2", kJp2Signature},
        {6, nullptr, QByteArray()},
        {-1, nullptr, QByteArray()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(varno::pathExtensionForBitmapImageFileType(c.type),
                  c.extension ? QString::fromLatin1(c.extension) : QString())
            << c.type;
        // The factor 0.8 goes to every type alike, including those without a quality setting,
        // which must accept it and still encode.
        const QByteArray data = varno::representationUsingType(*image, c.type, 0.8f);
        if (c.start.isEmpty()) {
            EXPECT_TRUE(data.isNull()) << c.type;
            continue;
        }
        EXPECT_TRUE(data.startsWith(c.start)) << c.type;
        const QImage decoded =
            c.type == varno::JPEG2000FileType ? decodeJpeg2000(data) : decode(data);
        EXPECT_EQ(decoded.size(), QSize(30, 20)) << c.type;
    }
    const QByteArray tiff = varno::representationUsingType(*image, varno::TIFFFileType, 1.0f);
    EXPECT_EQ(tiffCompression(tiff), 5); // LZW
    // Lossless types give the pixels back.
    EXPECT_EQ(decode(varno::representationUsingType(*image, varno::BMPFileType, 1.0f)).pixel(9, 7),
              pattern(30, 20).pixel(9, 7));
}

TEST(ImageEncoding, GifKeepsFewColoursExactlyAndReducesMany)
{
    // Three colours and a transparent corner come back as they were.
    QImage few(40, 30, QImage::Format_ARGB32);
    // Later rules paint over earlier ones: left half, right half, then the bottom ten rows black,
    // then a clear 5 by 5 corner. Black and clear pixels have equal red, green and blue and differ
    // only in alpha, so an encoder that builds its palette from colour alone would merge them.
    few.fill(qRgb(200, 30, 10));
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            if (x >= 20) few.setPixel(x, y, qRgb(10, 120, 250));
            if (y >= 20) few.setPixel(x, y, qRgb(0, 0, 0));
            if (x < 5 && y < 5) few.setPixel(x, y, qRgba(0, 0, 0, 0));
        }
    const QByteArray gif = varno::representationUsingType(
        *imageOf({std::make_shared<BitmapImageRep>(few)}), varno::GIFFileType, 1.0f);
    const QImage back = decode(gif).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(back.size(), QSize(40, 30));
    // One point in each half and two in the black band, all away from the clear corner, which is
    // checked on its own.
    for (const QPoint p : {QPoint(10, 10), QPoint(30, 10), QPoint(30, 25), QPoint(12, 25)})
        EXPECT_EQ(back.pixel(p), few.pixel(p)) << p.x() << "," << p.y();
    // Only the alpha is compared, because a transparent GIF pixel refers to a palette entry whose
    // colour has no meaning.
    EXPECT_EQ(qAlpha(back.pixel(2, 2)), 0);

    // A picture of many colours is reduced to a palette close to it.
    const QImage many = pattern(64, 64);
    const QImage reduced = decode(varno::representationUsingType(
        *imageOf({std::make_shared<BitmapImageRep>(many)}), varno::GIFFileType, 1.0f));
    ASSERT_EQ(reduced.size(), QSize(64, 64));
    // Sums the differences of 64 * 64 * 3 = 12288 channel values. The division is a whole-number
    // one, so the check passes for any sum below 196608, which is a mean error under 16 of 255.
    long error = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QRgb a = many.pixel(x, y), b = reduced.pixel(x, y);
            error += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                     std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(error / (64 * 64 * 3), 16);
}

TEST(ImageEncoding, Jpeg2000IsLosslessAtFactorOneAndKeepsAlpha)
{
    const QImage picture = pattern(50, 40);
    const ImagePtr image = imageOf({std::make_shared<BitmapImageRep>(picture)});
    const QByteArray lossless =
        varno::representationUsingType(*image, varno::JPEG2000FileType, 1.0f);
    ASSERT_TRUE(lossless.startsWith(kJp2Signature));
    const QImage back = decodeJpeg2000(lossless);
    ASSERT_EQ(back.size(), QSize(50, 40));
    // ASSERT_EQ ends the test at the first wrong pixel; EXPECT_EQ could print up to 2000 failures
    // for one broken encoder.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 50; ++x)
            ASSERT_EQ(back.pixel(x, y), picture.pixel(x, y)) << x << "," << y;

    // A lower factor must really drop data: the result has to be under half the lossless size and
    // still decode to the full dimensions.
    const QByteArray lossy = varno::representationUsingType(*image, varno::JPEG2000FileType, 0.3f);
    EXPECT_LT(lossy.size(), lossless.size() / 2);
    EXPECT_EQ(decodeJpeg2000(lossy).size(), QSize(50, 40));

    // Alpha is a fourth component; a one-pixel picture encodes too.
    const QImage clear = solid(3, 1, QColor(10, 20, 30, 40), QImage::Format_ARGB32);
    const QImage clearBack = decodeJpeg2000(varno::representationUsingType(
        *imageOf({std::make_shared<BitmapImageRep>(clear)}), varno::JPEG2000FileType, 1.0f));
    ASSERT_EQ(clearBack.size(), QSize(3, 1));
    EXPECT_EQ(clearBack.pixel(1, 0), clear.pixel(1, 0));
    EXPECT_EQ(decodeJpeg2000(varno::representationUsingType(*imageOf({bitmapRep(1, 1)}),
                                                            varno::JPEG2000FileType, 0.5f))
                  .size(),
              QSize(1, 1));
}

TEST(ImageEncoding, JpegQualityFollowsTheFactor)
{
    // A detailed pattern is needed here, as a flat colour compresses to much the same size at any
    // quality and would hide the effect of the factor.
    const ImagePtr image = imageOf({std::make_shared<BitmapImageRep>(pattern(200, 200))});
    const QByteArray low = varno::representationUsingType(*image, varno::JPEGFileType, 0.1f);
    const QByteArray high = varno::representationUsingType(*image, varno::JPEGFileType, 1.0f);
    EXPECT_GT(high.size(), low.size() * 2);

    // Alpha goes onto white, not black.
    const ImagePtr transparent = imageOf(
        {std::make_shared<BitmapImageRep>(solid(8, 8, Qt::transparent, QImage::Format_ARGB32))});
    const QImage flattened =
        decode(varno::representationUsingType(*transparent, varno::JPEGFileType, 1.0f));
    // Qt::transparent is black with alpha 0, so merely dropping the alpha would give a gray value
    // near 0. The limit is 240 and not 255 to allow for JPEG rounding.
    EXPECT_GT(qGray(flattened.pixel(4, 4)), 240);
}

TEST(ImageEncoding, RepresentationNeedsABitmapRep)
{
    EXPECT_TRUE(
        varno::representationUsingType(*imageOf({pdfRep()}), varno::PNGFileType, 1).isNull());
    EXPECT_TRUE(varno::representationUsingType(*Image::create(), varno::PNGFileType, 1).isNull());
    // The best rep is a larger rendering: the last bitmap encodes instead.
    const ImagePtr mixed = imageOf(
        {bitmapRep(3, 3), std::make_shared<CachedImageRep>(solid(9, 9, Qt::red), QSizeF(9, 9))});
    EXPECT_EQ(decode(varno::representationUsingType(*mixed, varno::PNGFileType, 1)).size(),
              QSize(3, 3));
}

TEST(ImageEncoding, BestRepresentationByKind)
{
    struct Case {
        const char* name;
        QList<ImageRepPtr> reps;
        const char* extension;
        QByteArray start;
    };
    // The mixed rows fix the order of preference: PDF goes before EPS, and EPS before a bitmap,
    // even though the preferred rep comes later in the list. PICT also goes before a bitmap, and a
    // bitmap alone is encoded as TIFF.
    const Case cases[] = {
        {"pdf only", {pdfRep()}, "pdf", "%PDF-1.4 test"},
        {"pdf over eps", {epsRep(), pdfRep()}, "pdf", "%PDF"},
        {"eps", {bitmapRep(2, 2), epsRep()}, "eps", "%!PS-Adobe"},
        {"pict", {pictRep(), bitmapRep(2, 2)}, "pict", QByteArray(4, '\0')},
        {"bitmap", {bitmapRep(5, 3)}, "tiff", QByteArray("II*\0", 4)},
    };
    for (const Case& c : cases) {
        const ImagePtr image = imageOf(c.reps);
        // The old text shows that the function overwrites the caller's string, so a value left
        // from an earlier call cannot pass for an answer.
        QString extension = QStringLiteral("stale");
        const QByteArray data = varno::bestRepresentationAndFileExtension(*image, &extension);
        EXPECT_EQ(extension, QString::fromLatin1(c.extension)) << c.name;
        EXPECT_EQ(varno::pathExtensionForBestRepresentation(*image),
                  QString::fromLatin1(c.extension))
            << c.name;
        EXPECT_TRUE(data.startsWith(c.start)) << c.name;
        // The three functions must agree, since a caller may ask for the extension and the data in
        // separate calls.
        EXPECT_EQ(varno::bestRepresentation(*image), data) << c.name;
    }
    const QByteArray tiff = varno::bestRepresentation(*imageOf({bitmapRep(5, 3)}));
    EXPECT_EQ(tiffCompression(tiff), 5);
    EXPECT_EQ(decode(tiff).size(), QSize(5, 3));
    // Nothing to encode: no data, still "tiff".
    QString extension;
    EXPECT_TRUE(varno::bestRepresentationAndFileExtension(*Image::create(), &extension).isEmpty());
    EXPECT_EQ(extension, QStringLiteral("tiff"));
}

TEST(ImageEncoding, RawPixelData)
{
    const QImage picture = pattern(5, 3);
    const ImagePtr image = imageOf({std::make_shared<BitmapImageRep>(picture)});
    const QByteArray raw = varno::bitmapImageRepData(*image);
    // The data is the pixel buffer as QImage lays it out, bytes per line times height, with no
    // header; the comparison therefore depends on the rep keeping the picture's format.
    ASSERT_EQ(raw.size(), picture.sizeInBytes());
    EXPECT_EQ(
        raw, QByteArray(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes()));
    // An image without a bitmap rep and a rep around a null QImage both give null data, so a
    // caller has a single case to test for.
    EXPECT_TRUE(varno::bitmapImageRepData(*imageOf({pdfRep()})).isNull());
    EXPECT_TRUE(varno::data(BitmapImageRep(QImage())).isNull());
}

// --- Making images -------------------------------------------------------------------

TEST(ImageMaking, FromPlatformPictures)
{
    // A QImage with a zero side is null in Qt, so all three inputs are forms of an empty picture,
    // and none may yield an image of no size.
    EXPECT_FALSE(varno::imageWithCGImageRef(QImage()));
    EXPECT_FALSE(varno::imageWithCGImageRef(QImage(0, 10, QImage::Format_RGB32)));
    EXPECT_FALSE(varno::imageWithCGImageRef(QImage(10, 0, QImage::Format_RGB32)));
    const ImagePtr image = varno::imageWithCGImageRef(solid(12, 7, Qt::red));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(12, 7));
    EXPECT_TRUE(varno::isBitmapImage(*image));
    EXPECT_EQ(varno::pixelSize(*image), QSizeF(12, 7));
}

TEST(ImageMaking, FromDataOfEveryKind)
{
    // The picture stands behind 512 other bytes, as in a PICT file on disk, whereas the old.pict
    // fixture in ContentsReferencesAndUrls starts with the picture at once. Both have to be read
    // as 60 by 40. The length 14 is explicit because of the zero bytes inside the literal.
    QByteArray pict(512, '\0');
    pict += QByteArray("\x00\x10\x00\x00\x00\x00\x00\x28\x00\x3c\x00\x11\x02\xff", 14);
    struct Case {
        const char* name;
        QByteArray data;
        QSizeF size;
        bool bitmap, eps;
    };
    const Case cases[] = {
        {"png", encode(pattern(9, 4), "png"), {9, 4}, true, false},
        {"jpeg", encode(pattern(9, 4), "jpeg"), {9, 4}, true, false},
        {"bmp", encode(pattern(9, 4), "bmp"), {9, 4}, true, false},
        {"tiff", encode(pattern(9, 4), "tiff"), {9, 4}, true, false},
        {"eps", kEps, {100, 50}, false, true},
    };
    for (const Case& c : cases) {
        // The second argument must come back as cacheSeparately. The size is that of the picture:
        // 9 by 4 for the bitmaps, and for the EPS its box without the origin.
        const ImagePtr image = varno::initWithData(c.data, true);
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->size(), c.size) << c.name;
        EXPECT_TRUE(image->cacheSeparately()) << c.name;
        EXPECT_EQ(varno::isBitmapImage(*image), c.bitmap) << c.name;
        EXPECT_EQ(varno::isEPSImage(*image), c.eps) << c.name;
    }
    const auto pictRep = PictImageRep::imageRepWithData(pict);
    ASSERT_TRUE(pictRep);
    EXPECT_EQ(pictRep->boundingBox(), QRectF(0, 0, 60, 40));
    // Five bytes are too few to hold even the four 16-bit numbers of the picture's frame.
    EXPECT_FALSE(PictImageRep::imageRepWithData(QByteArray(5, '\0')));
}

TEST(ImageMaking, DamagedOrEmptyDataGivesNull)
{
    QByteArray png = encode(pattern(20, 20), "png");
    // Thirty bytes hold the 8-byte PNG signature but not the whole 25-byte header chunk after it,
    // so the data is recognisable as PNG yet cannot be decoded.
    png.truncate(30);
    struct Case {
        const char* name;
        QByteArray data;
        bool logged;
    };
    // Having no data at all, null or empty, fails quietly; data that is present but cannot be read
    // must leave a log line. An EPS whose box is absent or has no area belongs to the second
    // group.
    const Case cases[] = {
        {"null", QByteArray(), false},
        {"empty", QByteArray(""), false},
        {"words", "hello, world", true},
        {"cut png", png, true},
        {"eps without box", "%!PS-Adobe-3.0 EPSF-3.0\n%%EndComments\n", true},
        {"eps with empty box", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 0 0\n", true},
        {"dos eps too short", "\xC5\xD0\xD3\xC6\x20", true},
    };
    for (const Case& c : cases) {
        // A new capture for each case keeps a line logged by one from satisfying the check of the
        // next.
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::initWithData(c.data)) << c.name;
        EXPECT_EQ(log.contains(QStringLiteral("Couldn't decode a picture")), c.logged) << c.name;
    }
}

TEST(ImageMaking, EpsBoundingBoxes)
{
    struct Case {
        const char* name;
        QByteArray data;
        QRectF box; // empty: no rep
    };
    QByteArray dos("\xC5\xD0\xD3\xC6", 4);
    // The DOS form of EPS starts with a binary header: a signature, then the offset and length of
    // the PostScript part as 32-bit numbers, lowest byte first. The loop below writes 30 as 1E 00
    // 00 00.
    const quint32 offset = 30, length = quint32(kEps.size());
    for (quint32 v : {offset, length}) {
        for (int i = 0; i < 4; ++i)
            dos.append(char((v >> (8 * i)) & 0xFF));
    }
    // Signature and two numbers make 12 bytes, so 18 zeros follow and the PostScript begins
    // exactly at the declared offset of 30.
    dos.append(QByteArray(int(offset) - dos.size(), '\0'));
    dos.append(kEps);
    // A box line names two corners while QRectF takes an origin and a size, so 1 2 31 42 is
    // expected as (1, 2) with 30 by 40. The fractional box is preferred to the rounded one, and
    // (atend) sends the reader on to a later box line. Text that does not start as PostScript is
    // refused even with a valid box.
    const Case cases[] = {
        {"plain", kEps, {10, 20, 100, 50}},
        {"dos header", dos, {10, 20, 100, 50}},
        {"hi-res wins",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 11 6\n%%HiResBoundingBox: 0 0 10.5 5.25\n",
         {0, 0, 10.5, 5.25}},
        {"at end",
         "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: (atend)\nshowpage\n%%BoundingBox: 1 2 31 42\n",
         {1, 2, 30, 40}},
        {"no box", "%!PS-Adobe-3.0\n", {}},
        {"not postscript", "%%BoundingBox: 0 0 5 5\n", {}},
    };
    for (const Case& c : cases) {
        const auto rep = EpsImageRep::imageRepWithData(c.data);
        if (c.box.isEmpty()) {
            EXPECT_FALSE(rep) << c.name;
            continue;
        }
        ASSERT_TRUE(rep) << c.name;
        EXPECT_EQ(rep->boundingBox(), c.box) << c.name;
        EXPECT_EQ(rep->size(), c.box.size()) << c.name;
        // The rep keeps the data as it came, so for the DOS form the binary header is part of what
        // it returns.
        EXPECT_EQ(rep->EPSRepresentation(), c.data) << c.name;
    }
}

class ImageFiles : public zarotest::ScratchDirTest {};

TEST_F(ImageFiles, ContentsReferencesAndUrls)
{
    const QString png = writeFixture(QStringLiteral("p.png"), encode(pattern(12, 8), "png"));
    const ImagePtr read = varno::initWithContentsOfFile(png, true);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->size(), QSizeF(12, 8));
    EXPECT_TRUE(read->cacheSeparately());

    const ImagePtr referenced = varno::initByReferencingFile(png);
    ASSERT_TRUE(referenced);
    EXPECT_EQ(referenced->size(), QSizeF(12, 8));
    EXPECT_FALSE(varno::hasAlpha(*referenced));
    EXPECT_EQ(varno::pixelSize(*referenced), QSizeF(12, 8));
    // Decoded on first use.
    EXPECT_EQ(pixelsOf(*referenced).pixel(3, 2), pattern(12, 8).pixel(3, 2));

    const ImagePtr viaUrl = varno::initWithContentsOfURL(QUrl::fromLocalFile(png));
    ASSERT_TRUE(viaUrl);
    EXPECT_EQ(viaUrl->size(), QSizeF(12, 8));

    // A TIFF gives a rep per page (Qt writes one).
    QByteArray tiff;
    {
        // The inner braces end the writer and the buffer before the bytes are read back.
        QBuffer buffer(&tiff);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "tiff");
        ASSERT_TRUE(writer.write(pattern(6, 6)));
    }
    const ImagePtr single = varno::initWithData(tiff);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->representations().size(), 1);

    const QString pict =
        writeFixture(QStringLiteral("old.pict"),
                     QByteArray("\x00\x10\x00\x00\x00\x00\x00\x28\x00\x3c\x11\x01", 12));
    const ImagePtr pictImage = varno::initWithContentsOfFile(pict);
    ASSERT_TRUE(pictImage);
    EXPECT_TRUE(varno::isPICTImage(*pictImage));
    EXPECT_EQ(pictImage->size(), QSizeF(60, 40));
    // Referencing has to work for PICT as well, a format Qt's own image readers do not cover.
    EXPECT_TRUE(varno::initByReferencingFile(pict));
}

TEST_F(ImageFiles, EveryPageOfATiffWithinATotalBound)
{
    // Every page becomes a rep, in order, from data, files and references.
    const QByteArray pages = multiPageTiff(30, 20, {10, 120, 240});
    const QString file = writeFixture(QStringLiteral("pages.tif"), pages);
    // Three ways of reading share one set of checks, so a page lost by only one of them is
    // reported under its name in what.
    const struct {
        const char* what;
        std::function<ImagePtr()> read;
    } readers[] = {
        {"initWithData", [&] { return varno::initWithData(pages); }},
        {"initWithContentsOfFile", [&] { return varno::initWithContentsOfFile(file); }},
        {"initByReferencingFile", [&] { return varno::initByReferencingFile(file); }},
    };
    for (const auto& r : readers) {
        const ImagePtr image = r.read();
        ASSERT_TRUE(image) << r.what;
        const QList<ImageRepPtr> reps = image->representations();
        ASSERT_EQ(reps.size(), 3) << r.what;
        // Each page has its own gray value, so comparing by index proves both that a page is
        // present and that it is in its place.
        const int values[] = {10, 120, 240};
        for (int i = 0; i < 3; ++i) {
            const auto bitmap = std::dynamic_pointer_cast<BitmapImageRep>(reps[i]);
            ASSERT_TRUE(bitmap) << r.what;
            EXPECT_EQ(bitmap->image().size(), QSize(30, 20)) << r.what;
            EXPECT_EQ(qGray(bitmap->image().pixel(15, 10)), values[i]) << r.what << " " << i;
        }
    }
    EXPECT_EQ(BitmapImageRep::imageRepsWithData(pages).size(), 3);

    // 40 pages of 16 MB: what is decoded stops at the bound, with a log line.
    QList<int> values;
    // The grays run from 0 to 195 in steps of 5, so they fit in a byte and each names its page.
    for (int i = 0; i < 40; ++i)
        values << i * 5;
    const QByteArray many = multiPageTiff(4096, 4096, values);
    zarotest::LogCapture log;
    const QList<ImageRepPtr> reps = BitmapImageRep::imageRepsWithData(many);
    // The exact number kept depends on kMaxDecodedBytes, so only its limits are checked: more than
    // one page, but not all 40.
    ASSERT_GE(reps.size(), 2);
    EXPECT_LT(reps.size(), 40);
    qint64 decoded = 0;
    for (const ImageRepPtr& rep : reps)
        decoded += std::dynamic_pointer_cast<BitmapImageRep>(rep)->image().sizeInBytes();
    EXPECT_LE(decoded, varno::kMaxDecodedBytes);
    EXPECT_TRUE(log.contains(QStringLiteral("pages"))) << log.lines().join('\n').toStdString();
    // The last rep must show the gray of the page with the same index: if 10 reps were kept, page
    // 9 with gray 45. A page dropped earlier in the run would shift that value.
    EXPECT_EQ(qGray(std::dynamic_pointer_cast<BitmapImageRep>(reps.last())->image().pixel(0, 0)),
              int(reps.size() - 1) * 5);
}

TEST_F(ImageFiles, BadPathsAndUrls)
{
    // The name ends in .png but the content is text, so the case shows that a suffix does not make
    // a file a picture.
    const QString words = writeFixture(QStringLiteral("words.png"), "not a picture at all");
    struct Case {
        const char* name;
        QString path;
        const char* log;
    };
    // A null path counts as nothing asked for and must leave the log empty; the other paths were
    // meant to lead somewhere and must be reported. A folder fails at reading, like a path that
    // does not exist, and not at decoding.
    const Case cases[] = {
        {"null", QString(), nullptr},
        {"missing", path(QStringLiteral("missing.png")), "Couldn't read image file"},
        {"folder", path(), "Couldn't read image file"},
        {"not a picture", words, "Couldn't decode image file"},
    };
    for (const Case& c : cases) {
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::initWithContentsOfFile(c.path)) << c.name;
        EXPECT_FALSE(varno::initByReferencingFile(c.path)) << c.name;
        EXPECT_FALSE(varno::imageAtPath(c.path, false)) << c.name;
        if (c.log) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << c.name;
        } else {
            EXPECT_EQ(log.count(), 0) << c.name;
        }
    }
    zarotest::LogCapture log;
    // Only local URLs are read: a web address is refused with a log line, and an empty URL gives
    // null too.
    EXPECT_FALSE(varno::initWithContentsOfURL(QUrl(QStringLiteral("https://example.com/a.png"))));
    EXPECT_TRUE(log.contains(QStringLiteral("only local files")));
    EXPECT_FALSE(varno::initWithContentsOfURL(QUrl()));
}

TEST_F(ImageFiles, ImageAtPathRegistersThePathAsName)
{
    const QString png = writeFixture(QStringLiteral("named.png"), encode(pattern(4, 4), "png"));
    const ImagePtr first = varno::imageAtPath(png, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->name(), png);
    EXPECT_TRUE(first->cacheSeparately());
    // The registry is reached through a static function, so the name must lead back to this very
    // image without the caller holding on to it.
    EXPECT_EQ(Image::registeredImageNamed(png), first);

    // The name is taken: a second image of the path stays unnamed.
    const ImagePtr second = varno::imageAtPath(png, false);
    // A name already in use must not make loading fail: the image is returned all the same, only
    // without a name.
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->name().isNull());
    EXPECT_EQ(Image::registeredImageNamed(png), first);

    // Renaming frees the old name; a null name unregisters.
    EXPECT_TRUE(first->setName(QStringLiteral("renamed-test-image")));
    EXPECT_FALSE(Image::registeredImageNamed(png));
    // With the first image renamed the path is free again, so the second can now take the name it
    // was denied on creation.
    EXPECT_TRUE(second->setName(png));
    EXPECT_TRUE(first->setName(QString()));
    EXPECT_FALSE(Image::registeredImageNamed(QStringLiteral("renamed-test-image")));
    // Both images give up their names at the end, so neither look-up can reach into later tests
    // through the shared registry.
    EXPECT_TRUE(second->setName(QString()));
    EXPECT_FALSE(Image::registeredImageNamed(png));
}

// --- Downloaded data -------------------------------------------------------------------

TEST(ImageDownloads, OnlyWholePicturesAreAccepted)
{
    const QImage picture = pattern(120, 80);
    struct Format {
        const char* name;
        QByteArray data;
    };
    const Format formats[] = {
        {"jpeg", encode(picture, "jpeg", 90)},
        {"png", encode(picture, "png")},
        {"gif", QByteArray()}, // made below
        {"bmp", encode(picture, "bmp")},
    };
    // A tiny GIF: 1 × 1, global colour table of 2, one image.
    const QByteArray gif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
                         "\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3b",
                         35);
    // Each entry is copied because the GIF data is filled in here while the table itself is const.
    for (Format format : formats) {
        if (format.data.isEmpty()) format.data = gif;
        const ImagePtr whole = varno::initWithDownloadedData(format.data, true);
        ASSERT_TRUE(whole) << format.name;
        // The size in points equals the number of pixels, so any resolution stored in the data
        // must not scale the picture.
        EXPECT_EQ(whole->size(), varno::pixelSize(*whole)) << format.name;
        EXPECT_TRUE(whole->cacheSeparately()) << format.name;
        // For the 35-byte GIF the cuts are 17, 34 and 20 bytes. One byte short is the hardest
        // case: nearly all the pixels are there and a lenient decoder could still return a
        // picture, but the end of the data is incomplete.
        for (const qsizetype cut :
             {format.data.size() / 2, format.data.size() - 1, qsizetype(20)}) {
            EXPECT_FALSE(varno::initWithDownloadedData(format.data.left(cut), false))
                << format.name << " cut at " << cut;
        }
    }
    EXPECT_EQ(varno::initWithDownloadedData(encode(picture, "jpeg"), false)->size(),
              QSizeF(120, 80));
    EXPECT_FALSE(varno::initWithDownloadedData(QByteArray(), false));
    // Text such as a web page sent in place of the picture must be refused like a truncated one.
    EXPECT_FALSE(varno::initWithDownloadedData("<html>not yet</html>", false));
}

// --- Pasteboards ----------------------------------------------------------------------------

class ImagePasteboards : public zarotest::ScratchDirTest {};

TEST_F(ImagePasteboards, IconDataComesFirst)
{
    platform::Pasteboard board;
    board.declareTypes({NSTIFFPboardType, CorePasteboardFlavorTypeICNS});
    // The TIFF is declared first and differs in size, 4 by 4 against 32 by 32, so the size of the
    // result tells which type was used and that the order of declaration did not decide it.
    board.setData(encode(solid(4, 4, Qt::red), "tiff"), NSTIFFPboardType);
    board.setData(encode(solid(32, 32, Qt::blue), "icns"), CorePasteboardFlavorTypeICNS);
    const ImagePtr icon = varno::initWithPasteboardIcon(&board);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->size(), QSizeF(32, 32));
    // One rep means that the icon data alone was used and the TIFF was not added beside it.
    EXPECT_EQ(icon->representations().size(), 1);

    // Damaged icon data: the pasteboard's picture instead.
    board.declareTypes({NSTIFFPboardType, CorePasteboardFlavorTypeICNS});
    board.setData(encode(solid(4, 4, Qt::red), "tiff"), NSTIFFPboardType);
    board.setData("icns garbage", CorePasteboardFlavorTypeICNS);
    const ImagePtr fallback = varno::initWithPasteboardIcon(&board);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->size(), QSizeF(4, 4));
    // A null pasteboard is allowed and gives no image, so callers need no check of their own.
    EXPECT_FALSE(varno::initWithPasteboardIcon(nullptr));
    EXPECT_FALSE(varno::initWithPasteboard(nullptr));
}

TEST_F(ImagePasteboards, FilesAndLinks)
{
    const QString png = writeFixture(QStringLiteral("x.png"), encode(pattern(7, 5), "png"));
    platform::Pasteboard files;
    files.declareTypes({QStringLiteral("NSFilenamesPboardType")});
    // The file type carries a property list of paths, not a string, which is why it is set in
    // another way than the link below.
    files.setPropertyList(QVariantList{png}, QStringLiteral("NSFilenamesPboardType"));
    ASSERT_TRUE(varno::initWithPasteboard(&files));
    EXPECT_EQ(varno::initWithPasteboard(&files)->size(), QSizeF(7, 5));

    platform::Pasteboard link;
    link.declareTypes({NSURLPboardType});
    link.setString(QUrl::fromLocalFile(png).toString(), NSURLPboardType);
    ASSERT_TRUE(varno::initWithPasteboard(&link));

    platform::Pasteboard remote;
    // The string type is declared but never given data, so the pasteboard offers nothing but a web
    // link, and that yields no image.
    remote.declareTypes({NSURLPboardType, NSStringPboardType});
    remote.setString(QStringLiteral("https://example.com/x.png"), NSURLPboardType);
    EXPECT_FALSE(varno::initWithPasteboard(&remote));
}

TEST_F(ImagePasteboards, ProviderWritesTiffOnDemand)
{
    const ImagePtr image = bitmapImage(pattern(6, 4));
    platform::Pasteboard board;
    // The callback runs when a type without data is asked for. It captures the image pointer by
    // value, so it does not refer to the local variable.
    board.declareTypes({NSTIFFPboardType, NSStringPboardType},
                       [image](platform::Pasteboard& pb, const QString& type) {
                           varno::pasteboard(*image, pb, type);
                       });
    const QByteArray tiff = board.dataForType(NSTIFFPboardType);
    EXPECT_EQ(decode(tiff).size(), QSize(6, 4));
    // The provider is called for the string type too, but writes nothing for it, so the caller
    // gets null and not the TIFF bytes.
    EXPECT_TRUE(board.stringForType(NSStringPboardType).isNull());
}

// --- EPS to PDF ------------------------------------------------------------------------------

class ImageEps : public zarotest::ScratchDirTest {
protected:
    // PATH belongs to the whole process, so it is saved before a test can change it. TearDown puts
    // it back even after a failed assertion, because GoogleTest still runs it then.
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        m_savedPath = qgetenv("PATH");
    }
    void TearDown() override
    {
        qputenv("PATH", m_savedPath);
        ScratchDirTest::TearDown();
    }
    // A stand-in for Ghostscript that records its arguments and writes a
    // fixed PDF to the -sOutputFile= path (or fails with exitCode).
    void installFakeGhostscript(int exitCode = 0, const QByteArray& output = "%PDF-1.4 fake\n")
    {
        const QString bin = path(QStringLiteral("bin"));
        writeFixture(QStringLiteral("fake.pdf"), output);
        // The script writes its arguments one to a line, then strips the -sOutputFile= prefix to
        // learn where the result goes. It calls cp by its full path because PATH holds only the
        // bin folder by then. The copy comes before the exit, so a run that reports failure leaves
        // an output file as well.
        const QByteArray script = "#!/bin/sh\n"
                                  "printf '%s\\n' \"$@\" > '" +
                                  path(QStringLiteral("args")).toUtf8() +
                                  "'\n"
                                  "for a in \"$@\"; do case \"$a\" in -sOutputFile=*) "
                                  "out=\"${a#-sOutputFile=}\";; esac; done\n"
                                  "/bin/cp '" +
                                  path(QStringLiteral("fake.pdf")).toUtf8() +
                                  "' \"$out\"\n"
                                  "exit " +
                                  QByteArray::number(exitCode) + "\n";
        const QString gs = writeFixture(QStringLiteral("bin/gs"), script);
        // Without the execute permission the script would not be found as a program.
        QFile::setPermissions(gs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // PATH is replaced and not extended, so an installed Ghostscript can never be picked up in
        // place of the script.
        qputenv("PATH", bin.toLocal8Bit());
    }

    QByteArray m_savedPath;
};

TEST_F(ImageEps, WithoutGhostscriptThereIsNoPdfForm)
{
    // This folder holds no gs, so the test gives the same result on machines where Ghostscript is
    // installed.
    qputenv("PATH", path(QStringLiteral("empty-bin")).toLocal8Bit());
    const auto eps = EpsImageRep::imageRepWithData(kEps);
    ASSERT_TRUE(eps);
    zarotest::LogCapture log;
    EXPECT_FALSE(varno::initPDFImageRep(*eps));
    EXPECT_TRUE(log.contains(QStringLiteral("Ghostscript (gs) is not installed")));
    EXPECT_FALSE(varno::PDFImageRep(*eps));
    EXPECT_TRUE(varno::PDFRepresentation(*eps).isNull());
    // Bounds fall back on the bounding box; drawing draws nothing.
    const ImagePtr image = imageOf({eps}, eps->size());
    // The box in kEps starts at (10, 20), but the image's bounds start at zero: only the size of
    // the box, 100 by 50, is carried over.
    EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 100, 50));
    const QImage out = drawn(QSize(100, 50), false, [&](varno::GraphicsContext& context) {
        EXPECT_FALSE(image->drawRepresentation(context, eps, QRectF(0, 0, 100, 50)));
    });
    EXPECT_EQ(qAlpha(out.pixel(50, 25)), 0);
}

TEST_F(ImageEps, GhostscriptMakesThePdfFormOnce)
{
    installFakeGhostscript();
    const auto eps = EpsImageRep::imageRepWithData(kEps);
    ASSERT_TRUE(eps);
    // The fixed output is too short to open as a real document, so the opener is taken away for
    // the conversion. It is put back before the first assertion, since a failure there would leave
    // the test and later PDF tests would run without an opener.
    const varno::PdfPagesOpener saved = varno::pdfPagesOpener();
    varno::setPdfPagesOpener(nullptr);
    const auto pdf = varno::initPDFImageRep(*eps);
    varno::setPdfPagesOpener(saved);
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->PDFRepresentation(), QByteArray("%PDF-1.4 fake\n"));
    // The scripted PDF states no page size, so these bounds can only have come from the EPS box.
    EXPECT_EQ(pdf->bounds(), QRectF(0, 0, 100, 50));
    EXPECT_EQ(varno::PDFImageRep(*eps), pdf);
    EXPECT_EQ(varno::PDFRepresentation(*eps), QByteArray("%PDF-1.4 fake\n"));
    EXPECT_EQ(varno::initPDFImageRep(*eps), pdf); // not converted again

    QFile args(path(QStringLiteral("args")));
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script wrote one argument to a line, so each switch can be looked up as a whole element
    // and not as part of another.
    const QList<QByteArray> given = args.readAll().split('\n');
    EXPECT_TRUE(given.contains("-dSAFER"));
    EXPECT_TRUE(given.contains("-dEPSCrop"));
    EXPECT_TRUE(given.contains("-sDEVICE=pdfwrite"));

    // The image now finds the PDF form through its EPS rep.
    const ImagePtr image = imageOf({eps});
    EXPECT_EQ(varno::PDFImageRep(*image), pdf);
}

TEST_F(ImageEps, FailingGhostscriptGivesNull)
{
    // The first pair fails by exit status although its output starts like a PDF; the second exits
    // with 0 but writes something else. Neither the status nor the content is enough by itself.
    for (const auto& [code, output] :
         {std::pair{1, QByteArray("%PDF-1.4")}, std::pair{0, QByteArray("garbage")}}) {
        installFakeGhostscript(code, output);
        // A new rep for each round, so nothing remembered from the first attempt can influence the
        // second.
        const auto eps = EpsImageRep::imageRepWithData(kEps);
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::initPDFImageRep(*eps)) << code;
        EXPECT_TRUE(log.contains(QStringLiteral("Can't convert EPS to PDF"))) << code;
    }
}

// --- Drawing through the context -------------------------------------------------------

TEST(ImageContext, StateIsSavedAndRestoredTogether)
{
    // The pixels are left uninitialised because the test reads only the state of the context and
    // painter.
    QImage target(4, 4, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    varno::GraphicsContext context(&painter, false);
    EXPECT_FALSE(context.isDrawingToScreen());
    EXPECT_EQ(context.imageInterpolation(), varno::ImageInterpolationNone); // no smoothing hint
    context.setImageInterpolation(varno::ImageInterpolationHigh);
    // The interpolation setting has to reach the painter as a render hint, so it is checked there
    // as well as on the context.
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
    context.saveGraphicsState();
    // Shadow, interpolation and antialiasing are all changed after the save, so a restore that
    // forgets one of them, or resets only the context and not the painter, is caught below.
    context.setShadow(varno::shadowWithOffset({1, 1}, 2));
    context.setImageInterpolation(varno::ImageInterpolationNone);
    context.setShouldAntialias(true);
    EXPECT_FALSE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
    context.restoreGraphicsState();
    EXPECT_FALSE(context.shadow());
    EXPECT_EQ(context.imageInterpolation(), varno::ImageInterpolationHigh);
    EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
    EXPECT_FALSE(context.shouldAntialias());
    context.restoreGraphicsState(); // unbalanced: ignored
    EXPECT_EQ(context.imageInterpolation(), varno::ImageInterpolationHigh);
    // A painter on an image does not draw to the screen.
    EXPECT_FALSE(varno::GraphicsContext(&painter).isDrawingToScreen());
}

TEST(ImageContext, CompositingOperations)
{
    EXPECT_EQ(varno::compositionModeForOperation(varno::CompositeSourceOver),
              QPainter::CompositionMode_SourceOver);
    EXPECT_EQ(varno::compositionModeForOperation(varno::CompositeCopy),
              QPainter::CompositionMode_Source);
    EXPECT_EQ(varno::compositionModeForOperation(varno::CompositeClear),
              QPainter::CompositionMode_Clear);
    EXPECT_EQ(varno::compositionModeForOperation(varno::CompositeXOR),
              QPainter::CompositionMode_Xor);
    EXPECT_EQ(varno::compositionModeForOperation(varno::CompositePlusLighter),
              QPainter::CompositionMode_Plus);
    // An operation number outside the table falls back to source-over, the ordinary way of
    // drawing.
    EXPECT_EQ(varno::compositionModeForOperation(99), QPainter::CompositionMode_SourceOver);

    // Drawing with an operation and fraction.
    const ImagePtr red = bitmapImage(solid(2, 2, Qt::red));
    const QImage half = drawn(QSize(2, 2), false, [&](varno::GraphicsContext& context) {
        red->drawInRect(context, QRectF(0, 0, 2, 2), QRectF(), varno::CompositeSourceOver, 0.5f);
    });
    // Half of 255 is 127.5, so the expected 128 has a tolerance of 2 for rounding in the blend.
    EXPECT_NEAR(qAlpha(half.pixel(1, 1)), 128, 2);
    const QImage cleared = drawn(QSize(2, 2), false, [&](varno::GraphicsContext& context) {
        // The blue gives the clear operation something to remove; on an empty target the check
        // would pass even if nothing were drawn.
        context.painter()->fillRect(0, 0, 2, 2, Qt::blue);
        red->drawInRect(context, QRectF(0, 0, 2, 2), QRectF(), varno::CompositeClear, 1.0f);
    });
    EXPECT_EQ(qAlpha(cleared.pixel(1, 1)), 0);
}

TEST(ImageContext, PartsOfAnImageOutsideItAreLeftOut)
{
    QImage halves = solid(20, 10, Qt::red);
    // The temporary painter is destroyed at the end of this statement, so painting on the picture
    // is over before the image is made from it.
    QPainter(&halves).fillRect(10, 0, 10, 10, Qt::blue);
    const ImagePtr image = bitmapImage(halves);
    // fromRect reaches 10 points past the right edge: only its first half
    // (the blue part) is drawn, into the left half of the target.
    const QImage out = drawn(QSize(20, 10), false, [&](varno::GraphicsContext& context) {
        // The scale follows the whole of fromRect, 20 points onto 20 pixels, not just the part
        // inside the image. Were the available blue half stretched over the target, the point (15,
        // 5) would be coloured.
        image->drawInRect(context, QRectF(0, 0, 20, 10), QRectF(10, 0, 20, 10),
                          varno::CompositeSourceOver, 1.0f);
    });
    EXPECT_EQ(out.pixel(5, 5), qRgb(0, 0, 255));
    EXPECT_EQ(qAlpha(out.pixel(15, 5)), 0);
}

} // namespace
