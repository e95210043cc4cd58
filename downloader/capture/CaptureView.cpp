/*
 * Loads one page in a web view that never appears on screen and reports the end of the load
 * through loadEnded. loadRequest stores the address, credentials and headers, then starts the
 * page; the interceptor applies the headers to the requests as they go out. The page's signals, or
 * noteDownload for a document that is handed over instead of shown, lead to finish(). m_loading is
 * the gate they share: once it is false, late signals change nothing. Loading needs a running
 * event loop, which documentSource turns itself while it waits.
 */
#include "downloader/capture/CaptureView.h"
#include "downloader/capture/LateAnswer.h"

#include "Classes/files/FileTypes.h"
#include "downloader/RunLoopExtensions.h"
#include "platform/Log.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>

#include <QtNetwork/QAuthenticator>
#include <QtWebEngineCore/QWebEngineDownloadRequest>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

namespace webcapture {

// The page's requests: the caller's Referer on the page itself, the
// caller's user agent on all, and no local file for a page of the web.
class CaptureInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    QUrl pageURL;
    QByteArray referrer;
    QByteArray userAgent;

    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl url = info.requestUrl();
        const QUrl first = info.firstPartyUrl();
        // Frames and subresources are stopped here; the main frame is left to
        // acceptNavigationRequest. A page that is itself a local file may still load its
        // neighbours.
        if (url.isLocalFile() && first.isValid() && !first.isLocalFile() &&
            info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) {
            info.block(true);
            return;
        }
        if (!userAgent.isEmpty()) info.setHttpHeader(QByteArrayLiteral("User-Agent"), userAgent);
        // Fragments are dropped on both sides because a request goes out without one: a page asked
        // for as /a#b must match /a. A redirect to another address does not match and gets no
        // Referer here.
        if (!referrer.isEmpty() &&
            info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeMainFrame &&
            url.adjusted(QUrl::RemoveFragment) == pageURL.adjusted(QUrl::RemoveFragment)) {
            // The engine cancels a request whose Referer its referrer policy
            // would not send: to another origin only the referrer's origin goes.
            const QUrl from = QUrl::fromEncoded(referrer);
            const bool sameOrigin = from.scheme() == url.scheme() && from.host() == url.host() &&
                                    from.port() == url.port();
            info.setHttpHeader(QByteArrayLiteral("Referer"),
                               sameOrigin ? referrer
                                          : from.adjusted(QUrl::RemovePath | QUrl::RemoveQuery |
                                                          QUrl::RemoveFragment |
                                                          QUrl::RemoveUserInfo)
                                                    .toEncoded() +
                                                "/");
            // Cleared after use, so a later main-frame request for the same address goes without
            // it until loadRequest sets it again.
            referrer.clear();
        }
    }
};

namespace {

class CapturePage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    // The test looks at the address the page has now, so the first load of a view, when that is
    // still empty or about:, may open a local file.
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) override
    {
        // A page of the web never leads a frame to a local file.
        if (url.isLocalFile() && this->url().isValid() && !this->url().isLocalFile() &&
            !this->url().isEmpty() && this->url().scheme() != QLatin1String("about")) {
            platform::log(QStringLiteral("Capture: a page of the web asked for the file %1; "
                                         "refused.")
                              .arg(url.toString(QUrl::RemoveUserInfo)));
            return false;
        }
        Q_UNUSED(isMainFrame);
        return true;
    }
    // The dialogs are answered at once, as if cancelled, since nobody can see them and a waiting
    // script would hold up the load.
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override
    {
        return false;
    }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString&, int,
                                  const QString&) override
    {
    }
};

} // namespace

CaptureView::CaptureView(QWebEngineProfile* profile, int width, int height, bool plugins)
{
    // The view owns the page and the page owns the interceptor, so both go with the view.
    auto* page = new CapturePage(profile, this);
    m_interceptor = new CaptureInterceptor(page);
    page->setUrlRequestInterceptor(m_interceptor);
    page->settings()->setAttribute(QWebEngineSettings::PluginsEnabled, plugins);
    setPage(page);
    setAttribute(Qt::WA_DontShowOnScreen);
    resize(width, height);
    // Login requests: the caller's credentials once, for the page's own host;
    // everything else is cancelled (a null authenticator).
    connect(page, &QWebEnginePage::authenticationRequired, this,
            [this](const QUrl& url, QAuthenticator* authenticator) {
                if (!m_user.isEmpty() && !m_credentialsUsed &&
                    url.host().compare(m_requested.host(), Qt::CaseInsensitive) == 0) {
                    m_credentialsUsed = true;
                    authenticator->setUser(m_user);
                    authenticator->setPassword(m_password);
                    return;
                }
                *authenticator = QAuthenticator();
            });
    connect(page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [](const QUrl&, QAuthenticator* authenticator, const QString&) {
                *authenticator = QAuthenticator();
            });
    connect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // A 404 that brings its own text leaves m_errorPage false although the load failed; a host
        // that cannot be found sets it.
        if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus) return;
        // A server's own answer (a refusal page, a 404 with its text) is the
        // page; a failure the engine fills in with its own page is not.
        m_errorPage =
            info.isErrorPage() || info.errorDomain() != QWebEngineLoadingInfo::HttpStatusCodeDomain;
        m_errorString = info.errorString();
    });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        if (m_downloadDocument) ok = true; // handed over, not shown
        finish(ok);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) { finish(false); });
    // The view has to count as shown for the page to be laid out and painted; WA_DontShowOnScreen,
    // set before, keeps the window away.
    show();
}

CaptureView::~CaptureView()
{
    stopLoadingAndRemoveDelegates();
}

void CaptureView::loadRequest(const QUrl& url, const QByteArray& referrer,
                              const QByteArray& userAgent, const QString& user,
                              const QString& password)
{
    m_requested = url.adjusted(QUrl::RemoveUserInfo);
    m_referrer = referrer;
    m_user = user.isEmpty() ? url.userName() : user;
    m_password = user.isEmpty() ? url.password() : password;
    m_interceptor->pageURL = m_requested;
    m_interceptor->referrer = referrer;
    m_interceptor->userAgent = userAgent;
    m_loading = true;
    m_failed = false;
    m_errorPage = false;
    m_errorString.clear();
    page()->load(m_requested);
}

// The first end wins. m_loading is cleared before the signal, so a listener may start the next
// load from within it.
void CaptureView::finish(bool ok)
{
    if (!m_loading) return;
    m_loading = false;
    m_failed = !ok;
    // Ended without a word of why (the renderer died): nothing to capture.
    if (m_failed && m_errorString.isEmpty()) m_errorPage = true;
    emit loadEnded(ok);
}

void CaptureView::stopLoading()
{
    if (m_loading) page()->triggerAction(QWebEnginePage::Stop);
    m_loading = false;
}

// The flag is cleared and the listeners are cut off before Stop, so an end reported by Stop itself
// reaches nobody. Listeners must connect again before another load.
void CaptureView::stopLoadingAndRemoveDelegates()
{
    const bool wasLoading = m_loading;
    m_loading = false;
    disconnect(this, &CaptureView::loadEnded, nullptr, nullptr);
    if (wasLoading && page()) page()->triggerAction(QWebEnginePage::Stop);
}

// The committed address comes first, as it is the one after redirects; the others serve while
// nothing is committed. None carries user or password.
QUrl CaptureView::URL() const
{
    const QUrl committed = page() ? page()->url() : QUrl();
    if (committed.isValid() && !committed.isEmpty()) return committed.adjusted(QUrl::RemoveUserInfo);
    if (m_downloadDocument && m_downloadURL.isValid()) return m_downloadURL;
    return m_requested;
}

bool CaptureView::launchURL() const
{
    const QUrl url = URL();
    if (!url.isValid() || url.isEmpty()) return false;
    return QDesktopServices::openUrl(url);
}

// The time is counted in slices, so 1 second is about 50 turns of the loop. The view may be
// deleted during a turn, so after the loop only the answer is touched, no member.
QString CaptureView::documentSource(double seconds)
{
    if (!canProvideDocumentSource()) return QString();
    const auto answer = LateAnswer<QString>::make();
    QPointer<CaptureView> alive(this);
    page()->toHtml(LateAnswer<QString>::setter(answer));
    for (double waited = 0; alive && !answer->answered && waited < seconds; waited += 0.02)
        varno::runForTimeInterval(0.02);
    return answer->answered ? answer->value : QString();
}

bool CaptureView::canProvidePDFRepresentation() const
{
    return varno::isPDFMIMEType(m_mimeType);
}

void CaptureView::noteDownload(QWebEngineDownloadRequest* download)
{
    if (download->isSavePageDownload()) {
        m_saveDownload = download;
        return;
    }
    // A document the engine does not show: noted, and fetched by the engine.
    m_downloadDocument = true;
    m_downloadURL = download->url().adjusted(QUrl::RemoveUserInfo);
    m_mimeType = download->mimeType();
    // finish() does nothing when the load has already ended, so an earlier failure is taken back
    // here.
    m_failed = false;
    // m_downloadDocument is already set, so a failed load reported because of the cancel still
    // counts as success.
    download->cancel();
    finish(true);
}

} // namespace webcapture
