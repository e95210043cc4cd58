/*
 * Reads what an HTML page states about itself, cleans link text and edits the BASE tag. A reader
 * such as htmlTitle hands parseXmlWithHandler a handler and the address of a local result or
 * context. The handler looks at one tag at a time and fills that object; returning true ends the
 * scan, false asks for more. Handlers cast the void pointer unchecked, so each must be paired with
 * the type its reader passes. Base, canonical and icon links go through normalizedStringURL, while
 * titles and META contents stay raw unless a converting reader is used.
 */
#include "Classes/markup/HtmlMetaData.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "Classes/text/ConfigLines.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLClassification.h"
#include "Classes/urls/URLStrings.h"
#include "platform/Coding.h"
#include "platform/Log.h"

#include <QtCore/QVarLengthArray>

using namespace varno;

namespace {

// The result points into the string's own storage, so it holds only while the string lives
// unchanged. constData avoids a detach, and the cast relies on QChar and unichar having the same
// size.
const unichar* unitsOf(const QString& s)
{
    return reinterpret_cast<const unichar*>(s.constData());
}

// Makes a deep copy, which lets normalizedStringURL return text from a buffer that dies with the
// call.
QString stringOfUnits(const unichar* units, qint64 n)
{
    return QString(reinterpret_cast<const QChar*>(units), qsizetype(n));
}

// These units are removed wherever they stand in a link, so an address broken over two lines
// becomes whole: "ab", line feed, "cd" gives "abcd". The blank is not in the list; blanks inside a
// link survive and only those at its ends are trimmed.
bool isDroppedLinkUnit(unichar c)
{
    switch (c) {
    case 0x0003:
    case 0x0009:
    case 0x000A:
    case 0x000C:
    case 0x000D:
    case 0x2028:
    case 0x2029:
    case 0xFEFF:
    case 0xFFFC:
        return true;
    default:
        return false;
    }
}

int hexDigit(unichar c)
{
    return platform::hexDigitValue(c);
}

// An escape with another value ends the stripping loop in normalizedStringURL, so "dir%2F" keeps
// its end while "dir%20" becomes "dir".
bool isTrailingEscapeValue(int v)
{
    switch (v) {
    case 0x0A:
    case 0x0D:
    case 0x09:
    case 0x20:
    case 0x22:
    case 0x27:
    case 0x3E:
    case 0x5C:
    case 0x5D:
        return true;
    default:
        return false;
    }
}

// Decodes every escape of a value below 128 in place; returns the new count.
qint64 decodeAsciiEscapes(unichar* u, qint64 n)
{
    // Writing never overtakes reading, because an escape turns three units into one. A decoded
    // unit is not looked at again: "%2541" becomes "%41", not "A".
    qint64 w = 0;
    for (qint64 i = 0; i < n; ++i) {
        // An escape needs two more units behind the "%". In "a%4" the "%" has only one, so it is
        // copied as it stands.
        if (u[i] == '%' && i + 2 < n) {
            const int hi = hexDigit(u[i + 1]);
            const int lo = hexDigit(u[i + 2]);
            // "%41" gives 4 * 16 + 1 = 65, the letter A. "%C3" gives 195 and stays escaped, since
            // in UTF-8 such a byte is only part of a character.
            if (hi >= 0 && lo >= 0 && hi * 16 + lo <= 127) {
                u[w++] = unichar(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        u[w++] = u[i];
    }
    return w;
}

// A null string, as from a missing attribute, equals no name. Callers can therefore compare
// without testing for null first.
bool equalNoCase(const QString& a, const char* b)
{
    return !a.isNull() && isEqualToStringNoCase(a, QLatin1String(b));
}

QString attribute(const unichar* characters, Range tagRange, const char* name)
{
    return attributeOfTagCharacters(characters, tagRange, name);
}

// Null, not empty, marks a slot that has had no value yet, so the first value gets no blank in
// front: "a" and then "b" give "a b".
void appendJoined(QString& slot, const QString& value)
{
    if (slot.isNull())
        slot = value;
    else
        slot += QLatin1Char(' ') + value;
}

// Looks at the name alone, so an end tag of the body stops a reader just as the start tag does.
bool isBody(const unichar* c, Range nameRange)
{
    return isTagNamed(c, nameRange, "BODY");
}

// Shared by the raw and the converting meta data handlers. A tag without a NAME or without usable
// content adds no key, so the map never holds a null value from here.
bool metaData(const unichar* characters, Range nameRange, Range tagRange, void* context,
              bool convert)
{
    if (isBody(characters, nameRange)) return true;
    if (!isTagNamed(characters, nameRange, "META")) return false;
    const QString name = attribute(characters, tagRange, "NAME");
    if (name.isEmpty()) return false;
    QString value = contentValueOfTag(characters, tagRange);
    if (value.isNull()) return false;
    if (convert) {
        // Entities must be converted before the test for markup: a value written as "&lt;b&gt;x"
        // holds a tag only afterwards, and is then turned into plain text.
        value = stringByConvertingEntitiesToCharacters(value);
        if (countLT(value, nullptr, nullptr))
            value = stringByRemovingMultipleFeeds(stringByConvertingHtml2PlainText(value));
        else
            value = stringByRemovingMultipleSpacesAndFeeds(value, true);
    }
    auto* dict = static_cast<QVariantMap*>(context);
    // Lower-casing makes "Author" and "author" one key, so their contents are joined and callers
    // must look up with lower-case names.
    const QString key = name.toLower();
    auto it = dict->find(key);
    if (it == dict->end())
        dict->insert(key, value);
    else
        *it = it->toString() + QLatin1Char(' ') + value;
    return false;
}

// Runs one scan for a META value. The alternative is null by default, and the handler skips a null
// candidate, so it then matches nothing. Contents found under either name are joined in page
// order.
QString metaValue(const QString& self, const char* attributeName, const QString& value,
                  const QString& alternative = QString())
{
    MetaAttributeContext c;
    c.attributeName = attributeName;
    c.value = value;
    c.alternativeValue = alternative;
    parseXmlWithHandler(self, RetrieveMetaAttributeHandler, &c, false);
    return c.result;
}

QString newBaseTag(const QString& url)
{
    // The url is written with standard entities because it stands inside a quoted attribute, where
    // a raw special character could be read as markup.
    return QStringLiteral("<BASE href=\"%1\"/>\n")
        .arg(stringByConvertingCharactersToStandardEntities(url));
}

} // namespace

// --- Tag pieces ----------------------------------------------------------------

namespace varno {

bool isTagNamed(const unichar* characters, Range nameRange, const char* upperName)
{
    // A missing name range is rejected before its location is used to form a pointer.
    if (!characters || nameRange.location == kNotFound || nameRange.location < 0) return false;
    const unichar* n = characters + nameRange.location;
    qint64 i = 0;
    for (; upperName[i]; ++i) {
        // Stops before reading behind the name when the keyword is longer than it.
        if (i >= nameRange.length) return false;
        unichar c = n[i];
        if (c >= 'a' && c <= 'z') c = unichar(c - 32);
        const unichar want = unichar(uchar(upperName[i]));
        // The keyword is folded as well, so one passed in lower case matches too.
        const unichar wantUpper = (want >= 'a' && want <= 'z') ? unichar(want - 32) : want;
        if (c != wantUpper) return false;
    }
    // The keyword is used up here, and the name must be as well: "BASEFONT" agrees with "BASE" for
    // four letters but fails, as 4 is not 8.
    return i == nameRange.length;
}

bool isOpeningTag(const unichar* characters, Range tagRange)
{
    // Only the unit behind "<" is tested, so a tag ending in "/>" counts as opening. The LINK and
    // BASE handlers depend on this for pages written as XHTML.
    return characters && tagRange.location != kNotFound && tagRange.length > 2 &&
           characters[tagRange.location + 1] != '/';
}

bool isClosingTag(const unichar* characters, Range tagRange)
{
    if (!characters || tagRange.location == kNotFound || tagRange.length <= 3) return false;
    // Both "</TITLE>" and "<TITLE/>" pass. The second passes isOpeningTag too, so the two tests
    // are not opposites and one cannot stand in for the negation of the other.
    return characters[tagRange.location + 1] == '/' ||
           characters[tagRange.location + tagRange.length - 2] == '/';
}

QString textBeforeTag(const unichar* characters, Range tagRange, qint64 textStart)
{
    if (!characters || textStart < 0 || tagRange.location == kNotFound ||
        tagRange.location <= textStart)
        return emptyString;
    // The check above ensures a positive length here; without text in front of the tag the result
    // is empty but not null.
    return stringOfUnits(characters + textStart, tagRange.location - textStart);
}

QString contentValueOfTag(const unichar* characters, Range tagRange)
{
    if (!characters || tagRange.length < 13) return QString();
    QString v = _attributeOfTagCharactersWithName(characters, tagRange, "CONTENT", true);
    // Absent, empty and all-white contents come back as null alike, so callers need just one
    // isNull test. White units at the front are kept.
    if (v.isEmpty()) return QString();
    const CharacterSetRep* white = whiteCharacterSetRep();
    qsizetype n = v.size();
    while (n > 0 && isInCharacterSetRep(white, v.at(n - 1).unicode()))
        --n;
    if (n == 0) return QString();
    if (n < v.size()) v.truncate(n);
    return v;
}

// --- Link strings ------------------------------------------------------------------

QString normalizedStringURL(const QString& self, bool decodePercentEscapes)
{
    const qint64 length = self.size();
    if (length == 0) return QString();
    // Each later step only shortens the text or keeps its length, so a buffer of the input's size
    // suffices. Up to 256 units fit in the array itself without a heap allocation.
    QVarLengthArray<unichar, 256> buffer;
    buffer.resize(length);
    unichar* u = buffer.data();
    const unichar* src = unitsOf(self);
    const CharacterSetRep* white = whiteCharacterSetRep();
    // The flags are gathered while copying: backslash and question steer the slash repair below,
    // and visible tells whether anything but white space was seen.
    bool backslash = false, question = false, visible = false;
    qint64 n = 0;
    for (qint64 i = 0; i < length; ++i) {
        const unichar c = src[i];
        if (isDroppedLinkUnit(c)) continue;
        if (c == '\\') backslash = true;
        if (c == '?') question = true;
        if (!isInCharacterSetRep(white, c)) visible = true;
        u[n++] = c;
    }
    if (n == 0 || !visible) return QString();

    qint64 start = 0;
    if (backslash) {
        // Script text often holds links with escaped quotes. Each round takes two units off both
        // ends: \"a.html\" has 10 units and leaves the 6 of a.html. Four units, \"\", leave n at
        // 0, which the test after the escape loop turns into null.
        while (n > 3 && u[start] == '\\' && u[start + 1] == '"' && u[start + n - 2] == '\\' &&
               u[start + n - 1] == '"') {
            start += 2;
            n -= 4;
        }
        // With a "?" in the link backslashes stay, since the units behind it are data and not path
        // separators.
        if (!question)
            for (qint64 i = start; i < start + n; ++i)
                if (u[i] == '\\') u[i] = '/';
    }
    u += start;
    // Works in place and returns the new count. Three units or fewer cannot hold a complete
    // reference, as even "&lt;" needs four.
    if (n > 3) n = convertEntities2Characters(u, u, 0, long(n), true, true, false);
    // Runs whether or not decoding was asked for, and repeats: "a.html%20%0A" shrinks from 12 to 9
    // to 6 units. The first escape of another value ends it.
    while (n > 2 && u[n - 3] == '%') {
        const int hi = hexDigit(u[n - 2]);
        const int lo = hexDigit(u[n - 1]);
        if (hi < 0 || lo < 0 || !isTrailingEscapeValue(hi * 16 + lo)) break;
        n -= 3;
    }
    if (n <= 0) return QString();
    if (decodePercentEscapes) {
        // Comes before the trimming, because decoding can bring out white space at the start, as
        // in "%20a.html".
        n = decodeAsciiEscapes(u, n);
        if (n == 0) return QString();
    }
    while (n > 0 && isInCharacterSetRep(white, u[0])) {
        ++u;
        --n;
    }
    while (n > 0 && isInCharacterSetRep(white, u[n - 1]))
        --n;
    if (n == 0) return QString();
    // Nested pairs are peeled one by one. A text of just two quotes ends with n at 0 and so gives
    // null.
    while (n > 1 && u[0] == '"' && u[n - 1] == '"') {
        ++u;
        n -= 2;
    }
    if (n == 0) return QString();
    return stringOfUnits(u, n);
}

QString normalizedRelLink(const QString& self)
{
    const QString r = normalizedStringURL(self);
    // Null must leave here, or a missing link would come back as "/". "img/a.ico" becomes
    // "/img/a.ico", while "../a.ico" and "//host/a.ico" stay as they are.
    if (r.isNull() || r.startsWith(QLatin1Char('.')) || r.startsWith(QLatin1Char('/')) ||
        r.contains(QLatin1String("://")))
        return r;
    return QLatin1Char('/') + r;
}

} // namespace varno

extern "C" varno::URLValue baseURL(const QString& href)
{
    if (href.isNull()) return URLValue();
    const QString s = normalizedStringURL(href);
    // An anchor is ordinary in a page, so it gives null without the log entry that other unusable
    // values cause.
    if (s.isNull() || s.startsWith(QLatin1Char('#'))) return URLValue();
    const URLValue url = URLWithNormalizedStringURL(s);
    if (!url.isNull() && isRemoteWebKitURL(url)) return url;
    platform::log(QStringLiteral("Invalid base: %1").arg(s));
    return URLValue();
}

extern "C" QString getFavIcon(const unichar* characters, Range nameRange, Range tagRange)
{
    if (!isTagNamed(characters, nameRange, "LINK") || !isOpeningTag(characters, tagRange))
        return QString();
    const QString rel = attribute(characters, tagRange, "REL");
    // "shortcut icon" has 13 units, so a shorter REL is turned away before the search.
    if (rel.size() < 13 || !containsSubstringNoCase(rel, QStringLiteral("shortcut icon")))
        return QString();
    const QString href = attribute(characters, tagRange, "HREF");
    return href.isNull() ? QString() : normalizedRelLink(href);
}

// --- Handlers --------------------------------------------------------------------------

extern "C" bool RetrieveTitleHandler(const QString*, const unichar* characters, Range nameRange,
                                     Range tagRange, qint64 textStart, MarkupTagKind kind,
                                     void* context)
{
    if (kind != kMarkupTag) return false;
    // The title is taken at its end tag, when the text in front of it is known. For
    // "<title>Home</title>" textStart points at the H and the tag starts behind the e.
    if (isTagNamed(characters, nameRange, "TITLE") && isClosingTag(characters, tagRange)) {
        *static_cast<QString*>(context) = textBeforeTag(characters, tagRange, textStart);
        return true;
    }
    return isBody(characters, nameRange);
}

extern "C" bool RetrieveMetaDataHandler(const QString*, const unichar* characters, Range nameRange,
                                        Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    return kind == kMarkupTag && metaData(characters, nameRange, tagRange, context, false);
}

extern "C" bool RetrieveConvertedMetaDataHandler(const QString*, const unichar* characters,
                                                 Range nameRange, Range tagRange, qint64,
                                                 MarkupTagKind kind, void* context)
{
    return kind == kMarkupTag && metaData(characters, nameRange, tagRange, context, true);
}

extern "C" bool RetrieveMetaAttributeHandler(const QString*, const unichar* characters,
                                             Range nameRange, Range tagRange, qint64,
                                             MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag) return false;
    if (isBody(characters, nameRange)) return true;
    // After a match the answer is still false, so later tags with the same name can add their
    // contents; only the body ends the scan.
    if (!isTagNamed(characters, nameRange, "META")) return false;
    auto* c = static_cast<MetaAttributeContext*>(context);
    const QString v = attribute(characters, tagRange, c->attributeName);
    if (v.isNull()) return false;
    const bool matches =
        (!c->value.isNull() && isEqualToStringNoCase(v, c->value)) ||
        (!c->alternativeValue.isNull() && isEqualToStringNoCase(v, c->alternativeValue));
    if (!matches || tagRange.length < 13) return false;
    const QString content = contentValueOfTag(characters, tagRange);
    if (!content.isNull()) appendJoined(c->result, content);
    return false;
}

extern "C" bool RetrieveKeywordsDescriptionTitleHandler(const QString*, const unichar* characters,
                                                        Range nameRange, Range tagRange,
                                                        qint64 textStart, MarkupTagKind kind,
                                                        void* context)
{
    // Returns false on every path, so this scan covers the whole text and does not end at the
    // body.
    if (kind != kMarkupTag) return false;
    auto* c = static_cast<KeywordsDescriptionTitleContext*>(context);
    if (isTagNamed(characters, nameRange, "META")) {
        const QString name = attribute(characters, tagRange, "NAME");
        if (name.isNull()) return false;
        QString* joined = nullptr;
        if (equalNoCase(name, "keywords"))
            joined = &c->keywords;
        else if (equalNoCase(name, "description"))
            joined = &c->description;
        else if (equalNoCase(name, "dc.keywords"))
            joined = &c->dcKeywords;
        else if (equalNoCase(name, "dc.description"))
            joined = &c->dcDescription;
        // Keywords and descriptions collect the contents of all matching tags, whereas the title
        // slots below keep one value.
        if (joined) {
            const QString content = contentValueOfTag(characters, tagRange);
            if (!content.isNull()) appendJoined(*joined, content);
            return false;
        }
        QString* single = nullptr;
        if (equalNoCase(name, "title"))
            single = &c->title;
        else if (equalNoCase(name, "dc.title"))
            single = &c->dcTitle;
        else if (equalNoCase(name, "IndexTitle"))
            single = &c->indexTitle;
        // The first non-empty content wins. Empty content comes back as null and leaves the slot
        // open for a later tag.
        if (single && single->isEmpty()) *single = contentValueOfTag(characters, tagRange);
        return false;
    }
    // Shares its slot with the META title, so whichever comes first in the page with some text is
    // kept.
    if (isTagNamed(characters, nameRange, "TITLE") && isClosingTag(characters, tagRange) &&
        c->title.isEmpty())
        c->title = textBeforeTag(characters, tagRange, textStart);
    return false;
}

extern "C" bool SetBaseURLHandler(const QString*, const unichar* characters, Range nameRange,
                                  Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag) return false;
    if (isBody(characters, nameRange)) return true;
    auto* c = static_cast<BaseTagContext*>(context);
    if (isTagNamed(characters, nameRange, "BASE")) {
        // A BASE without an HREF, such as one with just a TARGET, is passed over and the search
        // goes on.
        if (attribute(characters, tagRange, "HREF").isNull()) return false;
        c->baseTagLocation = tagRange.location;
        c->baseTagLength = tagRange.length;
        return true;
    }
    // Records the offset just behind the ">": in "<html><head>" the HEAD tag starts at 6 and has 6
    // units, so headEnd is 12.
    if (isTagNamed(characters, nameRange, "HEAD") && isOpeningTag(characters, tagRange))
        c->headEnd = tagRange.location + tagRange.length;
    return false;
}

extern "C" bool RetrieveBaseURLHandler(const QString*, const unichar* characters, Range nameRange,
                                       Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag) return false;
    if (isBody(characters, nameRange)) return true;
    if (!isTagNamed(characters, nameRange, "BASE") || !isOpeningTag(characters, tagRange))
        return false;
    const QString href = attribute(characters, tagRange, "HREF");
    if (href.isNull()) return false;
    *static_cast<URLValue*>(context) = baseURL(href);
    // The first BASE with an HREF settles the matter, even when baseURL rejected its value and the
    // result is null.
    return true;
}

extern "C" bool RetrieveCanonicalURLHandler(const QString*, const unichar* characters,
                                            Range nameRange, Range tagRange, qint64,
                                            MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag) return false;
    if (isBody(characters, nameRange)) return true;
    if (!isTagNamed(characters, nameRange, "LINK") || !isOpeningTag(characters, tagRange))
        return false;
    // REL must be exactly "canonical" here, unlike the icon test, which searches within the value.
    if (!equalNoCase(attribute(characters, tagRange, "REL"), "canonical")) return false;
    const QString href = normalizedStringURL(attribute(characters, tagRange, "HREF"));
    if (href.isNull() || href.startsWith(QLatin1Char('#'))) return false;
    *static_cast<QString*>(context) = href;
    return true;
}

extern "C" bool RetrieveDateHandler(const QString*, const unichar* characters, Range nameRange,
                                    Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag) return false;
    if (isBody(characters, nameRange)) return true;
    if (!isTagNamed(characters, nameRange, "META")) return false;
    const QString name = attribute(characters, tagRange, "NAME");
    bool isDate = equalNoCase(name, "date") || equalNoCase(name, "dc.date");
    // HTTP-EQUIV is read only when NAME did not already name a date.
    if (!isDate)
        isDate = equalNoCase(attribute(characters, tagRange, "HTTP-EQUIV"), "last-modified");
    if (!isDate) return false;
    const QString content = contentValueOfTag(characters, tagRange);
    if (content.isNull()) return false;
    *static_cast<QString*>(context) = content;
    // Stops at the first date with content. htmlMetaDate differs: it joins several contents and
    // does not consider "last-modified".
    return true;
}

extern "C" bool RetrieveFavIconHandler(const QString*, const unichar* characters, Range nameRange,
                                       Range tagRange, qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag) return false;
    // There is no test for the body, so an icon LINK anywhere in the page is found.
    const QString icon = getFavIcon(characters, nameRange, tagRange);
    if (icon.isNull()) return false;
    *static_cast<QString*>(context) = icon;
    return true;
}

// --- Methods -------------------------------------------------------------------------------

namespace varno {

QString htmlTitle(const QString& self)
{
    // Starts out empty rather than null, so a page without a title gives an empty string.
    QString title = emptyString;
    parseXmlWithHandler(self, RetrieveTitleHandler, &title, false);
    return title;
}

QString normalizedHtmlTitle(const QString& self)
{
    const QString title = htmlTitle(self);
    if (title.isEmpty()) return title;
    return stringByTrimmingWhiteSpaces(stringByConvertingEntitiesToCharacters(title));
}

QVariantMap htmlMetaAttributes(const QString& self)
{
    QVariantMap d;
    parseXmlWithHandler(self, RetrieveMetaDataHandler, &d, false);
    return d;
}

QVariantMap htmlMetaAttributesByConvertingEntitiesToCharacters(const QString& self)
{
    QVariantMap d;
    parseXmlWithHandler(self, RetrieveConvertedMetaDataHandler, &d, false);
    return d;
}

void htmlMetaKeywords(const QString& self, QString* keywords, QString* description, QString* title,
                      QString* indexTitle)
{
    if (!keywords && !description && !title && !indexTitle) return;
    KeywordsDescriptionTitleContext c;
    parseXmlWithHandler(self, RetrieveKeywordsDescriptionTitleHandler, &c, false);
    // An empty TITLE element leaves an empty but non-null title; this makes it null like an absent
    // one.
    auto orNull = [](const QString& s) { return s.isEmpty() ? QString() : s; };
    // A dc.* value replaces the plain one: keywords "a" and dc.keywords "b" give "b". The
    // one-argument htmlMetaKeywords joins both to "a b".
    if (keywords) *keywords = orNull(c.dcKeywords.isNull() ? c.keywords : c.dcKeywords);
    if (description)
        *description = orNull(c.dcDescription.isNull() ? c.description : c.dcDescription);
    if (title) *title = orNull(c.dcTitle.isEmpty() ? c.title : c.dcTitle);
    if (indexTitle) *indexTitle = orNull(c.indexTitle);
}

QString htmlMetaHTTPEquiv(const QString& self, const QString& name)
{
    if (name.isNull()) return QString();
    return metaValue(self, "HTTP-EQUIV", name);
}

QString htmlMetaAttributeWithName(const QString& self, const QString& name)
{
    if (name.isNull()) return QString();
    return metaValue(self, "NAME", name);
}

QString htmlMetaRefresh(const QString& self)
{
    return metaValue(self, "HTTP-EQUIV", QStringLiteral("refresh"));
}

QString htmlMetaCopyright(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("copyright"), QStringLiteral("dc.rights"));
}

QString htmlMetaAuthor(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("author"), QStringLiteral("dc.author"));
}

QString htmlMetaDate(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("date"), QStringLiteral("dc.date"));
}

QString htmlMetaDescription(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("description"), QStringLiteral("dc.description"));
}

QString htmlMetaKeywords(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("keywords"), QStringLiteral("dc.keywords"));
}

QString htmlMetaIndexTitle(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("IndexTitle"));
}

QString htmlMetaTitle(const QString& self)
{
    return metaValue(self, "NAME", QStringLiteral("title"), QStringLiteral("dc.title"));
}

URLValue htmlBaseURL(const QString& self)
{
    URLValue url;
    parseXmlWithHandler(self, RetrieveBaseURLHandler, &url, false);
    return url;
}

QString htmlCanonicalURL(const QString& self)
{
    QString s;
    parseXmlWithHandler(self, RetrieveCanonicalURLHandler, &s, false);
    return s;
}

QString htmlDate(const QString& self)
{
    QString s;
    parseXmlWithHandler(self, RetrieveDateHandler, &s, false);
    return s;
}

QString htmlFavIcon(const QString& self)
{
    QString s;
    parseXmlWithHandler(self, RetrieveFavIconHandler, &s, false);
    return s;
}

double revisitAfter(const QString& self)
{
    const double x = floatValue(self);
    // Written as a negation so that a value that is not a number gives 0 too.
    if (!(x > 0)) return 0;
    if (containsSubstring(self, QStringLiteral("hour"), false)) return x * 3600;
    // "7 days" gives 7 * 86400 = 604800 seconds. The units are tried in the order hour, day, week,
    // and the first one found decides.
    if (containsSubstring(self, QStringLiteral("day"), false)) return x * 86400;
    if (containsSubstring(self, QStringLiteral("week"), false)) return x * 604800;
    return x;
}

int refreshInterval(const QString& self)
{
    return intValue(self);
}

QString stringByAddingBaseURL(const QString& self, const QString& url)
{
    if (url.isEmpty()) return self;
    BaseTagContext c;
    parseXmlWithHandler(self, SetBaseURLHandler, &c, false);
    // The two offsets are independent: an existing BASE blocks the insertion even when a HEAD was
    // seen.
    if (c.baseTagLocation != kNotFound || c.headEnd == kNotFound) return self;
    QString result = self;
    // Offsets from the scan count units of the unchanged text, so they fit this copy until its
    // first edit.
    result.insert(qsizetype(c.headEnd), newBaseTag(url));
    return result;
}

QString stringBySettingBaseURL(const QString& self, const QString& url)
{
    if (url.isNull()) return self;
    BaseTagContext c;
    parseXmlWithHandler(self, SetBaseURLHandler, &c, false);
    // Without a BASE this scans a second time. An empty url then returns the text unchanged, as
    // there is nothing to remove.
    if (c.baseTagLocation == kNotFound) return stringByAddingBaseURL(self, url);
    QString result = self;
    result.remove(qsizetype(c.baseTagLocation), qsizetype(c.baseTagLength));
    // After the removal the old location is where the tag began, so the new tag takes exactly its
    // place.
    if (!url.isEmpty()) result.insert(qsizetype(c.baseTagLocation), newBaseTag(url));
    return result;
}

} // namespace varno
