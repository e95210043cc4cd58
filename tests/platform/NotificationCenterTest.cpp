// Notifications by name: name and object filters, order, removal, and
// observers and objects that go away.

#include "platform/ExceptionBoundary.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <stdexcept>

using platform::Notification;
using platform::NotificationCenter;

namespace {

TEST(NotificationCenter, NameAndObjectFiltersDecideWhoHears)
{
    NotificationCenter center;
    QObject a, b, observer;
    QStringList heard;
    center.addObserver(&observer, QStringLiteral("ContentSelectionDidChangeNotification"), &a,
                       [&](const Notification&) { heard << QStringLiteral("a only"); });
    center.addObserver(&observer, QStringLiteral("ContentSelectionDidChangeNotification"), nullptr,
                       [&](const Notification&) { heard << QStringLiteral("any object"); });
    center.addObserver(&observer, QString(), nullptr,
                       [&](const Notification& n) { heard << QStringLiteral("every:") + n.name; });
    center.postNotificationName(QStringLiteral("ContentSelectionDidChangeNotification"), &b);
    EXPECT_EQ(heard, (QStringList{QStringLiteral("any object"),
                                  QStringLiteral("every:ContentSelectionDidChangeNotification")}));
    heard.clear();
    center.postNotificationName(QStringLiteral("ContentSelectionDidChangeNotification"), &a,
                                {{QStringLiteral("count"), 3}});
    EXPECT_EQ(heard.size(), 3);
    EXPECT_EQ(heard.first(), QStringLiteral("a only"));
    heard.clear();
    center.postNotificationName(QStringLiteral("FontsDidChangeNotification"));
    EXPECT_EQ(heard, QStringList{QStringLiteral("every:FontsDidChangeNotification")});
}

TEST(NotificationCenter, UserInfoAndObjectArrive)
{
    NotificationCenter center;
    QObject sender, observer;
    Notification got;
    center.addObserver(&observer, QStringLiteral("N"), nullptr, [&](const Notification& n) { got = n; });
    center.postNotificationName(QStringLiteral("N"), &sender, {{QStringLiteral("row"), 4}});
    EXPECT_EQ(got.object, &sender);
    EXPECT_EQ(got.userInfo.value(QStringLiteral("row")).toInt(), 4);
}

TEST(NotificationCenter, RemovingByNameObjectOrTokenRemovesOnlyThat)
{
    NotificationCenter center;
    QObject observer, a;
    int first = 0, second = 0, third = 0;
    center.addObserver(&observer, QStringLiteral("One"), nullptr, [&](const Notification&) { ++first; });
    center.addObserver(&observer, QStringLiteral("Two"), &a, [&](const Notification&) { ++second; });
    const quint64 token =
        center.addObserver(&observer, QStringLiteral("Two"), nullptr, [&](const Notification&) { ++third; });
    center.removeObserver(&observer, QStringLiteral("Two"), &a);
    center.postNotificationName(QStringLiteral("Two"), &a);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(third, 1);
    center.removeObserver(token);
    center.postNotificationName(QStringLiteral("Two"), &a);
    EXPECT_EQ(third, 1);
    center.postNotificationName(QStringLiteral("One"));
    EXPECT_EQ(first, 1);
    center.removeObserver(&observer);
    center.postNotificationName(QStringLiteral("One"));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(center.observerCount(), 0);
}

TEST(NotificationCenter, ADestroyedObserverIsForgotten)
{
    NotificationCenter center;
    int calls = 0;
    {
        QObject observer;
        center.addObserver(&observer, QStringLiteral("N"), nullptr, [&](const Notification&) { ++calls; });
        EXPECT_EQ(center.observerCount(QStringLiteral("N")), 1);
    }
    center.postNotificationName(QStringLiteral("N"));
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(center.observerCount(QStringLiteral("N")), 0);
}

TEST(NotificationCenter, ADestroyedFilterObjectNeverMatchesAgain)
{
    NotificationCenter center;
    QObject observer;
    int calls = 0;
    auto* sender = new QObject;
    center.addObserver(&observer, QStringLiteral("N"), sender, [&](const Notification&) { ++calls; });
    delete sender;
    // Another object may come at the same address.
    auto* other = new QObject;
    center.postNotificationName(QStringLiteral("N"), other);
    delete other;
    EXPECT_EQ(calls, 0);
}

TEST(NotificationCenter, ObserversMayRemoveThemselvesAndOthersWhileAPostRuns)
{
    NotificationCenter center;
    QObject one, two;
    int ones = 0, twos = 0;
    center.addObserver(&one, QStringLiteral("N"), nullptr, [&](const Notification&) {
        ++ones;
        center.removeObserver(&two);
        center.removeObserver(&one);
    });
    center.addObserver(&two, QStringLiteral("N"), nullptr, [&](const Notification&) { ++twos; });
    center.postNotificationName(QStringLiteral("N"));
    center.postNotificationName(QStringLiteral("N"));
    EXPECT_EQ(ones, 1);
    EXPECT_EQ(twos, 0);
}

TEST(NotificationCenter, AThrowingObserverIsLoggedAndTheOthersStillHear)
{
    NotificationCenter center;
    QObject observer;
    int later = 0;
    center.addObserver(&observer, QStringLiteral("N"), nullptr,
                       [](const Notification&) { throw std::runtime_error("observer broke"); });
    center.addObserver(&observer, QStringLiteral("N"), nullptr, [&](const Notification&) { ++later; });
    zarotest::LogCapture log;
    center.postNotificationName(QStringLiteral("N"));
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("observer broke")));
}

TEST(NotificationCenter, ANamelessPostAndAMissingHandlerAreRefused)
{
    NotificationCenter center;
    QObject observer;
    zarotest::LogCapture log;
    EXPECT_EQ(center.addObserver(&observer, QStringLiteral("N"), nullptr, {}), 0u);
    center.postNotificationName(QString());
    EXPECT_EQ(log.count(), 2);
}

TEST(ExceptionBoundary, LogsInTheOneFormatAndAnswersWhetherTheBodyReturned)
{
    zarotest::LogCapture log;
    EXPECT_TRUE(platform::catchAndLog(QStringLiteral("reload:"), QStringLiteral("ZaroWindow"), [] {}));
    EXPECT_EQ(log.count(), 0);
    EXPECT_FALSE(platform::catchAndLog(QStringLiteral("reload:"), QStringLiteral("ZaroWindow"),
                                       [] { throw std::out_of_range("index 7"); }));
    ASSERT_EQ(log.count(), 1);
    EXPECT_EQ(log.lines().first(), QStringLiteral("reload: (ZaroWindow):\nstd::out_of_range\nindex 7"));
}

} // namespace
