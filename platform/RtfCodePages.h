#pragma once
// Code pages of RTF text (\ansicpgN, \fcharsetN, the 8-bit escapes) and
// decoding text by character-set name for the markup that rich text reads.

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace platform {

// Stands for the Symbol font's own 8-bit set.
inline constexpr int kRtfSymbolCodePage = -2;

// The code page of an \fcharset value; documentCodePage for the default set
// (1) and for sets we do not know.
int rtfCodePageOfCharset(int charset, int documentCodePage);

// Decodes 8-bit RTF text in a Windows or Mac code page (through ICU). A code
// page ICU lacks is read as Windows Latin 1; undecodable bytes become U+FFFD.
QString decodeRtfBytes(const QByteArray& bytes, int codePage);

// The Windows Latin 1 byte of a UTF-16 unit, or -1 when it has none (the
// fallback written after \uN).
int windowsLatin1Byte(char16_t unit);

// Decodes text in the named character set (any name or alias ICU knows; a
// byte-order mark wins). ok is false when the name is unknown.
QString decodeTextWithCharset(const QByteArray& bytes, const QString& charset, bool* ok = nullptr);
// The character set that markup declares (byte-order mark, XML declaration,
// meta charset); empty when it declares none.
QString declaredCharset(const QByteArray& markup);

} // namespace platform
