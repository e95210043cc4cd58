/*
 * Fetches one resource while the calling thread waits in short turns of a nested event loop.
 * downloadSynchronousUsingReferrer() builds the request and downloadSynchronousResponse() runs a
 * SynchronousDownload, whose constructor sends it and whose run() waits for the end. The reply's
 * signals fill m_response and m_resourceData, and a redirect replaces the reply and starts again.
 * An ended download is marked by m_done, a released connection by a null m_reply; the handlers
 * test both first and again after each step that may cancel. Cookies, counters and the inactivity
 * limit are shared by the process.
 */
#include "downloader/SynchronousDownload.h"

#include "Classes/urls/URLClassification.h"
#include "Classes/urls/URLCredentials.h"
#include "platform/Log.h"

#include <QtCore/QEventLoop>
#include <QtCore/QMimeDatabase>
#include <QtCore/QMutex>
#include <QtCore/QTimer>
#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkCookie>
#include <QtNetwork/QNetworkCookieJar>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <chrono>

namespace varno {
namespace {

// Atomic because downloads run on many threads. run() reads the limit afresh in each turn, so a
// change also reaches downloads already under way.
std::atomic<double> g_inactivityTimeout{60.0};
std::atomic<int> g_allocatedDownloads{0};
std::atomic<int> g_runningDownloads{0};

constexpr int kSliceMsecs = 20;
constexpr int kMaxRedirects = 20;

// A steady clock, so that setting the system's time neither ends a download nor prolongs it.
double now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// One jar for the process, as the platform keeps one cookie store; each
// download's manager reaches it through a jar of its own (a manager owns its
// jar, and managers live on many threads).
class SharedCookieJar : public QNetworkCookieJar {
public:
    // Both overrides go to the common store under its lock and leave this jar's own list empty, so
    // a cookie set by one download is there for the next one on any thread.
    QList<QNetworkCookie> cookiesForUrl(const QUrl& url) const override
    {
        QMutexLocker lock(&mutex());
        return store().cookiesForUrl(url);
    }
    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override
    {
        QMutexLocker lock(&mutex());
        return store().setCookiesFromUrl(cookies, url);
    }

private:
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QNetworkCookieJar& store()
    {
        static QNetworkCookieJar* jar = new QNetworkCookieJar; // lives as long as the process
        return *jar;
    }
};

QString secondsText(double seconds)
{
    return QString::number(seconds, 'g', 6);
}

// Our error for one of the network layer's.
int errorCodeOf(QNetworkReply::NetworkError error)
{
    // Cancelling from this class does not arrive here, since releaseConnection() disconnects the
    // reply before aborting it; OperationCanceledError therefore comes from the network layer and
    // is taken as a time-out. didFinish() asks for a code only when no HTTP answer explains the
    // error, so ContentNotFoundError stands for a missing file, not for a 404.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
        return kURLErrorCannotConnectToHost;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return kURLErrorNetworkConnectionLost;
    case QNetworkReply::HostNotFoundError:
        return kURLErrorCannotFindHost;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
        return kURLErrorTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return kURLErrorSecureConnectionFailed;
    case QNetworkReply::TooManyRedirectsError:
        return kURLErrorHTTPTooManyRedirects;
    case QNetworkReply::InsecureRedirectError:
        return kURLErrorRedirectToNonExistentLocation;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        return kURLErrorUnsupportedURL;
    case QNetworkReply::ContentNotFoundError:
        return kURLErrorFileDoesNotExist;
    case QNetworkReply::ContentAccessDenied:
    case QNetworkReply::ContentOperationNotPermittedError:
        return kURLErrorNoPermissionsToReadFile;
    case QNetworkReply::AuthenticationRequiredError:
        return kURLErrorUserAuthenticationRequired;
    case QNetworkReply::ProtocolFailure:
        return kURLErrorBadServerResponse;
    default:
        return kURLErrorUnknown;
    }
}

// Errors the network layer reports for an HTTP status that came with a whole
// answer: that is a response, not a failure.
bool isHTTPStatusError(QNetworkReply::NetworkError error)
{
    // These are the network layer's error numbers, not HTTP statuses: a 404 arrives as
    // ContentNotFoundError, 203, and a 500 as InternalServerError, 401. A missing local file gives
    // 203 too, which is why didFinish() also demands a status.
    const int code = int(error);
    return (code >= 201 && code <= 299) || (code >= 401 && code <= 499);
}

bool redirectIsAllowed(const QString& from, const QString& to)
{
    // Only web addresses may be redirect targets, so a server cannot lead a download to a "file:"
    // address. Going from http to https is allowed, the way back is not.
    const QString f = from.toLower(), t = to.toLower();
    if (t != QLatin1String("http") && t != QLatin1String("https")) return false;
    return !(f == QLatin1String("https") && t == QLatin1String("http"));
}

} // namespace

double inactivityTimeout()
{
    return g_inactivityTimeout;
}

void setInactivityTimeout(double seconds)
{
    // Zero, negative and NaN values are ignored, and the previous limit stays.
    if (seconds > 0) g_inactivityTimeout = seconds;
}

int SynchronousDownload::numberOfDownloads()
{
    return g_allocatedDownloads;
}

int SynchronousDownload::numberOfRunningDownloads()
{
    return g_runningDownloads;
}

SynchronousDownload::SynchronousDownload(const URLRequest& request,
                                         SynchronousDownloadDelegate* delegate)
    : m_delegate(delegate), m_request(request)
{
    // Counted before the early return, as the destructor counts down for a null request too. Such
    // an object has no reply, and its run() ends at once.
    ++g_allocatedDownloads;
    m_lastNetworkActivity = m_started = now();
    if (request.isNull()) return;
    // The login is kept with the host it was given for, since m_request changes with each redirect
    // while these three do not.
    m_user = request.URL().user();
    m_password = request.URL().password();
    m_credentialsHost = request.URL().host();

    m_manager = std::make_unique<QNetworkAccessManager>();
    // The manager takes ownership of the jar, hence a new one for each download.
    m_manager->setCookieJar(new SharedCookieJar);
    connect(m_manager.get(), &QNetworkAccessManager::authenticationRequired, this,
            [this](QNetworkReply*, QAuthenticator* authenticator) {
                // Asked once: credentials that were refused are not tried again.
                if (m_triedCredentials) return;
                m_triedCredentials = true;
                // The address's own credentials are for its own host only.
                if (!m_user.isEmpty() && m_request.URL().host() == m_credentialsHost) {
                    authenticator->setUser(m_user);
                    authenticator->setPassword(m_password);
                    return;
                }
                // Reached when the address had no user, or when a redirect led to another host. If
                // nothing is kept for the current address, the authenticator stays empty and the
                // server's refusal becomes the result.
                if (const auto kept = URLCredentialForURL(m_request.URL())) {
                    authenticator->setUser(kept->user);
                    authenticator->setPassword(kept->password);
                }
            });
    start(request);
}

// Sends the first request and the one after each redirect. The previous reply must have been
// released before, because m_reply is overwritten here.
void SynchronousDownload::start(const URLRequest& request)
{
    QUrl url = request.URL().toQUrl();
    // Credentials never travel in the address; they are given to the host
    // that asks.
    url.setUserInfo(QString());
    QNetworkRequest network(url);
    // Redirects are followed here, one by one, so that each is checked.
    network.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    network.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         request.cachePolicy() == URLRequestCachePolicy::UseProtocolCachePolicy
                             ? QNetworkRequest::PreferCache
                             : QNetworkRequest::AlwaysNetwork);
    network.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    if (!request.HTTPShouldHandleCookies()) {
        network.setAttribute(QNetworkRequest::CookieLoadControlAttribute,
                             QNetworkRequest::Manual);
        network.setAttribute(QNetworkRequest::CookieSaveControlAttribute,
                             QNetworkRequest::Manual);
    }
    // The request's own fields are set before the default type below, which is added only when
    // they name none.
    for (const auto& field : request.allHTTPHeaderFields())
        network.setRawHeader(field.first.toLatin1(), field.second.toLatin1());
    const QByteArray method = request.HTTPMethod().toLatin1();
    // The platform's default type of a posted body, as the network layer
    // would otherwise add it with a warning.
    if (method == "POST" && request.valueForHTTPHeaderField(QStringLiteral("Content-Type")).isNull())
        network.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("application/x-www-form-urlencoded"));

    // Both flags describe the current reply; left over from a redirect, they would make the next
    // reply's data be thrown away.
    m_gotResponse = false;
    m_isRedirect = false;
    // Other methods, POST among them, go out as custom requests that carry the body.
    if (method == "GET")
        m_reply = m_manager->get(network);
    else if (method == "HEAD")
        m_reply = m_manager->head(network);
    else
        m_reply = m_manager->sendCustomRequest(network, method, request.HTTPBody());
    connect(m_reply, &QNetworkReply::metaDataChanged, this,
            &SynchronousDownload::didReceiveResponse);
    connect(m_reply, &QNetworkReply::readyRead, this, &SynchronousDownload::didReceiveData);
    connect(m_reply, &QNetworkReply::finished, this, &SynchronousDownload::didFinish);
}

SynchronousDownload::~SynchronousDownload()
{
    // Also ends a request that was sent but never waited for with run(). The reply must go before
    // m_manager, which is destroyed after this body.
    releaseConnection();
    --g_allocatedDownloads;
}

bool SynchronousDownload::hasConnection() const
{
    return m_reply != nullptr;
}

void SynchronousDownload::touch()
{
    m_lastNetworkActivity = now();
}

void SynchronousDownload::releaseConnection()
{
    if (!m_reply) return;
    QNetworkReply* reply = m_reply;
    // The order matters: abort() emits finished() at once, and with the connection still in place
    // didFinish() would take the cancelling for a network error. Clearing m_reply first also makes
    // a nested call return early.
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater(); // this may run inside one of its own signals
}

void SynchronousDownload::run()
{
    ++g_runningDownloads;
    m_running = true;
    // A download that has ended or has no request skips the loop. m_done is not reset, so an
    // object serves for one download.
    m_done = m_done || !m_reply;
    while (!m_done) {
        {
            // The nested loop delivers the reply's signals, but also the thread's other events, so
            // a caller's timers and slots may run during the wait. Finishing does not wake it: the
            // end is noticed when the turn of about 20 ms is over.
            QEventLoop slice;
            QTimer::singleShot(kSliceMsecs, &slice, &QEventLoop::quit);
            slice.exec();
        }
        if (m_done || !m_reply) break;
        // Silence is measured from the last touch(), total time from construction with redirects
        // included. With limits of 60 s for silence and 90 s in total, data arriving at 0, 50 and
        // 100 s never breaks the first limit, yet the second ends the download soon after 90 s. A
        // total limit of 0 means none.
        const double silent = now() - m_lastNetworkActivity;
        if (silent > inactivityTimeout()) {
            cancelWithError(URLErrorWithCode(
                kURLErrorTimedOut,
                QStringLiteral("no data for %1 s").arg(secondsText(inactivityTimeout()))));
            break;
        }
        if (m_timeout > 0 && now() - m_started > m_timeout) {
            cancelWithError(URLErrorWithCode(
                kURLErrorTimedOut,
                QStringLiteral("not done within %1 s").arg(secondsText(m_timeout))));
            break;
        }
        URLError error;
        // Asked in every turn, so the delegate can stop a download even while no data comes in.
        if (m_delegate && m_delegate->shouldCancelConnection(this, &error)) {
            cancelWithError(error);
            break;
        }
    }
    releaseConnection();
    m_running = false;
    --g_runningDownloads;
}

void SynchronousDownload::cancel()
{
    // What has been received so far stays in m_resourceData, and m_error is left as it is.
    releaseConnection();
    m_done = true;
}

void SynchronousDownload::cancelWithError(const URLError& error)
{
    m_error = error;
    cancel();
}

void SynchronousDownload::didReceiveResponse()
{
    // Runs on metaDataChanged(), and is called by didReceiveData() and didFinish() when that
    // signal has not come before them.
    if (!m_reply || m_done) return;
    touch();
    m_gotResponse = true;
    const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    // A redirect's answer is handed over with the redirect itself, at its end.
    m_isRedirect = status.isValid() &&
                   (code == 301 || code == 302 || code == 303 || code == 307 || code == 308) &&
                   m_reply->hasRawHeader("Location");
    // A redirect status without a Location field is treated as an ordinary response, since there
    // is nowhere to go.
    if (m_isRedirect) return;
    URLResponse response;
    response.URL = m_request.URL();
    // A local file has no status, so isHTTP becomes false and the status code 0.
    response.isHTTP = status.isValid();
    response.statusCode = status.toInt();
    for (const auto& pair : m_reply->rawHeaderPairs())
        response.headerFields.append(
            {QString::fromLatin1(pair.first), QString::fromLatin1(pair.second)});
    const QString type = response.valueForHeaderField(QStringLiteral("Content-Type"));
    if (!type.isEmpty()) {
        // The type 'text/HTML; charset="UTF-8"' gives "text/html" and, once the quotes are cut
        // off, "UTF-8". The size test keeps a lone quote from being taken for a pair. With several
        // charsets the last one counts.
        const QStringList parts = type.split(QLatin1Char(';'));
        response.MIMEType = parts.value(0).trimmed().toLower();
        for (qsizetype i = 1; i < parts.size(); ++i) {
            const QString p = parts[i].trimmed();
            if (!p.startsWith(QLatin1String("charset="), Qt::CaseInsensitive)) continue;
            QString charset = p.mid(8).trimmed();
            if (charset.size() >= 2 && charset.startsWith(QLatin1Char('"')) &&
                charset.endsWith(QLatin1Char('"')))
                charset = charset.mid(1, charset.size() - 2);
            response.textEncodingName = charset;
        }
    } else if (m_request.URL().isFileURL()) {
        // Judged by the file's name alone, without opening it.
        response.MIMEType = QMimeDatabase()
                                .mimeTypeForFile(m_request.URL().path(),
                                                 QMimeDatabase::MatchExtension)
                                .name();
    }
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    // -1 stands for an unknown length, as 0 is a valid one.
    response.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    m_response = response;
    URLError error;
    // m_response is stored before the delegate is asked, so that the answer it refuses can still
    // be read afterwards. Refusing releases the reply, which is why the callers test m_reply
    // again.
    if (m_delegate && !m_delegate->acceptResponse(this, m_response, &error)) cancelWithError(error);
}

void SynchronousDownload::willSendRequest(const QString& target)
{
    touch();
    const QString from = m_request.URL().absoluteString();
    // Counted over the whole download: 20 redirects are followed and the 21st ends it.
    if (++m_redirects > kMaxRedirects) {
        platform::log(QStringLiteral("%1 redirects more than %2 times.").arg(from).arg(kMaxRedirects));
        cancelWithError(URLErrorWithCode(kURLErrorHTTPTooManyRedirects,
                                         QStringLiteral("too many redirects")));
        return;
    }
    const URLValue next = URLValue::URLWithString(target, m_request.URL());
    if (next.isNull() || !redirectIsAllowed(m_request.URL().scheme(), next.scheme())) {
        platform::log(QStringLiteral("The redirect from %1 to %2 is refused.").arg(from, target));
        cancelWithError(URLErrorWithCode(kURLErrorRedirectToNonExistentLocation,
                                         QStringLiteral("a redirect to %1 is refused").arg(target)));
        return;
    }
    // Everything needed from the redirect's answer is read now, because releaseConnection() below
    // gives up the reply.
    URLResponse redirect;
    redirect.URL = m_request.URL();
    redirect.isHTTP = true;
    redirect.statusCode = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    for (const auto& pair : m_reply->rawHeaderPairs())
        redirect.headerFields.append(
            {QString::fromLatin1(pair.first), QString::fromLatin1(pair.second)});
    const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
    redirect.expectedContentLength = length.isValid() ? length.toLongLong() : -1;
    URLRequest request = m_request;
    request.setURL(next);
    // As browsers do: a "see other", and a moved POST, become GETs.
    if (redirect.statusCode == 303 ||
        ((redirect.statusCode == 301 || redirect.statusCode == 302) &&
         request.HTTPMethod() == QLatin1String("POST"))) {
        // The type described the body that has just been dropped. A 307 or 308 does not come here
        // and repeats the method with its body.
        request.setHTTPMethod(QStringLiteral("GET"));
        request.setHTTPBody(QByteArray());
        request.setValueForHTTPHeaderField(QString(), QStringLiteral("Content-Type"));
    }
    // Stays the current response until the next one arrives; if the new host cannot be reached,
    // this is the one callers get.
    m_response = redirect;
    URLError error;
    if (m_delegate && !m_delegate->acceptRedirectResponse(this, redirect, request, &error)) {
        cancelWithError(error);
        return;
    }
    // m_request has to be the new one before start(), as the handlers and the login check read it.
    // The new address may ask for a login once more, so m_triedCredentials is cleared.
    releaseConnection();
    m_request = request;
    m_triedCredentials = false;
    start(request);
}

void SynchronousDownload::didReceiveData()
{
    if (!m_reply || m_done) return;
    if (!m_gotResponse) didReceiveResponse();
    // The call above may have let the delegate refuse the response, which leaves no reply to read
    // from.
    if (!m_reply || m_done) return;
    const qint64 available = m_reply->bytesAvailable();
    // Usual when didFinish() calls for the rest and nothing is left; it does not count as
    // activity.
    if (available <= 0) return;
    touch();
    if (m_isRedirect) {
        m_reply->readAll(); // a redirect's page is not the download's
        return;
    }
    // With a limit of 1000, 900 bytes held and 300 waiting, 100 are read and the download ends
    // with an error, keeping exactly 1000. Data of exactly 1000 bytes passes. A limit of 0 or less
    // means none.
    if (m_maxLength > 0 && m_resourceData.size() + available > m_maxLength) {
        m_resourceData += m_reply->read(m_maxLength - m_resourceData.size());
        cancelWithError(URLErrorWithCode(
            kURLErrorDataLengthExceedsMaximum,
            QStringLiteral("the data is longer than %1 bytes").arg(m_maxLength)));
        return;
    }
    m_resourceData += m_reply->readAll();
    URLError error;
    // The delegate sees all the data collected so far, not just the newest piece.
    if (m_delegate &&
        !m_delegate->shouldContinueDownloadingRequest(this, m_request, m_resourceData, &error))
        cancelWithError(error);
}

void SynchronousDownload::didFinish()
{
    if (!m_reply || m_done) return;
    // Takes in bytes that no readyRead() has announced, before the reply's end is judged.
    didReceiveData();
    if (!m_reply || m_done) return;
    if (m_isRedirect) {
        willSendRequest(QString::fromLatin1(m_reply->rawHeader("Location")));
        return;
    }
    const QNetworkReply::NetworkError error = m_reply->error();
    // An error status with an HTTP answer is a result like any other: a 404 leaves its page in the
    // data and its status in the response, and sets no error.
    const bool answered =
        m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid() &&
        isHTTPStatusError(error);
    // Needed for answers without a body, where didReceiveData() may have found nothing to build a
    // response for.
    if (!m_gotResponse && (error == QNetworkReply::NoError || answered)) didReceiveResponse();
    if (!m_reply || m_done) return;
    // Data received before the failure is kept, so callers can get both bytes and an error.
    if (error != QNetworkReply::NoError && !answered)
        m_error = URLErrorWithCode(errorCodeOf(error), m_reply->errorString());
    m_done = true;
}

QByteArray downloadSynchronousResponse(const URLRequest& request, URLResponse* response,
                                       URLRequest* finalRequest, URLError* error,
                                       SynchronousDownloadDelegate* delegate, qint64 maxLength,
                                       double timeout)
{
    SynchronousDownload download(request, delegate);
    download.setMaxLength(maxLength);
    download.setTimeout(timeout);
    download.run();
    // Each out pointer may be null. After a failure or a broken limit the returned data may be
    // partial, and only error tells that.
    if (response) *response = download.response();
    if (finalRequest) *finalRequest = download.request();
    if (error) *error = download.error();
    // An empty result is returned as null, whatever the reason for it.
    return download.resourceData().isEmpty() ? QByteArray() : download.resourceData();
}

QByteArray downloadSynchronousUsingReferrer(const URLValue& url,
                                            const DownloadSynchronousOptions& o)
{
    // Used when nothing is sent, so that the caller's variables do not keep values from an earlier
    // download.
    auto clearOuts = [&] {
        if (o.MIMEType) *o.MIMEType = QString();
        if (o.encodingName) *o.encodingName = QString();
        if (o.lastModified) *o.lastModified = QString();
        if (o.statusCode) *o.statusCode = 0;
        if (o.forward) *o.forward = URLValue();
        if (o.error) *o.error = URLError();
        if (o.expectedContentLength) *o.expectedContentLength = -1;
    };
    QString referrer;
    // A referrer may be a string or a URLValue; a value of another kind counts as none.
    if (o.referrer.typeId() == QMetaType::QString)
        referrer = o.referrer.toString();
    else if (o.referrer.metaType() == QMetaType::fromType<URLValue>())
        referrer = o.referrer.value<URLValue>().absoluteString();
    const URLRequest request =
        isLoadableURL(url)
            ? requestWithURL(url, referrer, o.userAgent,
                             o.shouldUseCache ? URLRequestCachePolicy::UseProtocolCachePolicy
                                              : URLRequestCachePolicy::ReloadIgnoringCacheData)
            : URLRequest();
    if (request.isNull()) {
        platform::log(QStringLiteral("Invalid download: %1").arg(url.absoluteString()));
        clearOuts();
        return QByteArray();
    }
    URLRequest sent = request;
    // A body that is not valid for a post leaves the request's method as it was, without an error.
    if (isValidHTTPPost(o.httpPost)) {
        sent.setHTTPMethod(QStringLiteral("POST"));
        setHTTPPost(sent, o.httpPost, o.encoding);
    }
    sent.setHTTPShouldHandleCookies(o.shouldHandleCookies);
    URLResponse response;
    URLRequest finalRequest;
    URLError error;
    const QByteArray data = downloadSynchronousResponse(sent, &response, &finalRequest, &error,
                                                        o.delegate, o.maxLength, o.timeout);
    const bool hasResponse = !response.isNull();
    if (o.MIMEType) *o.MIMEType = hasResponse ? response.MIMEType : QString();
    if (o.encodingName) *o.encodingName = hasResponse ? response.textEncodingName : QString();
    // Compared by address and not by request alone, so a redirect that returns to the same address
    // gives null. Callers take null as "still the asked address".
    if (o.forward)
        *o.forward = !finalRequest.isNull() && !(finalRequest == sent) &&
                             finalRequest.URL().absoluteString() != sent.URL().absoluteString()
                         ? finalRequest.URL()
                         : URLValue();
    if (o.lastModified)
        *o.lastModified = hasResponse && response.isHTTP ? lastModified(response) : QString();
    // 0 covers both a missing response and a local file; hasResponse or the error tells the two
    // apart.
    if (o.statusCode) *o.statusCode = hasResponse && response.isHTTP ? response.statusCode : 0;
    if (o.expectedContentLength)
        *o.expectedContentLength = hasResponse ? response.expectedContentLength : -1;
    if (o.error) *o.error = error;
    return data;
}

QByteArray downloadSynchronousUsingUserAgent(const URLValue& url, const QString& userAgent)
{
    // The other options keep their defaults, so no response details and no error are handed back.
    DownloadSynchronousOptions options;
    options.userAgent = userAgent;
    return downloadSynchronousUsingReferrer(url, options);
}

} // namespace varno
