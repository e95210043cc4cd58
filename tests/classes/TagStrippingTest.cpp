/*
 * Checks functions that take markup out of a QString: tags alone, tags of one name, whole listed
 * elements, all but the listed ones, and embedded objects. Table rows of char16_t literals become
 * QStrings, pass through a varno function and are compared with the expected text, where nullptr
 * stands for null or, for stripTag, the unchanged input. Plain tests add null input, chained
 * calls, scanner handlers run directly and random fragments.
 */
#include "Classes/markup/TagStripping.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

namespace {

QString u16(const char16_t* text)
{
    return text ? QString::fromUtf16(text) : QString();
}

struct StripCase {
    const char16_t* text;
    const char16_t* expected; // nullptr: a null result
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in StripCase's namespace;
// failing rows then print as text, not raw bytes.
void PrintTo(const StripCase& c, std::ostream* os)
{
    *os << u16(c.text).toStdString();
}

// QString's == treats null and empty as equal, so a row expecting u"" also accepts null. Rows
// expecting nullptr need the separate isNull check.
void expectResult(const QString& result, const char16_t* expected)
{
    if (expected)
        EXPECT_EQ(result, u16(expected));
    else
        EXPECT_TRUE(result.isNull()) << result.toStdString();
}

// ---- stripTags --------------------------------------------------------------

class StripTags : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTags, KeepsTheTextRuns)
{
    expectResult(varno::stripTags(u16(GetParam().text)), GetParam().expected);
}

// A tag between two runs becomes one space, so <b>bold</b>more gives "bold more" with nothing for
// the leading tag. None is added after a space or newline: a\n<br>b gives "a\nb". Entities stay
// undecoded. The unfinished tag in a<b is kept as text, but an unclosed comment swallows the rest.
INSTANTIATE_TEST_SUITE_P(Cases, StripTags,
                         ::testing::Values(StripCase{u"<b>bold</b>more", u"bold more"},
                                           StripCase{u"text <b>bold</b>", u"text bold"},
                                           StripCase{u"a\n<br>b", u"a\nb"},
                                           StripCase{u"<p></p><br/><hr>", u""},
                                           StripCase{u"a<script>var s = '<b>';</script>b", u"a b"},
                                           StripCase{u"a<style>p { color: red }</style>b", u"a b"},
                                           StripCase{u"<p>a<script>x</script>b</p>", u"a b"},
                                           StripCase{u"x &amp; y<br>z", u"x &amp; y z"},
                                           StripCase{u"<!-- note -->a<![CDATA[x]]>b", u"a b"},
                                           StripCase{u"plain", u"plain"}, StripCase{u"", u""},
                                           StripCase{u"a<b", u"a<b"},
                                           StripCase{u"<!-- never closed", u""}),
                         zarotest::NumberedParamName());

TEST(StripTags, NullReceiver)
{
    EXPECT_TRUE(varno::stripTags(QString()).isNull());
    EXPECT_TRUE(isSameString(varno::stripTags(QStringLiteral("<p></p>")), emptyString));
}

// ---- stripTag ---------------------------------------------------------------

struct TagCase {
    const char16_t* text;
    const char* name;
    const char16_t* expected; // nullptr: the receiver itself
};

// A row's name can be nullptr, and streaming a null const char* is undefined.
void PrintTo(const TagCase& c, std::ostream* os)
{
    *os << u16(c.text).toStdString() << " without " << (c.name ? c.name : "(null)");
}

class StripTag : public ::testing::TestWithParam<TagCase> {};

TEST_P(StripTag, DropsTheTagsOfThatName)
{
    // Kept in a local because nullptr rows compare the result with this very string; a second u16
    // call would build another.
    const QString text = u16(GetParam().text);
    const QString result = varno::stripTag(text, GetParam().name);
    if (GetParam().expected)
        EXPECT_EQ(result, u16(GetParam().expected));
    else
        EXPECT_TRUE(isSameString(result, text)) << result.toStdString();
}

// Nothing replaces a removed tag, so a<iframe src="x">inner</iframe>b gives "ainnerb", without the
// space stripTags would add. The whole name is compared, which is why IFRAME leaves <iframex>
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTag,
    ::testing::Values(
        TagCase{u"a<iframe src=\"x\">inner</iframe>b", "IFRAME", u"ainnerb"},
        TagCase{u"<IFRAME>x</IfRaMe>", "IFRAME", u"x"},
        TagCase{u"<p>a</p><iframe/>b<!--c-->", "IFRAME", u"<p>a</p>b<!--c-->"},
        TagCase{u"<iframe></iframe>", "IFRAME", u""}, TagCase{u"x<b>y</b>z", "B", u"xyz"},
        TagCase{u"no frame here", "IFRAME", nullptr},
        TagCase{u"a<iframe>x</iframe>", "iframe", nullptr}, // lower case never matches
        TagCase{u"<iframex>a</iframex>", "IFRAME", nullptr},
        TagCase{u"a<iframe>x</iframe>", "", nullptr},
        TagCase{u"a<iframe>x</iframe>", nullptr, nullptr}, TagCase{u"", "IFRAME", nullptr}),
    zarotest::NumberedParamName());

// ---- stripTagBodies ---------------------------------------------------------

struct BodiesCase {
    const char16_t* text;
    QStringList entries;
    const char16_t* expected; // nullptr: null
};

void PrintTo(const BodiesCase& c, std::ostream* os)
{
    *os << u16(c.text).toStdString() << " / " << c.entries.join(u',').toStdString();
}

class StripTagBodies : public ::testing::TestWithParam<BodiesCase> {};

TEST_P(StripTagBodies, RemovesTheListedElements)
{
    expectResult(varno::stripTagBodies(u16(GetParam().text), GetParam().entries),
                 GetParam().expected);
}

const QStringList kDiv{QStringLiteral("<div")};

// Nesting is counted: in a<div>x<div>y</div>z</div>b the count runs 1, 2, 1, 0 and output resumes
// at b. A self-closing <div/> inside lowers the count by one, so at depth 1 it ends the removal
// and the later </div> stays. An unclosed element takes the rest of the text along. If nothing is
// left, the result is null, not empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTagBodies,
    ::testing::Values(
        BodiesCase{u"a<div>x<div>y</div>z</div>b", kDiv, u"ab"},
        BodiesCase{u"a<DIV class=\"x\">y</Div>b", kDiv, u"ab"},
        BodiesCase{u"a<div>never closed<p>x</p>", kDiv, u"a"},
        BodiesCase{u"a<divx>y</divx>b", kDiv, u"ab"}, // the entry is a prefix
        // A self-closing div inside closes the removed one.
        BodiesCase{u"a<div>b<div/>c</div>d", kDiv, u"ac</div>d"},
        BodiesCase{u"a<div>b<div />c</div>d", kDiv, u"ac</div>d"},
        BodiesCase{u"a<DIV>b<Div/>c", kDiv, u"ac"},
        BodiesCase{u"a<div>b<div>c<div/>d</div>e", kDiv, u"ae"},
        // The scanner hands over SCRIPT with its end tag.
        BodiesCase{u"<p>a<script>x</script>b</p>", {QStringLiteral("<script")}, u"<p>ab</p>"},
        BodiesCase{u"a<style>p{}</style>b<style>q{}</style>c", {QStringLiteral("<STYLE")}, u"abc"},
        BodiesCase{u"<p>x</p><!-- c -->", kDiv, u"<p>x</p><!-- c -->"},
        BodiesCase{u"<div>x</div>", kDiv, nullptr},
        BodiesCase{u"a<table><tr><td>x</td></tr></table>b<div>y</div>c",
                   {QStringLiteral("<table"), QStringLiteral("<div")},
                   u"abc"},
        BodiesCase{u"a<span>b</span>c", {QString(), QStringLiteral("<span")}, u"ac"}),
    zarotest::NumberedParamName());

TEST(StripTagBodies, NothingToRemoveGivesTheReceiver)
{
    const QString text = QStringLiteral("<p>a</p><div/>b");
    EXPECT_TRUE(isSameString(varno::stripTagBodies(text, kDiv), text)); // self-closing: kept
    EXPECT_TRUE(isSameString(varno::stripTagBodies(text, {}), text));
    // An empty string is a prefix of any tag, so such entries must be skipped or they would remove
    // <p> here.
    EXPECT_TRUE(isSameString(varno::stripTagBodies(text, {QString(), QStringLiteral("")}), text));
    const QString empty = QStringLiteral("");
    EXPECT_TRUE(isSameString(varno::stripTagBodies(empty, kDiv), empty));
    EXPECT_TRUE(varno::stripTagBodies(QString(), kDiv).isNull());
}

TEST(StripTagBodies, StripTagsAfterwardsLeavesTheText)
{
    // Order matters: cutting the script first joins a and b into one run, while stripTags alone on
    // this input gives "a b".
    const QString withoutScript = varno::stripTagBodies(
        QStringLiteral("<p>a<script>x</script>b</p>"), {QStringLiteral("<script")});
    EXPECT_EQ(varno::stripTags(withoutScript), QStringLiteral("ab"));
}

class StripTagBodiesExcept : public ::testing::TestWithParam<BodiesCase> {};

TEST_P(StripTagBodiesExcept, KeepsOnlyTheListedElements)
{
    expectResult(varno::stripTagBodiesExcept(u16(GetParam().text), GetParam().entries),
                 GetParam().expected);
    // Passing true as the third argument must give the same result as stripTagBodiesExcept.
    expectResult(varno::stripTagBodies(u16(GetParam().text), GetParam().entries, true),
                 GetParam().expected);
}

// Each closed element that is kept gets a newline after it, and text outside is dropped. A nested
// div belongs to its outer one and adds no newline. <div>a<div/>b</div>c ends at <div/>, which
// loses the b. An unclosed div is kept to the end without a newline.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripTagBodiesExcept,
    ::testing::Values(
        BodiesCase{u"a<div>x<b>y</b></div>b<div>z</div>", kDiv,
                   u"<div>x<b>y</b></div>\n<div>z</div>\n"},
        BodiesCase{u"<div>a<div>b</div>c</div>d", kDiv, u"<div>a<div>b</div>c</div>\n"},
        BodiesCase{u"<div>a<div/>b</div>c", kDiv, u"<div>a<div/>\n"},
        BodiesCase{u"<div>a<div />b</div>c", kDiv, u"<div>a<div />\n"},
        BodiesCase{
            u"x<script>s()</script>y", {QStringLiteral("<script")}, u"<script>s()</script>\n"},
        BodiesCase{u"a<div>b", kDiv, u"<div>b"}, BodiesCase{u"no listed element", kDiv, nullptr},
        BodiesCase{u"<div>x</div>", {}, nullptr}, BodiesCase{u"", kDiv, nullptr}),
    zarotest::NumberedParamName());

// ---- stripObjects -----------------------------------------------------------

class StripObjects : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripObjects, DropsObjectsAndKeepsTheRest)
{
    expectResult(varno::stripObjects(u16(GetParam().text)), GetParam().expected);
}

// An image becomes its alt text, or its title if there is no alt, then a newline; a space goes in
// front unless whitespace precedes it, so the first row gives "a Logo\nb". An object or video
// loses its text, but tags of other kinds inside survive, as <source> does.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripObjects,
    ::testing::Values(
        StripCase{u"a<img src=\"x.png\" alt=\"Logo\">b", u"a Logo\nb"},
        StripCase{u"a <img title=\"T\">b", u"a T\nb"},
        StripCase{u"a<img alt=\"A\" title=\"T\"/>", u"a A\n"}, StripCase{u"<img src=\"x\">b", u"b"},
        StripCase{u"a<object data=\"x\"><param name=\"a\" value=\"b\">inner</object>b", u"ab"},
        // PARAM and EMBED hold nothing: the text after them stays.
        StripCase{u"a<param name=\"x\">b<p>c</p>", u"ab<p>c</p>"},
        StripCase{u"a<embed src=\"x.swf\">b", u"ab"},
        StripCase{u"a<embed src=\"x.swf\"></embed>b", u"ab"},
        StripCase{u"a<iframe src=\"x\">fallback</iframe>b", u"ab"},
        StripCase{u"a<video><source src=\"x\">no video</video>b", u"a<source src=\"x\">b"},
        StripCase{u"<link rel=\"stylesheet\" href=\"x\"><script>x()</script><p>t</p>", u"<p>t</p>"},
        StripCase{u"<style>p{}</style>x<!-- c -->", u"<style>p{}</style>x<!-- c -->"},
        StripCase{u"a<canvas>c</canvas><audio>au</audio><APPLET>ap</applet>b", u"ab"},
        // No nesting count: the inner end tag ends the object.
        StripCase{u"<object><object>x</object>y</object>z", u"yz"},
        StripCase{u"a<iframe/>b", u"ab"}, StripCase{u"a\n<img alt=\"A\">", u"a\nA\n"},
        StripCase{u"<object>never closed<p>kept tag</p>", u"<p></p>"}, StripCase{u"", u""}),
    zarotest::NumberedParamName());

TEST(StripObjects, NullReceiver)
{
    // Tested apart from the table, whose empty row would accept null as well.
    EXPECT_TRUE(varno::stripObjects(QString()).isNull());
}

// ---- Handlers driven directly ----------------------------------------------

TEST(StripHandlers, ContextsWorkWithTheScanner)
{
    const QString text = QStringLiteral("<b>x</b>y");
    // The scanner passes this context to the handler, which collects the output in result. The y
    // after the last tag is already there when the scan returns, so no closing step is needed.
    StripTagsContext tags;
    EXPECT_TRUE(GetTagsOfString(&text, StripTagsHandler, &tags, true));
    EXPECT_EQ(tags.result, QStringLiteral("x y"));

    StripTagContext tag;
    tag.name = "B";
    tag.nameLength = 1;
    EXPECT_TRUE(GetTagsOfString(&text, StripTagHandler, &tag, false));
    EXPECT_EQ(tag.result, QStringLiteral("xy"));
}

// ---- Bad input --------------------------------------------------------------

TEST(StripBadInput, RandomMarkupNeverBreaks)
{
    const char16_t* pieces[] = {u"<",        u">",         u"</",        u"/>",    u"<div",
                                u"</div>",   u"<script>",  u"</script>", u"<!--",  u"-->",
                                u"<![",      u"]]>",       u"\"",        u"'",     u"=",
                                u"<img alt", u"<object",   u"<param",    u"text ", u"é",
                                u"<iframe",  u"</iframe>", u"<embed",    u"\n"};
    const QStringList entries{QStringLiteral("<div"), QStringLiteral("<script"),
                              QStringLiteral("<")};
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    QRandomGenerator random(777);
    for (int round = 0; round < 2000; ++round) {
        QString text;
        const int count = random.bounded(30);
        for (int i = 0; i < count; ++i)
            text += QString::fromUtf16(pieces[random.bounded(int(std::size(pieces)))]);
        // An exact-size copy, so a read past the end is caught by the sanitizer.
        const QString exact(text.constData(), text.size());
        const QString stripped = varno::stripTags(exact);
        EXPECT_FALSE(stripped.isNull());
        // stripTags can put a space where a tag stood, and a tag takes at least one piece, so
        // count bounds the growth.
        EXPECT_LE(stripped.size(), exact.size() + count);
        // The results of these three calls are unused; the test is that they return without
        // crashing.
        varno::stripTag(exact, "DIV");
        varno::stripTagBodies(exact, entries);
        varno::stripTagBodiesExcept(exact, entries);
        const QString objects = varno::stripObjects(exact);
        EXPECT_FALSE(objects.isNull());
    }
}

} // namespace
