#pragma once
// Stored dates are double seconds since 2001-01-01 00:00:00 UTC (the
// reference date); interfaces use QDateTime.

#include <QtCore/QDateTime>

namespace platform {

inline constexpr qint64 kReferenceDateUnixSeconds = 978307200; // 2001-01-01T00:00:00Z

QDateTime referenceDate();
// A null QDateTime for NaN or infinite seconds.
QDateTime dateFromReferenceSeconds(double seconds);
// NaN for an invalid date.
double referenceSecondsFromDate(const QDateTime& date);
double referenceSecondsNow();

} // namespace platform
