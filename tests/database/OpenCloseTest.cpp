// Opening packages, the special groups, closing and the backup generations.

#include "OpenCloseSupport.h"

#include "Zaro/database/KBaseInteraction.h"
#include "Zaro/database/ProgressHandler.h"
#include "frameworks/kernel/Brain.h"
#include "frameworks/kernel/Node.h"
#include "frameworks/kernel/SearchIndex.h"
#include "platform/Dates.h"
#include "platform/FaultPlan.h"
#include "platform/PropertyList.h"
#include "platform/UserDefaults.h"

#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using namespace dbtest;

const QStringList kSpecialTables{"Root", "Trash", "Tags", "ComeIn"};

// The entry names of a zip archive, as libarchive reads them.
QStringList zipEntries(const QString& archive)
{
    QStringList names;
    ::archive* a = archive_read_new();
    archive_read_support_format_zip(a);
    if (archive_read_open_filename(a, QFile::encodeName(archive).constData(), 10240) ==
        ARCHIVE_OK) {
        archive_entry* entry = nullptr;
        while (archive_read_next_header(a, &entry) == ARCHIVE_OK)
            names << QString::fromUtf8(archive_entry_pathname(entry));
    }
    archive_read_free(a);
    return names;
}

TEST_F(OpenCloseTest, NewPackageGetsFilesSettingsAndOneOfEachSpecialGroup)
{
    const QString package = path("New.zrBase2");
    int result = -2;
    KBase2* kbase = open(package, &result);
    ASSERT_TRUE(kbase->isValid());
    EXPECT_EQ(result, KBase2::Opened);
    EXPECT_TRUE(interaction.alerts.empty());
    for (int n = 1; n <= 10; ++n)
        EXPECT_TRUE(QFileInfo::exists(package + QStringLiteral("/Zaro-%1.zrMeta").arg(n))) << n;
    EXPECT_TRUE(settingsFile(package).value("LastBackup").toDateTime().isValid());
    EXPECT_EQ(kbase->filesPath(), kbase->resolvedPath() + "/Files.noindex");
    EXPECT_FALSE(kbase->filesPath().endsWith(u'/'));
    for (const QString& table : kSpecialTables)
        EXPECT_EQ(groupsWithTable(*kbase, table), 1) << table.toStdString();
    // Shared groups are never tags; the static marking keeps them out of
    // classification.
    EXPECT_TRUE(kbase->trashGroup()->excludeFromClassification());
    EXPECT_TRUE(kbase->trashGroup()->excludeFromTagging());
    EXPECT_TRUE(kbase->tagsGroup()->excludeFromClassification());
    EXPECT_TRUE(kbase->incomingGroup()->excludeFromClassification());
    EXPECT_FALSE(kbase->rootGroup()->excludeFromClassification());
    EXPECT_TRUE(openServices.events.contains("stream on"));
    EXPECT_EQ(kbase->initialErrors(), 0u);
    EXPECT_TRUE(kbase->canRepair());

    // Every special group survives a reopen, and nothing new is made.
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    KBase2* again = open(package, &result);
    ASSERT_TRUE(again->isValid());
    EXPECT_EQ(result, KBase2::Opened);
    for (const QString& table : kSpecialTables)
        EXPECT_EQ(groupsWithTable(*again, table), 1) << table.toStdString();
    EXPECT_FALSE(again->createRoot());
    EXPECT_TRUE(again->rootGroup()->isRoot());
    EXPECT_TRUE(again->trashGroup()->isTrash());
}

// After an open the word lists of the text net's common words are made on
// the idle time that follows, a slice at a time; nothing while the brain is
// held by a change.
TEST_F(OpenCloseTest, TheSearchListsAreMadeAheadOnTheIdleTimeAfterAnOpen)
{
    const QString package = path("Words.zrBase2");
    {
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        kernel::Net* textNet = kbase->brain()->neuralNetAtIndex(4);
        kernel::Net::AtomizeOptions options;
        options.wordMode = options.stringMode = 0x94;
        for (int i = 0; i < 4200; ++i) {
            auto* record =
                dynamic_cast<KRecord*>(kbase->databaseNet()->createRow(QList<kernel::Node*>{}));
            ASSERT_TRUE(record && kbase->rootGroup()->addChild(record));
            record->setField(textNet->atomizeString(QStringLiteral("common w%1").arg(i), options),
                             4);
        }
        ASSERT_TRUE(kbase->forceFlush());
        kbase->closeAndInvalidateDatabase(false);
    }
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    kernel::NetSearchIndex& index = kbase->brain()->neuralNetAtIndex(4)->searchIndex();
    EXPECT_EQ(index.keptEntries(), 0u);
    kbase->lockBrain();
    clock.advance(1.0);
    EXPECT_EQ(index.keptEntries(), 0u);
    kbase->unlockBrain();
    clock.advance(1.0);
    EXPECT_GE(index.keptEntries(), 4200u);
}

TEST_F(OpenCloseTest, NetOptionsFollowTheirIndex)
{
    KBase2* kbase = open(path("Nets.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    for (int i = 0; i < 10; ++i) {
        kernel::Net* net = kbase->netAtIndex(i);
        ASSERT_NE(net, nullptr);
        EXPECT_EQ(net->netID(), quint32(i));
        const bool text = i != 7 && i != 8;
        EXPECT_EQ(net->atomizeWords2Strings(), text) << i;
        EXPECT_EQ(net->atomizeCaseInsensitive(), text && i != 0) << i;
        const bool indexed = text && i != 0 && i != 6;
        EXPECT_EQ(net->indexed(), indexed) << i;
        if (text && i != 0) {
            EXPECT_EQ(net->contentFlags(), 0x8000) << i;
        }
    }
    EXPECT_EQ(kbase->netAtIndex(7)->cacheSize(), 65536u);
    EXPECT_TRUE(kbase->brain()->delayedDeleteAfterFlush());
    EXPECT_TRUE(kbase->brain()->recycleDeletedBlocks());
}

TEST_F(OpenCloseTest, OpenThroughALinkUsesTheResolvedPath)
{
    const QString package = path("Real.zrBase2");
    QDir().mkpath(package);
    ASSERT_TRUE(QFile::link(package, path("Link.zrBase2")));
    KBase2* kbase = open(path("Link.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    EXPECT_EQ(kbase->resolvedPath(), QFileInfo(package).canonicalFilePath());
    EXPECT_EQ(kbase->filesPath(), kbase->resolvedPath() + "/Files.noindex");
}

TEST_F(OpenCloseTest, ASecondOpenBesideALiveHolderIsRefusedWhateverTheAnswer)
{
    const QString package = path("Busy.zrBase2");
    KBase2* first = open(package);
    ASSERT_TRUE(first->isValid());

    // Two writers damage a database: the holder keeps it alone.
    for (int button : {0, 1}) {
        SCOPED_TRACE(button);
        interaction.alerts.clear();
        interaction.answers = {button};
        int result = -2;
        KBase2* second = open(package, &result);
        ASSERT_EQ(interaction.alerts.size(), 1u);
        EXPECT_EQ(interaction.alerts[0].title, "Database is already in use!");
        EXPECT_FALSE(second->isValid());
        EXPECT_EQ(result, KBase2::OpenFailed);
        EXPECT_EQ(second->openProblem(), KBase2::OpenProblem::InUseHere);
        EXPECT_EQ(second->showHolderRequested(), button == 1);
    }
}

TEST_F(OpenCloseTest, PackageThatCannotBeCreatedFailsWithAnAlert)
{
    // A regular file where the package folder should be.
    const QString package = path("Blocked.zrBase2");
    zarotest::writeFile(package, "not a folder");
    int result = -2;
    KBase2* kbase = open(package, &result);
    EXPECT_FALSE(kbase->isValid());
    EXPECT_EQ(result, KBase2::OpenFailed);
    ASSERT_EQ(interaction.alerts.size(), 1u);
    EXPECT_EQ(interaction.alerts[0].title, "Initialization");
    EXPECT_EQ(interaction.alerts[0].message, "Database couldn't be created!");
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
}

TEST_F(OpenCloseTest, DidAuthenticateChoosesTheMetadataRefresh)
{
    const QByteArray thisHost = KBase2::hostKeyForAddress(KBase2::primaryMACAddress());
    struct Case {
        const char* name;
        int action;
        QVariant isOpen;
        QVariant host; // invalid: no key
        QString expected;
    };
    const Case cases[] = {
        {"restored", KBase2::kActionRestored, {}, thisHost, "all"},
        {"rebuilt", KBase2::kActionRebuilt, true, QByteArray("x"), "missing unchecked"},
        {"left open", KBase2::kActionOpen, true, thisHost, "missing checked"},
        {"other host", KBase2::kActionOpen, {}, QByteArray("other"), "missing checked"},
        {"no host", KBase2::kActionOpen, {}, {}, "missing checked"},
        {"closed here",
         KBase2::kActionOpen,
         {},
         thisHost,
         thisHost.isEmpty() ? "missing checked" : "missing unchecked"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QStringLiteral("Auth%1.zrBase2").arg(n++));
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        EXPECT_EQ(KBase2::numberOfKBases(), n - 1);
        if (c.isOpen.isValid()) kbase->settings().insert("isOpen", c.isOpen);
        if (c.host.isValid()) kbase->settings().insert("openedByHost", c.host);
        openServices.events.clear();
        kbase->didAuthenticate(c.action);
        EXPECT_TRUE(openServices.events.contains(c.expected))
            << openServices.events.join(", ").toStdString();
        EXPECT_EQ(KBase2::currentKBase(), kbase);
        const QVariantMap stored = settingsFile(package);
        EXPECT_TRUE(stored.value("isOpen").toBool());
        EXPECT_EQ(stored.value("openedByHost").toByteArray(), thisHost);
        // The address itself never reaches the file.
        const QByteArray address = KBase2::primaryMACAddress();
        if (!address.isEmpty()) {
            EXPECT_NE(stored.value("openedByHost").toByteArray(), address);
        }
    }
}

TEST_F(OpenCloseTest, AuthenticateComparesWithTheStoredLogin)
{
    KBase2* kbase = open(path("Login.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    EXPECT_TRUE(kbase->authenticate()); // no login stored: nothing asked
    EXPECT_TRUE(interaction.loginInfos.isEmpty());
    kbase->setUser("ann", "secret");
    struct Case {
        bool confirmed;
        QString user, password;
        bool expected;
    };
    for (const Case& c :
         {Case{true, "ann", "secret", true}, Case{true, "ann", "wrong", false},
          Case{true, "bob", "secret", false}, Case{false, "ann", "secret", false}}) {
        SCOPED_TRACE((c.user + "/" + c.password).toStdString());
        interaction.loginAnswer = c.confirmed;
        interaction.typedUser = c.user;
        interaction.typedPassword = c.password;
        EXPECT_EQ(kbase->authenticate(), c.expected);
    }
    EXPECT_EQ(interaction.loginInfos.value(0), "Database:\n " + kbase->path());
}

TEST_F(OpenCloseTest, BackupScheduleFollowsTheMode)
{
    const double now = platform::referenceSecondsNow();
    auto daysAgo = [&](double days) {
        return QVariantMap{
            {"LastBackup", platform::dateFromReferenceSeconds(now - days * 86400.0)}};
    };
    struct Case {
        int mode;
        QVariantMap settings;
        bool due;
    };
    const Case cases[] = {
        {2, daysAgo(6), false},   {2, daysAgo(8), true},    {2, {}, false},
        {0, daysAgo(400), false}, {1, daysAgo(1.01), true}, {1, daysAgo(0.9), false},
        {3, daysAgo(30), false},  {3, daysAgo(32), true},   {4, daysAgo(0.05), true},
        {9, daysAgo(400), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(KBase2::shouldBackupNow(c.settings, c.mode, now), c.due);
    }
}

TEST_F(OpenCloseTest, BackupRotatesTheGenerations)
{
    const QString package = path("Rotate.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    for (const QString& name :
         {QString("Backup"), QString("Backup.0"), QString("Backup.1"), QString("Backup.2")}) {
        QDir().mkpath(package + "/" + name);
        zarotest::writeFile(package + "/" + name + "/marker", name.toUtf8());
    }
    kbase->settings().remove("LastBackup");
    ASSERT_TRUE(kbase->backupNow());
    auto marker = [&](const QString& name) {
        QFile file(package + "/" + name + "/marker");
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };
    EXPECT_EQ(marker("Backup"), "");
    EXPECT_TRUE(kbase->brain()->hasBackupInFolder("Backup"));
    EXPECT_EQ(marker("Backup.0"), "Backup");
    EXPECT_EQ(marker("Backup.1"), "Backup.0");
    EXPECT_EQ(marker("Backup.2"), "Backup.1");
    EXPECT_FALSE(QFileInfo::exists(package + "/Backup.3"));
    EXPECT_FALSE(QFileInfo::exists(package + "/Backup.new"));
    EXPECT_TRUE(settingsFile(package).value("LastBackup").toDateTime().isValid());
}

TEST_F(OpenCloseTest, CloseDatabasesClosesLastToFirstAndMarksThemClosed)
{
    KBase2* a = open(path("A.zrBase2"));
    KBase2* b = open(path("B.zrBase2"));
    ASSERT_TRUE(a->isValid() && b->isValid());
    a->didAuthenticate(KBase2::kActionOpen);
    b->didAuthenticate(KBase2::kActionOpen);
    ASSERT_TRUE(settingsFile(path("A.zrBase2")).value("isOpen").toBool());
    KBase2* c = open(path("C.zrBase2"));
    c->didAuthenticate(KBase2::kActionOpen);
    // c is current (first); the registry's last is a.
    ASSERT_EQ(*KBase2::KBases(), (QList<KBase2*>{c, b, a}));
    openServices.events.clear();
    openServices.flushed.clear();
    KBase2::closeDatabases();
    EXPECT_EQ(openServices.flushed, (QStringList{"A", "B", "C"}));
    EXPECT_EQ(KBase2::numberOfKBases(), 0);
    EXPECT_FALSE(a->isValid());
    EXPECT_FALSE(b->isValid());
    EXPECT_FALSE(settingsFile(path("A.zrBase2")).contains("isOpen"));
    EXPECT_FALSE(settingsFile(path("B.zrBase2")).contains("isOpen"));
    EXPECT_EQ(openServices.events.count("plugins 2"), 3);
}

TEST_F(OpenCloseTest, OpenWithProgressReportsNoErrorsForAHealthyPackage)
{
    HeadlessProgress progress;
    const QString package = path("Healthy.zrBase2");
    int result = -2;
    KBase2* kbase = open(package, &result, &progress);
    ASSERT_TRUE(kbase->isValid());
    EXPECT_EQ(result, KBase2::Opened);
    EXPECT_TRUE(interaction.alerts.empty());
}

TEST_F(OpenCloseTest, FailingFlushAtCloseLeavesTheOpenMark)
{
    struct Case {
        const char* name;
        int code;
    };
    for (const Case& c : {Case{"at quit", KBase2::kCloseAtQuit},
                          Case{"before a restore", KBase2::kCloseBeforeRestore}}) {
        SCOPED_TRACE(c.name);
        platform::ScopedFaultPlan plan; // active from the open on
        const QString package = path(QStringLiteral("Stuck%1.zrBase2").arg(c.code));
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        kbase->didAuthenticate(KBase2::kActionOpen);
        kbase->rootGroup()->setLabel(3);
        kbase->rootGroup()->needsFlush();
        kbase->needsFlush();
        openServices.events.clear();
        plan->reset();
        // The kernel's transaction cannot take its lock; the settings file
        // could still be written.
        plan->failCall(platform::FileOperation::Lock, 1, platform::FileFault::IOError);
        kbase->willCloseDatabase(c.code);
        ASSERT_TRUE(plan->hasFired());
        EXPECT_TRUE(kbase->shouldFlush());
        EXPECT_TRUE(settingsFile(package).value("isOpen").toBool());
        EXPECT_TRUE(kbase->settings().value("isOpen").toBool());
        // The metadata files go before a restore all the same.
        EXPECT_EQ(openServices.events.contains("remove metadata"),
                  c.code == KBase2::kCloseBeforeRestore);
        kbase->closeAndInvalidateDatabase(false);
    }
}

TEST_F(OpenCloseTest, FailingBackupCopyKeepsTheGenerationsAndTheDate)
{
    struct Case {
        const char* name;
        platform::FileOperation operation;
        platform::FileFault fault;
    };
    const Case cases[] = {
        {"write out of space", platform::FileOperation::Write, platform::FileFault::NoSpace},
        {"open fails", platform::FileOperation::Open, platform::FileFault::IOError},
        {"crash", platform::FileOperation::Write, platform::FileFault::Crash},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScopedFaultPlan plan;
        const QString package = path(QStringLiteral("Keep%1.zrBase2").arg(n++));
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        for (const QString& name : {QString("Backup"), QString("Backup.0")}) {
            QDir().mkpath(package + "/" + name);
            zarotest::writeFile(package + "/" + name + "/marker", name.toUtf8());
        }
        const QVariant lastBackup = settingsFile(package).value("LastBackup");
        plan->reset();
        plan->failCall(c.operation, 1, c.fault);
        EXPECT_FALSE(kbase->backupNow());
        plan->reset();
        for (const QString& name : {QString("Backup"), QString("Backup.0")}) {
            QFile file(package + "/" + name + "/marker");
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            EXPECT_EQ(QString::fromUtf8(file.readAll()), name);
        }
        EXPECT_FALSE(QFileInfo::exists(package + "/Backup.1"));
        EXPECT_EQ(settingsFile(package).value("LastBackup"), lastBackup);
        kbase->closeAndInvalidateDatabase(false);
    }
}

TEST_F(OpenCloseTest, DestinationForServices)
{
    KBase2* kbase = open(path("Dest.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    KBase2* readOnly = nullptr;
    {
        // A second, read-only database of its own package.
        const QString package = path("Locked.zrBase2");
        KBase2* writer = open(package);
        ASSERT_TRUE(writer->isValid());
        EXPECT_TRUE(writer->shouldFlush()); // the new special groups
        writer->willCloseDatabase(KBase2::kCloseAtQuit);
        writer->closeAndInvalidateDatabase(false);
        owned.push_back(KBase2::KBase());
        readOnly = owned.back().get();
        ASSERT_TRUE(readOnly->setUpWithBrain(openBrain(package, true), package,
                                             package + "/Files.noindex", true));
        ASSERT_TRUE(readOnly->initKBase(false) == false && readOnly->isValid());
    }
    KRecord* chosen = kbase->rootGroup();
    struct Case {
        const char* name;
        KBase2* current;
        int mode;
        bool progress;
        bool panelAnswers;
        bool ask;
        KRecord* expected;
        bool cancelled;
        int panels;
    };
    const Case cases[] = {
        {"asks", kbase, 0, false, true, true, chosen, false, 1},
        {"cancelled", kbase, 0, false, false, true, nullptr, true, 1},
        {"progress runs", kbase, 0, true, true, true, kbase->incomingGroup(), false, 0},
        {"mode 2", kbase, 2, false, true, true, kbase->incomingGroup(), false, 0},
        {"not asked", kbase, 0, false, true, false, kbase->incomingGroup(), false, 0},
        {"read-only", readOnly, 2, false, true, true, nullptr, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KBase2::addKBase(c.current);
        KBase2::setCurrentKBase(c.current);
        openServices.destination = c.mode;
        openServices.progressRuns = c.progress;
        interaction.panels = 0;
        interaction.destination = c.panelAnswers ? chosen : nullptr;
        bool cancelled = !c.cancelled;
        EXPECT_EQ(KBase2::destinationForServices(c.ask, &cancelled, nullptr, nullptr), c.expected);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(interaction.panels, c.panels);
    }
    EXPECT_EQ(KBase2::inbox(), nullptr);
    EXPECT_FALSE(kbase->isInbox());
}

TEST_F(OpenCloseTest, BackupToPathRefusesPlacesInsideThePackage)
{
    const QString package = path("Guard.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    QDir().mkpath(package + "/Inner");
    ASSERT_TRUE(QFile::link(package + "/Inner", path("Alias")));
    ASSERT_TRUE(QFile::link(path(), path("Up")));
    const QStringList before = filesBelow(package);
    struct Case {
        const char* name;
        QString folder;
    };
    const Case cases[] = {
        {"empty", ""},
        {"relative", "Copies/Backup"},
        {"inside", package + "/Copy"},
        {"the package", package},
        {"through ..", path("Elsewhere/../Guard.zrBase2/Copy")},
        {"through .. twice", path("a/b/../../Guard.zrBase2/Inner/../Copy")},
        {"through a link", path("Alias/Copy")},
        {"through a link above", path("Up/Guard.zrBase2/Copy")},
        {"through a link and ..", path("Alias/../Copy")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(kbase->backupToPath(c.folder, true));
        EXPECT_FALSE(
            kbase->compressToPath(c.folder.isEmpty() ? c.folder : c.folder + "/Archive.zip"));
        EXPECT_EQ(filesBelow(package), before);
    }
    EXPECT_FALSE(QFileInfo::exists(path("Elsewhere")));

    // Names are compared as the file system does: a name that differs in
    // case is another folder, outside the package.
    const QString other = path("guard.zrBase2/Copy");
    EXPECT_TRUE(kbase->backupToPath(other, false));
    EXPECT_TRUE(QFileInfo::exists(other + "/Zaro-1.zrMeta"));
    EXPECT_EQ(filesBelow(package), before);
}

TEST_F(OpenCloseTest, BackupToPathCopiesNetsSettingsAndFiles)
{
    const QString package = path("Copied.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    zarotest::writeFile(kbase->filesPath() + "/a/note.txt", "note");
    for (bool files : {false, true}) {
        SCOPED_TRACE(files);
        const QString target = path(files ? "WithFiles" : "Plain");
        ASSERT_TRUE(kbase->backupToPath(target, files));
        for (int n = 1; n <= 10; ++n)
            EXPECT_TRUE(QFileInfo::exists(target + QStringLiteral("/Zaro-%1.zrMeta").arg(n)));
        EXPECT_TRUE(platform::PropertyList::readFile(target + "/Settings.plist")
                        .toMap()
                        .contains("LastBackup"));
        EXPECT_EQ(QFileInfo::exists(target + "/Files.noindex/a/note.txt"), files);
    }
}

TEST_F(OpenCloseTest, CompressToPathArchivesThePackageFolderWithItsOwnItems)
{
    const QString package = path("Zipped.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    zarotest::writeFile(kbase->filesPath() + "/note.txt", "note");
    zarotest::writeFile(package + "/Stray.txt", "not ours");
    QDir().mkpath(package + "/Backup");
    const QString archive = path("Out/Zipped.zip");
    ASSERT_TRUE(kbase->compressToPath(archive));

    const QStringList names = zipEntries(archive);

    QStringList tops;
    for (const QString& name : names)
        tops << name.section(u'/', 0, 0);
    tops.removeDuplicates();
    EXPECT_EQ(tops, QStringList{"Zipped.zrBase2"});
    QStringList items;
    for (const QString& name : names)
        items << name.section(u'/', 1, 1);
    items.removeAll(QString());
    items.removeDuplicates();
    items.sort();
    QStringList expected{"Files.noindex", "Settings.plist"};
    for (int n = 1; n <= 10; ++n)
        expected << QStringLiteral("Zaro-%1.zrMeta").arg(n);
    expected.sort();
    EXPECT_EQ(items, expected);
    EXPECT_TRUE(names.contains("Zipped.zrBase2/Files.noindex/note.txt"));
    // Nothing left the package on the way.
    EXPECT_TRUE(QFileInfo::exists(package + "/Stray.txt"));
    EXPECT_TRUE(QFileInfo::exists(package + "/Backup"));
    EXPECT_FALSE(QFileInfo::exists(path(".Zipped.zrBase2")));
}

TEST_F(OpenCloseTest, UnknownVersionIsReportedAndNotOpened)
{
    const QString package = path("Future.zrBase2");
    {
        KBase2* kbase = open(package);
        ASSERT_TRUE(kbase->isValid());
        kbase->willCloseDatabase(KBase2::kCloseAtQuit);
        kbase->closeAndInvalidateDatabase(false);
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(package + "/Zaro-4.zrMeta").constData(), &db),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "UPDATE meta SET value = 999 WHERE key = 'format'", nullptr, nullptr,
                           nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    int result = -2;
    KBase2* kbase = open(package, &result);
    EXPECT_EQ(result, KBase2::OpenedUnknownVersion);
    EXPECT_FALSE(kbase->isValid());
    ASSERT_EQ(interaction.alerts.size(), 1u);
    EXPECT_EQ(interaction.alerts[0].title, "Initialization");
    EXPECT_EQ(interaction.alerts[0].message, "Unknown version of database files!");
}

TEST_F(OpenCloseTest, InitialVerificationOffersRebuildAndBackup)
{
    HeadlessProgress progress;
    struct Case {
        const char* name;
        bool withProgress;
        bool choose;
        bool backup;
        int button;
        int result;
        QStringList buttons; // empty: no alert
    };
    const QStringList withBackup{"Ignore", "Rebuild", "Use Backup"};
    const Case cases[] = {
        {"ignore", true, true, true, 0, KBase2::OpenedIgnoringErrors, withBackup},
        {"rebuild", true, true, true, 1, KBase2::OpenedForRebuild, withBackup},
        {"use backup", true, true, true, 2, KBase2::OpenedForBackup, withBackup},
        {"no backup", true, true, false, 1, KBase2::OpenedForRebuild, {"Ignore", "Rebuild"}},
        {"not choosing", true, false, false, 0, KBase2::OpenedIgnoringErrors, {"OK", "Rebuild"}},
        {"no progress", false, true, true, 1, KBase2::Opened, {}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QStringLiteral("Damaged%1.zrBase2").arg(n++));
        {
            KBase2* kbase = open(package);
            ASSERT_TRUE(kbase->isValid());
            kbase->willCloseDatabase(KBase2::kCloseAtQuit);
            if (c.backup) {
                ASSERT_TRUE(kbase->brain()->backupCopy(true, "Backup"));
            }
            kbase->closeAndInvalidateDatabase(false);
        }
        ASSERT_TRUE(QFile::remove(package + "/Zaro-3.zrMeta"));
        interaction.alerts.clear();
        interaction.answers = {c.button};
        owned.push_back(KBase2::KBase());
        KBase2* kbase = owned.back().get();
        const int result = kbase->openDatabaseAtPath(package, c.withProgress ? &progress : nullptr,
                                                     c.choose, true, false);
        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(kbase->isValid());
        EXPECT_GT(kbase->initialErrors(), 0u);
        if (c.buttons.isEmpty()) {
            EXPECT_TRUE(interaction.alerts.empty());
        } else {
            ASSERT_EQ(interaction.alerts.size(), 1u);
            EXPECT_EQ(interaction.alerts[0].title, "Initial Verification");
            EXPECT_EQ(interaction.alerts[0].message,
                      QStringLiteral("Found %1 major file errors.\n Please rebuild your database "
                                     "and verify the contents afterwards!")
                          .arg(kbase->initialErrors()));
            EXPECT_EQ(interaction.alerts[0].buttons, c.buttons);
        }
        kbase->closeAndInvalidateDatabase(false);
    }
}

TEST_F(OpenCloseTest, NewDatabaseGetsTheDefaultSmartGroupsOnce)
{
    const QString package = path("Smart.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    struct Expected {
        QString name;
        bool duplicates;
        int age;
        int unread;
        unsigned type;
    };
    // Only "Duplicates" looks at documents alone (127); the others take
    // every content type (63).
    const Expected expected[] = {
        {"Duplicates", true, 0, -1, 127},        {"Today", false, 1, -1, 63},
        {"Yesterday", false, 2, -1, 63},         {"Unread", false, 0, 1, 63},
        {"All PDF Documents", false, 0, -1, 12}, {"All Images", false, 0, -1, 11},
    };
    ASSERT_EQ(openServices.smartGroups.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        const KBaseSmartGroupConditions& got = openServices.smartGroups[i];
        SCOPED_TRACE(got.name.toStdString());
        EXPECT_EQ(got.name, expected[i].name);
        EXPECT_EQ(got.duplicatesOnly, expected[i].duplicates);
        EXPECT_EQ(got.modificationAge, expected[i].age);
        EXPECT_EQ(got.unread, expected[i].unread);
        EXPECT_EQ(got.contentType, expected[i].type);
        EXPECT_EQ(got.label, 0x7FFFFFFFu);
        EXPECT_EQ(got.checked, -1);
        EXPECT_EQ(got.locked, -1);
        EXPECT_EQ(openServices.smartGroupParents.value(int(i)), kbase->rootGroup());
    }
    kbase->willCloseDatabase(KBase2::kCloseAtQuit);
    kbase->closeAndInvalidateDatabase(false);
    openServices.smartGroups.clear();
    ASSERT_TRUE(open(package)->isValid());
    EXPECT_TRUE(openServices.smartGroups.empty());

    // Not asked for: none.
    owned.push_back(KBase2::KBase());
    EXPECT_EQ(owned.back()->openDatabaseAtPath(path("Plain.zrBase2"), nullptr, true, false, false),
              KBase2::Opened);
    EXPECT_TRUE(openServices.smartGroups.empty());
}

TEST_F(OpenCloseTest, SplitLocation)
{
    struct Case {
        QString location;
        bool quoted;
        QStringList components;
    };
    const Case cases[] = {
        {"a\\/b/c", true, {"a/b", "c"}},
        {"a\\/b/c", false, {"a\\", "b", "c"}},
        {"/x//y/", true, {"/", "x", "y"}},
        {"/x//y/", false, {"/", "x", "y"}},
        {"Projects/2009", true, {"Projects", "2009"}},
        {"a/./b/../c", false, {"a", "c"}},
        {"a/./b", true, {"a", ".", "b"}},
        {"/", true, {"/"}},
        {"/", false, {"/"}},
        {"", true, {}},
        {QString(), false, {}},
        {"a\\b", true, {"a\\b"}},
        // Decomposed input comes back composed.
        {QString::fromUtf8("Cafe\xcc\x81"), true, {QString::fromUtf8("Caf\xc3\xa9")}},
        {QString(300, u'x') + "/y", true, {QString(300, u'x'), "y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.location + (c.quoted ? " quoted" : "")).toStdString());
        EXPECT_EQ(KBase2::splitLocation(c.location, c.quoted), c.components);
    }
}

TEST_F(OpenCloseTest, UpdatePathsFromVisitsEveryRecordOnceAndFlushes)
{
    KBase2* kbase = open(path("Moved.zrBase2"));
    ASSERT_TRUE(kbase->isValid());
    KRecord* note = makeRecord(*kbase);
    ASSERT_TRUE(addChild(kbase->rootGroup(), note));
    struct Case {
        const char* name;
        QString from;
        bool visits;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"unchanged", kbase->filesPath(), false},
        {"moved", "/old/Files.noindex", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openServices.pathUpdates.clear();
        kbase->updatePathsFrom(c.from);
        if (!c.visits) {
            EXPECT_TRUE(openServices.pathUpdates.isEmpty());
            continue;
        }
        // The special groups, the default smart groups and the note: each once.
        QList<quint32> ids{kbase->rootGroup()->krecordID(), kbase->trashGroup()->krecordID(),
                           kbase->incomingGroup()->krecordID(), kbase->tagsGroup()->krecordID(),
                           note->krecordID()};
        for (KRecord* smartGroup : openServices.madeSmartGroups)
            ids << smartGroup->krecordID();
        std::sort(ids.begin(), ids.end());
        QList<quint32> got = openServices.pathUpdates;
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, ids);
        EXPECT_EQ(openServices.pathsFrom, c.from);
        EXPECT_EQ(openServices.pathsTo, kbase->filesPath());
        EXPECT_FALSE(kbase->shouldFlush()); // flushed at once
        EXPECT_FALSE(kbase->locked());
    }
}

} // namespace

namespace {

TEST_F(OpenCloseTest, CompressToPathOfAReadOnlyDatabaseTakesThePackageWhole)
{
    const QString package = path("Whole.zrBase2");
    {
        KBase2* writer = open(package);
        ASSERT_TRUE(writer->isValid());
        writer->willCloseDatabase(KBase2::kCloseAtQuit);
        writer->closeAndInvalidateDatabase(false);
    }
    zarotest::writeFile(package + "/Stray.txt", "kept");
    zarotest::writeFile(package + "/Backup/old", "kept");
    owned.push_back(KBase2::KBase());
    KBase2* kbase = owned.back().get();
    ASSERT_TRUE(
        kbase->setUpWithBrain(openBrain(package, true), package, package + "/Files.noindex", true));
    kbase->initKBase(false);
    ASSERT_TRUE(kbase->isValid() && kbase->readOnly());
    const QString archive = path("Out/Whole.zip");
    ASSERT_TRUE(kbase->compressToPath(archive));
    const QStringList names = zipEntries(archive);
    for (const char* name :
         {"Whole.zrBase2/Stray.txt", "Whole.zrBase2/Backup/old", "Whole.zrBase2/Zaro-10.zrMeta"})
        EXPECT_TRUE(names.contains(name)) << name;
}

TEST_F(OpenCloseTest, OpenBacksUpOnlyWithAProgressHandlerAndWhenDue)
{
    HeadlessProgress progress;
    struct Case {
        const char* name;
        bool withProgress;
        double daysAgo;
        bool backsUp;
    };
    const Case cases[] = {
        {"due, with progress", true, 8, true},
        {"due, without progress", false, 8, false},
        {"not due", true, 6, false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString package = path(QStringLiteral("Due%1.zrBase2").arg(n++));
        {
            KBase2* kbase = open(package);
            ASSERT_TRUE(kbase->isValid());
            kbase->willCloseDatabase(KBase2::kCloseAtQuit);
            kbase->closeAndInvalidateDatabase(false);
        }
        QVariantMap settings = settingsFile(package);
        const QDateTime last = QDateTime::currentDateTimeUtc().addSecs(qint64(-c.daysAgo * 86400));
        settings.insert("LastBackup", last);
        ASSERT_TRUE(platform::PropertyList::writeFile(settings, package + "/Settings.plist"));
        openServices.mode = 2;
        KBase2* kbase = open(package, nullptr, c.withProgress ? &progress : nullptr);
        ASSERT_TRUE(kbase->isValid());
        EXPECT_EQ(kbase->brain()->madeBackup(), c.backsUp);
        EXPECT_EQ(kbase->brain()->hasBackupInFolder("Backup"), c.backsUp);
        const QDateTime stored = settingsFile(package).value("LastBackup").toDateTime();
        if (c.backsUp) {
            EXPECT_LT(stored.secsTo(QDateTime::currentDateTimeUtc()), 60);
        } else {
            EXPECT_LT(qAbs(stored.secsTo(last)), 2);
        }
        kbase->closeAndInvalidateDatabase(false);
    }
}

TEST_F(OpenCloseTest, OpenedByHostIsAKeyedHashOfTheAddress)
{
    const QByteArray address = QByteArray::fromHex("0a1b2c3d4e5f");
    const QByteArray value = KBase2::hostKeyForAddress(address);
    EXPECT_EQ(value.size(), 32);
    EXPECT_FALSE(value.contains(address));
    EXPECT_EQ(KBase2::hostKeyForAddress(address), value); // the same host tells itself apart
    EXPECT_NE(KBase2::hostKeyForAddress(QByteArray::fromHex("0a1b2c3d4e60")), value);
    EXPECT_TRUE(KBase2::hostKeyForAddress({}).isEmpty());
    const QByteArray mine = KBase2::primaryMACAddress();
    EXPECT_TRUE(mine.isEmpty() || mine.size() == 6);

    // The key stays with the user: what a package carries does not hold it,
    // and another user's key makes another value.
    platform::UserDefaults& defaults = platform::UserDefaults::standardUserDefaults();
    const QByteArray key = defaults.dataForKey("OpenedByHostKey");
    ASSERT_EQ(key.size(), 32);
    const QString package = path("Host.zrBase2");
    KBase2* kbase = open(package);
    ASSERT_TRUE(kbase->isValid());
    kbase->didAuthenticate(KBase2::kActionOpen);
    QFile file(package + "/Settings.plist");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray stored = file.readAll();
    EXPECT_FALSE(stored.contains(key));
    EXPECT_FALSE(stored.contains(key.toBase64()));
    defaults.setObject(QByteArray(32, 'x'), "OpenedByHostKey");
    EXPECT_NE(KBase2::hostKeyForAddress(address), value);
    defaults.removeObjectForKey("OpenedByHostKey");
}

} // namespace
