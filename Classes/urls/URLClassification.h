#pragma once
// Questions asked about a URL before it is opened, crawled or downloaded:
// its scheme family, whether it is a search engine's page, the real target
// of a search engine's redirect link, how far a crawl follows links, and
// what an HTTP status or a loading error means.
//
// A null URL or argument answers false (or null). Everything is stateless
// and may run on any thread. The text-level tests and filter tables are in
// URLStringTests.h.

#include "Classes/urls/URL.h"

#include <QtCore/QString>

namespace varno {

// --- Scheme families (the scheme compared in full, ignoring case) -------------

bool isFeedURL(const URLValue& self);         // feed
bool isFTPURL(const URLValue& self);          // ftp
bool isHTTPURL(const URLValue& self);         // http, https
bool isAppleScriptURL(const URLValue& self);  // applescript
bool isJavaScriptURL(const URLValue& self);   // javascript
bool isMailURL(const URLValue& self);         // mailto
bool isNewsURL(const URLValue& self);         // news, nntp
bool isDownloadableURL(const URLValue& self); // ftp, http, https
// A file URL of an existing item that is no folder, or feed, http, https or
// ftp.
bool isLoadableURL(const URLValue& self);
// feed, http or https with a host that holds a letter or digit and no "...".
bool isRemoteWebKitURL(const URLValue& self);
// Every file URL, else as isRemoteWebKitURL.
bool isWebKitURL(const URLValue& self);

// --- Search engines and crawling ------------------------------------------------

// A search engine's or a portal's search page (not its mail, groups, news
// articles and the like, and not a blog on a blog network).
bool isSearchEngine(const URLValue& self);

// The URL a crawl should follow for a link found on the page at referrer
// (which may be null): redirect links of search-engine result pages are
// unwrapped to their target, the standard escapes are decoded, and only a
// remote web address that is not itself a search engine's page is returned.
// Null for relative links, cached copies and translations.
URLValue acceptStringURL(const QString& self, const URLValue& referrer);

// Link-following modes of a crawl.
enum LinkFollowMode : quint32 {
    kFollowNoLinks = 0,
    kFollowLinksOnSameHost = 1,
    kFollowLinksInSameDirectory = 2,    // same host and standardizedBaseDirectory
    kFollowLinksBelowSameDirectory = 3, // same host, directory begins with the base's
    kFollowAllLinks = 4,
    // From 5 on: links of a level (depth) up to mode - 4.
};
bool shouldFollowLink(const URLValue& self, quint32 mode, quint32 level, const URLValue& baseURL);

// --- HTTP status codes ------------------------------------------------------------

// Up to 299 and not 201 to 206 (so 0, 200, 207 and 226 are okay).
bool isHTTPStatusCodeOkay(qint64 code);
// 307, 408, 500, 502, 503, 504, 507, 509, 510.
bool isHTTPStatusCodeTemporaryError(qint64 code);
// The reason phrase of one of 49 codes ("Authorization Required" for 401),
// localized; null for other codes.
QString messageForHTTPError(quint32 code);

// --- Loading errors ------------------------------------------------------------------

// The URL-loading error codes the system works with. The network layer maps
// its errors onto them, for QNetworkReply: TimeoutError and
// OperationCanceledError -1001, HostNotFoundError -1003,
// ConnectionRefusedError -1004, RemoteHostClosedError -1005,
// ContentNotFoundError 404 (an HTTP status), AuthenticationRequiredError
// -1013, TooManyRedirectsError -1007, ContentAccessDenied -1102 for files.
enum URLErrorCode : int {
    kURLErrorNone = 0,
    kURLErrorUnknown = -1,
    kURLErrorCancelled = -999,
    kURLErrorBadURL = -1000,
    kURLErrorTimedOut = -1001,
    kURLErrorUnsupportedURL = -1002,
    kURLErrorCannotFindHost = -1003,
    kURLErrorCannotConnectToHost = -1004,
    kURLErrorNetworkConnectionLost = -1005,
    kURLErrorDNSLookupFailed = -1006,
    kURLErrorHTTPTooManyRedirects = -1007,
    kURLErrorResourceUnavailable = -1008,
    kURLErrorNotConnectedToInternet = -1009,
    kURLErrorRedirectToNonExistentLocation = -1010,
    kURLErrorBadServerResponse = -1011,
    kURLErrorUserCancelledAuthentication = -1012,
    kURLErrorUserAuthenticationRequired = -1013,
    kURLErrorZeroByteResource = -1014,
    kURLErrorFileDoesNotExist = -1100,
    kURLErrorFileIsDirectory = -1101,
    kURLErrorNoPermissionsToReadFile = -1102,
};

// A loading error; code 0 stands for no error.
struct URLError {
    int code = kURLErrorNone;
    QString description;
    bool isNull() const { return code == kURLErrorNone; }
};

// -1001, -1005, -1009, -1011.
bool isTemporaryNSURLError(const URLError& error);
// -1102 403, -1100 404, -1014 204, -1013 and -1012 401, -1010 and -1007 302,
// -1001 408; 0 for every other code.
int HTTPStatusCodeForNSURLError(const URLError& error);

} // namespace varno
