// The browser window's actions, keys and the validation of its items.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "platform/gui/Keys.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// Reloads the window as the shell's reload pass does.
class ReloadingServices : public dbtest::FakeServices {
public:
    using FakeServices::FakeServices;
    // The base class runs first, so the reload is already in its list when the window rebuilds its
    // views. GroupingPutsANewGroupBesideTheItemsAndRenamesIt reads that list afterwards.
    void reloadImmediatelyAfterOperation(KBase2& kbase, quint32 operation, const QList<KRecord*>& records,
                                         const QList<KRecord*>& selection) override
    {
        FakeServices::reloadImmediatelyAfterOperation(kbase, operation, records, selection);
        // A null window means the call is passed to the base class and nothing else happens. That
        // is the state before a test sets the pointer and after it clears it.
        if (window) window->reloadViewsAfterOperation(operation, records, selection);
    }
    // Where an item of the window's lists stands, from the item itself.
    std::optional<ItemPlace> placeOfItem(ManagerItem* item) const override
    {
        // Both a null item and an item without a record give no place, so the lines below can read
        // the item freely.
        if (!item || !item->record()) return std::nullopt;
        ItemPlace place;
        place.record = item->record();
        place.parentRecord = item->parentRecord();
        place.parentTable = item->parentTable();
        place.position = quint32(item->position());
        return place;
    }
    QList<KRecord*> recordsOfItems(const QList<ManagerItem*>& items) const override
    {
        return ManagerItem::recordsOfItems(items);
    }
    // Not owned. The test sets it once the window is open and must reset it before the window or
    // this object goes.
    ContentsBrowser* window = nullptr;
};

// Performs the action without validating it first, so tests can also send actions that are
// disabled. The ASSERT leaves only this helper: the calling test goes on after a selector the
// window does not respond to.
void send(ContentsBrowser& w, const char* selector, int tag = 0)
{
    // The item serves as the sender and carries the tag. It lives on the stack, so it exists only
    // until this helper returns.
    platform::ActionItem item(QStringLiteral("item"), QString::fromLatin1(selector), nullptr, tag);
    ASSERT_TRUE(w.respondsToAction(item.selector())) << selector;
    w.performAction(item.selector(), &item);
}

// What validation left on a menu item, copied out because the item itself is local to validate().
struct Validation {
    bool enabled;
    int state;
    QString title;
};

// Each call builds a fresh item titled "item", so no state or title carries over from an earlier
// validation. A title such as "Show Tags" can only come from the window.
Validation validate(ContentsBrowser& w, const char* selector, int tag = 0)
{
    platform::ActionItem item(QStringLiteral("item"), QString::fromLatin1(selector), nullptr, tag);
    // This must run before the state and title are read, since the window writes both into the
    // item while it validates.
    const bool enabled = w.validateMenuItem(&item);
    return {enabled, item.state(), item.text()};
}

class BrowserActionsTest : public BrowserWindowTest {
protected:
    // The base set-up comes first because the loop needs the plants group. The loop then adds "Log
    // 0" to "Log 2" to it.
    void SetUp() override
    {
        BrowserWindowTest::SetUp();
        for (int i = 0; i < 3; ++i)
            notes << document(PlainTextType, QStringLiteral("Log %1").arg(i), QStringLiteral("Entry %1").arg(i), plants);
    }
    QList<KRecord*> notes;
};

TEST_F(BrowserActionsTest, DocumentNavigationWrapsAround)
{
    // Rows run from 0 to 3. Forward from 3 wraps to 0 and back from 0 wraps to 3; with nothing
    // selected, back lands on the last row as well.
    struct Case {
        int start; // -1: nothing selected
        const char* action;
        int expected;
    } cases[] = {{3, "forward:", 0}, {0, "back:", 3}, {-1, "back:", 3}, {1, "forward:", 2},
                 {2, "first:", 0},   {0, "last:", 3}};
    CountingBrowser& w = open(plants, 3);
    ListView* list = w.splitListView();
    // Three rows are the notes from SetUp and one was in the group before. The expected rows in
    // the table depend on this count.
    ASSERT_EQ(list->numberOfRows(), 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.action << " from " << c.start);
        // Each case sets its own starting row, so the result of the case before has no influence.
        if (c.start < 0)
            list->deselectAll();
        else
            list->selectRow(c.start);
        send(w, c.action);
        EXPECT_EQ(list->selectedRow(), c.expected);
    }
    EXPECT_TRUE(validate(w, "forward:").enabled);
    // Without a content pane nothing moves (the first window goes).
    CountingBrowser& plain = open(plants, 0);
    // Row 1 is chosen so that any move would show: first: would give 0, last: 3 and forward: 2.
    plain.listView()->selectRow(1);
    for (const char* action : {"first:", "last:", "forward:"}) {
        // Sent although the item is disabled, which shows that the action itself does nothing
        // here, not merely that its menu item is off.
        send(plain, action);
        EXPECT_EQ(plain.listView()->selectedRow(), 1) << action;
        EXPECT_FALSE(validate(plain, action).enabled) << action;
    }
}

TEST_F(BrowserActionsTest, GroupNavigationOpensParentsAndChildren)
{
    CountingBrowser& w = open(herons, 3);
    EXPECT_TRUE(validate(w, "browserUp:").enabled);
    send(w, "browserUp:");
    EXPECT_EQ(w.record(), birds);
    EXPECT_EQ(w.splitListView()->selectedRecord(), herons) << "the former group is selected";
    EXPECT_TRUE(validate(w, "browserDown:").enabled);
    // Relies on the selection browserUp: left behind: the former group is selected, so going down
    // returns to it.
    send(w, "browserDown:");
    EXPECT_EQ(w.record(), herons);
    // With tag 0 the action goes from herons straight to the root, passing over birds, the direct
    // parent.
    send(w, "browserHomeUp:", 0);
    EXPECT_EQ(w.record(), root);
    EXPECT_FALSE(validate(w, "browserUp:").enabled) << "the root has no parent";
    EXPECT_TRUE(validate(w, "browserHome:").enabled);
    // In full screen no group navigation.
    w.showFullScreen();
    // Selecting a group gives browserDown: a target, so it is the full screen and not an empty
    // selection that disables it.
    select(w.splitListView(), {birds});
    for (const char* action : {"browserHome:", "browserDown:"}) EXPECT_FALSE(validate(w, action).enabled) << action;
    EXPECT_FALSE(validate(w, "setBrowserView:", 0).enabled);
    // The action is sent anyway and the root must stay, so full screen blocks the move as well as
    // the menu item.
    send(w, "browserDown:");
    EXPECT_EQ(w.record(), root);
}

TEST_F(BrowserActionsTest, InstancesBeepOrOpenTheOtherGroup)
{
    CountingBrowser& w = open(birds, 3);
    select(w.splitListView(), {page});
    EXPECT_FALSE(validate(w, "nextInstance:").enabled);
    // The counter is not reset here, so the test compares against its value before the action.
    const quint64 beeps = platform::beepCount();
    send(w, "nextInstance:");
    EXPECT_EQ(platform::beepCount(), beeps + 1) << "a single parent";
    EXPECT_EQ(w.record(), birds);

    // Replicating crane into plants gives it a second parent besides birds, which is what
    // nextInstance: needs in order to move on.
    KBase2::ReplicateOptions options;
    options.replicate = true;
    options.content = crane;
    options.toGroup = plants;
    kbase->lockBrain();
    ASSERT_NE(kbase->replicate(options), nullptr);
    kbase->unlockBrain();
    // This test uses no ReloadingServices, so the window is told of the change by hand before the
    // selection is made again.
    w.reloadViewsAfterOperation(KOperationReplicate, {crane}, {crane});
    select(w.splitListView(), {crane});
    EXPECT_TRUE(validate(w, "nextInstance:").enabled);
    send(w, "nextInstance:");
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_EQ(w.record(), plants) << "the next parent lies outside the shown group";
    EXPECT_EQ(w.browserView(), 3u) << "in the same mode";
    EXPECT_EQ(w.splitListView()->selectedRecord(), crane);
}

TEST_F(BrowserActionsTest, GroupingPutsANewGroupBesideTheItemsAndRenamesIt)
{
    ReloadingServices reloading{clock};
    // Installed before the window opens and taken out at the end. The object is local to this
    // test, so the shared pointer must not outlive it.
    KBaseServices::setShared(&reloading);
    CountingBrowser& w = open(birds, 3);
    // Set only now because the window has to exist first; from here on each reload reaches its
    // views.
    reloading.window = &w;
    select(w.splitListView(), {crane, page});
    ASSERT_TRUE(validate(w, "group:").enabled);
    send(w, "group:");
    ASSERT_FALSE(reloading.reloads.empty());
    EXPECT_EQ(reloading.reloads.back().operation, quint32(KOperationGroup));
    // The new group is found through the selection, so this also checks that grouping selects what
    // it created.
    KRecord* created = w.splitListView()->selectedRecord();
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->isGroup());
    EXPECT_TRUE(created->title().startsWith(QStringLiteral("Grouped"))) << created->title().toStdString();
    EXPECT_EQ(created->parentContainer(), birds);
    // The items have moved from birds into the new group, which itself took their place in birds.
    EXPECT_EQ(crane->parentContainer(), created);
    EXPECT_EQ(page->parentContainer(), created);
    EXPECT_TRUE(w.splitListView()->isRenaming());
    // The window pointer is cleared and the fixture's own services are put back before the local
    // object is destroyed.
    reloading.window = nullptr;
    KBaseServices::setShared(&services);
}

TEST_F(BrowserActionsTest, SortingItemsFollowTheSortableView)
{
    CountingBrowser& w = open(plants, 3);
    // The key is set first and the direction second; the checks below expect both to hold, so
    // setting the direction must leave the key as it is.
    send(w, "setSorting:", 0);
    send(w, "setDescending:");
    EXPECT_TRUE(w.dataSource().dataSource().isSortingReverse());
    EXPECT_EQ(plants->reverseSorting(), true) << "the group keeps its order";
    EXPECT_EQ(validate(w, "setDescending:").state, 1);
    EXPECT_EQ(validate(w, "setAscending:").state, 0);
    EXPECT_EQ(validate(w, "setSorting:", 0).state, 1);
    // Tag 7 is offered for a group but not for search results, while tag 6 stays available there,
    // as the checks below show.
    EXPECT_TRUE(validate(w, "setSorting:", 7).enabled) << "a group has its own order";
    // Search results have none.
    w.showSearchResults(true, {QStringLiteral("log")}, false);
    // The focus goes to the results list so that the sorting items are judged for it and not for
    // the group's list.
    w.searchResults()->setFocus();
    EXPECT_FALSE(validate(w, "setSorting:", 7).enabled);
    EXPECT_TRUE(validate(w, "setSorting:", 6).enabled);
}

// In the column mode the group of the column holding the selection sorts
// and keeps its order; the others stay as they were.
TEST_F(BrowserActionsTest, ColumnModeSortsTheSelectedColumnsGroup)
{
    // Column 0 lists the content of birds. Column 1 lists the content of the group selected in
    // column 0.
    CountingBrowser& w = open(birds, 2);
    ColumnBrowser& browser = w.columnView()->browser();
    // Searches the column from the top and returns -1 when the record is not there. Rows change
    // with sorting, so look them up anew. Mind the order: this takes the column first, while
    // selectRow takes the row first.
    auto rowOf = [&](int column, KRecord* record) {
        for (int row = 0; row < browser.column(column)->matrix.total(); ++row)
            if (browser.column(column)->matrix.itemAtIndex(row)->record() == record) return row;
        return -1;
    };
    // Reads the titles from the column's items in row order, so it tells what is displayed and not
    // what the group has stored.
    auto titles = [&](int column) {
        QStringList out;
        for (int row = 0; row < browser.column(column)->matrix.total(); ++row)
            out << browser.column(column)->matrix.itemAtIndex(row)->record()->title();
        return out;
    };
    // Herons must be selected first: that fills column 1, in which the next line looks for the
    // night heron.
    browser.selectRow(rowOf(0, herons), 0);
    browser.selectRow(rowOf(1, night), 1);
    ASSERT_EQ(titles(1), QStringList({"Grey heron", "Night heron"}));
    // Order and direction of birds are noted before sorting, so the test can prove them unchanged
    // without assuming what they are.
    const QStringList birdsOrder = titles(0);
    const bool birdsReverse = birds->reverseSorting();

    send(w, "setSorting:", 0);
    send(w, "setDescending:");
    EXPECT_EQ(titles(1), QStringList({"Night heron", "Grey heron"}));
    EXPECT_TRUE(herons->reverseSorting()) << "the group keeps its order";
    EXPECT_EQ(titles(0), birdsOrder);
    EXPECT_EQ(birds->reverseSorting(), birdsReverse);
    // Night heron moves from row 1 to row 0 when the order is reversed, so the selection has to
    // follow the record and not the row number.
    EXPECT_EQ(browser.selectedRecord(), night) << "the selection stays";
    EXPECT_EQ(validate(w, "setDescending:").state, 1);
    // The first column's group when the selection is there.
    browser.selectRow(rowOf(0, crane), 0);
    // With the selection back in column 0 the item reflects birds, whose direction was never
    // changed, and no longer the reversed herons.
    EXPECT_EQ(validate(w, "setDescending:").state, birdsReverse ? 1 : 0);
}

// The tag list of the tag mode keeps its own order in the user defaults.
TEST_F(BrowserActionsTest, TagListSortsByItsOwnSettings)
{
    // Both defaults are written before the window opens, because the tag list must come up with
    // them already applied.
    defaults().setInteger(4, QStringLiteral("TagsViewSorting"));
    defaults().setBool(true, QStringLiteral("TagsViewReverseSorting"));
    CountingBrowser& w = open(birds, 6);
    ASSERT_EQ(w.browserView(), 6u);
    EXPECT_EQ(w.dataSource().dataSource().sorting(), 4u);
    EXPECT_TRUE(w.dataSource().dataSource().isSortingReverse());
    w.splitListView()->setFocus();
    // 1 and ascending differ from the stored 4 and reverse, so both defaults have to be rewritten
    // for the checks to pass.
    w.setSorting(1, false, false, w.splitListView());
    EXPECT_EQ(defaults().integerForKey(QStringLiteral("TagsViewSorting")), 1);
    EXPECT_FALSE(defaults().boolForKey(QStringLiteral("TagsViewReverseSorting")));
    EXPECT_EQ(w.dataSource().dataSource().sorting(), 1u);
}

TEST_F(BrowserActionsTest, MenuItemsAreEnabledByModeAndContainer)
{
    // For setBrowserView: the tag is a mode, and the state is 1 when it equals the window's mode:
    // in mode 3, tag 3 gives 1 and tag 6 gives 0. The group:, export: and browserDown: rows are
    // disabled because nothing is selected yet.
    struct Case {
        bool birdsGroup; // else Plants
        unsigned mode;
        const char* selector;
        int tag;
        bool enabled;
        int state;
    } cases[] = {
        {true, 3, "setBrowserView:", 6, true, 0},
        {true, 3, "setBrowserView:", 3, true, 1},
        {false, 0, "toggleWideScreen:", 0, false, 0},
        {false, 3, "toggleWideScreen:", 0, true, 1},
        {false, 5, "toggleWideScreen:", 0, true, 0},
        {false, 0, "toggleTagsBar:", 0, false, 0},
        {false, 3, "toggleTagsBar:", 0, true, 0},
        {false, 3, "group:", 0, false, 0},
        {false, 3, "export:", 0, false, 0},
        {false, 3, "browserDown:", 0, false, 0},
        {false, 3, "toggleColumn:", 1, true, 0},
        {false, 0, "toggleColumn:", 2, true, 1},
        {false, 1, "toggleColumn:", 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " " << c.tag << " in mode " << c.mode);
        // Each case opens its own window, so no selection or mode is left over from the one
        // before.
        CountingBrowser& w = open(c.birdsGroup ? birds : plants, c.mode);
        const Validation v = validate(w, c.selector, c.tag);
        EXPECT_EQ(v.enabled, c.enabled);
        EXPECT_EQ(v.state, c.state);
    }
    CountingBrowser& trash = open(kbase->trashGroup(), 3);
    // Tag 6 is accepted for birds in the table above, so its refusal here comes from the trash
    // group being shown.
    platform::ActionItem tags(QStringLiteral("Tags"), QStringLiteral("setBrowserView:"), nullptr, 6);
    EXPECT_FALSE(trash.validateMenuItem(&tags));
    EXPECT_FALSE(trash.validateToolbarItem(&tags));
    // The image name is set during toolbar validation even though the item is disabled, so it has
    // to be read after that call.
    EXPECT_EQ(tags.property("imageName").toString(), QStringLiteral("Button View Tags"));
    // With a selection the record commands come alive.
    CountingBrowser& w = open(plants, 3);
    select(w.splitListView(), {notes[0]});
    EXPECT_TRUE(validate(w, "group:").enabled);
    EXPECT_TRUE(validate(w, "export:").enabled);
    // Column items carry the column's tag plus one ("creation" is 0).
    send(w, "toggleColumn:", 1);
    EXPECT_EQ(validate(w, "toggleColumn:", 1).state, 1);
    EXPECT_TRUE(w.dataSource().columnIdentifiers().contains(QStringLiteral("creation")));
    EXPECT_EQ(validate(w, "toggleTagsBar:").title, QStringLiteral("Show Tags"));
    w.toggleTagsBar();
    EXPECT_EQ(validate(w, "toggleTagsBar:").title, QStringLiteral("Hide Tags"));
}

TEST_F(BrowserActionsTest, ContextualMenuSortsAndShowsColumns)
{
    // Opened in mode 0, so that the switch to mode 3 at the end can be seen.
    CountingBrowser& w = open(plants, 0);
    w.activateWindow();
    // Keyboard focus counts only in an active window, so the test waits for activation before it
    // gives the list the focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    w.listView()->setFocus();
    QMenu* sorting = w.sortingMenu();
    ASSERT_NE(sorting, nullptr);
    platform::ActionItem* byDate = nullptr;
    // The item is found by selector and tag, so its wording and its place in the menu may change
    // without breaking the test.
    for (QAction* action : sorting->actions())
        if (auto* item = qobject_cast<platform::ActionItem*>(action);
            item && item->selector() == QLatin1String("setSorting:") && item->tag() == 4)
            byDate = item;
    ASSERT_NE(byDate, nullptr);
    // As the user opens it over the list and chooses an item.
    platform::ActionRouter::shared().popUpContextMenu(w.actionMenu(), w.listView(), QPoint(20, 20));
    byDate->trigger();
    EXPECT_EQ(w.dataSource().dataSource().sorting(), 4u);
    // An item's state is brought up to date by validation, so the menu is validated again before
    // the state is read.
    platform::ActionRouter::shared().validateMenu(sorting);
    EXPECT_EQ(byDate->state(), 1);
    int columnItems = 0;
    platform::ActionItem* creation = nullptr;
    // Looks through each submenu except the sorting one and counts the column items wherever they
    // are placed.
    for (QAction* action : w.actionMenu()->actions())
        if (action->menu() && action->menu() != sorting)
            for (QAction* column : action->menu()->actions())
                if (auto* item = qobject_cast<platform::ActionItem*>(column);
                    item && item->selector() == QLatin1String("toggleColumn:")) {
                    ++columnItems;
                    // Menu tags are one higher than column tags: tag 1 here is the column asked
                    // for with tag 0 below.
                    if (item->tag() == 1) creation = item;
                }
    EXPECT_EQ(columnItems, 14 + KRecord::userInterfaceKeys().size())
        << "one item per catalogue column and per metadata key records show";
    ASSERT_NE(creation, nullptr);
    // Compared with the earlier value because an action delivered twice would toggle the column
    // back and leave it unchanged.
    const bool shown = w.listView()->showsColumnWithTag(0);
    creation->trigger();
    EXPECT_NE(w.listView()->showsColumnWithTag(0), shown) << "one choice toggles once";
    w.actionMenu()->close();

    // A segment of the toolbar's view control.
    for (QAction* action : w.toolbar()->actions())
        if (auto* item = qobject_cast<platform::ActionItem*>(action); item && item->tag() == 3)
            action->trigger();
    EXPECT_EQ(w.browserView(), 3u);
}

TEST_F(BrowserActionsTest, ForwardedActionsReachTheApplication)
{
    CountingBrowser& w = open(plants, 3);
    // synchronize: and export: arrive at the shell under other names that take files and a window;
    // the rest keep their names.
    struct Case {
        const char* selector;
        const char* forwarded;
    } cases[] = {{"newGroup:", "newGroup:"},           {"newContent:", "newContent:"},
                 {"replicateContent:", "replicateContent:"}, {"synchronize:", "synchronizeFiles:window:"},
                 {"export:", "exportFiles:window:"}};
    for (const Case& c : cases) {
        // Emptied for each case, so the comparison also fails when an action is forwarded twice.
        shell.forwarded.clear();
        send(w, c.selector);
        EXPECT_EQ(shell.forwarded, QStringList{QString::fromLatin1(c.forwarded)});
    }
    // The test counts from the present number of tabs and expects one more, placed last and made
    // current.
    const int tabs = int(w.zaroTabs().size());
    send(w, "newTab:");
    EXPECT_EQ(int(w.zaroTabs().size()), tabs + 1);
    EXPECT_EQ(w.currentZaroTab(), w.zaroTabs().last());
}

TEST_F(BrowserActionsTest, EscapeEndsRenamingWithoutTheNewTitle)
{
    CountingBrowser& w = open(plants, 3);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    ListView* list = w.splitListView();
    select(list, {reed});
    list->setFocus();
    // Renaming puts a line edit into the list and gives it the focus, which is how the next line
    // finds it.
    list->editSelection(nullptr);
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    // This changes only the text in the editor; the record keeps "Reed beds" unless the renaming
    // is committed.
    editor->setText(QStringLiteral("Reed marsh"));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // The event is handed straight to the window. True means the window used the key, here to end
    // the renaming.
    EXPECT_TRUE(w.checkKeyEvent(&escape));
    EXPECT_FALSE(list->isRenaming());
    EXPECT_EQ(reed->title(), QStringLiteral("Reed beds"));
    QKeyEvent again(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
    // With no renaming left the key is not consumed, so it stays available to other handlers.
    EXPECT_FALSE(w.checkKeyEvent(&again)) << "nothing to end";
}

TEST_F(BrowserActionsTest, OptionTabCyclesBetweenListAndDocument)
{
    CountingBrowser& w = open(plants, 3);
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    select(w.splitListView(), {reed});
    // The document does not have to appear at once on selection; the clock is moved on by 0.3
    // before the test expects it.
    advance(0.3);
    ASSERT_EQ(shown(), reed);
    QWidget* document = tab()->responderView();
    ASSERT_NE(document, nullptr);
    w.splitListView()->setFocus();
    QTest::keyClick(w.splitListView(), Qt::Key_Tab, Qt::AltModifier);
    // The focus may lie on the document's view or on a child inside it, so both are accepted.
    EXPECT_TRUE(document == QApplication::focusWidget() || document->isAncestorOf(QApplication::focusWidget()));
    // Sent to whichever widget now has the focus, since that may be a child of the document's
    // view.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), w.splitListView()) << "around the end";
    // Qt reports Tab with Shift as Key_Backtab. With two stops, going backwards from the list also
    // leads to the document.
    QTest::keyClick(w.splitListView(), Qt::Key_Backtab, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_TRUE(document == QApplication::focusWidget() || document->isAncestorOf(QApplication::focusWidget()));
}

TEST_F(BrowserActionsTest, CurrentGroupDependsOnModeAndSelection)
{
    KRecord* tagsGroup = makeGroup(*kbase, QStringLiteral("Tags"));
    KRecord* incoming = makeGroup(*kbase, QStringLiteral("ComeIn"));
    // The special groups are set before a window opens; the tag mode checks below expect tagsGroup
    // and incoming from here.
    kbase->setSpecialGroups(root, kbase->trashGroup(), tagsGroup, incoming);
    CountingBrowser& w = open(birds, 3);
    EXPECT_EQ(w.getCurrentGroup(false, false, false, false, false), birds) << "nothing selected: the container";
    select(w.splitListView(), {crane});
    EXPECT_EQ(w.getCurrentGroup(false, false, false, false, false), birds) << "a document's group";
    select(w.splitListView(), {herons});
    EXPECT_EQ(w.getCurrentGroup(false, false, false, false, false), herons);
    // The second flag asks for the place of a new group. Herons is selected but collapsed, so the
    // answer is its parent birds, and herons once it is expanded.
    EXPECT_EQ(w.getCurrentGroup(false, true, false, false, false), birds) << "a new group beside a collapsed one";
    w.splitListView()->expandRecord(herons);
    EXPECT_EQ(w.getCurrentGroup(false, true, false, false, false), herons) << "and inside an expanded one";
    // With the first flag set the answer is birds, the window's container, even though herons is
    // selected and expanded.
    EXPECT_EQ(w.getCurrentGroup(true, false, false, false, false), birds);

    // In tag mode at the root, new groups belong in the tags group and other items in the incoming
    // group.
    CountingBrowser& tags = open(root, 6);
    EXPECT_EQ(tags.getCurrentGroup(false, true, false, false, false), tagsGroup);
    EXPECT_EQ(tags.getCurrentGroup(false, false, false, false, false), incoming);
    CountingBrowser& shownTags = open(birds, 6);
    // Below the root, the same mode and flag give the shown group instead of the tags group.
    EXPECT_EQ(shownTags.getCurrentGroup(false, true, false, false, false), birds);
    CountingBrowser& icons = open(birds, 1);
    EXPECT_EQ(icons.getCurrentGroup(false, false, false, false, false), birds);
}

} // namespace
