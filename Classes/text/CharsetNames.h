#pragma once
// Charset labels, as web pages, feeds, mail and HTTP headers write them
// (registered names, aliases, misspellings, even language codes), turned
// into the platform's CF-style encoding numbers and its string-encoding
// numbers (StringEncodings.h).
//
// A CF-style number is the platform's published CFStringEncoding value; for
// every character set this library converts it equals the text-encoding
// value of TextEncodings.h. Availability means that an ICU converter for the
// encoding opens here.

#include "Classes/text/StringEncodings.h"
#include "Classes/text/TextEncodings.h"

#include <QtCore/QString>

#include <cstdint>

using CFStringEncoding = uint32_t;

inline constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFF;
// Two Czech encodings of this library's own (no platform number exists).
inline constexpr CFStringEncoding kCFStringEncodingKamenicky = 0xA001;
inline constexpr CFStringEncoding kCFStringEncodingKOI8_CS2 = 0xA002;

inline constexpr varno::StringEncoding kStringEncodingInvalid = 0xFFFFFFFF;
inline constexpr varno::StringEncoding kStringEncodingKamenicky =
    0xFFFFFFF0; // -16 as a signed number
inline constexpr varno::StringEncoding kStringEncodingKOI8_CS2 = 0xFFFFFFF1; // -15

extern "C" {

// The label normalised (lower case; "-", "_", blank, apostrophe, double
// quote and "." removed) and looked up by its number, then by its name.
// Invalid for a null label, one of at most 2 units, or an unknown one.
CFStringEncoding charset2CFStringEncoding(const QString* label);
// A Mac script name (the rest of a label after "mac" or "xmac", already
// normalised) to its Mac encoding; null or empty gives MacRoman (0).
CFStringEncoding macEncoding(const QString* name);
// charset2CFStringEncoding converted to a string encoding: ShiftJIS gives 8,
// the two Czech encodings their private numbers, any other available
// encoding its string encoding. Otherwise kStringEncodingInvalid and the log
// line "Unknown/Unsupported encoding: <label>" (not for a null or empty
// label, "auto" in any case, "/", "0", "<" or ">").
varno::StringEncoding charset2NSStringEncoding(const QString* label);

// The comparisons of the name rules; a null pointer or a null string is nil.
// equalStrings: false for nil or different lengths, true for two empty
// strings, else literal equality.
bool equalStrings(const QString* a, const QString* b);
// containsSubstring: false for nil or an empty a; b shorter than a: whether a
// holds b literally (an empty b is found nowhere); the same length: equality;
// b longer: false.
bool containsSubstring(const QString* a, const QString* b);

} // extern "C"

namespace varno {

// The receiver as a label, through the two functions above.
CFStringEncoding CFEncodingFromName(const QString& self);
StringEncoding NSEncodingFromName(const QString& self);
// The encoding to read text labelled so, as browsers read it: NSEncodingFromName
// except that windows-31j is Shift_JIS (Windows' form), gb2312 (EUC-CN) GBK,
// gb18030 GB 18030, tis-620 Windows Thai, koi8-u KOI8-U, big5-hkscs
// Big5-HKSCS, utf-16be and utf-16le their byte orders, and ISO Latin 1 and
// US-ASCII Windows Latin 1. Writers keep NSEncodingFromName.
StringEncoding readingEncodingFromName(const QString& self);

// CF-style number to string encoding: the small numbers of StringEncodings.h
// where one exists (DOSJapanese is 8, Unicode 10, MacRoman 30, ...), the two
// private numbers for the Czech encodings, else 0x80000000 | number.
// kCFStringEncodingInvalidId stays invalid.
StringEncoding stringEncodingForCFStringEncoding(CFStringEncoding encoding);
// The reverse: kCFStringEncodingInvalidId for numbers that name nothing.
CFStringEncoding cfStringEncodingForStringEncoding(StringEncoding encoding);
// Whether text in the encoding can be converted here (an ICU converter
// opens, or it is one of the two Czech encodings).
bool isCFStringEncodingAvailable(CFStringEncoding encoding);

} // namespace varno
