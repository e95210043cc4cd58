/*
 * Classifies addresses held as plain text: by prefix, by a scan for the shape of a mail address,
 * and by looking for known fragments. The fragment filters compare the length with a minimum,
 * lower-case the text once, and search that copy for the entries of one or more null-terminated
 * tables. matchesTable takes the table and its minimum from the two switch functions at the end.
 * Filters that combine several tables carry the same minimums as literals instead, so changing one
 * means changing both places.
 */
#include "Classes/urls/URLStringTests.h"

#include "Classes/text/CharacterTables.h"
#include "Classes/text/Paths.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"

#include <QtCore/QVarLengthArray>

#include <cstring>
#include <initializer_list>

namespace {

// --- Filter tables -------------------------------------------------------------
// Lower-case ASCII fragments, searched anywhere in the lower-cased text. Host
// entries are chosen narrowly (a dot or a path on both sides where it matters)
// so that ordinary sites do not match by accident.

const char* const kCaches[] = {
    "/cache?q=",
    "search/cache?",
    "/search/cache%3f",
    "/mac?q=cache:",
    "/linux?q=cache:",
    "/scholar?q=cache:",
    "/bsd?q=cache:",
    "/windows?q=cache:",
    "/custom?q=cache:",
    "/unclesam?q=cache:",
    "search?q=cache:",
    "&cached=http://",
    "webcache.googleusercontent.com",
    "cc.bingj.com/cache.aspx",
    "yandexwebcache.net",
    nullptr,
};

// Bare words match anywhere in the address, so "board" is found in a path such as "/boards/12" as
// well as in a host name.
const char* const kForums[] = {
    "comment", "forum", "board", "phpbb", "yabb", nullptr,
};

// The minimum of 13 used with this table is one more than "showpost.php", its shortest entry, so
// that name alone does not match.
const char* const kTopics[] = {
    "viewtopic.php", "viewthread.php", "showtopic.php", "showpost.php", "showthread.php", nullptr,
};

// The minimum used with this table is 22, the length of "/language/interstitial". The shorter
// "/translate_c?" and ".translate.goog/" therefore count just in texts of at least that length.
const char* const kTranslations[] = {
    "/language/translation/translatedpage",
    "/wp-content/plugins/global-translator/translator.php?",
    "language/translatedpage",
    "/language/interstitial",
    "/translate_c?",
    "translate.google.com/translate?",
    ".translate.goog/",
    nullptr,
};

// Used only on texts that contain "?".
const char* const kBookmarklets1[] = {
    "/ngs/subscriber/subext.aspx?",
    "action/submitbookmark?url=",
    "getpocket.com/save?",
    "getpocket.com/edit?",
    "pinboard.in/add?",
    "instapaper.com/hello2?",
    "instapaper.com/edit?",
    "reddit.com/submit?",
    "news.ycombinator.com/submitlink?",
    "digg.com/submit?",
    "diigo.com/post?",
    "mix.com/add?",
    "pinterest.com/pin/create/",
    "facebook.com/sharer",
    "twitter.com/intent/tweet?",
    "twitter.com/share?",
    "x.com/intent/tweet?",
    "linkedin.com/sharearticle?",
    "linkedin.com/sharing/share-offsite/?",
    "tumblr.com/widgets/share/tool?",
    "evernote.com/clip.action?",
    "inoreader.com/?add_feed=",
    "theoldreader.com/feeds/subscribe?",
    "newsblur.com/?url=",
    "netvibes.com/subscribe.php?",
    "add.my.yahoo.com/rss?",
    "fusion.google.com/add?",
    "google.com/ig/add?",
    "google.com/bookmarks/mark?",
    "del.icio.us/post?",
    "delicious.com/save?",
    "stumbleupon.com/submit?",
    "blogmarks.net/my/new.php?",
    "livejournal.com/update.bml?",
    nullptr,
};

// None of these entries holds a "?", and they are searched whether or not the text has one.
const char* const kBookmarklets2[] = {
    "addtoany.com/share",
    "addthis.com/bookmark.php",
    "feedly.com/i/subscription/feed",
    nullptr,
};

// Entries that begin with ".com/" or "/" tie a match to a path on whatever host; the bare domain
// names match wherever the text holds them, inside a query too.
const char* const kAdSense[] = {
    ".com/google/box?",
    "external/overture/iframe/",
    "/overturead.",
    "/partner/overture/",
    "pagead2.googlesyndication.com",
    "googleads.g.doubleclick.net",
    "tpc.googlesyndication.com/safeframe",
    "adservice.google.com",
    "adclick.g.doubleclick.net",
    "pubads.g.doubleclick.net",
    "googleadservices.com/pagead/",
    "aax.amazon-adsystem.com",
    "c.amazon-adsystem.com",
    "contextual.media.net",
    "cdn.taboola.com",
    "widgets.outbrain.com",
    "ib.adnxs.com",
    "ads.pubmatic.com",
    "ads.yahoo.com",
    "ypn-js.overture.com",
    "overture.com/d/sr",
    "kontera.com",
    "infolinks.com",
    "adsonar.com",
    "adbrite.com/mb/",
    "chitika.net",
    "bidvertiser.com",
    nullptr,
};

// Serves the image filter and is also searched by the AdSense and the general advertisement
// filter, so an entry added here widens all three.
const char* const kImageAd[] = {
    ".com/ads/per_site/",
    "tpc.googlesyndication.com/simgad/",
    "s0.2mdn.net/",
    "s1.2mdn.net/",
    "ad.atdmt.com/",
    "secure-ds.serving-sys.com/",
    "images.outbrainimg.com/",
    "static.adzerk.net/",
    nullptr,
};

// The shortest entries, "-ads." and "/ads.", have five characters, which is why the advertisement
// filter passes over this table for a text of four units.
const char* const kAds1[] = {
    "-ads.",
    "/ads.",
    "&adid=",
    "adframe.",
    "adframe2.",
    "adframe3.",
    "_ads/iframe",
    "/iframepops",
    "iframepop.php",
    "adfetch?adid",
    "adsserver",
    "adclass=",
    "/images/circulation/",
    "popupwrapper",
    "slideshow.cgi",
    "maintiles.php",
    "/annonser",
    "/reklama",
    "/sponsor/frame",
    "textad.php",
    "textad2.php",
    "160x90.php",
    "_footerads_",
    "/adlog.php?",
    "iframead.cgi?ad=",
    "/sponsor_banners/",
    "smartserve/ad?placement=",
    "/st?ad_type=",
    // Ad servers, click trackers, affiliate networks and price comparison.
    "doubleclick.net",
    "adnxs.com",
    "advertising.com",
    "adtech.de",
    "atdmt.com",
    "zedo.com",
    "tradedoubler.com",
    "awin1.com",
    "anrdoezrs.net",
    "dpbolvw.net",
    "jdoqocy.com",
    "kqzyfj.com",
    "tkqlhce.com",
    "linksynergy.com",
    "shareasale.com",
    "pricegrabber.com",
    "shopzilla.com",
    "bizrate.com",
    "hop.clickbank.net",
    "popads.net",
    "adroll.com",
    "rubiconproject.com",
    "openx.net",
    "amazon-adsystem.com",
    nullptr,
};

const char* const kAds2[] = {
    "/ad/",      "/ad_",     "/ads",    "/adv/",       "/adv.php",     "/adverts/",
    "/adclick.", "/adview.", "/adref/", "/ad_detail.", "/ad_refresh.", nullptr,
};

// Case-sensitive fragments that keep a text out of the "/ad..." path test:
// an astronomy abstract service and a software maker whose paths begin so.
const char* const kAds2Exempt[] = {
    "adsabs.harvard.edu",
    "autodesk.com",
    "/adsk/",
    nullptr,
};

// A trailing dot leaves the top-level domain open, so "criteo." matches under .com and .net alike,
// while "2mdn.net" is tied to one domain.
const char* const kCommonAdHosts[] = {
    "doubleclick.",     "googlesyndication.", "googleadservices.", "adnxs.",  "2mdn.net",
    "amazon-adsystem.", "taboola.",           "outbrain.",         "criteo.", nullptr,
};

// Host names followed by a dot, dot-led domains, or sub-host prefixes ending
// in a dot. The two large portals and the web-standards organisation are
// judged by the URL classification itself and must not be listed here.
const char* const kSearchEngineHosts[] = {
    ".bing.com",      "duckduckgo.",  ".ask.com",     "baidu.",         "yandex.",
    "ecosia.",        "qwant.",       "startpage.",   "search.brave.",  "ixquick.",
    "altavista.",     "alltheweb.",   "lycos.",       "excite.",        "dogpile.",
    "webcrawler.",    "metacrawler.", "hotbot.",      "teoma.",         "gigablast.",
    "mojeek.",        "swisscows.",   "metager.",     "search.seznam.", "naver.",
    ".daum.net",      "sogou.",       "search.aol.",  "search.msn.",    "search.live.",
    "dmoz.",          "curlie.",      "looksmart.",   "mamma.",         "wolframalpha.",
    "kagi.",          "presearch.",   "yippy.",       "infospace.",     "searx.",
    "entireweb.",     "exalead.",     "fireball.",    "suche.web.",     "abacho.",
    "acoon.",         "rambler.",     "go.mail.",     "search.goo.",    "najdi.",
    "aolsearch.",     "findwhat.",    "scirus.",      "clusty.",        "vivisimo.",
    "accoona.",       "gibiru.",      "lukol.",       "oscobo.",        "millionshort.",
    "searchencrypt.", "givewater.",   "boardreader.", "technorati.",    "icerocket.",
    "wisenut.",       "blekko.",      "cuil.",        "northernlight.", "allesklar.",
    "metaspinner.",   nullptr,
};

// --- Helpers -----------------------------------------------------------------

inline const unichar* unitsOf(const QString& s)
{
    // Nothing is copied: the pointer holds only as long as s lives and is not modified.
    return reinterpret_cast<const unichar*>(s.constData());
}

inline bool isAsciiLetter(unichar c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

inline bool isAsciiLetterOrDigit(unichar c)
{
    return isAsciiLetter(c) || (c >= '0' && c <= '9');
}

bool longerThanAndBeginsWith(const QString& s, qsizetype minimum,
                             std::initializer_list<const char*> prefixes)
{
    if (s.size() <= minimum) return false;
    for (const char* prefix : prefixes)
        if (s.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) return true;
    return false;
}

// One lower-cased copy of a text, searched by every table a filter needs.
class LoweredText {
public:
    // Lowers unit for unit, so the copy is exactly as long as the source and length checks on
    // either agree. The table is indexed with whatever 16-bit unit occurs and so has to cover all
    // 65,536 values; without a table, toLowerAscii does the folding.
    explicit LoweredText(const QString& s)
    {
        const unichar* table = initLowerCharsTable();
        const unichar* units = unitsOf(s);
        m_units.resize(s.size());
        for (qsizetype i = 0; i < s.size(); ++i)
            m_units[i] = table ? table[units[i]] : toLowerAscii(units[i]);
    }
    qsizetype size() const { return m_units.size(); }
    bool contains(const char* const* table) const
    {
        // Entries have to be lower case already, since just the text is lowered here.
        return fastContainsSubCStrings(m_units.constData(), long(m_units.size()), table, nullptr);
    }

private:
    // Texts of up to 256 units stay inside the object; longer ones take a heap allocation.
    QVarLengthArray<unichar, 256> m_units;
};

bool containsCaseSensitive(const QString& s, const char* const* fragments)
{
    return fastContainsSubCStrings(unitsOf(s), long(s.size()), fragments, nullptr);
}

bool matchesTable(const QString& s, varno::URLFilterTable table)
{
    // Checked before the lowered copy is made, so that short texts cost no conversion.
    if (s.size() < varno::urlFilterTableMinimumLength(table)) return false;
    return LoweredText(s).contains(varno::urlFilterTable(table));
}

bool isOneOfNoCase(const QString& extension, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (extension.size() == qsizetype(std::strlen(name)) &&
            extension.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

namespace varno {

bool isHTMLExtension(const QString& extension)
{
    const qsizetype query = extension.indexOf(u'?');
    const QString cut = query < 0 ? extension : extension.left(query);
    // Each list holds names of exactly its case's length. A name added under the wrong case could
    // not match, because isOneOfNoCase compares lengths as well.
    switch (cut.size()) {
    case 3:
        return isOneOfNoCase(cut, {"HTM", "CFM", "PHP", "JSP", "ASP", "CGI"});
    case 4:
        return isOneOfNoCase(cut, {"HTML", "ASPX", "XHTM", "SHTM", "PHP5", "PHP4", "PHP3"});
    case 5:
        return isOneOfNoCase(cut, {"SHTML", "XHTML", "PHTML", "MHTML", "JHTML"});
    default:
        return false;
    }
}

// --- Scheme families -----------------------------------------------------------

bool isFTPStringURL(const QString& self)
{
    return longerThanAndBeginsWith(self, 5, {"ftp://", "sftp://"});
}

bool isHTTPStringURL(const QString& self)
{
    return longerThanAndBeginsWith(self, 6, {"http://", "https://"});
}

bool isNewsStringURL(const QString& self)
{
    return longerThanAndBeginsWith(self, 6, {"news://", "nntp://"});
}

bool isLoadableStringURL(const QString& self)
{
    return longerThanAndBeginsWith(
        self, 4, {"http://", "https://", "ftp://", "feed://", "www.", "ftp.", "file://"});
}

bool isDownloadableStringURL(const QString& self)
{
    return longerThanAndBeginsWith(self, 4, {"http://", "https://", "ftp://", "www.", "ftp."});
}

bool isRemoteWebKitStringURL(const QString& self)
{
    return longerThanAndBeginsWith(self, 4, {"http://", "https://", "feed://", "www."});
}

bool isWebKitStringURL(const QString& self)
{
    return longerThanAndBeginsWith(self, 4, {"http://", "https://", "feed://", "www.", "file://"});
}

bool isFileStringURL(const QString& self)
{
    // There is no minimum length beyond this check, which at(0) needs: a single "/" counts as a
    // file, and so does "//host/path".
    if (self.isEmpty()) return false;
    const QChar first = self.at(0);
    return first == u'/' || first == u'~' ||
           self.startsWith(QLatin1String("file://"), Qt::CaseInsensitive);
}

bool isFeedStringURL(const QString& self)
{
    return self.startsWith(QLatin1String("feed:"), Qt::CaseInsensitive);
}

bool isAppleScriptStringURL(const QString& self)
{
    return self.startsWith(QLatin1String("applescript:"), Qt::CaseInsensitive);
}

bool isJavaScriptStringURL(const QString& self)
{
    return self.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive);
}

bool isMailStringURL(const QString& self)
{
    const qsizetype n = self.size();
    if (n <= 4) return false;
    // "mailto:" takes seven units, so more than 11 leaves at least five for the address, which is
    // not examined further.
    if (self.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive)) return n > 11;

    const unichar* s = unitsOf(self);
    if (!isAsciiLetterOrDigit(s[0])) return false;

    // The local part: up to the first of ":@/?", which must be the "@".
    qsizetype a = 1;
    // A character outside the allowed set fails at once; the four separators end the loop and are
    // told apart after it.
    for (; a < n; ++a) {
        const unichar c = s[a];
        if (c == ':' || c == '@' || c == '/' || c == '?') break;
        if (!isAsciiLetterOrDigit(c) && c != '.' && c != '-' && c != '_') return false;
    }
    if (a >= n || s[a] != '@' || !isAsciiLetterOrDigit(s[a - 1])) return false;

    // The first host label, ended by a "." that a letter follows.
    if (a + 1 >= n || !isAsciiLetterOrDigit(s[a + 1])) return false;
    qsizetype b = a + 1;
    while (b < n && s[b] != ':' && s[b] != '@' && s[b] != '/' && s[b] != '?' && s[b] != '.')
        ++b;
    // Stopping at something other than a dot means a host without one: "me@localhost/" ends here.
    if (b >= n || s[b] != '.' || b + 1 >= n || !isAsciiLetter(s[b + 1])) return false;

    // The next label holds at most four characters.
    qsizetype d = b + 1;
    while (d < n && s[d] != ':' && s[d] != '@' && s[d] != '/' && s[d] != '?' && s[d] != '.' &&
           s[d] != ',')
        ++d;
    if (d >= n) return n - b <= 5;
    if (s[d] == '.' || s[d] == '?') return d - b <= 5;
    return false;
}

QString possibleInternetLocation(const QString& self, bool removingFeeds)
{
    if (self.isEmpty()) return QString();
    QString s = self;
    trimWhiteSpaces(s);
    // Comes before the length and white-character tests, so an address wrapped over two lines is
    // joined first and then judged as one piece.
    if (removingFeeds) {
        removeFeeds(s);
        removeTabs(s);
    }
    if (s.size() < 3 || s.size() > 1023 || containsWhiteCharacter(s)) return QString();
    // No dot is asked for after "www" or "ftp", which lets numbered hosts such as "www2.site.org"
    // through.
    if (s.contains(QLatin1String("://")) ||
        s.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("www"), Qt::CaseInsensitive) ||
        s.startsWith(QLatin1String("ftp"), Qt::CaseInsensitive))
        return s;
    if (s.count(u'@') == 1 && s.contains(u'.')) return s;
    return QString();
}

// --- Crawl filters -----------------------------------------------------------

bool stringURLIsCached(const QString& self)
{
    return matchesTable(self, URLFilterTable::Caches);
}

bool stringURLIsForum(const QString& self)
{
    return matchesTable(self, URLFilterTable::Forums);
}

bool stringURLIsTopicOrThread(const QString& self)
{
    return matchesTable(self, URLFilterTable::Topics);
}

bool stringURLIsTranslation(const QString& self)
{
    return matchesTable(self, URLFilterTable::Translations);
}

bool stringURLIsImageAd(const QString& self)
{
    return matchesTable(self, URLFilterTable::ImageAd);
}

bool stringURLIsBookmarklet(const QString& self)
{
    const qsizetype n = self.size();
    if (n < 16) return false;
    const LoweredText text(self);
    // The "?" may stand anywhere, but entries without one of their own, such as
    // "facebook.com/sharer", also depend on it.
    if (self.contains(u'?') && text.contains(kBookmarklets1)) return true;
    // Tried for texts without "?" as well; 18 is the length of "addtoany.com/share", the shortest
    // entry.
    return n >= 18 && text.contains(kBookmarklets2);
}

bool stringURLIsAdSense(const QString& self)
{
    if (self.size() < 12) return false;
    // One lowered copy serves both tables, where two calls of matchesTable would make two.
    const LoweredText text(self);
    return text.contains(kAdSense) || text.contains(kImageAd);
}

bool stringURLIsAdvertisementIncludingCommonHosts(const QString& self, bool includingCommonHosts)
{
    const qsizetype n = self.size();
    if (n <= 3) return false;
    const LoweredText text(self);
    if (n >= 12 && (text.contains(kAdSense) || text.contains(kImageAd))) return true;
    // Lengths up to 3 have already returned, so this means at least five units.
    if (n != 4 && text.contains(kAds1)) return true;
    // The exemption is tested on the text as written and covers this one table; an exempt address
    // can still be caught by the tests before and after it.
    if (!containsCaseSensitive(self, kAds2Exempt) && text.contains(kAds2)) return true;

    // "adserver" and "ads." count unless a letter of "load", "down", "thread"
    // and the like comes right before them.
    for (const char* word : {"adserver", "ads."}) {
        // Searches the original text, so only lower-case words are found, and just the first
        // occurrence of each is judged.
        const qsizetype at = self.indexOf(QLatin1String(word));
        if (at < 0) continue;
        // Nothing precedes the word, and the lookup below would read index -1.
        if (at == 0) return true;
        switch (self.at(at - 1).unicode()) {
        case 'E':
        case 'O':
        case 'P':
        case 'e':
        case 'o':
        case 'p':
            // Leaves the switch and goes on to the next word. In "downloads.site.org" the "ads."
            // follows an "o" and does not count; in "myads.site.org" it follows a "y" and does.
            break;
        default:
            return true;
        }
    }

    if (includingCommonHosts && n > 8 && text.contains(kCommonAdHosts)) return true;

    const QString last = lastPathComponent(self);
    // "banner." has seven units, so a name must have at least one more. "counter" and "htm"
    // together need ten, hence the limit in the next test; "counter.htm" has eleven. Both name
    // tests respect case.
    if (last.size() <= 7) return false;
    if (last.size() > 10 && last.contains(QLatin1String("counter")) &&
        last.contains(QLatin1String("htm")))
        return true;
    return last.startsWith(QLatin1String("banner."));
}

bool hostIsInSearchEngineTable(const QString& host)
{
    return matchesTable(host, URLFilterTable::SearchEngineHosts);
}

// Returns the static array itself, which callers must neither free nor change. A new enumerator
// needs a case here and in urlFilterTableMinimumLength.
const char* const* urlFilterTable(URLFilterTable table)
{
    switch (table) {
    case URLFilterTable::Caches:
        return kCaches;
    case URLFilterTable::Forums:
        return kForums;
    case URLFilterTable::Topics:
        return kTopics;
    case URLFilterTable::Translations:
        return kTranslations;
    case URLFilterTable::Bookmarklets1:
        return kBookmarklets1;
    case URLFilterTable::Bookmarklets2:
        return kBookmarklets2;
    case URLFilterTable::AdSense:
        return kAdSense;
    case URLFilterTable::ImageAd:
        return kImageAd;
    case URLFilterTable::Ads1:
        return kAds1;
    case URLFilterTable::Ads2:
        return kAds2;
    case URLFilterTable::CommonAdHosts:
        return kCommonAdHosts;
    case URLFilterTable::SearchEngineHosts:
        return kSearchEngineHosts;
    }
    // Reached just for a value cast from outside the enumeration.
    return nullptr;
}

// These minimums are inclusive: a text of exactly this length is still searched, unlike the
// exclusive limits of the scheme tests.
int urlFilterTableMinimumLength(URLFilterTable table)
{
    switch (table) {
    case URLFilterTable::Caches:
    case URLFilterTable::AdSense:
    case URLFilterTable::ImageAd:
        // Larger than some entries need: "/cache?q=" has nine units, but the text around it must
        // bring the total to twelve.
        return 12;
    case URLFilterTable::Forums:
    case URLFilterTable::Ads2:
        // The length of the shortest entries, "yabb" and "/ad/".
        return 4;
    case URLFilterTable::Topics:
        return 13;
    case URLFilterTable::Translations:
        return 22;
    case URLFilterTable::Bookmarklets1:
        return 16;
    case URLFilterTable::Bookmarklets2:
        return 18;
    case URLFilterTable::Ads1:
        return 5;
    case URLFilterTable::CommonAdHosts:
        return 9;
    case URLFilterTable::SearchEngineHosts:
        // One more than the shortest entries, such as "kagi.", whose closing dot has to be
        // followed by something in a real host.
        return 6;
    }
    return 0;
}

} // namespace varno
