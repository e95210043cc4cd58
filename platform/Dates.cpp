#include "platform/Dates.h"

#include <cmath>
#include <limits>

namespace platform {

QDateTime referenceDate()
{
    return QDateTime::fromSecsSinceEpoch(kReferenceDateUnixSeconds, Qt::UTC);
}

QDateTime dateFromReferenceSeconds(double seconds)
{
    if (!std::isfinite(seconds))
        return QDateTime();
    const double ms = std::round((seconds + double(kReferenceDateUnixSeconds)) * 1000.0);
    // QDateTime's range is far wider than any stored date; clamp absurd values.
    if (std::fabs(ms) > 8.0e15)
        return QDateTime();
    return QDateTime::fromMSecsSinceEpoch(qint64(ms), Qt::UTC);
}

double referenceSecondsFromDate(const QDateTime& date)
{
    if (!date.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    return double(date.toMSecsSinceEpoch()) / 1000.0 - double(kReferenceDateUnixSeconds);
}

double referenceSecondsNow() { return referenceSecondsFromDate(QDateTime::currentDateTimeUtc()); }

} // namespace platform
