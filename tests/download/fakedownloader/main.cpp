// A stand-in for the downloader helper for the client's tests: it speaks the
// helper channel and the VarnoDownloader operations. Plain downloads are
// real (the download layer); pages, PDFs and snapshots are made of their
// arguments. Background jobs stay queued, except those whose URL holds
// "/done" or "/fail": those end 100 ms later, writing their file (or not) and
// posting the snapshot notification. "queuedJobCount" answers how many jobs
// were queued in all.

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "downloader/SynchronousDownload.h"
#include "downloader/VarnoDownloader.h"
#include "downloader/VarnoDownloaderWire.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Serves the operations from one FakeDownloader, which main connects to a HelperServer. A request
// reaches the server's handler, which dispatches it to a method here; most answers are strings
// built from the arguments, so a test can see what arrived. Background jobs share the queue map,
// and a timer later removes the entry and posts through the server pointer. That pointer has to be
// set before the server listens, and the timers need the event loop that main enters last.
class FakeDownloader : public VarnoDownloader {
public:
    // Not owned; it points at a local of main and stays null until main sets it. The timer in
    // downloadSnapshotInBackgroundFrom uses it without a null check.
    helper::HelperServer* server = nullptr;
    // Queueing a URL again replaces its path and leaves one entry.
    QMap<QString, QString> queue; // URL → path
    // Counts accepted calls and never goes down: the same URL queued twice adds 2 here but holds
    // one place in the queue.
    int queued = 0;

    QByteArray downloadWebArchiveFrom(const QString& url, const QString& referrer,
                                      const QString& userAgent, const QString& pageTitle,
                                      const QString& MIMEType, QByteArray* fullSnapshot,
                                      const QSizeF& forThumbsize) override
    {
        // The snapshot is optional, so the pointer may be null. A thumbnail size of 100 by 80
        // gives "tiff 100x80".
        if (fullSnapshot)
            *fullSnapshot = "tiff " + QByteArray::number(forThumbsize.width()) + "x" +
                            QByteArray::number(forThumbsize.height());
        // Passing all five strings in one arg call replaces the markers in a single pass, so a
        // percent sign and digit inside a URL is not taken for a marker.
        return QStringLiteral("archive %1|%2|%3|%4|%5")
            .arg(url, referrer, userAgent, pageTitle, MIMEType)
            .toUtf8();
    }
    QByteArray downloadPDFFrom(const QString& url, const QString&, const QString&,
                               const QString& pageTitle, const QString&, QByteArray* fullSnapshot,
                               const QSizeF&, bool paginated, int width) override
    {
        if (fullSnapshot) *fullSnapshot = "tiff";
        // The flag is written as 1 or 0, so a paginated page 600 wide ends in "|1|600".
        return QStringLiteral("pdf %1|%2|%3|%4")
            .arg(url, pageTitle)
            .arg(paginated)
            .arg(width)
            .toUtf8();
    }
    bool queueContainsBackgroundSnapshot(const QString& url) override
    {
        return queue.contains(url);
    }
    // Removing an entry also calls off a job whose timer is running, because the timer looks for
    // its URL in the queue before doing anything.
    void removeBackgroundSnapshotFromQueue(const QString& url) override { queue.remove(url); }
    void clearBackgroundSnapshotQueue() override { queue.clear(); }
    void downloadFullSnapshotInBackgroundFrom(const QString& url, const QString& referrer,
                                              const QString& userAgent, const QSizeF& thumbsize,
                                              int width, const QString& toPath) override
    {
        // Full and ordinary snapshots are the same job in the background; forwarding keeps the
        // counting and the timer in one place.
        downloadSnapshotInBackgroundFrom(url, referrer, userAgent, thumbsize, width, toPath);
    }
    void downloadSnapshotInBackgroundFrom(const QString& url, const QString&, const QString&,
                                          const QSizeF& thumbsize, int width,
                                          const QString& toPath) override
    {
        // A job without a URL or a path is dropped silently: no entry, no count and no
        // notification.
        if (url.isEmpty() || toPath.isEmpty()) return;
        queue.insert(url, toPath);
        ++queued;
        if (!url.contains(QLatin1String("/done")) && !url.contains(QLatin1String("/fail")))
            return;
        // Made now and captured by value, like the URL and the path, since the reference
        // parameters may be gone when the timer fires. A thumbnail width of 128 and a width of 800
        // give "tiff 128 800".
        const QByteArray picture = "tiff " + QByteArray::number(thumbsize.width()) + " " +
                                   QByteArray::number(width);
        QTimer::singleShot(100, [this, url, toPath, picture] {
            // The job may have been removed or cleared within the 100 ms; it then ends without a
            // file or a notification.
            if (!queue.contains(url)) return;
            queue.remove(url);
            // Tested before the success path, so a URL holding both "/done" and "/fail" fails.
            if (url.contains(QLatin1String("/fail"))) {
                server->postNotification(QLatin1String(kSnapshotDownloadDidFailNotification), url);
                return;
            }
            // QFile does not create missing folders, so the parent folder is made first.
            QDir().mkpath(QFileInfo(toPath).path());
            QFile file(toPath);
            if (file.open(QIODevice::WriteOnly)) file.write(picture);
            server->postNotification(QLatin1String(kSnapshotDownloadDidFinishNotification), url);
        });
    }
    QByteArray downloadFullSnapshotFrom(const QString& url, const QString&, const QString&,
                                        const QSizeF&, int width, double timeout) override
    {
        // The leading word tells this answer from that of downloadSnapshotFrom, which starts with
        // "top" and is otherwise built alike.
        return QStringLiteral("full %1|%2|%3").arg(url).arg(width).arg(timeout).toUtf8();
    }
    QByteArray downloadSnapshotFrom(const QString& url, const QString&, const QString&,
                                    const QSizeF&, int width, double timeout) override
    {
        return QStringLiteral("top %1|%2|%3").arg(url).arg(width).arg(timeout).toUtf8();
    }
    QByteArray downloadURL(const QString& url, const QString& referrer, const QString& userAgent,
                           QString* MIMEType, QString* encodingName, bool shouldUseCache,
                           bool shouldHandleCookies) override
    {
        varno::DownloadSynchronousOptions options;
        options.referrer = referrer;
        options.userAgent = userAgent;
        // These are the caller's own pointers, handed on so that the download layer can report
        // through them.
        options.MIMEType = MIMEType;
        options.encodingName = encodingName;
        options.shouldUseCache = shouldUseCache;
        options.shouldHandleCookies = shouldHandleCookies;
        return varno::downloadSynchronousUsingReferrer(varno::URLValue::URLWithString(url),
                                                       options);
    }
};

} // namespace

// Exit codes tell the starter what went wrong: 2 for a missing socket argument or token line, 3
// when the server cannot listen, 4 when the parent has gone.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const qsizetype socket = args.indexOf(QStringLiteral("--socket"));
    if (socket < 0 || socket + 1 >= args.size()) return 2;
    char line[512];
    // Waits until the starter writes a line to stdin. The line holds the token in hex, and its
    // newline is trimmed before decoding.
    if (!std::fgets(line, sizeof line, stdin)) return 2;
    const QByteArray token = QByteArray::fromHex(QByteArray(line).trimmed());
    FakeDownloader downloader;
    // The handler keeps a reference to downloader, which is declared first and therefore outlives
    // the server.
    helper::HelperServer server(token, [&downloader](const QString& operation,
                                                     const QVariantList& arguments) {
        // Answered before the dispatch because this count belongs to the fake and is not one of
        // its VarnoDownloader methods.
        if (operation == QLatin1String("queuedJobCount"))
            return helper::HelperResponse::value(downloader.queued);
        return downloaderwire::dispatchVarnoDownloader(downloader, operation, arguments);
    });
    downloader.server = &server;
    // Ends with the program that started it.
    const qsizetype parentAt = args.indexOf(QStringLiteral("--parent"));
    // Without the argument, or with one that is not a number, this is 0 and the watchdog never
    // ends the program.
    const qint64 parent = parentAt >= 0 ? args.value(parentAt + 1).toLongLong() : 0;
    QTimer watchdog;
    QObject::connect(&watchdog, &QTimer::timeout, [parent] {
        // When a parent dies, the system gives its child a new one, so a changed parent id means
        // the starter is gone.
        if (parent > 0 && ::getppid() != pid_t(parent)) QCoreApplication::exit(4);
    });
    watchdog.start(200);
    if (!server.listen(args[socket + 1])) return 3;
    // Printed only once the server listens, so a client that waits for this line can connect. The
    // flush matters because stdout is buffered in blocks when it is a pipe.
    std::printf("%s\n", helper::kReadyLine);
    std::fflush(stdout);
    return app.exec();
}
