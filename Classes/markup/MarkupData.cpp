/*
 * Turns the bytes of a web page or file into text, and text back into bytes, when the encoding is
 * uncertain. A byte-order mark settles a reading at once. Otherwise the bytes are decoded with a
 * label or default, that text is scanned for the encoding the page declares, and the bytes are
 * decoded again if the two differ. Lenient attempts count their replacement characters so that
 * rival readings can be compared. Header helpers cut values out of field strings, and writing
 * follows the charset the text itself declares. Null stands for failure or absence, as distinct
 * from empty text.
 */
#include "Classes/markup/MarkupData.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/MarkupFileTypes.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "platform/Log.h"
#include "platform/PropertyList.h"
#include "platform/RegularFile.h"

#include <QtCore/QFile>

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>

using varno::StringEncoding;

namespace {

// ---- Small unit helpers -----------------------------------------------------

inline unichar asciiUpper(unichar c)
{
    return (c >= 'a' && c <= 'z') ? unichar(c - ('a' - 'A')) : c;
}

// Compares without regard to ASCII case by raising only the tag name, so the keyword must be given
// in capitals. The lengths must agree, which keeps META from matching a longer name that begins
// with it.
bool nameIs(const unichar* s, Range name, const char* upperKeyword)
{
    const qint64 length = qint64(std::strlen(upperKeyword));
    if (name.isNotFound() || name.length != length) return false;
    for (qint64 k = 0; k < length; ++k)
        if (asciiUpper(s[name.location + k]) != unichar(upperKeyword[k])) return false;
    return true;
}

// The pointer borrows the string's own buffer: it holds only while that string lives and is not
// changed.
const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

// ---- The two Czech encodings --------------------------------------------------
// Both keep ASCII in the lower half; the tables hold bytes 0x80-0xFF.

constexpr unichar kUndefined = 0xFFFD;
// Both digraph marks are control codes below 0x80. Encoding looks up only characters from 0x80 on,
// so they can never match a character of the text; they act in decoding alone.
constexpr unichar kDigraphCh = 0x0001; // the Czech letter "ch" as one byte
constexpr unichar kDigraphCH = 0x0002;

// clang-format off
// Kamenický: code page 437 with the Czech and Slovak letters in 0x80-0xAF.
constexpr unichar kKamenicky[128] = {
    0x010C, 0x00FC, 0x00E9, 0x010F, 0x00E4, 0x010E, 0x0164, 0x010D, // 0x80
    0x011B, 0x011A, 0x0139, 0x00CD, 0x013E, 0x013A, 0x00C4, 0x00C1,
    0x00C9, 0x017E, 0x017D, 0x00F4, 0x00F6, 0x00D3, 0x016F, 0x00DA, // 0x90
    0x00FD, 0x00D6, 0x00DC, 0x0160, 0x013D, 0x00DD, 0x0158, 0x0165,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0148, 0x0147, 0x016E, 0x00D4, // 0xA0
    0x0161, 0x0159, 0x0155, 0x0154, 0x00BC, 0x00A7, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// KOI8-CS2: small letters in 0xC0-0xDF, capitals in 0xE0-0xFF, each 0x80
// above the Latin letter it is read as when the eighth bit is lost.
constexpr unichar kKoi8cs2[128] = {
    0x0080, 0x0081, 0x0082, 0x0083, 0x0084, 0x0085, 0x0086, 0x0087, // 0x80
    0x0088, 0x0089, 0x008A, 0x008B, 0x008C, 0x008D, 0x008E, 0x008F,
    0x0090, 0x0091, 0x0092, 0x0093, 0x0094, 0x0095, 0x0096, 0x0097, // 0x90
    0x0098, 0x0099, 0x009A, 0x009B, 0x009C, 0x009D, 0x009E, 0x009F,
    0x00A0, kUndefined, 0x00B4, kUndefined, 0x007E, kUndefined, 0x02D8, 0x02D9, // 0xA0
    0x00A8, kUndefined, 0x02DA, 0x00B8, kUndefined, 0x02DD, 0x02DB, 0x02C7,
    0x00A9, 0x2122, 0x250C, 0x2510, 0x2514, 0x2518, 0x2500, 0x2193, // 0xB0
    0x03A9, 0x00A7, 0x03B1, 0x03B3, 0x03B5, 0x03BC, 0x03C0, 0x03C9,
    0x00E0, 0x00E1, 0x01CE, 0x010D, 0x010F, 0x011B, 0x0155, kDigraphCh, // 0xC0
    0x00FC, 0x00ED, 0x016F, 0x013A, 0x013E, 0x00F6, 0x0148, 0x00F3,
    0x00F4, 0x00E4, 0x0159, 0x0161, 0x0165, 0x00FA, 0x00EB, 0x00E9, // 0xD0
    0x0171, 0x00FD, 0x017E, kUndefined, kUndefined, 0x0151, 0x0117, 0x00DF,
    0x00C0, 0x00C1, 0x01CD, 0x010C, 0x010E, 0x011A, 0x0154, kDigraphCH, // 0xE0
    0x00DC, 0x00CD, 0x016E, 0x0139, 0x013D, 0x00D6, 0x0147, 0x00D3,
    0x00D4, 0x00C4, 0x0158, 0x0160, 0x0164, 0x00DA, 0x00CB, 0x00C9, // 0xF0
    0x0170, 0x00DD, 0x017D, kUndefined, kUndefined, 0x0150, 0x0116, kUndefined,
};
// clang-format on

QString decodeWithTable(const QByteArray& data, const unichar* high)
{
    // Empty input gives empty text rather than null, because callers read null as a failed
    // decoding.
    if (data.isEmpty()) return emptyString;
    QString text;
    text.reserve(data.size());
    for (const char byte : data) {
        const unsigned char b = static_cast<unsigned char>(byte);
        if (b < 0x80) {
            text.append(QChar(b));
            continue;
        }
        const unichar u = high[b - 0x80];
        // One byte becomes two letters here, so the text can be longer than the data: in KOI8-CS2
        // byte 0xC7 is entry 0x47 of the table and yields "ch". Encoding does not reverse this;
        // the two letters go out as two ASCII bytes.
        if (u == kDigraphCh)
            text.append(QLatin1String("ch"));
        else if (u == kDigraphCH)
            text.append(QLatin1String("CH"));
        else
            text.append(QChar(u));
    }
    return text;
}

// Null when a character has no byte in the table.
QByteArray encodeWithTable(const QString& text, const unichar* high)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar ch : text) {
        const unichar u = ch.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
            continue;
        }
        // The position in the table gives the byte: U+010D is entry 7 of the Kamenický table, so
        // it is written as 0x87. If a character stood twice, the first entry would win.
        const unichar* found = std::find(high, high + 128, u);
        // U+FFFD marks holes in the KOI8-CS2 table, so finding it there does not mean that it has
        // a byte. One such character fails the whole text; no partial result is returned.
        if (found == high + 128 || u == kUndefined) return QByteArray();
        bytes.append(char(0x80 + (found - high)));
    }
    // An empty text must not come back as null, which here means that a character could not be
    // written.
    if (bytes.isNull()) bytes = QByteArray("");
    return bytes;
}

// ---- Lenient decoding -------------------------------------------------------

// Every byte sequence the converter cannot read becomes one U+FFFD, so a
// damaged page keeps its text and its damage can be counted.
void writeReplacement(const void*, UConverterToUnicodeArgs* args, const char*, int32_t,
                      UConverterCallbackReason reason, UErrorCode* err)
{
    // The reasons up to UCNV_IRREGULAR are the unassigned, illegal and irregular sequences; the
    // later values are notices about the converter's life.
    if (reason > UCNV_IRREGULAR) return; // reset, close, clone: nothing to write
    // The error code comes in set to the fault being reported. It has to be cleared, or ICU would
    // stop the conversion at this sequence instead of going on after the replacement.
    static const UChar kReplacement = 0xFFFD;
    *err = U_ZERO_ERROR;
    ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, err);
}

// The whole input is converted piece by piece and the output grows as
// needed, so nothing is cut off, whatever the converter's expansion. Null
// when the converter cannot be opened or fails.
QString decodeReplacing(const char* converterName, const char* bytes, qint64 length)
{
    UErrorCode err = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(converterName, &err);
    if (U_FAILURE(err)) {
        platform::log(QStringLiteral("stringWithMarkupData: cannot open converter %1 (%2)")
                          .arg(QLatin1String(converterName), QLatin1String(u_errorName(err))));
        return QString();
    }
    err = U_ZERO_ERROR;
    ucnv_setToUCallBack(converter, writeReplacement, nullptr, nullptr, nullptr, &err);

    // An input of 2.5 MiB takes three rounds, of 1, 1 and 0.5 MiB. A piece may end in the middle
    // of a character: the converter keeps the unfinished bytes in its state and completes them
    // from the next piece.
    constexpr qint64 kInputPiece = qint64(1) << 20;
    constexpr int kOutputUnits = 4096;
    UChar buffer[kOutputUnits];
    QString text;
    // The first reservation is held between 32 and 16,777,216 units, so a huge input does not
    // claim its full size at once. The text still grows past that when needed.
    text.reserve(std::max<qint64>(std::min(length, kInputPiece * 16), 32));
    const char* source = bytes;
    const char* const end = bytes + length;
    bool failed = U_FAILURE(err);
    while (!failed) {
        const char* pieceEnd = end - source > kInputPiece ? source + kInputPiece : end;
        // Flush may be set for the last piece only. It tells the converter that no bytes follow,
        // so that a character cut off at the very end is reported as damaged instead of being
        // waited for.
        const bool flush = pieceEnd == end;
        // A full buffer is not an error: ICU has moved the source forward and may hold further
        // output inside. The same piece is therefore continued with an emptied buffer until the
        // overflow no longer occurs.
        do {
            UChar* target = buffer;
            err = U_ZERO_ERROR;
            ucnv_toUnicode(converter, &target, buffer + kOutputUnits, &source, pieceEnd, nullptr,
                           flush, &err);
            text.append(reinterpret_cast<const QChar*>(buffer), target - buffer);
        } while (err == U_BUFFER_OVERFLOW_ERROR);
        failed = U_FAILURE(err);
        // The end is tested after converting, not before, so the flushing call is made even for
        // empty input or input of exactly one piece.
        if (flush) break;
    }
    ucnv_close(converter);
    if (failed) {
        platform::log(QStringLiteral("stringWithMarkupData: converter %1 failed (%2)")
                          .arg(QLatin1String(converterName), QLatin1String(u_errorName(err))));
        return QString();
    }
    return text;
}

bool startsWith(const QByteArray& data, std::initializer_list<unsigned char> prefix)
{
    if (data.size() < qsizetype(prefix.size())) return false;
    qsizetype i = 0;
    for (const unsigned char b : prefix)
        if (static_cast<unsigned char>(data[i++]) != b) return false;
    return true;
}

// The ICU converter for one attempt. Plain UTF-16 and UTF-32 read a
// byte-order mark as such and are big-endian without one (RFC 2781), never
// in the host's order.
const char* converterNameForData(CFStringEncoding encoding, const QByteArray& data)
{
    const char* name = icuConverterNameForTextEncoding(encoding);
    const uint32_t base = textEncodingBase(encoding);
    // Bases 0x0100 to 0x01FF are the Unicode family. Only there does the format decide the byte
    // order; other encodings keep the converter found by name.
    if (!name || base < 0x0100 || base > 0x01FF) return name;
    switch (textEncodingFormat(encoding)) {
    case kUnicode16BitFormat:
        if (startsWith(data, {0xFE, 0xFF}) || startsWith(data, {0xFF, 0xFE})) return "UTF-16";
        return "UTF-16BE";
    case kUnicode32BitFormat:
        if (startsWith(data, {0, 0, 0xFE, 0xFF}) || startsWith(data, {0xFF, 0xFE, 0, 0}))
            return "UTF-32";
        return "UTF-32BE";
    }
    return name;
}

// One decoding attempt: its text (null when nothing came out) and its
// number of replacement characters.
struct Attempt {
    QString text;
    qint64 badUnits = 0;

    bool exists() const { return !text.isNull(); }
};

Attempt attemptOf(const QString& text)
{
    Attempt attempt;
    // An empty decoding counts as no attempt at all, so that the caller moves on to another
    // encoding.
    if (text.isEmpty()) return attempt;
    attempt.text = text;
    // The count is the measure of damage used to choose between two readings. A U+FFFD that really
    // stood in the page is counted too.
    attempt.badUnits = text.count(QChar(0xFFFD));
    return attempt;
}

Attempt attemptWithCFEncoding(const QByteArray& data, CFStringEncoding encoding)
{
    // The two Czech encodings are read from the tables above and must be caught before a converter
    // is looked up. Holes in the KOI8-CS2 table come out as U+FFFD and so count as bad units.
    if (encoding == kCFStringEncodingKamenicky)
        return attemptOf(varno::stringWithKamenickyData(data));
    if (encoding == kCFStringEncodingKOI8_CS2) return attemptOf(varno::stringWithKoi8cs2Data(data));
    if (encoding == kCFStringEncodingInvalidId || data.isEmpty()) return {};
    const char* name = converterNameForData(encoding, data);
    if (!name) return {};
    return attemptOf(decodeReplacing(name, data.constData(), data.size()));
}

Attempt attemptWithEncoding(const QByteArray& data, StringEncoding encoding)
{
    return attemptWithCFEncoding(data, varno::cfStringEncodingForStringEncoding(encoding));
}

// Strict decoding, as the platform's string-from-data constructor: null
// when a byte is not valid in the encoding.
QString decodeStrictly(const QByteArray& data, StringEncoding encoding)
{
    // The table decoders do not return null: a byte without a character becomes U+FFFD even in
    // this strict path.
    if (encoding == kStringEncodingKamenicky) return varno::stringWithKamenickyData(data);
    if (encoding == kStringEncodingKOI8_CS2) return varno::stringWithKoi8cs2Data(data);
    return varno::stringWithData(data, encoding);
}

// A byte-order mark decides: the HTML rule, stronger than any label.
bool decodeByByteOrderMark(const QByteArray& data, QString* text)
{
    const char* name = nullptr;
    qint64 skip = 0;
    if (startsWith(data, {0xEF, 0xBB, 0xBF})) {
        name = "UTF-8";
        skip = 3;
    } else if (startsWith(data, {0xFE, 0xFF})) {
        name = "UTF-16BE";
        skip = 2;
    } else if (startsWith(data, {0xFF, 0xFE})) {
        name = "UTF-16LE";
        skip = 2;
    } else {
        return false;
    }
    // Once a mark is seen the answer is true, even if nothing follows it or the conversion fails.
    // The text is then empty, and no other encoding is tried.
    const QString decoded = data.size() > skip
                                ? decodeReplacing(name, data.constData() + skip, data.size() - skip)
                                : QString();
    *text = decoded.isEmpty() ? emptyString : decoded;
    return true;
}

bool isWideUnicode(StringEncoding encoding)
{
    const CFStringEncoding cf = varno::cfStringEncodingForStringEncoding(encoding);
    if (cf == kCFStringEncodingInvalidId) return false;
    const uint32_t base = textEncodingBase(cf);
    if (base < 0x0100 || base > 0x01FF) return false;
    const uint32_t format = textEncodingFormat(cf);
    // The two plain formats leave the byte order open; the range covers the formats that name it,
    // from UTF-16BE to UTF-32LE. UTF-8 lies outside both tests, since its markup is legible as
    // ASCII.
    return format == kUnicode16BitFormat || format == kUnicode32BitFormat ||
           (format >= kUnicodeUTF16BEFormat && format <= kUnicodeUTF32LEFormat);
}

// The encoding a decoded text declares, read as browsers read its label. A
// declaration of UTF-16 or UTF-32 read from bytes that were decoded as an
// ASCII-compatible encoding cannot be true (the declaration would not have
// been legible); such pages are UTF-8 in practice, as browsers assume. Read
// from wide bytes, it cannot tell more than the reading already knew (a
// plain "utf-16" would undo the byte order of the label). A declaration of
// ASCII says nothing about other bytes: the reading stays.
StringEncoding declaredEncoding(const QString& text, StringEncoding decodedWith)
{
    const QString charset = varno::markupCharset(text);
    // ASCII is returned as a signal, not as an encoding to decode with: both readers compare
    // against it and then keep the reading they have.
    if (charset2CFStringEncoding(&charset) == kTextEncodingUS_ASCII) return kStringEncodingASCII;
    const StringEncoding declared = varno::readingEncodingFromName(charset);
    // A page read as Latin-1 that declares "utf-16" gives UTF-8 here. The same declaration in a
    // page read as UTF-16LE gives UTF-16LE back, so no second decoding follows.
    if (isWideUnicode(declared))
        return isWideUnicode(decodedWith) ? decodedWith : kStringEncodingUTF8;
    return declared;
}

// The high bit marks a string encoding that carries a CFString encoding number in its lower bits,
// the platform's form for encodings without a constant of their own.
constexpr StringEncoding kStringEncodingBig5 = 0x80000000u | kTextEncodingBig5;
constexpr StringEncoding kStringEncodingBig5HKSCS = 0x80000000u | kTextEncodingBig5_HKSCS_1999;
constexpr StringEncoding kStringEncodingEUC_CN = 0x80000000u | kTextEncodingEUC_CN;
constexpr StringEncoding kStringEncodingGBK = 0x80000000u | kTextEncodingGBK_95;

// Japanese and Chinese pages often name a neighbour of their real encoding.
constexpr CFStringEncoding kShiftJISFallbacks[] = {
    kTextEncodingShiftJIS,      kTextEncodingShiftJIS_X0213, kTextEncodingMacJapanese,
    kTextEncodingDOSJapanese,   kTextEncodingJIS_X0201_76,   kTextEncodingJIS_X0208_83,
    kTextEncodingJIS_X0208_90,  kTextEncodingJIS_X0212_90,   kTextEncodingJIS_C6226_78,
    kTextEncodingEUC_JP,        kTextEncodingISO_2022_JP,    kTextEncodingISO_2022_JP_1,
    kTextEncodingISO_2022_JP_2, kTextEncodingISO_2022_JP_3,
};
constexpr CFStringEncoding kEucCnFallbacks[] = {
    kTextEncodingEUC_TW, kTextEncodingGB_2312_80,      kTextEncodingHZ_GB_2312, kTextEncodingGBK_95,
    kTextEncodingBig5,   kTextEncodingBig5_HKSCS_1999, kTextEncodingBig5_E,
};

template <size_t N>
Attempt firstAttemptOf(const QByteArray& data, const CFStringEncoding (&list)[N])
{
    // The order of the list decides, not the quality of the result. Decoding is lenient, so the
    // first encoding that yields any text wins, even with replacement characters in it.
    for (const CFStringEncoding encoding : list) {
        Attempt attempt = attemptWithCFEncoding(data, encoding);
        if (attempt.exists()) return attempt;
    }
    return {};
}

bool readWholeFile(const QString& path, QByteArray* data)
{
    // Regular files only: a FIFO or a device could keep the open waiting.
    QFile file;
    QString error;
    if (!platform::openRegularFile(file, path, &error)) {
        platform::log(QStringLiteral("stringWithMarkupContentsOfFile: Cannot read '%1': %2")
                          .arg(path, error));
        return false;
    }
    *data = file.readAll();
    // readAll returns what it got before an error, so the error state has to be asked afterwards.
    // On false the caller must not use the data, which may be incomplete.
    if (file.error() != QFileDevice::NoError) {
        platform::log(QStringLiteral("stringWithMarkupContentsOfFile: Cannot read '%1': %2")
                          .arg(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace

// ---- Header fields ----------------------------------------------------------

extern "C" QString _copyOfAttributeOfString(const QString* string, const unichar* name,
                                            long nameLength, unichar quote, bool tolerant)
{
    // The name must be in capitals, because only the searched string is raised before comparing. A
    // string no longer than the name cannot also hold the equals sign.
    if (!string || string->isNull() || !name || nameLength <= 0) return QString();
    const qint64 length = string->size();
    if (length <= nameLength) return QString();
    const unichar* upper = initUpperCharsTable();
    const CharacterSetRep* white = whiteCharacterSetRep();
    if (!upper || !white) return QString();
    const unichar* s = unitsOf(*string);
    auto isWhite = [white](unichar c) { return isInCharacterSetRep(white, c); };

    // In "text/html; charset=utf-8" the name CHARSET matches at 11, the equals sign is at 18, and
    // the value runs from 19 to the end at 24. The bound leaves at least one character after the
    // name, so s[i + k] stays inside the string.
    for (qint64 i = 0; i < length - nameLength; ++i) {
        qint64 k = 0;
        while (k < nameLength && upper[s[i + k]] == name[k])
            ++k;
        if (k < nameLength) continue;
        qint64 j = i + nameLength;
        while (j < length && isWhite(s[j]))
            ++j;
        if (j >= length || s[j] != '=') continue;
        ++j;
        // Tolerant reading skips white space before the value and ends the value at white space.
        // Strict reading keeps both, so "a=x y; b" gives "x y" for A, where tolerant reading gives
        // "x".
        if (tolerant)
            while (j < length && isWhite(s[j]))
                ++j;
        if (j >= length) continue;
        if (s[j] == quote) {
            const qint64 start = j + 1;
            qint64 end = start;
            while (end < length && s[end] != quote)
                ++end;
            // An empty quoted value does not end the search; a later occurrence of the name may
            // still supply one. A missing closing quote lets the value run to the end of the
            // string.
            if (end == start) continue;
            return string->mid(start, end - start);
        }
        qint64 end = tolerant ? j + 1 : j;
        while (end < length && s[end] != ';' && !(tolerant && isWhite(s[end])))
            ++end;
        // Only strict reading can get here with nothing between the equals sign and a semicolon.
        // That gives empty text: the field is present but has no value, whereas null means it was
        // not found.
        return end > j ? string->mid(j, end - j) : emptyString;
    }
    return QString();
}

namespace varno {

QString headerFieldNamed(const QString& self, const QString& name, unichar quotation)
{
    // The name is compared as it stands, so callers pass it in capitals. White space after the
    // equals sign stays part of the value.
    if (name.isEmpty()) return QString();
    return _copyOfAttributeOfString(&self, unitsOf(name), long(name.size()), quotation, false);
}

QString headerCharset(const QString& self)
{
    return _copyOfAttributeOfString(&self, reinterpret_cast<const unichar*>(u"CHARSET"), 7, u'\'',
                                    true);
}

QString headerRefresh(const QString& self)
{
    // From "5; url=next.html" this takes "next.html". Single quotes keep a semicolon inside the
    // address: "5; url='a;b'" gives "a;b".
    return _copyOfAttributeOfString(&self, reinterpret_cast<const unichar*>(u"URL"), 3, u'\'',
                                    true);
}

StringEncoding headerEncoding(const QString& self)
{
    const QString charset = headerCharset(self);
    return charset2NSStringEncoding(&charset);
}

} // namespace varno

// ---- The document's own charset -----------------------------------------------

extern "C" bool RetrieveEncodingHandler(const QString*, const unichar* characters, Range nameRange,
                                        Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    // Returning true ends the scan and false asks for the next tag. The context is the QString
    // that receives the charset; it stays untouched when none is found.
    if (kind != kMarkupTag || nameRange.isNotFound() || !characters) return false;
    auto* charset = static_cast<QString*>(context);

    if (nameRange.length == 3 && tagRange.length > 1 && characters[tagRange.location + 1] == '?' &&
        nameIs(characters, nameRange, "XML")) {
        const QString encoding = varno::attributeOfTagCharacters(characters, tagRange, "ENCODING");
        // An XML declaration without an encoding settles nothing, so the scan goes on and a later
        // META may still decide.
        if (encoding.isNull()) return false;
        if (charset) *charset = encoding;
        return true;
    }
    // A charset is looked for only ahead of the body. Stopping here also spares scanning the rest
    // of a long page.
    if (nameIs(characters, nameRange, "BODY")) return true;
    if (nameIs(characters, nameRange, "META") && tagRange.length > 2 &&
        characters[tagRange.location + 1] != '/') {
        QString value;
        // A charset inside CONTENT goes before a CHARSET attribute in the same tag. HTTP-EQUIV is
        // not consulted: any META whose CONTENT holds "charset=" counts.
        const QString content =
            _attributeOfTagCharactersWithName(characters, tagRange, "CONTENT", true);
        if (!content.isNull())
            value = _copyOfAttributeOfString(&content, reinterpret_cast<const unichar*>(u"CHARSET"),
                                             7, u'\'', true);
        if (value.isNull())
            value = varno::attributeOfTagCharacters(characters, tagRange, "CHARSET");
        // Other META tags, such as a description, end up here and must not stop the search.
        if (value.isNull()) return false;
        if (charset) *charset = varno::stringByConvertingEntitiesToCharacters(value);
        return true;
    }
    return false;
}

namespace varno {

QString markupCharset(const QString& self)
{
    if (self.isNull()) return QString();
    QString charset;
    GetTagsOfString(&self, RetrieveEncodingHandler, &charset, false);
    // A text without a declaration gives an empty string; null is kept for null input.
    return charset.isNull() ? emptyString : charset;
}

StringEncoding markupEncoding(const QString& self)
{
    const QString charset = markupCharset(self);
    return charset2NSStringEncoding(&charset);
}

// ---- Reading ----------------------------------------------------------------

QString stringWithMarkupData(const QByteArray& data, const QString& encodingName,
                             StringEncoding defaultEncoding, const QString&)
{
    if (data.isEmpty()) return emptyString;
    QString marked;
    if (decodeByByteOrderMark(data, &marked)) return marked;

    // Records whether the first encoding came from a label that was understood. Such a reading may
    // win over the page's own declaration below; one made with the mere default may not, as long
    // as the declared encoding yields text.
    bool named = false;
    StringEncoding first = defaultEncoding;
    if (!encodingName.isEmpty()) {
        const StringEncoding fromName = readingEncodingFromName(encodingName);
        if (fromName != 0 && fromName != kStringEncodingInvalid) {
            first = fromName;
            named = true;
        }
    }

    // This reading serves two ends: it makes the declaration legible, and it stands as a candidate
    // for the result.
    Attempt firstAttempt = attemptWithEncoding(data, first);
    const StringEncoding document =
        firstAttempt.exists() ? declaredEncoding(firstAttempt.text, first) : 0;

    Attempt result;
    // Without a second opinion the first reading stands, bad units included.
    if (document == first || document == kStringEncodingASCII ||
        document == kStringEncodingInvalid) {
        result = firstAttempt;
    } else {
        if (document == kStringEncodingWindowsCP1251) {
            // Cyrillic pages sent as UTF-8 compete below; otherwise a failed
            // Cyrillic reading falls back to Central European.
            if (!(named && first == kStringEncodingUTF8)) {
                firstAttempt = {};
                first = kStringEncodingWindowsCP1250;
            }
        } else if (document == kStringEncodingBig5) {
            // Dropping the first reading leaves Big5 without a rival. If Big5 yields nothing, the
            // strict decoding at the end tries Big5-HKSCS, which is now the first encoding.
            firstAttempt = {};
            first = kStringEncodingBig5HKSCS;
        }

        Attempt second;
        // badUnits stays 0 on this path, so a declared Czech encoding is accepted whatever holes
        // its decoding shows.
        if (document == kStringEncodingKamenicky || document == kStringEncodingKOI8_CS2) {
            second.text = document == kStringEncodingKamenicky ? stringWithKamenickyData(data)
                                                               : stringWithKoi8cs2Data(data);
        } else {
            second = attemptWithEncoding(data, document);
        }

        if (second.exists()) {
            if (second.badUnits > 0) {
                // The labelled reading wins only when it is strictly less damaged: 2 bad units
                // against 5 keep it, while equal counts go to the page's declaration.
                result = firstAttempt.exists() && named && second.badUnits > firstAttempt.badUnits
                             ? firstAttempt
                             : second;
            } else {
                // A UTF-8 page wrongly declared as a single-byte charset
                // decodes longer in that charset.
                const bool utf8Misdeclared = firstAttempt.exists() && firstAttempt.badUnits == 0 &&
                                             named && first == kStringEncodingUTF8 &&
                                             (document == kStringEncodingISOLatin1 ||
                                              document == kStringEncodingWindowsCP1252 ||
                                              document == kStringEncodingWindowsCP1251) &&
                                             second.text.size() > firstAttempt.text.size();
                // "café" is five bytes in UTF-8, so it reads as 4 units in UTF-8 and 5 in Latin-1:
                // the longer declared reading is rejected. A page of pure ASCII has equal lengths
                // and keeps the declared reading, which is the same text.
                result = utf8Misdeclared ? firstAttempt : second;
            }
        } else if (document == kStringEncodingShiftJIS) {
            // Reached only when the declared encoding gave no text whatever; a merely damaged
            // reading was accepted above.
            result = firstAttemptOf(data, kShiftJISFallbacks);
        } else if (document == kStringEncodingEUC_CN || document == kStringEncodingGBK) {
            result = firstAttemptOf(data, kEucCnFallbacks);
        } else {
            result = firstAttempt;
        }
    }

    if (result.exists()) return result.text;
    QString text;
    // The last resort runs only if no lenient attempt gave text. Encodings already tried as the
    // declared one are passed over, and the default gets its turn only if it differs from both.
    // The result may still be null.
    if (first != document) text = decodeStrictly(data, first);
    if (text.isNull() && defaultEncoding != document && defaultEncoding != first)
        text = decodeStrictly(data, defaultEncoding);
    return text;
}

QString stringWithMarkupData(const QByteArray& data, StringEncoding defaultEncoding)
{
    return stringWithMarkupData(data, QString(), defaultEncoding, QString());
}

QString stringWithMarkupDataContentType(const QByteArray& data, const QString& contentType,
                                        StringEncoding defaultEncoding)
{
    // Only the charset parameter of the content type is used. Without one the name is null and the
    // default encoding leads.
    const QString name = contentType.isNull() ? QString() : headerCharset(contentType);
    return stringWithMarkupData(data, name, defaultEncoding, QString());
}

QString stringWithMarkupContentsOfFile(const QString& path, StringEncoding defaultEncoding)
{
    if (path.isNull()) return QString();
    QByteArray data;
    if (!readWholeFile(path, &data)) return QString();

    // The content is tested before the path, so a binary property list is recognised under any
    // file name. It is shown as its XML form, since its bytes are not text.
    if ((data.size() > 5 && data.startsWith("bplist")) || isPropertyListFile(path)) {
        const QVariant plist = platform::PropertyList::read(data);
        if (plist.isValid()) {
            const QByteArray xml =
                platform::PropertyList::write(plist, platform::PropertyList::Format::Xml);
            if (!xml.isEmpty()) return QString::fromUtf8(xml);
        }
        // Not a property list after all: read it as text.
    }

    QString marked;
    if (decodeByByteOrderMark(data, &marked)) return marked;

    // Files are read strictly first, unlike page data: a byte that does not fit makes this null
    // instead of leaving a replacement character.
    const QString text = decodeStrictly(data, defaultEncoding);
    // When the default cannot read the file, a lenient reading still finds
    // the charset the file declares.
    const QString legible = text.isNull() ? attemptWithEncoding(data, defaultEncoding).text : text;
    const StringEncoding document =
        legible.isNull() ? kStringEncodingInvalid : declaredEncoding(legible, defaultEncoding);
    // The lenient reading is never returned. If the default could not read the file and no other
    // usable encoding is declared, the caller gets null.
    if (document == defaultEncoding || document == kStringEncodingASCII ||
        document == kStringEncodingInvalid)
        return text;

    QString again = decodeStrictly(data, document);
    // Files that claim UTF-8 but break its rules are read as Mac Roman, which has a character for
    // every byte.
    if (again.isNull() && document == kStringEncodingUTF8)
        again = decodeStrictly(data, kStringEncodingMacOSRoman);
    // When the declared encoding fails, the default reading is returned, and that may itself be
    // null.
    return again.isNull() ? text : again;
}

QString stringWithKamenickyData(const QByteArray& data)
{
    return decodeWithTable(data, kKamenicky);
}

QString stringWithKoi8cs2Data(const QByteArray& data)
{
    return decodeWithTable(data, kKoi8cs2);
}

// ---- Writing ----------------------------------------------------------------

QByteArray markupData(const QString& self, StringEncoding* usedEncoding)
{
    if (self.isEmpty()) {
        if (usedEncoding) *usedEncoding = kStringEncodingASCII;
        return QByteArray("");
    }
    // The text's own declaration chooses the encoding, so the bytes written agree with the charset
    // that a reader will find in them.
    StringEncoding encoding = markupEncoding(self);
    QString text = self;
    // With no usable declaration, characters are turned into entities first. This has to come
    // before the change to ASCII, which could not hold them otherwise.
    if (encoding == kStringEncodingInvalid) {
        text = stringByConvertingCharactersToEntities(self);
        encoding = kStringEncodingASCII;
    }
    // The encoding is reported before the conversion is tried, so it is set even when the result
    // is null. A caller has to test the bytes, not this value, for success.
    if (usedEncoding) *usedEncoding = encoding;
    if (encoding == kStringEncodingKamenicky) return encodeWithTable(text, kKamenicky);
    if (encoding == kStringEncodingKOI8_CS2) return encodeWithTable(text, kKoi8cs2);
    return dataUsingEncoding(text, encoding);
}

} // namespace varno
