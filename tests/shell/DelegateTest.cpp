// The delegate's launch, open queue and quit over a real default database.

#include "tests/database/OpenCloseSupport.h"
#include "tests/shell/ShellFixtures.h"
#include "tests/support/TestImages.h"

#include "Classes/text/StandardDirectories.h"
#include "Zaro/gui/ZaroProgressHandler.h"
#include "platform/gui/Keys.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QElapsedTimer>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtTest/QTest>

namespace {

using shelltest::ShellTest;
using shelltest::ShellWindow;

// Takes the delegate through a run of the program: files and addresses handed over before and
// after the launch, the start itself with its panel, templates and upgrade offer, the plug-in
// menus, and quitting. The fixture's hooks write to imports and log instead of doing the work, so
// a test sees what was passed on and in what order. What arrives before
// applicationDidFinishLaunching() is queued and delivered by that call; later files go at once
// unless a progress is running. Hooks belong to a delegate, so a test that replaces the delegate
// for another start loses the fixture's hooks and sets those it needs again.
struct Import {
    QStringList paths;
    bool indexOnly = false;
};

class DelegateTest : public ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        auto& hooks = delegate->hooks();
        hooks.openFiles = [this](const QStringList& paths, bool indexOnly) {
            imports.push_back({paths, indexOnly});
            log << QStringLiteral("import");
            return true;
        };
        hooks.handleURL = [this](const QString& url, bool startup) {
            // The flag is printed as a number, so expected lines end in 1 for an address delivered
            // by the launch and in 0 for one that comes later.
            log << QStringLiteral("url %1 %2").arg(url).arg(startup);
            return true;
        };
        // Reads the member on each call, so a test can change the keys between two imports without
        // setting the hook again.
        hooks.currentModifiers = [this] { return modifiers; };
    }
    void TearDown() override
    {
        KBase2::closeDatabases();
        ShellTest::TearDown();
    }
    std::vector<Import> imports;
    QStringList log;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

TEST_F(DelegateTest, FilesHandedOverWhileStartingAreImportedOnceAfterTheStartupMode)
{
    QStringList order;
    // Replaces the fixture's hook, so that the import and the launchFinished signal write to the
    // same list and their order can be compared.
    delegate->hooks().openFiles = [&](const QStringList& paths, bool indexOnly) {
        order << QStringLiteral("import");
        imports.push_back({paths, indexOnly});
        return true;
    };
    QObject::connect(delegate.get(), &ZaroDelegate::launchFinished, [&] { order << QStringLiteral("launched"); });
    delegate->openFiles({"/tmp/a.txt", "/tmp/b.pdf"});
    delegate->openFile("/tmp/c.rtf");
    // An empty path is refused and must not enter the queue either, as the list of three below
    // shows.
    EXPECT_FALSE(delegate->openFile(QString()));
    EXPECT_TRUE(imports.empty());
    EXPECT_EQ(delegate->queuedFiles(), QStringList({"/tmp/a.txt", "/tmp/b.pdf", "/tmp/c.rtf"}));

    // Set only now, after the files were handed over: what counts is the keys held when the queue
    // is delivered, not when the files arrived.
    modifiers = Qt::ControlModifier | Qt::AltModifier;
    delegate->applicationDidFinishLaunching();
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].paths, QStringList({"/tmp/a.txt", "/tmp/b.pdf", "/tmp/c.rtf"}));
    EXPECT_TRUE(imports[0].indexOnly);
    // The signal comes first, so whoever waits for launchFinished acts before the queued files are
    // imported.
    EXPECT_EQ(order, QStringList({"launched", "import"}));
    EXPECT_TRUE(delegate->didFinishStartup());
    EXPECT_TRUE(delegate->queuedFiles().isEmpty());

    // After the launch files go at once; only Ctrl and Alt together mean index only.
    modifiers = Qt::ControlModifier;
    delegate->openFiles({"/tmp/d.txt"});
    ASSERT_EQ(imports.size(), 2u);
    EXPECT_FALSE(imports[1].indexOnly);
}

TEST_F(DelegateTest, URLsBeforeTheLaunchFollowTheFilesWithStartupYesAndAfterItGoAtOnce)
{
    delegate->getURL("x-zaro-item://1234");
    delegate->openFiles({"/tmp/a.txt"});
    delegate->getURL("x-zaro://search?q=x");
    EXPECT_TRUE(log.isEmpty());
    delegate->applicationDidFinishLaunching();
    // The first address arrived before the file, yet the import leads: queued files go before
    // queued addresses, and the addresses keep their own order.
    EXPECT_EQ(log, QStringList({"import", "url x-zaro-item://1234 1", "url x-zaro://search?q=x 1"}));
    log.clear();
    delegate->getURL("x-zaro-item://5678");
    EXPECT_EQ(log, QStringList({"url x-zaro-item://5678 0"}));
}

TEST_F(DelegateTest, FilesHandedOverWhileAProgressRunsWaitForItsEnd)
{
    finishLaunchingOnly();
    delegate->applicationDidFinishLaunching();
    ZaroProgressHandler& progress = ZaroProgressHandler::sharedInstance();
    progress.beginProgress("Importing", 10, true, false, false);
    delegate->openFiles({"/tmp/late.txt"});
    // Keeps the event loop running, so that a delayed attempt to empty the queue gets its chance.
    // The file must still be waiting afterwards.
    QTest::qWait(700);
    EXPECT_TRUE(imports.empty());
    EXPECT_EQ(delegate->queuedFiles(), QStringList({"/tmp/late.txt"}));
    // The import is allowed to come later from the event loop and not from within this call, hence
    // the second wait.
    progress.endProgress();
    QTest::qWait(700);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].paths, QStringList({"/tmp/late.txt"}));
}

TEST_F(DelegateTest, MetadataFilesKeepTheFirstSearchTextAndAFailureBeepsOnce)
{
    QStringList opened;
    auto& hooks = delegate->hooks();
    QString eventText;
    // What the desktop-search files do: metadata files are theirs, queued
    // before the launch and opened at once after it.
    hooks.checkFilesToOpenForMetaData = [&](const QStringList& paths) -> std::optional<QStringList> {
        QStringList rest;
        for (const QString& p : paths) {
            if (!p.endsWith(".zr2"))
                rest << p;
            else if (!delegate->didFinishLaunching())
                delegate->queueMetaDataFile(p, eventText);
            else
                hooks.openMetaDataFile(p, eventText);
        }
        // No value means that nothing is left to import; otherwise the caller goes on with the
        // remaining paths, here the text file.
        if (rest.isEmpty()) return std::nullopt;
        return rest;
    };
    hooks.openMetaDataFile = [&](const QString& p, const QString& text) {
        opened << QStringLiteral("%1 \"%2\"").arg(QFileInfo(p).fileName(), text);
        // A path with "gone" in it plays the file that can't be opened, and false reports the
        // failure.
        return !p.contains("gone");
    };
    // The hook refers to this variable, so changing it between two calls acts like two open events
    // that bring different search texts.
    eventText = "first";
    EXPECT_TRUE(delegate->openFiles({"/tmp/one.zr2", "/tmp/note.txt"}));
    eventText = "second";
    EXPECT_TRUE(delegate->openFiles({"/tmp/gone.zr2"}));
    EXPECT_EQ(delegate->queuedMetaData(), QStringList({"/tmp/one.zr2", "/tmp/gone.zr2"}));
    EXPECT_EQ(delegate->queuedFiles(), QStringList({"/tmp/note.txt"}));
    EXPECT_TRUE(opened.isEmpty());

    const quint64 beeps = platform::beepCount();
    delegate->applicationDidFinishLaunching();
    // Both files are opened with the text of the first event, although the second was queued with
    // "second". The failure of one of them accounts for the single beep below.
    EXPECT_EQ(opened, QStringList({"one.zr2 \"first\"", "gone.zr2 \"first\""}));
    EXPECT_EQ(platform::beepCount(), beeps + 1);
    EXPECT_TRUE(delegate->queuedSearchString().isEmpty());
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].paths, QStringList({"/tmp/note.txt"}));
}

TEST_F(DelegateTest, TheLaunchPanelSaysWhatTheStartDoesAndGoesAway)
{
    auto panel = [] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == "LaunchPanel2") return w;
        // The cast gives both return statements the type QWidget*. A bare nullptr has a type of
        // its own, and the lambda's return type could not be deduced.
        return static_cast<QWidget*>(nullptr);
    };
    QString shownWhileLoading;
    // The panel is there only during the launch call, so the test looks at it from a hook that
    // runs in the middle of it.
    delegate->hooks().plugins.loadPlugins = [&] {
        QWidget* p = panel();
        // Inside a lambda a failed assertion leaves only the lambda. The text then stays empty and
        // the comparison after the launch fails as well.
        ASSERT_TRUE(p && p->isVisible());
        // Takes the last label as the one showing the current step, so a label added behind it in
        // the panel would break this.
        shownWhileLoading = p->findChildren<QLabel*>().last()->text();
        zarotest::keepScreenshot("launch-panel", p->grab().toImage());
    };
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(shownWhileLoading, QStringLiteral("Loading plugins..."));
    EXPECT_EQ(panel(), nullptr);
    EXPECT_TRUE(delegate->defaultKBase());
}

TEST_F(DelegateTest, TheFirstStartInstallsTheTemplatesAndTheSecondCopiesNothing)
{
    delegate->applicationDidFinishLaunching();
    const QString folder = ZaroDelegate::templatesPath();
    const QString note = QDir(folder).absoluteFilePath("Meeting Notes.txt");
    ASSERT_TRUE(QFile::exists(note)) << note.toStdString();
    EXPECT_EQ(defaults->stringForKey("LastTemplatesVersion"), QStringLiteral("2.0"));

    // The user's own change to a template survives the next start.
    QFile file(note);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // Other text than the installed template has, so a second copy over it would be noticed.
    file.write("mine");
    file.close();
    KBase2::closeDatabases();
    // Only the databases and the delegate are renewed. The defaults and the template folder stay,
    // which makes this a second start and not another first one.
    delegate = std::make_unique<ZaroDelegate>(*preferences);
    delegate->applicationDidFinishLaunching();
    QFile again(note);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), QByteArray("mine"));
}

TEST_F(DelegateTest, TheOlderDatabaseIsOfferedUntilCancelledOrConverted)
{
    // The folder alone is enough for an older database to be offered; its path is what the
    // conversion hook receives as oldPath.
    QDir().mkpath(pathInApplicationSupportDirectory("Zaro"));
    // The offer is a database alert: the program's interaction answers it.
    struct Answering {
        dbtest::ScriptedInteraction user;
        // Set and reset by constructor and destructor, so that the shared pointer is cleared even
        // when an assertion leaves the test early and user goes away.
        Answering() { KBaseInteraction::setShared(&user); }
        ~Answering() { KBaseInteraction::setShared(nullptr); }
    } answering;
    struct Case {
        const char* name;
        int answer; // the button's index: 0 "OK", 1 "Cancel"
        bool converts;
        // Cancelling settles the matter as much as a successful conversion does. Only a failed
        // conversion leaves DidUpgradeOldDatabase unset, so that the next start asks again.
        bool offeredAgain;
    } cases[] = {
        {"cancelled", 1, false, false},
        {"conversion failed", 0, false, true},
        {"converted", 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has to begin with the question still open; the mark set by the cancelled case
        // would otherwise suppress the offer in the next one.
        defaults->removeObjectForKey("DidUpgradeOldDatabase");
        KBase2::closeDatabases();
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        int conversions = 0;
        delegate->hooks().convertAndOpenDatabase = [&](KBase2& kbase, const QString& oldPath,
                                                       const QString& newPath) {
            ++conversions;
            EXPECT_TRUE(oldPath.endsWith("/Zaro"));
            EXPECT_EQ(newPath, ZaroDelegate::defaultDatabasePath());
            // In the failing case the && stops before anything is opened. In the converting case
            // the new database is really opened, and a result of 0 or more counts as success.
            return c.converts && kbase.openDatabaseAtPath(newPath, nullptr, false, true, false) >= 0;
        };
        answering.user.alerts.clear();
        answering.user.answers = {c.answer};
        sheets.asked.clear();
        delegate->applicationDidFinishLaunching();
        ASSERT_EQ(answering.user.alerts.size(), 1u);
        EXPECT_EQ(answering.user.alerts[0].title, QStringLiteral("Zaro"));
        EXPECT_EQ(answering.user.alerts[0].message,
                  QStringLiteral("The files of your database are stored in an old format. Do you "
                                 "want to upgrade to the current format?\n\nThe application will "
                                 "export the contents and import them into a new database."));
        EXPECT_EQ(answering.user.alerts[0].buttons, (QStringList{"OK", "Cancel"}));
        // The offer goes through the shared interaction set up above and not through the sheets
        // that other tests look at.
        EXPECT_TRUE(sheets.asked.empty());
        EXPECT_EQ(conversions, c.answer == 0 ? 1 : 0);
        EXPECT_EQ(defaults->boolForKey("DidUpgradeOldDatabase"), !c.offeredAgain);
        // Whatever the answer, a default database is open afterwards.
        ASSERT_NE(KBase2::currentKBase(), nullptr);
        // Once converted, the new database's first net file ends the offer.
        if (c.converts) break;
        // This start made a default database although nothing was converted. With it left in place
        // the next case would get no offer.
        QDir(ZaroDelegate::defaultDatabasePath()).removeRecursively();
    }
}

TEST_F(DelegateTest, StartupOpensTheRootGroupInABrowserAndNoWindowBeforeTheLaunch)
{
    // Before the launch nothing opens a window.
    KBase2* early = openDatabase("Early.zrBase2");
    ASSERT_NE(early, nullptr);
    // The database is open and the record is real, so the null result comes from the launch not
    // having happened yet.
    EXPECT_EQ(delegate->openRecord(early->rootGroup()), nullptr);
    EXPECT_TRUE(made.empty());

    delegate->applicationDidFinishLaunching();
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase && kbase->isValid());
    EXPECT_EQ(KBase2::currentKBase(), kbase);
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->windowKind(), KBaseWindow::Kind::Browser);
    EXPECT_EQ(windows()[0]->record(), kbase->rootGroup());
    EXPECT_EQ(delegate->controllers().size(), 1);
}

TEST_F(DelegateTest, AHiddenStartOrAnUnknownModeOpensNothing)
{
    struct Case {
        const char* name;
        int mode;
        bool hidden;
        int windows;
    } cases[] = {
        {"restore falls back to the root", 1, false, 1},
        {"root", 0, false, 1},
        {"hidden restore", 1, true, 0},
        {"hidden root", 0, true, 0},
        {"unknown mode", 7, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KBase2::closeDatabases();
        // The pointers are QPointers, so a window that is already gone reads as null, and deleting
        // null does nothing. The list is emptied afterwards so that the count below covers only
        // the coming start.
        for (const QPointer<ShellWindow>& w : made) delete w.data();
        made.clear();
        preferences->setStartupMode(c.mode);
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        // Copied and captured by value, because the hook stays in the delegate after the loop and
        // its cases are gone.
        const bool hidden = c.hidden;
        delegate->hooks().isApplicationHidden = [hidden] { return hidden; };
        delegate->applicationDidFinishLaunching();
        EXPECT_EQ(windows().size(), c.windows);
    }
}

TEST_F(DelegateTest, QuitWaitsForTheWindowThatAsksTheUserAndCancelKeepsRunning)
{
    delegate->applicationDidFinishLaunching();
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase);
    KRecord* a = kbase->createGroupNamed("A", {}, {}, kbase->rootGroup());
    KRecord* b = kbase->createGroupNamed("B", {}, {}, kbase->rootGroup());
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(delegate->openRecord(a));
    ASSERT_TRUE(delegate->openRecord(b));
    // Kept as a list of its own, so that the indices still mean root, A and B while the windows
    // close one by one.
    QList<ShellWindow*> open = windows();
    ASSERT_EQ(open.size(), 3); // root, A, B
    // The windows are asked from the last to the first: B closes, A holds up.
    open[1]->needsUser = true;

    QSignalSpy terminated(delegate.get(), &ZaroDelegate::terminated);
    QSignalSpy cancelled(delegate.get(), &ZaroDelegate::quitCancelled);
    delegate->applicationShouldTerminate(qApp);
    EXPECT_TRUE(open[2]->isWindowClosed());
    EXPECT_FALSE(open[1]->isWindowClosed());
    EXPECT_FALSE(open[0]->isWindowClosed());
    EXPECT_EQ(open[0]->closeRequests, 0);
    // This includes the root window, which hasn't been asked to close yet, so full screen is left
    // for all the windows before the round of questions stops at A.
    for (ShellWindow* w : open) EXPECT_EQ(w->fullScreenLeaves, 1);
    const QVariantMap saved = defaults->dictionaryForKey("Workspace");
    EXPECT_TRUE(saved.contains("states"));

    // The user cancels: the program goes on.
    open[1]->answer(false);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(delegate->isTerminating());
    // Longer than the tenth of a second a quit takes to end, so a termination still scheduled
    // after the cancel would show up.
    QTest::qWait(200);
    EXPECT_EQ(terminated.size(), 0);

    // Asked again, the user saves: the quit goes on without saving the
    // workspace a second time.
    defaults->removeObjectForKey("Workspace");
    open[1]->needsUser = true;
    delegate->applicationShouldTerminate(qApp);
    // The request just made may save the workspace; the answer that follows must not. Clearing the
    // key between the two makes a second save visible.
    defaults->removeObjectForKey("Workspace");
    open[1]->answer(true);
    EXPECT_TRUE(open[0]->isWindowClosed());
    EXPECT_FALSE(defaults->dictionaryForKey("Workspace").contains("states"));
    // wait() only sees a signal emitted while it waits, so the end has to come from the event loop
    // and not from within answer().
    EXPECT_TRUE(terminated.wait(1000));
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
}

TEST_F(DelegateTest, QuitWithoutWindowsEndsAfterATenthOfASecond)
{
    finishLaunchingOnly();
    delegate->applicationDidFinishLaunching();
    QSignalSpy terminated(delegate.get(), &ZaroDelegate::terminated);
    QElapsedTimer timer;
    timer.start();
    delegate->applicationShouldTerminate(qApp);
    EXPECT_EQ(terminated.size(), 0);
    ASSERT_TRUE(terminated.wait(2000));
    // A little under the nominal 100 milliseconds, because Qt's coarse timers may fire up to five
    // percent early.
    EXPECT_GE(timer.elapsed(), 90);
}

TEST_F(DelegateTest, PluginMenusOrderTheirItemsAndAThrowingClassIsSkipped)
{
    struct Plugin : ShellPluginClass {
        QString name, format, data;
        QStringList descriptions;
        bool throws = false;
        int created = 0;
        QString className() const override { return name; }
        QString formatDescription() const override
        {
            // Thrown while the menu asks for the item's text. The class stands between two working
            // ones, so the test shows that the one after it still gets its item.
            if (throws) throw std::runtime_error("broken plug-in");
            return format;
        }
        QString dataDescription() const override { return data; }
        QStringList dataDescriptions() const override { return descriptions; }
        bool didCreateMenuItem(QAction*) override
        {
            ++created;
            return true;
        }
    };
    Plugin rtf, broken, html, bookmarks;
    rtf.format = "RTF";
    broken.throws = true;
    html.format = "HTML";
    // Given out of order on purpose. The part before the slash names a submenu, and the menu is
    // expected sorted on both levels: Archive, Mail, then Web with Other Bookmarks before Saved
    // Bookmarks.
    bookmarks.descriptions = {"Web/Saved Bookmarks", "Mail", "Web/Other Bookmarks", "Archive"};
    auto& plugins = delegate->hooks().plugins;
    plugins.exportFilePlugins = [&] { return QList<ShellPluginClass*>{&rtf, &broken, &html}; };
    plugins.importMultipleDataPlugins = [&] { return QList<ShellPluginClass*>{&bookmarks}; };
    delegate->loadPlugins();

    QStringList exports;
    for (QAction* a : delegate->exportMenu()->actions())
        exports << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Unlike the import items, these keep the order of the plug-in list: RTF stays ahead of HTML,
    // and the throwing class leaves no gap.
    EXPECT_EQ(exports, QStringList({"Files and Folders", "-", "as RTF...", "as HTML...", "-",
                                    "as Template..."}));
    EXPECT_EQ(delegate->exportMenu()->actions()[0]->shortcut(),
              QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_E));
    EXPECT_EQ(rtf.created, 1);

    QStringList imports;
    for (QAction* a : delegate->importMenu()->actions()) {
        QString text = a->isSeparator() ? QStringLiteral("-") : a->text();
        // A submenu is written as its title with its items in brackets, so that one list of
        // strings shows both levels.
        if (a->menu()) {
            QStringList inside;
            for (QAction* b : a->menu()->actions()) inside << b->text();
            text += "[" + inside.join(",") + "]";
        }
        imports << text;
    }
    EXPECT_EQ(imports, QStringList({"Files and Folders", "-", "Archive", "Mail",
                                    "Web[Other Bookmarks,Saved Bookmarks]"}));
    // One call for each of the four descriptions; the Web submenu that holds two of them isn't
    // counted as an item.
    EXPECT_EQ(bookmarks.created, 4);
}

} // namespace
