/*
 * Builds the requests of the download layer and reads header fields out of its responses. The
 * requestWithURL overloads meet in one that converts the URL and then calls setReferrer and
 * setUserAgent, which write through setValueForHTTPHeaderField. Lookups on requests and responses
 * end in the same linear search, where a null string means the field is absent. setHTTPPost fills
 * in the body alone, so the caller still has to set the method.
 */
#include "downloader/URLRequest.h"

#include "Classes/urls/URLClassification.h"
#include "Classes/urls/URLDates.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "platform/Log.h"

namespace varno {
namespace {

// The first match wins: if a response lists a field twice, the later value is not seen.
QString fieldIn(const QList<QPair<QString, QString>>& fields, const QString& name)
{
    for (const auto& field : fields)
        if (field.first.compare(name, Qt::CaseInsensitive) == 0) return field.second;
    return QString();
}

// Escaped for a post: everything a URL cannot hold, and the characters that
// would split a pair or end the body's meaning.
QString escapedForPost(const QString& text, StringEncoding encoding)
{
    return stringByAddingPercentEscapesToURL(text, encoding, QString(), QStringLiteral("&=+?#"));
}

bool isPureASCII(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() > 127) return false;
    return true;
}

} // namespace

QString URLRequest::valueForHTTPHeaderField(const QString& field) const
{
    return fieldIn(m_headers, field);
}

// Replacing keeps the field's position and the spelling of its name from the first call. Since
// appending happens only when no name matches, names stay unique ignoring case.
void URLRequest::setValueForHTTPHeaderField(const QString& value, const QString& field)
{
    for (qsizetype i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].first.compare(field, Qt::CaseInsensitive) != 0) continue;
        if (value.isNull())
            m_headers.removeAt(i);
        else
            m_headers[i].second = value;
        return;
    }
    // Removing an absent field does nothing, while an empty but non-null value is stored as a
    // field.
    if (!value.isNull()) m_headers.append({field, value});
}

QString URLResponse::valueForHeaderField(const QString& field) const
{
    return fieldIn(headerFields, field);
}

URLError URLErrorWithCode(int code, const QString& description)
{
    return URLError{code, description};
}

URLRequest requestWithURL(const URLValue& url, const QString& referrer, const QString& userAgent,
                          URLRequestCachePolicy cachePolicy)
{
    if (url.isNull()) return URLRequest();
    // The web view's form takes one step at a time: "localhost" first, a feed's
    // scheme on the second pass.
    URLRequest request(WebKitURL(WebKitURL(url)));
    // The conversion can itself give a null URL, so this is tested again before any field is set.
    if (request.isNull()) return URLRequest();
    request.setCachePolicy(cachePolicy);
    if (!referrer.isEmpty()) setReferrer(request, referrer);
    if (!userAgent.isEmpty()) setUserAgent(request, userAgent);
    return request;
}

URLRequest requestWithURL(const URLValue& url, const QString& referrer)
{
    // The third argument selects the full overload; with two, this function would call itself.
    return requestWithURL(url, referrer, QString());
}

URLRequest requestWithURL(const URLValue& url, URLRequestCachePolicy cachePolicy)
{
    return requestWithURL(url, QString(), QString(), cachePolicy);
}

QString referrer(const URLRequest& self)
{
    return self.valueForHTTPHeaderField(QStringLiteral("Referer"));
}

QString userAgent(const URLRequest& self)
{
    return self.valueForHTTPHeaderField(QStringLiteral("User-Agent"));
}

// A refused referrer leaves any "Referer" set earlier in place; it does not clear it.
void setReferrer(URLRequest& self, const QString& referrer)
{
    if (!isRemoteWebKitStringURL(referrer)) return;
    if (referrer.contains(QLatin1String(".local"), Qt::CaseInsensitive)) {
        // A page of the local network: its address is nothing to hand on.
        const URLValue url = URLValue::URLWithString(referrer);
        if (url.isNull() || !isRemoteWebKitURL(url) ||
            url.host().endsWith(QLatin1String(".local"), Qt::CaseInsensitive))
            return;
    }
    self.setValueForHTTPHeaderField(referrer, QStringLiteral("Referer"));
}

void setUserAgent(URLRequest& self, const QString& userAgent)
{
    self.setValueForHTTPHeaderField(userAgent, QStringLiteral("User-Agent"));
}

// Types must match exactly, so a QByteArray answers false here even though setHTTPPost accepts one
// as a body.
bool isValidHTTPPost(const QVariant& post)
{
    if (post.typeId() == QMetaType::QString) return !post.toString().isEmpty();
    if (post.typeId() == QMetaType::QVariantMap) return !post.toMap().isEmpty();
    return false;
}

// Each branch sets the body, so one from an earlier call never survives.
void setHTTPPost(URLRequest& self, const QVariant& post, int encoding)
{
    if (post.typeId() == QMetaType::QVariantMap) {
        const StringEncoding enc = encoding == -1 ? kStringEncodingASCII : StringEncoding(encoding);
        const QVariantMap map = post.toMap();
        QString body;
        // The map iterates in sorted key order: b = "x&y" and a = "1" give "a=1&b=x%26y".
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            const QString key = escapedForPost(it.key(), enc);
            if (key.isNull()) continue;
            const QString value = escapedForPost(it.value().toString(), enc);
            if (value.isNull()) continue;
            // The separator depends on the text so far, not on the position, so a skipped first
            // pair leaves no leading "&".
            body += (body.isEmpty() ? QString() : QStringLiteral("&")) + key + QLatin1Char('=') +
                    value;
        }
        // toLatin1 would lose characters beyond Latin-1, so this relies on the escaping having
        // left none.
        self.setHTTPBody(body.toLatin1());
    } else if (post.typeId() == QMetaType::QString) {
        const QString text = post.toString();
        if (isPureASCII(text)) {
            self.setHTTPBody(text.toLatin1());
        } else {
            platform::log(QStringLiteral("The post text for %1 is not ASCII; it is sent without "
                                         "a body.")
                              .arg(self.URL().absoluteString()));
            self.setHTTPBody(QByteArray());
        }
    } else if (post.typeId() == QMetaType::QByteArray) {
        self.setHTTPBody(post.toByteArray());
    } else {
        self.setHTTPBody(QByteArray());
    }
}

QString contentType(const URLResponse& self)
{
    return self.valueForHeaderField(QStringLiteral("Content-Type"));
}

QString lastModified(const URLResponse& self)
{
    return self.valueForHeaderField(QStringLiteral("Last-Modified"));
}

QString expires(const URLResponse& self)
{
    return self.valueForHeaderField(QStringLiteral("Expires"));
}

QString created(const URLResponse& self)
{
    return self.valueForHeaderField(QStringLiteral("Date"));
}

// An absent field reaches the date parser as a null string.
QDateTime lastModifiedDate(const URLResponse& self)
{
    return dateFromHTTPHeaderValue(lastModified(self));
}

QDateTime expiresDate(const URLResponse& self)
{
    return dateFromHTTPHeaderValue(expires(self));
}

QDateTime createdDate(const URLResponse& self)
{
    return dateFromHTTPHeaderValue(created(self));
}

} // namespace varno
