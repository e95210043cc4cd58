/*
 * Searches, counts and classifies the UTF-16 units of a text. The extern "C" functions work on a
 * bare pointer and length, and many of the varno functions check their start position and hand a
 * QString's units down to them. The number, mark and substring functions scan the QString
 * themselves or through a QStringView. Two case rules are in play: single characters and C strings
 * fold through the shared upper and lower tables, while QString substrings use Qt's own
 * case-insensitive comparison. Positions and lengths are counted in UTF-16 units throughout, and
 * no function changes the text it is given.
 */
#include "Classes/text/StringFinding.h"

#include <QtCore/QStringView>
#include <QtCore/QVarLengthArray>

#include <cstring>

namespace {

// The pointer borrows the string's storage, so it holds only while the string lives unchanged.
// Always pass the size along with it: raw-data strings need not end in a zero unit.
inline const unichar* unitsOf(const QString& s)
{
    // constData() never detaches, unlike utf16() on raw-data strings.
    return reinterpret_cast<const unichar*>(s.constData());
}

// The number functions below accept only 0 to 9 as digits, whatever digitCharacterSetRep()
// contains.
inline bool isAsciiDigit(unichar c)
{
    return c >= '0' && c <= '9';
}

// Matches units against one character with the library's case rule.
struct CharacterMatcher {
    CharacterMatcher(unichar character, bool caseInsensitive) : c(character)
    {
        // Leaving early keeps upper null, which means exact comparison. The same happens when a
        // table is unavailable or the character has no case. For 'a' the two tables differ, so u
        // becomes 'A' and both 'a' and 'A' match; for '1' they agree and only '1' matches.
        if (!caseInsensitive) return;
        const unichar* upperTable = initUpperCharsTable();
        const unichar* lowerTable = initLowerCharsTable();
        // Only a character with case is matched through the table.
        if (upperTable && lowerTable && upperTable[c] != lowerTable[c]) {
            upper = upperTable;
            u = upperTable[c];
        }
    }
    bool operator()(unichar x) const { return upper ? upper[x] == u : x == c; }

    unichar c;
    unichar u = 0;
    // Doubles as the mode flag: null makes operator() compare with c, anything else makes it
    // compare uppercase forms with u.
    const unichar* upper = nullptr;
};

// A start equal to the length is refused, so an empty text has no valid start. Negative starts are
// refused too, not moved to 0.
bool startIsValid(long length, long start)
{
    return start >= 0 && start < length;
}

// The scan runs from the end of the text down to start, which is its lower bound and not the place
// where it begins. In "abca", looking for 'a' from 1 gives 3; in "abc" it gives kNotFound, because
// index 0 is never visited.
long findLast(const unichar* chars, long length, unichar c, long start, bool caseInsensitive)
{
    if (!chars || !startIsValid(length, start)) return kNotFound;
    const CharacterMatcher matches(c, caseInsensitive);
    for (long i = length - 1; i >= start; --i)
        if (matches(chars[i])) return i;
    return kNotFound;
}

// The substring functions take caseSensitive while the single-character ones take caseInsensitive,
// so the same true has opposite meanings in the two groups.
Qt::CaseSensitivity sensitivity(bool caseSensitive)
{
    return caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
}

} // namespace

extern "C" {

// Membership is tested unit by unit, so a character outside the basic plane is looked up as its
// two surrogates, never as one code point.
bool characterPartOfSet(const unichar* chars, long length, const CharacterSetRep* rep)
{
    if (!chars || !rep) return false;
    for (long i = 0; i < length; ++i)
        if (isInCharacterSetRep(rep, chars[i])) return true;
    return false;
}

bool charactersPartOfSet(const unichar* chars, long length, const CharacterSetRep* rep,
                         bool emptyAnswer)
{
    // A null set answers false even for an empty text; emptyAnswer applies only once there is a
    // set to ask.
    if (!rep) return false;
    if (!chars || length <= 0) return emptyAnswer;
    for (long i = 0; i < length; ++i)
        if (!isInCharacterSetRep(rep, chars[i])) return false;
    return true;
}

long findCharacter(const unichar* chars, long length, unichar c, long start, bool caseInsensitive)
{
    if (!chars || !startIsValid(length, start)) return kNotFound;
    const CharacterMatcher matches(c, caseInsensitive);
    for (long i = start; i < length; ++i)
        if (matches(chars[i])) return i;
    return kNotFound;
}

long countCharacter(const unichar* chars, long length, unichar c, long start, bool caseInsensitive)
{
    if (!chars || !startIsValid(length, start)) return 0;
    const CharacterMatcher matches(c, caseInsensitive);
    long count = 0;
    for (long i = start; i < length; ++i)
        if (matches(chars[i])) ++count;
    return count;
}

// The text drives the outer loop, so the result is the earliest position in the text, not the
// first hit of the first set member: "xba" with the set "ab" gives 1.
long findOneOf(const unichar* chars, long length, const unichar* set, long setLength, long start,
               bool caseInsensitive)
{
    if (!chars || !set || setLength <= 0 || !startIsValid(length, start)) return kNotFound;
    const unichar* upper = caseInsensitive ? initUpperCharsTable() : nullptr;
    for (long i = start; i < length; ++i) {
        const unichar x = chars[i];
        for (long k = 0; k < setLength; ++k) {
            // Both sides are folded here, so the set may be given in either case. Without the
            // table the comparison is exact.
            if (upper ? upper[x] == upper[set[k]] : x == set[k]) return i;
        }
    }
    return kNotFound;
}

// The list must end with a null pointer, which is what stops the outer loop. The table is applied
// to the text only, so entries must already be in mapped form: with a lowercase table "foo" is
// found in "Foo", but the entry "FOO" is not.
bool fastContainsSubCStrings(const unichar* chars, long length, const char* const* cstrings,
                             const unichar* table)
{
    if (!chars || length <= 0 || !cstrings) return false;
    // Texts of up to 256 units are mapped on the stack; longer ones take a heap allocation.
    QVarLengthArray<unichar, 256> mapped;
    const unichar* text = chars;
    if (table) {
        mapped.resize(length);
        for (long i = 0; i < length; ++i)
            mapped[i] = table[chars[i]];
        text = mapped.constData();
    }
    for (const char* const* entry = cstrings; *entry; ++entry) {
        const char* cstring = *entry;
        const long n = long(std::strlen(cstring));
        // An empty entry is passed over instead of matching everywhere. Dropping entries longer
        // than the text keeps length - n from going negative below.
        if (n == 0 || n > length) continue;
        // Bytes compare as signed numbers, so 0x80..0xFF never equal a unit.
        const int first = static_cast<signed char>(cstring[0]);
        // The last start still leaves room for the whole entry, so p + k stays inside the text:
        // length 5 and n 3 allow starts 0 to 2.
        for (long p = 0, last = length - n; p <= last; ++p) {
            if (int(text[p]) != first) continue;
            long k = 1;
            while (k < n && int(text[p + k]) == int(static_cast<signed char>(cstring[k])))
                ++k;
            if (k == n) return true;
        }
    }
    return false;
}

} // extern "C"

namespace varno {

// --- Character classes ------------------------------------------------------

static bool anyMember(const QString& self, const CharacterSetRep* rep)
{
    return characterPartOfSet(unitsOf(self), long(self.size()), rep);
}

// The caller decides what an empty text counts as: the letter and digit tests say false, the white
// and space tests say true.
static bool everyMember(const QString& self, const CharacterSetRep* rep, bool emptyAnswer)
{
    return charactersPartOfSet(unitsOf(self), long(self.size()), rep, emptyAnswer);
}

bool containsDigitCharacter(const QString& self)
{
    return anyMember(self, digitCharacterSetRep());
}

bool containsWhiteCharacter(const QString& self)
{
    return anyMember(self, whiteCharacterSetRep());
}

bool containsAlphaCharacter(const QString& self)
{
    return anyMember(self, alphaCharacterSetRep());
}

bool containsAlphaNumCharacter(const QString& self)
{
    return anyMember(self, alphaNumCharacterSetRep());
}

bool containsCharacterPartOfCharacterSetRep(const QString& self, const CharacterSetRep* rep)
{
    return anyMember(self, rep);
}

bool isAlphaNumString(const QString& self)
{
    return everyMember(self, alphaNumCharacterSetRep(), false);
}

bool isAlphaString(const QString& self)
{
    return everyMember(self, alphaCharacterSetRep(), false);
}

bool isDigitString(const QString& self)
{
    return everyMember(self, digitCharacterSetRep(), false);
}

bool isWhiteString(const QString& self)
{
    return everyMember(self, whiteCharacterSetRep(), true);
}

bool isSpaceString(const QString& self)
{
    return everyMember(self, spaceCharacterSetRep(), true);
}

// --- Numbers and marks ------------------------------------------------------

bool containsNumberWithNDigits(const QString& self, qint64 n)
{
    if (n <= 0 || self.size() < n) return false;
    const unichar* units = unitsOf(self);
    qint64 run = 0;
    for (qsizetype i = 0, size = self.size(); i < size; ++i) {
        if (!isAsciiDigit(units[i])) {
            run = 0;
            continue;
        }
        // Returning as soon as the run reaches n means longer runs count too: "a1234" with n = 3
        // answers true at the '3'.
        if (++run >= n) return true;
    }
    return false;
}

// Finds the number only where no digit touches it. For "12" in "112 12", the hit at 1 has a digit
// before it and is refused; the search resumes at 3 and accepts the hit at 4.
bool containsNumber(const QString& self, const QString& number)
{
    if (number.isEmpty() || self.size() < number.size()) return false;
    const QStringView text(self);
    const unichar* units = unitsOf(self);
    const qsizetype size = self.size();
    const qsizetype n = number.size();
    qsizetype from = 0;
    while (from <= size - n) {
        const qsizetype p = text.indexOf(QStringView(number), from, Qt::CaseSensitive);
        if (p < 0) return false;
        const bool digitBefore = p > 0 && isAsciiDigit(units[p - 1]);
        const bool digitAfter = p + n < size && isAsciiDigit(units[p + n]);
        if (!digitBefore && !digitAfter) return true;
        // When the number is all digits, an occurrence overlapping the refused one would begin
        // right after a digit and be refused as well, so the whole hit can be stepped over.
        from = p + n;
    }
    return false;
}

// Counts runs of digits, adding one at the first digit of each, so "3.14" counts as two.
qint64 countNumbers(const QString& self)
{
    const unichar* units = unitsOf(self);
    qint64 count = 0;
    bool inRun = false;
    for (qsizetype i = 0, size = self.size(); i < size; ++i) {
        const bool digit = isAsciiDigit(units[i]);
        if (digit && !inRun) ++count;
        inRun = digit;
    }
    return count;
}

bool countLT(const QString& self, qint64* lt, qint64* gt)
{
    const unichar* units = unitsOf(self);
    qint64 less = 0;
    qint64 greater = 0;
    for (qsizetype i = 0, size = self.size(); i < size; ++i) {
        if (units[i] == '<')
            ++less;
        else if (units[i] == '>')
            ++greater;
    }
    if (lt) *lt = less;
    if (gt) *gt = greater;
    // True needs at least one pair and equal totals. Order is not looked at, so ">a<" also answers
    // true.
    return less > 0 && less == greater;
}

// All characters named in the mask must occur, in any order; one of them is not enough. An empty
// mask, or one with bits above the low eight, answers false.
bool containsCharacters(const QString& self, unsigned mask)
{
    if (mask == 0 || (mask & ~0xFFu) || self.isEmpty()) return false;
    const unichar* units = unitsOf(self);
    unsigned found = 0;
    for (qsizetype i = 0, size = self.size(); i < size; ++i) {
        switch (units[i]) {
        case '.':
            found |= kContainsFullStop;
            break;
        case '@':
            found |= kContainsAtSign;
            break;
        case '/':
            found |= kContainsSolidus;
            break;
        case '?':
            found |= kContainsQuestionMark;
            break;
        case ';':
            found |= kContainsSemicolon;
            break;
        case '_':
            found |= kContainsLowLine;
            break;
        case '*':
            found |= kContainsAsterisk;
            break;
        case '$':
            found |= kContainsDollarSign;
            break;
        default:
            // Other units add nothing to found, so the completeness test after the switch is
            // skipped for them.
            continue;
        }
        if ((found & mask) == mask) return true;
    }
    return false;
}

// --- Single characters ------------------------------------------------------

qint64 findCharacter(const QString& self, unichar c, qint64 startAt, bool caseInsensitive)
{
    // The check is made in qint64 before the cast, so a huge startAt cannot wrap into a valid one
    // where long has 32 bits.
    if (startAt < 0 || startAt >= self.size()) return kNotFound;
    // The leading :: is required: inside varno the plain name finds only this namespace's
    // function, not the extern "C" one.
    return ::findCharacter(unitsOf(self), long(self.size()), c, long(startAt), caseInsensitive);
}

bool containsCharacter(const QString& self, unichar c, qint64 startAt, bool caseInsensitive)
{
    return findCharacter(self, c, startAt, caseInsensitive) != kNotFound;
}

qint64 countCharacter(const QString& self, unichar c, qint64 startAt, bool caseInsensitive)
{
    if (startAt < 0 || startAt >= self.size()) return 0;
    return ::countCharacter(unitsOf(self), long(self.size()), c, long(startAt), caseInsensitive);
}

qint64 findLastCharacter(const QString& self, unichar c, qint64 startAt, bool caseInsensitive)
{
    if (startAt < 0 || startAt >= self.size()) return kNotFound;
    return findLast(unitsOf(self), long(self.size()), c, long(startAt), caseInsensitive);
}

qint64 findOneOf(const QString& self, const QString& characters, qint64 startAt,
                 bool caseInsensitive)
{
    if (startAt < 0 || startAt >= self.size()) return kNotFound;
    return ::findOneOf(unitsOf(self), long(self.size()), unitsOf(characters),
                       long(characters.size()), long(startAt), caseInsensitive);
}

// --- Substrings and C strings -----------------------------------------------

bool containsSubstring(const QString& self, const QString& substring, bool caseSensitive)
{
    if (self.isEmpty() || substring.isEmpty()) return false;
    const Qt::CaseSensitivity cs = sensitivity(caseSensitive);
    // A longer substring cannot fit, and one of equal length can only match as a whole, so a
    // single comparison settles it.
    if (substring.size() >= self.size())
        return substring.size() == self.size() &&
               QStringView(self).compare(QStringView(substring), cs) == 0;
    return QStringView(self).indexOf(QStringView(substring), 0, cs) >= 0;
}

bool containsSubstrings(const QString& self, const QStringList& substrings, bool caseSensitive)
{
    if (self.isEmpty()) return false;
    for (const QString& substring : substrings)
        if (containsSubstring(self, substring, caseSensitive)) return true;
    return false;
}

bool containsSubCStrings(const QString& self, const char* const* cstrings, bool caseSensitive)
{
    if (self.isEmpty() || !cstrings) return false;
    const unichar* table = nullptr;
    if (!caseSensitive) {
        table = initLowerCharsTable();
        // Without the table the answer is false; the search does not fall back to matching case.
        // When it is there, the entries must be given in lower case, since only the text is
        // folded.
        if (!table) return false;
    }
    return fastContainsSubCStrings(unitsOf(self), long(self.size()), cstrings, table);
}

qint64 countSubstring(const QString& self, const QString& substring, bool caseSensitive)
{
    if (self.isEmpty() || substring.isEmpty()) return 0;
    const QStringView text(self);
    const Qt::CaseSensitivity cs = sensitivity(caseSensitive);
    const qsizetype n = substring.size();
    qint64 count = 0;
    qsizetype from = 0;
    while (from <= text.size() - n) {
        const qsizetype p = text.indexOf(QStringView(substring), from, cs);
        if (p < 0) break;
        ++count;
        // Continuing after the hit counts occurrences that do not overlap: "aa" is counted twice
        // in "aaaa" and once in "aaa".
        from = p + n;
    }
    return count;
}

// First (or, backward, last) occurrence lying wholly inside [from, to).
static Range searchPart(QStringView text, QStringView string, qsizetype from, qsizetype to,
                        Qt::CaseSensitivity cs, bool forward)
{
    // Also covers an empty part, since findString has already turned away empty search strings.
    if (to - from < string.size()) return kNotFoundRange;
    const QStringView part = text.mid(from, to - from);
    const qsizetype p = forward ? part.indexOf(string, 0, cs) : part.lastIndexOf(string, -1, cs);
    if (p < 0) return kNotFoundRange;
    // p counts from the start of the part, so from is added to give a position in the full text.
    return Range{from + p, string.size()};
}

// Searches around inRange, never inside it: forward takes the text after it and then, with wrap,
// the text before it; backward does the reverse. With 10 units and the range {3, 4}, forward
// searches [7, 10) then [0, 3). Each part is searched separately, so an occurrence overlapping the
// range is not reported.
Range findString(const QString& self, const QString& string, Range inRange, bool caseSensitive,
                 bool forward, bool wrap)
{
    if (string.isEmpty() || self.isEmpty()) return kNotFoundRange;
    // A range that reaches past the text (or no selection at all, kNotFound)
    // is cut to the text.
    const qsizetype size = self.size();
    const qsizetype location = qBound<qint64>(0, inRange.location, size);
    // The length is cut to what remains before it is added, so a very large length cannot overflow
    // the sum. With size 10 and location 3, length 4 ends at 7 and length 100 at 10.
    const qsizetype end =
        inRange.length <= 0 ? location : location + qMin<qint64>(inRange.length, size - location);
    const QStringView text(self);
    const Qt::CaseSensitivity cs = sensitivity(caseSensitive);
    if (forward) {
        Range found = searchPart(text, string, end, size, cs, true);
        // An end of 0 means the first pass already covered the whole text, so there is nothing to
        // wrap to.
        if (found.isNotFound() && wrap && end != 0)
            found = searchPart(text, string, 0, location, cs, true);
        return found;
    }
    Range found = searchPart(text, string, 0, location, cs, false);
    // When the range reaches the end of the text, no part is left behind it to wrap into.
    if (found.isNotFound() && wrap && end < size)
        found = searchPart(text, string, end, size, cs, false);
    return found;
}

} // namespace varno
