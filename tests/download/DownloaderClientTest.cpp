// The downloader client and the snapshot files, against a stand-in helper
// that speaks the downloader's channel.

#include "downloader/Downloader.h"
#include "downloader/SnapshotDownloader.h"
#include "downloader/VarnoDownloaderWire.h"
#include "platform/NotificationCenter.h"
#include "tests/download/LoopbackServer.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThread>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

using downloadtest::HttpConnection;
using downloadtest::HttpRequest;
using downloadtest::LoopbackServer;
using helper::HelperReply;
using varno::URLValue;

namespace {

QString fakeDownloader()
{
    return QStringLiteral(ZARO_TEST_FAKE_DOWNLOADER);
}

// The limit makes a condition that never comes true fail its case instead of hanging the run.
inline bool spinUntil(const std::function<bool()>& condition, int msecs = 10000)
{
    return zarotest::spinUntil(condition, msecs);
}

// Counts a process as gone when it has no entry under /proc, or when its state is Z: ended, but
// not yet collected by its parent.
bool processIsGone(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray line = stat.readAll();
    // The process name stands in parentheses and may itself contain one, so the last one is
    // sought. In "12 (a) b) Z 1" the state is two places after it.
    const qsizetype close = line.lastIndexOf(')');
    return close >= 0 && line.mid(close + 2, 1) == "Z";
}

int queuedJobs()
{
    const auto proxy = Downloader::downloader();
    // Asks the helper itself by the operation's name. Without a proxy the result is -1, which
    // cannot pass for an empty queue.
    return proxy ? proxy->task()->call(QStringLiteral("queuedJobCount"), {}, 15).value.toInt() : -1;
}

class DownloaderClientTest : public zarotest::ScratchDirTest {
protected:
    void SetUp() override
    {
        ScratchDirTest::SetUp();
        // Set again for each case, so the useless path that one of the cases below installs does
        // not reach the next.
        Downloader::initDownloaderWithPath(fakeDownloader());
    }
    void TearDown() override
    {
        // Ends the helper before the scratch directory is torn down, and gives each case a fresh
        // queue.
        Downloader::killDownloader();
        ScratchDirTest::TearDown();
    }
};

} // namespace

TEST_F(DownloaderClientTest, EveryOperationCrossesByCopy)
{
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    QByteArray snapshot;
    EXPECT_EQ(proxy->downloadWebArchiveFrom(QStringLiteral("http://a/"), QStringLiteral("r"),
                                            QStringLiteral("ua"), QStringLiteral("T"),
                                            QStringLiteral("text/html"), &snapshot,
                                            QSizeF(64, 48)),
              "archive http://a/|r|ua|T|text/html");
    EXPECT_EQ(snapshot, "tiff 64x48");
    EXPECT_EQ(proxy->downloadWebArchiveFrom(QStringLiteral("http://a/"), QString(), QString()),
              "archive http://a/||||");
    // The two arguments left out show up with their default values, 0 and 1024.
    EXPECT_EQ(proxy->downloadPDFFrom(QStringLiteral("http://a/"), QString(), QString()),
              "pdf http://a/||0|1024");
    EXPECT_EQ(proxy->downloadSnapshotFrom(QStringLiteral("http://a/"), QSizeF(10, 10)),
              "top http://a/|1024|60");
    EXPECT_EQ(proxy->downloadFullSnapshotFrom(QStringLiteral("http://a/"), QString(), QString(),
                                              QSizeF(10, 10), 800, 5),
              "full http://a/|800|5");
    // Holds the outcome of the proxy's latest call only, here the full snapshot.
    EXPECT_TRUE(proxy->lastReply().isOk());

    // The short selectors are served with their fixed values too.
    helper::HelperTask* task = proxy->task();
    // These go straight to the task under the names on the wire, past the proxy's methods, so
    // forms that the proxy may not use itself are covered as well.
    struct Case {
        const char* operation;
        QVariantList arguments;
        QVariant result;
    } cases[] = {
        {downloaderwire::kWebArchive, {"http://b/", QVariant(), QVariant()},
         QByteArray("archive http://b/||||")},
        {downloaderwire::kWebArchiveTitled, {"http://b/", QVariant(), QVariant(), "T"},
         QByteArray("archive http://b/|||T|")},
        {downloaderwire::kPDF, {"http://b/", QVariant(), QVariant()},
         QByteArray("pdf http://b/||0|1024")},
        {downloaderwire::kPDFPaginated, {"http://b/", QVariant(), QVariant(), "T", true, 600},
         QByteArray("pdf http://b/|T|1|600")},
        {downloaderwire::kFullSnapshot, {"http://b/", QSizeF(5, 5)},
         QByteArray("full http://b/|1024|60")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        const HelperReply reply = task->call(QLatin1String(c.operation), c.arguments, 15);
        ASSERT_TRUE(reply.isOk()) << reply.exceptionReason.toStdString();
        EXPECT_EQ(reply.value, c.result);
    }
    // Arguments of the wrong kind are refused, and the helper serves on.
    const HelperReply bad =
        task->call(QLatin1String(downloaderwire::kPDFPaginated), {"http://b/", 3}, 15);
    // Two arguments, one of them a number in a string's place, were sent to a form that takes six.
    // The helper must answer with an exception and keep the channel open.
    EXPECT_EQ(bad.status, HelperReply::Status::Exception);
    EXPECT_EQ(bad.exceptionName, "NSInvalidArgumentException");
    // A normal call on the same proxy afterwards shows that requests and replies are still in
    // step.
    EXPECT_TRUE(proxy->queueContainsBackgroundSnapshot(QStringLiteral("x")) == false &&
                proxy->lastReply().isOk());
}

TEST_F(DownloaderClientTest, TheTitleAndMIMETypeOfTheFullFormsAreByReference)
{
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    // The stand-in leaves them as they were: what was sent comes back.
    QString title = QStringLiteral("Sent title");
    // Title and type are passed by pointer, sent with the request and overwritten from the reply,
    // so they must hold sensible values before the call.
    QString mime = QStringLiteral("text/plain");
    QByteArray snapshot;
    EXPECT_EQ(proxy->downloadWebArchiveFrom(QStringLiteral("http://a/"), QString(), QString(),
                                            &title, &mime, &snapshot, QSizeF(8, 8)),
              "archive http://a/|||Sent title|text/plain");
    EXPECT_EQ(title, QStringLiteral("Sent title"));
    EXPECT_EQ(mime, QStringLiteral("text/plain"));
    EXPECT_EQ(snapshot, "tiff 8x8");
    // A null title is sent as an empty place and must come back null, not as an empty string. The
    // call below also passes null for results it does not want.
    title = QString();
    EXPECT_EQ(proxy->downloadPDFFrom(QStringLiteral("http://a/"), QString(), QString(), &title,
                                     nullptr, nullptr, QSizeF(), true, 300),
              "pdf http://a/||1|300");
    EXPECT_TRUE(title.isNull());
    // The reply of the full form holds them after the snapshot.
    const HelperReply reply = proxy->task()->call(
        QLatin1String(downloaderwire::kWebArchiveFull),
        {"http://b/", QVariant(), QVariant(), "T", "text/html", false, QSizeF()}, 15);
    ASSERT_TRUE(reply.isOk());
    const QVariantList list = reply.value.toList();
    // Stops the case before the indexes below could run past a shorter list.
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[2], QVariant(QStringLiteral("T")));
    EXPECT_EQ(list[3], QVariant(QStringLiteral("text/html")));
}

TEST_F(DownloaderClientTest, WorkerThreadsDownloadThroughTheHelperAtOnce)
{
    LoopbackServer server;
    // The short pause makes the requests of the four threads overlap. The answer is the text after
    // the question mark, so a request for "/page?2-3" gets "2-3" and each caller can recognise its
    // own.
    server.route("/page", [](const HttpRequest& r, HttpConnection& c) {
        c.pause(30);
        c.answer(200, r.path.mid(r.path.indexOf('?') + 1),
                 {{"Content-Type", "text/html; charset=iso-8859-1"}});
    });
    // The threads only count what went wrong; the check is made once, on the main thread, after
    // they have ended.
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop goes on changing it. The rest is
    // captured by reference, which holds because the threads are joined before those variables go.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 5; ++i) {
                // A proxy for every call, as the background downloads take it.
                const auto proxy = Downloader::downloader();
                if (!proxy) {
                    ++wrong;
                    continue;
                }
                const QString id = QStringLiteral("%1-%2").arg(t).arg(i);
                QString mime, encoding;
                const QByteArray page =
                    proxy->downloadURL(server.url(QStringLiteral("/page?") + id), QString(),
                                       QString(), &mime, &encoding, false, false);
                // A reply handed to the wrong thread would carry another ID. The header's
                // "text/html; charset=iso-8859-1" must also arrive split into type and encoding.
                if (page != id.toLatin1() || mime != QLatin1String("text/html") ||
                    encoding != QLatin1String("iso-8859-1"))
                    ++wrong;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong, 0);
    // Four threads with five downloads each: none was lost, sent twice or answered without asking
    // the server.
    EXPECT_EQ(server.hits("/page"), 20);
}

TEST_F(DownloaderClientTest, KillingTheHelperFromAnotherThreadEndsAWaitingCall)
{
    LoopbackServer server;
    // Never answers; the loop ends once pause() returns false.
    server.route("/silent", [](const HttpRequest&, HttpConnection& c) {
        while (c.pause(50)) {
        }
    });
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    const qint64 pid = proxy->task()->processId();
    // Not null to begin with, so the null found later must come from the interrupted call.
    QByteArray page = "unset";
    HelperReply reply;
    std::thread worker([&] {
        // The worker has its own proxy, so the reply it copies is that of its own call.
        const auto own = Downloader::downloader();
        page = own->downloadURL(server.url(QStringLiteral("/silent")), QString(), QString());
        reply = own->lastReply();
    });
    // Waits until the request has reached the server, so that the call is really waiting when the
    // helper is killed.
    ASSERT_TRUE(spinUntil([&] { return server.hits("/silent") > 0; }));
    // The kill comes from a third thread, neither the waiting one nor the main one. The join after
    // it returns only if the kill has released the worker.
    std::thread([] { Downloader::killDownloader(); }).join();
    worker.join();
    EXPECT_TRUE(page.isNull());
    EXPECT_EQ(reply.status, HelperReply::Status::Disconnected);
    // The process may take a moment to end after the kill, so its state is polled.
    EXPECT_TRUE(spinUntil([&] { return processIsGone(pid); }));
    // The next call starts it again.
    const auto again = Downloader::downloader();
    ASSERT_TRUE(again);
    // A different process ID shows that a new helper was started and the old one was not reached
    // again.
    EXPECT_NE(again->task()->processId(), pid);
    EXPECT_EQ(again->downloadSnapshotFrom(QStringLiteral("http://a/"), QSizeF(1, 1)),
              "top http://a/|1024|60");
}

TEST_F(DownloaderClientTest, ATimeOutIsTheCallersToAsk)
{
    LoopbackServer server;
    server.route("/silent", [](const HttpRequest&, HttpConnection& c) {
        while (c.pause(50)) {
        }
    });
    // The limit belongs to this proxy; the proxies from downloader() in the other cases are not
    // given one.
    const auto proxy = Downloader::downloaderUsingTimeout(0.5);
    ASSERT_TRUE(proxy);
    EXPECT_TRUE(
        proxy->downloadURL(server.url(QStringLiteral("/silent")), QString(), QString()).isNull());
    // A time-out is reported as such and not as Disconnected, the status after a kill, even though
    // the helper is gone in both cases.
    EXPECT_EQ(proxy->lastReply().status, HelperReply::Status::Timeout);
    // The helper went with the time-out; the next proxy has a new one.
    const auto next = Downloader::downloader();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->downloadSnapshotFrom(QStringLiteral("http://a/"), QSizeF(1, 1)),
              "top http://a/|1024|60");
}

TEST_F(DownloaderClientTest, WithoutAHelperThereIsNoProxy)
{
    zarotest::LogCapture log;
    // Replaces the path set by the fixture with one in the scratch directory where no file has
    // been put.
    Downloader::initDownloaderWithPath(path(QStringLiteral("no-such-helper")));
    EXPECT_FALSE(Downloader::downloader());
    EXPECT_FALSE(Downloader::downloaderUsingTimeout(3));
    EXPECT_TRUE(log.contains(QStringLiteral("VarnoDownloader cannot be started")));
    // With no helper, adding reports failure and removing just returns; neither may count on
    // having a proxy.
    EXPECT_FALSE(SnapshotDownloader::addSnapshot(URLValue::URLWithString(QStringLiteral("http://x.org/"))));
    SnapshotDownloader::removeSnapshot(URLValue::URLWithString(QStringLiteral("http://x.org/")));
    // There is no helper to end here, and the call must still return normally. TearDown() makes it
    // once more.
    Downloader::killDownloader();
    // The default lies beside the running program and is not affected by the path set above.
    EXPECT_EQ(Downloader::defaultHelperPath(),
              QCoreApplication::applicationDirPath() + QStringLiteral("/varnogetd"));
}

TEST_F(DownloaderClientTest, SnapshotPathsStayInsideTheirFolder)
{
    const QString folder = SnapshotDownloader::snapshotFolder();
    // The folder hangs on XDG_CACHE_HOME, which must be set for this case.
    EXPECT_EQ(folder, QDir::cleanPath(QString::fromLocal8Bit(qgetenv("XDG_CACHE_HOME")) +
                                      QStringLiteral("/Zaro/Snapshots")));
    // Tries to climb out of the folder with plain dots and with the escapes %2e for a dot and %2f
    // for a slash, in the path, the host and the query.
    const char* urls[] = {
        "http://example.org/page.html",
        "http://example.org/",
        "http://example.org/a/b/",
        "http://example.org/../../../etc/passwd",
        "http://example.org/%2e%2e/%2e%2e/x",
        "http://example.org/a/..%2f..%2f..%2fx",
        "http://..%2f../x",
        "https://example.org:8443/q?x=1&y=/../",
        "http://example.org/page.tiff",
    };
    QSet<QString> paths;
    for (const char* text : urls) {
        SCOPED_TRACE(text);
        const URLValue url = URLValue::URLWithString(QLatin1String(text));
        ASSERT_FALSE(url.isNull());
        const QString path = SnapshotDownloader::pathForSnapshot(url);
        if (path.isNull()) continue; // refused, logged
        // The slash is part of the comparison, so that a neighbouring folder whose name merely
        // begins the same does not pass.
        EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/'))) << path.toStdString();
        // A path equal to its cleaned form has no ".." left in it, which is what makes the check
        // of its beginning mean something.
        EXPECT_EQ(QDir::cleanPath(path), path);
        EXPECT_TRUE(path.endsWith(QLatin1String(".tiff"))) << path.toStdString();
        EXPECT_FALSE(path.contains(QLatin1String("/../")));
        paths.insert(path);
    }
    // Pages of their own get files of their own.
    EXPECT_NE(SnapshotDownloader::pathForSnapshot(
                  URLValue::URLWithString(QStringLiteral("http://example.org/a"))),
              SnapshotDownloader::pathForSnapshot(
                  URLValue::URLWithString(QStringLiteral("http://example.org/b"))));
    EXPECT_TRUE(SnapshotDownloader::pathForSnapshot(URLValue()).isNull());
}

TEST_F(DownloaderClientTest, ASnapshotIsQueuedOnceAndNotAgainOnceItsFileIsThere)
{
    const URLValue page = URLValue::URLWithString(QStringLiteral("http://example.org/news"));
    // Adding a page that is already queued succeeds too, but the count below stays at 1.
    EXPECT_TRUE(SnapshotDownloader::addSnapshot(page));
    EXPECT_TRUE(SnapshotDownloader::addSnapshot(page));
    EXPECT_EQ(queuedJobs(), 1);
    EXPECT_TRUE(Downloader::downloader()->queueContainsBackgroundSnapshot(page.absoluteString()));
    SnapshotDownloader::removeSnapshot(page);
    EXPECT_FALSE(Downloader::downloader()->queueContainsBackgroundSnapshot(page.absoluteString()));
    SnapshotDownloader::removeSnapshot(URLValue());

    // A file already there is nothing to do.
    const URLValue kept = URLValue::URLWithString(QStringLiteral("http://example.org/kept"));
    const QString file = SnapshotDownloader::pathForSnapshot(kept);
    // Creates an empty file where the snapshot would go. That it exists is enough; its content is
    // not looked at.
    QDir().mkpath(QFileInfo(file).path());
    QFile(file).open(QIODevice::WriteOnly);
    EXPECT_FALSE(SnapshotDownloader::addSnapshot(kept));
    EXPECT_EQ(queuedJobs(), 1);
    EXPECT_FALSE(SnapshotDownloader::addSnapshot(URLValue()));
}

TEST_F(DownloaderClientTest, TheHelpersNotificationsArePostedOnTheMainThread)
{
    struct Seen {
        QString name;
        QString object;
        bool mainThread;
    };
    // Has no lock, since the handler is expected to run on this same thread while it waits below.
    QList<Seen> seen;
    QObject observer;
    for (const char* name :
         {kSnapshotDownloadDidFinishNotification, kSnapshotDownloadDidFailNotification})
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, QLatin1String(name), nullptr, [&](const platform::Notification& n) {
                seen.append({n.name,
                             n.userInfo.value(QLatin1String(Downloader::kNotificationObjectKey))
                                 .toString(),
                             QThread::currentThread() == qApp->thread()});
            });
    const URLValue done = URLValue::URLWithString(QStringLiteral("http://example.org/done"));
    const URLValue fail = URLValue::URLWithString(QStringLiteral("http://example.org/fail"));
    ASSERT_TRUE(SnapshotDownloader::addSnapshot(done));
    ASSERT_TRUE(SnapshotDownloader::addSnapshot(fail));
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }));
    // The indexes rely on the order of the queue: the page added first is reported first.
    EXPECT_EQ(seen[0].name, kSnapshotDownloadDidFinishNotification);
    EXPECT_EQ(seen[0].object, done.absoluteString());
    EXPECT_TRUE(seen[0].mainThread);
    EXPECT_EQ(seen[1].name, kSnapshotDownloadDidFailNotification);
    EXPECT_EQ(seen[1].object, fail.absoluteString());
    // The helper wrote the file where the client said, as asked.
    QFile file(SnapshotDownloader::pathForSnapshot(done));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "tiff 1024 1024");
    // The finished file now counts as already there, so the page is not queued again.
    EXPECT_FALSE(SnapshotDownloader::addSnapshot(done));
    // A failed download must leave no file, or the page could never be queued again.
    EXPECT_FALSE(QFileInfo::exists(SnapshotDownloader::pathForSnapshot(fail)));
}
