/*
 * Adds and removes percent escapes in address texts, and strips brackets, schemes and file
 * prefixes from them. Escaping exists in two families. One goes through a text encoding,
 * converting whole runs of characters to bytes and back, and answers null for a non-empty text it
 * cannot convert. The other rewrites ASCII units one at a time, leaves everything above 127 alone
 * and copies malformed escapes as they stand.
 */
#include "Classes/urls/URLStrings.h"

#include "Classes/text/StringLines.h"
#include "Classes/text/StringTrimming.h"
#include "platform/Base.h"
#include "platform/Coding.h"

#include <QtCore/QByteArray>
#include <QtCore/QVarLengthArray>

using varno::StringEncoding;

namespace {

inline bool isAsciiLetterOrDigit(char32_t c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// Callers take a negative result to mean that c is not a hex digit.
inline int hexValue(char16_t c)
{
    return platform::hexDigitValue(c);
}

// "%" belongs to the set, so escaping twice shows: "%20" becomes "%2520".
bool isStandardEscapeCharacter(char16_t c)
{
    switch (c) {
    case ' ':
    case '#':
    case '$':
    case '%':
    case '&':
    case '+':
    case '/':
    case ':':
    case ';':
    case '=':
    case '?':
    case '@':
        return true;
    default:
        return false;
    }
}

// "#" is escaped by the standard set but not decoded here: "%23" stays, since a bare "#" would
// begin a fragment.
bool isStandardDecodeValue(int v, bool decodeQuestionMark)
{
    switch (v) {
    case 9:
    case 10:
    case 13:
    case ' ':
    case '$':
    case '%':
    case '&':
    case '\'':
    case '+':
    case '/':
    case ':':
    case ';':
    case '=':
    case '@':
    case '~':
        return true;
    case '?':
        return decodeQuestionMark;
    default:
        return false;
    }
}

void appendEscapedBytes(QString& out, const QByteArray& bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    for (const char b : bytes) {
        // Where char is signed, a byte above 127 is negative and the shift below would give a
        // negative index.
        const unsigned char byte = static_cast<unsigned char>(b);
        out += u'%';
        out += QChar(kHex[byte >> 4]);
        out += QChar(kHex[byte & 15]);
    }
}

// The code point at i (a lone surrogate as itself) and its unit count.
char32_t codePointAt(const QString& s, qsizetype i, qsizetype* units)
{
    const char16_t c = s.at(i).unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < s.size() &&
        QChar::isLowSurrogate(s.at(i + 1).unicode())) {
        *units = 2;
        return QChar::surrogateToUcs4(c, s.at(i + 1).unicode());
    }
    *units = 1;
    return c;
}

// The library's own escaping: standard set, or every ASCII non-alphanumeric.
QString addOwnPercentEscapes(const QString& s, bool standard)
{
    if (s.isEmpty()) return s;
    QString out;
    bool changed = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s.at(i).unicode();
        const bool escape =
            c <= 127 && (standard ? isStandardEscapeCharacter(c) : !isAsciiLetterOrDigit(c));
        if (!escape) {
            if (changed) out += QChar(c);
            continue;
        }
        // Nothing is copied until the first character that needs escaping; a text without one is
        // returned as it came.
        if (!changed) {
            out.reserve(s.size() + 16);
            out = s.left(i);
            changed = true;
        }
        // The hex digits are lower case here, "%3f" for "?", while appendEscapedBytes writes upper
        // case.
        out += QString::asprintf("%%%02x", unsigned(c));
    }
    return changed ? out : s;
}

// Rewrites escapes in place; returns the new unit count.
qsizetype convertPercentEscapesOfURL(char16_t* units, qsizetype n, bool standard)
{
    bool decodeQuestionMark = false;
    if (standard) {
        // A decoded "?" would be confused with one already present, so a literal "?" anywhere
        // turns this off: "a%3Fb" becomes "a?b", but "a?b%3Fc" stays.
        decodeQuestionMark = true;
        for (qsizetype i = 0; i < n; ++i)
            if (units[i] == '?') {
                decodeQuestionMark = false;
                break;
            }
    }
    // The write index never passes the read index, so no unit is overwritten before it has been
    // read.
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = units[i];
        if (c == '%' && i + 2 < n) {
            const int hi = hexValue(units[i + 1]);
            const int lo = hexValue(units[i + 2]);
            if (hi >= 0 && lo >= 0) {
                const int v = hi * 16 + lo;
                // Both modes leave values above 127 escaped, because such a byte may be just one
                // part of a multi-byte character.
                if (standard ? isStandardDecodeValue(v, decodeQuestionMark) : v <= 127) {
                    units[w++] = char16_t(v);
                    // With the loop's own step this passes the whole escape, and the result is not
                    // read again: "%2541" becomes "%41", not "A".
                    i += 2;
                    continue;
                }
            }
        }
        units[w++] = c;
    }
    return w;
}

QString replaceOwnPercentEscapes(const QString& s, bool standard)
{
    const qsizetype n = s.size();
    if (n < 3 || !s.contains(u'%')) return s;
    QVarLengthArray<char16_t, 256> buffer(n);
    const char16_t* units = reinterpret_cast<const char16_t*>(s.constData());
    std::copy(units, units + n, buffer.data());
    const qsizetype m = convertPercentEscapesOfURL(buffer.data(), n, standard);
    // Each decoded escape shortens the text by two units, so an equal length means that nothing
    // was decoded.
    if (m == n) return s;
    return QString(reinterpret_cast<const QChar*>(buffer.constData()), m);
}

bool isUtf8Encoding(StringEncoding encoding)
{
    return encoding == kStringEncodingUTF8 ||
           encoding == stringEncodingForTextEncoding(kTextEncodingUTF8);
}

// False makes the caller give up the whole text, not just this run.
bool appendDecodedBytes(QString& out, const QByteArray& bytes, StringEncoding encoding)
{
    if (isUtf8Encoding(encoding)) return platform::appendStrictUtf8(out, bytes);
    const QString text = varno::stringWithData(bytes, encoding);
    if (text.isNull()) return false;
    out += text;
    return true;
}

bool containsCodePoint(const QString& set, const QString& s, qsizetype at, qsizetype units)
{
    if (set.isEmpty()) return false;
    if (units == 1) return set.contains(s.at(at));
    // A surrogate pair is looked up as two adjacent units, so half of another character cannot
    // match.
    return set.contains(QStringView(s).mid(at, units));
}

bool isClutter(char16_t c)
{
    return c == '<' || c == '>' || varno::isFeedCharacter(c);
}

} // namespace

namespace varno {

// "%" is not in the list, so stringByAddingPercentEscapesToURL escapes it again unless
// leaveUnescaped names it.
bool isLegalURLCharacter(char32_t c)
{
    if (isAsciiLetterOrDigit(c)) return true;
    switch (c) {
    // unreserved marks
    case '-':
    case '_':
    case '.':
    case '!':
    case '~':
    case '*':
    case '\'':
    case '(':
    case ')':
    // reserved
    case ';':
    case '/':
    case '?':
    case ':':
    case '@':
    case '&':
    case '=':
    case '+':
    case '$':
    case ',':
    // fragment mark and IPv6 host brackets
    case '#':
    case '[':
    case ']':
        return true;
    default:
        return false;
    }
}

QString stringByAddingPercentEscapesToURL(const QString& self, StringEncoding encoding,
                                          const QString& leaveUnescaped, const QString& toBeEscaped)
{
    if (self.isEmpty()) return self;
    QString out;
    bool changed = false;
    qsizetype i = 0;
    const qsizetype n = self.size();
    while (i < n) {
        qsizetype units = 1;
        char32_t cp = codePointAt(self, i, &units);
        // leaveUnescaped wins over toBeEscaped, and toBeEscaped over the list of legal characters.
        bool escape = !containsCodePoint(leaveUnescaped, self, i, units) &&
                      (containsCodePoint(toBeEscaped, self, i, units) || !isLegalURLCharacter(cp));
        if (!escape) {
            if (changed) out += QStringView(self).mid(i, units);
            i += units;
            continue;
        }
        if (!changed) {
            out.reserve(n + 16);
            out = self.left(i);
            changed = true;
        }
        // One run of characters to escape is converted at once, so that
        // stateful encodings see whole sequences.
        const qsizetype start = i;
        // Ends with i on the first character to be kept, which the outer loop then examines
        // afresh, or at the end of the text.
        do {
            i += units;
            if (i >= n) break;
            cp = codePointAt(self, i, &units);
            escape = !containsCodePoint(leaveUnescaped, self, i, units) &&
                     (containsCodePoint(toBeEscaped, self, i, units) || !isLegalURLCharacter(cp));
        } while (escape);
        const QByteArray bytes = dataUsingEncoding(self.mid(start, i - start), encoding);
        // The run holds at least one character, so no bytes means that the encoding cannot
        // represent it.
        if (bytes.isEmpty()) return QString();
        appendEscapedBytes(out, bytes);
    }
    return changed ? out : self;
}

QString stringByAddingStandardPercentEscapesToURL(const QString& self)
{
    return addOwnPercentEscapes(self, true);
}

QString stringByAddingASCIIPercentEscapesToURL(const QString& self)
{
    return addOwnPercentEscapes(self, false);
}

QString stringByReplacingPercentEscapesOfURL(const QString& self, StringEncoding encoding)
{
    if (self.isEmpty() || !self.contains(u'%')) return self;
    const qsizetype n = self.size();
    QString out;
    out.reserve(n);
    QByteArray run;
    qsizetype i = 0;
    while (i < n) {
        if (self.at(i) != u'%') {
            out += self.at(i++);
            continue;
        }
        // Adjacent escapes are gathered before decoding because one character may span several:
        // "%C3%A9" is a single "é" in UTF-8.
        run.clear();
        while (i < n && self.at(i) == u'%') {
            // Strict, unlike the standard and ASCII variants: a "%" without two hex digits after
            // it makes the whole result null.
            if (i + 2 >= n) return QString();
            const int hi = hexValue(self.at(i + 1).unicode());
            const int lo = hexValue(self.at(i + 2).unicode());
            if (hi < 0 || lo < 0) return QString();
            run += char(hi * 16 + lo);
            i += 3;
        }
        if (!appendDecodedBytes(out, run, encoding)) return QString();
    }
    return out;
}

QString stringByReplacingStandardPercentEscapesOfURL(const QString& self)
{
    return replaceOwnPercentEscapes(self, true);
}

QString stringByReplacingASCIIPercentEscapesOfURL(const QString& self)
{
    return replaceOwnPercentEscapes(self, false);
}

QString stringByFormattingURL(const QString& self)
{
    if (self.isNull()) return self;
    QString s = self;
    trimWhiteSpaces(s);
    if (s.size() > 1) {
        const qsizetype a = s.indexOf(u'<');
        const qsizetype b = a >= 0 ? s.lastIndexOf(u'>') : -1;
        if (a >= 0 && b > a) {
            const qsizetype c = s.indexOf(u'@');
            if (c < 0) {
                // Without an "@" the brackets are cut off here only when they enclose the entire
                // text.
                if (a == 0 && b == s.size() - 1) s = s.mid(1, s.size() - 2);
            } else if (a < c && c < b) {
                s = s.mid(a + 1, b - a - 1);
            }
        }
    }
    // Takes out the brackets that remain, so "see <a.org>" ends as "see a.org".
    s.removeIf([](QChar c) { return isClutter(c.unicode()); });
    return s == self ? self : s;
}

QString stringByFormattingQueryTerm(const QString& self, StringEncoding encoding)
{
    if (self.isEmpty()) return self;
    const QString collapsed = stringByRemovingMultipleSpacesAndFeeds(self, true);
    // "&", ";" and "#" would end the parameter or the query.
    QString term =
        stringByAddingPercentEscapesToURL(collapsed, encoding, QString(), QStringLiteral("&;#"));
    if (term.isNull()) return term;
    // Must come before spaces turn into "+", or those would be escaped as well. "a + b" goes from
    // "a%20+%20b" to "a%20%2B%20b" and then "a+%2B+b".
    term.replace(u'+', QLatin1String("%2B"));
    term.replace(QLatin1String("%20"), QLatin1String("+"));
    return term;
}

QString stringURLWithoutScheme(const QString& self)
{
    const qsizetype colon = self.indexOf(u':');
    if (colon < 0) return self;
    qsizetype i = colon + 1;
    while (i < self.size() && self.at(i) == u'/')
        ++i;
    if (i >= self.size()) return emptyString;
    return self.mid(i);
}

QString stringByAbbreviatingFileURL(const QString& self)
{
    // Cuts one unit less than the prefix, here 16 of 17 and below 7 of 8, so that the path keeps
    // its leading "/". Both comparisons respect case.
    if (self.startsWith(QLatin1String("file://localhost/"))) return self.mid(16);
    if (self.startsWith(QLatin1String("file:///"))) return self.mid(7);
    return self;
}

} // namespace varno
