#pragma once
// Cutting characters out of text: trimming at the ends, removing everywhere,
// collapsing runs, and appending trimmed text. Lines, reflow and tabs are in
// StringLines.h (included).
//
// The AndFeeds forms take feeds: true selects whiteCharacterSetRep (line ends
// are white space), false spaceCharacterSetRep (line ends stay).
//
// Copying forms return the receiver itself (shared data) when nothing is cut
// and emptyString when nothing is left, except where a comment says
// otherwise. A null receiver gives null. Membership tests are rep lookups;
// texts are read in place, and nothing allocates beyond the result.

#include "Classes/text/CharacterTables.h"
#include "Classes/text/StringLines.h"
#include "platform/Base.h"

#include <QtCore/QString>

namespace varno {

// --- Trimming at the ends, copying ------------------------------------------

// QString::trimmed (Unicode white space and line ends), always a new string,
// also when nothing is trimmed or left.
QString stringByTrimmingWhiteSpaces(const QString& self);
// Both ends; an empty receiver gives emptyString.
QString stringByTrimmingSpacesAndFeeds(const QString& self, bool feeds);
QString stringByTrimmingSpacesOfLeftSideAndFeeds(const QString& self, bool feeds);
QString stringByTrimmingSpacesOfRightSideAndFeeds(const QString& self, bool feeds);
// Both ends of the range (see trimSpacesInRange); the range's substring when
// nothing is trimmed; emptyString for an empty receiver, a range that starts
// past the end, or nothing left.
QString stringByTrimmingSpacesInRange(const QString& self, Range range, bool feeds);
// Feed characters at the right end only; always a new string.
QString stringByTrimmingFeeds(const QString& self);
// Both ends; a receiver made only of c comes back unchanged (trimCharacter
// empties it).
QString stringByTrimmingCharacter(const QString& self, unichar c);
QString stringByTrimmingPrefixCharacter(const QString& self, unichar c);
QString stringByTrimmingSuffixCharacter(const QString& self, unichar c);
// Full stops and U+2026 at the right end, mixed freely (not spaces).
QString stringByTrimmingEllipsis(const QString& self);
// digitCharacterSetRep members at both ends.
QString stringByTrimmingDigits(const QString& self);
// n pairs of c, one at each end, so both ends lose the same number: "***"
// gives "*", "\"a" stays.
QString stringByTrimmingEnclosingCharacter(const QString& self, unichar c);

// --- Trimming at the ends, in place -----------------------------------------

void trimWhiteSpaces(QString& self); // as QString::trimmed
void trimFeeds(QString& self);       // right end only
void trimCharacter(QString& self, unichar c);
void trimPrefixCharacter(QString& self, unichar c);
void trimSuffixCharacter(QString& self, unichar c);

// --- Trimming a range -------------------------------------------------------

// The range shrunk past members at both ends. Units outside the text count as
// members, so a range reaching past the end is trimmed back inside it. An
// empty range, or one of members only, gives {range.end(), 0}.
Range trimSpacesInRange(const QString& self, Range range, bool feeds);
Range trimWhiteSpacesInRange(const QString& self, Range range); // feeds = true

// --- Removing wherever they occur, in place ---------------------------------

void removeCharacters(QString& self, unichar c);
// Every unit that occurs in characters; null removes nothing.
void removeCharactersOfString(QString& self, const QString& characters);
void removeTabs(QString& self);
void removeFeeds(QString& self);
void removeSpaces(QString& self);          // spaceCharacterSetRep
void removeWhiteCharacters(QString& self); // whiteCharacterSetRep
void removeDigits(QString& self);          // digitCharacterSetRep
// Every occurrence of string, literal, left to right without overlaps;
// returns their number (0 for a null or empty string).
qint64 deleteString(QString& self, const QString& string);
// An index outside the text changes nothing and logs a line.
void removeCharacterAtIndex(QString& self, qint64 index);

// --- Removing, copying ------------------------------------------------------

// These always return a new string.
QString stringByRemovingCharacters(const QString& self, unichar c);
QString stringByRemovingCharactersOfString(const QString& self, const QString& characters);
QString stringByRemovingTabs(const QString& self);
QString stringByRemovingFeeds(const QString& self);
QString stringByRemovingSpaces(const QString& self);
QString stringByRemovingWhiteCharacters(const QString& self);
// The receiver when no digit was dropped.
QString stringByRemovingDigits(const QString& self);
// Drop the digits and map the rest through upperCharsTable (lowerCharsTable):
// a new string for every non-empty receiver, the receiver when empty.
QString uppercaseStringByRemovingDigits(const QString& self);
QString lowercaseStringByRemovingDigits(const QString& self);

// --- Collapsing runs --------------------------------------------------------
// Every maximal run of members, a single one included, becomes one U+0020
// (feeds: one LF); runs at the ends too. The copying forms give a new string
// when a member occurred, else the receiver; the in-place forms return the
// length afterwards.

QString stringByRemovingMultipleSpacesAndFeeds(const QString& self, bool feeds);
qint64 removeMultipleSpacesAndFeeds(QString& self, bool feeds);
qint64 removeMultipleSpaces(QString& self); // feeds = false
QString stringByRemovingMultipleFeeds(const QString& self);
qint64 removeMultipleFeeds(QString& self);

// --- Appending --------------------------------------------------------------

// Appends string trimmed as QString::trimmed; null appends nothing.
void appendTrimmedString(QString& self, const QString& string);
// Appends string's units in range; a range of length 0 appends nothing, and
// one outside string appends nothing and logs a line.
void appendSubstring(QString& self, const QString& string, Range range);

// --- Attributed-text calls that plain text ignores --------------------------

void removeAttachments(QString& self);
void removeLinks(QString& self);
void removeAttribute(QString& self, const QString& attribute);

} // namespace varno
