/*
 * Drives the helpers that draw images scaled, flipped, centred, tiled, shadowed, overlaid or
 * beside a title, and checks them in two ways. Where geometry matters, a recording image notes for
 * each draw the device rectangle, the flip and the source part as fractions of the image size.
 * Where colour matters, bitmaps are really drawn and single pixels read back, chosen away from
 * edges. The drawn() helper runs a callback with a context of the given size and returns the
 * picture; its second argument says whether the context counts as a screen, which decides whether
 * shadows appear. Rows count downwards from the top.
 */
#include "Classes/images/ImageDrawing.h"

#include "Classes/images/ImageThumbnails.h"
#include "Classes/images/NamedImageCache.h"
#include "Classes/images/ShadowExtensions.h"
#include "tests/classes/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QGuiApplication>
#include <QtGui/QPalette>
#include <gtest/gtest.h>

namespace {

using namespace imagetest;
using varno::GraphicsContext;
using varno::Image;
using varno::ImagePtr;

// Top half red, bottom half blue.
QImage redOverBlue(int w, int h)
{
    // For an odd height the extra row is blue: with h = 5, two rows are red and three blue.
    QImage image = solid(w, h, Qt::red);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // image when it is returned.
    QPainter(&image).fillRect(0, h / 2, w, h - h / 2, Qt::blue);
    return image;
}

// --- Scaled and flipped drawing ----------------------------------------------------

TEST(ImageDrawing, ScaledDrawingPutsTheScalingFlagBack)
{
    // Both starting values are tried, since a helper that simply set the flag to one fixed value
    // afterwards would pass with just one of them.
    for (const bool scaling : {false, true}) {
        std::shared_ptr<RecordingBitmapRep> rep;
        ImagePtr image = recordingImage({10, 10}, true, &rep);
        image->setScalesWhenResized(scaling);
        drawn(QSize(40, 40), false, [&](GraphicsContext& context) {
            // The 10 × 10 image has to fill 30 × 20 even when its own flag says not to scale, so
            // the flag must be on during the draw and put back after it.
            varno::drawScaledInRect(*image, context, QRectF(5, 5, 30, 20), false,
                                    varno::CompositeSourceOver);
            varno::drawScaledInRect(*image, context, QRectF(5, 5, 30, 20), true,
                                    varno::CompositeSourceOver, 0.5f);
            varno::drawScaledInRectShadow(*image, context, QRectF(5, 5, 30, 20), false,
                                          varno::CompositeSourceOver, true);
        });
        EXPECT_EQ(image->scalesWhenResized(), scaling);
        // One record for each call. The shadow asked for in the third adds no draw of its own in
        // this off-screen context.
        ASSERT_EQ(rep->draws().size(), 3u);
        EXPECT_EQ(rep->draws()[0].device, QRectF(5, 5, 30, 20));
        EXPECT_FALSE(rep->draws()[0].flipped);
        EXPECT_EQ(rep->draws()[1].device, QRectF(5, 5, 30, 20));
        EXPECT_TRUE(rep->draws()[1].flipped);
    }
}

TEST(ImageDrawing, FlippedDrawingTurnsThePictureUpsideDown)
{
    const ImagePtr image = bitmapImage(redOverBlue(10, 10));
    for (const bool screen : {false, true}) {
        // Scaled from 10 × 10 to 20 × 20, red fills rows 0 to 9 and blue rows 10 to 19; rows 2 and
        // 17 stay clear of the blended border between them.
        const QImage normal = drawn(QSize(20, 20), screen, [&](GraphicsContext& context) {
            varno::drawScaledInRect(*image, context, QRectF(0, 0, 20, 20), false,
                                    varno::CompositeSourceOver);
        });
        const QImage flipped = drawn(QSize(20, 20), screen, [&](GraphicsContext& context) {
            varno::drawFlippedInRect(*image, context, QRectF(0, 0, 20, 20),
                                     varno::CompositeSourceOver);
        });
        EXPECT_EQ(normal.pixel(10, 2), qRgb(255, 0, 0)) << screen;
        EXPECT_EQ(normal.pixel(10, 17), qRgb(0, 0, 255)) << screen;
        EXPECT_EQ(flipped.pixel(10, 2), qRgb(0, 0, 255)) << screen;
        EXPECT_EQ(flipped.pixel(10, 17), qRgb(255, 0, 0)) << screen;
        snapshot(flipped, QStringLiteral("flipped-%1").arg(screen));
    }
    // The flip keeps to the rectangle.
    std::shared_ptr<RecordingBitmapRep> rep;
    const ImagePtr recorded = recordingImage({10, 10}, true, &rep);
    drawn(QSize(60, 60), false, [&](GraphicsContext& context) {
        // The rectangle lies away from the origin on purpose. A flip about its own middle sends y
        // to 50 - y, so the span from 10 to 40 lands on itself; a flip about any other line would
        // move the recorded rectangle.
        varno::drawFlippedInRect(*recorded, context, QRectF(5, 10, 20, 30),
                                 varno::CompositeSourceOver, 0.3f);
        EXPECT_EQ(context.painter()->worldTransform(), QTransform()); // state restored
    });
    ASSERT_EQ(rep->draws().size(), 1u);
    EXPECT_EQ(rep->draws()[0].device, QRectF(5, 10, 20, 30));
    EXPECT_TRUE(rep->draws()[0].flipped);
}

TEST(ImageDrawing, BestRepresentation)
{
    // Set inside the callback and checked at the end, as the expectations in there would prove
    // nothing if it never ran.
    GraphicsContext* seen = nullptr;
    drawn(QSize(10, 10), false, [&](GraphicsContext& context) {
        seen = &context;
        // An image without representations has nothing to choose from, so the answer is false.
        EXPECT_FALSE(varno::drawBestRepresentationInRect(*Image::create({5, 5}), context,
                                                         QRectF(0, 0, 5, 5)));
        EXPECT_TRUE(varno::drawBestRepresentationInRect(*recordingImage({5, 5}, false), context,
                                                        QRectF(0, 0, 5, 5)));
        // A rep that draws nothing answers so.
        ImagePtr pict = Image::create({5, 5});
        // This image does have a representation, so the false below comes from the drawing itself
        // and not from an empty list.
        pict->addRepresentation(
            std::make_shared<varno::PictImageRep>(QByteArray(12, '\0'), QRectF(0, 0, 5, 5)));
        EXPECT_FALSE(varno::drawBestRepresentationInRect(*pict, context, QRectF(0, 0, 5, 5)));
    });
    EXPECT_TRUE(seen);
}

// --- Centred and tiled drawing ------------------------------------------------------

TEST(ImageDrawing, CentredAtNaturalSizeWithoutRounding)
{
    // An empty fromRect means the whole image. The source column holds fractions of the image, not
    // points.
    struct Case {
        QRectF rect, fromRect, device, source;
    };
    // The origin is the rectangle's plus half the size left over, with halves kept. Case one: (25
    // - 10) / 2 = 7.5. Case two: the space is negative, 10 + (4 - 10) / 2 = 7 and 20 - 3 = 17, so
    // the picture sticks out on all sides. Case three centres a 4 × 4 part: (25 - 4) / 2 = 10.5,
    // with source 2 / 10 = 0.2 and 4 / 10 = 0.4.
    const Case cases[] = {
        {{0, 0, 25, 25}, {}, {7.5, 7.5, 10, 10}, {0, 0, 1, 1}},
        {{10, 20, 4, 4}, {}, {7, 17, 10, 10}, {0, 0, 1, 1}}, // larger than rect: not clipped
        {{0, 0, 25, 25}, {2, 2, 4, 4}, {10.5, 10.5, 4, 4}, {0.2, 0.2, 0.4, 0.4}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<RecordingBitmapRep> rep;
        const ImagePtr image = recordingImage({10, 10}, true, &rep);
        drawn(QSize(40, 40), false, [&](GraphicsContext& context) {
            varno::drawCenteredInRect(*image, context, c.rect, c.fromRect,
                                      varno::CompositeSourceOver, 1.0f);
        });
        ASSERT_EQ(rep->draws().size(), 1u);
        EXPECT_EQ(rep->draws()[0].device, c.device);
        EXPECT_FALSE(rep->draws()[0].flipped);
        // The fractions come from divisions, so they are compared with a small tolerance.
        EXPECT_NEAR(rep->draws()[0].source.x(), c.source.x(), 1e-9);
        EXPECT_NEAR(rep->draws()[0].source.width(), c.source.width(), 1e-9);
    }
    // A flipped opaque image is drawn flipped; with alpha it is not.
    for (const bool alpha : {false, true}) {
        std::shared_ptr<RecordingBitmapRep> rep;
        const ImagePtr image = recordingImage({10, 10}, alpha, &rep);
        image->setFlipped(true);
        drawn(QSize(40, 40), false, [&](GraphicsContext& context) {
            varno::drawCenteredInRect(*image, context, QRectF(0, 0, 25, 25), QRectF(),
                                      varno::CompositeSourceOver, 1.0f);
        });
        ASSERT_EQ(rep->draws().size(), 1u);
        // The position is the same either way; alpha decides only about the flip.
        EXPECT_EQ(rep->draws()[0].device, QRectF(7.5, 7.5, 10, 10));
        EXPECT_EQ(rep->draws()[0].flipped, !alpha);
    }
}

TEST(ImageDrawing, TilesAcrossTheRectangle)
{
    // The three flags are passed to drawInRect in this order. In a direction that is not tiled,
    // the tile is stretched to the rectangle.
    struct Case {
        const char* name;
        QSizeF imageSize;
        QRectF rect;
        bool horizontal, vertical, centre;
        // Whole tiles in drawing order, including the parts that stick out of the rectangle.
        std::vector<QRectF> tiles;
    };
    // Width 25 needs three tiles of 10. Centred, they span 30 and start at (25 - 30) / 2 = -2.5.
    // Width 35 needs four, raised to five so that one sits in the middle: (35 - 50) / 2 = -7.5.
    // Tiling both ways goes down each column before moving right. With neither direction set there
    // is one stretched draw, and centring has no effect. An empty tile or rectangle gives no draws
    // at all.
    const Case cases[] = {
        {"across",
         {10, 10},
         {0, 0, 25, 10},
         true,
         false,
         false,
         {{0, 0, 10, 10}, {10, 0, 10, 10}, {20, 0, 10, 10}}},
        {"across centred",
         {10, 10},
         {0, 0, 25, 10},
         true,
         false,
         true,
         {{-2.5, 0, 10, 10}, {7.5, 0, 10, 10}, {17.5, 0, 10, 10}}},
        {"even count made odd",
         {10, 10},
         {0, 0, 35, 10},
         true,
         false,
         true,
         {{-7.5, 0, 10, 10},
          {2.5, 0, 10, 10},
          {12.5, 0, 10, 10},
          {22.5, 0, 10, 10},
          {32.5, 0, 10, 10}}},
        {"exact fit",
         {10, 10},
         {0, 0, 20, 10},
         true,
         false,
         false,
         {{0, 0, 10, 10}, {10, 0, 10, 10}}},
        {"stretched over the height",
         {10, 10},
         {3, 4, 15, 30},
         true,
         false,
         false,
         {{3, 4, 10, 30}, {13, 4, 10, 30}}},
        {"down, stretched across",
         {10, 10},
         {0, 0, 25, 15},
         false,
         true,
         false,
         {{0, 0, 25, 10}, {0, 10, 25, 10}}},
        {"both ways",
         {10, 10},
         {0, 0, 15, 15},
         true,
         true,
         false,
         {{0, 0, 10, 10}, {0, 10, 10, 10}, {10, 0, 10, 10}, {10, 10, 10, 10}}},
        {"neither", {10, 10}, {1, 2, 25, 15}, false, false, true, {{1, 2, 25, 15}}},
        {"no tile size", {0, 0}, {0, 0, 25, 10}, true, true, false, {}},
        {"no extent", {10, 10}, {0, 0, 0, 10}, true, false, false, {}},
    };
    for (const Case& c : cases) {
        std::shared_ptr<RecordingBitmapRep> rep;
        const ImagePtr image = recordingImage(c.imageSize, true, &rep);
        drawn(QSize(60, 60), false, [&](GraphicsContext& context) {
            varno::drawInRect(*image, context, c.rect, QRectF(), varno::CompositeSourceOver, 1.0f,
                              c.horizontal, c.vertical, c.centre);
        });
        std::vector<QRectF> got;
        for (const RecordedDraw& d : rep->draws())
            got.push_back(d.device);
        // Comparing whole lists checks the number, place and order of the tiles at once, so
        // swapping the two tiling loops would fail "both ways".
        EXPECT_EQ(got, c.tiles) << c.name;
    }
}

TEST(ImageDrawing, TilesFromASourceRectangleAndFlipped)
{
    std::shared_ptr<RecordingBitmapRep> rep;
    // The image is opaque, so its flipped state shows in the drawing; the centred test above shows
    // that alpha would prevent that.
    const ImagePtr image = recordingImage({20, 20}, false, &rep);
    image->setFlipped(true);
    drawn(QSize(60, 60), false, [&](GraphicsContext& context) {
        // The tile takes the size of the source part, 5 × 5, not of the 20 × 20 image. A width of
        // 12 needs three of them, at 0, 5 and 10, and each reads 5 / 20 = 0.25 of the image.
        varno::drawInRect(*image, context, QRectF(0, 0, 12, 5), QRectF(0, 0, 5, 5),
                          varno::CompositeSourceOver, 1.0f, true, false, false);
        EXPECT_EQ(context.painter()->worldTransform(), QTransform());
    });
    ASSERT_EQ(rep->draws().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(rep->draws()[i].device, QRectF(5.0 * double(i), 0, 5, 5)) << i;
        EXPECT_TRUE(rep->draws()[i].flipped) << i;
        EXPECT_EQ(rep->draws()[i].source, QRectF(0, 0, 0.25, 0.25)) << i;
    }
}

TEST(ImageDrawing, TinyTilesDrawNothingRatherThanHang)
{
    std::shared_ptr<RecordingBitmapRep> rep;
    const ImagePtr image = recordingImage({10, 10}, true, &rep);
    // Has to exist before the drawing starts to catch the message.
    zarotest::LogCapture log;
    drawn(QSize(10, 10), false, [&](GraphicsContext& context) {
        // A side of 1e6 with tiles of 1e-3 would mean 1e9 tiles each way, 1e18 in all. The helper
        // has to notice this before it starts to loop.
        varno::drawInRect(*image, context, QRectF(0, 0, 1e6, 1e6), QRectF(0, 0, 1e-3, 1e-3),
                          varno::CompositeSourceOver, 1.0f, true, true, true);
    });
    EXPECT_TRUE(rep->draws().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Not drawing")));
}

TEST(ImageDrawing, TiledPicture)
{
    // Look at it: four checks across and two down.
    const ImagePtr tile = bitmapImage(redOverBlue(10, 10));
    const QImage out = drawn(QSize(40, 20), true, [&](GraphicsContext& context) {
        varno::drawInRect(*tile, context, QRectF(0, 0, 40, 20), QRectF(),
                          varno::CompositeSourceOver, 1.0f, true, true, false);
    });
    snapshot(out, QStringLiteral("tiled"));
    // One column from each of the four tiles. Within a tile rows 0 to 4 are red and 5 to 9 blue;
    // row 12 is row 2 of the second tile, so red must come back there.
    for (int x : {2, 12, 22, 32}) {
        EXPECT_EQ(out.pixel(x, 2), qRgb(255, 0, 0)) << x;
        EXPECT_EQ(out.pixel(x, 7), qRgb(0, 0, 255)) << x;
        EXPECT_EQ(out.pixel(x, 12), qRgb(255, 0, 0)) << x;
    }
}

// --- Shadows ---------------------------------------------------------------------

TEST(ImageShadow, ValuesAndDefaults)
{
    const varno::Shadow plain = varno::shadowWithOffset({3, -4}, 5);
    EXPECT_EQ(plain.shadowOffset, QSizeF(3, -4));
    EXPECT_DOUBLE_EQ(plain.shadowBlurRadius, 5.0);
    EXPECT_EQ(plain.shadowColor, varno::defaultShadowColor());
    EXPECT_NEAR(varno::defaultShadowColor().alphaF(), 1.0 / 3.0, 0.01);
    // QColor::rgb() fills the top byte with full alpha, so it is masked out before the comparison
    // with black.
    EXPECT_EQ(varno::defaultShadowColor().rgb() & 0xFFFFFF, 0u);
    // Shadow offsets count upwards while device rows count downwards, so only the height changes
    // sign.
    EXPECT_EQ(varno::shadowDeviceOffset(plain), QPointF(3, 4)); // up is negative y

    const varno::Shadow drop = varno::imageDropShadow();
    EXPECT_EQ(drop.shadowOffset, QSizeF(0, -2));
    EXPECT_DOUBLE_EQ(drop.shadowBlurRadius, 4.0);
    EXPECT_NEAR(drop.shadowColor.alphaF(), 0.8, 0.01);
    EXPECT_EQ(drop.shadowColor.rgb() & 0xFFFFFF, 0u);
}

TEST(ImageShadow, BlurSpreadsTheAlphaWithoutLosingIt)
{
    QColor black(Qt::black);
    // Opaque black keeps the sums below simple; the default colour would cut every alpha to about
    // a third.
    const varno::Shadow shadow = varno::shadowWithOffset({0, -2}, 4, black);
    QPointF origin;
    const QImage cast = varno::shadowImage(solid(10, 10, Qt::red), shadow, &origin);
    ASSERT_FALSE(cast.isNull());
    // A blur radius of 4 gets a margin of 6 on each side here: 10 + 2 × 6 = 22.
    EXPECT_EQ(cast.size(), QSize(22, 22));
    // Relative to the picture's top left corner: the margin gives -6 both ways, and the offset of
    // 2 downwards turns the vertical one into -4.
    EXPECT_EQ(origin, QPointF(-6, -4));
    double total = 0;
    // Blurring moves alpha about but should neither add nor lose any. The 10 × 10 opaque source
    // holds 100 full pixels, and the sum divided by 255 must stay within 2 of that. A margin too
    // small would cut off the tails and lower it.
    for (int y = 0; y < cast.height(); ++y)
        for (int x = 0; x < cast.width(); ++x)
            total += qAlpha(cast.pixel(x, y));
    EXPECT_NEAR(total / 255.0, 100.0, 2.0);
    EXPECT_GT(qAlpha(cast.pixel(11, 11)), 200); // the middle stays dark
    // The shape starts at row 6 of the enlarged image, so row 4 is two rows outside it and holds
    // only what the blur carried there.
    EXPECT_GT(qAlpha(cast.pixel(11, 4)), 0);    // blurred past the edge
    EXPECT_LT(qAlpha(cast.pixel(11, 4)), 128);

    // No blur: the alpha as it is.
    const QImage sharp = varno::shadowImage(solid(3, 3, Qt::red),
                                            varno::shadowWithOffset({1, 1}, 0, black), &origin);
    // Without blur there is no margin either, and the origin is simply the device offset: (1, 1)
    // becomes (1, -1).
    EXPECT_EQ(sharp.size(), QSize(3, 3));
    EXPECT_EQ(qAlpha(sharp.pixel(1, 1)), 255);
    EXPECT_EQ(origin, QPointF(1, -1));
    // A null picture gives a null shadow. The origin argument may be left out.
    EXPECT_TRUE(varno::shadowImage(QImage(), shadow).isNull());
}

TEST(ImageShadow, OnlyOnScreenAndBelowThePicture)
{
    const ImagePtr image = bitmapImage(solid(20, 20, Qt::red));
    // Flipping the picture must not turn the shadow round: it falls downwards in both cases.
    for (const bool flip : {false, true}) {
        // Three drawings differ in one condition at a time: a screen with the shadow wanted, the
        // same off screen, and a screen with no shadow wanted.
        const QImage screen = drawn(QSize(50, 50), true, [&](GraphicsContext& context) {
            varno::drawScaledInRectShadow(*image, context, QRectF(15, 10, 20, 20), flip,
                                          varno::CompositeSourceOver, true);
            // The shadow belongs to that one draw; left in the context it would appear under
            // whatever is drawn next.
            EXPECT_FALSE(context.shadow());
        });
        const QImage offscreen = drawn(QSize(50, 50), false, [&](GraphicsContext& context) {
            varno::drawScaledInRectShadow(*image, context, QRectF(15, 10, 20, 20), flip,
                                          varno::CompositeSourceOver, true);
        });
        const QImage none = drawn(QSize(50, 50), true, [&](GraphicsContext& context) {
            varno::drawScaledInRectShadow(*image, context, QRectF(15, 10, 20, 20), flip,
                                          varno::CompositeSourceOver, false);
        });
        snapshot(screen, QStringLiteral("shadow-%1").arg(flip));
        // The picture itself.
        EXPECT_EQ(screen.pixel(25, 20), qRgb(255, 0, 0)) << flip;
        // Below the bottom edge (y 30) the shadow is darker than above the
        // top edge (y 10): it falls 2 points down.
        const int below = qAlpha(screen.pixel(25, 31));
        // The picture covers rows 10 to 29 and its shadow, moved by 2, rows 12 to 31. Row 31 is
        // therefore still inside the shadow's shape, while row 8 is four rows above it and gets
        // only the faint end of the blur.
        const int above = qAlpha(screen.pixel(25, 8));
        EXPECT_GT(below, 100) << flip;
        EXPECT_GT(below, above + 40) << flip;
        // No red here means the pixel comes from the shadow and not from a smeared edge of the red
        // picture.
        EXPECT_EQ(qRed(screen.pixel(25, 31)), 0) << flip; // black
        EXPECT_EQ(qAlpha(offscreen.pixel(25, 31)), 0) << flip;
        EXPECT_EQ(qAlpha(none.pixel(25, 31)), 0) << flip;
    }
}

TEST(ImageShadow, FollowsThePicturesAlpha)
{
    // A picture that is only a ring: no shadow under its clear middle
    // beyond the blur, much under the ring.
    QImage ring(30, 30, QImage::Format_ARGB32);
    ring.fill(Qt::transparent);
    {
        // The block ends the painter before the finished ring is used.
        QPainter p(&ring);
        p.fillRect(0, 0, 30, 30, Qt::green);
        // Painting transparent in the normal mode would leave the green as it is; Clear mode
        // really cuts the hole.
        p.setCompositionMode(QPainter::CompositionMode_Clear);
        p.fillRect(5, 5, 20, 20, Qt::transparent);
    }
    const ImagePtr image = bitmapImage(ring);
    const QImage out = drawn(QSize(50, 50), true, [&](GraphicsContext& context) {
        // Here the shadow is set on the context by hand, so this covers the image's own drawInRect
        // without the scaling helper.
        context.setShadow(varno::imageDropShadow());
        image->drawInRect(context, QRectF(10, 10, 30, 30), QRectF(), varno::CompositeSourceOver,
                          1.0f);
    });
    snapshot(out, QStringLiteral("shadow-ring"));
    EXPECT_EQ(out.pixel(12, 12), qRgb(0, 255, 0));
    // Drawn at (10, 10), the ring leaves a hole from 15 to 35. In the shadow, 2 lower, the hole
    // runs from 17 to 37 down the page, so row 25 is 8 rows from its nearest edge and beyond the
    // blur.
    EXPECT_LT(qAlpha(out.pixel(25, 25)), 20); // middle of the hole
    // The ring ends at row 39 and its shadow at row 41, so row 40 is clear of the picture yet
    // under the shadow.
    EXPECT_GT(qAlpha(out.pixel(25, 40)), 80); // just under the bottom of the ring
}

// --- Overlays ----------------------------------------------------------------------

TEST(ImageOverlay, CompositesOntoACopy)
{
    const ImagePtr base = bitmapImage(solid(20, 20, Qt::blue));
    const ImagePtr badge = bitmapImage(solid(5, 5, Qt::red));
    // The offset counts from the top left corner, so the badge covers 10 to 14 both ways. Counted
    // from the bottom it would cover rows 5 to 9, and (12, 12) would stay blue.
    const ImagePtr result = varno::imageWithOverlay(*base, badge, QPointF(10, 10));
    ASSERT_TRUE(result);
    EXPECT_NE(result, base);
    EXPECT_EQ(result->size(), QSizeF(20, 20));
    const QImage pixels = pixelsOf(*result);
    snapshot(pixels, QStringLiteral("overlay"));
    EXPECT_EQ(pixels.pixel(12, 12), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(2, 2), qRgb(0, 0, 255));
    EXPECT_EQ(pixels.pixel(16, 16), qRgb(0, 0, 255));
    EXPECT_EQ(pixelsOf(*base).pixel(12, 12), qRgb(0, 0, 255)); // the receiver is untouched

    // Even with no overlay the caller gets an image of its own, so changing the result cannot
    // touch the base.
    const ImagePtr plain = varno::imageWithOverlay(*base, nullptr, QPointF(1, 1));
    ASSERT_TRUE(plain);
    EXPECT_NE(plain, base);
    EXPECT_EQ(pixelsOf(*plain).pixel(12, 12), qRgb(0, 0, 255));

    const QImage half = pixelsOf(
        *varno::imageWithOverlay(*base, badge, QPointF(0, 0), varno::CompositeSourceOver, 0.5f));
    // Half of red over blue: 255 × 0.5 gives about 128 for red and leaves 127 for blue, with some
    // room for rounding.
    EXPECT_NEAR(qRed(half.pixel(2, 2)), 128, 3);
    EXPECT_NEAR(qBlue(half.pixel(2, 2)), 127, 3);
}

TEST(ImageOverlay, WorksInTheReceiversPoints)
{
    // 20 × 20 pixels shown as 10 × 10 points: the overlay's point offsets
    // and size double in pixels.
    const ImagePtr base = bitmapImage(solid(20, 20, Qt::blue));
    // Changes only the size in points; the 20 × 20 pixels stay, at two pixels to a point.
    base->setSize({10, 10});
    const ImagePtr badge = bitmapImage(solid(5, 5, Qt::red));
    const ImagePtr result = varno::imageWithOverlay(*base, badge, QPointF(5, 5));
    const QImage pixels = pixelsOf(*result);
    EXPECT_EQ(pixels.size(), QSize(20, 20));
    EXPECT_EQ(result->size(), QSizeF(10, 10));
    // The badge covers pixels 10 to 19 both ways: it starts at 5 × 2 = 10 and is 5 × 2 = 10 wide.
    // Its far corner (19, 19) shows that the size was scaled as well as the offset, and (9, 9)
    // lies just before it.
    EXPECT_EQ(pixels.pixel(11, 11), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(19, 19), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(9, 9), qRgb(0, 0, 255));
}

// --- Dragging icon ----------------------------------------------------------------

TEST(ImageDraggingIcon, Layout)
{
    struct Case {
        QSizeF image, title;
        QSizeF size;
        QPointF imageOrigin;
        QRectF box;
        QPointF titleOrigin;
    };
    // The box is the title plus 4 in width and 2 in height, and starts 2 right of the image. First
    // case: x = 32 + 2 = 34, width 50 + 4 = 54, height 15 + 2 = 17, total width 34 + 54 = 88. The
    // taller part sets the height and the other is centred. Halves go opposite ways: the box at
    // (32 - 17) / 2 = 7.5 moves to 7, the image at (14 - 9) / 2 = 2.5 to 3. The title sits 2 right
    // and 1 down inside its box.
    const Case cases[] = {
        {{32, 32}, {50, 15}, {88, 32}, {0, 0}, {34, 7, 54, 17}, {36, 8}},
        {{16, 16}, {40, 30}, {62, 32}, {0, 8}, {18, 0, 44, 32}, {20, 1}},
        {{10, 9}, {20, 12}, {36, 14}, {0, 3}, {12, 0, 24, 14}, {14, 1}},
        {{32, 33}, {50, 15}, {88, 33}, {0, 0}, {34, 8, 54, 17}, {36, 9}},
    };
    for (const Case& c : cases) {
        const varno::DraggingIconLayout layout = varno::draggingIconLayout(c.image, c.title);
        EXPECT_EQ(layout.size, c.size);
        EXPECT_EQ(layout.imageOrigin, c.imageOrigin);
        EXPECT_EQ(layout.titleBox, c.box);
        EXPECT_EQ(layout.titleOrigin, c.titleOrigin);
    }
}

TEST(ImageDraggingIcon, TitleBesideTheImage)
{
    const ImagePtr icon = bitmapImage(solid(32, 32, Qt::darkGreen));
    // With no title, null or empty, the very same icon comes back and not a copy.
    EXPECT_EQ(varno::draggingIconWithTitle(QString(), icon), icon);
    EXPECT_EQ(varno::draggingIconWithTitle(QStringLiteral(""), icon), icon);
    EXPECT_FALSE(varno::draggingIconWithTitle(QStringLiteral("Title"), nullptr));

    const varno::TitleFontAttributes& attributes = varno::titleFontAttributes();
    EXPECT_EQ(attributes.font.pixelSize(), 12);
    EXPECT_EQ(attributes.foregroundColor, QGuiApplication::palette().color(QPalette::Text));

    const QString title = QStringLiteral("Quarterly report");
    const ImagePtr dragged = varno::draggingIconWithTitle(title, icon);
    ASSERT_TRUE(dragged);
    // The expected size is worked out from the same font and layout function, so the test does not
    // depend on the text widths of one machine.
    const QSizeF text = QFontMetricsF(attributes.font).size(0, title);
    const varno::DraggingIconLayout layout = varno::draggingIconLayout(icon->size(), text);
    EXPECT_EQ(dragged->size(), layout.size);
    const QImage pixels = pixelsOf(*dragged);
    snapshot(pixels, QStringLiteral("dragging-icon"));
    EXPECT_EQ(pixels.pixel(10, 10), QColor(Qt::darkGreen).rgb());
    // The icon ends at column 31 and the box starts at 34, so column 33 lies between them.
    EXPECT_EQ(qAlpha(pixels.pixel(33, 2)), 0); // the gap is clear
    // The box's last row has no text on it: the selection colour at half.
    const QPoint corner(int(layout.titleBox.right()) - 1, int(layout.titleBox.bottom()) - 1);
    // For a QRectF, right() and bottom() are the position plus the size, so one less is the last
    // pixel: a box at (34, 7) of 54 × 17 gives (87, 23).
    EXPECT_NEAR(qAlpha(pixels.pixel(corner)), 128, 2);
    // The title was drawn: text colour somewhere in the box.
    int inked = 0;
    // The box alone has an alpha of about 128, so a value over 200 can only come from glyphs drawn
    // over it. Asking for just a few such pixels leaves room for different fonts and smoothing.
    for (int y = int(layout.titleBox.top()); y < int(layout.titleBox.bottom()); ++y)
        for (int x = int(layout.titleBox.left()); x < int(layout.titleBox.right()); ++x)
            if (qAlpha(pixels.pixel(x, y)) > 200) ++inked;
    EXPECT_GT(inked, 20);
}

} // namespace
