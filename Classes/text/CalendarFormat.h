#pragma once
// Dates as text in a strftime-style calendar format, with the names of a
// locale. The one formatter of such formats: templates the user writes
// (new records of wiki links, for one) fill their date placeholders here.

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtCore/QString>

namespace varno {

// The format with its placeholders filled from the date (in the date's own
// time zone):
//   %Y year (4 digits)   %y year (2 digits)   %m month (01-12)
//   %B month name        %b month name (abbreviated)
//   %d day (01-31)       %e day (1-31)        %j day of the year (001-366)
//   %A weekday name      %a weekday name (abbreviated)
//   %w weekday (0 Sunday to 6)
//   %H hour (00-23)      %I hour (01-12)      %p AM/PM text of the locale
//   %M minute (00-59)    %S second (00-59)    %F milliseconds (000-999)
//   %Z zone abbreviation %z zone offset (+hhmm)
//   %c date and time, %x date, %X time, each in the locale's short form
//   %% "%"
// "%@" is replaced by object, inserted as it is (a "%" in it is never read
// as a placeholder); with a null object "%@" stays. Any other "%" and the
// character after it stay as they are, as does a "%" at the end.
QString descriptionWithCalendarFormat(const QDateTime& self, const QString& format,
                                      const QLocale& locale, const QString& object = QString());

} // namespace varno
