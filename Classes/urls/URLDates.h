#pragma once
// Dates as web pages, feeds, mail and HTTP headers write them.
//
// Results keep the time zone the text names (UTC for "GMT", "UTC" and "Z",
// a fixed offset otherwise); a text without one is read as local time. A
// null QDateTime stands for "no date". Nothing here throws or reads past
// the text.

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace varno {

// The date of a text from a page or feed. The text is cut before the first
// of ; [ ] { } ( ) and trimmed; nothing left gives null silently. Then, by
// the counts of "." and ":":
//   two ".": "%d.%m.%Y" (10 units), "%d.%m.%y" (8), "%d.%m.%Y %H:%M:%S"
//            (19, with two ":");
//   else two ":": the German "Mrz", "Mai", "Okt", "Dez" become English, then
//            RFC 1123 "%a, %d %b %Y %H:%M:%S %Z", else with two "-" RFC 850
//            "%A, %d-%b-%y %H:%M:%S %Z", else with two "/"
//            "%d/%m/%Y %H:%M:%S %Z", else asctime "%a %b %d %H:%M:%S %Y";
//   else at most one "." and more than two ":", with two "-":
//            ISO 8601 "%Y-%m-%dT%H:%M:%S".
// Failing these, the lenient reader below gets the text (with two "-" read
// as "/"). A text that gives no date logs "Unknown date: <text>".
QDateTime date(const QString& self);

// An HTTP header date in exactly one of RFC 1123, RFC 850 or asctime, the
// whole text; asctime, which names no zone, is GMT as HTTP defines it. Null
// otherwise; nothing is logged.
QDateTime dateFromHTTPHeaderValue(const QString& self);

// Reads text in a strftime-style calendar format; the whole text must match.
//   %a %A  weekday name (English, abbreviated or full; not checked against
//          the date)
//   %b     month name (English, abbreviated or full)
//   %d %m  day, month (1 or 2 digits)      %H %M %S  time (1 or 2 digits)
//   %Y     four-digit year                 %y  two-digit year (69-99 are
//                                              1969-1999, 00-68 2000-2068)
//   %Z     zone: an abbreviation (see below), "+hhmm", "+hh:mm", "GMT+hh:mm"
//          or a zone id such as "Europe/Berlin"
//   %%     "%"
// Blanks in the format match any run of blanks, also none. Null when the
// text does not match or names no real date and time.
QDateTime dateWithString(const QString& text, const char* calendarFormat);

// The lenient reader. Accepted forms, tokens separated by blanks or commas
// (more than 200 units are refused):
//   ISO 8601 / RFC 3339   2008-12-24, 2008-12-24T10:00:00Z,
//                         2008-12-24T10:00:00.123+01:00, 2008/12/24 10:00
//   RFC 822 / 1123        Wed, 24 Dec 2008 10:00:00 GMT, 24 Dec 08 10:00 +0100
//   RFC 850               Wednesday, 24-Dec-08 10:00:00 GMT
//   asctime               Wed Dec 24 10:00:00 2008
//   dotted (day first)    24.12.2008, 24.12.08 10:00, 24. Dezember 2008
//   slashed or dashed     12/24/2008 (month first, unless the first number is
//                         above 12: 24/12/2008), 24-12-2008
//   with month names      December 24, 2008; 24th Dec 2008; Dec 24 2008 10:00 PM
// Month names: English and German, full or abbreviated ("Mrz", "Mär", "März",
// "Okt", "Dez", ...), ignoring case, with or without a "."; weekday names
// (English and German) are skipped; "at", "um" and "Uhr" too. Times are
// hh:mm[:ss[.fraction]] with an optional am/pm. Zones: Z, UT, UTC, GMT, the
// abbreviations EST EDT CST CDT MST MDT PST PDT AKST AKDT HST AST ADT NST NDT
// WET WEST BST CET CEST MEZ MESZ EET EEST MSK JST KST HKT SGT AWST ACST AEST
// AEDT NZST NZDT, and offsets +hh, +hhmm, +hh:mm (also after GMT/UTC).
// Two-digit years as for %y. Day, month and year must all be given; any word
// or mark not listed here makes the text no date. A trailing " 1 1" (the
// padding date() adds to texts that end in a letter) is ignored.
QDateTime dateWithNaturalLanguageString(const QString& text);

} // namespace varno
