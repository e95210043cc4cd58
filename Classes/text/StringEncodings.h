#pragma once
// String encodings, strings made from bytes, and text files read and written
// in an encoding.
//
// A StringEncoding is the platform's string-encoding number: the small
// numbers below, or 0x80000000 | a text-encoding value (TextEncodings.h) for
// every other character set. Unicode forms are converted here; every other
// character set goes through the ICU converter named in TextEncodings.h.
// Conversions are strict: bytes that are not valid in the encoding, or
// characters the encoding cannot hold, fail instead of being replaced.

#include "Classes/text/CharacterTables.h"
#include "Classes/text/TextEncodings.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <cstdint>

namespace varno {
using StringEncoding = uint32_t;
} // namespace varno

inline constexpr varno::StringEncoding kStringEncodingASCII = 1;
inline constexpr varno::StringEncoding kStringEncodingNEXTSTEP = 2;
inline constexpr varno::StringEncoding kStringEncodingJapaneseEUC = 3;
inline constexpr varno::StringEncoding kStringEncodingUTF8 = 4;
inline constexpr varno::StringEncoding kStringEncodingISOLatin1 = 5;
inline constexpr varno::StringEncoding kStringEncodingSymbol = 6;
inline constexpr varno::StringEncoding kStringEncodingNonLossyASCII =
    7; // ASCII with \uXXXX escapes
inline constexpr varno::StringEncoding kStringEncodingShiftJIS = 8;
inline constexpr varno::StringEncoding kStringEncodingISOLatin2 = 9;
inline constexpr varno::StringEncoding kStringEncodingUnicode = 10; // UTF-16 with a byte-order mark
inline constexpr varno::StringEncoding kStringEncodingWindowsCP1251 = 11;
inline constexpr varno::StringEncoding kStringEncodingWindowsCP1252 = 12;
inline constexpr varno::StringEncoding kStringEncodingWindowsCP1253 = 13;
inline constexpr varno::StringEncoding kStringEncodingWindowsCP1254 = 14;
inline constexpr varno::StringEncoding kStringEncodingWindowsCP1250 = 15;
inline constexpr varno::StringEncoding kStringEncodingISO2022JP = 21;
inline constexpr varno::StringEncoding kStringEncodingMacOSRoman = 30;
inline constexpr varno::StringEncoding kStringEncodingUTF16BigEndian = 0x90000100;
inline constexpr varno::StringEncoding kStringEncodingUTF16LittleEndian = 0x94000100;
inline constexpr varno::StringEncoding kStringEncodingUTF32 = 0x8C000100; // with a byte-order mark
inline constexpr varno::StringEncoding kStringEncodingUTF32BigEndian = 0x98000100;
inline constexpr varno::StringEncoding kStringEncodingUTF32LittleEndian = 0x9C000100;

// Passed to the file readers: find the encoding (so are all values from
// 0xFFFFFFF0 up).
inline constexpr varno::StringEncoding kStringEncodingDetect = 0;
// Reported by the file readers when the text was neither marked nor valid
// UTF-8 and was read by the legacy reader (see stringWithContentsOfFile).
inline constexpr varno::StringEncoding kStringEncodingLegacy = 0xFFFFFFFF;
// The 8-bit encoding of the legacy reader. Windows-1252 with its five unused
// bytes read as the C1 controls of the same number, so it never fails.
inline constexpr varno::StringEncoding kStringEncodingLegacyDefault = kStringEncodingWindowsCP1252;

// The CF-style encodings are 0x80000000 | text encoding.
constexpr varno::StringEncoding stringEncodingForTextEncoding(TextEncoding encoding)
{
    return 0x80000000u | encoding;
}

namespace varno {

// True for 0 and every value from 0xFFFFFFF0 up.
bool isDetectStringEncoding(StringEncoding encoding);
// The text encoding behind a string encoding, or kTextEncodingUnknown for
// numbers that name none (NonLossyASCII included, which is ours alone).
TextEncoding textEncodingForStringEncoding(StringEncoding encoding);
// Whether strings can be converted to and from the encoding here.
bool isStringEncodingAvailable(StringEncoding encoding);

// Bytes to string. Null when the bytes are not valid in the encoding or the
// encoding is unknown; an empty (non-null) string for no bytes. A leading
// UTF-8 byte-order mark is dropped for UTF-8; Unicode and UTF32 consume their
// byte-order mark (big-endian without one); the endian forms keep it.
QString stringWithCString(const char* bytes, qint64 length, StringEncoding encoding);
// A null pointer gives null.
QString stringWithNullTerminatedCString(const char* cString, StringEncoding encoding);
QString stringWithData(const QByteArray& data, StringEncoding encoding);

// String to bytes. Null when the text holds a character the encoding cannot
// hold (a lone surrogate has no UTF-8 form); Unicode and UTF32 write a
// byte-order mark and host order. A null self gives null.
QByteArray dataUsingEncoding(const QString& self, StringEncoding encoding);

// ASCII for a text of units below 0x80 only (empty included), else UTF-8:
// both hold every text, and ASCII bytes are the same in both.
StringEncoding smallestEncoding(const QString& self);
StringEncoding fastestEncoding(const QString& self);

// The process-wide encoding of writeToFileUsingDefaultEncoding; UTF-8 until
// changed.
StringEncoding defaultEncoding();
void setDefaultEncoding(StringEncoding encoding);

// Whether the bytes (the start of a file, say) are text: UTF-16 with a
// byte-order mark or told by its NUL bytes, else no NUL byte and at most one
// control character in a hundred bytes.
bool isTextData(const QByteArray& sample);

// Reads a text file.
// - A real encoding is reported and used; null when the bytes are not valid
//   in it.
// - A detect value is reported first; then a byte-order mark (UTF-8, UTF-16
//   as Unicode, UTF-32 as UTF32), else UTF-16 of either byte order told by
//   its NUL bytes (text of mostly Latin characters), else valid UTF-8
//   decides, and that encoding is reported. When neither holds, kStringEncodingLegacy is
//   reported and the legacy reader returns text anyway: by a byte-order mark
//   with damaged characters replaced, else in kStringEncodingLegacyDefault.
// A file that cannot be read gives null and a log line; only regular files
// are read (a FIFO or a device is refused at once, never waited for).
// With maximumBytes at 0 or more only that much of the file's start is read
// (a character cut at the end is left out) and truncated (when given) tells
// whether the file held more.
QString stringWithContentsOfFile(const QString& path, StringEncoding encoding,
                                 StringEncoding* usedEncoding = nullptr, qint64 maximumBytes = -1,
                                 bool* truncated = nullptr);

// Writers. True on success; a file that cannot be written or a text the
// encoding cannot hold gives false and a log line. Either way the text is
// written beside the target and renamed over it (in place only where that
// would cut hard links, with the old contents kept aside until it is whole),
// so a failed write leaves the old file as it was. The Using forms report the
// encoding through usedEncoding (when given) before writing.
bool writeToFile(const QString& self, const QString& path, bool atomically,
                 StringEncoding encoding);
bool writeToFileUsingSmallestEncoding(const QString& self, const QString& path, bool atomically,
                                      StringEncoding* usedEncoding = nullptr);
bool writeToFileUsingFastestEncoding(const QString& self, const QString& path, bool atomically,
                                     StringEncoding* usedEncoding = nullptr);
bool writeToFileUsingDefaultEncoding(const QString& self, const QString& path, bool atomically,
                                     StringEncoding* usedEncoding = nullptr);

} // namespace varno
