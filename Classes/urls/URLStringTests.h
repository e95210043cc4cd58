#pragma once
// Tests on an address while it is still text: its scheme family, whether it
// is a mail address or could be an internet location, and the crawl filters
// that tell cached copies, translations, bookmarking links, forum pages and
// advertisements apart, so that a crawl or a capture leaves them alone.
//
// A null or empty string answers false (or null). Prefix and fragment tests
// ignore case unless noted. Everything here is stateless and may run on any
// thread.

#include <QtCore/QString>

namespace varno {

// Whether a file extension (without the dot, ignoring case) is one of an
// HTML page's: the extension is first cut at its first "?", so "php?id=1"
// counts as "php". A null extension is NO.
bool isHTMLExtension(const QString& extension);

// --- Scheme families ---------------------------------------------------------
// Each needs the text to be longer than a minimum length and to begin with
// one of its prefixes:
//   FTP          > 5  "ftp://", "sftp://"
//   HTTP         > 6  "http://", "https://"
//   news         > 6  "news://", "nntp://"
//   loadable     > 4  "http://", "https://", "ftp://", "feed://", "www.", "ftp.", "file://"
//   downloadable > 4  "http://", "https://", "ftp://", "www.", "ftp."
//   remote web   > 4  "http://", "https://", "feed://", "www."
//   web          > 4  "http://", "https://", "feed://", "www.", "file://"

bool isFTPStringURL(const QString& self);
bool isHTTPStringURL(const QString& self);
bool isNewsStringURL(const QString& self);
bool isLoadableStringURL(const QString& self);
bool isDownloadableStringURL(const QString& self);
bool isRemoteWebKitStringURL(const QString& self);
bool isWebKitStringURL(const QString& self);

// Begins with "/" or "~", or with "file://".
bool isFileStringURL(const QString& self);
// Begins with "feed:", "applescript:" or "javascript:".
bool isFeedStringURL(const QString& self);
bool isAppleScriptStringURL(const QString& self);
bool isJavaScriptStringURL(const QString& self);

// A "mailto:" text of more than 11 units, or a bare address: a local part of
// ASCII letters, digits, ".", "-" and "_" that begins and ends with a letter
// or digit, "@", a host label, ".", and a top-level label of at most four
// characters. A second host label of at most four characters is allowed as
// well (a country-code pair such as "co.uk"); a longer one, or a host without
// a dot, is not an address.
bool isMailStringURL(const QString& self);

// The text trimmed at both ends (with removeFeeds also stripped of every line
// end and tab) when it could be an address: 3 to 1,023 units, no white
// character, and "://" somewhere, or a "mailto:", "www" or "ftp" start, or
// exactly one "@" and at least one ".". Otherwise null.
QString possibleInternetLocation(const QString& self, bool removingFeeds = false);

// --- Crawl filters -----------------------------------------------------------
// Each looks the lower-cased text up in constant tables of lower-case
// fragments, after checking the text's minimum length.

bool stringURLIsCached(const QString& self);        // search engines' cached copies
bool stringURLIsForum(const QString& self);         // discussion pages
bool stringURLIsTopicOrThread(const QString& self); // one topic or thread of a forum
bool stringURLIsTranslation(const QString& self);   // machine translations of pages
// Links that hand the current page to a bookmarking, sharing, feed-reader or
// start-page service.
bool stringURLIsBookmarklet(const QString& self);
// Text or image advertisement frames of ad networks.
bool stringURLIsAdSense(const QString& self);
bool stringURLIsImageAd(const QString& self);
// Advertisement scripts, frames, servers, paths and banners; with
// includingCommonHosts every page of the common ad hosts counts as well.
bool stringURLIsAdvertisementIncludingCommonHosts(const QString& self, bool includingCommonHosts);
inline bool stringURLIsAdvertisement(const QString& self)
{
    return stringURLIsAdvertisementIncludingCommonHosts(self, true);
}

// The search-engine and directory host table: true when the host has at
// least 6 units and holds one of its entries, ignoring case.
bool hostIsInSearchEngineTable(const QString& host);

// The constant tables behind the filters: null-terminated lists of
// lower-case ASCII fragments.
enum class URLFilterTable {
    Caches,
    Forums,
    Topics,
    Translations,
    Bookmarklets1, // used on texts that contain "?"
    Bookmarklets2,
    AdSense,
    ImageAd,
    Ads1,
    Ads2,
    CommonAdHosts,
    SearchEngineHosts,
};
const char* const* urlFilterTable(URLFilterTable table);
// The length a text must at least have before the table is consulted.
int urlFilterTableMinimumLength(URLFilterTable table);

} // namespace varno
