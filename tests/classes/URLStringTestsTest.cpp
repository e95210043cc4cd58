/*
 * Checks the varno functions that sort link text by its form: scheme families, mail addresses,
 * text that may be an Internet location, and crawl filters for caches, forums, ads and the like.
 * The tests run rows of text through the functions and compare the answers, with SCOPED_TRACE
 * naming the row. For the filters, one test first fixes the size, minimum length and spelling of
 * the fragment tables, and another runs each entry through the filters that use it. Further rows
 * then cover length limits, near misses and exceptions, where a plain substring search would
 * answer wrongly.
 */
#include "Classes/urls/URLStringTests.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

// The tables end with a null pointer, which is not counted. A table without it would be read past
// its end.
int countOf(const char* const* table)
{
    int n = 0;
    while (table[n])
        ++n;
    return n;
}

} // namespace

// --- Scheme families -------------------------------------------------------------

TEST(URLStringTests, SchemeFamilies)
{
    // Rows are filled by position, so the order of the flags here must match the columns in the
    // rows. Inserting a flag in the middle would shift the meaning of those after it without a
    // compile error.
    struct Case {
        const char16_t* text;
        bool ftp, http, news, loadable, downloadable, remoteWeb, web, file, feed, appleScript,
            javaScript;
    };
    const Case cases[] = {
        {nullptr, false, false, false, false, false, false, false, false, false, false, false},
        {u"", false, false, false, false, false, false, false, false, false, false, false},
        // The minimum lengths: "ftp://" is 6 > 5, "http://" 7 > 6, "www." 4 is not > 4.
        {u"ftp://", true, false, false, true, true, false, false, false, false, false, false},
        {u"ftp:/", false, false, false, false, false, false, false, false, false, false, false},
        {u"sftp://h", true, false, false, false, false, false, false, false, false, false, false},
        {u"http://", false, true, false, true, true, true, true, false, false, false, false},
        {u"http:/", false, false, false, false, false, false, false, false, false, false, false},
        {u"HTTPS://x", false, true, false, true, true, true, true, false, false, false, false},
        {u"news://", false, false, true, false, false, false, false, false, false, false, false},
        {u"nntp://h", false, false, true, false, false, false, false, false, false, false, false},
        {u"news:comp.x", false, false, false, false, false, false, false, false, false, false,
         false},
        {u"www.", false, false, false, false, false, false, false, false, false, false, false},
        {u"www.a", false, false, false, true, true, true, true, false, false, false, false},
        {u"ftp.a.b", false, false, false, true, true, false, false, false, false, false, false},
        {u"feed://h", false, false, false, true, false, true, true, false, true, false, false},
        {u"feed:http://h", false, false, false, false, false, false, false, false, true, false,
         false},
        {u"file:///tmp", false, false, false, true, false, false, true, true, false, false, false},
        {u"/tmp/x", false, false, false, false, false, false, false, true, false, false, false},
        {u"~/x", false, false, false, false, false, false, false, true, false, false, false},
        {u"tmp/x", false, false, false, false, false, false, false, false, false, false, false},
        {u"JavaScript:void(0)", false, false, false, false, false, false, false, false, false,
         false, true},
        {u"applescript:x", false, false, false, false, false, false, false, false, false, true,
         false},
    };
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(varno::isFTPStringURL(s), c.ftp);
        EXPECT_EQ(varno::isHTTPStringURL(s), c.http);
        EXPECT_EQ(varno::isNewsStringURL(s), c.news);
        EXPECT_EQ(varno::isLoadableStringURL(s), c.loadable);
        EXPECT_EQ(varno::isDownloadableStringURL(s), c.downloadable);
        EXPECT_EQ(varno::isRemoteWebKitStringURL(s), c.remoteWeb);
        EXPECT_EQ(varno::isWebKitStringURL(s), c.web);
        EXPECT_EQ(varno::isFileStringURL(s), c.file);
        EXPECT_EQ(varno::isFeedStringURL(s), c.feed);
        EXPECT_EQ(varno::isAppleScriptStringURL(s), c.appleScript);
        EXPECT_EQ(varno::isJavaScriptStringURL(s), c.javaScript);
    }
}

TEST(URLStringTests, MailAddresses)
{
    struct Case {
        const char16_t* text;
        bool mail;
    };
    // With a "mailto:" prefix, in any case, length decides: "MailTo:abcde" has 12 units and passes
    // without an @. Without the prefix the address itself is checked. It needs at least five
    // units, one @, and name and domain parts that don't start with a dash. An ending of four
    // letters passes ("info"), one of six does not ("museum"). A query may follow the address, but
    // a path or a comma may not.
    const Case cases[] = {
        {nullptr, false},
        {u"", false},
        {u"a@b.c", true},
        {u"ab@c", false}, // four units
        {u"mailto:", false},
        {u"mailto:a@b.", false}, // 11 units
        {u"mailto:a@b.c", true}, // 12 units
        {u"MAILTO:x", false},
        {u"MailTo:abcde", true},
        {u"a.b@c.de", true},
        {u"a_b-c@d.ef", true},
        {u"-a@b.cd", false},
        {u"a.@b.cd", false},
        {u"a@bcd", false},
        {u"a@-b.cd", false},
        {u"a@b.1d", false},
        {u"a:b@c.de", false},
        {u"a/b@c.de", false},
        {u"a b@c.de", false},
        {u"\u00e4@b.cd", false},
        {u"x@example.info", true},
        {u"x@example.museum", false},
        {u"x@ab.co.uk", true},
        {u"x@mail.example.com", false},
        {u"a@b.cd?subject=x", true},
        {u"a@b.cd/path", false},
        {u"a@b.cd,x", false},
        {u"a@b@c.de", false},
    };
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(varno::isMailStringURL(s), c.mail);
    }
}

TEST(URLStringTests, PossibleInternetLocation)
{
    struct Case {
        const char16_t* text;
        // When true, tabs and line breaks inside the text are removed. Otherwise they make the
        // result null.
        bool removingFeeds;
        const char16_t* expected; // nullptr: null
    };
    // White space at the ends is trimmed whatever the flag says. "example.org" gives null because
    // nothing marks it as a location: it has no scheme, no "www" or "ftp." at the start, and no @.
    // The no-break space in the last row is not among the characters removed, so that text is
    // refused even with the flag set.
    const Case cases[] = {
        {nullptr, false, nullptr},
        {u"", true, nullptr},
        {u"  http://x.y \n", false, u"http://x.y"},
        {u"www.x", false, u"www.x"},
        {u"WWW", false, u"WWW"},
        {u"ftp.x", false, u"ftp.x"},
        {u"mailto:a", false, u"mailto:a"},
        {u"a@b.c", false, u"a@b.c"},
        {u"a@b@c.d", false, nullptr},
        {u"a@bc", false, nullptr},
        {u"example.org", false, nullptr},
        {u"ab", false, nullptr},
        {u"a b://", false, nullptr},
        {u"http://x\n.y", false, nullptr},
        {u"http://x\n.y", true, u"http://x.y"},
        {u"http://x\t.y\r\n", true, u"http://x.y"},
        {u"http://x\u00a0y", true, nullptr},
    };
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        const QString result = varno::possibleInternetLocation(s, c.removingFeeds);
        EXPECT_EQ(result, S(c.expected));
        // QString compares null and empty as equal, so the line above can't tell them apart. This
        // check makes sure a refusal is a null string.
        EXPECT_EQ(result.isNull(), c.expected == nullptr);
    }

    // The prefix has 7 units, so this text has 1023, the longest length accepted. One more unit
    // gives 1024 and a null result.
    const QString longest = QStringLiteral("http://") + QString(1016, u'a');
    EXPECT_EQ(varno::possibleInternetLocation(longest), longest);
    EXPECT_TRUE(varno::possibleInternetLocation(longest + u'a').isNull());
}

// --- Crawl filters -----------------------------------------------------------

TEST(URLStringTests, FilterTablesHaveTheirSizesAndForm)
{
    using T = varno::URLFilterTable;
    struct Case {
        T table;
        int entries;
        int minimumLength;
    };
    // Adding or removing a table entry means changing its count here. The minimum length is the
    // shortest text the filter looks at, so it may need to change too when a shorter entry is
    // added.
    const Case cases[] = {
        {T::Caches, 15, 12},      {T::Forums, 5, 4},          {T::Topics, 5, 13},
        {T::Translations, 7, 22}, {T::Bookmarklets1, 34, 16}, {T::Bookmarklets2, 3, 18},
        {T::AdSense, 27, 12},     {T::ImageAd, 8, 12},        {T::Ads1, 52, 5},
        {T::Ads2, 11, 4},         {T::CommonAdHosts, 9, 9},   {T::SearchEngineHosts, 71, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.table));
        const char* const* table = varno::urlFilterTable(c.table);
        // Stops the test here, since countOf would read through a null table.
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(countOf(table), c.entries);
        EXPECT_EQ(varno::urlFilterTableMinimumLength(c.table), c.minimumLength);
        // Matching lower-cases the text only, so entries must be lower-case ASCII.
        for (int i = 0; table[i]; ++i) {
            SCOPED_TRACE(table[i]);
            // An empty string is part of any text, so a single empty entry would make a substring
            // search match everything.
            ASSERT_GT(std::strlen(table[i]), 0u);
            for (const char* p = table[i]; *p; ++p) {
                // The range leaves out the space, control characters and bytes outside ASCII,
                // whether char is signed or not.
                EXPECT_TRUE(*p > 0x20 && *p < 0x7f);
                EXPECT_FALSE(*p >= 'A' && *p <= 'Z');
            }
        }
    }
}

TEST(URLStringTests, LiteralFragments)
{
    // The fixed fragments, each found in a long enough link in any case.
    struct Case {
        bool (*filter)(const QString&);
        // The list only points to its array, which lives as long as the cases variable. A Case
        // must not outlive that.
        std::initializer_list<const char*> fragments;
    };
    // Two fragments appear under more than one filter on purpose of the check:
    // ".com/ads/per_site/" must be found as AdSense and as an image ad, and ".com/google/box?" as
    // AdSense and as an advertisement.
    const Case cases[] = {
        {varno::stringURLIsCached,
         {"/cache?q=", "search/cache?", "/search/cache%3f", "/mac?q=cache:", "/linux?q=cache:",
          "/scholar?q=cache:", "/bsd?q=cache:", "/windows?q=cache:", "/custom?q=cache:",
          "/unclesam?q=cache:", "search?q=cache:", "&cached=http://"}},
        {varno::stringURLIsForum, {"comment", "forum", "board", "phpbb", "yabb"}},
        {varno::stringURLIsTopicOrThread,
         {"viewtopic.php", "viewthread.php", "showtopic.php", "showpost.php", "showthread.php"}},
        {varno::stringURLIsTranslation,
         {"/language/translation/translatedpage",
          "/wp-content/plugins/global-translator/translator.php?", "language/translatedpage",
          "/language/interstitial", "/translate_c?"}},
        {varno::stringURLIsBookmarklet,
         {"/ngs/subscriber/subext.aspx?", "action/submitbookmark?url="}},
        {varno::stringURLIsAdSense,
         {".com/google/box?", "external/overture/iframe/", "/overturead.", "/partner/overture/",
          ".com/ads/per_site/"}},
        {varno::stringURLIsImageAd, {".com/ads/per_site/"}},
        {varno::stringURLIsAdvertisement,
         {"-ads.",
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
          "/ad/",
          "/ad_",
          "/ads",
          "/adv/",
          "/adv.php",
          "/adverts/",
          "/adclick.",
          "/adview.",
          "/ad_detail.",
          "/adref/",
          "/ad_refresh.",
          ".com/google/box?"}},
    };
    for (const Case& c : cases) {
        for (const char* fragment : c.fragments) {
            // The fixed parts come to 21 units and the shortest fragment has 4, so each link has
            // at least 25. That is above the largest minimum length, 22 for translations, so a
            // failure here can't come from the length check.
            const QString link = QStringLiteral("http://example.org/x") +
                                 QString::fromLatin1(fragment) + QStringLiteral("z");
            SCOPED_TRACE(link.toStdString());
            EXPECT_TRUE(c.filter(link));
            // The upper-case copy checks that the link is folded to lower case before the search,
            // as the table entries are lower-case.
            EXPECT_TRUE(c.filter(link.toUpper()));
        }
    }
}

TEST(URLStringTests, EveryTableEntryIsFoundByItsFilter)
{
    using T = varno::URLFilterTable;
    struct Case {
        T table;
        bool (*filter)(const QString&);
    };
    // Some tables serve several filters. An ImageAd entry must also be found by the AdSense and
    // advertisement filters, and the advertisement filter must find entries of five tables in all.
    // The two bookmarklet tables share one filter.
    const Case cases[] = {
        {T::Caches, varno::stringURLIsCached},
        {T::Forums, varno::stringURLIsForum},
        {T::Topics, varno::stringURLIsTopicOrThread},
        {T::Translations, varno::stringURLIsTranslation},
        {T::Bookmarklets1, varno::stringURLIsBookmarklet},
        {T::Bookmarklets2, varno::stringURLIsBookmarklet},
        {T::AdSense, varno::stringURLIsAdSense},
        {T::ImageAd, varno::stringURLIsImageAd},
        {T::ImageAd, varno::stringURLIsAdSense},
        {T::AdSense, varno::stringURLIsAdvertisement},
        {T::ImageAd, varno::stringURLIsAdvertisement},
        {T::Ads1, varno::stringURLIsAdvertisement},
        {T::Ads2, varno::stringURLIsAdvertisement},
        {T::CommonAdHosts, varno::stringURLIsAdvertisement},
        {T::SearchEngineHosts, varno::hostIsInSearchEngineTable},
    };
    for (const Case& c : cases) {
        const char* const* table = varno::urlFilterTable(c.table);
        for (int i = 0; table[i]; ++i) {
            const QString entry = QString::fromLatin1(table[i]);
            // A search engine entry is tried as a host, so it gets no scheme or path. The "www"
            // and "com" around it already make 6 units, the minimum for that table. Other entries
            // go behind a link start of 23 units, which is above their minimum lengths. Ad hosts
            // are therefore found in the path too, not only in the host part.
            QString text =
                c.table == T::SearchEngineHosts
                    ? QStringLiteral("www") + entry + QStringLiteral("com")
                    : QStringLiteral("http://www.example.net/") + entry + QStringLiteral("abc");
            // The first bookmarklet table is only used for links with a question mark, so one is
            // added. Without it, entries that have none of their own would not be found.
            if (c.table == T::Bookmarklets1) text += QStringLiteral("?u=1");
            SCOPED_TRACE(text.toStdString());
            EXPECT_TRUE(c.filter(text));
        }
    }
}

TEST(URLStringTests, FiltersCheckTheirMinimumLengths)
{
    struct Case {
        bool (*filter)(const QString&);
        const char16_t* text;
        bool expected;
    };
    // In the pairs with unit counts, the shorter text already holds the full fragment, so only the
    // length makes it fail. The two bookmarklet tables differ: the first needs 16 units and a
    // question mark, which is why the long Pinterest link fails, while the second needs 18 units
    // and no question mark.
    const Case cases[] = {
        {varno::stringURLIsCached, u"/cache?q=ab", false}, // 11
        {varno::stringURLIsCached, u"/cache?q=abc", true}, // 12
        {varno::stringURLIsForum, u"yabb", true},
        {varno::stringURLIsForum, u"yab", false},
        {varno::stringURLIsTopicOrThread, u"showpost.php", false},                         // 12
        {varno::stringURLIsTopicOrThread, u"/showpost.php", true},                         // 13
        {varno::stringURLIsTranslation, u"http://h/translate_c?", false},                  // 21
        {varno::stringURLIsTranslation, u"http://h/translate_c?x", true},                  // 22
        {varno::stringURLIsBookmarklet, u"mix.com/add?abc", false},                        // 15
        {varno::stringURLIsBookmarklet, u"mix.com/add?abcd", true},                        // 16
        {varno::stringURLIsBookmarklet, u"http://pinterest.com/pin/create/button", false}, // no ?
        {varno::stringURLIsBookmarklet, u"addtoany.com/share", true}, // 18, no ?
        {varno::stringURLIsAdSense, u"kontera.com", false},           // 11
        {varno::stringURLIsAdSense, u"kontera.com/", true},           // 12
        {varno::stringURLIsImageAd, u"s0.2mdn.net/", true},
        {varno::stringURLIsImageAd, u"s0.2mdn.net", false},
    };
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(c.filter(s), c.expected);
    }
}

TEST(URLStringTests, AdvertisementRules)
{
    struct Case {
        const char16_t* text;
        // The two results differ only where a common ad host is the sole sign of an ad, as in the
        // taboola row.
        bool withHosts;
        bool withoutHosts;
    };
    // Several rows hold a fragment that must not count. "downloads." and "threads." contain
    // "ads.", and "loadserver" contains "adserver", yet they are refused, while "xads.js" passes.
    // "/adsl/" does match, through "/ads". "counter" counts before .html or .htm but not before
    // .gif. "banner.gif" counts only in lower case, and "/banner/" as a folder does not.
    const Case cases[] = {
        {nullptr, false, false},
        {u"", false, false},
        {u"ads", false, false},
        {u"/ad/", true, true},
        {u"http://h/ads.html", true, true},
        {u"http://h/downloads.html", false, false},
        {u"http://h/threads.php", false, false},
        {u"http://h/loadserver/x", false, false},
        {u"adserver.example.com", true, true},
        {u"http://h/x?u=adserver", true, true},
        {u"http://h/xads.js", true, true},
        {u"http://h/xADS.js", false, false}, // "ads." is case-sensitive
        {u"http://h/adsl/info", true, true},
        // Exempt from the "/ad..." path test.
        {u"http://www.example.com/adsk/servlet", false, false},
        {u"http://www.autodesk.com/ads/x", false, false},
        {u"http://www.example.com/ads/x", true, true},
        {u"http://www.taboola.com/", true, false},
        {u"http://h/cgi/mycounter.html", true, true},
        {u"http://h/counter.htm", true, true},
        {u"http://h/counter.gif", false, false},
        {u"http://h/img/banner.gif", true, true},
        {u"http://h/x/banner/", false, false},
        {u"http://h/x/Banner.gif", false, false},
        {u"http://pagead2.googlesyndication.com/pagead/show_ads.js", true, true},
        {u"http://www.example.org/article/index.html", false, false},
    };
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(varno::stringURLIsAdvertisement(s), c.withHosts);
        // The form with one argument must give the same answer as passing true, so common hosts
        // are included by default.
        EXPECT_EQ(varno::stringURLIsAdvertisementIncludingCommonHosts(s, true), c.withHosts);
        EXPECT_EQ(varno::stringURLIsAdvertisementIncludingCommonHosts(s, false), c.withoutHosts);
    }
}

TEST(URLStringTests, CrawlFiltersOnOrdinaryLinks)
{
    // These come close to a match: the search link has "q=cache" without the colon that the cache
    // fragments need, "downloads" contains "ads", and "plumbing" contains "bing".
    const char16_t* const ordinary[] = {
        u"http://www.example.org/",
        u"http://www.example.org/news/2008/12/article.html",
        u"https://example.com/search?q=cache",
        u"http://example.com/downloads/file.zip",
        u"http://plumbing.example.com/pipes",
    };
    for (const char16_t* text : ordinary) {
        const QString s = S(text);
        SCOPED_TRACE(s.toStdString());
        EXPECT_FALSE(varno::stringURLIsCached(s));
        EXPECT_FALSE(varno::stringURLIsForum(s));
        EXPECT_FALSE(varno::stringURLIsTopicOrThread(s));
        EXPECT_FALSE(varno::stringURLIsTranslation(s));
        EXPECT_FALSE(varno::stringURLIsBookmarklet(s));
        EXPECT_FALSE(varno::stringURLIsAdSense(s));
        EXPECT_FALSE(varno::stringURLIsImageAd(s));
        EXPECT_FALSE(varno::stringURLIsAdvertisement(s));
    }
    // One realistic link for each of five filters shows that the refusals above don't come from
    // filters that refuse everything. "Board" with a capital also checks that case is ignored.
    EXPECT_TRUE(
        varno::stringURLIsCached(S(u"http://webcache.googleusercontent.com/search?q=cache:abc")));
    EXPECT_TRUE(varno::stringURLIsForum(S(u"http://example.com/Board/")));
    EXPECT_TRUE(varno::stringURLIsTopicOrThread(S(u"http://h/forum/viewtopic.php?t=1")));
    EXPECT_TRUE(
        varno::stringURLIsTranslation(S(u"http://translate.google.com/translate?u=http://h/")));
    EXPECT_TRUE(varno::stringURLIsBookmarklet(S(u"https://www.reddit.com/submit?url=http://h")));
}

TEST(URLStringTests, SearchEngineHosts)
{
    struct Case {
        const char16_t* host;
        bool engine;
    };
    const Case cases[] = {
        {nullptr, false},
        {u"", false},
        {u"www.bing.com", true},
        {u"plumbing.com", false},
        {u"duckduckgo.com", true},
        {u"DuckDuckGo.COM", true},
        {u"www.ask.com", true},
        {u"task.example.org", false},
        {u"search.aol.com", true},
        {u"research.example.org", false},
        {u"kagi.", false}, // shorter than 6
        {u"www.example.org", false},
    };
    for (const Case& c : cases) {
        const QString s = S(c.host);
        SCOPED_TRACE(s.toStdString());
        EXPECT_EQ(varno::hostIsInSearchEngineTable(s), c.engine);
    }
}
