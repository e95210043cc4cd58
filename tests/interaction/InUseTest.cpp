// The lock of a database against a second writer, as a user meets it: a
// database left by a killed program opens after Continue with all its
// records; one held by a program that runs on this computer is never opened
// a second time, whatever is answered; one held by another computer keeps
// the alert that may override it.

#include "tests/interaction/InteractionSupport.h"

#include "Zaro/app/shell/SingleInstance.h"
#include "tests/database/OpenCloseSupport.h"

#include <QtCore/QThread>

#include <cstdio>

namespace {

using namespace interactiontest;

// The other copy: opens the package (making its records on the first open),
// flushes, says "ready" and holds it until it is killed.
TEST(InteractionHolder, HoldsThePackageUntilKilled)
{
    const QString package = qEnvironmentVariable(kHoldPackage);
    if (package.isEmpty()) GTEST_SKIP() << "runs only as the holder of the interaction tests";
    // A holder killed before takes its package over.
    struct TakeOver : KBaseInteraction {
        int runCriticalAlert(const QString&, const QString&, const QStringList& buttons) override
        {
            return int(buttons.size()) - 1;
        }
    } takeOver;
    KBaseInteraction::setShared(&takeOver);
    std::unique_ptr<KBase2> kbase = KBase2::KBase();
    kbase->openDatabaseAtPath(package, nullptr, false, false, false);
    ASSERT_TRUE(kbase->isValid());
    if (keptTitles(*kbase).isEmpty()) {
        kbase->lockBrain();
        for (const QString& title : heldTitles()) {
            KBase2::CreateOptions options;
            options.name = title;
            options.type = PlainTextType;
            options.text = QStringLiteral("text of ") + title;
            options.group = kbase->rootGroup();
            ASSERT_TRUE(kbase->createTextOfType(options));
        }
        kbase->unlockBrain();
    }
    ASSERT_TRUE(kbase->forceFlush());
    std::unique_ptr<SingleInstance> door;
    const QString doorPath = qEnvironmentVariable(kHoldDoor);
    if (!doorPath.isEmpty()) {
        door = std::make_unique<SingleInstance>(doorPath);
        ASSERT_TRUE(door->listen());
        QObject::connect(door.get(), &SingleInstance::argumentsReceived, [](const QStringList&) {
            std::printf("shown\n");
            std::fflush(stdout);
        });
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

// Whether the user cancels (0) or continues (1), and what comes of it.
struct AnswerCase {
    const char* name;
    int answer;
    bool opens;
};
constexpr AnswerCase kCancelOrContinue[] = {{"cancel", 0, false}, {"continue", 1, true}};

class InUseTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        KBaseInteraction::setShared(&interaction);
        package = path(QStringLiteral("Held.zrBase2"));
    }
    void TearDown() override
    {
        KBaseInteraction::setShared(nullptr);
        ScratchDirTest::TearDown();
    }
    std::unique_ptr<KBase2> open(int* result = nullptr)
    {
        std::unique_ptr<KBase2> kbase = KBase2::KBase();
        const int answer = kbase->openDatabaseAtPath(package, nullptr, false, false, false);
        if (result) *result = answer;
        return kbase;
    }
    static void close(KBase2& kbase)
    {
        kbase.willCloseDatabase(KBase2::kCloseAtQuit);
        kbase.closeAndInvalidateDatabase(false);
    }

    dbtest::ScriptedInteraction interaction;
    QString package;
};

TEST_F(InUseTest, ADatabaseLeftByAKilledProgramOpensAfterContinueWithAllItsRecords)
{
    Holder holder;
    ASSERT_TRUE(holder.start(package)) << holder.output().toStdString();
    holder.kill();

    for (const AnswerCase& c : kCancelOrContinue) {
        SCOPED_TRACE(c.name);
        interaction.alerts.clear();
        interaction.answers = {c.answer};
        int result = -2;
        std::unique_ptr<KBase2> kbase = open(&result);
        ASSERT_EQ(interaction.alerts.size(), 1u);
        EXPECT_EQ(interaction.alerts[0].title, QStringLiteral("Database was not closed properly!"));
        EXPECT_EQ(interaction.alerts[0].buttons, (QStringList{"Cancel", "Continue"}));
        EXPECT_TRUE(interaction.alerts[0].message.contains(QStringLiteral("has ended")));
        ASSERT_EQ(kbase->isValid(), c.opens);
        if (!c.opens) {
            EXPECT_EQ(result, KBase2::OpenFailed);
            EXPECT_EQ(kbase->openProblem(), KBase2::OpenProblem::NotClosedProperly);
            continue;
        }
        EXPECT_EQ(result, KBase2::Opened);
        EXPECT_EQ(keptTitles(*kbase), heldTitles());
        EXPECT_EQ(kbase->initialErrors(), 0u);
        // The lock was taken over: the next opener finds it held here.
        interaction.alerts.clear();
        std::unique_ptr<KBase2> second = open(&result);
        EXPECT_EQ(result, KBase2::OpenFailed);
        EXPECT_EQ(second->openProblem(), KBase2::OpenProblem::InUseHere);
        close(*kbase);
    }

    // Closed properly, it opens without a question.
    interaction.alerts.clear();
    std::unique_ptr<KBase2> again = open();
    ASSERT_TRUE(again->isValid());
    EXPECT_TRUE(interaction.alerts.empty());
    EXPECT_EQ(keptTitles(*again), heldTitles());
    close(*again);
}

TEST_F(InUseTest, ADatabaseHeldByALiveProgramHereIsNeverOpenedASecondTime)
{
    Holder holder;
    ASSERT_TRUE(holder.start(package)) << holder.output().toStdString();

    // Whatever the user answers (Continue to any alert, or to see the
    // holder), no second writer comes.
    for (bool show : {false, true}) {
        SCOPED_TRACE(show);
        interaction.alerts.clear();
        interaction.answers = {show ? 1 : 0, 1, 1};
        int result = -2;
        std::unique_ptr<KBase2> kbase = open(&result);
        EXPECT_EQ(result, KBase2::OpenFailed);
        EXPECT_FALSE(kbase->isValid());
        // One alert, and not one with a Continue.
        ASSERT_EQ(interaction.alerts.size(), 1u);
        EXPECT_TRUE(interaction.alerts[0].buttons.isEmpty());
        EXPECT_EQ(interaction.alerts[0].title, QStringLiteral("Database is already in use!"));
        EXPECT_TRUE(interaction.alerts[0].message.contains(QStringLiteral("on this computer")));
        EXPECT_EQ(kbase->openProblem(), KBase2::OpenProblem::InUseHere);
        EXPECT_EQ(kbase->showHolderRequested(), show);
        EXPECT_FALSE(KBase2::describeOpenProblem(kbase->openProblem()).isEmpty());
    }
    EXPECT_TRUE(holder.isRunning());

    // The holder's database stayed whole: after its end it opens with every
    // record and no error.
    holder.kill();
    interaction.answers = {1};
    std::unique_ptr<KBase2> after = open();
    ASSERT_TRUE(after->isValid());
    EXPECT_EQ(keptTitles(*after), heldTitles());
    EXPECT_EQ(after->initialErrors(), 0u);
    close(*after);
}

TEST_F(InUseTest, AHolderOnAnotherComputerKeepsTheAlertThatMayOverrideIt)
{
    {
        std::unique_ptr<KBase2> made = open();
        ASSERT_TRUE(made->isValid());
        close(*made);
    }
    for (const AnswerCase& c : kCancelOrContinue) {
        SCOPED_TRACE(c.name);
        zarotest::writeFile(package + QStringLiteral("/Zaro.lock"),
                            "host=elsewhere.invalid\npid=42\n");
        interaction.alerts.clear();
        interaction.answers = {c.answer};
        std::unique_ptr<KBase2> kbase = open();
        ASSERT_EQ(interaction.alerts.size(), 1u);
        EXPECT_EQ(interaction.alerts[0].title,
                  QStringLiteral("Database seems to be already in use!"));
        EXPECT_EQ(interaction.alerts[0].buttons, (QStringList{"Cancel", "Continue"}));
        EXPECT_TRUE(interaction.alerts[0].message.contains(QStringLiteral("Press 'Continue'")));
        EXPECT_EQ(kbase->isValid(), c.opens);
        if (c.opens)
            close(*kbase);
        else
            EXPECT_EQ(kbase->openProblem(), KBase2::OpenProblem::InUseElsewhere);
    }
}

} // namespace
