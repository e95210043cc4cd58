// The word, separated substring and link around an index, and mashed words
// (declared in StringFinding.h).

#include "Classes/text/StringFinding.h"

namespace {

inline const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

// The maximal run around index of units for which inRun holds.
template <typename InRun>
Range runAround(const unichar* units, qint64 size, qint64 index, InRun inRun)
{
    // The bounds are tested before inRun reads the unit. In "ab cd" with letters as members, index
    // 3 gives {3, 2}, while index 2 fails inRun and gives kNotFoundRange.
    if (index < 0 || index >= size || !inRun(units[index])) return kNotFoundRange;
    qint64 start = index;
    while (start > 0 && inRun(units[start - 1]))
        --start;
    qint64 end = index + 1;
    while (end < size && inRun(units[end]))
        ++end;
    return Range{start, end - start};
}

QString substringOf(const QString& self, Range range)
{
    if (range.isNotFound() || range.length <= 0) return emptyString;
    // Returning the receiver shares its buffer instead of copying the whole text.
    if (range.location == 0 && range.length == self.size()) return self;
    return self.mid(range.location, range.length);
}

inline bool isCurlyQuote(unichar c)
{
    return c >= 0x201C && c <= 0x201F;
}

// Where the start walk of a link stops.
bool stopsLinkStart(const unichar* units, qint64 j, bool at, const CharacterSetRep* white)
{
    // White space and "<" stop either kind of link. The further stops apply only to an e-mail
    // address (at), as a web address may contain brackets, quotes or "@".
    const unichar c = units[j];
    if (isInCharacterSetRep(white, c) || c == '<') return true;
    if (!at) return false;
    switch (c) {
    case '(':
    case '@':
    case '[':
    case '"':
    case '\'':
    case '|':
        return true;
    case '.':
        // A single dot belongs to the address, but a leading or doubled one does not: "..bob@x"
        // starts at "bob".
        return j == 0 || units[j - 1] == '.';
    default:
        return isCurlyQuote(c);
    }
}

// Punctuation that ends a sentence rather than a link.
bool trimsLinkEnd(unichar c, bool at)
{
    switch (c) {
    case '!':
    case '\'':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
    case '"':
        return true;
    case ')':
    case '*':
    case ']':
    case '|':
        // These close a bracket or mark-up around an e-mail address, but may be the real end of a
        // web address such as one ending in "_(band)".
        return at;
    default:
        return isCurlyQuote(c);
    }
}

} // namespace

extern "C" bool isMashedWordString(const unichar* chars, long length)
{
    if (!chars || length <= 2) return false;
    const CharacterSetRep* upper = upperCharacterSetRep();
    const CharacterSetRep* lower = lowerCharacterSetRep();
    if (!upper || !lower || !isInCharacterSetRep(upper, chars[0])) return false;
    long i = 1;
    while (i < length && isInCharacterSetRep(lower, chars[i]))
        ++i;
    // At least one lower-case letter, then upper followed by lower.
    return i >= 2 && i + 1 < length && isInCharacterSetRep(upper, chars[i]) &&
           isInCharacterSetRep(lower, chars[i + 1]);
}

namespace varno {

Range getWordRangeAtIndex(const QString& self, qint64 index)
{
    const CharacterSetRep* rep = alphaNumCharacterSetRep();
    if (!rep) return kNotFoundRange;
    // On an empty text this gives -1, which runAround rejects.
    if (index == kNotFound) index = self.size() - 1;
    return runAround(unitsOf(self), self.size(), index,
                     [rep](unichar c) { return isInCharacterSetRep(rep, c); });
}

QString getWordAtIndex(const QString& self, qint64 index)
{
    return substringOf(self, getWordRangeAtIndex(self, index));
}

QString firstWord(const QString& self)
{
    // Only a word that starts at unit 0 counts, so a text with a leading space gives emptyString.
    return getWordAtIndex(self, 0);
}

QString lastWord(const QString& self)
{
    return getWordAtIndex(self, kNotFound);
}

Range getSubstringRangeAtIndex(const QString& self, qint64 index, const CharacterSetRep* separators)
{
    if (!separators) return kNotFoundRange;
    return runAround(unitsOf(self), self.size(), index,
                     [separators](unichar c) { return !isInCharacterSetRep(separators, c); });
}

QString getSubstringAtIndex(const QString& self, qint64 index, const CharacterSetRep* separators)
{
    return substringOf(self, getSubstringRangeAtIndex(self, index, separators));
}

Range getLinkRangeAtIndex(const QString& self, qint64 index)
{
    const qint64 size = self.size();
    if (index < 0 || index >= size) return kNotFoundRange;
    const CharacterSetRep* white = whiteCharacterSetRep();
    if (!white) return kNotFoundRange;
    const unichar* units = unitsOf(self);
    // An index on the "@" itself selects the e-mail rules; an index elsewhere in the same address
    // follows the web rules.
    const bool at = units[index] == '@';
    if (at && index == 0) return kNotFoundRange;

    // The end scan starts after index, so the "@" there does not stop it, while a second "@" does.
    qint64 e = index + 1;
    while (e < size) {
        const unichar c = units[e];
        if (isInCharacterSetRep(white, c) || c == '>' || (at && c == '@')) break;
        ++e;
    }

    // For an e-mail address the walk starts before the "@", which is itself a stop. When index is
    // on white space or "<", the walk stops at once and the link begins at index + 1.
    qint64 j = at ? index - 1 : index;
    while (j >= 0 && !stopsLinkStart(units, j, at, white))
        --j;
    const qint64 s = j + 1;

    while (e > s && trimsLinkEnd(units[e - 1], at))
        --e;
    if (s < e) return Range{s, e - s};
    return kNotFoundRange;
}

QString getLinkAtIndex(const QString& self, qint64 index)
{
    return substringOf(self, getLinkRangeAtIndex(self, index));
}

bool isMashedWord(const QString& self)
{
    return isMashedWordString(unitsOf(self), long(self.size()));
}

} // namespace varno
