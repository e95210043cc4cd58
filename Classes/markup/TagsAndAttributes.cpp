/*
 * Reads single tags, given as UTF-16 units starting at "<": their name, whether they open or
 * close, attributes, size and background image. The QString functions clip a given range to the
 * text; those taking a raw pointer know no text size and rely on the caller's range. Attribute
 * lookups all end in attributeValue, with "=" and ">" for tags or ":" and ";" for style text. A
 * width in a style therefore takes two passes, first STYLE from the tag, then the property from
 * its value. Nothing is kept between calls.
 */
#include "Classes/markup/TagsAndAttributes.h"

#include "Classes/text/ConfigLines.h"

#include <QtCore/QVarLengthArray>

#include <climits>
#include <cstring>

namespace {

inline const unichar* units(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

inline QString unitsToString(const unichar* s, qint64 from, qint64 to)
{
    return QString(reinterpret_cast<const QChar*>(s + from), qsizetype(to - from));
}

// The part of range that lies inside a text of size units.
Range clampedRange(qint64 size, Range range)
{
    // A range that starts outside the text gives {0, 0}, which the readers treat as an empty tag.
    // With size 10, {7, 5} becomes {7, 3}. Subtracting the location, not adding the length, keeps
    // a huge length from overflowing.
    if (range.location < 0 || range.location >= size || range.length <= 0) return Range{0, 0};
    return Range{range.location, std::min(range.length, size - range.location)};
}

// The name rule shared with the scanner.
Range nameRange(const unichar* t, qint64 length)
{
    const CharacterSetRep* alpha = alphaCharacterSetRep();
    const CharacterSetRep* white = whiteCharacterSetRep();
    qint64 i = 0;
    // "</h1>" gives {2, 2}: the name starts at the first letter, and the digit belongs to it,
    // since only "/", ">" and white space end a name. "<br/>" gives {1, 2}.
    while (i < length && !isInCharacterSetRep(alpha, t[i]))
        ++i;
    if (i >= length) return kNotFoundRange;
    qint64 k = i + 1;
    while (k < length && t[k] != '/' && t[k] != '>' && !isInCharacterSetRep(white, t[k]))
        ++k;
    return Range{i, k - i};
}

QString nameOf(const unichar* t, qint64 length, bool* open, bool* closed)
{
    if (open || closed) {
        bool isOpen = false;
        bool isClosed = false;
        // Under 3 units both flags stay false, which also keeps t[1] and t[length - 2] in range.
        // "<br/>" is open and closed at once, "</a>" is closed only.
        if (length >= 3) {
            if (t[1] == '/') {
                isClosed = true;
            } else {
                isOpen = true;
                isClosed = length > 3 && t[length - 2] == '/';
            }
        }
        if (open) *open = isOpen;
        if (closed) *closed = isClosed;
    }
    const Range name = nameRange(t, length);
    if (name.isNotFound()) return QString();
    return unitsToString(t, name.location, name.end());
}

// The quoted value of a meta tag's content, which may hold markup.
qint64 tolerantValueEnd(const unichar* t, qint64 start, qint64 length, unichar quote,
                        const unichar* upper)
{
    // Counts each "<" not yet matched by a ">", so that tags inside the value do not end it. In
    // content="a <b>x</b> c" the count goes 1, 0, 1, 0 and the closing quote ends the value.
    int open = 0;
    for (qint64 k = start; k < length; ++k) {
        const unichar u = t[k];
        if (u == quote) {
            qint64 end = k;
            // One "<" still open at the quote means a tag cut off inside the value: "Hello</" and
            // "Hello<" both give "Hello".
            if (open == 1) {
                if (end - start >= 2 && t[end - 2] == '<' && t[end - 1] == '/')
                    end -= 2;
                else if (end - start >= 1 && t[end - 1] == '<')
                    end -= 1;
            }
            return end;
        }
        if (u == '<') {
            // A following meta tag swallowed by a missing quote.
            if (k + 4 < length && upper[t[k + 1]] == 'M' && upper[t[k + 2]] == 'E' &&
                upper[t[k + 3]] == 'T' && upper[t[k + 4]] == 'A')
                return k;
            ++open;
        } else if (u == '>' && k > start) {
            // With no "<" open, this ">" closes the tag itself, so the closing quote is missing.
            // As the first unit of the value it is passed over.
            if (open == 0) return k;
            --open;
        }
    }
    return length;
}

// The one attribute reader: name, separator, value up to the terminator.
// upperName is already mapped through the upper-case table.
QString attributeValue(const unichar* t, qint64 length, const unichar* upperName, qint64 nameLength,
                       unichar separator, unichar terminator, qint64 slack, bool tolerant)
{
    if (!t || nameLength <= 0 || length <= nameLength + slack) return QString();
    const unichar* upper = initUpperCharsTable();
    const CharacterSetRep* white = whiteCharacterSetRep();
    const CharacterSetRep* alphaNum = alphaNumCharacterSetRep();
    // Up to this index at least one unit follows the name, so comparing the name never reads past
    // the end.
    const qint64 limit = length - nameLength - 1;
    for (qint64 i = 0; i <= limit;) {
        const unichar c = t[i];
        if (c == '"' || c == '\'') {
            // A quoted value is never searched for names.
            qint64 k = i + 1;
            while (k <= limit && t[k] != c)
                ++k;
            if (k > limit) return QString();
            i = k + 1;
            continue;
        }
        // Right after an alphanumeric unit, a match is only the tail of a longer name: WIDTH is
        // not found in "maxwidth=5".
        if (upper[c] != upperName[0] || (i > 0 && isInCharacterSetRep(alphaNum, t[i - 1]))) {
            ++i;
            continue;
        }
        qint64 m = 1;
        while (m < nameLength && upper[t[i + m]] == upperName[m])
            ++m;
        if (m < nameLength) {
            ++i;
            continue;
        }
        qint64 j = i + nameLength;
        while (j < length && isInCharacterSetRep(white, t[j]))
            ++j;
        if (j >= length || t[j] != separator) {
            ++i;
            continue;
        }
        ++j;
        while (j < length && isInCharacterSetRep(white, t[j]))
            ++j;
        if (j >= length) return QString();

        qint64 start = j;
        qint64 end;
        const unichar quote = t[j];
        if (quote == '"' || quote == '\'') {
            // In <img width="40"> (16 units) the name is found at 5, "=" at 10 and the quote at
            // 11, so start is 12 and the closing quote at 14 ends the value "40".
            start = j + 1;
            if (tolerant) {
                end = tolerantValueEnd(t, start, length, quote, upper);
            } else {
                end = start;
                while (end < length && t[end] != quote && t[end] != terminator)
                    ++end;
            }
        } else {
            // An unquoted value ends at the first white space, so the style "margin: 0 auto" gives
            // "0" for MARGIN. A "/" does not end it.
            end = j;
            while (end < length && t[end] != terminator && !isInCharacterSetRep(white, t[end]))
                ++end;
        }
        while (end > start && isInCharacterSetRep(white, t[end - 1]))
            --end;
        // An empty value gives null, just like a missing attribute, and the search does not go on
        // to a later attribute of the same name.
        if (end <= start) return QString();
        return unitsToString(t, start, end);
    }
    return QString();
}

using UpperName = QVarLengthArray<unichar, 32>;

UpperName upperName(const QString& name)
{
    const unichar* upper = initUpperCharsTable();
    UpperName out;
    for (QChar c : name)
        out.append(upper[c.unicode()]);
    return out;
}

UpperName upperName(const char* name)
{
    const unichar* upper = initUpperCharsTable();
    UpperName out;
    // A null name gives an empty array, for which attributeValue returns null. The cast to
    // unsigned char keeps bytes above 127 from being sign-extended into a wrong table index where
    // char is signed.
    if (name)
        for (const char* p = name; *p; ++p)
            out.append(upper[unichar(static_cast<unsigned char>(*p))]);
    return out;
}

// The slack of 5 fits the shortest tag with an attribute: "<a b=c>" has 7 units, just more than 1
// + 5.
QString tagAttribute(const unichar* t, qint64 length, const UpperName& name, bool tolerant)
{
    return attributeValue(t, length, name.data(), name.size(), '=', '>', 5, tolerant);
}

// Style text has no brackets or tag name around it, so a slack of 1 is enough: "a:b" has 3 units,
// more than 1 + 1.
QString styleAttribute(const unichar* t, qint64 length, const UpperName& name)
{
    return attributeValue(t, length, name.data(), name.size(), ':', ';', 1, false);
}

QString styleAttribute(const QString& style, const char* name)
{
    return styleAttribute(units(style), style.size(), upperName(name));
}

bool tagWidth(const unichar* t, qint64 length, int* width, int* height)
{
    int w = 0;
    int h = 0;
    if (t && length >= 10) {
        w = varno::intValue(tagAttribute(t, length, upperName("WIDTH"), false));
        // The height is taken from the same place as the width: from the attribute if WIDTH gives
        // a number other than 0, else from the style text. The two sources are never mixed.
        if (w != 0) {
            h = varno::intValue(tagAttribute(t, length, upperName("HEIGHT"), false));
        } else {
            const QString style = tagAttribute(t, length, upperName("STYLE"), false);
            if (!style.isEmpty()) {
                w = varno::intValue(styleAttribute(style, "WIDTH"));
                if (w != 0) h = varno::intValue(styleAttribute(style, "HEIGHT"));
            }
        }
    }
    // Reached on every path, so a null or short tag leaves 0 in both outputs. The width alone
    // decides the result.
    if (width) *width = w;
    if (height) *height = h;
    return w > 0;
}

QString backgroundURL(const unichar* t, qint64 length)
{
    if (!t || length <= 10 || t[1] == '/') return QString();
    const QString style = tagAttribute(t, length, upperName("STYLE"), false);
    if (style.isEmpty()) return QString();
    if (!style.contains(QLatin1StringView("background:"), Qt::CaseInsensitive) &&
        !style.contains(QLatin1StringView("background-image:"), Qt::CaseInsensitive))
        return QString();
    if (!style.contains(QLatin1StringView("no-repeat"), Qt::CaseInsensitive)) return QString();
    const qsizetype open = style.indexOf(QLatin1StringView("url("), 0, Qt::CaseInsensitive);
    if (open < 0) return QString();
    // In "background:url('a.png') no-repeat" the part between "url(" and the next ")" still has
    // its single quotes; the loop below takes them off in pairs and leaves "a.png".
    const qsizetype close = style.indexOf(u')', open + 4);
    if (close < 0) return QString();
    qsizetype from = open + 4;
    qsizetype to = close;
    while (to > from && style.at(from) == u'\'' && style.at(to - 1) == u'\'') {
        if (to - from == 1) {
            to = from;
            break;
        }
        ++from;
        --to;
    }
    if (to <= from) return QString();
    return style.mid(from, to - from);
}

} // namespace

// The one entry point here that lets the caller choose the tolerant reading of values; the others
// pass false.
extern "C" QString _attributeOfTagCharactersWithName(const unichar* characters, Range range,
                                                     const char* name, bool markupTolerant)
{
    if (!characters || range.location < 0 || range.length <= 0) return QString();
    return tagAttribute(characters + range.location, range.length, upperName(name), markupTolerant);
}

namespace varno {

QString nameOfTag(const QString& self)
{
    return nameOf(units(self), self.size(), nullptr, nullptr);
}

QString nameOfTagInRange(const QString& self, Range range)
{
    const Range r = clampedRange(self.size(), range);
    return nameOf(units(self) + r.location, r.length, nullptr, nullptr);
}

QString nameOfTag(const QString& self, bool* open, bool* closed)
{
    return nameOf(units(self), self.size(), open, closed);
}

QString nameOfTagInRange(const QString& self, Range range, bool* open, bool* closed)
{
    const Range r = clampedRange(self.size(), range);
    return nameOf(units(self) + r.location, r.length, open, closed);
}

// Looks only at the start of the tag, so "<br/>" is open here and closed for isTagClosedCharacters
// as well.
bool isTagOpenCharacters(const unichar* characters, Range range)
{
    return characters && range.length > 2 && characters[range.location + 1] != '/';
}

bool isTagOpen(const QString& self)
{
    return isTagOpenCharacters(units(self), Range{0, self.size()});
}

bool isTagOpenInRange(const QString& self, Range range)
{
    return isTagOpenCharacters(units(self), clampedRange(self.size(), range));
}

bool isTagClosedCharacters(const unichar* characters, Range range)
{
    if (!characters || range.length < 4) return false;
    const unichar* t = characters + range.location;
    return t[1] == '/' || t[range.length - 2] == '/';
}

bool isTagClosed(const QString& self)
{
    return isTagClosedCharacters(units(self), Range{0, self.size()});
}

bool isTagClosedInRange(const QString& self, Range range)
{
    return isTagClosedCharacters(units(self), clampedRange(self.size(), range));
}

namespace {
bool isBangTag(const QString& self, Range range, unichar third)
{
    const Range r = clampedRange(self.size(), range);
    // "<!---->", an empty comment with 7 units, just passes.
    if (r.length <= 6) return false;
    const unichar* t = units(self) + r.location;
    return t[1] == '!' && t[2] == third;
}
} // namespace

bool isRemarkTag(const QString& self)
{
    return isBangTag(self, Range{0, self.size()}, '-');
}
bool isRemarkTagInRange(const QString& self, Range range)
{
    return isBangTag(self, range, '-');
}
// True for pieces such as "<![CDATA[x]]>"; an HTML META element gives false.
bool isMetaTag(const QString& self)
{
    return isBangTag(self, Range{0, self.size()}, '[');
}
bool isMetaTagInRange(const QString& self, Range range)
{
    return isBangTag(self, range, '[');
}

QString attributeOfTagWithName(const QString& self, const QString& name)
{
    return tagAttribute(units(self), self.size(), upperName(name), false);
}

QString attributeOfTagInRange(const QString& self, Range range, const QString& name)
{
    const Range r = clampedRange(self.size(), range);
    return tagAttribute(units(self) + r.location, r.length, upperName(name), false);
}

QString attributeOfStyleWithName(const QString& self, const QString& name)
{
    return styleAttribute(units(self), self.size(), upperName(name));
}

QString attributeOfStyleInRange(const QString& self, Range range, const QString& name)
{
    const Range r = clampedRange(self.size(), range);
    return styleAttribute(units(self) + r.location, r.length, upperName(name));
}

QString attributeOfTagCharacters(const unichar* characters, qint64 length, const char* name)
{
    return tagAttribute(characters, length, upperName(name), false);
}

QString attributeOfTagCharacters(const unichar* characters, Range range, const char* name)
{
    if (!characters || range.location < 0) return QString();
    return tagAttribute(characters + range.location, range.length, upperName(name), false);
}

bool getTagWidth(const QString& self, int* width, int* height)
{
    return tagWidth(units(self), self.size(), width, height);
}

bool getTagWidth(const QString& self, int* width, int* height, Range range)
{
    const Range r = clampedRange(self.size(), range);
    return tagWidth(units(self) + r.location, r.length, width, height);
}

bool getTagWidth(int* width, int* height, const unichar* characters, qint64 length)
{
    return tagWidth(characters, length, width, height);
}

bool getTagWidth(int* width, int* height, const unichar* characters, Range range)
{
    // A null pointer is passed on without adding the location, so that tagWidth still sets both
    // outputs to 0.
    return tagWidth(characters ? characters + range.location : nullptr, range.length, width,
                    height);
}

QString backgroundStyleURLOfTagCharacters(const unichar* characters, Range range)
{
    // The range must start at the tag's "<", because backgroundURL looks at the unit after it to
    // turn down end tags.
    return backgroundURL(characters ? characters + range.location : nullptr, range.length);
}

QString backgroundStyleURLOfTagCharacters(const unichar* characters, qint64 length)
{
    return backgroundURL(characters, length);
}

} // namespace varno
