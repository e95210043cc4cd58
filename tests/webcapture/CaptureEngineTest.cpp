// The capture engine in this process: web archives, PDF files and snapshots
// of loopback pages, refused logins, pages that never end, the script
// commands, and the background queue with its bound and its time-outs.
#include "tests/webcapture/CaptureSupport.h"

#include "downloader/capture/CaptureDownloader.h"
#include "downloader/capture/CaptureEngine.h"
#include "downloader/capture/CaptureView.h"
#include "platform/WebArchive.h"
#include "tests/support/TestImages.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPdfWriter>
#include <QtNetwork/QTcpServer>
#include <gtest/gtest.h>

using namespace capturetest;
using webcapture::CaptureEngine;
using webcapture::ScriptCommand;
using varno::URLValue;

namespace {

// The engine's own capture calls take a URLValue, while the script commands and CaptureDownloader
// are handed the text itself, so the tests wrap an address here just for direct engine calls.
URLValue urlOf(const QString& s)
{
    return URLValue::URLWithString(s);
}

// googletest builds a new fixture for each test, so the requests the pages have recorded, the
// engine's time-outs, its last downloaded URL and its queue do not carry over from one test to the
// next.
class CaptureEngineTest : public zarotest::ScratchDirTest {
protected:
    CapturePages pages;
    // Declared after the pages, and so destroyed before them: the loopback server is still there
    // while the engine goes down.
    CaptureEngine engine;
};

// One call has to fill four results that are checked separately: the archive bytes, the title, the
// MIME type and a snapshot. What was sent is then read back from the requests the server recorded.
TEST_F(CaptureEngineTest, AWebArchiveHoldsThePageAndItsPictureWithTheRequestAsAsked)
{
    QString title;
    QString mime;
    QImage snapshot;
    const QByteArray data = engine.downloadWebArchiveFrom(
        urlOf(pages.url("/page")), QStringLiteral("http://referrer.example/from"), QString(),
        &title, &mime, &snapshot, QSizeF(128, 128));
    const platform::WebArchive archive = platform::WebArchive::fromData(data);
    ASSERT_FALSE(archive.isNull());
    EXPECT_EQ(archive.mainResource().url(), pages.url("/page"));
    EXPECT_TRUE(archive.mainResource().text().contains(QStringLiteral("Hello from the loopback page.")));
    // The subresource is looked up by its full address, and its data is compared byte for byte
    // with what the server sent, so a picture that was decoded and encoded again would fail here.
    const platform::WebResource picture = archive.subresourceForUrl(pages.url("/pic.png"));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.data(), pngPicture());
    EXPECT_EQ(title, QStringLiteral("Loopback page"));
    EXPECT_EQ(mime, QStringLiteral("text/html"));
    ASSERT_FALSE(snapshot.isNull());
    // Both sides are checked as upper bounds, because fitting into the 128 x 128 box keeps the
    // picture's proportions and the shorter side may come out well below 128.
    EXPECT_LE(snapshot.width(), 128);
    EXPECT_LE(snapshot.height(), 128);
    // The list is checked for being empty before its first entry is read, since indexing an empty
    // QList is not allowed.
    const QList<HttpRequest> asked = pages.requestsFor("/page");
    ASSERT_FALSE(asked.isEmpty());
    EXPECT_EQ(asked[0].header("User-Agent"), QByteArray(webcapture::kDefaultUserAgent));
    // To another origin the engine sends only the referrer's origin.
    EXPECT_EQ(asked[0].header("Referer"), QByteArray("http://referrer.example/"));
}

// The two kinds of PDF are told apart by their arguments: with the defaults the result is one page
// as wide as the view, and with pagination on, the last number is the width asked for the layout.
TEST_F(CaptureEngineTest, AScreenPDFIsOnePageOfTheViewsWidthAndPrintedPagesAreLaidOutAtLeast256Wide)
{
    int count = 0;
    QSizeF page;
    // No width is passed, so the default counts, and the page width of about 1024 expected below
    // follows from it. The tolerance of 1 allows for rounding in the PDF's page size.
    const QByteArray screen = engine.downloadPDFFrom(urlOf(pages.url("/page")), QString(), QString());
    const QString text = pdfText(screen, &count, &page);
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(page.width(), 1024, 1);
    EXPECT_TRUE(text.contains(QStringLiteral("Hello from the loopback page."))) << text.toStdString();

    // The page at /width states in its text how wide it was laid out. A width of 100 is asked for
    // here and 256 is reported, so 100 is raised to the minimum.
    const QByteArray printed = engine.downloadPDFFrom(urlOf(pages.url("/width")), QString(),
                                                      QString(), nullptr, nullptr, nullptr,
                                                      QSizeF(), true, 100);
    ASSERT_TRUE(printed.startsWith("%PDF"));
    EXPECT_TRUE(pdfText(printed).contains(QStringLiteral("laid out 256 wide")))
        << pdfText(printed).toStdString();
    // 800 is above the minimum of 256 and passes through unchanged, which shows that 256 is a
    // lower bound and not a fixed width.
    const QByteArray wide = engine.downloadPDFFrom(urlOf(pages.url("/width")), QString(),
                                                   QString(), nullptr, nullptr, nullptr, QSizeF(),
                                                   true, 800);
    EXPECT_TRUE(pdfText(wide).contains(QStringLiteral("laid out 800 wide")));
}

TEST_F(CaptureEngineTest, APageThatIsItselfAPDFIsAnsweredWithItsOwnBytes)
{
    // The inner block matters: the painter, the writer and the buffer are destroyed in reverse
    // order at its end, which finishes the PDF. The bytes are complete only after that, so the
    // route must be set up below it.
    QByteArray document;
    {
        QBuffer buffer(&document);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("A document of its own"));
    }
    // The document is captured by value, so the handler has its own copy to answer with, however
    // often the address is asked for.
    pages.server.route("/doc.pdf", [document](const HttpRequest&, HttpConnection& c) {
        c.answer(200, document, {{"Content-Type", "application/pdf"}});
    });
    QString mime;
    QImage snapshot;
    // Pagination must make no difference here: a document that is already a PDF is passed on as it
    // came, while its MIME type and snapshot are still filled in.
    for (bool paginated : {false, true}) {
        EXPECT_EQ(engine.downloadPDFFrom(urlOf(pages.url("/doc.pdf")), QString(), QString(),
                                         nullptr, &mime, &snapshot, QSizeF(64, 64), paginated),
                  document)
            << "paginated " << paginated;
        EXPECT_EQ(mime, QStringLiteral("application/pdf"));
        EXPECT_FALSE(snapshot.isNull());
    }
    // The archive holds the PDF itself as its main resource, under its own MIME type, and not a
    // page of markup wrapped around it.
    const platform::WebArchive archive = platform::WebArchive::fromData(
        engine.downloadWebArchiveFrom(urlOf(pages.url("/doc.pdf")), QString(), QString()));
    ASSERT_FALSE(archive.isNull());
    EXPECT_EQ(archive.mainResource().mimeType(), QStringLiteral("application/pdf"));
    EXPECT_EQ(archive.mainResource().data(), document);
    // A background snapshot of it is its first page.
    engine.setSnapshotFolder(path());
    QStringList ended;
    QObject::connect(&engine, &CaptureEngine::snapshotNotification, &engine,
                     [&](const QString& name, const QString&) { ended << name; });
    // The target lies directly in the folder set above as the snapshot folder. That is needed,
    // because a path outside that folder is not queued and the wait below would then run out.
    engine.downloadSnapshotInBackgroundFrom(urlOf(pages.url("/doc.pdf")), QString(), QString(),
                                            QSizeF(64, 64), 1024, path(QStringLiteral("doc.tiff")));
    ASSERT_TRUE(spinUntil([&] { return !ended.isEmpty(); }));
    EXPECT_EQ(ended[0], QStringLiteral("SnapshotDownloadDidFinishNotification"));
    EXPECT_FALSE(QImage(path(QStringLiteral("doc.tiff"))).isNull());
}

// The page tries three ways to a local file: a picture, a frame, and a script that moves the whole
// page there after 10 ms. The archive is then searched in each place where the content could have
// ended up.
TEST_F(CaptureEngineTest, APageOfTheWebReachesNoLocalFile)
{
    // Both files really exist and hold known content, so their absence from the archive cannot be
    // explained by a missing file.
    const QString secret = zarotest::writeFile(path(QStringLiteral("secret.png")), pngPicture());
    const QString frame = zarotest::writeFile(path(QStringLiteral("secret.html")),
                                              "<html><body>local secret</body></html>");
    const QByteArray body = "<html><body><p>outside</p><img src='" +
                            QUrl::fromLocalFile(secret).toEncoded() + "'><iframe src='" +
                            QUrl::fromLocalFile(frame).toEncoded() +
                            "'></iframe><script>setTimeout(function(){location.href='" +
                            QUrl::fromLocalFile(frame).toEncoded() + "';}, 10);</script></body></html>";
    pages.server.route("/reaching", [body](const HttpRequest&, HttpConnection& c) {
        c.answer(200, body, kHtml);
    });
    // A blocked load or navigation might keep the page from settling, so the wait is limited to
    // two seconds.
    engine.setPageTimeout(2.0);
    const platform::WebArchive archive = platform::WebArchive::fromData(
        engine.downloadWebArchiveFrom(urlOf(pages.url("/reaching")), QString(), QString()));
    ASSERT_FALSE(archive.isNull());
    // The main address is still the web page's own, so the script's change of location did not
    // replace the document that was captured.
    EXPECT_EQ(archive.mainResource().url(), pages.url("/reaching"));
    EXPECT_TRUE(archive.subresourceForUrl(QUrl::fromLocalFile(secret).toString()).isNull());
    for (const platform::WebArchive& sub : archive.subframeArchives())
        EXPECT_FALSE(sub.mainResource().data().contains("local secret"));
    for (const platform::WebResource& resource : archive.subresources())
        EXPECT_FALSE(resource.data().contains("local secret")) << resource.url().toStdString();
    EXPECT_FALSE(archive.mainResource().data().contains("local secret"));
}

// A refusal that comes with a page of its own counts as a page: its text is archived like any
// other. This differs from the server error with an empty body further down, which gives no
// archive.
TEST_F(CaptureEngineTest, ALoginPageIsCapturedAsTheRefusalAndNoCredentialsAreSent)
{
    const platform::WebArchive archive = platform::WebArchive::fromData(
        engine.downloadWebArchiveFrom(urlOf(pages.url("/secret")), QString(), QString()));
    ASSERT_FALSE(archive.isNull());
    EXPECT_TRUE(archive.mainResource().text().contains(QStringLiteral("No entry.")));
    // isNull tells a header that was not sent from one that was sent empty, and the check covers
    // each request for the page, including any repeated after the refusal.
    for (const HttpRequest& r : pages.requestsFor("/secret"))
        EXPECT_TRUE(r.header("Authorization").isNull());
}

TEST_F(CaptureEngineTest, AScriptsLoginGoesToItsHostOnlyWhenAskedAndIsNeverKept)
{
    // A command is made of its name, its direct parameter and its named arguments. The login
    // travels in the arguments, so the address itself stays free of it.
    ScriptCommand command{QStringLiteral("download web archive from"), pages.url("/secret"),
                          {{QStringLiteral("user"), QStringLiteral("ann")},
                           {QStringLiteral("password"), QStringLiteral("pw")}}};
    const platform::WebArchive archive =
        platform::WebArchive::fromData(engine.downloadWebArchiveCommand(command));
    ASSERT_FALSE(archive.isNull());
    EXPECT_TRUE(archive.mainResource().text().contains(QStringLiteral("Welcome, Ann.")));
    // The address is remembered as it was given, and the next check makes sure the user name did
    // not find its way into it.
    EXPECT_EQ(engine.lastDownloadedURL(), pages.url("/secret"));
    EXPECT_FALSE(engine.lastDownloadedURL().contains(QStringLiteral("ann")));
    // The first request went without the login: it is given only when asked.
    const QList<HttpRequest> asked = pages.requestsFor("/secret");
    // At least two requests are needed for the welcome page: one that is refused, and one that
    // repeats it with the login. The size is asserted before the first entry is read.
    ASSERT_GE(asked.size(), 2);
    EXPECT_TRUE(asked[0].header("Authorization").isNull());
}

// An address on 127.0.0.1 where nothing listens.
QString refusedAddress()
{
    // With no port named, the system picks a free one. The address is put together while the probe
    // still listens, and the probe is closed on return, so a later connection to that port finds
    // nobody there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return QStringLiteral("http://127.0.0.1:%1/gone").arg(probe.serverPort());
}

// Each case runs through all the ways of capturing: archive, screen PDF, printed PDF and snapshot.
// All must answer with null data, so a caller can tell a failed load from an empty page.
TEST_F(CaptureEngineTest, APageThatDoesNotLoadGivesNoArchiveNoPDFAndNoSnapshot)
{
    pages.server.route("/to-file", [](const HttpRequest&, HttpConnection& c) {
        c.answer(302, "", {{"Location", "file:///etc/passwd"}});
    });
    // The body is empty on purpose: an error status alone does not rule out a capture, as the
    // refused login shows, but here there is no page to keep either.
    pages.server.route("/broken", [](const HttpRequest&, HttpConnection& c) {
        c.answer(500, "", {{"Content-Type", "text/html"}});
    });
    const struct Case {
        const char* name;
        QString url;
    } cases[] = {
        {"a refused connection", refusedAddress()},
        {"a redirect to a file", pages.url("/to-file")},
        {"a server error without a page", pages.url("/broken")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is captured anew for each case, so a message left by the case before cannot
        // satisfy the check at the end of the loop.
        zarotest::LogCapture log;
        // The title and the snapshot start out filled, so the checks below show that a failed
        // capture clears its out parameters and does not merely leave them alone.
        QString title = QStringLiteral("untouched");
        QImage snapshot(4, 4, QImage::Format_RGB32);
        EXPECT_TRUE(engine
                        .downloadWebArchiveFrom(urlOf(c.url), QString(), QString(), &title, nullptr,
                                                &snapshot, QSizeF(64, 64))
                        .isNull());
        EXPECT_TRUE(title.isEmpty());
        EXPECT_TRUE(snapshot.isNull());
        // Both PDF paths are tried, since a screen page and printed pages are asked for by the
        // same call with a different flag.
        for (bool paginated : {false, true})
            EXPECT_TRUE(engine
                            .downloadPDFFrom(urlOf(c.url), QString(), QString(), nullptr, nullptr,
                                             nullptr, QSizeF(), paginated)
                            .isNull())
                << "paginated " << paginated;
        EXPECT_TRUE(engine.downloadSnapshotFrom(urlOf(c.url), QString(), QString(), QSizeF(64, 64))
                        .isNull());
        EXPECT_TRUE(log.contains(QStringLiteral("nothing of it is captured")))
            << log.lines().join('\n').toStdString();
    }
}

// The time-out is not a failure as long as something was loaded: the archive is made from the part
// of the page that had arrived by then.
TEST_F(CaptureEngineTest, APageThatNeverEndsGivesWhatWasLoadedAfterTheTimeOut)
{
    engine.setPageTimeout(1.5);
    QElapsedTimer clock;
    clock.start();
    QString title;
    const platform::WebArchive archive = platform::WebArchive::fromData(
        engine.downloadWebArchiveFrom(urlOf(pages.url("/endless")), QString(), QString(), &title));
    // The limit of 30 seconds lies far above the time-out of 1.5 seconds. It tells a wait that
    // ends from one that does not, and leaves room for a slow machine.
    EXPECT_LT(clock.elapsed(), 30000);
    ASSERT_FALSE(archive.isNull());
    EXPECT_TRUE(archive.mainResource().text().contains(QStringLiteral("The start of it.")));
    // A snapshot the same way, with its own time-out.
    clock.restart();
    // The last argument is the time-out of this one call, 1.0 second here, given apart from the
    // 1.5 seconds set on the engine.
    const QImage top = engine.downloadSnapshotFrom(urlOf(pages.url("/endless")), QString(),
                                                   QString(), QSizeF(100, 100), 1024, 1.0);
    EXPECT_LT(clock.elapsed(), 30000);
    EXPECT_FALSE(top.isNull());
}

TEST_F(CaptureEngineTest, SnapshotsAreTheWholePageOrItsTopSquareFittedIntoTheBox)
{
    // The picture is scaled by 100 / 1024 to fit the box in width, and 768 * 100 / 1024 gives a
    // height of 75. The size checked below is therefore 100 x 75 and not the full square.
    const QImage top = engine.downloadSnapshotFrom(urlOf(pages.url("/page")), QString(), QString(),
                                                   QSizeF(100, 100), 1024, 10.0);
    ASSERT_FALSE(top.isNull());
    // The page is shorter than it is wide: its top square is the whole 1024 x 768 view top.
    EXPECT_EQ(top.size(), QSize(100, 75));
    // The page's own green, not an empty picture.
    EXPECT_EQ(QColor(top.pixel(90, 60)).green(), 255);
    // The box of 2000 x 2000 is larger than the view's width of 512, and the result stays 512
    // wide: fitting makes a picture smaller but does not enlarge it.
    const QImage full = engine.downloadFullSnapshotFrom(urlOf(pages.url("/page")), QString(),
                                                        QString(), QSizeF(2000, 2000), 512, 10.0);
    ASSERT_FALSE(full.isNull());
    EXPECT_EQ(full.width(), 512);
    zarotest::keepScreenshot(QStringLiteral("capture-full-page"), full);
    // A picture shown on its own gives the picture itself, fitted.
    const QImage picture = engine.downloadSnapshotFrom(urlOf(pages.url("/pic.png")), QString(),
                                                       QString(), QSizeF(3, 3), 1024, 10.0);
    // The box is 3 x 3 but the result is 3 x 2, so the picture's proportions are kept. The view
    // width of 1024 leaves no trace in the result, as no page is drawn around the picture.
    EXPECT_EQ(picture.size(), QSize(3, 2));
    EXPECT_EQ(QColor(picture.pixel(1, 1)), QColor(Qt::blue));
}

// The settings come from a callback and are not stored once, so the test changes its own variable
// between captures and watches which pages feel it.
TEST_F(CaptureEngineTest, PagesAreSetUpWithTheWebSettingsOfTheirTime)
{
    webcapture::CapturePageSettings settings;
    settings.javaScriptEnabled = false;
    settings.loadsImagesAutomatically = false;
    int asked = 0;
    // The settings are captured by reference, so the later change to them reaches the provider
    // without setting it again. The counter shows how often the engine asks.
    engine.setPageSettingsProvider([&] {
        ++asked;
        return settings;
    });
    // The text "laid out ... wide" is written by the page's script, so with JavaScript off it must
    // be missing from the PDF.
    const QByteArray still = engine.downloadPDFFrom(urlOf(pages.url("/width")), QString(), QString());
    EXPECT_FALSE(pdfText(still).contains(QStringLiteral("laid out"))) << pdfText(still).toStdString();
    const platform::WebArchive archive = platform::WebArchive::fromData(
        engine.downloadWebArchiveFrom(urlOf(pages.url("/page")), QString(), QString()));
    ASSERT_FALSE(archive.isNull());
    // The server's record is checked rather than the archive: with images off, the picture is not
    // even requested.
    EXPECT_TRUE(pages.requestsFor("/pic.png").isEmpty());
    // Two pages were loaded so far, one for the PDF and one for the archive, which makes one
    // question per page.
    EXPECT_EQ(asked, 2);
    // Read again for every page: a change counts from the next one.
    settings.javaScriptEnabled = true;
    const QByteArray ran = engine.downloadPDFFrom(urlOf(pages.url("/width")), QString(), QString());
    EXPECT_TRUE(pdfText(ran).contains(QStringLiteral("laid out 1024 wide")));
}

TEST_F(CaptureEngineTest, AViewAnswersItsAddressesAndTheMarkupItShows)
{
    // The view is used directly here, without the engine's capture calls, but on the engine's
    // profile.
    webcapture::CaptureView view(engine.profile(), 800, 600, false);
    // Before the first load there is no page to load again. The same question is answered with yes
    // once the page has arrived.
    EXPECT_FALSE(view.canReload());
    QUrl page(pages.url("/page"));
    QUrl withLogin = page;
    withLogin.setUserInfo(QStringLiteral("ann:pw"));
    view.loadRequest(withLogin, "http://referrer.example/from", webcapture::kDefaultUserAgent);
    // The login is kept beside the address, never in it.
    EXPECT_EQ(view.initialURL(), page);
    // The view keeps the referrer in full, although only its origin is sent to another origin.
    EXPECT_EQ(view.referrer(), QByteArray("http://referrer.example/from"));
    // Loading goes on in the event loop, so the answers about the final address and the markup are
    // valid only after this wait.
    ASSERT_TRUE(spinUntil([&] { return !view.isLoading(); }));
    EXPECT_FALSE(view.didFail());
    EXPECT_EQ(view.URL(), page);
    EXPECT_TRUE(view.canReload());
    EXPECT_TRUE(view.documentSource().contains(QStringLiteral("Hello from the loopback page.")));
    EXPECT_FALSE(view.isDownloadDocument());
}

struct BadURLCase {
    const char* name;
    QString url;
};

// googletest finds this function by argument-dependent lookup and prints the case's name in
// messages, instead of the raw bytes of the struct.
void PrintTo(const BadURLCase& c, std::ostream* os) { *os << c.name; }

class CaptureBadURLs : public ::testing::TestWithParam<BadURLCase> {};

// These cases use no page server: each string has to be turned down before any load begins, on all
// four ways through the downloader.
TEST_P(CaptureBadURLs, AStringThatIsNoWebAddressAnswersNilAtOnce)
{
    CaptureEngine engine;
    webcapture::CaptureDownloader downloader(engine);
    QElapsedTimer clock;
    clock.start();
    // Filled beforehand, so the check after the call shows that it is set to null even when the
    // address is turned down.
    QByteArray snapshot = "untouched";
    EXPECT_TRUE(downloader.downloadWebArchiveFrom(GetParam().url, QString(), QString(), QString(),
                                                  QString(), &snapshot, QSizeF(10, 10))
                    .isNull());
    EXPECT_TRUE(snapshot.isNull());
    EXPECT_TRUE(downloader.downloadPDFFrom(GetParam().url, QString(), QString(), QString(), QString(),
                                           nullptr, QSizeF(), false, 1024)
                    .isNull());
    EXPECT_TRUE(downloader.downloadSnapshotFrom(GetParam().url, QSizeF(10, 10)).isNull());
    downloader.downloadSnapshotInBackgroundFrom(GetParam().url, QSizeF(10, 10),
                                                QStringLiteral("/tmp/x.tiff"));
    // The queue is read right after the call, with no wait between, so a job that had been queued
    // would still be counted.
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 0);
    // The two seconds cover all four calls together, far less than waiting for a page to time out
    // would need.
    EXPECT_LT(clock.elapsed(), 2000);
}

// The cases cover a space inside an otherwise good address, no address at all, and two schemes
// that parse but do not name a web page.
INSTANTIATE_TEST_SUITE_P(
    Cases, CaptureBadURLs,
    ::testing::Values(BadURLCase{"Space", QStringLiteral("http://127.0.0.1/a page")},
                      BadURLCase{"Empty", QString()},
                      BadURLCase{"NoWebScheme", QStringLiteral("mailto:ann@example.org")},
                      BadURLCase{"Script", QStringLiteral("javascript:alert(1)")}),
    zarotest::ParamName());

// --- Script commands -----------------------------------------------------------------

TEST_F(CaptureEngineTest, DownloadURLLogsAnEmptyAnswerAndKeepsTheRedirectTargetWithoutLogin)
{
    // The status is 200 but no bytes follow, which counts as no data: the command answers null and
    // logs the status in parentheses.
    pages.server.route("/empty", [](const HttpRequest&, HttpConnection& c) { c.answer(200, ""); });
    pages.server.route("/from", [&](const HttpRequest&, HttpConnection& c) {
        c.answer(302, "", {{"Location", pages.url("/to").toLatin1()}});
    });
    pages.server.route("/to", [](const HttpRequest&, HttpConnection& c) { c.answer(200, "arrived"); });
    int will = 0;
    int did = 0;
    // One observer runs before a download and one after it. Both counters are compared again at
    // the end, so an empty answer must call the second one as well.
    engine.setScriptDownloadObservers([&] { ++will; }, [&] { ++did; });
    zarotest::LogCapture log;
    EXPECT_TRUE(engine.downloadCommand({QStringLiteral("download URL"), pages.url("/empty"), {}})
                    .isNull());
    EXPECT_EQ(will, 1);
    EXPECT_EQ(did, 1);
    EXPECT_TRUE(log.contains(QStringLiteral("download URL: No data (200).")));

    QString withLogin = pages.url("/from");
    withLogin.replace(QStringLiteral("http://"), QStringLiteral("http://ann:pw@"));
    EXPECT_EQ(engine.downloadCommand({QStringLiteral("download URL"), withLogin, {}}),
              QByteArray("arrived"));
    // What is remembered is where the redirect led, not the address that was asked for, and
    // without the login that came with it.
    EXPECT_EQ(engine.lastDownloadedURL(), pages.url("/to"));
    EXPECT_EQ(engine.downloadCommand({QStringLiteral("download URL"), pages.url("/from"),
                                      {{QStringLiteral("user"), QStringLiteral("ann")},
                                       {QStringLiteral("password"), QStringLiteral("pw")}}}),
              QByteArray("arrived"));
    EXPECT_EQ(engine.lastDownloadedURL(), pages.url("/to"));
    // The log has been captured since the first command, so this covers all three. An address
    // written out with its login would contain "pw@".
    EXPECT_FALSE(log.contains(QStringLiteral("pw@")));
    // Three commands ran: the empty answer, the login in the address and the login in the
    // arguments. Each one calls both observers exactly once, and the redirect adds no call.
    EXPECT_EQ(will, 3);
    EXPECT_EQ(did, 3);
}

struct CommandURLCase {
    const char* name;
    // A QVariant, because a script may leave the parameter out or pass something that is not text,
    // and both have to be tried.
    QVariant parameter;
    const char* logged; // empty: none
};

void PrintTo(const CommandURLCase& c, std::ostream* os) { *os << c.name; }

class CommandURLs : public ::testing::TestWithParam<CommandURLCase> {};

TEST_P(CommandURLs, ACommandWithoutAWebAddressLogsWhyAndAnswersNil)
{
    CaptureEngine engine;
    // An address is put in place first, since otherwise an empty one afterwards would not show
    // that the command cleared it.
    engine.setLastDownloadedURL(QStringLiteral("http://before.example/"));
    zarotest::LogCapture log;
    const ScriptCommand command{QStringLiteral("download URL"), GetParam().parameter, {}};
    EXPECT_TRUE(engine.downloadCommand(command).isNull());
    EXPECT_TRUE(log.contains(QString::fromUtf8(GetParam().logged))) << log.lines().join('\n').toStdString();
    // The command cleared what the last one left.
    EXPECT_EQ(engine.lastDownloadedURL(), QString());
    // The markup command turns down the same parameters. Qt treats a null and an empty QString as
    // equal, so this comparison accepts either.
    EXPECT_EQ(engine.downloadHtmlCommand({QStringLiteral("download markup from"),
                                          GetParam().parameter, {}}),
              QString());
}

// A missing parameter, a bare anchor and a number all count as having no URL. Text that is there
// but cannot be parsed is reported differently, with the text quoted.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandURLs,
    ::testing::Values(CommandURLCase{"Missing", QVariant(), "download URL: No URL."},
                      CommandURLCase{"OnlyAnAnchor", QStringLiteral("#top"), "download URL: No URL."},
                      CommandURLCase{"NotAString", QVariant(12), "download URL: No URL."},
                      CommandURLCase{"Unparsable", QStringLiteral("http://[bad"),
                                     "download URL: Invalid URL 'http://[bad'."}),
    zarotest::ParamName());

// The same bytes are read twice: 0xE9 is e with an acute accent in Latin-1 but the Cyrillic short
// i, U+0439, in windows-1251. The result therefore shows which encoding was used.
TEST_F(CaptureEngineTest, MarkupWithoutACharsetIsReadAsLatin1OrTheNamedEncoding)
{
    pages.server.route("/latin", [](const HttpRequest&, HttpConnection& c) {
        c.answer(200, "<html><body>caf\xe9 na\xefve</body></html>", {{"Content-Type", "text/html"}});
    });
    // The 404 comes without a body, so there is no markup to decode, and the log names the status
    // as it does for the plain download.
    pages.server.route("/nothing", [](const HttpRequest&, HttpConnection& c) { c.answer(404, ""); });
    const QString text =
        engine.downloadHtmlCommand({QStringLiteral("download markup from"), pages.url("/latin"), {}});
    EXPECT_TRUE(text.contains(QStringLiteral("caf\u00e9 na\u00efve"))) << text.toStdString();
    const QString cyrillic = engine.downloadHtmlCommand(
        {QStringLiteral("download markup from"), pages.url("/latin"),
         {{QStringLiteral("encoding"), QStringLiteral("windows-1251")}}});
    EXPECT_TRUE(cyrillic.contains(QStringLiteral("caf\u0439"))) << cyrillic.toStdString();
    zarotest::LogCapture log;
    EXPECT_EQ(engine.downloadHtmlCommand(
                  {QStringLiteral("download markup from"), pages.url("/nothing"), {}}),
              QString());
    EXPECT_TRUE(log.contains(QStringLiteral("download markup from: No data (404).")));
}

// --- The background queue ----------------------------------------------------------------

class SnapshotQueueTest : public CaptureEngineTest {
protected:
    struct Seen {
        QString name;
        QString url;
    };
    // Notifications in the order they arrived. The tests read the first, the last or the count, so
    // nothing else may add to the list.
    QList<Seen> seen;

    // The base class is set up first, because the snapshot folder is placed inside the test's
    // scratch folder. The folder itself is only named here and not created.
    void SetUp() override
    {
        CaptureEngineTest::SetUp();
        engine.setSnapshotFolder(path(QStringLiteral("Snapshots")));
        QObject::connect(&engine, &CaptureEngine::snapshotNotification, &engine,
                         [this](const QString& name, const QString& url) { seen.append({name, url}); });
    }
    void TearDown() override
    {
        // Pages still held back are let go first, so that no request is left waiting for its
        // answer. The range of 0 to 19 covers the numbers 0 to 9 that the tests queue.
        for (int i = 0; i < 20; ++i)
            pages.release(i);
        // The list of notifications belongs to this class and is destroyed before the engine in
        // the base class. Emptying the queue here keeps a late job from reporting into it.
        engine.clearBackgroundSnapshotQueue();
        CaptureEngineTest::TearDown();
    }
    // Each number has a folder of its own, for example Snapshots/host/3/page.tiff for 3, so saving
    // also has to create the folders in between.
    QString snapshotPath(int n) const
    {
        return path(QStringLiteral("Snapshots/host/%1/page.tiff").arg(n));
    }
    void queue(int n)
    {
        engine.downloadSnapshotInBackgroundFrom(urlOf(pages.heldURL(n)), QString(), QString(),
                                                QSizeF(64, 64), 1024, snapshotPath(n));
    }
    // A failure counts as an end just like a success, so a test that cares which it was has to
    // look at the name as well.
    bool endedFor(const QString& url) const
    {
        for (const Seen& s : seen)
            if (s.url == url) return true;
        return false;
    }
};

TEST_F(SnapshotQueueTest, AtMostEightLoadAndTheNextStartsWhenOneEnds)
{
    // The queue's count includes the jobs that are loading. Of the ten, 0 to 7 load and 8 and 9
    // wait, which gives the counts of 10 and 8.
    for (int n = 0; n < 10; ++n)
        queue(n);
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 10);
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 8);
    // Page 7 is the last of the first eight, so its request at the server shows that the jobs
    // beyond the first ones really started, and not just that they are counted.
    ASSERT_TRUE(spinUntil([&] { return pages.heldWasAsked(7); }));
    EXPECT_TRUE(engine.queueContainsBackgroundSnapshot(urlOf(pages.heldURL(9))));
    EXPECT_FALSE(engine.queueContainsBackgroundSnapshot(urlOf(pages.url("/page"))));

    // Ending page 3 leaves nine jobs, and page 8 moves up into the free place. The number loading
    // is therefore 8 again, with just page 9 still waiting.
    pages.release(3);
    ASSERT_TRUE(spinUntil([&] { return endedFor(pages.heldURL(3)); }));
    EXPECT_EQ(seen.last().name, QStringLiteral("SnapshotDownloadDidFinishNotification"));
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 9);
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 8);
    ASSERT_TRUE(spinUntil([&] { return pages.heldWasAsked(8); }));
    // Events are handled for up to 300 ms, to give page 9 a chance to start too early before its
    // absence is checked.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 300);
    EXPECT_FALSE(pages.heldWasAsked(9));

    pages.release(0);
    ASSERT_TRUE(spinUntil([&] { return pages.heldWasAsked(9); }));
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 8);

    // The snapshot file was made with its missing folders, as TIFF.
    QImageReader reader(snapshotPath(3));
    EXPECT_EQ(reader.format(), QByteArray("tiff"));
    const QImage picture = reader.read();
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(picture.width(), 64);
    EXPECT_EQ(QColor(picture.pixel(picture.width() / 2, picture.height() / 2)).red(), 255);
}

TEST_F(SnapshotQueueTest, RemovingAWaitingJobStartsNoneAndRemovingALoadingOneStartsTheFirstWaiting)
{
    for (int n = 0; n < 10; ++n)
        queue(n);
    // Page 9 is one of the two that wait. Taking it out lowers the queue from 10 to 9 and frees no
    // loading place, so the count of 8 stays.
    engine.removeBackgroundSnapshotFromQueue(urlOf(pages.heldURL(9)));
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 9);
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 8);
    EXPECT_FALSE(engine.queueContainsBackgroundSnapshot(urlOf(pages.heldURL(9))));

    // Page 2 is loading, so its place goes to page 8, the one still waiting. Eight jobs remain and
    // all of them load.
    engine.removeBackgroundSnapshotFromQueue(urlOf(pages.heldURL(2)));
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 8);
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 8);
    ASSERT_TRUE(spinUntil([&] { return pages.heldWasAsked(8); }));
    // Removing a loading job with nothing waiting starts nothing.
    engine.removeBackgroundSnapshotFromQueue(urlOf(pages.heldURL(0)));
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 7);
    // A job that was removed posts nothing.
    pages.release(2);
    // Page 2 is answered only after its job was removed, so events are handled for a while to let
    // a wrong notification show itself.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    EXPECT_FALSE(endedFor(pages.heldURL(2)));

    engine.clearBackgroundSnapshotQueue();
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 0);
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 0);
    // Page 1 was still loading when the queue was cleared, so it must now be unknown. A null URL
    // gives the same answer as one that is not queued.
    EXPECT_EQ(engine.indexOfURLInQueue(urlOf(pages.heldURL(1))), kNotFound);
    EXPECT_EQ(engine.indexOfURLInQueue(URLValue()), kNotFound);
}

TEST_F(SnapshotQueueTest, FailedLoadsAndFailedWritesAreAnnouncedAsFailuresWithoutAFile)
{
    // Nothing listens on this port, so the load itself fails. The second job below loads well and
    // fails only when its file is written.
    const QString unreachable =
        QStringLiteral("http://127.0.0.1:%1/gone").arg(downloadtest::closedPort());
    const QString gonePath = path(QStringLiteral("Snapshots/gone.tiff"));
    engine.downloadFullSnapshotInBackgroundFrom(urlOf(unreachable), QString(), QString(),
                                                QSizeF(64, 64), 1024, gonePath);
    // A file where the folder should be: the write cannot succeed.
    zarotest::writeFile(path(QStringLiteral("Snapshots/blocked")), "a file");
    const QString blockedPath = path(QStringLiteral("Snapshots/blocked/page.tiff"));
    // The page is released before it is asked for, so the job does not hang and the blocked path
    // remains as its sole reason to fail.
    pages.release(1);
    engine.downloadSnapshotInBackgroundFrom(urlOf(pages.heldURL(1)), QString(), QString(),
                                            QSizeF(64, 64), 1024, blockedPath);
    // The two jobs run side by side and may end in either order, so the test waits for both and
    // then expects the same name from each.
    ASSERT_TRUE(spinUntil([&] { return seen.size() >= 2; }));
    for (const Seen& s : seen)
        EXPECT_EQ(s.name, QStringLiteral("SnapshotDownloadDidFailNotification")) << s.url.toStdString();
    EXPECT_FALSE(QFileInfo::exists(gonePath));
    EXPECT_FALSE(QFileInfo::exists(blockedPath));
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 0);
    // A path outside the snapshot folder is never queued.
    engine.downloadSnapshotInBackgroundFrom(urlOf(pages.url("/page")), QString(), QString(),
                                            QSizeF(64, 64), 1024, path(QStringLiteral("out.tiff")));
    // The path lies in the scratch folder beside Snapshots, not in it. The count is read at once,
    // because the job is turned down within the call.
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 0);
}

TEST_F(SnapshotQueueTest, AJobThatNeverFinishesEndsAfterItsOwnTimeOutAndFreesItsPlace)
{
    // This limit is for jobs in the background queue, and is set apart from the page time-out used
    // for direct captures.
    engine.setJobTimeout(1.0);
    // The number 50 just names the folder of the file. The page is the endless one and not one of
    // the held pages, so no release can end it.
    engine.downloadFullSnapshotInBackgroundFrom(urlOf(pages.url("/endless")), QString(), QString(),
                                                QSizeF(64, 64), 1024, snapshotPath(50));
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 1);
    ASSERT_TRUE(spinUntil([&] { return !seen.isEmpty(); }, 30000));
    // What was loaded became the snapshot.
    EXPECT_EQ(seen[0].name, QStringLiteral("SnapshotDownloadDidFinishNotification"));
    EXPECT_TRUE(QFileInfo::exists(snapshotPath(50)));
    // Place and queue entry are both gone by the time the notification has been seen, so a job
    // that timed out does not block those after it.
    EXPECT_EQ(engine.numberOfDownloadingSnapshots(), 0);
    EXPECT_EQ(engine.numberOfQueuedSnapshots(), 0);
}

} // namespace
