#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/TableDataSource.h"
#include "Zaro/database/KBase2.h"
#include "tests/browser/BrowserTestSupport.h"

#include <gtest/gtest.h>

namespace {

class TableDataSourceTest : public itemtest::ItemTest {
protected:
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
    source.setDuration(0.0421);
    source.setStimulatedRecords(hits(names), false);
    EXPECT_EQ(source.numberOfRows(), 10);
    EXPECT_EQ(source.count(), 25);
    EXPECT_EQ(source.searchInfo(), "25 items found (0.042 seconds)");
    EXPECT_EQ(source.kbase(), db);
    EXPECT_FALSE(source.isReadOnly());
    // Already by relevance: the search's order is kept.
    EXPECT_EQ(titles(source).first(), "Hit 0");
    EXPECT_EQ(source.recordAtIndex(25), nullptr);
    EXPECT_EQ(source.recordAtIndex(-1), nullptr);

    source.setMaxVisible(0);
    EXPECT_EQ(source.numberOfRows(), 25);
    source.setStimulatedRecords(hits({"One"}), false);
    EXPECT_EQ(source.searchInfo(), "1 item found (0.042 seconds)");
}

TEST_F(TableDataSourceTest, SortModesOutsideTheTablesBecomeTitle)
{
    const struct { unsigned mode; unsigned stored; } cases[] = {
        {0, 0}, {6, 6}, {16, 16}, {17, 0}, {40, 0}, {63, 0}, {64, 64},
        {64 + KRecord::numberOfKeys() - 1, 64 + KRecord::numberOfKeys() - 1},
        {64 + KRecord::numberOfKeys(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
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
    const struct { QString column; unsigned mode; bool reverse; QString header; } clicks[] = {
        {"titleLocation", 0, false, "Name"},
        {"titleLocation", 0, true, "Name"},
        {"titleLocation", 10, false, "Location"},
        {"titleLocation", 10, true, "Location"},
        {"titleLocation", 0, false, "Name"},
        {"kind", 1, false, "Name"},      // another column keeps the direction
        {"kind", 1, true, "Name"},       // the same one reverses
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
    const struct { QString prefix; qsizetype row; } cases[] = {
        {"BET", 2}, {"b", 0}, {"ALP", 1}, {"Betam", -1}, {"", -1}, {"z", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        EXPECT_EQ(source.indexOfRowWithPrefix(c.prefix), c.row);
    }
    EXPECT_EQ(source.titlesOfRows({1, 3, 9}), "alpha\ngamma\n");
}

TEST_F(TableDataSourceTest, ReloadAnswersFollowTheSortMode)
{
    const struct { quint32 operation; unsigned sorting; unsigned answer; } cases[] = {
        {KOperationTitle, 0, KReloadRows},   {KOperationTitle, 6, KReloadRedraw},
        {KOperationPath, 11, KReloadRows},   {KOperationURL, 1, KReloadRows},
        {KOperationURL, 0, KReloadRedraw},   {KOperationComment, 13, KReloadRows},
        {KOperationComment, 6, KReloadRedraw}, {KOperationDates, 14, KReloadRows},
        {KOperationDates, 0, KReloadRedraw}, {KOperationProperties, 12, KReloadRows},
        {KOperationProperties, 9, KReloadRows}, {KOperationLocking, 0, KReloadRedraw},
        {KOperationUnread, 4, KReloadRedraw}, {KOperationThumbnail, 0, KReloadRedraw},
        {KOperationState, 9, KReloadRows},   {KOperationState, 12, KReloadRedraw},
        {KOperationLabel, 12, KReloadRows},  {KOperationExcludeFromSearch, 0, 0},
        {KOperationAll, 6, KReloadRedraw},   {KOperationAll, 4, KReloadRows},
        {KOperationCreate, 0, KReloadRows},
    };
    DataSource source;
    const auto list = hits({"x", "y"});
    KRecord* other = doc("unlisted");
    source.setStimulatedRecords(list, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.operation) + "/" + std::to_string(c.sorting));
        source.setSorting(c.sorting, true, true);
        EXPECT_EQ(source.reloadRecord(list[0].first, c.operation), c.answer);
        EXPECT_EQ(source.reloadRecord(other, c.operation), 0u);
        EXPECT_EQ(source.reloadDataAfterOperation(c.operation, {other, list[1].first}), c.answer);
    }
}

TEST_F(TableDataSourceTest, WholeListOperationsAndDeletion)
{
    DataSource source;
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationReloadAll, {}), 0u);
    auto list = hits({"keep", "gone"});
    source.setStimulatedRecords(list, false);
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationReloadAll, {}), unsigned(KReloadRows));
    // A listed record still alive only redraws.
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationDelete, {list[0].first}),
              unsigned(KReloadRedraw));

    KRecord* gone = list[1].first;
    ASSERT_TRUE(db->deleteRecords({gone}, nullptr, true, true));
    ASSERT_TRUE(gone->isObsoleteContainer());
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationDelete, {gone}), unsigned(KReloadRows));
    EXPECT_EQ(titles(source), QStringList{"keep"});
    EXPECT_EQ(source.reloadDataAfterOperation(KOperationDelete, {gone}), 0u);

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
    source.setStrings({"term"}, 2, 0);
    EXPECT_TRUE(source.strings().isEmpty());
    EXPECT_EQ(source.comparison(), 2u);
    EXPECT_FALSE(source.shouldHighlightWildcards(0x01));
    source.setStrings({"term"}, 0, 0x01 | 0x08);
    EXPECT_TRUE(source.shouldHighlightWildcards(0x08));
    EXPECT_FALSE(source.shouldHighlightWildcards(0x02));
    source.setStrings({}, 0, 0x1F);
    EXPECT_FALSE(source.shouldHighlightWildcards(0x01));
}

} // namespace
