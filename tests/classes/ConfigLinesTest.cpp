/*
 * Runs the configuration text helpers on tables of inputs and expected results: splitting a text
 * into lines, looking up a key, reading booleans and numbers, reflowing mail and writing dumps.
 * Most cases are plain char16_t literals turned into strings only inside the loops, so a null
 * string and an empty one can stand side by side in a table. The dump tests have no return value
 * to compare and read the captured log instead.
 */
#include "Classes/text/ConfigLines.h"

#include "tests/support/TestSupport.h"

#include <QtCore/QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

namespace {

// nullptr stands for the null string.
QString S(const char16_t* s)
{
    // fromUtf16 without a length reads up to the terminating zero, so a case cannot hold a zero
    // unit inside its text.
    return s ? QString::fromUtf16(s) : QString();
}

QStringList L(std::initializer_list<const char16_t*> items)
{
    QStringList list;
    for (const char16_t* item : items)
        list.append(S(item));
    return list;
}

} // namespace

// --- Configuration lines ----------------------------------------------------

TEST(ConfigLines, LinesAreTrimmedAndCommentsDropped)
{
    struct Case {
        const char16_t* text;
        QStringList expected;
    };
    const Case cases[] = {
        {u"\n# c\n   # d\n  port 80  \nx\r\n", L({u"port 80", u"x"})},
        {u"", {}},
        {nullptr, {}},
        {u"#only", {}},
        {u" \t \n\n\r\n", {}},
        {u"x", L({u"x"})},
        // Every feed character ends a line.
        {u"a\u2028b\u0003c\u000Cd\uFEFFe\uFFFCf\u2029g",
         L({u"a", u"b", u"c", u"d", u"e", u"f", u"g"})},
        // "#" counts only as the first non-white unit.
        {u"key value # not a comment", L({u"key value # not a comment"})},
        {u"\t#tabbed comment\nk v", L({u"k v"})},
        // Non-breaking spaces are white too.
        {u"\u00A0x\u00A0", L({u"x"})},
        {u"  a  b  ", L({u"a  b"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::configLines(S(c.text)), c.expected)
            << QString::fromUtf16(c.text ? c.text : u"(null)").toStdString();
}

TEST(ConfigLines, CrLfGivesTheSameLinesAsLf)
{
    const QString lf =
        QStringLiteral("# settings\nhost example.org\n\nport 80\n   \nname  a b c\n");
    QString crlf = lf;
    // The source holds no carriage return, so each line feed becomes exactly one pair. The blank
    // line and the line of three spaces then end in a carriage return as well and must still
    // vanish.
    crlf.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    EXPECT_EQ(varno::configLines(crlf), varno::configLines(lf));
    // The comparison above would also hold if both forms were split wrongly in the same way, so
    // the list itself is pinned here.
    EXPECT_EQ(varno::configLines(lf), L({u"host example.org", u"port 80", u"name  a b c"}));
}

TEST(ConfigLines, ValueForKey)
{
    struct Case {
        const char16_t* line;
        const char16_t* key;
        const char16_t* expected; // nullptr: null
    };
    // A key matches from the start of the line in either case and must be followed by white space.
    // For "Port   8080" and "port" the key covers units 0 to 3, unit 4 is a space, and the rest
    // trimmed is "8080". In "ports 80" unit 4 is "s", so the lookup gives null.
    const Case cases[] = {
        {u"Port   8080", u"port", u"8080"},
        {u"Port   8080", u"Po", nullptr}, // the unit after the key is not white
        {u"port\t80 ", u"PORT", u"80"},
        {u"port 8 0", u"port", u"8 0"},
        {u"ports 80", u"port", nullptr},
        {u"port", u"port", nullptr},  // key not shorter than the line
        {u"port ", u"port", nullptr}, // nothing left
        {u"port \t ", u"port", nullptr},
        {u"Port 80", u"", nullptr},
        {u"Port 80", nullptr, nullptr},
        {nullptr, u"port", nullptr},
        {u"host\u00A0example.org", u"host", u"example.org"},
        {u"port 80", u"port 80 and more", nullptr},
    };
    for (const Case& c : cases) {
        const QString value = varno::configValueForKey(S(c.line), S(c.key));
        EXPECT_EQ(value, S(c.expected))
            << S(c.line).toStdString() << " / " << S(c.key).toStdString();
        // QString compares null and empty as equal, so the check above cannot tell them apart. A
        // key without a value must give null and not an empty string.
        EXPECT_EQ(value.isNull(), c.expected == nullptr) << S(c.line).toStdString();
    }
}

TEST(ConfigLines, TypedValueForKeys)
{
    const QStringList keys = L({u"none", u"some", u"all"});
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("SOME"), keys), 1);
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("none"), keys), 0);
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("All"), keys), 2);
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("any"), keys), kNotFound);
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("so"), keys), kNotFound);
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("some"), {}), kNotFound);
    EXPECT_EQ(varno::typedValueForKeys(QString(), keys), kNotFound);
    // The first match wins.
    EXPECT_EQ(varno::typedValueForKeys(QStringLiteral("a"), L({u"b", u"A", u"a"})), 1);
}

// --- Numeric and boolean readings -------------------------------------------

TEST(ConfigLines, BoolValue)
{
    struct Case {
        const char16_t* text;
        bool expected;
    };
    // Two readings meet here. Words must match whole and untrimmed, so "yes please" and " yes" are
    // false, while the numeric reading skips leading white space and stops at the first non-digit,
    // so " 7x" is 7 and true. "0x1" reads as 0 and stops at the "x", hence false.
    const Case cases[] = {
        {u"1", true},           {u"-3", true},     {u"YES", true},    {u"True", true},
        {u"on", true},          {u"oN", true},     {u"yes", true},    {u" 7x", true},
        {u"2147483648", true}, // saturates, still not 0
        {u"0", false},          {u"", false},      {nullptr, false},  {u"no", false},
        {u"yes please", false}, {u"onn", false},   {u"true ", false}, {u" yes", false},
        {u"00", false},         {u"+0", false},    {u"0x1", false},   {u"-", false},
        {u"o", false},          {u"false", false}, {u"off", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::boolValue(S(c.text)), c.expected) << S(c.text).toStdString();
}

TEST(ConfigLines, IntegerReadings)
{
    struct Case {
        const char16_t* text;
        qint32 intValue;
        qint64 longLongValue;
        bool isNumber;
    };
    const qint32 intMax = std::numeric_limits<qint32>::max();
    const qint32 intMin = std::numeric_limits<qint32>::min();
    const qint64 llMax = std::numeric_limits<qint64>::max();
    const qint64 llMin = std::numeric_limits<qint64>::min();
    // Leading white space and one sign are accepted, then digits up to the first other unit, so
    // "3.9" gives 3. Values out of range stop at the limits: "2147483648" gives intMax as qint32
    // but is exact as qint64. Such a text still counts as a number; one without a digit after the
    // sign does not.
    const Case cases[] = {
        {u"42", 42, 42, true},
        {u"  42abc", 42, 42, true},
        {u"\n\t-17", -17, -17, true},
        {u"+5", 5, 5, true},
        {u"abc", 0, 0, false},
        {u"", 0, 0, false},
        {nullptr, 0, 0, false},
        {u"-", 0, 0, false},
        {u"- 5", 0, 0, false},
        {u"3.9", 3, 3, true},
        {u"2147483647", intMax, 2147483647LL, true},
        {u"2147483648", intMax, 2147483648LL, true},
        {u"-2147483648", intMin, -2147483648LL, true},
        {u"-99999999999", intMin, -99999999999LL, true},
        {u"9223372036854775807", intMax, llMax, true},
        {u"9223372036854775808", intMax, llMax, true},
        {u"-9223372036854775808", intMin, llMin, true},
        {u"-99999999999999999999", intMin, llMin, true},
        {u"\u0663", 0, 0, false}, // only ASCII digits count
    };
    for (const Case& c : cases) {
        // Seeded with the opposite of the expected flag, so a call that left it unwritten would
        // fail.
        bool isNumber = !c.isNumber;
        EXPECT_EQ(varno::intValue(S(c.text), &isNumber), c.intValue) << S(c.text).toStdString();
        EXPECT_EQ(isNumber, c.isNumber) << S(c.text).toStdString();
        EXPECT_EQ(varno::longLongValue(S(c.text)), c.longLongValue) << S(c.text).toStdString();
    }
}

TEST(ConfigLines, RealReadings)
{
    struct Case {
        const char16_t* text;
        double expected;
        bool isNumber;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // An exponent counts only with digits behind it: "1e+" is 1 and " 3.5e2x" is 350. A mantissa
    // needs at least one digit, so "." and "e5" are no numbers. Overflow gives infinity and
    // underflow 0, both with the flag set, which is what separates "1e-400" from "abc".
    const Case cases[] = {
        {u"3.5", 3.5, true},     {u" 3.5e2x", 350.0, true}, {u".5", 0.5, true},
        {u"-.5", -0.5, true},    {u"5.", 5.0, true},        {u"1e", 1.0, true},
        {u"1e+", 1.0, true},     {u"2E-2", 0.02, true},     {u"1.2.3", 1.2, true},
        {u"1,5", 1.0, true},     {u"+7", 7.0, true},        {u"1e400", inf, true},
        {u"-1e400", -inf, true}, {u"1e-400", 0.0, true},    {u"abc", 0.0, false},
        {u"", 0.0, false},       {u".", 0.0, false},        {u"e5", 0.0, false},
        {u"-", 0.0, false},      {nullptr, 0.0, false},
    };
    for (const Case& c : cases) {
        bool isNumber = !c.isNumber;
        EXPECT_EQ(varno::doubleValue(S(c.text), &isNumber), c.expected) << S(c.text).toStdString();
        EXPECT_EQ(isNumber, c.isNumber) << S(c.text).toStdString();
        EXPECT_EQ(varno::floatValue(S(c.text)), float(c.expected)) << S(c.text).toStdString();
    }
    // Single precision is read as such, not rounded twice.
    EXPECT_EQ(varno::floatValue(QStringLiteral("0.1")), 0.1f);
    // 1e39 fits a double but lies above the largest float, about 3.4e38.
    EXPECT_EQ(varno::floatValue(QStringLiteral("1e39")), std::numeric_limits<float>::infinity());
}

TEST(ConfigLines, RealReadingsIgnoreTheLocale)
{
    // The default locale is shared by the whole process, so it is put back at the end. The checks
    // use EXPECT, which does not leave the function, so a mismatch still reaches the restore.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(varno::doubleValue(QStringLiteral("2.25")), 2.25);
    EXPECT_EQ(varno::doubleValue(QStringLiteral("2,25")), 2.0);
    QLocale::setDefault(saved);
}

// --- Mail reflow ------------------------------------------------------------

TEST(ConfigLines, ReformattedMailing)
{
    struct Case {
        const char16_t* text;
        const char16_t* expected;
    };
    // A single break between two texts turns into a space, two stay as a paragraph gap, and longer
    // runs shrink to two. The break survives after ":" or ">", and before lines that start with
    // ">", "-" or "/". One break at the very end is dropped, but two are kept.
    const Case cases[] = {
        {u"Hello\nworld\n\nBye", u"Hello world\n\nBye"},
        {u"Hi\n> quoted\n> more", u"Hi\n> quoted\n> more"},
        {u"end\n", u"end"},
        {u"end\r\n", u"end"},
        {u"Dear all:\nthanks", u"Dear all:\nthanks"},
        {u"<b>\nnext", u"<b>\nnext"},
        {u"a  \t b", u"a b"},
        {u"a\r\nb", u"a b"},
        {u"a\n\n\n\nb", u"a\n\nb"},
        {u"a\r\n\r\nb", u"a\n\nb"},
        {u"list\n- one\n- two", u"list\n- one\n- two"},
        {u"see\n/usr/bin", u"see\n/usr/bin"},
        {u"if {\n}", u"if {\n}"},
        {u"a \nb", u"a b"},    // white before the break: joined directly
        {u"a\n  b", u"a\n b"}, // an indent keeps the break; its run collapses
        {u"a\n\tb", u"a\n b"},
        {u"\nabc", u"abc"}, // nothing written yet
        {u"one\u2028two", u"one two"},
        {u"x\n\n", u"x\n\n"},
        {u"trailing   ", u"trailing "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(varno::reformattedMailing(S(c.text)), S(c.expected)) << S(c.text).toStdString();

    const QString empty = QString::fromLatin1("");
    // isSameString asks for more than equality: the empty input itself has to come back, not a
    // fresh empty string.
    EXPECT_TRUE(isSameString(varno::reformattedMailing(empty), empty));
    EXPECT_TRUE(varno::reformattedMailing(QString()).isNull());
}

// --- Dumps ------------------------------------------------------------------

TEST(ConfigLines, DumpRowsOfTwelve)
{
    zarotest::LogCapture log;
    varno::dump(QStringLiteral("abc"));
    ASSERT_EQ(log.count(), 1);
    EXPECT_EQ(log.lines().at(0), QStringLiteral("abc         : 0061 0062 0063 \n"));

    log.clear();
    varno::dump(QStringLiteral("abcdefghijklm"));
    ASSERT_EQ(log.count(), 1);
    // Thirteen units need two rows, still in one log entry. With two rows the entry also opens
    // with a line feed and closes with an extra one.
    EXPECT_EQ(log.lines().at(0),
              QStringLiteral("\nabcdefghijkl: 0061 0062 0063 0064 0065 0066 0067 0068 0069 006a "
                             "006b 006c \nm           : 006d \n\n"));

    log.clear();
    varno::dump(QString::fromUtf16(u"\u00E9\uFFFF"));
    ASSERT_EQ(log.count(), 1);
    EXPECT_TRUE(log.lines().at(0).endsWith(QStringLiteral(": 00e9 ffff \n")));

    log.clear();
    varno::dump(QString());
    varno::dump(emptyString);
    EXPECT_EQ(log.count(), 0);
}

TEST(ConfigLines, DumpAsArray)
{
    struct Case {
        const char16_t* text;
        const char16_t* array;
    };
    // Rows hold eight units. With nine, the eighth is followed by a comma, a line feed and a tab
    // before 0x0069; no comma follows the last unit.
    const Case cases[] = {
        {u"A", u"unichar string[] = {\n\t0x0041\n};\n "},
        {u"ab", u"unichar string[] = {\n\t0x0061, 0x0062\n};\n "},
        // The eighth unit closes the array when it is the last.
        {u"abcdefgh",
         u"unichar string[] = {\n\t0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, "
         u"0x0068\n};\n "},
        {u"abcdefghi",
         u"unichar string[] = {\n\t0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067, "
         u"0x0068,\n\t0x0069\n};\n "},
    };
    for (const Case& c : cases) {
        zarotest::LogCapture log;
        varno::dumpAsArray(S(c.text));
        ASSERT_EQ(log.count(), 1);
        EXPECT_EQ(log.lines().at(0),
                  QStringLiteral("\n") + S(c.text) + QStringLiteral(":\n") + S(c.array));
    }
    zarotest::LogCapture log;
    varno::dumpAsArray(QString());
    varno::dumpAsArray(emptyString);
    EXPECT_EQ(log.count(), 0);
}
