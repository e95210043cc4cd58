/*
 * Makes small strings, reads and inserts single UTF-16 units, and replaces or rotates units in a
 * text. Functions taking a non-const QString edit the caller's text, while those returning a
 * string leave it alone. The replacing and rotating functions look for a first match before they
 * copy or detach anything, so a text without one is handed back or left as it was. The two
 * single-unit replacers ignore case differently: replaceCharacter uses Qt's case folding,
 * stringByReplacingCharacter the upper and lower case tables.
 */
#include "Classes/text/StringConstruction.h"

#include "Classes/text/StringFinding.h"

#include "platform/Log.h"

#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

namespace {

const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

// Folds a single unit. Half of a surrogate pair folds to itself, so letters outside the basic
// multilingual plane match only exactly.
char16_t folded(unichar c)
{
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

} // namespace

namespace varno {

QString stringWithCharacter(unichar c)
{
    return QString(QChar(c));
}

QString string(const QString& self)
{
    return self;
}

unichar firstCharacter(const QString& self)
{
    return self.isEmpty() ? 0 : unichar(self.front().unicode());
}

unichar lastCharacter(const QString& self)
{
    return self.isEmpty() ? 0 : unichar(self.back().unicode());
}

void getChars(const QString& self, char* buffer)
{
    if (!buffer) return;
    const unichar* units = unitsOf(self);
    // Units above 0xFF lose their high byte: U+0141 arrives as 0x41, the same byte as "A".
    for (qsizetype i = 0, n = self.size(); i < n; ++i)
        buffer[i] = char(units[i] & 0xFF);
}

bool isAsciiString(const QString& self)
{
    const unichar* units = unitsOf(self);
    for (qsizetype i = 0, n = self.size(); i < n; ++i)
        if (units[i] >= 0x80) return false;
    return true;
}

bool isAsciiString(const QByteArray& self)
{
    const char* bytes = self.constData();
    for (qsizetype i = 0, n = self.size(); i < n; ++i)
        if (bytes[i] & 0x80) return false;
    return true;
}

void appendCharacter(QString& self, unichar c)
{
    self.append(QChar(c));
}

void appendCharacters(QString& self, const unichar* characters, qint64 length)
{
    if (!characters || length <= 0) return;
    self.append(reinterpret_cast<const QChar*>(characters), qsizetype(length));
}

void insertCharacter(QString& self, unichar c, qint64 index)
{
    if (index < 0 || index > self.size()) {
        platform::log(QStringLiteral("insertCharacter: Invalid argument '%1'.").arg(index));
        return;
    }
    self.insert(qsizetype(index), QChar(c));
}

qint64 replaceString(QString& self, const QString& target, const QString& replacement,
                     bool caseSensitive)
{
    // An empty target would be found again at the same place without moving on, so it must never
    // reach the loop.
    if (self.isEmpty() || target.isEmpty()) return 0;
    const Qt::CaseSensitivity cs = caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    qsizetype pos = self.indexOf(target, 0, cs);
    if (pos < 0) return 0;

    QString result;
    result.reserve(self.size());
    // The view points into the receiver's units, so self must stay unchanged until the last piece
    // has been copied.
    const QStringView view(self);
    qsizetype last = 0;
    qint64 count = 0;
    while (pos >= 0) {
        result.append(view.mid(last, pos - last));
        result.append(replacement);
        // The search goes on behind the match and never sees the replacement: "aa" in "aaa" is
        // replaced once and the last "a" stays.
        last = pos + target.size();
        ++count;
        pos = self.indexOf(target, last, cs);
    }
    result.append(view.mid(last));
    self = result;
    return count;
}

QString stringByReplacingString(const QString& self, const QString& target,
                                const QString& replacement, bool caseSensitive)
{
    // A null replacement leaves the text alone here, whereas replaceString would delete the
    // matches. To delete with this function, pass an empty string that is not null.
    if (replacement.isNull() || !containsSubstring(self, target, caseSensitive)) return self;
    QString copy = self;
    replaceString(copy, target, replacement, caseSensitive);
    return copy;
}

qint64 replaceCharacter(QString& self, unichar target, unichar replacement, bool caseSensitive)
{
    const qsizetype n = self.size();
    const unichar* units = unitsOf(self);
    const char16_t foldedTarget = folded(target);
    auto matches = [&](unichar x) {
        return caseSensitive ? x == target : (x == target || folded(x) == foldedTarget);
    };
    qsizetype first = 0;
    while (first < n && !matches(units[first]))
        ++first;
    if (first == n) return 0;

    // Detach only once something is to be replaced.
    char16_t* out = reinterpret_cast<char16_t*>(self.data());
    qint64 count = 0;
    // Nothing before first matched. The test reads out, because units may still point at the old
    // data that was shared before detaching.
    for (qsizetype i = first; i < n; ++i) {
        if (matches(out[i])) {
            out[i] = replacement;
            ++count;
        }
    }
    return count;
}

QString stringByReplacingCharacter(const QString& self, unichar target, unichar replacement,
                                   bool caseSensitive)
{
    if (self.isEmpty() || target == replacement) return self;
    const unichar* upper = upperCharsTable();
    const unichar* lower = lowerCharsTable();
    // A target whose two entries agree has no case and is compared exactly, as it is when a table
    // is missing.
    const bool folding = !caseSensitive && upper && lower && upper[target] != lower[target];
    const unichar upperTarget = folding ? upper[target] : target;
    auto matches = [&](unichar x) { return folding ? upper[x] == upperTarget : x == target; };

    const qsizetype n = self.size();
    const unichar* units = unitsOf(self);
    qsizetype first = 0;
    while (first < n && !matches(units[first]))
        ++first;
    if (first == n) return self;

    // This constructor copies the units, so writing to result cannot reach the receiver's shared
    // data.
    QString result(self.constData(), n);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = first; i < n; ++i)
        if (matches(out[i])) out[i] = replacement;
    return result;
}

QString stringByRotating(const QString& self, qint64 n)
{
    // C++ gives a negative remainder for a negative n, so 26 is added and the remainder taken
    // again: -1 becomes 25, and 27 becomes 1.
    const int shift = int(((n % 26) + 26) % 26);
    if (self.isEmpty() || shift == 0) return self;
    const qsizetype length = self.size();
    const unichar* units = unitsOf(self);
    auto isLetter = [](unichar b) { return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z'); };
    qsizetype first = 0;
    while (first < length && !isLetter(units[first]))
        ++first;
    if (first == length) return self;

    QString result(self.constData(), length);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    for (qsizetype i = first; i < length; ++i) {
        const char16_t b = out[i];
        // With a shift of 3, "y" is 121 + 3 = 124, past "z" at 122, so 26 comes off and 98, "b",
        // is stored.
        if (b >= 'a' && b <= 'z')
            out[i] = char16_t(b + shift > 'z' ? b + shift - 26 : b + shift);
        else if (b >= 'A' && b <= 'Z')
            out[i] = char16_t(b + shift > 'Z' ? b + shift - 26 : b + shift);
    }
    return result;
}

QString stringByRotating13(const QString& self)
{
    return stringByRotating(self, 13);
}

} // namespace varno
