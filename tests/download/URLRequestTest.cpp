// Building requests: referrers, user agents, cache policies and post bodies.

#include "downloader/URLRequest.h"
#include "tests/support/TestSupport.h"

using varno::URLRequest;
using varno::URLValue;
using zarotest::LogCapture;

// Builds requests with the varno free functions and the URLRequest setters, then reads them back
// through the getters; no request is sent. requestWithURL is checked for the URL it rewrites and
// the headers it fills. Tables of cases run setReferrer and setHTTPPost, each case on a fresh
// request, so no header or body carries over from the one before.
TEST(URLRequests, TheFormTheWebViewLoads)
{
    const URLRequest request = varno::requestWithURL(
        URLValue::URLWithString(QStringLiteral("feed://localhost/news")),
        QStringLiteral("http://example.org/"), QStringLiteral("Agent/1"),
        varno::URLRequestCachePolicy::ReloadIgnoringCacheData);
    // Two rewrites meet here: the feed scheme becomes http, and the host localhost becomes
    // 127.0.0.1. The example.org case below changes in its scheme only.
    EXPECT_EQ(request.URL().absoluteString(), "http://127.0.0.1/news");
    EXPECT_EQ(varno::referrer(request), "http://example.org/");
    EXPECT_EQ(varno::userAgent(request), "Agent/1");
    EXPECT_EQ(request.cachePolicy(), varno::URLRequestCachePolicy::ReloadIgnoringCacheData);
    EXPECT_EQ(request.HTTPMethod(), "GET");
    // A null URL gives a null request, not a request for an empty address.
    EXPECT_TRUE(varno::requestWithURL(URLValue()).isNull());
    EXPECT_EQ(varno::requestWithURL(URLValue::URLWithString(QStringLiteral("feed://example.org/a")))
                  .URL()
                  .absoluteString(),
              "http://example.org/a");

    const URLRequest plain =
        varno::requestWithURL(URLValue::URLWithString(QStringLiteral("http://example.org/")));
    // Left-out arguments must read back as null strings, so a caller can tell a header that was
    // not set from one that was.
    EXPECT_TRUE(varno::referrer(plain).isNull());
    EXPECT_TRUE(varno::userAgent(plain).isNull());
    EXPECT_EQ(plain.cachePolicy(), varno::URLRequestCachePolicy::UseProtocolCachePolicy);
}

TEST(URLRequests, ReferrersOfTheLocalNetworkStayAtHome)
{
    struct Case {
        const char* referrer;
        bool set;
    } cases[] = {
        {"http://example.org/", true},
        {"https://example.org/a?b", true},
        {"http://printer.local/", false},
        {"http://Printer.LOCAL:631/jobs", false},
        {"http://example.org/page.local", true},
        {"http://www.localhost.org/", true},
        {"www.example.org", true},
        {"file:///etc/passwd", false},
        {"mailto:a@b.org", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.referrer);
        URLRequest request(URLValue::URLWithString(QStringLiteral("http://127.0.0.1/")));
        varno::setReferrer(request, QString::fromLatin1(c.referrer));
        // Qt compares a null and an empty QString as equal, so a refused referrer may read back as
        // either.
        EXPECT_EQ(varno::referrer(request),
                  c.set ? QString::fromLatin1(c.referrer) : QString());
    }
}

TEST(URLRequests, PostBodies)
{
    EXPECT_TRUE(varno::isValidHTTPPost(QStringLiteral("x")));
    EXPECT_TRUE(varno::isValidHTTPPost(QVariantMap{{"a", 1}}));
    EXPECT_FALSE(varno::isValidHTTPPost(QString()));
    EXPECT_FALSE(varno::isValidHTTPPost(QVariantMap()));
    // Bytes do not count as a valid post here, although setHTTPPost below takes a QByteArray as
    // the body unchanged.
    EXPECT_FALSE(varno::isValidHTTPPost(QByteArray("x")));
    EXPECT_FALSE(varno::isValidHTTPPost(QVariant()));

    // QVariantMap iterates by sorted key, so "a b" is written before "k" whatever the order given.
    // A space becomes %20, which leaves a literal plus to be written as %2B. The encoding picks
    // the bytes to escape: é is C3 A9 in UTF-8 but E9 in Latin-1. With -1, text outside ASCII
    // cannot be written.
    struct Case {
        const char* name;
        QVariant post;
        int encoding;
        QByteArray body;
    } cases[] = {
        {"pairs in key order", QVariantMap{{"k", "v"}, {"a b", "c d"}}, -1, "a%20b=c%20d&k=v"},
        {"numbers by their text", QVariantMap{{"n", 42}, {"x", 1.5}}, -1, "n=42&x=1.5"},
        {"reserved characters", QVariantMap{{"a&b", "c=d"}, {"q", "1+1?#"}}, -1,
         "a%26b=c%3Dd&q=1%2B1%3F%23"},
        {"UTF-8", QVariantMap{{"w", QStringLiteral("\u00e9t\u00e9")}}, kStringEncodingUTF8,
         "w=%C3%A9t%C3%A9"},
        {"Latin-1", QVariantMap{{"w", QStringLiteral("\u00e9")}},
         kStringEncodingISOLatin1, "w=%E9"},
        // A pair that cannot be written in the encoding is left out.
        {"not ASCII", QVariantMap{{"w", QStringLiteral("\u00e9")}, {"k", "v"}}, -1, "k=v"},
        {"string", QStringLiteral("raw=1&x"), -1, "raw=1&x"},
        {"data", QVariant(QByteArray("\x01\x02")), -1, "\x01\x02"},
        {"other", QVariant(3), -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        URLRequest request(URLValue::URLWithString(QStringLiteral("http://127.0.0.1/")));
        varno::setHTTPPost(request, c.post, c.encoding);
        EXPECT_EQ(request.HTTPBody(), c.body);
        // Setting a body leaves Content-Type unset, even for key and value pairs, so a caller that
        // needs the header has to add it.
        EXPECT_TRUE(request.valueForHTTPHeaderField(QStringLiteral("Content-Type")).isNull());
    }
    URLRequest request(URLValue::URLWithString(QStringLiteral("http://127.0.0.1/")));
    LogCapture log;
    // A plain string is all or nothing: one character outside ASCII empties the whole body and
    // logs a message, where a map loses only the pair concerned.
    varno::setHTTPPost(request, QStringLiteral("caf\u00e9"));
    EXPECT_TRUE(request.HTTPBody().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("is not ASCII")));
}

TEST(URLRequests, HeaderFieldsIgnoreCase)
{
    URLRequest request(URLValue::URLWithString(QStringLiteral("http://127.0.0.1/")));
    // The value comes first and the field name second.
    request.setValueForHTTPHeaderField(QStringLiteral("a"), QStringLiteral("X-Test"));
    request.setValueForHTTPHeaderField(QStringLiteral("b"), QStringLiteral("x-test"));
    EXPECT_EQ(request.valueForHTTPHeaderField(QStringLiteral("X-TEST")), "b");
    EXPECT_EQ(request.allHTTPHeaderFields().size(), 1);
    // A null value removes the field, again whatever the case of its name.
    request.setValueForHTTPHeaderField(QString(), QStringLiteral("X-Test"));
    EXPECT_TRUE(request.allHTTPHeaderFields().isEmpty());
}
