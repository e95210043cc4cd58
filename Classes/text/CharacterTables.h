#pragma once
// Process-wide character tables and character-set bitmaps ("reps").
//
// A translation table has one 16-bit entry for every UTF-16 unit; a rep is an
// 8192-byte bitmap where unit c is a member when bit (c & 7) of byte (c >> 3)
// is set. Both are built once on first use (thread-safe) and never freed.
// The functions keep plain C names because other programs import them.

#include <cstdint>

typedef uint16_t unichar;
typedef unsigned char CharacterSetRep; // a rep is const CharacterSetRep[8192]

inline constexpr int kCharacterSetRepSize = 8192;
inline constexpr int kCharsTableSize = 65536;

// One shift, one mask, one byte read.
inline bool isInCharacterSetRep(const CharacterSetRep* rep, unichar c)
{
    return (rep[c >> 3] & (1u << (c & 7))) != 0;
}

extern "C" {

// Translation tables (65,536 entries each); null only when memory ran out.
const unichar* initUmlautsCharsTable(void);
const unichar* initUpperCharsTable(void);
const unichar* initLowerCharsTable(void);
const unichar* initUpperUmlautsCharsTable(void);
const unichar* initLowerUmlautsCharsTable(void);

// Single-unit mappers.
unichar umlautsToAscii(unichar c);
unichar toAscii(unichar c);
unichar toLowerAscii(unichar c);
unichar toUpperAscii(unichar c);
unichar toUpper(unichar c);
unichar toLower(unichar c);
unichar umlautsToUpperAscii(unichar c);
unichar umlautsToLowerAscii(unichar c);

// Character-set reps (8192 constant bytes each).
const CharacterSetRep* emptyCharacterSetRep(void);
const CharacterSetRep* whiteCharacterSetRep(void);
const CharacterSetRep* spaceCharacterSetRep(void);
const CharacterSetRep* upperCharacterSetRep(void);
const CharacterSetRep* lowerCharacterSetRep(void);
const CharacterSetRep* digitCharacterSetRep(void);
const CharacterSetRep* alphaNumCharacterSetRep(void);
const CharacterSetRep* alphaCharacterSetRep(void);

// Lowest and highest member of alphaCharacterSetRep(), 0 when it is empty.
unichar firstAlphaCharacter(void);
unichar lastAlphaCharacter(void);

// Converters. The status is 0 on success and non-zero on malformed input or
// a full output buffer. Capacities count units (UTF-16) or bytes (UTF-8).
void initUnicodeConverters(void);
int convertUTF8ToUnicode(const char* bytes, long byteCount, unichar* out, long capacityUnits);
int convertUnicodeToUTF8(const unichar* units, long unitCount, char* out, long capacityBytes);
// encoding is the platform's text-encoding number (see TextEncodings.h).
// The count is always stored: 0 when no converter exists, otherwise the
// units written, also after a partial conversion.
bool convertEncodingToUnicode(const char* bytes, long byteCount, uint32_t encoding, unichar* out,
                              long capacityUnits, long* unitsWritten);

} // extern "C"

// Internal variant of convertUTF8ToUnicode that also reports the units
// written (the exported one cannot, callers pre-size their buffer).
int convertUTF8ToUnicodeCounting(const char* bytes, long byteCount, unichar* out,
                                 long capacityUnits, long* unitsWritten);

// Conversion statuses. The numbers are the platform converter's, so code
// that compared against them keeps working; anything non-zero is a failure.
inline constexpr int kTextConversionOK = 0;
inline constexpr int kTextConversionBadArgument = -50;        // negative count, null buffer
inline constexpr int kTextConversionNoConverter = -8738;      // encoding not supported
inline constexpr int kTextConversionMalformedInput = -8739;   // invalid or truncated sequence
inline constexpr int kTextConversionUndefinedElement = -8740; // valid but unmapped character
inline constexpr int kTextConversionOutputBufferFull = -8785; // the output did not fit

// Same as convertUnicodeToUTF8, also reporting the bytes written.
int convertUnicodeToUTF8Counting(const unichar* units, long unitCount, char* out,
                                 long capacityBytes, long* bytesWritten);

// A rep built by the caller from a unit predicate (the stand-in for a
// platform character set's bitmap); the caller owns the 8192 bytes.
template <typename Predicate>
void fillCharacterSetRep(CharacterSetRep* rep, Predicate isMember)
{
    for (int i = 0; i < kCharacterSetRepSize; ++i)
        rep[i] = 0;
    for (int c = 0; c < kCharsTableSize; ++c)
        if (isMember(unichar(c)))
            rep[c >> 3] |= (unsigned char)(1u << (c & 7));
}

namespace varno {
// The five tables, as the string category offers them.
inline const unichar* umlautsCharsTable() { return initUmlautsCharsTable(); }
inline const unichar* upperCharsTable() { return initUpperCharsTable(); }
inline const unichar* lowerCharsTable() { return initLowerCharsTable(); }
inline const unichar* upperUmlautsCharsTable() { return initUpperUmlautsCharsTable(); }
inline const unichar* lowerUmlautsCharsTable() { return initLowerUmlautsCharsTable(); }
} // namespace varno

namespace varno::testing {
// Tests only. Feeds the converters in pieces of at most this many bytes or
// units (0 restores ICU's own limit), so piece boundaries can be checked
// with short texts.
void setConversionChunkLimit(long elements);
// Tests only. Makes the next count table or rep allocations fail.
void failNextCharacterTableAllocations(int count);
} // namespace varno::testing
