/*
 * Checks how a ColumnSet maps numeric tags to columns, places and sizes them, and saves them. A
 * tag gives an identifier, and showColumn puts that column into the set at its fixed place: tags 0
 * to 13 name catalogue columns, and tags from 63 on name the metadata keys of KRecord. makeSet
 * builds the starting sets, with the fixed columns first and the catalogue ones after. The tests
 * that store columns use ColumnSetDefaults, whose settings live in a temporary folder; a set must
 * be given those defaults, and for a toggle an autosave name, before the call under test.
 */
#include "Zaro/browser/ColumnSets.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QLocale>
#include <QtCore/QTemporaryDir>
#include <QtGui/QFontMetricsF>
#include <cmath>

#include <gtest/gtest.h>

namespace {

ColumnSet::Column fixedColumn(const char* identifier)
{
    ColumnSet::Column column;
    column.identifier = QString::fromLatin1(identifier);
    column.width = 200;
    column.resizable = true;
    column.minWidth = 1;
    return column;
}

// Adds the fixed columns first, then shows each named column without editing or relative dates.
// Only names of tags 0 to 13 are found; others are left out without an error. The order of the
// names does not decide the order of the columns, as showColumn places each one.
ColumnSet makeSet(ColumnSet::Kind kind, const QStringList& catalogueShown)
{
    ColumnSet set(kind);
    if (kind == ColumnSet::Kind::List) {
        set.addColumn(fixedColumn("title"));
    } else {
        set.addColumn(fixedColumn("titleLocation"));
        set.addColumn(fixedColumn("signal"));
    }
    for (const QString& identifier : catalogueShown)
        for (int tag = 0; tag < 14; ++tag)
            if (ColumnSet::identifierForTag(tag) == identifier)
                set.showColumn(true, false, false, tag);
    return set;
}

QString metadataKey(unsigned i)
{
    return KRecord::keyAtIndex(i);
}

TEST(ColumnCatalogue, TagsNameTheirColumns)
{
    // The cases lie on both sides of each edge: 13 names location and 14 nothing, 62 names nothing
    // and 63 is the first metadata key. With n keys the last tag is 63 + n - 1, and 63 + n is
    // empty again, as is -1.
    const struct {
        int tag;
        QString identifier;
    } cases[] = {
        {0, "creation"},
        {1, "modification"},
        {2, "kind"},
        {6, "url"},
        {8, "comment"},
        {12, "flags"},
        {13, "location"},
        {14, ""},
        {40, ""},
        {62, ""},
        {-1, ""},
        {63, metadataKey(0)},
        {int(63 + KRecord::numberOfKeys() - 1), metadataKey(KRecord::numberOfKeys() - 1)},
        {int(63 + KRecord::numberOfKeys()), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(ColumnSet::identifierForTag(c.tag), c.identifier);
    }
    // An empty first key would let the case for tag 63 pass without showing anything, so it is
    // ruled out here.
    EXPECT_FALSE(metadataKey(0).isEmpty());
}

TEST(ColumnCatalogue, ColumnsGoByTheirTitlesNotTheirKeys)
{
    // The title of a metadata key drops the kMDItem prefix and is split before capitals, while a
    // run of capitals stays whole: kMDItemAuthorEmailAddresses gives Author Email Addresses,
    // kMDItemURL gives URL. An unknown identifier comes back unchanged, and an empty one stays
    // empty.
    const struct {
        QString identifier;
        QString title;
    } cases[] = {
        {"kMDItemAuthors", "Authors"},
        {"kMDItemAuthorEmailAddresses", "Author Email Addresses"},
        {"kMDItemURL", "URL"},
        {"kMDItemAlbum", "Album"},
        {"creation", "Created"},
        {"width_height", "Dimensions"},
        {"flags", "Flags"},
        {"state", "State"},
        {"no such column", "no such column"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(ColumnSet::titleForIdentifier(c.identifier), c.title);
    }
    // Every metadata key of the catalogue has a title of words.
    for (unsigned i = 0; i < KRecord::numberOfKeys(); ++i) {
        const QString title = ColumnSet::titleForTag(int(63 + i));
        EXPECT_FALSE(title.startsWith("kMD")) << qPrintable(title);
        EXPECT_FALSE(title.isEmpty());
    }
    // A list's header shows the same title.
    ColumnSet set = makeSet(ColumnSet::Kind::List, {});
    set.showColumn(true, false, false, 63);
    ASSERT_TRUE(set.column(metadataKey(0)));
    EXPECT_EQ(set.column(metadataKey(0))->title, ColumnSet::titleForTag(63));
}

TEST(ColumnCatalogue, RowHeightsFollowTheFontSize)
{
    // The cases give 16 up to 11 points, then the size plus 5 without its fraction (13.5 gives 18,
    // 23 gives 28), and 32 from 24 points on, a step past the 29 that adding 5 would give.
    const struct {
        double size;
        int height;
    } cases[] = {
        {8, 16}, {11, 16}, {12, 17}, {13.5, 18}, {23, 28}, {24, 32}, {36, 32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(ColumnSet::rowHeightForPointSize(c.size), c.height);
    }
}

TEST(ColumnCatalogue, SortModesNameColumns)
{
    // Sort modes are numbered apart from tags: mode 0 is title while tag 0 is creation, and
    // metadata keys start at mode 64 but at tag 63. The table matters too, as mode 6 names signal
    // in Standard and nothing in Results.
    const struct {
        int mode;
        SortModeTable table;
        QString identifier;
    } cases[] = {
        {0, SortModeTable::Standard, "title"},     {6, SortModeTable::Standard, "signal"},
        {6, SortModeTable::Results, ""},           {7, SortModeTable::Standard, ""},
        {16, SortModeTable::Standard, "duration"}, {17, SortModeTable::Standard, ""},
        {63, SortModeTable::Standard, ""},         {64, SortModeTable::Standard, metadataKey(0)},
        {-3, SortModeTable::Standard, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(columnIdentifierForSorting(c.mode, c.table), c.identifier);
    }
}

TEST(ColumnPlacement, NewColumnsFollowTheFixedOrder)
{
    // Each case shows one more tag in a set that already has columns. Tag 1, modification, goes
    // before kind although kind was there first, and tag 20 names no column and changes nothing.
    // The fixed columns keep the front, even when flags is added.
    const struct {
        const char* name;
        ColumnSet::Kind kind;
        QStringList shown;
        int tag;
        QStringList expected;
    } cases[] = {
        {"comment after url",
         ColumnSet::Kind::List,
         {"flags", "kind", "url"},
         8,
         {"title", "flags", "kind", "url", "comment"}},
        {"flags in front in a list",
         ColumnSet::Kind::List,
         {"kind", "size"},
         12,
         {"title", "flags", "kind", "size"}},
        {"date between",
         ColumnSet::Kind::List,
         {"kind", "url"},
         1,
         {"title", "modification", "kind", "url"}},
        {"tables keep two fixed columns",
         ColumnSet::Kind::Table,
         {"kind"},
         0,
         {"titleLocation", "signal", "creation", "kind"}},
        {"table end",
         ColumnSet::Kind::Table,
         {"flags", "kind"},
         7,
         {"titleLocation", "signal", "flags", "kind", "path"}},
        {"metadata last",
         ColumnSet::Kind::List,
         {"kind", "url"},
         63,
         {"title", "kind", "url", metadataKey(0)}},
        {"no column", ColumnSet::Kind::List, {"kind"}, 20, {"title", "kind"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSet set = makeSet(c.kind, c.shown);
        set.showColumn(true, false, false, c.tag);
        EXPECT_EQ(set.identifiers(), c.expected);
    }
}

TEST(ColumnPlacement, CatalogueColumnsGoBeforeMetadataAndHidingRemoves)
{
    ColumnSet set = makeSet(ColumnSet::Kind::List, {"kind"});
    set.showColumn(true, false, false, 64);
    set.showColumn(true, false, false, 8);
    EXPECT_EQ(set.identifiers(), (QStringList{"title", "kind", "comment", metadataKey(1)}));
    set.showColumn(true, false, false, 8); // shown already: nothing
    set.showColumn(false, false, false, 2);
    set.showColumn(false, false, false, 4); // hidden already: nothing
    EXPECT_EQ(set.identifiers(), (QStringList{"title", "comment", metadataKey(1)}));
    EXPECT_TRUE(set.visibleColumnWithTag(8));
    EXPECT_FALSE(set.visibleColumnWithTag(2));
}

TEST(ColumnPlacement, ColumnsTakeTheCatalogueParameters)
{
    ColumnSet set = makeSet(ColumnSet::Kind::Table, {"kind", "url", "flags", "label", "comment"});
    const ColumnSet::Column* kind = set.column("kind");
    ASSERT_NE(kind, nullptr);
    EXPECT_EQ(kind->width, 80);
    EXPECT_EQ(kind->minWidth, 80);
    EXPECT_EQ(kind->maxWidth, 80);
    EXPECT_EQ(kind->alignment, Qt::AlignHCenter);
    EXPECT_FALSE(kind->resizable);

    const ColumnSet::Column* url = set.column("url");
    ASSERT_NE(url, nullptr);
    EXPECT_TRUE(url->resizable);
    EXPECT_EQ(url->minWidth, 60);
    EXPECT_EQ(url->maxWidth, 1000);
    // Cut in the middle, an address keeps both its beginning and its ending in view; the header is
    // plain words and is cut at the end.
    EXPECT_EQ(url->truncation, Qt::ElideMiddle);
    EXPECT_EQ(url->headerTruncation, Qt::ElideRight);
    EXPECT_FALSE(url->editable); // shown without editing

    const ColumnSet::Column* flags = set.column("flags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->cell, ColumnCellKind::Flags);
    EXPECT_TRUE(flags->title.isEmpty());
    EXPECT_EQ(flags->headerImage, "flagged_header");
    EXPECT_EQ(set.column("label")->cell, ColumnCellKind::Label);
    EXPECT_EQ(set.column("comment")->title, "Comment");
    // A metadata key shows its name, not the attribute's identifier.
    set.showColumn(true, false, false, 63);
    EXPECT_EQ(metadataKey(0), "kMDItemTitle");
    EXPECT_EQ(set.column(metadataKey(0))->title, "Title");

    ColumnSet editing = makeSet(ColumnSet::Kind::List, {});
    editing.showColumn(true, true, false, 6); // url: editable column
    editing.showColumn(true, true, false, 4); // size: never
    EXPECT_TRUE(editing.column("url")->editable);
    EXPECT_FALSE(editing.column("size")->editable);
}

TEST(ColumnPlacement, DateColumnsFixedWithRelativeDatesElseResizable)
{
    for (bool relative : {true, false}) {
        SCOPED_TRACE(relative);
        ColumnSet set = makeSet(ColumnSet::Kind::Table, {});
        set.showColumn(true, false, relative, 1);
        const ColumnSet::Column* date = set.column("modification");
        ASSERT_NE(date, nullptr);
        // The expected width is measured in the column's own font, as text widths differ between
        // fonts. With relative dates this one width is also minimum and maximum; without them the
        // column starts at it and may go from 60 to 240.
        const int expected = ColumnSet::widthForShortDateAndTime(2, date->font);
        EXPECT_GT(expected, 2);
        EXPECT_EQ(date->width, expected);
        EXPECT_EQ(date->cell, ColumnCellKind::Date);
        EXPECT_EQ(date->resizable, !relative);
        EXPECT_EQ(date->minWidth, relative ? expected : 60);
        EXPECT_EQ(date->maxWidth, relative ? expected : 240);
    }
}

// A fixed column is never narrower than the values it shows in the list's
// font ("27 bytes" was cut to "27 b..." in a 12-point font); a small font
// keeps the catalogue's width.
TEST(ColumnPlacement, SizeColumnFitsItsValuesInTheListFont)
{
    // 1023 is the largest size still written in bytes, since the traditional format steps to the
    // next unit at 1024. Its text has four digits and the long unit name.
    const QString widest = QLocale().formattedDataSize(1023, 1, QLocale::DataSizeTraditionalFormat);
    for (double points : {6.0, 12.0, 20.0}) {
        SCOPED_TRACE(points);
        ColumnSet set = makeSet(ColumnSet::Kind::List, {"size"});
        set.listFont.setPointSizeF(points);
        // The column was shown before the font was chosen, so setupFont has to widen it. The set
        // further down chooses the font first, and there showColumn has to use it.
        set.setupFont();
        const ColumnSet::Column* size = set.column("size");
        ASSERT_NE(size, nullptr);
        const int needed =
            int(std::ceil(QFontMetricsF(set.listFont).horizontalAdvance(widest))) + 2;
        EXPECT_GE(size->width, needed);
        EXPECT_GE(size->width, 65);
        EXPECT_EQ(size->minWidth, size->width);
        EXPECT_EQ(size->maxWidth, size->width);

        // Shown after the font was set, too.
        ColumnSet later = makeSet(ColumnSet::Kind::List, {});
        later.listFont.setPointSizeF(points);
        later.setupFont();
        later.showColumn(true, false, false, 4);
        ASSERT_NE(later.column("size"), nullptr);
        EXPECT_GE(later.column("size")->width, points > 6 ? needed : 65);
    }
}

// dir is declared first because the path of defaults is taken from it. Members are destroyed in
// reverse order, so defaults goes before the folder is removed.
class ColumnSetDefaults : public ::testing::Test {
protected:
    QTemporaryDir dir;
    platform::UserDefaults defaults{QDir(dir.path()).filePath("Defaults.conf")};
};

TEST_F(ColumnSetDefaults, ToggleNeedsAnAutosaveNameAndSavesTheOrder)
{
    ColumnSet set = makeSet(ColumnSet::Kind::List, {"kind", "url"});
    set.defaults = &defaults;
    // Without an autosave name the toggle answers false and shows nothing. With a name, tag 30 is
    // still refused because it names no column.
    EXPECT_FALSE(set.toggleColumnWithTag(8, false, SortModeTable::Standard));
    EXPECT_FALSE(set.visibleColumnWithTag(8));

    set.autosaveName = "ListColumns";
    EXPECT_FALSE(set.toggleColumnWithTag(30, false, SortModeTable::Standard));
    EXPECT_TRUE(set.toggleColumnWithTag(12, false, SortModeTable::Standard));
    // After a user's toggle the flags column is first.
    EXPECT_EQ(set.identifiers(), (QStringList{"flags", "title", "kind", "url"}));
    EXPECT_EQ(defaults.objectForKey("ListColumns").toStringList(), set.identifiers());
    EXPECT_TRUE(set.toggleColumnWithTag(2, false, SortModeTable::Standard));
    EXPECT_EQ(defaults.objectForKey("ListColumns").toStringList(),
              (QStringList{"flags", "title", "url"}));

    ColumnSet again = makeSet(ColumnSet::Kind::List, {});
    again.defaults = &defaults;
    // The new set holds only title and takes the saved list over the default columns passed in.
    // The key becomes its autosave name, so its later toggles save to the same place.
    again.setColumnsForKey("ListColumns", ColumnSet::defaultColumns(), false);
    EXPECT_EQ(again.identifiers(), (QStringList{"flags", "title", "url"}));
    EXPECT_EQ(again.autosaveName, "ListColumns");
    EXPECT_TRUE(again.autosaveColumns);
}

TEST_F(ColumnSetDefaults, SetsApplyWithDefaultsAndFlagsFirst)
{
    // The wanted names replace the catalogue columns shown before: comment goes in the first case,
    // and an empty list leaves just title. Fixed columns stay even when not named, as
    // titleLocation and signal do beside size.
    const struct {
        const char* name;
        ColumnSet::Kind kind;
        QStringList initial;
        QStringList wanted;
        QStringList expected;
    } cases[] = {
        {"defaults",
         ColumnSet::Kind::List,
         {"comment"},
         ColumnSet::defaultColumns(),
         {"flags", "title", "modification", "kind", "size", "url"}},
        {"tag columns",
         ColumnSet::Kind::List,
         {},
         ColumnSet::defaultTagColumns(),
         {"flags", "title", "modification", "kind"}},
        {"metadata kept in",
         ColumnSet::Kind::List,
         {"kind"},
         {"kind", KRecord::userInterfaceKeys().first()},
         {"title", "kind", KRecord::userInterfaceKeys().first()}},
        {"unknown names ignored",
         ColumnSet::Kind::Table,
         {},
         {"bogus", "size"},
         {"titleLocation", "signal", "size"}},
        {"empty", ColumnSet::Kind::List, {"kind", "url"}, {}, {"title"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSet set = makeSet(c.kind, c.initial);
        set.defaults = &defaults;
        set.setColumns(c.wanted, false, false, "Key");
        EXPECT_EQ(set.identifiers(), c.expected);
    }
}

TEST_F(ColumnSetDefaults, SearchColumnsUseTheirKeyOrDefault)
{
    // Only SplitKey is stored, so the extended case has to fall back on built-in columns while the
    // other reads its saved list. Either way the key asked for becomes the autosave name.
    defaults.setObject(QVariantList{"kind", "comment"}, "SplitKey");
    const struct {
        bool extended;
        QStringList expected;
        QString key;
    } cases[] = {
        {true, {"flags", "titleLocation", "signal", "modification", "kind", "size"}, "WideKey"},
        {false, {"titleLocation", "signal", "kind", "comment"}, "SplitKey"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extended);
        ColumnSet set = makeSet(ColumnSet::Kind::Table, {});
        set.defaults = &defaults;
        set.setSearchColumnsForKeys("WideKey", "SplitKey", c.extended);
        EXPECT_EQ(set.identifiers(), c.expected);
        EXPECT_EQ(set.autosaveName, c.key);
    }
}

TEST(ColumnHeader, ListsShowTheHeaderOnlyWithOtherColumns)
{
    // flags alone does not bring up the header; kind does, but its width is fixed, so title is
    // still the one resizable column. url counts as a second one, and so does modification,
    // because makeSet shows it without relative dates.
    const struct {
        QStringList shown;
        bool header;
        bool multiple;
        bool answer;
    } cases[] = {
        {{}, false, false, false},
        {{"flags"}, false, false, false},
        {{"flags", "kind"}, true, false, false},
        {{"kind", "url"}, true, true, true},
        {{"modification"}, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown.join(",").toStdString());
        ColumnSet set = makeSet(ColumnSet::Kind::List, c.shown);
        set.visibleWidth = 500;
        EXPECT_EQ(set.updateHeaderView(), c.answer);
        EXPECT_EQ(set.headerVisible, c.header);
        EXPECT_EQ(set.multipleResizableColumns, c.multiple);
        const ColumnSet::Column* title = set.column("title");
        // Without a header the title may shrink to nothing; beside another resizable column it
        // keeps at least 100.
        if (!c.header) {
            EXPECT_EQ(title->minWidth, 0);
        }
        if (c.multiple) {
            EXPECT_EQ(title->minWidth, 100);
        }
    }
    ColumnSet table = makeSet(ColumnSet::Kind::Table, {"kind"});
    EXPECT_FALSE(table.updateHeaderView());
}

TEST(ColumnHeader, TitleColumnFillsTheView)
{
    ColumnSet set = makeSet(ColumnSet::Kind::List, {"flags", "kind"});
    EXPECT_EQ(set.preferredWidthOfTitleColumn(), 0); // no scroll view
    set.visibleWidth = 400;
    set.intercellSpacing = 3;
    // 400 - 3 * 3 - 20 - 80
    EXPECT_EQ(set.preferredWidthOfTitleColumn(), 291);
    set.setWidthOfTitleColumn();
    set.setMinWidthOfTitleColumn();
    EXPECT_LE(set.column("title")->minWidth, 291);
}

TEST(ColumnHeader, SortIndicatorHighlightsTheSortedColumn)
{
    // The sort mode gives an identifier, and that column is highlighted if the set has it; for
    // mode 0 a table uses titleLocation. Mode 2 belongs to a column not shown here, and mode 7 has
    // none, so nothing is highlighted.
    const struct {
        const char* name;
        ColumnSet::Kind kind;
        int sorting;
        SortModeTable table;
        QString highlighted;
    } cases[] = {
        {"date", ColumnSet::Kind::List, 4, SortModeTable::Standard, "modification"},
        {"title in a list", ColumnSet::Kind::List, 0, SortModeTable::Standard, "title"},
        {"title in results", ColumnSet::Kind::Table, 0, SortModeTable::Standard, "titleLocation"},
        {"relevance", ColumnSet::Kind::Table, 6, SortModeTable::Standard, "signal"},
        {"relevance in the toggle table", ColumnSet::Kind::Table, 6, SortModeTable::Results, ""},
        {"hidden column", ColumnSet::Kind::List, 2, SortModeTable::Standard, ""},
        {"unsorted", ColumnSet::Kind::List, 7, SortModeTable::Standard, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ColumnSet set = makeSet(c.kind, {"modification", "kind"});
        set.updateColumnIndicator(c.sorting, true, c.table);
        EXPECT_EQ(set.highlightedColumn(), c.highlighted);
        // The direction is kept even when no column is highlighted.
        EXPECT_TRUE(set.highlightDescending());
    }
    ColumnSet results = makeSet(ColumnSet::Kind::Table, {});
    results.updateColumnIndicator(0, false);
    EXPECT_EQ(results.column("titleLocation")->title, "Name");
}

} // namespace
