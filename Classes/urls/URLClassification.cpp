#include "Classes/urls/URLClassification.h"

#include "Classes/text/StringComparison.h"
#include "Classes/text/StringFinding.h"
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLStringTests.h"
#include "Classes/urls/URLStrings.h"
#include "platform/Localization.h"

#include <QtCore/QFileInfo>

namespace varno {

namespace {

bool schemeIs(const URLValue& url, std::initializer_list<const char*> schemes)
{
    const QString scheme = url.scheme();
    if (scheme.isEmpty()) return false;
    for (const char* s : schemes)
        if (scheme.compare(QLatin1String(s), Qt::CaseInsensitive) == 0) return true;
    return false;
}

inline bool containsNoCase(const QString& text, const char* fragment)
{
    return text.contains(QLatin1String(fragment), Qt::CaseInsensitive);
}

inline bool containsExactly(const QString& text, const char* fragment)
{
    return text.contains(QLatin1String(fragment), Qt::CaseSensitive);
}

bool containsAnyNoCase(const QString& text, std::initializer_list<const char*> fragments)
{
    for (const char* f : fragments)
        if (containsNoCase(text, f)) return true;
    return false;
}

// --- The hosts of the search tests -------------------------------------------
// Search engines and portals change; these are the current ones of each role.

// A blog network whose blogs may carry an engine's name in their host.
const char* const kBlogNetworkSuffix = ".blogspot.com";
// The two engines recognised by their bare host.
const char* const kFixedEngineHost7 = "ask.com";
const char* const kFixedEngineHost8 = "bing.com";

// Portal A: its search pages are engines, its services and articles not.
const char* const kPortalA = "yahoo.";
const char* const kPortalADotCom = "yahoo.com";
const char* const kPortalANewsAgencyPrefix = "ap.";
const char* const kPortalAServices[] = {
    "mail.yahoo.com",   "groups.yahoo.com", "answers.yahoo.com", "games.yahoo.com",
    "movies.yahoo.com", "music.yahoo.com",  "sports.yahoo.com",
};
// Sub-hosts that are engines except for their article pages, whose paths
// begin with one of the markers directly after the host.
struct ArticleHost {
    const char* host;
    const char* markers[8]; // ends with nullptr
};
const ArticleHost kPortalAArticleHosts[] = {
    {"news.yahoo.com", {"/s/", nullptr}},
    {"docs.yahoo.com", {"/docs/", nullptr}},
    {"tech.yahoo.com", {"/hw/", nullptr}},
    {"biz.yahoo.com", {"/bw/", "/iw/", "/fool/", "/prnews/", "/ap/", "/rb/", "/fastco/", nullptr}},
    {"us.rd.yahoo.com", {"/finance/external/", "/finance/news/rss/story/", nullptr}},
};

// Portal B: the same split.
const char* const kPortalB = "google.";
const char* const kPortalBServices[] = {"mail.google.", "docs.google.", "maps.google.",
                                        "sites.google."};
const char* const kPortalBGroups = "groups.google.";
const char* const kPortalBVideo = "video.google.";

// The web-standards organisation: only its search form is a search page.
const char* const kStandardsDomain = "w3.org";

bool portalAIsEngine(const QString& h, const QString& absolute)
{
    if (h.startsWith(QLatin1String(kPortalANewsAgencyPrefix), Qt::CaseInsensitive)) return false;
    if (!containsNoCase(h, kPortalADotCom)) return true;
    for (const char* service : kPortalAServices)
        if (containsNoCase(h, service)) return false;
    for (const ArticleHost& article : kPortalAArticleHosts) {
        if (!containsNoCase(h, article.host)) continue;
        if (absolute.isEmpty()) return true;
        if (qstrcmp(article.host, "news.yahoo.com") == 0 &&
            containsNoCase(absolute, "news?tmpl=story"))
            return false;
        for (const char* const* marker = article.markers; *marker; ++marker)
            if (absolute.contains(QLatin1String(article.host) + QLatin1String(*marker),
                                  Qt::CaseInsensitive))
                return false;
        return true;
    }
    return true;
}

bool portalBIsEngine(const QString& h, const QString& absolute)
{
    for (const char* service : kPortalBServices)
        if (containsNoCase(h, service)) return false;
    if (containsNoCase(h, kPortalBGroups))
        return !absolute.contains(h + QLatin1String("/group/"), Qt::CaseInsensitive);
    if (containsNoCase(h, kPortalBVideo))
        return !absolute.contains(h + QLatin1String("/videoplay?"), Qt::CaseInsensitive);
    return true;
}

// --- Redirect links of result pages ---------------------------------------------

// Engine group 1: redirect and tracking hosts of one engine.
const char* const kGroup1Hosts[] = {"ask.com", "ask.co.uk", "ask.de", "ask.jp"};
const char* const kGroup1RedirectPrefix = "http://www.ask.com/redir?";
const char* const kGroup1TrackingPrefixes[] = {"http://tm.ask.com/", "http://ads.ask.com/"};
const char* const kGroup1OwnDomains[] = {"ask.com", "amazon.", "ebay."};
// Engine group 2.
const char* const kGroup2TicketHost = "ticketmaster.";
const char* const kGroup2ShoppingHost = "shopping.";
// Engine group 3: portal A's domain and two engines of its family.
const char* const kGroup3Hosts[] = {"yahoo.", "altavista.", "alltheweb."};
const char* const kGroup3ClickHost = "rds.yahoo.com";
// Engine group 4: portal B's engine.
const char* const kGroup4RedirectMarker = "www.google.com/url?url=";
const char* const kGroup4ScholarHost = "scholar.google.";
const char* const kGroup4VideoSite = "//www.youtube.com";
// Engine group 5, matched as the end of the referrer's host.
const char* const kGroup5HostSuffix = "dogpile.com";

template <size_t N> bool containsAny(const QString& h, const char* const (&hosts)[N])
{
    for (const char* host : hosts)
        if (containsExactly(h, host)) return true;
    return false;
}

// The text of l from the "http" inside the first marker to the end; null
// when the marker is missing.
QString fromHttpOf(const QString& l, const char* marker)
{
    const qsizetype i = l.indexOf(QLatin1String(marker));
    if (i < 0) return QString();
    const qsizetype http = l.indexOf(QLatin1String("http"), i);
    return http < 0 ? QString() : l.mid(http);
}

QString cutBefore(const QString& t, const char* marker)
{
    if (t.isNull()) return t;
    const qsizetype i = t.indexOf(QLatin1String(marker));
    return i < 0 ? t : t.left(i);
}

// The value after marker up to the next "&" or the end; null when it is
// missing or empty.
QString valueAfter(const QString& l, qsizetype markerIndex, qsizetype markerLength)
{
    if (markerIndex < 0) return QString();
    const qsizetype start = markerIndex + markerLength;
    qsizetype end = l.indexOf(QLatin1Char('&'), start);
    if (end < 0) end = l.size();
    if (end <= start) return QString();
    return l.mid(start, end - start);
}

URLValue remoteOrNull(const QString& text)
{
    const URLValue url = URLValue::URLWithString(text);
    return isRemoteWebKitURL(url) ? url : URLValue();
}

// The target of a redirect link on an engine's result page, or l itself;
// null when the link leads nowhere worth following. A URL in *direct ends
// the unwrapping.
QString unwrappedTarget(const QString& l, const QString& h, URLValue* direct, bool* done)
{
    *done = false;
    if (containsAny(h, kGroup1Hosts)) {
        if (l.startsWith(QLatin1String(kGroup1RedirectPrefix)))
            return cutBefore(fromHttpOf(l, "bu=http"), "&qte=");
        for (const char* prefix : kGroup1TrackingPrefixes)
            if (l.startsWith(QLatin1String(prefix))) return fromHttpOf(l, "u=http");
        for (const char* domain : kGroup1OwnDomains)
            if (containsNoCase(l, domain)) return QString();
        return l;
    }
    if (containsExactly(h, kFixedEngineHost8)) {
        if (containsAnyNoCase(l, {"redirpaid.htm?", kGroup2TicketHost, kGroup2ShoppingHost}))
            return QString();
        if (containsNoCase(l, "redirfree.htm?")) {
            const qsizetype start = l.lastIndexOf(QLatin1String("http://"));
            if (start < 0) return QString();
            qsizetype end = l.indexOf(QLatin1String("&time="), start);
            if (end < 0) end = l.indexOf(QLatin1String("&pg="), start);
            if (end < 0) return QString();
            return l.mid(start, end - start);
        }
        if (containsExactly(l, "&rawto=http")) return fromHttpOf(l, "&rawto=http");
        return l;
    }
    if (containsAny(h, kGroup3Hosts)) {
        if (containsExactly(l, kGroup3ClickHost) && containsExactly(l, "/http/"))
            return QLatin1String("http://") + l.mid(l.indexOf(QLatin1String("/http/")) + 6);
        const qsizetype u = l.indexOf(QLatin1String("?u=http"));
        if (u >= 0) return valueAfter(l, u, 3);
        for (const char* marker : {"&r=http", "/*-http", "/**http"})
            if (containsExactly(l, marker)) return fromHttpOf(l, marker);
        return QString();
    }
    if (containsExactly(h, kPortalB)) {
        const qsizetype marker = l.indexOf(QLatin1String(kGroup4RedirectMarker));
        if (marker >= 0) return l.mid(marker + qsizetype(qstrlen(kGroup4RedirectMarker)));
        if (containsExactly(h, kGroup4ScholarHost) && containsExactly(l, "url?q=http"))
            return fromHttpOf(l, "url?q=http");
        if (containsExactly(l, "/imgres?imgurl=") && containsExactly(l, "imgrefurl=")) {
            const QString t = valueAfter(l, l.indexOf(QLatin1String("imgrefurl=")), 10);
            *done = true;
            *direct = t.isNull() ? URLValue() : remoteOrNull(t);
            return QString();
        }
        if (containsExactly(l, "url?sa=") && containsExactly(l, "q=http"))
            return valueAfter(l, l.indexOf(QLatin1String("q=http")), 2);
        if (containsExactly(l, "/codesearch")) {
            *done = true;
            if (containsExactly(l, "ct=rc") && containsExactly(l, "cs_p="))
                *direct = remoteOrNull(l);
            return QString();
        }
        if (containsExactly(l, kGroup4VideoSite)) return QString();
        return l;
    }
    if (h.endsWith(QLatin1String(kGroup5HostSuffix))) {
        if (containsExactly(l, "/cgi-bin/query-meta?"))
            return cutBefore(fromHttpOf(l, "&url=http"), "&rid=");
        return l;
    }
    return l;
}

struct StatusPhrase {
    quint16 code;
    const char* phrase;
};

const StatusPhrase kStatusPhrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Moved Temporarily"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {400, "Bad Request"},
    {401, "Authorization Required"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Request Entity Too Large"},
    {414, "Request-URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Requested Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {507, "Insufficient Storage"},
    {509, "Bandwidth Limit Exceeded"},
    {510, "Disconnected"},
};

} // namespace

// --- Scheme families ---------------------------------------------------------------

bool isFeedURL(const URLValue& self)
{
    return schemeIs(self, {"feed"});
}

bool isFTPURL(const URLValue& self)
{
    return schemeIs(self, {"ftp"});
}

bool isHTTPURL(const URLValue& self)
{
    return schemeIs(self, {"http", "https"});
}

bool isAppleScriptURL(const URLValue& self)
{
    return schemeIs(self, {"applescript"});
}

bool isJavaScriptURL(const URLValue& self)
{
    return schemeIs(self, {"javascript"});
}

bool isMailURL(const URLValue& self)
{
    return schemeIs(self, {"mailto"});
}

bool isNewsURL(const URLValue& self)
{
    return schemeIs(self, {"news", "nntp"});
}

bool isDownloadableURL(const URLValue& self)
{
    return schemeIs(self, {"ftp", "http", "https"});
}

bool isLoadableURL(const URLValue& self)
{
    if (self.isFileURL()) {
        const QString path = self.path();
        if (path.isEmpty()) return false;
        const QFileInfo info(path);
        return info.exists() && !info.isDir();
    }
    return schemeIs(self, {"feed", "http", "https", "ftp"});
}

bool isRemoteWebKitURL(const URLValue& self)
{
    if (!schemeIs(self, {"feed", "http", "https"})) return false;
    const QString host = self.host();
    return !host.isNull() && containsAlphaNumCharacter(host) &&
           !host.contains(QLatin1String("..."));
}

bool isWebKitURL(const URLValue& self)
{
    return self.isFileURL() || isRemoteWebKitURL(self);
}

// --- Search engines ------------------------------------------------------------------

bool isSearchEngine(const URLValue& self)
{
    const QString h = self.host();
    if (h.isEmpty()) return false;
    const QLatin1String blogSuffix(kBlogNetworkSuffix);
    if (h.size() > blogSuffix.size() && h.endsWith(blogSuffix, Qt::CaseInsensitive)) return false;
    if (h.compare(QLatin1String(kFixedEngineHost7), Qt::CaseInsensitive) == 0 ||
        h.compare(QLatin1String(kFixedEngineHost8), Qt::CaseInsensitive) == 0)
        return true;
    if (hostIsInSearchEngineTable(h)) return true;
    const QString absolute = self.absoluteString();
    if (containsNoCase(h, kPortalA)) return portalAIsEngine(h, absolute);
    if (containsNoCase(h, kPortalB)) return portalBIsEngine(h, absolute);
    if (containsNoCase(h, kStandardsDomain))
        return absolute.contains(QLatin1String(kStandardsDomain) + QLatin1String("/index.php?"),
                                 Qt::CaseInsensitive);
    return false;
}

URLValue acceptStringURL(const QString& self, const URLValue& referrer)
{
    if (self.isEmpty() || stringURLIsCached(self) || stringURLIsTranslation(self))
        return URLValue();

    QString t = self;
    const QString h = referrer.host();
    if (!h.isEmpty()) {
        URLValue direct;
        bool done = false;
        t = unwrappedTarget(self, h, &direct, &done);
        if (done) return direct;
    }
    if (t.isEmpty()) return URLValue();

    const QString decoded = stringByReplacingStandardPercentEscapesOfURL(t);
    if (decoded.isEmpty()) return URLValue();
    if (decoded.at(0) == QLatin1Char('.') || decoded.at(0) == QLatin1Char('/')) return URLValue();
    if (!decoded.contains(QLatin1String("://"))) return URLValue();

    URLValue url = URLValue::URLWithString(decoded);
    if (url.isNull()) url = URLValue::URLWithString(t);
    if (!isRemoteWebKitURL(url) || isSearchEngine(url)) return URLValue();
    return url;
}

bool shouldFollowLink(const URLValue& self, quint32 mode, quint32 level, const URLValue& baseURL)
{
    switch (mode) {
    case kFollowNoLinks:
        return false;
    case kFollowLinksOnSameHost:
        return isHostEqualTo(self, baseURL);
    case kFollowLinksInSameDirectory:
        return isHostEqualTo(self, baseURL) &&
               standardizedBaseDirectory(self) == standardizedBaseDirectory(baseURL);
    case kFollowLinksBelowSameDirectory:
        return isHostEqualTo(self, baseURL) &&
               standardizedBaseDirectory(self).startsWith(standardizedBaseDirectory(baseURL));
    case kFollowAllLinks:
        return true;
    default:
        return level <= mode - 4;
    }
}

// --- HTTP status codes ----------------------------------------------------------------

bool isHTTPStatusCodeOkay(qint64 code)
{
    return code <= 299 && !(code >= 201 && code <= 206);
}

bool isHTTPStatusCodeTemporaryError(qint64 code)
{
    switch (code) {
    case 307:
    case 408:
    case 500:
    case 502:
    case 503:
    case 504:
    case 507:
    case 509:
    case 510:
        return true;
    default:
        return false;
    }
}

QString messageForHTTPError(quint32 code)
{
    for (const StatusPhrase& entry : kStatusPhrases)
        if (entry.code == code)
            return platform::localizedString("Localizable", QString::fromLatin1(entry.phrase));
    return QString();
}

// --- Loading errors ------------------------------------------------------------------------

bool isTemporaryNSURLError(const URLError& error)
{
    switch (error.code) {
    case kURLErrorTimedOut:
    case kURLErrorNetworkConnectionLost:
    case kURLErrorNotConnectedToInternet:
    case kURLErrorBadServerResponse:
        return true;
    default:
        return false;
    }
}

int HTTPStatusCodeForNSURLError(const URLError& error)
{
    switch (error.code) {
    case kURLErrorNoPermissionsToReadFile:
        return 403;
    case kURLErrorFileDoesNotExist:
        return 404;
    case kURLErrorZeroByteResource:
        return 204;
    case kURLErrorUserAuthenticationRequired:
    case kURLErrorUserCancelledAuthentication:
        return 401;
    case kURLErrorRedirectToNonExistentLocation:
    case kURLErrorHTTPTooManyRedirects:
        return 302;
    case kURLErrorTimedOut:
        return 408;
    default:
        return 0;
    }
}

} // namespace varno
