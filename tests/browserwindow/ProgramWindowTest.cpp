// The browser window as the program makes it: the shell's delegate at
// launch, the window kinds, the plug-in bundles of the build, the menu bar
// of the window, its toolbar and its records' contextual menus. The items
// are triggered as a user does and their effect is looked at.

#include "tests/shell/ShellFixtures.h"

#include "Zaro/app/menus/MenuServices.h"
#include "Zaro/app/menus/ToolbarDelegate.h"
#include "Zaro/app/program/ProgramPluginProxies.h"
#include "Zaro/app/shell/ShellPluginHooks.h"
#include "Zaro/app/shell/WindowKinds.h"
#include "Zaro/browser/RecordContextMenu.h"
#include "Zaro/browser/ResultsTables.h"
#include "Zaro/browser/views/ColumnBrowserView.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/browser/views/ThumbnailMatrix.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/gui/ShellServices.h"
#include "Zaro/scripting/plugins/KBase2Plugins.h"
#include "Zaro/windows/ContentWindow.h"
#include "platform/gui/SegmentedControl.h"
#include "platform/gui/ViewExtensions.h"
#include "tests/support/TestImages.h"

#include <QtCore/QFile>
#include <QtGui/QContextMenuEvent>
#include <QtTest/QTest>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace {

using platform::ActionItem;

// Separators become "-", so a whole menu can be compared as one list, order and dividers included.
// A null menu gives an empty list instead of a crash.
QStringList titles(const QMenu* menu)
{
    QStringList list;
    if (menu)
        for (const QAction* action : menu->actions())
            list << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return list;
}

// Matches the exact text, dots included, and returns the first hit. A null menu or an unknown
// title gives nullptr, which qobject_cast passes on as null, so callers can cast the result first
// and assert once.
QAction* actionTitled(const QMenu* menu, const QString& title)
{
    if (menu)
        for (QAction* action : menu->actions())
            if (action->text() == title) return action;
    return nullptr;
}

// Sets up a launched program with one browser window over a small tree. Birds holds the group
// Herons (grey and night) and the note crane, Plants holds reed, and Harbour reports holds the
// four reportNotes. Tests open a container with show(), pick records with select(), run items
// through choose() and then look at the window or the records.
class ProgramBrowser : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the delegate is used.
        if (HasFatalFailure()) return;
        // The window kinds, services and plug-in hooks are all in place before
        // applicationDidFinishLaunching() below, because the launch itself already opens a browser
        // window.
        registerWindowKinds(*delegate);
        // The database's reloads reach the windows as in the program.
        KBaseServices::setShared(&ShellServices::install());
        // The bundles of the build, as the program loads them.
        host.setProxies(&proxies);
        host.setUserPluginsPath(path(QStringLiteral("user")));
        host.setBuiltInPluginsPath(QStringLiteral(ZARO_BUNDLES_DIR));
        // The callbacks capture the fixture and ask the delegate anew at each call, so a plug-in
        // command sees the selection of the moment it is chosen.
        context.selectedRecords = [this](QObject* sender) {
            return delegate->selectedFocusedRecordsForSender(sender);
        };
        context.kbaseOfSender = [this](QObject* sender) {
            return delegate->getKBaseOfSender(sender);
        };
        hooks = std::make_unique<ShellPluginHooks>(host, context, delegate.get());
        hooks->install(delegate->hooks().plugins);
        hooks->installPluginCalls(delegate->hooks());
        // MenuServices is shared by the whole process, and this callback reaches hooks through the
        // fixture. TearDown therefore clears it before hooks is reset.
        MenuServices::shared().commandPlugins = [this] { return hooks->commandPluginEntries(); };
        // Stands in for the path chooser: whatever is asked, the answer is the list the test has
        // put in chosen beforehand.
        delegate->hooks().choosePaths = [this](const QString&, bool, bool) { return chosen; };
        // Keeps the records and reports success without writing a file. A test that ends up here
        // checks exported, not the disk.
        delegate->hooks().exportRecordsToPath = [this](KBase2&, const QList<KRecord*>& records,
                                                       const QString&) {
            exported = records;
            return true;
        };
        delegate->applicationDidFinishLaunching();
        kbase = delegate->defaultKBase();
        // If this fails, the test body is skipped but TearDown still runs, so the clean-up must
        // cope with a half-finished set-up.
        ASSERT_TRUE(kbase);
        root = kbase->rootGroup();
        birds = group("Birds", root);
        herons = group("Herons", birds);
        grey = note("Grey heron", "Tall grey bird at the lake.", herons);
        night = note("Night heron", "Seen at dusk near the reeds.", herons);
        crane = note("Crane notes", "Cranes migrate in autumn.", birds);
        plants = group("Plants", root);
        reed = note("Reed beds", "Reed beds shelter many birds.", plants);
        reports = group("Harbour reports", root);
        for (const char* title :
             {"Quarterly report on the harbour works", "Meeting notes of 28 December",
              "Invoice from the printers", "Tide tables for the spring"})
            reportNotes << note(title, "A report.", reports);
        // Looks through the registered windows for the browser the launch opened. If there were
        // several, the last one found would be used.
        for (QWidget* w : WindowRegistry::shared().windows())
            if (auto* b = qobject_cast<ContentsBrowser*>(w)) browser = b;
        ASSERT_TRUE(browser) << "the launch opens the root group in a browser";
        browser->resize(1000, 680);
        browser->show();
        browser->activateWindow();
        // Activation comes from the window system and takes time, so the events are run until the
        // window really is active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
        // Each test thus starts at the root group in mode 0, where the record view is a list and
        // select() can be used.
        show(root, 0);
    }
    void TearDown() override
    {
        // The order matters: document windows go first, then the shared callback, then the hooks
        // it used, then the databases, and the base fixture last.
        deleteDocumentWindows();
        MenuServices::shared().commandPlugins = nullptr;
        hooks.reset();
        KBase2::closeDatabases();
        ShellTest::TearDown();
    }

    KRecord* group(const char* name, KRecord* parent)
    {
        return kbase->createGroupNamed(QString::fromLatin1(name), {}, {}, parent);
    }
    KRecord* note(const char* name, const char* text, KRecord* parent)
    {
        KBase2::CreateOptions options;
        options.name = QString::fromLatin1(name);
        options.type = PlainTextType;
        options.text = QString::fromLatin1(text);
        options.group = parent;
        return kbase->createTextOfType(options);
    }
    // The container in a mode, as a user opens it.
    void show(KRecord* container, unsigned mode)
    {
        // The mode is set on the container before the browser is given it, so the window opens it
        // in that mode. Views fetched before this call may no longer be the current ones, so ask
        // for list() or recordView() again afterwards.
        container->setBrowserView(mode);
        ContentsBrowser::OpenOptions options;
        options.update = true;
        browser->setRecord(container, options);
        settle();
    }
    void settle(double seconds = 0.3)
    {
        // Moves the fixture's clock on instead of sleeping, then runs the waiting Qt events, so
        // what an action leaves to the event loop is handled before the next check.
        clock.advance(seconds);
        QApplication::processEvents();
    }
    QMenuBar* menuBar() const { return qobject_cast<QMenuBar*>(browser->menuWidget()); }
    // An item with the selector and tag in a menu of the window's menu bar,
    // where the program's View and Data menus put theirs.
    ActionItem* menuBarItem(const QString& selector, int tag = 0)
    {
        // The extra menu is made at the first request and used again for the rest of the test, so
        // the router is attached to it once. Each call still adds a new item, with the selector
        // serving as its title too.
        if (!testMenu) {
            testMenu = menuBar()->addMenu(QStringLiteral("Items"));
            platform::ActionRouter::shared().attachMenu(testMenu);
        }
        auto* item = new ActionItem(selector, selector, testMenu, tag);
        testMenu->addAction(item);
        return item;
    }
    // Validated as before the menu shows, then chosen; NO when disabled.
    bool choose(ActionItem* item)
    {
        // A true result says only that the item was enabled and triggered. Whether it did the
        // right thing is for the test to check afterwards.
        if (!platform::ActionRouter::shared().validateItem(item)) return false;
        item->trigger();
        settle();
        return true;
    }
    bool chooseFromMenuBar(const QString& selector, int tag = 0)
    {
        return choose(menuBarItem(selector, tag));
    }
    // Searches one level below every top menu, not just File, and returns the first submenu with
    // this title. The title must be given as shown, so callers translate it first.
    QMenu* fileMenuItemMenu(const QString& title) const
    {
        for (QAction* top : menuBar()->actions())
            if (top->menu())
                for (QAction* action : top->menu()->actions())
                    if (action->menu() && action->text() == title) return action->menu();
        return nullptr;
    }
    // Null when the current record view is not a ListView. Modes 1 and 2 are reached through
    // iconView() and columnView() instead.
    ListView* list() const { return qobject_cast<ListView*>(browser->recordView()); }
    void select(const QList<KRecord*>& records)
    {
        // An ASSERT here leaves select() alone: the test is marked as failed, but its caller
        // carries on with the next line.
        ASSERT_TRUE(list());
        ASSERT_TRUE(list()->selectRecords(records));
        settle();
    }
    // Where the item's title stands in the list (the flags column comes first).
    QRect titleRect(ManagerItem* item) const
    {
        // The rectangle is in the viewport's coordinates, so mouse and context menu events made
        // from it have to go to list()->viewport(), not to the list.
        return list()->visualRect(list()->itemModel().indexForItem(
            item, list()->columnOfIdentifier(QStringLiteral("title"))));
    }
    // A record can have several parents, as a replicant does. It counts as trashed as soon as one
    // of them is the trash group.
    bool inTrash(KRecord* record) const
    {
        return record->parentContainers().contains(kbase->trashGroup());
    }

    // Members are destroyed in reverse order, so host goes before the proxies whose address it was
    // given, and hooks, which was built from host and context, goes before them all.
    ProgramPluginProxies proxies;
    KBase2Plugins host;
    FunctionCommandPluginContext context;
    std::unique_ptr<ShellPluginHooks> hooks;
    QStringList chosen;
    QList<KRecord*> exported;
    KBase2* kbase = nullptr;
    KRecord *root = nullptr, *birds = nullptr, *herons = nullptr, *plants = nullptr,
            *reports = nullptr;
    QList<KRecord*> reportNotes;
    KRecord *grey = nullptr, *night = nullptr, *crane = nullptr, *reed = nullptr;
    // A QPointer becomes null by itself when the window is deleted, so no stale pointer is left
    // behind if the window goes first.
    QPointer<ContentsBrowser> browser;
    QPointer<QMenu> testMenu;
};

// The View menu's items of the browser window land on the window.
TEST_F(ProgramBrowser, ViewItemsOfTheMenuBarLandOnTheWindow)
{
    // SetUp leaves the window in mode 0, so 0 comes last: in this order each item has to change
    // the mode. With 0 first, its check would pass even if the item did nothing.
    for (int mode : {1, 2, 3, 5, 6, 0}) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(chooseFromMenuBar("setBrowserView:", mode));
        EXPECT_EQ(browser->browserView(), unsigned(mode));
    }
    // Each mode as a user sees it, with reports selected.
    for (int mode : {0, 1, 2, 3, 5, 6}) {
        // Modes 0 and 5 show the root with its groups, the other four show the reports.
        show(mode == 5 || mode == 0 ? root : reports, unsigned(mode));
        // Guarded by hand because select() would fail the test in a mode without a list.
        if (ListView* records = list(); records && mode == 5) records->selectRecords({reports});
        if (ListView* records = list(); records && mode == 3)
            records->selectRecords({reportNotes.first()});
        settle();
        // The pictures are for looking at; no check depends on them.
        zarotest::keepScreenshot(QStringLiteral("program-browser-mode-%1").arg(mode),
                                 browser->grab().toImage());
    }
    show(root, 0);

    show(birds, 3);
    // The state is read before each toggle and compared with the one after it, so the checks hold
    // whatever the window starts with.
    const bool vertical = browser->splitView()->isVertical();
    ASSERT_TRUE(chooseFromMenuBar("toggleWideScreen:"));
    EXPECT_NE(browser->splitView()->isVertical(), vertical);
    const bool tags = browser->isTagsBarVisible();
    ASSERT_TRUE(chooseFromMenuBar("toggleTagsBar:"));
    EXPECT_NE(browser->isTagsBarVisible(), tags);

    show(birds, 1);
    const bool detailed = browser->iconView()->showInfo();
    ASSERT_TRUE(chooseFromMenuBar("toggleIconView:"));
    EXPECT_NE(browser->iconView()->showInfo(), detailed);

    // Expanding and collapsing the outline.
    show(root, 0);
    select({birds});
    // value(0) gives a null item for an empty selection rather than reading past the end of the
    // list.
    const QModelIndex birdsRow =
        list()->itemModel().indexForItem(list()->selectedItemsIncludingNodes(true, false).value(0));
    ASSERT_TRUE(birdsRow.isValid());
    ASSERT_TRUE(chooseFromMenuBar("expand:"));
    EXPECT_TRUE(list()->isExpanded(birdsRow));
    ASSERT_TRUE(chooseFromMenuBar("collapse:"));
    EXPECT_FALSE(list()->isExpanded(birdsRow));
    // The row was just collapsed, so this item has something to change. The same holds for
    // collapseAll: after it.
    ASSERT_TRUE(chooseFromMenuBar("expandAll:"));
    EXPECT_TRUE(list()->isExpanded(birdsRow));
    ASSERT_TRUE(chooseFromMenuBar("collapseAll:"));
    EXPECT_FALSE(list()->isExpanded(birdsRow));
}

// Down into a group, up to the enclosing one, home to the top.
TEST_F(ProgramBrowser, GroupNavigationOfTheMenuBarAndToolbarMovesThroughTheTree)
{
    select({birds});
    ASSERT_TRUE(chooseFromMenuBar("browserDown:"));
    EXPECT_EQ(browser->record(), birds);
    show(herons, 0);
    ASSERT_TRUE(chooseFromMenuBar("browserUp:"));
    EXPECT_EQ(browser->record(), birds);
    EXPECT_EQ(list()->selectedRecord(), herons) << "the group left is selected";
    ASSERT_TRUE(chooseFromMenuBar("browserHome:"));
    EXPECT_EQ(browser->record(), root);
    // choose() returns false because validation refuses the item, so nothing is triggered and the
    // window stays at the root.
    EXPECT_FALSE(chooseFromMenuBar("browserUp:")) << "the top has no enclosing group";

    // The toolbar's home and up control.
    show(herons, 0);
    SegmentedControl* homeUp = nullptr;
    // The control is recognised by the action it sends, not by its place in the toolbar.
    for (SegmentedControl* control : browser->toolbar()->findChildren<SegmentedControl*>())
        if (control->action() == QLatin1String("browserHomeUp:")) homeUp = control;
    ASSERT_TRUE(homeUp) << "the default toolbar holds it";
    // Segments are looked up by tag, so their order on screen does not matter. Tag 1 goes up, from
    // Herons to Birds, and tag 0 goes home, from Birds to the root.
    homeUp->buttonForSegment(homeUp->segmentForTag(1))->click();
    settle();
    EXPECT_EQ(browser->record(), birds);
    homeUp->buttonForSegment(homeUp->segmentForTag(0))->click();
    settle();
    EXPECT_EQ(browser->record(), root);
}

// A replicant's other instances, from the menu bar.
TEST_F(ProgramBrowser, InstanceItemsGoToTheOtherParent)
{
    // After this, crane stands in both Birds and Plants. With two parents, next leads from Birds
    // to Plants and previous leads back again.
    KBase2::ReplicateOptions options;
    options.replicate = true;
    options.content = crane;
    options.toGroup = plants;
    ASSERT_NE(kbase->replicate(options), nullptr);
    show(birds, 3);
    list()->selectRecords({crane});
    settle();
    ASSERT_TRUE(chooseFromMenuBar("nextInstance:"));
    EXPECT_EQ(browser->record(), plants);
    // The record must stay selected in the new parent, otherwise the previousInstance: item below
    // would have nothing to start from.
    EXPECT_EQ(list()->selectedRecord(), crane);
    ASSERT_TRUE(chooseFromMenuBar("previousInstance:"));
    EXPECT_EQ(browser->record(), birds);
}

// Delete and Backspace in every record view, the menu bar's and the
// toolbar's Move To Trash: the selection goes into the trash.
TEST_F(ProgramBrowser, MoveToTrashFromKeysMenuAndToolbar)
{
    ActionItem* menuItem = menuBarItem(QStringLiteral("moveToTrash:"));
    show(herons, 0);
    // Makes the disabled check independent of any selection that opening the group may have left.
    list()->clearSelection();
    settle();
    EXPECT_FALSE(platform::ActionRouter::shared().validateItem(menuItem)) << "nothing selected";
    select({grey});
    ASSERT_TRUE(choose(menuItem));
    EXPECT_TRUE(inTrash(grey));

    // One case for each kind of view: night in the list of Herons with Delete, crane among the
    // icons of Birds with Backspace, and reed in the columns of Plants with Delete. The grey heron
    // is already in the trash by then.
    struct Case {
        unsigned mode;
        KRecord* record;
        Qt::Key key;
    } cases[] = {
        {0, night, Qt::Key_Delete}, {1, crane, Qt::Key_Backspace}, {2, reed, Qt::Key_Delete}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The parent is read before the key is pressed, since the move changes it. These records
        // have a single parent at this point, so the first is the right one.
        KRecord* container = c.record->parentContainers().value(0);
        show(container, c.mode);
        QWidget* view = browser->recordView();
        if (c.mode == 0) {
            select({c.record});
        } else if (c.mode == 1) {
            browser->iconView()->setSelection({c.record}, {});
        } else {
            // The column browser is selected by row, so the record is searched for first. The
            // shown container's children are in column 0; for Plants that is reed alone, in row 0.
            ColumnBrowser& columns = browser->columnView()->browser();
            for (int row = 0; row < columns.column(0)->matrix.total(); ++row)
                if (columns.column(0)->matrix.itemAtIndex(row)->record() == c.record)
                    columns.selectRow(row, 0);
        }
        view->setFocus();
        // The key goes straight to the record view, so it is the view's own handling that is
        // tested, not a menu shortcut.
        QTest::keyClick(view, c.key);
        settle();
        EXPECT_TRUE(inTrash(c.record));
    }

    // The toolbar's Delete.
    KRecord* last = note("Last note", "to go", plants);
    // Plants lost reed in the loop above, so a new note had to be made for the toolbar.
    show(plants, 0);
    select({last});
    ToolbarItem* trash = nullptr;
    if (auto* toolbar = qobject_cast<Toolbar*>(browser->toolbar()))
        trash = toolbar->itemWithIdentifier("moveToTrash");
    ASSERT_TRUE(trash);
    // choose() takes an ActionItem, so its steps are repeated here for the toolbar's item:
    // validate, trigger, settle.
    ASSERT_TRUE(platform::ActionRouter::shared().validateItem(trash));
    trash->trigger();
    settle();
    EXPECT_TRUE(inTrash(last));
}

// File > Export from the browser's menu bar and the records' contextual
// Export: the browser's selection, also with a document window open.
TEST_F(ProgramBrowser, ExportWritesTheBrowsersSelection)
{
    ContentWindow* document = qobject_cast<ContentWindow*>(delegate->openRecord(reed));
    ASSERT_TRUE(document) << "a document window on another record";
    document->show();
    // The new document window may have taken the activation, so the browser is made the active
    // window again before exporting.
    browser->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
    show(herons, 3);
    select({grey});

    QMenu* exportMenu = fileMenuItemMenu(QCoreApplication::translate("MainMenu", "Export"));
    ASSERT_TRUE(exportMenu);
    auto* asText =
        qobject_cast<ActionItem*>(actionTitled(exportMenu, QStringLiteral("as Text...")));
    // On failure the message lists the titles that are there, joined with a bar.
    ASSERT_TRUE(asText) << titles(exportMenu).join(u'|').toStdString();
    const QString out = path(QStringLiteral("heron.txt"));
    // The chooser answers with this path, and the item really writes the file, which is read back
    // below. The contextual Export... further on ends in the hook that just keeps the records.
    chosen = {out};
    ASSERT_TRUE(choose(asText));
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly)) << "nothing was exported";
    const QByteArray text = written.readAll();
    EXPECT_TRUE(text.contains("Tall grey bird at the lake.")) << text.constData();
    EXPECT_FALSE(text.contains("Reed beds shelter")) << "the other window's record";

    // The contextual menu's Export, opened over the list.
    auto* contextual =
        qobject_cast<ActionItem*>(actionTitled(browser->actionMenu(), QStringLiteral("Export...")));
    ASSERT_TRUE(contextual);
    chosen = {path(QStringLiteral("folder"))};
    // The menu is opened with the list as its source and the item is chosen while it is up.
    // Triggering an action from code does not close a popup, hence the close() afterwards.
    platform::ActionRouter::shared().popUpContextMenu(browser->actionMenu(), list(),
                                                      list()->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(choose(contextual));
    browser->actionMenu()->close();
    EXPECT_EQ(exported, QList<KRecord*>{grey});
}

// The configurable toolbar of the browser: its default items, the plug-ins'
// item among the allowed ones, the view control and its own menu.
TEST_F(ProgramBrowser, TheToolbarIsTheConfigurableOne)
{
    auto* toolbar = qobject_cast<Toolbar*>(browser->toolbar());
    ASSERT_TRUE(toolbar) << "the program's toolbar, not a fixed bar";
    EXPECT_EQ(toolbar->identifier(), QStringLiteral("TBContentsBrowser"));
    // The expected identifiers come from the toolbar's delegate, and the comparison covers their
    // order too. The names spelled out below catch an item missing from both sides.
    const QStringList defaults =
        toolbar->delegate().toolbarDefaultItemIdentifiers(QStringLiteral("TBContentsBrowser"));
    EXPECT_EQ(toolbar->itemIdentifiers(), defaults);
    for (const char* identifier :
         {"homeUp", "view", "actions", "quicklook", "openContent", "moveToTrash", "newGroup",
          "newRichText", "group", "ungroup", "info", "searchField"})
        EXPECT_TRUE(toolbar->itemWithIdentifier(QString::fromLatin1(identifier))) << identifier;
    EXPECT_TRUE(toolbar->delegate()
                    .toolbarAllowedItemIdentifiers(QStringLiteral("TBContentsBrowser"))
                    .contains(QStringLiteral("ZRShareByMailButtonToolbarIdentifier")))
        << "the mail plug-in's item may be added";
    // The search view the browser hands out has to be the one in this toolbar, not a separate
    // widget.
    EXPECT_TRUE(toolbar->isAncestorOf(browser->toolbarViewForKey(QStringLiteral("search"))));
    // Every control shows a picture in each segment (none is a blank button).
    for (SegmentedControl* control : toolbar->findChildren<SegmentedControl*>())
        for (int segment = 0; segment < control->segmentCount(); ++segment)
            EXPECT_FALSE(control->imageForSegment(segment).isNull())
                << control->action().toStdString() << " " << segment;

    // The view control switches modes and follows them.
    SegmentedControl* view = nullptr;
    for (SegmentedControl* control : toolbar->findChildren<SegmentedControl*>())
        if (control->action() == QLatin1String("setBrowserView:")) view = control;
    ASSERT_TRUE(view);
    // The segment's tag is the mode number, so a click on tag 2 must put the window in mode 2 and
    // leave that segment selected.
    view->buttonForSegment(view->segmentForTag(2))->click();
    settle();
    EXPECT_EQ(browser->browserView(), 2u);
    EXPECT_EQ(view->selectedTag(), 2);
    // Here the mode changes through show() and not through a click, so the control has to follow
    // the window. The trash is opened to see a segment become disabled.
    show(kbase->trashGroup(), 3);
    EXPECT_FALSE(view->isEnabledForSegment(view->segmentForTag(6))) << "the trash has no tag view";
    show(root, 0);
    EXPECT_EQ(view->selectedTag(), 0);
    zarotest::keepScreenshot(QStringLiteral("program-browser-toolbar"), toolbar->grab().toImage());

    // Its own contextual menu: hiding it and customising it.
    QMenu* menu = toolbar->contextualMenu();
    // Validates the menu as is done before it is shown, so the titles compared are those a user
    // would read.
    platform::ActionRouter::shared().validateMenu(menu);
    EXPECT_EQ(titles(menu), QStringList({QStringLiteral("Hide Toolbar"), QStringLiteral("-"),
                                         QStringLiteral("Customize Toolbar...")}));
    ASSERT_TRUE(choose(qobject_cast<ActionItem*>(menu->actions().first())));
    EXPECT_FALSE(toolbar->isVisible());
    // Hiding the toolbar also changes how small the window may become.
    EXPECT_EQ(browser->minSize(), ContentsBrowser::kMinimumSizeWithoutToolbar);
}

// A record's contextual menu carries the shared part: open with, label,
// mark, the destinations, convert, templates and the plug-in commands.
TEST_F(ProgramBrowser, RecordsContextualMenusHaveTheSharedPart)
{
    show(herons, 3);
    select({grey});
    const QRect row = titleRect(list()->selectedItemsIncludingNodes(true, false).value(0));
    QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(),
                            list()->viewport()->mapToGlobal(row.center()));
    // sendEvent() returns after the event has been handled, so lastPopUp() can be asked at once.
    // The event lives on the stack and is sent a second time further down.
    QApplication::sendEvent(list()->viewport(), &event);
    QMenu* menu = RecordContextMenu::lastPopUp();
    ASSERT_TRUE(menu) << "the list opens its window's menu";
    const QStringList shown = titles(menu);
    // Either the translated or the literal title will do, since a plug-in's command need not have
    // a translation in the MainMenu context.
    for (const char* title :
         {"Open", "Open With", "Label", "Mark", "Move To", "Duplicate To", "Replicate To",
          "Convert", "Sort By", "Columns", "Export...", "Move To Trash", "Share by Mail"})
        EXPECT_TRUE(shown.contains(QCoreApplication::translate("MainMenu", title)) ||
                    shown.contains(QLatin1String(title)))
            << title << " in " << shown.join(u'|').toStdString();
    EXPECT_TRUE(actionTitled(menu, QStringLiteral("Open With"))->menu())
        << "the applications' submenu";
    QAction* newItem = actionTitled(menu, QStringLiteral("New"));
    ASSERT_TRUE(newItem && newItem->menu());
    EXPECT_TRUE(titles(newItem->menu()).contains(QStringLiteral("Templates")))
        << "beside the new records";
    zarotest::keepScreenshot(QStringLiteral("program-browser-context-menu"),
                             menu->grab().toImage());
    // The plug-in's command is chosen as a user does: the mail composer
    // (a stand-in that keeps its arguments) gets the record's file.
    auto* share = qobject_cast<ActionItem*>(actionTitled(menu, QStringLiteral("Share by Mail")));
    ASSERT_TRUE(share);
    const QByteArray savedPath = qgetenv("PATH");
    const QString bin = path(QStringLiteral("bin")),
                  received = path(QStringLiteral("xdg-email.args"));
    QDir().mkpath(bin);
    // The script writes one argument per line to a .tmp file and renames it at the end. The test
    // waits for the final name, so it cannot read a half-written list.
    zarotest::writeFile(bin + QStringLiteral("/xdg-email"),
                        QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done "
                                       "> '%1.tmp' && mv '%1.tmp' '%1'\n")
                            .arg(received)
                            .toUtf8());
    // Without the execute permission the script could not be started through PATH.
    QFile::setPermissions(bin + QStringLiteral("/xdg-email"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The script's folder comes first, so it is found before any installed xdg-email. The old
    // folders stay behind it because the script itself needs mv.
    qputenv("PATH", bin.toUtf8() + ':' + savedPath);
    EXPECT_TRUE(choose(share));
    // Put back before the next ASSERT, which would leave the test early and keep the changed PATH
    // for the tests that follow.
    qputenv("PATH", savedPath);
    // A separate process writes the file in real time, which settle() and its clock cannot hurry,
    // so this waits up to five seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(received); }, 5000))
        << "no message was made";
    QFile arguments(received);
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    const QStringList sent =
        QString::fromUtf8(arguments.readAll()).split(u'\n', Qt::SkipEmptyParts);
    // Exactly two arguments are expected, the option and one file, as one record was selected. The
    // empty part after the last newline has been skipped.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0], QStringLiteral("--attach"));
    // Both paths are resolved first, so a symbolic link in the temporary folder does not make the
    // same file look different.
    EXPECT_EQ(QFileInfo(sent[1]).canonicalFilePath(), QFileInfo(grey->path()).canonicalFilePath());
    menu->close();
    settle();
    // The window's own menu is left as it was made: the next opening
    // starts afresh.
    EXPECT_FALSE(titles(browser->actionMenu()).contains(QStringLiteral("Mark")));
    QApplication::sendEvent(list()->viewport(), &event);
    ASSERT_TRUE(RecordContextMenu::lastPopUp());
    // A count of one shows that the shared items are not added again at each opening.
    EXPECT_EQ(titles(RecordContextMenu::lastPopUp()).count(QStringLiteral("Mark")), 1);
    RecordContextMenu::lastPopUp()->close();

    // The icon view and the column browser open it too.
    for (unsigned mode : {1u, 2u}) {
        SCOPED_TRACE(mode);
        show(herons, mode);
        QWidget* view = browser->recordView();
        // Only the active window's views offer it.
        browser->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(browser));
        // In these modes the event goes to the record view itself, so the point is in that view's
        // coordinates, unlike the list, where the viewport gets it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(30, 30),
                                view->mapToGlobal(QPoint(30, 30)));
        QApplication::sendEvent(view, &click);
        QMenu* opened = RecordContextMenu::lastPopUp();
        ASSERT_TRUE(opened);
        EXPECT_TRUE(titles(opened).contains(QStringLiteral("Move To Trash")));
        EXPECT_TRUE(titles(opened).contains(QStringLiteral("Share by Mail")));
        opened->close();
        settle();
    }
}

// A double click on a group browses into it; on an icon of the content
// pane it shows the document there.
TEST_F(ProgramBrowser, DoubleClicksBrowseIntoGroupsAndOpenIconsInPlace)
{
    // The double click is expected to change this window's record, so browsing in place is
    // switched on before anything is opened.
    preferences->setBrowseInPlace(true);
    show(root, 0);
    select({birds});
    const QRect row = titleRect(list()->selectedItemsIncludingNodes(true, false).value(0));
    // Press and release, then the second press with the double click.
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    QTest::mouseDClick(list()->viewport(), Qt::LeftButton, {}, row.center());
    settle();
    EXPECT_EQ(browser->record(), birds);

    // A group selected in the split shows its children as icons in the
    // content pane; a double-clicked icon shows there.
    show(birds, 3);
    select({herons});
    ThumbnailMatrix* icons = nullptr;
    // The content pane may hold more than one matrix, so the one that is visible within the
    // browser is taken.
    for (ThumbnailMatrix* matrix : browser->contentPane()->findChildren<ThumbnailMatrix*>())
        if (matrix->isVisibleTo(browser)) icons = matrix;
    ASSERT_TRUE(icons) << "the content pane shows the group";
    settle();
    // The cell is found by its record, so no order of the icons is assumed. If night is not there,
    // -1 remains and the assertion below stops the test before a frame is asked for.
    int cell = -1;
    for (int i = 0; i < icons->total(); ++i)
        if (icons->itemAtIndex(i) && icons->itemAtIndex(i)->record() == night) cell = i;
    ASSERT_GE(cell, 0);
    const QPoint icon = icons->cellFrame(cell).center().toPoint() - QPoint(0, 10);
    QTest::mouseClick(icons, Qt::LeftButton, {}, icon);
    QTest::mouseDClick(icons, Qt::LeftButton, {}, icon);
    settle();
    ASSERT_TRUE(browser->currentZaroTab());
    EXPECT_EQ(browser->currentZaroTab()->record(), night);
    // The tab now shows night while the browser is still on Birds: an icon opens in the content
    // pane and does not move the window.
    EXPECT_EQ(browser->record(), birds);

    // The column browser browses into a group too.
    show(root, 2);
    ColumnBrowserView* columns = browser->columnView();
    int plantsRow = -1;
    for (int row = 0; row < columns->browser().column(0)->matrix.total(); ++row)
        if (columns->browser().column(0)->matrix.itemAtIndex(row)->record() == plants)
            plantsRow = row;
    ASSERT_GE(plantsRow, 0);
    // Column 0 lists the root's children, and the point is the middle of the title of Plants. Both
    // clicks go to the view that gave the rectangle, so no conversion is needed.
    const QPoint title = columns->titleRect(0, plantsRow).center().toPoint();
    QTest::mouseClick(columns, Qt::LeftButton, {}, title);
    QTest::mouseDClick(columns, Qt::LeftButton, {}, title);
    settle();
    EXPECT_EQ(browser->record(), plants);
}

} // namespace
