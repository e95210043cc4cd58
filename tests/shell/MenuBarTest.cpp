// The program's menu bar: its menus and roles, keys that never collide,
// titles without stray mnemonics, the column and sort titles, and the
// delegate's own commands reached from it (the trash and undo with real
// browsers: tests/mainwindow).

#include "tests/shell/MenuWalk.h"
#include "tests/shell/ShellFixtures.h"

#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/gui/HelpPages.h"
#include "Zaro/gui/HelpWindow.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Keys.h"
#include "platform/gui/TextFinder.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenuBar>

#include <map>

namespace {

using platform::ActionItem;
using platform::ActionRouter;
using shelltest::ShellTest;
using shelltest::ShellWindow;

using shelltest::collectItems;
using shelltest::itemsOf;

// Checks the menu bar of a browser window that the delegate opens over a test database. Items are
// mostly looked up by selector and tag, through a walk that opens each menu first, so menus filled
// on opening are complete. Commands are then run as a menu would run them: the shared router
// validates the item, and only an accepted item is triggered. The fixture has to launch the
// delegate, add the window and wait for it to become active before the bar is read.
QMenu* menuTitled(QMenuBar* bar, const char* title)
{
    for (QAction* action : bar->actions())
        if (action->menu() && action->text() == QCoreApplication::translate("MainMenu", title))
            return action->menu();
    return nullptr;
}

// Accepts a null menu and finds nothing in it, so the result of menuTitled can be passed in
// unchecked. The match is on iconText, which Qt derives from the title without its mnemonic mark
// unless one was set, so callers give the plain words.
QMenu* submenuTitled(QMenu* menu, const char* title)
{
    for (QAction* action : menu ? menu->actions() : QList<QAction*>())
        if (action->menu() && action->iconText() == QLatin1String(title)) return action->menu();
    return nullptr;
}

// Selector and tag must both match, and the first hit in menu order wins. With the default tag of
// 0 an item carrying another tag is not found. Each call walks the whole bar and so emits
// aboutToShow on its menus again.
ActionItem* itemOf(QMenuBar* bar, const char* selector, int tag = 0)
{
    for (ActionItem* item : itemsOf(bar))
        if (item->selector() == QLatin1String(selector) && item->tag() == tag) return item;
    return nullptr;
}

class MenuBarTest : public ShellTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first, as the delegate and the database are used right after it.
        // A failed assertion in SetUp makes the test framework skip the test body, so the tests
        // can rely on these pointers.
        ShellTest::SetUp();
        const Projects opened = openProjects(2, &notes);
        kbase = opened.kbase;
        projects = opened.group;
        ASSERT_TRUE(projects);
        launchHidden();
        // The cast relies on the delegate making ShellWindow objects for this nib name.
        window = static_cast<ShellWindow*>(delegate->addWindowControllerWithWindowNibName(
            ZaroDelegate::kBrowserNib, projects, {0, 0}, {}, 0));
        ASSERT_TRUE(window);
        window->show();
        window->activateWindow();
        // Activation arrives through the event loop, so it has to be waited for; the close
        // commands, for one, act on the key window.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        bar = qobject_cast<QMenuBar*>(window->menuWidget());
        ASSERT_TRUE(bar);
    }
    void TearDown() override
    {
        // The database goes before the base fixture is torn down, the reverse of the order in
        // SetUp.
        KBase2::removeKBase(kbase);
        ShellTest::TearDown();
    }
    // Validates the item as its menu would before it opens, then triggers it.
    static bool choose(ActionItem* item)
    {
        // A null item, from a lookup that found nothing, counts as refused, so a caller needs only
        // the one check.
        if (!item || !ActionRouter::shared().validateItem(item)) return false;
        item->trigger();
        return true;
    }
    KBase2* kbase = nullptr;
    KRecord* projects = nullptr;
    QList<KRecord*> notes;
    ShellWindow* window = nullptr;
    QMenuBar* bar = nullptr;
};

TEST_F(MenuBarTest, TheMenusComeInOrderAndTheApplicationsItemsCarryTheirRoles)
{
    QStringList titles;
    for (QAction* action : bar->actions())
        titles << action->text();
    // The letter after each ampersand is the mnemonic, and the eight differ: Format uses O because
    // File already holds F.
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Data", "F&ormat", "&Tools",
                                   "&Window", "&Help"}));

    struct Role {
        const char* menu;
        const char* selector;
        // Qt uses the role to move such items into the application menu on macOS; elsewhere they
        // stay in the menu named in the row.
        QAction::MenuRole role;
        QKeySequence keys;
    };
    const Role roles[] = {
        {"&Help", "orderFrontAboutPanel:", QAction::AboutRole, {}},
        {"&Edit", "orderFrontPreferencesPanel:", QAction::PreferencesRole,
         QKeySequence(Qt::CTRL | Qt::Key_Comma)},
        {"&File", "terminate:", QAction::QuitRole, QKeySequence(Qt::CTRL | Qt::Key_Q)},
    };
    for (const Role& r : roles) {
        SCOPED_TRACE(r.selector);
        ActionItem* item = itemOf(bar, r.selector);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->menuRole(), r.role);
        EXPECT_EQ(item->shortcut(), r.keys);
        EXPECT_EQ(item->target(), delegate.get());
        QList<QMenu*> menus;
        QList<ActionItem*> inMenu;
        // itemOf searched the whole bar, so the item's place is checked apart: the lists start
        // empty for each role and receive just this menu and its submenus.
        collectItems(menuTitled(bar, r.menu), &inMenu, &menus);
        EXPECT_TRUE(inMenu.contains(item)) << r.menu;
    }
}

TEST_F(MenuBarTest, TheKeysTheTextAndViewCommandsNeedAreThere)
{
    // An empty key sequence is an expectation too: the item has to exist and must have no key.
    struct Key {
        const char* selector;
        int tag;
        QKeySequence keys;
    };
    const Key keys[] = {
        {"addFontTrait:", 2, QKeySequence(Qt::CTRL | Qt::Key_B)},
        {"addFontTrait:", 1, QKeySequence(Qt::CTRL | Qt::Key_I)},
        {"underline:", 0, QKeySequence(Qt::CTRL | Qt::Key_U)},
        {"modifyFont:", 3, QKeySequence()},
        {"modifyFont:", 4, QKeySequence()},
        {"fullScreen:", 0, QKeySequence(Qt::Key_F11)},
        {"save:", 0, QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"performCloseWindow:", 0, QKeySequence(Qt::CTRL | Qt::Key_W)},
        {"moveToTrash:", 0, QKeySequence(Qt::Key_Delete)},
        {"setBrowserView:", 0, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {"setBrowserView:", 6, QKeySequence(Qt::CTRL | Qt::Key_6)},
        {"orderFrontSearchPanel:", 0, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
        {"toggleContentRuler:", 0, QKeySequence()},
        {"changeUnread:", -1, QKeySequence(Qt::CTRL | Qt::Key_K)},
    };
    for (const Key& k : keys) {
        SCOPED_TRACE(std::string(k.selector) + " " + std::to_string(k.tag));
        ActionItem* item = itemOf(bar, k.selector, k.tag);
        ASSERT_TRUE(item);
        EXPECT_EQ(item->shortcut(), k.keys);
    }
    // View mode 4 is read as 3 and has no item of its own.
    EXPECT_EQ(itemOf(bar, "setBrowserView:", 4), nullptr);
    EXPECT_TRUE(itemOf(bar, "setBrowserView:", 3));
}

// Two items with one key would both be silenced by Qt.
TEST_F(MenuBarTest, NoTwoItemsShareAKey)
{
    // Maps each key, in its portable spelling, to the first item that has it. emplace leaves an
    // existing entry alone, so on a clash the message can name both the first owner and the
    // newcomer.
    std::map<QString, QString> owners;
    for (ActionItem* item : itemsOf(bar)) {
        for (const QKeySequence& keys : item->shortcuts()) {
            const QString name = keys.toString(QKeySequence::PortableText);
            const QString who = item->selector() + QLatin1Char(' ') + QString::number(item->tag());
            const auto [it, inserted] = owners.emplace(name, who);
            EXPECT_TRUE(inserted) << name.toStdString() << ": " << it->second.toStdString()
                                  << " and " << who.toStdString();
        }
    }
    // Without a lower bound, a walk that collected nothing would pass, as there would be no keys
    // to clash.
    EXPECT_GT(owners.size(), 40u);
}

TEST_F(MenuBarTest, TitlesShowTheirAmpersandsAndNoStrayMnemonic)
{
    for (ActionItem* item : itemsOf(bar)) {
        // A doubled ampersand is a literal one, so the pairs are taken out first and any single
        // one left is a mnemonic. "Verify && Repair" leaves none, while "&Verify" would leave one.
        QString rest = item->text();
        rest.remove(QStringLiteral("&&"));
        EXPECT_FALSE(rest.contains(QLatin1Char('&'))) << item->text().toStdString();
    }
    ActionItem* verify = itemOf(bar, "verify:");
    ASSERT_TRUE(verify);
    EXPECT_EQ(verify->iconText(), "Verify & Repair");
}

TEST_F(MenuBarTest, ColumnsAndSortingShowTitlesNotMetadataKeys)
{
    QMenu* view = menuTitled(bar, "&View");
    // Unlike itemsOf, these two lookups do not emit aboutToShow, so the entries of both submenus
    // are read as they stand.
    QMenu* columns = submenuTitled(view, "Columns");
    QMenu* sort = submenuTitled(view, "Sort");
    ASSERT_TRUE(columns && sort);
    QStringList columnTitles;
    for (QAction* action : columns->actions()) {
        EXPECT_FALSE(action->text().contains(QStringLiteral("kMDItem")))
            << action->text().toStdString();
        if (!action->isSeparator()) columnTitles << action->iconText();
    }
    for (QAction* action : sort->actions())
        EXPECT_FALSE(action->text().contains(QStringLiteral("kMDItem")))
            << action->text().toStdString();
    EXPECT_TRUE(columnTitles.contains("Author Email Addresses"))
        << columnTitles.join(u'|').toStdString();
    EXPECT_TRUE(columnTitles.contains("Created"));

    // A column item carries its column's tag plus one, a metadata column the
    // key's sorting code.
    ActionItem* authors = nullptr;
    ActionItem* created = nullptr;
    for (QAction* action : columns->actions()) {
        // Only an ActionItem has a tag. A plain QAction with the right title would cast to null
        // and stop at the assertion below.
        if (action->iconText() == QLatin1String("Authors"))
            authors = qobject_cast<ActionItem*>(action);
        if (action->iconText() == QLatin1String("Created"))
            created = qobject_cast<ActionItem*>(action);
    }
    ASSERT_TRUE(authors && created);
    EXPECT_EQ(authors->tag(), int(KRecord::sortingForKey(QStringLiteral("kMDItemAuthors"))));
    // Created is thus the column with tag 0, as 0 + 1 = 1.
    EXPECT_EQ(created->tag(), 1);
    bool byAuthors = false;
    // The full text is compared, so the title must also be free of a mnemonic mark.
    for (QAction* action : sort->actions())
        byAuthors |= action->text() == QLatin1String("by Authors");
    EXPECT_TRUE(byAuthors);
}

TEST_F(MenuBarTest, OpenWithTheDefaultApplicationWantsASelection)
{
    ActionItem* open = nullptr;
    // The key is part of the match, so an openExternally: item without Ctrl+Shift+O is passed
    // over.
    for (ActionItem* item : itemsOf(bar))
        if (item->selector() == QLatin1String("openExternally:") &&
            item->shortcut() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O))
            open = item;
    ASSERT_TRUE(open);
    // The test writes the window's selection directly. The router looks at it afresh on each call,
    // so the same item goes from refused to accepted without the menu being built again.
    window->selected.clear();
    EXPECT_FALSE(ActionRouter::shared().validateItem(open));
    window->selected = {notes.first()};
    EXPECT_TRUE(ActionRouter::shared().validateItem(open));
}

TEST_F(MenuBarTest, CloseTabAndCloseWindowCloseWhatTheKeyWindowShows)
{
    ActionItem* closeWindow = itemOf(bar, "performCloseWindow:");
    ActionItem* closeTab = itemOf(bar, "performCloseTab:");
    ASSERT_TRUE(closeWindow && closeTab);
    EXPECT_FALSE(ActionRouter::shared().validateItem(closeTab)) << "one tab: nothing to close";

    window->createTab();
    ASSERT_TRUE(window->hasTabs());
    // Both items are validated after the tab is made, as a menu does before it opens, and only
    // then are their keys read.
    ASSERT_TRUE(ActionRouter::shared().validateItem(closeWindow));
    ASSERT_TRUE(ActionRouter::shared().validateItem(closeTab));
    // Ctrl+W follows the tabs: with a single tab it belongs to Close Window, as the key table
    // above expects, and with two it passes to Close Tab while Close Window moves to Ctrl+Shift+W.
    EXPECT_EQ(closeWindow->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    EXPECT_EQ(closeTab->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    closeTab->trigger();
    // One tab is left, which counts as having no tabs, and the window itself stays open.
    EXPECT_FALSE(window->hasTabs());
    EXPECT_TRUE(window->isVisible());

    // Closing may delete the window at once or later. The QPointer turns null on deletion, so both
    // outcomes can be checked, while the fixture's plain pointer must not be used after this.
    QPointer<ShellWindow> closing(window);
    EXPECT_TRUE(choose(closeWindow));
    EXPECT_TRUE(!closing || !closing->isVisible());
}

TEST_F(MenuBarTest, TheAboutBoxSaysWhatTheProgramIsAndWhichVersion)
{
    ASSERT_TRUE(choose(itemOf(bar, "orderFrontAboutPanel:")));
    QDialog* about = nullptr;
    // Triggering the item hands nothing back, so the box is found by its object name among the
    // top-level widgets.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("AboutPanel")) about = qobject_cast<QDialog*>(top);
    ASSERT_TRUE(about);
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(about->findChild<QLabel*>("name")->text(), QCoreApplication::applicationName());
    EXPECT_TRUE(about->findChild<QLabel*>("version")->text().startsWith("Version "));
    EXPECT_FALSE(about->findChild<QLabel*>("description")->text().isEmpty());
    zarotest::keepScreenshot(QStringLiteral("shell-about"), about->grab().toImage());
    // Asked again, the same box comes to the front.
    delegate->orderFrontAboutPanel(nullptr);
    int boxes = 0;
    // Hidden top-level widgets are listed as well, so a second box would be counted even if it
    // were not on screen.
    for (QWidget* top : QApplication::topLevelWidgets())
        boxes += top->objectName() == QLatin1String("AboutPanel");
    EXPECT_EQ(boxes, 1);
    about->close();
}

TEST_F(MenuBarTest, HelpItemsShowTheirPages)
{
    // Taken before the first page is asked for, so that only beeps made by the help items count in
    // the comparison at the end.
    const quint64 beeps = platform::beepCount();
    HelpWindow* help = HelpWindow::shared();
    ASSERT_TRUE(choose(itemOf(bar, "bookmarklets:")));
    EXPECT_EQ(help->currentUrl(), HelpWindow::urlOfPage(QStringLiteral("widgets-bookmarklets.html")));
    int pages = 0;
    for (ActionItem* item : itemsOf(bar)) {
        if (item->selector() != QLatin1String("showHelp:")) continue;
        ++pages;
        ASSERT_TRUE(choose(item));
        const QString anchor = item->representedObject().toString();
        SCOPED_TRACE(anchor.toStdString());
        EXPECT_FALSE(helpPagePath(anchor).isEmpty()) << "the book has the page";
        // Only the file names are compared; the folder and any fragment in the URL play no part.
        EXPECT_EQ(help->currentUrl().fileName(), QFileInfo(helpPagePath(anchor)).fileName());
    }
    // Guards the loop above, which would pass without checking anything if no item had the
    // showHelp: selector.
    EXPECT_GE(pages, 5);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(platform::beepCount(), beeps) << "no page is missing";
    help->close();
}

TEST_F(MenuBarTest, TheFindItemsReachTheTextFinder)
{
    ActionItem* find = itemOf(bar, "performFindPanelAction:", 1);
    ActionItem* next = itemOf(bar, "performFindPanelAction:", 2);
    ASSERT_TRUE(find && next);
    EXPECT_FALSE(ActionRouter::shared().validateItem(next)) << "no text to find in";
    ASSERT_TRUE(choose(find));
    ASSERT_TRUE(TextFinder::sharedTextFinder()->panel());
    EXPECT_TRUE(TextFinder::sharedTextFinder()->panel()->isVisible());
    // The finder is shared by the whole process, so its panel is closed here instead of staying
    // open for later tests.
    TextFinder::sharedTextFinder()->closeFindPanel();
}

TEST_F(MenuBarTest, TheScriptsMenuJoinsEveryMenuBar)
{
    QMenu scripts(QStringLiteral("Scripts"));
    scripts.addAction(QStringLiteral("Tidy Inbox"));
    MenuServices::shared().scriptsMenu = [&scripts] { return &scripts; };
    QWidget holder;
    QMenuBar* other = delegate->createMenuBar(&holder);
    // Cleared as soon as the bar is built: the callback refers to a menu on this test's stack,
    // while the shared services live on after it.
    MenuServices::shared().scriptsMenu = nullptr;
    QStringList titles;
    QMenu* shown = nullptr;
    for (QAction* action : other->actions()) {
        titles << action->text();
        // The menu was made with the plain title "Scripts"; the bar is expected to show it with a
        // mnemonic mark.
        if (action->text() == QLatin1String("&Scripts")) shown = action->menu();
    }
    // The bar must hold the very menu the callback returned, not a copy of its entries.
    EXPECT_EQ(shown, &scripts);
    EXPECT_EQ(titles.indexOf("&Scripts"), titles.indexOf("&Window") + 1);
    EXPECT_EQ(titles.last(), "&Help");
}

} // namespace
