#pragma once
// Byte forms the store writes: UTF-16LE strings, the little-endian lists of
// linked nodes, rows and parents, and the stable hashes that key atoms.
// Internal to the kernel.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <utility>
#include <vector>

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
// From format 5 the text of a compound (a heavy string that links its
// symbols) may be kept as kStoredGaps and the runs between its symbols
// (gapBytes): the symbols are linked anyway, so the text is not stored a
// second time.
inline constexpr qint64 kFirstGapCodedFormat = 5;
inline constexpr char kStoredGaps = 3;

// The symbols of a compound as the gap form needs them: how many links,
// each link's repeats, its string's length, whether the text holds it at a
// place, and its string appended to a text.
class TextSymbols {
public:
    virtual ~TextSymbols() = default;
    virtual qsizetype size() const = 0;
    virtual quint32 repeats(qsizetype link) const = 0;
    // -1: the symbol has no string at hand.
    virtual qsizetype length(qsizetype link) const = 0;
    virtual bool matches(qsizetype link, QStringView at) const = 0;
    // NO when the symbol's string cannot be had.
    virtual bool appendTo(qsizetype link, QString& text) const = 0;
};
// The runs between the symbols of text, in order (text = run, symbol, run,
// ..., symbol, run), after the kStoredGaps tag: the distinct runs, then the
// sequence of their indexes as (index, repeats) pairs. NO (out untouched)
// when the text is not its symbols in order with runs between them, or a
// run is longer than a few thousand units: the text is then stored whole.
bool gapBytes(QStringView text, const TextSymbols& symbols, QByteArray* out);
// The same from the places of the symbols in text, in order (start, length
// of each repeat), as atomizing found them: no symbol is compared.
bool gapBytesOfSpans(QStringView text, const std::vector<std::pair<qsizetype, qsizetype>>& spans,
                     QByteArray* out);
// The text back from those bytes (after the tag); NO for bytes that do not
// fit the symbols.
bool textFromGapBytes(QByteArrayView bytes, const TextSymbols& symbols, QString* text);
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
inline constexpr int kLinkEntrySize = 7;   // u8 net index, u32 ID, u16 count (to format 3)
inline constexpr int kRowEntrySize = 4;    // u32 ID (a row of the table's own net)
inline constexpr int kParentEntrySize = 5; // u8 net index, u32 ID

// From format 4 a container's links are packed, most in two or three bytes
// (a compound links hundreds of words of its own net, nearly all once): for
// each, the unsigned LEB128 varint of ID << 2 | other net << 1 | other count,
// then the count as a varint where it is not 1, then the net index (a byte)
// where it is not the container's own net.
inline constexpr qint64 kFirstPackedLinksFormat = 4;
inline constexpr int kMaxPackedLinkSize = 9; // 5 + 3 + 1

// Writes one link at out as a file of format stores it; answers the bytes
// written (at most kMaxPackedLinkSize, or kLinkEntrySize before format 4).
inline int putLink(char* out, qint64 format, int ownNet, int net, quint32 id, quint16 count)
{
    if (format < kFirstPackedLinksFormat) {
        out[0] = char(net);
        qToLittleEndian(id, out + 1);
        qToLittleEndian(count, out + 5);
        return kLinkEntrySize;
    }
    const bool otherNet = net != ownNet, otherCount = count != 1;
    int n = 0;
    auto varint = [&](quint64 v) {
        while (v >= 0x80) {
            out[n++] = char(v | 0x80);
            v >>= 7;
        }
        out[n++] = char(v);
    };
    varint(quint64(id) << 2 | quint64(otherNet) << 1 | quint64(otherCount));
    if (otherCount) varint(count);
    if (otherNet) out[n++] = char(net);
    return n;
}
void putLink(QByteArray& out, qint64 format, int ownNet, int net, quint32 id, quint16 count);

// Reads the stored links of a container of net ownNet, one at a time.
class LinkReader {
public:
    LinkReader(QByteArrayView bytes, qint64 format, int ownNet)
        : m_p(reinterpret_cast<const uchar*>(bytes.data())), m_end(m_p + bytes.size()),
          m_packed(format >= kFirstPackedLinksFormat), m_ownNet(ownNet)
    {
    }
    // The next link; NO at the end, and at bytes that are no link (the rest
    // is not read; damaged() tells).
    bool next(int* net, quint32* id, quint16* count)
    {
        if (m_p == m_end) return false;
        if (!m_packed) {
            if (m_end - m_p < kLinkEntrySize) return fail();
            *net = m_p[0];
            *id = qFromLittleEndian<quint32>(m_p + 1);
            *count = qFromLittleEndian<quint16>(m_p + 5);
            m_p += kLinkEntrySize;
            return true;
        }
        quint64 head;
        if (!varint(&head, 5) || head >> 34) return fail();
        *id = quint32(head >> 2);
        quint64 c = 1;
        if ((head & 1) && (!varint(&c, 3) || c > 0xFFFF)) return fail();
        *count = quint16(c);
        *net = m_ownNet;
        if (head & 2) {
            if (m_p == m_end) return fail();
            *net = *m_p++;
        }
        return true;
    }
    bool damaged() const { return m_damaged; }
    // How many links the bytes hold (up to the first that is none).
    static qsizetype count(QByteArrayView bytes, qint64 format, int ownNet)
    {
        if (format < kFirstPackedLinksFormat) return bytes.size() / kLinkEntrySize;
        LinkReader reader(bytes, format, ownNet);
        qsizetype n = 0;
        int net;
        quint32 id;
        quint16 c;
        while (reader.next(&net, &id, &c))
            ++n;
        return n;
    }

private:
    bool fail()
    {
        m_damaged = true;
        m_p = m_end;
        return false;
    }
    bool varint(quint64* value, int most)
    {
        quint64 v = 0;
        for (int shift = 0, k = 0; k < most; ++k, shift += 7) {
            if (m_p == m_end) return false;
            const uchar b = *m_p++;
            v |= quint64(b & 0x7F) << shift;
            if (!(b & 0x80)) {
                *value = v;
                return true;
            }
        }
        return false;
    }

    const uchar* m_p;
    const uchar* m_end;
    bool m_packed;
    bool m_damaged = false;
    int m_ownNet;
};

} // namespace kernel::codec
