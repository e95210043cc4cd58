// The helper program varnogetd, started for real through the program's
// downloader client: every kind of capture over the channel, background jobs
// with their notifications, time-outs, and a helper killed in the middle of
// a capture.
#include "tests/webcapture/CaptureSupport.h"

#include "downloader/Downloader.h"
#include "downloader/VarnoDownloaderWire.h"
#include "downloader/capture/CaptureEngine.h"
#include "downloader/capture/CaptureWebSettings.h"
#include "Zaro/gui/settings/WebPreferences.h"
#include "platform/NotificationCenter.h"
#include "platform/WebArchive.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>
#include <QtGui/QImageReader>
#include <QtNetwork/QTcpServer>
#include <gtest/gtest.h>

#include <csignal>
#include <thread>

using namespace capturetest;

namespace {

// Decodes whatever format QImageReader recognises, not just TIFF, so a test that cares about the
// format has to ask for it. The format is asked for before read(), while the device is still at
// its start. Undecodable data gives a null image.
QImage tiffImage(const QByteArray& data, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format) *format = reader.format();
    return reader.read();
}

class HelperProgramTest : public zarotest::ScratchDirTest {
protected:
    CapturePages pages;

    // The variables go into this process's environment before the downloader is initialised, so
    // that a helper started with an inherited environment sees them. The time-out is text, which
    // lets a test pass a fraction such as "1.5".
    void start(const char* pageTimeout = "30")
    {
        qputenv("ZARO_CAPTURE_PAGE_TIMEOUT", pageTimeout);
        qputenv("ZARO_CAPTURE_JOB_TIMEOUT", "20");
        Downloader::initDownloaderWithPath(QStringLiteral(ZARO_TEST_VARNOGETD));
    }
    // The held pages are released first so that no handler goes on waiting while the helper is
    // ended. The variables are removed again because the environment belongs to the whole test
    // process and would reach later tests. The servers themselves run until the fixture is
    // destroyed.
    void TearDown() override
    {
        for (int i = 0; i < CapturePages::kHeldPages; ++i)
            pages.release(i);
        Downloader::killDownloader();
        qunsetenv("ZARO_CAPTURE_PAGE_TIMEOUT");
        qunsetenv("ZARO_CAPTURE_JOB_TIMEOUT");
        ScratchDirTest::TearDown();
    }
};

TEST_F(HelperProgramTest, WebArchivesPDFFilesSnapshotsAndDownloadsComeThroughTheHelper)
{
    start();
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    QByteArray snapshot;
    // One call yields two results: the archive as the return value and a picture of the same page
    // through the snapshot pointer, fitted into 64 by 64.
    const platform::WebArchive archive = platform::WebArchive::fromData(
        proxy->downloadWebArchiveFrom(pages.url("/page"), QString(), QString(), QString(),
                                      QString(), &snapshot, QSizeF(64, 64)));
    ASSERT_FALSE(archive.isNull()) << proxy->lastReply().exceptionReason.toStdString();
    EXPECT_EQ(archive.mainResource().url(), pages.url("/page"));
    EXPECT_EQ(archive.subresourceForUrl(pages.url("/pic.png")).data(), pngPicture());
    QByteArray format;
    const QImage picture = tiffImage(snapshot, &format);
    EXPECT_EQ(format, QByteArray("tiff"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 64);

    // The page's title and MIME type come back by reference.
    QString title = QStringLiteral("asked for");
    QString mime;
    EXPECT_FALSE(proxy->downloadWebArchiveFrom(pages.url("/page"), QString(), QString(), &title,
                                               &mime, nullptr, QSizeF())
                     .isNull());
    EXPECT_EQ(title, QStringLiteral("Loopback page"));
    EXPECT_EQ(mime, QStringLiteral("text/html"));
    // Cleared because the archive call left "Loopback page" here, which would otherwise be taken
    // for this page's title.
    title = QString();
    EXPECT_TRUE(proxy->downloadPDFFrom(pages.url("/width"), QString(), QString(), &title, &mime,
                                       nullptr, QSizeF(), false, 1024)
                    .startsWith("%PDF"));
    EXPECT_EQ(title, QString()); // the page has none
    EXPECT_EQ(mime, QStringLiteral("text/html"));

    // The shortest PDF form: one screen page 1024 points wide.
    int count = 0;
    QSizeF page;
    pdfText(proxy->downloadPDFFrom(pages.url("/page"), QString(), QString()), &count, &page);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(page.width(), 1024, 1);
    // The last argument asks for a width of 100, yet the page is expected to report 256: the
    // script's own text shows the width that was really used for layout.
    const QByteArray printed = proxy->downloadPDFFrom(pages.url("/width"), QString(), QString(),
                                                      QString(), QString(), nullptr, QSizeF(),
                                                      true, 100);
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("laid out 256 wide")));

    // The expected size follows from a view with sides of 4 to 3: 1024 by 768, for example, scaled
    // by 100/1024 gives 100 by 75. The full snapshot below depends on the page's length, so only
    // its width is bounded.
    const QImage top = tiffImage(proxy->downloadSnapshotFrom(pages.url("/page"), QSizeF(100, 100)));
    EXPECT_EQ(top.size(), QSize(100, 75));
    const QImage full =
        tiffImage(proxy->downloadFullSnapshotFrom(pages.url("/page"), QSizeF(50, 50)));
    EXPECT_FALSE(full.isNull());
    EXPECT_LE(full.width(), 50);

    QString pictureType;
    EXPECT_EQ(proxy->downloadURL(pages.url("/pic.png"), QString(), QString(), &pictureType),
              pngPicture());
    EXPECT_EQ(pictureType, QStringLiteral("image/png"));

    QElapsedTimer clock;
    clock.start();
    // The unescaped space makes this address unfit to load. The answer has to be null and arrive
    // within 3 seconds, so a bad address cannot hold up the caller for long.
    EXPECT_TRUE(proxy->downloadWebArchiveFrom(QStringLiteral("http://127.0.0.1/a page"), QString(),
                                              QString())
                    .isNull());
    EXPECT_LT(clock.elapsed(), 3000);
}

TEST_F(HelperProgramTest, APageThatDoesNotLoadComesBackAsNothing)
{
    start();
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    // Listening without a port number lets the system choose a free one. The number is read before
    // close(), since a closed server reports port 0, and after that nothing listens there and the
    // connection is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    // Starts with content so that the check below proves the failed call emptied the variable, and
    // did not merely leave it alone.
    QByteArray snapshot = "untouched";
    EXPECT_TRUE(proxy
                    ->downloadWebArchiveFrom(refused, QString(), QString(), QString(), QString(),
                                             &snapshot, QSizeF(64, 64))
                    .isEmpty());
    EXPECT_TRUE(snapshot.isEmpty());
    EXPECT_TRUE(proxy
                    ->downloadPDFFrom(refused, QString(), QString(), QString(), QString(), nullptr,
                                      QSizeF(), false, 1024)
                    .isEmpty());
}

TEST_F(HelperProgramTest, TheHelpersPagesFollowTheProgramsWebSettings)
{
    WebPreferences& preferences = WebPreferences::standardPreferences();
    // The helper is another process and cannot see this object's memory, so the changes have to be
    // written out with synchronize() before a capture can follow them. That is why its result is
    // asserted here and again after the second change.
    preferences.setJavaScriptEnabled(false);
    preferences.setLoadsImagesAutomatically(false);
    ASSERT_TRUE(preferences.userDefaults().synchronize());
    start();
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    // Without scripts the page keeps its "?" paragraph, so the PDF still has text. Checking that
    // it is not empty separates a page whose script did not run from a capture that failed.
    const QString still = pdfText(proxy->downloadPDFFrom(pages.url("/width"), QString(), QString()));
    EXPECT_FALSE(still.isEmpty());
    EXPECT_FALSE(still.contains(QStringLiteral("laid out"))) << still.toStdString();
    EXPECT_FALSE(proxy->downloadWebArchiveFrom(pages.url("/page"), QString(), QString()).isNull());
    // The archive alone would not show whether the picture was fetched and then dropped; the
    // server's request list shows that it was not asked for at all.
    EXPECT_TRUE(pages.requestsFor("/pic.png").isEmpty());
    // A change the program makes counts from the helper's next page.
    preferences.setJavaScriptEnabled(true);
    ASSERT_TRUE(preferences.userDefaults().synchronize());
    EXPECT_TRUE(pdfText(proxy->downloadPDFFrom(pages.url("/width"), QString(), QString()))
                    .contains(QStringLiteral("laid out 1024 wide")));
}

// Works in this process without a helper, on a settings file of its own, so the standard
// preferences stay as they are.
TEST(CaptureWebSettings, ThePanesSettingsBecomeThePagesSettings)
{
    platform::UserDefaults defaults(zarotest::scratchRoot() + QStringLiteral("/settings.conf"));
    WebPreferences preferences(defaults);
    preferences.setJavaScriptEnabled(false);
    preferences.setShouldPrintBackgrounds(false);
    preferences.setStandardFontFamily(QStringLiteral("DejaVu Serif"));
    preferences.setDefaultFontSize(19);
    preferences.setFixedFontFamily(QStringLiteral("DejaVu Sans Mono"));
    preferences.setDefaultFixedFontSize(11);
    preferences.setUserStyleSheetEnabled(true);
    preferences.setUserStyleSheetLocation(QStringLiteral("/home/ann/page.css"));
    webcapture::CapturePageSettings settings = webcapture::capturePageSettings(preferences);
    EXPECT_FALSE(settings.javaScriptEnabled);
    EXPECT_FALSE(settings.printsBackgrounds);
    // Nothing above sets this one, so it checks the value that applies when the settings file has
    // no entry.
    EXPECT_TRUE(settings.loadsImagesAutomatically);
    EXPECT_EQ(settings.standardFontFamily, QStringLiteral("DejaVu Serif"));
    EXPECT_EQ(settings.defaultFontSize, 19);
    EXPECT_EQ(settings.fixedFontFamily, QStringLiteral("DejaVu Sans Mono"));
    EXPECT_EQ(settings.defaultFixedFontSize, 11);
    EXPECT_EQ(settings.userStyleSheet, QUrl::fromLocalFile(QStringLiteral("/home/ann/page.css")));
    // The location stays stored when the switch goes off. The page settings must then carry no
    // style sheet all the same, so the switch decides and not the presence of a path.
    preferences.setUserStyleSheetEnabled(false);
    EXPECT_TRUE(webcapture::capturePageSettings(preferences).userStyleSheet.isEmpty());
}

// The server never completes the body, so only the time-out can end the load. What had arrived by
// then must be returned as a usable archive or picture and not be thrown away as a failure.
TEST_F(HelperProgramTest, APageThatNeverEndsIsAnsweredAfterTheTimeOut)
{
    start("1.5");
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    QElapsedTimer clock;
    clock.start();
    const platform::WebArchive archive = platform::WebArchive::fromData(
        proxy->downloadWebArchiveFrom(pages.url("/endless"), QString(), QString()));
    ASSERT_FALSE(archive.isNull());
    EXPECT_TRUE(archive.mainResource().text().contains(QStringLiteral("The start of it.")));
    const QImage top = tiffImage(proxy->downloadSnapshotFrom(pages.url("/endless"), QString(),
                                                             QString(), QSizeF(64, 64), 1024, 1.0));
    EXPECT_FALSE(top.isNull());
    EXPECT_LT(clock.elapsed(), 40000);
}

TEST_F(HelperProgramTest, BackgroundJobsWriteTheirFileAndPostTheirEnd)
{
    start();
    // One posted notification: its name tells success from failure, and the object is the page
    // address taken from userInfo under kNotificationObjectKey.
    struct Seen {
        QString name;
        QString object;
    };
    // The callback below appends to this list by reference, so it has to stay alive while
    // notifications can come in. The order of its entries is the order of arrival, which the
    // checks on seen[0] and seen[1] depend on.
    QList<Seen> seen;
    QObject observer;
    for (const char* name :
         {kSnapshotDownloadDidFinishNotification, kSnapshotDownloadDidFailNotification})
        platform::NotificationCenter::defaultCenter().addObserver(
            &observer, QLatin1String(name), nullptr, [&](const platform::Notification& n) {
                seen.append({n.name, n.userInfo.value(QLatin1String(Downloader::kNotificationObjectKey))
                                         .toString()});
            });
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    const QString inside = cache + QStringLiteral("/Zaro/Snapshots/127.0.0.1/held.tiff");
    const QString outside = path(QStringLiteral("outside.tiff"));
    const auto proxy = Downloader::downloader();
    ASSERT_TRUE(proxy);
    // Both pages are held, so neither job could finish before the queue is examined. Without that
    // the checks on the queue would race with the captures.
    proxy->downloadSnapshotInBackgroundFrom(pages.heldURL(0), QSizeF(64, 64), inside);
    proxy->downloadSnapshotInBackgroundFrom(pages.heldURL(1), QSizeF(64, 64), outside);
    EXPECT_TRUE(proxy->queueContainsBackgroundSnapshot(pages.heldURL(0)));
    // A target outside the snapshot folder is not taken into the queue. The helper's own count
    // below confirms it: two jobs were asked for and one is downloading.
    EXPECT_FALSE(proxy->queueContainsBackgroundSnapshot(pages.heldURL(1)));
    EXPECT_EQ(proxy->task()->call(QStringLiteral("numberOfDownloadingSnapshots"), {}, 15).value, 1);
    pages.release(0);
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }, 30000));
    EXPECT_EQ(seen[0].name, QLatin1String(kSnapshotDownloadDidFinishNotification));
    EXPECT_EQ(seen[0].object, pages.heldURL(0));
    QByteArray format;
    QFile file(inside);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(tiffImage(file.readAll(), &format).isNull());
    EXPECT_EQ(format, QByteArray("tiff"));
    EXPECT_FALSE(QFileInfo::exists(outside));
    EXPECT_FALSE(proxy->queueContainsBackgroundSnapshot(pages.heldURL(0)));

    // An unreachable page fails, and leaves no file.
    const QString gone = QStringLiteral("http://127.0.0.1:%1/gone").arg(downloadtest::closedPort());
    // This path lies inside the permitted folder, so the failure comes from the page and not from
    // a refused target.
    const QString gonePath = cache + QStringLiteral("/Zaro/Snapshots/127.0.0.1/gone.tiff");
    proxy->downloadFullSnapshotInBackgroundFrom(gone, QSizeF(64, 64), gonePath);
    // The first entry is the finished job from above, so the wait is for a second one.
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }, 30000));
    EXPECT_EQ(seen[1].name, QLatin1String(kSnapshotDownloadDidFailNotification));
    EXPECT_FALSE(QFileInfo::exists(gonePath));
    proxy->clearBackgroundSnapshotQueue();
    EXPECT_EQ(proxy->task()->call(QStringLiteral("numberOfQueuedSnapshots"), {}, 15).value, 0);
}

TEST_F(HelperProgramTest, AHelperKilledInTheMiddleOfACaptureIsStartedAgainForTheNextOne)
{
    start();
    // Begins collecting before the helper is killed, so that the exception logged on the capture
    // thread is among the lines.
    zarotest::LogCapture log;
    // The process id is read in a scope of its own, so this thread's proxy is gone before the
    // capture thread gets one.
    qint64 pid = 0;
    {
        const auto proxy = Downloader::downloader();
        ASSERT_TRUE(proxy);
        pid = proxy->task()->processId();
    }
    ASSERT_GT(pid, 0);
    // Three outcomes can be told apart afterwards: "untouched" if the call never returned a value,
    // "no proxy" if no helper was reached, and null for the expected broken capture.
    QByteArray answer = "untouched";
    // The capture call blocks until it has its answer, so it runs on a second thread while this
    // one waits with its event loop running and then kills the helper.
    std::thread capture([&] {
        const auto proxy = Downloader::downloader();
        answer = proxy ? proxy->downloadWebArchiveFrom(pages.url("/endless"), QString(), QString())
                       : QByteArray("no proxy");
    });
    // A request for the page at the server proves that the helper is in the middle of the load.
    // The result is kept and asserted only after the join: a failing ASSERT returns from the test,
    // and destroying a thread that has not been joined ends the whole program. The join also has
    // to come before answer is read, as the other thread writes it.
    const bool asked = spinUntil([&] { return !pages.requestsFor("/endless").isEmpty(); }, 30000);
    ::kill(pid_t(pid), SIGKILL);
    capture.join();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(answer.isNull());
    EXPECT_TRUE(log.contains(QLatin1String(helper::kPortReceiveException)))
        << log.lines().join('\n').toStdString();

    const auto again = Downloader::downloader();
    ASSERT_TRUE(again);
    // A different process id shows that a new helper was started, and the capture that follows
    // shows that it works.
    EXPECT_NE(again->task()->processId(), pid);
    const platform::WebArchive archive = platform::WebArchive::fromData(
        again->downloadWebArchiveFrom(pages.url("/page"), QString(), QString()));
    ASSERT_FALSE(archive.isNull());
    EXPECT_EQ(archive.mainResource().url(), pages.url("/page"));
}

} // namespace
