#pragma once
// What a text holds and where: character classes, numbers, single
// characters, substrings and lists of C strings, find-next with wrap-around,
// and the word, separated substring and link around an index.
//
// Indexes and lengths count UTF-16 units; not found is kNotFound (ranges:
// kNotFoundRange). Case-insensitive unit comparison compares upperCharsTable
// entries; substring searches use Qt's comparison (simple case folding).
// Nothing here allocates for texts of up to 256 units.

#include "Classes/text/CharacterTables.h"
#include "platform/Base.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

extern "C" {

// Any unit of the buffer is a member of rep (false for an empty buffer or a
// null rep).
bool characterPartOfSet(const unichar* chars, long length, const CharacterSetRep* rep);
// Every unit is a member; emptyAnswer for an empty buffer; false for a null
// rep.
bool charactersPartOfSet(const unichar* chars, long length, const CharacterSetRep* rep,
                         bool emptyAnswer);

// First index at or after start that matches c, else kNotFound. A character
// without case (upper and lower table entries equal) is compared exactly
// whatever the flag; with case and caseInsensitive, units whose upper-case
// entry equals c's match.
long findCharacter(const unichar* chars, long length, unichar c, long start, bool caseInsensitive);
// Number of matches at or after start.
long countCharacter(const unichar* chars, long length, unichar c, long start, bool caseInsensitive);
// First index at or after start whose unit equals any unit of set (through
// upperCharsTable on both sides when caseInsensitive), else kNotFound.
long findOneOf(const unichar* chars, long length, const unichar* set, long setLength, long start,
               bool caseInsensitive);

// Whether any C string of the null-terminated list occurs in the text. With
// a table (lowerCharsTable) the text is mapped through it first, so the C
// strings must then be in lower case. Bytes compare as signed 8-bit numbers
// with units, so a byte 0x80..0xFF never matches. Empty C strings are
// skipped.
bool fastContainsSubCStrings(const unichar* chars, long length, const char* const* cstrings,
                             const unichar* table);

// Upper-case letter, a run of lower-case letters, then an upper-case letter
// followed by a lower-case one ("WikiWord", "CamelCase").
bool isMashedWordString(const unichar* chars, long length);

} // extern "C"

namespace varno {

// --- Character classes ------------------------------------------------------
// contains*: some unit is a member (false when empty); is*String: every unit
// is a member (false when empty, except the white and space tests, true).

bool containsDigitCharacter(const QString& self);
bool containsWhiteCharacter(const QString& self);
bool containsAlphaCharacter(const QString& self);
bool containsAlphaNumCharacter(const QString& self);
bool containsCharacterPartOfCharacterSetRep(const QString& self, const CharacterSetRep* rep);
bool isAlphaNumString(const QString& self);
bool isAlphaString(const QString& self);
bool isDigitString(const QString& self);
bool isWhiteString(const QString& self);
bool isSpaceString(const QString& self);

// --- Numbers and marks (a digit is ASCII 0-9 only) --------------------------

// Some run of consecutive digits is at least n long (false for n = 0).
bool containsNumberWithNDigits(const QString& self, qint64 n);
// number occurs with no digit directly before or after it.
bool containsNumber(const QString& self, const QString& number);
// The number of maximal runs of digits.
qint64 countNumbers(const QString& self);
// Stores the counts of "<" and ">" (either pointer may be null); true when
// there is at least one "<" and the counts are equal.
bool countLT(const QString& self, qint64* lt, qint64* gt);

// Mask bits of containsCharacters.
enum CharacterMask : unsigned {
    kContainsFullStop = 0x01,
    kContainsAtSign = 0x02,
    kContainsSolidus = 0x04,
    kContainsQuestionMark = 0x08,
    kContainsSemicolon = 0x10,
    kContainsLowLine = 0x20,
    kContainsAsterisk = 0x40,
    kContainsDollarSign = 0x80,
};
// Every character selected in mask occurs; false for a mask of 0, an empty
// text or any bit above 0x80.
bool containsCharacters(const QString& self, unsigned mask);

// --- Single characters ------------------------------------------------------
// A start at or beyond the length (or negative) gives kNotFound, or 0 for
// counts. The short forms are default arguments: a case-insensitive search
// from the start is findCharacter(s, c, 0, true).

qint64 findCharacter(const QString& self, unichar c, qint64 startAt = 0,
                     bool caseInsensitive = false);
bool containsCharacter(const QString& self, unichar c, qint64 startAt = 0,
                       bool caseInsensitive = false);
qint64 countCharacter(const QString& self, unichar c, qint64 startAt = 0,
                      bool caseInsensitive = false);
// The last occurrence not before startAt (the whole text by default).
qint64 findLastCharacter(const QString& self, unichar c, qint64 startAt = 0,
                         bool caseInsensitive = false);
// First unit at or after startAt that is one of characters; a null or empty
// characters gives kNotFound.
qint64 findOneOf(const QString& self, const QString& characters, qint64 startAt = 0,
                 bool caseInsensitive = false);

// --- Substrings and C strings -----------------------------------------------
// The contains forms answer false for an empty receiver or search string; a
// search string at least as long as the text matches only when it equals it.

bool containsSubstring(const QString& self, const QString& substring, bool caseSensitive = true);
// Any element occurs (null and empty elements never do).
bool containsSubstrings(const QString& self, const QStringList& substrings,
                        bool caseSensitive = true);
// Any C string of the null-terminated list occurs. Case-insensitively the C
// strings must be given in lower case: the text is lower-cased, the C strings
// are not.
bool containsSubCStrings(const QString& self, const char* const* cstrings,
                         bool caseSensitive = true);
// Non-overlapping occurrences, counted from the start ("aaaa" holds "aa"
// twice); 0 for a null or empty substring.
qint64 countSubstring(const QString& self, const QString& substring, bool caseSensitive = true);
// The next occurrence of string relative to range (usually the selection):
// forward from the range's end, else (wrap) before its location; backward,
// the nearest before its location, else (wrap) the last after its end. The
// occurrence that is the range itself is never found. Not found:
// kNotFoundRange.
Range findString(const QString& self, const QString& string, Range inRange, bool caseSensitive,
                 bool forward, bool wrap);

// --- Words, separated substrings and links around an index ------------------

// The maximal run of alphaNumCharacterSetRep members holding index; the
// index kNotFound stands for the last unit. kNotFoundRange when the index is
// outside the text or not on such a unit.
Range getWordRangeAtIndex(const QString& self, qint64 index);
QString getWordAtIndex(const QString& self, qint64 index); // or emptyString
QString firstWord(const QString& self);
QString lastWord(const QString& self); // the word that ends the text, or emptyString
// The maximal run of non-members of separators holding index.
Range getSubstringRangeAtIndex(const QString& self, qint64 index,
                               const CharacterSetRep* separators);
QString getSubstringAtIndex(const QString& self, qint64 index, const CharacterSetRep* separators);
// The web or e-mail address around index, without enclosing angle brackets,
// quotes or trailing punctuation.
Range getLinkRangeAtIndex(const QString& self, qint64 index);
QString getLinkAtIndex(const QString& self, qint64 index); // or emptyString
bool isMashedWord(const QString& self);

} // namespace varno
