// The launch of the program as a user meets it after an unclean end: the
// alert of a database left open, the database with all its records after
// Continue; the copy that finds the database open in another running copy
// brings that one forward and ends; and when no database can be opened, a
// window that says why and offers another database, a new one or a backup,
// which a later launch brings up again.

#include "tests/interaction/InteractionSupport.h"

#include "Classes/text/StandardDirectories.h"
#include "Zaro/app/program/ProgramInteraction.h"
#include "Zaro/app/shell/DatabaseFailureWindow.h"
#include "Zaro/app/shell/SingleInstance.h"
#include "Zaro/app/shell/ZaroDelegate.h"
#include "Zaro/exchange/maintenance/SelectBackup.h"
#include "tests/database/OpenCloseSupport.h"
#include "tests/shell/ShellFixtures.h"

#include <QtCore/QDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>

#include <deque>

namespace {

using namespace interactiontest;

class LaunchTest : public shelltest::ShellTest {
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        setUpDelegate();
        KBaseInteraction::setShared(&user);
    }
    void TearDown() override
    {
        KBaseInteraction::setShared(nullptr);
        delegate.reset();
        KBase2::closeDatabases();
        delete topLevelNamed(QStringLiteral("DatabaseFailureWindow"));
        ShellTest::TearDown();
    }
    // A new delegate whose imports, URLs and folder chooser the test sees.
    void setUpDelegate()
    {
        delegate.reset();
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        delegate->hooks().openFiles = [this](const QStringList& paths, bool) {
            imported << paths;
            return true;
        };
        delegate->hooks().handleURL = [this](const QString& url, bool) {
            handled << url;
            return true;
        };
        delegate->hooks().choosePaths = [this](const QString& title, bool, bool) {
            chooserTitles << title;
            return chosen.empty() ? QStringList() : QStringList{chosen.front()};
        };
    }
    // A database made and closed properly at package.
    static void makeDatabase(const QString& package)
    {
        std::unique_ptr<KBase2> kbase = KBase2::KBase();
        ASSERT_NE(kbase->openDatabaseAtPath(package, nullptr, false, false, false),
                  KBase2::OpenFailed);
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
    }
    // The default database, held by another computer.
    static void holdElsewhere()
    {
        makeDatabase(ZaroDelegate::defaultDatabasePath());
        zarotest::writeFile(ZaroDelegate::defaultDatabasePath() + QStringLiteral("/Zaro.lock"),
                            "host=elsewhere.invalid\npid=42\n");
    }
    static DatabaseFailureWindow* failureWindow()
    {
        return qobject_cast<DatabaseFailureWindow*>(
            topLevelNamed(QStringLiteral("DatabaseFailureWindow")));
    }

    dbtest::ScriptedInteraction user;
    QStringList imported;
    QStringList handled;
    QStringList chooserTitles;
    std::deque<QString> chosen;
};

TEST_F(LaunchTest, ADatabaseLeftOpenByAKilledCopyAsksAtTheLaunchAndOpensAfterContinue)
{
    Holder holder;
    ASSERT_TRUE(holder.start(ZaroDelegate::defaultDatabasePath())) << holder.output().toStdString();
    holder.kill();

    ProgramInteraction dialogs(ProgramInteraction::Mode::Ask);
    KBaseInteraction::setShared(&dialogs);
    DialogAnswerer answerer(QStringLiteral("CriticalAlert"), DialogAnswerer::click("Continue"));
    delegate->applicationDidFinishLaunching();

    ASSERT_TRUE(answerer.seen().found);
    EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("was not closed properly")));
    // Application-modal: no window is there yet to put it on.
    EXPECT_EQ(answerer.seen().modality, Qt::ApplicationModal);
    EXPECT_EQ(answerer.seen().parent.data(), nullptr);
    KBase2* kbase = delegate->defaultKBase();
    ASSERT_TRUE(kbase && kbase->isValid());
    EXPECT_EQ(keptTitles(*kbase), heldTitles());
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->record(), kbase->rootGroup());
    EXPECT_EQ(failureWindow(), nullptr);
    EXPECT_TRUE(delegate->databaseFailureReason().isEmpty());

    // Once the program runs, a question goes on its front window.
    windows()[0]->show();
    windows()[0]->activateWindow();
    ASSERT_TRUE(zarotest::spinUntil([&] { return QApplication::activeWindow() == windows()[0]; }));
    DialogAnswerer later(QStringLiteral("CriticalAlert"), DialogAnswerer::click("OK"));
    dialogs.runCriticalAlert(QStringLiteral("Verification"), QStringLiteral("No errors found."),
                             {});
    ASSERT_TRUE(later.seen().found);
    EXPECT_EQ(later.seen().modality, Qt::WindowModal);
    EXPECT_EQ(later.seen().parent.data(), windows()[0]);
}

TEST_F(LaunchTest, TheDefaultDatabaseOpenInALiveCopyHereEndsThisCopyAfterShowingThatOne)
{
    const QString door = SingleInstance().socketPath();
    ASSERT_FALSE(door.isEmpty());
    for (bool show : {true, false}) {
        SCOPED_TRACE(show);
        Holder holder;
        ASSERT_TRUE(holder.start(ZaroDelegate::defaultDatabasePath(), door))
            << holder.output().toStdString();
        setUpDelegate();
        user.alerts.clear();
        user.answers = {show ? 1 : 0};
        delegate->applicationDidFinishLaunching();
        ASSERT_EQ(user.alerts.size(), 1u);
        EXPECT_EQ(user.alerts[0].title, QStringLiteral("Database is already in use!"));
        EXPECT_TRUE(delegate->isTerminating());
        EXPECT_EQ(delegate->defaultKBase(), nullptr);
        EXPECT_EQ(failureWindow(), nullptr);
        EXPECT_TRUE(windows().isEmpty());
        // Gone before its quit ends the test program's event loops.
        delegate.reset();
        EXPECT_EQ(holder.waitFor("shown", show ? 20000 : 1500), show)
            << holder.output().toStdString();
        // The other copy runs on with its database.
        EXPECT_TRUE(holder.isRunning());
    }
}

TEST_F(LaunchTest, WithoutItsDatabaseTheProgramShowsWhyAndOpensAnotherOnesWithWhatWasHandedOver)
{
    holdElsewhere();
    user.answers = {0}; // Cancel: it is not taken over
    delegate->applicationDidFinishLaunching();

    DatabaseFailureWindow* window = failureWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->reason().contains(QStringLiteral("another computer")));
    EXPECT_FALSE(delegate->databaseFailureReason().isEmpty());
    EXPECT_FALSE(window->restoreButton()->isEnabled()); // no backup yet
    EXPECT_TRUE(windows().isEmpty());

    // What is handed over meanwhile waits for a database.
    const QString file = writeFixture(QStringLiteral("note.txt"), "hello");
    delegate->openFiles({file});
    delegate->getURL(QStringLiteral("x-zaro://createText?title=t"));
    EXPECT_TRUE(imported.isEmpty());
    EXPECT_TRUE(handled.isEmpty());

    // A folder without a database is refused with a word, the window stays.
    QDir().mkpath(path("Empty"));
    chosen = {path("Empty")};
    window->openButton()->click();
    ASSERT_FALSE(sheets.asked.empty());
    EXPECT_TRUE(sheets.asked.back().message.contains(QStringLiteral("holds no database")));
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
    ASSERT_EQ(failureWindow(), window);

    const QString other = path("Other.zrBase2");
    makeDatabase(other);
    chosen = {other};
    window->openButton()->click();
    ASSERT_EQ(KBase2::numberOfKBases(), 1);
    KBase2* kbase = KBase2::currentKBase();
    EXPECT_EQ(kbase->resolvedPath(), QFileInfo(other).canonicalFilePath());
    EXPECT_EQ(delegate->defaultKBase(), kbase);
    ASSERT_TRUE(zarotest::spinUntil([&] { return failureWindow() == nullptr; }));
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->record(), kbase->rootGroup());
    EXPECT_EQ(imported, QStringList{file});
    EXPECT_EQ(handled, QStringList{QStringLiteral("x-zaro://createText?title=t")});
    EXPECT_EQ(chooserTitles, (QStringList{"Open Database", "Open Database"}));
}

TEST_F(LaunchTest, ANewDatabaseGoesIntoANewOrEmptyFolderOnly)
{
    holdElsewhere();
    delegate->applicationDidFinishLaunching();
    DatabaseFailureWindow* window = failureWindow();
    ASSERT_NE(window, nullptr);

    writeFixture(QStringLiteral("Papers/letter.txt"), "mine");
    chosen = {path("Papers")};
    window->newButton()->click();
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
    EXPECT_FALSE(QFile::exists(path("Papers/Zaro-1.zrMeta")));
    ASSERT_FALSE(sheets.asked.empty());
    EXPECT_TRUE(sheets.asked.back().message.contains(QStringLiteral("new or empty folder")));

    chosen = {path("Fresh.zrBase2")};
    window->newButton()->click();
    ASSERT_EQ(KBase2::numberOfKBases(), 1);
    KBase2* kbase = KBase2::currentKBase();
    EXPECT_TRUE(QFile::exists(path("Fresh.zrBase2/Zaro-1.zrMeta")));
    ASSERT_EQ(windows().size(), 1);
    EXPECT_EQ(windows()[0]->record(), kbase->rootGroup());
    EXPECT_TRUE(zarotest::spinUntil([&] { return failureWindow() == nullptr; }));
}

TEST_F(LaunchTest, AHiddenStartWithoutItsDatabaseShowsTheWindowWhenALaterLaunchComes)
{
    holdElsewhere();
    delegate->hooks().isApplicationHidden = [] { return true; };
    delegate->applicationDidFinishLaunching();
    EXPECT_TRUE(delegate->didFinishStartup());
    EXPECT_EQ(failureWindow(), nullptr);

    // A later launch without arguments, as the one-instance door hands it on.
    EXPECT_TRUE(delegate->applicationOpenUntitledFile());
    DatabaseFailureWindow* window = failureWindow();
    ASSERT_NE(window, nullptr);

    // Closing it is quitting: the program never stays without a window.
    window->close();
    EXPECT_TRUE(delegate->isTerminating());
    EXPECT_EQ(failureWindow(), nullptr);
    delegate.reset();
}

TEST_F(LaunchTest, TheBackupOfTheDefaultDatabaseCanBeRestoredFromTheWindow)
{
    const QString package = ZaroDelegate::defaultDatabasePath();
    const auto addRecord = [](KBase2& kbase, const QString& title) {
        kbase.lockBrain();
        KBase2::CreateOptions options;
        options.name = title;
        options.type = PlainTextType;
        options.text = title;
        options.group = kbase.rootGroup();
        EXPECT_TRUE(kbase.createTextOfType(options));
        kbase.unlockBrain();
        EXPECT_TRUE(kbase.forceFlush());
    };
    {
        // A backup holding "Kept 1"; the database holds "Kept 2" as well.
        std::unique_ptr<KBase2> kbase = KBase2::KBase();
        ASSERT_NE(kbase->openDatabaseAtPath(package, nullptr, false, false, false),
                  KBase2::OpenFailed);
        addRecord(*kbase, QStringLiteral("Kept 1"));
        ASSERT_TRUE(kbase->brain()->backupCopy(true, KBase2::backupFolderName(), 1));
        addRecord(*kbase, QStringLiteral("Kept 2"));
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
    }
    // Left open by a copy that was killed; the user does not take it over.
    Holder holder;
    ASSERT_TRUE(holder.start(package)) << holder.output().toStdString();
    holder.kill();
    user.answers = {0};
    delegate->applicationDidFinishLaunching();
    DatabaseFailureWindow* window = failureWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->reason().contains(QStringLiteral("not closed properly")));
    EXPECT_TRUE(window->restoreButton()->isEnabled());

    SelectBackup::setModalRunner([](SelectBackup& panel) {
        panel.tableView()->selectRow(0);
        return SelectBackup::kRestoreCode;
    });
    window->restoreButton()->click();
    SelectBackup::setModalRunner(nullptr);
    ASSERT_EQ(KBase2::numberOfKBases(), 1);
    KBase2* kbase = KBase2::currentKBase();
    EXPECT_EQ(keptTitles(*kbase), QStringList{QStringLiteral("Kept 1")});
    EXPECT_EQ(windows().size(), 1);
    EXPECT_EQ(failureWindow(), nullptr);
    // The files it had are kept aside.
    EXPECT_TRUE(QFile::exists(package + QStringLiteral("/Damaged/Zaro-1.zrMeta")));
}

// The offer to convert an older database is the program's own question:
// a dialog the user answers while the program starts, and without a
// display the default answer with a log line, never a wait for nobody.
TEST_F(LaunchTest, TheOlderDatabaseIsOfferedInTheProgramsDialogOrAnsweredByItsDefault)
{
    QDir().mkpath(pathInApplicationSupportDirectory(QStringLiteral("Zaro")));
    int conversions = 0;
    const auto countConversions = [&] {
        delegate->hooks().convertAndOpenDatabase = [&](KBase2&, const QString&, const QString&) {
            ++conversions;
            return false;
        };
    };
    countConversions();
    ProgramInteraction dialogs(ProgramInteraction::Mode::Ask);
    KBaseInteraction::setShared(&dialogs);
    {
        DialogAnswerer answerer(QStringLiteral("CriticalAlert"), DialogAnswerer::click("Cancel"));
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(answerer.seen().found);
        EXPECT_TRUE(answerer.seen().text.contains(QStringLiteral("stored in an old format")));
        EXPECT_EQ(answerer.seen().buttons, (QStringList{"OK", "Cancel"}));
        EXPECT_EQ(answerer.seen().modality, Qt::ApplicationModal);
    }
    EXPECT_TRUE(sheets.asked.empty()) << "no sheet of the shell's own";
    EXPECT_EQ(conversions, 0);
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("DidUpgradeOldDatabase")));
    ASSERT_NE(delegate->defaultKBase(), nullptr);

    // Offered again, headless: the defaults take "OK" and say so.
    delegate.reset();
    KBase2::closeDatabases();
    QDir(ZaroDelegate::defaultDatabasePath()).removeRecursively();
    defaults->removeObjectForKey(QStringLiteral("DidUpgradeOldDatabase"));
    setUpDelegate();
    countConversions();
    ProgramInteraction headless(ProgramInteraction::Mode::Defaults);
    KBaseInteraction::setShared(&headless);
    zarotest::LogCapture log;
    delegate->applicationDidFinishLaunching();
    EXPECT_EQ(conversions, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("stored in an old format")));
    EXPECT_TRUE(log.contains(QStringLiteral("(answered \"OK\": nobody to ask)")));
    EXPECT_TRUE(sheets.asked.empty());
    // The conversion failed: the new default database opened as usual.
    EXPECT_NE(delegate->defaultKBase(), nullptr);
}

} // namespace
