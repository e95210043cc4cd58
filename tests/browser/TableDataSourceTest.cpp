/*
 * Checks the list behind the results tables without a view: row limit, sorting, type-ahead, reload
 * answers, removal, search-term marking and pasteboard work. Tests fill a DataSource with pairs of
 * record and signal, then ask for rows, titles or text ranges. Row numbers follow the current
 * sort, so tests first fix the order, by falling signals or by sorting on the title. The source
 * names a database while it lists records from it and none once it is empty.
 */
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/database/KBase2.h"
#include "platform/Pasteboard.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/OutlineSupport.h"

#include <gtest/gtest.h>

namespace {

class TableDataSourceTest : public itemtest::ItemTest {
protected:
    // Makes one document per title with signals 1.00, 0.99, 0.98 and so on, so relevance order
    // equals the order of the titles given.
    QList<std::pair<KRecord*, float>> hits(const QStringList& titles)
    {
        QList<std::pair<KRecord*, float>> out;
        float signal = 1.0f;
        for (const QString& title : titles) {
            out.append({doc(title), signal});
            signal -= 0.01f;
        }
        return out;
    }
    // Walks count(), not numberOfRows(), so entries beyond the visible limit are included.
    static QStringList titles(const DataSource& source)
    {
        QStringList out;
        for (qsizetype i = 0; i < source.count(); ++i)
            out << source.managerItemAtIndex(i)->title();
        return out;
    }
};

TEST_F(TableDataSourceTest, RowsAreLimitedButTheSummaryCountsAll)
{
    DataSource source;
    EXPECT_EQ(source.searchInfo(), "No items found");
    EXPECT_TRUE(source.isReadOnly());
    EXPECT_EQ(source.kbase(), nullptr);

    QStringList names;
    for (int i = 0; i < 25; ++i)
        names << QStringLiteral("Hit %1").arg(i);
    source.setMaxVisible(10);
    // Shown with three decimals, so 0.0421 reads 0.042. The value stays when a new list is set, as
    // the last check shows.
    source.setDuration(0.0421);
    source.setStimulatedRecords(hits(names), false);
    EXPECT_EQ(source.numberOfRows(), 10);
    EXPECT_EQ(source.count(), 25);
    EXPECT_EQ(source.searchInfo(), "25 items found (0.042 seconds)");
    EXPECT_EQ(source.kbase(), db);
    EXPECT_FALSE(source.isReadOnly());
    // Already by relevance: the search's order is kept.
    EXPECT_EQ(titles(source).first(), "Hit 0");
    // 25 is one past the last index; beyond either end the answer is null.
    EXPECT_EQ(source.recordAtIndex(25), nullptr);
    EXPECT_EQ(source.recordAtIndex(-1), nullptr);

    // Zero lifts the limit instead of hiding the rows.
    source.setMaxVisible(0);
    EXPECT_EQ(source.numberOfRows(), 25);
    source.setStimulatedRecords(hits({"One"}), false);
    EXPECT_EQ(source.searchInfo(), "1 item found (0.042 seconds)");
}

TEST_F(TableDataSourceTest, SortModesOutsideTheTablesBecomeTitle)
{
    // Covers three ranges: up to 16 a mode is kept, from 17 to 63 it falls back to 0, and from 64
    // on it stands for a record key. With n keys, 64 + n - 1 is the last mode kept.
    const struct {
        unsigned mode;
        unsigned stored;
    } cases[] = {
        {0, 0},
        {6, 6},
        {16, 16},
        {17, 0},
        {40, 0},
        {63, 0},
        {64, 64},
        {64 + KRecord::numberOfKeys() - 1, 64 + KRecord::numberOfKeys() - 1},
        {64 + KRecord::numberOfKeys(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // A new source per case, so the mode read back cannot be left over from the case before.
        DataSource source;
        source.setSorting(c.mode, false, true);
        EXPECT_EQ(source.sorting(), c.stored);
    }
}

TEST_F(TableDataSourceTest, HeaderClicksCycleAndReverse)
{
    DataSource source;
    source.setStimulatedRecords(hits({"b", "c", "a"}), false);
    EXPECT_FALSE(source.didClickTableColumn("titleLocation")); // not sortable
    EXPECT_EQ(source.sorting(), 6u);

    source.setSortable(true);
    // The clicks run on one source, each starting from the state the last one left. The title
    // column steps through name, name reversed, location, location reversed and back to name. The
    // second kind click sets the reverse flag, size inherits it, and returning to titleLocation
    // clears it.
    const struct {
        QString column;
        unsigned mode;
        bool reverse;
        QString header;
    } clicks[] = {
        {"titleLocation", 0, false, "Name"},
        {"titleLocation", 0, true, "Name"},
        {"titleLocation", 10, false, "Location"},
        {"titleLocation", 10, true, "Location"},
        {"titleLocation", 0, false, "Name"},
        {"kind", 1, false, "Name"}, // another column keeps the direction
        {"kind", 1, true, "Name"},  // the same one reverses
        {"size", 2, true, "Name"},
        {"titleLocation", 0, false, "Name"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.column.toStdString() + " " + std::to_string(c.mode));
        EXPECT_TRUE(source.didClickTableColumn(c.column));
        EXPECT_EQ(source.sorting(), c.mode);
        EXPECT_EQ(source.isSortingReverse(), c.reverse);
        EXPECT_EQ(source.titleLocationHeader(), c.header);
    }
    source.didClickTableColumn("title"); // title already, ascending: reversed
    EXPECT_EQ(titles(source), (QStringList{"c", "b", "a"}));
    source.didClickTableColumn("title");
    EXPECT_EQ(titles(source), (QStringList{"a", "b", "c"}));
    EXPECT_FALSE(source.didClickTableColumn("bogus"));
    EXPECT_FALSE(source.didClickTableColumn(""));
}

TEST_F(TableDataSourceTest, TypeAheadMatchesPrefixesInAnyCase)
{
    DataSource source;
    EXPECT_EQ(source.indexOfRowWithPrefix("a"), -1);
    source.setStimulatedRecords(hits({"Be", "alpha", "Beta", "gamma"}), false);
    // The search takes the first match from the top: "b" stops at Be in row 0, "BET" goes on to
    // Beta in row 2, and "Betam" runs past the end of Beta and finds nothing.
    const struct {
        QString prefix;
        qsizetype row;
    } cases[] = {
        {"BET", 2}, {"b", 0}, {"ALP", 1}, {"Betam", -1}, {"", -1}, {"z", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        EXPECT_EQ(source.indexOfRowWithPrefix(c.prefix), c.row);
    }
    // Row 9 does not exist and is skipped.
    EXPECT_EQ(source.titlesOfRows({1, 3, 9}), "alpha\ngamma\n");
}

TEST_F(TableDataSourceTest, ReloadAnswersFollowTheSortMode)
{
    // Where an operation can change the sort key the rows must be rebuilt, otherwise a redraw will
    // do: a changed URL gives KReloadRows in mode 1 but KReloadRedraw in mode 0. An answer of 0
    // means nothing needs to be done.
    const struct {
        quint32 operation;
        unsigned sorting;
        unsigned answer;
    } cases[] = {
        {KOperationTitle, 0, KReloadRows},      {KOperationTitle, 6, KReloadRedraw},
        {KOperationPath, 11, KReloadRows},      {KOperationURL, 1, KReloadRows},
        {KOperationURL, 0, KReloadRedraw},      {KOperationComment, 13, KReloadRows},
        {KOperationComment, 6, KReloadRedraw},  {KOperationDates, 14, KReloadRows},
        {KOperationDates, 0, KReloadRedraw},    {KOperationProperties, 12, KReloadRows},
        {KOperationProperties, 9, KReloadRows}, {KOperationLocking, 0, KReloadRedraw},
        {KOperationUnread, 4, KReloadRedraw},   {KOperationThumbnail, 0, KReloadRedraw},
        {KOperationState, 9, KReloadRows},      {KOperationState, 12, KReloadRedraw},
        {KOperationLabel, 12, KReloadRows},     {KOperationExcludeFromSearch, 0, 0},
        {KOperationAll, 6, KReloadRedraw},      {KOperationAll, 4, KReloadRows},
        {KOperationCreate, 0, KReloadRows},
    };
    DataSource source;
    const auto list = hits({"x", "y"});
    // Exists in the database but not in the source, so it must answer 0 whatever the operation.
    KRecord* other = doc("unlisted");
    source.setStimulatedRecords(list, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + "/" + std::to_string(c.sorting));
        source.setSorting(c.sorting, true, true);
        EXPECT_EQ(source.reloadRecord(list[0].first, c.operation), c.answer);
        EXPECT_EQ(source.reloadRecord(other, c.operation), 0u);
        // The unlisted record comes first, so the source has to look past it to reach the listed
        // one.
        EXPECT_EQ(source.reloadDataAfterOperation(c.operation, {other, list[1].first}), c.answer);
    }
}

TEST_F(TableDataSourceTest, WholeListOperationsAndDeletion)
{
    DataSource source;
    // An empty source has nothing to reload; the same call answers KReloadRows once records are
    // listed.
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationReloadAll, {}), 0u);
    auto list = hits({"keep", "gone"});
    source.setStimulatedRecords(list, false);
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationReloadAll, {}), unsigned(KReloadRows));
    // A listed record still alive only redraws.
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationDelete, {list[0].first}),
              unsigned(KReloadRedraw));

    // This pointer is used after the record is deleted: the source finds the row by it, so the
    // object must stay readable until then.
    KRecord* gone = list[1].first;
    ASSERT_TRUE(db->deleteRecords({gone}, nullptr, true, true));
    ASSERT_TRUE(gone->isObsoleteContainer());
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationDelete, {gone}), unsigned(KReloadRows));
    EXPECT_EQ(titles(source), QStringList{"keep"});
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationDelete, {gone}), 0u);

    // This operation empties the source although no records are named, and its database goes with
    // the list.
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationSmartGroup, {}), unsigned(KReloadTree));
    EXPECT_EQ(source.count(), 0);
    EXPECT_EQ(source.kbase(), nullptr);
}

TEST_F(TableDataSourceTest, RemovingRecordsOfADatabase)
{
    DataSource source;
    EXPECT_FALSE(source.removeRecordsOfKBase(nullptr));
    const auto list = hits({"a", "b", "c"});
    source.setStimulatedRecords(list, false);
    EXPECT_TRUE(source.containsRecordsOfKBase(db));
    // Removing the middle record closes the gap, so "c" moves from row 2 to row 1; a second
    // removal finds nothing.
    EXPECT_TRUE(source.removeRecord(list[1].first));
    EXPECT_FALSE(source.removeRecord(list[1].first));
    EXPECT_EQ(source.indexOfRecord(list[2].first), 1);
    EXPECT_TRUE(source.removeRecordsOfKBase(db));
    EXPECT_FALSE(source.removeRecordsOfKBase(db));
    EXPECT_EQ(source.count(), 0);
    EXPECT_EQ(source.kbase(), nullptr);
}

TEST_F(TableDataSourceTest, SearchTermsNeedAScope)
{
    DataSource source;
    // Without a scope the terms are dropped, but the comparison value is kept.
    source.setStrings({"term"}, 2, 0);
    EXPECT_TRUE(source.strings().isEmpty());
    EXPECT_EQ(source.comparison(), 2u);
    EXPECT_FALSE(source.shouldHighlightWildcards(0x01));
    // Scopes are bits: 0x01 | 0x08 answers for 0x08 and not for 0x02.
    source.setStrings({"term"}, 0, 0x01 | 0x08);
    EXPECT_TRUE(source.shouldHighlightWildcards(0x08));
    EXPECT_FALSE(source.shouldHighlightWildcards(0x02));
    source.setStrings({}, 0, 0x1F);
    EXPECT_FALSE(source.shouldHighlightWildcards(0x01));
}

TEST_F(TableDataSourceTest, SearchTermsMarkWordsWithWildcards)
{
    DataSource source;
    // Ranges are start and length. In the second case "budgets" starts at 4 with 7 letters and
    // "BUDAPEST" at 15 with 8. A question mark stands for exactly one character, so b?d takes
    // "bed" and "bud" but not "bd". Comparison 1 ignores case yet keeps the accented letter apart.
    // A quoted phrase has its words marked singly, even in another order.
    const struct {
        QStringList strings;
        unsigned comparison;
        const char* text;
        QList<QPair<int, int>> ranges;
    } cases[] = {
        {{"budget"}, 1, "Budget 2027", {{0, 6}}},
        {{"bud*"}, 1, "The budgets of BUDAPEST", {{4, 7}, {15, 8}}},
        {{"b?d"}, 1, "bed bud bd bread", {{0, 3}, {4, 3}}},
        {{"cafe"}, 1, "Caf\u00e9 and cafe", {{9, 4}}},
        {{"cafe"}, 3, "Caf\u00e9 and cafe", {{0, 4}, {9, 4}}}, // ignoring diacritics
        {{"\"meeting notes\""}, 1, "Notes of the meeting", {{0, 5}, {13, 7}}},
        {{"plan"}, 1, "Planning", {}}, // whole words only
        {{"x"}, 1, "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        source.setStrings(c.strings, c.comparison, 0x01);
        // Positions count QString characters, not UTF-8 bytes: the accented letter is two bytes
        // but one position, so the second "cafe" starts at 9.
        EXPECT_EQ(source.highlightWildcards(QString::fromUtf8(c.text)), c.ranges);
    }
    source.setStrings({}, 1, 0x01);
    EXPECT_TRUE(source.highlightWildcards("Budget").isEmpty());
}

TEST_F(TableDataSourceTest, SelectionHelpersReadRowsInOrder)
{
    DataSource source;
    KRecord* folder = group("Folder");
    QList<std::pair<KRecord*, float>> list = hits({"Alpha", "Beta", "Gamma"});
    // The group is inserted second but lands in row 2 once sorted by title, so the row numbers
    // below are sorted rows.
    list.insert(1, {folder, 0.5f});
    source.setSignalRecords(list);
    source.setSorting(0, false, true); // Alpha, Beta, Folder, Gamma
    // The result follows the rows, not the argument: asked for 3 and 0, the source gives Alpha
    // from row 0 first. Passing false leaves groups out.
    EXPECT_EQ(source.selectedRecords({3, 0, 2}).size(), 3);
    EXPECT_EQ(source.selectedRecords({3, 0})[0]->title(), "Alpha");
    EXPECT_EQ(source.selectedRecords({2, 3}, false).size(), 1);
    EXPECT_FALSE(source.hasSelectedRecords({2}, false));
    EXPECT_TRUE(source.hasSelectedRecords({2}, true));
    EXPECT_EQ(source.numberOfSelectedRecords({0, 1, 2, 9}, false), 2u); // row 9: none
    // Here the order of the argument is kept: Folder in row 2, then the record in row 0. The null
    // entry is passed over.
    EXPECT_EQ(source.rowsOfRecords({folder, source.recordAtIndex(0), nullptr}),
              (QList<qsizetype>{2, 0}));
    source.setMaxVisible(2);
    EXPECT_EQ(source.rowsOfRecords({folder}), QList<qsizetype>{}); // not shown
}

TEST_F(TableDataSourceTest, DragsAndDropsGoThroughTheDragAndDropLayer)
{
    outlinetest::InstalledDragAndDrop dnd;
    DataSource source;
    KRecord* folder = group("Folder");
    QList<std::pair<KRecord*, float>> list = hits({"Alpha", "Beta"});
    list.append({folder, 0.1f});
    source.setSignalRecords(list);
    source.setSorting(0, false, true); // Alpha, Beta, Folder

    // Copy without dragging: titles on the general pasteboard only.
    platform::Pasteboard* general = platform::Pasteboard::generalPasteboard();
    ASSERT_TRUE(source.writeRows({0, 2}, *general));
    EXPECT_EQ(general->stringForType(NSStringPboardType), "Alpha\nFolder\n");
    platform::Pasteboard other;
    // While dragging is off, a pasteboard other than the general one is refused and no records are
    // kept.
    EXPECT_FALSE(source.writeRows({0}, other));
    EXPECT_TRUE(source.pboardRecords().isEmpty());

    // A drag keeps its records and declares their types.
    source.setCanDrag(true);
    platform::Pasteboard drag;
    ASSERT_TRUE(source.writeRows({1, 0}, drag));
    EXPECT_EQ(source.pboardRecords().size(), 2);
    EXPECT_TRUE(drag.types().contains(NSStringPboardType));
    EXPECT_EQ(drag.stringForType(NSStringPboardType), "2");
    EXPECT_EQ(dnd.fake.provided, QStringList{NSStringPboardType});

    // Drops: onto a group row only, not between rows, not during a drop.
    const struct {
        qsizetype row;
        bool between;
        unsigned operation;
    } cases[] = {{2, false, 1}, {2, true, 0}, {0, false, 0}, {7, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(source.validateDrop(drag, c.row, c.between), c.operation);
    }
    dnd.fake.watched = nullptr;
    ASSERT_TRUE(source.acceptDrop(drag, 2, false));
    ASSERT_EQ(dnd.fake.drops.size(), 1);
    EXPECT_EQ(dnd.fake.drops[0].target, folder);
    EXPECT_EQ(dnd.fake.drops[0].index, 2147483647);
    // The mark must be off again once the drop returns, or later drops would be refused.
    EXPECT_FALSE(source.isPerformingDrop());
    // A refused drop does not reach the layer, so the count of drops stays at one.
    EXPECT_FALSE(source.acceptDrop(drag, 0, false));
    EXPECT_EQ(dnd.fake.drops.size(), 1);
}

} // namespace
