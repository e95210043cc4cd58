#pragma once
// Requests and responses of the download layer, and the extensions that build
// requests (referrer, user agent, cache policy, post bodies) and read
// responses' header fields.
//
// A URLRequest is a plain value: the URL (our own URLValue, as given), the
// method, the body, the header fields (names matched ignoring case), the
// cache policy and whether cookies go with it. The network sees it only as a
// QNetworkRequest made at the last moment (SynchronousDownload).

#include "Classes/urls/URL.h"
#include "Classes/urls/URLClassification.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QVariant>

namespace varno {

// The cache policies a request may ask for.
enum class URLRequestCachePolicy {
    UseProtocolCachePolicy = 0,
    ReloadIgnoringCacheData = 1,
};

class URLRequest {
public:
    URLRequest() = default;
    explicit URLRequest(const URLValue& url) : m_url(url) {}

    bool isNull() const { return m_url.isNull(); }
    URLValue URL() const { return m_url; }
    void setURL(const URLValue& url) { m_url = url; }
    QString HTTPMethod() const { return m_method; }
    void setHTTPMethod(const QString& method) { m_method = method; }
    QByteArray HTTPBody() const { return m_body; }
    void setHTTPBody(const QByteArray& body) { m_body = body; }
    URLRequestCachePolicy cachePolicy() const { return m_cachePolicy; }
    void setCachePolicy(URLRequestCachePolicy policy) { m_cachePolicy = policy; }
    bool HTTPShouldHandleCookies() const { return m_handleCookies; }
    void setHTTPShouldHandleCookies(bool on) { m_handleCookies = on; }

    // Null when the field is not set.
    QString valueForHTTPHeaderField(const QString& field) const;
    // A null value removes the field.
    void setValueForHTTPHeaderField(const QString& value, const QString& field);
    const QList<QPair<QString, QString>>& allHTTPHeaderFields() const { return m_headers; }

    friend bool operator==(const URLRequest&, const URLRequest&) = default;

private:
    URLValue m_url;
    QString m_method = QStringLiteral("GET");
    QByteArray m_body;
    URLRequestCachePolicy m_cachePolicy = URLRequestCachePolicy::UseProtocolCachePolicy;
    bool m_handleCookies = true;
    QList<QPair<QString, QString>> m_headers;
};

// What a server (or the file system) answered. isHTTP tells an HTTP response
// (status code and header fields) from a file's.
struct URLResponse {
    URLValue URL;
    QString MIMEType;         // null when none was given
    QString textEncodingName; // the charset, null when none was given
    qint64 expectedContentLength = -1;
    bool isHTTP = false;
    int statusCode = 0;
    QList<QPair<QString, QString>> headerFields;

    bool isNull() const { return URL.isNull(); }
    // Null when the field is not there; names match ignoring case.
    QString valueForHeaderField(const QString& field) const;
};

// Failures are the library's URLError (URLClassification.h), all of the
// platform's URL-loading domain; two codes of that domain it does not name:
inline constexpr char kURLErrorDomain[] = "NSURLErrorDomain";
inline constexpr int kURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr int kURLErrorSecureConnectionFailed = -1200;

URLError URLErrorWithCode(int code, const QString& description);

// --- Building requests -------------------------------------------------------

// A request for the URL in the form the web view loads (WebKitURL), with the
// referrer and user agent when given and the cache policy. Null for a null URL.
URLRequest requestWithURL(const URLValue& url, const QString& referrer, const QString& userAgent,
                          URLRequestCachePolicy cachePolicy =
                              URLRequestCachePolicy::UseProtocolCachePolicy);
URLRequest requestWithURL(const URLValue& url, const QString& referrer = QString());
URLRequest requestWithURL(const URLValue& url, URLRequestCachePolicy cachePolicy);

// The "Referer" and "User-Agent" fields.
QString referrer(const URLRequest& self);
QString userAgent(const URLRequest& self);
// Sets "Referer" only for a remote web URL string (isRemoteWebKitStringURL)
// that is not of the local network: a string containing ".local" (any case)
// is left out when its host ends in ".local" or it does not parse as a URL.
void setReferrer(URLRequest& self, const QString& referrer);
void setUserAgent(URLRequest& self, const QString& userAgent);

// True for a non-empty string or a non-empty dictionary.
bool isValidHTTPPost(const QVariant& post);
// The body of a post:
// - a dictionary (QVariantMap, in its key order): "key=value" pairs joined by
//   "&", key and value text percent-escaped in encoding (-1: ASCII), the
//   reserved "&", "=", "+", "?" and "#" as well, so that a value never splits
//   its pair; a pair that cannot be escaped is left out;
// - a string: its bytes when it is pure ASCII, else no body (logged);
// - data: as it is; anything else: no body.
// No content type is added.
void setHTTPPost(URLRequest& self, const QVariant& post, int encoding = -1);

// --- Reading responses -------------------------------------------------------

QString contentType(const URLResponse& self);  // "Content-Type"
QString lastModified(const URLResponse& self); // "Last-Modified"
QString expires(const URLResponse& self);      // "Expires"
QString created(const URLResponse& self);      // "Date"
// The same read as HTTP dates; invalid when absent or not a date.
QDateTime lastModifiedDate(const URLResponse& self);
QDateTime expiresDate(const URLResponse& self);
QDateTime createdDate(const URLResponse& self);

} // namespace varno

