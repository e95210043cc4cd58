/*
 * Checks the varno functions that trim, collapse, remove and reformat text. Many copying
 * operations run through runCopyCases, which compares the text and then, in expectKind, which
 * string came back: the receiver itself, the shared emptyString or a new one. In-place operations
 * change a local QString that is compared afterwards. EXPECT_TEXT compares the printed form made
 * by describe, so null and empty are told apart. Some tests also capture the log for invalid
 * arguments, and the last one runs texts of several hundred units, too long for a stack buffer.
 */
#include "Classes/text/StringTrimming.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <ostream>
#include <sstream>

namespace {

// Texts with their line ends visible, and null told from empty.
void describe(const QString& s, std::ostream* os)
{
    // The null mark has no quotes around it, while an empty string prints as two quotes, so the
    // two cannot compare equal once printed.
    if (s.isNull()) {
        *os << "(null)";
        return;
    }
    QString shown = s;
    shown.replace(u'\r', QStringLiteral("\\r"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\t', QStringLiteral("\\t"));
    *os << '"' << shown.toStdString() << '"';
}

// nullptr stands for the null string. Each call makes a string with a buffer
// of its own, so "the receiver" can be told from an equal copy.
QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

std::string shown(const QString& s)
{
    std::ostringstream os;
    describe(s, &os);
    return os.str();
}

// QString's own == holds for null against empty, so comparing the printed forms is the stricter
// test. As a macro it reports the line of the calling test and lets a message be added with <<.
#define EXPECT_TEXT(actual, expected) EXPECT_EQ(shown(actual), shown(expected))

// What a copying operation hands back.
enum class Kind { Receiver, EmptyString, New };

// Tells whether an operation copied, which equal text cannot show. New asks for a string that is
// not null and is neither the receiver nor emptyString; it may still be empty, as
// stringByTrimmingFeeds gives for "\n\r". Contents are not looked at here, so callers compare them
// separately.
void expectKind(const QString& result, const QString& receiver, Kind kind)
{
    switch (kind) {
    case Kind::Receiver:
        EXPECT_TRUE(isSameString(result, receiver)) << "expected the receiver itself";
        break;
    case Kind::EmptyString:
        EXPECT_TRUE(isSameString(result, emptyString)) << "expected emptyString";
        break;
    case Kind::New:
        EXPECT_FALSE(result.isNull());
        EXPECT_FALSE(isSameString(result, receiver)) << "expected a new string";
        EXPECT_FALSE(isSameString(result, emptyString)) << "expected a new string";
        break;
    }
}

using Copying = std::function<QString(const QString&)>;

struct CopyCase {
    const char* name;
    Copying op;
    const char16_t* text;
    const char16_t* expected;
    Kind kind;
};

void runCopyCases(const std::vector<CopyCase>& cases)
{
    for (const CopyCase& c : cases) {
        // The receiver is kept in a local because expectKind needs the very string that op was
        // given; a second S(c.text) would be an equal copy, and Kind::Receiver would fail.
        const QString text = S(c.text);
        SCOPED_TRACE(std::string(c.name) + " on " + shown(text));
        const QString result = c.op(text);
        EXPECT_TEXT(result, S(c.expected));
        expectKind(result, text, c.kind);
    }
}

QString longText(qsizetype units, char16_t fill = u'x')
{
    return QString(units, QChar(fill));
}

} // namespace

// --- Trimming at the ends ---------------------------------------------------

TEST(StringTrimming, TrimmingSpacesAndFeedsAtTheEnds)
{
    using namespace varno;
    // Each helper binds the flag and returns an operation with the one-argument shape that
    // CopyCase wants. The flag is captured by value, since the inner lambda is used after the
    // outer call has ended.
    const auto both = [](bool feeds) {
        return [feeds](const QString& s) { return stringByTrimmingSpacesAndFeeds(s, feeds); };
    };
    const auto left = [](bool feeds) {
        return [feeds](const QString& s) {
            return stringByTrimmingSpacesOfLeftSideAndFeeds(s, feeds);
        };
    };
    const auto right = [](bool feeds) {
        return [feeds](const QString& s) {
            return stringByTrimmingSpacesOfRightSideAndFeeds(s, feeds);
        };
    };
    // Without feeds a line end stops the trimming: in " abc\n" only the leading space goes, and "a
    // \n" keeps the space in front of its feed. Text made only of trimmed units gives emptyString.
    // An empty receiver differs by function: trimming both sides gives emptyString, trimming one
    // side gives the receiver back.
    runCopyCases({
        {"both NO", both(false), u" abc\n", u"abc\n", Kind::New},
        {"both YES", both(true), u" abc\n", u"abc", Kind::New},
        {"both YES", both(true), u"abc", u"abc", Kind::Receiver},
        {"both YES", both(true), u"", u"", Kind::EmptyString},
        {"both YES", both(true), u" \t\n\r ", u"", Kind::EmptyString},
        {"both NO", both(false), u" \t ", u"", Kind::EmptyString},
        // NBSP, U+FEFF and U+FFFC are white; tab is a space.
        {"both YES", both(true), u"\u00A0\uFEFFa b\uFFFC", u"a b", Kind::New},
        {"both NO", both(false), u"\ta b\n", u"a b\n", Kind::New},
        {"both NO", both(false), u"\na\n", u"\na\n", Kind::Receiver},
        {"both YES", both(true), u" x ", u"x", Kind::New},
        {"left YES", left(true), u"\n a \n", u"a \n", Kind::New},
        {"left YES", left(true), u"", u"", Kind::Receiver},
        {"left YES", left(true), u"a ", u"a ", Kind::Receiver},
        {"left YES", left(true), u"  ", u"", Kind::EmptyString},
        {"left NO", left(false), u"\n a", u"\n a", Kind::Receiver},
        {"right YES", right(true), u" a \n", u" a", Kind::New},
        {"right YES", right(true), u"", u"", Kind::Receiver},
        {"right YES", right(true), u" a", u" a", Kind::Receiver},
        {"right YES", right(true), u"\n \n", u"", Kind::EmptyString},
        {"right NO", right(false), u"a \n", u"a \n", Kind::Receiver},
        {"right NO", right(false), u"a\t ", u"a", Kind::New},
        // One unit, kept or not.
        {"right YES", right(true), u" ", u"", Kind::EmptyString},
        {"right YES", right(true), u"a", u"a", Kind::Receiver},
        {"both YES", both(true), u"a", u"a", Kind::Receiver},
    });
}

TEST(StringTrimming, TrimmingSingleCharactersAndTheirDepartures)
{
    using namespace varno;
    const auto trimX = [](const QString& s) { return stringByTrimmingCharacter(s, u'x'); };
    const auto prefixX = [](const QString& s) { return stringByTrimmingPrefixCharacter(s, u'x'); };
    const auto suffixX = [](const QString& s) { return stringByTrimmingSuffixCharacter(s, u'x'); };
    // Only the ends are touched, so the x inside "axb" stays. For "xxx" the prefix and suffix
    // forms return emptyString, where the two-sided form does not.
    runCopyCases({
        {"character x", trimX, u"xxaxbxx", u"axb", Kind::New},
        {"character x", trimX, u"ab", u"ab", Kind::Receiver},
        {"character x", trimX, u"", u"", Kind::Receiver},
        // Made only of the unit: the receiver unchanged, not empty.
        {"character x", trimX, u"xxx", u"xxx", Kind::Receiver},
        {"prefix x", prefixX, u"xxax", u"ax", Kind::New},
        {"prefix x", prefixX, u"xxx", u"", Kind::EmptyString},
        {"prefix x", prefixX, u"axx", u"axx", Kind::Receiver},
        {"suffix x", suffixX, u"xaxx", u"xa", Kind::New},
        {"suffix x", suffixX, u"xxx", u"", Kind::EmptyString},
        {"suffix x", suffixX, u"", u"", Kind::Receiver},
    });

    // The in-place form empties such a string instead.
    QString xs = S(u"xxx");
    trimCharacter(xs, u'x');
    EXPECT_TRUE(xs.isEmpty());
    EXPECT_FALSE(xs.isNull());

    const struct {
        const char16_t* text;
        const char16_t *trimmed, *prefixTrimmed, *suffixTrimmed;
    } inPlace[] = {
        {u"xxaxx", u"a", u"axx", u"xxa"},
        {u"a", u"a", u"a", u"a"},
        {u"", u"", u"", u""},
        {u"xax", u"a", u"ax", u"xa"},
    };
    for (const auto& c : inPlace) {
        SCOPED_TRACE(shown(S(c.text)));
        QString a = S(c.text), b = S(c.text), d = S(c.text);
        trimCharacter(a, u'x');
        trimPrefixCharacter(b, u'x');
        trimSuffixCharacter(d, u'x');
        EXPECT_TEXT(a, S(c.trimmed));
        EXPECT_TEXT(b, S(c.prefixTrimmed));
        EXPECT_TEXT(d, S(c.suffixTrimmed));
    }
}

TEST(StringTrimming, EllipsisDigitsAndEnclosingPairs)
{
    using namespace varno;
    const auto enclosing = [](char16_t c) {
        return [c](const QString& s) { return stringByTrimmingEnclosingCharacter(s, c); };
    };
    // Enclosing units go in pairs, as many as the shorter run allows. With three quotes in front
    // and one behind, one pair is cut and two quotes stay in front. Three asterisks lose one pair
    // and keep the middle one, four leave nothing, and a lone quote has no partner. Ellipsis
    // trimming cuts a mix of full stops and U+2026 at the end but halts at a space, so "a . ."
    // keeps its first stop.
    runCopyCases({
        {"ellipsis", stringByTrimmingEllipsis, u"wait...", u"wait", Kind::New},
        {"ellipsis", stringByTrimmingEllipsis, u"wait\u2026.", u"wait", Kind::New},
        {"ellipsis", stringByTrimmingEllipsis, u"...", u"", Kind::EmptyString},
        {"ellipsis", stringByTrimmingEllipsis, u"a . .", u"a . ", Kind::New},
        {"ellipsis", stringByTrimmingEllipsis, u"...a", u"...a", Kind::Receiver},
        {"ellipsis", stringByTrimmingEllipsis, u"", u"", Kind::Receiver},
        {"digits", stringByTrimmingDigits, u"12ab3c45", u"ab3c", Kind::New},
        {"digits", stringByTrimmingDigits, u"\u0661\u0662x", u"x", Kind::New},
        {"digits", stringByTrimmingDigits, u"2024", u"", Kind::EmptyString},
        {"digits", stringByTrimmingDigits, u"a1b", u"a1b", Kind::Receiver},
        {"enclosing \"", enclosing(u'"'), u"\"word\"", u"word", Kind::New},
        {"enclosing \"", enclosing(u'"'), u"\"\"word\"\"", u"word", Kind::New},
        {"enclosing \"", enclosing(u'"'), u"\"word", u"\"word", Kind::Receiver},
        {"enclosing \"", enclosing(u'"'), u"\"\"", u"", Kind::EmptyString},
        {"enclosing \"", enclosing(u'"'), u"\"", u"\"", Kind::Receiver},
        {"enclosing \"", enclosing(u'"'), u"", u"", Kind::Receiver},
        // Both ends lose the same number; a run on one side stays.
        {"enclosing \"", enclosing(u'"'), u"\"\"\"a\"", u"\"\"a", Kind::New},
        {"enclosing *", enclosing(u'*'), u"***", u"*", Kind::New},
        {"enclosing *", enclosing(u'*'), u"****", u"", Kind::EmptyString},
    });
}

TEST(StringTrimming, WhiteSpacesAndFeedsAlwaysCopy)
{
    using namespace varno;
    // What counts as a feed reaches beyond CR and LF: U+2028, U+FEFF and U+0003 are cut, U+000B is
    // not. A space ends the cut, so "abc " keeps it.
    runCopyCases({
        {"white spaces", stringByTrimmingWhiteSpaces, u"  a b \n", u"a b", Kind::New},
        // Departure from the rule: a new string even when nothing is cut.
        {"white spaces", stringByTrimmingWhiteSpaces, u"ab", u"ab", Kind::New},
        {"white spaces", stringByTrimmingWhiteSpaces, u" \t\n", u"", Kind::New},
        {"white spaces", stringByTrimmingWhiteSpaces, u"", u"", Kind::New},
        // Only the right side, and only feed characters.
        {"feeds", stringByTrimmingFeeds, u"\nabc\r\n", u"\nabc", Kind::New},
        {"feeds", stringByTrimmingFeeds, u"abc \u2028\uFEFF\u0003", u"abc ", Kind::New},
        {"feeds", stringByTrimmingFeeds, u"abc\u000B", u"abc\u000B", Kind::New},
        {"feeds", stringByTrimmingFeeds, u"\n\r", u"", Kind::New},
        {"feeds", stringByTrimmingFeeds, u"", u"", Kind::New},
    });

    // U+0000 is white and a space in the reps.
    const QString nul(1, QChar(0));
    EXPECT_TEXT(stringByTrimmingSpacesAndFeeds(nul + S(u"a") + nul, false), S(u"a"));
    // U+0000 and the tab form a single run, so one space replaces both.
    EXPECT_TEXT(stringByRemovingMultipleSpacesAndFeeds(S(u"a") + nul + S(u"\tb"), false),
                S(u"a b"));

    QString text = S(u" \ta b\u2029 ");
    trimWhiteSpaces(text);
    EXPECT_TEXT(text, S(u"a b"));
    text = S(u"\nx\n\r\n");
    trimFeeds(text);
    EXPECT_TEXT(text, S(u"\nx"));
    text = S(u"\n\n");
    trimFeeds(text);
    EXPECT_TRUE(text.isEmpty());
}

// --- Ranges -----------------------------------------------------------------

TEST(StringTrimming, TrimSpacesInRange)
{
    using varno::trimSpacesInRange;
    // The largest qint64 would make location plus length overflow if simply added. {big, big} must
    // come back as {big, 0}, so the end is held at the largest value.
    const qint64 big = std::numeric_limits<qint64>::max();
    // The result is what is left of the range after cutting both ends. In "a \n b" the range {1,
    // 3} covers space, line feed, space: without feeds the line feed at 2 remains, giving {2, 1};
    // with feeds nothing remains, and the answer is the end, 1 + 3 = 4, with length 0. {-2, 4}
    // covers -2 to 1 and gives {0, 2}, the two letters.
    const struct {
        const char16_t* text;
        Range range;
        bool feeds;
        Range expected;
    } cases[] = {
        {u"  ab  ", {0, 6}, true, {2, 2}},
        {u"  ab  ", {1, 4}, true, {2, 2}},
        {u"  ab  ", {3, 1}, true, {3, 1}},
        {u"a \n b", {1, 3}, false, {2, 1}},
        {u"a \n b", {1, 3}, true, {4, 0}},
        // Only spaces, or empty: the range's end with length 0.
        {u"a    b", {1, 4}, true, {5, 0}},
        {u"abc", {1, 0}, true, {1, 0}},
        {u"", {0, 0}, true, {0, 0}},
        // Past the end the units count as white, so the range comes back
        // inside the text; nothing beyond the buffer is read.
        {u"ab  ", {0, 100}, true, {0, 2}},
        {u" ab", {1, 10}, false, {1, 2}},
        {u"ab", {5, 3}, true, {8, 0}},
        {u"ab", {0, big}, true, {0, 2}},
        {u"ab", {big, big}, true, {big, 0}},
        {u"ab", {kNotFound, 0}, true, {kNotFound, 0}},
        // Before the start likewise; a negative length is an empty range.
        {u"ab ", {-2, 4}, true, {0, 2}},
        {u"ab", {1, -5}, true, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(S(c.text)) + " {" + std::to_string(c.range.location) + ", " +
                     std::to_string(c.range.length) + "}");
        const Range r = trimSpacesInRange(S(c.text), c.range, c.feeds);
        EXPECT_EQ(r.location, c.expected.location);
        EXPECT_EQ(r.length, c.expected.length);
    }
    // This form takes no flag and cuts feeds as well, which leaves only the a at 2.
    EXPECT_EQ(varno::trimWhiteSpacesInRange(S(u"\n a\n"), Range{0, 4}), (Range{2, 1}));
}

TEST(StringTrimming, StringByTrimmingSpacesInRange)
{
    using namespace varno;
    const auto in = [](Range r, bool feeds) {
        return [r, feeds](const QString& s) { return stringByTrimmingSpacesInRange(s, r, feeds); };
    };
    // The receiver comes back when the trimmed range spans the whole text, even if the given range
    // was longer: {0, 50} on "ab\n" without feeds shrinks to all three units. A range with nothing
    // left, or one wholly past the end, as {4, 1} on "abc", gives emptyString.
    runCopyCases({
        {"range", in({1, 4}, true), u"x ab y", u"ab", Kind::New},
        {"range", in({0, 3}, true), u"abc", u"abc", Kind::Receiver},
        {"range", in({1, 2}, true), u"abcd", u"bc", Kind::New},
        {"range", in({1, 2}, true), u"a  b", u"", Kind::EmptyString},
        {"range", in({0, 0}, true), u"", u"", Kind::EmptyString},
        {"range", in({4, 1}, true), u"abc", u"", Kind::EmptyString},
        {"range", in({1, 50}, true), u"ab  ", u"b", Kind::New},
        {"range", in({0, 50}, false), u"ab\n", u"ab\n", Kind::Receiver},
    });
}

// --- Removing ---------------------------------------------------------------

TEST(StringTrimming, RemovingEverywhere)
{
    using namespace varno;
    using InPlace = std::function<void(QString&)>;
    // Each row pairs the in-place function with its copying form, so one input and one expectation
    // hold both to the same result.
    const struct {
        const char* name;
        InPlace inPlace;
        Copying copying;
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {"characters", [](QString& s) { removeCharacters(s, u'a'); },
         [](const QString& s) { return stringByRemovingCharacters(s, u'a'); }, u"aabaacaa", u"bc"},
        {"characters", [](QString& s) { removeCharacters(s, u'a'); },
         [](const QString& s) { return stringByRemovingCharacters(s, u'a'); }, u"aaa", u""},
        {"of string", [](QString& s) { removeCharactersOfString(s, S(u"-_")); },
         [](const QString& s) { return stringByRemovingCharactersOfString(s, S(u"-_")); },
         u"a-b_c--", u"abc"},
        {"of null string", [](QString& s) { removeCharactersOfString(s, QString()); },
         [](const QString& s) { return stringByRemovingCharactersOfString(s, QString()); }, u"a-b",
         u"a-b"},
        // A long set of characters (a bitmap instead of a scan).
        {"of long string",
         [](QString& s) { removeCharactersOfString(s, S(u"0123456789abcdefghij")); },
         [](const QString& s) {
             return stringByRemovingCharactersOfString(s, S(u"0123456789abcdefghij"));
         },
         u"a1Zb2Yj", u"ZY"},
        {"tabs", removeTabs, stringByRemovingTabs, u"\ta\t\tb\t", u"ab"},
        {"feeds", removeFeeds, stringByRemovingFeeds, u"a\r\nb\u2028c\u000B\uFFFC", u"abc\u000B"},
        {"spaces", removeSpaces, stringByRemovingSpaces, u" a\t b\n", u"ab\n"},
        {"white", removeWhiteCharacters, stringByRemovingWhiteCharacters, u" a\t b\n\u00A0c",
         u"abc"},
        {"digits", removeDigits, stringByRemovingDigits, u"a1b22c", u"abc"},
        {"digits", removeDigits, stringByRemovingDigits, u"abc", u"abc"},
    };
    for (const auto& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(std::string(c.name) + " on " + shown(text));
        // QString shares its buffer between copies until one is written to, so mutableText starts
        // on the same buffer as text. The in-place function must detach before it writes;
        // otherwise text would change with it.
        QString mutableText = text;
        c.inPlace(mutableText);
        EXPECT_TEXT(mutableText, S(c.expected));
        EXPECT_TEXT(text, S(c.text)) << "a shared copy must not change";
        const QString copy = c.copying(text);
        EXPECT_TEXT(copy, S(c.expected));
        EXPECT_FALSE(copy.isNull());
    }

    // The copying forms always give a new string, but stringByRemovingDigits
    // gives the receiver when no digit goes.
    const QString plain = S(u"abc");
    expectKind(stringByRemovingTabs(plain), plain, Kind::New);
    expectKind(stringByRemovingSpaces(plain), plain, Kind::New);
    expectKind(stringByRemovingCharacters(plain, u'x'), plain, Kind::New);
    expectKind(stringByRemovingDigits(plain), plain, Kind::Receiver);
    const QString digits = S(u"123");
    expectKind(stringByRemovingDigits(digits), digits, Kind::EmptyString);
}

TEST(StringTrimming, RemovingDigitsWithCaseMapping)
{
    using namespace varno;
    const QString text = S(u"a1b2\u00E43");
    EXPECT_TEXT(uppercaseStringByRemovingDigits(text), S(u"AB\u00C4"));
    EXPECT_TEXT(lowercaseStringByRemovingDigits(S(u"A1B2\u00C4")), S(u"ab\u00E4"));
    // A new string for every non-empty receiver, changed or not.
    const QString upper = S(u"AB");
    expectKind(uppercaseStringByRemovingDigits(upper), upper, Kind::New);
    EXPECT_TEXT(uppercaseStringByRemovingDigits(upper), upper);
    const QString empty = S(u"");
    expectKind(uppercaseStringByRemovingDigits(empty), empty, Kind::Receiver);
    expectKind(lowercaseStringByRemovingDigits(empty), empty, Kind::Receiver);
    // U+00DF upper-cases to two units, so the table leaves it alone.
    EXPECT_TEXT(uppercaseStringByRemovingDigits(S(u"stra\u00DFe9")), S(u"STRA\u00DFE"));
}

TEST(StringTrimming, DeleteStringAndRemoveAtIndex)
{
    using namespace varno;
    // Matches are taken from left to right without overlap, and the return value counts them.
    // "xabyabab" loses matches at 1, 4 and 6, which gives "xy" and 3; "aaa" loses two units and
    // keeps one a. An empty or null target removes nothing instead of matching everywhere.
    const struct {
        const char16_t* text;
        const char16_t* target;
        const char16_t* expected;
        qint64 count;
    } cases[] = {
        {u"xabyabab", u"ab", u"xy", 3},
        {u"aaaa", u"aa", u"", 2},
        {u"aaa", u"aa", u"a", 1},
        {u"abc", u"x", u"abc", 0},
        {u"", u"a", u"", 0},
        {u"abc", u"", u"abc", 0},
        {u"abc", nullptr, u"abc", 0},
        // Literal and case-sensitive.
        {u"AbAB", u"ab", u"AbAB", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(shown(S(c.text)));
        QString text = S(c.text);
        EXPECT_EQ(deleteString(text, S(c.target)), c.count);
        EXPECT_TEXT(text, S(c.expected));
    }

    QString text = S(u"abc");
    removeCharacterAtIndex(text, 1);
    EXPECT_TEXT(text, S(u"ac"));
    zarotest::LogCapture log;
    // The capture begins after the valid call, so only the two bad ones can be in it. In "ac"
    // index 2 is the length and thus the first invalid one. The text must stay as it is, with one
    // message logged per call.
    removeCharacterAtIndex(text, 2);
    removeCharacterAtIndex(text, -1);
    EXPECT_TEXT(text, S(u"ac"));
    EXPECT_EQ(log.count(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("removeCharacterAtIndex: Invalid argument '2'.")));
}

// --- Collapsing -------------------------------------------------------------

TEST(StringTrimming, CollapsingRuns)
{
    using namespace varno;
    const auto spaces = [](bool feeds) {
        return
            [feeds](const QString& s) { return stringByRemovingMultipleSpacesAndFeeds(s, feeds); };
    };
    // A run becomes one space, whatever it was made of, so a lone tab turns into a space as well.
    // Runs at the ends are collapsed, not trimmed: " a \n\n b " keeps one space on each side.
    // Without feeds a line end is not part of a run, and "a\n\nb" comes back as it is. The feeds
    // form writes \n for each run, even for a single \r.
    runCopyCases({
        {"spaces YES", spaces(true), u" a \n\n b ", u" a b ", Kind::New},
        {"spaces NO", spaces(false), u"a\tb", u"a b", Kind::New},
        {"spaces NO", spaces(false), u"a\n\nb", u"a\n\nb", Kind::Receiver},
        {"spaces NO", spaces(false), u"a  \t b", u"a b", Kind::New},
        // A single space is "collapsed" too: a new string.
        {"spaces NO", spaces(false), u"a b", u"a b", Kind::New},
        {"spaces NO", spaces(false), u"", u"", Kind::Receiver},
        {"spaces YES", spaces(true), u"\r\n", u" ", Kind::New},
        {"feeds", stringByRemovingMultipleFeeds, u"a\r\n\r\nb", u"a\nb", Kind::New},
        {"feeds", stringByRemovingMultipleFeeds, u"\ra\r", u"\na\n", Kind::New},
        {"feeds", stringByRemovingMultipleFeeds, u"a  b", u"a  b", Kind::Receiver},
    });

    const struct {
        const char16_t* text;
        bool feeds;
        const char16_t* expected;
    } inPlace[] = {
        {u" a \n\n b ", true, u" a b "},
        {u"a\tb", false, u"a b"},
        {u"ab", false, u"ab"},
        {u"", true, u""},
    };
    for (const auto& c : inPlace) {
        SCOPED_TRACE(shown(S(c.text)));
        QString text = S(c.text);
        const qint64 length = removeMultipleSpacesAndFeeds(text, c.feeds);
        EXPECT_TEXT(text, S(c.expected));
        EXPECT_EQ(length, text.size());
    }
    QString text = S(u"a \t b\n\n");
    // The two calls build on each other, and each returns the new length: first space, tab, space
    // become one space, leaving 5 units, then the two line feeds become one, leaving 4.
    EXPECT_EQ(removeMultipleSpaces(text), 5);
    EXPECT_TEXT(text, S(u"a b\n\n"));
    EXPECT_EQ(removeMultipleFeeds(text), 4);
    EXPECT_TEXT(text, S(u"a b\n"));

    // Longer than the stack buffer.
    const QString longer = longText(300, u' ') + S(u"x") + longText(300, u'\t');
    EXPECT_TEXT(stringByRemovingMultipleSpacesAndFeeds(longer, false), S(u" x "));
}

// --- Lines ------------------------------------------------------------------

TEST(StringTrimming, Lines)
{
    using namespace varno;
    // Each line keeps its own line end, so joining the lines gives the text back. CR LF is one
    // end, but LF CR is two and makes two lines. A line end at the very end opens no further empty
    // line: "a\r\nb\rc\n" has three lines, and an empty text has none.
    const struct {
        const char16_t* text;
        std::vector<const char16_t*> lines;
    } cases[] = {
        {u"a\r\nb\rc\n", {u"a\r\n", u"b\r", u"c\n"}},
        {u"a\n\nb", {u"a\n", u"\n", u"b"}},
        {u"abc", {u"abc"}},
        {u"", {}},
        {u"\n", {u"\n"}},
        {u"\r\n\r\n", {u"\r\n", u"\r\n"}},
        {u"\n\r", {u"\n", u"\r"}},
        {u"a\uFFFCb", {u"a\uFFFC", u"b"}},
        {u"a\uFEFFb\u0003c", {u"a\uFEFF", u"b\u0003", u"c"}},
        {u"a\u2028b\u2029c\fd", {u"a\u2028", u"b\u2029", u"c\f", u"d"}},
        // Not feed characters.
        {u"a\u000Bb\u0085c\u001Cd", {u"a\u000Bb\u0085c\u001Cd"}},
    };
    for (const auto& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(shown(text));
        QStringList expected;
        for (const char16_t* line : c.lines)
            expected.append(S(line));
        EXPECT_TEXT(lines(text).join(u'|'), expected.join(u'|'));
        EXPECT_EQ(lines(text).size(), expected.size());
        EXPECT_EQ(numberOfLines(text), qint64(c.lines.size()));
    }
    EXPECT_TRUE(lines(QString()).isEmpty());
    EXPECT_EQ(numberOfLines(QString()), 0);
}

TEST(StringTrimming, FirstLineAndFeedOfLine)
{
    using namespace varno;
    // firstLine leaves out the line end and gives the receiver when there is none to cut.
    // feedOfLine returns the whole run of feeds at the end, so "abc\n\n" gives both, and "\n" is
    // its own result.
    runCopyCases({
        {"firstLine", firstLine, u"abc", u"abc", Kind::Receiver},
        {"firstLine", firstLine, u"\nabc", u"", Kind::EmptyString},
        {"firstLine", firstLine, u"", u"", Kind::EmptyString},
        {"firstLine", firstLine, u"ab\r\ncd", u"ab", Kind::New},
        {"firstLine", firstLine, u"ab\u2028cd", u"ab", Kind::New},
        {"feedOfLine", feedOfLine, u"abc\r\n", u"\r\n", Kind::New},
        {"feedOfLine", feedOfLine, u"abc\n\n", u"\n\n", Kind::New},
        {"feedOfLine", feedOfLine, u"abc", u"", Kind::EmptyString},
        {"feedOfLine", feedOfLine, u"", u"", Kind::EmptyString},
        {"feedOfLine", feedOfLine, u"\n", u"\n", Kind::Receiver},
    });
    EXPECT_TRUE(hasFeedOfLine(S(u"a\uFFFC")));
    EXPECT_TRUE(hasFeedOfLine(S(u"\r")));
    EXPECT_FALSE(hasFeedOfLine(S(u"a\n ")));
    EXPECT_FALSE(hasFeedOfLine(S(u"")));
    EXPECT_FALSE(hasFeedOfLine(QString()));
}

TEST(StringTrimming, ReformattingParagraphs)
{
    using varno::reformattedStringByRemovingCharactersOfString;
    // Lines of a paragraph are trimmed and joined with one space; blank lines part paragraphs. Two
    // blank lines between "two" and "three" shrink to one, and the last line end is dropped. Where
    // the text uses CR LF, the break keeps it. With ">" as the characters to remove, the line
    // holding only that sign turns blank and so becomes a paragraph break.
    const struct {
        const char16_t* text;
        const char16_t* characters;
        const char16_t* expected;
    } cases[] = {
        {u"one\ntwo\n\n\nthree\n", nullptr, u"one two\n\nthree"},
        {u"  one  \n\t two\n", nullptr, u"one two"},
        {u"one\r\n\r\ntwo", nullptr, u"one\r\n\r\ntwo"},
        // The blank line that ends the text gives its line end once.
        {u"one\n\n", nullptr, u"one\n"},
        {u"\n\none", nullptr, u"one"},
        {u"> one\n> two\n>\n> three", u">", u"one two\n\nthree"},
        {u"a \t b\nc", nullptr, u"a b c"},
        {u"", nullptr, u""},
    };
    for (const auto& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(shown(text));
        const QString result = reformattedStringByRemovingCharactersOfString(text, S(c.characters));
        EXPECT_TEXT(result, S(c.expected));
        EXPECT_FALSE(result.isNull());
    }
}

// --- Tabs -------------------------------------------------------------------

TEST(StringTrimming, DecodingAndEncodingTabs)
{
    using namespace varno;
    // A tab fills up to the next multiple of width, counted from the start of its line. In "ab\tc"
    // with width 4 it stands at column 2 and becomes two spaces; in "abcd\te" it already stands on
    // a stop and takes four. After a line end the column starts at 0 again.
    const struct {
        const char16_t* text;
        qint64 width;
        const char16_t* decoded;
    } decodeCases[] = {
        {u"ab\tc", 4, u"ab  c"},
        {u"x\n\ty", 4, u"x\n    y"},
        {u"\t", 4, u"    "},
        {u"abcd\te", 4, u"abcd    e"},
        {u"a\t\tb", 2, u"a   b"},
        {u"a\r\n\tb", 3, u"a\r\n   b"},
        {u"a\tb", 1, u"a b"},
        {u"no tabs", 4, u"no tabs"},
        // A width of 0 (or less) leaves the text alone and returns.
        {u"a\tb", 0, u"a\tb"},
        {u"a\tb", -3, u"a\tb"},
    };
    for (const auto& c : decodeCases) {
        SCOPED_TRACE(shown(S(c.text)) + " width " + std::to_string(c.width));
        QString text = S(c.text);
        decodeTabs(text, c.width);
        EXPECT_TEXT(text, S(c.decoded));
    }

    // Spaces that reach a stop turn into a tab. In "ab  cd" they fill columns 2 and 3 up to stop
    // 4. In "a  \tc" the tab itself reaches that stop, so the two spaces in front of it are
    // dropped; in "ab  \tc" the spaces reach it alone, and the tab after them remains as a second
    // one.
    const struct {
        const char16_t* text;
        qint64 width;
        const char16_t* encoded;
    } encodeCases[] = {
        {u"ab  cd", 4, u"ab\tcd"},
        {u"a b", 2, u"a\tb"},
        // A single space that reaches a stop, and spaces followed by a tab.
        {u"abc d", 4, u"abc\td"},
        {u"a  \tc", 4, u"a\tc"},
        {u"ab  \tc", 4, u"ab\t\tc"},
        // Runs that end before a stop stay.
        {u"a b", 4, u"a b"},
        {u"x\n  y", 2, u"x\n\ty"},
        {u"        x", 4, u"\t\tx"},
        {u"a  b", 0, u"a  b"},
        {u"", 4, u""},
    };
    for (const auto& c : encodeCases) {
        SCOPED_TRACE(shown(S(c.text)) + " width " + std::to_string(c.width));
        QString text = S(c.text);
        encodeTabs(text, c.width);
        EXPECT_TEXT(text, S(c.encoded));
    }

    // Encoding undoes decoding where every tab fills a stop.
    QString text = S(u"a\tbc\tdef\tg\nh\ti");
    const QString original = text;
    // Decoding puts in three, two and one spaces on the first line and three on the second, and
    // encoding must turn each group back into one tab, the single space after "def" included.
    decodeTabs(text, 4);
    encodeTabs(text, 4);
    EXPECT_TEXT(text, original);

    // A width that would make a text no one can hold is refused.
    zarotest::LogCapture log;
    text = S(u"\t\t");
    // The 1 is widened before the shift, since a 32-bit int cannot be shifted by 40. Two tabs at
    // this width would ask for 2 to the power of 41 spaces, so the text must stay unchanged.
    decodeTabs(text, qint64(1) << 40);
    EXPECT_TEXT(text, S(u"\t\t"));
    EXPECT_TRUE(log.contains(QStringLiteral("decodeTabs: Invalid argument")));
}

// --- Appending and no-ops ---------------------------------------------------

TEST(StringTrimming, Appending)
{
    using namespace varno;
    QString text = S(u"a");
    appendTrimmedString(text, S(u"  b \n"));
    appendTrimmedString(text, QString());
    EXPECT_TEXT(text, S(u"ab"));
    appendSubstring(text, S(u"xyz"), Range{1, 2});
    appendSubstring(text, S(u"xyz"), Range{3, 0});
    EXPECT_TEXT(text, S(u"abyz"));

    zarotest::LogCapture log;
    // 2 + 5 reaches past the three units, and -1 lies before the first. Each call logs one message
    // and appends nothing, not even the part that would fit.
    appendSubstring(text, S(u"xyz"), Range{2, 5});
    appendSubstring(text, S(u"xyz"), Range{-1, 1});
    EXPECT_TEXT(text, S(u"abyz"));
    EXPECT_EQ(log.count(), 2);

    removeAttachments(text);
    removeLinks(text);
    removeAttribute(text, S(u"link"));
    EXPECT_TEXT(text, S(u"abyz"));
}

// --- Null receivers and long texts ------------------------------------------

TEST(StringTrimming, NullReceiversGiveNull)
{
    using namespace varno;
    const QString null;
    // A null receiver must give null, not an empty string, even from operations that otherwise
    // copy each time. Functions with more arguments are wrapped in lambdas to fit the one-argument
    // type.
    const std::vector<std::pair<const char*, Copying>> ops = {
        {"stringByTrimmingWhiteSpaces", stringByTrimmingWhiteSpaces},
        {"stringByTrimmingSpacesAndFeeds",
         [](const QString& s) { return stringByTrimmingSpacesAndFeeds(s, true); }},
        {"stringByTrimmingSpacesOfLeftSideAndFeeds",
         [](const QString& s) { return stringByTrimmingSpacesOfLeftSideAndFeeds(s, true); }},
        {"stringByTrimmingSpacesInRange",
         [](const QString& s) {
             return stringByTrimmingSpacesInRange(s, Range{0, 3}, true);
         }},
        {"stringByTrimmingFeeds", stringByTrimmingFeeds},
        {"stringByTrimmingCharacter",
         [](const QString& s) { return stringByTrimmingCharacter(s, u'x'); }},
        {"stringByTrimmingEnclosingCharacter",
         [](const QString& s) { return stringByTrimmingEnclosingCharacter(s, u'x'); }},
        {"stringByTrimmingDigits", stringByTrimmingDigits},
        {"stringByRemovingTabs", stringByRemovingTabs},
        {"stringByRemovingCharactersOfString",
         [](const QString& s) { return stringByRemovingCharactersOfString(s, S(u"a")); }},
        {"stringByRemovingDigits", stringByRemovingDigits},
        {"uppercaseStringByRemovingDigits", uppercaseStringByRemovingDigits},
        {"stringByRemovingMultipleSpacesAndFeeds",
         [](const QString& s) { return stringByRemovingMultipleSpacesAndFeeds(s, true); }},
        {"stringByRemovingMultipleFeeds", stringByRemovingMultipleFeeds},
        {"firstLine", firstLine},
        {"feedOfLine", feedOfLine},
        {"reformatted",
         [](const QString& s) { return reformattedStringByRemovingCharactersOfString(s, {}); }},
    };
    for (const auto& [name, op] : ops) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(op(null).isNull());
    }
    // A null text has no units, so the whole range lies past its end, counts as white and is
    // trimmed to its end at 4.
    EXPECT_EQ(trimSpacesInRange(null, Range{0, 4}, true), (Range{4, 0}));

    // The in-place functions run one after the other on the same string, which starts as null.
    // Only emptiness is asked for at the end, so it is left open whether the string is still null.
    QString text;
    trimCharacter(text, u'x');
    trimFeeds(text);
    removeTabs(text);
    decodeTabs(text, 4);
    encodeTabs(text, 4);
    EXPECT_EQ(removeMultipleSpaces(text), 0);
    EXPECT_EQ(deleteString(text, S(u"a")), 0);
    EXPECT_TRUE(text.isEmpty());
}

TEST(StringTrimming, TextsLongerThanTheStackBuffer)
{
    using namespace varno;
    // The body is one repeated unit, so a unit lost or doubled where the work leaves the stack
    // buffer shows up as a wrong length.
    const QString body = longText(600, u'y');
    const QString padded = S(u" \n") + body + S(u"\t ");
    EXPECT_TEXT(stringByTrimmingSpacesAndFeeds(padded, true), body);
    EXPECT_TEXT(stringByRemovingDigits(body + S(u"12")), body);
    EXPECT_TEXT(uppercaseStringByRemovingDigits(body), longText(600, u'Y'));
    EXPECT_TEXT(stringByTrimmingEnclosingCharacter(S(u"*") + body + S(u"*"), u'*'), body);

    // At width 2 each tab starts on a stop and becomes two spaces, so 300 units grow to 600, and
    // encoding brings them back to 300.
    QString tabs = QString(300, QChar(u'\t'));
    decodeTabs(tabs, 2);
    EXPECT_TEXT(tabs, QString(600, QChar(u' ')));
    encodeTabs(tabs, 2);
    EXPECT_TEXT(tabs, QString(300, QChar(u'\t')));

    const QString quoted = S(u"> ") + body + S(u"\n>  ") + body + S(u"\n");
    EXPECT_TEXT(reformattedStringByRemovingCharactersOfString(quoted, S(u">")),
                body + S(u" ") + body);

    QString many;
    for (int i = 0; i < 400; ++i)
        many += S(u"line\r\n");
    // Each of the 400 CR LF pairs has to count as one line end, or the number would be 800.
    EXPECT_EQ(numberOfLines(many), 400);
    EXPECT_TEXT(lines(many).constLast(), S(u"line\r\n"));
}
