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

// The bytes a path has in system calls, and back. A name that is no UTF-8
// keeps each byte of it that UTF-8 cannot read as an unpaired surrogate
// U+DC80..U+DCFF, so the path names the same file again (through these two
// only: Qt's own file classes cannot open it).
QByteArray fileSystemName(const QString& path);
QString pathFromFileSystemName(QByteArrayView name);
// Whether path holds such bytes.
bool hasEscapedBytes(const QString& path);
// The path as people read it: such bytes as the Latin 1 characters of
// their values (U+FFFD for C1 controls). Not a path for system calls.
QString displayNameOfPath(const QString& path);

} // namespace platform
