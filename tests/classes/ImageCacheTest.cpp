/*
 * Checks image lookups by name, by bundle and by file type: when a result is shared, when it is a
 * new copy, and when a source is asked again. The fixture installs two providers that count their
 * calls, so a test can tell a cached answer from a fresh one by the count and by pointer equality.
 * Bundle tests write real folders to disk and open them. Because cached images outlive a test,
 * names, types and identifiers are built with the fixture's prefix, and the providers are taken
 * out again in TearDown.
 */
#include "Classes/images/NamedImageCache.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/images/ImageDrawing.h"
#include "tests/classes/ImageTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QObject>
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace imagetest;
using varno::ImagePtr;

// Answers from the text of the name: "missing" gives null, "red" a red picture and anything else a
// blue one, 16 × 16, or 4 wide and 16 high for a "badge". The search covers the whole name with
// its test prefix, so a test's own name can decide the colour: NamedImagesAreLoadedOnceAndShared
// ends in "red".
class CountingImages : public varno::NamedImageProvider {
public:
    ImagePtr imageNamed(const QString& name) override
    {
        // Counted before the answer is chosen, so that failed lookups show up in the count as
        // well.
        ++asked[name];
        if (name.contains(QLatin1String("missing"))) return nullptr;
        const QColor color =
            name.contains(QLatin1String("red")) ? QColor(Qt::red) : QColor(Qt::blue);
        return bitmapImage(solid(name.contains(QLatin1String("badge")) ? 4 : 16, 16, color));
    }
    QHash<QString, int> asked;
};

// Gives null for a type ending in "nothing" and a green 32 × 32 picture otherwise. It compares the
// end because the fixture's prefix stands in front.
class CountingIcons : public varno::FileTypeIconProvider {
public:
    ImagePtr iconForFileType(const QString& type) override
    {
        ++asked[type];
        return type.endsWith(QLatin1String("nothing")) ? nullptr
                                                       : bitmapImage(solid(32, 32, Qt::green));
    }
    QHash<QString, int> asked;
};

// Installs a provider for one test; names are unique per test because the
// platform's name registry and the caches live for the process.
class ImageCache : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // The setters take plain pointers to members of this fixture, so TearDown has to clear
        // them before the fixture is destroyed.
        varno::setNamedImageProvider(&m_images);
        varno::setFileTypeIconProvider(&m_icons);
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // In OverlaysByName, for example, name("blue-base") becomes "OverlaysByName-blue-base".
        m_prefix = QString::fromUtf8(info->name()) + QLatin1Char('-');
    }
    void TearDown() override
    {
        varno::setNamedImageProvider(nullptr);
        varno::setFileTypeIconProvider(nullptr);
        ScratchDirTest::TearDown();
    }
    QString name(const char* base) const { return m_prefix + QLatin1String(base); }

    // A bundle folder with an Info.plist and the images in Resources.
    varno::Bundle* makeBundle(const QString& folder, const QString& identifier,
                              const QList<QPair<QString, QImage>>& images)
    {
        QByteArray info = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<plist version=\"1.0\"><dict>";
        // An empty identifier leaves the key out altogether, which is how a test gets a bundle
        // without one.
        if (!identifier.isEmpty())
            info += "<key>CFBundleIdentifier</key><string>" + identifier.toUtf8() + "</string>";
        info += "</dict></plist>\n";
        writeFixture(folder + QStringLiteral("/Info.plist"), info);
        // Each picture is written as PNG data whatever its extension says, so a ".tiff" made here
        // serves lookups of paths, not decoding.
        for (const auto& [file, picture] : images)
            writeFixture(folder + QStringLiteral("/Resources/") + file, encode(picture, "png"));
        // Opened only after the plist and pictures are on disk. The tests check the pointer before
        // use and never delete it.
        return varno::Bundle::bundleWithPath(path(folder));
    }

    // GoogleTest builds a new fixture object for each test, so both counts start from nothing.
    CountingImages m_images;
    CountingIcons m_icons;
    QString m_prefix;
};

TEST_F(ImageCache, NamedImagesAreLoadedOnceAndShared)
{
    const ImagePtr first = varno::cachedImageNamed(name("icon"));
    ASSERT_TRUE(first);
    EXPECT_EQ(varno::cachedImageNamed(name("icon")), first);
    EXPECT_EQ(varno::imageNamed(name("icon")), first);
    EXPECT_EQ(first->name(), name("icon"));
    // One call to the provider has served all three lookups above, the uncached function's
    // included.
    EXPECT_EQ(m_images.asked.value(name("icon")), 1);

    // Nothing is cached for a name without image.
    EXPECT_FALSE(varno::cachedImageNamed(name("missing")));
    EXPECT_FALSE(varno::cachedImageNamed(name("missing")));
    // A miss is asked for again each time, unlike a file type without icon, which is remembered.
    EXPECT_EQ(m_images.asked.value(name("missing")), 2);
    EXPECT_FALSE(varno::cachedImageNamed(QString()));
    EXPECT_FALSE(varno::imageNamed(QString()));
    // An empty name has to be turned away before it reaches the provider, or it would appear as a
    // key here.
    EXPECT_TRUE(m_images.asked.isEmpty() || !m_images.asked.contains(QString()));
}

TEST_F(ImageCache, SizedNamedImagesAreCopies)
{
    const ImagePtr cached = varno::cachedImageNamed(name("icon"));
    // The size has to go onto a copy: resizing the shared image would change it for everyone who
    // holds it, and the 16 × 16 check below would fail.
    const ImagePtr sized = varno::cachedImageNamed(name("icon"), QSizeF(8, 8));
    ASSERT_TRUE(cached && sized);
    EXPECT_NE(sized, cached);
    EXPECT_EQ(sized->size(), QSizeF(8, 8));
    EXPECT_TRUE(sized->scalesWhenResized());
    EXPECT_EQ(cached->size(), QSizeF(16, 16));
    EXPECT_FALSE(varno::cachedImageNamed(name("missing"), QSizeF(8, 8)));
}

TEST_F(ImageCache, OverlaysByName)
{
    // The badge is 4 wide and starts at 12, so it covers columns 12 to 15 of the 16 × 16 base;
    // (13, 13) lies on it and (3, 3) does not.
    const ImagePtr composed =
        varno::imageNamed(name("blue-base"), name("red-badge"), QPointF(12, 12));
    ASSERT_TRUE(composed);
    const QImage pixels = pixelsOf(*composed);
    EXPECT_EQ(pixels.pixel(13, 13), qRgb(255, 0, 0));
    EXPECT_EQ(pixels.pixel(3, 3), qRgb(0, 0, 255));
    EXPECT_NE(composed, varno::cachedImageNamed(name("blue-base")));
    // Without a base there is nothing to compose, so the result is null; only the overlay may be
    // absent.
    EXPECT_FALSE(varno::imageNamed(name("missing-base"), name("red-badge"), QPointF()));
    // A missing overlay leaves a plain copy.
    const ImagePtr base = varno::cachedImageNamed(name("blue-base"));
    const ImagePtr plain = varno::imageWithOverlayNamed(*base, name("missing-badge"), QPointF());
    ASSERT_TRUE(plain);
    EXPECT_NE(plain, base);
    const ImagePtr badged = varno::imageWithOverlayNamed(*base, name("red-badge"), QPointF(0, 0));
    EXPECT_EQ(pixelsOf(*badged).pixel(1, 1), qRgb(255, 0, 0));
}

TEST_F(ImageCache, BundleImagesByIdentifier)
{
    // The sizes tell the bundles apart: 6 × 6 here, 9 × 9 in the twin with the same identifier.
    varno::Bundle* bundle = makeBundle(QStringLiteral("One.bundle"), name("one"),
                                       {{QStringLiteral("Pic.png"), solid(6, 6, Qt::red)}});
    varno::Bundle* twin = makeBundle(QStringLiteral("Twin.bundle"), name("one"),
                                     {{QStringLiteral("Pic.png"), solid(9, 9, Qt::blue)}});
    varno::Bundle* anonymous = makeBundle(QStringLiteral("Anon.bundle"), QString(),
                                          {{QStringLiteral("Pic.png"), solid(6, 6, Qt::red)}});
    ASSERT_TRUE(bundle && twin && anonymous);

    // This bundle must be asked before the twin. Its 6 × 6 picture is then the one kept for the
    // identifier, and the twin gets it in place of its own 9 × 9 one.
    const ImagePtr pic = varno::cachedImageNamed(QStringLiteral("Pic"), bundle);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->size(), QSizeF(6, 6));
    EXPECT_EQ(varno::cachedImageNamed(QStringLiteral("Pic"), bundle), pic);
    // The same identifier shares the images.
    EXPECT_EQ(varno::cachedImageNamed(QStringLiteral("Pic"), twin), pic);
    EXPECT_FALSE(varno::cachedImageNamed(QStringLiteral("Nothing"), bundle));
    // No identifier: nothing, even though the image is there.
    EXPECT_FALSE(varno::cachedImageNamed(QStringLiteral("Pic"), anonymous));
    EXPECT_FALSE(
        varno::cachedImageNamed(QStringLiteral("Pic"), static_cast<const varno::Bundle*>(nullptr)));

    // Uncached: a new image every time, the bundle's own.
    const ImagePtr fresh = varno::imageNamed(QStringLiteral("Pic"), twin);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->size(), QSizeF(9, 9));
    // The first image is still held in fresh, so a new one cannot have the same address by chance.
    EXPECT_NE(varno::imageNamed(QStringLiteral("Pic"), twin), fresh);
    EXPECT_TRUE(varno::imageNamed(QStringLiteral("Pic"), anonymous));
    EXPECT_FALSE(varno::imageNamed(QStringLiteral("Nothing"), twin));
}

TEST_F(ImageCache, ImageResourcesInBundles)
{
    varno::Bundle* bundle = makeBundle(QStringLiteral("Res.bundle"), name("res"),
                                       {{QStringLiteral("a.png"), solid(2, 2, Qt::red)},
                                        {QStringLiteral("b.tiff"), solid(2, 2, Qt::red)},
                                        {QStringLiteral("en.lproj/c.png"), solid(2, 2, Qt::red)}});
    ASSERT_TRUE(bundle);
    const QString resources = bundle->resourcePath();
    struct Case {
        const char* name;
        QString expected;
    };
    // A bare name finds a file by trying image extensions, and also inside en.lproj. A name with
    // an extension matches only that one, so "a.gif" does not fall back to a.png. A name that
    // climbs with ".." and an empty name get no path.
    const Case cases[] = {
        {"a", resources + QStringLiteral("/a.png")},
        {"a.png", resources + QStringLiteral("/a.png")},
        {"b", resources + QStringLiteral("/b.tiff")},
        {"c", resources + QStringLiteral("/en.lproj/c.png")},
        {"a.gif", QString()},
        {"../Res.bundle/Resources/a", QString()},
        {"", QString()},
    };
    // Qt treats null and empty strings as equal, so an expected QString() accepts either.
    for (const Case& c : cases)
        EXPECT_EQ(varno::pathForImageResource(*bundle, QString::fromLatin1(c.name)), c.expected)
            << c.name;
}

TEST_F(ImageCache, ClassesOutsideBundlesBelongToTheMainBundle)
{
    EXPECT_EQ(varno::bundleForClass(&QObject::staticMetaObject), varno::Bundle::mainBundle());
    EXPECT_EQ(varno::bundleForClass(nullptr), varno::Bundle::mainBundle());
}

TEST_F(ImageCache, FileTypeIconsAskTheProviderOncePerType)
{
    EXPECT_FALSE(varno::cachedImageForFileType(name("nothing")));
    EXPECT_FALSE(varno::cachedImageForFileType(name("nothing")));
    // The failure itself is cached: two lookups, one question to the provider.
    EXPECT_EQ(m_icons.asked.value(name("nothing")), 1);

    const ImagePtr icon = varno::cachedImageForFileType(name("ext"));
    ASSERT_TRUE(icon);
    EXPECT_EQ(varno::cachedImageForFileType(name("ext")), icon);
    EXPECT_EQ(m_icons.asked.value(name("ext")), 1);

    EXPECT_FALSE(varno::cachedImageForFileType(QString()));
    EXPECT_FALSE(varno::cachedImageForFileType(QStringLiteral("")));
    EXPECT_FALSE(m_icons.asked.contains(QString()));

    // Every thread has caches of its own.
    ImagePtr elsewhere;
    // The thread is joined before its result is read. The wait also keeps the two threads from
    // using the provider's unguarded hash at the same time.
    std::thread other([&] { elsewhere = varno::cachedImageForFileType(name("ext")); });
    other.join();
    ASSERT_TRUE(elsewhere);
    EXPECT_NE(elsewhere, icon);
    // One call for each thread that asked, since the second could not see the first one's cache.
    EXPECT_EQ(m_icons.asked.value(name("ext")), 2);
}

TEST_F(ImageCache, DefaultProviders)
{
    // Setting null brings back the built-in providers, so the getters below still return something
    // usable.
    varno::setNamedImageProvider(nullptr);
    varno::setFileTypeIconProvider(nullptr);
    varno::NamedImageProvider* images = varno::namedImageProvider();
    EXPECT_NE(images, &m_images);
    EXPECT_FALSE(images->imageNamed(name("no-such-image")));
    EXPECT_FALSE(images->imageNamed(QStringLiteral("../../etc/passwd")));

    // The MIME database knows "pdf"; the installed themes have an icon for
    // it or its generic kind, in several sizes.
    varno::FileTypeIconProvider* icons = varno::fileTypeIconProvider();
    const ImagePtr pdf = icons->iconForFileType(QStringLiteral("pdf"));
    ASSERT_TRUE(pdf);
    EXPECT_EQ(pdf->size(), QSizeF(32, 32));
    EXPECT_GE(pdf->representations().size(), 2);
    EXPECT_TRUE(varno::isBitmapImage(*pdf));
    snapshot(pixelsOf(*pdf), QStringLiteral("pdf-icon"));
    // A four-character type in single quotes, padded with a space, is understood as well as a
    // plain extension.
    EXPECT_TRUE(icons->iconForFileType(QStringLiteral("'PDF '")));
    EXPECT_FALSE(icons->iconForFileType(QStringLiteral("zzqqxx")));
    EXPECT_FALSE(icons->iconForFileType(QStringLiteral("a/b")));
}

} // namespace
