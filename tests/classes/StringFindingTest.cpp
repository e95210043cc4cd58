/*
 * Checks the varno string search functions, together with the plain functions on a unit buffer
 * that some tests call beside them. Most tests are tables: S turns a row's literal into a QString,
 * a loop passes it to the functions, and SCOPED_TRACE prints the inputs of a failing row.
 * Positions are UTF-16 unit indexes counted from the start of the text, and a failed search gives
 * kNotFound or kNotFoundRange. Null and empty texts sit beside ordinary ones, since the functions
 * must answer for both.
 */
#include "Classes/text/StringFinding.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <vector>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    // Without a size, fromUtf16 reads up to the first zero unit, so a literal that holds U+0000
    // would be cut there.
    return s ? QString::fromUtf16(s) : QString();
}

// The result points into the string's own buffer and lives no longer than it. A temporary, as in
// U(S(u"#")), lasts until the end of the full expression, so the pointer may go straight into a
// call but must not be stored.
const unichar* U(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

std::string str(const QString& s)
{
    return s.toStdString();
}

} // namespace

// --- Character classes ------------------------------------------------------

TEST(StringFinding, CharacterClassTests)
{
    // The contains flags ask whether at least one unit is in the class, the is flags whether the
    // whole text is.
    struct Case {
        const char16_t* text;
        bool containsDigit, containsWhite, containsAlpha, containsAlphaNum;
        bool isAlphaNum, isAlpha, isDigit, isWhite, isSpace;
    };
    // An empty or null text contains nothing, yet it counts as a white and as a space string,
    // while the alpha, digit and alphanumeric questions say no. U+0663, an Arabic-Indic digit,
    // counts as a digit, so the class goes beyond ASCII.
    const Case cases[] = {
        {u"", false, false, false, false, false, false, false, true, true},
        {nullptr, false, false, false, false, false, false, false, true, true},
        {u"abc", false, false, true, true, true, true, false, false, false},
        {u"a1", true, false, true, true, true, false, false, false, false},
        {u"123", true, false, false, true, true, false, true, false, false},
        {u" \t", false, true, false, false, false, false, false, true, true},
        // A line feed is white but not a space.
        {u"\n", false, true, false, false, false, false, false, true, false},
        {u" \n ", false, true, false, false, false, false, false, true, false},
        {u"a b", false, true, true, true, false, false, false, false, false},
        {u"\u00A0\uFEFF\uFFFC", false, true, false, false, false, false, false, true, false},
        {u"\u0663", true, false, false, true, true, false, true, false, false},
        {u"Ärger", false, false, true, true, true, true, false, false, false},
        {u"!?", false, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(str(text));
        EXPECT_EQ(varno::containsDigitCharacter(text), c.containsDigit);
        EXPECT_EQ(varno::containsWhiteCharacter(text), c.containsWhite);
        EXPECT_EQ(varno::containsAlphaCharacter(text), c.containsAlpha);
        EXPECT_EQ(varno::containsAlphaNumCharacter(text), c.containsAlphaNum);
        EXPECT_EQ(varno::isAlphaNumString(text), c.isAlphaNum);
        EXPECT_EQ(varno::isAlphaString(text), c.isAlpha);
        EXPECT_EQ(varno::isDigitString(text), c.isDigit);
        EXPECT_EQ(varno::isWhiteString(text), c.isWhite);
        EXPECT_EQ(varno::isSpaceString(text), c.isSpace);
    }
}

TEST(StringFinding, CallersRepsAndLongTexts)
{
    static CharacterSetRep hashes[kCharacterSetRepSize];
    fillCharacterSetRep(hashes, [](unichar c) { return c == '#'; });
    EXPECT_TRUE(varno::containsCharacterPartOfCharacterSetRep(S(u"a#b"), hashes));
    EXPECT_FALSE(varno::containsCharacterPartOfCharacterSetRep(S(u"ab"), hashes));
    EXPECT_FALSE(varno::containsCharacterPartOfCharacterSetRep(S(u"a#b"), nullptr));
    EXPECT_FALSE(characterPartOfSet(U(S(u"#")), 1, nullptr));
    EXPECT_FALSE(charactersPartOfSet(U(S(u"#")), 1, nullptr, true));
    // With zero units the answer is simply the last argument, so the caller chooses what an empty
    // run means. There is no unit to read, which is why a null buffer can go with it.
    EXPECT_TRUE(charactersPartOfSet(nullptr, 0, hashes, true));
    EXPECT_FALSE(charactersPartOfSet(nullptr, 0, hashes, false));

    // One x behind 1000 digits must change the answer of both functions. It hangs on the last
    // unit, so a scan that stops early fails here.
    const QString longDigits = QString(1000, u'7');
    EXPECT_TRUE(varno::isDigitString(longDigits));
    EXPECT_FALSE(varno::isDigitString(longDigits + S(u"x")));
    EXPECT_TRUE(varno::containsAlphaCharacter(longDigits + S(u"x")));
}

// --- Numbers and marks ------------------------------------------------------

TEST(StringFinding, NumbersWithNDigits)
{
    struct Case {
        const char16_t* text;
        qint64 n;
        bool expected;
    };
    // Digits count only as an unbroken run: "ab12cd345" has runs of 2 and 3, so 3 succeeds and 4
    // fails, while "a1b2c3" has three digits but no run of 2. A count of 0 gives false.
    const Case cases[] = {
        {u"ab12cd345", 3, true},  {u"ab12cd345", 4, false},
        {u"ab12cd345", 0, false}, {u"12", 3, false},
        {u"12", 2, true},         {u"", 1, false},
        {u"1", 1, true},          {u"\u0663\u0663", 1, false}, // ASCII digits only
        {u"a1b2c3", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)) + " n=" + std::to_string(c.n));
        EXPECT_EQ(varno::containsNumberWithNDigits(S(c.text), c.n), c.expected);
    }
}

// An occurrence counts only if neither neighbour is a digit. In "112 12" the match at index 1 has
// a 1 before it, so the search goes on to index 4. In "1212" each match touches a digit of the
// other, and none is left. The number itself may hold other characters, as "1.2" does.
TEST(StringFinding, ContainsNumberNeedsNoDigitAround)
{
    struct Case {
        const char16_t* text;
        const char16_t* number;
        bool expected;
    };
    const Case cases[] = {
        {u"a 123 b", u"12", false}, {u"a 12 b", u"12", true}, {u"12", u"12", true},
        {u"112 12", u"12", true}, // the second occurrence qualifies
        {u"1212", u"12", false},    {u"x12y", u"12", true},   {u"012", u"12", false},
        {u"abc", u"", false},       {u"abc", nullptr, false}, {u"1", u"12", false},
        {nullptr, u"1", false},     {u"v1.2", u"1.2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)) + " / " + str(S(c.number)));
        EXPECT_EQ(varno::containsNumber(S(c.text), S(c.number)), c.expected);
    }
}

TEST(StringFinding, CountNumbersAndAngleBrackets)
{
    // Runs are counted, not digits: six digits in three runs give 3.
    EXPECT_EQ(varno::countNumbers(S(u"a1b22c333")), 3);
    EXPECT_EQ(varno::countNumbers(S(u"123")), 1);
    EXPECT_EQ(varno::countNumbers(S(u"1a2")), 2);
    EXPECT_EQ(varno::countNumbers(S(u"abc")), 0);
    EXPECT_EQ(varno::countNumbers(QString()), 0);

    struct Case {
        const char16_t* text;
        bool expected;
        qint64 lt, gt;
    };
    // The result is true in the rows where both counts are equal and above zero. "<<>" fails with
    // 2 against 1, and a text without brackets fails although 0 equals 0.
    const Case cases[] = {
        {u"a<b>c", true, 1, 1}, {u"abc", false, 0, 0},   {u"<<>", false, 2, 1},
        {u">", false, 0, 1},    {u"<a><b>", true, 2, 2}, {u"", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)));
        // Starting at -1 shows whether the function writes its results: even for the empty text
        // both must become 0.
        qint64 lt = -1, gt = -1;
        EXPECT_EQ(varno::countLT(S(c.text), &lt, &gt), c.expected);
        EXPECT_EQ(lt, c.lt);
        EXPECT_EQ(gt, c.gt);
        EXPECT_EQ(varno::countLT(S(c.text), nullptr, nullptr), c.expected);
    }
}

TEST(StringFinding, ContainsCharactersMask)
{
    // Each of the low eight bits asks for one character, and a text passes when it holds the
    // character of each bit that is set.
    const std::pair<unsigned, char16_t> bits[] = {
        {0x01, u'.'}, {0x02, u'@'}, {0x04, u'/'}, {0x08, u'?'},
        {0x10, u';'}, {0x20, u'_'}, {0x40, u'*'}, {0x80, u'$'},
    };
    for (const auto& [bit, character] : bits) {
        SCOPED_TRACE(bit);
        EXPECT_TRUE(varno::containsCharacters(S(u"ab") + QChar(character) + S(u"c"), bit));
        EXPECT_FALSE(varno::containsCharacters(S(u"abc.@/?;_*$").remove(QChar(character)), bit));
    }
    EXPECT_TRUE(varno::containsCharacters(S(u"a@b.c"), 0x03));
    EXPECT_FALSE(varno::containsCharacters(S(u"a@b"), 0x03));
    EXPECT_TRUE(varno::containsCharacters(S(u"$*_;?/@."), 0xFF));
    // An empty mask gives false, not true. Bits above 0xFF have no character, and one such bit
    // spoils the whole mask: 0x101 fails although the full stop of 0x01 is present.
    EXPECT_FALSE(varno::containsCharacters(S(u"a@b.c"), 0));
    EXPECT_FALSE(varno::containsCharacters(S(u""), 0x01));
    EXPECT_FALSE(varno::containsCharacters(S(u"$*_;?/@."), 0x100));
    EXPECT_FALSE(varno::containsCharacters(S(u"$*_;?/@."), 0x101));
}

// --- Single characters ------------------------------------------------------

TEST(StringFinding, SingleCharacterFinders)
{
    struct Case {
        const char16_t* text;
        char16_t c;
        qint64 start;
        bool caseInsensitive;
        qint64 first, last, count;
    };
    const qint64 NF = kNotFound;
    // Results count from the start of the text, not from the start index: in "a/b/c" with start 2
    // only the slash at 3 remains, so first and last are both 3 and the count is 1. A start of -1
    // or kNotFound is not moved to a valid place but finds nothing.
    const Case cases[] = {
        {u"a/b/c", u'/', 0, false, 1, 3, 2},
        {u"a/b/c", u'/', 2, false, 3, 3, 1},
        {u"a/b/c", u'/', 4, false, NF, NF, 0},
        {u"a/b/c", u'/', 5, false, NF, NF, 0}, // start at the length
        {u"a/b/c", u'/', -1, false, NF, NF, 0},
        {u"a/b/c", u'/', kNotFound, false, NF, NF, 0},
        {u"Banana", u'a', 0, true, 1, 5, 3},
        {u"Banana", u'A', 0, true, 1, 5, 3},
        {u"Banana", u'A', 0, false, NF, NF, 0},
        {u"Banana", u'b', 0, true, 0, 0, 1},
        {u"Banana", u'a', 2, false, 3, 5, 2},
        {u"ABC", u'a', 0, false, NF, NF, 0},
        {u"ABC", u'a', 0, true, 0, 0, 1},
        {u"xÄä", u'ä', 0, true, 1, 2, 2},
        // The sharp s has no one-unit upper case: it only matches itself.
        {u"SS ß", u'ß', 0, true, 3, 3, 1},
        {u"a1A1", u'1', 0, true, 1, 3, 2},
        {u"", u'a', 0, false, NF, NF, 0},
        {nullptr, u'a', 0, true, NF, NF, 0},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(str(text) + " c=" + str(QString(QChar(c.c))) +
                     " start=" + std::to_string(c.start) + (c.caseInsensitive ? " ci" : ""));
        EXPECT_EQ(varno::findCharacter(text, c.c, c.start, c.caseInsensitive), c.first);
        EXPECT_EQ(varno::containsCharacter(text, c.c, c.start, c.caseInsensitive), c.first != NF);
        EXPECT_EQ(varno::countCharacter(text, c.c, c.start, c.caseInsensitive), c.count);
        EXPECT_EQ(varno::findLastCharacter(text, c.c, c.start, c.caseInsensitive), c.last);
        EXPECT_EQ(findCharacter(U(text), text.size(), c.c, long(c.start), c.caseInsensitive),
                  c.first);
        EXPECT_EQ(countCharacter(U(text), text.size(), c.c, long(c.start), c.caseInsensitive),
                  c.count);
    }
    // The short forms: from the start, case-sensitive.
    EXPECT_EQ(varno::findCharacter(S(u"a/b/c"), u'/'), 1);
    EXPECT_EQ(varno::findLastCharacter(S(u"a/b/c"), u'/'), 3);
    EXPECT_EQ(varno::countCharacter(S(u"Banana"), u'a'), 3);
    EXPECT_FALSE(varno::containsCharacter(S(u"ABC"), u'a'));
}

TEST(StringFinding, FindOneOf)
{
    struct Case {
        const char16_t* text;
        const char16_t* characters;
        qint64 start;
        bool caseInsensitive;
        qint64 expected;
    };
    const qint64 NF = kNotFound;
    // The lowest position wins, whichever character of the set is there: from 0 the o at 4 comes
    // before the space at 5. The start itself is included, so starting at 5 gives 5. From 8 only
    // r, l and d remain.
    const Case cases[] = {
        {u"hello world", u" o", 0, false, 4},
        {u"hello world", u" o", 5, false, 5},
        {u"hello world", u" o", 8, false, NF},
        {u"hello world", u" o", 11, false, NF},
        {u"HELLO", u"lo", 0, false, NF},
        {u"HELLO", u"lo", 0, true, 2},
        {u"hello", u"", 0, false, NF},
        {u"hello", nullptr, 0, false, NF},
        {u"", u"a", 0, false, NF},
        {u"Ärger", u"zä", 0, true, 0},
        {u"a?b#c", u"#?", 0, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)) + " / " + str(S(c.characters)));
        EXPECT_EQ(varno::findOneOf(S(c.text), S(c.characters), c.start, c.caseInsensitive),
                  c.expected);
    }
    EXPECT_EQ(varno::findOneOf(S(u"path/to?x"), S(u"?/")), 4);
}

// --- Substrings and C strings -----------------------------------------------

TEST(StringFinding, ContainsSubstring)
{
    struct Case {
        const char16_t* text;
        const char16_t* substring;
        bool sensitive, insensitive;
    };
    // Ignoring case does not turn the sharp s into SS, so "ÜSS" is not found in "Grüße", while "Ü"
    // finds the ü. An empty or null substring is found nowhere, unlike in QString::contains, where
    // an empty one matches.
    const Case cases[] = {
        {u"Hello", u"ell", true, true},      {u"Hello", u"ELL", false, true},
        {u"Hello", u"Hello", true, true},    {u"Hello", u"hello", false, true},
        {u"Hello", u"Hello!", false, false}, {u"Hello", u"Hellx", false, false},
        {u"", u"a", false, false},           {u"a", u"", false, false},
        {nullptr, u"a", false, false},       {u"a", nullptr, false, false},
        {u"Grüße", u"ÜSS", false, false},    {u"Grüße", u"ÜSSE", false, false},
        {u"Grüße", u"Ü", false, true},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text), substring = S(c.substring);
        SCOPED_TRACE(str(text) + " / " + str(substring));
        EXPECT_EQ(varno::containsSubstring(text, substring), c.sensitive);
        // The last argument means case-sensitive, the reverse of the character finders' flag,
        // which asks to ignore case.
        EXPECT_EQ(varno::containsSubstring(text, substring, false), c.insensitive);
    }
    // The null and the empty entry must be passed over instead of matching any text. That leaves
    // xyz and LO, and "Hello" holds LO only when case is ignored.
    const QStringList list{S(u"xyz"), QString(), emptyString, S(u"LO")};
    EXPECT_FALSE(varno::containsSubstrings(S(u"Hello"), list));
    EXPECT_TRUE(varno::containsSubstrings(S(u"Hello"), list, false));
    EXPECT_TRUE(varno::containsSubstrings(S(u"Hello"), QStringList{S(u"q"), S(u"llo")}));
    EXPECT_FALSE(varno::containsSubstrings(S(u"Hello"), QStringList()));
    EXPECT_FALSE(varno::containsSubstrings(QString(), QStringList{S(u"a")}));
}

TEST(StringFinding, ContainsSubCStrings)
{
    // Each list ends with a null pointer, since no count is passed along with it.
    const char* const lower[] = {"foo", "bar", nullptr};
    const char* const capital[] = {"BAR", nullptr};
    const char* const emptyOnly[] = {"", nullptr};
    // 0xE4 widened as an unsigned byte is U+00E4, and as a signed char it is 0xFFE4. The text
    // tried against it holds both units, so neither way of widening may lead to a match.
    const char* const highByte[] = {"\xE4", nullptr};
    const char* const none[] = {nullptr};
    struct Case {
        const char16_t* text;
        const char* const* list;
        bool sensitive, insensitive;
    };
    const Case cases[] = {
        {u"a bar b", lower, true, true},
        {u"a BAR b", lower, false, true},
        // Case-insensitively the text is lower-cased, the C strings are not.
        {u"a BAR b", capital, true, false},
        {u"a bar b", capital, false, false},
        {u"ba", lower, false, false},   // shorter than every C string
        {u"foo", lower, true, true},    // the whole text
        {u"xxfo", lower, false, false}, // a match cut off at the end
        {u"abc", emptyOnly, false, false},
        {u"abc", none, false, false},
        {u"", lower, false, false},
        // A byte above 0x7F never matches, whatever the text holds.
        {u"\u00E4\uFFE4", highByte, false, false},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(str(text));
        EXPECT_EQ(varno::containsSubCStrings(text, c.list), c.sensitive);
        EXPECT_EQ(varno::containsSubCStrings(text, c.list, false), c.insensitive);
    }
    EXPECT_FALSE(varno::containsSubCStrings(S(u"abc"), nullptr));

    // The C function, with and without the table, beyond 256 units.
    const char* const hosts[] = {"ads.", "host", nullptr};
    // The only match starts at unit 300 and is in upper case. It is found when the table
    // lower-cases the units of the text, and missed without a table.
    const QString longText = QString(300, u'x') + S(u"HOST");
    EXPECT_FALSE(fastContainsSubCStrings(U(longText), longText.size(), hosts, nullptr));
    EXPECT_TRUE(
        fastContainsSubCStrings(U(longText), longText.size(), hosts, initLowerCharsTable()));
    // The length bounds the search, so 0 gives false although the buffer holds text. A null buffer
    // gives false even with a length of 5.
    EXPECT_FALSE(fastContainsSubCStrings(U(longText), 0, hosts, nullptr));
    EXPECT_FALSE(fastContainsSubCStrings(nullptr, 5, hosts, nullptr));
}

TEST(StringFinding, CountSubstring)
{
    struct Case {
        const char16_t* text;
        const char16_t* substring;
        bool caseSensitive;
        qint64 expected;
    };
    // Matches do not overlap: "aaaaa" gives matches at 0 and 2, and the single a left at 4 is too
    // short for a third.
    const Case cases[] = {
        {u"aaaa", u"aa", true, 2},  {u"aaaaa", u"aa", true, 2}, {u"abcabc", u"abc", true, 2},
        {u"aAaA", u"aa", false, 2}, {u"aAaA", u"aa", true, 0},  {u"ab", u"abc", true, 0},
        {u"abc", u"", true, 0},     {u"abc", nullptr, true, 0}, {u"", u"a", true, 0},
        {u"a.b.c", u".", true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)) + " / " + str(S(c.substring)));
        EXPECT_EQ(varno::countSubstring(S(c.text), S(c.substring), c.caseSensitive), c.expected);
    }
}

TEST(StringFinding, FindStringWithWrapAround)
{
    const QString text = S(u"one two one two");
    struct Case {
        const char16_t* string;
        Range selection;
        bool caseSensitive, forward, wrap;
        Range expected;
    };
    const Range NF = kNotFoundRange;
    // A forward search starts at the selection's end and a backward one looks only before its
    // start, so repeated searches move on. The text has "one" at 0 and 8, "two" at 4 and 12, and
    // 15 units. From {8, 3} forward no "one" follows, and only wrapping leads to {0, 3}. {100, 5}
    // is cut to the end at 15, from where the search back finds {12, 3}. {13, 100} is cut to units
    // 13 and 14, so the "two" at 12 overlaps the selection and wrapping gives {4, 3}.
    const Case cases[] = {
        {u"one", {0, 3}, true, true, false, {8, 3}},
        {u"one", {8, 3}, true, true, false, NF},
        {u"one", {8, 3}, true, true, true, {0, 3}}, // wraps to before the selection
        {u"one", {0, 0}, true, true, false, {0, 3}},
        {u"ONE", {1, 0}, false, true, false, {8, 3}},
        {u"ONE", {1, 0}, true, true, true, NF},
        {u"one", {8, 3}, true, false, false, {0, 3}},
        {u"two", {12, 3}, true, false, false, {4, 3}},
        {u"one", {0, 3}, true, false, false, NF},
        {u"one", {0, 3}, true, false, true, {8, 3}}, // wraps to after the selection
        {u"two", {4, 3}, true, false, true, {12, 3}},
        // No selection, or one past the end: cut to the text.
        {u"two", {kNotFound, 0}, true, true, true, {4, 3}},
        {u"two", {100, 5}, true, false, false, {12, 3}},
        {u"two", {13, 100}, true, true, true, {4, 3}},
        {nullptr, {0, 0}, true, true, true, NF},
        {u"", {0, 0}, true, true, true, NF},
        {u"three", {0, 0}, true, true, true, NF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.string)) + " at " + std::to_string(c.selection.location) + "," +
                     std::to_string(c.selection.length) + (c.forward ? " fwd" : " back") +
                     (c.wrap ? " wrap" : ""));
        const Range found =
            varno::findString(text, S(c.string), c.selection, c.caseSensitive, c.forward, c.wrap);
        EXPECT_EQ(found.location, c.expected.location);
        EXPECT_EQ(found.length, c.expected.length);
    }
    // The only occurrence is the selection itself: never found, even wrapping.
    const QString once = S(u"one two");
    EXPECT_TRUE(varno::findString(once, S(u"one"), Range{0, 3}, true, true, true).isNotFound());
    EXPECT_TRUE(varno::findString(once, S(u"two"), Range{4, 3}, true, false, true).isNotFound());
    EXPECT_TRUE(varno::findString(QString(), S(u"a"), Range{0, 0}, true, true, true).isNotFound());
}

// --- Words, separated substrings and links ----------------------------------

TEST(StringFinding, WordsAroundAnIndex)
{
    struct Case {
        const char16_t* text;
        qint64 index;
        Range expected;
    };
    const Range NF = kNotFoundRange;
    // An index on a letter or digit gives the whole word around it; on a comma, at the length or
    // below zero it gives nothing. kNotFound is a request of its own for the word that ends the
    // text, {7, 5} here, where the index 12 finds nothing. After a closing full stop there is no
    // such word.
    const Case cases[] = {
        {u"Hello, world", 0, {0, 5}},
        {u"Hello, world", 4, {0, 5}},
        {u"Hello, world", 5, NF},
        {u"Hello, world", 7, {7, 5}},
        {u"Hello, world", kNotFound, {7, 5}},
        {u"Hello, world.", kNotFound, NF},
        {u"Hello, world", 12, NF},
        {u"Hello, world", -1, NF},
        {u"", kNotFound, NF},
        {u"", 0, NF},
        {u"naïve café", 8, {6, 4}},
        {u"abc 123", 5, {4, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)) + " at " + std::to_string(c.index));
        EXPECT_EQ(varno::getWordRangeAtIndex(S(c.text), c.index), c.expected);
    }
    EXPECT_EQ(varno::firstWord(S(u"Hello, world")), S(u"Hello"));
    EXPECT_EQ(varno::lastWord(S(u"Hello, world")), S(u"world"));
    EXPECT_EQ(varno::firstWord(S(u"Hello, world.")), S(u"Hello"));
    EXPECT_TRUE(isSameString(varno::lastWord(S(u"Hello, world.")), emptyString));
    EXPECT_TRUE(isSameString(varno::firstWord(S(u" x")), emptyString));
    EXPECT_TRUE(isSameString(varno::getWordAtIndex(QString(), 0), emptyString));
    EXPECT_EQ(varno::getWordAtIndex(S(u"a bc d"), 2), S(u"bc"));
}

TEST(StringFinding, SubstringsBetweenSeparators)
{
    static CharacterSetRep punctuation[kCharacterSetRepSize];
    fillCharacterSetRep(punctuation, [](unichar c) { return c == ',' || c == ';'; });
    struct Case {
        const char16_t* text;
        qint64 index;
        Range expected;
    };
    const Range NF = kNotFoundRange;
    // Only the comma and semicolon separate here, so "a b" is one substring with its space. An
    // index on a separator gives nothing rather than a neighbour. From 6 the substring reaches
    // back to the semicolon at 4 and on to the end, which gives {5, 2}.
    const Case cases[] = {
        {u"a,b;;cd", 0, {0, 1}},
        {u"a,b;;cd", 2, {2, 1}},
        {u"a,b;;cd", 3, NF},
        {u"a,b;;cd", 6, {5, 2}},
        {u"a,b;;cd", 7, NF},
        {u"a b", 1, {0, 3}},
        {u"", 0, NF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(str(S(c.text)) + " at " + std::to_string(c.index));
        EXPECT_EQ(varno::getSubstringRangeAtIndex(S(c.text), c.index, punctuation), c.expected);
    }
    EXPECT_EQ(varno::getSubstringAtIndex(S(u"foo bar\tbaz"), 5, whiteCharacterSetRep()), S(u"bar"));
    EXPECT_TRUE(isSameString(varno::getSubstringAtIndex(S(u"a,b"), 1, punctuation), emptyString));
    EXPECT_TRUE(varno::getSubstringRangeAtIndex(S(u"abc"), 1, nullptr).isNotFound());
}

TEST(StringFinding, LinksAroundAnIndex)
{
    struct Case {
        const char16_t* text;
        qint64 index;
        const char16_t* expected; // nullptr: not found
    };
    // The link is the run of units around the index, bounded by white or a delimiter such as <,
    // with closing punctuation cut off: the ! after "b=c" goes, the ? inside stays. An index on
    // the cut full stop of "x." still gives "x". Around an at sign the bounds are tighter: a
    // second at sign ends the address, so "a@b@c" gives "a@b", and with nothing before the sign,
    // as in "@b.cd", there is no link.
    const Case cases[] = {
        {u"<http://h/x>.", 1, u"http://h/x"},
        {u"<http://h/x>.", 6, u"http://h/x"},
        {u"see http://x.org/a?b=c! now", 6, u"http://x.org/a?b=c"},
        {u"go to www.x.org.", 8, u"www.x.org"},
        {u"a@b.cd,", 1, u"a@b.cd"},
        {u"mail (me@x.org) now", 8, u"me@x.org"},
        {u"\u201Cme@x.org\u201D", 3, u"me@x.org"},
        {u"'me@x.org'", 3, u"me@x.org"},
        {u"[me@x.org]", 3, u"me@x.org"},
        {u"|me@x.org|", 3, u"me@x.org"},
        {u"..me@x.org", 4, u"me@x.org"}, // a full stop after a full stop stops
        {u".me@x.org", 3, u"me@x.org"},  // so does one at the very start
        {u"a.me@x.org", 4, u"a.me@x.org"},
        {u"a@b@c", 1, u"a@b"},
        {u"x@y.org*", 1, u"x@y.org"},
        {u"http://x.org/a)", 3, u"http://x.org/a)"}, // ")" is kept unless at the at sign
        // On a white unit, the run that starts right after it.
        {u"foo bar", 3, u"bar"},
        {u"@b.cd", 0, nullptr},
        {u"<>", 0, nullptr},
        {u"x.", 1, u"x"},
        {u" .", 1, nullptr},
        {u"abc", 3, nullptr},
        {u"abc", -1, nullptr},
        {u"", 0, nullptr},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(str(text) + " at " + std::to_string(c.index));
        const Range range = varno::getLinkRangeAtIndex(text, c.index);
        const QString link = varno::getLinkAtIndex(text, c.index);
        // Range and string come from two functions and must agree: either both report nothing, or
        // the range cuts the same link out of the text.
        if (!c.expected) {
            EXPECT_TRUE(range.isNotFound());
            EXPECT_EQ(range.length, 0);
            EXPECT_TRUE(isSameString(link, emptyString));
        } else {
            EXPECT_EQ(link, S(c.expected));
            EXPECT_EQ(text.mid(range.location, range.length), S(c.expected));
        }
    }
}

TEST(StringFinding, MashedWords)
{
    struct Case {
        const char16_t* text;
        bool expected;
    };
    // A word passes with two or more parts, each a capital followed by lower-case letters; "AbCd"
    // is the shortest here. "ABc" fails for two capitals in a row, "AbC" because no lower-case
    // letter follows the last capital, and "Ab1Cd" because of the digit.
    const Case cases[] = {
        {u"WikiWord", true}, {u"CamelCase", true}, {u"AbCd", true}, {u"ÄrgerÖl", true},
        {u"ABc", false},     {u"Abc", false},      {u"AbC", false}, {u"wikiWord", false},
        {u"AbCD", false},    {u"Ab", false},       {u"", false},    {nullptr, false},
        {u"Ab1Cd", false},   {u"A", false},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(str(text));
        EXPECT_EQ(varno::isMashedWord(text), c.expected);
        EXPECT_EQ(isMashedWordString(U(text), long(text.size())), c.expected);
    }
}
