/*
 * Checks functions that read one tag: its name, whether it opens or closes, its attributes, style
 * properties, size and background picture. Table rows go through the plain call and, in many
 * tests, again through the raw-character and range versions on a copy padded with other text,
 * which must give the same answer. Where a text value is missing, empty or malformed, the expected
 * result is a null QString rather than an empty one.
 */
#include "Classes/markup/TagsAndAttributes.h"

#include <gtest/gtest.h>

namespace {

// The pointer leads into the string's own buffer, so it is valid while s lives and is not changed;
// callers pass named strings.
const unichar* units(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.utf16());
}

TEST(TagsAndAttributes, NameOfTag)
{
    struct Case {
        const char* tag;
        const char* name; // null: no name
    };
    // Spaces and the marks /, ! and ? before the name are skipped, and its case is kept. <123> has
    // no name, and = does not end one, so <a=b> yields "a=b".
    const Case cases[] = {
        {"</p>", "p"},
        {"<!DOCTYPE html>", "DOCTYPE"},
        {"<?xml version=1?>", "xml"},
        {"<123>", nullptr},
        {"</>", nullptr},
        {"<Body bgcolor=x>", "Body"},
        {"<br/>", "br"},
        {"<  td>", "td"},
        {"<a=b>", "a=b"},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const QString name = varno::nameOfTag(QString::fromLatin1(c.tag));
        if (c.name)
            EXPECT_EQ(name, QString::fromLatin1(c.name)) << c.tag;
        else
            EXPECT_TRUE(name.isNull()) << c.tag;
    }
    EXPECT_TRUE(varno::nameOfTag(QString()).isNull());
    const QString text = QStringLiteral("xx<b>yy");
    EXPECT_EQ(varno::nameOfTagInRange(text, Range{2, 3}), QStringLiteral("b"));
    // A range running past the 7 characters is cut to the end of the string, while one starting
    // beyond it, like kNotFoundRange below, gives null.
    EXPECT_EQ(varno::nameOfTagInRange(text, Range{2, 100}), QStringLiteral("b"));
    EXPECT_TRUE(varno::nameOfTagInRange(text, Range{50, 3}).isNull());
    EXPECT_TRUE(varno::nameOfTagInRange(text, kNotFoundRange).isNull());
}

TEST(TagsAndAttributes, OpenAndClosed)
{
    struct Case {
        const char* tag;
        bool open, closed;     // of nameOfTag::
        bool isOpen, isClosed; // isTagOpen, isTagClosed
    };
    // A self-closing tag counts as both open and closed. The </> row is where the two sources
    // differ: nameOfTag reports closed, but isTagClosed says false. Without a final >, the slash
    // in <a/ does not close the tag.
    const Case cases[] = {
        {"<br/>", true, true, true, true},  {"</p>", false, true, false, true},
        {"<p>", true, false, true, false},  {"</>", false, true, false, false},
        {"<>", false, false, false, false}, {"<img src=x />", true, true, true, true},
        {"<a/", true, false, true, false},
    };
    for (const Case& c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        // Started at the opposite of the expected values, so an output that is never written fails
        // the check.
        bool open = !c.open, closed = !c.closed;
        varno::nameOfTag(tag, &open, &closed);
        EXPECT_EQ(open, c.open) << c.tag;
        EXPECT_EQ(closed, c.closed) << c.tag;
        EXPECT_EQ(varno::isTagOpen(tag), c.isOpen) << c.tag;
        EXPECT_EQ(varno::isTagClosed(tag), c.isClosed) << c.tag;
        const Range whole{0, tag.size()};
        EXPECT_EQ(varno::isTagOpenCharacters(units(tag), whole), c.isOpen) << c.tag;
        EXPECT_EQ(varno::isTagClosedCharacters(units(tag), whole), c.isClosed) << c.tag;
        const QString embedded = QStringLiteral("ab") + tag + QStringLiteral("cd");
        bool open2 = false, closed2 = false;
        varno::nameOfTagInRange(embedded, Range{2, tag.size()}, &open2, &closed2);
        EXPECT_EQ(open2, c.open) << c.tag;
        EXPECT_EQ(closed2, c.closed) << c.tag;
        EXPECT_EQ(varno::isTagOpenInRange(embedded, Range{2, tag.size()}), c.isOpen);
        EXPECT_EQ(varno::isTagClosedInRange(embedded, Range{2, tag.size()}), c.isClosed);
    }
    EXPECT_FALSE(varno::isTagOpenCharacters(nullptr, Range{0, 5}));
    EXPECT_FALSE(varno::isTagClosedCharacters(nullptr, Range{0, 5}));
}

TEST(TagsAndAttributes, RemarkAndMetaTags)
{
    EXPECT_TRUE(varno::isRemarkTag(QStringLiteral("<!-- x -->")));
    // The opening and closing dashes would have to overlap here, so it is no remark.
    EXPECT_FALSE(varno::isRemarkTag(QStringLiteral("<!--->")));
    EXPECT_FALSE(varno::isRemarkTag(QStringLiteral("<![CDATA[x]]>")));
    EXPECT_TRUE(varno::isMetaTag(QStringLiteral("<![CDATA[x]]>")));
    EXPECT_FALSE(varno::isMetaTag(QStringLiteral("<!DOCTYPE html>")));
    EXPECT_FALSE(varno::isMetaTag(QString()));
    const QString text = QStringLiteral("a<!-- x -->b");
    EXPECT_TRUE(varno::isRemarkTagInRange(text, Range{1, 10}));
    EXPECT_FALSE(varno::isRemarkTagInRange(text, Range{0, 10}));
    EXPECT_FALSE(varno::isMetaTagInRange(text, Range{1, 10}));
}

struct AttributeCase {
    const char* text;
    const char* name;
    const char* value; // null: none
};

void PrintTo(const AttributeCase& c, std::ostream* os)
{
    *os << c.text << " / " << c.name;
}

// Quoting and boundaries decide the rows. href= inside a quoted title is passed over, but the
// apostrophe in alt=it's opens a quote that hides src. An unquoted value ends at a space, and >
// ends even a quoted one, so title="x>y" reads "x". A hyphen counts as a boundary before a name,
// so data-src answers to src, while xsrc does not. Trailing spaces are dropped and leading ones
// kept inside quotes.
class TagAttributeTable : public ::testing::TestWithParam<AttributeCase> {};

TEST_P(TagAttributeTable, ReadsTheValue)
{
    const AttributeCase& c = GetParam();
    const QString text = QString::fromLatin1(c.text);
    const QString expected = c.value ? QString::fromLatin1(c.value) : QString();
    const QString name = QString::fromLatin1(c.name);
    EXPECT_EQ(varno::attributeOfTagWithName(text, name), expected);
    // Needed besides the comparison, since == cannot tell null from empty; an attribute given as
    // href="" must read as null.
    EXPECT_EQ(varno::attributeOfTagWithName(text, name).isNull(), !c.value);
    EXPECT_EQ(varno::attributeOfTagWithName(text, name.toLower()), expected);
    const QByteArray upper = name.toUpper().toLatin1();
    EXPECT_EQ(varno::attributeOfTagCharacters(units(text), qint64(text.size()), upper.constData()),
              expected);
    // The three characters in front and the two behind hold unmatched quotes, which would upset
    // quote tracking if the scan left the range.
    const QString embedded = QStringLiteral("x\"y") + text + QStringLiteral("z'");
    const Range range{3, text.size()};
    EXPECT_EQ(varno::attributeOfTagInRange(embedded, range, name), expected);
    EXPECT_EQ(varno::attributeOfTagCharacters(units(embedded), range, upper.constData()), expected);
    EXPECT_EQ(_attributeOfTagCharactersWithName(units(embedded), range, upper.constData(), false),
              expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(TagsAndAttributes, TagAttributeTable, ::testing::Values(
    AttributeCase{"<img src=\"a.png\">", "src", "a.png"},
    AttributeCase{"<img srcset=\"x 2x\" src=\"b.png\">", "SRC", "b.png"},
    AttributeCase{"<a title=\"x>y\" href=z>", "title", "x"},
    AttributeCase{"<a title=\"href=q\" href=\"r\">", "href", "r"},
    AttributeCase{"<a title=\"href=q\">", "href", nullptr},
    AttributeCase{"<a href=\"\">", "href", nullptr},
    AttributeCase{"<a href=   >", "href", nullptr},
    AttributeCase{"<a x=1 href=", "href", nullptr},
    AttributeCase{"<a HREF = 'x y' >", "href", "x y"},
    AttributeCase{"<a href=x y>", "href", "x"},
    AttributeCase{"<p class=  \"  c  \">", "class", "  c"},
    AttributeCase{"<img data-src=\"d\" src=\"s\">", "src", "d"},
    AttributeCase{"<img xsrc=\"d\" src=\"s\">", "src", "s"},
    AttributeCase{"<a b=c>", "b", "c"},
    AttributeCase{"<ab=c>", "b", nullptr},
    AttributeCase{"<img alt=it's src=x>", "src", nullptr},
    AttributeCase{"<a href>", "href", nullptr},
    AttributeCase{"<body bgcolor=#FFFFFF>", "BGCOLOR", "#FFFFFF"}),
    zarotest::NumberedParamName());
// clang-format on

TEST(TagsAndAttributes, NamesMissingOrEmpty)
{
    const QString tag = QStringLiteral("<img src=\"a.png\">");
    EXPECT_TRUE(varno::attributeOfTagWithName(tag, QString()).isNull());
    EXPECT_TRUE(varno::attributeOfTagWithName(tag, emptyString).isNull());
    EXPECT_TRUE(varno::attributeOfTagCharacters(units(tag), qint64(tag.size()), nullptr).isNull());
    EXPECT_TRUE(varno::attributeOfTagCharacters(units(tag), qint64(tag.size()), "").isNull());
    // Null characters give null whatever the length says.
    EXPECT_TRUE(varno::attributeOfTagCharacters(nullptr, qint64(40), "SRC").isNull());
    EXPECT_TRUE(_attributeOfTagCharactersWithName(nullptr, Range{0, 40}, "SRC", true).isNull());
    EXPECT_TRUE(varno::attributeOfTagWithName(QString(), QStringLiteral("src")).isNull());
}

TEST(TagsAndAttributes, StyleProperties)
{
    struct Case {
        const char* style;
        const char* name;
        const char* value;
    };
    // The first match wins, and a hyphen is a boundary, so color finds the end of background-color
    // and gives "red". An unquoted value stops at a space: Times New Roman gives "Times". Quotes
    // keep the spaces, but a semicolon still ends the value inside them.
    const Case cases[] = {
        {"background-color:red;color:blue", "color", "red"},
        {"color : blue ; x", "color", "blue"},
        {"font-family: Times New Roman", "font-family", "Times"},
        {"font-family:'Times New Roman';", "font-family", "Times New Roman"},
        {"font-family:'Times;New'", "font-family", "Times"},
        {"a:b", "a", "b"},
        {"a:", "a", nullptr},
        {"width:30px;height:40px", "HEIGHT", "40px"},
        {"colour:red", "color", nullptr},
    };
    for (const Case& c : cases) {
        const QString style = QString::fromLatin1(c.style);
        const QString value = varno::attributeOfStyleWithName(style, QString::fromLatin1(c.name));
        if (c.value)
            EXPECT_EQ(value, QString::fromLatin1(c.value)) << c.style;
        else
            EXPECT_TRUE(value.isNull()) << c.style;
        // The property in front takes 4 characters, hence the range start of 4. The z:w behind
        // must not leak into a value such as the empty one of a:.
        const QString embedded = QStringLiteral("k:v;") + style + QStringLiteral(";z:w");
        const Range range{4, style.size()};
        const QString inRange =
            varno::attributeOfStyleInRange(embedded, range, QString::fromLatin1(c.name));
        if (c.value)
            EXPECT_EQ(inRange, QString::fromLatin1(c.value)) << c.style;
        else
            EXPECT_TRUE(inRange.isNull()) << c.style;
    }
}

TEST(TagsAndAttributes, MarkupTolerantContent)
{
    struct Case {
        const char* tag;
        const char* tolerant;
        const char* strict;
    };
    // Strict reading stops at the first >, so x <b>y</b> becomes "x <b". Tolerant reading carries
    // on past a > that closes a tag inside the value, but still stops at one with no < before it,
    // as in a>b, unless it leads the value. An unfinished tag at the end is cut off: "abc <META
    // name=k" gives "abc".
    const Case cases[] = {
        {"<meta name=\"d\" content=\"x <b>y</b>\">", "x <b>y</b>", "x <b"},
        {"<meta content=\"abc <META name=k\">", "abc", "abc <META name=k"},
        {"<meta content=\">x\">", ">x", nullptr},
        {"<meta content=\"a<\">", "a", "a<"},
        {"<meta content=\"a</\">", "a", "a</"},
        {"<meta content=\"a>b\">", "a", "a"},
        {"<meta content=\"a<b><c>d\">", "a<b><c>d", "a<b"},
        {"<meta content=plain words>", "plain", "plain"},
        {"<meta content=\"open to the end", "open to the end", "open to the end"},
    };
    for (const Case& c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        const Range range{0, tag.size()};
        const QString tolerant =
            _attributeOfTagCharactersWithName(units(tag), range, "CONTENT", true);
        const QString strict =
            _attributeOfTagCharactersWithName(units(tag), range, "CONTENT", false);
        EXPECT_EQ(tolerant, QString::fromLatin1(c.tolerant)) << c.tag;
        if (c.strict)
            EXPECT_EQ(strict, QString::fromLatin1(c.strict)) << c.tag;
        else
            EXPECT_TRUE(strict.isNull()) << c.tag;
    }
}

TEST(TagsAndAttributes, WidthAndHeight)
{
    struct Case {
        const char* tag;
        int width, height;
        bool result;
    };
    // Reading stops at the first character that is not part of the number, so 50% gives 50, and a
    // number too large for int is held at 2147483647. A width that is 0 or absent falls back to
    // the style. If it is still 0, the height comes out as 0 too, even with height=20. The result
    // is true for a positive width, whatever the height.
    const Case cases[] = {
        {"<img width=\"50%\" height=20 src=x>", 50, 20, true},
        {"<img style=\"width:30px;height:40px\">", 30, 40, true},
        {"<img a=1>", 0, 0, false},
        {"<img width=0 style=\"width:30px\">", 30, 0, true},
        {"<img height=20 src=abc>", 0, 0, false},
        {"<img width=abc height=5>", 0, 0, false},
        {"<img width=-5 height=5>", -5, 5, false},
        {"<img width=99999999999 height=2>", 2147483647, 2, true},
    };
    for (const Case& c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        // Since 0 is a real answer, -1 shows that both outputs are written even when the result is
        // false.
        int w = -1, h = -1;
        EXPECT_EQ(varno::getTagWidth(tag, &w, &h), c.result) << c.tag;
        EXPECT_EQ(w, c.width) << c.tag;
        EXPECT_EQ(h, c.height) << c.tag;
        w = h = -1;
        EXPECT_EQ(varno::getTagWidth(&w, &h, units(tag), qint64(tag.size())), c.result);
        EXPECT_EQ(w, c.width);
        const QString embedded = QStringLiteral("<p>") + tag;
        w = h = -1;
        EXPECT_EQ(varno::getTagWidth(embedded, &w, &h, Range{3, tag.size()}), c.result);
        EXPECT_EQ(h, c.height);
        w = h = -1;
        EXPECT_EQ(varno::getTagWidth(&w, &h, units(embedded), Range{3, tag.size()}), c.result);
        EXPECT_EQ(w, c.width);
    }
    // Both outputs may be null; the result still tells whether there is a width.
    EXPECT_TRUE(varno::getTagWidth(QStringLiteral("<img width=5>"), nullptr, nullptr));
    EXPECT_FALSE(varno::getTagWidth(nullptr, nullptr, nullptr, qint64(50)));
}

TEST(TagsAndAttributes, BackgroundPicture)
{
    struct Case {
        const char* tag;
        const char* url;
    };
    // A URL is returned when an opening tag's style has a background property, url(...) with both
    // parentheses, and no-repeat, in any case. Single quotes are stripped, so ''a'' gives "a" and
    // '' alone gives null, while double quotes stay part of the result.
    const Case cases[] = {
        {"<td style=\"background:url('bg.png') no-repeat\">", "bg.png"},
        {"<td style=\"background:url('bg.png')\">", nullptr},
        {"<td style='background-image:url(\"x.png\"); background-repeat:No-Repeat'>", "\"x.png\""},
        {"<td style=\"BACKGROUND: URL(''a'') no-repeat\">", "a"},
        {"<td style=\"background:url() no-repeat\">", nullptr},
        {"<td style=\"background:url('') no-repeat\">", nullptr},
        {"<td style=\"background:url(') no-repeat\">", nullptr},
        {"<td style=\"background:url(x no-repeat\">", nullptr},
        {"<td style=\"color:red no-repeat url(x)\">", nullptr},
        {"</td style=\"background:url(x) no-repeat\">", nullptr},
        {"<td x=\"y\">", nullptr},
    };
    for (const Case& c : cases) {
        const QString tag = QString::fromLatin1(c.tag);
        const QString url =
            varno::backgroundStyleURLOfTagCharacters(units(tag), qint64(tag.size()));
        if (c.url)
            EXPECT_EQ(url, QString::fromLatin1(c.url)) << c.tag;
        else
            EXPECT_TRUE(url.isNull()) << c.tag;
        const QString embedded = QStringLiteral("ab") + tag;
        EXPECT_EQ(varno::backgroundStyleURLOfTagCharacters(units(embedded), Range{2, tag.size()}),
                  url);
    }
    // Null characters give null even though the length is 40.
    EXPECT_TRUE(varno::backgroundStyleURLOfTagCharacters(nullptr, qint64(40)).isNull());
}

} // namespace
