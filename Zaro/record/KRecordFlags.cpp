// Labels as colours and names, keeping special groups out of tagging and
// classification, the dates as date objects and ages, the age text, and the
// opened, refreshed and synchronisation marks.

#include "Zaro/record/KRecord.h"

#include "Zaro/record/KRecordServices.h"
#include "platform/Dates.h"
#include "platform/Localization.h"

#include <QtCore/QLocale>

#include <cmath>
#include <cstdio>

namespace {

constexpr unsigned kFirstLabel = 1;
constexpr unsigned kLastLabel = 7;
// One part white to two parts label colour, as the float the views use.
constexpr float kBackgroundBlend = 0.33333334f;
// A feed is never refreshed more often than this.
constexpr double kMinimumRefreshInterval = 60.0;
// File dates closer than this to the record's are the same date.
constexpr double kSynchronizationThreshold = 1.0;

bool hasLabelSettings(unsigned label)
{
    return label >= kFirstLabel && label <= kLastLabel;
}

QDateTime dateOf(double seconds)
{
    return platform::dateFromReferenceSeconds(seconds);
}

QString shortDateTime(const QDateTime& date)
{
    if (!date.isValid()) return emptyString;
    return QLocale().toString(date.toLocalTime(), QLocale::ShortFormat);
}

double ageOf(double seconds)
{
    return platform::referenceSecondsNow() - seconds;
}

// The format looked up in the default string table, then filled with one
// value the way "%.0f" prints it.
QString ageText(const char* format, double value)
{
    const QString localized = platform::localizedString("Localizable", QString::fromLatin1(format));
    // The C library's rounding (half to even), as the format has always printed.
    char number[64];
    std::snprintf(number, sizeof number, "%.0f", value);
    QString text = localized;
    text.replace(QLatin1String("%.0f"), QString::fromLatin1(number));
    return text;
}

} // namespace

// ---------------------------------------------------------------- labels

QColor KRecord::labelColor() const
{
    const unsigned label = this->label();
    if (!hasLabelSettings(label)) return QColor();
    return KRecordServices::shared()->labelColor(label);
}

QColor KRecord::backgroundLabelColor() const
{
    const QColor color = labelColor();
    if (!color.isValid()) return QColor();
    const QColor rgb = color.toRgb();
    auto blend = [](float component) {
        return component * (1.0f - kBackgroundBlend) + 1.0f * kBackgroundBlend;
    };
    return QColor::fromRgbF(blend(rgb.redF()), blend(rgb.greenF()), blend(rgb.blueF()),
                            rgb.alphaF() * (1.0f - kBackgroundBlend) + kBackgroundBlend);
}

QString KRecord::labelDescription() const
{
    const unsigned label = this->label();
    if (!hasLabelSettings(label)) return QStringLiteral("--");
    return KRecordServices::shared()->labelDescription(label);
}

// ---------------------------------------------------------------- flags

void KRecord::excludeStaticRecord()
{
    if (!isGroup()) return;
    // Set directly: the tagging setter refuses the special groups this is for.
    const quint32 bits = kExcludeFromTaggingBit | kExcludeFromClassificationBit;
    if ((properties & bits) == bits) return;
    properties |= bits;
    needsFlush();
}

// ---------------------------------------------------------------- dates

QDateTime KRecord::creationDate() const
{
    return dateOf(_creation);
}

QDateTime KRecord::modificationDate() const
{
    return dateOf(_modification);
}

QDateTime KRecord::additionDate() const
{
    return dateOf(_addition);
}

QDateTime KRecord::openedDate() const
{
    return dateOf(_opening);
}

QDateTime KRecord::changedDate() const
{
    return dateOf(_changing);
}

QString KRecord::localizedModificationDateDescription() const
{
    return shortDateTime(modificationDate());
}

QString KRecord::localizedCreationDateDescription() const
{
    return shortDateTime(creationDate());
}

QString KRecord::localizedAdditionDateDescription() const
{
    return shortDateTime(additionDate());
}

// ---------------------------------------------------------------- ages

double KRecord::modificationAge() const
{
    return ageOf(_modification);
}

double KRecord::creationAge() const
{
    return ageOf(_creation);
}

double KRecord::additionAge() const
{
    return ageOf(_addition);
}

QString KRecord::localizedAgeDescription(double age)
{
    // NaN compares false everywhere and falls through to "-".
    if (!(age >= 0.0)) return platform::localizedString("Localizable", QStringLiteral("-"));
    if (age < 3600.0) return ageText("%.0f minutes", age / 60.0);
    if (age < 86400.0) return ageText("%.0f hours", age / 3600.0);
    if (age < 2592000.0) return ageText("%.0f days", age / 86400.0);
    if (age < 31536000.0) return ageText("%.0f months", age / 2592000.0);
    return ageText("%.0f years", age / 31536000.0);
}

QString KRecord::localizedCreationAgeDescription() const
{
    return localizedAgeDescription(creationAge());
}

// ---------------------------------------------------------------- marks

void KRecord::opened()
{
    // A feed's opening date is its last refresh, which opening must not move.
    if (isFeed()) return;
    _opening = platform::referenceSecondsNow();
    needsFlush();
}

void KRecord::refreshed()
{
    if (interval() < kMinimumRefreshInterval) setInterval(kMinimumRefreshInterval);
    _opening = platform::referenceSecondsNow();
    needsFlush();
}

bool KRecord::needsRefresh(double date, double interval)
{
    if (!isFeed() || !hasURL()) return false;
    if (!(date - _opening >= interval)) return false;
    return !isInTrash();
}

bool KRecord::needsRefresh(double date)
{
    return needsRefresh(date, interval());
}

bool KRecord::needsRefresh()
{
    return needsRefresh(platform::referenceSecondsNow(), interval());
}

bool KRecord::shouldSynchronize(const QDateTime& fileDate) const
{
    if (!fileDate.isValid()) return false;
    const double seconds = platform::referenceSecondsFromDate(fileDate);
    // A difference that cannot be compared (NaN) is no reason to synchronise.
    return seconds - _modification >= kSynchronizationThreshold;
}
