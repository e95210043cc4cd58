// The browser window's view modes, opening a container, the panes of each
// mode, the saved layout and the divider constraints.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "Zaro/gui/settings/ZaroPreferences.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/WindowSettings.h"

#include <QtWidgets/QSlider>
#include <QtWidgets/QToolBar>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// Modes are changed by sending the window the same action, with the mode as its tag, that a
// toolbar item would send. The tests open a container through the fixture, change the mode, and
// compare the window's panes with what it has written to the user defaults. Sizes, orientations
// and the column path are stored there under the window's key, and leaving a mode is what saves
// its layout. Tests that depend on a stored value therefore write or remove it first. The later
// tests cover divider limits and a window that loses its container or database.
void choose(ContentsBrowser& window, int mode)
{
    platform::ActionItem item(QStringLiteral("mode"), QStringLiteral("setBrowserView:"), nullptr, mode);
    window.performAction(QStringLiteral("setBrowserView:"), &item);
}

TEST_F(BrowserWindowTest, RequestedModesAreNormalisedForTheContainer)
{
    // Requested is the tag sent, shown the mode the window settles on, and page the tab that holds
    // it. For a group 4 becomes 3 and 9 becomes 5, while 6 stays 6; the trash turns 6 into 5. Page
    // 0 is the list, page 1 the icons, and the split modes 2, 3, 5 and 6 share page 2.
    struct Case {
        const char* container;
        int requested;
        unsigned shown;
        int page;
    } cases[] = {
        {"group", 4, 3, 2}, {"group", 6, 6, 2}, {"group", 9, 5, 2}, {"group", 1, 1, 1},
        {"group", 2, 2, 2}, {"group", 0, 0, 0}, {"trash", 6, 5, 2}, {"trash", 4, 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.container << " asks " << c.requested);
        // The name is wrapped in a QByteArray so that the text is compared and not the two
        // pointers.
        KRecord* container = QByteArray(c.container) == "trash" ? kbase->trashGroup() : birds;
        // Start from a mode the request differs from.
        ContentsBrowser& w = open(container, c.shown == 0 ? 1 : 0);
        choose(w, c.requested);
        EXPECT_EQ(w.browserView(), c.shown);
        EXPECT_EQ(w.tabView()->currentIndex(), c.page);
        // The container keeps the normalised mode, not the requested one.
        EXPECT_EQ(container->browserView(), c.shown);
        EXPECT_EQ(w.isSplitView(), ContentsBrowser::isSplitMode(c.shown));
        // The segment of the shown mode is the checked one.
        int checked = -1;
        // Stays at -1 when no action is checked, which matches no mode.
        for (QAction* action : w.toolbar()->actions())
            if (action->isChecked()) checked = static_cast<platform::ActionItem*>(action)->tag();
        EXPECT_EQ(checked, int(c.shown));
    }
}

TEST_F(BrowserWindowTest, SegmentedControlSendsItsSelectedSegmentsTag)
{
    ContentsBrowser& w = open(birds, 0);
    SegmentedControl control;
    control.setSegmentCount(3);
    // The tags differ from the segment numbers on purpose: segment 1 carries 5 and segment 2
    // carries 3, so sending the index in place of the tag would show the wrong mode.
    const int tags[] = {0, 5, 3};
    for (int segment = 0; segment < 3; ++segment) control.setTag(tags[segment], segment);
    control.setSelectedSegment(1);
    w.performAction(QStringLiteral("setBrowserView:"), &control);
    EXPECT_EQ(w.browserView(), 5u);
    control.setSelectedSegment(2);
    w.performAction(QStringLiteral("setBrowserView:"), &control);
    EXPECT_EQ(w.browserView(), 3u);
}

TEST_F(BrowserWindowTest, EachModeArrangesItsPanes)
{
    ContentsBrowser& w = open(birds, 0);
    // The window starts in mode 0 and the cases end there, so each step is a real change of mode.
    // The first pane is given as a function because it has to be looked up after the change, when
    // the panes of that mode exist.
    struct Case {
        int mode;
        QWidget* (*firstPane)(ContentsBrowser&);
        bool threePane;
        bool vertical;
    } cases[] = {
        {2, [](ContentsBrowser& b) { return b.columnViewContainer(); }, false, false},
        {3, [](ContentsBrowser& b) -> QWidget* { return b.splitListView(); }, false, true},
        {5, [](ContentsBrowser& b) -> QWidget* { return b.splitListView(); }, true, true},
        {6, [](ContentsBrowser& b) -> QWidget* { return b.threePaneSplitView(); }, true, true},
        {0, [](ContentsBrowser& b) -> QWidget* { return b.splitListView(); }, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        choose(w, c.mode);
        settle();
        EXPECT_EQ(w.threePaneListView() != nullptr, c.threePane);
        // An implication: outside the three-pane modes the source must be null, while within them
        // either state passes.
        EXPECT_EQ(w.threePaneDataSource() == nullptr || c.threePane, true);
        // The list mode has no split to check, so the first pane and orientation of its case go
        // unused.
        if (c.mode == 0) {
            EXPECT_EQ(w.recordView(), w.listView());
            continue;
        }
        EXPECT_EQ(w.splitView()->widget(0), c.firstPane(w));
        EXPECT_EQ(w.splitView()->isVertical(), c.vertical);
        if (c.mode == 6) {
            EXPECT_EQ(w.splitView()->widget(1), w.splitListView()) << "the tags sit on the right";
        }
        // The content pane's tabs are in the window in every split mode.
        EXPECT_TRUE(w.contentPane()->isAncestorOf(w.zaroTabView()));
        EXPECT_EQ(w.contentPane()->window(), &w);
    }
}

TEST_F(BrowserWindowTest, ChoosingTheShownModeAgainDoesNothing)
{
    ContentsBrowser& w = open(birds, 3);
    // With the key removed, its presence later proves that a layout was saved in between.
    defaults().removeObjectForKey(key("SplitLeftSize"));
    const OutlineDataSource* rootBefore = &w.dataSource().dataSource();
    // A reload builds new items, so finding the same pointer afterwards shows that the tree was
    // left alone.
    ManagerItem* itemBefore = w.dataSource().dataSource().rootItem()->childAtIndex(0);
    choose(w, 3);
    EXPECT_FALSE(defaults().objectForKey(key("SplitLeftSize")).isValid()) << "no layout saved";
    EXPECT_EQ(w.dataSource().dataSource().rootItem()->childAtIndex(0), itemBefore) << "no reload";
    EXPECT_EQ(&w.dataSource().dataSource(), rootBefore);
    // Another mode saves the layout of the one left.
    choose(w, 0);
    // This also shows that the missing key above meant something, since a real change of mode does
    // write it.
    EXPECT_TRUE(defaults().objectForKey(key("SplitLeftSize")).isValid());
}

TEST_F(BrowserWindowTest, RetainViewKeepsTheModeOnlyForPlainBrowsing)
{
    // The window shows mode 0 and the next container has 3 stored, so the result tells which of
    // the two won. Only retain without update or trash keeps 0.
    struct Case {
        bool retain;
        bool update;
        bool trash;
        unsigned expected;
    } cases[] = {
        {true, false, false, 0}, {true, true, false, 3}, {false, false, false, 3},
        {true, false, true, 3},  {false, true, false, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "retain " << c.retain << " update " << c.update << " trash " << c.trash);
        ZaroPreferences::standardPreferences().setRetainView(c.retain);
        // Each case needs a new window in mode 0, because the one before may have ended in mode 3.
        ContentsBrowser& w = open(birds, 0);
        KRecord* next = c.trash ? kbase->trashGroup() : plants;
        next->setBrowserView(3);
        ContentsBrowser::OpenOptions options;
        options.update = c.update;
        options.trash = c.trash;
        w.setRecord(next, options);
        EXPECT_EQ(w.browserView(), c.expected);
        EXPECT_EQ(w.record(), next);
    }
    // The preferences are shared by the whole process, so the setting is put back for the tests
    // that follow.
    ZaroPreferences::standardPreferences().setRetainView(false);
}

TEST_F(BrowserWindowTest, FirstWindowOpensAtItsDefaultSizeAndKeepsAMinimum)
{
    // Built by hand because open() resizes the window to 900 by 640 first, which would hide the
    // default size.
    window = std::make_unique<CountingBrowser>();
    ContentsBrowser::OpenOptions options;
    options.init = true;
    options.windowKey = QStringLiteral("Browser-7");
    window->setRecord(birds, options);
    ASSERT_NE(window->screen(), nullptr);
    EXPECT_EQ(window->size(),
              ContentsBrowser::defaultWindowSize(window->screen()->availableGeometry()))
        << "sized to the screen it opens on";
    window->show();
    settle();
    EXPECT_EQ(window->minSize(), QSize(400, 340));
    // Asks for less than the minimum in both directions; the window has to stop at its limits.
    window->resize(100, 100);
    settle();
    EXPECT_GE(window->width(), 400);
    EXPECT_GE(window->height(), 340);
    window->toolbar()->hide();
    settle();
    // Without the toolbar the minimum height drops by 55, from 340 to 285, and the widget's own
    // minimum has to follow.
    EXPECT_EQ(window->minSize(), QSize(400, 285));
    EXPECT_EQ(window->minimumSize(), QSize(400, 285));
}

TEST(BrowserWindowSize, FirstWindowsTakeTheirScreensMeasure)
{
    // The large screen gives 70 percent of its width and 80 percent of its height: 1920 by 1080
    // makes 1344 by 864. For 1280 by 776 that would be 896 by 620, so the floor of 900 by 640
    // applies. Smaller screens cap the size at their own, but never below the minimum of 400 by
    // 340. An empty rectangle gives the floor.
    const struct {
        QRect available;
        QSize size;
    } cases[] = {
        {{0, 0, 1920, 1080}, {1344, 864}}, {{0, 24, 1280, 776}, {900, 640}},
        {{0, 0, 800, 600}, {800, 600}},    {{0, 0, 640, 480}, {640, 480}},
        {{0, 0, 300, 200}, {400, 340}},    {{}, {900, 640}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.available.width() << "x" << c.available.height());
        EXPECT_EQ(ContentsBrowser::defaultWindowSize(c.available), c.size);
    }
}

TEST_F(BrowserWindowTest, FrameChangesAreKeptByTheContainer)
{
    ContentsBrowser& w = open(birds, 3);
    w.resize(1010, 700);
    // The resize has to be delivered before the container's frame can be read.
    settle();
    EXPECT_EQ(birds->frame().width, 1010.0f);
    EXPECT_EQ(birds->frame().height, 700.0f);
}

TEST_F(BrowserWindowTest, ClosingSavesTheLayoutAndLetsGo)
{
    ContentsBrowser& w = open(birds, 3);
    defaults().removeObjectForKey(key("SplitLeftSize"));
    // The key is built by the window, so it is taken while the window still has its container.
    const QString leftKey = key("SplitLeftSize");
    // Closing does not destroy the window; the fixture still owns it, so it can be questioned
    // afterwards.
    EXPECT_TRUE(w.close());
    EXPECT_TRUE(defaults().objectForKey(leftKey).isValid());
    EXPECT_EQ(shell.removed, 1);
    EXPECT_EQ(w.record(), nullptr);
    // The list lets go of the window's rows.
    EXPECT_TRUE(w.splitListView()->showsOwnModel());
    EXPECT_EQ(w.splitListView()->model()->rowCount(), 0);
    // Closing twice does nothing more.
    EXPECT_TRUE(w.closeAndPerformSelector());
    EXPECT_EQ(shell.removed, 1);
}

TEST_F(BrowserWindowTest, StoredSizesFallBackTo180)
{
    open(birds, 0);
    // 180 points on the screen: the room 180 points of the lists' type take.
    const double points180 = std::round(180.0 * window->logicalDpiX() / 72.0);
    // At 96 dots per inch this is 180 * 96 / 72 = 240 pixels.
    EXPECT_EQ(window->defaultPaneSize(), points180);
    // A value never written gives the default whatever the flag says. With zeroIsDefault a stored
    // 0 or -40 gives it too; without the flag a stored 0 is a real size and comes back as 0.
    struct Case {
        const char* name;
        QVariant stored; // invalid: never written
        bool zeroIsDefault;
        double expected;
    } cases[] = {
        {"SplitLeftSize", QVariant(), false, points180},
        {"SplitLeftSize", 250, false, 250},
        {"ThreePaneWideSize", 0, true, points180},
        {"ThreePaneTopSize", -40, true, points180},
        {"ThreePaneTopSize", 210, true, 210},
        {"SplitTopSize", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing value has to be removed and not written as 0, since the two give different
        // results when zeroIsDefault is false.
        if (c.stored.isValid())
            defaults().setInteger(c.stored.toInt(), key(c.name));
        else
            defaults().removeObjectForKey(key(c.name));
        EXPECT_EQ(window->storedSize(c.name, c.zeroIsDefault), c.expected);
    }
}

TEST_F(BrowserWindowTest, PanesTakeTheirStoredOrDefaultSizes)
{
    // The keys are spelled out because key() asks the window, and none is open yet.
    defaults().removeObjectForKey(QStringLiteral("Browser-0-SplitLeftSize"));
    defaults().setInteger(0, QStringLiteral("Browser-0-ThreePaneTopSize"));
    ContentsBrowser& w = open(birds, 3);
    settle();
    EXPECT_NEAR(w.splitView()->firstPaneExtent(), w.defaultPaneSize(), 1);
    choose(w, 5);
    settle();
    ASSERT_NE(w.threePaneSplitView(), nullptr);
    EXPECT_FALSE(w.threePaneSplitView()->isVertical()) << "the three-pane list sits above the content";
    EXPECT_NEAR(w.threePaneSplitView()->firstPaneExtent(), w.defaultPaneSize(), 1);
    // What the user leaves is what the next window shows, in whole points.
    w.splitView()->setSizes({263, 600});
    // The splitter may adjust the sizes asked for, so the check below reads the list's actual
    // width instead of expecting 263.
    settle();
    // Leaving mode 5 is what writes the left size.
    choose(w, 0);
    EXPECT_EQ(defaults().integerForKey(key("ThreePaneLeftSize")), w.splitListView()->width());
    // open() replaces the fixture's window, so the reference w must not be used from here on.
    ContentsBrowser& again = open(birds, 5);
    settle();
    EXPECT_NEAR(again.splitView()->firstPaneExtent(), defaults().integerForKey(key("ThreePaneLeftSize")), 1);
}

// A list beside the content at its default size shows an ordinary title
// whole, beside its row's icon and indentation.
TEST_F(BrowserWindowTest, DefaultSideListsHoldAnOrdinaryTitle)
{
    // Stored widths would take the place of the defaults under test.
    for (const char* name : {"Browser-0-SplitLeftSize", "Browser-0-ThreePaneLeftSize"})
        defaults().removeObjectForKey(QString::fromLatin1(name));
    // A list font of the common small size.
    QFont font = QApplication::font();
    font.setPointSizeF(10);
    ZaroPreferences::standardPreferences().setListFont(font);
    for (unsigned mode : {3u, 5u}) {
        SCOPED_TRACE(mode);
        ContentsBrowser& w = open(birds, mode);
        settle();
        ListView* list = w.splitListView();
        // What is left for the title after one step of indentation and 44 pixels set aside for the
        // icon and its surroundings.
        const int room = list->viewport()->width() - list->indentation() - 2 * 22;
        EXPECT_GE(room, QFontMetrics(list->font())
                            .horizontalAdvance(QStringLiteral("Invoice from the printers")));
    }
    // Clears the stored list font so that the 10 point choice does not carry over to later tests.
    defaults().removeObjectForKey(QStringLiteral("ListFontName"));
    defaults().removeObjectForKey(QStringLiteral("ListPointSize"));
}

TEST_F(BrowserWindowTest, WideScreenToggleTurnsTheSplitOfTheMode)
{
    ContentsBrowser& w = open(birds, 3);
    ASSERT_TRUE(w.splitView()->isVertical());
    // Each orientation has its own set of columns, so the key has to change along with the split.
    EXPECT_EQ(w.splitListView()->columnsKey(), key("VerticalSplit"));
    select(w.splitListView(), {crane});
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    EXPECT_FALSE(w.splitView()->isVertical());
    EXPECT_EQ(w.splitListView()->selectedRecord(), crane) << "the other column set keeps the selection";
    // The fallback is true, so a preference that was never written would fail here.
    EXPECT_FALSE(defaults().boolForKey(key("WideScreenSplitPref"), true));
    EXPECT_EQ(w.splitListView()->columnsKey(), key("HorizontalSplit"));
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    EXPECT_TRUE(w.splitView()->isVertical());
    EXPECT_EQ(w.splitListView()->columnsKey(), key("VerticalSplit"));

    choose(w, 5);
    ASSERT_NE(w.threePaneSplitView(), nullptr);
    // The starting orientation is read and not assumed; the checks below only ask that it flips.
    const bool before = w.threePaneSplitView()->isVertical();
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    EXPECT_NE(w.threePaneSplitView()->isVertical(), before);
    EXPECT_TRUE(w.splitView()->isVertical()) << "only the three-pane split turns";
    EXPECT_EQ(defaults().boolForKey(key("WideScreen3PanePref"), false), !before);

    choose(w, 0);
    // With the key gone, any write by the toggle would show.
    defaults().removeObjectForKey(key("WideScreenSplitPref"));
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    EXPECT_FALSE(defaults().objectForKey(key("WideScreenSplitPref")).isValid()) << "nothing in the list mode";
}

TEST_F(BrowserWindowTest, LeavingTheColumnModeStoresHeightAndPath)
{
    ContentsBrowser& w = open(birds, 2);
    ColumnBrowser& browser = w.columnView()->browser();
    ASSERT_GT(browser.numberOfColumns(), 0);
    // Birds lists Herons first (groups sort by title like the rest).
    int heronsRow = -1;
    // The row is found by its record, so the test does not depend on how the column is sorted. It
    // stays at -1 if herons is missing, and the assertion then stops before selectRow.
    for (int row = 0; row < browser.column(0)->matrix.total(); ++row)
        if (browser.column(0)->matrix.itemAtIndex(row)->record() == herons) heronsRow = row;
    ASSERT_GE(heronsRow, 0);
    browser.selectRow(heronsRow, 0);
    choose(w, 0);
    EXPECT_EQ(defaults().integerForKey(key("SplitColumnTopSize")), w.columnViewContainer()->height());
    // The path is kept as UUIDs and starts below the container: herons is in it, birds is not.
    EXPECT_EQ(platform::stringArrayForKey(key("ColumnViewHierarchy")), QStringList{herons->UUID()});
    // The path comes back when a container is opened in the column mode.
    ContentsBrowser& again = open(birds, 2);
    // The stored UUIDs have to lead back to the same records in a new window.
    EXPECT_EQ(again.columnView()->browser().loadedHierarchy(), QList<KRecord*>{herons});
}

// The column browser holds items of the window's tree; another mode's
// rebuild frees them. Leaving the column mode lets them go, and coming back
// hands the browser the new tree before its pane shows.
TEST_F(BrowserWindowTest, ColumnBrowserNeverShowsItemsOfAnEarlierTree)
{
    ContentsBrowser& w = open(root, 2);
    // The reference stays good through the changes of mode below, because the window keeps one
    // column browser and only swaps its tree.
    ColumnBrowser& browser = w.columnView()->browser();
    ASSERT_GT(browser.numberOfColumns(), 0);
    for (int row = 0; row < browser.column(0)->matrix.total(); ++row)
        if (browser.column(0)->matrix.itemAtIndex(row)->record() == birds)
            browser.selectRow(row, 0);
    // A second column means the browser also holds items below birds, not just the top level.
    ASSERT_GT(browser.numberOfColumns(), 1);

    choose(w, 5);
    EXPECT_EQ(browser.root(), nullptr) << "the column mode's cells stay behind";
    // Anything that rebuilds the tree: a smart group changed, a search typed
    // and cleared.
    w.reloadViewsAfterOperation(KOperationSmartGroup, {}, {});
    // Searching and clearing the search each put other content in the lists while the column
    // browser is out of view.
    w.showSearchResults(true, {QStringLiteral("heron")}, false);
    w.showSearchResults(false, {}, true);

    // An event filter sees the show event before the container handles it, so it records whether
    // the browser already had the current tree at that moment. Checking after choose() would be
    // too late to notice a tree that arrived after the pane was shown.
    struct ShowWatch : QObject {
        ContentsBrowser* window = nullptr;
        int shows = 0;
        bool hadTheTree = false;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Show) {
                ++shows;
                hadTheTree = window->columnView()->browser().root() ==
                             window->dataSource().dataSource().rootItem();
            }
            // Lets the event go on to the container.
            return false;
        }
    } watch;
    watch.window = &w;
    w.columnViewContainer()->installEventFilter(&watch);
    choose(w, 2);
    w.columnViewContainer()->removeEventFilter(&watch);
    // Exactly one show, so hadTheTree cannot be the result of a later, second one.
    EXPECT_EQ(watch.shows, 1);
    EXPECT_TRUE(watch.hadTheTree) << "shown before it had the tree it shows";
    ManagerItem* top = w.dataSource().dataSource().rootItem();
    ASSERT_EQ(browser.root(), top);
    ASSERT_GT(browser.column(0)->matrix.total(), 0);
    // An item left from an earlier tree would have another parent, so this ties each cell of the
    // first column to the present root.
    for (int row = 0; row < browser.column(0)->matrix.total(); ++row)
        EXPECT_EQ(browser.column(0)->matrix.itemAtIndex(row)->parent(), top);
    // Sizing and drawing read every title.
    EXPECT_GT(w.columnView()->sizeHint().width(), 0);
    // Painting reads the items again, and the fixture's TearDown fails the test if one handed out
    // had been freed.
    EXPECT_FALSE(w.grab().isNull());
}

TEST_F(BrowserWindowTest, DividersKeepTheirBorders)
{
    ContentsBrowser& w = open(birds, 3);
    w.resize(1000, 700);
    settle();
    CollapsableSplitView* split = w.splitView();
    // The same split view serves the modes used below, so the pointer is kept while its
    // orientation and panes change.
    const double width = split->width();
    // The content keeps 360 pixels beside the list. A position already within the limit, such as
    // 200, passes unchanged.
    EXPECT_EQ(w.splitViewConstrainMaxCoordinate(split, width, 0), width - 360);
    EXPECT_EQ(w.splitViewConstrainMaxCoordinate(split, 200, 0), 200);
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    const double height = split->height();
    // With the split turned, the limit applies to the height, and 120 pixels are enough.
    EXPECT_EQ(w.splitViewConstrainMaxCoordinate(split, height, 0), height - 120);

    choose(w, 6);
    // In mode 6 the wide part is on the left and the tag list on the right, so the minimum of 360
    // moves to the first pane and the far side keeps 120.
    EXPECT_EQ(w.splitViewConstrainMinCoordinate(split, 100, 0), 360) << "the left part";
    EXPECT_EQ(w.splitViewConstrainMaxCoordinate(split, width, 0), split->width() - 120) << "the tag list";
    EXPECT_EQ(w.splitViewConstrainMaxCoordinate(split, 500, 0), 500);

    // Starting from false, the toggle is certain to leave the three-pane split vertical, which the
    // limits below assume.
    defaults().setBool(false, key("WideScreen3PanePref"));
    choose(w, 5);
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    CollapsableSplitView* three = w.threePaneSplitView();
    ASSERT_NE(three, nullptr);
    ASSERT_TRUE(three->isVertical());
    // A proposed 40 is raised to 160, the least width of the three-pane list.
    EXPECT_EQ(w.splitViewConstrainMinCoordinate(three, 40, 0), 160);
    EXPECT_EQ(w.splitViewConstrainMaxCoordinate(three, three->width(), 0), three->width() - 360);
    EXPECT_TRUE(w.splitViewCanCollapseSubview(three, 0));
    EXPECT_FALSE(w.splitViewCanCollapseSubview(split, 0));
    EXPECT_EQ(w.splitViewShouldCollapse(split), int(kNotFound)) << "the content never collapses beside three panes";
    // Moving the divider goes through the constraints.
    split->moveDivider(int(split->width()) - 10, 0);
    settle();
    // One pixel less than 360, as tolerance for rounding.
    EXPECT_GE(split->width() - split->firstPaneExtent() - split->handleWidth(), 359);
}

TEST(BrowserThumbSlider, ValueIsTheRoundedMeanOfTheSides)
{
    // For 64 by 65 the mean of 64.5 rounds up to 65; for 127.4 by 128.4 it is 127.9, which gives
    // 128.
    struct Case {
        QSizeF size;
        int value;
    } cases[] = {{{64, 64}, 64}, {{64, 65}, 65}, {{10.2, 10.2}, 10}, {{0, 0}, 0}, {{127.4, 128.4}, 128}};
    for (const Case& c : cases) EXPECT_EQ(ContentsBrowser::thumbSliderValue(c.size), c.value);
}

TEST_F(BrowserWindowTest, IconModeShowsTheSliderWithItsTooltip)
{
    ContentsBrowser& w = open(birds, 1);
    EXPECT_TRUE(w.thumbSizeSlider()->isVisible());
    // The expected value comes from the icon view itself, so the test holds for whatever thumbnail
    // size is in force.
    const int value = ContentsBrowser::thumbSliderValue(w.iconView()->thumbSize());
    EXPECT_EQ(w.thumbSizeSlider()->value(), value);
    EXPECT_EQ(w.thumbSizeSlider()->toolTip(), QStringLiteral("%1 pixels").arg(value));
    EXPECT_GT(w.iconView()->numberOfBrowserItems(), 0);
    choose(w, 3);
    EXPECT_FALSE(w.thumbSizeSlider()->isVisible());
}

TEST_F(BrowserWindowTest, DeletedContainerLeavesTheWindowWithout)
{
    ContentsBrowser& w = open(herons, 3);
    ASSERT_EQ(w.record(), herons);
    ASSERT_TRUE(kbase->deleteRecords({herons}, birds, true, false));
    ASSERT_TRUE(herons->isObsoleteContainer());
    // The kernel keeps a tombstone; the window no longer shows it as its group.
    EXPECT_EQ(w.record(), nullptr);
    // The reload names a record that is already deleted, and the list must end up empty instead of
    // keeping its old rows.
    w.reloadViewsAfterOperation(KOperationDelete, {herons}, {});
    EXPECT_EQ(w.splitListView()->model()->rowCount(), 0) << "nothing of the deleted group stays listed";
    // These actions start from the current container, which is gone. Each one is validated and
    // performed to show that the window copes with having none; there is no result to compare.
    for (const char* action : {"browserUp:", "browserHome:", "group:", "forward:", "nextInstance:"}) {
        platform::ActionItem item(QStringLiteral("item"), QString::fromLatin1(action));
        w.validateMenuItem(&item);
        w.performAction(item.selector(), &item);
    }
    EXPECT_FALSE(w.canGo());
    EXPECT_EQ(w.getCurrentGroup(false, true, false, false, true), nullptr);
}

TEST_F(BrowserWindowTest, ContainerIsNotKeptByAddress)
{
    ContentsBrowser& w = open(plants, 3);
    EXPECT_EQ(w.record(), plants);
    // The database goes away: the window forgets the container and its rows.
    w.invalidateKBase(kbase);
    EXPECT_EQ(w.record(), nullptr);
    EXPECT_EQ(w.kbase(), nullptr);
    EXPECT_EQ(w.splitListView()->model()->rowCount(), 0);
    // With no view given and no database left, the answer is an empty list.
    EXPECT_TRUE(w.selectedRecordsForView(nullptr).isEmpty());
}

} // namespace
