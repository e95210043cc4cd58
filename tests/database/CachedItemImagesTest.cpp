// The icon and thumbnail cache of a database: its two lists, exact sizes,
// the large-request bypass, eviction on the clock, dropping a record's
// entries when its thumbnail changes, and a new cache for each set-up.

#include "tests/database/DatabaseTestSupport.h"

#include "Zaro/record/CachedItemImages.h"
#include "frameworks/kernel/Net.h"
#include "tests/support/TestImages.h"

#include <QtGui/QImage>

using namespace dbtest;

namespace {

// Equal arguments must give equal bytes: the test on shared thumbnails depends on two calls ending
// in one node.
QByteArray pngBytes(int width, int height, QColor color = Qt::darkRed)
{
    return zarotest::pngBytes(width, height, color);
}

} // namespace

// Requests go through a record's cachedImageWithSize, and the tests then read count and samples of
// the two lists, icons and thumbs, to see what was kept. Time passes when a test advances the
// clock, which also lets the eviction timer run. The database is opened anew for each test, so the
// lists start empty.
class CachedItemImagesTest : public DatabaseTest {
protected:
    void SetUp() override
    {
        DatabaseTest::SetUp();
        kbase = openDatabase();
        ASSERT_TRUE(kbase);
        // Asking for the cache creates it if the database has none yet, so it exists before the
        // first picture is requested.
        cache = kbase->cachedItemImages();
        ASSERT_TRUE(cache);
    }
    kernel::Node* thumbnailNode(int width, int height, QColor color = Qt::darkRed)
    {
        return kbase->netAtIndex(8)->createNeuronWithData(pngBytes(width, height, color));
    }
    KRecord* thumbnailed(unsigned type, kernel::Node* node, bool isIcon = false)
    {
        KRecord* record = makeRecord(*kbase, type);
        // EXPECT and not ASSERT, because a fatal assertion can be used just in functions returning
        // void.
        EXPECT_TRUE(addChild(kbase->rootGroup(), record));
        EXPECT_TRUE(record->setThumbnailField(node, isIcon));
        return record;
    }

    KBase2* kbase = nullptr;
    // Obtained from kbase and not deleted here; a database gives up its cache when it is
    // invalidated.
    CachedItemImages* cache = nullptr;
};

TEST_F(CachedItemImagesTest, ListsBudgetsAndLifetimes)
{
    // The budget is counted at four per pixel: 0x400000 is room for 1,048,576 pixels of
    // thumbnails, and 0x100000 for 262,144 pixels of icons.
    EXPECT_EQ(cache->thumbs().maxSamples, 0x400000u);
    EXPECT_EQ(cache->thumbs().lifetime, 60.0);
    EXPECT_EQ(cache->icons().maxSamples, 0x100000u);
    EXPECT_EQ(cache->icons().lifetime, 120.0);
    EXPECT_EQ(cache->thumbs().count, 0);
    EXPECT_EQ(cache->icons().count, 0);
}

TEST_F(CachedItemImagesTest, OneEntryPerListAndExactSizes)
{
    KRecord* record = thumbnailed(PictureType, thumbnailNode(100, 50));
    varno::ImagePtr icon =
        record->cachedImageWithSize(QSizeF(16, 16), QSizeF(16, 16), nullptr, true);
    varno::ImagePtr thumb =
        record->cachedImageWithSize(QSizeF(32, 32), QSizeF(32, 32), nullptr, true);
    ASSERT_TRUE(icon);
    ASSERT_TRUE(thumb);
    // The picture is fitted into the requested box with its proportions kept: 100 x 50 becomes 16
    // x 8 in a box of 16, and 32 x 16 in a box of 32.
    EXPECT_EQ(icon->size(), QSizeF(16, 8));
    EXPECT_EQ(thumb->size(), QSizeF(32, 16));
    // The requested size picks the list: 16 x 16 went to the icons and 32 x 32 to the thumbnails,
    // so one record can have an entry in both.
    EXPECT_EQ(cache->icons().count, 1);
    EXPECT_EQ(cache->thumbs().count, 1);
    EXPECT_EQ(cache->icons().samples, 4u * 16 * 8);
    EXPECT_EQ(cache->thumbs().samples, 4u * 32 * 16);
    // The same size again is the same picture; the icon size takes no part.
    EXPECT_EQ(record->cachedImageWithSize(QSizeF(32, 32), QSizeF(8, 8), nullptr, false), thumb);
    EXPECT_EQ(cache->thumbs().count, 1);

    // Another size replaces the record's entry in its list.
    record->cachedImageWithSize(QSizeF(48, 48), QSizeF(48, 48), nullptr, true);
    varno::ImagePtr larger =
        record->cachedImageWithSize(QSizeF(64, 64), QSizeF(64, 64), nullptr, true);
    ASSERT_TRUE(larger);
    EXPECT_EQ(larger->size(), QSizeF(64, 32));
    EXPECT_EQ(cache->thumbs().count, 1);
    // 4 x 64 x 32 = 8192. The shares of the replaced 32 and 48 entries must be taken off, or the
    // sum would drift upwards and cause early eviction.
    EXPECT_EQ(cache->thumbs().samples, 4u * 64 * 32);
    EXPECT_EQ(cache->icons().count, 1);

    // Large requests pass the cache by (the record's entry of another size
    // goes all the same).
    varno::ImagePtr wide =
        record->cachedImageWithSize(QSizeF(256, 16), QSizeF(256, 16), nullptr, true);
    ASSERT_TRUE(wide);
    EXPECT_EQ(cache->thumbs().count, 0);
    EXPECT_EQ(cache->thumbs().samples, 0u);
    EXPECT_EQ(cache->icons().count, 1);
    // One long side is enough to pass the cache by. Both pictures live until the comparison ends,
    // so different pointers prove that two were made. A request of 256 is already too large, while
    // the eviction test shows 255 being cached.
    EXPECT_NE(record->cachedImageWithSize(QSizeF(16, 300), QSizeF(16, 300), nullptr, true),
              record->cachedImageWithSize(QSizeF(16, 300), QSizeF(16, 300), nullptr, true));
}

TEST_F(CachedItemImagesTest, RecordsWithoutThumbnailAreChosenAfresh)
{
    KRecord* text = makeRecord(*kbase, PlainTextType);
    ASSERT_TRUE(addChild(kbase->rootGroup(), text));
    bool isIcon = false;
    varno::ImagePtr first =
        text->cachedImageWithSize(QSizeF(32, 32), QSizeF(32, 32), &isIcon, true);
    ASSERT_TRUE(first) << "no text icon in the installed icon theme";
    EXPECT_TRUE(isIcon);
    // An icon chosen for want of a thumbnail enters neither list.
    EXPECT_EQ(cache->thumbs().count, 0);
    EXPECT_EQ(cache->icons().count, 0);
    EXPECT_FALSE(
        CachedItemImages().imageForRecord(nullptr, QSizeF(16, 16), QSizeF(16, 16), &isIcon, true));
    // The flag was true from the request before, so false here shows that it is written even when
    // there is no record and no picture.
    EXPECT_FALSE(isIcon);
}

TEST_F(CachedItemImagesTest, RecordsSharingAThumbnailKeepTheirOwnEntries)
{
    // Byte-identical thumbnails are one node of the thumbnail net.
    kernel::Node* shared = thumbnailNode(40, 40);
    ASSERT_EQ(thumbnailNode(40, 40), shared);
    // Both records are set up with the same node and the same icon setting, yet the text must
    // report an icon and the picture must not. An entry found by its node alone would hand one
    // record the other's answer.
    KRecord* text = thumbnailed(PlainTextType, shared);
    KRecord* picture = thumbnailed(PictureType, shared);
    bool isIcon = false;
    ASSERT_TRUE(text->cachedImageWithSize(QSizeF(32, 32), QSizeF(32, 32), &isIcon, true));
    EXPECT_TRUE(isIcon);
    ASSERT_TRUE(picture->cachedImageWithSize(QSizeF(32, 32), QSizeF(32, 32), &isIcon, true));
    EXPECT_FALSE(isIcon);
    EXPECT_EQ(cache->thumbs().count, 2);

    // At a zero size each picture record shows its own file.
    auto withFile = [this, shared](const QString& name, int side) {
        KRecord* record = thumbnailed(PictureType, shared);
        const QString file = zarotest::writeFile(path(name), pngBytes(side, side, Qt::blue));
        EXPECT_TRUE(record->setPath(record->storedFormOfPath(file)));
        return record;
    };
    KRecord* small = withFile(QStringLiteral("small.png"), 10);
    KRecord* big = withFile(QStringLiteral("big.png"), 20);
    // The small file is asked for first, so an entry shared through the common node would give the
    // big record a 10 x 10 picture.
    ASSERT_TRUE(small->cachedImageWithSize(QSizeF(0, 0), QSizeF(0, 0), nullptr, true));
    varno::ImagePtr own = big->cachedImageWithSize(QSizeF(0, 0), QSizeF(0, 0), nullptr, true);
    ASSERT_TRUE(own);
    // 20 x 20 is the size of the record's file; the shared thumbnail is 40 x 40.
    EXPECT_EQ(own->size(), QSizeF(20, 20));
    EXPECT_EQ(small->cachedImageWithSize(QSizeF(0, 0), QSizeF(0, 0), nullptr, true)->size(),
              QSizeF(10, 10));
}

TEST_F(CachedItemImagesTest, EvictionTakesOldEntriesOverBudgetFromTheHead)
{
    // 255 x 255 pictures count 260,100 bytes each; 20 of them are over the
    // 4 MiB budget, 16 are under it.
    kernel::Node* node = thumbnailNode(255, 255);
    QList<KRecord*> records;
    for (int i = 0; i < 20; ++i)
        records << thumbnailed(PictureType, node);
    // 20 entries come to 5,202,000 against a budget of 4,194,304. 17 are still over it with
    // 4,421,700, and 16 fit with 4,161,600.
    const quint64 each = 4u * 255 * 255;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(records[i]->cachedImageWithSize(QSizeF(255, 255), QSizeF(), nullptr, true));
    // Two entries date from time 0 and the other eighteen from time 40, so the two groups reach
    // the lifetime of 60 at different moments.
    clock.advance(40.0);
    for (int i = 2; i < 20; ++i)
        ASSERT_TRUE(records[i]->cachedImageWithSize(QSizeF(255, 255), QSizeF(), nullptr, true));
    EXPECT_EQ(cache->thumbs().samples, 20 * each);

    // Over budget but young: the timer drops nothing.
    clock.advance(15.0);
    EXPECT_EQ(cache->thumbs().count, 20);
    // The two oldest pass their lifetime; the next head is younger, so the
    // list stays over budget for now.
    clock.advance(10.0);
    // At time 65 the first two are 65 old and go. The next head is 25 old and stops the sweep,
    // with 18 x 260,100 = 4,681,800 still held.
    EXPECT_EQ(cache->thumbs().count, 18);
    EXPECT_GT(cache->thumbs().samples, cache->thumbs().maxSamples);
    // A hit keeps an entry young: the third record moves to the tail.
    ASSERT_TRUE(records[2]->cachedImageWithSize(QSizeF(255, 255), QSizeF(), nullptr, true));
    clock.advance(40.0);
    // At time 105 the entries from time 40 are 65 old. Two more leave from the head, and the sweep
    // ends at 16 because the sum is then within budget, although others are past their lifetime.
    EXPECT_EQ(cache->thumbs().count, 16);
    EXPECT_LE(cache->thumbs().samples, cache->thumbs().maxSamples);
    const auto before = cache->thumbs().count;
    // The third record was moved to the tail, so it is still held: both requests return the same
    // picture, and the count would have grown had it been evicted.
    EXPECT_EQ(records[2]->cachedImageWithSize(QSizeF(255, 255), QSizeF(), nullptr, true),
              records[2]->cachedImageWithSize(QSizeF(255, 255), QSizeF(), nullptr, true));
    EXPECT_EQ(cache->thumbs().count, before);

    // Under budget nothing goes, however old.
    clock.advance(600.0);
    EXPECT_EQ(cache->thumbs().count, 16);
}

TEST_F(CachedItemImagesTest, ANewThumbnailDropsTheRecordsEntries)
{
    KRecord* record = thumbnailed(PictureType, thumbnailNode(100, 50));
    KRecord* other = thumbnailed(PictureType, thumbnailNode(60, 60, Qt::green));
    record->cachedImageWithSize(QSizeF(16, 16), QSizeF(16, 16), nullptr, true);
    record->cachedImageWithSize(QSizeF(64, 64), QSizeF(64, 64), nullptr, true);
    other->cachedImageWithSize(QSizeF(64, 64), QSizeF(64, 64), nullptr, true);
    // One thumbnail entry for each of the two records; the 16 x 16 request went to the icons.
    ASSERT_EQ(cache->thumbs().count, 2);

    // Another field changes nothing.
    ASSERT_TRUE(record->setIndexedString(QStringLiteral("Harbour"), 1));
    EXPECT_EQ(cache->icons().count, 1);
    EXPECT_EQ(cache->thumbs().count, 2);

    ASSERT_TRUE(record->setThumbnailField(thumbnailNode(30, 60, Qt::yellow), false));
    // The record's entries leave both lists, and the one remaining thumbnail belongs to the other
    // record.
    EXPECT_EQ(cache->icons().count, 0);
    EXPECT_EQ(cache->thumbs().count, 1);
    varno::ImagePtr fresh =
        record->cachedImageWithSize(QSizeF(64, 64), QSizeF(64, 64), nullptr, true);
    ASSERT_TRUE(fresh);
    // A small picture is not enlarged: filling the box of 64 would have given 32 x 64.
    EXPECT_EQ(fresh->size(), QSizeF(30, 60));

    // Releases the entries of this record alone, where the database's call below empties the
    // lists.
    record->releaseCachedImage();
    EXPECT_EQ(cache->thumbs().count, 1);
    kbase->releaseAllCachedImages();
    EXPECT_EQ(cache->thumbs().count, 0);
    EXPECT_EQ(cache->thumbs().samples, 0u);
}

TEST_F(CachedItemImagesTest, EachSetUpHasACacheOfItsOwn)
{
    KRecord* record = thumbnailed(PictureType, thumbnailNode(20, 20));
    record->cachedImageWithSize(QSizeF(16, 16), QSizeF(16, 16), nullptr, true);
    ASSERT_EQ(cache->icons().count, 1);

    // The program's default empties it (after an optimisation).
    KBaseServices defaults;
    defaults.releaseCachedItemImages(*kbase);
    EXPECT_EQ(cache->icons().count, 0);

    KBase2 closed;
    // A database that was not set up has no cache to give, even when asked to make one.
    EXPECT_FALSE(closed.cachedItemImages());
    const QString package = path(QStringLiteral("Other.zrBase2"));
    QDir().mkpath(package);
    ASSERT_TRUE(
        closed.setUpWithBrain(openBrain(package), package, package + "/Files.noindex", false));
    // Dropping a record's entries makes no cache.
    KRecord* fresh = makeRecord(closed, PictureType);
    ASSERT_TRUE(fresh->setThumbnailField(closed.netAtIndex(8)->createNeuronWithData(pngBytes(4, 4)),
                                         false));
    // Setting and then clearing the field are both thumbnail changes, so the path that drops
    // entries runs with no cache present.
    ASSERT_TRUE(fresh->setThumbnailField(nullptr, false));
    // Passing false looks for a cache without creating one; the plain call after it does create it
    // and then keeps returning the same one.
    EXPECT_FALSE(closed.cachedItemImages(false));
    CachedItemImages* first = closed.cachedItemImages();
    ASSERT_TRUE(first);
    EXPECT_EQ(closed.cachedItemImages(), first);
    closed.invalidate();
    // After invalidation the database is no longer set up, so the plain call makes no new cache.
    // The pointer held in first must not be used from here on.
    EXPECT_FALSE(closed.cachedItemImages());
}
