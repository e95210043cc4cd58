// The document window base and its tabs: keys, titles, focus, the tags bar,
// tab bookkeeping and where a clicked link opens.
#include "tests/windows/WindowsTestSupport.h"

#include "Zaro/windows/EmptyTabView.h"
#include "platform/gui/ActionRouter.h"

#include <QtCore/QFile>
#include <QtGui/QTextCursor>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <gtest/gtest.h>

using namespace wintest;

namespace {

// Each window hands its key to setFrameAutosaveName before the next one asks, so the second finds
// counter 0 in use and gets 1. A key is built from the class name, the database's file name and
// the counter.
TEST_F(WindowsTest, WindowsOfOneDatabaseTakeTheFirstFreeCounter)
{
    auto first = std::make_unique<BrowserWindow>();
    first->setFrameAutosaveName(first->keyForWindowWithKBase(kbase), QSizeF(600, 400));
    auto second = std::make_unique<BrowserWindow>();
    second->setFrameAutosaveName(second->keyForWindowWithKBase(kbase), QSizeF(600, 400));
    EXPECT_EQ(first->windowKey(), "wintest::BrowserWindow-Work.zrBase2-0");
    EXPECT_EQ(second->windowKey(), "wintest::BrowserWindow-Work.zrBase2-1");
    // Another class counts on its own; without a database there is no key.
    SingleWindow single;
    EXPECT_EQ(single.keyForWindowWithKBase(nullptr), "wintest::SingleWindow-0");

    // The closed window's object is still alive here, so it is the closing, not the destructor,
    // that gives counter 0 back. The third window therefore gets 0 and not 2, while the second
    // keeps its own 1.
    first->close();
    BrowserWindow third;
    EXPECT_EQ(third.keyForWindowWithKBase(kbase), "wintest::BrowserWindow-Work.zrBase2-0");
    // A view's key is the window key with a hyphen and the view's name added, so settings of two
    // windows on one database stay apart.
    EXPECT_EQ(second->keyForView("TagsVisible"), "wintest::BrowserWindow-Work.zrBase2-1-TagsVisible");
}

TEST_F(WindowsTest, TitleFallsBackToTheApplicationName)
{
    // The display name belongs to the whole application, so the test sets it itself and does not
    // rely on what the test program is called.
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zaro"));
    BrowserWindow window;
    window.resetTitleBar();
    EXPECT_EQ(window.title(), "Zaro");
    EXPECT_FALSE(window.isWindowModified());
    // With a database the name is the database's.
    window.base = kbase;
    // With neither a tab nor a record to name, the title comes from the database's name, which is
    // set here and is not its file name.
    kbase->setName("Birding");
    window.setTitleForTab(nullptr, nullptr, QString());
    EXPECT_EQ(window.title(), "Birding");
    // The tab's title wins, with the info appended.
    KRecord* note = create(PlainTextType, "Heron notes", "Grey herons at the lake.");
    window.setUpCurrentZaroTabForRecord(note, {});
    // The info goes in square brackets after the record's name: "Heron notes" and "12 words" give
    // "Heron notes [12 words]".
    window.setTitleForTab(window.currentZaroTab(), note, "12 words");
    EXPECT_EQ(window.title(), "Heron notes [12 words]");
    // Qt puts its modified mark where "[*]" stands in windowTitle. Without that placeholder
    // setWindowModified would have no visible effect, while title() answers the text without it.
    EXPECT_TRUE(window.windowTitle().endsWith("[*]"));
}

TEST(WindowTitleInfo, ScalesAreAppended)
{
    // The percentage is joined with a comma only when there is info before it. PDF scales are cut
    // off, so 1.259 gives 125%, while picture zooms are rounded, so 0.666 gives 67%. With neither
    // flag set the info passes through unchanged, even when it is empty.
    struct Case {
        QString info;
        bool pdf;
        double pdfScale;
        bool picture;
        double zoom;
        QString expected;
    } cases[] = {
        {"", true, 0.75, false, 1, "75%"},
        {"3 pages", true, 1.259, false, 1, "3 pages, 125%"},
        {"640 x 480", false, 1, true, 0.666, "640 x 480, 67%"},
        {"120 words", false, 1, false, 1, "120 words"},
        {"", false, 1, false, 1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZaroWindow::titleInfo(c.info, c.pdf, c.pdfScale, c.picture, c.zoom), c.expected)
            << c.expected.toStdString();
}

TEST(WindowFocus, CyclingGoesAroundTheEnds)
{
    QWidget root;
    auto* a = new QWidget(&root);
    auto* b = new QWidget(&root);
    auto* c = new QWidget(&root);
    // The line edit is a child of c, so focus on it must count as focus on c: going forward from
    // either one wraps around to a.
    auto* insideC = new QLineEdit(c);
    // A widget outside the views has no position in the cycle, so the answer is null and not the
    // first view.
    QWidget stranger;
    const QList<QWidget*> views{a, b, c};
    struct Case {
        QWidget* responder;
        bool forward;
        QWidget* expected;
    } cases[] = {
        {a, true, b}, {c, true, a}, {insideC, true, a}, {a, false, c}, {b, false, a},
        {&stranger, true, nullptr}, {nullptr, true, nullptr},
    };
    // Both ends wrap. Forward from c, the last view, comes a, and backward from a, the first view,
    // comes c.
    for (const Case& k : cases)
        EXPECT_EQ(ZaroWindow::responderCycleThroughViews(k.responder, views, k.forward), k.expected);
    // An empty list has no next view, so the answer is null even though the responder is a real
    // widget.
    EXPECT_EQ(ZaroWindow::responderCycleThroughViews(a, {}, true), nullptr);
    EXPECT_FALSE(ZaroWindow::responderIsView(nullptr, a));
    // Containment counts in one direction: a child inside c stands for c, but c does not stand for
    // its child.
    EXPECT_TRUE(ZaroWindow::responderIsView(insideC, c));
    EXPECT_FALSE(ZaroWindow::responderIsView(c, insideC));
}

TEST_F(WindowsTest, MainMenuCommandsActOnTheTabContextualOnesOnTheSelection)
{
    class SelectingWindow : public BrowserWindow {
    public:
        // The selection is reported as present for whichever view asks, so the different answers
        // below can come only from where the sender belongs.
        bool hasSelectedRecordsForView(QWidget*, bool) const override { return true; }
    };
    SelectingWindow window;
    KRecord* note = create(PlainTextType, "Lake survey", "Counts of birds.");
    window.setUpCurrentZaroTabForRecord(note, {});

    QMenuBar bar;
    QMenu* menu = bar.addMenu("Data");
    // This item is given no origin, unlike the two below. It sits in a menu of a menu bar and must
    // act on the tab.
    auto* fromMenu = new platform::ActionItem("Info", "showInfo:", menu);
    menu->addAction(fromMenu);
    platform::ActionItem fromContext("Info", "showInfo:", nullptr, 0, platform::ActionOrigin::ContextMenu);
    platform::ActionItem fromToolbar("Info", "showInfo:", nullptr, 0, platform::ActionOrigin::Toolbar);

    EXPECT_FALSE(window.isSelectionFocused(fromMenu));
    EXPECT_TRUE(window.isSelectionFocused(&fromContext));
    EXPECT_FALSE(window.isSelectionFocused(&fromToolbar));
    EXPECT_EQ(window.focusedRecordForSender(fromMenu), note);
    // The context item asks for the selection, which yields no record in this window. The answer
    // must stay null and not fall back to the note in the current tab, or a command could hit a
    // record the user did not click.
    EXPECT_EQ(window.focusedRecordForSender(&fromContext), nullptr);
    EXPECT_EQ(window.numberOfSelectedFocusedRecordsForSender(fromMenu), 1);
}

TEST_F(WindowsTest, RecordForSenderResolvesDictionariesByUUID)
{
    // recordForSender is static and receives just the variant, so a UUID can be resolved only
    // through the registered databases. The database is taken out again at the end.
    KBase2::addKBase(kbase);
    KRecord* note = create(PlainTextType, "Reed warbler", "Song at dawn.");
    QVariantMap named{{QString(), note->UUID()}};
    EXPECT_EQ(ZaroWindow::recordForSender(QVariant::fromValue(note)), note);
    EXPECT_EQ(ZaroWindow::recordForSender(named), note);
    // A UUID that matches no record gives null, as does a variant that holds neither a record nor
    // a dictionary.
    EXPECT_EQ(ZaroWindow::recordForSender(QVariantMap{{QString(), "no-such-uuid"}}), nullptr);
    EXPECT_EQ(ZaroWindow::recordForSender(QStringLiteral("text")), nullptr);
    KBase2::removeKBase(kbase);
}

TEST_F(WindowsTest, TagsBarGrowsTheSingleRecordWindowAndIsRemembered)
{
    SingleWindow window;
    // The frame name is fixed by hand, which makes the defaults key below predictable:
    // "SingleWindow-0" plus "-TagsVisible".
    window.setFrameAutosaveName("SingleWindow-0", QSizeF(500, 400));
    auto* bar = new FakeNavigationBar;
    window.setNavigationBar(bar);
    window.resize(500, 400);
    window.show();
    // The layout has to settle before the heights are taken, or the later differences would
    // compare sizes that were never shown.
    QApplication::processEvents();
    const int before = window.height();
    const int tabsBefore = window.zaroTabView()->height();
    window.toggleTagsBar();
    QApplication::processEvents();
    EXPECT_TRUE(window.isTagsBarVisible());
    // The window grows by exactly the height of the bar, so the tab view below it keeps its own
    // height and the content does not shrink.
    EXPECT_EQ(window.height(), before + ZaroWindow::kTagsBarHeight);
    EXPECT_EQ(window.zaroTabView()->height(), tabsBefore);
    EXPECT_EQ(window.tagsField()->placeholderText(), "No tags");
    auto& defaults = platform::UserDefaults::standardUserDefaults();
    // The state is stored twice: under this window's key for the same window next time, and under
    // the class name as the default for windows without an entry of their own.
    EXPECT_TRUE(defaults.boolForKey("SingleWindow-0-TagsVisible"));
    EXPECT_TRUE(defaults.boolForKey("LastTagsVisible-wintest::SingleWindow"));
    EXPECT_EQ(bar->images.value(14), "Info Tags On");

    window.toggleTagsBar();
    QApplication::processEvents();
    EXPECT_FALSE(window.isTagsBarVisible());
    // Hiding must take off exactly what showing added, or the window would creep in size with each
    // pair of toggles.
    EXPECT_EQ(window.height(), before);
    EXPECT_FALSE(defaults.boolForKey("SingleWindow-0-TagsVisible"));
    EXPECT_EQ(bar->images.value(14), "Info Tags Off");

    // A new window of the class follows the class's memory when its own key
    // is absent.
    defaults.setBool(true, "LastTagsVisible-wintest::SingleWindow");
    // This window has a name with no stored entry, so the class entry decides. That entry was set
    // by hand just above, so the result does not depend on what the toggles left behind.
    SingleWindow other;
    other.setFrameAutosaveName("SingleWindow-1", QSizeF(500, 400));
    // The name must be set before this call, because the window's own key is derived from it and
    // is looked up first.
    other.showTagsBarIfNecessary();
    EXPECT_TRUE(other.isTagsBarVisible());
}

TEST_F(WindowsTest, TabBarShowsWithASecondTabAndRemoveViewsKeepsOneEmptyTab)
{
    BrowserWindow window;
    // A new window already owns one empty tab, and a single tab is shown without a tab bar or
    // border.
    EXPECT_EQ(window.zaroTabs().size(), 1);
    EXPECT_TRUE(window.isEmpty());
    EXPECT_EQ(window.zaroTabView()->tabViewType(), TabView::NoTabsNoBorder);
    KRecord* a = create(PlainTextType, "One", "first");
    KRecord* b = create(PlainTextType, "Two", "second");
    // This fills the empty tab that is already there, so the next call makes the second tab and
    // not the third.
    window.setUpCurrentZaroTabForRecord(a, {});
    ZaroTab* second = window.setUpNewZaroTabForRecord(b);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->record(), b);
    EXPECT_EQ(window.zaroTabView()->tabViewType(), TabView::TopTabsBezelBorder);
    EXPECT_EQ(window.zaroTabForRecord(b), second);
    EXPECT_FALSE(window.isEmpty());
    // The same record may be shown in more than one tab. This makes three tabs that removeViews
    // has to bring down to one.
    window.setUpNewZaroTabForRecord(a);

    window.removeViews();
    ASSERT_EQ(window.zaroTabs().size(), 1);
    EXPECT_TRUE(window.zaroTabs().first()->isEmpty());
    // Back at one tab, the tab bar must go too, as in a new window.
    EXPECT_EQ(window.zaroTabView()->tabViewType(), TabView::NoTabsNoBorder);
    EXPECT_EQ(window.firstEmptyTab(), window.zaroTabs().first());
}

TEST_F(WindowsTest, CloseTabAnswersAndEmptiesTheLastTab)
{
    BrowserWindow window;
    EXPECT_FALSE(window.closeTab(nullptr));
    KRecord* a = create(PlainTextType, "One", "first");
    window.setUpCurrentZaroTabForRecord(a, {});
    ZaroTab* only = window.currentZaroTab();
    // The framework keeps the last tab: it is emptied instead.
    EXPECT_TRUE(window.closeTab(only));
    EXPECT_EQ(window.zaroTabs().size(), 1);
    // The pointer is still good after closing, because the last tab is emptied and stays in the
    // window.
    EXPECT_TRUE(only->isEmpty());
    ZaroTab* extra = window.setUpNewZaroTabForRecord(a);
    // With two tabs open the extra one really goes, and the tab bar goes with it.
    EXPECT_TRUE(window.closeTab(extra));
    EXPECT_EQ(window.zaroTabs().size(), 1);
    EXPECT_EQ(window.zaroTabView()->tabViewType(), TabView::NoTabsNoBorder);
    // A tab of another window is not this window's to close.
    BrowserWindow other;
    // The tab belongs to another window's list, so the answer is false, as it is for null.
    EXPECT_FALSE(window.closeTab(other.currentZaroTab()));
}

TEST_F(WindowsTest, ClosingADatabaseSavesThenClosesItsTabs)
{
    BrowserWindow window;
    KRecord* a = create(PlainTextType, "One", "first");
    KRecord* b = create(PlainTextType, "Two", "second");
    window.setUpCurrentZaroTabForRecord(a, {});
    ZaroTab* tabB = window.setUpNewZaroTabForRecord(b);
    ASSERT_NE(tabB->textView(), nullptr);
    // A new cursor starts at position 0, so the text goes in front: "second" becomes "edited
    // second". Editing through the document sets the modified state the way typing does.
    QTextCursor(tabB->textView()->document()).insertText("edited ");
    ASSERT_TRUE(tabB->isModified());
    // The edit has to be saved before the tabs go, since afterwards no view would hold the text.
    // The untouched record keeps its content, and one empty tab remains of the two.
    window.invalidateKBase(kbase);
    EXPECT_EQ(b->plainText(), "edited second");
    EXPECT_EQ(a->plainText(), "first");
    ASSERT_EQ(window.zaroTabs().size(), 1);
    EXPECT_TRUE(window.zaroTabs().first()->isEmpty());
}

TEST_F(WindowsTest, SavingABackgroundTabLeavesTheEditedMark)
{
    BrowserWindow window;
    KRecord* a = create(PlainTextType, "One", "first");
    window.setUpCurrentZaroTabForRecord(a, {});
    // Both tabs show the same record, but each keeps its own modified state. The first stays
    // current.
    ZaroTab* background = window.setUpNewZaroTabForRecord(a);
    window.setModified(true);
    background->setModified(true);
    EXPECT_TRUE(window.isWindowModified());
    // Saving the background tab clears that tab's state only. The window's mark speaks for the
    // current tab, which still has unsaved changes, so it must stay.
    EXPECT_TRUE(window.saveTab(background));
    EXPECT_FALSE(background->isModified());
    EXPECT_TRUE(window.isWindowModified());
    EXPECT_TRUE(window.saveCurrentZaroTab());
    EXPECT_FALSE(window.isWindowModified());
    EXPECT_FALSE(window.saveCurrentZaroTab()); // nothing to save
}

TEST(WindowLinks, WhereAClickedLinkOpens)
{
    using T = ZaroWindow::LinkTarget;
    // An .html address can be shown in the window, unlike the .zip address and the local .txt file
    // below, which go outside.
    const QUrl web("https://example.org/birds.html");
    const Qt::KeyboardModifiers none;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // Earlier rules win over later ones. An empty URL does nothing, the open flag sends the link
    // outside, and a page already shown is selected. Files of the wrong kind go outside even with
    // Control held, as the .txt row shows. Only then do modifiers, useTabs and the setting choose
    // between tabs.
    struct Case {
        QUrl url;
        Qt::KeyboardModifiers flags;
        // With Control held, a false setting or a false canOpenHere each lead to the current tab.
        // useTabs gives a background tab with no key held and the setting off.
        bool open, useTabs, shown, canOpenHere, setting;
        T expected;
    } cases[] = {
        {QUrl(), none, false, false, false, true, true, T::Nothing},
        {web, none, true, false, false, true, true, T::Outside},
        {web, none, false, false, true, true, true, T::SelectedExisting},
        {QUrl::fromLocalFile("/tmp/notes.txt"), ctrl, false, false, false, true, true, T::Outside},
        {QUrl("https://example.org/archive.zip"), none, false, false, false, true, true, T::Outside},
        {web, ctrl, false, false, false, true, true, T::NewBackgroundTab},
        {web, ctrlShift, false, false, false, true, true, T::NewSelectedTab},
        {web, ctrl, false, false, false, true, false, T::CurrentTab},
        {web, ctrl, false, false, false, false, true, T::CurrentTab},
        {web, none, false, true, false, true, false, T::NewBackgroundTab},
        {web, none, false, false, false, true, true, T::CurrentTab},
    };
    // Several rows expect the same target, so the zero-based row number is printed to tell which
    // one failed.
    int row = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(ZaroWindow::linkTargetForURL(c.url, c.flags, c.open, c.useTabs, c.shown,
                                               c.canOpenHere, c.setting),
                  c.expected)
            << "row " << row;
        ++row;
    }
}

TEST_F(WindowsTest, LinksNeverRunLocalPrograms)
{
    BrowserWindow window;
    const QString script = writeFixture("run.sh", "#!/bin/sh\necho hi\n");
    // The owner's execute bit is added to the permissions the file already has, which keeps it
    // readable.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    // The launcher is given no execute bit here, so the window must refuse it for another reason
    // than the one that stops the script.
    const QString launcher = writeFixture("app.desktop", "[Desktop Entry]\nType=Application\nExec=xterm\n");
    const QString text = writeFixture("notes.txt", "plain notes");

    // The returned target tells where the link belongs, not whether it was opened. The refusal
    // shows in the beep and in the empty list of opened URLs.
    EXPECT_EQ(window.openClickedURL(QUrl::fromLocalFile(script), {}, false, false),
              ZaroWindow::LinkTarget::Outside);
    EXPECT_EQ(window.openClickedURL(QUrl::fromLocalFile(launcher), {}, false, false),
              ZaroWindow::LinkTarget::Outside);
    EXPECT_TRUE(workspace.opened.isEmpty());
    EXPECT_EQ(window.beepCount(), 2);

    // An ordinary document does reach the desktop, and without a beep, so the refusal above is not
    // a ban on local files as such.
    window.openClickedURL(QUrl::fromLocalFile(text), {}, false, false);
    EXPECT_EQ(workspace.opened, QList<QUrl>{QUrl::fromLocalFile(text)});
    EXPECT_EQ(window.beepCount(), 2);
    // A failing desktop beeps.
    workspace.answer = false;
    window.openClickedURL(QUrl::fromLocalFile(text), {}, false, false);
    EXPECT_EQ(window.beepCount(), 3);
    // An empty URL opens nothing but still beeps, which takes the count from 3 to 4.
    window.openClickedURL(QUrl(), {}, false, false);
    EXPECT_EQ(window.beepCount(), 4);
}

TEST_F(WindowsTest, TheRefreshTimerHandsTheCurrentTabToTheNavigationBar)
{
    BrowserWindow window;
    auto* bar = new FakeNavigationBar;
    window.setNavigationBar(bar);
    EXPECT_EQ(window.updateTimer()->interval(), 250);
    EXPECT_TRUE(window.updateTimer()->isActive());
    // At 250 milliseconds an interval, 600 leave room for ticks at about 250 and 500. The check
    // asks for at least two and does not insist on an exact count.
    QTest::qWait(600);
    EXPECT_GE(bar->updates, 2);
    EXPECT_EQ(bar->lastTab, window.currentZaroTab());
    window.close();
    // The count is taken after closing, then compared after 400 milliseconds, long enough for
    // another tick if the timer were still running.
    const int after = bar->updates;
    QTest::qWait(400);
    EXPECT_EQ(bar->updates, after);
}

TEST_F(WindowsTest, StatusTextIsNeverNull)
{
    BrowserWindow window;
    EXPECT_EQ(window.statusText(), "");
    window.setStatusText("3 items");
    EXPECT_EQ(window.statusText(), "3 items");
    window.setStatusText(QString());
    // QString compares a null string equal to an empty one, so an equality check could not tell
    // them apart and isNull is asked directly.
    EXPECT_FALSE(window.statusText().isNull());
    EXPECT_TRUE(window.statusText().isEmpty());
}

} // namespace

namespace {

TEST(WindowTitleInfo, MovieSizesAndDuration)
{
    // The percentage is cut off, not rounded: 299 of 300 is 99.67 percent and shows as 99%. 3725
    // seconds are one hour, two minutes and five seconds. An empty natural or current size gives
    // no text at all, even when the duration is known.
    struct Case {
        QSize natural, current;
        qint64 seconds;
        QString expected;
    } cases[] = {
        {{640, 480}, {320, 240}, 65, "640 x 480 (50%), 00:01:05"},
        {{1920, 1080}, {1920, 1080}, 3725, "1920 x 1080 (100%), 01:02:05"},
        {{300, 200}, {299, 199}, 0, "300 x 200 (99%), 00:00:00"},
        {{0, 0}, {320, 240}, 10, ""},
        {{640, 480}, {0, 0}, 10, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZaroWindow::movieTitleInfo(c.natural, c.current, c.seconds), c.expected);
}

} // namespace

namespace {

TEST_F(WindowsTest, ThePathMenuNamesRecordsByUUIDAndIgnoresGoneOnes)
{
    // A path item carries a UUID and a database path in place of a pointer, so the database must
    // be registered for the lookup to find it.
    KBase2::addKBase(kbase);
    KBase2::CreateOptions groupOptions;
    groupOptions.type = GroupType;
    groupOptions.name = "Birds";
    groupOptions.group = kbase->rootGroup();
    kbase->lockBrain();
    KRecord* birds = kbase->createContentOfType(groupOptions);
    // The brain is unlocked before the assertion, because a failing ASSERT returns from the test
    // at once and would leave it locked.
    kbase->unlockBrain();
    ASSERT_NE(birds, nullptr);
    KBase2::CreateOptions noteOptions;
    noteOptions.type = PlainTextType;
    noteOptions.name = "Heron";
    noteOptions.text = "Grey heron.";
    // The note lies in the group, and the group in the root, so the path read upwards starts with
    // Heron and then Birds.
    noteOptions.group = birds;
    kbase->lockBrain();
    KRecord* heron = kbase->createContentOfType(noteOptions);
    kbase->unlockBrain();
    ASSERT_NE(heron, nullptr);

    BrowserWindow window;
    QMenu menu;
    // This entry shows both behaviours: it survives while no record is shown, and no longer comes
    // first once the menu is filled for one.
    menu.addAction("left over");
    EXPECT_TRUE(window.documentPathMenu(&menu)); // no record: menu untouched
    EXPECT_EQ(menu.actions().size(), 1);
    window.setUpCurrentZaroTabForRecord(heron, {});
    ASSERT_TRUE(window.documentPathMenu(&menu));
    QStringList titles;
    for (QAction* action : menu.actions()) titles << action->text();
    // At least two entries are needed before titles[1] is read. What follows the group is left
    // open.
    ASSERT_GE(titles.size(), 2);
    EXPECT_EQ(titles.first(), "Heron");
    EXPECT_EQ(titles[1], "Birds");

    auto* first = qobject_cast<platform::ActionItem*>(menu.actions().first());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(ZaroWindow::recordForPathItem(first->representedObject()), heron);
    QList<KRecord*> reveal;
    QObject::connect(&window, &ZaroWindow::revealRequested, [&](KRecord* r) { reveal << r; });
    window.revealParentGroup(first);
    // The signal carries the record itself and not its parent group, so the receiver gets Heron
    // and can find its place from there.
    EXPECT_EQ(reveal, QList<KRecord*>{heron});

    // An item naming a record that is gone does nothing.
    platform::ActionItem stale("Gone", "revealParentGroup:");
    // The database path is a real one, so the lookup fails on the UUID alone.
    stale.setRepresentedObject(QVariantMap{{"uuid", "00000000-0000-0000-0000-000000000000"},
                                           {"database", kbase->path()}});
    window.revealParentGroup(&stale);
    EXPECT_EQ(reveal.size(), 1);
    KBase2::removeKBase(kbase);
}

TEST_F(WindowsTest, FramesComeFromTheRecordOrTheKey)
{
    KRecord* note = create(PlainTextType, "Framed", "text");
    // The record's own frame wins over the default size: the window gets 420 by 310 and not 600 by
    // 400. The key is still taken as the frame name.
    note->setFrame(KRecordRect{40, 50, 420, 310});
    SingleWindow single;
    single.setWindowFrameForKey("SingleWindow-Framed", note, QSizeF(600, 400), false);
    EXPECT_EQ(single.geometry().size(), QSize(420, 310));
    EXPECT_EQ(single.frameAutosaveName(), "SingleWindow-Framed");

    BrowserWindow browser;
    // With no record to supply a frame, the default size applies.
    browser.setWindowFrameForKey("BrowserWindow-Plain", nullptr, QSizeF(640, 480), false);
    EXPECT_EQ(browser.frameAutosaveName(), "BrowserWindow-Plain");
    EXPECT_EQ(browser.size(), QSize(640, 480));
    BrowserWindow nameless;
    const QSize before = nameless.size();
    // A null key leaves the window alone: no frame name is set, and the default size is not
    // applied either.
    nameless.setWindowFrameForKey(QString(), nullptr, QSizeF(640, 480), false);
    EXPECT_TRUE(nameless.frameAutosaveName().isEmpty());
    EXPECT_EQ(nameless.size(), before);
}

} // namespace
