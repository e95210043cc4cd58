// varnogetd: the downloader helper. Loads web pages off screen for the
// program that started it and serves VarnoDownloader over the helper
// channel.
//
//   varnogetd --socket PATH --parent PID
//
// The token that clients must show comes on standard input (one line, hex).
// PATH must lie in a private folder of this user; the helper refuses to
// start (status 3) when another helper already serves there. It writes
// "ready" on its standard output and serves until told to end (SIGTERM,
// SIGINT, status 0) or until its parent is gone (status 4). Wrong arguments:
// status 2.
//
// Requests are served one at a time; a page load waits in short slices, and
// background snapshot jobs go on loading meanwhile. Their ends are pushed to
// the client as notifications with the page's URL string.

#include "ZaroHelper/channel/HelperChannel.h"
#include "ZaroHelper/channel/HelperProcess.h"
#include "ZaroHelper/channel/HelperServer.h"
#include "downloader/VarnoDownloader.h"
#include "downloader/VarnoDownloaderWire.h"
#include "downloader/capture/CaptureDownloader.h"
#include "downloader/capture/CaptureEngine.h"
#include "downloader/capture/CaptureWebSettings.h"
#include "platform/Log.h"

#include <QtWidgets/QApplication>

#include <unistd.h>

namespace {

// Pages without a display and without the GPU; the engine's sandbox needs a
// user other than root.
void prepareWebEngine()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) flags += (flags.isEmpty() ? "" : " ") + QByteArray("--disable-gpu");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    if (::geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

} // namespace

int main(int argc, char** argv)
{
    helper::HelperProcess::closeInheritedDescriptors();
    prepareWebEngine();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("varnogetd"));
    app.setQuitOnLastWindowClosed(false);

    helper::HelperProcess process{QLatin1String(kVarnoDownloaderRegisteredName)};
    if (const int status = process.start(app)) return status;

    webcapture::CaptureEngine& engine = webcapture::CaptureEngine::shared();
    // Tests shorten the waits; a value that is no positive number is ignored.
    if (const double page = qEnvironmentVariable("ZARO_CAPTURE_PAGE_TIMEOUT").toDouble(); page > 0)
        engine.setPageTimeout(page);
    if (const double job = qEnvironmentVariable("ZARO_CAPTURE_JOB_TIMEOUT").toDouble(); job > 0)
        engine.setJobTimeout(job);
    // Every page follows the web settings the program keeps (the web pane's).
    engine.setPageSettingsProvider(webcapture::currentWebSettings);
    webcapture::CaptureDownloader root(engine);
    helper::HelperServer server(
        process.token(), [&root, &engine](const QString& operation, const QVariantList& arguments) {
            // Counters of the queue, for the program's diagnostics and the tests.
            if (operation == QLatin1String("numberOfQueuedSnapshots") && arguments.isEmpty())
                return helper::HelperResponse::value(engine.numberOfQueuedSnapshots());
            if (operation == QLatin1String("numberOfDownloadingSnapshots") && arguments.isEmpty())
                return helper::HelperResponse::value(engine.numberOfDownloadingSnapshots());
            return downloaderwire::dispatchVarnoDownloader(root, operation, arguments);
        });
    QObject::connect(&engine, &webcapture::CaptureEngine::snapshotNotification, &server,
                     [&server](const QString& name, const QString& url) {
                         server.postNotification(name, url);
                     });
    if (const int status = process.listen(server)) return status;
    const int status = process.exec(app);
    engine.clearBackgroundSnapshotQueue();
    server.close();
    return status;
}
