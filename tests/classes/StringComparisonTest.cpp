/*
 * Checks the string comparison, folding and normalization helpers against expected results, mostly
 * through tables whose rows a loop feeds to several related functions. S turns UTF-16 literals
 * into QStrings and U exposes their units, so one row can drive both a string form and its buffer
 * counterpart. Null and empty strings are kept apart because several functions answer differently
 * for them. Where isSameString appears, the point is identity: whether a function handed back its
 * receiver or a shared string instead of an equal one. No test relies on another having run.
 */
#include "Classes/text/StringComparison.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

#include <cstring>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    // No length is passed, so reading stops at the first zero unit. Qt also treats a leading
    // U+FEFF or U+FFFE as a byte order mark, so a literal must not begin with either; the
    // hyphenation rows keep U+FFFE inside the text. A null pointer gives a null QString while u""
    // gives an empty one that is not null, and the tables depend on that difference.
    return s ? QString::fromUtf16(s) : QString();
}

const unichar* U(const QString& s)
{
    // The pointer is borrowed from the string: it is valid only while that string lives and stays
    // unmodified. The cast relies on QChar being a single 16-bit unit.
    return reinterpret_cast<const unichar*>(s.constData());
}

long sign(long v)
{
    // Reduces a difference to -1, 0 or 1, so that a table row fixes only the direction of a
    // comparison and not its magnitude.
    return v < 0 ? -1 : (v > 0 ? 1 : 0);
}

} // namespace

// --- Three-way buffer comparisons -------------------------------------------

TEST(StringComparison, UnitBufferComparisonsOrderByUnitThenLength)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        long exact;  // sign of fastCompareUnichars
        long noCase; // sign of fastCaseInsensitiveCompareUnichars
    };
    // The row "abc" against "ABD" shows why two columns are needed. Exactly, 'a' (0x61) is greater
    // than 'A' (0x41), so the first unit decides for 1; ignoring case, the first two units tie and
    // c before d gives -1. For U+FFFF, a signed 16-bit comparison would read -1 and wrongly sort
    // it before 'a'.
    const Case cases[] = {
        {u"abc", u"abd", -1, -1},
        {u"abd", u"abc", 1, 1},
        {u"abc", u"abc", 0, 0},
        {u"", u"", 0, 0},
        {u"a", u"", 1, 1},
        {u"Äpfel", u"äPFEL", -1, 0},
        {u"abc", u"ABD", 1, -1},
        // Units compare as unsigned 16-bit values.
        {u"\uFFFF", u"a", 1, 1},
        {u"\u00E4", u"a", 1, 1},
    };
    for (const Case& c : cases) {
        const QString a = S(c.a), b = S(c.b);
        // Attaches the pair to any failure in this pass of the loop. The explicit QString is
        // needed where Qt's string builder is enabled, because the sum is then an expression type
        // and not a QString.
        SCOPED_TRACE(QString(a + " / " + b).toStdString());
        EXPECT_EQ(sign(fastCompareUnichars(U(a), a.size(), U(b), b.size())), c.exact);
        EXPECT_EQ(sign(fastCaseInsensitiveCompareUnichars(U(a), a.size(), U(b), b.size())),
                  c.noCase);
        // The varno forms get the same buffers and must agree in sign with the fast functions on
        // every row.
        EXPECT_EQ(sign(varno::compareCharacters(U(a), a.size(), U(b), b.size())), c.exact);
        EXPECT_EQ(sign(varno::caseInsensitiveCompareCharacters(U(a), a.size(), U(b), b.size())),
                  c.noCase);
    }
}

TEST(StringComparison, ProperPrefixGivesTheLengthDifference)
{
    const unichar ab[] = {'a', 'b'};
    const unichar abc[] = {'a', 'b', 'c'};
    // Checks the value itself, without sign: once the shared units tie, the result is the first
    // length minus the second, here 2 - 3 = -1, and 1 with the arguments swapped.
    EXPECT_EQ(fastCompareUnichars(ab, 2, abc, 3), -1);
    EXPECT_EQ(fastCompareUnichars(abc, 3, ab, 2), 1);
    EXPECT_EQ(fastCompareChars("ab", 2, "abc", 3), -1);
    EXPECT_EQ(fastCompareUnicharsWithChars(abc, 3, "ab", 2), 1);
    EXPECT_EQ(fastCaseInsensitiveCompareChars("ab", 2, "ABC", 3), -1);
    // With both lengths 0 the buffers may be null, and the result is a tie.
    EXPECT_EQ(fastCompareUnichars(nullptr, 0, nullptr, 0), 0);
    EXPECT_EQ(comparisonResultOf(fastCompareUnichars(ab, 2, abc, 3)), OrderedAscending);
    EXPECT_EQ(comparisonResultOf(0), OrderedSame);
    // Any positive difference has to map to OrderedDescending, not just 1, since the comparison
    // functions may return larger values.
    EXPECT_EQ(comparisonResultOf(7), OrderedDescending);
}

TEST(StringComparison, BytesWidenAsSignedNumbers)
{
    // A byte meets a unit as U+FF80..U+FFFF, so 0xE4 is U+FFE4 and not U+00E4.
    const unichar ffe4[] = {0xFFE4};
    const unichar e4[] = {0x00E4};
    const unichar upperAe[] = {0x00C4};
    const unichar a[] = {'a'};
    // As a signed byte 0xE4 is -28, which in 16 bits is 0xFFE4, hence the tie with that unit.
    EXPECT_EQ(fastCompareUnicharsWithChars(ffe4, 1, "\xE4", 1), 0);
    EXPECT_NE(fastCompareUnicharsWithChars(e4, 1, "\xE4", 1), 0);
    // Against units, a high byte sorts after ASCII: 0x61 is less than 0xFFE4. Between two byte
    // buffers the order is the reverse, as the 0x80 check further down shows, so the two kinds of
    // comparison do not give one common ordering.
    EXPECT_LT(fastCompareUnicharsWithChars(a, 1, "\xE4", 1), 0);
    EXPECT_EQ(fastCaseInsensitiveCompareUnicharsWithChars(ffe4, 1, "\xE4", 1), 0);
    // Ignoring case does not bring the byte back to U+00E4: it is widened to U+FFE4, which does
    // not fold together with U+00C4.
    EXPECT_NE(fastCaseInsensitiveCompareUnicharsWithChars(upperAe, 1, "\xE4", 1), 0);
    // U+00E4 and U+00C4 fold together, bytes 0xE4 and 0xC4 do not.
    EXPECT_EQ(fastCaseInsensitiveCompareUnichars(e4, 1, upperAe, 1), 0);
    EXPECT_NE(fastCaseInsensitiveCompareChars("\xE4", 1, "\xC4", 1), 0);
    EXPECT_EQ(fastCaseInsensitiveCompareChars("Hello", 5, "hELLO", 5), 0);
    // The string made by S is a temporary that lives until the end of the full expression, so the
    // pointer is good for this call. Storing the result of U first would leave it dangling.
    EXPECT_EQ(fastCaseInsensitiveCompareUnicharsWithChars(U(S(u"HeLLo")), 5, "hello", 5), 0);
    // Plain bytes compare as signed numbers: 0x80 sorts before ASCII.
    EXPECT_LT(fastCompareChars("\x80", 1, "a", 1), 0);
    EXPECT_GT(fastCompareChars("b", 1, "a", 1), 0);
}

// --- Comparisons restricted to a rep ----------------------------------------

TEST(StringComparison, RepComparisonsLookOnlyAtMembers)
{
    // The four answers are for the same pair after units outside the rep are skipped on both
    // sides. The prefix columns ask whether the members of a begin with the members of b.
    struct Case {
        const char16_t* a; // text
        const char16_t* b; // other text, or the prefix
        bool equal, equalNoCase, prefix, prefixNoCase;
    };
    // For "a-b-c" and "ab" the hyphens are skipped, leaving abc against ab: not equal, but a
    // prefix. "Hello, world" and "hello world!" both reduce to ten letters that differ only in the
    // case of the H, so only the columns ignoring case are true. Two null strings count as equal
    // here, unlike in isEqualToStringNoCase.
    const Case cases[] = {
        {u"", u"", true, true, true, true},
        {nullptr, nullptr, true, true, true, true},
        {u"Hello, world", u"hello world!", false, true, false, true},
        {u"Hello, world", u"Hello world!", true, true, true, true},
        {u"abc", u"ab", false, false, true, true},
        {u"a-b-c", u"ab", false, false, true, true},
        {u"ab", u"abc", false, false, false, false},
        {u"abc", u"", false, false, true, true},
        {u"", u"abc", false, false, false, false},
        {u"---", u"", true, true, true, true}, // no member on either side
        {u"Äpfel", u"äPFEL", false, true, false, true},
        {u"Hello World", u"hello w", false, false, false, true},
        {u"abd", u"abc", false, false, false, false},
    };
    const CharacterSetRep* alpha = alphaCharacterSetRep();
    for (const Case& c : cases) {
        const QString a = S(c.a), b = S(c.b);
        SCOPED_TRACE(QString(a + " / " + b).toStdString());
        EXPECT_EQ(equalStringsUsingCharacterSetRep(a, b, alpha), c.equal);
        EXPECT_EQ(equalStringsNoCaseUsingCharacterSetRep(a, b, alpha), c.equalNoCase);
        EXPECT_EQ(hasPrefixUsingCharacterSetRep(a, b, alpha), c.prefix);
        EXPECT_EQ(hasPrefixNoCaseUsingCharacterSetRep(a, b, alpha), c.prefixNoCase);
        // The buffer forms share the expected columns of the string forms, so a change to one
        // family that is not made in the other fails here.
        EXPECT_EQ(equalCharsOfCharacterSetRep(U(a), a.size(), U(b), b.size(), alpha), c.equal);
        EXPECT_EQ(equalCharsNoCaseOfCharacterSetRep(U(a), a.size(), U(b), b.size(), alpha),
                  c.equalNoCase);
        EXPECT_EQ(hasPrefixCharsOfCharacterSetRep(U(a), a.size(), U(b), b.size(), alpha), c.prefix);
        EXPECT_EQ(hasPrefixCharsNoCaseOfCharacterSetRep(U(a), a.size(), U(b), b.size(), alpha),
                  c.prefixNoCase);
    }
}

TEST(StringComparison, RepComparisonsWithOtherRepsAndLongTexts)
{
    // Only the digits count: both sides reduce to 012. In the next check the extra 3 on the right
    // breaks the equality.
    EXPECT_TRUE(
        equalStringsUsingCharacterSetRep(S(u"tel. 0-12"), S(u"(012)"), digitCharacterSetRep()));
    EXPECT_FALSE(
        equalStringsUsingCharacterSetRep(S(u"tel. 0-12"), S(u"(0123)"), digitCharacterSetRep()));
    // The empty rep has no members, so any two texts are equal over it.
    EXPECT_TRUE(equalStringsUsingCharacterSetRep(S(u"abc"), S(u"xyz"), emptyCharacterSetRep()));
    // A null rep answers NO (unless both texts are empty).
    EXPECT_FALSE(equalStringsUsingCharacterSetRep(S(u"abc"), S(u"abc"), nullptr));
    // The letter a would be a prefix of abc over a rep containing letters; the null rep alone
    // turns the answer to false.
    EXPECT_FALSE(hasPrefixNoCaseUsingCharacterSetRep(S(u"abc"), S(u"a"), nullptr));

    // Beyond 256 units together.
    const QString a = QString(300, u'a') + S(u"-b");
    // The first text has 302 units and this one 301, yet both hold 301 letters because the hyphen
    // is skipped. Comparing total lengths up front would therefore give a wrong answer.
    const QString b = QString(300, u'A') + S(u"B");
    EXPECT_TRUE(equalStringsNoCaseUsingCharacterSetRep(a, b, alphaCharacterSetRep()));
    EXPECT_FALSE(equalStringsUsingCharacterSetRep(a, b, alphaCharacterSetRep()));
    // The extra letter comes after 301 matching ones, so the comparison has to run to the very end
    // to notice it.
    EXPECT_FALSE(equalStringsNoCaseUsingCharacterSetRep(a, b + S(u"c"), alphaCharacterSetRep()));
    EXPECT_TRUE(hasPrefixNoCaseUsingCharacterSetRep(a, QString(299, u'A'), alphaCharacterSetRep()));
}

// --- Emptiness and equality -------------------------------------------------

TEST(StringComparison, EmptinessTreatsNullAsEmpty)
{
    EXPECT_TRUE(varno::isStringEmpty(QString()));
    EXPECT_TRUE(varno::isStringEmpty(emptyString));
    // A space is content: the text is not trimmed before the test.
    EXPECT_FALSE(varno::isStringEmpty(S(u" ")));
    EXPECT_FALSE(varno::isStringNotEmpty(QString()));
    EXPECT_TRUE(varno::isStringNotEmpty(S(u"a")));
}

TEST(StringComparison, EqualityIgnoringCase)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool expected;
    };
    // Null equals nothing here, not even another null, while two empty strings are equal. Case is
    // folded unit by unit, so the six units of "Straße" cannot match the seven of "STRASSE".
    const Case cases[] = {
        {nullptr, u"", false}, {u"", nullptr, false},          {nullptr, nullptr, false},
        {u"", u"", true},      {u"Hello", u"hELLO", true},     {u"Hello", u"Hell", false},
        {u"Äb", u"äB", true},  {u"Straße", u"STRASSE", false}, {u"abc", u"abd", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(S(c.a) + " / " + S(c.b)).toStdString());
        EXPECT_EQ(varno::isEqualToStringNoCase(S(c.a), S(c.b)), c.expected);
    }
}

TEST(StringComparison, PrefixAndSuffixIgnoringCase)
{
    struct Case {
        const char16_t* text;
        const char16_t* part;
        bool prefix, suffix;
    };
    // An empty or null part is neither a prefix nor a suffix. The rep-based prefix functions
    // differ: there an empty prefix matches. A part equal to the whole text, apart from case,
    // counts as both.
    const Case cases[] = {
        {u"Hello", u"he", true, false},    {u"Hello", u"LO", false, true},
        {u"Hello", u"hello", true, true},  {u"Hello", u"", false, false},
        {u"He", u"Hello", false, false},   {nullptr, u"a", false, false},
        {u"Hello", nullptr, false, false}, {u"Ärger", u"äR", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(S(c.text) + " / " + S(c.part)).toStdString());
        EXPECT_EQ(varno::hasPrefixNoCase(S(c.text), S(c.part)), c.prefix);
        EXPECT_EQ(varno::hasSuffixNoCase(S(c.text), S(c.part)), c.suffix);
    }
}

TEST(StringComparison, RangeEqualityForms)
{
    struct Case {
        const char16_t* text;
        Range range;
        const char16_t* string;
        bool literal, noCase, nonUmlauted, ascii;
    };
    // Ranges are given as start and length. {6, 5} selects "world" from the 11 units of "Hello
    // world", while {8, 5} would end at 13 and must fail. {6, 4} selects only "worl", which shows
    // that a matching beginning is not enough. "Müller" against "MULLER" separates the columns:
    // only the last two forms also drop the diacritic.
    const Case cases[] = {
        {u"Hello world", {6, 5}, u"world", true, true, true, true},
        {u"Hello world", {6, 5}, u"WORLD", false, true, true, true},
        {u"Hello world", {6, 4}, u"world", false, false, false, false},
        {u"Herr Müller", {5, 6}, u"MULLER", false, false, true, true},
        {u"Herr Müller", {5, 6}, u"Müller", true, true, true, true},
        {u"abc", {0, 0}, u"", true, true, true, true},
        // A range that leaves the text never matches (and never reads past it).
        {u"Hello world", {8, 5}, u"world", false, false, false, false},
        {u"Hello", {kNotFound, 3}, u"llo", false, false, false, false},
        {u"Hello", {-1, 2}, u"He", false, false, false, false},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text), string = S(c.string);
        SCOPED_TRACE(QString(text + " / " + string).toStdString());
        EXPECT_EQ(varno::rangeIsEqualTo(text, c.range, string), c.literal);
        EXPECT_EQ(varno::rangeIsEqualToNoCase(text, c.range, string), c.noCase);
        EXPECT_EQ(varno::rangeIsNonUmlautedEqualToNoCase(text, c.range, string), c.nonUmlauted);
        EXPECT_EQ(varno::rangeIsAsciiEqualToNoCase(text, c.range, string), c.ascii);
    }
    // A null string has length 0: equal to an empty range, but the per-unit
    // forms answer NO for nil.
    EXPECT_TRUE(varno::rangeIsEqualTo(S(u"abc"), Range{1, 0}, QString()));
    EXPECT_TRUE(varno::rangeIsEqualTo(QString(), Range{0, 0}, QString()));
    EXPECT_TRUE(varno::rangeIsEqualToNoCase(QString(), Range{0, 0}, emptyString));
    // One selected unit against the length 0 of the null string: the lengths already differ.
    EXPECT_FALSE(varno::rangeIsEqualTo(S(u"abc"), Range{0, 1}, QString()));
    EXPECT_FALSE(varno::rangeIsNonUmlautedEqualToNoCase(S(u"abc"), Range{0, 0}, QString()));
    EXPECT_FALSE(varno::rangeIsAsciiEqualToNoCase(QString(), Range{0, 0}, emptyString));
}

TEST(StringComparison, PerUnitFoldedEquality)
{
    struct Case {
        const char16_t* a;
        const char16_t* b;
        bool nonUmlauted, ascii;
    };
    // The two folds part on units without an ASCII form. Under the first, the euro and yen signs
    // stay distinct; under the ascii fold both become spaces and so compare equal. That is also
    // why "a b" matches "A€B". In this table every pair equal under the first fold is equal under
    // the second too, never the other way round alone.
    const Case cases[] = {
        {u"Müller", u"MULLER", true, true},
        {u"é", u"E", true, true},
        // Folding never joins or splits units.
        {u"Straße", u"STRASSE", false, false},
        {u"Straße", u"STRAßE", true, true},
        // Every unit whose diacritic-free form is not ASCII counts as a space.
        {u"€", u"¥", false, true},
        {u"ß", u"€", false, true},
        {u"a b", u"A€B", false, true},
        {u"abc", u"ABD", false, false},
        {u"", u"", true, true},
        {nullptr, u"", false, false},
        {u"", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(S(c.a) + " / " + S(c.b)).toStdString());
        EXPECT_EQ(varno::isNonUmlautedEqualToStringNoCase(S(c.a), S(c.b)), c.nonUmlauted);
        EXPECT_EQ(varno::isAsciiEqualToStringNoCase(S(c.a), S(c.b)), c.ascii);
    }
}

// Walks the whole table range and holds the string functions to the results of the single-unit
// mappers, so the two sets of mappings cannot drift apart unnoticed.
TEST(StringComparison, PerUnitFoldsAgreeWithTheSingleUnitMappersForEveryUnit)
{
    int mismatches = 0;
    // Stops after five mismatches to keep the output short if a whole table is off. The int
    // counter also lets the loop end for a bound of 65536, where a 16-bit counter would wrap to 0.
    for (int c = 0; c < kCharsTableSize && mismatches < 5; ++c) {
        const unichar unit = unichar(c);
        // Built straight from the unit and not through S, which would end the string at U+0000.
        const QString one(QChar{unit});
        // The first condition asks that a unit compare equal to its own upper-case ASCII form; the
        // other three compare mapped strings exactly. The conditions are joined, so a unit counts
        // as one mismatch however many mappings disagree.
        bool ok =
            varno::isAsciiEqualToStringNoCase(one, QString(QChar{toUpperAscii(unit)})) &&
            varno::nonUmlautedString(one) == QString(QChar{umlautsToAscii(unit)}) &&
            varno::uppercaseNonUmlautedString(one) == QString(QChar{umlautsToUpperAscii(unit)}) &&
            varno::lowercaseNonUmlautedString(one) == QString(QChar{umlautsToLowerAscii(unit)});
        if (!ok) {
            ++mismatches;
            ADD_FAILURE() << "unit " << std::hex << c;
        }
    }
}

TEST(StringComparison, CaseAndDiacriticPredicates)
{
    struct Case {
        const char16_t* text;
        bool umlauted, upper, lower;
    };
    // Upper and lower are not opposites. A text with nothing to change passes both, such as "" or
    // "123", and mixed case such as "AbC" passes neither. A caller that wants at least one
    // upper-case letter needs a further check.
    const Case cases[] = {
        {u"", false, true, true},        {u"123", false, true, true},
        {u"Müller", true, false, false}, {u"Muller", false, false, false},
        {u"ABC", false, true, false},    {u"abc", false, false, true},
        {u"AbC", false, false, false},   {u"Straße", false, false, false},
        {u"ß", false, true, true}, // its upper case is two units, so the table keeps it
        {u"ÄÖ", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString(S(c.text)).toStdString());
        EXPECT_EQ(varno::isUmlautedString(S(c.text)), c.umlauted);
        EXPECT_EQ(varno::isUpperCaseString(S(c.text)), c.upper);
        EXPECT_EQ(varno::isLowerCaseString(S(c.text)), c.lower);
    }
}

// --- Lists of strings -------------------------------------------------------

TEST(StringComparison, ListsOfStrings)
{
    const QStringList list{S(u"x"), S(u"ab"), S(u"AB"), S(u"Über")};
    EXPECT_TRUE(varno::containsString(list, S(u"AB")));
    EXPECT_FALSE(varno::containsString(list, S(u"Ab")));
    EXPECT_TRUE(varno::containsStringNoCase(list, S(u"Ab")));
    EXPECT_TRUE(varno::containsStringNoCase(list, S(u"über")));
    // Whole elements are compared, so a is not found although "ab" begins with it.
    EXPECT_FALSE(varno::containsStringNoCase(list, S(u"a")));
    EXPECT_EQ(varno::indexOfStringEqualTo(list, S(u"AB")), 2);
    // Ignoring case, "ab" at index 1 already matches, whereas the exact search above passes over
    // it and reaches index 2.
    EXPECT_EQ(varno::indexOfStringEqualToNoCase(list, S(u"AB")), 1); // the first match wins
    EXPECT_EQ(varno::indexOfStringEqualTo(list, S(u"abc")), kNotFound);
    EXPECT_EQ(varno::indexOfStringEqualTo(list, QString()), kNotFound);
    // An empty string is not found even in a list that contains one, and the null string above
    // gives kNotFound likewise.
    EXPECT_FALSE(varno::containsString(QStringList{emptyString}, emptyString));
    EXPECT_FALSE(varno::containsStringNoCase(QStringList(), S(u"x")));
    EXPECT_EQ(varno::indexOfStringEqualToNoCase(QStringList(), S(u"x")), kNotFound);
}

// --- Normal forms -----------------------------------------------------------

TEST(StringComparison, UnitMappedCopies)
{
    const QString composedMuller = S(u"Müller");
    // The escape keeps u and its combining mark as two units, seven in all against six for the
    // composed spelling.
    const QString decomposedMuller = S(u"Mu\u0308ller");
    struct Case {
        // Each row carries its own function, so different mappings share one loop. The name is
        // there for the trace, since a function pointer does not say which mapping failed.
        QString (*function)(const QString&);
        const char* name;
        QString input;
        QString expected;
    };
    const Case cases[] = {
        {varno::nonUmlautedNormalizedString, "nonUmlautedNormalized", composedMuller, S(u"Muller")},
        {varno::nonUmlautedNormalizedString, "nonUmlautedNormalized", decomposedMuller,
         S(u"Muller")},
        {varno::uppercaseNonUmlautedNormalizedString, "upperNormalized", decomposedMuller,
         S(u"MULLER")},
        {varno::lowercaseNonUmlautedNormalizedString, "lowerNormalized", decomposedMuller,
         S(u"muller")},
        // Without composing, the combining mark stays.
        {varno::nonUmlautedString, "nonUmlauted", decomposedMuller, S(u"Mu\u0308ller")},
        {varno::nonUmlautedString, "nonUmlauted", composedMuller, S(u"Muller")},
        {varno::uppercaseNonUmlautedString, "upperNonUmlauted", composedMuller, S(u"MULLER")},
        {varno::lowercaseNonUmlautedString, "lowerNonUmlauted", S(u"ÄÖÜ"), S(u"aou")},
        {varno::uppercaseNonUmlautedString, "upperNonUmlauted", S(u"straße"), S(u"STRAßE")},
        // The sharp s and the euro sign have no ASCII form: a space each.
        {varno::asciiString, "ascii", S(u"Grüße €5"), S(u"Gru e  5")},
        {varno::uppercaseAsciiString, "upperAscii", S(u"Grüße €5"), S(u"GRU E  5")},
        {varno::lowercaseAsciiString, "lowerAscii", S(u"Grüße €5"), S(u"gru e  5")},
        {varno::asciiString, "ascii", S(u"Gru\u0308n"), S(u"Grun")},
        // Lengths never change: a surrogate pair gives two spaces.
        {varno::asciiString, "ascii", S(u"a\U0001F600b"), S(u"a  b")},
        {varno::caseInsensitiveStringByRemovingNonAlphaNumericCharacters, "alnum",
         S(u"Hello, World 42!"), S(u"HELLOWORLD42")},
        {varno::caseInsensitiveStringByRemovingNonAlphaNumericCharacters, "alnum", S(u"straße-ä"),
         S(u"STRAßEÄ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.input.toStdString());
        EXPECT_EQ(c.function(c.input), c.expected);
    }
}

TEST(StringComparison, LongTextsMapEveryUnit)
{
    // Far longer than the table rows, so a mapping that handled only a leading part of its input
    // would fail here.
    QString text;
    for (int i = 0; i < 400; ++i)
        text += S(u"Ä");
    const QString folded = varno::lowercaseNonUmlautedNormalizedString(text);
    EXPECT_EQ(folded, QString(400, u'a'));
    EXPECT_EQ(text, QString(400, QChar(0x00C4))); // the receiver is untouched
    // The kept Y lies after 300 letters and two dropped units, so the result has 301 units and its
    // last one comes from beyond a gap.
    const QString mixed = QString(300, u'x') + S(u", Y!");
    EXPECT_EQ(varno::caseInsensitiveStringByRemovingNonAlphaNumericCharacters(mixed),
              QString(300, u'X') + S(u"Y"));
}

TEST(StringComparison, EmptyReceiversOfTheCopies)
{
    // These hand back an empty receiver itself and keep null as null. The lambda is needed because
    // normalizedString also takes a form argument, so its address does not fit a pointer to a
    // function with one parameter.
    QString (*const receiverForms[])(const QString&) = {
        [](const QString& s) { return varno::normalizedString(s); },
        varno::normalizedUppercaseString,
        varno::normalizedLowercaseString,
        varno::fixedAndNormalizedString,
        varno::caseInsensitiveStringByRemovingNonAlphaNumericCharacters,
    };
    // These build a new empty string and turn null into a non-null one, so a caller cannot tell
    // from the result whether the input was null.
    QString (*const newEmptyForms[])(const QString&) = {
        varno::nonUmlautedString,
        varno::uppercaseNonUmlautedString,
        varno::lowercaseNonUmlautedString,
        varno::nonUmlautedNormalizedString,
        varno::uppercaseNonUmlautedNormalizedString,
        varno::lowercaseNonUmlautedNormalizedString,
        varno::asciiString,
        varno::uppercaseAsciiString,
        varno::lowercaseAsciiString,
    };
    const QString empty = emptyString;
    for (auto* f : receiverForms) {
        EXPECT_TRUE(isSameString(f(empty), empty));
        EXPECT_TRUE(f(QString()).isNull());
    }
    for (auto* f : newEmptyForms) {
        const QString result = f(empty);
        EXPECT_TRUE(result.isEmpty());
        EXPECT_FALSE(result.isNull());
        EXPECT_FALSE(isSameString(result, empty));
        EXPECT_FALSE(f(QString()).isNull());
    }
}

TEST(StringComparison, CaseInsensitiveAlphaNumCopyResults)
{
    const QString upper = S(u"ABC123");
    // Nothing has to be dropped or upper-cased, so the receiver comes back without a copy.
    EXPECT_TRUE(isSameString(varno::caseInsensitiveStringByRemovingNonAlphaNumericCharacters(upper),
                             upper));
    const QString nothingKept =
        varno::caseInsensitiveStringByRemovingNonAlphaNumericCharacters(S(u"!?, -"));
    // When no unit survives, the result is the shared emptyString, not a fresh empty string as the
    // folding forms give.
    EXPECT_TRUE(isSameString(nothingKept, emptyString));
}

TEST(StringComparison, NormalizationForms)
{
    const QString composed = S(u"café");
    const QString decomposed = S(u"cafe\u0301");
    const QString ligature = S(u"\uFB01x"); // "fi" ligature
    // Called without a form, the function composes, which makes form C the default.
    EXPECT_EQ(varno::normalizedString(decomposed), composed);
    EXPECT_EQ(varno::normalizedString(composed, varno::NormalizationFormD), decomposed);
    // Canonical composition leaves the ligature whole; only the two K forms below split it into f
    // and i, giving "fix".
    EXPECT_EQ(varno::normalizedString(ligature, varno::NormalizationFormC), ligature);
    EXPECT_EQ(varno::normalizedString(ligature, varno::NormalizationFormKD), S(u"fix"));
    EXPECT_EQ(varno::normalizedString(ligature, varno::NormalizationFormKC), S(u"fix"));
    // Already in the form, or an unknown form: the receiver itself.
    EXPECT_TRUE(isSameString(varno::normalizedString(composed), composed));
    // The form 7 is not a known one, so even a decomposed text that composing would alter comes
    // back as it is.
    EXPECT_TRUE(isSameString(varno::normalizedString(decomposed, 7), decomposed));

    // Here ß becomes SS, so the text grows. The mapped copies that work unit by unit, such as
    // uppercaseNonUmlautedString, keep ß instead.
    EXPECT_EQ(varno::normalizedUppercaseString(S(u"u\u0308ber straße")), S(u"ÜBER STRASSE"));
    EXPECT_EQ(varno::normalizedLowercaseString(S(u"A\u0308RGER")), S(u"ärger"));

    // From here each step works on the result of the one before, so the order matters. The
    // upper-casing step starts from the decomposed text and must leave it composed.
    QString text = decomposed;
    varno::normalizeString(text);
    EXPECT_EQ(text, composed);
    varno::normalizeString(text, varno::NormalizationFormD);
    EXPECT_EQ(text, decomposed);
    varno::normalizeUppercaseString(text);
    EXPECT_EQ(text, S(u"CAFÉ"));
    varno::normalizeLowercaseString(text);
    EXPECT_EQ(text, composed);
}

TEST(StringComparison, FixReplacesSurrogatesAndPrivateUseUnits)
{
    struct Case {
        const char16_t* input;
        const char16_t* expected;
    };
    const Case cases[] = {
        {u"a\U0001F600b", u"a  b"}, // one emoji, two spaces
        {u"x\xD800", u"x "},        // a lone surrogate as well
        {u"\xDFFF", u" "},
        {u"\uF400-\uF8FF", u" - "},
        {u"\uF3FF\uF900", u"\uF3FF\u8C48"}, // just outside (U+F900 composes to U+8C48)
        {u"Mu\u0308ller\U0001F600", u"Müller  "},
        {u"plain", u"plain"},
    };
    for (const Case& c : cases) {
        const QString input = S(c.input);
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(varno::fixedAndNormalizedString(input), S(c.expected));
        // The copy shares its buffer with input through Qt's implicit sharing, so the function
        // must detach before it writes.
        QString inPlace = input;
        varno::fixAndNormalizeString(inPlace);
        EXPECT_EQ(inPlace, S(c.expected));
        EXPECT_EQ(input, S(c.input)); // a shared copy is not changed behind its back
    }
    const QString plain = S(u"plain");
    EXPECT_TRUE(isSameString(varno::fixedAndNormalizedString(plain), plain));
    // A null string stays null when fixed in place; it is not turned into an empty one.
    QString empty;
    varno::fixAndNormalizeString(empty);
    EXPECT_TRUE(empty.isNull());
}

TEST(StringComparison, HyphenatedWordsAreJoined)
{
    struct Case {
        const char16_t* input;
        const char16_t* expected;
    };
    // The mark is removed together with a line break right after it, whether that is \r\n as a
    // pair, \n or U+2028. With no break after it the mark goes alone, and other spaces stay: "b c"
    // keeps its gap.
    const Case cases[] = {
        {u"improv\uFFFEing", u"improving"},
        {u"improv\uFFFE\r\ning here", u"improving here"},
        {u"a\uFFFE\nb c\uFFFE\u2028d", u"ab cd"},
        {u"trailing\uFFFE", u"trailing"},
        // Only the mark joins: a plain hyphen at a line end stays.
        {u"well-\nknown", u"well-\nknown"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        QString text = S(c.input);
        SCOPED_TRACE(text.toStdString());
        varno::joinHyphenatedWords(text);
        EXPECT_EQ(text, S(c.expected));
    }
}

TEST(StringComparison, CaseChangesInPlace)
{
    struct Case {
        void (*function)(QString&);
        const char16_t* input;
        const char16_t* expected;
    };
    // Upper-casing "straße" grows it from six to seven units, so callers must not keep an old
    // length or positions. Capitalizing also lowers the rest of each word, starts a new word after
    // a space or hyphen, and keeps double spaces as they are.
    const Case cases[] = {
        {varno::uppercase, u"straße", u"STRASSE"},
        {varno::uppercase, u"", u""},
        {varno::lowercase, u"ÄBC", u"äbc"},
        {varno::capitalize, u"hello wORLD", u"Hello World"},
        {varno::capitalize, u"über-all  ärger", u"Über-All  Ärger"},
        {varno::capitalize, u"42 ways", u"42 Ways"},
        {varno::capitalize, u"", u""},
    };
    for (const Case& c : cases) {
        QString text = S(c.input);
        c.function(text);
        // The input is built anew for the message because the function has already overwritten
        // text.
        EXPECT_EQ(text, S(c.expected)) << S(c.input).toStdString();
    }
}
