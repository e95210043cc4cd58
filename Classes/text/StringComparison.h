#pragma once
// Equality and ordering of texts (literal, ignoring case, ignoring diacritics
// and case, by ASCII approximation, restricted to a rep) and the normal forms
// that the index stores and compares.
//
// All unit-by-unit folding is one read of the tables in CharacterTables.h.
// The functions read a QString's units in place and allocate only for the
// strings they return.

#include "Classes/text/CharacterTables.h"
#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// Sign of a three-way comparison, for callers that want a named result.
enum ComparisonResult : int {
    OrderedAscending = -1,
    OrderedSame = 0,
    OrderedDescending = 1,
};

inline ComparisonResult comparisonResultOf(long difference)
{
    return difference < 0 ? OrderedAscending : (difference > 0 ? OrderedDescending : OrderedSame);
}

extern "C" {

// Three-way comparisons of buffers: negative, zero or positive; only the sign
// carries meaning. At the first differing unit the result is the difference
// of the two (mapped) units taken as unsigned 16-bit values, otherwise the
// difference of the lengths, so a proper prefix sorts first.
//
// Bytes are ASCII by contract. Where a byte meets a unit it is widened as a
// signed 8-bit number, so 0x80..0xFF count as U+FF80..U+FFFF.
long fastCompareUnichars(const unichar* chars1, long length1, const unichar* chars2, long length2);
long fastCompareUnicharsWithChars(const unichar* chars1, long length1, const char* chars2,
                                  long length2);
// Signed bytes as they are.
long fastCompareChars(const char* chars1, long length1, const char* chars2, long length2);
// Each unit (or widened byte) mapped through upperCharsTable.
long fastCaseInsensitiveCompareUnichars(const unichar* chars1, long length1, const unichar* chars2,
                                        long length2);
long fastCaseInsensitiveCompareUnicharsWithChars(const unichar* chars1, long length1,
                                                 const char* chars2, long length2);
long fastCaseInsensitiveCompareChars(const char* chars1, long length1, const char* chars2,
                                     long length2);

// Comparisons that look only at the members of a rep and skip every other
// unit on both sides. Two empty (or null) texts are equal; a null rep answers
// false otherwise. The NoCase forms compare upperCharsTable entries. For the
// prefix forms the first text is the text and the second the prefix.
bool equalCharsOfCharacterSetRep(const unichar* chars1, long length1, const unichar* chars2,
                                 long length2, const CharacterSetRep* rep);
bool equalCharsNoCaseOfCharacterSetRep(const unichar* chars1, long length1, const unichar* chars2,
                                       long length2, const CharacterSetRep* rep);
bool hasPrefixCharsOfCharacterSetRep(const unichar* chars, long length, const unichar* prefix,
                                     long prefixLength, const CharacterSetRep* rep);
bool hasPrefixCharsNoCaseOfCharacterSetRep(const unichar* chars, long length, const unichar* prefix,
                                           long prefixLength, const CharacterSetRep* rep);

bool equalStringsUsingCharacterSetRep(const QString& string1, const QString& string2,
                                      const CharacterSetRep* rep);
bool equalStringsNoCaseUsingCharacterSetRep(const QString& string1, const QString& string2,
                                            const CharacterSetRep* rep);
bool hasPrefixUsingCharacterSetRep(const QString& string, const QString& prefix,
                                   const CharacterSetRep* rep);
bool hasPrefixNoCaseUsingCharacterSetRep(const QString& string, const QString& prefix,
                                         const CharacterSetRep* rep);

} // extern "C"

namespace varno {

// Platform normalization forms, by their platform numbers.
enum NormalizationForm : int {
    NormalizationFormD = 0,
    NormalizationFormKD = 1,
    NormalizationFormC = 2,
    NormalizationFormKC = 3,
};

// --- Buffer comparisons as the string class offers them ---------------------

long compareCharacters(const unichar* chars1, long length1, const unichar* chars2, long length2);
long caseInsensitiveCompareCharacters(const unichar* chars1, long length1, const unichar* chars2,
                                      long length2);

// --- Emptiness and equality -------------------------------------------------

// True for a null or empty string.
bool isStringEmpty(const QString& string);
bool isStringNotEmpty(const QString& string);

// False when either side is null or the lengths differ; true for two empty
// strings; otherwise Qt's case-insensitive comparison (simple case folding).
bool isEqualToStringNoCase(const QString& self, const QString& string);
// False for a null receiver or prefix, an empty prefix or a shorter receiver.
bool hasPrefixNoCase(const QString& self, const QString& prefix);
bool hasSuffixNoCase(const QString& self, const QString& suffix);

// The receiver's units in range against string: the lengths must be equal
// (a null string has length 0), and an empty range with an empty string is
// equal. A non-empty range that does not lie inside the receiver answers
// false.
bool rangeIsEqualTo(const QString& self, Range range, const QString& string);
bool rangeIsEqualToNoCase(const QString& self, Range range, const QString& string);

// Unit by unit, after mapping both through upperUmlautsCharsTable. Folding
// never joins or splits units, so "Straße" and "STRASSE" differ here.
bool isNonUmlautedEqualToStringNoCase(const QString& self, const QString& string);
bool rangeIsNonUmlautedEqualToNoCase(const QString& self, Range range, const QString& string);
// Unit by unit, after mapping both through toUpperAscii: every unit whose
// diacritic-free form is not ASCII counts as a space (the euro sign equals
// the yen sign).
bool isAsciiEqualToStringNoCase(const QString& self, const QString& string);
bool rangeIsAsciiEqualToNoCase(const QString& self, Range range, const QString& string);

// Some unit differs from its umlautsCharsTable entry (false when empty).
bool isUmlautedString(const QString& self);
// No unit differs from its upperCharsTable / lowerCharsTable entry (true
// when empty).
bool isUpperCaseString(const QString& self);
bool isLowerCaseString(const QString& self);

// --- Lists of strings -------------------------------------------------------

// An element of the same length that equals string (literally, or with Qt's
// case-insensitive comparison). A null or empty string is never found.
bool containsString(const QStringList& self, const QString& string);
bool containsStringNoCase(const QStringList& self, const QString& string);
// Index of the first such element, or kNotFound.
qint64 indexOfStringEqualTo(const QStringList& self, const QString& string);
qint64 indexOfStringEqualToNoCase(const QStringList& self, const QString& string);

// --- Normal forms, giving new strings ---------------------------------------
// "Compose" is Unicode normalization form C. Each returns the receiver itself
// when nothing changes. Empty or null receivers: see each group.

// Empty or null: the receiver itself.
QString normalizedString(const QString& self, int form = NormalizationFormC);
QString normalizedUppercaseString(const QString& self); // compose, then full upper-casing
QString normalizedLowercaseString(const QString& self); // compose, then full lower-casing
QString fixedAndNormalizedString(const QString& self);  // see fixAndNormalizeString

// Every unit through a table; the result has as many units as the text it
// maps. The non-composing forms leave combining marks alone. Empty or null:
// a new empty string (never the receiver).
QString nonUmlautedString(const QString& self);
QString uppercaseNonUmlautedString(const QString& self);
QString lowercaseNonUmlautedString(const QString& self);
QString nonUmlautedNormalizedString(const QString& self);
QString uppercaseNonUmlautedNormalizedString(const QString& self);
QString lowercaseNonUmlautedNormalizedString(const QString& self);
// Composed, then every unit through toAscii / toUpperAscii / toLowerAscii.
QString asciiString(const QString& self);
QString uppercaseAsciiString(const QString& self);
QString lowercaseAsciiString(const QString& self);

// Keeps the members of alphaNumCharacterSetRep, each through upperCharsTable.
// Empty or null: the receiver; nothing kept: emptyString.
QString caseInsensitiveStringByRemovingNonAlphaNumericCharacters(const QString& self);

// --- In place ---------------------------------------------------------------

void normalizeString(QString& self, int form = NormalizationFormC);
void normalizeUppercaseString(QString& self);
void normalizeLowercaseString(QString& self);
// Locale-free full case mappings (the sharp s upper-cases to "SS").
void uppercase(QString& self);
void lowercase(QString& self);
// First letter of every word to title case, the rest to lower case.
void capitalize(QString& self);
// Every surrogate (paired or not) and every unit in U+F400..U+F8FF becomes a
// space, then the text is composed: a character outside the basic
// multilingual plane becomes two spaces.
void fixAndNormalizeString(QString& self);
// PDF text libraries mark a word hyphenated at a line end with U+FFFE
// ("improv\uFFFEing", at times with the line end after it): the mark and
// that line end go, so the word is whole again, as pdftotext joins it.
void joinHyphenatedWords(QString& self);

} // namespace varno
