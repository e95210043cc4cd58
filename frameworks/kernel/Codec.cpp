/*
 * Turns strings into the byte forms a store file keeps and back again, and computes the hashes and
 * checksums that go with them. The format number picks the form of a heavy string: bare UTF-16LE
 * units in old files, a leading tag byte in newer ones. The gap form keeps only what lies between
 * a compound's symbols, so reading it needs the same symbols, in the same order and with the same
 * repeats, as writing it did. Readers answer false for input that does not fit and set their
 * result only on success. Text hashes go through one SHA-256 helper, with the case folded first.
 */
#include "frameworks/kernel/Codec.h"

#include "frameworks/kernel/Tokenizer.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QHash>
#include <QtCore/QSysInfo>

#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace kernel::codec {

QByteArray utf16le(const QString& string)
{
    QByteArray out;
    out.resize(string.size() * 2);
    char* p = out.data();
    for (QChar c : string) {
        qToLittleEndian(c.unicode(), p);
        p += 2;
    }
    return out;
}

// *string is left alone when the answer is false. The bytes need not be aligned, since each unit
// is read through qFromLittleEndian().
bool fromUtf16le(const QByteArray& bytes, QString* string)
{
    if (bytes.size() % 2 != 0) return false;
    if (bytes.isEmpty()) {
        *string = QStringLiteral(""); // an empty string, not none
        return true;
    }
    QString out(bytes.size() / 2, Qt::Uninitialized);
    const char* p = bytes.constData();
    QChar* d = out.data();
    for (qsizetype i = 0; i < out.size(); ++i, p += 2)
        d[i] = QChar(qFromLittleEndian<quint16>(p));
    *string = out;
    return true;
}

// From the first tagged format on, U+00E9 alone becomes the bytes 01 E9, while U+20AC alone
// becomes 02 AC 20. One wide unit is enough to send the whole string to the two-byte form.
QByteArray storedHeavyText(const QString& string, qint64 format)
{
    if (format < kFirstTaggedTextFormat) return utf16le(string);
    const qsizetype n = string.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(string.utf16());
    QByteArray out(n + 1, Qt::Uninitialized);
    char* o = out.data();
    o[0] = kStoredLatin1;
    // Narrowed while it is checked (both loops the compiler vectorizes); a
    // unit past Latin-1 sends the string to its UTF-16 form.
    char16_t any = 0;
    // any gathers the bits of all units, so a single unit of 0x100 or more leaves it at 0x100 or
    // above. The loop has no early exit; the narrowed bytes are simply overwritten when the check
    // fails.
    for (qsizetype i = 0; i < n; ++i) {
        any |= units[i];
        o[i + 1] = char(units[i]);
    }
    // An empty string leaves any at 0 and is stored as the tag byte alone, which is why the reader
    // refuses input without a tag.
    if (any < 0x100) return out;
    out.resize(n * 2 + 1);
    // resize() may have moved the buffer, so the pointer is taken again before the tag and all
    // units are written over the narrowed attempt.
    o = out.data();
    o[0] = kStoredUtf16;
    for (qsizetype i = 0; i < n; ++i)
        qToLittleEndian(quint16(units[i]), o + 1 + 2 * i);
    return out;
}

bool heavyTextFromStored(const QByteArray& bytes, qint64 format, QString* string)
{
    if (format < kFirstTaggedTextFormat) return fromUtf16le(bytes, string);
    if (bytes.isEmpty()) return false;
    const QByteArrayView units = QByteArrayView(bytes).sliced(1);
    switch (bytes.front()) {
    case kStoredLatin1:
        *string = units.isEmpty() ? QStringLiteral("") : QString::fromLatin1(units);
        return true;
    case kStoredUtf16:
        return fromUtf16le(units.toByteArray(), string);
    // kStoredGaps ends here too: that form cannot be read without the symbols and belongs to
    // textFromGapBytes().
    default:
        return false;
    }
}

namespace {

// Seven bits a byte, lowest first, with the top bit set on all but the last: 300 becomes AC 02.
// Zero still takes one byte.
void putVarint(QByteArray& out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char(v | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

// Moves p past what it read, also when it fails, so a caller has to give up on false. It fails
// when the input ends inside a number or when a tenth byte still asks for another.
bool getVarint(const uchar*& p, const uchar* end, quint64* value)
{
    quint64 v = 0;
    for (int shift = 0; shift < 64 && p != end; shift += 7) {
        const uchar b = *p++;
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80)) {
            *value = v;
            return true;
        }
    }
    return false;
}

// Runs between words are short: a longer one means the text is not what
// its symbols say (or an odd one), and it is stored whole.
constexpr qsizetype kLongestGap = 4096;

} // namespace

namespace {

// The bytes of the runs between symbols, each run given as (start, length).
QByteArray encodeGaps(QStringView text, const std::vector<std::pair<qsizetype, qsizetype>>& gaps);

} // namespace

// Looks for each repeat of each symbol at the first place after the one before, and notes the run
// skipped on the way. For the text "a, b" with the symbols "a" and "b" the runs are (0, 0), (1, 2)
// and (4, 0). Empty runs are noted too, so there is always one run more than there are repeats.
bool gapBytes(QStringView text, const TextSymbols& symbols, QByteArray* out)
{
    const qsizetype n = text.size();
    std::vector<std::pair<qsizetype, qsizetype>> gaps; // start, length
    qsizetype pos = 0;
    for (qsizetype k = 0; k < symbols.size(); ++k) {
        const qsizetype length = symbols.length(k);
        // -1 means the symbol has no string at hand, and a length of 0 would not move the search
        // on; neither can be coded.
        if (length <= 0) return false;
        for (quint32 r = symbols.repeats(k); r > 0; --r) {
            qsizetype at = pos;
            // The search stops at the text's end or at the longest run allowed, whichever comes
            // first. With less than length units left, last lies before pos, the loop does not run
            // and the text is refused.
            const qsizetype last = std::min(n - length, pos + kLongestGap);
            while (at <= last && !symbols.matches(k, text.mid(at, length)))
                ++at;
            if (at > last) return false;
            gaps.emplace_back(pos, at - pos);
            pos = at + length;
        }
    }
    if (n - pos > kLongestGap) return false;
    gaps.emplace_back(pos, n - pos);
    *out = encodeGaps(text, gaps);
    return true;
}

// Only the places are checked here, not the words. The spans must follow the links of the compound
// with all their repeats, because textFromGapBytes() puts the symbols back by that count alone.
bool gapBytesOfSpans(QStringView text, const std::vector<std::pair<qsizetype, qsizetype>>& spans,
                     QByteArray* out)
{
    std::vector<std::pair<qsizetype, qsizetype>> gaps;
    gaps.reserve(spans.size() + 1);
    qsizetype pos = 0;
    for (const auto& [start, length] : spans) {
        // A span that begins before the end of the last one is out of order or overlaps it; the
        // run before it would have a negative length.
        if (start < pos || start - pos > kLongestGap || start + length > text.size()) return false;
        gaps.emplace_back(pos, start - pos);
        pos = start + length;
    }
    if (text.size() - pos > kLongestGap) return false;
    gaps.emplace_back(pos, text.size() - pos);
    *out = encodeGaps(text, gaps);
    return true;
}

namespace {

// The runs "", ", " and "" of the text "a, b" become 03, then 02 (two distinct runs), 00 (the
// empty one), 04 2C 20 (length 2, narrow), then the pairs 00 01, 01 01 and 00 01.
QByteArray encodeGaps(QStringView text, const std::vector<std::pair<qsizetype, qsizetype>>& gaps)
{
    // The keys are views into text, not copies, so text must stay unchanged until the function
    // returns.
    QHash<QStringView, quint32> index;
    std::vector<QStringView> distinct;
    std::vector<quint32> sequence;
    sequence.reserve(gaps.size());
    for (const auto& [start, length] : gaps) {
        const QStringView gap = text.mid(start, length);
        auto it = index.constFind(gap);
        if (it == index.constEnd()) {
            it = index.insert(gap, quint32(distinct.size()));
            distinct.push_back(gap);
        }
        sequence.push_back(*it);
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(distinct.size()) * 4 + qsizetype(sequence.size()) / 2 + 8);
    bytes.append(kStoredGaps);
    putVarint(bytes, distinct.size());
    for (QStringView gap : distinct) {
        bool wide = false;
        for (QChar c : gap)
            wide = wide || c.unicode() >= 0x100;
        // The low bit tells the width and the rest the length in units: one wide unit gives the
        // head 3, one narrow unit 2. The width is chosen for each run, so one wide run does not
        // double the others.
        putVarint(bytes, quint64(gap.size()) << 1 | (wide ? 1 : 0));
        for (QChar c : gap) {
            if (wide) {
                char b[2];
                qToLittleEndian(quint16(c.unicode()), b);
                bytes.append(b, 2);
            } else {
                bytes.append(char(c.unicode()));
            }
        }
    }
    // Equal neighbours fold into one pair: the sequence 0, 1, 1, 1, 0 is written as (0, 1), (1,
    // 3), (0, 1).
    for (size_t i = 0; i < sequence.size();) {
        size_t j = i + 1;
        while (j < sequence.size() && sequence[j] == sequence[i])
            ++j;
        putVarint(bytes, sequence[i]);
        putVarint(bytes, j - i);
        i = j;
    }
    return bytes;
}

} // namespace

bool textFromGapBytes(QByteArrayView bytes, const TextSymbols& symbols, QString* text)
{
    const uchar* p = reinterpret_cast<const uchar*>(bytes.data());
    const uchar* const end = p + bytes.size();
    quint64 count = 0;
    // Each distinct run takes at least its one head byte, so a count above the bytes left cannot
    // be true. Checking it here also keeps reserve() below from asking for memory on the word of
    // damaged bytes.
    if (!getVarint(p, end, &count) || count > quint64(end - p)) return false;
    std::vector<QString> distinct;
    distinct.reserve(size_t(count));
    for (quint64 i = 0; i < count; ++i) {
        quint64 head = 0;
        if (!getVarint(p, end, &head)) return false;
        const quint64 length = head >> 1;
        const bool wide = head & 1;
        // The length is bounded first, so that doubling it cannot overflow. The bytes left are
        // then compared before the loop reads without further checks.
        if (length > quint64(kLongestGap) || quint64(end - p) < length * (wide ? 2 : 1))
            return false;
        QString gap(qsizetype(length), Qt::Uninitialized);
        for (quint64 k = 0; k < length; ++k) {
            gap[qsizetype(k)] = wide ? QChar(qFromLittleEndian<quint16>(p)) : QChar(char16_t(*p));
            p += wide ? 2 : 1;
        }
        distinct.push_back(std::move(gap));
    }
    // One run before each symbol and one after the last.
    quint64 runs = 1;
    for (qsizetype k = 0; k < symbols.size(); ++k)
        runs += symbols.repeats(k);
    QString out;
    qsizetype link = 0;
    quint32 left = symbols.size() ? symbols.repeats(0) : 0;
    quint64 placed = 0;
    while (placed < runs) {
        quint64 which = 0, repeats = 0;
        // repeats must be at least 1, or the loop would not advance, and may not go past the runs
        // still expected.
        if (!getVarint(p, end, &which) || !getVarint(p, end, &repeats) ||
            which >= distinct.size() || repeats == 0 || repeats > runs - placed)
            return false;
        for (quint64 r = 0; r < repeats; ++r) {
            out += distinct[size_t(which)];
            // The last run has no symbol after it, so the loop leaves before it asks for one.
            if (++placed == runs) break;
            // Steps over links with no repeats. If left is still 0 afterwards, the links are used
            // up while runs are still due.
            while (left == 0 && link + 1 < symbols.size())
                left = symbols.repeats(++link);
            if (left == 0 || !symbols.appendTo(link, out)) return false;
            --left;
        }
    }
    // Bytes left over mean that the data belongs to other symbols or is damaged. *text is set only
    // after this check.
    if (p != end) return false;
    *text = std::move(out);
    return true;
}

void putLink(QByteArray& out, qint64 format, int ownNet, int net, quint32 id, quint16 count)
{
    // Large enough for both forms: a packed link takes at most 9 bytes, an unpacked entry 7.
    char bytes[kMaxPackedLinkSize];
    out.append(bytes, putLink(bytes, format, ownNet, net, id, count));
}

namespace {

// Filled at compile time. Entry i is what eight single-bit steps, lowest bit first, make of the
// byte i: for 0x80 seven plain shifts leave 1, and the eighth step gives 0x82F63B78.
struct Crc32cTable {
    quint32 entries[256];
    constexpr Crc32cTable() : entries()
    {
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            entries[i] = c;
        }
    }
};

constexpr Crc32cTable kCrc32c;

// Works on the raw register. The inversion before and after is left to the public functions, so
// that this and the hardware loop can stand in for each other.
quint32 crc32cTable(quint32 crc, const uchar* p, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = kCrc32c.entries[(crc ^ p[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// The processor's CRC-32C instruction (SSE 4.2), eight bytes at a time.
__attribute__((target("sse4.2"))) quint32 crc32cHardware(quint32 crc, const uchar* p, size_t count)
{
    quint64 c = crc;
    for (; count >= 8; count -= 8, p += 8) {
        quint64 word;
        // Copied rather than read through a cast pointer, since p may have any alignment.
        std::memcpy(&word, p, 8);
        c = __builtin_ia32_crc32di(c, word);
    }
    quint32 c32 = quint32(c);
    for (; count > 0; --count, ++p)
        c32 = __builtin_ia32_crc32qi(c32, *p);
    return c32;
}

// Asked once, when the program's statics are set up. A caller that runs before that sees false and
// takes the table, which gives the same value.
const bool kHasHardwareCrc = __builtin_cpu_supports("sse4.2");
#endif

} // namespace

// Inverting on the way in undoes the inversion of the call before, so a check can be taken in
// pieces: crc32c(crc32c(0, a), b) equals the check of a followed by b. A count of 0 gives crc
// back.
quint32 crc32c(quint32 crc, const void* bytes, size_t count)
{
    const auto* p = static_cast<const uchar*>(bytes);
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (kHasHardwareCrc) return ~crc32cHardware(~crc, p, count);
#endif
    return ~crc32cTable(~crc, p, count);
}

quint32 crc32cPortable(quint32 crc, const void* bytes, size_t count)
{
    return ~crc32cTable(~crc, static_cast<const uchar*>(bytes), count);
}

namespace {

// The first eight bytes of the SHA-256 of the bytes, little-endian. OpenSSL
// uses the processor's SHA instructions where there are some: a text of a
// few kilobytes hashes several times faster than by QCryptographicHash.
quint64 sha256FirstEight(const void* bytes, size_t size)
{
    // The digest fetched once and a context kept by each thread: fetching
    // and making them cost about as much as hashing a short text.
    static EVP_MD* const sha256 = EVP_MD_fetch(nullptr, "SHA256", nullptr);
    struct ContextFree {
        void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
    };
    // A context holds the state of one digest, so threads must not share it. EVP_DigestInit_ex()
    // starts it anew at each call.
    thread_local const std::unique_ptr<EVP_MD_CTX, ContextFree> context(EVP_MD_CTX_new());
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // Whatever fails in OpenSSL, the fallback hashes the same bytes with the same algorithm. The
    // value must not depend on the path taken, as stored hashes are compared with it.
    if (!sha256 || !context || EVP_DigestInit_ex(context.get(), sha256, nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes, size) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest, &length) != 1 || length < 8) {
        const QByteArray fallback = QCryptographicHash::hash(
            QByteArrayView(static_cast<const char*>(bytes), qsizetype(size)),
            QCryptographicHash::Sha256);
        return qFromLittleEndian<quint64>(fallback.constData());
    }
    return qFromLittleEndian<quint64>(digest);
}

} // namespace

namespace {

// YES when the string is Latin-1 that case folding leaves as it is (text a
// case-insensitive net has folded already, mostly), so the hash needs no
// folded copy. NO sends any other string through toCaseFolded().
bool foldsToItself(const QString& string)
{
    const bool* fixed = Tokenizer::latin1Folds().fixed;
    const char16_t* p = reinterpret_cast<const char16_t*>(string.constData());
    const qsizetype n = string.size();
    // The test against 0x100 has to come first, since it keeps the index inside the Latin-1 table.
    for (qsizetype i = 0; i < n; ++i)
        if (p[i] >= 0x100 || !fixed[p[i]]) return false;
    return true;
}

} // namespace

quint64 textHash(const QString& string)
{
    return foldedTextHash(foldsToItself(string) ? string : string.toCaseFolded());
}

// The caller vouches that the string is folded; nothing checks it, and an unfolded one gets a hash
// that textHash() would not give. Both branches hash the same little-endian units, so the host's
// byte order does not show in the result.
quint64 foldedTextHash(const QString& folded)
{
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        // The units are little-endian in memory already: no copy to hash.
        return sha256FirstEight(folded.utf16(), size_t(folded.size()) * 2);
    }
    const QByteArray bytes = utf16le(folded);
    return sha256FirstEight(bytes.constData(), size_t(bytes.size()));
}

quint64 dataHash(const QByteArray& data)
{
    return sha256FirstEight(data.constData(), size_t(data.size()));
}

} // namespace kernel::codec
