// The RTF component parser: one pass over RTF bytes that keeps the markup as
// tags (a nested group is one tag, text and all) and decodes only the text:
// byte escapes in the current font's code page and, after "\uc0", Unicode
// escapes. Every read is bounded by the byte count.

#include "Classes/text/CharacterTables.h"
#include "Classes/text/TextEncodings.h"
#include "Zaro/record/Conversion.h"
#include "platform/Log.h"

#include <QtCore/QSet>

#include <cstring>
#include <memory>
#include <new>

namespace {

inline constexpr uint64_t kMaximumWork = 2147483646; // 2^31 - 2

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isWhite(char c)
{
    // Through uchar first: where char is signed, byte 0xE9 would otherwise widen to 0xFFE9 instead
    // of 0x00E9.
    return isInCharacterSetRep(whiteCharacterSetRep(), unichar(uchar(c)));
}

// The decimal number at bytes[i, end), saturated; i moves past the digits.
uint32_t readNumber(const char* bytes, size_t& i, size_t end)
{
    // Capping n after each digit keeps n * 10 + 9 well within 64 bits, however long the number.
    // Without a digit the result is 0 and i stays where it was.
    uint64_t n = 0;
    while (i < end && isDigit(bytes[i])) {
        n = n * 10 + uint64_t(bytes[i] - '0');
        if (n > 0xFFFFFFFFu) n = 0xFFFFFFFFu;
        ++i;
    }
    return uint32_t(n);
}

inline bool startsWith(const char* bytes, size_t i, size_t end, const char* word)
{
    const size_t n = std::strlen(word);
    // The length test comes first, so memcmp does not read past end.
    return i + n <= end && std::memcmp(bytes + i, word, n) == 0;
}

uint32_t encodingOfCodePage(uint32_t page)
{
    switch (page) {
    case 1250: return kTextEncodingWindowsLatin2;
    case 1251: return kTextEncodingWindowsCyrillic;
    case 1252: return kTextEncodingWindowsLatin1;
    case 1253: return kTextEncodingWindowsGreek;
    case 1254: return kTextEncodingWindowsLatin5;
    case 1255: return kTextEncodingWindowsHebrew;
    case 1256: return kTextEncodingWindowsArabic;
    case 1257: return kTextEncodingWindowsBalticRim;
    case 1258: return kTextEncodingWindowsVietnamese;
    // Macintosh code pages are 10000 plus the script's encoding number: 10000 gives 0, 10007 gives
    // 7.
    default: return page >= 10000 ? page - 10000 : page;
    }
}

// The encoding of a character set number; false when it is not known.
bool encodingOfCharset(uint32_t charset, uint32_t* encoding)
{
    // Here 77 stands for encoding 0, 78 for 1, and so on up to 117 for 40. For an unknown number
    // *encoding is left untouched.
    if (charset >= 77 && charset <= 117) {
        *encoding = charset - 77;
        return true;
    }
    switch (charset) {
    case 128: *encoding = kTextEncodingShiftJIS; return true;
    case 129: *encoding = kTextEncodingDOSKorean; return true;
    case 130: *encoding = kTextEncodingWindowsKoreanJohab; return true;
    case 134: *encoding = kTextEncodingEUC_CN; return true;
    case 136: *encoding = kTextEncodingBig5; return true;
    case 2004: *encoding = kTextEncodingKOI8_R; return true;
    default: return false;
    }
}

// The first index of "{\rtf" + extra, or count.
size_t findHeader(const char* bytes, size_t count, const char* marker)
{
    const size_t n = std::strlen(marker);
    // Brace and marker span i to i + n, so this bound keeps the last byte compared inside the
    // buffer.
    for (size_t i = 0; i + n < count; ++i)
        if (bytes[i] == '{' && std::memcmp(bytes + i + 1, marker, n) == 0) return i;
    return count;
}

// The run() loop splits the bytes into tags and text runs, controlWord() tracks the state that
// decoding depends on, and flush() decodes a run with that state. The constructor keeps one output
// and nulls the other: components get tags, text and outside bytes, while the plain string gets
// decoded text alone.
class Parser {
public:
    Parser(const char* bytes, size_t count, bool componentMode, kernel::ComponentList* components,
           QString* text)
        : b(bytes), n(count), m_components(componentMode ? components : nullptr),
          m_text(componentMode ? nullptr : text)
    {
    }
    void run();

private:
    void flush(size_t start, size_t end);
    void flushBytes(size_t& collected, unichar* out, size_t& units);
    size_t controlWord(size_t p);
    void addTag(size_t start, size_t end)
    {
        if (m_components && end > start)
            m_components->addComponentWithCString(b + start, qsizetype(end - start),
                                                  kernel::kTagComponent);
    }
    void addBytes(size_t start, size_t end)
    {
        if (m_components && end > start)
            m_components->addComponentWithBytes(b + start, qsizetype(end - start));
    }

    const char* b;
    size_t n;
    kernel::ComponentList* m_components;
    QString* m_text;
    // Indexed by font number. It has at least one entry once run() has filled it, so m_fonts[0]
    // can be read without a check.
    std::vector<uint32_t> m_fonts;
    uint32_t m_encoding = 0;
    uint32_t m_ucValue = 0;
    bool m_ucSeen = false;
    std::unique_ptr<char[]> m_collected;
    std::unique_ptr<unichar[]> m_units;
    // Keeps a missing converter to one log line per encoding in a run, however many escapes need
    // it.
    QSet<uint32_t> m_loggedEncodings;
};

void Parser::run()
{
    // One byte or unit per input byte is room enough for what flush() copies itself: four bytes
    // "\'e9" collect into one, and other bytes give at most one unit each. If memory runs out, the
    // outputs stay as the caller prepared them.
    m_collected.reset(new (std::nothrow) char[n]);
    m_units.reset(new (std::nothrow) unichar[n]);
    if (!m_collected || !m_units) return;
    m_fonts = rtfFontEncodings(b, n);
    m_encoding = m_fonts[0];

    // The document begins at the first "{\rtf1" with a byte after it.
    const size_t start = findHeader(b, n, "\\rtf1");
    if (start >= n) return;
    addBytes(0, start);

    size_t pos = start;
    // Text from textStart to pos is pending. It is flushed before a tag is added, which keeps the
    // components in document order.
    size_t textStart = start;
    bool firstGroup = true;
    while (pos < n) {
        const char c = b[pos];
        if (c == '{') {
            flush(textStart, pos);
            size_t end = pos + 1;
            // The first brace opens the document itself, so its tag ends at white space or the
            // next brace: "{\rtf1\ansi{\fonttbl" gives the tag "{\rtf1\ansi". Counted like a
            // nested group, it would swallow the whole document.
            if (firstGroup) {
                while (end < n && !isWhite(b[end]) && b[end] != '{')
                    ++end;
                firstGroup = false;
            } else {
                size_t depth = 1;
                while (end < n && depth) {
                    if (b[end] == '{') ++depth;
                    else if (b[end] == '}') --depth;
                    ++end;
                }
            }
            addTag(pos, end);
            textStart = pos = end;
        } else if (c == '}') {
            // Nested groups consume their own closing braces, so this one closes the document;
            // whatever follows is handed on as bytes.
            flush(textStart, pos);
            addTag(pos, pos + 1);
            addBytes(pos + 1, n);
            return;
        } else if (c == '\\') {
            const char next = pos + 1 < n ? b[pos + 1] : 0;
            const bool unicode =
                (next == 'u' || next == 'U') && pos + 2 < n &&
                (isDigit(b[pos + 2]) || (b[pos + 2] == '-' && pos + 3 < n && isDigit(b[pos + 3])));
            // These escapes are part of the text and stay in the pending run for flush(). Skipping
            // two bytes also keeps an escaped brace from being taken for a group.
            if (pos + 1 < n && (next == '\'' || next == '{' || next == '}' || next == '\\' || unicode)) {
                pos += 2;
            } else {
                // Must come before controlWord(), which may switch the encoding: the pending bytes
                // belong to the font in force until now.
                flush(textStart, pos);
                const size_t end = controlWord(pos);
                addTag(pos, end);
                textStart = pos = end;
            }
        } else {
            ++pos;
        }
    }
    // A document that never closes loses its last run.
}

void Parser::flushBytes(size_t& collected, unichar* out, size_t& units)
{
    // Converts the collected bytes as one string and appends the result at out + units. Without a
    // converter, or when conversion fails, units does not move; the bytes are used up either way.
    if (!collected) return;
    const char* name = icuConverterNameForTextEncoding(m_encoding);
    long written = 0;
    if (!name) {
        if (!m_loggedEncodings.contains(m_encoding)) {
            m_loggedEncodings.insert(m_encoding);
            platform::log(QStringLiteral("rtfComponentParser: no converter for text encoding "
                                         "0x%1; its escaped bytes are dropped.")
                              .arg(m_encoding, 4, 16, QLatin1Char('0')));
        }
    } else if (convertEncodingToUnicode(m_collected.get(), long(collected), m_encoding,
                                        out + units, long(n - units), &written)) {
        units += size_t(written);
    }
    collected = 0;
}

void Parser::flush(size_t start, size_t end)
{
    if (end <= start) return;
    unichar* out = m_units.get();
    size_t units = 0;
    // Neighbouring byte escapes are gathered and converted together, since one character may need
    // several: in Shift-JIS "\'82\'a0" is the single character U+3042.
    size_t collected = 0;
    size_t k = start;
    while (k < end) {
        const char c = b[k];
        if (c == '\\' && k + 3 < end && b[k + 1] == '\'') {
            auto hex = [](char h) -> int {
                if (h >= '0' && h <= '9') return h - '0';
                if (h >= 'a' && h <= 'f') return h - 'a' + 10;
                if (h >= 'A' && h <= 'F') return h - 'A' + 10;
                return 0;
            };
            // "\'e9" gives 14 * 16 + 9 = 233; a character that is no hex digit counts as 0.
            m_collected[collected++] = char(hex(b[k + 2]) * 16 + hex(b[k + 3]));
            k += 4;
            continue;
        }
        // Collected bytes precede the character at k, so they have to be written out first.
        flushBytes(collected, out, units);
        if (c == '\\' && k + 2 < end && b[k + 1] == 'u' && m_ucSeen && m_ucValue == 0 &&
            (isDigit(b[k + 2]) || b[k + 2] == '-')) {
            size_t m = k + 2;
            const bool negative = b[m] == '-';
            if (negative) ++m;
            if (m < end && isDigit(b[m])) {
                const uint32_t value = readNumber(b, m, end);
                const unichar unit = unichar(negative ? 0u - value : value);
                // The space ends the escape and is consumed with it. An escape without it, or with
                // a value up to 127, is copied as written.
                if (unit > 127 && m < end && b[m] == ' ') {
                    out[units++] = unit;
                    k = m + 1;
                    continue;
                }
            }
        }
        out[units++] = unichar(uchar(c));
        ++k;
    }
    flushBytes(collected, out, units);
    if (!units) return;
    if (m_components)
        m_components->addComponentWithCharacters(reinterpret_cast<const char16_t*>(out),
                                                 qsizetype(units), kernel::kTextComponent);
    else if (m_text)
        m_text->append(QStringView(reinterpret_cast<const char16_t*>(out), qsizetype(units)));
}

size_t Parser::controlWord(size_t p)
{
    size_t i = p + 1;
    if (i + 1 < n && b[i] == 'f' && isDigit(b[i + 1])) {
        ++i;
        const uint32_t font = readNumber(b, i, n);
        // A font number outside the table keeps the current encoding.
        if (font < m_fonts.size()) m_encoding = m_fonts[font];
        m_ucValue = 0;
        m_ucSeen = false;
    } else if (i + 2 < n && b[i] == 'u' && b[i + 1] == 'c' && isDigit(b[i + 2])) {
        i += 2;
        m_ucValue = readNumber(b, i, n);
        m_ucSeen = true;
        return i;
    }
    if (p + 1 >= n || isWhite(b[p + 1]) || b[p + 1] == '{' || b[p + 1] == '}') return p + 1;
    size_t end = p + 1;
    while (end < n && !isWhite(b[end]) && b[end] != '{' && b[end] != '}')
        ++end;
    return end;
}

} // namespace

std::vector<uint32_t> rtfFontEncodings(const char* bytes, size_t count)
{
    std::vector<uint32_t> fonts(1, 0);
    if (!bytes) return fonts;
    const size_t brace = findHeader(bytes, count, "\\rtf");
    if (brace >= count) return fonts;
    // The scan runs from the header to the first closing brace. It thus takes in the document's
    // character set words and a font table that lists its fonts in one group.
    const size_t begin = brace + 1;
    size_t end = begin;
    while (end < count && bytes[end] != '}')
        ++end;

    // The table is sized by the number of font words, not by the largest font number, so a huge
    // number in the input cannot ask for a huge table; numbers beyond the size are passed over
    // when storing.
    size_t entries = 0;
    for (size_t i = begin; i + 2 < end; ++i)
        if (bytes[i] == '\\' && bytes[i + 1] == 'f' && isDigit(bytes[i + 2])) ++entries;
    fonts.assign(std::max<size_t>(entries, 1), 0);

    // Only a font control word gives a font its encoding: before the first
    // one, entry 0 is the document's.
    bool inFont = false;
    uint32_t font = 0;
    uint32_t fontEncoding = 0;
    uint32_t documentEncoding = kTextEncodingMacRoman;
    for (size_t i = begin; i < end; ++i) {
        if (bytes[i] != '\\') continue;
        size_t w = i + 1;
        if (w + 1 < end && bytes[w] == 'f' && isDigit(bytes[w + 1])) {
            // A font's encoding is stored when the next font begins, and the last one after the
            // loop. With "\ansicpg1252", "\f0\fcharset0" and "\f1\fcharset128" the result is
            // Windows Latin 1 for font 0 and Shift-JIS for font 1.
            if (inFont && font < fonts.size()) fonts[font] = fontEncoding;
            ++w;
            font = readNumber(bytes, w, end);
            inFont = true;
            fontEncoding = documentEncoding;
            // The loop's own increment then lands on the byte after the digits, which may be the
            // next backslash.
            i = w - 1;
        } else if (startsWith(bytes, w, end, "fcharset") && w + 8 < end) {
            fontEncoding = documentEncoding;
            w += 8;
            // Character set 0 means the document's own encoding, which was just assigned.
            if (bytes[w] == '0') continue;
            while (w < end && isWhite(bytes[w]))
                ++w;
            const uint32_t charset = readNumber(bytes, w, end);
            uint32_t encoding = 0;
            if (encodingOfCharset(charset, &encoding))
                fontEncoding = encoding;
            else
                platform::log(QStringLiteral("Unknown: fcharset%1").arg(qint32(charset)));
            i = w - 1;
        } else if (startsWith(bytes, w, end, "ansi")) {
            // "ansicpg" begins with "ansi" too, so the longer word is tested first. In
            // "\ansi\ansicpg1252" the second word replaces the ASCII set by the first.
            if (startsWith(bytes, w, end, "ansicpg") && w + 7 < end) {
                size_t d = w + 7;
                documentEncoding = encodingOfCodePage(readNumber(bytes, d, end));
            } else {
                documentEncoding = kTextEncodingUS_ASCII;
            }
            fonts[0] = documentEncoding;
        } else if (w < end && (bytes[w] == 'm' || bytes[w] == 'p')) {
            // "pca" has to be tested before "pc", which is its prefix.
            if (startsWith(bytes, w, end, "mac"))
                documentEncoding = kTextEncodingMacRoman;
            else if (startsWith(bytes, w, end, "pca"))
                documentEncoding = kTextEncodingDOSLatin1;
            else if (startsWith(bytes, w, end, "pc"))
                documentEncoding = kTextEncodingDOSLatinUS;
            fonts[0] = documentEncoding;
        }
    }
    if (inFont && font < fonts.size()) fonts[font] = fontEncoding;
    return fonts;
}

extern "C" bool rtfComponentParser(const char* bytes, uint32_t count, uint32_t mode,
                                   kernel::ComponentList* components, QString* text)
{
    // False means there was no input. True says nothing about the content: bytes without an RTF
    // header also return true, with the output emptied.
    if (!count || !bytes) return false;
    if (mode && components) *components = kernel::ComponentList(qsizetype(count / 16));
    if (!mode && text) *text = QString(QLatin1String(""));
    // Multiplied in 64 bits, as 32 would wrap. Up to 715827882 bytes are parsed; beyond that the
    // output stays empty.
    if (uint64_t(count) * 3 > kMaximumWork) return true;
    Parser(bytes, count, mode != 0, components, text).run();
    return true;
}
