#pragma once
// Entity references of markup text: named ("&amp;", "&nbsp;"), decimal and
// hexadecimal, turned into characters and back.

#include "Classes/text/CharacterTables.h"

#include <QtCore/QString>

extern "C" {

// The named references the conversion looks up (HTML 4.01 minus "amp", "lt",
// "gt", "quot", which it handles itself, and the names of U+00B8 and U+0192):
// 246 names ended by a null pointer, and their units in the same order ended
// by 0. Names are case-sensitive.
extern const char* const entityStrings[];
extern const unichar entityCharacters[];
inline constexpr int kEntityCount = 246;

// Converts the references in source[start, start + length) and writes the
// result from destination[0] on; returns the number of units written, never
// more than length. destination may be source + start (in place).
//   standard:    also "amp", "lt", "gt", "quot", and numeric references may
//                give those four markup characters;
//   onlyNumeric: no names looked up in the table ("nbsp", "apos" and, with
//                standard, the four markup names still convert);
//   nonUmlauted: every unit written is folded through the diacritic table.
// Numeric references to 128-159 give the windows-1252 characters of those
// bytes (as HTML reads them; the five undefined ones stay C1 controls).
// Numeric references to U+0000 or to a lone surrogate give U+FFFD; decimal
// references above U+FFFF give a surrogate pair, and a reference to a high
// surrogate directly followed by one to a low surrogate gives that pair.
long convertEntities2Characters(const unichar* source, unichar* destination, long start,
                                long length, bool standard, bool onlyNumeric, bool nonUmlauted);

// high NO: the double quote, "&", "<" and ">" become "&quot;", "&amp;",
// "&lt;", "&gt;". high YES: every unit of 128 or more becomes "&#%d;".
// Returns the string itself when nothing was replaced (also null or empty).
QString stringByConvertingCharactersToEntities(const QString* string, bool high);

} // extern "C"

namespace varno {

// Builds the reverse table of the named conversion ahead of use (it is also
// built on first use).
void initConversionTables();

// All references with the given flags; the receiver itself when it is
// shorter than 4 units or nothing changed.
QString stringByConvertingEntitiesToCharacters(const QString& self, bool standard = true,
                                               bool onlyNumericEntities = false,
                                               bool nonUmlauted = false);
// The same with standard YES and only numeric NO.
QString stringByConvertingEntitiesToCharactersNonUmlauted(const QString& self, bool nonUmlauted);
// Only "&quot;", "&amp;", "&lt;" and "&gt;", each with its semicolon.
QString stringByConvertingStandardEntitiesToCharacters(const QString& self);

// Every non-ASCII unit becomes "&name;" when the forward conversion reads
// that name back, else "&#%d;"; ASCII stays. Always a new string (null and
// empty receivers come back as they are).
QString stringByConvertingCharactersToEntities(const QString& self);
// The double quote, "&", "<" and ">" as the four standard references.
QString stringByConvertingCharactersToStandardEntities(const QString& self);
// Every unit of 128 or more as "&#%d;" (a surrogate pair gives two).
QString stringByConvertingHighCharactersToEntities(const QString& self);

// Escapes the receiver for the inside of a JSON string: \b \t \n \f \r,
// \" \/ \\, and every other unit below U+0020 as \u00XX. The receiver itself
// when nothing needed escaping.
QString stringByConvertingCharactersToJSON(const QString& self);

} // namespace varno
