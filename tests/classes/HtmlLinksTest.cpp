/*
 * Checks how links, frame sources, pictures, style sheets, scripts and page facts are read from
 * HTML text. Most tests pass a small page to one function and compare the result as a set, through
 * asSet() and links(), so that order does not matter but a repeated link still fails. Document
 * order has a test of its own. Values besides the list come back through optional pointers, which
 * the tests fill with wrong values first where they must see that the function writes them. The
 * last tests feed cut-off tags and a large page.
 */
#include "Classes/markup/HtmlLinks.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <set>

namespace {

using Links = std::set<QString>;

// A set would hide duplicates, so the sizes are compared first: a list of three with one repeat
// gives a set of two and fails.
Links asSet(const QStringList& list)
{
    Links s(list.begin(), list.end());
    EXPECT_EQ(s.size(), size_t(list.size())) << "a link came back twice";
    return s;
}

Links links(std::initializer_list<const char*> items)
{
    Links s;
    for (const char* i : items)
        s.insert(QString::fromUtf8(i));
    return s;
}

// A file that cannot be opened fails the test but does not end it; the page is then empty and the
// later checks fail as well.
QString fixture(const char* name)
{
    QFile f(zarotest::testDataPath(QStringLiteral("htmllinks/") + QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(f.readAll());
}

// ---- Anchors -------------------------------------------------------------------

TEST(HtmlLinks, EachAnchorOnceEndTagsAddNothing)
{
    varno::URLValue base;
    // Both spellings of x.html count as one link, and the blank and the %20 around y.html are
    // cleaned off. The href of an end tag and an anchor without href add nothing, while AREA
    // counts like an anchor.
    const QStringList result =
        varno::htmlLinksBaseURL(QStringLiteral("<a href=\"x.html\">x</a><A HREF='x.html'>again</A>"
                                               "<a href=\" y.html%20\">y</a></a href=\"end.html\">"
                                               "<area href=\"map.html\"><a name=top>no link</a>"),
                                &base);
    EXPECT_EQ(asSet(result), links({"x.html", "y.html", "map.html"}));
    EXPECT_TRUE(base.isNull());
}

TEST(HtmlLinks, DocumentOrderFirstOccurrence)
{
    // The second c.html and the second p2.png must not move the first ones. Links and pictures are
    // separate lists, each in page order, and the attribute values here have no quotes.
    const QString page =
        QStringLiteral("<a href=c.html>c</a><img src=p2.png><a href=a.html>a</a>"
                       "<a href=c.html>c again</a><img src=p1.png><a href=b.html>b</a>"
                       "<img src=p2.png>");
    EXPECT_EQ(varno::htmlLinksBaseURL(page),
              (QStringList{QStringLiteral("c.html"), QStringLiteral("a.html"),
                           QStringLiteral("b.html")}));
    EXPECT_EQ(varno::htmlImages(page),
              (QStringList{QStringLiteral("p2.png"), QStringLiteral("p1.png")}));
}

struct ContainingCase {
    const char* containing;
    // True leaves out anchors whose rel attribute holds nofollow, even among other words.
    bool noFollow;
    Links expected;
};

TEST(HtmlLinks, ContainingAndNoFollow)
{
    // The text of 2.html is split by a B element and still has to read "next page". open.html has
    // no end tag before inner.html begins.
    const QString page = QStringLiteral(
        "<p><a href=\"2.html\">next <b>pa</b>ge</a> <a href=\"N.html\">Next page</a>"
        "<a href=\"ext.html\" rel=\"external nofollow\">next site</a>"
        "<area href=\"next.html\" alt=\"next\"><a href=\"open.html\">next<a href=\"inner.html\">"
        "inner</a><a href=\"empty.html\"></a>");
    // The search is case-sensitive. AREA has no text of its own, so its alt word does not match,
    // and the text of open.html is lost when the next anchor starts. An empty search text accepts
    // each link, even one without text, and leaves only the nofollow rule in force.
    const ContainingCase cases[] = {
        {"next", false, links({"2.html", "ext.html"})},
        {"next", true, links({"2.html"})},
        {"next page", false, links({"2.html"})},
        {"Next", false, links({"N.html"})},
        {"inner", false, links({"inner.html"})},
        {"", true,
         links({"2.html", "N.html", "next.html", "open.html", "inner.html", "empty.html"})},
        {"", false,
         links({"2.html", "N.html", "ext.html", "next.html", "open.html", "inner.html",
                "empty.html"})},
    };
    for (const ContainingCase& c : cases)
        EXPECT_EQ(
            asSet(varno::htmlLinksContaining(page, QString::fromUtf8(c.containing), c.noFollow)),
            c.expected)
            << c.containing << " nofollow " << c.noFollow;
}

TEST(HtmlLinks, FilteredDropsMailAndScriptLinks)
{
    varno::URLValue base;
    const QString page =
        QStringLiteral("<base href=\"http://h/first/\"><a href=\"mailto:a@b.c\">mail</a>"
                       "<a href=\"javascript:go()\">js</a><a href=\"a/b.html\">rel</a>"
                       "<a href=\"feed:http://h/f\">feed</a><a href=\"#\">top</a>"
                       "<BASE HREF=\"http://h/second/\">");
    // Mail and script links and the bare "#" go, but a feed: link stays. Relative links come back
    // as written, not joined with the base.
    EXPECT_EQ(asSet(varno::filteredHtmlLinksBaseURL(page, &base)),
              links({"a/b.html", "feed:http://h/f"}));
    EXPECT_EQ(base.absoluteString(), QStringLiteral("http://h/second/"));
    EXPECT_EQ(asSet(varno::htmlLinksBaseURL(page)),
              links({"mailto:a@b.c", "javascript:go()", "a/b.html", "feed:http://h/f", "#"}));
    // The letter e occurs in the texts "rel" and "feed" but not in "mail", "js" or "top".
    EXPECT_EQ(asSet(varno::filteredHtmlLinksContaining(page, QStringLiteral("e"), false)),
              links({"a/b.html", "feed:http://h/f"}));
}

TEST(HtmlLinks, LastBaseWinsEvenWhenUnusable)
{
    // The capture has to exist before the call whose message it should hold.
    zarotest::LogCapture log;
    varno::URLValue base;
    varno::htmlLinksBaseURL(QStringLiteral("<base href=\"http://h/\"><base href=\"mailto:x@y\">"),
                            &base);
    // The unusable second base gives a null value; there is no falling back to the first one.
    EXPECT_TRUE(base.isNull());
    EXPECT_TRUE(log.contains(QStringLiteral("Invalid base: mailto:x@y")));
}

// ---- Frames and page facts ---------------------------------------------------------

TEST(HtmlFrames, SourcesWithOrWithoutAnchors)
{
    const QString page = fixture("frames.html");
    varno::URLValue base;
    EXPECT_EQ(asSet(varno::htmlFramesBaseURL(page, &base)),
              links({"menu.html", "main.html", "ad.html"}));
    EXPECT_EQ(base.absoluteString(), QStringLiteral("http://example.com/two/"));
    // The combined form adds the anchor and area links to the same three frame sources. A null
    // base pointer is allowed.
    EXPECT_EQ(asSet(varno::htmlLinksAndFramesBaseURL(page, nullptr)),
              links({"menu.html", "main.html", "ad.html", "about.html", "area.html"}));
}

TEST(HtmlFrames, LongFormReportsPageFacts)
{
    const QString page = fixture("frames.html");
    // Both flags start as true, so finding false proves that the call wrote them.
    bool framesSet = true, isFeed = true;
    varno::URLValue base;
    QString icon, title, refresh, robots, revisit;
    // Five neighbouring arguments are QString pointers, so the compiler does not notice when two
    // are swapped. The order is icon, title, refresh, robots, revisit.
    varno::htmlFramesSet(page, &framesSet, &base, &icon, &title, &refresh, &robots, &revisit,
                         &isFeed);
    EXPECT_FALSE(framesSet);
    EXPECT_FALSE(isFeed); // the RSS tag is in the body
    EXPECT_EQ(icon, QStringLiteral("/img/site.ico"));
    // The title keeps its entities; nothing is converted at this level.
    EXPECT_EQ(title, QStringLiteral("Old &amp; framed"));
    EXPECT_EQ(refresh, QStringLiteral("30; URL=frames.html"));
    EXPECT_EQ(robots, QStringLiteral("noindex,nofollow"));
    EXPECT_EQ(revisit, QStringLiteral("7 days"));
    EXPECT_EQ(base.absoluteString(), QStringLiteral("http://example.com/two/"));

    // Only what was asked for is read; the rest may be null.
    QString onlyRobots;
    varno::htmlLinksAndFramesSet(page, nullptr, nullptr, nullptr, nullptr, nullptr, &onlyRobots,
                                 nullptr, nullptr);
    EXPECT_EQ(onlyRobots, QStringLiteral("noindex,nofollow"));
}

TEST(HtmlFrames, FeedRootBeforeAnyHtmlTag)
{
    // The start values are the opposite of what is expected, and the "old" texts show whether an
    // out value is replaced.
    bool framesSet = true, isFeed = false;
    QString robots = QStringLiteral("old"), title = QStringLiteral("old");
    varno::htmlLinksAndFramesSet(fixture("feed.xml"), &framesSet, nullptr, nullptr, &title, nullptr,
                                 &robots, nullptr, &isFeed);
    EXPECT_TRUE(isFeed);
    EXPECT_FALSE(framesSet);
    EXPECT_TRUE(robots.isEmpty());
    // A page without a robots value gives an empty string that is not null, unlike the icon in the
    // empty-text test below, which is null.
    EXPECT_FALSE(robots.isNull());
    EXPECT_EQ(title, QStringLiteral("One")); // the last title end tag

    // The root name is matched whole and without regard to case: RDF:rdf counts, while rdfxRDF and
    // feeds do not. A feed root after an HTML tag does not count either.
    const struct {
        const char16_t* page;
        bool feed;
    } cases[] = {{u"<feed xmlns=\"http://www.w3.org/2005/Atom\">", true},
                 {u"<rdf:RDF xmlns:rdf=\"x\">", true},
                 {u"<RDF:rdf>", true},
                 {u"<rdfxRDF>", false},
                 {u"<html><rss>", false},
                 {u"<feeds>", false}};
    for (const auto& c : cases) {
        // Starting from the opposite answer makes a flag that was left untouched fail.
        bool feed = !c.feed;
        varno::htmlFramesSet(QString::fromUtf16(c.page), nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr, nullptr, &feed);
        EXPECT_EQ(feed, c.feed) << QString::fromUtf16(c.page).toStdString();
    }
}

TEST(HtmlFrames, EmptyTextClearsEveryOutValue)
{
    // Each out value holds something before the call, so that an early return on empty text
    // without clearing them would show.
    bool framesSet = true, isFeed = true;
    varno::URLValue base = varno::URLValue::URLWithString(QStringLiteral("http://h/"));
    QString icon = QStringLiteral("x"), robots = QStringLiteral("x");
    EXPECT_TRUE(varno::htmlLinksAndFramesSet(QString(), &framesSet, &base, &icon, nullptr, nullptr,
                                             &robots, nullptr, &isFeed)
                    .isEmpty());
    EXPECT_FALSE(framesSet);
    EXPECT_FALSE(isFeed);
    EXPECT_TRUE(base.isNull());
    EXPECT_TRUE(icon.isNull());
    EXPECT_TRUE(robots.isEmpty());
}

// ---- Pictures, objects, style sheets and scripts -------------------------------------

TEST(HtmlImages, PicturesBackgroundsAndIcons)
{
    // The href of the touch icon is made site-relative, icon.png to /icon.png, while BACKGROUND
    // and SRC values stay as written and a full URL is kept. The style sheet link and the picture
    // without SRC add nothing, and a.png comes back once.
    EXPECT_EQ(asSet(varno::htmlImages(QStringLiteral(
                  "<link rel=\"apple-touch-icon\" href=\"icon.png\"><link rel=\"image_src\" "
                  "href=\"http://h/i.jpg\"><link rel=stylesheet href=s.css>"
                  "<body background=\"bg.gif\"><img src=\"a.png\"><IMG SRC='a.png'>"
                  "<img alt=none></body>"))),
              links({"/icon.png", "http://h/i.jpg", "bg.gif", "a.png"}));
}

TEST(HtmlEmbeddedObjects, OnlyTheHrefIsRead)
{
    // The src of EMBED and the data of OBJECT are passed over, so movie.swf and x.svg must be
    // missing.
    EXPECT_EQ(asSet(varno::htmlEmbeddedObjects(
                  QStringLiteral("<embed src=\"movie.swf\"><object data=\"x.svg\"></object>"
                                 "<EMBED HREF=\"clip.mov\"><object href='o.mov'>"))),
              links({"clip.mov", "o.mov"}));
}

TEST(HtmlStylesheetsAndScripts, SourcesSheetsAndFirstImport)
{
    // One import is taken from the first STYLE element, whatever the case of the keyword;
    // second.css is left out. An import through url() without quotes and one whose quote does not
    // close give nothing. LINK hrefs become site-relative, SCRIPT sources do not, and the tag
    // inside the script text does no harm to the result.
    EXPECT_EQ(asSet(varno::htmlStylesheetsAndScripts(QStringLiteral(
                  "<script src=\"app.js\"></script><script>var x = \"<b>\";</script>"
                  "<link rel=\"stylesheet\" href=\"main.css\"><link rel=\"icon\" href=\"i.ico\">"
                  "<style>@IMPORT \"print.css\"; @import \"second.css\";</style>"
                  "<style>@import url(plain.css);</style>"
                  "<style type=\"text/css\">@import \"unterminated</style>"))),
              links({"app.js", "/main.css", "print.css"}));
}

// ---- Bad input and size ------------------------------------------------------------------

TEST(HtmlLinksBadInput, TruncatedTagsAndDeepAnchors)
{
    // Each page breaks off at another place: inside a quoted value, after the equals sign, in the
    // tag name, or right after the opening bracket.
    const char16_t* pages[] = {u"<a href=\"x",
                               u"<a href=",
                               u"<a",
                               u"<base href=\"",
                               u"<style>@import \"",
                               u"<frame src=",
                               u"<a href=x>text",
                               u"<",
                               u"</"};
    for (const char16_t* p : pages) {
        const QString s = QString::fromUtf16(p);
        // The results are dropped on purpose; the calls only have to return for such input. The
        // last call below also has a fixed answer, as none of these pages holds a complete sheet
        // or script.
        varno::htmlLinksContaining(s, QStringLiteral("text"), true);
        varno::htmlLinksAndFramesSet(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                     nullptr, nullptr);
        varno::htmlImages(s);
        EXPECT_TRUE(varno::htmlStylesheetsAndScripts(s).isEmpty()) << s.toStdString();
    }
    // An anchor that never closes gathers text to the end of the page only.
    QString page = QStringLiteral("<a href=\"open.html\">");
    // The word occurs 2000 times in the anchor, yet without an end tag or a following anchor the
    // link is not matched.
    for (int i = 0; i < 2000; ++i)
        page += QStringLiteral("word <b>bold</b> ");
    EXPECT_TRUE(varno::htmlLinksContaining(page, QStringLiteral("word"), false).isEmpty());
}

TEST(HtmlLinksBadInput, TenThousandLinksInOnePass)
{
    QString page = QStringLiteral("<html><body>");
    // The remainder makes each address occur twice: steps 0 and 5000 both write /p/0.html. So
    // 10000 anchors must shrink to 5000 links.
    for (int i = 0; i < 10000; ++i)
        page += QStringLiteral("<a href=\"/p/%1.html\">page %1</a>\n").arg(i % 5000);
    const QStringList result = varno::htmlLinksBaseURL(page);
    EXPECT_EQ(asSet(result).size(), 5000u);
}

} // namespace
