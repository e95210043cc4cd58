/*
 * Checks image size arithmetic, redrawing and encoding at other sizes, and the reading of picture
 * files. The size tests compare tables of inputs with exact results. The redrawing tests build
 * small pictures in memory, wrap them with bitmapImage, redraw them and look at single pixels
 * through pixelsOf, which takes the picture of the best rep. The file tests write encoded data
 * with writeFixture and read it back by path or straight from the bytes. Where a message matters,
 * a LogCapture is created before the call that should log it. The last test swaps the PDF opener
 * and has to put it back.
 */
#include "Classes/images/ImageThumbnails.h"

#include "tests/classes/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace imagetest;
using varno::Image;
using varno::ImagePtr;

// Gives sizes a readable form in failure messages; std::to_string prints six decimals, so 100.5 by
// 50.25 reads "100.500000 x 50.250000".
std::string show(const QSizeF& s)
{
    return std::to_string(s.width()) + " x " + std::to_string(s.height());
}

// --- Size arithmetic --------------------------------------------------------------

TEST(ImageSizes, ThumbFitsIntoTheBoxDividingFirst)
{
    struct Case {
        QSizeF box, size, expected;
    };
    // The side that is too long by the larger factor sets the scale, and the results are rounded
    // down: 300 x 1000 gives 256/1000*300 = 76.8, so 76 wide. For 10000 x 1 the height comes to
    // 0.0256, which would round to 0 and is raised to 1. A size that already fits is returned
    // unchanged, which is why 0 x 0 stays 0 x 0 and gets no minimum of 1.
    const Case cases[] = {
        {{256, 256}, {1024, 512}, {256, 128}},
        {{256, 256}, {300, 1000}, {76, 256}},
        {{256, 256}, {10000, 1}, {256, 1}},           // a side of 0 becomes 1
        {{256, 256}, {100.5, 50.25}, {100.5, 50.25}}, // fits: not rounded
        {{256, 256}, {0, 1000}, {1, 256}},            // no width, taller than the box
        {{256, 256}, {1, 10000}, {1, 256}},
        {{256, 256}, {256, 256}, {256, 256}},
        {{256, 256}, {257, 256}, {256, 255}}, // 256/257*256 = 255.0039
        {{256, 256}, {0, 0}, {0, 0}},
        {{100, 50}, {400, 100}, {100, 25}},
        {{100, 50}, {100, 400}, {12, 50}},         // 50/400*100 = 12.5
        {{255.5, 255.5}, {1000, 500}, {255, 127}}, // the box side rounds down too
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::thumb(c.box, c.size), c.expected) << show(c.size) << " in " << show(c.box);
}

// Pins the order of operations as well as the result. Rewriting the formula as box * side /
// longest, or computing it in double, would change some thumbnails by a pixel and fail here.
TEST(ImageSizes, ThumbWorksInSinglePrecision)
{
    // 256 / 282 * 141 is exactly 128, but dividing first in single precision
    // gives 127.99999, which rounds down to 127; so does 256 / 328 * 41.
    EXPECT_EQ(varno::thumb({256, 256}, {282, 141}), QSizeF(256, 127));
    // 41 is an eighth of 328, so the exact height is 32; the expected 31 comes from the rounding
    // of the quotient 256/328.
    EXPECT_EQ(varno::thumb({256, 256}, {328, 41}), QSizeF(256, 31));
    // An ordinary case for comparison: 256/3000*1000 is about 85.33, far enough from a whole
    // number that precision plays no part.
    EXPECT_EQ(varno::thumb({256, 256}, {3000, 1000}), QSizeF(256, 85));
}

TEST(ImageSizes, ScaleRoundsDownWithoutMinimum)
{
    struct Case {
        float factor;
        QSizeF size, expected;
    };
    // Factors that are not above zero, NaN among them, leave the size as it is. Otherwise the
    // product is rounded down on each side: 0.5 on 101 x 51 gives 50.5 x 25.5 and so 50 x 25, and
    // 2 on 10.3 x 4.6 gives 20.6 x 9.2 and so 20 x 9. Unlike thumb, a side may become 0, as 0.001
    // on 100 shows.
    const Case cases[] = {
        {0.5f, {101, 51}, {50, 25}},   {0.0f, {101, 51}, {101, 51}},
        {-1.0f, {101, 51}, {101, 51}}, {0.001f, {100, 100}, {0, 0}},
        {2.0f, {10.3, 4.6}, {20, 9}},  {std::numeric_limits<float>::quiet_NaN(), {7, 8}, {7, 8}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::scale(c.factor, c.size), c.expected) << c.factor << " on " << show(c.size);
}

TEST(ImageSizes, PixelSizeTakesTheFirstWidestRep)
{
    ImagePtr image = Image::create({10, 10});
    EXPECT_EQ(varno::pixelSize(*image), QSizeF(10, 10)); // no reps: the point size
    // A size with area is not enough to be valid: this image measures 10 x 10 but has no rep.
    EXPECT_FALSE(varno::isReallyValid(*image));

    // The first two reps cover the same area, 4096 pixels, so the 128 x 32 one can win by its
    // width alone, although it was added second.
    image->addRepresentation(std::make_shared<varno::BitmapImageRep>(solid(64, 64, Qt::red)));
    image->addRepresentation(std::make_shared<varno::BitmapImageRep>(solid(128, 32, Qt::red)));
    EXPECT_EQ(varno::pixelSize(*image), QSizeF(128, 32));
    image->addRepresentation(std::make_shared<varno::BitmapImageRep>(solid(128, 99, Qt::red)));
    EXPECT_EQ(varno::pixelSize(*image), QSizeF(128, 32)); // equal widths: the first stays
    EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 128, 32));
    EXPECT_TRUE(varno::isReallyValid(*image));

    // From here on the sizes derive from the 128 x 32 pixels, not from the 10 x 10 points: 64/128
    // is 0.5, which gives 64 x 16. scaleToThumbSize writes that result into the image itself, so
    // it has to come after the checks that need the image unchanged.
    EXPECT_EQ(varno::thumbSize(*image, {64, 64}), QSizeF(64, 16));
    EXPECT_EQ(varno::scaledSize(*image, 0.5f), QSizeF(64, 16));
    varno::scaleToThumbSize(*image, {64, 64});
    EXPECT_TRUE(image->scalesWhenResized());
    EXPECT_EQ(image->size(), QSizeF(64, 16));
}

TEST(ImageSizes, VectorRepsReportThePointSizeAndTheirBounds)
{
    // The point size and the PDF rectangle differ on purpose, so that the checks can tell which of
    // them pixelSize and bounds return. The data is just a header; the rectangle is handed to the
    // rep and need not be read from it.
    ImagePtr image = Image::create({300, 150});
    image->addRepresentation(
        std::make_shared<varno::PdfImageRep>(QByteArray("%PDF-1.4"), QRectF(0, 0, 200, 100)));
    EXPECT_EQ(varno::pixelSize(*image), QSizeF(300, 150));
    EXPECT_EQ(varno::bounds(*image), QRectF(0, 0, 200, 100));
    EXPECT_FLOAT_EQ(varno::aspectRatio(*image), 2.0f);
}

TEST(ImageSizes, AspectRatioAndValidity)
{
    struct Case {
        QSizeF size;
        float ratio;
        bool valid; // with a rep
    };
    // The rep is 2 x 2 in each case, so a ratio taken from pixels would be 1. The expected values
    // follow the point size instead, and a side of zero or below gives the ratio 0 and an invalid
    // image even though a rep is present.
    const Case cases[] = {
        {{200, 100}, 2.0f, true}, {{0, 100}, 0.0f, false},     {{100, 0}, 0.0f, false},
        {{100, -5}, 0.0f, false}, {{1, 3}, 1.0f / 3.0f, true},
    };
    for (const Case& c : cases) {
        ImagePtr image = Image::create(c.size);
        image->addRepresentation(std::make_shared<varno::BitmapImageRep>(solid(2, 2, Qt::red)));
        EXPECT_FLOAT_EQ(varno::aspectRatio(*image), c.ratio) << show(c.size);
        EXPECT_EQ(varno::isReallyValid(*image), c.valid) << show(c.size);
    }
}

// --- Redrawing ------------------------------------------------------------------------

TEST(ImageRedraw, NullSourceGivesAnEmptyImageOfTheSize)
{
    // The typed null pointer stands for a missing source. The result is still an image with a rep
    // to draw, a cached one and not a bitmap, whose pixels are clear.
    const ImagePtr image = varno::initWithImage(ImagePtr(), QSizeF(10, 5));
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(10, 5));
    const QImage pixels = pixelsOf(*image);
    ASSERT_EQ(pixels.size(), QSize(10, 5));
    EXPECT_EQ(qAlpha(pixels.pixel(4, 2)), 0);
    EXPECT_TRUE(varno::cachedImageRep(*image));
    EXPECT_FALSE(varno::bitmapImageRep(*image));
}

TEST(ImageRedraw, SizesWithoutAreaGiveNullAndALogLine)
{
    const ImagePtr source = bitmapImage(solid(4, 4, Qt::red));
    // The last size does have an area, but at 10^12 pixels no picture can be made for it, and it
    // must end in the same null and log line as the empty and negative sizes.
    for (const QSizeF size : {QSizeF(0, 5), QSizeF(5, 0), QSizeF(-3, 4), QSizeF(1e6, 1e6)}) {
        // A new capture for each size keeps a line logged for an earlier size from satisfying the
        // check for this one.
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::initWithImage(source, size)) << show(size);
        EXPECT_FALSE(varno::imageWithSize(*source, size, true, 3, false)) << show(size);
        EXPECT_TRUE(log.contains(QStringLiteral("Couldn't make an image"))) << show(size);
    }
}

TEST(ImageRedraw, FractionalSizesKeepTheirPointsAndRoundPixelsUp)
{
    const ImagePtr source = bitmapImage(solid(4, 4, Qt::red));
    // The image keeps 100.5 x 50.25 as its point size, while its pixels are rounded up to 101 x 51
    // so that the fractional edge still has a pixel to fall on.
    const ImagePtr image = varno::imageWithSize(*source, {100.5, 50.25}, true);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSizeF(100.5, 50.25));
    EXPECT_TRUE(image->cacheSeparately());
    EXPECT_EQ(pixelsOf(*image).size(), QSize(101, 51));
}

TEST(ImageRedraw, AlphaBitmapsGoOverTheBackgroundColourVectorsOverWhite)
{
    // A clear bitmap with a red background comes out red.
    const ImagePtr clear = bitmapImage(solid(2, 2, Qt::transparent, QImage::Format_ARGB32));
    // Set on the source, not on the result: the redraw has to read the colour from the image it is
    // given.
    clear->setBackgroundColor(Qt::red);
    QImage pixels = pixelsOf(*varno::initWithImage(clear, QSizeF(4, 4)));
    EXPECT_EQ(pixels.pixel(1, 1), qRgb(255, 0, 0));

    // An opaque bitmap is drawn as it is.
    const ImagePtr blue = bitmapImage(solid(2, 2, Qt::blue));
    blue->setBackgroundColor(Qt::red);
    pixels = pixelsOf(*varno::initWithImage(blue, QSizeF(4, 4)));
    EXPECT_EQ(pixels.pixel(1, 1), qRgb(0, 0, 255));

    // A vector rep is drawn over white: half-transparent green on white.
    auto rep = std::make_shared<RecordingRep>(QSizeF(10, 10), QColor(0, 255, 0, 128));
    // The image holds a RecordingRep, which is neither a bitmap nor a cached rep and so takes the
    // vector path. The test keeps its own pointer to the rep in order to read the recorded draws
    // afterwards.
    const ImagePtr vector = Image::create({10, 10});
    vector->addRepresentation(rep);
    pixels = pixelsOf(*varno::initWithImage(vector, QSizeF(10, 10)));
    EXPECT_EQ(qAlpha(pixels.pixel(5, 5)), 255);
    // Alpha 128 lets 127/255 of the white through, so red comes to about 127, while green is 255
    // in both layers and stays 255. The tolerance of 2 allows for rounding in the blend.
    EXPECT_NEAR(qRed(pixels.pixel(5, 5)), 127, 2);
    EXPECT_EQ(qGreen(pixels.pixel(5, 5)), 255);
    // One draw means the rep was rendered once for the redraw; drawing it twice would also make
    // the green denser and lower the red value above.
    ASSERT_EQ(rep->draws().size(), 1u);
    EXPECT_EQ(rep->draws()[0].device, QRectF(0, 0, 10, 10));
}

TEST(ImageRedraw, BitmapFormsHoldExactlyOneBitmapRep)
{
    // The source gets two bitmap reps, 40 x 20 and 20 x 10, so a result with one rep shows that
    // the reps are not carried over, even though one of them already has the requested size.
    const ImagePtr source = bitmapImage(pattern(40, 20));
    source->addRepresentation(std::make_shared<varno::BitmapImageRep>(pattern(20, 10)));
    const ImagePtr plain = varno::imageWithSize(*source, {20, 10}, false);
    const ImagePtr bitmap = varno::bitmapImageWithSize(*source, {20, 10}, false);
    ASSERT_TRUE(plain && bitmap);
    ASSERT_EQ(bitmap->representations().size(), 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<varno::BitmapImageRep>(bitmap->representations()[0]));
    EXPECT_TRUE(varno::isBitmapImage(*bitmap));
    EXPECT_FALSE(varno::isBitmapImage(*plain)); // a rendering only
    // Only a bitmap rep encodes.
    EXPECT_TRUE(varno::representationUsingType(*plain, varno::PNGFileType, 1).isEmpty());
    EXPECT_FALSE(varno::representationUsingType(*bitmap, varno::PNGFileType, 1).isEmpty());

    // The longer form, which also takes the interpolation, must keep the same promise of a single
    // rep; its last argument sets cacheSeparately.
    const ImagePtr smooth = varno::bitmapImageWithSize(*source, {20, 10}, true, 3, true);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->representations().size(), 1);
    EXPECT_TRUE(smooth->cacheSeparately());
}

TEST(ImageRedraw, InterpolationNoneKeepsHardEdges)
{
    // Two pixels, black and white, stretched to 20 × 1.
    QImage two(2, 1, QImage::Format_RGB32);
    two.setPixel(0, 0, qRgb(0, 0, 0));
    two.setPixel(1, 0, qRgb(255, 255, 255));
    const ImagePtr source = bitmapImage(two);
    // Counts pixels that are neither nearly black nor nearly white. The margins of 10 and 245 keep
    // small rounding differences from being counted as blended edges.
    auto greys = [](const QImage& pixels) {
        int count = 0;
        for (int x = 0; x < pixels.width(); ++x) {
            const int g = qGray(pixels.pixel(x, 0));
            if (g > 10 && g < 245) ++count;
        }
        return count;
    };
    // Without interpolation the row is ten black pixels and then ten white ones, so there is
    // nothing to count. Blending spreads the step between the two source pixels over several
    // greys, hence more than 2 in the other two cases.
    const QImage hard = pixelsOf(*varno::imageWithSize(*source, {20, 1}, false, 1, false));
    const QImage soft = pixelsOf(*varno::imageWithSize(*source, {20, 1}, true, 3, false));
    const QImage standard = pixelsOf(*varno::imageWithSize(*source, {20, 1}, false));
    EXPECT_EQ(greys(hard), 0);
    EXPECT_GT(greys(soft), 2);
    EXPECT_GT(greys(standard), 2); // smooth unless asked otherwise
}

TEST(ImageRedraw, HighInterpolationAveragesWhenShrinking)
{
    // Alternating black and white columns shrunk to a quarter: area
    // averaging gives mid grey everywhere.
    QImage stripes(64, 8, QImage::Format_RGB32);
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 8; ++y)
            stripes.setPixel(x, y, (x % 2) ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // Each target column covers four source columns, two black and two white, and their mean is
    // 127.5. Picking single source pixels would give 0 or 255, far outside the tolerance of 20.
    const QImage small =
        pixelsOf(*varno::imageWithSize(*bitmapImage(stripes), {16, 2}, true, 3, false));
    for (int x = 0; x < 16; ++x)
        EXPECT_NEAR(qGray(small.pixel(x, 1)), 128, 20) << x;
}

TEST(ImageRedraw, ThumbsPartsAndFractions)
{
    // 256/1024 is 0.25, so the thumb is 256 x 128 in the plain form and in the one with
    // interpolation.
    const ImagePtr source = bitmapImage(solid(1024, 512, Qt::red));
    const ImagePtr thumb = varno::thumbForSize(*source, {256, 256}, false);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSizeF(256, 128));
    const ImagePtr smooth = varno::thumbForSize(*source, {256, 256}, true, 3, true);
    ASSERT_TRUE(smooth);
    EXPECT_EQ(smooth->size(), QSizeF(256, 128));

    // Left half red, right half blue; the right half taken out.
    QImage halves = solid(20, 10, Qt::red);
    // The temporary painter is destroyed at the end of this statement, so painting has finished
    // before the picture is wrapped in an image.
    QPainter(&halves).fillRect(10, 0, 10, 10, Qt::blue);
    const ImagePtr two = bitmapImage(halves);
    // The rectangle spans the full height, so the result does not depend on whether y is counted
    // from the top or the bottom.
    const ImagePtr part = varno::imageFromRect(*two, QRectF(10, 0, 10, 10), 1.0f, false);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->size(), QSizeF(10, 10));
    EXPECT_EQ(pixelsOf(*part).pixel(5, 5), qRgb(0, 0, 255));
    const QImage faded = pixelsOf(*varno::imageFromRect(*two, QRectF(0, 0, 10, 10), 0.5f, false));
    // A fraction of 0.5 leaves half of 255, about 128, as the alpha of a picture that was opaque.
    EXPECT_NEAR(qAlpha(faded.pixel(5, 5)), 128, 2);

    const ImagePtr fromRect = varno::initWithImage(two, QRectF(10, 0, 10, 10));
    ASSERT_TRUE(fromRect);
    EXPECT_EQ(pixelsOf(*fromRect).pixel(2, 2), qRgb(0, 0, 255));
    const ImagePtr stretched = varno::initWithImage(two, QRectF(0, 0, 10, 10), QSizeF(40, 5), true);
    ASSERT_TRUE(stretched);
    // The last pixel of the stretched part lies right beside the blue half in the source. Exact
    // red shows that no colour from outside the rectangle was mixed in.
    EXPECT_EQ(pixelsOf(*stretched).pixel(39, 4), qRgb(255, 0, 0));
}

TEST(ImageRedraw, TiffFormsEncodeTheRedrawnPicture)
{
    QImage halves = solid(20, 10, Qt::red);
    QPainter(&halves).fillRect(10, 0, 10, 10, Qt::blue);
    const ImagePtr two = bitmapImage(halves);
    struct Case {
        const char* name;
        QByteArray tiff;
        QSize size;
        QRgb corner; // pixel (0, 0)
    };
    // The data is encoded while this table is built, so a failed encoding shows up later, as a
    // null picture in the loop. The corner pixel tells the cases apart: whole pictures start red,
    // parts taken from x = 10 start blue.
    const Case cases[] = {
        {"size", varno::TIFFRepresentationWithSize(*two, {40, 20}), {40, 20}, qRgb(255, 0, 0)},
        {"size cached",
         varno::TIFFRepresentationWithSize(*two, {4, 2}, true),
         {4, 2},
         qRgb(255, 0, 0)},
        {"smoothing",
         varno::TIFFRepresentationWithSize(*two, {6, 3}, false, 1, true),
         {6, 3},
         qRgb(255, 0, 0)},
        {"from rect",
         varno::TIFFRepresentationFromRect(*two, {10, 0, 10, 10}),
         {10, 10},
         qRgb(0, 0, 255)},
        {"size from rect",
         varno::TIFFRepresentationWithSize(*two, {5, 5}, QRectF(10, 0, 10, 10)),
         {5, 5},
         qRgb(0, 0, 255)},
    };
    for (const Case& c : cases) {
        const QImage decoded = decode(c.tiff);
        ASSERT_FALSE(decoded.isNull()) << c.name;
        EXPECT_TRUE(c.tiff.startsWith("II") || c.tiff.startsWith("MM")) << c.name;
        // Compression 5 is LZW, which is lossless, so the colours can be compared exactly below.
        EXPECT_EQ(tiffCompression(c.tiff), 5) << c.name;
        EXPECT_EQ(decoded.size(), c.size) << c.name;
        // Setting the alpha bits limits the comparison to red, green and blue.
        EXPECT_EQ(decoded.pixel(0, 0) | 0xFF000000, c.corner) << c.name;
    }
    // With no picture to encode the result is empty data, not a TIFF without pixels.
    EXPECT_TRUE(varno::TIFFRepresentationWithSize(*two, {0, 0}).isEmpty());
}

TEST(ImageRedraw, BitmapCopiesDecodeTheTiffData)
{
    const ImagePtr source = bitmapImage(pattern(30, 20));
    const ImagePtr copy = varno::copyOfBitmapImageCachedSeparately(*source, true);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, source);
    EXPECT_TRUE(copy->cacheSeparately());
    EXPECT_TRUE(varno::isBitmapImage(*copy));
    // The detailed pattern would show a lossy or shifted copy: at (7, 9) it is 49, 45, 42, from
    // 7*7, 9*5 and (7^9)*3. The expected value comes from a newly made pattern, so it does not
    // depend on the source image.
    EXPECT_EQ(pixelsOf(*copy).pixel(7, 9) | 0xFF000000, pattern(30, 20).pixel(7, 9));
    EXPECT_FALSE(varno::bitmapImageCachedSeparately(*source, false)->cacheSeparately());
    // Nothing to encode.
    EXPECT_FALSE(varno::copyOfBitmapImageCachedSeparately(*Image::create({5, 5}), false));
}

// --- Pictures of files ------------------------------------------------------------------

class ImageFileThumbnails : public zarotest::ScratchDirTest {};

TEST_F(ImageFileThumbnails, JpegThumbnailIsDecodedSmall)
{
    const QString path =
        writeFixture(QStringLiteral("wide.jpg"), encode(pattern(2000, 1000), "jpeg", 80));
    // The leftover key proves that the call replaces the map's contents; merging the new
    // properties into it would keep the key and fail the check below.
    QVariantMap properties{{QStringLiteral("stale"), 1}};
    const ImagePtr thumb = varno::thumbnailForFile(path, 256, false, false, &properties);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSizeF(256, 128));
    // The rep itself must have 256 x 128 pixels. A full 2000 x 1000 picture with just a smaller
    // point size would pass the check above but not this one.
    EXPECT_EQ(varno::pixelSize(*thumb), QSizeF(256, 128));
    // The properties describe the file, not the thumbnail, so they hold the full pixel size.
    EXPECT_EQ(properties.value(varno::kImagePropertyPixelWidth).toInt(), 2000);
    EXPECT_EQ(properties.value(varno::kImagePropertyPixelHeight).toInt(), 1000);
    EXPECT_EQ(properties.value(varno::kImagePropertyHasAlpha).toBool(), false);
    EXPECT_FALSE(properties.contains(QStringLiteral("stale")));

    const ImagePtr tall = varno::thumbnailForFile(
        writeFixture(QStringLiteral("tall.png"), encode(pattern(300, 1000), "png")), 256);
    ASSERT_TRUE(tall);
    // 256/1000*300 is 76.8, rounded down to 76 as in thumb.
    EXPECT_EQ(tall->size(), QSizeF(76, 256));

    // Never enlarged; no limit at 0.
    const QString small = writeFixture(QStringLiteral("small.png"), encode(pattern(40, 30), "png"));
    EXPECT_EQ(varno::thumbnailForFile(small, 256)->size(), QSizeF(40, 30));
    EXPECT_EQ(varno::thumbnailForFile(path, 0)->size(), QSizeF(2000, 1000));
    EXPECT_EQ(varno::imageForFile(path)->size(), QSizeF(2000, 1000));
}

TEST_F(ImageFileThumbnails, CameraSizedPhotosDecodeFully)
{
    // 35 megapixels decode to 140 MB, above Qt's default limit of 128 MB.
    QImage photo(7000, 5000, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    const QByteArray jpeg = encode(photo, "jpeg", 85);
    const QString path = writeFixture(QStringLiteral("photo.jpg"), jpeg);
    // The lambdas refer to path and jpeg by reference; both outlive the loop that calls them.
    const struct {
        const char* what;
        std::function<ImagePtr()> read;
    } cases[] = {
        {"imageForFile", [&] { return varno::imageForFile(path); }},
        {"initWithData", [&] { return varno::initWithData(jpeg); }},
        {"initWithContentsOfFile", [&] { return varno::initWithContentsOfFile(path); }},
        {"initByReferencingFile", [&] { return varno::initByReferencingFile(path); }},
        {"initWithDownloadedData", [&] { return varno::initWithDownloadedData(jpeg, false); }},
    };
    for (const auto& c : cases) {
        const ImagePtr image = c.read();
        ASSERT_TRUE(image) << c.what;
        EXPECT_EQ(image->size(), QSizeF(7000, 5000)) << c.what;
        // Looking at the pixels, and not just at the size, makes certain that the picture was
        // really decoded, including the one that is made by reference to a file.
        const QImage pixels = pixelsOf(*image);
        ASSERT_EQ(pixels.size(), QSize(7000, 5000)) << c.what;
        // JPEG is lossy, so the blue of 160 may come back slightly changed.
        EXPECT_LT(std::abs(qBlue(pixels.pixel(3500, 2500)) - 160), 8) << c.what;
    }
}

TEST_F(ImageFileThumbnails, PicturesAboveThePixelBoundAreRefusedBeforeDecoding)
{
    // 144 megapixels of grey decode to 144 MB, under the byte limit, but a
    // PNG inflates every row even where a thumbnail is wanted.
    QImage grey(12000, 12000, QImage::Format_Grayscale8);
    grey.fill(128);
    const QByteArray png = encode(grey, "png");
    // Frees 144 MB before the reads start, as the picture is no longer needed once it is encoded.
    grey = QImage();
    const QString path = writeFixture(QStringLiteral("huge.png"), png);
    const struct {
        const char* what;
        std::function<ImagePtr()> read;
    } cases[] = {
        {"thumbnailForFile", [&] { return varno::thumbnailForFile(path, 256); }},
        {"imageForFile", [&] { return varno::imageForFile(path); }},
        {"initWithData", [&] { return varno::initWithData(png); }},
        {"initWithContentsOfFile", [&] { return varno::initWithContentsOfFile(path); }},
        {"initByReferencingFile", [&] { return varno::initByReferencingFile(path); }},
        {"initWithDownloadedData", [&] { return varno::initWithDownloadedData(png, false); }},
    };
    for (const auto& c : cases) {
        // Each reader gets its own capture and so has to log the refusal itself.
        zarotest::LogCapture log;
        EXPECT_FALSE(c.read()) << c.what;
        EXPECT_TRUE(log.contains(QStringLiteral("Won't decode"))) << c.what;
    }
    // The rep factories must hold to the same bound, since they take the data without going
    // through an image. One returns null, the other an empty list.
    EXPECT_FALSE(varno::BitmapImageRep::imageRepWithData(png));
    EXPECT_TRUE(varno::BitmapImageRep::imageRepsWithData(png).isEmpty());
}

TEST_F(ImageFileThumbnails, LargeJpegsStillGiveThumbnailsDecodedSmall)
{
    // 72 megapixels: too many to decode whole, but libjpeg shrinks them while
    // decoding.
    QImage grey(9000, 8000, QImage::Format_Grayscale8);
    grey.fill(200);
    const QString path = writeFixture(QStringLiteral("large.jpg"), encode(grey, "jpeg", 80));
    grey = QImage();
    const ImagePtr thumb = varno::thumbnailForFile(path, 256);
    ASSERT_TRUE(thumb);
    // 256/9000*8000 is about 227.6, rounded down to 227.
    EXPECT_EQ(thumb->size(), QSizeF(256, 227));
    // Created after the thumbnail is read, so the message must come from imageForFile. It names
    // the picture's size; the full read is refused here although the thumbnail of the same file
    // succeeded.
    zarotest::LogCapture log;
    EXPECT_FALSE(varno::imageForFile(path));
    EXPECT_TRUE(log.contains(QStringLiteral("9000 × 8000 pixels")));
}

TEST_F(ImageFileThumbnails, TransformFollowsTheRecordedOrientation)
{
    const QString path =
        writeFixture(QStringLiteral("rotated.jpg"), jpegWithOrientation(pattern(200, 100), 6));
    QVariantMap properties;
    // The fourth argument turns the picture as orientation 6 asks, a quarter turn that swaps the
    // sides. 200 x 100 fits into 256, so the two sizes differ by the turn alone. The orientation
    // is reported even when it is not applied.
    const ImagePtr stored = varno::thumbnailForFile(path, 256, false, false, &properties);
    const ImagePtr shown = varno::thumbnailForFile(path, 256, true, true, nullptr);
    ASSERT_TRUE(stored && shown);
    EXPECT_EQ(stored->size(), QSizeF(200, 100));
    EXPECT_EQ(shown->size(), QSizeF(100, 200));
    EXPECT_EQ(properties.value(varno::kImagePropertyOrientation).toInt(), 6);
    // The limit holds for the turned picture: 100 x 200 within 50 gives 25 x 50.
    EXPECT_EQ(varno::thumbnailForFile(path, 50, false, true)->size(), QSizeF(25, 50));
    EXPECT_EQ(varno::imageForFile(path, true)->size(), QSizeF(100, 200));
}

TEST_F(ImageFileThumbnails, BadFilesGiveNullAndLeaveThePropertiesEmpty)
{
    const QString text = writeFixture(QStringLiteral("notes.txt"), "just some words\n");
    const QString empty = writeFixture(QStringLiteral("empty.png"), QByteArray());
    QByteArray damagedPng = encode(pattern(50, 50), "png");
    // 40 bytes keep the 8-byte signature and the whole 25-byte header chunk, so the file is still
    // recognised as a PNG with a known size. The filler then breaks the chunks that follow, and
    // decoding has to fail.
    damagedPng = damagedPng.left(40) + QByteArray(200, 'x');
    const QString damaged = writeFixture(QStringLiteral("damaged.png"), damagedPng);
    struct Case {
        QString path;
        const char* log; // the log line expected, or null for none
    };
    // Null and empty paths and files that hold no picture are ordinary input and must stay quiet.
    // A path that can't be read or a picture that can't be decoded logs a line. The path() calls
    // need the fixture's method, so no local variable in this test may take that name.
    const Case cases[] = {
        {QString(), nullptr},
        {QStringLiteral(""), nullptr},
        {text, nullptr},
        {empty, nullptr},
        {path(QStringLiteral("missing.jpg")), "Couldn't read image file"},
        {path(), "Couldn't read image file"}, // a folder
        {damaged, "Couldn't decode image file"},
    };
    for (const Case& c : cases) {
        zarotest::LogCapture log;
        QVariantMap properties{{QStringLiteral("stale"), true}};
        EXPECT_FALSE(varno::thumbnailForFile(c.path, 256, false, false, &properties))
            << c.path.toStdString();
        EXPECT_TRUE(properties.isEmpty()) << c.path.toStdString();
        if (c.log) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << c.path.toStdString();
        } else {
            // Checked before imageForFile runs below, so that lines logged by that call don't
            // count here.
            EXPECT_EQ(log.count(), 0) << c.path.toStdString();
        }
        EXPECT_FALSE(varno::imageForFile(c.path)) << c.path.toStdString();
    }
}

TEST_F(ImageFileThumbnails, PdfFilesNeedPdfSupport)
{
    // Without an opener installed a PDF gives null and says why.
    const varno::PdfPagesOpener saved = varno::pdfPagesOpener();
    varno::setPdfPagesOpener(nullptr);
    const QString pdf = writeFixture(QStringLiteral("doc.pdf"), "%PDF-1.4\n%%EOF\n");
    zarotest::LogCapture log;
    EXPECT_FALSE(varno::thumbnailForFile(pdf, 256));
    EXPECT_TRUE(log.contains(QStringLiteral("no PDF support")));
    varno::setPdfPagesOpener(saved);
}

} // namespace
