/*
 * Checks the conversion of HTML pages to plain text. A large table runs one short page per case
 * through convert(), which turns a set of option bits into the option struct of the converter. The
 * separate tests cover what a table row cannot show: which form returns its input when there is no
 * output, what the named forms set, and when removeJunk drops text and reports junk through the
 * extra pointer. The last test converts a whole page from the test data under two sets of options.
 */
#include "Classes/markup/HtmlToText.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QFile>
#include <gtest/gtest.h>

namespace {

// Each value is one bit, so a table row can combine them with |. A new option needs the next power
// of two and a line in convert().
enum Option {
    Ent = 1,
    Std = 2,
    Fold = 4,
    Reformat = 8,
    Body = 16,
    Junk = 32,
    Google = 64,
    // Equals 3. Most cases start from it, since they are about layout and not about entities.
    Plain = Ent | Std,
};

// Designated initializers have to follow the order in which the struct declares its fields. Each
// bit is tested by itself, so Plain | Body, which is 19, sets entities, stdEntities and onlyBody
// and leaves the rest false.
QString convert(const QString& html, int options, bool* junk = nullptr)
{
    return varno::stringByConvertingHtml2PlainTextEntities(html,
                                                           {.entities = bool(options & Ent),
                                                            .stdEntities = bool(options & Std),
                                                            .nonUmlauted = bool(options & Fold),
                                                            .reformat = bool(options & Reformat),
                                                            .onlyBody = bool(options & Body),
                                                            .removeJunk = bool(options & Junk),
                                                            .googleTags = bool(options & Google)},
                                                           junk);
}

struct TextCase {
    // Used in the printed case and in the failure message, so it should tell one row from another.
    const char* what;
    const char16_t* html;
    int options;
    const char16_t* text;
};

// Prints the short description instead of the raw bytes of the struct, which would be mostly
// pointers.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.what;
}

// The rows fix the line rules. Cells end with a blank, rows with one line break, paragraphs and
// headings with two. A break counts only when its line has text, so a<br><br>b gives one line
// break. A DIV hides its text through its style or class, and the next DIV decides again. With
// removeJunk the title and the 2pt font go too, while 12pt text stays.
class HtmlToTextTable : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlToTextTable, Converts)
{
    const TextCase& c = GetParam();
    // The whole text is compared, including blanks and line breaks at the end, because trailing
    // separators are part of the expected output.
    EXPECT_EQ(convert(QString::fromUtf16(c.html), c.options), QString::fromUtf16(c.text)) << c.what;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(HtmlToText, HtmlToTextTable, ::testing::Values(
    TextCase{"paragraph", u"<p>Hello   <b>world</b></p>", Plain, u"Hello world\n\n"},
    TextCase{"break", u"a<br>b", Plain, u"a\nb"},
    TextCase{"a break needs text on the line", u"a<br><br>b", Plain, u"a\nb"},
    TextCase{"cells", u"<td>a</td><td>b</td>", Plain, u"a b "},
    TextCase{"rows and table",
             u"<table><tr><td>a</td></tr><tr><td>b</td></tr></table>x", Plain, u"a \nb \n\nx"},
    TextCase{"list", u"<ul><li>one<li>two</ul>", Plain, u"one\ntwo\n"},
    TextCase{"definition list", u"<dl><dt>t<dd>d</dl>", Plain, u"t\nd\n"},
    TextCase{"heading", u"<h1>Title</h1>text", Plain, u"Title\n\ntext"},
    TextCase{"rule and blockquote", u"a<hr>b<blockquote>c</blockquote>", Plain, u"a\n\nb\n\nc\n\n"},
    TextCase{"input and picture", u"a<input>b<img src=x>c", Plain, u"a b c"},
    TextCase{"link spacing", u"see<a href=x>here</a>now", Plain, u"see here now"},
    TextCase{"white space", u"  a \n\t b  ", Plain, u"a b"},
    TextCase{"only body", u"<html><head><title>T</title></head><body>x</body></html>",
             Plain | Body, u"x"},
    TextCase{"head text counts without onlyBody",
             u"<html><head><title>T</title></head><body>x</body></html>", Plain, u"Tx"},
    TextCase{"page without body", u"<p>one</p>two", Plain | Body, u"one\n\ntwo"},
    TextCase{"open HEAD without end tag", u"<head><body>x</body>", Plain | Body, u"x"},
    TextCase{"googleoff and googleon",
             u"one <!--googleoff: index-->two<!--googleon: index--> three", Plain | Google,
             u"one three"},
    TextCase{"directives ignored without googleTags",
             u"one <!--googleoff: index-->two<!--googleon: index--> three", Plain,
             u"one two three"},
    TextCase{"directive of 20 units is ignored", u"a<!--googleoff:all-->b", Plain | Google, u"ab"},
    TextCase{"all anywhere switches every bit",
             u"x <!-- googleoff: snippet (install) -->y", Plain | Google, u"x"},
    TextCase{"display none", u"<div style='display:none'>secret</div>after", Plain, u"after"},
    TextCase{"class hidden", u"<div class='Hidden'>x</div>y", Plain, u"y"},
    TextCase{"visibility hidden", u"<div style=\"visibility: hidden\">s</div>t", Plain, u"t"},
    TextCase{"far off screen", u"<div style=\"position:absolute;left:-5000px\">s</div>t",
             Plain, u"t"},
    TextCase{"on screen", u"<div style=\"position:absolute;left:-50px\">s</div>", Plain,
             u"s\n\n"},
    TextCase{"short DIV never hides", u"<div id=none>x</div>", Plain, u"x\n\n"},
    TextCase{"next DIV decides anew",
             u"<div style='display:none'>a<div>b</div>c", Plain, u"b\n\nc"},
    TextCase{"PRE reformatted", u"<pre>line one\nline two\n\nnext</pre>", Plain | Reformat,
             u"\n\nline one line two\n\nnext"},
    TextCase{"PRE kept", u"<pre>line one\nline two\n\nnext</pre>", Plain,
             u"\n\nline one line two next"},
    TextCase{"PRE line starting with a blank", u"<pre>a\n b</pre>", Plain | Reformat,
             u"\n\na\n b"},
    TextCase{"PRE with CR LF", u"<pre>a\r\nb  c</pre>", Plain | Reformat, u"\n\na b c"},
    TextCase{"PLAINTEXT", u"<plaintext>a\n\nb</plaintext>", Plain | Reformat, u"\n\na\n\nb"},
    TextCase{"standard entities only", u"&lt;b&gt; &quot;&amp;&nbsp;", Std,
             u"<b> \"&&nbsp;"},
    TextCase{"no entity conversion", u"&lt;b&gt;", 0, u"&lt;b&gt;"},
    TextCase{"all entities", u"a&nbsp;b &eacute;&lt;", Plain, u"a b \u00E9<"},
    TextCase{"short runs are not converted", u"<b>&lt</b>", Plain, u"&lt"},
    TextCase{"diacritics folded", u"<p>caf&eacute; \u00E9t\u00E9</p>", Plain | Fold,
             u"cafe ete\n\n"},
    TextCase{"bodies and comments never reach the text",
             u"a<script>var x='<b>hidden</b>';</script>b<style>p{}</style>c<!-- no -->d"
             u"<![CDATA[e]]>f",
             Plain, u"abcdf"},
    TextCase{"invisible elements",
             u"a<noscript>b</noscript>c<textarea>d</textarea>e<marquee>f</marquee>g"
             u"<select><option>h</option></select>i<iframe>j</iframe>k",
             Plain, u"acegik"},
    TextCase{"noframes inside body", u"a<noframes>b</noframes>c", Plain, u"ac"},
    TextCase{"noframes counts as body but its text stays out", u"<noframes>x</noframes>y",
             Plain | Body, u"y"},
    TextCase{"feed date with googleTags", u"<font class=feed_date>2020</font>x", Plain | Google,
             u"x"},
    TextCase{"feed date without googleTags", u"<font class=feed_date>2020</font>x", Plain,
             u"2020x"},
    TextCase{"title dropped with removeJunk", u"<title>T</title>x", Plain | Junk, u"x"},
    TextCase{"tiny font dropped with removeJunk",
             u"<body><font style=\"font-size:2pt\">tiny</font>big</body>", Plain | Junk, u"big"},
    TextCase{"12pt font kept", u"<body><font style=\"font-size:12pt\">a</font>b</body>",
             Plain | Junk, u"ab"},
    TextCase{"unterminated tag is text", u"a<b c", Plain, u"a<b c"},
    TextCase{"unterminated comment", u"a<!-- b", Plain, u"a"},
    TextCase{"unterminated script is scanned", u"<script>x<b>y", Plain, u"xy"},
    TextCase{"nested body tags", u"<body>a<body>b</body>c</body>d", Plain | Body, u"abc"}),
    zarotest::ParamName());
// clang-format on

TEST(HtmlToText, ReceiverComesBackWhenNothingIsProduced)
{
    // With no text to convert, the input itself comes back, and a null string stays null.
    const QString empty = emptyString;
    EXPECT_TRUE(isSameString(varno::stringByConvertingHtml2PlainText(empty), empty));
    EXPECT_TRUE(varno::stringByConvertingHtml2PlainText(QString()).isNull());
    // A page with tags but no text shows the difference between the two converters: the simplified
    // one returns the page itself, markup included, the full one an empty text.
    const QString noBody = QStringLiteral("<html></html>");
    EXPECT_TRUE(isSameString(varno::stringByConvertingHtml2SimplifiedPlainText(noBody), noBody));
    // The full handler always produces (the end call), maybe nothing.
    EXPECT_TRUE(isSameString(varno::stringByConvertingHtml2PlainText(noBody), emptyString));
}

TEST(HtmlToText, SimplifiedPlainText)
{
    // Each run of text gets one blank in front, however many tags come before it, so even the
    // first word is preceded by a blank. Text in HEAD is left out, entities are converted, and the
    // line break in the text is kept.
    EXPECT_EQ(
        varno::stringByConvertingHtml2SimplifiedPlainText(QStringLiteral("<body>a &amp; b</body>")),
        QStringLiteral(" a & b"));
    EXPECT_EQ(varno::stringByConvertingHtml2SimplifiedPlainText(
                  QStringLiteral("<head><title>t</title></head><body><p>x</p>y\n</body>")),
              QStringLiteral(" x y\n"));
    EXPECT_EQ(varno::stringByConvertingHtml2SimplifiedPlainText(QStringLiteral("a<b>c")),
              QStringLiteral(" a c"));
}

TEST(HtmlToText, NamedFormsSetTheirFlags)
{
    // One line break inside PRE becomes a blank in both forms, so this page cannot tell them
    // apart; the next one with an empty line can.
    const QString pre = QStringLiteral("<pre>a\nb</pre>&eacute;");
    EXPECT_EQ(varno::stringByConvertingHtml2PlainText(pre), QString::fromUtf16(u"\n\na b\u00E9"));
    EXPECT_EQ(varno::stringByConvertingHtml2ReformattedPlainText(pre),
              QString::fromUtf16(u"\n\na b\u00E9"));
    const QString pre2 = QStringLiteral("<pre>a\n\nb</pre>");
    EXPECT_EQ(varno::stringByConvertingHtml2PlainText(pre2), QStringLiteral("\n\na b"));
    EXPECT_EQ(varno::stringByConvertingHtml2ReformattedPlainText(pre2),
              QStringLiteral("\n\na\n\nb"));
    // Passing true folds the converted letter as well: the entity becomes é and then e.
    EXPECT_EQ(varno::stringByConvertingHtml2PlainTextNonUmlauted(QStringLiteral("&eacute;x"), true),
              QStringLiteral("ex"));
    // The page has a googleoff without a googleon, so the switch lasts to the end, and a title
    // that counts as text unless onlyBody is set.
    const QString page = QStringLiteral("<head><title>T</title></head><body>a<!--googleoff: "
                                        "index-->b</body>");
    EXPECT_EQ(varno::stringByConvertingHtml2PlainTextNonUmlauted(
                  page, {.onlyBody = true, .googleTags = true}),
              QStringLiteral("a"));
    // With no option set, the title T, the a and the b after the ignored directive run together.
    EXPECT_EQ(varno::stringByConvertingHtml2PlainTextNonUmlauted(page, {}), QStringLiteral("Tab"));
    // Starts as true so that the false below must come from the call.
    bool junk = true;
    EXPECT_EQ(varno::stringByConvertingHtml2PlainTextNonUmlauted(
                  page, {.onlyBody = true, .removeJunk = true}, &junk),
              QStringLiteral("ab"));
    EXPECT_FALSE(junk);
    // These forms convert every entity, whatever the options say.
    EXPECT_EQ(varno::stringByConvertingHtml2PlainTextNonUmlauted(
                  QStringLiteral("&eacute;&amp;"), {.entities = false, .stdEntities = false}),
              QString::fromUtf16(u"\u00E9&"));
}

TEST(HtmlToText, LongRunsAreJunk)
{
    bool junk = false;
    // The limit itself is allowed: 10000 units stay and 10001 go. Only the long run is dropped;
    // the text after it is still converted.
    const QString justRight = QStringLiteral("<p>") + QString(10000, u'x');
    EXPECT_EQ(convert(justRight, Plain | Junk, &junk), QString(10000, u'x'));
    EXPECT_FALSE(junk);

    const QString tooLong = QStringLiteral("<p>") + QString(10001, u'x') + QStringLiteral("<p>y");
    EXPECT_EQ(convert(tooLong, Plain | Junk, &junk), QStringLiteral("y"));
    EXPECT_TRUE(junk);
    // Without removeJunk the run stays and no verdict is given.
    EXPECT_EQ(convert(tooLong, Plain, &junk).size(), 10001 + 3);
    EXPECT_FALSE(junk);

    // Link text has a lower limit than other text: 3501 units are dropped here, while 10000 passed
    // above. The blank that sets off a link stays between a and b.
    const QString longLink =
        QStringLiteral("a<a href=x>") + QString(3501, u'y') + QStringLiteral("</a>b");
    EXPECT_EQ(convert(longLink, Plain | Junk, &junk), QStringLiteral("a b"));
    EXPECT_TRUE(junk);

    // Runs below the limit that make one line of more than 20000 units.
    const QString run(8000, u'z');
    // The B tags split the text into runs of 8000, each below the limit for a run, while together
    // they make a line of 24000.
    const QString longLine = run + QStringLiteral("<b>") + run + QStringLiteral("<b>") + run +
                             QStringLiteral("<br>next");
    // The line is dropped; the break after it still sees text on the line.
    EXPECT_EQ(convert(longLine, Plain | Junk, &junk), QStringLiteral("\nnext"));
    EXPECT_TRUE(junk);
    // Without removeJunk the line stays, and the break and "next" add five units.
    EXPECT_EQ(convert(longLine, Plain, &junk).size(), 24000 + 5);
}

TEST(HtmlToText, TextInTheBackgroundColourIsJunk)
{
    // The two colours are written in different case on purpose; they still have to count as the
    // same.
    auto page = [](const QString& words) {
        return QStringLiteral("<body bgcolor=#FFFFFF><font color=#ffffff>") + words +
               QStringLiteral("</font>visible</body>");
    };
    QStringList eight, four;
    // 15 words of eight letters make 134 units with their blanks, 25 words of four letters make
    // 124. The lengths are close, but the verdicts below differ.
    for (int i = 0; i < 15; ++i)
        eight << QStringLiteral("abcdefgh");
    for (int i = 0; i < 25; ++i)
        four << QStringLiteral("abcd");

    bool junk = false;
    EXPECT_EQ(convert(page(eight.join(u' ')), Plain | Junk, &junk), QStringLiteral("visible"));
    EXPECT_TRUE(junk);
    // The short words are removed as well, but they do not make the page junk. The flag was true
    // before this call, so it has been reset.
    EXPECT_EQ(convert(page(four.join(u' ')), Plain | Junk, &junk), QStringLiteral("visible"));
    EXPECT_FALSE(junk);
    // Without removeJunk the hidden words are written.
    EXPECT_EQ(convert(page(eight.join(u' ')), Plain, &junk),
              eight.join(u' ') + QStringLiteral("visible"));
    EXPECT_FALSE(junk);
    // A colour that differs is no trick.
    QString other = page(eight.join(u' '));
    // replace() is case-sensitive by default, so only the lower-case font colour changes and the
    // BGCOLOR value keeps its #FFFFFF. Both would change if the cases were made equal.
    other.replace(QStringLiteral("color=#ffffff"), QStringLiteral("color=#000000"));
    EXPECT_EQ(convert(other, Plain | Junk, &junk), eight.join(u' ') + QStringLiteral("visible"));
    EXPECT_FALSE(junk);
}

TEST(HtmlToText, FixturePage)
{
    QFile file(zarotest::testDataPath(QStringLiteral("markup/page.html")));
    // Ends the test at once, since the comparisons below mean nothing without the page.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    bool junk = true;
    const QString text = varno::stringByConvertingHtml2PlainTextEntities(
        html, {.entities = false, .stdEntities = true, .onlyBody = true, .googleTags = true},
        &junk);
    EXPECT_FALSE(junk);
    // Standard entities only, googleoff obeyed, head, script, style, comment
    // and hidden block left out.
    EXPECT_EQ(text, QStringLiteral("Caf&eacute; & Bar\n\nOpen daily: 9 < 17 hours\n\n"
                                   "Menu\nCoffee\nTea\nContact\n\n"));
    // The default form also takes the title, ignores the googleoff directive and converts the
    // remaining entity, so it has two passages more than the text above.
    EXPECT_EQ(varno::stringByConvertingHtml2PlainText(html),
              QString::fromUtf16(u"Sample page\n\nCaf\u00E9 & Bar\n\nOpen daily: 9 < 17 hours\n\n"
                                 u"Menu\nCoffee\nTea\nSkipped by the index.\n\nContact\n\n"));
}

} // namespace
