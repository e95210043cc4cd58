#include "platform/Dates.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace platform;

TEST(Dates, ReferenceDateIsStartOf2001Utc)
{
    EXPECT_EQ(referenceDate().toString(Qt::ISODate), QStringLiteral("2001-01-01T00:00:00Z"));
    EXPECT_DOUBLE_EQ(referenceSecondsFromDate(referenceDate()), 0.0);
}

TEST(Dates, RoundTripsKeepMilliseconds)
{
    struct Case {
        double seconds;
        const char* iso;
    };
    const Case cases[] = {
        {0.0, "2001-01-01T00:00:00.000Z"},
        {86400.5, "2001-01-02T00:00:00.500Z"},
        {-978307200.0, "1970-01-01T00:00:00.000Z"},
        {788918400.0, "2026-01-01T00:00:00.000Z"},
    };
    for (const auto& c : cases) {
        const QDateTime d = dateFromReferenceSeconds(c.seconds);
        EXPECT_EQ(d.toString(Qt::ISODateWithMs), QString::fromLatin1(c.iso)) << c.seconds;
        EXPECT_DOUBLE_EQ(referenceSecondsFromDate(d), c.seconds);
    }
}

TEST(Dates, InvalidInputsGiveNullOrNaN)
{
    EXPECT_FALSE(dateFromReferenceSeconds(std::nan("")).isValid());
    EXPECT_FALSE(dateFromReferenceSeconds(INFINITY).isValid());
    EXPECT_FALSE(dateFromReferenceSeconds(1e300).isValid());
    EXPECT_TRUE(std::isnan(referenceSecondsFromDate(QDateTime())));
}

TEST(Dates, LocalTimeConvertsToTheSameInstant)
{
    const QDateTime utc = dateFromReferenceSeconds(1000.0);
    EXPECT_DOUBLE_EQ(referenceSecondsFromDate(utc.toLocalTime()), 1000.0);
}
