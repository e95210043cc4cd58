/*
 * Checks feed recognition and feed item extraction on inline markup and on fixture files. Text
 * goes to isFeed or isFeedComplete for a yes or no, or to getItemsOfFeed, which returns one
 * QVariantMap per item, read back here through the kFeedItem keys; isEmptyFeedItem then judges
 * such a map. Most tests loop over a table of cases and put the case's name or text into the
 * failure message. The redirect host set by setFeedRedirectHost outlives a call, so the test that
 * sets it also clears it. Expectations on fixture files depend on the exact contents of those
 * files.
 */
#include "Classes/markup/FeedExtensions.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace varno;

namespace {

// Decodes the bytes as UTF-8 whatever encoding an XML declaration in the file names. A file that
// cannot be opened gives a null string instead of a failure, so tests that index into the items of
// a fixture assert the item count first.
QString fixture(const char* name)
{
    QFile file(zarotest::testDataPath(QStringLiteral("feeds/") + QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

// The first element decides. An XML declaration in front of it is passed over, but an rss element
// inside html, or after head, does not make a feed. The name has to match as a whole, so "rsss" is
// refused, while its case does not matter.
TEST(FeedRecognition, TellsFeedsFromPages)
{
    struct Case {
        const char* text;
        bool feed;
    } cases[] = {
        {"<?xml version=\"1.0\"?><rss version=\"2.0\"><channel/></rss>", true},
        {"<feed xmlns=\"http://www.w3.org/2005/Atom\"></feed>", true},
        {"<rdf:RDF xmlns:rdf=\"x\"></rdf:RDF>", true},
        {"<RSS></RSS>", true},
        {"<rss/>", true},
        {"<rdf:rdf></rdf:rdf>", true}, // letters match in either case
        {"<html><body><rss version=\"2.0\"></body></html>", false},
        {"<head></head><rss>", false},
        {"<?xml version=\"1.0\"?><opml><body/></opml>", false},
        {"<?xml version=\"1.0\"?><catalog><book/></catalog>", false},
        {"<rsss></rsss>", false},
        {"plain text", false},
        {"", false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const bool expected = c.feed;
        EXPECT_EQ(isFeed(text), expected) << c.text;
    }
    // A null string is tested apart from the empty one in the table, since QString tells the two
    // apart.
    EXPECT_FALSE(isFeed(QString()));
    EXPECT_TRUE(isFeed(fixture("rss2.xml")));
    EXPECT_TRUE(isFeed(fixture("atom.xml")));
    EXPECT_TRUE(isFeed(fixture("rdf.xml")));
    EXPECT_TRUE(isFeed(fixture("rss091.xml")));
    EXPECT_FALSE(isFeed(fixture("page.html")));
}

// The two answers are independent: a feed cut in the middle is still a feed, just not a complete
// one, and a page that is no feed is never reported as complete even if its own markup is closed.
TEST(FeedRecognition, CompletenessTellsCutFeeds)
{
    struct Case {
        const char* text;
        bool feed;
        bool complete;
    } cases[] = {
        {"<rss><channel><item></item></channel></rss>", true, true},
        {"<rss><channel><item><title>cut", true, false},
        {"<feed/>", true, true},
        {"<html><rss></rss></html>", false, false},
        {"<other></other>", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        // Starts at the opposite of the expected value, so the check passes only if the call
        // really writes the flag. A text that is no feed must therefore set it to false as well,
        // not leave it alone.
        bool complete = !c.complete;
        EXPECT_EQ(isFeedComplete(QString::fromUtf8(c.text), &complete), c.feed) << c.text;
        EXPECT_EQ(complete, c.complete) << c.text;
    }
    // The flag is optional; callers that only want the recognition pass a null pointer.
    EXPECT_TRUE(isFeedComplete(QStringLiteral("<rss></rss>"), nullptr));
    const QString whole = fixture("rss2.xml");
    bool complete = false;
    // Half of the file still holds the root's start tag, which is enough for recognition, but has
    // lost its end tag.
    EXPECT_TRUE(isFeedComplete(whole.left(whole.size() / 2), &complete));
    EXPECT_FALSE(complete);
}

TEST(FeedItems, Rss2ItemsCarryEveryKey)
{
    const QList<QVariantMap> items = getItemsOfFeed(fixture("rss2.xml"));
    // A fatal assertion, because indexing a shorter list below would run past its end.
    ASSERT_EQ(items.size(), 2);
    const QVariantMap& first = items[0];
    // The keys must be present even where the value is empty: the content of this item is an empty
    // string further down, yet contains() has to find it.
    for (const QString& key :
         {kFeedItemTitle, kFeedItemDescription, kFeedItemContent, kFeedItemAuthor, kFeedItemDate,
          kFeedItemLink, kFeedItemCalendarDate, kFeedItemTags})
        EXPECT_TRUE(first.contains(key)) << key.toStdString();
    EXPECT_EQ(first.value(kFeedItemTitle).toString(), QStringLiteral("First story"));
    EXPECT_EQ(first.value(kFeedItemLink).toString(),
              QStringLiteral("http://example.com/1?a=1&b=2"));
    // The date is kept twice: here as the text of the feed, and under kFeedItemCalendarDate as a
    // parsed QDateTime in UTC, so that 04:00:00 GMT becomes 4:00 UTC.
    EXPECT_EQ(first.value(kFeedItemDate).toString(),
              QStringLiteral("Tue, 10 Jun 2003 04:00:00 GMT"));
    EXPECT_EQ(first.value(kFeedItemCalendarDate).toDateTime(),
              QDateTime(QDate(2003, 6, 10), QTime(4, 0), Qt::UTC));
    EXPECT_EQ(first.value(kFeedItemDescription).toString(),
              QStringLiteral("<p>Hello <b>world</b></p>"));
    EXPECT_EQ(first.value(kFeedItemContent).toString(), QString());
    EXPECT_TRUE(isSameString(first.value(kFeedItemContent).toString(), emptyString) ||
                first.value(kFeedItemContent).toString().isEmpty());
    EXPECT_EQ(first.value(kFeedItemAuthor).toString(), QStringLiteral("jo@example.com (Jo)"));
    EXPECT_EQ(first.value(kFeedItemTags).toStringList(),
              (QStringList{"One", "Two & Three", "Four"}));

    const QVariantMap& second = items[1];
    // Tags behave differently from content: an item without them has no such key at all, rather
    // than an empty list.
    EXPECT_FALSE(second.contains(kFeedItemTags));
    EXPECT_EQ(second.value(kFeedItemTitle).toString(),
              QStringLiteral("Second story")); // first wins
    // No feed URL was passed, so a relative link comes back as written.
    // RelativeLinkResolvesAgainstFeedURL reads the same item with a URL.
    EXPECT_EQ(second.value(kFeedItemLink).toString(), QStringLiteral("/relative/2"));
    EXPECT_EQ(second.value(kFeedItemDescription).toString(),
              QStringLiteral("<p>Data <kept> as is</p>"));
    EXPECT_EQ(second.value(kFeedItemAuthor).toString(), QStringLiteral("Ann"));
    // Text that cannot be parsed as a date still stays under the date key; what the calendar date
    // holds in that case is checked in the next test.
    EXPECT_EQ(second.value(kFeedItemDate).toString(), QStringLiteral("not a date at all"));
}

TEST(FeedItems, BadDateFallsBackToNowWithLogLine)
{
    // Has to exist before the feed is read, since it can only catch lines logged during its
    // lifetime.
    zarotest::LogCapture log;
    // The fallback is the current time, which cannot be compared exactly. The parse is therefore
    // enclosed between two clock readings, each moved outwards by one second to allow for
    // rounding.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QList<QVariantMap> items = getItemsOfFeed(fixture("rss2.xml"));
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    ASSERT_EQ(items.size(), 2);
    const QDateTime when = items[1].value(kFeedItemCalendarDate).toDateTime();
    EXPECT_GE(when, before);
    EXPECT_LE(when, after);
    EXPECT_TRUE(log.contains(QStringLiteral("not a date at all")));
}

TEST(FeedItems, RelativeLinkResolvesAgainstFeedURL)
{
    const QList<QVariantMap> items =
        getItemsOfFeed(fixture("rss2.xml"),
                       URLValue::URLWithString(QStringLiteral("http://example.com/feeds/a.xml")));
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[1].value(kFeedItemLink).toString(),
              QStringLiteral("http://example.com/relative/2"));
    // An absolute link must come through unchanged when a feed URL is given.
    EXPECT_EQ(items[0].value(kFeedItemLink).toString(),
              QStringLiteral("http://example.com/1?a=1&b=2"));
}

TEST(FeedItems, AtomEntries)
{
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    const QList<QVariantMap> items = getItemsOfFeed(fixture("atom.xml"));
    ASSERT_EQ(items.size(), 2); // the "Array" entry is dropped
    const QVariantMap& first = items[0];
    EXPECT_EQ(first.value(kFeedItemTitle).toString(), QStringLiteral("Atom entry"));
    EXPECT_EQ(first.value(kFeedItemLink).toString(),
              QStringLiteral("http://example.org/2003/12/13/atom03"));
    EXPECT_EQ(first.value(kFeedItemAuthor).toString(), QStringLiteral("John Doe"));
    EXPECT_EQ(first.value(kFeedItemTags).toStringList(), (QStringList{"A", "B", "C"}));
    // In Atom the description and the content are filled separately, so an entry can carry a plain
    // summary and rich markup side by side.
    EXPECT_EQ(first.value(kFeedItemDescription).toString(), QStringLiteral("Some text."));
    EXPECT_EQ(first.value(kFeedItemContent).toString(),
              QStringLiteral("<p>Rich <i>content</i></p>"));
    EXPECT_EQ(first.value(kFeedItemCalendarDate).toDateTime(),
              QDateTime(QDate(2003, 12, 13), QTime(18, 30, 2), Qt::UTC));

    const QVariantMap& third = items[1];
    EXPECT_EQ(third.value(kFeedItemTitle).toString(), QStringLiteral("No date"));
    EXPECT_EQ(third.value(kFeedItemLink).toString(), QStringLiteral("http://example.org/first"));
    // Without a date the text is empty, but the calendar date still gets the current time, so
    // sorting by it works for such entries too.
    EXPECT_EQ(third.value(kFeedItemDate).toString(), QString());
    EXPECT_GE(third.value(kFeedItemCalendarDate).toDateTime(), before);
    EXPECT_FALSE(third.contains(kFeedItemTags));
}

TEST(FeedItems, RdfAndOldRss)
{
    const QList<QVariantMap> rdf = getItemsOfFeed(fixture("rdf.xml"));
    ASSERT_EQ(rdf.size(), 1);
    EXPECT_EQ(rdf[0].value(kFeedItemTitle).toString(), QStringLiteral("RDF item"));
    EXPECT_EQ(rdf[0].value(kFeedItemLink).toString(), QStringLiteral("http://example.net/a"));
    // The date text keeps the notation of the feed, ISO 8601 here and the mail style in the RSS 2
    // test; it is not brought into one common form.
    EXPECT_EQ(rdf[0].value(kFeedItemDate).toString(), QStringLiteral("2004-01-02T03:04:05Z"));

    const QList<QVariantMap> old = getItemsOfFeed(fixture("rss091.xml"));
    ASSERT_EQ(old.size(), 2);
    EXPECT_EQ(old[1].value(kFeedItemDescription).toString(), QStringLiteral("More"));
    // Holds both for an empty link and for a missing key, since value() of an absent key converts
    // to an empty string.
    EXPECT_EQ(old[1].value(kFeedItemLink).toString(), QString());
}

// Each case is a feed with exactly one finished item, of which one key is compared. For HTML text
// constructs the order of steps matters: "&lt;b&gt;Bold&lt;/b&gt; &amp;amp; title" is first
// unescaped to "<b>Bold</b> &amp; title", and then tags are removed and entities resolved, giving
// "Bold & title". With type "text" the first step is the last, so "a &lt;b&gt; c" keeps its "<b>".
TEST(FeedItems, ElementRules)
{
    struct Case {
        const char* name;
        const char* feed;
        // Written as a plain string instead of a kFeedItem constant, so the test also fails if the
        // text behind a constant changes.
        const char* key;
        // Shows which conversion applies: dates resolve just the basic entities, so
        // "&eacute;&amp;x" becomes "&eacute;&x", while titles also resolve named and numeric ones.
        // Simple text elements keep what follows their last inner tag, so "<b>x</b> y" gives "y",
        // whereas a description keeps its inner markup.
        const char* value;
    } cases[] = {
        {"description keeps inner markup",
         "<rss><item><description><p>a <b>b</b></p></description></item></rss>", "description",
         "<p>a <b>b</b></p>"},
        {"title takes text after last inner tag",
         "<rss><item><title><b>x</b> y</title></item></rss>", "title", "y"},
        {"blank title stays empty", "<rss><item><title>   </title></item></rss>", "title", ""},
        {"cdata wins over plain text",
         "<rss><item><title>plain <![CDATA[ from &amp; cdata ]]></title></item></rss>", "title",
         "from & cdata"},
        {"empty cdata drops the text before it",
         "<rss><item><title>text<![CDATA[]]></title></item></rss>", "title", ""},
        {"basic conversion for dates", "<rss><item><pubDate>&eacute;&amp;x</pubDate></item></rss>",
         "date", "&eacute;&x"},
        {"full conversion for titles", "<rss><item><title>caf&eacute; &#65;</title></item></rss>",
         "title", "caf\xC3\xA9 A"},
        {"content encoded",
         "<rss><item><content:encoded>&lt;p&gt;x&lt;/p&gt;</content:encoded></item></rss>",
         "content", "<p>x</p>"},
        {"rss author whole text", "<rss><item><author>a@b (A <i>B</i>)</author></item></rss>",
         "author", ")"},
        {"atom name only inside author",
         "<feed><entry><name>Outside</name><author><name>In</name></author></entry></feed>",
         "author", "In"},
        {"link rel edit and service skipped",
         "<feed><entry><link rel=\"edit\" href=\"e\"/><link rel=\"service.post\" href=\"s\"/>"
         "<link rel=\"alternate\" href=\"a&amp;b\"/></entry></feed>",
         "link", "a&b"},
        {"prefixed unknown names are not captured",
         "<rss><item><media:title>m</media:title><title>t</title></item></rss>", "title", "t"},
        // Text constructs of HTML and XHTML are shown as their text.
        {"atom html title",
         "<feed><entry><title type=\"html\">&lt;b&gt;Bold&lt;/b&gt; &amp;amp; title</title>"
         "</entry></feed>",
         "title", "Bold & title"},
        {"atom html title in cdata",
         "<feed><entry><title type='html'><![CDATA[<i>It</i>alic]]></title></entry></feed>",
         "title", "Italic"},
        {"atom xhtml title",
         "<feed><entry><title type=\"xhtml\"><div xmlns=\"http://www.w3.org/1999/xhtml\">"
         "<b>Bold</b> &amp; <i>title</i></div></title></entry></feed>",
         "title", "Bold & title"},
        {"atom text title keeps its characters",
         "<feed><entry><title type=\"text\">a &lt;b&gt; c</title></entry></feed>", "title",
         "a <b> c"},
        {"atom html title of only markup",
         "<feed><entry><title type=\"html\">&lt;br&gt;</title></entry></feed>", "title", ""},
        {"atom html author name",
         "<feed><entry><author><name type=\"html\">Jo &lt;i&gt;Doe&lt;/i&gt;</name></author>"
         "</entry></feed>",
         "author", "Jo Doe"},
        {"typed author",
         "<feed><entry><author type=\"html\"><name>A&amp;amp;B</name></author></entry></feed>",
         "author", "A&B"},
        {"item without end is dropped, before it is kept",
         "<rss><item><title>kept</title></item><item><title>cut", "title", "kept"},
    };
    for (const Case& c : cases) {
        const QList<QVariantMap> items = getItemsOfFeed(QString::fromUtf8(c.feed));
        // A wrong count ends the whole test at this case, because items[0] might not exist; the
        // name tells which case it was.
        ASSERT_EQ(items.size(), 1) << c.name;
        EXPECT_EQ(items[0].value(QLatin1String(c.key)).toString(), QString::fromUtf8(c.value))
            << c.name;
    }
}

TEST(FeedItems, AtomLinksFollowXmlBase)
{
    struct Case {
        const char* name;
        const char* feed;
        const char* feedURL;
        const char* link;
    } cases[] = {
        {"base of the feed",
         "<feed xml:base=\"http://example.org/blog/\"><entry>"
         "<link href=\"2003/12/13/atom03\"/></entry></feed>",
         nullptr, "http://example.org/blog/2003/12/13/atom03"},
        {"entry base relative to the feed's",
         "<feed xml:base=\"http://example.org/blog/\"><entry xml:base=\"2003/\">"
         "<link href=\"../x.html\"/></entry></feed>",
         nullptr, "http://example.org/blog/x.html"},
        {"relative base against the feed's URL",
         "<feed xml:base=\"sub/\"><entry><link href=\"a\"/></entry></feed>", "http://h/feeds/f.xml",
         "http://h/feeds/sub/a"},
        {"the link's own base",
         "<feed xml:base=\"http://a/b/\"><entry><link xml:base=\"http://c/d/\" href=\"e\"/>"
         "</entry></feed>",
         nullptr, "http://c/d/e"},
        {"base ends with its element",
         "<feed><entry><title xml:base=\"http://x/\">t</title><link href=\"/y\"/></entry>"
         "</feed>",
         "http://h/f.xml", "http://h/y"},
        {"nested elements of the base's name",
         "<feed><entry><div xml:base=\"http://x/\"><div></div></div><link href=\"y\"/>"
         "</entry></feed>",
         nullptr, "y"},
        {"rss link text",
         "<rss xml:base=\"http://r/s/\"><channel><item><link>t.html</link>"
         "</item></channel></rss>",
         nullptr, "http://r/s/t.html"},
        {"absolute links stay",
         "<feed xml:base=\"http://a/\"><entry><link href=\"http://b/c\"/>"
         "</entry></feed>",
         nullptr, "http://b/c"},
        {"no base: as written", "<feed><entry><link href=\"rel/x\"/></entry></feed>", nullptr,
         "rel/x"},
    };
    for (const Case& c : cases) {
        // A null pointer stands for a call without a feed URL; a relative link that has no base
        // either is then returned as written.
        const URLValue feedURL =
            c.feedURL ? URLValue::URLWithString(QString::fromUtf8(c.feedURL)) : URLValue();
        const QList<QVariantMap> items = getItemsOfFeed(QString::fromUtf8(c.feed), feedURL);
        ASSERT_EQ(items.size(), 1) << c.name;
        EXPECT_EQ(items[0].value(kFeedItemLink).toString(), QString::fromUtf8(c.link)) << c.name;
    }
}

// An item counts once its end tag is finished: "<item></item" without the last bracket gives 0.
// Odd markup inside a closed item, such as "<![]]>" or "</>", does not lose the item, and a stray
// "</item>" does not make one. Cases that break off inside CDATA or an attribute value also check
// that the reader stops at the end of the text.
TEST(FeedItems, BadInputGivesNoItems)
{
    struct Case {
        const char* text;
        qsizetype count;
    } cases[] = {
        {"", 0},
        {"no markup", 0},
        {"<html><body><rss><item><title>x</title></item></rss></body></html>", 0},
        {"<rss><item><title>x", 0},
        {"<rss><item><![CDATA[", 0},
        {"<rss><item><![CDATA[x]]", 0},
        {"<rss><item><![]]></item>", 1},
        {"<rss><item><![CDATA[]]></item>", 1},
        {"<rss><item><title></title><", 0},
        {"<rss><item></item", 0},
        {"<rss><item><link href=\"", 0},
        {"<rss><item><description>", 0},
        {"<<<<>>>></item>", 0},
        {"<rss><item></></item></rss>", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(getItemsOfFeed(QString::fromUtf8(c.text)).size(), c.count) << c.text;
    EXPECT_TRUE(getItemsOfFeed(QString()).isEmpty());
    EXPECT_TRUE(getItemsOfFeed(fixture("page.html")).isEmpty());
}

TEST(FeedItems, CutFeedsAreReadUpToTheirLastWholeItem)
{
    // Every prefix of a real-shaped feed: never more items than the whole
    // feed, never complete before the end, never reading past the end.
    for (const char* name : {"rss2.xml", "atom.xml", "rdf.xml", "hostile.xml"}) {
        const QString whole = fixture(name);
        // An empty fixture would skip the loop below and let the test pass without checking
        // anything.
        ASSERT_FALSE(whole.isEmpty()) << name;
        const qsizetype all = getItemsOfFeed(whole).size();
        // Position of the last end tag, which is the root's in these fixtures. A shorter prefix
        // cannot hold that tag, so it must count as incomplete. Prefixes that end inside the tag
        // itself are not judged: in "<rss></rss>" this is 5, so lengths 1 to 4 are checked.
        const qsizetype rootEnd = whole.lastIndexOf(QLatin1String("</"));
        qsizetype previous = 0;
        // Each prefix is parsed from its start, so the time grows with the square of the fixture's
        // length; keep the files listed above small.
        for (qsizetype length = 1; length < whole.size(); ++length) {
            const QString cut = whole.left(length);
            const qsizetype count = getItemsOfFeed(cut).size();
            EXPECT_LE(count, all) << name << " " << length;
            // One more character may finish an item but must never take back one that a shorter
            // prefix already gave.
            EXPECT_GE(count, previous) << name << " " << length;
            previous = count;
            bool complete = true;
            isFeedComplete(cut, &complete);
            if (length < rootEnd) {
                EXPECT_FALSE(complete) << name << " " << length;
            }
        }
    }
}

TEST(FeedItems, RedirectLinksUnwrapOnlyForTheSetHost)
{
    const QString feed =
        QStringLiteral("<rss><item><link>http://news.example.net/news/url?sa=t&amp;url=http://"
                       "target.example/a?b=1&amp;cid=99</link></item>"
                       "<item><link>http://news.example.net/news/url?sa=t&amp;url=http://"
                       "target.example/b</link></item>"
                       "<item><link>http://other.example/news/url?sa=t&amp;url=http://"
                       "target.example/c</link></item></rss>");
    // Cleared first, so that the next check does not depend on a host left over from elsewhere.
    // Without a host no link is unwrapped.
    setFeedRedirectHost(QString());
    EXPECT_TRUE(getItemsOfFeed(feed)[0]
                    .value(kFeedItemLink)
                    .toString()
                    .startsWith(QLatin1String("http://news.example.net/")));
    setFeedRedirectHost(QStringLiteral("news.example.net"));
    const QList<QVariantMap> items = getItemsOfFeed(feed);
    // Reset before the assertions: a failing ASSERT leaves the test at once and would otherwise
    // leave the host set for the tests that follow.
    setFeedRedirectHost(QString());
    ASSERT_EQ(items.size(), 3);
    // The target runs from after "url=" to the "&cid=" parameter, so its own query "?b=1"
    // survives. The second link has no such parameter, and its target runs to the end.
    EXPECT_EQ(items[0].value(kFeedItemLink).toString(),
              QStringLiteral("http://target.example/a?b=1"));
    EXPECT_EQ(items[1].value(kFeedItemLink).toString(), QStringLiteral("http://target.example/b"));
    EXPECT_TRUE(items[2]
                    .value(kFeedItemLink)
                    .toString()
                    .startsWith(QLatin1String("http://other.example/")));
}

TEST(FeedItems, EmptyItems)
{
    // A null pointer leaves the key out of the map, while "" stores an empty string, so the cases
    // can tell a missing text from an empty one.
    auto item = [](const char* title, const char* description, const char* content) {
        QVariantMap map;
        if (title) map.insert(kFeedItemTitle, QString::fromUtf8(title));
        if (description) map.insert(kFeedItemDescription, QString::fromUtf8(description));
        if (content) map.insert(kFeedItemContent, QString::fromUtf8(content));
        return map;
    };
    // An item is empty if its text says nothing beyond the title: "hello, world!" equals "Hello
    // World" once case and punctuation are ignored, and text inside an iframe does not count.
    // Content is looked at before the description, so "Other content" saves an item whose
    // description repeats the title.
    struct Case {
        QVariantMap item;
        bool empty;
        const char* name;
    } cases[] = {
        {item("T", nullptr, nullptr), true, "no text"},
        {item("T", "  \n ", ""), true, "white text"},
        {item("Hello World", "hello, world!", ""), true, "title repeated with punctuation"},
        {item("Hello", "<iframe src=x>Hello</iframe>", ""), true, "only an iframe"},
        {item("Hello", "A real body of text", ""), false, "real body"},
        {item("Hello", "Hello", "Other content"), false, "content counts first"},
        {item(nullptr, "Body", ""), false, "no title"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isEmptyFeedItem(c.item), c.empty) << c.name;
}
