#pragma once
// Small string constructors, single units, replacing strings and units,
// letter rotation and the library's unpadded base64. The encodings and the
// file readers and writers are in StringEncodings.h.
//
// Copying forms return the receiver itself (shared data) when nothing
// changes; a null receiver gives null. Nothing here allocates for texts of
// up to 256 units beyond the string it returns.

#include "Classes/text/CharacterTables.h"
#include "Classes/text/StringEncodings.h"
#include "platform/Base.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace varno {

// --- Construction -----------------------------------------------------------

// A string of that one UTF-16 unit.
QString stringWithCharacter(unichar c);
// The receiver itself.
QString string(const QString& self);

// --- Units ------------------------------------------------------------------

// The first or last unit, 0 for an empty text.
unichar firstCharacter(const QString& self);
unichar lastCharacter(const QString& self);
// Writes the low 8 bits of every unit to buffer, one byte per unit, without
// a terminating NUL; buffer holds at least self.size() bytes.
void getChars(const QString& self, char* buffer);
// Every unit below 0x80 (true when empty).
bool isAsciiString(const QString& self);
// No byte with its top bit set (true when empty).
bool isAsciiString(const QByteArray& self);

void appendCharacter(QString& self, unichar c);
// Nothing for a null buffer or a length of 0 or less.
void appendCharacters(QString& self, const unichar* characters, qint64 length);
// index must lie in 0...size(); outside it nothing changes and a line is
// logged.
void insertCharacter(QString& self, unichar c, qint64 index);

// --- Replacing --------------------------------------------------------------

// Replaces every occurrence of target, left to right without overlaps, and
// returns their number. A null or empty target does nothing; a null
// replacement deletes. Case-insensitively with Qt's case folding.
qint64 replaceString(QString& self, const QString& target, const QString& replacement,
                     bool caseSensitive = true);
// The receiver when the replacement is null or the target does not occur,
// else a copy with every occurrence replaced.
QString stringByReplacingString(const QString& self, const QString& target,
                                const QString& replacement, bool caseSensitive = true);
// Replaces every unit equal to target (case-insensitively: with the same
// case fold) and returns their number.
qint64 replaceCharacter(QString& self, unichar target, unichar replacement,
                        bool caseSensitive = true);
// A copy with every matching unit replaced, the receiver when none matched
// or target equals replacement. Case-insensitively, when target has a case,
// units with target's upperCharsTable entry match.
QString stringByReplacingCharacter(const QString& self, unichar target, unichar replacement,
                                   bool caseSensitive = true);

// --- Rotation ---------------------------------------------------------------

// Shifts every ASCII letter n places on in its alphabet, wrapping and keeping
// case (a negative n shifts back). The receiver when the text is empty, n is
// a multiple of 26 or the text holds no ASCII letter.
QString stringByRotating(const QString& self, qint64 n);
QString stringByRotating13(const QString& self);

// --- Base64 (RFC 4648 alphabet) ---------------------------------------------

// The base64 text of the UTF-8 bytes, without padding or line breaks. The
// receiver when it is empty; null when it has no UTF-8 form (a lone
// surrogate).
QString encodebase64(const QString& self);
// The string of the decoded bytes in encoding. White space and line breaks
// are skipped and "=" ends the data; any other character outside the
// alphabet gives null, as do no decoded bytes and bytes not valid in the
// encoding. Decoding stops at the first zero byte. The receiver when empty.
QString decodebase64UsingEncoding(const QString& self, StringEncoding encoding);
QString decodebase64(const QString& self);

} // namespace varno
