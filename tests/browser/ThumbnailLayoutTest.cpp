// The icon view's measures: fonts, cell sizes, the grid for a frame, title
// and icon placement, the detailed mode's lines and the icon settings.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/ThumbnailLayout.h"
#include "Zaro/record/SmartGroup.h"

using namespace itemtest;
namespace TL = ThumbnailLayout;

namespace {

// Points grow far more slowly than the side: from 32 to 256 the side grows eightfold and the font
// from 9 to 14. A side of 16 gets the same 9 points as 32.
TEST(IconViewLayout, FontGrowsWithTheIconSize)
{
    const std::pair<double, int> cases[] = {{32, 9}, {64, 10}, {128, 11}, {256, 14}, {512, 19}, {16, 9}};
    for (auto [side, points] : cases)
        EXPECT_EQ(TL::iconFontPointSize({side, side}), points) << side;
    EXPECT_EQ(TL::fontForSize({256, 256}, false, false).pointSize(), 14);
    // With the second argument true in both calls, the third one decides whether the font is bold.
    EXPECT_TRUE(TL::fontForSize({256, 256}, true, true).bold());
    EXPECT_FALSE(TL::fontForSize({256, 256}, true, false).bold());
}

TEST(IconViewLayout, CellsAndGridForAFrame)
{
    struct Case {
        const char* name;
        double side;
        bool showInfo;
        int children;
        double frameWidth, scrollHeight;
        int rows, columns;
        QSizeF cell, frame;
    };
    // In icon mode the cell height in these cases is side + text height + 24, for example 128 + 14
    // + 24 = 166. The detailed mode leaves the text out: 64 + 16 = 80.
    const double t = 14; // text height
    // Traced for the third case: 128 + 16 = 144 points fit three times into 500, and 500 / 3 cut
    // to whole points gives cells 166 wide. Seven children then need three rows, 3 * 166 = 498
    // high. When the rows are lower than the scroll view, as 2 * 70 = 140 in the first case, the
    // frame takes the scroll height less 2, here 298.
    const Case cases[] = {
        {"small icons get 80-point cells", 32, false, 10, 400, 300, 2, 5, {80, 70}, {400, 298}},
        {"at 64 points icon width + 16", 64, false, 10, 400, 300, 2, 5, {80, 102}, {400, 298}},
        {"free space spread over the columns", 128, false, 7, 500, 300, 3, 3, {166, 166}, {500, 498}},
        {"narrower than a cell: one column", 128, false, 3, 100, 200, 3, 1, {100, 166}, {100, 498}},
        {"no children: no rows, scroll view height - 2", 128, false, 0, 500, 300, 0, 3, {166, 166}, {500, 298}},
        {"detailed: one full-width column", 64, true, 4, 700, 100, 4, 1, {700, 80}, {700, 320}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TL::Grid grid =
            TL::layoutForFrame({c.side, c.side}, c.showInfo, t, c.children, c.frameWidth, c.scrollHeight);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.cellSize, c.cell);
        EXPECT_EQ(grid.frameSize, c.frame);
    }
}

TEST(IconViewLayout, TitleSitsAboveTheBottomWithABackgroundOfAtLeast20Points)
{
    // The size of an unstretched cell for a 128-point icon: 128 + 16 wide and 128 + 14 + 24 high.
    const QRectF cell(0, 0, 144, 166);
    struct Case {
        const char* name;
        QSizeF title;
        double flags, attributes;
        QRectF text, background;
    };
    // Short title: 40 + 16 = 56 wide, centred at (144 - 56) / 2 = 44, with its top at 166 - 14 - 4
    // = 148; the background adds 2 points on each side. Empty title: the text keeps 16 points, but
    // the background is made from 20, so 20 + 4 = 24. Badges: 56 + 10 + 6 = 72 is centred as one
    // block, which puts the text at 36 and makes the background 76 wide.
    const Case cases[] = {
        {"a short title", {40, 14}, 0, 0, QRectF(44, 148, 56, 14), QRectF(42, 146, 60, 18)},
        {"an empty title still gets 20 points", {0, 14}, 0, 0, QRectF(64, 148, 16, 14), QRectF(60, 146, 24, 18)},
        {"a long title is cut to the cell", {300, 14}, 0, 0, QRectF(4, 148, 136, 14), QRectF(2, 146, 140, 18)},
        {"badges take their room", {40, 14}, 10, 6, QRectF(36, 148, 56, 14), QRectF(34, 146, 76, 18)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TL::TitleGeometry g = TL::titleGeometry(cell, c.title, c.flags, c.attributes);
        EXPECT_EQ(g.textFrame, c.text);
        EXPECT_EQ(g.background, c.background);
        // The edit field ignores the title's width and the badges: it runs from 5 points inside
        // the left edge to 5 inside the right, 144 - 10 = 134, and takes just its top from the
        // text.
        EXPECT_EQ(g.editFrame, QRectF(5, c.text.top(), 134, 14));
    }
    // Icons are centred; smaller icons move down to the middle of the square.
    EXPECT_EQ(TL::iconRect(cell, {128, 128}, {128, 96}, false), QRectF(8, 28, 128, 96));
    // In the detailed mode the icon is centred in a square near the left edge of the cell. The
    // square starts at 12, so a 32-point wide icon in 64 points lands at 12 + 16 = 28; downwards
    // it is 100 + (80 - 64) / 2 = 108.
    EXPECT_EQ(TL::iconRect(QRectF(0, 100, 400, 80), {64, 64}, {32, 64}, true),
              QRectF(28, 108, 32, 64));
}

class IconViewLines : public ItemTest {
protected:
    // Reduces the info lines to their labels, with "-" for a gap, so that an expected list also
    // fixes where one block of lines ends and the next begins.
    QStringList labels(KRecord* record)
    {
        ManagerItem item(record, nullptr);
        QStringList out;
        for (const TL::InfoLine& line : TL::infoLines(item))
            out << (line.isGap() ? QStringLiteral("-") : line.label);
        return out;
    }
    void TearDown() override
    {
        // The user defaults are shared by the whole process. A size or mode left behind by one
        // test would show up as the default in the next, so the keys written here are removed.
        platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
        for (const QString& key : {TL::kDetailedIconViewKey, TL::kThumbSizeKey, TL::kThumbInfoSizeKey})
            defaults.removeObjectForKey(key);
        ItemTest::TearDown();
    }
};

TEST_F(IconViewLines, EachRecordShowsTheLinesItHas)
{
    KRecord* empty = doc("Empty", root, PlainTextType);
    KRecord* words = doc("Words", root, PlainTextType);
    words->setNumberOfWords(42);
    ASSERT_TRUE(words->setComment("a note"));
    KRecord* sound = doc("Song", root, QuickTimeType);
    sound->setDuration(61);
    KRecord* picture = doc("Photo", root, PictureType);
    picture->setSize({640, 480});
    KRecord* link = doc("Site", root, BookmarkType);
    ASSERT_TRUE(link->setStringURL("https://example.org"));

    // These two blocks are common to the records below. What a record has of its own is slotted
    // in: a word count, duration or dimension right after the size, a comment or URL in a block of
    // its own behind the dates.
    const QStringList head{"Name:", "Kind:", "Label:", "-", "Size:"};
    const QStringList dates{"-", "Added:", "Created:", "Modified:"};
    struct Case {
        KRecord* record;
        QStringList expected;
    };
    const Case cases[] = {
        {empty, head + dates},
        {words, head + QStringList{"Words:"} + dates + QStringList{"-", "Comment:"}},
        {sound, head + QStringList{"Duration:"} + dates},
        {picture, head + QStringList{"Dimension:"} + dates},
        {link, head + dates + QStringList{"-", "URL:"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(labels(c.record), c.expected) << c.record->title().toStdString();
    ManagerItem item(words, nullptr);
    const QList<TL::InfoLine> lines = TL::infoLines(item);
    EXPECT_EQ(lines[0].value, item.displayTitle());
    EXPECT_EQ(lines[5].value, "42");
}

TEST_F(IconViewLines, SettingsComeFromTheDatabaseElseTheDefaults)
{
    TL::Settings fresh = TL::defaultSettings();
    EXPECT_FALSE(fresh.showInfo);
    EXPECT_EQ(fresh.thumbSize, QSizeF(128, 128));
    TL::storeDefaultSettings({true, {64, 64}});
    // With neither a smart group nor a database to ask, the settings come from the stored
    // defaults.
    TL::Settings stored = TL::settingsFrom(nullptr, nullptr);
    EXPECT_TRUE(stored.showInfo);
    EXPECT_EQ(stored.thumbSize, QSizeF(64, 64));
    // Turns off the mode alone. The 64 points were stored for the detailed mode, so the icon mode
    // still answers with 128.
    platform::UserDefaults::standardUserDefaults().setBool(false, TL::kDetailedIconViewKey);
    EXPECT_EQ(TL::defaultSettings().thumbSize, QSizeF(128, 128)); // the icon mode's own size

    db->setDetailedIconView(false);
    // The second argument names the mode the size belongs to; it has to match the mode set above
    // for the size to be read back below.
    db->setThumbSize(256, false);
    TL::Settings ofBase = TL::settingsFrom(nullptr, db);
    EXPECT_FALSE(ofBase.showInfo);
    EXPECT_EQ(ofBase.thumbSize, QSizeF(256, 256));
}

TEST_F(IconViewLines, TheShownItemKeepsItsSettingsInItsSmartGroupOrDatabase)
{
    KRecord* smartRecord = nullptr;
    // The results object stands for what the group finds, while the conditions hang on its record.
    // The settings are expected in the conditions.
    auto results = smart(QStringLiteral("Recent"), &smartRecord);
    auto conditions = std::make_shared<SmartGroup>();
    ASSERT_TRUE(smartRecord->setSmartGroup(conditions));
    SmartGroupItem smartItem(results);
    ManagerItem groupItem(group(QStringLiteral("Plain")), nullptr);

    // Each owner holds its own settings; storing reaches only that owner.
    struct Case {
        const char* name;
        const ManagerItem* root;
        bool smartGroup;
        bool kbase;
    };
    const Case cases[] = {
        {"a smart group's results", &smartItem, true, false},
        {"a group", &groupItem, false, true},
        {"nothing shown", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TL::SettingsOwner owner = TL::settingsOwnerForItem(c.root);
        // Comparing against a flag checks both directions: the right owner is set where it is
        // expected, and is absent where it is not.
        EXPECT_EQ(owner.smartGroup == conditions.get(), c.smartGroup);
        EXPECT_EQ(owner.kbase == db, c.kbase);
        EXPECT_FALSE(owner.smartGroup && owner.kbase);
    }
    // The stores go from the innermost owner outwards, smart group, then database, then defaults.
    // After the first two, the checks show that the defaults further out still hold their old
    // values.
    TL::settingsOwnerForItem(&smartItem).store({true, {64, 64}});
    EXPECT_TRUE(conditions->detailedIconView());
    EXPECT_EQ(conditions->thumbSizeForInfo(true), QSize(64, 64));
    EXPECT_FALSE(db->detailedIconView());
    EXPECT_FALSE(TL::defaultSettings().showInfo);
    // Asks for the owner anew, so the values must have been kept in the conditions and not in the
    // owner object that stored them.
    const TL::Settings read = TL::settingsOwnerForItem(&smartItem).read();
    EXPECT_TRUE(read.showInfo);
    EXPECT_EQ(read.thumbSize, QSizeF(64, 64));

    TL::settingsOwnerForItem(&groupItem).store({false, {256, 256}});
    EXPECT_EQ(db->thumbSizeForInfo(false), QSize(256, 256));
    EXPECT_EQ(TL::defaultSettings().thumbSize, QSizeF(128, 128));
    TL::settingsOwnerForItem(nullptr).store({false, {32, 32}});
    EXPECT_EQ(TL::defaultSettings().thumbSize, QSizeF(32, 32));

    // A smart group without conditions of its own falls back to the database.
    KRecord* bare = nullptr;
    SmartGroupItem bareItem(smart(QStringLiteral("Bare"), &bare));
    EXPECT_EQ(TL::settingsOwnerForItem(&bareItem).kbase, db);
}

TEST_F(IconViewLines, MetadataComesAfterPathAndURLBeforeTheComment)
{
    KRecord* record = doc(QStringLiteral("Described"), root, PlainTextType);
    ASSERT_TRUE(record->setStringURL("https://example.org/a"));
    ASSERT_TRUE(record->setComment("kept"));
    ManagerItem plain(record, nullptr);
    // Without metadata no line may carry the mark; this makes the mark a fair way to find the line
    // below.
    for (const TL::InfoLine& line : TL::infoLines(plain)) EXPECT_FALSE(line.metaData);
    ASSERT_TRUE(record->setMetaData({{QStringLiteral("kMDItemAuthors"), QStringLiteral("Ann")}}));
    ManagerItem item(record, nullptr);
    const QList<TL::InfoLine> lines = TL::infoLines(item);
    int url = -1, meta = -1, comment = -1;
    // A later match replaces an earlier one, so with several metadata lines the index is that of
    // the last, which still has to stand before the comment.
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i].label == "URL:") url = i;
        if (lines[i].metaData) meta = i;
        if (lines[i].label == "Comment:") comment = i;
    }
    EXPECT_GT(meta, url);
    EXPECT_LT(meta, comment);
    EXPECT_FALSE(lines[meta].isGap());
}

} // namespace
