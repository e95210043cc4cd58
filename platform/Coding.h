#pragma once
// The small byte-level codings that parsers all over the program need: hex
// digits, well-formed UTF-8, big-endian integers and the byte form of a path
// for system calls. One copy here, so a fix reaches every reader.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <optional>

namespace platform {

// 0-15 for an ASCII hex digit in either case, -1 for anything else.
constexpr int hexDigitValue(char32_t c) noexcept
{
    if (c >= '0' && c <= '9') return int(c - '0');
    if (c >= 'a' && c <= 'f') return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F') return int(c - 'A' + 10);
    return -1;
}

// True when bytes are well-formed UTF-8: no overlong forms, no surrogates,
// nothing above U+10FFFF, no truncated or stray continuation bytes.
bool isStrictUtf8(QByteArrayView bytes) noexcept;

// Appends the decoded text of well-formed UTF-8 to out. On malformed input
// answers false and leaves out as it was.
bool appendStrictUtf8(QString& out, QByteArrayView bytes);

// The text of well-formed UTF-8, or nullopt.
std::optional<QString> decodeStrictUtf8(QByteArrayView bytes);

// The unsigned big-endian integer in the first `bytes` (1-8) bytes at p.
quint64 readBigEndian(const unsigned char* p, int bytes) noexcept;

// The low `bytes` (1-8) bytes of value, most significant first.
QByteArray bigEndianBytes(quint64 value, int bytes);

// The bytes a path has in system calls, and back.
QByteArray fileSystemName(const QString& path);
QString pathFromFileSystemName(QByteArrayView name);

} // namespace platform
