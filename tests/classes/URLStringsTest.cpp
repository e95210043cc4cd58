#include "Classes/urls/URLStrings.h"
#include "Classes/urls/URLQueryParameters.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>

#include <ostream>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

bool hasLoneSurrogate(const QString& s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= s.size() || !s.at(i + 1).isLowSurrogate()) return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

struct Conversion {
    const char16_t* in;
    const char16_t* out; // nullptr: null
};

void expectConversions(QString (*convert)(const QString&), std::initializer_list<Conversion> cases)
{
    for (const Conversion& c : cases) {
        const QString in = S(c.in);
        SCOPED_TRACE(in.toStdString());
        const QString out = convert(in);
        EXPECT_EQ(out, S(c.out));
        EXPECT_EQ(out.isNull(), c.out == nullptr);
    }
}

} // namespace

// --- Adding escapes ------------------------------------------------------------

TEST(URLStrings, PlatformEscapingKeepsTheLegalSet)
{
    expectConversions([](const QString& s) { return varno::stringByAddingPercentEscapesToURL(s); },
                      {
                          {nullptr, nullptr},
                          {u"", u""},
                          {u"a b", u"a%20b"},
                          {u"100%", u"100%25"},
                          {u"x#y", u"x#y"},
                          {u"azAZ09-_.!~*'();/?:@&=+$,#[]", u"azAZ09-_.!~*'();/?:@&=+$,#[]"},
                          {u"\"<>\\^`{|}", u"%22%3C%3E%5C%5E%60%7B%7C%7D"},
                          {u"\t\n\u007f", u"%09%0A%7F"},
                          {u"\u00e9", u"%C3%A9"},
                          {u"http://h/a b?q=\u00e4#f", u"http://h/a%20b?q=%C3%A4#f"},
                          {u"\U0001F600", u"%F0%9F%98%80"},
                          {u"http://[::1]:8080/", u"http://[::1]:8080/"},
                          // A lone surrogate has no UTF-8 form.
                          {u"a\xd800z", nullptr},
                          {u"\xdc00", nullptr},
                      });

    const QString plain = QStringLiteral("http://h/x?a=1");
    EXPECT_TRUE(isSameString(varno::stringByAddingPercentEscapesToURL(plain), plain));
}

TEST(URLStrings, PlatformEscapingSetsAndEncodings)
{
    using varno::stringByAddingPercentEscapesToURL;
    EXPECT_EQ(stringByAddingPercentEscapesToURL(S(u"a b<c"), kStringEncodingUTF8, S(u" ")),
              S(u"a b%3Cc"));
    EXPECT_EQ(
        stringByAddingPercentEscapesToURL(S(u"a/b&c"), kStringEncodingUTF8, QString(), S(u"/&")),
        S(u"a%2Fb%26c"));
    // What is left unescaped wins over what is to be escaped.
    EXPECT_EQ(stringByAddingPercentEscapesToURL(S(u"a/b"), kStringEncodingUTF8, S(u"/"), S(u"/")),
              S(u"a/b"));
    EXPECT_EQ(
        stringByAddingPercentEscapesToURL(S(u"\U0001F600!"), kStringEncodingUTF8, S(u"\U0001F600")),
        S(u"\U0001F600!"));

    EXPECT_EQ(stringByAddingPercentEscapesToURL(S(u"caf\u00e9"), kStringEncodingISOLatin1),
              S(u"caf%E9"));
    EXPECT_EQ(stringByAddingPercentEscapesToURL(S(u"\u20ac"), kStringEncodingWindowsCP1252),
              S(u"%80"));
    EXPECT_TRUE(stringByAddingPercentEscapesToURL(S(u"\u20ac"), kStringEncodingISOLatin1).isNull());
    EXPECT_EQ(stringByAddingPercentEscapesToURL(S(u"\u3042"), kStringEncodingShiftJIS),
              S(u"%82%A0"));
    EXPECT_TRUE(stringByAddingPercentEscapesToURL(S(u"a b"), 0xDEADBEEF).isNull());
}

TEST(URLStrings, LibraryEscaping)
{
    expectConversions(varno::stringByAddingStandardPercentEscapesToURL,
                      {
                          {nullptr, nullptr},
                          {u"", u""},
                          {u"a b/c", u"a%20b%2fc"},
                          {u" #$%&+/:;=?@", u"%20%23%24%25%26%2b%2f%3a%3b%3d%3f%40"},
                          {u"a-b_c.d~e!*'()<>\"", u"a-b_c.d~e!*'()<>\""},
                          {u"\u00e9 \U0001F600", u"\u00e9%20\U0001F600"},
                          {u"\xd800 ", u"\xd800%20"},
                      });
    expectConversions(varno::stringByAddingASCIIPercentEscapesToURL,
                      {
                          {nullptr, nullptr},
                          {u"Ab9", u"Ab9"},
                          {u"a-b.c~", u"a%2db%2ec%7e"},
                          {u"\n\x7f", u"%0a%7f"},
                          {u"\u00e9/", u"\u00e9%2f"},
                      });
    const QString plain = QStringLiteral("abc\u00e9");
    EXPECT_TRUE(isSameString(varno::stringByAddingStandardPercentEscapesToURL(plain), plain));
    EXPECT_TRUE(isSameString(varno::stringByAddingASCIIPercentEscapesToURL(plain), plain));
}

// --- Removing escapes ------------------------------------------------------------

TEST(URLStrings, LibraryDecoding)
{
    expectConversions(varno::stringByReplacingStandardPercentEscapesOfURL,
                      {
                          {nullptr, nullptr},
                          {u"", u""},
                          {u"%2", u"%2"},
                          {u"a%20b%41", u"a b%41"},
                          {u"x?q=%3F", u"x?q=%3F"},
                          {u"x%3Fy", u"x?y"},
                          {u"%2f%2F", u"//"},
                          {u"%09%0a%0D%20", u"\t\n\r "},
                          {u"%24%25%26%27%2B%3A%3B%3D%40%7e", u"$%&'+:;=@~"},
                          {u"%22%3C%3E%23%00%41", u"%22%3C%3E%23%00%41"},
                          {u"%2541", u"%41"}, // one pass
                          {u"%zz%", u"%zz%"},
                          {u"50%", u"50%"},
                          {u"a%2", u"a%2"},
                          {u"%E9%C3%A9", u"%E9%C3%A9"},
                      });
    expectConversions(varno::stringByReplacingASCIIPercentEscapesOfURL, {
                                                                            {nullptr, nullptr},
                                                                            {u"%41%e9", u"A%e9"},
                                                                            {u"%4", u"%4"},
                                                                            {u"%7F%80", u"\x7f%80"},
                                                                            {u"%3f?", u"??"},
                                                                        });
    EXPECT_EQ(varno::stringByReplacingASCIIPercentEscapesOfURL(S(u"a%00b")),
              QStringView(u"a\0b", 3).toString());
    const QString plain = QStringLiteral("http://h/%zz");
    EXPECT_TRUE(isSameString(varno::stringByReplacingStandardPercentEscapesOfURL(plain), plain));
    // Longer than the stack buffer.
    const QString longText = QString(300, u'a') + QStringLiteral("%20") + QString(300, u'b');
    EXPECT_EQ(varno::stringByReplacingASCIIPercentEscapesOfURL(longText),
              QString(300, u'a') + u' ' + QString(300, u'b'));
}

TEST(URLStrings, PlatformDecodingRejectsMalformedEscapes)
{
    expectConversions(
        [](const QString& s) { return varno::stringByReplacingPercentEscapesOfURL(s); },
        {
            {nullptr, nullptr},
            {u"", u""},
            {u"abc", u"abc"},
            {u"a%20b", u"a b"},
            {u"%3f%3F", u"??"},
            {u"%C3%A9", u"\u00e9"},
            {u"%c3%a9", u"\u00e9"},
            {u"%E2%82%AC", u"\u20ac"},
            {u"%F0%9F%98%80", u"\U0001F600"},
            // Malformed escapes.
            {u"100%", nullptr},
            {u"%4", nullptr},
            {u"%zz", nullptr},
            {u"%4g", nullptr},
            // Invalid UTF-8: stray, truncated, overlong, surrogate, too large.
            {u"%E9", nullptr},
            {u"%80", nullptr},
            {u"%C3", nullptr},
            {u"%C3x", nullptr},
            {u"%E2%82", nullptr},
            {u"%C0%AF", nullptr},
            {u"%E0%80%AF", nullptr},
            {u"%ED%A0%80", nullptr},
            {u"%F4%90%80%80", nullptr},
            {u"%FF", nullptr},
        });
    using varno::stringByReplacingPercentEscapesOfURL;
    // A byte-order mark is a character like any other here.
    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(QStringLiteral("%EF%BB%BFx")),
              QString(QChar(0xFEFF)) + u'x');
    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(S(u"caf%E9"), kStringEncodingISOLatin1),
              S(u"caf\u00e9"));
    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(S(u"%80"), kStringEncodingWindowsCP1252),
              S(u"\u20ac"));
    EXPECT_EQ(stringByReplacingPercentEscapesOfURL(S(u"%82%A0"), kStringEncodingShiftJIS),
              S(u"\u3042"));
    EXPECT_TRUE(stringByReplacingPercentEscapesOfURL(S(u"%82"), kStringEncodingShiftJIS).isNull());
    EXPECT_TRUE(stringByReplacingPercentEscapesOfURL(S(u"%41"), 0xDEADBEEF).isNull());
}

TEST(URLStrings, EscapesRoundTripAndDecodersStayWellFormed)
{
    QRandomGenerator random(20081224);
    const char16_t pieces[] = {u'a', u'Z',      u'0',      u' ',  u'%',    u'#', u'?', u'&', u'/',
                               u'+', u'\u00e9', u'\u20ac', u'\n', u'\x7f', u'f', u'F', u'2'};
    for (int round = 0; round < 2000; ++round) {
        QString text = QStringLiteral("");
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i) {
            if (random.bounded(8) == 0)
                text += QString::fromUcs4(U"\U0001F600");
            else
                text += QChar(pieces[random.bounded(int(std::size(pieces)))]);
        }
        SCOPED_TRACE(text.toStdString());
        const QString escaped = varno::stringByAddingPercentEscapesToURL(text);
        ASSERT_FALSE(escaped.isNull());
        EXPECT_EQ(varno::stringByReplacingPercentEscapesOfURL(escaped), text);
        const QString standard = varno::stringByAddingStandardPercentEscapesToURL(text);
        EXPECT_EQ(varno::stringByReplacingASCIIPercentEscapesOfURL(standard), text);

        // Whatever the decoders make of the escaped forms, no character is broken.
        for (const QString& s : {escaped, standard, text}) {
            EXPECT_FALSE(hasLoneSurrogate(varno::stringByReplacingPercentEscapesOfURL(s)));
            EXPECT_FALSE(hasLoneSurrogate(varno::stringByReplacingStandardPercentEscapesOfURL(s)));
            EXPECT_FALSE(hasLoneSurrogate(varno::stringByReplacingASCIIPercentEscapesOfURL(s)));
        }
    }

    // Random escapes of random bytes.
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int length = random.bounded(8);
        for (int i = 0; i < length; ++i)
            text += QString::asprintf("%%%02X", random.bounded(256));
        if (random.bounded(4) == 0) text.chop(1);
        SCOPED_TRACE(text.toStdString());
        const QString decoded = varno::stringByReplacingPercentEscapesOfURL(text);
        EXPECT_FALSE(hasLoneSurrogate(decoded));
        if (!decoded.isNull()) {
            EXPECT_EQ(QString::fromUtf8(QByteArray::fromPercentEncoding(text.toLatin1())), decoded);
        }
    }
}

// --- Cleaning ------------------------------------------------------------------

TEST(URLStrings, FormattingURLs)
{
    expectConversions(varno::stringByFormattingURL,
                      {
                          {nullptr, nullptr},
                          {u"", u""},
                          {u" <http://h/x>\n", u"http://h/x"},
                          {u"Joe Doe <joe@x.de>", u"joe@x.de"},
                          {u"<a@b.c>", u"a@b.c"},
                          {u"x <http://h>", u"x http://h"},
                          {u"a@b <c>", u"a@b c"},
                          {u"<a> <b>", u"a b"},
                          {u"http://h/a\nb\r\n", u"http://h/ab"},
                          {u"\ufeffhttp://h/\ufffc\u2028\u2029\x03\x0c", u"http://h/"},
                          {u"<", u""},
                          {u"> x <", u" x "},
                      });
    const QString plain = QStringLiteral("http://h/x");
    EXPECT_TRUE(isSameString(varno::stringByFormattingURL(plain), plain));
}

TEST(URLStrings, FormattingQueryTerms)
{
    struct Case {
        const char16_t* in;
        varno::StringEncoding encoding;
        const char16_t* out;
    };
    const Case cases[] = {
        {nullptr, kStringEncodingUTF8, nullptr},
        {u"", kStringEncodingUTF8, u""},
        {u"a+b c", kStringEncodingUTF8, u"a%2Bb+c"},
        {u"a  b\n\t c", kStringEncodingUTF8, u"a+b+c"},
        {u"caf\u00e9", kStringEncodingUTF8, u"caf%C3%A9"},
        {u"caf\u00e9", kStringEncodingISOLatin1, u"caf%E9"},
        {u"100% 20", kStringEncodingUTF8, u"100%25+20"},
        // These would end the parameter or the query.
        {u"AT&T", kStringEncodingUTF8, u"AT%26T"},
        {u"C# a;b", kStringEncodingUTF8, u"C%23+a%3Bb"},
        {u"\u20ac", kStringEncodingISOLatin1, nullptr},
    };
    for (const Case& c : cases) {
        const QString in = S(c.in);
        SCOPED_TRACE(in.toStdString());
        const QString out = varno::stringByFormattingQueryTerm(in, c.encoding);
        EXPECT_EQ(out, S(c.out));
        EXPECT_EQ(out.isNull(), c.out == nullptr);
    }
}

TEST(URLStrings, SchemesAndFileURLs)
{
    expectConversions(varno::stringURLWithoutScheme, {
                                                         {nullptr, nullptr},
                                                         {u"", u""},
                                                         {u"http://h/x", u"h/x"},
                                                         {u"mailto:x", u"x"},
                                                         {u"a:b:c", u"b:c"},
                                                         {u"http://", u""},
                                                         {u"x:", u""},
                                                         {u"abc", u"abc"},
                                                     });
    EXPECT_TRUE(isSameString(varno::stringURLWithoutScheme(S(u"http://")), emptyString));
    const QString noScheme = QStringLiteral("h/x");
    EXPECT_TRUE(isSameString(varno::stringURLWithoutScheme(noScheme), noScheme));

    expectConversions(varno::stringByAbbreviatingFileURL,
                      {
                          {nullptr, nullptr},
                          {u"file://localhost/tmp/x", u"/tmp/x"},
                          {u"file:///tmp/x", u"/tmp/x"},
                          {u"file:///", u"/"},
                          {u"FILE:///x", u"FILE:///x"},
                          {u"file://host/x", u"file://host/x"},
                          {u"/tmp/x", u"/tmp/x"},
                      });
}

TEST(URLStrings, SharedComparisons)
{
    EXPECT_TRUE(varno::equalStringsNoCase(S(u"HTTP"), S(u"http")));
    EXPECT_TRUE(varno::equalStringsNoCase(S(u""), S(u"")));
    EXPECT_FALSE(varno::equalStringsNoCase(QString(), QString()));
    EXPECT_FALSE(varno::equalStringsNoCase(S(u"http"), S(u"https")));
    EXPECT_TRUE(varno::containsSubstringNoCase(S(u"http://Host/"), S(u"HOST")));
    EXPECT_TRUE(varno::containsSubstringNoCase(S(u"Host"), S(u"hosT")));
    EXPECT_FALSE(varno::containsSubstringNoCase(S(u"Host"), S(u"Hosts")));
    EXPECT_FALSE(varno::containsSubstringNoCase(S(u""), S(u"a")));
    EXPECT_FALSE(varno::containsSubstringNoCase(S(u"a"), QString()));
}

// --- Query parameters ----------------------------------------------------------

TEST(URLQueryParameters, ScansNamesAndValues)
{
    const QString url = QStringLiteral("http://h/p?a=1&b=&c=3;d=4");
    const auto params = varno::queryParams(url);
    ASSERT_TRUE(params.has_value());
    EXPECT_EQ(*params, (varno::QueryParams{{"a", "1"}, {"c", "3"}, {"d", "4"}}));
    EXPECT_EQ(varno::numberOfQueryParams(url), 4);
    EXPECT_TRUE(varno::queryParamNamed(url, QStringLiteral("b")).isNull());
    EXPECT_TRUE(varno::containsQueryParamNamed(url, QStringLiteral("b")));
    EXPECT_EQ(varno::queryParamNamed(url, QStringLiteral("d")), QStringLiteral("4"));
    EXPECT_TRUE(varno::queryParamNamed(url, QStringLiteral("A")).isNull());
    EXPECT_FALSE(varno::containsQueryParamNamed(url, QStringLiteral("A")));
    EXPECT_FALSE(varno::containsQueryParamNamed(url, QStringLiteral("e")));

    struct Case {
        const char16_t* text;
        varno::QueryParams params;
        qint64 count;
    };
    const Case cases[] = {
        {u"http://h/p?", {}, 0},
        {u"?a", {}, 0},
        {u"?a&b=1", {{"a&b", "1"}}, 1},
        {u"?a=1&a=2", {{"a", "2"}}, 2},
        {u"?=1&b=2", {{"1&b", "2"}}, 1},
        {u"?q=%3F&r=a=b", {{"q", "%3F"}, {"r", "a=b"}}, 2},
        {u"?&&;;x=1;;", {{"x", "1"}}, 1},
        {u"?\u00e4=1", {{u"\u00e4"_qs, "1"}}, 1},
        {u"http://h/?a=1#frag", {{"a", "1#frag"}}, 1},
    };
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        const auto p = varno::queryParams(s);
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(*p, c.params);
        EXPECT_EQ(varno::numberOfQueryParams(s), c.count);
    }
}

TEST(URLQueryParameters, FirstNonEmptyValueOfAName)
{
    const QString s = QStringLiteral("?a=&a=2&a=3");
    EXPECT_EQ(varno::queryParamNamed(s, QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_TRUE(varno::containsQueryParamNamed(s, QStringLiteral("a")));
    EXPECT_EQ(varno::queryParams(s)->value(QStringLiteral("a")), QStringLiteral("3"));
}

TEST(URLQueryParameters, NothingToScan)
{
    for (const QString& s : {QString(), QString(u""_qs), QStringLiteral("http://h/p?a"),
                             QStringLiteral("http://h/p=1")}) {
        SCOPED_TRACE(s.toStdString());
        EXPECT_TRUE(varno::queryParamNamed(s, QStringLiteral("a")).isNull());
        EXPECT_FALSE(varno::containsQueryParamNamed(s, QStringLiteral("a")));
        EXPECT_EQ(varno::numberOfQueryParams(s), 0);
    }
    // No "?" at all: nothing, not an empty map.
    EXPECT_FALSE(varno::queryParams(QString()).has_value());
    EXPECT_FALSE(varno::queryParams(QStringLiteral("http://h/p=1")).has_value());
    EXPECT_TRUE(varno::queryParams(QStringLiteral("http://h/p?a")).has_value());

    // Bad start indexes and names.
    const QString q = QStringLiteral("a=1&b=2");
    EXPECT_FALSE(varno::queryParams(q, -1).has_value());
    EXPECT_FALSE(varno::queryParams(q, q.size()).has_value());
    EXPECT_EQ(varno::numberOfQueryParams(q, 1000), 0);
    EXPECT_TRUE(varno::queryParamNamed(q, 0, QString()).isNull());
    EXPECT_TRUE(varno::queryParamNamed(q, 0, q).isNull());
    EXPECT_FALSE(varno::containsQueryParamNamed(q, 0, QString(u""_qs)));
}

TEST(URLQueryParameters, FromAnIndexAndOnWholeTexts)
{
    const QString q = QStringLiteral("a=1&b=2");
    EXPECT_EQ(*varno::queryParams(q, 0), (varno::QueryParams{{"a", "1"}, {"b", "2"}}));
    // A name begins at the next letter or digit, wherever that is.
    EXPECT_EQ(*varno::queryParams(q, 1), (varno::QueryParams{{"1&b", "2"}}));
    EXPECT_EQ(varno::numberOfQueryParams(q, 0), 2);
    EXPECT_EQ(varno::queryParamNamed(q, 0, QStringLiteral("b")), QStringLiteral("2"));
    EXPECT_EQ(varno::paramNamed(q, QStringLiteral("a")), QStringLiteral("1"));
    EXPECT_TRUE(varno::containsParamNamed(QStringLiteral("b="), QStringLiteral("b")));
    // The text forms without "?" find nothing where paramNamed does.
    EXPECT_TRUE(varno::queryParamNamed(q, QStringLiteral("a")).isNull());

    // Longer than any stack buffer.
    QString many = QStringLiteral("http://h/?");
    for (int i = 0; i < 200; ++i)
        many += QStringLiteral("p%1=v%1&").arg(i);
    EXPECT_EQ(varno::numberOfQueryParams(many), 200);
    EXPECT_EQ(varno::queryParams(many)->size(), 200);
    EXPECT_EQ(varno::queryParamNamed(many, QStringLiteral("p199")), QStringLiteral("v199"));
}
