/*
 * Recognises RSS, Atom and RDF text and turns its items into dictionaries or HTML blocks.
 * Everything runs on GetTagsOfString, which calls a handler for tags, sections and the end of the
 * text; a handler returns true to stop the scan. For item extraction, Feed2HTMLHandler passes each
 * tag to feedTag, which moves a shared FeedContext from looking for the root, through the feed's
 * header, into the items. Closing tags fill the context's slots, where null means still free, and
 * a closing ITEM or ENTRY writes the item out and frees the slots. The last part builds the HTML
 * blocks and rewrites article markup for them.
 */
#include "Classes/markup/FeedExtensions.h"

#include "Classes/markup/Entities.h"
#include "Classes/markup/HtmlToText.h"
#include "Classes/markup/TagStripping.h"
#include "Classes/markup/TagsAndAttributes.h"
#include "Classes/text/CharacterTables.h"
#include "Classes/text/StringComparison.h"
#include "Classes/text/StringFinding.h"
#include "Classes/text/StringTrimming.h"
#include "Classes/urls/URLDates.h"
#include "platform/Log.h"

#include <QtCore/QLocale>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>

namespace {

// True when the tag's name is exactly upperName: ASCII letters in either
// case, every other unit exact.
// The tag's name: from its first letter up to white, "/" or ">" (so a
// prefix such as "dc:" belongs to it). {kNotFound, 0} without a letter.
Range tagName(const unichar* characters, Range tagRange)
{
    // Three units is the shortest tag with a name, as in "<b>".
    if (characters == nullptr || tagRange.location == kNotFound || tagRange.length < 3)
        return kNotFoundRange;
    const qint64 end = qint64(tagRange.location + tagRange.length) - 1; // at ">"
    qint64 i = qint64(tagRange.location) + 1;
    if (i < end && characters[i] == '/') ++i;
    auto isLetter = [](unichar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (i >= end || !isLetter(characters[i])) return kNotFoundRange;
    const qint64 start = i;
    while (i < end) {
        const unichar c = characters[i];
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '/' || c == '>')
            break;
        ++i;
    }
    // For "</dc:creator>" at location 0 with length 13, end is 12 and the slash moves the start to
    // 2, so the result is {2, 10}, which is "dc:creator".
    return Range{start, i - start};
}

// Compares the whole name, length first, so "TITLE" does not match "TITLES". Both sides are folded
// to upper case, which lets callers pass mixed case such as "rdf:RDF".
bool nameIs(const unichar* characters, Range nameRange, const char* upperName)
{
    if (nameRange.location == kNotFound || characters == nullptr) return false;
    const qint64 length = qint64(strlen(upperName));
    if (qint64(nameRange.length) != length) return false;
    const unichar* name = characters + nameRange.location;
    for (qint64 i = 0; i < length; ++i) {
        unichar c = name[i];
        if (c >= 'a' && c <= 'z') c = unichar(c - 'a' + 'A');
        unichar u = unichar(static_cast<unsigned char>(upperName[i]));
        if (u >= 'a' && u <= 'z') u = unichar(u - 'a' + 'A');
        if (c != u) return false;
    }
    return true;
}

// The root elements of RSS, Atom and RDF feeds. The RDF name is tested with its prefix because
// tagName keeps prefixes in the name.
bool isFeedRoot(const unichar* characters, Range nameRange)
{
    return nameIs(characters, nameRange, "RSS") || nameIs(characters, nameRange, "FEED") ||
           nameIs(characters, nameRange, "rdf:RDF");
}

bool isClosing(const unichar* characters, Range tagRange)
{
    return varno::isTagClosedCharacters(characters, tagRange);
}

// How takeText decodes entities. Full goes through convertEntities2Characters and serves titles,
// authors and bodies; Basic decodes just the standard entities and serves links, dates and
// sections.
enum class Conversion { Full, Basic };

// The units [start, end) converted and trimmed of white units; null when
// blank.
QString takeText(const unichar* characters, qint64 start, qint64 end, Conversion conversion)
{
    // An empty element such as "<title></title>" gives null, so its slot stays free for a later
    // tag.
    if (start < 0 || end <= start) return QString();
    QString text(reinterpret_cast<const QChar*>(characters + start), end - start);
    // A terminated entity such as "&lt;" takes at least four units, so shorter text needs no
    // conversion.
    if (text.size() >= 4) {
        if (conversion == Conversion::Full) {
            // The conversion reads and writes the same buffer. That is text's own copy of the
            // units, so the scanned feed stays unchanged; the returned count then cuts off the
            // leftover tail.
            unichar* units = reinterpret_cast<unichar*>(text.data());
            const long written =
                convertEntities2Characters(units, units, 0, long(text.size()), true, false, false);
            text.truncate(qsizetype(written));
        } else {
            text = varno::stringByConvertingStandardEntitiesToCharacters(text);
        }
    }
    text = varno::stringByTrimmingSpacesAndFeeds(text, true);
    // Blank text must become null rather than empty, because capture takes a slot that is not null
    // as filled.
    if (text.isEmpty()) return QString();
    return text;
}

// Frees the slots and forgets the remembered positions of one item. State that belongs to the
// whole feed stays: the phase flags, the feed's URL and the xml:base scopes around the item.
void clearItem(FeedContext* context)
{
    context->itemTitle = QString();
    context->itemDate = QString();
    context->itemLink = QString();
    context->itemDescription = QString();
    context->itemContent = QString();
    context->itemAuthor = QString();
    context->pendingSection = QString();
    context->tags.clear();
    context->contentStart = kNotFound;
    context->descriptionStart = kNotFound;
    context->inAuthor = false;
    context->titleStart = kNotFound;
    context->titleType = FeedTextType::Text;
    context->authorStart = kNotFound;
    context->authorType = FeedTextType::Text;
}

// The text a reader shows for a text construct of HTML or XHTML: its
// markup converted, white space collapsed; null when nothing is left.
QString textOfMarkup(const QString& markup)
{
    if (markup.isEmpty()) return QString();
    // An unchanged result counts as a failure only when the input holds "<". Plain text such as
    // "News" may come back as it was and is kept.
    const QString converted = varno::stringByConvertingHtml2PlainText(markup);
    // The converter hands back its receiver when it produced nothing.
    if (isSameString(converted, markup) && markup.contains(QLatin1Char('<'))) return QString();
    const QString text = converted.simplified();
    return text.isEmpty() ? QString() : text;
}

// Accepts the short type names as well as the MIME types, in either case. A missing or unknown
// type falls back to Text, whose value is used after a single decoding.
FeedTextType textTypeOfTag(const unichar* characters, Range tagRange)
{
    const QString type = varno::attributeOfTagCharacters(characters, tagRange, "TYPE").trimmed();
    if (type.compare(QLatin1String("html"), Qt::CaseInsensitive) == 0 ||
        type.compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0)
        return FeedTextType::Html;
    if (type.compare(QLatin1String("xhtml"), Qt::CaseInsensitive) == 0 ||
        type.compare(QLatin1String("application/xhtml+xml"), Qt::CaseInsensitive) == 0)
        return FeedTextType::Xhtml;
    return FeedTextType::Text;
}

// The base of relative links here: the innermost xml:base in force, else
// the feed's URL (null when neither is known).
varno::URLValue currentBase(const FeedContext* context)
{
    return context->bases.isEmpty() ? context->feedURL : context->bases.last().base;
}

// The xml:base of a tag resolved against the base around it; the outer base
// when the tag has none or it does not resolve to an absolute URL.
varno::URLValue baseOfTag(const FeedContext* context, const unichar* characters, Range tagRange)
{
    // Read before the tag's own scope is added, so a relative xml:base builds on the one around
    // it: inside a base ending in "/a/", the value "b/" gives one ending in "/a/b/".
    const varno::URLValue outer = currentBase(context);
    const QString value = varno::attributeOfTagCharacters(characters, tagRange, "XML:BASE");
    if (value.isNull()) return outer;
    const QString written = varno::stringByConvertingStandardEntitiesToCharacters(value.trimmed());
    const varno::URLValue base = outer.isNull() ? varno::URLValue::URLWithString(written)
                                                : varno::URLValue::URLWithString(written, outer);
    // A result without a scheme could not resolve links, so a relative xml:base is ignored when
    // there is no outer base to complete it.
    return base.isNull() || base.scheme().isNull() ? outer : base;
}

// A link against an xml:base in force; as written when none is.
QString linkAgainstBase(const varno::URLValue& base, bool inForce, const QString& link)
{
    // With no xml:base in force the link stays as written even if the feed's URL is known;
    // finishItem later resolves the ones that start with "/".
    if (link.isEmpty() || !inForce || base.isNull()) return link;
    const varno::URLValue resolved = varno::URLValue::URLWithString(link, base);
    return resolved.isNull() ? link : resolved.absoluteString();
}

// Null marks a free slot during the scan, but the finished dictionaries carry empty strings in its
// place.
QString orEmpty(const QString& s)
{
    return s.isNull() ? emptyString : s;
}

// Guards s_redirectHost, which the setter and the getter below may reach from different threads.
// The getter returns a copy, so no caller holds on to the shared string.
QMutex s_redirectMutex;
QString s_redirectHost;

// Takes the real target out of a redirect link of the configured host. A link that does not fit
// the pattern comes back unchanged, and an empty host turns the unwrapping off.
QString unwrappedRedirect(const QString& link)
{
    const QString host = varno::feedRedirectHost();
    if (host.isEmpty()) return link;
    const QString prefix = QStringLiteral("http://") + host + QStringLiteral("/news/url?");
    if (!link.startsWith(prefix, Qt::CaseInsensitive)) return link;
    const qsizetype marker = link.indexOf(QLatin1String("&url=http"));
    if (marker < 0) return link;
    // Five is the length of "&url=", so the target starts at its own "http". From
    // "...url?x=1&url=http:abc&cid=7" this leaves "http:abc&cid=7", and the cut below leaves
    // "http:abc".
    QString target = link.mid(marker + 5);
    const qsizetype cut = target.indexOf(QLatin1String("&cid="));
    if (cut >= 0) target.truncate(cut);
    return target;
}

// Writes the collected item to whichever output the context has, HTML first, and frees the slots
// for the next one. With neither output set the item is just dropped.
void finishItem(FeedContext* context)
{
    // A description that is exactly the word "Array" discards the whole item, its title and link
    // included.
    if (context->itemDescription == QLatin1String("Array")) {
        clearItem(context);
        return;
    }
    QString link = context->itemLink;
    // Only links that start with "/" are completed from the feed's URL. One like "news/1" stays as
    // it is unless an xml:base has already resolved it.
    if (!context->feedURL.isNull() && !link.isEmpty() && link.startsWith(QLatin1Char('/'))) {
        const varno::URLValue resolved = varno::URLRelativeTo(context->feedURL, link);
        if (!resolved.isNull()) link = resolved.absoluteString();
    }
    if (context->html != nullptr) {
        context->html->append(varno::feedItemBlock(link, context->itemTitle, context->itemDate,
                                                   context->itemAuthor, context->itemContent,
                                                   context->itemDescription));
    } else if (context->items != nullptr) {
        QVariantMap item;
        item.insert(varno::kFeedItemTitle, orEmpty(context->itemTitle));
        item.insert(varno::kFeedItemDescription, orEmpty(context->itemDescription));
        item.insert(varno::kFeedItemContent, orEmpty(context->itemContent));
        item.insert(varno::kFeedItemAuthor, orEmpty(context->itemAuthor));
        // Unlike the other keys, the tags key is absent when there is nothing to store, so readers
        // must allow for that.
        if (!context->tags.isEmpty()) item.insert(varno::kFeedItemTags, QStringList(context->tags));
        QDateTime when;
        if (!context->itemDate.isEmpty()) when = varno::date(context->itemDate);
        // A missing or unreadable date becomes the time of the scan, so the calendar date is
        // always valid. The text under kFeedItemDate stays as written, or empty.
        if (!when.isValid()) when = QDateTime::currentDateTimeUtc();
        item.insert(varno::kFeedItemCalendarDate, when);
        item.insert(varno::kFeedItemDate, orEmpty(context->itemDate));
        // Redirects are unwrapped for dictionaries alone; the HTML branch above passes its link on
        // as it is.
        if (!link.isEmpty()) link = unwrappedRedirect(link);
        item.insert(varno::kFeedItemLink, orEmpty(link));
        context->items->append(item);
    }
    clearItem(context);
}

// Keeps the text of a section such as CDATA until the next closing tag takes or discards it. A
// later section replaces an earlier one, even when the later one is empty.
void takeSection(FeedContext* context, const unichar* characters, Range tagRange)
{
    context->pendingSection = QString();
    const qint64 begin = qint64(tagRange.location);
    const qint64 end = begin + qint64(tagRange.length);
    qint64 i = begin;
    auto isLetter = [](unichar c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (i < end && !isLetter(characters[i]))
        ++i;
    if (i >= end) return;
    while (i < end && isLetter(characters[i]))
        ++i;
    // In "<![CDATA[abc]]>", 15 units from 0, the letters run from 3 to 7 and "[" is at 8. The data
    // therefore starts at 9 and ends before 12, which is 15 less the three units of "]]>".
    const qint64 dataStart = i + 1;
    const qint64 dataEnd = end - 3;
    if (dataEnd <= dataStart) return;
    context->pendingSection = takeText(characters, dataStart, dataEnd, Conversion::Basic);
}

// The capture rule for a closing tag of the item part.
void capture(FeedContext* context, QString* slot, const unichar* characters, qint64 start,
             qint64 end, Conversion conversion, bool isCategory)
{
    // The first value wins, so a second one for the same slot changes nothing. The pending section
    // is dropped here too, and also for tags without a slot, or the next closing tag would take it
    // as its own value.
    if (slot == nullptr || !slot->isNull()) {
        context->pendingSection = QString();
        return;
    }
    QString value;
    // A section wins over the plain text around it, and taking it clears it so that it serves one
    // tag.
    if (!context->pendingSection.isNull()) {
        value = context->pendingSection;
        context->pendingSection = QString();
    } else {
        value = takeText(characters, start, end, conversion);
    }
    // Categories add up instead of competing for a slot; their slot exists only to pass the null
    // test above.
    if (isCategory) {
        if (!value.isNull()) context->tags.append(value);
        return;
    }
    *slot = value;
}

// Picks the slot, the start of the text and the conversion by the tag's name, then lets capture
// fill the slot. Several tags share a slot, for instance the five date tags, and the one that
// closes first with a value supplies it.
void closingItemTag(FeedContext* context, const unichar* characters, Range nameRange,
                    Range tagRange, qint64 textStart)
{
    // No feed title was found before the items, so the head is closed here, once, ahead of the
    // first item block. Otherwise feedTitleBlock has already done it.
    if (!context->headWritten) {
        if (context->html != nullptr) context->html->append(QStringLiteral("</head>\n<body>\n"));
        context->headWritten = true;
    }
    const qint64 tagStart = qint64(tagRange.location);
    QString category; // a fresh slot per category
    QString* slot = nullptr;
    qint64 start = textStart;
    Conversion conversion = Conversion::Full;
    bool isCategory = false;
    FeedTextType type = FeedTextType::Text;
    qint64 constructStart = kNotFound;
    if (nameIs(characters, nameRange, "ITEM") || nameIs(characters, nameRange, "ENTRY")) {
        finishItem(context);
        return;
    } else if (nameIs(characters, nameRange, "TITLE")) {
        slot = &context->itemTitle;
        type = context->titleType;
        constructStart = context->titleStart;
    } else if (nameIs(characters, nameRange, "LINK")) {
        slot = &context->itemLink;
        conversion = Conversion::Basic;
    } else if (nameIs(characters, nameRange, "DESCRIPTION")) {
        slot = &context->itemDescription;
        // A body may hold child tags, so it is taken from the end of its opening tag. In
        // "<description>a<b>c</b></description>" textStart lies after "</b>" and would give
        // nothing.
        start = context->descriptionStart;
        // An unknown start, or one at or past this tag, gives an empty range, which takeText turns
        // into null. A pending section can still fill the slot.
        if (start == kNotFound || start >= tagStart) start = tagStart; // nothing to take
    } else if (nameIs(characters, nameRange, "SUMMARY")) {
        slot = &context->itemDescription;
    } else if (nameIs(characters, nameRange, "CONTENT")) {
        slot = &context->itemContent;
        start = context->contentStart;
        // The same rule as for DESCRIPTION: without a usable opening position there is no text to
        // take.
        if (start == kNotFound || start >= tagStart) start = tagStart;
    } else if (nameIs(characters, nameRange, "CONTENT:ENCODED")) {
        slot = &context->itemContent;
    } else if (nameIs(characters, nameRange, "DC:CREATOR")) {
        slot = &context->itemAuthor;
    } else if (context->inAuthor &&
               (nameIs(characters, nameRange, "NAME") || nameIs(characters, nameRange, "AUTHOR"))) {
        // The first NAME or AUTHOR to close settles the author. In an Atom author with a name and
        // further children, the later "</author>" then finds inAuthor false and cannot take the
        // text before it.
        context->inAuthor = false;
        slot = &context->itemAuthor;
        type = context->authorType;
        constructStart = context->authorStart;
    } else if (nameIs(characters, nameRange, "ISSUED") ||
               nameIs(characters, nameRange, "DC:DATE") ||
               nameIs(characters, nameRange, "PUBDATE") ||
               nameIs(characters, nameRange, "UPDATED") ||
               nameIs(characters, nameRange, "PUBLISHED")) {
        slot = &context->itemDate;
        conversion = Conversion::Basic;
    } else if (nameIs(characters, nameRange, "CATEGORY")) {
        slot = &category;
        isCategory = true;
    }
    // XHTML constructs hold real child tags, so their text is everything since the opening tag,
    // not just the part after the last child. This path fills the slot itself and skips capture.
    if (type == FeedTextType::Xhtml && slot != nullptr && slot->isNull() &&
        constructStart != kNotFound && constructStart < tagStart) {
        // Inline markup, entities and all: the reader's text of it.
        context->pendingSection = QString();
        *slot = textOfMarkup(QString(reinterpret_cast<const QChar*>(characters + constructStart),
                                     tagStart - constructStart));
        return;
    }
    // Noted before capture so that the steps below touch only a value captured just now. A link
    // already taken from an HREF, for example, must not be resolved a second time.
    const bool wasEmpty = slot != nullptr && slot->isNull();
    capture(context, slot, characters, start, tagStart, conversion, isCategory);
    if (!wasEmpty || slot == nullptr) return;
    // takeText has turned "&lt;b&gt;Hi&lt;/b&gt;" into "<b>Hi</b>", and the second step reduces
    // that to "Hi".
    if (type == FeedTextType::Html) {
        *slot = textOfMarkup(*slot); // the escaped markup, now unescaped
    } else if (slot == &context->itemLink) {
        *slot = linkAgainstBase(currentBase(context), !context->bases.isEmpty(), *slot);
    }
}

} // namespace

extern "C" {

// Stops at the first tag that decides the question: a page tag means no feed, a feed root means
// feed. Other tags are passed over, so the caller's initial value stands when neither turns up.
bool RetrieveFeedHandler(const QString*, const unichar* characters, Range, Range tagRange, qint64,
                         MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag || context == nullptr) return false;
    bool* result = static_cast<bool*>(context);
    const Range nameRange = tagName(characters, tagRange);
    if (nameIs(characters, nameRange, "HTML") || nameIs(characters, nameRange, "HEAD") ||
        nameIs(characters, nameRange, "BODY")) {
        *result = false;
        return true;
    }
    if (isFeedRoot(characters, nameRange)) {
        *result = true;
        return true;
    }
    return false;
}

// Unlike RetrieveFeedHandler, this goes on after the root opens, because completeness depends on
// seeing the root close. A page tag also ends the scan but leaves what was found so far.
bool RetrieveCompleteFeedHandler(const QString*, const unichar* characters, Range, Range tagRange,
                                 qint64, MarkupTagKind kind, void* context)
{
    if (kind != kMarkupTag || context == nullptr) return false;
    auto* result = static_cast<RetrieveCompleteFeedContext*>(context);
    const Range nameRange = tagName(characters, tagRange);
    if (nameIs(characters, nameRange, "HTML") || nameIs(characters, nameRange, "HEAD") ||
        nameIs(characters, nameRange, "BODY"))
        return true;
    if (isFeedRoot(characters, nameRange)) {
        result->isFeed = true;
        if (isClosing(characters, tagRange)) {
            result->complete = true;
            return true;
        }
    }
    return false;
}

} // extern "C"

namespace {

// Opening tags that carry xml:base put it in force until their end tag.
void enterBase(FeedContext* context, const unichar* characters, Range nameRange, Range tagRange)
{
    const QString name(reinterpret_cast<const QChar*>(characters + nameRange.location),
                       nameRange.length);
    const bool hasBase =
        !varno::attributeOfTagCharacters(characters, tagRange, "XML:BASE").isNull();
    // A scope is added even if the value cannot be resolved; it then carries the outer base on.
    // The depth starts at 1 for the element itself.
    if (hasBase) {
        context->bases.append(FeedBaseScope{name, baseOfTag(context, characters, tagRange), 1});
    } else if (!context->bases.isEmpty() &&
               context->bases.last().name.compare(name, Qt::CaseInsensitive) == 0) {
        // Counts nested elements of the same name so that the inner end tag does not end the
        // scope. With a DIV carrying xml:base around a plain DIV, the depth goes 1, 2, 1, 0.
        ++context->bases.last().depth;
    }
}

// Only the innermost scope is looked at, and only end tags of its own name lower its depth. The
// scope goes when the depth reaches zero, which puts the base around it back in force.
void leaveBase(FeedContext* context, const unichar* characters, Range nameRange)
{
    if (context->bases.isEmpty()) return;
    FeedBaseScope& scope = context->bases.last();
    const QString name(reinterpret_cast<const QChar*>(characters + nameRange.location),
                       nameRange.length);
    if (scope.name.compare(name, Qt::CaseInsensitive) == 0 && --scope.depth <= 0)
        context->bases.removeLast();
}

// Runs the three phases in order: look for the root, read the feed's header, read the items. There
// is no way back to an earlier phase, and the only early stop is an HTML or BODY tag before any
// root.
bool feedTag(const unichar* characters, Range nameRange, Range tagRange, qint64 textStart,
             MarkupTagKind kind, FeedContext* context)
{
    if (!context->isFeed) {
        if (kind != kMarkupTag) return false;
        if (nameIs(characters, nameRange, "HTML") || nameIs(characters, nameRange, "BODY"))
            return true;
        if (isFeedRoot(characters, nameRange)) context->isFeed = true;
        return false;
    }
    if (!context->inItems) {
        if (kind != kMarkupTag) return false;
        if (nameIs(characters, nameRange, "ITEM") || nameIs(characters, nameRange, "ENTRY")) {
            // From here on, titles and links belong to items. The flag stays set after the item
            // ends, since finished items are told apart by clearItem.
            context->inItems = true;
            return false;
        }
        if (nameIs(characters, nameRange, "TITLE") && !isClosing(characters, tagRange)) {
            context->titleStart = qint64(tagRange.location + tagRange.length);
            context->titleType = textTypeOfTag(characters, tagRange);
        }
        // The first title that is not blank closes the head, so a later one in the header, such as
        // an image's, is ignored.
        if (!context->headWritten && nameIs(characters, nameRange, "TITLE") &&
            isClosing(characters, tagRange)) {
            const qint64 tagStart = qint64(tagRange.location);
            QString title;
            if (context->titleType == FeedTextType::Xhtml && context->titleStart != kNotFound &&
                context->titleStart < tagStart)
                title = textOfMarkup(
                    QString(reinterpret_cast<const QChar*>(characters + context->titleStart),
                            tagStart - context->titleStart));
            else
                title = takeText(characters, textStart, tagStart, Conversion::Full);
            if (context->titleType == FeedTextType::Html) title = textOfMarkup(title);
            // A blank title leaves headWritten false. A later title can still be used, or
            // closingItemTag closes the head without one.
            if (!title.isNull()) {
                if (context->html != nullptr) context->html->append(varno::feedTitleBlock(title));
                context->headWritten = true;
            }
        }
        return false;
    }
    if (kind == kMarkupSection) {
        takeSection(context, characters, tagRange);
        return false;
    }
    if (kind != kMarkupTag) return false;
    const bool closing = isClosing(characters, tagRange);
    // Handled before the general closing case because a link comes in two forms: Atom puts the
    // address in HREF, RSS in the text before "</link>".
    if (nameIs(characters, nameRange, "LINK")) {
        if (context->itemLink.isNull()) {
            const QString rel = varno::attributeOfTagCharacters(characters, tagRange, "REL");
            // These relations point at the feed's own service, edit or self addresses, not at the
            // page to read. A link without REL passes the test.
            const bool skip = rel.startsWith(QLatin1String("service."), Qt::CaseInsensitive) ||
                              rel.compare(QLatin1String("edit"), Qt::CaseInsensitive) == 0 ||
                              rel.compare(QLatin1String("self"), Qt::CaseInsensitive) == 0;
            if (!skip) {
                const QString href = varno::attributeOfTagCharacters(characters, tagRange, "HREF");
                // A scope is opened only for tags that open without closing, so a LINK that closes
                // itself has its own xml:base in no scope; it is read from the tag here.
                const bool ownBase =
                    !varno::attributeOfTagCharacters(characters, tagRange, "XML:BASE").isNull();
                // An empty or missing HREF leaves the slot null, so the text of an RSS link can
                // still fill it.
                if (!href.isEmpty())
                    context->itemLink = linkAgainstBase(
                        baseOfTag(context, characters, tagRange),
                        ownBase || !context->bases.isEmpty(),
                        varno::stringByConvertingStandardEntitiesToCharacters(href));
            }
        }
        if (closing) closingItemTag(context, characters, nameRange, tagRange, textStart);
        return false;
    }
    if (closing) {
        closingItemTag(context, characters, nameRange, tagRange, textStart);
        return false;
    }
    // The first unit after ">", where the element's inner markup starts. It is remembered because
    // the closing tag is reported with the text since the last tag only.
    const qint64 after = qint64(tagRange.location + tagRange.length);
    if (nameIs(characters, nameRange, "TITLE")) {
        context->titleStart = after;
        context->titleType = textTypeOfTag(characters, tagRange);
    } else if (nameIs(characters, nameRange, "AUTHOR") ||
               (context->inAuthor && nameIs(characters, nameRange, "NAME"))) {
        // NAME counts as an author only while this is set, so a NAME elsewhere in an item is not
        // mistaken for one.
        if (varno::isTagOpenCharacters(characters, tagRange)) context->inAuthor = true;
        // A NAME inside an AUTHOR moves the start forward, so XHTML text is taken from the name
        // alone and not from the whole author element.
        context->authorStart = after;
        const FeedTextType type = textTypeOfTag(characters, tagRange);
        // A NAME inside a typed AUTHOR keeps its type unless it names one.
        if (type != FeedTextType::Text || nameIs(characters, nameRange, "AUTHOR"))
            context->authorType = type;
    } else if (nameIs(characters, nameRange, "CONTENT")) {
        context->contentStart = after;
    } else if (nameIs(characters, nameRange, "DESCRIPTION")) {
        context->descriptionStart = after;
    }
    return false;
}

} // namespace

extern "C" {

bool Feed2HTMLHandler(const QString*, const unichar* characters, Range, Range tagRange,
                      qint64 textStart, MarkupTagKind kind, void* ctx)
{
    auto* context = static_cast<FeedContext*>(ctx);
    // The end of the text is ignored, so an item that was never closed is not written out. The
    // length test also protects the read of the unit after "<" below.
    if (context == nullptr || tagRange.length == 0 || kind == kMarkupEndOfText) return false;
    const Range nameRange = kind == kMarkupTag ? tagName(characters, tagRange) : kNotFoundRange;
    const bool named = kind == kMarkupTag && nameRange.location != kNotFound;
    // Tested on the slash itself: a tag that closes itself opened no scope and must not end one.
    const bool endTag = named && characters[tagRange.location + 1] == '/';
    // An element's own xml:base is in force inside it; its end tag still is.
    if (named && varno::isTagOpenCharacters(characters, tagRange) &&
        !isClosing(characters, tagRange))
        enterBase(context, characters, nameRange, tagRange);
    const bool stop = feedTag(characters, nameRange, tagRange, textStart, kind, context);
    if (endTag) leaveBase(context, characters, nameRange);
    return stop;
}

} // extern "C"

namespace varno {

// Starts from false because a text with none of the deciding tags never sets the result.
bool isFeed(const QString& self)
{
    if (self.isEmpty()) return false;
    bool result = false;
    GetTagsOfString(&self, RetrieveFeedHandler, &result, false);
    return result;
}

// Answers both questions in one scan: the return value says whether a feed root was found,
// complete whether it was also closed. The pointer may be null when only the first matters.
bool isFeedComplete(const QString& self, bool* complete)
{
    RetrieveCompleteFeedContext context;
    if (!self.isEmpty()) GetTagsOfString(&self, RetrieveCompleteFeedHandler, &context, false);
    if (complete != nullptr) *complete = context.complete;
    return context.isFeed;
}

QList<QVariantMap> getItemsOfFeed(const QString& self, const URLValue& feedURL)
{
    QList<QVariantMap> items;
    if (self.isEmpty()) return items;
    FeedContext context;
    context.feedURL = feedURL;
    context.items = &items;
    // A failed scan is logged but not fatal; the items finished before it are still returned.
    if (!GetTagsOfString(&self, Feed2HTMLHandler, &context, true))
        platform::log(QStringLiteral("Feed of %1 units could not be scanned").arg(self.size()));
    // Drops what an unclosed last item left behind. A feed cut off in the middle thus yields only
    // the items whose end tag was read.
    clearItem(&context);
    return items;
}

// An item counts as empty when its body is blank or merely repeats its title. The body is the
// content if there is some, else the description.
bool isEmptyFeedItem(const QVariantMap& self)
{
    const QString content = self.value(kFeedItemContent).toString();
    const QString text = !content.isEmpty() ? content : self.value(kFeedItemDescription).toString();
    if (text.isNull() || isWhiteString(text)) return true;
    const QString title = self.value(kFeedItemTitle).toString();
    // "Big News" as the title and "big news" as the body count as the same. The second comparison
    // goes by the alpha character set.
    if (!title.isNull() &&
        (title.compare(text, Qt::CaseInsensitive) == 0 ||
         equalStringsNoCaseUsingCharacterSetRep(title, text, alphaCharacterSetRep())))
        return true;
    // Tries again without IFRAME tags, so a body made of the title and an embedded frame is also
    // empty. If either string is null there is nothing to compare and the item is kept.
    const QString stripped = stripTag(text, "IFRAME");
    if (title.isNull() || stripped.isNull()) return false;
    return title.compare(stripped, Qt::CaseInsensitive) == 0;
}

void setFeedRedirectHost(const QString& host)
{
    QMutexLocker locker(&s_redirectMutex);
    s_redirectHost = host;
}

QString feedRedirectHost()
{
    QMutexLocker locker(&s_redirectMutex);
    return s_redirectHost;
}

// Shown in the reader's time zone and the system's short format, so the same date can read
// differently on another machine.
QString stringFromDateTime(const QDateTime& date)
{
    return QLocale::system().toString(date.toLocalTime(), QLocale::ShortFormat);
}

// Ends the head and opens the body, so it fits a page just once and only while the head is open;
// headWritten keeps track of that. The title is escaped once and used in both places.
QString feedTitleBlock(const QString& title)
{
    const QString escaped = stringByConvertingCharactersToStandardEntities(title);
    return QStringLiteral("<title>") + escaped +
           QStringLiteral("</title>\n</head>\n<body><div class=\"page_header\"><div "
                          "class=\"page_title\"><nobr>") +
           escaped + QStringLiteral("</nobr></div></div>\n");
}

namespace {

// Links a reader may click: relative ones and those of the web and feeds.
QString safeHref(const QString& link)
{
    // Returns the link ready for a double-quoted attribute, or an empty string when its scheme is
    // not on the list. The caller still shows the title in that case.
    const QString trimmed = link.trimmed();
    qsizetype i = 0;
    while (i < trimmed.size() && (trimmed[i].isLetterOrNumber() || trimmed[i] == QLatin1Char('+') ||
                                  trimmed[i] == QLatin1Char('-') || trimmed[i] == QLatin1Char('.')))
        ++i;
    // Only a colon right after the leading run of scheme characters marks a scheme. "feed:abc" has
    // the scheme "feed", while "news/1:2" stops at the slash and counts as relative.
    if (i < trimmed.size() && i > 0 && trimmed[i] == QLatin1Char(':')) {
        const QString scheme = trimmed.left(i).toLower();
        static const QStringList allowed = {QStringLiteral("http"), QStringLiteral("https"),
                                            QStringLiteral("feed"), QStringLiteral("ftp"),
                                            QStringLiteral("mailto")};
        if (!allowed.contains(scheme)) {
            platform::log(QStringLiteral("Feed link with scheme %1 not linked").arg(scheme));
            return emptyString;
        }
    } else {
        // Script schemes hidden behind control characters or spaces.
        QString squeezed;
        // With a tab inside "java script:" the scheme test above stops at the tab and finds no
        // colon. Dropping the units up to 0x20 joins the word again, so the prefixes below match.
        for (QChar c : trimmed)
            if (c.unicode() > 0x20) squeezed.append(c);
        if (squeezed.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) ||
            squeezed.startsWith(QLatin1String("vbscript:"), Qt::CaseInsensitive) ||
            squeezed.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
            return emptyString;
    }
    return stringByConvertingCharactersToStandardEntities(link);
}

// Expects a value whose entities are already decoded. Of the data URLs only text/html counts here,
// so images carried inline keep their source.
bool isScriptValue(const QString& value)
{
    QString squeezed;
    for (QChar c : value)
        if (c.unicode() > 0x20) squeezed.append(c);
    return squeezed.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive) ||
           squeezed.startsWith(QLatin1String("vbscript:"), Qt::CaseInsensitive) ||
           squeezed.startsWith(QLatin1String("data:text/html"), Qt::CaseInsensitive) ||
           squeezed.startsWith(QLatin1String("livescript:"), Qt::CaseInsensitive);
}

// One tag rewritten without event attributes and script URLs.
QString sanitizedTag(const unichar* characters, Range tagRange)
{
    // Writes the tag anew, attribute by attribute, instead of cutting pieces out. The loops stop
    // at end - 1, where the final ">" stands, and that is added back at the close.
    const qint64 begin = qint64(tagRange.location);
    const qint64 end = begin + qint64(tagRange.length); // past ">"
    QString out;
    qint64 i = begin + 1;
    out.append(QLatin1Char('<'));
    if (i < end && characters[i] == '/') {
        out.append(QLatin1Char('/'));
        ++i;
    }
    auto isSpace = [](unichar c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    };
    // The name.
    while (i < end - 1 && !isSpace(characters[i]) && characters[i] != '/' && characters[i] != '>')
        out.append(QChar(characters[i++]));
    bool selfClosing = false;
    while (i < end - 1) {
        while (i < end - 1 && (isSpace(characters[i]) || characters[i] == '/')) {
            if (characters[i] == '/') selfClosing = true;
            ++i;
        }
        if (i >= end - 1) break;
        // A slash counts only when no attribute follows it. For "<br/>" the loop breaks just above
        // with the flag still set; for "<a / b>" it is cleared here.
        selfClosing = false;
        const qint64 nameStart = i;
        while (i < end - 1 && !isSpace(characters[i]) && characters[i] != '=' &&
               characters[i] != '>' && characters[i] != '/')
            ++i;
        const QString name(reinterpret_cast<const QChar*>(characters + nameStart), i - nameStart);
        while (i < end - 1 && isSpace(characters[i]))
            ++i;
        QString value;
        bool hasValue = false;
        if (i < end - 1 && characters[i] == '=') {
            hasValue = true;
            ++i;
            while (i < end - 1 && isSpace(characters[i]))
                ++i;
            // A quoted value may hold spaces and ">". If its quote is never closed, it runs to the
            // end of the tag.
            if (i < end - 1 && (characters[i] == '"' || characters[i] == '\'')) {
                const unichar quote = characters[i++];
                const qint64 valueStart = i;
                while (i < end - 1 && characters[i] != quote)
                    ++i;
                value = QString(reinterpret_cast<const QChar*>(characters + valueStart),
                                i - valueStart);
                if (i < end - 1) ++i;
            } else {
                const qint64 valueStart = i;
                // Only white or ">" ends a value without quotes, so the slash in href=a/b stays
                // part of it.
                while (i < end - 1 && !isSpace(characters[i]) && characters[i] != '>')
                    ++i;
                value = QString(reinterpret_cast<const QChar*>(characters + valueStart),
                                i - valueStart);
            }
        }
        if (name.isEmpty()) {
            // A ">" that the scanner took as quoted: step over it, or
            // the loop would stand on it for ever.
            if (!hasValue && i == nameStart) ++i;
            continue;
        }
        // Drops attributes whose name begins with "on", in either case. The value has been read
        // already, so continuing goes straight to the next attribute.
        if (name.startsWith(QLatin1String("on"), Qt::CaseInsensitive)) continue;
        // The decoded form serves the tests alone. An attribute that is kept is written with its
        // entities as they stood, or its meaning could change.
        const QString decoded = stringByConvertingEntitiesToCharacters(value);
        if (hasValue && isScriptValue(decoded)) continue;
        if (name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0 &&
            (decoded.contains(QLatin1String("expression"), Qt::CaseInsensitive) ||
             decoded.contains(QLatin1String("javascript:"), Qt::CaseInsensitive)))
            continue;
        out.append(QLatin1Char(' '));
        out.append(name);
        if (hasValue) {
            out.append(QLatin1String("=\""));
            // Values are always written in double quotes, so a double quote from a value in single
            // quotes has to be escaped: title='a "b"' becomes title="a &quot;b&quot;".
            out.append(QString(value).replace(QLatin1Char('"'), QLatin1String("&quot;")));
            out.append(QLatin1Char('"'));
        }
    }
    if (selfClosing) out.append(QLatin1Char('/'));
    out.append(QLatin1Char('>'));
    return out;
}

struct SanitizeContext {
    QString out;
};

// Each call copies the text since the last tag and then the tag itself, so the output grows in
// document order.
bool SanitizeHandler(const QString*, const unichar* characters, Range, Range tagRange,
                     qint64 textStart, MarkupTagKind kind, void* ctx)
{
    auto* context = static_cast<SanitizeContext*>(ctx);
    const qint64 location = qint64(tagRange.location);
    // A stray "<" in the text could open a tag together with the page's own
    // markup that follows the article.
    for (qint64 i = textStart; i < location; ++i) {
        if (characters[i] == '<')
            context->out.append(QLatin1String("&lt;"));
        else
            context->out.append(QChar(characters[i]));
    }
    // This return must stay below the copying loop: the call for the end of the text brings the
    // last stretch after the final tag, which would otherwise be lost.
    if (kind == kMarkupEndOfText || tagRange.length == 0) return false;
    if (kind != kMarkupTag) return false; // comments and sections are not shown anyway
    const Range nameRange = tagName(characters, tagRange);
    static const char* const dropped[] = {"SCRIPT", "STYLE", "IFRAME", "FRAME", "FRAMESET",
                                          "OBJECT", "EMBED", "APPLET", "META",  "LINK",
                                          "BASE",   "FORM",  nullptr};
    // Opening and closing tags are dropped alike, since tagName skips the slash before the name.
    for (int i = 0; dropped[i] != nullptr; ++i)
        if (nameIs(characters, nameRange, dropped[i])) return false;
    if (nameRange.location == kNotFound) {
        // "<" not followed by a name (a doctype or stray "<"): show it as text.
        context->out.append(stringByConvertingCharactersToStandardEntities(
            QString(reinterpret_cast<const QChar*>(characters + location), tagRange.length)));
        return false;
    }
    context->out.append(sanitizedTag(characters, tagRange));
    return false;
}

} // namespace

QString sanitizedFeedArticle(const QString& html)
{
    if (html.isEmpty()) return html.isNull() ? emptyString : html;
    SanitizeContext context;
    context.out.reserve(html.size());
    // After a failed scan the partial output is thrown away and the whole article is escaped, so
    // its markup shows as text.
    if (!GetTagsOfString(&html, SanitizeHandler, &context, false)) {
        platform::log(QStringLiteral("Feed article of %1 units shown as text").arg(html.size()));
        return stringByConvertingCharactersToStandardEntities(html);
    }
    return context.out;
}

QString feedItemBlock(const QString& link, const QString& title, const QString& date,
                      const QString& author, const QString& content, const QString& description)
{
    // Full content wins; the description serves only when the content is null or empty.
    QString article = !content.isEmpty() ? content : description;
    article = article.isNull() ? emptyString : sanitizedFeedArticle(stripTag(article, "IFRAME"));
    QString dateLine;
    if (!date.isEmpty()) {
        // Qualified because the parameter named date hides the function. A date that cannot be
        // read is shown as it was written.
        const QDateTime when = varno::date(date);
        dateLine = when.isValid() ? stringFromDateTime(when) : date;
    }
    // Gives "Ann - date", or the author alone without a date. Both values go into one arg() call,
    // so a "%2" within the author's name is not filled in.
    if (!author.isEmpty())
        dateLine = dateLine.isEmpty() ? author : QStringLiteral("%1 - %2").arg(author, dateLine);
    const QString shownTitle =
        stringByConvertingCharactersToStandardEntities(title.isNull() ? emptyString : title);
    // Escaped once, after joining, so the author and a date shown as written are both covered.
    dateLine = stringByConvertingCharactersToStandardEntities(dateLine);
    // Filled by hand: arg() would read "%1" in feed text as a place holder.
    QString out;
    // Room for the fixed markup on top of the texts. It is an estimate that saves reallocations,
    // and longer output still fits.
    out.reserve(article.size() + shownTitle.size() + 200);
    out.append(QLatin1String("\n<div class=\"feed_header\">"));
    // Null means the item has no link, and the title then stands as plain text. A link that
    // safeHref turns down still gets its anchor, with an empty HREF.
    if (!link.isNull()) {
        out.append(QLatin1String("<a class=\"feed_link\" href=\""));
        out.append(safeHref(link));
        out.append(QLatin1String("\">"));
        out.append(shownTitle);
        out.append(QLatin1String("</a>"));
    } else {
        out.append(shownTitle);
    }
    out.append(QLatin1String("<br/>"));
    if (!dateLine.isEmpty()) {
        out.append(QLatin1String("<font class=\"feed_date\">"));
        out.append(dateLine);
        out.append(QLatin1String("</font>"));
    }
    out.append(QLatin1String("</div><div class=\"feed_article\">\n"));
    out.append(article);
    out.append(QLatin1String("\n</div>\n"));
    return out;
}

} // namespace varno
