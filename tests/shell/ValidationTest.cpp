// Which of the delegate's commands are enabled, retitled items and the tray
// menu.

#include "tests/shell/ShellFixtures.h"

#include "Zaro/gui/ZaroProgressHandler.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/Tab.h"
#include "platform/gui/TabView.h"
#include "tests/support/TestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QSystemTrayIcon>

namespace {

using platform::ActionItem;
using shelltest::ShellTest;
using shelltest::ShellWindow;

// Builds menu items by hand, gives them to the delegate and checks what it decides: enabled or
// not, and for some items the title, shortcut or tick. SetUp() registers a database with three
// notes in one group, runs a hidden launch and opens a browser window on that group. A test picks
// the selection by setting window->selected, which the window reports back when the delegate asks
// for selected records. The tray tests work on menus the delegate keeps and refills, so they ask
// for a rebuild before they look for a new group.
class ValidationTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        const Projects projects = openProjects(3, &notes);
        kbase = projects.kbase;
        root = projects.root;
        group = projects.group;
        ASSERT_TRUE(group);
        // An ASSERT inside makeNotes() only returns from that helper. The group exists by then, so
        // the check above would pass and a missing note has to be caught here.
        if (HasFatalFailure()) return;
        launchHidden();
        // The cast holds because the base SetUp() registered a creator for this nib that makes a
        // ShellWindow.
        window = static_cast<ShellWindow*>(delegate->addWindowControllerWithWindowNibName(
            ZaroDelegate::kBrowserNib, group, {0, 0}, {}, 0));
        ASSERT_TRUE(window);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
    }
    void TearDown() override
    {
        // openProjects() registered the database through a static call, so it is taken off again
        // here and does not stay for the next test.
        KBase2::removeKBase(kbase);
        ShellTest::TearDown();
    }
    bool validate(const char* action, int tag = 0, QWidget* in = nullptr)
    {
        // The item is gone on return, so this helper only tells whether a command is enabled.
        // Tests of titles, ticks and shortcuts keep their own item and call validateMenuItem().
        ActionItem item(QStringLiteral("Item"), QString::fromLatin1(action), nullptr, tag);
        return delegate->validateAction(item.selector(), tag, &item, in);
    }
    KBase2* kbase = nullptr;
    KRecord* root = nullptr;
    KRecord* group = nullptr;
    QList<KRecord*> notes;
    // Not owned here: the window creator also stores it in made, and the base TearDown() deletes
    // it from there.
    ShellWindow* window = nullptr;
};

struct RuleCase {
    const char* action;
    int tag;
    int selected; // records selected in the window
    bool enabled;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RuleCase. A row prints as, for example, "copyItemLink:_0_1".
void PrintTo(const RuleCase& c, std::ostream* os)
{
    *os << c.action << "_" << c.tag << "_" << c.selected;
}

// Each row is a test of its own with its own SetUp(), so no selection or database carries over
// from one row to the next.
class RuleTableTest : public ValidationTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(RuleTableTest, TheRuleDecides)
{
    const RuleCase c = GetParam();
    // Takes the first notes of the three; 0 gives an empty selection, and a number above 3 would
    // still give three.
    window->selected = notes.mid(0, c.selected);
    EXPECT_EQ(validate(c.action, c.tag, window), c.enabled);
}

// Rows for one action mark the limits of its rule. copyItemLink: wants exactly one record, so 1
// passes while 0 and 2 fail; openContent: passes with 2 and fails with 0. For newContent: the tag
// decides, 3 against 999, with nothing selected.
INSTANTIATE_TEST_SUITE_P(
    Rules, RuleTableTest,
    ::testing::Values(RuleCase{"copyItemLink:", 0, 1, true}, RuleCase{"copyItemLink:", 0, 2, false},
                      RuleCase{"copyItemLink:", 0, 0, false}, RuleCase{"openContent:", 0, 2, true},
                      RuleCase{"openContent:", 0, 0, false}, RuleCase{"revealContent:", 0, 1, true},
                      RuleCase{"copyURL:", 0, 1, false}, RuleCase{"newDatabase:", 0, 1, false},
                      RuleCase{"openDatabase:", 0, 0, false}, RuleCase{"downloadManager:", 0, 0, false},
                      RuleCase{"importSite:", 0, 0, false}, RuleCase{"closeDatabase:", 0, 0, false},
                      RuleCase{"automaticGroup:", 0, 1, false}, RuleCase{"deselectAll:", 0, 1, false},
                      RuleCase{"orderFrontSearchPanel:", 0, 0, true}, RuleCase{"orderFrontLogPanel:", 0, 0, true},
                      RuleCase{"newBrowser:", 0, 0, true}, RuleCase{"newGroup:", 0, 0, true},
                      RuleCase{"importFiles:", 0, 0, true}, RuleCase{"newContent:", 3, 0, true},
                      RuleCase{"newContent:", 999, 0, false}, RuleCase{"group:", 0, 2, true},
                      RuleCase{"group:", 0, 0, false}, RuleCase{"mergeContents:", 0, 1, false},
                      RuleCase{"saveAll:", 0, 0, false}, RuleCase{"someOtherAction:", 0, 0, true},
                      RuleCase{"terminate:", 0, 0, true}),
    zarotest::ParamName());

TEST_F(ValidationTest, AWindowWithAnOpenSheetCountsAsNoWindow)
{
    window->selected = {notes[0]};
    // Both commands are enabled before the sheet opens, so their refusal below comes from the
    // sheet and not from the selection.
    ASSERT_TRUE(validate("copyItemLink:", 0, window));
    ASSERT_TRUE(validate("openContent:", 0, window));
    auto* sheet = new QDialog(window);
    sheet->setWindowModality(Qt::WindowModal);
    // open() returns at once, where exec() would wait for an answer that nobody gives.
    sheet->open();
    ASSERT_TRUE(platform::windowHasSheet(window));
    for (const char* action : {"copyItemLink:", "openContent:", "revealContent:", "newGroup:", "showInFinder:"})
        EXPECT_FALSE(validate(action, 0, window)) << action;
    // What needs no window stays enabled.
    EXPECT_TRUE(validate("orderFrontSearchPanel:", 0, window));
    sheet->reject();
    delete sheet;
}

TEST_F(ValidationTest, WithoutAValidDatabaseOnlyTag1234StaysEnabled)
{
    // An item of a database that is not open (never set up).
    std::unique_ptr<KBase2> closed = KBase2::KBase();
    ASSERT_FALSE(closed->isValid());
    auto check = [&](const char* action, int tag) {
        ActionItem item(QStringLiteral("Item"), QString::fromLatin1(action), nullptr, tag);
        item.setOrigin(platform::ActionOrigin::MainMenu);
        // Ties the item to the closed database. The window passed along belongs to an open one, so
        // a refusal shows that the represented object is what counts.
        item.setRepresentedObject(QVariant::fromValue(static_cast<QObject*>(closed.get())));
        return delegate->validateAction(item.selector(), tag, &item, window);
    };
    EXPECT_FALSE(check("compress:", 0));
    EXPECT_FALSE(check("anything:", 0));
    EXPECT_TRUE(check("anything:", 1234));
    // Rules before the database test still decide.
    EXPECT_TRUE(check("orderFrontPreferencesPanel:", 0));
    // The window's own database is valid.
    EXPECT_TRUE(validate("compress:", 0, window));
}

TEST_F(ValidationTest, ToggleItemsAreRetitledByTheSelection)
{
    window->selected = {notes[0], notes[1]};
    // Items with tag -1 change their title to what a click would do next, so an unlocked selection
    // reads "Lock" and a locked one "Unlock". The item with tag 1 shows the state as a tick
    // instead.
    ActionItem lock(QStringLiteral("Lock"), QStringLiteral("changeLocking:"), window, -1);
    ActionItem unread(QStringLiteral("Unread"), QStringLiteral("changeUnread:"), window, -1);
    ActionItem state(QStringLiteral("State"), QStringLiteral("changeState:"), window, -1);
    ActionItem locked(QStringLiteral("Locked"), QStringLiteral("changeLocking:"), window, 1);
    // Both states are set outright, so the expected titles do not depend on how a new note starts
    // out.
    kbase->setLocking(false, window->selected);
    kbase->setDeepUnread(false, window->selected);
    ASSERT_TRUE(KRecord::selectionIsUnlocked(window->selected));
    EXPECT_TRUE(delegate->validateMenuItem(&lock));
    EXPECT_EQ(lock.text(), "Lock");
    EXPECT_TRUE(delegate->validateMenuItem(&unread));
    EXPECT_EQ(unread.text(), "As Unread");
    EXPECT_TRUE(delegate->validateMenuItem(&state));
    EXPECT_EQ(state.text(), "Check");
    EXPECT_TRUE(delegate->validateMenuItem(&locked));
    EXPECT_FALSE(locked.isChecked());

    // The same items are validated again, which shows that title and tick are worked out anew on
    // each call.
    kbase->setLocking(true, window->selected);
    kbase->setDeepUnread(true, window->selected);
    ASSERT_TRUE(KRecord::selectionIsLocked(window->selected));
    delegate->validateMenuItem(&lock);
    EXPECT_EQ(lock.text(), "Unlock");
    delegate->validateMenuItem(&unread);
    EXPECT_EQ(unread.text(), "As Read");
    delegate->validateMenuItem(&locked);
    EXPECT_TRUE(locked.isChecked());

    window->selected.clear();
    EXPECT_FALSE(delegate->validateMenuItem(&lock));
}

TEST_F(ValidationTest, CloseWindowAndCloseTabFollowTheTabs)
{
    // Lets the activation from SetUp() arrive before the key window is looked up. Some platforms
    // never report one, and then the test is skipped.
    QApplication::processEvents();
    if (platform::ActionRouter::shared().keyWindow() != window)
        GTEST_SKIP() << "no key window offscreen";
    ActionItem closeWindow(QStringLiteral("Close Window"), QStringLiteral("performCloseWindow:"), nullptr);
    ActionItem closeTab(QStringLiteral("Close Tab"), QStringLiteral("performCloseTab:"), nullptr);
    EXPECT_TRUE(delegate->validateMenuItem(&closeWindow));
    EXPECT_EQ(closeWindow.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_FALSE(delegate->validateMenuItem(&closeTab));
    EXPECT_TRUE(closeTab.shortcut().isEmpty());

    ASSERT_TRUE(window->tabView());
    window->addTab(new Tab(window->tabView()));
    window->addTab(new Tab(window->tabView()));
    ASSERT_TRUE(window->hasTabs());
    EXPECT_TRUE(delegate->validateMenuItem(&closeWindow));
    // Ctrl+W moves to Close Tab as soon as there are tabs, and Close Window takes Shift in
    // addition. The two must never share a shortcut, because Qt treats that as ambiguous and
    // triggers neither.
    EXPECT_EQ(closeWindow.shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    EXPECT_TRUE(delegate->validateMenuItem(&closeTab));
    EXPECT_EQ(closeTab.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
}

TEST_F(ValidationTest, DuringAModalProgressOnlyWorkingUndoStaysEnabled)
{
    window->selected = {notes[0]};
    ActionItem open(QStringLiteral("Open"), QStringLiteral("openContent:"), window);
    ActionItem search(QStringLiteral("Find"), QStringLiteral("orderFrontSearchPanel:"), window);
    ActionItem undo(QStringLiteral("Undo"), QStringLiteral("undo:"), window);
    ASSERT_TRUE(delegate->validateMenuItem(&search));
    // The handler is shared by the whole program, so each beginProgress() needs its endProgress(),
    // or the interface stays blocked for later tests.
    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    progress.beginProgress(QStringLiteral("Working"), 0, false, false, false);
    ASSERT_TRUE(progress.isInterfaceBlocked());
    EXPECT_FALSE(delegate->validateMenuItem(&open));
    EXPECT_FALSE(delegate->validateMenuItem(&search));
    // Undo is refused here as well because there is nothing to undo.
    EXPECT_FALSE(delegate->validateMenuItem(&undo));
    EXPECT_FALSE(delegate->validateToolbarItem(&search));
    progress.endProgress();
    EXPECT_TRUE(delegate->validateMenuItem(&search));
    // Nothing to undo: the plain title, disabled.
    EXPECT_FALSE(delegate->validateMenuItem(&undo));
    EXPECT_EQ(undo.text(), "Undo");
}

// A window whose own tab validation asks the delegate again.
class LoopingWindow : public ShellWindow {
public:
    LoopingWindow(KRecord* record, KBase2* kbase) : ShellWindow(Kind::Browser, record, kbase) {}
    // Leads straight back into the delegate that is asking. Unless the delegate notices the nested
    // call, the two would call each other until the stack runs out.
    bool validateMenuItem(ActionItem* item) override { return ZaroDelegate::shared()->validateMenuItem(item); }
};

TEST_F(ValidationTest, ANestedValidationIsRefusedAndLogged)
{
    // Lives on the stack and is not in made, so it is gone before TearDown() runs.
    LoopingWindow looping(group, kbase);
    looping.show();
    QApplication::setActiveWindow(&looping);
    QApplication::processEvents();
    if (platform::ActionRouter::shared().mainWindow() != &looping)
        GTEST_SKIP() << "no main window offscreen";
    // Has to exist before the validation, as the message is logged during that call.
    zarotest::LogCapture log;
    ActionItem next(QStringLiteral("Next Tab"), QStringLiteral("nextTab:"), nullptr);
    EXPECT_FALSE(delegate->validateMenuItem(&next));
    // The first colon belongs to the selector "nextTab:", the second to the message.
    EXPECT_TRUE(log.contains("nextTab:: Recursion detected"));
}

TEST_F(ValidationTest, TheTrayMenuListsTheGroupsOfTheMoment)
{
    QMenu* menu = delegate->applicationDockMenu();
    ASSERT_TRUE(menu && delegate->newWithClipboardMenu());
    // Reads the submenu anew on each call and trims the titles, so spaces around a group's name do
    // not matter.
    auto titles = [&] {
        QStringList list;
        for (QAction* action : delegate->newWithClipboardMenu()->actions())
            list.append(action->text().trimmed());
        return list;
    };
    EXPECT_TRUE(titles().contains("Projects"));
    EXPECT_FALSE(titles().contains("Later"));
    ASSERT_TRUE(kbase->createGroupNamed("Later", {}, {}, root));
    // Asking for the menu again is what refills the list with the new group.
    delegate->applicationDockMenu();
    EXPECT_TRUE(titles().contains("Later"));
    // The groups panel item stays.
    bool groups = false;
    // This pointer comes from the first call, so the test counts on the delegate refilling the
    // same menu instead of replacing it.
    for (QAction* action : menu->actions())
        groups |= action->text() == "Show Groups";
    EXPECT_TRUE(groups);
}

TEST_F(ValidationTest, WithoutATrayTheMenuJoinsTheWindowMenu)
{
    if (QSystemTrayIcon::isSystemTrayAvailable())
        GTEST_SKIP() << "this desktop has a tray";
    QMenu windowMenu;
    EXPECT_FALSE(delegate->installTrayMenu(&windowMenu));
    bool found = false;
    // Compares the submenu itself and not a title, so only the delegate's own menu counts.
    for (QAction* action : windowMenu.actions())
        found |= action->menu() == delegate->dockMenu();
    EXPECT_TRUE(found);
    // Opening the menu builds it again with the groups of the moment.
    ASSERT_TRUE(kbase->createGroupNamed("Opened Later", {}, {}, root));
    // Sent by hand, as nothing pops the menu up here; Qt emits the same signal just before it
    // shows a menu.
    emit delegate->dockMenu()->aboutToShow();
    QStringList titles;
    for (QAction* action : delegate->newWithClipboardMenu()->actions())
        titles.append(action->text().trimmed());
    EXPECT_TRUE(titles.contains("Opened Later")) << titles.join(", ").toStdString();
}

TEST_F(ValidationTest, ANewNoteFromTheTrayNeedsAWritableGroup)
{
    std::vector<KRecord*> captured;
    // Stands in for reading the clipboard and keeps only the target group.
    delegate->hooks().captureGeneralPasteboard = [&](KBase2&, KRecord* into, bool) { captured.push_back(into); };
    delegate->applicationDockMenu();
    QAction* projects = nullptr;
    for (QAction* action : delegate->newWithClipboardMenu()->actions()) {
        if (action->text().trimmed() == "Projects")
            projects = action;
    }
    ASSERT_TRUE(projects);
    // The beep counter runs on through the whole program, so only the difference from here means
    // anything.
    const quint64 beeps = platform::beepCount();
    delegate->newWithClipboardFromDockMenu(projects);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(captured[0], group);
    EXPECT_EQ(platform::beepCount(), beeps);
    // An item naming nothing (or a deleted group) beeps.
    QAction nothing;
    delegate->newWithClipboardFromDockMenu(&nothing);
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    // Still the one capture from before: the item without a group ended in the beep and never
    // reached the hook.
    EXPECT_EQ(captured.size(), 1u);
}

TEST_F(ValidationTest, TheHighlightCopyHasTheColoursAndOff)
{
    QWidget holder;
    delegate->createMenuBar(&holder);
    ZaroDelegate& other = *delegate;
    QAction* highlight = other.highlightItem();
    ASSERT_TRUE(highlight && highlight->menu());
    EXPECT_EQ(highlight->text(), "Highlight");
    const QList<QAction*> items = highlight->menu()->actions();
    // Seven entries at 0 to 6, the separator at 7 and Off at 8 make nine.
    ASSERT_EQ(items.size(), 9);
    EXPECT_TRUE(items[7]->isSeparator());
    auto* off = qobject_cast<ActionItem*>(items[8]);
    ASSERT_TRUE(off);
    EXPECT_EQ(off->text(), "Off");
    EXPECT_EQ(off->tag(), -1);
    for (QAction* action : items) {
        // The cast gives null for an entry that is not an ActionItem, so such entries are passed
        // over.
        if (auto* entry = qobject_cast<ActionItem*>(action)) {
            EXPECT_EQ(entry->selector(), "setHighlightColorCM:");
        }
    }
    // Looked up once: a later menu bar changes nothing.
    QWidget later;
    delegate->createMenuBar(&later);
    EXPECT_EQ(other.highlightItem(), highlight);
    // The caller owns this menu, so it goes into a unique_ptr, while the item from highlightItem()
    // is only borrowed.
    std::unique_ptr<QMenu> copy(other.highlightMenu());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->actions().size(), 9);
}

TEST_F(ValidationTest, TheChosenHighlightColourIsTicked)
{
    // The stored colour is compared with each item's tag: 2 matches blue, and red with 0 stays
    // without a tick.
    preferences->setHighlightColor(2);
    ActionItem blue(QStringLiteral("Blue"), QStringLiteral("setHighlightColor:"), nullptr, 2);
    ActionItem red(QStringLiteral("Red"), QStringLiteral("setHighlightColor:"), nullptr, 0);
    delegate->validateMenuItem(&blue);
    delegate->validateMenuItem(&red);
    // The tick and the icon are set even though the validation reports the item as disabled.
    EXPECT_TRUE(blue.isChecked());
    EXPECT_FALSE(red.isChecked());
    EXPECT_FALSE(blue.icon().isNull());
    // No window with a highlight responder: disabled.
    EXPECT_FALSE(delegate->validateMenuItem(&blue));
}

} // namespace
