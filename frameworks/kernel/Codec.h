#pragma once
// Byte forms the store writes: UTF-16LE strings, the little-endian lists of
// linked nodes, rows and parents, and the stable hashes that key atoms.
// Internal to the kernel.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtEndian>

namespace kernel::codec {

// Strings are kept as their UTF-16 code units, little-endian, so that every
// string (lone surrogates included) reads back unit for unit.
QByteArray utf16le(const QString& string);
// NO for an odd number of bytes.
bool fromUtf16le(const QByteArray& bytes, QString* string);

// A heavy string (one kept apart, in the payload table) as a file of the
// given format holds it. Up to format 2: its UTF-16LE units. From format 3
// a tag byte comes first: kStoredLatin1, then one byte a unit (every unit
// below 0x100, the common case, half the bytes to write and sync), or
// kStoredUtf16, then the UTF-16LE units.
inline constexpr qint64 kFirstTaggedTextFormat = 3;
inline constexpr char kStoredLatin1 = 1;
inline constexpr char kStoredUtf16 = 2;
QByteArray storedHeavyText(const QString& string, qint64 format);
// NO for bytes that are no such string (an unknown tag, an odd number of
// UTF-16 bytes, no tag at all).
bool heavyTextFromStored(const QByteArray& bytes, qint64 format, QString* string);

// Stable across runs and hosts (the first 8 bytes of SHA-256). Strings are
// hashed case-folded, so that a case-insensitive look-up finds its bucket.
quint64 textHash(const QString& string);
// The same for a string that is its own QString::toCaseFolded already.
quint64 foldedTextHash(const QString& folded);
quint64 dataHash(const QByteArray& data);

// CRC-32C (Castagnoli), the check of every stored node row. crc is the
// value so far (0 to begin).
// With the processor's instruction where there is one.
quint32 crc32c(quint32 crc, const void* bytes, size_t count);
// The same by table, on any processor.
quint32 crc32cPortable(quint32 crc, const void* bytes, size_t count);

inline void putU8(QByteArray& out, quint8 v)
{
    out.append(char(v));
}
inline void putU16(QByteArray& out, quint16 v)
{
    char b[2];
    qToLittleEndian(v, b);
    out.append(b, 2);
}
inline void putU32(QByteArray& out, quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}
inline quint16 getU16(const char* p)
{
    return qFromLittleEndian<quint16>(p);
}
inline quint32 getU32(const char* p)
{
    return qFromLittleEndian<quint32>(p);
}

// Entry sizes of the stored lists.
inline constexpr int kLinkEntrySize = 7;   // u8 net index, u32 ID, u16 count
inline constexpr int kRowEntrySize = 4;    // u32 ID (a row of the table's own net)
inline constexpr int kParentEntrySize = 5; // u8 net index, u32 ID

} // namespace kernel::codec
