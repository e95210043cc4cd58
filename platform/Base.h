#pragma once
// The value types every layer shares: the not-found index, ranges of
// UTF-16 units, and the library's one empty string.

#include <QtCore/QString>
#include <QtCore/QtGlobal>

// The index meaning "not found"; scripts see this very value.
inline constexpr qint64 kNotFound = 2147483647;

// A run of UTF-16 units; not found is {kNotFound, 0}.
struct Range {
    qint64 location = kNotFound;
    qint64 length = 0;

    constexpr qint64 end() const { return location + length; }
    constexpr bool isNotFound() const { return location == kNotFound; }
    constexpr bool contains(qint64 index) const { return index >= location && index < end(); }
    friend constexpr bool operator==(const Range&, const Range&) = default;
};

inline constexpr Range kNotFoundRange{kNotFound, 0};

constexpr Range makeRange(qint64 location, qint64 length) { return Range{location, length}; }

// The one shared, constant, non-null empty string: returned wherever nothing
// is found or nothing is left. Not for use in static initialisers of other
// files (their order is unspecified).
extern const QString emptyString;

// True when both strings share one buffer (the "same object" of the
// copying string operations).
inline bool isSameString(const QString& a, const QString& b)
{
    return a.isNull() == b.isNull() && a.size() == b.size() && a.constData() == b.constData();
}
