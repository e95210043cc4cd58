/*
 * Checks TableItemModel through the calls a Qt view makes. The fixture gives the model three
 * columns and four scored documents, and the tests then limit, sort, rename and delete them and
 * read the rows back. Changes to the list go through changeList, which hands the caller the
 * DataSource to alter. A QAbstractItemModelTester is attached during the tests, so the model's
 * signals are checked against Qt's rules as well. Sort state carries over from one call to the
 * next, so the order of the steps inside a test matters.
 */
#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/TableItemModel.h"
#include "Zaro/database/KBase2.h"
#include "tests/browser/BrowserTestSupport.h"

#include <QtCore/QPersistentModelIndex>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The title repeats the identifier, so a header that reads "Name" for titleLocation must come from
// the model and not from this column.
ColumnSet::Column column(const char* identifier)
{
    ColumnSet::Column c;
    c.identifier = QString::fromLatin1(identifier);
    c.title = c.identifier;
    return c;
}

class TableItemModelTest : public itemtest::ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A fatal failure in the base setup returns from that function alone; without this check
        // the model would be filled from a half-built database.
        if (HasFatalFailure()) return;
        model = std::make_unique<TableItemModel>();
        // Attached before the columns and rows arrive, so the first changes are checked too. In
        // Warning mode a broken rule is logged and does not fail the test.
        tester = std::make_unique<QAbstractItemModelTester>(
            model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
        model->setColumns({column("titleLocation"), column("signal"), column("kind")});
        for (const char* title : {"delta", "alpha", "charlie", "bravo"})
            records << doc(QString::fromLatin1(title));
        QList<std::pair<KRecord*, float>> hits;
        float signal = 0.9f;
        for (KRecord* record : records) {
            // Scores fall from 0.9 to 0.6 in creation order, so the order by relevance (delta,
            // alpha, charlie, bravo) differs from the order by title.
            hits.append({record, signal});
            signal -= 0.1f;
        }
        model->changeList([&](DataSource& source) { source.setStimulatedRecords(hits, false); });
    }
    void TearDown() override
    {
        // The tester watches the model and goes first; both go before the base class takes down
        // the database behind the records.
        tester.reset();
        model.reset();
        ItemTest::TearDown();
    }
    QStringList column0() const
    {
        QStringList out;
        for (int row = 0; row < model->rowCount(); ++row)
            out << model->index(row, 0).data().toString();
        return out;
    }

    std::unique_ptr<TableItemModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    QList<KRecord*> records;
};

TEST_F(TableItemModelTest, RowsColumnsAndValues)
{
    EXPECT_EQ(model->rowCount(), 4);
    EXPECT_EQ(model->columnCount(), 3);
    EXPECT_EQ(column0(), (QStringList{"delta", "alpha", "charlie", "bravo"}));
    // The score is stored as a float, and 0.9f is not exactly the double 0.9, hence the tolerance.
    EXPECT_NEAR(model->index(0, 1).data().toDouble(), 0.9, 1e-6);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model->index(0, 0).data(Qt::EditRole).toString(), "delta");
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->index(9, 0).isValid());

    model->changeList([](DataSource& source) { source.setMaxVisible(2); });
    EXPECT_EQ(model->rowCount(), 2);
}

TEST_F(TableItemModelTest, HeaderClicksSortAndSelectionFollows)
{
    EXPECT_FALSE(model->clickColumn(0)); // not sortable yet
    model->changeList([](DataSource& source) { source.setSortable(true); });
    QPersistentModelIndex charlie = model->index(2, 0);
    ASSERT_EQ(charlie.data().toString(), "charlie");

    EXPECT_TRUE(model->clickColumn(0));
    EXPECT_EQ(column0(), (QStringList{"alpha", "bravo", "charlie", "delta"}));
    // Sorting ascending happens to leave charlie on row 2; the descending sort below moves it to
    // row 1 and shows that the persistent index follows.
    EXPECT_EQ(charlie.row(), 2);
    EXPECT_TRUE(model->clickColumn(0));
    EXPECT_EQ(column0(), (QStringList{"delta", "charlie", "bravo", "alpha"}));
    EXPECT_EQ(charlie.row(), 1);
    EXPECT_EQ(charlie.data().toString(), "charlie");
    EXPECT_TRUE(model->clickColumn(0)); // location
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Location");
    EXPECT_FALSE(model->clickColumn(7));
}

TEST_F(TableItemModelTest, EditingRenamesAndReloadFollowsTheSort)
{
    ASSERT_TRUE(model->setData(model->index(1, 0), "zulu"));
    EXPECT_EQ(records[1]->title(), "zulu");
    EXPECT_FALSE(model->setData(model->index(1, 2), "ignored"));
    EXPECT_FALSE(model->setData(model->index(1, 0), ""));
    EXPECT_EQ(records[1]->title(), "zulu");

    // By relevance a title change only redraws.
    EXPECT_EQ(model->reloadAfterOperation(KOperationTitle, {records[1]}), unsigned(KReloadRedraw));
    // Once rows are ordered by title, a rename can move one, so the same operation now reloads
    // rows: "zulu" goes from row 1 to the end.
    model->setSorting(0, false, true);
    EXPECT_EQ(model->reloadAfterOperation(KOperationTitle, {records[1]}), unsigned(KReloadRows));
    EXPECT_EQ(column0(), (QStringList{"bravo", "charlie", "delta", "zulu"}));

    ASSERT_TRUE(db->deleteRecords({records[2]}, nullptr, true, true));
    EXPECT_EQ(model->reloadAfterOperation(KOperationDelete, {records[2]}), unsigned(KReloadRows));
    EXPECT_EQ(column0(), (QStringList{"bravo", "delta", "zulu"}));
    EXPECT_TRUE(model->removeRecordsOfKBase(db));
    EXPECT_EQ(model->rowCount(), 0);
}

} // namespace
