// Actions find their responder along the chain, and validation decides what
// menus, shortcuts and toolbars may do.

#include "platform/gui/ActionRouter.h"
#include "platform/gui/ProgressQueries.h"
#include "platform/gui/Sheets.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMainWindow>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

using platform::ActionItem;
using platform::ActionOrigin;
using platform::ActionRouter;

namespace {

// A responder that records what it received and answers validation from a
// table (enabled unless told otherwise).
class Recorder : public platform::UserInterfaceValidations {
public:
    // Each action method appends its own literal, so comparing the whole list checks who received
    // the action, how often and in what order. A second delivery shows up as an extra entry.
    QStringList received;
    // Filled only by ResponderWindow::save, so sender checks have to go through the window.
    QList<QObject*> senders;
    // Keyed by the full selector including its colon, for example "save:". A selector without an
    // entry counts as enabled.
    std::map<QString, bool> answers;
    // Grows with each validation call and is never cleared here, so a test has to compare it
    // before it triggers another round of validation.
    QStringList validated;

    // Looks up with find and not with operator[], which would insert a false entry for an unknown
    // selector and so turn the enabled default into a refusal.
    bool validateUserInterfaceItem(ActionItem* item) override
    {
        validated << item->selector();
        auto it = answers.find(item->selector());
        return it == answers.end() ? true : it->second;
    }
};

// QMainWindow stands first among the bases because moc needs the QObject-derived class there.
// Recorder is a plain class, so it can follow.
class ResponderWindow : public QMainWindow, public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void save(QObject* sender)
    {
        received << QStringLiteral("window save:");
        senders << sender;
    }
    Q_INVOKABLE void undo(QObject*) { received << QStringLiteral("window undo:"); }
    Q_INVOKABLE void toggleToolbarShown(QObject*) { received << QStringLiteral("window toolbar"); }
    // Takes no sender, yet the selector "windowOnly:" is expected to reach it: a method without a
    // parameter also counts as an answer to an action.
    Q_INVOKABLE void windowOnly() { received << QStringLiteral("window windowOnly:"); }
};

// Shares save: with the window and the delegate, so the receiver of that selector shows which of
// them the router reached first.
class ResponderEdit : public QLineEdit, public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void save(QObject*) { received << QStringLiteral("edit save:"); }
};

class Controller : public QObject, public Recorder {
    Q_OBJECT
public:
    // No other class here has this method, so an entry in the list proves that the search got as
    // far as the window controller.
    Q_INVOKABLE void controllerAction(QObject*) { received << QStringLiteral("controller"); }
};

class Delegate : public QObject, public Recorder {
    Q_OBJECT
public:
    Q_INVOKABLE void newDatabase(QObject*) { received << QStringLiteral("delegate new"); }
    // The delegate answers save: as well, which lets tests show that it is passed over when the
    // edit or the window answers, and that it is reached when set as the target.
    Q_INVOKABLE void save(QObject*) { received << QStringLiteral("delegate save:"); }
};

// Answers for the interface-blocked query.
class Progress : public platform::ProgressQueries {
public:
    // A plain flag that sends no notification: after changing it, a test has to validate again
    // before items reflect the new value.
    bool blocked = false;
    bool isProgressStarted() const override { return blocked; }
    bool isInterfaceBlocked() const override { return blocked; }
};

// Controller and delegate are members, so they live until after TearDown has deleted the window
// that the router associates with the controller. Tests choose the start of the responder chain by
// giving focus to edit, which answers save:, or to plain, which does not.
class ActionRouterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = new ResponderWindow;
        auto* central = new QWidget;
        auto* layout = new QVBoxLayout(central);
        edit = new ResponderEdit;
        plain = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(plain);
        window->setCentralWidget(central);
        menu = window->menuBar()->addMenu(QStringLiteral("File"));
        // The router is shared by all tests in the process, so what is registered here outlasts
        // the fixture unless TearDown withdraws it.
        ActionRouter::shared().attachMenuBar(window->menuBar());
        ActionRouter::shared().setApplicationDelegate(&delegate);
        ActionRouter::shared().setWindowController(window, &controller);
        window->resize(400, 300);
        window->show();
        QApplication::setActiveWindow(window);
        // Focus and the active window decide where actions go, so the test waits for activation. A
        // failure here keeps the test body from running.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    void TearDown() override
    {
        // A test may have installed a Progress local to its body, which no longer exists at this
        // point. The pointer is dropped before the window is destroyed and before another test can
        // validate.
        platform::setProgressQueries(nullptr);
        ActionRouter::shared().setApplicationDelegate(nullptr);
        // Takes the central widget, both edits, the menu bar and the items parented to its menus
        // along, so tests do not delete those themselves.
        delete window;
    }

    // The menu is made the parent because addAction does not take ownership. The item therefore
    // lives until TearDown deletes the window.
    ActionItem* menuItem(const QString& selector, const QString& title = QStringLiteral("Item"))
    {
        auto* item = new ActionItem(title, selector, menu);
        menu->addAction(item);
        return item;
    }

    void showMenu()
    {
        // popup returns at once, unlike exec, so the menu can be hidden right away. The enabled
        // states set while it was opening remain for the test to read.
        menu->popup(window->mapToGlobal(QPoint(10, 10)));
        menu->hide();
    }

    ResponderWindow* window = nullptr;
    ResponderEdit* edit = nullptr;
    QLineEdit* plain = nullptr;
    QMenu* menu = nullptr;
    Controller controller;
    Delegate delegate;
};

TEST_F(ActionRouterTest, TheFocusedViewAnswersBeforeItsWindowAndTheDelegate)
{
    ActionItem* item = menuItem(QStringLiteral("save:"));
    edit->setFocus();
    item->trigger();
    // A plain QLineEdit has no save method, so the second trigger moves on from the focused view
    // to the window. Each of the two ends up with exactly one entry.
    plain->setFocus();
    item->trigger();
    EXPECT_EQ(edit->received, QStringList{QStringLiteral("edit save:")});
    EXPECT_EQ(window->received, QStringList{QStringLiteral("window save:")});
    EXPECT_TRUE(delegate.received.isEmpty());
    ASSERT_EQ(window->senders.size(), 1);
    EXPECT_EQ(window->senders.first(), item);
}

TEST_F(ActionRouterTest, TheControllerAndTheDelegateCloseTheChain)
{
    ActionItem* fromController = menuItem(QStringLiteral("controllerAction:"));
    ActionItem* fromDelegate = menuItem(QStringLiteral("newDatabase:"));
    ActionItem* noArgument = menuItem(QStringLiteral("windowOnly:"));
    // Each of the three selectors is implemented by a single recorder, so the outcome does not
    // depend on which view has the focus.
    fromController->trigger();
    fromDelegate->trigger();
    noArgument->trigger();
    EXPECT_EQ(controller.received, QStringList{QStringLiteral("controller")});
    EXPECT_EQ(delegate.received, QStringList{QStringLiteral("delegate new")});
    EXPECT_EQ(window->received, QStringList{QStringLiteral("window windowOnly:")});
}

TEST_F(ActionRouterTest, AnExplicitTargetIsTheOnlyReceiver)
{
    ActionItem* item = menuItem(QStringLiteral("save:"));
    item->setTarget(&delegate);
    edit->setFocus();
    item->trigger();
    EXPECT_EQ(delegate.received, QStringList{QStringLiteral("delegate save:")});
    EXPECT_TRUE(edit->received.isEmpty());
    // The edit, the window and the delegate would all answer save:, but a target that does not
    // leaves the item disabled: there is no fallback to the chain.
    item->setTarget(&controller); // does not answer save:
    showMenu();
    EXPECT_FALSE(item->isEnabled());
}

TEST_F(ActionRouterTest, MenusAreValidatedBeforeTheyShow)
{
    ActionItem* refused = menuItem(QStringLiteral("save:"));
    ActionItem* allowed = menuItem(QStringLiteral("controllerAction:"));
    ActionItem* nobody = menuItem(QStringLiteral("unknownAction:"));
    plain->setFocus();
    // Three cases in one menu: save: has a responder that refuses, controllerAction: has one that
    // agrees by default, and unknownAction: has none and is disabled for that reason.
    window->answers[QStringLiteral("save:")] = false;
    showMenu();
    EXPECT_FALSE(refused->isEnabled());
    EXPECT_TRUE(allowed->isEnabled());
    EXPECT_FALSE(nobody->isEnabled());
    // The window is asked once, and only about the action it would perform itself. The second
    // showMenu below would add another entry, so this check has to come before it.
    EXPECT_EQ(window->validated, QStringList{QStringLiteral("save:")});
    window->answers[QStringLiteral("save:")] = true;
    showMenu();
    EXPECT_TRUE(refused->isEnabled());
}

TEST_F(ActionRouterTest, AShortcutThatValidatesNoDoesNothing)
{
    auto* item = new ActionItem(QStringLiteral("Save"), QStringLiteral("save:"), window);
    item->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    // Registers the shortcut with the window, so a key press in any of its views can activate it.
    window->addAction(item);
    plain->setFocus();

    window->answers[QStringLiteral("save:")] = true;
    QTest::keyClick(plain, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(window->received, QStringList{QStringLiteral("window save:")});

    // Enabled by the last validation, refused now: the press validates anew.
    window->answers[QStringLiteral("save:")] = false;
    // The item is still enabled from the first press. The count stays at 1 and the item ends up
    // disabled, which sets up the next case.
    QTest::keyClick(plain, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(window->received.size(), 1);
    EXPECT_FALSE(item->isEnabled());

    // Disabled by the last validation, allowed now.
    window->answers[QStringLiteral("save:")] = true;
    // Qt does not fire the shortcut of a disabled action, so this press only works if the item is
    // validated before the shortcut is matched. The count goes from 1 to 2.
    QTest::keyClick(plain, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(window->received.size(), 2);
}

TEST_F(ActionRouterTest, AWindowModalSheetDisablesTheWindowsItemsButUndoRedoAndToolbar)
{
    ActionItem* save = menuItem(QStringLiteral("save:"));
    ActionItem* undo = menuItem(QStringLiteral("undo:"));
    ActionItem* controllerItem = menuItem(QStringLiteral("controllerAction:"));
    ActionItem* delegateItem = menuItem(QStringLiteral("newDatabase:"));
    auto* toolbar = window->addToolBar(QStringLiteral("Tools"));
    auto* toolbarOwn = new ActionItem(QStringLiteral("Toolbar"), QStringLiteral("toggleToolbarShown:"),
                                      toolbar);
    toolbar->addAction(toolbarOwn);
    plain->setFocus();

    auto* sheet = new QDialog(window);
    sheet->setWindowModality(Qt::WindowModal);
    // open returns immediately and leaves the sheet showing, so validation can run while it is up.
    sheet->open();
    ASSERT_TRUE(platform::windowHasSheet(window));

    for (ActionItem* item : {save, undo, controllerItem, delegateItem})
        ActionRouter::shared().validateItem(item);
    ActionRouter::shared().validateToolbar(toolbar);
    // No recorder has an entry in its answers, so each would agree. The refusals come from the
    // sheet alone, and the controller's item counts as the window's.
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(controllerItem->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    EXPECT_TRUE(toolbarOwn->isEnabled());
    // The delegate validates its own items.
    EXPECT_TRUE(delegateItem->isEnabled());

    // done hides the dialog but does not destroy it, so the window is free again while the sheet
    // object still exists. The item changes only with the next validation.
    sheet->done(QDialog::Rejected);
    ActionRouter::shared().validateItem(save);
    EXPECT_TRUE(save->isEnabled());
    delete sheet;
}

TEST_F(ActionRouterTest, ABlockedInterfaceDisablesEveryWindowItemButUndo)
{
    Progress progress;
    platform::setProgressQueries(&progress);
    ActionItem* save = menuItem(QStringLiteral("save:"));
    ActionItem* undo = menuItem(QStringLiteral("undo:"));
    ActionItem* toolbarOwn = menuItem(QStringLiteral("toggleToolbarShown:"));
    plain->setFocus();
    progress.blocked = true;
    showMenu();
    EXPECT_FALSE(save->isEnabled());
    // Stricter than a sheet: the toolbar action, which stays enabled under a sheet, is refused
    // here, and only undo remains.
    EXPECT_FALSE(toolbarOwn->isEnabled());
    EXPECT_TRUE(undo->isEnabled());
    progress.blocked = false;
    showMenu();
    EXPECT_TRUE(save->isEnabled());
    EXPECT_TRUE(toolbarOwn->isEnabled());
}

TEST_F(ActionRouterTest, TheOriginIsThePlaceTheItemLivesIn)
{
    ActionItem* mainItem = menuItem(QStringLiteral("save:"));
    QMenu submenu(QStringLiteral("Sub"));
    menu->addMenu(&submenu);
    auto* subItem = new ActionItem(QStringLiteral("Sub item"), QStringLiteral("save:"), &submenu);
    submenu.addAction(subItem);
    QMenu context;
    auto* contextItem = new ActionItem(QStringLiteral("Context"), QStringLiteral("save:"), &context);
    context.addAction(contextItem);
    auto* toolbar = window->addToolBar(QStringLiteral("Tools"));
    auto* toolItem = new ActionItem(QStringLiteral("Tool"), QStringLiteral("save:"), toolbar);
    toolbar->addAction(toolItem);
    auto* panelItem = new ActionItem(QStringLiteral("Panel"), QStringLiteral("save:"), window, 0,
                                     ActionOrigin::Panel);

    EXPECT_EQ(mainItem->origin(), ActionOrigin::MainMenu);
    // The origin follows the nesting upwards: from the submenu to the File menu and from there to
    // the menu bar.
    EXPECT_EQ(subItem->origin(), ActionOrigin::MainMenu);
    EXPECT_TRUE(subItem->isSubmenuItemOfMainMenu());
    // This menu hangs under no menu bar, which sets it apart from the submenu above.
    EXPECT_EQ(contextItem->origin(), ActionOrigin::ContextMenu);
    EXPECT_FALSE(contextItem->isSubmenuItemOfMainMenu());
    EXPECT_EQ(toolItem->origin(), ActionOrigin::Toolbar);
    EXPECT_EQ(panelItem->origin(), ActionOrigin::Panel);
    // The submenu is a local and ends with this body, while the File menu lives until TearDown, so
    // its entry is taken out first.
    menu->removeAction(submenu.menuAction());
}

TEST_F(ActionRouterTest, AContextualMenuActsForItsView)
{
    QMenu context;
    auto* item = new ActionItem(QStringLiteral("Save"), QStringLiteral("save:"), &context);
    context.addAction(item);
    plain->setFocus(); // the focus is elsewhere; the menu was opened over the edit
    ActionRouter::shared().popUpContextMenu(&context, edit, edit->mapToGlobal(QPoint(2, 2)));
    context.hide();
    EXPECT_TRUE(item->isEnabled());
    EXPECT_EQ(item->itemWindow(), window);
    // Triggered after the menu has been hidden: the tie to the edit has to outlast the popup, or
    // the focused view's chain would lead to the window instead.
    item->trigger();
    EXPECT_EQ(edit->received, QStringList{QStringLiteral("edit save:")});
    EXPECT_TRUE(window->received.isEmpty());
}

// A submenu shared by the menu bars of several windows (the program's
// File > Export) acts for the window whose bar the user opened it from: the
// active one, whichever window got the bar last.
TEST_F(ActionRouterTest, ASubmenuOfSeveralMenuBarsActsForTheActiveWindow)
{
    QMenu shared(QStringLiteral("Export"));
    auto* item = new ActionItem(QStringLiteral("as Text..."), QStringLiteral("save:"), &shared);
    shared.addAction(item);
    menu->addMenu(&shared);
    ResponderWindow other;
    QMenu* otherFile = other.menuBar()->addMenu(QStringLiteral("File"));
    otherFile->addMenu(&shared);
    // The other window's bar is attached last, so a router that simply kept the latest bar would
    // fail in the first pass of the loop.
    ActionRouter::shared().attachMenuBar(other.menuBar());
    other.resize(300, 200);
    other.show();
    plain->setFocus(); // the window answers, not its edit
    // The first window comes up twice to show that the choice follows activation in both
    // directions and does not stick to an earlier answer.
    for (ResponderWindow* active : {window, &other, window}) {
        active->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(active));
        // Both lists are emptied so that each pass expects exactly one entry in the active window
        // and none in the other.
        window->received.clear();
        other.received.clear();
        EXPECT_EQ(item->itemWindow(), active);
        item->trigger();
        EXPECT_EQ(active->received, QStringList{QStringLiteral("window save:")});
        EXPECT_TRUE((active == window ? other.received : window->received).isEmpty());
    }
    otherFile->removeAction(shared.menuAction());
    menu->removeAction(shared.menuAction());
}

TEST_F(ActionRouterTest, TheItemBeingSentIsKnownToTheReceiver)
{
    ActionItem* item = menuItem(QStringLiteral("save:"));
    item->setTag(7);
    item->setRepresentedObject(QStringLiteral("db"));
    plain->setFocus();
    QSignalSpy sent(&ActionRouter::shared(), &ActionRouter::actionSent);
    item->trigger();
    ASSERT_EQ(sent.count(), 1);
    EXPECT_EQ(sent.first().at(0).toString(), QStringLiteral("save:"));
    EXPECT_EQ(window->senders.value(0), item);
    // The current item is set only for the duration of a send, so nothing is left once trigger has
    // returned.
    EXPECT_EQ(ActionItem::current(), nullptr);
}

TEST_F(ActionRouterTest, AThrowingResponderIsLoggedAndTheItemStaysUsable)
{
    class Thrower : public QObject, public platform::UserInterfaceValidations {
    public:
        bool validateUserInterfaceItem(ActionItem*) override
        {
            throw std::runtime_error("broken validator");
        }
    };
    // Q_INVOKABLE needs moc; a dynamic responder does without.
    class Dynamic : public Thrower, public platform::ActionResponder {
    public:
        bool respondsToAction(const QString& s) const override { return s == "explode:"; }
        void performAction(const QString&, QObject*) override { throw std::logic_error("boom"); }
    };
    Dynamic dynamic;
    auto* item = menuItem(QStringLiteral("explode:"));
    item->setTarget(&dynamic);
    zarotest::LogCapture log;
    // An exception from the validator counts as a refusal and does not reach the caller.
    EXPECT_FALSE(ActionRouter::shared().validateItem(item));
    EXPECT_TRUE(log.contains(QStringLiteral("broken validator")));
    // True means that a responder was found, even though it threw. The refusal just before does
    // not stop a direct sendAction either.
    EXPECT_TRUE(ActionRouter::shared().sendAction(item));
    EXPECT_TRUE(log.contains(QStringLiteral("boom")));
    EXPECT_TRUE(log.contains(QStringLiteral("explode: (")));
}

// These checks need only the selector string, so they run without the fixture and its window.
TEST(ActionNames, UndoAndToolbarActions)
{
    EXPECT_TRUE(platform::isUndoAction(QStringLiteral("undo:")));
    EXPECT_TRUE(platform::isUndoAction(QStringLiteral("redo:")));
    // Beginning with "undo" is not enough: the selector as a whole decides.
    EXPECT_FALSE(platform::isUndoAction(QStringLiteral("undoAll:")));
    EXPECT_TRUE(platform::isToolbarAction(QStringLiteral("toggleToolbarShown:")));
    EXPECT_TRUE(platform::isToolbarAction(QStringLiteral("runToolbarCustomizationPalette:")));
    EXPECT_FALSE(platform::isToolbarAction(QStringLiteral("save:")));
}

} // namespace

#include "ActionRouterTest.moc"
