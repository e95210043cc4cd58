// The list and outline view on records of a real database, offscreen:
// selection queries, renaming, flag clicks, Delete keys, header sorting,
// reloads that restore the selection and scroll position, the expanded
// path, type-ahead, the contextual menu and the empty groups list.

#include "tests/browser/BrowserTestSupport.h"
#include "tests/browser/OutlineSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "platform/gui/ViewExtensions.h"
#include "Zaro/browser/views/ListView.h"
#include "platform/DelayedPerform.h"
#include "platform/gui/ActionRouter.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestImages.h"

#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>

#include <gtest/gtest.h>

using namespace itemtest;

namespace {

// The application delegate's commands the list sends.
class Delegate : public QObject {
    Q_OBJECT
public:
    // The commands are counted and nothing is trashed or opened, so a record stays in the list and
    // selected however often a test sends the command.
    int trashed = 0;
    int opened = 0;
    QObject* lastSender = nullptr;
    // Q_INVOKABLE enters the method in the meta-object, so it can be called by name. The list
    // doesn't know this class; its commands reach it through the action router, where SetUp
    // registers it.
    Q_INVOKABLE void moveToTrash(QObject* sender)
    {
        ++trashed;
        lastSender = sender;
    }
    Q_INVOKABLE void doubleClickOpen(QObject* sender)
    {
        ++opened;
        lastSender = sender;
    }
};

// A window that sorts its lists.
class SortingMainWindow : public QMainWindow, public SortingWindow {
public:
    struct Call {
        unsigned mode;
        bool reverse;
    };
    QList<Call> calls;
    // Notes the request without passing it back to the list, which therefore stays sorted by title
    // ascending between two header clicks.
    void setSorting(unsigned mode, bool reverse, bool, QObject*) override
    {
        calls << Call{mode, reverse};
    }
};

// Counts the notices of a list. The methods are found by name, so renaming one would silence its
// counter without an error from the compiler.
class Observer : public QObject {
    Q_OBJECT
public:
    int selections = 0, expansions = 0, collapses = 0;
    Q_INVOKABLE void selectionDidChange(QObject*) { ++selections; }
    Q_INVOKABLE void didExpand(QObject*) { ++expansions; }
    Q_INVOKABLE void didCollapse(QObject*) { ++collapses; }
};

class FakeMenus : public RecordContextMenu {
public:
    QMenu contextual;
    int plain = 0;
    QList<QList<KRecord*>> prepared;
    // Keeps one list of records per call, so a test can check both how often the menu was prepared
    // and for what. The list view is expected to pass no action menu.
    void prepareContextualMenuWithSelection(QMenu*, const QList<KRecord*>& selection,
                                            QMenu* actionMenu, KBase2*) override
    {
        EXPECT_EQ(actionMenu, nullptr);
        prepared << selection;
    }
    void prepareContextualMenu(QMenu*) override { ++plain; }
};

// Fixture for a list in a real, active window. The top level holds Projects, Meeting notes,
// Quarterly report, Reading list and Travel plans; Projects holds Archive and Budget 2027, and
// Archive holds Old plan. The list gets its delays from a fake clock, so pauses pass when a test
// advances it, and its commands, sort requests and menus end in the recording classes above.
class ListViewTest : public ItemTest {
protected:
    void SetUp() override
    {
        ItemTest::SetUp();
        if (HasFatalFailure()) return;
        KBase2::addKBase(db);
        projects = group("Projects");
        archive = group("Archive", projects);
        old = doc("Old plan", archive);
        budget = doc("Budget 2027", projects);
        meeting = doc("Meeting notes");
        quarterly = doc("Quarterly report");
        reading = doc("Reading list");
        travel = doc("Travel plans");

        // Commands from the list go through this shared router, so TearDown has to take the
        // delegate out before the fixture is destroyed.
        platform::ActionRouter::shared().setApplicationDelegate(&delegate);
        window.resize(640, 360);
        list = new ListView(&window, &delays, &clock);
        // The window takes ownership of the list, which is why the fixture holds a plain pointer
        // and doesn't delete it.
        window.setCentralWidget(list);
        list->setupDisplayingNumberOfChilds(true);
        list->itemModel().changeRoot([this](OutlineDataSource& source) { source.setRecord(root); });
        // Sorting by title, ascending. Groups get no place of their own, so Meeting notes comes
        // before Projects, and Travel plans is the last row.
        list->itemModel().setSorting(0, false, true);
        list->setColumnsForKey(QString(), ListView::simpleDefaultColumns(), true);
        window.show();
        window.activateWindow();
        // Key and focus tests need the window to be active; without this they would depend on the
        // speed of the window system.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override
    {
        // gtest calls TearDown even when SetUp has failed, so this touches shared objects only and
        // not the list, which may not exist yet.
        platform::ActionRouter::shared().setApplicationDelegate(nullptr);
        // Takes out the menus of a test that has installed its own and doesn't reset them itself.
        RecordContextMenu::setShared(nullptr);
        ItemTest::TearDown();
    }

    // Answers the row that shows the record at the moment, or -1. A record in a closed group has
    // no row, so the tests also use this to find out whether a group is open.
    int rowOf(KRecord* record)
    {
        for (qsizetype row = 0; row < list->numberOfRows(); ++row)
            if (list->itemAtRow(row) && list->itemAtRow(row)->record() == record) return int(row);
        return -1;
    }
    // The record must have a row: rowOf answers -1 for a hidden one, and that goes straight into
    // itemAtRow. Open its parents first.
    QModelIndex indexOf(KRecord* record, const QString& column = QStringLiteral("title"))
    {
        auto* item = static_cast<ManagerItem*>(list->itemAtRow(rowOf(record)));
        return list->itemModel().indexForItem(item, list->columnOfIdentifier(column));
    }
    QPoint titleTextPoint(KRecord* record)
    {
        const QRect cell = list->visualRect(indexOf(record));
        // Forty pixels in is past the icon and on the text. The difference matters, as a click on
        // the icon, at 8 pixels, doesn't start a rename.
        return QPoint(cell.left() + 40, cell.center().y());
    }
    // Passes no old selection, so setSelection has nothing to fall back on when the records have
    // no row.
    void select(const QList<KRecord*>& records) { list->setSelection(records, {}); }
    QStringList selectedTitles()
    {
        QStringList out;
        // Groups count and nothing is dropped as covered, so the titles are the complete selection
        // in row order.
        for (KRecord* record : list->selectedRecordsIncludingNodes(true, false))
            out << record->title();
        return out;
    }

    // The order of these members matters. The delays point to the clock, and the list, which the
    // window owns, points to both; members are destroyed from the bottom up, so the window and its
    // list go first.
    zarotest::FakeClock clock;
    platform::DelayedPerform delays{&clock};
    Delegate delegate;
    SortingMainWindow window;
    ListView* list = nullptr;
    KRecord *projects = nullptr, *archive = nullptr, *old = nullptr, *budget = nullptr,
            *meeting = nullptr, *quarterly = nullptr, *reading = nullptr, *travel = nullptr;
};

TEST_F(ListViewTest, SelectionQueriesCountWithAndWithoutGroups)
{
    const struct {
        const char* name;
        // Bit 1 stands for projects, 2 for meeting and 4 for quarterly: 7 picks all three, which
        // makes 3 records with groups and 2 without.
        int pick; // bit mask over (projects, meeting, quarterly)
        unsigned withNodes, withoutNodes;
        bool single;
    } cases[] = {
        {"nothing", 0, 0, 0, false},
        {"one group", 1, 1, 0, true},
        {"one document", 2, 1, 1, true},
        {"group and two documents", 7, 3, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<KRecord*> chosen;
        if (c.pick & 1) chosen << projects;
        if (c.pick & 2) chosen << meeting;
        if (c.pick & 4) chosen << quarterly;
        if (chosen.isEmpty())
            list->clearSelection();
        else
            select(chosen);
        EXPECT_EQ(list->numberOfSelectedRecordsIncludingNodes(true), c.withNodes);
        EXPECT_EQ(list->numberOfSelectedRecordsIncludingNodes(false), c.withoutNodes);
        EXPECT_EQ(list->hasSelectedRecordsIncludingNodes(false), c.withoutNodes > 0);
        // selectedRecord answers a record only when exactly one is selected. A single group counts
        // too, although the number without groups is 0 then.
        EXPECT_EQ(list->selectedRecord() != nullptr, c.single);
        EXPECT_EQ(list->selectedRecordsIncludingNodes(false, false).size(),
                  qsizetype(c.withoutNodes));
    }
    // Row order, not the order of selecting.
    select({quarterly, meeting});
    EXPECT_EQ(selectedTitles(), (QStringList{"Meeting notes", "Quarterly report"}));
    EXPECT_EQ(list->numberOfBrowserItems(), unsigned(list->numberOfRows()));
}

TEST_F(ListViewTest, MinimumCoverDropsItemsBelowASelectedGroup)
{
    // Opens Projects, as Budget 2027 has no row that could be selected while the group is closed.
    list->expandParentHierarchy({projects});
    select({projects, budget, meeting});
    EXPECT_EQ(list->selectedRecordsIncludingNodes(true, false),
              (QList<KRecord*>{meeting, projects, budget}));
    // With the second argument the answer leaves out records that a selected group already
    // contains: budget lies in projects, so projects and meeting remain. A command applied to both
    // would otherwise reach budget twice.
    const QList<KRecord*> cover = list->selectedRecordsIncludingNodes(true, true);
    EXPECT_TRUE(cover.contains(projects));
    EXPECT_TRUE(cover.contains(meeting));
    EXPECT_FALSE(cover.contains(budget));
    // Without groups the group goes too, its child stays only without cover.
    EXPECT_EQ(list->selectedRecordsIncludingNodes(false, true), QList<KRecord*>{meeting});
    EXPECT_EQ(list->selectedRecordsIncludingNodes(false, false).size(), 2);
}

TEST_F(ListViewTest, ReturnRenamesOnlyWhenRenamable)
{
    select({meeting});
    list->setFocus();
    list->setRenamable(false);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isEditing());
    list->setRenamable(true);
    // Qt::Key_Enter is the key on the number pad, Key_Return the one used before; both have to
    // start a rename.
    QTest::keyClick(list, Qt::Key_Enter);
    ASSERT_TRUE(list->isEditing());
    EXPECT_EQ(list->currentIndex().column(), list->columnOfIdentifier("title"));
    auto* editor = list->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    // The keys go in without clearing the field. The title ends up as exactly "Minutes", so the
    // editor must open with its whole text selected.
    QTest::keyClicks(editor, "Minutes");
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents(); // the editor closes from the event loop
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(meeting->title(), "Minutes");
    // The focus has to return from the closed editor to the list, or the next key press would go
    // nowhere.
    EXPECT_TRUE(list->hasFocus());
    // Two rows: no rename.
    select({quarterly, reading});
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_FALSE(list->isEditing());
}

TEST_F(ListViewTest, ClickOnTheOnlySelectedTitleRenamesAfterAPause)
{
    select({quarterly});
    // The row is already the only one selected, so this click on its text starts the pause instead
    // of changing the selection.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, titleTextPoint(quarterly));
    EXPECT_TRUE(list->isRenamePending());
    // The two steps close in on the pause: at 0.24 seconds nothing has happened, and 0.02 later,
    // at 0.26, the editor is open. The fake clock makes this exact and free of real waiting.
    clock.advance(0.24);
    EXPECT_FALSE(list->isEditing());
    clock.advance(0.02);
    EXPECT_TRUE(list->isEditing());
    ASSERT_TRUE(list->findChild<QLineEdit*>());
    QTest::keyClick(list->findChild<QLineEdit*>(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(list->isEditing());
    EXPECT_EQ(quarterly->title(), "Quarterly report");

    // A key before the pause ends cancels it.
    select({quarterly});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, titleTextPoint(quarterly));
    ASSERT_TRUE(list->isRenamePending());
    // The key moves the selection on. A rename that still came after it would open on a row the
    // user has left.
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(list->isRenamePending());
    // A full second is well past the pause, so an editor that is still closed shows the rename was
    // dropped and not just late.
    clock.advance(1);
    EXPECT_FALSE(list->isEditing());

    // A click on a row that was not the only selected one selects it, no rename.
    select({quarterly, reading});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, titleTextPoint(reading));
    EXPECT_FALSE(list->isRenamePending());
    EXPECT_EQ(selectedTitles(), QStringList{"Reading list"});
    // On the icon, not the text: no rename.
    const QRect cell = list->visualRect(indexOf(reading));
    // The row is now the only selected one, so the same click on the text would start the pause.
    // The place, 8 pixels into the cell, makes the difference.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      QPoint(cell.left() + 8, cell.center().y()));
    EXPECT_FALSE(list->isRenamePending());
}

TEST_F(ListViewTest, DeleteKeysMoveToTrashOnlyWithoutShiftAndWhenSupported)
{
    select({meeting});
    list->setFocus();
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int trashed;
    } cases[] = {
        {Qt::Key_Delete, Qt::ShiftModifier, 0},
        {Qt::Key_Backspace, Qt::ShiftModifier, 0},
        {Qt::Key_Delete, Qt::NoModifier, 1},
        {Qt::Key_Backspace, Qt::NoModifier, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.key));
        // The counter starts at 0 for every case, so the expected number is that of this one key
        // press.
        delegate.trashed = 0;
        QTest::keyClick(list, c.key, c.modifiers);
        EXPECT_EQ(delegate.trashed, c.trashed);
        if (c.trashed) {
            // The list passes itself as the sender, which lets the delegate ask it for the
            // selection.
            EXPECT_EQ(delegate.lastSender, list);
        }
    }
    // A list of tags deletes nothing.
    list->outlineDataSource().rootItem()->setWhichChildren(4);
    ASSERT_FALSE(list->outlineDataSource().supportsDeleting());
    delegate.trashed = 0;
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(delegate.trashed, 0);
}

TEST_F(ListViewTest, DoubleClickOpensThroughTheDelegate)
{
    const QPoint at = titleTextPoint(travel);
    // Press and release, then the second press with the double click.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    EXPECT_EQ(delegate.opened, 1);
    // The first click has left the row as the only one selected, and the double click hits its
    // title again. That must open the record and not leave a rename waiting.
    EXPECT_FALSE(list->isRenamePending());
}

TEST_F(ListViewTest, FlagClickTogglesTheFlagWithoutSelecting)
{
    select({meeting});
    const int flags = list->columnOfIdentifier("flags");
    ASSERT_GE(flags, 0);
    const int before = travel->state();
    // The record clicked isn't the selected one: the click has to change the flag of Travel plans
    // while Meeting notes stays selected.
    const QRect cell = list->visualRect(indexOf(travel, "flags"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_NE(travel->state(), before);
    EXPECT_EQ(selectedTitles(), QStringList{"Meeting notes"});
    // With Shift it is a selection click.
    const int now = travel->state();
    // With Shift the selection reaches from Meeting notes down to the clicked row, and the flag
    // must keep its value.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, cell.center());
    EXPECT_EQ(travel->state(), now);
    EXPECT_TRUE(selectedTitles().contains("Travel plans"));
}

TEST_F(ListViewTest, ClickBelowTheLastRowDeselects)
{
    select({meeting});
    const QRect last = list->visualRect(indexOf(travel));
    // There must be free space below the rows. Otherwise the click 15 pixels under the last one
    // would fall outside the viewport and prove nothing.
    ASSERT_LT(last.bottom() + 20, list->viewport()->height());
    // Travel plans sorts last while Projects is closed or open, so below its row there is no
    // other.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(30, last.bottom() + 15));
    EXPECT_TRUE(selectedTitles().isEmpty());
}

TEST_F(ListViewTest, HeaderClicksAskTheWindowToSort)
{
    QHeaderView* header = list->header();
    ASSERT_TRUE(header->isVisible());
    const auto click = [&](const char* identifier) {
        const int section = list->columnOfIdentifier(identifier);
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(section) + 5, header->height() / 2));
    };
    // Sorted by title ascending: the title again reverses, kind keeps the direction.
    click("title");
    click("kind");
    click("flags"); // no sort mode: nothing
    // Two calls for three clicks: the flags column has no sort mode, so its click reaches no one.
    ASSERT_EQ(window.calls.size(), 2);
    EXPECT_EQ(window.calls[0].mode, 0u);
    EXPECT_TRUE(window.calls[0].reverse);
    EXPECT_EQ(window.calls[1].mode, 1u);
    // The title click asked for the reverse order, but the window here doesn't carry it out. The
    // list is still ascending, and the kind column takes over that direction.
    EXPECT_FALSE(window.calls[1].reverse);
    // Outside a sorting window nothing happens.
    ListView alone(nullptr, &delays, &clock);
    EXPECT_FALSE(ListViewDelegate::sharedDelegate().shouldSelectTableColumn(alone, "title"));
}

TEST_F(ListViewTest, DelegateEditsTitlesPathsUrlsAndComments)
{
    const struct {
        const char* identifier;
        bool edits;
    } cases[] = {{"title", true},   {"titleLocation", true}, {"path", true},   {"url", true},
                 {"comment", true}, {"kind", false},         {"flags", false}, {"size", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        // Asked of the shared delegate by identifier alone, so it makes no difference which
        // columns the list shows at the moment.
        EXPECT_EQ(ListViewDelegate::sharedDelegate().shouldEditTableColumn(c.identifier), c.edits);
    }
}

TEST_F(ListViewTest, ReloadSelectsTheNewSelectionOrFallsBack)
{
    list->collapseAll();
    select({meeting});
    // budget lies in a closed group: it shows once its parent opens.
    int row = -1;
    // The first list is the wanted selection and the second the fallback. The answer names the
    // records that were used, and row receives the row of the selection. Opening Projects for
    // budget is part of the call.
    EXPECT_EQ(list->setSelection({budget}, {meeting}, &row), QList<KRecord*>{budget});
    EXPECT_EQ(selectedTitles(), QStringList{"Budget 2027"});
    EXPECT_EQ(row, rowOf(budget));

    // A new selection with no visible row: the old one.
    KRecord* elsewhere = makeRecord(*db, PlainTextType);
    elsewhere->setTitle("Nowhere");
    EXPECT_EQ(list->setSelection({elsewhere}, {reading}, &row), QList<KRecord*>{reading});
    EXPECT_EQ(selectedTitles(), QStringList{"Reading list"});
    // Neither: empty, and the old selection answered.
    EXPECT_EQ(list->setSelection({}, {elsewhere}, &row), QList<KRecord*>{elsewhere});
    EXPECT_TRUE(selectedTitles().isEmpty());
    EXPECT_EQ(row, -1);
    // With nothing to select and nothing to fall back on, the answer is empty as well.
    EXPECT_EQ(list->setSelection({}, {}, &row), QList<KRecord*>{});
}

TEST_F(ListViewTest, ReloadAfterARenameResortsAndKeepsTheSelection)
{
    select({travel});
    // The title is changed through the database, and the list learns of it from the reload call
    // that follows.
    ASSERT_TRUE(db->setTitle("Agenda", travel, true));
    const unsigned bits = list->reloadViewAfterOperation(KOperationTitle, {travel}, {});
    EXPECT_TRUE(bits & (KReloadRows | KReloadTree));
    EXPECT_EQ(selectedTitles(), QStringList{"Agenda"});
    // "Agenda" sorts before "Meeting notes", while "Travel plans" stood after it, so a smaller row
    // shows that the list was sorted again.
    EXPECT_LT(rowOf(travel), rowOf(meeting));

    // A deleted record's row goes; the selection falls back to nothing.
    select({reading});
    ASSERT_TRUE(db->deleteRecords({reading}, nullptr, true, true));
    list->reloadViewAfterOperation(KOperationDelete, {reading}, {});
    // rowOf compares pointers and doesn't look into the deleted record.
    EXPECT_EQ(rowOf(reading), -1);
    EXPECT_TRUE(selectedTitles().isEmpty());
}

TEST_F(ListViewTest, ReloadKeepsTheScrollPositionOrScrollsToTheRenamedRecord)
{
    for (int i = 0; i < 60; ++i)
        doc(QStringLiteral("Note %1").arg(i, 2, 10, QLatin1Char('0')));
    // Brings the 60 new documents into the list; their numbers are padded to two digits, so "Note
    // 02" sorts before "Note 10".
    list->reloadAll(true, KOperationReloadAll, {}, {});
    // The tests below scroll to 40 and 60, so the range has to reach well beyond both.
    ASSERT_GT(list->verticalScrollBar()->maximum(), 100);

    select({meeting}); // near the end of the "N" notes
    list->verticalScrollBar()->setValue(40);
    // The visible part before the reload. Passing it on is what lets the list restore the position
    // after the rows have been rebuilt.
    const QRect before = list->visibleRect();
    list->reloadAll(false, KOperationCreate, {}, {meeting}, before);
    // The selected record is restored without scrolling to it: after a create the user's position
    // counts for more.
    EXPECT_EQ(list->verticalScrollBar()->value(), 40);
    EXPECT_EQ(selectedTitles(), QStringList{"Meeting notes"});

    // A title change of the one selected record scrolls to it.
    list->reloadAll(false, KOperationTitle, {}, {meeting}, before);
    EXPECT_TRUE(list->viewport()->rect().intersects(list->visualRect(indexOf(meeting))));

    // The zero rectangle scrolls to the top first.
    list->verticalScrollBar()->setValue(60);
    // An empty rectangle means there is no position to restore, so the list goes back to 0 instead
    // of staying at 60.
    list->reloadAll(false, KOperationCreate, {}, {}, QRect());
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(ListViewTest, ExpandedPathIsSavedAndRestored)
{
    // Opens the groups above the record from the outside in, Projects and then Archive, as a row
    // inside a closed group doesn't exist.
    list->expandParentHierarchyForRecord(old);
    ASSERT_GE(rowOf(old), 0);
    select({old});
    // The path runs from the outermost group down to the selected record itself, so it can be
    // given to expandParentHierarchy later.
    EXPECT_EQ(list->expandedHierarchy(), (QList<KRecord*>{projects, archive, old}));

    list->collapseAll();
    EXPECT_EQ(rowOf(old), -1);
    list->expandParentHierarchy({projects, archive});
    EXPECT_GE(rowOf(old), 0);

    // A record without item stops the walk.
    list->collapseAll();
    KRecord* stray = makeRecord(*db, GroupType);
    // Projects is opened, the stray group has no item, and the walk ends there. So budget has a
    // row, but Archive stays closed and hides old.
    list->expandParentHierarchy({projects, stray, archive});
    EXPECT_GE(rowOf(budget), 0);
    EXPECT_EQ(rowOf(old), -1);

    list->clearSelection();
    // The path is that of the selected record; without a selection there is none.
    EXPECT_TRUE(list->expandedHierarchy().isEmpty());

    // A root inside the chain: expanded from below it.
    list->itemModel().changeRoot([this](OutlineDataSource& source) { source.setRecord(projects); });
    // Old plan lies under Projects and Archive. Projects is the root now and has no row of its
    // own, so only Archive is left to open.
    list->expandParentHierarchyForRecord(old);
    EXPECT_GE(rowOf(old), 0);
    // A root outside the chain expands nothing.
    list->itemModel().changeRoot([this](OutlineDataSource& source) { source.setRecord(archive); });
    // Budget 2027 lies beside Archive, not inside it. Its chain of parents never meets the root,
    // so there is nothing to open.
    list->expandParentHierarchyForRecord(budget);
    EXPECT_EQ(rowOf(budget), -1);
}

TEST_F(ListViewTest, ExpansionSurvivesAReload)
{
    list->expandParentHierarchyForRecord(old);
    ASSERT_GE(rowOf(old), 0);
    ASSERT_TRUE(db->setTitle("Later plan", old, true));
    // Renaming makes the list sort again and rebuild rows. The open groups have to be opened anew,
    // or old would lose its row.
    list->reloadViewAfterOperation(KOperationTitle, {old}, {});
    EXPECT_GE(rowOf(old), 0);
    // The same for a complete reload, which doesn't rest on a single changed record.
    list->reloadAll(true, KOperationReloadAll, {}, {});
    EXPECT_GE(rowOf(old), 0);
}

TEST_F(ListViewTest, TypeAheadCollectsKeysForOneSecond)
{
    list->setFocus();
    // Both letters come without time passing on the fake clock, so they form one prefix, "re",
    // which fits Reading list.
    QTest::keyClicks(list, "re");
    EXPECT_EQ(selectedTitles(), QStringList{"Reading list"});
    clock.advance(0.5);
    QTest::keyClicks(list, "a");
    // Half a second later the letter is added to the earlier ones.
    EXPECT_EQ(list->typeSelectBuffer(), "rea");
    clock.advance(1.1);
    QTest::keyClicks(list, "q");
    // 1.1 seconds is over the limit, so the old letters are dropped. Kept, they would give "reaq",
    // which fits no title.
    EXPECT_EQ(list->typeSelectBuffer(), "q");
    EXPECT_EQ(selectedTitles(), QStringList{"Quarterly report"});
    // No match leaves the selection.
    clock.advance(2);
    QTest::keyClicks(list, "zz");
    EXPECT_EQ(selectedTitles(), QStringList{"Quarterly report"});
}

TEST_F(ListViewTest, ContextMenuIsPreparedForTheSelection)
{
    FakeMenus menus;
    RecordContextMenu::setShared(&menus);
    platform::setViewMenu(list, &menus.contextual);
    select({meeting, quarterly});
    // Called directly, without an event, to check what is prepared for a selection of two. No menu
    // opens here.
    list->willPopUpContextMenu(&menus.contextual);
    ASSERT_EQ(menus.prepared.size(), 1);
    EXPECT_EQ(menus.prepared[0], (QList<KRecord*>{meeting, quarterly}));
    list->clearSelection();
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                            list->mapToGlobal(QPoint(10, 10)));
    // Sent to the viewport, where Qt delivers context menu events of a scroll area. With nothing
    // selected, the plain preparation is the one that has to run.
    QApplication::sendEvent(list->viewport(), &event);
    EXPECT_EQ(menus.plain, 1);
    ASSERT_NE(RecordContextMenu::lastPopUp(), nullptr);
    EXPECT_NE(RecordContextMenu::lastPopUp(), &menus.contextual)
        << "a copy opens, the menu stays as it is";
    // The open copy has to be closed before the test ends; an open popup would hold on to the
    // mouse and the keyboard.
    RecordContextMenu::lastPopUp()->close();
    menus.contextual.close();
    platform::setViewMenu(list, nullptr);
}

TEST_F(ListViewTest, ObserversHearSelectionAndExpansion)
{
    Observer outline, flat;
    // The second argument chooses the kind of observer. With false it also hears of groups that
    // open and close; with true it hears of the selection only, as flat shows below.
    list->registerSelectionDidChangeObserver(&outline, false);
    list->registerSelectionDidChangeObserver(&flat, true);
    select({meeting});
    list->expandParentHierarchy({projects});
    list->collapseAll();
    // At least one: opening and closing groups may change the selection as well. The two observers
    // are therefore compared with each other and not with a fixed number.
    EXPECT_GE(outline.selections, 1);
    EXPECT_EQ(flat.selections, outline.selections);
    EXPECT_EQ(outline.expansions, 1);
    EXPECT_EQ(outline.collapses, 1);
    EXPECT_EQ(flat.expansions, 0);
    list->unregisterSelectionDidChangeObserver(&outline, false);
    select({travel});
    // Only flat hears this selection, so it is one ahead. That also shows that removing one
    // observer leaves the other in place.
    EXPECT_EQ(outline.selections, flat.selections - 1);
}

TEST_F(ListViewTest, HeaderShowsOnlyWithColumnsBesideTitleAndFlags)
{
    const struct {
        QStringList set;
        bool header;
    } cases[] = {{{"flags"}, false}, {{}, false}, {{"flags", "kind"}, true}, {{"comment"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(qPrintable(c.set.join(",")));
        list->setColumnsForKey(QString(), c.set, true);
        EXPECT_EQ(list->header()->isVisible(), c.header);
        // The title column is added to every set without being named: the empty set gives 1
        // column, and flags with kind gives 3.
        EXPECT_EQ(list->itemModel().columnCount(), c.set.size() + 1);
    }
    // The flags column stands first, the title's branches follow it.
    list->setColumnsForKey(QString(), ListView::defaultColumns(), true);
    // Values align as the catalogue says.
    const struct {
        const char* identifier;
        Qt::Alignment alignment;
    } alignments[] = {{"kind", Qt::AlignHCenter}, {"size", Qt::AlignRight}, {"url", Qt::AlignLeft}};
    for (const auto& a : alignments) {
        SCOPED_TRACE(a.identifier);
        const auto value = indexOf(meeting, a.identifier).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
        // The value also holds a vertical part, which the mask removes before the comparison.
        EXPECT_EQ(value & Qt::AlignHorizontal_Mask, a.alignment);
    }
    EXPECT_EQ(list->itemModel().columnIdentifiers().first(), "flags");
    // The branches have to be moved to the title on purpose, because a tree view draws them in the
    // first column, and that is the flags column here.
    EXPECT_EQ(list->treePosition(), list->columnOfIdentifier("title"));
}

TEST_F(ListViewTest, RowsFollowTheListFont)
{
    const struct {
        double points;
        int height;
    } cases[] = {{11, 16}, {12, 17}, {23, 28}, {24, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        QFont font = list->font();
        font.setPointSizeF(c.points);
        // The font goes into the preferences first and setupFont reads it from there; setting it
        // on the list alone would not test the setting.
        ZaroPreferences::standardPreferences().setListFont(font);
        list->setupFont();
        EXPECT_EQ(list->font().pointSizeF(), c.points);
        QApplication::processEvents();
        // The row height isn't a fixed addition to the size: 11, 12 and 23 points give 5 more,
        // while 24 points gives 32, which is 8 more.
        EXPECT_EQ(list->visualRect(indexOf(meeting)).height(), c.height);
    }
    // A column set comes with the user's font, before any change of it.
    QFont chosen = list->font();
    chosen.setPointSizeF(15);
    ZaroPreferences::standardPreferences().setListFont(chosen);
    ListView fresh;
    fresh.setColumnsForKey(QString(), ListView::simpleDefaultColumns(), true);
    EXPECT_EQ(fresh.font().pointSizeF(), 15);
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // setListFont has written to the user defaults, which outlast this test. Left there, the 15
    // points would change the row heights in the others.
    defaults.removeObjectForKey("ListFontName");
    defaults.removeObjectForKey("ListPointSize");
}

TEST_F(ListViewTest, EmptyGroupsListShowsNoGroupsWhereItFits)
{
    KRecord* empty = group("Empty");
    list->itemModel().changeRoot([&](OutlineDataSource& source) { source.setRecord(empty); });
    // No columns beside the title, so the text has the full width of the title column to fit into.
    list->setColumnsForKey(QString(), {}, true);
    const auto shot = [&] {
        // Waits for the pending layout and repaint, as a resize or a new root would otherwise show
        // in a later picture only.
        QApplication::processEvents();
        return list->viewport()->grab().toImage();
    };
    const QImage plain = shot();
    list->setGroupsList(true);
    const QImage wide = shot();
    EXPECT_NE(wide, plain);
    zarotest::keepScreenshot("list-no-groups", window.grab().toImage());
    // A column narrower than the text shows nothing.
    window.resize(70, 360);
    QApplication::processEvents();
    // A new plain picture is needed at the new size, since images of different sizes are never
    // equal.
    list->setGroupsList(false);
    const QImage narrowPlain = shot();
    list->setGroupsList(true);
    EXPECT_EQ(shot(), narrowPlain);
    // Rows: no text.
    window.resize(640, 360);
    // Projects has children, so rows fill the list; switching the groups list off afterwards must
    // make no difference to the picture.
    list->itemModel().changeRoot([&](OutlineDataSource& source) { source.setRecord(projects); });
    const QImage rows = shot();
    list->setGroupsList(false);
    EXPECT_EQ(shot(), rows);
}

TEST_F(ListViewTest, TagsViewSortingLivesInTheUserDefaults)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    // Starts without stored values, so the first two checks show what the list answers when
    // nothing was ever saved: mode 0, not reversed.
    defaults.removeObjectForKey("TagsViewSorting");
    defaults.removeObjectForKey("TagsViewReverseSorting");
    EXPECT_EQ(ListView::tagsViewSorting(), 0u);
    EXPECT_FALSE(ListView::tagsViewReverseSorting());
    ListView::setTagsViewSorting(4, true);
    // Read from the defaults directly, which also pins down the key under which the value is
    // stored.
    EXPECT_EQ(defaults.integerForKey("TagsViewSorting"), 4);
    EXPECT_TRUE(ListView::tagsViewReverseSorting());
    defaults.removeObjectForKey("TagsViewSorting");
    defaults.removeObjectForKey("TagsViewReverseSorting");
}

TEST_F(ListViewTest, ClosingDatabaseEmptiesAListOfAllDatabases)
{
    list->itemModel().changeRoot(
        [](OutlineDataSource& source) { source.setOutlineMode(0, nullptr); });
    ASSERT_GT(list->numberOfRows(), 0);
    list->selectRow(0, false);
    // True says that the list did show something of this database and has dropped it.
    EXPECT_TRUE(list->invalidateKBase(db));
    EXPECT_EQ(list->numberOfRows(), 0);
    EXPECT_TRUE(selectedTitles().isEmpty());
    // The second call finds nothing left of the database, so it answers false and changes nothing.
    EXPECT_FALSE(list->invalidateKBase(db));
}

TEST_F(ListViewTest, ScreenshotWithRecords)
{
    list->setColumnsForKey(QString(), ListView::defaultColumns(), true);
    list->expandParentHierarchyForRecord(old);
    // Budget 2027 has a row here because opening the parents of Old plan has opened Projects too.
    select({budget});
    ASSERT_TRUE(db->setComment("Check twice", budget));
    QApplication::processEvents();
    zarotest::keepScreenshot("list-view", window.grab().toImage());
}

// A date column is as wide as the short date and time its cells draw,
// inside the style's margins.
TEST_F(ListViewTest, DateColumnsHoldTheirValuesWhole)
{
    list->setColumnsForKey(
        QString(),
        {QStringLiteral("creation"), QStringLiteral("modification"), QStringLiteral("addition")},
        true);
    QApplication::processEvents();
    for (const char* identifier : {"creation", "modification", "addition"}) {
        SCOPED_TRACE(identifier);
        const QModelIndex index = indexOf(meeting, QString::fromLatin1(identifier));
        ASSERT_TRUE(index.isValid());
        QStyleOptionViewItem option;
        option.initFrom(list);
        option.rect = list->visualRect(index);
        option.font = list->font();
        // Without this feature flag the style takes the cell to be empty and reserves no room for
        // text, so the text and its flag are set before the rectangle is asked for.
        option.features |= QStyleOptionViewItem::HasDisplay;
        const QString text =
            QLocale().toString(QDateTime(QDate(2026, 12, 28), QTime(22, 58)), QLocale::ShortFormat);
        option.text = text;
        const QRect room =
            list->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, list);
        EXPECT_LE(QFontMetrics(option.font).horizontalAdvance(text), room.width());
    }
}

// Rows stripe only while "StripesPref" is on; a view that does not stripe
// stays plain either way.
TEST_F(ListViewTest, StripesFollowTheSetting)
{
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    preferences.setUsesStripes(false);
    EXPECT_FALSE(list->alternatingRowColors());
    // The list is told nothing here; it has to notice the change of the setting by itself.
    preferences.setUsesStripes(true);
    EXPECT_TRUE(list->alternatingRowColors());
    ListView panelList;
    // Makes the list one that doesn't stripe. The setting is on at this point, so the plain rows
    // come from this call.
    panelList.setupHUDWindowMask();
    EXPECT_FALSE(panelList.alternatingRowColors());
    ListView another;
    EXPECT_TRUE(another.alternatingRowColors()) << "a new list follows the setting";
    preferences.setUsesStripes(false);
    EXPECT_FALSE(list->alternatingRowColors());
    // Lists made before and after the setting was switched on follow it alike, and the test leaves
    // it switched off.
    EXPECT_FALSE(another.alternatingRowColors());
}

TEST_F(ListViewTest, ExpandParentSelectsTheRecordAlone)
{
    list->collapseAll();
    select({meeting, travel});
    // Opens Projects and selects budget in place of the two records selected before.
    list->expandParent(projects, budget);
    EXPECT_EQ(selectedTitles(), QStringList{"Budget 2027"});
    EXPECT_GE(rowOf(budget), 0);
    // The selected record already: nothing moves.
    list->collapseAll();
    list->expandParent(projects, budget);
    // Collapsing hides budget's row but leaves it the selected record, so the second call returns
    // early and Projects stays closed.
    EXPECT_EQ(rowOf(budget), -1);
}

TEST_F(ListViewTest, UserColumnWidthsAreKeptUnderTheListsKey)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QString key = "Browser-1-List";
    // The widths are stored under two entries, one for the columns and one for the state of the
    // header. Both are cleared before and after, or an earlier run would decide the widths.
    defaults.removeObjectForKey(key);
    defaults.removeObjectForKey(key + "/HeaderState");
    list->setColumnsForKey(key, {"flags", "url", "comment", "kind"}, true);
    const int url = list->columnOfIdentifier("url");
    const int kind = list->columnOfIdentifier("kind");
    list->header()->resizeSection(url, 170);  // as the user drags it
    list->header()->resizeSection(kind, 300); // a fixed column keeps its width
    // A second list with the same key and columns stands for the next start of the program: it can
    // know the 170 from the stored values only.
    ListView again(nullptr, &delays, &clock);
    again.resize(640, 300);
    again.setColumnsForKey(key, {"flags", "url", "comment", "kind"}, true);
    // column() answers a pointer that may be null, so both are checked before they are read.
    ASSERT_TRUE(again.columnSet().column("url") && again.columnSet().column("kind"));
    EXPECT_EQ(again.columnSet().column("url")->width, 170);
    // Kind has a fixed width of 80. The 300 set on the header above must not be stored for it.
    EXPECT_EQ(again.columnSet().column("kind")->width, 80);
    EXPECT_EQ(again.header()->sectionSize(again.columnOfIdentifier("url")), 170);
    // Another key: the catalogue's widths.
    ListView other(nullptr, &delays, &clock);
    other.setColumnsForKey("Browser-2-List", {"flags", "url"}, true);
    ASSERT_TRUE(other.columnSet().column("url"));
    EXPECT_NE(other.columnSet().column("url")->width, 170);
    defaults.removeObjectForKey(key);
    defaults.removeObjectForKey(key + "/HeaderState");
}

TEST_F(ListViewTest, DropsOnAGroupRowGoThroughTheDragAndDropLayer)
{
    outlinetest::InstalledDragAndDrop dnd;
    dnd.fake.recordsDragged = true;
    // The fake layer says which records are being dragged, so the text in the MIME data below is
    // just a filler.
    dnd.fake.dragged = {meeting};
    dnd.fake.operation = 16; // move
    dnd.fake.watched = &list->outlineDataSource();
    QMimeData data;
    data.setText("records");
    // The middle of the row means a drop onto the group; nearer to its edges a tree view would
    // take it for a drop between rows.
    const QPoint at = list->visualRect(indexOf(projects)).center();
    const auto send = [&](QEvent::Type type) {
        if (type == QEvent::Drop) {
            QDropEvent drop(QPointF(at), Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton,
                            {});
            // The event goes to the viewport, as Qt delivers drags over a scroll area there and
            // not to the list itself.
            QApplication::sendEvent(list->viewport(), &drop);
            return drop.isAccepted();
        }
        // Enter and move share one event class and differ in the type handed to it, so a single
        // branch serves both.
        QDragMoveEvent move(at, Qt::MoveAction | Qt::CopyAction, &data, Qt::LeftButton, {},
                            type == QEvent::DragEnter ? QEvent::DragEnter : QEvent::DragMove);
        QApplication::sendEvent(list->viewport(), &move);
        return move.isAccepted();
    };
    EXPECT_TRUE(send(QEvent::DragEnter));
    EXPECT_TRUE(send(QEvent::DragMove));
    send(QEvent::Drop);
    // Enter and move have asked the layer as well, but only the real drop may be recorded as one.
    ASSERT_EQ(dnd.fake.drops.size(), 1);
    EXPECT_EQ(dnd.fake.drops[0].target, projects);
    EXPECT_TRUE(dnd.fake.drops[0].performing);
}

} // namespace

#include "ListViewTest.moc"

namespace {

TEST_F(ListViewTest, TheTitleTakesWhatIsLeftOfTheWidthWhenOtherColumnsAreSizedByTheUser)
{
    // Columns the user sizes (dates, addresses): the title fills the rest,
    // on a wider window too, and a title the user made wider stays.
    list->setColumnsForKey(QString(), ListView::defaultColumns(), true);
    QHeaderView* header = list->header();
    // Finds the title by the header text the user sees, and checks below that it was found before
    // its index is used.
    const int title = [&] {
        for (int i = 0; i < header->count(); ++i)
            if (list->model()->headerData(i, Qt::Horizontal).toString() == QStringLiteral("Name")) return i;
        return -1;
    }();
    ASSERT_GE(title, 0);
    // Adds up the visible sections. Compared with the width of the viewport, the sum tells whether
    // the columns leave a gap at the right or run past the edge.
    auto used = [&] {
        int sum = 0;
        for (int i = 0; i < header->count(); ++i)
            if (!header->isSectionHidden(i)) sum += header->sectionSize(i);
        return sum;
    };
    QApplication::processEvents();
    // "At least" and not "exactly": the other columns may need more than the window offers, and
    // the title doesn't vanish to make room.
    EXPECT_GE(used(), list->viewport()->width());
    window.resize(1000, 360);
    QApplication::processEvents();
    EXPECT_GE(used(), list->viewport()->width());
    // Narrower again: the title gives back what the rest needs, so no row
    // runs past the edge.
    window.resize(640, 360);
    QApplication::processEvents();
    // At 1000 pixels the title had grown by what the window gained. Back at 640 it has to shrink
    // by the same amount, so here the sum must match exactly.
    EXPECT_EQ(used(), list->viewport()->width());
    const int wide = header->sectionSize(title) + 200;
    header->resizeSection(title, wide);
    window.resize(600, 360);
    QApplication::processEvents();
    // The user's width is 200 above the fitted one, and the window has even become narrower. The
    // title keeps it anyway: once set by hand, the width is no longer adjusted.
    EXPECT_EQ(header->sectionSize(title), wide);
}

} // namespace
