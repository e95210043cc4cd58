// Killing the program in the middle of changes that move files: after each
// kill the package opens, and its verification finds no record without its
// file and no file that no record names.
//
// The killed program is this test program itself, run with a filter that
// selects CrashSafetyChild, the scenario in ZARO_CRASH_SCENARIO and the
// package in ZARO_CRASH_PACKAGE; without them the child test skips. The
// child's clock never moves, so a delayed flush never comes: a kill there
// is a kill within the second before it.

#include "tests/database/LinkAndRepairSupport.h"

#include "Classes/text/StringEncodings.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtGui/QTextDocument>

#include <cstdio>

#include <unistd.h>

namespace {

const char* const kScenarioVariable = "ZARO_CRASH_SCENARIO";
const char* const kPackageVariable = "ZARO_CRASH_PACKAGE";
// The exit code of a child killed at its point (any other: it never got
// there).
constexpr int kKilled = 42;

[[noreturn]] void killNow()
{
    std::fflush(nullptr);
    ::_exit(kKilled);
}

// Services that end the process at a named point.
class KillingServices : public dbtest::CreatingServices {
public:
    using CreatingServices::CreatingServices;
    int killAtRecycle = 0;  // the nth file into the user's Trash (0: none)
    int killAtDeletion = 0; // the nth record destroyed
    bool recycleFile(const QString& path) override
    {
        if (killAtRecycle && ++m_recycles == killAtRecycle) killNow();
        return KBaseServices::recycleFile(path);
    }
    void deleteMetaDataFileOfRecord(KBase2&, KRecord*) override
    {
        if (killAtDeletion && ++m_deletions == killAtDeletion) killNow();
    }

private:
    int m_recycles = 0;
    int m_deletions = 0;
};

constexpr int kTrashed = 6;

class CrashSafety : public dbtest::LinkAndRepairTest {
protected:
    void SetUp() override
    {
        LinkAndRepairTest::SetUp();
        KBaseServices::setShared(&killing);
        // A package a killed program left is opened all the same.
        interaction.answers = {1, 1, 1};
    }

    KBase2* openAt(const QString& package)
    {
        owned.push_back(KBase2::KBase());
        KBase2* kbase = owned.back().get();
        kbase->openDatabaseAtPath(package, nullptr, true, false, false);
        return kbase->isValid() ? kbase : nullptr;
    }
    static void close(KBase2& kbase)
    {
        kbase.willCloseDatabase(KBase2::kCloseAtQuit);
        kbase.closeAndInvalidateDatabase(false);
    }
    // A plain text with its file in the files folder.
    static KRecord* text(KBase2& kbase, const QString& title, KRecord* group = nullptr)
    {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = title;
        o.text = title + QStringLiteral(" words");
        o.group = group ? group : kbase.rootGroup();
        return kbase.createContentOfType(o);
    }
    static KRecord* titled(KBase2& kbase, const QString& title)
    {
        kernel::Net* net = kbase.databaseNet();
        for (kernel::Node* node = net->firstNeuronOfType(kernel::RowType); node;
             node = node->nextNeuron())
            if (auto* record = dynamic_cast<KRecord*>(node);
                record && record->isRecord() && record->title() == title)
                return record;
        return nullptr;
    }
    // A file of the user's beside the package.
    static QString originalFor(const QString& package)
    {
        return QFileInfo(package).absolutePath() + QStringLiteral("/Originals/Report.txt");
    }

    // The package as each scenario finds it, written and closed.
    QString prepare(const QString& scenario)
    {
        const QString package = path(scenario + QStringLiteral(".zrBase2"));
        KBase2* kbase = openNew(QFileInfo(package).fileName());
        if (!kbase) return QString();
        for (int i = 1; i <= kTrashed; ++i)
            EXPECT_TRUE(text(*kbase, QStringLiteral("Trashed %1").arg(i), kbase->trashGroup()));
        EXPECT_TRUE(text(*kbase, QStringLiteral("Letter")));
        zarotest::writeFile(originalFor(package), "the report");
        EXPECT_TRUE(kbase->forceFlush());
        close(*kbase);
        return package;
    }

    // The scenario in this process, ended by a kill.
    void run(const QString& scenario, KBase2& kbase, const QString& package)
    {
        if (scenario == QLatin1String("empty-trash-second-file")) {
            // One file is in the user's Trash already.
            killing.killAtRecycle = 2;
            kbase.emptyTrashAndDeleteOnDisk(KBase2::kFilesInsideOnly);
        } else if (scenario == QLatin1String("empty-trash-halfway")) {
            killing.killAtDeletion = kTrashed / 2 + 1;
            kbase.emptyTrashAndDeleteOnDisk(KBase2::kFilesInsideOnly);
        } else if (scenario == QLatin1String("after-empty-trash")) {
            kbase.emptyTrashAndDeleteOnDisk(KBase2::kFilesInsideOnly);
            killNow();
        } else if (scenario == QLatin1String("rename")) {
            KRecord* letter = titled(kbase, QStringLiteral("Letter"));
            ASSERT_TRUE(letter);
            ASSERT_TRUE(kbase.setTitle(QStringLiteral("Renamed Letter"), letter, false));
            killNow();
        } else if (scenario == QLatin1String("rename-twice")) {
            KRecord* letter = titled(kbase, QStringLiteral("Letter"));
            ASSERT_TRUE(letter);
            ASSERT_TRUE(kbase.setTitle(QStringLiteral("Renamed Letter"), letter, false));
            ASSERT_TRUE(kbase.setTitle(QStringLiteral("Final Letter"), letter, false));
            killNow();
        } else if (scenario == QLatin1String("save-as-rich-text")) {
            KRecord* letter = titled(kbase, QStringLiteral("Letter"));
            ASSERT_TRUE(letter);
            QTextDocument document;
            document.setHtml(QStringLiteral("<b>Letter</b> words"));
            KBase2::TextContent content;
            content.text = &document;
            ASSERT_TRUE(kbase.setText(content, letter, RTFType));
            killNow();
        } else if (scenario == QLatin1String("moving-import")) {
            bool moved = false;
            const QString copy = kbase.copyFileToLibrary(
                originalFor(package), QStringLiteral("Report.txt"), QString(), true, &moved);
            ASSERT_FALSE(copy.isEmpty());
            KBase2::CreateOptions o;
            o.type = PlainTextType;
            o.name = QStringLiteral("Report");
            o.path = copy;
            o.group = kbase.rootGroup();
            ASSERT_TRUE(kbase.createContentOfType(o));
            killNow();
        }
        FAIL() << "no scenario " << scenario.toStdString();
    }

    KillingServices killing{clock};
};

class CrashSafetyChild : public CrashSafety {};

TEST_F(CrashSafetyChild, RunsTheScenarioUntilKilled)
{
    const QString scenario = qEnvironmentVariable(kScenarioVariable);
    const QString package = qEnvironmentVariable(kPackageVariable);
    if (scenario.isEmpty() || package.isEmpty())
        GTEST_SKIP() << "runs only as the killed program of CrashSafety";
    KBase2* kbase = openAt(package);
    ASSERT_TRUE(kbase);
    run(scenario, *kbase, package);
}

struct Scenario {
    const char* name;
    // What the reopened database holds, besides a sound verification.
    std::function<void(KBase2&, const QString& original)> check;
};

void PrintTo(const Scenario& scenario, std::ostream* os)
{
    *os << scenario.name;
}

class CrashSafetyScenario : public CrashSafety, public ::testing::WithParamInterface<Scenario> {};

TEST_P(CrashSafetyScenario, TheReopenedDatabaseHasEveryFileOfItsRecordsAndNoOthers)
{
    const Scenario& scenario = GetParam();
    const QString package = prepare(QString::fromLatin1(scenario.name));
    ASSERT_FALSE(package.isEmpty());

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kScenarioVariable), QString::fromLatin1(scenario.name));
    env.insert(QString::fromLatin1(kPackageVariable), package);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=CrashSafetyChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitCode(), kKilled) << child.readAllStandardOutput().toStdString()
                                         << child.readAllStandardError().toStdString();

    KBase2* kbase = openAt(package);
    ASSERT_TRUE(kbase);
    quint32 errors = 0, checksums = 0, missing = 0;
    QStringList orphans;
    EXPECT_TRUE(kbase->verifyDatabaseErrors(&errors, &checksums, &missing, &orphans, nullptr));
    EXPECT_EQ(errors, 0u);
    EXPECT_EQ(missing, 0u);
    EXPECT_EQ(orphans, QStringList());
    EXPECT_FALSE(QFileInfo::exists(kbase->filesJournalPath()));
    scenario.check(*kbase, originalFor(package));
}

QList<KRecord*> lettersOf(KBase2& kbase)
{
    return kbase.rootGroup()->childrenWhoseTitleIsEqualToString(QStringLiteral("Letter"));
}

// Either every trashed record is gone, or every one is still there.
void trashWholeOrUntouched(KBase2& kbase, const QString&)
{
    const quint32 left = kbase.trashGroup()->childTable()->numberOfRows();
    EXPECT_TRUE(left == 0 || left == quint32(kTrashed)) << left;
}

INSTANTIATE_TEST_SUITE_P(
    Kills, CrashSafetyScenario,
    ::testing::Values(Scenario{"empty-trash-second-file", trashWholeOrUntouched},
                      Scenario{"empty-trash-halfway",
                               [](KBase2& kbase, const QString&) {
                                   EXPECT_EQ(kbase.trashGroup()->childTable()->numberOfRows(),
                                             quint32(kTrashed));
                               }},
                      Scenario{"after-empty-trash",
                               [](KBase2& kbase, const QString&) {
                                   EXPECT_EQ(kbase.trashGroup()->childTable()->numberOfRows(), 0u);
                               }},
                      Scenario{"rename",
                               [](KBase2& kbase, const QString&) {
                                   // The title was not written; the file keeps the new name.
                                   const QList<KRecord*> letter = lettersOf(kbase);
                                   ASSERT_EQ(letter.size(), 1);
                                   EXPECT_EQ(QFileInfo(letter.first()->path()).fileName(),
                                             QStringLiteral("Renamed Letter.txt"));
                               }},
                      Scenario{"rename-twice",
                               [](KBase2& kbase, const QString&) {
                                   const QList<KRecord*> letter = lettersOf(kbase);
                                   ASSERT_EQ(letter.size(), 1);
                                   EXPECT_EQ(QFileInfo(letter.first()->path()).fileName(),
                                             QStringLiteral("Final Letter.txt"));
                               }},
                      Scenario{"save-as-rich-text",
                               [](KBase2& kbase, const QString&) {
                                   const QList<KRecord*> letter = lettersOf(kbase);
                                   ASSERT_EQ(letter.size(), 1);
                                   EXPECT_EQ(dbtest::contents(letter.first()->path()),
                                             QByteArray("Letter words"));
                               }},
                      Scenario{"moving-import",
                               [](KBase2&, const QString& original) {
                                   // The copy's record was never written: the user's file
                                   // is where it was.
                                   EXPECT_EQ(dbtest::contents(original), QByteArray("the report"));
                               }}),
    zarotest::ParamName());

} // namespace
