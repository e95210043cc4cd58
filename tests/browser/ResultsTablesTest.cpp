/*
 * Drives a real SearchResultsView with synthetic mouse and key input and checks its rows, columns,
 * selection, editing and painted pixels. The fixture lists five documents whose relevance falls
 * from one to the next, so records[i] starts out in row i. It shows the view before a test runs,
 * because clicks are aimed with real cell geometry. The rename pause runs on a fake clock that the
 * tests advance by hand. Some tests set process-wide state, such as the application delegate, the
 * shared menus or user defaults, and clear it at their end because it outlives the fixture.
 */
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/BrowserInterfaces.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "platform/gui/ViewExtensions.h"
#include "Zaro/database/KBase2.h"
#include "platform/DelayedPerform.h"
#include "platform/NotificationCenter.h"
#include "platform/Pasteboard.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/OutlineSupport.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>

#include <gtest/gtest.h>

namespace {

// The column starts out resizable. The see-also test builds on this: its signal column goes in
// resizable and 120 wide and comes out fixed at 60, so both changes come from the view's set-up.
ColumnSet::Column fixed(const char* identifier, double width)
{
    ColumnSet::Column c;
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
        // A failed ASSERT in the base set-up returns from that function alone; without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        view = std::make_unique<SearchResultsView>(nullptr, &delays);
        view->resize(640, 260);
        ColumnSet& columns = view->columnSet();
        columns.addColumn(fixed("titleLocation", 240));
        columns.addColumn(fixed("signal", 60));
        columns.visibleWidth = 620;
        // From here the columns run flags, titleLocation, signal, modification, kind, size. Tests
        // that use sections 1 and 2 by number depend on this order.
        columns.setColumns(ColumnSet::searchColumns(true), false, false, QString());
        view->setSearchDataSource();
        QList<std::pair<KRecord*, float>> hits;
        const char* titles[] = {"Quarterly report", "Meeting notes", "Budget 2027", "Travel plans",
                                "Reading list"};
        // The signals come out as 0.95, 0.78, 0.61, 0.44 and 0.27. Strictly falling values make
        // relevance order equal creation order, which is what lets tests pair records[i] with row
        // i.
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
        // Clicks are aimed with visualRect, so the window has to be up first. If this fails, the
        // test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    }
    void TearDown() override
    {
        // The view goes before the base class takes down what the view still points to.
        view.reset();
        ItemTest::TearDown();
    }
    // Replaces the whole selection by one full row. select() leaves the current index alone, so a
    // test that checks the current column afterwards sees the view's own choice.
    void selectRow(int row)
    {
        view->selectionModel()->select(view->tableModel().index(row, 0),
                                       QItemSelectionModel::ClearAndSelect |
                                           QItemSelectionModel::Rows);
    }

    QModelIndex cell(int row, const char* identifier)
    {
        return view->tableModel().index(row, view->tableModel().columnOfIdentifier(identifier));
    }
    QPoint titleTextPoint(int row)
    {
        const QRect rect = view->visualRect(cell(row, "titleLocation"));
        return QPoint(rect.left() + 40, rect.center().y());
    }
    // A row counts when its whole width is selected. The selection model does not promise an
    // order, hence the sort before comparing with a literal list.
    QList<int> selectedRows()
    {
        QList<int> rows;
        for (const QModelIndex& index : view->selectionModel()->selectedRows())
            rows << index.row();
        std::sort(rows.begin(), rows.end());
        return rows;
    }

    // Members are destroyed in reverse order: delays is given a pointer to clock, and view one to
    // delays, so this order must stay.
    zarotest::FakeClock clock;
    platform::DelayedPerform delays{&clock};
    std::unique_ptr<SearchResultsView> view;
    QList<KRecord*> records;
};

// Acts as application delegate and counts calls. The action arrives by name, "openSeeAlso:", so
// the method must be reachable through the meta-object; that is why the class needs Q_OBJECT and
// the .moc include at the end.
class Responder : public QObject {
    Q_OBJECT
public:
    int opened = 0;
    Q_INVOKABLE void openSeeAlso(QObject*) { ++opened; }
};

// Records how the view asks for its menu: with a selection the list goes into prepared, without
// one plain goes up. Neither override adds entries to the menu.
class FakeMenus : public RecordContextMenu {
public:
    QMenu contextual;
    int plain = 0;
    QList<QList<KRecord*>> prepared;
    void prepareContextualMenuWithSelection(QMenu*, const QList<KRecord*>& selection,
                                            QMenu* actionMenu, KBase2*) override
    {
        EXPECT_EQ(actionMenu, nullptr);
        prepared << selection;
    }
    void prepareContextualMenu(QMenu*) override { ++plain; }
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

    // An optional picture to look at: without ZARO_SCREENSHOTS nothing is written, and the result
    // of save() does not affect the test.
    const QString dir = qEnvironmentVariable("ZARO_SCREENSHOTS");
    if (!dir.isEmpty()) view->grab().save(QDir(dir).filePath("results-table.png"));
}

TEST_F(ResultsTablesTest, HeaderClicksSortByNameThenLocation)
{
    QHeaderView* header = view->horizontalHeader();
    // Counts selection notes from this view alone. No row is selected in this test, yet the three
    // sorts are expected to give three notes.
    int selectionNotes = 0;
    QObject observer;
    platform::NotificationCenter::defaultCenter().addObserver(
        &observer, "NSTableViewSelectionDidChangeNotification", view.get(),
        [&](const platform::Notification&) { ++selectionNotes; });
    const int title = 1;
    // Ten pixels in from the section's left edge, clear of the border where a press would start a
    // resize. The point is reused, so the title column must not move between clicks.
    const QPoint at(header->sectionViewportPosition(title) + 10, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->tableModel().index(0, title).data().toString(), "Budget 2027");
    EXPECT_EQ(header->sortIndicatorSection(), title);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->tableModel().index(0, title).data().toString(), "Travel plans");
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The third click does not go back to ascending names but on to the location, and the header
    // text changes with it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(view->tableModel().headerData(title, Qt::Horizontal).toString(), "Location");
    EXPECT_EQ(selectionNotes, 3);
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
    // selectRow selects the full row, so the view has to pick the title column for the editor
    // itself.
    EXPECT_EQ(view->currentIndex().column(), 1);
}

TEST_F(ResultsTablesTest, DeletionRemovesTheRowAndClearsTheSelection)
{
    // Row 0 is selected while records[3] gets deleted, so the selection is cleared by the reload
    // and not because the selected row vanished.
    selectRow(0);
    // A title change in a relevance-sorted table only redraws and keeps the selection.
    EXPECT_EQ(view->reloadViewAfterOperation(KOperationTitle, {records[0]}),
              unsigned(KReloadRedraw));
    EXPECT_TRUE(view->selectionModel()->hasSelection());
    // The record must be gone from the database before the view is told; a delete reported for a
    // listed record that is still alive only gives a redraw.
    ASSERT_TRUE(db->deleteRecords({records[3]}, nullptr, true, true));
    EXPECT_EQ(view->reloadViewAfterOperation(KOperationDelete, {records[3]}),
              unsigned(KReloadRows));
    EXPECT_EQ(view->tableModel().rowCount(), 4);
    EXPECT_FALSE(view->selectionModel()->hasSelection());
    // The first call empties the table and answers true; the second finds no rows of this database
    // and answers false.
    EXPECT_TRUE(view->invalidateKBase(db));
    EXPECT_EQ(view->tableModel().rowCount(), 0);
    EXPECT_FALSE(view->invalidateKBase(db));
}

TEST_F(ResultsTablesTest, ClickOnTheOnlySelectedTitleRenamesAfterAPause)
{
    // The row must already be the sole selected one. A click on an unselected title starts no
    // rename, as the click on row 3 further down shows.
    selectRow(2);
    KRecord* renamed = view->tableModel().recordForIndex(cell(2, "titleLocation"));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, titleTextPoint(2));
    ASSERT_TRUE(view->isRenamePending());
    // The pause is checked from both sides: no editor after 0.2 s, an open one after 0.2 + 0.06 =
    // 0.26 s.
    clock.advance(0.2);
    EXPECT_FALSE(view->isEditing());
    clock.advance(0.06);
    ASSERT_TRUE(view->isEditing());
    EXPECT_EQ(view->currentIndex().column(),
              view->tableModel().columnOfIdentifier("titleLocation"));
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "Annual report");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate may queue the commit and the closing of the editor, so pending events run
    // before the checks.
    QApplication::processEvents();
    EXPECT_FALSE(view->isEditing());
    EXPECT_EQ(renamed->title(), "Annual report");

    // A key or another click before the pause ends cancels it.
    selectRow(1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, titleTextPoint(1));
    ASSERT_TRUE(view->isRenamePending());
    QTest::keyClick(view.get(), Qt::Key_Down);
    EXPECT_FALSE(view->isRenamePending());
    // The Down key may have moved the selection, so row 1 is made the sole selected row again.
    selectRow(1);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, titleTextPoint(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, titleTextPoint(3));
    EXPECT_FALSE(view->isRenamePending());
    // Far longer than the pause: a rename that had lost its pending mark but not its timer would
    // open an editor here.
    clock.advance(1);
    EXPECT_FALSE(view->isEditing());
    // Not renamable: no pending rename.
    view->setRenamable(false);
    selectRow(3);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, titleTextPoint(3));
    EXPECT_FALSE(view->isRenamePending());
}

TEST_F(ResultsTablesTest, FlagClickActsOnTheFlagWithoutSelecting)
{
    KBase2::addKBase(db);
    // The selection sits on row 0 and the click goes to row 3, so a click that also selected would
    // show.
    selectRow(0);
    const QPoint at = view->visualRect(cell(3, "flags")).center();
    const int before = view->tableModel().recordForIndex(cell(3, "flags"))->state();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    KRecord* flagged = view->tableModel().recordForIndex(cell(3, "flags"));
    EXPECT_NE(flagged->state(), before);
    EXPECT_EQ(selectedRows(), QList<int>{0});
    // With a selection modifier it selects and leaves the flag.
    const int now = flagged->state();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_EQ(flagged->state(), now);
    EXPECT_EQ(selectedRows(), (QList<int>{0, 3}));
}

TEST_F(ResultsTablesTest, ColumnsMenuTogglesAllButLocation)
{
    // Toggling needs this name, under which the visible columns are stored; the end of the test
    // clears it to show the refusal.
    view->columnSet().autosaveName = "SearchPaneColumnsNoSplit";
    // Tags 2 and 5 belong to visible columns, 9 to a hidden one that may be switched on, and 14 to
    // one that cannot be toggled.
    const struct {
        int itemTag;
        bool checked, enabled;
    } cases[] = {{2, true, true},     // modification
                 {5, true, true},     // size
                 {9, false, true},    // comment
                 {14, false, false}}; // location
    for (const auto& c : cases) {
        SCOPED_TRACE(c.itemTag);
        const auto state = view->validateColumnItem(c.itemTag);
        EXPECT_EQ(state.checked, c.checked);
        EXPECT_EQ(state.enabled, c.enabled);
    }
    const quint64 beeps = platform::beepCount();
    EXPECT_FALSE(view->toggleColumn(14));
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    ASSERT_TRUE(view->toggleColumn(9));
    EXPECT_GE(view->tableModel().columnOfIdentifier("comment"), 0);
    const QStringList saved = platform::UserDefaults::standardUserDefaults()
                                  .objectForKey("SearchPaneColumnsNoSplit")
                                  .toStringList();
    EXPECT_TRUE(saved.contains("comment"));
    EXPECT_EQ(saved.first(), "flags");
    ASSERT_TRUE(view->toggleColumn(5));
    EXPECT_LT(view->tableModel().columnOfIdentifier("size"), 0);
    // Through the columns menu's item.
    platform::ActionItem item("Comment", "toggleColumn:", nullptr, 9);
    view->toggleColumn(&item);
    EXPECT_LT(view->tableModel().columnOfIdentifier("comment"), 0);
    // Without autosave name the toggle fails and beeps.
    view->columnSet().autosaveName.clear();
    EXPECT_FALSE(view->toggleColumn(9));
    // Two refusals, two beeps: the three successful toggles in between were silent.
    EXPECT_EQ(platform::beepCount(), beeps + 2);
    // User defaults outlast the view, so the key is removed to keep these columns out of later
    // tests.
    platform::UserDefaults::standardUserDefaults().removeObjectForKey("SearchPaneColumnsNoSplit");
}

TEST_F(ResultsTablesTest, SeeAlsoTableSetUp)
{
    // The see-also action is given without a target and reaches this object as the application
    // delegate. It is local, which is why the delegate is reset at the end.
    Responder responder;
    platform::ActionRouter::shared().setApplicationDelegate(&responder);
    SearchResultsView see(nullptr, &delays);
    see.resize(400, 200);
    see.columnSet().addColumn(fixed("title", 200));
    see.columnSet().addColumn(fixed("signal", 120));
    see.setupSeeTableWithAction("openSeeAlso:");
    see.tableModel().changeList([&](DataSource& source) {
        source.setSignalRecords({{records[0], 0.9f}, {records[1], 0.4f}});
    });
    see.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&see));
    const int signal = see.tableModel().columnOfIdentifier("signal");
    EXPECT_EQ(see.horizontalHeader()->sectionSize(signal), 60);
    EXPECT_EQ(see.horizontalHeader()->sectionResizeMode(signal), QHeaderView::Fixed);
    // The title takes the width the fixed relevance column leaves.
    EXPECT_EQ(
        see.horizontalHeader()->sectionResizeMode(see.tableModel().columnOfIdentifier("title")),
        QHeaderView::Stretch);
    EXPECT_EQ(see.verticalHeader()->defaultSectionSize(), 24);
    // Comparing with a QByteArray checks the text of the class name, not the address of the
    // characters.
    EXPECT_EQ(see.itemDelegateForColumn(see.tableModel().columnOfIdentifier("title"))
                  ->metaObject()
                  ->className(),
              QByteArray("ListCell"));
    const QRect row = see.visualRect(see.tableModel().index(0, 0));
    // The click and the double-click together must send the action once.
    QTest::mouseClick(see.viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(see.viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(responder.opened, 1);
    platform::ActionRouter::shared().setApplicationDelegate(nullptr);
}

TEST_F(ResultsTablesTest, ContextMenuIsPreparedForTheSelection)
{
    FakeMenus menus;
    // The shared pointer would outlive the local menus object, so the last line sets it back to
    // null.
    RecordContextMenu::setShared(&menus);
    platform::setViewMenu(view.get(), &menus.contextual);
    // Selected as 3 then 1 but expected as 1 then 3: the menu gets the records in row order.
    view->selectRecords({records[3], records[1]});
    view->willPopUpContextMenu(&menus.contextual);
    ASSERT_EQ(menus.prepared.size(), 1);
    EXPECT_EQ(menus.prepared[0], (QList<KRecord*>{records[1], records[3]}));
    // Without selection: prepared plainly, through the event.
    view->clearSelection();
    // sendEvent delivers at once, so the count can be checked right after it. The menu it opens is
    // closed by hand before the next part.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                            view->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(menus.plain, 1);
    menus.contextual.close();
    // Without a menu set, the event shows none.
    platform::setViewMenu(view.get(), nullptr);
    QApplication::sendEvent(view->viewport(), &event);
    EXPECT_EQ(menus.plain, 1);
    RecordContextMenu::setShared(nullptr);
}

TEST_F(ResultsTablesTest, SelectionHelpersAndCopy)
{
    view->selectRecords({records[4], records[1]});
    EXPECT_EQ(view->selectedRecords(), (QList<KRecord*>{records[1], records[4]}));
    EXPECT_EQ(view->numberOfSelectedRecords(true), 2u);
    view->copy();
    // Dragging is allowed in a search table: the copy puts records, not titles.
    EXPECT_NE(platform::Pasteboard::generalPasteboard()->stringForType(NSStringPboardType),
              "Meeting notes\nReading list\n");
    // Dragging decides what a copy holds: with it off, titles go out as text in row order, with a
    // newline after the last one too.
    view->tableModel().dataSource().setCanDrag(false);
    view->copy();
    EXPECT_EQ(platform::Pasteboard::generalPasteboard()->stringForType(NSStringPboardType),
              "Meeting notes\nReading list\n");
}

TEST_F(ResultsTablesTest, SearchTermsAreMarkedInTitlesAndComments)
{
    // records[2] is "Budget 2027", so one row now has the search word in both its title and its
    // comment.
    ASSERT_TRUE(records[2]->setComment("Budget for the new office"));
    ColumnSet& columns = view->columnSet();
    columns.showColumn(true, false, false, 8); // comment
    view->applyColumns();
    // Makes room for the added column. hasMarker reads the image at cell coordinates, so both
    // cells must lie inside the viewport.
    view->resize(900, 260);
    selectRow(0);
    QApplication::processEvents();
    const QImage plain = view->viewport()->grab().toImage();
    // Bit 0x01 covers titles and 0x08 comments, as the two passes show. The lower-case pattern
    // budg* still reaches "Budget".
    view->tableModel().dataSource().setStrings({"budg*"}, 1, 0x01 | 0x08);
    view->viewport()->update();
    QApplication::processEvents();
    const QImage marked = view->viewport()->grab().toImage();
    zarotest::keepScreenshot("results-marked", marked);
    // The marker colour shows in the title row and in the comment.
    const QRect title = view->visualRect(cell(2, "titleLocation"));
    const QRect comment = view->visualRect(cell(2, "comment"));
    // One pixel of exactly the marker colour is enough; blended shades at letter edges do not
    // count. Cell rectangles are used as image pixels, which fits a device pixel ratio of 1.
    const auto hasMarker = [](const QImage& image, const QRect& rect) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                if (image.pixelColor(x, y) == QColor(255, 230, 90)) return true;
        return false;
    };
    EXPECT_FALSE(hasMarker(plain, title));
    EXPECT_TRUE(hasMarker(marked, title));
    EXPECT_TRUE(hasMarker(marked, comment));
    // Only the comment scope: the title stays plain.
    view->tableModel().dataSource().setStrings({"budg*"}, 1, 0x08);
    view->viewport()->update();
    QApplication::processEvents();
    const QImage commentsOnly = view->viewport()->grab().toImage();
    EXPECT_FALSE(hasMarker(commentsOnly, title));
    EXPECT_TRUE(hasMarker(commentsOnly, comment));
}

TEST_F(ResultsTablesTest, DragsWriteRecordsAndDropsGoOnGroups)
{
    outlinetest::InstalledDragAndDrop dnd;
    KRecord* folder = group("Inbox folder");
    // Replaces the five hits by one document and one group, so the row that is not the folder is 1
    // - folderRow.
    view->tableModel().changeList([&](DataSource& source) {
        source.setSignalRecords({{records[0], 0.9f}, {folder, 0.8f}});
    });
    TableItemModel& model = view->tableModel();
    // Qt leaves the mime data to the caller, hence the unique_ptr. Building it also makes the
    // source remember the dragged records, checked next.
    std::unique_ptr<QMimeData> data(model.mimeData({model.index(0, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(model.dataSource().pboardRecords(), QList<KRecord*>{records[0]});
    const int folderRow = int(model.dataSource().indexOfRecord(folder));
    EXPECT_TRUE(model.flags(model.index(folderRow, 0)) & Qt::ItemIsDropEnabled);
    EXPECT_FALSE(model.flags(model.index(1 - folderRow, 0)) & Qt::ItemIsDropEnabled);
    // In Qt, row and column -1 with a valid parent mean a drop right on that item. Row 0 under the
    // same parent is a position among its children, and -1 without a parent is the empty area;
    // both of these are refused.
    EXPECT_TRUE(
        model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, model.index(folderRow, 0)));
    EXPECT_FALSE(
        model.canDropMimeData(data.get(), Qt::MoveAction, 0, -1, model.index(folderRow, 0)));
    EXPECT_FALSE(model.canDropMimeData(data.get(), Qt::MoveAction, -1, -1, QModelIndex()));
    ASSERT_TRUE(model.dropMimeData(data.get(), Qt::MoveAction, -1, -1, model.index(folderRow, 0)));
    ASSERT_EQ(dnd.fake.drops.size(), 1);
    EXPECT_EQ(dnd.fake.drops[0].target, folder);
}

} // namespace

#include "ResultsTablesTest.moc"
