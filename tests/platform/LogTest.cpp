#include "platform/Log.h"
#include "platform/Base.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QThread>

using zarotest::LogCapture;

TEST(Log, CapturesMessagesInOrder)
{
    LogCapture cap;
    platform::log(QStringLiteral("first"));
    platform::log(QStringLiteral("second"));
    EXPECT_EQ(cap.lines(), (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
    cap.clear();
    EXPECT_EQ(cap.count(), 0);
}

TEST(Log, ExceptionFormat)
{
    LogCapture cap;
    platform::logException(QStringLiteral("openFiles"), QStringLiteral("KBase2"),
                           QStringLiteral("std::bad_alloc"), QStringLiteral("out of memory"));
    ASSERT_EQ(cap.count(), 1);
    EXPECT_EQ(cap.lines().first(),
              QStringLiteral("openFiles (KBase2):\nstd::bad_alloc\nout of memory"));
}

TEST(Log, SinkAnnouncesMessages)
{
    QStringList seen;
    auto c = QObject::connect(platform::LogSink::instance(), &platform::LogSink::messageLogged,
                              [&](const QString& m) { seen << m; });
    platform::log(QStringLiteral("announced"));
    QObject::disconnect(c);
    EXPECT_EQ(seen, QStringList{QStringLiteral("announced")});
}

TEST(Log, ConcurrentLoggingKeepsEveryMessage)
{
    LogCapture cap;
    std::vector<QThread*> threads;
    for (int t = 0; t < 8; ++t)
        threads.push_back(QThread::create([t] {
            for (int i = 0; i < 100; ++i)
                platform::log(QStringLiteral("t%1 %2").arg(t).arg(i));
        }));
    for (auto* th : threads)
        th->start();
    for (auto* th : threads) {
        th->wait();
        delete th;
    }
    EXPECT_EQ(cap.count(), 800);
}

TEST(Base, NotFoundAndEmptyString)
{
    EXPECT_EQ(kNotFound, 2147483647);
    EXPECT_TRUE(kNotFoundRange.isNotFound());
    EXPECT_EQ(kNotFoundRange.length, 0);
    EXPECT_FALSE(emptyString.isNull());
    EXPECT_TRUE(emptyString.isEmpty());
    const QString copy = emptyString;
    EXPECT_TRUE(isSameString(copy, emptyString));
    EXPECT_FALSE(isSameString(QString(), emptyString));
    QString a = QStringLiteral("ab");
    QString b = a;
    EXPECT_TRUE(isSameString(a, b));
    b.detach();
    EXPECT_FALSE(isSameString(a, b));
}
