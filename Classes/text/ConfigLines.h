#pragma once
// Small structured texts and plain-text reshaping: configuration lines
// ("key value" per line, "#" comments), a text matched against keywords,
// the numeric and boolean readings of a text, hard-wrapped mail turned back
// into paragraphs, and two debugging dumps of a text's UTF-16 units.
//
// Line ends are the eight feed characters (U+0003, LF, FF, CR, U+2028,
// U+2029, U+FEFF, U+FFFC); white units are the members of
// whiteCharacterSetRep, space units those of spaceCharacterSetRep.

#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace varno {

// --- Configuration lines ----------------------------------------------------

// The non-empty, non-comment lines, each trimmed of white units at both
// ends, in order. A line whose first non-white unit is "#" is a comment.
// No quoting, escaping or continuation. Empty or null text: an empty list.
QStringList configLines(const QString& self);

// For a receiver that is one configuration line: the value after key when
// the line starts with key (ignoring case) and the unit after it is white,
// trimmed; null otherwise, also for a null or empty key, a key not shorter
// than the line, or nothing left after trimming.
QString configValueForKey(const QString& self, const QString& key);

// Index of the first key equal to the receiver under isEqualToStringNoCase,
// or kNotFound (also for an empty list).
qint64 typedValueForKeys(const QString& self, const QStringList& keys);

// --- Numeric and boolean readings -------------------------------------------
// Leading white units are skipped, then an optional sign and the longest
// run that forms a number; reading stops at the first unit that does not
// fit. A text without a number reads as 0, and *isNumber (when given) says
// whether a number was there. The integer readings saturate at the limits of
// their type; the real readings are locale-free ("." is the decimal point).

qint32 intValue(const QString& self, bool* isNumber = nullptr);
qint64 longLongValue(const QString& self, bool* isNumber = nullptr);
float floatValue(const QString& self, bool* isNumber = nullptr);
double doubleValue(const QString& self, bool* isNumber = nullptr);

// The one string-to-boolean rule of the program: true when intValue is not 0
// ("1", "-3", " 7x") or the whole text is "on", "yes" or "true" in any case
// ("yes please" and "onn" are false). Nothing else may read a text as a
// boolean differently.
bool boolValue(const QString& self);

// --- Mail reflow ------------------------------------------------------------

// Hard-wrapped mail text back into paragraphs: two or more line ends give one
// blank line; a single line end becomes a space, except that it stays a line
// feed before a line starting with a space unit, "/", "-", ">" or "}" and
// after a line ending in ":" or ">"; it joins nothing after white space; a
// single line end at the very end goes. Runs of space units become one
// space. An empty or null receiver is returned itself.
QString reformattedMailing(const QString& self);

// --- Debugging dumps (to the log; nothing for an empty text) ----------------

// Rows of 12 units: the characters (the last row padded with spaces), ": ",
// then each unit as four hex digits and a space.
void dump(const QString& self);
// The text and its units as a C array initialiser, eight values a row.
void dumpAsArray(const QString& self);

} // namespace varno
