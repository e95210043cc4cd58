// Delayed performs of views: a burst of requests runs once, after the last
// request's delay; the argument is part of what a request cancels.

#include "Classes/text/Collections.h"
#include "platform/DelayedPerform.h"
#include "tests/support/FakeClock.h"

#include <gtest/gtest.h>

namespace {

// Runs delayed calls on a clock that is moved by hand, so no test waits for real time. A request
// cancels the pending one with the same target, method and argument and starts its delay anew;
// moving the clock sets off what has come due, and the view notes the argument and the time. The
// scheduler is shared by the whole process, so the fixture lends it the clock for one test at a
// time.
class SelectionView : public QObject {
    Q_OBJECT
public:
    QVariantList calls;
    QList<double> times;
    zarotest::FakeClock* clock = nullptr;
    Q_INVOKABLE void selectionDidChangeInView(const QVariant& view)
    {
        calls << view;
        times << clock->now();
    }
};

class DelayedPerformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        view.clock = &clock;
        platform::DelayedPerform::shared().setClock(&clock);
    }
    void TearDown() override
    {
        // The view and the clock are destroyed after this, so the shared scheduler must let go of
        // both.
        platform::DelayedPerform::shared().cancelAll(&view);
        platform::DelayedPerform::shared().setClock(platform::Clock::system());
    }
    void request(const QVariant& argument, double delay)
    {
        varno::cancelPreviousPerformRequestsAndPerformSelector(&view, "selectionDidChangeInView:",
                                                               argument, delay);
    }

    zarotest::FakeClock clock{100.0};
    SelectionView view;
};

TEST_F(DelayedPerformTest, ABurstRunsOnceAfterTheLastRequestsDelay)
{
    const QVariant list = QStringLiteral("list");
    // The requests come at 100.0, 100.1 and 100.2, and only the last survives, due at 100.45. The
    // clock first stops just short of that, at 100.4499, and then passes it.
    request(list, 0.25);
    clock.advance(0.1);
    request(list, 0.25);
    clock.advance(0.1);
    request(list, 0.25);
    clock.advance(0.2499);
    EXPECT_TRUE(view.calls.isEmpty());
    clock.advance(0.0002);
    ASSERT_EQ(view.calls.size(), 1);
    // The call sees the moment it was due, not the 100.4501 to which the clock was moved.
    EXPECT_NEAR(view.times.first(), 100.2 + 0.25, 1e-9);
    clock.advance(5);
    EXPECT_EQ(view.calls.size(), 1);
}

TEST_F(DelayedPerformTest, ADelayOfZeroOrLessRunsAtOnce)
{
    // Both delays call within the request itself, without any advance of the clock.
    for (double delay : {0.0, -1.0}) {
        request(QStringLiteral("now"), delay);
        EXPECT_EQ(view.calls.size(), delay == 0.0 ? 1 : 2);
    }
    EXPECT_EQ(platform::DelayedPerform::shared().pendingCount(), 0);
}

TEST_F(DelayedPerformTest, CancellingOneArgumentLeavesTheOtherPending)
{
    request(QStringLiteral("list"), 0.25);
    request(QStringLiteral("outline"), 0.25);
    // The empty list makes this a mere cancel: a delay of zero would otherwise call at once, but
    // "list" never arrives.
    varno::cancelPreviousPerformRequestsAndPerformSelector(
        &view, "selectionDidChangeInView:", QStringLiteral("list"), 0.0, QStringList());
    clock.advance(1);
    EXPECT_EQ(view.calls, QVariantList{QStringLiteral("outline")});
}

TEST_F(DelayedPerformTest, CancelAllForATargetDropsEveryPendingCall)
{
    request(QStringLiteral("list"), 0.25);
    request(QStringLiteral("outline"), 0.5);
    // The result is the number of calls dropped, whatever their argument or delay.
    EXPECT_EQ(platform::DelayedPerform::shared().cancelAll(&view), 2);
    clock.advance(1);
    EXPECT_TRUE(view.calls.isEmpty());
}

TEST_F(DelayedPerformTest, ACallOfADestroyedViewIsDropped)
{
    auto* other = new SelectionView;
    other->clock = &clock;
    varno::cancelPreviousPerformRequestsAndPerformSelector(other, "selectionDidChangeInView:",
                                                           QVariant(), 0.25);
    delete other;
    clock.advance(1); // nothing to call, nothing crashes
    EXPECT_EQ(platform::DelayedPerform::shared().pendingCount(), 0);
}

} // namespace

#include "DelayedPerformTest.moc"
