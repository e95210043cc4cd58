// Converting an old package into a new database end to end, through the
// real export of its rows and the real import: the new database carries
// the old name, comments, login and metadata switch; the old package stays
// as it was, byte for byte; failures answer NO and leave nothing half made.

#include "tests/database/CreateTestSupport.h"
#include "tests/legacy/LegacySupport.h"

#include "Zaro/exchange/import/ImportServices.h"
#include "Zaro/exchange/legacy/KBase1.h"
#include "Zaro/exchange/legacy/LegacyConversion.h"
#include "Zaro/exchange/maintenance/MaintenanceServices.h"
#include "Zaro/exchange/wiring/ExchangeServices.h"
#include "Zaro/record/KRecord.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace legacytest;

namespace {

// Each test writes an old package into the scratch folder, converts it into a second path and then
// compares the report, the new database, the log entries, the alerts and a snapshot of the old
// package. The services, the log and the user defaults are shared by the whole process, so SetUp
// starts from known ones and TearDown takes back what a test changed. A snapshot has to be taken
// after the package is written and before convert() runs, or it proves nothing.
class Conversion : public createtest::CreateTest {
protected:
    void SetUp() override
    {
        createtest::CreateTest::SetUp();
        installExchangeServices();
        // Entries left by an earlier test in this process would otherwise show up in logEntries()
        // and could satisfy or spoil its checks.
        LogDatasource::sharedDatasource()->clear();
    }
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(
            QStringLiteral("Spotlight"));
        ImportServices::setShared(nullptr);
        // A test may have installed a service object that lived on its own stack and is gone by
        // now; the pointer is cleared before the database closes, so that closing cannot reach it.
        MaintenanceServices::setShared(nullptr);
        // The database is closed and destroyed here, before the base fixture's TearDown; left to
        // the member's destructor it would outlive that step. It is null when a test was skipped
        // before converting.
        if (converted) converted->closeAndInvalidateDatabase(false);
        converted.reset();
        createtest::CreateTest::TearDown();
    }

public:
    QString oldPackage() const { return path(QStringLiteral("Old.zrBase")); }
    QString newPackage() const { return path(QStringLiteral("Zaro 2")); }

    // An old database with a group of notes, a rich text, a web link and
    // one row that cannot be written.
    void writeOldDatabase(const QStringList& properties = {"ann", "secret", "Old comments",
                                                           "Old Name"})
    {
        OldPackageWriter w;
        const quint32 plan =
            w.document(QStringLiteral("Plan"), 0, w.text(QStringLiteral("the plan")));
        const quint32 todo =
            w.document(QStringLiteral("Todo.txt"), 0, w.text(QStringLiteral("todo")));
        const quint32 group =
            w.group(QStringLiteral("Projects"), QStringLiteral("Projects"), {plan, todo});
        const quint32 letter = w.document(QStringLiteral("Letter"), KBase1::RTFKind,
                                          w.rtf("{\\rtf1\\ansi Dear {\\b you}}"));
        RowFields url;
        url.columns.insert(KBase1::kURLColumn, Col::t(QStringLiteral("https://example.org/")));
        const quint32 site = w.document(QStringLiteral("Site"), KBase1::LinkKind,
                                        w.text(QStringLiteral("x")), 0, 0, url);
        RowFields bad;
        // An RTFD row whose data column holds bytes that are not RTF: the export has to report it
        // as "Broken: Failed" and go on with the rows after it.
        bad.columns.insert(KBase1::kDataColumn, Col::b("no rtf at all"));
        const quint32 broken = w.document(QStringLiteral("Broken"), KBase1::RTFDKind,
                                          w.text(QStringLiteral("x")), 0, 0, bad);
        // A document the old database kept in its files folder.
        RowFields stored;
        // The path is relative to the package's Files folder, so "./kept/stored.txt" must match
        // the file written at the end of this helper.
        stored.columns.insert(KBase1::kPathColumn, Col::t(QStringLiteral("./kept/stored.txt")));
        stored.links.insert(KBase1::kPathLink, w.text(QStringLiteral("p")));
        stored.links.insert(KBase1::kStoredFileLink, w.text(QStringLiteral("s")));
        const quint32 file = w.document(QStringLiteral("Stored.txt"), 0,
                                        w.text(QStringLiteral("stored text")), 2, 0, stored);
        w.finish({group, letter, site, broken, file}, properties);
        // A fatal assertion returns from the function it stands in, which is why this helper
        // returns void; the calling test still carries on afterwards.
        ASSERT_TRUE(w.write(oldPackage()));
        zarotest::writeFile(oldPackage() + "/Files/kept/stored.txt", "stored text");
    }

    bool convert(LegacyConversion::Report* report = nullptr)
    {
        // A new object for every call, kept in the member also when the conversion fails, so that
        // tests can check that it is not valid.
        converted = KBase2::KBase();
        return LegacyConversion::convertAndOpenDatabaseAtPath(*converted, oldPackage(),
                                                              newPackage(), report);
    }
    KRecord* child(KRecord* group, const QString& title) const
    {
        // Exactly one match counts. A missing group, no match and two records of the same title
        // all give null, so a row imported twice fails a test just as a lost one does.
        const QList<KRecord*> found =
            group ? group->childrenWhoseTitleIsEqualToString(title) : QList<KRecord*>();
        return found.size() == 1 ? found.first() : nullptr;
    }

    legacytest::ScriptedInteraction interaction;
    std::unique_ptr<KBase2> converted;
};

TEST_F(Conversion, FillsANewDatabaseAndLeavesTheOldOneAsItWas)
{
    writeOldDatabase();
    platform::UserDefaults::standardUserDefaults().setBool(true, QStringLiteral("Spotlight"));
    // Taken once the package is complete; the comparison near the end covers added and removed
    // files and folders as well as changed bytes.
    const auto before = snapshot(oldPackage());
    LegacyConversion::Report report;
    zarotest::LogCapture log;
    ASSERT_TRUE(convert(&report)) << report.error.toStdString() << "\n"
                                  << log.lines().join('\n').toStdString();

    ASSERT_TRUE(converted->isValid());
    EXPECT_EQ(converted->path(), newPackage());
    EXPECT_EQ(converted->name(), QStringLiteral("Old Name"));
    EXPECT_EQ(converted->comments(), QStringLiteral("Old comments"));
    EXPECT_EQ(converted->user(), QStringLiteral("ann"));
    EXPECT_NE(converted->password(), QStringLiteral("secret")); // kept hashed
    EXPECT_TRUE(converted->checkPassword(QStringLiteral("secret")));
    // The same word with a capital S must be refused, so the hashed password still tells upper
    // from lower case.
    EXPECT_FALSE(converted->checkPassword(QStringLiteral("Secret")));
    EXPECT_TRUE(converted->spotlightEnabled());
    // Both states belong to the conversion while it runs and must be switched off in the database
    // handed back.
    EXPECT_FALSE(converted->converting());
    EXPECT_FALSE(converted->rebuilding());

    KRecord* root = converted->rootGroup();
    KRecord* projects = child(root, QStringLiteral("Projects"));
    ASSERT_NE(projects, nullptr);
    EXPECT_TRUE(projects->isNode());
    KRecord* plan = child(projects, QStringLiteral("Plan"));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->plainText(), QStringLiteral("the plan"));
    ASSERT_NE(child(projects, QStringLiteral("Todo.txt")), nullptr);
    KRecord* letter = child(root, QStringLiteral("Letter"));
    ASSERT_NE(letter, nullptr);
    EXPECT_EQ(letter->plainText().trimmed(), QStringLiteral("Dear you"));
    KRecord* site = child(root, QStringLiteral("Site"));
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->stringURL(), QStringLiteral("https://example.org/"));
    // The row that failed to export must be absent, not present as an empty record.
    EXPECT_EQ(child(root, QStringLiteral("Broken")), nullptr);
    // The stored document is the new database's own copy: writing to it
    // never reaches the old package's file.
    KRecord* stored = child(root, QStringLiteral("Stored.txt"));
    ASSERT_NE(stored, nullptr);
    const QString copy = stored->existingPath();
    ASSERT_FALSE(copy.isEmpty());
    EXPECT_EQ(readAll(copy), "stored text");
    struct stat a {
    }, b{};
    ASSERT_EQ(::stat(QFile::encodeName(copy).constData(), &a), 0);
    ASSERT_EQ(::stat(QFile::encodeName(oldPackage() + "/Files/kept/stored.txt").constData(), &b),
              0);
    // An inode number is unique within one device, so both values must agree before two paths are
    // the same file. The link count of 1 below also rules out a hard link made to the old file
    // from elsewhere.
    EXPECT_FALSE(a.st_dev == b.st_dev && a.st_ino == b.st_ino);
    EXPECT_EQ(b.st_nlink, 1u);

    // Comparing the whole list shows that no other row failed along with the broken one.
    EXPECT_EQ(report.failedRows, QStringList{"Broken: Failed"});
    EXPECT_TRUE(logEntries().contains(QStringLiteral("Broken: Failed")));
    EXPECT_EQ(snapshot(oldPackage()), before);
    EXPECT_FALSE(QFileInfo::exists(oldPackage() + "/Convert"));
    EXPECT_TRUE(interaction.alerts.empty());
}

TEST_F(Conversion, TheMetadataSwitchFollowsTheOldDefault)
{
    // Both values are tried, so neither a fixed setting nor one that ignores the default can pass.
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on);
        writeOldDatabase();
        platform::UserDefaults::standardUserDefaults().setBool(on, QStringLiteral("Spotlight"));
        ASSERT_TRUE(convert());
        EXPECT_EQ(converted->spotlightEnabled(), on);
        // The new path must be free again for the second pass, and the database has to let go of
        // its files before the folder is removed.
        converted->closeAndInvalidateDatabase(false);
        converted.reset();
        QDir(newPackage()).removeRecursively();
    }
}

TEST_F(Conversion, WithoutAnOldLoginTheNewDatabaseHasNone)
{
    writeOldDatabase({QString(), QString(), QString(), QStringLiteral("Plain")});
    ASSERT_TRUE(convert());
    EXPECT_EQ(converted->name(), QStringLiteral("Plain"));
    // The key must be missing altogether; an empty user stored under it would still count as a
    // setting.
    EXPECT_FALSE(converted->settings().contains(QStringLiteral("DatabaseUser")));
    EXPECT_TRUE(converted->password().isEmpty());
    EXPECT_TRUE(converted->checkPassword(QString()));
}

TEST_F(Conversion, AnOldPackageThatCannotBeWrittenFailsBeforeAnythingIsRead)
{
    if (::geteuid() == 0) GTEST_SKIP() << "file modes do not bind root";
    writeOldDatabase();
    const auto before = snapshot(oldPackage());
    // Mode 0555 takes away writing in the package folder but leaves reading, so the refusal comes
    // from the write check alone. The mode is restored right after convert(), and the check
    // between them is not a fatal one, so that the restoring call is reached on failure too.
    ASSERT_EQ(::chmod(QFile::encodeName(oldPackage()).constData(), 0555), 0);
    LegacyConversion::Report report;
    EXPECT_FALSE(convert(&report));
    ::chmod(QFile::encodeName(oldPackage()).constData(), 0755);
    EXPECT_FALSE(report.error.isEmpty());
    EXPECT_FALSE(converted->isValid());
    EXPECT_FALSE(QFileInfo::exists(newPackage()));
    // The export logs a line such as "Exporting: 4 items"; without one, it did not start.
    EXPECT_TRUE(logEntries().filter(QStringLiteral("Exporting")).isEmpty());
    EXPECT_EQ(snapshot(oldPackage()), before);
    ASSERT_EQ(interaction.alerts.size(), 1u);
    EXPECT_EQ(interaction.alerts[0].title, QStringLiteral("Zaro"));
}

TEST_F(Conversion, FailuresAnswerNoAndLeaveNothingHalfMade)
{
    struct FailingImport : MaintenanceServices {
        bool importPaths(KBase2&, const MaintenanceImport&) override { return false; }
    };
    FailingImport failing;
    struct Case {
        const char* name;
        std::function<void(Conversion&)> arrange;
        // True where something stood at the new path before the conversion: that must stay as it
        // was, while a package the conversion itself began must go.
        bool newPackageRemains;
    };
    const QList<Case> cases = {
        {"damagedOldPackage",
         [](Conversion& t) {
             zarotest::writeFile(t.oldPackage() + "/Zaro-1.database", "ZRN1 cut");
         },
         false},
        {"newPathIsAFile",
         [](Conversion& t) { zarotest::writeFile(t.newPackage(), "not a package"); }, true},
        {"importFails", [&](Conversion&) { MaintenanceServices::setShared(&failing); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeOldDatabase();
        c.arrange(*this);
        // Taken after arrange(), so that the damage done for the case is part of the expected
        // state.
        const auto before = snapshot(oldPackage());
        const QByteArray newBefore = readAll(newPackage());
        interaction.alerts.clear();
        LegacyConversion::Report report;
        EXPECT_FALSE(convert(&report));
        EXPECT_FALSE(report.error.isEmpty());
        EXPECT_FALSE(converted->isValid());
        EXPECT_EQ(QFileInfo::exists(newPackage()), c.newPackageRemains);
        if (c.newPackageRemains) {
            EXPECT_EQ(readAll(newPackage()), newBefore);
        }
        EXPECT_EQ(snapshot(oldPackage()), before);
        EXPECT_FALSE(QFileInfo::exists(oldPackage() + "/Convert"));
        // The new database's own open may have asked first; the last word is ours.
        ASSERT_FALSE(interaction.alerts.empty());
        EXPECT_EQ(interaction.alerts.back().title, QStringLiteral("Zaro"));
        EXPECT_TRUE(
            interaction.alerts.back().message.contains(QStringLiteral("could not be converted")));
        // Puts the real services back in place of the failing import before the next case.
        installExchangeServices();
        converted.reset();
        // The new path may hold a file or a folder; the call that does not fit has no effect.
        QFile::remove(newPackage());
        QDir(newPackage()).removeRecursively();
        QDir(oldPackage()).removeRecursively();
    }
}

TEST_F(Conversion, AnImportThatRefusedSomeItemsKeepsWhatCameIn)
{
    // Brings one group in and then says not everything went.
    struct PartialImport : MaintenanceServices {
        bool importPaths(KBase2& kbase, const MaintenanceImport&) override
        {
            // The group is really created, then "&& false" turns the answer into a failure. Unlike
            // the failing import above, something has come in, and that makes convert() succeed
            // with incompleteImport set.
            return kbase.createGroupNamed(QStringLiteral("Came in"), QString(), QString(),
                                          kbase.rootGroup()) &&
                   false;
        }
    };
    PartialImport partial;
    writeOldDatabase();
    MaintenanceServices::setShared(&partial);
    LegacyConversion::Report report;
    ASSERT_TRUE(convert(&report)) << report.error.toStdString();
    EXPECT_TRUE(report.incompleteImport);
    EXPECT_TRUE(report.error.isEmpty());
    EXPECT_TRUE(converted->isValid());
    EXPECT_NE(child(converted->rootGroup(), QStringLiteral("Came in")), nullptr);
    EXPECT_TRUE(QFileInfo::exists(newPackage()));
    EXPECT_TRUE(interaction.alerts.empty());
}

// Ends the process at the nth record the conversion makes.
class KillingServices : public createtest::CreateServices {
public:
    using CreateServices::CreateServices;
    int killAt = 0;
    QSet<QString>* wikiStrings(KBase2& kbase) override
    {
        // The count moves only while a conversion runs and killAt is not 0, because the tests
        // before it cut the expression short. With killAt 3, two calls pass and the third ends the
        // process without running destructors, as a crash would.
        if (kbase.converting() && killAt && ++m_made == killAt) killThisRun();
        return CreateServices::wikiStrings(kbase);
    }

private:
    int m_made = 0;
};

TEST_F(Conversion, ChildKilledHalfwayThroughTheImport)
{
    // "<old package>\n<new package>"
    const QStringList paths = killedRunValue().split(u'\n');
    // In an ordinary run the value is empty and splits into one empty part, so the size is 1 and
    // the test is skipped.
    if (paths.size() != 2) GTEST_SKIP() << "runs only as the killed conversion of its parent test";
    KillingServices killing{clock};
    killing.killAt = 3;
    KBaseServices::setShared(&killing);
    converted = KBase2::KBase();
    LegacyConversion::convertAndOpenDatabaseAtPath(*converted, paths[0], paths[1]);
    FAIL() << "the conversion ended without being killed";
}

TEST_F(Conversion, AConversionKilledHalfwayLeavesNothingTheNextOneTakesUp)
{
    writeOldDatabase();
    QString output;
    // The filter must spell the child test's name exactly; after a rename it selects nothing and
    // the exit code is no longer kKilledExit.
    ASSERT_EQ(runKilledChild(QStringLiteral("Conversion.ChildKilledHalfwayThroughTheImport"),
                             oldPackage() + u'\n' + newPackage(), &output),
              kKilledExit)
        << output.toStdString();
    // Nothing stands where the new database belongs, so it is offered again.
    EXPECT_FALSE(QFileInfo::exists(newPackage() + "/Zaro-1.zrMeta"));

    ASSERT_TRUE(convert());
    quint32 errors = 0, checksums = 0, missing = 0;
    QStringList orphans;
    // Files of the killed run that the second conversion took over without records would be listed
    // as orphans, and records without their files would count as missing.
    EXPECT_TRUE(converted->verifyDatabaseErrors(&errors, &checksums, &missing, &orphans, nullptr));
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(orphans, QStringList());
    KRecord* projects = child(converted->rootGroup(), QStringLiteral("Projects"));
    ASSERT_NE(projects, nullptr);
    EXPECT_NE(child(projects, QStringLiteral("Plan")), nullptr);
    EXPECT_NE(child(converted->rootGroup(), QStringLiteral("Stored.txt")), nullptr);
}

TEST_F(Conversion, ATemporaryFolderLeftInsideTheOldPackageIsReplaced)
{
    writeOldDatabase();
    // The stale file is named like one the export numbers itself, so a folder that was reused
    // instead of replaced could pass it on to the import.
    zarotest::writeFile(oldPackage() + "/Convert/000000.txt", "left from a crash");
    ASSERT_TRUE(convert());
    EXPECT_EQ(child(converted->rootGroup(), QStringLiteral("left from a crash")), nullptr);
    EXPECT_NE(child(converted->rootGroup(), QStringLiteral("Projects")), nullptr);
    EXPECT_FALSE(QFileInfo::exists(oldPackage() + "/Convert"));
}

} // namespace
