#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/database/KBase2.h"
#include "tests/browser/BrowserTestSupport.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>

#include <gtest/gtest.h>

namespace {

TableColumn fixed(const char* identifier, double width)
{
    TableColumn c;
    c.identifier = QString::fromLatin1(identifier);
    c.title = c.identifier;
    c.width = width;
    c.resizable = true;
    return c;
}

class ResultsTablesTest : public itemtest::ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        view = std::make_unique<SearchResultsView>();
        view->resize(640, 260);
        ColumnSet& columns = view->columnSet();
        columns.addColumn(fixed("titleLocation", 240));
        columns.addColumn(fixed("signal", 60));
        columns.visibleWidth = 620;
        columns.setColumns(ColumnSet::searchColumns(true), false, false, QString());
        view->setSearchDataSource();
        QList<std::pair<KRecord*, float>> hits;
        const char* titles[] = {"Quarterly report", "Meeting notes", "Budget 2027",
                                "Travel plans", "Reading list"};
        float signal = 0.95f;
        for (const char* title : titles) {
            KRecord* record = doc(QString::fromLatin1(title));
            records << record;
            hits.append({record, signal});
            signal -= 0.17f;
        }
        view->tableModel().changeList([&](DataSource& source) {
            source.setDuration(0.012);
            source.setStimulatedRecords(hits, false);
        });
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        view.reset();
        ItemTest::TearDown();
    }
    void selectRow(int row)
    {
        view->selectionModel()->select(view->tableModel().index(row, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
    }

    std::unique_ptr<SearchResultsView> view;
    QList<KRecord*> records;
};

TEST_F(ResultsTablesTest, BindingSetsRowsColumnsAndIndicator)
{
    EXPECT_EQ(view->verticalHeader()->defaultSectionSize(), 24);
    EXPECT_TRUE(view->dragEnabled());
    EXPECT_EQ(view->tableModel().columnIdentifiers(),
              (QStringList{"flags", "titleLocation", "signal", "modification", "kind", "size"}));
    // By relevance, highest first: the relevance column shows the indicator.
    EXPECT_TRUE(view->horizontalHeader()->isSortIndicatorShown());
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorSection(), 2);
    EXPECT_EQ(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

    const QString dir = qEnvironmentVariable("ZARO_SCREENSHOTS");
    if (!dir.isEmpty()) view->grab().save(QDir(dir).filePath("results-table.png"));
}

TEST_F(ResultsTablesTest, HeaderClicksSortByNameThenLocation)
{
    QHeaderView* header = view->horizontalHeader();
    const int title = 1;
    const QPoint at(header->sectionViewportPosition(title) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->tableModel().index(0, title).data().toString(), "Budget 2027");
    EXPECT_EQ(header->sortIndicatorSection(), title);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->tableModel().index(0, title).data().toString(), "Travel plans");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->tableModel().headerData(title, Qt::Horizontal).toString(), "Location");
}

TEST_F(ResultsTablesTest, ReturnRenamesOnlyOneSelectedRow)
{
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(view->isEditing()); // nothing selected
    selectRow(1);
    view->setRenamable(false);
    QTest::keyClick(view.get(), Qt::Key_Return);
    EXPECT_FALSE(view->isEditing());
    view->setRenamable(true);
    QTest::keyClick(view.get(), Qt::Key_Enter);
    EXPECT_TRUE(view->isEditing());
    EXPECT_EQ(view->currentIndex().column(), 1);
}

TEST_F(ResultsTablesTest, DeletionRemovesTheRowAndClearsTheSelection)
{
    selectRow(0);
    // A title change in a relevance-sorted table only redraws and keeps the selection.
    EXPECT_EQ(view->reloadViewAfterOperation(KOperationTitle, {records[0]}), unsigned(KReloadRedraw));
    EXPECT_TRUE(view->selectionModel()->hasSelection());
    ASSERT_TRUE(db->deleteRecords({records[3]}, nullptr, true, true));
    EXPECT_EQ(view->reloadViewAfterOperation(KOperationDelete, {records[3]}), unsigned(KReloadRows));
    EXPECT_EQ(view->tableModel().rowCount(), 4);
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    EXPECT_TRUE(view->invalidateKBase(db));
    EXPECT_EQ(view->tableModel().rowCount(), 0);
    EXPECT_FALSE(view->invalidateKBase(db));
}

} // namespace
