// The browser window as a user sees it, in every mode, with groups and
// documents of several kinds; and the item model's rules while the window
// switches modes and reloads.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "tests/support/TestImages.h"

#include <QtTest/QAbstractItemModelTester>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// Pictures of the window are taken in one mode after another, with the switch made through the
// window's own action, and a second test runs similar switches under Qt's model tester. Selections
// are given time to reach the other panes before a picture is taken or a pane is read.
QImage grabWindow(QWidget& window)
{
    // Handling one event can post others, such as layout and paint requests, so a single pass
    // might catch the window half arranged.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    return window.grab().toImage();
}

void choose(ContentsBrowser& window, int mode)
{
    // The action reads the wanted mode from the item that sends it, so the number travels in the
    // item's last argument.
    platform::ActionItem item(QStringLiteral("mode"), QStringLiteral("setBrowserView:"), nullptr, mode);
    window.performAction(QStringLiteral("setBrowserView:"), &item);
}

TEST_F(BrowserWindowTest, EveryModeWithRealRecords)
{
    // These records are made before the window opens, so no reload is needed to list them.
    document(RTFType, "Survey plan", "{\\rtf1\\ansi{\\b Survey} plan for the spring count.}", birds);
    document(XMLType, "Counts", "<counts><heron>14</heron><crane>3</crane></counts>", birds);
    CountingBrowser& w = open(birds, 0);
    w.listView()->expandRecord(herons);
    select(w.listView(), {crane});
    advance(0.3);
    zarotest::keepScreenshot("browser-list", grabWindow(w));

    choose(w, 1);
    advance(0.3);
    zarotest::keepScreenshot("browser-icons", grabWindow(w));

    choose(w, 2);
    advance(0.3);
    zarotest::keepScreenshot("browser-columns", grabWindow(w));

    choose(w, 3);
    select(w.splitListView(), {crane});
    advance(0.3);
    ASSERT_EQ(shown(), crane);
    EXPECT_FALSE(w.statusText().isEmpty());
    zarotest::keepScreenshot("browser-split", grabWindow(w));
    // A group shows its children in the content pane.
    select(w.splitListView(), {herons});
    advance(0.3);
    ASSERT_NE(tab()->iconView(), nullptr);
    zarotest::keepScreenshot("browser-split-group", grabWindow(w));
    // The group shown just before would otherwise fill the content pane in the stacked picture.
    select(w.splitListView(), {crane});
    advance(0.3);
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);
    advance(0.3);
    zarotest::keepScreenshot("browser-split-stacked", grabWindow(w));
    // The action is a toggle, so a second call restores the layout before the next window is
    // opened.
    w.performAction(QStringLiteral("toggleWideScreen:"), nullptr);

    CountingBrowser& three = open(root, 5);
    select(three.splitListView(), {birds});
    advance(0.3);
    // The second list has rows only after birds is chosen on the left.
    select(three.threePaneListView(), {crane});
    advance(0.3);
    ASSERT_EQ(shown(), crane);
    zarotest::keepScreenshot("browser-three-panes", grabWindow(three));

    choose(three, 6);
    advance(0.3);
    zarotest::keepScreenshot("browser-tags", grabWindow(three));
}

TEST_F(BrowserWindowTest, ItemModelKeepsItsRulesThroughSwitchesAndReloads)
{
    CountingBrowser& w = open(birds, 0);
    // The tester checks the model whenever it signals a change and ends the program on a broken
    // rule, which is why the loop below has no expectations of its own.
    QAbstractItemModelTester tester(&w.dataSource(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    w.listView()->expandRecord(herons);
    // Mode 3 comes last because the steps after the loop use the split list.
    for (int mode : {3, 5, 0, 6, 2, 1, 3}) {
        choose(w, mode);
        advance(0.3);
    }
    select(w.splitListView(), {crane});
    KRecord* tern = document(PlainTextType, "Tern", "Terns dive.", birds);
    // Naming tern in the last argument moves the selection to it from crane.
    w.reloadViewsAfterOperation(KOperationCreate, {tern}, {tern});
    EXPECT_EQ(w.splitListView()->selectedRecord(), tern);
    ASSERT_TRUE(kbase->moveRecordsToTrash({tern}));
    w.reloadViewsAfterOperation(KOperationTrash, {tern}, {});
    EXPECT_FALSE(titles(w.splitListView()).contains(QStringLiteral("Tern")));
}

} // namespace
