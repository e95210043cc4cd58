// The real program's main window, made by the program's own set-up over the
// default database with records of every kind: every item of the menu bar,
// the toolbars and the record views' contextual menu finds a handler in the
// responder chain of some window and selection, and a representative set of
// commands, triggered as a user triggers them, does its work.

#include "tests/support/CancellingSheets.h"
#include "Classes/files/FileAttributes.h"
#include "Zaro/app/preferences/PreferencesWindow.h"
#include "Zaro/app/program/Program.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/browser/ManagerItem.h"
#include "Zaro/browser/views/CoverFlowView.h"
#include "Zaro/browser/views/ListView.h"
#include "Zaro/browserwindow/ContentsBrowser.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/gui/WindowRegistry.h"
#include "Zaro/gui/settings/ZaroPreferences.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "Zaro/searchui/SearchWindow.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroTab.h"
#include "Zaro/windows/ZaroWebView.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/WebArchive.h"
#include "platform/gui/ActionRouter.h"
#include "platform/gui/Sheets.h"
#include "tests/shell/MenuWalk.h"
#include "tests/support/TestImages.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMutex>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolBar>

#include <functional>
#include <map>

namespace {

using platform::ActionItem;
using platform::ActionRouter;

// Alerts answered with their default button, the way a user agrees.
class AgreeingSheets : public testsupport::PanelCancellingSheets {
public:
    // The completion runs inside the call, so a command that asks the user has its answer before
    // it returns and the test needn't wait for a dialog.
    void presentAlert(QWidget*, const platform::AlertRequest&,
                      platform::AlertCompletion completion) override
    {
        completion(platform::AlertDefaultReturn);
    }
};

// The downloader answering every web archive with one page, and telling
// which addresses it was asked for (from the workers' threads).
class OnePageBridge : public BridgeServices, public BackgroundFetcher {
public:
    // What the two answers below hand out. A test fills these before it installs the bridge, as
    // the workers read them later.
    QByteArray archive;
    QByteArray pdfData;
    // The bridge is its own fetcher, so installing this one object redirects both the services and
    // the downloads.
    BackgroundFetcher& fetcher() override { return *this; }
    // Notes the address and answers with the same archive whatever was asked for. The lock is held
    // throughout, since several workers may call at once; the title is filled in just when the
    // caller wants one.
    WebArchive webArchive(const QString& url, const QString&, const QString&, bool wantTitle, bool,
                          const QSizeF&) override
    {
        QMutexLocker lock(&m_mutex);
        m_asked << url;
        WebArchive answer;
        answer.data = archive;
        if (wantTitle) answer.title = QStringLiteral("Fetched page");
        return answer;
    }
    // Works like webArchive, but the wish for a title is expressed by the pointer, which may be
    // null.
    QByteArray pdf(const QString& url, const QString&, const QString&, QString* title, bool,
                   int) override
    {
        QMutexLocker lock(&m_mutex);
        m_asked << url;
        if (title) *title = QStringLiteral("Fetched PDF");
        return pdfData;
    }
    QByteArray download(const QString&, const QString&, const QString&) override { return {}; }
    // Hands out a copy made under the lock, so the test can compare it while workers are still
    // adding addresses.
    QStringList asked() const
    {
        QMutexLocker lock(&m_mutex);
        return m_asked;
    }

private:
    // Mutable because asked() is const and still has to lock.
    mutable QMutex m_mutex;
    QStringList m_asked;
};

// A bridge in place of the program's while it lives.
class BridgeInPlace {
public:
    // The initialiser notes the program's bridge before the body replaces it; the other way round
    // it would note the new one. The bridge passed in has to outlive this object, so the tests
    // declare it first: locals are destroyed in reverse order.
    explicit BridgeInPlace(BridgeServices* bridge) : m_program(&BridgeServices::shared())
    {
        BridgeServices::setShared(bridge);
    }
    // Runs on every way out of a test, also when a failed ASSERT returns early, so the next test
    // finds the program's own bridge.
    ~BridgeInPlace() { BridgeServices::setShared(m_program); }

private:
    BridgeServices* m_program;
};

// Asks for menuWidget() and not menuBar(), because QMainWindow::menuBar() would create an empty
// bar where there is none. A window of another kind, or one without a menu bar, passes null on to
// itemsOf.
QList<ActionItem*> menuBarItems(QWidget* window)
{
    auto* main = qobject_cast<QMainWindow*>(window);
    return shelltest::itemsOf(main ? qobject_cast<QMenuBar*>(main->menuWidget()) : nullptr);
}

// The item of the window's menu bar with that selector and tag.
ActionItem* menuItem(QWidget* window, const char* selector, int tag = 0)
{
    // Both values have to match because items can share a selector: the view modes all send
    // "setBrowserView:" and differ in their tag. Null means no such item, which choose() takes as
    // a failure.
    for (ActionItem* item : menuBarItems(window))
        if (item->selector() == QLatin1String(selector) && item->tag() == tag) return item;
    return nullptr;
}

// For items known by their wording, such as those of the export plug-ins and the templates. The
// text has to match exactly, dots included.
ActionItem* menuItemTitled(QWidget* window, const QString& title)
{
    for (ActionItem* item : menuBarItems(window))
        if (item->text() == title) return item;
    return nullptr;
}

// Fixture over one running Program. The program, its default database and the records in it last
// for the whole process, while the alert presenter and the pointers are set anew for each test. A
// test that changes shared state, such as hooks, preferences or open windows, therefore puts it
// back before it ends.
class MainWindowTest : public ::testing::Test {
protected:
    // One program per process (ctest runs each test in its own).
    static Program& program()
    {
        // The static initialiser runs the block once, at the first call; later tests in the same
        // process get the same program.
        static Program* made = [] {
            QCoreApplication::setApplicationVersion(QStringLiteral("2.0"));
            ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
            // Keeps the question about Spotlight out of the start-up.
            preferences.userDefaults().setBool(true, ZaroDelegate::kDontAskForSpotlightKey);
            // Makes a double-clicked group open in the window it is in; the test of the double
            // click relies on it.
            preferences.setBrowseInPlace(true);
            Program::Options options;
            options.pluginsFolder = QStringLiteral(ZARO_BUNDLES_DIR);
            options.panesFolder = QStringLiteral(ZARO_PANES_DIR);
            // No downloader is started. The tests that fetch pages put a bridge of their own in
            // its place.
            options.startDownloader = false;
            // Never freed: the program's objects live until the process ends.
            return new Program(options);
        }();
        return *made;
    }

    // The order matters: the presenter has to be there before the launch, which may already ask
    // something, and the records need the database that the launch opens.
    void SetUp() override
    {
        platform::setSheetPresenter(&sheets);
        delegate = &program().delegate();
        // The program outlives the fixture, so a second test in the process finds it started and
        // mustn't launch it again.
        if (!delegate->didFinishStartup()) delegate->applicationDidFinishLaunching();
        kbase = delegate->defaultKBase();
        ASSERT_TRUE(kbase);
        browser = firstBrowser();
        ASSERT_TRUE(browser) << "the start-up mode opens the root group";
        makeRecords();
        // A fixed size gives the views, clicks and screenshots the same room in each test,
        // whatever the last one left.
        browser->resize(1000, 680);
        front(browser);
    }
    // The presenter is a member of this fixture and goes away with it, so the global pointer must
    // not be left on it.
    void TearDown() override { platform::setSheetPresenter(nullptr); }

    // Takes the first browser that isn't closed, as a closed window can still be listed in the
    // registry; null if there is none.
    static ContentsBrowser* firstBrowser()
    {
        for (QWidget* window : WindowRegistry::shared().windows())
            if (auto* b = qobject_cast<ContentsBrowser*>(window); b && !b->isWindowClosed())
                return b;
        return nullptr;
    }
    static void front(QWidget* window)
    {
        window->show();
        window->raise();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        (void)QTest::qWaitForWindowActive(window);
        // Tells the registry directly. The result of the wait above is ignored because a platform
        // may not activate a window at all, and the commands still need to know which one is the
        // main one.
        WindowRegistry::shared().windowDidBecomeMain(window);
    }

    // Makes one record the way the program does, with the brain locked during the creation and the
    // change flushed on unlocking. Arguments left out stay empty. The result may be null, so
    // callers check it.
    KRecord* create(unsigned type, const QString& name, KRecord* group, const QString& text = {},
                    const QByteArray& data = {}, const QString& file = {}, const QString& url = {})
    {
        KBase2::CreateOptions options;
        options.type = type;
        options.name = name;
        options.text = text;
        options.data = data;
        options.path = file;
        options.URL = url;
        options.group = group;
        kbase->lockBrain();
        KRecord* record = kbase->createContentOfType(options);
        kbase->unlockBrainAndFlush();
        return record;
    }
    QString scratch(const QString& name) const
    {
        return QDir(zarotest::scratchRoot()).filePath(name);
    }

    void makeRecords()
    {
        // The records are static and live in the shared database, so they are made once per
        // process; a second run would put doubles into it.
        if (projects) return;
        KRecord* root = kbase->rootGroup();
        projects = kbase->createGroupNamed("Projects", {}, {}, root);
        ASSERT_TRUE(projects);
        plan = create(PlainTextType, QStringLiteral("Plan"), projects,
                      QStringLiteral("Dig the pond in spring."));
        minutes = create(RTFType, QStringLiteral("Minutes"), projects,
                         QStringLiteral("Minutes of the meeting"),
                         "{\\rtf1\\ansi Minutes of the {\\b meeting}\\par}");
        page = create(HTMLType, QStringLiteral("Garden page"), projects, QStringLiteral("Pond"),
                      "<html><body><h1>Pond</h1><p>Frogs</p></body></html>");
        // A blank page, so that showing the bookmark needs no network.
        link = create(BookmarkType, QStringLiteral("Local page"), projects, {}, {}, {},
                      QStringLiteral("about:blank"));
        const QString pdfFile = scratch(QStringLiteral("survey.pdf"));
        {
            // The braces matter: the painter and then the writer are destroyed at their end, which
            // finishes the PDF. Read any sooner, the file would be incomplete.
            QPdfWriter writer(pdfFile);
            QPainter painter(&writer);
            painter.drawText(QRect(200, 200, 4000, 800), QStringLiteral("Survey of the pond"));
        }
        pdf = create(PDFType, QStringLiteral("Survey"), projects, {}, {}, pdfFile);
        const QString pictureFile =
            zarotest::writeFile(scratch(QStringLiteral("pond.png")),
                                zarotest::pngBytes(160, 120, QColor(40, 120, 200)));
        picture = create(PictureType, QStringLiteral("Pond"), projects, {}, {}, pictureFile);
        ASSERT_TRUE(plan && minutes && page && link && pdf && picture);
    }

    // The browser shows the group in the mode, its list showing the records.
    ListView* showInBrowser(KRecord* group, unsigned mode)
    {
        // The group is set first, then the mode, which goes through the action router with the
        // mode as the item's tag, just as the View menu sends it.
        browser->setRecord(group);
        ActionItem modeItem(QString(), QStringLiteral("setBrowserView:"), nullptr, int(mode));
        ActionRouter::shared().sendAction(QStringLiteral("setBrowserView:"), browser, &modeItem,
                                          browser);
        QApplication::processEvents();
        // Null where the mode's view isn't a list. The view is looked up after the events have run
        // because changing the mode may replace it.
        return qobject_cast<ListView*>(browser->recordView());
    }
    // The list's cell of the record's title.
    static QModelIndex titleCell(ListView* list, KRecord* record)
    {
        // Goes through the rows in the order shown and compares the records themselves, not their
        // titles, which could occur twice. An invalid index means that the record isn't in the
        // list.
        for (qsizetype row = 0; row < list->numberOfRows(); ++row) {
            auto* item = static_cast<ManagerItem*>(list->itemAtRow(row));
            if (item && item->record() == record)
                return list->itemModel().indexForItem(
                    item, list->columnOfIdentifier(QStringLiteral("title")));
        }
        return {};
    }
    // Validates the item as its menu would before it opens, then triggers it.
    static bool choose(ActionItem* item)
    {
        // A null item or one that would be greyed out gives false and isn't triggered. Tests can
        // therefore pass the result of menuItem() straight in and see both failures as one.
        if (!item || !ActionRouter::shared().validateItem(item)) return false;
        item->trigger();
        QApplication::processEvents();
        return true;
    }
    // A document window on the record, in front.
    ZaroWindow* openDocument(KRecord* record)
    {
        // Null when the delegate opens no window. The window is brought to the front because
        // commands are looked up from the front one.
        ZaroWindow* window = delegate->openRecord(record);
        if (window) {
            window->resize(800, 600);
            front(window);
        }
        return window;
    }

    AgreeingSheets sheets;
    ZaroDelegate* delegate = nullptr;
    KBase2* kbase = nullptr;
    ContentsBrowser* browser = nullptr;
    // Static because a new fixture object is made for each test, while the records stay in the
    // shared database. These pointers own nothing.
    inline static KRecord* projects = nullptr;
    inline static KRecord* plan = nullptr;
    inline static KRecord* minutes = nullptr;
    inline static KRecord* page = nullptr;
    inline static KRecord* link = nullptr;
    inline static KRecord* pdf = nullptr;
    inline static KRecord* picture = nullptr;
};

// --- The guard -------------------------------------------------------------------------------

TEST_F(MainWindowTest, EveryMenuToolbarAndContextualItemFindsItsHandler)
{
    // selector -> the places it was offered, and whether any found a target.
    struct Seen {
        // Set once a target turns up and not cleared again: a command may lack a handler in many
        // places as long as one window and selection offers it.
        bool found = false;
        QStringList places;
    };
    std::map<QString, Seen> seen;
    // Every picture an item names is drawn.
    zarotest::LogCapture log;
    // Items without a selector send nothing and are passed over. The others are looked up from the
    // given start, without being triggered, so the walk changes nothing in the database.
    auto probe = [&](ActionItem* item, QWidget* start, const QString& place) {
        if (item->selector().isEmpty()) return;
        Seen& entry = seen[item->selector()];
        // The item's own target is passed too, as an item can name its receiver instead of leaving
        // it to the responder chain.
        if (ActionRouter::shared().targetForAction(item->selector(), item->target(), start))
            entry.found = true;
        if (!entry.places.contains(place)) entry.places << place;
    };
    // Brings the window to the front before the lookup, so that the chain is the one a user would
    // have there. Toolbar actions that aren't ActionItems carry no selector and are left out.
    auto probeWindow = [&](QWidget* window, const QString& state) {
        front(window);
        for (ActionItem* item : menuBarItems(window))
            probe(item, window, state + " menu bar");
        for (QToolBar* toolbar : window->findChildren<QToolBar*>())
            for (QAction* action : toolbar->actions())
                if (auto* item = qobject_cast<ActionItem*>(action))
                    probe(item, window, state + " toolbar");
    };
    // The lookup starts at the record view, since that is where the contextual menu opens; items
    // in its submenus are collected as well.
    auto probeContextualMenu = [&](const QString& state) {
        QMenu* menu = browser->findChild<QMenu*>(QStringLiteral("contextualMenu"));
        ASSERT_TRUE(menu);
        QList<ActionItem*> items;
        QList<QMenu*> menus;
        shelltest::collectItems(menu, &items, &menus);
        for (ActionItem* item : items)
            probe(item, browser->recordView(), state + " contextual menu");
    };

    // The browser with nothing, a record, a group selected, in every mode.
    for (unsigned mode : {0u, 1u, 3u, 5u, 6u}) {
        const QString state = QStringLiteral("browser mode %1").arg(mode);
        ListView* list = showInBrowser(projects, mode);
        probeWindow(browser, state);
        // In a mode without a list there is nothing to select in this way, so such a mode is
        // probed with no selection and left at that.
        if (list) {
            list->selectRecords({plan});
            QApplication::processEvents();
            probeWindow(browser, state + " with a record");
            probeContextualMenu(state + " with a record");
            // The Projects group can be selected only where it is a child, so the browser moves up
            // to the root. The list is fetched again below because the view may be another one by
            // then.
            browser->setRecord(kbase->rootGroup());
            if (auto* rootList = qobject_cast<ListView*>(browser->recordView())) {
                rootList->selectRecords({projects});
                QApplication::processEvents();
                probeWindow(browser, state + " with a group");
                probeContextualMenu(state + " with a group");
            }
        }
    }
    // The split browser with a text shown and focused.
    if (ListView* list = showInBrowser(projects, 3)) {
        list->selectRecords({minutes});
        QApplication::processEvents();
        // With the content view focused, the commands meant for text have a view that can take
        // them.
        if (ZaroTab* tab = browser->currentZaroTab(); tab && tab->contentView())
            tab->contentView()->setFocus();
        probeWindow(browser, QStringLiteral("split browser editing"));
    }
    // The column mode in a browser of its own, closed afterwards: leaving
    // that mode after a rebuild of the tree still crashes the column browser
    // (a fault of its own), which the other tests of the process would meet.
    browser->setRecord(kbase->rootGroup());
    // The window must be a second one. Should the delegate hand back the shared browser, the else
    // branch reports it, so the column mode can't slip out of the walk unnoticed.
    if (auto* columns = qobject_cast<ContentsBrowser*>(delegate->openRecord(projects));
        columns && columns != browser) {
        ActionItem modeItem(QString(), QStringLiteral("setBrowserView:"), nullptr, 2);
        ActionRouter::shared().sendAction(QStringLiteral("setBrowserView:"), columns, &modeItem,
                                          columns);
        QApplication::processEvents();
        probeWindow(columns, QStringLiteral("browser mode 2"));
        columns->close();
        QApplication::processEvents();
    } else {
        ADD_FAILURE() << "no browser of its own for the column mode";
    }
    // A document window of every kind.
    for (KRecord* record : {plan, minutes, page, link, pdf, picture}) {
        ZaroWindow* window = openDocument(record);
        ASSERT_TRUE(window) << record->title().toStdString();
        if (ZaroTab* tab = window->currentZaroTab(); tab && tab->contentView())
            tab->contentView()->setFocus();
        probeWindow(window, QStringLiteral("document ") + record->title());
        // Closed before the next one opens, so a handler is not found through a window left over
        // from another kind of document.
        window->close();
    }
    // The search window.
    delegate->orderFrontSearchPanel(nullptr);
    SearchWindow* search = delegate->frontMostSearchWindow();
    ASSERT_TRUE(search);
    probeWindow(search, QStringLiteral("search window"));
    search->close();

    QStringList missing;
    QStringList report;
    for (const auto& [selector, entry] : seen) {
        // What remains had no target in any place. The report names the first place it was
        // offered, which is enough to find the item.
        if (entry.found) continue;
        missing << selector;
        report << selector + QStringLiteral(" (") + entry.places.first() + QLatin1Char(')');
    }
    EXPECT_TRUE(missing.isEmpty()) << "items with no handler anywhere:\n  "
                                   << report.join(u"\n  ").toStdString();
    // Guards the walk itself: had it found no menu bars, the map would be empty and the check
    // above would pass with nothing examined.
    EXPECT_GT(seen.size(), 120u);
    // The capture began before the first window was probed, so it covers the pictures asked for
    // during the whole walk.
    EXPECT_TRUE(log.lines().filter(QStringLiteral("iconNamed:")).isEmpty())
        << log.lines().filter(QStringLiteral("iconNamed:")).join(u'\n').toStdString();
}

// The menus drawn as they open, with a record selected.
TEST_F(MainWindowTest, EveryMenuOpensWithItsItems)
{
    ListView* list = showInBrowser(projects, 3);
    ASSERT_TRUE(list);
    // With nothing selected, the commands that act on records would be greyed out and a menu could
    // look empty for that reason alone.
    ASSERT_TRUE(list->selectRecords({plan}));
    QApplication::processEvents();
    auto* bar = qobject_cast<QMenuBar*>(browser->menuWidget());
    ASSERT_TRUE(bar);
    for (QAction* action : bar->actions()) {
        QMenu* menu = action->menu();
        ASSERT_TRUE(menu);
        SCOPED_TRACE(action->text().toStdString());
        // popup() returns at once, where exec() would block the test until somebody closed the
        // menu.
        menu->popup(browser->mapToGlobal(QPoint(10, 10)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        int enabled = 0;
        // Adds one for each item that can be chosen. Separators are left out because they may
        // count as enabled without offering anything.
        for (QAction* item : menu->actions())
            enabled += !item->isSeparator() && item->isEnabled();
        EXPECT_GT(enabled, 0) << "a menu with nothing to choose";
        QString name = action->text();
        // The ampersand marks the access key in the title and doesn't belong in a file name.
        name.remove(QLatin1Char('&'));
        zarotest::keepScreenshot(QStringLiteral("mainwindow-menu-") + name, menu->grab().toImage());
        menu->hide();
    }
    zarotest::keepScreenshot(QStringLiteral("mainwindow-browser"), browser->grab().toImage());
}

// --- Representative commands -----------------------------------------------------------------

TEST_F(MainWindowTest, DeleteMovesTheSelectedRecordToTheTrash)
{
    // A record of its own, because it is gone for good at the end and the shared ones are needed
    // by other tests.
    KRecord* note =
        create(PlainTextType, QStringLiteral("Old list"), projects, QStringLiteral("eggs"));
    ListView* list = showInBrowser(projects, 0);
    ASSERT_TRUE(list);
    list->setFocus();
    ASSERT_TRUE(list->selectRecords({note}));
    QApplication::processEvents();
    // The key goes to the list itself, so this covers the keyboard way; the menu's command for the
    // same thing follows further down.
    QTest::keyClick(list, Qt::Key_Delete);
    QApplication::processEvents();
    EXPECT_TRUE(note->isInTrash());
    EXPECT_TRUE(plan->parentContainers().contains(projects)) << "only the selected record goes";
    // Undo brings it back, titled by what it undoes.
    ActionItem* undo = menuItem(browser, "undo:");
    ASSERT_TRUE(undo);
    ASSERT_TRUE(choose(undo));
    // Read after choose(), since validating the item gives it the name of the action it would take
    // back.
    EXPECT_NE(undo->text(), "Undo");
    EXPECT_FALSE(note->isInTrash());
    EXPECT_TRUE(note->parentContainers().contains(projects));

    // Emptying the trash asks first (the answer here: yes) and then it is empty.
    ASSERT_TRUE(list->selectRecords({note}));
    QApplication::processEvents();
    // The undo above has brought the note back, so it can be thrown away a second time, now from
    // the menu.
    ASSERT_TRUE(choose(menuItem(browser, "moveToTrash:")));
    ASSERT_TRUE(kbase->isTrashNotEmpty());
    // The question is answered by AgreeingSheets within the call, so the trash can be checked
    // right afterwards.
    ASSERT_TRUE(choose(menuItem(browser, "emptyTrash:")));
    EXPECT_FALSE(kbase->isTrashNotEmpty());
}

TEST_F(MainWindowTest, CloseWindowClosesTheDocumentWindow)
{
    // Closing may delete the window. A QPointer turns null then, where a plain pointer would be
    // left dangling for the checks below.
    QPointer<ZaroWindow> window = openDocument(plan);
    ASSERT_TRUE(window);
    ActionItem* close = menuItem(window, "performCloseWindow:");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_W));
    ASSERT_TRUE(choose(close));
    // Deletions put off with deleteLater() aren't carried out by processEvents() when it is called
    // outside an event loop, so they are delivered here by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Being deleted, closed or hidden all count as gone for the user; the next check adds that the
    // delegate no longer lists the window.
    EXPECT_TRUE(!window || window->isWindowClosed() || !window->isVisible());
    EXPECT_FALSE(delegate->controllers().contains(window.data()));
}

TEST_F(MainWindowTest, ExportAsTextWritesTheSelectedRecords)
{
    const QString out = scratch(QStringLiteral("Plan.txt"));
    // Removes what an earlier run may have left, so the file found later was written by this
    // export.
    QFile::remove(out);
    // Takes the place of the file chooser and answers with the one path. The path is captured by
    // value, as the hook sits in the delegate and not in this function.
    delegate->hooks().choosePaths = [out](const QString&, bool, bool) { return QStringList{out}; };
    ListView* list = showInBrowser(projects, 0);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->selectRecords({plan}));
    QApplication::processEvents();
    ActionItem* asText = menuItemTitled(browser, QStringLiteral("as Text..."));
    ASSERT_TRUE(asText) << "the text export plug-in's item";
    ASSERT_TRUE(choose(asText));
    // The delegate outlives the test, so the hook is taken out again.
    delegate->hooks().choosePaths = nullptr;
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << out.toStdString();
    // Looks for the sentence anywhere in the file, which also holds after the test of saving has
    // put "Then " in front of it.
    EXPECT_TRUE(file.readAll().contains("Dig the pond in spring."));
}

TEST_F(MainWindowTest, PreferencesOpenWithTheirEightPanes)
{
    ActionItem* preferences = menuItem(browser, "orderFrontPreferencesPanel:");
    ASSERT_TRUE(preferences);
    EXPECT_EQ(preferences->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    ASSERT_TRUE(choose(preferences));
    prefwindow::PreferencesWindow* window = nullptr;
    // The command returns no window, so it is looked for by its class among the top-level ones.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* w = qobject_cast<prefwindow::PreferencesWindow*>(top)) window = w;
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->paneIdentifiers().size(), 8)
        << window->paneIdentifiers().join(u'|').toStdString();
    zarotest::keepScreenshot(QStringLiteral("mainwindow-preferences"), window->grab().toImage());
    window->close();
}

TEST_F(MainWindowTest, AViewModeFromTheViewMenuShowsThatMode)
{
    // Starts in another mode, so that reaching mode 1 is a real change.
    showInBrowser(projects, 0);
    ActionItem* icons = menuItem(browser, "setBrowserView:", 1);
    ASSERT_TRUE(icons);
    ASSERT_TRUE(choose(icons));
    EXPECT_EQ(browser->browserView(), 1u);
    // The tag in the menu item is the mode number that browserView() gives back: 1 above, 3 here.
    ASSERT_TRUE(choose(menuItem(browser, "setBrowserView:", 3)));
    EXPECT_EQ(browser->browserView(), 3u);
    zarotest::keepScreenshot(QStringLiteral("mainwindow-browser-split"), browser->grab().toImage());
}

TEST_F(MainWindowTest, BackShowsTheRecordShownBeforeInTheTab)
{
    ListView* list = showInBrowser(projects, 3);
    ASSERT_TRUE(list);
    for (KRecord* record : {plan, minutes}) {
        ASSERT_TRUE(list->selectRecords({record}));
        // Both records need time to be shown. If the second selection came too soon, the first
        // would not enter the tab's history and there would be nothing to go back to.
        QTest::qWait(400); // the content pane follows the selection after a moment
    }
    ZaroTab* tab = browser->currentZaroTab();
    ASSERT_TRUE(tab);
    // The test means something only if the second record is really on show before going back.
    ASSERT_EQ(tab->record(), minutes);
    ActionItem* back = menuItem(browser, "goBackAction:");
    ASSERT_TRUE(back);
    ASSERT_TRUE(choose(back)) << "back is offered after two records";
    EXPECT_EQ(browser->currentZaroTab()->record(), plan);
}

TEST_F(MainWindowTest, ADoubleClickedGroupIsBrowsedInto)
{
    ListView* list = showInBrowser(kbase->rootGroup(), 0);
    ASSERT_TRUE(list);
    // The cell is found through the record, so the click hits the right row however the list is
    // sorted.
    const QModelIndex index = titleCell(list, projects);
    ASSERT_TRUE(index.isValid());
    // Press and release, then the second press with the double click, on
    // the title's text.
    const QRect cell = list->visualRect(index);
    // A little in from the left edge and halfway down, so that the click falls on the title and
    // not on the border of the cell.
    const QPoint at(cell.left() + 30, cell.center().y());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
    EXPECT_EQ(browser->record(), projects);
    // Counts all windows the delegate knows, which is one reason why the other tests close theirs.
    EXPECT_EQ(delegate->controllers().size(), 1) << "in the same window";
}

TEST_F(MainWindowTest, ANewGroupIsSelectedForItsName)
{
    ListView* list = showInBrowser(projects, 0);
    ASSERT_TRUE(list);
    list->setFocus();
    // Compared with the count before, not with a fixed number, since other tests add records to
    // the same group.
    const qsizetype before = projects->tableChildren().size();
    ASSERT_TRUE(choose(menuItem(browser, "newGroup:")));
    QApplication::processEvents();
    ASSERT_EQ(projects->tableChildren().size(), before + 1);
    // The new group is reached through the selection, so this also checks that it has been
    // selected.
    KRecord* made = list->selectedRecord();
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isNode());
    EXPECT_TRUE(list->isEditing()) << "its title is being edited";
}

TEST_F(MainWindowTest, ATemplateFromTheMenuMakesARecord)
{
    ListView* list = showInBrowser(projects, 0);
    ASSERT_TRUE(list);
    ActionItem* meeting = menuItemTitled(browser, QStringLiteral("Meeting Notes"));
    ASSERT_TRUE(meeting) << "the installed templates are in the menu";
    ASSERT_TRUE(choose(meeting));
    // The record takes the template's name with a number added, so "Meeting Notes" becomes
    // "Meeting Notes-1".
    EXPECT_EQ(projects->childrenWhoseTitleIsEqualToString(QStringLiteral("Meeting Notes-1")).size(),
              1);
}

TEST_F(MainWindowTest, AScriptRunsFromTheScriptsMenu)
{
    const QString folder =
        QDir(ZaroDelegate::defaultDatabasePath()).filePath(QStringLiteral("Scripts.noindex"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // Written before the menu is opened, as the menu reads the folder then. Its item is titled
    // without the ending, "Make Group".
    zarotest::writeFile(QDir(folder).filePath(QStringLiteral("Make Group.js")),
                        "app.createGroupCmdNameInGroup('From the menu', null);");
    QMenu* scripts = nullptr;
    for (QAction* action : qobject_cast<QMenuBar*>(browser->menuWidget())->actions())
        if (action->text() == QLatin1String("&Scripts")) scripts = action->menu();
    ASSERT_TRUE(scripts);
    // Sent by hand in place of opening the menu; this is the moment at which the menu fills itself
    // with the scripts.
    emit scripts->aboutToShow();
    QAction* run = nullptr;
    for (QAction* action : scripts->actions())
        if (action->text() == QLatin1String("Make Group")) run = action;
    ASSERT_TRUE(run);
    run->trigger();
    // The script names no group, and the new one is expected in the incoming group.
    EXPECT_EQ(kbase->incomingGroup()
                  ->childrenWhoseTitleIsEqualToString(QStringLiteral("From the menu"))
                  .size(),
              1);
}

TEST_F(MainWindowTest, TheTextKeysStyleTheSelectionOfARichNote)
{
    ZaroWindow* window = openDocument(minutes);
    ASSERT_TRUE(window);
    auto* text = qobject_cast<QTextEdit*>(
        window->currentZaroTab() ? window->currentZaroTab()->contentView() : nullptr);
    ASSERT_TRUE(text);
    text->setFocus();
    // Waits for the focus because the shortcuts act on the view that has it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::focusWidget() == text; }));
    QTextCursor cursor = text->textCursor();
    // The whole text is selected, so each key restyles existing characters and the cursor's format
    // then shows the result.
    cursor.select(QTextCursor::Document);
    text->setTextCursor(cursor);
    struct Case {
        Qt::Key key;
        // Tests one property of the format. The styles add up over the cases, as nothing takes
        // them off, so each case looks at its own alone.
        std::function<bool(const QTextCharFormat&)> styled;
    };
    const Case cases[] = {
        {Qt::Key_B, [](const QTextCharFormat& f) { return f.fontWeight() > QFont::Normal; }},
        {Qt::Key_I, [](const QTextCharFormat& f) { return f.fontItalic(); }},
        {Qt::Key_U, [](const QTextCharFormat& f) { return f.fontUnderline(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.key));
        ActionItem* item = nullptr;
        // First finds the shortcut in the menu bar, to show that the menu offers it; the key
        // itself is then sent to the text.
        for (ActionItem* candidate : menuBarItems(window))
            if (candidate->shortcut() == QKeySequence(Qt::CTRL | c.key)) item = candidate;
        ASSERT_TRUE(item);
        QTest::keyClick(text, c.key, Qt::ControlModifier);
        // Asks for the cursor again, because textCursor() returns a copy that doesn't follow later
        // changes.
        EXPECT_TRUE(c.styled(text->textCursor().charFormat()));
    }
    window->close();
}

// The page menu of a page shown in the split browser: each capture makes its
// record in the group the browser shows (the capture group), a live page's
// web archive through the downloader, a stored page's from its own archive.
TEST_F(MainWindowTest, APagesMenuCapturesIntoTheShownGroup)
{
    const QString liveURL = QStringLiteral("http://127.0.0.1:9/heron.html");
    KRecord* live = create(BookmarkType, QStringLiteral("Heron"), projects, {}, {}, {}, liveURL);
    // A web archive made in memory with a single page as its main resource. It serves twice: as
    // the contents of the stored record and as the bridge's answer for the live one.
    const platform::WebArchive stored(platform::WebResource(
        QByteArrayLiteral(
            "<html><head><title>Egret</title></head><body><p>Egrets</p></body></html>"),
        QStringLiteral("http://127.0.0.1:9/egret.html"), QStringLiteral("text/html"),
        QStringLiteral("UTF-8")));
    KRecord* archived = create(WebArchiveType, QStringLiteral("Egret"), projects, {}, stored.data(),
                               {}, QStringLiteral("http://127.0.0.1:9/egret.html"));
    ASSERT_TRUE(live && archived);

    // Declared before the object that installs it, so it is still there when that one puts the
    // program's bridge back.
    OnePageBridge bridge;
    bridge.archive = stored.data();
    const BridgeInPlace installed(&bridge);
    ListView* list = showInBrowser(projects, 3);
    ASSERT_TRUE(list);

    // Shows the record in the browser's content pane: its web view.
    auto show = [&](KRecord* record) -> ZaroWebView* {
        if (!list->selectRecords({record})) return nullptr;
        ZaroWebView* web = nullptr;
        (void)QTest::qWaitFor([&] {
            ZaroTab* tab = browser->currentZaroTab();
            // Stays null until the tab has moved on to the wanted record; otherwise the view of
            // the record shown before could be returned.
            web = tab && tab->record() == record ? browser->webView() : nullptr;
            return web != nullptr;
        });
        return web;
    };
    // Chooses the item of the menu of the record's view (made anew: a new
    // record reloads the windows), and waits for what it made.
    auto capture = [&](KRecord* record, const QString& title, auto made) {
        ZaroWebView* web = show(record);
        if (!web) return false;
        // Owned here until the wait below is over, so the chosen action isn't deleted while its
        // capture is under way.
        std::unique_ptr<QMenu> menu(WebDelegate::sharedDelegate()->menuForView(web, nullptr));
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == title) chosen = action;
        if (!chosen) return false;
        chosen->trigger();
        // The capture is finished by workers and events, so the condition is tried again for up to
        // five seconds; false means that nothing was made.
        return QTest::qWaitFor(made, 5000);
    };
    // Finds a captured record by type and address. The two originals are left out because they fit
    // the search themselves: the archived record is a web archive with the stored address, so
    // without this the wait would end before anything was captured.
    auto inProjects = [&](unsigned type, const QString& url) {
        for (kernel::Node* node : projects->tableChildren()) {
            auto* child = static_cast<KRecord*>(node);
            if (child != live && child != archived && child->contentType() == type &&
                child->stringURL() == url)
                return child;
        }
        return static_cast<KRecord*>(nullptr);
    };
    // Taken before the captures and compared at the end: a beep would mean a refused command, and
    // a larger incoming group a record filed in the wrong place.
    const int beeps = WebDelegate::sharedDelegate()->beepCount();
    const qsizetype incoming = kbase->incomingGroup()->tableChildren().size();

    EXPECT_TRUE(capture(live, QStringLiteral("Capture Web Archive"), [&] {
        return inProjects(WebArchiveType, liveURL) != nullptr;
    })) << "a live page's archive is fetched again and filed in the shown group";
    // One request, for the live page. The list is compared whole, so a page fetched twice would
    // show too.
    EXPECT_EQ(bridge.asked(), QStringList{liveURL});
    EXPECT_TRUE(capture(live, QStringLiteral("Capture Page Address"),
                        [&] { return inProjects(BookmarkType, liveURL) != nullptr; }));

    ZaroWebView* web = show(archived);
    ASSERT_TRUE(web);
    ASSERT_TRUE(web->isStoredPage());
    // Waits until the stored page has loaded, since its title is used for the record the capture
    // makes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return web->title() == QLatin1String("Egret"); }, 5000));
    // Taken from the view and not from the record, because the captures note the address the page
    // is shown under.
    const QString storedURL = web->shownURL().toString();
    EXPECT_TRUE(capture(archived, QStringLiteral("Capture Web Archive"),
                        [&] { return inProjects(WebArchiveType, storedURL) != nullptr; }));
    // Still the single request of the live page: neither its address nor the stored page's archive
    // went through the downloader.
    EXPECT_EQ(bridge.asked().size(), 1) << "a stored page is its own archive";
    if (KRecord* copy = inProjects(WebArchiveType, storedURL)) {
        EXPECT_EQ(copy->title(), QStringLiteral("Egret"));
    }
    // The page's other captures, each a record of its kind in the group.
    struct Case {
        const char* item;
        unsigned type;
    };
    // The type tells the new records apart, as all of them carry the same address.
    for (const Case& c : {Case{"Capture", HTMLType}, Case{"Capture PDF", PDFType},
                          Case{"Capture Page Address", BookmarkType}}) {
        SCOPED_TRACE(c.item);
        EXPECT_TRUE(capture(archived, QString::fromUtf8(c.item),
                            [&] { return inProjects(c.type, storedURL) != nullptr; }));
    }

    // The toolbar's captures of the page and of its archive leave the list's
    // selection as it is, even where new notes are selected by the setting.
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    // The preferences belong to the whole process, so the value is kept here and set again after
    // the loop.
    const bool selects = preferences.shouldSelectNewNotes();
    preferences.setShouldSelectNewNotes(true);
    for (const int tag : {1, 2}) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(show(archived));
        const qsizetype before = projects->tableChildren().size();
        // The origin marks the item as one from the toolbar, which is what is being tested here;
        // the tag picks which of the two captures is made.
        platform::ActionItem item(QStringLiteral("Capture"), QStringLiteral("capture:"), nullptr, tag,
                                  platform::ActionOrigin::Toolbar);
        browser->capture(&item);
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return projects->tableChildren().size() > before; }, 5000));
        // The record may be there before the selection reacts to it, so a wrong change of the
        // selection gets some time to appear.
        QTest::qWait(200);
        EXPECT_EQ(list->selectedRecordsIncludingNodes(false, false), QList<KRecord*>{archived});
    }
    preferences.setShouldSelectNewNotes(selects);

    EXPECT_EQ(WebDelegate::sharedDelegate()->beepCount(), beeps);
    EXPECT_EQ(kbase->incomingGroup()->tableChildren().size(), incoming)
        << "nothing went to the incoming group";
}

// What the database fetches for the scripts ("create web document from",
// "create PDF document from") comes through the program's downloader.
TEST_F(MainWindowTest, ADatabaseFetchesPagesThroughTheDownloader)
{
    OnePageBridge bridge;
    bridge.archive = platform::WebArchive(platform::WebResource(
                                              QByteArrayLiteral("<p>Herons</p>"),
                                              QStringLiteral("http://127.0.0.1:9/heron.html"),
                                              QStringLiteral("text/html"), QStringLiteral("UTF-8")))
                         .data();
    // Borrows the PDF made with the shared records, because the database needs a real document to
    // make a record from.
    QFile survey(scratch(QStringLiteral("survey.pdf")));
    ASSERT_TRUE(survey.open(QIODevice::ReadOnly));
    bridge.pdfData = survey.readAll();
    const BridgeInPlace installed(&bridge);

    KRecord* page = kbase->createWebDocumentFromURL(QStringLiteral("http://127.0.0.1:9/heron.html"),
                                                    QString(), projects);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->contentType(), WebArchiveType);
    EXPECT_EQ(page->stringURL(), QStringLiteral("http://127.0.0.1:9/heron.html"));
    KRecord* printed = kbase->createPDFDocumentFromURL(
        QStringLiteral("http://127.0.0.1:9/survey.html"), QString(), false, 600, projects);
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->contentType(), PDFType);
    // No name was passed in, so the title is the one the bridge gave with the document.
    EXPECT_EQ(printed->title(), QStringLiteral("Fetched PDF"));
    // Each page was asked for once, and in the order of the two calls.
    EXPECT_EQ(bridge.asked(), (QStringList{QStringLiteral("http://127.0.0.1:9/heron.html"),
                                           QStringLiteral("http://127.0.0.1:9/survey.html")}));
}

// A folder imported without a storage list is titled by the name rule the
// files follow and keeps its label.
TEST_F(MainWindowTest, AnImportedFolderFollowsTheNameRuleAndKeepsItsLabel)
{
    // The name holds both things the rule deals with: a colon, and something that looks like a
    // file extension.
    const QString folder = scratch(QStringLiteral("Spring: pond.d"));
    ASSERT_TRUE(QDir().mkpath(folder));
    zarotest::writeFile(QDir(folder).filePath(QStringLiteral("frogs.txt")), "Frogs in May");
    ASSERT_TRUE(varno::setFinderLabel(3, folder));
    ZaroPreferences& preferences = ZaroPreferences::standardPreferences();
    const int mode = preferences.filenameMode();
    // The mode is changed for the import alone and set back right after it, before the checks that
    // could end the test early.
    preferences.setFilenameMode(1);
    KRecord* into = kbase->createGroupNamed("Imports", {}, {}, kbase->rootGroup());
    ASSERT_TRUE(into);
    ASSERT_TRUE(delegate->hooks().importFilesIntoGroup(*kbase, {folder}, into, false, -1));
    preferences.setFilenameMode(mode);

    ASSERT_EQ(into->tableChildren().size(), 1);
    auto* group = static_cast<KRecord*>(into->tableChildren().first());
    // The colon turns into a slash and ".d" stays, giving "Spring/ pond.d". The file inside loses
    // its ending in the same import: frogs.txt becomes "frogs".
    EXPECT_EQ(group->title(), QStringLiteral("Spring/ pond.d")) << "a folder keeps its extension";
    EXPECT_EQ(group->label(), 3u);
    EXPECT_EQ(group->childrenWhoseTitleIsEqualToString(QStringLiteral("frogs")).size(), 1);
}

TEST_F(MainWindowTest, TheAboutBoxAndTheSearchWindowOpenFromTheirMenus)
{
    ASSERT_TRUE(choose(menuItem(browser, "orderFrontAboutPanel:")));
    QWidget* about = nullptr;
    // The box is found by its object name. It has to be visible too, since a closed panel may
    // still exist.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("AboutPanel") && top->isVisible()) about = top;
    ASSERT_TRUE(about);
    zarotest::keepScreenshot(QStringLiteral("mainwindow-about"), about->grab().toImage());
    about->close();

    ASSERT_TRUE(choose(menuItem(browser, "orderFrontSearchPanel:")));
    SearchWindow* search = delegate->frontMostSearchWindow();
    ASSERT_TRUE(search);
    EXPECT_TRUE(search->isVisible());
    search->close();
}

// --- Validation ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, SaveAndRevertWaitForAChangeToTheShownDocument)
{
    ListView* list = showInBrowser(projects, 3);
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->selectRecords({plan}));
    QTest::qWait(400); // the content pane follows the selection after a moment
    ZaroTab* tab = browser->currentZaroTab();
    // The checks below are about this document, so it has to be the one on show before anything is
    // typed.
    ASSERT_TRUE(tab && tab->record() == plan);
    ActionItem* save = menuItem(browser, "save:");
    ActionItem* revert = menuItem(browser, "revert:");
    ASSERT_TRUE(save && revert);
    // With nothing typed yet, both commands must be off; this gives the later checks something to
    // differ from.
    EXPECT_FALSE(ActionRouter::shared().validateItem(save)) << "nothing modified";
    EXPECT_FALSE(ActionRouter::shared().validateItem(revert)) << "nothing modified";
    auto* text = qobject_cast<QTextEdit*>(tab->contentView());
    ASSERT_TRUE(text);
    text->setFocus();
    // The cursor still stands at the start, so "Then " lands before the first word. textCursor()
    // gives a copy, but inserting through it changes the document itself.
    text->textCursor().insertText(QStringLiteral("Then "));
    QApplication::processEvents();
    ASSERT_TRUE(browser->isModified());
    EXPECT_TRUE(ActionRouter::shared().validateItem(save));
    EXPECT_TRUE(ActionRouter::shared().validateItem(revert));
    ASSERT_TRUE(choose(save));
    EXPECT_FALSE(browser->isModified());
    // Read from the record and not from the editor, so this shows that the text really arrived in
    // the database.
    EXPECT_TRUE(plan->plainText().startsWith(QStringLiteral("Then Dig the pond")));
    EXPECT_FALSE(ActionRouter::shared().validateItem(save));
}

// In three panes the groups list's highlighted group is the selection the
// record commands see: a plain group may be duplicated, replicated and
// ungrouped, never classified (that takes documents); a special group
// takes none of them, and no selection none either.
TEST_F(MainWindowTest, ThreePanesEnableTheRecordCommandsByTheHighlightedGroup)
{
    // In this mode the view returned is the list of groups.
    ListView* groups = showInBrowser(kbase->rootGroup(), 5);
    ASSERT_TRUE(groups);
    ASSERT_EQ(browser->browserView(), 5u);
    KRecord* inbox = kbase->incomingGroup();
    ASSERT_TRUE(inbox);
    struct Case {
        const char* name;
        QList<KRecord*> highlighted;
        bool duplicate, ungroup, classify;
    };
    // One column serves both duplicating and replicating, since the two are allowed under the same
    // conditions here. Classifying is off in all three rows because none of them selects a
    // document.
    const Case cases[] = {
        {"a group", {projects}, true, true, false},
        {"the inbox", {inbox}, false, false, false},
        {"nothing", {}, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        groups->setFocus();
        // Selecting nothing has a call of its own; without it the highlight of the case before
        // would stay.
        if (c.highlighted.isEmpty())
            groups->clearSelection();
        else
            groups->selectRecords(c.highlighted);
        QTest::qWait(400);
        // Groups have to be asked for explicitly, hence the first argument. If the list shows
        // another selection, the checks below would test the wrong thing.
        ASSERT_EQ(groups->selectedRecordsIncludingNodes(true, false), c.highlighted);
        EXPECT_EQ(ActionRouter::shared().validateItem(menuItem(browser, "duplicateContent:")),
                  c.duplicate);
        EXPECT_EQ(ActionRouter::shared().validateItem(menuItem(browser, "replicateContent:")),
                  c.duplicate);
        EXPECT_EQ(ActionRouter::shared().validateItem(menuItem(browser, "ungroup:")), c.ungroup);
        EXPECT_EQ(ActionRouter::shared().validateItem(menuItem(browser, "autoClassify:")),
                  c.classify);
        EXPECT_FALSE(ActionRouter::shared().validateItem(menuItem(browser, "save:")));
    }
}

// --- Cover flow ---------------------------------------------------------------------------------

TEST_F(MainWindowTest, ADoubleClickedCoverOpensItsRecordInADocumentWindow)
{
    ListView* list = showInBrowser(kbase->rootGroup(), 3);
    ASSERT_TRUE(list);
    // A group has to be selected for the pane to have documents to show as covers.
    ASSERT_TRUE(list->selectRecords({projects}));
    QTest::qWait(400);
    ZaroTab* tab = browser->currentZaroTab();
    ASSERT_TRUE(tab);
    // The command is a toggle, so choosing it while the covers are already on would turn them off.
    if (!tab->flowView()) ASSERT_TRUE(choose(menuItem(browser, "toggleFlowView:")));
    auto* flow = qobject_cast<CoverFlowView*>(browser->currentZaroTab()->flowView());
    ASSERT_TRUE(flow) << "the group's documents as covers";
    // Without animation the covers stand in their final places at once, and the outline used for
    // the click is where the cover is.
    flow->setAnimationDuration(0);
    flow->setSelectedIndex(0);
    QApplication::processEvents();
    KRecord* front = flow->selectedRecord();
    ASSERT_TRUE(front);
    // The count is taken just before the double click, so exactly one more window is expected,
    // whatever is open already.
    const qsizetype before = delegate->controllers().size();
    QTest::mouseDClick(flow, Qt::LeftButton, {},
                       flow->coverOutline(0).boundingRect().center().toPoint());
    QApplication::processEvents();
    ZaroWindow* opened = nullptr;
    // Looks for an open window other than the browser whose tab shows the record of the cover, as
    // the double click itself returns nothing.
    for (QWidget* window : WindowRegistry::shared().windows())
        if (auto* document = qobject_cast<ZaroWindow*>(window);
            document && document != browser && !document->isWindowClosed() &&
            document->currentZaroTab() && document->currentZaroTab()->record() == front)
            opened = document;
    ASSERT_TRUE(opened) << front->title().toStdString();
    EXPECT_EQ(delegate->controllers().size(), before + 1);
    opened->close();
    // Back to the icons, as the other tests expect.
    if (browser->currentZaroTab()->flowView()) choose(menuItem(browser, "toggleFlowView:"));
}

} // namespace
