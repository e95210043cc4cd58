// Every named picture of the windows has pixels, from the theme or from our
// own resources.

#include "platform/gui/Artwork.h"

#include "Classes/images/NamedImageCache.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Asks for pictures by name and checks what comes back: the whole name list must give visible
// images, our own resource files must load, and an unknown name must give null. The image
// library's cache, the tinting of an image and the hot spot of a cursor are checked as well. The
// counter below decides what visible means: a pixel counts only with an alpha above 32, so faint
// edges add nothing.
int opaquePixels(const QImage& image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 32) ++n;
    return n;
}

TEST(Artwork, EveryNameHasAVisiblePicture)
{
    const QStringList names = artworkNames();
    // The lower bound keeps the loop below from passing on an empty or shortened list.
    ASSERT_GE(names.size(), 40);
    for (const QString& name : names) {
        const QImage image = imageNamed(name, QSize(32, 32));
        // A null image ends the test here, while too few pixels only mark the name as failed and
        // the loop goes on to the next one.
        ASSERT_FALSE(image.isNull()) << name.toStdString();
        EXPECT_GT(opaquePixels(image), 20) << name.toStdString();
        // Exactly one source: the theme or our file.
        EXPECT_NE(themeNameForArtwork(name).isEmpty(), resourceForArtwork(name).isEmpty())
            << name.toStdString();
    }
}

TEST(Artwork, OurOwnPicturesAreInTheResources)
{
    for (const QString& name : {QStringLiteral("Info Tags On"), QStringLiteral("Info Tags Off"),
                                QStringLiteral("WhiteArrowCursor")}) {
        const QString resource = resourceForArtwork(name);
        ASSERT_FALSE(resource.isEmpty());
        // Drawing a pixmap proves that the file can be read; a path that is not empty would not.
        EXPECT_FALSE(QIcon(resource).pixmap(16, 16).isNull()) << resource.toStdString();
    }
    // On and off differ.
    EXPECT_NE(imageNamed(QStringLiteral("Info Tags On"), QSize(16, 16)),
              imageNamed(QStringLiteral("Info Tags Off"), QSize(16, 16)));
}

TEST(Artwork, AnUnknownNameIsNullAndLoggedOnce)
{
    // The capture starts before both lookups, because the icon and the pixmap function together
    // may add only one entry.
    zarotest::LogCapture log;
    EXPECT_TRUE(iconNamed(QStringLiteral("No Such Picture")).isNull());
    EXPECT_TRUE(pixmapNamed(QStringLiteral("No Such Picture"), QSize(16, 16)).isNull());
    EXPECT_EQ(log.count(), 1);
    EXPECT_TRUE(log.contains(QStringLiteral("unknown image name 'No Such Picture'")));
}

TEST(Artwork, TheImageLibrarysNamedCacheFindsThePictures)
{
    ensureArtwork();
    const varno::ImagePtr image = varno::cachedImageNamed(QStringLiteral("Info Tags On"));
    ASSERT_TRUE(image);
    EXPECT_EQ(varno::cachedImageNamed(QStringLiteral("Info Tags On")), image);
    EXPECT_FALSE(varno::cachedImageNamed(QStringLiteral("No Such Picture")));
}

TEST(Artwork, TintingSourceAtopKeepsTheShapeAndMixesTheColour)
{
    // The fill leaves pixels 2 and 3 transparent. Half red over opaque black gives red 128 and
    // green 0, over opaque white red 255 and green 128; the tolerance of 2 is for rounding.
    QImage image(4, 1, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setPixel(0, 0, qRgba(0, 0, 0, 255));
    image.setPixel(1, 0, qRgba(255, 255, 255, 255));
    const QImage tinted = tintedImage(image, QColor(255, 0, 0), QPainter::CompositionMode_SourceAtop,
                                      0.5);
    EXPECT_EQ(qAlpha(tinted.pixel(2, 0)), 0); // transparent stays transparent
    EXPECT_EQ(qAlpha(tinted.pixel(0, 0)), 255);
    EXPECT_NEAR(qRed(tinted.pixel(0, 0)), 128, 2);
    EXPECT_NEAR(qGreen(tinted.pixel(0, 0)), 0, 2);
    EXPECT_NEAR(qRed(tinted.pixel(1, 0)), 255, 2);
    EXPECT_NEAR(qGreen(tinted.pixel(1, 0)), 128, 2);
    EXPECT_TRUE(tintedImage(QImage(), Qt::red).isNull());
}

TEST(Artwork, TheWhiteArrowCursorHasItsHotSpot)
{
    const QCursor cursor = whiteArrowCursor();
    EXPECT_EQ(cursor.hotSpot(), QPoint(6, 1));
    EXPECT_FALSE(cursor.pixmap().isNull());
}

} // namespace
