// The program's end of a helper used from several threads at once, against
// the fake helper in its serving mode.

#include "ZaroHelper/channel/HelperTask.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QThread>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using helper::HelperReply;
using helper::HelperTask;
using zarotest::LogCapture;

namespace {

class HelperTaskThreadsTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        qputenv("ZARO_FAKE_HELPER_REPLY", "serve");
    }
    void TearDown() override
    {
        qunsetenv("ZARO_FAKE_HELPER_REPLY");
        ScratchDirTest::TearDown();
    }
    static QString fakeHelper() { return QStringLiteral(ZARO_TEST_FAKE_HELPER); }
};

QVariant echoOf(const QString& operation, const QVariantList& arguments)
{
    return QVariantList{operation, arguments};
}

bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

inline bool spinUntil(const std::function<bool()>& condition, int msecs = 10000)
{
    return zarotest::spinUntil(condition, msecs);
}

} // namespace

TEST_F(HelperTaskThreadsTest, ThreadsCallingAtOnceEachGetTheirOwnAnswers)
{
    HelperTask task(fakeHelper(), QStringLiteral("FakeHelper"), 15);
    ASSERT_FALSE(task.proxy().isNull());
    const qint64 pid = task.processId();
    constexpr int kThreads = 4;
    constexpr int kCalls = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kCalls; ++i) {
                // Every fifth call waits a little in the helper, so that the
                // others pile up behind it.
                const bool slow = i % 5 == 0;
                const QString op = slow ? QStringLiteral("sleep:") : QStringLiteral("echo:");
                const QVariantList args{slow ? 3 : t, t * 1000 + i};
                const HelperReply reply = task.call(op, args, 15);
                if (!reply.isOk() || reply.value != echoOf(op, args)) ++wrong;
                // A failing operation is the caller's own: it arrives as an exception.
                if (i == kCalls / 2) {
                    const HelperReply raised = task.call(QStringLiteral("raise:"), {t}, 15);
                    if (raised.status != HelperReply::Status::Exception ||
                        raised.exceptionName != QLatin1String("NSGenericException") ||
                        raised.exceptionReason != QLatin1String("raise: raised"))
                        ++wrong;
                }
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    // One helper served them all.
    EXPECT_EQ(task.processId(), pid);
    EXPECT_TRUE(task.isRunning());
}

TEST_F(HelperTaskThreadsTest, AHangingHelperTimesOutOnTheCallingThreadAndTheTaskServesOn)
{
    HelperTask task(fakeHelper(), QStringLiteral("FakeHelper"), 15);
    ASSERT_FALSE(task.proxy().isNull());
    const qint64 first = task.processId();
    LogCapture log;
    HelperReply reply;
    qint64 elapsed = 0;
    std::thread worker([&] {
        QElapsedTimer timer;
        timer.start();
        reply = task.proxyUsingTimeout(0.5).call(QStringLiteral("hang:"), {});
        elapsed = timer.elapsed();
    });
    worker.join();
    EXPECT_EQ(reply.status, HelperReply::Status::Timeout);
    EXPECT_EQ(reply.exceptionName, "NSPortTimeoutException");
    EXPECT_GE(elapsed, 450);
    EXPECT_LT(elapsed, 5000);
    EXPECT_TRUE(log.contains(QStringLiteral("hang: (HelperTask):\nNSPortTimeoutException\n"
                                            "FakeHelper gave no reply within 0.5 s")));
    EXPECT_TRUE(spinUntil([&] { return processIsGone(first); }));
    const HelperReply again = task.call(QStringLiteral("echo:"), {1}, 15);
    ASSERT_TRUE(again.isOk());
    EXPECT_NE(task.processId(), first);
}

TEST_F(HelperTaskThreadsTest, StoppingTheHelperEndsEveryCallStillWaiting)
{
    // A call that waits without a time-out, as the downloader's do, and a
    // second one queued behind it in the helper; each way of ending the
    // helper releases both.
    enum class How { Terminate, TimeOutOfAnother, KillTheProcess };
    for (const How how : {How::Terminate, How::TimeOutOfAnother, How::KillTheProcess}) {
        SCOPED_TRACE(int(how));
        HelperTask task(fakeHelper(), QStringLiteral("FakeHelper"), 0);
        ASSERT_FALSE(task.proxy().isNull());
        const qint64 pid = task.processId();
        HelperReply hung, queued;
        std::atomic<bool> hungDone{false};
        std::thread first([&] {
            hung = task.call(QStringLiteral("hang:"), {}, 0);
            hungDone = true;
        });
        QThread::msleep(200); // the helper is inside hang: now
        std::thread second([&] {
            queued = task.call(QStringLiteral("echo:"), {2},
                               how == How::TimeOutOfAnother ? 0.5 : 0);
        });
        QThread::msleep(200);
        EXPECT_FALSE(hungDone);
        switch (how) {
        case How::Terminate:
            std::thread([&] { task.terminate(); }).join();
            break;
        case How::TimeOutOfAnother:
            break;
        case How::KillTheProcess:
            ::kill(pid_t(pid), SIGKILL);
            break;
        }
        first.join();
        second.join();
        EXPECT_EQ(hung.status, HelperReply::Status::Disconnected);
        EXPECT_EQ(queued.status, how == How::TimeOutOfAnother ? HelperReply::Status::Timeout
                                                              : HelperReply::Status::Disconnected);
        EXPECT_TRUE(spinUntil([&] { return processIsGone(pid); }));
        EXPECT_FALSE(task.isRunning());
        // The task stays usable.
        const HelperReply again = task.call(QStringLiteral("echo:"), {3}, 15);
        ASSERT_TRUE(again.isOk());
        EXPECT_EQ(again.value, echoOf(QStringLiteral("echo:"), {3}));
    }
}

TEST_F(HelperTaskThreadsTest, NotificationsReachTheirSubscriber)
{
    HelperTask task(fakeHelper(), QStringLiteral("FakeHelper"), 15);
    ASSERT_FALSE(task.proxy().isNull());
    struct Received {
        QString name;
        QVariant object;
        bool onMainThread;
    };
    std::vector<Received> received;
    QMutex mutex;
    auto record = [&](const QString& name, const QVariant& object) {
        QMutexLocker lock(&mutex);
        received.push_back({name, object, QThread::currentThread() == qApp->thread()});
    };

    // With a context: on the context's thread, once its events run.
    auto context = std::make_unique<QObject>();
    task.setNotificationHandler(record, context.get());
    std::thread([&] {
        EXPECT_TRUE(task.call(QStringLiteral("notify:"),
                              {QStringLiteral("SnapshotDownloadDidFinishNotification"),
                               QStringLiteral("http://127.0.0.1/a")},
                              15)
                        .isOk());
    }).join();
    ASSERT_TRUE(spinUntil([&] {
        QMutexLocker lock(&mutex);
        return !received.empty();
    }));
    EXPECT_EQ(received[0].name, "SnapshotDownloadDidFinishNotification");
    EXPECT_EQ(received[0].object, QVariant(QStringLiteral("http://127.0.0.1/a")));
    EXPECT_TRUE(received[0].onMainThread);

    // A context that is gone gets nothing, and nothing breaks.
    task.call(QStringLiteral("notify:"), {QStringLiteral("Lost"), QVariant()}, 15);
    context.reset();
    QCoreApplication::processEvents();
    // Without a context: on the task's own thread, at once.
    task.setNotificationHandler(record);
    ASSERT_TRUE(task.call(QStringLiteral("notify:"),
                          {QStringLiteral("SnapshotDownloadDidFailNotification"), 7}, 15)
                    .isOk());
    ASSERT_TRUE(spinUntil([&] {
        QMutexLocker lock(&mutex);
        return received.size() >= 2;
    }));
    QMutexLocker lock(&mutex);
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[1].name, "SnapshotDownloadDidFailNotification");
    EXPECT_EQ(received[1].object, QVariant(7));
    EXPECT_FALSE(received[1].onMainThread);
}
