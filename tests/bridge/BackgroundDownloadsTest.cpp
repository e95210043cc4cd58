// The worker pool and the background captures: bound, the catch-all at the
// thread boundary, completions on the main thread, and what a capture makes
// of each kind of answer.

#include "tests/bridge/BridgeTestSupport.h"
#include "tests/support/TestImages.h"

#include "Zaro/scripting/bridge/KBase2Scripting.h"
#include "platform/UserDefaults.h"

#include <QtCore/QBuffer>
#include <QtCore/QSemaphore>
#include <QtGui/QImage>

#include <stdexcept>

using namespace bridgetest;
using namespace createtest;

namespace {

QByteArray pngData()
{
    return zarotest::pngBytes(8, 8, Qt::red);
}

// --- The pool --------------------------------------------------------------------------------

TEST(WorkerPoolTest, AFullPoolRefusesAndTakesAgainOnceJobsEnd)
{
    // One thread and room for two jobs. The bound counts the running job as well as the waiting
    // one, so with both blocked on the semaphore pending() is 2 and the third submit is refused.
    WorkerPool pool(1, 2);
    QSemaphore release;
    int finished = 0;
    // The part before the return runs on the worker; the returned function runs later on the main
    // thread. That is why finished needs no lock.
    auto blocking = [&release, &finished]() -> WorkerPool::Completion {
        release.acquire();
        return [&finished] { ++finished; };
    };
    ASSERT_TRUE(pool.submit(QStringLiteral("first"), blocking));
    ASSERT_TRUE(pool.submit(QStringLiteral("second"), blocking));
    zarotest::LogCapture log;
    EXPECT_FALSE(pool.submit(QStringLiteral("third"), blocking));
    EXPECT_TRUE(log.contains(QStringLiteral("third: 2 downloads are waiting already")));
    EXPECT_EQ(pool.pending(), 2);
    EXPECT_EQ(pool.maxThreads(), 1);
    // One permit for each of the two accepted jobs; with fewer, waitForDone would run into its
    // timeout.
    release.release(2);
    ASSERT_TRUE(pool.waitForDone(10000));
    // waitForDone covers only the jobs. Their completions are queued to the main thread and run
    // when its events are processed.
    QCoreApplication::processEvents();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(pool.pending(), 0);
    EXPECT_TRUE(pool.submit(QStringLiteral("fourth"), [] { return WorkerPool::Completion(); }));
    ASSERT_TRUE(pool.waitForDone(10000));
}

// The log entry carries the job name, the exception type and its message; what is not a
// std::exception gives "unknown exception" and an empty message.
TEST(WorkerPoolTest, WhatAJobThrowsIsLoggedAtTheBoundary)
{
    struct Case {
        const char* name;
        std::function<void()> thrower;
        QString logged;
    };
    const Case cases[] = {
        {"standard", [] { throw std::runtime_error("helper went away"); },
         QStringLiteral("standard (KBase2):\nstd::runtime_error\nhelper went away")},
        {"other", [] { throw 42; }, QStringLiteral("other (KBase2):\nunknown exception\n")},
    };
    WorkerPool pool(2, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zarotest::LogCapture log;
        bool completed = false;
        auto thrower = c.thrower;
        // completed may be captured by reference because the job and its events are finished
        // before the iteration ends. The throw comes before the return, so there is no completion
        // to run.
        ASSERT_TRUE(pool.submit(QString::fromUtf8(c.name), [thrower, &completed]() -> WorkerPool::Completion {
            thrower();
            return [&completed] { completed = true; };
        }));
        ASSERT_TRUE(pool.waitForDone(10000));
        QCoreApplication::processEvents();
        EXPECT_FALSE(completed);
        EXPECT_TRUE(log.contains(c.logged)) << log.lines().join(u'|').toStdString();
        // A job that throws must still give its place back, or the pool would fill up with failed
        // jobs.
        EXPECT_EQ(pool.pending(), 0);
    }
    // A completion that throws is logged on the main thread as well.
    zarotest::LogCapture log;
    ASSERT_TRUE(pool.submit(QStringLiteral("late"), []() -> WorkerPool::Completion {
        return [] { throw std::logic_error("no group"); };
    }));
    ASSERT_TRUE(pool.waitForDone(10000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.contains(QStringLiteral("late (KBase2):\nstd::logic_error\nno group")));
}

TEST(WorkerPoolTest, JobsRunOnWorkersAndCompletionsOnTheMainThread)
{
    WorkerPool pool(3, 8);
    QThread* main = QThread::currentThread();
    // Up to three workers append to jobThreads at once, so it needs the lock. completionThreads is
    // touched on the main thread only.
    QMutex mutex;
    QList<QThread*> jobThreads;
    QList<QThread*> completionThreads;
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(pool.submit(QStringLiteral("job"), [&]() -> WorkerPool::Completion {
            {
                QMutexLocker lock(&mutex);
                jobThreads << QThread::currentThread();
            }
            return [&] { completionThreads << QThread::currentThread(); };
        }));
    }
    ASSERT_TRUE(pool.waitForDone(10000));
    EXPECT_TRUE(completionThreads.isEmpty()); // nothing runs before the main loop does
    QCoreApplication::processEvents();
    ASSERT_EQ(jobThreads.size(), 5);
    ASSERT_EQ(completionThreads.size(), 5);
    for (QThread* thread : jobThreads) EXPECT_NE(thread, main);
    for (QThread* thread : completionThreads) EXPECT_EQ(thread, main);
}

// --- Captures --------------------------------------------------------------------------------

class Background : public BridgeTest {
protected:
    // The defaults are shared by the whole process, so a value left by one test would change which
    // articles a later one finds.
    void TearDown() override
    {
        platform::UserDefaults::standardUserDefaults().removeObjectForKey(
            KBase2Scripting::kRemoveUnreadArticlesKey);
        BridgeTest::TearDown();
    }
    KRecord* feed(const QString& name)
    {
        KRecord* record = group(name);
        if (record) record->setContentType(FeedType);
        return record;
    }
};

TEST_F(Background, WebArchiveCaptureNamesSnapshotsAndFiles)
{
    struct Case {
        const char* name;
        QString requestedName;
        bool thumbs;
        bool askTitle;
        QString expectedName;
        bool expectThumbnail;
    };
    // The page title is asked for only when the requested name is empty or blank: three spaces
    // lead to "Page Title", while "Given" is kept and the fetcher is not asked. The thumbnail
    // follows the preference alone.
    const Case cases[] = {
        {"given name", QStringLiteral("Given"), true, false, QStringLiteral("Given"), true},
        {"spaces only", QStringLiteral("   "), true, true, QStringLiteral("Page Title"), true},
        {"no name", QString(), false, true, QStringLiteral("Page Title"), false},
        {"thumbnails off", QStringLiteral("Named"), false, false, QStringLiteral("Named"), false},
    };
    KRecord* folder = group(QStringLiteral("Inbox"));
    const QString url = QStringLiteral("http://e/a.html");
    bridge.fetch.archiveData =
        webArchiveData(QStringLiteral("<html><head><title>Page Title</title></head><body>Hi</body></html>"), url);
    bridge.fetch.title = QStringLiteral("Page Title");
    bridge.fetch.snapshot = pngData();
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The value comes first and the key second. This preference decides whether the fetcher is
        // asked for a snapshot.
        platform::UserDefaults::standardUserDefaults().setBool(c.thumbs,
                                                               QStringLiteral("WebArchiveThumbsPref"));
        const int calls = int(bridge.fetch.calls().size());
        const int arrivals = bridge.arrivals;
        ASSERT_TRUE(KBase2Scripting(*kbase).createWebDocumentFromURLInBackground(
            url, QStringLiteral("http://e/"), QString(), c.requestedName, QStringLiteral("said"),
            folder, QStringList{QStringLiteral("tagged")}));
        // Nothing is made before the main loop runs the completion.
        EXPECT_EQ(int(childrenOf(folder).size()), made);
        settle();
        ASSERT_EQ(int(bridge.fetch.calls().size()), calls + 1);
        const FakeFetcher::Call call = bridge.fetch.calls().last();
        EXPECT_EQ(call.kind, QStringLiteral("archive"));
        EXPECT_EQ(call.referrer, QStringLiteral("http://e/"));
        EXPECT_EQ(call.wantTitle, c.askTitle);
        EXPECT_EQ(call.wantSnapshot, c.thumbs);
        // The size is passed along even when no snapshot is wanted.
        EXPECT_EQ(call.thumbSize, QSizeF(256, 256));
        const QList<KRecord*> children = childrenOf(folder);
        // The folder is reused, so each case adds one record, from 1 up to 4, and the newest is
        // the last child.
        ASSERT_EQ(int(children.size()), ++made);
        KRecord* record = children.last();
        EXPECT_TRUE(record->isWebArchive());
        EXPECT_EQ(record->title(), c.expectedName);
        EXPECT_EQ(record->stringURL(), url);
        EXPECT_EQ(record->comment(), QStringLiteral("said"));
        EXPECT_EQ(record->thumbnail() != nullptr, c.expectThumbnail);
        EXPECT_EQ(bridge.arrivals, arrivals + 1);
        EXPECT_EQ(bridge.committedTags.last(), QVariant(QStringList{QStringLiteral("tagged")}));
        // Every lock the completion takes on the database must be given back, or later work would
        // find it still locked.
        EXPECT_EQ(kbase->lockDepth(), 0);
    }
}

// An article in a feed is treated apart from a document in a group: it is marked unread, it raises
// no arrival, and its tags are dropped.
TEST_F(Background, PDFIntoAFeedIsUnreadAndLeavesTheBadge)
{
    KRecord* news = feed(QStringLiteral("News"));
    ASSERT_TRUE(news);
    ASSERT_TRUE(news->canContainChildren());
    bridge.fetch.pdfData = onePagePDF();
    bridge.fetch.title = QStringLiteral("From the page");
    // Remembers how many reloads came before, so the check below sees only those caused by the
    // capture.
    const size_t mark = create.reloads.size();
    ASSERT_TRUE(KBase2Scripting(*kbase).createPDFDocumentFromURLInBackground(
        QStringLiteral("https://e/report"), QString(), QStringLiteral("Agent/1"), QString(), QString(),
        true, 600, news, QStringList{QStringLiteral("ignored")}));
    settle();
    ASSERT_EQ(bridge.fetch.calls().size(), 1);
    const FakeFetcher::Call call = bridge.fetch.calls().first();
    EXPECT_EQ(call.kind, QStringLiteral("pdf"));
    EXPECT_TRUE(call.paginated);
    EXPECT_EQ(call.width, 600);
    EXPECT_EQ(call.userAgent, QStringLiteral("Agent/1"));
    EXPECT_TRUE(call.wantTitle);
    const QList<KRecord*> articles = childrenOf(news);
    ASSERT_EQ(articles.size(), 1);
    EXPECT_TRUE(articles.first()->isPDF());
    EXPECT_TRUE(articles.first()->isUnread());
    EXPECT_EQ(articles.first()->title(), QStringLiteral("From the page"));
    EXPECT_EQ(bridge.arrivals, 0);
    EXPECT_EQ(bridge.commits, 0); // tags are not applied in feeds
    std::vector<quint32> codes = reloadCodesSince(mark);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), quint32(KOperationCreate));
    // The creation is announced last and with an empty selection.
    EXPECT_TRUE(create.reloads.back().selection.isEmpty());
    EXPECT_EQ(kbase->lockDepth(), 0);
}

// Most cases change the database or the group between download and completion. The completion
// therefore has to look at both again instead of relying on what was true at submit.
TEST_F(Background, FailedOrStaleDownloadsEndSilently)
{
    const QString url = QStringLiteral("http://e/x");
    const QByteArray archive = webArchiveData(QStringLiteral("<p>x</p>"), url);
    struct Case {
        const char* name;
        QByteArray data;
        // After the download, before the completion; answers whether the
        // target can still be looked at.
        std::function<bool(KRecord* target)> between;
    };
    const Case cases[] = {
        {"empty data", QByteArray(), {}},
        {"group deleted meanwhile", archive,
         [this](KRecord* target) {
             EXPECT_TRUE(kbase->deleteRecords({target}, nullptr, true, false));
             return false;
         }},
        {"database closed meanwhile", archive,
         [this](KRecord*) {
             KBase2::removeKBase(kbase);
             return true;
         }},
        {"database rebuilding meanwhile", archive,
         [this](KRecord*) {
             kbase->setRebuilding(true);
             return true;
         }},
        {"group turned into a document meanwhile", archive,
         [](KRecord* target) {
             target->setContentType(PlainTextType);
             return false;
         }},
    };
    bridge.fetch.gated = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new target for each case, because the one before may be deleted or turned into a
        // document.
        KRecord* target = group(QStringLiteral("Target"));
        bridge.fetch.archiveData = c.data;
        ASSERT_TRUE(KBase2Scripting(*kbase).createWebDocumentFromURLInBackground(
            url, QString(), QString(), QStringLiteral("N"), QString(), target, QVariant()));
        // The worker now holds a finished answer, so the change made next is certain to fall
        // before the completion.
        waitAtGate();
        // An empty between changes nothing, and the target stays readable. After the group is
        // deleted its pointer must not be used any more, so that case answers false.
        const bool alive = c.between ? c.between(target) : true;
        openGate();
        settle();
        if (alive) {
            EXPECT_TRUE(childrenOf(target).isEmpty());
        }
        EXPECT_EQ(bridge.beeps, 0);
        EXPECT_EQ(bridge.arrivals, 0);
        EXPECT_EQ(bridge.commits, 0);
        EXPECT_EQ(kbase->lockDepth(), 0);
        // Undoes the closed and rebuilding cases, so the next case starts with a registered
        // database that is not rebuilding.
        if (!KBase2::kbaseWithID(kbase->kbaseID())) KBase2::addKBase(kbase);
        kbase->setRebuilding(false);
    }
}

TEST_F(Background, NothingStartsWithoutURLGroupOrWritableDatabase)
{
    KRecord* folder = group(QStringLiteral("Folder"));
    KBase2Scripting scripting(*kbase);
    EXPECT_FALSE(scripting.createWebDocumentFromURLInBackground(QString(), {}, {}, {}, {}, folder, {}));
    EXPECT_FALSE(scripting.createWebDocumentFromURLInBackground(QStringLiteral("http://e/"), {}, {}, {},
                                                                {}, nullptr, {}));
    EXPECT_FALSE(scripting.createPDFDocumentFromURLInBackground(QString(), {}, {}, {}, {}, false, 0,
                                                                folder, {}));
    KBase2* readOnly = openCreateDatabase(QStringLiteral("Work.zrBase2"), true);
    ASSERT_TRUE(readOnly);
    ASSERT_TRUE(readOnly->readOnly());
    EXPECT_FALSE(KBase2Scripting(*readOnly).createPDFDocumentFromURLInBackground(
        QStringLiteral("http://e/"), {}, {}, {}, {}, false, 0, readOnly->rootGroup(), {}));
    // Gives a job that was submitted by mistake the time to reach the fetcher; without it the
    // empty call list would prove little.
    settle();
    EXPECT_TRUE(bridge.fetch.calls().isEmpty());
}

TEST_F(Background, ABookmarkGetsItsPageTitleFromALoopbackServer)
{
    LoopbackServer server;
    ASSERT_TRUE(server.isListening());
    bridge.fetch.fetchPages = true;
    struct Case {
        const char* name;
        QByteArray page;
        bool changeURL;
        QString expected; // empty: the title stays
    };
    // Runs of white space become one space and the ends are trimmed: two spaces, Loop, a line
    // break and Title give "Loop Title". A page without a title leaves "Untitled".
    const Case cases[] = {
        {"title", "<html><head><title>  Loop\n Title </title></head></html>", false,
         QStringLiteral("Loop Title")},
        {"no title", "<html><body>nothing</body></html>", false, QString()},
        {"address changed meanwhile", "<title>Other</title>", true, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.page = c.page;
        // The server only appends to lastRequest. With the old headers still there, it would
        // answer at the first bytes, and the user agent check could pass on an earlier request.
        server.lastRequest.clear();
        KRecord* link = kbase->createLinkNamed(QStringLiteral("Untitled"), QString(), server.url(),
                                               kbase->rootGroup());
        ASSERT_TRUE(link);
        bridge.fetch.gated = true;
        ASSERT_TRUE(KBase2Scripting(*kbase).downloadPageTitle(link));
        // Waiting keeps the main loop running, and it must: the server lives on this thread and
        // has to answer the worker's download.
        waitAtGate();
        // The fetched title belongs to the old address, so the completion must drop it.
        if (c.changeURL) link->setURL(varno::URLValue::URLWithString(server.url(QStringLiteral("/elsewhere"))));
        openGate();
        settle();
        EXPECT_EQ(link->title(), c.expected.isEmpty() ? QStringLiteral("Untitled") : c.expected);
        EXPECT_TRUE(server.lastRequest.contains(
            "User-Agent: Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en) AppleWebKit (KHTML, like Gecko)"))
            << server.lastRequest.toStdString();
    }
    // Not a bookmark, or no loadable URL: nothing is fetched.
    const int calls = int(bridge.fetch.calls().size());
    EXPECT_FALSE(KBase2Scripting(*kbase).downloadPageTitle(note(QStringLiteral("Doc"))));
    EXPECT_FALSE(KBase2Scripting(*kbase).downloadPageTitle(nullptr));
    // Either outcome is accepted for a link without an address: no record at all, or a record
    // whose title is not fetched.
    KRecord* empty = kbase->createLinkNamed(QStringLiteral("E"), QString(), QString(), kbase->rootGroup());
    if (empty) {
        EXPECT_FALSE(KBase2Scripting(*kbase).downloadPageTitle(empty));
    }
    EXPECT_EQ(int(bridge.fetch.calls().size()), calls);
}

TEST_F(Background, OldArticlesAreChosenByAgeLockAndUnread)
{
    KRecord* news = feed(QStringLiteral("News"));
    ASSERT_TRUE(news);
    auto article = [&](const QString& name, double daysOld, bool unread, bool locked) {
        KBase2::CreateOptions o;
        o.type = PlainTextType;
        o.name = name;
        o.text = name;
        o.group = news;
        KRecord* record = kbase->createContentOfType(o);
        // Ten days old means 864000 seconds before now, well past the limit of 604800 used below;
        // one day is 86400 and stays inside it.
        record->setCreationDate(QDateTime::currentDateTimeUtc().addSecs(qint64(-daysOld * 86400)));
        record->setUnread(unread);
        record->setLocked(locked);
        return record;
    };
    KRecord* oldRead = article(QStringLiteral("old read"), 10, false, false);
    KRecord* oldUnread = article(QStringLiteral("old unread"), 10, true, false);
    article(QStringLiteral("old locked"), 10, false, true);
    article(QStringLiteral("new"), 1, false, false);
    const double week = 7 * 86400.0;

    // Locked and unread articles are held back by default. The key lets unread ones through; the
    // locked one stays out either way.
    EXPECT_EQ(KBase2Scripting::articlesToRemove(news, week), QList<KRecord*>{oldRead});
    platform::UserDefaults::standardUserDefaults().setBool(true, KBase2Scripting::kRemoveUnreadArticlesKey);
    EXPECT_EQ(KBase2Scripting::articlesToRemove(news, week), (QList<KRecord*>{oldRead, oldUnread}));
    // An age that is not positive, or not a number, selects nothing. Taken literally, zero would
    // select every article older than now.
    for (double age : {0.0, -5.0, std::nan("")})
        EXPECT_TRUE(KBase2Scripting::articlesToRemove(news, age).isEmpty()) << age;
    // Only a feed has articles to remove; an ordinary group, null or a locked feed gives an empty
    // list.
    EXPECT_TRUE(KBase2Scripting::articlesToRemove(group(QStringLiteral("Plain")), week).isEmpty());
    EXPECT_TRUE(KBase2Scripting::articlesToRemove(nullptr, week).isEmpty());
    news->setLocked(true);
    EXPECT_TRUE(KBase2Scripting::articlesToRemove(news, week).isEmpty());
}

} // namespace
