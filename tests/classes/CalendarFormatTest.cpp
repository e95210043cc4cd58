// Dates in calendar formats: every placeholder, the ones left alone, the
// names of a locale, and the object placeholder whose text is never read as
// a format.

#include "Classes/text/CalendarFormat.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QTimeZone>

namespace {

// Both members hold UTF-8, which the test decodes with fromUtf8 before it formats or compares.
struct FormatCase {
    const char* format;
    const char* expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase. Without it a failing case would be printed as the raw bytes of two pointers.
void PrintTo(const FormatCase& c, std::ostream* os)
{
    *os << c.format;
}

class CalendarFormat : public ::testing::TestWithParam<FormatCase> {};

// Friday, 5 March 2010, 14:07:09.045 at UTC+01:30.
QDateTime sample()
{
    // The offset is in seconds: 90 * 60 = 5400 gives the +0130 expected of "%z". The values need
    // padding on purpose: 45 ms becomes "045", and 5 March is day 31 + 28 + 5 = 64, so "%j" gives
    // "064".
    return QDateTime(QDate(2010, 3, 5), QTime(14, 7, 9, 45), QTimeZone(90 * 60));
}

TEST_P(CalendarFormat, FillsThePlaceholders)
{
    const FormatCase& c = GetParam();
    // The object text itself contains "%Y". If inserted text were scanned again, the result would
    // hold "Obj 2010" instead of "Obj %Y".
    EXPECT_EQ(varno::descriptionWithCalendarFormat(sample(), QString::fromUtf8(c.format),
                                                   QLocale(QLocale::English, QLocale::UnitedStates),
                                                   QStringLiteral("Obj %Y")),
              QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(
    Placeholders, CalendarFormat,
    ::testing::Values(FormatCase{"%Y-%m-%d", "2010-03-05"}, FormatCase{"%y", "10"},
                      FormatCase{"%e.%m.", "5.03."}, FormatCase{"%j", "064"},
                      FormatCase{"%B %b", "March Mar"}, FormatCase{"%A %a %w", "Friday Fri 5"},
                      FormatCase{"%H:%M:%S.%F", "14:07:09.045"}, FormatCase{"%I %p", "02 PM"},
                      FormatCase{"%z", "+0130"}, FormatCase{"100%%", "100%"},
                      FormatCase{"%@ and %@", "Obj %Y and Obj %Y"}, FormatCase{"%q %", "%q %"},
                      FormatCase{"", ""}, FormatCase{"no placeholders", "no placeholders"}),
    zarotest::ParamName());

TEST(CalendarFormatEdges, MidnightNoonNegativeZonesAndOtherLocales)
{
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Hour 0 must read as 12 AM, and a negative offset must keep its sign and both hour digits:
    // -18000 seconds is "-0500".
    const QDateTime midnight(QDate(1999, 12, 31), QTime(0, 0), QTimeZone(-5 * 3600));
    EXPECT_EQ(varno::descriptionWithCalendarFormat(midnight, "%I %p %z %w", english),
              QStringLiteral("12 AM -0500 5"));
    // Hour 12 stays 12 and turns to PM. This day is a Sunday, which "%w" counts as 0.
    const QDateTime noon(QDate(2000, 1, 2), QTime(12, 30), QTimeZone(0));
    EXPECT_EQ(varno::descriptionWithCalendarFormat(noon, "%I %p %w %j", english),
              QStringLiteral("12 PM 0 002"));
    const QLocale german(QLocale::German, QLocale::Germany);
    EXPECT_EQ(varno::descriptionWithCalendarFormat(sample(), "%A, %e. %B %Y", german),
              QStringLiteral("Freitag, 5. März 2010"));
    // Without an object, "%@" stays as it is.
    EXPECT_EQ(varno::descriptionWithCalendarFormat(sample(), "%@ %Y", english),
              QStringLiteral("%@ 2010"));
    // An empty object is inserted as nothing.
    EXPECT_EQ(varno::descriptionWithCalendarFormat(sample(), "[%@]", english, QStringLiteral("")),
              QStringLiteral("[]"));
    // A date that is no date never crashes.
    EXPECT_FALSE(
        varno::descriptionWithCalendarFormat(QDateTime(), "%Y %B %A %c", english).isNull());
}

} // namespace
