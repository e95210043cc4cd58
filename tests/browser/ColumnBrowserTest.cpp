// The column browser's logic: columns per level with a preview after a
// document, the kept path as records and UUIDs, reloads, restored
// selections, size to fit, the state column's setting and preview rows.

#include "tests/browser/BrowserTestSupport.h"

#include "Zaro/browser/ColumnBrowser.h"
#include "platform/NotificationCenter.h"

using namespace itemtest;

namespace {

// The tree for each test: the root holds Projects and Other, Projects holds Garden, and Garden
// holds Plan and Seeds, which are rows of column 2 once both groups are selected. The browser gets
// a plain pointer to rootItem and, being declared after it, is destroyed first.
class ColumnView : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the records would be built on a fixture that is not ready.
        if (HasFatalFailure()) return;
        projects = group("Projects");
        garden = group("Garden", projects);
        plan = doc("Plan", garden);
        seeds = doc("Seeds", garden);
        other = group("Other");
        rootItem = std::make_unique<ManagerItem>(root, nullptr);
        browser.setRoot(rootItem.get());
    }
    void TearDown() override
    {
        // standardUserDefaults is shared by the whole process. The autosave test writes
        // TestColumns there, and a value left behind would spoil a later check that a missing
        // default means shown.
        platform::UserDefaults::standardUserDefaults().removeObjectForKey("TestColumns");
        ItemTest::TearDown();
    }
    // Gives -1 when the column does not exist or lacks the record. The column is looked up on each
    // call, so the answer holds after a sort or reload.
    int rowOf(int column, KRecord* record)
    {
        ColumnBrowser::Column* col = browser.column(column);
        for (int row = 0; col && row < col->matrix.total(); ++row)
            if (col->matrix.itemAtIndex(row)->record() == record) return row;
        return -1;
    }
    // Selects by record, so tests do not depend on row numbers. The ASSERT leaves only this
    // helper; the test itself goes on with the failure recorded.
    void select(int column, KRecord* record)
    {
        const int row = rowOf(column, record);
        ASSERT_GE(row, 0) << record->title().toStdString();
        browser.selectRow(row, column);
    }

    KRecord *projects = nullptr, *garden = nullptr, *plan = nullptr, *seeds = nullptr,
            *other = nullptr;
    std::unique_ptr<ManagerItem> rootItem;
    ColumnBrowser browser;
};

TEST_F(ColumnView, ADocumentInColumnTwoIsPreviewedInColumnThree)
{
    select(0, projects);
    select(1, garden);
    select(2, plan);
    // Column 0 lists the root, 1 Projects, 2 Garden, and 3 previews Plan. ASSERT stops on a wrong
    // count, since column 3 is dereferenced next.
    ASSERT_EQ(browser.numberOfColumns(), 4);
    EXPECT_TRUE(browser.column(3)->isPreview);
    EXPECT_EQ(browser.column(3)->previewRecord, plan);
    EXPECT_EQ(browser.lastListColumn(), 2);
    EXPECT_EQ(browser.loadedHierarchy(), (QList<KRecord*>{projects, garden, plan}));
    EXPECT_EQ(browser.persistentHierarchy(),
              (QStringList{projects->UUID(), garden->UUID(), plan->UUID()}));
    EXPECT_EQ(browser.selectedRecord(), plan);
    EXPECT_EQ(browser.numberOfBrowserItems(), 2); // the rows of column 2

    // Choosing another group to the left drops the columns beyond it.
    select(0, other);
    EXPECT_EQ(browser.numberOfColumns(), 2);
    EXPECT_EQ(browser.loadedHierarchy(), QList<KRecord*>{other});
}

TEST_F(ColumnView, ColumnsSelectSortAndFollowTheirSelection)
{
    select(0, projects);
    select(1, garden);
    select(2, seeds);
    ASSERT_EQ(browser.numberOfColumns(), 4);
    ColumnMatrix& plants = browser.column(2)->matrix;
    EXPECT_EQ(plants.matrixRecord(), garden);
    EXPECT_EQ(plants.sortableItem(), browser.column(2)->parent);
    ASSERT_LT(rowOf(2, plan), rowOf(2, seeds));

    // Descending: the column is filled again, its record still selected
    // and previewed.
    plants.performSortCommand(DragAndDropMatrix::SortCommand::SetDescending);
    EXPECT_GT(rowOf(2, plan), rowOf(2, seeds));
    EXPECT_TRUE(garden->reverseSorting()); // kept by the group
    EXPECT_EQ(browser.selectedRecord(), seeds);
    ASSERT_EQ(browser.numberOfColumns(), 4);
    EXPECT_EQ(browser.column(3)->previewRecord, seeds);

    // Keys move through the browser: the next row is selected and shown.
    ColumnMatrix& again = browser.column(2)->matrix;
    // Seeds is now row 0 and Plan row 1, so one step down from the selected Seeds reaches Plan.
    // The matrix is fetched again above because the sort refilled the column.
    again.keyDown(DragAndDropMatrix::kDownArrowKey, {}, 0, 0.0, true);
    EXPECT_EQ(browser.selectedRecord(), plan);
    EXPECT_EQ(browser.column(3)->previewRecord, plan);
    // Two selected rows show no further column; one again shows it.
    ColumnMatrix& both = browser.column(2)->matrix;
    both.addToSelection(0, 1);
    both.changedSelection();
    EXPECT_EQ(browser.numberOfColumns(), 3);
    // The rows must be cleared first: addToSelection adds to what is selected, so Plan would
    // otherwise stay selected and no preview would appear.
    both.deselectAllSilently();
    both.addToSelection(rowOf(2, seeds), rowOf(2, seeds));
    both.changedSelection();
    ASSERT_EQ(browser.numberOfColumns(), 4);
    EXPECT_EQ(browser.column(3)->previewRecord, seeds);
}

TEST_F(ColumnView, APathOfRecordsAndUUIDsIsFollowedUpToTheFirstMismatch)
{
    using E = ColumnBrowser::PathEntry;
    struct Case {
        const char* name;
        std::vector<E> path;
        QList<KRecord*> expected;
    };
    // All cases run on one browser, so each path must also replace what the case before it left
    // open. A mismatch keeps the records matched so far and ignores the rest, even an entry that
    // would match, such as Projects after the null record.
    const Case cases[] = {
        {"records and UUIDs mixed", {E(projects), E(garden->UUID()), E(seeds)}, {projects, garden, seeds}},
        {"an unknown UUID stops the walk", {E(projects), E(QString("no-such-uuid")), E(seeds)}, {projects}},
        {"a record that is not a child there", {E(projects), E(seeds)}, {projects}},
        {"a null record", {E(static_cast<KRecord*>(nullptr)), E(projects)}, {}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        browser.loadHierarchy(c.path);
        EXPECT_EQ(browser.loadedHierarchy(), c.expected);
    }
    // The last case left nothing open, so the whole path here comes from the parents of Seeds.
    browser.expandParentHierarchyForRecord(seeds);
    EXPECT_EQ(browser.loadedHierarchy(), (QList<KRecord*>{projects, garden, seeds}));
}

TEST_F(ColumnView, ReloadsKeepThePathAndRedrawOnlyForBitOne)
{
    select(0, projects);
    select(1, garden);
    const int columns = browser.numberOfColumns();
    ColumnBrowser::Column* before = browser.column(1);
    // Rebuilding selects the kept rows again, which is announced.
    QObject observer;
    int posts = 0;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, DragAndDropMatrix::kSelectionDidChangeNotification, nullptr,
        [&](const platform::Notification&) { ++posts; });
    // Takes any redraw request the two selections left, so that the true read after the reload
    // comes from the reload alone.
    browser.takeNeedsDisplay();
    EXPECT_EQ(browser.reloadViewAfterOperation(8, 1, {}), 1);
    EXPECT_EQ(browser.column(1), before); // the same column, not rebuilt
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(browser.takeNeedsDisplay());

    // With 0 as second argument the path is rebuilt, while 1 above only asked for a redraw. In the
    // four calls here the answer equals the second argument.
    EXPECT_EQ(browser.reloadViewAfterOperation(0, 0, {}), 0);
    EXPECT_GT(posts, 0);
    EXPECT_EQ(browser.numberOfColumns(), columns);
    EXPECT_EQ(browser.loadedHierarchy(), (QList<KRecord*>{projects, garden}));
    // A given selection in the column to the right is selected there.
    EXPECT_EQ(browser.reloadViewAfterOperation(3, 4, {seeds}), 4);
    EXPECT_EQ(browser.loadedHierarchy(), (QList<KRecord*>{projects, garden, seeds}));
    // Rows changed: the columns are filled again along the path.
    EXPECT_EQ(browser.reloadViewAfterOperation(3, 2, {}), 2);
    EXPECT_EQ(browser.loadedHierarchy(), (QList<KRecord*>{projects, garden, seeds}));
}

TEST_F(ColumnView, TwoRestoredRecordsStayHighlightedWithoutAFurtherColumn)
{
    select(0, projects);
    select(1, garden);
    // Both records are rows of Garden's column, so column 2 is the selected one. Two selected rows
    // leave no single record to preview, hence the null selectedRecord.
    browser.setSelection({plan, seeds}, {});
    EXPECT_EQ(browser.numberOfColumns(), 3);
    EXPECT_EQ(browser.selectedColumn(), 2);
    EXPECT_EQ(browser.numberOfSelectedRecords(), 2u);
    EXPECT_EQ(browser.selectedRecord(), nullptr);
    // Nothing given: the old selection; nothing at all: unchanged.
    browser.setSelection({}, {});
    EXPECT_EQ(browser.numberOfSelectedRecords(), 2u);
}

TEST(ColumnWidths, SizeToFitStaysBetweenTheMinimumAndThreeTimesIt)
{
    struct Case {
        const char* name;
        QList<double> preferred;
        bool stateColumn;
        double current, expected;
    };
    // The widest preferred width counts, plus 20 with the state column, held between 160 and 480:
    // {200} gives 200 + 20 = 220, and 3000 is cut to 480. A current width of 600, beyond the
    // maximum, is kept and not narrowed.
    const Case cases[] = {
        {"short titles", {40, 90}, false, 160, 160},
        {"a wider title", {200, 90}, false, 160, 200},
        {"the state column adds 20", {200}, true, 160, 220},
        {"a very long title", {90, 2000, 3000}, false, 160, 480},
        {"already wider than the maximum", {2000}, true, 600, 600},
        {"no cells", {}, false, 160, 160},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(ColumnBrowser::sizeToFitWidth(c.preferred, c.stateColumn, c.current), c.expected)
            << c.name;
    // The total is shared evenly and held to the same limits: 1000 / 4 = 250, and 3000 / 2 = 1500
    // is cut to 480. With no columns the minimum is answered instead of dividing by zero.
    EXPECT_DOUBLE_EQ(ColumnBrowser::sizeToFitAllColumns(1000, 4), 250);
    EXPECT_DOUBLE_EQ(ColumnBrowser::sizeToFitAllColumns(1000, 0), 160);
    EXPECT_DOUBLE_EQ(ColumnBrowser::sizeToFitAllColumns(3000, 2), 480);
}

TEST_F(ColumnView, TheStateColumnIsKeptUnderTheAutosaveName)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    browser.setShowStateColumn(false); // no name: nothing written
    EXPECT_FALSE(defaults.objectForKey("TestColumns").isValid());
    // Setting the name reads the stored value at once and replaces the false set above; nothing is
    // stored yet, so the column is shown again.
    browser.setColumnsAutosaveName("TestColumns");
    EXPECT_TRUE(browser.showStateColumn()); // a missing default means shown
    browser.toggleColumn();
    EXPECT_FALSE(defaults.boolForKey("TestColumns", true));
    ColumnBrowser restarted;
    restarted.setColumnsAutosaveName("TestColumns");
    EXPECT_FALSE(restarted.showStateColumn());

    struct Case {
        int tag;
        bool enabled, checked;
    };
    for (const Case& c : {Case{13, true, false}, Case{2, false, false}, Case{0, false, false}}) {
        const DragAndDropMatrix::MenuState state = restarted.validateToggleColumn(c.tag);
        EXPECT_EQ(state.enabled, c.enabled) << c.tag;
        EXPECT_EQ(state.checked, c.checked) << c.tag;
    }
    restarted.toggleColumn();
    EXPECT_TRUE(restarted.validateToggleColumn(13).checked);
}

TEST_F(ColumnView, PreviewRowsFollowTheRecord)
{
    KRecord* text = doc("Text", root);
    text->setNumberOfWords(12);
    KRecord* empty = doc("Empty", root);
    KRecord* sound = doc("Song", root, QuickTimeType);
    sound->setDuration(30);
    KRecord* picture = doc("Photo", root, PictureType);
    picture->setSize({30, 20});
    auto labels = [](KRecord* r) {
        QStringList out;
        for (const PreviewRow& row : previewRowsForRecord(r))
            out << row.label;
        return out;
    };
    const QStringList head{"Name:", "Kind:", "Label:", "Size:"};
    const QStringList dates{"Added:", "Created:", "Modified:"};
    EXPECT_EQ(labels(empty), head + dates);
    EXPECT_EQ(labels(text), head + QStringList{"Words:"} + dates);
    EXPECT_EQ(labels(sound), head + QStringList{"Duration:"} + dates);
    EXPECT_EQ(labels(picture), head + QStringList{"Dimension:"} + dates);
    EXPECT_EQ(previewRowsForRecord(text)[4].value, "12");
    EXPECT_TRUE(previewRowsForRecord(nullptr).isEmpty());

    EXPECT_DOUBLE_EQ(previewHeight(100, {14, 14, 14}, 0), 182);
    EXPECT_DOUBLE_EQ(previewHeight(100, {14}, 30), 192);
    // Rows times height plus the spacing between them, but at least the last argument: 3 * 20 = 60
    // is raised to 400, while 2000 stands. Three rows have two gaps, 60 + 2 * 2 = 64, and a single
    // row has none.
    EXPECT_DOUBLE_EQ(columnFrameHeight(3, 20, 0, 400), 400);
    EXPECT_DOUBLE_EQ(columnFrameHeight(100, 20, 0, 400), 2000);
    EXPECT_DOUBLE_EQ(columnFrameHeight(3, 20, 2, 10), 64);
    EXPECT_DOUBLE_EQ(columnFrameHeight(1, 20, 2, 10), 20);
}

} // namespace
