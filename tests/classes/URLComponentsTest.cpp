/*
 * Pins down, with literal inputs and outputs, how the varno URL helpers split and invert host
 * names, read and edit paths, choose base directories, build display strings and map URLs to
 * mirror paths on disk. Tables of cases turn a UTF-16 literal into a URL, run one helper on it and
 * compare the result, with nullptr standing for a null URL or null string. The mirror path tests
 * add a second check that does not depend on the expected text: the result must stay within its
 * folder and use names that fit the file system. Generated URLs at the end rely on that check
 * alone. The tests share no state, so they can run in any order.
 */
#include "Classes/urls/URLComponents.h"
#include "Classes/urls/URLMirrorPaths.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <ostream>

using varno::URLValue;

namespace {

// Keeps null and empty apart: nullptr gives a null QString, while u"" gives an empty one that is
// not null. The case tables depend on this to pass null folders, extensions and URLs to the
// helpers.
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

URLValue U(const char16_t* s)
{
    return URLValue::URLWithString(S(s));
}

// Serves URLs assembled at run time, such as those with a 300-character name. The other overload
// takes literals and is the one that accepts nullptr.
URLValue U(const QString& s)
{
    return URLValue::URLWithString(s);
}

QStringList L(std::initializer_list<const char16_t*> items)
{
    QStringList list;
    for (const char16_t* item : items)
        list.append(S(item));
    return list;
}

// QString's == treats a null string and an empty one as equal, so the first check alone would pass
// if a helper returned null where "" is expected. The second check tells them apart.
void expectSame(const QString& actual, const char16_t* expected)
{
    EXPECT_EQ(actual, S(expected));
    EXPECT_EQ(actual.isNull(), expected == nullptr);
}

struct URLCase {
    const char16_t* url; // nullptr: the null URL
    // As with url, nullptr is distinct from u"": it demands a null result, not just an empty one.
    const char16_t* out;
};

// Runs one helper over a table. The exact function pointer type selects the overload that takes
// just a URL and returns a QString; a helper with another signature has to be wrapped in a lambda
// without captures, which converts to this pointer.
void expectForURLs(QString (*f)(const URLValue&), std::initializer_list<URLCase> cases)
{
    for (const URLCase& c : cases) {
        // Adds the URL to the failure message, since every row fails at the same source line.
        SCOPED_TRACE(S(c.url).toStdString());
        expectSame(f(U(c.url)), c.out);
    }
}

// What every mirror path must satisfy: the folder or inside it, no "." or ".."
// component, no NUL, every name within 255 UTF-8 bytes.
void expectInside(const QString& path, const QString& folder)
{
    // The folder must be given without a trailing slash, because one is added before comparing.
    // That slash matters: with folder "/F", a sibling such as "/Fx/a" would pass a bare prefix
    // test but fails here.
    SCOPED_TRACE(path.toStdString());
    EXPECT_FALSE(path.contains(QChar(0)));
    if (path == folder) return;
    EXPECT_TRUE(path.startsWith(folder + QLatin1Char('/')));
    // Skips the folder and its slash, then looks at each name. Splitting keeps empty parts, so
    // "/F/a//b" and "/F/a/" both fail on an empty name.
    for (const QString& name : path.mid(folder.size() + 1).split(QLatin1Char('/'))) {
        EXPECT_FALSE(name.isEmpty());
        EXPECT_NE(name, QStringLiteral("."));
        EXPECT_NE(name, QStringLiteral(".."));
        // The limit counts UTF-8 bytes, not characters: 200 letters U+00E9 make 400 bytes and
        // would fail although the string is shorter than 255.
        EXPECT_LE(name.toUtf8().size(), 255);
    }
}

} // namespace

// --- Host names ------------------------------------------------------------------

TEST(URLHostComponents, InvertedHostComponentsWithLimits)
{
    const QString host = QStringLiteral("WWW.Site.Org");
    EXPECT_EQ(varno::invertedHostComponents(host, 0), L({u"org", u"site", u"www"}));
    EXPECT_EQ(varno::invertedHostComponents(host), L({u"org", u"site", u"www"}));
    EXPECT_EQ(varno::invertedHostComponents(host, 2), L({u"org", u"site.www"}));
    EXPECT_EQ(varno::invertedHostComponents(host, 1), L({u"org.site.www"}));
    EXPECT_EQ(varno::invertedHostComponents(host, 3), L({u"org", u"site", u"www"}));
    EXPECT_EQ(varno::invertedHostComponents(QStringLiteral("a..b."), 0), L({u"b", u"a"}));
    EXPECT_TRUE(varno::invertedHostComponents(QString()).isEmpty());
    EXPECT_TRUE(varno::invertedHostComponents(QStringLiteral("")).isEmpty());
    EXPECT_EQ(varno::invertedHostComponents(U(u"http://WWW.Site.Org/x"), 2),
              L({u"org", u"site.www"}));
    EXPECT_TRUE(varno::invertedHostComponents(U(u"mailto:a@b.c")).isEmpty());
}

TEST(URLHostComponents, JoinedLastComponentIsShortenedByBytes)
{
    const QString a150(150, QLatin1Char('a'));
    // 300 ASCII characters: 247 of them and the CRC-32.
    const QStringList ascii = varno::invertedHostComponents(
        a150 + QLatin1Char('.') + QString(149, QLatin1Char('b')) + QStringLiteral(".com"), 2);
    // Ends the test if the size is wrong, since at(1) below needs two components.
    ASSERT_EQ(ascii.size(), 2);
    // The joined text is 149 b, a dot and 150 a, 300 bytes in all. Eight bytes are kept for the
    // hexadecimal checksum, leaving 255 - 8 = 247: the 149 b, the dot and 97 a.
    EXPECT_EQ(ascii.at(1), QString(149, QLatin1Char('b')) + QLatin1Char('.') + QString(97, 'a') +
                               QStringLiteral("2029df73"));
    EXPECT_EQ(ascii.at(1).size(), 255);

    // Fewer than 255 characters can still be more than 255 bytes.
    const QStringList wide = varno::invertedHostComponents(
        a150 + QLatin1Char('.') + QString(149, QChar(0xE9)) + QStringLiteral(".com"), 2);
    ASSERT_EQ(wide.size(), 2);
    // U+00E9 takes two bytes in UTF-8, so 123 of them use 246 of the 247 bytes available and a
    // 124th would need 248. With the checksum the name has 254 bytes, one under the limit, because
    // a character is not split to fill it.
    EXPECT_EQ(wide.at(1), QString(123, QChar(0xE9)) + QStringLiteral("eb1e686f"));
    EXPECT_LE(wide.at(1).toUtf8().size(), 255);

    // A single label is never joined, so it stays whole.
    const QString label(300, QLatin1Char('x'));
    // Two labels fit a limit of 2, so nothing is joined and the 300-character label comes back at
    // full length. Code that makes file names from these components must therefore shorten them
    // itself, as the path builders tested further down do.
    EXPECT_EQ(varno::invertedHostComponents(label + QStringLiteral(".com"), 2),
              (QStringList{QStringLiteral("com"), label}));
}

TEST(URLHostComponents, ShortenedComponent)
{
    const QString a300(300, QLatin1Char('a'));
    EXPECT_EQ(varno::shortenedComponent(a300), QString(247, 'a') + QStringLiteral("89971909"));
    // The second argument reserves bytes for something the caller will add. Reserving 5 lowers the
    // limit to 250, which is 242 characters and the 8 checksum digits, and leaves room for a
    // suffix such as ".html".
    EXPECT_EQ(varno::shortenedComponent(a300, 5), QString(242, 'a') + QStringLiteral("89971909"));
    const QString fits(255, QLatin1Char('a'));
    // Exactly 255 bytes still fits, so the text is returned as it is. On the next check one
    // reserved byte makes the same text too long, and it becomes 246 characters plus the checksum,
    // 254 in all.
    EXPECT_TRUE(isSameString(varno::shortenedComponent(fits), fits));
    EXPECT_EQ(varno::shortenedComponent(fits, 1).size(), 254);
    // A surrogate pair is never cut in half.
    QString emoji;
    // Each of these characters is two UTF-16 units and four UTF-8 bytes, so 70 of them need 280
    // bytes and must be shortened.
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUtf16(u"\U0001F600");
    const QString shortened = varno::shortenedComponent(emoji);
    // The 247 available bytes hold 61 whole characters, 244 bytes, which is 2 * 61 = 122 UTF-16
    // units. The 8 units removed from the end are the checksum digits.
    EXPECT_EQ(shortened.left(shortened.size() - 8), emoji.left(2 * 61));
}

TEST(URLHostComponents, InvertedHostAndHostComponents)
{
    EXPECT_EQ(varno::invertedHost(QStringLiteral("WWW.Site.Org")), QStringLiteral("org.site.www"));
    // Unlike invertedHostComponents, this form keeps empty labels, so the two dots survive. An
    // empty host and a null one both give null.
    EXPECT_EQ(varno::invertedHost(QStringLiteral("a..b")), QStringLiteral("b..a"));
    EXPECT_TRUE(varno::invertedHost(QStringLiteral("")).isNull());
    EXPECT_TRUE(varno::invertedHost(QString()).isNull());
    EXPECT_EQ(varno::invertedHost(U(u"http://a.B.c/")), QStringLiteral("c.b.a"));
    EXPECT_TRUE(varno::invertedHost(U(u"file:///x")).isNull());

    // Labels stay in their written order and the empty one is kept, so positions match the dots in
    // the host. A null host gives an empty list, not a list with one empty label.
    EXPECT_EQ(varno::hostComponents(QStringLiteral("a.b..c")), L({u"a", u"b", u"", u"c"}));
    EXPECT_TRUE(varno::hostComponents(QString()).isEmpty());
    EXPECT_EQ(varno::hostComponents(U(u"http://a.b/")), L({u"a", u"b"}));
    EXPECT_TRUE(varno::hostComponents(U(u"file:///a")).isEmpty());
}

TEST(URLHostComponents, AppendingInvertedHostToPaths)
{
    const QString f = QStringLiteral("/F");
    const QString host = QStringLiteral("WWW.Site.Org");
    EXPECT_EQ(varno::stringByAppendingInvertedHostComponents(host, 2, f),
              QStringLiteral("/F/org/site.www"));
    // This variant takes no limit and keeps the case of the host, giving "Org/Site/WWW", whereas
    // the variant with a limit lower-cases every folder name.
    EXPECT_EQ(varno::stringByAppendingInvertedHostComponentsToPath(host, f),
              QStringLiteral("/F/Org/Site/WWW"));
    EXPECT_EQ(varno::stringByAppendingInvertedHostComponents(host, 3, f),
              QStringLiteral("/F/org/site/www"));
    // A null folder makes the whole result null. A host that yields no labels, whether null or
    // made of dots only, returns the folder unchanged.
    EXPECT_TRUE(varno::stringByAppendingInvertedHostComponentsToPath(host, QString()).isNull());
    EXPECT_EQ(varno::stringByAppendingInvertedHostComponentsToPath(QString(), f), f);
    EXPECT_EQ(varno::stringByAppendingInvertedHostComponentsToPath(QStringLiteral("..."), f), f);
    // Labels from a decoded host cannot leave the folder or be too long.
    EXPECT_EQ(varno::stringByAppendingInvertedHostComponentsToPath(QStringLiteral("a/b..c/"), f),
              QStringLiteral("/F/c-/a-b"));
    const QString longLabel(300, QLatin1Char('x'));
    // invertedHostComponents leaves a lone long label whole, so this shows that the path builder
    // shortens it before using it as a folder name.
    expectInside(varno::stringByAppendingInvertedHostComponentsToPath(longLabel, f), f);
    QString nul = QStringLiteral("a");
    nul += QChar(0);
    expectInside(varno::stringByAppendingInvertedHostComponentsToPath(nul, f), f);
}

// --- Paths ------------------------------------------------------------------------

TEST(URLPaths, ExtensionLastComponentAndFullPath)
{
    // The dot is looked for in the encoded path, so "a%2Ehtml" has no extension. A trailing slash
    // is ignored, and "no extension" is an empty string, never null, even for a null URL.
    expectForURLs(varno::pathExtension, {
                                            {u"http://h/a.html?x", u"html"},
                                            {u"http://h/a", u""},
                                            {u"http://h/a.b/", u"b"},
                                            {u"http://h/a%2Ehtml", u""},
                                            {u"file:///a/b%20c.txt", u"txt"},
                                            {u"mailto:a@b.c", u""},
                                            {nullptr, u""},
                                        });
    // The last name is percent-decoded and a trailing slash is ignored. The root gives "/", a URL
    // with a host but no path gives an empty string, and a mailto or null URL gives null.
    expectForURLs(varno::lastPathComponent, {
                                                {u"http://h/a/b%20c/", u"b c"},
                                                {u"http://h/", u"/"},
                                                {u"http://h", u""},
                                                {u"file:///a/b.txt", u"b.txt"},
                                                {u"mailto:a@b.c", nullptr},
                                                {nullptr, nullptr},
                                            });
    // Web URLs keep their percent-encoding and trailing slash. File URLs give a path for the file
    // system instead, decoded and without the trailing slash.
    expectForURLs(varno::fullPath, {
                                       {u"http://h/a%20b/", u"/a%20b/"},
                                       {u"file:///a%20b/", u"/a b"},
                                       {u"http://h", u""},
                                       {u"mailto:a@b.c", u""},
                                       {nullptr, u""},
                                   });
    EXPECT_EQ(varno::fileSystemPathPOSIXStyle(U(u"file:///a%20b/c/")), QStringLiteral("/a b/c"));
    EXPECT_EQ(varno::fileSystemPathHFSStyle(U(u"file:///a%20b/c")), QStringLiteral("Root:a b:c"));
    EXPECT_TRUE(varno::fileSystemPathHFSStyle(URLValue()).isNull());
}

TEST(URLPaths, AppendingAndDeletingComponents)
{
    struct Case {
        const char16_t* url;
        const char16_t* component;
        const char16_t* out;
    };
    // The text is added as exactly one component: a slash inside it becomes %2F and a semicolon
    // %3B, so it can neither add a level nor start parameters. The result ends in a slash, placed
    // before any query and fragment. An empty component, or a URL such as mailto, comes back
    // unchanged.
    const Case appending[] = {
        {u"http://h/a?q#f", u"b c/d", u"http://h/a/b%20c%2Fd/?q#f"},
        {u"http://h", u"x", u"http://h/x/"},
        {u"file:///a/", u"\u00e9;", u"file:///a/%C3%A9%3B/"},
        {u"http://h/a", u"", u"http://h/a"},
        {u"mailto:a@b", u"x", u"mailto:a@b"},
    };
    for (const Case& c : appending) {
        SCOPED_TRACE(S(c.url).toStdString());
        expectSame(varno::URLByAppendingPathComponent(U(c.url), S(c.component)).absoluteString(),
                   c.out);
    }
    // The lambda turns the returned URL into a string to suit expectForURLs. Deleting also drops
    // the query and fragment, stops at the root, and turns the lone relative name "a" into "./"
    // instead of an empty URL.
    expectForURLs(
        [](const URLValue& u) { return varno::URLByDeletingLastPathComponent(u).absoluteString(); },
        {
            {u"http://h/a/b", u"http://h/a/"},
            {u"http://h/a/b/", u"http://h/a/"},
            {u"http://h/a?q#f", u"http://h/"},
            {u"http://h/", u"http://h/"},
            {u"http://h", u"http://h"},
            {u"a", u"./"},
            {nullptr, nullptr},
        });
}

// --- Directories ------------------------------------------------------------------

TEST(URLDirectories, IsBaseDirectory)
{
    struct Case {
        const char16_t* url;
        bool yes;
    };
    // For web URLs, an extension on the last name, parameters or a non-empty query rules a
    // directory out. A trailing slash outweighs an extension, as in "a.b/", but not a query, as in
    // "dir/?x=1". A bare "?" counts as no query. The file URL is refused even with a trailing
    // slash.
    const Case cases[] = {
        {u"http://h/dir", true},
        {u"http://h/a.html", false},
        {u"http://h/dir/?x=1", false},
        {u"file:///a/", false},
        {u"http://h", true},
        {u"http://h/", true},
        {u"http://h/a.b/", true},
        {u"http://h/dir;p", false},
        {u"http://h/dir?", true},
        {u"mailto:a@b.c", true},
        {nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.url).toStdString());
        EXPECT_EQ(varno::isBaseDirectory(U(c.url)), c.yes);
    }
}

TEST(URLDirectories, BaseDirectory)
{
    // A path that counts as a directory is kept without its trailing slash, so "/a/b" stays whole;
    // otherwise the last name is removed, so "/a/b.html" gives "/a". The fallback is "/", never an
    // empty string. Doubled slashes and "." are left in place here.
    expectForURLs(varno::baseDirectory, {
                                            {u"http://h/a/b.html", u"/a"},
                                            {u"http://h/a/", u"/a"},
                                            {u"http://h/", u"/"},
                                            {u"http://h/a/b", u"/a/b"},
                                            {u"http://h/a?x=1", u"/"},
                                            {u"http://h/a/b;p", u"/a"},
                                            {u"http://h", u"/"},
                                            {u"file:///a/b.txt", u"/a"},
                                            {u"file:///a", u"/"},
                                            {u"http://h//a/./b.html", u"//a/."},
                                            {u"mailto:a@b.c", u"/"},
                                            {nullptr, u"/"},
                                        });
    // Same choice of directory, followed by tidying: "//a/." becomes "/a", and in "/a/../b/" the
    // ".." removes the "a" before it, leaving "/b".
    expectForURLs(varno::standardizedBaseDirectory, {
                                                        {u"http://h//a/./b.html", u"/a"},
                                                        {u"http://h/a/../b/", u"/b"},
                                                        {u"http://h/", u"/"},
                                                        {nullptr, u"/"},
                                                    });
}

// --- String forms -------------------------------------------------------------------

TEST(URLStringForms, PathsWithParamsQueryAndFragment)
{
    // Parameters and query appear only if they have content, so "p;?#" gives "/p" without stray
    // marks. A file URL gives just its decoded path, and its query is left out.
    expectForURLs(varno::pathWithParamsAndQuery, {
                                                     {u"http://h/p;x?q#f", u"/p;x?q"},
                                                     {u"http://h/p;?#", u"/p"},
                                                     {u"http://h?q", u"?q"},
                                                     {u"file:///a%20b?x", u"/a b"},
                                                     {nullptr, nullptr},
                                                 });
    expectForURLs(varno::pathWithParamsAndQueryAndFragment, {
                                                                {u"http://h/p;x?q#f", u"/p;x?q#f"},
                                                                {u"http://h/p#f", u"/p#f"},
                                                                {u"file:///a#f", u"/a"},
                                                            });
}

TEST(URLStringForms, AddressesWithoutCredentials)
{
    // Only an at sign in the host part marks credentials, so "h/p@x" is kept whole. A mailto
    // address keeps its user name, and the scheme is matched in either case, but for news the part
    // up to the at sign goes.
    expectForURLs(varno::absoluteStringWithHostAndPath, {
                                                            {u"http://user:pw@h/p", u"h/p"},
                                                            {u"http://h/p@x", u"h/p@x"},
                                                            {u"http://h", u"h"},
                                                            {u"mailto:a@b.c", u"a@b.c"},
                                                            {u"MAILTO:a@b.c", u"a@b.c"},
                                                            {u"news:x@y", u"y"},
                                                            {u"file:///a%20b", u"/a b"},
                                                            {nullptr, nullptr},
                                                        });
    expectForURLs(varno::absoluteStringOrPath, {
                                                   {u"file:///a%20b/", u"/a b"},
                                                   {u"http://h/a%20b", u"http://h/a%20b"},
                                                   {nullptr, nullptr},
                                               });
    // When credentials are removed, the port goes with them; an address that has none keeps its
    // port. The brackets of an IPv6 host stay, and the colons inside them are not taken for a
    // port.
    expectForURLs(varno::absoluteStringWithoutUserAndPassword,
                  {
                      {u"http://u:p@h:81/p;a?q#f", u"http://h/p;a?q#f"},
                      {u"http://u@h/x", u"http://h/x"},
                      {u"http://h:81/x", u"http://h:81/x"},
                      {u"//u:p@h/x", u"h/x"},
                      {u"http://u:p@[::1]/x", u"http://[::1]/x"},
                      {u"file:///a", u"/a"},
                      {nullptr, nullptr},
                  });
}

TEST(URLStringForms, QueryParametersOfTheURL)
{
    const URLValue url = U(u"http://h/p?a=1&b=&c=3;d=4#e=5");
    const auto params = varno::queryParams(url);
    // Must come before the uses of params-> below, since reading an empty optional is undefined
    // behaviour.
    ASSERT_TRUE(params.has_value());
    // Both "&" and ";" separate parameters, so the query has four. The map holds three because "b"
    // has an empty value; b still counts in numberOfQueryParams and containsQueryParamNamed, and
    // its value reads as null.
    EXPECT_EQ(params->size(), 3);
    EXPECT_EQ(params->value(QStringLiteral("d")), QStringLiteral("4"));
    EXPECT_FALSE(params->contains(QStringLiteral("e")));
    EXPECT_EQ(varno::numberOfQueryParams(url), 4);
    EXPECT_TRUE(varno::queryParamNamed(url, QStringLiteral("b")).isNull());
    EXPECT_TRUE(varno::containsQueryParamNamed(url, QStringLiteral("b")));
    EXPECT_EQ(varno::queryParamNamed(url, QStringLiteral("c")), QStringLiteral("3"));
    // An absent query gives no map at all rather than an empty one, so callers have to test the
    // optional first.
    EXPECT_FALSE(varno::queryParams(U(u"http://h/p")).has_value());
    EXPECT_FALSE(varno::queryParams(URLValue()).has_value());
    EXPECT_EQ(varno::numberOfQueryParams(URLValue()), 0);
}

// --- Mirror paths ---------------------------------------------------------------------

TEST(URLMirrorPaths, PathRelativeToDirectory)
{
    const QString f = QStringLiteral("/F");
    struct Case {
        const char16_t* url;
        bool simplified;
        bool usesDefault;
        const char16_t* out;
    };
    // With usesDefault, a URL that looks like a directory gets "index.html" as its file name. With
    // simplified, the path's levels are joined by hyphens into one name, "a-b?c=d"; file URLs
    // ignore that flag. Slashes in parameters, queries and decoded hosts also become hyphens. Dot
    // names are dropped rather than applied, so "/a/../../etc/passwd" becomes "a/etc/passwd". In
    // web paths "%2e%2e" stays encoded and is an ordinary name, while file paths are decoded
    // first.
    const Case cases[] = {
        {u"http://h/a/", false, true, u"/F/h/a/index.html"},
        {u"http://h/a/b.html", false, true, u"/F/h/a/b.html"},
        {u"http://h", false, true, u"/F/h/index.html"},
        {u"http://h/dir", false, true, u"/F/h/dir/index.html"},
        {u"http://h/dir", false, false, u"/F/h/dir"},
        {u"http://h//a/./b", false, true, u"/F/h/a/b/index.html"},
        {u"http://h/p;x/y?q=1/2", false, true, u"/F/h/p;x-y?q=1-2"},
        {u"http://h/a/b?c=d", true, true, u"/F/h/a-b?c=d"},
        {u"http://h/", true, true, u"/F/h/index.html"},
        {u"file:///a/b/c.txt", false, true, u"/F/a/b/c.txt"},
        {u"file:///a/b/c.txt", true, true, u"/F/a/b/c.txt"},
        // URLs that try to leave the folder.
        {u"http://h/../../etc/x", false, true, u"/F/h/etc/x/index.html"},
        {u"http://h/a/%2e%2e/%2e%2e/x.js", false, true, u"/F/h/a/%2e%2e/%2e%2e/x.js"},
        {u"http://../x.js", false, true, u"/F/x.js"},
        {u"http://a%2F..%2F..%2Fetc/x", false, false, u"/F/a-..-..-etc/x"},
        {u"http://h/?../../x", false, true, u"/F/h/?..-..-x"},
        {u"http://../", true, true, u"/F/index.html"},
        {u"file:///a/%2e%2e/%2e%2e/etc/passwd", false, true, u"/F/a/etc/passwd"},
        {u"file:///../../x", true, true, u"/F/x"},
        {u"file:///a/%00b", false, true, u"/F/a/-b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.url).toStdString());
        const QString path =
            varno::pathRelativeToDirectory(U(c.url), f, c.simplified, c.usesDefault);
        expectSame(path, c.out);
        // Tests the rule itself as well as the literal, so a mistaken expected value in a new row
        // cannot allow a path outside the folder.
        expectInside(path, f);
    }
    EXPECT_TRUE(varno::pathRelativeToDirectory(URLValue(), f, false).isNull());
    EXPECT_TRUE(varno::pathRelativeToDirectory(U(u"http://h/"), QString(), false).isNull());
}

TEST(URLMirrorPaths, NeutralisingIsLogged)
{
    zarotest::LogCapture log;
    varno::pathRelativeToDirectory(U(u"http://h/a/b"), QStringLiteral("/F"), false);
    // Has to be read before the next call, which does log. An ordinary URL must produce no
    // message, and an altered one must be traceable by its address.
    EXPECT_EQ(log.count(), 0);
    varno::pathRelativeToDirectory(U(u"http://h/../x"), QStringLiteral("/F"), false);
    EXPECT_TRUE(log.contains(QStringLiteral("http://h/../x")));
    varno::invertedPathRelativeToDirectory(U(u"file:///a%00"), QStringLiteral("/F"));
    EXPECT_TRUE(log.contains(QStringLiteral("NUL")));
}

TEST(URLMirrorPaths, LongNamesFitTheLimit)
{
    const QString f = QStringLiteral("/F");
    const QString a(300, QLatin1Char('a'));
    const QString e(200, QChar(0xE9));
    // Puts an overlong name in each position: web folder and file name, query, file URL, non-ASCII
    // name and host label. Each position can be shortened by different code, so one passing row
    // says little about the others.
    for (const QString& text :
         {QStringLiteral("http://h/") + a + QLatin1Char('/') + a + QStringLiteral(".html"),
          QStringLiteral("http://h/x.php?") + a,
          QStringLiteral("file:///") + a + QLatin1Char('/') + a, QStringLiteral("http://h/") + e,
          QStringLiteral("http://") + a + QStringLiteral("/x")}) {
        const URLValue url = varno::URLWithNormalizedStringURL(text);
        ASSERT_FALSE(url.isNull());
        for (bool simplified : {false, true})
            expectInside(varno::pathRelativeToDirectory(url, f, simplified), f);
        expectInside(varno::invertedPathRelativeToDirectory(url, f), f);
        // The added extension counts towards the 255 bytes too, so the name before it has to leave
        // room.
        expectInside(varno::invertedPathRelativeToDirectory(url, f, true, QStringLiteral("html")),
                     f);
    }
    // The last name keeps its extension.
    const QString page = varno::pathRelativeToDirectory(
        U(QStringLiteral("http://h/") + a + QStringLiteral(".html")), f, false);
    EXPECT_TRUE(page.endsWith(QLatin1String(".html")));
    // The name starts as 305 bytes. Keeping ".html" leaves 250 for the rest, the same length that
    // shortenedComponent gives when 5 bytes are reserved, and the total is exactly 255.
    EXPECT_EQ(page.section(QLatin1Char('/'), -1).size(), 255);
}

TEST(URLMirrorPaths, InvertedPathRelativeToDirectory)
{
    const QString f = QStringLiteral("/F");
    struct Case {
        const char16_t* url;
        const char16_t* folder;
        bool removeSessionIDs;
        const char16_t* extension;
        quint32 maxHost;
        quint32 maxPath;
        bool caseInsensitive;
        const char16_t* out;
    };
    // Host labels come first, inverted and lower-cased even when caseInsensitive is false, which
    // affects the path only. A limit of 0 means none; four path names over a limit of 3 are all
    // joined into "a-b-c-d.txt". A requested extension is added after the existing one,
    // "b.php.html". Here ".." does remove the name before it, so "/Users/A/../B" gives "users/b".
    // The host "a/../b.c" is split at its dots first, giving "c", "/b" and "a/", and then the
    // slashes become hyphens.
    const Case cases[] = {
        {u"http://www.h.example/A/b?page=main.php", u"/F", true, nullptr, 0, 0, true,
         u"/F/example/h/www/a/b"},
        {u"http://www.h.example/A/b?page=main.php", u"/F", false, nullptr, 0, 0, true,
         u"/F/example/h/www/a/b?page=main.php"},
        {u"http://h.example/a/b?x=1&PHPSESSID=z", u"/F", true, nullptr, 0, 0, true,
         u"/F/example/h/a/b?x=1"},
        {u"http://h.example/a;p/q?x/y", u"/F", true, nullptr, 0, 0, true,
         u"/F/example/h/a;p-q?x-y"},
        {u"http://h.example/dir/", u"/F", true, nullptr, 0, 0, true,
         u"/F/example/h/dir/index.html"},
        {u"http://h.example/dir", u"/F", true, nullptr, 0, 0, true, u"/F/example/h/dir/index.html"},
        {u"http://h.example", u"/F", true, nullptr, 0, 0, true, u"/F/example/h/index.html"},
        {u"http://h.example/a/b.php", u"/F", true, u"html", 0, 0, true,
         u"/F/example/h/a/b.php.html"},
        {u"http://a.b.c.example/x.js", u"/F", true, nullptr, 2, 0, true, u"/F/example/c.b.a/x.js"},
        {u"http://h.example/a/b/c/d.txt", u"/F", true, nullptr, 0, 3, true,
         u"/F/example/h/a-b-c-d.txt"},
        {u"http://H.example/A/B.TXT", u"/F", true, nullptr, 0, 0, false, u"/F/example/h/A/B.TXT"},
        {u"http://h.example/a.js", nullptr, true, nullptr, 0, 0, true, u"example/h/a.js"},
        {u"file:///Users/A/../B/c.txt", u"/F", true, nullptr, 0, 0, true, u"/F/users/b/c.txt"},
        // URLs that try to leave the folder.
        {u"http://h/../../x.js", u"/F", true, nullptr, 0, 0, true, u"/F/h/x.js"},
        {u"http://../x.js", u"/F", true, nullptr, 0, 0, true, u"/F/x.js"},
        {u"file:///../../etc/x", u"/F", true, nullptr, 0, 0, true, u"/F/etc/x"},
        // An extension never goes onto the folder itself.
        {u"file:///", u"/F", true, u"htm", 0, 0, true, u"/F/index.html.htm"},
        {u"http://a%2F..%2Fb.c/x.js", u"/F", true, nullptr, 0, 0, true, u"/F/c/-b/a-/x.js"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(S(c.url).toStdString());
        const QString path = varno::invertedPathRelativeToDirectory(
            U(c.url), S(c.folder), c.removeSessionIDs, S(c.extension), c.maxHost, c.maxPath,
            c.caseInsensitive);
        expectSame(path, c.out);
        // Without a folder the result is a relative path such as "example/h/a.js", which has no
        // prefix to check.
        if (c.folder) expectInside(path, f);
    }
    EXPECT_TRUE(varno::invertedPathRelativeToDirectory(URLValue(), f).isNull());
}

TEST(URLMirrorPaths, DirectoryInPathForDate)
{
    const QString f = QStringLiteral("/F");
    EXPECT_EQ(
        varno::directoryInPath(U(u"http://cams.h.example/live/cam1.jpg"), f, QDateTime(), false),
        QStringLiteral("/F/H-1"));
    // The name is made of capitalised words joined by hyphens, with "www", the top-level domain
    // and the file extension left out. Separators in the query split words as well, so "id=5/6"
    // adds "Id-5-6". A null folder gives the bare name.
    EXPECT_EQ(varno::directoryInPath(U(u"http://www.site.example/news/today.html?id=5/6"),
                                     QString(), QDateTime(), false),
              QStringLiteral("Site-News-Today-Id-5-6"));
    // Neighbouring words that differ only in case are merged, so "a/a/A" contributes one "A". The
    // query counts for the .php page but not for the .gif in the next check.
    EXPECT_EQ(varno::directoryInPath(U(u"http://h.example/a/a/A/b.php?x=1"), f, QDateTime(), false),
              QStringLiteral("/F/H-A-B-X-1"));
    EXPECT_EQ(varno::directoryInPath(U(u"http://h.example/a/a/A/b.gif?x=1"), f, QDateTime(), false),
              QStringLiteral("/F/H-A-B"));
    EXPECT_EQ(
        varno::directoryInPath(U(u"http://ftp.h.example/webcam32.jpg"), f, QDateTime(), false),
        QStringLiteral("/F/H"));

    // A valid date adds a subfolder, and the last argument decides whether its name includes the
    // milliseconds. The date is in local time so that the expected text is the same in every time
    // zone.
    const QDateTime date(QDate(2024, 1, 2), QTime(3, 4, 5, 678), Qt::LocalTime);
    EXPECT_EQ(varno::directoryInPath(U(u"http://h.example/x/y"), f, date, true),
              QStringLiteral("/F/H-X-Y/2024-01-02 03-04-05.678"));
    EXPECT_EQ(varno::directoryInPath(U(u"http://h.example/x/y"), f, date, false),
              QStringLiteral("/F/H-X-Y/2024-01-02 03-04-05"));

    const QString longPath = QStringLiteral("http://h.example/") + QString(400, QLatin1Char('q'));
    expectInside(varno::directoryInPath(U(longPath), f, QDateTime(), false), f);
    EXPECT_TRUE(varno::directoryInPath(URLValue(), f, date, false).isNull());
}

// Capitalising changes a name's length in bytes; the folder name must fit
// the file system's limit afterwards.
TEST(URLMirrorPaths, DirectoryInPathNamesFitAfterCapitalising)
{
    const QString f = QStringLiteral("/F");
    struct Case {
        const char* name;
        // A QString rather than a literal, because the long names are built at run time.
        QString url;
    } cases[] = {
        {"ascii", QStringLiteral("http://h.example/") + QString(400, QLatin1Char('q'))},
        // U+023A lower-cases to U+2C65, one byte longer.
        {"lengthening", QStringLiteral("http://h.example/a") + QString(200, QChar(0x023A))},
        {"lengthening after a short word",
         QStringLiteral("http://h.example/x/y") + QString(126, QChar(0x023A))},
        // U+0130 lower-cases to "i" and a combining dot.
        {"dotted capital I", QStringLiteral("http://h.example/a") + QString(160, QChar(0x0130))},
    };
    const QDateTime date(QDate(2024, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const URLValue url = varno::URLWithNormalizedStringURL(c.url);
        ASSERT_FALSE(url.isNull());
        // Covers the name both as the last part of the path and as the parent of a date folder.
        for (const QDateTime& when : {QDateTime(), date}) {
            const QString path = varno::directoryInPath(url, f, when, false);
            expectInside(path, f);
            const QString name = path.mid(f.size() + 1).section(QLatin1Char('/'), 0, 0);
            // Measures the name in the encoding passed to the file system. That can be longer than
            // the plain UTF-8 counted by expectInside, for instance where accented letters are
            // stored decomposed.
            EXPECT_LE(QFile::encodeName(name).size(), 255);
            EXPECT_TRUE(name.at(0).isUpper()) << name.toStdString();
        }
    }
}

// Whatever the URL, its mirror paths stay inside the folder.
TEST(URLMirrorPaths, RandomURLsStayInside)
{
    const QString f = QStringLiteral("/F");
    const char16_t* const pieces[] = {u"..", u".",      u"/",      u"%2e%2e", u"%2F", u"%00",
                                      u"a",  u"\u00e9", u";",      u"?",      u"//",  u"#",
                                      u"~",  u"%2e",    u"x.html", u"=",      u"&",   u"@"};
    // The constant seed gives the same URLs on each run, so a failure can be repeated. Adding a
    // piece or a draw changes every URL after it.
    QRandomGenerator random(1357);
    const QString starts[] = {QStringLiteral("http://"), QStringLiteral("http://h/"),
                              QStringLiteral("file:///"), QStringLiteral("ftp://h")};
    for (int i = 0; i < 3000; ++i) {
        QString text = starts[random.bounded(4)];
        const int count = int(random.bounded(12));
        for (int k = 0; k < count; ++k)
            text += S(pieces[random.bounded(int(std::size(pieces)))]);
        const URLValue url = varno::URLWithNormalizedStringURL(text);
        // Text that cannot be parsed is skipped, because a null URL gives a null path and
        // expectInside would reject that.
        if (url.isNull()) continue;
        SCOPED_TRACE(text.toStdString());
        expectInside(varno::pathRelativeToDirectory(url, f, false), f);
        expectInside(varno::pathRelativeToDirectory(url, f, true), f);
        // Without the default file name the result may be used as a folder, so the check is made
        // on a file inside it. If the result is the mirror folder itself, this becomes "/F/x",
        // which is allowed.
        expectInside(varno::pathRelativeToDirectory(url, f, false, false) + QStringLiteral("/x"),
                     f);
        expectInside(varno::invertedPathRelativeToDirectory(url, f), f);
        // Uses the options the call above leaves at their defaults: session IDs kept, an added
        // extension, limits of 2 and 3 that force joining, and case preserved.
        expectInside(varno::invertedPathRelativeToDirectory(url, f, false, QStringLiteral("htm"), 2,
                                                            3, false),
                     f);
        expectInside(varno::directoryInPath(url, f, QDateTime(), false) + QStringLiteral("/x"), f);
    }
}
