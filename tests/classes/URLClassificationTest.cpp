/*
 * Checks the rules that sort URLs by scheme, recognise search engine pages, unwrap result links,
 * decide which links a crawl follows, and interpret HTTP statuses and loading errors. Nearly every
 * test is a table of literal inputs and expected answers, turned into strings and URLs by S() and
 * U(), where a null pointer stands for "no value" on either side. The link test ties several rules
 * together: the referrer decides how a link is unwrapped, and the target found is then judged
 * again. Only the loadable-URL test touches the disk, through a scratch directory.
 */
#include "Classes/urls/URLClassification.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <ostream>

using varno::URLValue;

namespace {

// Keeps a null pointer as a null QString, not an empty one, so that tables can express "no result"
// and tests can check for it with isNull().
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

// A null pointer becomes a URL made from a null string, which the tables use for "no URL" and "no
// referrer".
URLValue U(const char16_t* s)
{
    return URLValue::URLWithString(S(s));
}

} // namespace

// --- Scheme families -----------------------------------------------------------

TEST(URLClassification, SchemeFamilies)
{
    using Test = bool (*)(const URLValue&);
    // The two lists point to arrays that live as long as the table only because they are written
    // inside its initialiser. Assigning a list to a member later would leave it dangling.
    struct Family {
        const char* name;
        Test test;
        std::initializer_list<const char16_t*> yes;
        std::initializer_list<const char16_t*> no;
    };
    const Family families[] = {
        {"feed",
         varno::isFeedURL,
         {u"feed://h/", u"FEED:http://h/"},
         {u"feeds://h/", u"http://h/"}},
        {"ftp", varno::isFTPURL, {u"ftp://h/", u"FTP://h/"}, {u"sftp://h/", u"ftps://h/"}},
        {"http", varno::isHTTPURL, {u"http://h/", u"HTTPS://h/"}, {u"httpx://h/", u"ftp://h/"}},
        {"applescript", varno::isAppleScriptURL, {u"applescript://x"}, {u"javascript:x"}},
        {"javascript", varno::isJavaScriptURL, {u"JavaScript:void(0)"}, {u"javascripts:x"}},
        {"mail", varno::isMailURL, {u"mailto:a@b.c"}, {u"mail:a@b.c", u"a@b.c"}},
        {"news", varno::isNewsURL, {u"news:comp.x", u"nntp://h/x"}, {u"newsx:x"}},
        {"downloadable",
         varno::isDownloadableURL,
         {u"ftp://h/", u"http://h/", u"https://h/"},
         {u"feed://h/", u"file:///a"}},
        {"remote web",
         varno::isRemoteWebKitURL,
         {u"http://h/", u"feed://h/", u"https://1/"},
         {u"http://.../", u"http://a...b/", u"http:///x", u"ftp://h/", u"feed:http://h/",
          u"file:///a"}},
        {"web", varno::isWebKitURL, {u"file:///a", u"http://h/"}, {u"http://.../", u"ftp://h/"}},
    };
    for (const Family& f : families) {
        SCOPED_TRACE(f.name);
        for (const char16_t* url : f.yes) {
            SCOPED_TRACE(S(url).toStdString());
            EXPECT_TRUE(f.test(U(url)));
        }
        for (const char16_t* url : f.no) {
            SCOPED_TRACE(S(url).toStdString());
            EXPECT_FALSE(f.test(U(url)));
        }
        // A null URL belongs to no family, so callers may ask without checking for null first.
        EXPECT_FALSE(f.test(URLValue()));
    }
}

// The base class supplies path() and writeFixture(), needed because the answer for a file URL
// depends on what exists on disk.
class URLLoadableTest : public zarotest::ScratchDirTest {};

TEST_F(URLLoadableTest, LoadableURLs)
{
    // The space in the name makes the path differ from its escaped URL form, so the file is found
    // only if the path survives the trip into a URL and back.
    const QString file = writeFixture(QStringLiteral("a b.txt"), "x");
    // Asserted and not merely expected: if the folder were not created, the check that folders are
    // refused would pass just because nothing is there.
    ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("folder"))));
    EXPECT_TRUE(varno::isLoadableURL(URLValue::fileURLWithPath(file)));
    EXPECT_FALSE(varno::isLoadableURL(URLValue::fileURLWithPath(path(QStringLiteral("folder")))));
    EXPECT_FALSE(varno::isLoadableURL(URLValue::fileURLWithPath(path(QStringLiteral("none")))));
    // Remote URLs are judged by scheme alone; the host "h" need not exist.
    for (const char16_t* url : {u"feed://h/", u"http://h/", u"https://h/", u"ftp://h/"})
        EXPECT_TRUE(varno::isLoadableURL(U(url)));
    EXPECT_FALSE(varno::isLoadableURL(U(u"mailto:a@b.c")));
    EXPECT_FALSE(varno::isLoadableURL(URLValue()));
}

// --- Search engines --------------------------------------------------------------

TEST(URLClassification, IsSearchEngine)
{
    struct Case {
        const char16_t* url;
        bool engine;
    };
    const Case cases[] = {
        // The two engines known by their bare host, and the host table.
        {u"http://ask.com/web?q=x", true},
        {u"http://BING.com/", true},
        {u"http://www.bing.com/search?q=x", true},
        {u"https://duckduckgo.com/?q=x", true},
        // A blog whose name is an engine's is no engine.
        {u"http://google.blogspot.com/", false},
        // Portal B: search yes, services no.
        {u"http://www.google.de/search?q=x", true},
        {u"http://mail.google.com/", false},
        {u"http://groups.google.com/group/x", false},
        {u"http://groups.google.com/", true},
        {u"http://video.google.com/videoplay?docid=1", false},
        {u"http://video.google.com/", true},
        // Portal A: national editions and search yes; services and articles no.
        {u"http://de.yahoo.de/", true},
        {u"http://search.yahoo.com/search?p=x", true},
        {u"http://mail.yahoo.com/", false},
        {u"http://ap.yahoo.com/", false},
        {u"http://news.yahoo.com/s/ap/x", false},
        {u"http://news.yahoo.com/news?tmpl=story&u=x", false},
        {u"http://news.yahoo.com/", true},
        {u"http://docs.yahoo.com/docs/x", false},
        {u"http://tech.yahoo.com/hw/x", false},
        {u"http://biz.yahoo.com/prnews/x", false},
        {u"http://biz.yahoo.com/", true},
        {u"http://us.rd.yahoo.com/finance/external/x", false},
        // The web-standards organisation: its search form only.
        {u"http://www.w3.org/index.php?q=x", true},
        {u"http://www.w3.org/TR/", false},
        // Anything else.
        {u"http://example.com/search?q=x", false},
        {u"file:///ask.com", false},
        {u"mailto:a@google.com", false},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.url).toStdString());
        EXPECT_EQ(varno::isSearchEngine(U(c.url)), c.engine);
    }
}

TEST(URLClassification, AcceptStringURL)
{
    struct Case {
        // The page the link was found on. Its host selects the engine group whose unwrapping rules
        // apply; null means the link is judged by itself.
        const char16_t* referrer;
        // May be relative: "/url?sa=t&q=..." is accepted with a google referrer, while
        // "/page.html" without a referrer is refused.
        const char16_t* link;
        // The address to open, with any redirect wrapper removed, or null when the link must be
        // refused.
        const char16_t* out;
    };
    const Case cases[] = {
        {nullptr, u"/page.html", nullptr},
        {nullptr, u"page.html", nullptr},
        {nullptr, u"", nullptr},
        {nullptr, nullptr, nullptr},
        {nullptr, u"http://h/a%2Fb", u"http://h/a/b"},
        {nullptr, u"http://h.example/a%2Fb%3Fc", u"http://h.example/a/b?c"},
        {nullptr, u"ftp://h/x", nullptr},
        {nullptr, u"http://.../", nullptr},
        {nullptr, u"http://www.google.com/search?q=y", nullptr},
        {nullptr, u"http://h/search/cache?q=x", nullptr},
        {nullptr, u"http://translate.google.com/translate?u=x", nullptr},
        {nullptr, u"http://h/a b", nullptr},
        // Engine group 1.
        {u"http://www.ask.com/web?q=x",
         u"http://www.ask.com/redir?bpg=1&bu=http%3A%2F%2Fh.example%2Fa&qte=0",
         u"http://h.example/a"},
        {u"http://www.ask.com/web?q=x", u"http://www.ask.com/redir?bpg=1", nullptr},
        {u"http://www.ask.com/web?q=x", u"http://tm.ask.com/r?u=http://h.example/b",
         u"http://h.example/b"},
        {u"http://www.ask.com/web?q=x", u"http://www.amazon.com/x", nullptr},
        {u"http://www.ask.com/web?q=x", u"http://other.example/x", u"http://other.example/x"},
        // Engine group 2.
        {u"http://www.bing.com/search?q=x", u"http://www.bing.com/redirpaid.htm?x", nullptr},
        {u"http://www.bing.com/search?q=x",
         u"http://r.bing.com/redirfree.htm?u=1&url=http://h.example/c&time=1",
         u"http://h.example/c"},
        {u"http://www.bing.com/search?q=x", u"http://r.bing.com/redirfree.htm?http://h.example/c",
         nullptr},
        {u"http://www.bing.com/search?q=x", u"http://x/?a=1&rawto=http://h.example/d",
         u"http://h.example/d"},
        {u"http://www.bing.com/search?q=x", u"http://h.example/e", u"http://h.example/e"},
        // Engine group 3.
        {u"http://search.yahoo.com/search?p=x",
         u"http://rds.yahoo.com/_ylt=A/**http%3a//h.example/f", u"http://h.example/f"},
        {u"http://search.yahoo.com/search?p=x", u"http://rds.yahoo.com/x/http/h.example/g",
         u"http://h.example/g"},
        {u"http://search.yahoo.com/search?p=x", u"http://r.yahoo.com/r?u=http://h.example/h&x=1",
         u"http://h.example/h"},
        {u"http://search.yahoo.com/search?p=x", u"http://h.example/i", nullptr},
        // Engine group 4.
        {u"http://www.google.com/search?q=x", u"http://www.google.com/url?url=http://h.example/j",
         u"http://h.example/j"},
        {u"http://www.google.de/search?q=x", u"/url?sa=t&q=http://h.example/k&ei=1",
         u"http://h.example/k"},
        {u"http://www.google.com/search?q=x",
         u"/imgres?imgurl=http://h.example/p.jpg&imgrefurl=http://h.example/page&h=1",
         u"http://h.example/page"},
        {u"http://www.google.com/search?q=x", u"/imgres?imgurl=x&imgrefurl=&h=1", nullptr},
        {u"http://www.google.com/search?q=x", u"http://www.google.com/codesearch?q=x", nullptr},
        {u"http://www.google.com/search?q=x", u"http://www.google.com/codesearch?ct=rc&cs_p=h",
         u"http://www.google.com/codesearch?ct=rc&cs_p=h"},
        {u"http://www.google.com/search?q=x", u"http://www.youtube.com/watch?v=1", nullptr},
        {u"http://www.google.com/search?q=x", u"http://h.example/l", u"http://h.example/l"},
        {u"http://scholar.google.com/scholar?q=x",
         u"http://scholar.google.com/url?q=http://h.example/m", u"http://h.example/m"},
        // Engine group 5.
        {u"http://www.dogpile.com/info",
         u"http://x/cgi-bin/query-meta?a=1&url=http://h.example/n&rid=2", u"http://h.example/n"},
        {u"http://www.dogpile.com/info", u"http://x/cgi-bin/query-meta?a=1", nullptr},
        // An unwrapped target that is itself an engine's page.
        {u"http://www.ask.com/web?q=x", u"http://tm.ask.com/r?u=http://www.bing.com/search",
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.referrer).toStdString() + " " + S(c.link).toStdString());
        const URLValue url = varno::acceptStringURL(S(c.link), U(c.referrer));
        EXPECT_EQ(url.absoluteString(), S(c.out));
        // Needed beside the comparison above, because a null and an empty QString compare equal
        // there. A refused link must give a null URL, not an empty one.
        EXPECT_EQ(url.isNull(), c.out == nullptr);
    }
}

// --- Crawling ----------------------------------------------------------------------

TEST(URLClassification, ShouldFollowLink)
{
    const URLValue base = U(u"http://h/a/b.html");
    struct Case {
        const char16_t* link;
        // 0 follows nothing, 1 stays on the host, 2 stays in the very same folder, 3 also allows
        // folders below it, and 4 follows anything. 5 and 6 also leave the host but limit the
        // level: 5 allows up to 1, and 6 up to 2.
        quint32 mode;
        // Matters only for modes 5 and 6. Mode 1 at level 9 and mode 4 at level 99 still follow.
        quint32 level;
        bool follow;
    };
    const Case cases[] = {
        {u"http://h/a/c.html", 0, 0, false},     {u"http://h/a/c.html", 1, 9, true},
        {u"http://H/x.html", 1, 0, true},        {u"http://other/a/c.html", 1, 0, false},
        {u"http://h/a/c.html", 2, 0, true},      {u"http://h/a/sub/x.html", 2, 0, false},
        {u"http://h/a/sub/x.html", 3, 0, true},  {u"http://h/x.html", 3, 0, false},
        {u"http://other/a/c.html", 3, 0, false}, {u"http://other/", 4, 99, true},
        {u"http://other/", 6, 0, true},          {u"http://other/", 6, 1, true},
        {u"http://other/", 6, 2, true},          {u"http://other/", 6, 3, false},
        {u"http://other/", 5, 1, true},          {u"http://other/", 5, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.link).toStdString() + " mode " + std::to_string(c.mode) + " level " +
                     std::to_string(c.level));
        EXPECT_EQ(varno::shouldFollowLink(U(c.link), c.mode, c.level, base), c.follow);
    }
    // Without a base there is no host to compare with, so mode 1 refuses. Two file URLs, as in the
    // next check, both lack a host and count as the same one.
    EXPECT_FALSE(varno::shouldFollowLink(U(u"http://h/"), 1, 0, URLValue()));
    EXPECT_TRUE(varno::shouldFollowLink(U(u"file:///a"), 1, 0, U(u"file:///b")));
}

// --- HTTP status and loading errors ----------------------------------------------------

TEST(URLClassification, HTTPStatusCodes)
{
    // Okay is not the same as 2xx: 0, -1 and the 1xx codes pass, while 201 to 206 are refused by
    // the next loop.
    for (qint64 code : {0, 100, 101, 200, 207, 226, 299, -1})
        EXPECT_TRUE(varno::isHTTPStatusCodeOkay(code)) << code;
    for (qint64 code : {201, 202, 203, 204, 205, 206, 300, 304, 404, 500})
        EXPECT_FALSE(varno::isHTTPStatusCodeOkay(code)) << code;

    // Not every 5xx code is worth another try: 501, 505 and 508 are excluded below, while 307 and
    // 408 are included although they lie outside that range.
    for (qint64 code : {307, 408, 500, 502, 503, 504, 507, 509, 510})
        EXPECT_TRUE(varno::isHTTPStatusCodeTemporaryError(code)) << code;
    for (qint64 code : {0, 200, 301, 404, 501, 505, 508})
        EXPECT_FALSE(varno::isHTTPStatusCodeTemporaryError(code)) << code;

    struct Case {
        quint32 code;
        const char16_t* phrase;
    };
    // The phrases are fixed texts compared character by character, and some differ from the usual
    // ones, such as "Authorization Required" for 401. Codes without a phrase, 308 and 418 among
    // them, must give a null string and not a general message.
    const Case phrases[] = {
        {100, u"Continue"},
        {203, u"Non-Authoritative Information"},
        {226, u"IM Used"},
        {302, u"Moved Temporarily"},
        {401, u"Authorization Required"},
        {414, u"Request-URI Too Long"},
        {416, u"Requested Range Not Satisfiable"},
        {505, u"HTTP Version Not Supported"},
        {509, u"Bandwidth Limit Exceeded"},
        {510, u"Disconnected"},
        {0, nullptr},
        {306, nullptr},
        {308, nullptr},
        {418, nullptr},
        {999, nullptr},
    };
    for (const Case& c : phrases) {
        SCOPED_TRACE(c.code);
        const QString message = varno::messageForHTTPError(c.code);
        EXPECT_EQ(message, S(c.phrase));
        EXPECT_EQ(message.isNull(), c.phrase == nullptr);
    }
}

TEST(URLClassification, LoadingErrors)
{
    using varno::URLError;
    // These codes alone are expected to be temporary here; near neighbours such as -1003 and -1004
    // are not, so the rule is a list and not a range.
    for (int code : {-1001, -1005, -1009, -1011})
        EXPECT_TRUE(varno::isTemporaryNSURLError(URLError{code, QString()})) << code;
    for (int code : {0, -1, -999, -1003, -1004, -1100})
        EXPECT_FALSE(varno::isTemporaryNSURLError(URLError{code, QString()})) << code;
    EXPECT_FALSE(varno::isTemporaryNSURLError(URLError()));

    // Pairs an error code with the HTTP status that stands for it, where 0 means there is none.
    // Several errors may share a status, as -1013 and -1012 do with 401. A positive 404 gives 0,
    // so a number that already looks like a status is not passed through.
    const std::pair<int, int> map[] = {
        {-1102, 403}, {-1100, 404}, {-1014, 204}, {-1013, 401}, {-1012, 401}, {-1010, 302},
        {-1007, 302}, {-1001, 408}, {-1003, 0},   {-1101, 0},   {0, 0},       {404, 0},
    };
    for (const auto& [code, status] : map)
        EXPECT_EQ(varno::HTTPStatusCodeForNSURLError(URLError{code, QString()}), status) << code;
}
