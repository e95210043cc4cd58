// Verify and repair, optimise and rebuild from the shell, and the import of
// an exported folder that a rebuild ends with.

#include "tests/maintenance/MaintenanceSupport.h"

#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Net.h"

namespace {

using maintenancetest::MaintenanceTest;
using maintenancetest::readFile;

class VerifyRebuild : public MaintenanceTest {
protected:
    // Flattens each alert into "title | message | default/alternate", so one list comparison
    // checks the number, order, text and buttons of the alerts. An alert without an alternate
    // button ends in a bare slash, as in "Verification | No errors found. | OK/".
    QStringList messages() const
    {
        QStringList out;
        for (const platform::AlertRequest& request : sheets.asked)
            out << request.title + " | " + request.message + " | " + request.defaultButton + "/" +
                       request.alternateButton;
        return out;
    }
};

// Each case damages a fresh database in its own way, runs the verification and compares the alerts
// with the expected ones. Whether a repair took place is then read from the root group, not from
// the alert text.
TEST_F(VerifyRebuild, VerifyReportsAndRepairsOnlyWhatCanBeRepaired)
{
    struct Case {
        const char* name;
        bool missing;     // a record's file is gone
        bool unreachable; // a record no group holds
        // Replies in the order the alerts come up; empty where the alert has just an OK button.
        QList<int> answers;
        QStringList shown;
    };
    // The markers are filled by chained arg() calls, each replacing the lowest one left, so the
    // order is inconsistencies, checksums, missing, orphaned. found.arg(1).arg(0).arg(1).arg(0)
    // reads "Found 1 inconsistencies, 0 incorrect checksums, 1 missing and 0 orphaned files." The
    // trailing bar leaves room for the button names.
    const QString found = "Verification | Found %1 inconsistencies, %2 incorrect checksums, %3 "
                          "missing and %4 orphaned files. | ";
    // A missing file by itself brings no offer to repair, since the buttons are just OK; an
    // unreachable record brings Repair/Ignore. With both, the repair deals with the record and the
    // missing file remains as the "1 errors left". Ignoring ends the matter without a second
    // alert.
    const Case cases[] = {
        {"sound", false, false, {}, {"Verification | No errors found. | OK/"}},
        {"only missing files", true, false, {}, {found.arg(0).arg(0).arg(1).arg(0) + "OK/"}},
        {"repaired",
         false,
         true,
         {platform::AlertDefaultReturn},
         {found.arg(1).arg(0).arg(0).arg(0) + "Repair/Ignore",
          "Reparation successful | No more errors found. | OK/"}},
        {"repaired, missing file left",
         true,
         true,
         {platform::AlertDefaultReturn},
         {found.arg(1).arg(0).arg(1).arg(0) + "Repair/Ignore",
          "Reparation failed | 1 errors left. | OK/"}},
        {"ignored",
         false,
         true,
         {platform::AlertAlternateReturn},
         {found.arg(1).arg(0).arg(0).arg(0) + "Repair/Ignore"}},
    };
    // Numbers the packages Verify0, Verify1 and so on, so that no case opens the damage of the one
    // before.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets.asked.clear();
        sheets.answers.assign(c.answers.begin(), c.answers.end());
        KBase2* kbase = populated(QStringLiteral("Verify%1.zrBase2").arg(n++), false);
        ASSERT_TRUE(kbase);
        if (c.missing) {
            KRecord* gone = fileRecord(*kbase, "gone.txt");
            // Deletes the file without telling the database, which still holds the record and its
            // path; this is what the verification counts as missing.
            ASSERT_TRUE(QFile::remove(gone->path()));
        }
        KRecord* lone = nullptr;
        if (c.unreachable) {
            // No group is named here, so the record exists in the database but hangs nowhere in
            // the tree. It is the 1 in the inconsistencies of the expected text.
            lone = dbtest::CreatingServices::make(*kbase, RTFType, "Lone");
            ASSERT_TRUE(lone);
        }
        delegate->verify(kbase);
        EXPECT_EQ(messages(), c.shown);
        if (lone) {
            // A repair hangs the lone record into the root group. That is expected in the
            // "Reparation failed" case as well, because what failed there is the missing file and
            // not the record.
            const bool repaired = c.answers.value(0) == platform::AlertDefaultReturn;
            EXPECT_EQ(kbase->rootGroup()->containsChild(lone), repaired);
        }
        // The progress display has to be ended on every way out of verify, the ignored one
        // included.
        EXPECT_FALSE(ZaroProgressHandler::sharedInstance().isProgressStarted());
    }
}

// One database goes through three states whose order matters: damaged in memory, sound, then
// read-only. The damaged state comes first because it checks that no Backup folder exists, and the
// sound one creates it.
TEST_F(VerifyRebuild, OptimiseLeavesDamagedAndReadOnlyDatabasesUntouched)
{
    KBase2* kbase = populated("Optimise.zrBase2", false);
    ASSERT_TRUE(kbase);
    const QString package = kbase->resolvedPath();
    // Everything is written out first, so a change in the file later on can't come from a write
    // that was still pending.
    ASSERT_TRUE(kbase->forceFlush());

    // Inconsistent in memory: the alert, and the files stay as they are.
    KRecord* loose = kbase->rootGroup()->childrenWhoseTitleIsEqualToString("Loose note").value(0);
    ASSERT_TRUE(loose);
    // Puts the parent links between the title field and its record out by one, in memory alone.
    // The matching call with -1 further down takes the same amount back.
    kernel::Brain::testingAddParentLinks(loose->titleField(), loose, 1);
    // The number is read from the check itself because the alert must repeat it; the test needs it
    // to be above zero and nothing more.
    const quint32 found = kbase->verifyDatabaseBeforeOptimizing();
    ASSERT_GT(found, 0u);
    const QByteArray before = readFile(package + "/Zaro-1.zrMeta");
    // The time is kept beside the bytes, since rewriting the file with the same contents would
    // pass a comparison of bytes.
    const QDateTime modified = QFileInfo(package + "/Zaro-1.zrMeta").lastModified();
    delegate->compress(kbase);
    ASSERT_EQ(sheets.asked.size(), 1u);
    EXPECT_EQ(sheets.asked[0].title, "Verification");
    EXPECT_EQ(sheets.asked[0].message,
              QStringLiteral("Found %1 inconsistencies in memory, update of database files "
                             "disabled.\n Try \"Verify & Repair\" or restart the application!")
                  .arg(found));
    EXPECT_EQ(readFile(package + "/Zaro-1.zrMeta"), before);
    EXPECT_EQ(QFileInfo(package + "/Zaro-1.zrMeta").lastModified(), modified);
    // A refused optimisation has to stop before the backup step, not just before the files are
    // rewritten.
    EXPECT_FALSE(QFileInfo::exists(package + "/Backup"));
    EXPECT_FALSE(ZaroProgressHandler::sharedInstance().isProgressStarted());
    kernel::Brain::testingAddParentLinks(loose->titleField(), loose, -1);
    // Confirms that the damage is undone; otherwise the next compress would be refused for the old
    // reason.
    ASSERT_EQ(kbase->verifyDatabaseBeforeOptimizing(), 0u);

    // Sound: optimised, with a backup first and "LastBackup" set.
    sheets.asked.clear();
    // With the setting removed, finding it afterwards shows that this compress wrote it.
    kbase->settings().remove("LastBackup");
    delegate->compress(kbase);
    EXPECT_TRUE(sheets.asked.empty());
    EXPECT_TRUE(kbase->settings().contains("LastBackup"));
    EXPECT_TRUE(QFileInfo::exists(package + "/Backup/Zaro-1.zrMeta"));
    EXPECT_FALSE(ZaroProgressHandler::sharedInstance().isProgressStarted());

    // Read-only: nothing at all.
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    // The owned list keeps the second database alive, and readOnly is a plain pointer into it. The
    // first one is closed by now, so both don't work on the same package at once.
    owned.push_back(KBase2::KBase());
    KBase2* readOnly = owned.back().get();
    ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(package, true), package,
                                         package + "/Files.noindex", true));
    // Read anew after closing, because optimising and closing may both have changed the file since
    // the first copy was taken.
    const QByteArray closed = readFile(package + "/Zaro-1.zrMeta");
    readOnly->settings().remove("LastBackup");
    delegate->compress(readOnly);
    EXPECT_TRUE(sheets.asked.empty());
    EXPECT_FALSE(readOnly->settings().contains("LastBackup"));
    EXPECT_EQ(readFile(package + "/Zaro-1.zrMeta"), closed);
}

// Gives the database a distinct value for everything a rebuild must carry over, rebuilds it, and
// compares twice: through the same object right away, and through a new one opened from the disk.
TEST_F(VerifyRebuild, RebuildKeepsContentsLoginAndLooksAndRotatesTheBackups)
{
    preferences->setNumberOfBackups(2); // one archived backup: two archives in a rebuild
    KBase2* kbase = populated("Rebuilt.zrBase2", false);
    ASSERT_TRUE(kbase);
    kbase->setSpotlightEnabled(true);
    const QString package = kbase->resolvedPath();
    // Each marker holds the name of the folder it starts in, so after the rotation its text tells
    // where a folder came from: Backup.0/marker reading "Backup" means a move up by one.
    for (const char* folder : {"Backup", "Backup.0", "Backup.1"})
        zarotest::writeFile(package + u'/' + folder + "/marker", folder);
    // What an earlier rebuild that failed left.
    zarotest::writeFile(package + "/Rebuild/0", "exported before");
    kbase->setName("Lab notes", "Everything from the lab", "anna", "secret");
    // The stored form is compared with itself and the typed password goes through checkPassword,
    // so the test needn't know how passwords are stored.
    const QString storedPassword = kbase->password();
    KRecord* root = kbase->rootGroup();
    const QString uuid = root->UUID();
    ASSERT_FALSE(uuid.isEmpty());
    root->setBrowserView(2);
    root->setSorting(5, true);
    ASSERT_TRUE(kbase->forceFlush());
    // contents() lists the records by path with their text, such as "Box/Inner = inside", so one
    // comparison covers both the tree and what is in it.
    const QStringList before = contents(*kbase);

    // The delegate stands as the sender, which makes this a user's rebuild that asks first; a null
    // sender asks nothing while the database is sound. No reply is queued, and the rebuild is
    // expected to go ahead.
    delegate->rebuild(delegate.get());
    EXPECT_EQ(alertTitles(), QStringList{"Rebuild Database"})
        << messages().join("\n").toStdString();
    EXPECT_EQ(sheets.asked[0].message,
              "The application will export your contents, create a backup of the database and "
              "import the contents into a new database.");

    // Still the same kbase pointer: the rebuild has to refill the existing object, so that whoever
    // holds it can go on using it.
    ASSERT_TRUE(kbase->isValid());
    EXPECT_FALSE(kbase->readOnly());
    EXPECT_FALSE(kbase->rebuilding());
    EXPECT_EQ(contents(*kbase), before);
    EXPECT_EQ(kbase->name(), "Lab notes");
    EXPECT_EQ(kbase->comments(), "Everything from the lab");
    EXPECT_EQ(kbase->user(), "anna");
    EXPECT_EQ(kbase->password(), storedPassword);
    EXPECT_TRUE(kbase->checkPassword("secret"));
    EXPECT_FALSE(kbase->checkPassword("wrong"));
    EXPECT_EQ(kbase->rootGroup()->UUID(), uuid);
    EXPECT_EQ(kbase->rootGroup()->browserView(), 2u);
    EXPECT_EQ(kbase->rootGroup()->sorting(), 5u);
    EXPECT_TRUE(kbase->rootGroup()->reverseSorting());
    EXPECT_TRUE(kbase->spotlightEnabled());
    EXPECT_TRUE(exchange.events.contains("plugins 4"));
    EXPECT_TRUE(exchange.events.contains("metadata 1"));
    // One import took place, and the rebuilding flag was on during it; the check above shows that
    // it is off again afterwards.
    EXPECT_EQ(exchange.rebuildingDuringImport, QList<bool>{true});

    // The work folders are gone; the backups moved up by one, the oldest
    // beyond two archives dropped.
    EXPECT_FALSE(QFileInfo::exists(package + "/Rebuild"));
    EXPECT_FALSE(QFileInfo::exists(package + "/Replaced"));
    // The folder left by the failed rebuild is moved aside under a numbered name, not overwritten,
    // since it may hold exported contents that exist nowhere else.
    EXPECT_EQ(readFile(package + "/Rebuild-1/0"), "exported before");
    EXPECT_TRUE(QFileInfo::exists(package + "/Backup/Zaro-1.zrMeta"));
    EXPECT_EQ(readFile(package + "/Backup.0/marker"), "Backup");
    EXPECT_EQ(readFile(package + "/Backup.1/marker"), "Backup.0");
    // With two archives kept, the old Backup.1 has no place to move to, so its marker is gone.
    EXPECT_FALSE(QFileInfo::exists(package + "/Backup.2"));
    EXPECT_TRUE(kbase->settings().contains("LastBackup"));

    // What came back is on the disk.
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    // A second object reads the package afresh, which would show anything that the rebuild had
    // changed in memory alone.
    KBase2* again = openNew("Rebuilt.zrBase2");
    ASSERT_TRUE(again);
    EXPECT_EQ(contents(*again), before);
    EXPECT_EQ(again->rootGroup()->UUID(), uuid);
    EXPECT_EQ(again->rootGroup()->sorting(), 5u);
    EXPECT_TRUE(again->checkPassword("secret"));
}

// Whatever step fails, the contents must still exist somewhere. Which folders stay shows how far
// the rebuild came: Rebuild from the export on, Replaced once the old net files have been moved
// out.
TEST_F(VerifyRebuild, AFailedRebuildKeepsEveryCopyOfTheContents)
{
    struct Case {
        const char* name;
        bool failExport;
        bool failImport;
        bool oldDatabaseOpen; // the old contents are still what the database shows
        QStringList keptFolders;
    };
    const Case cases[] = {
        {"export fails", true, false, true, {"Rebuild"}},
        {"import fails", false, true, false, {"Rebuild", "Replaced"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets.asked.clear();
        exchange.failExport = c.failExport;
        exchange.failImport = c.failImport;
        KBase2* kbase = populated(QStringLiteral("Kept%1.zrBase2").arg(n++), false);
        ASSERT_TRUE(kbase);
        const QString package = kbase->resolvedPath();
        const QStringList before = contents(*kbase);
        // Kept to show that the net file found later in Replaced is the former one, byte for byte.
        const QByteArray net = readFile(package + "/Zaro-1.zrMeta");

        delegate->rebuild(delegate.get());
        // The first alert is the question before the rebuild, the second comes up because it
        // failed; both carry the same title.
        ASSERT_EQ(alertTitles(), QStringList({"Rebuild Database", "Rebuild Database"}));
        ASSERT_TRUE(kbase->isValid());
        EXPECT_FALSE(kbase->rebuilding());
        // Compared as two truth values, so the import case demands a difference: after that
        // failure the database open is the new one, without the old contents.
        EXPECT_EQ(contents(*kbase) == before, c.oldDatabaseOpen);
        for (const QString& folder : c.keptFolders)
            EXPECT_TRUE(QFileInfo(package + u'/' + folder).isDir()) << folder.toStdString();
        if (c.failImport) {
            // The exported files and the former net files are both there;
            // the files folder never moved.
            EXPECT_TRUE(QFileInfo::exists(package + "/Rebuild/storage.plist"));
            EXPECT_EQ(readFile(package + "/Replaced/Zaro-1.zrMeta"), net);
            EXPECT_FALSE(QFileInfo::exists(package + "/Replaced/Files.noindex"));
            EXPECT_TRUE(QFileInfo(package + "/Files.noindex").isDir());
        } else {
            // The export runs before the old files are moved, so its failure leaves a part of the
            // export and no Replaced folder.
            EXPECT_TRUE(QFileInfo::exists(package + "/Rebuild/partial"));
            EXPECT_FALSE(QFileInfo::exists(package + "/Replaced"));
        }
        // The switches belong to the fixture and would otherwise stay set after the case.
        exchange.failExport = exchange.failImport = false;
    }
}

// A cancelled rebuild must leave no trace, neither an event at the exchange nor a Rebuild folder.
// The second case agrees to the first alert and turns down the one that reports the damage.
TEST_F(VerifyRebuild, RebuildStopsWhenTheUserSaysSo)
{
    struct Case {
        const char* name;
        bool damaged;
        QList<int> answers;
        QStringList titles;
    };
    const Case cases[] = {
        {"cancelled at once", false, {platform::AlertAlternateReturn}, {"Rebuild Database"}},
        {"cancelled after the verification",
         true,
         {platform::AlertDefaultReturn, platform::AlertAlternateReturn},
         {"Rebuild Database", "Verification"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheets.asked.clear();
        exchange.events.clear();
        sheets.answers.assign(c.answers.begin(), c.answers.end());
        KBase2* kbase = populated(QStringLiteral("Asked%1.zrBase2").arg(n++), false);
        ASSERT_TRUE(kbase);
        if (c.damaged) {
            // One record outside the tree is enough to bring up the second alert, and counts as
            // its single inconsistency.
            ASSERT_TRUE(dbtest::CreatingServices::make(*kbase, RTFType, "Lone"));
        }
        delegate->rebuild(delegate.get());
        EXPECT_EQ(alertTitles(), c.titles);
        if (c.damaged) {
            ASSERT_EQ(sheets.asked.size(), 2u);
            // The wording before a rebuild differs from that of verify: three counts, without the
            // orphaned files.
            EXPECT_EQ(sheets.asked[1].message,
                      "Found 1 inconsistencies, 0 incorrect checksums and 0 missing files.");
        }
        EXPECT_TRUE(exchange.events.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(kbase->resolvedPath() + "/Rebuild"));
    }
    // A script's rebuild (no sender) asks nothing when the database is sound.
    sheets.asked.clear();
    KBase2* kbase = populated("Scripted.zrBase2", false);
    ASSERT_TRUE(kbase);
    const QStringList before = contents(*kbase);
    // Without a sender the rebuild is expected to work on the current database, so that has to be
    // set first.
    KBase2::setCurrentKBase(kbase);
    delegate->rebuild(nullptr);
    EXPECT_TRUE(sheets.asked.empty());
    EXPECT_EQ(contents(*KBase2::currentKBase()), before);
}

// A window with an open question holds the rebuild back. Nothing may be exported until the answer
// is in, and then the rebuild has to go on by itself.
TEST_F(VerifyRebuild, ARebuildWaitsForAWindowThatAsksTheUser)
{
    KBase2* kbase = populated("Waiting.zrBase2", false);
    ASSERT_TRUE(kbase);
    KRecord* loose = kbase->rootGroup()->childrenWhoseTitleIsEqualToString("Loose note").value(0);
    maintenancetest::MaintenanceWindow* window = windowOf(loose);
    ASSERT_TRUE(window);
    window->needsUser = true;
    delegate->rebuildKBase(kbase);
    EXPECT_TRUE(exchange.events.isEmpty());
    window->answer(true);
    // Lets the queued events run, in which the waiting rebuild is taken up again.
    QCoreApplication::processEvents();
    ASSERT_FALSE(exchange.events.isEmpty());
    EXPECT_TRUE(exchange.events[0].startsWith("export "))
        << exchange.events.join(", ").toStdString();
    // The work folder is gone once a rebuild has succeeded, so this shows that it ran to its end.
    EXPECT_FALSE(QFileInfo::exists(kbase->resolvedPath() + "/Rebuild"));
}

// Sends each command by its selector name, as a menu item would, and recognises the method reached
// by what it leaves: an alert, rows in the chooser, or the "LastBackup" setting. All cases share
// one database, so rebuild and restore are cancelled.
TEST_F(VerifyRebuild, TheToolsCommandsReachTheDelegateAsActions)
{
    KBase2* kbase = populated("Routed.zrBase2");
    ASSERT_TRUE(kbase);
    struct Case {
        const char* selector;
        QList<int> answers;
        QStringList alerts;
        bool chooser;
    };
    const Case cases[] = {
        {"verify:", {}, {"Verification"}, false},
        {"rebuild:", {platform::AlertAlternateReturn}, {"Rebuild Database"}, false},
        {"restoreBackup:", {}, {}, true},
        {"compress:", {}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        sheets.asked.clear();
        sheets.answers.assign(c.answers.begin(), c.answers.end());
        chooserRows.clear();
        chooserAnswer = QString(); // the chooser is cancelled
        kbase->settings().remove("LastBackup");
        EXPECT_TRUE(platform::ActionRouter::respondsToAction(delegate.get(), c.selector));
        EXPECT_TRUE(platform::ActionRouter::shared().sendAction(c.selector, delegate.get(), kbase));
        EXPECT_EQ(alertTitles(), c.alerts);
        EXPECT_EQ(!chooserRows.isEmpty(), c.chooser);
        // The selector is wrapped in a QString because comparing two char pointers would compare
        // addresses instead of text.
        EXPECT_EQ(kbase->settings().contains("LastBackup"), QString(c.selector) == "compress:");
        EXPECT_TRUE(kbase->isValid());
    }
}

// Builds an exported folder by hand and checks three things: the request handed to the importer,
// the rebuilding flag around it, and the records that come out.
TEST_F(VerifyRebuild, AnExportedFolderIsImportedInRebuildingMode)
{
    KBase2* kbase = openNew("Import.zrBase2");
    ASSERT_TRUE(kbase);
    const QString folder = path("Exported");
    ASSERT_TRUE(QDir().mkpath(folder + "/0"));
    zarotest::writeFile(folder + "/0/0", "inside");
    zarotest::writeFile(folder + "/1", "beside");
    // Each folder level has its own list, keyed by file name. The outer one makes "0" the group
    // Box and "1" the text Sheet, and the list inside "0" names the file 0/0 Inner, which gives
    // Box/Inner.
    platform::PropertyList::writeFile(
        QVariantMap{{"0", QVariantMap{{"title", "Box"}, {"type", int(GroupType)}}},
                    {"1", QVariantMap{{"title", "Sheet"}, {"type", int(PlainTextType)}}}},
        folder + "/storage.plist");
    platform::PropertyList::writeFile(
        QVariantMap{{"0", QVariantMap{{"title", "Inner"}, {"type", int(PlainTextType)}}}},
        folder + "/0/storage.plist");

    // The number passed last is the reason given to the plug-ins; it returns below as "plugins 4".
    EXPECT_TRUE(KBase2Conversion::openExportedFilesAtPath(*kbase, folder, 4));
    ASSERT_EQ(exchange.imports.size(), 1u);
    const MaintenanceImport& request = exchange.imports[0];
    QStringList paths = request.paths;
    paths.sort();
    // Just the top level is passed on, with the list file among it, hence "import 3"; what is
    // inside "0" is left to the importer. Both sides are sorted, so the order of the listing
    // doesn't matter.
    EXPECT_EQ(paths, QStringList({folder + "/0", folder + "/1", folder + "/storage.plist"}));
    EXPECT_EQ(request.storage.value("0").toMap().value("title").toString(), "Box");
    EXPECT_EQ(request.group, kbase->rootGroup());
    EXPECT_EQ(request.whatFiles, 0x2f);
    EXPECT_TRUE(request.progress);
    EXPECT_EQ(exchange.rebuildingDuringImport, QList<bool>{true});
    EXPECT_FALSE(kbase->rebuilding());
    EXPECT_EQ(contents(*kbase), QStringList({"Box", "Box/Inner = inside", "Sheet = beside"}));
    // The order counts: the plug-ins and the metadata follow the import, so they meet a filled
    // database.
    EXPECT_EQ(exchange.events, QStringList({"import 3", "plugins 4", "metadata 1"}));

    // What cannot be filled answers NO without importing.
    struct Refusal {
        const char* name;
        KBase2* kbase;
        QString folder;
    };
    // A database that was created but not set up. This variable keeps it alive while the table
    // holds a plain pointer to it.
    auto invalid = KBase2::KBase();
    const Refusal refusals[] = {
        {"no such folder", kbase, path("Nowhere")},
        {"a file, not a folder", kbase, folder + "/1"},
        {"no database", invalid.get(), folder},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        exchange.imports.clear();
        zarotest::LogCapture log;
        EXPECT_FALSE(KBase2Conversion::openExportedFilesAtPath(*r.kbase, r.folder, 4));
        EXPECT_TRUE(exchange.imports.empty());
        EXPECT_FALSE(log.lines().isEmpty());
    }

    // A failed import is no success.
    exchange.failImport = true;
    EXPECT_FALSE(KBase2Conversion::openExportedFilesAtPath(*kbase, folder, 4));
    // The flag has to be dropped after a failed import as well, or the database would stay in
    // rebuilding mode.
    EXPECT_FALSE(kbase->rebuilding());
}

// The rebuild as the program runs it: the real export writes the contents
// out with their storage lists and the real import reads them back.
TEST_F(VerifyRebuild, ARebuildThroughTheRealExportAndImportBringsEverythingBack)
{
    // Creates records as the usual test services do, and keeps the reasons given to the plug-ins
    // so that the end of the test can look for the rebuild's.
    struct Recording : dbtest::CreatingServices {
        using CreatingServices::CreatingServices;
        QList<int> reasons;
        void reinitializePluginsForKBase(KBase2&, int reason) override { reasons << reason; }
    } recording{clock};
    KBaseServices::setShared(&recording);
    installExchangeServices();

    KBase2* kbase = populated("Real.zrBase2", false);
    ASSERT_TRUE(kbase);
    KRecord* papers = nullptr;
    for (kernel::Node* node : kbase->rootGroup()->tableChildren())
        if (auto* record = dynamic_cast<KRecord*>(node); record && record->title() == "Papers") papers = record;
    ASSERT_TRUE(papers);
    KRecord* inner = folder(*kbase, "Inner", papers);
    fileRecord(*kbase, "deep.txt", "deep text", inner);
    // A space, an ampersand and angle brackets have to survive both as a file name and as text in
    // the storage list.
    fileRecord(*kbase, "odd name & <tag>.txt", "odd text", papers);
    fileRecord(*kbase, "thrown.txt", "thrown away", kbase->trashGroup());
    ASSERT_TRUE(kbase->forceFlush());
    const QStringList before = contents(*kbase);
    // Makes sure that the nested record is in the list at all; without it the comparison after the
    // rebuild would say nothing about deeper levels.
    ASSERT_TRUE(before.contains("Papers/Inner/deep.txt = deep text")) << before.join("\n").toStdString();

    delegate->rebuild(delegate.get());
    EXPECT_EQ(alertTitles(), QStringList{"Rebuild Database"}) << messages().join("\n").toStdString();
    ASSERT_TRUE(kbase->isValid());
    EXPECT_FALSE(kbase->rebuilding());
    EXPECT_EQ(contents(*kbase), before);
    // The trash's contents come back into the trash.
    QStringList inTrash;
    for (kernel::Node* node : kbase->trashGroup()->tableChildren())
        if (auto* record = dynamic_cast<KRecord*>(node)) inTrash << record->title();
    EXPECT_EQ(inTrash, QStringList{"thrown.txt"});
    // The extension plug-ins hear of the rebuilt database.
    EXPECT_TRUE(recording.reasons.contains(KBase2Conversion::kReasonRebuilt));

    // And it is all on the disk.
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    KBase2* again = openNew("Real.zrBase2");
    ASSERT_TRUE(again);
    EXPECT_EQ(contents(*again), before);
    MaintenanceServices::setShared(&exchange);
    KBaseServices::setShared(&services);
}

} // namespace
