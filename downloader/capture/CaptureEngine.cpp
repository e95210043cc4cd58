/*
 * Loads pages in Qt WebEngine views and turns them into web archives, PDFs or pictures. A blocking
 * call makes a view, loads it while running the event loop in short slices, extracts the result
 * and leaves the view to deleteLater. Background snapshots wait in m_queue, whose first
 * kMaxDownloading jobs load at the same time; a finished job writes its file, emits
 * snapshotNotification and leaves, which starts the next one. Since events are handled during the
 * waits, other methods can run in the middle of one, so views are watched through QPointer and
 * jobs are looked up again afterwards.
 */
#include "downloader/capture/CaptureEngine.h"

#include "Classes/files/BundleExtensions.h"
#include "Classes/files/FileTypes.h"
#include "Classes/markup/MarkupData.h"
#include "Classes/text/CharsetNames.h"
#include "Classes/urls/URLClassification.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "downloader/DataExtensions.h"
#include "downloader/RunLoopExtensions.h"
#include "downloader/SynchronousDownload.h"
#include "downloader/URLRequest.h"
#include "downloader/VarnoDownloader.h"
#include "downloader/capture/CaptureView.h"
#include "downloader/capture/LateAnswer.h"
#include "downloader/capture/MimeHtmlArchive.h"
#include "downloader/capture/ViewSnapshots.h"
#include "platform/Base.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QSaveFile>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtPdf/QPdfDocument>
#include <QtPrintSupport/QPrinter>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>
#include <QtWebEngineCore/QWebEngineSettings>

#include <cmath>

namespace webcapture {

// One background snapshot, from downloadSnapshotFrom until removeWebViewAtIndexFromQueue. It is
// held by shared pointer so that a method can go on using it while the event loop runs and the
// queue drops it.
struct CaptureEngine::Job {
    CaptureView* webView = nullptr; // owned; deleted later on removal
    bool full = false;
    QSizeF thumbsize;
    // Kept whole because the load may start much later, when a place becomes free, and because
    // indexOfURLInQueue compares its URL.
    varno::URLRequest request;
    QString path;
    // True from startJob until removal. The job counts in m_downloading for exactly that time, so
    // the two must change together.
    bool downloading = false;
    // Set once the picture is being taken or the load has failed. It keeps a second end of load,
    // or the time-out, from finishing the same job twice.
    bool completing = false;
};

// What loadAndWait needs for one load. Callers fill it by position in braces, so the order of the
// fields matters.
struct CaptureEngine::LoadOptions {
    varno::URLValue url;
    QString referrer;
    QString userAgent;
    double timeout = kPageTimeout;
};

namespace {

constexpr double kSaveTimeout = 30.0;
constexpr double kScriptAnswerTimeout = 5.0;
// Seconds a failed load gets to turn into a download before the failure counts. loadAndWait spends
// them in slices, a queued job on a 500 ms timer.
constexpr double kHandOverGrace = 0.5;

// A width smaller than kMinimumWidth, 0 for instance, is raised to it, so callers need not check
// theirs.
int viewWidth(int width)
{
    return std::max(width, CaptureEngine::kMinimumWidth);
}

// Runs slices until done() or the seconds are used up (counted in slices).
template <class Done>
bool waitSlices(double seconds, Done&& done)
{
    // Counts nominal slices, not clock time. With slices of 0.1 s, the 0.5 s grace would end after
    // about five of them. The condition is tested before the first slice, so a result already
    // there costs no wait, and once more at the end, so one that came in the last slice still
    // counts.
    double elapsed = 0;
    while (!done() && elapsed < seconds) {
        varno::runForTimeInterval(CaptureEngine::kPollingSlice);
        elapsed += CaptureEngine::kPollingSlice;
    }
    return done();
}

// Makes the asynchronous runJavaScript blocking. The script runs in the application world, where
// it sees the page's document but not variables or overrides made by the page's own scripts. After
// a time-out, or when the page is gone, the value is whatever the answer started with, so callers
// must test its type.
QVariant runScript(QWebEnginePage* page, const QString& source)
{
    const auto answer = LateAnswer<QVariant>::make();
    QPointer<QWebEnginePage> alive(page);
    page->runJavaScript(source, QWebEngineScript::ApplicationWorld, LateAnswer<QVariant>::setter(answer));
    waitSlices(kScriptAnswerTimeout, [&] { return answer->answered || !alive; });
    return answer->value;
}

// Empty result for a null picture and for a failed write, but only the latter is logged; a null
// picture has been accounted for where it arose.
QByteArray tiffOf(const QImage& image)
{
    if (image.isNull()) return QByteArray();
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "tiff");
    if (!writer.write(image)) {
        platform::log(QStringLiteral("A snapshot could not be written as TIFF: %1")
                          .arg(writer.errorString()));
        return QByteArray();
    }
    return data;
}

// Scales to exactly the size fittedSnapshotSize works out from the box, hence IgnoreAspectRatio: a
// second fit could shift it by a pixel. Null pictures and empty sizes give a null picture.
QImage fitted(const QImage& image, const QSizeF& box)
{
    if (image.isNull()) return QImage();
    const QSize size = fittedSnapshotSize(box, QSizeF(image.size()));
    if (size.isEmpty()) return QImage();
    return size == image.size()
               ? image
               : image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A string literal for a script.
QString jsString(const QString& text)
{
    // JSON does the quoting. The text a"b becomes the array ["a\"b"], and cutting the first and
    // last byte, the brackets, leaves "a\"b" with its quotes, ready to be put into source code.
    QByteArray json = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// For log lines, so that a user name and password in the address do not end up in the log.
QString withoutUserInfo(const varno::URLValue& url)
{
    return url.withoutUserInfo().absoluteString();
}

} // namespace

// Created on first use and parented to the application object, which deletes it at its own end.
// The first call must therefore come after the application object exists, and the reference must
// not be used once that is gone.
CaptureEngine& CaptureEngine::shared()
{
    static CaptureEngine* engine = new CaptureEngine(QCoreApplication::instance());
    return *engine;
}

CaptureEngine::CaptureEngine(QObject* parent) : QObject(parent)
{
    m_snapshotFolder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Script commands render their pages here; a page command tells the
    // observers and keeps the address itself (loadForDownload).
    varno::ScriptDownloadCommands::Pages pages;
    // The three null pointers mean that title, MIME type and picture are not wanted. The last
    // argument marks the call as a script's, which is what makes loadForDownload tell the
    // observers and keep the address.
    pages.pdf = [this](const varno::URLValue& url, const QString& referrer,
                       const QString& userAgent, bool paginated, int width) {
        return downloadPDFFrom(url, referrer, userAgent, nullptr, nullptr, nullptr, QSizeF(),
                               paginated, width, true);
    };
    pages.webArchive = [this](const varno::URLValue& url, const QString& referrer,
                              const QString& userAgent) {
        return downloadWebArchiveFrom(url, referrer, userAgent, nullptr, nullptr, nullptr, QSizeF(),
                                      true);
    };
    pages.userAgent = &CaptureEngine::userAgentOrDefault;
    pages.willDownload = [this] {
        // Looked up at each call instead of copied here, so observers set or replaced after
        // construction take effect.
        if (m_scriptWillDownload) m_scriptWillDownload();
    };
    pages.didDownload = [this] {
        if (m_scriptDidDownload) m_scriptDidDownload();
    };
    m_scriptCommands.setPages(std::move(pages));
}

CaptureEngine::~CaptureEngine()
{
    // Drops the jobs but not their views, which a job holds as a plain pointer. The loop below
    // deletes those through m_views, where a view that is already gone reads as null.
    m_queue.clear();
    // Views still waiting to be deleted go before their profile.
    for (const QPointer<CaptureView>& view : std::as_const(m_views))
        delete view.data();
}

QWebEngineProfile* CaptureEngine::profile()
{
    // Made with the first view, so an engine that never captures starts no profile. It is a child
    // of the engine and thus deleted after the destructor body has removed the views.
    if (m_profile) return m_profile;
    // Off the record: cookies and everything else in memory, for this process.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::NoCache);
    m_profile->setHttpUserAgent(QString::fromLatin1(kDefaultUserAgent));
    QWebEngineSettings* settings = m_profile->settings();
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    // Without the built-in viewer a PDF is not shown as a page but arrives as a download, which
    // the views note and whose bytes the methods below use directly.
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScrollAnimatorEnabled, false);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) {
                // A download belongs to the view whose page asked for it. Without a CaptureView
                // nobody would take it up, so it is cancelled.
                auto* view = download->page()
                                 ? qobject_cast<CaptureView*>(QWebEngineView::forPage(download->page()))
                                 : nullptr;
                if (!view) {
                    download->cancel();
                    return;
                }
                view->noteDownload(download);
            });
    return m_profile;
}

void CaptureEngine::setPageSettingsProvider(std::function<CapturePageSettings()> provider)
{
    m_settingsProvider = std::move(provider);
}

CapturePageSettings CaptureEngine::pageSettings() const
{
    return m_settingsProvider ? m_settingsProvider() : CapturePageSettings();
}

// Builds a view with the page settings as they are now; later changes reach only views made
// afterwards. The caller owns the result, and m_views keeps a weak pointer to it for the
// destructor.
std::unique_ptr<CaptureView> CaptureEngine::makeView(int width, bool plugins)
{
    auto view = std::make_unique<CaptureView>(profile(), viewWidth(width), kViewHeight, plugins);
    // Entries turn null when their views are deleted; clearing them here keeps the list from
    // growing with each capture.
    m_views.removeAll(nullptr);
    m_views.append(view.get());
    const CapturePageSettings web = pageSettings();
    QWebEngineSettings* settings = view->page()->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, web.javaScriptEnabled);
    settings->setAttribute(QWebEngineSettings::AutoLoadImages, web.loadsImagesAutomatically);
    settings->setAttribute(QWebEngineSettings::PrintElementBackgrounds, web.printsBackgrounds);
    // Capture never opens windows, whatever the setting says for browsing.
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    // Empty names and sizes of 0 mean not set, and leave the engine's default in place.
    if (!web.standardFontFamily.isEmpty())
        settings->setFontFamily(QWebEngineSettings::StandardFont, web.standardFontFamily);
    if (web.defaultFontSize > 0)
        settings->setFontSize(QWebEngineSettings::DefaultFontSize, web.defaultFontSize);
    if (!web.fixedFontFamily.isEmpty())
        settings->setFontFamily(QWebEngineSettings::FixedFont, web.fixedFontFamily);
    if (web.defaultFixedFontSize > 0)
        settings->setFontSize(QWebEngineSettings::DefaultFixedFontSize, web.defaultFixedFontSize);
    if (!web.defaultTextEncoding.isEmpty())
        settings->setDefaultTextEncoding(web.defaultTextEncoding);
    if (web.userStyleSheet.isValid() && !web.userStyleSheet.isEmpty()) {
        QString css;
        if (web.userStyleSheet.isLocalFile()) {
            QFile file(web.userStyleSheet.toLocalFile());
            // Reads at most 1 << 20 bytes, that is 1048576, so a huge file cannot bloat the
            // script.
            if (file.open(QIODevice::ReadOnly)) css = QString::fromUtf8(file.read(1 << 20));
        }
        QWebEngineScript script;
        script.setName(QStringLiteral("userStyleSheet"));
        script.setInjectionPoint(QWebEngineScript::DocumentReady);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        // A local sheet is put into the page as text, since web pages may not load file addresses.
        // When there is no text, as with a remote sheet, the address is quoted instead and the
        // script adds a link element to it.
        const QString quoted = jsString(css.isEmpty() ? web.userStyleSheet.toString() : css);
        script.setSourceCode(
            css.isEmpty()
                ? QStringLiteral("(function(){var l=document.createElement('link');l.rel="
                                 "'stylesheet';l.href=%1;(document.head||document."
                                 "documentElement).appendChild(l);})();")
                      .arg(quoted)
                : QStringLiteral("(function(){var s=document.createElement('style');"
                                 "s.textContent=%1;(document.head||document.documentElement)."
                                 "appendChild(s);})();")
                      .arg(quoted));
        view->page()->scripts().insert(script);
    }
    return view;
}

QString CaptureEngine::userAgentOrDefault(const QString& userAgent)
{
    return userAgent.isEmpty() ? QString::fromLatin1(kDefaultUserAgent) : userAgent;
}

QString CaptureEngine::snapshotNotificationName(bool finished)
{
    return QString::fromLatin1(finished ? kSnapshotDownloadDidFinishNotification
                                        : kSnapshotDownloadDidFailNotification);
}

// Zero and negative values are ignored and the earlier time-out stays.
void CaptureEngine::setPageTimeout(double seconds)
{
    if (seconds > 0) m_pageTimeout = seconds;
}

void CaptureEngine::setJobTimeout(double seconds)
{
    if (seconds > 0) m_jobTimeout = seconds;
}

// An empty folder lifts the restriction: isAllowedSnapshotPath then accepts any absolute path
// without "..".
void CaptureEngine::setSnapshotFolder(const QString& folder)
{
    m_snapshotFolder = folder;
}

// Decides whether a background snapshot may be written at path. It is asked twice for each job,
// when it is queued and just before the file is written.
bool CaptureEngine::isAllowedSnapshotPath(const QString& path) const
{
    if (path.isEmpty() || !QFileInfo(path).isAbsolute()) return false;
    // No ".." anywhere, so the clean form is the form the file is made at.
    if (path.split(QLatin1Char('/')).contains(QStringLiteral(".."))) return false;
    if (m_snapshotFolder.isEmpty()) return true;
    // Links in the folders that exist are followed before comparing.
    auto resolved = [](const QString& p) {
        // Climbs to the nearest folder that exists, resolves its links and puts the missing part
        // back. If /cache exists but /cache/a/b does not, rest grows from "b" to "a/b", existing
        // ends as /cache, and the answer is the canonical /cache plus "/a/b".
        QString existing = QDir::cleanPath(p);
        QString rest;
        while (!existing.isEmpty() && !QFileInfo::exists(existing)) {
            const QFileInfo info(existing);
            rest = rest.isEmpty() ? info.fileName() : info.fileName() + QLatin1Char('/') + rest;
            existing = info.path();
            if (existing == QLatin1String("/")) break;
        }
        QString canonical = QFileInfo(existing).canonicalFilePath();
        if (canonical.isEmpty()) canonical = existing;
        return rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest;
    };
    const QString folder = resolved(m_snapshotFolder);
    const QString target = resolved(QFileInfo(path).path());
    // The added slash makes the comparison end at a folder name. With the folder /cache, /cache/a
    // passes while /cache2 does not.
    return target == folder || target.startsWith(folder + QLatin1Char('/'));
}

// Loads a page and blocks until it has loaded, failed or run out of time. A time-out is no
// failure: what has arrived by then is kept and used. Callers must test showsErrorPage afterwards,
// because an error page is a loaded page too and would otherwise be captured.
void CaptureEngine::loadAndWait(CaptureView* view, const LoadOptions& options)
{
    const varno::URLRequest request =
        varno::requestWithURL(options.url, options.referrer, userAgentOrDefault(options.userAgent),
                              varno::URLRequestCachePolicy(1));
    // The login (when the URL holds one) answers the host's request for it;
    // it is never sent or kept in the address.
    QUrl url = request.URL().toQUrl();
    const QUrl given = options.url.toQUrl();
    if (!given.userName().isEmpty()) {
        url.setUserName(given.userName());
        url.setPassword(given.password());
    }
    view->loadRequest(url, varno::referrer(request).toUtf8(), varno::userAgent(request).toUtf8());
    QPointer<CaptureView> alive(view);
    // The event loop runs during this wait, so the view may be deleted before it returns; alive is
    // tested before the view is touched again.
    waitSlices(options.timeout, [&] { return !alive || !alive->isLoading(); });
    if (!alive) return;
    // A document the engine does not show ends its load as failed and is
    // handed over as a download just after.
    if (view->didFail()) waitSlices(kHandOverGrace, [&] { return !alive || alive->isDownloadDocument(); });
    if (!alive) return;
    if (view->showsErrorPage())
        platform::log(QStringLiteral("The page %1 could not be loaded (%2); nothing of it is "
                                     "captured.")
                          .arg(withoutUserInfo(options.url), view->errorString()));
    else if (view->didFail())
        platform::log(QStringLiteral("The page %1 could not be loaded.").arg(view->stringURL()));
    // After a time-out the load is still going on. Stopping it keeps the document from changing
    // while it is read and captured.
    view->stopLoading();
    if (view->showsErrorPage()) return;
    if (view->isDownloadDocument()) {
        // Null means that no bytes were received, unlike an empty document, which is not null.
        // They are then fetched again from the download's own address, with the same referrer and
        // user agent as the page.
        if (view->documentData().isNull()) {
            varno::DownloadSynchronousOptions download;
            download.referrer = options.referrer;
            download.userAgent = userAgentOrDefault(options.userAgent);
            view->setDocumentData(varno::downloadSynchronousUsingReferrer(
                varno::URLValue::fromQUrl(view->downloadURL()), download));
        }
        return;
    }
    // The order is free, but each script runs the event loop, so the view is checked again before
    // each use. Only a string is stored; a time-out leaves what the view already had.
    const QVariant type = runScript(view->page(), QStringLiteral("document.contentType"));
    if (alive && type.typeId() == QMetaType::QString) view->setMIMEType(type.toString());
    const QVariant charset = alive ? runScript(view->page(), QStringLiteral("document.characterSet"))
                                   : QVariant();
    if (alive && charset.typeId() == QMetaType::QString) view->setTextEncodingName(charset.toString());
    const QVariant title = alive ? runScript(view->page(), QStringLiteral("document.title")) : QVariant();
    if (alive && title.typeId() == QMetaType::QString) view->setPageTitle(title.toString());
}

// Gives a picture of the view scaled into box. With full set it covers the whole length of the
// document, otherwise the top part. A null picture means that nothing could be shown or that the
// view went away.
QImage CaptureEngine::snapshotOf(CaptureView* view, bool full, const QSizeF& box)
{
    QImage result;
    QPointer<CaptureView> alive(view);
    platform::catchAndLog(QStringLiteral("snapshotFromRect:forThumbSize:"),
                          QStringLiteral("WebFrameView"), [&] {
        // A picture document gives its picture; a PDF its first page.
        if (view->isDownloadDocument() || varno::isImageMIMEType(view->MIMEType())) {
            // When the view has no bytes, as for a picture shown as a page, the document is
            // downloaded again with the default user agent.
            QByteArray bytes = view->documentData();
            if (bytes.isNull()) {
                varno::DownloadSynchronousOptions download;
                download.referrer = QString::fromUtf8(view->referrer());
                download.userAgent = QString::fromLatin1(kDefaultUserAgent);
                bytes = varno::downloadSynchronousUsingReferrer(
                    varno::URLValue::fromQUrl(view->URL()), download);
            }
            if (varno::isPDFMIMEType(view->MIMEType())) {
                // Declared before the document, so it is destroyed after it; QPdfDocument goes on
                // reading from the device it was loaded from.
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::ReadOnly);
                QPdfDocument pdf;
                pdf.load(&buffer);
                if (pdf.status() == QPdfDocument::Status::Ready && pdf.pageCount() > 0) {
                    const QSizeF page = pdf.pagePointSize(0);
                    // The page is rendered directly at its final size, which stays sharper than
                    // scaling a finished picture.
                    const QSize size = fittedSnapshotSize(box, page);
                    if (!size.isEmpty()) result = pdf.render(0, size);
                }
                return;
            }
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            result = fitted(reader.read(), box);
            return;
        }
        const QSizeF contents = view->page()->contentsSize();
        // Rounded up, so that a fraction of a pixel at the edge is not lost, and never less than
        // the view itself.
        const int w = std::max(int(std::ceil(contents.width())), view->width());
        // The document fills at least the view, as the platform's document view does.
        const int h = std::max(int(std::ceil(contents.height())), view->height());
        if (w <= 0 || h <= 0) {
            platform::log(QStringLiteral("The page %1 has nothing to show.").arg(view->stringURL()));
            return;
        }
        // Take a view 1024 wide and 768 high and a document of 1024 by 3000. The full picture is
        // 3000 high, if the limit allows it; the other one is min(1024, 3000) = 1024, a square
        // from the top. A document only 500 high counts as 768, and both are 768 high.
        const int wanted = full ? std::min(h, kMaxPictureSide - 1) : std::min(w, h);
        const int height = std::min(std::max(wanted, 1), kMaxPictureSide - 1);
        // Content wider than the view is cut off at its right edge; only the height follows the
        // document.
        const int width = std::min(view->width(), kMaxPictureSide - 1);
        // The view is made as tall as the picture, because grab can only take what the widget
        // shows.
        if (view->height() != height) view->resize(width, height);
        // Wait for the resized page to be painted.
        varno::runForTimeInterval(kPaintDelayMsecs / 1000.0);
        if (!alive) return;
        const QImage picture = view->grab(QRect(0, 0, width, height)).toImage();
        if (picture.isNull())
            platform::log(QStringLiteral("The page %1 gave no picture.").arg(view->stringURL()));
        result = fitted(picture, box);
    });
    return alive ? result : QImage();
}

// A downloaded document becomes an archive with itself as the single resource. A page is saved by
// the engine as MHTML into a temporary folder and converted from there. Each failure gives an
// empty array.
QByteArray CaptureEngine::webArchiveOf(CaptureView* view)
{
    if (view->isDownloadDocument()) {
        if (view->documentData().isEmpty()) return QByteArray();
        platform::WebArchive archive(platform::WebResource(
            view->documentData(), view->downloadURL().toString(QUrl::FullyEncoded),
            view->MIMEType().isEmpty() ? QStringLiteral("application/octet-stream")
                                       : view->MIMEType()));
        return archive.data();
    }
    // Removes itself with its content when the method returns, whichever way it returns.
    QTemporaryDir folder;
    if (!folder.isValid()) {
        platform::log(QStringLiteral("The page cannot be saved: no temporary folder."));
        return QByteArray();
    }
    const QString path = folder.filePath(QStringLiteral("page.mhtml"));
    QPointer<CaptureView> alive(view);
    // Forgets the download of an earlier save. Otherwise the wait below could see that one as
    // finished and read a file that has not been written yet.
    view->clearSavePageDownload();
    view->page()->save(path, QWebEngineDownloadRequest::MimeHtmlSaveFormat);
    // save() reports through the profile's downloadRequested signal, whose handler passes the
    // download to the view. It may therefore still be null in the first slices.
    waitSlices(kSaveTimeout, [&] {
        return !alive || (alive->savePageDownload() && alive->savePageDownload()->isFinished());
    });
    // Finished is not enough: a cancelled or interrupted download is finished as well, and its
    // file may be partial.
    if (!alive || !view->savePageDownload() ||
        view->savePageDownload()->state() != QWebEngineDownloadRequest::DownloadCompleted) {
        platform::log(QStringLiteral("The page %1 could not be saved.").arg(view->stringURL()));
        return QByteArray();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QByteArray();
    const platform::WebArchive archive = webArchiveFromMimeHtml(file.readAll());
    return archive.isNull() ? QByteArray() : archive.data();
}

// Makes a PDF with the whole document on one page. A document that already is a PDF is returned
// unchanged, and other downloads have no page to print.
QByteArray CaptureEngine::screenPDFOf(CaptureView* view)
{
    if (view->canProvidePDFRepresentation()) return view->documentData();
    if (view->isDownloadDocument()) return QByteArray();
    const QSizeF contents = view->page()->contentsSize();
    // One pixel of the view becomes one point of paper. A view 1024 wide with 3000 of content
    // gives a page of 1024 by 3000 points without margins, so nothing is broken across pages.
    const double height = std::max({contents.height(), 1.0, double(view->height())});
    const QPageLayout layout(QPageSize(QSizeF(view->width(), height), QPageSize::Point),
                             QPageLayout::Portrait, QMarginsF());
    const auto answer = LateAnswer<QByteArray>::make();
    QPointer<CaptureView> alive(view);
    view->page()->printToPdf(LateAnswer<QByteArray>::setter(answer), layout);
    waitSlices(m_pageTimeout, [&] { return answer->answered || !alive; });
    return answer->value.isEmpty() ? QByteArray() : answer->value;
}

// Makes a PDF in pages of the shared print settings' paper. PDFs and other downloads are treated
// as in screenPDFOf, but the output goes through a file, since it is printed to a path.
QByteArray CaptureEngine::printedPDFOf(CaptureView* view)
{
    if (view->canProvidePDFRepresentation()) return view->documentData();
    if (view->isDownloadDocument()) return QByteArray();
    // Overrides the printsBackgrounds setting for this page alone; each view has its own page
    // settings.
    view->page()->settings()->setAttribute(QWebEngineSettings::PrintElementBackgrounds, true);
    platform::PrintInfo info = platform::printInfoPaginatedHorizontal(
        platform::FitPagination, false, platform::sharedPrintInfo().verticalPagination, false);
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageLayout(info.pageLayout);
    // Must come before printToPdf, which reads info.pageLayout. The printer serves for this
    // calculation alone; the page itself is printed by the web engine.
    platform::setMarginsToImageablePageBounds(info, printer);
    // A fresh number for each print gives each its own file name, so prints that overlap while the
    // event loop runs do not share a file.
    const int counter = takePrintCounter();
    const QString path =
        QDir(varno::temporaryDirectory()).filePath(printingTemporaryFileName(counter));
    bool answered = false;
    bool success = false;
    QPointer<CaptureView> alive(view);
    const auto connection = connect(view->page(), &QWebEnginePage::pdfPrintingFinished, this,
                                    [&](const QString& file, bool ok) {
                                        // The signal carries the path it was printed to; another
                                        // print of this page must not be taken for this one.
                                        if (file != path) return;
                                        answered = true;
                                        success = ok;
                                    });
    view->page()->printToPdf(path, info.pageLayout);
    waitSlices(m_pageTimeout, [&] { return answered || !alive; });
    // The slot writes to local variables by reference. After a time-out the signal could still
    // come, so the connection has to end before the method returns.
    disconnect(connection);
    QByteArray data;
    // Read before the file is removed. After a failure or a time-out nothing is read, but the file
    // is removed all the same.
    if (success) data = varno::dataWithUncachedContentsOfFile(path);
    QFile::remove(path);
    return data.isEmpty() ? QByteArray() : data;
}

// Blanks the outputs first and judges the URL afterwards, so a refused call leaves no values of an
// earlier one behind. False means that the caller must return without making a view.
bool CaptureEngine::clearForDownload(const varno::URLValue& url, bool scripting, QString* pageTitle,
                                     QString* MIMEType, QImage* fullSnapshot)
{
    if (scripting) setLastDownloadedURL(QString());
    if (pageTitle) *pageTitle = QString();
    if (MIMEType) *MIMEType = QString();
    if (fullSnapshot) *fullSnapshot = QImage();
    return !url.isNull() && varno::isWebKitURL(url);
}

// Wraps loadAndWait for archives and PDFs. The observers are told before and after the load, and
// after it also when it failed, so that each start they hear of has its end.
void CaptureEngine::loadForDownload(CaptureView* view, const LoadOptions& options, bool scripting,
                                    QString* pageTitle, QString* MIMEType)
{
    if (scripting && m_scriptWillDownload) m_scriptWillDownload();
    loadAndWait(view, options);
    if (scripting) {
        if (m_scriptDidDownload) m_scriptDidDownload();
        // Taken from the view instead of the request, so it is the address the view ended up with.
        setLastDownloadedURL(view->stringURL());
    }
    if (pageTitle) *pageTitle = view->pageTitle();
    if (MIMEType) *MIMEType = view->MIMEType();
}

// Each way out after makeView hands the view to deleteLater instead of letting the unique pointer
// delete it on the spot, so events still under way for it are finished first.
QByteArray CaptureEngine::downloadWebArchiveFrom(const varno::URLValue& url,
                                                 const QString& referrer,
                                                 const QString& userAgent, QString* pageTitle,
                                                 QString* MIMEType, QImage* fullSnapshot,
                                                 const QSizeF& forThumbsize, bool scripting)
{
    if (!clearForDownload(url, scripting, pageTitle, MIMEType, fullSnapshot)) return QByteArray();
    auto view = makeView(kDefaultWidth, true);
    view->resize(kDefaultWidth, kViewHeight);
    loadForDownload(view.get(), {url, referrer, userAgent, m_pageTimeout}, scripting, pageTitle, MIMEType);
    if (view->showsErrorPage()) {
        view.release()->deleteLater();
        return QByteArray();
    }
    QByteArray data;
    // The archive comes before the snapshot, because snapshotOf may resize the view, and the page
    // could react to that by changing its layout or content.
    platform::catchAndLog(QStringLiteral("downloadWebArchiveFrom:"), QStringLiteral("WebView"),
                          [&] { data = webArchiveOf(view.get()); });
    if (fullSnapshot) *fullSnapshot = snapshotOf(view.get(), true, forThumbsize);
    view.release()->deleteLater();
    return data;
}

// Loads the page once and uses it for both the picture and the PDF. The four outputs follow the
// same rules as for web archives: blanked first, and left without a picture when the page shows an
// error.
QByteArray CaptureEngine::downloadPDFFrom(const varno::URLValue& url, const QString& referrer,
                                          const QString& userAgent, QString* pageTitle,
                                          QString* MIMEType, QImage* fullSnapshot,
                                          const QSizeF& forThumbsize, bool paginated, int width,
                                          bool scripting)
{
    if (!clearForDownload(url, scripting, pageTitle, MIMEType, fullSnapshot)) return QByteArray();
    auto view = makeView(width, false);
    loadForDownload(view.get(), {url, referrer, userAgent, m_pageTimeout}, scripting, pageTitle, MIMEType);
    if (view->showsErrorPage()) {
        view.release()->deleteLater();
        return QByteArray();
    }
    if (fullSnapshot) *fullSnapshot = snapshotOf(view.get(), true, forThumbsize);
    QByteArray data;
    if (!paginated)
        data = screenPDFOf(view.get());
    else
        platform::catchAndLog(QStringLiteral("dataWithPrintedPDFShowingProgressPanel:"),
                              QStringLiteral("WebView"), [&] { data = printedPDFOf(view.get()); });
    view.release()->deleteLater();
    return data;
}

// Common path of the four snapshot methods. The blocking form returns the picture. The
// asynchronous one queues a job, ignores timeout in favour of m_jobTimeout and always returns a
// null picture; its result is the file and the notification. A refused request is not queued and
// sends no notification.
QImage CaptureEngine::downloadSnapshotFrom(const varno::URLValue& url, const QString& referrer,
                                           const QString& userAgent, const QSizeF& thumbsize,
                                           int width, bool full, double timeout,
                                           bool asynchronous, const QString& toPath)
{
    if (url.isNull() || !varno::isWebKitURL(url)) return QImage();
    if (asynchronous && toPath.isEmpty()) return QImage();
    // Checked before a view is made, so a path that would be refused at the end costs no page
    // load.
    if (asynchronous && !isAllowedSnapshotPath(toPath)) {
        platform::log(QStringLiteral("A snapshot of %1 was to be written outside the snapshot "
                                     "folder (%2); refused.")
                          .arg(withoutUserInfo(url), toPath));
        return QImage();
    }
    varno::URLRequest request = varno::requestWithURL(url, referrer, userAgentOrDefault(userAgent),
                                                      varno::URLRequestCachePolicy(1));
    if (!asynchronous) {
        auto view = makeView(width, false);
        loadAndWait(view.get(), {url, referrer, userAgent, timeout});
        const QImage image =
            view->showsErrorPage() ? QImage() : snapshotOf(view.get(), full, thumbsize);
        view.release()->deleteLater();
        return image;
    }
    auto job = std::make_shared<Job>();
    // The queue takes over from the unique pointer; from here on removeWebViewAtIndexFromQueue
    // disposes of the view.
    job->webView = makeView(width, false).release();
    job->full = full;
    job->thumbsize = thumbsize;
    job->request = request;
    job->path = toPath;
    // Queued, so the handler runs from the event loop and not inside the view's own signal. It
    // runs slices and gives the view up for deletion, which should not happen while the view is
    // still emitting. The inner timer has the view as its context and lapses if the view is
    // deleted first.
    connect(job->webView, &CaptureView::loadEnded, this,
            [this, view = job->webView](bool ok) {
                if (ok) {
                    webViewDidFinishLoad(view);
                    return;
                }
                // A document handed over as a download comes just after its failed load.
                QTimer::singleShot(int(kHandOverGrace * 1000), view, [this, view] {
                    if (view->isDownloadDocument())
                        webViewDidFinishLoad(view);
                    else
                        webViewDidFailLoad(view);
                });
            },
            Qt::QueuedConnection);
    m_queue.append(job);
    // The size includes the new job, so it starts at once when it is among the first
    // kMaxDownloading. A later one waits until removals move it forward.
    if (m_queue.size() <= kMaxDownloading) startJob(*job);
    return QImage();
}

// Starts a job once; a second call for the same job does nothing, which keeps m_downloading right.
void CaptureEngine::startJob(Job& job)
{
    if (job.downloading) return;
    job.downloading = true;
    ++m_downloading;
    job.webView->loadRequest(job.request.URL().toQUrl(), varno::referrer(job.request).toUtf8(),
                             varno::userAgent(job.request).toUtf8());
    // Every job ends: after its time-out it snapshots what was loaded.
    auto* timer = new QTimer(job.webView);
    // The timer is a child of the view and goes with it, so it cannot fire for a view that has
    // been deleted.
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, view = job.webView] { jobTimedOut(view); });
    timer->start(int(m_jobTimeout * 1000));
}

void CaptureEngine::jobTimedOut(CaptureView* view)
{
    const int index = indexOfWebViewInQueue(view);
    // Nothing to do when the job has left the queue or its load has ended, since the end of the
    // load already finishes the job.
    if (index == kNotFound || !view->isLoading()) return;
    platform::log(QStringLiteral("The snapshot of %1 did not finish loading in time.")
                      .arg(view->stringURL()));
    // Needed first: webViewDidFinishLoad returns early for a view that is still loading.
    view->stopLoading();
    webViewDidFinishLoad(view);
}

QImage CaptureEngine::downloadFullSnapshotFrom(const varno::URLValue& url, const QString& referrer,
                                               const QString& userAgent,
                                               const QSizeF& thumbsize, int width, double timeout)
{
    return downloadSnapshotFrom(url, referrer, userAgent, thumbsize, width, true, timeout, false,
                                QString());
}

QImage CaptureEngine::downloadSnapshotFrom(const varno::URLValue& url, const QString& referrer,
                                           const QString& userAgent, const QSizeF& thumbsize,
                                           int width, double timeout)
{
    return downloadSnapshotFrom(url, referrer, userAgent, thumbsize, width, false, timeout, false,
                                QString());
}

void CaptureEngine::downloadFullSnapshotInBackgroundFrom(const varno::URLValue& url,
                                                         const QString& referrer,
                                                         const QString& userAgent,
                                                         const QSizeF& thumbsize, int width,
                                                         const QString& toPath)
{
    // The 0 is a placeholder, as the asynchronous path does not read the timeout.
    downloadSnapshotFrom(url, referrer, userAgent, thumbsize, width, true, 0, true, toPath);
}

void CaptureEngine::downloadSnapshotInBackgroundFrom(const varno::URLValue& url,
                                                     const QString& referrer,
                                                     const QString& userAgent,
                                                     const QSizeF& thumbsize, int width,
                                                     const QString& toPath)
{
    downloadSnapshotFrom(url, referrer, userAgent, thumbsize, width, false, 0, true, toPath);
}

bool CaptureEngine::queueContainsBackgroundSnapshot(const varno::URLValue& url) const
{
    return indexOfURLInQueue(url) != kNotFound;
}

void CaptureEngine::removeBackgroundSnapshotFromQueue(const varno::URLValue& url)
{
    removeWebViewAtIndexFromQueue(indexOfURLInQueue(url));
}

// Removes from the front through the common method, so each view is silenced and the count stays
// right. A waiting job may be started on the way and is then removed in its turn.
void CaptureEngine::clearBackgroundSnapshotQueue()
{
    while (!m_queue.isEmpty())
        removeWebViewAtIndexFromQueue(0);
}

// Finds the first job for a URL. When the same address was queued more than once, the later ones
// are found only after the first has gone.
int CaptureEngine::indexOfURLInQueue(const varno::URLValue& url) const
{
    if (url.isNull()) return kNotFound;
    // The request holds the web view's form of the URL.
    const varno::URLValue form = varno::requestWithURL(url).URL();
    for (int i = 0; i < m_queue.size(); ++i) {
        const varno::URLValue queued = m_queue[i]->request.URL();
        // Compares the URL as given and in the form a request gives it, so a caller finds the job
        // whichever of the two it holds.
        if (queued == url || queued == form) return i;
    }
    return kNotFound;
}

int CaptureEngine::indexOfWebViewInQueue(const CaptureView* view) const
{
    if (!view) return kNotFound;
    for (int i = 0; i < m_queue.size(); ++i)
        if (m_queue[i]->webView == view) return i;
    return kNotFound;
}

void CaptureEngine::removeWebViewFromQueue(CaptureView* view)
{
    removeWebViewAtIndexFromQueue(indexOfWebViewInQueue(view));
}

// Every job leaves the queue here. An index outside the queue is ignored, so callers may pass on
// the result of a search that found nothing.
void CaptureEngine::removeWebViewAtIndexFromQueue(int index)
{
    if (index < 0 || index >= m_queue.size()) return;
    // A copy of the pointer, since removeAt would otherwise destroy the job while it is still in
    // use.
    const std::shared_ptr<Job> job = m_queue[index];
    const qsizetype before = m_queue.size();
    // The view lives for the rest of the turn; it hears nothing more.
    job->webView->stopLoadingAndRemoveDelegates();
    job->webView->deleteLater();
    // A waiting job holds no place among the running ones, so its removal starts nothing.
    if (!job->downloading) {
        m_queue.removeAt(index);
        return;
    }
    job->downloading = false;
    --m_downloading;
    m_queue.removeAt(index);
    // Keeps the first kMaxDownloading jobs running. With a limit of 3 and 5 jobs, removing the one
    // at index 1 leaves 4, and the first waiting job has moved from index 3 to 2, which is
    // kMaxDownloading - 1. Without a waiting job there is nothing to start.
    if (before >= kMaxDownloading + 1 && m_queue.size() >= kMaxDownloading)
        startJob(*m_queue[kMaxDownloading - 1]);
}

// Reached from the end of a load, from a late hand-over as a download and from the time-out. The
// completing flag lets only the first of them go on.
void CaptureEngine::webViewDidFinishLoad(CaptureView* view)
{
    const int index = indexOfWebViewInQueue(view);
    if (index == kNotFound || view->isLoading()) return;
    // Held here because snapshotOf runs the event loop, during which the queue may let the job go;
    // its path is needed afterwards.
    const std::shared_ptr<Job> job = m_queue[index];
    if (job->completing) return;
    job->completing = true;
    QPointer<CaptureView> alive(view);
    const QImage snapshot = snapshotOf(view, job->full, job->thumbsize);
    // The job may have been taken off the queue meanwhile.
    if (!alive || indexOfWebViewInQueue(view) == kNotFound) return;
    webViewDidDownloadSnapshot(view, tiffOf(snapshot), job->path);
}

// Ends the job without a picture. Empty data and an empty path skip the writing, so the failure
// notification goes out and the place becomes free.
void CaptureEngine::webViewDidFailLoad(CaptureView* view)
{
    const int index = indexOfWebViewInQueue(view);
    if (index == kNotFound || m_queue[index]->completing) return;
    platform::log(QStringLiteral("The page %1 could not be loaded for its snapshot.")
                      .arg(view->stringURL()));
    m_queue[index]->completing = true;
    webViewDidDownloadSnapshot(view, QByteArray(), QString());
}

// Last step of each job that is not removed early. Whatever goes wrong with the file is logged and
// leaves written false; the notification and the removal follow in either case, so the queue moves
// on.
void CaptureEngine::webViewDidDownloadSnapshot(CaptureView* view, const QByteArray& data,
                                               const QString& path)
{
    if (!view) return;
    bool written = false;
    if (!data.isEmpty() && !path.isEmpty()) {
        // Asked again because the snapshot folder, or links on the disk, may have changed while
        // the job waited and loaded. It comes before mkpath, so no folder is made in a place that
        // is refused.
        if (!isAllowedSnapshotPath(path)) {
            platform::log(QStringLiteral("A snapshot was to be written outside the snapshot "
                                         "folder (%1); refused.")
                              .arg(path));
        } else if (!QDir().mkpath(QFileInfo(path).path())) {
            platform::log(QStringLiteral("The folder of the snapshot %1 cannot be made.").arg(path));
        } else {
            // QSaveFile writes to a temporary file and renames it on commit. A reader of path sees
            // the old file or the complete new one, never half a picture.
            QSaveFile file(path);
            written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size() &&
                      file.commit();
            if (!written)
                platform::log(QStringLiteral("The snapshot %1 cannot be written: %2")
                                  .arg(path, file.errorString()));
        }
    }
    // Sent before the removal, while the view is still in place to give its address. A receiver
    // that looks at once finds the file written but the job still queued.
    emit snapshotNotification(snapshotNotificationName(written), view->stringURL());
    removeWebViewFromQueue(view);
}

// --- Script commands -------------------------------------------------------------------

varno::URLValue CaptureEngine::URLWithParam(const QVariant& parameter)
{
    // A QUrl is taken as it is. Text is cleaned up first and read like an address typed by a user;
    // other types, and text that holds no location, give a null URL, which clearForDownload
    // refuses.
    if (parameter.typeId() == QMetaType::QUrl)
        return varno::URLValue::fromQUrl(parameter.toUrl());
    if (parameter.typeId() != QMetaType::QString) return varno::URLValue();
    const QString cleaned = varno::stringByFormattingURL(parameter.toString());
    const QString location = varno::possibleInternetLocation(cleaned);
    if (location.isEmpty()) return varno::URLValue();
    return varno::URLWithUserTypedString(location);
}

QString CaptureEngine::lastDownloadedURL() const
{
    return m_scriptCommands.lastDownloadedURL();
}

void CaptureEngine::setLastDownloadedURL(const QString& url)
{
    m_scriptCommands.setLastDownloadedURL(url);
}

// Replaces both observers. Either may be empty, as each is tested before it is called.
void CaptureEngine::setScriptDownloadObservers(std::function<void()> willDownload,
                                               std::function<void()> didDownload)
{
    m_scriptWillDownload = std::move(willDownload);
    m_scriptDidDownload = std::move(didDownload);
}

// This and the three commands below pass to m_scriptCommands, which comes back for pages through
// the functions set in the constructor.
QByteArray CaptureEngine::downloadCommand(const ScriptCommand& command)
{
    return m_scriptCommands.downloadCommand(command);
}

QString CaptureEngine::downloadHtmlCommand(const ScriptCommand& command)
{
    return m_scriptCommands.downloadHtmlCommand(command);
}

QByteArray CaptureEngine::downloadPDFCommand(const ScriptCommand& command)
{
    return m_scriptCommands.downloadPDFCommand(command);
}

QByteArray CaptureEngine::downloadWebArchiveCommand(const ScriptCommand& command)
{
    return m_scriptCommands.downloadWebArchiveCommand(command);
}

} // namespace webcapture
