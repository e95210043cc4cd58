#include "platform/DelayedPerform.h"
#include "tests/support/FakeClock.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <stdexcept>

using platform::DelayedPerform;
using zarotest::FakeClock;

namespace {

class DelayedPerformTest : public ::testing::Test {
protected:
    // Records the fake clock's time of each run under a label.
    std::function<void()> record(const QString& label)
    {
        return [this, label] { runs.append({label, clock.now()}); };
    }
    QStringList labels() const
    {
        QStringList out;
        for (const auto& r : runs)
            out << r.first;
        return out;
    }

    FakeClock clock{100.0};
    DelayedPerform perform{&clock};
    QObject target;
    QList<QPair<QString, double>> runs;
};

const QString kSave = QStringLiteral("save");

} // namespace

TEST_F(DelayedPerformTest, BurstRunsOnceAfterTheLastRequest)
{
    // Three requests 0.1 s apart, each asking for 0.2 s.
    for (int i = 0; i < 3; ++i) {
        if (i) clock.advance(0.1);
        perform.schedule(&target, kSave, 0.2, record(QStringLiteral("save%1").arg(i)));
    }
    clock.advance(0.19);
    EXPECT_TRUE(runs.isEmpty());
    clock.advance(0.02);
    ASSERT_EQ(runs.size(), 1);
    EXPECT_EQ(runs[0].first, QStringLiteral("save2"));
    EXPECT_DOUBLE_EQ(runs[0].second, 100.4);
    clock.advance(10);
    EXPECT_EQ(runs.size(), 1);
    EXPECT_EQ(perform.pendingCount(), 0);
}

TEST_F(DelayedPerformTest, CancelOne)
{
    perform.schedule(&target, kSave, 1, record(kSave));
    perform.schedule(&target, QStringLiteral("other"), 1, record(QStringLiteral("other")));
    EXPECT_TRUE(perform.isPending(&target, kSave));
    EXPECT_TRUE(perform.cancel(&target, kSave));
    EXPECT_FALSE(perform.cancel(&target, kSave));
    EXPECT_FALSE(perform.isPending(&target, kSave));
    clock.advance(2);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("other")});
}

TEST_F(DelayedPerformTest, CancelAllOfOneTarget)
{
    QObject other;
    perform.schedule(&target, QStringLiteral("a"), 1, record(QStringLiteral("a")));
    perform.schedule(&target, QStringLiteral("b"), 2, record(QStringLiteral("b")));
    perform.schedule(&other, QStringLiteral("a"), 1, record(QStringLiteral("other a")));
    EXPECT_EQ(perform.cancelAll(&target), 2);
    EXPECT_EQ(perform.cancelAll(&target), 0);
    clock.advance(5);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("other a")});
}

TEST_F(DelayedPerformTest, TargetsAreIndependent)
{
    QObject other;
    perform.schedule(&target, kSave, 0.5, record(QStringLiteral("first")));
    perform.schedule(&other, kSave, 0.3, record(QStringLiteral("second")));
    clock.advance(1);
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("second"), QStringLiteral("first")}));
}

TEST_F(DelayedPerformTest, CallsRunInDueOrderAtTheirDueTimes)
{
    perform.schedule(&target, QStringLiteral("c"), 0.3, record(QStringLiteral("c")));
    perform.schedule(&target, QStringLiteral("a"), 0.1, record(QStringLiteral("a")));
    perform.schedule(&target, QStringLiteral("b"), 0.2, record(QStringLiteral("b")));
    // Same due time: the earlier request first.
    perform.schedule(&target, QStringLiteral("b2"), 0.2, record(QStringLiteral("b2")));
    EXPECT_NEAR(perform.remainingTime(&target, QStringLiteral("c")), 0.3, 1e-9);
    clock.advance(1);
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b2"),
                                     QStringLiteral("c")}));
    EXPECT_DOUBLE_EQ(runs[0].second, 100.1);
    EXPECT_DOUBLE_EQ(runs[2].second, 100.2);
    EXPECT_DOUBLE_EQ(runs[3].second, 100.3);
    EXPECT_DOUBLE_EQ(clock.now(), 101.0);
}

TEST_F(DelayedPerformTest, ZeroOrNegativeDelayRunsBeforeScheduleReturns)
{
    for (double delay : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        runs.clear();
        perform.schedule(&target, kSave, 5, record(QStringLiteral("pending")));
        perform.schedule(&target, kSave, delay, record(QStringLiteral("now")));
        EXPECT_EQ(labels(), QStringList{QStringLiteral("now")}) << delay;
        EXPECT_FALSE(perform.isPending(&target, kSave));
        clock.advance(10);
        EXPECT_EQ(labels(), QStringList{QStringLiteral("now")}) << delay;
    }
}

TEST_F(DelayedPerformTest, DestroyedTargetsCallNeverRuns)
{
    auto* doomed = new QObject;
    perform.schedule(doomed, kSave, 1, record(QStringLiteral("doomed")));
    perform.schedule(&target, kSave, 2, record(QStringLiteral("kept")));
    delete doomed;
    EXPECT_EQ(perform.pendingCount(), 1);
    clock.advance(3);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("kept")});
}

TEST_F(DelayedPerformTest, CallsScheduledFromARunningCall)
{
    perform.schedule(&target, QStringLiteral("first"), 0.1, [this] {
        record(QStringLiteral("first"))();
        perform.schedule(&target, QStringLiteral("later"), 0.25, record(QStringLiteral("later")));
        perform.schedule(&target, QStringLiteral("now"), 0, record(QStringLiteral("now")));
        // Rescheduling its own key from inside works too.
        if (runs.size() == 2)
            perform.schedule(&target, QStringLiteral("first"), 0.5,
                             record(QStringLiteral("again")));
    });
    clock.advance(1);
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("first"), QStringLiteral("now"),
                                     QStringLiteral("later"), QStringLiteral("again")}));
    EXPECT_DOUBLE_EQ(runs[1].second, 100.1);
    EXPECT_DOUBLE_EQ(runs[2].second, 100.35);
    EXPECT_DOUBLE_EQ(runs[3].second, 100.6);
}

TEST_F(DelayedPerformTest, TwoSchedulersShareOneClock)
{
    DelayedPerform second(&clock);
    second.schedule(&target, kSave, 0.2, record(QStringLiteral("second")));
    perform.schedule(&target, kSave, 0.1, record(QStringLiteral("first")));
    perform.schedule(&target, QStringLiteral("last"), 0.3, record(QStringLiteral("last")));
    clock.advance(1);
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("first"), QStringLiteral("second"),
                                     QStringLiteral("last")}));
}

TEST_F(DelayedPerformTest, ThrowingCallIsLoggedAndOthersStillRun)
{
    zarotest::LogCapture log;
    perform.schedule(&target, QStringLiteral("bad"), 0.1,
                     [] { throw std::runtime_error("disk full"); });
    perform.schedule(&target, QStringLiteral("good"), 0.2, record(QStringLiteral("good")));
    clock.advance(1);
    EXPECT_EQ(labels(), QStringList{QStringLiteral("good")});
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("delayed bad (DelayedPerform):\n")));
    EXPECT_TRUE(log.lines().first().endsWith(QStringLiteral("\ndisk full")));
}

TEST_F(DelayedPerformTest, MovingToAnotherClockKeepsRemainingDelays)
{
    perform.schedule(&target, kSave, 0.5, record(kSave));
    clock.advance(0.2);
    FakeClock other(7.0);
    perform.setClock(&other);
    clock.advance(5);
    EXPECT_TRUE(runs.isEmpty());
    other.advance(0.29);
    EXPECT_TRUE(runs.isEmpty());
    other.advance(0.02);
    EXPECT_EQ(labels(), QStringList{kSave});
    perform.setClock(&clock);
}

TEST(DelayedPerformSystemClock, RunsFromTheEventLoop)
{
    DelayedPerform perform;
    ASSERT_EQ(perform.clock(), platform::Clock::system());
    QObject target;
    QEventLoop loop;
    bool ran = false;
    bool cancelledRan = false;
    perform.schedule(&target, QStringLiteral("cancelled"), 0.005, [&] { cancelledRan = true; });
    perform.cancel(&target, QStringLiteral("cancelled"));
    perform.schedule(&target, QStringLiteral("tick"), 0.01, [&] {
        ran = true;
        loop.quit();
    });
    EXPECT_FALSE(ran);                                  // not before the loop runs
    QTimer::singleShot(5000, &loop, &QEventLoop::quit); // bound, not a timing check
    loop.exec();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(cancelledRan);
    EXPECT_EQ(perform.pendingCount(), 0);
}
