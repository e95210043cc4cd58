#include "Classes/urls/URL.h"
#include "Classes/urls/URLCredentials.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QRandomGenerator>

#include <ostream>

using varno::URLValue;

namespace varno {
static void PrintTo(const URLValue& url, std::ostream* os)
{
    ::PrintTo(url.absoluteString(), os);
}
} // namespace varno

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

URLValue U(const char16_t* s)
{
    return URLValue::URLWithString(S(s));
}

// The absolute string, null for the null URL.
QString textOf(const URLValue& url)
{
    return url.absoluteString();
}

void expectSame(const QString& actual, const char16_t* expected)
{
    EXPECT_EQ(actual, S(expected));
    EXPECT_EQ(actual.isNull(), expected == nullptr);
}

struct StringCase {
    const char16_t* in;
    const char16_t* out; // nullptr: null
};

void expectStrings(QString (*convert)(const QString&), std::initializer_list<StringCase> cases)
{
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(convert(S(c.in)), c.out);
    }
}

void expectURLs(URLValue (*make)(const QString&), std::initializer_list<StringCase> cases)
{
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(make(S(c.in))), c.out);
    }
}

} // namespace

// --- The value type ----------------------------------------------------------

TEST(URLValue, ComponentsOfAFullURL)
{
    const URLValue url =
        U(u"http://us%65r:p%40ss@Host.Example:8080/a/b%20c/;p=1/x?q=1&r=/2#frag#more");
    ASSERT_FALSE(url.isNull());
    EXPECT_EQ(
        url.absoluteString(),
        QStringLiteral("http://us%65r:p%40ss@Host.Example:8080/a/b%20c/;p=1/x?q=1&r=/2#frag#more"));
    EXPECT_EQ(url.scheme(), QStringLiteral("http"));
    EXPECT_EQ(url.user(), QStringLiteral("user"));
    EXPECT_EQ(url.password(), QStringLiteral("p@ss"));
    EXPECT_EQ(url.rawPassword(), QStringLiteral("p%40ss"));
    EXPECT_EQ(url.host(), QStringLiteral("Host.Example"));
    EXPECT_TRUE(url.hasPort());
    EXPECT_EQ(url.port(), 8080);
    EXPECT_EQ(url.path(), QStringLiteral("/a/b c"));
    EXPECT_EQ(url.rawPath(), QStringLiteral("/a/b%20c/"));
    EXPECT_EQ(url.parameterString(), QStringLiteral("p=1/x"));
    EXPECT_EQ(url.query(), QStringLiteral("q=1&r=/2"));
    EXPECT_EQ(url.fragment(), QStringLiteral("frag#more"));
    EXPECT_EQ(
        url.resourceSpecifier(),
        QStringLiteral("//us%65r:p%40ss@Host.Example:8080/a/b%20c/;p=1/x?q=1&r=/2#frag#more"));
    EXPECT_FALSE(url.isFileURL());
    EXPECT_TRUE(url.canBeDecomposed());
}

TEST(URLValue, ComponentsTable)
{
    struct Case {
        const char16_t* text;
        const char16_t* scheme;
        const char16_t* host;
        const char16_t* path;
        const char16_t* query;
        const char16_t* fragment;
        int port;
    };
    const Case cases[] = {
        {u"http://h", u"http", u"h", u"", nullptr, nullptr, 0},
        {u"http://h/", u"http", u"h", u"/", nullptr, nullptr, 0},
        {u"http://h?x", u"http", u"h", u"", u"x", nullptr, 0},
        {u"http://h/?", u"http", u"h", u"/", u"", nullptr, 0},
        {u"http://h:/", u"http", u"h", u"/", nullptr, nullptr, 0},
        {u"https://[::1]:8443/x", u"https", u"::1", u"/x", nullptr, nullptr, 8443},
        {u"file:///a/b/", u"file", u"", u"/a/b", nullptr, nullptr, 0},
        {u"file:/a/b", u"file", nullptr, u"/a/b", nullptr, nullptr, 0},
        {u"FILE://localhost/a", u"FILE", u"localhost", u"/a", nullptr, nullptr, 0},
        {u"//cdn/x.js", nullptr, u"cdn", u"/x.js", nullptr, nullptr, 0},
        {u"a/b?c#d", nullptr, nullptr, u"a/b", u"c", u"d", 0},
        {u"#top", nullptr, nullptr, u"", nullptr, u"top", 0},
        {u"a+b.c-d://x/y", u"a+b.c-d", u"x", u"/y", nullptr, nullptr, 0},
        {u"1a://x", nullptr, nullptr, u"1a://x", nullptr, nullptr, 0},
        // Opaque: no host, path or query.
        {u"mailto:a@b.c?subject=x", u"mailto", nullptr, nullptr, nullptr, nullptr, 0},
        {u"news:comp.lang#f", u"news", nullptr, nullptr, nullptr, u"f", 0},
        {u"javascript:void(0)", u"javascript", nullptr, nullptr, nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.text).toStdString());
        const URLValue url = U(c.text);
        ASSERT_FALSE(url.isNull());
        expectSame(url.scheme(), c.scheme);
        expectSame(url.host(), c.host);
        expectSame(url.path(), c.path);
        expectSame(url.query(), c.query);
        expectSame(url.fragment(), c.fragment);
        EXPECT_EQ(url.port(), c.port);
    }
    EXPECT_EQ(U(u"mailto:a@b.c").resourceSpecifier(), QStringLiteral("a@b.c"));
    EXPECT_FALSE(U(u"mailto:a@b.c").canBeDecomposed());
    EXPECT_TRUE(U(u"file:///a").isFileURL());
    EXPECT_TRUE(U(u"File:/a").isFileURL());
    EXPECT_FALSE(U(u"files:/a").isFileURL());
}

TEST(URLValue, StrictParseRefusesMalformedText)
{
    const char16_t* const bad[] = {
        nullptr,
        u"",
        u"a b",
        u"http://h/a b",
        u"http://h/\"x\"",
        u"http://h/<x>",
        u"http://h/a|b",
        u"http://h/a\\b",
        u"http://h/{x}",
        u"http://h/^",
        u"http://h/`",
        u"http://h/\u00e9",
        u"http://h/\t",
        u"http://h/%zz",
        u"http://h/%4",
        u"http://h/%",
        u"http://[::1/",
        u"http://[::1]x/",
        u"http://h[1]/",
        u"http://h:abc/",
        u"http://h:70000/",
        u"http://h:1:2/",
        u"http://u[@h/",
    };
    for (const char16_t* text : bad) {
        SCOPED_TRACE(S(text).toStdString());
        const URLValue url = U(text);
        EXPECT_TRUE(url.isNull());
        EXPECT_TRUE(url.absoluteString().isNull());
        EXPECT_TRUE(url.scheme().isNull());
        EXPECT_TRUE(url.host().isNull());
        EXPECT_TRUE(url.path().isNull());
        EXPECT_EQ(url.port(), 0);
        EXPECT_FALSE(url.isFileURL());
    }
    EXPECT_TRUE(URLValue::URLWithString(QStringLiteral("http://h/") + QChar(0)).isNull());
    // Brackets outside the host, and "#" in a fragment, are accepted.
    EXPECT_FALSE(U(u"http://h/a[1].jpg").isNull());
    EXPECT_FALSE(U(u"http://h/a#b#c").isNull());
}

TEST(URLValue, KeepsTheTextAsGiven)
{
    for (const char16_t* text :
         {u"HTTP://H/A%7e", u"http://h//a/./b/../c", u"http://h/%41?x=%2F"}) {
        SCOPED_TRACE(S(text).toStdString());
        EXPECT_EQ(U(text).absoluteString(), S(text));
    }
    EXPECT_EQ(U(u"http://h/%41").path(), QStringLiteral("/A"));
    // Escapes that are not UTF-8 decode to nothing.
    EXPECT_TRUE(U(u"http://h/%ff").path().isNull());
    EXPECT_EQ(U(u"http://h/%ff").rawPath(), QStringLiteral("/%ff"));
}

TEST(URLValue, EqualityAndHash)
{
    EXPECT_EQ(U(u"http://h/a"), U(u"http://h/a"));
    EXPECT_NE(U(u"http://h/a"), U(u"http://H/a"));
    EXPECT_EQ(URLValue(), URLValue());
    EXPECT_NE(URLValue(), U(u"a"));
    EXPECT_EQ(qHash(U(u"http://h/a")), qHash(U(u"http://h/a")));
}

TEST(URLValue, ResolvesReferencesWithParameters)
{
    const URLValue base = U(u"http://a/b/c/d;p?q");
    const StringCase cases[] = {
        {u"g", u"http://a/b/c/g"},
        {u"./g", u"http://a/b/c/g"},
        {u"g/", u"http://a/b/c/g/"},
        {u"/g", u"http://a/g"},
        {u"//g", u"http://g"},
        {u"?y", u"http://a/b/c/d;p?y"},
        {u"g?y", u"http://a/b/c/g?y"},
        {u"#s", u"http://a/b/c/d;p?q#s"},
        {u"g#s", u"http://a/b/c/g#s"},
        {u";x", u"http://a/b/c/d;x"},
        {u"g;x", u"http://a/b/c/g;x"},
        {u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
        {u"", u"http://a/b/c/d;p?q"},
        {u".", u"http://a/b/c/"},
        {u"./", u"http://a/b/c/"},
        {u"..", u"http://a/b/"},
        {u"../g", u"http://a/b/g"},
        {u"../..", u"http://a/"},
        {u"../../g", u"http://a/g"},
        {u"../../../g", u"http://a/g"},
        {u"g/./h/../i", u"http://a/b/c/g/i"},
        {u"g:h", u"g:h"},
        {u"a b", nullptr},
        {nullptr, nullptr},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(URLValue::URLWithString(S(c.in), base)), c.out);
    }
    EXPECT_EQ(textOf(URLValue::URLWithString(QStringLiteral("x"), U(u"http://h"))),
              QStringLiteral("http://h/x"));
    EXPECT_EQ(textOf(URLValue::URLWithString(QStringLiteral("b"), URLValue())),
              QStringLiteral("b"));
    // An opaque base takes fragment references only.
    const URLValue mail = U(u"mailto:a@b.c#x");
    EXPECT_EQ(textOf(URLValue::URLWithString(QStringLiteral("#f"), mail)),
              QStringLiteral("mailto:a@b.c#f"));
    EXPECT_TRUE(URLValue::URLWithString(QStringLiteral("g"), mail).isNull());
}

// The resolution examples of RFC 3986 (5.4), with this type's ";" rule: a
// reference of parameters only keeps the base's last segment, and
// parameters are not path segments.
TEST(URLValue, ResolvesTheStandardExamples)
{
    const URLValue base = U(u"http://a/b/c/d;p?q");
    const StringCase cases[] = {
        // Normal examples.
        {u"g:h", u"g:h"},
        {u"g", u"http://a/b/c/g"},
        {u"./g", u"http://a/b/c/g"},
        {u"g/", u"http://a/b/c/g/"},
        {u"/g", u"http://a/g"},
        {u"//g", u"http://g"},
        {u"?y", u"http://a/b/c/d;p?y"},
        {u"g?y", u"http://a/b/c/g?y"},
        {u"#s", u"http://a/b/c/d;p?q#s"},
        {u"g#s", u"http://a/b/c/g#s"},
        {u"g?y#s", u"http://a/b/c/g?y#s"},
        {u";x", u"http://a/b/c/d;x"},
        {u"g;x", u"http://a/b/c/g;x"},
        {u"g;x?y#s", u"http://a/b/c/g;x?y#s"},
        {u"", u"http://a/b/c/d;p?q"},
        {u".", u"http://a/b/c/"},
        {u"./", u"http://a/b/c/"},
        {u"..", u"http://a/b/"},
        {u"../", u"http://a/b/"},
        {u"../g", u"http://a/b/g"},
        {u"../..", u"http://a/"},
        {u"../../", u"http://a/"},
        {u"../../g", u"http://a/g"},
        // Abnormal examples.
        {u"../../../g", u"http://a/g"},
        {u"../../../../g", u"http://a/g"},
        {u"/./g", u"http://a/g"},
        {u"/../g", u"http://a/g"},
        {u"g.", u"http://a/b/c/g."},
        {u".g", u"http://a/b/c/.g"},
        {u"g..", u"http://a/b/c/g.."},
        {u"..g", u"http://a/b/c/..g"},
        {u"./../g", u"http://a/b/g"},
        {u"./g/.", u"http://a/b/c/g/"},
        {u"g/./h", u"http://a/b/c/g/h"},
        {u"g/../h", u"http://a/b/c/h"},
        {u"g;x=1/./y", u"http://a/b/c/g;x=1/./y"},
        {u"g;x=1/../y", u"http://a/b/c/g;x=1/../y"},
        {u"g?y/./x", u"http://a/b/c/g?y/./x"},
        {u"g?y/../x", u"http://a/b/c/g?y/../x"},
        {u"g#s/./x", u"http://a/b/c/g#s/./x"},
        {u"g#s/../x", u"http://a/b/c/g#s/../x"},
        {u"http:g", u"http:g"},
        // Dot segments at the end of absolute and network paths.
        {u"/a/b/..", u"http://a/a/"},
        {u"/a/b/../../..", u"http://a/"},
        {u"/a/b/.", u"http://a/a/b/"},
        {u"//g/x/../y", u"http://g/y"},
        {u"//g/x/..", u"http://g/"},
        // A bare "?" is an empty query.
        {u"?", u"http://a/b/c/d;p?"},
        {u"?#s", u"http://a/b/c/d;p?#s"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(URLValue::URLWithString(S(c.in), base)), c.out);
    }
}

TEST(URLResolving, LinksLoseTheirDotSegments)
{
    const URLValue page = U(u"http://a/b/c/d;p?q");
    const StringCase cases[] = {
        {u"/a/b/..", u"http://a/a/"},
        {u"/a/b/../../..", u"http://a/"},
        {u"/./g", u"http://a/g"},
        {u"/../g", u"http://a/g"},
        {u"..", u"http://a/b/"},
        {u"../..", u"http://a/"},
        {u"g/..", u"http://a/b/c/"},
        {u"//g/x/..", u"http://g/"},
        {u"http://x/a/b/..", u"http://x/a/"},
        {u"http://x/a/./b/.", u"http://x/a/b/"},
        {u"http://x/a/b/../?q", u"http://x/a/?q"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(varno::URLRelativeTo(page, S(c.in))), c.out);
    }
}

TEST(URLValue, StandardizedURLResolvesDotSegments)
{
    EXPECT_EQ(textOf(U(u"http://h/a/./b/../c?x=/../#f").standardizedURL()),
              QStringLiteral("http://h/a/c?x=/../#f"));
    EXPECT_EQ(textOf(U(u"http://h/../../etc/x").standardizedURL()),
              QStringLiteral("http://h/etc/x"));
    const URLValue plain = U(u"http://h/a/.b/c..");
    EXPECT_TRUE(isSameString(plain.standardizedURL().absoluteString(), plain.absoluteString()));
    EXPECT_EQ(textOf(U(u"mailto:a/../b").standardizedURL()), QStringLiteral("mailto:a/../b"));
}

TEST(URLValue, WithoutUserInfo)
{
    EXPECT_EQ(textOf(U(u"http://u:p@h:81/x").withoutUserInfo()), QStringLiteral("http://h:81/x"));
    EXPECT_EQ(textOf(U(u"http://h/x").withoutUserInfo()), QStringLiteral("http://h/x"));
}

class URLFileTest : public zarotest::ScratchDirTest {};

TEST_F(URLFileTest, FileURLWithPath)
{
    EXPECT_EQ(textOf(URLValue::fileURLWithPath(QStringLiteral("/tmp/a b;c?d#e%f[g]/\u00e9"))),
              QStringLiteral("file:///tmp/a%20b%3Bc%3Fd%23e%25f%5Bg%5D/%C3%A9"));
    const URLValue file = URLValue::fileURLWithPath(QStringLiteral("/x/a b;c?d#e%f"));
    EXPECT_EQ(file.path(), QStringLiteral("/x/a b;c?d#e%f"));
    EXPECT_TRUE(file.isFileURL());
    EXPECT_TRUE(file.host().isEmpty());

    // An existing folder gets its slash; a missing path does not.
    const QString folder = path(QStringLiteral("sub"));
    ASSERT_TRUE(QDir().mkpath(folder));
    EXPECT_TRUE(URLValue::fileURLWithPath(folder).absoluteString().endsWith(QLatin1Char('/')));
    EXPECT_FALSE(URLValue::fileURLWithPath(folder + QStringLiteral("x"))
                     .absoluteString()
                     .endsWith(QLatin1Char('/')));
    EXPECT_TRUE(URLValue::fileURLWithPath(QStringLiteral("/a"), true)
                    .absoluteString()
                    .endsWith(QLatin1String("/a/")));

    // A relative path is taken from the current folder, "~" included.
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(URLValue::fileURLWithPath(QStringLiteral("~/Documents")).path(),
              (cwd == QLatin1String("/") ? QString() : cwd) + QStringLiteral("/~/Documents"));

    EXPECT_TRUE(URLValue::fileURLWithPath(QString()).isNull());
    EXPECT_TRUE(URLValue::fileURLWithPath(QStringLiteral("")).isNull());
    EXPECT_TRUE(URLValue::fileURLWithPath(QStringLiteral("/a") + QChar(0xD800)).isNull());
}

TEST(URLValue, QUrlAtTheEdges)
{
    const URLValue url = U(u"http://b%C3%BCcher.example:81/a%20b?q=1#f");
    const QUrl q = url.toQUrl();
    EXPECT_TRUE(q.isValid());
    EXPECT_EQ(q.host(QUrl::EncodeUnicode), QStringLiteral("xn--bcher-kva.example"));
    EXPECT_EQ(q.port(), 81);
    EXPECT_EQ(q.path(), QStringLiteral("/a b"));
    EXPECT_FALSE(URLValue().toQUrl().isValid());

    EXPECT_EQ(textOf(URLValue::fromQUrl(QUrl(QStringLiteral("http://b\u00fccher.example/\u00e4")))),
              QStringLiteral("http://xn--bcher-kva.example/%C3%A4"));
    EXPECT_TRUE(URLValue::fromQUrl(QUrl()).isNull());
}

// --- Building URLs -------------------------------------------------------------

TEST(URLBuilding, URLWithStringOrPath)
{
    expectURLs(varno::URLWithStringOrPath,
               {
                   {nullptr, nullptr},
                   {u"", nullptr},
                   {u"www.a.b", u"http://www.a.b"},
                   {u"ftp.a.b", u"ftp://ftp.a.b"},
                   {u"ftpx.a.b", u"ftp://ftpx.a.b"},
                   {u"a.b", nullptr},
                   {u"www.a", nullptr},
                   {u"x.a.b", nullptr},
                   {u".profile", nullptr},
                   {u"http://h/x", u"http://h/x"},
                   {u"x://y", u"x://y"},
                   {u"a b://y", nullptr},
                   {u"http://h/a b", nullptr},
                   {u"someone@example.com", u"mailto:someone@example.com"},
                   {u"mailto:a b@c.d", u"mailto:a%20b@c.d"},
                   {u"Message:<a\"b>", u"Message:%3Ca%22b%3E"},
                   {u"www.a.b c", nullptr},
               });
    const URLValue home = varno::URLWithStringOrPath(QStringLiteral("~/Documents"));
    EXPECT_TRUE(home.isFileURL());
    EXPECT_TRUE(home.path().endsWith(QLatin1String("/~/Documents")));
    EXPECT_EQ(varno::URLWithStringOrPath(QStringLiteral("/etc/x y")).path(),
              QStringLiteral("/etc/x y"));
}

TEST(URLBuilding, URLWithNormalizedStringURL)
{
    expectURLs([](const QString& s) { return varno::URLWithNormalizedStringURL(s); },
               {
                   {nullptr, nullptr},
                   {u"", nullptr},
                   {u"http://h/a b", u"http://h/a%20b"},
                   {u"www.a.b/\u00e4", u"http://www.a.b/%C3%A4"},
                   {u"http://h/%22q%22 \"r\"", u"http://h/%22q%22%20%22r%22"},
                   {u"mailto:\u00e4@b.c", u"mailto:%C3%A4@b.c"},
                   {u"a b", nullptr},
               });
    EXPECT_EQ(textOf(varno::URLWithNormalizedStringURL(QStringLiteral("http://h/\u00e4"),
                                                       kStringEncodingISOLatin1)),
              QStringLiteral("http://h/%E4"));
    EXPECT_EQ(textOf(varno::URLWithUserTypedString(QStringLiteral("  www.a.b\n"))),
              QStringLiteral("http://www.a.b"));
    EXPECT_TRUE(varno::URLWithUserTypedString(QString()).isNull());
}

TEST(URLBuilding, URLWithFormatFillsInOnePass)
{
    EXPECT_EQ(textOf(varno::URLWithFormat(QStringLiteral("%1://%2"), QStringLiteral("http"),
                                          QStringLiteral("h/a%2Fb"))),
              QStringLiteral("http://h/a%2Fb"));
    EXPECT_EQ(textOf(varno::URLWithFormat(QStringLiteral("http://h/"))),
              QStringLiteral("http://h/"));
    EXPECT_TRUE(varno::URLWithFormat(QString()).isNull());
    EXPECT_TRUE(varno::URLWithFormat(QStringLiteral("%1"), QStringLiteral("a b")).isNull());
}

TEST(URLBuilding, ClassFormWithAndWithoutBase)
{
    EXPECT_EQ(textOf(varno::URL(URLValue(), QStringLiteral("www.a.b"))),
              QStringLiteral("http://www.a.b"));
    EXPECT_EQ(textOf(varno::URL(U(u"http://h/d/p"), QStringLiteral("x#a"))),
              QStringLiteral("http://h/d/x"));
    EXPECT_EQ(textOf(varno::URL(U(u"http://h/d/p"), QStringLiteral("x#a"), false)),
              QStringLiteral("http://h/d/x#a"));
    EXPECT_EQ(textOf(varno::URLStandardize(U(u"http://h/d/p"), QStringLiteral("//g//x"), false)),
              QStringLiteral("http://g//x"));
    EXPECT_TRUE(varno::URL(U(u"http://h/"), QString()).isNull());
    EXPECT_TRUE(varno::URL(URLValue(), QString()).isNull());
}

// --- Resolving links -----------------------------------------------------------

TEST(URLResolving, RepairsFiltersAndResolves)
{
    const URLValue page = U(u"https://p/x");
    const StringCase cases[] = {
        {u"//cdn/x.js", u"https://cdn/x.js"},
        {u"feed:host/news", u"http://host/news"},
        {u"feed:http://host/f", u"http://host/f"},
        {u"feed://host/f", u"feed://host/f"},
        {u"ttp://host/", u"http://host/"},
        {u"http://http://host/", u"http://host/"},
        {u"HTTP://HTTP://host/", u"HTTP://host/"},
        {u"hhttp://host/", u"http://host/"},
        {u"http:// http://host/", u"http://host/"},
        {u":http://host/", u"http://host/"},
        {u"emailto:a@b.c", u"mailto:a@b.c"},
        {u"mailto://a@b.c", u"mailto:a@b.c"},
        {u"mailto://", nullptr},
        {u"mailto:http://host/", u"http://host/"},
        {u"a+b://x", u"https://p/a+b://x"},
        {u"aim:goim?screenname=x", u"aim:goim?screenname=x"},
        {u"ymsgr:sendIM?x", u"ymsgr:sendIM?x"},
        {u"javascript:void(0)", nullptr},
        {u"#", nullptr},
        {u"  page.html#top \n", u"https://p/page.html"},
        {u"  ", nullptr},
        {u"", nullptr},
        {nullptr, nullptr},
        {u"://x", nullptr},
        {u"a b.html", u"https://p/a%20b.html"},
        {u"\u00e4.html", u"https://p/%C3%A4.html"},
        {u"http://h//a//./b/../c/.", u"http://h/a/c/"},
        {u"../../a/./b", u"https://p/a/b"},
        {u"x?y=//z", u"https://p/x?y=//z"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(varno::URLRelativeTo(page, S(c.in))), c.out);
    }
    // Without standardizing the link stays as written.
    EXPECT_EQ(textOf(varno::URLRelativeToStandardize(page, QStringLiteral("http://h//a"), false)),
              QStringLiteral("http://h//a"));
    EXPECT_EQ(textOf(varno::URLRelativeTo(page, QStringLiteral("y#f"), false)),
              QStringLiteral("https://p/y#f"));
    // A null page resolves nothing.
    EXPECT_TRUE(varno::URLRelativeTo(URLValue(), QStringLiteral("http://h/")).isNull());
}

TEST(URLResolving, PageCredentialsStayOutOfLinks)
{
    varno::removeAllURLCredentials();
    const URLValue page = U(u"http://u:secret@h/d/p.html");
    const varno::URLCredential credential{QStringLiteral("u"), QStringLiteral("secret")};

    struct Case {
        const char16_t* link;
        const char16_t* result;
        bool stored;
    };
    const Case cases[] = {
        {u"q.html", u"http://h/d/q.html", true},
        {u"/top", u"http://h/top", true},
        {u"http://H/x", u"http://H/x", true},
        {u"//h/y", u"http://h/y", true},
        {u"http://h:80/z", u"http://h:80/z", true},
        {u"http://h:8080/z", u"http://h:8080/z", false},
        {u"https://h/x", u"https://h/x", false},
        {u"http://other/x", u"http://other/x", false},
        {u"//other/y", u"http://other/y", false},
        {u"http://v:w@other/x", u"http://v:w@other/x", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.link).toStdString());
        varno::removeAllURLCredentials();
        const URLValue url = varno::URLRelativeTo(page, S(c.link));
        EXPECT_EQ(textOf(url), S(c.result));
        EXPECT_FALSE(url.absoluteString().contains(QLatin1String("secret")));
        const auto stored = varno::URLCredentialForURL(url);
        EXPECT_EQ(stored.has_value(), c.stored);
        if (c.stored && stored) {
            EXPECT_EQ(*stored, credential);
        }
    }
    // A page with only a user name stores nothing, but its links lose it.
    varno::removeAllURLCredentials();
    EXPECT_EQ(textOf(varno::URLRelativeTo(U(u"http://u@h/d/"), QStringLiteral("x"))),
              QStringLiteral("http://h/d/x"));
    EXPECT_FALSE(varno::URLCredentialForURL(U(u"http://h/d/x")).has_value());
    varno::removeAllURLCredentials();
}

TEST(URLResolving, CredentialStore)
{
    varno::removeAllURLCredentials();
    EXPECT_TRUE(
        varno::storeURLCredential(U(u"HTTP://Host/a"), QStringLiteral("u"), QStringLiteral("p")));
    EXPECT_TRUE(varno::URLCredentialForURL(U(u"http://host:80/b")).has_value());
    EXPECT_FALSE(varno::URLCredentialForURL(U(u"https://host/b")).has_value());
    EXPECT_FALSE(varno::storeURLCredential(U(u"mailto:a@b"), QStringLiteral("u"), QString()));
    EXPECT_FALSE(varno::storeURLCredential(URLValue(), QStringLiteral("u"), QString()));
    varno::removeURLCredential(U(u"http://host/"));
    EXPECT_FALSE(varno::URLCredentialForURL(U(u"http://host/b")).has_value());
    EXPECT_EQ(varno::effectivePortOfURL(U(u"https://h/")), 443);
    EXPECT_EQ(varno::effectivePortOfURL(U(u"ftp://h:2121/")), 2121);
}

TEST_F(URLFileTest, LinksOnPagesOnDisk)
{
    const URLValue page = URLValue::fileURLWithPath(QStringLiteral("/dir/page.html"));
    const StringCase cases[] = {
        {u"other.html", u"file:///dir/other.html"},
        {u"a%20b.html#top", u"file:///dir/a%20b.html#top"},
        {u"#top", u"file:///dir/page.html#top"},
        {u"/x//y/", u"file:///x/y"},
        {u"../up.html", u"file:///up.html"},
        {u"../../../../etc", u"file:///etc/"},
        {u"sub/./x.html", u"file:///dir/sub/x.html"},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(varno::URLRelativeTo(page, S(c.in))), c.out);
    }
    // A folder's URL is its own directory.
    EXPECT_EQ(textOf(varno::URLRelativeTo(U(u"file:///dir/sub/"), QStringLiteral("x.html"))),
              QStringLiteral("file:///dir/sub/x.html"));
    // "~" links are expanded.
    EXPECT_EQ(varno::URLRelativeTo(page, QStringLiteral("~/x")).path(),
              QDir::homePath() + QStringLiteral("/x"));
}

TEST(URLResolving, AbsoluteStringsUsingBaseURL)
{
    const QStringList links = {QStringLiteral("a"), QStringLiteral("javascript:x()"),
                               QStringLiteral("//c/d"), QString(), QStringLiteral("#")};
    EXPECT_EQ(varno::absoluteStringsUsingBaseURL(links, U(u"http://h/x/")),
              (QStringList{QStringLiteral("http://h/x/a"), QStringLiteral("http://c/d")}));
    EXPECT_TRUE(varno::absoluteStringsUsingBaseURL(links, URLValue()).isEmpty());
}

// --- Composing -------------------------------------------------------------------

TEST(URLComposing, AnchorsAndSchemes)
{
    const URLValue url = U(u"http://h/a?b#c");
    EXPECT_EQ(textOf(varno::URLWithAnchor(url, QStringLiteral("d"))),
              QStringLiteral("http://h/a?b#d"));
    EXPECT_EQ(textOf(varno::URLWithAnchor(U(u"http://h/a"), QStringLiteral("d"))),
              QStringLiteral("http://h/a#d"));
    EXPECT_TRUE(
        isSameString(varno::URLWithAnchor(url, QString()).absoluteString(), url.absoluteString()));
    EXPECT_TRUE(varno::URLWithAnchor(url, QStringLiteral("a b")).isNull());
    EXPECT_EQ(textOf(varno::URLWithoutAnchor(url)), QStringLiteral("http://h/a?b"));
    EXPECT_EQ(textOf(varno::URLWithoutAnchor(U(u"http://h/"))), QStringLiteral("http://h/"));
    EXPECT_TRUE(varno::URLWithoutAnchor(URLValue()).isNull());

    EXPECT_EQ(textOf(varno::URLWithScheme(url, QStringLiteral("https"))),
              QStringLiteral("https://h/a?b#c"));
    EXPECT_EQ(textOf(varno::URLWithScheme(U(u"file:///a"), QStringLiteral("http"))),
              QStringLiteral("file:///a"));
    EXPECT_EQ(textOf(varno::URLWithScheme(url, QString())), url.absoluteString());
    EXPECT_TRUE(varno::URLWithScheme(URLValue(), QStringLiteral("x")).isNull());
}

TEST(URLComposing, URLForUser)
{
    EXPECT_EQ(textOf(varno::URLForUser(U(u"http://h:8080/p;x?q#f"), QStringLiteral("me"),
                                       QStringLiteral("pw"))),
              QStringLiteral("http://me:pw@h:8080/p;x?q#f"));
    const URLValue odd = varno::URLForUser(U(u"http://h/p"), QStringLiteral("a@b#c"),
                                           QStringLiteral("p:w/%41 \u00e9"));
    EXPECT_EQ(textOf(odd), QStringLiteral("http://a%40b%23c:p%3Aw%2F%2541%20%C3%A9@h/p"));
    EXPECT_EQ(odd.user(), QStringLiteral("a@b#c"));
    EXPECT_EQ(odd.password(), QStringLiteral("p:w/%41 \u00e9"));
    EXPECT_EQ(odd.host(), QStringLiteral("h"));
    const URLValue url = U(u"http://h/p");
    EXPECT_TRUE(
        isSameString(varno::URLForUser(url, QString(), QStringLiteral("p")).absoluteString(),
                     url.absoluteString()));
    EXPECT_EQ(textOf(varno::URLForUser(url, QStringLiteral("u"), QString())), url.absoluteString());
}

TEST_F(URLFileTest, WebViewForms)
{
    const StringCase webKit[] = {
        {u"http://localhost:8080/x?y#z", u"http://127.0.0.1:8080/x?y#z"},
        {u"http://u:p@LocalHost/x", u"http://u:p@127.0.0.1/x"},
        {u"feed://host/x", u"http://host/x"},
        {u"feed:http://host/x", u"http://host/x"},
        {u"file:///a", u"file:///a"},
        {u"https://h/", u"https://h/"},
    };
    for (const StringCase& c : webKit) {
        SCOPED_TRACE(S(c.in).toStdString());
        expectSame(textOf(varno::WebKitURL(U(c.in))), c.out);
    }
    EXPECT_TRUE(varno::WebKitURL(URLValue()).isNull());

    const QString existing = writeFixture(QStringLiteral("page.html"), "<html/>");
    const URLValue file = URLValue::fileURLWithPath(existing);
    EXPECT_EQ(varno::baseURLForWebKit(file), file);
    EXPECT_TRUE(varno::baseURLForWebKit(URLValue::fileURLWithPath(path(QStringLiteral("missing"))))
                    .isNull());
    EXPECT_EQ(textOf(varno::baseURLForWebKit(U(u"feed://h/f"))), QStringLiteral("http://h/f"));
    EXPECT_EQ(textOf(varno::baseURLForWebKit(U(u"HTTPS://h/"))), QStringLiteral("HTTPS://h/"));
    EXPECT_TRUE(varno::baseURLForWebKit(U(u"mailto:a@b.c")).isNull());
    EXPECT_TRUE(varno::baseURLForWebKit(U(u"a/b")).isNull());
    EXPECT_EQ(textOf(varno::baseURLForWebKitUsingAnchor(U(u"http://h/#a"), QStringLiteral("b"))),
              QStringLiteral("http://h/#b"));
    EXPECT_TRUE(varno::baseURLForWebKitUsingAnchor(U(u"ftp://h/"), QStringLiteral("b")).isNull());

    expectStrings(varno::WebKitStringURL, {
                                              {nullptr, nullptr},
                                              {u"FEED://h/x", u"http://h/x"},
                                              {u"feed:", u"http:"},
                                              {u"http://h", u"http://h"},
                                          });
}

TEST(URLComposing, IsHostEqualTo)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    const Case cases[] = {
        {u"http://H.example/a", u"https://h.EXAMPLE:81/b", true},
        {u"http://h/", u"http://h2/", false},
        {u"file:///a", u"file:///b", true},
        {u"file:///a", u"http://h/", false},
        {u"http://h/", u"file:///a", false},
        {u"http:///a", u"ftp:///b", true},
        {u"mailto:a@b", u"mailto:a@b", false},
        {u"http://h/", nullptr, false},
        {nullptr, u"http://h/", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.a).toStdString() + " " + S(c.b).toStdString());
        EXPECT_EQ(varno::isHostEqualTo(U(c.a), U(c.b)), c.equal);
    }
}

TEST(URLComposing, HostNameCoding)
{
    expectStrings(varno::encodeHostName, {
                                             {nullptr, nullptr},
                                             {u"", u""},
                                             {u"B\u00fccher.example", u"xn--bcher-kva.example"},
                                             {u"Plain.Example", u"Plain.Example"},
                                         });
    expectStrings(varno::decodeHostName, {
                                             {nullptr, nullptr},
                                             {u"xn--bcher-kva.example", u"b\u00fccher.example"},
                                             {u"Plain.Example", u"Plain.Example"},
                                             {u"www.XN--BCHER-KVA.de", u"www.b\u00fccher.de"},
                                             {u"b\u00fccher", u"b\u00fccher"},
                                         });
}

// --- The normal form -----------------------------------------------------------------

TEST(URLNormalForm, StandardizedStringURL)
{
    expectStrings(varno::standardizedStringURL,
                  {
                      {nullptr, nullptr},
                      {u"", u""},
                      {u"http://host//a///b/.", u"http://host/a/b"},
                      {u"http://host/a/..", u"http://host/a"},
                      {u"http://host//x?y=//z", u"http://host/x?y=//z"},
                      {u"http://h/a;b//c/.", u"http://h/a;b//c/."},
                      {u"..", u""},
                      {u".", u""},
                      {u"//a", u"/a"},
                      {u"http:///a", u"http://a"},
                      {u"http://h/a/./..", u"http://h/a"},
                      {u"http://h/a/b/", u"http://h/a/b/"},
                      // A file URL keeps its empty host.
                      {u"file:///a", u"file:///a"},
                      {u"FILE:////a//b/.", u"FILE:///a/b"},
                      {u"file://a//b", u"file://a/b"},
                  });
    const QString plain = QStringLiteral("http://h/a/b");
    EXPECT_TRUE(isSameString(varno::standardizedStringURL(plain), plain));
    EXPECT_TRUE(isSameString(varno::standardizedStringURL(QStringLiteral("..")), emptyString));

    EXPECT_EQ(varno::standardizedStringURL(U(u"http://h//x")), QStringLiteral("http://h/x"));
    EXPECT_EQ(varno::standardizedStringURL(U(u"file:///a/./b/../c/")), QStringLiteral("/a/c"));
    EXPECT_TRUE(varno::standardizedStringURL(URLValue()).isNull());
}

TEST(URLNormalForm, SimplifiedStringURL)
{
    expectStrings(varno::simplifiedStringURL,
                  {
                      {nullptr, nullptr},
                      {u"HTTP://WWW.Site.A/Index.html#top", u"http://site.a"},
                      {u"https://www.h/a%20b/?x=&PHPSESSID=1&y=2", u"https://h/a b/?y=2"},
                      {u"http://h/forum/?page=main.php", u"http://h/forum"},
                      {u"http://h//a//", u"http://h/a"},
                      {u"http://h/A%2fB", u"http://h/a/b"},
                  });
    EXPECT_EQ(varno::simplifiedStringURLByRemovingSessionIDs(
                  QStringLiteral("HTTP://WWW.h/Index.html?sid=ab#top"), false, true, true, false),
              QStringLiteral("http://h/index.html?sid=ab#top"));
    EXPECT_EQ(varno::simplifiedStringURL(U(u"http://www.h/a/")), QStringLiteral("http://h/a"));
    EXPECT_EQ(varno::simplifiedStringURL(U(u"file:///A/./b/")), QStringLiteral("/A/b"));
}

TEST(URLNormalForm, RemovingSessionIDs)
{
    expectStrings(varno::stringURLByRemovingSessionIDs,
                  {
                      {nullptr, nullptr},
                      {u"", u""},
                      {u"http://h/a.php?x=1&PHPSESSID=abc&y=2", u"http://h/a.php?x=1&y=2"},
                      {u"http://h/a?sid=1234", u"http://h/a?sid=1234"},
                      {u"http://h/a?sid=ab12", u"http://h/a"},
                      {u"http://h/a?x=1&jsessionid=Z9&y", u"http://h/a?x=1&y"},
                      {u"http://h/a;jsessionid=Z9?q=1", u"http://h/a;q=1"},
                      {u"http://h/a?x=1&sessionid=9", u"http://h/a?x=1"},
                      {u"http://h/a?affid=1&b=2", u"http://h/a?b=2"},
                      {u"http://h/a?AFFID=1&b=2", u"http://h/a?AFFID=1&b=2"},
                      {u"http://h/a?cid=12&sid=ab", u"http://h/a?cid=12&sid=ab"},
                      {u"http://h/a?cid=x1&b=2", u"http://h/a?b=2"},
                      {u"http://h/a?p_sid=q&b=2", u"http://h/a?b=2"},
                      {u"http://h/a?xsid=ab&sid=cd", u"http://h/a?xsid=ab&sid=cd"},
                      // Always: ccbill, nats, _fb_noscript.
                      {u"http://h/a?ccbill=1&nats=2&_fb_noscript=3&k=4", u"http://h/a?k=4"},
                      // HTML and PHP pages: pi, cache; HTML pages: CMP, ATT.
                      {u"http://h/a.html?pi=1&CACHE=2&CMP=3&ATT=4&k", u"http://h/a.html?k"},
                      {u"http://h/a.php?pi=1&CMP=3", u"http://h/a.php?CMP=3"},
                      {u"http://h/a?pi=1&cache=2", u"http://h/a?pi=1&cache=2"},
                      // ASP and PHP pages: lsrc.
                      {u"http://h/a.aspx?LSRC=1&k", u"http://h/a.aspx?k"},
                      {u"http://h/a.html?lsrc=1", u"http://h/a.html?lsrc=1"},
                      // random goes once an id parameter was seen.
                      {u"http://h/a?uid=1&random=2", u"http://h/a?uid=1"},
                      {u"http://h/a?random=2", u"http://h/a?random=2"},
                      // Login and registration pages lose their query.
                      {u"http://h/login?next=/a", u"http://h/login"},
                      {u"http://h/register?x", u"http://h/register"},
                      {u"http://h/w.html?widgetType=x", u"http://h/w.html"},
                  });
    const QString plain = QStringLiteral("http://h/a?x=1");
    EXPECT_TRUE(isSameString(varno::stringURLByRemovingSessionIDs(plain), plain));
}

TEST(URLNormalForm, RemovingEmptyParamsAndIndexPages)
{
    expectStrings(varno::stringURLByRemovingEmptyParams,
                  {
                      {nullptr, nullptr},
                      {u"http://h/a?x=&y=&z=1", u"http://h/a?z=1"},
                      {u"http://h/a?z=1&x=", u"http://h/a?z=1"},
                      {u"http://h/a?x=", u"http://h/a"},
                      {u"http://h/a;p=;q=1", u"http://h/a;q=1"},
                      {u"http://h/a?z=1&x=&", u"http://h/a?z=1&"},
                      {u"http://h/a=&b", u"http://h/a=&b"},
                      {u"http://h/a?b=1", u"http://h/a?b=1"},
                  });
    expectStrings(varno::stringURLByRemovingIndexPages,
                  {
                      {nullptr, nullptr},
                      {u"http://h/index.php", u"http://h"},
                      {u"http://h/index.php5", u"http://h/index.php5"},
                      {u"http://host/a/index.html", u"http://host/a"},
                      {u"http://h/a/INDEX.SHTML", u"http://h/a"},
                      {u"http://h/index.htm", u"http://h"},
                      {u"http://h/x/index.cgi", u"http://h/x"},
                      {u"/index.php", u""},
                      {u"http://h/main.html", u"http://h/main.html"},
                  });
    EXPECT_EQ(varno::stringURLByRemovingIndexPages(U(u"http://h/a/index.asp")),
              QStringLiteral("http://h/a"));
    EXPECT_EQ(varno::stringURLByRemovingEmptyParams(U(u"http://h/?a=")),
              QStringLiteral("http://h/"));
}

TEST(URLNormalForm, AnchorsAndEquality)
{
    expectStrings(varno::stringURLWithoutAnchor, {
                                                     {nullptr, nullptr},
                                                     {u"http://h/a#b#c", u"http://h/a"},
                                                     {u"#x", u""},
                                                     {u"http://h/", u"http://h/"},
                                                 });
    EXPECT_EQ(varno::stringURLWithoutAnchor(U(u"file:///a#b")), QStringLiteral("file:///a"));

    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool equal;
    };
    const Case cases[] = {
        {u"http://H//a/#x", u"http://h/A", true}, {u"http://h/a/.", u"http://h/a", true},
        {u"http://h/a?q", u"http://h/a?Q", true}, {u"http://h/a", u"http://h/b", false},
        {u"http://www.h/", u"http://h/", false},  {u"", u"", true},
        {u"http://h/", nullptr, false},           {nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.a).toStdString() + " " + S(c.b).toStdString());
        EXPECT_EQ(varno::isEqualToStringURL(S(c.a), S(c.b)), c.equal);
    }
}

TEST(URLNormalForm, FileURLFormsGiveTheirPath)
{
    const URLValue file = U(u"file:///a//b/./c/?x");
    EXPECT_EQ(varno::stringURLByRemovingSessionIDs(file), QStringLiteral("/a/b/c"));
    EXPECT_EQ(varno::stringURLByRemovingEmptyParams(file), QStringLiteral("/a/b/c"));
    EXPECT_EQ(varno::stringURLByRemovingIndexPages(file), QStringLiteral("/a/b/c"));
    for (const URLValue& url : {URLValue(), U(u"mailto:x")}) {
        EXPECT_EQ(varno::stringURLByRemovingSessionIDs(url).isNull(), url.isNull());
        EXPECT_EQ(varno::simplifiedStringURL(url).isNull(), url.isNull());
    }
}

// --- Bad input ---------------------------------------------------------------------

TEST(URLBadInput, NullURLAndNullStrings)
{
    const URLValue nil;
    EXPECT_TRUE(nil.resourceSpecifier().isNull());
    EXPECT_TRUE(nil.user().isNull());
    EXPECT_TRUE(nil.rawPath().isNull());
    EXPECT_TRUE(nil.standardizedURL().isNull());
    EXPECT_TRUE(nil.withoutUserInfo().isNull());
    EXPECT_FALSE(nil.canBeDecomposed());
    EXPECT_TRUE(varno::URLRelativeTo(nil, QStringLiteral("x")).isNull());
    EXPECT_TRUE(varno::URLWithAnchor(nil, QStringLiteral("x")).isNull());
    EXPECT_TRUE(varno::URLForUser(nil, QStringLiteral("u"), QStringLiteral("p")).isNull());
    EXPECT_TRUE(varno::WebKitURL(nil).isNull());
    EXPECT_TRUE(varno::baseURLForWebKit(nil).isNull());
    EXPECT_FALSE(varno::isHostEqualTo(nil, nil));
    EXPECT_TRUE(
        varno::simplifiedStringURLByRemovingSessionIDs(nil, true, true, true, true).isNull());
    EXPECT_TRUE(varno::stringURLWithoutAnchor(nil).isNull());

    const QString null;
    EXPECT_TRUE(varno::URLWithStringOrPath(null).isNull());
    EXPECT_TRUE(varno::URLWithNormalizedStringURL(null).isNull());
    EXPECT_TRUE(varno::URLRelativeTo(U(u"http://h/"), null).isNull());
    EXPECT_TRUE(varno::standardizedStringURL(null).isNull());
    EXPECT_TRUE(varno::simplifiedStringURL(null).isNull());
    EXPECT_TRUE(varno::stringURLByRemovingSessionIDs(null).isNull());
    EXPECT_TRUE(varno::stringURLByRemovingEmptyParams(null).isNull());
    EXPECT_TRUE(varno::stringURLByRemovingIndexPages(null).isNull());
    EXPECT_TRUE(varno::encodeHostName(null).isNull());
    EXPECT_TRUE(varno::WebKitStringURL(null).isNull());
    EXPECT_FALSE(varno::isEqualToStringURL(null, null));
}

// Texts made of the characters URLs break on: every operation answers
// something (often null) and never reads past the end.
TEST(URLBadInput, RandomTextsNeverBreakTheOperations)
{
    const QString alphabet =
        QStringLiteral("/:.?#;&=@%[]~+ aZ09\"<>\\") + QChar(0) + QChar(0xE9) + QChar(0xD800);
    QRandomGenerator random(20240611);
    const URLValue pages[] = {U(u"http://u:p@h/d/p.html?q#f"), U(u"file:///dir/p.html"),
                              U(u"mailto:a@b.c")};
    for (int i = 0; i < 3000; ++i) {
        QString text;
        const int length = int(random.bounded(14));
        for (int k = 0; k < length; ++k)
            text += alphabet.at(int(random.bounded(alphabet.size())));
        if (random.bounded(2)) text.prepend(QStringLiteral("http://"));

        const URLValue url = URLValue::URLWithString(text);
        if (!url.isNull()) {
            EXPECT_EQ(url.absoluteString(), text);
            (void)url.standardizedURL();
            (void)url.path();
            (void)url.host();
        }
        (void)varno::URLWithNormalizedStringURL(text);
        (void)varno::standardizedStringURL(text);
        (void)varno::simplifiedStringURL(text);
        (void)varno::stringURLByRemovingEmptyParams(text);
        (void)varno::isEqualToStringURL(text, text);
        for (const URLValue& page : pages) {
            const URLValue resolved = varno::URLRelativeTo(page, text);
            EXPECT_FALSE(resolved.absoluteString().contains(QLatin1String("u:p@")));
        }
    }
    varno::removeAllURLCredentials();
}
