// What the content pane shows as the selection changes: the delays, clicks,
// tabs, the three-pane list and the status line.
#include "tests/browserwindow/BrowserWindowTestSupport.h"

#include "Zaro/windows/EmptyTabView.h"
#include "platform/DelayedPerform.h"

#include <QtTest/QTest>
#include <QtWidgets/QSlider>
#include <gtest/gtest.h>

using namespace browsertest;

namespace {

// The window and the selector string together are the key of a delayed call, so this string has to
// match the one the window schedules with; a mismatch would report nothing waiting and make the
// EXPECT_FALSE checks pass for the wrong reason.
bool pending(ContentsBrowser& w)
{
    return platform::DelayedPerform::shared().isPending(&w, QStringLiteral("selectionDidChangeInView:"));
}

TEST_F(BrowserWindowTest, RapidMovesShowOnlyTheLastRecordAfterTheDelay)
{
    QList<KRecord*> notes;
    for (int i = 0; i < 6; ++i)
        notes << document(PlainTextType, QStringLiteral("Field note %1").arg(i), QStringLiteral("Day %1").arg(i), plants);
    CountingBrowser& w = open(plants, 3);
    ListView* list = w.splitListView();
    list->setFocus();
    list->selectRow(0);
    advance(0.3);
    // The set-up caused by row 0 has run by now. Clearing the record here leaves only what the
    // arrow keys cause.
    w.setUps.clear();
    // Five presses 0.1 s apart last longer than the delay itself, so a set-up would appear during
    // the loop if a move did not restart the wait.
    for (int move = 0; move < 5; ++move) {
        QTest::keyClick(list, Qt::Key_Down);
        advance(0.1);
    }
    EXPECT_TRUE(w.setUps.isEmpty()) << "nothing while the user moves";
    // The loop already advanced 0.1 s after the last key, so this makes 0.24 s since that move and
    // the next step makes 0.26 s. The two checks bracket a delay of about 0.25 s.
    advance(0.14);
    EXPECT_TRUE(w.setUps.isEmpty()) << "the delay runs from the last move";
    advance(0.02);
    ASSERT_EQ(w.setUps.size(), 1);
    EXPECT_EQ(w.setUps.first(), list->selectedRecord());
    EXPECT_EQ(shown(), list->selectedRecord());
    // Row 0 plus five presses gives row 5, so no key press was lost while set-ups were held back.
    EXPECT_EQ(list->selectedRow(), 5);
}

TEST_F(BrowserWindowTest, ListsOutsideTheSplitReactAlmostAtOnce)
{
    CountingBrowser& w = open(birds, 0);
    select(w.listView(), {crane});
    ASSERT_TRUE(pending(w));
    EXPECT_NEAR(platform::DelayedPerform::shared().remainingTime(&w, QStringLiteral("selectionDidChangeInView:")),
                0.01, 1e-9);
    // Advancing by exactly the remaining time is enough to run the callback; the list does not
    // wait the quarter second of the split view.
    advance(0.01);
    EXPECT_FALSE(pending(w));
    // No content pane in the list mode: only the status line follows.
    EXPECT_TRUE(w.setUps.isEmpty());
    EXPECT_TRUE(w.statusText().contains(QStringLiteral("Crane notes")));
}

TEST_F(BrowserWindowTest, ClicksShowTheSingleSelectedRowAgain)
{
    CountingBrowser& w = open(birds, 3);
    ListView* list = w.splitListView();
    select(list, {crane});
    advance(0.3);
    ASSERT_EQ(shown(), crane);
    // The tab moved on to another record meanwhile.
    w.setUpCurrentZaroTabForRecord(page, {});
    // Cleared after the direct set-up above, so that the count below covers the click alone. The
    // list still has crane selected, which means the click changes no selection and the click
    // itself has to bring the record back.
    w.setUps.clear();
    // visualRect answers in viewport coordinates, which is why the click goes to the viewport and
    // not to the list widget.
    const QRect row = list->visualRect(list->currentIndex());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
    advance(0.3);
    ASSERT_EQ(w.setUps.size(), 1);
    EXPECT_EQ(shown(), crane);

    // Inside a multiple selection a click does nothing.
    select(list, {crane, page});
    advance(0.3);
    w.setUps.clear();
    // Called directly with the click flag set. The check that follows comes before any time
    // passes, so it shows that nothing was even scheduled, not just that a later callback had no
    // effect.
    w.selectionDidChange(list, true);
    EXPECT_FALSE(pending(w));
    advance(0.3);
    EXPECT_TRUE(w.setUps.isEmpty());
}

TEST_F(BrowserWindowTest, TheShownRecordIsNotLoadedAgainAndOtherTabsAreReused)
{
    // Calling selectionDidChangeInView directly skips the delay, so the checks after such a call
    // need no advance.
    CountingBrowser& w = open(birds, 3);
    ListView* list = w.splitListView();
    select(list, {crane});
    advance(0.3);
    ASSERT_EQ(w.setUps, QList<KRecord*>{crane});
    // The same record again, as a reload leaves it: no new set-up.
    w.selectionDidChangeInView(list, false);
    EXPECT_EQ(w.setUps.size(), 1);

    // A record another tab shows selects that tab.
    ZaroTab* first = tab();
    ZaroTab* second = w.setUpNewZaroTabForRecord(page);
    // The new tab shows page. Going back to the first tab puts that record in a tab that is not
    // current, which is the situation the selection below has to resolve by switching tabs.
    w.selectTab(first);
    w.setUps.clear();
    select(list, {page});
    advance(0.3);
    EXPECT_EQ(tab(), second);
    EXPECT_TRUE(w.setUps.isEmpty());
}

TEST_F(BrowserWindowTest, SplitModeShowsGroupsAndCountsSelections)
{
    CountingBrowser& w = open(birds, 3);
    ListView* list = w.splitListView();
    select(list, {crane, page});
    advance(0.3);
    // A selection of two puts an empty view with a message into the current tab and sets up no
    // record. The pointer is asserted first because the next line dereferences it.
    ASSERT_NE(tab()->emptyView(), nullptr);
    EXPECT_EQ(tab()->emptyView()->message(), ZaroTab::multipleViewMessage(2));
    EXPECT_TRUE(w.setUps.isEmpty());
    // A single document after that shows it.
    select(list, {crane});
    advance(0.3);
    EXPECT_EQ(shown(), crane);
}

TEST_F(BrowserWindowTest, ThreePaneListFollowsTheGroupsOnTheLeft)
{
    // A document directly in the root: it must be missing from the left list, yet appear in the
    // three-pane list when no group is selected.
    KRecord* tern = document(PlainTextType, "Tern", "Terns dive.", root);
    (void)tern;
    CountingBrowser& w = open(root, 5);
    ListView* groups = w.splitListView();
    // The left list holds groups only.
    EXPECT_EQ(titles(groups), (QStringList{"Birds", "Plants"}));
    // Each case names titles that must and must not be listed. With nothing selected the list
    // falls back to the documents of the opened root. That case comes last, after a selection of
    // two, so deselecting is a real change.
    struct Case {
        QList<KRecord*> selection;
        QStringList has;
        QStringList hasNot;
    } cases[] = {
        {{birds}, {"Crane notes", "Lake page"}, {"Reed beds", "Inbox note"}},
        {{birds, plants}, {"Crane notes", "Reed beds"}, {"Inbox note"}},
        {{}, {"Inbox note", "Tern"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selection.size() << " groups");
        if (c.selection.isEmpty())
            groups->deselectAll();
        else
            select(groups, c.selection);
        advance(0.3);
        ASSERT_NE(w.threePaneListView(), nullptr);
        const QStringList listed = titles(w.threePaneListView());
        for (const QString& title : c.has) EXPECT_TRUE(listed.contains(title)) << title.toStdString();
        for (const QString& title : c.hasNot) EXPECT_FALSE(listed.contains(title)) << title.toStdString();
        // The record of set-ups is not cleared in this test, so this covers everything since the
        // window was opened.
        EXPECT_TRUE(w.setUps.isEmpty()) << "the document in the content pane stays";
    }
    // A document of the three-pane list goes to the content pane.
    select(groups, {birds});
    advance(0.3);
    // The table ended with no group selected, so Birds had to be selected again and its delay run
    // out before this list could hold crane.
    select(w.threePaneListView(), {crane});
    advance(0.3);
    EXPECT_EQ(shown(), crane);
}

TEST_F(BrowserWindowTest, StatusLineNamesTheDocumentOrCountsTheItems)
{
    CountingBrowser& w = open(birds, 3);
    ListView* list = w.splitListView();
    select(list, {crane});
    advance(0.3);
    const QString status = w.statusText();
    EXPECT_TRUE(status.startsWith(crane->location())) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("(") + crane->kind() + QStringLiteral(", Size: ")));
    EXPECT_TRUE(status.contains(QStringLiteral(", Date Modified: ")));
    select(list, {herons});
    advance(0.3);
    // A selected group gets the counting form although a single row is selected; the naming form
    // is for a document. The 3 counts the items of the list and stays the same when the selection
    // is removed.
    EXPECT_EQ(w.statusText(), QStringLiteral("3 items, 1 selected"));
    list->deselectAll();
    advance(0.3);
    EXPECT_EQ(w.statusText(), QStringLiteral("3 items, 0 selected"));
}

TEST(BrowserStatus, TextsFillTheirPlaceholdersInOrder)
{
    struct Case {
        unsigned items;
        unsigned selected;
        // The large count also shows that numbers are written without group separators.
        const char* text;
    } cases[] = {{0, 0, "0 items, 0 selected"}, {12, 3, "12 items, 3 selected"}, {100000, 1, "100000 items, 1 selected"}};
    for (const Case& c : cases) EXPECT_EQ(ContentsBrowser::countStatus(c.items, c.selected), QString::fromLatin1(c.text));
    // QString compares null and empty as equal, so this accepts either form for a missing
    // document.
    EXPECT_EQ(ContentsBrowser::documentStatus(nullptr, true), QString());
}

TEST_F(BrowserWindowTest, CollapsingReHandlesTheSelectionSoon)
{
    CountingBrowser& w = open(birds, 3);
    ListView* list = w.splitListView();
    list->expandRecord(herons);
    // Lets anything the expansion scheduled run first, so that the remaining time read below
    // belongs to the collapse. That time is 0.01 s even though ordinary selection changes in this
    // split list wait about 0.25 s.
    advance(0.3);
    w.didCollapse(list);
    EXPECT_NEAR(platform::DelayedPerform::shared().remainingTime(&w, QStringLiteral("selectionDidChangeInView:")),
                0.01, 1e-9);
}

} // namespace

namespace {

TEST_F(BrowserWindowTest, FlowViewToggleKeepsTheWindowsSetting)
{
    CountingBrowser& w = open(birds, 0);
    // Setting the value explicitly makes the two toggles independent of the default: false, then
    // true, then false again.
    w.setUseFlowView(false);
    w.performAction(QStringLiteral("toggleFlowView:"), nullptr);
    EXPECT_TRUE(w.usesFlowView());
    w.performAction(QStringLiteral("toggleFlowView:"), nullptr);
    EXPECT_FALSE(w.usesFlowView());
    // A group's icons in the content pane: the setting goes on.
    CountingBrowser& split = open(birds, 3);
    split.setUseFlowView(false);
    select(split.splitListView(), {herons});
    advance(0.3);
    // One selected group fills the tab with an icon view, unlike a multiple selection. The toggle
    // then acts with those icons showing, but the result is still read from the window.
    ASSERT_NE(tab()->iconView(), nullptr);
    split.performAction(QStringLiteral("toggleFlowView:"), nullptr);
    EXPECT_TRUE(split.usesFlowView());
}

TEST_F(BrowserWindowTest, ThumbSizeFollowsTheSlider)
{
    CountingBrowser& w = open(birds, 1);
    // setValue emits its change signal synchronously, so no advance is needed. It also clamps to
    // the slider's range, so 96 has to lie within it.
    w.thumbSizeSlider()->setValue(96);
    EXPECT_EQ(w.iconView()->thumbSize(), QSizeF(96, 96));
    EXPECT_EQ(w.thumbSizeSlider()->toolTip(), QStringLiteral("96 pixels"));
}

} // namespace
