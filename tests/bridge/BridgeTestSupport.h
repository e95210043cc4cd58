/*
 * Puts a fake service layer under the bridge for the length of one test: BridgeTest installs its
 * FakeBridge as the shared services, so bridge calls reach that object's counters, worker pool and
 * fetcher. A capture fetches on a worker and completes on the main thread, and settle() drives
 * both to their end. To change something between the two, a test sets gated, submits, calls
 * waitAtGate(), makes the change, then calls openGate() and settle(). Workers write the fetcher's
 * call list, so a mutex guards it; the counters of FakeBridge have no lock.
 */
#pragma once
// Doubles for the bridge tests: the program's services around the bridge
// (counting badge arrivals, beeps, commits, confirmations) and a downloader
// that answers from a table or fetches from a loopback server.

#include "tests/scripting/ScriptingTestSupport.h"

#include "Zaro/scripting/bridge/Badge.h"
#include "Zaro/scripting/bridge/BridgeServices.h"
#include "Zaro/scripting/bridge/WorkerPool.h"
#include "downloader/SynchronousDownload.h"
#include "platform/WebArchive.h"

#include <QtCore/QMimeData>
#include <QtCore/QMutex>
#include <QtCore/QSemaphore>
#include <QtCore/QThread>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QTest>

namespace bridgetest {

// Answers what the test put in; records what it was asked (any thread).
class FakeFetcher : public BackgroundFetcher {
public:
    struct Call {
        QString kind, url, referrer, userAgent;
        bool wantTitle = false;
        bool wantSnapshot = false;
        QSizeF thumbSize;
        bool paginated = false;
        int width = 0;
    };
    // A test sets these before it submits a job; the workers read them without a lock.
    QByteArray archiveData, pdfData, pageData;
    QString title;
    QByteArray snapshot;
    // Pages fetched for real (the loopback server) instead of pageData.
    bool fetchPages = false;
    // With a gate, each answer waits on the worker until the test opens it,
    // so the test can change things between a download and its completion.
    std::atomic<bool> gated{false};
    // Answers that have reached the gate and were not yet let through by openGate(). Workers add
    // to it while the test reads it, hence atomic.
    std::atomic<int> atGate{0};
    QSemaphore gate;

    WebArchive webArchive(const QString& url, const QString& referrer, const QString& userAgent,
                          bool wantTitle, bool wantSnapshot, const QSizeF& thumbSize) override
    {
        record({QStringLiteral("archive"), url, referrer, userAgent, wantTitle, wantSnapshot,
                thumbSize});
        WebArchive answer;
        answer.data = archiveData;
        if (wantTitle) answer.title = title;
        if (wantSnapshot) answer.snapshot = snapshot;
        // Waits only after the answer is complete, so fields the test changes while the worker
        // stands here affect the next answer, not this one.
        pass();
        return answer;
    }
    // A null pageTitle means that no title is wanted; the log keeps that as wantTitle. Unlike the
    // title, pdfData is read after the gate.
    QByteArray pdf(const QString& url, const QString& referrer, const QString& userAgent,
                   QString* pageTitle, bool paginated, int width) override
    {
        Call call;
        call.kind = QStringLiteral("pdf");
        call.url = url;
        call.referrer = referrer;
        call.userAgent = userAgent;
        call.wantTitle = pageTitle != nullptr;
        call.paginated = paginated;
        call.width = width;
        record(call);
        if (pageTitle) *pageTitle = title;
        pass();
        return pdfData;
    }
    QByteArray download(const QString& url, const QString& referrer,
                        const QString& userAgent) override
    {
        Call call;
        call.kind = QStringLiteral("page");
        call.url = url;
        call.referrer = referrer;
        call.userAgent = userAgent;
        record(call);
        const QByteArray data =
            fetchPages ? varno::downloadSynchronousUsingUserAgent(
                             varno::URLValue::URLWithString(url), userAgent)
                       : pageData;
        pass();
        return data;
    }
    // Returns a copy taken under the lock, so the caller can go through it while workers add more
    // calls.
    QList<Call> calls() const
    {
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

private:
    // Counts itself before it blocks. If the test opens the gate in between, the permit stays in
    // the semaphore and acquire() passes at once.
    void pass()
    {
        if (!gated) return;
        ++atGate;
        gate.acquire();
    }
    void record(const Call& call)
    {
        QMutexLocker lock(&m_mutex);
        m_calls << call;
    }
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

class FakeBridge : public BridgeServices {
public:
    FakeFetcher fetch;
    // Declared after fetch and so destroyed before it, since its workers call into the fetcher.
    // Two threads, at most 8 jobs pending.
    WorkerPool pool{2, 8};
    int arrivals = 0;
    int beeps = 0;
    int commits = 0;
    QList<QVariant> committedTags;
    int hides = 0;
    QStringList confirmations;
    bool confirmAnswer = false;
    QList<KRecord*> opened;
    QObject window;
    QStringList itemLinks;
    QStringList searches;

    BackgroundFetcher& fetcher() override { return fetch; }
    WorkerPool& workers() override { return pool; }
    // Counts the call and then runs the inherited commit, whose answer is passed on.
    bool commitNewNote(KBase2& kbase, KRecord* record, const QVariant& tags) override
    {
        ++commits;
        committedTags << tags;
        return BridgeServices::commitNewNote(kbase, record, tags);
    }
    // When set, arrivals reach this badge as in the program.
    Badge* badge = nullptr;
    void recordArrived() override
    {
        ++arrivals;
        if (badge) {
            badge->cancelResetBadgeLabelDelayed();
            badge->increaseBadgeLabel();
        }
    }
    // The captures Services hand over.
    struct Capture {
        QString text, title;
        QStringList tags;
        KRecord* group = nullptr;
        bool plain = false, webArchive = false;
    };
    QList<Capture> captures;
    bool captureAnswer = true;
    // The default capture of the services instead of the record above.
    bool realCapture = false;
    QString proposedTitle;
    KRecord* lastNote = nullptr;
    QStringList appended;
    bool appendAnswer = true;
    QString proposedCaptureTitle(const QMimeData*) override { return proposedTitle; }
    // Logs the capture in both modes. With realCapture set the inherited capture decides the
    // result and captureAnswer is ignored.
    bool captureServicePasteboard(const QMimeData* pasteboard, KRecord* group, const QStringList& tags,
                                  const QString& title, bool plain, bool webArchive) override
    {
        captures << Capture{pasteboard->text(), title, tags, group, plain, webArchive};
        if (realCapture)
            return BridgeServices::captureServicePasteboard(pasteboard, group, tags, title, plain, webArchive);
        return captureAnswer;
    }
    KRecord* appendServiceNoteToRecord(bool) override { return lastNote; }
    bool appendServicePasteboard(KBase2&, const QMimeData* pasteboard, KRecord*, bool) override
    {
        appended << pasteboard->text();
        return appendAnswer;
    }
    void beep() override { ++beeps; }
    QObject* openRecord(KRecord* record) override
    {
        opened << record;
        return &window;
    }
    void handleItemLinkParameters(QObject*, const QString& url) override { itemLinks << url; }
    void hideApplication() override { ++hides; }
    bool confirmCommand(const QString& command, const QString&) override
    {
        confirmations << command;
        return confirmAnswer;
    }
    void orderFrontSearchPanelWithString(const QString& string) override { searches << string; }
};

// One HTTP answer per connection, always the same page.
class LoopbackServer : public QTcpServer {
public:
    QByteArray page;
    QByteArray contentType = "text/html";
    int requests = 0;
    QByteArray lastRequest;

    LoopbackServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    // A request may come in pieces, so it is collected until the empty line that
                    // ends the headers. Nothing here clears it; a test that expects another
                    // request empties lastRequest first.
                    lastRequest += socket->readAll();
                    if (!lastRequest.contains("\r\n\r\n")) return;
                    ++requests;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: " + contentType +
                                  "\r\nContent-Length: " + QByteArray::number(page.size()) +
                                  "\r\nConnection: close\r\n\r\n" + page);
                    // Closes only after the answer has been written out.
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        // Port 0 lets the system pick a free port, which url() then reads back through
        // serverPort().
        listen(QHostAddress::LocalHost, 0);
    }
    QString url(const QString& path = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }
};

inline QByteArray webArchiveData(const QString& html, const QString& url)
{
    const platform::WebArchive archive(
        platform::WebResource(html.toUtf8(), url, QStringLiteral("text/html"), QStringLiteral("UTF-8")));
    return archive.data();
}

// A null group gives an empty list. The cast relies on every table child being a KRecord.
inline QList<KRecord*> childrenOf(KRecord* group)
{
    QList<KRecord*> records;
    if (!group) return records;
    for (kernel::Node* node : group->tableChildren()) records << static_cast<KRecord*>(node);
    return records;
}

class BridgeTest : public scripttest::ScriptingTest {
protected:
    void SetUp() override
    {
        scripttest::ScriptingTest::SetUp();
        BridgeServices::setShared(&bridge);
    }
    void TearDown() override
    {
        // The order matters. Clearing gated lets new answers pass, and 16 permits free those
        // already waiting, as the pool takes at most 8; only then can waitForDone return. The
        // queued completions run while bridge is still the shared service.
        bridge.fetch.gated = false;
        bridge.fetch.gate.release(16);
        bridge.pool.waitForDone();
        QCoreApplication::processEvents();
        BridgeServices::setShared(nullptr);
        scripttest::ScriptingTest::TearDown();
    }
    // Runs the workers, then the completions they queued.
    // The main loop keeps running meanwhile, so loopback servers answer.
    void settle()
    {
        ASSERT_TRUE(QTest::qWaitFor([this] { return bridge.pool.pending() == 0; }, 10000));
        ASSERT_TRUE(bridge.pool.waitForDone(10000));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
    // With the gate closed: waits until n answers stand at it.
    void waitAtGate(int n = 1)
    {
        ASSERT_TRUE(QTest::qWaitFor([this, n] { return bridge.fetch.atGate.load() >= n; }, 10000));
    }
    void openGate(int n = 1)
    {
        // Takes the answers off the count before letting them go, so a later waitAtGate() waits
        // for new ones. With n above the number waiting, the count would go negative and spare
        // permits would let later answers straight through.
        bridge.fetch.atGate -= n;
        bridge.fetch.gate.release(n);
    }
    FakeBridge bridge;
};

} // namespace bridgetest
