/*
 * Feeds small HTML pages to varno::getLinkThumbs and checks the two dictionaries it fills:
 * thumbnail URLs and titles, both keyed by absolute URL. scan() runs a page against one fixed base
 * address and returns both dictionaries together, while abs() builds the keys the tests look up.
 * The pages cover which picture is chosen for a link, which pictures are ignored, which title
 * wins, and how broken markup is survived. Each test scans its own pages, so they can run in any
 * order.
 */
#include "Classes/markup/LinkThumbnails.h"

#include <gtest/gtest.h>

namespace {

const varno::URLValue kBase =
    varno::URLValue::URLWithString(QStringLiteral("http://h/dir/page.html"));

QString abs(const char* relative)
{
    return QStringLiteral("http://h/dir/") + QLatin1String(relative);
}

struct Result {
    QHash<QString, varno::URLValue> thumbs;
    QHash<QString, QString> titles;
};

Result scan(const QString& page, bool googleTags = false)
{
    Result r;
    varno::getLinkThumbs(page, &r.thumbs, &r.titles, kBase, googleTags);
    return r;
}

// QHash::value answers a default URLValue for a key that is not there and does not insert it, so a
// lookup leaves the result unchanged for later checks.
QString thumbOf(const Result& r, const QString& key)
{
    return r.thumbs.value(key).absoluteString();
}

// In the first block the link's picture is spacer.gif, so the div's big.jpg becomes the thumbnail
// of p.html. The second block differs only in its background being a GIF, which is not taken, and
// q.html stays without a thumbnail.
TEST(LinkThumbs, JpegBackgroundOfTheDivReplacesAGifSpacer)
{
    const Result r =
        scan(QStringLiteral("<div style=\"background: url('big.jpg') no-repeat\"><a href='p.html'>"
                            "<img src='spacer.gif'></a></div>"
                            "<div style=\"background: url(bg.gif) no-repeat\"><a href='q.html'>"
                            "<img src='spacer.gif'></a></div>"));
    EXPECT_EQ(thumbOf(r, abs("p.html")), abs("big.jpg"));
    // A picture that is found is also entered under its own address, as its own thumbnail.
    EXPECT_EQ(thumbOf(r, abs("big.jpg")), abs("big.jpg"));
    EXPECT_FALSE(r.thumbs.contains(abs("q.html")));
    EXPECT_FALSE(r.thumbs.contains(abs("spacer.gif")));
}

// The .jpe ending counts as JPEG. The second link holds text and no picture, so its background can
// only be taken when the link ends.
TEST(LinkThumbs, TdBackgroundAndDivBackgroundAtTheLinksEnd)
{
    const Result r = scan(QStringLiteral(
        "<table><tr><td background=\"cell.jpe\"><a href=\"t.html\"><img src=\"x.gif\"></a></td>"
        "</tr></table><div style=\"background-image: url(end.jpg); background-repeat: "
        "no-repeat\"><a href=\"d.html\">text only</a></div>"));
    EXPECT_EQ(thumbOf(r, abs("t.html")), abs("cell.jpe"));
    EXPECT_EQ(thumbOf(r, abs("d.html")), abs("end.jpg"));
}

TEST(LinkThumbs, FirstJpegReplacesAGifAndTakesTheTitle)
{
    const Result r = scan(QStringLiteral("<a href=\"q.html\"><img src=\"pic.gif\" alt=\"Gif one\">"
                                         "<img src=\"photo.jpg\" alt=\"Photo of &amp; cat\"><img "
                                         "src=\"later.jpg\" alt=\"Later\"></a>"));
    // pic.gif comes first and gives way to photo.jpg; later.jpg is a JPEG too but does not replace
    // the first one.
    EXPECT_EQ(thumbOf(r, abs("q.html")), abs("photo.jpg"));
    EXPECT_EQ(r.titles.value(abs("q.html")), QStringLiteral("Photo of & cat"));
    // The pictures that lost the link keep their own ALT text under their own address.
    EXPECT_EQ(r.titles.value(abs("pic.gif")), QStringLiteral("Gif one"));
    EXPECT_EQ(r.titles.value(abs("later.jpg")), QStringLiteral("Later"));
}

struct PictureCase {
    const char* tag;
    // Null where abs() cannot form the address; such a row is checked through the empty dictionary
    // alone.
    const char* picture; // relative to the page
    bool kept;
};

// Size can save a picture with a decoration name: player.jpg is kept at 150 by 120 and dropped at
// 149 by 120, at 400 by 100, or with no size given. In names, my_button.png is dropped but
// shot_button2.png is kept, and photo12.gif shows that trailing digits alone do not condemn a
// picture.
TEST(LinkThumbs, DecorationPicturesAreSkipped)
{
    const PictureCase cases[] = {
        {"<img src=\"play12.gif\">", "play12.gif", false},
        {"<img src=\"/img/favicon.ico\">", nullptr, false},
        {"<img src=\"photo12.gif\">", "photo12.gif", true},
        {"<img src=\"x/player.jpg\" width=300 height=200>", "x/player.jpg", true},
        {"<img src=\"x/player.jpg\" width=400 height=100>", "x/player.jpg", false},
        {"<img src=\"x/player.jpg\">", "x/player.jpg", false},
        {"<img src=\"x/player.jpg\" width=\"150\" height=\"120\">", "x/player.jpg", true},
        {"<img src=\"x/player.jpg\" width=\"149\" height=\"120\">", "x/player.jpg", false},
        {"<img src=\"BUTTON3.JPG\">", "BUTTON3.JPG", false},
        {"<img src=\"my_button.png\">", "my_button.png", false},
        {"<img src=\"shot_button2.png\">", "shot_button2.png", true},
        {"<image src=\"Next.gif\">", "Next.gif", false},
        {"<image src=\"cat.png\">", "cat.png", true},
        {"<img src=\"a.gif\">", "a.gif", true}, // too short to be tested
    };
    for (const PictureCase& c : cases) {
        const Result r = scan(QLatin1String(c.tag));
        if (c.picture) {
            EXPECT_EQ(r.thumbs.contains(abs(c.picture)), c.kept) << c.tag;
        }
        if (!c.kept) {
            // Stronger than looking for the one key: it also catches a skipped picture entered
            // under some other address.
            EXPECT_TRUE(r.thumbs.isEmpty()) << c.tag;
        }
    }
    const Result icon = scan(QStringLiteral("<img src=\"/img/favicon.ico\">"));
    EXPECT_TRUE(icon.thumbs.isEmpty());
}

// For w.html the link texts have two, one and three words. "one" is shorter and leaves "two words"
// in place, then the three-word text replaces it, with its double space and line break reduced to
// single spaces.
TEST(LinkThumbs, LinkTextTitlesReplaceOnlyWhenAsLong)
{
    const Result r = scan(QStringLiteral(
        "<a href=\"s.html\" title=\"Title &amp; attribute\">short</a>"
        "<a href=\"w.html\">two words</a><a href=\"w.html\">one</a>"
        "<a href=\"w.html\">three  more\nwords</a>"
        "<link rel=next href=\"n.html\" title=\"Next part\"><map><area href=\"m.html\" alt=\"Map "
        "area\"></map><a href=\"e.html\"> &nbsp; </a>"));
    EXPECT_EQ(r.titles.value(abs("w.html")), QStringLiteral("three more words"));
    // One word does not replace the three of the TITLE attribute.
    EXPECT_EQ(r.titles.value(abs("s.html")), QStringLiteral("Title & attribute"));
    EXPECT_EQ(r.titles.value(abs("n.html")), QStringLiteral("Next part"));
    EXPECT_EQ(r.titles.value(abs("m.html")), QStringLiteral("Map area"));
    // A text of nothing but spaces and &nbsp; makes no title entry at all, not an empty one.
    EXPECT_FALSE(r.titles.contains(abs("e.html")));
}

// Between the googleoff and googleon comments the link gets neither thumbnail nor title, but the
// picture inside it is still entered with its ALT text.
TEST(LinkThumbs, GoogleOffAnchorsAreNotTracked)
{
    const QString page = QStringLiteral(
        "<!--googleoff: anchor--><a href=\"off.html\">off link<img src=\"off.jpg\" alt=\"Off "
        "picture\"></a><!--googleon: anchor--><a href=\"on.html\">on link<img src=\"on.jpg\"></a>");
    const Result r = scan(page, true);
    EXPECT_FALSE(r.thumbs.contains(abs("off.html")));
    EXPECT_FALSE(r.titles.contains(abs("off.html")));
    EXPECT_EQ(thumbOf(r, abs("off.jpg")), abs("off.jpg"));
    EXPECT_EQ(r.titles.value(abs("off.jpg")), QStringLiteral("Off picture"));
    EXPECT_EQ(thumbOf(r, abs("on.html")), abs("on.jpg"));
    EXPECT_EQ(r.titles.value(abs("on.html")), QStringLiteral("on link"));

    // With the flag off the same comments have no effect, and off.html gets its picture again.
    const Result ignored = scan(page, false);
    EXPECT_EQ(thumbOf(ignored, abs("off.html")), abs("off.jpg"));
}

// Either output pointer may be null, and so may both.
TEST(LinkThumbs, EitherDictionaryAlone)
{
    const QString page = QStringLiteral("<a href=\"x.html\">x link<img src=\"x.jpg\"></a>");
    QHash<QString, varno::URLValue> thumbs;
    thumbs.insert(QStringLiteral("stale"), kBase);
    varno::getLinkThumbs(page, &thumbs, nullptr, kBase, false);
    // The page yields x.html and x.jpg. A count of two therefore means that the stale entry was
    // removed; had the dictionary been added to, it would hold three.
    EXPECT_EQ(thumbs.size(), 2);
    QHash<QString, QString> titles;
    varno::getLinkThumbs(page, nullptr, &titles, kBase, false);
    EXPECT_EQ(titles.value(abs("x.html")), QStringLiteral("x link"));
    varno::getLinkThumbs(page, nullptr, nullptr, kBase, false);
}

// Most of these pages break off inside a tag, an attribute or a comment; the scan has to end
// without reading past the text.
TEST(LinkThumbs, BadInput)
{
    const char* pages[] = {"<a href=\"",
                           "<img src=",
                           "<a href=x><img src=\"y.jpg\"",
                           "<div style=\"background: url(",
                           "<a href=\"javascript:x()\">js</a>",
                           "<!--googleoff: anchor",
                           "",
                           "<a href=\"%zz\">bad</a>"};
    for (const char* p : pages) {
        Result r;
        varno::getLinkThumbs(QLatin1String(p), &r.thumbs, &r.titles, kBase, true);
        // QString() equals an empty string as a hash key, so this rules out both a null and an
        // empty address.
        EXPECT_FALSE(r.thumbs.contains(QString())) << p;
    }
    // An open link over a long text converts each stretch once.
    QString page;
    // No anchor here has an end tag, so each link must be ended by the next one: p0 to p2998 get
    // titles and p2999 does not.
    for (int i = 0; i < 3000; ++i)
        page += QStringLiteral("<a href=\"p%1.html\">word %1 <b>x</b>").arg(i);
    const Result r = scan(page);
    // The last anchor is never ended, so its text is never read.
    EXPECT_EQ(r.titles.size(), 2999);
}

} // namespace
