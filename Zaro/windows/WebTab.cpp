// A tab's web pages: the user agent, loading addresses and requests, the
// archive a stored page is served from, item-link parameters, and what the
// tab does with the web view's reports (title, icon, errors, progress).
#include "Zaro/windows/ZaroTab.h"

#include "Classes/urls/URL.h"
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLQueryParameters.h"
#include "Classes/urls/URLStrings.h"
#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroWindow.h"
#include "platform/ExceptionBoundary.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/gui/ExposeToolTip.h"
#include "platform/gui/Sheets.h"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtGui/QIcon>
#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>

namespace {

const char kVersionFile[] = "/System/Library/Frameworks/WebKit.framework/Versions/A/Resources/version.plist";
const char kFallbackVersion[] = "6531.9";

// Chromium's code for a load that was cancelled (a click handed on, a stop).
constexpr int kAbortedError = -3;

} // namespace

// --- The user agent ---------------------------------------------------------------------------------------

QString ZaroTab::webEngineVersionFromFile(const QString& plistPath)
{
    // A missing file and one without a version string both end at the fallback, so the answer is
    // not empty.
    if (QFile::exists(plistPath)) {
        const QVariant plist = platform::PropertyList::readFile(plistPath);
        const QString version = plist.toMap().value(QStringLiteral("CFBundleVersion")).toString();
        if (!version.isEmpty()) return version;
    }
    return QString::fromLatin1(kFallbackVersion);
}

QString ZaroTab::webEngineVersion()
{
    // Read once per run: the static keeps the first answer for later calls.
    static const QString version = webEngineVersionFromFile(QString::fromLatin1(kVersionFile));
    return version;
}

QString ZaroTab::userAgentForVersion(const QString& version)
{
    // One arg() call fills both places marked %1, so the two version numbers in the string agree.
    return QStringLiteral("Mozilla/5.0 (Macintosh; U; PPC Mac OS X; en) AppleWebKit/%1 (KHTML, like Gecko, Safari/%1)")
        .arg(version);
}

QString ZaroTab::userAgent()
{
    static const QString agent = userAgentForVersion(webEngineVersion());
    return agent;
}

// --- Loading --------------------------------------------------------------------------------------------------

ZaroWebView* ZaroTab::setURL(const QUrl& url, const QString& referrer)
{
    // An empty address is refused before setRequest() runs, so the views the tab has now stay in
    // place.
    if (url.isEmpty()) return nullptr;
    QWebEngineHttpRequest request(url);
    if (!referrer.isEmpty()) request.setHeader(QByteArrayLiteral("Referer"), referrer.toUtf8());
    return setRequest(&request);
}

// Replaces whatever the tab shows by a new web view. A null request, or one without an address,
// still gives a web view, blank and with an empty title. When no view could be made or the block
// failed, the tab gets the empty view and the caller null.
ZaroWebView* ZaroTab::setRequest(const QWebEngineHttpRequest* request)
{
    removeViews();
    resetProgressValue();
    ZaroWebView* web = nullptr;
    const bool ok = platform::catchAndLog(QStringLiteral("setRequest:"), QStringLiteral("ZaroTab"), [&] {
        web = addWebViewWithFrame(contentRect(), false);
        if (!web) return;
        if (request && !request->url().isEmpty()) {
            web->loadRequest(*request);
            // A first title made from the address. webViewDidReceiveTitle() replaces it once the
            // page reports a real one.
            setTitle(varno::absoluteStringWithHostAndPath(varno::URLValue::fromQUrl(request->url())));
        } else {
            setTitle(QString(""));
        }
    });
    // Both are tested because the block can end normally without a view, and can fail after web
    // was already set.
    if (!ok || !web) {
        setEmptyView();
        return nullptr;
    }
    // The full-screen state is applied again to the new view, since the old ones were removed
    // above. Only the selected tab announces its title.
    if (isFullScreenView()) {
        setFullScreenView();
        if (isSelected()) {
            QWidget* window = web->window();
            ExposeToolTip::openExposeToolTip(title(), window ? window->screen() : QGuiApplication::primaryScreen(), 2.0);
        }
    }
    return web;
}

// --- Stored pages ---------------------------------------------------------------------------------------------

void ZaroTab::setWebArchive(const platform::WebArchive& archive)
{
    // Setting the same archive again must keep the set of addresses already noted; clearing it
    // would make cacheResourceForRequest() answer YES for them a second time.
    if (_cachedWebResources && _webArchive.data() == archive.data()) return;
    _webArchive = archive;
    if (!_cachedWebResources) {
        _cachedWebResources.emplace();
        _cachedWebResources->reserve(32);
    } else {
        // The noted addresses belong to the previous archive and would hide equal ones of the new
        // archive.
        _cachedWebResources->clear();
    }
}

// Notes the address of an archive subresource the page asked for. YES only the first time an
// address is noted; NO without an archive, for an address the archive lacks, for the main resource
// and for what the view counts as a live resource.
bool ZaroTab::cacheResourceForRequest(const QUrl& url)
{
    if (_webArchive.isNull() || url.isEmpty()) return false;
    const QString string = url.toString();
    if (string.isEmpty()) return false;
    if (_cachedWebResources && _cachedWebResources->contains(string)) return false;
    const platform::WebResource resource = _webArchive.subresourceForUrl(string);
    if (resource.isNull()) return false;
    // The page itself is no subresource, even when the archive finds it under the requested
    // address.
    if (resource.url() == _webArchive.mainResource().url()) return false;
    if (ZaroWebView::isLiveArchiveResource(string, resource.mimeType())) return false;
    if (!_cachedWebResources) _cachedWebResources.emplace();
    _cachedWebResources->insert(string);
    return true;
}

// --- Item-link parameters -------------------------------------------------------------------------------------

bool ZaroTab::handleVarnoWikiParams(const QVariant& urlOrString)
{
    // Takes a QUrl or a QString; any other type answers NO. "search" goes before "page": with
    // "search=tea&page=3" the word tea is highlighted and the page number is ignored, even if
    // nothing was found.
    QString text;
    if (urlOrString.typeId() == QMetaType::QUrl)
        text = urlOrString.toUrl().toString(QUrl::FullyEncoded);
    else if (urlOrString.typeId() == QMetaType::QString)
        text = urlOrString.toString();
    else
        return false;
    const QString search = varno::queryParamNamed(text, QStringLiteral("search"));
    if (!search.isEmpty()) {
        QString word = varno::stringByReplacingPercentEscapesOfURL(search);
        // A null result means the escapes could not be decoded; the raw text is then searched for.
        if (word.isNull()) word = search;
        return highlightStrings({word}, false);
    }
    const QString page = varno::queryParamNamed(text, QStringLiteral("page"));
    if (!page.isEmpty()) {
        // The number is passed on unchanged as an index. Text such as "abc" leaves ok false, and
        // goToPageAtIndex() is not called.
        bool ok = false;
        const int index = page.toInt(&ok);
        return ok && goToPageAtIndex(index);
    }
    return false;
}

// Only stores the words; webViewDidFinishLoad() marks them in the page after a successful load.
void ZaroTab::setLastTopics(const QStringList& topics)
{
    if (topics == _lastTopics) return;
    _lastTopics = topics.isEmpty() ? QStringList() : topics;
}

QIcon ZaroTab::icon() const
{
    // An icon set on the tab wins, then a general web icon while there is a web view, else none.
    const QIcon own = Tab::icon();
    if (!own.isNull()) return own;
    if (!_webView) return QIcon();
    // Looked up in the theme once and shared by all tabs. A theme without either name leaves a
    // null icon for the rest of the run.
    static const QIcon internet = [] {
        QIcon themed = QIcon::fromTheme(QStringLiteral("applications-internet"));
        if (themed.isNull()) themed = QIcon::fromTheme(QStringLiteral("web-browser"));
        return themed.isNull() ? QIcon() : QIcon(themed.pixmap(16, 16));
    }();
    return internet;
}

// --- The web view's reports -----------------------------------------------------------------------------------

void ZaroTab::connectWebView(ZaroWebView* web)
{
    // The modifiers are read when the signal arrives, as it carries only the address. With the tab
    // as context object, these connections end when the tab is destroyed.
    connect(web, &ZaroWebView::linkClicked, this, [this, web](const QUrl& url) {
        WebDelegate::sharedDelegate()->linkClicked(web, url, QGuiApplication::keyboardModifiers());
    });
    connect(web, &ZaroWebView::archivedResourceRequested, this,
            [this](const QUrl& url) { cacheResourceForRequest(url); });
    // The change of address stands for the commit of a load. The handlers compare the reporting
    // view with _webView, so late reports of a replaced view change nothing.
    connect(web, &QWebEngineView::urlChanged, this, [this, web] { webViewDidCommitLoad(web); });
    connect(web, &QWebEngineView::titleChanged, this, [this, web](const QString& t) { webViewDidReceiveTitle(web, t); });
    connect(web, &QWebEngineView::iconChanged, this, [this, web](const QIcon& i) { webViewDidReceiveIcon(web, i); });
    connect(web, &QWebEngineView::loadStarted, this, [this, web] { webViewProgress(web, WebProgress::Started, 0.0); });
    // The engine counts in percent, the tab from 0 to 1: 45 becomes 0.45.
    connect(web, &QWebEngineView::loadProgress, this,
            [this, web](int percent) { webViewProgress(web, WebProgress::Estimate, percent / 100.0); });
    connect(web, &QWebEngineView::loadFinished, this, [this, web](bool ok) {
        // Progress is reset first, so the finish handler and the window it calls meet a tab that
        // no longer counts as loading.
        webViewProgress(web, WebProgress::Finished, 1.0);
        webViewDidFinishLoad(web, ok);
    });
    // loadFinished tells only success or failure; the error's code and text come from the page's
    // loading info.
    connect(web->page(), &QWebEnginePage::loadingChanged, this, [this, web](const QWebEngineLoadingInfo& info) {
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
        // A cancelled load (a click the window took over, a stop) is no
        // error to show.
        const bool present = info.errorCode() != kAbortedError;
        QString error = info.errorString();
        if (error.isEmpty()) error = QStringLiteral("Error %1").arg(info.errorCode());
        webViewDidFailLoad(web, error, present);
    });
}

void ZaroTab::webViewDidCommitLoad(ZaroWebView* view)
{
    if (!view || view != _webView) return;
    ZaroWindow* window = zaroWindow();
    if (!window) return;
    // Only the selected tab may change the address the window shows, but the window hears of
    // commits in background tabs too.
    if (isSelected()) window->webViewSetWebURL(view, view->shownURL());
    window->webViewDidCommitLoadForTab(this);
}

void ZaroTab::webViewDidFinishLoad(ZaroWebView* view, bool ok)
{
    if (!view || view != _webView) return;
    ZaroWindow* window = zaroWindow();
    if (window) {
        if (isSelected()) {
            window->webViewSetWebURL(view, view->shownURL());
            // Without a record, or with one that cannot be classified, the drawer is filled from
            // the page instead.
            if (!_record || !_record->classifiable()) window->updateSeeDrawerFromPage();
            if (!view->icon().isNull()) webViewDidReceiveIcon(view, view->icon());
        }
        window->webViewDidFinishLoadForTab(this);
    }
    // Not tied to the window or the selection: a page loaded in a background tab is marked as
    // well.
    if (ok && !_lastTopics.isEmpty()) view->markAllMatchesForStrings(_lastTopics);
}

void ZaroTab::webViewDidFailLoad(ZaroWebView* view, const QString& error, bool shouldPresent)
{
    if (!view || view != _webView) return;
    // Clears an earlier error first, so that a cancelled load does not leave an old message behind
    // to be shown.
    setError(QString());
    ZaroWindow* window = zaroWindow();
    const QUrl url = view->shownURL();
    // A progress of 1.0 ends the bar's loading display for the address that failed.
    if (window && isSelected() && !url.isEmpty() && window->navigationBar())
        window->navigationBar()->updateLink(url.toString(), QString(), false, QIcon(), 1.0);
    if (shouldPresent) {
        // The error is stored before presenting it. In a background tab presentError() answers NO
        // and the text stays stored for a later call.
        setError(error);
        if (!presentError()) view->update();
    }
}

bool ZaroTab::presentError()
{
    const QString error = Tab::error();
    if (error.isEmpty() || !isSelected() || !_webView) return false;
    platform::AlertRequest alert;
    alert.title = QCoreApplication::translate("Localizable", "The page could not be loaded");
    // Both values go into one arg() call. Chained calls would take a "%2F" inside the address for
    // the second placeholder.
    alert.message = QStringLiteral("%1\n%2").arg(_webView->shownURL().toDisplayString(), error);
    platform::beginAlertSheet(_webView->window(), alert, [](int) {});
    // Cleared once handed to the sheet, so the same error is not shown twice.
    setError(QString());
    return true;
}

void ZaroTab::webViewDidReceiveTitle(ZaroWebView* view, const QString& title)
{
    if (!view || view != _webView || title.isEmpty()) return;
    // A page without a title of its own is titled by the engine with its
    // address, which for a record is an internal one: the tab keeps the
    // title it has (the record's name, or the request's address).
    const QUrl url = view->url();
    // The last form is the address without its scheme: RemoveScheme leaves "//host/page", and
    // mid(2) cuts the two slashes to give "host/page".
    if (title.startsWith(QString::fromLatin1(ZaroWebView::kArchiveScheme) + u':') ||
        title == url.toString() || title == url.toDisplayString() ||
        title == url.toString(QUrl::RemoveScheme | QUrl::RemoveUserInfo).mid(2))
        return;
    // The title is set before the window is told, so the window finds the new one when it asks the
    // tab.
    setTitle(title);
    if (ZaroWindow* window = zaroWindow()) window->didChangeTabTitle(this);
}

void ZaroTab::webViewDidReceiveIcon(ZaroWebView* view, const QIcon& icon)
{
    if (!view || view != _webView) return;
    setIcon(icon);
    if (ZaroWindow* window = zaroWindow()) window->didChangeTabIcon(this);
}

// The tab's own progress is kept for background tabs as well; the navigation bar and the focus are
// touched only for the selected one.
void ZaroTab::webViewProgress(ZaroWebView* view, WebProgress kind, double estimate)
{
    if (!view || view != _webView) return;
    const bool finished = kind == WebProgress::Finished;
    if (finished)
        resetProgressValue();
    else
        setProgressValue(qBound(0.0, estimate, 1.0));
    if (!isSelected()) return;
    ZaroWindow* window = zaroWindow();
    if (!window) return;
    // At the start the bar gets the address that was asked for; later reports use the one the view
    // shows.
    const QUrl url = kind == WebProgress::Started ? view->requestedURL() : view->shownURL();
    if (!url.isEmpty() && !url.isLocalFile()) {
        QString link = url.toString();
        // An "about" address says nothing to the user, so the record's own address is shown, or
        // the bar is left alone when there is none.
        if (link.isEmpty() || link.startsWith(QLatin1String("about")))
            link = _record ? _record->stringURL() : QString();
        // The tab's value was already reset on finishing, so 1.0 is passed outright.
        if (!link.isEmpty() && window->navigationBar())
            window->navigationBar()->updateLink(link, QString(), false, QIcon(), finished ? 1.0 : progressValue());
    }
    // The keyboard scrolls the page.
    QWidget* focus = window->focusWidget();
    // Focus moves to the page only from nowhere, the window or the view itself; a field the user
    // is typing in keeps it.
    if (!focus || focus == window || focus == view) view->setFocus();
}
