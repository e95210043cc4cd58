/*
 * Checks the reading of facts from the head of an HTML page and the cleaning of link text that
 * this builds on. The tests go from link text and base URLs to titles, META values and page facts,
 * and end with BASE editing and broken input. Most are tables of input and expected text, written
 * as UTF-16 literals that u16() turns into strings. A nullptr as expected value stands for a null
 * string, which the tests keep apart from an empty one, because several functions use null to say
 * that nothing was found.
 */
#include "Classes/markup/HtmlMetaData.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Maps nullptr to a null string explicitly, so table entries can carry the difference between no
// text and empty text.
QString u16(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

struct CleanCase {
    const char16_t* text;
    // True decodes percent escapes inside the text, so %41 becomes A; false leaves them as they
    // are.
    bool decode;
    const char16_t* expected; // nullptr: null
};

// GoogleTest finds this by argument lookup, so it must stay in the namespace of CleanCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const CleanCase& c, std::ostream* os)
{
    *os << u16(c.text).toStdString() << (c.decode ? " (decode)" : "");
}

// The instances run under the prefix "Cases/", which is why the plain TEST further down can use
// the same suite name.
class NormalizedStringURL : public ::testing::TestWithParam<CleanCase> {};

TEST_P(NormalizedStringURL, CleansLinkText)
{
    const QString result = varno::normalizedStringURL(u16(GetParam().text), GetParam().decode);
    // EXPECT_EQ treats a null and an empty QString as equal, so the null cases need the isNull()
    // check.
    if (GetParam().expected)
        EXPECT_EQ(result, u16(GetParam().expected));
    else
        EXPECT_TRUE(result.isNull()) << result.toStdString();
}

// Tabs and line breaks go even from the middle of the text. Blanks, quotes and their escapes go
// from the ends, so a.html%0D%0a%22 becomes a.html, while %41 at the end stays. Backslashes turn
// into slashes unless the text has a question mark: a\b\c becomes a/b/c, but a\b?c\d is kept. Of
// the entities, &amp; and &#50; are converted and &eacute; is not. Text of which nothing remains
// gives null, and the incomplete escape %2 is left alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizedStringURL,
    ::testing::Values(CleanCase{u"http://h/a\nb.html%20", false, u"http://h/ab.html"},
                      CleanCase{u"http://h/a.html%0D%0a%22", false, u"http://h/a.html"},
                      CleanCase{u"http://h/a.html%41", false, u"http://h/a.html%41"},
                      CleanCase{u"http://h/a%41.html", true, u"http://h/aA.html"},
                      CleanCase{u"http://h/a%41.html", false, u"http://h/a%41.html"},
                      CleanCase{u" \t  \t", false, nullptr}, CleanCase{u"", false, nullptr},
                      CleanCase{u"\n\r\u2028", false, nullptr},
                      CleanCase{u"\"http://h/q\"", false, u"http://h/q"},
                      CleanCase{u"  \"x.html\"  ", false, u"x.html"},
                      CleanCase{u"\"\"", false, nullptr}, CleanCase{u"a\\b\\c", false, u"a/b/c"},
                      CleanCase{u"a\\b?c\\d", false, u"a\\b?c\\d"},
                      CleanCase{u"\\\"http://h/x\\\"", false, u"http://h/x"},
                      CleanCase{u"a.html?x=1&amp;y=&#50;", false, u"a.html?x=1&y=2"},
                      CleanCase{u"a.html?x=&eacute;", false, u"a.html?x=&eacute;"},
                      CleanCase{u"%20", false, nullptr}, CleanCase{u"%2", false, u"%2"},
                      CleanCase{u"a%20%20", false, u"a"}, CleanCase{u"%25", true, u"%"},
                      CleanCase{u"x\ty\u00a0", false, u"xy"}),
    zarotest::NumberedParamName());

TEST(NormalizedStringURL, LongLinkUsesTheHeapAndStaysWhole)
{
    // The link has 9 + 5000 units. The escaped blank and the line break at its end must go without
    // costing one of them.
    QString link = QStringLiteral("http://h/") + QString(5000, QLatin1Char('a'));
    EXPECT_EQ(varno::normalizedStringURL(link + QStringLiteral("%20\n")), link);
}

struct RelCase {
    const char16_t* text;
    // The relative-link test takes nullptr as a null result; the title test uses the same struct
    // and gives a text in each row.
    const char16_t* expected;
};

TEST(NormalizedRelLink, MakesBareNamesSiteRelative)
{
    // A slash is put before a bare name only. Paths that start with dots or a slash and full URLs
    // stay as they are, and blank text gives null, not a lone slash.
    const RelCase cases[] = {{u"x.html", u"/x.html"},
                             {u"../x", u"../x"},
                             {u"http://h/x", u"http://h/x"},
                             {u"/a/b", u"/a/b"},
                             {u"  ", nullptr}};
    for (const RelCase& c : cases) {
        const QString r = varno::normalizedRelLink(u16(c.text));
        if (c.expected)
            EXPECT_EQ(r, u16(c.expected)) << u16(c.text).toStdString();
        else
            EXPECT_TRUE(r.isNull());
    }
}

TEST(BaseURL, AnchorIsNoBaseAndNotLogged)
{
    // Opened first, so that the zero count below covers both calls.
    zarotest::LogCapture log;
    EXPECT_TRUE(baseURL(QStringLiteral("#top")).isNull());
    EXPECT_TRUE(baseURL(QString()).isNull());
    EXPECT_EQ(log.count(), 0);
}

TEST(BaseURL, MailLinkIsLogged)
{
    zarotest::LogCapture log;
    // Unlike an anchor or a null text, an address that cannot serve as a base leaves a message
    // that quotes it.
    EXPECT_TRUE(baseURL(QStringLiteral("mailto:a@b")).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid base: mailto:a@b")));
}

TEST(BaseURL, RemoteURLsAreBases)
{
    // Blanks around the address are removed before it is judged.
    EXPECT_EQ(baseURL(QStringLiteral(" http://h/dir/ ")).absoluteString(),
              QStringLiteral("http://h/dir/"));
    EXPECT_EQ(baseURL(QStringLiteral("https://h/")).absoluteString(), QStringLiteral("https://h/"));
    // Opened after the two good cases, so the message found here belongs to the file URL. A file
    // URL is well formed but still refused as a base.
    zarotest::LogCapture log;
    EXPECT_TRUE(baseURL(QStringLiteral("file:///tmp/")).isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid base: file:///tmp/")));
}

// ---- Title -------------------------------------------------------------------

TEST(HtmlTitle, TextBeforeTheEndTag)
{
    // The title is the text between the last tag and the title's end tag, so "a <b>b</b> c" leaves
    // " c" with its blank. Entities stay unconverted. A title after BODY, or one without an end
    // tag, is not found.
    const RelCase cases[] = {
        {u"<html><head><title>a <b>b</b> c</title></head>", u" c"},
        {u"<HEAD><TITLE>Plain</TITLE>", u"Plain"},
        {u"<Title>x &amp; y</Title>", u"x &amp; y"},
        {u"<body><title>late</title>", u""},
        {u"<html><title>no end", u""},
        {u"", u""},
    };
    for (const RelCase& c : cases) {
        const QString t = varno::htmlTitle(u16(c.text));
        // A missing title is an empty string here, not a null one, unlike the META readers below.
        EXPECT_FALSE(t.isNull());
        EXPECT_EQ(t, u16(c.expected)) << u16(c.text).toStdString();
    }
}

TEST(HtmlTitle, NormalizedConvertsAndTrims)
{
    // The normalized form converts the entities and removes the white space around the text; the
    // blanks between the words stay.
    EXPECT_EQ(
        varno::normalizedHtmlTitle(QStringLiteral("<title>\n  Caf&eacute; &amp; Bar \n</title>")),
        QStringLiteral("Café & Bar"));
    EXPECT_TRUE(varno::normalizedHtmlTitle(QStringLiteral("<p>none")).isEmpty());
}

// ---- Meta data -------------------------------------------------------------------

TEST(HtmlMetaAttributes, JoinsValuesOfOneLowerCasedName)
{
    // The names differ in case but share one lower-cased key, and their values are joined with a
    // blank in page order. HTTP-EQUIV entries, empty contents and tags after BODY are left out,
    // which leaves two keys of five names.
    const QVariantMap m = varno::htmlMetaAttributes(QStringLiteral(
        "<META NAME=\"Keywords\" CONTENT=\"one\"><meta name='keywords' content='two'>"
        "<meta name=author content=Ann><meta http-equiv=refresh content=\"5\">"
        "<meta name=\"empty\" content=\"\"><body><meta name=late content=\"late value\">"));
    EXPECT_EQ(m.value(QStringLiteral("keywords")).toString(), QStringLiteral("one two"));
    EXPECT_EQ(m.value(QStringLiteral("author")).toString(), QStringLiteral("Ann"));
    EXPECT_EQ(m.size(), 2);
}

TEST(HtmlMetaAttributes, ConvertingFormMakesEscapedMarkupPlainText)
{
    // The entities are converted first and the markup this brings to light is removed:
    // "&lt;b&gt;bold&lt;/b&gt;" becomes a B element and then just "bold". Runs of blanks and line
    // breaks shrink to one blank.
    const QVariantMap m = varno::htmlMetaAttributesByConvertingEntitiesToCharacters(
        QStringLiteral("<meta name=\"description\" content=\"A &lt;b&gt;bold&lt;/b&gt; move\">"
                       "<meta name=\"keywords\" content=\"a\n\n  b &amp; c\">"));
    EXPECT_EQ(m.value(QStringLiteral("description")).toString().trimmed(),
              QStringLiteral("A bold move"));
    EXPECT_EQ(m.value(QStringLiteral("keywords")).toString(), QStringLiteral("a b & c"));
}

TEST(HtmlMetaKeywords, DublinCoreWinsAndFirstTitleCounts)
{
    QString keywords, description, title, indexTitle;
    // The DC form replaces the plain keywords, although each was given a value. For the title the
    // first source in the page counts, here the META tag before the TITLE element.
    varno::htmlMetaKeywords(
        QStringLiteral("<meta name=keywords content=\"plain words\">"
                       "<meta name=DC.keywords content=\"dc words\">"
                       "<meta name=description content=\"about this\">"
                       "<meta name=title content=\"Meta title\"><title>Element</title>"
                       "<meta name=IndexTitle content=\"Index\">"),
        &keywords, &description, &title, &indexTitle);
    EXPECT_EQ(keywords, QStringLiteral("dc words"));
    EXPECT_EQ(description, QStringLiteral("about this"));
    EXPECT_EQ(title, QStringLiteral("Meta title"));
    EXPECT_EQ(indexTitle, QStringLiteral("Index"));

    // The same two titles in the other order. description still holds the text of the first call,
    // so the null below shows that it is reset, and null pointers mark values that are not wanted.
    varno::htmlMetaKeywords(QStringLiteral("<title>Element</title><meta name=title "
                                           "content=\"Meta title\">"),
                            nullptr, &description, &title, nullptr);
    EXPECT_EQ(title, QStringLiteral("Element"));
    EXPECT_TRUE(description.isNull());

    // The DC title replaces an earlier title, and it is found even after BODY, where
    // htmlMetaAttributes() no longer reads.
    varno::htmlMetaKeywords(QStringLiteral("<title>Element</title><body>"
                                           "<meta name=dc.title content=\"DC title\">"),
                            nullptr, nullptr, &title, nullptr);
    EXPECT_EQ(title, QStringLiteral("DC title"));
}

struct MetaCase {
    // The pointer type also picks the overload: htmlMetaKeywords has a form with out values as
    // well, and the one that takes a single text is meant here.
    QString (*read)(const QString&);
    const char16_t* page;
    const char16_t* expected;
};

TEST(HtmlMetaValues, AcceptedNamesJoinedInOrder)
{
    // Plain and DC names count for the same value and are joined in page order, giving "Ann Bob".
    // Trailing blanks are cut and entities are kept. A name that is not on the list, such as
    // writer, or an empty content gives null, and a tag after BODY is not read.
    const MetaCase cases[] = {
        {varno::htmlMetaRefresh, u"<meta http-equiv=\"Refresh\" content=\"5; URL=x.html\">",
         u"5; URL=x.html"},
        {varno::htmlMetaCopyright, u"<meta name=dc.rights content=\"(c) me\">", u"(c) me"},
        {varno::htmlMetaAuthor,
         u"<meta name=author content=\"Ann\"><meta name=dc.author content=\"Bob\">", u"Ann Bob"},
        {varno::htmlMetaDate, u"<meta name=\"DATE\" content=\"2020-01-02   \">", u"2020-01-02"},
        {varno::htmlMetaDescription, u"<meta name=description content=\"a &amp; b\">",
         u"a &amp; b"},
        {varno::htmlMetaKeywords,
         u"<meta name=keywords content=\"k\"><body><meta name=keywords content=\"late\">", u"k"},
        {varno::htmlMetaIndexTitle, u"<meta name=indextitle content=\"Index\">", u"Index"},
        {varno::htmlMetaTitle, u"<meta name=title content=''>", nullptr},
        {varno::htmlMetaAuthor, u"<meta name=writer content=\"Ann\">", nullptr},
    };
    for (const MetaCase& c : cases) {
        const QString v = c.read(u16(c.page));
        if (c.expected)
            EXPECT_EQ(v, u16(c.expected)) << u16(c.page).toStdString();
        else
            EXPECT_TRUE(v.isNull()) << u16(c.page).toStdString();
    }
    // A null name matches no tag.
    EXPECT_TRUE(
        varno::htmlMetaAttributeWithName(QStringLiteral("<meta name=a content=\"b\">"), QString())
            .isNull());
    // The name is compared without regard to case, so "expires" finds "Expires".
    EXPECT_EQ(varno::htmlMetaHTTPEquiv(
                  QStringLiteral("<meta http-equiv=\"Expires\" content=\"0 never\">"),
                  QStringLiteral("expires")),
              QStringLiteral("0 never"));
}

TEST(RevisitAfter, UnitsAndSeconds)
{
    // The first number is multiplied by its unit: 7 days are 7 * 86400 = 604800 seconds, and 1.5
    // Days are 129600. A number without a unit counts as seconds, a negative one gives 0, and what
    // follows the first pair is ignored, so "1 hour 2 days" is 3600.
    const struct {
        const char16_t* text;
        double seconds;
    } cases[] = {{u"7 days", 604800},      {u"2 weeks", 1209600}, {u"3", 3}, {u"0 days", 0},
                 {u"1 hour 2 days", 3600}, {u"-2 days", 0},       {u"", 0},  {u"1.5 Days", 129600}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(varno::revisitAfter(u16(c.text)), c.seconds) << u16(c.text).toStdString();
    // Reading ends at the semicolon, and text without a leading number gives 0.
    EXPECT_EQ(varno::refreshInterval(QStringLiteral("5; URL=x")), 5);
    EXPECT_EQ(varno::refreshInterval(QStringLiteral("x")), 0);
}

// ---- Page facts --------------------------------------------------------------------

TEST(HtmlPageFacts, BaseCanonicalDateAndIcon)
{
    // Each fact has a decoy before it: a BASE without href, a canonical link that is a mere
    // anchor, and an icon whose rel is not "shortcut icon". The readers must pass over these and
    // go on to the next tag.
    const QString page = QStringLiteral(
        "<html><head><base target=_top><BASE HREF=\"http://h/dir/\">"
        "<link rel=\"canonical\" href=\"#top\"><link rel=canonical href='http://h/c.html'>"
        "<meta http-equiv=\"Last-Modified\" content=\"Tue, 1 Jan 2019\">"
        "<link rel=icon href=\"i.png\"><link rel=\"shortcut icon\" href=\"fav.ico\"></head>");
    EXPECT_EQ(varno::htmlBaseURL(page).absoluteString(), QStringLiteral("http://h/dir/"));
    EXPECT_EQ(varno::htmlCanonicalURL(page), QStringLiteral("http://h/c.html"));
    EXPECT_EQ(varno::htmlDate(page), QStringLiteral("Tue, 1 Jan 2019"));
    // As in normalizedRelLink(), the bare name becomes site-relative.
    EXPECT_EQ(varno::htmlFavIcon(page), QStringLiteral("/fav.ico"));

    // With nothing but the decoy in the page the answer is null. The same goes for a BASE that
    // comes after BODY.
    EXPECT_TRUE(varno::htmlCanonicalURL(QStringLiteral("<link rel=canonical href='#a'>")).isNull());
    EXPECT_TRUE(varno::htmlFavIcon(QStringLiteral("<link rel=\"icon\" href=\"f.ico\">")).isNull());
    EXPECT_TRUE(varno::htmlBaseURL(QStringLiteral("<body><base href=\"http://h/\">")).isNull());
    EXPECT_EQ(varno::htmlDate(QStringLiteral("<meta name=dc.date content=\"2001\">")),
              QStringLiteral("2001"));
}

TEST(HtmlPageFacts, EmptyAndNullTexts)
{
    // Both forms of no text must give the same answers, though these are empty for the title and
    // null for the other single values.
    for (const QString& s : {QString(), QString(emptyString)}) {
        EXPECT_TRUE(varno::htmlTitle(s).isEmpty());
        EXPECT_TRUE(varno::htmlMetaAttributes(s).isEmpty());
        EXPECT_TRUE(varno::htmlBaseURL(s).isNull());
        EXPECT_TRUE(varno::htmlFavIcon(s).isNull());
        EXPECT_TRUE(varno::htmlMetaTitle(s).isNull());
        EXPECT_TRUE(isSameString(varno::stringByAddingBaseURL(s, QStringLiteral("http://h/")), s));
    }
}

// ---- BASE editing -------------------------------------------------------------------------

TEST(BaseEditing, AddAndSet)
{
    // Without a HEAD there is no place for the tag, so the text comes back as it was.
    const QString noHead = QStringLiteral("<html><body>x</body>");
    EXPECT_TRUE(
        isSameString(varno::stringByAddingBaseURL(noHead, QStringLiteral("http://h/")), noHead));

    const QString withHead = QStringLiteral("<html><head><title>t</title></head><body>x");
    // The tag goes right after the HEAD tag, followed by a line break. Ampersands and quotes in
    // the address are escaped, otherwise the quote in b="2" would end the attribute.
    EXPECT_EQ(varno::stringByAddingBaseURL(withHead, QStringLiteral("http://h/?a=1&b=\"2\"")),
              QStringLiteral("<html><head><BASE href=\"http://h/?a=1&amp;b=&quot;2&quot;\"/>\n"
                             "<title>t</title></head><body>x"));
    EXPECT_TRUE(isSameString(varno::stringByAddingBaseURL(withHead, QString()), withHead));

    const QString withBase = QStringLiteral("<head><base href=\"http://old/\"><title>t</title>");
    // Adding respects a BASE that is already there; replacing it is left to
    // stringBySettingBaseURL().
    EXPECT_TRUE(isSameString(varno::stringByAddingBaseURL(withBase, QStringLiteral("http://h/")),
                             withBase));
    EXPECT_EQ(varno::stringBySettingBaseURL(withBase, QStringLiteral("http://new/")),
              QStringLiteral("<head><BASE href=\"http://new/\"/>\n<title>t</title>"));
    // Empty and null mean different things here: an empty address removes the tag, a null one
    // leaves the text alone.
    EXPECT_EQ(varno::stringBySettingBaseURL(withBase, emptyString),
              QStringLiteral("<head><title>t</title>"));
    EXPECT_TRUE(isSameString(varno::stringBySettingBaseURL(withBase, QString()), withBase));
    // With no BASE to replace, setting does the same as adding.
    EXPECT_EQ(varno::stringBySettingBaseURL(withHead, QStringLiteral("http://h/")),
              varno::stringByAddingBaseURL(withHead, QStringLiteral("http://h/")));
}

// ---- Bad input --------------------------------------------------------------------------

TEST(HtmlMetaBadInput, TruncatedAndOddTagsNeverReadPastTheEnd)
{
    const char16_t* pages[] = {u"<meta name=\"keywords\" content=\"unterminated",
                               u"<meta name=keywords content=",
                               u"<title",
                               u"</title",
                               u"<base href=",
                               u"<link rel=\"shortcut icon\" href=\"",
                               u"<meta",
                               u"<",
                               u"<<<>>>",
                               u"<meta name=x content=\"<b>\">"};
    for (const char16_t* p : pages) {
        const QString s = u16(p);
        // None of these pages has a complete title end tag, so the title is empty for each. The
        // results of the calls that follow are dropped, as they only have to come back.
        EXPECT_TRUE(varno::htmlTitle(s).isEmpty()) << s.toStdString();
        varno::htmlMetaAttributes(s);
        varno::htmlMetaAttributesByConvertingEntitiesToCharacters(s);
        varno::htmlBaseURL(s);
        varno::htmlFavIcon(s);
        varno::htmlCanonicalURL(s);
        varno::stringBySettingBaseURL(s, QStringLiteral("http://h/"));
        QString k, d, t, i;
        varno::htmlMetaKeywords(s, &k, &d, &t, &i);
    }
}

} // namespace
