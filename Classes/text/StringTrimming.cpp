/*
 * Trims text at its ends, removes units wherever they occur, and collapses runs of them into one.
 * The public functions choose a small member test (a character set, the feed characters, one unit,
 * the units of a string) and pass it to a few shared templates, which come in copying and in-place
 * forms. The templates first look for something to cut and leave the receiver's buffer alone when
 * there is nothing. The copying functions differ in what they return for unchanged or emptied
 * text: the receiver, emptyString or a new string, so check that before exchanging one for
 * another.
 */
#include "Classes/text/StringTrimming.h"

#include "Classes/text/StringConstruction.h"
#include "platform/Log.h"

#include <QtCore/QStringView>

#include <algorithm>
#include <iterator>
#include <limits>

namespace {

const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

// A string with a buffer of its own (never the receiver's, never
// emptyString); non-null also when empty.
QString newCopy(QStringView view)
{
    if (view.isEmpty()) return QString(0, QChar());
    return QString(view.data(), view.size());
}

// A rep test that reads a missing rep (no memory) as empty.
struct RepMember {
    const CharacterSetRep* rep;
    bool operator()(unichar c) const { return rep && isInCharacterSetRep(rep, c); }
};

// With feeds the wider white-space set is used, without it the space set; the functions with a
// feeds flag get their member test here.
RepMember spacesAndFeeds(bool feeds)
{
    return RepMember{feeds ? whiteCharacterSetRep() : spaceCharacterSetRep()};
}

struct FeedMember {
    bool operator()(unichar c) const { return varno::isFeedCharacter(c); }
};

struct UnitMember {
    unichar unit;
    bool operator()(unichar c) const { return c == unit; }
};

struct EllipsisMember {
    bool operator()(unichar c) const { return c == 0x002E || c == 0x2026; }
};

// Units of a string argument: a linear scan for a few, a bitmap on the
// stack for more.
class UnitSetMember {
public:
    // Only a pointer to the units is kept, so characters must outlive this object and stay
    // unmodified while it is used.
    explicit UnitSetMember(const QString& characters)
        : m_units(unitsOf(characters)), m_count(characters.size())
    {
        // One bit per unit value, in the layout isInCharacterSetRep reads: unit 0x41 sets bit 1 of
        // byte 8. For 16 units or fewer m_bits stays uninitialized, so operator() must branch on
        // the same limit.
        if (m_count > 16) {
            std::fill(std::begin(m_bits), std::end(m_bits), 0);
            for (qsizetype i = 0; i < m_count; ++i)
                m_bits[m_units[i] >> 3] |= (unsigned char)(1u << (m_units[i] & 7));
        }
    }
    bool operator()(unichar c) const
    {
        if (m_count > 16) return isInCharacterSetRep(m_bits, c);
        for (qsizetype i = 0; i < m_count; ++i)
            if (m_units[i] == c) return true;
        return false;
    }

private:
    const unichar* m_units;
    qsizetype m_count;
    CharacterSetRep m_bits[kCharacterSetRepSize];
};

// [start, end) of what is kept; start == n when nothing is.
struct Kept {
    qsizetype start;
    qsizetype end;
};

// Finds the bounds without changing the text: "  ab " trimmed on both sides of spaces gives [2,
// 4). When all is cut both bounds are n, so callers test start == end.
template <typename Member>
Kept keptPart(const QString& self, const Member& isMember, bool left, bool right)
{
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype start = 0;
    if (left) {
        while (start < n && isMember(u[start]))
            ++start;
        if (start == n) return {n, n};
    }
    qsizetype end = n;
    if (right) {
        // The kept unit the forward scan stopped at is not tested again.
        const qsizetype stop = left ? start + 1 : 0;
        while (end > stop && isMember(u[end - 1]))
            --end;
    }
    if (end == start) return {n, n};
    return {start, end};
}

// The copying result rules: receiver when nothing is cut, emptyString when
// nothing is left.
template <typename Member>
QString trimmedCopy(const QString& self, const Member& isMember, bool left, bool right)
{
    // Null stays null and empty stays empty here; emptyString is only for text that was trimmed
    // away.
    if (self.isEmpty()) return self;
    const Kept kept = keptPart(self, isMember, left, right);
    if (kept.start == kept.end) return emptyString;
    if (kept.start == 0 && kept.end == self.size()) return self;
    return self.mid(kept.start, kept.end - kept.start);
}

template <typename Member>
void trimInPlace(QString& self, const Member& isMember, bool left, bool right)
{
    if (self.isEmpty()) return;
    const Kept kept = keptPart(self, isMember, left, right);
    if (kept.start == kept.end) {
        self = QString(0, QChar()); // emptied, not null
        return;
    }
    // The tail goes first because kept.end is an index into the untrimmed text; removing the front
    // would shift it.
    if (kept.end < self.size()) self.truncate(kept.end);
    if (kept.start > 0) self.remove(0, kept.start);
}

// Deletes every member in one pass; detaches only when there is one.
template <typename Member> void removeWhere(QString& self, const Member& isMember)
{
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype first = 0;
    while (first < n && !isMember(u[first]))
        ++first;
    if (first == n) return;
    // data() detaches a shared string, so from here on units are read and written through out
    // rather than u. The unit at first is known to be a member, which is why writing starts there
    // and reading one further on.
    char16_t* out = reinterpret_cast<char16_t*>(self.data());
    qsizetype w = first;
    for (qsizetype r = first + 1; r < n; ++r)
        if (!isMember(out[r])) out[w++] = out[r];
    self.truncate(w);
}

template <typename Member> QString removedCopy(const QString& self, const Member& isMember)
{
    if (self.isNull()) return self;
    // The copy gets its own buffer before anything is removed, so the result is a new string even
    // when no unit matches.
    QString copy = newCopy(self);
    removeWhere(copy, isMember);
    return copy;
}

// Writes the collapsed units of [first, n) to out, from the first member on;
// returns the count written.
template <typename Member>
qsizetype collapseFrom(const unichar* in, qsizetype first, qsizetype n, char16_t* out,
                       const Member& isMember, char16_t replacement)
{
    // In and out may be the same buffer, because first + w never passes r. The replacement must
    // then itself be a member: it can land on in[r] before the inner loop tests that unit, and a
    // non-member would be taken for text and written again.
    qsizetype w = 0;
    qsizetype r = first;
    while (r < n) {
        if (!isMember(in[r])) {
            out[w++] = in[r++];
            continue;
        }
        // A single member is replaced too, so with spaces as members a lone tab becomes a space.
        out[w++] = replacement;
        while (r < n && isMember(in[r]))
            ++r;
    }
    return w;
}

template <typename Member>
QString collapsedCopy(const QString& self, const Member& isMember, char16_t replacement)
{
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype first = 0;
    while (first < n && !isMember(u[first]))
        ++first;
    if (first == n) return self;
    // Collapsing never lengthens the text, so n units are enough; the units before first are
    // copied unchanged and the rest is cut to the count written.
    QString result(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    std::copy(u, u + first, out);
    result.truncate(first + collapseFrom(u, first, n, out + first, isMember, replacement));
    return result;
}

template <typename Member>
qint64 collapseInPlace(QString& self, const Member& isMember, char16_t replacement)
{
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype first = 0;
    while (first < n && !isMember(u[first]))
        ++first;
    // Returns the length, as the other path does, without detaching the string.
    if (first == n) return n;
    // Writing never overtakes reading, so the buffer compacts into itself.
    char16_t* buffer = reinterpret_cast<char16_t*>(self.data());
    const qsizetype w = collapseFrom(reinterpret_cast<const unichar*>(buffer), first, n,
                                     buffer + first, isMember, replacement);
    self.truncate(first + w);
    return self.size();
}

// Drops digits and maps each remaining unit to exactly one unit, so n units of room always
// suffice. If only digits were present the result is a new empty string, not a null one.
template <typename Map> QString digitsRemovedAndMapped(const QString& self, const Map& map)
{
    if (self.isEmpty()) return self;
    const RepMember isDigit{digitCharacterSetRep()};
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    QString result(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    qsizetype w = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (!isDigit(u[i])) out[w++] = map(u[i]);
    if (w == 0) return QString(0, QChar());
    result.truncate(w);
    return result;
}

} // namespace

namespace varno {

// --- Trimming at the ends, copying ------------------------------------------

QString stringByTrimmingWhiteSpaces(const QString& self)
{
    if (self.isNull()) return self;
    // White space here is Qt's notion of it, not whiteCharacterSetRep, so the result can differ
    // from trimming with feeds.
    return newCopy(QStringView(self).trimmed());
}

QString stringByTrimmingSpacesAndFeeds(const QString& self, bool feeds)
{
    if (self.isNull()) return self;
    // trimmedCopy would hand an empty receiver back; this function answers emptyString instead,
    // unlike the left and right forms.
    if (self.isEmpty()) return emptyString;
    return trimmedCopy(self, spacesAndFeeds(feeds), true, true);
}

QString stringByTrimmingSpacesOfLeftSideAndFeeds(const QString& self, bool feeds)
{
    return trimmedCopy(self, spacesAndFeeds(feeds), true, false);
}

QString stringByTrimmingSpacesOfRightSideAndFeeds(const QString& self, bool feeds)
{
    return trimmedCopy(self, spacesAndFeeds(feeds), false, true);
}

QString stringByTrimmingSpacesInRange(const QString& self, Range range, bool feeds)
{
    if (self.isNull()) return self;
    if (self.isEmpty() || range.location >= self.size()) return emptyString;
    // The range may reach past the text or start before it; trimSpacesInRange reads only the part
    // inside, so a kept part of positive length is valid for mid.
    const Range kept = trimSpacesInRange(self, range, feeds);
    if (kept.length <= 0) return emptyString;
    if (kept.location == 0 && kept.length == self.size()) return self;
    return self.mid(kept.location, kept.length);
}

QString stringByTrimmingFeeds(const QString& self)
{
    if (self.isNull()) return self;
    // Only the end is trimmed; feed characters at the front stay. If nothing is kept, start is n
    // and mid gives an empty view, which newCopy turns into a non-null string.
    const Kept kept = keptPart(self, FeedMember{}, false, true);
    return newCopy(QStringView(self).mid(kept.start, kept.end - kept.start));
}

QString stringByTrimmingCharacter(const QString& self, unichar c)
{
    if (self.isEmpty()) return self;
    const Kept kept = keptPart(self, UnitMember{c}, true, true);
    // The in-place trimCharacter differs here: it empties "--" for "-", while this returns "--".
    if (kept.start == kept.end) return self; // made only of c: unchanged
    if (kept.start == 0 && kept.end == self.size()) return self;
    return self.mid(kept.start, kept.end - kept.start);
}

QString stringByTrimmingPrefixCharacter(const QString& self, unichar c)
{
    return trimmedCopy(self, UnitMember{c}, true, false);
}

QString stringByTrimmingSuffixCharacter(const QString& self, unichar c)
{
    return trimmedCopy(self, UnitMember{c}, false, true);
}

QString stringByTrimmingEllipsis(const QString& self)
{
    // Full stops count as well as U+2026, so "Wait..." gives "Wait" and an ordinary sentence loses
    // its final stop.
    return trimmedCopy(self, EllipsisMember{}, false, true);
}

QString stringByTrimmingDigits(const QString& self)
{
    // Digits between other characters stay: "12ab3c4" gives "ab3c".
    return trimmedCopy(self, RepMember{digitCharacterSetRep()}, true, true);
}

QString stringByTrimmingEnclosingCharacter(const QString& self, unichar c)
{
    const qsizetype n = self.size();
    if (n < 2) return self;
    const unichar* u = unitsOf(self);
    qsizetype pairs = 0;
    // Only matching pairs go, one unit from each end per step. The limit n / 2 keeps the two ends
    // from crossing: three quotes in a row lose one pair and leave the middle one.
    while (pairs < n / 2 && u[pairs] == c && u[n - 1 - pairs] == c)
        ++pairs;
    if (pairs == 0) return self;
    if (n == 2 * pairs) return emptyString;
    return self.mid(pairs, n - 2 * pairs);
}

// --- Trimming at the ends, in place -----------------------------------------

void trimWhiteSpaces(QString& self)
{
    const QStringView view = QStringView(self).trimmed();
    if (view.size() == self.size()) return;
    // The view points into self's own buffer, so newCopy has to copy the units before the
    // assignment releases it.
    self = newCopy(view);
}

void trimFeeds(QString& self)
{
    trimInPlace(self, FeedMember{}, false, true);
}

void trimCharacter(QString& self, unichar c)
{
    // A text made only of c is emptied by the first call, and the second then returns at once.
    trimPrefixCharacter(self, c);
    trimSuffixCharacter(self, c);
}

void trimPrefixCharacter(QString& self, unichar c)
{
    trimInPlace(self, UnitMember{c}, true, false);
}

void trimSuffixCharacter(QString& self, unichar c)
{
    trimInPlace(self, UnitMember{c}, false, true);
}

// --- Trimming a range -------------------------------------------------------

Range trimSpacesInRange(const QString& self, Range range, bool feeds)
{
    const qint64 location = range.location;
    const qint64 length = std::max<qint64>(range.length, 0);
    // The sum is capped at the largest qint64, so a range meant to reach "to the end" with a huge
    // length does not overflow.
    const qint64 end = location > std::numeric_limits<qint64>::max() - length
                           ? std::numeric_limits<qint64>::max()
                           : location + length;
    // Only the units inside the text are read; all others are members.
    const qint64 lo = std::max<qint64>(location, 0);
    const qint64 hi = std::min<qint64>(end, self.size());
    const RepMember isMember = spacesAndFeeds(feeds);
    const unichar* u = unitsOf(self);
    qint64 i = lo;
    while (i < hi && isMember(u[i]))
        ++i;
    // Nothing is kept: the empty range sits at the end of the given range, not clipped to the
    // text. In "a  b", {1, 2} gives {3, 0}.
    if (i >= hi) return Range{end, 0};
    qint64 j = hi - 1;
    // The unit at i is known to be kept, so the backward scan can stop there without testing it.
    while (j > i && isMember(u[j]))
        --j;
    return Range{i, j - i + 1};
}

Range trimWhiteSpacesInRange(const QString& self, Range range)
{
    return trimSpacesInRange(self, range, true);
}

// --- Removing wherever they occur, in place ---------------------------------

void removeCharacters(QString& self, unichar c)
{
    removeWhere(self, UnitMember{c});
}

void removeCharactersOfString(QString& self, const QString& characters)
{
    // With nothing to match or nothing to search, the member test and its bitmap are not built.
    if (characters.isEmpty() || self.isEmpty()) return;
    removeWhere(self, UnitSetMember(characters));
}

void removeTabs(QString& self)
{
    removeWhere(self, UnitMember{0x0009});
}

void removeFeeds(QString& self)
{
    removeWhere(self, FeedMember{});
}

void removeSpaces(QString& self)
{
    removeWhere(self, RepMember{spaceCharacterSetRep()});
}

void removeWhiteCharacters(QString& self)
{
    removeWhere(self, RepMember{whiteCharacterSetRep()});
}

void removeDigits(QString& self)
{
    removeWhere(self, RepMember{digitCharacterSetRep()});
}

qint64 deleteString(QString& self, const QString& string)
{
    return replaceString(self, string, QString(), true);
}

void removeCharacterAtIndex(QString& self, qint64 index)
{
    // A bad index is logged and the text left alone. The index counts UTF-16 units, and exactly
    // one unit is removed.
    if (index < 0 || index >= self.size()) {
        platform::log(QStringLiteral("removeCharacterAtIndex: Invalid argument '%1'.").arg(index));
        return;
    }
    self.remove(qsizetype(index), 1);
}

// --- Removing, copying ------------------------------------------------------

QString stringByRemovingCharacters(const QString& self, unichar c)
{
    return removedCopy(self, UnitMember{c});
}

QString stringByRemovingCharactersOfString(const QString& self, const QString& characters)
{
    if (self.isNull()) return self;
    // Copying first means that empty characters still give a new string, as in the other copying
    // forms.
    QString copy = newCopy(self);
    removeCharactersOfString(copy, characters);
    return copy;
}

QString stringByRemovingTabs(const QString& self)
{
    return removedCopy(self, UnitMember{0x0009});
}

QString stringByRemovingFeeds(const QString& self)
{
    return removedCopy(self, FeedMember{});
}

QString stringByRemovingSpaces(const QString& self)
{
    return removedCopy(self, RepMember{spaceCharacterSetRep()});
}

QString stringByRemovingWhiteCharacters(const QString& self)
{
    return removedCopy(self, RepMember{whiteCharacterSetRep()});
}

QString stringByRemovingDigits(const QString& self)
{
    const RepMember isDigit{digitCharacterSetRep()};
    const unichar* u = unitsOf(self);
    const qsizetype n = self.size();
    qsizetype first = 0;
    while (first < n && !isDigit(u[first]))
        ++first;
    // Unlike the neighbouring copying forms, this returns the receiver itself when there is no
    // digit, and emptyString when there is nothing else. It writes straight into a new buffer
    // rather than editing a copy.
    if (first == n) return self;
    QString result(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(result.data());
    std::copy(u, u + first, out);
    qsizetype w = first;
    for (qsizetype i = first + 1; i < n; ++i)
        if (!isDigit(u[i])) out[w++] = u[i];
    if (w == 0) return emptyString;
    result.truncate(w);
    return result;
}

QString uppercaseStringByRemovingDigits(const QString& self)
{
    const unichar* upper = upperCharsTable();
    // Without a table the units keep their case and only the digits go.
    return digitsRemovedAndMapped(self, [upper](unichar c) { return upper ? upper[c] : c; });
}

QString lowercaseStringByRemovingDigits(const QString& self)
{
    const unichar* lower = lowerCharsTable();
    return digitsRemovedAndMapped(self, [lower](unichar c) { return lower ? lower[c] : c; });
}

// --- Collapsing runs --------------------------------------------------------

QString stringByRemovingMultipleSpacesAndFeeds(const QString& self, bool feeds)
{
    return collapsedCopy(self, spacesAndFeeds(feeds), u' ');
}

qint64 removeMultipleSpacesAndFeeds(QString& self, bool feeds)
{
    // With feeds, line ends take part in the runs and turn into a space: "a\n b" becomes "a b".
    // The return value is the new length.
    return collapseInPlace(self, spacesAndFeeds(feeds), u' ');
}

qint64 removeMultipleSpaces(QString& self)
{
    return removeMultipleSpacesAndFeeds(self, false);
}

QString stringByRemovingMultipleFeeds(const QString& self)
{
    // A CR LF pair is a run of two, so "a\r\n\r\nb" becomes "a\nb"; a single form feed or CR also
    // becomes LF.
    return collapsedCopy(self, FeedMember{}, u'\n');
}

qint64 removeMultipleFeeds(QString& self)
{
    return collapseInPlace(self, FeedMember{}, u'\n');
}

// --- Appending --------------------------------------------------------------

void appendTrimmedString(QString& self, const QString& string)
{
    // Returning early keeps a null self null when there is nothing to append.
    if (string.isNull()) return;
    self.append(QStringView(string).trimmed());
}

void appendSubstring(QString& self, const QString& string, Range range)
{
    // A length of 0 is accepted whatever the location, with no log entry.
    if (range.length == 0) return;
    // The location is checked before the subtraction, which then cannot go negative, and no sum of
    // location and length can overflow. For a string of 5 units, {3, 2} passes and {3, 3} is
    // logged and ignored.
    if (range.location < 0 || range.length < 0 || range.location > string.size() ||
        range.length > string.size() - range.location) {
        platform::log(QStringLiteral("appendSubstring: Invalid argument '{%1, %2}'.")
                          .arg(range.location)
                          .arg(range.length));
        return;
    }
    self.append(QStringView(string).mid(range.location, range.length));
}

// --- Attributed-text calls that plain text ignores --------------------------

void removeAttachments(QString&) {}

void removeLinks(QString&) {}

void removeAttribute(QString&, const QString&) {}

} // namespace varno
