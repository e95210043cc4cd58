/*
 * Checks the date readers in varno against tables of text. A table row holds a text and its
 * outcome: S makes the QString, the reader runs, and expectDate compares a valid result with an
 * Expected built by local() or zoned(). The table loops name the current text with SCOPED_TRACE,
 * so a failure shows its row. LogCapture counts log lines, because date() must log text it can't
 * read but stay silent on success and on text with nothing to read. A seeded random run then
 * checks the year limits and that the readers return at all.
 */
#include "Classes/urls/URLDates.h"

#include "platform/Log.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QtCore/QRandomGenerator>
#include <QtCore/QTimeZone>

#include <ostream>

// GoogleTest finds PrintTo through the namespace of the argument's type. QDateTime is a global
// class, so this overload must stay outside the unnamed namespace below, or failure messages would
// not use it.
static void PrintTo(const QDateTime& d, std::ostream* os)
{
    *os << (d.isValid() ? d.toString(Qt::ISODateWithMs).toStdString() : std::string("(no date)"));
}

namespace {

QString S(const char16_t* s)
{
    return s ? QString::fromUtf16(s) : QString();
}

// An expected date: local (no zone in the text), or an instant with the
// offset the text names.
struct Expected {
    int year, month, day, hour, minute, second, msec;
    bool local;
    int utcOffsetSeconds; // when not local
};

// Without a time the result is midnight, so local(2008, 12, 24) expects 2008-12-24 00:00:00.000.
Expected local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
{
    return {y, mo, d, h, mi, s, 0, true, 0};
}

// Wall-clock time in the text's zone, and that zone's offset.
Expected zoned(int y, int mo, int d, int h, int mi, int s, int offsetMinutes, int msec = 0)
{
    // Offsets are given in minutes and kept in seconds, to match offsetFromUtc(): EST is -300 here
    // and -18000 in the result.
    return {y, mo, d, h, mi, s, msec, false, offsetMinutes * 60};
}

void expectDate(const QDateTime& result, const Expected& e)
{
    // ASSERT leaves only this function, so the caller's loop goes on with its next row.
    ASSERT_TRUE(result.isValid());
    const QDate d(e.year, e.month, e.day);
    const QTime t(e.hour, e.minute, e.second, e.msec);
    if (e.local) {
        EXPECT_EQ(result.timeSpec(), Qt::LocalTime);
        // Both sides use the time zone of the machine running the test, so the row holds in any
        // zone.
        EXPECT_EQ(result, QDateTime(d, t));
    } else {
        // Comparing instants alone would accept the right moment with the wrong offset, so both
        // are checked. The expected instant is the wall-clock time taken as UTC, minus the offset:
        // 10:00 at +0100 is 10:00 UTC less 3600 seconds, which is 09:00 UTC.
        EXPECT_EQ(result.offsetFromUtc(), e.utcOffsetSeconds);
        EXPECT_EQ(result.toMSecsSinceEpoch(),
                  QDateTime(d, t, QTimeZone::utc()).toMSecsSinceEpoch() -
                      qint64(e.utcOffsetSeconds) * 1000);
    }
}

} // namespace

TEST(URLDates, ReadsTheFormsOfPagesFeedsAndMail)
{
    struct Case {
        const char16_t* text;
        Expected expected;
    };
    // Some rows pin a choice between readings. Two-digit years turn at 69: "69" is 1969, "68" is
    // 2068. In slashed dates a number above 12 must be the day, so 12/24/2008 and 24/12/2008
    // agree. Second 60 rolls over, here into the next year. "12:30 am" is 00:30, and 10:00 PM is
    // 22:00. An asctime text without a zone is local here, though the HTTP header reader takes it
    // as GMT.
    const Case cases[] = {
        // Dotted.
        {u"24.12.2008", local(2008, 12, 24)},
        {u"  24.12.2008  ", local(2008, 12, 24)},
        {u"24.12.08", local(2008, 12, 24)},
        {u"01.01.69", local(1969, 1, 1)},
        {u"01.01.68", local(2068, 1, 1)},
        {u"24.12.2008 10:20:30", local(2008, 12, 24, 10, 20, 30)},
        {u"24.12.2008 10:20", local(2008, 12, 24, 10, 20)},
        {u"1.1.2008", local(2008, 1, 1)},
        {u"24.12.2008; updated", local(2008, 12, 24)},
        {u"29.02.2008", local(2008, 2, 29)},
        // RFC 1123 and mail.
        {u"Mon, 01 Dez 2008 10:00:00 GMT", zoned(2008, 12, 1, 10, 0, 0, 0)},
        {u"Wed, 24 Dec 2008 10:00:00 +0100", zoned(2008, 12, 24, 10, 0, 0, 60)},
        {u"Wed, 24 Dec 2008 10:00:00 -0500", zoned(2008, 12, 24, 10, 0, 0, -300)},
        {u"Mon, 1 Dec 2008 10:00:00 +0100 (CET)", zoned(2008, 12, 1, 10, 0, 0, 60)},
        {u"Wed, 24 Dec 2008 10:00:00 EST", zoned(2008, 12, 24, 10, 0, 0, -300)},
        {u"Wed, 24 Dec 2008 10:00:00 GMT+01:00", zoned(2008, 12, 24, 10, 0, 0, 60)},
        {u"Wed, 31 Dec 2008 23:59:60 GMT", zoned(2009, 1, 1, 0, 0, 0, 0)},
        {u"24 Dec 2008 10:00:00 GMT", zoned(2008, 12, 24, 10, 0, 0, 0)},
        {u"24 Dec 08 10:00 +0100", zoned(2008, 12, 24, 10, 0, 0, 60)},
        {u"Mi, 24 Dez 2008 10:00:00 MEZ", zoned(2008, 12, 24, 10, 0, 0, 60)},
        // RFC 850, slashed, asctime.
        {u"Sunday, 06-Nov-94 08:49:37 GMT", zoned(1994, 11, 6, 8, 49, 37, 0)},
        {u"24/12/2008 10:00:00 GMT", zoned(2008, 12, 24, 10, 0, 0, 0)},
        {u"Sun Nov  6 08:49:37 1994", local(1994, 11, 6, 8, 49, 37)},
        {u"Wed Dec 24 10:00:00 GMT 2008", zoned(2008, 12, 24, 10, 0, 0, 0)},
        // ISO 8601 and RFC 3339.
        {u"2008-12-24T10:00:00Z", zoned(2008, 12, 24, 10, 0, 0, 0)},
        {u"2008-12-24T10:00:00+01:00", zoned(2008, 12, 24, 10, 0, 0, 60)},
        {u"2008-12-24T10:00:00-05:00", zoned(2008, 12, 24, 10, 0, 0, -300)},
        {u"2008-12-24T10:00:00.123Z", zoned(2008, 12, 24, 10, 0, 0, 0, 123)},
        {u"2008-12-24T10:00:00.5+0530", zoned(2008, 12, 24, 10, 0, 0, 330, 500)},
        {u"2008-12-24T10:00:00", local(2008, 12, 24, 10)},
        {u"2008-12-24 10:00", local(2008, 12, 24, 10)},
        {u"2008-12-24", local(2008, 12, 24)},
        // Slashed and dashed, month names.
        {u"12/24/2008", local(2008, 12, 24)},
        {u"24/12/2008", local(2008, 12, 24)},
        {u"2008/12/24", local(2008, 12, 24)},
        {u"24-12-2008", local(2008, 12, 24)},
        {u"24-Dec-2008", local(2008, 12, 24)},
        {u"December 24, 2008", local(2008, 12, 24)},
        {u"Dec 24 2008 10:00 PM EST", zoned(2008, 12, 24, 22, 0, 0, -300)},
        {u"24th December 2008", local(2008, 12, 24)},
        {u"24. Dezember 2008", local(2008, 12, 24)},
        {u"3. M\u00e4rz 2008", local(2008, 3, 3)},
        {u"Mittwoch, 24. Dez. 2008 um 10:00 Uhr", local(2008, 12, 24, 10)},
        {u"12:30 am, Jan 5 2009", local(2009, 1, 5, 0, 30)},
    };
    for (const Case& c : cases) {
        const QString text = S(c.text);
        SCOPED_TRACE(text.toStdString());
        zarotest::LogCapture log;
        expectDate(varno::date(text), c.expected);
        EXPECT_EQ(log.count(), 0);
    }
}

TEST(URLDates, NoDateIsLogged)
{
    // These fail for different reasons: numbers out of range, a leap day in 2007, a time or month
    // without a full date, an unknown zone, or text left over after a good date. In 13/13/2008
    // neither number can be the month.
    const char16_t* const bad[] = {
        u"garbage",
        u"99.99.9999",
        u"32.01.2008",
        u"29.02.2007",
        u"2008-13-01",
        u"25:00",
        u"10:00",
        u"Dec 2008",
        u"Mon, 01 Dec 2008 25:00:00 GMT",
        u"Mon, 01 Dec 2008 10:00:00 +9999",
        u"Mon, 01 Dec 2008 10:00:00 XYZ",
        u"99999999999999999999",
        u"0000-01-01",
        u"1.2.3.4.5",
        u"::::",
        u"24.12.2008 garbage",
        u"13/13/2008",
        u"2008-12-24T10:00:00Z trailing",
        u"Dec 24 2008 13:00 PM",
    };
    for (const char16_t* text : bad) {
        const QString s = S(text);
        SCOPED_TRACE(s.toStdString());
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::date(s).isValid());
        EXPECT_EQ(log.count(), 1);
        EXPECT_TRUE(log.contains(QStringLiteral("Unknown date: ") + s));
    }

    // contains() would also pass with extra text on the line, so one case compares the whole log.
    zarotest::LogCapture log;
    EXPECT_FALSE(varno::date(S(u"garbage")).isValid());
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("Unknown date: garbage")});
}

TEST(URLDates, NothingLeftIsSilent)
{
    // The last row is silent although a date follows the semicolon, because only a space stands
    // before it. Compare "24.12.2008; updated" above, where the part before the semicolon is read.
    for (const QString& s :
         {QString(), S(u""), S(u"(none)"), S(u"  "), S(u"[x] 2008"), S(u" ; 24.12.2008")}) {
        SCOPED_TRACE(s.toStdString());
        zarotest::LogCapture log;
        EXPECT_FALSE(varno::date(s).isValid());
        EXPECT_EQ(log.count(), 0);
    }
}

TEST(URLDates, GarbageNeverCrashes)
{
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    QRandomGenerator random(1224);
    // The last unit is half of a surrogate pair, which makes the text invalid UTF-16.
    const char16_t pieces[] = {u'0', u'1', u'2', u'9', u'.', u':', u'-',      u'/',     u'+',
                               u' ', u'T', u'Z', u',', u'(', u'a', u'\u00e4', u'\xd800'};
    const char* const words[] = {"Dec", "GMT", "Mon", "pm", "2008", "24", "Dezember", "1 1"};
    // Thousands of "Unknown date" lines are not worth printing.
    platform::setLogToStderr(false);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        // This counts pieces, from 0 to 29, so empty texts occur and words make others longer.
        const int length = random.bounded(30);
        for (int i = 0; i < length; ++i) {
            if (random.bounded(5) == 0)
                text += QString::fromLatin1(words[random.bounded(int(std::size(words)))]);
            else
                text += QChar(pieces[random.bounded(int(std::size(pieces)))]);
        }
        const QDateTime d = varno::date(text);
        if (d.isValid()) {
            EXPECT_GE(d.date().year(), 1);
            EXPECT_LE(d.date().year(), 9999);
        }
        varno::dateFromHTTPHeaderValue(text);
        varno::dateWithNaturalLanguageString(text);
    }
    // A page of garbage is refused without being read as a date.
    EXPECT_FALSE(varno::date(QString(100000, u'1') + QStringLiteral(":0:0")).isValid());
    EXPECT_FALSE(
        varno::dateWithNaturalLanguageString(QString(201, u' ') + QStringLiteral("24.12.2008"))
            .isValid());
    // EXPECT failures don't leave the function, so this line is still reached. An ASSERT added
    // above could skip it and leave the setting off for later tests.
    platform::setLogToStderr(true);
}

TEST(URLDates, HTTPHeaderDates)
{
    struct Case {
        const char16_t* text;
        bool valid;
    };
    // Only the three exact forms pass: a leading space, a trailing letter, a German month name or
    // a missing weekday is enough to refuse the text.
    const Case cases[] = {
        {nullptr, false},
        {u"", false},
        {u"Sun, 06 Nov 1994 08:49:37 GMT", true},
        {u"Sunday, 06-Nov-94 08:49:37 GMT", true},
        {u"Sun Nov  6 08:49:37 1994", true},
        {u"1994-11-06T08:49:37Z", false},
        {u"06 Nov 1994 08:49:37 GMT", false},
        {u" Sun, 06 Nov 1994 08:49:37 GMT", false},
        {u"Sun, 06 Nov 1994 08:49:37 GMT x", false},
        {u"Sun, 06 Dez 1994 08:49:37 GMT", false},
        {u"Sun, 31 Nov 1994 08:49:37 GMT", false},
    };
    // One capture spans the whole loop, so refused headers must not log either, unlike in date().
    zarotest::LogCapture log;
    for (const Case& c : cases) {
        const QString s = S(c.text);
        SCOPED_TRACE(s.toStdString());
        const QDateTime d = varno::dateFromHTTPHeaderValue(s);
        ASSERT_EQ(d.isValid(), c.valid);
        // All three forms are GMT, asctime included.
        if (c.valid) expectDate(d, zoned(1994, 11, 6, 8, 49, 37, 0));
    }
    EXPECT_EQ(log.count(), 0);
}

TEST(URLDates, CalendarFormats)
{
    expectDate(varno::dateWithString(S(u"2008-12-24"), "%Y-%m-%d"), local(2008, 12, 24));
    // The format splits into %d, %%, %m, %% and %Y, where %% matches one percent sign.
    expectDate(varno::dateWithString(S(u"24%12%2008"), "%d%%%m%%%Y"), local(2008, 12, 24));
    // %Z takes a zone name, whose offset depends on the date (Berlin in December is +60 minutes),
    // as well as a numeric offset.
    expectDate(
        varno::dateWithString(S(u"24 12 2008 10:00:00 Europe/Berlin"), "%d %m %Y %H:%M:%S %Z"),
        zoned(2008, 12, 24, 10, 0, 0, 60));
    expectDate(varno::dateWithString(S(u"24 12 2008 10:00:00 +05:30"), "%d %m %Y %H:%M:%S %Z"),
               zoned(2008, 12, 24, 10, 0, 0, 330));
    // The refusals cover an unknown conversion, a lone percent at the end, a null format, no year,
    // and a year of three digits.
    EXPECT_FALSE(varno::dateWithString(S(u"24 12 2008"), "%d %m %q").isValid());
    EXPECT_FALSE(varno::dateWithString(S(u"24 12 2008"), "%d %m %").isValid());
    EXPECT_FALSE(varno::dateWithString(S(u"24 12 2008"), nullptr).isValid());
    EXPECT_FALSE(varno::dateWithString(S(u"24 12"), "%d %m").isValid());
    EXPECT_FALSE(varno::dateWithString(S(u"24 12 208"), "%d %m %Y").isValid());
    EXPECT_FALSE(
        varno::dateWithString(S(u"24 12 2008 10:00:00 Mars/Olympus"), "%d %m %Y %H:%M:%S %Z")
            .isValid());

    // The lenient reader ignores the padding the date reader adds.
    expectDate(varno::dateWithNaturalLanguageString(S(u"24 Dec 2008 GMT 1 1")),
               zoned(2008, 12, 24, 0, 0, 0, 0));
}
