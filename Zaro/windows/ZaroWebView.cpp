/*
 * Shows web pages and stored pages in one Qt WebEngine view. A stored page is registered under a
 * new id and loaded through a private URL scheme whose host carries that id and a number for the
 * original origin; the scheme handler turns the address back and answers from the archive. An
 * interceptor on the shared profile applies the same decision to web addresses a stored page asks
 * for. Registering must come before loading, since both look the archive up by id in tables shared
 * by the views. Searching, editing and reading back the HTML run as scripts in a world apart from
 * the page's own.
 */
#include "Zaro/windows/ZaroWebView.h"

#include "Zaro/gui/settings/web/WebProfilePreferences.h"
#include "Zaro/gui/settings/WebPreferences.h"

#include "Zaro/windows/WebDelegate.h"
#include "Zaro/windows/ZaroTab.h"
#include "Classes/files/FileTypes.h"
#include "platform/Log.h"

#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include <QtCore/QEventLoop>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>
#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QMimeDatabase>
#include <QtCore/QPointer>
#include <QtGui/QGuiApplication>
#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineCore/QWebEngineNewWindowRequest>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>
#include <QtWebEngineCore/QWebEngineUrlRequestJob>
#include <QtWebEngineCore/QWebEngineUrlScheme>
#include <QtWebEngineCore/QWebEngineUrlSchemeHandler>

namespace {

// Custom schemes must be known before the application object exists.
struct SchemeRegistration {
    SchemeRegistration()
    {
        // The web engine shares its GL contexts; this must precede the
        // application object, as the scheme must.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        QWebEngineUrlScheme scheme(ZaroWebView::kArchiveScheme);
        // With this syntax the authority is a host and nothing else, so an original port cannot be
        // kept as a port. The original scheme, host and port are therefore folded into one number
        // inside the host.
        scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
        scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme |
                        QWebEngineUrlScheme::LocalAccessAllowed |
                        QWebEngineUrlScheme::ContentSecurityPolicyIgnored);
        QWebEngineUrlScheme::registerScheme(scheme);
    }
} const registration;

// The archives of the stored pages now shown, by id.
QHash<int, platform::WebArchive>& archives()
{
    // Entries are held by value. A view removes its entry when it is destroyed or moves to another
    // page, so a request arriving later with the old id finds nothing.
    static QHash<int, platform::WebArchive> shown;
    return shown;
}

// The views that show them, by the same id.
QHash<int, QPointer<ZaroWebView>>& archiveViews()
{
    // A missing id and a destroyed view both come out of value() as a null pointer, so callers
    // need just one test.
    static QHash<int, QPointer<ZaroWebView>> views;
    return views;
}

QString normalized(const QUrl& url) { return url.adjusted(QUrl::RemoveFragment).toString(); }

// Answers requests for the private scheme. It tries the main resource, then the subresources, then
// the archives of subframes, and fails the job when none has the address.
class ArchiveSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const QUrl url = job->requestUrl();
        const int id = ZaroWebView::archiveIdOfURL(url);
        const bool ok = id > 0;
        const auto it = archives().constFind(id);
        // Id 0 means that the host could not be parsed; an unknown id belongs to a page that its
        // view has already left.
        if (!ok || it == archives().constEnd()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        const QString original = normalized(ZaroWebView::originalURL(url));
        const QUrl originalUrl = ZaroWebView::originalURL(url);
        // A live resource whose address is neither http nor https falls through and is answered
        // with the stored copy.
        if (ZaroWebView::decideArchiveRequest(*it, originalUrl) == ZaroWebView::ArchiveRequest::Live &&
            (originalUrl.scheme() == QLatin1String("http") || originalUrl.scheme() == QLatin1String("https"))) {
            // Fetched by us, since the engine does not follow our scheme to
            // the web; the archive tells the picture's type.
            static QNetworkAccessManager* network = new QNetworkAccessManager;
            QNetworkRequest request(originalUrl);
            request.setHeader(QNetworkRequest::UserAgentHeader, ZaroTab::userAgent());
            // A live picture is wanted as it is now, so a cached answer would defeat the purpose
            // of fetching it.
            request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
            QNetworkReply* reply = network->get(request);
            // The type is read before the request goes out: by the time the reply finishes, the
            // view may have dropped its archive and the iterator would no longer be valid.
            const QByteArray mime = it->subresourceForUrl(original).mimeType().toLatin1();
            // The engine may delete the job while the network is still busy, for instance when the
            // page is left. The guarded pointer then turns null and the reply is discarded.
            QPointer<QWebEngineUrlRequestJob> waiting(job);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, waiting, mime] {
                reply->deleteLater();
                if (!waiting) return;
                if (reply->error() != QNetworkReply::NoError) {
                    waiting->fail(QWebEngineUrlRequestJob::RequestFailed);
                    return;
                }
                // The job owns the buffer, because the engine reads from it after reply() has
                // returned.
                auto* buffer = new QBuffer(waiting);
                buffer->setData(reply->readAll());
                waiting->reply(mime, buffer);
            });
            return;
        }
        platform::WebResource resource = it->mainResource();
        if (normalized(QUrl(resource.url())) != original) resource = it->subresourceForUrl(original);
        if (resource.isNull()) {
            // A frame's document is kept in an archive of its own, so the answer is that archive's
            // main resource.
            const platform::WebArchive frame = it->subArchiveForUrl(original);
            resource = frame.isNull() ? platform::WebResource() : frame.mainResource();
        }
        if (resource.isNull()) {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(resource.data());
        QByteArray mime = resource.mimeType().toLatin1();
        // Without the charset the engine would have to guess the encoding of the stored bytes. The
        // header becomes, for example, "text/html; charset=UTF-8".
        if (!resource.textEncodingName().isEmpty())
            mime += "; charset=" + resource.textEncodingName().toLatin1();
        job->reply(mime, buffer);
    }
};

// Stored pages stay offline: what they ask of the network is answered from
// their archive or refused.
class OfflineInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        const QUrl first = info.firstPartyUrl();
        // Live web pages use the same profile; their requests have another first party and pass
        // untouched.
        if (first.scheme().toLatin1() != ZaroWebView::kArchiveScheme) return;
        const QUrl url = info.requestUrl();
        if (url.scheme().toLatin1() == ZaroWebView::kArchiveScheme) {
            // A request inside the archive: the handler serves it (a live
            // status picture it sends to the web).
            const int id = ZaroWebView::archiveIdOfURL(url);
            const auto it = archives().constFind(id);
            // Let through without a signal: the handler looks up the same id and fails the job.
            if (id <= 0 || it == archives().constEnd()) return;
            const QUrl original = ZaroWebView::originalURL(url);
            // The main frame request is the load of the page itself, so just what the page asks
            // for besides is reported, under its original address.
            if (info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame)
                if (ZaroWebView* view = archiveViews().value(id)) emit view->archivedResourceRequested(original);
            return;
        }
        if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) {
            const int id = ZaroWebView::archiveIdOfURL(first);
            const auto it = archives().constFind(id);
            if (id > 0 && it != archives().constEnd()) {
                if (ZaroWebView* view = archiveViews().value(id)) emit view->archivedResourceRequested(url);
                switch (ZaroWebView::decideArchiveRequest(*it, url)) {
                case ZaroWebView::ArchiveRequest::FromArchive:
                    // An absolute web address that the archive holds is sent to the private
                    // scheme, where the handler finds it under the same id.
                    info.redirect(ZaroWebView::archiveURL(id, url));
                    return;
                case ZaroWebView::ArchiveRequest::Live:
                    return;
                case ZaroWebView::ArchiveRequest::Blocked:
                    break;
                }
            }
        }
        // Refusal is the default. It is reached by blocked addresses, by ids no longer registered
        // and by schemes other than http, https and our own.
        info.block(true);
    }
};

// The referrer of the page the view was asked to load: the engine leaves a
// request's own Referer header out, an interceptor may set it.
class ReferrerInterceptor : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Must be called just before the load it belongs to. One referrer is held at a time, and a new
    // call replaces the last.
    void setPending(const QUrl& url, const QByteArray& referrer)
    {
        m_url = url;
        m_referrer = referrer;
    }
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // Requests for pictures, scripts or frames leave the pending referrer in place; it waits
        // for the next main frame request.
        if (m_referrer.isEmpty() || info.resourceType() != QWebEngineUrlRequestInfo::ResourceTypeMainFrame) return;
        if (info.requestUrl().adjusted(QUrl::RemoveFragment) == m_url.adjusted(QUrl::RemoveFragment))
            info.setHttpHeader(QByteArrayLiteral("Referer"), m_referrer);
        // Cleared even if the address did not match, so a referrer serves at most one main frame
        // load and cannot stick to a later visit to the same address.
        m_referrer.clear();
    }

private:
    QUrl m_url;
    QByteArray m_referrer;
};

// Passes the engine's callbacks on to the view. The view is held by a guarded pointer and tested
// each time, since the page is its child and can still be called while the view is being torn
// down.
class ZaroWebPage : public QWebEnginePage {
public:
    ReferrerInterceptor* referrers = nullptr;

    ZaroWebPage(QWebEngineProfile* profile, ZaroWebView* view) : QWebEnginePage(profile, view), m_view(view)
    {
        referrers = new ReferrerInterceptor(this);
        setUrlRequestInterceptor(referrers);
        // Ctrl-, Alt- and Shift-clicks and a page's window.open() come as
        // requests for new windows; we open nothing ourselves.
        connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
            if (!m_view) return;
            Qt::KeyboardModifiers modifiers = QGuiApplication::keyboardModifiers();
            bool popUp = false;
            // The engine's verdict is turned back into modifier keys for the view. A background
            // tab becomes Ctrl without Shift and a foreground tab Ctrl with Shift, so a middle
            // click with no key held counts like a Ctrl-click. For a new window the keys stay as
            // they are held.
            switch (request.destination()) {
            case QWebEngineNewWindowRequest::InNewBackgroundTab:
                modifiers |= Qt::ControlModifier;
                modifiers &= ~Qt::ShiftModifier;
                break;
            case QWebEngineNewWindowRequest::InNewTab:
                modifiers |= Qt::ControlModifier | Qt::ShiftModifier;
                break;
            case QWebEngineNewWindowRequest::InNewWindow:
                break;
            case QWebEngineNewWindowRequest::InNewDialog:
                popUp = true;
                break;
            }
            m_view->requestNewWindow(request.requestedUrl(), modifiers, popUp, request.isUserInitiated());
        });
        connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& url) {
            if (m_view) WebDelegate::sharedDelegate()->mouseDidMoveOverElement(m_view, QUrl(url));
        });
        connect(this, &QWebEnginePage::geometryChangeRequested, this, [this](const QRect& frame) {
            if (m_view) WebDelegate::sharedDelegate()->setFrame(m_view, frame);
        });
    }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (!m_view) return false;
        // Reloads, redirects, form posts, history moves and script navigations all become Other,
        // which the view treats as not asked for by a click.
        const auto kind = type == NavigationTypeLinkClicked ? ZaroWebView::Navigation::LinkClicked
                          : type == NavigationTypeTyped     ? ZaroWebView::Navigation::Typed
                                                            : ZaroWebView::Navigation::Other;
        return m_view->acceptNavigation(url, kind, isMainFrame);
    }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                  const QString&) override
    {
        // Our edit watcher reports through the console, from its own world.
        if (m_view && level == InfoMessageLevel && message == editToken()) m_view->noteEdited();
    }

public:
    static QString editToken()
    {
        // Fixed for the run, because watchers already installed in documents carry it. A page's
        // own console message would have to repeat this 64-bit number to be taken for an edit.
        static const QString token = QStringLiteral("zaro-edited-%1").arg(QRandomGenerator::global()->generate64());
        return token;
    }

private:
    QPointer<ZaroWebView> m_view;
};

int nextArchiveId()
{
    // Ids start at 1, which leaves 0 to mean "no archive". They are not reused, so a late request
    // from an old page cannot reach the archive of a newer one.
    static int counter = 0;
    return ++counter;
}

constexpr double kZoomStep = 1.2;
constexpr double kMinZoom = 0.25;
constexpr double kMaxZoom = 5.0;

} // namespace

QWebEngineProfile* ZaroWebView::sharedProfile()
{
    // Built on the first call and then shared. It has no parent and is not deleted here, so it
    // outlives the pages made on it, as Qt requires of a profile.
    static QWebEngineProfile* profile = [] {
        // The dictionaries' folder is read once, when the engine starts.
        const QString dictionaries = dictionariesDirectory();
        // A path already set in the environment wins over ours.
        if (!dictionaries.isEmpty() && qEnvironmentVariableIsEmpty("QTWEBENGINE_DICTIONARIES_PATH"))
            qputenv("QTWEBENGINE_DICTIONARIES_PATH", QFile::encodeName(dictionaries));
        auto* p = new QWebEngineProfile(QStringLiteral("Zaro"));
        p->setHttpUserAgent(ZaroTab::userAgent());
        p->installUrlSchemeHandler(kArchiveScheme, new ArchiveSchemeHandler(p));
        p->setUrlRequestInterceptor(new OfflineInterceptor(p));
        QWebEngineSettings* settings = p->settings();
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
        settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
        // This stops windows that scripts open without user interaction; those following a click
        // still arrive at the page as new window requests.
        settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
        // The web pane's settings, now and at every change.
        webprefs::bindWebPreferences(p, WebPreferences::standardPreferences());
        return p;
    }();
    return profile;
}

ZaroWebView::ZaroWebView(QWidget* parent) : QWebEngineView(parent)
{
    // The page has the view as its parent and is deleted with it.
    setPage(new ZaroWebPage(sharedProfile(), this));
    // Design mode ends with each load: set it again for the new document.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
        if (isEditable()) applyEditable();
    });
}

ZaroWebView::~ZaroWebView()
{
    // Nothing else drops these entries at the end of a view's life; left behind, they would keep
    // the whole archive in memory.
    if (m_archiveId) {
        archives().remove(m_archiveId);
        archiveViews().remove(m_archiveId);
    }
}

namespace {

// Origins ("http://example.org:8080") numbered in the order first met.
struct Origins {
    // Maps an origin to its index in the list below, so the two must grow together. Entries are
    // not removed or reordered, because addresses in open documents already carry the numbers.
    QHash<QString, int> numbers;
    QStringList origins;
    int numberOf(const QString& origin)
    {
        const auto it = numbers.constFind(origin);
        if (it != numbers.constEnd()) return *it;
        origins << origin;
        numbers.insert(origin, int(origins.size() - 1));
        return int(origins.size() - 1);
    }
};
Origins& origins()
{
    static Origins known;
    return known;
}

QString originOf(const QUrl& url)
{
    QString origin = url.scheme().toLower() + QStringLiteral("://") + url.host(QUrl::FullyEncoded).toLower();
    if (url.port() > 0) origin += QLatin1Char(':') + QString::number(url.port());
    return origin;
}

// "a<id>o<n>" → id and n; false for any other host.
bool parseArchiveHost(const QString& host, int* id, int* origin)
{
    // For "a12o3" the "o" is at index 3, so the id is "12" and the origin "3". An "o" before index
    // 2 leaves no digits for the id, as in "ao3". Ids below 1 and origins not yet numbered are
    // refused, which lets callers index the list without checking again.
    if (!host.startsWith(QLatin1Char('a'))) return false;
    const qsizetype o = host.indexOf(QLatin1Char('o'));
    if (o < 2 || o + 1 >= host.size()) return false;
    bool ok1 = false, ok2 = false;
    const int i = host.mid(1, o - 1).toInt(&ok1);
    const int n = host.mid(o + 1).toInt(&ok2);
    if (!ok1 || !ok2 || i <= 0 || n < 0 || n >= origins().origins.size()) return false;
    if (id) *id = i;
    if (origin) *origin = n;
    return true;
}

} // namespace

QUrl ZaroWebView::archiveURL(int archiveId, const QUrl& original)
{
    QUrl url;
    url.setScheme(QString::fromLatin1(kArchiveScheme));
    // A host of digits alone would be read as an IP address.
    url.setHost(QStringLiteral("a%1o%2").arg(archiveId).arg(origins().numberOf(originOf(original))));
    // The path is passed on encoded and must be set in tolerant mode; the default mode of setPath
    // takes "%" literally and would turn "%20" into "%2520".
    url.setPath(original.path(QUrl::FullyEncoded).isEmpty() ? QStringLiteral("/") : original.path(QUrl::FullyEncoded),
                QUrl::TolerantMode);
    url.setQuery(original.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    url.setFragment(original.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
    return url;
}

int ZaroWebView::archiveIdOfURL(const QUrl& url)
{
    if (url.scheme().toLatin1() != kArchiveScheme) return 0;
    int id = 0;
    return parseArchiveHost(url.host(), &id, nullptr) ? id : 0;
}

// The inverse of archiveURL. Addresses of other schemes come back unchanged, so callers need not
// test first; a host that does not parse gives an empty URL.
QUrl ZaroWebView::originalURL(const QUrl& url)
{
    if (url.scheme().toLatin1() != kArchiveScheme) return url;
    int origin = 0;
    if (!parseArchiveHost(url.host(), nullptr, &origin)) return QUrl();
    QUrl original(origins().origins.at(origin));
    original.setPath(url.path(QUrl::FullyEncoded), QUrl::TolerantMode);
    original.setQuery(url.query(QUrl::FullyEncoded), QUrl::TolerantMode);
    original.setFragment(url.fragment(QUrl::FullyEncoded), QUrl::TolerantMode);
    return original;
}

void ZaroWebView::registerArchive(const platform::WebArchive& archive)
{
    // A view has at most one archive registered; the earlier one goes before its id is
    // overwritten, as the id is the only way to find it.
    if (m_archiveId) {
        archives().remove(m_archiveId);
        archiveViews().remove(m_archiveId);
    }
    m_archive = archive;
    m_archiveId = nextArchiveId();
    archives().insert(m_archiveId, archive);
    archiveViews().insert(m_archiveId, this);
    // Scripts of a stored page stay off until loadURL resets this attribute on the page.
    page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page()->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
}

void ZaroWebView::loadArchive(const platform::WebArchive& archive)
{
    registerArchive(archive);
    QUrl main(archive.baseUrl());
    if (main.scheme().isEmpty()) main = QUrl(QStringLiteral("http://archive.invalid/"));
    m_webURL = main;
    load(archiveURL(m_archiveId, main));
}

void ZaroWebView::loadHTMLString(const QString& html, const QUrl& baseURL)
{
    // Relative links in the HTML are resolved against this address, so it needs a scheme even when
    // the caller gives none.
    QUrl base = baseURL.isValid() && !baseURL.scheme().isEmpty()
                    ? baseURL
                    : QUrl(QStringLiteral("http://page.invalid/"));
    platform::WebResource main(html.toUtf8(), base.adjusted(QUrl::RemoveFragment).toString(),
                               QStringLiteral("text/html"), QStringLiteral("UTF-8"));
    // The HTML becomes the main resource of an archive that holds nothing else. It is thus served
    // like a stored page, and whatever else it asks of the web is blocked.
    registerArchive(platform::WebArchive(main));
    m_webURL = base;
    load(archiveURL(m_archiveId, base));
}

void ZaroWebView::loadRequest(const QWebEngineHttpRequest& request)
{
    // An empty URL makes loadURL drop the archive, editing and the script setting without starting
    // a load. The address has to be set after it, since it overwrites m_webURL.
    loadURL(QUrl());
    m_webURL = request.url();
    // The referrer must be in place before load() starts the request that the interceptor will
    // see.
    if (auto* own = dynamic_cast<ZaroWebPage*>(page())) own->referrers->setPending(request.url(), request.header("Referer"));
    load(request);
}

void ZaroWebView::goBack(QObject*) { back(); }
void ZaroWebView::goForward(QObject*) { forward(); }

void ZaroWebView::loadURL(const QUrl& url)
{
    if (m_archiveId) {
        archives().remove(m_archiveId);
        archiveViews().remove(m_archiveId);
    }
    m_archiveId = 0;
    m_archive = platform::WebArchive();
    // Set directly rather than through setEditable, so no script is run on the document about to
    // be replaced.
    m_editable = false;
    // Scripts as the web preferences say (archives turned them off).
    page()->settings()->resetAttribute(QWebEngineSettings::JavascriptEnabled);
    m_webURL = url;
    if (!url.isEmpty()) load(url);
}

QUrl ZaroWebView::shownURL() const
{
    const QUrl current = url();
    // Before the engine has an address of its own, the one last asked for is given. Afterwards the
    // address is mapped back, so a stored page shows its original one.
    if (current.isEmpty()) return m_webURL;
    return originalURL(current);
}

bool ZaroWebView::zoomIn()
{
    // From 1.0 eight steps fit, up to about 4.30; a ninth would give 5.16 and is refused, not cut
    // to the limit. The small margin absorbs rounding, and false tells the caller that nothing
    // changed.
    if (zoomFactor() * kZoomStep > kMaxZoom + 1e-9) return false;
    setZoomFactor(zoomFactor() * kZoomStep);
    return true;
}

bool ZaroWebView::zoomOut()
{
    // From 1.0 seven steps fit, down to about 0.28; the eighth would give 0.23.
    if (zoomFactor() / kZoomStep < kMinZoom - 1e-9) return false;
    setZoomFactor(zoomFactor() / kZoomStep);
    return true;
}

bool ZaroWebView::zoomToActualSize()
{
    if (qFuzzyCompare(zoomFactor(), 1.0)) return false;
    setZoomFactor(1.0);
    return true;
}

void ZaroWebView::markAllMatchesForStrings(const QStringList& strings)
{
    QStringList words;
    // An empty string would become an empty alternative in the pattern and match at every
    // position.
    for (const QString& string : strings)
        if (!string.trimmed().isEmpty()) words << string;
    if (words.isEmpty()) return;
    // The engine finds one string at a time: every match of every string is
    // wrapped in a <mark> instead (in our own world, scripts of the page off
    // or on). The marks never reach a saved page (see currentHTML).
    const QString list = QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(words)).toJson(QJsonDocument::Compact));
    // The JSON list doubles as a script literal, so quotes in the words need no further care. Text
    // nodes are collected first and replaced afterwards, because replacing them during the walk
    // would upset the walker. For "cat", the text "A cat sat" becomes "A ", a mark with "cat", and
    // " sat". Text directly inside a mark is skipped, so a second call does not nest marks. Where
    // two words match at one place, the earlier in the list wins.
    const QString script = QStringLiteral(
        "(function(words) {"
        "  if (!document.body) return 0;"
        "  var escaped = words.map(function(w) { return w.replace(/[.*+?^${}()|[\\]\\\\]/g, '\\\\$&'); });"
        "  var pattern = new RegExp(escaped.join('|'), 'gi');"
        "  var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT, null);"
        "  var nodes = []; while (walker.nextNode()) {"
        "    var p = walker.currentNode.parentNode;"
        "    if (p && !/^(SCRIPT|STYLE|MARK)$/.test(p.nodeName)) nodes.push(walker.currentNode); }"
        "  var count = 0;"
        "  nodes.forEach(function(node) {"
        "    var text = node.nodeValue; pattern.lastIndex = 0; var m, last = 0, parts = [];"
        "    while ((m = pattern.exec(text)) !== null) { if (!m[0].length) { pattern.lastIndex++; continue; }"
        "      parts.push(document.createTextNode(text.slice(last, m.index)));"
        "      var mark = document.createElement('mark'); mark.className = 'zaro-match';"
        "      mark.textContent = m[0]; parts.push(mark);"
        "      last = m.index + m[0].length; ++count; }"
        "    if (!parts.length) return;"
        "    parts.push(document.createTextNode(text.slice(last)));"
        "    var f = document.createDocumentFragment(); parts.forEach(function(x) { f.appendChild(x); });"
        "    node.parentNode.replaceChild(f, node);"
        "  });"
        "  return count;"
        "})(%1)")
                               .arg(list);
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

bool ZaroWebView::acceptNavigation(const QUrl& url, Navigation type, bool isMainFrame)
{
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty()) return false;
    // Main frame clicks are not followed here: the listener gets the original address and decides.
    // Clicks inside a subframe go on to the scheme tests below.
    if (type == Navigation::LinkClicked && isMainFrame) {
        emit linkClicked(originalURL(url));
        return false;
    }
    if (scheme.toLatin1() == kArchiveScheme) return true;
    // A local file opens when the program itself loads it, not when a page links or redirects to
    // it.
    if (url.isLocalFile()) return type == Navigation::Typed;
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
        scheme == QLatin1String("javascript") || scheme == QLatin1String("data") ||
        scheme == QLatin1String("blob"))
        return true;
    // Frames often start as about:blank, so they may use this scheme; the main frame may do so
    // just for a typed load.
    if (scheme == QLatin1String("about")) return !isMainFrame || type == Navigation::Typed;
    // Any other scheme leaves the engine. Only a link the user clicked goes
    // on (to the window, which hands it to the desktop); what a page's
    // script, redirect or frame asks for by itself is never opened.
    if (type == Navigation::LinkClicked) {
        emit linkClicked(url);
        return false;
    }
    platform::log(QStringLiteral("A page asked to open %1 by itself; not opened").arg(url.toDisplayString()));
    return false;
}

bool ZaroWebView::isLiveArchiveResource(const QString& url, const QString& mimeType)
{
    // Both must hold. The match is on the end of the whole address, so one with a query after
    // "status.php" is not live.
    return url.endsWith(QLatin1String("/include/status.php")) && varno::isImageMIMEType(mimeType);
}

ZaroWebView::ArchiveRequest ZaroWebView::decideArchiveRequest(const platform::WebArchive& archive,
                                                               const QUrl& url)
{
    if (archive.isNull() || url.isEmpty()) return ArchiveRequest::Blocked;
    const QString original = normalized(url);
    // Tested first, so the stored page itself comes from the archive whatever its address looks
    // like.
    if (normalized(QUrl(archive.mainResource().url())) == original) return ArchiveRequest::FromArchive;
    const platform::WebResource resource = archive.subresourceForUrl(original);
    // A live resource has to be in the archive too: the stored copy supplies the type that marks
    // it as an image. An address the archive lacks is blocked even if it ends the same way.
    if (!resource.isNull())
        return isLiveArchiveResource(url.toString(), resource.mimeType()) ? ArchiveRequest::Live
                                                                           : ArchiveRequest::FromArchive;
    if (!archive.subArchiveForUrl(original).isNull()) return ArchiveRequest::FromArchive;
    return ArchiveRequest::Blocked;
}

void ZaroWebView::stopLoadingAndRemoveDelegates()
{
    stop();
    // Removes every receiver of this one signal; connections to the view's other signals remain.
    disconnect(this, &ZaroWebView::linkClicked, nullptr, nullptr);
}

// --- Editing in place -----------------------------------------------------------------------------

void ZaroWebView::setEditable(bool editable)
{
    // Just a stored page or an empty view can be edited. For a live page the request counts as
    // "off", which also ends any editing under way.
    if (editable && !isStoredPage() && !url().isEmpty()) editable = false;
    if (m_editable == editable) return;
    m_editable = editable;
    applyEditable();
}

// The flag on the window keeps the listener to one per document; a new document has a new window,
// so the call after each load installs it afresh. Turning editing off leaves the listener there,
// and it then stays silent by testing designMode. It listens in the capture phase, before handlers
// on the edited element can stop the event.
void ZaroWebView::applyEditable()
{
    // Our own world: runs while the page's scripts are off, unseen by them.
    const QString script =
        QStringLiteral("(function(on, token) {"
                       "  document.designMode = on ? 'on' : 'off';"
                       "  if (on && !window.zaroEditWatch) {"
                       "    window.zaroEditWatch = true;"
                       "    document.addEventListener('input', function() {"
                       "      if (document.designMode === 'on') console.info(token); }, true);"
                       "  }"
                       "})(%1, '%2')")
            .arg(isEditable() ? QStringLiteral("true") : QStringLiteral("false"), ZaroWebPage::editToken());
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void ZaroWebView::noteEdited()
{
    // Console messages arrive later than the input that caused them, so editing may have ended in
    // between.
    if (isEditable()) emit contentsEdited();
}

QString ZaroWebView::withOriginalURLs(const QString& html, int archiveId)
{
    // Pages from the web carry no archive addresses and are returned as they are.
    if (archiveId <= 0) return html;
    // zaro-archive://a<id>o<n> stands for origin n.
    static const QRegularExpression pattern(QStringLiteral("zaro-archive://a(\\d+)o(\\d+)"));
    QString result;
    qsizetype last = 0;
    auto it = pattern.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const int origin = m.captured(2).toInt();
        // Skipping leaves "last" where it was, so the match is copied unchanged with the next
        // piece. For archive 12, "a12o3" is replaced by origin 3, while "a7o3" belongs to another
        // archive and stays.
        if (m.captured(1).toInt() != archiveId || origin >= origins().origins.size()) continue;
        result += QStringView(html).mid(last, m.capturedStart() - last);
        result += origins().origins.at(origin);
        last = m.capturedEnd();
    }
    result += QStringView(html).mid(last);
    return result;
}

void ZaroWebView::currentHTML(const std::function<void(const QString&)>& done)
{
    // Taken now and captured by value: the answer comes later, when the view may already show
    // another page or be gone.
    const int archiveId = m_archiveId;
    // Works on a clone, so the search marks vanish from the result but stay on screen. The doctype
    // is serialized separately, as outerHTML of the root element does not include it.
    const QString script = QStringLiteral(
        "(function() {"
        "  if (!document.documentElement) return null;"
        "  var d = document.doctype;"
        "  var head = d ? new XMLSerializer().serializeToString(d) + '\\n' : '';"
        "  var root = document.documentElement.cloneNode(true);"
        "  root.querySelectorAll('mark.zaro-match').forEach(function(m) {"
        "    m.parentNode.replaceChild(document.createTextNode(m.textContent), m); });"
        "  return head + root.outerHTML;"
        "})()");
    page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                          [done, archiveId](const QVariant& value) {
                              // A document without a root element makes the script return null;
                              // the caller then gets a null string.
                              if (value.typeId() != QMetaType::QString) {
                                  done(QString());
                                  return;
                              }
                              done(withOriginalURLs(value.toString(), archiveId));
                          });
}

// Waits for the answer in a nested event loop. Other events are handled meanwhile, so callers must
// expect the program's state to have changed on return.
QString ZaroWebView::currentHTML(int timeoutMs)
{
    QEventLoop loop;
    QString html;
    bool answered = false;
    // An answer that comes after the timeout would write to locals that no longer exist. The
    // pointer turns null with the loop, and the callback then does nothing.
    QPointer<QEventLoop> waiting(&loop);
    currentHTML([&html, &answered, waiting](const QString& text) {
        if (!waiting) return;
        html = text;
        answered = true;
        waiting->quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    // quit() has no effect on a loop not yet running, so an answer already given must skip exec()
    // or the wait would last the full timeout.
    if (!answered) loop.exec();
    if (!answered) platform::log(QStringLiteral("The page did not give its content in time: %1").arg(shownURL().toString()));
    return html;
}
