// Reloads after database operations with the selection kept, revealing
// records, and which view's selection the window's queries answer.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// Most tests here follow one pattern: open a window on a group in a numbered mode, select records,
// change the database directly, then call reloadViewsAfterOperation by hand and compare rows,
// selection or titles. The others reveal a record or ask the window what is selected. Calling
// advance() after a selection lets the dependent panes follow it before they are read. The first
// test needs no window, since it only checks a function of the operation number.
TEST(BrowserReload, EditingIsCommittedForMovesAndCreationsOnly)
{
    // The numbers follow no range: 27 commits while 28 does not, and 9 commits between 8 and 10,
    // which do not. A new operation therefore needs its own row here.
    struct Case {
        quint32 operation;
        bool commit;
    } cases[] = {{0, true},  {1, false}, {2, true},   {4, true},   {7, true},   {8, false},
                 {9, true},  {10, false}, {11, false}, {12, false}, {13, true},  {27, true},
                 {28, false}, {1000, false}};
    for (const Case& c : cases)
        EXPECT_EQ(ContentsBrowser::commitsEditingForOperation(c.operation), c.commit) << c.operation;
}

TEST_F(BrowserWindowTest, TrashingTheSelectedRowSelectsTheOneTakingItsPlace)
{
    QList<KRecord*> notes;
    for (int i = 0; i < 4; ++i)
        notes << document(PlainTextType, QStringLiteral("Note %1").arg(i), QStringLiteral("Text %1").arg(i), plants);
    // Five rows are numbered 0 to 4. Trashing row 1 moves the former row 2 up, so row 1 is
    // selected again. Trashing row 4 leaves nothing below it, so the selection falls back to the
    // new last row, 3. Mode 0 ends with no selection at all.
    struct Case {
        unsigned mode;
        int row;      // the row trashed, among the rows shown
        int expected; // the row selected afterwards; -1: none
    } cases[] = {{3, 1, 1}, {3, 4, 3}, {5, 1, 1}, {5, 4, 3}, {0, 1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " row " << c.row);
        CountingBrowser& w = open(c.mode == 5 ? root : plants, c.mode);
        ListView* list = c.mode == 3 ? w.splitListView() : c.mode == 0 ? w.listView() : nullptr;
        // In mode 5 the notes stand in the second list, which shows the group chosen on the left.
        // The group has to be selected, and time allowed to pass, before that list is fetched.
        if (c.mode == 5) {
            select(w.splitListView(), {plants});
            advance(0.3);
            list = w.threePaneListView();
        }
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(list->numberOfRows(), 5);
        list->selectRow(c.row);
        advance(0.3);
        // The record is remembered before it is trashed, because afterwards the same row belongs
        // to another note.
        KRecord* trashed = list->selectedRecord();
        ASSERT_NE(trashed, nullptr);
        ASSERT_TRUE(kbase->moveRecordsToTrash({trashed}));
        w.reloadViewsAfterOperation(KOperationTrash, {trashed}, {});
        EXPECT_EQ(list->numberOfRows(), 4);
        EXPECT_EQ(list->selectedRow(), c.expected);
        // Put it back for the next case.
        kbase->moveRecords({trashed}, plants, 2147483647);
        w.reloadViewsAfterOperation(KOperationMove, {trashed}, {});
    }
}

// Records made while a list shows their group (a script, a command URL),
// then a click on one of them: neither the views nor a screen reader asking
// through the accessibility bridge meet an item the reload freed. The rows
// selected and clicked lie inside an expanded group, whose items the
// reload drops.
TEST_F(BrowserWindowTest, NewRecordsAndAClickLeaveNoFreedItemBehind)
{
    // Qt keeps its accessibility support idle until something asks for it, so a test run without a
    // screen reader has to switch it on.
    QAccessible::setActive(true);
    for (unsigned mode : {0u, 3u, 5u}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        CountingBrowser& w = open(root, mode);
        ListView* list = mode == 0 ? w.listView() : w.splitListView();
        // In the three panes the groups list on the left.
        KRecord* inside = mode == 5 ? herons : crane;
        // A record inside a collapsed group has no row to select, so its parents are opened first.
        list->expandParentHierarchyForRecord(inside);
        select(list, {inside});
        advance(0.3);
        // Reading before the reload makes sure the bridge has already met the old items. A count
        // of zero would mean the later reads prove nothing.
        EXPECT_GT(readLikeAScreenReader(&w), 0);

        // The left list of mode 5 holds groups, so the new records must be groups there to get a
        // row that can be clicked.
        const bool groups = mode == 5;
        KRecord* first = groups ? group(QStringLiteral("Owls %1").arg(mode), birds)
                                : document(PlainTextType, QStringLiteral("Bookmark %1").arg(mode),
                                           QStringLiteral("link"), birds);
        KRecord* second = groups ? group(QStringLiteral("Rails %1").arg(mode), birds)
                                 : document(PlainTextType, QStringLiteral("Text %1").arg(mode),
                                            QStringLiteral("text"), birds);
        w.reloadViewsAfterOperation(KOperationCreate, {first}, {});
        readLikeAScreenReader(&w);
        (void)list->selectedRecordsIncludingNodes(true, false);
        w.reloadViewsAfterOperation(KOperationCreate, {second}, {});
        readLikeAScreenReader(&w);
        (void)list->selectedRecordsIncludingNodes(true, false);

        // The new record lies in birds, so its row can be found only while that group is expanded.
        list->expandParentHierarchyForRecord(second);
        qsizetype row = -1;
        for (qsizetype i = 0; i < list->numberOfRows(); ++i)
            if (list->itemAtRow(i) && list->itemAtRow(i)->record() == second) row = i;
        ASSERT_GE(row, 0) << "the new record is listed";
        const QModelIndex index =
            list->itemModel().indexForItem(static_cast<ManagerItem*>(list->itemAtRow(row)),
                                           list->columnOfIdentifier(QStringLiteral("title")));
        // A click outside the visible part of the viewport would miss the row, and visualRect
        // depends on the scroll position, so scrolling comes first.
        list->scrollTo(index);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(index).center());
        advance(0.3);
        readLikeAScreenReader(&w);
        EXPECT_EQ(list->selectedRecord(), second);
        // The count is compared with an earlier one instead of zero, because the counter is static
        // and not tied to this window.
        EXPECT_EQ(GenericManagerItem::freedItemsHandedOut(), freedBefore);
    }
}

TEST_F(BrowserWindowTest, TitleChangesLeaveARenameAloneButMovesCommitIt)
{
    struct Case {
        quint32 operation;
        bool committed;
    } cases[] = {{KOperationTitle, false}, {KOperationModified, false}, {KOperationMove, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        // The title is set again for each case, so a rename committed by one case cannot decide
        // the next.
        crane->setTitle(QStringLiteral("Crane notes"));
        CountingBrowser& w = open(birds, 3);
        ListView* list = w.splitListView();
        select(list, {crane});
        // The rename editor is looked up below as the application's focus widget, so the list
        // needs the focus before editing starts.
        list->setFocus();
        list->editSelection(nullptr);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "renaming started";
        editor->setText(QStringLiteral("Common crane"));
        w.reloadViewsAfterOperation(c.operation, {page}, {});
        // The editor closes in all three cases. What differs is the typed text: a move stores
        // "Common crane", while a title or modification change of another record drops it and
        // leaves "Crane notes".
        EXPECT_FALSE(list->isRenaming());
        EXPECT_EQ(crane->title(), c.committed ? QStringLiteral("Common crane") : QStringLiteral("Crane notes"));
    }
}

TEST_F(BrowserWindowTest, RevealIsOfferedWhereTheRecordCanBeShown)
{
    // Mode 3 appears twice because visible search results withdraw the offer that the same mode
    // makes without them.
    struct Case {
        unsigned mode;
        bool search;
        bool reveal;
    } cases[] = {{0, false, true}, {1, false, false}, {2, false, true}, {3, false, true},
                 {3, true, false}, {5, false, true},  {6, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " search " << c.search);
        CountingBrowser& w = open(birds, c.mode);
        if (c.search) w.showSearchResults(true, {QStringLiteral("heron")}, false);
        EXPECT_EQ(w.canReveal(), c.reveal);
    }
}

TEST_F(BrowserWindowTest, RevealingInTheSplitOpensTheGroupsOnTheWay)
{
    CountingBrowser& w = open(birds, 3);
    // The window shows birds and grey lies one level down in herons, so grey has no row until the
    // reveal expands herons.
    w.revealRecord(grey, herons, true, {QStringLiteral("grey")}, 1);
    EXPECT_EQ(w.splitListView()->selectedRecord(), grey);
    EXPECT_TRUE(w.splitListView()->hasFocus());
    EXPECT_EQ(shown(), grey);
}

TEST_F(BrowserWindowTest, RevealingInThreePanesSelectsGroupAndDocument)
{
    CountingBrowser& w = open(root, 5);
    w.revealRecord(grey, herons, true, {}, 0);
    EXPECT_EQ(w.splitListView()->selectedRecord(), herons) << "the group on the left";
    ASSERT_NE(w.threePaneListView(), nullptr);
    EXPECT_EQ(w.threePaneListView()->selectedRecord(), grey);
    EXPECT_TRUE(w.threePaneListView()->hasFocus());
    // A group goes to the list of groups, which takes the focus.
    w.revealRecord(plants, root, true, {}, 0);
    EXPECT_EQ(w.splitListView()->selectedRecord(), plants);
    EXPECT_TRUE(w.splitListView()->hasFocus());
}

TEST_F(BrowserWindowTest, QueriesFromTheContentPaneAnswerTheRecordList)
{
    CountingBrowser& w = open(birds, 3);
    select(w.splitListView(), {crane});
    advance(0.3);
    ASSERT_EQ(shown(), crane);
    ASSERT_NE(tab()->responderView(), nullptr);
    // Focus moves into the content pane on purpose: the queries below must still answer for the
    // record list.
    tab()->responderView()->setFocus();
    settle();
    EXPECT_EQ(w.currentView(), w.splitListView());
    EXPECT_EQ(w.selectedRecordsForView(nullptr), QList<KRecord*>{crane});
    EXPECT_EQ(w.numberOfSelectedItemsForView(nullptr, true), 1);
    EXPECT_EQ(w.numberOfSelectedItemsForView(nullptr, false), 1);
    // While search results are shown they answer instead.
    w.showSearchResults(true, {QStringLiteral("crane")}, false);
    EXPECT_EQ(w.currentView(), w.searchResults());
    // The crane still chosen in the split list no longer counts.
    EXPECT_TRUE(w.selectedRecordsForView(nullptr).isEmpty());
    // A view that is not the window's answers nothing.
    QWidget stranger;
    EXPECT_FALSE(w.hasSelectedRecordsForView(&stranger, true));
    EXPECT_EQ(w.numberOfSelectedRecordsForView(&stranger, true), 0);
    EXPECT_FALSE(w.isSelectionView(&stranger));
    // Null means the current view in the selection queries above, but it is not itself a selection
    // view.
    EXPECT_FALSE(w.isSelectionView(nullptr));
}

TEST_F(BrowserWindowTest, SelectionQueriesKnowGroupsAndCovers)
{
    CountingBrowser& w = open(birds, 0);
    ListView* list = w.listView();
    list->expandRecord(herons);
    select(list, {herons, grey, crane});
    // In row order: the titles sort Crane before Herons, Grey heron inside.
    EXPECT_EQ(w.selectedRecordsForView(list, true, false), (QList<KRecord*>{crane, herons, grey}));
    // The last flag drops records whose group is selected too, so herons stands for grey.
    EXPECT_EQ(w.selectedRecordsForView(list, true, true), (QList<KRecord*>{crane, herons})) << "grey lies inside";
    // With groups left out herons disappears, and grey is listed by itself.
    EXPECT_EQ(w.selectedRecordsForView(list, false, false), (QList<KRecord*>{crane, grey}));
    EXPECT_FALSE(w.isTagListFocused());
}

TEST_F(BrowserWindowTest, OpeningInTheSameWindowNeedsAnotherRecord)
{
    CountingBrowser& w = open(birds, 3);
    EXPECT_TRUE(w.canOpenContentInSameWindow());
    EXPECT_FALSE(w.openContentInSameWindow(QVariant()));
    EXPECT_TRUE(w.openContentInSameWindow(QVariant::fromValue(crane)));
    EXPECT_EQ(shown(), crane);
    EXPECT_FALSE(w.openContentInSameWindow(QVariant::fromValue(crane))) << "shown already";
    // A record can also be named by its UUID in a map, instead of by pointer.
    QVariantMap byUUID{{QString(), page->UUID()}};
    EXPECT_TRUE(w.openContentInSameWindow(byUUID));
    EXPECT_EQ(shown(), page);
    EXPECT_FALSE(w.editSelectedRecord(nullptr));
    CountingBrowser& list = open(birds, 0);
    EXPECT_FALSE(list.canOpenContentInSameWindow());
}

} // namespace
