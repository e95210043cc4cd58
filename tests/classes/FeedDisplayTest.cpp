/*
 * Checks the pages built from feed text and from item maps, the handling of a user style sheet,
 * and the cleaning of article markup. Expected pages are put together from shared head, body and
 * end pieces, so a change in the fixed page text has to be made there too. The style sheet comes
 * from a provider installed through a free function, which the fixture clears after each test.
 */
#include "Classes/markup/FeedDisplay.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace varno;

namespace {

const QString kHead = QStringLiteral(
    "<html>\n<head>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\"/>\n");
// Fits pages without a page title. A feed page with a title puts the page_header block directly
// behind the opening body tag, without the line feed, and so spells that part out.
const QString kBody = QStringLiteral("</head>\n<body>\n");
const QString kEnd = QStringLiteral("\n</body>\n</html>");

// An unreadable file yields a null string and no failure here, so the calling test sees it only
// through the page it builds.
QString fixture(const char* name)
{
    QFile file(zarotest::testDataPath(QStringLiteral("feeds/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

class FeedDisplay : public zarotest::ScratchDirTest {
protected:
    // The provider installed by useSheet points to a file written for this test, so it is cleared
    // before the base class tears down.
    void TearDown() override
    {
        setLinkableFeedStyleSheetProvider(nullptr);
        zarotest::ScratchDirTest::TearDown();
    }
    // The lambda holds its own copy of the path, as it is called after this method has returned.
    // The file name matters: links ending in ".feeds.stylesheet.css" are recognised for
    // replacement, and one to "x.css" is not.
    QString useSheet(const QByteArray& css)
    {
        const QString path = writeFixture(QStringLiteral("user.feeds.stylesheet.css"), css);
        setLinkableFeedStyleSheetProvider([path] { return path; });
        return path;
    }
};

} // namespace

TEST_F(FeedDisplay, FeedPageHasHeadTitleAndItemsInOrder)
{
    const QString page = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(
        QStringLiteral(
            "<rss><channel><title>Chan &amp; nel</title>"
            "<item><title>One</title><link>http://a/1</link><description>D1</description></item>"
            "<item><title>Two</title><description>D2</description></item>"
            "</channel></rss>"),
        true);
    // The ampersand in the title must come out escaped once, not as a doubled reference. The
    // second item has no link, so its title stands as plain text without an anchor.
    const QString expected =
        kHead +
        QStringLiteral("<title>Chan &amp; nel</title>\n</head>\n<body><div class=\"page_header\">"
                       "<div class=\"page_title\"><nobr>Chan &amp; nel</nobr></div></div>\n") +
        QStringLiteral(
            "\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"http://a/1\">One</a>"
            "<br/></div><div class=\"feed_article\">\nD1\n</div>\n") +
        QStringLiteral("\n<div class=\"feed_header\">Two<br/></div><div "
                       "class=\"feed_article\">\nD2\n</div>\n") +
        kEnd;
    EXPECT_EQ(page, expected);
}

TEST_F(FeedDisplay, FixturesUseTheStyleClasses)
{
    for (const char* name : {"rss2.xml", "atom.xml", "rdf.xml"}) {
        const QString page =
            stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(fixture(name), true);
        for (const char* cls :
             {"page_header", "page_title", "feed_header", "feed_link", "feed_date", "feed_article"})
            EXPECT_TRUE(page.contains(QStringLiteral("class=\"%1\"").arg(QLatin1String(cls))))
                << name << " " << cls;
        EXPECT_TRUE(page.endsWith(kEnd)) << name;
    }
}

TEST_F(FeedDisplay, NonFeedGivesTheReceiver)
{
    const QString page = fixture("page.html");
    EXPECT_TRUE(
        isSameString(stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(page, true), page));
    const QString other = QStringLiteral("<catalog><item>x</item></catalog>");
    EXPECT_TRUE(isSameString(stringByConvertingFeed(other, URLValue(), false), other));
    EXPECT_TRUE(stringByConvertingFeed(QString(), URLValue(), true).isNull());
}

TEST_F(FeedDisplay, UnclosedHeadEnd)
{
    // With a blank title and no items the body is never opened, so the page ends without a closing
    // body tag and kEnd does not apply.
    EXPECT_EQ(stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(
                  QStringLiteral("<rss><channel><title> </title></channel></rss>"), true),
              kHead + QStringLiteral("\n</head>\n</html>"));
}

TEST_F(FeedDisplay, StyleSheetLinkedOrInline)
{
    const QString sheet = useSheet("body { color: red; }");
    const QString feed = fixture("rss091.xml");
    const QString linked = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(feed, true);
    EXPECT_TRUE(linked.contains(
        QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"file://localhost%1\"/>\n")
            .arg(sheet)))
        << linked.toStdString();
    const QString inlined = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(feed, false);
    EXPECT_TRUE(inlined.startsWith(
        kHead + QStringLiteral("<style type=\"text/css\"><!--body { color: red; }--></style>\n")));
    // Replacing the link in a finished page has to give the same text, unit for unit, as inlining
    // from the start, so both routes must write the same element and line feed.
    EXPECT_EQ(stringByReplacingLinkedStyleSheet(linked), inlined);

    const QString missingPath = path(QStringLiteral("missing.feeds.stylesheet.css"));
    // From here the provider names a file that does not exist. Inlining then writes no style
    // element, and the title follows the fixed head directly.
    setLinkableFeedStyleSheetProvider([missingPath] { return missingPath; });
    const QString missing = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(feed, false);
    EXPECT_FALSE(missing.contains(QLatin1String("<style")));
    EXPECT_TRUE(missing.startsWith(kHead + QStringLiteral("<title>Old Feed</title>")));
    // The link goes even when the sheet cannot be read.
    EXPECT_FALSE(stringByReplacingLinkedStyleSheet(linked).contains(QLatin1String("<link")));

    setLinkableFeedStyleSheetProvider(nullptr);
    EXPECT_TRUE(stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(feed, true)
                    .startsWith(kHead + QStringLiteral("<title>")));
}

TEST_F(FeedDisplay, ReplacingNeedsTheLocalhostLink)
{
    // A readable sheet is installed, so the first three pages come back for want of a matching
    // link and not for want of a sheet. The later pages link to other paths, yet receive "p{}"
    // from the provider's file.
    useSheet("p{}");
    const char* pages[] = {
        "<html><head></head></html>",
        "<link rel=\"stylesheet\" type=\"text/css\" href=\"file://localhost/x.css\"/>\n",
        "",
    };
    for (const char* text : pages) {
        const QString page = QString::fromUtf8(text);
        EXPECT_TRUE(isSameString(stringByReplacingLinkedStyleSheet(page), page)) << text;
    }
    // The host-less form is recognised too.
    EXPECT_EQ(stringByReplacingLinkedStyleSheet(
                  QStringLiteral("<head>\n<link rel=\"stylesheet\" type=\"text/css\" "
                                 "href=\"file:///x.feeds.stylesheet.css\"/>\n</head>")),
              QStringLiteral("<head>\n<style type=\"text/css\"><!--p{}--></style>\n</head>"));
    // A link at the very end, without its line feed, is cut without reading past the end.
    EXPECT_EQ(stringByReplacingLinkedStyleSheet(
                  QStringLiteral("a<link rel=\"stylesheet\" type=\"text/css\" "
                                 "href=\"file://localhost/y.feeds.stylesheet.css\"/>")),
              QStringLiteral("a<style type=\"text/css\"><!--p{}--></style>\n"));
}

TEST_F(FeedDisplay, ItemPages)
{
    QVariantMap item;
    item.insert(kFeedItemTitle, QStringLiteral("T"));
    item.insert(kFeedItemLink, QStringLiteral("http://x/"));
    // A date that cannot be parsed is shown as it came, behind the author: "Ann - not a date".
    item.insert(kFeedItemDate, QStringLiteral("not a date"));
    item.insert(kFeedItemAuthor, QStringLiteral("Ann"));
    // Content takes precedence: the description "D" appears in neither page.
    item.insert(kFeedItemContent, QStringLiteral("<p>C</p>"));
    item.insert(kFeedItemDescription, QStringLiteral("D"));

    const QString display = stringByConvertingItemToDisplayHTML(item);
    EXPECT_EQ(display,
              kHead + QStringLiteral("<meta name=\"author\" content=\"Ann\"/>") + kBody +
                  QStringLiteral(
                      "\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"http://x/\">T</a>"
                      "<br/><font class=\"feed_date\">Ann - not a date</font></div>"
                      "<div class=\"feed_article\">\n<p>C</p>\n</div>\n") +
                  kEnd);
    // The searchable page leaves out the author element in the head and the author and date line
    // above the article.
    const QString searchable = stringByConvertingItemToSearchableHTML(item);
    EXPECT_EQ(searchable,
              kHead + kBody +
                  QStringLiteral(
                      "\n<div class=\"feed_header\"><a class=\"feed_link\" href=\"http://x/\">T</a>"
                      "<br/></div><div class=\"feed_article\">\n<p>C</p>\n</div>\n") +
                  kEnd);
    EXPECT_EQ(stringByConvertingItemToHTML(&item, false, true), searchable);

    // A parsed date is written in the user's conventions.
    item.insert(kFeedItemDate, QStringLiteral("Tue, 10 Jun 2003 04:00:00 GMT"));
    item.remove(kFeedItemAuthor);
    const QString dated = stringByConvertingItemToDisplayHTMLUsingLinkedStyleSheet(item, false);
    EXPECT_FALSE(dated.contains(QLatin1String("name=\"author\"")));
    // The expected date is made by stringFromDateTime itself, so the check does not depend on the
    // user's locale; 04:00 GMT is passed as UTC.
    EXPECT_TRUE(dated.contains(
        QStringLiteral("<font class=\"feed_date\">%1</font>")
            .arg(stringFromDateTime(QDateTime(QDate(2003, 6, 10), QTime(4, 0), Qt::UTC)))));
}

TEST_F(FeedDisplay, ItemFromScanWithoutAuthorOrLink)
{
    const QList<QVariantMap> items =
        getItemsOfFeed(QStringLiteral("<rss><item><title>Only</title></item></rss>"));
    ASSERT_EQ(items.size(), 1);
    const QString page = stringByConvertingItemToDisplayHTML(items[0]);
    // A scanned item gets an author element with empty content and an anchor with empty href,
    // while the hand-made map without kFeedItemAuthor in the test above got no author element.
    EXPECT_TRUE(page.contains(QLatin1String("<meta name=\"author\" content=\"\"/>")));
    EXPECT_TRUE(page.contains(QLatin1String("<a class=\"feed_link\" href=\"\">Only</a>")));
    EXPECT_FALSE(page.contains(QLatin1String("feed_date"))); // the scan time is not written
}

TEST_F(FeedDisplay, ListPages)
{
    // No provider is installed yet, so nothing stands between head and body; useSheet comes only
    // after these two checks.
    EXPECT_EQ(stringByConvertingItemsToDisplayHTML({}), kHead + kBody + kEnd);
    EXPECT_EQ(stringByConvertingItemsToSearchableHTML({}), kHead + kBody + kEnd);
    useSheet("x{}");
    const QList<QVariantMap> items = getItemsOfFeed(fixture("rss2.xml"));
    const QString display = stringByConvertingItemsToDisplayHTML(items);
    EXPECT_TRUE(display.startsWith(kHead + QStringLiteral("<link rel=\"stylesheet\"")));
    EXPECT_FALSE(display.contains(QLatin1String("page_title")));
    EXPECT_EQ(display.count(QLatin1String("feed_header")), 2);
    EXPECT_TRUE(display.indexOf(QLatin1String("First story")) <
                display.indexOf(QLatin1String("Second story")));
    EXPECT_TRUE(display.contains(QLatin1String("jo@example.com (Jo) - ")));
    const QString searchable = stringByConvertingItemsToSearchableHTML(items);
    EXPECT_FALSE(searchable.contains(QLatin1String("feed_date")));
    EXPECT_FALSE(searchable.contains(QLatin1String("stylesheet")));
    EXPECT_FALSE(searchable.contains(QLatin1String("Ann")));
    EXPECT_EQ(searchable.count(QLatin1String("feed_header")), 2);
}

TEST_F(FeedDisplay, FeedTextCannotInjectMarkup)
{
    // Has to exist before the page is built, as the dropped javascript link is logged during the
    // conversion.
    zarotest::LogCapture log;
    const QString page =
        stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(fixture("hostile.xml"), true);
    EXPECT_TRUE(page.contains(QLatin1String("<nobr>&lt;script&gt;alert(1)&lt;/script&gt;</nobr>")));
    EXPECT_TRUE(page.contains(QLatin1String("&lt;img src=x onerror=alert(2)&gt;</a>")));
    // The quote in the link is written as a reference, so it cannot end the href value and start a
    // new attribute.
    EXPECT_TRUE(page.contains(
        QLatin1String("href=\"http://example.com/&quot;onmouseover=&quot;alert(3)\"")));
    EXPECT_TRUE(page.contains(QLatin1String("&lt;b&gt;Eve&lt;/b&gt;")));
    EXPECT_TRUE(page.contains(QLatin1String("<p>Hi</p>")));
    EXPECT_TRUE(page.contains(QLatin1String("<a class=\"feed_link\" href=\"\">Script link</a>")));
    for (const char* bad : {"<script", "onclick", "javascript:", "<iframe", "alert(5)"})
        EXPECT_FALSE(page.contains(QLatin1String(bad), Qt::CaseInsensitive)) << bad;
    EXPECT_TRUE(log.contains(QStringLiteral("javascript")));

    QVariantMap item;
    // The author lands inside a content attribute, so the leading quote has to be escaped as well
    // as the angle brackets.
    item.insert(kFeedItemAuthor, QStringLiteral("\"/><script>x</script>"));
    item.insert(kFeedItemTitle, QStringLiteral("<script>x</script>"));
    const QString itemPage = stringByConvertingItemToDisplayHTML(item);
    EXPECT_FALSE(itemPage.contains(QLatin1String("<script")));
    EXPECT_TRUE(itemPage.contains(QLatin1String("content=\"&quot;/&gt;&lt;script&gt;")));
}

TEST_F(FeedDisplay, HtmlTitlesShowTheirText)
{
    // The html title passes through two levels of escaping. XML reading turns "&amp;amp;" into
    // "&amp;", the markup pass drops the b tags and yields "News & more", and writing escapes it
    // once to "News &amp; more". In the xhtml title the div and i tags go, while the escaped "<"
    // stays text.
    const QString page = stringByConvertingFeedToDisplayHTMLUsingLinkedStyleSheet(
        QStringLiteral("<feed><title type=\"html\">&lt;b&gt;News&lt;/b&gt; &amp;amp; more</title>"
                       "<entry><title type=\"xhtml\"><div><i>One</i> &lt; two</div></title>"
                       "<content>x</content></entry></feed>"),
        true);
    EXPECT_TRUE(page.contains(QLatin1String("<title>News &amp; more</title>")))
        << page.toStdString();
    EXPECT_TRUE(page.contains(QLatin1String(">One &lt; two<"))) << page.toStdString();
    EXPECT_FALSE(page.contains(QLatin1String("&lt;b&gt;")));
}

TEST_F(FeedDisplay, ArticleSanitising)
{
    // Script and style elements vanish with their content; an iframe loses only its tags and keeps
    // "inner". A leading space or "&#106;" for "j" does not hide the javascript scheme, so both
    // forms lose the href. A tag without its end is written as text with "<" escaped. In the last
    // cases the ">" in the middle becomes a space, so the written tag holds a single ">", the one
    // that ends it.
    struct Case {
        const char* html;
        const char* expected;
    } cases[] = {
        {"<p class=\"a\">x</p>", "<p class=\"a\">x</p>"},
        {"<img src=\"i.png\" onload=\"x()\"/>", "<img src=\"i.png\"/>"},
        {"<a href=' javascript:x()'>y</a>", "<a>y</a>"},
        {"<a href=\"&#106;avascript:x()\">y</a>", "<a>y</a>"},
        {"a<style>p{}</style>b", "ab"},
        {"<SCRIPT>x</SCRIPT>tail", "tail"},
        {"<iframe src=x>inner</iframe>", "inner"},
        {"<br>", "<br>"},
        {"<a href=x onclick=y", "&lt;a href=x onclick=y"},
        {"5 < 6", "5 &lt; 6"},
        {"", ""},
        // A ">" inside what the scanner read as a quoted value.
        {"<s=\">\">", "<s=\" \">"},
        {"<a href=x title=a\"b>c\">read more</a>",
         "<a href=\"x\" title=\"a&quot;b\" c\">read more</a>"},
        {"<p class=x\"y>z\">t</p>", "<p class=\"x&quot;y\" z\">t</p>"},
        {"<img src=\"i.png\" alt=a\"b>c\" onerror=x()>",
         "<img src=\"i.png\" alt=\"a&quot;b\" c\">"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sanitizedFeedArticle(QString::fromUtf8(c.html)), QString::fromUtf8(c.expected))
            << c.html;
}
