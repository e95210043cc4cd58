/*
 * Turns plain text into usable values: trimmed configuration lines, the value after a key, the
 * index of a word in a list, numbers, booleans, reflowed mail text and debugging dumps. A
 * configuration text passes through configLines first; each resulting line starts with a non-white
 * unit, which configValueForKey relies on because it looks for the key at position 0. The value it
 * returns can then go to typedValueForKeys or one of the numeric and boolean readings. The integer
 * and real readings are thin wrappers over two templates that scan UTF-16 units directly and
 * ignore whatever follows the number. No function here keeps state between calls.
 */
#include "Classes/text/ConfigLines.h"

#include "Classes/text/CharacterTables.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringLines.h"
#include "Classes/text/StringTrimming.h"
#include "platform/Log.h"

#include <QtCore/QStringView>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace {

constexpr bool isFeed(unichar c)
{
    return varno::isFeedCharacter(c);
}

// The pointer belongs to the string and holds only while that string is alive and unmodified.
// Callers pair it with size() and never look for a terminator.
inline const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

inline bool isWhite(unichar c)
{
    return isInCharacterSetRep(whiteCharacterSetRep(), c);
}

inline bool isSpace(unichar c)
{
    return isInCharacterSetRep(spaceCharacterSetRep(), c);
}

// ASCII digits only, so narrowing a digit to char loses nothing and subtracting '0' gives 0 to 9.
// A digit of another script ends the number.
inline bool isDigit(unichar c)
{
    return c >= '0' && c <= '9';
}

// Position after the leading white units.
qsizetype skipWhite(const unichar* chars, qsizetype length)
{
    qsizetype i = 0;
    while (i < length && isWhite(chars[i]))
        ++i;
    return i;
}

// Reads [sign] digits, saturating at [minimum, maximum].
template <typename Int> Int readInteger(const QString& text, bool* isNumber)
{
    const unichar* chars = unitsOf(text);
    const qsizetype length = text.size();
    qsizetype i = skipWhite(chars, length);
    bool negative = false;
    if (i < length && (chars[i] == '+' || chars[i] == '-')) {
        negative = chars[i] == '-';
        ++i;
    }
    // Accumulate the magnitude as unsigned; the negative limit is one more
    // than the positive one.
    using Unsigned = std::make_unsigned_t<Int>;
    // For qint32 this is 2147483647, or 2147483648 after a minus sign.
    const Unsigned limit = negative ? Unsigned(std::numeric_limits<Int>::max()) + 1u
                                    : Unsigned(std::numeric_limits<Int>::max());
    Unsigned magnitude = 0;
    bool saturated = false;
    const qsizetype firstDigit = i;
    for (; i < length && isDigit(chars[i]); ++i) {
        if (saturated) continue;
        const unsigned digit = chars[i] - '0';
        // Tests before multiplying, so the unsigned value never passes limit. For a positive
        // qint32 holding 214748364, a next digit 7 compares with 214748364 and fits, while 8
        // compares with 214748363 and saturates.
        if (magnitude > (limit - digit) / 10u) {
            magnitude = limit;
            saturated = true;
        } else {
            magnitude = magnitude * 10u + digit;
        }
    }
    // One digit is enough: "12px" gives 12 and true, "-" gives 0 and false. A saturated number
    // still counts as a number.
    if (isNumber) *isNumber = i > firstDigit;
    if (!negative) return Int(magnitude);
    // The minimum has no positive counterpart in Int, so it is returned directly; negating it
    // would overflow.
    if (magnitude == Unsigned(std::numeric_limits<Int>::max()) + 1u)
        return std::numeric_limits<Int>::min();
    return -Int(magnitude);
}

// Reads [sign] digits [. digits] [e [sign] digits] without the locale.
template <typename Real> Real readReal(const QString& text, bool* isNumber)
{
    const unichar* chars = unitsOf(text);
    const qsizetype length = text.size();
    qsizetype i = skipWhite(chars, length);
    // Holds the number without its sign, which is applied at the return, because std::from_chars
    // rejects a leading plus.
    std::string ascii;
    bool negative = false;
    if (i < length && (chars[i] == '+' || chars[i] == '-')) {
        negative = chars[i] == '-';
        ++i;
    }
    int integerDigits = 0; // significant digits before the point
    int leadingFractionZeros = 0;
    bool anyDigit = false;
    bool significant = false;
    for (; i < length && isDigit(chars[i]); ++i) {
        anyDigit = true;
        if (chars[i] != '0') significant = true;
        if (significant) ++integerDigits;
        ascii.push_back(char(chars[i]));
    }
    if (i < length && chars[i] == '.') {
        ascii.push_back('.');
        ++i;
        for (; i < length && isDigit(chars[i]); ++i) {
            anyDigit = true;
            if (!significant && chars[i] == '0') ++leadingFractionZeros;
            if (chars[i] != '0') significant = true;
            ascii.push_back(char(chars[i]));
        }
    }
    if (isNumber) *isNumber = anyDigit;
    if (!anyDigit) return Real(0);
    long exponent = 0;
    if (i < length && (chars[i] == 'e' || chars[i] == 'E')) {
        qsizetype j = i + 1;
        bool negativeExponent = false;
        if (j < length && (chars[j] == '+' || chars[j] == '-')) {
            negativeExponent = chars[j] == '-';
            ++j;
        }
        // The exponent is taken only when a digit follows, so "2em" reads as 2 instead of handing
        // over an unfinished exponent.
        if (j < length && isDigit(chars[j])) {
            ascii.push_back('e');
            if (negativeExponent) ascii.push_back('-');
            for (; j < length && isDigit(chars[j]); ++j) {
                ascii.push_back(char(chars[j]));
                // Stops growing after at most six digits, so a very long exponent cannot overflow;
                // the buffer still receives every digit.
                if (exponent < 100000) exponent = exponent * 10 + (chars[j] - '0');
            }
            if (negativeExponent) exponent = -exponent;
        }
    }
    Real value = 0;
    const auto result = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large gives infinity, too small zero, as strtod does.
        const long magnitude =
            (integerDigits > 0 ? integerDigits : -leadingFractionZeros) + exponent;
        // On a range error from_chars leaves value untouched, so the decimal position tells the
        // direction. As double, 1e400 gives 1 + 400 and infinity; 0.001e-400 gives -2 - 400 and
        // zero.
        value = magnitude > 0 ? std::numeric_limits<Real>::infinity() : Real(0);
    } else if (result.ec != std::errc()) {
        value = 0;
    }
    return negative ? -value : value;
}

// Lower-case hexadecimal padded to four digits: 'A' gives 0041.
QString hex4(unichar c)
{
    return QStringLiteral("%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

} // namespace

namespace varno {

// --- Configuration lines ----------------------------------------------------

QStringList configLines(const QString& self)
{
    // Blank lines are dropped, so the empty piece between CR and LF does no harm.
    QStringList result;
    const unichar* chars = unitsOf(self);
    const qsizetype length = self.size();
    qsizetype start = 0;
    while (start <= length) {
        qsizetype end = start;
        while (end < length && !isFeed(chars[end]))
            ++end;
        qsizetype first = start;
        while (first < end && isWhite(chars[first]))
            ++first;
        // A '#' marks a comment only as the first non-white unit; "a # b" is kept whole.
        if (first < end && chars[first] != '#') {
            qsizetype last = end - 1;
            while (last > first && isWhite(chars[last]))
                --last;
            result.append(self.mid(first, last - first + 1));
        }
        start = end + 1;
    }
    return result;
}

// The key must open the line, in any case, and be followed by white: "Port 80" with key "port"
// gives "80", while key "por" gives null. An empty key, a line with nothing after the key and an
// empty value all give null, so callers have a single failure result.
QString configValueForKey(const QString& self, const QString& key)
{
    const qsizetype k = key.size();
    if (k == 0 || k >= self.size()) return QString();
    if (QStringView(self).left(k).compare(key, Qt::CaseInsensitive) != 0) return QString();
    if (!isWhite(self.at(k).unicode())) return QString();
    const QString value = stringByTrimmingWhiteSpaces(self.mid(k));
    return value.isEmpty() ? QString() : value;
}

// The first match wins, so a repeated key answers its lowest index.
qint64 typedValueForKeys(const QString& self, const QStringList& keys)
{
    for (qsizetype i = 0; i < keys.size(); ++i)
        if (isEqualToStringNoCase(self, keys.at(i))) return i;
    return kNotFound;
}

// --- Numeric and boolean readings -------------------------------------------

qint32 intValue(const QString& self, bool* isNumber)
{
    return readInteger<qint32>(self, isNumber);
}

qint64 longLongValue(const QString& self, bool* isNumber)
{
    return readInteger<qint64>(self, isNumber);
}

float floatValue(const QString& self, bool* isNumber)
{
    return readReal<float>(self, isNumber);
}

double doubleValue(const QString& self, bool* isNumber)
{
    return readReal<double>(self, isNumber);
}

// Any non-zero leading integer is true, so "-1" and "2 x" are. The words must match the whole
// string: "yes" is true, "yes " is not.
bool boolValue(const QString& self)
{
    if (intValue(self) != 0) return true;
    for (const char* word : {"on", "yes", "true"})
        if (self.compare(QLatin1String(word), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// --- Mail reflow ------------------------------------------------------------

QString reformattedMailing(const QString& self)
{
    if (self.isEmpty()) return self;
    const unichar* in = unitsOf(self);
    const qsizetype length = self.size();
    QString result;
    // Enough for the whole result, as each step writes no more units than it consumes.
    result.reserve(length);
    auto lastWritten = [&result]() -> unichar {
        return result.isEmpty() ? 0 : result.at(result.size() - 1).unicode();
    };

    // Each pass handles a run of line ends, then a run of spaces, then at most one ordinary unit.
    // "a", line end, "b" becomes "a b", while "a:", line end, "b" keeps its break.
    qsizetype i = 0;
    while (i < length) {
        // Line ends here; CR LF is one.
        int lineEnds = 0;
        while (i < length && isFeed(in[i])) {
            if (in[i] == '\r' && i + 1 < length && in[i + 1] == '\n') ++i;
            ++i;
            ++lineEnds;
        }
        // Any longer run shrinks to one empty line. A single line end at the very end of the text
        // is dropped.
        if (lineEnds >= 2) {
            result.append(QLatin1String("\n\n"));
        } else if (lineEnds == 1 && i < length) {
            const unichar next = in[i];
            // A next line opening with one of these units keeps its own line, so indented text,
            // lists and quotes are not joined to the line before.
            if (isSpace(next) || next == '/' || next == '-' || next == '>' || next == '}') {
                result.append(QLatin1Char('\n'));
            } else if (!result.isEmpty() && !isWhite(lastWritten())) {
                const unichar w = lastWritten();
                result.append(QLatin1Char(w == ':' || w == '>' ? '\n' : ' '));
            }
        }
        // A run of spaces and tabs becomes one space.
        if (i < length && isSpace(in[i])) {
            while (i < length && isSpace(in[i]))
                ++i;
            result.append(QLatin1Char(' '));
        }
        // After spaces the next unit may be a line end; it is left for the next pass to count.
        if (i < length && !isFeed(in[i])) result.append(QChar(in[i++]));
    }
    return result;
}

// --- Debugging dumps --------------------------------------------------------

void dump(const QString& self)
{
    if (self.isEmpty()) return;
    constexpr qsizetype kRow = 12;
    QString table;
    for (qsizetype row = 0; row < self.size(); row += kRow) {
        const qsizetype count = qMin(kRow, self.size() - row);
        QString characters = self.mid(row, count);
        // Pads a short last row so its hexadecimal column lines up with the rows above.
        characters.append(QString(kRow - count, QLatin1Char(' ')));
        QString units;
        for (qsizetype i = row; i < row + count; ++i)
            units += hex4(self.at(i).unicode()) + QLatin1Char(' ');
        // The two-argument arg replaces both markers at once, so a "%2" inside the dumped text is
        // not taken for a marker.
        table += QStringLiteral("%1: %2\n").arg(characters, units);
    }
    platform::log(self.size() <= kRow ? table : QStringLiteral("\n%1\n").arg(table));
}

void dumpAsArray(const QString& self)
{
    if (self.isEmpty()) return;
    QString array = QStringLiteral("unichar string[] = {\n\t");
    const qsizetype last = self.size() - 1;
    for (qsizetype i = 0; i < last; ++i) {
        const QString unit = QStringLiteral("0x") + hex4(self.at(i).unicode());
        // Breaks the line after every eighth unit. The last unit is written after the loop,
        // without a comma.
        array += (i + 1) % 8 == 0 ? unit + QStringLiteral(",\n\t") : unit + QStringLiteral(", ");
    }
    array += QStringLiteral("0x") + hex4(self.at(last).unicode()) + QStringLiteral("\n};\n ");
    platform::log(QStringLiteral("\n%1:\n%2").arg(self, array));
}

} // namespace varno
