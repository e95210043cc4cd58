/*
 * Converts between bytes and strings in a chosen encoding, and reads and writes text files on top
 * of that. codecFor turns an encoding number into a Codec, on which both decodeBytes and
 * dataUsingEncoding switch, so an unknown encoding fails in both directions.
 * stringWithContentsOfFile decodes in the given encoding, or detects one and falls back to
 * legacyDecode. The writeToFile functions encode the whole text before the file is replaced.
 * Failure is a null string or null byte array, and empty text is a success. The default encoding
 * is the only state shared between calls.
 */
#include "Classes/text/StringEncodings.h"

#include "platform/Base.h"
#include "platform/Coding.h"
#include "platform/FileSystem.h"
#include "platform/Log.h"
#include "platform/RegularFile.h"

#include <QtCore/QFile>

#include <unicode/ucnv.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>

using varno::StringEncoding;

namespace {

// Only writing depends on the host's byte order: the marked forms are written in it, while marked
// forms that lack their mark are read as big-endian on every host.
constexpr bool kHostIsBigEndian = std::endian::native == std::endian::big;

// Holds for the whole process, and is UTF-8 until setDefaultEncoding changes it.
std::atomic<StringEncoding> g_defaultEncoding{kStringEncodingUTF8};

// How a string encoding is converted.
enum class Form {
    // Unknown encoding: decodeBytes answers false for it and dataUsingEncoding a null array.
    None,
    Utf8,
    Utf16Marked, // byte-order mark read and written, big-endian without one
    Utf16BE,
    Utf16LE,
    // The mark is handled as in Utf16Marked, with four bytes instead of two.
    Utf32Marked,
    Utf32BE,
    Utf32LE,
    NonLossyAscii,
    Icu,
};

// icuName is set for Form::Icu alone, and codecFor never returns that form without a name.
struct Codec {
    Form form = Form::None;
    const char* icuName = nullptr;
};

Codec codecFor(StringEncoding encoding)
{
    // These three are settled before the lookup. The non-lossy form has to be, because
    // textEncodingForStringEncoding has no case for it.
    if (encoding == kStringEncodingUTF8) return {Form::Utf8};
    if (encoding == kStringEncodingUnicode) return {Form::Utf16Marked};
    if (encoding == kStringEncodingNonLossyASCII) return {Form::NonLossyAscii};

    const TextEncoding text = varno::textEncodingForStringEncoding(encoding);
    if (text == kTextEncodingUnknown) return {};
    const uint32_t base = textEncodingBase(text);
    // For bases in this range the format part alone picks the byte layout. A format not listed in
    // the switch goes on to the lookup by ICU name, like every other base.
    if (base >= 0x0100 && base <= 0x01FF) {
        switch (textEncodingFormat(text)) {
        case kUnicode16BitFormat:
            return {Form::Utf16Marked};
        case kUnicodeUTF8Format:
            return {Form::Utf8};
        case kUnicode32BitFormat:
            return {Form::Utf32Marked};
        case kUnicodeUTF16BEFormat:
            return {Form::Utf16BE};
        case kUnicodeUTF16LEFormat:
            return {Form::Utf16LE};
        case kUnicodeUTF32BEFormat:
            return {Form::Utf32BE};
        case kUnicodeUTF32LEFormat:
            return {Form::Utf32LE};
        default:
            break; // UTF-7, SCSU: ICU's
        }
    }
    const char* name = icuConverterNameForTextEncoding(text);
    if (!name) return {};
    return {Form::Icu, name};
}

// ---- Decoding ---------------------------------------------------------------

bool isAsciiBytes(const unsigned char* bytes, qint64 length)
{
    for (qint64 i = 0; i < length; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

// Well-formed UTF-8 only: no overlong forms, surrogates or values past
// U+10FFFF.
bool decodeUtf8(const unsigned char* bytes, qint64 length, QString* out)
{
    // The text is built in a local and handed over only on success, so a failed decode leaves *out
    // as it was. The other decoders below keep the same rule.
    QString result;
    if (!platform::appendStrictUtf8(result,
                                    QByteArrayView(reinterpret_cast<const char*>(bytes), length)))
        return false;
    *out = result;
    return true;
}

// Any 16-bit units, lone surrogates included (a string may hold them).
bool decodeUtf16(const unsigned char* bytes, qint64 length, bool bigEndian, QString* out)
{
    // An odd byte cannot form a unit, so the whole input is refused. legacyDecode drops such a
    // byte beforehand, and stringWithContentsOfFile retries a cut file with fewer bytes.
    if (length % 2) return false;
    QString result(length / 2, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(result.data());
    for (qint64 i = 0; i < length / 2; ++i) {
        const unsigned a = bytes[2 * i], b = bytes[2 * i + 1];
        // The bytes 20 AC give U+20AC in big-endian order and U+AC20 in little-endian order.
        dst[i] = char16_t(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    *out = result;
    return true;
}

// Stricter than decodeUtf16: a surrogate value or one past U+10FFFF fails the whole text, as does
// a length that is not a multiple of four.
bool decodeUtf32(const unsigned char* bytes, qint64 length, bool bigEndian, QString* out)
{
    if (length % 4) return false;
    // Four bytes give at most two units, so half the byte count is always enough. Eight bytes
    // holding U+0041 and U+1F600 get room for four units and use three, and truncate removes the
    // rest.
    QString result(length / 2, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(result.data());
    qint64 n = 0;
    for (qint64 i = 0; i < length; i += 4) {
        const unsigned char* p = bytes + i;
        const char32_t c = bigEndian ? (char32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3])
                                     : (char32_t(p[3]) << 24 | p[2] << 16 | p[1] << 8 | p[0]);
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        if (c >= 0x10000) {
            dst[n++] = QChar::highSurrogate(c);
            dst[n++] = QChar::lowSurrogate(c);
        } else {
            dst[n++] = char16_t(c);
        }
    }
    result.truncate(n);
    *out = result;
    return true;
}

int hexValue(unsigned char b)
{
    return platform::hexDigitValue(b);
}

// ASCII where \uXXXX is a unit, \ooo an octal byte value and \\ a
// backslash; any other backslash stands for itself.
bool decodeNonLossyAscii(const unsigned char* bytes, qint64 length, QString* out)
{
    // A byte of 0x80 or more fails the whole text, since this form writes everything outside ASCII
    // as an escape.
    if (!isAsciiBytes(bytes, length)) return false;
    // An escape is longer than the single unit it stands for, so the result never needs more units
    // than there are bytes.
    QString result(length, Qt::Uninitialized);
    char16_t* dst = reinterpret_cast<char16_t*>(result.data());
    qint64 n = 0;
    for (qint64 i = 0; i < length; ++i) {
        const unsigned char b = bytes[i];
        if (b == '\\' && i + 1 < length) {
            const unsigned char next = bytes[i + 1];
            // A doubled backslash is taken as a pair before the other escapes are looked at. So
            // two backslashes followed by u0041 give one backslash and the text "u0041", not the
            // letter "A", which undoes the doubling in encodeNonLossyAscii.
            if (next == '\\') {
                dst[n++] = u'\\';
                ++i;
                continue;
            }
            // The last hex digit sits at i + 5, so that index must exist. If the escape is cut
            // short or holds another character, control falls through to the end of the loop and
            // the backslash is kept as text.
            if (next == 'u' && i + 5 < length) {
                int v = 0;
                bool ok = true;
                for (int k = 2; k < 6 && ok; ++k) {
                    const int h = hexValue(bytes[i + k]);
                    ok = h >= 0;
                    v = v << 4 | h;
                }
                if (ok) {
                    dst[n++] = char16_t(v);
                    i += 5;
                    continue;
                }
            }
            // The first digit stops at 3 so that the value fits in one byte: \351 is 3 * 64 + 5 *
            // 8 + 1 = 233, stored as U+00E9, while \400 stays as four characters.
            if (next >= '0' && next <= '3' && i + 3 < length && bytes[i + 2] >= '0' &&
                bytes[i + 2] <= '7' && bytes[i + 3] >= '0' && bytes[i + 3] <= '7') {
                dst[n++] =
                    char16_t((next - '0') << 6 | (bytes[i + 2] - '0') << 3 | (bytes[i + 3] - '0'));
                i += 3;
                continue;
            }
        }
        dst[n++] = char16_t(b);
    }
    result.truncate(n);
    *out = result;
    return true;
}

bool decodeIcu(const char* name, const char* bytes, qint64 length, QString* out)
{
    if (length > std::numeric_limits<int32_t>::max() / 2) return false;
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        platform::log(QStringLiteral("stringWithCString: No converter for '%1'.")
                          .arg(QString::fromLatin1(name)));
        return false;
    }
    // By default ICU puts U+FFFD in place of malformed bytes and reports success. Stopping instead
    // turns them into a failed status, so that the caller can try another reading.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    // Two units per byte hold every converter's output but SCSU's worst
    // case; the overflow answer tells the exact size then.
    int32_t capacity = int32_t(length) * 2 + 2;
    QString result(capacity, Qt::Uninitialized);
    int32_t written = ucnv_toUChars(converter, reinterpret_cast<UChar*>(result.data()), capacity,
                                    bytes, int32_t(length), &status);
    if (status == U_BUFFER_OVERFLOW_ERROR) {
        // ICU functions return at once when they are given a failed status, so it is cleared
        // before the second try. written now holds the length needed without the terminating NUL,
        // hence the one unit more.
        status = U_ZERO_ERROR;
        capacity = written + 1;
        result = QString(capacity, Qt::Uninitialized);
        written = ucnv_toUChars(converter, reinterpret_cast<UChar*>(result.data()), capacity, bytes,
                                int32_t(length), &status);
    }
    // Closed before the status is judged, so that the converter is released on failure as well.
    ucnv_close(converter);
    if (U_FAILURE(status)) return false;
    result.truncate(written);
    *out = result;
    return true;
}

bool hasPrefix(const unsigned char* bytes, qint64 length, const char* prefix, qint64 prefixLength)
{
    // The length is passed and the bytes compared with memcmp because the UTF-32 marks contain NUL
    // bytes, at which a C string comparison would stop.
    return length >= prefixLength && std::memcmp(bytes, prefix, size_t(prefixLength)) == 0;
}

bool decodeBytes(const char* data, qint64 length, StringEncoding encoding, QString* out)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const Codec codec = codecFor(encoding);
    // No bytes are valid text in every known encoding. Answering here also keeps a null data
    // pointer, which stringWithCString accepts with length 0, away from the decoders.
    if (codec.form != Form::None && length == 0) {
        *out = emptyString;
        return true;
    }
    switch (codec.form) {
    case Form::None:
        return false;
    case Form::Utf8:
        // A mark would read as U+FEFF, which ends a line here.
        if (hasPrefix(bytes, length, "\xEF\xBB\xBF", 3))
            return decodeUtf8(bytes + 3, length - 3, out);
        return decodeUtf8(bytes, length, out);
    // The mark sets the byte order and is left out of the text.
    case Form::Utf16Marked:
        if (hasPrefix(bytes, length, "\xFE\xFF", 2))
            return decodeUtf16(bytes + 2, length - 2, true, out);
        if (hasPrefix(bytes, length, "\xFF\xFE", 2))
            return decodeUtf16(bytes + 2, length - 2, false, out);
        return decodeUtf16(bytes, length, true, out);
    // Where the encoding itself fixes the byte order, no mark is looked for, so a leading one
    // stays in the text as U+FEFF.
    case Form::Utf16BE:
        return decodeUtf16(bytes, length, true, out);
    case Form::Utf16LE:
        return decodeUtf16(bytes, length, false, out);
    case Form::Utf32Marked:
        if (hasPrefix(bytes, length, "\0\0\xFE\xFF", 4))
            return decodeUtf32(bytes + 4, length - 4, true, out);
        if (hasPrefix(bytes, length, "\xFF\xFE\0\0", 4))
            return decodeUtf32(bytes + 4, length - 4, false, out);
        return decodeUtf32(bytes, length, true, out);
    case Form::Utf32BE:
        return decodeUtf32(bytes, length, true, out);
    case Form::Utf32LE:
        return decodeUtf32(bytes, length, false, out);
    case Form::NonLossyAscii:
        return decodeNonLossyAscii(bytes, length, out);
    case Form::Icu:
        return decodeIcu(codec.icuName, data, length, out);
    }
    return false;
}

// ---- Encoding ---------------------------------------------------------------

// Null for a lone surrogate, which has no UTF-8 form.
QByteArray encodeUtf8(const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qint64 length = text.size();
    // The exact size first (and the check for half pairs), so that a long
    // text needs no buffer of three times its length.
    qint64 size = 0;
    for (qint64 i = 0; i < length; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            ++size;
        } else if (c < 0x800) {
            size += 2;
        } else if (!QChar::isSurrogate(c)) {
            size += 3;
        } else {
            // Only a high half directly followed by a low half is a character. Because every other
            // case returns here, the second loop may read the unit after a high half without
            // testing for the end.
            if (!QChar::isHighSurrogate(c) || i + 1 >= length ||
                !QChar::isLowSurrogate(units[i + 1]))
                return QByteArray();
            size += 4;
            ++i;
        }
    }
    QByteArray result(size, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(result.data());
    qint64 n = 0;
    for (qint64 i = 0; i < length; ++i) {
        char32_t c = units[i];
        if (c < 0x80) {
            dst[n++] = (unsigned char)c;
            continue;
        }
        // The pair is joined before the range tests, as a bare half such as D83D would otherwise
        // take the three-byte branch. U+1F600 comes out as F0 9F 98 80.
        if (QChar::isSurrogate(c)) c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
        if (c < 0x800) {
            // U+00E9 gives C3 here and A9 from the last line of the loop, which writes the final
            // byte for all the longer forms.
            dst[n++] = (unsigned char)(0xC0 | c >> 6);
        } else if (c < 0x10000) {
            dst[n++] = (unsigned char)(0xE0 | c >> 12);
            dst[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        } else {
            dst[n++] = (unsigned char)(0xF0 | c >> 18);
            dst[n++] = (unsigned char)(0x80 | ((c >> 12) & 0x3F));
            dst[n++] = (unsigned char)(0x80 | ((c >> 6) & 0x3F));
        }
        dst[n++] = (unsigned char)(0x80 | (c & 0x3F));
    }
    result.truncate(n);
    return result;
}

// Has no failing case: units are written as they are, lone surrogates included, and decodeUtf16
// gives the same units back.
QByteArray encodeUtf16(const QString& text, bool bigEndian, bool mark)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qint64 length = text.size();
    QByteArray result((length + (mark ? 1 : 0)) * 2, Qt::Uninitialized);
    auto* dst = reinterpret_cast<unsigned char*>(result.data());
    auto put = [&](char16_t u) {
        *dst++ = (unsigned char)(bigEndian ? u >> 8 : u & 0xFF);
        *dst++ = (unsigned char)(bigEndian ? u & 0xFF : u >> 8);
    };
    // The mark passes through the same byte order as the text, so it comes out as FE FF or FF FE
    // and tells the reader which one was used.
    if (mark) put(0xFEFF);
    for (qint64 i = 0; i < length; ++i)
        put(units[i]);
    return result;
}

QByteArray encodeUtf32(const QString& text, bool bigEndian, bool mark)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    const qint64 length = text.size();
    QByteArray result;
    // A unit needs at most four bytes, and a pair shares four between two units, so this covers
    // the longest result including the mark.
    result.reserve((length + 1) * 4);
    auto put = [&](char32_t c) {
        const char b[4] = {char(c >> 24), char((c >> 16) & 0xFF), char((c >> 8) & 0xFF),
                           char(c & 0xFF)};
        if (bigEndian) {
            result.append(b, 4);
        } else {
            const char r[4] = {b[3], b[2], b[1], b[0]};
            result.append(r, 4);
        }
    };
    if (mark) put(0xFEFF);
    for (qint64 i = 0; i < length; ++i) {
        char32_t c = units[i];
        if (QChar::isSurrogate(c)) {
            // A lone half gives a null array, in line with decodeUtf32, which would refuse to read
            // it back.
            if (!QChar::isHighSurrogate(c) || i + 1 >= length ||
                !QChar::isLowSurrogate(units[i + 1]))
                return QByteArray();
            c = QChar::surrogateToUcs4(char16_t(c), units[++i]);
        }
        put(c);
    }
    // A null array means failure to dataUsingEncoding, so empty text must leave here as empty but
    // not null.
    if (result.isNull()) result = QByteArray("");
    return result;
}

// Works unit by unit and cannot fail. A lone surrogate therefore survives the way there and back
// through decodeNonLossyAscii, and a character outside the basic multilingual plane takes two
// escapes.
QByteArray encodeNonLossyAscii(const QString& text)
{
    static const char kHex[] = "0123456789abcdef";
    QByteArray result;
    result.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\\') {
            result.append("\\\\", 2);
        } else if (u < 0x80) {
            result.append(char(u));
        } else {
            const char escape[6] = {
                '\\', 'u', kHex[u >> 12], kHex[(u >> 8) & 15], kHex[(u >> 4) & 15], kHex[u & 15]};
            result.append(escape, 6);
        }
    }
    if (result.isNull()) result = QByteArray("");
    return result;
}

QByteArray encodeIcu(const char* name, const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(name, &status);
    if (U_FAILURE(status)) {
        platform::log(QStringLiteral("dataUsingEncoding: No converter for '%1'.")
                          .arg(QString::fromLatin1(name)));
        return QByteArray();
    }
    // A character that the encoding lacks ends the conversion with a failed status instead of
    // being written as a substitute, so the caller gets null rather than altered text.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const qint64 capacity =
        qint64(UCNV_GET_MAX_BYTES_FOR_STRING(text.size(), ucnv_getMaxCharSize(converter)));
    if (capacity > std::numeric_limits<int32_t>::max()) {
        ucnv_close(converter);
        return QByteArray();
    }
    QByteArray result(capacity, Qt::Uninitialized);
    const int32_t written = ucnv_fromUChars(converter, result.data(), int32_t(capacity),
                                            reinterpret_cast<const UChar*>(text.constData()),
                                            int32_t(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return QByteArray();
    result.truncate(written);
    return result;
}

// ---- Files ------------------------------------------------------------------

// Reads at most maximum bytes (all when negative) of a regular file; a FIFO
// or a device is refused without waiting for it.
bool readFile(const QString& path, QByteArray* bytes, qint64 maximum, bool* truncated)
{
    // Cleared before the first return, so the flag is defined on every path.
    if (truncated) *truncated = false;
    if (path.isEmpty()) {
        platform::log(QStringLiteral("stringWithContentsOfFile: Invalid path '%1'.").arg(path));
        return false;
    }
    QFile file;
    QString error;
    if (!platform::openRegularFile(file, path, &error)) {
        platform::log(
            QStringLiteral("stringWithContentsOfFile: Cannot read '%1': %2").arg(path, error));
        return false;
    }
    *bytes = maximum < 0 ? file.readAll() : platform::readAtMost(file, maximum, truncated);
    // readAll has no failure result of its own, and an error during reading shows only here.
    // Without this test a partly read file would pass for the whole one.
    if (file.error() != QFileDevice::NoError) {
        platform::log(QStringLiteral("stringWithContentsOfFile: Cannot read '%1': %2")
                          .arg(path, file.errorString()));
        return false;
    }
    return true;
}

// UTF-16 without a byte-order mark, told by its bytes: in text of mostly
// Latin letters, digits and punctuation every other byte is NUL, on the same
// side throughout. Scripts without such units (CJK, Cyrillic) cannot be told
// from other data and are left to the other readers.
bool looksLikeUtf16(const unsigned char* bytes, qint64 length, bool* bigEndian)
{
    if (length < 2 || length % 2) return false;
    // At most the first 64 KiB, which is 32768 pairs, are looked at, however long the data is.
    const qint64 pairs = std::min<qint64>(length, 64 * 1024) / 2;
    qint64 highNul = 0, lowNul = 0, bothNul = 0;
    for (qint64 i = 0; i < pairs; ++i) {
        const bool first = bytes[2 * i] == 0, second = bytes[2 * i + 1] == 0;
        // lowNul counts pairs whose first byte is NUL, as in big-endian Latin text (00 41), and
        // highNul those whose second byte is, as in little-endian text (41 00).
        if (first && second)
            ++bothNul;
        else if (first)
            ++lowNul;
        else if (second)
            ++highNul;
    }
    // A few NUL units may stand in text; runs of them make data.
    if (bothNul * 20 > pairs) return false;
    // At least 40 percent of the pairs need their NUL on this side and at most 5 percent may have
    // it on the other. Of 100 pairs, 40 against 5 passes, while 39 against 5 or 40 against 6 does
    // not.
    if (highNul * 5 >= pairs * 2 && lowNul * 20 <= pairs) {
        *bigEndian = false;
        return true;
    }
    if (lowNul * 5 >= pairs * 2 && highNul * 20 <= pairs) {
        *bigEndian = true;
        return true;
    }
    return false;
}

// UTF-16 whose surrogates pair up.
bool decodeWellFormedUtf16(const unsigned char* bytes, qint64 length, bool bigEndian, QString* out)
{
    QString text;
    // decodeUtf16 accepts any units, but here the encoding is only a guess. An unpaired half
    // speaks against it, so the answer is false and detectAndDecode goes on to UTF-8.
    if (!decodeUtf16(bytes, length, bigEndian, &text)) return false;
    const char16_t* units = reinterpret_cast<const char16_t*>(text.constData());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (QChar::isHighSurrogate(units[i])) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(units[i + 1])) return false;
            ++i;
        } else if (QChar::isLowSurrogate(units[i])) {
            return false;
        }
    }
    *out = text;
    return true;
}

// The detecting reader: a byte-order mark, else UTF-16 told by its bytes,
// else well-formed UTF-8.
bool detectAndDecode(const QByteArray& data, QString* out, StringEncoding* found)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 length = data.size();
    // This mark settles the matter: when the rest is malformed the function fails without trying
    // another encoding.
    if (hasPrefix(bytes, length, "\xEF\xBB\xBF", 3)) {
        *found = kStringEncodingUTF8;
        return decodeUtf8(bytes + 3, length - 3, out);
    }
    // FF FE 00 00 is also UTF-16LE text starting with U+0000; UTF-32 wins
    // only when the rest fits it.
    if ((hasPrefix(bytes, length, "\0\0\xFE\xFF", 4) ||
         hasPrefix(bytes, length, "\xFF\xFE\0\0", 4)) &&
        decodeBytes(data.constData(), length, kStringEncodingUTF32, out)) {
        *found = kStringEncodingUTF32;
        return true;
    }
    // FF FE 00 00 also arrives here when the rest did not decode as UTF-32, and is then read as
    // UTF-16 starting with a NUL unit.
    if (hasPrefix(bytes, length, "\xFE\xFF", 2) || hasPrefix(bytes, length, "\xFF\xFE", 2)) {
        *found = kStringEncodingUnicode;
        return decodeBytes(data.constData(), length, kStringEncodingUnicode, out);
    }
    // UTF-8 takes NUL bytes too, so UTF-16 is tried first.
    bool bigEndian = false;
    if (looksLikeUtf16(bytes, length, &bigEndian) &&
        decodeWellFormedUtf16(bytes, length, bigEndian, out)) {
        *found = bigEndian ? kStringEncodingUTF16BigEndian : kStringEncodingUTF16LittleEndian;
        return true;
    }
    *found = kStringEncodingUTF8;
    // *found is already set when this last attempt fails, so a caller may use it only after a true
    // result.
    return decodeUtf8(bytes, length, out);
}

// The legacy reader never fails on bytes: a byte-order mark with damaged
// characters replaced, else the legacy 8-bit encoding.
QString legacyDecode(const QByteArray& data)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(data.constData());
    const qint64 length = data.size();
    if (hasPrefix(bytes, length, "\xEF\xBB\xBF", 3))
        return QString::fromUtf8(data.constData() + 3, length - 3);
    // The first byte of the mark tells the order. Of 7 bytes, 5 follow the mark and 4 are decoded,
    // giving two units.
    if (hasPrefix(bytes, length, "\xFE\xFF", 2) || hasPrefix(bytes, length, "\xFF\xFE", 2)) {
        QString text;
        // An odd last byte cannot be a unit: drop it.
        decodeUtf16(bytes + 2, (length - 2) & ~qint64(1), bytes[0] == 0xFE, &text);
        return text;
    }
    QString text;
    if (decodeBytes(data.constData(), length, kStringEncodingLegacyDefault, &text)) return text;
    // Latin-1 has a character for every byte value, so this step gives a text even when the legacy
    // encoding is not available or rejects a byte.
    return QString::fromLatin1(data.constData(), length);
}

// Both ways go through the replacing writer: a write in place that fails
// half-way would lose the old text, and the replacing writer keeps hard
// links, permissions and attributes as an in-place write would.
bool writeBytes(const QString& path, const QByteArray& bytes)
{
    if (path.isEmpty()) {
        platform::log(QStringLiteral("writeToFile: Invalid path '%1'.").arg(path));
        return false;
    }
    QString error;
    if (platform::FileSystem::replaceFile(path, bytes, &error)) return true;
    platform::log(QStringLiteral("writeToFile: Cannot write '%1': %2").arg(path, error));
    return false;
}

} // namespace

namespace varno {

bool isTextData(const QByteArray& sample)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(sample.constData());
    qint64 length = sample.size();
    // An empty sample counts as text.
    if (length == 0) return true;
    bool bigEndian = false;
    // UTF-16 has to be accepted before the loop, which refuses any NUL byte. The mask leaves out
    // an odd last byte, because a sample may end inside a unit and looksLikeUtf16 refuses odd
    // lengths.
    if (hasPrefix(bytes, length, "\xFE\xFF", 2) || hasPrefix(bytes, length, "\xFF\xFE", 2) ||
        looksLikeUtf16(bytes, length & ~qint64(1), &bigEndian))
        return true;
    // UTF-8 or an 8-bit encoding: no NUL, hardly any other control byte.
    qint64 controls = 0;
    for (qint64 i = 0; i < length; ++i) {
        const unsigned char c = bytes[i];
        if (c == 0) return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) ++controls;
    }
    // At most one counted control byte in a hundred: one in 100 bytes passes, one in 99 does not.
    return controls * 100 <= length;
}

bool isDetectStringEncoding(StringEncoding encoding)
{
    // Every number from 0xFFFFFFF0 up asks for detection, so none of them can name an encoding.
    return encoding == kStringEncodingDetect || encoding >= 0xFFFFFFF0u;
}

TextEncoding textEncodingForStringEncoding(StringEncoding encoding)
{
    switch (encoding) {
    case kStringEncodingASCII:
        return kTextEncodingUS_ASCII;
    case kStringEncodingNEXTSTEP:
        return kTextEncodingNextStepLatin;
    case kStringEncodingJapaneseEUC:
        return kTextEncodingEUC_JP;
    case kStringEncodingUTF8:
        return kTextEncodingUTF8;
    case kStringEncodingISOLatin1:
        return kTextEncodingISOLatin1;
    case kStringEncodingSymbol:
        return kTextEncodingMacSymbol;
    case kStringEncodingShiftJIS:
        return kTextEncodingDOSJapanese;
    case kStringEncodingISOLatin2:
        return kTextEncodingISOLatin2;
    case kStringEncodingUnicode:
        return kTextEncodingUTF16;
    case kStringEncodingWindowsCP1251:
        return kTextEncodingWindowsCyrillic;
    case kStringEncodingWindowsCP1252:
        return kTextEncodingWindowsLatin1;
    case kStringEncodingWindowsCP1253:
        return kTextEncodingWindowsGreek;
    case kStringEncodingWindowsCP1254:
        return kTextEncodingWindowsLatin5;
    case kStringEncodingWindowsCP1250:
        return kTextEncodingWindowsLatin2;
    case kStringEncodingISO2022JP:
        return kTextEncodingISO_2022_JP;
    case kStringEncodingMacOSRoman:
        return kTextEncodingMacRoman;
    default:
        break;
    }
    // A set top bit means that the lower 31 bits are the text encoding itself: 0x80000101 gives
    // 0x101. The detecting numbers from 0xFFFFFFF0 up have that bit too and must be kept out.
    if ((encoding & 0x80000000u) && !isDetectStringEncoding(encoding))
        return encoding & 0x7FFFFFFFu;
    return kTextEncodingUnknown;
}

bool isStringEncodingAvailable(StringEncoding encoding)
{
    // Says only that codecFor finds a form. For an ICU form, opening the converter can still fail
    // later, which decodeIcu and encodeIcu log.
    return codecFor(encoding).form != Form::None;
}

QString stringWithCString(const char* bytes, qint64 length, StringEncoding encoding)
{
    // A null pointer is accepted only together with length 0, which reads as empty text.
    if (length < 0 || (!bytes && length > 0)) return QString();
    QString text;
    if (!decodeBytes(bytes, length, encoding, &text)) return QString();
    return text;
}

QString stringWithNullTerminatedCString(const char* cString, StringEncoding encoding)
{
    if (!cString) return QString();
    // strlen stops at the first zero byte. UTF-16 and UTF-32 bytes hold zeros in ordinary Latin
    // text, so they need stringWithCString and an explicit length.
    return stringWithCString(cString, qint64(std::strlen(cString)), encoding);
}

QString stringWithData(const QByteArray& data, StringEncoding encoding)
{
    // Null data has size 0 and so reads as empty text when the encoding is available, not as a
    // failure.
    return stringWithCString(data.constData(), data.size(), encoding);
}

QByteArray dataUsingEncoding(const QString& self, StringEncoding encoding)
{
    if (self.isNull()) return QByteArray();
    const Codec codec = codecFor(encoding);
    QByteArray bytes;
    switch (codec.form) {
    case Form::None:
        return QByteArray();
    case Form::Utf8:
        bytes = encodeUtf8(self);
        break;
    case Form::Utf16Marked:
        // decodeBytes takes unmarked bytes as big-endian, so text in host order must carry its
        // mark: on a little-endian host "A" becomes FF FE 41 00.
        bytes = encodeUtf16(self, kHostIsBigEndian, true);
        break;
    case Form::Utf16BE:
        bytes = encodeUtf16(self, true, false);
        break;
    case Form::Utf16LE:
        bytes = encodeUtf16(self, false, false);
        break;
    case Form::Utf32Marked:
        bytes = encodeUtf32(self, kHostIsBigEndian, true);
        break;
    case Form::Utf32BE:
        bytes = encodeUtf32(self, true, false);
        break;
    case Form::Utf32LE:
        bytes = encodeUtf32(self, false, false);
        break;
    case Form::NonLossyAscii:
        bytes = encodeNonLossyAscii(self);
        break;
    case Form::Icu:
        bytes = encodeIcu(codec.icuName, self);
        break;
    }
    // Empty text gives empty, non-null data; null stays the failure.
    if (!bytes.isNull() && bytes.isEmpty()) return QByteArray("");
    return bytes;
}

StringEncoding smallestEncoding(const QString& self)
{
    // One unit of 0x80 or more is enough to choose UTF-8, and empty text counts as ASCII. The
    // choice does not promise success: a lone surrogate selects UTF-8 and then fails in
    // encodeUtf8.
    for (QChar ch : self)
        if (ch.unicode() >= 0x80) return kStringEncodingUTF8;
    return kStringEncodingASCII;
}

StringEncoding fastestEncoding(const QString& self)
{
    return smallestEncoding(self);
}

StringEncoding defaultEncoding()
{
    // Relaxed order is enough because the value stands alone and no other data is published with
    // it.
    return g_defaultEncoding.load(std::memory_order_relaxed);
}

void setDefaultEncoding(StringEncoding encoding)
{
    g_defaultEncoding.store(encoding, std::memory_order_relaxed);
}

QString stringWithContentsOfFile(const QString& path, StringEncoding encoding,
                                 StringEncoding* usedEncoding, qint64 maximumBytes, bool* truncated)
{
    // Set first, so that a fixed encoding is reported even when reading or decoding fails. The
    // detecting path overwrites it on every way out.
    if (usedEncoding) *usedEncoding = encoding;
    QByteArray data;
    bool cut = false;
    const bool readable = readFile(path, &data, maximumBytes, &cut);
    if (truncated) *truncated = cut;
    // A start cut inside a character: the text up to the last whole one,
    // one to three bytes earlier.
    const int retries = cut ? 3 : 0;

    if (!isDetectStringEncoding(encoding)) {
        if (!readable) return QString();
        QString text;
        // All the bytes are tried first. When the cut leaves E2 82 of the three-byte euro sign in
        // UTF-8, the first two tries fail and the third, two bytes shorter, succeeds.
        for (int drop = 0; drop <= retries; ++drop)
            if (decodeBytes(data.constData(), data.size() - drop, encoding, &text)) return text;
        platform::log(QStringLiteral("stringWithContentsOfFile: '%1' is not valid in encoding %2.")
                          .arg(path)
                          .arg(encoding));
        return QString();
    }

    if (readable) {
        QString text;
        StringEncoding found = kStringEncodingLegacy;
        for (int drop = 0; drop <= retries; ++drop) {
            // Data is copied only for the retries. The found encoding is passed on only after
            // success, because failed attempts set it as well.
            if (detectAndDecode(drop ? data.left(data.size() - drop) : data, &text, &found)) {
                if (usedEncoding) *usedEncoding = found;
                return text;
            }
        }
    }
    // Reported both for a file that could not be read, which then gives null, and for bytes that
    // no detected encoding fitted. The legacy reader gets all the bytes read, without the
    // shortening tried above.
    if (usedEncoding) *usedEncoding = kStringEncodingLegacy;
    if (!readable) return QString();
    return legacyDecode(data);
}

bool writeToFile(const QString& self, const QString& path, bool /*atomically*/,
                 StringEncoding encoding)
{
    // Null stands for no text and leaves an existing file alone, whereas an empty string goes on
    // to be written.
    if (self.isNull()) return false;
    // The whole text is encoded before the file is touched, so a character that the encoding lacks
    // leaves the old contents in place.
    const QByteArray bytes = dataUsingEncoding(self, encoding);
    if (bytes.isNull()) {
        platform::log(QStringLiteral("writeToFile: The text cannot be written to '%1' in "
                                     "encoding %2.")
                          .arg(path)
                          .arg(encoding));
        return false;
    }
    return writeBytes(path, bytes);
}

bool writeToFileUsingSmallestEncoding(const QString& self, const QString& path, bool atomically,
                                      StringEncoding* usedEncoding)
{
    const StringEncoding encoding = smallestEncoding(self);
    // Reported before the write, so it is set even when the write fails.
    if (usedEncoding) *usedEncoding = encoding;
    return writeToFile(self, path, atomically, encoding);
}

bool writeToFileUsingFastestEncoding(const QString& self, const QString& path, bool atomically,
                                     StringEncoding* usedEncoding)
{
    const StringEncoding encoding = fastestEncoding(self);
    if (usedEncoding) *usedEncoding = encoding;
    return writeToFile(self, path, atomically, encoding);
}

bool writeToFileUsingDefaultEncoding(const QString& self, const QString& path, bool atomically,
                                     StringEncoding* usedEncoding)
{
    // Read once into a local: another thread may change the default meanwhile, and the reported
    // encoding must be the one that is written.
    const StringEncoding encoding = defaultEncoding();
    if (usedEncoding) *usedEncoding = encoding;
    return writeToFile(self, path, atomically, encoding);
}

} // namespace varno
