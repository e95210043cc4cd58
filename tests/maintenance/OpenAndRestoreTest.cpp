// Opening databases damaged on purpose (a truncated net file, a missing
// net file, a lock left by a killed process) offers the recovery choice;
// restoring a backup switches the files only with the damaged ones kept
// aside, and waits for windows that must ask the user first.

#include "tests/maintenance/MaintenanceSupport.h"

#include "frameworks/kernel/Brain.h"

#include <QtCore/QCryptographicHash>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using maintenancetest::MaintenanceTest;
using maintenancetest::readFile;

// Each value breaks a closed package in its own way inside damaged(): the first net file is
// halved, the third is deleted, or a lock file naming a killed process is left behind.
enum class Damage { Truncated, MissingNet, StaleLock };

// Leaves a lock taken by a process that is killed before it lets go.
void leaveStaleLock(const QString& package)
{
    // The path is encoded before fork(), because building a QByteArray allocates memory, which is
    // not allowed in the child of a process that may have other threads.
    const QByteArray lockPath = QFile::encodeName(package + "/Zaro.lock");
    // The pipe orders the two processes: the child sends one byte once the lock file is complete,
    // and the parent kills it only after reading that byte.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only async-signal-safe calls here.
        const int fd = open(lockPath.constData(), O_RDWR | O_CREAT, 0644);
        // _exit() leaves at once, without running the exit handlers or flushing the stdio buffers
        // the child inherited from the test process.
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        char text[160];
        char host[64] = {0};
        // One byte less than the buffer is offered, so the zero from the initialiser still ends a
        // host name that fills it.
        gethostname(host, sizeof host - 1);
        char pid[16];
        int digits = 0;
        // Digits come out last first: 4711 is stored as "1174", and the loop further down reads
        // the array backwards to restore the order. Stopping at 15 digits keeps the index inside
        // the 16-byte array.
        for (pid_t p = getpid(); p > 0 && digits < 15; p /= 10)
            pid[digits++] = char('0' + p % 10);
        int n = 0;
        const char* parts[] = {"host=", host, "\npid="};
        // Copying stops at 140 characters, so the 160-byte buffer keeps room for up to 15 digits
        // and the final newline. The result is "host=", the host name, a line break, then "pid="
        // and the number.
        for (const char* part : parts)
            for (; *part && n < int(sizeof text) - 20; ++part)
                text[n++] = *part;
        while (digits > 0)
            text[n++] = pid[--digits];
        text[n++] = '\n';
        // The file is emptied first, so a longer text from an earlier owner cannot leave its tail
        // behind the new one.
        if (ftruncate(fd, 0) != 0 || pwrite(fd, text, size_t(n), 0) != n) _exit(1);
        if (write(pipeFds[1], "x", 1) != 1) _exit(1);
        // The child holds the lock until SIGKILL. The kernel then drops the flock, but the text
        // stays in the file, and that is what makes the lock stale.
        pause();
        _exit(0);
    }
    // The parent gives up its write end before reading. If the child exits early, no writer is
    // left, read() returns 0 and the assertion fails instead of blocking forever.
    close(pipeFds[1]);
    char c = 0;
    ASSERT_EQ(read(pipeFds[0], &c, 1), 1);
    close(pipeFds[0]);
    kill(child, SIGKILL);
    int status = 0;
    // Until it is reaped, the killed child stays in the process table as a zombie and its pid
    // still exists. Waiting here means the pid in the lock file is gone before the package is
    // opened.
    waitpid(child, &status, 0);
}

// Tests call damaged() for a package on disk, script the answers through the members inherited
// from MaintenanceTest, and then let the delegate open or restore it.
class OpenAndRestore : public MaintenanceTest {
protected:
    // A populated package with a backup, closed, then damaged.
    QString damaged(const QString& name, Damage damage)
    {
        KBase2* kbase = populated(name);
        EXPECT_TRUE(kbase);
        const QString package = kbase->resolvedPath();
        // The database is closed before any file is touched, so the damage is done to files at
        // rest and is not mixed with the database's own writes.
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
        const QString net = package + "/Zaro-1.zrMeta";
        switch (damage) {
        case Damage::Truncated: {
            QFile file(net);
            EXPECT_TRUE(file.open(QIODevice::ReadWrite));
            // The start of the file survives and its tail is lost; a file of 4097 bytes keeps
            // 2048.
            EXPECT_TRUE(file.resize(file.size() / 2));
            break;
        }
        case Damage::MissingNet:
            // A different net file from the truncated one: the first stays whole and the package
            // lacks its third.
            EXPECT_TRUE(QFile::remove(package + "/Zaro-3.zrMeta"));
            break;
        case Damage::StaleLock:
            leaveStaleLock(package);
            break;
        }
        return package;
    }
};

TEST_F(OpenAndRestore, OpenResultsMapToRecoveryActions)
{
    // The strings are selector names in the form performRecoveryAction() accepts. Results that
    // need no recovery map to an empty string, and so does 17, which stands here for a code the
    // mapping does not know.
    const std::pair<int, QString> table[] = {
        {KBase2::OpenFailed, QString()},
        {KBase2::Opened, QString()},
        {KBase2::OpenedUnknownVersion, QString()},
        {KBase2::OpenedIgnoringErrors, QString()},
        {KBase2::OpenedForRebuild, "rebuild:"},
        {KBase2::OpenedForBackup, "restoreBackup:"},
        {17, QString()},
    };
    for (const auto& [code, action] : table) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ZaroDelegate::recoveryActionForOpenResult(code), action);
    }
}

TEST_F(OpenAndRestore, DamagedDatabasesOfferVerificationRebuildAndTheBackup)
{
    // The answers are button positions, so {1} presses "Rebuild" in the three-button choice but
    // "Continue" in the lock alert. The action is what the open call writes through its
    // out-pointer, and valid tells whether the database is usable afterwards.
    struct Case {
        const char* name;
        Damage damage;
        QList<int> answers;
        QString firstAlert;
        QStringList buttons;
        QString action;
        bool valid;
    };
    const QStringList choice{"Ignore", "Rebuild", "Use Backup"};
    const Case cases[] = {
        {"truncated, use backup",
         Damage::Truncated,
         {2},
         "Initial Verification",
         choice,
         "restoreBackup:",
         true},
        {"truncated, rebuild",
         Damage::Truncated,
         {1},
         "Initial Verification",
         choice,
         "rebuild:",
         true},
        {"missing net, ignore", Damage::MissingNet, {0}, "Initial Verification", choice, "", true},
        {"missing net, use backup",
         Damage::MissingNet,
         {2},
         "Initial Verification",
         choice,
         "restoreBackup:",
         true},
        {"stale lock, continue",
         Damage::StaleLock,
         {1},
         "Database was not closed properly!",
         {"Cancel", "Continue"},
         "",
         true},
        {"stale lock, cancel",
         Damage::StaleLock,
         {0},
         "Database was not closed properly!",
         {"Cancel", "Continue"},
         "",
         false},
    };
    // The counter gives each row its own package, Damaged0 to Damaged5, so no row meets files that
    // an earlier one changed.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = damaged(QStringLiteral("Damaged%1.zrBase2").arg(n++), c.damage);
        interaction.alerts.clear();
        interaction.answers = c.answers;
        // The start value proves that the call writes the action even when there is none: after
        // "Ignore" the string must be empty, not "unset".
        QString action = "unset";
        std::unique_ptr<KBase2> kbase =
            delegate->_openDatabaseAtPath(package, &action, false, false);
        // A refused open still returns an object; it is merely not valid, as the cancelled lock
        // row shows.
        ASSERT_TRUE(kbase);
        EXPECT_EQ(kbase->isValid(), c.valid);
        EXPECT_EQ(action, c.action);
        ASSERT_FALSE(interaction.alerts.empty());
        EXPECT_EQ(interaction.alerts[0].title, c.firstAlert);
        EXPECT_EQ(interaction.alerts[0].buttons, c.buttons);
        if (c.firstAlert == "Initial Verification") {
            // The number in the text must be the count the opened database itself reports, so the
            // expectation holds however many errors a kind of damage causes.
            EXPECT_EQ(interaction.alerts[0].message,
                      QStringLiteral("Found %1 major file errors.\n Please rebuild your database "
                                     "and verify the contents afterwards!")
                          .arg(kbase->initialErrors()));
        }
        // The shared progress is over whatever the answer.
        EXPECT_FALSE(ZaroProgressHandler::sharedInstance().isProgressStarted());
        // After "Cancel" the database never became valid, so there is nothing to close.
        if (kbase->isValid()) kbase->closeAndInvalidateDatabase(false);
    }

    // Without an out-pointer nothing is asked to choose: the alert has "OK".
    const QString package = damaged("Unasked.zrBase2", Damage::Truncated);
    interaction.alerts.clear();
    std::unique_ptr<KBase2> kbase = delegate->_openDatabaseAtPath(package, nullptr, false, false);
    ASSERT_EQ(interaction.alerts.size(), 1u);
    // value(0) yields an empty string for an empty list, so a missing button fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(interaction.alerts[0].buttons.value(0), "OK");
    if (kbase->isValid()) kbase->closeAndInvalidateDatabase(false);
}

TEST_F(OpenAndRestore, UseBackupRestoresTheBackupAndKeepsTheDamagedFilesAside)
{
    // The stale lock is left out because its alert offers "Cancel" and "Continue", not a backup.
    for (Damage damage : {Damage::Truncated, Damage::MissingNet}) {
        SCOPED_TRACE(int(damage));
        sheets.asked.clear();
        const QString package =
            damaged(QStringLiteral("Restored%1.zrBase2").arg(int(damage)), damage);
        QMap<QString, QByteArray> before;
        // The snapshot is taken after the damage, so it holds the halved file as it is, and a
        // deleted net file has no entry.
        for (const QString& name : QDir(package).entryList({"Zaro-*.zrMeta"}, QDir::Files))
            before.insert(name, readFile(package + u'/' + name));

        interaction.answers = {2};
        QString action;
        std::unique_ptr<KBase2> opened =
            delegate->_openDatabaseAtPath(package, &action, false, false);
        ASSERT_EQ(action, "restoreBackup:");
        // performRecoveryAction() receives the action string but no database, so the opened one is
        // registered and made current beforehand.
        KBase2::addKBase(opened.get());
        KBase2::setCurrentKBase(opened.get());
        chooserAnswer = "Backup";
        delegate->performRecoveryAction(action);
        EXPECT_EQ(chooserRows, QStringList{"Backup"});
        // Restoring closes the object that had the damaged files open. The contents are therefore
        // checked through a database opened anew from the same path.
        EXPECT_FALSE(opened->isValid());
        EXPECT_TRUE(alertTitles().isEmpty()) << alertTitles().join(", ").toStdString();

        KBase2* restored = reopened(package);
        ASSERT_TRUE(restored);
        EXPECT_TRUE(restored->isValid());
        EXPECT_EQ(restored->initialErrors(), 0u);
        EXPECT_EQ(contents(*restored),
                  QStringList({"Loose note", "Papers", "Papers/one.txt = first text",
                               "Papers/two.txt = second text"}));
        // The files the database had are in "Damaged", byte for byte.
        const QString aside = package + "/Damaged";
        // With an empty snapshot the loop below would compare nothing and still pass.
        ASSERT_FALSE(before.isEmpty());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_EQ(readFile(aside + u'/' + it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(restored->authenticated());
    }
}

TEST_F(OpenAndRestore, TheRecoveryChosenAtStartUpRunsAfterTheLaunch)
{
    // The two rows damage different net files. Restoring replaces the files, so its row can spoil
    // the first one; the rebuild row needs a file whose loss still leaves the later note readable.
    struct Case {
        const char* name;
        QString net;        // the net file cut short
        int button;         // in the initial verification
        QStringList alerts; // the shell's alerts, in order
        bool fromBackup;    // the contents are the backup's
    };
    const Case cases[] = {
        {"use backup", "Zaro-1.zrMeta", 2, {}, true},
        {"rebuild", "Zaro-6.zrMeta", 1, {"Rebuild Database", "Verification"}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both rows use the default path, so the open databases and the old delegate must go
        // before the package is removed from disk.
        KBase2::closeDatabases();
        delegate.reset();
        sheets.asked.clear();
        const QString package = ZaroDelegate::defaultDatabasePath();
        ASSERT_TRUE(QDir(package).removeRecursively());
        KBase2* kbase = populatedAt(package);
        ASSERT_TRUE(kbase);
        // Taken before the extra note is added, so this list matches the backup, while the note
        // exists in the live files alone.
        const QStringList whole = contents(*kbase);
        note(*kbase, "After the backup");
        ASSERT_TRUE(kbase->forceFlush());
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
        {
            QFile file(package + u'/' + c.net);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.resize(file.size() / 2));
        }
        // What can still be read of it.
        owned.push_back(KBase2::KBase());
        owned.back()->openDatabaseAtPath(package, nullptr, false, false, false);
        ASSERT_TRUE(owned.back()->isValid());
        // The rebuild is measured against this list, since it can bring back no more than the
        // damaged files still yield.
        const QStringList readable = contents(*owned.back());
        owned.back()->closeAndInvalidateDatabase(false);

        // A new delegate goes through the launch from the beginning, with the damaged package
        // already at the default path.
        delegate = std::make_unique<ZaroDelegate>(*preferences);
        delegate->hooks().isApplicationHidden = [] { return true; };
        interaction.alerts.clear();
        interaction.answers = {c.button};
        chooserAnswer = "Backup";
        delegate->applicationDidFinishLaunching();
        ASSERT_EQ(interaction.alerts.size(), 1u);
        EXPECT_EQ(interaction.alerts[0].title, "Initial Verification");
        // Nothing is done before the launch is over.
        EXPECT_TRUE(sheets.asked.empty());
        // qWait() keeps the event loop running so that the delayed recovery can start. The wait is
        // derived from the delegate's own delay plus 250 ms, so it follows a change of that
        // constant.
        QTest::qWait(ZaroDelegate::kRecoveryDelayMilliseconds + 250);

        EXPECT_EQ(alertTitles(), c.alerts);
        // The database is asked for again because the recovery may have replaced the one opened at
        // launch.
        KBase2* now = delegate->defaultKBase();
        ASSERT_TRUE(now);
        ASSERT_TRUE(now->isValid());
        EXPECT_FALSE(now->readOnly());
        EXPECT_EQ(now->initialErrors(), 0u);
        EXPECT_EQ(KBase2::KBaseForPath(package), now);
        EXPECT_EQ(contents(*now), c.fromBackup ? whole : readable);
        if (!c.fromBackup) {
            EXPECT_TRUE(readable.contains("After the backup"));
            // A finished rebuild must leave neither of these folders in the package.
            EXPECT_FALSE(QFileInfo::exists(package + "/Rebuild"));
            EXPECT_FALSE(QFileInfo::exists(package + "/Replaced"));
            // The damaged files went into the new backup as they were.
            EXPECT_TRUE(QFileInfo::exists(package + "/Backup/" + c.net));
            EXPECT_TRUE(QFileInfo::exists(package + "/Backup.0/" + c.net));
        } else {
            EXPECT_TRUE(QFileInfo::exists(package + "/Damaged/" + c.net));
        }
    }
}

TEST_F(OpenAndRestore, AFailedRestoreSaysSoAndNeverMixesFiles)
{
    // The rows fail at different points. An unusable backup is refused before anything moves: the
    // files stay, no "Damaged" folder appears and the database remains open. A refused login comes
    // after the switch: the backup's files are in place, the former ones are aside and the
    // database is closed.
    struct Case {
        const char* name;
        QString folder;     // the chosen backup
        bool login = false; // the database has a login that is refused
        bool switched;      // the net files are the backup's afterwards
        bool stillOpen;
    };
    const Case cases[] = {
        {"not a backup", "Backup.0", false, false, true},
        {"refused login after the switch", "Backup", true, true, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets.asked.clear();
        KBase2* kbase = populated(QStringLiteral("Failed%1.zrBase2").arg(n++));
        ASSERT_TRUE(kbase);
        const QString package = kbase->resolvedPath();
        // The folder and file names look right but the content does not, so a check for mere
        // existence would not be enough to refuse it.
        zarotest::writeFile(package + "/Backup.0/Zaro-1.zrMeta", "not a net file");
        if (c.login) kbase->setUser("anna", "secret");
        interaction.loginAnswer = false;
        // A change after the backup tells the files apart.
        note(*kbase, "After the backup");
        ASSERT_TRUE(kbase->forceFlush());
        const QByteArray current = readFile(package + "/Zaro-1.zrMeta");
        const QByteArray backup = readFile(package + "/Backup/Zaro-1.zrMeta");
        // Equal files would make the later check for a switch pass whichever way the restore went.
        ASSERT_NE(current, backup);

        // Setting the folder directly skips the chooser; restoreKBase() takes its choice from the
        // database.
        kbase->setBackupFolder(c.folder);
        delegate->restoreKBase(kbase);
        ASSERT_EQ(sheets.asked.size(), 1u);
        EXPECT_EQ(sheets.asked[0].title, "Restore Backup");
        EXPECT_EQ(sheets.asked[0].message, "Switching to backup of database failed.");
        EXPECT_EQ(sheets.asked[0].style, platform::AlertRequest::Critical);
        EXPECT_EQ(readFile(package + "/Zaro-1.zrMeta"), c.switched ? backup : current);
        EXPECT_EQ(kbase->isValid(), c.stillOpen);
        if (c.switched) {
            EXPECT_EQ(readFile(package + "/Damaged/Zaro-1.zrMeta"), current);
        } else {
            EXPECT_FALSE(QFileInfo::exists(package + "/Damaged"));
        }
    }
}

TEST_F(OpenAndRestore, RestoringWaitsForAWindowThatAsksTheUser)
{
    struct Case {
        const char* name;
        bool closes; // the user's answer in the window
    };
    for (const Case& c : {Case{"saved and closed", true}, Case{"cancelled", false}}) {
        SCOPED_TRACE(c.name);
        KBase2* kbase = populated(QStringLiteral("Waiting%1.zrBase2").arg(c.closes));
        ASSERT_TRUE(kbase);
        const QString package = kbase->resolvedPath();
        KRecord* loose = note(*kbase, "Pending");
        ASSERT_TRUE(kbase->forceFlush());
        const QByteArray current = readFile(package + "/Zaro-1.zrMeta");
        maintenancetest::MaintenanceWindow* pending = windowOf(loose);
        maintenancetest::MaintenanceWindow* other = windowOf(kbase->rootGroup());
        ASSERT_TRUE(pending && other && pending != other);
        // This window does not close when asked, but stays open until answer() is called, like one
        // with unsaved changes.
        pending->needsUser = true;

        chooserAnswer = "Backup";
        delegate->restoreBackup(kbase);
        // Phase one: the other window closed, nothing switched.
        EXPECT_TRUE(other->isWindowClosed());
        EXPECT_FALSE(pending->isWindowClosed());
        EXPECT_TRUE(kbase->isValid());
        EXPECT_EQ(readFile(package + "/Zaro-1.zrMeta"), current);
        // The choice is kept in the database during the wait, so the restore can go on later
        // without showing the chooser again.
        EXPECT_EQ(kbase->backupFolder(), "Backup");

        pending->answer(c.closes);
        // Runs the events that are pending after the answer, so that a restore continued through
        // the event loop is done before the checks.
        QCoreApplication::processEvents();
        EXPECT_EQ(kbase->isValid(), !c.closes);
        // Both sides are booleans: after closing, the file must differ from the earlier bytes;
        // after cancelling, it must equal them.
        EXPECT_EQ(readFile(package + "/Zaro-1.zrMeta") == current, !c.closes);
        if (c.closes) {
            KBase2* restored = reopened(package);
            ASSERT_TRUE(restored);
            // The note was added after the backup was made, so the restored database cannot
            // contain it.
            EXPECT_FALSE(contents(*restored).contains("Pending"));
        }
    }
}

TEST_F(OpenAndRestore, CancellingTheChooserChangesNothing)
{
    KBase2* kbase = populated("Kept.zrBase2");
    ASSERT_TRUE(kbase);
    const QString package = kbase->resolvedPath();
    const QByteArray current = readFile(package + "/Zaro-1.zrMeta");
    chooserAnswer = QString(); // cancel
    delegate->restoreBackup(kbase);
    // The rows show that the chooser did run, so the unchanged state below comes from the cancel
    // and not from a restore that never began.
    EXPECT_EQ(chooserRows, QStringList{"Backup"});
    EXPECT_TRUE(kbase->isValid());
    EXPECT_TRUE(kbase->backupFolder().isEmpty());
    EXPECT_TRUE(sheets.asked.empty());
    EXPECT_EQ(readFile(package + "/Zaro-1.zrMeta"), current);
    // Without a chosen folder the restore itself does nothing either.
    delegate->restoreKBase(kbase);
    EXPECT_TRUE(kbase->isValid());
    delegate->restoreKBase(nullptr);
}

TEST_F(OpenAndRestore, ClosingTheWindowsLeavesOtherDatabasesAlone)
{
    KBase2* mine = populated("Mine.zrBase2", false);
    KBase2* theirs = populated("Theirs.zrBase2", false);
    ASSERT_TRUE(mine && theirs);
    maintenancetest::MaintenanceWindow* a = windowOf(mine->rootGroup());
    maintenancetest::MaintenanceWindow* b = windowOf(theirs->rootGroup());
    ASSERT_TRUE(a && b);
    // True means that no window of this database held up the closing, so the selector could be
    // performed at once. No backup folder was set here, so the restore itself changes nothing.
    EXPECT_TRUE(delegate->closeControllersAndPerformSelector("restoreKBase:", mine));
    EXPECT_TRUE(a->isWindowClosed());
    EXPECT_FALSE(b->isWindowClosed());
    // Every window leaves full-screen view first, the other database's too.
    EXPECT_EQ(a->fullScreenLeaves, 1);
    EXPECT_EQ(b->fullScreenLeaves, 1);
    // The other database's window is not even asked to close; leaving full-screen view is all that
    // happens to it.
    EXPECT_EQ(b->closeRequests, 0);
}

} // namespace
