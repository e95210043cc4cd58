/*
 * Fills a date format in one left-to-right pass: ordinary characters are copied, while a percent
 * sign takes the next character as its code and appends the matching text. The output is only
 * appended to and not scanned again, so inserted text cannot bring in new placeholders. Numeric
 * fields use ASCII digits in any locale; names, AM/PM texts and the short forms come from the
 * locale passed in.
 */
#include "Classes/text/CalendarFormat.h"

#include <QtCore/QTimeZone>

namespace varno {

namespace {

// The width is a minimum: 7 at width 2 gives 07, while 12345 at width 4 stays whole.
QString padded(int value, int width)
{
    return QStringLiteral("%1").arg(value, width, 10, QLatin1Char('0'));
}

} // namespace

QString descriptionWithCalendarFormat(const QDateTime& self, const QString& format,
                                      const QLocale& locale, const QString& object)
{
    QString out;
    out.reserve(format.size() + object.size());
    const QDate date = self.date();
    const QTime time = self.time();
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format.at(i);
        // A percent sign at the very end has no code after it, so it is copied here and the read
        // below stays inside the format.
        if (c != u'%' || i + 1 >= format.size()) {
            out += c;
            continue;
        }
        // Moving i on uses up the code as well: in %%Y the second percent belongs to the first,
        // and Y is copied as text.
        const QChar d = format.at(++i);
        switch (d.unicode()) {
        case '%':
            out += u'%';
            break;
        case '@':
            out += object.isNull() ? QStringLiteral("%@") : object;
            break;
        case 'Y':
            out += padded(date.year(), 4);
            break;
        case 'y':
            // A negative year has a negative remainder in C++, hence the second step: -5 gives 95,
            // and 2024 gives 24.
            out += padded(((date.year() % 100) + 100) % 100, 2);
            break;
        case 'm':
            out += padded(date.month(), 2);
            break;
        case 'B':
            out += locale.monthName(date.month(), QLocale::LongFormat);
            break;
        case 'b':
            out += locale.monthName(date.month(), QLocale::ShortFormat);
            break;
        case 'd':
            out += padded(date.day(), 2);
            break;
        case 'e':
            out += QString::number(date.day());
            break;
        case 'j':
            out += padded(date.dayOfYear(), 3);
            break;
        case 'A':
            out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            break;
        case 'a':
            out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            break;
        case 'w':
            // Qt counts weekdays from 1 (Monday) to 7 (Sunday), so only Sunday changes, to 0.
            out += QString::number(date.dayOfWeek() % 7);
            break;
        case 'H':
            out += padded(time.hour(), 2);
            break;
        case 'I':
            out += padded(time.hour() % 12 == 0 ? 12 : time.hour() % 12, 2);
            break;
        case 'p':
            out += time.hour() < 12 ? locale.amText() : locale.pmText();
            break;
        case 'M':
            out += padded(time.minute(), 2);
            break;
        case 'S':
            out += padded(time.second(), 2);
            break;
        case 'F':
            out += padded(time.msec(), 3);
            break;
        case 'Z':
            out += self.timeZoneAbbreviation();
            break;
        case 'z': {
            // Whole minutes from seconds. The sign is split off before dividing: -12600 seconds
            // gives -210, then 210, and prints as -0330.
            const int offset = self.offsetFromUtc() / 60;
            const int magnitude = offset < 0 ? -offset : offset;
            out +=
                (offset < 0 ? u'-' : u'+') + padded(magnitude / 60, 2) + padded(magnitude % 60, 2);
            break;
        }
        case 'c':
            out += locale.toString(self, QLocale::ShortFormat);
            break;
        case 'x':
            out += locale.toString(date, QLocale::ShortFormat);
            break;
        case 'X':
            out += locale.toString(time, QLocale::ShortFormat);
            break;
        default:
            out += c;
            out += d;
            break;
        }
    }
    return out;
}

} // namespace varno
